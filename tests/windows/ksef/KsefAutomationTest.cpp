// The main window's KSeF background work: the five-minute job driven by hand,
// the KSeF status text, the reminder, and the stop.
#include "windows/ksef/KsefAutomation.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/users/AppFunctionCatalogue.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/DataProtection.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/ksef/KsefArea.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vendaro::test {

namespace {

// Drives the automatic KSeF sending and downloading of the main window against a temporary SQLite
// database, with the gateway, inbox and source replaced by test classes. SetUp stores a company,
// its invoice tables, a production token and the automatic sending switch; the tests then issue
// invoices and start the work through the timer job or directly. The gateway holds the worker in
// Send until Release, which lets a test look at the busy state. Waiting loops handle events in the
// main thread, and the clock is fixed and moved by hand.
QString S(const char* text) { return QString::fromUtf8(text); }

class THost : public TTestMainHost {
public:
    // False until SetUp binds the session, and again whenever the session has no connection.
    bool IsConnected() const override { return BoundSession && BoundSession->IsConnected(); }
    bool HasCompany() const override { return Company.Id != 0; }
};

// Accepts every invoice, after the test lets it go on.
class THeldGateway : public IKsefInvoiceGateway {
public:
    // Guards Open and is held through Send except while it waits; the tests read Sent without it,
    // at moments when no send is running.
    std::mutex Lock;
    std::condition_variable Opened;
    // Stays true once set, so after the first Release later sends pass without waiting.
    bool Open = false;
    int Sent = 0;
    void Release()
    {
        std::lock_guard lock(Lock);
        Open = true;
        Opened.notify_all();
    }
    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) override
    {
        std::unique_lock lock(Lock);
        // The condition is checked before waiting, so a Release that came earlier is not lost. The
        // wait gives up the lock, which is what lets Release take it from the main thread.
        Opened.wait(lock, [this] { return Open; });
        std::vector<TKsefSendResult> results;
        for (const auto& invoice : invoices) {
            TKsefSendResult r;
            // The key ties the answer to its invoice; the order of the list is not the only link.
            r.Key = invoice.Key;
            r.SessionReference = S("S1");
            r.InvoiceReference = QStringLiteral("R%1").arg(invoice.Key);
            r.Status.Code = 200;
            // The key becomes twelve hexadecimal digits padded with zeros: key 26 gives
            // 9999999999-20260305-00000000001a-00. Different invoices therefore get different
            // numbers.
            r.Status.KsefNumber = QStringLiteral("9999999999-20260305-%1-00").arg(invoice.Key, 12, 16, QChar(u'0'));
            results.push_back(r);
            ++Sent;
        }
        return results;
    }
    TKsefSendResult Refresh(int key, const QString&, const QString&, bool) override
    {
        TKsefSendResult r;
        r.Key = key;
        return r;
    }
    void Finish() override {}
};

// Returns the whole log, or an empty text when the file cannot be opened. Tests note its length
// first and look only at what follows, so lines written earlier do not count.
QString LogText()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class KsefAutomationTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        RegisterAppFunctionCatalogue(); // the send right of the invoices
        // The key file and the settings file live in the test's own directory, and they are set
        // before any credentials are saved.
        SetDataProtectionKeyFile(Dir.File(S("ochrona.key")));
        SetProtectedValueSettingsFile(Dir.File(S("Vendaro.ini")));
        // The invoices in these tests are dated 8 and 9 April, so at this fixed time they are one
        // or two days old.
        Clock::SetFixed(QDateTime(QDate(2026, 4, 10), QTime(10, 0)));
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = kProviderSQLite;
        params.Database = Db.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        TCompanyRepository companies(Conn());
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = S("Piekarnia");
        Host.Company.Name = S("Piekarnia sp. z o.o.");
        Host.Company.Nip = S("9999999999");
        Host.Company.AddressLine1 = S("ul. Polna 1");
        Host.Company.AddressLine2 = S("00-001 Warszawa");
        // Comes before the repositories and settings below, which are all tied to Host.Company.Id.
        companies.Save(Host.Company);
        Host.User.Login = S("anna");
        Host.BoundSession = &Session;
        Invoices = std::make_unique<TInvoiceRepository>(&Conn(), Host.Company.Id);
        Invoices->CreateSchema();
        Invoices->EnsureDefaultSeries();
        TKsefSettingsRepository settings(&Conn());
        settings.CreateSchema();
        settings.SetEnvironment(Host.Company.Id, keProduction, S("anna"));
        TKsefCredentials c;
        c.CompanyId = Host.Company.Id;
        c.Environment = keProduction;
        c.Method = kamToken;
        c.SetToken(S("20251231-EC-0123456789-ABCDEF0123-45|nip-9999999999|0123456789abcdef"));
        settings.SaveCredentials(c, S("anna"));
        settings.SetAutoSend(Host.Company.Id, true, S("anna"));
        Gateway = std::make_shared<THeldGateway>();
        // The factory hands out the same shared gateway each time, so the test can release and
        // inspect the very object the worker uses. It captures the fixture and is therefore
        // removed in TearDown.
        SetKsefGatewayFactory([this](TMainHost&) { return Gateway; });
        RegisterKsefCommands(Registry);
    }
    void TearDown() override
    {
        // The gate opens before the stop: the stop waits for the worker, and a worker still held
        // in Send would never end.
        Gateway->Release();
        StopKsefBackgroundWork(Host);
        SetKsefGatewayFactory(nullptr);
        SetKsefAutoInbox(nullptr, nullptr);
        // The repository was built on the session's connection, so it goes before the session is
        // cleared.
        Invoices.reset();
        Session.Clear();
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        Clock::Reset();
        TWindowTest::TearDown();
    }
    TDbConnection& Conn() { return Session.Database->UniConnection(); }
    // Saves a one-line cash sale and then issues it, returning the id of the issued invoice. The
    // given date serves as both issue date and sale date.
    int Issued(const QDate& date)
    {
        TInvoice inv = NewInvoice(Host.Company.Id, ikVat, date);
        inv.SaleDate = date;
        TInvoiceParty buyer;
        buyer.TaxIdType = tiNip;
        buyer.TaxIdCountry = S("PL");
        buyer.TaxId = S("5260250995");
        buyer.Name = S("Hurtownia");
        buyer.Address.CountryCode = S("PL");
        buyer.Address.Line1 = S("ul. Długa 5");
        buyer.Address.Line2 = S("30-001 Kraków");
        inv.SetParty(ipkBuyer, buyer);
        TInvoiceLine line;
        line.LineNo = 1;
        line.Name = S("Chleb");
        line.UnitName = S("szt.");
        line.Quantity = 2;
        line.NetPrice = 10;
        line.VatRate = S("23");
        inv.Lines.append(line);
        inv.PaymentForm = pfCash;
        Invoices->Save(inv, S("anna"));
        return Invoices->Issue(inv.Id, S("anna")).Id;
    }
    // No sender exists before the first start or after a stop, and that counts as not busy.
    bool Busy() { return KsefAutomationOf(Host).Sender && KsefAutomationOf(Host).Sender->Busy(); }

    TTempDir Dir;
    TTempDatabase Db;
    // Declared before Host, which keeps its address, so it is destroyed after Host.
    TAppSession Session;
    THost Host;
    TMainRegistry Registry;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::shared_ptr<THeldGateway> Gateway;
};

} // namespace

TEST_F(KsefAutomationTest, TimerJobSendsInTheBackgroundAndRefreshesTheStatus)
{
    Issued(QDate(2026, 4, 8));
    Issued(QDate(2026, 4, 9));
    Registry.Status.ReadAll(Host, srSession);
    EXPECT_EQ(Registry.Status.Text(S("Ksef")), S("KSeF: 2 do wysłania / sprawdzenia"));

    const qsizetype logStart = LogText().size();
    EXPECT_EQ(Registry.Jobs.RunTimer(Host, MainKsefAutoTimer), 1);
    // Holds for certain because the gateway is still closed and the worker cannot get past Send.
    EXPECT_TRUE(Busy());
    // Another tick while the worker sends starts nothing.
    EXPECT_FALSE(RunKsefAutoSend(Host, &Registry));
    Gateway->Release();
    // A worker that never ends makes the test fail after 60 seconds instead of hanging the whole
    // run.
    QDeadlineTimer deadline(60000);
    while (Busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Stops the test here if the worker is still running, because Sent is read below without the
    // lock.
    ASSERT_FALSE(Busy());
    EXPECT_EQ(Gateway->Sent, 2);
    // The test does not read the status again, so the text can only have changed through the job's
    // own refresh.
    EXPECT_EQ(Registry.Status.Text(S("Ksef")), QString());
    EXPECT_TRUE(LogText().mid(logStart).contains(S("Wysyłka do KSeF w tle: KSeF: przyjęte 2.")));
}

TEST_F(KsefAutomationTest, AutoSendOffSendsAndLogsNothing)
{
    Issued(QDate(2026, 4, 9));
    // Takes back the switch that SetUp turned on; the invoice is still waiting, so the switch
    // alone explains why nothing starts.
    TKsefSettingsRepository(&Conn()).SetAutoSend(Host.Company.Id, false, S("anna"));
    const qsizetype logStart = LogText().size();
    EXPECT_FALSE(RunKsefAutoSend(Host, &Registry));
    EXPECT_FALSE(RunKsefAutoDownload(Host, true)); // no KSeF inbox in the program yet
    EXPECT_EQ(LogText().mid(logStart), QString());
    // The refusal comes before any sender is created, not after.
    EXPECT_FALSE(KsefAutomationOf(Host).Sender);
}

TEST_F(KsefAutomationTest, ReminderAsksWhenSomethingIsUrgent)
{
    const int id = Issued(QDate(2026, 4, 9));
    TInvoiceKsefOutbox outbox(&Conn(), Host.Company.Id);
    outbox.PrepareSend({id}, S("PROD"), S("anna"));
    // The rejection is written straight into the table, as no gateway takes part here. PrepareSend
    // has to run first, because it makes the row that this update changes.
    TDbQuery(Conn(), S("UPDATE faktura_ksef SET stan = 4, opis_bledu = 'Błąd'")).ExecSQL();
    Registry.Status.ReadAll(Host, srSession);
    EXPECT_EQ(Registry.Status.Text(S("Ksef")), S("KSeF: 1 odrzucone"));

    QStringList shown;
    TAppModalRunnerScope runner([&shown](QDialog& dialog) {
        if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog)) {
            shown << message->Options().Title << message->Options().Message;
            SaveSnapshot(&dialog, S("ksef_przypomnienie"));
        }
        // Answering no declines the offer to open the sales invoices, so no further window
        // follows.
        return int(mrNo);
    });
    Registry.Reminders.Run(Host, rmFirstShow);
    // One dialog adds two entries, its title and its message; four would mean the reminder asked
    // twice.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], S("Przypomnienie KSeF"));
    EXPECT_TRUE(shown[1].startsWith(S("Faktury sprzedaży firmy Piekarnia wymagają działania w KSeF:"
                                      "\n\n- odrzucone przez KSeF - popraw i wyślij ponownie: 1 - ")))
        << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(S("Otworzyć faktury sprzedaży?")));
}

TEST_F(KsefAutomationTest, StopWaitsForTheWorkerAndFreesTheWork)
{
    Issued(QDate(2026, 4, 9));
    ASSERT_TRUE(RunKsefAutoSend(Host, &Registry));
    ASSERT_TRUE(Busy());
    // The worker is let go once the stop is already waiting.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { Gateway->Release(); }, Qt::QueuedConnection);
    // The queued Release runs only when this thread handles events, which first happens inside
    // StopAll. A stop that merely blocked the thread would wait for a gate that nobody opens.
    Registry.Jobs.StopAll(Host);
    EXPECT_EQ(Gateway->Sent, 1);
    EXPECT_FALSE(KsefAutomationOf(Host).Sender);
    // The answer of the last send was stored before the work was freed, so the invoice does not
    // wait for another sending.
    EXPECT_EQ(TInvoiceKsefOutbox(&Conn(), Host.Company.Id).Unfinished(S("PROD")).Pending, 0);
}

TEST_F(KsefAutomationTest, SignatureWaitingLineOnceUntilItClears)
{
    Issued(QDate(2026, 4, 9));
    TKsefSettingsRepository settings(&Conn());
    TKsefCredentials c;
    c.CompanyId = Host.Company.Id;
    c.Environment = keProduction;
    // Saved for the same company and environment as the token from SetUp, but this method needs a
    // signature made outside the program, so the background work cannot go on by itself.
    c.Method = kamExternalSignature;
    settings.SaveCredentials(c, S("anna"));
    const qsizetype logStart = LogText().size();
    // Three ticks are refused but only one line is logged; otherwise a five-minute job would fill
    // the log while the user has yet to sign.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(RunKsefAutoSend(Host, &Registry));
    EXPECT_EQ(LogText().mid(logStart).count(S("KSeF: wysyłka w tle czeka na podpis dokumentu uwierzytelnienia (podpis "
                                              "poza programem).")),
              1);
    EXPECT_EQ(Gateway->Sent, 0);
}

namespace {

// An inbox with nothing to fetch: the plan repeats the environment and limit it was given, and the
// other steps return empty results, so a download runs its full course and brings nothing.
class TQuietInbox : public IKsefAutoInbox {
public:
    void CreateSchema() override {}
    TKsefSyncPlan PlanSync(const QString& env, const QDateTime&, int max) override
    {
        TKsefSyncPlan plan;
        plan.EnvironmentCode = env;
        plan.MaxDownloads = max;
        return plan;
    }
    TKsefSyncFetch Fetch(const TKsefSyncPlan&, IKsefInvoiceSource&) override { return {}; }
    TKsefSyncResult ApplySync(const TKsefSyncPlan&, const TKsefSyncFetch&, const QString&) override { return {}; }
};

// Returns no invoices and leaves the time mark passed to Query untouched.
class TQuietSource : public IKsefInvoiceSource {
public:
    std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject, const QDateTime&, QDateTime&) override { return {}; }
    QByteArray Download(const TKsefInvoiceMetadata&) override { return {}; }
    void Finish() override {}
};

} // namespace

TEST_F(KsefAutomationTest, DownloadsAtMostEveryNineHundredSeconds)
{
    TKsefSettingsRepository(&Conn()).SetAutoDownload(Host.Company.Id, true, S("anna"));
    SetKsefAutoInbox([](TDbConnection&, int) { return std::make_shared<TQuietInbox>(); },
                     [](TMainHost&) { return std::make_shared<TQuietSource>(); });
    // The same question as Busy, asked of the downloader, which is a separate worker from the
    // sender.
    const auto busy = [this] {
        return KsefAutomationOf(Host).Downloader && KsefAutomationOf(Host).Downloader->Busy();
    };
    // Lets the current download finish and its listener be told before the clock is moved, for at
    // most 60 seconds.
    const auto settle = [&] {
        QDeadlineTimer deadline(60000);
        while (busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // An open inbox window hears of every finished download.
    int told = 0;
    QString lastText;
    // The listener holds references to local variables of this test, so it has to be removed
    // before the test returns.
    SetKsefAutoDownloadListener([&](TMainHost& host, const QString& text) {
        EXPECT_EQ(&host, &Host);
        ++told;
        lastText = text;
    });
    EXPECT_TRUE(RunKsefAutoDownload(Host, false));
    settle();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(lastText.isEmpty()) << "a download that brought nothing has nothing to say";
    // Counted from the first download, the forced one comes at 899 s. At 1798 s a plain one is
    // refused, although 900 s have long passed since the first, because only 899 have passed since
    // the forced one. At 1799 s it starts.
    Clock::Advance(899 * 1000);
    EXPECT_FALSE(RunKsefAutoDownload(Host, false));
    EXPECT_TRUE(RunKsefAutoDownload(Host, true)); // forced: at once
    settle();
    Clock::Advance(899 * 1000);
    EXPECT_FALSE(RunKsefAutoDownload(Host, false)); // the forced run moved the time too
    Clock::Advance(1000);
    EXPECT_TRUE(RunKsefAutoDownload(Host, false));
    settle();
    // The first, the forced and the last download each told the listener once; the two refused
    // starts told it nothing.
    EXPECT_EQ(told, 3);
    SetKsefAutoDownloadListener({});
}

} // namespace vendaro::test
