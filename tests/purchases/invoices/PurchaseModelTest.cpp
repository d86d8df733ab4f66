/*
 * Checks the basic rules of the purchase invoice model: defaults of a new invoice, conversion
 * between stored codes and enum values, choice of cost kind, captions, dates and helpers. Reading
 * a stored code outside its table raises an error, while asking for the caption of an unknown
 * value gives a harmless text. Several tests change one invoice step by step, so the order of
 * their checks shows which field wins over another. The supplier test follows the same pattern to
 * turn invoice fields into a contractor.
 */
#include "masterdata/company/Contractor.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseTestSupport.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::M;

// A new invoice starts out approved, and the receipt date is copied from the issue date. The
// purchase date stays invalid on purpose: EventDate reads that as "same as issued".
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
    EXPECT_FALSE(p.PurchaseDate.isValid());
    EXPECT_TRUE(p.Lines.isEmpty());
}

// The stored code and the printed column number are different things. Salaries have code 12 but
// column 14, and 14 as a code is refused, so passing a column where a code is expected raises
// instead of picking a wrong kind. Zero means not a cost in both.
TEST(PurchaseModel, CostKindColumns)
{
    EXPECT_EQ(PurchaseCostKindFromColumnCode(12), pckSalaries);
    EXPECT_EQ(PurchaseCostKindFromColumnCode(0), pckNotCost);
    EXPECT_EQ(PurchaseCostKindColumn(pckSalaries), 14);
    EXPECT_EQ(PurchaseCostKindColumn(pckNotCost), 0);
    EXPECT_EQ(PurchaseCostKindColumnCode(pckResearch), 16);
    EXPECT_EQ(test::Raised<EPurchaseError>([] { PurchaseCostKindFromColumnCode(14); }),
              QStringLiteral("Nieznana kolumna kosztów KPiR: 14."));
    EXPECT_EQ(PurchaseCostKindCaption(pckOther), QStringLiteral("15 - pozostałe wydatki"));
}

TEST(PurchaseModel, StoredCodesOutsideTheirTablesRaise)
{
    struct TCase {
        std::function<void()> Read;
        const char* Message;
    };
    // The refused codes lie right next to the accepted ones checked below, so these rows pin the
    // ends of the tables. For the state, 0 and 3 both fail, which leaves 1 and 2.
    const TCase cases[] = {
        {[] { PurchaseStateFromCode(3); }, "Nieznany stan faktury zakupu: 3."},
        {[] { PurchaseStateFromCode(0); }, "Nieznany stan faktury zakupu: 0."},
        {[] { PurchaseTransactionFromCode(8); }, "Nieznany rodzaj transakcji faktury zakupu: 8."},
        {[] { PurchaseLineUseFromCode(8); }, "Nieznane przeznaczenie pozycji faktury zakupu: 8."},
        {[] { PurchaseLinePartKindFromCode(12); }, "Nieznany rodzaj składnika pozycji faktury zakupu: 12."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(test::Raised<EPurchaseError>(c.Read), QString::fromUtf8(c.Message));
    EXPECT_EQ(PurchaseStateFromCode(2), pstApproved);
    EXPECT_EQ(PurchaseTransactionFromCode(7), ptrGoodsImport);
    EXPECT_EQ(PurchaseLineUseFromCode(7), pluNotCost);
    EXPECT_EQ(PurchaseLinePartKindFromCode(11), plpGreenCard);
}

// Self-assessed transactions have a pair of output fields, one for net and one for VAT; domestic
// purchases and plain goods import have none. In those two rows jf10 is a filler and is not
// compared.
TEST(PurchaseModel, TransactionsAndOutputFields)
{
    EXPECT_EQ(SelfAssessedTransactionCodes(), QStringLiteral("2, 3, 4, 5, 6"));
    struct TCase {
        TPurchaseTransaction Transaction;
        bool HasFields;
        TJpkField Net, Vat;
    };
    const TCase cases[] = {
        {ptrDomestic, false, jf10, jf10},        {ptrIntraEuGoods, true, jf23, jf24},
        {ptrServicesImport, true, jf27, jf28},   {ptrServicesImportEu, true, jf29, jf30},
        {ptrBuyerLiable, true, jf31, jf32},      {ptrGoodsImport33a, true, jf25, jf26},
        {ptrGoodsImport, false, jf10, jf10},
    };
    for (const TCase& c : cases) {
        TJpkField net = jf10, vat = jf10;
        EXPECT_EQ(SelfAssessedOutputFields(c.Transaction, net, vat), c.HasFields) << int(c.Transaction);
        // The yes/no test and the field lookup have to agree, or VAT could be worked out with no
        // field to report it in.
        EXPECT_EQ(IsSelfAssessedTransaction(c.Transaction), c.HasFields);
        if (c.HasFields) {
            EXPECT_EQ(net, c.Net);
            EXPECT_EQ(vat, c.Vat);
        }
    }
    // Import under 33a is both a goods import and self-assessed; plain goods import is just the
    // former.
    EXPECT_TRUE(IsGoodsImportTransaction(ptrGoodsImport33a));
    EXPECT_TRUE(IsGoodsImportTransaction(ptrGoodsImport));
    EXPECT_FALSE(IsGoodsImportTransaction(ptrIntraEuGoods));
    // An unknown value gives an empty caption here instead of raising.
    EXPECT_EQ(PurchaseTransactionCaption(TPurchaseTransaction(9)), QString());
}

// An ordinary cost keeps the kind suggested by the second argument, unless that is "not a cost",
// which becomes "other". The remaining uses tested here fix the kind themselves: insurance gives
// "other" even when research is suggested, and assets are not a direct cost.
TEST(PurchaseModel, DefaultCostKindOfUses)
{
    EXPECT_EQ(DefaultCostKind(pluCost, pckNotCost), pckOther);
    EXPECT_EQ(DefaultCostKind(pluCost, pckResearch), pckResearch);
    EXPECT_EQ(DefaultCostKind(pluInsurance, pckResearch), pckOther);
    EXPECT_EQ(DefaultCostKind(pluGoods, pckOther), pckGoods);
    EXPECT_EQ(DefaultCostKind(pluShipping, pckOther), pckIncidental);
    EXPECT_EQ(DefaultCostKind(pluFixedAsset, pckOther), pckNotCost);
    EXPECT_EQ(NewPurchaseLine("x", "23", M("1"), M("0.23"), pluIntangible).CostKind, pckNotCost);
}

// Make drops the insured sum for kinds that have no use for it, so an OC part given 5000 holds
// zero. The cost limit can then trust that a sum belongs to AC or GAP.
TEST(PurchaseModel, InsuredValueKeptOnlyForAcAndGap)
{
    EXPECT_TRUE(TPurchaseLinePart::Make(plpOc, M("100"), M("5000")).InsuredValue.IsZero());
    EXPECT_EQ(TPurchaseLinePart::Make(plpAc, M("100"), M("5000")).InsuredValue, M("5000"));
    EXPECT_EQ(TPurchaseLinePart::Make(plpGap, M("100"), M("7000")).InsuredValue, M("7000"));
    // Unknown kinds fall back to the caption for other insurance, unlike transactions, whose
    // caption is empty.
    EXPECT_EQ(PurchaseLinePartKindCaption(TPurchaseLinePartKind(40)), QStringLiteral("inne ubezpieczenie"));
    EXPECT_TRUE(IsInsurancePart(plpGreenCard));
    EXPECT_FALSE(IsInsurancePart(plpFee));
}

TEST(PurchaseModel, ForeignCurrencyAndPositiveRates)
{
    TPurchaseInvoice p;
    // An empty code counts as PLN, and case and surrounding blanks are ignored.
    for (const char* code : {"", "PLN", " pln ", "Pln"}) {
        p.CurrencyCode = QString::fromLatin1(code);
        EXPECT_FALSE(p.IsForeignCurrency()) << code;
    }
    p.CurrencyCode = QStringLiteral("EUR");
    EXPECT_TRUE(p.IsForeignCurrency());

    // Zero and the letter codes carry no VAT percentage, so they do not count as positive rates.
    for (const char* rate : {"0 KR", "zw", "np I", "0", "oo"})
        EXPECT_FALSE(NewPurchaseAmount(QString::fromLatin1(rate), M("1"), M("0"), false).HasPositiveRate()) << rate;
    for (const char* rate : {"23", "8", "5"})
        EXPECT_TRUE(NewPurchaseAmount(QString::fromLatin1(rate), M("1"), M("0"), false).HasPositiveRate()) << rate;
}

TEST(PurchaseModel, StatusAndDocumentCaptions)
{
    TPurchaseInvoice p = test::Invoice();
    EXPECT_EQ(p.StatusCaption(), QStringLiteral("zatwierdzona"));
    // The flags add up: a previous-program invoice hides its state, and a rejected one hides both.
    p.PreviousProgram = true;
    EXPECT_EQ(p.StatusCaption(), QStringLiteral("z poprzedniego programu"));
    p.Rejected = true;
    EXPECT_EQ(p.StatusCaption(), QStringLiteral("odrzucona"));

    EXPECT_EQ(p.DocumentCaption(), InvoiceKindName(ikVat));
    p.KsefMarker = jkmOtherDocument;
    EXPECT_EQ(p.DocumentCaption(), QStringLiteral("Inny dokument"));
    // The marker still says "other document", but the import flag wins and the invoice kind is
    // shown again.
    p.Import = true;
    EXPECT_EQ(p.DocumentCaption(), InvoiceKindName(ikVat));
    p.Import = false;
    // The marker is still set here too, so the document type comes before it. The cash method adds
    // a suffix to the kind name, while the next two types replace the name entirely.
    p.Document = jpdCashMethod;
    EXPECT_EQ(p.DocumentCaption(), InvoiceKindName(ikVat) + QStringLiteral(" (MK)"));
    p.Document = jpdFlatRateFarmer;
    EXPECT_EQ(p.DocumentCaption(), QStringLiteral("Faktura VAT RR"));
    p.Document = jpdInternal;
    EXPECT_EQ(p.DocumentCaption(), QStringLiteral("Dokument wewnętrzny (WEW)"));
}

// Without a purchase date the event date falls back to the issue date; once set, the purchase date
// wins, even when it is earlier.
TEST(PurchaseModel, DatesAndOutstanding)
{
    TPurchaseInvoice p = test::Invoice(QDate(2026, 3, 10));
    EXPECT_EQ(p.EventDate(), QDate(2026, 3, 10));
    p.PurchaseDate = QDate(2026, 3, 2);
    EXPECT_EQ(p.EventDate(), QDate(2026, 3, 2));
    EXPECT_EQ(p.AccountsDate(), QDate(2026, 3, 2));
    p.TotalGross = M("123.00");
    p.PaidAmount = M("100.00");
    EXPECT_EQ(p.Outstanding(), M("23.00"));
}

// Blanks are trimmed and the country is put in capitals. For an EU supplier the country prefix
// moves out of the tax number into its own field, so "DE 123456789" becomes DE and 123456789.
TEST(PurchaseModel, SupplierContractor)
{
    TPurchaseInvoice p = test::Invoice();
    p.SupplierName = QStringLiteral("  Lieferant GmbH ");
    p.SupplierCountry = QStringLiteral("de");
    p.SupplierTaxId = QStringLiteral("DE 123456789");
    TContractor c = p.SupplierContractor();
    EXPECT_EQ(c.Name, QStringLiteral("Lieferant GmbH"));
    EXPECT_EQ(c.TaxIdType, tiEuVat);
    EXPECT_EQ(c.TaxId, QStringLiteral("123456789"));
    EXPECT_EQ(c.TaxIdCountry, QStringLiteral("DE"));
    EXPECT_EQ(c.Address.CountryCode, QStringLiteral("DE"));
    EXPECT_EQ(c.Source, csManual);

    // EL is the VAT prefix for Greece, while the address needs the country code GR, so the two
    // uses have to be told apart.
    p.SupplierCountry = QStringLiteral("EL");
    p.SupplierTaxId = QStringLiteral("EL123456789");
    c = p.SupplierContractor();
    EXPECT_EQ(c.Address.CountryCode, QStringLiteral("GR"));
    EXPECT_EQ(c.TaxIdType, tiEuVat);

    p.SupplierCountry = QStringLiteral("US");
    p.SupplierTaxId = QStringLiteral("98-7654321");
    EXPECT_EQ(p.SupplierContractor().TaxIdType, tiOther);

    p.SupplierCountry = QStringLiteral("PL");
    p.SupplierTaxId = QStringLiteral("5260250274");
    // A KSeF marker with its number changes the contractor's source. A Polish NIP has no separate
    // tax country.
    p.KsefMarker = jkmKsefNumber;
    p.KsefNumber = QStringLiteral("5260250274-20260310-ABCDEF123456-7F");
    c = p.SupplierContractor();
    EXPECT_EQ(c.TaxIdType, tiNip);
    EXPECT_TRUE(c.TaxIdCountry.isEmpty());
    EXPECT_EQ(c.Source, csKsef);

    // Without a number there is no tax id type, even though the country is still PL.
    p.SupplierTaxId.clear();
    EXPECT_EQ(p.SupplierContractor().TaxIdType, tiNone);
}

TEST(PurchaseModel, ArrayHelpers)
{
    TPurchaseInvoices list;
    TPurchaseInvoice a, b;
    a.Id = 5;
    b.Id = 9;
    EXPECT_EQ(AddPurchaseInvoice(list, a), 0);
    EXPECT_EQ(AddPurchaseInvoice(list, b), 1);
    EXPECT_EQ(IndexOfPurchaseInvoice(list, 9), 1);
    EXPECT_EQ(IndexOfPurchaseInvoice(list, 7), -1);

    TPurchasePayments payments;
    TPurchasePayment pay;
    pay.Amount = M("100.50");
    AddPurchasePayment(payments, pay);
    // A negative payment lowers the sum: 100.50 - 20.25 = 80.25.
    pay.Amount = M("-20.25");
    AddPurchasePayment(payments, pay);
    EXPECT_EQ(SumPurchasePayments(payments), M("80.25"));

    const TPurchaseInvoice p = test::Invoice();
    // The upper bound in the message is size minus one, so an empty list reads 0..-1.
    EXPECT_EQ(test::Raised<ERangeError>([&] { p.LineAt(0); }),
              QStringLiteral("Indeks 0 poza zakresem tablicy (0..-1)."));
}

} // namespace
} // namespace vendaro
