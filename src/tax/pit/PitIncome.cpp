/*
 * Edits and totals a plain list of other income lines held by the caller, with both totals going
 * through one summing helper and no state kept between calls.
 */
#include "tax/pit/PitIncome.h"

#include "base/Exceptions.h"
#include "base/Format.h"

namespace vendaro {

namespace {

// The member pointer chooses the amount to add, so revenue and costs cannot drift apart in how
// they are summed. An empty list gives zero.
Money SumOf(const TPitIncomeLineArray& lines, Money TPitIncomeLine::*amount)
{
    Money total;
    for (const TPitIncomeLine& line : lines)
        total += line.*amount;
    return total;
}

} // namespace

TPitOtherIncome NewPitOtherIncome(int companyId, int ownerId, int year)
{
    TPitOtherIncome income;
    income.CompanyId = companyId;
    income.OwnerId = ownerId;
    income.Year = year;
    return income;
}

int PitIncomeLineCount(const TPitIncomeLineArray& lines) { return int(lines.size()); }

void AddPitIncomeLine(TPitIncomeLineArray& lines, const TPitIncomeLine& line) { lines.append(line); }

void DeletePitIncomeLine(TPitIncomeLineArray& lines, int index)
{
    // On an empty list every index fails and the message shows the range as 0..-1.
    if (index < 0 || index >= lines.size())
        throw ERangeError(Format("Indeks %d poza zakresem tablicy (0..%d).", index, int(lines.size()) - 1));
    lines.removeAt(index);
}

Money PitIncomeRevenueTotal(const TPitIncomeLineArray& lines) { return SumOf(lines, &TPitIncomeLine::Revenue); }

Money PitIncomeCostsTotal(const TPitIncomeLineArray& lines) { return SumOf(lines, &TPitIncomeLine::Costs); }

} // namespace vendaro
