#pragma once
// The readers of the invoice list, which reads its columns by position: the
// one day rule and the one amount rule of the row mapping under the names the
// list uses.
#include "core/db/RowMap.h"

#include <QDate>

namespace vendaro::invoicesql {

inline QDate DateOf(const TDbField& field) { return ReadDay(field); }
// NULL reads as 0; a DECIMAL as its exact value.
inline Money CurrencyOf(const TDbField& field) { return ReadAmountValue(field); }

} // namespace vendaro::invoicesql
