/*
 * Connects the exchange rates to the program: the session's service, the command that opens the
 * window and the synchronisation after login. RegisterExchangeRatesModule registers the
 * migrations, a session step that creates the repository and service, and the command. The command
 * and the login step later take that service from the session and do nothing with rates when it is
 * absent.
 */
#include "windows/rates/RatesArea.h"

#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/users/User.h"
#include "masterdata/rates/ExchangeRateSession.h"
#include "platform/db/DbConnection.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/rates/ExchangeRatesForm.h"

namespace vendaro {

namespace {

// Null both without a session and when the session has no rate service, so callers have one case
// to test.
TExchangeRateService* SessionRates(TMainHost& host)
{
    TAppSession* session = host.Session();
    return session ? session->Service<TExchangeRateService>() : nullptr;
}

} // namespace

void RegisterExchangeRatesCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("ExchangeRates"));
    command.Icon = aiExchangeRate;
    command.Hint = QStringLiteral("Średnie kursy walut NBP (tabela A), kursy wpisane ręcznie i kurs dnia poprzedniego");
    command.WindowKey = QStringLiteral("EXCHANGE_RATES");
    command.BringOpenWindowFirst = true;
    // Checked ahead of opening, so the user gets a reason in place of an empty window.
    command.Preconditions = [](TMainCommandContext& context) {
        if (SessionRates(context.Host))
            return true;
        ShowError(QStringLiteral("Kursy walut nie są dostępne - brak połączenia z bazą danych."),
                  QStringLiteral("Kursy walut"));
        return false;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        auto* form = new TfrmExchangeRates(context.Host.HostWindow());
        form->Initialize(SessionRates(context.Host), context.CanEdit);
        return form;
    };
    registry.Commands.Add(command);

}

// Does nothing without a rate service or with a user id of 0.
void StartExchangeRateSyncAfterLogin(TAppSession& session)
{
    TExchangeRateService* rates = session.Service<TExchangeRateService>();
    if (!rates || session.User.Id == 0)
        return;
    // The connection factory below captures this copy by value, so it does not reach into the
    // session when it is called. It opens a connection of its own, apart from the session's.
    const TDbConnectionParams params = session.ConnectionParams;
    const bool compact = session.Database && IsSqlCompactConnection(session.Database->UniConnection());
    StartLoginExchangeRateSync(
        *rates, session.Parameters.get(), session.User.Login,
        [params]() {
            auto connection = std::make_unique<TDbConnection>();
            connection->Open(TdmDatabase::OpenParamsOf(params));
            return connection;
        },
        compact);
}

void RegisterExchangeRatesModule(TAppAreas& areas)
{
    RegisterExchangeRateMigrations(); // "Kursy"

    areas.Session.Add({QStringLiteral("ExchangeRates"), SessionPlace::ExchangeRates,
                       QStringLiteral("Nie można przygotować kursów walut: "), true,
                       [](TSessionPrepareContext& context) {
                           // A session that already has the service keeps it; preparing it again
                           // adds no second pair.
                           TAppSession& session = context.Session;
                           if (session.Service<TExchangeRateService>())
                               return;
                           TSessionExchangeRates rates = CreateSessionExchangeRates(context.Connection);
                           // The service is put last, so it goes before the repository it reads.
                           session.Services.Put(QStringLiteral("ExchangeRates"), std::move(rates.Repository));
                           session.Services.Put(QStringLiteral("ExchangeRates"), std::move(rates.Service));
                       }});
    areas.AddMainWindowParts(&RegisterExchangeRatesCommands);
}

} // namespace vendaro
