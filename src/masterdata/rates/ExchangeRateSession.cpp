/*
 * Builds the exchange rate store and service over one connection, creating the schema when it is
 * absent, and later starts the year's synchronisation on the path that the settings and database
 * allow.
 */
#include "masterdata/rates/ExchangeRateSession.h"

#include "core/Logger.h"
#include "masterdata/rates/NbpClient.h"
#include "masterdata/settings/ProgramSwitches.h"

namespace vendaro {

TSessionExchangeRates CreateSessionExchangeRates(TDbConnection& connection)
{
    TSessionExchangeRates rates;
    rates.Repository = std::make_shared<TExchangeRateRepository>(&connection);
    if (!rates.Repository->SchemaExists())
        rates.Repository->CreateSchema();
    // The service receives a plain pointer, so the repository must be kept for as long as the
    // service is used.
    rates.Service = std::make_shared<TExchangeRateService>(rates.Repository.get(),
                                                           std::make_shared<TNbpClient>(ConfiguredNbpBaseUrl()));
    return rates;
}

void StartLoginExchangeRateSync(TExchangeRateService& service, const TProgramParameters* parameters,
                                const QString& login, TExchangeRateConnectFunc connect, bool sqlServerCompact)
{
    service.SetCurrentUser(login);
    bool background = false;
    try {
        background = ReadRatesBackgroundCheck(parameters);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Kursy walut - nie odczytano ustawienia sprawdzania w tle: ") + ExceptionText(e));
    }
    // Both paths accept an empty callback, because the service tests it before calling.
    if (background && !sqlServerCompact && connect)
        service.StartBackgroundSyncCurrentYear(std::move(connect), {});
    else
        service.StartSyncCurrentYear({});
}

} // namespace vendaro
