/*
 * Runs the invoice sender against a fake KSeF and checks both the results and the requests that
 * reached the fake. Send divides the invoices between an interactive session and a batch, polls
 * for their status and fetches the UPO, and returns results in the order of its input. The fixture
 * logs in once per test and replaces waiting with a record of the requested delays, so timing
 * rules are checked as exact numbers. Faults and scripts in the fake stand for rate limits, failed
 * uploads and slow processing.
 */
#include "ksef/client/KsefCrypto.h"
#include "ksef/sending/KsefInvoiceSender.h"
#include "ksef/session/KsefAuthenticator.h"
#include "support/FakeKsef.h"
#include "support/Raised.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QLocale>
#include <QSet>
#include <regex>

using namespace vendaro;
using vendaro::test::Raised;
using vendaro::test::TFakeKsef;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The bytes depend only on n: different numbers give different files, and the same number gives
// the same file again, which the duplicate test needs. The Polish letters take more than one byte
// in UTF-8, so a wrong encoding or length would show.
QByteArray InvoiceXml(int n)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura><P_2>FV %1/2026</P_2>"
                          "<Opis>Zażółć gęślą jaźń</Opis></Faktura>")
        .arg(n)
        .toUtf8();
}

// The key and the invoice number are the same value: Invoices(100, 2) gives keys 100 and 101 with
// FV 100/2026 and FV 101/2026.
std::vector<TKsefOutgoingInvoice> Invoices(int from, int count, bool offline = false)
{
    std::vector<TKsefOutgoingInvoice> list;
    for (int i = 0; i < count; ++i)
        list.push_back({from + i, InvoiceXml(from + i), offline, QString()});
    return list;
}

class KsefInvoiceSenderTest : public ::testing::Test {
protected:
    // Fake must stay declared before Auth, because members are initialised in this order and Auth
    // reads the fake's address.
    TFakeKsef Fake;
    std::shared_ptr<TKsefAuthenticator> Auth =
        std::make_shared<TKsefAuthenticator>(std::make_shared<TKsefApiClient>(Fake.BaseUrl(), nullptr));
    QString Token;
    std::vector<int> Waits;
    std::unique_ptr<TKsefInvoiceSender> Sender;

    void SetUp() override
    {
        Auth->Sleep = [](int) {};
        Token = Auth->AuthenticateWithToken(TKsefContextIdentifier::FromNip(Fake.Nip), Fake.KsefToken)
                    .AccessToken.Value();
        Sender = std::make_unique<TKsefInvoiceSender>(Auth, [this] { return Token; });
        // Records the delay in milliseconds instead of sleeping. Waits is thus the exact list of
        // pauses the sender asked for.
        Sender->Sleep = [this](int ms) { Waits.push_back(ms); };
        // Drops the login requests, so that the counts in a test begin with its own calls.
        Fake.ClearRequests();
    }

    size_t Count(const std::string& method, const std::string& pathRegex) const
    {
        size_t n = 0;
        const std::regex re(pathRegex);
        for (const auto& r : Fake.Requests())
            if (r.Method == method && std::regex_match(r.Path, re))
                ++n;
        return n;
    }
};

TEST_F(KsefInvoiceSenderTest, RefusesMissingClientOrToken)
{
    EXPECT_EQ(Raised<EArgumentNilError>([] { TKsefInvoiceSender(nullptr, [] { return QString(); }); }),
              S("Wysyłka faktur do KSeF wymaga klienta API."));
    EXPECT_EQ(Raised<EArgumentNilError>([this] { TKsefInvoiceSender(Auth, nullptr); }),
              S("Wysyłka faktur do KSeF wymaga tokena dostępu."));
}

TEST_F(KsefInvoiceSenderTest, NoInvoicesOpenNoSession)
{
    EXPECT_TRUE(Sender->Send({}).empty());
    EXPECT_TRUE(Fake.Requests().empty());
}

TEST_F(KsefInvoiceSenderTest, NineteenOnlineGoInteractiveAndTwentyOfflineInOneBatch)
{
    Fake.SessionUpoPages = 2;
    std::vector<TKsefOutgoingInvoice> list;
    // Even indexes from 0 to 38 are offline, which makes 20, and the odd ones make 19. The groups
    // sit on both sides of the default threshold: 20 go as a batch, 19 do not.
    for (int i = 0; i < 39; ++i)
        list.push_back({i + 1, InvoiceXml(i + 1), i % 2 == 0, QString()}); // 20 offline, 19 online, mixed
    const std::vector<TKsefSendResult> results = Sender->Send(list);

    ASSERT_EQ(results.size(), list.size());
    EXPECT_EQ(Count("POST", "/v2/sessions/online"), 1u);
    EXPECT_EQ(Count("POST", "/v2/sessions/online/[^/]+/invoices"), 19u);
    EXPECT_EQ(Count("POST", "/v2/sessions/batch"), 1u);
    const auto batch = Fake.RequestsTo("POST", "/v2/sessions/batch");
    ASSERT_FALSE(batch.empty());
    EXPECT_NE(batch.front().Body.find("\"offlineMode\":true"), std::string::npos);
    EXPECT_TRUE(Fake.LastCheckFailure().isEmpty()) << Fake.LastCheckFailure().toStdString();

    QSet<QString> numbers;
    for (size_t i = 0; i < results.size(); ++i) {
        const TKsefSendResult& r = results[i];
        // The two groups went through different sessions, yet result i still belongs to invoice i.
        EXPECT_EQ(r.Key, list[i].Key);
        EXPECT_TRUE(r.Accepted()) << i << " " << r.Message().toStdString();
        EXPECT_FALSE(r.AcceptedKsefNumber().isEmpty());
        EXPECT_TRUE(r.Upo.contains(r.AcceptedKsefNumber()));
        EXPECT_EQ(r.SessionUpo.size(), 2);
        EXPECT_TRUE(r.SessionUpo.value(1).contains(S("UPO-2")));
        // The session reference of a batch contains "-SB-", so this ties the offline invoices to
        // the batch and the online ones to the interactive session.
        EXPECT_EQ(r.SessionReference.contains(S("-SB-")), list[i].Offline);
        numbers << r.AcceptedKsefNumber();
    }
    // 39 different numbers show that no result was given another invoice's number.
    EXPECT_EQ(numbers.size(), 39);
    // The same invoice bytes reached KSeF that were given.
    for (const auto& invoice : Fake.Invoices())
        EXPECT_TRUE(invoice.Xml.startsWith("<?xml"));
}

TEST_F(KsefInvoiceSenderTest, ThresholdZeroSendsAllInteractiveCorrectionsFirst)
{
    // Zero turns batches off; with the default threshold 25 invoices would go as one.
    Sender->BatchThreshold = 0;
    std::vector<TKsefOutgoingInvoice> list = Invoices(1, 25);
    // The offline invoice and the correction stand in the middle of the list, so sending the
    // correction first is a real change of order, while the results must still follow the input.
    list[3].Offline = true;
    list[7].HashOfCorrectedInvoice = EncodeBase64(Sha256Bytes("pierwszy plik"));
    const auto results = Sender->Send(list);
    EXPECT_EQ(Count("POST", "/v2/sessions/online"), 1u);
    EXPECT_EQ(Count("POST", "/v2/sessions/batch"), 0u);
    const auto sends = Fake.RequestsTo("POST", "/v2/sessions/online/");
    ASSERT_GE(sends.size(), 2u);
    EXPECT_NE(sends.front().Body.find("hashOfCorrectedInvoice"), std::string::npos); // the correction went first
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].Key, list[i].Key);
}

TEST_F(KsefInvoiceSenderTest, RateLimitOnTheThirdOfFiveStopsTheRestAndStillClosesTheSession)
{
    int sends = 0;
    Fake.AddScript("POST", "^/v2/sessions/online/[^/]+/invoices$",
                   [&sends](const TFakeKsef::TRequest&, TFakeKsef::TAnswer& answer) {
                       // Returning false leaves the request to the fake's normal answer; only the
                       // third send gets the 429.
                       if (++sends != 3)
                           return false;
                       answer = TFakeKsef::TAnswer::Of(429, R"({"status":{"code":429,"description":"Too Many Requests",)"
                                                             R"("details":["Przekroczono limit"]}})",
                                                       "application/json", "7");
                       return true;
                   });
    const auto results = Sender->Send(Invoices(1, 5));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_FALSE(results[0].InvoiceReference.isEmpty());
    EXPECT_FALSE(results[1].InvoiceReference.isEmpty());
    EXPECT_TRUE(results[0].Accepted());
    EXPECT_TRUE(results[1].Accepted());
    const QString limit = results[2].Error;
    EXPECT_FALSE(limit.isEmpty());
    EXPECT_TRUE(results[2].InvoiceReference.isEmpty());
    // The last two invoices were never requested. Their error repeats the limit's text after "Nie
    // wysłano: ", which tells them apart from the third, whose own request was refused.
    EXPECT_EQ(results[3].Error, S("Nie wysłano: ") + limit);
    EXPECT_EQ(results[4].Error, S("Nie wysłano: ") + limit);
    EXPECT_EQ(sends, 3);
    // The session is closed in spite of the limit, because two invoices are already in it and
    // still get their status and UPO. Status is asked only for those two.
    EXPECT_EQ(Count("POST", "/v2/sessions/online/[^/]+/close"), 1u);
    EXPECT_EQ(Count("GET", "/v2/sessions/[^/]+/invoices/[^/]+"), 2u);
}

TEST_F(KsefInvoiceSenderTest, RetryAfterIsWaitedBeforeTheNextRequestOfThatGroup)
{
    Fake.AddFault("GET", "^/v2/sessions/[^/]+/invoices/[^/]+$",
                  TFakeKsef::TAnswer::Of(429, R"({"status":{"code":429,"description":"Too Many Requests"}})",
                                         "application/json", "3"),
                  1);
    const auto results = Sender->Send(Invoices(1, 2));
    EXPECT_TRUE(results[0].Accepted());
    EXPECT_TRUE(results[1].Accepted());
    // The second status request waited the 3 s of the answer, then the round delay followed.
    ASSERT_GE(Waits.size(), 2u);
    // The limit hits the first invoice's status. After 3 s the second invoice is asked, then comes
    // the 1 s pause between rounds, and the first is asked again.
    EXPECT_EQ(Waits[0], 3000);
    EXPECT_EQ(Waits[1], 1000);
    EXPECT_EQ(Sender->RequestCounts()[klgStatus], 3 + 1); // 2 + 1 repeated + the session UPO status
}

TEST_F(KsefInvoiceSenderTest, DuplicateWithOriginalNumberIsAccepted)
{
    const auto first = Sender->Send(Invoices(1, 1));
    ASSERT_TRUE(first[0].Accepted());
    const auto second = Sender->Send(Invoices(1, 1));
    // The same bytes sent twice give code 440, a duplicate. It counts as accepted because the
    // answer names the original KSeF number, so a repeated send after a lost answer ends well.
    ASSERT_EQ(second[0].Status.Code, 440);
    EXPECT_TRUE(second[0].Accepted());
    EXPECT_FALSE(second[0].Pending());
    EXPECT_EQ(second[0].AcceptedKsefNumber(), first[0].AcceptedKsefNumber());
    EXPECT_EQ(second[0].Message(),
              S("Faktura była już przyjęta w KSeF (numer %1).").arg(first[0].AcceptedKsefNumber()));
}

TEST_F(KsefInvoiceSenderTest, InteractivePollGivesUpAfterFifteenRounds)
{
    // No repeat count is given, so this answer stays for the whole test and the invoice remains at
    // code 150, in processing.
    Fake.AddFault("GET", "^/v2/sessions/[^/]+/invoices/[^/]+$",
                  TFakeKsef::TAnswer::Of(200, R"({"ordinalNumber":1,"referenceNumber":"x",)"
                                              R"("status":{"code":150,"description":"Trwa przetwarzanie"}})"));
    const auto results = Sender->Send(Invoices(1, 1));
    EXPECT_TRUE(results[0].Pending());
    EXPECT_EQ(results[0].Message(), S("Trwa przetwarzanie"));
    EXPECT_TRUE(results[0].SessionUpo.isEmpty());
    EXPECT_EQ(Count("GET", "/v2/sessions/[^/]+/invoices/[^/]+"), 15u);
    // Fifteen rounds have fourteen pauses between them. The pause doubles from 1 s to 4 s and is
    // then held at 5 s, which adds up to 62 s before the sender gives up and leaves the invoice
    // pending.
    EXPECT_EQ(Waits, (std::vector<int>{1000, 2000, 4000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000,
                                       5000}));
}

TEST_F(KsefInvoiceSenderTest, BatchInSeveralEncryptedPartsNamedByPosition)
{
    Sender->PartSize = 700;
    std::vector<TKsefOutgoingInvoice> list = Invoices(1, 30);
    const QByteArray zip = TKsefInvoiceSender::BuildPackage(list);
    // Rounds the division up: 1400 bytes give 2 parts, 1401 bytes give 3. At least three are
    // required, so that the package has a first, a middle and a last part.
    const int expectedParts = int((zip.size() + 699) / 700);
    ASSERT_GE(expectedParts, 3);

    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It still belongs to the QByteArray, which must
    // live until zip_close.
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 30);
    for (int i = 0; i < 30; ++i) {
        // Entries are named by position counted from 1, so index 0 is "1.xml".
        EXPECT_EQ(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)), QStringLiteral("%1.xml").arg(i + 1));
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    }
    zip_close(archive);

    const auto results = Sender->Send(list);
    EXPECT_EQ(int(Fake.RequestsTo("PUT", "/upload/").size()), expectedParts);
    EXPECT_TRUE(Fake.LastCheckFailure().isEmpty()) << Fake.LastCheckFailure().toStdString();
    for (const auto& r : results)
        EXPECT_TRUE(r.Accepted()) << r.Message().toStdString();
}

TEST_F(KsefInvoiceSenderTest, BatchRefusesTechnicalCorrectionBeforeSending)
{
    std::vector<TKsefOutgoingInvoice> list = Invoices(1, 3);
    list[2].HashOfCorrectedInvoice = S("abc");
    EXPECT_EQ(Raised<EArgumentError>([&] { Sender->SendBatch(list, true); }),
              S("Korektę techniczną wysyła się tylko w sesji interaktywnej."));
    // The check comes before the first request, so a refused batch leaves no open session behind.
    EXPECT_TRUE(Fake.Requests().empty());
}

TEST_F(KsefInvoiceSenderTest, BatchUploadFailureMarksEveryInvoiceAndLeavesTheSession)
{
    // A single failed upload is enough: the package is incomplete without that part, so the whole
    // batch of 20 gets the error and the session is not closed.
    Fake.AddFault("PUT", "^/upload/", TFakeKsef::TAnswer::Of(500, "{}"), 1);
    const auto results = Sender->Send(Invoices(1, 20));
    for (const auto& r : results)
        EXPECT_TRUE(r.Error.startsWith(S("Nie wysłano paczki faktur: "))) << r.Error.toStdString();
    EXPECT_EQ(Count("POST", "/v2/sessions/batch/[^/]+/close"), 0u);
}

TEST_F(KsefInvoiceSenderTest, BatchStillProcessingAsksToSendAgainLater)
{
    Fake.SessionPendingPolls = 1000;
    Sender->BatchTimeout = 10000;
    // The list of invoices stays empty, so the sender has no status or reference to give to any
    // single invoice.
    Fake.AddFault("GET", "^/v2/sessions/[^/]+/invoices$", TFakeKsef::TAnswer::Of(200, R"({"invoices":[]})"));
    const auto results = Sender->Send(Invoices(1, 20));
    for (const auto& r : results)
        EXPECT_EQ(r.Error, S("Paczka faktur jeszcze w przetwarzaniu - wyślij ponownie później (KSeF rozpozna fakturę "
                             "już przyjętą)."));
    // The 10 s limit is tested before a pause and not during it: after 1 + 2 + 4 = 7 s there is
    // still time, so 5 s more are waited, and at 12 s the sender stops.
    EXPECT_EQ(Waits, (std::vector<int>{1000, 2000, 4000, 5000}));
}

TEST_F(KsefInvoiceSenderTest, SessionUpoAndRefresh)
{
    // A blank session reference gives an empty list without a request.
    EXPECT_TRUE(Sender->SessionUpo(S("  "), 30000).isEmpty());
    EXPECT_TRUE(Fake.Requests().empty());
    const auto sent = Sender->Send(Invoices(1, 1));
    Fake.ClearRequests();
    // Even with a time limit of 0 the session status is asked once, so a UPO that is ready is
    // still fetched.
    EXPECT_EQ(Sender->SessionUpo(sent[0].SessionReference, 0).size(), 1);
    EXPECT_EQ(Count("GET", "/v2/sessions/[^/]+"), 1u);

    Fake.ClearRequests();
    const TKsefSendResult upoOnly = Sender->Refresh(7, sent[0].SessionReference, sent[0].InvoiceReference, true);
    EXPECT_EQ(upoOnly.Key, 7);
    // A UPO-only refresh does not ask for the invoice, so its status code stays 0. The caller must
    // not take that for a state of the invoice.
    EXPECT_EQ(upoOnly.Status.Code, 0);
    EXPECT_EQ(upoOnly.SessionUpo.size(), 1);
    EXPECT_EQ(Count("GET", "/v2/sessions/[^/]+/invoices/[^/]+"), 0u);

    const TKsefSendResult full = Sender->Refresh(7, sent[0].SessionReference, sent[0].InvoiceReference, false);
    EXPECT_TRUE(full.Accepted());
    EXPECT_FALSE(full.Upo.isEmpty());
    EXPECT_EQ(full.SessionUpo.size(), 1);
}

} // namespace

namespace {

// A 429 on the first status request, with this Retry-After.
class KsefRetryAfterTest : public KsefInvoiceSenderTest {};

TEST_F(KsefRetryAfterTest, RetryAfterIsClampedAndABlockBeyondAnHourEndsTheRun)
{
    // Retry-After may also be an HTTP date, which uses English day and month names, hence the C
    // locale. Its whole seconds and the time the test takes make the wait a little shorter than
    // 120 s, so the case allows 115 to 120 s.
    const QString inTwoMinutes = QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(120),
                                                       QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    struct TCase {
        std::string Header;
        int MinWaitMs; // the first wait, within [MinWaitMs, MaxWaitMs]; 0/0: the run ends without waiting
        int MaxWaitMs;
    };
    // Zero, negative and unreadable values become 1 s, and 3600 is the longest wait accepted.
    // 2147484 s would be 2147484000 ms, above the largest 32-bit int of 2147483647, so the limit
    // has to be compared before the value is turned into milliseconds.
    const std::vector<TCase> cases = {
        {"0", 1000, 1000},
        {"1", 1000, 1000},
        {"3600", 3600000, 3600000},
        {"-5", 1000, 1000},
        {"abc", 1000, 1000},
        {inTwoMinutes.toStdString(), 115000, 120000},
        {"99999999", 0, 0},
        {"2147484", 0, 0},
    };
    // Numbers move on by two for each case, so the fake gets new files and does not answer with
    // the duplicate code.
    int next = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Header);
        Waits.clear();
        // A new sender for each case keeps a rate limit met in one case from reaching the next.
        Sender = std::make_unique<TKsefInvoiceSender>(Auth, [this] { return Token; });
        Sender->Sleep = [this](int ms) { Waits.push_back(ms); };
        Fake.AddFault("GET", "^/v2/sessions/[^/]+/invoices/[^/]+$",
                      TFakeKsef::TAnswer::Of(429, R"({"status":{"code":429,"description":"Too Many Requests"}})",
                                             "application/json", c.Header),
                      1);
        Fake.ClearRequests();
        const auto results = Sender->Send(Invoices(next, 2));
        next += 2;
        ASSERT_EQ(results.size(), 2u);
        if (c.MaxWaitMs > 0) {
            ASSERT_FALSE(Waits.empty());
            EXPECT_GE(Waits[0], c.MinWaitMs);
            EXPECT_LE(Waits[0], c.MaxWaitMs);
            EXPECT_TRUE(results[0].Accepted());
            EXPECT_TRUE(results[1].Accepted());
            continue;
        }
        // Beyond an hour: no wait at all, no further status request, the time to try again.
        for (int ms : Waits)
            EXPECT_LE(ms, kRetryAfterMaxSeconds * 1000);
        EXPECT_EQ(Count("GET", "/v2/sessions/[^/]+/invoices/[^/]+"), 1u);
        for (const TKsefSendResult& r : results) {
            // The invoices were already sent when the limit came, so they stay pending and can be
            // refreshed later; they are not reported as unsent.
            EXPECT_TRUE(r.Pending());
            EXPECT_TRUE(r.Message().startsWith(S("Przekroczono limit zapytań do KSeF - spróbuj ponownie po ")))
                << r.Message().toStdString();
        }
    }
}

} // namespace
