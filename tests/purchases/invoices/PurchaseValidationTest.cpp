/*
 * Pins down ValidatePurchaseInvoice, which returns the message of the first failed check, or an
 * empty text when the invoice passes. The table tests take a fresh ValidInvoice, spoil or stretch
 * it with one small change and compare the answer; FirstFailedCheck also makes sure that the
 * invoice itself stays untouched. PassingEdges holds the values that are still allowed, often
 * right beside a refused one. The last tests cover what the table does not: the state of the
 * invoice, the settlement options passed as the second argument, and an invoice that has amounts
 * but no lines.
 */
#include "purchases/invoices/PurchaseValidation.h"
#include "purchases/invoices/PurchaseTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro {
namespace {

using test::Line;
using test::M;

// An approved invoice that passes every check.
TPurchaseInvoice ValidInvoice()
{
    // The cases rely on this layout: Lines[0] is at 23% with VAT, Lines[1] is at zw without it,
    // and messages count from 1, so Lines[1] is "pozycja 2". The date is both issue and receipt,
    // which makes 03.2026 the earliest period of deduction.
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Papier", "23", "100", "23"), Line("Książki", "zw", "40", "0")},
                                                QDate(2026, 3, 10));
    NormalizePurchaseInvoice(p);
    return p;
}

// One row of a table test: a name for the failure output, the change made to a valid invoice and
// the expected message. The message is UTF-8 text; rows that should pass leave it empty.
struct TCase {
    const char* Name;
    std::function<void(TPurchaseInvoice&)> Change;
    const char* Message;
};

TEST(PurchaseValidation, ValidInvoicePasses)
{
    // The empty options stand for a monthly settlement without the cash method.
    EXPECT_EQ(ValidatePurchaseInvoice(ValidInvoice(), {}), QString());
}

TEST(PurchaseValidation, FirstFailedCheck)
{
    // Each change should break one rule only, or else the message depends on the order of the
    // checks. The last row breaks two on purpose to fix that order.
    const QList<TCase> cases = {
        {"company", [](TPurchaseInvoice& p) { p.CompanyId = 0; }, "Wybierz firmę, której dotyczy faktura zakupu."},
        {"number", [](TPurchaseInvoice& p) { p.Number = QStringLiteral("  "); }, "Podaj numer faktury zakupu."},
        {"supplier", [](TPurchaseInvoice& p) { p.SupplierName.clear(); }, "Podaj dostawcę (nazwę z faktury)."},
        {"issue date", [](TPurchaseInvoice& p) { p.IssueDate = QDate(); }, "Podaj datę wystawienia faktury."},
        {"markup",
         [](TPurchaseInvoice& p) {
             p.HasProjectMarkup = true;
             // One hundredth above the limit; exactly 1000 passes in PassingEdges.
             p.ProjectMarkup = M("1000.01");
         },
         "Narzut refaktury (projekt): od 0 do 1000%."},
        {"ksef number",
         [](TPurchaseInvoice& p) {
             // This marker promises a number, so an empty one is refused; with jkmOutsideKsef the
             // number is not checked at all.
             p.KsefMarker = jkmKsefNumber;
             p.KsefNumber.clear();
         },
         "Numer KSeF ma niepoprawny zapis (NIP-RRRRMMDD-12 znaków-2 znaki) - popraw go albo zostaw puste pole (faktura z "
         "KSeF bez numeru)."},
        {"rejected", [](TPurchaseInvoice& p) { p.Rejected = true; },
         "Faktura jest odrzucona - przywróć ją na liście faktur zakupu, zanim ją zatwierdzisz."},
        {"receipt", [](TPurchaseInvoice& p) { p.ReceiptDate = QDate(); },
         "Podaj datę wpływu faktury - od niej zależy okres odliczenia VAT."},
        {"receipt before issue", [](TPurchaseInvoice& p) { p.ReceiptDate = QDate(2026, 3, 9); },
         "Data wpływu nie może być wcześniejsza niż data wystawienia faktury."},
        {"corrected number", [](TPurchaseInvoice& p) { p.Kind = ikCorrection; }, "Podaj numer faktury korygowanej."},
        {"rate", [](TPurchaseInvoice& p) { p.CurrencyCode = QStringLiteral("EUR"); },
         "Podaj kurs waluty EUR (kurs z dnia poprzedzającego obowiązek podatkowy)."},
        {"deduction", [](TPurchaseInvoice& p) { p.VatDeductionPercent = 60; },
         "Odliczenie VAT: 100%, 50% (samochód osobowy używany także prywatnie) albo 0%."},
        {"line proportion",
         [](TPurchaseInvoice& p) {
             // The line's own percentage is set together with OwnSettlement. With VatProportion
             // any value from 0 to 100 is allowed, so 101 is the first whole number refused.
             p.Lines[1].OwnSettlement = true;
             p.Lines[1].VatProportion = true;
             p.Lines[1].VatDeductionPercent = 101;
         },
         "Pozycja 2 - odliczenie VAT według proporcji: od 0 do 100%."},
        {"line deduction",
         [](TPurchaseInvoice& p) {
             // Without VatProportion only 100, 50 and 0 are accepted, so 75 fails here although it
             // would be a valid proportion.
             p.Lines[1].OwnSettlement = true;
             p.Lines[1].VatDeductionPercent = 75;
         },
         "Pozycja 2 - odliczenie VAT: 100%, 50% (samochód osobowy używany także prywatnie) albo 0%."},
        {"no lines",
         [](TPurchaseInvoice& p) {
             // Both lists are emptied, because an invoice with amounts alone still gets lines made
             // from them for the check.
             p.Lines.clear();
             p.Amounts.clear();
         },
         "Dodaj pozycje faktury (nazwa, kwoty netto i VAT w stawce)."},
        {"line name", [](TPurchaseInvoice& p) { p.Lines[1].Name = QStringLiteral(" "); }, "Podaj nazwę pozycji 2."},
        {"line rate", [](TPurchaseInvoice& p) { p.Lines[1].Rate = QStringLiteral("17"); },
         "Nieznana stawka VAT „17” (pozycja 2)."},
        {"vat at zw", [](TPurchaseInvoice& p) { p.Lines[1].Vat = M("0.01"); },
         "W stawce zw nie ma podatku VAT - wpisz 0 (pozycja 2)."},
        {"negative", [](TPurchaseInvoice& p) { p.Lines[0].Net = M("-1.00"); },
         "Kwoty faktury nie mogą być ujemne - zmniejszenie kwot ujmuje się fakturą korygującą."},
        {"capitalised without assets",
         [](TPurchaseInvoice& p) {
             // Neither line is a fixed asset, so there is nothing whose value the shipping cost
             // could raise.
             p.Lines[0].Use = pluShipping;
             p.Lines[0].Capitalize = true;
         },
         "Pozycja 1 (koszt przesyłki) jest doliczana do wartości środka trwałego, a na fakturze nie ma pozycji ŚT ani "
         "WNiP - zmień przeznaczenie albo odznacz doliczanie."},
        {"capitalised to a non-asset",
         [](TPurchaseInvoice& p) {
             p.Lines[0].Use = pluInsurance;
             p.Lines[0].Capitalize = true;
             // The invoice does have an asset, the machine at position 3, so the previous check is
             // satisfied. The fault is that the insurance points at position 2, the books.
             p.Lines[0].AssetPosition = 2;
             p.Lines.append(Line("Maszyna", "23", "1000", "230", pluFixedAsset));
             p.Lines[2].Position = 3;
         },
         "Pozycja 1: wskazana pozycja 2 nie jest środkiem trwałym ani WNiP."},
        {"part amount",
         [](TPurchaseInvoice& p) {
             // The parts add up to the line's net of 100, so only the zero amount of the second
             // part can be refused.
             p.Lines[0].Parts = {TPurchaseLinePart::Make(plpCapital, M("100")), TPurchaseLinePart::Make(plpOc, M("0"))};
         },
         "Pozycja 1: składnik „ubezpieczenie OC” ma niepoprawną kwotę."},
        {"parts sum",
         [](TPurchaseInvoice& p) {
             // The parts give 800 + 199.99 = 999.99 against a net of 1000.00: a difference of 0.01
             // is enough. The VAT is raised to 230 to stay at 23% of the new net.
             p.Lines[0].Net = M("1000");
             p.Lines[0].Vat = M("230");
             p.Lines[0].Parts = {TPurchaseLinePart::Make(plpCapital, M("800")),
                                 TPurchaseLinePart::Make(plpInterest, M("199.99"))};
         },
         "Pozycja 1: suma składników (999,99) różni się od netto pozycji (1 000,00) - popraw składniki."},
        {"MK on self-assessed",
         [](TPurchaseInvoice& p) {
             p.Transaction = ptrBuyerLiable;
             p.Document = jpdCashMethod;
         },
         "Dostawa - nabywca podatnikiem (art. 17 ust. 1 pkt 5): dowód MK nie dotyczy transakcji, w której podatek "
         "nalicza nabywca."},
        {"self-assessed rate",
         [](TPurchaseInvoice& p) { p.Transaction = ptrServicesImport; },
         "Pozycja 2: przy transakcji „Import usług spoza UE” podaj stawkę VAT obowiązującą w Polsce (np. 23) - podatek "
         "należny i naliczony nalicza nabywca."},
        {"EU country",
         [](TPurchaseInvoice& p) {
             // The zw line has to go first: in a self-assessed transaction its rate is refused
             // before the supplier's country is looked at.
             p.Lines.removeAt(1);
             p.Transaction = ptrIntraEuGoods;
             // PL does not count as the country of an EU supplier, because the purchase has to
             // come from another member state.
             p.SupplierCountry = QStringLiteral("PL");
             p.SupplierTaxId = QStringLiteral("123");
         },
         "WNT - nabycie towarów z UE: podaj kraj UE dostawcy (np. DE) i jego numer VAT UE."},
        {"foreign country",
         [](TPurchaseInvoice& p) {
             // The same transaction as in the "self-assessed rate" case, but without the zw line,
             // so the check gets as far as the missing foreign country.
             p.Lines.removeAt(1);
             p.Transaction = ptrServicesImport;
         },
         "Import usług spoza UE: dostawca jest z zagranicy - podaj kod kraju dostawcy (np. US)."},
        {"period too early",
         [](TPurchaseInvoice& p) {
             // The invoice was received in March, so January lies before the right to deduct
             // arose.
             p.VatYear = 2026;
             p.VatMonth = 1;
         },
         "Okres odliczenia 01.2026 jest wcześniejszy niż okres otrzymania faktury i obowiązku podatkowego (03.2026)."},
        {"period too late",
         [](TPurchaseInvoice& p) {
             // March plus three months makes June the last period; July is one too late, while
             // June passes in PassingEdges.
             p.VatYear = 2026;
             p.VatMonth = 7;
         },
         "Odliczenie można przesunąć najwyżej do 06.2026 (rozliczenie miesięczne: najwyżej o 3 następne miesiące, art. "
         "86 ust. 11) - później tylko korektą deklaracji za okres, w którym powstało prawo do odliczenia."},
        // the first failure wins: a missing number before a missing receipt date
        {"order",
         [](TPurchaseInvoice& p) {
             p.ReceiptDate = QDate();
             p.Number.clear();
         },
         "Podaj numer faktury zakupu."},
    };
    for (const TCase& c : cases) {
        // Built anew for each row, so that no change carries over to the next one.
        TPurchaseInvoice p = ValidInvoice();
        c.Change(p);
        // The copy is taken after the change, so the comparison below shows what the validation
        // did to the invoice, not what the case did.
        const TPurchaseInvoice before = p;
        EXPECT_EQ(ValidatePurchaseInvoice(p, {}), QString::fromUtf8(c.Message)) << c.Name;
        EXPECT_EQ(p, before) << c.Name;
    }
}

TEST(PurchaseValidation, PassingEdges)
{
    const QList<TCase> cases = {
        {"markup 1000",
         [](TPurchaseInvoice& p) {
             p.HasProjectMarkup = true;
             p.ProjectMarkup = M("1000");
         },
         ""},
        {"outside KSeF with any number",
         [](TPurchaseInvoice& p) {
             // The text is no KSeF number at all, yet it passes, as the format matters only with
             // the marker jkmKsefNumber.
             p.KsefMarker = jkmOutsideKsef;
             p.KsefNumber = QStringLiteral("abc");
         },
         ""},
        {"valid KSeF number",
         [](TPurchaseInvoice& p) {
             p.KsefMarker = jkmKsefNumber;
             // Follows the pattern from the message: ten digits, a date, twelve characters and
             // two. The date in it is from 2025 and the invoice from 2026, so the two are not
             // compared.
             p.KsefNumber = QStringLiteral("5265877635-20250826-0100001AF629-AF");
         },
         ""},
        {"correction with negative amounts",
         [](TPurchaseInvoice& p) {
             // Negative amounts, refused on an ordinary invoice, are allowed on a correction,
             // which in turn must name the corrected invoice.
             p.Kind = ikCorrection;
             p.CorrectedNumber = QStringLiteral("FV/0/2026");
             p.Lines[0].Net = M("-100");
             p.Lines[0].Vat = M("-23");
         },
         ""},
        {"23 with no VAT", [](TPurchaseInvoice& p) { p.Lines[0].Vat = Money(); }, ""},
        {"intra-EU from GR",
         [](TPurchaseInvoice& p) {
             p.Lines.removeAt(1);
             p.Transaction = ptrIntraEuGoods;
             // Greece has the country code GR but the prefix EL in its VAT numbers, so the two may
             // differ here.
             p.SupplierCountry = QStringLiteral("GR");
             p.SupplierTaxId = QStringLiteral("EL123456789");
         },
         ""},
        {"period within the window",
         [](TPurchaseInvoice& p) {
             p.VatYear = 2026;
             // The last month allowed for an invoice received in March.
             p.VatMonth = 6;
         },
         ""},
    };
    for (const TCase& c : cases) {
        TPurchaseInvoice p = ValidInvoice();
        c.Change(p);
        EXPECT_EQ(ValidatePurchaseInvoice(p, {}), QString()) << c.Name;
    }
}

TEST(PurchaseValidation, InvoiceToCheckNeedsOnlyItsHeader)
{
    // Starts from a bare invoice instead of ValidInvoice: it has no lines, amounts or receipt date
    // and is even rejected, and still passes while its state is pstToCheck.
    TPurchaseInvoice p;
    p.CompanyId = 1;
    p.State = pstToCheck;
    p.Number = QStringLiteral("1");
    p.SupplierName = QStringLiteral("X");
    p.IssueDate = QDate(2026, 1, 5);
    p.KsefMarker = jkmOutsideKsef;
    p.Rejected = true;
    EXPECT_EQ(ValidatePurchaseInvoice(p, {}), QString());
    // The same invoice meets the full checks once it is to be approved. The rejection is reported
    // first; when it is lifted, the missing receipt date comes next.
    p.State = pstApproved;
    EXPECT_EQ(ValidatePurchaseInvoice(p, {}),
              QStringLiteral("Faktura jest odrzucona - przywróć ją na liście faktur zakupu, zanim ją zatwierdzisz."));
    p.Rejected = false;
    EXPECT_EQ(ValidatePurchaseInvoice(p, {}),
              QStringLiteral("Podaj datę wpływu faktury - od niej zależy okres odliczenia VAT."));
}

TEST(PurchaseValidation, CashMethodPeriodReason)
{
    TPurchaseInvoice p = ValidInvoice();
    p.VatYear = 2026;
    p.VatMonth = 3;
    // March is the month of receipt and would do by itself. With the cash method the payment on 6
    // May 2026 decides, so the earliest period moves to 05.2026.
    EXPECT_EQ(ValidatePurchaseInvoice(p, {false, true, QDate(2026, 5, 6)}),
              QStringLiteral("Okres odliczenia 03.2026 jest wcześniejszy niż okres zapłaty faktury - metoda kasowa, art. "
                             "86 ust. 10e (05.2026)."));
    // With quarterly settlement March belongs to the first quarter, and the two following quarters
    // end in September, so October is the first month refused.
    p.VatMonth = 10;
    EXPECT_EQ(ValidatePurchaseInvoice(p, {true, false, {}}),
              QStringLiteral("Odliczenie można przesunąć najwyżej do 09.2026 (rozliczenie kwartalne: dwa następne kwartały, "
                             "art. 86 ust. 11) - później tylko korektą deklaracji za okres, w którym powstało prawo do "
                             "odliczenia."));
}

TEST(PurchaseValidation, AmountsOnlyInvoiceGetsLinesOnACopy)
{
    TPurchaseInvoice p = test::Invoice();
    // The amount carries VAT of 1 at the rate zw, so that a check made on lines has something to
    // refuse.
    p.Amounts = {NewPurchaseAmount(QStringLiteral("zw"), M("10"), M("1"), false)};
    EXPECT_EQ(ValidatePurchaseInvoice(p, {}), QStringLiteral("W stawce zw nie ma podatku VAT - wpisz 0 (pozycja 1)."));
    // The message speaks of "pozycja 1", a line that existed only during the check; the caller's
    // invoice must still have none.
    EXPECT_TRUE(p.Lines.isEmpty());
}

} // namespace
} // namespace vendaro
