/*
 * Checks the VAT side of a purchase invoice: the period it falls in, the window for deduction, the
 * amounts for the JPK purchase and output tax fields, and the hints shown to the user. Each test
 * builds an invoice with the helpers in namespace test, sets the fields that matter and compares
 * computed results. Where purchase amounts are read, NormalizePurchaseInvoice runs first, after
 * the last field is set. Hints are compared as whole Polish sentences, so changing a word, date
 * format or article number in them breaks a test here.
 */
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Line;
using test::M;

TEST(PurchaseVatPeriod, DefaultPeriods)
{
    struct TCase {
        TPurchaseTransaction Transaction;
        QDate Issue, Purchase, Receipt;
        int Year, Month;
    };
    // A domestic invoice takes the later of issue and receipt: issued 28 March and received 2
    // April gives April, while received 31 March stays in March. With no receipt date the issue
    // date decides. In the intra-EU rows the delivery of 10 January gives 15 February, and the
    // invoice of 20 January comes before that day, so January wins. The receipt of 5 March plays
    // no part in either.
    const TCase cases[] = {
        {ptrDomestic, {2025, 3, 28}, {2025, 3, 20}, {2025, 4, 2}, 2025, 4},
        {ptrDomestic, {2025, 3, 28}, {2025, 3, 20}, {2025, 3, 31}, 2025, 3},
        {ptrDomestic, {2025, 3, 28}, {}, {}, 2025, 3},
        // intra-EU goods: the 15th of the month after delivery, unless invoiced earlier
        {ptrIntraEuGoods, {2025, 3, 1}, {2025, 1, 10}, {2025, 3, 5}, 2025, 2},
        {ptrIntraEuGoods, {2025, 1, 20}, {2025, 1, 10}, {2025, 3, 5}, 2025, 1},
        // self-assessed: the receipt does not move the period
        {ptrServicesImport, {2025, 3, 28}, {}, {2025, 5, 2}, 2025, 3},
    };
    for (const TCase& c : cases) {
        TPurchaseInvoice p = test::Invoice(c.Issue);
        p.Transaction = c.Transaction;
        p.PurchaseDate = c.Purchase;
        p.ReceiptDate = c.Receipt;
        EXPECT_EQ(p.DefaultVatPeriod(), (TPurchaseVatPeriod{c.Year, c.Month})) << c.Issue.toString().toStdString();
    }
    // Same dates as the first intra-EU row, but now the exact day is checked and not just its
    // month.
    TPurchaseInvoice p = test::Invoice(QDate(2025, 3, 1));
    p.Transaction = ptrIntraEuGoods;
    p.PurchaseDate = QDate(2025, 1, 10);
    EXPECT_EQ(p.OutputTaxDate(), QDate(2025, 2, 15));
}

TEST(PurchaseVatPeriod, ChosenPeriodOnlyWhenValid)
{
    // A chosen period counts only if both year and month are valid. Month 13, or year 0 beside the
    // valid month 5, falls back to the default period, here the issue month 2025-03.
    TPurchaseInvoice p = test::Invoice(QDate(2025, 3, 10));
    p.VatYear = 2025;
    p.VatMonth = 13;
    EXPECT_EQ(p.GetVatPeriod(), (TPurchaseVatPeriod{2025, 3}));
    p.VatMonth = 5;
    EXPECT_EQ(p.GetVatPeriod(), (TPurchaseVatPeriod{2025, 5}));
    p.VatYear = 0;
    EXPECT_EQ(p.GetVatPeriod(), (TPurchaseVatPeriod{2025, 3}));
}

TEST(PurchaseVatPeriod, DeductionWindow)
{
    struct TCase {
        QDate Issue;
        bool Quarterly, Cash;
        QDate Paid;
        TInvoiceKind Kind;
        QDate Earliest, Latest;
    };
    // Both ends are first days of months. Monthly settlement adds three months, so November 2025
    // ends in February 2026. Quarterly settlement ends with the last month of the second following
    // quarter, so October and November 2025 both end in June 2026, while the earliest month stays
    // the invoice's own. Under the cash method a payment on 6 May moves the whole window to May
    // through August; a payment on 26 February, before the default period, moves nothing.
    const TCase cases[] = {
        {{2025, 11, 5}, false, false, {}, ikVat, {2025, 11, 1}, {2026, 2, 1}},
        {{2025, 11, 5}, true, false, {}, ikVat, {2025, 11, 1}, {2026, 6, 1}},
        {{2025, 10, 5}, true, false, {}, ikVat, {2025, 10, 1}, {2026, 6, 1}},
        {{2025, 3, 5}, false, true, {2025, 5, 6}, ikVat, {2025, 5, 1}, {2025, 8, 1}},
        {{2025, 3, 5}, false, true, {}, ikVat, {2025, 3, 1}, {2025, 6, 1}},
        {{2025, 3, 5}, false, true, {2025, 2, 26}, ikVat, {2025, 3, 1}, {2025, 6, 1}},
        // a correction is not held back by the cash method
        {{2025, 3, 5}, false, true, {2025, 5, 6}, ikCorrection, {2025, 3, 1}, {2025, 6, 1}},
    };
    for (const TCase& c : cases) {
        TPurchaseInvoice p = test::Invoice(c.Issue);
        p.Kind = c.Kind;
        // The initializer is positional: quarterly, cash method, payment date. The two flags are
        // both bool, so swapping them would still compile.
        const TPurchaseDeductionWindow w = p.DeductionWindow({c.Quarterly, c.Cash, c.Paid});
        EXPECT_EQ(w.Earliest, c.Earliest) << c.Issue.toString().toStdString();
        EXPECT_EQ(w.Latest, c.Latest) << c.Issue.toString().toStdString();
    }
}

TEST(PurchaseVatPeriod, CashMethodApplies)
{
    // Either the argument or the document marking is enough to switch the cash method on. A
    // correction or an intra-EU purchase switches it off even when both are set. Kind goes back to
    // ikVat before the transaction changes, so the last result is due to the transaction alone.
    TPurchaseInvoice p = test::Invoice();
    EXPECT_FALSE(p.CashMethodApplies(false));
    EXPECT_TRUE(p.CashMethodApplies(true));
    p.Document = jpdCashMethod;
    EXPECT_TRUE(p.CashMethodApplies(false));
    p.Kind = ikCorrection;
    EXPECT_FALSE(p.CashMethodApplies(true));
    p.Kind = ikVat;
    p.Transaction = ptrIntraEuGoods;
    EXPECT_FALSE(p.CashMethodApplies(true));
}

TEST(PurchaseVatPeriod, DeductionHints)
{
    TPurchaseInvoice p = test::Invoice(QDate(2025, 3, 5));
    EXPECT_EQ(p.DeductionHint({false, true, {}}),
              QStringLiteral("Rozliczenie miesięczne: odliczenie w okresie domyślnym albo w jednym z trzech następnych "
                             "miesięcy - najpóźniej 06.2025 (art. 86 ust. 11). Metoda kasowa: odliczenie dopiero w "
                             "okresie zapłaty (art. 86 ust. 10e) - wpisz zapłatę faktury."));
    // The payment on 6 May moves the base from the first quarter to the second, so the limit two
    // quarters on is 12.2025; counted from March it would be 09.2025.
    EXPECT_EQ(p.DeductionHint({true, true, QDate(2025, 5, 6)}),
              QStringLiteral("Rozliczenie kwartalne: odliczenie w kwartale okresu domyślnego albo w jednym z dwóch "
                             "następnych kwartałów - najpóźniej 12.2025 (art. 86 ust. 11). Metoda kasowa: nie wcześniej "
                             "niż w okresie zapłaty (zapłata 06.05.2025, art. 86 ust. 10e)."));
    p.Transaction = ptrIntraEuGoods;
    EXPECT_EQ(p.DeductionHint({false, false, {}}),
              QStringLiteral("WNT - nabycie towarów z UE: VAT należny K_23 / K_24 za 03.2025 (obowiązek podatkowy - "
                             "art. 20 ust. 5), odliczenie domyślnie w tym samym okresie (art. 86 ust. 10b). Rozliczenie "
                             "miesięczne: odliczenie w okresie domyślnym albo w jednym z trzech następnych miesięcy - "
                             "najpóźniej 06.2025 (art. 86 ust. 11)."));
}

TEST(PurchaseJpk, HalfDeductionReducesNetAndVat)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Paliwo", "23", "1000", "230", pluCost)});
    // Half of 1000 net and half of 230 VAT go to fields 42 and 43. The other 115 of VAT must
    // appear in NonDeductibleVatTotal, so that no tax is lost between the two.
    p.VatDeductionPercent = 50;
    NormalizePurchaseInvoice(p);
    const TJpkAmounts a = p.JpkPurchaseAmounts();
    EXPECT_EQ(a.GetValue(jf42), M("500.00"));
    EXPECT_EQ(a.GetValue(jf43), M("115.00"));
    EXPECT_TRUE(a.GetValue(jf40).IsZero());
    EXPECT_EQ(a.InputTax(), M("115.00"));
    EXPECT_EQ(p.NonDeductibleVatTotal(), M("115.00"));
}

TEST(PurchaseJpk, FixedAssetsAndRatesWithoutTax)
{
    TPurchaseInvoice p = test::Invoice();
    // Amounts are given directly here, without lines. The last argument marks fixed assets, which
    // go to fields 40 and 41, while other purchases go to 42 and 43. The "zw" row carries no tax
    // and is left out, so field 42 stays at 100 and does not become 150.
    p.Amounts = {NewPurchaseAmount(QStringLiteral("23"), M("3000"), M("690"), true),
                 NewPurchaseAmount(QStringLiteral("23"), M("100"), M("23"), false),
                 NewPurchaseAmount(QStringLiteral("zw"), M("50"), M("0"), false)};
    NormalizePurchaseInvoice(p);
    const TJpkAmounts a = p.JpkPurchaseAmounts();
    EXPECT_EQ(a.GetValue(jf40), M("3000"));
    EXPECT_EQ(a.GetValue(jf41), M("690"));
    EXPECT_EQ(a.GetValue(jf42), M("100"));
    EXPECT_EQ(a.GetValue(jf43), M("23"));
    EXPECT_TRUE(p.JpkOutputTaxAmounts().IsEmpty());
}

TEST(PurchaseJpk, LineOverridesWorkByGroups)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Biuro", "23", "1000", "230", pluCost),
                                                 Line("Paliwo", "23", "200", "46", pluCost)});
    // OwnSettlement makes the line use its own percentage in place of the invoice's. At 0% both
    // its net 200 and its VAT 46 stay out of fields 42 and 43, and the 46 is counted as
    // non-deductible.
    p.Lines[1].OwnSettlement = true;
    p.Lines[1].VatDeductionPercent = 0;
    NormalizePurchaseInvoice(p);
    EXPECT_TRUE(p.HasLineSettlementOverrides());
    const TJpkAmounts a = p.JpkPurchaseAmounts();
    EXPECT_EQ(a.GetValue(jf42), M("1000"));
    EXPECT_EQ(a.GetValue(jf43), M("230"));
    EXPECT_EQ(p.NonDeductibleVatTotal(), M("46"));
}

TEST(PurchaseJpk, SelfAssessedImportOfServicesInEuro)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Licencja", "23", "1000", "0", pluCost)});
    p.Transaction = ptrServicesImport;
    p.CurrencyCode = QStringLiteral("EUR");
    p.ExchangeRate = 4.25;
    // The supplier charged no VAT, so the buyer works it out: 1000 EUR at 4.25 is 4250.00 PLN, and
    // 23% of that is 977.50. This is read before the invoice is normalized with its new
    // transaction and rate, so the output side must not depend on that call.
    const TJpkAmounts out = p.JpkOutputTaxAmounts();
    EXPECT_EQ(out.GetValue(jf27), M("4250.00"));
    EXPECT_EQ(out.GetValue(jf28), M("977.50"));
    EXPECT_EQ(out.OutputTax(), M("977.50"));
    NormalizePurchaseInvoice(p);
    const TJpkAmounts in = p.JpkPurchaseAmounts();
    EXPECT_EQ(in.GetValue(jf42), M("4250.00"));
    EXPECT_EQ(in.GetValue(jf43), M("977.50"));
    const TPurchaseTotalsPln totals = p.TotalsPln();
    EXPECT_EQ(totals.Net, M("4250.00"));
    EXPECT_EQ(totals.Vat, M("977.50"));
    // Gross equals net because the self-assessed VAT is not owed to the supplier; adding it would
    // give 5227.50.
    EXPECT_EQ(totals.Gross, M("4250.00"));
}

TEST(PurchaseVatHints, SuggestedTransactionAndForeignSupplier)
{
    // The second argument tells goods from services. The country code is trimmed and matched in
    // either case, and an empty one counts as domestic.
    EXPECT_EQ(SuggestPurchaseTransaction(QStringLiteral(" pl "), true), ptrDomestic);
    EXPECT_EQ(SuggestPurchaseTransaction(QString(), false), ptrDomestic);
    EXPECT_EQ(SuggestPurchaseTransaction(QStringLiteral("de"), true), ptrIntraEuGoods);
    EXPECT_EQ(SuggestPurchaseTransaction(QStringLiteral("GR"), false), ptrServicesImportEu);
    EXPECT_EQ(SuggestPurchaseTransaction(QStringLiteral("US"), true), ptrGoodsImport);
    EXPECT_EQ(SuggestPurchaseTransaction(QStringLiteral("US"), false), ptrServicesImport);

    // The hint appears for a foreign supplier while no line carries Polish VAT. The use of the
    // line picks the example in the text: cost suggests a services import, goods a goods import.
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Hosting", "np I", "100", "0", pluCost)});
    p.SupplierCountry = QStringLiteral("US");
    EXPECT_EQ(p.ForeignSupplierHint(),
              QStringLiteral("Dostawca z zagranicy bez polskiego VAT - jeśli podatek nalicza nabywca, wybierz rodzaj "
                             "transakcji (np. Import usług spoza UE)."));
    p.Lines[0].Use = pluGoods;
    EXPECT_EQ(p.ForeignSupplierHint(),
              QStringLiteral("Dostawca z zagranicy bez polskiego VAT - jeśli podatek nalicza nabywca, wybierz rodzaj "
                             "transakcji (np. Import towarów (IMP))."));
    // One line with Polish VAT is enough to silence the hint, even beside the untaxed one.
    p.Lines.append(Line("Cło", "23", "10", "2.30"));
    EXPECT_TRUE(p.ForeignSupplierHint().isEmpty());
}

} // namespace
} // namespace vendaro
