// The session record and its preparation: predicates, the database
// preparation with its failures, the background services, the release and
// freeing of the session, the handler of unexpected errors and the restart.
#include "app/AppModules.h"
#include "app/AppStartup.h"
#include "app/AppTestSupport.h"
#include "app/login/LoginProviders.h"
#include "app/VendaroApp.h"
#include "assets/DeMinimisRepository.h"
#include "core/AppDataDirectory.h"
#include "core/Logger.h"
#include "core/admin/DbFileBackup.h"
#include "core/db/Database.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/ModuleSchemaSlots.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaUpdater.h"
#include "core/users/UserRepository.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/indicators/IndicatorService.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "stock/products/ProductRepository.h"
#include "platform/db/DbQuery.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QThreadPool>

#include <stdexcept>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The tests call the steps of the start one by one on this record. Connect, Prepare and LogInAdmin
// build on each other in that order, and a test goes only as far as it needs.
class SessionRecord : public TAppTest {
protected:
    // Runs after tests that have already freed or released the session, so FreeSession has to
    // accept a record that is empty or only partly filled.
    void TearDown() override
    {
        TVendaroApp::FreeSession(Session);
        TAppTest::TearDown();
    }

    // Leaves the session connected but unprepared: no repositories yet. It may be called again
    // after FreeSession and then opens the same file; the test of the failing preparation relies
    // on the tables and the trigger in it being kept.
    void Connect()
    {
        Params.Name = QStringLiteral("Test");
        Params.Provider = QStringLiteral("SQLite");
        Params.Database = ProgramDir.File(QStringLiteral("firma.db"));
        MakeDatabaseFile(Params.Database);
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(Params));
        // Comes after the successful connect, so the record describes a connection that is really
        // open.
        TVendaroApp::SetConnection(Session, Params);
    }

    // Brings the session to the state with tables, repositories and the Admin account. The
    // assertions end only this helper, so a failure here is reported but the calling test goes on.
    void Prepare()
    {
        Connect();
        bool adminCreated = false;
        QString error;
        ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    }

    // Sets the user straight from the repository, without a password or a login window. It needs
    // Prepare first, because Session.Users is null until then.
    void LogInAdmin()
    {
        ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), Session.User));
    }

    TAppSession Session;
    // Kept beside the session so that tests can compare it with what a provider receives and can
    // still look at the file after the session is freed.
    TDbConnectionParams Params;
};

TEST_F(SessionRecord, PredicatesOfAnEmptyRecord)
{
    EXPECT_FALSE(Session.IsConnected());
    EXPECT_FALSE(Session.HasUser());
    EXPECT_FALSE(Session.HasCompany());
    EXPECT_FALSE(Session.CanEditCompany());
    TVendaroApp::FreeSession(Session); // never started
    // Called on a record that has just been freed: with no database object there is nothing to
    // release, and this must not fail.
    TVendaroApp::ReleaseConnections(Session);
    EXPECT_FALSE(Session.IsConnected());
}

TEST_F(SessionRecord, AFailingPreparationGroupStopsAtOnceWithItsPrefix)
{
    // A first, successful preparation creates the tables, so that the second one gets past the
    // migration and fails at the accounts.
    Prepare();
    // The user accounts cannot be prepared: no account may be added.
    TDbConnection& c = Session.Database->UniConnection();
    // With no account left, the preparation has to create Admin again. That insert runs into the
    // trigger below, whose text must turn up in the error.
    c.ExecDirect(QStringLiteral("DELETE FROM uzytkownik"));
    c.ExecDirect(QStringLiteral("CREATE TRIGGER bez_kont BEFORE INSERT ON uzytkownik "
                                "BEGIN SELECT RAISE(ABORT, 'konta zablokowane'); END"));
    // Drops the repositories of the first preparation. Otherwise the null checks at the end would
    // find the old objects and prove nothing.
    TVendaroApp::FreeSession(Session);
    Connect();

    // Starts as true to show that a failing preparation sets it back and does not just leave it
    // alone.
    bool adminCreated = true;
    QString error;
    TLogCapture log;
    EXPECT_FALSE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można przygotować kont użytkowników: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("konta zablokowane"))) << error.toStdString();
    // The prefix is added by one level only; an error passed up through a group must not be
    // wrapped a second time.
    EXPECT_EQ(error.count(QStringLiteral("Nie można przygotować")), 1);
    EXPECT_FALSE(adminCreated);
    // Nothing after the failing step ran: neither the rest of its group nor
    // the groups after it.
    EXPECT_EQ(Session.Parameters, nullptr);
    // Null here means that the preparation stopped at the accounts and did not go on to build the
    // later repositories on a database that is only half ready.
    EXPECT_EQ(Session.Companies, nullptr);
    EXPECT_EQ(Session.Service<TXmlSchemaRepository>(), nullptr);
    EXPECT_FALSE(log.Contains(QStringLiteral("Utworzono konto administratora")));
}

TEST_F(SessionRecord, SetConnectionCopiesTheConnection)
{
    TDbConnectionParams p;
    p.Name = QStringLiteral("Biuro");
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("SRV\\SQLEXPRESS");
    p.Database = QStringLiteral("Firma");
    TVendaroApp::SetConnection(Session, p);
    EXPECT_EQ(Session.ConnectionName, QStringLiteral("Biuro"));
    EXPECT_EQ(Session.ConnectionParams, p);
    // The text is made of provider, server and database. For SQLite the server part is left out,
    // as the test of the first start shows with "SQLite: " and the file name.
    EXPECT_EQ(Session.ConnectionInfo, QStringLiteral("SQL Server: SRV\\SQLEXPRESS / Firma"));
}

TEST_F(SessionRecord, PreparationOfANewDatabase)
{
    bool adminCreated = true;
    QString error;
    // Without a connection the call fails with its own message before touching anything, and the
    // flag, set to true above, comes back false.
    EXPECT_FALSE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    EXPECT_EQ(error, QStringLiteral("Brak połączenia z bazą danych."));
    EXPECT_FALSE(adminCreated);

    Connect();
    TLogCapture log;
    ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    EXPECT_TRUE(adminCreated);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_NE(Session.Users, nullptr);
    ASSERT_NE(Session.Parameters, nullptr);
    ASSERT_NE(Session.Companies, nullptr);
    ASSERT_NE(Session.Service<TXmlSchemaRepository>(), nullptr);
    ASSERT_NE(Session.Service<TExchangeRateService>(), nullptr);
    ASSERT_NE(Session.Service<TExchangeRateRepository>(), nullptr);
    ASSERT_NE(Session.Service<TTransferRepository>(), nullptr);
    ASSERT_NE(Session.Service<TTransferService>(), nullptr);
    // The service has to work on the very objects the session holds. A second repository or white
    // list of its own would pass the null checks but not these comparisons of addresses.
    EXPECT_EQ(Session.Service<TTransferService>()->Repository(), Session.Service<TTransferRepository>());
    EXPECT_EQ(Session.Service<TTransferService>()->WhiteList(), Session.Service<TWhiteListService>());
    EXPECT_NE(Session.Service<TProductRepository>(), nullptr);
    // Modules the program does not have yet stay empty.
    // The public registries are there for the company window and the owners.
    EXPECT_NE(Session.Service<TOnlineRegistryService>(), nullptr);
    // The white list is there: its service over its repository.
    EXPECT_NE(Session.Service<TWhiteListService>(), nullptr);
    EXPECT_NE(Session.Service<TWhiteListRepository>(), nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral("Utworzono konto administratora Admin - hasło trzeba zmienić przy pierwszym "
                                            "logowaniu.")));
    // Read back from the database, so the flags checked are the stored ones and not those of an
    // object still in memory.
    TUser admin;
    ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), admin));
    EXPECT_TRUE(admin.MustChangePassword);
    EXPECT_TRUE(admin.IsAdmin);
    EXPECT_TRUE(HasLogDatabase());
    // A deferred module is one the migrator knows of but leaves alone in the start, so its name
    // must not turn up in the list of modules below.
    for (const QString& module : TVendaroApp::DeferredModules())
        EXPECT_TRUE(TDbMigrator::Global().IsDeferred(module)) << module.toStdString();
    // The modules came in the order of the module list.
    QStringList order;
    // The ids grow as rows are inserted, so this order is the order in which the modules were
    // migrated. A module with several versions has several rows and counts at its first one: Log,
    // Log, Firmy would give Log, Firmy.
    TDbQuery q(Session.Database->UniConnection(), QStringLiteral("SELECT modul FROM wersja_bazy ORDER BY id"));
    q.Open();
    for (; !q.Eof(); q.Next())
        if (!order.contains(q.Field(0).AsString()))
            order << q.Field(0).AsString();
    // The whole sequence is compared, so a new module has to be entered here at the place where
    // the module list puts it, not just at the end.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Log"), QStringLiteral("ParametryProgramu"),
                                  QStringLiteral("Uzytkownicy"), QStringLiteral("UzytkownicySesje"),
                                  QStringLiteral("Firmy"), QStringLiteral("ZawieszenieDzialalnosci"),
                                  QStringLiteral("Kontrahenci"), QStringLiteral("HistoriaKontrahentow"),
                                  QStringLiteral("Towary"), QStringLiteral("Wlasciciele"), QStringLiteral("Kursy"),
                                  QStringLiteral("Wskazniki"), QStringLiteral("Podatki"),
                                  QStringLiteral("DanePoczatkowe"), QStringLiteral("ZaliczkiPIT"),
                                  QStringLiteral("ZeznaniaPIT"), QStringLiteral("DaninaSolidarnosciowa"),
                                  QStringLiteral("BialaLista"),
                                  QStringLiteral("Przelewy"), QStringLiteral("DokumentyRobocze"), QStringLiteral("Faktury"),
                                  QStringLiteral("FakturyProjekty"), QStringLiteral("FakturyEmail"),
                                  QStringLiteral("Schematy"), QStringLiteral("KSeF"),
                                  QStringLiteral("KSeFIdentyfikatory"), QStringLiteral("Pojazdy"),
                                  QStringLiteral("Zakupy"), QStringLiteral("ZakupyKsiegi"),
                                  QStringLiteral("PrzebiegPojazdu"), QStringLiteral("KSeFFaktury"),
                                  QStringLiteral("EwidencjaVAT"), QStringLiteral("ProporcjaVAT"),
                                  QStringLiteral("Ksiega"), QStringLiteral("PozostalePrzychody"),
                                  QStringLiteral("JPKDochodowe"),
                                  QStringLiteral("WyciagiBankowe"), QStringLiteral("StopyNbp"),
                                  QStringLiteral("Windykacja")}));

    // A second call adds only what is missing: here nothing.
    TUserRepository* users = Session.Users.get();
    // Plain pointers to the objects of the first call. If the second call replaced one of them,
    // windows holding the old address would be left with a dangling pointer.
    TCompanyRepository* companies = Session.Companies.get();
    TTransferService* transfers = Session.Service<TTransferService>();
    ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    EXPECT_EQ(Session.Service<TTransferService>(), transfers);
    // The variable was true after the first call, so this shows that each call reports only its
    // own work.
    EXPECT_FALSE(adminCreated);
    EXPECT_EQ(Session.Users.get(), users);
    EXPECT_EQ(Session.Companies.get(), companies);
    EXPECT_EQ(Session.Users->UserCount(), 1);
}

// The schema store is an extra: when it cannot be written, the preparation still succeeds and
// leaves a single line in the log, unlike the accounts, whose failure ends it.
TEST_F(SessionRecord, AFailingSchemaStoreIsOnlyLogged)
{
    Prepare();
    Session.Database->UniConnection().ExecDirect(QStringLiteral("DROP TABLE schemat_xml"));
    // The preparation adds only what the session lacks. With the repository still in place the
    // schema step would not run again, and the dropped table would go unnoticed.
    Session.Services.Remove<TXmlSchemaRepository>();
    TXmlSchemaFile file;
    file.FileName = QStringLiteral("proba.xsd");
    file.Content = QStringLiteral("<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                  "targetNamespace=\"urn:proba\"><xs:element name=\"a\"/></xs:schema>");
    // Gives the schema step something to write, so that it has to reach for the missing table.
    RegisterBuiltInSchemaFiles({file});
    TLogCapture log;
    bool adminCreated = false;
    QString error;
    EXPECT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    // The list of built-in files belongs to the process, not to the session. It is emptied before
    // the check, so the next test starts without this file whatever the result.
    ClearBuiltInSchemaFiles();
    EXPECT_EQ(log.Count(QStringLiteral("Nie można zapisać schematów XSD wbudowanych w program: ")), 1);
}

TEST_F(SessionRecord, BuiltInSchemasAreStoredOnce)
{
    Connect();
    TXmlSchemaFile file;
    file.FileName = QStringLiteral("proba.xsd");
    file.Content = QStringLiteral("<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                  "targetNamespace=\"urn:proba\"><xs:element name=\"a\"/></xs:schema>");
    RegisterBuiltInSchemaFiles({file});
    TLogCapture log;
    bool adminCreated = false;
    QString error;
    EXPECT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    // The second call finds the store in the session and must not write the files again, so the
    // log line below is expected once for two calls.
    EXPECT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error));
    // The modules' own built-in files (the tax-office code list) are stored with it.
    const qsizetype builtIn = BuiltInSchemaFiles().size();
    // The number has to be read before this line empties the list. It is taken after the
    // preparation because the modules add their files to the list too: two of theirs and this one
    // would make the log say 3.
    ClearBuiltInSchemaFiles();
    EXPECT_EQ(log.Count(QStringLiteral("Zapisano w bazie schematy XSD wbudowane w program: ") + QString::number(builtIn)
                        + QStringLiteral(".")),
              1);
}

TEST_F(SessionRecord, PayrollAndWarehouseTablesAreNotPreparedWithoutTheirModules)
{
    Prepare();
    // Filled with a dummy text to show that the call empties it. False with an empty error means
    // that the module is not there; false with a text would be a failure to report.
    QString error = QStringLiteral("x");
    EXPECT_FALSE(TVendaroApp::PayrollAvailable(Session));
    EXPECT_FALSE(TVendaroApp::PreparePayrollSchema(Session, error));
    EXPECT_TRUE(error.isEmpty());
    error = QStringLiteral("x");
    EXPECT_FALSE(TVendaroApp::WmsAvailable(Session));
    EXPECT_FALSE(TVendaroApp::PrepareWmsSchema(Session, error));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(SessionRecord, BackgroundServicesOfModulesNotThereAreSkippedWithALogLine)
{
    Prepare();
    {
        TLogCapture log;
        // The session is prepared here but has no user, and that alone must keep both starts from
        // doing or logging anything.
        TVendaroApp::StartExchangeRates(Session); // nobody logged in: nothing at all
        TVendaroApp::StartDeMinimisRates(Session);
        EXPECT_TRUE(log.Text().isEmpty()) << log.Text().toStdString();
    }
    LogInAdmin();
    TLogCapture log;
    TVendaroApp::StartExchangeRates(Session);
    TVendaroApp::UpdateIndicators(Session);
    TVendaroApp::StartWhiteList(Session);
    TVendaroApp::StartDeMinimisRates(Session); // no fixed-asset table: silent
    // The exchange rates are there: they synchronise once the main window has the session.
    EXPECT_FALSE(log.Contains(QStringLiteral("Synchronizacja kursów walut NBP pominięta")));
    // The indicators have their service now: no line about a missing module.
    EXPECT_FALSE(log.Contains(QStringLiteral("Aktualizacja katalogu wskaźników pominięta")));
    EXPECT_NE(Session.Service<TIndicatorService>(), nullptr);
    // The white list has its service now: no line about a missing module.
    EXPECT_FALSE(log.Contains(QStringLiteral("Pobieranie pliku płaskiego białej listy pominięte")));
    EXPECT_FALSE(log.Contains(QStringLiteral("UOKiK")));

    // The rates concern fixed assets only, so the start first looks for this table. An empty one
    // is enough to get past that check and reach the provider.
    Session.Database->UniConnection().ExecDirect(QStringLiteral("CREATE TABLE srodek_trwaly (id INTEGER)"));
    // Without the fixed-asset module's slot the start says what it skips.
    const auto start = Provider<DeMinimisRatesStartProvider>();
    // The slot is shared by the whole process, so its function was copied above and is put back
    // right after the call, before the check that could fail.
    ClearProvider<DeMinimisRatesStartProvider>();
    TVendaroApp::StartDeMinimisRates(Session);
    FillProvider<DeMinimisRatesStartProvider>(start);
    EXPECT_TRUE(log.Contains(QStringLiteral("Stopy bazowe UOKiK (de minimis) - aktualizacja pominięta")));
}

TEST_F(SessionRecord, TheDeMinimisRatesAreRefreshedThroughTheFixedAssetSlot)
{
    Prepare();
    LogInAdmin();
    ASSERT_TRUE(Provider<DeMinimisRatesStartProvider>()); // the fixed-asset area fills it
    // Stands in for the public service: a header and one period that is open at its end, with a
    // decimal comma in the rate. That one data line is the 1 expected in the log and in the
    // repository below.
    THttpTestServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content("Okres;Stopa\r\n01.01.2026 -;4,30\r\n", "text/csv");
    });
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    // Points the download at the local server. It has to be stored and synced before the start,
    // which reads the address from the same settings file.
    settings.setValue(DeMinimisRatesServerSetting, server.Url());
    settings.sync();
    TDbConnection& connection = Session.Database->UniConnection();
    connection.ExecDirect(QStringLiteral("CREATE TABLE srodek_trwaly (id INTEGER)"));
    TLogCapture log;
    TVendaroApp::StartDeMinimisRates(Session);
    // The start registers the connection for the later write. The worker may finish at any time,
    // so it asks whether the connection is still alive before using it.
    EXPECT_TRUE(IsDeMinimisConnectionAlive(&connection));
    // The download runs in the thread pool. Waiting for it and then processing events lets the
    // part posted back to this thread finish too; without either step the checks could come too
    // early.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("Pobrano stopy bazowe UOKiK (de minimis): okresów 1."))) << log.Text().toStdString();
    QDateTime at;
    EXPECT_EQ(TDeMinimisRepository(&connection).GetBaseRates(at).size(), 1);
    // The address and the downloaded rates both outlive the session, so they are taken back here
    // to keep later tests from using this server or its single rate.
    settings.remove(DeMinimisRatesServerSetting);
    SetDownloadedBaseRates({});
}

TEST_F(SessionRecord, TheSchemaUpdateStartsOnceAndReportsThatNothingWasChecked)
{
    Prepare();
    TLogCapture log;
    TVendaroApp::StartSchemaUpdate(Session);
    ASSERT_NE(Session.Service<TXmlSchemaUpdater>(), nullptr);
    TXmlSchemaUpdater* updater = Session.Service<TXmlSchemaUpdater>();
    // The second start must neither replace the running updater nor add another one, hence the
    // comparison with the pointer kept above.
    TVendaroApp::StartSchemaUpdate(Session);
    EXPECT_EQ(Session.Service<TXmlSchemaUpdater>(), updater);
    QElapsedTimer timer;
    timer.start();
    // The updater reports through the event loop, so events are processed in slices of up to 20 ms
    // until the line appears. The limit of 5000 ms turns a missing line into a failed check
    // instead of an endless wait.
    while (!log.Contains(QStringLiteral("Aktualizacja schematów XSD pominięta")) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(log.Contains(QStringLiteral("Aktualizacja schematów XSD pominięta - nie ustawiono adresu serwisu "
                                            "Halvo.")));
}

TEST_F(SessionRecord, MakerServiceSettingsComeFromTheInstallation)
{
    EXPECT_TRUE(TVendaroApp::MakerServiceAddress().isEmpty());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    // The blanks around the address are deliberate: the getter has to trim them, since a value
    // typed into a settings file may carry them.
    settings.setValue(MakerServiceAddressSetting, QStringLiteral(" https://serwis.example/api "));
    settings.setValue(ContentSigningKeySetting, QStringLiteral("-----BEGIN PUBLIC KEY-----"));
    settings.sync();
    EXPECT_EQ(TVendaroApp::MakerServiceAddress(), QStringLiteral("https://serwis.example/api"));
    EXPECT_EQ(TVendaroApp::ContentSigningKey(), QByteArray("-----BEGIN PUBLIC KEY-----"));
    // Both values are removed again because the schema update test expects that no service address
    // is set.
    settings.remove(MakerServiceAddressSetting);
    settings.remove(ContentSigningKeySetting);
}

TEST_F(SessionRecord, BackupSlotsAreAskedOnlyForAnAdministrator)
{
    Prepare();
    int reminders = 0;
    bool allowedAtClose = false;
    // Takes the place of the function the module registered, so the test counts the calls and no
    // real reminder opens. Both functions capture locals by reference and are valid only while
    // this test runs.
    FillProvider<AutoBackupReminderProvider>([&](const TDbConnectionParams& params, TProgramParameters&) {
        EXPECT_EQ(params, Params);
        ++reminders;
        return true;
    });
    FillProvider<AutoBackupAtCloseProvider>([&](const TDbConnectionParams&, TProgramParameters&, bool allowed) {
        // The flag tells the backup whether the user may run it. Returning it unchanged lets the
        // results below show what was passed on.
        allowedAtClose = allowed;
        return allowed;
    });
    TVendaroApp::RemindBackup(Session);
    EXPECT_EQ(reminders, 0);
    // Nobody is logged in yet, so the result has to be false with the provider in place; after
    // LogInAdmin the same call gives true.
    EXPECT_FALSE(TVendaroApp::RunAutoBackup(Session));
    LogInAdmin();
    TVendaroApp::RemindBackup(Session);
    EXPECT_EQ(reminders, 1);
    EXPECT_TRUE(TVendaroApp::RunAutoBackup(Session));
    EXPECT_TRUE(allowedAtClose);

    ClearProvider<AutoBackupAtCloseProvider>();
    // An empty slot means that there is nothing to run, and this counts as no backup made and not
    // as an error.
    EXPECT_FALSE(TVendaroApp::RunAutoBackup(Session));
    TVendaroApp::ReleaseConnections(Session);
    EXPECT_FALSE(TVendaroApp::RunAutoBackup(Session)) << "not connected";
}

TEST_F(SessionRecord, FreeingDetachesTheLogAndEmptiesEverything)
{
    Prepare();
    QString lockError;
    // The start normally takes this lock; here the test takes it itself, so that the last check
    // can show that freeing gives the file back.
    ASSERT_TRUE(Session.DatabaseFileLock.LockShared(Params.Database, lockError));
    LogInAdmin();
    // Ties the window scale to this repository and user. Freeing the session has to undo it, or
    // the next window would reach into a deleted repository.
    TAppStartup::BindWindowScale(Session.Users.get(), Session.User);
    ASSERT_TRUE(HasLogDatabase());
    SetDeMinimisConnection(&Session.Database->UniConnection());
    // The schema store is published to the JPK modules while the session lives.
    ASSERT_NE(Session.Service<TXmlSchemaRepository>(), nullptr);
    // The three getters hand out the address of the session's own repository, so they must be
    // emptied together with it; after the freeing they return null and not a stale pointer.
    EXPECT_EQ(JpkFaSchemaRepository(), Session.Service<TXmlSchemaRepository>());
    EXPECT_EQ(JpkMagSchemaRepository(), Session.Service<TXmlSchemaRepository>());
    EXPECT_EQ(FormVersionSchemaRepository(), Session.Service<TXmlSchemaRepository>());
    TVendaroApp::FreeSession(Session);
    EXPECT_EQ(JpkFaSchemaRepository(), nullptr);
    EXPECT_EQ(JpkMagSchemaRepository(), nullptr);
    EXPECT_EQ(FormVersionSchemaRepository(), nullptr);
    EXPECT_FALSE(HasLogDatabase());
    EXPECT_FALSE(IsDeMinimisConnectionAlive(nullptr));
    EXPECT_EQ(Session.Database, nullptr);
    EXPECT_EQ(Session.Users, nullptr);
    EXPECT_EQ(Session.Service<TXmlSchemaRepository>(), nullptr);
    // Id 0 marks the record as having no user, so the user's data goes with the connection and not
    // only the objects.
    EXPECT_EQ(Session.User.Id, 0);
    EXPECT_TRUE(Session.ConnectionName.isEmpty());
    EXPECT_FALSE(IsFileInUse(Params.Database));
}

TEST_F(SessionRecord, ReleaseKeepsTheObjectsAndStopsTheDeMinimisWrites)
{
    Prepare();
    // The pointer stays valid to the end of the test, because releasing closes the connection but
    // keeps the database object that owns it.
    TDbConnection* connection = &Session.Database->UniConnection();
    SetDeMinimisConnection(connection);
    EXPECT_TRUE(IsDeMinimisConnectionAlive(connection));
    TVendaroApp::ReleaseConnections(Session);
    // A download that ends after this moment finds its connection no longer alive and leaves its
    // result unwritten.
    EXPECT_FALSE(IsDeMinimisConnectionAlive(connection));
    EXPECT_FALSE(Session.IsConnected());
    // This is the difference from FreeSession: windows that are still open may hold these objects,
    // so they stay until the session is freed.
    EXPECT_NE(Session.Database, nullptr);
    EXPECT_NE(Session.Companies, nullptr);
    EXPECT_FALSE(HasLogDatabase());
}

// --- unexpected errors and restart -----------------------------------------------------

TEST_F(SessionRecord, UnexpectedErrorsAreLoggedAndShown)
{
    // With no handlers set, the script just records each dialog, so the texts can be read without
    // anything waiting for a user.
    TModalScript script;
    TLogCapture log;
    TAppStartup::HandleException(nullptr, EUserError(QStringLiteral("Coś poszło nie tak.")));
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Wystąpił błąd"));
    EXPECT_EQ(script.Dialogs[0].Message, QStringLiteral("Coś poszło nie tak."));
    EXPECT_EQ(script.Dialogs[0].Details,
              QStringLiteral("Rodzaj błędu: EUserError\r\nBłąd zapisano w dzienniku programu."));
    EXPECT_TRUE(log.Contains(QStringLiteral("Nieobsłużony błąd (EUserError): Coś poszło nie tak.")));

    // Neither a null pointer nor EAbort, which stands for a silent cancel, opens a dialog, so the
    // count stays at one.
    TAppStartup::ShowException(nullptr);
    // The temporary lives until the end of the full expression, so its address is valid for the
    // whole call. The cast makes it something an address can be taken of.
    TAppStartup::ShowException(&static_cast<const std::exception&>(EAbort()));
    EXPECT_EQ(script.Dialogs.size(), 1);

    const std::runtime_error blank("  ");
    // A message of blanks only would give an empty dialog, so a general sentence takes its place
    // and the type in the details is all that tells the errors apart.
    TAppStartup::ShowException(&blank);
    ASSERT_EQ(script.Dialogs.size(), 2);
    EXPECT_EQ(script.Dialogs[1].Message, QStringLiteral("Wystąpił nieoczekiwany błąd."));
    EXPECT_TRUE(script.Dialogs[1].Details.startsWith(QStringLiteral("Rodzaj błędu: std::runtime_error")));
}

TEST_F(SessionRecord, RestartOfAProgramThatIsNotThere)
{
    TLogCapture log;
    // No program file is there to start, so the call reports false. The log keeps both the attempt
    // and its failure, the latter with the file name that was tried.
    EXPECT_FALSE(TAppStartup::Restart(QStringLiteral("Vendaro")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Ponowne uruchomienie programu Vendaro.")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie udało się ponownie uruchomić programu ") + ProgramFileName()
                             + QStringLiteral(".")));
}

TEST_F(SessionRecord, TheModuleListRegistersEveryModuleOnce)
{
    RegisterAppModules();
    // The second call is the point: tests in one process each register the modules, so a repeated
    // registration must leave the migrator and the providers usable.
    RegisterAppModules();
    TDbMigrator& migrator = TDbMigrator::Global();
    for (const char* module :
         {"Log", "ParametryProgramu", "Uzytkownicy", "UzytkownicySesje", "Firmy", "DokumentyRobocze", "Schematy"})
        EXPECT_TRUE(migrator.HasModule(QString::fromLatin1(module))) << module;
    EXPECT_NE(Provider<DbConnectionWindowProvider>(), nullptr);
    EXPECT_NE(Provider<AutoBackupReminderProvider>(), nullptr);
    EXPECT_NE(Provider<AutoBackupAtCloseProvider>(), nullptr);
}

} // namespace
