/*
 * Shows the user accounts and lets an active administrator add, edit and delete them, and open the
 * roles and the logged-in sessions. The constructor only builds the window; Initialize supplies
 * the repository and the current user and loads the list, and SetCompanies and SetSessionsEditor
 * switch on the optional parts. LoadUsers is the central step: it reads users and roles, then the
 * two-factor texts, then fills the grid. A grid row number is used directly as an index into
 * FUsers, and FTwoFactorTexts follows the same order, so these must be refreshed together.
 */
#include "windows/users/UsersForm.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/UserRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/LoggedUsersForm.h"
#include "windows/users/UserForm.h"
#include "windows/users/UserRolesForm.h"
#include "ui/grid/AppGridSearch.h"
#include "windows/users/UsersGrid.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace vendaro {

TfrmUsers::TfrmUsers(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Użytkownicy programu"))
{
    setObjectName(QStringLiteral("frmUsers"));
    resize(860, 520);
    SetDesignMinimumWidth(this, 700);
    SetDesignMinimumHeight(this, 400);

    TAppGroup* list = AddGroup("grpUsers", Body(), QStringLiteral("Lista użytkowników"));
    Body()->SetControlStretch(list, 1);
    TAppGroup* buttons = AddPanel(list, ldHorizontal);
    FAddButton = AddButton("btnAdd", buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddUser(); }, 110);
    FEditButton = AddButton("btnEdit", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditUser(); }, 110);
    FDeleteButton = AddButton("btnDelete", buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteUser(); }, 110);
    FRolesButton = AddButton("btnRoles", buttons, QStringLiteral("Role..."), aiSettings, [this] { EditRoles(); }, 110);
    FRolesButton->setToolTip(QStringLiteral("Role - nazwane zestawy uprawnień przypisywane użytkownikom"));
    FSessionsButton = AddButton("btnSessions", buttons, QStringLiteral("Zalogowani..."), aiUsers, [this] { SessionsAction(); }, 130);
    FSessionsButton->setToolTip(
        QStringLiteral("Kto pracuje w programie, na którym komputerze - z możliwością wylogowania"));
    // With auto-default off, Enter does not press one of these buttons just because the dialog
    // picked it as its default.
    for (QPushButton* button : {FAddButton, FEditButton, FDeleteButton, FRolesButton, FSessionsButton}) {
        SetDesignFixedHeight(button, 28);
        button->setAutoDefault(false);
    }
    buttons->BoxLayout()->addStretch(1);

    TAppGridView* view = AddGrid("grdUsers", list, 300);
    FGrid = new TUsersGrid(view, QStringLiteral("Brak użytkowników."), true);
    FColumns.Add(QStringLiteral("Login"), &TUserRow::Login, 140);
    FColumns.Add(QStringLiteral("Imię i nazwisko"), &TUserRow::FullName, 200);
    FColumns.Add(QStringLiteral("E-mail"), &TUserRow::Email, 180);
    FColumns.Add(QStringLiteral("Administrator"), &TUserRow::IsAdmin, 90).UntickableWhenEmpty = true;
    FColumns.Add(QStringLiteral("Aktywny"), &TUserRow::IsActive, 70).UntickableWhenEmpty = true;
    FColumns.Add(QStringLiteral("Ostatnie logowanie"), &TUserRow::LastLoginAt, 130).NullText = QStringLiteral("nigdy");
    FColumns.Add(QStringLiteral("Role"), &TUserRow::Roles, 180);
    // This column and the next start hidden: SetCompanies shows this one for a non-empty company
    // list, and ReadTwoFactorTexts shows the other when the two-factor tables exist.
    FColumns.Add(QStringLiteral("Firmy"), &TUserRow::Companies, 180).Hidden = true;
    FColumns.Add(QStringLiteral("Logowanie dwuetapowe"), &TUserRow::TwoFactor, 150).Hidden = true;
    FGrid->Bind(&FColumns);
    FGrid->OnFocusChanged = [this] { UpdateButtons(); };
    FGrid->OnActivate = [this](int) { EditUser(); };
    FSearch = new TAppGridSearch(this, buttons, {view}, 200);

    FCloseButton = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, nullptr, mrClose);

    // The inner callback prepares the user form. It reads FCurrentUser and FCompanies when the
    // editor is used, so values set after construction are taken into account.
    Editor = [this](TUser& user) {
        return TfrmUser::Execute(user, FRepository, [this](TfrmUser& form) {
            form.SetCurrentUserId(FCurrentUser.Id);
            form.SetCompanies(FCompanies);
        });
    };
    Confirm = [](const QString& question) { return AskConfirmation(question); };
    RolesEditor = [this] { TfrmUserRoles::Execute(FRepository, FCurrentUser); };

    // Stays hidden until SetSessionsEditor receives a function to run.
    SetControlVisible(FSessionsButton, false);
    UpdateButtons();
    ApplyWindowScale(this);
}

TfrmUsers::~TfrmUsers() = default;

// Builds a form without an owner and hands it to the caller, who must free it or give it a parent.
// Until the release the unique_ptr frees the form if a setup step throws.
TfrmUsers* TfrmUsers::Create(TUserRepository* repository, const TUser& currentUser,
                             const TUserCompanyInfoArray& companies, TUserSessionLock* sessionLock)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmUsers>();
    form->Initialize(repository, currentUser);
    form->SetCompanies(companies);
    // The function keeps its own copy of currentUser but only a pointer to the lock, so the lock
    // must outlive the form. Without a lock the sessions button stays hidden.
    if (sessionLock)
        form->SetSessionsEditor([sessionLock, currentUser] { TfrmUserSessions::Execute(sessionLock, currentUser); });
    return form.release();
}

// Reduces companies to an id and two texts. The first is the short name, or the full name when
// that is empty; the second is the formatted Nip, or the e-mail when there is no Nip. A company
// with only the name "Alfa" and an e-mail gives "Alfa" and that e-mail.
TUserCompanyInfoArray TfrmUsers::CompanyInfos(const TCompanies& companies)
{
    TUserCompanyInfoArray result;
    for (const TCompany& company : companies) {
        const TCompany c = company.Normalized();
        result.Add(TUserCompanyInfo{c.Id, c.ShortName.isEmpty() ? c.Name : c.ShortName,
                                    c.Nip.isEmpty() ? c.Email : c.FormattedNip()});
    }
    return result;
}

// Modal variant: it sets neither companies nor a sessions editor, so the company column and the
// sessions button remain hidden.
void TfrmUsers::Execute(TUserRepository* repository, const TUser& currentUser)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmUsers>();
    form->Initialize(repository, currentUser);
    RunModal(*form);
}

// The repository and the user must be stored before LoadUsers, which decides through CanManage
// whether anything is read.
void TfrmUsers::Initialize(TUserRepository* repository, const TUser& currentUser)
{
    FRepository = repository;
    FCurrentUser = currentUser;
    SetTitle(QStringLiteral("Użytkownicy programu"), QStringLiteral("Zalogowany: ") + currentUser.DisplayName());
    LoadUsers(0);
}

bool TfrmUsers::CanManage() const { return FRepository && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

// The combined case is tested first, because the plain Enabled test would also catch it and lose
// the note that it is required. Required without Enabled means that the user still has to switch
// it on.
QString TfrmUsers::TwoFactorText(const TTwoFactorState& state)
{
    if (state.Enabled && state.Required)
        return QStringLiteral("włączone (wymagane)");
    if (state.Enabled)
        return QStringLiteral("włączone");
    if (state.Required)
        return QStringLiteral("wymagane - do włączenia");
    return QStringLiteral("wyłączone");
}

// Reloads everything and selects selectId if it is not 0. Without rights it empties the list and
// the texts, so that nothing loaded earlier stays visible, and shows an error status.
void TfrmUsers::LoadUsers(int selectId)
{
    if (CanManage()) {
        FUsers = FRepository->GetUsers(false);
        FRoles = FRepository->GetRoles(false);
        // Needs the new FUsers and must run before FillGrid, which picks the texts up by row
        // number.
        ReadTwoFactorTexts();
        FillGrid();
        if (selectId != 0)
            SelectUser(selectId);
        UpdateButtons();
        return;
    }
    FUsers.clear();
    FRoles.clear();
    FTwoFactorTexts.clear();
    FGrid->SetColumnVisible(colTwoFactor, false);
    FillGrid();
    SetListStatus(QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora."), true);
}

// Collects one text per user, in the order of FUsers. A failure here is only logged and hides the
// column; the user list still loads.
void TfrmUsers::ReadTwoFactorTexts()
{
    FTwoFactorTexts.clear();
    bool shown = false;
    if (FRepository) {
        try {
            TUserTwoFactor twoFactor(FRepository->Connection());
            if (twoFactor.SchemaExists()) {
                for (const TUser& user : FUsers)
                    FTwoFactorTexts << TwoFactorText(twoFactor.State(user.Id));
                shown = true;
            }
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Nie odczytano stanu logowania dwuetapowego użytkowników: ") + ExceptionText(e));
            // Drops a partial result: if reading fails at the third of five users, the two texts
            // already collected are removed.
            FTwoFactorTexts.clear();
            shown = false;
        }
    }
    FGrid->SetColumnVisible(colTwoFactor, shown);
}

void TfrmUsers::FillGrid()
{
    std::vector<TUserRow> rows;
    rows.reserve(size_t(FUsers.Count()));
    for (int row = 0; row < FUsers.Count(); ++row) {
        const TUser& user = FUsers[row];
        // An administrator is shown with all companies, whatever CompanyIds holds. FTwoFactorTexts
        // is empty when the tables are missing or could not be read, hence the bounds check, which
        // then leaves the cell without text.
        rows.push_back({user.Login, user.FullName, user.Email, user.IsAdmin, user.IsActive, user.LastLoginAt,
                        FRoles.Text(user.RoleIds),
                        user.IsAdmin ? QStringLiteral("wszystkie (administrator)") : FCompanies.Text(user.CompanyIds),
                        row < FTwoFactorTexts.size() ? FTwoFactorTexts[row] : QString()});
    }
    FColumns.Fill(FGrid->View(), rows);
    // Takes the first row only when no row is focused, so an existing focus is not moved.
    if (FUsers.Count() > 0 && FGrid->FocusedRow() < 0)
        FGrid->FocusRow(0);
    UpdateButtons();
}

void TfrmUsers::SetCompanies(const TUserCompanyInfoArray& companies)
{
    FCompanies = companies;
    FGrid->SetColumnVisible(colCompanies, !FCompanies.isEmpty());
    // The rows contain company names as ready text, so they must be built again when the companies
    // change.
    FillGrid();
}

void TfrmUsers::SetSessionsEditor(std::function<void()> editor)
{
    FSessionsEditor = std::move(editor);
    SetControlVisible(FSessionsButton, bool(FSessionsEditor));
    UpdateButtons();
}

// Returns -1 for a row that is out of range or not shown, so that Edit and Delete cannot act on a
// user who is out of sight. With three users, a focused row 3 gives -1 and row 2 is valid if
// shown.
int TfrmUsers::SelectedIndex() const
{
    const int row = FGrid->FocusedRow();
    return row >= 0 && row < FUsers.Count() && FGrid->IsRowShown(row) ? row : -1;
}

int TfrmUsers::SelectedUserId() const
{
    const int index = SelectedIndex();
    return index >= 0 ? FUsers[index].Id : 0;
}

// The result tells whether the user is in the loaded list, not whether the row is currently shown.
bool TfrmUsers::SelectUser(int userId)
{
    const int index = FUsers.IndexOf(userId);
    if (index >= 0)
        FGrid->FocusRow(index);
    UpdateButtons();
    return index >= 0;
}

void TfrmUsers::UpdateButtons()
{
    const bool manage = CanManage();
    const int index = SelectedIndex();
    SetControlEnabled(FAddButton, manage);
    SetControlEnabled(FEditButton, manage && index >= 0);
    // Nobody can delete the account they are logged in with; DeleteUser repeats this check for
    // direct calls.
    SetControlEnabled(FDeleteButton, manage && index >= 0 && FUsers[index].Id != FCurrentUser.Id);
    SetControlEnabled(FRolesButton, manage);
    SetControlEnabled(FSessionsButton, manage);
}

void TfrmUsers::SetListStatus(const QString& text, bool isError)
{
    SetStatus(text, isError);
    // Applied after SetStatus and only to a non-empty message that is not an error.
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

void TfrmUsers::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The success colour was taken from the previous theme, so the same text is set again to pick
    // up the new one.
    SetListStatus(StatusText(), StatusIsError());
}

void TfrmUsers::reject()
{
    if (FCloseButton->isVisible())
        FCloseButton->click();
}

bool TfrmUsers::AddUser()
{
    if (!CanManage() || !Editor)
        return false;
    TUser user;
    user.Clear();
    // Set after Clear, so that the reset cannot undo it; the editor opens with a forced password
    // change as the starting value.
    user.MustChangePassword = true;
    if (!Editor(user))
        return false;
    LoadUsers(user.Id);
    SetListStatus(Format(QStringLiteral("Dodano użytkownika %s."), user.Login), false);
    return true;
}

bool TfrmUsers::EditUser()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0 || !Editor)
        return false;
    // A copy goes to the editor, so a cancelled edit leaves FUsers as it was.
    TUser user = FUsers[index];
    if (!Editor(user))
        return false;
    LoadUsers(user.Id);
    SetListStatus(Format(QStringLiteral("Zapisano użytkownika %s."), user.Login), false);
    return true;
}

bool TfrmUsers::DeleteUser()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    // Copied because LoadUsers replaces FUsers, while the login is still needed for the final
    // message.
    const TUser user = FUsers[index];
    if (user.Id == FCurrentUser.Id) {
        SetListStatus(QStringLiteral("Nie możesz usunąć własnego konta."), true);
        return false;
    }
    // An empty Confirm means no, the same as a declined question.
    if (!Confirm
        || !Confirm(Format(QStringLiteral("Usunąć użytkownika %s wraz z jego uprawnieniami?"), user.DisplayName())))
        return false;
    try {
        // An EUserError ends up in the status line with the list left as it is; any other
        // exception reaches the caller.
        FRepository->Delete(user.Id);
    } catch (const EUserError& e) {
        SetListStatus(e.Message(), true);
        return false;
    }
    LoadUsers(0);
    SetListStatus(Format(QStringLiteral("Usunięto użytkownika %s."), user.Login), false);
    return true;
}

bool TfrmUsers::EditRoles()
{
    if (!CanManage())
        return false;
    // Remembered as an id, because row positions may differ after the reload.
    const int selected = SelectedUserId();
    if (RolesEditor)
        RolesEditor();
    // Reloads without asking whether roles were changed, since the grid shows role names as text.
    // The result is therefore true even if the roles window changed nothing.
    LoadUsers(selected);
    return true;
}

void TfrmUsers::SessionsAction()
{
    if (CanManage() && FSessionsEditor)
        FSessionsEditor();
}

} // namespace vendaro
