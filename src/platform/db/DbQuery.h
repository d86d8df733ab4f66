#pragma once
#include "base/MoneyFwd.h"
#include "platform/db/DbTypes.h"
#include "platform/db/LocalDateTimes.h"
#include "platform/db/SqlPlaceholders.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TDbStatement;

// One named parameter of a query: its declared type and its value.
// A parameter is Empty until something is assigned; Null is a value.
class TDbParam {
public:
    enum class TState { Empty, Null, Value };

    explicit TDbParam(QString name) : FName(std::move(name)) {}

    const QString& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType type) { FDataType = type; }
    TParamDirection Direction() const { return FDirection; }
    void SetDirection(TParamDirection direction) { FDirection = direction; }
    TState State() const { return FState; }
    bool IsNull() const { return FState != TState::Value; }
    const QVariant& Value() const { return FValue; }

    // Typed assignment: declares the type and binds the value.
    void SetAsString(const QString& v) { Set(ftWideString, v); }
    void SetAsMemo(const QString& v) { Set(ftWideMemo, v); }
    void SetAsInteger(int v) { Set(ftInteger, v); }
    void SetAsSmallInt(qint16 v) { Set(ftSmallint, int(v)); }
    void SetAsLargeInt(qint64 v) { Set(ftLargeint, v); }
    void SetAsFloat(double v) { Set(ftFloat, v); }
    void SetAsMoney(Money v);
    void SetAsBCD(Money v);
    void SetAsDateTime(const QDateTime& v) { Set(ftDateTime, v); }
    // A day keeps its date: the statement makes its local midnight when it
    // binds it, with the zone's offset found once per day, not per value.
    void SetAsDate(const QDate& v) { Set(ftDateTime, v); }
    void SetAsBoolean(bool v) { Set(ftBoolean, v ? 1 : 0); }
    void SetAsBlob(const QByteArray& v) { Set(ftBlob, v); }
    // A typed NULL: the type is declared, the value is NULL.
    void SetNull(TFieldType type) { FDataType = type; FValue = QVariant(); FState = TState::Null; }
    // An untyped value: the type comes from the variant; an invalid variant is NULL.
    void SetValue(const QVariant& v) { FValue = v; FState = v.isNull() ? TState::Null : TState::Value; }
    // Back to Empty, keeping the declared type.
    void Clear() { FValue = QVariant(); FState = TState::Empty; }

    // Never given a value and no type declared: the guard refuses to run it.
    bool IsUnset() const
    {
        return (FDirection == pdUnknown || FDirection == pdInput || FDirection == pdInputOutput)
            && FDataType == ftUnknown && FState == TState::Empty;
    }

private:
    void Set(TFieldType type, const QVariant& v) { FDataType = type; FValue = v; FState = TState::Value; }

    QString FName;
    TFieldType FDataType = ftUnknown;
    TParamDirection FDirection = pdUnknown;
    TState FState = TState::Empty;
    QVariant FValue;
};

// Storage class of a value read from the current row.
enum class TDbValueKind { Null, Integer, Float, Text, Blob };

// One column of the current row; valid while the query stays on that row.
class TDbField {
public:
    TDbField(const TDbQuery* query, int index) : FQuery(query), FIndex(index) {}

    QString FieldName() const;
    bool IsNull() const;
    TDbValueKind Kind() const;
    QVariant Value() const;
    QString AsString() const;   // NULL gives ""
    int AsInteger() const;      // NULL gives 0
    qint64 AsLargeInt() const;
    double AsFloat() const;
    Money AsMoney() const;      // exact; decimals beyond four round half to even
    QDateTime AsDateTime() const; // NULL or unreadable gives an invalid value
    QDate AsDate() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;

private:
    const TDbQuery* FQuery;
    int FIndex;
};

// One parameterised SQL statement on a connection. Named placeholders (":name")
// are found by the query itself; one name used twice is one parameter.
class TDbQuery {
public:
    explicit TDbQuery(TDbConnection& connection, const QString& sql = {});
    ~TDbQuery();
    TDbQuery(const TDbQuery&) = delete;
    TDbQuery& operator=(const TDbQuery&) = delete;

    TDbConnection& Connection() const;
    // Closes the query and replaces its parameters by those of the new text.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return FPlaceholders.Sql; }

    int ParamCount() const { return int(FParams.size()); }
    TDbParam& Param(int index) { return FParams.at(size_t(index)); }
    const TDbParam& Param(int index) const { return FParams.at(size_t(index)); }
    bool HasParam(QStringView name) const { return FPlaceholders.IndexOf(name) >= 0; }
    // The parameter, or nullptr when the statement has no such name (case ignored).
    TDbParam* FindParam(QStringView name);
    // The parameter; raises EDatabaseError when the statement has no such name.
    TDbParam& ParamByName(QStringView name);
    // Names of parameters never given a value nor a type, in statement order.
    QStringList UnsetParamNames() const;
    void ClearParams();

    // Runs a statement that returns rows and stands on the first one.
    void Open();
    // Runs a statement; the number of rows it changed.
    int ExecSQL();
    void Close();
    bool Active() const { return FActive; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FActive && FEof && FRowIndex == 0; }
    void Next();

    int FieldCount() const;
    QString FieldName(int index) const;
    TDbField Field(int index) const;
    // Raises EDatabaseError when the row has no such column (case ignored).
    TDbField FieldByName(QStringView name) const;
    int FieldIndex(QStringView name) const; // -1 when absent

    int RowsAffected() const { return FRowsAffected; }
    // The identity of the row the last INSERT created, per dialect.
    qint64 LastInsertId() const { return FLastInsertId; }

    // Runs before every execution on every thread (the unset-parameter guard).
    using TExecuteHook = void (*)(const TDbQuery&);
    static void SetExecuteHook(TExecuteHook hook);

    // What a binder (a row mapping, named by a number unique to its columns)
    // worked out once about this statement's parameters, kept with the
    // statement's text: a statement run for many rows then finds its columns
    // once. Empty until the binder stores it; a new text clears it.
    std::vector<int>& BindPlan(quint64 binder, bool& found);

private:
    friend class TDbField;
    friend class TDbConnection;

    void Run(bool expectRows);
    void Detach(); // the connection closes or dies
    TDbStatement& Statement() const;

    TDbConnection* FConnection;
    TSqlPlaceholders FPlaceholders;
    QString FKeyword; // first keyword of the statement, upper case
    std::vector<TDbParam> FParams;
    std::unique_ptr<TDbStatement> FStatement;
    bool FActive = false;
    bool FEof = true;
    qint64 FRowIndex = 0;
    int FRowsAffected = 0;
    qint64 FLastInsertId = 0;
    QStringList FFieldNames;
    QHash<QString, int> FFieldIndex;
    mutable TLocalDateTimes FLocalTimes; // the zone's offset per day, for this query's reads
    std::vector<std::pair<quint64, std::vector<int>>> FBindPlans;
};

} // namespace vendaro
