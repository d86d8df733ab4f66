/*
 * Loads and stores user accounts across one main table and the side tables for permissions, roles,
 * companies and company roles. A read takes the main row first, then its permissions and
 * relations, and finally applies the roles to the object. A save checks everything on a copy, then
 * replaces the side rows in one transaction and hands the copy back only after success. Two rules
 * run through the changes: the last active administrator can be neither demoted, disabled nor
 * deleted, and a changed password or a disabled account ends the remembered logins. The list of
 * usage checks is shared by all repositories of the process.
 */
#include "core/users/UserRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <vector>

namespace vendaro {

namespace {

// A static inside the function is built on first use, so a module may register its check even
// while other globals are still being initialised.
std::vector<TUserUsageCheckItem>& UsageChecks()
{
    static std::vector<TUserUsageCheckItem> checks;
    return checks;
}

// ReadUser looks these up by name, so their order is free, but a column it reads must be listed
// here.
const QString UserColumns = QStringLiteral(
    "id, login, imie_nazwisko, email, skrot_hasla, administrator, aktywny, wymagana_zmiana_hasla, uwagi, "
    "data_utworzenia, data_modyfikacji, data_ostatniego_logowania, skala_okien");

// These names must equal the PermissionKey texts, which serve both as field names when loading and
// as parameter names when saving. A new level needs its column here and its placeholder in the
// INSERT of SavePermissions.
const QString LevelColumnList =
    QStringLiteral("podglad, dodawanie, edycja, kasowanie, wydruk, wysylanie, pobieranie");

// Flags are stored as 1 or 0; the reading side takes any non-zero number as true.
qint16 Flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

QString InitialAdminPassword()
{
    // An empty variable counts as unset: the first account never starts without a password.
    if (!qEnvironmentVariableIsEmpty(InitialAdminPasswordVariable))
        return qEnvironmentVariable(InitialAdminPasswordVariable);
    // The INI format is named explicitly because the native format of QSettings on Windows is the
    // registry, not a file.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    const QVariant value = settings.value(InitialAdminPasswordSetting);
    if (value.isValid() && !value.toString().isEmpty())
        return value.toString();
    return DefaultInitialAdminPassword;
}

TUserRepository::TUserRepository(TDbConnection& connection) : FConnection(connection) {}

// The caller owns the query, and each call makes a fresh one on the shared connection, so several
// can exist side by side in one method.
std::unique_ptr<TDbQuery> TUserRepository::NewQuery(const QString& sql)
{
    return std::make_unique<TDbQuery>(FConnection, sql);
}

// ---------------------------------------------------------------------------
// Usage checks

void TUserRepository::RegisterUsageCheck(const QString& name, TUserUsageCheck check)
{
    // A second registration under the same name replaces the check in its old place, so a module
    // that registers twice is not asked twice and the order stays.
    for (TUserUsageCheckItem& item : UsageChecks())
        if (SameTextAscii(item.Name, name)) {
            item.Check = std::move(check);
            return;
        }
    UsageChecks().push_back(TUserUsageCheckItem{name, std::move(check)});
}

void TUserRepository::UnregisterUsageCheck(const QString& name)
{
    // remove_if only moves the kept items to the front; erase then cuts off the tail. An unknown
    // name leaves the list unchanged.
    auto& checks = UsageChecks();
    checks.erase(std::remove_if(checks.begin(), checks.end(),
                                [&name](const TUserUsageCheckItem& item) {
                                    return SameTextAscii(item.Name, name);
                                }),
                 checks.end());
}

QString TUserRepository::UsageDescription(int userId)
{
    // Joins the non-empty answers: "A", "" and "B" give "A; B". Delete takes an empty result as
    // leave to go on, so a check must return text for every use that should block it.
    QString text;
    for (const TUserUsageCheckItem& item : UsageChecks()) {
        if (!item.Check)
            continue;
        const QString answer = item.Check(FConnection, userId);
        if (answer.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += answer;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Schema

bool TUserRepository::SchemaExists()
{
    return TableExists(FConnection, QStringLiteral("uzytkownik"))
        && TableExists(FConnection, QStringLiteral("uzytkownik_uprawnienie"));
}

void TUserRepository::CreateSchema()
{
    // The module's steps have to be registered before the global migrator is asked to run them.
    RegisterUserMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, UserMigrationModule, error))
        throw EUserError(error);
}

// ---------------------------------------------------------------------------
// Permission rows

TFunctionPermissionArray TUserRepository::LoadPermissions(TPermissionOwner owner, int ownerId)
{
    // The two tables and their owner columns are fixed here, never taken from outside.
    const QString sql = owner == TPermissionOwner::User
        ? QStringLiteral("SELECT kod_funkcji, ") + LevelColumnList
            + QStringLiteral(" FROM uzytkownik_uprawnienie WHERE id_uzytkownik = :id_wlasciciela ORDER BY kod_funkcji")
        : QStringLiteral("SELECT kod_funkcji, ") + LevelColumnList
            + QStringLiteral(" FROM rola_uprawnienie WHERE id_rola = :id_wlasciciela ORDER BY kod_funkcji");
    auto q = NewQuery(sql);
    SetParamInteger(*q, u"id_wlasciciela", ownerId);
    q->Open();
    TFunctionPermissionArray result;
    while (!q->Eof()) {
        // The level columns of one row are folded into one set: podglad and edycja at 1 with the
        // rest at 0 give a set of two levels.
        TUserPermissions set;
        for (int level = 0; level < UserPermissionCount; ++level)
            if (q->FieldByName(PermissionKey(TUserPermission(level))).AsInteger() != 0)
                set.Include(TUserPermission(level));
        // A row with no level set grants nothing and is left out, so it looks the same as a
        // missing row.
        if (!set.IsEmpty())
            result.Add(TFunctionPermission{q->FieldByName(u"kod_funkcji").AsString(), set});
        q->Next();
    }
    return result;
}

// Replaces the owner's whole list: the old rows go first, so a permission missing from the
// argument is withdrawn. Save calls this inside its transaction, which brings the old rows back if
// an INSERT fails.
void TUserRepository::SavePermissions(TPermissionOwner owner, int ownerId, const TFunctionPermissionArray& permissions)
{
    const bool user = owner == TPermissionOwner::User;
    const TFunctionPermissionArray normalized = permissions.Normalize();
    auto del = NewQuery(user ? QStringLiteral("DELETE FROM uzytkownik_uprawnienie WHERE id_uzytkownik = :id_wlasciciela")
                             : QStringLiteral("DELETE FROM rola_uprawnienie WHERE id_rola = :id_wlasciciela"));
    SetParamInteger(*del, u"id_wlasciciela", ownerId);
    del->ExecSQL();
    // An empty list is a valid state: the DELETE has already withdrawn everything.
    if (normalized.isEmpty())
        return;
    auto ins = NewQuery(QStringLiteral("INSERT INTO ")
                        + (user ? QStringLiteral("uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, ")
                                : QStringLiteral("rola_uprawnienie (id_rola, kod_funkcji, "))
                        + LevelColumnList
                        + QStringLiteral(") VALUES (:id_wlasciciela, :kod_funkcji, :podglad, :dodawanie, :edycja, "
                                         ":kasowanie, :wydruk, :wysylanie, :pobieranie)"));
    // One statement serves all rows. Every level is bound on each pass, including the zeros, so no
    // value of the previous function carries over.
    for (const TFunctionPermission& entry : normalized) {
        SetParamInteger(*ins, u"id_wlasciciela", ownerId);
        SetParamTextNotNull(*ins, u"kod_funkcji", entry.FunctionCode);
        for (int level = 0; level < UserPermissionCount; ++level)
            SetParamSmallInt(*ins, PermissionKey(TUserPermission(level)),
                             Flag(entry.Permissions.Contains(TUserPermission(level))));
        ins->ExecSQL();
    }
}

// ---------------------------------------------------------------------------
// Reading users

TUser TUserRepository::ReadUser(const TDbQuery& q)
{
    TUser user;
    user.Clear();
    user.Id = q.FieldByName(u"id").AsInteger();
    user.Login = q.FieldByName(u"login").AsString();
    user.FullName = q.FieldByName(u"imie_nazwisko").AsString();
    user.Email = q.FieldByName(u"email").AsString();
    user.PasswordHash = q.FieldByName(u"skrot_hasla").AsString();
    user.IsAdmin = q.FieldByName(u"administrator").AsInteger() != 0;
    user.IsActive = q.FieldByName(u"aktywny").AsInteger() != 0;
    user.MustChangePassword = q.FieldByName(u"wymagana_zmiana_hasla").AsInteger() != 0;
    user.Notes = q.FieldByName(u"uwagi").AsString();
    user.CreatedAt = q.FieldByName(u"data_utworzenia").AsDateTime();
    user.ModifiedAt = q.FieldByName(u"data_modyfikacji").AsDateTime();
    user.LastLoginAt = q.FieldByName(u"data_ostatniego_logowania").AsDateTime();
    const int scale = q.FieldByName(u"skala_okien").AsInteger();
    // A stored scale that is not valid is read as 0, the same value SetWindowScale writes for one.
    user.WindowScale = IsValidWindowScale(scale) ? scale : 0;
    return user;
}

// Expects user.Id and user.Permissions to be filled already, as both callers do. The lists are
// cleared first, so a repeated call does not double them.
void TUserRepository::LoadRelations(TUser& user, const TUserRoleArray& roles)
{
    user.RoleIds.clear();
    user.CompanyIds.clear();
    user.CompanyRoles.clear();

    auto q = NewQuery(QStringLiteral("SELECT id_rola FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik "
                                     "ORDER BY id_rola"));
    SetParamInteger(*q, u"id_uzytkownik", user.Id);
    for (q->Open(); !q->Eof(); q->Next())
        user.RoleIds.Add(q->Field(0).AsInteger());

    // The same query object takes the next statement, and the parameter is bound anew for it.
    q->SetSQL(QStringLiteral("SELECT id_firma FROM uzytkownik_firma WHERE id_uzytkownik = :id_uzytkownik "
                             "ORDER BY id_firma"));
    SetParamInteger(*q, u"id_uzytkownik", user.Id);
    for (q->Open(); !q->Eof(); q->Next())
        user.CompanyIds.Add(q->Field(0).AsInteger());

    q->SetSQL(QStringLiteral("SELECT id_firma, id_rola FROM uzytkownik_rola_firma WHERE id_uzytkownik = :id_uzytkownik "
                             "ORDER BY id_firma, id_rola"));
    SetParamInteger(*q, u"id_uzytkownik", user.Id);
    for (q->Open(); !q->Eof(); q->Next())
        user.CompanyRoles.Add(TUserCompanyRole{q->Field(0).AsInteger(), q->Field(1).AsInteger()});

    // Comes last because it works on the role lists just read. The company passed is 0; Save
    // passes the record's own PermissionsCompanyId instead.
    user.ApplyRolePermissions(0, roles);
}

TUserArray TUserRepository::GetUsers(bool activeOnly)
{
    auto q = NewQuery(QStringLiteral("SELECT ") + UserColumns + QStringLiteral(" FROM uzytkownik")
                      + (activeOnly ? QStringLiteral(" WHERE aktywny = 1") : QString()));
    TUserArray users;
    for (q->Open(); !q->Eof(); q->Next())
        users.Add(ReadUser(*q));
    // The user rows are read to the end and the query closed before the follow-up queries run on
    // the same connection.
    q->Close();
    // Roles are read once for the whole list, inactive ones included. Each user then costs four
    // more queries, one for permissions and three for relations, so 50 users take 200.
    const TUserRoleArray roles = GetRoles(false);
    for (TUser& user : users) {
        user.Permissions = LoadPermissions(TPermissionOwner::User, user.Id);
        LoadRelations(user, roles);
    }
    // Sorted here rather than by ORDER BY, so the order follows CompareTextPl and not the
    // collation of the database.
    std::stable_sort(users.begin(), users.end(),
                     [](const TUser& a, const TUser& b) { return CompareTextPl(a.Login, b.Login) < 0; });
    return users;
}

bool TUserRepository::FindById(int id, TUser& user)
{
    // A missing id leaves the caller with a cleared user and not with the data of an earlier
    // search.
    user = TUser();
    user.Clear();
    auto q = NewQuery(QStringLiteral("SELECT ") + UserColumns + QStringLiteral(" FROM uzytkownik WHERE id = :id"));
    SetParamInteger(*q, u"id", id);
    q->Open();
    if (q->Eof())
        return false;
    // The row is copied out and the query closed before LoadPermissions and LoadRelations use the
    // connection.
    TUser found = ReadUser(*q);
    q->Close();
    found.Permissions = LoadPermissions(TPermissionOwner::User, found.Id);
    LoadRelations(found, GetRoles(false));
    user = found;
    return true;
}

// Compares in the program, not in SQL, so that both databases match logins by the same SameTextPl
// rule. That reads the logins row by row until one matches; 0 stands for no match.
int TUserRepository::IdOfLogin(const QString& login)
{
    // Both sides are trimmed, so " Admin " finds the account Admin.
    const QString wanted = login.trimmed();
    auto q = NewQuery(QStringLiteral("SELECT id, login FROM uzytkownik"));
    for (q->Open(); !q->Eof(); q->Next())
        if (SameTextPl(q->Field(1).AsString().trimmed(), wanted))
            return q->Field(0).AsInteger();
    return 0;
}

bool TUserRepository::FindByLogin(const QString& login, TUser& user)
{
    const int id = IdOfLogin(login);
    if (id == 0) {
        user = TUser();
        user.Clear();
        return false;
    }
    return FindById(id, user);
}

bool TUserRepository::LoginExists(const QString& login, int ignoreId)
{
    // With the login held by user 7, ignoreId 7 gives false, as a user may keep their own login,
    // while 0, the id of an unsaved user, gives true.
    const int id = IdOfLogin(login);
    return id != 0 && id != ignoreId;
}

int TUserRepository::UserCount()
{
    auto q = NewQuery(QStringLiteral("SELECT COUNT(*) FROM uzytkownik"));
    q->Open();
    return q->Field(0).AsInteger();
}

// A result of 0 means that the user passed in, if an active administrator, is the last one. Save
// and Delete refuse on that.
int TUserRepository::OtherActiveAdminCount(int id)
{
    auto q = NewQuery(QStringLiteral(
        "SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1 AND id <> :id"));
    SetParamInteger(*q, u"id", id);
    q->Open();
    return q->Field(0).AsInteger();
}

// ---------------------------------------------------------------------------
// Saving users

// The columns of one user row; the insert binds them all, the update those it
// changes (a setter does nothing for a name the statement lacks).
static void BindUserFields(TDbQuery& q, const TUser& user)
{
    // In the INSERT the id is a stored value, in the UPDATE it is the key of the row.
    SetParamInteger(q, u"id", user.Id);
    SetParamTextNotNull(q, u"login", user.Login);
    SetParamText(q, u"imie_nazwisko", user.FullName);
    SetParamText(q, u"email", user.Email);
    SetParamTextNotNull(q, u"skrot_hasla", user.PasswordHash);
    SetParamSmallInt(q, u"administrator", Flag(user.IsAdmin));
    SetParamSmallInt(q, u"aktywny", Flag(user.IsActive));
    SetParamSmallInt(q, u"wymagana_zmiana_hasla", Flag(user.MustChangePassword));
    SetParamText(q, u"uwagi", user.Notes);
    SetParamDate(q, u"data_utworzenia", user.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", user.ModifiedAt);
    SetParamDate(q, u"data_ostatniego_logowania", user.LastLoginAt);
    SetParamSmallInt(q, u"skala_okien", qint16(user.WindowScale));
}

// The id is chosen here, not by the database: a highest id of 41 gives 42. It is written into the
// object before the INSERT, because Save needs it for the permission and relation rows.
void TUserRepository::InsertUser(TUser& user)
{
    auto next = NewQuery(QStringLiteral("SELECT MAX(id) FROM uzytkownik"));
    next->Open();
    user.Id = next->Field(0).AsInteger() + 1;
    next->Close();

    auto q = NewQuery(QStringLiteral(
        "INSERT INTO uzytkownik (id, login, imie_nazwisko, email, skrot_hasla, administrator, aktywny, "
        "wymagana_zmiana_hasla, uwagi, data_utworzenia, data_modyfikacji, data_ostatniego_logowania, skala_okien) "
        "VALUES (:id, :login, :imie_nazwisko, :email, :skrot_hasla, :administrator, :aktywny, "
        ":wymagana_zmiana_hasla, :uwagi, :data_utworzenia, :data_modyfikacji, :data_ostatniego_logowania, "
        ":skala_okien)"));
    BindUserFields(*q, user);
    q->ExecSQL();
}

// The creation and last login dates are not in the statement, so editing an account cannot alter
// them; BindUserFields offers them without effect.
void TUserRepository::UpdateUser(const TUser& user)
{
    auto q = NewQuery(QStringLiteral(
        "UPDATE uzytkownik SET login = :login, imie_nazwisko = :imie_nazwisko, email = :email, "
        "skrot_hasla = :skrot_hasla, administrator = :administrator, aktywny = :aktywny, "
        "wymagana_zmiana_hasla = :wymagana_zmiana_hasla, uwagi = :uwagi, data_modyfikacji = :data_modyfikacji, "
        "skala_okien = :skala_okien WHERE id = :id"));
    BindUserFields(*q, user);
    // No row touched means the account has gone since it was loaded. The exception leaves Save's
    // transaction before any side rows are written under that id.
    if (q->ExecSQL() == 0)
        throw EUserError(
            Format(QStringLiteral("Użytkownik o identyfikatorze %d nie istnieje - mógł zostać usunięty."), user.Id));
}

// Each of the three tables is emptied for this user and refilled from the object, so a role or
// company missing from the lists is taken away. Needs the caller's transaction, since a failure
// halfway would leave the user with only part of them.
void TUserRepository::SaveRelations(const TUser& user)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", user.Id);
    q->ExecSQL();
    q->SetSQL(QStringLiteral("INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (:id_uzytkownik, :id_rola)"));
    // Normalize runs again here, so the rows depend on its result and not on how the caller built
    // the list.
    for (const int roleId : user.RoleIds.Normalize()) {
        SetParamInteger(*q, u"id_uzytkownik", user.Id);
        SetParamInteger(*q, u"id_rola", roleId);
        q->ExecSQL();
    }

    q->SetSQL(QStringLiteral("DELETE FROM uzytkownik_firma WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", user.Id);
    q->ExecSQL();
    q->SetSQL(QStringLiteral("INSERT INTO uzytkownik_firma (id_uzytkownik, id_firma) VALUES (:id_uzytkownik, :id_firma)"));
    for (const int companyId : user.CompanyIds.Normalize()) {
        SetParamInteger(*q, u"id_uzytkownik", user.Id);
        SetParamInteger(*q, u"id_firma", companyId);
        q->ExecSQL();
    }

    q->SetSQL(QStringLiteral("DELETE FROM uzytkownik_rola_firma WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", user.Id);
    q->ExecSQL();
    q->SetSQL(QStringLiteral("INSERT INTO uzytkownik_rola_firma (id_uzytkownik, id_rola, id_firma) "
                             "VALUES (:id_uzytkownik, :id_rola, :id_firma)"));
    for (const TUserCompanyRole& pair : user.CompanyRoles.Normalize()) {
        SetParamInteger(*q, u"id_uzytkownik", user.Id);
        SetParamInteger(*q, u"id_rola", pair.RoleId);
        SetParamInteger(*q, u"id_firma", pair.CompanyId);
        q->ExecSQL();
    }
}

void TUserRepository::Save(TUser& user)
{
    // All work is done on a copy, so the caller's object stays as it was when a check or a
    // statement throws.
    TUser record = user.Normalized();
    if (const TUserValidationResult result = ValidateUser(record); result.HasError())
        throw EUserError(result.Message);
    // Passing the record's own id keeps an unchanged login from clashing with itself.
    if (LoginExists(record.Login, record.Id))
        throw EUserError(Format(QStringLiteral("Login \"%s\" ma już inny użytkownik."), record.Login));

    bool revokeRemembered = false;
    if (record.Id != 0) {
        TUser stored;
        const bool found = FindById(record.Id, stored);
        // Only the step away from active administrator is checked: the stored row must be one and
        // the new record must not. Other edits of the sole administrator pass.
        if (found && stored.IsAdmin && stored.IsActive && (!record.IsAdmin || !record.IsActive)
            && OtherActiveAdminCount(record.Id) == 0)
            throw EUserError(QStringLiteral("To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień administratora."));
        // The stored dates win over those in the caller's object, which may have been loaded
        // before a later login. If the row is gone, UpdateUser raises the error further on.
        record.CreatedAt = found ? stored.CreatedAt : QDateTime();
        record.LastLoginAt = found ? stored.LastLoginAt : QDateTime();
        // Remembered logins end when the hash differs or the account is saved inactive; a changed
        // name or e-mail leaves them alone.
        revokeRemembered = found && (stored.PasswordHash != record.PasswordHash || !record.IsActive);
    }

    // Inactive roles are loaded too, so a user who still holds one can be saved. Only a role that
    // no longer exists is refused.
    const TUserRoleArray roles = GetRoles(false);
    const auto checkRole = [&roles](int roleId) {
        if (roles.IndexOf(roleId) < 0)
            throw EUserError(
                Format(QStringLiteral("Rola o identyfikatorze %d nie istnieje - mogła zostać usunięta."), roleId));
    };
    // Both role lists are checked before the transaction, so a deleted role gives a readable
    // message and nothing has been written yet.
    for (const int roleId : record.RoleIds)
        checkRole(roleId);
    for (const TUserCompanyRole& pair : record.CompanyRoles)
        checkRole(pair.RoleId);

    // Read once, so a new account gets the same creation and modification time.
    const QDateTime now = Clock::Now();
    if (!record.CreatedAt.isValid())
        record.CreatedAt = now;
    record.ModifiedAt = now;

    // The user row comes first, since InsertUser sets the id under which the other rows are
    // stored. An exception in any step undoes them all.
    RunInTransaction(FConnection, [&] {
        if (record.Id != 0)
            UpdateUser(record);
        else
            InsertUser(record);
        SavePermissions(TPermissionOwner::User, record.Id, record.Permissions);
        SaveRelations(record);
        if (revokeRemembered)
            DeleteRememberTokens(record.Id);
    });

    // Done after the write, so the object handed back has the roles applied for the company it was
    // working in.
    record.ApplyRolePermissions(record.PermissionsCompanyId, roles);
    // Reached only once the transaction has succeeded; a new user's id gets to the caller here.
    user = record;
}

void TUserRepository::Delete(int id)
{
    TUser user;
    // An id that does not exist is not an error: there is nothing left to delete.
    if (!FindById(id, user))
        return;
    if (user.IsAdmin && user.IsActive && OtherActiveAdminCount(id) == 0)
        throw EUserError(QStringLiteral("Nie można usunąć jedynego aktywnego administratora."));
    // Other modules are asked before anything is removed. One answer is enough to refuse, and the
    // message offers marking the account inactive instead.
    if (const QString usage = UsageDescription(id); !usage.isEmpty())
        throw EUserError(Format(QStringLiteral("Nie można usunąć użytkownika %s: %s. Oznacz konto jako nieaktywne."),
                                user.DisplayName(), usage));

    RunInTransaction(FConnection, [&] {
        // Rows that refer to the user go before the user row itself, so a foreign key would not
        // block the last DELETE.
        for (const char* table : {"uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_rola_firma",
                                  "uzytkownik_firma", "uzytkownik_zapamietanie"}) {
            // A table name cannot be a bound parameter, so it is put into the text from the fixed
            // list above; the id is still bound.
            auto q = NewQuery(QStringLiteral("DELETE FROM %1 WHERE id_uzytkownik = :id_uzytkownik")
                                  .arg(QLatin1String(table)));
            SetParamInteger(*q, u"id_uzytkownik", id);
            q->ExecSQL();
        }
        auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik WHERE id = :id"));
        SetParamInteger(*q, u"id", id);
        q->ExecSQL();
    });
}

void TUserRepository::ChangePassword(int id, const QString& newPassword)
{
    QString message;
    if (!CheckPasswordPolicy(newPassword, message))
        throw EUserError(message);
    // Computed before the transaction opens, so the transaction is not held open for the hashing.
    const QString hash = HashPassword(newPassword);
    // The new password and the end of the remembered logins go together: a
    // remembered login never outlives the password it was made under.
    RunInTransaction(FConnection, [&] {
        // Setting the password also clears the demand to change it, which is how a new first
        // administrator gets rid of that flag.
        auto q = NewQuery(QStringLiteral("UPDATE uzytkownik SET skrot_hasla = :skrot_hasla, wymagana_zmiana_hasla = 0, "
                                         "data_modyfikacji = :data_modyfikacji WHERE id = :id"));
        SetParamTextNotNull(*q, u"skrot_hasla", hash);
        SetParamDate(*q, u"data_modyfikacji", Clock::Now());
        SetParamInteger(*q, u"id", id);
        // Thrown inside the transaction, so for an unknown id the remembered logins are not
        // touched.
        if (q->ExecSQL() == 0)
            throw EUserError(Format(QStringLiteral("Użytkownik o identyfikatorze %d nie istnieje."), id));
        DeleteRememberTokens(id);
    });
}

// Writes this one column without going through Save, so neither the modification date nor the
// remembered logins change. A scale that is not valid is stored as 0.
void TUserRepository::SetWindowScale(int id, int scale)
{
    auto q = NewQuery(QStringLiteral("UPDATE uzytkownik SET skala_okien = :skala_okien WHERE id = :id"));
    SetParamSmallInt(*q, u"skala_okien", qint16(IsValidWindowScale(scale) ? scale : 0));
    SetParamInteger(*q, u"id", id);
    if (q->ExecSQL() == 0)
        throw EUserError(Format(QStringLiteral("Użytkownik o identyfikatorze %d nie istnieje."), id));
}

bool TUserRepository::EnsureDefaultAdmin()
{
    // Inactive accounts count as well, so the administrator is created only in an entirely empty
    // table and a second call does nothing.
    if (UserCount() != 0)
        return false;
    TUser admin;
    admin.Clear();
    admin.Login = QStringLiteral("Admin");
    admin.FullName = QStringLiteral("Administrator");
    admin.IsAdmin = true;
    admin.MustChangePassword = true;
    admin.SetPassword(InitialAdminPassword());
    // Goes through Save like any other account, so validation applies to it too and a refusal
    // reaches the caller as EUserError.
    Save(admin);
    return true;
}

} // namespace vendaro
