// The connection manager's background work: the server search and the list of
// databases, the connection test and the creation of a database.
#include "windows/admin/DbConnectionForm.h"
#include "windows/admin/DbConnectionFormInternal.h"
#include "core/AppDataDirectory.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/ProgramTitle.h"
#include "core/admin/DbConnectionFileGuard.h"
#include "core/admin/SqlCompact.h"
#include "core/db/Database.h"
#include "core/db/DbMaintenance.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "windows/admin/AdminBackground.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

namespace vendaro {

using namespace dbconnectionform;

namespace {

// The searches, tests and creations still running on workers: the program
// waits for them before it ends.
std::atomic<int> gActiveTasks{0};

} // namespace

// A task is counted from just before its worker starts until its queued answer has run on the main
// thread. The number therefore falls to zero after the last answer was handled, which is later
// than the end of the last worker.
int TfrmDbConnection::ActiveBackgroundTasks() { return gActiveTasks.load(); }

// ---- server search and database list ----------------------------------------------------------

void TfrmDbConnection::FindServers()
{
    // One search at a time: a repeated click is dropped here until ServersFound clears the flag.
    if (FSearchingServers)
        return;
    // What stands in the editors goes into FItems first, because the checks and the copy below
    // read the stored record and not the controls.
    StoreEditors();
    if (FSelectedIndex < 0 || FItems[size_t(FSelectedIndex)].Provider.trimmed().isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz typ bazy danych, aby wyszukać serwery."), true);
        return;
    }
    // The worker gets its own copy. The window stays usable during the search, so FItems may be
    // edited meanwhile, and a reference into it would be read from two threads.
    const TDbConnectionParams copy = FItems[size_t(FSelectedIndex)];
    if (!TdmDatabase::SupportsServerList(copy.Provider)) {
        ShowStatus(Format("Typ bazy \"%s\" nie obsługuje wyszukiwania serwerów.", copy.Provider), true);
        return;
    }
    FSearchingServers = true;
    UpdateControls();
    ShowStatus(Format("Wyszukiwanie serwerów (%s)...", copy.Provider), false);
    StartBackgroundList(blServers, copy);
}

// Needs a type that can list its databases and a server to ask; both are checked before the worker
// starts. The answer arrives later in DatabasesLoaded, which also clears FLoadingDatabases.
void TfrmDbConnection::LoadDatabases()
{
    if (FLoadingDatabases)
        return;
    StoreEditors();
    // With nothing selected the index is negative and must not reach FItems, so default parameters
    // take its place; the next test then ends the method.
    const TDbConnectionParams copy = FSelectedIndex >= 0 ? FItems[size_t(FSelectedIndex)] : TDbConnectionParams{};
    if (FSelectedIndex < 0 || !TdmDatabase::SupportsDatabaseList(copy.Provider)) {
        ShowStatus(Format("Dla typu bazy \"%s\" nie można pobrać listy baz danych.", copy.Provider), true);
        return;
    }
    if (copy.Server.trimmed().isEmpty()) {
        ShowStatus(QStringLiteral("Wybierz serwer, aby pobrać listę baz danych."), true);
        return;
    }
    FLoadingDatabases = true;
    ShowStatus(Format("Pobieranie listy baz danych z serwera %s...", copy.Server), false);
    StartBackgroundList(blDatabases, copy);
}

// Runs one of the two listings on a worker and carries the result back to the main thread. A
// server search uses just the provider, a database list the whole connection. The caller sets its
// own flag before the call, and the matching answer method clears it.
void TfrmDbConnection::StartBackgroundList(TBackgroundList kind, const TDbConnectionParams& params)
{
    ++gActiveTasks;
    // The shared pointer keeps the token alive when the window is already gone. The lambdas hold
    // the window as a plain pointer, so they must ask the token before they touch it.
    std::shared_ptr<IServerSearchToken> token = FSearchToken;
    adminui::StartWorker([kind, params, token, window = this] {
        QStringList list;
        QString error;
        bool success = false;
        // An exception becomes a failed result with a text. If it left the lambda instead, the
        // answer below would not be queued: the flag of the window would stay set and the task
        // count would not fall.
        try {
            success = kind == blDatabases ? TdmDatabase::GetDatabaseList(params, list, error)
                                          : TdmDatabase::GetServerList(params.Provider, list, error);
        } catch (const std::exception& e) {
            success = false;
            error = ExceptionText(e);
        }
        // Controls may be touched on the main thread alone. The values are copied into this
        // closure because the worker's locals are gone by the time it runs. The token is asked and
        // the window called in one go on that thread.
        adminui::QueueToMainThread([kind, params, token, window, list, success, error] {
            if (!token->IsCancelled()) {
                if (kind == blServers)
                    window->ServersFound(params.Provider, list, success, error);
                else
                    window->DatabasesLoaded(params, list, success, error);
            }
            // Also done for a cancelled token. Otherwise a window closed during a search would
            // leave the count above zero and the end of the program waiting.
            --gActiveTasks;
        });
    });
}

// Takes the answer of a server search on the main thread. The flag is cleared before the result is
// looked at, so a failed search can be repeated too.
void TfrmDbConnection::ServersFound(const QString& provider, const QStringList& list, bool success,
                                    const QString& error)
{
    FSearchingServers = false;
    UpdateControls();
    if (!success) {
        ShowStatus(error, true);
        return;
    }
    // The user may have picked another type while the search ran. Servers found for SQL Server,
    // say, must not be offered for a connection that is now SQLite, so just the message is shown.
    if (!SameText(CurrentProvider(), provider)) {
        ShowStatus(Format("Wyszukiwanie serwerów (%s) zakończone, ale wybrano inny typ bazy.", provider), false);
        return;
    }
    // Marks the refill as the form's own change, so that it is not taken for an edit by the user.
    FUpdating = true;
    SetDropDownItems(cbServer, list);
    FUpdating = false;
    // Tested after the refill, so the empty result has been handed to the box as well.
    if (list.isEmpty()) {
        ShowStatus(Format("Nie znaleziono serwerów (%s) w sieci.", provider), true);
        return;
    }
    ShowStatus(Format("Znalezione serwery (%s): %d - wybierz z listy pola Serwer.", provider, int(list.size())), false);
    // The answer can come when the window is hidden or the field is not on show; a list must not
    // pop up then.
    if (isVisible() && cbServer->isVisible())
        cbServer->showPopup();
}

void TfrmDbConnection::DatabasesLoaded(const TDbConnectionParams& params, const QStringList& list, bool success,
                                       const QString& error)
{
    FLoadingDatabases = false;
    if (!success) {
        ShowStatus(error, true);
        return;
    }
    // The list belongs to one server of one type. If either was changed during the loading, it is
    // dropped before it reaches the box.
    if (!SameText(CurrentProvider(), params.Provider) || !SameText(cbServer->currentText().trimmed(), params.Server))
        return;
    FUpdating = true;
    SetDropDownItems(cbDatabase, list);
    FUpdating = false;
    if (list.isEmpty()) {
        ShowStatus(Format("Na serwerze %s nie ma baz danych dostępnych dla użytkownika.", params.Server), true);
        return;
    }
    ShowStatus(Format("Bazy danych na serwerze %s: %d - wybierz z listy pola Baza danych.", params.Server,
                      int(list.size())),
               false);
    // The search for servers and this loading have separate flags and can overlap. When the user
    // is just choosing from the open server list, a second list must not open over it.
    if (isVisible() && cbDatabase->isVisible() && !cbServer->view()->isVisible())
        cbDatabase->showPopup();
}

// ---- test and database creation ---------------------------------------------------------------

void TfrmDbConnection::SetBusyCursor(bool busy)
{
    // A test and a creation can run at the same time. If the test ends first, FTesting is false
    // but FCreatingDatabase is still true, and the busy cursor stays. For this to work the callers
    // clear their own flag before they pass false.
    if (busy)
        setCursor(Qt::BusyCursor);
    else if (!FTesting && !FCreatingDatabase)
        unsetCursor();
}

// Returns true when a test was started, not when the connection works; that verdict comes later in
// ConnectionTested. False means that the input was refused or that a test is still running.
bool TfrmDbConnection::TestConnection()
{
    StoreEditors();
    if (FSelectedIndex < 0) {
        ShowStatus(QStringLiteral("Wybierz połączenie do sprawdzenia."), true);
        return false;
    }
    if (FTesting)
        return false;
    const TDbConnectionParams copy = FItems[size_t(FSelectedIndex)];
    if (copy.Provider.trimmed().isEmpty()) {
        ShowFieldError(FSelectedIndex, cbProvider, QStringLiteral("Wybierz typ bazy danych."));
        return false;
    }
    QString reason;
    // Done before the flag, the cursor and the task count are set, so a failed activation can
    // simply return with nothing to undo.
    if (TdmDatabase::IsSqlCompactProvider(copy.Provider) && !ActivateSqlCompact(reason)) {
        ShowStatus(QStringLiteral("Nie udało się połączyć: ") + reason, true);
        return false;
    }
    FTesting = true;
    UpdateControls();
    SetBusyCursor(true);
    ShowStatus(QStringLiteral("Łączenie..."), false);
    ++gActiveTasks;
    std::shared_ptr<IServerSearchToken> token = FSearchToken;
    adminui::StartWorker([copy, token, window = this] {
        bool connected = false;
        bool missing = false;
        QString error;
        try {
            // A test leaves no trace: a SQLite file that the test itself
            // brought into being is removed again.
            const bool sqlite = SameText(copy.Provider.trimmed(), kProviderSQLite);
            // Has to be noted before Connect, which may create the file. For other providers the
            // disk is not looked at, as Database is then not a file path.
            const bool existed = sqlite && QFileInfo::exists(copy.Database.trimmed());
            {
                // The inner block ends the life of the database object before the file is examined
                // below; a file still held open could not be removed on Windows. The error text is
                // read before Disconnect.
                TdmDatabase database;
                connected = database.Connect(copy);
                error = database.LastError();
                database.Disconnect();
            }
            if (sqlite && !existed) {
                const QFileInfo created(copy.Database.trimmed());
                // Three conditions guard the removal: no file was there before the test, it is a
                // regular file now, and it has zero bytes. A file that gained content in the
                // meantime is kept.
                if (created.isFile() && created.size() == 0)
                    QFile::remove(created.filePath());
            }
            // A failed login and a missing database call for different advice, so after a failure
            // SQL Server is asked whether the database exists. Only a successful question answered
            // with "no" sets missing; if the question itself fails, the first error is kept.
            if (!connected && IsSqlServerProvider(copy.Provider) && !copy.Server.trimmed().isEmpty()
                && !copy.Database.trimmed().isEmpty()) {
                bool exists = true;
                QString existsError;
                if (TDbMaintenance::DatabaseExists(copy, copy.Database.trimmed(), exists, existsError) && !exists)
                    missing = true;
            }
        } catch (const std::exception& e) {
            // An exception from the follow-up question ends here as well; its text then replaces
            // the error of the connection attempt.
            connected = false;
            error = ExceptionText(e);
        }
        adminui::QueueToMainThread([copy, token, window, connected, missing, error] {
            if (!token->IsCancelled())
                window->ConnectionTested(copy, connected, missing, error);
            --gActiveTasks;
        });
    });
    return true;
}

// Reports on the parameters that were tested, so the message names the right connection even when
// another row is selected by now. FTesting is cleared first because SetBusyCursor reads it.
void TfrmDbConnection::ConnectionTested(const TDbConnectionParams& params, bool connected, bool databaseMissing,
                                        const QString& error)
{
    FTesting = false;
    SetBusyCursor(false);
    UpdateControls();
    if (connected)
        ShowStatus(Format("Połączenie \"%s\" działa poprawnie.", params.Name), false);
    else if (databaseMissing)
        ShowStatus(Format("Baza %s nie istnieje na serwerze %s - kliknij „Utwórz bazę”, aby ją założyć.",
                          params.Database.trimmed(), params.Server.trimmed()),
                   true);
    else
        ShowStatus(QStringLiteral("Nie udało się połączyć: ") + error, true);
}

// Returns true when the creation was started; its outcome comes in DatabaseCreated. The type, the
// server and the name are checked before FCreatingDatabase is set, so a refused input leaves no
// state behind.
bool TfrmDbConnection::CreateDatabase()
{
    StoreEditors();
    if (FCreatingDatabase)
        return false;
    const TDbConnectionParams copy = FSelectedIndex >= 0 ? FItems[size_t(FSelectedIndex)] : TDbConnectionParams{};
    if (FSelectedIndex < 0 || !IsSqlServerProvider(copy.Provider)) {
        ShowStatus(QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby utworzyć bazę danych."), true);
        return false;
    }
    if (copy.Server.trimmed().isEmpty()) {
        ShowStatus(QStringLiteral("Podaj serwer, na którym ma powstać baza danych."), true);
        return false;
    }
    const QString name = NewDatabaseName();
    QString reason;
    if (!ValidateDatabaseName(name, reason)) {
        ShowFieldError(FSelectedIndex, cbDatabase, reason);
        return false;
    }
    FCreatingDatabase = true;
    UpdateControls();
    SetBusyCursor(true);
    ShowStatus(Format("Tworzenie bazy %s na serwerze %s...", name, copy.Server), false);
    ++gActiveTasks;
    std::shared_ptr<IServerSearchToken> token = FSearchToken;
    adminui::StartWorker([copy, name, token, window = this] {
        bool success = false;
        bool existed = false;
        QString error;
        try {
            // A database that already exists counts as success and is not created again. If the
            // question about it fails, creation is not tried and the error of the question is
            // reported.
            if (TDbMaintenance::DatabaseExists(copy, name, existed, error))
                success = existed || TDbMaintenance::CreateDatabase(copy, name, error);
        } catch (const std::exception& e) {
            success = false;
            error = ExceptionText(e);
        }
        adminui::QueueToMainThread([copy, name, token, window, success, existed, error] {
            if (!token->IsCancelled())
                window->DatabaseCreated(copy, name, success, existed, error);
            --gActiveTasks;
        });
    });
    return true;
}

// Compares with what the editors show now, not with the stored record, because the user may have
// typed another server while the worker ran.
bool TfrmDbConnection::IsSameServer(const TDbConnectionParams& params) const
{
    return FSelectedIndex >= 0 && SameText(CurrentProvider(), params.Provider)
        && SameText(cbServer->currentText().trimmed(), params.Server.trimmed());
}

void TfrmDbConnection::DatabaseCreated(const TDbConnectionParams& params, const QString& name, bool success,
                                       bool existed, const QString& error)
{
    FCreatingDatabase = false;
    SetBusyCursor(false);
    UpdateControls();
    if (!success) {
        ShowStatus(error, true);
        return;
    }
    // The database goes into the connection it was made for; when the user
    // has meanwhile chosen another server, only the message is shown.
    if (IsSameServer(params)) {
        FUpdating = true;
        // The list loaded earlier does not know the new database, so it is emptied and the name is
        // put in as text.
        SetDropDownItems(cbDatabase, {});
        cbDatabase->setEditText(name);
        FUpdating = false;
        // The name was set with FUpdating on, as a change of the form itself, so it is stored here
        // explicitly. RefreshRow comes after it, to show the stored state.
        StoreEditors();
        RefreshRow(FSelectedIndex);
    }
    if (existed)
        ShowStatus(Format("Baza %s już istnieje na serwerze %s - wybrano ją w połączeniu.", name, params.Server),
                   false);
    else
        ShowStatus(Format("Utworzono bazę %s (sortowanie %s). Tabele program utworzy przy pierwszym połączeniu.", name,
                          QStringLiteral("Polish_CI_AS")),
                   false);
}

} // namespace vendaro
