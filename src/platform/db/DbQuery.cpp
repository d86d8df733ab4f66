/*
 * Runs parameterised SQL on a connection and converts the values of the current row to the type
 * the caller asks for. Setting the text finds the placeholders and builds one parameter per name.
 * A run binds those parameters to a driver statement, which is created on the first run and kept
 * until the text changes or the query is detached. A field holds just the query and a column
 * number, so it reads whatever row the query stands on when called. Assign parameters before the
 * run, and read fields before moving on or closing.
 */
#include "platform/db/DbQuery.h"
#include "base/Format.h"
#include "base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbStatement.h"

#include <cmath>
#include <atomic>

namespace vendaro {

namespace {

// Shared by all queries of the process and atomic because it may be replaced while another thread
// is in Run. Null means no hook.
std::atomic<TDbQuery::TExecuteHook> gExecuteHook{nullptr};

} // namespace

// ---- TDbParam -------------------------------------------------------------

void TDbParam::SetAsMoney(Money v) { Set(ftCurrency, QVariant::fromValue(v)); }
// Binds the same Money variant as SetAsMoney; just the declared type differs.
void TDbParam::SetAsBCD(Money v) { Set(ftBCD, QVariant::fromValue(v)); }

// ---- TDbQuery -------------------------------------------------------------

TDbQuery::TDbQuery(TDbConnection& connection, const QString& sql) : FConnection(&connection)
{
    connection.CheckThread();
    connection.RegisterQuery(this);
    if (!sql.isEmpty())
        SetSQL(sql);
}

TDbQuery::~TDbQuery()
{
    FStatement.reset();
    if (FConnection)
        FConnection->UnregisterQuery(this);
}

TDbConnection& TDbQuery::Connection() const
{
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Połączenie z bazą danych zostało zamknięte."));
    return *FConnection;
}

// Keeps FParams parallel to FPlaceholders.Names, so an index found by name fits both. Pointers and
// references to the old parameters and bind plans dangle after this call.
void TDbQuery::SetSQL(const QString& sql)
{
    Close();
    FStatement.reset();
    FPlaceholders = ParseSqlPlaceholders(sql);
    FKeyword = FPlaceholders.Keyword;
    FParams.clear();
    FBindPlans.clear();
    FParams.reserve(size_t(FPlaceholders.Names.size()));
    for (const QString& name : std::as_const(FPlaceholders.Names))
        FParams.emplace_back(name);
}

TDbParam* TDbQuery::FindParam(QStringView name)
{
    const int i = FPlaceholders.IndexOf(name);
    return i < 0 ? nullptr : &FParams[size_t(i)];
}

TDbParam& TDbQuery::ParamByName(QStringView name)
{
    if (TDbParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(Format("Zapytanie nie ma parametru :%s.", name.toString()), 0, SQL());
}

QStringList TDbQuery::UnsetParamNames() const
{
    QStringList names;
    for (const TDbParam& p : FParams)
        if (p.IsUnset())
            names << p.Name();
    return names;
}

// The declared type survives, so a parameter once set as an integer is Empty afterwards but not
// reported by UnsetParamNames.
void TDbQuery::ClearParams()
{
    for (TDbParam& p : FParams)
        p.Clear();
}

TDbStatement& TDbQuery::Statement() const
{
    if (!FStatement)
        throw EDatabaseError(QStringLiteral("Zapytanie nie jest otwarte."), 0, SQL());
    return *FStatement;
}

// Leaves the query active on its first row, or at Eof when there is none. If the hook, Bind or
// Execute throws, the query stays inactive, as Close left it.
void TDbQuery::Run(bool expectRows)
{
    TDbConnection& connection = Connection();
    connection.CheckThread();
    if (!connection.IsOpen())
        throw EDatabaseError(QStringLiteral("Połączenie z bazą danych nie jest otwarte."), 0, SQL());
    Close();
    // The hook runs before the driver statement is created or bound, so a hook that throws stops
    // the run without anything being executed.
    if (auto hook = gExecuteHook.load(std::memory_order_relaxed))
        hook(*this);
    // Later runs of the same text skip this step and just bind new values.
    if (!FStatement) {
        FStatement = connection.Dialect() == TDbDialect::SQLite ? CreateSqliteStatement(connection, FPlaceholders)
                                                                 : CreateQtSqlStatement(connection, FPlaceholders);
    }
    FStatement->Bind(FParams);
    const bool hasRow = FStatement->Execute();
    FRowsAffected = FStatement->RowsAffected();
    FRowIndex = 0;
    FActive = true;
    FEof = !hasRow;
    if (expectRows || hasRow) {
        const int n = FStatement->ColumnCount();
        // Names and their index are kept between runs and compared rather than rebuilt, so a query
        // repeated many times does not hash its column names each time. The comparison is still
        // needed: the same text can return other columns once a table has changed.
        if (FFieldNames.size() != n) {
            FFieldNames.clear();
            FFieldIndex.clear();
            for (int i = 0; i < n; ++i) {
                const QString name = FStatement->ColumnName(i);
                FFieldNames << name;
                FFieldIndex.insert(name.toLower(), i); // first of equal names wins
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const QString name = FStatement->ColumnName(i);
                if (FFieldNames[i] != name) {
                    FFieldNames[i] = name;
                    FFieldIndex.clear();
                    // Counts down because insert overwrites: for columns id, name, id the key "id"
                    // gets 2 first and then 0, so the leftmost column is found.
                    for (int k = n - 1; k >= 0; --k)
                        FFieldIndex.insert(FFieldNames[k].toLower(), k);
                }
            }
        }
    }
    // An INSERT that hands back a row leaves FLastInsertId at its earlier value.
    if (FKeyword == u"INSERT" && !hasRow)
        FLastInsertId = FStatement->LastInsertId();
    if (FKeyword == u"CREATE" || FKeyword == u"ALTER" || FKeyword == u"DROP")
        connection.NotifySchemaChanged();
}

void TDbQuery::Open() { Run(true); }

int TDbQuery::ExecSQL()
{
    Run(false);
    // Rows of a statement run for its effect are not read; step through them so
    // that a RETURNING or a data-changing statement completes.
    while (!FEof)
        Next();
    const int affected = FRowsAffected;
    Close();
    FRowsAffected = affected;
    return affected;
}

// Can be called repeatedly: once FActive is false the driver statement is not reset again. The
// statement, the parameters and the column names stay for the next run.
void TDbQuery::Close()
{
    if (FActive && FStatement)
        FStatement->Reset();
    FActive = false;
    FEof = true;
    FRowIndex = 0;
}

void TDbQuery::Next()
{
    if (!FActive || FEof)
        return;
    FEof = !FStatement->Next();
    // The step past the last row counts too. After reading a single row FRowIndex is 1, so IsEmpty
    // stays false at Eof; with no rows it is still 0 and IsEmpty is true.
    ++FRowIndex;
}

// Text and parameters are kept, so a later Run creates a fresh statement from them.
void TDbQuery::Detach()
{
    FActive = false;
    FEof = true;
    FStatement.reset();
}

int TDbQuery::FieldCount() const { return int(FFieldNames.size()); }

// An index out of range gives an empty name here, whereas Field raises.
QString TDbQuery::FieldName(int index) const { return FFieldNames.value(index); }

TDbField TDbQuery::Field(int index) const
{
    if (index < 0 || index >= FFieldNames.size())
        throw EDatabaseError(Format("Zapytanie nie ma kolumny numer %d.", index), 0, SQL());
    return TDbField(this, index);
}

int TDbQuery::FieldIndex(QStringView name) const { return FFieldIndex.value(name.toString().toLower(), -1); }

TDbField TDbQuery::FieldByName(QStringView name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDatabaseError(Format("Nie znaleziono kolumny %s.", name.toString()), 0, SQL());
    return TDbField(this, i);
}

void TDbQuery::SetExecuteHook(TExecuteHook hook) { gExecuteHook.store(hook); }

// A new entry is reported as not found once; the next call with that binder reports found even if
// the plan was left empty, so fill it at once. The reference lasts until another binder is added,
// which may move the vector's elements, or until SetSQL.
std::vector<int>& TDbQuery::BindPlan(quint64 binder, bool& found)
{
    for (auto& [owner, plan] : FBindPlans)
        if (owner == binder) {
            found = true;
            return plan;
        }
    found = false;
    return FBindPlans.emplace_back(binder, std::vector<int>()).second;
}

// ---- TDbField -------------------------------------------------------------

namespace {

// Being noreturn, it lets the switch cases below end with this call without falling into the next
// case. The phrase in `what` follows "nie jest", so it must be in the Polish instrumental case.
[[noreturn]] void ConvertFail(const TDbField& f, const QString& text, const char* what)
{
    throw EConvertError(Format("Wartość \"%s\" kolumny %s nie jest %s.", text, f.FieldName(), what));
}

} // namespace

QString TDbField::FieldName() const { return FQuery->FieldName(FIndex); }

// The converting methods go through this check, so reading before a run, after the last row or
// after Close raises instead of asking the driver.
TDbValueKind TDbField::Kind() const
{
    if (!FQuery->FActive || FQuery->FEof)
        throw EDatabaseError(QStringLiteral("Zapytanie nie stoi na wierszu danych."), 0, FQuery->SQL());
    return FQuery->Statement().Kind(FIndex);
}

bool TDbField::IsNull() const { return Kind() == TDbValueKind::Null; }

QVariant TDbField::Value() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Integer: return QVariant(s.Int64(FIndex));
    case TDbValueKind::Float: return QVariant(s.Double(FIndex));
    case TDbValueKind::Text: return QVariant(s.Text(FIndex));
    case TDbValueKind::Blob: return QVariant(s.Blob(FIndex));
    default: return QVariant();
    }
}

QString TDbField::AsString() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Integer: return QString::number(s.Int64(FIndex));
    // Takes the driver's text because QString::number keeps six significant digits by default:
    // 1234567.89 would become "1.23457e+06".
    case TDbValueKind::Float: return s.Text(FIndex);
    case TDbValueKind::Text: return s.Text(FIndex);
    case TDbValueKind::Blob: return QString::fromUtf8(s.Blob(FIndex));
    default: return QString();
    }
}

qint64 TDbField::AsLargeInt() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Integer: return s.Int64(FIndex);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    case TDbValueKind::Float: return qint64(std::llround(s.Double(FIndex)));
    case TDbValueKind::Text: {
        const QString t = s.Text(FIndex).trimmed();
        bool ok = false;
        // Text must be a whole number: " 12 " gives 12, but "12.0" and empty text raise.
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            ConvertFail(*this, t, "liczbą całkowitą");
        return v;
    }
    case TDbValueKind::Blob: ConvertFail(*this, QStringLiteral("(dane binarne)"), "liczbą całkowitą");
    default: return 0;
    }
}

int TDbField::AsInteger() const
{
    const qint64 v = AsLargeInt();
    // Raises rather than truncating: 2147483648 is one past the top of the range and would
    // otherwise wrap.
    if (v < INT32_MIN || v > INT32_MAX)
        ConvertFail(*this, QString::number(v), "32-bitową liczbą całkowitą");
    return int(v);
}

double TDbField::AsFloat() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Integer: return double(s.Int64(FIndex));
    case TDbValueKind::Float: return s.Double(FIndex);
    case TDbValueKind::Text: {
        const QString t = s.Text(FIndex).trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok)
            ConvertFail(*this, t, "liczbą");
        return v;
    }
    case TDbValueKind::Blob: ConvertFail(*this, QStringLiteral("(dane binarne)"), "liczbą");
    default: return 0;
    }
}

Money TDbField::AsMoney() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Integer: return Money::FromInt(s.Int64(FIndex));
    case TDbValueKind::Float: return Money::FromDouble(s.Double(FIndex));
    case TDbValueKind::Text: {
        const QString t = s.Text(FIndex);
        if (auto m = Money::TryParse(t))
            return *m;
        ConvertFail(*this, t, "kwotą");
    }
    case TDbValueKind::Blob: ConvertFail(*this, QStringLiteral("(dane binarne)"), "kwotą");
    default: return Money();
    }
}

// Unlike the numeric reads, unreadable text does not raise, so callers must check isValid. The
// const call still updates the query's day-offset cache.
QDateTime TDbField::AsDateTime() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Text: {
        QDate date;
        QTime time;
        if (!ParseSqliteDateTime(s.Text(FIndex), date, time))
            return QDateTime();
        return FQuery->FLocalTimes.Make(date, time);
    }
    case TDbValueKind::Null: return QDateTime();
    default: {
        // The Qt driver path hands dates over as variants.
        const QVariant v = Value();
        return v.toDateTime();
    }
    }
}

QDate TDbField::AsDate() const
{
    // A day needs no zone: the stored text's date, without a conversion.
    if (Kind() == TDbValueKind::Text) {
        QDate date;
        QTime time;
        return ParseSqliteDateTime(FQuery->Statement().Text(FIndex), date, time) ? date : QDate();
    }
    return AsDateTime().date();
}

bool TDbField::AsBoolean() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Integer: return s.Int64(FIndex) != 0;
    case TDbValueKind::Float: return s.Double(FIndex) != 0;
    case TDbValueKind::Text: {
        const QString t = s.Text(FIndex).trimmed();
        if (t == u"1" || t.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        // Empty text counts as false; other words, such as "yes", raise.
        if (t == u"0" || t.compare(u"false", Qt::CaseInsensitive) == 0 || t.isEmpty())
            return false;
        ConvertFail(*this, t, "wartością logiczną");
    }
    default: return false;
    }
}

QByteArray TDbField::AsBytes() const
{
    const TDbStatement& s = FQuery->Statement();
    switch (Kind()) {
    case TDbValueKind::Blob: return s.Blob(FIndex);
    case TDbValueKind::Null: return QByteArray();
    // Numbers come out as their text, not their memory form: integer 42 gives the two bytes "42".
    default: return AsString().toUtf8();
    }
}

} // namespace vendaro
