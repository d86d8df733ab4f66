#pragma once
// The grid columns and the title shared by the units of the invoice list.
#include <QString>

namespace vendaro::invoicesform {

enum {
    colId, colNumber, colKind, colState, colIssueDate, colBuyer, colTaxId, colNet, colVat, colDue, colCurrency,
    colKsef, colPaid, colOutstanding
};

inline const QString kTitle = QStringLiteral("Faktury sprzedaży");

} // namespace vendaro::invoicesform
