/*
 * Decides which menu, bar and ribbon components a user sees or can use, and pushes that decision
 * into them. Bindings and containers are registered first; Apply then builds one visibility map
 * for the user, changes what differs and puts each ribbon concerned on a suitable tab, or in the
 * disable mode only enables and disables the bound items. VisibleItems reads the same map without
 * changing a component. The stored component pointers are not owned: each one is watched, and a
 * component's destructor reports back so that they are dropped.
 */
#include "core/users/MenuPermissions.h"

#include "base/Format.h"

#include <algorithm>

namespace vendaro {

// ---------------------------------------------------------------------------
// Components

TMenuComponent::~TMenuComponent()
{
    // The observers may unwatch while they are told; work on a copy.
    const std::vector<TMenuPermissions*> observers = std::move(FObservers);
    // A moved-from vector has no guaranteed content, so it is emptied before an observer can call
    // RemoveFreeNotification on it.
    FObservers.clear();
    for (TMenuPermissions* observer : observers)
        observer->Notification(this);
}

void TMenuComponent::FreeNotification(TMenuPermissions* observer)
{
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TMenuComponent::RemoveFreeNotification(TMenuPermissions* observer)
{
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

// ---------------------------------------------------------------------------
// Bindings

bool TMenuPermissionBinding::IsVisibleFor(const TUser& user) const
{
    // AdminOnly wins over a function code, and a binding with neither asks only that the user is
    // active. An inactive administrator is refused an AdminOnly item.
    bool result;
    if (AdminOnly)
        result = user.IsAdmin && user.IsActive;
    else if (!FunctionCode.isEmpty())
        result = user.HasPermission(FunctionCode, Permission);
    else
        result = user.IsActive;
    // The condition can only narrow the result, never grant what the rights refuse. Calling an
    // empty std::function would throw, hence the test.
    if (result && Condition)
        result = Condition();
    return result;
}

TMenuPermissions::~TMenuPermissions()
{
    // Components may outlive this object; without this their destructors would call Notification
    // on a dead observer.
    for (TMenuComponent* component : FWatched)
        component->RemoveFreeNotification(this);
}

bool TMenuPermissions::IsSupportedItem(const TMenuComponent* component)
{
    if (!component)
        return false;
    // Bars and ribbon tabs are missing here: they cannot be bound to a right and take part only as
    // containers.
    switch (component->MenuKind()) {
    case TMenuComponentKind::Action:
    case TMenuComponentKind::MenuItem:
    case TMenuComponentKind::BarItem:
    case TMenuComponentKind::BarSubItem:
    case TMenuComponentKind::Control:
        return true;
    default:
        return false;
    }
}

bool TMenuPermissions::IsSupportedContainer(const TMenuComponent* component)
{
    if (!component)
        return false;
    // MenuItem and BarSubItem pass both tests, so such a component may be bound and be a container
    // too; VisibleMap then combines the two.
    switch (component->MenuKind()) {
    case TMenuComponentKind::MenuItem:
    case TMenuComponentKind::BarSubItem:
    case TMenuComponentKind::Bar:
    case TMenuComponentKind::RibbonTab:
        return true;
    default:
        return false;
    }
}

bool TMenuPermissions::IsItemVisible(const TMenuComponent* component)
{
    // Only the kinds this object binds or hides count; anything else is not shown by it.
    return (IsSupportedItem(component) || IsSupportedContainer(component)) && component->IsVisible();
}

void TMenuPermissions::Bind(TMenuComponent* item, const QString& functionCode, TUserPermission permission)
{
    Bind(item, functionCode, permission, {});
}

void TMenuPermissions::Bind(TMenuComponent* item, const QString& functionCode, TUserPermission permission,
                            std::function<bool()> condition)
{
    TMenuPermissionBinding binding;
    // The emptiness test follows the normalisation on purpose: a binding stored with an empty code
    // would fall through to the last branch of IsVisibleFor and be open to every active user.
    binding.FunctionCode = NormalizeFunctionCode(functionCode);
    if (binding.FunctionCode.isEmpty())
        throw EArgumentError(QStringLiteral("Nie podano kodu funkcji programu dla pozycji menu."));
    binding.Item = item;
    binding.Permission = permission;
    binding.Condition = std::move(condition);
    AddBinding(std::move(binding));
}

void TMenuPermissions::BindAdminOnly(TMenuComponent* item)
{
    TMenuPermissionBinding binding;
    binding.Item = item;
    binding.AdminOnly = true;
    AddBinding(std::move(binding));
}

void TMenuPermissions::BindCondition(TMenuComponent* item, std::function<bool()> condition)
{
    // Without a condition the binding would show the item to every active user, so an empty one is
    // refused.
    if (!condition)
        throw EArgumentNilError(QStringLiteral("Nie podano warunku widoczności pozycji menu."));
    TMenuPermissionBinding binding;
    binding.Item = item;
    binding.Condition = std::move(condition);
    AddBinding(std::move(binding));
}

void TMenuPermissions::AddBinding(TMenuPermissionBinding binding)
{
    // Tested before the kind, because IsSupportedItem also answers false for null and the message
    // there dereferences the item.
    if (!binding.Item)
        throw EArgumentNilError(QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem."));
    if (!IsSupportedItem(binding.Item))
        throw EArgumentError(Format(QStringLiteral("Pozycja \"%s\" (%s) nie może być powiązana z uprawnieniem - "
                                                   "obsługiwane są akcje, pozycje menu, elementy pasków i wstążki "
                                                   "oraz kontrolki."),
                                    binding.Item->ComponentName(), binding.Item->ComponentClassName()));
    const int index = IndexOfBinding(binding.Item);
    if (index >= 0) {
        // A second binding replaces the first in its place, so FBindings holds at most one per
        // item; the item is already watched.
        FBindings[size_t(index)] = std::move(binding);
        return;
    }
    Watch(binding.Item);
    FBindings.push_back(std::move(binding));
}

void TMenuPermissions::Unbind(TMenuComponent* item)
{
    // The item stays in FWatched, since it may still be a container, and its present visibility is
    // left as it is.
    const int index = IndexOfBinding(item);
    if (index >= 0)
        FBindings.erase(FBindings.begin() + index);
}

void TMenuPermissions::AddContainer(TMenuComponent* container)
{
    if (!container)
        throw EArgumentNilError(QStringLiteral("Nie podano kontenera menu."));
    if (!IsSupportedContainer(container))
        throw EArgumentError(Format(QStringLiteral("Komponent \"%s\" (%s) nie jest obsługiwanym kontenerem menu - "
                                                   "obsługiwane są podmenu, rozwijane elementy pasków, paski "
                                                   "i zakładki wstążki."),
                                    container->ComponentName(), container->ComponentClassName()));
    if (IsContainer(container))
        return;
    Watch(container);
    FContainers.push_back(container);
}

void TMenuPermissions::Clear()
{
    // FWatched is kept: the tab memory still points at ribbons and tabs whose end must be
    // reported.
    FBindings.clear();
    FContainers.clear();
}

bool TMenuPermissions::IsBound(TMenuComponent* item) const
{
    return IndexOfBinding(item) >= 0;
}

const TMenuPermissionBinding& TMenuPermissions::Binding(int index) const
{
    if (index < 0 || index >= int(FBindings.size()))
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy powiązań menu (0..%d)."), index,
                                 int(FBindings.size()) - 1));
    return FBindings[size_t(index)];
}

void TMenuPermissions::Watch(TMenuComponent* component)
{
    if (std::find(FWatched.begin(), FWatched.end(), component) != FWatched.end())
        return;
    component->FreeNotification(this);
    FWatched.push_back(component);
}

int TMenuPermissions::IndexOfBinding(const TMenuComponent* item) const
{
    for (size_t i = 0; i < FBindings.size(); ++i)
        if (FBindings[i].Item == item)
            return int(i);
    return -1;
}

bool TMenuPermissions::IsContainer(const TMenuComponent* component) const
{
    return std::find(FContainers.begin(), FContainers.end(), component) != FContainers.end();
}

// Runs from the component's base destructor, when its derived part is already gone, so removed may
// only be compared as a pointer; none of its virtual methods may be called. A destroyed ribbon
// loses its whole entry, a destroyed tab only the references to it.
void TMenuPermissions::Notification(TMenuComponent* removed)
{
    FWatched.erase(std::remove(FWatched.begin(), FWatched.end(), removed), FWatched.end());
    FBindings.erase(std::remove_if(FBindings.begin(), FBindings.end(),
                                   [removed](const TMenuPermissionBinding& b) { return b.Item == removed; }),
                    FBindings.end());
    FContainers.erase(std::remove(FContainers.begin(), FContainers.end(), removed), FContainers.end());
    FRibbonTabs.erase(std::remove_if(FRibbonTabs.begin(), FRibbonTabs.end(),
                                     [removed](const TMenuPermissionRibbonTab& t) { return t.Ribbon == removed; }),
                      FRibbonTabs.end());
    for (TMenuPermissionRibbonTab& entry : FRibbonTabs) {
        if (entry.Preferred == removed)
            entry.Preferred = nullptr;
        if (entry.LastSet == removed)
            entry.LastSet = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Visibility

namespace {

// Null means nothing is recorded, which differs from a recorded false. The pointer leads into the
// vector, so it must be read before the next Store, which may reallocate it.
const bool* Lookup(const std::vector<std::pair<const TMenuComponent*, bool>>& map, const TMenuComponent* key)
{
    for (const auto& [component, value] : map)
        if (component == key)
            return &value;
    return nullptr;
}

void Store(std::vector<std::pair<const TMenuComponent*, bool>>& map, const TMenuComponent* key, bool value)
{
    for (auto& entry : map)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    map.emplace_back(key, value);
}

} // namespace

// Works in two stages: the rights of the bindings go into allowed, then containers are resolved
// depth-first from their children. In the end each bound item and each registered container has an
// entry in visible, which VisibleItems counts on when it dereferences Lookup.
TMenuPermissions::TVisibleMap TMenuPermissions::VisibleMap(const TUser& user) const
{
    TVisibleMap allowed;
    for (const TMenuPermissionBinding& binding : FBindings)
        Store(allowed, binding.Item, binding.IsVisibleFor(user));

    // Bound containers are left out: entered now, resolve would take them as known and show them
    // on their right alone, even with no visible child.
    TVisibleMap visible;
    for (const TMenuPermissionBinding& binding : FBindings)
        if (!IsContainer(binding.Item))
            Store(visible, binding.Item, *Lookup(allowed, binding.Item));

    std::function<bool(const TMenuComponent*)> resolve = [&](const TMenuComponent* component) -> bool {
        if (const bool* known = Lookup(visible, component))
            return *known;
        // An unbound child follows its linked action when that is decided, so a button whose bound
        // action is refused does not keep its bar visible. Otherwise its present visibility
        // counts.
        if (!IsContainer(component)) {
            if (const TMenuComponent* action = component->LinkedAction())
                if (const bool* actionVisible = Lookup(visible, action))
                    return *actionVisible;
            return IsItemVisible(component);
        }
        // A container reached again through its own children counts as empty.
        Store(visible, component, false);
        bool anyChild = false;
        for (const TMenuComponent* child : component->MenuChildren()) {
            if (!child || child->IsSeparator())
                continue;
            // One visible child is enough; registered containers not reached because of the break
            // are resolved by the loop over FContainers.
            if (resolve(child)) {
                anyChild = true;
                break;
            }
        }
        bool result = false;
        if (anyChild) {
            // The container's own right can only hide it. With one visible child, an unbound
            // container gives true and one whose binding is refused gives false; with no visible
            // child the right is not even asked.
            const bool* own = Lookup(allowed, component);
            result = own ? *own : true;
        }
        Store(visible, component, result);
        return result;
    };
    for (const TMenuComponent* container : FContainers)
        resolve(container);
    return visible;
}

std::vector<TMenuComponent*> TMenuPermissions::VisibleItems(const TUser& user) const
{
    const TVisibleMap visible = VisibleMap(user);
    std::vector<TMenuComponent*> result;
    for (const TMenuPermissionBinding& binding : FBindings)
        if (!IsContainer(binding.Item) && *Lookup(visible, binding.Item))
            result.push_back(binding.Item);
    for (TMenuComponent* container : FContainers)
        if (*Lookup(visible, container))
            result.push_back(container);
    return result;
}

// Finds or creates the memory of a ribbon. A call for another ribbon may grow FRibbonTabs and
// invalidate the reference, so it must not be kept across ribbons.
TMenuPermissionRibbonTab& TMenuPermissions::RibbonEntry(TMenuRibbon* ribbon)
{
    for (TMenuPermissionRibbonTab& entry : FRibbonTabs)
        if (entry.Ribbon == ribbon)
            return entry;
    Watch(ribbon);
    FRibbonTabs.push_back(TMenuPermissionRibbonTab{ribbon, nullptr, nullptr});
    return FRibbonTabs.back();
}

void TMenuPermissions::Apply(const TUser& user)
{
    // Containers are not evaluated in this mode, and neither visibility nor the tab memory is
    // touched.
    if (FMode == mpDisable) {
        for (const TMenuPermissionBinding& binding : FBindings)
            binding.Item->SetEnabled(binding.IsVisibleFor(user));
        return;
    }

    // The bar managers and ribbons concerned, each once, in the order met.
    std::vector<TMenuBarManager*> managers;
    std::vector<TMenuRibbon*> ribbons;
    const auto addManager = [&managers](TMenuBarManager* manager) {
        if (manager && std::find(managers.begin(), managers.end(), manager) == managers.end())
            managers.push_back(manager);
    };
    const auto collect = [&](const TMenuComponent* component) {
        switch (component->MenuKind()) {
        case TMenuComponentKind::BarItem:
        case TMenuComponentKind::BarSubItem:
        case TMenuComponentKind::Bar:
            addManager(component->BarManager());
            break;
        case TMenuComponentKind::RibbonTab:
            if (TMenuRibbon* ribbon = component->Ribbon()) {
                if (std::find(ribbons.begin(), ribbons.end(), ribbon) == ribbons.end())
                    ribbons.push_back(ribbon);
                addManager(ribbon->RibbonBarManager());
            }
            break;
        default:
            break;
        }
    };
    for (const TMenuPermissionBinding& binding : FBindings)
        collect(binding.Item);
    for (const TMenuComponent* container : FContainers)
        collect(container);

    // The tab the user is on, unless this object put the ribbon there.
    for (TMenuRibbon* ribbon : ribbons) {
        TMenuPermissionRibbonTab& entry = RibbonEntry(ribbon);
        TMenuComponent* active = ribbon->ActiveTab();
        // Example: the user is on tab B, and B gets hidden. Preferred is B, and the code below
        // activates A and records it as LastSet. On the next Apply the active tab A equals
        // LastSet, so Preferred stays B, and the ribbon returns to B once it is visible again.
        if (active && IsItemVisible(active) && active != entry.LastSet)
            SetTabRef(entry.Preferred, active);
    }

    // Taken before the first SetVisible, because unbound items contribute their present
    // visibility, which the changes below could alter.
    const TVisibleMap visible = VisibleMap(user);

    for (TMenuRibbon* ribbon : ribbons)
        ribbon->BeginUpdate();
    for (TMenuBarManager* manager : managers)
        manager->BeginUpdate();
    // Used on the normal and the failing path, so that updates begun are also ended when a
    // SetVisible throws.
    const auto endUpdates = [&] {
        for (TMenuBarManager* manager : managers)
            manager->EndUpdate();
        for (TMenuRibbon* ribbon : ribbons)
            ribbon->EndUpdate();
    };
    try {
        const auto show = [&visible](TMenuComponent* component) {
            const bool* found = Lookup(visible, component);
            const bool wanted = found && *found;
            if (IsItemVisible(component) != wanted)
                component->SetVisible(wanted);
        };
        // Indexes with the size read anew each turn tolerate a list that changes while SetVisible
        // runs; iterators would not.
        for (size_t i = 0; i < FBindings.size(); ++i)
            if (!IsContainer(FBindings[i].Item))
                show(FBindings[i].Item);
        for (size_t i = 0; i < FContainers.size(); ++i)
            show(FContainers[i]);
    } catch (...) {
        endUpdates();
        throw;
    }
    endUpdates();

    // Back to the user's tab, or to the first tab left when it is hidden.
    for (TMenuRibbon* ribbon : ribbons) {
        TMenuPermissionRibbonTab& entry = RibbonEntry(ribbon);
        TMenuComponent* target = nullptr;
        if (entry.Preferred && IsItemVisible(entry.Preferred)) {
            target = entry.Preferred;
        } else {
            for (TMenuComponent* tab : ribbon->Tabs())
                if (IsItemVisible(tab)) {
                    target = tab;
                    break;
                }
        }
        if (target && target != ribbon->ActiveTab())
            ribbon->SetActiveTab(target);
        // Looked up again because SetActiveTab runs the ribbon's own code, after which the earlier
        // reference need not hold.
        SetTabRef(RibbonEntry(ribbon).LastSet, ribbon->ActiveTab());
    }
}

void TMenuPermissions::SetTabRef(TMenuComponent*& ref, TMenuComponent* tab)
{
    // Watched before the reference is set, so it does not point at a tab whose end would go
    // unreported.
    if (tab)
        Watch(tab);
    ref = tab;
}

TMenuComponent* TMenuPermissions::ChosenTab(TMenuRibbon* ribbon)
{
    if (!ribbon)
        return nullptr;
    // Uses the same test as Apply: an active tab this object did not set is the user's choice.
    // Otherwise the remembered tab is returned even while hidden, and the active one, possibly
    // null, only when nothing is remembered.
    TMenuPermissionRibbonTab& entry = RibbonEntry(ribbon);
    TMenuComponent* active = ribbon->ActiveTab();
    if (active && IsItemVisible(active) && active != entry.LastSet)
        return active;
    if (entry.Preferred)
        return entry.Preferred;
    return active;
}

void TMenuPermissions::SetChosenTab(TMenuRibbon* ribbon, TMenuComponent* tab)
{
    if (!ribbon || !tab)
        return;
    // A hidden tab is remembered too, and Apply activates it once it is visible.
    SetTabRef(RibbonEntry(ribbon).Preferred, tab);
    if (IsItemVisible(tab) && ribbon->ActiveTab() != tab)
        ribbon->SetActiveTab(tab);
    // Recorded even when the tab was not activated: otherwise the next Apply could take the tab
    // still active for a new choice and overwrite Preferred.
    SetTabRef(RibbonEntry(ribbon).LastSet, ribbon->ActiveTab());
}

} // namespace vendaro
