/*
 * Takes the program from launch to a working session and back: set-up, database connection, user
 * lock, login, choice of company and release. ConnectInteractive repeats ConnectDefault until it
 * succeeds or the user gives up; OpenUserLock then needs that open connection, and Login runs with
 * the lock it made. The current user's login, the takeover watch and the window-scale hook are
 * shared state that outlives the calls. On the way out the order is reversed: watch first, then
 * the lock, then the connections.
 */
#include "app/AppStartup.h"

#include "app/SqlServerService.h"
#include "app/login/LoginProviders.h"
#include "app/StartupTakeoverWatch.h"
#include "app/VendaroApplication.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/AppDataDirectory.h"
#include "core/Logger.h"
#include "core/ProgramTitle.h"
#include "core/admin/DbConnectionFileGuard.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbFileLock.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMaintenance.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#ifndef VENDARO_VERSION
// Used when the build defines no version; ProgramVersion then gives 0.0.0.0.
#define VENDARO_VERSION "0.0.0"
#endif

namespace vendaro {

namespace {

const QString NoConnectionTitle = QStringLiteral("Brak połączenia z bazą danych");
const QString ClosedNoConnection = QStringLiteral("Program zamknięty - brak połączenia z bazą danych.");
// How long ConnectDefault waits for the shared lock on a SQLite file before it gives the
// connection up.
const int FileLockWaitMs = 10000;
// The three times of WaitForSqlServer: it waits up to 60 s, looks at the service every 200 ms, and
// tries to connect at most every 2000 ms, so about one look in ten leads to a try.
const int ServiceWaitLimitMs = 60000;
const int ServicePollMs = 200;
const int ServiceTryEveryMs = 2000;

// Set by LoginDialog after a successful login; a failed or cancelled one leaves the earlier values
// in place.
QString gCurrentUserLogin;
bool gCurrentUserIsAdmin = false;

std::unique_ptr<TStartupTakeoverWatch>& WatchSlot()
{
    // A static inside the function is built on first use, so it does not depend on the order in
    // which other files' globals are built. The slot holds one watch at most.
    static std::unique_ptr<TStartupTakeoverWatch> watch;
    return watch;
}

// Sets the hourglass while the user lock waits for another program.
void ShowWaitCursor()
{
    if (!QGuiApplication::instance())
        return;
    // The wait may report many times. Changing the cursor already on Qt's override stack, instead
    // of pushing another, keeps the stack from growing with each report.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

// Empties the whole override stack, so a cursor set by other code before the wait goes too.
void RestoreDefaultCursor()
{
    if (!QGuiApplication::instance())
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// The file holds no connection at all (and could be read), or is no file of
// the program (random bytes, a cut file): a new database may be offered, and
// saving its connection moves such a file aside instead of replacing it.
bool HasNoConnection(const QString& fileName)
{
    QString reason;
    if (!TDbConnectionFileGuard::HasReadableForm(fileName, reason))
        return true;
    try {
        TDbConnectionConfig config;
        config.LoadFromFile(fileName);
        TDbConnectionParams params;
        // Both conditions are needed: a file with two saved connections and no default one is not
        // empty, so the user gets the settings question and not the offer of a new database.
        return !config.GetDefault(params) && config.Count() == 0;
    } catch (const std::exception&) {
        // A file in the right form that still fails to load may hold connections, so it does not
        // count as empty.
        return false;
    }
}

// An empty SQLite database at `file` (an existing one is left as it is).
void CreateSqliteFile(const QString& file)
{
    TDbConnection connection;
    connection.OpenSQLite(file, true);
    connection.Close();
}

// The default connection of the file; false when there is none or the file
// cannot be read.
bool ReadDefaultConnection(const QString& fileName, TDbConnectionParams& params)
{
    // Cleared first, so that a failed load does not leave the values of an earlier connection with
    // the caller.
    params = TDbConnectionParams();
    TDbConnectionConfig config;
    try {
        config.LoadFromFile(fileName);
    } catch (const std::exception&) {
        return false;
    }
    return config.GetDefault(params);
}

// The default connection is a SQLite file that is not there, in a folder that
// is: a moved or mistyped file, or one the user has just named for a new
// database. A missing folder is reported as a failed connection.
bool IsSqliteFileMissing(const QString& fileName, TDbConnectionParams& params)
{
    // params is filled with the default connection even when the answer is false, so callers may
    // use it only after true.
    if (!ReadDefaultConnection(fileName, params) || !IsSqliteProvider(params.Provider))
        return false;
    // For D:/dane/sklep.db the answer is true when D:/dane exists and the file does not; without
    // D:/dane it is false. An empty path is ruled out separately, since it names no file and could
    // otherwise pass for a missing one.
    const QFileInfo file(params.Database.trimmed());
    return !params.Database.trimmed().isEmpty() && !file.exists() && file.absoluteDir().exists();
}

// What ConnectInteractive does next: Created tries the connection again, Settings opens the
// connection window first, End closes the program.
enum class TNewDatabaseAnswer { Created, Settings, End };

// Nothing is set up yet: the program offers a database file of its own in
// the data folder, so that a first start needs one confirmation.
TNewDatabaseAnswer OfferNewDatabase(const QString& fileName)
{
    const QString file = TAppStartup::SuggestedDatabaseFile();
    TAppDialogOptions options = TAppDialogOptions::Create(
        dkConfirmation,
        Format("Nie skonfigurowano połączenia z bazą danych.\r\n\r\nCzy utworzyć nową bazę danych programu w pliku %s?",
               QDir::toNativeSeparators(file)),
        NoConnectionTitle);
    // The settings button is shown only when a connection window is registered, so the Settings
    // answer cannot lead to an empty provider.
    options.Buttons = Provider<DbConnectionWindowProvider>() ? TAppDialogButtons{dbYes, dbNo, dbCancel}
                                                             : TAppDialogButtons{dbYes, dbCancel};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Utwórz bazę");
    options.Captions[dbNo] = QStringLiteral("Ustawienia połączenia");
    options.SetIcon(dbNo, aiSettings);
    options.Captions[dbCancel] = QStringLiteral("Zakończ program");
    const int answer = ShowAppDialog(options);
    if (answer == mrNo && Provider<DbConnectionWindowProvider>())
        return TNewDatabaseAnswer::Settings;
    // Closing the dialog in another way than by a button counts as ending the program, too.
    if (answer != mrYes)
        return TNewDatabaseAnswer::End;

    // The same fallback as in SuggestedDatabaseFile, so the connection and the file carry one
    // name: the title Sklep gives the connection Sklep and the file Sklep.db.
    const QString title = AppProgramTitle().trimmed();
    TDbConnectionParams params;
    params.Name = title.isEmpty() ? QStringLiteral("Vendaro") : title;
    params.Provider = kProviderSQLite;
    params.Database = file;
    QString setAside;
    QString unreadableReason;
    // The database file is made before the connection is saved: if making it fails, the connection
    // file is left untouched and does not point to a database that is not there.
    try {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The user asked for the database here: the file is made now, since
        // a saved connection never creates a missing file on its own.
        CreateSqliteFile(file);
        setAside = TDbConnectionFileGuard::AddDefaultConnection(fileName, params, Clock::Now(), &unreadableReason);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogError(QStringLiteral("Nie zapisano połączenia z nową bazą danych: ") + message);
        ShowError(message, QStringLiteral("Nie utworzono bazy danych"));
        return TNewDatabaseAnswer::End;
    }
    // setAside is empty unless an unreadable connection file was moved away. The new connection is
    // already saved at this point, so the user is only told and the start goes on.
    if (!setAside.isEmpty()) {
        const QString text = Format("Dotychczasowego pliku połączeń nie można było odczytać (%s), dlatego go nie nadpisano - zachowano go jako %s. Połączenia zapisano w nowym pliku %s.",
                                    unreadableReason, setAside, fileName);
        LogWarning(text);
        ShowWarning(text, NoConnectionTitle);
    }
    LogInfoFmt(QStringLiteral("Zapisano połączenie \"%s\" z nową bazą danych SQLite %s."), params.Name, file);
    return TNewDatabaseAnswer::Created;
}

} // namespace

// --- set-up -------------------------------------------------------------------------

void TAppStartup::Initialize(const QString& programTitle)
{
    // The error handler is in place before the folder work begins, and the title is set early
    // because the dialogs and SuggestedDatabaseFile read it later. The data folder is created
    // before the log entry names it.
    InitializeAppTheme();
    InitializeWindowScale();
    TVendaroApplication::ExceptionHandler = &TAppStartup::HandleException;
    SetAppProgramTitle(programTitle);
    const QString folder = DataFolder();
    QDir().mkpath(folder);
    LogInfo(QStringLiteral("Uruchomiono program ") + programTitle + QStringLiteral(" (katalog danych: ")
            + QDir::toNativeSeparators(folder) + QStringLiteral(")."));
}

void TAppStartup::HandleException(QObject* /*sender*/, const std::exception& exception) { ShowException(&exception); }

QString TAppStartup::ExceptionClassName(const std::exception& exception)
{
    // typeid of a reference to a polymorphic object gives the class actually thrown, not
    // std::exception.
    const char* mangled = typeid(exception).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates its result with malloc, so it needs free and not delete. After a
    // failure the pointer is null, which free accepts; name is already a copy.
    std::free(demangled);
    // 9 is the length of the prefix vendaro::, cut so that the user sees the bare class name.
    // Other namespaces stay: std::runtime_error is shown in full.
    if (name.startsWith(QStringLiteral("vendaro::")))
        name = name.mid(9);
    return name;
}

void TAppStartup::ShowException(const std::exception* exception)
{
    // EAbort ends an operation quietly: it is neither logged nor shown.
    if (!exception || dynamic_cast<const EAbort*>(exception))
        return;
    const QString className = ExceptionClassName(*exception);
    const QString message = ExceptionText(*exception);
    // Logged before the dialog opens, so the entry exists even if the program ends while the
    // dialog is waiting, and the dialog's remark about the log holds.
    LogErrorFmt(QStringLiteral("Nieobsłużony błąd (%s): %s"), className, message);
    TAppDialogOptions options = TAppDialogOptions::Create(
        dkError, message.trimmed().isEmpty() ? QStringLiteral("Wystąpił nieoczekiwany błąd.") : message,
        QStringLiteral("Wystąpił błąd"));
    options.Details = QStringLiteral("Rodzaj błędu: ") + className + QStringLiteral("\r\n")
        + QStringLiteral("Błąd zapisano w dzienniku programu.");
    ShowAppDialog(options);
}

QString TAppStartup::ProgramVersion(const QString& fileName)
{
    // Only the program's own file carries a version (its build number).
    if (!fileName.isEmpty()) {
        // Canonical paths resolve links and relative parts, so two spellings of the program's path
        // compare equal. The path of a file that does not exist comes back empty and is refused
        // first.
        const QString given = QFileInfo(fileName).canonicalFilePath();
        const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        if (given.isEmpty() || given != own)
            return {};
    }
    QStringList parts = QString::fromLatin1(VENDARO_VERSION).split(u'.');
    if (parts.size() > 4)
        return {};
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 65535)
            return {};
    }
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.join(u'.');
}

QString TAppStartup::ConnectionDescription(const TDbConnectionParams& params)
{
    // With a server SRV1 and a database Sklep the text is the provider, then ": SRV1 / Sklep".
    // Without a server, as for a SQLite file, the database path stands alone; with neither, only
    // the provider is left and no colon.
    QString where = params.Database;
    if (!params.Server.isEmpty())
        where = params.Server + (params.Database.isEmpty() ? QString() : QStringLiteral(" / ") + params.Database);
    return params.Provider + (where.isEmpty() ? QString() : QStringLiteral(": ") + where);
}

// --- connection -----------------------------------------------------------------------

QString TAppStartup::SuggestedDatabaseFile()
{
    QString title = AppProgramTitle().trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Vendaro");
    return QDir(DataFolder()).filePath(title + QStringLiteral(".db"));
}

// Makes one attempt, with no dialogs. A missing database object is created and an empty fileName
// is replaced by the default one; both stay with the caller after a failure, so the next attempt
// reuses them. params is also kept when the connection itself fails, which lets ConnectInteractive
// decide whether the server is worth waiting for.
bool TAppStartup::ConnectDefault(std::unique_ptr<TdmDatabase>& database, QString& fileName,
                                 TDbConnectionParams& params, QString& error, TDbFileLock* fileLock)
{
    error.clear();
    params = TDbConnectionParams();
    if (!database)
        database = std::make_unique<TdmDatabase>();
    if (fileName.isEmpty())
        fileName = TDbConnectionConfig::DefaultFileName();
    {
        TDbConnectionConfig config;
        try {
            config.LoadFromFile(fileName);
        } catch (const std::exception& e) {
            error = QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ") + ExceptionText(e);
            return false;
        }
        if (!config.GetDefault(params)) {
            error = Format("Nie skonfigurowano połączenia z bazą danych.%sPlik ustawień połączeń: %s",
                           QStringLiteral("\r\n"), fileName);
            return false;
        }
    }
    // A repeated attempt may lead to a different file, so the lock and connection of the previous
    // one are given up before the new connection is opened.
    if (fileLock)
        fileLock->Unlock();
    if (database->IsConnected())
        database->Disconnect();
    if (!database->Connect(params)) {
        error = Format("Nie można połączyć się z bazą danych \"%s\": %s", params.Name, database->LastError());
        return false;
    }
    // A SQLite file is in use while this program works with it: a restore
    // waits for the shared lock to go.
    if (fileLock && IsSqliteProvider(params.Provider)) {
        QString lockError;
        // The lock comes after the connection, so a failure here has to close the connection
        // again: with a fileLock given, no SQLite connection is left open without its lock.
        if (!fileLock->LockShared(params.Database, lockError, FileLockWaitMs)) {
            database->Disconnect();
            error = Format("Nie można połączyć się z bazą danych \"%s\": %s", params.Name, lockError);
            return false;
        }
    }
    LogInfoFmt(QStringLiteral("Połączono z bazą danych \"%s\" (%s)."), params.Name, ConnectionDescription(params));
    return true;
}

// True only when the server has answered and does not have the database. An unreachable server, a
// failed query or incomplete parameters give false, so a new database is not offered on a mere
// guess.
bool TAppStartup::IsDatabaseMissing(const QString& fileName, TDbConnectionParams& params)
{
    if (!ReadDefaultConnection(fileName, params))
        return false;
    if (!IsSqlServerProvider(params.Provider) || params.Server.isEmpty() || params.Database.isEmpty())
        return false;
    bool exists = true;
    QString error;
    if (!TDbMaintenance::DatabaseExists(params, params.Database, exists, error))
        return false;
    return !exists;
}

bool TAppStartup::ConnectInteractive(std::unique_ptr<TdmDatabase>& database, QString& fileName,
                                     TDbConnectionParams& params, TDbFileLock* fileLock)
{
    // The wait for the service happens once per call. Later rounds follow an answer from the user,
    // who should not sit through up to another 60 s each time.
    bool waited = false;
    // Each round starts with ConnectDefault, which reads the connection file anew, so a connection
    // saved or a database created in the previous round takes effect without further steps.
    while (true) {
        QString error;
        if (ConnectDefault(database, fileName, params, error, fileLock))
            return true;
        // The log keeps one line per entry; the dialog shows the line breaks.
        LogError(QString(error).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));

        if (!waited) {
            waited = true;
            QString waitError;
            TDbConnectionParams waitParams;
            // The wait holds params by reference and ConnectDefault clears the parameters it is
            // given, so the tries write to a set of their own. It is copied to params only after
            // success.
            const bool connected = WaitForSqlServer(params, [&] {
                QString tryError;
                TDbConnectionParams tryParams;
                if (ConnectDefault(database, fileName, tryParams, tryError, fileLock)) {
                    waitParams = tryParams;
                    return true;
                }
                waitError = tryError;
                return false;
            });
            if (connected) {
                params = waitParams;
                return true;
            }
            // The last try says more about the present state than the error from before the wait.
            // If no try was made, the first error stays.
            if (!waitError.isEmpty())
                error = waitError;
        }

        // Asked before the missing-database checks, because those need a default connection to
        // look at.
        if (HasNoConnection(fileName)) {
            const TNewDatabaseAnswer answer = OfferNewDatabase(fileName);
            if (answer == TNewDatabaseAnswer::Created)
                continue;
            if (answer == TNewDatabaseAnswer::End) {
                LogInfo(ClosedNoConnection);
                return false;
            }
            Provider<DbConnectionWindowProvider>()(fileName);
            continue;
        }

        TDbConnectionParams missing;
        // A refusal or a failed creation does not end the loop: it goes on to the general question
        // below, which still shows the connection error.
        if (IsDatabaseMissing(fileName, missing)) {
            if (AskConfirmation(Format("Baza danych %s nie istnieje na serwerze %s.\r\n\r\nCzy utworzyć nową, pustą bazę danych programu?",
                                       missing.Database, missing.Server),
                                QStringLiteral("Brak bazy danych"), true, QStringLiteral("Utwórz bazę"))) {
                QString createError;
                if (TDbMaintenance::CreateDatabase(missing, missing.Database, createError)) {
                    LogInfoFmt(QStringLiteral("Utworzono bazę danych %s na serwerze %s."), missing.Database,
                               missing.Server);
                    continue;
                }
                LogError(createError);
                ShowError(createError, QStringLiteral("Nie utworzono bazy danych"));
            }
        }

        // A missing database file is never created behind the user's back:
        // it is named, and made only on an explicit "Utwórz bazę" (not the
        // default answer, since the file may just have been moved).
        TDbConnectionParams missingFile;
        if (IsSqliteFileMissing(fileName, missingFile)) {
            const QString file = QDir::toNativeSeparators(missingFile.Database.trimmed());
            if (AskConfirmation(Format("Plik bazy danych %s nie istnieje.\r\n\r\nCzy utworzyć w nim nową, pustą bazę danych programu?",
                                       file),
                                QStringLiteral("Brak bazy danych"), false, QStringLiteral("Utwórz bazę"))) {
                try {
                    CreateSqliteFile(missingFile.Database.trimmed());
                    LogInfoFmt(QStringLiteral("Utworzono bazę danych SQLite %s."), file);
                    continue;
                } catch (const std::exception& e) {
                    const QString createError = ExceptionText(e);
                    LogError(createError);
                    ShowError(createError, QStringLiteral("Nie utworzono bazy danych"));
                }
            }
        }

        // The last resort, for a failed connection that none of the offers above has settled.
        const auto window = Provider<DbConnectionWindowProvider>();
        TAppDialogOptions options = TAppDialogOptions::Create(dkError, QString(), NoConnectionTitle);
        if (window) {
            options.Message = error + QStringLiteral("\r\n\r\n")
                + QStringLiteral("Czy chcesz otworzyć ustawienia połączenia z bazą danych?");
            options.Buttons = {dbYes, dbNo};
            options.DefaultButton = dbYes;
            options.Captions[dbYes] = QStringLiteral("Ustawienia połączenia");
            options.SetIcon(dbYes, aiSettings);
            options.Captions[dbNo] = QStringLiteral("Zakończ program");
            options.SetIcon(dbNo, aiCancel);
        } else {
            // Without the connection window the user can only end the program.
            options.Message = error + QStringLiteral("\r\n\r\n")
                + QStringLiteral("Okno ustawień połączenia z bazą danych nie jest dostępne w tej wersji programu - popraw plik ustawień połączeń i uruchom program ponownie.");
            options.Buttons = {dbOk};
            options.DefaultButton = dbOk;
            options.Captions[dbOk] = QStringLiteral("Zakończ program");
        }
        const int answer = ShowAppDialog(options);
        // Without the window even the OK button ends the program: another round would fail in the
        // same way with nothing changed.
        if (!window || answer != mrYes) {
            LogInfo(ClosedNoConnection);
            return false;
        }
        // Whatever was done in the window, the next round tries the file as it now stands.
        window(fileName);
    }
}

// True means that tryConnect has succeeded, not merely that the service runs. False covers both no
// reason to wait and a wait that ended without a connection; the caller treats them alike.
bool TAppStartup::WaitForSqlServer(const TDbConnectionParams& params, const std::function<bool()>& tryConnect)
{
    if (params.Provider.compare(kProviderSqlServer, Qt::CaseInsensitive) != 0 || !tryConnect)
        return false;
    const QString service = SqlServerServiceName(params.Server, LocalComputerName());
    // With no service name for this server there is nothing to watch.
    if (service.isEmpty())
        return false;
    ISqlServiceProbe& probe = SqlServiceProbe();
    ISqlServerWaitClock& clock = SqlServerWaitClock();
    // Both the state of the service and the time since the system started count here. The check
    // comes before the window is made, so a hopeless case costs the user no wait.
    if (!ServiceWorthWaiting(probe.Query(service), probe.MillisecondsSinceSystemStart()))
        return false;

    const qint64 limit = ServiceWaitLimitMs;
    LogInfoFmt(QStringLiteral("Usługa %s jeszcze się nie uruchomiła - czekanie na nią (najwyżej %d s)."), service,
               int(limit / 1000));
    TSqlServerWaitWindow window(SqlServerServiceCaption(service));
    window.show();
    window.repaint();
    const qint64 start = clock.TickMs();
    // -1 means that no try has been made yet, so the first one follows as soon as the service is
    // seen running.
    qint64 lastTry = -1;
    while (true) {
        const qint64 now = clock.TickMs();
        // Adding 999 rounds up to whole seconds: 59500 ms left show as 60, 1 ms as 1 and 0 as 0.
        // The lower bound matters when a slow try has run past the limit.
        window.ShowSecondsLeft(int(std::max<qint64>(0, (limit + start - now + 999) / 1000)));
        // This loop holds the thread of the windows, so events are handled by hand; otherwise the
        // window would not repaint and its button would not react.
        QCoreApplication::processEvents();
        if (window.Cancelled()) {
            LogInfoFmt(QStringLiteral("Czekanie na usługę %s przerwane („Nie czekaj”)."), service);
            return false;
        }
        const TSqlServiceState state = probe.Query(service);
        // A running service is exempt from this test: it may still refuse connections for a while,
        // and the tries below go on until the limit.
        if (state.Status != ssRunning && !ServiceWorthWaiting(state, probe.MillisecondsSinceSystemStart())) {
            LogErrorFmt(QStringLiteral("Usługa %s nie uruchamia się - koniec czekania."), service);
            return false;
        }
        if (state.Status == ssRunning && (lastTry < 0 || now - lastTry >= ServiceTryEveryMs)) {
            // The interval counts from the start of a try. One that itself takes longer than 2 s
            // is followed by the next at the next look at the service.
            lastTry = now;
            if (tryConnect()) {
                LogInfoFmt(QStringLiteral("Usługa %s uruchomiona - połączono z bazą danych po %d s czekania."), service,
                           int((clock.TickMs() - start) / 1000));
                return true;
            }
        }
        clock.Sleep(ServicePollMs);
        // Tested at the end of the round, so a service already running gets at least one try. A
        // try under way is not cut short, so the wait may last somewhat longer than the limit.
        if (clock.TickMs() - start >= limit) {
            LogErrorFmt(QStringLiteral("Usługa %s nie była gotowa w ciągu %d s."), service, int(limit / 1000));
            return false;
        }
    }
}

// --- user lock and login ---------------------------------------------------------------

void TAppStartup::OpenStationDatabase(std::unique_ptr<TdmDatabase>& stationDatabase, const TDbConnectionParams& params)
{
    // Can be called again: an existing object is kept and an open connection is not opened twice.
    // Failure is thrown and ends up in OpenUserLock's log entry.
    if (!stationDatabase)
        stationDatabase = std::make_unique<TdmDatabase>();
    if (!stationDatabase->IsConnected() && !stationDatabase->Connect(params))
        throw Exception(QStringLiteral("brak drugiego połączenia z bazą danych"));
}

void TAppStartup::OpenUserLock(TdmDatabase* database, std::unique_ptr<TdmDatabase>& stationDatabase,
                               const TDbConnectionParams& params, const QString& product,
                               std::unique_ptr<TUserSessionLock>& userLock)
{
    // An existing lock is kept, so a second call changes nothing.
    if (!database || !database->IsConnected() || userLock)
        return;
    try {
        TDbConnection* connection = &database->UniConnection();
        // On SQL Server the lock lives on a connection of its own for the whole session.
        if (IsSqlServerConnection(*connection) && !IsSqlCompactConnection(*connection)) {
            OpenStationDatabase(stationDatabase, params);
            connection = &stationDatabase->UniConnection();
        }
        // The lock works on the chosen connection, so that database object has to outlive it;
        // FreeSession keeps to this order.
        userLock = std::make_unique<TUserSessionLock>(*connection, product);
        userLock->ConfirmTakeoverFunc = [](const QString& question) {
            return AskConfirmation(question, QStringLiteral("Użytkownik jest już zalogowany"), true,
                                   QStringLiteral("Wyloguj tamtą sesję"));
        };
        userLock->WaitProc = [] { ShowWaitCursor(); };
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Nie udało się przygotować blokady zalogowanego użytkownika (praca bez niej): ")
                 + ExceptionText(e));
        // The program goes on without a lock. The functions here that take one accept null:
        // UserCheck gives an empty check, and no takeover watch is started.
        userLock.reset();
    }
}

TCheckUserFunc TAppStartup::UserCheck(TUserSessionLock* userLock)
{
    if (!userLock)
        return {};
    // The function keeps the bare pointer, so the lock must live as long as the login window can
    // call it.
    return [userLock](const TUser& user, QString& message) {
        // CheckLogin may have set the hourglass through WaitProc. The destructor brings the normal
        // cursor back on every way out, an exception included.
        struct TCursorBack {
            ~TCursorBack() { RestoreDefaultCursor(); }
        } back;
        message.clear();
        return userLock->CheckLogin(user, message);
    };
}

TLoginConfigureProc TAppStartup::RememberedLoginSetup(TUserRepository* users, TdmDatabase* database,
                                                      const QString& programKey)
{
    const auto slot = Provider<RememberedLoginProvider>();
    // An empty result stands for a feature that is not registered or has nothing to work on;
    // LoginSetup tests for it before the call.
    if (!users || !database || !slot)
        return {};
    return slot(*users, *database, programKey);
}

TResetPasswordFunc TAppStartup::PasswordResetFunc(TUserRepository* users, TdmDatabase* database)
{
    const auto slot = Provider<PasswordResetProvider>();
    if (!users || !database || !slot)
        return {};
    return slot(*users, *database);
}

TLoginConfigureProc TAppStartup::LoginSetup(TUserRepository* users, TdmDatabase* database, const QString& programKey,
                                            TUserSessionLock* userLock, bool adminCreated)
{
    // The parts are gathered now and copied into the returned function, which runs later, when the
    // login window is set up. Right after the first administrator account has been created, the
    // remembered login, the password reset and the two-factor step are all left out.
    const TCheckUserFunc check = UserCheck(userLock);
    const TLoginConfigureProc remembered =
        adminCreated ? TLoginConfigureProc() : RememberedLoginSetup(users, database, programKey);
    const TResetPasswordFunc reset = adminCreated ? TResetPasswordFunc() : PasswordResetFunc(users, database);
    TDbConnection* twoFactor = adminCreated || !database ? nullptr : &database->UniConnection();
    return [check, remembered, reset, twoFactor, adminCreated](TfrmLogin& window) {
        window.SetCheckUserFunc(check);
        window.SetResetPasswordFunc(reset);
        // The two-factor step wraps the check set above, so it comes on top of the user-lock check.
        if (twoFactor)
            if (const auto slot = Provider<TwoFactorLoginProvider>())
                slot(window, *twoFactor);
        if (adminCreated) {
            window.SetInitialLogin(QStringLiteral("Admin"));
            window.ShowStatus(Format("Pierwsze uruchomienie: utworzono konto administratora %s (hasło domyślne w dokumentacji programu). Po zalogowaniu trzeba ustawić nowe hasło.",
                                     QStringLiteral("Admin")),
                              false);
        } else if (remembered) {
            remembered(window);
        }
    };
}

int TAppStartup::LoginDialog(TUserRepository* users, TdmDatabase* database, const QString& programTitle,
                             const QString& programKey, TUserSessionLock* userLock, bool adminCreated, TUser& user)
{
    // Cleared first, so an earlier user does not remain after a login that fails or is cancelled.
    // This function starts no takeover watch; Login does that.
    user.Clear();
    const int outcome =
        TfrmLogin::Execute(users, user, programTitle, LoginSetup(users, database, programKey, userLock, adminCreated));
    if (outcome == loSuccess) {
        gCurrentUserLogin = user.Login;
        gCurrentUserIsAdmin = user.IsAdmin;
    }
    return outcome;
}

bool TAppStartup::Login(TUserRepository* users, TdmDatabase* database, const QString& programTitle,
                        const QString& programKey, TUserSessionLock* userLock, bool adminCreated, TUser& user)
{
    const int outcome = LoginDialog(users, database, programTitle, programKey, userLock, adminCreated, user);
    // The watch starts only after success, when the lock has a logged-in session to look after.
    // Every outcome other than success and locked is logged as a cancelled login.
    if (outcome == loSuccess) {
        StartTakeoverWatch(userLock, user.DisplayName());
        return true;
    }
    if (outcome == loLocked)
        LogError(QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania."));
    else
        LogInfo(QStringLiteral("Program zamknięty - logowanie anulowane."));
    return false;
}

QString TAppStartup::CurrentUserLogin() { return gCurrentUserLogin; }

bool TAppStartup::CurrentUserIsAdmin() { return gCurrentUserIsAdmin; }

void TAppStartup::StartTakeoverWatch(TUserSessionLock* userLock, const QString& userName)
{
    // The old watch is removed first. Assigning straight to the slot would build the new one while
    // the old still existed, and two would briefly watch at once.
    StopTakeoverWatch();
    if (userLock)
        WatchSlot() = std::make_unique<TStartupTakeoverWatch>(userLock, userName);
}

void TAppStartup::StopTakeoverWatch() { WatchSlot().reset(); }

bool TAppStartup::CheckTakeoverNow()
{
    TStartupTakeoverWatch* watch = WatchSlot().get();
    // Without a running watch the answer is false.
    return watch && watch->Check();
}

TStartupTakeoverWatch* TAppStartup::TakeoverWatch() { return WatchSlot().get(); }

void TAppStartup::BindWindowScale(TUserRepository* users, const TUser& user)
{
    // An Id of 0 means no user: the hook is removed, so a change of scale is not stored under the
    // previous one.
    if (!users || user.Id == 0) {
        OnStoreWindowScale = nullptr;
        return;
    }
    const int id = user.Id;
    const QString login = user.Login;
    // id and login are copied, so later changes to user do not matter. The repository is held as a
    // bare pointer, so Detach must clear the hook before the repository is freed.
    OnStoreWindowScale = [users, id, login](int scale) {
        users->SetWindowScale(id, scale);
        LogInfoFmt(QStringLiteral("Użytkownik %s zmienił wielkość okien na %d%%."), login, scale);
    };
}

// --- company --------------------------------------------------------------------------

bool TAppStartup::SelectCompany(TCompanyRepository* companies, TCompany& company, bool alwaysAsk,
                                const TCompanyRegistryLookupFunc& lookup, const TCompanyFilterFunc& filter)
{
    if (!companies)
        return false;
    TCompanies list;
    for (const TCompany& item : companies->GetCompanies())
        if (!filter || filter(item))
            list.append(item);
    bool chosen = false;
    // A single company that passes the filter is taken without a question: with three companies
    // and one passing, that one is chosen. None or several lead to the dialog, which receives the
    // filter and applies it to its own list.
    if (!alwaysAsk && list.size() == 1) {
        company = list.first();
        chosen = true;
    } else {
        chosen = TfrmCompanySelect::Execute(companies, company, lookup, filter);
    }
    if (chosen)
        LogInfoFmt(QStringLiteral("Wybrano firmę %s%s."), company.ShortName, QString());
    return chosen;
}

// --- release -------------------------------------------------------------------------

void TAppStartup::Detach(TdmDatabase* database)
{
    // Both are global and point into the session: the hook holds the user repository, the log the
    // connection. They have to be cut before those objects are freed.
    OnStoreWindowScale = nullptr;
    if (database)
        ClearLogDatabase(&database->UniConnection());
}

void TAppStartup::ReleaseConnections(TdmDatabase* database, TdmDatabase* stationDatabase, TUserSessionLock* userLock)
{
    // The watch uses the lock, and the lock needs its connection to be released, so they go in
    // this order before anything is disconnected. The objects themselves stay alive, unlike in
    // FreeSession.
    StopTakeoverWatch();
    if (userLock) {
        try {
            userLock->Release();
        } catch (const std::exception& e) {
            // A lock that cannot be released is only logged: the connections must still be closed,
            // or the database would stay in use during the restore.
            LogError(QStringLiteral("Nie udało się zwolnić blokady zalogowanego użytkownika: ") + ExceptionText(e));
        }
    }
    if (database)
        ClearLogDatabase(&database->UniConnection());
    if (stationDatabase)
        stationDatabase->Disconnect();
    if (database)
        database->Disconnect();
    LogInfo(QStringLiteral("Zamknięto połączenia z bazą danych (odtworzenie bazy z kopii)."));
}

void TAppStartup::FreeSession(std::unique_ptr<TUserSessionLock>& userLock, std::unique_ptr<TdmDatabase>& stationDatabase,
                              std::unique_ptr<TdmDatabase>& database)
{
    // The watch holds a bare pointer to the lock, and the lock may use either connection, so each
    // goes before what it depends on. Pointers that are already empty do no harm.
    StopTakeoverWatch();
    userLock.reset(); // its destructor releases the lock
    stationDatabase.reset();
    database.reset();
}

bool TAppStartup::Restart(const QString& programTitle)
{
    LogInfo(QStringLiteral("Ponowne uruchomienie programu ") + programTitle + QStringLiteral("."));
    const QString program = ProgramFileName();
    // Only starts a second, independent process; this one runs on, and ending it is left to the
    // caller. True means that the process was started, not that its start went well.
    if (!QProcess::startDetached(program, {}, ProgramFolder())) {
        LogError(QStringLiteral("Nie udało się ponownie uruchomić programu ") + program + QStringLiteral("."));
        return false;
    }
    return true;
}

} // namespace vendaro
