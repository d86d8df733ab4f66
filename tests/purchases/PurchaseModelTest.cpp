/*
 * Checks the values a new purchase invoice starts with, and the mapping between cost kinds, their
 * column codes and the column numbers of the ledger.
 */
#include "masterdata/company/Contractor.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseLineParts.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseValidation.h"
#include "purchases/vehicles/Vehicle.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {


TEST(PurchaseModel, NewInvoiceDefaults)
{
    const TPurchaseInvoice p = NewPurchaseInvoice(3, QDate(2026, 3, 5));
    EXPECT_EQ(p.CompanyId, 3);
    EXPECT_EQ(p.State, pstApproved);
    EXPECT_EQ(p.Kind, ikVat);
    EXPECT_EQ(p.SupplierCountry, QStringLiteral("PL"));
    EXPECT_EQ(p.IssueDate, QDate(2026, 3, 5));
    EXPECT_EQ(p.ReceiptDate, QDate(2026, 3, 5));
    EXPECT_EQ(p.KsefMarker, jkmOutsideKsef);
    EXPECT_EQ(p.CurrencyCode, QStringLiteral("PLN"));
    EXPECT_EQ(p.VatDeductionPercent, 100);
    EXPECT_EQ(p.CostKind, pckOther);
    EXPECT_EQ(p.PaymentForm, pfTransfer);
    // The purchase date stays unset, while the issue and receipt dates both take the given day.
    EXPECT_FALSE(p.PurchaseDate.isValid());
}

TEST(PurchaseModel, CostKindColumns)
{
    // Code and column are different numberings: code 12 means salaries, whose column is 14. As a
    // code 14 is unknown and raises, so mixing the two up is noticed here.
    EXPECT_EQ(PurchaseCostKindFromColumnCode(12), pckSalaries);
    EXPECT_EQ(PurchaseCostKindColumn(pckSalaries), 14);
    EXPECT_EQ(PurchaseCostKindColumn(pckNotCost), 0);
    EXPECT_EQ(PurchaseCostKindColumnCode(pckResearch), 16);
    EXPECT_EQ(test::Raised<EPurchaseError>([] { PurchaseCostKindFromColumnCode(14); }),
              QStringLiteral("Nieznana kolumna kosztów KPiR: 14."));
}

} // namespace
} // namespace vendaro
