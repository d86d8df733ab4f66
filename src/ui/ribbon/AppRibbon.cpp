// The ribbon's tabs and the ribbon itself: its tabs, buttons and groups and
// their rebuilding.
// The links, the bar manager, the items and the toolbars are in
// AppRibbonBars.cpp.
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

// Long captions of large buttons take two lines, broken at the space
// nearest to the middle.
QString LargeCaption(const QString& caption)
{
    // Captions of up to 10 characters stay on one line. The space test also guarantees that the
    // loop below finds a break, so best is a valid index when it is written to.
    if (caption.size() <= 10 || !caption.contains(u' '))
        return caption;
    const int middle = int(caption.size()) / 2;
    int best = -1;
    // Takes the space with the smallest distance to the middle; on a tie the earlier one stays, as
    // the comparison is strict. "Lista faktur VAT" has 16 characters, middle 8 and spaces at 5 and
    // 12: distances 3 and 4, so it becomes "Lista" above "faktur VAT".
    for (int i = 0; i < caption.size(); ++i)
        if (caption[i] == u' ' && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    QString result = caption;
    result[best] = u'\n';
    return result;
}

// Blends two colours channel by channel: share 0 gives a, share 1 gives b, and 0.35 gives 65% of a
// with 35% of b. The alpha of both is dropped, so the result is opaque.
QColor Mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// Puts a caption on one line for tooltips, where a line break separates the caption from the hint.
QString Plain(QString caption)
{
    caption.replace(u'\n', u' ');
    return caption;
}

} // namespace

// ---------------------------------------------------------------------------
// Tabs

TAppRibbonTab::TAppRibbonTab(TAppRibbon* ribbon, const QString& caption)
    : QObject(ribbon), FRibbon(ribbon), FCaption(caption)
{
}

TAppRibbonTab::~TAppRibbonTab()
{
    // The ribbon's destructor clears FRibbon before it deletes its tabs, so the call back happens
    // just when a tab goes away while its ribbon lives on.
    if (FRibbon)
        FRibbon->TabGone(this);
}

void TAppRibbonTab::Changed()
{
    if (FRibbon)
        FRibbon->ScheduleRebuild();
}

void TAppRibbonTab::SetCaption(const QString& caption)
{
    FCaption = caption;
    Changed();
}

void TAppRibbonTab::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    Changed();
}

// Toolbars are held by weak pointers because the tab doesn't own them; one deleted elsewhere drops
// out of this list by itself. Hidden toolbars are still included.
QList<TAppBar*> TAppRibbonTab::Groups() const
{
    QList<TAppBar*> result;
    for (const QPointer<TAppBar>& bar : FGroups)
        if (bar)
            result << bar.data();
    return result;
}

// Counts positions among the living toolbars; -1 when the toolbar has no group here.
int TAppRibbonTab::GroupIndex(const TAppBar* bar) const { return int(Groups().indexOf(const_cast<TAppBar*>(bar))); }

void TAppRibbonTab::InsertGroup(TAppBar* bar, int index)
{
    if (!bar)
        return;
    // Deleted toolbars leave null entries in FGroups. They are purged before an index is used, so
    // that the index means the same position as in Groups().
    FGroups.removeIf([](const QPointer<TAppBar>& b) { return !b; });
    if (index < 0 || index > FGroups.size())
        FGroups.append(bar);
    else
        FGroups.insert(index, bar);
    Changed();
}

void TAppRibbonTab::RemoveGroupAt(int index)
{
    // Purged first, so that an index taken from GroupIndex hits the right group.
    FGroups.removeIf([](const QPointer<TAppBar>& b) { return !b; });
    if (index < 0 || index >= FGroups.size())
        return;
    FGroups.removeAt(index);
    Changed();
}

void TAppRibbonTab::MoveGroup(int from, int to)
{
    FGroups.removeIf([](const QPointer<TAppBar>& b) { return !b; });
    if (from < 0 || from >= FGroups.size())
        return;
    // The target is clamped, unlike the source, which must be valid: with 3 groups, moving group 0
    // to 10 puts it at 2. The check of from above ensures the list isn't empty, so the upper bound
    // is never -1.
    to = std::clamp(to, 0, int(FGroups.size()) - 1);
    if (from == to)
        return;
    FGroups.move(from, to);
    Changed();
}

bool TAppRibbonTab::IsShown() const
{
    if (!FVisible)
        return false;
    for (TAppBar* bar : Groups())
        if (TAppRibbon::IsGroupShown(bar))
            return true;
    return false;
}

// Lists hidden toolbars too, so the menu permissions can reach a group that isn't shown at the
// moment.
std::vector<TMenuComponent*> TAppRibbonTab::MenuChildren() const
{
    std::vector<TMenuComponent*> children;
    for (TAppBar* bar : Groups())
        children.push_back(bar);
    return children;
}

TMenuRibbon* TAppRibbonTab::Ribbon() const { return FRibbon; }

// ---------------------------------------------------------------------------
// Ribbon

TAppRibbon::TAppRibbon(TAppBarManager* manager, QWidget* parent) : QWidget(parent), FManager(manager)
{
    setObjectName(QStringLiteral("ribbon"));
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (manager) {
        manager->FRibbons << this;
        // The four special toolbars are created inside one update, and the ribbon connects to
        // Changed after it, so their creation doesn't queue rebuilds here.
        manager->BeginUpdate();
        FQuickAccess = manager->AddToolbar(QStringLiteral("Pasek szybkiego dostępu"));
        FQuickAccess->setObjectName(QStringLiteral("barQuickAccess"));
        FTabArea = manager->AddToolbar(QStringLiteral("Pasek zakładek"));
        FTabArea->setObjectName(QStringLiteral("barTabArea"));
        FTabAreaSearch = manager->AddToolbar(QStringLiteral("Wyszukiwanie"));
        FTabAreaSearch->setObjectName(QStringLiteral("barTabAreaSearch"));
        FApplicationMenu = manager->AddToolbar(QStringLiteral("Plik"));
        FApplicationMenu->setObjectName(QStringLiteral("barApplicationMenu"));
        manager->EndUpdate();
        connect(manager, &TAppBarManager::Changed, this, &TAppRibbon::ScheduleRebuild);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("pnlRibbonTabs"));
    FTabRow = new QHBoxLayout(tabRow);
    FTabRow->setContentsMargins(0, 0, 6, 0);
    FTabRow->setSpacing(4);
    FApplicationButton = new QToolButton(tabRow);
    FApplicationButton->setObjectName(QStringLiteral("btnApplicationMenu"));
    FApplicationButton->setText(QStringLiteral("Plik"));
    FApplicationButton->setPopupMode(QToolButton::InstantPopup);
    FApplicationButton->setFocusPolicy(Qt::NoFocus);
    FApplicationButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: #1565b4; color: white; border: none; padding: 4px 16px; font-weight: bold; }"
        "QToolButton:hover { background: #2378cc; } QToolButton::menu-indicator { image: none; width: 0; }"));
    // The popup lives as long as the button; Rebuild empties and refills it rather than making a
    // new one.
    FApplicationPopup = new QMenu(FApplicationButton);
    FApplicationPopup->setObjectName(QStringLiteral("mnuApplication"));
    FApplicationButton->setMenu(FApplicationPopup);
    FTabRow->addWidget(FApplicationButton);
    FQuickAccessHost = new QWidget(tabRow);
    FQuickAccessHost->setObjectName(QStringLiteral("pnlQuickAccess"));
    // Rebuild adds buttons through the host's layout(), so the host needs its layout before the
    // first Rebuild; the same holds for the tab-area host.
    auto* quick = new QHBoxLayout(FQuickAccessHost);
    quick->setContentsMargins(4, 0, 4, 0);
    quick->setSpacing(0);
    FTabRow->addWidget(FQuickAccessHost);
    FTabBar = new QTabBar(tabRow);
    FTabBar->setObjectName(QStringLiteral("tabRibbon"));
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->setDocumentMode(true);
    FTabBar->setFocusPolicy(Qt::NoFocus);
    connect(FTabBar, &QTabBar::currentChanged, this, [this](int index) {
        // Rebuild empties and refills the tab bar, which makes it emit currentChanged. Without the
        // FBuilding test those signals would overwrite the user's chosen tab.
        if (FBuilding || index < 0 || index >= FTabBarTabs.size())
            return;
        SetActiveRibbonTab(FTabBarTabs[index]);
    });
    FTabRow->addWidget(FTabBar, 0, Qt::AlignBottom);
    FTabRow->addStretch(1);
    FTabAreaHost = new QWidget(tabRow);
    FTabAreaHost->setObjectName(QStringLiteral("pnlTabArea"));
    auto* area = new QHBoxLayout(FTabAreaHost);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(2);
    FTabRow->addWidget(FTabAreaHost);
    root->addWidget(tabRow);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlRibbonGroups"));
    // Rebuild casts this layout to QBoxLayout, so it must stay a box layout.
    auto* groups = new QHBoxLayout(panel);
    groups->setContentsMargins(4, 3, 4, 2);
    groups->setSpacing(0);
    SetDesignFixedHeight(panel, 98);
    FPanel = panel;
    root->addWidget(panel);
    AddThemeListener(this, &TAppRibbon::ScheduleRebuild);
    // The first build runs at once, not queued; it needs all the widgets created above.
    Rebuild();
}

TAppRibbon::~TAppRibbon()
{
    // Pairs with AddThemeListener in the constructor; a theme change must not call a ribbon that
    // is gone.
    RemoveThemeListener(this, &TAppRibbon::ScheduleRebuild);
    // Left set for good: ScheduleRebuild returns at once while it is set, so nothing that happens
    // during teardown queues a rebuild.
    FBuilding = true;
    // Works on a copy with FTabs already empty. The tabs are QObject children of the ribbon, but
    // leaving them to the base destructor would let them call TabGone after the ribbon's own
    // members are destroyed.
    const QList<QPointer<TAppRibbonTab>> tabs = FTabs;
    FTabs.clear();
    for (const QPointer<TAppRibbonTab>& tab : tabs)
        if (tab) {
            // Cuts the tab's way back, so its destructor skips TabGone.
            tab->FRibbon = nullptr;
            delete tab.data();
        }
    if (FManager) {
        // The manager may already be gone, hence the weak pointer test above; if it lives, it must
        // forget this ribbon.
        FManager->FRibbons.removeIf([this](const QPointer<TAppRibbon>& r) { return !r || r.data() == this; });
        disconnect(FManager, nullptr, this, nullptr);
    }
}

TAppRibbonTab* TAppRibbon::AddTab(const QString& caption)
{
    auto* tab = new TAppRibbonTab(this, caption);
    FTabs << tab;
    ScheduleRebuild();
    return tab;
}

void TAppRibbon::RemoveTab(TAppRibbonTab* tab)
{
    // Deleting is enough: the tab's destructor calls TabGone, which takes it off the list and
    // queues the rebuild. Null and tabs of another ribbon are ignored.
    if (tab && tab->FRibbon == this)
        delete tab;
}

// Runs from the tab's destructor body, where weak pointers to it are not yet cleared, so the entry
// is found by comparing addresses. The tab must not be used for more than that.
void TAppRibbon::TabGone(TAppRibbonTab* tab)
{
    FTabs.removeIf([tab](const QPointer<TAppRibbonTab>& t) { return !t || t.data() == tab; });
    ScheduleRebuild();
}

QList<TAppRibbonTab*> TAppRibbon::TabList() const
{
    QList<TAppRibbonTab*> result;
    for (const QPointer<TAppRibbonTab>& tab : FTabs)
        if (tab)
            result << tab.data();
    return result;
}

int TAppRibbon::TabIndex(const TAppRibbonTab* tab) const { return int(TabList().indexOf(const_cast<TAppRibbonTab*>(tab))); }

void TAppRibbon::MoveTab(TAppRibbonTab* tab, int index)
{
    // TabIndex counts living tabs while move works on FTabs itself; after the purge both use the
    // same positions.
    FTabs.removeIf([](const QPointer<TAppRibbonTab>& t) { return !t; });
    const int from = TabIndex(tab);
    if (from < 0)
        return;
    index = std::clamp(index, 0, int(FTabs.size()) - 1);
    if (from != index)
        FTabs.move(from, index);
    ScheduleRebuild();
}

QList<TAppRibbonTab*> TAppRibbon::ShownTabs() const
{
    QList<TAppRibbonTab*> result;
    for (TAppRibbonTab* tab : TabList())
        if (tab->IsShown())
            result << tab;
    return result;
}

bool TAppRibbon::IsGroupShown(const TAppBar* bar) { return bar && bar->IsVisible() && bar->ShownLinkCount() > 0; }

bool TAppRibbon::IsSpecialBar(const TAppBar* bar) const
{
    // The null test matters: without a manager the four members are null, and a null bar would
    // otherwise count as special.
    return bar && (bar == FQuickAccess || bar == FTabArea || bar == FTabAreaSearch || bar == FApplicationMenu);
}

// FChosen is kept while its tab is hidden, and the first shown tab stands in for it. When the
// chosen tab can be shown again, it becomes active without a new choice. Null when no tab is
// shown.
TAppRibbonTab* TAppRibbon::ActiveRibbonTab() const
{
    if (FChosen && FChosen->IsShown())
        return FChosen;
    const QList<TAppRibbonTab*> shown = ShownTabs();
    return shown.isEmpty() ? nullptr : shown.first();
}

void TAppRibbon::SetActiveRibbonTab(TAppRibbonTab* tab)
{
    if (!tab || tab->FRibbon != this)
        return;
    // The active tab is compared before and after, as choosing a hidden tab stores the choice but
    // may change nothing on screen; then there is no signal and no rebuild.
    TAppRibbonTab* before = ActiveRibbonTab();
    FChosen = tab;
    TAppRibbonTab* now = ActiveRibbonTab();
    if (now != before) {
        ScheduleRebuild();
        // The rebuild is merely queued at this point, so receivers still find the widgets of the
        // previous tab unless they call RebuildNow.
        emit ActiveTabChanged(now);
    }
}

// A component that isn't a ribbon tab becomes null in the cast and is then ignored.
void TAppRibbon::SetActiveTab(TMenuComponent* tab) { SetActiveRibbonTab(dynamic_cast<TAppRibbonTab*>(tab)); }

std::vector<TMenuComponent*> TAppRibbon::Tabs() const
{
    std::vector<TMenuComponent*> result;
    for (TAppRibbonTab* tab : TabList())
        result.push_back(tab);
    return result;
}

// Updates nest: a count of 2 needs two EndUpdate calls before a rebuild may run.
void TAppRibbon::BeginUpdate() { ++FUpdateCount; }

void TAppRibbon::EndUpdate()
{
    // A surplus EndUpdate can't push the count below zero, which would block rebuilding; it just
    // queues one more rebuild.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0)
        ScheduleRebuild();
}

// Joins many changes into one rebuild: three SetCaption calls in one event queue a single timer,
// which fires once control is back in the event loop. Requests made while Rebuild runs are
// dropped. The timer is bound to the ribbon, so it doesn't fire after the ribbon's destruction.
void TAppRibbon::ScheduleRebuild()
{
    if (FRebuildQueued || FBuilding)
        return;
    FRebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared even when an open update prevents the rebuild; otherwise the request from
        // EndUpdate would be taken as already queued and the ribbon would stay stale.
        FRebuildQueued = false;
        if (FUpdateCount == 0)
            Rebuild();
    });
}

// Does nothing inside an update. A rebuild already queued isn't cancelled and still runs later.
void TAppRibbon::RebuildNow()
{
    if (FUpdateCount == 0)
        Rebuild();
}

void TAppRibbon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

void TAppRibbon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette p = palette();
    // The ribbon paints the background behind the group panel itself, so the panel's geometry must
    // be current; Rebuild activates the layouts before it asks for a repaint.
    const QRect panel = FPanel->geometry();
    painter.fillRect(rect(), p.color(QPalette::Window));
    painter.fillRect(panel, Mix(p.color(QPalette::Base), p.color(QPalette::Window), 0.35));
    painter.setPen(Mix(p.color(QPalette::Window), p.color(QPalette::Text), 0.18));
    painter.drawLine(panel.left(), panel.top(), panel.right(), panel.top());
    painter.drawLine(panel.left(), panel.bottom(), panel.right(), panel.bottom());
}

// One item can have several buttons, for example one in a group and one in the quick-access bar.
// Entries whose button was deleted are skipped.
QList<QToolButton*> TAppRibbon::ButtonsOf(const TAppBarItem* item) const
{
    QList<QToolButton*> result;
    for (const auto& [i, button] : FButtons)
        if (i == item && button)
            result << button.data();
    return result;
}

QList<QWidget*> TAppRibbon::GroupWidgets() const
{
    QList<QWidget*> result;
    // Old groups remain children of the panel until their deferred deletion, so those marked
    // _appGone are left out. Separator lines lack the group property and drop out too.
    for (QWidget* child : FPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->property("_appRibbonGroup").toBool() && !child->property("_appGone").toBool())
            result << child;
    return result;
}

void TAppRibbon::UpdateItemButtons(TAppBarItem* item)
{
    for (QToolButton* button : ButtonsOf(item)) {
        button->setEnabled(item->Enabled());
        // Must come before setChecked, which has no effect on a button that isn't checkable.
        button->setCheckable(item->Checkable());
        button->setChecked(item->Down());
        button->setIcon(item->Icon());
        const bool large = button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
        // Icon-only buttons get no text; their caption appears in the tooltip alone.
        if (button->toolButtonStyle() != Qt::ToolButtonIconOnly)
            button->setText(large ? LargeCaption(item->Caption()) : item->Caption());
        button->setToolTip(item->Hint().isEmpty() ? Plain(item->Caption())
                                                  : Plain(item->Caption()) + QStringLiteral("\n") + item->Hint());
    }
}

QToolButton* TAppRibbon::MakeButton(TAppBarItem* item, QWidget* parent, bool large, bool textShown)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("btn_") + item->objectName());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        SetDesignIconSize(button, 32);
        SetDesignMinimumWidth(button, 52);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        button->setToolButtonStyle(textShown ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        SetDesignIconSize(button, 16);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Three text rows of 22 make 66, which leaves room for the group caption in the panel
        // height of 98.
        if (textShown)
            SetDesignFixedHeight(button, 22);
    }
    // Registered before the update below, because UpdateItemButtons finds its buttons through
    // FButtons; in the other order the new button would stay without icon and text.
    FButtons.append({item, button});
    UpdateItemButtons(item);
    // The button is the context object, so the connection ends with the button or the item,
    // whichever goes first, and the captured item is alive whenever this runs.
    connect(item, &TAppBarItem::Changed, button, [this, item] { UpdateItemButtons(item); });
    if (auto* sub = qobject_cast<TAppBarSubItem*>(item)) {
        button->setPopupMode(QToolButton::InstantPopup);
        // The menu is a snapshot of the visible children; a later change to a child shows up after
        // the next rebuild. A skipped child takes its separator with it.
        auto* menu = new QMenu(button);
        for (TAppBarItemLink* link : sub->Links().List()) {
            TAppBarItem* child = link->Item();
            if (!link->Visible() || !child || !child->IsVisible())
                continue;
            if (link->BeginGroup())
                menu->addSeparator();
            QAction* action = menu->addAction(child->Icon(), child->Caption());
            action->setEnabled(child->Enabled());
            // An item can be deleted while the old menu still exists, so the click goes through a
            // weak pointer.
            QPointer<TAppBarItem> target = child;
            connect(action, &QAction::triggered, this, [target] {
                if (target)
                    target->Click();
            });
        }
        button->setMenu(menu);
    } else {
        QPointer<TAppBarItem> target = item;
        connect(button, &QToolButton::clicked, this, [target] {
            if (target)
                target->Click();
        });
    }
    return button;
}

// Builds one group: a grid three rows high above the caption. Large buttons take a whole column,
// small ones fill a column from top to bottom. With one main item and four secondary ones, the
// main takes column 0, three small ones column 1 and the last one the top of column 2.
QWidget* TAppRibbon::MakeGroup(TAppBar* bar)
{
    auto* group = new QWidget(FPanel);
    group->setObjectName(QStringLiteral("grp_") + bar->objectName());
    group->setProperty("_appRibbonGroup", true);
    group->setProperty("_appCaption", bar->Caption());
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(3, 0, 3, 0);
    box->setSpacing(0);
    // Buttons sit two levels below the group (group, content, button); the clean-up in Rebuild
    // relies on exactly this nesting.
    auto* content = new QWidget(group);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(0);
    QList<TAppBarItemLink*> shown;
    for (TAppBarItemLink* link : bar->Links().List())
        if (link->Visible() && link->Item() && link->Item()->IsVisible())
            shown << link;
    const bool crowded = shown.size() > 3;
    int column = 0;
    int row = 0;
    for (TAppBarItemLink* link : shown) {
        const TAppBarViewLevels levels = link->ViewLevels();
        const bool canShrink = levels & (ivlSmallIconWithText | ivlSmallIcon);
        // Levels without the large bit give a small button. Otherwise it is large unless the group
        // has more than 3 shown links and the item may shrink: SecondaryViewLevels (7) is large
        // among 3 links and small among 4, MainViewLevels (1) is large in both. Levels of 0, the
        // default, count as large.
        const bool large = !(levels & ivlLargeIconWithText) && levels != 0 ? false : !(crowded && canShrink);
        if (large) {
            // A partly filled column of small buttons is closed first, since the large button
            // needs all three rows: after two small ones in column 0, it goes to column 1.
            if (row > 0) {
                ++column;
                row = 0;
            }
            grid->addWidget(MakeButton(link->Item(), content, true, true), 0, column, 3, 1);
            ++column;
        } else {
            grid->addWidget(MakeButton(link->Item(), content, false, true), row, column, Qt::AlignLeft);
            if (++row == 3) {
                row = 0;
                ++column;
            }
        }
    }
    box->addWidget(content, 1);
    auto* caption = new QLabel(bar->Caption(), group);
    caption->setObjectName(QStringLiteral("lblGroupCaption"));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    caption->setPalette(palette);
    SetDesignFontSize(caption, 8);
    box->addWidget(caption);
    return group;
}

// Discards the buttons and group widgets and makes them anew from the bars and the active tab.
// FBuilding stays set up to the end, so that tab bar signals and change notices in between neither
// switch tabs nor queue another rebuild.
void TAppRibbon::Rebuild()
{
    FBuilding = true;
    FButtons.removeIf([](const auto& pair) { return !pair.first || !pair.second; });
    // The tab row: application menu, quick access, tabs, tab-area bars.
    FApplicationPopup->clear();
    if (FApplicationMenu) {
        for (TAppBarItemLink* link : FApplicationMenu->Links().List()) {
            TAppBarItem* item = link->Item();
            if (!link->Visible() || !item || !item->IsVisible())
                continue;
            if (link->BeginGroup())
                FApplicationPopup->addSeparator();
            QAction* action = FApplicationPopup->addAction(item->Icon(), item->Caption());
            action->setEnabled(item->Enabled());
            QPointer<TAppBarItem> target = item;
            connect(action, &QAction::triggered, this, [target] {
                if (target)
                    target->Click();
            });
        }
    }
    // With no visible item the "Plik" button would open an empty menu, so it is hidden.
    FApplicationButton->setVisible(!FApplicationPopup->isEmpty());
    const auto refill = [this](QWidget* host, TAppBar* bar, bool text) {
        for (QWidget* old : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            // Deletion is deferred, since a rebuild can be started from a click on one of these
            // very buttons, whose signal must finish first.
            old->deleteLater();
        }
        // The old buttons still exist here, so their entries are removed by parent, before new
        // ones are added to the same host. This also runs when the bar is null or hidden, which
        // leaves the host empty.
        FButtons.removeIf([host](const auto& pair) { return pair.second && pair.second->parentWidget() == host; });
        if (!bar || !bar->IsVisible())
            return;
        for (TAppBarItemLink* link : bar->Links().List())
            if (link->Visible() && link->Item() && link->Item()->IsVisible()) {
                QToolButton* button = MakeButton(link->Item(), host, false, text);
                host->layout()->addWidget(button);
                button->show();
            }
    };
    refill(FQuickAccessHost, FQuickAccess, false);
    // Must run before the search items are added: both bars share this host, and refill clears it.
    refill(FTabAreaHost, FTabArea, true);
    if (FTabAreaSearch && FTabAreaSearch->IsVisible())
        for (TAppBarItemLink* link : FTabAreaSearch->Links().List())
            if (link->Visible() && link->Item() && link->Item()->IsVisible()) {
                QToolButton* button = MakeButton(link->Item(), FTabAreaHost, false, true);
                FTabAreaHost->layout()->addWidget(button);
                button->show();
            }

    const QList<TAppRibbonTab*> shown = ShownTabs();
    TAppRibbonTab* active = ActiveRibbonTab();
    while (FTabBar->count() > 0)
        FTabBar->removeTab(FTabBar->count() - 1);
    // Kept in step with the tab bar: position i in the bar is FTabBarTabs[i], which the
    // currentChanged handler uses to find the tab.
    FTabBarTabs = shown;
    for (TAppRibbonTab* tab : shown)
        FTabBar->addTab(tab->Caption());
    // With no shown tab the active one is null and the index is -1, which an empty tab bar
    // ignores.
    FTabBar->setCurrentIndex(int(shown.indexOf(active)));

    // The groups of the shown tab.
    QBoxLayout* groups = static_cast<QBoxLayout*>(FPanel->layout());
    // takeAt hands over the layout item, which is deleted here, while its widget is deleted
    // separately. The trailing stretch has no widget but is removed the same way, so stretches
    // don't pile up.
    while (QLayoutItem* item = groups->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget lives on until the event loop deletes it; the mark lets GroupWidgets and
            // the clean-up of FButtons below tell it from the new groups.
            widget->setProperty("_appGone", true);
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Goes from the button over its content widget to the group. Must come before the new groups
    // are built, so that item changes no longer reach the discarded buttons.
    FButtons.removeIf([this](const auto& pair) {
        return pair.second && pair.second->parentWidget() && pair.second->parentWidget()->parentWidget() &&
               pair.second->parentWidget()->parentWidget()->property("_appGone").toBool();
    });
    if (active) {
        bool first = true;
        for (TAppBar* bar : active->Groups()) {
            if (!IsGroupShown(bar))
                continue;
            // A line goes before each shown group but the first; hidden groups were skipped above,
            // so 3 shown groups get 2 lines.
            if (!first) {
                auto* line = new QFrame(FPanel);
                line->setFrameShape(QFrame::VLine);
                line->setFrameShadow(QFrame::Plain);
                QPalette palette = line->palette();
                palette.setColor(QPalette::WindowText, Mix(palette.color(QPalette::Window),
                                                           palette.color(QPalette::Text), 0.3));
                line->setPalette(palette);
                groups->addWidget(line);
            }
            first = false;
            QWidget* group = MakeGroup(bar);
            groups->addWidget(group);
            group->show();
        }
    }
    // Takes up the remaining width and keeps the groups at the left.
    groups->addStretch(1);
    FPanel->setVisible(active != nullptr);
    FBuilding = false;
    // Applies the new geometry at once, so a caller of RebuildNow can measure the buttons without
    // waiting for the event loop.
    groups->activate();
    if (layout())
        layout()->activate();
    update();
}

} // namespace vendaro
