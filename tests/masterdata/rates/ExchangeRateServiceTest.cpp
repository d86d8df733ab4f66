/*
 * Exercises the service that finds the rate for an event, which is the rate of the last NBP
 * publication day before it. A lookup goes to the store first and to the client only when the
 * wanted day is missing, and the request list of the local server shows which of the two happened.
 * The sync tests cover the same path for all missing days of the year, on the calling thread and
 * through the thread pool. Time comes from a clock the fixture sets, so the results do not depend
 * on the day of the run.
 */
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/rates/ExchangeRateSession.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "core/db/ProgramParameters.h"
#include "masterdata/rates/NbpClient.h"
#include "NbpTestServer.h"
#include "RatesTestSupport.h"

#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace vendaro;
using test::D;
using test::Manual;

namespace {

// Joins a service to the test database and to a client that talks to Server. The service gets a
// plain pointer to Repo, so it must be gone before the repository is.
class RateService : public test::RatesDatabase {
protected:
    void SetUp() override
    {
        test::RatesDatabase::SetUp();
        Client = std::make_shared<TNbpClient>(Server.BaseUrl());
        Service = std::make_unique<TExchangeRateService>(Repo.get(), Client);
        // A Wednesday after 12:30, so the table of that very day already counts as due. Tests that
        // need another moment call SetNow again.
        SetNow(QDateTime(D(2024, 5, 8), QTime(14, 0)));
    }
    void TearDown() override
    {
        // The order matters: the service goes first, then the pool is drained, and last the
        // completions it queued are delivered while the fixture still exists. Otherwise work left
        // over from one test could run during the next.
        Service.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    void SetNow(const QDateTime& now)
    {
        Now = now;
        // The lambda reads the Now field at each call, so it must not outlive the fixture.
        Service->SetClock([this] { return Now; });
    }
    void StoreNbp(const QString& code, const QDate& day, double rate)
    {
        TNbpTable t;
        t.TableNo = test::TNbpTestServer::TableNoOf(day);
        t.EffectiveDate = day;
        t.Rates.push_back(Manual(code, day, rate));
        // Demands that the rate is really new, because a currency and day already stored would be
        // skipped and give 0. The assertion ends only this helper; the calling test goes on after
        // a failure.
        ASSERT_EQ(Repo->SaveNbpTables({t}), 1);
    }
    // Runs the message loop until the flag is set (or a generous deadline passes).
    static void WaitFor(const bool& done)
    {
        // The flag is taken by reference so that the loop sees the callback set it. Both steps in
        // the loop are needed: the pool does the work, but the completion reaches this thread only
        // when its events are processed. Each step waits briefly, so neither can hold up the
        // other.
        QDeadlineTimer deadline(20000);
        while (!done && !deadline.hasExpired()) {
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_TRUE(done);
    }

    // Declared before the client and the service, so it is destroyed after them and outlives
    // whatever may still send a request.
    test::TNbpTestServer Server;
    std::shared_ptr<TNbpClient> Client;
    std::unique_ptr<TExchangeRateService> Service;
    QDateTime Now;
};

} // namespace

TEST_F(RateService, ZlotyNeedsNoStoreAndNoClient)
{
    TExchangeRateService offline(Repo.get(), nullptr);
    TExchangeRate rate;
    QString error;
    ASSERT_TRUE(offline.TryGetPreviousDayRate(QStringLiteral(" pln"), D(2024, 5, 6), rate, error));
    EXPECT_EQ(rate.CurrencyCode, QStringLiteral("PLN"));
    EXPECT_EQ(rate.Rate, 1.0);
    // The event is on Monday 6 May. The weekend and the holiday of 3 May are passed over, which
    // gives Thursday 2 May even for the zloty, though no table is behind it.
    EXPECT_EQ(rate.RateDate, D(2024, 5, 2));
    EXPECT_TRUE(rate.TableNo.isEmpty());
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(RateService, RefusesBadCodesAndDays)
{
    struct Case {
        QString Code;
        QDate Day;
        QString Error;
    };
    // The codes fail by length and by a character that is not a letter. 2 January 2002 fails
    // because it is the first table day, so no earlier table can exist for it.
    const std::vector<Case> cases = {
        {QStringLiteral("EURO"), D(2024, 5, 6), QStringLiteral("Nieprawidłowy kod waluty \"EURO\".")},
        {QStringLiteral("€"), D(2024, 5, 6), QStringLiteral("Nieprawidłowy kod waluty \"€\".")},
        {QStringLiteral("EUR"), D(2002, 1, 2), QStringLiteral("Podaj prawidłowy dzień zdarzenia.")},
        {QStringLiteral("EUR"), QDate(), QStringLiteral("Podaj prawidłowy dzień zdarzenia.")},
    };
    for (const auto& c : cases) {
        TExchangeRate rate;
        QString error;
        EXPECT_FALSE(Service->TryGetPreviousDayRate(c.Code, c.Day, rate, error));
        EXPECT_EQ(error, c.Error);
        // A failed lookup must hand back an unassigned rate, so a caller who overlooks the result
        // does not calculate with a leftover value.
        EXPECT_FALSE(IsRateAssigned(rate));
    }
    EXPECT_TRUE(Server.Requests().isEmpty());
    // The raising variant must give the same text as the one that returns false.
    try {
        Service->GetPreviousDayRate(QStringLiteral("EURO"), D(2024, 5, 6));
        FAIL();
    } catch (const EExchangeRateError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowy kod waluty \"EURO\"."));
    }
}

TEST_F(RateService, FirstTableDayIsAskedForOnTheNextDay)
{
    const TExchangeRate rate = Service->GetPreviousDayRate(QStringLiteral(" eur "), D(2002, 1, 3));
    EXPECT_EQ(rate.RateDate, D(2002, 1, 2));
    // The search window reaches 14 days back but is cut at the first table day, so here it shrinks
    // to one day.
    EXPECT_EQ(Server.Requests(), QStringList{QStringLiteral("/api/exchangerates/tables/A/2002-01-02/2002-01-02/?json")});
}

TEST_F(RateService, StoredFridayServesMondayAndTuesdayAsksOnce)
{
    // 7 June 2024 is a Friday and so the last publication day before Monday 10 June, which makes
    // the stored rate an exact hit with no request.
    StoreNbp(QStringLiteral("EUR"), D(2024, 6, 7), 4.3);
    TExchangeRate rate = Service->GetPreviousDayRate(QStringLiteral("EUR"), D(2024, 6, 10));
    EXPECT_EQ(rate.RateDate, D(2024, 6, 7));
    EXPECT_EQ(rate.Rate, 4.3);
    EXPECT_TRUE(Server.Requests().isEmpty());

    // Tuesday needs Monday's rate, which is not stored. Friday's rate is not taken instead; the 14
    // days from 28 May to 10 June are fetched in one request.
    rate = Service->GetPreviousDayRate(QStringLiteral("EUR"), D(2024, 6, 11));
    EXPECT_EQ(rate.RateDate, D(2024, 6, 10));
    EXPECT_EQ(Server.Requests(), QStringList{QStringLiteral("/api/exchangerates/tables/A/2024-05-28/2024-06-10/?json")});
    // Every currency of the tables was stored, not only the one asked for.
    TExchangeRate usd;
    EXPECT_TRUE(Repo->FindRate(QStringLiteral("USD"), D(2024, 6, 10), usd));
    EXPECT_TRUE(Service->RateDateWarning(rate, D(2024, 6, 11)).isEmpty());
}

TEST_F(RateService, StaleRateWithoutAndWithClient)
{
    StoreNbp(QStringLiteral("EUR"), D(2024, 5, 27), 4.3); // ten days before the event
    TExchangeRateService offline(Repo.get(), nullptr);
    TExchangeRate rate;
    QString error;
    // A stored rate from the window is still no answer when it is not from the expected day, 5
    // June. Without a client nobody can confirm that no newer table exists, so the lookup fails.
    EXPECT_FALSE(offline.TryGetPreviousDayRate(QStringLiteral("EUR"), D(2024, 6, 6), rate, error));
    EXPECT_EQ(error, QStringLiteral("Brak kursu EUR z dnia 2024-06-05 (ostatni dzień publikacji tabeli NBP przed "
                                    "2024-06-06). Wpisz kurs ręcznie."));

    // The bank publishes nothing newer: after the download the older rate is taken, with a warning.
    Server.SetPublishedUntil(D(2024, 5, 26));
    ASSERT_TRUE(Service->TryGetPreviousDayRate(QStringLiteral("EUR"), D(2024, 6, 6), rate, error)) << error.toStdString();
    EXPECT_EQ(rate.RateDate, D(2024, 5, 27));
    EXPECT_EQ(Server.Requests().size(), 1);
    EXPECT_EQ(TExchangeRateService::RateDateWarning(rate, D(2024, 6, 6)),
              QStringLiteral("Brak tabeli NBP z 05.06.2024 (ostatni dzień publikacji przed 06.06.2024) - podano kurs z "
                             "27.05.2024; sprawdź kurs po publikacji tabeli."));
    // With no rate there is nothing to compare, so the warning is empty.
    EXPECT_TRUE(TExchangeRateService::RateDateWarning(TExchangeRate(), D(2024, 6, 6)).isEmpty());
}

TEST_F(RateService, UnknownCurrencyAndFailingServer)
{
    TExchangeRate rate;
    QString error;
    // The download itself works, but the tables carry only EUR and USD, so the message points at
    // the currency code and not at the connection.
    EXPECT_FALSE(Service->TryGetPreviousDayRate(QStringLiteral("XYZ"), D(2024, 6, 11), rate, error));
    EXPECT_EQ(error, QStringLiteral("Brak kursu XYZ w tabelach NBP z 14 dni przed 2024-06-11 - sprawdź kod waluty "
                                    "(tabela A NBP) lub wpisz kurs ręcznie."));

    // CHF was not among the rates stored by the lookup above, so the service has to ask again and
    // meets the 503.
    Server.SetHandler([](const QDate&, const QDate&) { return test::TNbpTestServer::TAnswer{503, "x"}; });
    EXPECT_FALSE(Service->TryGetPreviousDayRate(QStringLiteral("CHF"), D(2024, 6, 11), rate, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Serwer NBP zwrócił błąd 503"))) << error.toStdString();
}

TEST_F(RateService, ManualRatesServeAndFollowTheDayRules)
{
    SetNow(QDateTime(D(2024, 6, 11), QTime(7, 5)));
    Service->SetCurrentUser(QStringLiteral("anna"));
    TExchangeRate today = Manual(QStringLiteral("GBP"), D(2024, 6, 11), 5.1);
    Service->SaveManualRate(today); // today, before the table, at any hour
    EXPECT_EQ(today.EnteredBy, QStringLiteral("anna"));

    TExchangeRate monday = Manual(QStringLiteral("GBP"), D(2024, 6, 10), 5.0);
    Service->SaveManualRate(monday);
    // The event is on 11 June, for which a GBP rate is stored as well. Monday's Id shows that the
    // rate of the event's own day is not used, and the empty request list that a manual rate
    // satisfies the lookup as fully as a downloaded one.
    const TExchangeRate found = Service->GetPreviousDayRate(QStringLiteral("GBP"), D(2024, 6, 11));
    EXPECT_EQ(found.Id, monday.Id);
    EXPECT_TRUE(Server.Requests().isEmpty());

    struct Case {
        QDate Day;
        QString Error;
    };
    // One day after the clock, one Sunday and one public holiday. The last two are past days, so
    // only the publication calendar can refuse them.
    const std::vector<Case> cases = {
        {D(2024, 6, 12), QStringLiteral("Nie można wpisać kursu z przyszłego dnia (2024-06-12).")},
        {D(2024, 6, 9), QStringLiteral("W dniu 2024-06-09 NBP nie publikuje tabel kursów (sobota, niedziela lub "
                                       "święto) - podaj dzień tabeli, z której pochodzi kurs.")},
        {D(2024, 5, 1), QStringLiteral("W dniu 2024-05-01 NBP nie publikuje tabel kursów (sobota, niedziela lub "
                                       "święto) - podaj dzień tabeli, z której pochodzi kurs.")},
    };
    for (const auto& c : cases) {
        TExchangeRate r = Manual(QStringLiteral("CHF"), c.Day, 4.5);
        try {
            Service->SaveManualRate(r);
            ADD_FAILURE();
        } catch (const EExchangeRateError& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
    Service->DeleteManualRate(monday.Id);
    // The second delete must raise, since the row is already gone.
    EXPECT_THROW(Service->DeleteManualRate(monday.Id), EExchangeRateError);
}

TEST_F(RateService, MissingDaysStartAtHalfPastTwelve)
{
    // The stored day and the mark each take days off the list: 2 January has a rate, and the mark
    // covers everything up to 3 January.
    StoreNbp(QStringLiteral("EUR"), D(2024, 1, 2), 4.3);
    Repo->SetCheckedUntil(D(2024, 1, 3)); // 3 January: asked for before, nothing came
    const auto at = [&](int h, int m) {
        return TExchangeRateService::MissingDaysOfYear(*Repo, QDateTime(D(2024, 1, 9), QTime(h, m)));
    };
    // 6 and 7 January are a weekend. One minute before 12:30 the current day, 9 January, is left
    // out; at 12:30 exactly it is included.
    EXPECT_EQ(at(12, 29), (QList<QDate>{D(2024, 1, 4), D(2024, 1, 5), D(2024, 1, 8)}));
    EXPECT_EQ(at(12, 30), (QList<QDate>{D(2024, 1, 4), D(2024, 1, 5), D(2024, 1, 8), D(2024, 1, 9)}));
    EXPECT_TRUE(TExchangeRateService::MissingDaysOfYear(*Repo, QDateTime(D(2024, 1, 1), QTime(9, 0))).isEmpty());
}

TEST_F(RateService, SyncBeforeTodaysTableStopsTheMarkTheDayBefore)
{
    SetNow(QDateTime(D(2024, 1, 10), QTime(13, 0)));
    // At 13:00 the table of 10 January is already due, but the server does not have it yet. Seven
    // days are asked for, six tables arrive, and with two currencies in each that makes 12 rates.
    Server.SetPublishedUntil(D(2024, 1, 9));
    const TExchangeRateSyncResult result = Service->SyncCurrentYear();
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.MissingDays, 7); // 2, 3, 4, 5, 8, 9 and 10 January; 1 January is a holiday
    EXPECT_EQ(result.DateFrom, D(2024, 1, 2));
    EXPECT_EQ(result.DateTo, D(2024, 1, 10));
    EXPECT_EQ(result.TablesDownloaded, 6);
    EXPECT_EQ(result.RatesSaved, 12);
    EXPECT_EQ(result.Summary(),
              QStringLiteral("Kursy walut NBP: pobrano tabel 6 (2024-01-02 - 2024-01-10), zapisano kursów 12."));
    // The mark stops before today. Had it moved to 10 January, that day would count as checked and
    // a table published later in the day would be missed by the next sync.
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 1, 9));
    EXPECT_EQ(Service->MissingDaysOfCurrentYear(), QList<QDate>{D(2024, 1, 10)});

    Server.SetPublishedUntil(D(2024, 1, 10));
    const TExchangeRateSyncResult second = Service->SyncCurrentYear();
    EXPECT_EQ(second.TablesDownloaded, 1);
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 1, 10));
    EXPECT_EQ(Service->SyncCurrentYear().Summary(), QStringLiteral("Kursy walut NBP są aktualne."));
}

TEST_F(RateService, SyncFailureIsReportedNotRaised)
{
    SetNow(QDateTime(D(2024, 1, 10), QTime(13, 0)));
    // Valid JSON with status 200, but an object where a list of tables is expected, so the failure
    // comes from reading the answer and not from the transfer.
    Server.SetHandler([](const QDate&, const QDate&) { return test::TNbpTestServer::TAnswer{200, "{}"}; });
    const TExchangeRateSyncResult result = Service->SyncCurrentYear();
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.Summary(),
              QStringLiteral("Kursy walut: Nieprawidłowa odpowiedź serwera NBP: oczekiwano listy tabel kursów."));
    // The mark stays unset after a failure, so the next sync asks for the same days again.
    EXPECT_FALSE(Repo->GetCheckedUntil().isValid());

    TExchangeRateService offline(Repo.get(), nullptr);
    // Without a client a sync reports through the result that it did not run, while a direct
    // download request raises.
    EXPECT_FALSE(offline.SyncCurrentYear().Executed);
    EXPECT_THROW(offline.DownloadRates(D(2024, 1, 1), D(2024, 1, 5)), EExchangeRateError);
}

TEST_F(RateService, SyncOnTheMainConnectionStoresOnTheMainThread)
{
    SetNow(QDateTime(D(2024, 1, 10), QTime(13, 0)));
    bool done = false;
    TExchangeRateSyncResult seen;
    QThread* thread = nullptr;
    // The callback writes to locals of the test, so the test has to wait for it before they go out
    // of scope.
    Service->StartSyncCurrentYear([&](const TExchangeRateSyncResult& r) {
        seen = r;
        thread = QThread::currentThread();
        done = true;
    });
    WaitFor(done);
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(seen.Succeeded());
    // No publication limit is set here, so the table of 10 January arrives too: 7 tables with 2
    // currencies give 14 rates, and the mark reaches today.
    EXPECT_EQ(seen.TablesDownloaded, 7);
    EXPECT_EQ(Repo->RateCount(), 14);
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 1, 10));

    // Nothing missing: the callback comes at once, on this thread.
    done = false;
    Service->StartSyncCurrentYear([&](const TExchangeRateSyncResult& r) {
        seen = r;
        done = true;
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(seen.Summary(), QStringLiteral("Kursy walut NBP są aktualne."));
}

TEST_F(RateService, BackgroundSyncPlansOnItsOwnConnection)
{
    SetNow(QDateTime(D(2024, 1, 10), QTime(13, 0)));
    bool done = false;
    TExchangeRateSyncResult seen;
    QThread* thread = nullptr;
    QThread* connectThread = nullptr;
    Service->StartBackgroundSyncCurrentYear(
        [&]() {
            // The connection is opened on a pool thread, away from the main thread, while the
            // completion below must come back on the main one.
            connectThread = QThread::currentThread();
            return Db.OpenAnother();
        },
        [&](const TExchangeRateSyncResult& r) {
            seen = r;
            thread = QThread::currentThread();
            done = true;
        });
    WaitFor(done);
    EXPECT_NE(connectThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(seen.Succeeded()) << seen.Error.toStdString();
    EXPECT_EQ(seen.MissingDays, 7);
    // Counted through the main connection, so the saved rates must be visible there as well.
    EXPECT_EQ(Repo->RateCount(), 14);

    // A connection that cannot be opened is reported with its prefix.
    done = false;
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception is raised on the worker and has to arrive as text in the result.
    Service->StartBackgroundSyncCurrentYear([]() -> std::unique_ptr<TDbConnection> { throw EDatabaseError("brak bazy"); },
                                            [&](const TExchangeRateSyncResult& r) {
                                                seen = r;
                                                done = true;
                                            });
    WaitFor(done);
    EXPECT_EQ(seen.Error, QStringLiteral("Nie można sprawdzić kursów walut: brak bazy"));
}

TEST_F(RateService, CompletionAfterTheServiceIsGoneDoesNothing)
{
    SetNow(QDateTime(D(2024, 1, 10), QTime(13, 0)));
    bool called = false;
    Service->StartSyncCurrentYear([&](const TExchangeRateSyncResult&) { called = true; });
    Service->StartBackgroundSyncCurrentYear([&]() { return Db.OpenAnother(); },
                                            [&](const TExchangeRateSyncResult&) { called = true; });
    // Destroyed while both syncs may still be running. The lines after it let the workers finish
    // and deliver what they posted, so a completion that ignored the missing service would show up
    // in the checks.
    Service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // With the workers finished and the count still 0, neither sync has stored anything on its own
    // once the service was gone.
    EXPECT_EQ(Repo->RateCount(), 0);
    EXPECT_FALSE(Repo->GetCheckedUntil().isValid());
}

TEST_F(RateService, BackgroundWithoutConnectIsTheMainConnectionSync)
{
    TExchangeRateService offline(Repo.get(), nullptr);
    bool done = false;
    // An empty connect function selects the sync on the main connection. With no client that ends
    // at once, so the flag is set before the call returns and no waiting is needed.
    offline.StartBackgroundSyncCurrentYear({}, [&](const TExchangeRateSyncResult& r) {
        EXPECT_FALSE(r.Executed);
        done = true;
    });
    EXPECT_TRUE(done);
}

TEST_F(RateService, SessionBuildsTheServiceAndSyncsAfterLogin)
{
    const auto params = test::MigratedProgramParameters(Db.Connection());
    TSessionExchangeRates rates = CreateSessionExchangeRates(Db.Connection());
    ASSERT_TRUE(rates.Service);
    EXPECT_TRUE(rates.Service->CanDownload());
    // The service must work on the repository handed over with it, so the two have to be kept
    // together.
    EXPECT_EQ(&rates.Service->Repository(), rates.Repository.get());

    // The switch on: the connect function is used; off or on SQL Server Compact: the main connection.
    struct Case {
        bool Switch;
        bool Compact;
        bool Connects;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SaveRatesBackgroundCheck(params.get(), c.Switch);
        bool connected = false;
        // Runs on the fixture's service, not on the one just created, because its client is known
        // to talk to the local server and its clock is fixed.
        StartLoginExchangeRateSync(*Service, params.get(), QStringLiteral("jan"),
                                   [&]() {
                                       connected = true;
                                       return Db.OpenAnother();
                                   },
                                   c.Compact);
        // The connect function may run on a pool thread and writes to a variable of this loop
        // pass, so the pool has to be drained before the flag is read and goes out of scope.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(connected, c.Connects) << c.Switch << c.Compact;
        EXPECT_EQ(Service->CurrentUser(), QStringLiteral("jan"));
    }
    // The clock stands at 14:00 on 8 May, past the 12:30 limit, so that day itself is covered by
    // the mark.
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 5, 8));
}
