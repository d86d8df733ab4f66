// The reference rate store on a real SQLite file: the seeded built-in rates,
// saving inside a caller's transaction, and the refresh from the central
// bank's two files served by a local HTTP server.
#include "base/Clock.h"
#include "finance/interest/InterestRateRepository.h"
#include "masterdata/indicators/Indicator.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/HttpTestServer.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Runs the rate repository against a temporary SQLite database and checks what ends up in the
// table stopa_nbp. The fixture fixes the clock first, then gives the repository a pointer to the
// test connection; each test that needs the table calls CreateSchema itself. The refresh runs
// through a local HTTP server or a replaced fetch function, so no test depends on the bank's real
// files. Results are read back with plain SQL through Value, which bypasses the repository and
// shows the stored text. The last two tests need no fixture: they compare schema text and the two
// built-in rate sources.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Returns the first column of the first row as text. A query without rows gives "(brak)", so a
// missing row shows up in the failure message instead of looking like an empty value.
QString Value(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : q.Field(0).AsString();
}

// The archive writes rates with a decimal comma. Its 5,10 for 2024-01-01 deliberately disagrees
// with the 5.20 of the current file, so a test can see which file wins.
const char* const kArchive =
    "<stopy_procentowe_archiwum>"
    "<pozycje obowiazuje_od=\"2022-07-08\"><pozycja id=\"ref\" oprocentowanie=\"6,50\"/></pozycje>"
    "<pozycje obowiazuje_od=\"2024-01-01\"><pozycja id=\"ref\" oprocentowanie=\"5,10\"/></pozycje>"
    "</stopy_procentowe_archiwum>";
// The current file uses a decimal point and also lists a "lom" rate, which must not be taken for
// the reference rate "ref".
const char* const kCurrent =
    "<stopy_procentowe><pozycje obowiazuje_od=\"2024-01-01\">"
    "<pozycja id=\"ref\" oprocentowanie=\"5.20\"/><pozycja id=\"lom\" oprocentowanie=\"6.20\"/>"
    "</pozycje></stopy_procentowe>";

class InterestRateStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 30)));
        Rates = std::make_unique<TInterestRateRepository>(&Db.Connection());
    }
    // The fixed time is global state; without the reset it would leak into tests that run later in
    // the same process.
    void TearDown() override { Clock::Reset(); }

    TDbConnection& Conn() { return Db.Connection(); }
    // A server with the two files; `currentStatus` answers the current one.
    void Serve(THttpTestServer& server, int currentStatus = 200)
    {
        // The status is captured by value because the handler runs after Serve has returned. Any
        // status other than 200 makes the current file answer 404, while the archive is still
        // served.
        server.SetHandler([currentStatus](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/dane/stopy/stopy_procentowe_archiwum.xml")
                response.set_content(kArchive, "application/xml");
            else if (request.path == "/dane/stopy/stopy_procentowe.xml" && currentStatus == 200)
                response.set_content(kCurrent, "application/xml");
            else
                response.status = 404;
        });
        Rates->SetHost(server.Url());
    }

    // Declared before Rates so that it is destroyed after it: the repository is constructed with a
    // pointer to this database's connection.
    TTempDatabase Db;
    std::unique_ptr<TInterestRateRepository> Rates;
};

TEST_F(InterestRateStore, SeedsBuiltInRatesOnce)
{
    Rates->CreateSchema();
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM stopa_nbp WHERE zrodlo = 1")), S("25"));
    EXPECT_EQ(Rates->GetRates(), BuiltInReferenceRates());
    EXPECT_EQ(Value(Conn(), S("SELECT data_od FROM stopa_nbp ORDER BY data_od LIMIT 1")),
              S("2014-10-09 00:00:00.000"));
    // A second call on a filled database must neither add the 25 rates again nor raise the
    // recorded schema version.
    Rates->CreateSchema();
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM stopa_nbp")), S("25"));
    EXPECT_EQ(Value(Conn(), S("SELECT MAX(wersja) FROM wersja_bazy WHERE modul = 'StopyNbp'")), S("1"));
}

TEST_F(InterestRateStore, KeepsAStoredDayUntilTheBankSaysOtherwise)
{
    Rates->CreateSchema();
    // Changes a seeded rate by hand, so the next CreateSchema would reveal itself if it overwrote
    // days that are already stored.
    Conn().ExecDirect(S("UPDATE stopa_nbp SET stopa = 6.60 WHERE data_od = '2022-07-08 00:00:00.000'"));
    Rates->CreateSchema();
    EXPECT_EQ(Value(Conn(), S("SELECT stopa FROM stopa_nbp WHERE data_od = '2022-07-08 00:00:00.000'")), S("6.6"));

    THttpTestServer server;
    Serve(server);
    // Moves the clock past the time set in SetUp, so the save time read below can only come from
    // the refresh.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
    EXPECT_EQ(Rates->UpdateFromNbp(), 2); // 2022-07-08 changed, 2024-01-01 new
    // Joins rate, source and save time into one text to check them together. The refresh replaces
    // 6.6 with the archive's 6.5 and turns the source from 1 (built in) to 2.
    EXPECT_EQ(Value(Conn(), S("SELECT stopa || '|' || zrodlo || '|' || data_zapisu FROM stopa_nbp "
                              "WHERE data_od = '2022-07-08 00:00:00.000'")),
              S("6.5|2|2026-03-11 08:00:00.000"));
    // The current file wins over the archive on the same day.
    EXPECT_EQ(Value(Conn(), S("SELECT stopa FROM stopa_nbp WHERE data_od = '2024-01-01 00:00:00.000'")), S("5.2"));
    // The list is copied before the second refresh below, which would otherwise add its own
    // requests to the count of two.
    const QList<TRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Path, S("/dane/stopy/stopy_procentowe_archiwum.xml"));
    EXPECT_EQ(requests[1].Path, S("/dane/stopy/stopy_procentowe.xml"));
    EXPECT_EQ(requests[0].Header("Accept"), S("application/xml"));
    // Nothing new: nothing written.
    EXPECT_EQ(Rates->UpdateFromNbp(), 0);
}

TEST_F(InterestRateStore, FailedDownloadStoresNothing)
{
    Rates->CreateSchema();
    THttpTestServer server;
    // The archive still downloads and holds the new day 2024-01-01. Had it been saved before the
    // current file failed, the count below would be 26.
    Serve(server, 404);
    const QString address = server.Url(S("/dane/stopy/stopy_procentowe.xml"));
    EXPECT_EQ(Raised<EInterestRateError>([&] { Rates->UpdateFromNbp(); }),
              S("Serwer NBP zwrócił błąd 404 (") + address + S(")."));
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM stopa_nbp")), S("25"));

    // Replaces the HTTP download. The answer is well-formed XML but has no reference rate, which
    // must be reported as an error and not as "0 changes".
    Rates->SetFetch([](const QString&) { return S("<brak/>"); });
    EXPECT_EQ(Raised<EInterestRateError>([&] { Rates->UpdateFromNbp(); }),
              S("Pliki NBP nie zawierają stopy referencyjnej - spróbuj później."));
    // A foreign exception from the fetch function must reach the caller as EInterestRateError,
    // with the original text kept at the end of the message.
    Rates->SetFetch([](const QString&) -> QString { throw std::runtime_error("timeout"); });
    EXPECT_EQ(Raised<EInterestRateError>([&] { Rates->UpdateFromNbp(); }),
              S("Nie udało się pobrać stóp procentowych z NBP: timeout"));
}

TEST_F(InterestRateStore, SaveJoinsTheCallersTransaction)
{
    Rates->CreateSchema();
    Conn().StartTransaction();
    // Two rates go in but one is counted: 2030-01-01 is new, while 2014-10-09 is already stored
    // with the same rate of 2.
    EXPECT_EQ(Rates->Save({{QDate(2030, 1, 1), M("2.5")}, {QDate(2014, 10, 9), M("2")}}, iroNbp), 1);
    // Save must leave the caller's transaction open. The rollback then removes the 2030 row and
    // the count returns to 25.
    EXPECT_TRUE(Conn().InTransaction());
    Conn().Rollback();
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM stopa_nbp")), S("25"));
}

TEST(InterestRateSchema, NeedsAConnectionAndWritesBothDialects)
{
    EXPECT_EQ(Raised<EArgumentNilError>([] { TInterestRateRepository r(nullptr); }),
              S("Stopy NBP wymagają połączenia z bazą danych."));
    TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    // The file is opened through SQLite, yet the provider name makes the schema come out in SQL
    // Server syntax. That is enough here because the text is compared and not executed.
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    EXPECT_EQ(InterestRateSchemaSql(c),
              S("CREATE TABLE stopa_nbp (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, data_od DATETIME2 NOT NULL, "
                "stopa DECIMAL(6,2) NOT NULL, zrodlo SMALLINT DEFAULT 1 NOT NULL, data_zapisu DATETIME2, "
                "CONSTRAINT uq_stopa_nbp_data UNIQUE (data_od), CONSTRAINT ck_stopa_nbp_zrodlo CHECK (zrodlo BETWEEN 1 "
                "AND 2))"));
    TTempDatabase db;
    EXPECT_TRUE(InterestRateSchemaSql(db.Connection())
                    .startsWith(S("CREATE TABLE stopa_nbp (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, data_od "
                                  "TIMESTAMP NOT NULL")));
}

// The reference rate is kept twice by design: here for late-payment interest
// and in the indicator catalogue for the arrears calculator. Both must give
// the same statutory interest on every day the catalogue covers.
TEST(InterestRateSchema, AgreesWithTheIndicatorCatalogue)
{
    const TIndicatorValues values = BuiltInValues();
    // Walks 429 days one at a time, so a rate change entered in one source but not in the other,
    // or a day off, is caught on the exact day.
    for (QDate day(2025, 1, 1); day <= QDate(2026, 3, 5); day = day.addDays(1)) {
        Money ours;
        // A day without a rate stops the test, since there is nothing to compare. A differing rate
        // further down does not stop it, so all the differing days are listed in one run.
        ASSERT_TRUE(InterestRateOn(ikStatutory, BuiltInReferenceRates(), day, ours));
        TIndicatorValue catalogue;
        ASSERT_TRUE(TryFindIndicatorValue(values, S("ODSETKI_ZA_OPOZNIENIE"), day, catalogue));
        EXPECT_EQ(ours, catalogue.Value) << day.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
} // namespace vendaro::test
