/*
 * Splits an invoice's register amounts into monthly shares as payments come in. CashMethodShares
 * sorts the payments, groups them by month, computes the cumulative amount due after each group
 * and emits the difference from the previous one; a valid rest day closes the series with whatever
 * is left.
 */
#include "tax/vatregister/VatCashMethod.h"

#include "base/MulDiv.h"

#include <algorithm>

namespace vendaro {

namespace {

// Months become consecutive numbers that compare across years: January 2025 is 24300, and 24300 /
// 12 and 24300 % 12 + 1 give back 2025 and 1.
int MonthKey(const QDate& d) { return d.year() * 12 + d.month() - 1; }

TJpkAmounts SharesAt(const TJpkAmounts& amounts, Money paid, Money gross)
{
    TJpkAmounts result;
    for (int i = 0; i < JpkFieldCount; ++i)
        result.Values[std::size_t(i)] = MulDivToGrosz(amounts.Values[std::size_t(i)], paid, gross);
    return result;
}

TJpkAmounts Difference(const TJpkAmounts& a, const TJpkAmounts& b)
{
    TJpkAmounts result;
    for (int i = 0; i < JpkFieldCount; ++i)
        result.Values[std::size_t(i)] = a.Values[std::size_t(i)] - b.Values[std::size_t(i)];
    return result;
}

} // namespace

QDate CashMethodRestDay(const QDate& deliveryDay) { return deliveryDay.isValid() ? deliveryDay.addDays(180) : QDate(); }

TVatCashShares CashMethodShares(const TJpkAmounts& amounts, Money gross, TVatCashPayments payments,
                                const QDate& restDay, const QDate& earliest)
{
    TVatCashShares shares;
    // Gross is the divisor below, so a zero or negative invoice yields no shares at all, not even
    // the rest.
    if (gross.Sign() <= 0)
        return shares;
    std::stable_sort(payments.begin(), payments.end(),
                     [](const TVatCashPayment& a, const TVatCashPayment& b) { return a.Date < b.Date; });
    const int restMonth = restDay.isValid() ? MonthKey(restDay) : -1;
    const int firstMonth = earliest.isValid() ? MonthKey(earliest) : -1;
    Money paid;
    TJpkAmounts taken; // what the months so far took
    qsizetype i = 0;
    while (i < payments.size()) {
        const int month = std::max(MonthKey(payments[i].Date), firstMonth);
        // Payments are sorted, so all the later ones fall in or after the rest month too and are
        // covered by the single rest share.
        if (restMonth >= 0 && month >= restMonth)
            break;
        QDate last;
        // Every payment counting in this month.
        while (i < payments.size() && std::max(MonthKey(payments[i].Date), firstMonth) == month) {
            paid += payments[i].Amount;
            last = payments[i].Date;
            ++i;
        }
        // Only the counted value is clamped, while paid keeps the true sum, so a refund first uses
        // up any overpayment. With VAT 230 and gross 1230, 410 paid in March gives 76.67; 820 more
        // in April gives 230 - 76.67 = 153.33.
        const Money counted = std::clamp(paid, Money(), gross);
        const TJpkAmounts now = SharesAt(amounts, counted, gross);
        TVatCashShare share;
        share.Year = month / 12;
        share.Month = month % 12 + 1;
        share.PaymentDate = last;
        share.Amounts = Difference(now, taken);
        taken = now;
        if (!share.Amounts.IsEmpty())
            shares.append(share);
    }
    if (restMonth >= 0) {
        TVatCashShare rest;
        rest.Year = restMonth / 12;
        rest.Month = restMonth % 12 + 1;
        rest.PaymentDate = restDay;
        rest.Amounts = Difference(amounts, taken);
        rest.Rest = true;
        if (!rest.Amounts.IsEmpty())
            shares.append(rest);
    }
    return shares;
}

} // namespace vendaro
