#include "app/mainwindow/MainRibbon.h"

#include "ui/framework/AppIcons.h"
#include "ui/framework/AppScale.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

namespace vendaro {

namespace {

constexpr int LargeIcon = 32;
constexpr int SmallIcon = 16;
constexpr int SmallPerColumn = 3;

} // namespace

// --- components -----------------------------------------------------------------

void TMainRibbonItem::SetVisible(bool visible)
{
    FVisible = visible;
    for (QAbstractButton* button : FButtons)
        button->setVisible(visible);
    if (FMenuAction)
        FMenuAction->setVisible(visible);
    FRibbon->Relayout();
}

void TMainRibbonItem::SetEnabled(bool enabled)
{
    for (QAbstractButton* button : FButtons)
        button->setEnabled(enabled);
    if (FMenuAction)
        FMenuAction->setEnabled(enabled);
}

TMenuBarManager* TMainRibbonItem::BarManager() const { return FRibbon->RibbonBarManager(); }

void TMainRibbonGroupItem::SetVisible(bool visible)
{
    FVisible = visible;
    FWidget->setVisible(visible);
}

std::vector<TMenuComponent*> TMainRibbonGroupItem::MenuChildren() const
{
    return {FItems.begin(), FItems.end()};
}

TMenuBarManager* TMainRibbonGroupItem::BarManager() const { return FRibbon->RibbonBarManager(); }

void TMainRibbonTab::SetVisible(bool visible)
{
    FVisible = visible;
    const int index = FRibbon->TabList().indexOf(this);
    if (index >= 0)
        FRibbon->TabBar()->setTabVisible(index, visible);
}

std::vector<TMenuComponent*> TMainRibbonTab::MenuChildren() const { return {FGroups.begin(), FGroups.end()}; }

TMenuRibbon* TMainRibbonTab::Ribbon() const { return FRibbon; }

void TMainRibbonBars::BeginUpdate() { FRibbon->BeginUpdate(); }

void TMainRibbonBars::EndUpdate() { FRibbon->EndUpdate(); }

// --- group widget ---------------------------------------------------------------

TMainRibbonGroup::TMainRibbonGroup(const QString& caption, QWidget* parent) : QWidget(parent), FCaption(caption)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(4, 2, 4, 2);
    body->setSpacing(2);
    FContent = new QHBoxLayout;
    FContent->setSpacing(2);
    FContent->setContentsMargins(0, 0, 0, 0);
    body->addLayout(FContent, 1);
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("lblRibbonGroup"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(label);
    outer->addLayout(body);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    outer->addWidget(line);
}

// --- ribbon ---------------------------------------------------------------------

TMainRibbon::TMainRibbon(QWidget* parent) : QWidget(parent), FBars(std::make_unique<TMainRibbonBars>(this))
{
    setObjectName(QStringLiteral("rbMain"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    top->setSpacing(4);
    FAppButton = new QToolButton(this);
    FAppButton->setObjectName(QStringLiteral("btnApplication"));
    FAppButton->setText(QStringLiteral("Plik"));
    FAppButton->setPopupMode(QToolButton::InstantPopup);
    FAppButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FAppButton->setAutoRaise(true);
    FAppMenu = new QMenu(FAppButton);
    FAppButton->setMenu(FAppMenu);
    top->addWidget(FAppButton);
    FTabBar = new QTabBar(this);
    FTabBar->setObjectName(QStringLiteral("tabsRibbon"));
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    top->addWidget(FTabBar);
    top->addStretch(1);
    FQuickAccess = new QHBoxLayout;
    FQuickAccess->setSpacing(0);
    top->addLayout(FQuickAccess);
    layout->addLayout(top);

    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("pagesRibbon"));
    layout->addWidget(FPages);
    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    bottom->setFrameShadow(QFrame::Plain);
    bottom->setForegroundRole(QPalette::Mid);
    layout->addWidget(bottom);

    connect(FTabBar, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
}

TMainRibbon::~TMainRibbon()
{
    // Components go first, while the widgets they name still exist.
    FOwned.clear();
}

QToolButton* TMainRibbon::NewButton(const TMainCommand& command, bool large, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("btn") + command.Id);
    button->setText(command.Caption);
    button->setToolTip(command.Hint.isEmpty() ? command.Caption : command.Caption + QStringLiteral("\n") + command.Hint);
    button->setIcon(AppIconIcon(command.Icon));
    button->setAutoRaise(true);
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        SetDesignIconSize(button, LargeIcon);
        SetDesignMinimumWidth(button, 64);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        SetDesignIconSize(button, SmallIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QString id = command.Id;
    connect(button, &QToolButton::clicked, this, [this, id] {
        if (FRun)
            FRun(id);
    });
    return button;
}

TMainRibbonItem* TMainRibbon::EnsureItem(const TMainCommand& command)
{
    if (TMainRibbonItem* item = FItems.value(command.Id))
        return item;
    auto owned = std::make_unique<TMainRibbonItem>(this, command.Id);
    TMainRibbonItem* item = owned.get();
    FOwned.push_back(std::move(owned));
    FItems.insert(command.Id, item);
    FItemOrder.append(command.Id);
    return item;
}

void TMainRibbon::AddItemButtons(TMainRibbonGroup* group, TMainRibbonGroupItem* groupItem,
                                 const TMainPlacedGroup& placed, const TMainCommandRegistry& commands)
{
    for (const QString& id : placed.Main) {
        const TMainCommand* command = commands.Find(id);
        TMainRibbonItem* item = EnsureItem(*command);
        QToolButton* button = NewButton(*command, true, group);
        item->FButtons.append(button);
        item->FLarge = true;
        groupItem->FItems.push_back(item);
        group->Content()->addWidget(button);
    }
    QVBoxLayout* column = nullptr;
    int inColumn = 0;
    for (const QString& id : placed.Secondary) {
        const TMainCommand* command = commands.Find(id);
        if (!column || inColumn == SmallPerColumn) {
            column = new QVBoxLayout;
            column->setSpacing(0);
            group->Content()->addLayout(column);
            inColumn = 0;
        }
        TMainRibbonItem* item = EnsureItem(*command);
        QToolButton* button = NewButton(*command, false, group);
        item->FButtons.append(button);
        groupItem->FItems.push_back(item);
        column->addWidget(button);
        ++inColumn;
    }
    if (column)
        for (; inColumn < SmallPerColumn; ++inColumn)
            column->addStretch(1);
}

void TMainRibbon::Build(const TMainPlacedRibbon& placed, const TMainCommandRegistry& commands,
                        std::function<void(const QString& id)> run)
{
    FRun = std::move(run);
    for (const TMainPlacedTab& tab : placed.Tabs) {
        auto* page = new QWidget(FPages);
        page->setObjectName(QStringLiteral("page") + tab.Id);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(0);
        auto tabOwned = std::make_unique<TMainRibbonTab>(this, tab.Id, page);
        TMainRibbonTab* tabItem = tabOwned.get();
        FOwned.push_back(std::move(tabOwned));
        for (const TMainPlacedGroup& group : tab.Groups) {
            auto* widget = new TMainRibbonGroup(group.Caption, page);
            widget->setObjectName(QStringLiteral("bar") + group.Id);
            auto groupOwned = std::make_unique<TMainRibbonGroupItem>(this, widget, group.Id);
            TMainRibbonGroupItem* groupItem = groupOwned.get();
            FOwned.push_back(std::move(groupOwned));
            AddItemButtons(widget, groupItem, group, commands);
            row->addWidget(widget);
            tabItem->FGroups.push_back(groupItem);
            FGroupsById.insert(group.Id, groupItem);
            FGroupList.append(groupItem);
        }
        row->addStretch(1);
        FPages->addWidget(page);
        FTabBar->addTab(tab.Caption);
        FTabsById.insert(tab.Id, tabItem);
        FTabList.append(tabItem);
    }

    for (const QString& id : placed.ApplicationMenu) {
        if (id == MainMenuSeparator) {
            FAppMenu->addSeparator();
            continue;
        }
        const TMainCommand* command = commands.Find(id);
        TMainRibbonItem* item = EnsureItem(*command);
        QAction* action = FAppMenu->addAction(AppIconIcon(command->Icon), command->Caption);
        action->setObjectName(QStringLiteral("act") + id);
        action->setToolTip(command->Hint);
        connect(action, &QAction::triggered, this, [this, id] {
            if (FRun)
                FRun(id);
        });
        item->FMenuAction = action;
    }
    for (const QString& id : placed.QuickAccess) {
        const TMainCommand* command = commands.Find(id);
        TMainRibbonItem* item = EnsureItem(*command);
        QToolButton* button = NewButton(*command, false, this);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setObjectName(QStringLiteral("qat") + id);
        item->FButtons.append(button);
        FQuickAccess->addWidget(button);
    }
    if (!FTabList.isEmpty())
        ShowPage(0);
}

QString TMainRibbon::Caption(const TMenuComponent* component) const
{
    for (TMainRibbonTab* tab : FTabList)
        if (tab == component)
            return FTabBar->tabText(int(FTabList.indexOf(tab)));
    for (TMainRibbonGroupItem* group : FGroupList)
        if (group == component)
            return group->Widget()->Caption();
    return {};
}

bool TMainRibbon::Click(const QString& id)
{
    TMainRibbonItem* item = Item(id);
    if (!item || !item->IsVisible())
        return false;
    if (!item->Buttons().isEmpty())
        item->Buttons().first()->click();
    else if (item->MenuAction())
        item->MenuAction()->trigger();
    return true;
}

QString TMainRibbon::ActiveTabId() const
{
    const int index = FTabBar->currentIndex();
    return index >= 0 && index < FTabList.size() ? FTabList[index]->Id() : QString();
}

bool TMainRibbon::SetActiveTabId(const QString& id)
{
    TMainRibbonTab* tab = Tab(id);
    if (!tab || !tab->IsVisible())
        return false;
    SetActiveTab(tab);
    return true;
}

void TMainRibbon::ShowPage(int tabIndex)
{
    if (tabIndex >= 0 && tabIndex < FTabList.size())
        FPages->setCurrentWidget(FTabList[tabIndex]->Page());
}

void TMainRibbon::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TMainRibbon::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        setUpdatesEnabled(true);
        Relayout();
    }
}

void TMainRibbon::Relayout()
{
    if (FUpdateCount > 0)
        return;
    for (TMainRibbonTab* tab : FTabList)
        if (QLayout* layout = tab->Page()->layout())
            layout->invalidate();
    update();
}

TMenuComponent* TMainRibbon::ActiveTab() const
{
    const int index = FTabBar->currentIndex();
    return index >= 0 && index < FTabList.size() ? FTabList[index] : nullptr;
}

void TMainRibbon::SetActiveTab(TMenuComponent* tab)
{
    const int index = FTabList.indexOf(static_cast<TMainRibbonTab*>(tab));
    if (index >= 0)
        FTabBar->setCurrentIndex(index);
}

std::vector<TMenuComponent*> TMainRibbon::Tabs() const { return {FTabList.begin(), FTabList.end()}; }

} // namespace vendaro
