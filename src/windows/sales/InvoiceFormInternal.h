#pragma once
// Texts shared by the units of the invoice window.
#include <QString>

namespace vendaro::invoiceform {

inline const QString kNeedsDefinition = QStringLiteral("Okno faktury wymaga definicji i wersji roboczych faktur.");

} // namespace vendaro::invoiceform
