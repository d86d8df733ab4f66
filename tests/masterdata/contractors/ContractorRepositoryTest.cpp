/*
 * Checks the contractor store against a database and, for SQL Server, by comparing statement
 * texts. Repo() works in the scope of one company; some tests set it beside repositories for
 * another company or for none. Records go through Save, SaveBankAccount and SaveLink, which
 * normalise and validate them and write the stored values back into the caller's object, and are
 * then read through the Find and Get calls or by plain SQL. Rows that one company's repository
 * could not produce are made with ExecDirect. Accounts and links need a saved contractor first, as
 * they are stored under its id.
 */
#include "masterdata/contractors/ContractorRepository.h"
#include "ContractorTestSupport.h"
#include "core/db/DbMigrator.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/contractors/ContractorsModule.h"
#include "platform/db/DbTransaction.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class ContractorRepositoryTest : public ContractorDbTest {};

TEST_F(ContractorRepositoryTest, SchemaStepsAndConstruction)
{
    EXPECT_TRUE(Repo().SchemaExists());
    // Each schema step leaves its own row in wersja_bazy, so the joined list shows both that all
    // seven ran and that none was recorded twice.
    TDbQuery q(Conn(), S("SELECT wersja FROM wersja_bazy WHERE modul = 'Kontrahenci' ORDER BY wersja"));
    QStringList steps;
    for (q.Open(); !q.Eof(); q.Next())
        steps << q.Field(0).AsString();
    EXPECT_EQ(steps.join(u','), S("1,2,3,4,5,6,7"));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'HistoriaKontrahentow'")), S("1"));

    // The check log is deferred: the start-up migration leaves it for its first use.
    RegisterContractorsModule();
    EXPECT_TRUE(TDbMigrator::Global().IsDeferred(S("SprawdzeniaVat")));
    EXPECT_FALSE(TDbMigrator::Global().IsDeferred(S("Kontrahenci")));

    // An explicit company id of 0 is an error. To work without a company the argument is left out,
    // as CompanyScope does.
    EXPECT_EQ(Raised<EContractorError>([&] { TContractorRepository r(Conn(), 0); }),
              S("Wybierz firmę - kontrahenci należą do firmy."));
    // This connection is not opened. The company id of 1 makes sure that it is the connection that
    // gets refused.
    TDbConnection closed;
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TContractorRepository r(closed, 1); }),
              S("Repozytorium kontrahentów wymaga połączenia z bazą danych."));
    EXPECT_TRUE(TContractorRepository::IsSupportedProvider(S("sql server")));
    EXPECT_FALSE(TContractorRepository::IsSupportedProvider(S("PostgreSQL")));
}

TEST_F(ContractorRepositoryTest, EachSaveKeepsTheViesListAsAWholeReadWouldGiveIt)
{
    // A list set by someone else is read whole at the first save.
    SetViesActiveNips({S("5260250995")});
    TContractor a = NipContractor("Alfa", "1234563218");
    a.ViesActive = true;
    Repo().Save(a, S("Test"));
    EXPECT_EQ(ViesActiveNips(), QStringList{S("1234563218")});

    // One step of a running sequence. Change works on the captured records a and b, so each step
    // starts from what the earlier ones saved and the order of the steps matters.
    struct TStep {
        const char* What;
        std::function<void()> Change;
        QStringList Expected;
    };
    TContractor b = NipContractor("Beta", "1234563218");
    // First a and b both hold 1234563218, which is listed once. Then a goes inactive and b still
    // keeps the number; b moves to 1010000002 and the old number goes; a comes back and both are
    // listed. Gamma is saved without ViesActive, so its number stays out.
    const std::vector<TStep> steps{
        {"a second contractor with the same active number",
         [&] { b.ViesActive = true; Repo().Save(b, S("Test")); }, {S("1234563218")}},
        {"the first one no longer active: the second still holds the number",
         [&] { a.ViesActive = false; Repo().Save(a, S("Test")); }, {S("1234563218")}},
        {"the second one takes another number: the old one leaves",
         [&] { b.TaxId = S("1010000002"); Repo().Save(b, S("Test")); }, {S("1010000002")}},
        {"the first one active again", [&] { a.ViesActive = true; Repo().Save(a, S("Test")); },
         {S("1010000002"), S("1234563218")}},
        {"an inactive new contractor changes nothing",
         [&] { TContractor c = NipContractor("Gamma", "5260250995"); Repo().Save(c, S("Test")); },
         {S("1010000002"), S("1234563218")}},
    };
    for (const TStep& step : steps) {
        step.Change();
        EXPECT_EQ(ViesActiveNips(), step.Expected) << step.What;
        const QStringList saved = ViesActiveNips();
        // The saves keep the list up to date step by step. Rebuilding it from the table must give
        // the same numbers in the same order, otherwise the two ways have drifted apart.
        Repo().RefreshViesActiveNips();
        EXPECT_EQ(ViesActiveNips(), saved) << step.What << " (read whole)";
    }
}

TEST_F(ContractorRepositoryTest, SqlServerTexts)
{
    // On SQL Server the INSERT itself returns the new id through OUTPUT; SQLite has no such
    // clause, so its text must not contain it.
    EXPECT_TRUE(TContractorRepository::InsertSql(cdSqlServer).contains(S(") OUTPUT INSERTED.id VALUES (:id_firma, ")));
    EXPECT_FALSE(TContractorRepository::InsertSql(cdSQLite).contains(S("OUTPUT")));
    EXPECT_TRUE(TContractorRepository::UpdateSql().startsWith(S("UPDATE kontrahent SET id_firma = :id_firma, ")));
    // With data_utworzenia left out of the UPDATE, a later save cannot overwrite the creation
    // time, whatever the record holds.
    EXPECT_FALSE(TContractorRepository::UpdateSql().contains(S("data_utworzenia")));
    EXPECT_TRUE(TContractorRepository::UpdateSql().endsWith(S("email_dokumenty = :email_dokumenty WHERE id = :id")));
    // Seven values: the three on contractors are limited to the company, while the four on
    // accounts and links cover the whole tables. An account added in another company therefore
    // changes this company's stamp as well.
    EXPECT_EQ(TContractorRepository::ChangeStampSql(true, false),
              S("SELECT (SELECT COUNT(*) FROM kontrahent WHERE id_firma = :id_firma), (SELECT MAX(id) FROM kontrahent "
                "WHERE id_firma = :id_firma), (SELECT MAX(data_modyfikacji) FROM kontrahent WHERE id_firma = "
                ":id_firma), (SELECT COUNT(*) FROM kontrahent_rachunek), (SELECT MAX(id) FROM kontrahent_rachunek), "
                "(SELECT COUNT(*) FROM kontrahent_powiazanie), (SELECT MAX(id) FROM kontrahent_powiazanie)"));
}

TEST_F(ContractorRepositoryTest, SavesAndReadsACompleteCard)
{
    // Spaces, dashes, the PL prefix and a comma between two addresses go in here. Save writes the
    // cleaned forms back into c itself, which is what the first checks read, before any FindById.
    TContractor c = NipContractor("  Alfa  ", "PL 123-456-32-18");
    c.Regon = S("123-456-785");
    c.Email = S("biuro@alfa.pl");
    c.DocumentEmail = S("a@alfa.pl, b@alfa.pl");
    c.Phone = S("600 100 200");
    c.PaymentMethod = pmTransfer;
    c.PaymentDays = 14;
    c.Notes = S("Uwagi\nw dwóch liniach");
    c.ViesActive = true;
    c.ViesDate = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    c.BankAccounts << Account(S("PL61109010140000071219812874"), "PLN"); // validated, not stored
    Repo().Save(c, S("Test"));

    EXPECT_GT(c.Id, 0);
    EXPECT_EQ(c.ShortName, S("Alfa"));
    EXPECT_EQ(c.TaxId, S("1234563218"));
    EXPECT_EQ(c.Regon, S("123456785"));
    EXPECT_EQ(c.DocumentEmail, S("a@alfa.pl; b@alfa.pl"));
    EXPECT_EQ(c.Phone, S("600100200"));
    EXPECT_EQ(c.Notes, S("Uwagi\nw dwóch liniach"));
    EXPECT_EQ(c.CreatedAt, Clock::Now());
    EXPECT_EQ(c.ModifiedAt, Clock::Now());
    // The account given with the record is gone from it after the save, as c now mirrors what is
    // stored. Accounts are stored through SaveBankAccount.
    EXPECT_TRUE(c.BankAccounts.isEmpty());
    EXPECT_EQ(ViesActiveNips(), QStringList{S("1234563218")});
    EXPECT_EQ(Text(Conn(), S("SELECT id_firma FROM kontrahent")), QString::number(FCompanyId));

    // A later save keeps the creation time whatever the caller sends.
    Clock::Advance(60000);
    c.CreatedAt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    c.Name = S("Alfa S.A.");
    Repo().Save(c, S("Test"));
    // This is the time of the first save, not the year 2000 sent by the caller. Only ModifiedAt
    // follows the clock, which was moved on in between.
    EXPECT_EQ(c.CreatedAt, QDateTime(QDate(2026, 3, 15), QTime(9, 30, 15, 250)));
    EXPECT_EQ(c.ModifiedAt, Clock::Now());

    TContractor read;
    ASSERT_TRUE(Repo().FindById(c.Id, read));
    EXPECT_EQ(read.Name, S("Alfa S.A."));
    EXPECT_EQ(read.PaymentMethod, pmTransfer);
    EXPECT_EQ(read.ViesDate, c.ViesDate);

    // The validation's errors stop a save; a vanished row is reported.
    TContractor bad = NipContractor("Zły", "1234563219");
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Save(bad, {}); }),
              S("NIP 123-456-32-19 ma nieprawidłową sumę kontrolną - sprawdź cyfry."));
    TContractor ghost = c;
    // A non-zero Id means an update. With no row 999 to change, Save has to raise an error instead
    // of inserting a new contractor.
    ghost.Id = 999;
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Save(ghost, {}); }),
              S("Kontrahent o identyfikatorze 999 nie istnieje - mógł zostać usunięty."));
}

TEST_F(ContractorRepositoryTest, CompanyScope)
{
    const TContractor mine = Saved(NipContractor("Alfa", kNipA));
    TContractorRepository other(Conn(), FOtherCompanyId);
    const TContractor theirs = Saved(NipContractor("Beta", kNipB), &other);
    // Without a company the scope is the rows whose id_firma is NULL, not all rows: this
    // repository counts 1 of the three contractors and does not find the one called mine.
    TContractorRepository none(Conn());
    const TContractor orphan = Saved(NipContractor("Gamma", kNipC), &none);

    EXPECT_EQ(Repo().ContractorCount(), 1);
    EXPECT_EQ(none.ContractorCount(), 1);
    TContractor found;
    EXPECT_FALSE(Repo().FindById(theirs.Id, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_FALSE(none.FindById(mine.Id, found));
    EXPECT_TRUE(none.FindById(orphan.Id, found));
    EXPECT_EQ(Text(Conn(), QStringLiteral("SELECT id_firma FROM kontrahent WHERE id = %1").arg(orphan.Id)), S("(null)"));
    EXPECT_TRUE(Repo().GetBankAccounts(theirs.Id).isEmpty());
    EXPECT_TRUE(Repo().GetLinks(theirs.Id).isEmpty());
    // Deleting what is not in scope does nothing.
    Repo().Delete(theirs.Id, {});
    EXPECT_EQ(other.ContractorCount(), 1);
}

TEST_F(ContractorRepositoryTest, TaxIdLookups)
{
    TContractor inactive = NipContractor("Nieaktywny", kNipA);
    inactive.IsActive = false;
    // Three contractors share one NIP, so the choice between them shows: id1 is the lowest but
    // inactive, id2 and id3 are active, and the lookup has to take id2, the lower of the active
    // ones.
    const int id1 = Saved(inactive).Id;
    const int id2 = Saved(NipContractor("Aktywny", kNipA)).Id;
    const int id3 = Saved(NipContractor("Aktywny 2", kNipA)).Id;
    ASSERT_LT(id1, id2);
    TContractor found;
    ASSERT_TRUE(Repo().FindByTaxId(tiNip, S("DE"), S("PL123-456-32-18"), found)); // a NIP ignores the country
    EXPECT_EQ(found.Id, id2);
    EXPECT_LT(id2, id3);

    // A branch alone: not found, but it exists.
    const TContractor parent = Saved(NipContractor("Centrala", kNipB));
    TContractor branch = NipContractor("Oddział", kNipC);
    branch.Relation = crRecipient;
    branch.Parent.Id = parent.Id;
    const TContractor savedBranch = Saved(branch);
    // Only Parent.Id was set before the save; the parent's name is filled in from the parent's own
    // row.
    EXPECT_EQ(savedBranch.Parent.ShortName, S("Centrala"));
    EXPECT_FALSE(Repo().FindByTaxId(tiNip, {}, S(kNipC), found));
    EXPECT_TRUE(Repo().TaxIdExists(tiNip, {}, S(kNipC), 0));
    // The last argument leaves one contractor out of the search, so that a record being edited
    // does not clash with itself. The 0 above leaves out none.
    EXPECT_FALSE(Repo().TaxIdExists(tiNip, {}, S(kNipC), savedBranch.Id));

    // An EU VAT number with the country in lower case.
    TContractor eu = NipContractor("Deutsch", "");
    eu.TaxIdType = tiEuVat;
    eu.TaxIdCountry = S("DE");
    eu.TaxId = S("123456789");
    const int euId = Saved(eu).Id;
    // Country and number are both cleaned first: "de" matches DE, and the prefix and the spaces
    // drop out of "de 123 456 789". Unlike for a NIP the country counts here, so the same digits
    // under AT find nothing.
    ASSERT_TRUE(Repo().FindByTaxId(tiEuVat, S("de"), S("de 123 456 789"), found));
    EXPECT_EQ(found.Id, euId);
    EXPECT_FALSE(Repo().FindByTaxId(tiEuVat, S("AT"), S("123456789"), found));
    EXPECT_FALSE(Repo().FindByTaxId(tiNip, {}, S("  "), found));

    const TContractors children = Repo().GetChildren(parent.Id);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].Id, savedBranch.Id);
}

TEST_F(ContractorRepositoryTest, ParentRules)
{
    const TContractor parent = Saved(NipContractor("Centrala", kNipA));
    TContractor branch = NipContractor("Oddział", kNipB);
    branch.Relation = crRecipient;
    branch.Parent.Id = parent.Id;
    branch = Saved(branch);

    // The hierarchy is one level deep, and the rule is checked from both ends. Here sub would hang
    // under a branch that has a parent itself; below, head already has a branch and tries to gain
    // a parent.
    TContractor sub = NipContractor("Pododdział", kNipC);
    sub.Relation = crRecipient;
    sub.Parent.Id = branch.Id;
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Save(sub, {}); }),
              S("Oddział sam jest jednostką podrzędną - nie może być kontrahentem nadrzędnym."));

    TContractor head = parent;
    const TContractor other = Saved(NipContractor("Inna centrala", kNipC));
    head.Relation = crJstUnit;
    head.Parent.Id = other.Id;
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Save(head, {}); }),
              S("Centrala jest kontrahentem nadrzędnym dla: Oddział - nie może mieć własnego kontrahenta nadrzędnego."));
    // The save of sub was refused above, so it has no row yet and can be used again, this time
    // with a parent id that does not exist.
    sub.Parent.Id = 4242;
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Save(sub, {}); }),
              S("Kontrahent nadrzędny (identyfikator 4242) nie istnieje."));

    // A parent moved to another company reads as cleared, the relation stays.
    Conn().ExecDirect(QStringLiteral("UPDATE kontrahent SET id_firma = %1 WHERE id = %2").arg(FOtherCompanyId).arg(parent.Id));
    TContractor read;
    ASSERT_TRUE(Repo().FindById(branch.Id, read));
    // The SQL changed only the parent's company and did not touch the branch row. The 0 is
    // therefore made while reading, because the parent is out of scope, and HasParent() follows it
    // although the relation is still set.
    EXPECT_EQ(read.Parent.Id, 0);
    EXPECT_EQ(read.Relation, crRecipient);
    EXPECT_FALSE(read.HasParent());
}

TEST_F(ContractorRepositoryTest, GetContractorsSortsAndFillsEverything)
{
    // The positions in this list also index ids: 0, Mazur, becomes the inactive parent, 1, łoś,
    // its child, and 2, Lis, gets two accounts and a link to 3, alfa.
    const QList<const char*> names{"Mazur", "łoś", "Lis", "alfa", "Alfa", "Żuk", "Zając"};
    QList<int> ids;
    // Three numbers serve seven contractors, so these saves also show that a NIP may repeat within
    // a company.
    const QList<const char*> nips{kNipA, kNipB, kNipC, kNipA, kNipB, kNipC, kNipA};
    for (qsizetype i = 0; i < names.size(); ++i)
        ids << Saved(NipContractor(names[i], nips[i])).Id;
    // An inactive parent with an active child; accounts and a link.
    TContractor parent;
    // The record is read back before it is changed, because Save writes the whole card and a
    // half-filled one would overwrite the rest.
    ASSERT_TRUE(Repo().FindById(ids[0], parent));
    parent.IsActive = false;
    Repo().Save(parent, {});
    TContractor child;
    ASSERT_TRUE(Repo().FindById(ids[1], child));
    child.Relation = crRecipient;
    child.Parent.Id = parent.Id;
    Repo().Save(child, {});
    TContractorBankAccount a = Account(ValidNrb(S("109010140000071219812874")), "PLN");
    Repo().SaveBankAccount(ids[2], a, {});
    TContractorBankAccount b = Account(S("DE89370400440532013000"), "EUR");
    Repo().SaveBankAccount(ids[2], b, {});
    TContractorLink link;
    link.Related.Id = ids[3];
    link.Role = rlPayer;
    Repo().SaveLink(ids[2], link, {});

    const TContractors all = Repo().GetContractors(false);
    QStringList order;
    for (const TContractor& c : all)
        order << c.ShortName;
    // Polish alphabetical order without regard to case. Sorting by code point would give Alfa,
    // Lis, Mazur, Zając, alfa, łoś, Żuk instead.
    EXPECT_EQ(order.join(u','), S("alfa,Alfa,Lis,łoś,Mazur,Zając,Żuk"));
    // An id that is not in the list gives an empty contractor, so the checks on sizes and names
    // fail instead of reading past the end.
    const auto byId = [&all](int id) {
        for (const TContractor& c : all)
            if (c.Id == id)
                return c;
        return TContractor();
    };
    EXPECT_EQ(byId(ids[2]).BankAccounts.size(), 2);
    ASSERT_EQ(byId(ids[2]).Links.size(), 1);
    EXPECT_EQ(byId(ids[2]).Links[0].Related.ShortName, S("alfa"));
    EXPECT_EQ(byId(ids[1]).Parent.ShortName, S("Mazur"));

    // Seven contractors less the inactive Mazur. Since łoś must still show Mazur as its parent,
    // parent names cannot be taken from the filtered list alone.
    const TContractors active = Repo().GetContractors(true);
    EXPECT_EQ(active.size(), 6);
    for (const TContractor& c : active) {
        if (c.Id == ids[1]) {
            EXPECT_EQ(c.Parent.ShortName, S("Mazur")); // from the inactive parent
        }
    }
}

TEST_F(ContractorRepositoryTest, DefaultAccountRule)
{
    const int id = Saved(NipContractor("Alfa", kNipA)).Id;
    TContractorBankAccount pln1 = Account(ValidNrb(S("109010140000071219812874")), "PLN");
    TContractorBankAccount pln2 = Account(ValidNrb(S("109010140000071219812875")), "PLN");
    TContractorBankAccount eur1 = Account(S("DE89370400440532013000"), "EUR");
    Repo().SaveBankAccount(id, pln1, {});
    Repo().SaveBankAccount(id, pln2, {});
    Repo().SaveBankAccount(id, eur1, {});
    // Gives one character per account in list order, 1 for a default one. It reads the accounts
    // anew at each call, because changing the default of one account alters rows that the other
    // records in memory do not follow.
    const auto defaults = [&] {
        QString text;
        for (const TContractorBankAccount& a : Repo().GetBankAccounts(id))
            text += a.IsDefault ? u'1' : u'0';
        return text;
    };
    // The default is kept per currency: the first PLN and the first EUR account become default
    // without being asked to, the second PLN account does not.
    EXPECT_EQ(defaults(), S("101"));
    Repo().SetDefaultBankAccount(pln2.Id, S("Test"));
    // pln2 takes over from pln1, and the EUR account keeps its own default. When pln2 is deleted
    // next, the default returns to pln1, so that PLN is not left without one.
    EXPECT_EQ(defaults(), S("011"));
    Repo().DeleteBankAccount(pln2.Id, S("Test"));
    EXPECT_EQ(defaults(), S("11"));

    // Positions continue after a deletion.
    TContractorBankAccount pln3 = Account(ValidNrb(S("109010140000071219812876")), "PLN");
    Repo().SaveBankAccount(id, pln3, {});
    // pln3 is the fourth account saved, which is 3 when counting from 0. Counting the two accounts
    // still there would give 2.
    EXPECT_EQ(Text(Conn(), QStringLiteral("SELECT kolejnosc FROM kontrahent_rachunek WHERE id = %1").arg(pln3.Id)), S("3"));

    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SetDefaultBankAccount(9999, {}); }),
              S("Rachunek o identyfikatorze 9999 nie istnieje."));
    // The number alone decides: another currency does not turn the same account into a new one.
    TContractorBankAccount twice = Account(pln1.AccountNumber, "EUR");
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SaveBankAccount(id, twice, {}); }),
              S("Rachunek ") + pln1.FormattedNumber() + S(" jest już na liście rachunków kontrahenta."));
    TContractorBankAccount first = Account(pln1.AccountNumber, "PLN");
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SaveBankAccount(0, first, {}); }),
              S("Najpierw zapisz kontrahenta - rachunek można dodać tylko do zapisanego kontrahenta."));
    const int other = Saved(NipContractor("Beta", kNipB)).Id;
    // pln1 already has an Id, so this is an update under the wrong owner. It must fail and not
    // move the account to the other contractor.
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SaveBankAccount(other, pln1, {}); }),
              QStringLiteral("Rachunek o identyfikatorze %1 nie istnieje lub należy do innego kontrahenta.").arg(pln1.Id));
}

TEST_F(ContractorRepositoryTest, ANewNumberResetsTheWhiteListStatus)
{
    const int id = Saved(NipContractor("Alfa", kNipA)).Id;
    TContractorBankAccount a = Account(ValidNrb(S("109010140000071219812874")), "PLN");
    a.WhiteListStatus = wlListed;
    a.WhiteListDate = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    a.WhiteListRequestId = S("abc-1");
    Repo().SaveBankAccount(id, a, {});
    EXPECT_EQ(a.WhiteListStatus, wlListed);

    // The same number keeps what the caller passes.
    a.Description = S("główny");
    Repo().SaveBankAccount(id, a, {});
    EXPECT_EQ(a.WhiteListStatus, wlListed);
    EXPECT_EQ(a.WhiteListRequestId, S("abc-1"));

    struct TCase {
        QString Number;
        TWhiteListStatus Expected;
    };
    // A check result belongs to the number it was made for, so a new number clears it even when
    // the caller passes wlListed again. A Polish number goes back to wlNotChecked, while the
    // German IBAN becomes wlNotApplicable.
    for (const TCase& c : {TCase{ValidNrb(S("109010140000071219812875")), wlNotChecked},
                           TCase{S("DE89370400440532013000"), wlNotApplicable}}) {
        a.AccountNumber = c.Number;
        // Status, date and request id are set again in each round, because the previous save wrote
        // the cleared values back into the record.
        a.WhiteListStatus = wlListed;
        a.WhiteListDate = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
        a.WhiteListRequestId = S("abc-1");
        Repo().SaveBankAccount(id, a, {});
        EXPECT_EQ(a.WhiteListStatus, c.Expected) << c.Number.toStdString();
        EXPECT_FALSE(a.WhiteListDate.isValid());
        EXPECT_TRUE(a.WhiteListRequestId.isEmpty());
    }
}

TEST_F(ContractorRepositoryTest, LinksAreSavedAndChecked)
{
    const TContractor alfa = Saved(NipContractor("Alfa", kNipA));
    const TContractor beta = Saved(NipContractor("Beta", kNipB));
    TContractorLink link;
    link.Related.Id = beta.Id;
    link.Related.Name = S("Beta");
    link.Role = rlAdditionalBuyer;
    link.HasShare = true;
    // The share is kept to six decimal places, so 33.33333333 comes back as 33.333333.
    link.Share = 33.33333333;
    Repo().SaveLink(alfa.Id, link, S("Test"));
    EXPECT_GT(link.Id, 0);
    EXPECT_DOUBLE_EQ(link.Share, 33.333333);
    EXPECT_EQ(link.Related.ShortName, S("Beta"));

    TContractorLink self;
    self.Related.Id = alfa.Id;
    self.Role = rlPayer;
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SaveLink(alfa.Id, self, {}); }),
              S("Kontrahent nie może być powiązany sam ze sobą."));
    TContractorLink missing;
    missing.Related.Id = 777;
    // There is no row 777 to take a name from, so the message uses the name given in the link
    // itself.
    missing.Related.Name = S("Widmo");
    missing.Role = rlPayer;
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SaveLink(alfa.Id, missing, {}); }),
              S("Kontrahent Widmo (identyfikator 777) nie istnieje."));
    // By now link has an Id and belongs to alfa. Saving it under beta must fail, not move it.
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().SaveLink(beta.Id, link, {}); }),
              QStringLiteral("Powiązanie o identyfikatorze %1 nie istnieje lub należy do innego kontrahenta.").arg(link.Id));

    // Share still holds 33.333333, but with HasShare off the column must become NULL: no share is
    // not the same as a share of 0.
    link.HasShare = false;
    Repo().SaveLink(alfa.Id, link, S("Test"));
    EXPECT_FALSE(link.HasShare);
    EXPECT_EQ(Text(Conn(), QStringLiteral("SELECT udzial FROM kontrahent_powiazanie WHERE id = %1").arg(link.Id)), S("(null)"));
    Repo().DeleteLink(link.Id, S("Test"));
    EXPECT_TRUE(Repo().GetLinks(alfa.Id).isEmpty());
}

TEST_F(ContractorRepositoryTest, DeleteIsRefusedWhileDataReferToTheContractor)
{
    const TContractor alfa = Saved(NipContractor("Alfa", kNipA));
    TContractorBankAccount a = Account(ValidNrb(S("109010140000071219812874")), "PLN");
    Repo().SaveBankAccount(alfa.Id, a, {});
    // References are found by column names that begin with id_kontrahent, not from a fixed list of
    // tables, so a table made up for this test is enough to block a deletion.
    Conn().ExecDirect(S("CREATE TABLE dokument_testowy (id INTEGER PRIMARY KEY, id_kontrahent INTEGER, "
                        "id_kontrahent_odbiorca INTEGER, id_kontrahent_rachunek INTEGER)"));
    Conn().ExecDirect(QStringLiteral("INSERT INTO dokument_testowy VALUES (1, %1, %1, %2), (2, %1, NULL, %2), "
                                     "(3, NULL, %1, NULL)")
                          .arg(alfa.Id)
                          .arg(a.Id));
    // id_kontrahent holds alfa in rows 1 and 2, id_kontrahent_odbiorca in rows 1 and 3, which
    // makes 4; row 1 counts twice. id_kontrahent_rachunek is left out, as it holds account ids.
    // Alfa's own account is no obstacle, since it is deleted along with the contractor.
    EXPECT_EQ(Repo().DeleteBlockers(alfa.Id), S("dane w tabelach: dokument_testowy (4)"));
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Delete(alfa.Id, {}); }),
              S("Nie można usunąć kontrahenta Alfa - są do niego przypisane dane: dane w tabelach: dokument_testowy (4)."));
    // For an account it is id_kontrahent_rachunek that counts, filled in rows 1 and 2.
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().DeleteBankAccount(a.Id, {}); }),
              S("Nie można usunąć rachunku - jest używany w danych: dokument_testowy (2)."));

    // Contractors of other companies that link to it are counted, not named.
    const TContractor beta = Saved(NipContractor("Beta", kNipB));
    // The link runs from alfa to beta, so it blocks the deletion of beta. Alfa can still be
    // deleted, as the end of this test shows.
    TContractorLink l;
    l.Related.Id = beta.Id;
    l.Role = rlPayer;
    Repo().SaveLink(alfa.Id, l, {});
    Conn().ExecDirect(QStringLiteral("INSERT INTO kontrahent (nazwa_skrocona, nazwa, identyfikator_podatkowy, id_firma) "
                                     "VALUES ('Obca', 'Obca', '%1', %2)")
                          .arg(S(kNipC))
                          .arg(FOtherCompanyId));
    Conn().ExecDirect(QStringLiteral("INSERT INTO kontrahent_powiazanie (id_kontrahent, id_kontrahent_powiazany, rola) "
                                     "SELECT id, %1, 6 FROM kontrahent WHERE nazwa_skrocona = 'Obca'")
                          .arg(beta.Id));
    EXPECT_EQ(Repo().DeleteBlockers(beta.Id), S("powiązania kontrahentów: Alfa oraz 1 w innych firmach"));
    EXPECT_EQ(Raised<EContractorError>([&] { Repo().Delete(beta.Id, {}); }),
              S("Nie można usunąć kontrahenta Beta - są do niego przypisane dane: powiązania kontrahentów: Alfa oraz 1 "
                "w innych firmach."));
    EXPECT_EQ(Repo().ContractorCount(), 2);

    // Without references the contractor goes with its accounts and links.
    Conn().ExecDirect(S("DELETE FROM dokument_testowy"));
    Repo().Delete(alfa.Id, S("Test"));
    // Beta is left; Obca exists too but belongs to the other company. Its link to beta also stays,
    // which is why the links below are counted for alfa alone.
    EXPECT_EQ(Repo().ContractorCount(), 1);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kontrahent_rachunek")), S("0"));
    EXPECT_EQ(Text(Conn(), QStringLiteral("SELECT COUNT(*) FROM kontrahent_powiazanie WHERE id_kontrahent = %1").arg(alfa.Id)),
              S("0"));
}

TEST_F(ContractorRepositoryTest, FindReferencesSkipsNamesOutsideThePattern)
{
    const TContractor alfa = Saved(NipContractor("Alfa", kNipA));
    // Quoted names may hold spaces or a semicolon in SQLite. Only plain names are searched, so of
    // the three cells that hold this id just the one in id_kontrahent_platnik counts: 1, not 3.
    Conn().ExecDirect(S("CREATE TABLE \"dziwna tabela\" (id_kontrahent INTEGER)"));
    Conn().ExecDirect(QStringLiteral("INSERT INTO \"dziwna tabela\" VALUES (%1)").arg(alfa.Id));
    Conn().ExecDirect(S("CREATE TABLE zwykla (\"id_kontrahent; DROP\" INTEGER, id_kontrahent_platnik INTEGER)"));
    Conn().ExecDirect(QStringLiteral("INSERT INTO zwykla VALUES (%1, %1)").arg(alfa.Id));
    EXPECT_EQ(Repo().FindReferences(S("id_kontrahent"), alfa.Id, {S("kontrahent")}), S("zwykla (1)"));
}

TEST_F(ContractorRepositoryTest, AWriteAndItsLogAreOneTransaction)
{
    TContractor alfa = Saved(NipContractor("Alfa", kNipA));
    const QString logCount = S("SELECT COUNT(*) FROM kontrahent_zmiana");
    const QString before = Text(Conn(), logCount);

    // A failure inside the save (the log refuses its row) leaves both as they were.
    Conn().ExecDirect(S("CREATE TRIGGER odmowa BEFORE INSERT ON kontrahent_zmiana WHEN NEW.pole = 'Nazwa' BEGIN "
                        "SELECT RAISE(ABORT, 'odmowa'); END"));
    // RAISE(ABORT) undoes the failing INSERT alone and leaves the transaction open. A contractor
    // row already updated by then goes back only if Save rolls back what it began.
    TContractor changed = alfa;
    changed.Name = S("Alfa zmieniona");
    EXPECT_NE(Raised<EDatabaseError>([&] { Repo().Save(changed, {}); }), S("(nic)"));
    EXPECT_EQ(changed.Name, S("Alfa zmieniona")); // the caller's record as passed
    EXPECT_EQ(Text(Conn(), QStringLiteral("SELECT nazwa FROM kontrahent WHERE id = %1").arg(alfa.Id)), alfa.Name);
    EXPECT_EQ(Text(Conn(), logCount), before);
    // The next part saves contractors through the same log, so the trigger has to go first.
    Conn().ExecDirect(S("DROP TRIGGER odmowa"));

    // Inside a caller's transaction nothing commits by itself.
    Conn().StartTransaction();
    TContractor beta = NipContractor("Beta", kNipB);
    Repo().Save(beta, S("Import"));
    TContractorBankAccount a = Account(ValidNrb(S("109010140000071219812874")), "PLN");
    Repo().SaveBankAccount(beta.Id, a, S("Import"));
    // Both saves join the open transaction and must leave it open. Only then can the caller's
    // rollback take back the contractor, the account and their log rows together.
    EXPECT_TRUE(Conn().InTransaction());
    // The connection sees its own uncommitted row, so the count is already 2 before the rollback.
    EXPECT_EQ(Repo().ContractorCount(), 2);
    Conn().Rollback();
    EXPECT_EQ(Repo().ContractorCount(), 1);
    EXPECT_EQ(Text(Conn(), logCount), before);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kontrahent_rachunek")), S("0"));
}

TEST_F(ContractorRepositoryTest, ChangeStamp)
{
    const QString empty = Repo().ChangeStamp();
    // After the company id come 0 contractors with no highest id and no last change, as MAX over
    // no rows is NULL and reads as empty text. Then follow 0 accounts and 0 links, each without a
    // highest id, and an empty value for the change log.
    EXPECT_EQ(empty, QString::number(FCompanyId) + S("|0|||0||0||"));
    TContractor alfa = Saved(NipContractor("Alfa", kNipA));
    const QString one = Repo().ChangeStamp();
    EXPECT_NE(one, empty);
    EXPECT_EQ(Repo().ChangeStamp(), one);
    // Eight bars part nine values: the company id, the seven of ChangeStampSql and one for the
    // log.
    EXPECT_EQ(one.count(u'|'), 8); // the change log exists
    // Saving alfa again adds no contractor, so the count and the highest id stay the same. The
    // clock is moved so that data_modyfikacji differs.
    Clock::Advance(1000);
    Repo().Save(alfa, {});
    EXPECT_NE(Repo().ChangeStamp(), one);
    // Another company's contractors do not change this company's count.
    TContractorRepository none(Conn());
    // A repository without a company writes 0 in the company's place. Only the beginning is
    // compared, since the account and link values further on are not limited to a company.
    EXPECT_TRUE(none.ChangeStamp().startsWith(S("0|0|")));
}

} // namespace

namespace {

TEST(ContractorSchema, SqlServerStatements)
{
    // A SQLite file that calls itself SQL Server: the dialect helpers answer as
    // for SQL Server, so the texts can be checked without a server.
    TTempDir dir;
    // Declared after dir and so destroyed before it.
    TDbConnection c;
    TDbOpenParams params;
    // The engine behind the connection is SQLite, so the SQL Server texts are only compared; none
    // of them is run here.
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);

    const QStringList v1 = TContractorRepository::SchemaStatements(c, 1);
    // Stops the test if statements are missing, as the indexes 0 and 4 are read next.
    ASSERT_EQ(v1.size(), 6);
    EXPECT_TRUE(v1[0].startsWith(S("CREATE TABLE kontrahent (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, nazwa_skrocona "
                                   "NVARCHAR(100) NOT NULL, nazwa NVARCHAR(512) NOT NULL, rodzaj_identyfikatora SMALLINT "
                                   "DEFAULT 1 NOT NULL, kraj_identyfikatora NVARCHAR(2) NULL, ")));
    EXPECT_TRUE(v1[0].contains(S(", uwagi NVARCHAR(MAX) NULL, data_utworzenia DATETIME2 NULL, ")));
    EXPECT_TRUE(v1[4].startsWith(S("CREATE TABLE kontrahent_rachunek (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, ")));
    // SQL Server takes ADD without the word COLUMN, and the nullable columns of these steps say
    // NULL. The last check of this test shows step 3 as SQLite needs it, with ADD COLUMN.
    EXPECT_EQ(TContractorRepository::SchemaStatements(c, 3),
              (QStringList{S("ALTER TABLE kontrahent ADD id_firma INT NULL CONSTRAINT fk_kontrahent_firma REFERENCES "
                             "firma (id)"),
                           S("CREATE INDEX ix_kontrahent_firma ON kontrahent (id_firma)")}));
    EXPECT_EQ(TContractorRepository::SchemaStatements(c, 6),
              (QStringList{S("ALTER TABLE kontrahent ADD vies_aktywny SMALLINT DEFAULT 0 NOT NULL"),
                           S("ALTER TABLE kontrahent ADD data_vies DATETIME2 NULL")}));
    EXPECT_EQ(TContractorRepository::SchemaStatements(c, 7),
              QStringList{S("ALTER TABLE kontrahent ADD email_dokumenty NVARCHAR(1000) NULL")});
    // Step 7 is the last one; a higher number gives an empty list, not an error.
    EXPECT_TRUE(TContractorRepository::SchemaStatements(c, 8).isEmpty());
    EXPECT_EQ(TContractorChangeHistory::SchemaStatements(c)[0],
              S("CREATE TABLE kontrahent_zmiana (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NULL, "
                "kontrahent INTEGER NOT NULL, data_zmiany DATETIME2 NOT NULL, uzytkownik NVARCHAR(50) NULL, zrodlo "
                "NVARCHAR(100) NULL, operacja SMALLINT NOT NULL, pole NVARCHAR(150) NOT NULL, bylo NVARCHAR(MAX) NULL, "
                "jest NVARCHAR(MAX) NULL, anonimizowano DATETIME2 NULL, CONSTRAINT ck_kontrahent_zmiana_operacja CHECK "
                "(operacja BETWEEN 1 AND 3))"));
    EXPECT_EQ(TContractorCheckHistory::SchemaStatements(c, 2),
              QStringList{S("ALTER TABLE kontrahent_sprawdzenie ADD anonimizowano DATETIME2")});

    TTempDatabase lite;
    EXPECT_EQ(TContractorRepository::SchemaStatements(lite.Connection(), 4),
              QStringList{S("ALTER TABLE kontrahent ADD COLUMN regon VARCHAR(14)")});
    EXPECT_EQ(TContractorRepository::SchemaStatements(lite.Connection(), 3)[0],
              S("ALTER TABLE kontrahent ADD COLUMN id_firma INTEGER CONSTRAINT fk_kontrahent_firma REFERENCES firma (id)"));
}

} // namespace

namespace {

TEST(ContractorSchema, CreateSchemaBringsTheCompanyTableFirst)
{
    TTempDatabase db;
    // Made without a company, since none can exist before the schema does.
    TContractorRepository repository(db.Connection());
    EXPECT_FALSE(repository.SchemaExists());
    // The column id_firma refers to firma, so that table has to be there for step 3. CreateSchema
    // brings it along and leaves it empty.
    repository.CreateSchema();
    EXPECT_TRUE(repository.SchemaExists());
    EXPECT_EQ(Text(db.Connection(), S("SELECT COUNT(*) FROM firma")), S("0"));
    EXPECT_EQ(repository.ContractorCount(), 0);
}

class ContractorChildrenTest : public ContractorDbTest {};

TEST_F(ContractorChildrenTest, ChildrenOfAnotherCompanyAreLeftOut)
{
    const TContractor parent = Saved(NipContractor("Centrala", kNipA));
    TContractor branch = NipContractor("Oddział", kNipB);
    branch.Relation = crRecipient;
    branch.Parent.Id = parent.Id;
    const TContractor saved = Saved(branch);
    // Saved in the parent's company first, so that the parent is in scope for the save, and moved
    // to the other company by SQL afterwards. The row keeps its parent id through the move.
    TContractor foreign = NipContractor("Obcy oddział", kNipC);
    foreign.Relation = crRecipient;
    foreign.Parent.Id = parent.Id;
    foreign = Saved(foreign);
    Conn().ExecDirect(QStringLiteral("UPDATE kontrahent SET id_firma = %1 WHERE id = %2").arg(FOtherCompanyId).arg(foreign.Id));
    const TContractors children = Repo().GetChildren(parent.Id);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].Id, saved.Id);
    // Both still block the parent's deletion: the other company's one as a count.
    EXPECT_EQ(Repo().DeleteBlockers(parent.Id), S("jednostki podrzędne: Oddział oraz 1 w innych firmach"));
}

} // namespace
