#include "stock/products/ProductDatabaseTest.h"
#include "support/Raised.h"

namespace vendaro {
namespace {

using test::Raised;

using test::M;

class ProductCatalogueTest : public test::ProductDatabaseTest {
protected:
    int FNumber = 0;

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

    void SetGtin(int productId, const QString& gtin)
    {
        TDbQuery q(Db(), QStringLiteral("UPDATE towar SET gtin = :g WHERE id = :id"));
        q.ParamByName(u"g").SetAsString(gtin);
        q.ParamByName(u"id").SetAsInteger(productId);
        q.ExecSQL();
    }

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

TEST_F(ProductCatalogueTest, SaveStoresTheRowAndRefusesWhatWouldBreakTheCatalogue)
{
    TProduct p = Save(pkGoods, QStringLiteral("  TOW-1  "), QStringLiteral("Śruba   M6"));
    ASSERT_GT(p.Id, 0);
    EXPECT_EQ(p.Code, QStringLiteral("TOW-1"));
    EXPECT_EQ(p.Name, QStringLiteral("Śruba M6"));
    EXPECT_EQ(p.Version, 0);
    EXPECT_EQ(p.CreatedBy, QStringLiteral("jan"));
    EXPECT_TRUE(p.HasFifoValue);

    p.Name = QStringLiteral("Śruba M8");
    FProducts->SaveProduct(p, QStringLiteral("ewa"));
    EXPECT_EQ(p.Version, 1);
    EXPECT_EQ(p.ModifiedBy, QStringLiteral("ewa"));

    // Another product of the same code, in another case.
    TProduct other;
    other.InitNew(1, pkService);
    other.Code = QStringLiteral("tow-1");
    other.Name = QStringLiteral("Montaż");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(other, QStringLiteral("jan")); }),
              QStringLiteral("Kod tow-1 ma już pozycja „Śruba M8” (towar) - kod musi być unikalny w kartotece firmy."));

    TProduct kind = p;
    kind.Kind = pkService;
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(kind, QStringLiteral("jan")); }),
              QStringLiteral("Rodzaju pozycji nie można zmienić po zapisaniu (towar) - dodaj nową pozycję."));

    TProduct stale = p;
    stale.Version = 0;
    EXPECT_EQ(Raised<EProductConflictError>([&] { FProducts->SaveProduct(stale, QStringLiteral("jan")); }),
              QStringLiteral("Pozycję TOW-1 Śruba M8 zmienił w międzyczasie inny użytkownik (ewa) - zamknij okno i otwórz "
                             "ją ponownie."));

    AddUnit(p.Id, QStringLiteral("karton"), "12", QStringLiteral("5901234123457"));
    TProduct base = p;
    base.UnitName = QStringLiteral("KARTON");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(base, QStringLiteral("jan")); }),
              QStringLiteral("Jednostka „karton” jest już jednostką alternatywną pozycji - zmień jednostkę podstawową "
                             "albo usuń jednostkę alternatywną."));
    TProduct gtin = p;
    gtin.Gtin = QStringLiteral("5901234123457");
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->SaveProduct(gtin, QStringLiteral("jan")); }),
              QStringLiteral("GTIN 5901234123457 ma jednostka alternatywna „karton” tej pozycji."));
    EXPECT_EQ(Scalar("SELECT wersja FROM towar WHERE id = " + QString::number(p.Id)).toInt(), 1);
}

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

TEST_F(ProductCatalogueTest, BarcodesFindActiveProductsByGtinThenUnitThenCode)
{
    const TProduct retired = Save(pkGoods, QStringLiteral("STARY"), QString(), false);
    const TProduct juice = Save(pkGoods, QStringLiteral("SOK"));
    const TProduct water = Save(pkGoods, QStringLiteral("5900000000008"));
    SetGtin(retired.Id, QStringLiteral("5901234123457"));
    AddUnit(juice.Id, QStringLiteral("zgrzewka"), "6", QStringLiteral("5901234123457"));

    TProduct found;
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
        QString unit = QStringLiteral("x");
        const bool ok = FProducts->FindByBarcode(1, c.Code, found, unit);
        EXPECT_EQ(ok, c.ProductId != 0) << c.Code.toStdString();
        EXPECT_EQ(found.Id, c.ProductId) << c.Code.toStdString();
        EXPECT_EQ(unit, c.Unit) << c.Code.toStdString();
    }
    ASSERT_TRUE(FProducts->FindByCode(1, QStringLiteral(" stary "), found));
    EXPECT_EQ(found.Id, retired.Id);
}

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
    EXPECT_EQ(Raised<EProductError>([&] { AddComponent(a.Id, b.Id, "3"); }),
              QStringLiteral("Składnik B B jest już w składzie - zmień jego ilość."));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar_skladnik").toInt(), 2);
}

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
    EXPECT_EQ(FProducts->ProductUsage(moved.Id),
              QStringLiteral("ma pozycje dokumentów magazynowych (1); jest składnikiem: TOW-2 TOW-2"));

    FProducts->DeleteProduct(owner.Id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar WHERE id = " + QString::number(owner.Id)).toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar_jednostka").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM towar_skladnik WHERE id_towar = " + QString::number(owner.Id)).toInt(), 0);
    TProduct gone;
    EXPECT_FALSE(FProducts->FindProduct(owner.Id, gone));
    EXPECT_EQ(Raised<EProductError>([&] { FProducts->DeleteProduct(owner.Id); }),
              QStringLiteral("Nie znaleziono pozycji kartoteki (id %1) - mogła zostać usunięta.").arg(owner.Id));
}

} // namespace
} // namespace vendaro
