#pragma once
// The windows of the areas that the start opens, as providers
// (core/Providers.h). Each stays empty until its area's registration fills
// it; the start tests every one and, while one is empty, goes without that
// window and says plainly what it cannot offer.
#include "core/Providers.h"
#include <QString>
#include <functional>

namespace vendaro {

class TProgramParameters;
struct TDbConnectionParams;

// The connection window on the connection settings file; true when the user
// saved. Without it the start offers only ending the program (or, with no
// connection at all, a new SQLite database in the data folder).
using TDbConnectionWindowFunc = std::function<bool(const QString& configFileName)>;
using DbConnectionWindowProvider = TProviderKey<TDbConnectionWindowFunc, "DbConnectionWindow">;

// The automatic backup's reminder at start (for an administrator); true when
// the reminder was shown.
using TAutoBackupReminderFunc = std::function<bool(const TDbConnectionParams& params, TProgramParameters& parameters)>;
using AutoBackupReminderProvider = TProviderKey<TAutoBackupReminderFunc, "AutoBackupReminder">;

// The automatic backup when the main window closes; true when a copy was made.
using TAutoBackupAtCloseFunc
    = std::function<bool(const TDbConnectionParams& params, TProgramParameters& parameters, bool allowed)>;
using AutoBackupAtCloseProvider = TProviderKey<TAutoBackupAtCloseFunc, "AutoBackupAtClose">;

} // namespace vendaro
