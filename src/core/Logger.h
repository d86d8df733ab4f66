#pragma once
// Temporary until the program log lands: the migrator's lines go nowhere.
#include <QString>
namespace vendaro {
inline void LogInfo(const QString&) {}
inline void LogError(const QString&) {}
}
