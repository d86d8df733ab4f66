#pragma once
// The records of an owner's income-tax advances: one stored advance, the rates
// of a year, what one computation takes and what it gives back. No database
// here; the store and the computation build on these.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/indicators/IndicatorTaxScale.h"
#include "masterdata/taxsettings/LumpSumRates.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// Every refusal of the advances; the message is shown to the user as it is.
VENDARO_EXCEPTION(EPitAdvanceError, Exception);

// Stored as the ordinal plus 1.
enum TPitAdvanceState : int { pasCalculated, pasApproved };

int PitAdvanceStateCode(TPitAdvanceState state);
// 2 is approved; any other code reads as computed.
TPitAdvanceState PitAdvanceStateFromCode(int code);
// "wyliczona", "zatwierdzona".
QString PitAdvanceStateText(TPitAdvanceState state);

// "II kwartał 2026" for a quarter (by its last month), "03.2026" for a month.
QString FormatAdvancePeriod(int year, int month, bool quarterly);

// One advance of one owner for one month or quarter of a year.
struct TPitAdvance {
    int Id = 0; // 0: not stored yet
    int CompanyId = 0;
    int OwnerId = 0;
    int Year = 0;
    int PeriodMonth = 0; // last month of the period
    bool Quarterly = false;
    TTaxForm TaxForm = tfScale;
    Money Revenue;  // from 1 January to the end of the period
    Money Costs;
    Money Income;
    Money SocialDeduction;
    Money HealthDeduction;
    Money LossDeduction;
    Money Base;             // whole złoty
    Money Tax;              // whole złoty, due from 1 January
    Money PreviousAdvances; // due for the earlier periods of the year
    Money Advance;          // due for this period, never below 0
    QDate Deadline;
    TPitAdvanceState State = pasCalculated;
    QString Details; // explanation lines joined with CR LF
    QString ApprovedBy;
    QDateTime ApprovedAt;
    Money PaidAmount;
    QDate PaidDate;
    QString UnlockedBy;
    QString UnlockReason;
    QDateTime UnlockedAt;
    QDateTime CalculatedAt;

    QString PeriodText() const;
    // Negative when more than the advance was paid.
    Money Outstanding() const;
    QDate PeriodEnd() const;
    // Computed on or before the last day of its own period: the period's
    // figures may still change.
    bool IsProvisional() const;
    // "wstępna" for a provisional advance, else the state's text.
    QString StateText() const;
};
using TPitAdvanceArray = QList<TPitAdvance>;

// The statutory rates of a tax year (percentages: 19 means 19 %).
struct TPitRates {
    TTaxScale Scale;
    Money TaxReduction; // yearly, subtracted from the scale tax
    Money LinearRate;
    Money LinearHealthLimit; // yearly health contribution a linear taxpayer may deduct

    // The fallbacks when the indicator catalogue has no value.
    static TPitRates Defaults2026();
};

// One computation; every amount runs from 1 January to the end of the period
// and is the owner's own share.
struct TPitAdvanceInput {
    TTaxForm TaxForm = tfScale;
    TAdvancePeriod AdvancePeriod = apMonthly;
    int Year = 0;
    int PeriodMonth = 0;
    Money Revenue;
    Money Costs;
    TLedgerRateAmountArray RevenueByRate; // lump sum
    Money SocialPaid;
    Money HealthPaid;
    TSocialContributionMode SocialContributions = scmFromIncome;
    Money LossDeduction;
    Money OtherDeductions;
    Money PreviousAdvances;
    Money AssetSaleRevenue; // the annual settlement only
    Money AssetSaleCosts;   // the annual settlement only
    Money SimplifiedIncome;
    int SimplifiedIncomeYear = 0; // 0: no return entered
    bool WithoutTaxReduction = false;
    Money OtherIncome; // scale only
    Money OtherSocial;
    Money IpIncomeAdjustment;
    Money ResearchDeduction;
    TPitRates Rates;
};

struct TPitAdvanceResult {
    Money Income;
    Money OtherIncome;
    Money SocialDeduction;
    Money HealthDeduction;
    Money LossDeduction;
    Money OtherDeduction;
    Money ResearchDeduction;
    Money Base;
    Money Tax;
    Money PreviousAdvances;
    Money Advance;
    QStringList Lines;
    QString Unsupported; // empty: computed; else why no advance applies
};

void AddAdvance(TPitAdvanceArray& items, const TPitAdvance& advance);
// -1 when there is none.
int IndexOfAdvancePeriod(const TPitAdvanceArray& items, int month);
int IndexOfAdvanceId(const TPitAdvanceArray& items, int id);
// The advances of `month` and later, in the same order.
TPitAdvanceArray AdvancesFrom(const TPitAdvanceArray& items, int month);
// The advances due for the periods before `month`.
Money AdvancesDueBefore(const TPitAdvanceArray& items, int month);

} // namespace vendaro
