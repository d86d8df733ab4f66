#pragma once
// The lists of the user, role and session windows on the framework's grid
// (TAppGridTable with its helpers and check lists): what these windows add
// is the wiring they all share (a changed focus, a double click or Enter on
// a row, Space) and lists that offer no grouping or sorting where the
// window asks for a plain list. The columns (with their texts for an empty
// value and boxes that cannot be ticked) are the window's TGridBinding.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QPlainTextEdit;
class QTableView;

namespace vendaro {

class TAppGridTable;
class TGridBindingBase;

class TUsersPlainList;

class TUsersGrid : public QObject {
    Q_OBJECT
public:
    // Prepares the view as a read-only list (GridPrepareView); an empty text
    // keeps the grid's own. A plain list has no group-by box and no grouping
    // or moving of columns.
    TUsersGrid(QTableView* view, const QString& emptyText, bool plainList);

    QTableView* View() const { return FView; }
    TAppGridTable* Table() const;

    // Adds the window's bound columns (kept by the window for the grid's
    // life); none is narrower than its caption.
    void Bind(TGridBindingBase* columns);
    void SetColumnVisible(int column, bool visible);
    bool IsColumnVisible(int column) const;

    void BeginUpdate();
    void EndUpdate();
    int RowCount() const;
    // One cell after a fill, with the column's text for an empty value.
    void SetValue(int row, int column, const QVariant& value);
    QVariant Value(int row, int column) const;
    // The text a user reads in the cell.
    QString DisplayText(int row, int column) const;

    // Rows are records: the order in which the window filled them.
    int FocusedRow() const;
    void FocusRow(int row);
    // The value of the column in the focused row; 0 for none or an empty value.
    int FocusedInteger(int column) const;
    // Focuses the first row whose column holds the value; false when none does.
    bool LocateInteger(int value, int column);
    // Whether the row is in the view now (the search may leave it out).
    bool IsRowShown(int row) const;

    QString EmptyText() const;
    // The rows keep the order the window gave them (no sorting by a header click).
    void DisableSorting();

    // Told when the focused row changes.
    std::function<void()> OnFocusChanged;
    // A double click on a row, or Enter without Shift, Ctrl or Alt (consumed).
    std::function<void(int row)> OnActivate;
    // Space without Shift, Ctrl or Alt on the focused row; true consumes it.
    std::function<bool(int row)> OnSpace;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* FView;
    TUsersPlainList* FPlainList = nullptr;
    const TGridBindingBase* FColumns = nullptr;
};

// A list of texts with a check box in front of each (TAppCheckList), kept a
// plain list: rows are the positions of the texts given to SetItems.
class TUsersCheckList : public QObject {
    Q_OBJECT
public:
    TUsersCheckList(QTableView* view, const QString& textCaption);

    QTableView* View() const { return FView; }
    void SetItems(const QStringList& items);
    int Count() const;
    QString Text(int row) const;
    bool Checked(int row) const;
    // Sets the box without telling OnChange.
    void SetChecked(int row, bool checked);
    // Flips the row as the user does (OnChange is told); false when it cannot.
    bool Toggle(int row);
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    std::function<void(int row, bool checked)> OnChange;

private:
    QTableView* FView;
};

// Keeps a grid a plain list: no group-by box, no grouping or moving of
// columns, and with sortingOff no sorting either. The window's grid
// preparation turns grouping on when the window shows; the list takes its
// options back right after.
class TUsersPlainList : public QObject {
    Q_OBJECT
public:
    TUsersPlainList(QTableView* view, bool sortingOff);
    void Apply();
    void SetSortingOff(bool off);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* FView;
    bool FSortingOff;
};

// A memo that stops at the given number of characters, as a line edit does.
void LimitMemoLength(QPlainTextEdit* memo, int maxLength);

} // namespace vendaro
