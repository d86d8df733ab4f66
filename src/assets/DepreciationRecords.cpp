/*
 * Turns the posting state into codes and texts, merges and words the outcome of generation runs,
 * and sums lists of records. The sums are plain passes that give zero for an empty list and do not
 * filter by state, card or month, so the caller chooses the records first.
 */
#include "assets/DepreciationRecords.h"

#include "base/Format.h"
#include "base/PolishText.h"

namespace vendaro {

// Stored codes hang on the enumerator order: dsPending is 1, dsPosted 2.
int DepreciationStateCode(TDepreciationState state) { return int(state) + 1; }

TDepreciationState DepreciationStateOf(int code) { return code == 2 ? dsPosted : dsPending; }

QString DepreciationStateText(TDepreciationState state)
{
    return state == dsPosted ? QStringLiteral("Zaksięgowany") : QStringLiteral("Do zaksięgowania");
}

// Adds another run's counts and appends its differences after the ones already here.
void TDepreciationGeneration::Add(const TDepreciationGeneration& other)
{
    Created += other.Created;
    Updated += other.Updated;
    Removed += other.Removed;
    Unchanged += other.Unchanged;
    Differences += other.Differences;
}

QString TDepreciationGeneration::Summary() const
{
    QString text = Format("Odpisy: nowe %d, przeliczone %d, usunięte %d, bez zmian %d.", Created, Updated, Removed,
                          Unchanged);
    // Posted records are only reported here; the text asks the user to undo the posting so they
    // can be recalculated.
    if (!Differences.isEmpty())
        text += QStringLiteral(" Odpisy zaksięgowane różne od planu: ") + Differences.join(QStringLiteral("; "))
                + QStringLiteral(" - cofnij zaksięgowanie, aby je przeliczyć.");
    return text;
}

int DepreciationCount(const TDepreciationRecords& records) { return int(records.size()); }

Money DepreciationTotal(const TDepreciationRecords& records)
{
    Money total;
    for (const TDepreciationRecord& r : records)
        total += r.Amount;
    return total;
}

Money DepreciationNonDeductibleTotal(const TDepreciationRecords& records)
{
    Money total;
    for (const TDepreciationRecord& r : records)
        total += r.NonDeductible;
    return total;
}

int PendingDepreciationCount(const TDepreciationRecords& records)
{
    int count = 0;
    for (const TDepreciationRecord& r : records)
        count += r.State == dsPending ? 1 : 0;
    return count;
}

QString MoneyText(Money value) { return FormatAmountPl(value, 2) + QStringLiteral(" zł"); }

} // namespace vendaro
