#pragma once
// What the program's session does with exchange rates: it builds one rate
// service over the main connection at start and, after login, starts one
// synchronisation of the current year whose outcome reaches only the log.
#include "masterdata/rates/ExchangeRateService.h"

#include <memory>

namespace vendaro {

class TProgramParameters;

// The session's rates store and service; the service refers to the repository.
struct TSessionExchangeRates {
    std::shared_ptr<TExchangeRateRepository> Repository;
    std::shared_ptr<TExchangeRateService> Service;
};

// Over the main connection, with the bank's client at the installation's
// address (the bank's own when unset). Raises when the store cannot be used
// (the session reports it as "Nie można przygotować kursów walut: ...").
TSessionExchangeRates CreateSessionExchangeRates(TDbConnection& connection);

// After login: the user's login for manual rates and log lines, then the
// synchronisation of the current year, in the background on a connection of
// its own when "kursy_sprawdzanie_w_tle" is on, `connect` is given and the
// database is not SQL Server Compact; otherwise on the main connection. A
// switch that cannot be read is logged as a warning and taken as off.
void StartLoginExchangeRateSync(TExchangeRateService& service, const TProgramParameters* parameters,
                                const QString& login, TExchangeRateConnectFunc connect, bool sqlServerCompact);

} // namespace vendaro
