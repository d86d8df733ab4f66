#pragma once
// The shape of the main window's ribbon as data: every item the program has
// (its caption and the right that shows it), the tabs in their order, the
// groups of each tab, and the main (always large) and secondary (may shrink)
// items of each group, plus the application menu and the quick-access bar.
// Modules register commands under the item ids; the builder places what was
// registered and skips the rest, so a module adds its commands without
// touching the main window.
#include "ui/main/MainCommands.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// One ribbon item as the program knows it before any module registers it.
struct TMainItemSpec {
    QString Id;
    QString Caption;
    TMainCommandAccess Access = caKey;
    QString FunctionCode;  // empty for a module whose catalogue decides (payroll, trips)
    TUserPermission Level = upView;
    QStringList PinAliases;
};

struct TMainGroupSpec {
    QString Id;
    QString Caption;
    QStringList Main;       // large items, in order
    QStringList Secondary;  // items the ribbon may shrink, in order
    // The items are the commands registered for the group, in their order
    // (the payroll and books catalogues build them).
    bool FromCommands = false;
};

struct TMainTabSpec {
    QString Id;
    QString Caption;
    QStringList Groups;
};

struct TMainRibbonLayoutSpec {
    QList<TMainTabSpec> Tabs;      // in their final order
    QList<TMainGroupSpec> Groups;
    QStringList ApplicationMenu;   // item ids; "-" is a separator
    QStringList QuickAccess;

    const TMainGroupSpec* FindGroup(const QString& id) const;
    const TMainTabSpec* FindTab(const QString& id) const;
    // The group that places the item, or null.
    const TMainGroupSpec* GroupOfItem(const QString& itemId) const;
};

inline const QString MainMenuSeparator = QStringLiteral("-");

// Every ribbon item of the program, in the order of the rights binding.
const QList<TMainItemSpec>& MainItemCatalogue();
const TMainItemSpec* FindMainItem(const QString& id);
// A command pre-filled from the item: id, caption, right and pin aliases.
// Raises EArgumentError for an id the catalogue does not know.
TMainCommand MainCommandTemplate(const QString& id);

// The program's ribbon.
const TMainRibbonLayoutSpec& MainRibbonLayout();

// --- the layout for the registered commands -----------------------------------

struct TMainPlacedGroup {
    QString Id;
    QString Caption;
    QStringList Main;
    QStringList Secondary;
    bool IsEmpty() const { return Main.isEmpty() && Secondary.isEmpty(); }
};

struct TMainPlacedTab {
    QString Id;
    QString Caption;
    QList<TMainPlacedGroup> Groups;
};

struct TMainPlacedRibbon {
    QList<TMainPlacedTab> Tabs;
    QStringList ApplicationMenu;  // separators kept only between items
    QStringList QuickAccess;
    // Registered commands that no group, menu or bar places.
    QStringList Unplaced;

    const TMainPlacedTab* FindTab(const QString& id) const;
    const TMainPlacedGroup* FindGroup(const QString& id) const;
};

// Places the registered commands: items of the layout that were not
// registered are skipped; a registered command that names a group the layout
// does not list it in is added to that group's secondary items (or main items
// for a group built from commands); groups without items and tabs without
// groups are left out, except the tabs named in `keepTabs`.
TMainPlacedRibbon PlaceMainRibbon(const TMainRibbonLayoutSpec& layout, const TMainCommandRegistry& commands,
                                  const QStringList& keepTabs = {});

} // namespace vendaro
