#pragma once
// The history of the central bank's reference rate in the table stopa_nbp:
// seeded with the program's built-in rates and refreshed from the bank's two
// public interest-rate files (the archive and the current table).
#include "base/Exceptions.h"
#include "finance/interest/LatePaymentInterest.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

class TDbConnection;

VENDARO_EXCEPTION(EInterestRateError, Exception);

inline const QString kInterestRateMigrationModule = QStringLiteral("StopyNbp");
// The installation setting with the bank's static-data host, beside the
// exchange-rate address; empty gives the bank's own host.
inline const QString NbpInterestRatesHostSetting = QStringLiteral("Instalacja/AdresStopNbp");
inline const QString DefaultNbpInterestRatesHost = QStringLiteral("https://static.nbp.pl");
inline const QString NbpInterestRatesArchivePath = QStringLiteral("/dane/stopy/stopy_procentowe_archiwum.xml");
inline const QString NbpInterestRatesCurrentPath = QStringLiteral("/dane/stopy/stopy_procentowe.xml");

// The origin of a stored rate (zrodlo).
enum TInterestRateOrigin { iroBuiltIn = 1, iroNbp = 2 };

// The CREATE TABLE of the migration step in the connection's dialect.
QString InterestRateSchemaSql(const TDbConnection& connection);
// Registers the module's step with the global migrator (once).
void RegisterInterestRateMigrations();
// The host of the setting, trimmed and without a trailing "/"; the bank's own when unset.
QString ConfiguredNbpInterestRatesHost();

class TInterestRateRepository {
public:
    using TFetch = std::function<QString(const QString& url)>;

    // Raises EArgumentNilError without a connection.
    explicit TInterestRateRepository(TDbConnection* connection);

    TDbConnection& Connection() const { return *FConnection; }
    const TFetch& Fetch() const { return FFetch; }
    void SetFetch(TFetch fetch) { FFetch = std::move(fetch); }
    const QString& Host() const { return FHost; }
    void SetHost(const QString& host) { FHost = host; }

    // Migrates "StopyNbp", then adds the built-in rates of the days not stored.
    void CreateSchema();
    TReferenceRates GetRates();
    // Inserts the new days, updates the changed ones; the rows written. Joins
    // an open transaction and leaves its end to the caller.
    int Save(const TReferenceRates& rates, int source);
    // Reads the archive, then the current file (which wins on a day in both),
    // and stores the merged rates with origin 2; the rows written.
    int UpdateFromNbp();
    // The two file addresses in the order they are read.
    QStringList NbpAddresses() const;

    // The default download: GET with Accept "application/xml"; a status other
    // than 200 raises EInterestRateError.
    static QString DefaultFetch(const QString& url);

private:
    TDbConnection* FConnection;
    TFetch FFetch;
    QString FHost;
};

} // namespace vendaro
