// The bars under the ribbon: the item links, the bar manager, the items and
// sub-items, and the toolbars.
#include "ui/ribbon/AppRibbon.h"

#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace vendaro {

namespace {

// An owner of links is a TAppBar or a TAppBarItem; sub-items pass the second cast because they
// derive from TAppBarItem. A null owner, or one of another type, gives nullptr, so callers must
// test the result.
TAppBarManager* ManagerOfOwner(QObject* owner)
{
    if (auto* bar = qobject_cast<TAppBar*>(owner))
        return bar->Manager();
    if (auto* item = qobject_cast<TAppBarItem*>(owner))
        return item->Manager();
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Links

TAppBar* TAppBarItemLink::Bar() const { return qobject_cast<TAppBar*>(FOwner); }

TAppBarSubItem* TAppBarItemLink::Parent() const { return qobject_cast<TAppBarSubItem*>(FOwner); }

// A link keeps no manager of its own and reaches it through its owner. The setters below call this
// only when the value really changes, so setting the same value twice causes no second rebuild.
void TAppBarItemLink::Changed()
{
    if (TAppBarManager* manager = ManagerOfOwner(FOwner))
        manager->NotifyChanged();
}

void TAppBarItemLink::SetViewLevels(TAppBarViewLevels levels)
{
    if (levels == FViewLevels)
        return;
    FViewLevels = levels;
    Changed();
}

void TAppBarItemLink::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    Changed();
}

void TAppBarItemLink::SetBeginGroup(bool begin)
{
    if (begin == FBeginGroup)
        return;
    FBeginGroup = begin;
    Changed();
}

TAppBarLinks::~TAppBarLinks() { Clear(); }

// An index from 0 to the current size inserts there, and a negative or larger one appends. Nothing
// checks for an existing link to the same item, so a second call makes a second link. The list
// owns the link it returns; a null item gives nullptr.
TAppBarItemLink* TAppBarLinks::Add(TAppBarItem* item, int index)
{
    if (!item)
        return nullptr;
    auto* link = new TAppBarItemLink(item, FOwner);
    if (index < 0 || index > FLinks.size())
        FLinks.append(link);
    else
        FLinks.insert(index, link);
    link->Changed();
    return link;
}

// Deletes the link, so the caller's pointer is dead afterwards. A link that is not in this list is
// left alone and nobody is notified.
void TAppBarLinks::Remove(TAppBarItemLink* link)
{
    if (FLinks.removeOne(link)) {
        TAppBarManager* manager = ManagerOfOwner(FOwner);
        delete link;
        if (manager)
            manager->NotifyChanged();
    }
}

void TAppBarLinks::Move(TAppBarItemLink* link, int index)
{
    const int from = IndexOf(link);
    if (from < 0)
        return;
    // Finding the link first means the list has at least one entry, so the upper bound is never
    // below 0. With three links, a move to index 9 ends at index 2.
    index = std::clamp(index, 0, int(FLinks.size()) - 1);
    if (from == index)
        return;
    FLinks.move(from, index);
    link->Changed();
}

void TAppBarLinks::ForgetItem(TAppBarItem* item)
{
    // Runs from the end because takeAt shifts the later entries down. It sends no notification:
    // ItemGone calls it for many lists and notifies once when all are done.
    for (int i = int(FLinks.size()) - 1; i >= 0; --i)
        if (FLinks[i]->Item() == item)
            delete FLinks.takeAt(i);
}

// Deletes the links but not the items they show, and does not notify. Destructors call it, and a
// second call on the emptied list does nothing.
void TAppBarLinks::Clear()
{
    qDeleteAll(FLinks);
    FLinks.clear();
}

// ---------------------------------------------------------------------------
// Manager

TAppBarManager::TAppBarManager(QWidget* owner) : QObject(owner), FOwner(owner)
{
    setObjectName(QStringLiteral("barManager"));
}

TAppBarManager::~TAppBarManager()
{
    // Raising the counter without lowering it keeps NotifyChanged from emitting while the bars and
    // items below report their own end.
    ++FUpdateCount;
    // The loops walk copies because each deletion calls back into BarGone or ItemGone, which
    // shrinks the member lists. Deleting here, rather than leaving it to the QObject parent,
    // happens while those lists still exist. With the bars gone first, ItemGone has no toolbar
    // left to search.
    const QList<QPointer<TAppBar>> bars = FBars;
    for (const QPointer<TAppBar>& bar : bars)
        delete bar.data();
    const QList<QPointer<TAppBarItem>> items = FItems;
    for (const QPointer<TAppBarItem>& item : items)
        delete item.data();
}

// The manager is the item's parent and so owns it. The name becomes the object name that FindItem
// searches for; its uniqueness is not checked. Without an icon value the item keeps its default
// one.
TAppBarItem* TAppBarManager::AddButton(const QString& name, const QString& caption, std::optional<TAppIcon> icon,
                                       std::function<void()> onClick, const QString& hint)
{
    auto* item = new TAppBarItem(this, name, caption);
    if (icon)
        item->SetAppIcon(*icon);
    item->OnClick = std::move(onClick);
    item->FHint = hint;
    FItems << item;
    NotifyChanged();
    return item;
}

TAppBarSubItem* TAppBarManager::AddSubItem(const QString& name, const QString& caption, std::optional<TAppIcon> icon)
{
    auto* item = new TAppBarSubItem(this, name, caption);
    if (icon)
        item->SetAppIcon(*icon);
    FItems << item;
    NotifyChanged();
    return item;
}

TAppBar* TAppBarManager::AddToolbar(const QString& caption)
{
    auto* bar = new TAppBar(this, caption);
    FBars << bar;
    NotifyChanged();
    return bar;
}

// Builds a new list on each call, in order of creation, leaving out items whose guarded pointer
// has become null. Callers can therefore use the entries without a null test.
QList<TAppBarItem*> TAppBarManager::Items() const
{
    QList<TAppBarItem*> result;
    for (const QPointer<TAppBarItem>& item : FItems)
        if (item)
            result << item.data();
    return result;
}

QList<TAppBar*> TAppBarManager::Bars() const
{
    QList<TAppBar*> result;
    for (const QPointer<TAppBar>& bar : FBars)
        if (bar)
            result << bar.data();
    return result;
}

// Compares exactly, including case, and returns the earliest created item when two share a name.
TAppBarItem* TAppBarManager::FindItem(const QString& name) const
{
    for (TAppBarItem* item : Items())
        if (item->objectName() == name)
            return item;
    return nullptr;
}

QList<TAppRibbon*> TAppBarManager::Ribbons() const
{
    QList<TAppRibbon*> result;
    for (const QPointer<TAppRibbon>& ribbon : FRibbons)
        if (ribbon)
            result << ribbon.data();
    return result;
}

// A toolbar is ordinary unless one of the live ribbons claims it as special.
// TAppRibbonLayout::SetItems relies on this to decide which toolbars an item must leave.
bool TAppBarManager::IsOrdinaryBar(const TAppBar* bar) const
{
    if (!bar)
        return false;
    for (TAppRibbon* ribbon : Ribbons())
        if (ribbon->IsSpecialBar(bar))
            return false;
    return true;
}

void TAppBarManager::BeginUpdate() { ++FUpdateCount; }

// Batches nest, and only the outermost end emits. After two BeginUpdate calls and three
// notifications, the first EndUpdate lowers the count to 1 and stays silent; the second reaches 0
// and emits Changed once. A call without a matching begin leaves the count at 0.
void TAppBarManager::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && FPending) {
        // Cleared before the signal, so a slot that opens and closes its own batch does not emit
        // again for the old request.
        FPending = false;
        emit Changed();
    }
}

void TAppBarManager::NotifyChanged()
{
    if (FUpdateCount > 0) {
        FPending = true;
        return;
    }
    emit Changed();
}

// Called from the item's destructor, so the pointer serves for comparison only. Links to the item
// must leave toolbars and sub-items before the notification, or listeners would meet links to a
// dying item.
void TAppBarManager::ItemGone(TAppBarItem* item)
{
    for (TAppBar* bar : Bars())
        bar->Links().ForgetItem(item);
    for (TAppBarItem* other : Items())
        if (auto* sub = qobject_cast<TAppBarSubItem*>(other); sub && sub != item)
            sub->Links().ForgetItem(item);
    FItems.removeIf([item](const QPointer<TAppBarItem>& i) { return !i || i.data() == item; });
    NotifyChanged();
}

// The toolbar has already deleted its links when its destructor calls this. Entries that have
// become null are dropped along with it.
void TAppBarManager::BarGone(TAppBar* bar)
{
    FBars.removeIf([bar](const QPointer<TAppBar>& b) { return !b || b.data() == bar; });
    NotifyChanged();
}

// ---------------------------------------------------------------------------
// Items

TAppBarItem::TAppBarItem(TAppBarManager* manager, const QString& name, const QString& caption)
    : QObject(manager), FManager(manager), FCaption(caption)
{
    setObjectName(name);
}

TAppBarItem::~TAppBarItem()
{
    if (FManager)
        FManager->ItemGone(this);
}

// Caption and visibility changes go out twice: the item's own signal, then the manager's, which
// can be batched. The hint, icon, enabled, checkable and down setters send only the item's signal.
void TAppBarItem::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    emit Changed();
    FManager->NotifyChanged();
}

void TAppBarItem::SetHint(const QString& hint)
{
    FHint = hint;
    emit Changed();
}

void TAppBarItem::SetIcon(const QIcon& icon)
{
    FIcon = icon;
    emit Changed();
}

void TAppBarItem::SetAppIcon(TAppIcon icon) { SetIcon(AppIconIcon(icon)); }

void TAppBarItem::SetVisibility(TAppBarItemVisible visibility)
{
    if (visibility == FVisibility)
        return;
    FVisibility = visibility;
    emit Changed();
    FManager->NotifyChanged();
}

void TAppBarItem::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    emit Changed();
}

void TAppBarItem::SetCheckable(bool checkable)
{
    FCheckable = checkable;
    emit Changed();
}

// Does not run OnClick, so code can set the state without acting as a user's click. An unchanged
// state is silent.
void TAppBarItem::SetDown(bool down)
{
    if (down == FDown)
        return;
    FDown = down;
    emit Changed();
}

void TAppBarItem::Click()
{
    if (!FEnabled)
        return;
    // The handlers below are free to delete this item, so the guarded pointer is tested before
    // members are used again.
    QPointer<TAppBarItem> self = this;
    if (FManager && FManager->OnClickItem)
        FManager->OnClickItem(this);
    if (!self)
        return;
    // The state flips before OnClick runs, so the handler already sees the new value and may
    // correct it.
    if (FCheckable)
        SetDown(!FDown);
    // Runs a copy, because a handler that deletes the item or replaces OnClick would otherwise
    // destroy the function while it is running.
    if (const auto action = OnClick)
        action();
    if (self)
        emit Clicked();
}

// Items keep no list of their links; this searches all toolbars, then all sub-items, at each call.
// An item linked twice appears twice. The pointers are valid only until the links are removed.
QList<TAppBarItemLink*> TAppBarItem::Links() const
{
    QList<TAppBarItemLink*> result;
    if (!FManager)
        return result;
    for (TAppBar* bar : FManager->Bars())
        for (TAppBarItemLink* link : bar->Links().List())
            if (link->Item() == this)
                result << link;
    for (TAppBarItem* item : FManager->Items())
        if (auto* sub = qobject_cast<TAppBarSubItem*>(item))
            for (TAppBarItemLink* link : sub->Links().List())
                if (link->Item() == this)
                    result << link;
    return result;
}

TAppBarSubItem::TAppBarSubItem(TAppBarManager* manager, const QString& name, const QString& caption)
    : TAppBarItem(manager, name, caption), FLinks(this)
{
}

// Only the links go; the items in the menu belong to the manager and live on.
TAppBarSubItem::~TAppBarSubItem() { FLinks.Clear(); }

// Tests the link's visibility but not the item's own, unlike TAppBar::ShownLinkCount, so a hidden
// item is still among the children.
std::vector<TMenuComponent*> TAppBarSubItem::MenuChildren() const
{
    std::vector<TMenuComponent*> children;
    for (TAppBarItemLink* link : FLinks.List())
        if (link->Visible() && link->Item())
            children.push_back(link->Item());
    return children;
}

// ---------------------------------------------------------------------------
// Toolbars

TAppBar::TAppBar(TAppBarManager* manager, const QString& caption)
    : QObject(manager), FManager(manager), FCaption(caption), FLinks(this)
{
}

// Links go first, then the manager drops the toolbar and notifies, so listeners no longer find it
// in Bars().
TAppBar::~TAppBar()
{
    FLinks.Clear();
    if (FManager)
        FManager->BarGone(this);
}

void TAppBar::SetCaption(const QString& caption)
{
    FCaption = caption;
    FManager->NotifyChanged();
}

void TAppBar::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    FManager->NotifyChanged();
}

// Both the link and its item must be visible. Of five links, one hidden and another showing a
// hidden item, three are counted.
int TAppBar::ShownLinkCount() const
{
    int count = 0;
    for (const TAppBarItemLink* link : FLinks.List())
        if (link->Visible() && link->Item() && link->Item()->IsVisible())
            ++count;
    return count;
}

std::vector<TMenuComponent*> TAppBar::MenuChildren() const
{
    std::vector<TMenuComponent*> children;
    for (TAppBarItemLink* link : FLinks.List())
        if (link->Visible() && link->Item())
            children.push_back(link->Item());
    return children;
}

} // namespace vendaro
