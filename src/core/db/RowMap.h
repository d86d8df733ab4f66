#pragma once
#include "platform/db/DbTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <type_traits>
#include <utility>
#include <vector>

class QDate;
class QDateTime;
class QByteArray;

namespace vendaro {

class Money;
class TDbConnection;
class TDbField;
class TDbParam;
class TDbQuery;

// What a column holds and which member type stands for it in the record.
enum class TColumnKind {
    Text,     // QString
    Memo,     // QString, a long text
    Integer,  // int
    LargeInt, // qint64
    Boolean,  // bool, stored 0/1
    Enum,     // an enumeration, stored as its integer
    Float,    // double (quantities, rates)
    Amount,   // Money, a DECIMAL(p, Scale) column
    Day,      // QDate, stored as its midnight
    DateTime, // QDateTime
    Blob,     // QByteArray
    Custom,   // a stored code or a derived value: the column's own bind and read
    Outer,    // no member: the caller binds it (the owner's id, a position)
};

enum TColumnFlag : unsigned {
    cfNone = 0,
    cfNullable = 1,     // an empty text, a zero number or amount, an empty blob bind NULL
    cfBlankAsNull = 2,  // a text of spaces and control characters only binds NULL
    cfKey = 4,          // the row's identity: left out of INSERT, the WHERE of UPDATE
    cfNoUpdate = 8,     // written by INSERT only (the owner, the company)
    cfTrimmed = 16,     // a text binds without leading and trailing spaces and control characters
    cfReadOnly = 32,    // read only: a value the SELECT computes, or one its own statement writes
};

// One column of a mapping: its name, kind and rules, and how to reach the member.
struct TColumn {
    QString Name;
    TColumnKind Kind = TColumnKind::Text;
    int Scale = 0;      // decimal places the column keeps (Amount); the longest text kept (Text, 0: any)
    unsigned Flags = cfNone;
    void* (*Member)(void* record) = nullptr;  // the member's address (every kind but Enum)
    int (*GetEnum)(const void* record) = nullptr;
    void (*SetEnum)(void* record, int value) = nullptr;
    // Custom: the record's own functions, called through the typed thunks below.
    void (*BindFn)() = nullptr;
    void (*ReadFn)() = nullptr;
    void (*BindThunk)(void (*fn)(), TDbParam& param, const void* record) = nullptr;
    void (*ReadThunk)(void (*fn)(), const TDbField& field, void* record) = nullptr;
};

// The INSERT of a row; on SQL Server with OUTPUT INSERTED.id before VALUES when
// the new identity is wanted. Parameters are the column names.
QString InsertSql(const QString& table, const QStringList& columns, TDbDialect dialect, bool returnId);

// "a = :a, b = :b" of the given columns: a statement that writes some of a
// table's columns, bound through the table's mapping.
QString SetListOf(const QStringList& columns);

// Runs an INSERT built by InsertSql(..., true) and returns the new row's id:
// OUTPUT INSERTED.id on SQL Server, last_insert_rowid() on SQLite.
qint64 ExecInsertReturningId(TDbQuery& query);

// The day of a stored date-time, read straight from its text when it has the
// stored form (no local date-time is built for each value of a long list).
QDate ReadDay(const TDbField& field);

// The rules of the mapping for a custom column's bind: the same NULLs, the same
// rounding of amounts, the same dates as the declared kinds.
void BindTextValue(TDbParam& param, const QString& value, unsigned flags = cfNone, bool memo = false,
                   int maxLength = 0);
void BindIntegerValue(TDbParam& param, int value, unsigned flags = cfNone);
void BindFloatValue(TDbParam& param, double value, unsigned flags = cfNone);
void BindAmountValue(TDbParam& param, const Money& value, int scale, unsigned flags = cfNone);
void BindDayValue(TDbParam& param, const QDate& value);
void BindDateTimeValue(TDbParam& param, const QDateTime& value);
// A NULL read as 0, a DECIMAL as its exact value.
Money ReadAmountValue(const TDbField& field);

// A table's columns declared once against its record; the one place where a
// record's members meet the statement's parameters and the row's fields.
// Amounts bind rounded to the column's scale (halves away from zero, as SQL
// Server stores them) and read back as exact decimals at four places; days
// bind as their midnight, date-times as "yyyy-mm-dd hh:mm:ss.zzz"; a zero
// date binds NULL.
class TRowMapping {
public:
    const std::vector<TColumn>& Columns() const { return FColumns; }
    const TColumn* Find(QStringView name) const;

    // Names of the columns, e.g. for a SELECT list: "id, nazwa, kwota".
    QString ColumnList(const QString& alias = {}) const;
    // Columns written by INSERT (the key left out), then `extra` columns the caller binds.
    QStringList InsertColumns(const QStringList& extra = {}) const;
    QString InsertSql(const QString& table, TDbDialect dialect, bool returnId, const QStringList& extra = {}) const;
    // "UPDATE table SET a = :a, ... WHERE key = :key"; `where` replaces the key condition.
    QString UpdateSql(const QString& table, const QString& where = {}) const;
    // "a = :a, b = :b": the columns an UPDATE writes, for a statement that adds its own.
    QString SetList() const;

    // Binds every parameter of the statement that names a column; others are left alone.
    void BindRecord(TDbQuery& query, const void* record) const;
    // Reads every column the current row has; members of absent columns stay as they were.
    void ReadRecord(const TDbQuery& query, void* record) const;
    // The field of each column in the query's result (-1 when absent), found
    // once for a result of many rows, and the read by those positions.
    std::vector<int> FieldIndexes(const TDbQuery& query) const;
    void ReadRecord(const TDbQuery& query, const std::vector<int>& indexes, void* record) const;

    // Inserts the record; the new row's id (0 when not asked for).
    qint64 InsertRecord(TDbConnection& connection, const QString& table, const void* record, bool returnId) const;
    // Updates the record's row by its key; the rows changed.
    int UpdateRecord(TDbConnection& connection, const QString& table, const void* record) const;

protected:
    void Add(TColumn column);

private:
    std::vector<TColumn> FColumns;
    QHash<QString, int> FIndex; // lower-case name -> column
    QStringList FInsertColumns;
    // Unique to these columns (a new one with every column added): the key
    // of the statements' kept bind plans, which an address is not (a mapping
    // on the stack can take the place of another).
    quint64 FSerial = 0;
};

// The typed face of a mapping: columns are declared by member, e.g.
//   TRowMap<TLine> map;
//   map.Key<&TLine::Id>(u"id").Text<&TLine::Name>(u"nazwa")
//      .Amount<&TLine::Net>(u"wartosc_netto", 2).Day<&TLine::SaleDate>(u"data_sprzedazy", cfNullable);
// Each column instantiates one small accessor; the work is done once, out of line.
template <class R>
class TRowMap : public TRowMapping {
public:
    // Members are named by a path: one member pointer, or a member of a member,
    // e.g. Text<&TEntry::Party, &TParty::Name>(u"nazwa").
    template <auto... M> TRowMap& Key(const QString& name) { return Put<int, M...>(name, TColumnKind::Integer, 0, cfKey); }
    // A text; `maxLength` cuts a longer one (after trimming with cfTrimmed).
    template <auto... M> TRowMap& Text(const QString& name, unsigned flags = cfNone, int maxLength = 0) { return Put<QString, M...>(name, TColumnKind::Text, maxLength, flags); }
    template <auto... M> TRowMap& Memo(const QString& name, unsigned flags = cfNone) { return Put<QString, M...>(name, TColumnKind::Memo, 0, flags); }
    template <auto... M> TRowMap& Integer(const QString& name, unsigned flags = cfNone) { return Put<int, M...>(name, TColumnKind::Integer, 0, flags); }
    template <auto... M> TRowMap& LargeInt(const QString& name, unsigned flags = cfNone) { return Put<qint64, M...>(name, TColumnKind::LargeInt, 0, flags); }
    template <auto... M> TRowMap& Boolean(const QString& name, unsigned flags = cfNone) { return Put<bool, M...>(name, TColumnKind::Boolean, 0, flags); }
    template <auto... M> TRowMap& Float(const QString& name, unsigned flags = cfNone) { return Put<double, M...>(name, TColumnKind::Float, 0, flags); }
    template <auto... M> TRowMap& Amount(const QString& name, int scale, unsigned flags = cfNone) { return Put<Money, M...>(name, TColumnKind::Amount, scale, flags); }
    template <auto... M> TRowMap& Day(const QString& name, unsigned flags = cfNone) { return Put<QDate, M...>(name, TColumnKind::Day, 0, flags); }
    template <auto... M> TRowMap& DateTime(const QString& name, unsigned flags = cfNone) { return Put<QDateTime, M...>(name, TColumnKind::DateTime, 0, flags); }
    template <auto... M> TRowMap& Blob(const QString& name, unsigned flags = cfNone) { return Put<QByteArray, M...>(name, TColumnKind::Blob, 0, flags); }
    template <auto... M> TRowMap& Enum(const QString& name, unsigned flags = cfNone)
    {
        using T = std::remove_cvref_t<decltype(Reach<M...>(std::declval<R&>()))>;
        static_assert(std::is_enum_v<T>, "Enum() maps an enumeration member");
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Enum;
        c.Flags = flags;
        c.GetEnum = [](const void* r) { return int(Reach<M...>(*static_cast<R*>(const_cast<void*>(r)))); };
        c.SetEnum = [](void* r, int v) { Reach<M...>(*static_cast<R*>(r)) = static_cast<T>(v); };
        Add(std::move(c));
        return *this;
    }
    // A column whose stored value is not a member as it stands (a code of an
    // enumeration, a value the record derives): its bind and its read, side by
    // side. A null `read` leaves the column to whoever reads the row.
    using TBindFn = void (*)(TDbParam& param, const R& record);
    using TReadFn = void (*)(const TDbField& field, R& record);
    // A column of the row the record does not hold (the owner's id, a position):
    // in its place in the statements, bound by the caller, never read.
    TRowMap& Outer(const QString& name, unsigned flags = cfNone)
    {
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Outer;
        c.Flags = flags;
        Add(std::move(c));
        return *this;
    }
    TRowMap& Custom(const QString& name, TBindFn bind, TReadFn read, unsigned flags = cfNone)
    {
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Custom;
        c.Flags = flags;
        c.BindFn = reinterpret_cast<void (*)()>(bind);
        c.ReadFn = reinterpret_cast<void (*)()>(read);
        c.BindThunk = [](void (*fn)(), TDbParam& p, const void* r) {
            reinterpret_cast<TBindFn>(fn)(p, *static_cast<const R*>(r));
        };
        if (read)
            c.ReadThunk = [](void (*fn)(), const TDbField& f, void* r) {
                reinterpret_cast<TReadFn>(fn)(f, *static_cast<R*>(r));
            };
        Add(std::move(c));
        return *this;
    }

    // Reads the rows of one result: the columns are looked up once.
    class TReader {
    public:
        TReader(const TRowMap& map, const TDbQuery& query) : FMap(map), FQuery(query), FIndexes(map.FieldIndexes(query)) {}
        void Read(R& record) const { FMap.ReadRecord(FQuery, FIndexes, &record); }
        R Read() const
        {
            R record{};
            Read(record);
            return record;
        }

    private:
        const TRowMap& FMap;
        const TDbQuery& FQuery;
        std::vector<int> FIndexes;
    };
    TReader Reader(const TDbQuery& query) const { return TReader(*this, query); }

    void Bind(TDbQuery& query, const R& record) const { BindRecord(query, &record); }
    void Read(const TDbQuery& query, R& record) const { ReadRecord(query, &record); }
    R Read(const TDbQuery& query) const
    {
        R record{};
        ReadRecord(query, &record);
        return record;
    }
    qint64 Insert(TDbConnection& connection, const QString& table, const R& record, bool returnId = true) const
    {
        return InsertRecord(connection, table, &record, returnId);
    }
    int Update(TDbConnection& connection, const QString& table, const R& record) const
    {
        return UpdateRecord(connection, table, &record);
    }

private:
    template <auto M, auto... Rest, class O>
    static auto& Reach(O& object)
    {
        if constexpr (sizeof...(Rest) == 0)
            return object.*M;
        else
            return Reach<Rest...>(object.*M);
    }

    template <class T, auto... M>
    TRowMap& Put(const QString& name, TColumnKind kind, int scale, unsigned flags)
    {
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(Reach<M...>(std::declval<R&>()))>, T>,
                      "the member's type does not match the column's kind");
        TColumn c;
        c.Name = name;
        c.Kind = kind;
        c.Scale = scale;
        c.Flags = flags;
        c.Member = [](void* r) -> void* { return &Reach<M...>(*static_cast<R*>(r)); };
        Add(std::move(c));
        return *this;
    }
};

// A table's mapping declared on first use and kept:
//   return DeclaredRowMap<TLine>([](TRowMap<TLine>& m) { m.Key<&TLine::Id>(u"id").Text<...>(...); });
// Each call site keeps its own mapping.
template <class R, class F>
const TRowMap<R>& DeclaredRowMap(F declare)
{
    static const TRowMap<R> map = [&] {
        TRowMap<R> m;
        declare(m);
        return m;
    }();
    return map;
}

} // namespace vendaro
