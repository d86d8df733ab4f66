/*
 * Checks how contractor changes become log entries, how the log is stored, and how old entries
 * lose their personal data. The Diff functions, DiffAccounts, DiffLinks and Deleted work on plain
 * objects, so their tests need no database and compare entries as text. The fixture tests let the
 * repository save and delete, then read the log back through ForContractor. Anonymising depends on
 * the age of an entry and on the company's suspension, which has to be lifted before
 * AnonymizeExpired changes anything.
 */
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "ContractorTestSupport.h"
#include "masterdata/contractors/ContractorCheckHistory.h"

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Flattens each entry to "operation|field|old|new", so that one comparison covers the content, the
// number and the order of entries. Source, user and time are not in the text and are checked in
// the database tests.
QStringList Entries(const TContractorChanges& changes)
{
    QStringList lines;
    for (const TContractorChange& c : changes)
        lines << ChangeOperationCaption(c.Operation) + u'|' + c.Field + u'|' + c.OldValue + u'|' + c.NewValue;
    return lines;
}

TEST(ContractorChangeDiff, NewNipContractor)
{
    // Compared with a default-constructed contractor, each filled field gives a "dodanie" entry
    // and empty fields give none. The country set here must leave no trace in the expected list.
    TContractor c = NipContractor("Alfa", "123-456-32-18");
    c.Id = 5;
    c.TaxIdCountry = S("DE"); // cleared for a NIP
    EXPECT_EQ(Entries(TContractorChangeHistory::Diff(TContractor(), c)),
              (QStringList{S("dodanie|Skrót||Alfa"), S("dodanie|Nazwa||Alfa sp. z o.o."),
                           S("dodanie|Rodzaj identyfikatora||NIP"),
                           S("dodanie|Identyfikator podatkowy||123-456-32-18"), S("dodanie|Adres - kraj||PL"),
                           S("dodanie|Adres - linia 1||ul. Polna 1"), S("dodanie|Adres - linia 2||00-001 Warszawa"),
                           S("dodanie|Źródło danych||Wprowadzony ręcznie"), S("dodanie|Aktywny||tak")}));
}

TEST(ContractorChangeDiff, ChangedFields)
{
    TContractor before = NipContractor("Alfa", kNipA);
    before.Id = 5;
    TContractor parent1;
    parent1.Id = 10;
    parent1.ShortName = S("Centrala");
    parent1.TaxId = S(kNipB);
    // Change receives the old and the new contractor, in that order. A case can thus set up
    // something on both sides, which is then no difference, and alter just the new one.
    struct TCase {
        const char* Name;
        std::function<void(TContractor&, TContractor&)> Change;
        QStringList Expected;
    };
    // The payment days also start from an empty old value, yet the entry is "zmiana": the
    // operation follows from the contractor existing before, not from the old value being empty.
    const std::vector<TCase> cases{
        {"nothing", [](TContractor&, TContractor&) {}, {}},
        {"letter case of the name", [](TContractor&, TContractor& a) { a.Name = S("ALFA sp. z o.o."); },
         {S("zmiana|Nazwa|Alfa sp. z o.o.|ALFA sp. z o.o.")}},
        {"payment days", [](TContractor&, TContractor& a) { a.PaymentDays = 14; },
         {S("zmiana|Termin płatności (dni)||14")}},
        {"inactive", [](TContractor&, TContractor& a) { a.IsActive = false; }, {S("zmiana|Aktywny|tak|nie")}},
        {"another parent",
         [&](TContractor& b, TContractor& a) {
             // The relation is set on both sides so that the parent is the one difference left.
             b.Relation = a.Relation = crRecipient;
             b.Parent = parent1.AsParent();
             a.Parent = parent1.AsParent();
             // A parent counts as changed when its Id differs: 10 against 11 gives an entry, with
             // the name and NIP serving just as its text.
             a.Parent.Id = 11;
             a.Parent.ShortName = S("Inna");
         },
         {S("zmiana|Kontrahent nadrzędny|Centrala (NIP 526-025-09-95)|Inna (NIP 526-025-09-95)")}},
        {"the same parent renamed",
         [&](TContractor& b, TContractor& a) {
             b.Relation = a.Relation = crRecipient;
             b.Parent = parent1.AsParent();
             a.Parent = parent1.AsParent();
             // The Id stays 10, so renaming the parent is no change of this contractor and must
             // not fill its log.
             a.Parent.ShortName = S("Nowa nazwa");
         },
         {}},
    };
    for (const TCase& c : cases) {
        // Fresh copies for each case, because Change may alter both sides and would otherwise leak
        // into the next row.
        TContractor b = before;
        TContractor a = before;
        c.Change(b, a);
        EXPECT_EQ(Entries(TContractorChangeHistory::Diff(b, a)), c.Expected) << c.Name;
    }
}

TEST(ContractorChangeDiff, AccountsLinksAndDeletion)
{
    TContractorBankAccount a1 = Account(S("PL61109010140000071219812874"), "PLN", true);
    a1.Id = 1;
    TContractorBankAccount a2 = Account(S("DE89370400440532013000"), "EUR");
    a2.Id = 2;
    TContractorBankAccount a1Edited = a1;
    a1Edited.BankName = S("Bank Polski");
    TContractorBankAccount added = Account(ValidNrb(S("109010140000071219812875")), "PLN");
    // a1Edited keeps the Id and number of a1, so it is the same account and gives one entry for
    // the bank field. The added account has no counterpart and is logged whole, as its
    // AccountText.
    EXPECT_EQ(Entries(TContractorChangeHistory::DiffAccounts({a1, a2}, {a1Edited, a2, added})),
              (QStringList{S("zmiana|Rachunek PL61 1090 1014 0000 0712 1981 2874 - bank||Bank Polski"),
                           S("dodanie|Rachunek||") + TContractorChangeHistory::AccountText(added)}));
    // Parts without a value are left out: a2 has no bank and is not the default, so its text below
    // ends after "EUR".
    EXPECT_EQ(TContractorChangeHistory::AccountText(a1Edited),
              S("PL61 1090 1014 0000 0712 1981 2874, PLN, Bank Polski, domyślny"));
    EXPECT_EQ(Entries(TContractorChangeHistory::DiffAccounts({a1, a2}, {a1})),
              QStringList{S("usunięcie|Rachunek|DE89 3704 0044 0532 0130 00, EUR|")});

    TContractorLink l;
    l.Id = 3;
    l.Related.Id = 7;
    l.Related.ShortName = S("Beta");
    l.Related.TaxId = S(kNipB);
    l.Role = rlAdditionalBuyer;
    l.HasShare = true;
    l.Share = 50;
    TContractorLink lChanged = l;
    lChanged.Share = 25;
    EXPECT_EQ(TContractorChangeHistory::LinkText(l), S("Beta (NIP 526-025-09-95) - Dodatkowy nabywca (rola 4), udział 50%"));
    // Unlike an account, a changed link is not split into fields: the whole LinkText stands on
    // both sides, even though just the share went from 50 to 25.
    EXPECT_EQ(Entries(TContractorChangeHistory::DiffLinks({l}, {lChanged})),
              QStringList{S("zmiana|Powiązanie|Beta (NIP 526-025-09-95) - Dodatkowy nabywca (rola 4), udział 50%|Beta "
                            "(NIP 526-025-09-95) - Dodatkowy nabywca (rola 4), udział 25%")});
    EXPECT_TRUE(TContractorChangeHistory::DiffLinks({l}, {l}).isEmpty());

    TContractor c = NipContractor("Alfa", kNipA);
    // A deletion is a single entry with a summary as the old value; the accounts are counted, not
    // listed.
    c.BankAccounts << a1 << a2;
    EXPECT_EQ(Entries(TContractorChangeHistory::Deleted(c)),
              QStringList{S("usunięcie|Kontrahent|Alfa sp. z o.o., NIP 123-456-32-18, ul. Polna 1, 00-001 Warszawa, "
                            "rachunki: 2|")});
}

class ContractorChangeHistoryTest : public ContractorDbTest {
protected:
    // The user provider is registered per type, outside the fixture object, so it has to be
    // cleared or later tests would log under this user.
    void TearDown() override
    {
        ClearProvider<ContractorChangeUserProvider>();
        ContractorDbTest::TearDown();
    }
};

TEST_F(ContractorChangeHistoryTest, TheRepositoryWritesTheLog)
{
    FillProvider<ContractorChangeUserProvider>([] { return S("  jkowalski  "); });
    TContractor alfa = Saved(NipContractor("Alfa", kNipA));
    // Moves the clock between the two saves, so that "newest first" is decided by time.
    Clock::Advance(1000);
    alfa.PaymentDays = 14;
    // An empty source falls back to the name of the contractor file, as the check on log[0].Source
    // shows; the first save passed "Test".
    Repo().Save(alfa, QString());
    const TContractorChanges log = Repo().ChangeHistory().ForContractor(alfa.Id);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0].Field, S("Termin płatności (dni)")); // newest first
    EXPECT_EQ(log[0].Source, S("Kartoteka kontrahentów"));
    EXPECT_EQ(log[0].User, S("jkowalski"));
    EXPECT_EQ(log.last().Source, S("Test"));
    // The time is compared down to the 250 milliseconds, so the stored format must not cut them
    // off.
    EXPECT_EQ(log.last().ChangedAt, QDateTime(QDate(2026, 3, 15), QTime(9, 30, 15, 250)));
    // Additions store a missing old value as NULL, not as an empty text. The payment-days change
    // is the one row not counted, hence the size minus one.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kontrahent_zmiana WHERE bylo IS NULL AND operacja = 1")),
              QString::number(log.size() - 1));

    // Nothing for an empty list or no contractor.
    const QString count = Text(Conn(), S("SELECT COUNT(*) FROM kontrahent_zmiana"));
    Repo().ChangeHistory().Add(alfa.Id, {}, {});
    Repo().ChangeHistory().Add(0, TContractorChangeHistory::Deleted(alfa), {});
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kontrahent_zmiana")), count);

    // The deletion entry is written before the rows go.
    Repo().Delete(alfa.Id, S("Lista"));
    // The log can still be read by Id once the contractor is gone. The clock has not moved since
    // the last save, so entries of equal time must also come with the latest written first.
    const TContractorChanges after = Repo().ChangeHistory().ForContractor(alfa.Id);
    EXPECT_EQ(after[0].Operation, coDeleted);
    EXPECT_EQ(after[0].Source, S("Lista"));
}

TEST_F(ContractorChangeHistoryTest, Suspension)
{
    TContractorChangeHistory& h = Repo().ChangeHistory();
    EXPECT_FALSE(h.IsSuspended());
    // A reason of blanks counts as none. It is required just for suspending; lifting the
    // suspension further down passes an empty one.
    EXPECT_EQ(Raised<EContractorChangeHistoryError>([&] { h.SetSuspension(true, S("  ")); }),
              S("Podaj powód wstrzymania anonimizacji (np. kontrola podatkowa)."));
    FillProvider<ContractorChangeUserProvider>([] { return S("admin"); });
    h.SetSuspension(true, S(" kontrola podatkowa "));
    QString reason;
    QString user;
    QDateTime date;
    EXPECT_TRUE(h.IsSuspended(reason, user, date));
    EXPECT_EQ(reason, S("kontrola podatkowa"));
    EXPECT_EQ(user, S("admin"));
    EXPECT_EQ(date, Clock::Now());
    h.SetSuspension(false, {});
    EXPECT_FALSE(h.IsSuspended());
    // Setting and lifting update the same row, so a company has one row in this table however
    // often the state changes.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kontrahent_historia_firma")), S("1"));
    // Without a company there is no row to hold the state, so even lifting raises an error.
    TContractorChangeHistory none(Conn(), 0);
    EXPECT_EQ(Raised<EContractorChangeHistoryError>([&] { none.SetSuspension(false, {}); }),
              S("Wstrzymanie anonimizacji dotyczy wybranej firmy."));
}

TEST_F(ContractorChangeHistoryTest, AnonymisationOfExpiredEntries)
{
    // The limit is 1 January six years back, whatever the day: 2026-12-31 gives 2020-01-01, and so
    // does the 2026-01-10 used below.
    EXPECT_EQ(TContractorChangeHistory::RetentionLimit(QDate(2026, 12, 31)), QDate(2020, 1, 1));
    TContractorChangeHistory& h = Repo().ChangeHistory();
    TContractorChange entry;
    entry.Operation = coChanged;
    entry.Field = S("Nazwa");
    entry.OldValue = S("Stara");
    TContractorChange added = entry;
    added.Operation = coAdded;
    added.OldValue.clear();
    added.NewValue = S("Nowa");
    // The two entries lie one minute apart on either side of the limit. The limit itself is still
    // kept, so the comparison has to be strictly earlier.
    h.Add(1, {entry}, {}, QDateTime(QDate(2019, 12, 31), QTime(23, 59)));
    h.Add(1, {added}, {}, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    // A check entry of the same age in the check log.
    TContractorCheckHistory checks(Conn(), FCompanyId);
    TContractorCheck check;
    check.TaxId = S(kNipA);
    check.Name = S("Alfa");
    check.Account = S("PL61109010140000071219812874");
    check.AccountStatus = wlListed;
    check.CheckedAt = QDateTime(QDate(2019, 6, 1), QTime(12, 0));
    checks.Add({check});

    h.SetSuspension(true, S("kontrola"));
    // While suspended, the call changes nothing and reports 0, although two expired entries are
    // waiting.
    EXPECT_EQ(h.AnonymizeExpired(QDate(2026, 1, 10)), 0);
    h.SetSuspension(false, {});
    // The 2 is one change entry plus one check entry: the call covers the check log as well. The
    // next call returns 0 because masked entries are not taken again.
    EXPECT_EQ(h.AnonymizeExpired(QDate(2026, 1, 10)), 2);
    EXPECT_EQ(h.AnonymizeExpired(QDate(2026, 1, 10)), 0);
    const TContractorChanges log = h.ForContractor(1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].NewValue, S("Nowa")); // 2020-01-01 stays
    EXPECT_FALSE(log[0].AnonymizedAt.isValid());
    EXPECT_EQ(log[1].OldValue, kAnonymizedText); // 2019-12-31 goes
    EXPECT_TRUE(log[1].NewValue.isEmpty());      // NULL stays NULL
    EXPECT_EQ(log[1].AnonymizedAt, Clock::Now());
    // The field name and the entry itself stay, so the log still shows that the name was changed
    // and when, just not from what.
    EXPECT_EQ(log[1].Field, S("Nazwa"));
    // In the check log the number and the account become "-", while the name gets the same
    // replacement text as in the change log.
    EXPECT_EQ(Text(Conn(), S("SELECT numer || '|' || nazwa || '|' || rachunek FROM kontrahent_sprawdzenie")),
              S("-|") + kAnonymizedText + S("|-"));
}

TEST_F(ContractorChangeHistoryTest, AnonymizeOnceRunsOncePerConnectionAndCompany)
{
    TContractorChangeHistory h(Conn(), FOtherCompanyId);
    TContractorChange entry;
    entry.Operation = coChanged;
    entry.Field = S("Nazwa");
    entry.OldValue = S("Stara");
    h.Add(1, {entry}, {}, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
    // Counts masked entries of all companies, read through the first connection.
    const QString masked = S("SELECT COUNT(*) FROM kontrahent_zmiana WHERE anonimizowano IS NOT NULL");
    TContractorChangeHistory::AnonymizeOnce(&Conn(), FOtherCompanyId);
    EXPECT_EQ(Text(Conn(), masked), S("1"));
    // A second expired entry works as a probe: it stays unmasked as long as no further pass runs
    // for this connection and company.
    h.Add(1, {entry}, {}, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
    TContractorChangeHistory::AnonymizeOnce(&Conn(), FOtherCompanyId); // done for this run
    // Creating a repository for the same pair must not start another pass either, so the count
    // stays at 1.
    TContractorRepository again(Conn(), FOtherCompanyId);
    EXPECT_EQ(Text(Conn(), masked), S("1"));
    // Another connection is another key.
    auto second = FDb.OpenAnother();
    TContractorChangeHistory::AnonymizeOnce(second.get(), FOtherCompanyId);
    // The new connection gets its own pass, which masks the probe; the first connection sees the
    // result at once.
    EXPECT_EQ(Text(Conn(), masked), S("2"));
    TContractorChangeHistory::AnonymizeOnce(nullptr, FOtherCompanyId); // no connection: nothing
}

} // namespace
