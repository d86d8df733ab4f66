// The questions asked of the ledger on a real SQLite file, with the later
// modules' feeds held in memory: the opening state and the summaries, the
// settings that steer the posting, posted months, the documents behind
// entries, corrections and the depreciation outside the ledger.
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/FakeLedgerFeeds.h"
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "support/Raised.h"

namespace vendaro::test {

// Asks the repository questions whose answers combine stored rows with data from feeds. A
// TFakeLedgerFeeds is never handed to the repository: creating one in a test is enough for its
// data to be seen, so the lines before that creation check the answers without feeds. The helpers
// supply an opening state and switch an owner's tax flags.
class LedgerQueriesTest : public TLedgerRepositoryFixture {
protected:
    // The column amounts all differ, so a swapped column would show. The rate amounts, 700 and
    // 200, do not add up to the sales revenue of 1000, which tells the book's figures from the
    // revenue record's.
    TLedgerOpening Opening2024() const
    {
        TLedgerOpening opening = TLedgerOpening::Make(CompanyId, 2024);
        opening.SalesRevenue = M("1000");
        opening.OtherRevenue = M("50");
        opening.GoodsPurchase = M("400");
        opening.IncidentalCosts = M("20");
        opening.Salaries = M("300");
        opening.OtherCosts = M("100");
        opening.ResearchAmount = M("10");
        opening.SetRateAmount(M("8.5"), M("700"));
        opening.SetRateAmount(M("3"), M("200"));
        return opening;
    }
    // Needs settings already stored by SetPit for that owner and year, and changes their two flags
    // directly in the table.
    void SetPitFlags(int ownerId, int year, bool cashMethod, TCostMethod costMethod)
    {
        TPitSettings s;
        // In a helper ASSERT_TRUE leaves only the helper: the failure is recorded but the calling
        // test goes on.
        ASSERT_TRUE(Repo->TaxSettings().FindPit(ownerId, year, s));
        Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kasowa = %1, metoda_kosztow = %2 WHERE id = %3")
                                       .arg(cashMethod ? 1 : 0)
                                       .arg(CostMethodCode(costMethod))
                                       .arg(s.Id));
    }
};

TEST_F(LedgerQueriesTest, TheOpeningStateBelongsToItsYear)
{
    TLedgerOpening opening;
    // Without the opening data there is no opening state.
    EXPECT_FALSE(Repo->FindOpening(CompanyId, 2024, opening));
    TFakeLedgerFeeds feeds;
    feeds.Openings.insert(CompanyId, Opening2024());
    // A leftover value, to show that a failed search clears the result and does not leave the
    // caller with an old year.
    opening.Year = 1999;
    EXPECT_FALSE(Repo->FindOpening(CompanyId, 2025, opening));
    EXPECT_EQ(opening.Year, 0);
    // A year without an opening state gives zero totals and not an error, so callers can add them
    // without asking first.
    const TLedgerTotals none = Repo->OpeningTotals(CompanyId, lkBook, 2025);
    EXPECT_TRUE(none.TotalRevenue().IsZero());
    EXPECT_TRUE(none.TotalCosts().IsZero());

    EXPECT_TRUE(Repo->FindOpening(CompanyId, 2024, opening));
    EXPECT_EQ(opening.SalesRevenue, M("1000"));
    // The book takes the column amounts of the opening state and drops the amounts by rate.
    const TLedgerTotals book = Repo->OpeningTotals(CompanyId, lkBook, 2024);
    EXPECT_EQ(book.SalesRevenue, M("1000"));
    EXPECT_EQ(book.OtherRevenue, M("50"));
    EXPECT_EQ(book.GoodsPurchase, M("400"));
    EXPECT_EQ(book.IncidentalCosts, M("20"));
    EXPECT_EQ(book.Salaries, M("300"));
    EXPECT_EQ(book.OtherCosts, M("100"));
    EXPECT_EQ(book.ResearchAmount, M("10"));
    EXPECT_TRUE(book.Rates.isEmpty());
    // The opening state brings amounts but is not an entry, so it must not raise the count.
    EXPECT_EQ(book.EntryCount, 0);

    // For the revenue record it is the other way round: the columns stay zero and only the rates
    // are taken, 700 + 200 = 900.
    const TLedgerTotals record = Repo->OpeningTotals(CompanyId, lkRevenueRecord, 2024);
    EXPECT_TRUE(record.SalesRevenue.IsZero());
    EXPECT_TRUE(record.GoodsPurchase.IsZero());
    EXPECT_EQ(RateAmountsTotal(record.Rates), M("900"));
    EXPECT_EQ(RateAmountOf(record.Rates, M("3")), M("200"));
}

TEST_F(LedgerQueriesTest, MonthSummariesRunFromTheOpeningState)
{
    TFakeLedgerFeeds feeds;
    feeds.Openings.insert(CompanyId, Opening2024());
    // Each entry made by the fixture's Entry carries 100 of sales revenue in the book.
    Insert(Entry(lkBook, QDate(2024, 1, 15), "FV 1"));
    Insert(Entry(lkBook, QDate(2024, 3, 15), "FV 2"));
    Insert(Entry(lkBook, QDate(2024, 4, 15), "FV 3"));
    // The summary runs to March, so the April entry must not appear in any figure.
    const TLedgerMonthSummaryArray summary = Repo->Summary(CompanyId, lkBook, 2024, 3);
    ASSERT_EQ(summary.size(), 3);
    // A month's own totals leave out the opening state: January has its one entry of 100, not
    // 1100.
    EXPECT_EQ(summary[0].Totals.SalesRevenue, M("100"));
    // February has no entries but still gets its element, so the index is always the month less
    // one.
    EXPECT_EQ(summary[1].Totals.SalesRevenue, M("0"));
    // 1000 from the opening state, 100 from January, nothing from February and 100 from March.
    EXPECT_EQ(summary[2].FromYearStart.SalesRevenue, M("1200"));
    EXPECT_EQ(summary[2].FromYearStart.Salaries, M("300"));
    EXPECT_TRUE(Repo->Summary(CompanyId, lkBook, 2024, 0).isEmpty());
    // A month past December is cut to 12, while 0 gives an empty result.
    EXPECT_EQ(Repo->Summary(CompanyId, lkBook, 2024, 14).size(), 12);
}

TEST_F(LedgerQueriesTest, PartnerContributionModeIsStoredAndLogged)
{
    // No setting has been stored yet, so this is the default.
    EXPECT_EQ(Repo->PartnerContributionMode(CompanyId), pcmPartner);
    TLedgerLogTail log;
    Repo->SetPartnerContributionMode(CompanyId, pcmCompanyBook, U("jnowak"));
    EXPECT_EQ(Repo->PartnerContributionMode(CompanyId), pcmCompanyBook);
    EXPECT_TRUE(log.Text().contains(U("KPiR firmy %1: składki ZUS wspólników - %2 (jnowak).")
                                        .arg(CompanyId)
                                        .arg(PartnerContributionModeCaption(pcmCompanyBook))));
    // The second change rewrites the company's row: the count stays at 1 and the user on it
    // becomes the last one.
    Repo->SetPartnerContributionMode(CompanyId, pcmPartner, U("anna"));
    EXPECT_EQ(Repo->PartnerContributionMode(CompanyId), pcmPartner);
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_ustawienia")), 1);
    EXPECT_EQ(Value(Db.Connection(), U("SELECT zmienil FROM ksiega_ustawienia")), U("anna"));
    // Company 9999 does not exist, so the setting is refused and not stored for an unknown
    // company.
    EXPECT_FALSE(Raised<ELedgerError>([&] { Repo->SetPartnerContributionMode(9999, pcmPartner, U("anna")); })
                     .isEmpty());

    // Reading from a database without the table falls back to the default and does not raise.
    Db.Connection().ExecDirect(U("DROP TABLE ksiega_ustawienia"));
    EXPECT_EQ(Repo->PartnerContributionMode(CompanyId), pcmPartner);
}

TEST_F(LedgerQueriesTest, CashAndAccrualMethodsOfTheOwners)
{
    // With no owners at all both questions are answered no, so "all owners agree" is not taken as
    // true for an empty list.
    EXPECT_FALSE(Repo->CashMethodIn(CompanyId, 2025));
    EXPECT_FALSE(Repo->MemorialCostsIn(CompanyId, 2025));
    const int first = AddOwner("Adamski", QDate(), QDate());
    SetPit(first, 2025, tfLinear);
    SetPitFlags(first, 2025, true, cmSimplified);
    EXPECT_TRUE(Repo->CashMethodIn(CompanyId, 2025));
    // The flags belong to one year's settings; 2024 has none.
    EXPECT_FALSE(Repo->CashMethodIn(CompanyId, 2024));
    EXPECT_FALSE(Repo->MemorialCostsIn(CompanyId, 2025));
    // The cost method changes while the cash flag stays set, so the two answers are seen to be
    // independent.
    SetPitFlags(first, 2025, true, cmAccrual);
    EXPECT_TRUE(Repo->MemorialCostsIn(CompanyId, 2025));

    // The new owner has no settings for 2025, which turns the answer on memorial costs to no
    // although the first owner still uses them.
    const int second = AddOwner("Bednarek", QDate(), QDate());
    // An owner without settings for the year.
    EXPECT_FALSE(Repo->MemorialCostsIn(CompanyId, 2025));
    SetPit(second, 2025, tfLinear);
    SetPitFlags(second, 2025, true, cmAccrual);
    // Memorial costs need every owner on that method, which is now the case again.
    EXPECT_TRUE(Repo->MemorialCostsIn(CompanyId, 2025));
    // Two owners both on the cash method: never the cash method.
    EXPECT_FALSE(Repo->CashMethodIn(CompanyId, 2025));
}

TEST_F(LedgerQueriesTest, PostedMonthsNameWhoPostedThem)
{
    EXPECT_FALSE(Repo->WasPosted(CompanyId, lkBook, 2025, 3));
    // The fragment goes into the SET part of the statement and the lambda binds its parameter. No
    // period row was stored before, so the call also has to create it.
    Repo->SetPeriodFields(CompanyId, lkBook, 2025, 3, U("ksiegowal = :kto"),
                          [](TDbQuery& q) { q.ParamByName(u"kto").SetAsString(U("   ")); });
    // The row exists now, but a name made of blanks does not count as a posting.
    EXPECT_FALSE(Repo->WasPosted(CompanyId, lkBook, 2025, 3));
    Repo->SetPeriodFields(CompanyId, lkBook, 2025, 3, U("ksiegowal = :kto"),
                          [](TDbQuery& q) { q.ParamByName(u"kto").SetAsString(U("jnowak")); });
    EXPECT_TRUE(Repo->WasPosted(CompanyId, lkBook, 2025, 3));
    // The posting is recorded for one kind and one month; the revenue record of March and the
    // book's April stay unposted.
    EXPECT_FALSE(Repo->WasPosted(CompanyId, lkRevenueRecord, 2025, 3));
    EXPECT_FALSE(Repo->WasPosted(CompanyId, lkBook, 2025, 4));
}

TEST_F(LedgerQueriesTest, TheDocumentBehindAnEntry)
{
    // Only the source and its id are set, as the lookup needs no stored entry.
    const auto entry = [](TLedgerSource source, int sourceId) {
        TLedgerEntry e;
        e.Source = source;
        e.SourceId = sourceId;
        return e;
    };
    // Without the payment tables a payment id leads nowhere.
    EXPECT_EQ(Repo->DocumentIdOf(entry(lsSalesCash, 77)), 0);
    EXPECT_EQ(Repo->DocumentIdOf(entry(lsPurchaseCash, 77)), 0);

    // The fixture does not create the payment tables, so the test makes small ones with just the
    // link from payment to invoice.
    Db.Connection().ExecDirect(U("CREATE TABLE faktura_wplata (id INTEGER PRIMARY KEY, id_faktura INTEGER)"));
    Db.Connection().ExecDirect(U("CREATE TABLE faktura_zakupu_zaplata (id INTEGER PRIMARY KEY, id_faktura_zakupu "
                                 "INTEGER)"));
    // Payment 78 exists but points to no invoice, which differs from 79, a payment that does not
    // exist. Both must give 0.
    Db.Connection().ExecDirect(U("INSERT INTO faktura_wplata VALUES (77, 300), (78, NULL)"));
    Db.Connection().ExecDirect(U("INSERT INTO faktura_zakupu_zaplata VALUES (77, 400)"));
    struct TCase {
        TLedgerSource Source;
        int SourceId;
        int Expected;
    };
    // For invoices and cash deadlines the source id is the document itself. Cash entries go
    // through the payment, and id 77 leads to 300 or 400 depending on the table. The negative id
    // gives 100 without any payment row. Sources with no invoice behind them give 0.
    const TCase cases[] = {
        {lsSalesInvoice, 12, 12},  {lsPurchase, 13, 13},    {lsSalesCashDeadline, 14, 14},
        {lsSalesCash, -6401, 100}, {lsSalesCash, 77, 300},  {lsSalesCash, 78, 0},
        {lsSalesCash, 79, 0},      {lsPurchaseCash, 77, 400}, {lsPurchaseCash, 78, 0},
        {lsOtherRevenue, 5, 0},    {lsDepreciation, 202503, 0}, {lsManual, 1, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Repo->DocumentIdOf(entry(c.Source, c.SourceId)), c.Expected) << c.Source << " " << c.SourceId;
}

TEST_F(LedgerQueriesTest, CorrectionsOfCorrectionsButNoDrafts)
{
    // The invoice tables do not exist yet, and the answer is an empty list and not a database
    // error.
    EXPECT_TRUE(Repo->CorrectionsOf({1}).isEmpty());
    Db.Connection().ExecDirect(U("CREATE TABLE faktura (id INTEGER PRIMARY KEY, stan INTEGER)"));
    Db.Connection().ExecDirect(U("CREATE TABLE faktura_korygowana (id INTEGER PRIMARY KEY, id_faktura INTEGER, "
                                 "id_faktura_korygowana INTEGER)"));
    // A(1) corrected by issued B(2), B by issued C(3), a draft D(4) of A.
    Db.Connection().ExecDirect(U("INSERT INTO faktura VALUES (1, 2), (2, 2), (3, 2), (4, 1)"));
    // The first number of each pair is the correcting invoice and the second the corrected one:
    // (2, 1) says that 2 corrects 1.
    Db.Connection().ExecDirect(U("INSERT INTO faktura_korygowana (id_faktura, id_faktura_korygowana) VALUES (2, 1), "
                                 "(3, 2), (4, 1)"));
    // The search goes on from what it finds: 1 leads to 2, and 2 leads to 3. Draft 4 is skipped
    // for its state, and the starting id is not part of the result.
    EXPECT_EQ(Repo->CorrectionsOf({1}), (QList<int>{2, 3}));
    EXPECT_EQ(Repo->CorrectionsOf({2}), (QList<int>{3}));
    EXPECT_TRUE(Repo->CorrectionsOf({3}).isEmpty());
    EXPECT_TRUE(Repo->CorrectionsOf({}).isEmpty());

    // More ids than one statement takes, and a chain longer than it follows.
    QList<int> many;
    // 1200 ids without corrections, with the only useful one added last, so losing the last batch
    // would give an empty result.
    for (int i = 1000; i < 2200; ++i)
        many << i;
    many << 1;
    EXPECT_EQ(Repo->CorrectionsOf(many), (QList<int>{2, 3}));
    Db.Connection().ExecDirect(U("DELETE FROM faktura_korygowana"));
    // Builds a chain of 60 links in which 11 corrects 10, 12 corrects 11 and so on up to 70.
    for (int i = 10; i < 70; ++i) {
        Db.Connection().ExecDirect(U("INSERT INTO faktura VALUES (%1, 2)").arg(i + 1));
        Db.Connection().ExecDirect(
            U("INSERT INTO faktura_korygowana (id_faktura, id_faktura_korygowana) VALUES (%1, %2)").arg(i + 1).arg(i));
    }
    // Of the 60 corrections only 50 are returned, so the walk stops at a limit; the same limit
    // ends it if the links form a circle.
    EXPECT_EQ(Repo->CorrectionsOf({10}).size(), 50);
}

TEST_F(LedgerQueriesTest, DepreciationOutsideTheLedgerFromTheTransitionMonth)
{
    EXPECT_TRUE(Repo->DepreciationOutsideLedger(CompanyId, 2025, 8).isEmpty());
    TFakeLedgerFeeds feeds;
    feeds.TransitionDates.insert(CompanyId, QDate(2025, 6, 15));
    // Adds one charge to the feed. Without the last argument the whole amount is deductible.
    const auto record = [&](int year, int month, TLedgerDepreciationState state, const char* amount,
                            const char* nonDeductible = "0") {
        feeds.Depreciation << TFakeDepreciation{CompanyId, year, {month, state, M(amount), M(nonDeductible)}};
    };
    record(2025, 3, ldsPending, "100");
    record(2025, 6, ldsPending, "100");
    // A second charge in June, to show that a month is listed once however many charges are
    // pending.
    record(2025, 6, ldsPending, "50");
    record(2025, 7, ldsPosted, "100");
    // July's pending 80 is non-deductible in full and its other charge is posted, so nothing
    // deductible is left outside and the month is not listed.
    record(2025, 7, ldsPending, "80", "80");
    record(2025, 8, ldsPending, "100");
    record(2025, 9, ldsPending, "100");
    record(2024, 12, ldsPending, "100");
    // The day is set apart from the fixture's clock so that it can be recognised in the recorded
    // call below.
    Repo->SetToday(QDate(2025, 9, 2));

    EXPECT_TRUE(Repo->DepreciationOutsideLedger(CompanyId, 2025, 5).isEmpty());
    // March lies before the transition and September after the month asked. June counts as a
    // whole, although the transition falls on the 15th.
    EXPECT_EQ(Repo->DepreciationOutsideLedger(CompanyId, 2025, 8), (QList<int>{6, 8}));
    EXPECT_TRUE(Repo->DepreciationOutsideLedger(CompanyId, 2024, 12).isEmpty());
    EXPECT_TRUE(Repo->DepreciationOutsideLedger(CompanyId, 2025, 13).isEmpty());
    // The question first has the charges generated up to the month asked, with the repository's
    // own day passed along.
    EXPECT_TRUE(feeds.Calls.contains(U("generate %1/2025/8 2025-09-02").arg(CompanyId)));
    // Without a transition day from January; without the asset tables nothing.
    feeds.TransitionDates.clear();
    // With no transition day the range starts in January, so March joins the list. December 2024
    // stays out as another year.
    EXPECT_EQ(Repo->DepreciationOutsideLedger(CompanyId, 2025, 8), (QList<int>{3, 6, 8}));
    feeds.AssetTables = false;
    EXPECT_TRUE(Repo->DepreciationOutsideLedger(CompanyId, 2025, 8).isEmpty());
}

TEST_F(LedgerQueriesTest, PreparedDepreciationWarnsOfDifferencesAndRefusals)
{
    EXPECT_TRUE(Repo->PrepareDepreciation(CompanyId, 2025, 3).isEmpty());
    TFakeLedgerFeeds feeds;
    // Feeds that report neither a difference nor a refusal give no warning.
    EXPECT_TRUE(Repo->PrepareDepreciation(CompanyId, 2025, 3).isEmpty());
    feeds.GenerationDifferences = {U("ST/1: 100,00 zamiast 90,00"), U("ST/2: nowy odpis")};
    // Two differences come back as one message with a line break between them, not as two
    // messages.
    EXPECT_EQ(Repo->PrepareDepreciation(CompanyId, 2025, 3),
              (QStringList{U("ST/1: 100,00 zamiast 90,00\nST/2: nowy odpis")}));
    // The differences are still set, so this also shows that a refusal replaces them.
    feeds.GenerationRefusal = U("Miesiąc 03/2025 jest zamknięty w ewidencji środków trwałych.");
    EXPECT_EQ(Repo->PrepareDepreciation(CompanyId, 2025, 3),
              (QStringList{U("Odpisy amortyzacyjne nie zostały wygenerowane: Miesiąc 03/2025 jest zamknięty w "
                             "ewidencji środków trwałych.")}));
    // Without asset tables even the refusal set above is not reported: there is nothing to
    // generate.
    feeds.AssetTables = false;
    EXPECT_TRUE(Repo->PrepareDepreciation(CompanyId, 2025, 3).isEmpty());
}

TEST_F(LedgerQueriesTest, IncomeTakesTheInventoryDifferenceOnlyWithAClosingSheet)
{
    const int owner = AddOwner("Adamski", QDate(), QDate());
    SetPit(owner, 2025, tfLinear);
    TFakeLedgerFeeds feeds;
    TLedgerOpening opening = TLedgerOpening::Make(CompanyId, 2025);
    opening.GoodsPurchase = M("100");
    opening.SalesRevenue = M("500");
    feeds.Openings.insert(CompanyId, opening);
    TLedgerEntry purchase = Entry(lkBook, QDate(2025, 2, 10), "FZ 1");
    // The fixture's Entry puts 100 into sales revenue, which has to be cleared for an entry that
    // is to hold costs only.
    purchase.SalesRevenue = {};
    purchase.GoodsPurchase = M("1000");
    purchase.IncidentalCosts = M("55");
    Insert(purchase);
    TLedgerEntry costs = Entry(lkBook, QDate(2025, 3, 10), "RK 1");
    costs.SalesRevenue = {};
    costs.OtherCosts = M("200");
    Insert(costs);
    Insert(Entry(lkBook, QDate(2025, 3, 12), "FV 1"));
    Insert(Entry(lkBook, QDate(2025, 4, 12), "FV 2"));

    // Every sheet has one line at 2.50 a unit, so the quantity alone sets its value: 100 gives 250
    // and 40 gives 100.
    const auto sheet = [&](const QDate& day, TInventoryReason reason, const char* quantity) {
        TInventory s;
        s.InitNew(CompanyId, day, reason);
        s.CompiledBy = U("Jan Adamski");
        s.AppendItem(InventoryLine(iikGoods, "Mąka", quantity, "2.50", "kg"));
        Repo->SaveInventory(s, U("jnowak"));
    };
    sheet(QDate(2025, 1, 1), irYearStart, "100");
    TLedgerIncome income = Repo->Income(CompanyId, 2025, 3);
    // 500 from the opening state and 100 from the March invoice. The April one lies past the month
    // asked.
    EXPECT_EQ(income.Revenue, M("600"));
    // Goods and incidental costs together: 100 from the opening state, then 1000 and 55 from the
    // February entry.
    EXPECT_EQ(income.Purchases, M("1155"));
    EXPECT_FALSE(income.HasClosingInventory);
    // Without a closing sheet the purchases alone, then the expenses.
    EXPECT_EQ(income.Costs(), M("1355"));

    // A monthly sheet on the last day of the month asked serves as the closing one.
    sheet(QDate(2025, 3, 31), irMonthly, "40");
    income = Repo->Income(CompanyId, 2025, 3);
    EXPECT_TRUE(income.HasClosingInventory);
    EXPECT_EQ(income.OpeningInventory, M("250"));
    EXPECT_EQ(income.ClosingInventory, M("100"));
    // Opening stock plus purchases less closing stock, then the other costs: 250 + 1155 - 100 +
    // 200 = 1505.
    EXPECT_EQ(income.Costs(), M("250") + M("1155") - M("100") + M("200"));
    EXPECT_EQ(Repo->Income(CompanyId, 2025, 4).Revenue, M("700"));

    // A month out of range is an error here, unlike in Summary, which cuts or empties its result.
    for (const int month : {0, 13, -1})
        EXPECT_EQ(Raised<ELedgerError>([&] { Repo->Income(CompanyId, 2025, month); }),
                  U("Miesiąc KPiR musi być z zakresu 1-12 (podano %1).").arg(month));

    // Incidental costs in percent of the purchases, the opening state's included.
    EXPECT_EQ(Repo->IncidentalIndex(CompanyId, 2025, 3), M("5"));
    // Up to January there are purchases of 100 from the opening state but no incidental costs yet.
    EXPECT_EQ(Repo->IncidentalIndex(CompanyId, 2025, 1), M("0"));
    feeds.Openings.clear();
    // Without the opening state the base falls to 1000, and 55 of it is 5.5 percent.
    EXPECT_EQ(Repo->IncidentalIndex(CompanyId, 2025, 12), M("5.5"));
}

} // namespace vendaro::test
