#pragma once
#include "platform/db/DbTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <type_traits>
#include <vector>

class QDate;
class QDateTime;
class QByteArray;

namespace vendaro {

class Money;
class TDbConnection;
class TDbField;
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
};

enum TColumnFlag : unsigned {
    cfNone = 0,
    cfNullable = 1,     // an empty text, a zero number or amount, an empty blob bind NULL
    cfBlankAsNull = 2,  // a text of spaces and control characters only binds NULL
    cfKey = 4,          // the row's identity: left out of INSERT, the WHERE of UPDATE
    cfNoUpdate = 8,     // written by INSERT only (the owner, the company)
};

// One column of a mapping: its name, kind and rules, and how to reach the member.
struct TColumn {
    QString Name;
    TColumnKind Kind = TColumnKind::Text;
    int Scale = 0;      // decimal places the column keeps (Amount)
    unsigned Flags = cfNone;
    void* (*Member)(void* record) = nullptr;  // the member's address (every kind but Enum)
    int (*GetEnum)(const void* record) = nullptr;
    void (*SetEnum)(void* record, int value) = nullptr;
};

// The INSERT of a row; on SQL Server with OUTPUT INSERTED.id before VALUES when
// the new identity is wanted. Parameters are the column names.
QString InsertSql(const QString& table, const QStringList& columns, TDbDialect dialect, bool returnId);

// Runs an INSERT built by InsertSql(..., true) and returns the new row's id:
// OUTPUT INSERTED.id on SQL Server, last_insert_rowid() on SQLite.
qint64 ExecInsertReturningId(TDbQuery& query);

// The day of a stored date-time, read straight from its text when it has the
// stored form (no local date-time is built for each value of a long list).
QDate ReadDay(const TDbField& field);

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

    // Binds every parameter of the statement that names a column; others are left alone.
    void BindRecord(TDbQuery& query, const void* record) const;
    // Reads every column the current row has; members of absent columns stay as they were.
    void ReadRecord(const TDbQuery& query, void* record) const;
    // The field of each column in the query's rows, -1 where absent: found once
    // for a read of many rows, then handed to ReadRecord for each of them.
    std::vector<int> FieldIndexes(const TDbQuery& query) const;
    void ReadRecord(const TDbQuery& query, void* record, const std::vector<int>& indexes) const;

    // Inserts the record; the new row's id (0 when not asked for).
    qint64 InsertRecord(TDbConnection& connection, const QString& table, const void* record, bool returnId) const;
    // Updates the record's row by its key; the rows changed.
    int UpdateRecord(TDbConnection& connection, const QString& table, const void* record) const;

protected:
    void Add(TColumn column);

private:
    std::vector<TColumn> FColumns;
    QHash<QString, int> FIndex; // lower-case name -> column
};

// The typed face of a mapping: columns are declared by member, e.g.
//   TRowMap<TLine> map;
//   map.Key<&TLine::Id>(u"id").Text<&TLine::Name>(u"nazwa")
//      .Amount<&TLine::Net>(u"wartosc_netto", 2).Day<&TLine::SaleDate>(u"data_sprzedazy", cfNullable);
// Each column instantiates one small accessor; the work is done once, out of line.
template <class R>
class TRowMap : public TRowMapping {
public:
    template <auto M> TRowMap& Key(const QString& name) { return Put<M, int>(name, TColumnKind::Integer, 0, cfKey); }
    template <auto M> TRowMap& Text(const QString& name, unsigned flags = cfNone) { return Put<M, QString>(name, TColumnKind::Text, 0, flags); }
    template <auto M> TRowMap& Memo(const QString& name, unsigned flags = cfNone) { return Put<M, QString>(name, TColumnKind::Memo, 0, flags); }
    template <auto M> TRowMap& Integer(const QString& name, unsigned flags = cfNone) { return Put<M, int>(name, TColumnKind::Integer, 0, flags); }
    template <auto M> TRowMap& LargeInt(const QString& name, unsigned flags = cfNone) { return Put<M, qint64>(name, TColumnKind::LargeInt, 0, flags); }
    template <auto M> TRowMap& Boolean(const QString& name, unsigned flags = cfNone) { return Put<M, bool>(name, TColumnKind::Boolean, 0, flags); }
    template <auto M> TRowMap& Float(const QString& name, unsigned flags = cfNone) { return Put<M, double>(name, TColumnKind::Float, 0, flags); }
    template <auto M> TRowMap& Amount(const QString& name, int scale, unsigned flags = cfNone) { return Put<M, Money>(name, TColumnKind::Amount, scale, flags); }
    template <auto M> TRowMap& Day(const QString& name, unsigned flags = cfNone) { return Put<M, QDate>(name, TColumnKind::Day, 0, flags); }
    template <auto M> TRowMap& DateTime(const QString& name, unsigned flags = cfNone) { return Put<M, QDateTime>(name, TColumnKind::DateTime, 0, flags); }
    template <auto M> TRowMap& Blob(const QString& name, unsigned flags = cfNone) { return Put<M, QByteArray>(name, TColumnKind::Blob, 0, flags); }
    template <auto M> TRowMap& Enum(const QString& name, unsigned flags = cfNone)
    {
        using T = MemberType<M>;
        static_assert(std::is_enum_v<T>, "Enum() maps an enumeration member");
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Enum;
        c.Flags = flags;
        c.GetEnum = [](const void* r) { return int(static_cast<const R*>(r)->*M); };
        c.SetEnum = [](void* r, int v) { static_cast<R*>(r)->*M = static_cast<T>(v); };
        Add(std::move(c));
        return *this;
    }

    void Bind(TDbQuery& query, const R& record) const { BindRecord(query, &record); }
    void Read(const TDbQuery& query, R& record) const { ReadRecord(query, &record); }
    R Read(const TDbQuery& query) const
    {
        R record{};
        ReadRecord(query, &record);
        return record;
    }
    R Read(const TDbQuery& query, const std::vector<int>& indexes) const
    {
        R record{};
        ReadRecord(query, &record, indexes);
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
    template <class P> struct TMember;
    template <class T> struct TMember<T R::*> { using Type = T; };
    template <auto M> using MemberType = typename TMember<decltype(M)>::Type;

    template <auto M, class T>
    TRowMap& Put(const QString& name, TColumnKind kind, int scale, unsigned flags)
    {
        static_assert(std::is_same_v<MemberType<M>, T>, "the member's type does not match the column's kind");
        TColumn c;
        c.Name = name;
        c.Kind = kind;
        c.Scale = scale;
        c.Flags = flags;
        c.Member = [](void* r) -> void* { return &(static_cast<R*>(r)->*M); };
        Add(std::move(c));
        return *this;
    }
};

} // namespace vendaro
