#pragma once
// The income-tax depreciation plan of a card: month by month from the first
// depreciation month, the amount written off, its part above the vehicle cost
// limit, the accumulated depreciation and the net value, until the value is
// used up, the asset is disposed of or 100 years have passed. Pure: the
// caller gathers the changes, the transition day and the suspensions.
#include "assets/FixedAsset.h"
#include "masterdata/company/BusinessSuspension.h"

namespace vendaro {

// One month in which something is written off.
struct TDepreciationEntry {
    int Year = 0;
    int Month = 0;
    Money Base;          // gross value that month: business value with the improvements acting by it
    Money Amount;        // written off in this entry (a quarterly or yearly card: the months since the last one)
    Money NonDeductible; // the part of Amount above the vehicle cost limit
    Money Accumulated;   // after this month, the opening balance included
    Money NetValue;      // Base - Accumulated
    bool OneOff = false;

    bool operator==(const TDepreciationEntry&) const = default;
    Money Deductible() const { return Amount - NonDeductible; }
    QDate MonthDate() const { return QDate(Year, Month, 1); }
};
using TDepreciationEntries = QList<TDepreciationEntry>;

struct TDepreciationPlan {
    TDepreciationEntries Entries; // in month order
    Money Base;                   // gross value of the last month considered
    QDate FirstMonth;             // the first depreciation month, or the transition month
    QDate LastMonth;              // month of the last entry; null without entries
    bool FullyDepreciated = false;
    Money DisposalNetValue;       // a disposed card: the gross value not depreciated by the disposal month
    Money OpeningAccumulated;     // depreciation before the transition, when the plan starts there
    Money OpeningNonDeductible;   // its part above the vehicle cost limit
    int OpeningYear = 0;
    Money OpeningYearAmount;      // depreciation of the transition year made before the transition
    QString Message;              // why there are no entries

    int Count() const { return int(Entries.size()); }
    // The first entry of the month; -1 when none.
    int IndexOf(int year, int month) const;
    Money AmountFor(int year, int month) const;
    // Sums over the year's entries, the opening amounts not included.
    Money YearTotal(int year) const;
    Money YearNonDeductible(int year) const;
    // The opening balance and every entry up to the month.
    Money AccumulatedAt(int year, int month) const;
    // What went into costs: the deductible opening balance and every entry's deductible part.
    Money DeductibleTotal() const;
};

// Never raises: a card that cannot be planned gets no entries and a message.
// The changes are taken in the order given; a null transition day is none.
TDepreciationPlan CalculateDepreciationPlan(const TFixedAsset& asset, const TFixedAssetChanges& changes,
                                            const QDate& transitionDay, const TBusinessSuspensions& suspensions);

} // namespace vendaro
