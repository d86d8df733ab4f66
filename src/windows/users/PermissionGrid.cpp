/*
 * Lists program functions as grid rows with one check box per level, and edits a held copy of the
 * granted levels. SetFunctions fixes which row number stands for which function, and the cells
 * look everything up through that number, so Fill has to follow a change of the functions or of
 * the permissions. Edit, SetLevel and SetAll write to FPermissions, cut to the levels a function
 * offers, and then redraw one row or the whole grid. The owner supplies callbacks that decide
 * whether editing is allowed and which dialog opens.
 */
#include "windows/users/PermissionGrid.h"

#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppScale.h"
#include "windows/users/UsersGrid.h"

#include <QBoxLayout>
#include <QPushButton>

namespace vendaro {

namespace {

// Also the order of the level columns. LevelColumn adds int(level) to the first level column, so
// each level must stand here at its enum value: upEdit, the third, needs the value 2.
constexpr TUserPermission Levels[UserPermissionCount] = {upView, upAdd, upEdit, upDelete, upPrint, upSend, upReceive};

} // namespace

TPermissionGrid::TPermissionGrid(TAppCodeForm* form, TAppGroup* parent, const TPermissionGridLayout& layout)
    : QObject(form), FForm(form), FLayout(layout)
{
    TAppGroup* buttons = form->AddPanel(parent, ldHorizontal);
    const int width = layout.ButtonWidth;
    FEditButton = form->AddButton(layout.EditName, buttons, QStringLiteral("Edytuj"), aiEdit, [this] { Edit(); }, width);
    FAllButton = form->AddButton(layout.AllName, buttons, QStringLiteral("Wszystkie"), aiAdd, [this] { GrantAll(); }, width);
    FViewOnlyButton = form->AddButton(layout.ViewOnlyName, buttons, QStringLiteral("Tylko podgląd"), aiSearch,
                                      [this] { GrantViewOnly(); }, width);
    FClearButton = form->AddButton(layout.ClearName, buttons, QStringLiteral("Wyczyść"), aiDelete, [this] { Clear(); },
                                   width);
    for (QPushButton* button : {FEditButton, FAllButton, FViewOnlyButton, FClearButton}) {
        if (layout.ButtonHeight > 0)
            SetDesignFixedHeight(button, layout.ButtonHeight);
        // Qt lets an auto-default button in a dialog take Enter while it has focus; switching that
        // off leaves Enter to the window's default button.
        button->setAutoDefault(false);
    }
    buttons->BoxLayout()->addStretch(1);

    TAppGridView* view = form->AddGrid(layout.GridName, parent, layout.GridHeight);
    FGrid = new TUsersGrid(view, QStringLiteral("Brak funkcji programu do nadania uprawnień."), true);
    FGrid->DisableSorting();
    if (layout.KeyColumn)
        FColumns.Add(QStringLiteral("Klucz"), gvtInteger, 50, [](const TFunctionRow& r) { return QVariant(r.Row + 1); })
            .Hidden = true;
    FColumns.Add(QStringLiteral("Grupa"), gvtString, layout.GroupWidth,
                 [this](const TFunctionRow& r) { return QVariant(FFunctions[r.Row].Group); });
    FColumns.Add(layout.FunctionCaption, gvtString, layout.FunctionWidth,
                 [this](const TFunctionRow& r) { return QVariant(FFunctions[r.Row].Caption); });
    // The position is taken before the levels are added because the key column is optional: 2
    // without it, 3 with it.
    const int firstLevel = int(FColumns.Columns().size());
    // The level is captured by value, so each column keeps its own after the loop moves on.
    for (const TUserPermission level : Levels)
        FColumns.Add(PermissionCaption(level), gvtBoolean, layout.LevelWidth,
                     [this, level](const TFunctionRow& r) { return LevelValue(r.Row, level); })
            .UntickableWhenEmpty = true;
    const int roles = int(FColumns.Columns().size());
    if (layout.RolesColumn)
        FColumns.Add(QStringLiteral("Z ról"), gvtString, 200,
                     [this](const TFunctionRow& r) { return QVariant(RolesText(r.Row)); });
    FGrid->Bind(&FColumns);
    FFirstLevelColumn = FColumns.Number(firstLevel);
    // Without the roles column FRolesColumn stays -1, which ShowRow tests before writing.
    if (layout.RolesColumn)
        FRolesColumn = FColumns.Number(roles);
    FGrid->OnFocusChanged = [this] { UpdateButtons(); };
    FGrid->OnActivate = [this](int) { Edit(); };
}

void TPermissionGrid::SetFunctions(const TAppFunctionArray& functions)
{
    // Groups A, B, A come out as A, A, B. The argument must not be FFunctions itself, which is
    // emptied before the second pass reads the argument.
    QStringList groups;
    for (const TAppFunction& function : functions)
        if (!groups.contains(function.Group))
            groups << function.Group;
    FFunctions = TAppFunctionArray();
    for (const QString& group : groups)
        for (const TAppFunction& function : functions)
            if (function.Group == group)
                FFunctions.Add(function);
}

TUserPermissions TPermissionGrid::ShownLevels(const QString& functionCode) const
{
    const int index = FFunctions.IndexOf(functionCode);
    if (index < 0)
        return {};
    const TUserPermissions available = FFunctions[index].Available;
    // Showing every level leaves FPermissions alone, so the granted levels reappear once the
    // callback returns false.
    if (ShowsAllLevels && ShowsAllLevels())
        return available;
    return FPermissions.Get(FFunctions[index].Code) & available;
}

QString TPermissionGrid::FocusedFunctionCode() const
{
    // The upper bound matters after SetFunctions: the grid keeps its earlier rows until Fill, and
    // the focus may lie past a shorter list.
    const int row = FGrid->FocusedRow();
    return row >= 0 && row < FFunctions.Count() ? FFunctions[row].Code : QString();
}

void TPermissionGrid::Fill()
{
    // The send and receive columns are hidden when no listed function offers them, since none of
    // their boxes could be ticked.
    TUserPermissions offered;
    for (const TAppFunction& function : FFunctions)
        offered = offered | (function.Available & TransferPermissions);
    FGrid->SetColumnVisible(LevelColumn(upSend), offered.Contains(upSend));
    FGrid->SetColumnVisible(LevelColumn(upReceive), offered.Contains(upReceive));

    // The focus is noted before the rows are replaced.
    const int focusedRow = FGrid->FocusedRow();
    const QString focusedCode = FocusedFunctionCode();
    std::vector<TFunctionRow> rows(size_t(FFunctions.Count()));
    for (int row = 0; row < FFunctions.Count(); ++row)
        rows[size_t(row)].Row = row;
    FColumns.Fill(FGrid->View(), rows);
    if (FFunctions.Count() > 0) {
        // Tries the same function, then the same row number, then the first row. With focus on row
        // 5 and 3 functions left, the code is empty and 5 is out of range, so row 0 is taken.
        int row = focusedCode.isEmpty() ? -1 : FFunctions.IndexOf(focusedCode);
        if (row < 0)
            row = focusedRow >= 0 && focusedRow < FFunctions.Count() ? focusedRow : 0;
        FGrid->FocusRow(row);
    }
    UpdateButtons();
}

void TPermissionGrid::ShowRow(int row)
{
    if (row < 0 || row >= FFunctions.Count())
        return;
    // The group and caption do not depend on permissions, so they are not rewritten.
    for (const TUserPermission level : Levels)
        FGrid->SetValue(row, LevelColumn(level), LevelValue(row, level));
    if (FRolesColumn >= 0)
        FGrid->SetValue(row, FRolesColumn, RolesText(row));
}

QVariant TPermissionGrid::LevelValue(int row, TUserPermission level) const
{
    const TAppFunction& function = FFunctions[row];
    // A level the function does not offer is empty: a box that cannot be ticked.
    return function.Available.Contains(level) ? QVariant(ShownLevels(function.Code).Contains(level)) : QVariant();
}

QString TPermissionGrid::RolesText(int row) const
{
    const TUserPermissions fromRoles = RoleLevels ? RoleLevels(FFunctions[row].Code) : TUserPermissions();
    return fromRoles.IsEmpty() ? QString() : PermissionsText(fromRoles);
}

void TPermissionGrid::UpdateButtons()
{
    const bool editable = IsEditable();
    FForm->SetControlEnabled(FEditButton, editable && FGrid->FocusedRow() >= 0);
    // These three act on the whole list and need no focused row.
    for (QPushButton* button : {FAllButton, FViewOnlyButton, FClearButton})
        FForm->SetControlEnabled(button, editable && !FFunctions.isEmpty());
}

bool TPermissionGrid::Edit(const QString& functionCode)
{
    const int index = functionCode.trimmed().isEmpty() ? FGrid->FocusedRow() : FFunctions.IndexOf(functionCode);
    if (index < 0 || index >= FFunctions.Count() || !IsEditable() || !EditLevels)
        return false;
    // A copy, so it stays valid whatever the callback does to the list.
    const TAppFunction function = FFunctions[index];
    TUserPermissions permissions = ShownLevels(function.Code);
    if (!EditLevels(function, permissions))
        return false;
    // The mask comes after normalising, so no level outside Available is stored, whatever
    // normalising returns.
    FPermissions.SetPermissions(function.Code, NormalizePermissions(permissions) & function.Available);
    ShowRow(index);
    FGrid->FocusRow(index);
    if (OnChanged)
        OnChanged();
    return true;
}

void TPermissionGrid::SetLevel(const QString& functionCode, TUserPermission level, bool checked)
{
    const int index = FFunctions.IndexOf(functionCode);
    if (index < 0 || !IsEditable() || !FFunctions[index].Available.Contains(level))
        return;
    const TAppFunction& function = FFunctions[index];
    TUserPermissions set = FPermissions.Get(function.Code) & function.Available;
    // From view and edit, clearing edit leaves view, while clearing view leaves nothing.
    if (checked)
        set.Include(level);
    else if (level == upView)
        set = TUserPermissions();
    else
        set.Exclude(level);
    FPermissions.SetPermissions(function.Code, NormalizePermissions(set) & function.Available);
    ShowRow(index);
}

void TPermissionGrid::SetAll(TFillMode mode)
{
    if (!IsEditable())
        return;
    // Otherwise fmNone stores an empty set for each listed function and keeps the entries of
    // unlisted ones.
    if (mode == fmNone && FLayout.ClearForgetsAll) {
        FPermissions.clear();
    } else {
        for (const TAppFunction& function : FFunctions) {
            TUserPermissions set;
            if (mode == fmAll)
                set = function.Available;
            else if (mode == fmViewOnly)
                set = TUserPermissions{upView};
            // In view-only mode a function that does not offer upView ends with no levels.
            FPermissions.SetPermissions(function.Code, NormalizePermissions(set) & function.Available);
        }
    }
    Fill();
}

void TPermissionGrid::GrantAll() { SetAll(fmAll); }

void TPermissionGrid::GrantViewOnly() { SetAll(fmViewOnly); }

void TPermissionGrid::Clear() { SetAll(fmNone); }

} // namespace vendaro
