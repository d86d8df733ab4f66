#include "windows/users/UserRoleForm.h"
#include "core/users/UserRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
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

constexpr TUserPermission Levels[UserPermissionCount] = {upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive};

enum TRolePermissionsMode { rpAll, rpViewOnly, rpNone };

const QString ReadOnlyText = QStringLiteral("Tylko podgląd - role zmienia administrator.");

QString RoleTitle(const TUserRole& role)
{
    return role.Id != 0 ? QStringLiteral("Rola ") + role.Name : QStringLiteral("Nowa rola");
}

} // namespace

TfrmUserRole::TfrmUserRole(QWidget* owner, TUserRepository* repository, const TUserRole& role, bool canEdit)
    : TAppCodeForm(owner, RoleTitle(role.Normalized())), FRepository(repository), FRole(role.Normalized()),
      FCanEdit(canEdit)
{
    setObjectName(QStringLiteral("frmUserRole"));
    resize(780, 640);
    FPermissions = FRole.Permissions;
    FFunctions = AppFunctions();

    TAppGroup* data = AddGroup(Body(), QStringLiteral("Rola"));
    FName = AddText("edName", data, QStringLiteral("Nazwa:"), 100);
    FDescription = AddMemo("mmDescription", data, QStringLiteral("Opis:"), 48);
    LimitMemoLength(FDescription, 500);
    FActive = AddCheck("chkActive", data, QStringLiteral("Rola aktywna (nieaktywna nie daje uprawnień użytkownikom)"));

    TAppGroup* rights = AddGroup(Body(), QStringLiteral("Uprawnienia roli"));
    Body()->SetControlStretch(rights, 1);
    TAppGroup* buttons = AddPanel(rights, ldHorizontal);
    FEditButton = AddButton(buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditPermission(); });
    FAllButton = AddButton(buttons, QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); });
    FViewOnlyButton = AddButton(buttons, QStringLiteral("Tylko podgląd"), aiSearch, [this] { GrantViewOnly(); });
    FClearButton = AddButton(buttons, QStringLiteral("Wyczyść"), aiDelete, [this] { ClearPermissions(); });
    for (QPushButton* button : {FEditButton, FAllButton, FViewOnlyButton, FClearButton})
        button->setAutoDefault(false);
    buttons->BoxLayout()->addStretch(1);

    TAppGridView* view = AddGrid("grdRolePermissions", rights, 260);
    FGrid = new TUsersGrid(view, QStringLiteral("Brak funkcji programu do nadania uprawnień."), true);
    FGrid->DisableSorting();
    FGrid->AddColumn(QStringLiteral("Klucz"), uckInteger, 50, true);
    FGrid->AddColumn(QStringLiteral("Grupa"), uckText, 120);
    FGrid->AddColumn(QStringLiteral("Funkcja"), uckText, 220);
    for (const TUserPermission level : Levels)
        FGrid->AddColumn(PermissionCaption(level), uckCheck, 75);
    TUserPermissions offered;
    for (const TAppFunction& function : FFunctions)
        offered = offered | (function.Available & TransferPermissions);
    FGrid->SetColumnVisible(LevelColumn(upSend), offered.Contains(upSend));
    FGrid->SetColumnVisible(LevelColumn(upReceive), offered.Contains(upReceive));
    FGrid->OnActivate = [this](int) { EditPermission(); };
    FGrid->OnFocusChanged = [this] { UpdateButtons(); };
    AddLabel(rights,
             QStringLiteral("Podgląd udostępnia funkcję w menu. Uprawnienia roli sumują się z uprawnieniami nadanymi użytkownikowi i z innymi jego rolami."),
             true);

    FUsers = AddLabel("lblUsers", Body(), QString(), true);

    FSaveButton = AddFooterButton(QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setObjectName(QStringLiteral("btnSave"));
    FSaveButton->setDefault(true);
    QPushButton* cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    cancel->setAutoDefault(false);

    FName->setText(FRole.Name);
    FDescription->setPlainText(FRole.Description);
    FActive->setChecked(FRole.IsActive);

    if (FRole.Id != 0) {
        if (FRepository) {
            const QString names = FRepository->RoleUserNames(FRole.Id);
            FUsers->setText(names.isEmpty() ? QStringLiteral("Rola nie jest przypisana żadnemu użytkownikowi.")
                                            : QStringLiteral("Rolę mają: ") + names + QStringLiteral("."));
        }
    } else {
        FUsers->setText(QStringLiteral("Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”)."));
    }

    for (QWidget* control : std::initializer_list<QWidget*>{FName, FDescription, FActive, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    if (!FCanEdit)
        SetStatus(ReadOnlyText);
    FillGrid();
}

TfrmUserRole::~TfrmUserRole() = default;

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

TUserPermissions TfrmUserRole::GridPermissions(const QString& functionCode) const
{
    const int index = FFunctions.IndexOf(functionCode);
    if (index < 0)
        return {};
    return FPermissions.Get(FFunctions[index].Code) & FFunctions[index].Available;
}

QString TfrmUserRole::FocusedFunctionCode() const
{
    const int row = FGrid->FocusedRow();
    return row >= 0 && row < FFunctions.Count() ? FFunctions[row].Code : QString();
}

void TfrmUserRole::FillGrid()
{
    const QString focused = FocusedFunctionCode();
    FGrid->BeginUpdate();
    FGrid->SetRowCount(FFunctions.Count());
    for (int row = 0; row < FFunctions.Count(); ++row) {
        FGrid->SetValue(row, 0, row + 1);
        FGrid->SetValue(row, 1, FFunctions[row].Group);
        FGrid->SetValue(row, 2, FFunctions[row].Caption);
        ShowRow(row);
    }
    FGrid->EndUpdate();
    const int index = focused.isEmpty() ? -1 : FFunctions.IndexOf(focused);
    if (FFunctions.Count() > 0)
        FGrid->FocusRow(index >= 0 ? index : 0);
    UpdateButtons();
}

void TfrmUserRole::ShowRow(int row)
{
    const TAppFunction& function = FFunctions[row];
    const TUserPermissions granted = GridPermissions(function.Code);
    for (const TUserPermission level : Levels)
        FGrid->SetValue(row, LevelColumn(level),
                        function.Available.Contains(level) ? QVariant(granted.Contains(level)) : QVariant());
}

void TfrmUserRole::UpdateButtons()
{
    SetControlEnabled(FEditButton, FCanEdit && FGrid->FocusedRow() >= 0);
    for (QPushButton* button : {FAllButton, FViewOnlyButton, FClearButton})
        SetControlEnabled(button, FCanEdit && !FFunctions.isEmpty());
}

bool TfrmUserRole::EditPermission(const QString& functionCode)
{
    const int index = functionCode.trimmed().isEmpty() ? FGrid->FocusedRow() : FFunctions.IndexOf(functionCode);
    if (index < 0 || index >= FFunctions.Count() || !FCanEdit)
        return false;
    const TAppFunction function = FFunctions[index];
    TUserPermissions permissions = GridPermissions(function.Code);
    const QString name = FName->text().trimmed();
    const bool confirmed = PermissionEditor ? PermissionEditor(function, permissions, name)
                                            : TfrmUserPermission::Execute(function, permissions, name, true);
    if (!confirmed)
        return false;
    FPermissions.SetPermissions(function.Code, NormalizePermissions(permissions) & function.Available);
    ShowRow(index);
    FGrid->FocusRow(index);
    return true;
}

void TfrmUserRole::SetAll(int mode)
{
    if (!FCanEdit)
        return;
    for (const TAppFunction& function : FFunctions) {
        TUserPermissions set;
        if (mode == rpAll)
            set = function.Available;
        else if (mode == rpViewOnly)
            set = TUserPermissions{upView};
        FPermissions.SetPermissions(function.Code, NormalizePermissions(set) & function.Available);
    }
    FillGrid();
}

void TfrmUserRole::GrantAll() { SetAll(rpAll); }

void TfrmUserRole::GrantViewOnly() { SetAll(rpViewOnly); }

void TfrmUserRole::ClearPermissions() { SetAll(rpNone); }

TUserRole TfrmUserRole::EditedRole() const
{
    TUserRole role = FRole;
    role.Name = FName->text();
    role.Description = FDescription->toPlainText();
    role.IsActive = FActive->isChecked();
    role.Permissions = FPermissions;
    return role.Normalized();
}

bool TfrmUserRole::Save()
{
    if (!FCanEdit) {
        SetStatus(ReadOnlyText, true);
        return false;
    }
    TUserRole role = EditedRole();
    if (const QString message = ValidateRole(role); !message.isEmpty()) {
        SetStatus(message, true);
        if (isVisible())
            FocusControl(FName);
        return false;
    }
    if (FRepository) {
        try {
            FRepository->SaveRole(role);
        } catch (const EUserError& e) {
            SetStatus(e.Message(), true);
            return false;
        }
    }
    FRole = role;
    FPermissions = FRole.Permissions;
    FWasSaved = true;
    SetTitle(QStringLiteral("Rola ") + FRole.Name);
    SetStatus(QStringLiteral("Zapisano rolę."));
    return true;
}

} // namespace vendaro
