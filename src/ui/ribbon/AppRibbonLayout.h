#pragma once
// The builder of the main window's ribbon: tabs added beside designed ones,
// toolbars (ribbon groups) created, put in a fixed order on a tab and filled
// with items, each a main item (always large) or a secondary item (smaller
// as the window narrows). It holds nothing but its ribbon.
#include "ui/ribbon/AppRibbon.h"

#include <QList>
#include <QString>
#include <vector>

namespace vendaro {

// One line of a ribbon layout table: an item (by name) in a group of a tab.
struct TAppRibbonLayoutRow {
    QString Tab;
    QString Group;
    QString Item;
    bool Main = true;
};

class TAppRibbonLayout {
public:
    // Raises EArgumentNilError "Nie podano wstążki." and EArgumentError
    // "Wstążka bez menedżera pasków.".
    explicit TAppRibbonLayout(TAppRibbon* ribbon);

    TAppRibbon* Ribbon() const { return FRibbon; }
    // A tab at the index (last for a negative index or one beyond the tabs).
    TAppRibbonTab* AddTab(const QString& caption, int index = -1);
    TAppBar* AddBar(const QString& caption);
    // The toolbars become the first groups of the tab, in this order; other
    // groups stay after them. A toolbar on another tab moves here.
    void SetGroups(TAppRibbonTab* tab, const QList<TAppBar*>& bars);
    // Removes every group, on every tab, that shows the toolbar.
    void RemoveGroup(TAppBar* bar);
    // The items become the toolbar's first links, main items first; an item
    // leaves every other ordinary toolbar (its quick-access copy stays).
    void SetItems(TAppBar* bar, const QList<TAppBarItem*>& main, const QList<TAppBarItem*>& secondary);
    // Builds tabs, groups and items from a table; tabs and groups are found
    // by caption or made, items by name (unknown names are skipped). Returns
    // the number of items placed.
    int Apply(const std::vector<TAppRibbonLayoutRow>& rows);

    static TAppRibbonTab* TabOf(const TAppRibbon* ribbon, const TAppBar* bar);
    static TAppBar* BarOf(const TAppRibbon* ribbon, const TAppBarItem* item);
    static QList<TAppBar*> GroupBars(const TAppRibbonTab* tab);
    static QList<TAppBarItem*> ItemsOf(const TAppBar* bar);
    static bool IsMain(const TAppBarItemLink* link);
    static bool IsSecondary(const TAppBarItemLink* link);
    static TAppBarItemLink* LinkOf(const TAppBar* bar, const TAppBarItem* item);

private:
    TAppRibbon* FRibbon;
};

} // namespace vendaro
