#pragma once
// The list of roles, named sets of rights that the administrator assigns to
// users: add, change and delete roles. Only an active administrator sees and
// manages them; anybody else gets an empty list.
#include "core/users/User.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QLabel;
class QPushButton;

namespace vendaro {

class TUserRepository;
class TUsersGrid;

// Edits a role record (in and out); true when it was saved.
using TUserRoleEditorFunc = std::function<bool(TUserRole& role)>;
// Asks a question; true on Yes.
using TUserRoleConfirmFunc = std::function<bool(const QString& question)>;

class TfrmUserRoles : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmUserRoles(QWidget* owner, TUserRepository* repository, const TUser& currentUser);
    ~TfrmUserRoles() override;

    static void Execute(TUserRepository* repository, const TUser& currentUser);

    bool CanManage() const;
    void LoadRoles(int selectId);
    int SelectedIndex() const;
    bool SelectRole(int id);
    bool AddRole();
    bool EditRole();
    bool DeleteRole();

    const TUserRoleArray& Roles() const { return FRoles; }
    TUsersGrid* View() const { return FGrid; }
    QString SummaryText() const;
    QPushButton* AddRoleButton() const { return FAddButton; }
    QPushButton* EditRoleButton() const { return FEditButton; }
    QPushButton* DeleteRoleButton() const { return FDeleteButton; }

    TUserRoleEditorFunc Editor;
    TUserRoleConfirmFunc Confirm;

protected:
    void reject() override;

private:
    void UpdateButtons();

    TUserRepository* FRepository;
    TUser FCurrentUser;
    TUserRoleArray FRoles;
    // One line of the list, as shown.
    struct TRoleRow {
        int Id = 0;
        QString Name;
        QString Description;
        bool IsActive = false;
        int Functions = 0;
        QString Users;
    };

    TGridBinding<TRoleRow> FColumns;
    TUsersGrid* FGrid = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QLabel* FSummary = nullptr;
};

} // namespace vendaro
