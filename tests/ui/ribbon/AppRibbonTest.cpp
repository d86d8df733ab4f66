/*
 * Exercises the ribbon, the builder that lays it out, menu permissions applied to it, and its
 * theme and window-size groups. Every test starts with a fresh main window, bar manager and
 * ribbon. Commands are created in the manager first, then placed on groups and tabs, and the
 * outcome is read back as captions, links or widgets. Queries on tabs and items answer at once,
 * while group widgets, tab bar and buttons are read only after RebuildNow has run. The settings
 * fixture builds on the plain one, adding a tab with the attached groups and a list of reported
 * texts.
 */
#include "ui/UiTestSupport.h"

#include "base/Exceptions.h"
#include "core/users/MenuPermissions.h"
#include "core/users/User.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/ribbon/AppRibbonLayout.h"
#include "ui/ribbon/AppRibbonSettings.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

using namespace vendaro;

namespace {

class AppRibbon : public test::TUiTest {
protected:
    QMainWindow Main;
    // Member initializers run in declaration order, so Main has to stay above Manager, and Manager
    // above Ribbon, which takes both. They also run in the fixture's constructor, before SetUp, so
    // a QApplication must already exist by then.
    TAppBarManager* Manager = new TAppBarManager(&Main);
    TAppRibbon* Ribbon = new TAppRibbon(Manager, &Main);
    void SetUp() override
    {
        TUiTest::SetUp();
        // The main window takes ownership of its menu widget, so the ribbon is deleted together
        // with Main and needs no delete here.
        Main.setMenuWidget(Ribbon);
        Main.resize(900, 400);
    }
    // The name serves as caption too, and no click handler is given. FindItem and the rows passed
    // to Apply look the command up by this name.
    TAppBarItem* Button(const QString& name) { return Manager->AddButton(name, name, aiAdd); }
    // Keeps the order of the bars, so one comparison checks both which groups there are and how
    // they are ordered, and a failure prints readable captions.
    static QStringList Captions(const QList<TAppBar*>& bars)
    {
        QStringList result;
        for (TAppBar* bar : bars)
            result << bar->Caption();
        return result;
    }
    static QStringList TabCaptions(const QList<TAppRibbonTab*>& tabs)
    {
        QStringList result;
        for (TAppRibbonTab* tab : tabs)
            result << tab->Caption();
        return result;
    }
};

TEST_F(AppRibbon, TheBuilderRefusesWhatItCannotBuildOn)
{
    try {
        TAppRibbonLayout layout(nullptr);
        // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving
        // the test, so the cases below still run.
        ADD_FAILURE();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie podano wstążki."));
    }
    // A ribbon may itself be made without a manager; it is the builder that refuses to work on it.
    TAppRibbon bare(nullptr, nullptr);
    try {
        TAppRibbonLayout layout(&bare);
        ADD_FAILURE();
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wstążka bez menedżera pasków."));
    }
    TAppRibbonLayout layout(Ribbon);
    TAppRibbonTab* tab = layout.AddTab(QStringLiteral("Kadry"));
    try {
        // The null bar has index 1 in the list, while the message counts from one and so speaks of
        // group 2. It also names the tab, which helps to find the wrong entry in a long layout.
        layout.SetGroups(tab, {layout.AddBar(QStringLiteral("Płace")), nullptr});
        ADD_FAILURE();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie podano paska 2. grupy zakładki „Kadry”."));
    }
    // The tab is checked even when there are no groups to place, so an empty list does not hide a
    // null tab. SetItems below treats a null bar with empty lists the same way.
    EXPECT_THROW(layout.SetGroups(nullptr, {}), EArgumentNilError);
    try {
        layout.SetItems(nullptr, {}, {});
        ADD_FAILURE();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie podano paska grupy wstążki."));
    }
}

TEST_F(AppRibbon, TabsGoWhereTheyAreAsked)
{
    TAppRibbonLayout layout(Ribbon);
    // Without a position each tab goes to the end, which puts A to E at 0 to 4.
    for (const char* caption : {"A", "B", "C", "D", "E"})
        layout.AddTab(QString::fromLatin1(caption));
    // With five tabs present, 99 lies past the end and means append, and so does -1 on the next
    // line. Position 1 then inserts between A and B and moves B and all later tabs one place to
    // the right.
    layout.AddTab(QStringLiteral("Daleko"), 99);
    layout.AddTab(QStringLiteral("Ostatnia"), -1);
    layout.AddTab(QStringLiteral("Druga"), 1);
    EXPECT_EQ(TabCaptions(Ribbon->TabList()),
              (QStringList{QStringLiteral("A"), QStringLiteral("Druga"), QStringLiteral("B"), QStringLiteral("C"),
                           QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("Daleko"),
                           QStringLiteral("Ostatnia")}));
}

TEST_F(AppRibbon, GroupsAreOrderedAndMovedBetweenTabs)
{
    TAppRibbonLayout layout(Ribbon);
    TAppRibbonTab* sales = layout.AddTab(QStringLiteral("Sprzedaż"));
    TAppRibbonTab* other = layout.AddTab(QStringLiteral("Inne"));
    TAppBar* a = layout.AddBar(QStringLiteral("A"));
    TAppBar* b = layout.AddBar(QStringLiteral("B"));
    TAppBar* x = layout.AddBar(QStringLiteral("X"));
    layout.SetGroups(sales, {b, x});
    // X is on the tab but not in this list. The listed bars come first in the given order and X
    // stays behind them, so {b, x} followed by {a, b} gives A, B, X. Leaving a bar out does not
    // remove it.
    layout.SetGroups(sales, {a, b});
    EXPECT_EQ(Captions(TAppRibbonLayout::GroupBars(sales)),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}));
    // A bar sits on one tab at a time, so giving X to another tab also takes it off the sales tab.
    layout.SetGroups(other, {x});
    EXPECT_EQ(Captions(TAppRibbonLayout::GroupBars(sales)), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(TAppRibbonLayout::TabOf(Ribbon, x), other);
    // Taking a bar off the ribbon needs an explicit call. TabOf then answers null for it, just as
    // GroupBars answers an empty list for a null tab.
    layout.RemoveGroup(a);
    EXPECT_EQ(TAppRibbonLayout::TabOf(Ribbon, a), nullptr);
    EXPECT_TRUE(TAppRibbonLayout::GroupBars(nullptr).isEmpty());
}

TEST_F(AppRibbon, ItemsBelongToOneOrdinaryToolbarAndKeepTheirQuickAccessCopy)
{
    TAppRibbonLayout layout(Ribbon);
    TAppRibbonTab* tab = layout.AddTab(QStringLiteral("Sprzedaż"));
    TAppBar* first = layout.AddBar(QStringLiteral("Faktury"));
    TAppBar* second = layout.AddBar(QStringLiteral("Kartoteki"));
    layout.SetGroups(tab, {first, second});
    TAppBarItem* invoices = Button(QStringLiteral("btnFaktury"));
    TAppBarItem* corrections = Button(QStringLiteral("btnKorekty"));
    TAppBarItem* stranger = Button(QStringLiteral("btnObcy"));
    // Linked directly and not through SetItems, so this command gets neither the main nor the
    // secondary mark, as the checks below show.
    first->Links().Add(stranger);
    Ribbon->QuickAccessToolbar()->Links().Add(invoices);
    // Places the command on the second bar first, so that the next call has to move it. The move
    // clears the second bar but leaves the quick access link alone.
    layout.SetItems(second, {invoices}, {});
    layout.SetItems(first, {invoices}, {corrections});
    // Main items come first, then secondary ones, then links that were on the bar without being
    // listed.
    EXPECT_EQ(TAppRibbonLayout::ItemsOf(first), (QList<TAppBarItem*>{invoices, corrections, stranger}));
    EXPECT_TRUE(TAppRibbonLayout::ItemsOf(second).isEmpty());
    EXPECT_NE(TAppRibbonLayout::LinkOf(Ribbon->QuickAccessToolbar(), invoices), nullptr);
    EXPECT_TRUE(TAppRibbonLayout::IsMain(TAppRibbonLayout::LinkOf(first, invoices)));
    EXPECT_TRUE(TAppRibbonLayout::IsSecondary(TAppRibbonLayout::LinkOf(first, corrections)));
    EXPECT_FALSE(TAppRibbonLayout::IsMain(TAppRibbonLayout::LinkOf(first, stranger)));
    EXPECT_FALSE(TAppRibbonLayout::IsSecondary(TAppRibbonLayout::LinkOf(first, stranger)));
    EXPECT_FALSE(TAppRibbonLayout::IsMain(nullptr));
    // The command is linked on the quick access toolbar as well, yet the group bar is the answer.
    EXPECT_EQ(TAppRibbonLayout::BarOf(Ribbon, invoices), first);
    // This toolbar belongs to the manager but to no ribbon tab, so a command found only there has
    // no ribbon bar.
    TAppBar* loose = Manager->AddToolbar(QStringLiteral("Luźny"));
    TAppBarItem* lonely = Button(QStringLiteral("btnSamotny"));
    loose->Links().Add(lonely);
    EXPECT_EQ(TAppRibbonLayout::BarOf(Ribbon, lonely), nullptr);
    // Empty lists remove nothing: all three links stay on the bar.
    layout.SetItems(first, {}, {});
    EXPECT_EQ(TAppRibbonLayout::ItemsOf(first).size(), 3);
}

TEST_F(AppRibbon, ARibbonBuiltFromATableHidesEmptyGroupsAndTabs)
{
    for (const char* name : {"btnFaktury", "btnKorekty", "btnKsef", "btnPlace", "btnKadry", "btnPomoc"})
        Button(QString::fromLatin1(name));
    TAppRibbonLayout layout(Ribbon);
    // Each row gives tab, group, command name and whether the item is a main one; rows with the
    // same tab and group share that group. The result counts the commands placed: seven rows, but
    // no command is called btnNieMa, hence 6.
    const int placed = layout.Apply({
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnFaktury"), true},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnKorekty"), false},
        {QStringLiteral("Sprzedaż"), QStringLiteral("KSeF"), QStringLiteral("btnKsef"), true},
        {QStringLiteral("Kadry"), QStringLiteral("Płace"), QStringLiteral("btnPlace"), true},
        {QStringLiteral("Kadry"), QStringLiteral("Pracownicy"), QStringLiteral("btnKadry"), true},
        {QStringLiteral("Kadry"), QStringLiteral("Urlopy"), QStringLiteral("btnNieMa"), true},
        {QStringLiteral("Pomoc"), QStringLiteral("Pomoc"), QStringLiteral("btnPomoc"), true},
    });
    EXPECT_EQ(placed, 6);
    TAppRibbonTab* staff = Ribbon->TabList().value(1);
    ASSERT_NE(staff, nullptr);
    // The group of the missing command still exists in the model. Only the widgets built below
    // leave it out.
    EXPECT_EQ(Captions(staff->Groups()),
              (QStringList{QStringLiteral("Płace"), QStringLiteral("Pracownicy"), QStringLiteral("Urlopy")}));
    // "Urlopy" has no item: the group is not shown.
    Ribbon->SetActiveRibbonTab(staff);
    Ribbon->RebuildNow();
    QStringList shownGroups;
    for (QWidget* group : Ribbon->GroupWidgets())
        shownGroups << group->property("_appCaption").toString();
    EXPECT_EQ(shownGroups, (QStringList{QStringLiteral("Płace"), QStringLiteral("Pracownicy")}));
    // Hidden items empty their groups, and a tab without a shown group goes.
    Manager->FindItem(QStringLiteral("btnPlace"))->SetVisible(false);
    Manager->FindItem(QStringLiteral("btnKadry"))->SetVisible(false);
    // The model answers at once, before any rebuild. The tab bar is checked only after RebuildNow.
    EXPECT_FALSE(staff->IsShown());
    EXPECT_EQ(TabCaptions(Ribbon->ShownTabs()), (QStringList{QStringLiteral("Sprzedaż"), QStringLiteral("Pomoc")}));
    Ribbon->RebuildNow();
    EXPECT_EQ(Ribbon->TabBar()->count(), 2);
    // The active tab has just been hidden, so the first shown tab takes its place.
    EXPECT_EQ(Ribbon->ActiveRibbonTab()->Caption(), QStringLiteral("Sprzedaż"));
    // One visible command is enough to bring back its group and its tab. The earlier choice of tab
    // was remembered during the fallback, so it becomes active again without another call.
    Manager->FindItem(QStringLiteral("btnKadry"))->SetVisible(true);
    EXPECT_EQ(Ribbon->ActiveRibbonTab(), staff);
}

TEST_F(AppRibbon, MenuPermissionsHideWhatTheUserMayNotUse)
{
    // Functions are registered through free functions, outside the fixture, so entries could carry
    // over between tests. They are cleared here and again at the end.
    ClearAppFunctions();
    RegisterAppFunction(QStringLiteral("INVOICES"), QStringLiteral("Faktury"), QStringLiteral("Sprzedaż"),
                        BasicPermissions);
    RegisterAppFunction(QStringLiteral("PAYROLL"), QStringLiteral("Płace"), QStringLiteral("Kadry"), BasicPermissions);
    for (const char* name : {"btnFaktury", "btnPlace", "btnUzytkownicy"})
        Button(QString::fromLatin1(name));
    TAppRibbonLayout layout(Ribbon);
    layout.Apply({
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnFaktury"), true},
        {QStringLiteral("Kadry"), QStringLiteral("Płace"), QStringLiteral("btnPlace"), true},
        {QStringLiteral("Narzędzia"), QStringLiteral("Administracja"), QStringLiteral("btnUzytkownicy"), true},
    });
    TMenuPermissions permissions;
    permissions.Bind(Manager->FindItem(QStringLiteral("btnFaktury")), QStringLiteral("INVOICES"), upView);
    permissions.Bind(Manager->FindItem(QStringLiteral("btnPlace")), QStringLiteral("PAYROLL"), upView);
    permissions.BindAdminOnly(Manager->FindItem(QStringLiteral("btnUzytkownicy")));
    // Bars and tabs are registered as containers so that Apply can hide them along with their
    // commands. After the clerk's turn the second tab reports IsVisible false itself, and is not
    // merely left out of the shown tabs.
    for (TAppRibbonTab* tab : Ribbon->TabList()) {
        for (TAppBar* bar : tab->Groups())
            permissions.AddContainer(bar);
        permissions.AddContainer(tab);
    }
    TUser clerk;
    clerk.Id = 2;
    clerk.Login = QStringLiteral("anna");
    // The clerk may view invoices only. That hides the payroll command, bound to another function,
    // and the users command, bound to administrators.
    clerk.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});
    // Activates the very tab the clerk is about to lose, so that both the fallback and the later
    // return can be observed.
    Ribbon->SetActiveRibbonTab(Ribbon->TabList().value(1));
    permissions.Apply(clerk);
    EXPECT_EQ(TabCaptions(Ribbon->ShownTabs()), QStringList{QStringLiteral("Sprzedaż")});
    EXPECT_FALSE(Ribbon->TabList().value(1)->IsVisible());
    EXPECT_EQ(Ribbon->ActiveRibbonTab()->Caption(), QStringLiteral("Sprzedaż"));
    // A copy of the clerk, so the invoice permission comes along. Payroll viewing is granted
    // explicitly here, next to the administrator flag that the users command asks for.
    TUser admin = clerk;
    admin.IsAdmin = true;
    admin.Permissions.SetPermissions(QStringLiteral("PAYROLL"), {upView});
    permissions.Apply(admin);
    EXPECT_EQ(TabCaptions(Ribbon->ShownTabs()),
              (QStringList{QStringLiteral("Sprzedaż"), QStringLiteral("Kadry"), QStringLiteral("Narzędzia")}));
    // The chosen tab survives being hidden for a while.
    EXPECT_EQ(Ribbon->ActiveRibbonTab()->Caption(), QStringLiteral("Kadry"));
    ClearAppFunctions();
}

TEST_F(AppRibbon, AClickGoesThroughTheManagerThenTheItem)
{
    QStringList calls;
    // Both handlers write to a local list by reference, so no click may reach the command once the
    // test body has ended.
    TAppBarItem* item = Manager->AddButton(QStringLiteral("btnFaktury"), QStringLiteral("Faktury sprzedaży"),
                                           aiBilling, [&calls] { calls << QStringLiteral("polecenie"); });
    Manager->OnClickItem = [&calls](TAppBarItem* clicked) { calls << QStringLiteral("menedżer ") + clicked->objectName(); };
    TAppRibbonLayout layout(Ribbon);
    layout.Apply({{QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnFaktury"), true}});
    // The same command now has a second place, in the application menu. ButtonsOf still finds one
    // button, because the menu entry is an action and not a tool button.
    Ribbon->ApplicationMenu()->Links().Add(item);
    Main.show();
    Ribbon->RebuildNow();
    const QList<QToolButton*> buttons = Ribbon->ButtonsOf(item);
    // Stops the test on a mismatch, since the lines below index the list and would read past its
    // end.
    ASSERT_EQ(buttons.size(), 1);
    // The two-word caption of this main item is broken over two lines at the space.
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Faktury\nsprzedaży"));
    buttons[0]->click();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("menedżer btnFaktury"), QStringLiteral("polecenie")}));
    item->SetEnabled(false);
    EXPECT_FALSE(buttons[0]->isEnabled());
    // Clicking a disabled command from code has no effect either: neither the manager's handler
    // nor the item's own runs, and the count stays at 2.
    item->Click();
    EXPECT_EQ(calls.size(), 2);
    item->SetEnabled(true);
    ASSERT_EQ(Ribbon->ApplicationMenuPopup()->actions().size(), 1);
    // The menu entry takes the same route as the button, so it adds two more calls and brings 2 to
    // 4.
    Ribbon->ApplicationMenuPopup()->actions().first()->trigger();
    EXPECT_EQ(calls.size(), 4);
}

// --- appearance groups -----------------------------------------------------------

class AppRibbonSettings : public AppRibbon {
protected:
    TAppRibbonTab* Tab = nullptr;
    TAppRibbonSettings* Settings = nullptr;
    QStringList Reports;
    void SetUp() override
    {
        AppRibbon::SetUp();
        // The builder is a temporary that is gone after this statement; the tab lives on with the
        // ribbon.
        Tab = TAppRibbonLayout(Ribbon).AddTab(QStringLiteral("Pomoc"));
        Settings = TAppRibbonSettings::Attach(Manager, Tab);
        // Set after Attach, so Reports holds only what happens from the test body onwards.
        Settings->OnChanged = [this](const QString& text) { Reports << text; };
    }
    // Pressed states in the order system, light, dark. Comparing all three shows that exactly one
    // is down, not just that the expected one is.
    QList<bool> ThemeDown() const
    {
        return {Settings->ThemeButton(tmSystem)->Down(), Settings->ThemeButton(tmLight)->Down(),
                Settings->ThemeButton(tmDark)->Down()};
    }
};

TEST_F(AppRibbonSettings, TwoGroupsOfCheckButtons)
{
    EXPECT_EQ(Captions(Tab->Groups()), (QStringList{QStringLiteral("Wygląd"), QStringLiteral("Wielkość okien")}));
    EXPECT_EQ(Settings->ThemeButton(tmLight)->Caption(), AppThemeModeCaption(tmLight));
    EXPECT_EQ(Settings->ScaleButtonCount(), 3);
    EXPECT_EQ(Settings->ScaleButton(1)->Caption(), QStringLiteral("125%"));
    // The tag carries the percentage as a number, matching the caption.
    EXPECT_EQ(Settings->ScaleButton(1)->Tag(), 125);
    // Relies on every test starting in the light theme and at the size of the first button.
    EXPECT_EQ(ThemeDown(), (QList<bool>{false, true, false}));
    EXPECT_TRUE(Settings->ScaleButton(0)->Down());
    try {
        TAppRibbonSettings::Attach(Manager, nullptr);
        ADD_FAILURE();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ustawienia wyglądu wymagają menedżera pasków i zakładki wstążki."));
    }
}

TEST_F(AppRibbonSettings, ChoicesAreReportedOnce)
{
    // Clicking the choice already in force must neither report a change nor release the button.
    Settings->ThemeButton(tmLight)->Click();
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_EQ(ThemeDown(), (QList<bool>{false, true, false}));
    Settings->ThemeButton(tmDark)->Click();
    EXPECT_EQ(Reports, QStringList{QStringLiteral("Wygląd: ") + AppThemeModeCaption(tmDark)});
    EXPECT_EQ(AppThemeMode(), tmDark);
    EXPECT_EQ(ThemeDown(), (QList<bool>{false, false, true}));
    // A size that is not accepted returns false and leaves the pressed button as it was.
    EXPECT_FALSE(Settings->SelectScale(110));
    EXPECT_TRUE(Settings->ScaleButton(0)->Down());
    Settings->ScaleButton(1)->Click();
    EXPECT_EQ(Reports.last(), QStringLiteral("Wielkość okien: 125%"));
    EXPECT_EQ(WindowScale(), 125);
    // A change made elsewhere presses the button without a report.
    ChangeWindowScale(150, false);
    EXPECT_TRUE(Settings->ScaleButton(2)->Down());
    EXPECT_FALSE(Settings->ScaleButton(1)->Down());
    // Still the two reports from the clicks above, one for the theme and one for the size.
    EXPECT_EQ(Reports.size(), 2);
    // A button taken away leaves its slot empty.
    delete Settings->ScaleButton(0);
    EXPECT_EQ(Settings->ScaleButton(0), nullptr);
    // Has no check of its own: the test passes if Sync gets past the empty slot without crashing.
    Settings->Sync();
}

TEST_F(AppRibbonSettings, ThePicturesSayLookAndSizeNotSettingsOrSearch)
{
    // QIcon has no equality operator, so icons are compared as images drawn at one fixed size.
    auto picture = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
    const QImage look = picture(AppIconIcon(aiBoard));
    const QImage size = picture(AppIconIcon(aiPercent));
    for (const TAppThemeMode mode : {tmSystem, tmLight, tmDark})
        EXPECT_EQ(picture(Settings->ThemeButton(mode)->Icon()), look) << int(mode);
    for (int i = 0; i < Settings->ScaleButtonCount(); ++i)
        EXPECT_EQ(picture(Settings->ScaleButton(i)->Icon()), size) << i;
    // Makes the equalities above meaningful: they would also hold if the icon set drew the same
    // picture for different names.
    EXPECT_NE(look, picture(AppIconIcon(aiSettings)));
    EXPECT_NE(size, picture(AppIconIcon(aiSearch)));
}

} // namespace
