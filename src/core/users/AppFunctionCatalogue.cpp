/*
 * Fills the program's registry of functions, each with a key, a Polish caption, a group and the
 * permissions that can apply to it. RegisterAppFunctionCatalogue registers single functions
 * through RegisterMissing and hands multi-function modules to their registrars through
 * RegisterModule. Both look a key up first, so a function registered earlier keeps its entry and
 * the catalogue can be run again. Registrars built directly on RegisterRows make no such check, so
 * their caller has to. The only state shared between the steps is the registry behind
 * RegisterAppFunction and IsAppFunctionRegistered.
 */
#include "core/users/AppFunctionCatalogue.h"

#include "core/users/User.h"

namespace vendaro {

namespace {

// Sending and receiving are added on top of the basic set, so a row using one of these still
// offers everything in BasicPermissions.
const TUserPermissions WithSend = BasicPermissions | upSend;
const TUserPermissions WithReceive = BasicPermissions | upReceive;

// One function of a module. The group is not part of the row because RegisterRows applies one
// group to the whole list.
struct TCatalogueRow {
    // Both texts must be null-terminated, since QString::fromUtf16 is called without a length and
    // reads up to the terminator.
    const char16_t* Code;
    const char16_t* Caption;
    TUserPermissions Available;
};

// Registers the rows in list order without checking for keys already present; the check belongs to
// the caller, as in RegisterModule or at the top of RegisterLeaveRequestAppFunctions.
void RegisterRows(std::initializer_list<TCatalogueRow> rows, const QString& group)
{
    for (const TCatalogueRow& row : rows)
        RegisterAppFunction(QString::fromUtf16(row.Code), QString::fromUtf16(row.Caption), group, row.Available);
}

// Registers one function unless its key is taken. An existing entry wins: its caption, group and
// permissions are not updated from the arguments given here.
void RegisterMissing(const char16_t* code, const char16_t* caption, const QString& group, TUserPermissions available)
{
    const QString key = QString::fromUtf16(code);
    if (!IsAppFunctionRegistered(key))
        RegisterAppFunction(key, QString::fromUtf16(caption), group, available);
}

// A module with several functions is asked only when its first key is missing.
template <typename TRegistrar>
void RegisterModule(const char16_t* firstCode, const QString& group, TRegistrar registrar)
{
    // The first key stands for the whole module. If PROJECTS is registered, PROJECT_TASKS and
    // PROJECT_BILLING are not looked at, even when they are absent. So firstCode must be a key
    // that the registrar itself registers, or a second run would call the registrar again.
    if (!IsAppFunctionRegistered(QString::fromUtf16(firstCode)))
        registrar(group);
}

} // namespace

void RegisterProjectAppFunctions(const QString& group)
{
    RegisterRows({{u"PROJECTS", u"Projekty", BasicPermissions},
                  {u"PROJECT_TASKS", u"Zadania projektów (tablica Kanban)", BasicPermissions},
                  {u"PROJECT_BILLING", u"Rozliczenia projektów (stawki, koszty, faktury dla klientów)",
                   BasicPermissions}},
                 group);
}

void RegisterStockAppFunctions(const QString& group)
{
    RegisterRows({{u"PRODUCTS", u"Towary i usługi (kartoteka, zestawy)", BasicPermissions},
                  {u"STOCK", u"Magazyn (stany, dokumenty magazynowe, kompletacja)", BasicPermissions}},
                 group);
}

// Both rows offer AllPermissions instead of the basic set used by most other modules.
void RegisterBdoAppFunctions(const QString& group)
{
    RegisterRows({{u"BDO", u"BDO - karty przekazania i ewidencji odpadów, sprawozdania", AllPermissions},
                  {u"BDO_SETTINGS", u"BDO - ustawienia połączenia (klucze API)", AllPermissions}},
                 group);
}

// Only the declarations row adds upSend; contracts and bills stay with the basic set.
void RegisterCivilContractAppFunctions(const QString& group)
{
    RegisterRows({{u"CIVIL_CONTRACTS", u"Umowy zlecenia i o dzieło (wykonawcy, umowy, rachunki)", BasicPermissions},
                  {u"CIVIL_CONTRACT_DECLARATIONS",
                   u"Umowy - ZUS i PIT płatnika (zgłoszenia, RCA, PIT-4R, PIT-8AR, PIT-11)", WithSend}},
                 group);
}

void RegisterPayrollAppFunctions(const QString& group)
{
    RegisterRows({{u"EMPLOYMENT_CONTRACTS", u"Kadry - pracownicy i umowy o pracę", BasicPermissions},
                  {u"PAYROLLS", u"Płace - listy płac", BasicPermissions}},
                 group);
}

// Carries its own check, so it is called directly instead of through RegisterModule.
void RegisterLeaveRequestAppFunctions(const QString& group)
{
    // One key decides for all four rows, so they are registered together or not at all.
    if (IsAppFunctionRegistered(QStringLiteral("KADRY_WNIOSKI_WLASNE")))
        return;
    // The braced lists replace BasicPermissions rather than extend it. A person's own requests can
    // be added but offer no upEdit, while the acceptance and all-requests rows offer upEdit but no
    // upAdd.
    RegisterRows({{u"KADRY_WNIOSKI_WLASNE", u"Wnioski urlopowe - moje wnioski", {upView, upAdd, upPrint}},
                  {u"KADRY_WNIOSKI_AKCEPTACJA", u"Wnioski urlopowe - do akceptacji", {upView, upEdit, upPrint}},
                  {u"KADRY_WNIOSKI_WSZYSTKIE", u"Wnioski urlopowe - wszystkie wnioski", {upView, upEdit, upPrint}},
                  {u"KADRY_WNIOSKI_USTAWIENIA", u"Wnioski urlopowe - akceptujący, zastępstwa, ustawienia",
                   {upView, upAdd, upEdit, upDelete}}},
                 group);
}

void RegisterWmsAppFunctions(const QString& group)
{
    RegisterRows({{u"WMS_SETUP", u"Magazyn WMS - struktura magazynu, ustawienia, terminale", BasicPermissions},
                  {u"WMS_TASKS", u"Magazyn WMS - stany w lokalizacjach, przesunięcia, zadania", BasicPermissions},
                  {u"WMS_TERMINAL", u"Magazyn WMS - praca na terminalu", BasicPermissions}},
                 group);
}

// A single function needs no module check: RegisterMissing tests the key, so repeated calls are
// harmless.
void RegisterCashAppFunctions(const QString& group)
{
    RegisterMissing(u"CASH", u"Kasa gotówkowa (KP, KW, raporty kasowe)", group, BasicPermissions);
}

void RegisterDocumentAppFunctions(const QString& group)
{
    RegisterMissing(u"DOCUMENTS", u"Archiwum dokumentów (skany spoza KSeF)", group, {upView, upAdd, upEdit, upDelete});
}

void RegisterBooksAppFunctions(const QString& group)
{
    // Permissions follow the kind of work: approving and closing offer only view and edit, reports
    // only view and print, and the CIT and JPK rows add sending.
    RegisterRows(
        {{u"KR_ACCOUNTS", u"Księgi rachunkowe - plan kont, lata obrotowe, schematy, ustawienia", BasicPermissions},
         {u"KR_JOURNAL", u"Księgi rachunkowe - dokumenty księgowe i dekretacja", BasicPermissions},
         {u"KR_APPROVE", u"Księgi rachunkowe - zatwierdzanie dokumentów i storno", {upView, upEdit}},
         {u"KR_REPORTS", u"Księgi rachunkowe - zestawienia", {upView, upPrint}},
         {u"KR_CLOSING", u"Księgi rachunkowe - zamknięcie okresów i roku", {upView, upEdit}},
         {u"KR_STATEMENTS", u"Księgi rachunkowe - sprawozdania finansowe", BasicPermissions},
         {u"KR_CIT", u"Księgi rachunkowe - CIT (zaliczki, zeznanie)", WithSend},
         {u"KR_JPK", u"Księgi rachunkowe - JPK_KR_PD i JPK_ST_KR", WithSend}},
        group);
}

// Takes no group from the caller, and each key is checked separately, so one that is absent is
// added even when the others are present.
void RegisterBusinessTripAppFunctions()
{
    const QString group = QStringLiteral("Delegacje");
    RegisterMissing(u"DELEGACJE", u"Delegacje - podróże służbowe", group, BasicPermissions);
    RegisterMissing(u"DELEGACJE_ZATWIERDZANIE", u"Delegacje - zatwierdzanie i wypłata", group, {upView, upEdit});
    RegisterMissing(u"DELEGACJE_USTAWIENIA", u"Delegacje - ustawienia i diety zagraniczne", group, {upView, upEdit});
}

void RegisterAppFunctionCatalogue()
{
    const QString kartoteki = QStringLiteral("Kartoteki");
    const QString rozliczenia = QStringLiteral("Rozliczenia");
    const QString sprzedaz = QStringLiteral("Sprzedaż");
    const QString zakupy = QStringLiteral("Zakupy");

    // The group comes from the argument, not from the position in the list, so entries of
    // different groups may be mixed, as INDICATORS is among the settlement entries.
    RegisterMissing(u"CONTRACTORS", u"Kontrahenci", kartoteki, BasicPermissions);
    RegisterMissing(u"EXCHANGE_RATES", u"Kursy walut", kartoteki, BasicPermissions);
    RegisterMissing(u"OWNERS", u"Właściciele (udziały, PIT, ZUS)", kartoteki, BasicPermissions);
    RegisterMissing(u"VEHICLES", u"Pojazdy (także elektryczne)", kartoteki, BasicPermissions);
    RegisterMissing(u"TAX_SETTINGS", u"Ustawienia podatkowe (VAT)", rozliczenia, BasicPermissions);
    RegisterMissing(u"ZUS_DECLARATIONS", u"Deklaracje i zapłaty ZUS", rozliczenia, WithSend);
    RegisterMissing(u"JPK_VAT", u"Ewidencja VAT i JPK_VAT", rozliczenia, WithSend);
    RegisterMissing(u"INDICATORS", u"Wskaźniki", kartoteki, BasicPermissions);
    RegisterMissing(u"WHITE_LIST", u"Biała lista (plik płaski MF)", kartoteki, BasicPermissions);
    RegisterMissing(u"INVOICES", u"Faktury sprzedaży", sprzedaz, WithSend);
    RegisterMissing(u"TRANSFERS", u"Przelewy (pliki dla banku)", rozliczenia, BasicPermissions);
    RegisterMissing(u"OPENING_BALANCE", u"Dane początkowe (przejście w trakcie roku)", rozliczenia, BasicPermissions);
    RegisterMissing(u"KSEF_SETTINGS", u"Ustawienia KSeF (środowisko, dane dostępowe)", sprzedaz, BasicPermissions);
    RegisterMissing(u"PURCHASES", u"Dokumenty zakupu", zakupy, BasicPermissions);
    RegisterMissing(u"FIXED_ASSETS", u"Środki trwałe i amortyzacja", kartoteki, BasicPermissions);
    RegisterMissing(u"KSEF_INBOX", u"Faktury z KSeF (pobieranie zakupów i sprzedaży)", zakupy, WithReceive);
    RegisterMissing(u"FISCAL", u"Kasa fiskalna (raporty dobowe, paragony)", sprzedaz, BasicPermissions);
    RegisterMissing(u"OTHER_REVENUES", u"Pozostałe przychody (odszkodowania, ubezpieczenia)", sprzedaz,
                    BasicPermissions);
    RegisterMissing(u"LEDGER", u"KPiR i ewidencja przychodów (spisy z natury)", rozliczenia, WithSend);
    RegisterMissing(u"PIT_ADVANCES", u"Zaliczki PIT właścicieli", rozliczenia, WithSend);
    RegisterMissing(u"SETTLEMENTS", u"Należności i zobowiązania", rozliczenia, BasicPermissions);
    RegisterMissing(u"CORRECTIONS", u"Korekty do zrobienia (zamknięte okresy)", rozliczenia, {upView, upEdit});

    // The key given here must stay equal to the one in the registrar's first row; renaming one
    // means renaming both.
    RegisterModule(u"PROJECTS", QStringLiteral("Projekty"), RegisterProjectAppFunctions);
    RegisterModule(u"PRODUCTS", kartoteki, RegisterStockAppFunctions);
    RegisterModule(u"BDO", QStringLiteral("BDO"), RegisterBdoAppFunctions);
    RegisterModule(u"CIVIL_CONTRACTS", KadryIPlaceGroupCaption, RegisterCivilContractAppFunctions);
    RegisterModule(u"EMPLOYMENT_CONTRACTS", KadryIPlaceGroupCaption, RegisterPayrollAppFunctions);
    // Shares its group constant with the two registrars above, which puts contracts, payroll and
    // leave requests under one caption.
    RegisterLeaveRequestAppFunctions(KadryIPlaceGroupCaption);
    RegisterModule(u"WMS_SETUP", QStringLiteral("Magazyn WMS"), RegisterWmsAppFunctions);
    RegisterCashAppFunctions(rozliczenia);
    RegisterDocumentAppFunctions(zakupy);
    RegisterModule(u"KR_ACCOUNTS", QStringLiteral("Księgi rachunkowe"), RegisterBooksAppFunctions);
}

} // namespace vendaro
