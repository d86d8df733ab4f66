// Purchase lines against the product catalogue: the matching passes (links,
// codes, GTINs, names), the candidates for new products and their text.
#include "purchases/products/PurchaseProducts.h"

#include "purchases/invoices/PurchaseRepositoryTestSupport.h"

namespace vendaro::test {

namespace {

TProduct Product(int id, TProductKind kind, const char* code, const char* name, const char* gtin = "", bool active = true)
{
    TProduct p;
    p.InitNew(1, kind);
    p.Id = id;
    p.Code = S(code);
    p.Name = S(name);
    p.Gtin = S(gtin);
    p.Active = active;
    return p;
}

TPurchaseLine Coded(const char* code, const char* name, TPurchaseLineUse use = pluGoods)
{
    TPurchaseLine l = NewPurchaseLine(S(name), S("23"), M("10"), M("2.30"), use);
    l.ProductCode = S(code);
    return l;
}

TEST(PurchaseProducts, LinesMatchProductsByCodeGtinAndName)
{
    const TProductArray products = {
        Product(1, pkGoods, "5901234123457", "Kawa ziarnista 1 kg"),
        Product(2, pkGoods, "K-200", "Herbata", "4006381333931"),
        Product(3, pkGoods, "abc", "Cukier"),
        Product(4, pkService, "SRV", "Olej silnikowy"),
        Product(5, pkGoods, "OLD", "Stary towar", "", false),
        Product(6, pkGoods, "X1", "Olej  silnikowy"),
    };
    struct TCase {
        TPurchaseLine Line;
        int Expected; // product id, 0 for none
    };
    const TCase cases[] = {
        {Coded("59 01234 123457", "cokolwiek"), 1},
        {Coded("4006381333931", "cokolwiek"), 2},
        {Coded("ABC", "cokolwiek"), 3},
        {Coded("", "olej silnikowy"), 6},     // a service is no goods line's product
        {Coded("OLD", "Stary towar"), 0},     // inactive
        {Coded("", "Laptop", pluFixedAsset), 0},
    };
    for (const TCase& c : cases) {
        const int index = MatchPurchaseProduct(c.Line, products, {});
        EXPECT_EQ(index < 0 ? 0 : products[size_t(index)].Id, c.Expected) << c.Line.ProductCode.toStdString();
    }
    // A GTIN is compared exactly: lower case does not match.
    TProductArray gtinOnly = {Product(7, pkGoods, "Z", "Z", "abc")};
    EXPECT_EQ(MatchPurchaseProduct(Coded("ABC", "x"), gtinOnly, {}), -1);
    // An earlier link of the supplier wins over the code.
    const TPurchaseProductLinks links = {{S("Kawa"), S("59 01234 123457"), 3}};
    EXPECT_EQ(products[size_t(MatchPurchaseProduct(Coded("5901234123457", "x"), products, links))].Id, 3);
}

TEST(PurchaseProducts, CandidatesSkipDuplicatesAndAreListedShortly)
{
    TPurchaseInvoices invoices(2);
    invoices[0].Lines = {Coded("", "Olej  silnikowy"), Coded("", "Filtr"), Coded("", "Laptop", pluFixedAsset)};
    invoices[1].Lines = {Coded("", "olej silnikowy"), Coded("", "Opona"), Coded("", "Wycieraczka"),
                         Coded("", "Żarówka")};
    const TPurchaseProductCandidates candidates = PurchaseProductCandidates(invoices, {});
    ASSERT_EQ(candidates.size(), 5);
    EXPECT_EQ(PurchaseProductCandidatesText(invoices, candidates, 3),
              S("„Olej silnikowy”, „Filtr”, „Opona” i 2 innych"));
}

} // namespace

} // namespace vendaro::test
