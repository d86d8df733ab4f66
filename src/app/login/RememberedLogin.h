#pragma once
// "Zapamiętaj mnie na tym komputerze": the next login on this computer, to the
// same database, without a password. The database keeps a token per
// remembered login (a selector and the hash of a secret); this computer keeps
// the selector and the secret, with the user's id, login and name, in one
// value of the per-user settings protected for the system user. One system
// user remembers at most one program user per database.
#include "base/Exceptions.h"
#include "core/users/User.h"
#include "core/users/UserRepository.h"
#include "platform/DataProtection.h"

#include <QString>
#include <functional>

namespace vendaro {

class TDbConnection;
class TfrmLogin;

VENDARO_EXCEPTION(ERememberedLogin, Exception);

// Where the remembered logins live; the program key is added below it.
inline const QString RememberedLoginRegistryKey = QStringLiteral("Software\\Halvo Software\\ZapamietaneLogowanie");

struct TRememberedLogin {
    QString Selector;     // 32 hexadecimal digits as issued by the repository
    QString Secret;       // 64 hexadecimal digits as issued
    int UserId = 0;
    QString Login;
    QString DisplayName;  // TUser::DisplayName when remembered

    bool IsEmpty() const;
};

struct TRememberedLoginStore {
    TProtectedRegistryValue FValue;

    // The value of one database (the scope) under the key and the program.
    static TRememberedLoginStore Make(const QString& program, const QString& scope, const QString& registryKey);
    // The scope of a database connection: provider, server and database,
    // trimmed, joined by "|", in lower case; empty without a connection.
    static QString ScopeOf(const TDbConnection* connection);

    // False with an empty record when nothing usable is stored; a value that
    // cannot be read, is not of this format or holds an empty record is deleted.
    bool Load(TRememberedLogin& login) const;
    // Raises ERememberedLogin for an empty record, EWindowsDataProtection when
    // the value cannot be protected or written.
    void Save(const TRememberedLogin& login) const;
    void Clear() const;
};

// The stored text of a record: {"v":1,"selector":...,"secret":...,"userId":...,
// "login":...,"name":...} in plain ASCII.
QString RememberedLoginJson(const TRememberedLogin& login);

// The login window's callbacks of the remembered login.
struct TRememberedLoginCallbacks {
    std::function<TLoginResult(TUser& user)> RememberedAuthenticate;
    std::function<void(const TUser& user)> RememberUser;
    std::function<void()> ForgetUser;
    // The record found when the callbacks were made (empty when none): the
    // window offers "Zaloguj jako …" for it.
    QString RememberedLogin;
    QString RememberedName;
    bool HasRemembered = false;
};

class TRememberedLoginSetup {
public:
    TRememberedLoginSetup() = delete;

    // The callbacks over the repository, the store and this computer's name;
    // they keep what they need for as long as they live and raise whatever
    // the repository or the protected value raises (the login window catches
    // and logs it). A failure to read the store leaves no remembered record.
    static TRememberedLoginCallbacks Callbacks(TUserRepository& repository, const TRememberedLoginStore& store,
                                               const QString& station);
    // Puts the callbacks into the login window and announces the remembered
    // user, so that the window offers "Zaloguj jako …". Nothing happens
    // without a window or a repository.
    static void Configure(TfrmLogin* login, TUserRepository* repository, const TRememberedLoginStore& store,
                          const QString& station);
};

} // namespace vendaro
