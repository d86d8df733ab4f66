#pragma once
// All SQL of user accounts: users with their own permissions, roles, company
// access and company roles, the first administrator, the login check, the
// password change, remembered logins and the window scale. The statements are
// the same text on SQL Server and SQLite; values reach them only as parameters.
#include "core/users/User.h"

#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;

enum TLoginResult {
    lrSuccess,
    lrUnknownUser,
    lrWrongPassword,
    lrInactive,
    lrRememberExpired,
};

// The text the login window shows for a result; an unknown login and a wrong
// password read the same.
QString LoginResultMessage(TLoginResult result);
// SHA-256 of the UTF-8 bytes of a remembered-login secret, 64 lower-case hexadecimal digits.
QString RememberKeyHash(const QString& secret);
// `byteCount` random bytes as lower-case hexadecimal digits.
QString RandomHexToken(int byteCount);

// The password of the first administrator: the environment variable
// VENDARO_ADMIN_PASSWORD when not empty, else the value "Instalacja/HasloAdministratora"
// of the program's settings file when not empty, else DefaultInitialAdminPassword. The account
// must change it at its first login.
inline constexpr const char* InitialAdminPasswordVariable = "VENDARO_ADMIN_PASSWORD";
inline const QString InitialAdminPasswordSetting = QStringLiteral("Instalacja/HasloAdministratora");
inline const QString DefaultInitialAdminPassword = QStringLiteral("admin");
QString InitialAdminPassword();

// A module whose tables refer to users answers where it refers to one ("jest
// operatorem terminali WMS (PIN, sesje)"), or the empty text.
using TUserUsageCheck = std::function<QString(TDbConnection& connection, int userId)>;

struct TUserUsageCheckItem {
    QString Name;
    TUserUsageCheck Check;
};

class TUserRepository {
public:
    explicit TUserRepository(TDbConnection& connection);

    TDbConnection& Connection() const { return FConnection; }

    // Usage checks of other modules, program-wide, in registration order.
    static void RegisterUsageCheck(const QString& name, TUserUsageCheck check);
    static void UnregisterUsageCheck(const QString& name);
    QString UsageDescription(int userId);

    // Schema.
    bool SchemaExists();
    // Runs the migration of "Uzytkownicy"; raises EUserError with the migrator's text.
    void CreateSchema();

    // Users.
    bool EnsureDefaultAdmin();
    TUserArray GetUsers(bool activeOnly);
    bool FindById(int id, TUser& user);
    bool FindByLogin(const QString& login, TUser& user);
    bool LoginExists(const QString& login, int ignoreId);
    int UserCount();
    void Save(TUser& user);
    void Delete(int id);
    void ChangePassword(int id, const QString& newPassword);
    void SetWindowScale(int id, int scale);

    // Login and remembered logins.
    TLoginResult Authenticate(const QString& login, const QString& password, TUser& user);
    void CreateRememberToken(int userId, const QString& workstation, QString& selector, QString& secret);
    TLoginResult AuthenticateToken(const QString& selector, const QString& secret, const QString& workstation,
                                   TUser& user);
    void DeleteRememberToken(const QString& selector);
    // Also ends every trusted two-factor computer of the user.
    void DeleteRememberTokens(int userId);
    int RememberTokenCount(int userId);

    // Roles and company rights.
    TUserRoleArray GetRoles(bool activeOnly);
    bool FindRole(int id, TUserRole& role);
    void SaveRole(TUserRole& role);
    void DeleteRole(int id);
    QString RoleUserNames(int roleId);
    void ApplyCompany(TUser& user, int companyId);

private:
    enum class TPermissionOwner { User, Role };

    std::unique_ptr<TDbQuery> NewQuery(const QString& sql);
    TFunctionPermissionArray LoadPermissions(TPermissionOwner owner, int ownerId);
    void SavePermissions(TPermissionOwner owner, int ownerId, const TFunctionPermissionArray& permissions);
    static TUser ReadUser(const TDbQuery& query);
    static TUserRole ReadRole(const TDbQuery& query);
    void LoadRelations(TUser& user, const TUserRoleArray& roles);
    void SaveRelations(const TUser& user);
    int IdOfLogin(const QString& login);
    int OtherActiveAdminCount(int id);
    void InsertUser(TUser& user);
    void UpdateUser(const TUser& user);
    void RecordLogin(TUser& user, bool withPasswordHash);

    TDbConnection& FConnection;
};

} // namespace vendaro
