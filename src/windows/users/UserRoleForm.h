#pragma once
// The role editor: name, description, whether the role is active, and the
// role's levels per program function, edited with the same permission dialog
// as a user's own rights. Nothing is stored before "Zapisz".
#include "core/users/User.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vendaro {

class TPermissionGrid;
class TUserRepository;
class TUsersGrid;

// Edits one function's levels of a role (catalogue entry, set in and out,
// role name); true when confirmed.
using TRolePermissionEditor =
    std::function<bool(const TAppFunction& function, TUserPermissions& permissions, const QString& roleName)>;

class TfrmUserRole : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmUserRole(QWidget* owner, TUserRepository* repository, const TUserRole& role, bool canEdit);
    ~TfrmUserRole() override;

    // True when the role was saved; it is then the saved role (with its id).
    static bool Execute(TUserRepository* repository, TUserRole& role, bool canEdit);

    TUserRole EditedRole() const;
    bool Save();
    bool EditPermission(const QString& functionCode = QString());
    TUserPermissions GridPermissions(const QString& functionCode) const;
    QString FocusedFunctionCode() const;
    void GrantAll();
    void GrantViewOnly();
    void ClearPermissions();

    const TUserRole& Role() const { return FRole; }
    bool WasSaved() const { return FWasSaved; }
    bool CanEdit() const { return FCanEdit; }
    QLineEdit* NameEdit() const { return FName; }
    QPlainTextEdit* DescriptionEdit() const { return FDescription; }
    QCheckBox* ActiveCheck() const { return FActive; }
    TUsersGrid* View() const;
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* EditButton() const;
    QPushButton* AllButton() const;
    QPushButton* ViewOnlyButton() const;
    QPushButton* ClearButton() const;
    QString UsersText() const;
    // Column numbers of the grid.
    static int LevelColumn(TUserPermission level) { return 3 + int(level); }

    // Empty: the permission dialog for a role.
    TRolePermissionEditor PermissionEditor;

protected:
    QWidget* InitialFocusControl() const override;

private:
    TUserRepository* FRepository;
    TUserRole FRole;
    bool FCanEdit;
    bool FWasSaved = false;
    QLineEdit* FName = nullptr;
    QPlainTextEdit* FDescription = nullptr;
    QCheckBox* FActive = nullptr;
    TPermissionGrid* FPermissionGrid = nullptr;
    QPushButton* FSaveButton = nullptr;
    QLabel* FUsers = nullptr;
};

} // namespace vendaro
