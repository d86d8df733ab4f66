/*
 * Edits one role in a dialog. The constructor works from a normalized copy of the role, the text
 * fields and the permission grid hold the unsaved state, and EditedRole joins them into a new
 * record. Save validates that record, hands it to the repository and only then makes it the form's
 * own role, so a failed save leaves FRole as it was. Execute runs the form modally and copies the
 * role back to the caller after a successful save. Without edit rights the same window opens as a
 * read-only view.
 */
#include "windows/users/UserRoleForm.h"
#include "core/users/UserRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/PermissionGrid.h"
#include "windows/users/UserPermissionForm.h"
#include "windows/users/UsersGrid.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace vendaro {

namespace {

const QString ReadOnlyText = QStringLiteral("Tylko podgląd - role zmienia administrator.");

// Id 0 marks a role that is not stored yet. A role with Id 5 named "Kadry" gives "Rola Kadry",
// while Id 0 gives "Nowa rola" even if a name is already filled in.
QString RoleTitle(const TUserRole& role)
{
    return role.Id != 0 ? QStringLiteral("Rola ") + role.Name : QStringLiteral("Nowa rola");
}

} // namespace

// The role is normalized twice because the base class is constructed before FRole, so the title
// cannot be read from the member.
TfrmUserRole::TfrmUserRole(QWidget* owner, TUserRepository* repository, const TUserRole& role, bool canEdit)
    : TAppCodeForm(owner, RoleTitle(role.Normalized())), FRepository(repository), FRole(role.Normalized()),
      FCanEdit(canEdit)
{
    setObjectName(QStringLiteral("frmUserRole"));
    resize(780, 640);

    TAppGroup* data = AddGroup(Body(), QStringLiteral("Rola"));
    FName = AddText("edName", data, QStringLiteral("Nazwa:"), 100);
    FDescription = AddMemo("mmDescription", data, QStringLiteral("Opis:"), 48);
    LimitMemoLength(FDescription, 500);
    FActive = AddCheck("chkActive", data, QStringLiteral("Rola aktywna (nieaktywna nie daje uprawnień użytkownikom)"));

    TAppGroup* rights = AddGroup(Body(), QStringLiteral("Uprawnienia roli"));
    Body()->SetControlStretch(rights, 1);
    TPermissionGridLayout layout;
    layout.GridName = "grdRolePermissions";
    layout.GridHeight = 260;
    layout.KeyColumn = true;
    layout.GroupWidth = 120;
    layout.FunctionCaption = QStringLiteral("Funkcja");
    layout.LevelWidth = 75;
    FPermissionGrid = new TPermissionGrid(this, rights, layout);
    FPermissionGrid->SetFunctions(AppFunctions());
    FPermissionGrid->SetPermissions(FRole.Permissions);
    FPermissionGrid->Editable = [this] { return FCanEdit; };
    // The name is read from the edit field at the moment of the call, so the permission dialog
    // gets what is typed now, not the stored name. PermissionEditor is tested on each call too, so
    // it can be set after construction.
    FPermissionGrid->EditLevels = [this](const TAppFunction& function, TUserPermissions& permissions) {
        const QString name = FName->text().trimmed();
        return PermissionEditor ? PermissionEditor(function, permissions, name)
                                : TfrmUserPermission::Execute(function, permissions, name, true);
    };
    AddLabel(rights,
             QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia roli sumują się z uprawnieniami nadanymi użytkownikowi i z innymi jego rolami."),
             true);

    FUsers = AddLabel("lblUsers", Body(), QString(), true);

    // The window closes only when Save succeeds; after a failure it stays open with the message in
    // the status line.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setDefault(true);
    QPushButton* cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // Qt lets a focused auto-default button take over the Enter key in a dialog; switching this
    // off leaves Enter to "Zapisz".
    cancel->setAutoDefault(false);

    FName->setText(FRole.Name);
    FDescription->setPlainText(FRole.Description);
    FActive->setChecked(FRole.IsActive);

    // Only a stored role has an id to look users up by. With a stored role but no repository the
    // label stays empty.
    if (FRole.Id != 0) {
        if (FRepository) {
            const QString names = FRepository->RoleUserNames(FRole.Id);
            FUsers->setText(names.isEmpty() ? QStringLiteral("Rola nie jest przypisana żadnemu użytkownikowi.")
                                            : QStringLiteral("Rolę mają: ") + names + QStringLiteral("."));
        }
    } else {
        FUsers->setText(QStringLiteral("Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”)."));
    }

    // The grid is not in this list because it asks the Editable callback instead. Cancel is left
    // out so that a read-only window can still be closed with it.
    for (QWidget* control : std::initializer_list<QWidget*>{FName, FDescription, FActive, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    if (!FCanEdit)
        SetStatus(ReadOnlyText);
    FPermissionGrid->Fill();
}

TfrmUserRole::~TfrmUserRole() = default;

// The form has no owner, so the unique_ptr frees it. WasSaved decides the result, not the modal
// code, and role stays untouched when nothing was saved.
bool TfrmUserRole::Execute(TUserRepository* repository, TUserRole& role, bool canEdit)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmUserRole>(nullptr, repository, role, canEdit);
    RunModal(*form);
    if (!form->WasSaved())
        return false;
    role = form->Role();
    return true;
}

QWidget* TfrmUserRole::InitialFocusControl() const { return FName; }

QString TfrmUserRole::UsersText() const { return FUsers->text(); }

TUsersGrid* TfrmUserRole::View() const { return FPermissionGrid->Grid(); }

QPushButton* TfrmUserRole::EditButton() const { return FPermissionGrid->EditButton(); }

QPushButton* TfrmUserRole::AllButton() const { return FPermissionGrid->AllButton(); }

QPushButton* TfrmUserRole::ViewOnlyButton() const { return FPermissionGrid->ViewOnlyButton(); }

QPushButton* TfrmUserRole::ClearButton() const { return FPermissionGrid->ClearButton(); }

TUserPermissions TfrmUserRole::GridPermissions(const QString& functionCode) const
{
    return FPermissionGrid->ShownLevels(functionCode);
}

QString TfrmUserRole::FocusedFunctionCode() const { return FPermissionGrid->FocusedFunctionCode(); }

bool TfrmUserRole::EditPermission(const QString& functionCode) { return FPermissionGrid->Edit(functionCode); }

void TfrmUserRole::GrantAll() { FPermissionGrid->GrantAll(); }

void TfrmUserRole::GrantViewOnly() { FPermissionGrid->GrantViewOnly(); }

void TfrmUserRole::ClearPermissions() { FPermissionGrid->Clear(); }

// Starts from a copy of FRole so that the id and whatever else has no control here survive the
// edit.
TUserRole TfrmUserRole::EditedRole() const
{
    TUserRole role = FRole;
    role.Name = FName->text();
    role.Description = FDescription->toPlainText();
    role.IsActive = FActive->isChecked();
    role.Permissions = FPermissionGrid->Permissions();
    return role.Normalized();
}

bool TfrmUserRole::Save()
{
    // Checked again although the button is disabled, because Save is public and can be called
    // directly.
    if (!FCanEdit) {
        SetStatus(ReadOnlyText, true);
        return false;
    }
    TUserRole role = EditedRole();
    if (const QString message = ValidateRole(role); !message.isEmpty()) {
        SetStatus(message, true);
        // Save may run on a form that is not shown, where moving the focus is skipped. The focus
        // goes to the name whatever the validation message is about.
        if (isVisible())
            FocusControl(FName);
        return false;
    }
    // Without a repository the edited role is accepted in memory only and still counts as saved.
    if (FRepository) {
        // Only EUserError becomes a status message; other exceptions pass on to the caller. In
        // both cases FRole and FWasSaved keep their earlier values.
        try {
            FRepository->SaveRole(role);
        } catch (const EUserError& e) {
            SetStatus(e.Message(), true);
            return false;
        }
    }
    FRole = role;
    // Puts the normalized set back into the grid, so that it shows the same permissions as FRole.
    FPermissionGrid->SetPermissions(FRole.Permissions);
    FWasSaved = true;
    SetTitle(QStringLiteral("Rola ") + FRole.Name);
    SetStatus(QStringLiteral("Zapisano rolę."));
    return true;
}

} // namespace vendaro
