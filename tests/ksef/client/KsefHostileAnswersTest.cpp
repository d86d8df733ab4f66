// Hostile servers against the KSeF client and its transport: deeply nested
// JSON, a drip of bytes, an endless body, a flood of text in an error.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefHttpTransport.h"
#include "support/FakeKsef.h"
#include "support/HttpTestServer.h"
#include "support/Raised.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace vendaro {
namespace {

using test::Raised;
using test::TFakeKsef;

// Puts the KSeF client in front of servers that answer badly and checks that each case ends in the
// client's own exception with a readable text. TFakeKsef supplies prepared faults for the JSON and
// Retry-After tests, while raw HTTP servers send slow, endless or oversized answers against limits
// that the transport keeps per request kind. TKindRecorder then replaces the transport to show
// which kind the client's operations give, and so which of those limits applies to them.
QString S(const char* text) { return QString::fromUtf8(text); }

std::string DeepJson(int depth = 100000)
{
    // The brackets balance and a normal field follows, so the nesting is the one unusual thing in
    // this JSON. A reader that recursed for each level could run out of stack.
    return "{\"b\":" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + ",\"a\":1}";
}

TEST(KsefHostileAnswers, DeeplyNestedJsonIsTheClientsErrorNotACrash)
{
    TFakeKsef fake;
    TKsefApiClient client(fake.BaseUrl(), nullptr);
    struct TCase {
        int Status;
        const char* Message;
    };
    // For an error status the unreadable body is passed over and the text follows from the status.
    // With 200 there is no such text to use, so the complaint is about the body itself.
    const std::vector<TCase> cases = {
        {500, "Błąd serwera KSeF (HTTP 500) - spróbuj ponownie później."},
        {400, "KSeF odrzucił żądanie."},
        {429, "Przekroczono limit zapytań do KSeF - spróbuj ponownie później."},
        {200, "Nieprawidłowa odpowiedź serwera KSeF: oczekiwano obiektu JSON."},
    };
    for (const TCase& c : cases) {
        fake.AddFault("POST", "^/v2/auth/challenge$", TFakeKsef::TAnswer::Of(c.Status, DeepJson()), 1);
        EXPECT_EQ(Raised<EKsefError>([&] { client.Challenge(); }), S(c.Message)) << c.Status;
    }
    // A list answer and the public keys go through the same reading.
    fake.AddFault("GET", "^/v2/security/public-key-certificates$", TFakeKsef::TAnswer::Of(200, DeepJson()), 1);
    EXPECT_EQ(Raised<EKsefError>([&] { client.GetPublicKeys(); }),
              S("Nieprawidłowa odpowiedź serwera KSeF: oczekiwano listy certyfikatów kluczy publicznych."));
    // The server's own words are quoted short: no flood of text reaches a message.
    const std::string flood = R"({"exception":{"exceptionDetailList":[{"exceptionCode":1,"exceptionDescription":")" +
                              std::string(1000000, 'x') + R"(","details":[[1,2],{"a":1},"tekst\r\nz końcem linii"]}]}})";
    fake.AddFault("POST", "^/v2/auth/challenge$", TFakeKsef::TAnswer::Of(400, flood), 1);
    const QString message = Raised<EKsefError>([&] { client.Challenge(); });
    // The message keeps the start of the million letters, stays under 500 characters and still has
    // room for the detail that comes after them. Of the three details only the string is quoted,
    // with its line break turned into one space.
    EXPECT_TRUE(message.startsWith(S("KSeF odrzucił żądanie: xxx"))) << message.left(80).toStdString();
    EXPECT_LT(message.size(), 500);
    EXPECT_TRUE(message.contains(S("(tekst z końcem linii)"))) << message.right(80).toStdString();
}

TEST(KsefHostileAnswers, DripEndsAtTheDeadlineOfTheRequestKind)
{
    test::THttpTestServer server(&test::DripAnswer);
    auto transport = std::make_shared<TKsefHttpTransport>();
    // A timeout that restarts with each byte would not end a steady drip; a deadline for the whole
    // request does. The text gives whole seconds: 1500 ms appears as 2 s, and 1000 ms below as 1
    // s.
    transport->Limits[hrkQuery].DeadlineMs = 1500;
    TKsefApiClient client(server.Url(S("/v2")), transport);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Raised<EKsefConnectionError>([&] { client.Challenge(); }),
              S("Serwer KSeF (127.0.0.1) nie odpowiedział w wyznaczonym czasie (2 s) - spróbuj ponownie później."));
    EXPECT_LT(clock.elapsed(), 10000);
    // A download has a deadline of its own.
    transport->Limits[hrkDownload].DeadlineMs = 1000;
    EXPECT_EQ(Raised<EKsefConnectionError>([&] { client.DownloadInvoice(S("token"), S("1234567890-20261218-ABCDEF-01")); }),
              S("Serwer KSeF (127.0.0.1) nie odpowiedział w wyznaczonym czasie (1 s) - spróbuj ponownie później."));
}

TEST(KsefHostileAnswers, EndlessBodyStopsAtTheSizeLimitOfTheRequestKind)
{
    // The answer callback and the test share this counter. It is atomic because the test reads it
    // while the server may still be sending.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    test::THttpTestServer server(test::EndlessAnswer(sent));
    auto transport = std::make_shared<TKsefHttpTransport>();
    transport->Limits[hrkDownload].MaxAnswerBytes = 1024 * 1024;
    TKsefApiClient client(server.Url(S("/v2")), transport);
    EXPECT_EQ(Raised<EKsefConnectionError>([&] { client.DownloadInvoice(S("token"), S("1234567890-20261218-ABCDEF-01")); }),
              S("Serwer KSeF (127.0.0.1) przysłał zbyt dużą odpowiedź (ponad 1 MB) - odpowiedź odrzucono."));
    // Bytes waiting in socket buffers count as sent, so the bound lies far above the 1 MB limit.
    // It still proves that the sending came to an end.
    EXPECT_LT(sent->load(), 64 * 1024 * 1024); // the server stopped soon after: the client left
    // An answer that announces its oversize is refused before it is read.
    test::THttpTestServer announced(&test::OversizeAnswer);
    // Without a transport of its own making the test gets the standard limit, which the text shows
    // as 32 MB for a challenge.
    TKsefApiClient other(announced.Url(S("/v2")), nullptr);
    EXPECT_EQ(Raised<EKsefConnectionError>([&] { other.Challenge(); }),
              S("Serwer KSeF (127.0.0.1) przysłał zbyt dużą odpowiedź (ponad 32 MB) - odpowiedź odrzucono."));
}

// Records the kind of every request and answers it.
class TKindRecorder : public IKsefTransport {
public:
    // Kept in the order of the calls, which the test compares as a whole.
    std::vector<THttpRequestKind> Kinds;
    TKsefHttpResponse Execute(const TKsefHttpRequest& request) override
    {
        Kinds.push_back(request.Kind);
        TKsefHttpResponse r;
        r.StatusCode = 200;
        // One body serves all five calls of the test; it carries the fields that the challenge and
        // the sending of an invoice read.
        r.Body = R"({"referenceNumber":"r","challenge":"c","timestampMs":1})";
        return r;
    }
};

TEST(KsefHostileAnswers, EachOperationNamesItsRequestKind)
{
    auto recorder = std::make_shared<TKindRecorder>();
    // Nothing has to listen at this address, because the recorder answers in place of the network.
    TKsefApiClient client(S("http://127.0.0.1:1/v2"), recorder);
    client.Challenge();
    client.DownloadInvoice(S("t"), S("1234567890-20261218-ABCDEF-01"));
    client.DownloadInvoiceUpo(S("t"), S("s"), S("1234567890-20261218-ABCDEF-01"));
    client.SendOnlineInvoice(S("t"), S("s"), QByteArray("<Faktura/>"), QByteArray(32, 'k'), QByteArray(16, 'i'), false,
                             {});
    TKsefPartUpload upload;
    upload.OrdinalNumber = 1;
    upload.Method = S("PUT");
    upload.Url = S("http://127.0.0.1:1/part");
    // The part goes to an address of its own, yet still passes through the same transport and is
    // therefore recorded.
    client.UploadBatchPart(upload, QByteArray(10, 'z'));
    EXPECT_EQ(recorder->Kinds,
              (std::vector<THttpRequestKind>{hrkQuery, hrkDownload, hrkDownload, hrkUpload, hrkUpload}));
}

TEST(KsefHostileAnswers, RetryAfterOfTheTransportTable)
{
    TFakeKsef fake;
    TKsefApiClient client(fake.BaseUrl(), nullptr);
    struct TCase {
        std::string Header;
        int RetryAfter;
        const char* Ending; // of the message
    };
    // Up to 3600 seconds the wait is quoted in seconds; beyond that the text names a moment
    // instead, so Ending stays empty. 2147484 seconds are 2147484000 ms, just over the 32-bit
    // limit of 2147483647. Negative numbers, words and the date form count as 0, meaning no known
    // wait.
    const std::vector<TCase> cases = {
        {"0", 0, "spróbuj ponownie później."},
        {"1", 1, "spróbuj ponownie za 1 s."},
        {"3600", 3600, "spróbuj ponownie za 3600 s."},
        {"99999999", 99999999, ""},
        {"2147484", 2147484, ""},
        {"-5", 0, "spróbuj ponownie później."},
        {"abc", 0, "spróbuj ponownie później."},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 0, "spróbuj ponownie później."},
    };
    for (const TCase& c : cases) {
        fake.AddFault("POST", "^/v2/auth/challenge$", TFakeKsef::TAnswer::Of(429, "", "application/json", c.Header), 1);
        try {
            client.Challenge();
            ADD_FAILURE() << c.Header;
        } catch (const EKsefRateLimit& e) {
            EXPECT_EQ(e.RetryAfter, c.RetryAfter) << c.Header;
            // 3600 itself is still within the range.
            EXPECT_EQ(e.BeyondRange(), c.RetryAfter > 3600) << c.Header;
            if (e.BeyondRange())
                EXPECT_TRUE(e.Message().startsWith(S("Przekroczono limit zapytań do KSeF - spróbuj ponownie po ")))
                    << e.Message().toStdString();
            else
                EXPECT_TRUE(e.Message().endsWith(S(c.Ending))) << e.Message().toStdString();
        }
    }
}

} // namespace
} // namespace vendaro
