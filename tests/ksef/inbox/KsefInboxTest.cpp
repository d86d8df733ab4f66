// The KSeF inbox on a real SQLite file and against the fake KSeF: the store,
// the downloader's windows and refusals, the fetch's limits and waits, the
// applying of a download into purchases, and the conversion of a file into a
// purchase to check.
#include "KsefInboxTestSupport.h"

#include "core/db/DbMigrator.h"
#include "ksef/inbox/KsefInboxContractors.h"
#include "ksef/inbox/KsefReconciliation.h"
#include "ksef/inbox/KsefServiceInvoiceSource.h"
#include "ksef/inbox/PurchaseFromKsef.h"
#include "ksef/inbox/PurchaseKsefLookup.h"
#include "ksef/settings/KsefSettingsSchema.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "support/Raised.h"

#include <cstdlib>
#include <ctime>

namespace vendaro::test {

namespace {

// Rows and sync points are kept for each environment separately, so every call to the store names
// the one it means.
const QString kEnv = S("TEST");

class KsefInboxTest : public InvoiceDbTest {
protected:
    // The base class opens the database and creates the company, so it must run before the
    // repository takes the connection and the company id.
    void SetUp() override
    {
        InvoiceDbTest::SetUp();
        Inbox = std::make_unique<TKsefInboxRepository>(&Conn(), FCompanyId);
        Inbox->CreateSchema();
    }
    void TearDown() override
    {
        // The repository points to the connection, so it is released before the base class closes
        // the test down.
        Inbox.reset();
        InvoiceDbTest::TearDown();
    }
    QString Value(const QString& sql) { return Text(Conn(), sql); }
    // A fetch as the fake KSeF gives it: purchases listed, `downloads` of them fetched.
    TKsefSyncResult Download(TReceivedKsef& received, TDownloaderSource& source, int maxDownloads = 60,
                             std::vector<QString>* steps = nullptr)
    {
        // The work has three steps. PlanSync reads the store and decides what to ask for, Fetch
        // talks to KSeF, and ApplySync writes the outcome. Fetch is static and sees nothing but
        // the plan and the source, so the network part runs without the repository. The given date
        // is the starting point of a direction that has no sync point yet.
        const TKsefSyncPlan plan =
            Inbox->PlanSync(kEnv, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC), maxDownloads);
        const TKsefSyncFetch fetch = TKsefInboxRepository::Fetch(plan, source, [steps](const QString& s, int, int) {
            if (steps)
                steps->push_back(s);
        });
        return Inbox->ApplySync(plan, fetch, S("anna"));
    }

    std::unique_ptr<TKsefInboxRepository> Inbox;
};

} // namespace

TEST_F(KsefInboxTest, StoreKeepsOneRowPerNumberAndSkipsUnreadForms)
{
    TKsefInvoiceMetadata m = Received(1).Metadata;
    // The number is trimmed and upper-cased on its way in. The same invoice listed again with a
    // clean number therefore meets the existing row and the call returns false.
    m.KsefNumber = S("  ") + m.KsefNumber.toLower() + S(" ");
    EXPECT_TRUE(Inbox->AddListedInvoice(kEnv, kikPurchase, m));
    EXPECT_FALSE(Inbox->AddListedInvoice(kEnv, kikPurchase, Received(1).Metadata));
    // The same number in another environment is a different invoice and gets its own row.
    EXPECT_TRUE(Inbox->AddListedInvoice(S("PROD"), kikPurchase, Received(1).Metadata));
    TKsefInvoiceMetadata other = Received(2).Metadata;
    // The program does not read this form, so the row is stored as skipped straight away, with a
    // message for the user, and does not wait for a download.
    other.FormCode = S("PEF");
    other.FormSystemCode = S("PEF (3)");
    EXPECT_TRUE(Inbox->AddListedInvoice(kEnv, kikPurchase, other));
    const TKsefInboxItems items = Inbox->List(kEnv);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].Metadata.KsefNumber, Received(1).Metadata.KsefNumber);
    EXPECT_EQ(items[0].State, kbsSkipped);
    EXPECT_EQ(items[0].Message,
              S("Struktura PEF (3) nie jest odczytywana przez program - wpisz fakturę ręcznie."));
    EXPECT_EQ(items[1].Metadata.AcquisitionDate, Received(1).Metadata.AcquisitionDate);

    // A stored state outside 1..5 fails the read with its code.
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = 1"));
    // State 4 is the skipped row from above. The table's own constraint would reject a 6, so
    // checking is suspended for this one update.
    Conn().ExecDirect(S("UPDATE ksef_faktura SET stan = 6 WHERE stan = 4"));
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = 0"));
    // An unknown code must raise an error, because turning it into some valid state would hide a
    // damaged row.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { Inbox->List(kEnv); }), S("Nieznany stan faktury z KSeF: 6."));
}

TEST_F(KsefInboxTest, FileWithByteOrderMarkAndStatesThatKeepTheirFile)
{
    const TReceived r = Received(1);
    Inbox->AddListedInvoice(kEnv, kikPurchase, r.Metadata);
    // The number is matched without regard to case, and the byte order mark is removed before
    // storing, so LoadXml returns the text from its first tag.
    Inbox->StoreInvoiceFile(kEnv, r.Metadata.KsefNumber.toLower(), QByteArray("\xEF\xBB\xBF") + r.Xml);
    TKsefInboxItem item = Inbox->List(kEnv).first();
    EXPECT_EQ(item.State, kbsDownloaded);
    EXPECT_TRUE(item.HasXml);
    EXPECT_EQ(Inbox->LoadXml(item.Id), QString::fromUtf8(r.Xml));
    // The message has 600 characters and its column keeps 512, so it is cut and not refused. The
    // zero purchase id is stored as NULL, meaning no purchase.
    Inbox->SetState(item.Id, kbsSkipped, QString(600, u'x'), 0, 0);
    // A skipped row that already has a file ignores a new one: its state, message and first file
    // all stay.
    Inbox->StoreInvoiceFile(kEnv, r.Metadata.KsefNumber, QByteArray("<inny/>"));
    ASSERT_TRUE(Inbox->FindById(item.Id, item));
    EXPECT_EQ(item.State, kbsSkipped);
    EXPECT_EQ(item.Message.size(), 512);
    EXPECT_EQ(Value(S("SELECT COALESCE(id_faktura_zakupu, 'NULL') FROM ksef_faktura")), S("NULL"));
    EXPECT_EQ(Inbox->LoadXml(item.Id), QString::fromUtf8(r.Xml));
}

TEST_F(KsefInboxTest, ClearHistoryOnlyForAnAdministrator)
{
    Inbox->AddListedInvoice(kEnv, kikPurchase, Received(1).Metadata);
    // The sync point belongs to one direction. Purchases now have one, while asking about sales
    // still returns false.
    Inbox->SaveSyncPoint(kEnv, kikPurchase, QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC));
    QDateTime from;
    ASSERT_TRUE(Inbox->TryGetSyncFrom(kEnv, kikPurchase, from));
    EXPECT_EQ(from, QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(Inbox->TryGetSyncFrom(kEnv, kikSales, from));
    // The second argument tells whether the caller is an administrator. The refusal comes before
    // anything is deleted, as the row count below shows.
    EXPECT_EQ(Raised<EKsefInboxError>([&] { Inbox->ClearHistory(kEnv, false); }),
              S("Historię pobierania z KSeF może wyczyścić tylko administrator."));
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM ksef_faktura")), S("1"));
    // The result is the number of invoices removed. The sync points go as well, so the next
    // download begins again from its starting date.
    EXPECT_EQ(Inbox->ClearHistory(kEnv, true), 1);
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM ksef_pobieranie")), S("0"));
}

TEST_F(KsefInboxTest, DownloaderCutsTwoHundredDaysIntoNinetyNinetyTwenty)
{
    // One question may span at most 90 days here, so 200 days are cut from the oldest end into 90
    // + 90 + 20.
    TFakeKsef fake;
    TReceivedKsef received(fake);
    TDownloaderSource source(fake);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // With a frozen clock the last window ends exactly at `now`, and the lengths below can be
    // compared exactly.
    source.Downloader.Clock = [now] { return now; };
    QDateTime hwm;
    // An invalid end date means "up to now". The last argument is an output: the point up to which
    // the listing is complete, from which a later run can go on.
    EXPECT_TRUE(source.Downloader.QueryAll(kisBuyer, kidPermanentStorage, now.addDays(-200), QDateTime(), hwm).empty());
    ASSERT_EQ(received.Ranges.size(), 3u);
    std::vector<qint64> days;
    for (const auto& [from, to] : received.Ranges)
        days.push_back(from.daysTo(to));
    EXPECT_EQ(days, (std::vector<qint64>{90, 90, 20}));
    EXPECT_EQ(hwm, now);
    // Each window was answered with a single page, so there are as many queries as windows.
    EXPECT_EQ(source.Downloader.Queries(), 3);
}

TEST_F(KsefInboxTest, TruncatedPageWithoutProgressStopsTheListing)
{
    TFakeKsef fake;
    const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    // Each answer claims to be truncated while its one invoice is dated exactly at the start of
    // the range. Continuing from the last date received would repeat the same question for ever,
    // so the downloader must notice that the date did not move and give up.
    fake.AddScript("POST", "^/v2/invoices/query/metadata$", [from](const TFakeKsef::TRequest&, TFakeKsef::TAnswer& a) {
        nlohmann::json e = {{"ksefNumber", "5260250995-20260301-000001000000-01"},
                            {"permanentStorageDate", IsoUtc(from)}};
        a = TFakeKsef::TAnswer::Of(
            200, nlohmann::json({{"hasMore", true}, {"isTruncated", true}, {"invoices", {e}}}).dump());
        return true;
    });
    TDownloaderSource source(fake);
    // Five days fit into one window, so the error comes from the lack of progress and not from the
    // splitting of the range.
    source.Downloader.Clock = [from] { return from.addDays(5); };
    QDateTime hwm;
    EXPECT_EQ(Raised<EKsefError>([&] { source.Downloader.QueryAll(kisBuyer, kidPermanentStorage, from, {}, hwm); }),
              S("KSeF zwrócił obcięty wynik bez postępu zakresu dat - zawęź zakres pobierania."));
}

TEST_F(KsefInboxTest, HundredFiftyInvoicesGiveSixtyDownloadsAndNinetyWaiting)
{
    TFakeKsef fake;
    TReceivedKsef received(fake);
    for (int i = 1; i <= 150; ++i)
        received.Invoices.push_back(Received(i));
    TDownloaderSource source(fake);
    // The default limit is 60 files in one run. All 150 invoices are listed and stored, 60 are
    // fetched and turned into purchases, and 90 stay in the store for later.
    const TKsefSyncResult result = Download(received, source);
    EXPECT_EQ(fake.RequestsTo("GET", "/v2/invoices/ksef/").size(), 60u);
    EXPECT_EQ(result.NewInvoices, 150);
    EXPECT_EQ(result.Downloaded, 60);
    EXPECT_EQ(result.Imported, 60);
    EXPECT_EQ(result.Remaining, 90);
    EXPECT_EQ(Inbox->CountInState(kEnv, kbsToDownload), 90);
    EXPECT_TRUE(KsefSyncSummary(result).endsWith(S(" Czeka na pobranie: 90 (limit pobrań - pobierz ponownie później).")))
        << KsefSyncSummary(result).toStdString();
    // The next run takes the waiting ones, and the sync point moved on.
    const TKsefSyncPlan next = Inbox->PlanSync(kEnv, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), 60);
    // The waiting rows come from the store, so the next run does not depend on KSeF listing them
    // again.
    EXPECT_EQ(next.Pending.size(), 90u);
    // The stored sync point takes precedence over the date passed to PlanSync: January was asked
    // for, yet the plan starts after 1 March.
    EXPECT_GT(next.DateFrom[kikPurchase], QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    // One run lists both directions, so both points moved together even though only purchases were
    // found.
    EXPECT_EQ(next.DateFrom[kikSales], next.DateFrom[kikPurchase]);
}

TEST_F(KsefInboxTest, RateLimitsWaitShortAndStopLong)
{
    // One value of the Retry-After header, the number of waits it should cause and the end of the
    // message when the fetch stops instead.
    struct TCase {
        const char* RetryAfter;
        int Waits;
        const char* StopEnding;
    };
    // Thirty seconds are worth waiting for within the run. Ten minutes are not: the fetch ends and
    // tells the user when to come back.
    const TCase cases[] = {{"30", 1, ""}, {"600", 0, " (za 10 min)."}};
    for (const TCase& c : cases) {
        TFakeKsef fake;
        TReceivedKsef received(fake);
        for (int i = 1; i <= 12; ++i)
            received.Invoices.push_back(Received(i));
        const QString tenth = received.Invoices[9].Metadata.KsefNumber;
        // The fault is used up by one request, so a second attempt for the same file gets the real
        // answer.
        fake.AddFault("GET", "/v2/invoices/ksef/" + tenth.toStdString() + "$",
                      TFakeKsef::TAnswer::Of(429, "{}", "application/json", c.RetryAfter), 1);
        TDownloaderSource source(fake);
        std::vector<QString> steps;
        const TKsefSyncPlan plan = Inbox->PlanSync(kEnv, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC), 60);
        // The fetch is not applied to the store, because the test looks at the files, waits and
        // messages it returns.
        const TKsefSyncFetch fetch =
            TKsefInboxRepository::Fetch(plan, source, [&](const QString& s, int, int) { steps.push_back(s); });
        // The source records the requested waits in seconds, which lets the test compare them as
        // numbers.
        EXPECT_EQ(int(source.Waits.size()), c.Waits) << c.RetryAfter;
        if (c.Waits == 1) {
            EXPECT_EQ(source.Waits[0], 30);
            EXPECT_NE(std::find(steps.begin(), steps.end(),
                                S("Limit zapytań KSeF - oczekiwanie 30 s przed kolejnym plikiem (pobrano 9 z 12)...")),
                      steps.end());
            // The refused attempt and the successful one are both counted.
            EXPECT_EQ(received.Downloads(tenth), 2);
            EXPECT_EQ(fetch.Files.size(), 12u);
            EXPECT_TRUE(fetch.StopMessage.isEmpty());
        } else {
            EXPECT_TRUE(fetch.StopMessage.startsWith(S("Limit KSeF: 64 pobrania plików faktur na godzinę - pobierz "
                                                       "ponownie po ")));
            // The header gives seconds and the message gives minutes: 600 / 60 = 10.
            EXPECT_TRUE(fetch.StopMessage.endsWith(S(c.StopEnding))) << fetch.StopMessage.toStdString();
            // The nine files fetched before the refusal are kept, so a later run needs to fetch
            // just the rest.
            EXPECT_EQ(fetch.Files.size(), 9u);
        }
        // Both cases share one database, and this gives the second the same empty start as the
        // first.
        Conn().ExecDirect(S("DELETE FROM ksef_faktura"));
    }
}

TEST_F(KsefInboxTest, TenListedThreeKnownGiveSevenPurchasesToCheckAndThreeLinks)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    TFakeKsef fake;
    TReceivedKsef received(fake);
    for (int i = 1; i <= 10; ++i)
        received.Invoices.push_back(Received(i));
    // Three of the ten invoices are already purchases carrying their KSeF numbers, as if they had
    // been entered before the inbox saw them.
    for (int i = 0; i < 3; ++i) {
        const TReceived& r = received.Invoices[size_t(i)];
        TPurchaseInvoice known =
            PurchaseFromKsefInvoice(TInvoiceXml::Parse(QString::fromUtf8(r.Xml)), r.Metadata, FCompanyId);
        purchases.Save(known, S("anna"));
    }
    TDownloaderSource source(fake);
    const TKsefSyncResult result = Download(received, source);
    // An invoice whose number is already among the purchases needs no file, so 10 - 3 = 7 are
    // requested.
    EXPECT_EQ(fake.RequestsTo("GET", "/v2/invoices/ksef/").size(), 7u);
    // State 3 means imported. Linked rows end in it too, because for them nothing is left to do.
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM ksef_faktura WHERE stan = 3")), S("10"));
    EXPECT_EQ(result.NewInvoices, 10);
    EXPECT_EQ(result.Downloaded, 7);
    EXPECT_EQ(result.Imported, 7);
    EXPECT_EQ(result.Linked, 3);
    EXPECT_EQ(result.Remaining, 0);
    // The message column separates the two ways of reaching that state: it is empty for purchases
    // made from a file and filled for those merely linked.
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM faktura_zakupu WHERE stan = 1 AND id IN "
                      "(SELECT id_faktura_zakupu FROM ksef_faktura WHERE komunikat IS NULL)")),
              S("7"));
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM faktura_zakupu_plik")), S("7"));
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM ksef_faktura WHERE komunikat = "
                      "'Faktura była już w zakupach - powiązano po numerze KSeF.'")),
              S("3"));
    TKsefInboxItem item;
    // The newest purchase came from the inbox, so looking from the purchase back to its inbox row
    // must succeed.
    ASSERT_TRUE(Inbox->FindByPurchase(Value(S("SELECT MAX(id) FROM faktura_zakupu")).toInt(), item));
    EXPECT_EQ(item.State, kbsImported);
    EXPECT_EQ(KsefSyncSummary(result),
              S("Nowe faktury w KSeF: 10, pobrane pliki: 7, przeniesione do programu: 7, już w programie "
                "(powiązane): 3."));
}

TEST_F(KsefInboxTest, TypedPurchaseGetsTheMarkerNumberAndFile)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    const TReceived r = Received(4);
    TPurchaseInvoice typed =
        PurchaseFromKsefInvoice(TInvoiceXml::Parse(QString::fromUtf8(r.Xml)), r.Metadata, FCompanyId);
    // The purchase now looks as if it were typed by hand before the invoice arrived: no KSeF
    // number, a marker saying it is outside KSeF, and already approved. It must therefore be
    // recognised by its other data.
    typed.KsefMarker = jkmOutsideKsef;
    typed.KsefNumber.clear();
    typed.State = pstApproved;
    purchases.Save(typed, S("anna"));
    Inbox->AddListedInvoice(kEnv, kikPurchase, r.Metadata);
    Inbox->StoreInvoiceFile(kEnv, r.Metadata.KsefNumber, r.Xml);
    // The import finds the typed purchase and completes it. A second purchase would count the same
    // cost twice, which the last check rules out.
    const TKsefSyncResult result = Inbox->ImportDownloaded(kEnv, S("anna"));
    EXPECT_EQ(result.Linked, 1);
    // The purchase is read again because `typed` is a copy in memory and does not follow changes
    // in the database.
    const TPurchaseInvoice after = purchases.Load(typed.Id);
    EXPECT_EQ(after.KsefMarker, jkmKsefNumber);
    EXPECT_EQ(after.KsefNumber, r.Metadata.KsefNumber);
    EXPECT_EQ(purchases.LoadXml(typed.Id), QString::fromUtf8(r.Xml));
    EXPECT_EQ(Value(S("SELECT komunikat FROM ksef_faktura")),
              S("Faktura była już w zakupach (wpisana ręcznie) - dopisano numer KSeF i plik."));
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM faktura_zakupu")), S("1"));
}

TEST_F(KsefInboxTest, UnparsableFileIsAnErrorAndARowWithoutFileDoesNotStopTheRest)
{
    // The XML ends with open elements, so it can be stored as text but not parsed.
    const TReceived bad = Received(1, false, QByteArray("<Faktura><niedokonczona>"));
    const TReceived good = Received(2);
    for (const TReceived* r : {&bad, &good}) {
        Inbox->AddListedInvoice(kEnv, kikPurchase, r->Metadata);
        Inbox->StoreInvoiceFile(kEnv, r->Metadata.KsefNumber, r->Xml);
    }
    // A "pobrana" row without its file (its document deleted after a link made without a file).
    const TReceived lost = Received(3);
    Inbox->AddListedInvoice(kEnv, kikPurchase, lost.Metadata);
    // State 2 means downloaded, and writing it directly gives a row that claims a file it does not
    // have.
    Conn().ExecDirect(S("UPDATE ksef_faktura SET stan = 2 WHERE numer_ksef = '") + lost.Metadata.KsefNumber + S("'"));

    // Each row is handled on its own. The broken file is counted as an error, the good one is
    // imported, and the row without a file counts as neither.
    TKsefSyncResult result = Inbox->ImportDownloaded(kEnv, S("anna"));
    EXPECT_EQ(result.Imported, 1);
    EXPECT_EQ(result.Errors, 1);
    EXPECT_TRUE(KsefSyncSummary(result).contains(S(", błędy: 1"))) << KsefSyncSummary(result).toStdString();
    EXPECT_EQ(Value(S("SELECT stan FROM ksef_faktura WHERE numer_ksef = '") + bad.Metadata.KsefNumber + S("'")), S("5"));
    ASSERT_EQ(result.Messages.size(), 1);
    // The message starts with the invoice number and the KSeF number, so the user can find the
    // invoice among many.
    EXPECT_TRUE(result.Messages[0].startsWith(S("FZ/1/2026 (") + bad.Metadata.KsefNumber + S("): ")));
    // The plan releases the row without a file to download it again.
    const TKsefSyncPlan plan = Inbox->PlanSync(kEnv, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC), 60);
    // Just the row without a file is pending. The broken one already has its file, and the
    // imported one is finished.
    ASSERT_EQ(plan.Pending.size(), 1u);
    EXPECT_EQ(plan.Pending[0].KsefNumber, lost.Metadata.KsefNumber);
}

TEST_F(KsefInboxTest, DeletedPurchaseReleasesItsRow)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    const TReceived r = Received(1);
    Inbox->AddListedInvoice(kEnv, kikPurchase, r.Metadata);
    Inbox->StoreInvoiceFile(kEnv, r.Metadata.KsefNumber, r.Xml);
    Inbox->ImportDownloaded(kEnv, S("anna"));
    // `item` is a snapshot, so it is read anew after the purchase is deleted.
    TKsefInboxItem item = Inbox->List(kEnv).first();
    ASSERT_EQ(item.State, kbsImported);
    purchases.Delete(item.PurchaseId);
    item = Inbox->List(kEnv).first();
    // Deleting the purchase takes the row back one step, from imported to downloaded. The file is
    // still there, so the invoice can be imported again without asking KSeF.
    EXPECT_EQ(item.State, kbsDownloaded);
    EXPECT_EQ(item.PurchaseId, 0);
    EXPECT_EQ(item.Message, S("Fakturę zakupu usunięto z programu - przenieś ją ponownie albo pomiń."));
    EXPECT_TRUE(item.HasXml);
}

TEST(PurchaseFromKsef, ReceiptDateIsTheLocalDayOfAcquisition)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Warsaw");
    // Changing the variable is not enough: the C library reads the time zone again when tzset is
    // called.
    tzset();
    TInvoice invoice;
    invoice.IssueDate = QDate(2026, 1, 30);
    TKsefInvoiceMetadata m;
    m.KsefNumber = S("5260250995-20260130-000001000000-01");
    // Warsaw is one hour ahead of UTC in winter, so 23:30 on 31 January is 00:30 on 1 February
    // there, and the receipt date is the later day.
    m.AcquisitionDate = QDateTime(QDate(2026, 1, 31), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(PurchaseFromKsefInvoice(invoice, m, 1).ReceiptDate, QDate(2026, 2, 1));
    // An invoice cannot be received before it was issued. With 20 January as the acquisition day
    // the result is the issue date, 30 January.
    m.AcquisitionDate = QDateTime(QDate(2026, 1, 20), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(PurchaseFromKsefInvoice(invoice, m, 1).ReceiptDate, QDate(2026, 1, 30));
    // A null value means that the variable was not set at all, which differs from set but empty,
    // so it is removed and not written back.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST(PurchaseFromKsef, PaymentsTheFileProves)
{
    TPurchaseInvoice purchase;
    purchase.TotalGross = M("246");
    // The payment form says transfer, which proves nothing about payment. The direct debit is
    // recognised from the free description below, whatever its letter case.
    purchase.PaymentForm = pfTransfer;
    purchase.IssueDate = QDate(2026, 3, 2);
    purchase.DueDate = QDate(2026, 3, 7); // a Saturday
    TInvoice invoice;
    invoice.OtherPaymentDescription = S("Płatność: POLECENIE ZAPŁATY");
    TPurchasePayments payments = PaymentsFromKsefInvoice(invoice, purchase);
    ASSERT_EQ(payments.size(), 1);
    // The due date is a Saturday, so the payment is dated on the next working day, Monday 9 March.
    EXPECT_EQ(payments[0].PaymentDate, QDate(2026, 3, 9));
    EXPECT_EQ(payments[0].Notes, S("Polecenie zapłaty (z pliku faktury KSeF) - zapłata w terminie płatności"));

    // A card payment is made at the purchase, so the purchase date is used and neither the due
    // date nor the issue date matters.
    purchase.PaymentForm = pfCard;
    purchase.PurchaseDate = QDate(2026, 3, 1);
    payments = PaymentsFromKsefInvoice(TInvoice(), purchase);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].PaymentDate, QDate(2026, 3, 1));
    EXPECT_EQ(payments[0].PaymentForm, pfCard);

    // With nothing to pay there is no payment, even though the form and the description would each
    // give one.
    purchase.TotalGross = Money();
    EXPECT_TRUE(PaymentsFromKsefInvoice(invoice, purchase).isEmpty());
}

TEST(PurchaseFromKsef, LinesSplitTheRateOverItsInvoiceLines)
{
    TInvoice invoice;
    invoice.Kind = ikVat;
    for (int i = 1; i <= 3; ++i) {
        TInvoiceLine l = SaleLine(i, "Usługa", 1, 100);
        l.NetValue = M("100");
        invoice.Lines << l;
    }
    invoice.Summary.append({vsc1, M("300"), M("23"), M("0")});
    TPurchaseInvoice purchase;
    purchase.CostKind = pckOther;
    // The purchase holds one amount for the whole rate, net 300 and VAT 23, which has to be spread
    // over three lines.
    purchase.Amounts.append(NewPurchaseAmount(S("23"), M("300"), M("23"), false));
    const TPurchaseLines lines = PurchaseLinesFromInvoice(invoice, purchase);
    ASSERT_EQ(lines.size(), 3);
    // 23 / 3 = 7.666..., so the first two lines get 7.67 and the last takes the remainder: 23 -
    // 7.67 - 7.67 = 7.66. Rounding each line by itself would give 23.01.
    EXPECT_EQ(lines[0].Vat, M("7.67"));
    EXPECT_EQ(lines[1].Vat, M("7.67"));
    EXPECT_EQ(lines[2].Vat, M("7.66"));
    EXPECT_EQ(lines[2].Position, 3);
    invoice.Kind = ikCorrection;
    const TPurchaseLines corrected = PurchaseLinesFromInvoice(invoice, purchase);
    // A correction is not copied line by line. It gives one line for each rate, made from the
    // purchase's amounts.
    ASSERT_EQ(corrected.size(), 1);
    EXPECT_EQ(corrected[0].Name, S("Korekta w stawce 23"));
}

TEST(KsefInboxSummary, TextsOfAResult)
{
    TKsefSyncResult r;
    r.NewInvoices = 3;
    r.Errors = 1;
    r.Remaining = 2;
    r.StopMessage = S("Brak połączenia.");
    // The three main counters appear even when they are zero, while the linked count is left out
    // at zero. The stop message follows the waiting count, which here stands without the hint
    // about the download limit.
    EXPECT_EQ(KsefSyncSummary(r), S("Nowe faktury w KSeF: 3, pobrane pliki: 0, przeniesione do programu: 0, błędy: 1. "
                                    "Czeka na pobranie: 2. Brak połączenia."));
    // A wait of 0 means that the time is unknown, so the text says "later" instead of naming
    // minutes.
    EXPECT_EQ(KsefRateLimitMessage(0, false), S("Limit KSeF: 20 zapytań o listę faktur na godzinę - pobierz ponownie później."));
}

namespace {

// KSeF for the lookup of one purchase: counts its questions.
class TLookupSource : public IPurchaseKsefSource, public IPurchaseKsefLinkSource {
public:
    QString EnvironmentCode() override { return Env; }
    bool FindPurchase(const QString& number, TKsefInvoiceMetadata& m) override
    {
        // The question is counted before the limit is raised, so a refused one counts as well.
        ++Questions;
        // The default of -1 switches the limit off. Zero has to stay usable, because it stands for
        // a refusal without a known wait.
        if (RetryAfter >= 0)
            throw EKsefRateLimit::CreateRetry(S("429"), RetryAfter, QString());
        for (const TReceived& r : Invoices)
            if (r.Metadata.KsefNumber == number) {
                m = r.Metadata;
                return true;
            }
        return false;
    }
    // Compares just the hash and ignores the seller and the date, so a caller cannot learn from
    // this fake whether those were passed correctly.
    bool FindPurchaseByLink(const QString&, const QDate&, const QString& hash, TKsefInvoiceMetadata& m) override
    {
        ++Questions;
        for (const TReceived& r : Invoices)
            if (r.Metadata.InvoiceHash == hash) {
                m = r.Metadata;
                return true;
            }
        return false;
    }
    QByteArray Download(const TKsefInvoiceMetadata& m) override
    {
        for (const TReceived& r : Invoices)
            if (r.Metadata.KsefNumber == m.KsefNumber)
                return r.Xml;
        return {};
    }
    void Finish() override { ++Finished; }

    QString Env = S("TEST");
    std::vector<TReceived> Invoices;
    int Questions = 0;
    int Finished = 0;
    int RetryAfter = -1;
};

} // namespace

TEST_F(KsefInboxTest, LookupRefusesOwnNumbersAndFindsByQrHashWithoutAskingKsef)
{
    TPurchaseKsefLookup lookup(&Conn(), FCompanyId);
    TLookupSource source;
    TPurchaseKsefKey own;
    // The number begins with the company's own NIP, and the first part of a KSeF number names the
    // seller. Such an invoice is a sale and must not enter the purchases.
    own.KsefNumber = S("5261040828-20260302-0A1B2C3D4E5F-AB");
    TPurchaseKsefLookupResult r = lookup.FindOrDownload(own, &source, S("anna"));
    EXPECT_EQ(r.State, pksError);
    EXPECT_EQ(r.Message, S("Numer KSeF 5261040828-20260302-0A1B2C3D4E5F-AB ma NIP firmy - to faktura sprzedaży firmy, "
                           "nie zakup."));
    TPurchaseKsefKey bad;
    // The letter G is not a hexadecimal digit, so the number is refused by its form. Find needs no
    // source for this.
    bad.KsefNumber = S("5260250995-20260302-0A1B2C3D4E5G-AB");
    EXPECT_EQ(lookup.Find(bad, kEnv).Message, S("Nieprawidłowy numer KSeF: „5260250995-20260302-0A1B2C3D4E5G-AB”."));

    // Fetched by number: a purchase to check with its file.
    const TReceived r1 = Received(1);
    source.Invoices.push_back(r1);
    TPurchaseKsefKey byNumber;
    // A number typed in lower case must lead to the same invoice, although the fake compares
    // numbers exactly.
    byNumber.KsefNumber = r1.Metadata.KsefNumber.toLower();
    r = lookup.FindOrDownload(byNumber, &source, S("anna"));
    ASSERT_EQ(r.State, pksImported) << r.Message.toStdString();
    EXPECT_EQ(r.Message, S("Faktura FZ/1/2026 (Hurtownia Elektronika Sp. z o.o.) pobrana z KSeF i zapisana w zakupach "
                           "(„do sprawdzenia”)."));
    // One finished exchange in total: the number with the company's own NIP, refused above, never
    // got as far as using the source.
    EXPECT_EQ(source.Finished, 1);

    // The QR link of the same invoice: found by the file's hash, KSeF not asked.
    source.Questions = 0;
    TPurchaseKsefKey link;
    // The prefix and hyphens in the NIP do not prevent the match.
    link.SellerNip = S("PL 526-025-09-95");
    link.IssueDate = QDate(2026, 3, 2);
    link.InvoiceHash = r1.Metadata.InvoiceHash;
    r = lookup.FindOrDownload(link, &source, S("anna"));
    EXPECT_EQ(r.State, pksFound);
    // The id is that of the purchase stored a moment ago, so no second copy was made.
    EXPECT_EQ(r.PurchaseId, lookup.Purchases().List({}).first().Id);
    EXPECT_TRUE(r.Message.endsWith(S("jest w programie - znaleziona po kodzie QR (skrót pliku faktury).")));
    EXPECT_EQ(source.Questions, 0);
}

TEST_F(KsefInboxTest, LookupOfATestLinkForAProductionCompanyAndRateLimit)
{
    TPurchaseKsefLookup lookup(&Conn(), FCompanyId);
    TPurchaseKsefKey link;
    link.SellerNip = S("5260250995");
    link.IssueDate = QDate(2026, 3, 2);
    link.InvoiceHash = S("abc=");
    link.EnvironmentCode = S("test");
    // The link belongs to the test environment and the company works in production, where that
    // invoice does not exist. The codes are compared after changing the case, as "test" appears in
    // the message as TEST.
    TPurchaseKsefLookupResult r = lookup.Find(link, S("PROD"));
    EXPECT_EQ(r.State, pksError);
    EXPECT_EQ(r.Message, S("Kod QR faktury (NIP sprzedawcy 5260250995, wystawiona 02.03.2026) pochodzi ze środowiska "
                           "KSeF TEST, a firma pracuje w środowisku PROD - faktury nie można pobrać."));
    // Without a company environment there is nothing to compare, so the lookup goes on and reports
    // that the invoice has to be downloaded.
    EXPECT_EQ(lookup.Find(link, QString()).State, pksNeedsDownload);

    TLookupSource source;
    // Minutes are rounded up: 61 seconds become 2 minutes, because after one minute the limit
    // would still hold.
    source.RetryAfter = 61;
    const TPurchaseKsefFetch f = TPurchaseKsefLookup::Fetch(Received(5).Metadata.KsefNumber, &source);
    EXPECT_EQ(f.Message, S("Przekroczono limit zapytań do KSeF - spróbuj ponownie za 2 min."));
    source.RetryAfter = 0;
    EXPECT_EQ(TPurchaseKsefLookup::Fetch(Received(5).Metadata.KsefNumber, &source).Message,
              S("Przekroczono limit zapytań do KSeF - spróbuj ponownie później."));

    QDateTime from, to;
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // The search range comes from the date inside the number, so that date has to be readable.
    // Refused here are a date cut short, 30 February, and a letter where the hyphen belongs.
    EXPECT_FALSE(TKsefServicePurchaseSource::SearchRange(S("5260250995-2026030"), now, from, to));
    EXPECT_FALSE(TKsefServicePurchaseSource::SearchRange(S("5260250995-20260230-0A1B2C3D4E5F-AB"), now, from, to));
    EXPECT_FALSE(TKsefServicePurchaseSource::SearchRange(S("5260250995x20260302-0A1B2C3D4E5F-AB"), now, from, to));
    ASSERT_TRUE(TKsefServicePurchaseSource::SearchRange(S("5260250995-20260310-0A1B2C3D4E5F-AB"), now, from, to));
    // The range starts at midnight two days before the date in the number, so 10 March gives 8
    // March.
    EXPECT_EQ(from, QDateTime(QDate(2026, 3, 8), QTime(0, 0), Qt::UTC));
    // The date in the number is today, so the range ends at the present moment and does not reach
    // into the future.
    EXPECT_EQ(to, now);
    EXPECT_FALSE(TKsefServicePurchaseSource::LinkSearchRange(QDate(), now, from, to));
}

TEST_F(KsefInboxTest, PurchaseStoredAsAmountsTakesItsLinesFromItsFile)
{
    // The reader is a global hook through which the purchase repository gets lines from a stored
    // file, so it has to be set before Load.
    SetPurchaseXmlLineReader(&PurchaseLinesFromXml);
    TPurchaseRepository purchases(Conn(), FCompanyId);
    const TReceived r = Received(3);
    TPurchaseInvoice p = PurchaseFromKsefInvoice(TInvoiceXml::Parse(QString::fromUtf8(r.Xml)), r.Metadata, FCompanyId);
    // Without lines the purchase is stored with its amounts alone. The file saved next is then the
    // one place from which the line's name can come.
    p.Lines.clear();
    purchases.Save(p, S("anna"));
    purchases.SaveXml(p.Id, QString::fromUtf8(r.Xml), S("KSeF"));
    const TPurchaseInvoice loaded = purchases.Load(p.Id);
    // The hook is cleared before the checks, because a failed ASSERT leaves the test at once and
    // would otherwise leave the hook set for the tests that follow.
    ClearPurchaseXmlLineReader();
    ASSERT_EQ(loaded.Lines.size(), 1);
    EXPECT_EQ(loaded.Lines[0].Name, S("Papier A4"));
    // A line rebuilt from the amounts would carry this mark, so false shows that the file was
    // read.
    EXPECT_FALSE(loaded.Lines[0].FromAmounts);
    EXPECT_EQ(loaded.Lines[0].Net, M("200"));
}

TEST_F(KsefInboxTest, ReconciliationFindsACentsDifferenceAndAMissingDirection)
{
    // The reconciliation reads the company's environment from the settings table, which the inbox
    // schema does not contain. Check takes no environment argument, so the row inserted below
    // decides which invoices it compares.
    RegisterKsefSettingsMigrations();
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(Conn(), S("KSeF"), error)) << error.toStdString();
    Conn().ExecDirect(S("INSERT INTO ksef_ustawienie (id_firma, srodowisko) VALUES (") + QString::number(FCompanyId) +
                      S(", 'PROD')"));
    const QString env = S("PROD");
    const TReceived r = Received(8);
    Inbox->AddListedInvoice(env, kikPurchase, r.Metadata);
    Inbox->StoreInvoiceFile(env, r.Metadata.KsefNumber, r.Xml);
    Inbox->ImportDownloaded(env, S("anna"));
    // The two sides now differ by one grosz, 1234.56 against 1234.57, which must be reported
    // without any tolerance.
    Conn().ExecDirect(S("UPDATE faktura_zakupu SET suma_brutto = 1234.56"));
    Conn().ExecDirect(S("UPDATE ksef_faktura SET brutto = 1234.57"));
    // Only purchases were listed: sales count as never downloaded.
    Inbox->SaveSyncPoint(env, kikPurchase, QDateTime(QDate(2026, 4, 2), QTime(8, 0), Qt::UTC));

    TKsefReconciliation reconciliation(&Conn(), FCompanyId);
    TKsefReconciliationResult result = reconciliation.Check(2026, 3, false);
    EXPECT_EQ(result.EnvironmentCode, S("PROD"));
    // A common date exists only when both directions have been downloaded, and sales have no sync
    // point yet.
    EXPECT_FALSE(result.SyncedTo.isValid());
    ASSERT_EQ(result.Issues.size(), 3);
    EXPECT_EQ(result.Issues[0].Kind, kikNotSynced);
    EXPECT_EQ(result.Issues[0].Message, S("Nie pobierano faktur z KSeF - pobierz je w oknie „Faktury z KSeF”, inaczej "
                                          "uzgodnienie jest niepełne."));
    EXPECT_EQ(result.Issues[1].Kind, kikPurchaseToCheck);
    EXPECT_EQ(result.Issues[2].Kind, kikPurchaseAmountDiffers);
    EXPECT_EQ(result.Issues[2].Message, S("Kwota brutto w programie 1 234,56, w KSeF 1 234,57 - sprawdź fakturę (np. "
                                          "wpisaną ręcznie przed pobraniem z KSeF)."));
    EXPECT_TRUE(result.HasErrors());
    EXPECT_EQ(result.Summary(), S("Uzgodnienie z KSeF za 03.2026: błędy 1, ostrzeżenia 2, informacje 0."));

    // Purchases are complete up to 2 April but sales only up to 20 March. The earlier date counts,
    // as nothing after it can be compared in full, and it falls before the end of the month
    // checked.
    Inbox->SaveSyncPoint(env, kikSales, QDateTime(QDate(2026, 3, 20), QTime(8, 0), Qt::UTC));
    // With equal amounts the difference disappears. The incomplete download and the purchase still
    // to check remain, and neither counts as an error.
    Conn().ExecDirect(S("UPDATE ksef_faktura SET brutto = 1234.56"));
    result = reconciliation.Check(2026, 3, false);
    ASSERT_EQ(result.Issues.size(), 2);
    EXPECT_EQ(result.SyncedTo, QDateTime(QDate(2026, 3, 20), QTime(8, 0), Qt::UTC).toLocalTime());
    EXPECT_TRUE(result.Issues[0].Message.startsWith(S("Faktury z KSeF pobrano do 2026.03.20 ")));
    EXPECT_FALSE(result.HasErrors());
}

TEST_F(KsefInboxTest, ContractorPlanCountsEachPartyOnceAndKnowsTheRegister)
{
    TContractorRepository contractors(Conn(), FCompanyId);
    TContractor known;
    known.Name = S("Znany Dostawca sp. z o.o.");
    known.ShortName = S("Znany Dostawca");
    known.TaxIdType = tiNip;
    known.TaxId = S("5213003700");
    known.Address.CountryCode = S("PL");
    known.Address.Line1 = S("ul. Krótka 1");
    known.Address.Line2 = S("00-002 Warszawa");
    contractors.Save(known, S("test"));
    // Seven invoices come from two sellers: five from the default one and two from the contractor
    // saved above, whose NIP is written here with a prefix and hyphens.
    for (int i = 1; i <= 7; ++i) {
        TKsefInvoiceMetadata m = Received(i).Metadata;
        if (i > 5) {
            m.SellerNip = S("PL 521-300-37-00");
            m.SellerName = known.Name;
        }
        Inbox->AddListedInvoice(kEnv, kikPurchase, m);
    }
    const TKsefContractorPlan plan = PlanKsefContractorImport(*Inbox, kEnv, contractors);
    // Parties are counted, not invoices: the five give one candidate and the two give one existing
    // contractor, recognised by the NIP despite its spelling.
    ASSERT_EQ(plan.Candidates.size(), 1);
    EXPECT_EQ(plan.Existing, 1);
    EXPECT_EQ(plan.NoTaxId, 0);
    EXPECT_EQ(plan.Candidates[0].Contractor.TaxId, S("5260250995"));
    EXPECT_TRUE(plan.Candidates[0].Contractor.Notes.startsWith(S("Dodany z faktury zakupu FZ/")));

    TSupplierLinkResult link;
    link.Created = 1;
    link.Linked = 2;
    link.Accounts = 1;
    EXPECT_EQ(SupplierLinkSummary(link), S("Nowi kontrahenci w kartotece: 1, powiązane faktury: 2, rachunki bankowe: 1."));
}

TEST_F(KsefInboxTest, SuppliersLinkedOnceCreatedAndAccountsNotRepeated)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    // Both invoices have the same supplier, who is not in the register yet.
    for (int i : {1, 2}) {
        const TReceived r = Received(i);
        Inbox->AddListedInvoice(kEnv, kikPurchase, r.Metadata);
        Inbox->StoreInvoiceFile(kEnv, r.Metadata.KsefNumber, r.Xml);
    }
    Inbox->ImportDownloaded(kEnv, S("anna"));
    TContractorRepository contractors(Conn(), FCompanyId);
    // The first purchase creates the contractor and the second must find that new entry, so one is
    // created and two are linked.
    const TSupplierLinkResult result = LinkSupplierContractors(purchases, contractors, S("anna"));
    EXPECT_EQ(result.Created, 1);
    EXPECT_EQ(result.Linked, 2);
    EXPECT_EQ(result.Skipped, 0) << result.Messages.join(u'|').toStdString();
    EXPECT_EQ(Value(S("SELECT COUNT(DISTINCT id_kontrahent) FROM faktura_zakupu WHERE id_kontrahent IS NOT NULL")), S("1"));

    // The newest contractor is the supplier created by the linking.
    const int id = Value(S("SELECT MAX(id) FROM kontrahent")).toInt();
    TContractorBankAccount a;
    a.AccountNumber = S("pl61 1090 1014 0000 0712 1981 2874");
    a.Currency = S("PLN");
    TContractorBankAccount b = a;
    // This is the account above without spaces and in upper case. Accounts are compared in one
    // common form, so the second is taken as a repetition: one is added, and no message is given.
    b.AccountNumber = S("PL61109010140000071219812874");
    QStringList messages;
    EXPECT_EQ(AddContractorBankAccounts(contractors, id, {a, b}, messages), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

} // namespace vendaro::test

namespace vendaro::test {

TEST_F(KsefInboxTest, InvoiceFileThatIsNotUtf8IsRefusedWithItsRowInError)
{
    TFakeKsef fake;
    TReceivedKsef received(fake);
    // The supplier's name in Windows-1250 bytes inside a file that says UTF-8.
    QByteArray garbled = PurchaseFile(S("FZ/1/2026"));
    // In UTF-8 the byte B9 may only continue a character, and here it follows a plain letter, so
    // the file cannot be decoded.
    garbled.replace("Hurtownia", "Hurtowni\xB9");
    ASSERT_FALSE(garbled.isEmpty());
    received.Invoices.push_back(Received(1, false, garbled));
    received.Invoices.push_back(Received(2));
    TDownloaderSource source(fake);
    // The broken file comes first, so the test also shows that the next one is still downloaded
    // and imported.
    const TKsefSyncResult result = Download(received, source);
    EXPECT_EQ(result.Downloaded, 1);
    EXPECT_EQ(result.Imported, 1);
    const QString number = received.Invoices[0].Metadata.KsefNumber;
    // State 5 is the error state. The row stays in the inbox with its message, so the user can see
    // which invoice is missing.
    EXPECT_EQ(Value(S("SELECT stan FROM ksef_faktura WHERE numer_ksef = '") + number + S("'")), S("5"));
    EXPECT_EQ(Value(S("SELECT komunikat FROM ksef_faktura WHERE numer_ksef = '") + number + S("'")),
              S("Plik faktury pobrany z KSeF nie jest poprawnym tekstem UTF-8 - faktury nie zapisano. Pobierz ją "
                "ponownie lub wpisz ręcznie."));
    // The undecodable file is not kept in any form, so the one stored file belongs to the good
    // invoice.
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM ksef_faktura WHERE plik_xml IS NOT NULL")), S("1"));
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM faktura_zakupu")), S("1"));
    // U+FFFD is what a tolerant decoder puts in place of bytes it cannot read. Finding it would
    // mean that the file was stored with the supplier's name damaged.
    EXPECT_EQ(Value(S("SELECT COUNT(*) FROM ksef_faktura WHERE plik_xml LIKE '%") + QChar(0xFFFD) + S("%'")), S("0"));
    ASSERT_FALSE(result.Messages.isEmpty());
    // A file that cannot be read gives no invoice number, so the message starts with the KSeF
    // number.
    EXPECT_TRUE(result.Messages.last().startsWith(number + S(": Plik faktury pobrany z KSeF")));
}

} // namespace vendaro::test
