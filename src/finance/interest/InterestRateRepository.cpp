/*
 * Keeps the reference-rate history in the table stopa_nbp and refreshes it over HTTP. CreateSchema
 * has to run first, because reading and saving both need the table; it also seeds the days that
 * are not there yet. UpdateFromNbp downloads and merges both files before it passes the result to
 * Save, so a failed download or an unreadable answer leaves the table as it was. Save compares its
 * input with GetRates and writes only the differences, which makes repeated seeding and refreshing
 * harmless.
 */
#include "finance/interest/InterestRateRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/RowMap.h"
#include "masterdata/registries/RegistryHttp.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QCoreApplication>
#include <QSettings>
#include <map>
#include <mutex>

namespace vendaro {

namespace {

// One row of stopa_nbp as it is written.
struct TStoredRate {
    QDate Day;
    Money Rate;
    int Source = iroBuiltIn;
    QDateTime SavedAt;
};

// Built on the first call and shared afterwards. The column names are also the parameter names of
// the update and insert statements, so a renamed column has to change in all three places. The id
// is absent because the database assigns it.
const TRowMap<TStoredRate>& StoredRateMap()
{
    static const TRowMap<TStoredRate> map = [] {
        TRowMap<TStoredRate> m;
        m.Day<&TStoredRate::Day>(QStringLiteral("data_od"))
            .Amount<&TStoredRate::Rate>(QStringLiteral("stopa"), 2)
            .Integer<&TStoredRate::Source>(QStringLiteral("zrodlo"))
            .DateTime<&TStoredRate::SavedAt>(QStringLiteral("data_zapisu"));
        return m;
    }();
    return map;
}

const QString kUpdateSql = QStringLiteral(
    "UPDATE stopa_nbp SET stopa = :stopa, zrodlo = :zrodlo, data_zapisu = :data_zapisu WHERE data_od = :data_od");
const QString kInsertSql = QStringLiteral(
    "INSERT INTO stopa_nbp (data_od, stopa, zrodlo, data_zapisu) VALUES (:data_od, :stopa, :zrodlo, :data_zapisu)");

} // namespace

// The unique day backs the rule of one rate a day. The check on zrodlo admits just the two values
// of TInterestRateOrigin, so a new origin needs a further migration step as well as a new enum
// value.
QString InterestRateSchemaSql(const TDbConnection& connection)
{
    const QString dateTime = SqlDateTimeType(connection);
    return QStringLiteral("CREATE TABLE stopa_nbp (id ") + SqlIdentityPrimaryKey(connection) + QStringLiteral(", ")
           + QStringLiteral("data_od ") + dateTime + QStringLiteral(" NOT NULL, ")
           + QStringLiteral("stopa DECIMAL(6,2) NOT NULL, ") + QStringLiteral("zrodlo SMALLINT DEFAULT 1 NOT NULL, ")
           + QStringLiteral("data_zapisu ") + dateTime + QStringLiteral(", ")
           + QStringLiteral("CONSTRAINT uq_stopa_nbp_data UNIQUE (data_od), ")
           + QStringLiteral("CONSTRAINT ck_stopa_nbp_zrodlo CHECK (zrodlo BETWEEN 1 AND 2))");
}

void RegisterInterestRateMigrations()
{
    static std::once_flag once;
    // CreateSchema registers on every call, so the flag keeps the step from being added twice. The
    // SQL is built inside the step, when the connection and so its dialect are known.
    std::call_once(once, [] {
        TDbMigrator::Global().AddProc(kInterestRateMigrationModule, 1, QStringLiteral("Stopa referencyjna NBP"),
                                      [](TDbConnection& c) { c.ExecDirect(InterestRateSchemaSql(c)); });
    });
}

QString ConfiguredNbpInterestRatesHost()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    QString host = settings.value(NbpInterestRatesHostSetting).toString().trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host.isEmpty() ? DefaultNbpInterestRatesHost : host;
}

// The connection is borrowed: it is not released here and must outlive the repository. The host
// setting is read once, so a later change of the setting reaches only repositories created after
// it.
TInterestRateRepository::TInterestRateRepository(TDbConnection* connection)
    : FConnection(connection), FFetch(&TInterestRateRepository::DefaultFetch)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Stopy NBP wymagają połączenia z bazą danych."));
    FHost = ConfiguredNbpInterestRatesHost();
}

QString TInterestRateRepository::DefaultFetch(const QString& url)
{
    const TRegistryHttpResponse response = RegistryHttpGet(QStringLiteral("NBP"), url,
                                                           QStringLiteral("application/xml"), {}, 10000, 30000);
    if (response.StatusCode != 200)
        throw EInterestRateError(Format("Serwer NBP zwrócił błąd %d (%s).", response.StatusCode, url));
    return response.Content;
}

void TInterestRateRepository::CreateSchema()
{
    RegisterInterestRateMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kInterestRateMigrationModule, error))
        throw EInterestRateError(error);
    // The built-in rates are filtered here because Save updates a day whose rate differs. Passing
    // the whole list would replace a differing rate fetched from the bank and mark it as built-in.
    const TReferenceRates stored = GetRates();
    std::map<QDate, bool> days;
    for (const TReferenceRate& r : stored)
        days[r.EffectiveFrom] = true;
    TReferenceRates missing;
    for (const TReferenceRate& r : BuiltInReferenceRates())
        if (!days.count(r.EffectiveFrom))
            missing.push_back(r);
    if (!missing.empty())
        Save(missing, iroBuiltIn);
}

TReferenceRates TInterestRateRepository::GetRates()
{
    // The order by day is part of the result: ReferenceRateOn stops at the first later day and
    // needs an ascending list.
    TDbQuery q(*FConnection, QStringLiteral("SELECT data_od, stopa FROM stopa_nbp ORDER BY data_od"));
    q.Open();
    TReferenceRates rates;
    for (; !q.Eof(); q.Next())
        rates.push_back(TReferenceRate{ReadDay(q.FieldByName(u"data_od")), ReadAmountValue(q.FieldByName(u"stopa"))});
    return rates;
}

int TInterestRateRepository::Save(const TReferenceRates& rates, int source)
{
    std::map<QDate, Money> stored;
    for (const TReferenceRate& r : GetRates())
        stored[r.EffectiveFrom] = r.Rate;
    return RunInTransaction(*FConnection, [&] {
        int written = 0;
        TDbQuery update(*FConnection, kUpdateSql);
        TDbQuery insert(*FConnection, kInsertSql);
        for (const TReferenceRate& rate : rates) {
            const auto it = stored.find(rate.EffectiveFrom);
            // An equal rate is left alone together with its origin and time of saving. With 4.00
            // stored for 2025-12-04, an incoming 4.00 writes nothing and an incoming 4.25 runs the
            // update.
            if (it != stored.end() && it->second == rate.Rate)
                continue;
            // The stored days are not extended during the loop, so the list must hold a new day
            // once; a second entry would be inserted again and break the unique constraint.
            TDbQuery& q = it != stored.end() ? update : insert;
            const TStoredRate row{rate.EffectiveFrom, rate.Rate, source, Clock::Now()};
            StoredRateMap().BindRecord(q, &row);
            q.ExecSQL();
            ++written;
        }
        return written;
    });
}

QStringList TInterestRateRepository::NbpAddresses() const
{
    return {FHost + NbpInterestRatesArchivePath, FHost + NbpInterestRatesCurrentPath};
}

int TInterestRateRepository::UpdateFromNbp()
{
    TReferenceRates merged;
    try {
        for (const QString& address : NbpAddresses())
            merged = MergeReferenceRates(merged, ParseReferenceRatesXml(FFetch(address)));
        if (merged.empty())
            throw EInterestRateError(QStringLiteral("Pliki NBP nie zawierają stopy referencyjnej - spróbuj później."));
    } catch (const EInterestRateError&) {
        // Errors that already carry a message for the user pass unchanged; the handler below would
        // put its own prefix before them.
        throw;
    } catch (const std::exception& e) {
        throw EInterestRateError(QStringLiteral("Nie udało się pobrać stóp procentowych z NBP: ") + ExceptionText(e));
    }
    // Saving stays outside the try block, so a database error is not reported as a failed
    // download.
    return Save(merged, iroNbp);
}

} // namespace vendaro
