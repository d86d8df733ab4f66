#pragma once
// The lists of the user, role and session windows: a read-only table view
// filled by the window row by row (cells addressed by row and column number),
// with check-box cells, an "inactive" empty box for a level a function does
// not offer, columns that share the width of the view, a text shown while the
// list is empty, and a check list (a check box column and a text column) for
// choosing roles.
#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTableView;

namespace vendaro {

enum TUsersColumnKind { uckText, uckInteger, uckCheck, uckDateTime };

// The values of the rows; a null value of a check column is a box that
// cannot be ticked, a null date-time shows the column's null text.
class TUsersGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True when a check cell is inactive (its function does not offer it).
    static constexpr int InactiveRole = Qt::UserRole + 1;

    struct TColumn {
        QString Caption;
        TUsersColumnKind Kind = uckText;
        int Width = 100;
        bool Hidden = false;
        QString NullText;
    };

    explicit TUsersGridModel(QObject* parent = nullptr);

    int AddColumn(const TColumn& column);
    const TColumn& Column(int column) const { return FColumns.at(column); }
    TColumn& Column(int column) { return FColumns[column]; }
    int ColumnCount() const { return int(FColumns.size()); }

    void BeginUpdate();
    void EndUpdate();
    void SetRowCount(int count);
    int RowCount() const { return int(FRows.size()); }
    void SetValue(int row, int column, const QVariant& value);
    QVariant Value(int row, int column) const;

    // The check column that the user ticks (check lists), -1 for none.
    void SetUserCheckColumn(int column) { FUserCheckColumn = column; }
    int UserCheckColumn() const { return FUserCheckColumn; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TColumn> FColumns;
    QList<QVector<QVariant>> FRows;
    int FUpdating = 0;
    int FUserCheckColumn = -1;
};

// A table view of a window made a read-only list on TUsersGridModel.
class TUsersGrid : public QObject {
    Q_OBJECT
public:
    // The grid takes the model (a new plain one when none is given).
    TUsersGrid(QTableView* view, const QString& emptyText, TUsersGridModel* model = nullptr);

    QTableView* View() const { return FView; }
    TUsersGridModel* Model() const { return FModel; }

    // The column number (0 for the first added).
    int AddColumn(const QString& caption, TUsersColumnKind kind, int width, bool hidden = false,
                  const QString& nullText = QString());
    void SetColumnVisible(int column, bool visible);
    bool IsColumnVisible(int column) const;

    void BeginUpdate() { FModel->BeginUpdate(); }
    void EndUpdate();
    void SetRowCount(int count);
    int RowCount() const { return FModel->RowCount(); }
    void SetValue(int row, int column, const QVariant& value) { FModel->SetValue(row, column, value); }
    QVariant Value(int row, int column) const { return FModel->Value(row, column); }
    // The text a user reads in the cell.
    QString DisplayText(int row, int column) const;

    // The focused row, -1 when none.
    int FocusedRow() const;
    void FocusRow(int row);
    // The value of the column in the focused row; 0 for none or an empty value.
    int FocusedInteger(int column) const;
    // Focuses the first row whose column holds the value; false when none does.
    bool LocateInteger(int value, int column);

    void SetEmptyText(const QString& text);
    QString EmptyText() const;

    // Shows only the rows where a visible column contains the text (letter
    // case ignored); the empty text shows every row. Kept across refills.
    void SetFilterText(const QString& text);
    QString FilterText() const { return FFilterText; }
    bool IsRowShown(int row) const;

    // Told when the focused row changes.
    std::function<void()> OnFocusChanged;
    // A double click on a row (the row); Enter without Shift, Ctrl or Alt,
    // consumed by the list, also reaches it with the focused row.
    std::function<void(int row)> OnActivate;
    // Space without Shift, Ctrl or Alt on the focused row; true consumes it.
    std::function<bool(int row)> OnSpace;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();
    void UpdateEmptyText();
    void ApplyFilter();

    QTableView* FView;
    TUsersGridModel* FModel;
    QLabel* FEmptyLabel = nullptr;
    QString FFilterText;
};

// A list of texts with a check box in front of each: the rows are the
// positions of the texts given to SetItems.
class TUsersCheckList : public QObject {
    Q_OBJECT
public:
    TUsersCheckList(QTableView* view, const QString& textCaption);

    TUsersGrid* Grid() const { return FGrid; }
    QTableView* View() const;
    void SetItems(const QStringList& items);
    int Count() const { return FGrid->RowCount(); }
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
    TUsersGrid* FGrid;
};

// A memo that stops at the given number of characters, as a line edit does.
void LimitMemoLength(QPlainTextEdit* memo, int maxLength);

} // namespace vendaro
