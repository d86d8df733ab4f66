/*
 * Checks how purchase invoice lines turn into costs: the VAT that cannot be deducted, the value of
 * fixed assets with their shipping, the totals by cost kind, and the project and vehicle of each
 * line. The tests build invoices in memory and change single fields between checks, so later
 * expectations in a test depend on the earlier changes.
 */
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Line;
using test::M;

TEST(PurchaseCosts, NonDeductibleVatSplitsByLineVat)
{
    // VAT is 23 + 46 = 69, and half of it, 34.50, is not deductible. Split in the ratio 1:2 that
    // gives 11.50 and 23.00.
    TPurchaseInvoice p = test::InvoiceWithLines({Line("A", "23", "100", "23", pluCost), Line("B", "23", "200", "46", pluCost)});
    p.VatDeductionPercent = 50;
    NormalizePurchaseInvoice(p);
    EXPECT_EQ(p.NonDeductibleVatPerLine(), (QList<Money>{M("11.50"), M("23.00")}));

    TPurchaseInvoice q = test::InvoiceWithLines(
        {Line("A", "8", "0.13", "0.01", pluCost), Line("B", "8", "0.13", "0.01", pluCost), Line("C", "8", "0.13", "0.01", pluCost)});
    q.VatDeductionPercent = 50;
    NormalizePurchaseInvoice(q);
    // The lines share a single 0.01, which cannot be divided, so the first takes it whole.
    // Rounding each line's 0.005 separately would give 0.03 in total, or nothing.
    EXPECT_EQ(q.NonDeductibleVatPerLine(), (QList<Money>{M("0.01"), M("0"), M("0")}));
}

TEST(PurchaseCosts, LineCostForPayersAndNonPayers)
{
    struct TCase {
        bool VatPayer;
        int Percent;
        const char* Cost;
    };
    // Without VAT status the whole gross amount is cost. A payer bears net plus the part not
    // deducted: at 50 percent 100 + 11.50, at 0 percent the full 123.
    const TCase cases[] = {{false, 100, "123.00"}, {true, 100, "100.00"}, {true, 50, "111.50"}, {true, 0, "123.00"}};
    for (const TCase& c : cases) {
        TPurchaseInvoice p = test::InvoiceWithLines({Line("Usługa", "23", "100", "23", pluCost)});
        p.VatDeductionPercent = c.Percent;
        EXPECT_EQ(PurchaseLineCostAmounts(p, c.VatPayer), (QList<Money>{M(c.Cost)})) << c.Percent;
    }
}

TEST(PurchaseCosts, ShippingAddedToTwoAssets)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Maszyna", "23", "3000", "690", pluFixedAsset),
                                                 Line("Drukarka", "23", "1000", "230", pluFixedAsset),
                                                 Line("Transport", "23", "100", "23", pluShipping)});
    // Shipping is spread over the assets by net value, 3000 to 1000, so they gain 75 and 25. The
    // shipping line then has no asset value of its own, and none of the three lines counts as a
    // direct cost.
    p.Lines[2].Capitalize = true;
    EXPECT_EQ(p.AssetLineValue(0), M("3075.00"));
    EXPECT_EQ(p.AssetLineValue(1), M("1025.00"));
    EXPECT_TRUE(p.AssetLineValue(2).IsZero());
    EXPECT_EQ(PurchaseLineCostAmounts(p, true), (QList<Money>{M("0"), M("0"), M("0")}));

    p.VatDeductionPercent = 0;
    EXPECT_EQ(p.AssetLineValue(0), M("3782.25")); // 3690 + 3/4 of 123
}

TEST(PurchaseCosts, CostsByKind)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Towar", "23", "100", "23", pluGoods),
                                                 Line("Kurier", "23", "20", "4.60", pluShipping),
                                                 Line("Prywatne", "23", "50", "11.50", pluNotCost),
                                                 Line("Biuro", "8", "10", "0.80", pluCost)});
    const TPurchaseCostsByKind costs = PurchaseCostsByKind(p, true);
    EXPECT_EQ(costs[pckGoods], M("100"));
    EXPECT_EQ(costs[pckIncidental], M("20"));
    EXPECT_EQ(costs[pckOther], M("10"));
    // The line marked as no cost is left out altogether, not collected under pckNotCost.
    EXPECT_TRUE(costs[pckNotCost].IsZero());
}

TEST(PurchaseCosts, LineOverridesAndProjects)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("A", "23", "1", "0.23"), Line("B", "23", "1", "0.23"),
                                                 Line("C", "23", "1", "0.23")});
    NormalizePurchaseInvoice(p);
    p.ProjectId = 7;
    p.VehicleId = 3;
    // On a line, -1 means no project despite the invoice's 7, and an unset value inherits it.
    // LineProjectId reports the first case as 0.
    p.Lines[0].ProjectId = -1;
    p.Lines[2].ProjectId = 9;
    EXPECT_EQ(p.LineProjectId(0), 0);
    EXPECT_EQ(p.LineProjectId(1), 7);
    EXPECT_EQ(p.LineProjectId(2), 9);
    EXPECT_EQ(p.ProjectIds(), (QList<int>{7, 9}));
    EXPECT_EQ(p.ProjectLinkSignature(), QStringLiteral("7;-;1=-1;3=9"));
    p.HasProjectMarkup = true;
    p.ProjectMarkup = M("12.5");
    EXPECT_EQ(p.ProjectLinkSignature(), QStringLiteral("7;12.5;1=-1;3=9"));

    EXPECT_EQ(p.LineVehicleId(1), 3);
    EXPECT_FALSE(p.HasLineSettlementOverrides());
    // Switching on own settlement is not enough to count as an override; some value must also
    // differ from the invoice. Below, first the proportion flag and then vehicle 4 makes that
    // difference.
    p.Lines[1].OwnSettlement = true;
    p.Lines[1].VatDeductionPercent = 100;
    p.Lines[1].VehicleId = 3;
    EXPECT_FALSE(p.HasLineSettlementOverrides()); // same as the invoice
    p.Lines[1].VatProportion = true;
    EXPECT_TRUE(p.HasLineSettlementOverrides());
    EXPECT_TRUE(p.LineVatProportion(1));
    p.Lines[1].VatProportion = false;
    p.Lines[1].VehicleId = 4;
    EXPECT_EQ(p.LineVehicleId(1), 4);
    EXPECT_TRUE(p.HasLineSettlementOverrides());
}

} // namespace
} // namespace vendaro
