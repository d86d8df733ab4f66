#pragma once
// The printout of a demand or interest note: one portrait section with both
// parties, the invoices (demand) or interest periods (note), the totals and
// the wording, remarks and signature in its notes.
#include "finance/debts/DebtCollection.h"

namespace vendaro {

struct TPrintDocument;
struct TPrintSection;

TPrintDocument DebtLetterToPrintDocument(const TDebtLetter& letter);
void AddDebtPartyPairs(TPrintSection& section, const QString& caption, const TDebtParty& party);
// "4,3123": four places with a decimal comma, whatever the machine's locale.
QString FormatEurRate(double rate);

} // namespace vendaro
