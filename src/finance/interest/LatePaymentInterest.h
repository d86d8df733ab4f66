#pragma once
// Late-payment interest on an amount not paid by its due day: statutory
// interest for delay and interest for delay in commercial transactions, over
// a list of the central bank's reference rates that the caller passes. Also
// the built-in rate history, the reader of the bank's rate files, the texts
// of each kind of interest and the recovery-cost compensation of demands.
// Pure computation: no database, no window, no shared state.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <vector>

namespace vendaro {

// One reference rate and the first day it applies; percent a year.
struct TReferenceRate {
    QDate EffectiveFrom;
    Money Rate;

    bool operator==(const TReferenceRate&) const = default;
};
// Sorted ascending by day, at most one entry a day.
using TReferenceRates = std::vector<TReferenceRate>;

// Stored and passed by ordinal.
enum TInterestKind { ikCommercial = 0, ikStatutory = 1 };

struct TInterestPayment {
    QDate PaymentDate;
    Money Amount;
};
using TInterestPayments = std::vector<TInterestPayment>;

// One stretch of days at one rate.
struct TInterestPeriod {
    Money Amount;   // the principal of the period
    QDate DateFrom;
    QDate DateTo;   // inclusive
    int Days = 0;
    Money Rate;     // reference rate plus margin
    Money Interest; // rounded to the grosz
};
using TInterestPeriods = std::vector<TInterestPeriod>;

struct TInterestCalculation {
    TInterestKind Kind = ikStatutory;
    Money Amount;
    QDate DueDate;
    QDate ToDate;
    int Days = 0;
    TInterestPeriods Periods;
    Money Interest;
    QString Error; // with an error there are no periods and no interest
};

TReferenceRate MakeReferenceRate(int year, int month, int day, Money rate);
// The 25 reference rates the program carries from 2014-10-09 on.
TReferenceRates BuiltInReferenceRates();
// The reference rates of one of the bank's interest-rate files; empty when none.
TReferenceRates ParseReferenceRatesXml(const QString& xml);
// Both lists by day; on one day the second list's rate wins.
TReferenceRates MergeReferenceRates(const TReferenceRates& first, const TReferenceRates& second);
bool ReferenceRateOn(const TReferenceRates& rates, const QDate& day, Money& rate);
// Strict "yyyy-mm-dd" forming a real day.
bool TryParseIsoDate(const QString& text, QDate& day);

QString InterestKindCaption(TInterestKind kind);
QString InterestKindLegalBasis(TInterestKind kind);
// The yearly interest rate of the kind on the day (reference rate plus margin).
bool InterestRateOn(TInterestKind kind, const TReferenceRates& rates, const QDate& day, Money& rate);
QDate LateInterestStartDate();

TInterestCalculation CalculateLateInterest(const TReferenceRates& rates, TInterestKind kind, Money amount,
                                           const QDate& dueDate, const QDate& toDate);
TInterestCalculation CalculateLateInterestWithPayments(const TReferenceRates& rates, TInterestKind kind,
                                                       Money amount, const QDate& dueDate, const QDate& toDate,
                                                       const TInterestPayments& payments);

TInterestPayments SortedPayments(const TInterestPayments& payments);
Money PaidUpTo(const TInterestPayments& payments, const QDate& day);
// The latest payment day on or before the day; a null day when none.
QDate LastPaymentOnOrBefore(const TInterestPayments& payments, const QDate& day);

// Whole euros of recovery-cost compensation: 40, 70 or 100.
int RecoveryCompensationEur(Money amount);
// The first day of the month of the day after the due day: the euro rate of
// the compensation is the last one published before it.
QDate CompensationRateDate(const QDate& dueDate);

} // namespace vendaro
