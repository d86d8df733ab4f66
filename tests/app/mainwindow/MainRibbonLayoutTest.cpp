/*
 * Checks the fixed ribbon layout and the item catalogue against each other, then checks how
 * registered commands are placed into that layout. The first tests read the static tables alone:
 * unique places, tab order, rights and templates. The later ones build a registry, pass it with
 * the layout to PlaceMainRibbon and inspect the resulting tabs, groups, menus and the list of
 * unplaced commands. Many expectations are exact lists, so a deliberate change to the layout or
 * catalogue has to be repeated here.
 */
#include "MainTestSupport.h"

#include "base/Exceptions.h"
#include "ui/main/MainRibbonLayout.h"

#include <QSet>

namespace vendaro::test {

namespace {

// Builds a registry as if modules had registered exactly these items, each with an empty action.
// An id missing from the catalogue makes MainCommandTemplate throw, so a mistyped id fails the
// test at once.
TMainCommandRegistry Registered(const QStringList& ids)
{
    TMainCommandRegistry registry;
    for (const QString& id : ids) {
        TMainCommand command = MainCommandTemplate(id);
        // A command guarded by a key may come from its template without a function code. It gets a
        // filler here so that it is registered with a non-empty key; the tests do not depend on
        // its value.
        if (command.FunctionCode.isEmpty() && command.Access == caKey)
            command.FunctionCode = QStringLiteral("DELEGACJE");
        command.Execute = [](TMainCommandContext&) {};
        registry.Add(command);
    }
    return registry;
}

// Lists the ids in catalogue order and keeps duplicates, which the uniqueness check below relies
// on.
QStringList AllItemIds()
{
    QStringList ids;
    for (const TMainItemSpec& item : MainItemCatalogue())
        ids.append(item.Id);
    return ids;
}

} // namespace

TEST(TMainRibbonLayoutTest, EveryItemHasOnePlaceAndEveryPlaceAnItem)
{
    const TMainRibbonLayoutSpec& layout = MainRibbonLayout();
    const QStringList ids = AllItemIds();
    // A set drops repeats, so equal sizes mean that no id occurs twice in the catalogue.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

    QStringList placed;
    for (const TMainGroupSpec& group : layout.Groups) {
        // A group is filled either from the commands modules register or from its own fixed lists,
        // never from both.
        EXPECT_FALSE(group.FromCommands && !(group.Main.isEmpty() && group.Secondary.isEmpty())) << group.Id.toStdString();
        placed += group.Main;
        placed += group.Secondary;
    }
    for (const QString& id : placed)
        EXPECT_TRUE(ids.contains(id)) << id.toStdString();
    // The menu and the quick access bar may repeat items that also sit in groups, and the
    // separator is the one entry allowed that is not an item.
    for (const QString& id : layout.ApplicationMenu + layout.QuickAccess)
        EXPECT_TRUE(id == MainMenuSeparator || ids.contains(id)) << id.toStdString();
    // Only the application menu's own items stand outside the groups.
    for (const QString& id : ids)
        EXPECT_TRUE(placed.contains(id) || layout.ApplicationMenu.contains(id)) << id.toStdString();
    // Main and secondary lists of all groups are pooled, so an item that appears in two groups, or
    // in both lists of one group, fails here.
    EXPECT_EQ(placed.size(), QSet<QString>(placed.begin(), placed.end()).size());

    // Every group sits on exactly one tab.
    QStringList tabGroups;
    for (const TMainTabSpec& tab : layout.Tabs)
        tabGroups += tab.Groups;
    // A group missing from the tabs counts 0 and one listed on two tabs counts 2; both fail.
    for (const TMainGroupSpec& group : layout.Groups)
        EXPECT_EQ(tabGroups.count(group.Id), 1) << group.Id.toStdString();
}

TEST(TMainRibbonLayoutTest, TabsStandInTheirFinalOrder)
{
    QStringList captions;
    for (const TMainTabSpec& tab : MainRibbonLayout().Tabs)
        captions.append(tab.Caption);
    EXPECT_EQ(captions, (QStringList{"Start", "Kartoteki", "Podatki", "Finanse", "BDO", "Księgi", "Magazyn WMS",
                                     "Kadry i płace", "Administracja", "Pomoc"}));

    // Tabs refer to groups by id, so the captions are looked up group by group in the order of the
    // tab.
    QStringList admin;
    for (const QString& id : MainRibbonLayout().FindTab(QStringLiteral("Admin"))->Groups)
        admin.append(MainRibbonLayout().FindGroup(id)->Caption);
    EXPECT_EQ(admin, (QStringList{"Użytkownicy", "Program", "Baza danych", "Poprzedni program"}));
}

// Pins the access kind, function key and level of selected items. Rows that are not guarded by a
// key expect an empty key and upView.
TEST(TMainRibbonLayoutTest, ItemsCarryTheirRights)
{
    struct TCase {
        QString Id;
        TMainCommandAccess Access;
        QString Key;
        TUserPermission Level;
    };
    const QList<TCase> cases{
        {"Users", caAdminOnly, "", upView},           {"DbConnections", caAdminOnly, "", upView},
        {"Backup", caAdminOnly, "", upView},          {"ProgramSettings", caAdminOnly, "", upView},
        {"ProgramSettingsMenu", caNotBound, "", upView}, {"ChangeCompany", caNotBound, "", upView},
        {"ChangePassword", caNotBound, "", upView},   {"SwitchUser", caNotBound, "", upView},
        {"About", caNotBound, "", upView},            {"JpkVat", caKey, "JPK_VAT", upEdit},
        {"VatUe", caKey, "JPK_VAT", upView},          {"TaxSettings", caKey, "TAX_SETTINGS", upEdit},
        {"DocumentScan", caKey, "DOCUMENTS", upEdit}, {"YearSummary", caAnyUser, "", upView},
        {"VehicleMileage", caKey, "VEHICLES", upView}, {"WmsStock", caKey, "WMS_TASKS", upView},
        {"WmsCodes", caKey, "WMS_SETUP", upView},     {"BdoSettings", caKey, "BDO_SETTINGS", upView},
    };
    int adminOnly = 0;
    for (const TMainItemSpec& item : MainItemCatalogue())
        adminOnly += item.Access == caAdminOnly ? 1 : 0;
    // The four are Users, DbConnections, Backup and ProgramSettings from the table above. Counting
    // over the whole catalogue also catches an item that becomes admin-only without a row here.
    EXPECT_EQ(adminOnly, 4);
    for (const TCase& c : cases) {
        const TMainItemSpec* item = FindMainItem(c.Id);
        // Stops the test before the pointer is used when an id has left the catalogue.
        ASSERT_NE(item, nullptr) << c.Id.toStdString();
        EXPECT_EQ(item->Access, c.Access) << c.Id.toStdString();
        EXPECT_EQ(item->FunctionCode, c.Key) << c.Id.toStdString();
        EXPECT_EQ(item->Level, c.Level) << c.Id.toStdString();
    }
    EXPECT_EQ(FindMainItem(QStringLiteral("WmsLocations"))->PinAliases,
              QStringList{QStringLiteral("Magazyn|Struktura magazynu")});
}

// A template takes its caption and access from the catalogue item and its group from the item's
// place in the layout.
TEST(TMainRibbonLayoutTest, TemplateFillsACommandFromItsItem)
{
    const TMainCommand command = MainCommandTemplate(QStringLiteral("Backup"));
    EXPECT_EQ(command.Caption, QStringLiteral("Kopia bazy"));
    EXPECT_EQ(command.Access, caAdminOnly);
    EXPECT_EQ(command.Group, QStringLiteral("Database"));
    // Exit stands in the application menu and in no group, so its template has an empty group.
    EXPECT_EQ(MainCommandTemplate(QStringLiteral("Exit")).Group, QString());
    EXPECT_THROW(MainCommandTemplate(QStringLiteral("Nieznane")), EArgumentError);
}

// These groups have no main items by design, so code that draws a group must not expect a first
// main item.
TEST(TMainRibbonLayoutTest, GroupsWithoutMainItemsHaveOnlySecondaryOnes)
{
    for (const char* id : {"Rates", "WmsTerminals", "PreviousProgram"}) {
        const TMainGroupSpec* group = MainRibbonLayout().FindGroup(QString::fromLatin1(id));
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->Main.isEmpty());
        EXPECT_FALSE(group->Secondary.isEmpty());
    }
}

// A partial set of commands must leave no traces of the rest: tabs and groups without commands
// disappear, and separators close up.
TEST(TMainRibbonLayoutTest, PlacementSkipsWhatNoModuleRegistered)
{
    const TMainPlacedRibbon ribbon = PlaceMainRibbon(
        MainRibbonLayout(),
        Registered({"Users", "Backup", "DbConnections", "About", "ChangeCompany", "SwitchUser", "Exit"}),
        {QStringLiteral("Help")});
    QStringList tabs;
    for (const TMainPlacedTab& tab : ribbon.Tabs)
        tabs.append(tab.Caption);
    EXPECT_EQ(tabs, (QStringList{"Administracja", "Pomoc"}));
    const TMainPlacedGroup* database = ribbon.FindGroup(QStringLiteral("Database"));
    ASSERT_NE(database, nullptr);
    // Backup was registered before DbConnections, yet the layout order wins. The quick access list
    // below shows the same with SwitchUser and ChangeCompany.
    EXPECT_EQ(database->Main, (QStringList{"DbConnections", "Backup"}));
    // A group left without commands is absent from the result, so FindGroup returns null and not
    // an empty group.
    EXPECT_EQ(ribbon.FindGroup(QStringLiteral("Program")), nullptr);
    // No separator at either end or twice in a row.
    EXPECT_EQ(ribbon.ApplicationMenu, (QStringList{"SwitchUser", "ChangeCompany", "-", "About", "-", "Exit"}));
    EXPECT_EQ(ribbon.QuickAccess, (QStringList{"SwitchUser", "ChangeCompany"}));
    EXPECT_TRUE(ribbon.Unplaced.isEmpty());
}

// Commands unknown to the catalogue reach the ribbon through their Group alone. The three differ
// in id and group and share everything else by copying.
TEST(TMainRibbonLayoutTest, ModulesAddItemsToGroupsWithoutTouchingTheLayout)
{
    TMainCommandRegistry registry = Registered({"Invoices", "PendingDrafts", "Fiscal"});
    TMainCommand extra;
    extra.Id = QStringLiteral("SalesReport");
    extra.Caption = QStringLiteral("Raport sprzedaży");
    extra.FunctionCode = QStringLiteral("INVOICES");
    extra.Group = QStringLiteral("Sales");
    extra.Execute = [](TMainCommandContext&) {};
    registry.Add(extra);
    TMainCommand payroll = extra;
    payroll.Id = QStringLiteral("Employees");
    payroll.Group = QStringLiteral("PayrollStaff");
    registry.Add(payroll);
    TMainCommand lost = extra;
    lost.Id = QStringLiteral("Lost");
    // With no group and no catalogue entry there is nowhere to put this command.
    lost.Group = QString();
    registry.Add(lost);

    const TMainPlacedRibbon ribbon = PlaceMainRibbon(MainRibbonLayout(), registry);
    const TMainPlacedGroup* sales = ribbon.FindGroup(QStringLiteral("Sales"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->Main, (QStringList{"Invoices", "Fiscal"}));
    // PendingDrafts comes from the layout, and the module's own command is appended after it among
    // the secondary items.
    EXPECT_EQ(sales->Secondary, (QStringList{"PendingDrafts", "SalesReport"}));
    const TMainPlacedGroup* staff = ribbon.FindGroup(QStringLiteral("PayrollStaff"));
    ASSERT_NE(staff, nullptr);
    // Here the added command becomes a main item, unlike in Sales, where the layout already
    // provides the main ones.
    EXPECT_EQ(staff->Main, QStringList{QStringLiteral("Employees")});
    // The payroll tab exists in the result because a command now fills one of its groups.
    EXPECT_EQ(ribbon.FindTab(QStringLiteral("Payroll"))->Caption, QStringLiteral("Kadry i płace"));
    // A command that cannot be placed is reported by id instead of being dropped silently.
    EXPECT_EQ(ribbon.Unplaced, QStringList{QStringLiteral("Lost")});
}

TEST(TMainRibbonLayoutTest, TheWholeProgramPlacesEveryItem)
{
    const TMainPlacedRibbon ribbon = PlaceMainRibbon(MainRibbonLayout(), Registered(AllItemIds()));
    // Ten tabs are defined and eight remain, because catalogue items alone put nothing on the
    // other two.
    EXPECT_EQ(ribbon.Tabs.size(), MainRibbonLayout().Tabs.size() - 2); // books and payroll come from catalogues
    // Together with the first test this shows that every catalogue item, including those found
    // just in the application menu, counts as placed.
    EXPECT_TRUE(ribbon.Unplaced.isEmpty());
    const TMainPlacedGroup* vat = ribbon.FindGroup(QStringLiteral("Vat"));
    ASSERT_NE(vat, nullptr);
    EXPECT_EQ(vat->Main, QStringList{QStringLiteral("JpkVat")});
    EXPECT_EQ(vat->Secondary, (QStringList{"JpkFa", "VatUe", "VatProportion", "VatExemption"}));
}

} // namespace vendaro::test
