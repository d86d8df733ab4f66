#pragma once
#include <QString>

namespace vendaro {

// The program's title, set once by the start-up; names suggested for a new
// database and connection are made from it.
QString AppProgramTitle();
void SetAppProgramTitle(const QString& title);

} // namespace vendaro
