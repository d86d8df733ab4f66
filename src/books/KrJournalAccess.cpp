/*
 * Gathers a user's name, id, admin flag and effective permissions for five function keys into one
 * record. The admin flag is carried beside the permissions and does not change them here.
 */
#include "books/KrJournalAccess.h"

namespace vendaro {

TKrJournalAccess TKrJournalAccess::ForUser(const TUser& user)
{
    TKrJournalAccess access;
    access.UserName = user.DisplayName();
    access.UserId = user.Id;
    access.IsAdmin = user.IsAdmin;
    access.Journal = user.EffectivePermissions(QStringLiteral("KR_JOURNAL"));
    access.Approve = user.EffectivePermissions(QStringLiteral("KR_APPROVE"));
    access.Reports = user.EffectivePermissions(QStringLiteral("KR_REPORTS"));
    access.Closing = user.EffectivePermissions(QStringLiteral("KR_CLOSING"));
    access.Accounts = user.EffectivePermissions(QStringLiteral("KR_ACCOUNTS"));
    return access;
}

} // namespace vendaro
