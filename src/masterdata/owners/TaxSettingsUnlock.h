#pragma once
// Who unlocks a change in a settled period, and why. The same record unlocks
// late changes of tax settings, ZUS declarations, ledger months and owner
// shares. The login and the administrator flag must come from the session's
// logged-in user, never from what a window lets the user type: the operations
// that take the record trust both.
#include <QString>

namespace vendaro {

struct TTaxSettingsUnlock {
    QString UserLogin;
    bool IsAdmin = false;
    QString Reason;

    // An unlock counts only with a reason that is not blank.
    bool HasReason() const { return !Reason.trimmed().isEmpty(); }
};

inline TTaxSettingsUnlock MakeTaxSettingsUnlock(const QString& login, bool isAdmin, const QString& reason)
{
    return {login, isAdmin, reason};
}

} // namespace vendaro
