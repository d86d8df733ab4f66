#pragma once
// Rules of the VAT register that sales documents apply before the register
// itself reads them: which sales may carry the cash-method mark, and the day on
// which the tax point of a sale falls.
#include <QDate>
#include <QStringList>

namespace vendaro {

// Summary category codes ("1", "6_2", or with a leading "P_13_"): false when any
// is "6_2" or "5"; otherwise true when at least one is "1", "2", "3", "6_1",
// "6_3", "7" or "11".
bool CashMethodCategoriesAllowed(const QStringList& categoryCodes);
// The sale date when set, else the end of the invoiced period when set, else the issue date.
QDate VatTaxPointDay(const QDate& issueDate, const QDate& saleDate, const QDate& periodTo);

} // namespace vendaro
