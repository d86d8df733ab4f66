/*
 * Defines the three start slots, empty until filled; calling an empty one would throw, so test
 * first.
 */
#include "ui/main/StartupSlots.h"

namespace vendaro {

std::function<bool(const QString&)> DbConnectionWindowSlot;
std::function<bool(const TDbConnectionParams&, TProgramParameters&)> AutoBackupReminderSlot;
std::function<bool(const TDbConnectionParams&, TProgramParameters&, bool)> AutoBackupAtCloseSlot;

} // namespace vendaro
