#include "core/Logger.h"

#include "base/Format.h"
#include "core/LogLines.h"
#include "core/AppDataDirectory.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vendaro {

namespace {

constexpr int WriteAttempts = 6;
constexpr auto RetryWait = std::chrono::milliseconds(250);
// Lines waiting for the database beyond this are dropped rather than let the
// queue grow without end while the database cannot take them.
constexpr size_t MaxQueuedLines = 10000;
// Longest text that the narrow columns of "dziennik" hold.
constexpr int NarrowColumnLength = 100;
constexpr int SinkBusyTimeoutMs = 60000;

struct TLogRecord {
    QDateTime Time;
    QString Level;
    QString Text;
};

QString RunningProgramBaseName()
{
    QString file;
    if (QCoreApplication::instance())
        file = QCoreApplication::applicationFilePath();
    if (file.isEmpty())
        file = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(file).completeBaseName();
}

QString UserName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return user;
}

struct TLogState {
    // The log lock: every write of a line holds it, retries and waits included.
    std::mutex FileLock;
    QString ProgramName = RunningProgramBaseName();
    QString Computer = QSysInfo::machineHostName();
    QString User = UserName();

    // Serialises handing over, taking back and stopping the sink.
    std::mutex ControlLock;
    // The database sink. Lines are queued under SinkLock, which is taken inside
    // FileLock (never the other way round), so the table gets the file's order.
    std::mutex SinkLock;
    std::condition_variable SinkWake;  // the worker: lines arrived or stop
    std::condition_variable SinkIdle;  // flushers: lines were written
    std::deque<TLogRecord> Queue;
    std::thread Worker;
    bool WorkerRunning = false;
    bool Stop = false;
    bool Enabled = true;
    const TDbConnection* SinkConnection = nullptr; // identity only, never used
    TDbOpenParams SinkParams;
    bool SinkOpenFailed = false;
    quint64 Enqueued = 0;
    quint64 Processed = 0;
    bool PostRoutineAdded = false;
};

TLogState& State()
{
    // Never freed: lines may be logged while the process ends.
    static TLogState* state = new TLogState;
    return *state;
}

void StopSinkWorker();

// Stops the sink's worker when the process ends without the session having
// taken the connection back.
struct TSinkShutdown {
    ~TSinkShutdown() { StopSinkWorker(); }
};
TSinkShutdown gSinkShutdown;

// --- the file ---

QString LogFolder()
{
    const QString folder = qEnvironmentVariable("HALVO_LOG_DIRECTORY").trimmed();
    if (!folder.isEmpty())
        return folder;
    return DataFolder();
}

// Moves the file aside when `newBytes` more would take it over the limit.
bool RotateIfNeeded(const QString& path, qint64 newBytes)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    if (st.st_size == 0 || st.st_size + newBytes <= LogFileSizeLimit)
        return true;
    const QFileInfo info(path);
    QString stem = path;
    if (!info.suffix().isEmpty())
        stem.chop(info.suffix().size() + 1);
    stem += u'_' + Clock::Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem + QStringLiteral(".log");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = FormatInvariant(QStringLiteral("%s-%d.log"), stem, n);
    return ::rename(native.constData(), QFile::encodeName(target).constData()) == 0;
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool AppendOnce(const QString& path, const QByteArray& line)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    if (!RotateIfNeeded(path, line.size()))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Another copy of the program writing its line holds the lock; this attempt
    // fails and is retried, so that lines of two programs never interleave.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok) {
        struct stat st {};
        ok = ::fstat(fd, &st) == 0;
        if (ok && st.st_size == 0)
            ok = WriteAll(fd, "\xEF\xBB\xBF", 3);
        if (ok)
            ok = WriteAll(fd, line.constData(), line.size());
    }
    ::close(fd);
    return ok;
}

bool AppendToFile(const QByteArray& line)
{
    for (int attempt = 1; attempt <= WriteAttempts; ++attempt) {
        if (attempt > 1)
            std::this_thread::sleep_for(RetryWait);
        if (AppendOnce(LogFileName(), line))
            return true;
    }
    return false;
}

// --- the database sink ---

// The table of the database sink; a fixed name, checked all the same because
// it is joined into the statement.
const QString& LogTableName()
{
    static const QString name = QStringLiteral("dziennik");
    return name;
}

bool IsValidTableName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    return pattern.match(name).hasMatch();
}

QString InsertSql()
{
    return FormatInvariant(QStringLiteral("INSERT INTO %s (czas, poziom, program, komputer, uzytkownik_windows, tresc) VALUES (:czas, :poziom, :program, :komputer, :uzytkownik_windows, :tresc)"),
                           LogTableName());
}

void InsertRecords(TDbConnection& connection, const std::vector<TLogRecord>& records)
{
    TLogState& s = State();
    TDbQuery query(connection, InsertSql());
    const bool batch = records.size() > 1;
    if (batch)
        connection.StartTransaction();
    for (const TLogRecord& r : records) {
        try {
            query.ParamByName(u"czas").SetAsDateTime(r.Time);
            query.ParamByName(u"poziom").SetAsString(r.Level);
            query.ParamByName(u"program").SetAsString(s.ProgramName.left(NarrowColumnLength));
            query.ParamByName(u"komputer").SetAsString(s.Computer.left(NarrowColumnLength));
            query.ParamByName(u"uzytkownik_windows").SetAsString(s.User.left(NarrowColumnLength));
            query.ParamByName(u"tresc").SetAsMemo(r.Text);
            query.ExecSQL();
        } catch (...) {
            // A line the table refuses loses its database copy only.
        }
    }
    if (batch)
        connection.Commit();
}

void SinkWorker(TDbOpenParams params)
{
    TLogState& s = State();
    std::unique_ptr<TDbConnection> connection;
    params.CreateIfMissing = false;
    // The sink's thread may wait for a long write transaction of the program
    // without holding anybody up; its lines would be lost if it gave up early.
    params.BusyTimeoutMs = std::max(params.BusyTimeoutMs, SinkBusyTimeoutMs);
    for (;;) {
        std::vector<TLogRecord> records;
        bool stop = false;
        {
            std::unique_lock lock(s.SinkLock);
            s.SinkWake.wait(lock, [&] { return s.Stop || !s.Queue.empty(); });
            records.assign(std::make_move_iterator(s.Queue.begin()), std::make_move_iterator(s.Queue.end()));
            s.Queue.clear();
            stop = s.Stop;
        }
        if (!records.empty()) {
            bool openFailed = false;
            try {
                if (!connection || !connection->IsOpen()) {
                    connection = std::make_unique<TDbConnection>();
                    connection->Open(params);
                }
                InsertRecords(*connection, records);
            } catch (...) {
                // The database is unreachable or the batch failed: these lines
                // keep their file copy only. The next batch opens anew.
                openFailed = !connection || !connection->IsOpen();
                try {
                    if (connection && connection->InTransaction())
                        connection->Rollback();
                } catch (...) {
                }
                if (openFailed)
                    connection.reset();
            }
            std::lock_guard lock(s.SinkLock);
            s.SinkOpenFailed = openFailed;
            s.Processed += records.size();
            s.SinkIdle.notify_all();
        }
        if (stop) {
            std::lock_guard lock(s.SinkLock);
            if (s.Queue.empty())
                break;
        }
    }
    try {
        connection.reset(); // closed on the thread that opened it
    } catch (...) {
    }
}

// The caller holds ControlLock.
void StopSinkWorkerLocked()
{
    TLogState& s = State();
    std::thread worker;
    {
        std::lock_guard lock(s.SinkLock);
        if (!s.WorkerRunning)
            return;
        s.Stop = true;
        s.SinkConnection = nullptr;
        s.WorkerRunning = false;
        worker = std::move(s.Worker);
        s.SinkWake.notify_all();
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard lock(s.SinkLock);
    s.Stop = false;
    s.SinkOpenFailed = false;
    s.Processed = s.Enqueued;
    s.SinkIdle.notify_all();
}

void StopSinkWorker()
{
    std::lock_guard control(State().ControlLock);
    StopSinkWorkerLocked();
}

// Queues a line for the database; false when the sink is on but cannot take it.
bool QueueForDatabase(const QDateTime& time, TLogLevel level, const QString& text)
{
    TLogState& s = State();
    std::lock_guard lock(s.SinkLock);
    if (!s.Enabled || !s.WorkerRunning)
        return true;
    if (!IsValidTableName(LogTableName()))
        return false;
    if (s.Queue.size() >= MaxQueuedLines)
        return false;
    s.Queue.push_back(TLogRecord{time, LogLevelWord(level), text});
    ++s.Enqueued;
    s.SinkWake.notify_one();
    return !s.SinkOpenFailed;
}

} // namespace

QString LogLevelWord(TLogLevel level)
{
    switch (level) {
    case TLogLevel::Info: return QStringLiteral("INFORMACJA");
    case TLogLevel::Warning: return QStringLiteral("OSTRZEŻENIE");
    case TLogLevel::Error: return QStringLiteral("BŁĄD");
    }
    return QString();
}

QString SafeFormatV(const QString& pattern, std::span<const TFormatArg> args)
{
    try {
        return FormatV(pattern, args, PolishFormatSettings());
    } catch (const Exception& e) {
        return pattern + QStringLiteral(" [błąd formatu komunikatu: ") + e.Message() + u']';
    } catch (const std::exception& e) {
        return pattern + QStringLiteral(" [błąd formatu komunikatu: ") + QString::fromUtf8(e.what()) + u']';
    } catch (...) {
        return pattern;
    }
}

QString LogFileName()
{
    return QDir(LogFolder()).filePath(State().ProgramName + QStringLiteral(".log"));
}

QByteArray FormatLogLine(const QDateTime& time, TLogLevel level, const QString& text)
{
    // "yyyy-MM-dd HH:mm:ss.zzz" made by hand: a run of checks writes a line each.
    const QTime clock = time.time();
    QString stamp = IsoDayText(time.date());
    if (stamp.isEmpty() || !clock.isValid()) {
        stamp = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    } else {
        const auto digit = [](int v) { return char16_t(u'0' + v); };
        const int ms = clock.msec();
        const char16_t rest[13] = {u' ',
                                   digit(clock.hour() / 10),   digit(clock.hour() % 10),   u':',
                                   digit(clock.minute() / 10), digit(clock.minute() % 10), u':',
                                   digit(clock.second() / 10), digit(clock.second() % 10), u'.',
                                   digit(ms / 100),            digit(ms / 10 % 10),        digit(ms % 10)};
        stamp += QStringView(rest, 13);
    }
    const QString line =
        stamp + QStringLiteral(" [") + LogLevelWord(level) + QStringLiteral("] ") + text + QStringLiteral("\r\n");
    return line.toUtf8();
}

bool LogLine(TLogLevel level, const QString& text)
{
    try {
        // The time is taken before the lock: racing threads may stand a few
        // milliseconds out of order.
        const QDateTime time = Clock::Now();
        TLogState& s = State();
        std::lock_guard lock(s.FileLock);
        bool ok = AppendToFile(FormatLogLine(time, level, text));
        if (!QueueForDatabase(time, level, text))
            ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

bool LogLines(TLogLevel level, const QStringList& texts)
{
    if (texts.isEmpty())
        return true;
    try {
        const QDateTime time = Clock::Now();
        QByteArray lines;
        for (const QString& text : texts)
            lines += FormatLogLine(time, level, text);
        TLogState& s = State();
        std::lock_guard lock(s.FileLock);
        bool ok = AppendToFile(lines);
        for (const QString& text : texts)
            if (!QueueForDatabase(time, level, text))
                ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

bool LogInfo(const QString& text) { return LogLine(TLogLevel::Info, text); }
bool LogWarning(const QString& text) { return LogLine(TLogLevel::Warning, text); }
bool LogError(const QString& text) { return LogLine(TLogLevel::Error, text); }

void SetLogDatabase(TDbConnection* connection)
{
    TLogState& s = State();
    std::lock_guard control(s.ControlLock);
    StopSinkWorkerLocked();
    if (!connection)
        return;
    std::lock_guard lock(s.SinkLock);
    s.SinkConnection = connection;
    s.SinkParams = connection->Params();
    s.Enabled = true;
    s.Stop = false;
    s.SinkOpenFailed = false;
    s.WorkerRunning = true;
    s.Worker = std::thread(SinkWorker, s.SinkParams);
    // The sink's connection must close while the application object still
    // exists (the database drivers are its plugins).
    if (!s.PostRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine([] { StopSinkWorker(); });
        s.PostRoutineAdded = true;
    }
}

void ClearLogDatabase(const TDbConnection* connection)
{
    TLogState& s = State();
    std::lock_guard control(s.ControlLock);
    {
        std::lock_guard lock(s.SinkLock);
        if (!s.WorkerRunning || (connection && connection != s.SinkConnection))
            return;
    }
    StopSinkWorkerLocked();
}

void SetLogDatabaseEnabled(bool on)
{
    TLogState& s = State();
    std::lock_guard lock(s.SinkLock);
    s.Enabled = on;
}

bool IsLogDatabaseEnabled()
{
    TLogState& s = State();
    std::lock_guard lock(s.SinkLock);
    return s.Enabled;
}

bool HasLogDatabase()
{
    TLogState& s = State();
    std::lock_guard lock(s.SinkLock);
    return s.WorkerRunning;
}

bool FlushLog(int timeoutMs)
{
    TLogState& s = State();
    std::unique_lock lock(s.SinkLock);
    const quint64 target = s.Enqueued;
    return s.SinkIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.Processed >= target; });
}

} // namespace vendaro
