// One purchase invoice in the KPiR on a real SQLite file with the purchase
// tables: posting it at once, moving and refusing, the cash method, manual
// entries and the previous program's book, removal, orphan cash entries and
// the closed month of an invoice.
#include "ledger/purchases/LedgerPurchasesFixture.h"

namespace vendaro::test {

namespace {

using LedgerPurchasePostingsTest = TLedgerPurchaseFixture;

// The same invoice is posted four times while p changes only in memory: a new entry, a repeat, a
// changed amount, and an issue date in another year. One ledger row has to serve throughout, so
// its Id, its first author and the numbers of the rows around it are checked between the steps.
TEST_F(LedgerPurchasePostingsTest, PostedTwiceChangedAndMovedBetweenYears)
{
    Manual(QDate(2025, 1, 2), "R 1");
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 1, 3));
    Manual(QDate(2025, 1, 5), "R 2");
    Manual(QDate(2024, 12, 31), "R 0");
    // Counts gives created/updated/removed/unchanged, so 1/0/0/0 is one new entry and the repeat
    // below is one left untouched.
    EXPECT_EQ(Counts(Repo->PostPurchase(p, U("jnowak"))), U("1/0/0/0"));
    EXPECT_EQ(Counts(Repo->PostPurchase(p, U("jnowak"))), U("0/0/0/1"));
    // value(0) yields a default entry when the list is empty, so a missing row fails the
    // comparisons instead of breaking the run.
    const TLedgerEntry first = Repo->PurchaseEntries(CompanyId, p.Id).value(0);
    // Numbers follow the entry date, not the order of adding: 3 January falls between R 1 of the
    // 2nd and R 2 of the 5th, although R 2 was there first.
    EXPECT_EQ(first.OrdinalNo, 2);
    EXPECT_EQ(first.GoodsPurchase, M("500.00"));
    EXPECT_EQ(first.CreatedBy, U("jnowak"));

    // A changed amount: rewritten in place.
    p.Lines[0].Net = M("600.00");
    const TLedgerPostResult changed = Repo->PostPurchase(p, U("anowak"));
    EXPECT_EQ(Counts(changed), U("0/1/0/0"));
    EXPECT_TRUE(changed.Skipped.isEmpty() && changed.Warnings.isEmpty());
    TLedgerEntry now = Repo->PurchaseEntries(CompanyId, p.Id).value(0);
    EXPECT_EQ(now.Id, first.Id);
    EXPECT_EQ(now.OrdinalNo, 2);
    EXPECT_EQ(now.EntryDate, first.EntryDate);
    EXPECT_EQ(now.GoodsPurchase, M("600.00"));
    EXPECT_EQ(now.ModifiedBy, U("anowak"));

    // Issued in the year before now: the same entry there, both years numbered again.
    p.IssueDate = QDate(2024, 12, 30);
    EXPECT_EQ(Counts(Repo->PostPurchase(p, U("anowak"))), U("0/1/0/0"));
    now = Repo->PurchaseEntries(CompanyId, p.Id).value(0);
    EXPECT_EQ(now.Id, first.Id);
    EXPECT_EQ(now.CreatedBy, U("jnowak"));
    // 30 December comes before R 0 of the 31st, so the moved entry takes number 1 in 2024, and R 2
    // drops from 3 to 2 in 2025.
    EXPECT_EQ(Book(2024), U("1:FZ 1/2025 2:R 0"));
    EXPECT_EQ(Book(2025), U("1:R 1 2:R 2"));
}

// The target month, February, is open here; the closed month that the entry would leave is enough
// to refuse the move. The message names that month, and the row must still be in month 1
// afterwards.
TEST_F(LedgerPurchasePostingsTest, AMoveOutOfAClosedMonthIsRefused)
{
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 1, 3));
    Repo->PostPurchase(p, U("jnowak"));
    CloseUpTo(2025, 1);
    p.IssueDate = QDate(2025, 2, 3);
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->PostPurchase(p, U("jnowak")); }),
              U("Miesiąc 01/2025 jest zamknięty - zmianę może wprowadzić administrator po otwarciu miesiąca (z "
                "podaniem powodu)."));
    EXPECT_EQ(Value(Db.Connection(), U("SELECT miesiac FROM ksiega_zapis")), U("1"));
}

TEST_F(LedgerPurchasePostingsTest, CashMethodEntriesByPaymentsWhateverTheCurrentMonth)
{
    CashMethod();
    const TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 20));
    // p was loaded before these payments were added, so the posting has to find them by the
    // invoice's Id in the database.
    Docs->Pay(p.Id, QDate(2025, 3, 5), "307.50");
    Docs->Pay(p.Id, QDate(2025, 4, 20), "307.50");
    // The first date lies before the April payment, the second long after both. The same two
    // entries are expected either way.
    for (const QDate& today : {QDate(2025, 3, 10), QDate(2025, 12, 10)}) {
        SCOPED_TRACE(today.toString().toStdString());
        // The ledger is emptied for each date; otherwise the second pass would meet the entries of
        // the first and could not count two created.
        Db.Connection().ExecDirect(U("DELETE FROM ksiega_zapis"));
        Repo->SetToday(today);
        EXPECT_EQ(Counts(Repo->PostPurchase(p, U("jnowak"))), U("2/0/0/0"));
        // The inner query sorts by month because group_concat alone promises no order. Each
        // payment is half of the gross 615.00, so each entry takes half of the net 500.00, which
        // is 250.
        EXPECT_EQ(Value(Db.Connection(), U("SELECT group_concat(miesiac || ':' || zakup_towarow, ' ') FROM (SELECT "
                                           "miesiac, zakup_towarow FROM ksiega_zapis ORDER BY miesiac)")),
                  U("3:250 4:250"));
    }
    // Months are coded as year * 100 + month. The issue month is a candidate next to the two
    // payment months, although no cash entry falls in it.
    EXPECT_EQ(Repo->PurchaseCandidateMonths(p, Repo->PurchaseEntries(CompanyId, p.Id)),
              (QList<int>{202502, 202503, 202504}));
}

TEST_F(LedgerPurchasePostingsTest, CashMethodWithoutPaymentsRemovesTheAccrualEntry)
{
    const TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 20));
    EXPECT_EQ(Repo->PostPurchase(p, U("jnowak")).Created, 1);
    CashMethod();
    // PurchasePostings works out what should be in the ledger and writes nothing: the old entry is
    // still there for the next call to remove.
    EXPECT_TRUE(Repo->PurchasePostings(p).isEmpty());
    EXPECT_EQ(Counts(Repo->PostPurchase(p, U("jnowak"))), U("0/0/1/0"));
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 0);
}

// The two invoices differ in what came first. One has its own entry before the manual one appears
// and keeps it; the other meets a manual entry with its number and gets no entry at all.
TEST_F(LedgerPurchasePostingsTest, AManualEntryWithItsNumberKeepsItOutUnlessItHadOne)
{
    const TPurchaseInvoice posted = Purchase("FZ 2/2025", QDate(2025, 2, 20));
    EXPECT_EQ(Repo->PostPurchase(posted, U("jnowak")).Created, 1);
    // The number matches without regard to case and spaces, and from January although the invoice
    // is issued in February.
    Manual(QDate(2025, 1, 20), " fz 1/ 2025");
    Manual(QDate(2025, 1, 21), "FZ 2/2025");
    const TPurchaseInvoice other = Purchase("FZ 1/2025", QDate(2025, 2, 20));
    EXPECT_TRUE(Repo->PurchasePostings(other).isEmpty());
    EXPECT_EQ(Counts(Repo->PostPurchase(other, U("jnowak"))), U("0/0/0/0"));
    EXPECT_EQ(Counts(Repo->PostPurchase(posted, U("jnowak"))), U("0/0/0/1"));
}

TEST_F(LedgerPurchasePostingsTest, AKsefPurchaseBeforeTheTransitionDayInTheOldBookGetsNone)
{
    Feeds.TransitionDates[CompanyId] = QDate(2025, 3, 1);
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 10));
    p.HasXml = true;
    p.KsefNumber = U("7740001454-20250210-0A1B2C3D4E5F-01");
    const TLedgerEntryArray postings = Repo->PurchasePostings(p);
    ASSERT_EQ(postings.size(), 1);
    // The invoice is issued on 10 February, before the transition day, so its posting is dated on
    // that day, 1 March. That is why both months are candidates below, even with no entries passed
    // in.
    EXPECT_EQ(postings[0].EventDate, QDate(2025, 3, 1));
    EXPECT_EQ(Repo->PurchaseCandidateMonths(p, {}), (QList<int>{202502, 202503}));
    // Carried over by hand under its KSeF number only.
    TLedgerEntry manual = Entry(lkBook, QDate(2025, 2, 10), "inny numer");
    // Lower case and an unrelated document number leave the KSeF number, compared without case, as
    // what ties this entry to the invoice.
    manual.KsefNumber = p.KsefNumber.toLower();
    Repo->SaveEntry(manual, U("jnowak"));
    EXPECT_TRUE(Repo->PurchasePostings(p).isEmpty());
}

TEST_F(LedgerPurchasePostingsTest, RemovalAndTheClosedMonthOfCashEntries)
{
    CashMethod();
    const TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 20));
    Docs->Pay(p.Id, QDate(2025, 3, 5), "307.50");
    Docs->Pay(p.Id, QDate(2025, 4, 20), "307.50");
    Repo->PostPurchase(p, U("jnowak"));
    // Starting from -1 shows that the call resets both values when it finds no closed month:
    // untouched they would give -101, not 0.
    int year = -1;
    int month = -1;
    EXPECT_FALSE(Repo->PurchaseClosedMonth(CompanyId, p.Id, year, month));
    EXPECT_EQ(year * 100 + month, 0);
    CloseUpTo(2025, 3);
    EXPECT_TRUE(Repo->PurchaseClosedMonth(CompanyId, p.Id, year, month));
    EXPECT_EQ(year * 100 + month, 202503);
    // March is closed but April is open. The removal is all or nothing, so the April entry has to
    // stay as well.
    EXPECT_THROW(Repo->RemovePurchaseEntries(CompanyId, p.Id), ELedgerLocked);
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 2);

    // In open months: both go, the year keeps its numbers without a gap.
    Repo->ReopenPeriod(CompanyId, 2025, 1, TTaxSettingsUnlock{U("admin"), true, U("korekta")});
    // R 1 stands third, behind the two cash entries, until their removal makes it number 1.
    Manual(QDate(2025, 5, 2), "R 1");
    const TLedgerEntryArray removed = Repo->RemovePurchaseEntries(CompanyId, p.Id);
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(Book(2025), U("1:R 1"));
    EXPECT_TRUE(Repo->RemovePurchaseEntries(CompanyId, p.Id).isEmpty());
}

TEST_F(LedgerPurchasePostingsTest, OrphanCashEntriesOfTheSameSupplier)
{
    // The three entries share the document number and differ in supplier and payment Id. Just the
    // first counts as an orphan: the second has another tax number, and the payment of the third
    // exists.
    const auto orphan = [&](const char* taxId, int paymentId) {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2025, 3, 5));
        e.DocumentNo = U("FZ 1/2025");
        e.ContractorTaxId = U(taxId);
        e.Description = U("Zakup towarów");
        e.GoodsPurchase = M("250");
        e.Source = lsPurchaseCash;
        e.SourceId = paymentId;
        return Insert(e).Id;
    };
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 20));
    // The tax number is written with dashes here and with the PL prefix in the entries; the two
    // forms must still match.
    p.SupplierTaxId = U("774-000-14-54");
    const int paid = Docs->Pay(p.Id, QDate(2025, 3, 5), "307.50");
    const int found = orphan("PL7740001454", 9001);
    orphan("PL5260250995", 9002);
    orphan("PL7740001454", paid);
    const TLedgerEntryArray list = Repo->PurchaseOrphanCashEntries(p);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Id, found);
    // A blank number cannot identify a document, so nothing is offered even though the supplier
    // still matches.
    p.Number = U("  ");
    EXPECT_TRUE(Repo->PurchaseOrphanCashEntries(p).isEmpty());
}

} // namespace
} // namespace vendaro::test
