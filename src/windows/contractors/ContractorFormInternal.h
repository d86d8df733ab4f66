#pragma once
// Texts shared by the units of the contractor editor.
#include <QString>

namespace vendaro::contractorform {

inline const QString kCaption = QStringLiteral("Edycja kontrahenta");
inline const QString kNewTitle = QStringLiteral("(nowy kontrahent)");

} // namespace vendaro::contractorform
