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

// A failure of the data-access layer (the database's own message).
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, int errorCode = 0, QString sql = {})
        : Exception(std::move(message)), FErrorCode(errorCode), FSql(std::move(sql)) {}
    // The database's native code (SQLite extended result code), 0 when none.
    int ErrorCode() const { return FErrorCode; }
    const QString& Sql() const { return FSql; }

private:
    int FErrorCode;
    QString FSql;
};

} // namespace vendaro
