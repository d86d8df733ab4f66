// The cash desk in the main window: the three commands with their refusals
// and windows under their keys, the database check, the persons offered on
// cash documents, and the VAT cash method guarding the payments that cash
// settlements record.
#include "windows/cashdesk/CashDeskArea.h"

#include "CashWindowTestSupport.h"
#include "core/db/Database.h"
#include "core/db/DbConnectionConfig.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "support/TestMainHost.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatSalesTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/cashdesk/CashDeskCommands.h"
#include "windows/cashdesk/CashDeskDocumentForm.h"
#include "windows/cashdesk/CashDeskDocumentsForm.h"
#include "windows/cashdesk/CashDeskReportsForm.h"
#include "windows/cashdesk/CashDesksForm.h"
#include "windows/cashdesk/JdgCashDesk.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/vatregister/CashPaymentHooks.h"

#include <QComboBox>
#include <QMainWindow>
#include <QTabWidget>

namespace vendaro::test {

namespace {

// Both answers the commands ask for can be switched by a plain assignment in a test. HasCompany
// follows Company.Id, so a default TCompany turns it false, and Provider is what the host reports,
// whatever database the session is really connected to.
class TCashHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
    QString ProviderName() const override { return Provider; }
    QString Provider = QStringLiteral("SQLite");
};

class CashDeskAreaTest : public CashWindowTest {
protected:
    // The order matters: the main window needs its tab widget before TAppMdi::Initialize takes it,
    // and the session is connected before the host is bound to it. The session opens a connection
    // of its own on the file of FDb.
    void SetUp() override
    {
        CashWindowTest::SetUp();
        // The windows open as tabs of a main window.
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        RegisterCashDeskCommands(Registry);
        // A plain user, so the outcome depends on the listed CASH rights and not on being an
        // administrator. The right to delete is left out.
        Host.User.IsAdmin = false;
        Host.User.Login = S("jkowalski");
        Host.User.Permissions.SetPermissions(S("CASH"), {upView, upAdd, upEdit});
        Host.Company = FCompany;
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = S("SQLite");
        params.Database = FDb.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        // Stands in for running dialogs modally, which would wait for a user. A message dialog is
        // noted in Shown as "title: message", other dialogs leave no trace, and the answer is
        // mrCancel for both.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = dynamic_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + S(": ") + shown->Options().Message);
            return int(mrCancel);
        });
    }
    // Undoes SetUp from the outside in: the open windows go while their main window and the
    // session's database still exist, and the connection is dropped before the base fixture tears
    // down. The hooks and the people source are registered outside the fixture, so they would leak
    // into the next test if they were not cleared here.
    void TearDown() override
    {
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        ClearProvider<InvoicePaymentHooksProvider>();
        ClearProvider<CashContractPersonsProvider>();
        UnregisterCashDeskPeople();
        Session.Database.reset();
        CashWindowTest::TearDown();
    }

    // Goes through the command road with the fixture's registry and host, so the conditions and
    // refusals are part of what is tested, and the result code tells opened, brought to front and
    // refused apart.
    TMainCommandResult Run(const char* id) { return TMainCommandRoad::Run(Host, Registry.Commands, S(id)); }

    // Not part of SetUp, because the people test first needs a database that lacks this table.
    void OwnersTable()
    {
        TOwnerRepository owners(&Conn());
        owners.CreateSchema();
    }
    // The two names go into one arg call, so they are filled in together and a percent sign in the
    // first name could not be taken for a placeholder of the second.
    void Owner(int id, const char* first, const char* last)
    {
        Conn().ExecDirect(S("INSERT INTO wlasciciel (id, id_firma, imie, nazwisko, udzial) VALUES (%1, %2, '%3', '%4', 50)")
                              .arg(id)
                              .arg(FCompanyId)
                              .arg(S(first), S(last)));
    }

    QMainWindow* FMain = nullptr;
    TMainRegistry Registry;
    TCashHost Host;
    TAppSession Session;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    // Collects over the whole test and is not emptied between steps, so a check of a single
    // refusal looks at last().
    QStringList Shown;
};

TEST_F(CashDeskAreaTest, TheAreaRegistersTheThreeCommandsAndThePeopleHook)
{
    // Uses a registry of its own, since SetUp has already put the commands into the fixture's one.
    // This way the area itself is proved to bring them along with the people hook.
    TAppAreas areas;
    RegisterCashDeskArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    const struct {
        const char* Id;
        const char* Title;
        const char* Key;
    } cases[] = {
        {"CashDocuments", "Kasa - dowody KP i KW", "CASH"},
        {"CashReports", "Raporty kasowe", "CASH_REPORTS"},
        {"CashDesks", "Kasy gotówkowe", "CASH_DESKS"},
    };
    for (const auto& c : cases) {
        const TMainCommand* command = registry.Commands.Find(S(c.Id));
        ASSERT_NE(command, nullptr) << c.Id;
        EXPECT_EQ(command->FunctionCode, S("CASH"));
        EXPECT_EQ(command->Level, upView);
        EXPECT_EQ(command->EffectiveTitle(), S(c.Title));
        EXPECT_EQ(command->EffectiveWindowKey(), S(c.Key));
        EXPECT_TRUE(command->Condition(Host));
        // Only the reported provider changes here. It is set back at the end of the pass because
        // the next command must again start from a condition that holds.
        Host.Provider = S("PostgreSQL");
        EXPECT_FALSE(command->Condition(Host)) << "hidden on other kinds";
        Host.Provider = S("SQLite");
    }
    // Registering the area merely records the hook. The people source appears with InstallAll and
    // is gone after ClearAll, so a host that never installs its hooks offers nobody.
    EXPECT_FALSE(HasCashDeskPeople());
    registry.Hooks.InstallAll(Host);
    EXPECT_TRUE(HasCashDeskPeople());
    registry.Hooks.ClearAll();
    EXPECT_FALSE(HasCashDeskPeople());
}

TEST_F(CashDeskAreaTest, OnlySqlServerAndSqliteAreSupported)
{
    // The names are compared whole and without regard to case: "sql server" passes, while "SQL
    // Server Compact" fails although it begins with a supported name. An empty name is refused
    // too.
    const std::pair<const char*, bool> cases[] = {
        {"SQLite", true},     {"sqlite", true},      {"SQL Server", true},  {"sql server", true},
        {"SQL Server Compact", false}, {"PostgreSQL", false}, {"", false},
    };
    for (const auto& [provider, supported] : cases)
        EXPECT_EQ(JdgCashDeskSupported(S(provider)), supported) << provider;
    // The cast selects the overload taking a connection, as a bare nullptr does not say which one
    // is meant. No connection counts as not supported.
    EXPECT_FALSE(JdgCashDeskSupported(static_cast<const TDbConnection*>(nullptr)));
    EXPECT_TRUE(JdgCashDeskSupported(&Conn()));
}

TEST_F(CashDeskAreaTest, EachButtonOpensItsWindowOnceAndRefusesWithoutCompanyOrSupport)
{
    const struct {
        const char* Id;
        const char* Key;
    } cases[] = {{"CashDocuments", "CASH"}, {"CashReports", "CASH_REPORTS"}, {"CashDesks", "CASH_DESKS"}};
    // The second run of a command must find the window under its key instead of opening a twin.
    // The three windows stay open after the loop for the type checks that follow.
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.Id), crOpened) << c.Id << " " << Shown.join(S("|")).toStdString();
        ASSERT_NE(TAppMdi::Find(S(c.Key)), nullptr) << c.Id;
        EXPECT_EQ(Run(c.Id), crBroughtToFront) << c.Id;
    }
    EXPECT_NE(qobject_cast<TfrmCashDocuments*>(TAppMdi::Find(S("CASH"))), nullptr);
    auto* reports = qobject_cast<TfrmCashReports*>(TAppMdi::Find(S("CASH_REPORTS")));
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->DeskCombo()->currentIndex(), 0) << "the reports open on the first desk";
    EXPECT_NE(qobject_cast<TfrmCashDesks*>(TAppMdi::Find(S("CASH_DESKS"))), nullptr);
    EXPECT_TRUE(Shown.isEmpty());
    // The refusals below start with no window left under these keys, so none of them can be
    // answered by bringing an old tab to the front.
    TAppMdi::FreeAll();

    Host.Company = TCompany();
    EXPECT_EQ(Run("CashDesks"), crNoCompany);
    EXPECT_EQ(Shown.last(), S("Kasy gotówkowe: Wybierz firmę - kasa gotówkowa dotyczy wybranej firmy."));
    // The company is put back first, so that the provider is the one remaining reason to refuse
    // and the result cannot be crNoCompany again.
    Host.Company = FCompany;
    Host.Provider = S("PostgreSQL");
    EXPECT_EQ(Run("CashDocuments"), crUnsupportedProvider);
    EXPECT_EQ(Shown.last(), S("Kasa - dowody KP i KW: Kasa gotówkowa jest obsługiwana w bazach SQL Server i SQLite."));
}

TEST_F(CashDeskAreaTest, PeopleAreTheContractPersonsAndTheOwners)
{
    // One object serves the whole test while tables and rows come and go beneath it, so Employees
    // has to look at the database anew on each call; a remembered list would fail the later steps.
    TJdgCashDeskPeople people(&Conn());
    EXPECT_TRUE(people.Employees(FCompanyId).isEmpty()) << "no register tables";
    EXPECT_TRUE(TJdgCashDeskPeople(nullptr).Employees(FCompanyId).isEmpty());
    // Owners share one list with contract persons, so their ids are negated to keep the two apart:
    // owner 7 becomes person -7, while contract person 3 stays 3.
    EXPECT_EQ(TJdgCashDeskPeople::OwnerPersonId(5), -5);

    OwnersTable();
    Owner(7, "Jan", "Nowak");
    // An empty first name must not leave a leading space in the composed name.
    Owner(8, "", "Zięba");
    TCashPeople list = people.Employees(FCompanyId);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(CashPersonName(list, -7), S("Jan Nowak (właściciel)"));
    EXPECT_EQ(CashPersonName(list, -8), S("Zięba (właściciel)"));
    EXPECT_TRUE(people.Employees(0).isEmpty());

    // Contract persons come first once their module gives them (and has its table).
    FillProvider<CashContractPersonsProvider>([](TDbConnection&, int) {
        return TCashPeople{CashPerson(3, S("Ewa Zleceniobiorca"))};
    });
    // The provider alone is not enough. Until umowa_wykonawca exists the list still holds just the
    // two owners.
    EXPECT_EQ(people.Employees(FCompanyId).size(), 2) << "no table yet";
    Conn().ExecDirect(S("CREATE TABLE umowa_wykonawca (id INTEGER PRIMARY KEY)"));
    list = people.Employees(FCompanyId);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Id, 3);

    // A company keeping a year in full books offers no owners.
    TJdgBooksYearRepository books(&Conn());
    books.CreateSchema();
    // This row makes HasBooksYears true for the company, and the list drops from three people to
    // the one contract person.
    Conn().ExecDirect(S("INSERT INTO ewidencja_roku (id_firma, rok, rodzaj) VALUES (%1, 2025, 2)").arg(FCompanyId));
    ASSERT_TRUE(books.HasBooksYears(FCompanyId));
    list = people.Employees(FCompanyId);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, S("Ewa Zleceniobiorca"));

    // Without the owners' table only the persons remain.
    Conn().ExecDirect(S("DELETE FROM ewidencja_roku"));
    Conn().ExecDirect(S("DROP TABLE IF EXISTS wlasciciel_zus"));
    // With foreign keys on, SQLite deletes the rows of a table before dropping it, and references
    // to them can make that fail. The books year row is already gone, so the missing owners below
    // are due to the missing table alone.
    Conn().ExecDirect(S("PRAGMA foreign_keys = OFF"));
    Conn().ExecDirect(S("DROP TABLE wlasciciel"));
    EXPECT_EQ(people.Employees(FCompanyId).size(), 1);
}

TEST_F(CashDeskAreaTest, TheVatCashMethodGuardsTheSettledPaymentsOfTheDocumentsWindow)
{
    TVatRegisterRepository vat(&Conn());
    vat.CreateSchema();
    // The desk has to be open before both payment days used below, 3 February and 3 March 2026.
    TCashDesk desk = Store().LoadDesk(FDesk.Id);
    desk.OpeningDate = QDate(2026, 1, 1);
    Store().SaveDesk(desk, S("jkowalski"));
    const int invoiceId = AddSale(Conn(), FCompanyId, {.Number = "FV/MK/1", .Issue = QDate(2026, 1, 10), .Cash = true});
    Conn().ExecDirect(S("UPDATE faktura SET kwota_naleznosci = 1230, waluta = 'PLN' WHERE id = %1").arg(invoiceId));
    Conn().ExecDirect(S("UPDATE faktura_podmiot SET rodzaj_identyfikatora = 1 WHERE id_faktura = %1").arg(invoiceId));
    // This file is what locks February 2026, as the refusal checked below shows. March has none
    // and stays open.
    AddJpkFile(Conn(), FCompanyId, 2026, 2, 200, "REF-2");
    FillProvider<InvoicePaymentHooksProvider>(&MakeCashPaymentHooks);
    ASSERT_EQ(Run("CashDocuments"), crOpened) << Shown.join(S("|")).toStdString();
    auto* list = qobject_cast<TfrmCashDocuments*>(TAppMdi::Find(S("CASH")));
    ASSERT_NE(list, nullptr);

    // The editor as a user drives it: the day, the invoice settled whole, "Zapisz".
    QDate day;
    QString refusal;
    // Takes over from the fixture's runner while it is in scope. The variable day is captured by
    // reference and read when the editor opens, so one handler plays both attempts.
    TAppModalRunnerScope editor([&](QDialog& dialog) {
        auto* form = dynamic_cast<TfrmCashDocument*>(&dialog);
        if (!form)
            return int(mrCancel);
        form->DateEdit()->SetDate(day);
        form->SetPicker([](const TCashOpenInvoices& invoices, Money, TCashOpenInvoice& invoice, Money& amount) {
            invoice = invoices[0];
            amount = invoice.Available;
            return true;
        });
        // No amount is typed: settling a whole invoice from an empty amount fills it in. On
        // failure the status is copied now, because the editor is out of reach once AddDocument
        // returns.
        if (!form->AddSettlement() || !form->Save()) {
            refusal = form->StatusText();
            return int(mrCancel);
        }
        return int(mrOk);
    });
    day = QDate(2026, 2, 3);
    // The day of the payment decides, not the day of the invoice: the sale is from January, but a
    // payment on 3 February falls into the locked month.
    EXPECT_FALSE(list->AddDocument(cdkReceipt));
    EXPECT_EQ(refusal, S("Faktura z metodą kasową VAT - zapłaty z tego okresu nie można dodać ani usunąć. ")
                           + TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 2));
    // The refused payment takes the whole cash document with it, so no receipt is left behind
    // without its settlement.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa_dokument")), S("0"));

    day = QDate(2026, 3, 3);
    ASSERT_TRUE(list->AddDocument(cdkReceipt)) << refusal.toStdString();
    // The number is given on saving, so just the text around it is checked. The ending shows that
    // the VAT register was recalculated after the payment.
    EXPECT_TRUE(list->StatusText().startsWith(S("Zapisano dowód KP "))) << list->StatusText().toStdString();
    EXPECT_TRUE(list->StatusText().endsWith(S(". Ewidencja VAT (metoda kasowa) przeliczona.")))
        << list->StatusText().toStdString();
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_wplata WHERE id_faktura = %1").arg(invoiceId)), S("1"));
}

} // namespace

} // namespace vendaro::test
