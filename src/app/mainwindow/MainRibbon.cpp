/*
 * Turns a placed layout into ribbon controls: the tabs with their groups first, then the
 * application menu and the quick-access bar. All three draw their bar items from one lookup by
 * command id, which creates an item on first use and shares it with every later place. Ids without
 * a registered command are left out. The returned parts give access by id and also keep the order
 * in which things were built.
 */
#include "app/mainwindow/MainRibbon.h"

#include "ui/ribbon/AppRibbonLayout.h"

namespace vendaro {

QString MainRibbonItemName(const QString& commandId) { return QStringLiteral("btn") + commandId; }

TMainRibbonParts BuildMainRibbon(TAppRibbon* ribbon, const TMainPlacedRibbon& placed,
                                 const TMainCommandRegistry& commands, std::function<void(const QString& id)> run)
{
    TMainRibbonParts parts;
    TAppBarManager* manager = ribbon->Manager();
    const auto item = [&](const QString& id) -> TAppBarItem* {
        if (TAppBarItem* existing = parts.Items.value(id))
            return existing;
        const TMainCommand* command = commands.Find(id);
        if (!command)
            return nullptr;
        // The click handler holds its own copies of run and id, because it is called long after
        // this function has returned.
        TAppBarItem* created = manager->AddButton(MainRibbonItemName(id), command->Caption, command->Icon,
                                                  [run, id] {
                                                      if (run)
                                                          run(id);
                                                  },
                                                  command->Hint);
        parts.Items.insert(id, created);
        parts.ItemOrder.append(id);
        return created;
    };
    const auto items = [&](const QStringList& ids) {
        QList<TAppBarItem*> list;
        for (const QString& id : ids)
            if (TAppBarItem* found = item(id))
                list.append(found);
        return list;
    };

    manager->BeginUpdate();
    try {
        TAppRibbonLayout layout(ribbon);
        for (const TMainPlacedTab& tab : placed.Tabs) {
            TAppRibbonTab* tabItem = layout.AddTab(tab.Caption);
            tabItem->setObjectName(QStringLiteral("tab") + tab.Id);
            QList<TAppBar*> bars;
            for (const TMainPlacedGroup& group : tab.Groups) {
                TAppBar* bar = layout.AddBar(group.Caption);
                bar->setObjectName(QStringLiteral("bar") + group.Id);
                layout.SetItems(bar, items(group.Main), items(group.Secondary));
                bars.append(bar);
                parts.Groups.insert(group.Id, bar);
                parts.GroupList.append(bar);
            }
            layout.SetGroups(tabItem, bars);
            parts.Tabs.insert(tab.Id, tabItem);
            parts.TabList.append(tabItem);
        }
        // A separator is only remembered until the next item that exists. For A, separator,
        // separator, B, the item B begins one new group; a separator at the end of the list adds
        // nothing.
        bool separator = false;
        for (const QString& id : placed.ApplicationMenu) {
            if (id == MainMenuSeparator) {
                separator = true;
                continue;
            }
            if (TAppBarItem* menuItem = item(id)) {
                ribbon->ApplicationMenu()->Links().Add(menuItem)->SetBeginGroup(separator);
                separator = false;
            }
        }
        for (const QString& id : placed.QuickAccess)
            if (TAppBarItem* barItem = item(id))
                ribbon->QuickAccessToolbar()->Links().Add(barItem);
    } catch (...) {
        // Ends the update on failure as well, so the manager is not left in update mode when the
        // exception goes on to the caller.
        manager->EndUpdate();
        throw;
    }
    manager->EndUpdate();
    return parts;
}

} // namespace vendaro
