/*
 * Runs one database connection through Qt's SQL drivers and, for SQLite, also through the native
 * handle taken from the driver. Open closes what was open before, takes the SQLite or ODBC path by
 * dialect, runs the process-wide open hooks and only then tells the listeners. Queries are held as
 * plain pointers, so closing detaches them before the handle goes, and destruction clears their
 * link back to the connection. On SQLite the library itself is asked whether a transaction is
 * open, while ODBC relies on a flag kept here.
 */
#include "platform/db/DbConnection.h"
#include "base/Format.h"
#include "platform/db/DbQuery.h"
#include "platform/db/SqlPlaceholders.h"
#include "platform/db/SqliteCache.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sqlite3.h>

namespace vendaro {

namespace {

// Gives each connection its own Qt name, starting with vendaro_db_1; addDatabase under a name
// already in use would replace the other connection.
std::atomic<int> gConnectionCounter{0};

struct TOpenHooks {
    std::mutex Lock;
    std::vector<std::pair<int, TDbConnection::TOpenHook>> Hooks;
    int Next = 1;
};

TOpenHooks& OpenHooks()
{
    // Built on first use, so a hook can be added during static initialisation whatever the order
    // of the source files.
    static TOpenHooks hooks;
    return hooks;
}

// A closing brace inside a braced value is doubled: `a;b}c` becomes `{a;b}}c}`.
QString OdbcValue(const QString& v)
{
    // Values with separators are braced in an ODBC connection string.
    if (v.contains(u';') || v.contains(u'{') || v.contains(u'}') || v.contains(u'='))
        return u'{' + QString(v).replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
    return v;
}

} // namespace

QString SqliteOpenErrorText(const QString& path, int sqliteCode, const QString& driverText)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // An extended SQLite code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517,
    // gives 517 & 0xff = 5, SQLITE_BUSY.
    const int primary = sqliteCode & 0xff;
    QString reason;
    // The missing folder is tested first, because such a folder is also not writable and would
    // otherwise be reported as a lack of rights.
    if (!folder.exists())
        reason = Format("folder %s nie istnieje. Wybierz istniejący folder albo najpierw go utwórz.",
                        QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (primary == SQLITE_NOTADB)
        reason = QStringLiteral("plik nie jest bazą danych SQLite albo jest uszkodzony. Wybierz właściwy plik bazy "
                                "danych albo odtwórz bazę z kopii.");
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        reason = QStringLiteral("baza danych jest zablokowana przez inny program. Zamknij program, który jej używa, "
                                "i spróbuj ponownie.");
    else if (primary == SQLITE_PERM || primary == SQLITE_READONLY || (file.exists() && !file.isReadable())
             || (!file.exists() && !folder.isWritable()) || (file.exists() && !file.isWritable()))
        reason = QStringLiteral("brak uprawnień do pliku bazy danych albo jego folderu. Poproś administratora "
                                "o prawo zapisu albo wybierz inny folder.");
    else
        reason = QStringLiteral("sprawdź, czy plik i folder są dostępne.");
    QString message = Format("Nie można otworzyć bazy danych %s: %s", QDir::toNativeSeparators(path), reason);
    const QString details = driverText.trimmed();
    if (!details.isEmpty())
        message += QStringLiteral(" — ") + Format("Komunikat SQLite: %s", details);
    return message;
}

QString DialectProviderName(TDbDialect dialect)
{
    switch (dialect) {
    case TDbDialect::SQLite: return QStringLiteral("SQLite");
    case TDbDialect::SqlServer: return QStringLiteral("SQL Server");
    case TDbDialect::SqlServerCompact: return QStringLiteral("SQL Server Compact");
    default: return QString();
    }
}

TDbConnection::TDbConnection()
    : FName(QStringLiteral("vendaro_db_%1").arg(gConnectionCounter.fetch_add(1) + 1))
{
}

TDbConnection::~TDbConnection()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the connection is gone either way.
    }
    // Close only detaches the queries and leaves them registered. Clearing their pointer here
    // keeps a query that outlives the connection from reaching a destroyed object.
    for (TDbQuery* q : FQueries)
        q->FConnection = nullptr;
    FQueries.clear();
    Notify(TDbEvent::Destroyed);
}

void TDbConnection::Open(const TDbOpenParams& params)
{
    // Comes before the parameters are replaced: from a foreign thread it throws, and the live
    // connection keeps its own parameters.
    Close();
    FParams = params;
    FDialect = params.Dialect;
    FProviderName = params.ProviderName.isEmpty() ? DialectProviderName(params.Dialect) : params.ProviderName;
    switch (FDialect) {
    case TDbDialect::SQLite:
        OpenSQLiteImpl();
        break;
    case TDbDialect::SqlServer:
        OpenOdbcImpl();
        break;
    default:
        throw EDatabaseError(Format("Typ bazy danych \"%s\" nie jest obsługiwany na tym komputerze.", FProviderName));
    }
    FOwner = QThread::currentThread();
    {
        // The hooks are copied under the lock and run without it, so a hook may add or remove
        // hooks, or open another connection, without deadlock.
        std::vector<TOpenHook> hooks;
        {
            std::lock_guard guard(OpenHooks().Lock);
            for (auto& h : OpenHooks().Hooks)
                hooks.push_back(h.second);
        }
        try {
            for (auto& hook : hooks)
                hook(*this);
        } catch (...) {
            // A failed hook leaves no half-prepared connection behind. Listeners then get Closing
            // and Closed without a preceding Opened.
            Close();
            throw;
        }
    }
    Notify(TDbEvent::Opened);
}

void TDbConnection::OpenSQLite(const QString& path, bool createIfMissing)
{
    TDbOpenParams p;
    p.Dialect = TDbDialect::SQLite;
    p.Database = path;
    p.CreateIfMissing = createIfMissing;
    Open(p);
}

void TDbConnection::OpenSQLiteImpl()
{
    const QString path = FParams.Database.trimmed();
    if (path.isEmpty())
        throw EDatabaseError(QStringLiteral("Podaj plik bazy danych SQLite."));
    // ":memory:" names no file, so it is exempt from the existence check.
    if (!FParams.CreateIfMissing && path != u":memory:" && !QFileInfo::exists(path))
        throw EDatabaseError(Format("Nie znaleziono pliku bazy danych %s.", path));
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDb.setDatabaseName(path);
    FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(FParams.BusyTimeoutMs));
    if (!FDb.open()) {
        const QSqlError error = FDb.lastError();
        // Qt wants no QSqlDatabase copy alive when a connection is removed, so the member is
        // emptied first. The error is copied before that, while the driver still exists.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        throw EDatabaseError(SqliteOpenErrorText(path, error.nativeErrorCode().toInt(), error.databaseText()));
    }
    const QVariant handle = FDb.driver()->handle();
    // The cast below reads the variant's raw storage, so the stored type must be exactly
    // `sqlite3*`.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        Close();
        throw EDatabaseError(QStringLiteral("Sterownik SQLite nie udostępnia uchwytu bazy danych."));
    }
    FSqlite = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_busy_timeout(FSqlite, FParams.BusyTimeoutMs);
    sqlite3_extended_result_codes(FSqlite, 1);
    FCache = std::make_unique<TSqliteCache>(FSqlite);
    FOwner = QThread::currentThread();
    try {
        // SQLite keeps foreign key enforcement per connection, so it has to be switched on at each
        // opening.
        ExecDirect(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const EDatabaseError& e) {
        const int code = e.ErrorCode();
        // The handle and the statement cache exist by now, so the full Close is needed rather than
        // the plain removal used when open() fails.
        Close();
        throw EDatabaseError(SqliteOpenErrorText(path, code, e.Message()), code);
    }
}

void TDbConnection::OpenOdbcImpl()
{
    QString connect = FParams.OdbcConnectString;
    if (connect.isEmpty()) {
        QStringList parts;
        parts << QStringLiteral("DRIVER={FreeTDS}");
        parts << QStringLiteral("SERVER=") + OdbcValue(FParams.Server);
        // Zero or a negative port selects 1433, the usual SQL Server port.
        parts << QStringLiteral("PORT=%1").arg(FParams.Port > 0 ? FParams.Port : 1433);
        if (!FParams.Database.isEmpty())
            parts << QStringLiteral("DATABASE=") + OdbcValue(FParams.Database);
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
        // Without a user name the password is left out as well.
        if (!FParams.UserName.isEmpty())
            parts << QStringLiteral("UID=") + OdbcValue(FParams.UserName)
                  << QStringLiteral("PWD=") + OdbcValue(FParams.Password);
        connect = parts.join(u';');
    }
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FName);
    // An invalid object means that the driver could not be loaded, which is told apart from a
    // server that refuses the connection.
    if (!FDb.isValid()) {
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        throw EDatabaseError(QStringLiteral("Sterownik ODBC nie jest zainstalowany."));
    }
    FDb.setDatabaseName(connect);
    if (!FDb.open()) {
        const QString message = FDb.lastError().text();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        throw EDatabaseError(message);
    }
}

void TDbConnection::Close()
{
    // Returns before the thread check, so closing an already closed connection works from any
    // thread and sends no events.
    if (!FDb.isValid() && !FSqlite)
        return;
    CheckThread();
    Notify(TDbEvent::Closing);
    if (InTransaction()) {
        // A failed rollback must not stop the closing.
        try {
            Rollback();
        } catch (...) {
        }
    }
    FAfterCommit.clear();
    // Queries let go first and the statement cache follows while the handle is still valid,
    // because SQLite does not fully close a handle with unfinalized statements. The queries stay
    // registered for a later Open.
    for (TDbQuery* q : FQueries)
        q->Detach();
    FCache.reset();
    FSqlite = nullptr;
    FOdbcTransaction = false;
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
    FOwner = nullptr;
    Notify(TDbEvent::Closed);
}

bool TDbConnection::IsOpen() const { return FSqlite != nullptr || (FDb.isValid() && FDb.isOpen()); }

QString TDbConnection::SpecificOption(QStringView name) const
{
    for (const QString& line : FParams.SpecificOptions) {
        // Split at the first equals sign, so "Filter=a=b" yields "a=b". Lines without one are
        // skipped, and the first matching name wins.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// Without an owner, as before opening, any thread passes.
bool TDbConnection::IsOwnerThread() const { return !FOwner || FOwner == QThread::currentThread(); }

void TDbConnection::CheckThread() const
{
    if (!IsOwnerThread())
        throw EDatabaseError(Format("Połączenie z bazą danych %s należy do innego wątku. Wątek roboczy musi otworzyć "
                                    "własne połączenie.",
                                    FName));
}

void TDbConnection::StartTransaction()
{
    CheckThread();
    if (!IsOpen())
        throw EDatabaseError(QStringLiteral("Połączenie z bazą danych nie jest otwarte."));
    if (InTransaction())
        throw EDatabaseError(QStringLiteral("Transakcja jest już rozpoczęta."));
    if (FSqlite) {
        ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    if (!FDb.transaction())
        throw EDatabaseError(FDb.lastError().text());
    FOdbcTransaction = true;
}

void TDbConnection::Commit()
{
    CheckThread();
    if (!InTransaction())
        throw EDatabaseError(QStringLiteral("Nie można zatwierdzić: transakcja nie została rozpoczęta."));
    if (FSqlite) {
        ExecDirect(QStringLiteral("COMMIT"));
    } else {
        if (!FDb.commit())
            throw EDatabaseError(FDb.lastError().text());
        FOdbcTransaction = false;
    }
    // Reached only after a successful commit; a failed one throws earlier and keeps the queue for
    // another try or for Rollback. The queue is moved out so that an action may start a
    // transaction and queue new actions without changing the list being walked. If an action
    // throws, the remaining ones are dropped but the commit stands.
    auto actions = std::move(FAfterCommit);
    FAfterCommit.clear();
    for (auto& action : actions)
        action();
}

void TDbConnection::Rollback()
{
    CheckThread();
    if (!InTransaction())
        throw EDatabaseError(QStringLiteral("Nie można wycofać: transakcja nie została rozpoczęta."));
    // Dropped before the rollback is tried, so the actions cannot run later even if it fails.
    FAfterCommit.clear();
    if (FSqlite) {
        ExecDirect(QStringLiteral("ROLLBACK"));
        return;
    }
    FOdbcTransaction = false;
    if (!FDb.rollback())
        throw EDatabaseError(FDb.lastError().text());
}

bool TDbConnection::InTransaction() const
{
    // SQLite turns autocommit off between BEGIN and the end of the transaction, so this also sees
    // transactions begun or ended by plain SQL.
    if (FSqlite)
        return sqlite3_get_autocommit(FSqlite) == 0;
    return FOdbcTransaction;
}

void TDbConnection::AfterCommit(std::function<void()> action)
{
    if (InTransaction())
        FAfterCommit.push_back(std::move(action));
    else
        action();
}

void TDbConnection::ExecDirect(const QString& sql)
{
    CheckThread();
    if (FSqlite) {
        char* error = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_exec(FSqlite, utf8.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The text belongs to SQLite's allocator: it is copied here and freed before the
            // throw. When none was set, the handle's last message is used.
            const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(FSqlite));
            const int code = sqlite3_extended_errcode(FSqlite);
            sqlite3_free(error);
            throw EDatabaseError(message, code, sql);
        }
    } else {
        if (!IsOpen())
            throw EDatabaseError(QStringLiteral("Połączenie z bazą danych nie jest otwarte."));
        QSqlQuery q(FDb);
        if (!q.exec(sql))
            throw EDatabaseError(q.lastError().text(), 0, sql);
    }
    const QString keyword = FirstSqlKeyword(sql);
    if (keyword == u"CREATE" || keyword == u"ALTER" || keyword == u"DROP")
        NotifySchemaChanged();
}

void TDbConnection::NotifySchemaChanged() { Notify(TDbEvent::SchemaChanged); }

sqlite3* TDbConnection::SQLiteHandle() const { return FSqlite; }

int TDbConnection::Subscribe(TListener listener)
{
    const int id = FNextListener++;
    FListeners.emplace_back(id, std::move(listener));
    return id;
}

void TDbConnection::Unsubscribe(int id)
{
    std::erase_if(FListeners, [id](const auto& l) { return l.first == id; });
}

void TDbConnection::Notify(TDbEvent event)
{
    // A listener may unsubscribe while being told; work on a copy.
    const auto listeners = FListeners;
    // Because of the copy, a listener removed by an earlier one during this event is still called
    // once more.
    for (const auto& l : listeners)
        l.second(*this, event);
}

// Connections that are already open do not get the new hook; it runs from the next Open on.
int TDbConnection::AddOpenHook(TOpenHook hook)
{
    std::lock_guard guard(OpenHooks().Lock);
    const int id = OpenHooks().Next++;
    OpenHooks().Hooks.emplace_back(id, std::move(hook));
    return id;
}

// An Open on another thread that has already copied the list may still call the hook after this
// returns, so what the hook uses must outlive such a call.
void TDbConnection::RemoveOpenHook(int id)
{
    std::lock_guard guard(OpenHooks().Lock);
    std::erase_if(OpenHooks().Hooks, [id](const auto& h) { return h.first == id; });
}

// The pointer is not owned. A query must be unregistered before it dies, because Close and the
// destructor reach through each registered pointer.
void TDbConnection::RegisterQuery(TDbQuery* query) { FQueries.push_back(query); }

void TDbConnection::UnregisterQuery(TDbQuery* query) { std::erase(FQueries, query); }

} // namespace vendaro
