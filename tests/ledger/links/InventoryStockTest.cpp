// The stocktaking link over a real product database: stock turned into sheet
// lines (with and without warehouses), a sheet compared with the stock and
// booked against it, the booking taken back, and the link without a product
// repository.
#include "ledger/LedgerTestSupport.h"
#include "ledger/links/InventoryStock.h"
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "platform/db/DbQuery.h"
#include "stock/products/ProductRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// The tests put goods into a temporary database and then call the function record from MakeSource,
// so the stocktaking link is exercised as its callers see it. Products come in through plain SQL,
// stock through repository documents, and the counted sheet is built in memory. What a call wrote
// is judged by the number of stock documents and the stock left afterwards. Preview and Reconcile
// get the same sheet, which shows that they agree on the differences while the second one also
// books them.
class InventoryStockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Products = std::make_unique<TProductRepository>(Db.Connection());
        Products->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        // The lambda fetches the pointer on each call and the fixture keeps ownership, so a copy
        // of Source must not be used after the fixture is gone.
        Source = TInventoryStock::MakeSource([this] { return Products.get(); });
    }

    int AddProduct(int kind, const char* code, const QString& name, const char* unit, const char* price)
    {
        // The row goes in as given, untrimmed and uncut, so any cleaning seen in a sheet line was
        // done by the link. Kind 1 is used for goods and 2 for a service.
        TDbQuery q(Db.Connection(), QStringLiteral("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, "
                                                   "stawka_vat, cena_zakupu) VALUES (:firma, :rodzaj, :kod, :nazwa, "
                                                   ":jm, '23', :cena)"));
        q.ParamByName(u"firma").SetAsInteger(CompanyId);
        q.ParamByName(u"rodzaj").SetAsInteger(kind);
        q.ParamByName(u"kod").SetAsString(U(code));
        q.ParamByName(u"nazwa").SetAsString(name);
        q.ParamByName(u"jm").SetAsString(U(unit));
        q.ParamByName(u"cena").SetAsBCD(M(price));
        q.ExecSQL();
        return int(q.LastInsertId());
    }
    // A receipt (or an issue) of one line on a day of March 2025.
    void Move(TStockDocumentKind kind, int day, int productId, const char* quantity, const char* price,
              int warehouseId = 0)
    {
        // The header is saved before the line because the line is stored under d.Id.
        TStockDocument d;
        d.InitNew(CompanyId, kind, QDate(2025, 3, day));
        d.WarehouseId = warehouseId;
        Products->SaveDocument(d, U("jan"));
        TStockLine line = TStockLine::Make(productId, M(quantity), M(price), slrItem);
        Products->SaveLine(d.Id, line, U("jan"));
    }
    TInventory Sheet()
    {
        // The sheet itself is never saved here. The fixed id 7 lets Reconcile and Remove refer to
        // the same booking within a test.
        TInventory s;
        s.InitNew(CompanyId, QDate(2025, 3, 31), irMonthly);
        s.Id = 7;
        return s;
    }
    int CountDocuments()
    {
        return Value(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM magazyn_dokument")).toInt();
    }

    // Members are destroyed in reverse order, so the source and the repository go before the
    // database whose connection they use. Keep Db first.
    TTempDatabase Db;
    std::unique_ptr<TProductRepository> Products;
    int CompanyId = 0;
    TInventoryStockSource Source;
};

TEST_F(InventoryStockTest, GoodsInStockBecomeReadyLines)
{
    // The name has 5 + 250 = 255 characters and must come back cut to 200.
    const QString longName = U("Mąka ") + QString(250, u'x');
    const int flour = AddProduct(1, " MKA-1 ", longName, "  ", "1");
    // No code means no index note, and the 24 characters of the unit are cut to 20, which leaves
    // the trailing dash.
    const int sugar = AddProduct(1, "", U("Cukier"), "kilogramy-w-workach-25kg", "1");
    const int service = AddProduct(2, "USL", U("Transport"), "usł.", "50");
    // The blank unit of this product becomes "szt." and the price 12.345 is rounded to 12.35. The
    // service gets no receipt and must not appear among the lines.
    Move(sdkReceipt, 3, flour, "10", "12.345");
    Move(sdkReceipt, 4, sugar, "5", "2");
    (void)service;

    ASSERT_TRUE(Source.Available(CompanyId));
    const TInventoryItemArray lines = Source.Items(CompanyId, QDate(2025, 3, 31));
    ASSERT_EQ(lines.size(), 2);
    // The lines are matched by product id, so the test does not depend on their order.
    const TInventoryItem& a = lines[0].ProductId == flour ? lines[0] : lines[1];
    const TInventoryItem& b = lines[0].ProductId == flour ? lines[1] : lines[0];
    EXPECT_EQ(a.Kind, iikGoods);
    EXPECT_EQ(a.Name, longName.left(200));
    EXPECT_EQ(a.UnitName, U("szt."));
    EXPECT_EQ(a.Quantity, M("10"));
    EXPECT_EQ(a.UnitPrice, M("12.35"));
    EXPECT_EQ(a.Notes, U("Indeks: MKA-1"));
    EXPECT_EQ(a.WarehouseId, 0);
    EXPECT_EQ(b.UnitName, U("kilogramy-w-workach-"));
    EXPECT_EQ(b.Quantity, M("5"));
    EXPECT_TRUE(b.Notes.isEmpty());
    // Stock of the day before the first receipt: nothing.
    EXPECT_TRUE(Source.Items(CompanyId, QDate(2025, 3, 2)).isEmpty());
}

TEST_F(InventoryStockTest, WithWarehousesEachLineNamesItsWarehouse)
{
    TWarehouse shop;
    shop.InitNew(CompanyId);
    shop.Code = U("SKLEP");
    shop.Name = U("Sklep");
    shop.Active = true;
    Products->SaveWarehouse(shop, U("jan"));
    const int flour = AddProduct(1, "MKA", U("Mąka"), "kg", "2");
    // One product lies in two places, 6 in the shop and 1 outside any warehouse, and must give two
    // lines instead of one line of 7. The line of warehouse 0 is expected first.
    Move(sdkReceipt, 3, flour, "6", "2", shop.Id);
    Move(sdkReceipt, 3, flour, "1", "2");
    ASSERT_TRUE(Products->UsesWarehouses(CompanyId));

    const TInventoryItemArray lines = Source.Items(CompanyId, QDate(2025, 3, 31));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].WarehouseId, 0);
    EXPECT_EQ(lines[0].Notes, U("Magazyn: ") + WarehouseNameOf({shop}, 0) + U("; Indeks: MKA"));
    EXPECT_EQ(lines[1].WarehouseId, shop.Id);
    EXPECT_EQ(lines[1].Quantity, M("6"));
    EXPECT_EQ(lines[1].Notes, U("Magazyn: Sklep; Indeks: MKA"));
}

TEST_F(InventoryStockTest, ASheetIsComparedBookedAndTakenBack)
{
    const int flour = AddProduct(1, "MKA", U("Mąka"), "kg", "2");
    const int salt = AddProduct(1, "SOL", U("Sól"), "kg", "1");
    Move(sdkReceipt, 3, flour, "10", "2");
    Move(sdkReceipt, 3, salt, "5", "1");

    TInventory s = Sheet();
    // Counted 12 against 10 in stock is a surplus of 2, worth 2 x 2.00 = 4.00 zł. Salt matches its
    // stock of 5, and the hand-written line without a product id is the one reported as unlinked.
    TInventoryItem counted = InventoryLine(iikGoods, "Mąka", "12", "2");
    counted.ProductId = flour;
    s.AppendItem(counted);
    TInventoryItem salted = InventoryLine(iikGoods, "Sól", "5", "1");
    salted.ProductId = salt;
    s.AppendItem(salted);
    s.AppendItem(InventoryLine(iikGoods, "Wpisany ręcznie", "1", "3"));
    // Goods of another owner stay out of the comparison even with a product id. If these 3 were
    // added to the counted 5, salt would show a surplus.
    TInventoryItem foreign = InventoryLine(iikGoods, "Cudzy towar", "3", "0");
    foreign.Foreign = true;
    foreign.ForeignOwner = U("Nowak");
    foreign.ProductId = salt;
    s.AppendItem(foreign);

    const TInventoryStockReconciliation preview = Source.Preview(s, QDate(2025, 3, 31));
    EXPECT_TRUE(preview.HasDifferences);
    EXPECT_EQ(preview.Text, U("nadwyżki: 1 poz. (PW, 4,00 zł)"));
    EXPECT_EQ(preview.Unlinked, 1);
    EXPECT_TRUE(preview.Documents.isEmpty());
    // The two documents are the receipts: a preview writes nothing.
    EXPECT_EQ(CountDocuments(), 2);

    // Only surpluses: one document, no separator.
    const TInventoryStockReconciliation booked = Source.Reconcile(s, QDate(2025, 3, 31), U("jnowak"));
    EXPECT_TRUE(booked.HasDifferences);
    EXPECT_EQ(booked.Unlinked, 1);
    EXPECT_FALSE(booked.Documents.isEmpty());
    EXPECT_FALSE(booked.Documents.contains(U(", ")));
    EXPECT_EQ(CountDocuments(), 3);
    EXPECT_EQ(Products->StockOf(flour, 0, -1), M("12"));

    // A product in stock that the sheet no longer lists counts as not found.
    s.Items.removeAt(1);
    // Flour still shows its surplus of 4.00 zł although its stock is now 12, because the sheet's
    // earlier booking is left out of the comparison. Salt is missing from the own goods, which
    // gives 5 x 1.00 = 5.00 zł of shortage; the foreign salt line does not count as listing it.
    const TInventoryStockReconciliation shortage = Source.Reconcile(s, QDate(2025, 3, 31), U("jnowak"));
    EXPECT_EQ(shortage.Text, U("nadwyżki: 1 poz. (PW, 4,00 zł), niedobory: 1 poz. (RW, 5,00 zł), w tym towary na "
                               "stanie spoza spisu: 1"));
    EXPECT_TRUE(shortage.Documents.contains(U(", ")));
    // Two receipts, one PW and one RW. The second booking replaces the first; otherwise there
    // would be five documents.
    EXPECT_EQ(CountDocuments(), 4);
    const TInventoryStockReconciliation again = Source.Preview(s, QDate(2025, 3, 31));
    EXPECT_TRUE(again.HasDifferences) << "the booking of the sheet itself is left out of its preview";

    // Removal by sheet id takes both booked documents away and leaves the receipts, so flour
    // returns to 10.
    Source.Remove(CompanyId, s.Id);
    EXPECT_EQ(CountDocuments(), 2);
    EXPECT_EQ(Products->StockOf(flour, 0, -1), M("10"));
}

TEST_F(InventoryStockTest, AMatchingSheetHasNoDifferences)
{
    const int flour = AddProduct(1, "MKA", U("Mąka"), "kg", "2");
    Move(sdkReceipt, 3, flour, "10", "2");
    TInventory s = Sheet();
    TInventoryItem counted = InventoryLine(iikGoods, "Mąka", "10", "2");
    counted.ProductId = flour;
    s.AppendItem(counted);
    const TInventoryStockReconciliation preview = Source.Preview(s, QDate(2025, 3, 31));
    EXPECT_FALSE(preview.HasDifferences);
    EXPECT_EQ(preview.Text, U("stan zgodny ze spisem"));
    const TInventoryStockReconciliation booked = Source.Reconcile(s, QDate(2025, 3, 31), U("jnowak"));
    EXPECT_FALSE(booked.HasDifferences);
    EXPECT_TRUE(booked.Documents.isEmpty());
    // With nothing to correct, Reconcile creates no empty document and the receipt stays alone.
    EXPECT_EQ(CountDocuments(), 1);
}

TEST_F(InventoryStockTest, WithoutAProductRepositoryTheLinkOffersNothing)
{
    const int flour = AddProduct(1, "MKA", U("Mąka"), "kg", "2");
    Move(sdkReceipt, 3, flour, "10", "2");
    // An empty function and a function returning null must behave alike. Reading gives nothing,
    // comparing and booking raise an error, and removing passes silently.
    for (const TInventoryProductsFunc& none : {TInventoryProductsFunc(), TInventoryProductsFunc([] {
             return static_cast<TProductRepository*>(nullptr);
         })}) {
        const TInventoryStockSource source = TInventoryStock::MakeSource(none);
        EXPECT_FALSE(source.Available(CompanyId));
        EXPECT_TRUE(source.Items(CompanyId, QDate(2025, 3, 31)).isEmpty());
        const TInventory s = Sheet();
        EXPECT_EQ(Raised<EInventoryError>([&] { source.Preview(s, QDate(2025, 3, 31)); }),
                  U("Magazyn nie jest dostępny w tej bazie danych."));
        EXPECT_EQ(Raised<EInventoryError>([&] { source.Reconcile(s, QDate(2025, 3, 31), U("jan")); }),
                  U("Magazyn nie jest dostępny w tej bazie danych."));
        source.Remove(CompanyId, s.Id);
        EXPECT_EQ(CountDocuments(), 1);
    }
}

TEST_F(InventoryStockTest, TheSlotGivesAnEmptyRecordUntilFilled)
{
    // The slot outlives a single test, so it is emptied first in case something filled it earlier.
    ClearProvider<InventoryStockSourceProvider>();
    const TInventoryStockSource empty = InventoryStockSource();
    EXPECT_FALSE(empty.Available || empty.Items || empty.Preview || empty.Reconcile || empty.Remove);
    FillProvider<InventoryStockSourceProvider>(std::make_shared<const TInventoryStockSource>(Source));
    EXPECT_TRUE(InventoryStockSource().Items);
    // The stored copy still reaches this fixture through its lambda, so it has to leave the slot
    // before the test ends.
    ClearProvider<InventoryStockSourceProvider>();
    EXPECT_FALSE(InventoryStockSource().Items);
}

} // namespace
} // namespace vendaro::test
