#pragma once
// Ties the command items of menus, ribbons and bars to the rights model: each
// item is bound once to a function key and level, to administrators, or to a
// condition; containers (submenus, bar sub-items, bars, ribbon tabs) disappear
// when none of their items is left. The windows layer implements the small
// component interface below for its ribbon, bars, menus, actions and controls.
#include "core/users/User.h"

#include <QString>
#include <functional>
#include <vector>

namespace vendaro {

class TMenuPermissions;
class TMenuBarManager;
class TMenuRibbon;

enum class TMenuComponentKind {
    Action,     // a command shared by menu items and buttons
    MenuItem,   // a menu item; with children it is a submenu
    BarItem,    // a button or other item of a bar or ribbon group
    BarSubItem, // a bar item that opens a list of items
    Control,    // any other control
    Bar,        // a toolbar (a ribbon group shows one)
    RibbonTab,
    Ribbon,
    BarManager,
    Other,
};

// A component that menu permissions can bind, resolve or update. It tells the
// permission objects that watch it when it is destroyed, so that they forget it.
class TMenuComponent {
public:
    TMenuComponent() = default;
    TMenuComponent(const TMenuComponent&) = delete;
    TMenuComponent& operator=(const TMenuComponent&) = delete;
    virtual ~TMenuComponent();

    virtual TMenuComponentKind MenuKind() const = 0;
    virtual QString ComponentName() const = 0;
    virtual QString ComponentClassName() const = 0;

    // Visible of actions, menu items, bars, ribbon tabs and controls; for bar
    // items: shown always or whenever not customising.
    virtual bool IsVisible() const { return false; }
    virtual void SetVisible(bool visible) { Q_UNUSED(visible); }
    virtual void SetEnabled(bool enabled) { Q_UNUSED(enabled); }
    // A separator line of a submenu.
    virtual bool IsSeparator() const { return false; }
    // The action of a menu item or bar item, when it has one.
    virtual TMenuComponent* LinkedAction() const { return nullptr; }
    // Children of a container: a submenu's items; the items of a bar's or bar
    // sub-item's visible links; the toolbars of a ribbon tab's groups.
    virtual std::vector<TMenuComponent*> MenuChildren() const { return {}; }
    // Bar items and bars: their bar manager.
    virtual TMenuBarManager* BarManager() const { return nullptr; }
    // Ribbon tabs: their ribbon.
    virtual TMenuRibbon* Ribbon() const { return nullptr; }

    void FreeNotification(TMenuPermissions* observer);
    void RemoveFreeNotification(TMenuPermissions* observer);

private:
    std::vector<TMenuPermissions*> FObservers;
};

// Groups many visibility changes into one rebuild.
class TMenuBarManager : public TMenuComponent {
public:
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::BarManager; }
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

class TMenuRibbon : public TMenuComponent {
public:
    TMenuComponentKind MenuKind() const override { return TMenuComponentKind::Ribbon; }
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual TMenuComponent* ActiveTab() const = 0;
    virtual void SetActiveTab(TMenuComponent* tab) = 0;
    // All tabs in tab order.
    virtual std::vector<TMenuComponent*> Tabs() const = 0;
    virtual TMenuBarManager* RibbonBarManager() const = 0;
};

enum TMenuPermissionMode {
    mpHide,    // items the user may not use are hidden, containers follow
    mpDisable, // items are enabled or disabled; nothing is hidden
};

struct TMenuPermissionBinding {
    TMenuComponent* Item = nullptr;
    QString FunctionCode;              // empty for administrator-only and condition-only bindings
    TUserPermission Permission = upView;
    bool AdminOnly = false;
    std::function<bool()> Condition;   // asked only when the rights already allow the item

    bool IsVisibleFor(const TUser& user) const;
};

struct TMenuPermissionRibbonTab {
    TMenuRibbon* Ribbon = nullptr;
    TMenuComponent* Preferred = nullptr; // the tab the user chose
    TMenuComponent* LastSet = nullptr;   // the tab this object made active last
};

class TMenuPermissions {
public:
    TMenuPermissions() = default;
    TMenuPermissions(const TMenuPermissions&) = delete;
    TMenuPermissions& operator=(const TMenuPermissions&) = delete;
    ~TMenuPermissions();

    void Bind(TMenuComponent* item, const QString& functionCode, TUserPermission permission);
    void Bind(TMenuComponent* item, const QString& functionCode, TUserPermission permission,
              std::function<bool()> condition);
    void BindAdminOnly(TMenuComponent* item);
    void BindCondition(TMenuComponent* item, std::function<bool()> condition);
    void Unbind(TMenuComponent* item);
    void AddContainer(TMenuComponent* container);
    // Removes bindings and containers; the tab memory stays.
    void Clear();
    bool IsBound(TMenuComponent* item) const;

    // The bound items and the containers that would be visible for the user.
    std::vector<TMenuComponent*> VisibleItems(const TUser& user) const;
    void Apply(const TUser& user);

    TMenuComponent* ChosenTab(TMenuRibbon* ribbon);
    void SetChosenTab(TMenuRibbon* ribbon, TMenuComponent* tab);

    const std::vector<TMenuPermissionBinding>& Bindings() const { return FBindings; }
    // Raises ERangeError outside 0..Count-1.
    const TMenuPermissionBinding& Binding(int index) const;
    const std::vector<TMenuComponent*>& Containers() const { return FContainers; }
    TMenuPermissionMode Mode() const { return FMode; }
    void SetMode(TMenuPermissionMode mode) { FMode = mode; }

    static bool IsSupportedItem(const TMenuComponent* component);
    static bool IsSupportedContainer(const TMenuComponent* component);
    static bool IsItemVisible(const TMenuComponent* component);

    // Called by a watched component while it is destroyed.
    void Notification(TMenuComponent* removed);

private:
    using TVisibleMap = std::vector<std::pair<const TMenuComponent*, bool>>;

    void AddBinding(TMenuPermissionBinding binding);
    void Watch(TMenuComponent* component);
    int IndexOfBinding(const TMenuComponent* item) const;
    bool IsContainer(const TMenuComponent* component) const;
    TVisibleMap VisibleMap(const TUser& user) const;
    TMenuPermissionRibbonTab& RibbonEntry(TMenuRibbon* ribbon);
    // Points a tab memory at a tab, watching the tab so that its end clears the memory.
    void SetTabRef(TMenuComponent*& ref, TMenuComponent* tab);

    std::vector<TMenuPermissionBinding> FBindings;
    std::vector<TMenuComponent*> FContainers;
    TMenuPermissionMode FMode = mpHide;
    std::vector<TMenuPermissionRibbonTab> FRibbonTabs;
    std::vector<TMenuComponent*> FWatched;
};

} // namespace vendaro
