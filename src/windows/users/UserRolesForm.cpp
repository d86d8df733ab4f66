/*
 * Lists the roles and lets an active administrator add, edit and delete them. Each action checks
 * CanManage, works on a copy of the role through the replaceable Editor or Confirm callback, and
 * then calls LoadRoles, which reads everything again and rebuilds the rows, the summary and the
 * button states. The hidden id column ties a grid row to its entry in FRoles, so the selection is
 * followed by id and not by row position.
 */
#include "windows/users/UserRolesForm.h"
#include "base/Format.h"
#include "core/users/UserRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/UserRoleForm.h"
#include "windows/users/UsersGrid.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace vendaro {

namespace {

constexpr int rcId = 0; // the first bound column

} // namespace

TfrmUserRoles::TfrmUserRoles(QWidget* owner, TUserRepository* repository, const TUser& currentUser)
    : TAppCodeForm(owner, QStringLiteral("Role użytkowników")), FRepository(repository), FCurrentUser(currentUser)
{
    setObjectName(QStringLiteral("frmUserRoles"));
    resize(900, 520);

    TAppGroup* buttons = AddPanel(Body(), ldHorizontal);
    FAddButton = AddButton(buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddRole(); });
    FEditButton = AddButton(buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditRole(); });
    FDeleteButton = AddButton(buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteRole(); });
    for (QPushButton* button : {FAddButton, FEditButton, FDeleteButton})
        button->setAutoDefault(false);
    buttons->BoxLayout()->addStretch(1);

    TAppGridView* view = AddGrid("grdRoles", Body(), 320);
    FGrid = new TUsersGrid(view, QString(), true);
    // Has to stay the first column added, because rcId is 0 and the selection is read and restored
    // through it.
    FColumns.Add(QStringLiteral("Id"), &TRoleRow::Id, 50).Hidden = true;
    FColumns.Add(QStringLiteral("Nazwa"), &TRoleRow::Name, 180);
    FColumns.Add(QStringLiteral("Opis"), &TRoleRow::Description, 240);
    FColumns.Add(QStringLiteral("Aktywna"), &TRoleRow::IsActive, 70).UntickableWhenEmpty = true;
    FColumns.Add(QStringLiteral("Funkcje"), &TRoleRow::Functions, 70);
    FColumns.Add(QStringLiteral("Użytkownicy"), &TRoleRow::Users, 260);
    FGrid->Bind(&FColumns);
    FGrid->OnActivate = [this](int) { EditRole(); };
    FGrid->OnFocusChanged = [this] { UpdateButtons(); };

    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FCloseButton = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // Default callbacks, held in public members so that a caller can replace them. The repository
    // and the rights are read when the editor is opened, not here.
    Editor = [this](TUserRole& role) { return TfrmUserRole::Execute(FRepository, role, CanManage()); };
    Confirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Role użytkowników"), false, QStringLiteral("Usuń"));
    };
    // Comes last because loading fills the bound grid and writes to the summary label and the
    // buttons created above.
    LoadRoles(0);
}

TfrmUserRoles::~TfrmUserRoles() = default;

void TfrmUserRoles::Execute(TUserRepository* repository, const TUser& currentUser)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmUserRoles>(nullptr, repository, currentUser);
    RunModal(*form);
}

// The base method is not called, so while the close button is hidden Escape does nothing.
void TfrmUserRoles::reject()
{
    // Escape closes the window as "Zamknij" does (hidden in a tab).
    if (FCloseButton->isVisible())
        FCloseButton->click();
}

// The repository test comes first, so code that has seen true here may use FRepository without its
// own null check.
bool TfrmUserRoles::CanManage() const { return FRepository && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

QString TfrmUserRoles::SummaryText() const { return FSummary->text(); }

// Reloads the list and focuses the role with selectId; 0 means keep the role that is focused now.
void TfrmUserRoles::LoadRoles(int selectId)
{
    // Must be read before the grid is refilled, while it still shows the old rows.
    if (selectId == 0)
        selectId = FGrid->FocusedInteger(rcId);
    FRoles.clear();
    // Without rights FRoles stays empty, so the loop below does not run and never reaches a null
    // repository.
    if (CanManage())
        FRoles = FRepository->GetRoles(false);
    std::vector<TRoleRow> rows;
    rows.reserve(size_t(FRoles.Count()));
    for (const TUserRole& role : FRoles)
        rows.push_back({role.Id, role.Name, role.Description, role.IsActive, int(role.Permissions.Count()),
                        FRepository->RoleUserNames(role.Id)});
    FColumns.Fill(FGrid->View(), rows);
    // Falls back to the first row when there is no id to look for or it is gone. If role 7 was
    // focused and has just been deleted, locating 7 fails and row 0 gets the focus; an empty list
    // gets none.
    if (!(selectId != 0 && FGrid->LocateInteger(selectId, rcId)) && FRoles.Count() > 0)
        FGrid->FocusRow(0);

    if (!CanManage())
        FSummary->setText(QStringLiteral("Role są dostępne tylko dla administratora."));
    else if (FRoles.isEmpty())
        FSummary->setText(QStringLiteral(
            "Brak ról - dodaj rolę (np. Księgowa, Kierownik projektu) i przypisz ją użytkownikom w oknie użytkownika (zakładka „Role”)."));
    else
        FSummary->setText(Format(
            QStringLiteral("Ról: %d. Uprawnienia z ról sumują się z uprawnieniami nadanymi użytkownikowi; nieaktywna rola nie daje uprawnień."),
            FRoles.Count()));
    UpdateButtons();
}

// Translates the focused row into an index of FRoles through the hidden id. An id of 0 is taken as
// no focused row and gives -1.
int TfrmUserRoles::SelectedIndex() const
{
    const int id = FGrid->FocusedInteger(rcId);
    return id == 0 ? -1 : FRoles.IndexOf(id);
}

bool TfrmUserRoles::SelectRole(int id)
{
    const bool found = FGrid->LocateInteger(id, rcId);
    UpdateButtons();
    return found;
}

void TfrmUserRoles::UpdateButtons()
{
    const bool manage = CanManage();
    // SelectedIndex is asked only when the user may manage roles; editing and deleting also need a
    // focused role, adding does not.
    const bool focused = manage && SelectedIndex() >= 0;
    SetControlEnabled(FAddButton, manage);
    SetControlEnabled(FEditButton, focused);
    SetControlEnabled(FDeleteButton, focused);
}

bool TfrmUserRoles::AddRole()
{
    if (!CanManage() || !Editor)
        return false;
    TUserRole role;
    role.Clear();
    if (!Editor(role))
        return false;
    // Relies on the editor having put the new id into role, which lets the reload focus the added
    // entry.
    LoadRoles(role.Id);
    SetStatus(Format(QStringLiteral("Dodano rolę %s."), role.Name));
    return true;
}

bool TfrmUserRoles::EditRole()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0 || !Editor)
        return false;
    // The editor gets a copy, so cancelling leaves the entry in FRoles unchanged.
    TUserRole role = FRoles[index];
    if (!Editor(role))
        return false;
    LoadRoles(role.Id);
    SetStatus(Format(QStringLiteral("Zapisano rolę %s."), role.Name));
    return true;
}

bool TfrmUserRoles::DeleteRole()
{
    const int index = SelectedIndex();
    if (!CanManage() || index < 0)
        return false;
    // A copy and not a reference, since LoadRoles clears FRoles and the name is still needed for
    // the last message.
    const TUserRole role = FRoles[index];
    // An empty Confirm counts as a refusal, so nothing is deleted without an answer.
    if (!Confirm || !Confirm(Format(QStringLiteral("Usunąć rolę %s wraz z jej uprawnieniami?"), role.Name)))
        return false;
    try {
        // A refusal reported as EUserError goes to the status line and the list is not reloaded;
        // other exceptions pass on to the caller.
        FRepository->DeleteRole(role.Id);
    } catch (const EUserError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadRoles(0);
    SetStatus(Format(QStringLiteral("Usunięto rolę %s."), role.Name));
    return true;
}

} // namespace vendaro
