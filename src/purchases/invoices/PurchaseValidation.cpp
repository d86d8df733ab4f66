/*
 * Decides whether a purchase invoice is acceptable by running checks in a fixed order and
 * returning the message of the first that fails. The header comes first, and an invoice in
 * pstToCheck stops there. Other states go on to dates, exchange rate and deduction percentages,
 * then to the lines, the rules of the transaction kind and the chosen VAT period. The line checks
 * work on a copy whose lines are rebuilt from the amounts, and the period check relies on the
 * deduction window that the invoice computes from the company's VAT rules.
 */
#include "purchases/invoices/PurchaseValidation.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/TaxIdentifiers.h"

namespace vendaro {

namespace {

// Lines settled by proportion are held to the range 0 to 100 instead, so 73 can pass there but not
// here.
bool IsDeductionPercent(int percent)
{
    return percent == 0 || percent == 50 || percent == 100;
}

// Runs whatever the state. Text fields are trimmed before the test, so a number made of spaces
// counts as missing.
QString CheckHeader(const TPurchaseInvoice& p)
{
    if (p.CompanyId <= 0)
        return QStringLiteral("Wybierz firmę, której dotyczy faktura zakupu.");
    if (p.Number.trimmed().isEmpty())
        return QStringLiteral("Podaj numer faktury zakupu.");
    if (p.SupplierName.trimmed().isEmpty())
        return QStringLiteral("Podaj dostawcę (nazwę z faktury).");
    if (!p.IssueDate.isValid())
        return QStringLiteral("Podaj datę wystawienia faktury.");
    // Both limits are inclusive: 0 and 1000 pass, 1000.01 does not. The value is ignored while
    // HasProjectMarkup is off.
    if (p.HasProjectMarkup && (p.ProjectMarkup < Money() || p.ProjectMarkup > Money::FromInt(1000)))
        return Format(QStringLiteral("Narzut refaktury (projekt): od 0 do %d%%."), 1000);
    if (p.KsefMarker == jkmKsefNumber && !IsValidKsefNumber(p.KsefNumber.trimmed()))
        return QStringLiteral("Numer KSeF ma niepoprawny zapis (NIP-RRRRMMDD-12 znaków-2 znaki) - popraw go albo "
                              "zostaw puste pole (faktura z KSeF bez numeru).");
    // The rejected flag blocks approval alone; a rejected invoice in another state passes this
    // check.
    if (p.Rejected && p.State == pstApproved)
        return QStringLiteral(
            "Faktura jest odrzucona - przywróć ją na liście faktur zakupu, zanim ją zatwierdzisz.");
    return {};
}

// Needs the whole invoice besides the line, because the sign rule depends on the invoice kind and
// an asset link is looked up among the sibling lines.
QString CheckLine(const TPurchaseInvoice& p, const TPurchaseLine& line, int index)
{
    const int pos = line.Position;
    if (line.Name.trimmed().isEmpty())
        return Format(QStringLiteral("Podaj nazwę pozycji %d."), pos);
    if (!IsValidVatRate(line.Rate))
        return Format(QStringLiteral("Nieznana stawka VAT „%s” (pozycja %d)."), line.Rate, pos);
    // A rate that is not positive cannot carry tax, so even 0.01 of VAT on such a line is refused.
    if (!line.HasPositiveRate() && !line.Vat.IsZero())
        return Format(QStringLiteral("W stawce %s nie ma podatku VAT - wpisz 0 (pozycja %d)."), line.Rate, pos);
    // Corrections are exempt because they express a decrease as negative amounts.
    if (!IsCorrectionKind(p.Kind) && (line.Net < Money() || line.Vat < Money()))
        return QStringLiteral("Kwoty faktury nie mogą być ujemne - zmniejszenie kwot ujmuje się fakturą korygującą.");
    // A line that adds to an asset's value needs an asset line on the same invoice to receive it.
    if (line.AddsToAssetValue()) {
        if (AssetLineIndexes(p.Lines).isEmpty())
            return Format(QStringLiteral("Pozycja %d (%s) jest doliczana do wartości środka trwałego, a na fakturze nie "
                                         "ma pozycji ŚT ani WNiP - zmień przeznaczenie albo odznacz doliczanie."),
                          pos, PurchaseLineUseCaption(line.Use));
        // AssetPosition 0 names no particular target, so having some asset line is enough.
        // Otherwise the position must exist and belong to an asset line; the index is tested
        // before it is used to read Lines.
        if (line.AssetPosition != 0) {
            const int target = IndexOfPurchaseLinePosition(p.Lines, line.AssetPosition);
            if (target < 0 || !IsAssetLineUse(p.Lines[target].Use))
                return Format(QStringLiteral("Pozycja %d: wskazana pozycja %d nie jest środkiem trwałym ani WNiP."),
                              pos, line.AssetPosition);
        }
    }
    // Splitting a line into parts is optional. A part's net may be negative but not zero, while
    // its insured value may be zero but not negative.
    if (!line.Parts.isEmpty()) {
        Money sum;
        for (const TPurchaseLinePart& part : line.Parts) {
            if (part.Net.IsZero() || part.InsuredValue < Money())
                return Format(QStringLiteral("Pozycja %d: składnik „%s” ma niepoprawną kwotę."), pos,
                              PurchaseLinePartKindCaption(part.Kind));
            sum += part.Net;
        }
        // The comparison is exact, with no tolerance: parts of 60.00 and 39.99 on a line of 100.00
        // net are refused.
        if (sum != line.Net)
            return Format(QStringLiteral("Pozycja %d: suma składników (%s) różni się od netto pozycji (%s) - popraw "
                                         "składniki."),
                          pos, FormatAmountPl(sum), FormatAmountPl(line.Net));
    }
    Q_UNUSED(index);
    return {};
}

} // namespace

QString ValidatePurchaseInvoice(const TPurchaseInvoice& invoice, const TPurchaseVatRules& rules)
{
    QString message = CheckHeader(invoice);
    // One return serves both outcomes: a header error, or the empty message of a pstToCheck
    // invoice whose header passed.
    if (!message.isEmpty() || invoice.State == pstToCheck)
        return message;

    const TPurchaseInvoice& p = invoice;
    if (!p.ReceiptDate.isValid())
        return QStringLiteral("Podaj datę wpływu faktury - od niej zależy okres odliczenia VAT.");
    // Receipt on the day of issue is accepted.
    if (p.ReceiptDate < p.IssueDate)
        return QStringLiteral("Data wpływu nie może być wcześniejsza niż data wystawienia faktury.");
    if (IsCorrectionKind(p.Kind) && p.CorrectedNumber.trimmed().isEmpty())
        return QStringLiteral("Podaj numer faktury korygowanej.");
    if (p.IsForeignCurrency() && !(p.ExchangeRate > 0))
        return Format(QStringLiteral("Podaj kurs waluty %s (kurs z dnia poprzedzającego obowiązek podatkowy)."),
                      p.CurrencyCode);
    if (!IsDeductionPercent(p.VatDeductionPercent))
        return QStringLiteral("Odliczenie VAT: 100%, 50% (samochód osobowy używany także prywatnie) albo 0%.");
    // Lines without their own settlement follow the invoice percentage tested just above, so their
    // own percentage is not looked at.
    for (const TPurchaseLine& line : p.Lines) {
        if (!line.OwnSettlement)
            continue;
        if (line.VatProportion) {
            if (line.VatDeductionPercent < 0 || line.VatDeductionPercent > 100)
                return Format(QStringLiteral("Pozycja %d - odliczenie VAT według proporcji: od 0 do 100%%."),
                              line.Position);
        } else if (!IsDeductionPercent(line.VatDeductionPercent)) {
            return Format(QStringLiteral("Pozycja %d - odliczenie VAT: 100%%, 50%% (samochód osobowy używany także "
                                         "prywatnie) albo 0%%."),
                          line.Position);
        }
    }

    // Rebuilding changes the object it is called on, hence the copy. An invoice entered as amounts
    // alone can thus go through the same line checks.
    TPurchaseInvoice copy = invoice;
    copy.RebuildLinesFromAmounts();
    if (copy.Lines.isEmpty())
        return QStringLiteral("Dodaj pozycje faktury (nazwa, kwoty netto i VAT w stawce).");
    for (int i = 0; i < copy.Lines.size(); ++i) {
        // The copy is passed, not the original, so that asset positions are resolved among the
        // same rebuilt lines.
        message = CheckLine(copy, copy.Lines[i], i);
        if (!message.isEmpty())
            return message;
    }

    const QString transaction = PurchaseTransactionCaption(p.Transaction);
    // Here the buyer computes the tax, so each line needs a positive rate to compute it from; a
    // zero or exempt rate would give no tax.
    if (IsSelfAssessedTransaction(p.Transaction)) {
        if (p.Document == jpdCashMethod || p.Document == jpdFlatRateFarmer)
            return Format(QStringLiteral("%s: dowód %s nie dotyczy transakcji, w której podatek nalicza nabywca."),
                          transaction, JpkPurchaseDocumentCode(p.Document));
        for (const TPurchaseLine& line : copy.Lines)
            if (!line.HasPositiveRate())
                return Format(QStringLiteral("Pozycja %d: przy transakcji „%s” podaj stawkę VAT obowiązującą w Polsce "
                                             "(np. 23) - podatek należny i naliczony nalicza nabywca."),
                              line.Position, transaction);
    }

    // Greece is GR in ISO codes but EL in EU VAT numbers, so it is converted before the EU lookup.
    QString country = p.SupplierCountry.trimmed().toUpper();
    if (country == QLatin1String("GR"))
        country = QStringLiteral("EL");
    // The tax number is tested for presence, not for its format.
    if (p.Transaction == ptrIntraEuGoods || p.Transaction == ptrServicesImportEu) {
        if (!IsViesCountry(country) || country == QLatin1String("PL") || p.SupplierTaxId.trimmed().isEmpty())
            return Format(QStringLiteral("%s: podaj kraj UE dostawcy (np. DE) i jego numer VAT UE."), transaction);
    } else if (p.Transaction == ptrServicesImport || p.Transaction == ptrBuyerLiable) {
        // Any country code other than PL is accepted here, including those of EU members.
        if (country.isEmpty() || country == QLatin1String("PL"))
            return Format(QStringLiteral("%s: dostawca jest z zagranicy - podaj kod kraju dostawcy (np. US)."),
                          transaction);
    }

    // VatYear 0 means that no period was chosen, and the window is then not tested.
    if (p.VatYear != 0) {
        const TPurchaseDeductionWindow window = p.DeductionWindow(rules);
        const TPurchaseVatPeriod inForce = p.GetVatPeriod();
        const TPurchaseVatPeriod byDefault = p.DefaultVatPeriod();
        const QDate first = inForce.FirstDay();
        // Periods are compared by their first day. With a default of March, a first payment in May
        // and the cash method in force, the window opens on 1 May and a chosen April is refused.
        if (window.Earliest.isValid() && first < window.Earliest) {
            // A window that opens after the default period can only have been moved by the payment
            // date, which tells the two reasons apart.
            const QString reason = byDefault.FirstDay() < window.Earliest
                ? QStringLiteral("okres zapłaty faktury - metoda kasowa, art. 86 ust. 10e")
                : QStringLiteral("okres otrzymania faktury i obowiązku podatkowego");
            return Format(QStringLiteral("Okres odliczenia %s jest wcześniejszy niż %s (%s)."),
                          PurchasePeriodText(inForce.Year, inForce.Month), reason,
                          PurchasePeriodText(window.Earliest.year(), window.Earliest.month()));
        }
        // The last month itself is allowed: with Latest on 1 June, June passes and July does not.
        if (window.Latest.isValid() && first > window.Latest)
            return Format(QStringLiteral("Odliczenie można przesunąć najwyżej do %s (%s) - później tylko korektą "
                                         "deklaracji za okres, w którym powstało prawo do odliczenia."),
                          PurchasePeriodText(window.Latest.year(), window.Latest.month()),
                          rules.Quarterly
                              ? QStringLiteral("rozliczenie kwartalne: dwa następne kwartały, art. 86 ust. 11")
                              : QStringLiteral("rozliczenie miesięczne: najwyżej o 3 następne miesiące, art. 86 ust. 11"));
    }
    return {};
}

} // namespace vendaro
