#pragma once
// The monthly depreciation records of the register as the books see them: one
// record per card and month, to post or posted, the outcome of a generation
// run and the small sums the posting and the lists make of the records.
#include "base/Money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

enum TDepreciationState : unsigned char { dsPending, dsPosted };

// Stored as ordinal + 1; any stored value but 2 reads as to post.
int DepreciationStateCode(TDepreciationState state);
TDepreciationState DepreciationStateOf(int code);
QString DepreciationStateText(TDepreciationState state);

struct TDepreciationRecord {
    int Id = 0; // previous-program records: the id of their own table
    int CompanyId = 0;
    int AssetId = 0;
    int Year = 0;
    int Month = 0;
    Money Amount;
    Money NonDeductible; // the part of Amount that is not a tax cost
    Money Accumulated;   // after the month
    Money NetValue;      // after the month
    bool OneOff = false;
    TDepreciationState State = dsPending;
    QDateTime PostedAt; // null while to post
    QString PostedBy;
    QString AssetName; // inventory number and name, filled by the reads
    bool PreviousProgram = false;

    bool operator==(const TDepreciationRecord&) const = default;
    Money Deductible() const { return Amount - NonDeductible; }
    // year × 12 + month − 1: months compare as one number.
    int Period() const { return Year * 12 + Month - 1; }
};
using TDepreciationRecords = QList<TDepreciationRecord>;

// What one run of bringing the records in line with the plans did.
struct TDepreciationGeneration {
    int Created = 0;
    int Updated = 0;
    int Removed = 0;
    int Unchanged = 0;
    // Posted records that differ from the plan or have left it: "ST/2025/001 04.2025".
    QStringList Differences;

    void Add(const TDepreciationGeneration& other);
    QString Summary() const;
};

int DepreciationCount(const TDepreciationRecords& records);
Money DepreciationTotal(const TDepreciationRecords& records);
Money DepreciationNonDeductibleTotal(const TDepreciationRecords& records);
int PendingDepreciationCount(const TDepreciationRecords& records);

// An amount in messages: "1 234,50 zł".
QString MoneyText(Money value);

} // namespace vendaro
