#pragma once
// The balance-sheet depreciation plan of a card (accounting act): its own
// method, values, take-over balance, impairment write-downs and their
// reversals and, for the units method, the units used per month; the rules
// that clean and check a plan and an event, and the month-by-month
// calculation. Pure: no database, no windows.
#include "assets/Depreciation.h"
#include "assets/FixedAsset.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// A refusal of the balance plan or its store.
VENDARO_EXCEPTION(EFixedAssetBalanceError, EFixedAssetError);

// Stored as ordinal + 1.
enum TBalanceMethod : unsigned char { bmTax, bmLinear, bmDegressive, bmOneOff, bmUnits, bmNone };
enum TBalanceEventKind : unsigned char { bekImpairment, bekReversal };

// The most months a plan is computed for, whatever the data.
inline constexpr int BalanceMaxMonths = 1200;

struct TFixedAssetBalancePlan {
    int Id = 0; // 0 while not stored
    int AssetId = 0;
    TBalanceMethod Method = bmTax;
    Money Rate;        // annual rate in per cent; linear and degressive only
    Money Coefficient; // degressive coefficient, 1.00 otherwise
    int UsefulLifeMonths = 0; // linear only; 0: use the rate
    Money ResidualValue;
    Money InitialValue; // 0: the card's initial value
    QDate StartMonth;   // first month; null: derived from the date of use
    Money TotalUnits;   // units method only
    Money OpeningAccumulated;
    QDate OpeningMonth; // month from which the program computes the plan itself
    QString Notes;
    int Version = 0;
    QString CreatedBy;
    QString ModifiedBy;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    bool operator==(const TFixedAssetBalancePlan&) const = default;
};

// An impairment write-down or its reversal; never edited, deleted and added again.
struct TFixedAssetBalanceEvent {
    int Id = 0;
    int AssetId = 0;
    QDate Date;
    TBalanceEventKind Kind = bekImpairment;
    Money Amount; // always positive
    QString Description;
    QString Document;
    QString CreatedBy;
    QDateTime CreatedAt;

    bool operator==(const TFixedAssetBalanceEvent&) const = default;
};
using TFixedAssetBalanceEvents = QList<TFixedAssetBalanceEvent>;

// The units an asset used in one month.
struct TFixedAssetUnits {
    int Id = 0;
    int AssetId = 0;
    int Year = 0;
    int Month = 0;
    Money Units;

    bool operator==(const TFixedAssetUnits&) const = default;
};
using TFixedAssetUnitsList = QList<TFixedAssetUnits>;

// One computed month.
struct TBalanceEntry {
    int Year = 0;
    int Month = 0;
    Money Base;            // gross balance value of the month
    Money Amount;          // depreciation of the month
    Money Impairment;      // the month's impairments
    Money Reversal;        // the month's reversals
    Money Units;           // units method only
    Money Accumulated;     // to the end of the month, take-over balance included
    Money ImpairmentTotal; // impairments less reversals to the end of the month
    Money NetValue;        // Base - Accumulated - ImpairmentTotal

    bool operator==(const TBalanceEntry&) const = default;
    QDate MonthDate() const { return QDate(Year, Month, 1); }
};
using TBalanceEntries = QList<TBalanceEntry>;

struct TBalancePlanResult {
    TBalanceEntries Entries; // ascending months, only months with something in them
    TBalanceMethod Method = bmTax;
    Money InitialBase;
    Money Base;
    Money ResidualValue;
    QDate FirstMonth;
    QDate LastMonth; // last month with a non-zero amount; null when none
    Money OpeningAccumulated;
    Money OpeningImpairment; // events dated before FirstMonth
    bool FullyDepreciated = false;
    QString Message; // why there are no entries
};

// ---- stored codes and captions ----
int BalanceMethodCode(TBalanceMethod method);
// Raises EFixedAssetBalanceError for a code outside 1..6.
TBalanceMethod BalanceMethodOfCode(int code);
QString BalanceMethodText(TBalanceMethod method);
int BalanceEventKindCode(TBalanceEventKind kind);
// Raises EFixedAssetBalanceError for a code outside 1..2.
TBalanceEventKind BalanceEventKindOfCode(int code);
QString BalanceEventKindText(TBalanceEventKind kind);

// ---- the plan and its events ----
TFixedAssetBalancePlan NewBalancePlan(int assetId);
// The cleaned copy every check, calculation and save works on.
TFixedAssetBalancePlan NormalizedBalancePlan(const TFixedAssetBalancePlan& plan);
bool HasOwnBalanceMethod(const TFixedAssetBalancePlan& plan);
// The initial value the plan depreciates.
Money BalanceInitialBase(const TFixedAssetBalancePlan& plan, const TFixedAsset& asset);
// The first month of the plan; null without a start month and a date of use.
QDate BalanceFirstMonth(const TFixedAssetBalancePlan& plan, const TFixedAsset& asset);
// The annual rate in per cent.
Money BalanceAnnualRate(const TFixedAssetBalancePlan& plan);
QString BalancePlanText(const TFixedAssetBalancePlan& plan);
// Empty, or the message of the first rule that fails; never raises.
QString ValidateBalancePlan(const TFixedAssetBalancePlan& plan, const TFixedAsset& asset);
QString ValidateBalanceEvent(const TFixedAssetBalanceEvent& event, const TFixedAsset& asset,
                             const TFixedAssetBalanceEvents& events);
// Amount for an impairment, -Amount for a reversal.
Money BalanceEventSignedAmount(const TFixedAssetBalanceEvent& event);
QString BalanceEventText(const TFixedAssetBalanceEvent& event);

// ---- texts of amounts in the plan's forms ----
// "1 234,56 zł".
QString BalanceMoneyText(Money value);
// "1 234,5678" with the trailing zeros of the decimals dropped.
QString BalanceUnitsText(Money value);
// "2,0", "1,25".
QString BalanceCoefficientText(Money value);

// ---- helpers over lists ----
void AppendBalanceEvent(TFixedAssetBalanceEvents& list, const TFixedAssetBalanceEvent& event);
void AppendFixedAssetUnits(TFixedAssetUnitsList& list, const TFixedAssetUnits& units);
// -1 when absent.
int BalanceEventIndexOf(const TFixedAssetBalanceEvents& list, int id);
TFixedAssetBalanceEvents EventsOfAsset(const TFixedAssetBalanceEvents& events, int assetId);
// Stable by the whole day of the date.
TFixedAssetBalanceEvents SortedBalanceEvents(const TFixedAssetBalanceEvents& events);
// Impairments less reversals dated on or before the day.
Money ImpairmentBalanceAt(const TFixedAssetBalanceEvents& events, const QDate& day);
Money UnitsInMonth(const TFixedAssetUnitsList& units, int year, int month);
// The first day of the latest month with units; null when none.
QDate LastUnitsMonth(const TFixedAssetUnitsList& units);

// ---- the calculation ----
// Never raises for data reasons; `taxPlan` is the card's tax plan built from
// the same changes, the company's transition day and suspensions.
TBalancePlanResult CalculateBalancePlan(const TFixedAsset& asset, const TFixedAssetChanges& changes,
                                        const TFixedAssetBalancePlan& plan, const TFixedAssetBalanceEvents& events,
                                        const TFixedAssetUnitsList& units, const TDepreciationPlan& taxPlan);

// ---- queries over a result (months compared as their first days) ----
int BalanceIndexOf(const TBalancePlanResult& result, int year, int month);
Money BalanceAccumulatedAt(const TBalancePlanResult& result, const QDate& day);
Money BalanceImpairmentAt(const TBalancePlanResult& result, const QDate& day);
Money BalanceBaseAt(const TBalancePlanResult& result, const QDate& day);
Money BalanceNetValueAt(const TBalancePlanResult& result, const QDate& day);
Money BalanceAmountBetween(const TBalancePlanResult& result, const QDate& from, const QDate& to);

} // namespace vendaro
