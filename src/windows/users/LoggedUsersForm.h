#pragma once
// Who works in the program right now, on which computer and since when: the
// running sessions of the user session lock, refreshed every five seconds.
// An administrator asks another session to log out; that program notices it
// within seconds, closes its windows and starts again with the login window.
#include "core/users/User.h"
#include "core/users/UserSessionLock.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace vendaro {

class TUsersGrid;

class TfrmUserSessions : public TAppCodeForm {
    Q_OBJECT
public:
    // The lock may be missing (a program without one): nothing is listed then.
    TfrmUserSessions(QWidget* owner, TUserSessionLock* lock, const TUser& currentUser);
    ~TfrmUserSessions() override;

    static void Execute(TUserSessionLock* lock, const TUser& currentUser);

    bool CanManage() const;
    void LoadSessions();
    int SelectedIndex() const;
    bool SelectUser(int userId);
    bool LogoutSelected();

    const QList<TUserSessionEntry>& Sessions() const { return FSessions; }
    TUsersGrid* View() const { return FGrid; }
    QString SummaryText() const;
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QPushButton* LogoutButton() const { return FLogoutButton; }
    QTimer* RefreshTimer() const { return FTimer; }

    // Asks the administrator to confirm a logout; true on Yes.
    std::function<bool(const QString& question)> Confirm;

    static constexpr int RefreshIntervalMs = 5000;

protected:
    void reject() override;

private:
    void UpdateButtons();

    TUserSessionLock* FLock;
    TUser FCurrentUser;
    QList<TUserSessionEntry> FSessions;
    // One line of the list, as shown.
    struct TSessionRow {
        int UserId = 0;
        QString UserName;
        QString Login;
        QString ComputerName;
        QDateTime StartedAt; // local time
        QString State;
    };

    TGridBinding<TSessionRow> FColumns;
    TUsersGrid* FGrid = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QPushButton* FLogoutButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QLabel* FSummary = nullptr;
    QTimer* FTimer = nullptr;
};

} // namespace vendaro
