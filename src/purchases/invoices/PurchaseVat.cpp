// The VAT periods of a purchase (default, chosen, allowed window, cash method),
// the JPK_V7 amounts it contributes, and the hints the purchase editor shows.
#include "purchases/invoices/Purchase.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/TaxIdentifiers.h"

namespace vendaro {

namespace {

// An invalid date gives an empty period, whose Year of 0 is what DeductionWindow takes as having
// no date.
TPurchaseVatPeriod PeriodOf(const QDate& date)
{
    return date.isValid() ? TPurchaseVatPeriod{date.year(), date.month()} : TPurchaseVatPeriod{};
}

// Reduces a date to its month, so that comparing two results compares months and ignores the day.
// An invalid date stays invalid.
QDate FirstDayOf(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

// Net is converted at the invoice rate, unlike VAT, which AmountVatPln reads from a stored amount.
Money AmountNetPln(const TPurchaseInvoice& invoice, const TPurchaseAmount& amount)
{
    return invoice.IsForeignCurrency() ? PurchaseToPln(amount.Net, invoice.ExchangeRate) : amount.Net;
}

// The VAT of a foreign invoice comes from VatPln as recorded and is not recalculated from the
// rate, so VatPln must be filled before these amounts are reported.
Money AmountVatPln(const TPurchaseInvoice& invoice, const TPurchaseAmount& amount)
{
    return invoice.IsForeignCurrency() ? amount.VatPln : amount.Vat;
}

QString CountryKey(const QString& country)
{
    QString key = country.trimmed().toUpper();
    if (key == QLatin1String("GR"))
        key = QStringLiteral("EL");
    return key;
}

} // namespace

// Month 3 of 2024 gives "03.2024". A year or month out of range gives empty text, so an empty
// period prints as nothing.
QString PurchasePeriodText(int year, int month)
{
    if (year < 1 || month < 1 || month > 12)
        return {};
    return FormatInvariant(QStringLiteral("%.2d.%d"), month, year);
}

// For intra-EU goods the tax date is the issue date, but no later than the 15th of the month after
// the purchase. Goods bought on 20 March have the limit 15 April: an invoice of 2 April counts on
// 2 April, one of 28 April on 15 April. If either date is missing, or for other transactions, the
// event date is used.
QDate TPurchaseInvoice::OutputTaxDate() const
{
    if (Transaction == ptrIntraEuGoods && PurchaseDate.isValid() && IssueDate.isValid()) {
        const QDate fifteenth = FirstDayOf(PurchaseDate).addMonths(1).addDays(14);
        return std::min(IssueDate, fifteenth);
    }
    return EventDate();
}

TPurchaseVatPeriod TPurchaseInvoice::OutputTaxPeriod() const
{
    return PeriodOf(OutputTaxDate());
}

// Picks the later month of receipt and event, since deduction needs both the invoice and the tax
// obligation. An event on 28 March with receipt on 2 April gives April. With one date missing the
// other decides; with neither the period is empty.
TPurchaseVatPeriod TPurchaseInvoice::DefaultVatPeriod() const
{
    // Self-assessed tax is deducted in the period where it is due, so the receipt date plays no
    // part.
    if (IsSelfAssessedTransaction(Transaction))
        return OutputTaxPeriod();
    const QDate event = EventDate();
    if (ReceiptDate.isValid() && (!event.isValid() || FirstDayOf(ReceiptDate) > FirstDayOf(event)))
        return PeriodOf(ReceiptDate);
    return PeriodOf(event);
}

// The chosen period counts only when it has both a year and a month from 1 to 12; otherwise the
// default is in force.
TPurchaseVatPeriod TPurchaseInvoice::GetVatPeriod() const
{
    if (VatYear != 0 && VatMonth >= 1 && VatMonth <= 12)
        return {VatYear, VatMonth};
    return DefaultVatPeriod();
}

// Either the company or the document can bring in the cash method, but corrections and
// self-assessed transactions stay outside it.
bool TPurchaseInvoice::CashMethodApplies(bool companyCashMethod) const
{
    return (companyCashMethod || Document == jpdCashMethod) && !IsCorrectionKind(Kind)
        && !IsSelfAssessedTransaction(Transaction);
}

// Both ends are first days of months and inclusive. Latest is counted from Earliest, so the cash
// method shift must come before it.
TPurchaseDeductionWindow TPurchaseInvoice::DeductionWindow(const TPurchaseVatRules& rules) const
{
    TPurchaseDeductionWindow window;
    const TPurchaseVatPeriod period = DefaultVatPeriod();
    if (period.Year == 0)
        return window; // no date to start from
    window.Earliest = period.FirstDay();
    // Payment can only move the start forward; one made in or before the default month changes
    // nothing. While no payment date is known, the start stays at the default period.
    if (CashMethodApplies(rules.CashMethod) && rules.FirstPaymentDate.isValid()
        && FirstDayOf(rules.FirstPaymentDate) > window.Earliest)
        window.Earliest = FirstDayOf(rules.FirstPaymentDate);
    if (rules.Quarterly) {
        // Integer division finds the quarter: May gives (5 - 1) / 3 = 1, so the last month is 1 *
        // 3 + 3 = 6. Six months later is December, the end of the second following quarter.
        const int lastMonthOfQuarter = ((window.Earliest.month() - 1) / 3) * 3 + 3;
        window.Latest = QDate(window.Earliest.year(), lastMonthOfQuarter, 1).addMonths(6);
    } else {
        // A start in November gives February of the next year.
        window.Latest = window.Earliest.addMonths(3);
    }
    return window;
}

// Joins up to three parts: the output tax of a self-assessed transaction, the latest deduction
// period, and a cash method note. It uses the same window as validation, so the hint and the check
// agree on the limit.
QString TPurchaseInvoice::DeductionHint(const TPurchaseVatRules& rules) const
{
    QString hint;
    TJpkField netField = jf10, vatField = jf10;
    // The fields are read only if the call reports that the transaction has output tax; the
    // starting values are not shown otherwise.
    if (SelfAssessedOutputFields(Transaction, netField, vatField)) {
        const QDate taxDate = OutputTaxDate();
        hint += Format(QStringLiteral("%s: VAT należny %s / %s za %s (obowiązek podatkowy - %s), odliczenie domyślnie "
                                      "w tym samym okresie (art. 86 ust. 10b). "),
                       PurchaseTransactionCaption(Transaction), JpkFieldName(netField), JpkFieldName(vatField),
                       taxDate.isValid() ? PurchasePeriodText(taxDate.year(), taxDate.month()) : QString(),
                       Transaction == ptrIntraEuGoods ? QStringLiteral("art. 20 ust. 5")
                                                      : QStringLiteral("art. 19a"));
    }
    const TPurchaseDeductionWindow window = DeductionWindow(rules);
    const QString latest =
        window.Latest.isValid() ? PurchasePeriodText(window.Latest.year(), window.Latest.month()) : QString();
    if (rules.Quarterly)
        hint += Format(QStringLiteral("Rozliczenie kwartalne: odliczenie w kwartale okresu domyślnego albo w jednym z "
                                      "dwóch następnych kwartałów - najpóźniej %s (art. 86 ust. 11)."),
                       latest);
    else
        hint += Format(QStringLiteral("Rozliczenie miesięczne: odliczenie w okresie domyślnym albo w jednym z trzech "
                                      "następnych miesięcy - najpóźniej %s (art. 86 ust. 11)."),
                       latest);
    if (CashMethodApplies(rules.CashMethod)) {
        if (rules.FirstPaymentDate.isValid())
            hint += Format(QStringLiteral(" Metoda kasowa: nie wcześniej niż w okresie zapłaty (zapłata %s, art. 86 "
                                          "ust. 10e)."),
                           FormatDatePl(rules.FirstPaymentDate));
        else
            hint += QStringLiteral(" Metoda kasowa: odliczenie dopiero w okresie zapłaty (art. 86 ust. 10e) - wpisz "
                                   "zapłatę faktury.");
    }
    return hint;
}

// Gives the deductible net and VAT. With line overrides the lines are grouped, because one invoice
// may then mix percentages; without them the stored Amounts and the invoice percentage are enough.
TJpkAmounts TPurchaseInvoice::JpkPurchaseAmounts() const
{
    TJpkAmounts result;
    if (HasLineSettlementOverrides()) {
        TPurchaseInvoice copy = *this;
        // Normalizing alters the invoice, so it is done on a copy to keep this method const.
        NormalizePurchaseInvoice(copy);
        const bool foreign = copy.IsForeignCurrency();
        // Marks lines already counted, so that none enters two groups.
        QList<bool> assigned(copy.Lines.size(), false);
        for (int i = 0; i < copy.Lines.size(); ++i) {
            if (assigned[i] || !copy.Lines[i].HasPositiveRate())
                continue;
            const bool fixedAsset = copy.LineCountsAsFixedAsset(i);
            const int percent = copy.LineVatDeductionPercent(i);
            Money net, vat;
            // Starts at i, so the line that opens a group is added by the same code as the rest. A
            // group shares rate, fixed asset flag and percentage.
            for (int j = i; j < copy.Lines.size(); ++j) {
                const TPurchaseLine& line = copy.Lines[j];
                if (assigned[j] || !line.HasPositiveRate()
                    || line.Rate.compare(copy.Lines[i].Rate, Qt::CaseInsensitive) != 0
                    || copy.LineCountsAsFixedAsset(j) != fixedAsset || copy.LineVatDeductionPercent(j) != percent)
                    continue;
                assigned[j] = true;
                net += copy.LineNetPln(j);
                vat += foreign ? line.VatPln : line.Vat;
            }
            // The percentage is taken of the group total. Two 23% lines of 100.00 and 50.00 net,
            // deducted at 50%, report 75.00 net and 17.25 VAT.
            result.AddValue(fixedAsset ? jf40 : jf42, PurchasePercentOf(net, percent));
            result.AddValue(fixedAsset ? jf41 : jf43, PurchasePercentOf(vat, percent));
        }
        return result;
    }
    for (const TPurchaseAmount& amount : Amounts) {
        if (!amount.HasPositiveRate())
            continue;
        result.AddValue(amount.FixedAsset ? jf40 : jf42,
                        PurchasePercentOf(AmountNetPln(*this, amount), VatDeductionPercent));
        result.AddValue(amount.FixedAsset ? jf41 : jf43,
                        PurchasePercentOf(AmountVatPln(*this, amount), VatDeductionPercent));
    }
    return result;
}

// Reports tax due in full, without the deduction percentage: 1000.00 net with 230.00 VAT at 50%
// deduction still gives 230.00 here, against 115.00 on the purchase side. Transactions without
// output fields give an empty result.
TJpkAmounts TPurchaseInvoice::JpkOutputTaxAmounts() const
{
    TJpkAmounts result;
    TJpkField netField = jf10, vatField = jf10;
    if (!SelfAssessedOutputFields(Transaction, netField, vatField))
        return result;
    TPurchaseInvoice copy = *this;
    NormalizePurchaseInvoice(copy);
    for (const TPurchaseAmount& amount : copy.Amounts) {
        if (!amount.HasPositiveRate())
            continue;
        result.AddValue(netField, AmountNetPln(copy, amount));
        result.AddValue(vatField, AmountVatPln(copy, amount));
    }
    return result;
}

// Goods and services split in both foreign groups: services from Germany give ptrServicesImportEu,
// goods from the United States ptrGoodsImport. A blank country is treated as domestic.
TPurchaseTransaction SuggestPurchaseTransaction(const QString& countryCode, bool goods)
{
    const QString country = CountryKey(countryCode);
    if (country.isEmpty() || country == QLatin1String("PL"))
        return ptrDomestic;
    if (IsViesCountry(country))
        return goods ? ptrIntraEuGoods : ptrServicesImportEu;
    return goods ? ptrGoodsImport : ptrServicesImport;
}

// One goods or fixed asset line makes the whole invoice count as goods; with no such line, or no
// lines at all, services are assumed.
TPurchaseTransaction TPurchaseInvoice::SuggestedTransaction() const
{
    bool goods = false;
    for (const TPurchaseLine& line : Lines)
        if (line.Use == pluGoods || line.Use == pluFixedAsset)
            goods = true;
    return SuggestPurchaseTransaction(SupplierCountry, goods);
}

// Speaks up only for a foreign supplier on an invoice still marked domestic. A single line with a
// positive rate silences it, as Polish VAT then appears to be charged already.
QString TPurchaseInvoice::ForeignSupplierHint() const
{
    const QString country = CountryKey(SupplierCountry);
    if (Transaction != ptrDomestic || country.isEmpty() || country == QLatin1String("PL") || Lines.isEmpty())
        return {};
    for (const TPurchaseLine& line : Lines)
        if (line.HasPositiveRate())
            return {};
    return Format(QStringLiteral("Dostawca z zagranicy bez polskiego VAT - jeśli podatek nalicza nabywca, wybierz "
                                 "rodzaj transakcji (np. %s)."),
                  PurchaseTransactionCaption(SuggestedTransaction()));
}

} // namespace vendaro
