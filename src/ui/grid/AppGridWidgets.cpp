/*
 * Draws the strip of grouping chips above the grid, the column header and the strip of totals
 * below it. None of them keeps a copy of the grid's data: they ask the table, the model or the
 * view's header whenever they paint. The chip positions are worked out anew for painting, clicks
 * and the context menu by one method, so what is seen and what reacts agree. Clicks and menu
 * entries call the table, which does the actual ungrouping, expanding and collapsing. The totals
 * take their positions from the view's header, so they have to be repainted whenever widths
 * change.
 */
#include "ui/grid/AppGridWidgets.h"

#include "base/Format.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

namespace vendaro {

QString AppGridGroupByBoxText()
{
    return QStringLiteral("Przeciągnij tutaj nagłówek kolumny, aby pogrupować według niej");
}

// ---------------------------------------------------------------------------
// Group-by box

TAppGridGroupPanel::TAppGridGroupPanel(TAppGridTable* table, QWidget* parent) : QWidget(parent), FTable(table)
{
    setObjectName(QStringLiteral("grdGroupByBox"));
    SetDesignFixedHeight(this, 34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(AppGridGroupByBoxText());
}

QSize TAppGridGroupPanel::sizeHint() const { return QSize(200, height()); }

void TAppGridGroupPanel::SetDropHighlight(bool on)
{
    // Mouse moves call this over and over during a drag; only a real change causes a repaint.
    if (on == FDropHighlight)
        return;
    FDropHighlight = on;
    update();
}

// Lays the chips out from left to right in grouping order, each with its caption and a square for
// the closing cross. It depends on the current font, scale and height, so the result is used at
// once and not kept.
std::vector<TAppGridGroupPanel::TChip> TAppGridGroupPanel::Chips() const
{
    std::vector<TChip> chips;
    const int percent = FormScalePercent(this);
    const QFontMetrics metrics(font());
    const int margin = ScaleRounded(6, percent);
    const int gap = ScaleRounded(18, percent);
    const int close = ScaleRounded(16, percent);
    const int pad = ScaleRounded(10, percent);
    // The chip fills the strip less its margins but never gets lower than its text needs. At 100
    // percent and a height of 34 the strip leaves 22; a font 16 high needs 16 + 8 = 24, so 24 is
    // taken.
    const int h = std::max(metrics.height() + ScaleRounded(8, percent), height() - 2 * margin);
    int x = ScaleRounded(8, percent);
    for (TAppGridColumn* column : FTable->GroupColumns()) {
        // At 100 percent a caption 60 wide gives 10 + 60 + 5 + 16 + 5 = 96.
        const int w = pad + metrics.horizontalAdvance(column->Caption()) + pad / 2 + close + pad / 2;
        TChip chip;
        chip.Column = column;
        chip.Rect = QRect(x, (height() - h) / 2, w, h);
        // QRect::right() is the last pixel inside, hence the + 1. In a chip 96 wide the square
        // starts at 95 - 16 - 5 + 1 = 75, just after the caption and its gap.
        chip.Close = QRect(chip.Rect.right() - close - pad / 2 + 1, chip.Rect.top() + (h - close) / 2, close, close);
        chips.push_back(chip);
        x += w + gap;
    }
    return chips;
}

void TAppGridGroupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette p = palette();
    painter.fillRect(rect(), GridFooterColor());
    painter.setPen(GridLineColor());
    painter.drawLine(0, height() - 1, width(), height() - 1);
    const int percent = FormScalePercent(this);
    const std::vector<TChip> chips = Chips();
    if (chips.empty()) {
        painter.setPen(p.color(QPalette::PlaceholderText));
        const QRect text = rect().adjusted(ScaleRounded(10, percent), 0, -4, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(AppGridGroupByBoxText(), Qt::ElideRight, text.width()));
    }
    // Switched on only after the background and bottom line are drawn, so that line stays sharp.
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (size_t i = 0; i < chips.size(); ++i) {
        const TChip& chip = chips[i];
        painter.setPen(GridLineColor().darker(130));
        painter.setBrush(p.color(QPalette::Base));
        // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
        // chip.
        painter.drawRoundedRect(QRectF(chip.Rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setPen(p.color(QPalette::Text));
        const QRect text(chip.Rect.left() + ScaleRounded(10, percent), chip.Rect.top(),
                         chip.Close.left() - chip.Rect.left() - ScaleRounded(10, percent), chip.Rect.height());
        // The caption needs no shortening, because the chip's width was derived from it.
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, chip.Column->Caption());
        // The cross that ungroups.
        const QRectF cross = QRectF(chip.Close).adjusted(chip.Close.width() * 0.28, chip.Close.height() * 0.28,
                                                         -chip.Close.width() * 0.28, -chip.Close.height() * 0.28);
        // The cross thickens with the scale: 1.25 at 100 percent and 1.875 at 150. The lower limit
        // of 1.2 takes effect below 96 percent.
        QPen pen(p.color(QPalette::PlaceholderText), std::max(1.2, percent / 80.0));
        painter.setPen(pen);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
        if (i + 1 < chips.size()) {
            // An arrow to the next level.
            const double y = chip.Rect.center().y() + 0.5;
            // The arrow keeps 5 scaled pixels clear of both chips. With a first chip from 8 to 103
            // and the next at 122, it runs from 108 to 117.
            const double x0 = chip.Rect.right() + ScaleRounded(5, percent);
            const double x1 = chips[i + 1].Rect.left() - ScaleRounded(5, percent);
            painter.setPen(QPen(GridLineColor().darker(150), 1.2));
            painter.drawLine(QPointF(x0, y), QPointF(x1, y));
            painter.drawLine(QPointF(x1 - 4, y - 3), QPointF(x1, y));
            painter.drawLine(QPointF(x1 - 4, y + 3), QPointF(x1, y));
        }
    }
    // Drawn last so that the dashed frame lies over the chips; the inset of 1 keeps the pen, 2
    // wide, inside the widget.
    if (FDropHighlight) {
        QPen pen(p.color(QPalette::Active, QPalette::Highlight), 2, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TAppGridGroupPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        for (const TChip& chip : Chips()) {
            // The target is 2 pixels larger on each side than the square, which makes the small
            // cross easier to hit.
            if (chip.Close.adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
                FTable->Ungroup(chip.Column);
                event->accept();
                // Leaves at once, because after ungrouping the remaining chips in this list
                // describe the old layout.
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void TAppGridGroupPanel::contextMenuEvent(QContextMenuEvent* event)
{
    if (FTable->GroupColumns().isEmpty())
        return;
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // when closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TChip& chip : Chips()) {
        if (!chip.Rect.contains(event->pos()))
            continue;
        QString caption = chip.Column->Caption();
        // A single ampersand in a menu text marks a shortcut key; doubled, it is shown as it is,
        // so "A&B" becomes "A&&B".
        caption.replace(u'&', QStringLiteral("&&"));
        // Copied out of the chip, because the list of chips is gone by the time the action is
        // triggered.
        TAppGridColumn* column = chip.Column;
        menu->addAction(Format(QStringLiteral("Bez grupowania według „%s”"), caption),
                        [table = FTable, column] { table->Ungroup(column); });
    }
    menu->addAction(QStringLiteral("Bez grupowania"), [table = FTable] { table->ClearGrouping(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Rozwiń wszystkie grupy"), [table = FTable] { table->FullExpand(); });
    menu->addAction(QStringLiteral("Zwiń wszystkie grupy"), [table = FTable] { table->FullCollapse(); });
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------
// Header

TAppGridHeader::TAppGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

// Fills in the style option by hand and lets the style draw the section, so that the caption can
// be shortened to the room left beside the icon and sort mark.
void TAppGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid() || !model())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    if (window()->isActiveWindow())
        opt.state |= QStyle::State_Active;
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    // Ascending maps to SortDown, the same pairing Qt's own header uses.
    if (sorted)
        opt.sortIndicator =
            sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    const QVariant alignment = model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
    opt.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
    opt.iconAlignment = Qt::AlignVCenter;
    opt.icon = qvariant_cast<QIcon>(model()->headerData(logicalIndex, Qt::Horizontal, Qt::DecorationRole));
    const int visual = visualIndex(logicalIndex);
    // Finds the first and last shown sections in visual order. Hidden ones do not count: if visual
    // position 0 is hidden, the section at 1 is drawn as the beginning of the header.
    int first = -1;
    int last = -1;
    for (int v = 0; v < count(); ++v)
        if (!isSectionHidden(this->logicalIndex(v))) {
            if (first < 0)
                first = v;
            last = v;
        }
    if (visual == first && visual == last)
        opt.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == first)
        opt.position = QStyleOptionHeader::Beginning;
    else if (visual == last)
        opt.position = QStyleOptionHeader::End;
    else
        opt.position = QStyleOptionHeader::Middle;
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // What remains for the caption after margins, sort mark and icon. A sorted section 120 wide
    // without an icon, with a margin of 4 and a mark of 12, leaves 120 - 16 - 12 - 4 = 88.
    int room = rect.width() - 4 * margin;
    if (sorted)
        room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this) + margin;
    if (!opt.icon.isNull())
        room -= style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + margin;
    const QString text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    // In a very narrow section the room can turn negative, so it is held at 0.
    opt.text = opt.fontMetrics.elidedText(text, Qt::ElideRight, std::max(0, room));
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
}

// ---------------------------------------------------------------------------
// Footer

TAppGridFooter::TAppGridFooter(TAppGridTable* table, QWidget* parent) : QWidget(parent), FTable(table)
{
    setObjectName(QStringLiteral("grdFooter"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TAppGridFooter::sizeHint() const
{
    const int row = FTable->View()->verticalHeader()->defaultSectionSize();
    // Follows the view's row height, so rows 24 high give a strip of 28. The fixed vertical policy
    // makes this hint the actual height.
    return QSize(100, row + 4);
}

// Gives the place of a column's total in the footer's own coordinates, or an empty rectangle for a
// hidden or unknown column.
QRect TAppGridFooter::CellRect(int column) const
{
    const QTableView* view = FTable->View();
    const QHeaderView* header = view->horizontalHeader();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return QRect();
    const QWidget* top = window();
    // The viewport and the footer are not parent and child, so both are mapped to their common
    // window and the difference gives the viewport's left edge as seen from the footer.
    const int origin = view->viewport()->mapTo(top, QPoint(0, 0)).x() - mapTo(top, QPoint(0, 0)).x();
    // The section position already includes sideways scrolling and can be negative: an origin of
    // 30 and a position of -40 give x = -10.
    return QRect(origin + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
}

void TAppGridFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), GridFooterColor());
    painter.setPen(GridLineColor());
    painter.drawLine(0, 0, width(), 0);
    const QTableView* view = FTable->View();
    const QWidget* top = window();
    const int left = view->viewport()->mapTo(top, QPoint(0, 0)).x() - mapTo(top, QPoint(0, 0)).x();
    // Keeps totals of partly scrolled columns from spilling past the cells, beside the row header
    // or under the scroll bar.
    painter.setClipRect(QRect(left, 0, view->viewport()->width(), height()));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const QFontMetrics metrics(bold);
    const QPalette p = palette();
    const int percent = FormScalePercent(this);
    for (TAppGridColumn* column : FTable->ColumnsInViewOrder()) {
        if (!FTable->IsColumnShown(column))
            continue;
        const QString text = FTable->FooterText(column);
        if (text.isEmpty())
            continue;
        const QRect cell = CellRect(column->Number());
        if (cell.isEmpty())
            continue;
        const QRect box = cell.adjusted(ScaleRounded(2, percent), ScaleRounded(3, percent), -ScaleRounded(2, percent),
                                        -ScaleRounded(2, percent));
        painter.setPen(GridLineColor());
        painter.setBrush(p.color(QPalette::Base));
        // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
        // height, so both are reduced by 1.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(p.color(QPalette::Text));
        const QRect textRect = box.adjusted(ScaleRounded(4, percent), 0, -ScaleRounded(4, percent), 0);
        // Only the horizontal part of the column's alignment is used, so a total lines up with its
        // cells but stays centred in height.
        const Qt::Alignment align = (column->Alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        // A total that does not fit loses its beginning, so the last digits and anything after
        // them stay visible.
        painter.drawText(textRect, int(align), metrics.elidedText(text, Qt::ElideLeft, textRect.width()));
    }
}

} // namespace vendaro
