// Saving and deleting entries on a real SQLite file: the checks in their
// order, the numbering of one or two years, the fields a posted entry keeps,
// the closed months (also one closed by another station during the save) and
// the projects' refusal.
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "support/Raised.h"

namespace vendaro::test {
namespace {

// Tests run entries through the repository and judge a save by three things: the fields SaveEntry
// writes back into the record, the exact text of the exception, and the rows read back as "number
// document". The fixture gives one company an owner taxed by the scale in 2024 and 2025, which
// lets book entries of those years pass the tax form check. SaveEntry takes its record by
// reference, so the helpers work on copies and hand back the filled one. The last test also needs
// two file-level variables set before its query hook fires, and the hook removed before the test
// ends.
class LedgerSavingTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        OwnerId = AddOwner("Kowalski", QDate(), QDate());
        // Tax settings exist for 2024 and 2025 alone. The lump-sum test relies on 2026 having
        // none.
        SetPit(OwnerId, 2024, tfScale);
        SetPit(OwnerId, 2025, tfScale);
    }
    void TearDown() override
    {
        // The reinvoice provider is set through a free function and not on the fixture, so without
        // this it would still answer in the tests that follow.
        ClearProjectLinks();
        TLedgerRepositoryFixture::TearDown();
    }
    TLedgerEntry Save(const QDate& day, const char* number)
    {
        TLedgerEntry e = Entry(lkBook, day, number);
        Repo->SaveEntry(e, U("jnowak"));
        return e;
    }
    // The entry comes in by value, so a test can go on using its own record whatever the refused
    // save does to this one.
    QString Refusal(TLedgerEntry e) { return Raised<ELedgerError>([&] { Repo->SaveEntry(e, U("jnowak")); }); }
    QStringList BookOrder(int year)
    {
        QStringList texts;
        // Months 1 to 12 cover the whole year. The texts keep the order in which the repository
        // returns the rows, so one comparison checks both the sorting and the stored numbers.
        for (const TLedgerEntry& e : Repo->GetEntries(CompanyId, lkBook, year, 1, 12))
            texts << QString::number(e.OrdinalNo) + u' ' + e.DocumentNo;
        return texts;
    }
    // A sales invoice's entry as the month posting writes it.
    TLedgerEntry Posted()
    {
        TLedgerEntry e = Entry(lkBook, QDate(2025, 3, 4), "FV 1/2025");
        e.Source = lsSalesInvoice;
        e.SourceId = 12;
        e.KsefNumber = U("5260250995-20250304-0100A0B1C2-3D");
        e.ContractorTaxId = U("7740001454");
        // The number is set by hand because the row goes in through Insert: SaveEntry refuses a
        // new entry whose source is a document, as the refusals test shows.
        e.OrdinalNo = 1;
        return Insert(e);
    }

    int OwnerId = 0;
};

TEST_F(LedgerSavingTest, NewEntriesAreNumberedInBookOrder)
{
    const TLedgerEntry first = Save(QDate(2025, 1, 20), "A");
    EXPECT_EQ(first.OrdinalNo, 1);
    EXPECT_EQ(first.CreatedBy, U("jnowak"));
    Save(QDate(2025, 1, 20), "B"); // the same day: after the one saved before
    Save(QDate(2025, 1, 5), "C");  // an earlier day: first
    // A got number 1 at its own save and holds 2 now that C stands before it: a save renumbers the
    // rows already stored. The record in first is a copy and still says 1.
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 C"), U("2 A"), U("3 B")}));
}

TEST_F(LedgerSavingTest, RefusalsInTheirOrderLeaveTheCallersRecordAndTheRows)
{
    Save(QDate(2025, 1, 20), "A");
    // The stranger is a valid owner of a second company, so the refusal comes from the membership
    // check and not from a missing owner.
    const int other = AddLedgerCompany(Db.Connection(), "Nowak", "7740001454");
    TOwner stranger = TOwner::Make(other, M("100"));
    stranger.FirstName = U("Anna");
    stranger.LastName = U("Nowak");
    Repo->Owners().Save(stranger);

    TLedgerEntry invalid = Entry(lkBook, QDate(2025, 1, 21), "");
    TLedgerEntry foreignPartner = Entry(lkBook, QDate(2025, 1, 21), "B");
    foreignPartner.OwnerId = stranger.Id;
    foreignPartner.SalesRevenue = Money(); // a partner's entry holds costs only
    foreignPartner.OtherCosts = M("100");
    TLedgerEntry posted = Entry(lkBook, QDate(2025, 1, 21), "B");
    posted.Source = lsSalesInvoice;
    TLedgerEntry gone = Entry(lkBook, QDate(2025, 1, 21), "B");
    // The fields are valid, so this case gets past the field checks and fails on the lookup of id
    // 999.
    gone.Id = 999;
    struct TCase {
        TLedgerEntry Entry;
        QString Expected;
    };
    const TCase cases[] = {
        {invalid, U("Podaj numer dowodu księgowego (albo numer faktury w KSeF).")},
        {foreignPartner, U("Wybrany wspólnik nie należy do firmy - mógł zostać usunięty na innym stanowisku.")},
        {posted, U("Zapisy z dokumentów tworzy księgowanie miesiąca.")},
        {gone, U("Zapis nie istnieje - mógł zostać usunięty na innym stanowisku.")},
    };
    for (const TCase& c : cases) {
        // SaveEntry gets a copy, which is then compared with the untouched case: a refusal must
        // leave number, id and ordinal as they were.
        TLedgerEntry e = c.Entry;
        EXPECT_EQ(Raised<ELedgerError>([&] { Repo->SaveEntry(e, U("jnowak")); }), c.Expected);
        EXPECT_EQ(e.DocumentNo, c.Entry.DocumentNo);
        EXPECT_EQ(e.Id, c.Entry.Id);
        EXPECT_EQ(e.OrdinalNo, 0);
    }
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 A")}));
}

TEST_F(LedgerSavingTest, ABookEntryInALumpSumYearIsRefused)
{
    TPitSettings pit;
    // The stored settings are loaded and changed, so the save replaces the owner's 2025 row made
    // in SetUp.
    ASSERT_TRUE(Repo->TaxSettings().FindPit(OwnerId, 2025, pit));
    pit.TaxForm = tfLumpSum;
    pit.LumpSumRate = M("8.5");
    Repo->TaxSettings().SavePit(pit, NewTaxContext(QDateTime(QDate(2025, 1, 10), QTime(9, 0))));
    EXPECT_EQ(Refusal(Entry(lkBook, QDate(2025, 2, 1), "A")), U("W roku 2025 firma prowadzi: Ewidencja przychodów."));
    TLedgerEntry record = Entry(lkRevenueRecord, QDate(2025, 2, 1), "A");
    Repo->SaveEntry(record, U("jnowak"));
    // The same day and document number are accepted in the revenue record, where the entry is the
    // first of the year.
    EXPECT_EQ(record.OrdinalNo, 1);
    // A year without tax settings is not checked.
    TLedgerEntry later = Entry(lkBook, QDate(2026, 2, 1), "B");
    Repo->SaveEntry(later, U("jnowak"));
    EXPECT_GT(later.Id, 0);
}

TEST_F(LedgerSavingTest, APostedEntryKeepsWhatItsDocumentFixes)
{
    const TLedgerEntry stored = Posted();
    TLedgerEntry fixed = stored;
    fixed.Description = U("Sprzedaż towarów handlowych");
    fixed.Notes = U("poprawiony opis");
    fixed.OwnerId = 0;
    Repo->SaveEntry(fixed, U("akowalska"));
    // The save itself marks a posted entry as changed by hand; the test never sets this flag.
    EXPECT_TRUE(fixed.Edited);
    EXPECT_EQ(fixed.Description, U("Sprzedaż towarów handlowych"));
    EXPECT_EQ(fixed.Source, lsSalesInvoice);
    EXPECT_EQ(fixed.SourceId, 12);
    EXPECT_EQ(fixed.ModifiedBy, U("akowalska"));
    EXPECT_EQ(fixed.CreatedBy, U("jnowak"));

    const QString refusal = U("Zapis pochodzi z dokumentu (Faktura sprzedaży) - datę, numer i kwoty zmienia się w "
                              "dokumencie, a potem księguje miesiąc ponownie.");
    // Each change touches one field, which proves that this field alone is enough for the refusal.
    std::vector<std::function<void(TLedgerEntry&)>> changes{
        [](TLedgerEntry& e) { e.SalesRevenue = M("100.01"); },
        [](TLedgerEntry& e) { e.EventDate = QDate(2025, 3, 5); },
        [](TLedgerEntry& e) { e.DocumentNo = U("FV 2/2025"); },
        [](TLedgerEntry& e) { e.KsefNumber = U("5260250995-20250304-0100A0B1C2-3E"); },
        [](TLedgerEntry& e) { e.ContractorTaxId = U("5260250995"); },
    };
    for (const auto& change : changes) {
        // Every pass starts again from the stored state, so changes do not add up.
        TLedgerEntry e = fixed;
        change(e);
        EXPECT_EQ(Refusal(e), refusal);
    }
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->DeleteEntry(stored.Id); }),
              U("Zapis pochodzi z dokumentu (Faktura sprzedaży) - usuń albo zmień dokument i zaksięguj miesiąc "
                "ponownie."));
    // The same id that DeleteEntry has just refused is removed here: a posted entry goes through
    // this method, a hand-written one through DeleteEntry.
    Repo->DeleteDocumentEntry(stored.Id);
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 0);
}

TEST_F(LedgerSavingTest, AnEntryMovedToTheNextYearRenumbersBoth)
{
    const TLedgerEntry moved = Save(QDate(2024, 12, 10), "G 1");
    Save(QDate(2024, 12, 20), "G 2");
    Save(QDate(2025, 1, 10), "S 1");
    TLedgerEntry e = moved;
    e.EventDate = QDate(2025, 1, 2);
    Repo->SaveEntry(e, U("jnowak"));
    // The year follows from the event date during the save; the test changes the date alone.
    EXPECT_EQ(e.Year, 2025);
    EXPECT_EQ(BookOrder(2024), (QStringList{U("1 G 2")}));
    // G 1 is dated 2 January and goes before S 1 of 10 January, which moves from 1 to 2. In 2024
    // the gap closes and G 2 becomes 1.
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 G 1"), U("2 S 1")}));
}

TEST_F(LedgerSavingTest, AClosedMonthTakesNothingAndGivesNothing)
{
    const TLedgerEntry january = Save(QDate(2025, 1, 10), "S 1");
    const TLedgerEntry february = Save(QDate(2025, 2, 10), "L 1");
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    const QString locked = U("Miesiąc 01/2025 jest zamknięty - zmianę może wprowadzić administrator po otwarciu "
                             "miesiąca (z podaniem powodu).");
    TLedgerEntry into = february;
    into.EventDate = QDate(2025, 1, 11);
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->SaveEntry(into, U("jnowak")); }), locked);
    TLedgerEntry outOf = january;
    // The record now carries an open month, so this refusal has to come from the date of the
    // stored row. Checking the new date alone would let an entry leave a closed month.
    outOf.EventDate = QDate(2025, 2, 11);
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->SaveEntry(outOf, U("jnowak")); }), locked);
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->DeleteEntry(january.Id); }), locked);
    // Removing by the document route obeys the closed month too.
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->DeleteDocumentEntry(january.Id); }), locked);
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 S 1"), U("2 L 1")}));
    // Deleting what is not there is silent.
    Repo->DeleteEntry(999);
    Repo->DeleteEntry(february.Id);
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 S 1")}));
}

TEST_F(LedgerSavingTest, ProjectChangesOfAReinvoicedEntryAreRefused)
{
    TLedgerEntry e = Entry(lkBook, QDate(2025, 3, 1), "FZ 9/2025");
    e.SalesRevenue = Money();
    e.OtherCosts = M("300");
    e.ProjectId = 4;
    Repo->SaveEntry(e, U("jnowak"));
    // The provider can be set only after the first save, because it recognises the entry by the id
    // given there. An empty answer means that the cost is not reinvoiced.
    SetProjectReinvoiceProvider([id = e.Id](TProjectCostSource source, int documentId) {
        return source == pcsExpense && documentId == id ? U("PR/1/2025") : QString();
    });
    TLedgerEntry changed = e;
    changed.ProjectId = 5;
    EXPECT_EQ(Refusal(changed), U("Koszty z dokumentu (zapis KPiR FZ 9/2025) są refakturowane klientowi w rozliczeniu "
                                  "projektu PR/1/2025 - nie można zmienić projektu ani narzutu. Najpierw usuń koszt z "
                                  "rozliczenia (rozliczenie przygotowane, bez faktury)."));
    changed = e;
    changed.Description = U("Zakup usług");
    Repo->SaveEntry(changed, U("jnowak")); // the project stays: allowed
    EXPECT_TRUE(Raised<ELedgerError>([&] { Repo->DeleteEntry(e.Id); }).contains(U("nie można go usunąć")));
}

// Two stations on one file: the month is closed on the other one after this
// one checked it and before it writes.
TLedgerRepository* gOtherStation = nullptr;
// The hook captures nothing, so it takes the station and the company from these variables.
int gCompany = 0;

TEST_F(LedgerSavingTest, AMonthClosedOnAnotherStationDuringTheSaveTakesNoWrite)
{
    Save(QDate(2025, 1, 10), "S 1");
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    const TLedgerEntry march = Save(QDate(2025, 3, 10), "M 1");
    auto another = Db.OpenAnother();
    TLedgerRepository other(another.get());
    gOtherStation = &other;
    gCompany = CompanyId;
    // The entry moves from March to February. February is checked open; then,
    // while the stored March entry is read, the other station closes
    // February; the March check passes, and only the check inside the
    // transaction sees February closed.
    TDbQuery::SetExecuteHook([](const TDbQuery& q) {
        // The read is recognised by its SQL text. If that statement is reworded, the hook no
        // longer fires and the check for a null gOtherStation fails.
        if (gOtherStation && q.SQL().contains(QStringLiteral("FROM ksiega_zapis WHERE id = :id"))) {
            TLedgerRepository* station = gOtherStation;
            // Cleared before ClosePeriod runs, because the queries of the other station pass
            // through the same hook. This way it fires once and cannot call itself.
            gOtherStation = nullptr;
            station->ClosePeriod(gCompany, 2025, 2, QStringLiteral("akowalska"));
        }
    });
    TLedgerEntry e = march;
    e.EventDate = QDate(2025, 2, 15);
    const QString refusal = Raised<ELedgerLocked>([&] { Repo->SaveEntry(e, U("jnowak")); });
    // The hook is static and would otherwise stay active for the queries below and for later
    // tests.
    TDbQuery::SetExecuteHook(nullptr);
    EXPECT_EQ(gOtherStation, nullptr); // the other station did close it
    EXPECT_TRUE(refusal.startsWith(U("Miesiąc 02/2025 jest zamknięty"))) << refusal.toStdString();
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 S 1"), U("2 M 1")}));
    EXPECT_EQ(e.EventDate, QDate(2025, 2, 15));
}

} // namespace
} // namespace vendaro::test
