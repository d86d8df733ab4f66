#pragma once
// The levels of every program function, one row a function and a check box
// a level, with the buttons "Edytuj", "Wszystkie", "Tylko podgląd" and
// "Wyczyść" above the grid: what the user editor and the role editor show
// of their own rights. The window says how its grid looks, whether it may
// be changed now, what the edit dialog is and what its roles add.
#include "core/users/User.h"
#include "ui/grid/GridBinding.h"

#include <QObject>
#include <QString>

#include <functional>

class QPushButton;

namespace vendaro {

class TAppCodeForm;
class TAppGroup;
class TUsersGrid;

struct TPermissionGridLayout {
    const char* GridName = "grdPermissions";
    int GridHeight = 300;
    // The role editor's first column: a hidden row number "Klucz".
    bool KeyColumn = false;
    int GroupWidth = 140;
    QString FunctionCaption = QStringLiteral("Funkcja programu");
    int FunctionWidth = 220;
    int LevelWidth = 80;
    // The user editor's last column "Z ról": the levels the user's roles give.
    bool RolesColumn = false;
    // Buttons: 0 for a width by the caption, a design height of 0 for the default.
    int ButtonWidth = 0;
    int ButtonHeight = 0;
    const char* EditName = "btnEdit";
    const char* AllName = "btnAll";
    const char* ViewOnlyName = "btnViewOnly";
    const char* ClearName = "btnClear";
    // "Wyczyść" forgets every function's levels (also of functions the
    // catalogue no longer offers), not only those of the listed functions.
    bool ClearForgetsAll = false;
};

class TPermissionGrid : public QObject {
    Q_OBJECT
public:
    // Builds the buttons and the grid in `parent` of the window.
    TPermissionGrid(TAppCodeForm* form, TAppGroup* parent, const TPermissionGridLayout& layout);

    // The functions listed (the program's catalogue) and the levels being edited.
    // The functions, each group together where it first appears in the
    // catalogue (modules register into groups in their own order), the
    // functions of a group in catalogue order.
    void SetFunctions(const TAppFunctionArray& functions);
    const TAppFunctionArray& Functions() const { return FFunctions; }
    void SetPermissions(const TFunctionPermissionArray& permissions) { FPermissions = permissions; }
    const TFunctionPermissionArray& Permissions() const { return FPermissions; }

    // True when the levels may be changed now (empty: always).
    std::function<bool()> Editable;
    // True when the row shows every level the function offers whatever is
    // granted (an administrator); empty: never.
    std::function<bool()> ShowsAllLevels;
    // The levels the roles give a function, for the "Z ról" column.
    std::function<TUserPermissions(const QString& functionCode)> RoleLevels;
    // The dialog that edits one function's levels; true when confirmed.
    std::function<bool(const TAppFunction& function, TUserPermissions& permissions)> EditLevels;
    // Told after the user changed levels.
    std::function<void()> OnChanged;

    TUsersGrid* Grid() const { return FGrid; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* AllButton() const { return FAllButton; }
    QPushButton* ViewOnlyButton() const { return FViewOnlyButton; }
    QPushButton* ClearButton() const { return FClearButton; }

    // Column numbers of the grid.
    int LevelColumn(TUserPermission level) const { return FFirstLevelColumn + int(level); }
    int RolesColumn() const { return FRolesColumn; }

    // The levels a row shows for the function (nothing for a function not listed).
    TUserPermissions ShownLevels(const QString& functionCode) const;
    QString FocusedFunctionCode() const;

    // Writes every row again; the focus stays on its function.
    void Fill();
    void ShowRow(int row);
    void UpdateButtons();
    // Edits the focused function's levels, or those of the given function.
    bool Edit(const QString& functionCode = QString());
    // Ticks or clears one level as a click on the box does (clearing "Podgląd" clears the row).
    void SetLevel(const QString& functionCode, TUserPermission level, bool checked);
    void GrantAll();
    void GrantViewOnly();
    void Clear();

private:
    enum TFillMode { fmAll, fmViewOnly, fmNone };
    bool IsEditable() const { return !Editable || Editable(); }
    void SetAll(TFillMode mode);
    // What a row's level box and "Z ról" cell show.
    QVariant LevelValue(int row, TUserPermission level) const;
    QString RolesText(int row) const;

    // A line of the grid: the number of its function.
    struct TFunctionRow {
        int Row = 0;
    };

    TAppCodeForm* FForm;
    TPermissionGridLayout FLayout;
    TAppFunctionArray FFunctions;
    TFunctionPermissionArray FPermissions;
    TGridBinding<TFunctionRow> FColumns;
    TUsersGrid* FGrid = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FAllButton = nullptr;
    QPushButton* FViewOnlyButton = nullptr;
    QPushButton* FClearButton = nullptr;
    int FFirstLevelColumn = 0;
    int FRolesColumn = -1;
};

} // namespace vendaro
