/*
 * Exercises TMenuPermissions, which decides from a user's rights which menu components are shown
 * or enabled, using in-memory fakes in place of real controls. The fixture wires a ribbon with two
 * tabs, a shared bar manager and two users. Tests bind components to rights, register containers,
 * call Apply for a user and then read the state left in the fakes. The fake ribbon and manager
 * write to one shared log, so the nesting of their update calls can be checked as well as the
 * resulting visibility.
 */
#include "core/users/MenuPermissions.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// A small stand-in tree of what the ribbon and menus will offer.
class TFakeItem : public TMenuComponent {
public:
    TFakeItem(TMenuComponentKind kind, QString name, bool visible = true)
        : FKind(kind), FName(std::move(name)), FVisible(visible) {}

    TMenuComponentKind MenuKind() const override { return FKind; }
    QString ComponentName() const override { return FName; }
    QString ComponentClassName() const override { return QStringLiteral("TFakeItem"); }
    bool IsVisible() const override { return FVisible; }
    // Counts calls even when the value stays the same, so a test can tell a skipped call from a
    // redundant one.
    void SetVisible(bool visible) override
    {
        FVisible = visible;
        ++VisibleChanges;
    }
    void SetEnabled(bool enabled) override { Enabled = enabled; }
    bool IsSeparator() const override { return Separator; }
    TMenuComponent* LinkedAction() const override { return Action; }
    std::vector<TMenuComponent*> MenuChildren() const override { return Children; }
    TMenuBarManager* BarManager() const override { return Manager; }
    TMenuRibbon* Ribbon() const override { return OwnerRibbon; }

    bool Enabled = true;
    bool Separator = false;
    int VisibleChanges = 0;
    TMenuComponent* Action = nullptr;
    std::vector<TMenuComponent*> Children;
    TMenuBarManager* Manager = nullptr;
    TMenuRibbon* OwnerRibbon = nullptr;

private:
    TMenuComponentKind FKind;
    QString FName;
    bool FVisible;
};

// Depth rises with BeginUpdate and falls with EndUpdate, so zero after an Apply means the calls
// were balanced. Log belongs to the fixture and is held by reference, which lets the manager's "M"
// entries interleave with the ribbon's "R" entries.
class TFakeManager : public TMenuBarManager {
public:
    QString ComponentName() const override { return QStringLiteral("BarManager"); }
    QString ComponentClassName() const override { return QStringLiteral("TFakeManager"); }
    void BeginUpdate() override { Log += QStringLiteral("M+"); ++Depth; }
    void EndUpdate() override { Log += QStringLiteral("M-"); --Depth; }
    QString& Log;
    int Depth = 0;
    explicit TFakeManager(QString& log) : Log(log) {}
};

class TFakeRibbon : public TMenuRibbon {
public:
    TFakeRibbon(QString& log, TFakeManager& manager) : Log(log), Manager(manager) {}
    QString ComponentName() const override { return QStringLiteral("Ribbon"); }
    QString ComponentClassName() const override { return QStringLiteral("TFakeRibbon"); }
    void BeginUpdate() override { Log += QStringLiteral("R+"); }
    void EndUpdate() override { Log += QStringLiteral("R-"); }
    TMenuComponent* ActiveTab() const override { return Active; }
    // Stores the tab without any check or notice. Tests also write Active directly to play the
    // part of a user clicking a tab.
    void SetActiveTab(TMenuComponent* tab) override { Active = tab; }
    std::vector<TMenuComponent*> Tabs() const override { return TabList; }
    // Can hand out a non-const pointer from a const method because constness does not extend
    // through a reference member.
    TMenuBarManager* RibbonBarManager() const override { return &Manager; }

    QString& Log;
    TFakeManager& Manager;
    TMenuComponent* Active = nullptr;
    std::vector<TMenuComponent*> TabList;
};

// Ribbon with two tabs: "Sprzedaż" (group bar with an invoice button and a
// send button) and "Administracja" (a users button for administrators).
class MenuPermissions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The function registry lives outside the fixture, so it is cleared before and after each
        // test to keep registrations from leaking into the next one.
        ClearAppFunctions();
        RegisterAppFunction(QStringLiteral("INVOICES"), QStringLiteral("Faktury"), QStringLiteral("Sprzedaż"),
                            BasicPermissions | upSend);
        // Buttons and bars point to the manager, while tabs point to the ribbon, which in turn
        // leads to the same manager. Several paths therefore reach one manager, and the log shows
        // whether it is opened more than once.
        for (TFakeItem* item : {&Invoices, &Send, &Users})
            item->Manager = &Manager;
        SalesBar.Manager = &Manager;
        AdminBar.Manager = &Manager;
        SalesBar.Children = {&Invoices, &Send};
        AdminBar.Children = {&Users};
        SalesTab.Children = {&SalesBar};
        AdminTab.Children = {&AdminBar};
        SalesTab.OwnerRibbon = &Ribbon;
        AdminTab.OwnerRibbon = &Ribbon;
        Ribbon.TabList = {&SalesTab, &AdminTab};
        Ribbon.Active = &SalesTab;

        // IsActive is not set for either user: the tests rely on Clear leaving it true, since an
        // inactive user is refused everything.
        Clerk.Clear();
        Clerk.Login = QStringLiteral("jan");
        Admin.Clear();
        Admin.Login = QStringLiteral("admin");
        Admin.IsAdmin = true;
    }
    void TearDown() override { ClearAppFunctions(); }

    void BindRibbon(TMenuPermissions& permissions)
    {
        // The lower-case code is deliberate: rights are granted under "INVOICES", so the button
        // appears only if codes match regardless of case.
        permissions.Bind(&Invoices, QStringLiteral("invoices"), upView);
        permissions.Bind(&Send, QStringLiteral("INVOICES"), upSend);
        permissions.BindAdminOnly(&Users);
        for (TMenuComponent* container : {&SalesBar, &AdminBar, &SalesTab, &AdminTab})
            permissions.AddContainer(container);
    }

    // Must stay ahead of Manager and Ribbon: members are built in declaration order and destroyed
    // in reverse, and both keep a reference to this string.
    QString Log;
    TFakeManager Manager{Log};
    TFakeRibbon Ribbon{Log, Manager};
    TFakeItem Invoices{TMenuComponentKind::BarItem, QStringLiteral("btnInvoices")};
    TFakeItem Send{TMenuComponentKind::BarItem, QStringLiteral("btnSend")};
    TFakeItem Users{TMenuComponentKind::BarItem, QStringLiteral("btnUsers")};
    TFakeItem SalesBar{TMenuComponentKind::Bar, QStringLiteral("barSales")};
    TFakeItem AdminBar{TMenuComponentKind::Bar, QStringLiteral("barAdmin")};
    TFakeItem SalesTab{TMenuComponentKind::RibbonTab, QStringLiteral("tabSales")};
    TFakeItem AdminTab{TMenuComponentKind::RibbonTab, QStringLiteral("tabAdmin")};
    TUser Clerk;
    TUser Admin;
};

TEST_F(MenuPermissions, HidesItemsAndEmptyContainers)
{
    TMenuPermissions permissions;
    BindRibbon(permissions);

    permissions.Apply(Clerk); // no rights at all
    EXPECT_FALSE(Invoices.IsVisible());
    EXPECT_FALSE(Send.IsVisible());
    EXPECT_FALSE(Users.IsVisible());
    EXPECT_FALSE(SalesTab.IsVisible());
    EXPECT_FALSE(AdminTab.IsVisible());
    // Ribbon updates enclose manager updates, and each is opened once although many components
    // share them. The log is never cleared, so this check has to follow the first Apply directly.
    EXPECT_EQ(Log, QStringLiteral("R+M+M-R-"));
    EXPECT_EQ(Manager.Depth, 0);

    // One allowed button brings its bar and tab back.
    Clerk.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});
    // With upView only, btnInvoices is shown and btnSend, which needs upSend, is not. barSales
    // then has one visible child, which keeps it and tabSales visible; barAdmin has none, so
    // tabAdmin stays hidden.
    permissions.Apply(Clerk);
    EXPECT_TRUE(Invoices.IsVisible());
    EXPECT_FALSE(Send.IsVisible());
    EXPECT_TRUE(SalesBar.IsVisible());
    EXPECT_TRUE(SalesTab.IsVisible());
    EXPECT_FALSE(AdminTab.IsVisible());

    // Items whose visibility already matches are not touched.
    const int changes = Invoices.VisibleChanges;
    permissions.Apply(Clerk);
    EXPECT_EQ(Invoices.VisibleChanges, changes);

    // Admin was granted no permissions, so btnSend appears on the strength of IsAdmin alone.
    permissions.Apply(Admin);
    EXPECT_TRUE(Send.IsVisible());
    EXPECT_TRUE(Users.IsVisible());
    EXPECT_TRUE(AdminTab.IsVisible());

    Admin.IsActive = false; // an inactive administrator sees nothing for administrators
    permissions.Apply(Admin);
    EXPECT_FALSE(Users.IsVisible());
    EXPECT_FALSE(AdminTab.IsVisible());
}

TEST_F(MenuPermissions, BoundContainers)
{
    // These local items have neither a manager nor a ribbon, so Apply must cope with null for
    // both.
    TFakeItem invoices{TMenuComponentKind::MenuItem, QStringLiteral("miInvoices")};
    TFakeItem sales{TMenuComponentKind::BarSubItem, QStringLiteral("sbSales")};
    TFakeItem empty{TMenuComponentKind::BarSubItem, QStringLiteral("sbEmpty")};
    sales.Children = {&invoices};
    TMenuPermissions permissions;
    permissions.Bind(&invoices, QStringLiteral("INVOICES"), upView);
    permissions.AddContainer(&sales);
    permissions.AddContainer(&empty);
    Clerk.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});

    // A container bound to a right the user lacks stays hidden although a child is allowed.
    permissions.BindAdminOnly(&sales);
    permissions.Apply(Clerk);
    EXPECT_TRUE(invoices.IsVisible());
    EXPECT_FALSE(sales.IsVisible());
    permissions.Apply(Admin);
    EXPECT_TRUE(sales.IsVisible());

    // A bound container without a visible child is hidden although its binding allows it.
    permissions.BindAdminOnly(&empty);
    permissions.Apply(Admin);
    EXPECT_FALSE(empty.IsVisible());
}

TEST_F(MenuPermissions, SubmenusFollowActionsAndSkipSeparators)
{
    TFakeItem action{TMenuComponentKind::Action, QStringLiteral("actInvoices")};
    TFakeItem item{TMenuComponentKind::MenuItem, QStringLiteral("miInvoices")};
    TFakeItem line{TMenuComponentKind::MenuItem, QStringLiteral("miLine")};
    TFakeItem submenu{TMenuComponentKind::MenuItem, QStringLiteral("miSales")};
    // Only the action is bound. The submenu has to look through the item to its linked action,
    // because the item's own visible flag stays true throughout.
    item.Action = &action;
    // The separator is visible from the start, so counting it as a child would keep the submenu
    // open with nothing usable in it.
    line.Separator = true;
    submenu.Children = {&line, &item};

    TMenuPermissions permissions;
    permissions.Bind(&action, QStringLiteral("INVOICES"), upView);
    permissions.AddContainer(&submenu);
    permissions.AddContainer(&submenu); // once

    permissions.Apply(Clerk);
    EXPECT_FALSE(action.IsVisible());
    EXPECT_TRUE(item.IsVisible()); // unbound: not touched
    EXPECT_FALSE(submenu.IsVisible());

    Clerk.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});
    // The last Apply left both components hidden, so the list must be worked out from the new
    // rights, not from current flags. Bound items come before containers, and the unbound item is
    // absent.
    const auto visible = permissions.VisibleItems(Clerk);
    EXPECT_EQ(visible, (std::vector<TMenuComponent*>{&action, &submenu}));
    permissions.Apply(Clerk);
    EXPECT_TRUE(submenu.IsVisible());
    EXPECT_EQ(permissions.Containers().size(), 1u);
}

TEST_F(MenuPermissions, ConditionsAndRebinding)
{
    TMenuPermissions permissions;
    int asked = 0;
    bool answer = true;
    // Captures by reference, so changing answer later affects the binding already made.
    const auto condition = [&] {
        ++asked;
        return answer;
    };
    permissions.Bind(&Invoices, QStringLiteral("INVOICES"), upView, condition);
    permissions.Apply(Clerk);
    EXPECT_EQ(asked, 0); // the rights already refuse the item
    EXPECT_FALSE(Invoices.IsVisible());

    Clerk.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});
    answer = false;
    permissions.Apply(Clerk);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(Invoices.IsVisible());

    // Binding again replaces the binding at its place.
    permissions.Bind(&Send, QStringLiteral("INVOICES"), upSend);
    // Replaces the whole binding, not just its condition: the function code is dropped and the old
    // callback, which would still answer false, no longer applies. The entry keeps index 0 and
    // btnSend stays at 1.
    permissions.BindCondition(&Invoices, [] { return true; });
    ASSERT_EQ(permissions.Bindings().size(), 2u);
    EXPECT_EQ(permissions.Binding(0).Item, &Invoices);
    EXPECT_TRUE(permissions.Binding(0).FunctionCode.isEmpty());
    EXPECT_FALSE(permissions.Binding(0).AdminOnly);
    permissions.Apply(Clerk);
    EXPECT_TRUE(Invoices.IsVisible());

    TUser inactive = Clerk;
    inactive.IsActive = false;
    // btnInvoices now has a condition that is always true, yet an inactive user still gets an
    // empty list.
    EXPECT_TRUE(permissions.VisibleItems(inactive).empty());

    try {
        permissions.Binding(2);
        // Reached only if nothing was thrown; FAIL returns from the test at once.
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Indeks 2 poza zakresem tablicy powiązań menu (0..1)."));
    }
    permissions.Unbind(&Invoices);
    EXPECT_FALSE(permissions.IsBound(&Invoices));
    EXPECT_TRUE(permissions.IsBound(&Send));
}

TEST_F(MenuPermissions, RefusedBindings)
{
    TMenuPermissions permissions;
    TFakeItem tab{TMenuComponentKind::RibbonTab, QStringLiteral("tabX")};
    TFakeItem control{TMenuComponentKind::Control, QStringLiteral("edName")};
    struct TCase {
        std::function<void()> Call;
        QString Message;
    };
    // A code of blanks counts as missing. A ribbon tab can be a container but not a bound item,
    // and a control the other way round.
    const std::vector<TCase> cases{
        {[&] { permissions.Bind(&Invoices, QStringLiteral("  "), upView); },
         QStringLiteral("Nie podano kodu funkcji programu dla pozycji menu.")},
        {[&] { permissions.Bind(nullptr, QStringLiteral("INVOICES"), upView); },
         QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem.")},
        {[&] { permissions.BindCondition(&Invoices, {}); },
         QStringLiteral("Nie podano warunku widoczności pozycji menu.")},
        {[&] { permissions.BindAdminOnly(&tab); },
         QStringLiteral("Pozycja \"tabX\" (TFakeItem) nie może być powiązana z uprawnieniem - obsługiwane są akcje, "
                        "pozycje menu, elementy pasków i wstążki oraz kontrolki.")},
        {[&] { permissions.AddContainer(nullptr); }, QStringLiteral("Nie podano kontenera menu.")},
        {[&] { permissions.AddContainer(&control); },
         QStringLiteral("Komponent \"edName\" (TFakeItem) nie jest obsługiwanym kontenerem menu - obsługiwane są "
                        "podmenu, rozwijane elementy pasków, paski i zakładki wstążki.")},
    };
    for (const TCase& c : cases) {
        try {
            c.Call();
            // Records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << c.Message.toStdString();
        } catch (const EArgumentError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // A refused call must leave no partial entry behind.
    EXPECT_TRUE(permissions.Bindings().empty());
    EXPECT_TRUE(permissions.Containers().empty());
}

TEST_F(MenuPermissions, DisableModeLeavesVisibilityAlone)
{
    TMenuPermissions permissions;
    BindRibbon(permissions);
    permissions.SetMode(mpDisable);
    permissions.Apply(Clerk);
    EXPECT_FALSE(Invoices.Enabled);
    EXPECT_FALSE(Users.Enabled);
    EXPECT_TRUE(Invoices.IsVisible());
    EXPECT_TRUE(SalesTab.IsVisible());
    // Disable mode opens no update block on the ribbon or manager, and containers keep their
    // visibility.
    EXPECT_TRUE(Log.isEmpty());
    permissions.Apply(Admin);
    EXPECT_TRUE(Users.Enabled);
}

TEST_F(MenuPermissions, RibbonReturnsToTheUsersTab)
{
    TMenuPermissions permissions;
    BindRibbon(permissions);
    Clerk.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});

    // The administrator works on the administration tab.
    permissions.Apply(Admin);
    Ribbon.Active = &AdminTab; // the user picks it
    // Nothing told the permissions object about the switch, so the choice has to be read from the
    // ribbon itself.
    EXPECT_EQ(permissions.ChosenTab(&Ribbon), &AdminTab);

    // A clerk cannot see it: the ribbon shows the first tab left.
    permissions.Apply(Clerk);
    EXPECT_FALSE(AdminTab.IsVisible());
    EXPECT_EQ(Ribbon.Active, &SalesTab);
    // The active tab is now tabSales, but that switch was forced by hiding tabAdmin and must not
    // count as the user's choice.
    EXPECT_EQ(permissions.ChosenTab(&Ribbon), &AdminTab); // the choice is remembered

    // Back to the administrator: the ribbon returns to the chosen tab.
    permissions.Apply(Admin);
    EXPECT_EQ(Ribbon.Active, &AdminTab);

    permissions.SetChosenTab(&Ribbon, &SalesTab);
    EXPECT_EQ(Ribbon.Active, &SalesTab);
    EXPECT_EQ(permissions.ChosenTab(&Ribbon), &SalesTab);
    // A null ribbon is ignored without an exception.
    permissions.SetChosenTab(nullptr, &SalesTab);
    EXPECT_EQ(permissions.ChosenTab(nullptr), nullptr);
}

TEST_F(MenuPermissions, DestroyedItemsAreForgotten)
{
    TMenuPermissions permissions;
    auto button = std::make_unique<TFakeItem>(TMenuComponentKind::BarItem, QStringLiteral("btnTemp"));
    auto submenu = std::make_unique<TFakeItem>(TMenuComponentKind::MenuItem, QStringLiteral("miTemp"));
    permissions.Bind(button.get(), QStringLiteral("INVOICES"), upView);
    permissions.AddContainer(submenu.get());
    // Destroying a component must remove it from the bindings or containers, as the lists hold
    // plain pointers that would otherwise dangle.
    button.reset();
    submenu.reset();
    EXPECT_TRUE(permissions.Bindings().empty());
    EXPECT_TRUE(permissions.Containers().empty());
    permissions.Apply(Admin); // touches nothing that is gone

    // And the permission object may go first.
    auto later = std::make_unique<TMenuPermissions>();
    TFakeItem survivor{TMenuComponentKind::Action, QStringLiteral("actX")};
    later->Bind(&survivor, QStringLiteral("INVOICES"), upView);
    // The survivor is destroyed afterwards, at the end of the test, and must not try to reach the
    // permissions object that is already gone.
    later.reset();
}

} // namespace
