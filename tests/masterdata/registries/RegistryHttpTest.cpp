/*
 * Drives the registry HTTP layer against local servers and a scripted client, from the wording of
 * connection errors to the reuse of pooled clients. Plain requests are checked from both ends: the
 * response handed back and the request the server recorded. A failed connection has to surface as
 * ERegistryServiceError with the service name and a cause in Polish. Most pool steps replace the
 * network through the factory given to the pool, so that clients built and failures left can be
 * counted. The last test sends real requests from parallel threads through one pool.
 */
#include "masterdata/registries/RegistryHttp.h"

#include "support/HttpTestServer.h"
#include "support/KsefTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The text grows with what is known: an empty detail gives the two basic sentences, other details
// are trimmed and added at the end, and a certificate problem also brings the hint about
// intercepted HTTPS.
TEST(RegistryHttp, ConnectionErrorTexts)
{
    EXPECT_EQ(RegistryConnectionErrorText(S("REGON"), QString()),
              S("Nie można połączyć się z usługą REGON. Sprawdź połączenie z internetem."));
    EXPECT_EQ(RegistryConnectionErrorText(S("VIES"), S(" SSL certificate problem: self-signed ")),
              S("Nie można połączyć się z usługą VIES. Sprawdź połączenie z internetem. Połączenie szyfrowane zostało "
                "odrzucone - program antywirusowy lub zapora może przechwytywać połączenia HTTPS. Szczegóły: SSL "
                "certificate problem: self-signed"));
    EXPECT_EQ(RegistryConnectionErrorText(S("CEIDG"), S("Connection refused")),
              S("Nie można połączyć się z usługą CEIDG. Sprawdź połączenie z internetem. Szczegóły: Connection refused"));
}

TEST(RegistryHttp, RequestsAndAnswers)
{
    THttpTestServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/blad") {
            response.status = 500;
            response.set_content(R"({"message":"Błąd serwera"})", "application/json; charset=utf-8");
            return;
        }
        response.set_header("X-Request-Id", "abc");
        response.set_content("zażółć", "text/plain; charset=iso-8859-2");  // declared wrongly: read as UTF-8
    });

    // An HTTP error status is not an exception at this level: the caller gets the 500 with its
    // body and decides what to do with it.
    const TRegistryHttpResponse error =
        RegistryHttpGet(S("Wykaz VAT"), server.Url(S("/blad")), S("application/json"), {}, 2000, 2000);
    EXPECT_EQ(error.StatusCode, 500);
    // The media type alone is kept; the charset parameter sent by the server is cut off.
    EXPECT_EQ(error.ContentType, S("application/json"));
    EXPECT_EQ(error.Content, S(R"({"message":"Błąd serwera"})"));

    const TRegistryHttpResponse ok = RegistryHttpPost(S("REGON"), server.Url(S("/soap")), QString(),
                                                      {{S("sid"), S("123")}}, S("<koperta>ą</koperta>"),
                                                      QString(), 2000, 2000);
    EXPECT_EQ(ok.StatusCode, 200);
    EXPECT_EQ(ok.StatusText, S("OK"));
    EXPECT_EQ(ok.Content, S("zażółć"));
    // Header names are looked up without regard to case: the server sent X-Request-Id.
    EXPECT_EQ(ok.Header(S("x-request-id")), S("abc"));

    const QList<TRecordedRequest> requests = server.Requests();
    // ASSERT, because the indexes below need both entries. The calls ran one after the other, so
    // the GET is at 0 and the POST at 1.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Method, S("GET"));
    EXPECT_EQ(requests[0].Header("Accept"), S("application/json"));
    EXPECT_EQ(requests[0].Header("User-Agent"), S("Halvo Software"));
    EXPECT_TRUE(requests[0].Body.isEmpty());
    EXPECT_EQ(requests[1].Method, S("POST"));
    EXPECT_FALSE(requests[1].HasHeader("Content-Type"));  // an empty content type sends none
    // The POST passed an empty accept value, which likewise sends no header.
    EXPECT_FALSE(requests[1].HasHeader("Accept"));
    EXPECT_EQ(requests[1].Header("sid"), S("123"));
    EXPECT_EQ(QString::fromUtf8(requests[1].Body), S("<koperta>ą</koperta>"));
}

TEST(RegistryHttp, ARefusedConnectionNamesTheService)
{
    // The port of a server that has just been destroyed: it was free to bind a moment ago and
    // nothing listens on it now, so the connection is refused at once instead of timing out.
    int port = 0;
    {
        THttpTestServer closed;
        port = closed.Port();
    }
    try {
        RegistryHttpGet(S("CEIDG"), QStringLiteral("http://127.0.0.1:%1/x").arg(port), QString(), {}, 2000, 2000);
        FAIL();
    } catch (const ERegistryServiceError& e) {
        EXPECT_TRUE(e.Message().startsWith(S("Nie można połączyć się z usługą CEIDG. Sprawdź połączenie z internetem. "
                                             "Szczegóły: ")))
            << e.Message().toStdString();
        // The cause in Polish, the library's own words only in the log.
        EXPECT_TRUE(e.Message().endsWith(S("Szczegóły: serwer 127.0.0.1 odmówił połączenia - usługa może być chwilowo "
                                           "niedostępna, spróbuj ponownie później")))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(S("refused"), Qt::CaseInsensitive));
    }
}

TEST(RegistryHttp, ASelfSignedServerIsRefusedWithTheInterceptionHint)
{
    test::TTempDir dir;
    const test::TOpenSslFiles files(dir.Path());
    files.Run({S("req"), S("-x509"), S("-newkey"), S("rsa:2048"), S("-nodes"), S("-keyout"), S("key.pem"), S("-out"),
               S("cert.pem"), S("-subj"), S("/CN=127.0.0.1"), S("-days"), S("2"), S("-addext"),
               S("subjectAltName=IP:127.0.0.1")});
    httplib::SSLServer server(files.Path(S("cert.pem")).toLocal8Bit().constData(),
                              files.Path(S("key.pem")).toLocal8Bit().constData());
    server.Get("/api", [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "application/json"); });
    // Binding comes before the thread starts, so the port is known here and does not depend on how
    // far the thread has got.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // The server must be running before the request below, and also before stop is called at the
    // end.
    while (!server.is_running())
        std::this_thread::yield();
    try {
        RegistryHttpGet(S("Wykaz podatników VAT (MF)"), QStringLiteral("https://127.0.0.1:%1/api").arg(port), QString(),
                        {}, 2000, 5000);
        // Not FAIL, which would return from the test at once: the thread would be destroyed while
        // still joinable, and that terminates the whole program.
        ADD_FAILURE() << "a self-signed server was trusted";
    } catch (const ERegistryServiceError& e) {
        EXPECT_TRUE(e.Message().startsWith(S("Nie można połączyć się z usługą Wykaz podatników VAT (MF). Sprawdź "
                                             "połączenie z internetem. Połączenie szyfrowane zostało odrzucone")))
            << e.what();
        EXPECT_TRUE(e.Message().endsWith(S("Szczegóły: certyfikat serwera 127.0.0.1 nie jest zaufany - połączenie "
                                           "przerwano")))
            << e.what();
    }
    // Stop comes first, since join waits until the listening loop has ended.
    server.stop();
    thread.join();
}

// A client that fails on the network a given number of times, then answers.
class TScriptedClient : public IRegistryHttpClient {
public:
    // Counts itself when built, so the test sees how often the pool asked its factory for a
    // client. The failures are held by reference: a number set later also reaches clients that
    // already sit idle in the pool.
    explicit TScriptedClient(std::atomic<int>& failures, std::atomic<int>& made) : FFailures(failures) { ++made; }
    TRegistryHttpResponse Execute(const TRegistryHttpRequest&) override
    {
        // The failures are one budget for all clients. With 1 left, the first client to run throws
        // and the next one answers.
        if (FFailures > 0) {
            --FFailures;
            throw ERegistryNetworkError(S("Connection reset by peer"));
        }
        TRegistryHttpResponse response;
        response.StatusCode = 200;
        return response;
    }

private:
    std::atomic<int>& FFailures;
};

TEST(RegistryHttpPool, ReuseRetryAndLimit)
{
    // Declared before the pool, so they are destroyed after it and the references held by its
    // clients stay valid.
    std::atomic<int> failures = 0, made = 0;
    TRegistryHttpPool pool([&] { return std::make_unique<TScriptedClient>(failures, made); });
    TRegistryHttpRequest request;
    request.ServiceName = S("VIES");

    EXPECT_EQ(pool.Execute(request).StatusCode, 200);
    EXPECT_EQ(pool.IdleCount(), 1);
    EXPECT_EQ(made, 1);

    // The idle client's connection died: one more try on a fresh client, which stays.
    failures = 1;
    EXPECT_EQ(pool.Execute(request).StatusCode, 200);
    EXPECT_EQ(made, 2);
    // Still one, not two: the client that failed was dropped and the fresh one took its place.
    EXPECT_EQ(pool.IdleCount(), 1);

    // Both tries fail: the second error is reported, nothing goes back to the pool.
    failures = 2;
    EXPECT_THROW(pool.Execute(request), ERegistryServiceError);
    EXPECT_EQ(pool.IdleCount(), 0);

    // An empty pool does not retry.
    failures = 1;
    // The pool is empty after the double failure, so the next call starts on a fresh client. No
    // stale connection can explain an error there, and one client built means one try.
    made = 0;
    EXPECT_THROW(pool.Execute(request), ERegistryServiceError);
    EXPECT_EQ(made, 1);
    failures = 0;
}

TEST(RegistryHttpPool, KeepsAtMostEightIdleClients)
{
    THttpTestServer server([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // keeps the requests side by side
        response.set_content("{}", "application/json");
    });
    TRegistryHttpPool pool;
    std::vector<std::thread> threads;
    std::atomic<int> answered = 0;
    // Twelve is more than the pool keeps, so when the requests overlap there are clients left over
    // to be discarded.
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            // The threads share the pool without a lock of their own, so Get has to stand
            // concurrent calls. Successes are counted here and checked after the join.
            if (pool.Get(S("VIES"), server.Url(S("/check")), QString(), {}, 2000, 5000).StatusCode == 200)
                ++answered;
        });
    for (std::thread& t : threads)
        t.join();
    // The limit applies to idle clients, not to requests in flight: none of the twelve is turned
    // away.
    EXPECT_EQ(answered, 12);
    // Equality also needs at least kMaxIdle clients to have been built, which is why the handler
    // holds the requests open.
    EXPECT_EQ(pool.IdleCount(), TRegistryHttpPool::kMaxIdle);
}

}  // namespace
