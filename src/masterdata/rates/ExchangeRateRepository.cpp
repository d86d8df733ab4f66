/*
 * Keeps exchange rates in the table kurs_waluty and, in kurs_waluty_pobranie, the day up to which
 * the bank's table has been checked. Every lookup of a whole rate goes through ReadRate and every
 * write of one through BindRate. A currency has one rate a day, and the first one stored stands:
 * SaveManual refuses a day already taken, while SaveNbpTables skips it. Rates from the bank can be
 * neither edited nor deleted here. SaveNbpTables runs its own transaction, so it must be called
 * outside one; the schema has to exist before the other calls.
 */
#include "masterdata/rates/ExchangeRateRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QHash>
#include <mutex>

namespace vendaro {

namespace {

const QString kColumns =
    QStringLiteral("id, waluta, data_kursu, kurs, numer_tabeli, zrodlo, wprowadzil, data_wprowadzenia");
const QString kSelect = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM kurs_waluty ");
// The id is left out because the database assigns it. Columns and values are separate strings
// since SQL Server's OUTPUT clause has to stand between them, as InsertRate needs.
const QString kInsertColumns = QStringLiteral(
    "INSERT INTO kurs_waluty (waluta, data_kursu, kurs, numer_tabeli, zrodlo, wprowadzil, data_wprowadzenia) ");
const QString kInsertValues =
    QStringLiteral("VALUES (:waluta, :data_kursu, :kurs, :numer_tabeli, :zrodlo, :wprowadzil, :data_wprowadzenia)");
// The key of the only row this class reads and writes in kurs_waluty_pobranie.
const QString kTableA = QStringLiteral("A");

QString ProviderRefused(const QString& provider)
{
    return Format("Kursy walut są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

QString DayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// The rate goes to the database as an exact decimal text, so that SQL Server's
// DECIMAL(18,8) keeps exactly the 8 places the rate was rounded to.
void BindRate(TDbQuery& q, const TExchangeRate& rate)
{
    // Serves the inserts and the update in SaveManual alike, so all of them must keep these
    // parameter names. The rate is bound as given: callers normalise and validate it first.
    SetParamText(q, u"waluta", rate.CurrencyCode);
    SetParamDate(q, u"data_kursu", rate.RateDate);
    if (TDbParam* p = q.FindParam(u"kurs"))
        p->SetAsString(ExchangeRateDecimalText(rate.Rate));
    SetParamTextNullIfBlank(q, u"numer_tabeli", rate.TableNo);
    SetParamSmallInt(q, u"zrodlo", qint16(ExchangeRateSourceCode(rate.Source)));
    SetParamTextNullIfBlank(q, u"wprowadzil", rate.EnteredBy);
    SetParamDate(q, u"data_wprowadzenia", rate.EnteredAt);
}

TExchangeRate ReadRate(const TDbQuery& q)
{
    TExchangeRate r;
    r.Id = q.FieldByName(u"id").AsInteger();
    r.CurrencyCode = q.FieldByName(u"waluta").AsString();
    r.RateDate = q.FieldByName(u"data_kursu").AsDate();
    // Rounding again after the trip through a floating-point field gives the same double that
    // RoundExchangeRate gave before the write. InsertNbpRates relies on this when it compares a
    // stored rate with a new one by !=.
    r.Rate = RoundExchangeRate(q.FieldByName(u"kurs").AsFloat());
    r.TableNo = q.FieldByName(u"numer_tabeli").AsString();
    // Raises for a code other than 1 and 2, which the table's check constraint keeps out of the
    // column.
    r.Source = ExchangeRateSourceFromCode(q.FieldByName(u"zrodlo").AsInteger());
    r.EnteredBy = q.FieldByName(u"wprowadzil").AsString();
    const TDbField at = q.FieldByName(u"data_wprowadzenia");
    r.EnteredAt = at.IsNull() ? QDateTime() : at.AsDateTime();
    return r;
}

// Mirrors the table's unique constraint on currency and day: EUR on 2024-05-02 gives
// "EUR|2460433". Working on the day alone, it ignores a time stored with the date.
QString RateKey(const QString& code, const QDate& day) { return code.toUpper() + u'|' + QString::number(day.toJulianDay()); }

void RunSchemaStep(TDbConnection& c)
{
    // The migrator calls this step with a bare connection, without a repository whose constructor
    // would have checked the provider, so the check is made here, before any statement runs.
    if (!TExchangeRateRepository::IsSupportedProvider(c.ProviderName()))
        throw EExchangeRateError(ProviderRefused(c.ProviderName()));
    for (const QString& sql : TExchangeRateRepository::SchemaStatements(c))
        c.ExecDirect(sql);
}

} // namespace

void RegisterExchangeRateMigrations()
{
    // May be called any number of times and from several threads: call_once lets one caller
    // register while the others wait, and HasModule leaves a module that is already registered
    // alone.
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (!migrator.HasModule(kExchangeRatesMigrationModule))
            migrator.AddProc(kExchangeRatesMigrationModule, 1, QStringLiteral("Tabele kursów walut"), &RunSchemaStep);
    });
}

TExchangeRateRepository::TExchangeRateRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Repozytorium kursów walut wymaga połączenia z bazą danych."));
    if (!IsSupportedProvider(connection->ProviderName()))
        throw EExchangeRateError(ProviderRefused(connection->ProviderName()));
    // With two supported providers, anything that is not SQL Server is SQLite. A third name in
    // IsSupportedProvider would be treated as SQLite until this line tells it apart.
    FDialect = connection->ProviderName().compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? erdSqlServer : erdSQLite;
}

bool TExchangeRateRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

QStringList TExchangeRateRepository::SchemaStatements(const TDbConnection& c)
{
    const QString notNull = QStringLiteral(" NOT NULL");
    const QString dateTime = SqlDateTimeType(c);
    // RunSchemaStep executes these in order, so each index must follow its table. The unique
    // constraint on currency and day is the last guard when two programs store the same rate at
    // once; the checks in SaveManual and InsertNbpRates only read beforehand. It leads with the
    // currency, so the separate index on data_kursu serves the ranges over all currencies.
    return {
        QStringLiteral("CREATE TABLE kurs_waluty (id ") + SqlIdentityPrimaryKey(c)
            + QStringLiteral(", waluta ") + SqlVarcharType(c, 3) + notNull
            + QStringLiteral(", data_kursu ") + dateTime + notNull
            + QStringLiteral(", kurs DECIMAL(18,8)") + notNull
            + QStringLiteral(", numer_tabeli ") + SqlVarcharType(c, 20)
            + QStringLiteral(", zrodlo ") + SqlSmallIntType(c) + notNull
            + QStringLiteral(", wprowadzil ") + SqlVarcharType(c, 100)
            + QStringLiteral(", data_wprowadzenia ") + dateTime + notNull
            + QStringLiteral(", CONSTRAINT uq_kurs_waluty_waluta_data UNIQUE (waluta, data_kursu)"
                             ", CONSTRAINT ck_kurs_waluty_kurs CHECK (kurs > 0)"
                             ", CONSTRAINT ck_kurs_waluty_zrodlo CHECK (zrodlo BETWEEN 1 AND 2))"),
        QStringLiteral("CREATE INDEX ix_kurs_waluty_data ON kurs_waluty (data_kursu)"),
        QStringLiteral("CREATE TABLE kurs_waluty_pobranie (id ") + SqlIdentityPrimaryKey(c)
            + QStringLiteral(", tabela_nbp ") + SqlVarcharType(c, 1) + notNull
            + QStringLiteral(", sprawdzono_do ") + dateTime + notNull
            + QStringLiteral(", data_pobrania ") + dateTime + notNull
            + QStringLiteral(", CONSTRAINT uq_kurs_waluty_pobranie_tabela UNIQUE (tabela_nbp))"),
    };
}

// Looks for the rates table alone; kurs_waluty_pobranie is created by the same migration step.
bool TExchangeRateRepository::SchemaExists() { return TableExists(*FConnection, QStringLiteral("kurs_waluty")); }

void TExchangeRateRepository::CreateSchema()
{
    // Registration comes first, because the migrator can only run a module it knows. The migrator
    // reports failure by its result and a text, which is turned into an exception here.
    RegisterExchangeRateMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kExchangeRatesMigrationModule, error))
        throw EExchangeRateError(error);
}

// ---- lookups -----------------------------------------------------------------------------

bool TExchangeRateRepository::FindOne(const QString& sql, const QString& currency, const QDate& date, int id,
                                      TExchangeRate& rate)
{
    // Cleared before the query, so a caller that gets false holds an empty record and not the
    // values it passed in.
    rate = {};
    TDbQuery q(*FConnection, sql);
    // The currency is normalised here, so " eur" finds the rows stored as EUR. FindById passes an
    // empty currency and a null day, as its statement selects by id alone.
    SetParamText(q, u"waluta", NormalizeCurrencyCode(currency));
    SetParamDate(q, u"data_kursu", date);
    if (q.HasParam(u"id"))
        SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    rate = ReadRate(q);
    return true;
}

bool TExchangeRateRepository::FindById(int id, TExchangeRate& rate)
{
    // The currency and the day are not used by this statement.
    return FindOne(kSelect + QStringLiteral("WHERE id = :id"), {}, {}, id, rate);
}

bool TExchangeRateRepository::FindRate(const QString& currency, const QDate& date, TExchangeRate& rate)
{
    // The unique constraint allows at most one such row, whether it came from the bank or was
    // entered by hand.
    return FindOne(kSelect + QStringLiteral("WHERE waluta = :waluta AND data_kursu = :data_kursu"), currency, date, 0,
                   rate);
}

bool TExchangeRateRepository::FindLatestBefore(const QString& currency, const QDate& date, TExchangeRate& rate)
{
    // Strictly before the day: with rows for 29 April, 30 April and 2 May, asking for 2 May gives
    // 30 April. FindOne takes the first row it gets, so the descending order is what makes it the
    // latest. The source plays no part.
    const QString where = QStringLiteral("WHERE waluta = :waluta AND data_kursu < :data_kursu ORDER BY data_kursu DESC");
    // SQL Server puts the row limit before the column list, so kSelect cannot be used for it;
    // SQLite puts it at the end.
    const QString sql = FDialect == erdSqlServer
                            ? QStringLiteral("SELECT TOP 1 ") + kColumns + QStringLiteral(" FROM kurs_waluty ") + where
                            : kSelect + where + QStringLiteral(" LIMIT 1");
    return FindOne(sql, currency, date, 0, rate);
}

// Day ranges are half-open on the day after the upper bound, so a value
// written with a time by another program is not missed.
std::vector<TExchangeRate> TExchangeRateRepository::GetRates(const QString& currency, const QDate& from,
                                                             const QDate& to)
{
    // An empty currency means all currencies; the condition and its parameter are then both left
    // out. InsertNbpRates reads the stored rates this way.
    const QString code = NormalizeCurrencyCode(currency);
    QString sql = kSelect + QStringLiteral("WHERE data_kursu >= :data_od AND data_kursu < :data_do_nastepny");
    if (!code.isEmpty())
        sql += QStringLiteral(" AND waluta = :waluta");
    sql += QStringLiteral(" ORDER BY data_kursu DESC, waluta");
    TDbQuery q(*FConnection, sql);
    SetParamDate(q, u"data_od", from);
    // For a range ending on 2024-05-31 the condition is data_kursu < 2024-06-01, which takes in
    // all of the 31st.
    SetParamDate(q, u"data_do_nastepny", to.addDays(1));
    if (!code.isEmpty())
        SetParamText(q, u"waluta", code);
    std::vector<TExchangeRate> rates;
    for (q.Open(); !q.Eof(); q.Next())
        rates.push_back(ReadRate(q));
    return rates;
}

TCurrencyCodes TExchangeRateRepository::GetCurrencies(const QDate& from, const QDate& to)
{
    QString sql = QStringLiteral("SELECT DISTINCT waluta FROM kurs_waluty");
    // Without either bound the whole table is searched; with only one, the other is filled in
    // below, as the statement needs both.
    const bool bounded = from.isValid() || to.isValid();
    if (bounded)
        sql += QStringLiteral(" WHERE data_kursu >= :data_od AND data_kursu < :data_do_nastepny");
    sql += QStringLiteral(" ORDER BY waluta");
    TDbQuery q(*FConnection, sql);
    if (bounded) {
        // In SQL a comparison with NULL matches no row, so an open start is bound through
        // SetParamDateNotNull. An open end becomes 2099-12-31, giving the condition "before
        // 2100-01-01".
        SetParamDateNotNull(q, u"data_od", from.isValid() ? QDateTime(from, QTime(0, 0)) : QDateTime());
        SetParamDate(q, u"data_do_nastepny", (to.isValid() ? to : QDate(2099, 12, 31)).addDays(1));
    }
    TCurrencyCodes codes;
    for (q.Open(); !q.Eof(); q.Next())
        codes << q.Field(0).AsString();
    return codes;
}

QList<QDate> TExchangeRateRepository::GetNbpDates(const QDate& from, const QDate& to)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT DISTINCT data_kursu FROM kurs_waluty WHERE zrodlo = :zrodlo AND "
                                            "data_kursu >= :data_od AND data_kursu < :data_do_nastepny "
                                            "ORDER BY data_kursu"));
    SetParamSmallInt(q, u"zrodlo", qint16(ExchangeRateSourceCode(ersNbp)));
    SetParamDate(q, u"data_od", from);
    SetParamDate(q, u"data_do_nastepny", to.addDays(1));
    QList<QDate> days;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QDate day = q.Field(0).AsDate();
        // DISTINCT works on the stored date and time, so one day can come back more than once when
        // its rows carry different times. The ascending order puts such rows side by side, and
        // comparing with the last day added is enough to drop the repeats.
        if (days.isEmpty() || days.back() != day)
            days.append(day);
    }
    return days;
}

int TExchangeRateRepository::RateCount()
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM kurs_waluty"));
    q.Open();
    return q.Field(0).AsInteger();
}

// ---- writes ------------------------------------------------------------------------------

int TExchangeRateRepository::InsertRate(const TExchangeRate& rate)
{
    // SQL Server returns the new id as a result row of the insert itself, which is why the
    // statement is opened like a query. On SQLite the insert is executed and the id is asked for
    // afterwards on the same query object.
    if (FDialect == erdSqlServer) {
        TDbQuery q(*FConnection, kInsertColumns + QStringLiteral("OUTPUT INSERTED.id ") + kInsertValues);
        BindRate(q, rate);
        q.Open();
        return q.Field(0).AsInteger();
    }
    TDbQuery q(*FConnection, kInsertColumns + kInsertValues);
    BindRate(q, rate);
    q.ExecSQL();
    return int(q.LastInsertId());
}

void TExchangeRateRepository::SaveManual(TExchangeRate& rate)
{
    // Works on a copy, so a refused rate leaves the caller's record as it was. The source is set
    // to manual whatever the caller put there.
    TExchangeRate r = NormalizeExchangeRate(rate);
    r.Source = ersManual;
    QString message;
    if (!ValidateExchangeRate(r, message))
        throw EExchangeRateError(message);
    const QString missing = QStringLiteral("Kurs o identyfikatorze %d nie istnieje - mógł zostać usunięty.");
    // An id other than 0 means an edit. The stored row decides whether it is allowed, since the
    // source in the caller's record has just been overwritten.
    if (r.Id != 0) {
        TExchangeRate stored;
        if (!FindById(r.Id, stored))
            throw EExchangeRateError(Format(missing, r.Id));
        if (stored.Source != ersManual)
            throw EExchangeRateError(Format("Kursu pobranego z NBP nie można zmieniać (%s).", ExchangeRateText(stored)));
    }
    // Comparing the ids lets an edit keep its own currency and day. A new rate has id 0, so any
    // row found for that day is a conflict; an edit that moves to a day taken by another row is
    // refused as well.
    TExchangeRate same;
    if (FindRate(r.CurrencyCode, r.RateDate, same) && same.Id != r.Id) {
        if (same.Source == ersManual)
            throw EExchangeRateError(Format("Kurs %s z dnia %s jest już wpisany - zmień istniejący kurs.",
                                            r.CurrencyCode, DayText(r.RateDate)));
        throw EExchangeRateError(Format("Kurs %s z dnia %s jest już pobrany z NBP (%s) - nie można go zastąpić "
                                        "kursem wpisanym ręcznie.",
                                        r.CurrencyCode, DayText(r.RateDate), ExchangeRateText(same)));
    }
    // Stamped on every save, so after an edit it tells when the rate was last changed.
    r.EnteredAt = Clock::Now();
    if (r.Id != 0) {
        TDbQuery q(*FConnection,
                   QStringLiteral("UPDATE kurs_waluty SET waluta = :waluta, data_kursu = :data_kursu, kurs = :kurs, "
                                  "numer_tabeli = :numer_tabeli, wprowadzil = :wprowadzil, data_wprowadzenia = "
                                  ":data_wprowadzenia WHERE id = :id AND zrodlo = :zrodlo"));
        // BindRate also fills :zrodlo, which this statement uses only in its condition: the update
        // reaches a row that is still manual and leaves the source column alone.
        BindRate(q, r);
        SetParamInteger(q, u"id", r.Id);
        // No row changed means that it was removed, or is no longer manual, since it was read
        // above.
        if (q.ExecSQL() == 0)
            throw EExchangeRateError(Format(missing, r.Id));
    } else {
        r.Id = InsertRate(r);
    }
    // Reads the row back so that the caller gets what the database holds, including the new id. If
    // the row is gone by then, FindById has already cleared the record, so it is filled from the
    // values just written.
    if (!FindById(r.Id, rate))
        rate = r;
}

void TExchangeRateRepository::Delete(int id)
{
    // The row is read first only to tell a missing rate from one of the bank's and name it in the
    // message. The delete repeats the source condition, so it cannot remove a bank rate even if
    // the row changed in between.
    TExchangeRate stored;
    if (!FindById(id, stored))
        throw EExchangeRateError(Format("Kurs o identyfikatorze %d nie istnieje - mógł zostać usunięty.", id));
    if (stored.Source != ersManual)
        throw EExchangeRateError(Format("Kursu pobranego z NBP nie można usunąć (%s).", ExchangeRateText(stored)));
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM kurs_waluty WHERE id = :id AND zrodlo = :zrodlo"));
    SetParamInteger(q, u"id", id);
    SetParamSmallInt(q, u"zrodlo", qint16(ExchangeRateSourceCode(ersManual)));
    q.ExecSQL();
}

int TExchangeRateRepository::InsertNbpRates(const std::vector<TNbpTable>& tables, QStringList& warnings)
{
    // The tables need not come in order: the earliest and the latest day are searched for, and
    // they bound the single read of stored rates that replaces a query for each rate.
    QDate first, last;
    for (const TNbpTable& t : tables) {
        if (!first.isValid() || t.EffectiveDate < first)
            first = t.EffectiveDate;
        if (!last.isValid() || t.EffectiveDate > last)
            last = t.EffectiveDate;
    }
    struct TStored {
        TExchangeRateSource Source;
        double Rate;
    };
    QHash<QString, TStored> stored;
    for (const TExchangeRate& r : GetRates({}, first, last))
        stored.insert(RateKey(r.CurrencyCode, r.RateDate), {r.Source, r.Rate});

    // The plain insert on both dialects: the new ids are not needed here.
    TDbQuery q(*FConnection, kInsertColumns + kInsertValues);
    // One time for the whole batch, so all rows written by one call share the same
    // data_wprowadzenia.
    const QDateTime now = Clock::Now();
    int count = 0;
    for (const TNbpTable& table : tables) {
        for (const TExchangeRate& source : table.Rates) {
            TExchangeRate r = NormalizeExchangeRate(source);
            r.Id = 0;
            r.Source = ersNbp;
            // Day and number come from the table and override what the single rate carries, so all
            // rows of one table agree.
            r.RateDate = table.EffectiveDate;
            r.TableNo = TrimControl(table.TableNo);
            r.EnteredBy.clear();
            r.EnteredAt = now;
            QString message;
            // One bad rate stops the whole batch: the exception leaves through the general handler
            // in SaveNbpTables, which rolls back and does not try again.
            if (!ValidateExchangeRate(r, message))
                throw EExchangeRateError(Format("Nieprawidłowy kurs w tabeli NBP %s: %s", r.TableNo, message));
            const QString key = RateKey(r.CurrencyCode, r.RateDate);
            if (const auto found = stored.constFind(key); found != stored.constEnd()) {
                // The first rate stored for a day stands; a manual one that differs
                // from the bank's is worth a word in the log.
                if (found->Source == ersManual && found->Rate != r.Rate)
                    warnings << Format("Kurs %s z dnia %s wpisany ręcznie (%s) różni się od kursu z tabeli NBP %s "
                                       "(%s) - pozostaje kurs wpisany ręcznie.",
                                       r.CurrencyCode, DayText(r.RateDate), FormatExchangeRate(found->Rate),
                                       r.TableNo, FormatExchangeRate(r.Rate));
                continue;
            }
            BindRate(q, r);
            q.ExecSQL();
            // Makes a repeat within the same batch count as stored. If two entries give EUR for
            // 2024-05-02, at 4.30 and at 4.31, the first is inserted and the second skipped
            // without a warning, as the stored source is now the bank; a second insert would break
            // the unique constraint.
            stored.insert(key, {r.Source, r.Rate});
            ++count;
        }
    }
    return count;
}

// Returns the number of rows inserted, so saving the same tables again gives 0. Either all new
// rates of the call are stored or none.
int TExchangeRateRepository::SaveNbpTables(const std::vector<TNbpTable>& tables)
{
    if (tables.empty())
        return 0;
    // The method commits and rolls back on its own; inside a caller's transaction that would also
    // settle the caller's unfinished work.
    if (FConnection->InTransaction())
        throw EExchangeRateError(QStringLiteral("Zapisu kursów NBP nie można wykonać w otwartej transakcji."));
    for (int attempt = 1;; ++attempt) {
        FConnection->StartTransaction();
        try {
            // Created anew for each attempt and logged only after the commit, so an attempt that
            // was rolled back leaves no warnings and none appears twice.
            QStringList warnings;
            const int count = InsertNbpRates(tables, warnings);
            FConnection->Commit();
            for (const QString& w : warnings)
                LogWarning(w);
            return count;
        } catch (const EDatabaseError& e) {
            // The failure may itself have ended the transaction, so the state is asked for before
            // rolling back.
            if (FConnection->InTransaction())
                FConnection->Rollback();
            // Another program may have stored some of the same rates meanwhile:
            // the second attempt reads the keys anew and inserts what is missing.
            if (attempt >= 2)
                throw EExchangeRateError(QStringLiteral("Nie można zapisać kursów walut pobranych z NBP: ")
                                         + e.Message());
        } catch (...) {
            // Errors other than database errors, such as a rate that failed validation, would only
            // repeat on a second attempt and go straight to the caller with their own type.
            if (FConnection->InTransaction())
                FConnection->Rollback();
            throw;
        }
    }
}

// A null day means that no mark has been written yet; SetCheckedUntil takes it as the sign to
// insert the row instead of updating it.
QDate TExchangeRateRepository::GetCheckedUntil()
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT sprawdzono_do FROM kurs_waluty_pobranie WHERE tabela_nbp = :tabela_nbp"));
    SetParamText(q, u"tabela_nbp", kTableA);
    q.Open();
    if (q.Eof() || q.Field(0).IsNull())
        return {};
    return q.Field(0).AsDate();
}

void TExchangeRateRepository::SetCheckedUntil(const QDate& date)
{
    if (!date.isValid())
        return;
    // The mark only moves forward: with 2024-05-10 stored, a call with 2024-05-08 or 2024-05-10
    // changes nothing, not even data_pobrania, while 2024-05-13 is written.
    const QDate current = GetCheckedUntil();
    if (current.isValid() && current >= date)
        return;
    const QString sql =
        current.isValid()
            ? QStringLiteral("UPDATE kurs_waluty_pobranie SET sprawdzono_do = :sprawdzono_do, data_pobrania = "
                             ":data_pobrania WHERE tabela_nbp = :tabela_nbp")
            : QStringLiteral("INSERT INTO kurs_waluty_pobranie (tabela_nbp, sprawdzono_do, data_pobrania) VALUES "
                             "(:tabela_nbp, :sprawdzono_do, :data_pobrania)");
    // Both statements use the same three parameter names, so the binding below fits either.
    TDbQuery q(*FConnection, sql);
    SetParamText(q, u"tabela_nbp", kTableA);
    SetParamDate(q, u"sprawdzono_do", date);
    SetParamDate(q, u"data_pobrania", Clock::Now());
    if (current.isValid()) {
        q.ExecSQL();
        return;
    }
    // Only the insert can collide with another first mark, through the unique constraint on
    // tabela_nbp. Database errors from the update above go to the caller.
    try {
        q.ExecSQL();
    } catch (const EDatabaseError&) {
        // Another program wrote the first mark at the same moment: its mark stands.
    }
}

} // namespace vendaro
