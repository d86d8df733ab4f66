// Roles and the company switch of permissions in the user repository.
#include "core/users/UserRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <algorithm>

namespace vendaro {

namespace {

// GetRoles and FindRole both select these and hand the row to ReadRole, which looks fields up by
// name. The order is free, but a column left out breaks both readers.
const QString RoleColumns =
    QStringLiteral("id, nazwa, opis, aktywny, data_utworzenia, data_modyfikacji");

} // namespace

// Turns the row the query stands on into a role, so the caller checks Eof first. Permissions live
// in another table and are loaded by the caller afterwards.
TUserRole TUserRepository::ReadRole(const TDbQuery& q)
{
    TUserRole role;
    role.Clear();
    role.Id = q.FieldByName(u"id").AsInteger();
    role.Name = q.FieldByName(u"nazwa").AsString();
    role.Description = q.FieldByName(u"opis").AsString();
    role.IsActive = q.FieldByName(u"aktywny").AsInteger() != 0;
    role.CreatedAt = q.FieldByName(u"data_utworzenia").AsDateTime();
    role.ModifiedAt = q.FieldByName(u"data_modyfikacji").AsDateTime();
    return role;
}

// Reads all rows and closes the query before LoadPermissions runs, once per role. SaveRole and
// ApplyCompany pass false to get the inactive roles too.
TUserRoleArray TUserRepository::GetRoles(bool activeOnly)
{
    auto q = NewQuery(QStringLiteral("SELECT ") + RoleColumns + QStringLiteral(" FROM rola")
                      + (activeOnly ? QStringLiteral(" WHERE aktywny = 1") : QString()));
    TUserRoleArray roles;
    for (q->Open(); !q->Eof(); q->Next())
        roles.Add(ReadRole(*q));
    q->Close();
    for (TUserRole& role : roles)
        role.Permissions = LoadPermissions(TPermissionOwner::Role, role.Id);
    // Sorted here with CompareTextPl instead of ORDER BY, so the order does not depend on the
    // collation of the database.
    std::stable_sort(roles.begin(), roles.end(),
                     [](const TUserRole& a, const TUserRole& b) { return CompareTextPl(a.Name, b.Name) < 0; });
    return roles;
}

// On false the caller holds a cleared role, not its earlier contents.
bool TUserRepository::FindRole(int id, TUserRole& role)
{
    role = TUserRole();
    role.Clear();
    auto q = NewQuery(QStringLiteral("SELECT ") + RoleColumns + QStringLiteral(" FROM rola WHERE id = :id"));
    SetParamInteger(*q, u"id", id);
    q->Open();
    if (q->Eof())
        return false;
    TUserRole found = ReadRole(*q);
    q->Close();
    found.Permissions = LoadPermissions(TPermissionOwner::Role, found.Id);
    role = found;
    return true;
}

// Works on a normalized copy and writes it back to the argument after the transaction, so a
// refused or failed save leaves the caller's role as it was. Id 0 means a new role; any other id
// must already exist.
void TUserRepository::SaveRole(TUserRole& role)
{
    TUserRole record = role.Normalized();
    if (const QString message = ValidateRole(record); !message.isEmpty())
        throw EUserError(message);

    // Inactive roles count as well, because uq_rola_nazwa covers the whole table.
    const TUserRoleArray roles = GetRoles(false);
    const int sameName = roles.IndexOfName(record.Name);
    // Role 5 saved under its own name finds itself and passes; a new role with Id 0 and the same
    // name is refused.
    if (sameName >= 0 && roles[sameName].Id != record.Id)
        throw EUserError(Format(QStringLiteral("Rola \"%s\" już istnieje."), record.Name));
    if (record.Id != 0) {
        const int index = roles.IndexOf(record.Id);
        if (index < 0)
            throw EUserError(
                Format(QStringLiteral("Rola o identyfikatorze %d nie istnieje - mogła zostać usunięta."), record.Id));
        // The UPDATE does not write data_utworzenia, so the stored date is copied to make the
        // returned role agree with its row.
        record.CreatedAt = roles[index].CreatedAt;
    }

    const QDateTime now = Clock::Now();
    if (!record.CreatedAt.isValid())
        record.CreatedAt = now;
    record.ModifiedAt = now;

    RunInTransaction(FConnection, [&] {
        if (record.Id != 0) {
            auto q = NewQuery(QStringLiteral("UPDATE rola SET nazwa = :nazwa, opis = :opis, aktywny = :aktywny, "
                                             "data_modyfikacji = :data_modyfikacji WHERE id = :id"));
            SetParamInteger(*q, u"id", record.Id);
            SetParamTextNotNull(*q, u"nazwa", record.Name);
            SetParamText(*q, u"opis", record.Description);
            SetParamSmallInt(*q, u"aktywny", record.IsActive ? 1 : 0);
            SetParamDate(*q, u"data_modyfikacji", record.ModifiedAt);
            q->ExecSQL();
        } else {
            auto next = NewQuery(QStringLiteral("SELECT MAX(id) FROM rola"));
            next->Open();
            // rola.id is a plain integer key, so the number is made here: a highest id of 7 gives
            // 8. The lambda captures record by reference, so SavePermissions and the caller see
            // the new id.
            record.Id = next->Field(0).AsInteger() + 1;
            next->Close();
            auto q = NewQuery(QStringLiteral("INSERT INTO rola (id, nazwa, opis, aktywny, data_utworzenia, "
                                             "data_modyfikacji) VALUES (:id, :nazwa, :opis, :aktywny, "
                                             ":data_utworzenia, :data_modyfikacji)"));
            SetParamInteger(*q, u"id", record.Id);
            SetParamTextNotNull(*q, u"nazwa", record.Name);
            SetParamText(*q, u"opis", record.Description);
            SetParamSmallInt(*q, u"aktywny", record.IsActive ? 1 : 0);
            SetParamDate(*q, u"data_utworzenia", record.CreatedAt);
            SetParamDate(*q, u"data_modyfikacji", record.ModifiedAt);
            q->ExecSQL();
        }
        // Comes after the INSERT, since fk_rola_uprawnienie_rola needs the role row, and inside
        // the same transaction, so the role and its permissions are stored together or not at all.
        SavePermissions(TPermissionOwner::Role, record.Id, record.Permissions);
    });
    role = record;
}

void TUserRepository::DeleteRole(int id)
{
    TUserRole role;
    if (!FindRole(id, role))
        return;
    // The foreign keys from uzytkownik_rola and uzytkownik_rola_firma to rola have no cascade.
    // Asking first gives a message with the names instead of a database error.
    if (const QString holders = RoleUserNames(id); !holders.isEmpty())
        throw EUserError(Format(QStringLiteral("Rolę \"%s\" mają użytkownicy: %s. Odbierz ją użytkownikom albo oznacz rolę jako nieaktywną."),
                                role.Name, holders));
    RunInTransaction(FConnection, [&] {
        // Deleted explicitly before the role, so the result does not rest on ON DELETE CASCADE,
        // which SQLite obeys only when foreign keys are switched on.
        auto q = NewQuery(QStringLiteral("DELETE FROM rola_uprawnienie WHERE id_rola = :id_rola"));
        SetParamInteger(*q, u"id_rola", id);
        q->ExecSQL();
        q->SetSQL(QStringLiteral("DELETE FROM rola WHERE id = :id"));
        SetParamInteger(*q, u"id", id);
        q->ExecSQL();
    });
}

// Uses IN with subqueries, not joins, so a user who holds the role directly and in three companies
// is named once. Empty text means that nobody holds it, which is what DeleteRole tests.
QString TUserRepository::RoleUserNames(int roleId)
{
    auto q = NewQuery(QStringLiteral(
        "SELECT login, imie_nazwisko FROM uzytkownik "
        "WHERE id IN (SELECT id_uzytkownik FROM uzytkownik_rola WHERE id_rola = :id_rola) "
        "OR id IN (SELECT id_uzytkownik FROM uzytkownik_rola_firma WHERE id_rola = :id_rola)"));
    SetParamInteger(*q, u"id_rola", roleId);
    TUserArray holders;
    for (q->Open(); !q->Eof(); q->Next()) {
        TUser user;
        user.Login = q->Field(0).AsString();
        user.FullName = q->Field(1).AsString();
        holders.Add(user);
    }
    std::stable_sort(holders.begin(), holders.end(),
                     [](const TUser& a, const TUser& b) { return CompareTextPl(a.Login, b.Login) < 0; });
    QStringList names;
    for (const TUser& user : holders)
        names << user.DisplayName();
    return names.join(QStringLiteral(", "));
}

// Reads the roles afresh on each call, so role changes saved since the last switch are taken into
// account.
void TUserRepository::ApplyCompany(TUser& user, int companyId)
{
    user.ApplyRolePermissions(companyId, GetRoles(false));
}

} // namespace vendaro
