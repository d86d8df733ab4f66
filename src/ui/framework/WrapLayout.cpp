/*
 * Lays items out from left to right and starts a new line when the next one does not fit. Arrange
 * does the work for both measuring and placing, so heightForWidth and setGeometry agree on where
 * lines break. Items that report themselves empty, such as those of hidden widgets, take no room.
 */
#include "ui/framework/WrapLayout.h"

#include <QWidget>
#include <algorithm>

namespace vendaro {

TWrapLayout::TWrapLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

TWrapLayout::~TWrapLayout()
{
    // A layout owns its items and must delete them; the widgets inside them belong to their parent
    // widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TWrapLayout::addItem(QLayoutItem* item) { FItems.append(item); }

QLayoutItem* TWrapLayout::itemAt(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems[index] : nullptr;
}

QLayoutItem* TWrapLayout::takeAt(int index)
{
    return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

int TWrapLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), true); }

// The widest and the tallest minimum of single items are enough, because each item can stand on a
// line of its own.
QSize TWrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : FItems)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TWrapLayout::sizeHint() const
{
    int width = 0, height = 0;
    for (const QLayoutItem* item : FItems) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + spacing();
        height = std::max(height, item->sizeHint().height());
    }
    // Takes off the spacing added after the last item; without items this would be negative, hence
    // the limit at 0.
    return QSize(std::max(0, width - spacing()), height);
}

void TWrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    Arrange(rect, false);
}

int TWrapLayout::Arrange(const QRect& rect, bool measureOnly) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : FItems) {
        if (item->isEmpty())
            continue;
        QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        // The filling item (a summary) takes what is left of its line.
        const bool fill = item->widget() && item->widget()->property(FillProperty).toBool();
        // QRect::right() is the last column inside, so right() + 1 is the edge from which the
        // remaining width is counted.
        if (fill)
            hint.setWidth(std::max(item->minimumSize().width(), area.right() + 1 - x));
        // The first item of a line does not wrap, or one wider than the area would leave an empty
        // line above it. In an area from 0 to 200, an item of 60 at x = 150 would end at 210 and
        // wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        // After a wrap the width computed for the previous line no longer holds; the item gets the
        // whole new line.
        if (fill && x == area.x())
            hint.setWidth(area.width());
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing();
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Subtracting rect.y() turns the last coordinate into a height; y already contains the top
    // margin.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace vendaro
