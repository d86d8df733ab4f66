#pragma once
// The money figures of an invoice: line values, VAT per category and rate
// (computed on the group's sum, never line by line), totals, the amount due,
// advances and the settlement block. No state, no input or output.
#include "sales/invoices/Invoice.h"

namespace vendaro {

// Two decimals, halves away from zero; a tiny addend lifts values such as 0.005
// that floating point holds just below the half. Raises EMoneyOverflow
// ("Przekroczenie zakresu kwoty.") beyond the range of Money.
Money RoundToCurrency(double amount);

class TInvoiceCalculator {
public:
    static bool LineVatPercent(const TInvoiceLine& line, double& percent);
    static void RecalcLineValue(TInvoiceLine& line, TInvoiceCalculation calculation);
    static void LineAmounts(const TInvoiceLine& line, TInvoiceCalculation calculation, bool margin, Money& net,
                            Money& vat, Money& gross);
    // `lineRates`: a line's own exchange rate converts its tax to złote (the
    // sum at each rate rounded once per category); `rate` converts the rest.
    static TInvoiceSummaryArray BuildSummary(const TInvoiceLines& lines, TInvoiceCalculation calculation, bool margin,
                                             double rate, bool lineRates = false);
    static TInvoiceSummaryArray SummaryDifference(const TInvoiceSummaryArray& a, const TInvoiceSummaryArray& b);
    static TInvoiceSummaryArray AdvanceSummary(Money amount, const TInvoiceSummaryArray& order, double rate);
    // `advances`: for a settlement invoice, the summed summaries of the advance invoices it settles.
    static void Calculate(TInvoice& invoice, const TInvoiceSummaryArray& advances);
};

} // namespace vendaro
