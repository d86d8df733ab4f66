/*
 * Arranges a ribbon from code, either step by step or from a table of rows. Apply gathers the rows
 * into groups per tab, then hands each tab's toolbars to SetGroups and each toolbar's items to
 * SetItems. Main and secondary items differ only in the view levels on their links, which IsMain
 * and IsSecondary read back. The static lookups search the live ribbon each time, so there is no
 * cached state to keep in step. Tabs belong to the ribbon and toolbars to its manager.
 */
#include "ui/ribbon/AppRibbonLayout.h"

#include "base/Exceptions.h"
#include "base/Format.h"

namespace vendaro {

// The null test must come first because the second one uses the ribbon. Later methods use the
// manager without testing it again.
TAppRibbonLayout::TAppRibbonLayout(TAppRibbon* ribbon) : FRibbon(ribbon)
{
    if (!ribbon)
        throw EArgumentNilError(QStringLiteral("Nie podano wstążki."));
    if (!ribbon->Manager())
        throw EArgumentError(QStringLiteral("Wstążka bez menedżera pasków."));
}

TAppRibbonTab* TAppRibbonLayout::AddTab(const QString& caption, int index)
{
    TAppRibbonTab* tab = FRibbon->AddTab(caption);
    if (index >= 0)
        FRibbon->MoveTab(tab, index);
    return tab;
}

TAppBar* TAppRibbonLayout::AddBar(const QString& caption)
{
    TAppBar* bar = FRibbon->Manager()->AddToolbar(caption);
    bar->SetVisible(true);
    return bar;
}

// After pass i the first i + 1 groups are final. With groups A, B, C and the list C, D, the first
// pass gives C, A, B and the second inserts D at 1, giving C, D, A, B. A null entry raises with
// its position counted from 1, after the earlier toolbars have been moved.
void TAppRibbonLayout::SetGroups(TAppRibbonTab* tab, const QList<TAppBar*>& bars)
{
    if (!tab)
        throw EArgumentNilError(QStringLiteral("Nie podano zakładki wstążki."));
    for (int i = 0; i < bars.size(); ++i) {
        TAppBar* bar = bars[i];
        if (!bar)
            throw EArgumentNilError(
                Format(QStringLiteral("Nie podano paska %d. grupy zakładki „%s”."), i + 1, tab->Caption()));
        int at = tab->GroupIndex(bar);
        if (at < 0) {
            // Takes the toolbar off any other tab, so it is shown in one place only.
            RemoveGroup(bar);
            tab->InsertGroup(bar, i <= tab->GroupCount() ? i : -1);
            at = tab->GroupIndex(bar);
        }
        tab->MoveGroup(at, i);
    }
}

void TAppRibbonLayout::RemoveGroup(TAppBar* bar)
{
    // Counts down because removing a group shifts those after it. The toolbar itself is not
    // deleted.
    for (TAppRibbonTab* tab : FRibbon->TabList())
        for (int i = tab->GroupCount() - 1; i >= 0; --i)
            if (tab->Groups().value(i) == bar)
                tab->RemoveGroupAt(i);
}

void TAppRibbonLayout::SetItems(TAppBar* bar, const QList<TAppBarItem*>& main, const QList<TAppBarItem*>& secondary)
{
    if (!bar)
        throw EArgumentNilError(QStringLiteral("Nie podano paska grupy wstążki."));
    TAppBarManager* manager = FRibbon->Manager();
    // Counts the links placed so far, skipping null items. Two main items take positions 0 and 1,
    // and secondary items start at 2; links already on the toolbar are pushed behind them.
    int position = 0;
    const auto place = [&](TAppBarItem* item, TAppBarViewLevels levels) {
        if (!item)
            return;
        // The list is a snapshot, so removing links while walking it is possible. Links inside
        // sub-items have no toolbar and stay, as do those on special toolbars. This toolbar's own
        // old link goes too, which keeps the item from appearing twice.
        const QList<TAppBarItemLink*> links = item->Links();
        for (int i = int(links.size()) - 1; i >= 0; --i) {
            TAppBar* owner = links[i]->Bar();
            if (owner && manager->IsOrdinaryBar(owner))
                owner->Links().Remove(links[i]);
        }
        TAppBarItemLink* link = bar->Links().Add(item, position);
        link->SetViewLevels(levels);
        ++position;
    };
    manager->BeginUpdate();
    for (TAppBarItem* item : main)
        place(item, MainViewLevels);
    for (TAppBarItem* item : secondary)
        place(item, SecondaryViewLevels);
    manager->EndUpdate();
}

int TAppRibbonLayout::Apply(const std::vector<TAppRibbonLayoutRow>& rows)
{
    struct TGroup {
        TAppRibbonTab* Tab = nullptr;
        TAppBar* Bar = nullptr;
        QList<TAppBarItem*> Main;
        QList<TAppBarItem*> Secondary;
    };
    QList<TGroup> groups;
    // Captions are compared exactly. A tab made for one row is found again by the next row with
    // that caption.
    const auto tabNamed = [this](const QString& caption) {
        for (TAppRibbonTab* tab : FRibbon->TabList())
            if (tab->Caption() == caption)
                return tab;
        return AddTab(caption);
    };
    int placed = 0;
    TAppBarManager* manager = FRibbon->Manager();
    manager->BeginUpdate();
    FRibbon->BeginUpdate();
    for (const TAppRibbonLayoutRow& row : rows) {
        TAppRibbonTab* tab = tabNamed(row.Tab);
        TGroup* group = nullptr;
        for (TGroup& g : groups)
            if (g.Tab == tab && g.Bar->Caption() == row.Group)
                group = &g;
        // The pointer into the list is taken after the append and used only for this row, since a
        // later append may move the entries.
        if (!group) {
            TGroup g;
            g.Tab = tab;
            for (TAppBar* bar : tab->Groups())
                if (bar->Caption() == row.Group)
                    g.Bar = bar;
            if (!g.Bar)
                g.Bar = AddBar(row.Group);
            groups << g;
            group = &groups.last();
        }
        // Looked up after the group is made, so a row with an unknown item still creates its tab
        // and toolbar. Rows a (main) and b (secondary) in one group plus an unknown name in
        // another give two groups and return 2.
        TAppBarItem* item = manager->FindItem(row.Item);
        if (!item)
            continue;
        (row.Main ? group->Main : group->Secondary) << item;
        ++placed;
    }
    QList<TAppRibbonTab*> tabs;
    for (const TGroup& g : groups)
        if (!tabs.contains(g.Tab))
            tabs << g.Tab;
    // SetGroups places toolbars from position 0, so it needs all of a tab's toolbars in one call;
    // one call per group would put each new one in front of the last.
    for (TAppRibbonTab* tab : tabs) {
        QList<TAppBar*> bars;
        for (const TGroup& g : groups)
            if (g.Tab == tab)
                bars << g.Bar;
        SetGroups(tab, bars);
    }
    // An item listed in two ordinary groups ends up in the later one, because SetItems takes it
    // off the earlier toolbar. The returned count still includes both rows.
    for (const TGroup& g : groups)
        SetItems(g.Bar, g.Main, g.Secondary);
    FRibbon->EndUpdate();
    manager->EndUpdate();
    return placed;
}

TAppRibbonTab* TAppRibbonLayout::TabOf(const TAppRibbon* ribbon, const TAppBar* bar)
{
    if (!ribbon || !bar)
        return nullptr;
    for (TAppRibbonTab* tab : ribbon->TabList())
        if (tab->GroupIndex(bar) >= 0)
            return tab;
    return nullptr;
}

// Returns the first linked toolbar that is a group on one of this ribbon's tabs. Links in
// sub-items and on toolbars outside the tabs are passed over.
TAppBar* TAppRibbonLayout::BarOf(const TAppRibbon* ribbon, const TAppBarItem* item)
{
    if (!ribbon || !item)
        return nullptr;
    for (TAppBarItemLink* link : item->Links())
        if (TAppBar* bar = link->Bar(); bar && TabOf(ribbon, bar))
            return bar;
    return nullptr;
}

QList<TAppBar*> TAppRibbonLayout::GroupBars(const TAppRibbonTab* tab) { return tab ? tab->Groups() : QList<TAppBar*>(); }

QList<TAppBarItem*> TAppRibbonLayout::ItemsOf(const TAppBar* bar)
{
    QList<TAppBarItem*> items;
    if (!bar)
        return items;
    for (TAppBarItemLink* link : bar->Links().List())
        if (link->Item())
            items << link->Item();
    return items;
}

// Needs the exact set of levels, so a link with any other combination is neither main nor
// secondary.
bool TAppRibbonLayout::IsMain(const TAppBarItemLink* link) { return link && link->ViewLevels() == MainViewLevels; }

bool TAppRibbonLayout::IsSecondary(const TAppBarItemLink* link)
{
    return link && link->ViewLevels() == SecondaryViewLevels;
}

TAppBarItemLink* TAppRibbonLayout::LinkOf(const TAppBar* bar, const TAppBarItem* item)
{
    if (!bar)
        return nullptr;
    for (TAppBarItemLink* link : bar->Links().List())
        if (link->Item() == item)
            return link;
    return nullptr;
}

} // namespace vendaro
