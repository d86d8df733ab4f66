/*
 * Keeps dated indicator values in one SQL table, creates and seeds that table through two
 * migration steps, and applies different write rules to manual and catalogue rows. Reads by id or
 * date go through FindOne, which binds whatever parameters the statement names, and rows are
 * decoded by ReadValue in the column order of kColumns. Manual writes check the stored row first
 * and then repeat the source in the WHERE clause. Catalogue writes run in a transaction of their
 * own, so they refuse a connection that already has one open. The unique pair of code and day is
 * the rule that the lookups, the key set and the retry all rest on.
 */
#include "masterdata/indicators/IndicatorRepository.h"

#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"

#include <QSet>
#include <charconv>
#include <mutex>

namespace vendaro {

namespace {

// ReadValue takes these columns by position, so a change of order here must be made there too.
const QString kColumns =
    QStringLiteral("id, kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, data_wprowadzenia");
const QString kSelect = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM wskaznik_wartosc ");
// Kept apart from the VALUES part because SQL Server wants its OUTPUT clause between the two;
// SaveManual puts it there.
const QString kInsert = QStringLiteral(
    "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, data_wprowadzenia) ");
const QString kInsertValues =
    QStringLiteral("VALUES (:kod, :data_od, :wartosc, :zrodlo, :akt_prawny, :wprowadzil, :data_wprowadzenia)");
const QString kMissing = QStringLiteral("Wartość wskaźnika o identyfikatorze %d nie istnieje - mogła zostać usunięta.");
const QString kOpenTransaction = QStringLiteral("Zapisu wartości wskaźników nie można wykonać w otwartej transakcji.");

QString ProviderRefused(const QString& provider)
{
    return Format("Wskaźniki są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

QString DayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// Shared by the inserts and by both updates. Code, day, value, legal act and entry time must be
// named in every statement passed here, while the source and the user are bound only if the
// statement has them: the catalogue update names no wprowadzil, so the stored user stays as it
// was.
void BindValue(TDbQuery& q, const TIndicatorValue& v)
{
    SetParamTextNullIfBlank(q, u"kod", v.Code);
    SetParamDate(q, u"data_od", v.ValidFrom);
    SetParamCurrency(q, u"wartosc", v.Value);
    if (q.HasParam(u"zrodlo"))
        SetParamSmallInt(q, u"zrodlo", qint16(IndicatorSourceCode(v.Source)));
    SetParamTextNullIfBlank(q, u"akt_prawny", v.LegalAct);
    if (q.HasParam(u"wprowadzil"))
        SetParamTextNullIfBlank(q, u"wprowadzil", v.EnteredBy);
    SetParamDate(q, u"data_wprowadzenia", v.EnteredAt);
}

// The columns in the order of kColumns: the whole table is read at every update.
TIndicatorValue ReadValue(const TDbQuery& q)
{
    TIndicatorValue v;
    v.Id = q.Field(0).AsInteger();
    v.Code = q.Field(1).AsString();
    v.ValidFrom = q.Field(2).AsDate();
    v.Value = q.Field(3).AsMoney();
    v.Source = IndicatorSourceFromCode(q.Field(4).AsInteger());
    v.LegalAct = q.Field(5).AsString();
    v.EnteredBy = q.Field(6).AsString();
    const TDbField at = q.Field(7);
    // The table declares this column NOT NULL, but a NULL is still read, as an invalid date and
    // time.
    v.EnteredAt = at.IsNull() ? QDateTime() : at.AsDateTime();
    return v;
}

// A value as the store keeps it: normalised, whole days, with the given source.
TIndicatorValue StoredCopy(const TIndicatorValue& value, TIndicatorSource source)
{
    TIndicatorValue v = value.Normalized();
    v.Source = source;
    return v;
}

// First migration step. It checks the provider itself because it receives a bare connection, which
// need not have passed through the repository's constructor. The unique constraint covers both
// sources together, so a manual and a catalogue row can't share a code and day. The legal act and
// the user may be NULL, which is how BindValue stores blank text.
void CreateIndicatorTableV1(TDbConnection& c)
{
    if (!TIndicatorRepository::IsSupportedProvider(c.ProviderName()))
        throw EIndicatorError(ProviderRefused(c.ProviderName()));
    const QString notNull = QStringLiteral(" NOT NULL");
    const QString dateTime = SqlDateTimeType(c);
    c.ExecDirect(QStringLiteral("CREATE TABLE wskaznik_wartosc (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", kod ") + SqlVarcharType(c, 40) + notNull
                 + QStringLiteral(", data_od ") + dateTime + notNull
                 + QStringLiteral(", wartosc DECIMAL(18,4)") + notNull
                 + QStringLiteral(", zrodlo ") + SqlSmallIntType(c) + notNull
                 + QStringLiteral(", akt_prawny ") + SqlVarcharType(c, 200)
                 + QStringLiteral(", wprowadzil ") + SqlVarcharType(c, 100)
                 + QStringLiteral(", data_wprowadzenia ") + dateTime + notNull
                 + QStringLiteral(", CONSTRAINT uq_wskaznik_wartosc_kod_data UNIQUE (kod, data_od)"
                                  ", CONSTRAINT ck_wskaznik_wartosc_wartosc CHECK (wartosc > 0)"
                                  ", CONSTRAINT ck_wskaznik_wartosc_zrodlo CHECK (zrodlo BETWEEN 1 AND 2))"));
}

// Second migration step. A limit whose code and day already have a row is skipped, whatever its
// source, so an earlier entry is kept and the unique constraint isn't hit. The rows go in as
// catalogue values with no user, which means SaveManual and Delete will refuse to touch them.
void SeedTaxLimitsV2(TDbConnection& c)
{
    // Taken once so that all the seeded rows carry the same entry time.
    const QDateTime now = Clock::Now();
    for (const TLimitValue& limit : SeededTaxLimits()) {
        // Each limit starts on 1 January of its year; with no end date stored, it stays in force
        // until a later start for the same code.
        const QDate day(limit.Year, 1, 1);
        TDbQuery count(c, QStringLiteral("SELECT COUNT(*) FROM wskaznik_wartosc WHERE kod = :kod AND data_od = :data_od"));
        SetParamText(count, u"kod", limit.Code);
        SetParamDate(count, u"data_od", day);
        count.Open();
        if (count.Field(0).AsInteger() > 0)
            continue;
        TIndicatorValue v;
        v.Code = limit.Code;
        v.ValidFrom = day;
        v.Value = limit.Amount;
        v.Source = isCatalog;
        v.LegalAct = limit.Act;
        v.EnteredAt = now;
        TDbQuery insert(c, kInsert + kInsertValues);
        BindValue(insert, v);
        insert.ExecSQL();
    }
}

} // namespace

// Lets rows and catalogue values be compared in memory by code and day, without regard to letter
// case or source. For example, code "zus_podstawa" from 2025-01-01 gives "ZUS_PODSTAWA|45658".
// Surrounding blanks are not removed here, so callers normalise catalogue values first.
QString IndicatorValueKey(const TIndicatorValue& value)
{
    static const qint64 kDelphiEpoch = QDate(1899, 12, 30).toJulianDay();
    // An invalid date counts as day 0, the same as 30.12.1899 itself.
    const qint64 days = value.ValidFrom.isValid() ? value.ValidFrom.toJulianDay() - kDelphiEpoch : 0;
    // Made in one piece: a catalogue update makes a key for every value a few times over.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof(digits), days);
    QString key = value.Code.toUpper();
    key.reserve(key.size() + 1 + (written.ptr - digits));
    key += u'|';
    key += QLatin1StringView(digits, written.ptr - digits);
    return key;
}

// The amounts are written out, not computed. For 2025, 2 000 000 × 4,2846 is 8 569 200, which the
// RYCZALT_LIMIT_PRZYCHODU row holds in full, while VAT_MALY_PODATNIK holds it to the nearest
// thousand, 8 569 000. The quarterly limit is a tenth of the full amount: 200 000 × 4,2846 = 856
// 920.
std::vector<TLimitValue> SeededTaxLimits()
{
    const QString act2025 = QStringLiteral("2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)");
    const QString act2026 = QStringLiteral("2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)");
    const QString quarter2025 = QStringLiteral("200 000 euro × 4,2846 (kurs NBP z 1.10.2024)");
    const QString quarter2026 = QStringLiteral("200 000 euro × 4,2586 (kurs NBP z 1.10.2025)");
    return {
        {QStringLiteral("VAT_MALY_PODATNIK"), 2025, Money::FromInt(8569000), act2025},
        {QStringLiteral("VAT_MALY_PODATNIK"), 2026, Money::FromInt(8517000), act2026},
        {QStringLiteral("RYCZALT_LIMIT_PRZYCHODU"), 2025, Money::FromInt(8569200), act2025},
        {QStringLiteral("RYCZALT_LIMIT_PRZYCHODU"), 2026, Money::FromInt(8517200), act2026},
        {QStringLiteral("RYCZALT_KWARTALNY_LIMIT"), 2025, Money::FromInt(856920), quarter2025},
        {QStringLiteral("RYCZALT_KWARTALNY_LIMIT"), 2026, Money::FromInt(851720), quarter2026},
        {QStringLiteral("VAT_ZWOLNIENIE_PODMIOTOWE"), 2025, Money::FromInt(200000),
         QStringLiteral("Art. 113 ust. 1 ustawy o VAT")},
        {QStringLiteral("VAT_ZWOLNIENIE_PODMIOTOWE"), 2026, Money::FromInt(240000),
         QStringLiteral("Art. 113 ust. 1 ustawy o VAT (od 2026 r.)")},
    };
}

void RegisterIndicatorMigrations()
{
    static std::once_flag once;
    // The flag guards against concurrent and repeated calls, and the module check against steps
    // already present in the migrator. If registration throws, the flag stays unset and the next
    // call tries again.
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kIndicatorsMigrationModule))
            return;
        migrator.AddProc(kIndicatorsMigrationModule, 1, QStringLiteral("Tabela wartości wskaźników"),
                         &CreateIndicatorTableV1);
        migrator.AddProc(kIndicatorsMigrationModule, 2,
                         QStringLiteral("Limity podatkowe na lata 2025 i 2026 (mały podatnik, ryczałt, zwolnienie z VAT)"),
                         &SeedTaxLimitsV2);
    });
}

// The connection is borrowed, not owned, and must outlive the repository. Both checks come before
// the dialect is chosen, so anything that isn't SQL Server at that point can only be SQLite.
TIndicatorRepository::TIndicatorRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Repozytorium wskaźników wymaga połączenia z bazą danych."));
    if (!IsSupportedProvider(connection->ProviderName()))
        throw EIndicatorError(ProviderRefused(connection->ProviderName()));
    FDialect = connection->ProviderName().compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? idSqlServer : idSQLite;
}

bool TIndicatorRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

bool TIndicatorRepository::SchemaExists() { return TableExists(*FConnection, QStringLiteral("wskaznik_wartosc")); }

// Registers the steps before running them, so a caller needn't have done so. A failed migration is
// raised with the migrator's own message.
void TIndicatorRepository::CreateSchema()
{
    RegisterIndicatorMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kIndicatorsMigrationModule, error))
        throw EIndicatorError(error);
}

// ---- lookups -----------------------------------------------------------------------------

bool TIndicatorRepository::FindOne(const QString& sql, const QString& code, const QDate& day, int id,
                                   TIndicatorValue& value)
{
    // Cleared first so that a search without a result doesn't leave an earlier value with the
    // caller.
    value = {};
    TDbQuery q(*FConnection, sql);
    if (q.HasParam(u"kod"))
        SetParamText(q, u"kod", NormalizeIndicatorCode(code));
    if (q.HasParam(u"data_od"))
        SetParamDate(q, u"data_od", day);
    // The exclusive upper bound used by FindValidAt: for 2025-12-31 it binds 2026-01-01.
    if (q.HasParam(u"dzien_nastepny"))
        SetParamDate(q, u"dzien_nastepny", day.addDays(1));
    if (q.HasParam(u"id"))
        SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    value = ReadValue(q);
    return true;
}

// The empty code and day are never bound, because this statement names only the id.
bool TIndicatorRepository::FindById(int id, TIndicatorValue& value)
{
    return FindOne(kSelect + QStringLiteral("WHERE id = :id"), {}, {}, id, value);
}

// Looks for a start on exactly this day, unlike FindValidAt, which also accepts earlier ones.
// SaveManual uses it to detect a clash.
bool TIndicatorRepository::FindValue(const QString& code, const QDate& validFrom, TIndicatorValue& value)
{
    value = {};
    if (!validFrom.isValid())
        return false;
    return FindOne(kSelect + QStringLiteral("WHERE kod = :kod AND data_od = :data_od"), code, validFrom, 0, value);
}

// "On or before the day" is "before the next day", so a start stored with a
// time by another program still counts on its own day.
bool TIndicatorRepository::FindValidAt(const QString& code, const QDate& date, TIndicatorValue& value)
{
    value = {};
    if (!date.isValid())
        return false;
    // Descending order puts the latest start first, and only that row is fetched. With starts on
    // 2025-01-01 and 2026-01-01, asking for 2025-12-31 leaves out the second, as it isn't before
    // 2026-01-01, and returns the first.
    const QString where = QStringLiteral("WHERE kod = :kod AND data_od < :dzien_nastepny ORDER BY data_od DESC");
    // The two databases limit a result at opposite ends of the statement: TOP after SELECT, LIMIT
    // after ORDER BY.
    const QString sql = FDialect == idSqlServer
                            ? QStringLiteral("SELECT TOP 1 ") + kColumns + QStringLiteral(" FROM wskaznik_wartosc ") + where
                            : kSelect + where + QStringLiteral(" LIMIT 1");
    return FindOne(sql, code, date, 0, value);
}

TIndicatorValues TIndicatorRepository::GetValues(const QString& code)
{
    const QString normalized = NormalizeIndicatorCode(code);
    QString sql = kSelect;
    // The filter and its parameter go together: a code that normalises to nothing adds neither,
    // and the whole table is returned.
    if (!normalized.isEmpty())
        sql += QStringLiteral("WHERE kod = :kod ");
    sql += QStringLiteral("ORDER BY kod, data_od DESC");
    TDbQuery q(*FConnection, sql);
    if (!normalized.isEmpty())
        SetParamText(q, u"kod", normalized);
    TIndicatorValues values;
    for (q.Open(); !q.Eof(); q.Next())
        values.push_back(ReadValue(q));
    return values;
}

int TIndicatorRepository::ValueCount()
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM wskaznik_wartosc"));
    q.Open();
    return q.Field(0).AsInteger();
}

// ---- writes ------------------------------------------------------------------------------

void TIndicatorRepository::SaveManual(TIndicatorValue& value)
{
    TIndicatorValue r = StoredCopy(value, isManual);
    QString message;
    if (!r.Validate(message))
        throw EIndicatorError(message);
    if (r.Id != 0) {
        TIndicatorValue stored;
        if (!FindById(r.Id, stored))
            throw EIndicatorError(Format(kMissing, r.Id));
        if (stored.Source == isCatalog)
            throw EIndicatorError(Format("Wartości dostarczonej przez Halvo nie można zmieniać (%s).", stored.Description()));
    }
    TIndicatorValue same;
    // For a correction, finding the row itself is no clash, so it may keep its day. A new value
    // has id 0, so any row found counts. Checking here gives the user a message naming the other
    // value instead of a constraint error.
    if (FindValue(r.Code, r.ValidFrom, same) && same.Id != r.Id) {
        if (same.Source == isManual)
            throw EIndicatorError(Format("Wartość obowiązująca od %s jest już wpisana (%s) - zmień istniejącą wartość.",
                                         DayText(r.ValidFrom), same.Description()));
        throw EIndicatorError(Format("Wartość obowiązująca od %s jest już dostarczona przez Halvo (%s) - nie można jej "
                                     "zastąpić wartością wpisaną ręcznie.",
                                     DayText(r.ValidFrom), same.Description()));
    }
    r.EnteredAt = Clock::Now();
    if (r.Id != 0) {
        // The source stands in the WHERE clause and not among the changed columns: r is manual, so
        // a catalogue row can't be altered even if the row changed after the check above.
        TDbQuery q(*FConnection, QStringLiteral("UPDATE wskaznik_wartosc SET kod = :kod, data_od = :data_od, wartosc = "
                                                ":wartosc, akt_prawny = :akt_prawny, wprowadzil = :wprowadzil, "
                                                "data_wprowadzenia = :data_wprowadzenia WHERE id = :id AND zrodlo = :zrodlo"));
        BindValue(q, r);
        SetParamInteger(q, u"id", r.Id);
        // No row matched, so it was removed, or is no longer manual, since it was read.
        if (q.ExecSQL() == 0)
            throw EIndicatorError(Format(kMissing, r.Id));
    } else if (FDialect == idSqlServer) {
        TDbQuery q(*FConnection, kInsert + QStringLiteral("OUTPUT INSERTED.id ") + kInsertValues);
        BindValue(q, r);
        // Opened rather than executed, because the OUTPUT clause makes the insert return a row
        // with the new id.
        q.Open();
        r.Id = q.Field(0).AsInteger();
    } else {
        TDbQuery q(*FConnection, kInsert + kInsertValues);
        BindValue(q, r);
        q.ExecSQL();
        // SQLite keeps the last row id per connection, so this must run on the connection that did
        // the insert, before any other insert on it.
        TDbQuery last(*FConnection, QStringLiteral("SELECT last_insert_rowid()"));
        last.Open();
        r.Id = last.Field(0).AsInteger();
    }
    // Reading the row back gives the caller what the database holds. If it has vanished meanwhile,
    // FindById has cleared the value and the local copy takes its place.
    if (!FindById(r.Id, value))
        value = r;
}

// Reads the row first to tell a missing one from a catalogue one, each with its own message. The
// DELETE repeats the manual source, so a catalogue row isn't removed even if it appeared under
// this id after the check.
void TIndicatorRepository::Delete(int id)
{
    TIndicatorValue stored;
    if (!FindById(id, stored))
        throw EIndicatorError(Format(kMissing, id));
    if (stored.Source == isCatalog)
        throw EIndicatorError(Format("Wartości dostarczonej przez Halvo nie można usunąć (%s).", stored.Description()));
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wskaznik_wartosc WHERE id = :id AND zrodlo = :zrodlo"));
    SetParamInteger(q, u"id", id);
    SetParamSmallInt(q, u"zrodlo", qint16(IndicatorSourceCode(isManual)));
    q.ExecSQL();
}

// One attempt of SaveCatalogValues, which must have started the transaction. A single invalid
// value raises and so abandons the whole pass, even if its code and day are already stored, since
// validation comes before the key check.
int TIndicatorRepository::InsertPass(const TIndicatorValues& values)
{
    // The keys of every row, of both sources; only the key columns are read.
    QSet<QString> keys;
    {
        // The inner block ends this query before the inserts begin on the same connection.
        TDbQuery all(*FConnection, QStringLiteral("SELECT kod, data_od FROM wskaznik_wartosc"));
        for (all.Open(); !all.Eof(); all.Next()) {
            TIndicatorValue key;
            key.Code = all.Field(0).AsString();
            key.ValidFrom = all.Field(1).AsDate();
            keys.insert(IndicatorValueKey(key));
        }
    }
    const QDateTime now = Clock::Now();
    // One statement serves all the inserts; BindValue sets every parameter again for each value.
    TDbQuery q(*FConnection, kInsert + kInsertValues);
    int count = 0;
    for (const TIndicatorValue& value : values) {
        TIndicatorValue v = StoredCopy(value, isCatalog);
        v.Id = 0;
        v.EnteredBy.clear();
        v.EnteredAt = now;
        QString message;
        if (!v.Validate(message))
            throw EIndicatorError(Format("Nieprawidłowa wartość wskaźnika %s od %s: %s", v.Code, DayText(v.ValidFrom), message));
        const QString key = IndicatorValueKey(v);
        // A row of either source blocks the insert, so a manual value is never replaced or doubled
        // by a catalogue one.
        if (keys.contains(key))
            continue;
        BindValue(q, v);
        q.ExecSQL();
        // Makes a repeat within the same list count as stored: of two values with one code and
        // day, the first is kept.
        keys.insert(key);
        ++count;
    }
    return count;
}

int TIndicatorRepository::SaveCatalogValues(const TIndicatorValues& values)
{
    if (values.empty())
        return 0;
    // Joining a caller's transaction would let the rollback below undo the caller's work as well.
    if (FConnection->InTransaction())
        throw EIndicatorError(kOpenTransaction);
    // At most two attempts. Each one reads the keys afresh, so a row that another program inserted
    // between them is skipped the second time instead of clashing again.
    for (int attempt = 1;; ++attempt) {
        FConnection->StartTransaction();
        try {
            const int count = InsertPass(values);
            FConnection->Commit();
            return count;
        } catch (const EDatabaseError& e) {
            // Asked first because the failure may already have ended the transaction.
            if (FConnection->InTransaction())
                FConnection->Rollback();
            // A clash with another program's insert: read the keys again once.
            if (attempt >= 2)
                throw EIndicatorError(QStringLiteral("Nie można zapisać wartości wskaźników: ") + e.Message());
        } catch (...) {
            if (FConnection->InTransaction())
                FConnection->Rollback();
            throw;
        }
    }
}

// Finds rows by code, day and catalogue source, not by id. A value without such a row changes
// nothing and adds 0 to the result.
int TIndicatorRepository::UpdateCatalogValues(const TIndicatorValues& values)
{
    if (values.empty())
        return 0;
    if (FConnection->InTransaction())
        throw EIndicatorError(kOpenTransaction);
    // All values are normalised and validated before the transaction starts, so an invalid one is
    // refused with nothing written.
    TIndicatorValues checked;
    checked.reserve(values.size());
    for (const TIndicatorValue& value : values) {
        TIndicatorValue v = StoredCopy(value, isCatalog);
        QString message;
        if (!v.Validate(message))
            throw EIndicatorError(Format("Nieprawidłowa wartość wskaźnika %s od %s: %s", v.Code, DayText(v.ValidFrom), message));
        checked.push_back(v);
    }
    FConnection->StartTransaction();
    try {
        const QDateTime now = Clock::Now();
        TDbQuery q(*FConnection, QStringLiteral("UPDATE wskaznik_wartosc SET wartosc = :wartosc, akt_prawny = :akt_prawny, "
                                                "data_wprowadzenia = :data_wprowadzenia WHERE kod = :kod AND data_od = "
                                                ":data_od AND zrodlo = :zrodlo"));
        int count = 0;
        for (TIndicatorValue& v : checked) {
            v.EnteredAt = now;
            BindValue(q, v);
            // Adds up the rows affected by each update, not the number of values given.
            count += q.ExecSQL();
        }
        FConnection->Commit();
        return count;
    } catch (...) {
        if (FConnection->InTransaction())
            FConnection->Rollback();
        throw;
    }
}

} // namespace vendaro
