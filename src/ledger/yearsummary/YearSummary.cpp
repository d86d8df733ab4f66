/*
 * Turns the collected documents, payments, ledger months and VAT entries of one year into a table
 * of monthly amounts per row, and answers month, quarter and total queries on it. BuildYearSummary
 * fills the source rows of the requested sections first and derives the balance rows from them at
 * the end. Quarter and Total read the table through Month, which yields zero outside the covered
 * months. The settlement rows come from YearSummaryMonthEndBalances, which spreads the payments
 * over months, while YearSummaryOpenAt works out the same kind of open amount for a single day.
 */
#include "ledger/yearsummary/YearSummary.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The documents of the settlements by id, the last one of a repeated id winning.
QHash<int, TYearSummaryDocument> SettlementIndex(const TYearSummaryDocuments& documents)
{
    QHash<int, TYearSummaryDocument> index;
    index.reserve(documents.size());
    for (const TYearSummaryDocument& d : documents)
        if (d.Settlement)
            index.insert(d.Id, d);
    return index;
}

} // namespace

TYearSummarySections::TYearSummarySections(std::initializer_list<TYearSummarySection> sections)
{
    for (TYearSummarySection s : sections)
        Add(s);
}

TYearSummarySections TYearSummarySections::All() { return {yssTurnover, yssLedger, yssVat, yssSettlements}; }

QString YearSummaryRowCaption(TYearSummaryRow row)
{
    switch (row) {
    case ysrIncome: return S("Przychody");
    case ysrExpenses: return S("Wydatki");
    case ysrTurnoverBalance: return S("Saldo");
    case ysrLedgerRevenue: return S("Przychody");
    case ysrLedgerCosts: return S("Koszty");
    case ysrLedgerIncome: return S("Dochód / strata");
    case ysrVatOutput: return S("VAT należny");
    case ysrVatInput: return S("VAT naliczony");
    case ysrVatBalance: return S("Saldo VAT");
    case ysrReceivables: return S("Należności");
    case ysrPayables: return S("Zobowiązania");
    case ysrSettlementBalance: return S("Saldo");
    }
    return {};
}

// Relies on the enum order: each section owns three consecutive rows, in the order of the
// sections. ysrVatBalance is 8, and 8 / 3 gives 2, yssVat. A row inserted into the enum shifts
// every later row's section.
TYearSummarySection YearSummaryRowSection(TYearSummaryRow row) { return TYearSummarySection(int(row) / 3); }

bool YearSummaryIsStateRow(TYearSummaryRow row) { return YearSummaryRowSection(row) == yssSettlements; }

bool YearSummaryIsBalanceRow(TYearSummaryRow row)
{
    return row == ysrTurnoverBalance || row == ysrLedgerIncome || row == ysrVatBalance || row == ysrSettlementBalance;
}

int YearSummaryLastMonth(int year, const QDate& today)
{
    if (year < today.year())
        return 12;
    return year == today.year() ? today.month() : 0;
}

Money YearSummaryLedgerCosts(const TLedgerTotals& totals)
{
    return totals.TotalCosts() + totals.GoodsPurchase + totals.IncidentalCosts;
}

TYearSummaryDocument TYearSummaryDocument::Make(int id, const QDate& date, Money amount, Money paid, double rate,
                                                bool turnover, bool settlement)
{
    return {id, date, amount, paid, rate, turnover, settlement};
}

Money TYearSummaryDocument::ToPln(Money value) const
{
    // A rate of zero or below counts as no rate. With a rate of 4.3215, 100.00 becomes 432.15.
    return Rate > 0 ? TJpkAmounts::RoundCents(value.ToDouble() * Rate) : value;
}

TYearSummaryPayment TYearSummaryPayment::Make(int documentId, const QDate& date, Money amount)
{
    return {documentId, date, amount};
}

QList<TYearSummaryRow> TYearSummary::Rows() const
{
    QList<TYearSummaryRow> rows;
    for (int i = 0; i < kYearSummaryRowCount; ++i) {
        const auto row = TYearSummaryRow(i);
        if (!Sections.Has(YearSummaryRowSection(row)))
            continue;
        // Only the listing leaves these rows out; BuildYearSummary computes their values for
        // either kind of ledger.
        if (LedgerKind == lkRevenueRecord && (row == ysrLedgerCosts || row == ysrLedgerIncome))
            continue;
        rows << row;
    }
    return rows;
}

QString TYearSummary::SectionCaption(TYearSummarySection section) const
{
    switch (section) {
    case yssTurnover: return S("Obroty (brutto)");
    case yssLedger:
        return LedgerKind == lkRevenueRecord ? S("Ewidencja przychodów") : S("Księga przychodów i rozchodów");
    case yssVat: return S("Podatek VAT");
    case yssSettlements: return S("Rozrachunki (stan na koniec okresu)");
    }
    return {};
}

Money TYearSummary::Month(TYearSummaryRow row, int month) const
{
    // The bounds check of the table: a month outside 1..LastMonth reads as zero instead of
    // indexing past the array.
    return HasMonth(month) ? FValues[std::size_t(row)][std::size_t(month - 1)] : Money();
}

Money TYearSummary::Quarter(TYearSummaryRow row, int quarter) const
{
    if (!HasQuarter(quarter))
        return {};
    // A quarter may be only partly covered: with LastMonth 5, quarter 2 ends at month 5, so a
    // state row takes May and the other rows add April and May.
    const int last = std::min(LastMonth, 3 * quarter);
    if (YearSummaryIsStateRow(row))
        return Month(row, last);
    Money sum;
    for (int m = 3 * quarter - 2; m <= last; ++m)
        sum += Month(row, m);
    return sum;
}

Money TYearSummary::Total(TYearSummaryRow row) const
{
    if (LastMonth < 1)
        return {};
    if (YearSummaryIsStateRow(row))
        return Month(row, LastMonth);
    // The opening enters here but in no quarter, so for a ledger row the quarters add up to the
    // total less the opening. It stays zero for rows outside the ledger section.
    Money sum = Opening(row);
    for (int m = 1; m <= LastMonth; ++m)
        sum += Month(row, m);
    return sum;
}

QString TYearSummary::PeriodText() const
{
    if (LastMonth <= 0)
        return QString::number(Year);
    if (LastMonth == 1)
        return Format("%s %d", PolishMonthName(1), Year);
    return Format("%s - %s %d", PolishMonthName(1), PolishMonthName(LastMonth), Year);
}

Money YearSummaryOpenAt(const TYearSummaryDocuments& documents, const TYearSummaryPayments& payments,
                        const QDate& lastDay)
{
    const QHash<int, TYearSummaryDocument> index = SettlementIndex(documents);
    QHash<int, Money> allPaid;
    QHash<int, Money> paidByDay;
    for (const TYearSummaryPayment& p : payments) {
        // Payments of documents that are not settlements are dropped, so they can't affect the
        // sum.
        if (!index.contains(p.DocumentId))
            continue;
        allPaid[p.DocumentId] += p.Amount;
        if (p.Date <= lastDay)
            paidByDay[p.DocumentId] += p.Amount;
    }
    Money sum;
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const TYearSummaryDocument& d = it.value();
        // A document dated after the day is not open yet, even if a payment came earlier.
        if (!d.Date.isValid() || d.Date > lastDay)
            continue;
        // The part of Paid that no payment entry accounts for has no date, so it counts as paid
        // from the start. With Amount 100, Paid 60 and payments of 40, of which 10 by the day,
        // uncovered is 20 and 100 - 20 - 10 = 70 is open.
        const Money uncovered = d.Paid - allPaid.value(d.Id);
        sum += d.ToPln(d.Amount - uncovered - paidByDay.value(d.Id));
    }
    return sum;
}

QList<Money> YearSummaryMonthEndBalances(const TYearSummaryDocuments& documents,
                                         const TYearSummaryPayments& payments, int year, int lastMonth)
{
    // The clamp keeps the buckets and the result within twelve months; the list has exactly this
    // many entries, all starting at zero.
    const int months = std::clamp(lastMonth, 0, 12);
    QList<Money> balances(months);
    if (months == 0)
        return balances;
    const QHash<int, TYearSummaryDocument> index = SettlementIndex(documents);
    // Per document, its dated payments by the month they fall in: 0 before the
    // year, 1..12 its months, 13 after it. What is open at a month's end is
    // the amount less what is paid, plus what is paid only after that end.
    QHash<int, std::array<Money, 14>> byMonth;
    byMonth.reserve(index.size());
    for (const TYearSummaryPayment& p : payments) {
        if (!index.contains(p.DocumentId))
            continue;
        // For 2026, a payment of December 2025 goes to 0, one of May 2026 to 5 and one of January
        // 2027 to 13. A payment without a valid date has year 0 and so lands in bucket 0, as paid
        // before the year.
        const int bucket = p.Date.year() < year ? 0 : p.Date.year() > year ? 13 : p.Date.month();
        byMonth[p.DocumentId][std::size_t(bucket)] += p.Amount;
    }
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const TYearSummaryDocument& d = it.value();
        if (!d.Date.isValid() || d.Date.year() > year)
            continue;
        // A document from an earlier year is open from January on; one of this year starts in its
        // own month and adds nothing to the months before.
        const int first = d.Date.year() < year ? 1 : d.Date.month();
        if (first > months)
            continue;
        const auto found = byMonth.constFind(d.Id);
        Money later; // paid after the end of month m
        if (found != byMonth.cend())
            for (int k = months + 1; k <= 13; ++k)
                later += (*found)[std::size_t(k)];
        // Walks backwards so that one running sum serves every month. With a January document of
        // 100, Paid 60, payments of 20 in March and 40 in May, and months 4, later starts at 40:
        // April and March get 80, then March's 20 raises later to 60 and February and January get
        // 100.
        for (int m = months; m >= first; --m) {
            // The balance is taken before this month's payments join later, since they are already
            // made at the month's end. Conversion is applied to each document's open amount, as in
            // YearSummaryOpenAt, so both round alike.
            balances[m - 1] += d.ToPln(d.Amount - d.Paid + later);
            if (found != byMonth.cend())
                later += (*found)[std::size_t(m)];
        }
    }
    return balances;
}

TYearSummary BuildYearSummary(const TYearSummaryInput& input)
{
    TYearSummary s;
    s.Year = input.Year;
    s.Sections = input.Sections;
    s.LedgerKind = input.LedgerKind;
    s.Quarterly = input.Quarterly;
    s.Warnings = input.Warnings;
    // The table has twelve columns and SetMonth and AddMonth check no bounds, so the limit set
    // here protects every write below.
    s.LastMonth = std::clamp(input.LastMonth, 0, 12);
    // The descriptive fields are already copied, so an empty summary still has its year, captions
    // and warnings.
    if (s.LastMonth <= 0)
        return s;
    const auto inPeriod = [&](const QDate& date) {
        return date.isValid() && date.year() == s.Year && date.month() <= s.LastMonth;
    };
    if (s.Sections.Has(yssTurnover)) {
        for (const TYearSummaryDocument& d : input.Sales)
            if (d.Turnover && inPeriod(d.Date))
                s.AddMonth(ysrIncome, d.Date.month(), d.ToPln(d.Amount));
        for (const TYearSummaryDocument& d : input.Purchases)
            if (d.Turnover && inPeriod(d.Date))
                s.AddMonth(ysrExpenses, d.Date.month(), d.ToPln(d.Amount));
    }
    if (s.Sections.Has(yssLedger)) {
        for (const TLedgerMonthSummary& m : input.Ledger) {
            if (m.Month < 1 || m.Month > s.LastMonth)
                continue;
            // Set, not added: if a month occurs twice in the input, the later entry replaces the
            // earlier one.
            s.SetMonth(ysrLedgerRevenue, m.Month, m.Totals.TotalRevenue());
            s.SetMonth(ysrLedgerCosts, m.Month, YearSummaryLedgerCosts(m.Totals));
        }
        const Money revenue = input.LedgerOpening.TotalRevenue();
        const Money costs = YearSummaryLedgerCosts(input.LedgerOpening);
        s.FOpening[ysrLedgerRevenue] = revenue;
        s.FOpening[ysrLedgerCosts] = costs;
        s.FOpening[ysrLedgerIncome] = revenue - costs;
        // Tests both parts rather than the income, because equal revenue and costs give a zero
        // income but still an opening to show.
        s.HasOpening = !revenue.IsZero() || !costs.IsZero();
    }
    if (s.Sections.Has(yssVat))
        for (const TVatRegisterEntry& e : input.VatEntries) {
            if (e.Year != s.Year || e.Month < 1 || e.Month > s.LastMonth)
                continue;
            // Every kind other than vrkSales counts as input tax.
            if (e.Kind == vrkSales)
                s.AddMonth(ysrVatOutput, e.Month, e.Amounts.OutputTax());
            else
                s.AddMonth(ysrVatInput, e.Month, e.Amounts.InputTax());
        }
    if (s.Sections.Has(yssSettlements)) {
        // Both lists hold s.LastMonth entries, because the month was clamped above, so index m - 1
        // below is in range.
        const QList<Money> receivables =
            YearSummaryMonthEndBalances(input.Sales, input.SalesPayments, s.Year, s.LastMonth);
        const QList<Money> payables =
            YearSummaryMonthEndBalances(input.Purchases, input.PurchasePayments, s.Year, s.LastMonth);
        for (int m = 1; m <= s.LastMonth; ++m) {
            s.SetMonth(ysrReceivables, m, receivables[m - 1]);
            s.SetMonth(ysrPayables, m, payables[m - 1]);
        }
    }
    // Has to run after all the sections are filled, since it reads their rows back. Sections not
    // requested hold zeros, so their balances are zero too.
    for (int m = 1; m <= s.LastMonth; ++m) {
        s.SetMonth(ysrTurnoverBalance, m, s.Month(ysrIncome, m) - s.Month(ysrExpenses, m));
        s.SetMonth(ysrLedgerIncome, m, s.Month(ysrLedgerRevenue, m) - s.Month(ysrLedgerCosts, m));
        s.SetMonth(ysrVatBalance, m, s.Month(ysrVatOutput, m) - s.Month(ysrVatInput, m));
        s.SetMonth(ysrSettlementBalance, m, s.Month(ysrReceivables, m) - s.Month(ysrPayables, m));
    }
    return s;
}

} // namespace vendaro
