/*
 * Checks the warehouse document model through plain in-memory values, with no storage behind them.
 * The tests cover document numbering and validation, the stock lines generated for an assembled
 * product, shortage detection, the stock count summary and the small array helpers. Quantities are
 * signed throughout: positive lines bring goods in and negative ones take them out, which is what
 * lets reversal and netting work. Expected Polish texts are compared in full, so a change of
 * wording, number format or spacing fails here.
 */
#include "stock/products/StockDocument.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

TEST(StockDocument, NumbersCaptionsAndValidation)
{
    TStockDocument d;
    d.InitNew(1, sdkReceipt, QDate(2024, 5, 1));
    EXPECT_EQ(d.Number(), QStringLiteral("PW (nowy)"));
    // Until a sequence is assigned the number reads as new; afterwards it joins the sequence with
    // the year of the document date, here 12 and 2024.
    d.Sequence = 12;
    EXPECT_EQ(d.Number(), QStringLiteral("PW 12/2024"));
    TStockDocument wz;
    wz.InitNew(1, sdkSale, QDate(2024, 5, 1));
    // The source alters the caption, so a sale is described as an issue to a receipt once it comes
    // from one.
    wz.Source = ssFiscalReceipt;
    EXPECT_EQ(wz.KindCaption(), QStringLiteral("Wydanie do paragonu"));

    struct Case { TStockDocumentKind Kind; QDate Date; int Warehouse, Target; QString Message; };
    // Each rejected row breaks one rule. The last row has an empty expected message, which means
    // valid, and shows that 2100-12-31 is still accepted while the next day is not.
    const std::vector<Case> cases{
        {sdkIssue, QDate(2024, 1, 1), 0, 3, QStringLiteral("Magazyn docelowy podaje się tylko w przesunięciu (MM).")},
        {sdkTransfer, QDate(2024, 1, 1), 2, 2,
         QStringLiteral("Wybierz magazyn docelowy przesunięcia - inny niż magazyn źródłowy.")},
        {sdkReceipt, QDate(), 0, 0, QStringLiteral("Podaj datę dokumentu.")},
        {sdkReceipt, QDate(1999, 12, 31), 0, 0, QStringLiteral("Data dokumentu jest nieprawidłowa.")},
        {sdkReceipt, QDate(2101, 1, 1), 0, 0, QStringLiteral("Data dokumentu jest nieprawidłowa.")},
        {sdkReceipt, QDate(2100, 12, 31), 0, 0, QString()},
    };
    for (const Case& c : cases) {
        TStockDocument doc;
        doc.InitNew(1, c.Kind, c.Date);
        doc.WarehouseId = c.Warehouse;
        doc.TargetWarehouseId = c.Target;
        EXPECT_EQ(ValidateStockDocument(doc).Message, c.Message) << int(c.Kind);
    }
    EXPECT_EQ(TStockParty::Make(0, QStringLiteral(" Firma "), QString()).Caption(), QStringLiteral("Firma"));
}

TEST(StockDocument, AssemblyLinesAndTheirReversal)
{
    TProduct p;
    p.InitNew(1, pkGoods);
    p.Id = 9;
    TProductComponent a;
    a.ComponentId = 1;
    a.Kind = pkGoods;
    a.Quantity = M("2");
    a.PurchasePrice = M("1.50");
    // Copying keeps the kind, so the two components differ in id, quantity and price alone.
    TProductComponent b = a;
    b.ComponentId = 2;
    b.Quantity = M("1");
    b.PurchasePrice = M("3.00");
    p.Components = {a, b};
    // The product line comes first, then the components in their order. Its unit price is the
    // component cost of one piece, 2 × 1.50 + 1 × 3.00 = 6, and component quantities scale by 5 to
    // -10 and -5.
    const TStockLineArray lines = AssemblyLines(p, M("5"), false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Quantity, M("5"));
    EXPECT_EQ(lines[0].Price, M("6"));
    EXPECT_EQ(lines[1].Quantity, M("-10"));
    EXPECT_EQ(lines[1].Price, M("1.5"));
    EXPECT_EQ(lines[2].Quantity, M("-5"));
    const TStockLineArray back = AssemblyLines(p, M("5"), true);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(back[i].Quantity, -lines[i].Quantity);
}

TEST(StockDocument, ShortagesAndCountSummary)
{
    TStockLineArray lines{TStockLine::Make(1, M("-5"), Money(), slrItem)};
    lines[0].Code = QStringLiteral("A");
    lines[0].Name = QStringLiteral("Towar");
    lines[0].UnitName = QStringLiteral("szt.");
    const auto stock = [](int, int) { return M("3"); };
    const TStockShortageArray found = FindShortages(lines, stock, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Text(), QStringLiteral("A Towar: potrzeba 5 szt., na stanie 3 szt."));
    // Lines of the same product are netted before the stock is consulted: -5 + 5 = 0, so nothing
    // is missing any more.
    lines.push_back(TStockLine::Make(1, M("5"), Money(), slrItem));
    EXPECT_TRUE(FindShortages(lines, stock, {}).empty());

    TStockCountPlan plan;
    EXPECT_EQ(StockCountSummaryText(plan), QStringLiteral("stan zgodny ze spisem"));
    const auto difference = [](const char* stockQ, const char* counted, const char* price) {
        TStockCountDifference d;
        d.Stock = M(stockQ);
        d.Counted = M(counted);
        d.Price = M(price);
        d.InCount = true;
        return d;
    };
    // Surpluses are worth 2 × 2.5 + 1 × 5 = 10.00 and the shortage 1 × 5.5 = 5.50. The summary
    // counts positions, not pieces, hence 2 surpluses although three pieces were gained.
    plan.Differences = {difference("0", "2", "2.5"), difference("1", "2", "5"), difference("3", "2", "5.5")};
    EXPECT_EQ(StockCountSummaryText(plan),
              QStringLiteral("nadwyżki: 2 poz. (PW, 10,00 zł), niedobory: 1 poz. (RW, 5,50 zł)"));
    EXPECT_EQ(ValidateWarehouse({0, 1, QStringLiteral("M"), QStringLiteral("MAGAZYN główny")}),
              QStringLiteral("Nazwa „Magazyn główny” jest zarezerwowana dla magazynu głównego."));
    EXPECT_EQ(ValidateWarehouse({0, 1, QStringLiteral("M"), QStringLiteral("MAGAZYN GŁÓWNY")}), QString());
}

TEST(StockDocument, ArrayHelpersFindTheFirstById)
{
    TStockLineArray lines;
    // The repeated id 4 proves that adding keeps duplicates and that the lookup returns the first
    // match.
    for (int id : {4, 7, 4}) {
        TStockLine line;
        line.Id = id;
        AddStockLine(lines, line);
    }
    EXPECT_EQ(StockLineCount(lines), 3);
    EXPECT_EQ(IndexOfStockLine(lines, 4), 0);
    EXPECT_EQ(IndexOfStockLine(lines, 7), 1);
    EXPECT_EQ(IndexOfStockLine(lines, 9), -1);
    TWarehouseArray warehouses;
    AddWarehouse(warehouses, {5, 1, QStringLiteral("B"), QStringLiteral("Hala B")});
    EXPECT_EQ(IndexOfWarehouse(warehouses, 5), 0);
    EXPECT_EQ(IndexOfWarehouse(warehouses, 0), -1);
    TStockSourceItemArray items;
    AddStockSourceItem(items, TStockSourceItem::Make(1, M("2"), M("3"), QStringLiteral(" karton ")));
    EXPECT_EQ(StockSourceItemCount(items), 1);
    EXPECT_EQ(items[0].UnitName, QStringLiteral("karton"));
}

TEST(StockIssueItems, QuantitiesAddUpPerProduct)
{
    TStockIssueItemArray items;
    AddStockIssueItem(items, TStockIssueItem::Make(1, M("2.5"), 0, QString()));
    AddStockIssueItem(items, TStockIssueItem::Make(2, M("4"), 7, QStringLiteral("karton")));
    // Product 1 appears again with a different batch line. The entries stay separate, so the count
    // is 3, yet the quantity query sums them to 2.5 + 0.5 = 3.
    AddStockIssueItem(items, TStockIssueItem::Make(1, M("0.5"), 9, QString()));
    EXPECT_EQ(StockIssueItemCount(items), 3);
    EXPECT_EQ(StockIssueQuantityOf(items, 1), M("3"));
    EXPECT_EQ(StockIssueQuantityOf(items, 3), Money());
    EXPECT_EQ(items[1].BatchLineId, 7);
    EXPECT_EQ(items[1].UnitName, QStringLiteral("karton"));
}

} // namespace
} // namespace vendaro
