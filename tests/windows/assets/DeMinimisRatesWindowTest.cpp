// The "Stopa UOKiK" button of the aid editor against a small server on
// 127.0.0.1: the published list taken, stored and applied, the program's
// table after a failure with its reason, and the window that keeps painting
// while the list is on its way.
#include "assets/DeMinimisRepository.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "platform/CodePage.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "windows/assets/DeMinimisForm.h"
#include "windows/assets/DeMinimisWindowTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <future>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Returned by value, so each call opens its own settings object on the user-scope INI file named
// after the organization and the application. A temporary such as the one in PointAt writes its
// change out when it is destroyed, at the end of that statement.
QSettings ProgramSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

// The authority's list: Windows-1250, CR LF, a heading; 2026 at 4,10 (the built-in table says 4,30).
const char* const PublishedList = "Stopa bazowa i dyskontowa obowiązująca od 1.01.2025 r.;\r\n"
                                  "Okres obowiązywania;Stopa bazowa (%)\r\n"
                                  "01.01.2025 - 31.12.2025;5,73\r\n"
                                  "01.01.2026 -;4,10\r\n";

// The text is encoded once and the lambda keeps its own copy of the bytes, so the handler stays
// valid after this call returns and can serve any number of requests.
THttpTestServer::THandler CsvAnswer(const QString& text)
{
    const QByteArray bytes = EncodeCodePage(text, TCodePage::Windows1250);
    return [bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes.toStdString(), "text/csv");
    };
}

class DeMinimisRatesWindow : public TDeMinimisWindowTest {
protected:
    // The server address lives in the settings file, not in the fixture, so it has to be removed
    // here. Otherwise a later test would ask a server that is gone.
    void TearDown() override
    {
        ProgramSettings().remove(DeMinimisRatesServerSetting);
        TDeMinimisWindowTest::TearDown();
    }
    // Each test calls this before it builds the editor, so the address is in place when the rate
    // is fetched.
    static void PointAt(const QString& server) { ProgramSettings().setValue(DeMinimisRatesServerSetting, server); }

    // A one-off aid granted 20.02.2026, with the default (downloading) rates provider.
    std::unique_ptr<TfrmDeMinimisAid> Editor()
    {
        // The form gets a plain pointer to the fixture's repository. The tests hold the form in a
        // local variable, so it is destroyed before FRepository.
        TDeMinimisAid aid;
        aid.CompanyId = 1;
        aid.Source = dmsOneOffDepreciation;
        aid.GrantDate = QDate(2026, 2, 20);
        aid.AssetName = S("ST/1 Koparka");
        aid.InitialValue = M("100000");
        aid.OneOffAmount = M("100000");
        aid.OneOffMonth = QDate(2026, 1, 1);
        aid.StandardRate = M("20");
        aid.TaxRate = M("32");
        return std::make_unique<TfrmDeMinimisAid>(nullptr, FRepository.get(), aid, TDeMinimisAids(), S("admin"),
                                                  TEuroRateFunc(), TFixedAssets());
    }
    int StoredRows()
    {
        // GetBaseRates also hands back the time of the stored list through its argument; only the
        // row count matters here.
        QDateTime at;
        return int(FRepository->GetBaseRates(at).size());
    }
};

} // namespace

TEST_F(DeMinimisRatesWindow, TheListOrTheProgramsTableWithTheReason)
{
    THttpTestServer server;
    PointAt(server.Url());
    struct TCase {
        const char* Name;
        THttpTestServer::THandler Handler;
        const char* Rate;
        QString Source;
        int Stored;
    };
    // The order matters: the successful download comes last because it fills both the table and
    // the process list, while the failing cases expect 0 stored rows and the built-in rate.
    // Expected rates are the base rate plus one point: 4,30 + 1 = 5,30 from the program's table,
    // 4,10 + 1 = 5,10 from the list. The list stores 2 rows, one for each period; its two heading
    // lines are not counted.
    const std::vector<TCase> cases = {
        {"server error", [](const httplib::Request&, httplib::Response& r) { r.status = 500; }, "5.30",
         S("tabela programu (Serwer UOKiK zwrócił błąd 500 (Internal Server Error).)"), 0},
        {"unknown layout", CsvAnswer(S("Okres;Stopa\r\nbrak danych\r\n")), "5.30",
         S("tabela programu (Plik stóp UOKiK ma nieznany układ - stopa z tabeli programu.)"), 0},
        {"the list", CsvAnswer(S(PublishedList)), "5.10", S("UOKiK"), 2},
    };
    for (const TCase& c : cases) {
        // Only the handler changes between cases; the server, and so the address in the settings,
        // stays the same.
        server.SetHandler(c.Handler);
        auto form = Editor();
        // True for a failed download too, because the program's table still gives a rate. The
        // source in the status text tells the cases apart.
        ASSERT_TRUE(form->FetchDiscountRate()) << c.Name;
        EXPECT_EQ(form->DiscountRateEdit()->Value(), M(c.Rate)) << c.Name;
        // Both arguments go into one arg call, which replaces the two markers in a single pass.
        // The rate is written with a decimal comma, so "5.30" is expected as "5,30".
        EXPECT_EQ(form->StatusText(), S("Stopa referencyjna z dnia 20.02.2026: %1% (stopa bazowa + 1 pkt proc.; źródło: "
                                        "%2).")
                                          .arg(QString::fromLatin1(c.Rate).replace(u'.', u','), c.Source))
            << c.Name;
        EXPECT_FALSE(form->StatusIsError()) << c.Name;
        EXPECT_EQ(StoredRows(), c.Stored) << c.Name;
        // Editor() sets no value in PLN, so an amount above zero must have been worked out by the
        // form.
        EXPECT_GT(form->ValuePlnEdit()->Value(), Money()) << c.Name << ": the value follows the rate";
    }
    // The download became the program's list and was stored with its time.
    EXPECT_EQ(DownloadedBaseRates().size(), 2);
    QDateTime at;
    FRepository->GetBaseRates(at);
    // An exact comparison is possible because the fixture holds the clock at 10.03.2026 9:00.
    EXPECT_EQ(at, Clock::Now());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
}

TEST_F(DeMinimisRatesWindow, AFailedStoreIsAWarningAndTheRatesStillApply)
{
    THttpTestServer server(CsvAnswer(S(PublishedList)));
    PointAt(server.Url());
    auto form = Editor();
    // Dropped after the editor is built and before the fetch, so the download succeeds and only
    // the storing fails.
    FDb.Connection().ExecDirect(S("DROP TABLE pomoc_de_minimis_stopa"));
    ASSERT_TRUE(form->FetchDiscountRate());
    // 5,10 comes from the downloaded 4,10; the program's own table would have given 5,30.
    EXPECT_EQ(form->DiscountRateEdit()->Value(), M("5.10"));
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(S("Nie zapisano stóp bazowych UOKiK (de minimis): ")));
}

TEST_F(DeMinimisRatesWindow, TheWindowKeepsPaintingWhileTheListIsOnItsWay)
{
    std::promise<void> release;
    // A shared_future can be copied, so the handler keeps its own copy and waits on it for each
    // request.
    std::shared_future<void> released = release.get_future().share();
    THttpTestServer server([released](const httplib::Request&, httplib::Response& response) {
        // The wait is limited, so the handler finishes even if the test never releases it.
        released.wait_for(std::chrono::seconds(30));
        response.set_content(EncodeCodePage(S(PublishedList), TCodePage::Windows1250).toStdString(), "text/csv");
    });
    PointAt(server.Url());
    auto form = Editor();
    form->show();
    // Lets the first paintings happen before the counter is installed, so they are not counted.
    ProcessPendingEvents();

    // Count the paintings of the window while the answer is held back.
    int paints = 0;
    struct TPaintCounter : QObject {
        int* Count;
        explicit TPaintCounter(int* count) : Count(count) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*Count;
            // False passes the event on, so the window still paints itself; the filter only
            // counts.
            return false;
        }
    } counter(&paints);
    form->installEventFilter(&counter);
    bool waitShown = false;
    bool hourglass = false;
    // Stays -1 if the timer callback never runs, which the check for at least 0 below would catch.
    int paintsBefore = -1;
    // Queued before the fetch, so it can run only if FetchDiscountRate processes events while it
    // waits. It notes the state, asks for a repaint and queues a second timer that releases the
    // answer, which gives the painting its turn first. If the fetch blocked the thread, the
    // handler would answer after its 30 seconds and waitShown would still be false.
    QTimer::singleShot(0, form.get(), [&] {
        auto* wait = form->findChild<QProgressDialog*>(S("dlgDeMinimisRatesWait"));
        waitShown = wait && wait->isVisible();
        hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        paintsBefore = paints;
        form->update();
        QTimer::singleShot(0, form.get(), [&] { release.set_value(); });
    });
    ASSERT_TRUE(form->FetchDiscountRate());
    form->removeEventFilter(&counter);
    EXPECT_TRUE(waitShown);
    EXPECT_TRUE(hourglass);
    EXPECT_GE(paintsBefore, 0);
    EXPECT_GT(paints, paintsBefore) << "a painting ran while the download was held back";
    EXPECT_EQ(form->DiscountRateEdit()->Value(), M("5.10"));
    EXPECT_EQ(form->findChild<QProgressDialog*>(S("dlgDeMinimisRatesWait")), nullptr);
}

TEST_F(DeMinimisRatesWindow, AServerThatNeverAnswersEndsInTheProgramsTable)
{
    // The answer waits longer than the download's own deadline (10 s), then gives up.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    THttpTestServer server([released](const httplib::Request&, httplib::Response& response) {
        released.wait_for(std::chrono::seconds(20));
        response.status = 500;
    });
    PointAt(server.Url());
    auto form = Editor();
    const bool found = form->FetchDiscountRate();
    // Released before the assertion, because a failing ASSERT_TRUE leaves the test at once. The
    // server is declared after the promise and is destroyed first, so its handler would otherwise
    // still be waiting out the 20 seconds.
    release.set_value();
    ASSERT_TRUE(found);
    EXPECT_EQ(form->DiscountRateEdit()->Value(), M("5.30"));
    // Only the beginning of the reason is compared; whatever follows the advice about the
    // connection is left open.
    EXPECT_TRUE(form->StatusText().contains(
        S("źródło: tabela programu (Nie można pobrać stóp z UOKiK (127.0.0.1) - sprawdź połączenie z internetem. ")))
        << form->StatusText().toStdString();
    EXPECT_EQ(StoredRows(), 0);
}

} // namespace vendaro::test
