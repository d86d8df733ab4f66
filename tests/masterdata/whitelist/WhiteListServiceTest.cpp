/*
 * Tests the white list service end to end with a temporary database, a data folder and an HTTP
 * server. A background download runs on a pool thread, while its completion is delivered through
 * the event loop of the test's thread, so tests wait with WaitFor, which keeps that loop running.
 * The clock is fixed at 10:00 on 2 January 2024, which makes today's file, the age of runs and the
 * age of files predictable. Several tests act as two workstations by giving two services the same
 * folder, server and database.
 */
#include "FlatFileServer.h"
#include "WhiteListTestSupport.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "masterdata/whitelist/WhiteListClient.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QFile>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const QDate kDay(2024, 1, 2);
const QString kNipActive = QStringLiteral("1234563218");
const QString kNipExempt = QStringLiteral("5260250274");
const QString kNipAlone = QStringLiteral("7740001454");
const QString kAccount = QStringLiteral("12105010121000009031234567");
const QString kVirtual = QStringLiteral("14105010121234000000000001");
const QString kVirtualMask = QStringLiteral("XX105010121234YYYYXXXXXXXX");

// Describes one day's file with known pairs and 50 unrelated hashes: 53 active, 1 exempt and 2
// masks. PairHash must get the same transformation count as the header, here 2, or the lookups
// would compute other hashes.
TFlatFileSpec DaySpec(const QDate& day)
{
    TFlatFileSpec spec;
    spec.Day = day;
    spec.Transformations = 2;
    // kNipAlone is listed without an account. The third hash is for a virtual account: the mask
    // keeps the Y digits and leaves X in the text, so 14105010121234000000000001 becomes
    // XX1050101212340000XXXXXXXX before hashing.
    spec.Active << PairHash(day, kNipActive, kAccount, 2) << PairHash(day, kNipAlone, QString(), 2)
                << PairHash(day, kNipActive, S("XX105010121234") + S("0000") + S("XXXXXXXX"), 2);
    spec.Exempt << PairHash(day, kNipExempt, kAccount, 2);
    for (int i = 0; i < 50; ++i)
        spec.Active << Sha512Hex(QByteArray::number(i));
    // Both masks fit kVirtual, but only the second one leads to a listed hash. A search that gave
    // up after the first fitting mask would miss it.
    spec.Masks << S("XX105010121234YYYYYYYYXXXX") << kVirtualMask;
    return spec;
}

// Runs queued calls until `done` holds; the download runs on a pool thread.
void WaitFor(const std::function<bool()>& done)
{
    // Sleeping would not do here, because the completion waits in this thread's event queue. The
    // limit of 30 seconds keeps a lost completion from hanging the run. ASSERT_TRUE returns on
    // failure, which is why the function is void.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done());
}

// Shared setting for the service tests: one workstation, KASA1, with the archive of 2 January
// ready on the server.
class WhiteListServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed before the service is created, so that an empty date stands for 2 January from the
        // start.
        Clock::SetFixed(QDateTime(kDay, QTime(10, 0)));
        FServer.Put(S("20240102.7z"), MakeFlatFileArchive(DaySpec(kDay)));
        FRepository = std::make_unique<TWhiteListRepository>(FDatabase.Connection());
        FService = NewService(*FRepository, S("KASA1"));
    }
    void TearDown() override
    {
        // The service goes first, because it works through a raw pointer to the repository, and
        // because it may still have a run to end under the fixed clock.
        FService.reset();
        Clock::Reset();
    }

    // Each service gets its own downloader but the same server and folder. With a repository on
    // another connection it acts as a second workstation.
    std::unique_ptr<TWhiteListService> NewService(TWhiteListRepository& repository, const QString& station)
    {
        auto service = std::make_unique<TWhiteListService>(
            &repository, std::make_shared<TWhiteListHttpDownloader>(FServer.Base()), FData.Path());
        service->SetStation(station);
        service->SetCurrentUser(S("jan"));
        return service;
    }

    // State of the newest run, or -1 when none was ever recorded. The tests see 1 after a success,
    // 3 after a cancel and 4 when the day's file isn't on the server.
    int SessionState()
    {
        TDbQuery q(FDatabase.Connection(), S("SELECT stan FROM biala_lista_pobieranie ORDER BY id DESC"));
        q.Open();
        return q.Eof() ? -1 : q.Field(0).AsInteger();
    }

    // Sorted by name, which for the yyyyMMdd store names is also the order of the days.
    QStringList DataFiles(const QString& pattern)
    {
        return QDir(FData.Path()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    // Members are destroyed in reverse order, so the service and repository go before the
    // database, folder and server they use.
    TTempDatabase FDatabase;
    TTempDir FData;
    TFlatFileServer FServer;
    std::unique_ptr<TWhiteListRepository> FRepository;
    std::unique_ptr<TWhiteListService> FService;
};

// Flushes first, so that entries still waiting to be written are in the file when it is read. A
// log that can't be opened gives an empty text.
QString LogText()
{
    FlushLog();
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(WhiteListServiceTest, BackgroundDownloadThenChecksOfEveryKind)
{
    QList<TWhiteListProgress> progress;
    std::optional<TWhiteListDownloadResult> done;
    FService->StartDownload(QDate(), [&](const TWhiteListProgress& p, bool&) { progress << p; },
                            [&](const TWhiteListDownloadResult& r) { done = r; }, false);
    // Still true at this point even if the pool thread has finished, because the end of the run is
    // handled only once the event loop turns.
    EXPECT_TRUE(FService->Downloading());
    WaitFor([&] { return done.has_value(); });
    EXPECT_TRUE(done->Succeeded()) << done->Summary().toStdString();
    // 53 is the two pairs, the masked virtual account and the 50 filler hashes from DaySpec.
    EXPECT_EQ(done->Summary(), S("Biała lista: pobrano. Wykaz z dnia 2024-01-02: podatnicy czynni - skrótów 53, "
                                 "zwolnieni - 1, maski rachunków wirtualnych - 2."));
    EXPECT_FALSE(FService->Downloading());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().Stage, wlsDownload);
    EXPECT_EQ(progress.last().Stage, wlsSave);
    EXPECT_EQ(SessionState(), 1);
    TWhiteListFileInfo row;
    ASSERT_TRUE(FRepository->FindFile(kDay, row));
    EXPECT_EQ(row.Station, S("KASA1"));
    EXPECT_EQ(row.DownloadedBy, S("jan"));
    EXPECT_TRUE(DataFiles(S("*.part")).isEmpty());
    // Only the finished store remains; the downloaded archive is removed after its conversion.
    EXPECT_EQ(DataFiles(S("*")), QStringList{S("20240102.hlvwl")});

    // The hash covers the NIP and account together, so kNipActive without an account isn't found
    // although the NIP is listed with one. The virtual account matches through its mask for
    // kNipActive, but not for kNipExempt, whose pair with it was never listed.
    const struct {
        QString Nip;
        QString Account;
        TWhiteListResult Outcome;
        QString Mask;
    } cases[] = {
        {S("PL 123-456-32-18"), S("PL12 1050 1012 1000 0090 3123 4567"), wlrActive, QString()},
        {kNipExempt, kAccount, wlrExempt, QString()},
        {kNipAlone, QString(), wlrActive, QString()},
        {kNipActive, QString(), wlrNotFound, QString()},
        {kNipActive, kVirtual, wlrActive, kVirtualMask},
        {kNipExempt, kVirtual, wlrNotFound, QString()},
    };
    for (const auto& c : cases) {
        // The empty date resolves to the file of 2 January, and the spaces around the reference
        // are cut before saving.
        const TWhiteListCheck check = FService->Check(c.Nip, c.Account, QDate(), S(" FV 1/2024 "));
        EXPECT_EQ(check.Outcome, c.Outcome) << c.Nip.toStdString() << " " << c.Account.toStdString();
        EXPECT_EQ(check.Mask, c.Mask);
        EXPECT_GT(check.Id, 0);
        EXPECT_EQ(check.Reference, S("FV 1/2024"));
        EXPECT_EQ(check.FileDate, kDay);
    }
    // All six checks are saved, including the two that found nothing, because a negative answer is
    // also a result worth proving later.
    EXPECT_EQ(FRepository->CheckCount(), 6);
    EXPECT_TRUE(LogText().contains(S("Biała lista - sprawdzenie: NIP 1234563218, rachunek 14 1050 1012 1234 0000 0000 "
                                     "0001: czynny podatnik VAT, rachunek na wykazie z dnia 2024-01-02 (rachunek wirtualny, "
                                     "maska XX105010121234YYYYXXXXXXXX). Użytkownik jan.")));

    try {
        // The check digit for 123456321 is 8, so the 9 is refused. The message repeats the input
        // as typed, dashes included.
        FService->Check(S("123-456-32-19"), QString(), QDate(), QString());
        FAIL();
    } catch (const EWhiteListError& e) {
        EXPECT_EQ(e.Message(), S("Nieprawidłowy NIP \"123-456-32-19\" - podaj 10 cyfr z poprawną sumą kontrolną."));
    }
    try {
        // Only the outer spaces are removed in the message. Ten digits are too few for the 26 of
        // an NRB.
        FService->Check(kNipActive, S(" 1210501012 "), QDate(), QString());
        FAIL();
    } catch (const EWhiteListError& e) {
        EXPECT_EQ(e.Message(), S("Nieprawidłowy numer rachunku \"1210501012\" - podaj polski numer NRB (26 cyfr) z "
                                 "poprawną sumą kontrolną."));
    }
    try {
        // A day without a file raises its own exception type, so a caller can offer a download
        // instead of reporting bad input.
        FService->Check(kNipActive, QString(), kDay.addDays(-1), QString());
        FAIL();
    } catch (const EWhiteListNoDataError& e) {
        EXPECT_EQ(e.Message(), S("Brak wykazu (pliku płaskiego MF) z dnia 2024-01-01 - pobierz wykaz."));
    }
    // The day's file is there now.
    const TWhiteListDownloadResult again = FService->Download(QDate(), {}, false);
    EXPECT_TRUE(again.AlreadyAvailable);
    EXPECT_TRUE(again.Succeeded());
    // Still the one request from the first download; the second call found the store and didn't
    // ask the server.
    EXPECT_EQ(FServer.Hits(), 1);
}

TEST_F(WhiteListServiceTest, ABatchsChecksCarryTheMomentItBegan)
{
    ASSERT_TRUE(FService->Download(QDate(), {}, false).Succeeded());
    QDateTime tick(kDay, QTime(10, 0));
    // Every reading moves the clock on by a second, so two equal times prove that it was read once
    // for both.
    FService->SetClock([&] {
        tick = tick.addSecs(1);
        return tick;
    });
    QList<QDateTime> times;
    {
        // The outer batch settles the moment, and the inner one keeps it instead of taking its
        // own. Both batches end with this block, after which each lookup reads the clock again.
        const TWhiteListBatch outer(FService.get());
        times << FService->Lookup(kNipAlone, QString(), kDay, QString()).CheckedAt;
        const TWhiteListBatch inner(FService.get());
        times << FService->Lookup(kNipActive, kAccount, kDay, QString()).CheckedAt;
    }
    times << FService->Lookup(kNipAlone, QString(), kDay, QString()).CheckedAt;
    times << FService->Lookup(kNipAlone, QString(), kDay, QString()).CheckedAt;
    ASSERT_EQ(times.size(), 4);
    EXPECT_EQ(times[0], times[1]) << "one moment for the nested batch too";
    EXPECT_LT(times[1], times[2]);
    EXPECT_LT(times[2], times[3]) << "outside a batch each check reads the clock";
}

TEST_F(WhiteListServiceTest, CancelLeavesTheRunCancelledAndNoPartFile)
{
    FServer.SetMode(TFlatFileServer::fmSlow);
    std::optional<TWhiteListDownloadResult> done;
    // Cancels at the first progress call, while the slow server is still sending.
    FService->StartDownload(kDay, [&](const TWhiteListProgress&, bool& cancel) { cancel = true; },
                            [&](const TWhiteListDownloadResult& r) { done = r; }, false);
    WaitFor([&] { return done.has_value(); });
    EXPECT_TRUE(done->Cancelled);
    EXPECT_EQ(done->Summary(), S("Biała lista: pobieranie wykazu przerwane."));
    // The cancelled run is closed in the database, not left as running, so it doesn't hold up
    // other workstations.
    EXPECT_EQ(SessionState(), 3);
    EXPECT_TRUE(DataFiles(S("*")).isEmpty());

    // Cancelling a run in the caller's thread through its own callback.
    const TWhiteListDownloadResult direct =
        FService->Download(kDay, [](const TWhiteListProgress&, bool& cancel) { cancel = true; }, false);
    EXPECT_TRUE(direct.Cancelled);
    EXPECT_EQ(SessionState(), 3);
    EXPECT_TRUE(DataFiles(S("*")).isEmpty());
}

TEST_F(WhiteListServiceTest, AnotherWorkstationSeesTheRunningDownload)
{
    // The slow server keeps the first download unfinished while the second workstation asks for
    // the same day.
    FServer.SetMode(TFlatFileServer::fmSlow);
    std::optional<TWhiteListDownloadResult> done;
    FService->StartDownload(kDay, {}, [&](const TWhiteListDownloadResult& r) { done = r; }, false);

    auto connection = FDatabase.OpenAnother();
    TWhiteListRepository otherRepository(*connection);
    auto other = NewService(otherRepository, S("KASA2"));
    other->SetCurrentUser(S("ewa"));
    // A run elsewhere is reported in the result, not by an exception, and this service doesn't
    // start its own. The 10:00 in the message comes from the fixed clock.
    const TWhiteListDownloadResult busy = other->Download(kDay, {}, false);
    EXPECT_TRUE(busy.BusyElsewhere);
    EXPECT_FALSE(busy.Succeeded());
    EXPECT_EQ(busy.OtherDownload.Station, S("KASA1"));
    EXPECT_EQ(busy.Summary(), S("Biała lista: wykaz z dnia 2024-01-02 pobiera użytkownik jan na stanowisku KASA1 od 10:00."));
    EXPECT_TRUE(LogText().contains(busy.Summary()));

    // The first run has to be closed before the next part. Otherwise the second workstation would
    // still be turned away by it and the old run would prove nothing.
    FService->CancelDownload();
    WaitFor([&] { return done.has_value(); });
    EXPECT_TRUE(done->Cancelled);

    // A run that was left running two hours ago no longer blocks.
    TWhiteListDownloadSession stale;
    // Started at 8:00 against a clock at 10:00 and never finished, as after a crash. Its row still
    // says running, but it is too old to count.
    stale.FileDate = kDay;
    stale.StartedAt = QDateTime(kDay, QTime(8, 0));
    stale.Station = S("KASA3");
    FRepository->StartDownload(stale);
    FServer.SetMode(TFlatFileServer::fmNormal);
    const TWhiteListDownloadResult result = other->Download(kDay, {}, false);
    EXPECT_TRUE(result.Succeeded()) << result.Summary().toStdString();
    EXPECT_FALSE(result.AlreadyAvailable);
}

TEST_F(WhiteListServiceTest, KeepsTheSevenNewestStoresAndRemovesStaleFiles)
{
    // Writes stores for 1 January back to 25 December. With the file of 2 January that makes nine,
    // so the two oldest, 25 and 26 December, have to go.
    for (int i = 1; i <= 8; ++i) {
        TWhiteListStoreBuilder builder;
        builder.SetHeader(kDay.addDays(-i), 2);
        builder.SaveToFile(FService->StoreFileName(kDay.addDays(-i)));
    }
    // Sets the file's age against the fixed clock, not the real one. The file must be open for its
    // time to be set. Ages of 25 and 23 hours lie on either side of the cleaning limit, so the
    // newer part file, which may belong to a download still running elsewhere, stays.
    const auto touch = [&](const QString& name, int hoursAgo) {
        QFile file(FData.File(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.setFileTime(QDateTime(kDay, QTime(10, 0)).addSecs(-3600 * hoursAgo), QFileDevice::FileModificationTime);
    };
    touch(S("20240101-old.7z.part"), 25);
    touch(S("20240101-new.7z.part"), 23);
    touch(S("20240101.hlvwl.ABC.tmp"), 25);
    EXPECT_EQ(FService->LatestDate(), kDay.addDays(-1));

    const TWhiteListDownloadResult result = FService->Download(kDay, {}, false);
    ASSERT_TRUE(result.Succeeded()) << result.Summary().toStdString();
    EXPECT_EQ(DataFiles(S("*.hlvwl")),
              QStringList({S("20231227.hlvwl"), S("20231228.hlvwl"), S("20231229.hlvwl"), S("20231230.hlvwl"),
                           S("20231231.hlvwl"), S("20240101.hlvwl"), S("20240102.hlvwl")}));
    EXPECT_EQ(DataFiles(S("*.part")), QStringList{S("20240101-new.7z.part")});
    EXPECT_TRUE(DataFiles(S("*.tmp")).isEmpty());
}

TEST_F(WhiteListServiceTest, RefusalsAndFilesMadeElsewhere)
{
    // The request is refused before a run is recorded, which is why SessionState is still -1.
    const TWhiteListDownloadResult future = FService->Download(kDay.addDays(1), {}, false);
    EXPECT_EQ(future.Summary(), S("Biała lista: Nie można pobrać wykazu z przyszłego dnia (2024-01-03)."));
    EXPECT_EQ(SessionState(), -1);
    EXPECT_FALSE(FService->HasData(QDate()));

    // The server has no file for 1 January. Unlike a future date, this was a real attempt, so a
    // run is recorded with its own state.
    const TWhiteListDownloadResult missing = FService->Download(kDay.addDays(-1), {}, false);
    EXPECT_TRUE(missing.NotPublished);
    EXPECT_EQ(SessionState(), 4);

    // A store another workstation wrote without a row: registered, not downloaded again.
    TWhiteListStoreBuilder builder;
    // A store with just a header is enough here: it has a day and no hashes, so its active count
    // is 0.
    builder.SetHeader(kDay.addDays(-2), 2);
    builder.SaveToFile(FService->StoreFileName(kDay.addDays(-2)));
    const int hits = FServer.Hits();
    const TWhiteListDownloadResult elsewhere = FService->Download(kDay.addDays(-2), {}, false);
    EXPECT_TRUE(elsewhere.AlreadyAvailable);
    EXPECT_EQ(FServer.Hits(), hits);
    TWhiteListFileInfo row;
    // The row was made from the store found in the folder, so the database and the folder agree
    // again without a request to the server.
    EXPECT_TRUE(FRepository->FindFile(kDay.addDays(-2), row));

    // A store that differs from the day's registered file is not used.
    row.ActiveCount = 7;
    // Now the database says 7 active hashes while the store has 0. The service must refuse such a
    // store, since an answer from it wouldn't match the registered file.
    FDatabase.Connection().ExecDirect(S("UPDATE biala_lista_plik SET liczba_czynnych = 7"));
    // The final slash is dropped, so the folder reads the same however it was entered.
    FService->SetDataDir(FData.Path() + u'/');
    EXPECT_EQ(FService->DataDir(), FData.Path());
    try {
        FService->Check(kNipActive, QString(), kDay.addDays(-2), QString());
        FAIL();
    } catch (const EWhiteListError& e) {
        EXPECT_TRUE(e.Message().contains(S("nie zgadza się z wykazem zapisanym w bazie danych"))) << e.what();
    }
    TWhiteListFileInfo info;
    // The same mismatch gives false here, where Check throws, so a caller that only shows the
    // file's details needs no exception handling.
    EXPECT_FALSE(FService->TryGetFileInfo(kDay.addDays(-2), info));

    // A service without a downloader is allowed, and its Download returns an error text. The
    // repository is required, and a null one is refused in the constructor.
    TWhiteListService noDownloader(FRepository.get(), nullptr, FData.Path());
    EXPECT_FALSE(noDownloader.CanDownload());
    EXPECT_EQ(noDownloader.Download(kDay, {}, false).Error, S("Pobieranie wykazu nie jest dostępne w tym programie."));
    EXPECT_THROW(TWhiteListService(nullptr, nullptr, QString()), EArgumentNilError);
}

TEST_F(WhiteListServiceTest, DestroyedDuringABackgroundDownload)
{
    FServer.SetMode(TFlatFileServer::fmSlow);
    bool called = false;
    // The callback writes to a local variable by reference, so the service's promise not to call
    // it after destruction matters.
    FService->StartDownload(kDay, {}, [&](const TWhiteListDownloadResult&) { called = true; }, false);
    FService.reset();
    // The run is already marked as cancelled when the destructor returns. The row doesn't wait for
    // the pool thread, which may still be stopping.
    EXPECT_EQ(SessionState(), 3);
    // Let the task see the cancel and queue its (harmless) completion.
    QThreadPool::globalInstance()->waitForDone(30000);
    // Delivers whatever the task queued. The service is gone by now, so the completion must
    // neither touch it nor call the callback.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(DataFiles(S("*.part")).isEmpty());
}

TEST_F(WhiteListServiceTest, StartUpStartsTheAutomaticDownloadOnlyWhenTodaysFileIsMissing)
{
    // The user is set even when the automatic download is switched off, because checks made later
    // record who made them.
    StartWhiteListAfterLogin(FService.get(), S("ewa"), false);
    EXPECT_EQ(FService->CurrentUser(), S("ewa"));
    EXPECT_FALSE(FService->Downloading());
    StartWhiteListAfterLogin(FService.get(), S("ewa"), true);
    EXPECT_TRUE(FService->Downloading());
    // No completion callback is passed through StartWhiteListAfterLogin, so the test watches the
    // service's own flag.
    WaitFor([&] { return !FService->Downloading(); });
    EXPECT_TRUE(FService->HasData(kDay));
    const int hits = FServer.Hits();
    // The day's store exists now, so a second login starts nothing and the request count stays the
    // same.
    StartWhiteListAfterLogin(FService.get(), S("ewa"), true);
    EXPECT_FALSE(FService->Downloading());
    EXPECT_EQ(FServer.Hits(), hits);

    TTempDir other;
    ApplyWhiteListDataDir(FService.get(), other.Path() + u'/');
    EXPECT_EQ(FService->DataDir(), other.Path());
    // An empty setting goes back to the default folder and doesn't keep the one used before.
    ApplyWhiteListDataDir(FService.get(), QString());
    EXPECT_EQ(FService->DataDir(), TWhiteListService::DefaultDataDir());
    // A null service is accepted and nothing happens, so start-up code can call this without a
    // service.
    StartWhiteListAfterLogin(nullptr, S("x"), true);
}
