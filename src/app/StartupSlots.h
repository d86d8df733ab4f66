#pragma once
// The windows and login features that other parts of the program bring to
// the start. Each slot stays empty until its part is in the program; the start
// tests every slot and, while one is empty, goes without that feature and
// says plainly what it cannot offer.
#include "windows/login/LoginForm.h"

#include <QString>
#include <functional>

namespace vendaro {

class TdmDatabase;
class TDbConnection;
class TProgramParameters;
class TUserRepository;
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

// The remembered login: a set-up of the login window for the users, the
// database and the program key (it announces the remembered user, sets the
// remembered-login check, the remember and forget callbacks).
extern std::function<TLoginConfigureProc(TUserRepository& users, TdmDatabase& database, const QString& programKey)>
    RememberedLoginSlot;

// The password reset by an e-mailed code, for the users and the database.
extern std::function<TResetPasswordFunc(TUserRepository& users, TdmDatabase& database)> PasswordResetSlot;

// The two-factor step: wraps the window's user check (set before it runs)
// with the two-factor code check on the connection.
extern std::function<void(TfrmLogin& window, TDbConnection& connection)> TwoFactorLoginSlot;

} // namespace vendaro
