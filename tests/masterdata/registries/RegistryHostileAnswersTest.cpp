// Hostile servers against the registry clients: deeply nested JSON, a drip of
// bytes, an endless body, unclosed tags in a REGON answer.
#include "masterdata/rates/NbpClient.h"
#include "masterdata/registries/CeidgClient.h"
#include "masterdata/registries/RegistryHttp.h"
#include "masterdata/registries/RegonClient.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"
#include "masterdata/whitelist/WhiteListClient.h"

#include "support/HttpTestServer.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Decodes literals as UTF-8, since the Polish letters in the expected messages are compared
// exactly.
QString S(const char* text) { return QString::fromUtf8(text); }

// About 200 KB of nested arrays inside an object, the member after it read first by nothing.
std::string DeepJson()
{
    // The brackets balance, so the text is well-formed JSON and depth is the one ground for
    // refusing it. Its size is 5 + 100000 + 100000 + 7 = 200012 bytes.
    const int depth = 100000;
    return "{\"b\":" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + ",\"a\":1}";
}

TEST(RegistryHostileAnswers, DeeplyNestedJsonGivesEachClientsOwnError)
{
    // The same body goes out under a success status and two error statuses, so a client that reads
    // error details from the body meets the nesting as well.
    for (const int status : {200, 400, 500}) {
        SCOPED_TRACE(status);
        THttpTestServer server([status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(DeepJson(), "application/json");
        });
        // The call is stored rather than made here, so that its exception is thrown inside Raised,
        // in the loop below.
        struct TCase {
            const char* Client;
            const char* Service; // named in the message
            std::function<void()> Call;
        };
        const std::vector<TCase> cases = {
            {"VAT list", "Wykaz podatników VAT",
             [&] { TVatWhiteListClient(server.Url()).SearchByNip(S("1234563218"), QDate(2024, 3, 5)); }},
            {"VAT list batch", "Wykaz podatników VAT",
             [&] {
                 TVatWhiteListClient(server.Url()).SearchByNips({S("1234563218"), S("5260250995")}, QDate(2024, 3, 5));
             }},
            {"VIES", "VIES",
             [&] {
                 TViesClient client(server.Url(S("/vies")));
                 // A Sleep that does nothing keeps any wait the client makes through this hook
                 // from slowing the test.
                 client.Sleep = [](int) {};
                 client.CheckVat(S("DE"), S("123456789"), S("PL"), S("1234563218"));
             }},
            {"CEIDG", "CEIDG", [&] { TCeidgClient(S("token"), server.Url()).SearchByNip(S("1234563218")); }},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Client);
            const QString message = Raised<ERegistryServiceError>(c.Call);
            EXPECT_TRUE(message.contains(S(c.Service))) << message.toStdString();
            // The message must stay short: the 200 KB answer may not be copied into it.
            EXPECT_LT(message.size(), 600);
        }
        // NBP stands outside the table because its client reports failures as ENbpError, while the
        // loop expects ERegistryServiceError.
        const QString nbp = Raised<ENbpError>([&] { TNbpClient(server.Url()).GetTables(QDate(2024, 3, 4), QDate(2024, 3, 5)); });
        EXPECT_TRUE(nbp.contains(S("NBP"))) << nbp.toStdString();
    }
}

TEST(RegistryHostileAnswers, DripEndsAtTheDeadlineWithTheServicesMessage)
{
    THttpTestServer server(&DripAnswer);
    TRegistryHttpRequest request;
    request.ServiceName = S("VIES");
    request.Url = server.Url(S("/x"));
    // In milliseconds. The message gives whole seconds and does not cut the fraction off: 1500 is
    // shown as 2 s, and 1000 further down as 1 s.
    request.ResponseTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { RegistryHttpRequest(request); }),
              S("Usługa VIES nie odpowiedziała w wyznaczonym czasie (2 s) - spróbuj ponownie później."));
    // A loose upper bound for slow machines. It shows that bytes which keep arriving do not push
    // the deadline back. The clock is read before the REGON call, so it covers the first request
    // alone.
    EXPECT_LT(clock.elapsed(), 10000);
    // The clients end the same way through their own time-out.
    TRegonClient regon(S("klucz"), server.Url(S("/regon")));
    regon.ResponseTimeout = 1000;
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { regon.SearchByNip(S("1234563218")); }),
              S("Usługa REGON (GUS BIR) nie odpowiedziała w wyznaczonym czasie (1 s) - spróbuj ponownie później."));
}

TEST(RegistryHostileAnswers, EndlessBodyStopsAtTheSizeLimit)
{
    // Shared with the answer handler and atomic, because the server is still sending on its own
    // thread while the test reads the count.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    THttpTestServer server(EndlessAnswer(sent));
    TRegistryHttpRequest request;
    request.ServiceName = S("CEIDG");
    request.Url = server.Url(S("/x"));
    // Set to 1 MiB here so that the cut comes early; the client further down runs with its
    // defaults.
    request.MaxAnswerBytes = 1024 * 1024;
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { RegistryHttpRequest(request); }),
              S("Usługa CEIDG zwróciła zbyt dużą odpowiedź."));
    // The default limit holds the clients too: the answer is cut off, not read to the end of memory.
    TVatWhiteListClient client(server.Url());
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { client.SearchByNip(S("1234563218"), QDate(2024, 3, 5)); }),
              S("Usługa Wykaz podatników VAT (MF) zwróciła zbyt dużą odpowiedź."));
    // The server counts what it hands over, which is more than the client reads: the slack of 64
    // MiB leaves room for the first request and for bytes still sitting in socket buffers.
    EXPECT_LT(sent->load(), DefaultHttpLimits(hrkQuery).MaxAnswerBytes + 64 * 1024 * 1024);
}

TEST(RegistryHostileAnswers, FlatFileDownloadHasADeadlineAndASizeLimit)
{
    TTempDir dir;
    const QString target = dir.File(S("wykaz/20240305.7z"));
    THttpTestServer drip(&DripAnswer);
    TWhiteListHttpDownloader slow(drip.Url(S("/pliki/")));
    // The first number is the time limit in milliseconds, the second the size limit in bytes.
    slow.SetLimits({1500, 1024 * 1024});
    EXPECT_EQ(Raised<EWhiteListError>([&] { slow.Download(QDate(2024, 3, 5), target, {}); }),
              S("Pobieranie pliku płaskiego z serwera MF (127.0.0.1) nie zakończyło się w wyznaczonym czasie (2 s) - "
                "spróbuj ponownie później."));
    // A download that was broken off must leave nothing under the target name, or a later run
    // could take a partial file for a complete one.
    EXPECT_FALSE(QFile::exists(target));
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    THttpTestServer endless(EndlessAnswer(sent));
    TWhiteListHttpDownloader flood(endless.Url(S("/pliki/")));
    // A minute is allowed here so that the size limit is reached first; with the 1500 ms used
    // above, either limit could end the download.
    flood.SetLimits({60000, 1024 * 1024});
    EXPECT_EQ(Raised<EWhiteListError>([&] { flood.Download(QDate(2024, 3, 5), target, {}); }),
              S("Serwer MF (127.0.0.1) przysłał plik większy niż 1 MB - pobieranie przerwano."));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(RegistryHostileAnswers, AnnouncedOversizeIsRefusedBeforeReading)
{
    // MaxAnswerBytes keeps its default, so the answer is refused against the standard limit. The
    // caller gets the same text as when a body is cut off while being read.
    THttpTestServer server(&OversizeAnswer);
    TRegistryHttpRequest request;
    request.ServiceName = S("NBP");
    request.Url = server.Url(S("/x"));
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { RegistryHttpRequest(request); }),
              S("Usługa NBP zwróciła zbyt dużą odpowiedź."));
}

TEST(RegistryHostileAnswers, RegonAnswersOfUnclosedTagsAndAmpersandsAreReadQuickly)
{
    // Each of these used to take quadratic time; now a few MB pass at once.
    const QString opens = QString(S("<Nazwa>")).repeated(100000);
    const QString ampersands = S("<dane><Regon>1</Regon><Nazwa>") + QString(300000, u'&') + S("</Nazwa></dane>");
    const QString unclosedBlocks = QString(S("<dane><Regon>1</Regon>")).repeated(50000);
    QElapsedTimer clock;
    clock.start();
    // Starts as true so that the check for false proves ElementText writes the flag on a miss too.
    bool found = true;
    EXPECT_EQ(TRegonClient::ElementText(opens, S("Nazwa"), found), QString());
    EXPECT_FALSE(found);
    const QList<TRegonEntity> entities = TRegonClient::ParseSearchResult(ampersands);
    ASSERT_EQ(entities.size(), 1);
    // An ampersand that starts no entity stays as it is, so all 300000 of them arrive in the name.
    EXPECT_EQ(entities[0].Name.size(), 300000);
    // Opening tags alone make no block: with no closing tag for dane the answer counts as one
    // without entity data, not as 50000 entities.
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { TRegonClient::ParseSearchResult(unclosedBlocks); }),
              S("Nieprawidłowa odpowiedź usługi REGON (GUS BIR): brak danych podmiotu."));
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { TRegonClient::ExtractEnvelope(S("<s:Envelope>") + opens); }),
              S("Nieprawidłowa odpowiedź usługi REGON (GUS BIR): niepełna koperta SOAP."));
    // Generous: the quadratic reading took minutes on these.
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(RegistryHostileAnswers, RegonScannerKeepsTheReadingOfTags)
{
    // One flag serves all the rows, so each call has to overwrite the value left by the row before
    // it.
    bool found = false;
    struct TCase {
        const char* Xml;
        const char* Name;
        bool Found;
        const char* Text;
    };
    // An opening tag pairs with the first closing tag of that name, so the nested row gives
    // "a<X>b" and drops the rest. Prefixes are ignored, even when they differ between the two
    // tags, and white space may stand before the closing bracket. The name must match whole: XY is
    // not X. An empty element is found with empty text, while an unfinished one is not found.
    const std::vector<TCase> cases = {
        {"<a:X attr=\"1\">1 &lt; 2</a:X>", "X", true, "1 < 2"},
        {"<X/>", "X", true, ""},
        {"<X />", "X", true, ""},
        {"<XY>1</XY>", "X", false, ""},
        {"<X>1</X ><X>2</X>", "X", true, "1"},
        {"<X>a<X>b</X>c</X>", "X", true, "a<X>b"},
        {"<X>bez końca", "X", false, ""},
        {"<Y>1</Y><X\n>2</b:X>", "X", true, "2"},
        {"<X attr", "X", false, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TRegonClient::ElementText(S(c.Xml), S(c.Name), found), S(c.Text)) << c.Xml;
        EXPECT_EQ(found, c.Found) << c.Xml;
    }
    // Unlike ElementText, the envelope runs to the last closing tag: "y" between the two closing
    // tags is kept, while "x" before and "z" after are cut off.
    EXPECT_EQ(TRegonClient::ExtractEnvelope(S("x<s:Envelope a=\"1\"><b/></s:Envelope>y</s:Envelope >z")),
              S("<s:Envelope a=\"1\"><b/></s:Envelope>y</s:Envelope >"));
    const QList<TRegonEntity> two = TRegonClient::ParseSearchResult(
        S("<root><dane><Regon>1</Regon></dane><dane/><dane x=\"1\"><Nazwa>B</Nazwa></dane ></root>"));
    // Three dane elements give two entities, because the self-closed one is skipped. The last one
    // counts although it has no Regon.
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].Regon, S("1"));
    EXPECT_EQ(two[1].Name, S("B"));
}

} // namespace
