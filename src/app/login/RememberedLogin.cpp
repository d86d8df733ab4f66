/*
 * Keeps one remembered login per program and database in a protected registry value, and gives the
 * login window the callbacks that use it. Make derives the value's place from program and scope,
 * Load and Save turn the record into JSON and back, and the callbacks pair this local record with
 * a token in the user repository. A record counts only when selector, secret and user id are all
 * present; reading one that lacks any of them deletes it.
 */
#include "app/login/RememberedLogin.h"

#include "core/Logger.h"
#include "core/OutsideInput.h"
#include "core/users/UserCrypto.h"
#include "windows/login/LoginForm.h"
#include "windows/login/TwoFactorLogin.h"

#include <nlohmann/json.hpp>

namespace vendaro {

namespace {

// Binds the protected value to its place, so that a value copied under
// another name or key does not open.
const QString RememberedEntropyPrefix = QStringLiteral("Vendaro.ZapamietaneLogowanie.v1|");
// Half of the 64 hexadecimal digits of a SHA-256, enough to tell the scopes apart under one key.
constexpr int ValueNameLength = 32;

// A missing field and one of another type both give an empty text, so Load needs no separate error
// path for them.
QString JsonText(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

bool TRememberedLogin::IsEmpty() const { return Selector.isEmpty() || Secret.isEmpty() || UserId == 0; }

QString RememberedLoginJson(const TRememberedLogin& login)
{
    return QStringLiteral("{\"v\":1,\"selector\":") + JsonAsciiString(login.Selector) + QStringLiteral(",\"secret\":")
        + JsonAsciiString(login.Secret) + QStringLiteral(",\"userId\":") + QString::number(login.UserId)
        + QStringLiteral(",\"login\":") + JsonAsciiString(login.Login) + QStringLiteral(",\"name\":")
        + JsonAsciiString(login.DisplayName) + u'}';
}

TRememberedLoginStore TRememberedLoginStore::Make(const QString& program, const QString& scope,
                                                  const QString& registryKey)
{
    // Trailing backslashes are dropped so that exactly one separates key and program:
    // "Software\A\\" with " VENDARO " gives "Software\A\VENDARO".
    QString key = registryKey;
    while (key.endsWith(u'\\'))
        key.chop(1);
    key += u'\\' + program.trimmed();
    const QString cleanScope = scope.trimmed().toLower();
    TRememberedLoginStore store;
    // The name and the binding text both come from the trimmed, lower-case scope, so case and
    // outer spaces do not matter. Changing the prefix, the key or the scope text makes values
    // already stored unreachable or unreadable.
    store.FValue = TProtectedRegistryValue::Make(key, TextSha256Hex(cleanScope).left(ValueNameLength),
                                                 (RememberedEntropyPrefix + key.toLower() + u'|' + cleanScope).toUtf8());
    return store;
}

QString TRememberedLoginStore::ScopeOf(const TDbConnection* connection) { return ConnectionScopeText(connection); }

bool TRememberedLoginStore::Load(TRememberedLogin& login) const
{
    login = TRememberedLogin();
    QString text;
    if (!FValue.LoadText(text))
        return false;
    const nlohmann::json json = ParseOutsidePlainJson(text.toStdString());
    // The text holds the secret, so this buffer is overwritten as soon as it is parsed.
    text.fill(u'\0');
    if (json.is_object()) {
        const auto version = json.find("v");
        // Compared as a double, so 1 and 1.0 both pass, while the string "1" does not.
        if (version != json.end() && version->is_number() && version->get<double>() == 1) {
            login.Selector = JsonText(json, "selector");
            login.Secret = JsonText(json, "secret");
            login.Login = JsonText(json, "login");
            login.DisplayName = JsonText(json, "name");
            // A missing or non-integer id leaves UserId at 0, which makes the record empty and has
            // it deleted below. A missing login or name does not.
            const auto user = json.find("userId");
            if (user != json.end() && user->is_number_integer())
                login.UserId = user->get<int>();
        }
    }
    if (!login.IsEmpty())
        return true;
    login = TRememberedLogin();
    Clear();
    return false;
}

void TRememberedLoginStore::Save(const TRememberedLogin& login) const
{
    if (login.IsEmpty())
        throw ERememberedLogin(QStringLiteral("Brak klucza zapamiętanego logowania."));
    FValue.SaveSecretText(RememberedLoginJson(login));
}

void TRememberedLoginStore::Clear() const { FValue.Clear(); }

TRememberedLoginCallbacks TRememberedLoginSetup::Callbacks(TUserRepository& repository,
                                                           const TRememberedLoginStore& store, const QString& station)
{
    // What the callbacks share, alive as long as any of them.
    struct TState {
        TUserRepository* Repository = nullptr;
        TRememberedLoginStore Store;
        QString Station;
        TRememberedLogin Loaded;
    };
    // The callbacks share this state by shared pointer, since they outlive this function. The
    // repository is only pointed to and must live longer than they do.
    auto state = std::make_shared<TState>();
    state->Repository = &repository;
    state->Store = store;
    state->Station = station.trimmed();
    try {
        state->Store.Load(state->Loaded);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie można odczytać zapamiętanego logowania: ") + ExceptionText(e));
        state->Loaded = TRememberedLogin();
    }

    TRememberedLoginCallbacks callbacks;
    // Uses the record read when the callbacks were made, the one the window offers, even if the
    // store has changed since.
    callbacks.RememberedAuthenticate = [state](TUser& user) {
        return state->Repository->AuthenticateToken(state->Loaded.Selector, state->Loaded.Secret, state->Station,
                                                    user);
    };
    callbacks.RememberUser = [state](const TUser& user) {
        // Reads the store afresh instead of using Loaded, so the token deleted is the one stored
        // now. It must go before Save overwrites its selector, the only local link to it.
        TRememberedLogin previous;
        if (state->Store.Load(previous))
            state->Repository->DeleteRememberToken(previous.Selector);
        TRememberedLogin record;
        state->Repository->CreateRememberToken(user.Id, state->Station, record.Selector, record.Secret);
        record.UserId = user.Id;
        record.Login = user.Login;
        record.DisplayName = user.DisplayName();
        state->Store.Save(record);
        record.Secret.fill(u'\0');
    };
    // The token is deleted before the local value: if the repository raises, the selector stays
    // stored and forgetting can be tried again.
    callbacks.ForgetUser = [state] {
        TRememberedLogin current;
        if (state->Store.Load(current))
            state->Repository->DeleteRememberToken(current.Selector);
        state->Store.Clear();
    };
    // The three callbacks are set even without a record, so a user can still be remembered; only
    // the offer depends on one.
    if (!state->Loaded.IsEmpty()) {
        callbacks.HasRemembered = true;
        callbacks.RememberedLogin = state->Loaded.Login;
        callbacks.RememberedName = state->Loaded.DisplayName;
    }
    return callbacks;
}

void TRememberedLoginSetup::Configure(TfrmLogin* login, TUserRepository* repository, const TRememberedLoginStore& store,
                                      const QString& station)
{
    if (!login || !repository)
        return;
    const TRememberedLoginCallbacks callbacks = Callbacks(*repository, store, station);
    login->SetRememberedAuthenticateFunc(callbacks.RememberedAuthenticate);
    login->SetRememberUserProc(callbacks.RememberUser);
    login->SetForgetUserProc(callbacks.ForgetUser);
    if (callbacks.HasRemembered)
        login->SetRemembered(callbacks.RememberedLogin, callbacks.RememberedName);
}

} // namespace vendaro
