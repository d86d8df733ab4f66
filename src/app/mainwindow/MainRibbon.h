#pragma once
// The ribbon of the main window as built from the placed layout: the
// application menu ("Plik"), the quick-access bar, the tabs with their
// groups, and one item per registered command (a large or a small button,
// plus its entries in the menu and the bar). Items, groups and tabs are
// menu components, so the rights binding shows and hides them.
#include "app/mainwindow/MainRibbonLayout.h"
#include "core/users/MenuPermissions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace vendaro {

class TMainRibbon;
class TMainRibbonGroup;

// One command on the ribbon: its buttons (in a group, on the quick-access
// bar) and its entry in the application menu share one visibility.
class TMainRibbonItem : public TMenuComponent {
public:
    TMainRibbonItem(TMainRibbon* ribbon, const QString& id) : FRibbon(ribbon), FId(id) {}
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::BarItem; }
    QString ComponentName() const override { return FId; }
    QString ComponentClassName() const override { return QStringLiteral("TMainRibbonItem"); }
    bool IsVisible() const override { return FVisible; }
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    TMenuBarManager* BarManager() const override;

    const QString& Id() const { return FId; }
    QList<QAbstractButton*> Buttons() const { return FButtons; }
    QAction* MenuAction() const { return FMenuAction; }
    bool IsLarge() const { return FLarge; }

private:
    friend class TMainRibbon;
    TMainRibbon* FRibbon;
    QString FId;
    bool FVisible = true;
    bool FLarge = false;
    QList<QAbstractButton*> FButtons;
    QAction* FMenuAction = nullptr;
};

class TMainRibbonGroupItem : public TMenuComponent {
public:
    TMainRibbonGroupItem(TMainRibbon* ribbon, TMainRibbonGroup* widget, const QString& id)
        : FRibbon(ribbon), FWidget(widget), FId(id)
    {
    }
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::Bar; }
    QString ComponentName() const override { return FId; }
    QString ComponentClassName() const override { return QStringLiteral("TMainRibbonGroup"); }
    bool IsVisible() const override { return FVisible; }
    void SetVisible(bool visible) override;
    std::vector<TMenuComponent*> MenuChildren() const override;
    TMenuBarManager* BarManager() const override;

    const QString& Id() const { return FId; }
    TMainRibbonGroup* Widget() const { return FWidget; }

private:
    friend class TMainRibbon;
    TMainRibbon* FRibbon;
    TMainRibbonGroup* FWidget;
    QString FId;
    bool FVisible = true;
    std::vector<TMainRibbonItem*> FItems;
};

class TMainRibbonTab : public TMenuComponent {
public:
    TMainRibbonTab(TMainRibbon* ribbon, const QString& id, QWidget* page) : FRibbon(ribbon), FId(id), FPage(page) {}
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::RibbonTab; }
    QString ComponentName() const override { return FId; }
    QString ComponentClassName() const override { return QStringLiteral("TMainRibbonTab"); }
    bool IsVisible() const override { return FVisible; }
    void SetVisible(bool visible) override;
    std::vector<TMenuComponent*> MenuChildren() const override;
    TMenuRibbon* Ribbon() const override;

    const QString& Id() const { return FId; }
    QWidget* Page() const { return FPage; }

private:
    friend class TMainRibbon;
    TMainRibbon* FRibbon;
    QString FId;
    QWidget* FPage;
    bool FVisible = true;
    std::vector<TMainRibbonGroupItem*> FGroups;
};

// Groups the visibility changes of the ribbon into one re-layout.
class TMainRibbonBars : public TMenuBarManager {
public:
    explicit TMainRibbonBars(TMainRibbon* ribbon) : FRibbon(ribbon) {}
    QString ComponentName() const override { return QStringLiteral("bmMain"); }
    QString ComponentClassName() const override { return QStringLiteral("TMainRibbonBars"); }
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    TMainRibbon* FRibbon;
};

class TMainRibbon : public QWidget, public TMenuRibbon {
    Q_OBJECT
public:
    explicit TMainRibbon(QWidget* parent = nullptr);
    ~TMainRibbon() override;

    // Builds tabs, groups and items; a click of an item calls `run` with its id.
    void Build(const TMainPlacedRibbon& placed, const TMainCommandRegistry& commands,
               std::function<void(const QString& id)> run);

    TMainRibbonItem* Item(const QString& id) const { return FItems.value(id); }
    TMainRibbonGroupItem* Group(const QString& id) const { return FGroupsById.value(id); }
    TMainRibbonTab* Tab(const QString& id) const { return FTabsById.value(id); }
    QList<TMainRibbonGroupItem*> GroupList() const { return FGroupList; }
    QList<TMainRibbonTab*> TabList() const { return FTabList; }
    QStringList ItemIds() const { return FItemOrder; }
    // The caption of a tab or group ("" for none).
    QString Caption(const TMenuComponent* component) const;
    // A click of the item, as the user would (nothing when hidden).
    bool Click(const QString& id);

    QToolButton* ApplicationButton() const { return FAppButton; }
    QMenu* ApplicationMenu() const { return FAppMenu; }
    QTabBar* TabBar() const { return FTabBar; }
    QString ActiveTabId() const;
    bool SetActiveTabId(const QString& id);

    // TMenuComponent (the ribbon itself).
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::Ribbon; }
    QString ComponentName() const override { return QStringLiteral("rbMain"); }
    QString ComponentClassName() const override { return QStringLiteral("TMainRibbon"); }
    // TMenuRibbon.
    void BeginUpdate() override;
    void EndUpdate() override;
    TMenuComponent* ActiveTab() const override;
    void SetActiveTab(TMenuComponent* tab) override;
    std::vector<TMenuComponent*> Tabs() const override;
    TMenuBarManager* RibbonBarManager() const override { return FBars.get(); }

    // Re-lays out what visibility changed (after an update).
    void Relayout();

private:
    QToolButton* NewButton(const TMainCommand& command, bool large, QWidget* parent);
    void AddItemButtons(TMainRibbonGroup* group, TMainRibbonGroupItem* groupItem, const TMainPlacedGroup& placed,
                        const TMainCommandRegistry& commands);
    TMainRibbonItem* EnsureItem(const TMainCommand& command);
    void ShowPage(int tabIndex);

    std::function<void(const QString&)> FRun;
    QToolButton* FAppButton = nullptr;
    QMenu* FAppMenu = nullptr;
    QTabBar* FTabBar = nullptr;
    QHBoxLayout* FQuickAccess = nullptr;
    QStackedWidget* FPages = nullptr;
    QHash<QString, TMainRibbonItem*> FItems;
    QStringList FItemOrder;
    QHash<QString, TMainRibbonGroupItem*> FGroupsById;
    QHash<QString, TMainRibbonTab*> FTabsById;
    QList<TMainRibbonGroupItem*> FGroupList;
    QList<TMainRibbonTab*> FTabList;
    std::vector<std::unique_ptr<TMenuComponent>> FOwned;
    std::unique_ptr<TMainRibbonBars> FBars;
    int FUpdateCount = 0;
};

// The widget of one ribbon group: its buttons above, its caption below.
class TMainRibbonGroup : public QWidget {
    Q_OBJECT
public:
    TMainRibbonGroup(const QString& caption, QWidget* parent);
    QHBoxLayout* Content() const { return FContent; }
    QString Caption() const { return FCaption; }

private:
    QString FCaption;
    QHBoxLayout* FContent;
};

} // namespace vendaro
