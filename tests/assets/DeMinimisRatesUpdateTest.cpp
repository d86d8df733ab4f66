/*
 * Runs the daily base-rate download from end to end: a local HTTP server supplies the published
 * list, a task on the global thread pool fetches it, and a completion on the main thread stores
 * the rows in a temporary database. A test calls Start, then RunQueue, and after that looks at the
 * requests, the rows, the log and the list in memory. That list, the clock and the server setting
 * outlive a single test, so SetUp sets them and TearDown puts them back.
 */
#include "assets/DeMinimisRepository.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "platform/CodePage.h"
#include "platform/db/DbQuery.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace vendaro;
using vendaro::test::THttpTestServer;
using vendaro::test::TTempDatabase;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

QSettings ProgramSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

// The three periods differ in form: days with and without leading zeros, a decimal comma or a
// point with a percent sign, and a last period without an end. The tests expect exactly three
// rows, so the header line must not become one.
const char* const PublishedList = "Okres obowiązywania;Stopa bazowa (%)\r\n"
                                  "01.01.2025 - 31.08.2025;5,73\r\n"
                                  "1.9.2025 - 31.12.2025;4.78%\r\n"
                                  "01.01.2026 -;4,30\r\n";

// The session's database, the authority's list on a local server, and the
// main-thread queue that the test runs itself.
class DeMinimisRatesUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDownloadedBaseRates({});
        Clock::SetFixed(QDateTime(QDate(2025, 9, 10), QTime(9, 0)));
        ProgramSettings().setValue(DeMinimisRatesServerSetting, FServer.Url());
        const QFileInfo log(LogFileName());
        // The log can already hold messages of earlier tests, so LogText reads from this size on.
        // A log that does not exist yet starts at 0.
        FLogStart = log.exists() ? log.size() : 0;
    }
    void TearDown() override
    {
        // The pool is drained before the queue, because a running task can still post its
        // completion. Both happen here, while FDb exists; the members are destroyed after
        // TearDown.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ProgramSettings().remove(DeMinimisRatesServerSetting);
        SetDownloadedBaseRates({});
        Clock::Reset();
    }

    // The task ends, then its completion runs from the queue.
    static void RunQueue()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    QString LogText() const
    {
        FlushLog();
        QFile file(LogFileName());
        // An unopened log reads as empty text, so a check that a message is absent would then pass
        // too.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(FLogStart);
        return QString::fromUtf8(file.readAll());
    }

    int StoredRows()
    {
        TDbQuery q(FDb.Connection(), S("SELECT COUNT(*) FROM pomoc_de_minimis_stopa"));
        q.Open();
        return q.Field(0).AsInteger();
    }

    // True means that a download was started. Without a download function the request goes to
    // FServer, and without an alive function the completion stores its rows.
    bool Start(const TDeMinimisAliveFunc& alive = {}, const TDeMinimisRatesDownloadFunc& download = {})
    {
        return TDeMinimisRepository::StartRatesUpdate(FDb.Connection(), alive, Clock::Today(), download);
    }

    THttpTestServer FServer{[](const httplib::Request&, httplib::Response& response) {
        // The body is sent in Windows-1250, so the Polish letter in the header is not valid UTF-8
        // on the wire.
        response.set_content(EncodeCodePage(S(PublishedList), TCodePage::Windows1250).toStdString(), "text/csv");
    }};
    TTempDatabase FDb;
    qint64 FLogStart = 0;
};

} // namespace

TEST_F(DeMinimisRatesUpdate, OneDownloadADayStoredOnTheMainThread)
{
    ASSERT_TRUE(Start());
    RunQueue();
    EXPECT_EQ(FServer.Requests().size(), 1);
    EXPECT_EQ(StoredRows(), 3);
    ASSERT_EQ(DownloadedBaseRates().size(), 3);
    EXPECT_EQ(DownloadedBaseRates().first(), TDeMinimisBaseRate::Make(QDate(2025, 1, 1), QDate(2025, 8, 31), 5.73));
    EXPECT_TRUE(LogText().contains(S("Pobrano stopy bazowe UOKiK (de minimis): okresów 3."))) << LogText().toStdString();
    QDateTime at;
    TDeMinimisRepository(&FDb.Connection()).GetBaseRates(at);
    EXPECT_EQ(at, Clock::Now());

    // Later the same day: the stored rows are the list, nothing is downloaded.
    SetDownloadedBaseRates({});
    // Five hours in milliseconds take the clock from 9:00 to 14:00, still the same date.
    Clock::Advance(5 * 60 * 60 * 1000);
    EXPECT_FALSE(Start());
    RunQueue();
    EXPECT_EQ(FServer.Requests().size(), 1);
    // Start returned false, yet it filled the cleared list again from the three stored rows.
    EXPECT_EQ(DownloadedBaseRates().size(), 3);

    // The next day: once.
    Clock::SetFixed(QDateTime(QDate(2025, 9, 11), QTime(8, 0)));
    EXPECT_TRUE(Start());
    RunQueue();
    EXPECT_EQ(FServer.Requests().size(), 2);
    EXPECT_FALSE(Start());
    RunQueue();
    EXPECT_EQ(FServer.Requests().size(), 2);
}

TEST_F(DeMinimisRatesUpdate, AClosedSessionKeepsTheRowsInMemoryOnly)
{
    // The lambda holds a reference to this flag, so RunQueue must finish before the flag goes out
    // of scope.
    bool alive = true;
    ASSERT_TRUE(Start([&alive] { return alive; }));
    alive = false; // the session closes its connection before the completion runs
    RunQueue();
    EXPECT_EQ(FServer.Requests().size(), 1);
    EXPECT_EQ(DownloadedBaseRates().size(), 3);
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_FALSE(LogText().contains(S("Pobrano stopy bazowe UOKiK")));
}

TEST_F(DeMinimisRatesUpdate, FailuresAreWarningsAndTheStoredRatesStay)
{
    const TDeMinimisBaseRates stored = {TDeMinimisBaseRate::Make(QDate(2024, 1, 1), {}, 5.68)};
    // Saved nine days before the fixed date, so these rates are old enough for a new download to
    // start.
    TDeMinimisRepository(&FDb.Connection()).SaveBaseRates(stored, QDateTime(QDate(2025, 9, 1), QTime(7, 0)));

    // Anything else than a network failure inside the task: a warning, and the program goes on.
    ASSERT_TRUE(Start({}, [](TDeMinimisBaseRates&, QString&) -> bool { throw std::runtime_error("zepsuty parser"); }));
    RunQueue();
    EXPECT_TRUE(LogText().contains(S("Nie pobrano stóp bazowych UOKiK (de minimis): zepsuty parser")))
        << LogText().toStdString();
    EXPECT_EQ(DownloadedBaseRates(), stored);

    FServer.SetHandler([](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    // The attempt that threw was made on the same date, and a new start is still accepted: a
    // failure does not use up the day's download.
    ASSERT_TRUE(Start());
    RunQueue();
    EXPECT_TRUE(LogText().contains(
        S("Nie pobrano stóp bazowych UOKiK (de minimis): Serwer UOKiK zwrócił błąd 404 (Not Found).")));
    EXPECT_EQ(DownloadedBaseRates(), stored);
    QDateTime at;
    EXPECT_EQ(TDeMinimisRepository(&FDb.Connection()).GetBaseRates(at), stored);
}

TEST_F(DeMinimisRatesUpdate, UnreadableStoredRatesStartNoDownload)
{
    // A table of the same name that the module's first step cannot create.
    FDb.Connection().ExecDirect(S("CREATE TABLE pomoc_de_minimis (x INTEGER)"));
    // Start reads the stored rates first. When that fails it returns false and logs the reason, so
    // no request reaches the server.
    EXPECT_FALSE(Start());
    RunQueue();
    EXPECT_TRUE(FServer.Requests().isEmpty());
    EXPECT_TRUE(LogText().contains(S("Nie odczytano stóp bazowych UOKiK (de minimis): "))) << LogText().toStdString();
}
