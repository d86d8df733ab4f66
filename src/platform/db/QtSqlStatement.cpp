// Statements for the databases reached through Qt's drivers (SQL Server over
// ODBC). Placeholders are sent positionally; a name used twice is bound at
// each of its places.
#include "platform/db/DbConnection.h"
#include "base/Money.h"
#include "platform/db/DbStatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vendaro {

namespace {

// A null still goes over with a type, so that the driver can declare the parameter to the server.
// Booleans and small integers share int, and a data type not listed becomes a null string.
QVariant TypedNull(TFieldType type)
{
    switch (type) {
    case ftInteger:
    case ftSmallint:
    case ftBoolean: return QVariant(QMetaType::fromType<int>());
    case ftLargeint: return QVariant(QMetaType::fromType<qlonglong>());
    case ftFloat: return QVariant(QMetaType::fromType<double>());
    case ftDateTime: return QVariant(QMetaType::fromType<QDateTime>());
    case ftBlob: return QVariant(QMetaType::fromType<QByteArray>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

// The null test comes first, so the later checks see a real value. A QDate is widened only when
// the parameter itself is declared ftDateTime; under another data type it passes unchanged.
QVariant DriverValue(const TDbParam& p)
{
    if (p.IsNull())
        return TypedNull(p.DataType());
    const QVariant& v = p.Value();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().ToString(); // the server converts the exact text to its decimal
    if (v.metaType().id() == QMetaType::QDate && p.DataType() == ftDateTime)
        return QDateTime(v.toDate(), QTime(0, 0)); // a day goes over as its local midnight, as always
    return v;
}

// Prepared once in the constructor, then run by Bind and Execute as often as needed. The value
// getters read the row FQuery stands on, so they hold good only after Execute or Next returned
// true.
class TQtSqlStatement final : public TDbStatement {
public:
    TQtSqlStatement(TDbConnection& connection, const TSqlPlaceholders& sql)
        : FDb(connection.Database()), FQuery(FDb), FPlaceholders(sql)
    {
        // This has to come before prepare to take effect. Rows are then read once from first to
        // last, and the driver need not keep those already passed.
        FQuery.setForwardOnly(true);
        if (!FQuery.prepare(sql.Positional))
            throw EDatabaseError(FQuery.lastError().text(), 0, sql.Sql);
    }

    void Bind(const std::vector<TDbParam>& params) override
    {
        // For ":a, :b, :a" Positions is 0, 1, 0, so places 0 and 2 both get params[0] and place 1
        // gets params[1]. The params must therefore follow the order of Names and cover each of
        // them.
        for (size_t i = 0; i < FPlaceholders.Positions.size(); ++i)
            FQuery.bindValue(int(i), DriverValue(params[size_t(FPlaceholders.Positions[i])]));
    }

    bool Execute() override
    {
        if (!FQuery.exec())
            throw EDatabaseError(FQuery.lastError().text(), 0, FPlaceholders.Sql);
        // Qt defines no affected count for a SELECT, so 0 is stored for it.
        FRowsAffected = FQuery.isSelect() ? 0 : FQuery.numRowsAffected();
        // Column count and names come from this copy, so they are there even when the result has
        // no rows.
        FRecord = FQuery.record();
        // After exec the query stands before the first row, and this step moves onto it. True
        // means a row is ready to read before Next is called.
        return FQuery.isSelect() && FQuery.next();
    }

    bool Next() override { return FQuery.next(); }
    int ColumnCount() const override { return FRecord.count(); }
    QString ColumnName(int i) const override { return FRecord.fieldName(i); }

    TDbValueKind Kind(int i) const override
    {
        const QVariant v = FQuery.value(i);
        // A null can still carry its column's type, such as int, so it is tested before the type.
        if (v.isNull())
            return TDbValueKind::Null;
        switch (v.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return TDbValueKind::Integer;
        case QMetaType::Double:
        case QMetaType::Float: return TDbValueKind::Float;
        case QMetaType::QByteArray: return TDbValueKind::Blob;
        default: return TDbValueKind::Text; // dates too, in the stored text form
        }
    }

    qint64 Int64(int i) const override { return FQuery.value(i).toLongLong(); }
    double Double(int i) const override { return FQuery.value(i).toDouble(); }
    QString Text(int i) const override
    {
        const QVariant v = FQuery.value(i);
        if (v.metaType().id() == QMetaType::QDateTime)
            return SqliteDateTimeText(v.toDateTime());
        // A plain date gets a midnight time, so 2024-03-05 reads as "2024-03-05 00:00:00.000",
        // like a date with time.
        if (v.metaType().id() == QMetaType::QDate)
            return SqliteDateTimeText(QDateTime(v.toDate(), QTime(0, 0)));
        return v.toString();
    }
    QByteArray Blob(int i) const override { return FQuery.value(i).toByteArray(); }
    int RowsAffected() const override { return FRowsAffected; }

    qint64 LastInsertId() override
    {
        // Each ODBC execution is its own batch, so SCOPE_IDENTITY() is gone by
        // now; @@IDENTITY of the session is the row just inserted.
        QSqlQuery q(FDb);
        // A session that has inserted no identity gives NULL, which reads as 0 just like a failed
        // query.
        if (q.exec(QStringLiteral("SELECT CAST(@@IDENTITY AS BIGINT)")) && q.next())
            return q.value(0).toLongLong();
        return 0;
    }

    // Frees the result but keeps the statement prepared, so it can be bound and run again.
    void Reset() override { FQuery.finish(); }

private:
    // Declared before FQuery, which is constructed from it.
    QSqlDatabase FDb;
    QSqlQuery FQuery;
    TSqlPlaceholders FPlaceholders;
    QSqlRecord FRecord;
    int FRowsAffected = 0;
};

} // namespace

std::unique_ptr<TDbStatement> CreateQtSqlStatement(TDbConnection& connection, const TSqlPlaceholders& sql)
{
    return std::make_unique<TQtSqlStatement>(connection, sql);
}

} // namespace vendaro
