/*
 * Turns a list of declared columns into INSERT and UPDATE texts, binds a record's members to the
 * parameters and reads result fields back into the members. Columns are added first; the SQL
 * builders then pick among them by their flags, and each parameter bears its column's name, which
 * is how BindRecord finds the member for it. Records pass through as void pointers, so a mapping
 * must be used only with the record type it was declared for. The Bind...Value functions hold the
 * rules for NULL, rounding and zero dates, shared by declared and custom columns.
 */
#include "core/db/RowMap.h"

#include "base/Format.h"
#include "base/Money.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QByteArray>
#include <QDateTime>
#include <atomic>

namespace vendaro {

// With columns a and b on SQL Server and returnId set, this gives "INSERT INTO t (a, b) OUTPUT
// INSERTED.id VALUES (:a, :b)". Names enter the text as they stand; only values travel as
// parameters. The identity column must be called id.
QString InsertSql(const QString& table, const QStringList& columns, TDbDialect dialect, bool returnId)
{
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                  + u')';
    if (returnId && dialect == TDbDialect::SqlServer)
        sql += QStringLiteral(" OUTPUT INSERTED.id");
    sql += QStringLiteral(" VALUES (");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += u':' + columns[i];
    }
    return sql + u')';
}

QString SetListOf(const QStringList& columns)
{
    QString set;
    for (const QString& c : columns) {
        if (!set.isEmpty())
            set += QStringLiteral(", ");
        set += c + QStringLiteral(" = :") + c;
    }
    return set;
}

qint64 ExecInsertReturningId(TDbQuery& query)
{
    // OUTPUT makes the INSERT return a row, so on SQL Server it is opened like a SELECT and the id
    // is read before Close. No returned row gives 0.
    if (query.Connection().Dialect() == TDbDialect::SqlServer) {
        query.Open();
        const qint64 id = query.Eof() ? 0 : query.Field(0).AsLargeInt();
        query.Close();
        return id;
    }
    query.ExecSQL();
    return query.LastInsertId();
}

QDate ReadDay(const TDbField& field)
{
    if (field.Kind() != TDbValueKind::Text)
        return field.AsDate();
    const QString s = field.AsString();
    // Gives -1 at the first character that is no digit. It does not test the length, so the size
    // check below must come before any call.
    auto digits = [&](int pos, int len) {
        int v = 0;
        for (int i = pos; i < pos + len; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return field.AsDate();
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return field.AsDate();
    // "2024-03-05 00:00:00" gives 5 March 2024, the time being ignored. A well-shaped but
    // impossible day such as "2024-02-30" gives an invalid QDate here, with no second try through
    // AsDate.
    return QDate(y, m, d);
}

// ---- the mapping ---------------------------------------------------------------------------

void TRowMapping::Add(TColumn column)
{
    const QString key = column.Name.toLower();
    // Checked before anything is stored, so a refused column leaves the mapping as it was. "Id"
    // and "id" count as the same column.
    if (FIndex.contains(key))
        throw EDatabaseError(Format(QStringLiteral("Kolumna %s jest zadeklarowana dwa razy."), column.Name));
    FIndex.insert(key, int(FColumns.size()));
    if (!(column.Flags & (cfKey | cfReadOnly)))
        FInsertColumns << column.Name;
    FColumns.push_back(std::move(column));
    // One counter serves the mappings of all record types. A new serial after each column keeps
    // BindRecord from reusing a plan made for the shorter list.
    static std::atomic<quint64> serials{0};
    FSerial = ++serials;
}

// The pointer leads into FColumns, so a later Add can leave it dangling.
const TColumn* TRowMapping::Find(QStringView name) const
{
    const auto it = FIndex.constFind(name.toString().toLower());
    return it == FIndex.cend() ? nullptr : &FColumns[size_t(*it)];
}

QString TRowMapping::ColumnList(const QString& alias) const
{
    QString out;
    for (const TColumn& c : FColumns) {
        if (!out.isEmpty())
            out += QStringLiteral(", ");
        if (!alias.isEmpty())
            out += alias + u'.';
        out += c.Name;
    }
    return out;
}

QStringList TRowMapping::InsertColumns(const QStringList& extra) const
{
    return extra.isEmpty() ? FInsertColumns : FInsertColumns + extra;
}

QString TRowMapping::InsertSql(const QString& table, TDbDialect dialect, bool returnId, const QStringList& extra) const
{
    return vendaro::InsertSql(table, InsertColumns(extra), dialect, returnId);
}

QString TRowMapping::SetList() const
{
    // Outer columns are listed too unless flagged cfNoUpdate, and the caller has to bind them.
    QStringList columns;
    for (const TColumn& c : FColumns)
        if (!(c.Flags & (cfKey | cfNoUpdate | cfReadOnly)))
            columns << c.Name;
    return SetListOf(columns);
}

// For a key id and columns nazwa and kwota the result is "UPDATE t SET nazwa = :nazwa, kwota =
// :kwota WHERE id = :id"; several keys are joined by AND.
QString TRowMapping::UpdateSql(const QString& table, const QString& where) const
{
    QString set;
    QString keys;
    for (const TColumn& c : FColumns) {
        if (c.Flags & cfKey) {
            if (!keys.isEmpty())
                keys += QStringLiteral(" AND ");
            keys += c.Name + QStringLiteral(" = :") + c.Name;
        } else if (!(c.Flags & (cfNoUpdate | cfReadOnly))) {
            if (!set.isEmpty())
                set += QStringLiteral(", ");
            set += c.Name + QStringLiteral(" = :") + c.Name;
        }
    }
    const QString condition = where.isEmpty() ? keys : where;
    // Without this stop, a mapping with no key and no given condition would yield a statement with
    // nothing after WHERE.
    if (condition.isEmpty())
        throw EDatabaseError(Format(QStringLiteral("Tabela %s nie ma klucza do zmiany wiersza."), table));
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + set + QStringLiteral(" WHERE ") + condition;
}

namespace {

// Nothing here checks T against the member: BindColumn and ReadColumn must name the type that
// TRowMap::Put asserted for the kind. Enum, Custom and Outer columns have no Member and must not
// come here.
template <class T>
const T& At(const TColumn& c, const void* record)
{
    return *static_cast<const T*>(c.Member(const_cast<void*>(record)));
}

template <class T>
T& At(const TColumn& c, void* record)
{
    return *static_cast<T*>(c.Member(record));
}

TFieldType FieldTypeOf(TColumnKind kind)
{
    switch (kind) {
    case TColumnKind::Text: return ftWideString;
    case TColumnKind::Memo: return ftWideMemo;
    case TColumnKind::Integer:
    case TColumnKind::Enum: return ftInteger;
    case TColumnKind::LargeInt: return ftLargeint;
    case TColumnKind::Boolean: return ftBoolean;
    case TColumnKind::Float: return ftFloat;
    case TColumnKind::Amount: return ftBCD;
    case TColumnKind::Day:
    case TColumnKind::DateTime: return ftDateTime;
    case TColumnKind::Blob: return ftBlob;
    case TColumnKind::Custom:
    case TColumnKind::Outer: return ftUnknown;
    }
    return ftUnknown;
}

void BindColumn(TDbParam& p, const TColumn& c, const void* record)
{
    const bool nullable = c.Flags & cfNullable;
    const TFieldType type = FieldTypeOf(c.Kind);
    switch (c.Kind) {
    case TColumnKind::Text:
    case TColumnKind::Memo:
        BindTextValue(p, At<QString>(c, record), c.Flags, c.Kind == TColumnKind::Memo, c.Scale);
        return;
    case TColumnKind::Integer: BindIntegerValue(p, At<int>(c, record), c.Flags); return;
    case TColumnKind::Enum: BindIntegerValue(p, c.GetEnum(record), c.Flags); return;
    case TColumnKind::LargeInt: {
        const qint64 v = At<qint64>(c, record);
        if (nullable && v == 0)
            p.SetNull(type);
        else
            p.SetAsLargeInt(v);
        return;
    }
    case TColumnKind::Boolean: p.SetAsBoolean(At<bool>(c, record)); return;
    case TColumnKind::Float: BindFloatValue(p, At<double>(c, record), c.Flags); return;
    case TColumnKind::Amount: BindAmountValue(p, At<Money>(c, record), c.Scale, c.Flags); return;
    // Dates take no flags: the zero date binds NULL with or without cfNullable.
    case TColumnKind::Day: BindDayValue(p, At<QDate>(c, record)); return;
    case TColumnKind::Custom: c.BindThunk(c.BindFn, p, record); return;
    case TColumnKind::Outer: return; // the caller binds it
    case TColumnKind::DateTime: BindDateTimeValue(p, At<QDateTime>(c, record)); return;
    case TColumnKind::Blob: {
        const QByteArray& v = At<QByteArray>(c, record);
        if (nullable && v.isEmpty())
            p.SetNull(type);
        else
            p.SetAsBlob(v);
        return;
    }
    }
}

} // namespace

void BindTextValue(TDbParam& p, const QString& value, unsigned flags, bool memo, int maxLength)
{
    // The order matters: trim, cut, then test for NULL. The cut can leave a space at the end, as
    // "ab cd" cut to 3 becomes "ab ", and it is not trimmed again.
    QString v = flags & cfTrimmed ? TrimControl(value) : value;
    if (maxLength > 0 && v.size() > maxLength)
        v.truncate(maxLength);
    const TFieldType type = memo ? ftWideMemo : ftWideString;
    // cfBlankAsNull only tests the trimmed text: without cfTrimmed, " a " is bound with its
    // spaces. With cfNullable alone a text of spaces is a value and is kept. A null QString that
    // neither flag turns into NULL is bound as an empty text.
    if (((flags & cfNullable) && v.isEmpty()) || ((flags & cfBlankAsNull) && TrimControl(v).isEmpty()))
        p.SetNull(type);
    else if (memo)
        p.SetAsMemo(v.isNull() ? QStringLiteral("") : v);
    else
        p.SetAsString(v.isNull() ? QStringLiteral("") : v);
}

void BindIntegerValue(TDbParam& p, int v, unsigned flags)
{
    if ((flags & cfNullable) && v == 0)
        p.SetNull(ftInteger);
    else
        p.SetAsInteger(v);
}

void BindFloatValue(TDbParam& p, double v, unsigned flags)
{
    if ((flags & cfNullable) && v == 0.0) // a NaN is no zero
        p.SetNull(ftFloat);
    else
        p.SetAsFloat(v);
}

void BindAmountValue(TDbParam& p, const Money& value, int scale, unsigned flags)
{
    // SQL Server rounds to the column's scale, halves away from zero; both
    // databases get the amount already rounded so that they hold the same.
    const Money v = RoundTo(value, scale, TRoundingMode::HalfAwayFromZero);
    // Tested after rounding, so with scale 2 a nullable 0.004 becomes 0.00 and binds NULL, while
    // 0.005 becomes 0.01 and is kept.
    if ((flags & cfNullable) && v.IsZero())
        p.SetNull(ftBCD);
    else
        p.SetAsMoney(v);
}

void BindDayValue(TDbParam& p, const QDate& v)
{
    // Made once: a date-time in the local zone is dear to build for every row.
    static const QDate zero = ZeroDateTime().date();
    if (v.isValid() && v != zero)
        p.SetAsDate(v);
    else
        p.SetNull(ftDateTime);
}

void BindDateTimeValue(TDbParam& p, const QDateTime& v)
{
    // The zero date-time of the stored data is no date either; only a value
    // within a day of it (in any zone) can be it.
    static const QDate zeroDay = ZeroDateTime().date();
    // Ordinary dates are settled by the day count, which spares building the zero date-time again.
    // Within a day of it the exact moment decides: 1899-12-30 00:00 binds NULL, 1899-12-30 08:00
    // is bound as a value.
    if (v.isValid() && (qAbs(v.date().daysTo(zeroDay)) > 1 || v != ZeroDateTime()))
        p.SetAsDateTime(v);
    else
        p.SetNull(ftDateTime);
}

// AsMoney reads NULL as 0 itself: one look at the value.
Money ReadAmountValue(const TDbField& f) { return f.AsMoney(); }

namespace {

void ReadColumn(const TDbField& f, const TColumn& c, void* record)
{
    switch (c.Kind) {
    case TColumnKind::Text:
    case TColumnKind::Memo: At<QString>(c, record) = f.AsString(); return;
    case TColumnKind::Integer: At<int>(c, record) = f.AsInteger(); return;
    case TColumnKind::Enum: c.SetEnum(record, f.AsInteger()); return;
    case TColumnKind::LargeInt: At<qint64>(c, record) = f.AsLargeInt(); return;
    case TColumnKind::Boolean: At<bool>(c, record) = f.AsBoolean(); return;
    case TColumnKind::Float: At<double>(c, record) = f.IsNull() ? 0.0 : f.AsFloat(); return;
    case TColumnKind::Amount: At<Money>(c, record) = f.AsMoney(); return;
    // ReadDay makes no test for NULL of its own, so it is made here.
    case TColumnKind::Day: At<QDate>(c, record) = f.IsNull() ? QDate() : ReadDay(f); return;
    case TColumnKind::DateTime: At<QDateTime>(c, record) = f.AsDateTime(); return;
    case TColumnKind::Blob: At<QByteArray>(c, record) = f.AsBytes(); return;
    case TColumnKind::Custom:
        if (c.ReadThunk)
            c.ReadThunk(c.ReadFn, f, record);
        return;
    case TColumnKind::Outer: return;
    }
}

} // namespace

void TRowMapping::BindRecord(TDbQuery& query, const void* record) const
{
    // The column of each parameter is found once per statement: a statement
    // run for thousands of rows would otherwise hash every name of every row.
    bool found = false;
    // The plan is kept with the query under this mapping's serial and holds column positions in
    // parameter order: for :id, :kwota, :firma and the columns id, nazwa, kwota it is 0, 2, -1. A
    // -1 is left to the caller. Flags play no part, so a read-only column is bound too if the
    // statement names it.
    std::vector<int>& plan = query.BindPlan(FSerial, found);
    if (!found) {
        plan.reserve(size_t(query.ParamCount()));
        for (int i = 0; i < query.ParamCount(); ++i) {
            const QString& name = query.Param(i).Name();
            // Names are written in lower case: the exact look-up spares a copy for each parameter.
            const auto exact = FIndex.constFind(name);
            const TColumn* c = exact != FIndex.cend() ? &FColumns[size_t(*exact)] : Find(name);
            plan.push_back(c ? int(c - FColumns.data()) : -1);
        }
    }
    for (int i = 0; i < int(plan.size()); ++i)
        if (plan[size_t(i)] >= 0)
            BindColumn(query.Param(i), FColumns[size_t(plan[size_t(i)])], record);
}

void TRowMapping::ReadRecord(const TDbQuery& query, void* record) const
{
    ReadRecord(query, FieldIndexes(query), record);
}

// Outer columns get -1 even when the result has a field of that name, so they are never read.
std::vector<int> TRowMapping::FieldIndexes(const TDbQuery& query) const
{
    std::vector<int> indexes;
    indexes.reserve(FColumns.size());
    for (const TColumn& c : FColumns)
        indexes.push_back(c.Kind == TColumnKind::Outer ? -1 : query.FieldIndex(c.Name));
    return indexes;
}

// The indexes must come from this mapping and this result, since position i stands for column i.
// Columns beyond the end of the index list are skipped.
void TRowMapping::ReadRecord(const TDbQuery& query, const std::vector<int>& indexes, void* record) const
{
    for (size_t i = 0; i < FColumns.size() && i < indexes.size(); ++i)
        if (indexes[i] >= 0)
            ReadColumn(query.Field(indexes[i]), FColumns[i], record);
}

// The statement runs straight after BindRecord, leaving no moment to bind Outer columns; a mapping
// that has them needs InsertSql and BindRecord called separately.
qint64 TRowMapping::InsertRecord(TDbConnection& connection, const QString& table, const void* record,
                                 bool returnId) const
{
    TDbQuery q(connection, InsertSql(table, connection.Dialect(), returnId));
    BindRecord(q, record);
    if (returnId)
        return ExecInsertReturningId(q);
    q.ExecSQL();
    return 0;
}

int TRowMapping::UpdateRecord(TDbConnection& connection, const QString& table, const void* record) const
{
    TDbQuery q(connection, UpdateSql(table));
    BindRecord(q, record);
    // Gives 0 when no row has the record's key.
    return q.ExecSQL();
}

} // namespace vendaro
