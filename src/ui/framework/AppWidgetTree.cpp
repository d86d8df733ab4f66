/*
 * Finds out where a widget stands in the widget tree, namely which layout holds it and whether a
 * TAppGroup lies above it, answering null or false for a null or parentless widget.
 */
#include "ui/framework/AppWidgetTree.h"
#include "ui/framework/AppCodeForm.h"

#include <QLayout>
#include <QList>
#include <QWidget>

namespace vendaro {

QLayout* HoldingLayout(QWidget* widget)
{
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return nullptr;
    QList<QLayout*> layouts;
    if (parent->layout())
        layouts << parent->layout();
    // indexOf sees only a layout's direct items, so nested layouts are queued and searched level
    // by level. The list grows during the walk, hence the index.
    for (int i = 0; i < layouts.size(); ++i) {
        if (layouts[i]->indexOf(widget) >= 0)
            return layouts[i];
        for (QLayout* inner : layouts[i]->findChildren<QLayout*>(QString(), Qt::FindDirectChildrenOnly))
            layouts << inner;
    }
    return nullptr;
}

bool InAppGroup(const QWidget* widget)
{
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<const TAppGroup*>(w))
            return true;
    return false;
}

} // namespace vendaro
