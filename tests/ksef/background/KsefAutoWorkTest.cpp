// The automatic sender and downloader: the per-run limit, the busy flag and
// the liveness guard, with a worker thread and the main thread's queue.
#include "ksef/background/KsefAutoDownload.h"
#include "ksef/background/KsefAutoSend.h"
#include "sales/invoices/InvoiceTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <condition_variable>
#include <mutex>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Lets a worker go on only when the test says so.
class TLatch {
public:
    void Open()
    {
        // The flag changes under the same mutex the waiter holds while it tests it. Without the
        // lock a worker could see false, miss the notification and sleep on.
        std::lock_guard lock(FMutex);
        FOpen = true;
        FCondition.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(FMutex);
        // The predicate lets Wait return at once when Open came first, and sends a spurious
        // wake-up back to sleep. Nothing sets the flag back, so an opened latch stays open.
        FCondition.wait(lock, [this] { return FOpen; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FOpen = false;
};

// Processes the main thread's queue until the condition holds (or a minute passes).
template <typename F>
bool ProcessUntil(F condition)
{
    QDeadlineTimer deadline(60000);
    // Each pass may spend up to 20 ms on events; the deadline is looked at between passes, so a
    // handler that blocks is not cut short.
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true in the last pass counts even
    // if the deadline has expired.
    return condition();
}

// Accepts whatever it is given and notes the keys in the order they came, which is how a test sees
// the order of sending. Keys and Finished have no lock: read them after the run has reported back,
// not while a worker may be inside Send.
class TAcceptingGateway : public IKsefInvoiceGateway {
public:
    std::vector<int> Keys;
    TLatch* Hold = nullptr;
    std::atomic<bool> Sent{false};
    int Finished = 0;
    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) override
    {
        // The wait stands before anything is recorded, so a held run has no keys and no results
        // yet.
        if (Hold)
            Hold->Wait();
        std::vector<TKsefSendResult> results;
        for (const auto& invoice : invoices) {
            Keys.push_back(invoice.Key);
            TKsefSendResult r;
            r.Key = invoice.Key;
            r.SessionReference = QStringLiteral("S");
            r.InvoiceReference = QStringLiteral("R%1").arg(invoice.Key);
            r.Status.Code = 200;
            // The key fills the third group as 12 hexadecimal digits, so different keys get
            // different numbers: key 150 gives 000000000096.
            r.Status.KsefNumber = QStringLiteral("5261040828-20260305-%1-00").arg(invoice.Key, 12, 16, QChar(u'0'));
            results.push_back(r);
        }
        Sent = true;
        return results;
    }
    // Answers with the key alone and leaves the status as constructed, so a refresh never reports
    // an acceptance here.
    TKsefSendResult Refresh(int key, const QString&, const QString&, bool) override
    {
        TKsefSendResult r;
        r.Key = key;
        return r;
    }
    void Finish() override { ++Finished; }
};

class KsefAutoSenderTest : public InvoiceDbTest {
protected:
    int Issued(const QDate& date) { return Repo().Issue(SavedDraft(Draft(date)), S("anna")).Id; }
    // In these tests an accepted invoice is counted under state 3, and one whose result was never
    // written stays under state 1.
    int CountState(int state)
    {
        return Text(Conn(), QStringLiteral("SELECT COUNT(*) FROM faktura_ksef WHERE stan = %1").arg(state)).toInt();
    }
};

} // namespace

TEST_F(KsefAutoSenderTest, OneRunSendsTheHundredOldest)
{
    QList<int> ids;
    // Gives five invoices to each of 30 dates: indexes 0, 30, 60, 90 and 120 fall on 1 February,
    // and index 29 on 2 March.
    for (int i = 0; i < 150; ++i)
        ids << Issued(QDate(2026, 2, 1).addDays(i % 30));
    QList<int> oldest = ids;
    // Builds the expected order apart from the sender: the index modulo 30 is the day, and the id
    // decides within a day. With five invoices a day the first hundred are exactly the first 20
    // days, 1 to 20 February.
    std::stable_sort(oldest.begin(), oldest.end(), [&ids](int a, int b) {
        return ids.indexOf(a) % 30 != ids.indexOf(b) % 30 ? ids.indexOf(a) % 30 < ids.indexOf(b) % 30 : a < b;
    });
    oldest = oldest.mid(0, 100);

    TKsefAutoSender sender(&Conn(), FCompanyId, S("anna"));
    // The run then finishes inside Run, so the result and the table can be checked on the next
    // lines without processing events.
    sender.RunInBackground = false;
    auto gateway = std::make_shared<TAcceptingGateway>();
    TKsefAutoSendResult done;
    ASSERT_TRUE(sender.Run(S("test"), QDate(), [gateway] { return gateway; },
                           [&done](const TKsefAutoSendResult& r) { done = r; }));
    EXPECT_EQ(QList<int>(gateway->Keys.begin(), gateway->Keys.end()), oldest);
    EXPECT_EQ(gateway->Finished, 1);
    EXPECT_TRUE(done.Ran);
    EXPECT_EQ(done.Invoices, 100);
    EXPECT_EQ(CountState(3), 100);
    EXPECT_EQ(KsefAutoSendResultText(done), S("Wysyłka do KSeF w tle: KSeF: przyjęte 100."));

    // The next run takes the other fifty.
    ASSERT_TRUE(sender.Run(S("TEST"), QDate(), [gateway] { return gateway; }, nullptr));
    // 100 and then 50 make 150; a second run that took sent invoices again would not end at this
    // total.
    EXPECT_EQ(CountState(3), 150);
}

TEST_F(KsefAutoSenderTest, NothingDueMakesNoGateway)
{
    Issued(QDate(2026, 1, 30)); // before the KSeF start
    TKsefAutoSender sender(&Conn(), FCompanyId, S("anna"));
    int made = 0;
    bool called = false;
    // False means that no run was started: neither the factory nor the callback may be used, so an
    // idle check costs no gateway.
    EXPECT_FALSE(sender.Run(S("TEST"), QDate(), [&made] {
        ++made;
        return std::make_shared<TAcceptingGateway>();
    }, [&called](const TKsefAutoSendResult&) { called = true; }));
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(called);
}

TEST_F(KsefAutoSenderTest, PreparationErrorReachesTheCallback)
{
    Issued(QDate(2026, 3, 5));
    Conn().ExecDirect(S("DROP TABLE faktura_poza_ksef")); // the candidates cannot be read
    TKsefAutoSender sender(&Conn(), FCompanyId, S("anna"));
    TKsefAutoSendResult done;
    // Still true although nothing is sent, because the caller gets its answer through the
    // callback. The result is read without processing events, so a preparation error must arrive
    // before Run returns.
    EXPECT_TRUE(sender.Run(S("TEST"), QDate(), [] { return std::make_shared<TAcceptingGateway>(); },
                           [&done](const TKsefAutoSendResult& r) { done = r; }));
    EXPECT_FALSE(done.Ran);
    // A busy flag left set after the error would make the sender refuse its later runs.
    EXPECT_FALSE(sender.Busy());
    EXPECT_TRUE(KsefAutoSendResultText(done).startsWith(S("Wysyłka do KSeF w tle: ")));
    EXPECT_TRUE(done.Error.contains(S("faktura_poza_ksef"))) << done.Error.toStdString();
}

TEST_F(KsefAutoSenderTest, BusyWhileTheWorkerSends)
{
    Issued(QDate(2026, 3, 5));
    TKsefAutoSender sender(&Conn(), FCompanyId, S("anna"));
    TLatch hold;
    auto gateway = std::make_shared<TAcceptingGateway>();
    // Set before Run, since the worker may reach Send before Run has returned.
    gateway->Hold = &hold;
    int calls = 0;
    TKsefAutoSendResult done;
    ASSERT_TRUE(sender.Run(S("TEST"), QDate(), [gateway] { return gateway; }, [&](const TKsefAutoSendResult& r) {
        ++calls;
        done = r;
    }));
    EXPECT_TRUE(sender.Busy());
    // The closed latch keeps the first run unfinished, so this refusal does not depend on timing.
    // The refused call is not queued either: one callback is expected in the end.
    EXPECT_FALSE(sender.Run(S("TEST"), QDate(), [gateway] { return gateway; }, nullptr));
    hold.Open();
    // The completion comes through the main thread's queue, so it cannot arrive until this thread
    // processes events.
    ASSERT_TRUE(ProcessUntil([&] { return calls > 0; }));
    EXPECT_FALSE(sender.Busy());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(done.Outcome.Accepted, 1);
    EXPECT_EQ(CountState(3), 1);
}

TEST_F(KsefAutoSenderTest, SenderFreedMidRunCallsAndWritesNothing)
{
    Issued(QDate(2026, 3, 5));
    TLatch hold;
    auto gateway = std::make_shared<TAcceptingGateway>();
    gateway->Hold = &hold;
    const std::weak_ptr<TAcceptingGateway> watch = gateway;
    bool called = false;
    {
        // The inner scope destroys the sender while its worker may still stand at the latch, which
        // opens only later. A destructor that waited for the worker would hang here.
        TKsefAutoSender sender(&Conn(), FCompanyId, S("anna"));
        ASSERT_TRUE(sender.Run(S("TEST"), QDate(), [gateway] { return gateway; },
                               [&called](const TKsefAutoSendResult&) { called = true; }));
    }
    // Drops the test's own reference, so the weak pointer expires when the run lets go of the last
    // one.
    gateway.reset();
    hold.Open();
    // The queued completion holds the gateway until it has run (and found the guard dead).
    ASSERT_TRUE(ProcessUntil([&] { return watch.expired(); }));
    EXPECT_FALSE(called);
    // The gateway did answer, but with the sender gone the answer is not stored and the invoice
    // keeps state 1.
    EXPECT_EQ(CountState(1), 1);
    EXPECT_EQ(CountState(3), 0);
}

// --- the downloader, on an inbox of the test ---

namespace {

// An inbox without a database: the test sets what Fetch returns, throws or waits for, and
// ApplySync turns that into counts the test can predict.
class TTestInbox : public IKsefAutoInbox {
public:
    int Schemas = 0;
    TKsefSyncFetch FetchResult;
    QString FetchError;
    TLatch* Hold = nullptr;
    TKsefSyncFetch Applied;
    void CreateSchema() override { ++Schemas; }
    TKsefSyncPlan PlanSync(const QString& env, const QDateTime& fromUtc, int maxDownloads) override
    {
        TKsefSyncPlan plan;
        plan.EnvironmentCode = env;
        plan.DateFrom = {fromUtc, fromUtc};
        plan.MaxDownloads = maxDownloads;
        return plan;
    }
    TKsefSyncFetch Fetch(const TKsefSyncPlan&, IKsefInvoiceSource&) override
    {
        // Waits first and throws second, so a test can hold a fetch and still let it fail.
        if (Hold)
            Hold->Wait();
        if (!FetchError.isEmpty())
            throw Exception(FetchError);
        return FetchResult;
    }
    TKsefSyncResult ApplySync(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch, const QString&) override
    {
        Applied = fetch;
        TKsefSyncResult r;
        r.NewInvoices = int(fetch.Found[kikPurchase].size());
        // Capped by the limit in the plan, so the count shows which limit the downloader passed to
        // PlanSync.
        r.Downloaded = std::min(int(fetch.Files.size()), plan.MaxDownloads);
        r.StopMessage = fetch.StopMessage;
        return r;
    }
};

class TTestSource : public IKsefInvoiceSource {
public:
    int Finished = 0;
    std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject, const QDateTime&, QDateTime&) override { return {}; }
    QByteArray Download(const TKsefInvoiceMetadata&) override { return {}; }
    void Finish() override { ++Finished; }
};

} // namespace

TEST(KsefAutoDownloader, SchemaOnceFetchErrorsAsStopMessageAndTexts)
{
    auto inbox = std::make_shared<TTestInbox>();
    TKsefAutoDownloader downloader(inbox, QStringLiteral("anna"));
    downloader.RunInBackground = false;
    auto source = std::make_shared<TTestSource>();
    TKsefAutoDownloadResult done;
    // The same downloader serves all three runs, which is what lets the schema count be checked;
    // done is overwritten each time.
    const auto run = [&] {
        return downloader.Run(QStringLiteral("TEST"), QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                              [source] { return source; }, [&done](const TKsefAutoDownloadResult& r) { done = r; });
    };
    ASSERT_TRUE(run());
    EXPECT_TRUE(done.Ran);
    EXPECT_EQ(KsefAutoDownloadResultText(done), QString()); // nothing new, nothing said
    inbox->FetchError = QStringLiteral("Przekroczono limit zapytań KSeF.");
    ASSERT_TRUE(run());
    EXPECT_EQ(inbox->Schemas, 1);
    // Two runs, two calls of Finish: the source is closed also when the fetch threw.
    EXPECT_EQ(source->Finished, 2);
    EXPECT_TRUE(done.Ran);
    // An exception from Fetch does not make the run a failed one. Its text becomes the stop
    // message, and the counts are still reported, here as zeros.
    EXPECT_EQ(done.Sync.StopMessage, QStringLiteral("Przekroczono limit zapytań KSeF."));
    EXPECT_EQ(KsefAutoDownloadResultText(done),
              QStringLiteral("Pobieranie z KSeF w tle: Nowe faktury w KSeF: 0, pobrane pliki: 0, przeniesione do "
                             "programu: 0. Przekroczono limit zapytań KSeF."));
    inbox->FetchError.clear();
    inbox->FetchResult = TKsefSyncFetch();
    inbox->FetchResult.Found[kikPurchase].resize(3);
    inbox->FetchResult.Files.resize(100);
    int checks = 0;
    downloader.CheckSuppliers = [&checks](const QString&, TKsefAutoDownloadResult& r) {
        ++checks;
        r.SuppliersChecked = true;
        r.SuppliersText = QStringLiteral("Dostawcy sprawdzeni (status VAT, rachunki na białej liście): 2.");
    };
    ASSERT_TRUE(run());
    // 100 files are offered, so the result equals the limit per run and not the number of files.
    EXPECT_EQ(done.Sync.Downloaded, TKsefAutoDownloader::MaxDownloadsPerRun);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(KsefAutoDownloadResultText(done).endsWith(QStringLiteral(" Dostawcy sprawdzeni (status VAT, rachunki na "
                                                                         "białej liście): 2.")));
}

TEST(KsefAutoDownloader, FreedWhileFetchingCallsNothing)
{
    auto inbox = std::make_shared<TTestInbox>();
    TLatch hold;
    inbox->Hold = &hold;
    auto source = std::make_shared<TTestSource>();
    const std::weak_ptr<TTestSource> watch = source;
    bool called = false;
    {
        TKsefAutoDownloader downloader(inbox, QStringLiteral("anna"));
        ASSERT_TRUE(downloader.Run(QStringLiteral("TEST"), QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                                   [source] { return source; },
                                   [&called](const TKsefAutoDownloadResult&) { called = true; }));
        EXPECT_TRUE(downloader.Busy());
        // Refused for being busy before the invalid date could matter.
        EXPECT_FALSE(downloader.Run(QStringLiteral("TEST"), QDateTime(), [source] { return source; }, nullptr));
    }
    source.reset();
    hold.Open();
    ASSERT_TRUE(ProcessUntil([&] { return watch.expired(); }));
    EXPECT_FALSE(called);
    // The refused second Run must not create the schema again.
    EXPECT_EQ(inbox->Schemas, 1);
}
