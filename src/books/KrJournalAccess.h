#pragma once
// A user's access to the journals of the full books: the effective levels on
// the books' function keys, as the books windows build their context from it.
#include "core/users/User.h"

#include <QString>

namespace vendaro {

struct TKrJournalAccess {
    QString UserName;
    int UserId = 0;
    bool IsAdmin = false;
    TUserPermissions Journal;  // "KR_JOURNAL"
    TUserPermissions Approve;  // "KR_APPROVE"
    TUserPermissions Reports;  // "KR_REPORTS"
    TUserPermissions Closing;  // "KR_CLOSING"
    TUserPermissions Accounts; // "KR_ACCOUNTS"

    static TKrJournalAccess ForUser(const TUser& user);
};

} // namespace vendaro
