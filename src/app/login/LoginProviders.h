#pragma once
// The login features that the start asks for, as providers (core/Providers.h)
// that the login features fill when they are installed. Each stays empty until
// its part is in the program; the start tests every one and, while one is
// empty, goes without that feature and says plainly what it cannot offer. The
// areas' windows that the start opens are providers of the window layer
// (ui/main/StartWindowProviders.h).
#include "core/Providers.h"
#include "ui/main/StartWindowProviders.h"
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
using TRememberedLoginFunc
    = std::function<TLoginConfigureProc(TUserRepository& users, TdmDatabase& database, const QString& programKey)>;
using RememberedLoginProvider = TProviderKey<TRememberedLoginFunc, "RememberedLogin">;

// The password reset by an e-mailed code, for the users and the database.
using TPasswordResetFunc = std::function<TResetPasswordFunc(TUserRepository& users, TdmDatabase& database)>;
using PasswordResetProvider = TProviderKey<TPasswordResetFunc, "PasswordReset">;

// The two-factor step: wraps the window's user check (set before it runs)
// with the two-factor code check on the connection.
using TTwoFactorLoginFunc = std::function<void(TfrmLogin& window, TDbConnection& connection)>;
using TwoFactorLoginProvider = TProviderKey<TTwoFactorLoginFunc, "TwoFactorLogin">;

} // namespace vendaro
