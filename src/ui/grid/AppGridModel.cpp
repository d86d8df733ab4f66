/*
 * Feeds the row list of a table's engine to a Qt table view and paints it. Each entry of that list
 * has a kind and an index, so data rows, group rows and group footers share one row numbering, and
 * a view row is not a record number. The model keeps no rows of its own: it looks up the entry and
 * asks the table for texts, values and levels. The delegate looks up the same entry by the same
 * row and picks a paint routine by its kind. Colors are computed from the application palette at
 * every call, so a changed palette shows at the next repaint.
 */
#include "ui/grid/AppGridModel.h"

#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

namespace vendaro {

namespace {

// Linear blend per channel: share 0 gives a, share 1 gives b. A channel of 1.0 in a and 0.0 in b
// with share 0.10 gives 0.90. Alpha is not passed on, so the result is opaque even when an input
// is not.
QColor Mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

QPalette CurrentPalette() { return QApplication::palette(); }

} // namespace

// A tint of the selection color over the cell background. The dark theme takes the larger share,
// 0.22 against 0.10.
QColor GridGroupRowColor()
{
    const QPalette p = CurrentPalette();
    return Mix(p.color(QPalette::Base), p.color(QPalette::Highlight), IsAppThemeDark() ? 0.22 : 0.10);
}

QColor GridFooterColor()
{
    const QPalette p = CurrentPalette();
    return Mix(p.color(QPalette::Base), p.color(QPalette::Window), 0.85);
}

QColor GridLineColor()
{
    const QPalette p = CurrentPalette();
    return Mix(p.color(QPalette::Base), p.color(QPalette::Text), IsAppThemeDark() ? 0.22 : 0.13);
}

// Fixed colors, not taken from the palette. PaintData writes white on the dark one and black on
// the light one, so change these together with the pen chosen there.
QColor GridSearchHighlightColor() { return IsAppThemeDark() ? QColor(122, 104, 24) : QColor(255, 226, 122); }

// ---------------------------------------------------------------------------
// Model

TAppGridModel::TAppGridModel(TAppGridTable* table) : QAbstractTableModel(table), FTable(table) {}

// Zero below a valid parent, as Qt expects of a table: its cells have no children. Group and
// footer rows are counted too.
int TAppGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FTable->Engine().Rows().size());
}

int TAppGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FTable->ColumnCount();
}

// Answers in two steps: the grid's own roles that describe the row come first and work for every
// kind of row, then the usual roles are answered by kind.
QVariant TAppGridModel::data(const QModelIndex& index, int role) const
{
    const auto& rows = FTable->Engine().Rows();
    // An index may outlive the row list it was made for, so the row is checked against the present
    // size. A valid index has no negative row, so the cast below cannot wrap.
    if (!index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    const TGridRow ref = rows[size_t(index.row())];
    const TAppGridColumn* column = FTable->Column(index.column());
    if (!column)
        return QVariant();
    switch (role) {
    case RowKindRole:
        return int(ref.Kind);
    case RecordRole:
        // Index is read as a record number only in data rows; -1 keeps callers from taking a
        // group's or footer's index for a record.
        return ref.Kind == grkData ? ref.Index : -1;
    case GroupLevelRole:
        return FTable->GroupLevel(index.row());
    default:
        break;
    }
    switch (ref.Kind) {
    case grkData:
        switch (role) {
        case Qt::DisplayRole:
            return FTable->DisplayText(ref.Index, index.column());
        case Qt::EditRole:
        case ValueRole:
            return FTable->Value(ref.Index, index.column());
        case Qt::TextAlignmentRole:
            return int(column->Alignment());
        default:
            return QVariant();
        }
    case grkGroup:
        // The column plays no part here: every cell of a group row gives the same text, which the
        // delegate spreads over the whole row.
        if (role == Qt::DisplayRole)
            return FTable->GroupRowText(index.row());
        return QVariant();
    case grkGroupFooter:
        if (role == Qt::DisplayRole)
            return FTable->GroupFooterValue(index.row(), column).Text;
        if (role == Qt::TextAlignmentRole)
            return int(column->Alignment());
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TAppGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    const TAppGridColumn* column = FTable->Column(section);
    if (!column)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return column->Caption();
    case Qt::TextAlignmentRole:
        // Only the horizontal part of the column's alignment is taken, so captions stay vertically
        // centered even where the cells are aligned to the top.
        return int((column->Alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    case Qt::DecorationRole:
        return column->HeaderIcon().isNull() ? QVariant() : QVariant(column->HeaderIcon());
    case Qt::ToolTipRole:
        return column->HeaderHint().isEmpty() ? QVariant() : QVariant(column->HeaderHint());
    default:
        return QVariant();
    }
}

// Footer rows are enabled but cannot be selected; group rows can, like data rows. No index gets
// the editable flag, so the view opens no editor through this model.
Qt::ItemFlags TAppGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const auto& rows = FTable->Engine().Rows();
    if (index.row() < int(rows.size()) && rows[size_t(index.row())].Kind == grkGroupFooter)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------
// Delegate

TAppGridDelegate::TAppGridDelegate(TAppGridTable* table) : QStyledItemDelegate(table), FTable(table) {}

// The width of one group level. Group, data and footer painting all use it, which keeps their
// strips in line with each other.
int TAppGridDelegate::IndentWidth() const { return ScaleRounded(18, FormScalePercent(FTable->View())); }

// Walks the columns in visual order, because the user may have moved or hidden some. The result is
// a viewport position, so it turns negative when the view is scrolled: -50 after 50 pixels in a
// left-to-right view. With every column hidden it is 0.
int TAppGridDelegate::RowLeft() const
{
    const QHeaderView* header = FTable->View()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return header->sectionViewportPosition(logical);
    }
    return 0;
}

// The argument is a logical column, as in a model index, while the search runs in visual order.
// The cell found here carries the indent strip, so the strip stays at the left after columns are
// moved.
bool TAppGridDelegate::IsFirstShownColumn(int column) const
{
    const QHeaderView* header = FTable->View()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical == column;
    }
    return false;
}

void TAppGridDelegate::PaintLines(QPainter* painter, const QRect& rect, bool vertical) const
{
    painter->save();
    painter->setPen(GridLineColor());
    // The bottom and right of a QRect are its last pixels inside, so the lines fall within the
    // cell and not on its neighbor.
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (vertical)
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

void TAppGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // This test must precede the row lookup: row numbers of another model have nothing to do with
    // the engine's rows.
    if (index.model() != FTable->Model()) {
        // A model of the window's own: painted as the toolkit does, with the
        // grid's lines.
        QStyledItemDelegate::paint(painter, option, index);
        PaintLines(painter, option.rect, true);
        return;
    }
    const auto& rows = FTable->Engine().Rows();
    if (!index.isValid() || index.row() >= int(rows.size()))
        return;
    const TGridRow ref = rows[size_t(index.row())];
    const bool first = IsFirstShownColumn(index.column());
    switch (ref.Kind) {
    case grkData:
        PaintData(painter, option, index, ref.Index, first);
        break;
    case grkGroup:
        PaintGroup(painter, option, index);
        break;
    case grkGroupFooter:
        PaintGroupFooter(painter, option, index, first);
        break;
    default:
        break;
    }
}

void TAppGridDelegate::PaintData(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 int record, bool first) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Forced active, so a selection keeps its full color when the window loses focus. Dropping the
    // focus state removes the focus frame around the current cell.
    opt.state |= QStyle::State_Active;
    opt.state &= ~QStyle::State_HasFocus;
    // Kept apart from opt.rect, which is narrowed below by the indent; the lines at the end need
    // the full cell.
    const QRect cell = option.rect;
    const int levels = int(FTable->GroupColumns().size());
    if (levels > 0 && first) {
        // Data rows lie below the innermost group, so the strip covers all levels: two groups at
        // 18 pixels give 36. In a column only 30 wide it is cut to 30, and no width is left for
        // the content.
        const int indent = std::min(cell.width(), levels * IndentWidth());
        painter->fillRect(QRect(cell.left(), cell.top(), indent, cell.height()), GridGroupRowColor());
        opt.rect.setLeft(cell.left() + indent);
    }
    const TAppGridColumn* column = FTable->Column(index.column());
    if (column && column->ContentStyle()) {
        TAppGridCellStyle style;
        // The callback fills the style and its result tells whether to use it; a color left
        // invalid changes nothing. Only the Text role is replaced, so selected cells keep the
        // palette's highlighted text color.
        if (column->ContentStyle()(record, style)) {
            if (style.TextColor.isValid())
                opt.palette.setColor(QPalette::Text, style.TextColor);
            if (style.Background.isValid())
                opt.backgroundBrush = style.Background;
        }
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (column && column->ShowsCheckBox()) {
        // Without text the style draws just the background and selection; the box is then centered
        // over them. Its state comes from the cell's value, not from the display text.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | QStyle::State_Active;
        box.state |= FTable->Value(record, index.column()).toBool() ? QStyle::State_On : QStyle::State_Off;
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
        box.rect = QRect(opt.rect.left() + (opt.rect.width() - w) / 2, opt.rect.top() + (opt.rect.height() - h) / 2, w,
                         h);
        box.palette = opt.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    } else {
        // Used only as a yes or no. The position is searched again below, because the text may be
        // shortened before it is drawn.
        const int match = column && !column->FindExcluded() ? FTable->FindMatch(opt.text) : -1;
        if (match < 0) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        } else {
            const QString text = opt.text;
            opt.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            // The text has to be back before the rectangle is asked for, since the style computes
            // it from the option's content.
            opt.text = text;
            // Qt's common style insets item text by this same margin, so a cell with a match keeps
            // its text where a plain cell has it.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect textRect =
                style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
            const QFontMetrics metrics(opt.font);
            const QString shown = metrics.elidedText(text, Qt::ElideRight, textRect.width());
            const bool selected = opt.state & QStyle::State_Selected;
            const QColor normal = opt.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
            const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
            const int textWidth = metrics.horizontalAdvance(shown);
            int x = textRect.left();
            if (align & Qt::AlignRight)
                x = textRect.right() + 1 - textWidth;
            else if (align & Qt::AlignHCenter)
                x = textRect.left() + (textRect.width() - textWidth) / 2;
            // Searched in the shortened text. A match lost behind the ellipsis gives -1, the mark
            // stays empty and the text is drawn once, in the normal color.
            const int at = int(shown.indexOf(FTable->FindText(), 0, Qt::CaseInsensitive));
            QRect mark;
            if (at >= 0) {
                const int start = x + metrics.horizontalAdvance(shown.left(at));
                const int width = metrics.horizontalAdvance(shown.mid(at, FTable->FindText().size()));
                mark = QRect(start, textRect.top() + 2, width, textRect.height() - 4);
                painter->fillRect(mark, GridSearchHighlightColor());
            }
            painter->save();
            painter->setFont(opt.font);
            // The full text is drawn twice at the same place, first with the mark cut out of the
            // clip, then inside the mark only. The letters therefore keep their positions and just
            // the color changes at the edge of the match.
            painter->setClipRegion(QRegion(textRect) - QRegion(mark));
            painter->setPen(normal);
            painter->drawText(textRect, int(align | Qt::AlignVCenter), shown);
            if (!mark.isEmpty()) {
                painter->setClipRect(mark);
                painter->setPen(IsAppThemeDark() ? QColor(Qt::white) : QColor(Qt::black));
                painter->drawText(textRect, int(align | Qt::AlignVCenter), shown);
            }
            painter->restore();
        }
    }
    // Drawn last, so that no background or strip covers the lines.
    PaintLines(painter, cell, true);
}

// Runs once for each cell of the row, yet lays out the expander and caption for the whole row,
// starting from RowLeft. Clipped to its own cell, each call shows its piece, and the pieces join
// into one caption across the columns.
void TAppGridDelegate::PaintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(cell, selected ? palette.color(QPalette::Active, QPalette::Highlight) : GridGroupRowColor());
    const int row = index.row();
    const int level = std::max(0, FTable->GroupLevel(row));
    const int indent = IndentWidth();
    const int left = RowLeft();
    const QTableView* view = FTable->View();
    const int right = view->viewport()->width();
    painter->save();
    painter->setClipRect(cell);
    if (level > 0 && !selected)
        painter->fillRect(QRect(left, cell.top(), level * indent, cell.height()), GridGroupRowColor());
    // The expander: a small triangle, pointing down when the group is open.
    const int x = left + level * indent;
    // At an indent of 18 the size is 6; the floor of 5 keeps the triangle visible at small scales.
    const int size = std::max(5, indent / 3);
    const QPointF center(x + indent / 2.0, cell.top() + cell.height() / 2.0);
    QPainterPath arrow;
    if (FTable->IsGroupExpanded(row)) {
        arrow.moveTo(center.x() - size * 0.6, center.y() - size * 0.3);
        arrow.lineTo(center.x() + size * 0.6, center.y() - size * 0.3);
        // Painter coordinates grow downwards, so this lower third point turns the tip down.
        arrow.lineTo(center.x(), center.y() + size * 0.45);
    } else {
        arrow.moveTo(center.x() - size * 0.3, center.y() - size * 0.6);
        arrow.lineTo(center.x() + size * 0.45, center.y());
        arrow.lineTo(center.x() - size * 0.3, center.y() + size * 0.6);
    }
    arrow.closeSubpath();
    const QColor text = palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(text);
    painter->drawPath(arrow);
    painter->setRenderHint(QPainter::Antialiasing, false);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(text);
    // Ends 4 pixels before the viewport's edge, so the caption is shortened to what is visible and
    // not to the column. With the viewport 800 wide, x at 18 and an indent of 18, 760 remain. The
    // clamp covers a start beyond the edge.
    const QRect textRect(x + indent, cell.top(), std::max(0, right - (x + indent) - 4), cell.height());
    const QString caption = QFontMetrics(font).elidedText(FTable->GroupRowText(row), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption);
    painter->restore();
    // No vertical line, as it would cut through the caption. This comes after restore, so the
    // painter's own clip applies again.
    PaintLines(painter, cell, false);
}

void TAppGridDelegate::PaintGroupFooter(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                        bool first) const
{
    const QRect cell = option.rect;
    painter->fillRect(cell, GridFooterColor());
    QRect content = cell;
    if (first) {
        const int level = std::max(0, FTable->GroupLevel(index.row()));
        // One level more than the footer's own, since levels count from 0: level 0 gives 18 pixels
        // and level 1 gives 36, the same strip as data rows under two groups.
        const int indent = std::min(cell.width(), (level + 1) * IndentWidth());
        painter->fillRect(QRect(cell.left(), cell.top(), indent, cell.height()), GridGroupRowColor());
        content.setLeft(cell.left() + indent);
    }
    const TAppGridColumn* column = FTable->Column(index.column());
    const QString text = FTable->GroupFooterValue(index.row(), column).Text;
    if (!text.isEmpty()) {
        painter->save();
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Active, QPalette::Text));
        const QRect textRect = content.adjusted(4, 0, -4, 0);
        const Qt::Alignment align = (column->Alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        painter->drawText(textRect, int(align),
                          QFontMetrics(font).elidedText(text, Qt::ElideLeft, textRect.width()));
        painter->restore();
    }
    PaintLines(painter, cell, true);
}

QSize TAppGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}

} // namespace vendaro
