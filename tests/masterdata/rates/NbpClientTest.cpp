/*
 * Runs the NBP client against the local server and checks both sides: the addresses it requests
 * and the tables it returns. A long range is cut into pieces of 90 days, asked for one after
 * another and joined into one ascending list. A 404 only means that a piece holds no tables, while
 * other failures raise ENbpError for the whole call.
 */
#include "masterdata/rates/NbpClient.h"
#include "NbpTestServer.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {
QDate D(int y, int m, int d) { return QDate(y, m, d); }
} // namespace

TEST(NbpClient, YearTakesFiveRequestsAndComesAscending)
{
    test::TNbpTestServer server;
    TNbpClient client(server.BaseUrl());
    const auto tables = client.GetTables(D(2024, 1, 1), D(2024, 12, 31));
    const QStringList requests = server.Requests();
    ASSERT_EQ(requests.size(), 5);
    // 1 January to 30 March 2024 is 31 + 29 + 30 = 90 days. Four such pieces cover 360 of the 366
    // days, so the fifth request holds the last six.
    EXPECT_EQ(requests[0], QStringLiteral("/api/exchangerates/tables/A/2024-01-01/2024-03-30/?json"));
    EXPECT_EQ(requests[4], QStringLiteral("/api/exchangerates/tables/A/2024-12-26/2024-12-31/?json"));
    EXPECT_EQ(server.Accept(), QStringLiteral("application/json"));
    EXPECT_EQ(server.UserAgent(), QStringLiteral("Halvo Software"));
    EXPECT_EQ(int(tables.size()), int(NbpPublicationDays(D(2024, 1, 1), D(2024, 12, 31)).size()));
    for (size_t i = 1; i < tables.size(); ++i)
        EXPECT_LT(tables[i - 1].EffectiveDate, tables[i].EffectiveDate);
    EXPECT_EQ(tables.front().Rates.size(), 2u);
    // The first table is that of 2 January, with EUR at 4.00021234. The expected value is rounded
    // too, because the sum computed in doubles may differ from the parsed decimal in its last
    // bits.
    EXPECT_EQ(tables.front().Rates[0].Rate, RoundExchangeRate(test::TNbpTestServer::RateOf(QStringLiteral("EUR"), D(2024, 1, 2))));
}

TEST(NbpClient, NotFoundEverywhereIsAnEmptyResult)
{
    test::TNbpTestServer server;
    server.SetHandler([](const QDate&, const QDate&) { return test::TNbpTestServer::TAnswer{404, "Brak danych"}; });
    TNbpClient client(server.BaseUrl());
    // 1 January to 28 June is exactly 180 days, hence two requests. The second is sent although
    // the first got a 404.
    EXPECT_TRUE(client.GetTables(D(2024, 1, 1), D(2024, 6, 28)).empty());
    EXPECT_EQ(server.Requests().size(), 2);
    // A range wholly before the first table makes no request.
    EXPECT_TRUE(client.GetTables(D(2001, 1, 1), D(2001, 12, 31)).empty());
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST(NbpClient, KeepsOnlyNewTablesInsideTheRange)
{
    test::TNbpTestServer server;
    server.SetHandler([](const QDate&, const QDate&) {
        // The tables come out of order and one lies before the requested 1 January. Number 9 must
        // be dropped, and 2 and 3 put in order of date.
        return test::TNbpTestServer::TAnswer{
            200, R"([{"no":"3","effectiveDate":"2024-01-05","rates":[{"code":"EUR","mid":4.3}]},
                     {"no":"9","effectiveDate":"2023-12-29","rates":[{"code":"EUR","mid":4.3}]},
                     {"no":"2","effectiveDate":"2024-01-03","rates":[{"code":"EUR","mid":4.3}]}])"};
    });
    TNbpClient client(server.BaseUrl());
    const auto tables = client.GetTables(D(2024, 1, 1), D(2024, 1, 10));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].TableNo, QStringLiteral("2"));
    EXPECT_EQ(tables[1].TableNo, QStringLiteral("3"));
}

TEST(NbpClient, ServerErrorNamesStatusReasonAndAddress)
{
    test::TNbpTestServer server;
    server.SetHandler([](const QDate&, const QDate&) { return test::TNbpTestServer::TAnswer{500, "awaria"}; });
    TNbpClient client(server.BaseUrl());
    try {
        client.GetTables(D(2024, 1, 1), D(2024, 1, 10));
        FAIL();
    } catch (const ENbpError& e) {
        // The reason belongs to the status code; the body "awaria" does not appear in the message.
        EXPECT_EQ(e.Message(), QStringLiteral("Serwer NBP zwrócił błąd 500 (Internal Server Error) dla zapytania ")
                                   + server.BaseUrl() + QStringLiteral("2024-01-01/2024-01-10/?format=json."));
    }
}

TEST(NbpClient, ErrorInALaterRangeLeavesNoPartialResult)
{
    test::TNbpTestServer server;
    server.SetHandler([&server](const QDate& from, const QDate& to) {
        // The pieces start on 1 January, 31 March and 29 June, so the first two succeed and the
        // third gets broken JSON. The tables already read must be given up with it.
        if (from.month() > 3)
            return test::TNbpTestServer::TAnswer{200, "[{]"};
        return server.Generated(from, to);
    });
    TNbpClient client(server.BaseUrl());
    EXPECT_THROW(client.GetTables(D(2024, 1, 1), D(2024, 12, 31)), ENbpError);
}

TEST(NbpClient, RefusedConnectionGivesTheConnectionMessage)
{
    int port = 0;
    {
        // The port is closed when the block ends, so the client meets a refusal and not a server
        // that stays silent.
        test::TNbpTestServer server; // a port that was just free and is closed again
        port = server.Port();
    }
    TNbpClient client(QStringLiteral("http://127.0.0.1:%1/api/exchangerates/tables/A/").arg(port));
    client.SetConnectionTimeout(2000);
    try {
        client.GetTables(D(2024, 1, 1), D(2024, 1, 10));
        FAIL();
    } catch (const ENbpError& e) {
        // Only the beginning is compared, since the details after it describe the connection error
        // itself.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
            "Nie można pobrać kursów walut z serwera NBP (api.nbp.pl). Sprawdź połączenie z internetem. Szczegóły: ")))
            << e.Message().toStdString();
    }
}
