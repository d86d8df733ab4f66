#pragma once
// The list operations on the owner's and the spouse's other income lines that
// the annual settlement and the reliefs window use beside the records.
#include "masterdata/taxsettings/PitIncome.h"

namespace vendaro {

// An empty other-incomes entry of an owner and year.
TPitOtherIncome NewPitOtherIncome(int companyId, int ownerId, int year);

int PitIncomeLineCount(const TPitIncomeLineArray& lines);
void AddPitIncomeLine(TPitIncomeLineArray& lines, const TPitIncomeLine& line);
// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." outside the list.
void DeletePitIncomeLine(TPitIncomeLineArray& lines, int index);

Money PitIncomeRevenueTotal(const TPitIncomeLineArray& lines);
Money PitIncomeCostsTotal(const TPitIncomeLineArray& lines);

} // namespace vendaro
