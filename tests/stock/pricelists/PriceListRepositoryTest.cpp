/*
 * Checks which price a contractor gets for a product: the catalogue price, or one derived from a
 * price list by a group discount or a product rule. The fixture creates one company and one
 * product, and Wholesale stores a list that tests change and save again. PriceFor reads the saved
 * lists, so a changed list takes effect only after SavePriceList. The last tests cover who belongs
 * to which list, both through the list itself and through TContractorPriceLists.
 */
#include "stock/pricelists/ContractorPriceLists.h"
#include "stock/pricelists/PriceListRepository.h"
#include "stock/products/Product.h"
#include "stock/products/ProductRepository.h"

#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

// Amounts are parsed from text, so expected values such as 10.46 are not rounded through a double
// first.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

class PriceListRepositoryTest : public ::testing::Test {
protected:
    // The order matters: the tables must exist before the company row is inserted, and the list
    // repository is built on the product repository. The company is the first row of a new table,
    // so it is the company 1 used throughout.
    void SetUp() override
    {
        FProducts = std::make_unique<TProductRepository>(FDb.Connection());
        FProducts->CreateSchema();
        TDbQuery(FDb.Connection(), QStringLiteral("INSERT INTO firma (nazwa_skrocona, nazwa, nip) "
                                                  "VALUES ('Firma', 'Firma', '5260250274')"))
            .ExecSQL();
        FLists = std::make_unique<TPriceListRepository>(FProducts.get());
        FDrink = Goods(QStringLiteral("NAP1"), QStringLiteral("Napoje"), "10");
    }

    // Returns the product as PriceFor needs it, with its row Id and both prices. RecalcPrices has
    // to run after the net price is set and before the values are bound, as it works out the gross
    // price: 10 net at 23% is 12.30.
    TProduct Goods(const QString& code, const QString& group, const char* net)
    {
        TProduct p;
        p.InitNew(1, pkGoods);
        p.Code = code;
        p.Name = code;
        p.Group = group;
        p.NetPrice = M(net);
        p.RecalcPrices();
        TDbQuery q(FDb.Connection(), QStringLiteral("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat, "
                                                    "cena_netto, cena_brutto, grupa) VALUES (1, 1, :kod, :kod, 'szt.', '23', "
                                                    ":netto, :brutto, :grupa)"));
        q.ParamByName(u"kod").SetAsString(code);
        q.ParamByName(u"netto").SetAsBCD(p.NetPrice);
        q.ParamByName(u"brutto").SetAsBCD(p.GrossPrice);
        q.ParamByName(u"grupa").SetAsString(group);
        q.ExecSQL();
        p.Id = int(q.LastInsertId());
        return p;
    }

    // Contractor 7 is just a number here; no row is created for it. The returned list carries the
    // Id and version from saving, so a changed copy updates the same list.
    TPriceList Wholesale(std::vector<TPriceListItem> items, std::vector<int> contractors = {7})
    {
        TPriceList list;
        list.InitNew(1);
        list.Name = QStringLiteral("Hurt");
        list.Items = std::move(items);
        list.ContractorIds = std::move(contractors);
        FLists->SavePriceList(list, QStringLiteral("admin"));
        return list;
    }

    // Members are destroyed in reverse order, so the list repository goes before the product
    // repository it points to, and the database goes after both.
    test::TTempDatabase FDb;
    std::unique_ptr<TProductRepository> FProducts;
    std::unique_ptr<TPriceListRepository> FLists;
    TProduct FDrink;
};

// The group rule "napoje" applies to a product of group "Napoje", so case does not matter. 15% off
// 10.00 is 8.50 net, and with 23% tax 10.455, rounded to 10.46.
TEST_F(PriceListRepositoryTest, PriceForByGroupProductRuleAndGrossEnteredProduct)
{
    const TPriceList list = Wholesale({TPriceListItem::MakeGroup(QStringLiteral("napoje"), M("15"))});
    TProductPrice price = FLists->PriceFor(1, 7, FDrink);
    EXPECT_EQ(price.NetPrice, M("8.50"));
    EXPECT_EQ(price.GrossPrice, M("10.46"));
    EXPECT_TRUE(price.FromPriceList);
    EXPECT_EQ(price.Description, QStringLiteral("cennik Hurt: rabat 15% (grupa napoje)"));

    TPriceList changed = list;
    // The group rule stays in the list, so this also shows that a rule for the product itself
    // wins: 9.00 and not 8.50.
    changed.Items.push_back(TPriceListItem::Make(FDrink.Id, true, M("9"), Money()));
    FLists->SavePriceList(changed, QStringLiteral("admin"));
    price = FLists->PriceFor(1, 7, FDrink);
    EXPECT_EQ(price.NetPrice, M("9"));
    EXPECT_EQ(price.GrossPrice, M("11.07"));
    EXPECT_EQ(price.Description, QStringLiteral("cennik Hurt: cena 9,00 zł"));

    // The prices are changed in memory only, while the stored row still holds 0, so PriceFor must
    // work from the product passed in. 12.30 gross less 10% is 11.07, which is 9.00 net.
    TProduct gross = Goods(QStringLiteral("NAP2"), QStringLiteral("Napoje"), "0");
    gross.FromGross = true;
    gross.GrossPrice = M("12.30");
    gross.RecalcPrices();
    changed.Items = {TPriceListItem::MakeGroup(QStringLiteral("napoje"), M("10"))};
    FLists->SavePriceList(changed, QStringLiteral("admin"));
    price = FLists->PriceFor(1, 7, gross);
    EXPECT_EQ(price.GrossPrice, M("11.07"));
    EXPECT_EQ(price.NetPrice, M("9.00"));
}

// Contractor 0 means none and 8 is on no list; both get the plain price with no description.
// Contractor 7 stays on the list in the last step, yet an inactive list gives no price.
TEST_F(PriceListRepositoryTest, NoListOrAnInactiveListGivesTheCataloguePrice)
{
    TPriceList list = Wholesale({TPriceListItem::MakeGroup(QStringLiteral("napoje"), M("15"))});
    for (int contractor : {0, 8}) {
        const TProductPrice price = FLists->PriceFor(1, contractor, FDrink);
        EXPECT_FALSE(price.FromPriceList);
        EXPECT_EQ(price.NetPrice, M("10"));
        EXPECT_TRUE(price.Description.isEmpty());
    }
    list.Active = false;
    FLists->SavePriceList(list, QStringLiteral("admin"));
    EXPECT_FALSE(FLists->PriceFor(1, 7, FDrink).FromPriceList);
}

// ValidatePriceList is called on lists that are never saved. A repeated product is refused even
// when one entry is a price and the other a discount, and groups repeat regardless of case. A
// group may not carry a price, and 100.5 is just above the allowed range.
TEST_F(PriceListRepositoryTest, RefusalsOfTheValidation)
{
    struct Case { std::vector<TPriceListItem> Items; QString Message; };
    const std::vector<Case> cases{
        {{TPriceListItem::Make(FDrink.Id, true, M("1"), Money()), TPriceListItem::Make(FDrink.Id, false, Money(), M("5"))},
         QStringLiteral("Pozycja NAP1 NAP1 jest w cenniku dwa razy.")},
        {{TPriceListItem::MakeGroup(QStringLiteral("Napoje"), M("1")), TPriceListItem::MakeGroup(QStringLiteral("NAPOJE"), M("2"))},
         QStringLiteral("Pozycja grupa: NAPOJE jest w cenniku dwa razy.")},
        {{[] { TPriceListItem i = TPriceListItem::MakeGroup(QStringLiteral("g"), Money()); i.HasPrice = true; return i; }()},
         QStringLiteral("Pozycja grupa: g: dla grupy towarów podaje się rabat %, a cenę - dla towaru.")},
        {{TPriceListItem::MakeGroup(QStringLiteral("g"), M("100.5"))},
         QStringLiteral("Pozycja grupa: g: rabat musi być od 0 do 100%.")},
    };
    for (const Case& c : cases) {
        TPriceList list;
        list.InitNew(1);
        list.Name = QStringLiteral("Hurt");
        list.Items = c.Items;
        // The validation gets only the list, so the code and name it quotes must be filled in by
        // hand. That is why the message reads "NAP1 NAP1".
        for (TPriceListItem& i : list.Items)
            if (i.ProductId)
                i.Code = i.Name = QStringLiteral("NAP1");
        EXPECT_EQ(ValidatePriceList(list), c.Message);
    }
    // A discount of 100 is a price of 0.00.
    Wholesale({TPriceListItem::MakeGroup(QStringLiteral("napoje"), M("100"))});
    EXPECT_EQ(FLists->PriceFor(1, 7, FDrink).NetPrice, Money());
}

// A contractor belongs to one list at a time, so saving Detal with contractor 7 takes it away from
// Hurt. The version of Hurt stays the same, so a copy of it opened earlier does not become
// outdated through this save.
TEST_F(PriceListRepositoryTest, SavingListBWithAContractorOfListAMovesIt)
{
    const TPriceList a = Wholesale({}, {7});
    TPriceList b;
    b.InitNew(1);
    b.Name = QStringLiteral("Detal");
    b.ContractorIds = {7};
    FLists->SavePriceList(b, QStringLiteral("admin"));
    TPriceList found;
    ASSERT_TRUE(FLists->PriceListOf(1, 7, found));
    EXPECT_EQ(found.Id, b.Id);
    ASSERT_TRUE(FLists->FindPriceList(a.Id, found));
    EXPECT_EQ(found.Version, a.Version);
    EXPECT_TRUE(found.ContractorIds.empty());
    // The same name in another case is refused.
    TPriceList c;
    c.InitNew(1);
    c.Name = QStringLiteral("hurt");
    // FAIL ends the test if the save goes through; only EProductError is accepted as the refusal.
    try {
        FLists->SavePriceList(c, QStringLiteral("admin"));
        FAIL();
    } catch (const EProductError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cennik „hurt” już jest w firmie - wybierz inną nazwę."));
    }
}

// An inactive list is offered only to the contractor already on it, marked as inactive, so that
// the present choice can still be shown. Contractor 8 sees just the active list.
TEST_F(PriceListRepositoryTest, ContractorPriceListsOfferActiveListsAndNeedTheRightToEdit)
{
    TPriceList inactive = Wholesale({}, {7});
    inactive.Active = false;
    FLists->SavePriceList(inactive, QStringLiteral("admin"));
    TPriceList retail;
    retail.InitNew(1);
    retail.Name = QStringLiteral("Detal");
    FLists->SavePriceList(retail, QStringLiteral("admin"));

    TContractorPriceLists viewer(FProducts.get(), 1, false);
    std::vector<int> ids;
    QStringList names;
    viewer.Choices(7, ids, names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Detal"), QStringLiteral("Hurt (nieaktywny)")}));
    viewer.Choices(8, ids, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Detal")});
    EXPECT_EQ(viewer.PriceListOf(7), inactive.Id);
    EXPECT_EQ(viewer.PriceListOf(0), 0);
    EXPECT_FALSE(viewer.CanEdit());
    EXPECT_THROW(viewer.Assign(7, retail.Id), EProductError);

    TContractorPriceLists editor(FProducts.get(), 1, true);
    EXPECT_TRUE(editor.CanEdit());
    editor.Assign(7, retail.Id);
    EXPECT_EQ(editor.PriceListOf(7), retail.Id);
    TPriceList former;
    ASSERT_TRUE(FLists->FindPriceList(inactive.Id, former));
    // Assign raises the version of the list the contractor leaves, unlike the move made by saving
    // another list in the test above.
    EXPECT_EQ(former.Version, inactive.Version + 1);
    // List 0 takes the contractor off its list without putting it on another.
    editor.Assign(7, 0);
    EXPECT_EQ(editor.PriceListOf(7), 0);
    // The right to edit is not enough by itself: there is no company 99 in the database.
    EXPECT_FALSE(TContractorPriceLists(FProducts.get(), 99, true).CanEdit());
}

} // namespace
} // namespace vendaro
