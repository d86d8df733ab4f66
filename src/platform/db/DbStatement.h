#pragma once
// Internal to the database layer: one prepared statement of a driver.
#include "platform/db/DbQuery.h"

namespace vendaro {

class TDbStatement {
public:
    virtual ~TDbStatement() = default;
    virtual void Bind(const std::vector<TDbParam>& params) = 0;
    // Runs the statement; true when a row is current.
    virtual bool Execute() = 0;
    virtual bool Next() = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int index) const = 0;
    virtual TDbValueKind Kind(int index) const = 0;
    virtual qint64 Int64(int index) const = 0;
    virtual double Double(int index) const = 0;
    virtual QString Text(int index) const = 0;
    virtual QByteArray Blob(int index) const = 0;
    virtual int RowsAffected() const = 0;
    virtual qint64 LastInsertId() = 0;
    // Ends the current run; the statement can run again.
    virtual void Reset() = 0;
};

// Text of a date-time as stored on SQLite: "yyyy-mm-dd hh:mm:ss.zzz".
QString SqliteDateTimeText(const QDateTime& value);
// Reads the stored forms back: "yyyy-mm-dd hh:mm:ss.zzz", without fraction or
// seconds, with "T", or a bare date (its midnight). False on anything else.
bool ParseSqliteDateTime(QStringView text, QDate& date, QTime& time);

std::unique_ptr<TDbStatement> CreateSqliteStatement(TDbConnection& connection, const TSqlPlaceholders& sql);
std::unique_ptr<TDbStatement> CreateQtSqlStatement(TDbConnection& connection, const TSqlPlaceholders& sql);

} // namespace vendaro
