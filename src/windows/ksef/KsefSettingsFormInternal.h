#pragma once
// Texts shared by the units of the KSeF settings window.
#include <QString>

namespace vendaro::ksefsettingsform {

inline const QString kTitle = QStringLiteral("Ustawienia KSeF");

} // namespace vendaro::ksefsettingsform
