#pragma once
// The main window's ribbon: tabs, each with groups of large and small
// buttons, an application menu ("Plik"), a quick-access bar and a bar at the
// right end of the tab row. As in the desktop programs it stands for, the
// commands are items of a bar manager; an item appears on a toolbar through
// a link, and a ribbon group shows one toolbar. A group whose toolbar has no
// visible item hides itself, and so does a tab without a shown group.
//
// Items, toolbars and tabs implement the menu-component interface of the
// users engine, so the menu permissions hide what the user may not use.
#include "core/users/MenuPermissions.h"
#include "ui/framework/AppIcons.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QMenu;
class QTabBar;
class QToolButton;

namespace vendaro {

class TAppBar;
class TAppBarItem;
class TAppBarSubItem;
class TAppRibbon;
class TAppRibbonTab;

// When an item is shown.
enum TAppBarItemVisible { ivNever, ivInCustomizing, ivNotInCustomizing, ivAlways };

// The sizes the ribbon may give an item on a toolbar.
enum TAppBarViewLevel : unsigned {
    ivlLargeIconWithText = 1,
    ivlSmallIconWithText = 2,
    ivlSmallIcon = 4,
    ivlLargeControlOnly = 8,
};
using TAppBarViewLevels = unsigned;
// A main item stays large; a secondary item may shrink as the window narrows.
inline constexpr TAppBarViewLevels MainViewLevels = ivlLargeIconWithText;
inline constexpr TAppBarViewLevels SecondaryViewLevels = ivlLargeIconWithText | ivlSmallIconWithText | ivlSmallIcon;

// The place of an item on a toolbar or in a drop-down item.
class TAppBarItemLink {
public:
    TAppBarItem* Item() const { return FItem; }
    // The toolbar that holds the link, or null for a link of a drop-down item.
    TAppBar* Bar() const;
    // The drop-down item that holds the link, or null.
    TAppBarSubItem* Parent() const;
    QObject* Owner() const { return FOwner; }
    TAppBarViewLevels ViewLevels() const { return FViewLevels; }
    void SetViewLevels(TAppBarViewLevels levels);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    bool BeginGroup() const { return FBeginGroup; }
    void SetBeginGroup(bool begin);

private:
    friend class TAppBarLinks;
    TAppBarItemLink(TAppBarItem* item, QObject* owner) : FItem(item), FOwner(owner) {}
    void Changed();
    TAppBarItem* FItem;
    QObject* FOwner;
    TAppBarViewLevels FViewLevels = 0;
    bool FVisible = true;
    bool FBeginGroup = false;
};

// The links of a toolbar or of a drop-down item, in order (owned).
class TAppBarLinks {
public:
    explicit TAppBarLinks(QObject* owner) : FOwner(owner) {}
    ~TAppBarLinks();
    const QList<TAppBarItemLink*>& List() const { return FLinks; }
    int Count() const { return int(FLinks.size()); }
    TAppBarItemLink* At(int index) const { return FLinks.value(index); }
    int IndexOf(const TAppBarItemLink* link) const { return int(FLinks.indexOf(const_cast<TAppBarItemLink*>(link))); }
    // A new link at the index (at the end for a negative index).
    TAppBarItemLink* Add(TAppBarItem* item, int index = -1);
    void Remove(TAppBarItemLink* link);
    void Move(TAppBarItemLink* link, int index);
    // Drops the links of an item that is going away.
    void ForgetItem(TAppBarItem* item);
    void Clear();

private:
    QObject* FOwner;
    QList<TAppBarItemLink*> FLinks;
};

class TAppBarManager : public QObject, public TMenuBarManager {
    Q_OBJECT
public:
    using TItemClick = std::function<void(TAppBarItem*)>;

    explicit TAppBarManager(QWidget* owner);
    ~TAppBarManager() override;

    // The window that holds the bars (the main window), or null.
    QWidget* Owner() const { return FOwner; }

    TAppBarItem* AddButton(const QString& name, const QString& caption, std::optional<TAppIcon> icon = std::nullopt,
                           std::function<void()> onClick = nullptr, const QString& hint = QString());
    TAppBarSubItem* AddSubItem(const QString& name, const QString& caption,
                               std::optional<TAppIcon> icon = std::nullopt);
    TAppBar* AddToolbar(const QString& caption);
    QList<TAppBarItem*> Items() const;
    QList<TAppBar*> Bars() const;
    TAppBarItem* FindItem(const QString& name) const;
    // The ribbons shown with this manager.
    QList<TAppRibbon*> Ribbons() const;
    // Every toolbar except the quick-access, tab-area and application-menu
    // bars of its ribbons.
    bool IsOrdinaryBar(const TAppBar* bar) const;

    // The handler of every item click, before the item's own action; a unit
    // that installs its own keeps the previous one and calls it.
    TItemClick OnClickItem;

    void BeginUpdate() override;
    void EndUpdate() override;
    bool IsUpdating() const { return FUpdateCount > 0; }

    QString ComponentName() const override { return objectName(); }
    QString ComponentClassName() const override { return QStringLiteral("TAppBarManager"); }

    // A change of items, links or toolbars; told at once, or once at the end
    // of an update.
    void NotifyChanged();

signals:
    void Changed();

private:
    friend class TAppRibbon;
    friend class TAppBarItem;
    friend class TAppBar;
    void ItemGone(TAppBarItem* item);
    void BarGone(TAppBar* bar);

    QPointer<QWidget> FOwner;
    QList<QPointer<TAppBarItem>> FItems;
    QList<QPointer<TAppBar>> FBars;
    QList<QPointer<TAppRibbon>> FRibbons;
    int FUpdateCount = 0;
    bool FPending = false;
};

class TAppBarItem : public QObject, public TMenuComponent {
    Q_OBJECT
public:
    ~TAppBarItem() override;

    TAppBarManager* Manager() const { return FManager; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    QIcon Icon() const { return FIcon; }
    void SetIcon(const QIcon& icon);
    void SetAppIcon(TAppIcon icon);
    TAppBarItemVisible Visibility() const { return FVisibility; }
    void SetVisibility(TAppBarItemVisible visibility);
    bool Enabled() const { return FEnabled; }
    // A check button stays pressed (Down) after a click, until clicked again.
    bool Checkable() const { return FCheckable; }
    void SetCheckable(bool checkable);
    bool Down() const { return FDown; }
    void SetDown(bool down);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    std::function<void()> OnClick;

    // A user's click: the manager's item-click handler, the pressed state of
    // a check button, then the item's own action. Nothing for a disabled item.
    void Click();
    // The same click made by the program.
    void DirectClick() { Click(); }
    // The links of this item on every toolbar and drop-down item.
    QList<TAppBarItemLink*> Links() const;

    // Menu component.
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::BarItem; }
    QString ComponentName() const override { return objectName(); }
    QString ComponentClassName() const override { return QStringLiteral("TAppBarButton"); }
    bool IsVisible() const override { return FVisibility == ivAlways || FVisibility == ivNotInCustomizing; }
    void SetVisible(bool visible) override { SetVisibility(visible ? ivAlways : ivNever); }
    void SetEnabled(bool enabled) override;
    TMenuBarManager* BarManager() const override { return FManager; }

signals:
    void Changed();
    void Clicked();

protected:
    friend class TAppBarManager;
    TAppBarItem(TAppBarManager* manager, const QString& name, const QString& caption);

    TAppBarManager* FManager;
    QString FCaption;
    QString FHint;
    QIcon FIcon;
    TAppBarItemVisible FVisibility = ivAlways;
    bool FEnabled = true;
    bool FCheckable = false;
    bool FDown = false;
    int FTag = 0;
};

// An item that opens a list of items.
class TAppBarSubItem : public TAppBarItem {
    Q_OBJECT
public:
    ~TAppBarSubItem() override;
    TAppBarLinks& Links() { return FLinks; }
    const TAppBarLinks& Links() const { return FLinks; }

    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::BarSubItem; }
    QString ComponentClassName() const override { return QStringLiteral("TAppBarSubItem"); }
    std::vector<TMenuComponent*> MenuChildren() const override;

private:
    friend class TAppBarManager;
    TAppBarSubItem(TAppBarManager* manager, const QString& name, const QString& caption);
    TAppBarLinks FLinks;
};

// A toolbar; a ribbon group shows one.
class TAppBar : public QObject, public TMenuComponent {
    Q_OBJECT
public:
    ~TAppBar() override;

    TAppBarManager* Manager() const { return FManager; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    bool IsVisible() const override { return FVisible; }
    void SetVisible(bool visible) override;
    TAppBarLinks& Links() { return FLinks; }
    const TAppBarLinks& Links() const { return FLinks; }
    // A link shown: the link is visible and its item is visible.
    int ShownLinkCount() const;

    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::Bar; }
    QString ComponentName() const override { return objectName(); }
    QString ComponentClassName() const override { return QStringLiteral("TAppBar"); }
    std::vector<TMenuComponent*> MenuChildren() const override;
    TMenuBarManager* BarManager() const override { return FManager; }

private:
    friend class TAppBarManager;
    TAppBar(TAppBarManager* manager, const QString& caption);
    TAppBarManager* FManager;
    QString FCaption;
    bool FVisible = true;
    TAppBarLinks FLinks;
};

class TAppRibbonTab : public QObject, public TMenuComponent {
    Q_OBJECT
public:
    ~TAppRibbonTab() override;

    TAppRibbon* RibbonControl() const { return FRibbon; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    bool IsVisible() const override { return FVisible; }
    void SetVisible(bool visible) override;
    // The toolbars of the tab's groups, in group order.
    QList<TAppBar*> Groups() const;
    int GroupCount() const { return int(FGroups.size()); }
    int GroupIndex(const TAppBar* bar) const;
    // A new group showing the toolbar at the index (at the end when beyond).
    void InsertGroup(TAppBar* bar, int index = -1);
    void RemoveGroupAt(int index);
    void MoveGroup(int from, int to);
    // Shown: visible, with at least one shown group.
    bool IsShown() const;

    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::RibbonTab; }
    QString ComponentName() const override { return objectName(); }
    QString ComponentClassName() const override { return QStringLiteral("TAppRibbonTab"); }
    std::vector<TMenuComponent*> MenuChildren() const override;
    TMenuRibbon* Ribbon() const override;

private:
    friend class TAppRibbon;
    TAppRibbonTab(TAppRibbon* ribbon, const QString& caption);
    void Changed();
    TAppRibbon* FRibbon;
    QString FCaption;
    bool FVisible = true;
    QList<QPointer<TAppBar>> FGroups;
};

class TAppRibbon : public QWidget, public TMenuRibbon {
    Q_OBJECT
public:
    // The manager may be null (a ribbon that cannot hold items yet).
    TAppRibbon(TAppBarManager* manager, QWidget* parent);
    ~TAppRibbon() override;

    TAppBarManager* Manager() const { return FManager.data(); }
    TAppRibbonTab* AddTab(const QString& caption);
    void RemoveTab(TAppRibbonTab* tab);
    QList<TAppRibbonTab*> TabList() const;
    int TabIndex(const TAppRibbonTab* tab) const;
    void MoveTab(TAppRibbonTab* tab, int index);
    QList<TAppRibbonTab*> ShownTabs() const;
    // A toolbar is a shown group: visible and with a shown item.
    static bool IsGroupShown(const TAppBar* bar);

    TAppBar* QuickAccessToolbar() const { return FQuickAccess; }
    TAppBar* TabAreaToolbar() const { return FTabArea; }
    TAppBar* TabAreaSearchToolbar() const { return FTabAreaSearch; }
    // The items of the application menu, behind the "Plik" button.
    TAppBar* ApplicationMenu() const { return FApplicationMenu; }
    bool IsSpecialBar(const TAppBar* bar) const;

    // The tab shown: the chosen one when it is shown, else the first shown.
    TAppRibbonTab* ActiveRibbonTab() const;
    void SetActiveRibbonTab(TAppRibbonTab* tab);

    // Menu ribbon.
    void BeginUpdate() override;
    void EndUpdate() override;
    TMenuComponent* ActiveTab() const override { return ActiveRibbonTab(); }
    void SetActiveTab(TMenuComponent* tab) override;
    std::vector<TMenuComponent*> Tabs() const override;
    TMenuBarManager* RibbonBarManager() const override { return FManager.data(); }
    QString ComponentName() const override { return objectName(); }
    QString ComponentClassName() const override { return QStringLiteral("TAppRibbon"); }
    bool IsVisible() const override { return isVisible(); }

    // Builds the widgets again now (otherwise it happens after the event).
    void RebuildNow();
    // The buttons that show an item in the shown tab, the quick-access and
    // the tab-area bars.
    QList<QToolButton*> ButtonsOf(const TAppBarItem* item) const;
    QTabBar* TabBar() const { return FTabBar; }
    QToolButton* ApplicationButton() const { return FApplicationButton; }
    QMenu* ApplicationMenuPopup() const { return FApplicationPopup; }
    QWidget* GroupPanel() const { return FPanel; }
    // The group widgets of the shown tab.
    QList<QWidget*> GroupWidgets() const;

signals:
    void ActiveTabChanged(vendaro::TAppRibbonTab* tab);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TAppRibbonTab;
    void ScheduleRebuild();
    void Rebuild();
    void BuildTabRow();
    void BuildGroups();
    QToolButton* MakeButton(TAppBarItem* item, QWidget* parent, bool large, bool textShown);
    QWidget* MakeGroup(TAppBar* bar);
    void UpdateItemButtons(TAppBarItem* item);
    void TabGone(TAppRibbonTab* tab);

    QPointer<TAppBarManager> FManager;
    QList<QPointer<TAppRibbonTab>> FTabs;
    QPointer<TAppRibbonTab> FChosen;
    TAppBar* FQuickAccess = nullptr;
    TAppBar* FTabArea = nullptr;
    TAppBar* FTabAreaSearch = nullptr;
    TAppBar* FApplicationMenu = nullptr;
    int FUpdateCount = 0;
    bool FRebuildQueued = false;
    bool FBuilding = false;

    QHBoxLayout* FTabRow = nullptr;
    QToolButton* FApplicationButton = nullptr;
    QMenu* FApplicationPopup = nullptr;
    QWidget* FQuickAccessHost = nullptr;
    QTabBar* FTabBar = nullptr;
    QWidget* FTabAreaHost = nullptr;
    QWidget* FPanel = nullptr;
    QList<TAppRibbonTab*> FTabBarTabs;
    QList<QPair<QPointer<TAppBarItem>, QPointer<QToolButton>>> FButtons;
};

} // namespace vendaro
