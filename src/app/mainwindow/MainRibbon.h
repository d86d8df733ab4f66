#pragma once
// Builds the main window's ribbon from the placed layout: one bar item per
// registered command (named "btn" and its id, so pins and aliases find it),
// the tabs in their order with their groups, the main items large and the
// secondary ones free to shrink, the application menu ("Plik") with its
// separators, and the quick-access bar.
#include "ui/main/MainRibbonLayout.h"
#include "ui/ribbon/AppRibbon.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

struct TMainRibbonParts {
    QHash<QString, TAppBarItem*> Items; // by command id
    QStringList ItemOrder;
    QHash<QString, TAppBar*> Groups;    // by group id
    QList<TAppBar*> GroupList;
    QHash<QString, TAppRibbonTab*> Tabs; // by tab id
    QList<TAppRibbonTab*> TabList;
};

// The name of a command's bar item: "btn" and the command id.
QString MainRibbonItemName(const QString& commandId);

// A click of an item calls `run` with its command id.
TMainRibbonParts BuildMainRibbon(TAppRibbon* ribbon, const TMainPlacedRibbon& placed,
                                 const TMainCommandRegistry& commands, std::function<void(const QString& id)> run);

} // namespace vendaro
