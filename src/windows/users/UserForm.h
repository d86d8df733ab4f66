/*
 * Holds the edit state of one account partly in plain members and partly in child controls. Roles,
 * company access and roles per company live in members; after a change the tabs are refilled from
 * them, while the user's own rights live in the permission grid and are read back through
 * OwnPermissions. The parts depend on each other: the ticked roles feed the permission grid, and
 * the role list also names the roles in the companies grid. A caller of Execute can hand in the
 * repository, current user, roles and companies in configure, which runs before the account is
 * loaded.
 */
#pragma once
// The administrator's window for one user account: login, password, personal
// data, account status and notes; the user's own rights per program function,
// roles, company access and roles per company; and the two-factor login
// requirement. It validates the edited account and saves it through the user
// repository; only switching two-factor login off writes before "Zapisz".
#include "core/users/User.h"
#include "core/users/UserTwoFactor.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace vendaro {

// Only pointers to these types are held here, so the accessors that call into TPermissionGrid have
// their bodies in a source file that includes its header.
class TPermissionGrid;
class TUserRepository;
class TUsersCheckList;
class TUsersGrid;

// Edits one function's levels (catalogue entry, set in and out, the name
// typed in the window); true when the set was changed and confirmed.
using TUserPermissionEditor =
    std::function<bool(const TAppFunction& function, TUserPermissions& permissions, const QString& name)>;

class TfrmUser : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmUser(QWidget* owner = nullptr);
    ~TfrmUser() override;

    // Shows the editor modally for the account; configure (when given) runs
    // before the account is loaded. True when the account was saved; it is
    // then the saved account.
    static bool Execute(TUser& user, TUserRepository* repository,
                        const std::function<void(TfrmUser&)>& configure = nullptr);

    void LoadUser(const TUser& user);
    // The account as edited (the password hash computed once per typed text).
    TUser User() const;
    bool Validate();
    bool Save();
    bool DisableTwoFactor();

    TUserRepository* Repository() const { return FRepository; }
    // Only the pointer is stored, so the repository must stay alive for as long as the window uses
    // it.
    void SetRepository(TUserRepository* repository) { FRepository = repository; }
    int CurrentUserId() const { return FCurrentUserId; }
    void SetCurrentUserId(int id);
    // Empty: the permission dialog.
    TUserPermissionEditor PermissionEditor;
    // Asks the two-factor question; empty: the program's confirmation dialog.
    std::function<bool(const QString& question)> TwoFactorConfirm;

    // --- account tab -------------------------------------------------------
    const TUser& LoadedUser() const { return FUser; }
    // A new account has no id yet.
    bool IsNewUser() const { return FUser.Id == 0; }
    QTabWidget* Tabs() const { return FTabs; }
    QWidget* AccountTab() const { return FAccountTab; }
    QWidget* PermissionsTab() const { return FPermissionsTab; }
    QLineEdit* LoginEdit() const { return FLogin; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QLineEdit* PasswordConfirmEdit() const { return FPasswordConfirm; }
    QLabel* PasswordHint() const { return FPasswordHint; }
    QLineEdit* FullNameEdit() const { return FFullName; }
    QLineEdit* EmailEdit() const { return FEmail; }
    QCheckBox* ActiveCheck() const { return FActive; }
    QCheckBox* AdminCheck() const { return FAdmin; }
    QCheckBox* MustChangePasswordCheck() const { return FMustChangePassword; }
    QPlainTextEdit* NotesMemo() const { return FNotes; }
    QLabel* CreatedLabel() const { return FCreated; }
    QLabel* ModifiedLabel() const { return FModified; }
    QLabel* LastLoginLabel() const { return FLastLogin; }
    QPushButton* SaveButton() const { return FSaveButton; }

    // --- two-factor tab ----------------------------------------------------
    QWidget* TwoFactorGroup() const { return FTwoFactorGroup; }
    bool TwoFactorAvailable() const { return FTwoFactorAvailable; }
    QCheckBox* RequireTwoFactorCheck() const { return FRequireTwoFactorCheck; }
    QLabel* TwoFactorStateLabel() const { return FTwoFactorStateLabel; }
    QPushButton* DisableTwoFactorButton() const { return FDisableTwoFactorButton; }
    const TTwoFactorState& TwoFactorState() const { return FTwoFactorState; }

    // --- permissions tab ---------------------------------------------------
    TUsersGrid* PermissionsGrid() const;
    QLabel* PermissionsHint() const { return FPermissionsHint; }
    QPushButton* PermissionEditButton() const;
    QPushButton* GrantAllButton() const;
    QPushButton* GrantViewButton() const;
    QPushButton* ClearPermissionsButton() const;
    // Column numbers of the permission grid.
    static int LevelColumn(TUserPermission level) { return 2 + int(level); }
    // The seven levels fill columns 2 to 8 (2 + 0 up to 2 + 6), so this is the first free column
    // after them. An eighth level would land on 9 as well, and this number would have to move with
    // it.
    static constexpr int RolePermissionsColumn = 9;

    // Three sources of rights that are easily mixed up: this one asks the grid for the levels it
    // shows, RolePermissions computes what the ticked roles give, and OwnPermissions is the user's
    // own set kept by the grid.
    TUserPermissions GridPermissions(const QString& functionCode) const;
    TUserPermissions RolePermissions(const QString& functionCode) const;
    QString FocusedFunctionCode() const;
    bool EditPermission(const QString& functionCode = QString());
    void SetPermission(const QString& functionCode, TUserPermission permission, bool checked);
    void GrantAll();
    void GrantViewOnly();
    void ClearPermissions();
    // Returns a reference into the permission grid; take a copy when the list is needed beyond the
    // window's life or across further edits.
    const TFunctionPermissionArray& OwnPermissions() const;

    // --- roles tab -----------------------------------------------------------
    void SetRoles(const TUserRoleArray& roles);
    void SetRoleAssigned(int roleId, bool assigned);
    const TUserRoleArray& Roles() const { return FRoles; }
    const TUserRoleIds& RoleIds() const { return FRoleIds; }
    QWidget* RolesTab() const { return FRolesTab; }
    TUsersCheckList* RolesView() const { return FRolesView; }
    QLabel* RolesHint() const { return FRolesHint; }

    // --- companies tab -------------------------------------------------------
    void SetCompanies(const TUserCompanyInfoArray& companies);
    const TUserCompanyInfoArray& Companies() const { return FCompanies; }
    bool AllCompanies() const { return FAllCompanies; }
    // The individually chosen companies stay listed here also while AllCompanies is true, so a
    // caller must look at that flag first; HasCompanyAccess combines the two.
    const TUserRoleIds& CompanyIds() const { return FCompanyIds; }
    // A pair may name a company the user has no access to: withdrawing access leaves its roles in
    // place, so they return when access is given back.
    const TUserCompanyRoleArray& CompanyRoles() const { return FCompanyRoles; }
    void SetAllCompanies(bool value);
    // Ignored while all companies are allowed and for a company that is not in the list.
    void SetCompanyAccess(int companyId, bool access);
    bool HasCompanyAccess(int companyId) const;
    void SetCompanyRole(int companyId, int roleId, bool assigned);
    // True when the access was changed; false when all companies are allowed or no known company
    // has the focus.
    bool ToggleFocusedCompany();
    // 0 means that no company row has the focus.
    int FocusedCompanyId() const;
    void FocusCompany(int companyId);
    QWidget* CompaniesTab() const { return FCompaniesTab; }
    TUsersGrid* CompaniesView() const { return FCompaniesGrid; }
    QCheckBox* AllCompaniesCheck() const { return FAllCompaniesCheck; }
    QPushButton* CompanyAccessButton() const { return FCompanyAccessButton; }
    QLabel* CompanyRolesLabel() const { return FCompanyRolesLabel; }
    TUsersCheckList* CompanyRolesView() const { return FCompanyRolesView; }
    QLabel* CompaniesHint() const { return FCompaniesHint; }

    bool IsTabShown(QWidget* tab) const;

protected:
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void BuildAccountTab(TAppGroup* tabs);
    void BuildPermissionsTab(TAppGroup* tabs);
    void BuildRolesTab(TAppGroup* tabs);
    void BuildCompaniesTab(TAppGroup* tabs);
    void BuildTwoFactorTab(TAppGroup* tabs);
    void SetTabShown(QWidget* tab, bool shown);

    void EditorChange(QObject* sender);
    void ShowUser();
    void ShowHeader();
    void ShowInformation();
    void ApplyOwnAccountRule();
    void SetUserStatus(const QString& text, bool isError);
    void ClearErrorStatus();
    void FocusField(TUserField field);
    QString HashOf(const QString& password) const;

    void FillPermissionGrid();
    void ShowRoles();
    void ShowCompanies();
    void ShowCompanyRoles();
    bool IsAdminTicked() const;

    void LoadTwoFactorState();
    bool ApplyTwoFactorRequirement();

    TUser FUser;
    TUserRepository* FRepository = nullptr;
    int FCurrentUserId = 0;
    // Raised through TUpdatingScope while the code itself fills or ticks controls. The scope puts
    // back the earlier value rather than false, so nested fills do not lower the flag too soon.
    bool FUpdating = false;
    // These are mutable because User and HashOf are const, yet the hash has to survive between
    // calls for one typed text to be hashed only once.
    mutable QString FHashedPassword;
    mutable QString FPasswordHash;
    mutable bool FHashCached = false;

    bool FTwoFactorAvailable = false;
    TTwoFactorState FTwoFactorState;

    // The roles on offer; FRoleIds below holds the assigned ones. Replacing this list does not
    // prune the ids, so an assigned role missing from the list stays assigned but is not shown.
    TUserRoleArray FRoles;
    TUserRoleIds FRoleIds;
    TUserCompanyInfoArray FCompanies;
    // While true, HasCompanyAccess says yes for any id and does not consult FCompanyIds.
    bool FAllCompanies = true;
    TUserRoleIds FCompanyIds;
    // Pairs of company id and role id, with each pair kept at most once by SetCompanyRole.
    TUserCompanyRoleArray FCompanyRoles;

    QTabWidget* FTabs = nullptr;
    QWidget* FAccountTab = nullptr;
    QWidget* FPermissionsTab = nullptr;
    QLineEdit* FLogin = nullptr;
    QLineEdit* FPassword = nullptr;
    QLineEdit* FPasswordConfirm = nullptr;
    QLabel* FPasswordHint = nullptr;
    QLineEdit* FFullName = nullptr;
    QLineEdit* FEmail = nullptr;
    QCheckBox* FActive = nullptr;
    QCheckBox* FAdmin = nullptr;
    QCheckBox* FMustChangePassword = nullptr;
    QLabel* FCreated = nullptr;
    QLabel* FModified = nullptr;
    QLabel* FLastLogin = nullptr;
    QPlainTextEdit* FNotes = nullptr;
    QPushButton* FSaveButton = nullptr;

    // Besides drawing the rights this object stores the user's own permission set; there is no
    // second copy among the members here.
    TPermissionGrid* FPermissionGrid = nullptr;
    QLabel* FPermissionsHint = nullptr;

    QWidget* FRolesTab = nullptr;
    // Row n stands for FRoles[n], so the list must be rebuilt whenever FRoles changes.
    // FCompanyRolesView follows the same rule.
    TUsersCheckList* FRolesView = nullptr;
    QLabel* FRolesHint = nullptr;

    QWidget* FCompaniesTab = nullptr;
    QCheckBox* FAllCompaniesCheck = nullptr;
    // One line of the companies list, as shown.
    struct TCompanyRow {
        // ShowCompanies fills this struct by position in a braced list, so the order of the
        // members must match it. The id is also the first bound column, which the focus lookups
        // rely on.
        int Id = 0;
        bool Access = false;
        QString Name;
        QString Identity;
        QString Roles;
    };

    // Writes the rows into the grid's view; the rows are built afresh on each ShowCompanies and
    // are not kept.
    TGridBinding<TCompanyRow> FCompanyColumns;
    TUsersGrid* FCompaniesGrid = nullptr;
    QPushButton* FCompanyAccessButton = nullptr;
    QLabel* FCompanyRolesLabel = nullptr;
    TUsersCheckList* FCompanyRolesView = nullptr;
    QLabel* FCompaniesHint = nullptr;

    QWidget* FTwoFactorGroup = nullptr;
    QCheckBox* FRequireTwoFactorCheck = nullptr;
    QLabel* FTwoFactorStateLabel = nullptr;
    QPushButton* FDisableTwoFactorButton = nullptr;
};

} // namespace vendaro
