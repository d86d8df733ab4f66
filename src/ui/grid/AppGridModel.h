#pragma once
// The model a grid's view shows: the rows of its table after search, order
// and grouping (data rows, group rows and group footers), painted by the
// grid's delegate. Views never show the table's records directly.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace vendaro {

class TAppGridTable;

class TAppGridModel : public QAbstractTableModel {
public:
    enum TRole {
        RowKindRole = Qt::UserRole + 1, // TAppGridRowKind
        RecordRole,                     // the record of a data row, else -1
        GroupLevelRole,                 // the level of a group or group footer row
        ValueRole,                      // the stored value of a data cell
    };

    explicit TAppGridModel(TAppGridTable* table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class TAppGridTable;
    TAppGridTable* FTable;
};

// Paints data rows (check boxes, the search highlight, the colours a window
// gives a cell, grid lines), group rows across the whole width and group
// footers with their sums.
class TAppGridDelegate : public QStyledItemDelegate {
public:
    explicit TAppGridDelegate(TAppGridTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The indent of one group level at the view's scale.
    int IndentWidth() const;
    // The left edge of a row in the viewport.
    int RowLeft() const;

private:
    void PaintData(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, int record,
                   bool first) const;
    void PaintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintGroupFooter(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                          bool first) const;
    void PaintLines(QPainter* painter, const QRect& rect, bool vertical) const;
    bool IsFirstShownColumn(int column) const;

    TAppGridTable* FTable;
};

// The colours of the grid's own rows, from the current palette.
QColor GridGroupRowColor();
QColor GridFooterColor();
QColor GridLineColor();
QColor GridSearchHighlightColor();

} // namespace vendaro
