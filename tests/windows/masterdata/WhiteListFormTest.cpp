/*
 * Drives the white-list window against a real service, a temporary database and a temporary data
 * folder, with the network replaced by a downloader that waits behind a gate. A download runs in
 * the background and keeps reporting progress, so a test can look at the window in mid-download,
 * then either open the gate to let it finish or close the window to cancel it. The tests wait by
 * pumping the event loop. The clock is fixed on the day of the stored archive, which the expected
 * texts depend on. The fixture must open the gate before it tears the service down, or a download
 * still running would hold up the end of the test.
 */
#include "base/Clock.h"
#include "masterdata/whitelist/WhiteListClient.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppTheme.h"
#include "windows/masterdata/WhiteListForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const QDate kDay(2024, 1, 2);
const QString kNip = QStringLiteral("7740001454");

// Polls the condition for up to 30 seconds and returns false on timeout, so a stuck download fails
// the calling assertion and does not hang the run. A condition that already holds returns true
// without processing events.
bool WaitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The test occupies the GUI thread, so timers and queued calls from the worker get through
        // only when events are processed here.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Pictures are optional: without the environment variable the call does nothing and the test's
// outcome is the same.
void Snapshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Stands in for the ministry's server: reports progress until the test opens
// the gate, then saves the stored 7-Zip archive of 2024-01-02.
class TGateDownloader : public IWhiteListDownloader {
public:
    bool Download(const QDate&, const QString& targetFile, const TWhiteListProgressProc& progress) override
    {
        QFile source(QStringLiteral(VENDARO_TEST_DATA_DIR "/whitelist/20240102.7z"));
        source.open(QIODevice::ReadOnly);
        const QByteArray body = source.readAll();
        // Reports grow by 100 bytes and stop at half the archive: for a body of 1000 bytes they
        // run 0, 100, up to 500 and then repeat 500. The downloader thus never reports completion,
        // and a bar at 100 can only come from the end of the download.
        for (qint64 done = 0;; done += 100) {
            bool cancel = false;
            progress(TWhiteListProgress{wlsDownload, std::min<qint64>(done, body.size() / 2), body.size()}, cancel);
            // Leaving by exception here means the target file is not even opened, so a cancelled
            // run writes no archive.
            if (cancel)
                throw EWhiteListCancelled(QStringLiteral("Pobieranie wykazu przerwane."));
            std::unique_lock lock(FLock);
            // Waits at most 10 ms for the gate, then goes round again, which keeps progress
            // flowing and gives the cancel flag another look. The predicate is tested before
            // sleeping, so a gate opened before the download began also lets it through after one
            // report.
            if (FChanged.wait_for(lock, std::chrono::milliseconds(10), [this] { return FOpen; }))
                break;
        }
        QFile target(targetFile);
        target.open(QIODevice::WriteOnly);
        target.write(body);
        return true;
    }
    void Open()
    {
        // The flag changes under the lock, so the waiting thread cannot miss the notification
        // between testing it and going to sleep.
        std::lock_guard guard(FLock);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
};

class WhiteListForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        // Makes 2024-01-02 the current day, at 10:00. The default day of the form and the times in
        // the expected messages follow from it.
        Clock::SetFixed(QDateTime(kDay, QTime(10, 0)));
        Repository = std::make_unique<TWhiteListRepository>(Db.Connection());
        Downloader = std::make_shared<TGateDownloader>();
        // The service gets a bare pointer to the repository, so the fixture must keep the
        // repository alive longer. The downloader is shared, because the tests still need it to
        // open the gate.
        Service = std::make_unique<TWhiteListService>(Repository.get(), Downloader, Data.Path());
        Service->SetCurrentUser(S("jan"));
        Service->SetStation(S("KASA1"));
    }
    void TearDown() override
    {
        // The gate opens first so that a download left running can end; otherwise the wait below
        // could use up its 30 seconds. Events are processed after the pool is idle to deliver what
        // the worker queued, and the clock is released last.
        Downloader->Open();
        Service.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        QApplication::processEvents();
        Clock::Reset();
    }

    // A store of the day in which the NIP alone (without accounts) is active.
    void WriteStore(const QDate& day)
    {
        TWhiteListStoreBuilder builder;
        builder.SetHeader(day, 3);
        // The hash covers the NIP with an empty account number. It is the single entry of the
        // store, hence the count of 1 in the file line that a test expects.
        builder.AddHash(wssActive, WhiteListPairHash(day, kNip, QString(), 3));
        builder.SaveToFile(Service->StoreFileName(day));
    }

    TTempDatabase Db;
    TTempDir Data;
    std::unique_ptr<TWhiteListRepository> Repository;
    std::shared_ptr<TGateDownloader> Downloader;
    std::unique_ptr<TWhiteListService> Service;
};

} // namespace

TEST_F(WhiteListForm, WithoutTheCheckRightOnlyTheHistoryIsShown)
{
    TWhiteListCheck check;
    check.Nip = kNip;
    check.FileDate = kDay;
    check.Outcome = wlrActive;
    check.Hash = QString(128, u'0');
    check.CheckedAt = QDateTime(kDay, QTime(9, 0));
    // Saved past the form, since without the right the form cannot produce a check for the history
    // to show.
    Repository->SaveCheck(check);
    TfrmWhiteList form;
    form.Initialize(Service.get(), false);
    EXPECT_EQ(form.Checks().size(), 1);
    EXPECT_FALSE(form.DownloadButton()->isEnabled());
    EXPECT_FALSE(form.NipEdit()->isEnabled());
    EXPECT_FALSE(form.CheckButton()->isEnabled());
    EXPECT_TRUE(form.RefreshButton()->isEnabled());
    EXPECT_EQ(form.StatusText(), S("Brak uprawnień do sprawdzania kontrahentów - tylko podgląd historii."));
    EXPECT_FALSE(form.StatusIsError());
    // The methods must refuse by themselves as well; disabled buttons do not stop a direct call.
    EXPECT_FALSE(form.DownloadFile(true));
    EXPECT_FALSE(form.CheckContractor());
}

TEST_F(WhiteListForm, FileLineNamesTheMissingDayTheLastFileAndAnotherWorkstation)
{
    // Three days before 2024-01-02 gives 2023-12-30, the date the file line must name as the last
    // one downloaded.
    WriteStore(kDay.addDays(-3));
    TWhiteListDownloadSession other;
    other.FileDate = kDay;
    other.StartedAt = QDateTime(kDay, QTime(9, 45));
    other.Station = S("KASA2");
    other.UserName = S("ewa");
    Repository->StartDownload(other);

    TfrmWhiteList form;
    QStringList questions;
    // Takes the place of the question box: it records the text and answers no, so the download
    // must not start.
    form.Confirm = [&](const QString& question) {
        questions << question;
        return false;
    };
    form.Initialize(Service.get(), true);
    EXPECT_EQ(form.FileInfoText(),
              S("Brak wykazu z dnia 2024-01-02. Ostatni pobrany wykaz: 2023-12-30.\nPobieranie w toku: użytkownik ewa "
                "na stanowisku KASA2 od 09:45.\nKatalog danych: ")
                  + Data.Path());
    EXPECT_TRUE(form.FileInfoIsWarning());
    EXPECT_EQ(form.FileInfoLabel()->palette().color(QPalette::WindowText), ThemeWarningColor());

    EXPECT_FALSE(form.DownloadFile(true));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), S("Wykaz z dnia 2024-01-02 pobiera już użytkownik ewa na stanowisku KASA2 od 09:45.\n\n"
                                   "Czy rozpocząć kolejne pobieranie na tym stanowisku?"));
    EXPECT_EQ(form.StatusText(), S("Nie rozpoczęto pobierania - wykaz pobiera użytkownik ewa na stanowisku KASA2 od 09:45."));
    EXPECT_FALSE(form.StatusIsError());
    EXPECT_FALSE(Service->Downloading());
}

TEST_F(WhiteListForm, ChecksWithAndWithoutTheDaysFile)
{
    TfrmWhiteList form;
    form.Initialize(Service.get(), true);
    // The prefix and dashes must be stripped to 7740001454, and the empty date must fall back to
    // the current day.
    form.SetCheckData(S("PL 774-000-14-54"), QString(), QDate(), S("FV 7/2024"));
    EXPECT_EQ(form.DayEdit()->Date(), kDay);
    EXPECT_FALSE(form.CheckContractor());
    const QString noData = S("Brak wykazu (pliku płaskiego MF) z dnia 2024-01-02 - pobierz wykaz.");
    EXPECT_EQ(form.CheckResultText(), noData);
    EXPECT_EQ(form.CheckResultKind(), 2);
    EXPECT_EQ(form.StatusText(), noData);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());

    // The file appears while the form is open, so the same check now succeeds only if the form
    // looks for it again.
    WriteStore(kDay);
    EXPECT_TRUE(form.CheckContractor());
    EXPECT_EQ(form.CheckResultKind(), 1);
    EXPECT_EQ(form.CheckResultLabel()->palette().color(QPalette::WindowText), ThemeSuccessColor());
    EXPECT_EQ(form.CheckResultText(), S("NIP 7740001454: czynny podatnik VAT bez rachunków na wykazie z dnia 2024-01-02."));
    EXPECT_EQ(form.StatusText(), S("Zapisano wynik sprawdzenia (czynny podatnik VAT)."));
    ASSERT_EQ(form.Checks().size(), 1);
    EXPECT_EQ(form.Checks().first().Reference, S("FV 7/2024"));
    EXPECT_TRUE(form.FileInfoText().startsWith(S("Wykaz z dnia 2024-01-02: podatnicy czynni - skrótów 1")));
    Snapshot(&form, S("biala_lista_sprawdzenie"));

    // Empty dates load the last 30 days; another NIP hides the row.
    form.SetHistoryFilter(QString(), QDate(), QDate());
    EXPECT_EQ(form.Checks().size(), 1);
    form.SetHistoryFilter(S("1234563218"), QDate(), QDate());
    EXPECT_TRUE(form.Checks().isEmpty());
}

TEST_F(WhiteListForm, WithoutAServiceNothingIsOffered)
{
    TfrmWhiteList form;
    form.Initialize(nullptr, true);
    EXPECT_FALSE(form.RefreshButton()->isEnabled());
    EXPECT_FALSE(form.DownloadButton()->isEnabled());
    EXPECT_TRUE(form.FileInfoText().isEmpty());
    EXPECT_TRUE(form.Checks().isEmpty());
    EXPECT_TRUE(form.SubtitleLabel()->text().isEmpty());
}

TEST_F(WhiteListForm, BackgroundDownloadShowsProgressAndEnds)
{
    TfrmWhiteList form;
    form.Initialize(Service.get(), true);
    form.show();
    // True means the download was started, not finished: the gate is still closed, which keeps the
    // states below stable.
    EXPECT_TRUE(form.DownloadFile(true));
    EXPECT_TRUE(Service->Downloading());
    EXPECT_TRUE(form.CancelButton()->isEnabled());
    EXPECT_FALSE(form.DownloadButton()->isEnabled());
    // The first report is 0, so a positive value proves that a later one has reached the bar.
    ASSERT_TRUE(WaitUntil([&] { return form.ProgressBar()->value() > 0; }));
    EXPECT_TRUE(form.StatusText().startsWith(S("Pobieranie wykazu z serwera MF: ")));
    // The timer does not touch the file line during a download.
    const QString during = form.FileInfoText();
    // The signal is fired by hand to avoid waiting for the interval; the braces fill the private
    // argument Qt gives it.
    form.RefreshTimer()->timeout({});
    EXPECT_EQ(form.FileInfoText(), during);
    Snapshot(&form, S("biala_lista_pobieranie"));

    Downloader->Open();
    ASSERT_TRUE(WaitUntil([&] { return !Service->Downloading(); }));
    EXPECT_EQ(form.ProgressBar()->value(), 100);
    EXPECT_EQ(form.StatusText(), S("Biała lista: pobrano. Wykaz z dnia 2024-01-02: podatnicy czynni - skrótów 15, "
                                   "zwolnieni - 5, maski rachunków wirtualnych - 1."));
    EXPECT_FALSE(form.StatusIsError());
    EXPECT_TRUE(form.FileInfoText().startsWith(S("Wykaz z dnia 2024-01-02")));
}

TEST_F(WhiteListForm, ClosingTheWindowCancelsItsDownload)
{
    auto form = std::make_unique<TfrmWhiteList>();
    form->Initialize(Service.get(), true);
    form->show();
    EXPECT_TRUE(form->DownloadFile(true));
    ASSERT_TRUE(WaitUntil([&] { return form->ProgressBar()->value() > 0; }));
    // The gate stays closed here, so the download can end only through the cancel flag set by
    // closing the window.
    form->close();
    form.reset();
    ASSERT_TRUE(WaitUntil([&] { return !Service->Downloading(); }));
    EXPECT_FALSE(Service->HasData(kDay));
    EXPECT_TRUE(QDir(Data.Path()).entryList({S("*.part")}, QDir::Files).isEmpty());
}
