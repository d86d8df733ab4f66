/*
 * Keeps the ribbon's items, tabs and groups as fixed tables and works out where each registered
 * command goes. MainCommandTemplate copies one catalogue item into a command and names the group
 * that lists it; PlaceMainRibbon then walks the layout against the registry and returns tabs,
 * menu, quick-access bar and leftovers. Both tables are built on first use and shared as constants
 * from then on. Items, groups and tabs refer to each other by id strings alone, so a mistyped id
 * compiles and is silently skipped when the ribbon is placed.
 */
#include "ui/main/MainRibbonLayout.h"

#include "base/Exceptions.h"
#include "base/Format.h"

#include <QSet>

namespace vendaro {

namespace {

// An item shown by the right to a function key. Several items may share one key, as Vehicles and
// VehicleMileage share VEHICLES, and the level tells them apart where viewing is not enough:
// DocumentScan asks for upEdit on DOCUMENTS, Documents for upView.
TMainItemSpec Key(const char16_t* id, const char16_t* caption, const char16_t* key, TUserPermission level = upView)
{
    // The values go in by position and must follow the field order of TMainItemSpec. Id, caption
    // and function code are all strings, so a swapped pair still compiles.
    return {QString::fromUtf16(id), QString::fromUtf16(caption), caKey, QString::fromUtf16(key), level, {}};
}

// An item whose right rests on the access kind caAdminOnly; the function code stays empty because
// no key is involved.
TMainItemSpec Admin(const char16_t* id, const char16_t* caption)
{
    return {QString::fromUtf16(id), QString::fromUtf16(caption), caAdminOnly, QString(), upView, {}};
}

// An item with access caNotBound and no function code, used for the menu, quick-access and help
// entries such as Exit and About.
TMainItemSpec Free(const char16_t* id, const char16_t* caption)
{
    return {QString::fromUtf16(id), QString::fromUtf16(caption), caNotBound, QString(), upView, {}};
}

// Takes the item by value, so it can wrap a Key(...) call inside the list. The new aliases replace
// those the item had. An alias is written as two captions joined by a bar, and the first need not
// be the caption of the item's present group: WmsStock has "Magazyn|Stany WMS" but sits in the
// group "Praca magazynu".
TMainItemSpec WithAliases(TMainItemSpec item, QStringList aliases)
{
    item.PinAliases = std::move(aliases);
    return item;
}

// Ids must stay unique, because FindMainItem returns the first match and would hide a second one.
// Captions may repeat: Tasks and WmsTasks are both "Zadania", so an item must be looked up by its
// id and not by its caption.
QList<TMainItemSpec> BuildCatalogue()
{
    // Entries written out in braces are those the helpers do not cover: YearSummary with
    // caAnyUser, and the trip items, which have caKey but an empty function code. "Parametry
    // programu" has two ids because one item carries one access kind: ProgramSettings on the
    // ribbon is caAdminOnly, ProgramSettingsMenu in the application menu is caNotBound.
    QList<TMainItemSpec> items{
        // In the order of the rights binding.
        Key(u"Contractors", u"Kontrahenci", u"CONTRACTORS"),
        Key(u"ExchangeRates", u"Kursy walut", u"EXCHANGE_RATES"),
        Key(u"Indicators", u"Wskaźniki", u"INDICATORS"),
        Key(u"WhiteList", u"Biała lista", u"WHITE_LIST"),
        Key(u"Owners", u"Właściciele", u"OWNERS"),
        Key(u"Vehicles", u"Pojazdy", u"VEHICLES"),
        Key(u"VehicleMileage", u"Ewidencja przebiegu", u"VEHICLES"),
        Key(u"FixedAssets", u"Środki trwałe", u"FIXED_ASSETS"),
        Key(u"TaxSettings", u"Ustawienia podatkowe", u"TAX_SETTINGS", upEdit),
        Key(u"Ledger", u"KPiR", u"LEDGER"),
        Key(u"PitAdvances", u"Zaliczki PIT", u"PIT_ADVANCES"),
        Key(u"PitReturn", u"Zeznanie PIT", u"PIT_ADVANCES"),
        Key(u"SolidarityLevy", u"Danina solidarnościowa", u"PIT_ADVANCES"),
        Key(u"JpkVat", u"Ewidencja VAT i JPK", u"JPK_VAT", upEdit),
        Key(u"VatProportion", u"Proporcja VAT", u"JPK_VAT"),
        Key(u"VatUe", u"Informacja VAT-UE", u"JPK_VAT"),
        Key(u"VatExemption", u"Zwolnienie z VAT", u"JPK_VAT"),
        Key(u"ZusDeclarations", u"Deklaracje ZUS", u"ZUS_DECLARATIONS"),
        Key(u"DeMinimis", u"Pomoc de minimis", u"ZUS_DECLARATIONS"),
        Key(u"Transfers", u"Przelewy", u"TRANSFERS"),
        Key(u"CompanyAccounts", u"Rachunki firmy", u"TRANSFERS"),
        Key(u"OpeningBalance", u"Dane początkowe", u"OPENING_BALANCE"),
        Key(u"DataImport", u"Import danych", u"OPENING_BALANCE"),
        Key(u"PreviousArchive", u"Archiwum poprzedniego programu", u"OPENING_BALANCE"),
        Key(u"Settlements", u"Należności i zobowiązania", u"SETTLEMENTS"),
        // Shown by its condition alone (rights on several keys).
        {QStringLiteral("YearSummary"), QStringLiteral("Zestawienie roku"), caAnyUser, QString(), upView, {}},
        Key(u"BankStatement", u"Wyciąg bankowy", u"SETTLEMENTS"),
        Key(u"KsefSettings", u"Ustawienia KSeF", u"KSEF_SETTINGS"),
        Key(u"Invoices", u"Faktury", u"INVOICES"),
        Key(u"Purchases", u"Dokumenty zakupu", u"PURCHASES"),
        Key(u"KsefInbox", u"Faktury z KSeF", u"KSEF_INBOX"),
        Key(u"PendingDrafts", u"Niezakończone", u"INVOICES"),
        Key(u"Fiscal", u"Kasa fiskalna", u"FISCAL"),
        Key(u"OtherRevenues", u"Pozostałe przychody", u"OTHER_REVENUES"),
        Key(u"Proformas", u"Pro forma", u"INVOICES"),
        Key(u"Recurring", u"Faktury cykliczne", u"INVOICES"),
        Key(u"FiscalObligation", u"Obowiązek kasy", u"FISCAL"),
        WithAliases(Key(u"PaymentReminders", u"Przypomnienia o płatnościach", u"SETTLEMENTS"),
                    {QStringLiteral("|Przypomnienia o płatnościach")}),
        Key(u"ArrearsInterest", u"Kalkulator odsetek", u"SETTLEMENTS"),
        Key(u"JpkFa", u"JPK_FA", u"INVOICES"),
        Key(u"Corrections", u"Korekty do zrobienia", u"CORRECTIONS"),
        Key(u"Projects", u"Projekty", u"PROJECTS"),
        Key(u"Tasks", u"Zadania", u"PROJECT_TASKS"),
        Key(u"Billings", u"Rozliczenia z klientami", u"PROJECT_BILLING"),
        Key(u"BdoKpo", u"Karty przekazania (KPO)", u"BDO"),
        Key(u"BdoKeo", u"Ewidencja odpadów (KEO)", u"BDO"),
        Key(u"BdoKpok", u"Karty komunalne (KPOK)", u"BDO"),
        Key(u"BdoKeok", u"Ewidencja komunalna (KEOK)", u"BDO"),
        Key(u"BdoReport", u"Sprawozdanie roczne", u"BDO"),
        Key(u"BdoPackaging", u"Opakowania i torby", u"BDO"),
        Key(u"BdoSettings", u"Ustawienia BDO", u"BDO_SETTINGS"),
        Key(u"Research", u"B+R i IP Box", u"PIT_ADVANCES"),
        Admin(u"Users", u"Użytkownicy"),
        Admin(u"DbConnections", u"Połączenia z bazą"),
        Admin(u"Backup", u"Kopia bazy"),
        Admin(u"ProgramSettings", u"Parametry programu"),
        // The warehouse buttons in the order of their windows.
        WithAliases(Key(u"WmsLocations", u"Struktura magazynu", u"WMS_SETUP"), {QStringLiteral("Magazyn|Struktura magazynu")}),
        WithAliases(Key(u"WmsStock", u"Stany WMS", u"WMS_TASKS"), {QStringLiteral("Magazyn|Stany WMS")}),
        WithAliases(Key(u"WmsTasks", u"Zadania", u"WMS_TASKS"), {QStringLiteral("Praca magazynu|Zadania")}),
        WithAliases(Key(u"WmsCounts", u"Spis lokalizacji", u"WMS_TASKS"), {QStringLiteral("Praca magazynu|Spis lokalizacji")}),
        WithAliases(Key(u"WmsReports", u"Raporty WMS", u"WMS_TASKS"), {QStringLiteral("Praca magazynu|Raporty WMS")}),
        WithAliases(Key(u"WmsTerminals", u"Terminale", u"WMS_SETUP"), {QStringLiteral("Terminale|Terminale")}),
        WithAliases(Key(u"WmsOperators", u"Operatorzy", u"WMS_SETUP"), {QStringLiteral("Terminale|Operatorzy")}),
        WithAliases(Key(u"WmsSettings", u"Ustawienia WMS", u"WMS_SETUP"), {QStringLiteral("Magazyn|Ustawienia WMS")}),
        WithAliases(Key(u"WmsCodes", u"Oznaczanie towaru", u"WMS_SETUP"), {QStringLiteral("Magazyn|Oznaczanie towaru")}),
        Key(u"CashDocuments", u"Dowody kasowe", u"CASH"),
        Key(u"CashReports", u"Raporty kasowe", u"CASH"),
        Key(u"CashDesks", u"Kasy", u"CASH"),
        Key(u"Documents", u"Archiwum dokumentów", u"DOCUMENTS"),
        Key(u"DocumentOcr", u"Ustawienia OCR", u"DOCUMENTS"),
        Key(u"DocumentScan", u"Skanuj dokument", u"DOCUMENTS", upEdit),
        // The stock windows' buttons (their rights come with the stock windows).
        Key(u"Products", u"Towary", u"PRODUCTS"),
        Key(u"ProductsServices", u"Usługi", u"PRODUCTS"),
        Key(u"Stock", u"Magazyn", u"STOCK"),
        Key(u"StockOrders", u"Zamówienia", u"STOCK"),
        Key(u"StockPriceLists", u"Cenniki", u"STOCK"),
        Key(u"StockInventory", u"Inwentaryzacja", u"STOCK"),
        Key(u"StockBatches", u"Partie", u"STOCK"),
        Key(u"StockAssembly", u"Kompletacja", u"STOCK"),
        // The business-trip buttons of the payroll catalogue.
        {QStringLiteral("Trips"), QStringLiteral("Delegacje"), caKey, QString(), upView, {}},
        {QStringLiteral("TripDiets"), QStringLiteral("Diety zagraniczne"), caKey, QString(), upView, {}},
        {QStringLiteral("TripSettings"), QStringLiteral("Ustawienia delegacji"), caKey, QString(), upView, {}},
        // The application menu, the quick-access bar and the help tab.
        Free(u"ChangePassword", u"Zmień hasło"),
        Free(u"TwoFactor", u"Logowanie dwuetapowe"),
        Free(u"SwitchUser", u"Zmień użytkownika"),
        Free(u"ChangeCompany", u"Zmień firmę"),
        Free(u"ProgramSettingsMenu", u"Parametry programu"),
        Free(u"About", u"O programie"),
        Free(u"Exit", u"Zakończ"),
    };
    return items;
}

// A group with a fixed list of items. The ids are not checked against the catalogue here, and
// either list may be empty, as the main list of Rates is.
TMainGroupSpec Group(const char16_t* id, const char16_t* caption, std::initializer_list<const char16_t*> main,
                     std::initializer_list<const char16_t*> secondary)
{
    // The two empty lists are Main and Secondary, filled below; the final false is FromCommands.
    TMainGroupSpec group{QString::fromUtf16(id), QString::fromUtf16(caption), {}, {}, false};
    for (const char16_t* item : main)
        group.Main.append(QString::fromUtf16(item));
    for (const char16_t* item : secondary)
        group.Secondary.append(QString::fromUtf16(item));
    return group;
}

// A group without listed items: it is filled by the commands that name it in their Group, and
// these become main items. GroupOfItem can't find such a group, so MainCommandTemplate leaves
// Group empty for its items and the module has to set it.
TMainGroupSpec Catalogue(const char16_t* id, const char16_t* caption)
{
    return {QString::fromUtf16(id), QString::fromUtf16(caption), {}, {}, true};
}

// The groups are given by id and appear on the tab in the order written here.
TMainTabSpec Tab(const char16_t* id, const char16_t* caption, std::initializer_list<const char16_t*> groups)
{
    TMainTabSpec tab{QString::fromUtf16(id), QString::fromUtf16(caption), {}};
    for (const char16_t* group : groups)
        tab.Groups.append(QString::fromUtf16(group));
    return tab;
}

TMainRibbonLayoutSpec BuildLayout()
{
    TMainRibbonLayoutSpec layout;
    // A group needs two entries: its id in a tab here and its contents in the Groups list below.
    // With only the first it is skipped when placing; with only the second it is never visited.
    // Tab, group and item ids are looked up separately, so one word may serve for more than one of
    // them, as "Records" names both a tab and a group.
    layout.Tabs = {
        Tab(u"Home", u"Start", {u"Sales", u"Purchases", u"Ksef", u"Documents"}),
        Tab(u"Records", u"Kartoteki", {u"Records", u"Assets", u"Rates", u"Products", u"Projects"}),
        Tab(u"Settlements", u"Podatki", {u"Tax", u"Vat", u"Zus", u"Corrections", u"TaxSettings"}),
        Tab(u"Finance", u"Finanse", {u"Bank", u"Receivables", u"Cash", u"Trips", u"Aid"}),
        Tab(u"Bdo", u"BDO", {u"BdoCards", u"BdoRecords", u"BdoReports"}),
        Tab(u"Books", u"Księgi",
            {u"BooksSettings", u"BooksBooking", u"BooksReports", u"BooksSettlements", u"BooksSchemes", u"BooksCit",
             u"BooksClosing", u"BooksStatements"}),
        Tab(u"Wms", u"Magazyn WMS", {u"WmsWork", u"WmsWarehouse", u"WmsTerminals"}),
        Tab(u"Payroll", u"Kadry i płace",
            {u"PayrollStaff", u"PayrollPay", u"PayrollContracts", u"PayrollPayer", u"PayrollLeave",
             u"PayrollLeaveSetup"}),
        Tab(u"Admin", u"Administracja", {u"Users", u"Program", u"Database", u"PreviousProgram"}),
        Tab(u"Help", u"Pomoc", {u"Help"}),
    };
    // The order of this list does not set the order on the ribbon, which comes from the tabs. An
    // item should stand in one group: GroupOfItem reports the first that lists it, and placing
    // puts it in the first one reached.
    layout.Groups = {
        Group(u"Sales", u"Sprzedaż", {u"Invoices", u"Fiscal"},
              {u"Proformas", u"Recurring", u"OtherRevenues", u"PendingDrafts", u"FiscalObligation"}),
        Group(u"Purchases", u"Zakupy", {u"Purchases"}, {}),
        Group(u"Ksef", u"KSeF", {u"KsefInbox"}, {u"KsefSettings"}),
        Group(u"Documents", u"Dokumenty", {u"DocumentScan", u"Documents"}, {u"DocumentOcr"}),
        Group(u"Records", u"Kontrahenci", {u"Contractors"}, {u"WhiteList", u"Owners"}),
        Group(u"Assets", u"Majątek", {u"FixedAssets"}, {u"Vehicles", u"VehicleMileage"}),
        Group(u"Rates", u"Kursy i wskaźniki", {}, {u"ExchangeRates", u"Indicators"}),
        Group(u"Products", u"Towary i magazyn", {u"Products", u"Stock"},
              {u"ProductsServices", u"StockPriceLists", u"StockOrders", u"StockInventory", u"StockBatches",
               u"StockAssembly"}),
        Group(u"Projects", u"Projekty", {u"Projects"}, {u"Tasks", u"Billings"}),
        Group(u"Tax", u"PIT", {u"Ledger", u"PitAdvances", u"PitReturn"}, {u"SolidarityLevy", u"Research", u"YearSummary"}),
        Group(u"Vat", u"VAT", {u"JpkVat"}, {u"JpkFa", u"VatUe", u"VatProportion", u"VatExemption"}),
        Group(u"Zus", u"ZUS", {u"ZusDeclarations"}, {}),
        Group(u"Corrections", u"Korekty", {u"Corrections"}, {}),
        Group(u"TaxSettings", u"Ustawienia", {u"TaxSettings"}, {}),
        Group(u"Bank", u"Bank", {u"BankStatement", u"Transfers"}, {u"CompanyAccounts"}),
        Group(u"Receivables", u"Rozrachunki", {u"Settlements"}, {u"PaymentReminders", u"ArrearsInterest"}),
        Group(u"Cash", u"Kasa gotówkowa", {u"CashDocuments"}, {u"CashReports", u"CashDesks"}),
        Group(u"Trips", u"Delegacje", {u"Trips"}, {u"TripDiets", u"TripSettings"}),
        Group(u"Aid", u"Pomoc publiczna", {u"DeMinimis"}, {}),
        Group(u"BdoCards", u"Karty", {u"BdoKpo", u"BdoKpok"}, {}),
        Group(u"BdoRecords", u"Ewidencja", {u"BdoKeo", u"BdoKeok"}, {}),
        Group(u"BdoReports", u"Sprawozdania i ustawienia", {u"BdoReport"}, {u"BdoPackaging", u"BdoSettings"}),
        Catalogue(u"BooksSettings", u"Ustawienia ksiąg"),
        Catalogue(u"BooksBooking", u"Księgowanie"),
        Catalogue(u"BooksReports", u"Zestawienia"),
        Catalogue(u"BooksSettlements", u"Rozrachunki"),
        Catalogue(u"BooksSchemes", u"Schematy"),
        Catalogue(u"BooksCit", u"CIT"),
        Catalogue(u"BooksClosing", u"Zamknięcie roku"),
        Catalogue(u"BooksStatements", u"Sprawozdawczość"),
        Group(u"WmsWork", u"Praca magazynu", {u"WmsTasks", u"WmsStock"}, {u"WmsCounts", u"WmsReports"}),
        Group(u"WmsWarehouse", u"Magazyn", {u"WmsLocations"}, {u"WmsCodes", u"WmsSettings"}),
        Group(u"WmsTerminals", u"Terminale", {}, {u"WmsTerminals", u"WmsOperators"}),
        Catalogue(u"PayrollStaff", u"Kadry"),
        Catalogue(u"PayrollPay", u"Płace"),
        Catalogue(u"PayrollContracts", u"Umowy cywilnoprawne"),
        Catalogue(u"PayrollPayer", u"Płatnik"),
        Catalogue(u"PayrollLeave", u"Wnioski urlopowe"),
        Catalogue(u"PayrollLeaveSetup", u"Akceptujący i zastępstwa"),
        Group(u"Users", u"Użytkownicy", {u"Users"}, {}),
        Group(u"Program", u"Program", {u"ProgramSettings"}, {}),
        Group(u"Database", u"Baza danych", {u"DbConnections", u"Backup"}, {}),
        Group(u"PreviousProgram", u"Poprzedni program", {}, {u"OpeningBalance", u"DataImport", u"PreviousArchive"}),
        Group(u"Help", u"Informacje", {u"About"}, {}),
    };
    // Separators may be written freely between blocks, since placing drops those left without
    // neighbours. An item may stand here and in a group as well: About is also the main item of
    // Help.
    layout.ApplicationMenu = {QStringLiteral("ChangePassword"), QStringLiteral("TwoFactor"), QStringLiteral("SwitchUser"),
                              QStringLiteral("ChangeCompany"),  MainMenuSeparator,
                              QStringLiteral("ProgramSettingsMenu"), MainMenuSeparator,
                              QStringLiteral("About"),          MainMenuSeparator,
                              QStringLiteral("Exit")};
    // Both items are in the application menu too; the bar repeats them for quick reach and does
    // not take them away from there.
    layout.QuickAccess = {QStringLiteral("SwitchUser"), QStringLiteral("ChangeCompany")};
    return layout;
}

} // namespace

// The result points into Groups, so it holds as long as the layout lives and its list is not
// changed. An unknown id gives null.
const TMainGroupSpec* TMainRibbonLayoutSpec::FindGroup(const QString& id) const
{
    for (const TMainGroupSpec& group : Groups)
        if (group.Id == id)
            return &group;
    return nullptr;
}

const TMainTabSpec* TMainRibbonLayoutSpec::FindTab(const QString& id) const
{
    for (const TMainTabSpec& tab : Tabs)
        if (tab.Id == id)
            return &tab;
    return nullptr;
}

// Looks at the listed items only. An item found just in the menu, such as Exit, gives null, and so
// does one that belongs to a group built from commands.
const TMainGroupSpec* TMainRibbonLayoutSpec::GroupOfItem(const QString& itemId) const
{
    for (const TMainGroupSpec& group : Groups)
        if (group.Main.contains(itemId) || group.Secondary.contains(itemId))
            return &group;
    return nullptr;
}

// The function's static is built at the first call and lives until the program ends, so pointers
// from FindMainItem stay valid and may be kept.
const QList<TMainItemSpec>& MainItemCatalogue()
{
    static const QList<TMainItemSpec> catalogue = BuildCatalogue();
    return catalogue;
}

// The id must match exactly, including upper and lower case; null when there is no such item.
const TMainItemSpec* FindMainItem(const QString& id)
{
    for (const TMainItemSpec& item : MainItemCatalogue())
        if (item.Id == id)
            return &item;
    return nullptr;
}

// Fills in what the tables know and leaves the rest of the command at its defaults for the module
// to complete. For "Vehicles" it gives the caption "Pojazdy", caKey, VEHICLES, upView and the
// group Assets.
TMainCommand MainCommandTemplate(const QString& id)
{
    const TMainItemSpec* item = FindMainItem(id);
    // An unknown id raises an error at once; otherwise a mistyped one would yield a command
    // without caption or right.
    if (!item)
        throw EArgumentError(Format(QStringLiteral("Nieznana pozycja wstążki okna głównego: %s."), id));
    TMainCommand command;
    command.Id = item->Id;
    command.Caption = item->Caption;
    command.Access = item->Access;
    command.FunctionCode = item->FunctionCode;
    command.Level = item->Level;
    command.PinAliases = item->PinAliases;
    // No group is a normal case, for instance for SwitchUser, and then Group stays as the new
    // command had it.
    if (const TMainGroupSpec* group = MainRibbonLayout().GroupOfItem(id))
        command.Group = group->Id;
    return command;
}

const TMainRibbonLayoutSpec& MainRibbonLayout()
{
    static const TMainRibbonLayoutSpec layout = BuildLayout();
    return layout;
}

const TMainPlacedTab* TMainPlacedRibbon::FindTab(const QString& id) const
{
    for (const TMainPlacedTab& tab : Tabs)
        if (tab.Id == id)
            return &tab;
    return nullptr;
}

// Searches the tabs in order. Null may also mean that the layout has the group but none of its
// items was registered, so it was left out.
const TMainPlacedGroup* TMainPlacedRibbon::FindGroup(const QString& id) const
{
    for (const TMainPlacedTab& tab : Tabs)
        for (const TMainPlacedGroup& group : tab.Groups)
            if (group.Id == id)
                return &group;
    return nullptr;
}

// Works in four passes whose order matters: tabs, application menu, quick-access bar, and last the
// commands that none of them took.
TMainPlacedRibbon PlaceMainRibbon(const TMainRibbonLayoutSpec& layout, const TMainCommandRegistry& commands,
                                  const QStringList& keepTabs)
{
    TMainPlacedRibbon result;
    // The ids that already have a place. Groups check it to avoid showing a command twice; the
    // menu and the bar only add to it, so they may repeat an item of a group.
    QSet<QString> placed;
    // Puts an id into the list if it is registered and no group has it yet, so the first group
    // reached keeps it.
    const auto take = [&](const QString& id, QStringList& into) {
        if (commands.Contains(id) && !placed.contains(id)) {
            into.append(id);
            placed.insert(id);
        }
    };

    for (const TMainTabSpec& tabSpec : layout.Tabs) {
        TMainPlacedTab tab{tabSpec.Id, tabSpec.Caption, {}};
        for (const QString& groupId : tabSpec.Groups) {
            // A group id without a specification is passed over and the rest of the tab is still
            // built.
            const TMainGroupSpec* spec = layout.FindGroup(groupId);
            if (!spec)
                continue;
            TMainPlacedGroup group{spec->Id, spec->Caption, {}, {}};
            for (const QString& id : spec->Main)
                take(id, group.Main);
            for (const QString& id : spec->Secondary)
                take(id, group.Secondary);
            // Runs after the listed items, so those keep their order and extras follow. A command
            // naming the group Vat but not listed there ends up after VatExemption among the
            // secondary items; one naming BooksCit becomes a main item. Listed commands come up
            // here again, and take refuses them.
            for (const TMainCommand* command : commands.CommandsOfGroup(spec->Id))
                take(command->Id, spec->FromCommands ? group.Main : group.Secondary);
            if (!group.IsEmpty())
                tab.Groups.append(group);
        }
        // A tab in keepTabs stays even with no groups; a name the layout does not have adds
        // nothing.
        if (!tab.Groups.isEmpty() || keepTabs.contains(tab.Id))
            result.Tabs.append(tab);
    }

    QStringList menu;
    for (const QString& id : layout.ApplicationMenu) {
        if (id == MainMenuSeparator) {
            // Skips a separator at the start or right after another one. With only ChangePassword
            // and Exit registered, the first separator is kept, the next two are dropped, and the
            // menu is ChangePassword, separator, Exit.
            if (!menu.isEmpty() && menu.last() != MainMenuSeparator)
                menu.append(id);
        } else if (commands.Contains(id)) {
            menu.append(id);
            placed.insert(id);
        }
    }
    // A separator is left at the end when nothing after it was registered, for example when Exit
    // is missing.
    while (!menu.isEmpty() && menu.last() == MainMenuSeparator)
        menu.removeLast();
    result.ApplicationMenu = menu;

    for (const QString& id : layout.QuickAccess)
        if (commands.Contains(id)) {
            result.QuickAccess.append(id);
            // Counted as placed, so a command that stands only on the bar is not reported as a
            // leftover.
            placed.insert(id);
        }

    // Must come last, when the set is complete. What remains are commands that are in neither the
    // menu nor the bar and whose group is empty, unknown or on no tab; they are listed in registry
    // order.
    for (const TMainCommand& command : commands.Commands())
        if (!placed.contains(command.Id))
            result.Unplaced.append(command.Id);
    return result;
}

} // namespace vendaro
