#pragma once
// The two bands around a grid's view: the group-by box above it (drop a
// column header there to group by the column) and the footer below it with
// the sums of the columns, aligned to the header's sections.
#include <QHeaderView>
#include <QWidget>

#include <vector>

namespace vendaro {

class TAppGridTable;
class TAppGridColumn;

// The text of an empty group-by box.
QString AppGridGroupByBoxText();

class TAppGridGroupPanel : public QWidget {
    Q_OBJECT
public:
    explicit TAppGridGroupPanel(TAppGridTable* table, QWidget* parent);

    // A header is dragged over the box.
    void SetDropHighlight(bool on);
    bool DropHighlight() const { return FDropHighlight; }

    struct TChip {
        TAppGridColumn* Column = nullptr;
        QRect Rect;
        QRect Close;
    };
    std::vector<TChip> Chips() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TAppGridTable* FTable;
    bool FDropHighlight = false;
};

// The column headers of a grid: long captions end with an ellipsis inside
// the room the style leaves them, whatever their alignment.
class TAppGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TAppGridHeader(QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class TAppGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TAppGridFooter(TAppGridTable* table, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The rectangle of a column's cell in the footer; empty when not shown.
    QRect CellRect(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TAppGridTable* FTable;
};

} // namespace vendaro
