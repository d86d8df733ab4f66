/*
 * Lets a user be logged in to a product in one place at a time. The proof is a lock held by the
 * running program: an application lock owned by the SQL Server session, or otherwise a locked
 * file. The table uzytkownik_sesja only describes the holder and carries logout requests, so a
 * leftover row does not block anyone. CheckLogin goes through Acquire, which takes the lock, gives
 * up the previous user's one and writes the row. On refusal it can leave a request in that row,
 * which the holder reads with TakeoverRequested and answers by calling Release.
 */
#include "core/users/UserSessionLock.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/users/UserCrypto.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vendaro {

namespace {

// These widths match the columns made in the migration steps below. Longer text is cut before it
// is written, so a change here needs a step that widens the column.
constexpr int ComputerLength = 128;
constexpr int AdministratorLength = 100;
// The pause between two attempts in CheckLogin, in milliseconds.
constexpr int PollMs = 250;

// Guards gLockFolder, which all lock objects of the program share. An empty gLockFolder means the
// default folder.
std::mutex gFolderLock;
QString gLockFolder;

const QString NoConnection = QStringLiteral("Brak połączenia do blokady użytkownika.");

// The primary key of product and user allows one row for each pair, so RegisterSession has to
// remove an old row before it inserts.
void Step1Sessions(TDbConnection& c)
{
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_sesja (produkt ") + SqlVarcharType(c, 50)
                 + QStringLiteral(" NOT NULL, id_uzytkownik ") + SqlIntegerType(c) + QStringLiteral(" NOT NULL, komputer ")
                 + SqlVarcharType(c, 128) + QStringLiteral(", data_startu ") + SqlDateTimeType(c)
                 + QStringLiteral(", CONSTRAINT pk_uzytkownik_sesja PRIMARY KEY (produkt, id_uzytkownik))"));
}

// Both columns are nullable, and a row without przejecie_data has no request pending.
void Step2Takeover(TDbConnection& c)
{
    c.ExecDirect(QStringLiteral("ALTER TABLE uzytkownik_sesja ADD przejecie_komputer ") + SqlVarcharType(c, 128));
    c.ExecDirect(QStringLiteral("ALTER TABLE uzytkownik_sesja ADD przejecie_data ") + SqlDateTimeType(c));
}

void Step3Administrator(TDbConnection& c)
{
    c.ExecDirect(QStringLiteral("ALTER TABLE uzytkownik_sesja ADD przejecie_administrator ") + SqlVarcharType(c, 100));
}

// Session times are kept in UTC. The stored text is read as UTC wall time
// directly, never through the local zone (a UTC hour may not exist locally).
QDateTime ReadUtc(const TDbField& field)
{
    // NULL and unreadable text both give an invalid date, which LocationText leaves out of its
    // message.
    if (field.IsNull())
        return {};
    if (field.Kind() == TDbValueKind::Text) {
        const QString text = field.AsString().trimmed();
        // fromString must match the whole text, so the forms with and without milliseconds, with a
        // T and with the date alone each need an entry.
        for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                      QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd")}) {
            QDateTime value = QDateTime::fromString(text, format);
            if (value.isValid()) {
                // Relabels the value without moving the clock: 12:00 becomes 12:00 UTC. toUTC
                // would shift it by the local offset.
                value.setTimeSpec(Qt::UTC);
                return value;
            }
        }
        return {};
    }
    const QDateTime value = field.AsDateTime();
    // A native value gets the same treatment: its date and time are kept and only marked as UTC.
    return value.isValid() ? QDateTime(value.date(), value.time(), Qt::UTC) : QDateTime();
}

// Opens the lock file and takes an exclusive open-file lock on it without
// waiting. Such a lock belongs to this open file: a second program (or a
// second object in this one) is refused, and the kernel releases the lock
// when the file is closed or the program ends.
enum class TLockResult { Taken, Held };

// fd stays -1 unless the result is Taken; then the caller owns the descriptor and must keep it
// open for as long as the lock is wanted. Held means that someone else has it, and other errors
// are thrown.
TLockResult TakeFileLock(const QString& path, int& fd)
{
    fd = -1;
    const QByteArray native = QFile::encodeName(path);
    // O_RDWR is needed because a write lock requires a descriptor open for writing. O_CLOEXEC
    // keeps a started child program from inheriting the descriptor, which would hold the lock
    // after this program closes it. O_NOFOLLOW refuses a symbolic link in place of the file.
    const int handle = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0) {
        if (errno == EACCES || errno == EPERM)
            return TLockResult::Held; // another system user's lock file
        throw EUserSessionLock(QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" (") + path
                               + QStringLiteral(")"));
    }
    // The zeroed structure matters: l_len 0 locks the file to its end, and open-file locks require
    // l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(handle, F_OFD_SETLK, &lock) == 0) {
        fd = handle;
        return TLockResult::Taken;
    }
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(handle);
    if (error == EAGAIN || error == EACCES)
        return TLockResult::Held;
    throw EUserSessionLock(QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (") + path
                           + QStringLiteral(")"));
}

// Whether any program holds the lock of the file; tests without taking it.
bool FileLockHeld(const QString& path)
{
    // Opened without O_CREAT, so a question about a user leaves no file behind. A missing file
    // means not held; a file that may not be opened counts as held, as in TakeFileLock.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return errno == EACCES || errno == EPERM;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_GETLK asks whether this write lock could be placed. The kernel sets l_type to F_UNLCK
    // if it could, and otherwise describes the lock in the way.
    const bool held = ::fcntl(handle, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(handle);
    return held;
}

// A piece of a sentence with its own leading space, so that the messages can insert it directly
// after a word. It is empty when the computer is unknown, and the sentence still reads well.
QString LocationText(const TUserSessionInfo& info)
{
    if (info.ComputerName.isEmpty())
        return {};
    QString text = QStringLiteral(" na komputerze ") + info.ComputerName;
    if (info.StartedAt.isValid())
        text += QStringLiteral(" od ") + FormatDateTimePl(info.StartedAt.toLocalTime());
    return text;
}

} // namespace

void RegisterUserSessionMigrations()
{
    TDbMigrator& migrator = TDbMigrator::Global();
    // EnsureSchema of each lock object comes here, so repeated calls must not add the steps twice.
    if (migrator.HasModule(UserSessionMigrationModule))
        return;
    migrator.AddProc(UserSessionMigrationModule, 1, QStringLiteral("Sesje zalogowanych użytkowników"), &Step1Sessions);
    migrator.AddProc(UserSessionMigrationModule, 2, QStringLiteral("Przejęcie sesji użytkownika"), &Step2Takeover);
    migrator.AddProc(UserSessionMigrationModule, 3, QStringLiteral("Wylogowanie użytkownika przez administratora"),
                     &Step3Administrator);
}

// ---------------------------------------------------------------------------

TUserSessionLock::TUserSessionLock(TDbConnection& connection, const QString& product, const QString& computerName)
    : FConnection(connection)
{
    const QString code = product.trimmed();
    if (code.isEmpty())
        throw EUserSessionLock(QStringLiteral("Nie podano kodu programu (produktu)."));
    // Upper case makes "abc" and " ABC " the same product, both in the lock name and in the table.
    FProduct = code.toUpper();
    FComputerName = computerName.trimmed();
    if (FComputerName.isEmpty())
        FComputerName = QSysInfo::machineHostName();
    FSqlServer = IsSqlServerConnection(connection);
    // An application lock of SQL Server belongs to its database, so no scope is needed there. A
    // lock file lies in a folder shared by all databases, so part of a hash of the absolute path
    // goes into its name.
    if (!FSqlServer) {
        // Different database files have different locks on one computer.
        const QString database = QFileInfo(connection.Params().Database).absoluteFilePath().toLower();
        FScope = TextSha256Hex(database).left(16);
    }
}

TUserSessionLock::~TUserSessionLock()
{
    // Release passes on a failed DELETE, and an exception that leaves a destructor would end the
    // program.
    try {
        Release();
    } catch (...) {
        // Nothing to do at the end: the lock ends with the connection or the file.
    }
}

QString TUserSessionLock::LockFolder()
{
    {
        std::lock_guard guard(gFolderLock);
        if (!gLockFolder.isEmpty())
            return gLockFolder;
    }
    // The user's runtime folder, with the temporary folder as fallback. The temporary one may be
    // shared by system users, which is how TakeFileLock can meet a file it may not open.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// Affects paths made from now on; empty text brings the default back. A lock already held is freed
// through its descriptor, so the change does not lose it.
void TUserSessionLock::SetLockFolder(const QString& folder)
{
    std::lock_guard guard(gFolderLock);
    gLockFolder = folder;
}

// Programs exclude each other only if they build the same name here. For product ABC and user 7 it
// ends in ABC_Uzytkownik_7 on SQL Server, and with a file the 16 characters of the scope stand
// after ABC.
QString TUserSessionLock::LockName(int userId) const
{
    QString name = QStringLiteral("HALVO_") + FProduct;
    if (!FScope.isEmpty())
        name += u'_' + FScope;
    return name + QStringLiteral("_Uzytkownik_") + QString::number(userId);
}

QString TUserSessionLock::LockFilePath(int userId) const
{
    return LockFolder() + u'/' + LockName(userId) + QStringLiteral(".lock");
}

std::unique_ptr<TDbQuery> TUserSessionLock::NewQuery(const QString& sql)
{
    return std::make_unique<TDbQuery>(FConnection, sql);
}

// Runs the migration once per object. A failed one leaves the flag unset, so the next call tries
// again.
void TUserSessionLock::EnsureSchema()
{
    if (FSchemaReady)
        return;
    RegisterUserSessionMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, UserSessionMigrationModule, error))
        throw EUserSessionLock(error);
    FSchemaReady = true;
}

// Does not wait in either branch. handle is set only for a file; on SQL Server the lock hangs on
// the session of FConnection and handle stays -1.
bool TUserSessionLock::TryLock(int userId, int& handle)
{
    handle = -1;
    if (FSqlServer) {
        // NOCOUNT keeps row counts from coming before the result that Open reads. The owner is the
        // session and not a transaction, so the lock outlives commits and ends with the
        // connection.
        auto q = NewQuery(QStringLiteral(
            "SET NOCOUNT ON; DECLARE @wynik INT; EXEC @wynik = sp_getapplock @Resource = :zasob, "
            "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @wynik AS wynik"));
        SetParamText(*q, u"zasob", LockName(userId));
        q->Open();
        const int result = q->FieldByName(u"wynik").AsInteger();
        // sp_getapplock returns 0 or 1 when the lock is granted and -1 when the timeout runs out.
        // -999 means a wrong call, not a busy user, so it must not be reported as one.
        if (result == -999)
            throw EUserSessionLock(QStringLiteral("Błąd blokady użytkownika na serwerze SQL (sp_getapplock)."));
        return result >= 0;
    }
    const QString folder = LockFolder();
    QDir().mkpath(folder);
    return TakeFileLock(LockFilePath(userId), handle) == TLockResult::Taken;
}

void TUserSessionLock::FreeLock(int userId, int handle)
{
    if (FSqlServer) {
        if (!FConnection.IsOpen())
            return; // a lock owned by the session ended with its connection
        // sp_releaseapplock raises an error for a lock the session does not hold, so the mode is
        // asked first.
        auto q = NewQuery(QStringLiteral(
            "IF APPLOCK_MODE('public', :zasob, 'Session') <> 'NoLock' "
            "EXEC sp_releaseapplock @Resource = :zasob_zwalniany, @LockOwner = 'Session'"));
        SetParamText(*q, u"zasob", LockName(userId));
        SetParamText(*q, u"zasob_zwalniany", LockName(userId));
        q->ExecSQL();
        return;
    }
    // Closing the descriptor ends the lock. The file stays on disk, since its presence alone means
    // nothing.
    if (handle >= 0)
        ::close(handle);
}

// Returns false when another program holds the user; info then describes the holder, and the lock
// and row of the present user are untouched. A user who is already the current one is accepted
// without asking the database.
bool TUserSessionLock::Acquire(int userId, TUserSessionInfo& info)
{
    info = TUserSessionInfo();
    if (userId <= 0)
        throw EUserSessionLock(Format(QStringLiteral("Nieprawidłowy identyfikator użytkownika: %d."), userId));
    if (userId == FUserId)
        return true;
    if (!FConnection.IsOpen())
        throw EUserSessionLock(NoConnection);
    EnsureSchema();
    int handle = -1;
    if (!TryLock(userId, handle)) {
        // Stays empty if the holder has no row, for example because it has the lock but has not
        // written the row yet.
        info = SessionInfo(userId);
        return false;
    }
    // The new lock is held: only now is the previous user's one given up.
    Release();
    // Set before the row is written, so that Release can still free the lock if RegisterSession
    // throws.
    FUserId = userId;
    FLockHandle = handle;
    RegisterSession(userId);
    return true;
}

// Must run with the lock held: the row it replaces can then only be a leftover. The new row has no
// request columns filled, so a logout request meant for the earlier session does not reach this
// one.
void TUserSessionLock::RegisterSession(int userId)
{
    RunInTransaction(FConnection, [&] {
        DeleteSession(userId);
        auto q = NewQuery(QStringLiteral("INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer, data_startu) "
                                         "VALUES (:produkt, :id_uzytkownik, :komputer, :data_startu)"));
        SetParamTextNotNull(*q, u"produkt", FProduct);
        SetParamInteger(*q, u"id_uzytkownik", userId);
        SetParamText(*q, u"komputer", FComputerName.left(ComputerLength));
        SetParamDate(*q, u"data_startu", Clock::NowUtc());
        q->ExecSQL();
    });
}

void TUserSessionLock::DeleteSession(int userId)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_sesja WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik"));
    SetParamTextNotNull(*q, u"produkt", FProduct);
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
}

// The row is deleted while the lock is still held. In the other order a new holder could write its
// row in between and lose it to this DELETE.
void TUserSessionLock::Release()
{
    if (FUserId == 0)
        return;
    const int userId = FUserId;
    const int handle = FLockHandle;
    // Cleared before any work, so a second call, such as the one from the destructor, finds
    // nothing to release.
    FUserId = 0;
    FLockHandle = -1;
    try {
        if (FConnection.IsOpen())
            DeleteSession(userId);
    } catch (...) {
        // The lock is freed even if the row could not be deleted; the stale row is harmless,
        // because the lock decides.
        FreeLock(userId, handle);
        throw;
    }
    FreeLock(userId, handle);
}

TUserSessionInfo TUserSessionLock::SessionInfo(int userId)
{
    EnsureSchema();
    TUserSessionInfo info;
    auto q = NewQuery(QStringLiteral("SELECT komputer, data_startu FROM uzytkownik_sesja "
                                     "WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik"));
    SetParamTextNotNull(*q, u"produkt", FProduct);
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->Open();
    if (!q->Eof()) {
        info.ComputerName = q->FieldByName(u"komputer").AsString();
        info.StartedAt = ReadUtc(q->FieldByName(u"data_startu"));
    }
    return info;
}

// A takeover is a logout request with no administrator named; the holder sees both through
// TakeoverRequested.
bool TUserSessionLock::RequestTakeover(int userId)
{
    return RequestLogout(userId, QString());
}

// Only leaves a note in the holder's row and ends nothing itself. False means that there is no row
// to carry it. A second request overwrites the first.
bool TUserSessionLock::RequestLogout(int userId, const QString& administrator)
{
    EnsureSchema();
    auto q = NewQuery(QStringLiteral(
        "UPDATE uzytkownik_sesja SET przejecie_komputer = :przejecie_komputer, przejecie_data = :przejecie_data, "
        "przejecie_administrator = :przejecie_administrator WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik"));
    SetParamText(*q, u"przejecie_komputer", FComputerName.left(ComputerLength));
    SetParamDate(*q, u"przejecie_data", Clock::NowUtc());
    SetParamText(*q, u"przejecie_administrator", administrator.trimmed().left(AdministratorLength));
    SetParamTextNotNull(*q, u"produkt", FProduct);
    SetParamInteger(*q, u"id_uzytkownik", userId);
    return q->ExecSQL() > 0;
}

// Meant to be called repeatedly by the program that holds the user. Here info describes the
// request: the computer that asked, the time of asking in StartedAt and the administrator. The
// request stays until the row is deleted, so later calls report it again.
bool TUserSessionLock::TakeoverRequested(TUserSessionInfo& info)
{
    info = TUserSessionInfo();
    if (FUserId == 0)
        return false;
    EnsureSchema();
    auto q = NewQuery(QStringLiteral(
        "SELECT przejecie_komputer, przejecie_data, przejecie_administrator FROM uzytkownik_sesja "
        "WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik AND przejecie_data IS NOT NULL"));
    SetParamTextNotNull(*q, u"produkt", FProduct);
    SetParamInteger(*q, u"id_uzytkownik", FUserId);
    q->Open();
    if (q->Eof())
        return false;
    info.ComputerName = q->FieldByName(u"przejecie_komputer").AsString();
    info.StartedAt = ReadUtc(q->FieldByName(u"przejecie_data"));
    info.RequestedBy = q->FieldByName(u"przejecie_administrator").AsString();
    return true;
}

bool TUserSessionLock::IsActive(int userId)
{
    if (userId <= 0)
        return false;
    // Answered first, because APPLOCK_TEST asks whether this session could get the lock, and it
    // could get one it already holds. The test below would report our own user as free.
    if (userId == FUserId)
        return true;
    if (FSqlServer) {
        auto q = NewQuery(QStringLiteral("SELECT APPLOCK_TEST('public', :zasob, 'Exclusive', 'Session') AS wolny"));
        SetParamText(*q, u"zasob", LockName(userId));
        q->Open();
        // APPLOCK_TEST gives 1 if the lock could be granted and 0 if it is taken.
        return q->FieldByName(u"wolny").AsInteger() == 0;
    }
    return FileLockHeld(LockFilePath(userId));
}

QList<TUserSessionEntry> TUserSessionLock::Sessions()
{
    EnsureSchema();
    // The session module does not create uzytkownik, so the query must work without it. With the
    // table, the LEFT JOIN still keeps sessions whose user row is gone.
    const bool withUsers = TableExists(FConnection, QStringLiteral("uzytkownik"));
    auto q = NewQuery(withUsers
                          ? QStringLiteral("SELECT s.id_uzytkownik, u.login, u.imie_nazwisko, s.komputer, s.data_startu, "
                                           "s.przejecie_data FROM uzytkownik_sesja s LEFT JOIN uzytkownik u "
                                           "ON u.id = s.id_uzytkownik WHERE s.produkt = :produkt")
                          : QStringLiteral("SELECT id_uzytkownik, komputer, data_startu, przejecie_data "
                                           "FROM uzytkownik_sesja WHERE produkt = :produkt"));
    SetParamTextNotNull(*q, u"produkt", FProduct);
    QList<TUserSessionEntry> rows;
    for (q->Open(); !q->Eof(); q->Next()) {
        TUserSessionEntry entry;
        entry.UserId = q->FieldByName(u"id_uzytkownik").AsInteger();
        if (withUsers) {
            entry.Login = q->FieldByName(u"login").AsString();
            entry.UserName = q->FieldByName(u"imie_nazwisko").AsString().trimmed();
        }
        // The shown name falls back from the full name to the login and then to the number, for
        // example "Użytkownik 7", so it is not empty.
        if (entry.UserName.isEmpty())
            entry.UserName = entry.Login;
        if (entry.UserName.isEmpty())
            entry.UserName = QStringLiteral("Użytkownik ") + QString::number(entry.UserId);
        entry.ComputerName = q->FieldByName(u"komputer").AsString();
        entry.StartedAt = ReadUtc(q->FieldByName(u"data_startu"));
        entry.LogoutRequested = !q->FieldByName(u"przejecie_data").IsNull();
        entry.IsCurrent = entry.UserId == FUserId;
        rows << entry;
    }
    // IsActive may run a query of its own on the same connection, so the rows are collected and
    // this query closed before the check.
    q->Close();
    // Rows of programs that ended without releasing (killed, connection lost) stay but are not listed.
    QList<TUserSessionEntry> result;
    for (const TUserSessionEntry& entry : rows)
        if (IsActive(entry.UserId))
            result << entry;
    std::stable_sort(result.begin(), result.end(), [](const TUserSessionEntry& a, const TUserSessionEntry& b) {
        const int byName = CompareTextPl(a.UserName, b.UserName);
        // Equal names are ordered by id, so the list does not jump between refreshes.
        return byName != 0 ? byName < 0 : a.UserId < b.UserId;
    });
    return result;
}

QString TUserSessionLock::BusyMessage(const QString& userName, const TUserSessionInfo& info)
{
    return Format(QStringLiteral("Użytkownik %s jest już zalogowany w programie%s. Zamknij tamten program albo zaloguj się jako inny użytkownik."),
                  userName, LocationText(info));
}

QString TUserSessionLock::TakeoverQuestion(const QString& userName, const TUserSessionInfo& info)
{
    return Format(QStringLiteral("Użytkownik %s jest już zalogowany w programie%s."), userName, LocationText(info))
        + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Wylogować tamtą sesję i zalogować się tutaj? Zmiany niezapisane w oknach otwartych w tamtym ")
        + QStringLiteral("programie mogą zostać utracone.");
}

// message is empty whenever the result is true. A refusal explains itself there, either as a busy
// user or as a holder that did not let go in time.
bool TUserSessionLock::CheckLogin(const TUser& user, QString& message)
{
    message.clear();
    try {
        TUserSessionInfo holder;
        if (Acquire(user.Id, holder))
            return true;
        const QString suffix = holder.ComputerName.isEmpty()
            ? QString()
            : QStringLiteral(" (komputer ") + holder.ComputerName + QStringLiteral(")");

        // Without ConfirmTakeoverFunc, or when the answer is no, the login is refused at once with
        // BusyMessage.
        if (ConfirmTakeoverFunc && ConfirmTakeoverFunc(TakeoverQuestion(user.DisplayName(), holder))) {
            RequestTakeover(user.Id);
            LogInfoFmt(QStringLiteral("Żądanie wylogowania użytkownika %s z innego programu%s."), user.Login, suffix);
            int waited = 0;
            // waited adds up the pauses alone: a limit of 1000 would give four attempts, 250
            // apart. Time spent in WaitProc and Acquire is not counted, so the real wait can be
            // longer.
            while (waited < TakeoverWaitMs) {
                if (WaitProc)
                    WaitProc();
                std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
                waited += PollMs;
                TUserSessionInfo ignored;
                // The lock itself shows that the holder has gone, so this attempt both checks and
                // takes the session. The holder's details were read before and stay in suffix for
                // the log.
                if (Acquire(user.Id, ignored)) {
                    LogInfoFmt(QStringLiteral("Przejęto sesję użytkownika %s%s."), user.Login, suffix);
                    return true;
                }
            }
            // The request remains in the holder's row after the wait, so the holder can still act
            // on it and a later login can succeed.
            message = QStringLiteral("Tamten program nie odpowiada (np. trwa w nim długa operacja). Wyloguje się, gdy tylko odpowie - spróbuj zalogować się ponownie za chwilę.");
            LogWarningFmt(QStringLiteral("Odmowa logowania - sesja użytkownika %s%s nie została zwolniona w ciągu %d s."),
                          user.Login, suffix, TakeoverWaitMs / 1000);
            return false;
        }
        message = BusyMessage(user.DisplayName(), holder);
        LogWarningFmt(QStringLiteral("Odmowa logowania - użytkownik %s jest już zalogowany%s."), user.Login, suffix);
        return false;
    } catch (const std::exception& e) {
        message.clear();
        LogErrorFmt(QStringLiteral("Nie udało się sprawdzić, czy użytkownik %s jest już zalogowany: %s"), user.Login,
                    QString::fromUtf8(e.what()));
        return true;
    }
}

} // namespace vendaro
