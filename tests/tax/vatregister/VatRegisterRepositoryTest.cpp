// The VAT register on a real SQLite file: the migration module, the named
// constraints, saving and reading entries with their amounts, the month locks
// read from the JPK_VAT files, one transaction for an entry and its amounts,
// and the company VAT data slot.
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/TestSupport.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace QString belongs to. With it a failed comparison prints readable text, not a list of
// characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

// Every row and column of the result, "a|b" a row, rows on their own lines.
QString Rows(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        // A NULL field is written as the word NULL, which keeps it apart from an empty text.
        for (int i = 0; i < q.FieldCount(); ++i)
            fields << (q.Field(i).IsNull() ? S("NULL") : q.Field(i).AsString());
        rows << fields.join(u'|');
    }
    // There is no line break at the end, and a query without rows gives an empty string, so
    // expected texts can be joined in the same way.
    return rows.join(u'\n');
}

// The message of the exception `work` raises; empty when none.
template <class TException, class TWork>
QString Refusal(TWork&& work)
{
    // An exception of another type is not caught and goes on to the caller. One with an empty
    // message looks the same as no exception, so callers compare with the full expected text.
    try {
        work();
    } catch (const TException& e) {
        return e.Message();
    }
    return {};
}

// Each test gets its own temporary database with the register's schema and one company. The tests
// work through Repo and look at the tables with plain SQL where the stored rows themselves matter.
class VatRegisterRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is set to a fixed day, so the creation dates that AddJpk stores do not depend
        // on when the tests run. TearDown puts the clock back for the tests that follow.
        Clock::SetFixed(QDateTime(QDate(2026, 4, 10), QTime(12, 0)));
        Repo = std::make_unique<TVatRegisterRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddCompany(Db.Connection(), "Kowalski", "5260250995");
    }
    void TearDown() override
    {
        Repo.reset();
        Clock::Reset();
    }

    // Builds an entry without saving it, so a test can change or spoil it first. The amounts are
    // consistent: 230 is 23 percent of 1000.
    TVatRegisterEntry Sale(int month, const char* number)
    {
        TVatRegisterEntry e = NewVatRegisterEntry(CompanyId, vrkSales, 2026, month);
        e.DocumentNumber = S(number);
        e.IssueDate = QDate(2026, month, 5);
        e.CounterpartyCountry = S("PL");
        // The prefix, space and dashes are there on purpose: saving has to reduce this to
        // 1234563218.
        e.CounterpartyTaxId = S("PL 123-456-32-18");
        e.CounterpartyName = S("Odbiorca");
        e.Amounts.SetValue(jf19, M("1000"));
        e.Amounts.SetValue(jf20, M("230"));
        return e;
    }

    // Records a JPK_VAT file for a month of 2026. Environment, status, reference number and the
    // reopened flag are the four values the lock tests vary; the other columns are fillers.
    void AddJpk(int month, const char* environment, int status, const char* reference, bool reopened = false)
    {
        TDbQuery q(Db.Connection(),
                   S("INSERT INTO rejestr_vat_jpk (id_firma, rok, miesiac, wariant, cel, srodowisko, nazwa_pliku, "
                     "plik_xml, skrot_pliku, kod_statusu, numer_referencyjny, korekta_otwarta, data_utworzenia) VALUES "
                     "(:id_firma, 2026, :miesiac, 1, 1, :srodowisko, 'JPK.xml', '<x/>', 'abc', :kod, :numer, :korekta, "
                     ":data)"));
        SetParamId(q, u"id_firma", CompanyId);
        SetParamInteger(q, u"miesiac", month);
        SetParamText(q, u"srodowisko", S(environment));
        SetParamInteger(q, u"kod", status);
        SetParamText(q, u"numer", S(reference));
        SetParamBoolean(q, u"korekta", reopened);
        // The clock stands still, so files added by one test carry the same time and differ only
        // in the order they were inserted.
        SetParamDate(q, u"data", Clock::Now());
        q.ExecSQL();
    }

    // Declared before Repo and therefore destroyed after it, since Repo keeps a pointer to this
    // connection.
    TTempDatabase Db;
    std::unique_ptr<TVatRegisterRepository> Repo;
    int CompanyId = 0;
};

TEST_F(VatRegisterRepositoryTest, AFreshDatabaseReachesStep11)
{
    EXPECT_TRUE(Repo->SchemaExists());
    QStringList expected;
    // Builds the same "version|description" lines that Rows returns. A new migration step must
    // raise the 11 here, or the comparison below fails.
    for (int v = 1; v <= 11; ++v)
        expected << QString::number(v) + u'|' + VatRegisterStepDescription(v);
    // The rows are compared as one text, so the ORDER BY is needed to make their order certain.
    EXPECT_EQ(Rows(Db.Connection(), S("SELECT wersja, opis FROM wersja_bazy WHERE modul = 'EwidencjaVAT' ORDER BY "
                                      "wersja")),
              expected.join(u'\n'));
    EXPECT_EQ(Rows(Db.Connection(), S("PRAGMA integrity_check")), S("ok"));
    for (const char* table : {"rejestr_vat_jpk", "rejestr_vat_nabywca", "rejestr_vat_jpk_wysylka"})
        EXPECT_TRUE(TableExists(Db.Connection(), S(table))) << table;
    // Columns other modules read, and those of the later steps.
    EXPECT_NO_THROW(Rows(Db.Connection(), S("SELECT id_faktura, id_faktura_zakupu, id_raport_kasy, rok, miesiac, "
                                            "rodzaj, numer_dokumentu, nazwa_kontrahenta, numer_ksef, oznaczenie_ksef, "
                                            "korekta_89a, termin_platnosci_89a, metoda_kasowa, proporcja, "
                                            "vat_naliczony_proporcja, zmieniony_recznie FROM rejestr_vat")));
    // The table is still empty, but that does not matter: a missing column makes the SELECT itself
    // fail.
    EXPECT_NO_THROW(
        Rows(Db.Connection(), S("SELECT kod_schematu, skrot_schematu, poza_programem FROM rejestr_vat_jpk")));
    Repo->CreateSchema(); // nothing pending: answers at once
}

TEST_F(VatRegisterRepositoryTest, NamedConstraintsRefuseMonth13AndKind3)
{
    // Each case breaks one rule and keeps the other: kind 1 with month 13, then kind 3 with month
    // 1. The name in the message therefore belongs to the rule under test.
    struct TCase {
        int Kind, Month;
        const char* Constraint;
    };
    for (const TCase& c : {TCase{1, 13, "ck_rejestr_vat_miesiac"}, TCase{3, 1, "ck_rejestr_vat_rodzaj"}}) {
        // Plain SQL goes past the repository and its own checks, so the refusal comes from the
        // database.
        TDbQuery q(Db.Connection(),
                   S("INSERT INTO rejestr_vat (id_firma, rodzaj, rok, miesiac, numer_dokumentu, data_wystawienia, "
                     "nip_kontrahenta, nazwa_kontrahenta) VALUES (:f, :r, 2026, :m, 'X', '2026-01-01 00:00:00.000', "
                     "'brak', 'brak')"));
        SetParamId(q, u"f", CompanyId);
        SetParamInteger(q, u"r", c.Kind);
        SetParamInteger(q, u"m", c.Month);
        try {
            q.ExecSQL();
            // Reached only if the insert went through. It records a failure without leaving the
            // test, so the next case still runs.
            ADD_FAILURE() << c.Constraint;
        } catch (const Exception& e) {
            // SQLite puts the constraint's name in its message. Renaming a constraint in the
            // schema breaks this check.
            EXPECT_TRUE(e.Message().contains(S(c.Constraint))) << e.Message().toStdString();
        }
    }
}

TEST_F(VatRegisterRepositoryTest, SavesAndReadsAnEntryWithItsAmounts)
{
    // The spaces around the number are deliberate; saving removes them.
    TVatRegisterEntry e = Sale(3, " FV 1/03 ");
    e.Gtu.Include(1);
    e.Gtu.Include(13);
    e.Procedures.Include(jprTp);
    e.KsefMarker = jkmKsefNumber;
    e.KsefNumber = S("5260250995-20260302-0A1B2C-3D4E5F-A1");
    e.Amounts.SetValue(jf42, M("7")); // the other side: cleared
    Repo->Save(e);
    ASSERT_GT(e.Id, 0);
    // Save writes the cleaned values and the new Id back into the caller's object, not just into
    // the table.
    EXPECT_EQ(e.DocumentNumber, S("FV 1/03"));
    EXPECT_EQ(e.CounterpartyTaxId, S("1234563218"));
    // Each filled field has its own row. K_42 is absent, because a sales entry keeps no purchase
    // fields.
    EXPECT_EQ(Rows(Db.Connection(), S("SELECT pole, kwota FROM rejestr_vat_kwota ORDER BY pole")),
              S("K_19|1000\nK_20|230"));
    TVatRegisterEntry read;
    ASSERT_TRUE(Repo->FindById(e.Id, read));
    // Whole entries are compared, including the sets and the KSeF fields. This holds because Save
    // has already brought e to its stored form.
    EXPECT_EQ(read, e);
    // A zero amount takes its row away: K_20 disappears, K_17 arrives and K_19 stays. An update
    // must leave no rows from the earlier save.
    e.Amounts.SetValue(jf20, M("0"));
    e.Amounts.SetValue(jf17, M("50"));
    Repo->Save(e);
    EXPECT_EQ(Rows(Db.Connection(), S("SELECT pole, kwota FROM rejestr_vat_kwota ORDER BY pole")),
              S("K_17|50\nK_19|1000"));
    // An unknown id is an ordinary answer of false, not an exception.
    EXPECT_FALSE(Repo->FindById(e.Id + 100, read));

    TVatRegisterEntry missing = Sale(3, "FV 9");
    // An Id other than 0 means "update". When no such row exists Save refuses and does not insert
    // a new entry under that number.
    missing.Id = 999;
    EXPECT_EQ(Refusal<EVatRegisterError>([&] { Repo->Save(missing); }),
              S("Wpis ewidencji VAT o identyfikatorze 999 nie istnieje."));
    // A copy is changed, so e keeps its company and can still be deleted below.
    TVatRegisterEntry moved = e;
    moved.CompanyId = CompanyId + 1;
    EXPECT_EQ(Refusal<EVatRegisterError>([&] { Repo->Save(moved); }),
              S("Nie można przenieść wpisu ewidencji VAT do innej firmy."));
    // Checking comes before writing: an empty document number is refused with the text meant for
    // the user.
    TVatRegisterEntry invalid = Sale(3, "");
    EXPECT_EQ(Refusal<EVatRegisterError>([&] { Repo->Save(invalid); }), S("Podaj numer dowodu."));

    // Deleting an entry takes its amounts too; the count of 0 below shows that no rows are left
    // behind.
    Repo->Delete(e.Id);
    EXPECT_FALSE(Repo->FindById(e.Id, read));
    EXPECT_EQ(Rows(Db.Connection(), S("SELECT COUNT(*) FROM rejestr_vat_kwota")), S("0"));
    Repo->Delete(e.Id); // nothing for a missing id
}

TEST_F(VatRegisterRepositoryTest, GetEntriesOrdersSalesFirstByMonthAndDay)
{
    // The entries are saved in an order different from the expected one (purchase, March,
    // February, April), so a list in order of insertion would fail.
    TVatRegisterEntry p = NewVatRegisterEntry(CompanyId, vrkPurchase, 2026, 2);
    p.DocumentNumber = S("FZ 1");
    p.IssueDate = QDate(2026, 2, 1);
    p.CounterpartyName = S("Dostawca");
    p.Amounts.SetValue(jf42, M("10"));
    p.Amounts.SetValue(jf43, M("2.30"));
    Repo->Save(p);
    TVatRegisterEntry s3 = Sale(3, "FV 3");
    Repo->Save(s3);
    TVatRegisterEntry s2 = Sale(2, "FV 2");
    Repo->Save(s2);
    // April lies outside the range asked for, while February and March, its two ends, are both
    // included.
    TVatRegisterEntry s4 = Sale(4, "FV 4");
    Repo->Save(s4);
    const TVatRegisterEntries entries = Repo->GetEntries(CompanyId, 2026, 2, 3);
    QStringList numbers;
    for (const TVatRegisterEntry& e : entries)
        numbers << e.DocumentNumber;
    // The kind outranks the month: the February purchase comes after the March sale.
    EXPECT_EQ(numbers.join(u','), S("FV 2,FV 3,FZ 1"));
    ASSERT_EQ(entries.size(), 3);
    // InputTax takes the 2.30 from jf43 and leaves out the net 10 in jf42. OutputTax below
    // likewise gives the 230 and not the 1000.
    EXPECT_EQ(entries[2].Amounts.InputTax(), M("2.30"));
    EXPECT_EQ(entries[0].Amounts.OutputTax(), M("230"));
}

TEST_F(VatRegisterRepositoryTest, LocksFromTheJpkFiles)
{
    // The messages are static and need no database, so the texts are checked before any file is
    // recorded. The month is padded to two digits, 3 becoming 03.
    const QString accepted = TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 3);
    const QString awaiting = TVatRegisterRepository::LockedMessage(vplAwaitingUpo, 2026, 3);
    EXPECT_EQ(accepted, S("Okres 03.2026 jest zamknięty - JPK_VAT za ten miesiąc został przyjęty przez Ministerstwo "
                          "Finansów (UPO). Zmiana ewidencji wymaga otwarcia okresu do korekty."));
    EXPECT_EQ(awaiting, S("Okres 03.2026 jest zamknięty - JPK_VAT za ten miesiąc wysłano do Ministerstwa Finansów i "
                          "czeka na UPO. Sprawdź stan pliku w oknie JPK_VAT: po odrzuceniu pliku okres znów jest "
                          "otwarty, a po przyjęciu (UPO) zmiana ewidencji wymaga otwarcia okresu do korekty."));
    EXPECT_EQ(TVatRegisterRepository::LockReason(vplAccepted), S("JPK_VAT przyjęty (UPO)"));
    EXPECT_EQ(TVatRegisterRepository::LockReason(vplAwaitingUpo), S("JPK_VAT wysłany, czeka na UPO"));
    // An open period has neither a reason nor a message; both come back empty.
    EXPECT_EQ(TVatRegisterRepository::LockReason(vplOpen), QString());
    EXPECT_EQ(TVatRegisterRepository::LockedMessage(vplOpen, 2026, 3), QString());

    struct TFile {
        const char* Environment;
        int Status;
        const char* Reference;
        bool Reopened;
    };
    struct TCase {
        const char* Name;
        std::vector<TFile> Files; // oldest first
        TVatPeriodLock Lock;
    };
    // A production file with status 200 closes the month as accepted unless it was reopened, and
    // 120 closes it as awaiting UPO if it has a reference number. A TEST file, 300, 404 or 120
    // without a number leaves the month open. In the last case the 404 is passed over, so the
    // older 200 still decides.
    const std::vector<TCase> cases{
        {"no file", {}, vplOpen},
        {"TEST 200", {{"TEST", 200, "R1", false}}, vplOpen},
        {"PROD 200", {{"PROD", 200, "R1", false}}, vplAccepted},
        {"200 opened", {{"PROD", 200, "R1", true}}, vplOpen},
        {"120 with a number", {{"PROD", 120, "R1", false}}, vplAwaitingUpo},
        {"120 without a number", {{"PROD", 120, "", false}}, vplOpen},
        {"300", {{"PROD", 300, "R1", false}}, vplOpen},
        {"404", {{"PROD", 404, "R1", false}}, vplOpen},
        {"the newest decides: rejected after accepted", {{"PROD", 200, "R1", true}, {"PROD", 120, "R2", false}},
         vplAwaitingUpo},
        {"a rejected newest file is skipped", {{"PROD", 200, "R1", false}, {"PROD", 404, "R2", false}}, vplAccepted},
    };
    for (const TCase& c : cases) {
        // Names the case in a failure message, since the same check runs for every row of the
        // table.
        SCOPED_TRACE(c.Name);
        // Files of the previous case would otherwise still count towards this one's lock.
        Db.Connection().ExecDirect(S("DELETE FROM rejestr_vat_jpk"));
        for (const TFile& f : c.Files)
            AddJpk(3, f.Environment, f.Status, f.Reference, f.Reopened);
        EXPECT_EQ(Repo->PeriodLock(CompanyId, 2026, 3), c.Lock);
    }
}

TEST_F(VatRegisterRepositoryTest, ALockedMonthRefusesSaveAndDelete)
{
    TVatRegisterEntry e = Sale(3, "FV 1");
    // Saved while March is still open; once the file below is recorded, this would be refused.
    Repo->Save(e);
    AddJpk(3, "PROD", 200, "R1");
    const QString accepted = TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 3);
    EXPECT_EQ(Refusal<EVatRegisterLocked>([&] { Repo->Delete(e.Id); }), accepted);
    TVatRegisterEntry fresh = Sale(3, "FV 2");
    EXPECT_EQ(Refusal<EVatRegisterLocked>([&] { Repo->Save(fresh); }), accepted);
    // Moving an entry out of the closed month changes it too.
    TVatRegisterEntry moved = e;
    // April has no file yet, so the refusal can come only from March, the month the entry is
    // stored in. Testing just the new month would let the entry out.
    moved.Month = 4;
    EXPECT_EQ(Refusal<EVatRegisterLocked>([&] { Repo->Save(moved); }), accepted);
    TVatRegisterEntry read;
    EXPECT_TRUE(Repo->FindById(e.Id, read));
    // The refused calls have left the stored entry as it was, still in March.
    EXPECT_EQ(read.Month, 3);

    // Added only now, because a closed April would have hidden which month refused the move above.
    AddJpk(4, "PROD", 120, "R9");
    TVatRegisterEntry april = Sale(4, "FV 4");
    EXPECT_EQ(Refusal<EVatRegisterLocked>([&] { Repo->Save(april); }),
              TVatRegisterRepository::LockedMessage(vplAwaitingUpo, 2026, 4));
}

// The lock is read inside the write transaction: a file recorded by another
// station waits for it or is seen by it, never slips in between.
TEST_F(VatRegisterRepositoryTest, TheLockIsTestedInsideTheWriteTransaction)
{
    // A second connection to the same file plays the other station.
    TDbConnection other;
    other.OpenSQLite(Db.FilePath(), false);
    // Without waiting time a busy database answers at once. Otherwise the refused BEGIN below
    // could hold the test up.
    other.ExecDirect(S("PRAGMA busy_timeout = 0"));
    TVatRegisterEntry e = Sale(3, "FV 1");
    {
        // The outer transaction stays open after Save returns, which gives the other connection a
        // moment to try while the write lock is still held.
        TDbTransaction transaction(Db.Connection());
        Repo->Save(e); // joins: the lock test and the write hold the write lock
        // BEGIN IMMEDIATE asks for SQLite's write lock straight away, and one connection at a time
        // can hold it. A plain BEGIN would succeed here and prove nothing.
        EXPECT_ANY_THROW(other.ExecDirect(S("BEGIN IMMEDIATE")));
        transaction.Commit();
    }
    EXPECT_GT(e.Id, 0);
}

TEST_F(VatRegisterRepositoryTest, AFailingAmountsInsertLeavesNoEntry)
{
    // A trigger refuses the amounts, as a full disk or a broken row would.
    Db.Connection().ExecDirect(S("CREATE TRIGGER tr_test_kwota BEFORE INSERT ON rejestr_vat_kwota BEGIN SELECT "
                                 "RAISE(ABORT, 'kwota odrzucona'); END"));
    TVatRegisterEntry e = Sale(3, "FV 1");
    EXPECT_ANY_THROW(Repo->Save(e));
    // The Id must be back at 0. With a number left in it, a second Save would count as an update
    // of an entry that does not exist and be refused.
    EXPECT_EQ(e.Id, 0);
    EXPECT_EQ(Rows(Db.Connection(), S("SELECT COUNT(*) FROM rejestr_vat")), S("0"));

    // Inside a caller's transaction the entry goes with the caller's rollback.
    {
        // Save joins this transaction and does not open its own, so undoing the work is left to
        // the caller.
        TDbTransaction transaction(Db.Connection());
        EXPECT_ANY_THROW(Repo->Save(e));
        transaction.Rollback();
    }
    EXPECT_EQ(Rows(Db.Connection(), S("SELECT COUNT(*) FROM rejestr_vat")), S("0"));
}

TEST_F(VatRegisterRepositoryTest, CompanyVatDataSlot)
{
    // The slot is shared by the whole program, so it is emptied first and the test does not depend
    // on what was registered before.
    UnregisterVatCompanyData();
    auto none = CompanyVatData(Db.Connection());
    // An empty slot still gives an object, one that answers "none" to each question asked here, so
    // callers need no null check.
    ASSERT_TRUE(none);
    EXPECT_NE(dynamic_cast<TNoVatCompanyData*>(none.get()), nullptr);
    TVatSettings settings;
    // This amount and the name below start with values of their own, which shows that a "none"
    // answer clears them: 5 becomes zero and "x" becomes empty.
    Money amount = M("5");
    QString name = S("x");
    EXPECT_FALSE(none->FindVatAt(CompanyId, QDate(2026, 3, 1), settings));
    EXPECT_FALSE(none->TaxReturnRevenue(CompanyId, 2025, amount));
    EXPECT_EQ(amount, Money());
    EXPECT_EQ(none->OwnerEmail(CompanyId, 2026, 3, name), QString());
    EXPECT_TRUE(name.isEmpty());

    // What is registered is a factory: it receives the connection of the request, so the data
    // object reads from the caller's database.
    RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
    auto data = CompanyVatData(Db.Connection());
    EXPECT_NE(dynamic_cast<TJdgVatCompanyData*>(data.get()), nullptr);
    data->CreateSchema();
    EXPECT_TRUE(data->HasVatSettings());
    // The object has VAT settings in principle, as the line above shows, but this company has none
    // recorded for the day.
    EXPECT_FALSE(data->FindVatAt(CompanyId, QDate(2026, 3, 1), settings));
    // Opening data is not kept yet: every answer is "none".
    QDate transition(2026, 1, 1);
    Money sales = M("1");
    EXPECT_EQ(data->SalesBeforeTransition(CompanyId, 2026, transition, sales), vosNone);
    // The date went in as 1 January 2026, so an invalid date shows that the call cleared it.
    EXPECT_FALSE(transition.isValid());
    EXPECT_FALSE(data->CarryForwardFor(CompanyId, 2026, 3, false, amount));

    // Owners: one shared address is used, two different ones address nobody.
    TOwnerRepository owners(&Db.Connection());
    TOwner first = TOwner::Make(CompanyId, M("50"));
    first.FirstName = S("Jan");
    first.LastName = S("Kowalski");
    // The spaces must not reach the reader: the address comes back trimmed below.
    first.Email = S(" jan@example.pl ");
    owners.Save(first);
    EXPECT_EQ(data->OwnerEmail(CompanyId, 2026, 3, name), S("jan@example.pl"));
    // The surname comes before the first name.
    EXPECT_EQ(name, S("Kowalski Jan"));
    TOwner second = TOwner::Make(CompanyId, M("50"));
    second.FirstName = S("Anna");
    second.LastName = S("Nowak");
    second.Email = S("anna@example.pl");
    owners.Save(second);
    EXPECT_EQ(data->OwnerEmail(CompanyId, 2026, 3, name), QString());
    // The name still held the first owner from the earlier call, so it must be cleared together
    // with the address.
    EXPECT_TRUE(name.isEmpty());
    // Leaves the slot empty, so later tests do not pick up this factory.
    UnregisterVatCompanyData();
}

} // namespace
} // namespace vendaro::test
