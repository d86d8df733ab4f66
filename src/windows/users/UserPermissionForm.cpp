/*
 * Works on its own copy of a permission set and hands it back only when the dialog is confirmed. A
 * box or button changes FPermissions first, and ShowPermissions then redraws boxes, buttons and
 * status from it, so the set and not the controls is the reference. FUpdating keeps ticks made by
 * that redraw from returning as edits. LoadPermissions must come before the dialog is shown, as it
 * decides which levels can be changed.
 */
#include "windows/users/UserPermissionForm.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace vendaro {

namespace {

// The order is also the index into FChecks, and elsewhere FChecks is indexed by the level itself,
// so each level must stand at the position equal to its value.
constexpr TUserPermission Levels[UserPermissionCount] = {upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive};

// Runs parallel to Levels; a new level needs an entry at the same position in both.
const char* const CheckNames[UserPermissionCount] = {"chkView", "chkAdd",  "chkEdit",   "chkDelete",
                                                     "chkPrint", "chkSend", "chkReceive"};

} // namespace

TfrmUserPermission::TfrmUserPermission(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Uprawnienia"))
{
    setObjectName(QStringLiteral("frmUserPermission"));
    resize(480, 400);
    SetDesignFontSize(TitleLabel(), 16);

    TAppGroup* group = AddGroup("grpPermissions", Body(), QStringLiteral("Uprawnienia do funkcji"));
    // Controls are laid out in order of creation, so the loop is split: boxes 0 to 4, then the
    // buttons and the hint, then boxes 5 and 6.
    for (int i = 0; i < 5; ++i) {
        FChecks[i] = AddCheck(group, PermissionCaption(Levels[i]));
        FChecks[i]->setObjectName(QLatin1String(CheckNames[i]));
    }
    TAppGroup* buttons = AddPanel(group, ldHorizontal);
    FAllButton = AddButton(buttons, QStringLiteral("Wszystkie"), aiAdd, [this] {
        FPermissions = FFunction.Available;
        ShowPermissions();
    }, 120);
    FAllButton->setObjectName(QStringLiteral("btnAll"));
    FNoneButton = AddButton(buttons, QStringLiteral("Brak"), aiDelete, [this] {
        FPermissions = TUserPermissions();
        ShowPermissions();
    }, 120);
    FNoneButton->setObjectName(QStringLiteral("btnNone"));
    // With auto-default off, these buttons do not take Enter away from the default button when
    // they have the focus.
    for (QPushButton* button : {FAllButton, FNoneButton}) {
        SetDesignFixedHeight(button, 28);
        button->setAutoDefault(false);
    }
    buttons->BoxLayout()->addStretch(1);
    FHint = AddLabel("lblHint", group, QString(), true);
    // The transfer levels come last: most functions do not offer them.
    for (int i = 5; i < UserPermissionCount; ++i) {
        FChecks[i] = AddCheck(group, PermissionCaption(Levels[i]));
        FChecks[i]->setObjectName(QLatin1String(CheckNames[i]));
    }
    for (QCheckBox* check : FChecks)
        connect(check, &QCheckBox::toggled, this, [this, check] { PermissionChange(check); });

    FOkButton = AddFooterButton("btnOk", QStringLiteral("Zatwierdź"), aiOk, nullptr, mrOk);
    FOkButton->setDefault(true);
    QPushButton* cancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    cancel->setAutoDefault(false);

    // Gives the dialog a consistent state from the start, so that its boxes, title and status are
    // usable before the caller loads a real function.
    TAppFunction empty;
    empty.Available = BasicPermissions;
    LoadPermissions(empty, TUserPermissions(), QString(), false);
    ApplyWindowScale(this);
}

TfrmUserPermission::~TfrmUserPermission() = default;

bool TfrmUserPermission::Execute(const TAppFunction& function, TUserPermissions& permissions, const QString& userName,
                                 bool forRole)
{
    InitializeAppTheme();
    // The pointer owns the dialog and frees it on both returns and on an exception. With no active
    // window the owner is null and the dialog stands alone.
    auto form = std::make_unique<TfrmUserPermission>(QApplication::activeWindow());
    form->LoadPermissions(function, permissions, userName, forRole);
    if (RunModal(*form) != mrOk)
        return false;
    // The only write to the caller's set, reached only after confirmation.
    permissions = form->Permissions();
    return true;
}

void TfrmUserPermission::LoadPermissions(const TAppFunction& function, TUserPermissions permissions,
                                         const QString& userName, bool forRole)
{
    FFunction = function;
    // Normalizing first adds the view level that other levels need; the mask then drops what is
    // not offered. For a function with view, edit and print, the set edit and delete becomes view
    // and edit.
    FPermissions = NormalizePermissions(permissions) & FFunction.Available;

    // A function without a caption is shown by its code.
    const QString title = FFunction.Caption.isEmpty() ? FFunction.Code : FFunction.Caption;
    QStringList parts;
    if (!FFunction.Group.isEmpty())
        parts << QStringLiteral("Grupa: ") + FFunction.Group;
    if (!userName.isEmpty())
        parts << (forRole ? QStringLiteral("Rola: ") : QStringLiteral("Użytkownik: ")) + userName;
    SetTitle(title);
    SetHeaderSubtitle(SubtitleLabel(), parts.join(QStringLiteral(" · ")));
    setWindowTitle(QStringLiteral("Uprawnienia - ") + title);
    FHint->setText(
        QStringLiteral("Podgląd udostępnia funkcję w menu. Pozostałe uprawnienia wymagają podglądu - zaznaczenie dowolnego z nich zaznacza podgląd, odznaczenie podglądu czyści pozostałe. ")
        + (forRole ? QStringLiteral("Zmiany zostaną zapisane razem z rolą.")
                   : QStringLiteral("Zmiany zostaną zapisane razem z użytkownikiem.")));

    for (int i = 0; i < UserPermissionCount; ++i) {
        const bool available = FFunction.Available.Contains(Levels[i]);
        FChecks[i]->setEnabled(available);
        FChecks[i]->setToolTip(available ? QString() : QStringLiteral("Uprawnienie niedostępne dla tej funkcji."));
    }
    // The five basic boxes always show (greyed when not offered); the transfer boxes only when offered.
    SetControlVisible(FChecks[upSend], FFunction.Available.Contains(upSend));
    // Greying alone would leave two dead boxes on functions without transfer, so these are hidden
    // as well.
    SetControlVisible(FChecks[upReceive], FFunction.Available.Contains(upReceive));
    ShowPermissions();
}

void TfrmUserPermission::SetPermission(TUserPermission permission, bool checked)
{
    // Disabled boxes already stop the user; this check covers calls from code.
    if (!FFunction.Available.Contains(permission))
        return;
    // The change is made on a copy, so FPermissions goes straight from one normalized set to the
    // next. Clearing view from view, edit and print gives the empty set, whereas clearing print
    // leaves view and edit.
    TUserPermissions set = FPermissions;
    if (checked)
        set.Include(permission);
    else if (permission == upView)
        set = TUserPermissions();
    else
        set.Exclude(permission);
    FPermissions = NormalizePermissions(set) & FFunction.Available;
    ShowPermissions();
}

QCheckBox* TfrmUserPermission::CheckBox(TUserPermission permission) const
{
    // Returns null for a value that is not a level, which also keeps the index within the array.
    return TUserPermissions::IsLevel(permission) ? FChecks[permission] : nullptr;
}

void TfrmUserPermission::PermissionChange(QCheckBox* sender)
{
    // Ticks set by ShowPermissions also emit toggled; they already reflect the set and must not
    // edit it again.
    if (FUpdating)
        return;
    for (int i = 0; i < UserPermissionCount; ++i)
        if (FChecks[i] == sender) {
            SetPermission(Levels[i], sender->isChecked());
            return;
        }
}

void TfrmUserPermission::ShowPermissions()
{
    // Without the flag, each box changed in the loop would call SetPermission and so start this
    // method again halfway through. The catch block lowers it too, since a flag left up would make
    // later clicks do nothing.
    FUpdating = true;
    try {
        for (int i = 0; i < UserPermissionCount; ++i)
            FChecks[i]->setChecked(FPermissions.Contains(Levels[i]));
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
    // Each button is enabled only while it would change something.
    FAllButton->setEnabled(!(FPermissions == FFunction.Available));
    FNoneButton->setEnabled(!FPermissions.IsEmpty());
    SetStatus(QStringLiteral("Uprawnienia: ") + PermissionsText(FPermissions));
    // An empty set is shown in the warning colour, because confirming it leaves the function
    // without any rights.
    SetTextColor(StatusLabel(), FPermissions.IsEmpty() ? ThemeWarningColor() : ThemeTextColor());
}

void TfrmUserPermission::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The status colour was taken from the previous theme, so it is chosen again after the base
    // class has handled the change.
    SetTextColor(StatusLabel(), FPermissions.IsEmpty() ? ThemeWarningColor() : ThemeTextColor());
}

} // namespace vendaro
