/*
 * Turns an invoice's lines, order lines, advance payments and settlements into line values, a VAT
 * summary, totals and the sums to pay or settle. Calculate drives the work: it refreshes the line
 * values, lets BuildSummary group them, and then, depending on the invoice kind, passes the result
 * through SummaryDifference or AdvanceSummary. The totals are read from the finished summary, so
 * the steps in Calculate can't be reordered. Rounded parts are completed by subtraction or
 * addition, which keeps net plus VAT equal to gross.
 */
#include "sales/invoices/InvoiceCalculator.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace vendaro {

Money RoundToCurrency(double amount)
{
    // Rounding the absolute value and restoring the sign afterwards treats refunds like charges.
    // For 1.005 the product is 100.49999999999999; with the addends it passes 101, so the result
    // is 1.01, and -1.005 gives -1.01.
    const double a = std::trunc(std::fabs(amount) * 100.0 + 0.5 + 0.0000001);
    // Grosze beyond what Money holds (and NaN) would wrap into a wrong sign.
    constexpr double limit = double(INT64_MAX / (Money::Scale / 100));
    // Written as a negated less-than because a comparison with NaN is false: testing a >= limit
    // would let NaN through to the integer cast.
    if (!(a < limit))
        throw EMoneyOverflow(QStringLiteral("Przekroczenie zakresu kwoty."));
    const auto cents = static_cast<std::int64_t>(a);
    return Money::FromRaw((amount < 0 ? -cents : cents) * (Money::Scale / 100));
}

namespace {

// Running sum of the lines that share one category and percent. Value stays unrounded by tax until
// the whole group is added up.
struct TGroup {
    TVatSummaryCategory Category = vsc1;
    double Percent = 0;
    bool HasVat = false;
    Money Value;
    bool LineRates = false; // a line of the group has its own exchange rate
    double VatPln = 0;      // the lines' tax, each at its own rate, not yet rounded
};

// The tax of one line's value before any rounding, for its conversion to złote.
double LineTax(Money value, double percent, TInvoiceCalculation calculation)
{
    // A gross value already contains the tax, hence the division by percent + 100: 123 gross at
    // 23% holds 23 of tax, the same as 100 net at 23%.
    return calculation == icGross ? value.ToDouble() * percent / (percent + 100) : value.ToDouble() * percent / 100;
}

bool SamePercent(double a, double b)
{
    // Relative to the smaller rate, with a floor of 1e-12 so that two zero rates still match. At
    // 23 the tolerance is 2.3e-11, which absorbs floating-point noise but keeps 23 and 23.5 apart.
    const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= tolerance;
}

} // namespace

bool TInvoiceCalculator::LineVatPercent(const TInvoiceLine& line, double& percent)
{
    // A non-zero OssRate wins and VatRate isn't consulted. The result, not the percent, tells
    // whether a rate exists, since 0 can also be a percent.
    if (line.OssRate != 0) {
        percent = line.OssRate;
        return true;
    }
    int p = 0;
    const bool found = TryVatRatePercent(line.VatRate, p);
    percent = p;
    return found;
}

void TInvoiceCalculator::RecalcLineValue(TInvoiceLine& line, TInvoiceCalculation calculation)
{
    if (calculation == icNet) {
        // With neither quantity nor price there is nothing to multiply, so a value entered
        // directly on the line is kept. The discount is an amount off the whole line: 3 x 9.99
        // less 2.00 gives 27.97.
        if (line.Quantity == 0 && line.NetPrice == 0)
            return;
        line.NetValue = RoundToCurrency(line.Quantity * line.NetPrice - line.Discount);
    } else {
        if (line.Quantity == 0 && line.GrossPrice == 0)
            return;
        line.GrossValue = RoundToCurrency(line.Quantity * line.GrossPrice - line.Discount);
    }
}

// Splits a single line into net, VAT and gross. The tax is rounded here per line, so adding up
// these results can differ by grosze from BuildSummary, which rounds per group.
void TInvoiceCalculator::LineAmounts(const TInvoiceLine& line, TInvoiceCalculation calculation, bool margin,
                                     Money& net, Money& vat, Money& gross)
{
    const TVatSummaryCategory category = line.SummaryCategory(margin);
    double p = 0;
    const bool taxed = IsTaxedSummaryCategory(category) && LineVatPercent(line, p);
    if (calculation == icGross) {
        gross = line.GrossValue;
        // A non-zero VatAmount on the line takes precedence over the computed tax, even in an
        // untaxed category. Otherwise 100.00 gross at 23% gives 18.70 VAT, and the subtraction
        // below leaves 81.30 net.
        vat = !line.VatAmount.IsZero() ? line.VatAmount
              : taxed                  ? RoundToCurrency(gross.ToDouble() * p / (p + 100))
                                       : Money();
        net = gross - vat;
    } else {
        net = line.NetValue;
        vat = !line.VatAmount.IsZero() ? line.VatAmount : taxed ? RoundToCurrency(net.ToDouble() * p / 100) : Money();
        gross = net + vat;
    }
}

// Works in two passes: lines are first gathered into groups, then each group is taxed and rounded
// once. Three net lines of 0.10 at 23% give 0.30 x 0.23 = 0.069, so 0.07, where rounding line by
// line would give 0.06.
TInvoiceSummaryArray TInvoiceCalculator::BuildSummary(const TInvoiceLines& lines, TInvoiceCalculation calculation,
                                                      bool margin, double rate, bool lineRates)
{
    QList<TGroup> groups;
    for (const TInvoiceLine& line : lines) {
        const TVatSummaryCategory category = line.SummaryCategory(margin);
        double p = 0;
        bool hasVat = false;
        // In an untaxed category p stays 0, so its lines fall into one group whatever rate they
        // carry.
        if (IsTaxedSummaryCategory(category))
            hasVat = LineVatPercent(line, p);
        const Money value = calculation == icGross ? line.GrossValue : line.NetValue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) {
            return g.Category == category && SamePercent(g.Percent, p);
        });
        if (it == groups.end()) {
            groups.append(TGroup{category, p, hasVat, Money()});
            // Appending can move the list's storage, so the iterator has to be taken again.
            it = groups.end() - 1;
        }
        it->Value += value;
        // A line with its own rate (a delivery on another day) converts its
        // own tax at that rate; the others at the invoice's rate.
        const bool ownRate = lineRates && line.ExchangeRate > 0;
        // One line with its own rate switches the whole group to the summed VatPln. That sum
        // therefore also includes the lines converted at the invoice's rate.
        it->LineRates = it->LineRates || ownRate;
        if (hasVat)
            it->VatPln += LineTax(value, p, calculation) * (ownRate ? line.ExchangeRate : rate);
    }
    TInvoiceSummaryArray summary;
    for (const TGroup& g : groups) {
        Money net = g.Value;
        Money vat;
        if (g.HasVat) {
            if (calculation == icGross) {
                vat = RoundToCurrency(g.Value.ToDouble() * g.Percent / (g.Percent + 100));
                net = g.Value - vat;
            } else {
                vat = RoundToCurrency(g.Value.ToDouble() * g.Percent / 100);
            }
        }
        // Without own line rates the already rounded VAT is converted, so the złote figure follows
        // from the VAT shown: 0.07 at 4.30 gives 0.30. A rate of 0 leaves it at zero.
        const Money vatPln = !g.HasVat   ? Money()
                             : g.LineRates ? RoundToCurrency(g.VatPln)
                             : rate > 0    ? RoundToCurrency(vat.ToDouble() * rate)
                                           : Money();
        TInvoiceSummaryArrayHelper::Accumulate(summary, g.Category, net, vat, vatPln);
    }
    TInvoiceSummaryArrayHelper::Sort(summary);
    return summary;
}

// Computes a minus b by category. A category found only in b comes out negative, and an item is
// dropped only when net, VAT and złote VAT are all zero, so a change in the exchange rate alone
// still shows.
TInvoiceSummaryArray TInvoiceCalculator::SummaryDifference(const TInvoiceSummaryArray& a, const TInvoiceSummaryArray& b)
{
    TInvoiceSummaryArray work;
    for (const auto& i : a)
        TInvoiceSummaryArrayHelper::Accumulate(work, i.Category, i.Net, i.Vat, i.VatPln);
    for (const auto& i : b)
        TInvoiceSummaryArrayHelper::Accumulate(work, i.Category, -i.Net, -i.Vat, -i.VatPln);
    TInvoiceSummaryArray result;
    for (const auto& i : work)
        if (!i.Net.IsZero() || !i.Vat.IsZero() || !i.VatPln.IsZero())
            result.append(i);
    TInvoiceSummaryArrayHelper::Sort(result);
    return result;
}

// Spreads a gross amount over the order's items in proportion to their gross. For an order of 100
// + 23 and 100 + 8, an advance of 100 gives 53.25 to the first item (VAT 9.96) and 46.75 to the
// last (VAT 3.46).
TInvoiceSummaryArray TInvoiceCalculator::AdvanceSummary(Money amount, const TInvoiceSummaryArray& order, double rate)
{
    TInvoiceSummaryArray result;
    const Money total = TInvoiceSummaryArrayHelper::NetTotal(order) + TInvoiceSummaryArrayHelper::VatTotal(order);
    // A zero total would be a divisor below; a zero amount has nothing to spread.
    if (total.IsZero() || amount.IsZero())
        return result;
    Money remaining = amount;
    for (int i = 0; i < order.size(); ++i) {
        const TInvoiceSummaryItem& item = order[i];
        const Money g = item.Net + item.Vat;
        // The products are formed as money (four places, halves to even), the
        // division in floating point, before the rounding to grosze.
        const Money share = i == order.size() - 1 ? remaining
                                                  : RoundToCurrency((amount * g).ToDouble() / total.ToDouble());
        remaining -= share;
        const Money vat = g.IsZero() ? Money() : RoundToCurrency((share * item.Vat).ToDouble() / g.ToDouble());
        const Money vatPln = rate > 0 && !vat.IsZero() ? RoundToCurrency(vat.ToDouble() * rate) : Money();
        TInvoiceSummaryArrayHelper::Accumulate(result, item.Category, share - vat, vat, vatPln);
    }
    TInvoiceSummaryArrayHelper::Sort(result);
    return result;
}

void TInvoiceCalculator::Calculate(TInvoice& invoice, const TInvoiceSummaryArray& advances)
{
    // The summaries read the stored line values, so these must be current before the lines are
    // split by their before flag.
    for (TInvoiceLine& line : invoice.Lines)
        RecalcLineValue(line, invoice.Calculation);
    for (TInvoiceLine& line : invoice.OrderLines)
        RecalcLineValue(line, invoice.Calculation);
    const bool margin = invoice.Margin != mpNone;
    const bool foreign = invoice.IsForeignCurrency();
    // A rate of 0 for an invoice in złote keeps VatPln at zero throughout.
    const double rate = foreign ? invoice.ExchangeRate : 0;
    const TInvoiceLines after = LinesByBeforeFlag(invoice.Lines, false);
    const TInvoiceLines before = LinesByBeforeFlag(invoice.Lines, true);
    const TInvoiceCalculation calc = invoice.Calculation;
    switch (invoice.Kind) {
    case ikCorrection:
    case ikSettlementCorrection:
        // The summary of a correction is the change, not the new state: from 100 net to 80 net at
        // 23% it holds -20 net and -4.60 VAT.
        invoice.Summary = SummaryDifference(BuildSummary(after, calc, margin, rate, foreign),
                                            BuildSummary(before, calc, margin, rate, foreign));
        break;
    case ikAdvance:
    case ikAdvanceCorrection: {
        // Listed partial payments replace AmountDue with their sum; without them the AmountDue
        // already on the invoice is used.
        if (!invoice.AdvancePayments.isEmpty()) {
            Money sum;
            for (const auto& p : invoice.AdvancePayments)
                sum += p.Amount;
            invoice.AmountDue = sum;
        }
        // The order supplies only proportions and its value, so it is built with rate 0;
        // AdvanceSummary converts the advance's own tax.
        const TInvoiceSummaryArray order = BuildSummary(LinesByBeforeFlag(invoice.OrderLines, false), calc, margin, 0);
        invoice.OrderValue = TInvoiceSummaryArrayHelper::NetTotal(order) + TInvoiceSummaryArrayHelper::VatTotal(order);
        const TInvoiceSummaryArray advance = AdvanceSummary(invoice.AmountDue, order, rate);
        if (invoice.Kind == ikAdvance) {
            invoice.Summary = advance;
        } else {
            // When the order itself wasn't corrected there are no before lines, and both amounts
            // are spread over the same order.
            const TInvoiceLines beforeOrder = LinesByBeforeFlag(invoice.OrderLines, true);
            const TInvoiceSummaryArray previousOrder =
                beforeOrder.isEmpty() ? order : BuildSummary(beforeOrder, calc, margin, 0);
            const TInvoiceSummaryArray previous = AdvanceSummary(invoice.AmountBeforeCorrection, previousOrder, rate);
            invoice.Summary = SummaryDifference(advance, previous);
        }
        break;
    }
    case ikSettlement:
        invoice.Summary = SummaryDifference(BuildSummary(after, calc, margin, rate, foreign), advances);
        break;
    default:
        invoice.Summary = BuildSummary(after, calc, margin, rate, foreign);
        break;
    }
    invoice.TotalNet = TInvoiceSummaryArrayHelper::NetTotal(invoice.Summary);
    invoice.TotalVat = TInvoiceSummaryArrayHelper::VatTotal(invoice.Summary);
    invoice.TotalGross = invoice.TotalNet + invoice.TotalVat;
    invoice.TotalVatPln = TInvoiceSummaryArrayHelper::VatPlnTotal(invoice.Summary);
    // For advance kinds AmountDue is the input the summary was split from, so it must not be
    // overwritten with the total.
    if (!IsAdvanceKind(invoice.Kind))
        invoice.AmountDue = invoice.TotalGross;
    if (invoice.Settlements.isEmpty()) {
        invoice.ToPay = Money();
        invoice.ToSettle = Money();
    } else {
        // Charges are added and deductions subtracted, and the sign decides which field gets the
        // result: 123 due + 50 charges - 200 deductions = -27, so ToPay is 0 and ToSettle 27.
        const Money t = SettlementTotal(invoice.Settlements, sekCharge) + invoice.AmountDue -
                        SettlementTotal(invoice.Settlements, sekDeduction);
        invoice.ToPay = t.Sign() >= 0 ? t : Money();
        invoice.ToSettle = t.Sign() < 0 ? -t : Money();
    }
}

} // namespace vendaro
