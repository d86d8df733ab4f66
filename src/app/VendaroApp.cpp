/*
 * Carries a session from the first connection to its release. StartSession connects, prepares the
 * database, opens the user lock, logs the user in, starts the background updates and asks for the
 * company, keeping its results in the session record that the later steps read. Services are
 * looked up in that record and some features come from providers; where one is absent, its step is
 * left out and the start goes on. Closing runs the other way: background work is cut off from the
 * connection before the connection is closed.
 */
#include "app/VendaroApp.h"

#include "app/AppModules.h"
#include "app/AppStartup.h"
#include "app/login/LoginProviders.h"
#include "app/StartupTakeoverWatch.h"
#include "assets/DeMinimisRepository.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaUpdater.h"
#include "core/users/AppFunctionCatalogue.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRegistry.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/TaxOffices.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/indicators/IndicatorService.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "windows/indicators/IndicatorsArea.h"
#include "windows/rates/RatesArea.h"
#include "ui/framework/AppDialog.h"

#include <QCoreApplication>
#include <QSettings>

#include <atomic>

namespace vendaro {

const QString TVendaroApp::ProgramTitle = QStringLiteral("Vendaro");
const QString TVendaroApp::ProductCode = QStringLiteral("VENDARO");

namespace {

// The key of the program's remembered logins.
const QString ProgramKey = QStringLiteral("Vendaro");

// Holds the connection that a running de minimis download may still write to. The pointer is only
// compared, not dereferenced here, and being atomic it can be asked about from another thread.
std::atomic<const TDbConnection*> gDeMinimisConnection{nullptr};

// QSettings cannot be copied; the object is built directly in the caller's place, so this must
// stay a single return expression.
QSettings InstallationSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

} // namespace

void SetDeMinimisConnection(const TDbConnection* connection) { gDeMinimisConnection.store(connection); }

void ClearDeMinimisConnection() { gDeMinimisConnection.store(nullptr); }

// The null test matters: without it a null connection would equal the cleared slot and count as
// alive.
bool IsDeMinimisConnectionAlive(const TDbConnection* connection)
{
    return connection && gDeMinimisConnection.load() == connection;
}

// --- the session start --------------------------------------------------------------

bool TVendaroApp::StartSession(TAppSession& session)
{
    // Must come before the other steps: a terminate request left from an earlier session would
    // make the last line of this method refuse the new one.
    ClearAppTerminateRequest();
    RegisterAppFunctionCatalogue();
    TAppStartup::Initialize(ProgramTitle);

    TDbConnectionParams params;
    // A false return, here or further down, releases nothing. What was opened stays in the session
    // until FreeSession.
    if (!TAppStartup::ConnectInteractive(session.Database, session.ConfigFileName, params, &session.DatabaseFileLock))
        return false;
    // The user lock and the backup reminder read the connection parameters from the session, so
    // they are stored before either runs.
    SetConnection(session, params);

    bool adminCreated = false;
    QString error;
    if (!PrepareDatabase(session, adminCreated, error)) {
        LogError(error);
        ShowError(error, QStringLiteral("Nie można przygotować bazy danych"));
        return false;
    }

    // Comes before the login, which is given the lock this step leaves in the session.
    OpenUserLock(session);

    TUser user;
    if (!TAppStartup::Login(session.Users.get(), session.Database.get(), ProgramTitle, ProgramKey,
                            session.UserLock.get(), adminCreated, user))
        return false;
    // The steps below take the user from the session, not from the local variable, and do nothing
    // or less when there is none.
    session.User = user;
    BindWindowScale(session);

    // These steps return no result, so a missing service or a skipped update does not stop the
    // start.
    StartExchangeRates(session);
    UpdateIndicators(session);
    StartWhiteList(session);
    StartDeMinimisRates(session);
    StartSchemaUpdate(session);

    if (!SelectCompany(session, false)) {
        LogInfo(QStringLiteral("Program zamknięty - nie wybrano firmy."));
        return false;
    }
    RemindBackup(session);
    // A takeover during the last steps ends the start all the same.
    return !AppTerminateRequested();
}

// False also covers a session without a connection, provider or parameters; otherwise the answer
// is the provider's. It needs the open connection, so call it before ReleaseConnections or
// FreeSession.
bool TVendaroApp::RunAutoBackup(TAppSession& session)
{
    if (!session.IsConnected())
        return false;
    const auto slot = Provider<AutoBackupAtCloseProvider>();
    if (!slot || !session.Parameters)
        return false;
    return slot(session.ConnectionParams, *session.Parameters, session.HasUser() && session.User.IsAdmin);
}

// Only administrators are reminded. A missing provider is logged, while missing parameters skip
// the reminder silently.
void TVendaroApp::RemindBackup(TAppSession& session)
{
    if (!session.HasUser() || !session.User.IsAdmin)
        return;
    const auto slot = Provider<AutoBackupReminderProvider>();
    if (!slot) {
        LogInfo(QStringLiteral("Przypomnienie o kopii bazy danych pominięte - okno automatycznej kopii nie jest jeszcze dostępne w programie."));
        return;
    }
    if (session.Parameters)
        slot(session.ConnectionParams, *session.Parameters);
}

// --- the record --------------------------------------------------------------------

void TVendaroApp::SetConnection(TAppSession& session, const TDbConnectionParams& params)
{
    session.ConnectionName = params.Name;
    session.ConnectionParams = params;
    session.ConnectionInfo = TAppStartup::ConnectionDescription(params);
}

QString TVendaroApp::ProgramVersion() { return TAppStartup::ProgramVersion(); }

// The order matters. Clearing the de minimis connection first makes a late download see its target
// as gone, the services go while their connections still exist, and the file lock is held until
// the database objects are freed. The record is cleared last, because the steps before it still
// use its fields.
void TVendaroApp::FreeSession(TAppSession& session)
{
    TAppStartup::Detach(session.Database.get());
    ClearDeMinimisConnection();
    // The areas' services in the reverse order of their making, then the
    // session's own objects; the connections after all of them.
    session.FreeServices();
    TAppStartup::FreeSession(session.UserLock, session.StationDatabase, session.Database);
    session.DatabaseFileLock.Unlock();
    session.Clear();
}

// Lets go of the connections and the file lock but frees no session object: raw pointers are
// passed and the session stays the owner. FreeSession does the rest.
void TVendaroApp::ReleaseConnections(TAppSession& session)
{
    ClearDeMinimisConnection();
    // A schema update must not apply its results through a closed connection.
    if (TXmlSchemaUpdater* updater = session.Service<TXmlSchemaUpdater>())
        updater->Cancel();
    TAppStartup::ReleaseConnections(session.Database.get(), session.StationDatabase.get(), session.UserLock.get());
    session.DatabaseFileLock.Unlock();
}

// --- database preparation ------------------------------------------------------------

QStringList TVendaroApp::DeferredModules()
{
    // These names must match the module names the migrator knows. A module that joins the program
    // has to leave this list, or its migrations stay deferred.
    return {QStringLiteral("Umowy"),
            QStringLiteral("Place"),
            QStringLiteral("Platnik"),
            QStringLiteral("Wms"),
            QStringLiteral("WmsSpis"),
            QStringLiteral("WmsZadania"),
            QStringLiteral("WmsTerminal"),
            QStringLiteral("WmsKody"),
            QStringLiteral("KasaGotowkowa"),
            QStringLiteral("EwidencjaRoku"),
            QStringLiteral("Dokumenty"),
            QStringLiteral("EFaktury"),
            // the books modules
            QStringLiteral("KsiegiRachunkowe"),
            QStringLiteral("KsiegiDziennik"),
            QStringLiteral("KsiegiSchematy"),
            QStringLiteral("KsiegiRozrachunki"),
            QStringLiteral("KsiegiCit"),
            QStringLiteral("KsiegiZamkniecie"),
            QStringLiteral("KsiegiSprawozdania"),
            QStringLiteral("KsiegiJpk"),
            QStringLiteral("KsiegiJpkSt"),
            QStringLiteral("KsiegiDokumentacja"),
            QStringLiteral("KsiegiRmk"),
            QStringLiteral("KsiegiPodpiecie")};
}

// Brings the database up to date and then lets the areas build their services. On failure the
// error text is what StartSession shows to the user. The login needs the user repository
// afterwards, so this has to succeed first.
bool TVendaroApp::PrepareDatabase(TAppSession& session, bool& adminCreated, QString& error)
{
    adminCreated = false;
    error.clear();
    if (!session.IsConnected()) {
        error = QStringLiteral("Brak połączenia z bazą danych.");
        return false;
    }
    // The migrator is shared by the whole process, so the modules are named again at each session
    // start, and before Migrate, which has to know what to leave out.
    TDbMigrator& migrator = TDbMigrator::Global();
    for (const QString& module : DeferredModules())
        migrator.DeferModule(module);
    TDbConnection& connection = session.Database->UniConnection();
    if (!migrator.Migrate(connection, error))
        return false;

    // The areas build their session services in the order of their places
    // in the start; a module that is not part of the program has none.
    TSessionPrepareContext context{session, connection};
    // The context refers to the session itself, so what the areas store there remains after this
    // method returns.
    const bool prepared = AppAreas().Session.Prepare(context, error);
    // Copied before the result is tested, so the caller learns of a new administrator account even
    // when a later area failed.
    adminCreated = context.AdminCreated;
    if (!prepared)
        return false;

    // Logged only once the whole preparation has succeeded.
    if (adminCreated)
        LogWarningFmt(QStringLiteral("Utworzono konto administratora %s - hasło trzeba zmienić przy pierwszym logowaniu."),
                      QStringLiteral("Admin"));
    return true;
}

bool TVendaroApp::PayrollAvailable(const TAppSession& /*session*/)
{
    // The payroll module is not part of the program yet: there is no payroll
    // repository whose tables could be prepared.
    return false;
}

// The error is left empty, so false with no text means that the module is not available, not that
// preparing it failed.
bool TVendaroApp::PreparePayrollSchema(TAppSession& session, QString& error)
{
    error.clear();
    return PayrollAvailable(session);
}

bool TVendaroApp::WmsAvailable(const TAppSession& /*session*/)
{
    // The warehouse module is not part of the program yet.
    return false;
}

// As with payroll, false with an empty error stands for an unavailable module.
bool TVendaroApp::PrepareWmsSchema(TAppSession& session, QString& error)
{
    error.clear();
    return WmsAvailable(session);
}

// --- login --------------------------------------------------------------------------

void TVendaroApp::OpenUserLock(TAppSession& session)
{
    TAppStartup::OpenUserLock(session.Database.get(), session.StationDatabase, session.ConnectionParams, ProductCode,
                              session.UserLock);
}

// Without a user the repository is passed as null, though session.User is still handed over.
void TVendaroApp::BindWindowScale(TAppSession& session)
{
    TAppStartup::BindWindowScale(session.HasUser() ? session.Users.get() : nullptr, session.User);
}

// --- background services ----------------------------------------------------------------

void TVendaroApp::StartExchangeRates(TAppSession& session)
{
    // The login comes first in this and the following start steps: without a user they return
    // without a log line, while a missing service is logged.
    if (!session.HasUser())
        return;
    if (!session.Service<TExchangeRateService>()) {
        LogInfo(QStringLiteral("Synchronizacja kursów walut NBP pominięta - moduł kursów walut nie jest jeszcze dostępny w programie."));
        return;
    }
    StartExchangeRateSyncAfterLogin(session);
}

void TVendaroApp::UpdateIndicators(TAppSession& session)
{
    if (!session.HasUser())
        return;
    // The lookup by type gives null when no area has put the service into the session.
    if (!session.Service<TIndicatorService>()) {
        LogInfo(QStringLiteral("Aktualizacja katalogu wskaźników pominięta - moduł wskaźników nie jest jeszcze dostępny w programie."));
        return;
    }
    UpdateIndicatorsAfterLogin(session);
}

void TVendaroApp::StartWhiteList(TAppSession& session)
{
    if (!session.HasUser())
        return;
    if (!session.Service<TWhiteListService>()) {
        LogInfo(QStringLiteral("Pobieranie pliku płaskiego białej listy pominięte - moduł białej listy nie jest jeszcze dostępny w programie."));
        return;
    }
    // The login name and the automatic download setting are read now, so changing the setting
    // later does not affect this call.
    StartWhiteListAfterLogin(session.Service<TWhiteListService>(), session.User.Login,
                             ReadWhiteListSettings(session.Parameters.get()).AutoDownload);
}

void TVendaroApp::StartDeMinimisRates(TAppSession& session)
{
    if (!session.HasUser())
        return;
    TDbConnection& connection = session.Database->UniConnection();
    // A failed table check is logged as a warning and only this update is dropped; it must not
    // keep the user out of the program.
    try {
        // Without fixed assets the de minimis register is not in use.
        if (!TableExists(connection, QStringLiteral("srodek_trwaly")))
            return;
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("Stopy bazowe UOKiK (de minimis) - nie sprawdzono bazy: ") + e.Message());
        return;
    }
    const auto start = Provider<DeMinimisRatesStartProvider>();
    if (!start) {
        LogInfo(QStringLiteral("Stopy bazowe UOKiK (de minimis) - aktualizacja pominięta, moduł środków trwałych nie jest jeszcze dostępny w programie."));
        return;
    }
    // The download ends after the start; it writes only while this is still
    // the session's open connection (the session clears it before closing).
    SetDeMinimisConnection(&connection);
    // The callback keeps just the address, not the session, so it can still be asked after the
    // session has ended. Once the slot is cleared it answers false without touching the
    // connection.
    start(connection, [target = &connection] { return IsDeMinimisConnectionAlive(target); }, Clock::Today());
}

// Read from the user's INI settings on each call, so a change counts the next time an updater is
// made. A missing value gives an empty text.
QString TVendaroApp::MakerServiceAddress()
{
    return InstallationSettings().value(MakerServiceAddressSetting).toString().trimmed();
}

QByteArray TVendaroApp::ContentSigningKey()
{
    // Trimmed, so blanks or a line end around the stored value do not become part of the key.
    return InstallationSettings().value(ContentSigningKeySetting).toString().trimmed().toUtf8();
}

void TVendaroApp::StartSchemaUpdate(TAppSession& session)
{
    // One updater per session: a second call finds the existing one and returns. The updater is
    // given a plain pointer to the schema store, so the store must outlive it.
    TXmlSchemaRepository* schemas = session.Service<TXmlSchemaRepository>();
    if (!session.IsConnected() || !schemas || session.Service<TXmlSchemaUpdater>())
        return;
    auto server = std::make_shared<TXmlSchemaHttpServer>(MakerServiceAddress());
    // Put after the store it writes to, so it goes first.
    session.Services.Put(QStringLiteral("Schemas"),
                         std::make_shared<TXmlSchemaUpdater>(schemas, server, ContentSigningKey(), ProductCode));
    // The updater belongs to the session and calls back only while it exists.
    session.Service<TXmlSchemaUpdater>()->StartUpdate([&session](const TXmlSchemaUpdateResult& result) {
        // Errors win over the plain summary. With no errors, nothing added and nothing left
        // unchecked, no line is logged. The callback holds the session by reference, so the record
        // must stay at its address while the updater exists.
        if (!result.Errors.isEmpty())
            LogWarning(result.Summary() + QStringLiteral(" ") + result.Errors.join(QStringLiteral(" ")));
        else if (result.Added > 0 || !result.NotChecked.isEmpty())
            LogInfo(result.Summary());
        // New schemas may bring a newer tax-office list and indicator catalogue.
        if (result.Added > 0) {
            // Tested apart from the errors above: a run that added 2 schemas and failed on a third
            // logs a warning and still reloads the lists.
            LoadTaxOffices(session.Service<TXmlSchemaRepository>());
            UpdateIndicatorsAfterSchemaUpdate(session);
        }
    });
}

// --- company --------------------------------------------------------------------------

bool TVendaroApp::SelectCompany(TAppSession& session, bool alwaysAsk)
{
    // The choice works on a copy, so cancelling leaves the session's current company as it was.
    TCompany company = session.Company;
    const TUser user = session.User;
    TCompanyFilterFunc filter;
    // The filter keeps its own copy of the user, so it does not depend on the session record.
    // Without a user it stays empty and sets no limit of its own.
    if (session.HasUser())
        filter = [user](const TCompany& c) { return user.CanAccessCompany(c.Id); };
    // Without the online registry service the lookup stays empty and the
    // company window hides its fetch button.
    TCompanyRegistryLookupFunc lookup;
    // The suspensions reader needs a connection, so the lookup is built only when there is one.
    if (session.IsConnected())
        lookup = TCompanyRegistry::MakeLookup(session.Service<TOnlineRegistryService>(),
                                              MakeCompanySuspensionsReader(session.Database->UniConnection()));
    const bool chosen = TAppStartup::SelectCompany(session.Companies.get(), company, alwaysAsk, lookup, filter);
    if (chosen) {
        // Stored before the rights are applied, because ApplyCompanyRights takes the company from
        // the session.
        session.Company = company;
        ApplyCompanyRights(session);
    }
    return chosen;
}

void TVendaroApp::ApplyCompanyRights(TAppSession& session)
{
    // Id 0 stands for no company, so the user's rights are also applied when none is chosen.
    if (session.HasUser())
        session.Users->ApplyCompany(session.User, session.HasCompany() ? session.Company.Id : 0);
}

TUserCompanyInfoArray TVendaroApp::UserCompanies(const TAppSession& session) { return session.UserCompanies(); }

} // namespace vendaro
