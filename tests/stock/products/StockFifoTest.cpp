/*
 * Runs hand-written and random stock histories through TStockFifo::Run and checks the unit costs,
 * allocations and open layers it gives back. The line helper builds one move, the table of cases
 * pairs lists of moves with the expected result, and the tests after it look closer at
 * allocations, transfers, opening stock and the date limit. The random test knows no exact costs
 * and checks balances that must hold for whatever history is drawn. The rounding tests come first
 * because the expected costs rest on division to four decimals. Batch captions, expiry days and
 * batch validation are checked as well.
 */
#include "stock/products/ProductMath.h"
#include "stock/products/StockFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace vendaro {
namespace {

// Amounts are given as text because 0.0001 has no exact double value, and several of the rounding
// cases below sit right on a tie.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
// Days count from 1: Day(1) is 1 March 2026, Day(50) is 19 April and Day(100) is 8 June.
QDate Day(int d) { return QDate(2026, 3, 1).addDays(d - 1); }

// The sign of the quantity is not derived from the kind, so an issue, a sale or an outgoing
// transfer line must be passed with a minus. Role, Opening, Expiry and RequestedLineId keep their
// defaults; cases that need them set them on the returned move.
TFifoMove Line(int lineId, int documentId, TStockDocumentKind kind, int day, const char* quantity, const char* price,
               int warehouseId = 0, int position = 1)
{
    TFifoMove m;
    m.LineId = lineId;
    m.DocumentId = documentId;
    m.Kind = kind;
    m.Date = Day(day);
    m.Position = position;
    m.WarehouseId = warehouseId;
    m.Quantity = M(quantity);
    m.Price = M(price);
    return m;
}

// A line without a cost is reported as a non-fatal failure with its id, and the default amount is
// returned, so the calling test runs on.
Money Cost(const TFifoResult& r, int lineId)
{
    Money price;
    EXPECT_TRUE(r.CostOf(lineId, price)) << lineId;
    return price;
}

TEST(ProductMath, Roundings)
{
    struct Case { const char* a; const char* b; int digits; const char* expected; };
    // The number of digits selects the tie rule. At four digits 0.00015 and 0.00025 both give
    // 0.0002, while at two digits -0.005 gives -0.01 and 1.005 gives 1.01.
    const std::vector<Case> multiply{
        {"1.5", "0.0001", 4, "0.0002"},   // 0.00015 -> ties to even
        {"2.5", "0.0001", 4, "0.0002"},   // 0.00025 -> ties to even
        {"3.3333", "3", 2, "10.00"},
        {"-0.0025", "2", 2, "-0.01"},     // RoundTo2 away from zero
        {"1.005", "1", 2, "1.01"},
    };
    for (const Case& c : multiply)
        EXPECT_EQ(MultiplyRounded(M(c.a), M(c.b), c.digits), M(c.expected)) << c.a << " x " << c.b;
    EXPECT_EQ(DivideRounded(M("20"), M("15")), M("1.3333"));
    EXPECT_EQ(DivideRounded(M("0.0001"), M("2")), M("0.0001"));   // half away from zero
    EXPECT_EQ(DivideRounded(M("-0.0001"), M("2")), M("-0.0001"));
    // Dividing by zero yields zero and raises nothing, so callers need no check of their own for
    // an empty quantity.
    EXPECT_EQ(DivideRounded(M("5"), Money()), Money());
    // Ties to even where the invoice price of a delivery is averaged.
    EXPECT_EQ(DivideRounded(M("0.0001"), M("2"), true), M("0"));
    // 0.0003 / 2 = 0.00015 lies between 0.0001 and 0.0002; the even last digit wins, for negative
    // amounts too.
    EXPECT_EQ(DivideRounded(M("0.0003"), M("2"), true), M("0.0002"));
    EXPECT_EQ(DivideRounded(M("-0.0003"), M("2"), true), M("-0.0002"));
    EXPECT_EQ(FormatQuantity(M("1234.5")), QStringLiteral("1 234,5"));
    EXPECT_EQ(FormatQuantity(M("-2")), QStringLiteral("-2"));
}

TEST(ProductMath, QuantityTimesPriceBeyondRangeRaises)
{
    try {
        // The product is close to 10^16. The call must raise an error the user can read, and
        // FAIL() catches the case where it returns a value.
        MultiplyRounded(M("99999999.9999"), M("100000000"), 2);
        FAIL() << "no error";
    } catch (const EProductError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wartość pozycji jest zbyt duża."));
    }
}

// The table of the valuation rules: each case a history of one product and
// what the run must give.
struct TFifoCase {
    const char* Name;
    std::vector<TFifoMove> Moves;
    // True takes layers by expiry date; false takes them in the order they were stored.
    bool BatchOrder = false;
    // Just the lines listed here are compared, so a case may leave costs out.
    std::map<int, const char*> Costs;               // line id -> unit cost
    // The number of layers and their order are both compared, so an empty list states that no
    // stock is left.
    std::vector<std::pair<int, const char*>> Layers; // (warehouse, quantity) in storing order
};

std::vector<TFifoCase> Cases()
{
    std::vector<TFifoCase> cases;
    // The issue takes 10 @1 and 5 @2, together 20; 20 / 15 = 1.3333. Half of the second receipt
    // stays open.
    cases.push_back({"two receipts, one issue",
                     {Line(1, 1, sdkReceipt, 1, "10", "1"), Line(2, 2, sdkReceipt, 2, "10", "2"),
                      Line(3, 3, sdkIssue, 3, "-15", "0")},
                     false,
                     {{3, "1.3333"}},
                     {{0, "5"}}});
    // The receipt has the higher document number and the same date, yet the issue finds its 4
    // pieces @2. Sorting by document alone would turn the issue into a shortage at the fallback
    // price 3.
    cases.push_back({"receipt the same day in a later document comes first",
                     {Line(2, 9, sdkReceipt, 1, "4", "2"), Line(1, 1, sdkIssue, 1, "-4", "0")},
                     false,
                     {{1, "2"}},
                     {}});
    // The 5 missing pieces are first costed at 3, then the receipt covers them at its own price 2.
    // Its remaining 3 of 8 become a layer.
    cases.push_back({"shortage paid off by a larger receipt",
                     {Line(1, 1, sdkIssue, 1, "-5", "0"), Line(2, 2, sdkReceipt, 2, "8", "2")},
                     false,
                     {{1, "2.0000"}},
                     {{0, "3"}}});
    // Three pieces get the receipt's price and two stay at the fallback price: 3 x 2 + 2 x 3 = 12,
    // and 12 / 5 = 2.4.
    cases.push_back({"shortage partly paid off",
                     {Line(1, 1, sdkIssue, 1, "-5", "0"), Line(2, 2, sdkReceipt, 2, "3", "2")},
                     false,
                     {{1, "2.4000"}},
                     {}});
    // Debts belong to one warehouse. The issue keeps the fallback price 3 and the receipt in
    // warehouse 4 stays whole.
    cases.push_back({"a receipt in another warehouse pays no debt",
                     {Line(1, 1, sdkIssue, 1, "-5", "0", 0), Line(2, 2, sdkReceipt, 2, "8", "2", 4)},
                     false,
                     {{1, "3"}},
                     {{4, "8"}}});
    {
        TFifoMove issue = Line(3, 3, sdkIssue, 3, "-6", "0");
        issue.RequestedLineId = 2;
        cases.push_back({"requested receipt line first, then FIFO",
                         {Line(1, 1, sdkReceipt, 1, "10", "1"), Line(2, 2, sdkReceipt, 2, "5", "4"), issue},
                         false,
                         {{3, "3.5"}}, // 5 @4 + 1 @1
                         {{0, "9"}}});
    }
    {
        TFifoMove old = Line(1, 1, sdkReceipt, 1, "5", "1");
        old.Expiry = Day(100);
        TFifoMove none = Line(2, 2, sdkReceipt, 2, "5", "3");
        TFifoMove soon = Line(3, 3, sdkReceipt, 3, "5", "2");
        soon.Expiry = Day(50);
        // The layer expiring on day 50 goes first, then the one of day 100, giving 12 / 7 =
        // 1.7143. The layer without expiry is untouched although it was received before the one
        // used first.
        cases.push_back({"earliest expiry first, none last",
                         {old, none, soon, Line(4, 4, sdkSale, 4, "-7", "0")},
                         true,
                         {{4, "1.7143"}}, // 5 @2, then 2 @1
                         {{0, "3"}, {0, "5"}}});
    }
    {
        TFifoMove out = Line(11, 5, sdkTransfer, 3, "-4", "0", 1, 1);
        out.Role = slrTransferOut;
        TFifoMove in = Line(12, 5, sdkTransfer, 3, "4", "0", 2, 1);
        // The outgoing line takes 3 @1 and 1 @2, so both lines cost 5 / 4 = 1.25, and the target
        // gets two layers instead of one averaged layer. The incoming line stands first in the
        // list, so the run has to order the pair itself.
        cases.push_back({"transfer of 4 between warehouses",
                         {Line(7, 1, sdkReceipt, 1, "3", "1", 1), Line(9, 2, sdkReceipt, 2, "5", "2", 1), in, out},
                         false,
                         {{11, "1.25"}, {12, "1.25"}},
                         {{1, "4"}, {2, "3"}, {2, "1"}}});
    }
    {
        TFifoMove minus = Line(1, 1, sdkIssue, 1, "-2", "0");
        minus.Opening = true;
        TFifoMove plus = Line(2, 1, sdkReceipt, 1, "5", "9", 3);
        plus.Opening = true;
        // The later receipt of 10 first covers the opening debt of 2 and leaves 8. Costs are left
        // empty, so this case checks the layers.
        cases.push_back({"opening -2 paid off without re-pricing, opening +5 a layer",
                         {minus, plus, Line(3, 2, sdkReceipt, 2, "10", "2")},
                         false,
                         {},
                         {{3, "5"}, {0, "8"}}});
    }
    return cases;
}

TEST(StockFifo, TableOfCases)
{
    for (TFifoCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        // The third argument prices opening stock and the fourth prices shortages not yet covered.
        // An invalid date means no date limit.
        const TFifoResult r = TStockFifo::Run(c.Moves, c.BatchOrder, M("7"), M("3"), QDate());
        for (const auto& [line, cost] : c.Costs)
            EXPECT_EQ(Cost(r, line), M(cost)) << line;
        // The sizes must agree before the loop indexes both lists; a mismatch ends the whole test,
        // so later cases do not run.
        ASSERT_EQ(r.Slices.size(), c.Layers.size());
        for (size_t i = 0; i < c.Layers.size(); ++i) {
            EXPECT_EQ(r.Slices[i].WarehouseId, c.Layers[i].first) << i;
            EXPECT_EQ(r.Slices[i].Quantity, M(c.Layers[i].second)) << i;
        }
    }
}

TEST(StockFifo, AllocationsAndValueOfTheFirstCase)
{
    const TFifoResult r = TStockFifo::Run({Line(1, 1, sdkReceipt, 1, "10", "1"), Line(2, 2, sdkReceipt, 2, "10", "2"),
                                           Line(3, 3, sdkIssue, 3, "-15", "0")},
                                          false, Money(), Money(), QDate());
    ASSERT_EQ(r.Allocations.size(), 2u);
    EXPECT_EQ(r.Allocations[0].Quantity, M("10"));
    EXPECT_EQ(r.Allocations[0].Price, M("1"));
    EXPECT_EQ(r.Allocations[1].Quantity, M("5"));
    EXPECT_EQ(r.Allocations[1].SourceLineId, 2);
    EXPECT_EQ(r.Slices[0].Price, M("2"));
    // The open layer is 5 @2, which gives 10. The value is asked for with -1, which is no
    // warehouse of these moves, and still includes the layer of warehouse 0.
    EXPECT_EQ(r.Value(-1), M("10"));
    EXPECT_EQ(r.Quantity(0), M("5"));
}

TEST(StockFifo, ShortageIsRepricedByTheReceipt)
{
    const TFifoResult r = TStockFifo::Run({Line(1, 1, sdkIssue, 1, "-5", "0"), Line(2, 2, sdkReceipt, 2, "3", "2")},
                                          false, Money(), M("3"), QDate());
    ASSERT_EQ(r.Allocations.size(), 2u);
    EXPECT_TRUE(r.Allocations[0].Shortage);
    EXPECT_EQ(r.Allocations[0].Quantity, M("2"));
    EXPECT_EQ(r.Allocations[0].Price, M("3"));
    EXPECT_FALSE(r.Allocations[1].Shortage);
    EXPECT_EQ(r.Allocations[1].SourceLineId, 2);
    EXPECT_EQ(r.Allocations[1].Quantity, M("3"));
}

TEST(StockFifo, TransferLayersKeepTheirSourceAndGetNewSequence)
{
    TFifoMove out = Line(11, 5, sdkTransfer, 3, "-4", "0", 1, 1);
    out.Role = slrTransferOut;
    const TFifoResult r = TStockFifo::Run(
        {Line(7, 1, sdkReceipt, 1, "3", "1", 1), Line(9, 2, sdkReceipt, 2, "5", "2", 1),
         Line(12, 5, sdkTransfer, 3, "4", "0", 2, 1), out},
        false, Money(), Money(), QDate());
    ASSERT_EQ(r.Slices.size(), 3u);
    EXPECT_EQ(r.Slices[0].Price, M("2")); // A keeps 4 @2
    // A moved layer still names the receipt line it came from, but its document is now the
    // transfer, 5. Prices stay apart at 1 and 2.
    EXPECT_EQ(r.Slices[1].SourceLineId, 7);
    EXPECT_EQ(r.Slices[1].SourceDocumentId, 5);
    EXPECT_EQ(r.Slices[1].Price, M("1"));
    EXPECT_EQ(r.Slices[2].SourceLineId, 9);
    EXPECT_EQ(r.Slices[2].Price, M("2"));
    // Moved layers are numbered after the existing ones and keep their order among themselves, so
    // the target warehouse uses them up in the order they left the source.
    EXPECT_GT(r.Slices[2].Sequence, r.Slices[1].Sequence);
    EXPECT_GT(r.Slices[1].Sequence, r.Slices[0].Sequence);
}

TEST(StockFifo, OpeningLayerAndDateLimit)
{
    TFifoMove opening = Line(1, 1, sdkReceipt, 1, "5", "9");
    opening.Opening = true;
    const std::vector<TFifoMove> moves{opening, Line(2, 2, sdkIssue, 2, "-1", "0"), Line(3, 3, sdkIssue, 3, "-1", "0")};
    // The limit includes its own day: the issue of day 2 is counted, which leaves 5 - 1 = 4.
    TFifoResult r = TStockFifo::Run(moves, false, M("4"), Money(), Day(2));
    ASSERT_EQ(r.Slices.size(), 1u);
    // An opening layer has no source line, which is marked by 0.
    EXPECT_EQ(r.Slices[0].SourceLineId, 0);
    EXPECT_EQ(r.Slices[0].Price, M("4")); // the opening price, not the line's
    EXPECT_EQ(r.Slices[0].Quantity, M("4")); // the issue of day 3 is beyond the limit
    Money cost;
    // A line beyond the date limit gets no cost at all, and CostOf says so by returning false.
    EXPECT_FALSE(r.CostOf(3, cost));

    TStockBatch batch;
    batch.Quantity = M("4");
    batch.UnitName = QStringLiteral("szt.");
    EXPECT_EQ(batch.Caption(), QStringLiteral("(stan sprzed wyceny FIFO) - 4 szt."));
    batch.SourceLineId = 2;
    batch.DocumentNumber = QStringLiteral("PW 1/2026");
    batch.Date = QDate(2026, 3, 1);
    batch.Batch = QStringLiteral("A1");
    batch.Expiry = QDate(2026, 5, 31);
    EXPECT_EQ(batch.Caption(), QStringLiteral("partia A1, ważna do 31.05.2026 (PW 1/2026 z 01.03.2026) - 4 szt."));
    EXPECT_EQ(batch.DaysLeft(QDate(2026, 5, 30)), 1);
    // A batch is still good on its expiry day.
    EXPECT_FALSE(batch.IsExpired(QDate(2026, 5, 31)));
    batch.Expiry = QDate();
    // Without an expiry date the largest int is returned, so such a batch sorts after those that
    // do expire.
    EXPECT_EQ(batch.DaysLeft(QDate(2026, 5, 30)), 2147483647);
}

TEST(StockFifo, ValidateBatch)
{
    // The result is the message itself, and an empty string means accepted. Both limits are
    // exclusive here: 51 characters and the first day of 2100 are refused.
    EXPECT_EQ(ValidateBatch(QString(51, u'x'), QDate()), QStringLiteral("Numer partii może mieć najwyżej 50 znaków."));
    EXPECT_EQ(ValidateBatch(QString(), QDate(2100, 1, 1)), QStringLiteral("Data ważności jest nieprawidłowa."));
    EXPECT_EQ(ValidateBatch(QString(), QDate()), QString());
}

// Whatever the history, in every warehouse the open layers less the debts still
// owed equal the sum of the lines; the costs are never negative.
TEST(StockFifo, RandomHistoriesKeepTheBalance)
{
    // The fixed seed gives the same 300 histories on each run, so the round number in a failure
    // message is enough to find the history again.
    std::mt19937 random(20260301);
    for (int round = 0; round < 300; ++round) {
        std::vector<TFifoMove> moves;
        std::map<int, Money> sums;
        const int count = 1 + int(random() % 40);
        int lineId = 0;
        for (int i = 0; i < count; ++i) {
            const int day = 1 + int(random() % 10);
            const int warehouse = int(random() % 3);
            const Money quantity = Money::FromRaw(qint64(1 + random() % 200000));
            const Money price = Money::FromRaw(qint64(random() % 100000));
            // 0 is a receipt, 1 an issue, 2 an issue that may ask for a certain line, 3 a
            // transfer.
            const int kind = int(random() % 4);
            const int document = 1 + int(random() % 20);
            if (kind == 3) {
                const int target = (warehouse + 1) % 3;
                // Transfer documents are numbered from 100 up, so they never share a number with
                // the others, which use 1 to 20. Both lines have the same position and differ in
                // role and sign.
                TFifoMove out{++lineId, 100 + i, sdkTransfer, Day(day), 1, slrTransferOut, warehouse, -quantity};
                TFifoMove in{++lineId, 100 + i, sdkTransfer, Day(day), 1, slrItem, target, quantity};
                moves.push_back(out);
                moves.push_back(in);
                sums[warehouse] -= quantity;
                sums[target] += quantity;
            } else {
                TFifoMove m{++lineId, document, kind == 0 ? sdkReceipt : sdkIssue, Day(day), i, slrItem, warehouse,
                            kind == 0 ? quantity : -quantity, price};
                m.Opening = random() % 10 == 0;
                // The first line has no earlier one to ask for, and the modulo below would divide
                // by zero. The line drawn may itself be an issue or lie on a later day, so
                // requests that cannot be met are covered too.
                if (kind == 2 && lineId > 1)
                    m.RequestedLineId = 1 + int(random() % (lineId - 1));
                moves.push_back(m);
                sums[warehouse] += m.Quantity;
            }
        }
        // With no date limit every line counts, so the sums need not look at the days.
        const TFifoResult r = TStockFifo::Run(moves, random() % 2 == 0, M("1.5"), M("2.5"), QDate());
        // A warehouse holds either layers or debts, never both, so its layers
        // are the lines' sum when that is not negative, and nothing otherwise.
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(r.Quantity(w), std::max(sums[w], Money())) << "round " << round << " warehouse " << w;
        // Every outgoing line is covered in full by its allocations.
        std::map<int, Money> allocated;
        // Shortages are allocations too, so the quantities must add up to the whole line even
        // where stock was lacking.
        for (const TFifoAllocation& a : r.Allocations)
            allocated[a.LineId] += a.Quantity;
        for (const TFifoMove& m : moves)
            if (m.Quantity < Money() && !m.Opening)
                EXPECT_EQ(allocated[m.LineId], -m.Quantity) << "round " << round << " line " << m.LineId;
        // Drawn prices start at 0 and both fallback prices are positive, so no mix of them can
        // fall below zero.
        for (const TFifoLineCost& cost : r.Costs)
            EXPECT_GE(cost.Price, Money());
    }
}

} // namespace
} // namespace vendaro
