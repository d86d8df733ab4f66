#pragma once
#include "base/Exceptions.h"

#include <QString>

namespace vendaro {

// Kinds of database the program talks to.
enum class TDbDialect {
    Unknown,
    SQLite,
    SqlServer,
    SqlServerCompact, // named by saved settings; never opens on this platform
    Other,
};

// Declared data type of a query parameter; a typed NULL keeps it.
enum TFieldType {
    ftUnknown,
    ftWideString,
    ftWideMemo,
    ftInteger,
    ftSmallint,
    ftLargeint,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDateTime,
    ftBoolean,
    ftBlob,
};

enum TParamDirection { pdUnknown, pdInput, pdOutput, pdInputOutput, pdResult };

// What the user reads when another program or computer held the database
// past the busy timeout (SQLite's "database is locked").
inline QString DatabaseBusyText()
{
    return QStringLiteral("Baza danych jest zajęta przez inny program lub komputer - spróbuj ponownie za chwilę.");
}

// Whether a SQLite (extended) result code says another connection held the
// database past the wait: SQLITE_BUSY (5) with its variants. (SQLITE_LOCKED is
// a conflict inside one connection, not another program.)
inline bool IsDatabaseBusyCode(int code) { return (code & 0xff) == 5; }

// A failure of the data-access layer (the database's own message). A busy
// database always carries DatabaseBusyText(), wherever it was met; the
// driver's own words stay in DriverText().
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, int errorCode = 0, QString sql = {})
        : Exception(IsDatabaseBusyCode(errorCode) ? DatabaseBusyText() : message), FErrorCode(errorCode),
          FSql(std::move(sql)), FDriverText(std::move(message)) {}
    // The database's native code (SQLite extended result code), 0 when none.
    int ErrorCode() const { return FErrorCode; }
    const QString& Sql() const { return FSql; }
    const QString& DriverText() const { return FDriverText; }
    bool IsBusy() const { return IsDatabaseBusyCode(FErrorCode); }
    // A unique or primary key refused the row (SQLITE_CONSTRAINT_UNIQUE, _PRIMARYKEY).
    bool IsUniqueViolation() const { return FErrorCode == 2067 || FErrorCode == 1555; }

private:
    int FErrorCode;
    QString FSql;
    QString FDriverText;
};

} // namespace vendaro
