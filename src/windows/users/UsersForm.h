#pragma once
// The administrator's list of program users with their roles, companies and
// two-factor state. From it the administrator adds, edits and deletes users,
// opens the roles and, when the session holds a user session lock, the
// logged-in users. It saves nothing itself: the user editor saves an account,
// the repository deletes one.
#include "core/users/User.h"
#include "core/users/UserTwoFactor.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QPushButton;

namespace vendaro {

class TAppGridSearch;
class TUserRepository;
class TUserSessionLock;
class TUsersGrid;

// Edits a user (in and out); true when it was saved.
using TUserEditorFunc = std::function<bool(TUser& user)>;
// Asks a yes/no question; true for yes.
using TConfirmFunc = std::function<bool(const QString& question)>;

class TfrmUsers : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmUsers(QWidget* owner = nullptr);
    ~TfrmUsers() override;

    // The key of the window in the registry of open windows.
    static QString WindowKey() { return QStringLiteral("Uzytkownicy"); }
    // What the main window's command builds: the list for the session's
    // repository and user, all companies, and the logged-in users window only
    // when the session holds a lock (which must outlive the window).
    static TfrmUsers* Create(TUserRepository* repository, const TUser& currentUser,
                             const TUserCompanyInfoArray& companies, TUserSessionLock* sessionLock);
    // The companies as the user windows show them: short name and NIP (or e-mail).
    static TUserCompanyInfoArray CompanyInfos(const TCompanies& companies);
    static void Execute(TUserRepository* repository, const TUser& currentUser);

    void Initialize(TUserRepository* repository, const TUser& currentUser);
    void LoadUsers(int selectId);
    static QString TwoFactorText(const TTwoFactorState& state);
    bool SelectUser(int userId);
    int SelectedUserId() const;
    bool AddUser();
    bool EditUser();
    bool DeleteUser();
    bool EditRoles();
    bool CanManage() const;

    const TUserArray& Users() const { return FUsers; }
    const TUserCompanyInfoArray& Companies() const { return FCompanies; }
    void SetCompanies(const TUserCompanyInfoArray& companies);
    const std::function<void()>& SessionsEditor() const { return FSessionsEditor; }
    void SetSessionsEditor(std::function<void()> editor);
    TUsersGrid* View() const { return FGrid; }
    TAppGridSearch* GridSearch() const { return FSearch; }
    QPushButton* AddUserButton() const { return FAddButton; }
    QPushButton* EditUserButton() const { return FEditButton; }
    QPushButton* DeleteUserButton() const { return FDeleteButton; }
    QPushButton* RolesButton() const { return FRolesButton; }
    QPushButton* SessionsButton() const { return FSessionsButton; }
    QPushButton* CloseButton() const { return FCloseButton; }

    // Column numbers of the list.
    enum TColumn { colLogin, colFullName, colEmail, colAdmin, colActive, colLastLogin, colRoles, colCompanies,
                   colTwoFactor };

    TUserEditorFunc Editor;
    TConfirmFunc Confirm;
    std::function<void()> RolesEditor;

protected:
    void ThemeChanged() override;
    void reject() override;

private:
    // One line of the list, as shown.
    struct TUserRow {
        QString Login;
        QString FullName;
        QString Email;
        bool IsAdmin = false;
        bool IsActive = false;
        QDateTime LastLoginAt;
        QString Roles;
        QString Companies;
        QString TwoFactor;
    };

    void FillGrid();
    void ReadTwoFactorTexts();
    void UpdateButtons();
    void SessionsAction();
    int SelectedIndex() const;
    void SetListStatus(const QString& text, bool isError);

    TUserRepository* FRepository = nullptr;
    TUser FCurrentUser;
    bool FInitialized = false;
    TUserArray FUsers;
    TUserRoleArray FRoles;
    TUserCompanyInfoArray FCompanies;
    QStringList FTwoFactorTexts;
    std::function<void()> FSessionsEditor;
    TGridBinding<TUserRow> FColumns;
    TUsersGrid* FGrid = nullptr;
    TAppGridSearch* FSearch = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FRolesButton = nullptr;
    QPushButton* FSessionsButton = nullptr;
    QPushButton* FCloseButton = nullptr;
};

} // namespace vendaro
