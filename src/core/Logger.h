#pragma once
#include "base/Format.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <span>

namespace vendaro {

class TDbConnection;

// The program log: timestamped lines in a UTF-8 file named after the program
// with ".log", in the folder named by HALVO_LOG_DIRECTORY or else in the data
// folder, moved aside at 100 MiB. While a database is handed to it, every line
// also goes into the table "dziennik" of that database.
//
// Any thread may log. Logging never raises and never shows anything; each call
// returns whether the line was written (callers may ignore it).

enum class TLogLevel { Info = 1, Warning = 2, Error = 3 };

// The word that stands for a level in the lines: "INFORMACJA", "OSTRZEŻENIE", "BŁĄD".
QString LogLevelWord(TLogLevel level);

// Size at which the log file is moved aside before the next write.
inline constexpr qint64 LogFileSizeLimit = 104857600;

bool LogInfo(const QString& text);
bool LogWarning(const QString& text);
bool LogError(const QString& text);
bool LogLine(TLogLevel level, const QString& text);

// Formats like Format; when the pattern does not fit its arguments it returns
// the pattern followed by " [błąd formatu komunikatu: <reason>]", so that a bad
// pattern never costs a log line.
QString SafeFormatV(const QString& pattern, std::span<const TFormatArg> args);

template <typename... TArgs>
QString SafeFormat(const QString& pattern, const TArgs&... args)
{
    const std::array<TFormatArg, sizeof...(TArgs)> list{TFormatArg(args)...};
    return SafeFormatV(pattern, list);
}

template <typename... TArgs>
bool LogInfoFmt(const QString& pattern, const TArgs&... args)
{
    return LogLine(TLogLevel::Info, SafeFormat(pattern, args...));
}

template <typename... TArgs>
bool LogWarningFmt(const QString& pattern, const TArgs&... args)
{
    return LogLine(TLogLevel::Warning, SafeFormat(pattern, args...));
}

template <typename... TArgs>
bool LogErrorFmt(const QString& pattern, const TArgs&... args)
{
    return LogLine(TLogLevel::Error, SafeFormat(pattern, args...));
}

// The full path of the log file that the next line goes to.
QString LogFileName();
// The UTF-8 bytes of one line of the log file: "yyyy-mm-dd hh:mm:ss.zzz [WORD] text" and CR LF.
QByteArray FormatLogLine(const QDateTime& time, TLogLevel level, const QString& text);

// --- the database sink ---
//
// The session hands the sink its main connection once the database is prepared
// and takes it back before it closes the connection. The sink never uses that
// connection: it opens one of its own with the same settings on a thread of its
// own, and lines reach it through a queue. A line therefore never joins the
// caller's transaction (an error line survives the caller's rollback), and a
// line logged on any thread is safe.

// Starts writing lines into "dziennik" of the database of `connection`; switches
// the sink on. Call on the thread that owns `connection`. nullptr clears the sink.
void SetLogDatabase(TDbConnection* connection);
// Stops writing into the database when the sink was handed `connection` (any
// connection when nullptr): the lines queued so far are written first.
void ClearLogDatabase(const TDbConnection* connection = nullptr);
// The sink switch: when off, lines go to the file only. On at start, and again
// whenever SetLogDatabase hands a connection.
void SetLogDatabaseEnabled(bool on);
bool IsLogDatabaseEnabled();
// Whether a database is handed to the sink.
bool HasLogDatabase();
// Waits until every line queued for the database so far has been written (or
// dropped); false when that took longer than `timeoutMs`.
bool FlushLog(int timeoutMs = 30000);

} // namespace vendaro
