/*
 * Puts a second step behind the password check and manages the trust that lets a computer skip it.
 * Configure wraps the login's callbacks; at login CheckLogin asks the store what the user needs
 * and then lets them pass, asks for a code or starts the setup. Trust consists of a database row
 * and a local registry entry that must match. Dialogs go through static hooks when these are set
 * and through the real windows otherwise. A database error while finding out the need refuses the
 * login, whereas a failure to read or save trust is only logged.
 */
#include "windows/login/TwoFactorLogin.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/UserCrypto.h"
#include "platform/db/DbConnection.h"
#include "ui/framework/AppDateText.h"
#include "windows/login/LoginForm.h"
#include "windows/login/TwoFactorCodeForm.h"
#include "windows/login/TwoFactorRecoveryCodesForm.h"
#include "windows/login/TwoFactorSetupForm.h"

#include <QSysInfo>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vendaro {

// ---------------------------------------------------------------------------
// TTwoFactorLogin

TTwoFactorLogin::TLoginCodeHook TTwoFactorLogin::LoginCodeHook;
TTwoFactorLogin::TConfirmCodeHook TTwoFactorLogin::ConfirmCodeHook;
TTwoFactorLogin::TSetupHook TTwoFactorLogin::SetupHook;
TTwoFactorLogin::TRecoveryCodesHook TTwoFactorLogin::RecoveryCodesHook;
// Read when a store is created, so setting it later does not change stores that already exist.
std::function<QDateTime()> TTwoFactorLogin::ClockHook;
QString TTwoFactorLogin::RegistryKeyHook;

// The hooks are static and stay in force for the whole program until they are reset here.
void TTwoFactorLogin::ClearHooks()
{
    LoginCodeHook = nullptr;
    ConfirmCodeHook = nullptr;
    SetupHook = nullptr;
    RecoveryCodesHook = nullptr;
    ClockHook = nullptr;
    RegistryKeyHook.clear();
}

// Replaces both callbacks in place. The previous check still runs, but only after the second step
// has let the user through, and it can still refuse. The connection is kept as a raw pointer and
// must outlive the callbacks.
void TTwoFactorLogin::Configure(TCheckUserFunc& check, TChangePasswordProc& changePassword, TDbConnection* connection)
{
    if (!connection)
        return;
    // One record shared by the two callbacks, alive as long as they are.
    struct TState {
        TDbConnection* Connection = nullptr;
        // Set only when the user typed a code or completed the setup, not when trust or a missing
        // need let them pass. After user 7 passes, a password change for user 7 renews the trust,
        // while one for user 9 does not.
        int VerifiedUserId = 0;
        TCheckUserFunc Next;
        TChangePasswordProc Change;
    };
    auto state = std::make_shared<TState>();
    state->Connection = connection;
    // The original is saved before the parameter is overwritten; otherwise the wrapper would end
    // up calling itself.
    state->Next = check;
    check = [state](const TUser& user, QString& message) {
        bool done = false;
        const bool allowed = CheckLogin(state->Connection, user, message, done);
        if (allowed && done)
            state->VerifiedUserId = user.Id;
        if (allowed && state->Next) {
            message.clear();
            return state->Next(user, message);
        }
        return allowed;
    };
    state->Change = changePassword;
    // An empty callback stays empty, so the caller can still tell that there is no password change
    // to install.
    if (!state->Change)
        return;
    changePassword = [state](int userId, const QString& newPassword) {
        // Runs first, so an exception from it leaves the trust alone.
        state->Change(userId, newPassword);
        // Storing a password ends the user's trusted computers; the second
        // step passed a moment ago keeps this one.
        if (state->VerifiedUserId != 0 && state->VerifiedUserId == userId) {
            const std::unique_ptr<TUserTwoFactor> twoFactor = CreateTwoFactor(*state->Connection);
            TrustComputer(*twoFactor, state->Connection, userId);
        }
    };
}

// Call it after the login window has received its own callbacks, since it wraps the ones present
// at that moment, and call it once: a second call would wrap the wrappers and run CheckLogin
// twice.
void TTwoFactorLogin::Configure(TfrmLogin* login, TDbConnection* connection)
{
    if (!login || !connection)
        return;
    TCheckUserFunc check = login->CheckUserFunc();
    TChangePasswordProc change = login->ChangePasswordProc();
    Configure(check, change, connection);
    login->SetCheckUserFunc(std::move(check));
    if (change)
        login->SetChangePasswordProc(std::move(change));
}

// The result says whether the login may go on, and message explains a refusal. secondStepDone is
// narrower: a user let in by a trusted computer gets true as the result but false here.
bool TTwoFactorLogin::CheckLogin(TDbConnection* connection, const TUser& user, QString& message, bool& secondStepDone)
{
    message.clear();
    secondStepDone = false;
    if (!connection || user.Id < 1)
        return true;
    const std::unique_ptr<TUserTwoFactor> twoFactor = CreateTwoFactor(*connection);
    TTwoFactorNeed need = tfnNone;
    QDateTime lockedUntil;
    try {
        if (!twoFactor->SchemaExists()) {
            LogWarningFmt(QStringLiteral("Logowanie użytkownika %s bez drugiego etapu - baza danych bez tabel logowania dwuetapowego (przed aktualizacją)."),
                          user.Login);
            return true;
        }
        // An unreadable entry comes back empty instead of raising, so the user is treated as
        // coming from an untrusted computer and is not turned away.
        const TTrustedComputer trusted = LoadTrusted(connection, user.Id);
        need = twoFactor->LoginNeed(user.Id, trusted.Selector, trusted.Secret);
        // Read inside the try block so that a failure here refuses the login as well. Only the
        // code branch uses the lock time.
        if (need == tfnCode)
            lockedUntil = twoFactor->State(user.Id).LockedUntil;
    } catch (const std::exception& e) {
        // Without an answer from the database it is unknown whether a code is needed, so the login
        // is refused.
        message = QStringLiteral("Nie udało się sprawdzić logowania dwuetapowego (błąd bazy danych). Spróbuj zalogować się ponownie; jeżeli błąd się powtarza, skontaktuj się z administratorem.");
        LogErrorFmt(QStringLiteral("Logowanie użytkownika %s odrzucone - nie sprawdzono logowania dwuetapowego: %s"),
                    user.Login, ExceptionText(e));
        return false;
    }

    switch (need) {
    case tfnNone:
        return true;
    case tfnCode: {
        // With a lock running, the user gets its end time at once and the code window isn't
        // opened.
        if (lockedUntil.isValid()) {
            message = LockedMessage(lockedUntil);
            LogWarningFmt(QStringLiteral("Logowanie użytkownika %s odrzucone - blokada kodów z aplikacji do %s."),
                          user.Login, DateTimeText(lockedUntil));
            return false;
        }
        QString refusal;
        if (AskLoginCode(*twoFactor, user, refusal)) {
            secondStepDone = true;
            // A failure to save the trust gives an invalid date. The login still succeeds, the log
            // line just lacks the trust end, and the next login asks for a code again.
            const QDateTime trustEnd = TrustComputer(*twoFactor, connection, user.Id);
            LogInfoFmt(QStringLiteral("Logowanie dwuetapowe: użytkownik %s podał poprawny kod%s."), user.Login,
                       trustEnd.isValid() ? QStringLiteral(" - komputer zaufany do ") + DateTimeText(trustEnd)
                                          : QString());
            return true;
        }
        // The code window supplies its own text, but a hook may leave it empty; a refused login
        // must still show a reason.
        message = refusal.isEmpty() ? TwoFactorCancelledMessage : refusal;
        LogWarningFmt(QStringLiteral("Logowanie użytkownika %s przerwane w drugim etapie: %s"), user.Login, message);
        return false;
    }
    case tfnSetup: {
        const QString declined = QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta - bez jego włączenia nie ma możliwości zalogowania.");
        try {
            // Enable trusts the computer itself, so this branch only records the step as done.
            // Giving up and an error show the user the same text; the log tells them apart.
            if (Enable(*twoFactor, connection, user, true)) {
                secondStepDone = true;
                return true;
            }
        } catch (const std::exception& e) {
            LogErrorFmt(QStringLiteral("Logowanie użytkownika %s przerwane - nie udało się włączyć logowania dwuetapowego: %s"),
                        user.Login, ExceptionText(e));
            message = declined;
            return false;
        }
        message = declined;
        LogWarningFmt(QStringLiteral("Logowanie użytkownika %s przerwane - administrator wymaga logowania dwuetapowego, użytkownik go nie włączył."),
                      user.Login);
        return false;
    }
    }
    return true;
}

// Runs the setup, and only after its success shows the recovery codes and then trusts this
// computer. Exceptions from the setup pass through, so callers need their own catch.
bool TTwoFactorLogin::Enable(TUserTwoFactor& twoFactor, TDbConnection* connection, const TUser& user, bool required)
{
    const QString account = AccountName(user.Login, connection);
    QStringList codes;
    const bool enabled = SetupHook ? SetupHook(twoFactor, user, account, required, codes)
                                   : TfrmTwoFactorSetup::Execute(&twoFactor, user, account, required, codes);
    if (enabled) {
        LogInfoFmt(QStringLiteral("Użytkownik %s włączył logowanie dwuetapowe (kod z aplikacji, konto %s)."),
                   user.Login, account);
        ShowRecoveryCodes(user, codes);
        TrustComputer(twoFactor, connection, user.Id);
    }
    return enabled;
}

bool TTwoFactorLogin::AskLoginCode(TUserTwoFactor& twoFactor, const TUser& user, QString& message)
{
    message.clear();
    if (LoginCodeHook)
        return LoginCodeHook(twoFactor, user, message);
    return TfrmTwoFactorCode::ExecuteLogin(&twoFactor, user, message);
}

bool TTwoFactorLogin::AskConfirmCode(TUserTwoFactor& twoFactor, const TUser& user, const QString& action,
                                     QString& message)
{
    message.clear();
    if (ConfirmCodeHook)
        return ConfirmCodeHook(twoFactor, user, action, message);
    return TfrmTwoFactorCode::ExecuteConfirm(&twoFactor, user, action, message);
}

void TTwoFactorLogin::ShowRecoveryCodes(const TUser& user, const QStringList& codes)
{
    if (codes.isEmpty())
        return;
    if (RecoveryCodesHook)
        RecoveryCodesHook(user, codes);
    else
        TfrmTwoFactorRecoveryCodes::Execute(user, codes);
}

std::unique_ptr<TUserTwoFactor> TTwoFactorLogin::CreateTwoFactor(TDbConnection& connection)
{
    auto twoFactor = std::make_unique<TUserTwoFactor>(connection);
    if (ClockHook)
        twoFactor->Clock = ClockHook;
    return twoFactor;
}

QString TTwoFactorLogin::AccountName(const QString& login, const TDbConnection* connection)
{
    return AccountNameOf(login, connection ? connection->Params().Database : QString());
}

QString TTwoFactorLogin::AccountNameOf(const QString& login, const QString& database)
{
    const QString name = login.trimmed();
    QString base = database.trimmed();
    const qsizetype separator = std::max(base.lastIndexOf(u'\\'), base.lastIndexOf(u'/'));
    if (separator >= 0) {
        // A database file: its name without the extension.
        base = base.mid(separator + 1);
        const qsizetype dot = base.lastIndexOf(u'.');
        // Greater than zero, so a file name that starts with its only dot is kept whole and not
        // cut to nothing.
        if (dot > 0)
            base.truncate(dot);
    }
    return base.isEmpty() ? name : name + u'@' + base;
}

QString TTwoFactorLogin::LockedMessage(const QDateTime& lockEnd)
{
    return Format(QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane do %s. Spróbuj ponownie później."),
                  DateTimeText(lockEnd));
}

QString TTwoFactorLogin::RegistryKey()
{
    return RegistryKeyHook.isEmpty() ? TrustedComputerRegistryKey : RegistryKeyHook;
}

// The one place that builds the key of the local entry. Loading, saving and clearing all come
// through here, so they meet the same entry for the same connection and user.
TTrustedComputerStore TTwoFactorLogin::TrustedStore(const TDbConnection* connection, int userId)
{
    return TTrustedComputerStore::Make(ConnectionScopeText(connection), userId, RegistryKey());
}

TTrustedComputer TTwoFactorLogin::LoadTrusted(const TDbConnection* connection, int userId)
{
    TTrustedComputer entry;
    try {
        TrustedStore(connection, userId).Load(entry);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie można odczytać zaufania komputera (logowanie dwuetapowe): ") + ExceptionText(e));
        // Load may have filled some fields before it failed; half an entry must not be used as
        // trust.
        entry = TTrustedComputer();
    }
    return entry;
}

// Replaces this computer's trust for the user and returns its end, or an invalid date on failure.
// It never raises a std::exception, because a login or password change that has already succeeded
// must not fail over it.
QDateTime TTwoFactorLogin::TrustComputer(TUserTwoFactor& twoFactor, const TDbConnection* connection, int userId)
{
    try {
        const TTrustedComputerStore store = TrustedStore(connection, userId);
        // One trust per computer and user: the row of the earlier one goes.
        const TTrustedComputer current = LoadTrusted(connection, userId);
        if (!current.IsEmpty())
            twoFactor.DeleteTrusted(current.Selector);
        TTrustedComputer entry;
        entry.UserId = userId;
        // Fills the selector, the secret and the end date, so it has to come before Save.
        twoFactor.Trust(userId, ComputerName(), entry.Selector, entry.Secret, entry.ValidTo);
        store.Save(entry);
        // Must stay after Save, which would otherwise store the overwritten secret. The end date
        // is left intact for the return value.
        entry.Secret.fill(u'\0');
        return entry.ValidTo;
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie zapisano zaufania komputera (logowanie dwuetapowe): ") + ExceptionText(e));
        return {};
    }
}

// The date comes from the local entry but counts only after the database has accepted the selector
// and secret.
QDateTime TTwoFactorLogin::TrustedUntil(TUserTwoFactor& twoFactor, const TDbConnection* connection, int userId)
{
    const TTrustedComputer entry = LoadTrusted(connection, userId);
    if (entry.IsEmpty() || !twoFactor.IsTrusted(userId, entry.Selector, entry.Secret))
        return {};
    return entry.ValidTo;
}

// Clears only the local half; the database rows are the caller's task. Errors are logged and not
// passed on.
void TTwoFactorLogin::ForgetComputer(const TDbConnection* connection, int userId)
{
    try {
        TrustedStore(connection, userId).Clear();
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie usunięto zaufania komputera z rejestru: ") + ExceptionText(e));
    }
}

// COMPUTERNAME is set by Windows; when it is missing or blank, Qt's host name is used. The name
// goes into the trust record.
QString TTwoFactorLogin::ComputerName()
{
    const QString name = qEnvironmentVariable("COMPUTERNAME").trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

} // namespace vendaro
