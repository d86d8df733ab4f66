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

namespace {

// Binds the protected value to its place, so that a value copied under
// another name or key does not open.
const QString TrustedEntropyPrefix = QStringLiteral("Vendaro.ZaufanyKomputer.v1|");
constexpr int ValueNameLength = 32;
const QDate DayZero(1899, 12, 30);

QString WithoutTrailingBackslash(QString key)
{
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

QString JsonText(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString ConnectionScopeText(const TDbConnection* connection)
{
    if (!connection)
        return {};
    const TDbOpenParams& params = connection->Params();
    QString provider = connection->ProviderName().trimmed();
    if (provider.isEmpty())
        provider = params.ProviderName.trimmed();
    return (provider + u'|' + params.Server.trimmed() + u'|' + params.Database.trimmed()).toLower();
}

QString JsonAsciiString(const QString& text)
{
    static const char Hex[] = "0123456789abcdef";
    QString result;
    result.reserve(text.size() + 2);
    result.append(u'"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            result.append(u'\\');
            result.append(c);
        } else if (u < 32 || u > 127) {
            result.append(QStringLiteral("\\u"));
            for (int shift = 12; shift >= 0; shift -= 4)
                result.append(QLatin1Char(Hex[(u >> shift) & 0xF]));
        } else {
            result.append(c);
        }
    }
    result.append(u'"');
    return result;
}

double DateTimeToDayNumber(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    return double(DayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DayNumberToDateTime(double value)
{
    if (value == 0 || !std::isfinite(value))
        return {};
    const double days = std::floor(value);
    qint64 ms = std::llround((value - days) * 86400000.0);
    QDate date = DayZero.addDays(qint64(days));
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---------------------------------------------------------------------------
// Trusted-computer entries

bool TTrustedComputer::IsEmpty() const { return Selector.isEmpty() || Secret.isEmpty() || UserId == 0; }

QString TrustedComputerJson(const TTrustedComputer& entry)
{
    // Shortest exact decimal form of the day number.
    const QString validTo = QString::number(DateTimeToDayNumber(entry.ValidTo), 'g', 17);
    return QStringLiteral("{\"v\":1,\"selector\":") + JsonAsciiString(entry.Selector) + QStringLiteral(",\"secret\":")
        + JsonAsciiString(entry.Secret) + QStringLiteral(",\"userId\":") + QString::number(entry.UserId)
        + QStringLiteral(",\"validTo\":") + validTo + u'}';
}

TTrustedComputerStore TTrustedComputerStore::Make(const QString& scope, int userId, const QString& registryKey)
{
    const QString scopeKey = scope.trimmed().toLower() + u'|' + QString::number(userId);
    const QString key = WithoutTrailingBackslash(registryKey);
    TTrustedComputerStore store;
    store.FUserId = userId;
    store.FValue = TProtectedRegistryValue::Make(key, TextSha256Hex(scopeKey).left(ValueNameLength),
                                                 (TrustedEntropyPrefix + key.toLower() + u'|' + scopeKey).toUtf8());
    return store;
}

bool TTrustedComputerStore::Load(TTrustedComputer& entry) const
{
    entry = TTrustedComputer();
    QString text;
    if (!FValue.LoadText(text))
        return false;
    const nlohmann::json json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    text.fill(u'\0');
    if (json.is_object()) {
        const auto version = json.find("v");
        if (version != json.end() && version->is_number() && version->get<double>() == 1) {
            entry.Selector = JsonText(json, "selector");
            entry.Secret = JsonText(json, "secret");
            const auto user = json.find("userId");
            if (user != json.end() && user->is_number_integer())
                entry.UserId = user->get<int>();
            const auto validTo = json.find("validTo");
            if (validTo != json.end() && validTo->is_number())
                entry.ValidTo = DayNumberToDateTime(validTo->get<double>());
        }
    }
    if (!entry.IsEmpty() && entry.UserId == FUserId)
        return true;
    entry = TTrustedComputer();
    Clear();
    return false;
}

void TTrustedComputerStore::Save(const TTrustedComputer& entry) const
{
    if (entry.IsEmpty())
        throw ETwoFactorError(QStringLiteral("Brak klucza zaufanego komputera."));
    FValue.SaveSecretText(TrustedComputerJson(entry));
}

void TTrustedComputerStore::Clear() const { FValue.Clear(); }

// ---------------------------------------------------------------------------
// TTwoFactorLogin

TTwoFactorLogin::TLoginCodeHook TTwoFactorLogin::LoginCodeHook;
TTwoFactorLogin::TConfirmCodeHook TTwoFactorLogin::ConfirmCodeHook;
TTwoFactorLogin::TSetupHook TTwoFactorLogin::SetupHook;
TTwoFactorLogin::TRecoveryCodesHook TTwoFactorLogin::RecoveryCodesHook;
std::function<QDateTime()> TTwoFactorLogin::ClockHook;
QString TTwoFactorLogin::RegistryKeyHook;

void TTwoFactorLogin::ClearHooks()
{
    LoginCodeHook = nullptr;
    ConfirmCodeHook = nullptr;
    SetupHook = nullptr;
    RecoveryCodesHook = nullptr;
    ClockHook = nullptr;
    RegistryKeyHook.clear();
}

void TTwoFactorLogin::Configure(TCheckUserFunc& check, TChangePasswordProc& changePassword, TDbConnection* connection)
{
    if (!connection)
        return;
    // One record shared by the two callbacks, alive as long as they are.
    struct TState {
        TDbConnection* Connection = nullptr;
        int VerifiedUserId = 0;
        TCheckUserFunc Next;
        TChangePasswordProc Change;
    };
    auto state = std::make_shared<TState>();
    state->Connection = connection;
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
    if (!state->Change)
        return;
    changePassword = [state](int userId, const QString& newPassword) {
        state->Change(userId, newPassword);
        // Storing a password ends the user's trusted computers; the second
        // step passed a moment ago keeps this one.
        if (state->VerifiedUserId != 0 && state->VerifiedUserId == userId) {
            const std::unique_ptr<TUserTwoFactor> twoFactor = CreateTwoFactor(*state->Connection);
            TrustComputer(*twoFactor, state->Connection, userId);
        }
    };
}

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
        const TTrustedComputer trusted = LoadTrusted(connection, user.Id);
        need = twoFactor->LoginNeed(user.Id, trusted.Selector, trusted.Secret);
        if (need == tfnCode)
            lockedUntil = twoFactor->State(user.Id).LockedUntil;
    } catch (const std::exception& e) {
        message = QStringLiteral("Nie udało się sprawdzić logowania dwuetapowego (błąd bazy danych). Spróbuj zalogować się ponownie; jeżeli błąd się powtarza, skontaktuj się z administratorem.");
        LogErrorFmt(QStringLiteral("Logowanie użytkownika %s odrzucone - nie sprawdzono logowania dwuetapowego: %s"),
                    user.Login, ExceptionText(e));
        return false;
    }

    switch (need) {
    case tfnNone:
        return true;
    case tfnCode: {
        if (lockedUntil.isValid()) {
            message = LockedMessage(lockedUntil);
            LogWarningFmt(QStringLiteral("Logowanie użytkownika %s odrzucone - blokada kodów z aplikacji do %s."),
                          user.Login, DateTimeText(lockedUntil));
            return false;
        }
        QString refusal;
        if (AskLoginCode(*twoFactor, user, refusal)) {
            secondStepDone = true;
            const QDateTime trustEnd = TrustComputer(*twoFactor, connection, user.Id);
            LogInfoFmt(QStringLiteral("Logowanie dwuetapowe: użytkownik %s podał poprawny kod%s."), user.Login,
                       trustEnd.isValid() ? QStringLiteral(" - komputer zaufany do ") + DateTimeText(trustEnd)
                                          : QString());
            return true;
        }
        message = refusal.isEmpty() ? TwoFactorCancelledMessage : refusal;
        LogWarningFmt(QStringLiteral("Logowanie użytkownika %s przerwane w drugim etapie: %s"), user.Login, message);
        return false;
    }
    case tfnSetup: {
        const QString declined = QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta - bez jego włączenia nie ma możliwości zalogowania.");
        try {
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
        entry = TTrustedComputer();
    }
    return entry;
}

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
        twoFactor.Trust(userId, ComputerName(), entry.Selector, entry.Secret, entry.ValidTo);
        store.Save(entry);
        entry.Secret.fill(u'\0');
        return entry.ValidTo;
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie zapisano zaufania komputera (logowanie dwuetapowe): ") + ExceptionText(e));
        return {};
    }
}

QDateTime TTwoFactorLogin::TrustedUntil(TUserTwoFactor& twoFactor, const TDbConnection* connection, int userId)
{
    const TTrustedComputer entry = LoadTrusted(connection, userId);
    if (entry.IsEmpty() || !twoFactor.IsTrusted(userId, entry.Selector, entry.Secret))
        return {};
    return entry.ValidTo;
}

void TTwoFactorLogin::ForgetComputer(const TDbConnection* connection, int userId)
{
    try {
        TrustedStore(connection, userId).Clear();
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie usunięto zaufania komputera z rejestru: ") + ExceptionText(e));
    }
}

QString TTwoFactorLogin::ComputerName()
{
    const QString name = qEnvironmentVariable("COMPUTERNAME").trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

} // namespace vendaro
