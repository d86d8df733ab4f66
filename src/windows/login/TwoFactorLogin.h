#pragma once
// The second step of the login: after the password (or the remembered login)
// a user with two-factor login types the code of the authenticator app or a
// recovery code, unless this computer was made trusted by a correct code in
// the last 30 days.
//
// The two-factor data itself (secret, codes, lock, trusted rows) belongs to
// TUserTwoFactor, the local half of the trust to TTrustedComputerStore; this
// unit only calls them and opens the windows that ask.
#include "core/users/TrustedComputer.h"
#include "core/users/User.h"
#include "core/users/UserTwoFactor.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TfrmLogin;

enum TTwoFactorCodeMode { tcmLogin, tcmConfirm };

class TTwoFactorLogin {
public:
    TTwoFactorLogin() = delete;

    static constexpr int AppCodeLength = 6;
    static constexpr int RecoveryCodeLength = 8;
    static constexpr int TrustDays = TrustedComputerDays;

    // The login window's callbacks that the second step wraps.
    using TCheckUserFunc = std::function<bool(const TUser& user, QString& message)>;
    using TChangePasswordProc = std::function<void(int userId, const QString& newPassword)>;

    // Hooks in place of the windows, the clock and the key (tests); empty in
    // normal operation, when the defaults named at each operation apply.
    using TLoginCodeHook = std::function<bool(TUserTwoFactor& twoFactor, const TUser& user, QString& message)>;
    using TConfirmCodeHook =
        std::function<bool(TUserTwoFactor& twoFactor, const TUser& user, const QString& action, QString& message)>;
    using TSetupHook = std::function<bool(TUserTwoFactor& twoFactor, const TUser& user, const QString& account,
                                          bool required, QStringList& recoveryCodes)>;
    using TRecoveryCodesHook = std::function<void(const TUser& user, const QStringList& codes)>;
    static TLoginCodeHook LoginCodeHook;
    static TConfirmCodeHook ConfirmCodeHook;
    static TSetupHook SetupHook;
    static TRecoveryCodesHook RecoveryCodesHook;
    static std::function<QDateTime()> ClockHook;
    static QString RegistryKeyHook;
    static void ClearHooks();

    // Installs the second step over the login window's check and password
    // store: the check runs the second step before the check that was there,
    // and a password stored right after a passed second step keeps this
    // computer trusted. Nothing happens without a connection.
    static void Configure(TCheckUserFunc& check, TChangePasswordProc& changePassword, TDbConnection* connection);
    // The same on the login window's own callbacks; nothing without a window
    // or a connection.
    static void Configure(TfrmLogin* login, TDbConnection* connection);

    // The second step for a user who passed the password check. False means
    // the login must stop, with the message for the user; `secondStepDone`
    // tells whether a code was typed or two-factor login was enabled.
    static bool CheckLogin(TDbConnection* connection, const TUser& user, QString& message, bool& secondStepDone);
    // Set-up window, recovery codes, trust of this computer; true when enabled.
    static bool Enable(TUserTwoFactor& twoFactor, TDbConnection* connection, const TUser& user, bool required);
    static bool AskLoginCode(TUserTwoFactor& twoFactor, const TUser& user, QString& message);
    static bool AskConfirmCode(TUserTwoFactor& twoFactor, const TUser& user, const QString& action, QString& message);
    static void ShowRecoveryCodes(const TUser& user, const QStringList& codes);
    // A new store on the connection with the clock hook when it is set.
    static std::unique_ptr<TUserTwoFactor> CreateTwoFactor(TDbConnection& connection);
    // The account in the authenticator app: the login, "@" and the database
    // name (a database file's name without its extension).
    static QString AccountName(const QString& login, const TDbConnection* connection);
    // The same from the database text of the connection's settings.
    static QString AccountNameOf(const QString& login, const QString& database);
    static QString LockedMessage(const QDateTime& lockEnd);

    // --- trust of this computer ---
    static QString RegistryKey();
    static TTrustedComputerStore TrustedStore(const TDbConnection* connection, int userId);
    // The stored entry, or an empty one (nothing stored, unusable, unreadable).
    static TTrustedComputer LoadTrusted(const TDbConnection* connection, int userId);
    // A new trust of this computer; its end, or an invalid date-time when it failed (logged).
    static QDateTime TrustComputer(TUserTwoFactor& twoFactor, const TDbConnection* connection, int userId);
    // The end of this computer's valid trust, or invalid; a database error passes on.
    static QDateTime TrustedUntil(TUserTwoFactor& twoFactor, const TDbConnection* connection, int userId);
    // Deletes this computer's value for the user; a failure is logged.
    static void ForgetComputer(const TDbConnection* connection, int userId);
    // The name of this computer: COMPUTERNAME when set, else the host name.
    static QString ComputerName();
};

// Texts shared by the login step and its windows.
inline const QString TwoFactorCancelledMessage = QStringLiteral(
    "Logowanie przerwane - bez kodu z aplikacji Google Authenticator nie ma możliwości zalogowania na tym komputerze.");

} // namespace vendaro
