#pragma once
// The windows of the areas that the start opens. Each slot stays empty until
// its area's registration fills it; the start tests every slot and, while one
// is empty, goes without that window and says plainly what it cannot offer.
#include <QString>
#include <functional>

namespace vendaro {

class TProgramParameters;
struct TDbConnectionParams;

// The connection window on the connection settings file; true when the user
// saved. Without it the start offers only ending the program (or, with no
// connection at all, a new SQLite database in the data folder).
extern std::function<bool(const QString& configFileName)> DbConnectionWindowSlot;

// The automatic backup's reminder at start (for an administrator); true when
// the reminder was shown.
extern std::function<bool(const TDbConnectionParams& params, TProgramParameters& parameters)> AutoBackupReminderSlot;

// The automatic backup when the main window closes; true when a copy was made.
extern std::function<bool(const TDbConnectionParams& params, TProgramParameters& parameters, bool allowed)>
    AutoBackupAtCloseSlot;

} // namespace vendaro
