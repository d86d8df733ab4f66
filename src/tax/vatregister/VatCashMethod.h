#pragma once
// The cash method: an invoice's register amounts fall due month by month as
// it is paid. Each month's share is taken cumulatively (amount × paid so far /
// gross, less what earlier months took), so the shares add up to the amounts
// exactly whatever the payments.
#include "masterdata/taxsettings/JpkTypes.h"

#include <QDate>
#include <QList>

namespace vendaro {

struct TVatCashPayment {
    QDate Date;
    Money Amount; // a refund is negative
};
using TVatCashPayments = QList<TVatCashPayment>;

struct TVatCashShare {
    int Year = 0;
    int Month = 0;
    // The last payment of the month, or the 180th day for the unpaid rest.
    QDate PaymentDate;
    TJpkAmounts Amounts;
    // The unpaid rest due on the 180th day.
    bool Rest = false;
};
using TVatCashShares = QList<TVatCashShare>;

// The months' shares of `amounts` by the payments of an invoice of `gross`.
// restDay: when valid, the unpaid rest falls due in its month and later
// payments give nothing more. earliest: when valid, a payment of an earlier
// month counts in this day's month (a deduction never comes before the
// invoice's own period). Months whose share is zero are left out.
TVatCashShares CashMethodShares(const TJpkAmounts& amounts, Money gross, TVatCashPayments payments,
                                const QDate& restDay = {}, const QDate& earliest = {});

// The 180th day after delivery: the day the unpaid rest falls due when the
// buyer was not an active VAT payer on the delivery day.
QDate CashMethodRestDay(const QDate& deliveryDay);

} // namespace vendaro
