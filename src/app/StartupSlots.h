#pragma once
// The windows and login features that other parts of the program bring to
// the start. Each slot stays empty until its part is in the program; the start
// tests every slot and, while one is empty, goes without that feature and
// says plainly what it cannot offer. The areas' windows have their slots in
// the window layer (ui/main/StartupSlots.h); the login features are the
// start's own.
#include "ui/main/StartupSlots.h"
#include "windows/login/LoginForm.h"

#include <QString>
#include <functional>

namespace vendaro {

class TdmDatabase;
class TDbConnection;
class TProgramParameters;
class TUserRepository;
struct TDbConnectionParams;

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
