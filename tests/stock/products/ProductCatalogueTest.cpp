/*
 * Exercises the product catalogue through its repository: saving and its refusals, codes and
 * barcodes, recipes, units, deletion, and stock valued by FIFO. Save and AddComponent go through
 * the repository, so its checks apply, while AddUnit and SetGtin write rows directly to set up a
 * state without them. AddLine adds stock document lines, with type 1 for receipts (PW) and 2 for
 * issues (RW), and FNumber gives each its number. Refusals are compared by their full message,
 * often followed by a query showing that nothing was stored.
 */
#include "stock/products/ProductDatabaseTest.h"
#include "support/Raised.h"

namespace vendaro {
namespace {

using test::Raised;

using test::M;

class ProductCatalogueTest : public test::ProductDatabaseTest {
protected:
    // Raised before each AddLine, so documents are numbered from 1 in every test; GoogleTest
    // builds a new fixture object for each one. The stock history test relies on these numbers.
    int FNumber = 0;

    // The name falls back to the code, which is why many expected messages say the same word
    // twice, as in "TOW-1 TOW-1". The returned product carries the Id and version set by saving,
    // so it can be changed and saved again.
    TProduct Save(TProductKind kind, const QString& code, const QString& name = QString(), bool active = true)
    {
        TProduct p;
        p.InitNew(1, kind);
        p.Code = code;
        p.Name = name.isEmpty() ? code : name;
        p.Active = active;
        FProducts->SaveProduct(p, QStringLiteral("jan"));
        return p;
    }

    // Bypasses the checks of SaveUnit and always writes position 1, so it is meant for the first
    // alternative unit of a product. The factor is the number of base units in one such unit.
    void AddUnit(int productId, const QString& name, const char* factor, const QString& gtin)
    {
        TDbQuery q(Db(), QStringLiteral("INSERT INTO towar_jednostka (id_towar, kolejnosc, jednostka, przelicznik, gtin) "
                                        "VALUES (:t, 1, :j, :p, :g)"));
        q.ParamByName(u"t").SetAsInteger(productId);
        q.ParamByName(u"j").SetAsString(name);
        q.ParamByName(u"p").SetAsBCD(M(factor));
        q.ParamByName(u"g").SetAsString(gtin);
        q.ExecSQL();
    }

    // Changes the row behind the repository's back: the version stays the same, and a TProduct
    // read earlier does not learn of the GTIN.
    void SetGtin(int productId, const QString& gtin)
    {
        TDbQuery q(Db(), QStringLiteral("UPDATE towar SET gtin = :g WHERE id = :id"));
        q.ParamByName(u"g").SetAsString(gtin);
        q.ParamByName(u"id").SetAsInteger(productId);
        q.ExecSQL();
    }

    // Returns the component after saving, with the Id, position and code that SaveComponent filled
    // in; the tests of order and cycles use them.
    TProductComponent AddComponent(int ownerId, int partId, const char* quantity)
    {
        TProductComponent c;
        c.ProductId = ownerId;
        c.ComponentId = partId;
        c.Quantity = M(quantity);
        FProducts->SaveComponent(c);
        return c;
    }


};

// Each refused save works on its own copy, so p keeps the values and version of its last good save
// and later steps do not depend on earlier failures.
TEST_F(ProductCatalogueTest, SaveStoresTheRowAndRefusesWhatWouldBreakTheCatalogue)
{
    // Spaces around the code are dropped and runs of spaces inside the name become one, and the
    // saved object shows the tidied text.
    TProduct p = Save(pkGoods, QStringLiteral("  TOW-1  "), QStringLiteral("Śruba   M6"));
    ASSERT_GT(p.Id, 0);
    EXPECT_EQ(p.Code, QStringLiteral("TOW-1"));
    EXPECT_EQ(p.Name, QStringLiteral("Śruba M6"));
    EXPECT_EQ(p.Version, 0);
    EXPECT_EQ(p.CreatedBy, QStringLiteral("jan"));
    EXPECT_TRUE(p.HasFifoValue);

    p.Name = QStringLiteral("Śruba M8");
    // The version starts at 0 and goes up by one with each update. The conflict check below
    // depends on it.
    FProducts->SaveProduct(p, QStringLiteral("ewa"));
    EXPECT_EQ(p.Version, 1);
    EXPECT_EQ(p.ModifiedBy, QStringLiteral("ewa"));

    // Another product of the same code, in another case.
    TProduct other;
    // Codes are unique across kinds as well: a service cannot take the code of goods, even in
    // another case.
    other.InitNew(1, pkService);
    other.Code = QStringLiteral("tow-1");
    other.Name = QStringLiteral("Montaż");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(other, QStringLiteral("jan")); }),
              QStringLiteral("Kod tow-1 ma już pozycja „Śruba M8” (towar) - kod musi być unikalny w kartotece firmy."));

    TProduct kind = p;
    kind.Kind = pkService;
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(kind, QStringLiteral("jan")); }),
              QStringLiteral("Rodzaju pozycji nie można zmienić po zapisaniu (towar) - dodaj nową pozycję."));

    // Pretends to be a window opened before the second save: it holds version 0 while the row is
    // at 1. This has its own exception type, so callers can tell a conflict from bad input.
    TProduct stale = p;
    stale.Version = 0;
    EXPECT_EQ(Raised<EProductConflictError>([&] { FProducts->SaveProduct(stale, QStringLiteral("jan")); }),
              QStringLiteral("Pozycję TOW-1 Śruba M8 zmienił w międzyczasie inny użytkownik (ewa) - zamknij okno i otwórz "
                             "ją ponownie."));

    AddUnit(p.Id, QStringLiteral("karton"), "12", QStringLiteral("5901234123457"));
    // A unit may not be both the base and an alternative of one product. Names are compared
    // without case, and the message quotes the stored spelling.
    TProduct base = p;
    base.UnitName = QStringLiteral("KARTON");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(base, QStringLiteral("jan")); }),
              QStringLiteral("Jednostka „karton” jest już jednostką alternatywną pozycji - zmień jednostkę podstawową "
                             "albo usuń jednostkę alternatywną."));
    // A scanned GTIN has to lead to one unit, so the product may not take the number its own
    // carton already has.
    TProduct gtin = p;
    gtin.Gtin = QStringLiteral("5901234123457");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(gtin, QStringLiteral("jan")); }),
              QStringLiteral("GTIN 5901234123457 ma jednostka alternatywna „karton” tej pozycji."));
    // Still at 1, so none of the refused saves of this product reached the row.
    EXPECT_EQ(Scalar("SELECT wersja FROM towar WHERE id = " + QString::number(p.Id)).toInt(), 1);
}

// Issuing 5 pieces with no stock leaves a shortage, which is valued at the product's purchase
// price, at first 0. Saving a price of 3 must revalue the existing line by itself; the test does
// not call RebuildFifo a second time.
TEST_F(ProductCatalogueTest, ANewPurchasePriceRevaluesTheShortagesOfTheProduct)
{
    TProduct p = Save(pkGoods, QStringLiteral("TOW-1"));
    AddLine(2, ++FNumber, QDate(2026, 3, 1), p.Id, "-5", "0");
    FProducts->RebuildFifo(p.Id);
    EXPECT_DOUBLE_EQ(Scalar("SELECT cena FROM magazyn_pozycja").toDouble(), 0.0);
    p.PurchasePrice = M("3");
    FProducts->SaveProduct(p, QStringLiteral("jan"));
    EXPECT_DOUBLE_EQ(Scalar("SELECT cena FROM magazyn_pozycja").toDouble(), 3.0);
}

// The next number is one above the largest, not the first free one: 7 and 12 give 13. The prefix
// is compared without case, and TOW-ABC is passed over because no number follows the prefix. After
// 9999 the code grows to five digits. Services have a prefix of their own, so TOW-0003 does not
// affect them.
TEST_F(ProductCatalogueTest, NextCodeFollowsTheLargestNumberOfTheKindsPrefix)
{
    struct Case {
        QStringList Codes;
        TProductKind Kind;
        QString Expected;
    } cases[] = {
        {{}, pkGoods, QStringLiteral("TOW-0001")},
        {{QStringLiteral("TOW-0007"), QStringLiteral("tow-0012"), QStringLiteral("TOW-ABC")}, pkGoods,
         QStringLiteral("TOW-0013")},
        {{QStringLiteral("TOW-9999")}, pkGoods, QStringLiteral("TOW-10000")},
        {{QStringLiteral("TOW-0003")}, pkService, QStringLiteral("USL-0001")},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty catalogue, otherwise the codes of the case before would
        // raise the result.
        Exec(QStringLiteral("DELETE FROM towar"));
        for (const QString& code : c.Codes) {
            TProduct p;
            p.InitNew(1, pkGoods);
            p.Code = code;
            p.Name = code;
            FProducts->SaveProduct(p, QStringLiteral("jan"));
        }
        EXPECT_EQ(FProducts->NextCode(1, c.Kind), c.Expected) << c.Codes.join(u',').toStdString();
    }
}

// One GTIN is held both by an inactive product and by a unit of an active one. FindByGtin returns
// the inactive product, while FindByBarcode passes over it and reaches the pack of juice. The
// water has no GTIN, but its code looks like one and is found as the last resort, in the base
// unit.
TEST_F(ProductCatalogueTest, BarcodesFindActiveProductsByGtinThenUnitThenCode)
{
    const TProduct retired = Save(pkGoods, QStringLiteral("STARY"), QString(), false);
    const TProduct juice = Save(pkGoods, QStringLiteral("SOK"));
    const TProduct water = Save(pkGoods, QStringLiteral("5900000000008"));
    SetGtin(retired.Id, QStringLiteral("5901234123457"));
    AddUnit(juice.Id, QStringLiteral("zgrzewka"), "6", QStringLiteral("5901234123457"));

    TProduct found;
    // Spaces are removed anywhere in the number, not just at its ends. A number made only of
    // spaces finds nothing.
    ASSERT_TRUE(FProducts->FindByGtin(1, QStringLiteral(" 590 1234 123457 "), found));
    EXPECT_EQ(found.Id, retired.Id); // inactive products are found by GTIN
    EXPECT_FALSE(FProducts->FindByGtin(1, QStringLiteral("   "), found));

    struct Case {
        QString Code;
        int ProductId;
        QString Unit;
    } cases[] = {
        {QStringLiteral("5901234123457"), juice.Id, QStringLiteral("zgrzewka")},
        {QStringLiteral("5900000000008"), water.Id, QStringLiteral("szt.")},
        {QStringLiteral("stary"), 0, QString()},
        {QStringLiteral(""), 0, QString()},
    };
    for (const Case& c : cases) {
        // Starts with a value no case expects, so a failed search must clear the unit. The product
        // is checked the same way: found still holds the previous match when the next search
        // begins.
        QString unit = QStringLiteral("x");
        const bool ok = FProducts->FindByBarcode(1, c.Code, found, unit);
        EXPECT_EQ(ok, c.ProductId != 0) << c.Code.toStdString();
        EXPECT_EQ(found.Id, c.ProductId) << c.Code.toStdString();
        EXPECT_EQ(unit, c.Unit) << c.Code.toStdString();
    }
    // A search by code ignores case and outer spaces and, unlike the barcode search, also returns
    // inactive products.
    ASSERT_TRUE(FProducts->FindByCode(1, QStringLiteral(" stary "), found));
    EXPECT_EQ(found.Id, retired.Id);
}

// A contains B and B contains C. Putting A into B closes a loop at once, while putting A into C
// closes it through B, so the check has to follow the whole chain. The final count of 2 shows that
// no refused component was stored.
TEST_F(ProductCatalogueTest, RecipesRefuseCyclesAtAnyDepth)
{
    const TProduct a = Save(pkGoods, QStringLiteral("A"));
    const TProduct b = Save(pkGoods, QStringLiteral("B"));
    const TProduct c = Save(pkGoods, QStringLiteral("C"));
    AddComponent(a.Id, b.Id, "1");
    const TProductComponent bc = AddComponent(b.Id, c.Id, "2");
    EXPECT_EQ(bc.Position, 1);
    EXPECT_EQ(bc.Code, QStringLiteral("C"));
    EXPECT_EQ(Raised<EProductError>([&] { AddComponent(b.Id, a.Id, "1"); }),
              QStringLiteral("Towar A A zawiera już (także pośrednio) B B - receptura nie może tworzyć cyklu."));
    EXPECT_EQ(Raised<EProductError>([&] { AddComponent(c.Id, a.Id, "1"); }),
              QStringLiteral("Towar A A zawiera już (także pośrednio) C C - receptura nie może tworzyć cyklu."));
    // Not a cycle but a repeated component: the user is told to change the quantity, and the 3 is
    // not added to the present 1.
    EXPECT_EQ(Raised<EProductError>([&] { AddComponent(a.Id, b.Id, "3"); }),
              QStringLiteral("Składnik B B jest już w składzie - zmień jego ilość."));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar_skladnik").toInt(), 2);
}

// The scarcest part sets the limit: 10 pieces of X at 3 a set are enough for 3 sets, 5 of Y at 2 a
// set for 2, so 2 can be made. The service has no stock and does not limit the result, yet it
// counts as a component.
TEST_F(ProductCatalogueTest, SetsShowHowManyCanBeMadeOfTheStock)
{
    const TProduct set = Save(pkSet, QStringLiteral("ZES-1"));
    const TProduct x = Save(pkGoods, QStringLiteral("X"));
    const TProduct y = Save(pkGoods, QStringLiteral("Y"));
    const TProduct work = Save(pkService, QStringLiteral("USL-1"));
    AddComponent(set.Id, x.Id, "3");
    AddComponent(set.Id, y.Id, "2");
    AddComponent(set.Id, work.Id, "1");
    AddLine(1, ++FNumber, QDate(2026, 1, 2), x.Id, "10", "1");
    AddLine(1, ++FNumber, QDate(2026, 1, 2), y.Id, "5", "1");
    TProduct found;
    ASSERT_TRUE(FProducts->FindProduct(set.Id, found));
    EXPECT_EQ(found.Available, M("2"));
    EXPECT_EQ(found.ComponentCount, 3);
    EXPECT_FALSE(found.HasFifoValue);
    ASSERT_TRUE(FProducts->FindProduct(x.Id, found));
    EXPECT_EQ(found.Stock, M("10"));
}

// A product is refused deletion when something else refers to it, as a component or in stock
// documents. Its own units and recipe do not hold it back; they are deleted with it.
TEST_F(ProductCatalogueTest, DeletingRefusesUsedProductsAndTakesUnitsAndRecipeAlong)
{
    const TProduct set = Save(pkSet, QStringLiteral("ZES-1"), QStringLiteral("Zestaw"));
    const TProduct part = Save(pkGoods, QStringLiteral("TOW-1"));
    const TProduct owner = Save(pkGoods, QStringLiteral("TOW-2"));
    const TProduct moved = Save(pkGoods, QStringLiteral("TOW-3"));
    AddComponent(set.Id, part.Id, "1");
    AddComponent(owner.Id, moved.Id, "1");
    AddUnit(owner.Id, QStringLiteral("karton"), "12", QString());
    AddLine(1, ++FNumber, QDate(2026, 1, 2), moved.Id, "1", "1");

    EXPECT_EQ(FProducts->ProductUsage(part.Id), QStringLiteral("jest składnikiem: ZES-1 Zestaw"));
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->DeleteProduct(part.Id); }),
              QStringLiteral("Nie można usunąć pozycji TOW-1 TOW-1: jest składnikiem: ZES-1 Zestaw. Zamiast usuwać, "
                             "oznacz ją jako nieaktywną."));
    // Both reasons are reported together, separated by a semicolon, with the number of document
    // lines in brackets.
    EXPECT_EQ(FProducts->ProductUsage(moved.Id),
              QStringLiteral("ma pozycje dokumentów magazynowych (1); jest składnikiem: TOW-2 TOW-2"));

    FProducts->DeleteProduct(owner.Id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar WHERE id = " + QString::number(owner.Id)).toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar_jednostka").toInt(), 0);
    // Limited to the deleted owner, because the component row of the set is still there and must
    // stay.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar_skladnik WHERE id_towar = " + QString::number(owner.Id)).toInt(), 0);
    TProduct gone;
    EXPECT_FALSE(FProducts->FindProduct(owner.Id, gone));
    // Deleting the same product again is an error with its own message, not a silent success.
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->DeleteProduct(owner.Id); }),
              QStringLiteral("Nie znaleziono pozycji kartoteki (id %1) - mogła zostać usunięta.").arg(owner.Id));
}

// Without case, "abc" comes before "ABD"; a plain comparison of characters would turn them round.
// The two products named "Śruba" are settled by code, A before D. The service and the inactive
// product are missing from the first list, and the second call, asking for both kinds and inactive
// products, returns all seven.
TEST_F(ProductCatalogueTest, ListsSortByNameThenCodeIgnoringCase)
{
    Save(pkGoods, QStringLiteral("B"), QStringLiteral("Żarówka"));
    Save(pkGoods, QStringLiteral("C"), QStringLiteral("ABD"));
    Save(pkGoods, QStringLiteral("E"), QStringLiteral("abc"));
    Save(pkGoods, QStringLiteral("A"), QStringLiteral("Śruba"));
    Save(pkGoods, QStringLiteral("D"), QStringLiteral("Śruba"));
    Save(pkService, QStringLiteral("F"), QStringLiteral("Montaż"));
    Save(pkGoods, QStringLiteral("G"), QStringLiteral("Stary"), false);
    QStringList codes;
    for (const TProduct& p : FProducts->GetProducts(1, TProductFilter::Make({pkGoods}, false)))
        codes << p.Code;
    EXPECT_EQ(codes.join(u' '), QStringLiteral("E C A D B"));
    EXPECT_EQ(FProducts->GetProducts(1, TProductFilter::Make({pkGoods, pkService}, true)).size(), 7u);
}

// Each warehouse has its own FIFO queue. On 20 January the main one holds 10 at 1 and 10 at 2, and
// the issue of 15 leaves 5 at 2, worth 10. Hala B keeps its 4 at 3, worth 12. Together that is 9
// pieces worth 22, or 2.4444 each. A single queue would have used up the 4 at 3 first and left 9
// at 2, worth 18.
TEST_F(ProductCatalogueTest, StockAtADateIsValuedByFifoPerWarehouse)
{
    TWarehouse w;
    w.CompanyId = 1;
    w.Code = QStringLiteral("B");
    w.Name = QStringLiteral("Hala B");
    w.Active = false;
    FProducts->SaveWarehouse(w, QStringLiteral("jan"));
    const TProduct x = Save(pkGoods, QStringLiteral("X"), QStringLiteral("Farba"));
    const TProduct y = Save(pkGoods, QStringLiteral("Y"), QStringLiteral("Klej"));
    TProduct z = Save(pkGoods, QStringLiteral("Z"), QStringLiteral("Lakier"));
    z.PurchasePrice = M("7");
    FProducts->SaveProduct(z, QStringLiteral("jan"));
    const int inB = AddLine(1, ++FNumber, QDate(2026, 1, 5), x.Id, "4", "3");
    // The line is moved to Hala B by SQL once it exists. That warehouse is inactive, and its stock
    // must still be counted.
    Exec(QStringLiteral("UPDATE magazyn_pozycja SET id_magazyn = %1 WHERE id = %2").arg(w.Id).arg(inB));
    AddLine(1, ++FNumber, QDate(2026, 1, 10), x.Id, "10", "1");
    AddLine(1, ++FNumber, QDate(2026, 1, 20), x.Id, "10", "2");
    AddLine(2, ++FNumber, QDate(2026, 1, 20), x.Id, "-15", "0");
    AddLine(1, ++FNumber, QDate(2026, 1, 2), y.Id, "3", "4");
    // This brings Y to exactly 0, and products with no stock are left out of the results. Z, which
    // goes below zero, stays in.
    AddLine(2, ++FNumber, QDate(2026, 1, 3), y.Id, "-3", "0");
    AddLine(2, ++FNumber, QDate(2026, 1, 3), z.Id, "-2", "0");

    // In these cases warehouse -1 means all of them together and 0 the main one. The first case
    // ends a day before the last receipt and issue: 4 at 3 and 10 at 1 are 14 pieces worth 22,
    // 1.5714 each. In the last case Hala B has not received anything yet.
    struct Case {
        QDate Date;
        int Warehouse;
        QString Expected; // code stock value price, for each product listed
    } cases[] = {
        {QDate(2026, 1, 19), -1, QStringLiteral("X 14 22 1.5714 | Z -2 * 7")},
        {QDate(2026, 1, 20), -1, QStringLiteral("X 9 22 2.4444 | Z -2 * 7")},
        {QDate(2026, 1, 20), 0, QStringLiteral("X 5 10 2 | Z -2 * 7")},
        {QDate(2026, 1, 20), w.Id, QStringLiteral("X 4 12 3")},
        {QDate(2026, 1, 4), w.Id, QString()},
    };
    // Puts a star in place of the value when the stock is not above zero, so these cases make no
    // statement about the value of a shortage. The price of Z is its own purchase price, 7.
    const auto describe = [](const TProductArray& products) {
        QStringList rows;
        for (const TProduct& p : products)
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(p.Code, p.Stock.ToString(), p.Stock > Money() ? p.FifoValue.ToString() : QStringLiteral("*"),
                             p.PurchasePrice.ToString());
        return rows.join(QStringLiteral(" | "));
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(FProducts->GetStockAt(1, c.Date, c.Warehouse)), c.Expected)
            << c.Date.toString(Qt::ISODate).toStdString() << " " << c.Warehouse;

    // The same stock split by warehouse, with the main one first. Z appears only there, since Hala
    // B never had any.
    const TWarehouseStockArray perWarehouse = FProducts->GetWarehouseStockAt(1, QDate(2026, 1, 20));
    QStringList rows;
    for (const TWarehouseStock& s : perWarehouse)
        rows << s.WarehouseName + u' ' + s.Product.Code + u' ' + s.Product.Stock.ToString();
    EXPECT_EQ(rows.join(QStringLiteral(", ")), QStringLiteral("Magazyn główny X 5, Magazyn główny Z -2, Hala B X 4"));
    ASSERT_EQ(perWarehouse.size(), 3u);
    EXPECT_EQ(perWarehouse[0].Product.FifoValue, M("10"));
    EXPECT_EQ(perWarehouse[2].Product.FifoValue, M("12"));
    // No purchase price was ever saved for X; the 3 is the average of what is left in this
    // warehouse, 12 divided by 4.
    EXPECT_EQ(perWarehouse[2].Product.PurchasePrice, M("3"));

    // The balance runs over all warehouses together, 4, 14, 24 and then 9, although each row names
    // its own. On 20 January the receipt comes before the issue, so the balance does not dip below
    // zero between them.
    const TStockMovementArray moves = FProducts->GetMovements(x.Id);
    QStringList history;
    for (const TStockMovement& m : moves)
        history << m.Number + u' ' + m.Balance.ToString() + u' ' + m.WarehouseName;
    EXPECT_EQ(history.join(QStringLiteral(", ")),
              QStringLiteral("PW 1/2026 4 Hala B, PW 2/2026 14 Magazyn główny, PW 3/2026 24 Magazyn główny, "
                             "RW 4/2026 9 Magazyn główny"));
}

// Positions run from 1 without gaps. Deleting the second of three units moves the third up to 2,
// and components behave the same way.
TEST_F(ProductCatalogueTest, UnitsAndComponentsCloseTheirGapsAndMoveWithinTheList)
{
    const TProduct owner = Save(pkGoods, QStringLiteral("TOW-1"));
    // This product's code has the form of a GTIN, which the unit further down will try to take.
    Save(pkGoods, QStringLiteral("5900000000008"));
    std::vector<TProductUnit> units;
    for (const char* name : {"karton", "paleta", "zgrzewka"}) {
        TProductUnit u;
        u.ProductId = owner.Id;
        u.Name = QString::fromUtf8(name);
        u.Factor = M("12");
        FProducts->SaveUnit(u);
        units.push_back(u);
    }
    EXPECT_EQ(units[2].Position, 3);
    FProducts->DeleteUnit(units[1].Id);
    const TProductUnitArray left = FProducts->GetUnits(owner.Id);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].Name, QStringLiteral("zgrzewka"));
    EXPECT_EQ(left[1].Position, 2);
    // A GTIN that is another active product's code stands for that product's base unit.
    TProductUnit taken = left[0];
    taken.Gtin = QStringLiteral("5900000000008");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveUnit(taken); }),
              QStringLiteral("GTIN 5900000000008 ma już jednostka „szt.” pozycji 5900000000008 5900000000008."));
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->DeleteUnit(units[1].Id); }),
              QStringLiteral("Nie znaleziono jednostki - mogła zostać usunięta."));

    std::vector<int> parts;
    for (const char* code : {"P1", "P2", "P3"})
        parts.push_back(AddComponent(owner.Id, Save(pkGoods, QString::fromLatin1(code)).Id, "1").Id);
    // Reads the components from the database at each call, so it shows the stored order and not
    // what the test holds in memory.
    const auto order = [&] {
        QStringList codes;
        for (const TProductComponent& c : FProducts->GetComponents(owner.Id))
            codes << QStringLiteral("%1:%2").arg(c.Code).arg(c.Position);
        return codes.join(u' ');
    };
    // Moving the first one up or the last one down has nowhere to go and changes nothing, without
    // an error.
    FProducts->MoveComponent(parts[0], -1);
    FProducts->MoveComponent(parts[2], 1);
    EXPECT_EQ(order(), QStringLiteral("P1:1 P2:2 P3:3"));
    // A move by 2 swaps places with the component at the target: P1 and P3 change over and P2
    // stays. Shifting the rest along would have given P2, P3, P1.
    FProducts->MoveComponent(parts[0], 2);
    EXPECT_EQ(order(), QStringLiteral("P3:1 P2:2 P1:3"));
    FProducts->DeleteComponent(parts[1]);
    EXPECT_EQ(order(), QStringLiteral("P3:1 P1:2"));
    // The Id of a deleted component is refused, so a list on screen that is out of date gets a
    // message and the order stays as it was.
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->MoveComponent(parts[1], 1); }),
              QStringLiteral("Nie znaleziono składnika - mógł zostać usunięty."));
}

// Groups that differ only in case are listed once, here in the spelling saved first, and products
// without a group add no empty entry.
TEST_F(ProductCatalogueTest, GroupsAndItemsInBaseUnits)
{
    for (const char* group : {"farby", "Farby", "", "Kleje"}) {
        TProduct p = Save(pkGoods, QStringLiteral("G%1").arg(FNumber++));
        p.Group = QString::fromUtf8(group);
        FProducts->SaveProduct(p, QStringLiteral("jan"));
    }
    EXPECT_EQ(FProducts->GetGroups(1), (QStringList{QStringLiteral("farby"), QStringLiteral("Kleje")}));

    const TProduct juice = Save(pkGoods, QStringLiteral("SOK"));
    AddUnit(juice.Id, QStringLiteral("karton"), "12", QString());
    // Two cartons of 12 at 120 each become 24 pieces at 10, so the total of 240 stays the same.
    // The unit is matched without case. The product has no unit "paleta", so that item keeps its
    // quantity and price, as does the one with no unit.
    const TStockSourceItemArray base = FProducts->BaseItems({
        TStockSourceItem::Make(juice.Id, M("2"), M("120"), QStringLiteral("Karton")),
        TStockSourceItem::Make(juice.Id, M("2"), M("120"), QStringLiteral("paleta")),
        TStockSourceItem::Make(juice.Id, M("3"), M("10"), QString()),
    });
    ASSERT_EQ(base.size(), 3u);
    EXPECT_EQ(base[0].Quantity, M("24"));
    EXPECT_EQ(base[0].Price, M("10"));
    EXPECT_EQ(base[1].Quantity, M("2"));
    EXPECT_EQ(base[1].Price, M("120"));
    // The unit is cleared even where nothing was converted, so the caller can take all quantities
    // as base units.
    for (const TStockSourceItem& item : base)
        EXPECT_TRUE(item.UnitName.isEmpty());
}

// The second registration replaces the first because the names differ only in case; otherwise two
// reasons would come back. Checks are registered through static calls and do not belong to the
// fixture's repository, so the test takes its own away at the end. The removal also ignores case.
TEST_F(ProductCatalogueTest, UsageChecksOfOneNameInAnyCaseAreOneCheck)
{
    TProductRepository::RegisterUsageCheck(QStringLiteral("WMS"), [](TDbConnection&, int) {
        return QStringLiteral("jest w terminalu WMS");
    });
    TProductRepository::RegisterUsageCheck(QStringLiteral("wms"), [](TDbConnection&, int) {
        return QStringLiteral("jest w zleceniu WMS");
    });
    EXPECT_EQ(FProducts->ProductUsageOfModules(1), QStringList{QStringLiteral("jest w zleceniu WMS")});
    TProductRepository::UnregisterUsageCheck(QStringLiteral("Wms"));
    EXPECT_TRUE(FProducts->ProductUsageOfModules(1).isEmpty());
}

} // namespace
} // namespace vendaro
