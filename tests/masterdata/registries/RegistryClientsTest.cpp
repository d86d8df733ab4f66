// The registry clients against small local servers that answer as the registries do.
#include "masterdata/registries/CeidgClient.h"
#include "masterdata/registries/RegonClient.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"

#include "support/HttpTestServer.h"

#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Client failures arrive as ERegistryServiceError, hence the default. The checks compare whole
// messages, so a change of wording in a client has to be made here as well.
template <typename E = ERegistryServiceError>
QString Raised(const std::function<void()>& f)
{
    return test::Raised<E>(f);
}

// --- VAT list ---

TEST(VatWhiteListClient, SingleAndBatchAnswers)
{
    THttpTestServer server([](const httplib::Request& request, httplib::Response& response) {
        // The exact path also proves the cleaning: "PL 123-456-32-18" reaches this branch only
        // after the client has reduced it to ten digits.
        if (request.path == "/api/search/nip/1234563218") {
            // The account list mixes one number with a null and a blank text; only the number may
            // reach AccountNumbers.
            response.set_content(R"({"result":{"subject":{"name":"FIRMA SP. Z O.O.","nip":"1234563218",
                "statusVat":"Zwolniony","regon":"123456785","workingAddress":" DŁUGA 1, 00-001 WARSZAWA ",
                "registrationLegalDate":"2019-05-20","hasVirtualAccounts":"true",
                "accountNumbers":["61109010140000071219812874", null, "  "]},
                "requestId":"abc-1","requestDateTime":"05-03-2024 10:15:30"}})",
                                 "application/json");
        } else if (request.path == "/api/search/nip/5260250995") {
            // A null subject is a proper answer that means not found; the request identifier still
            // has to be read from it.
            response.set_content(R"({"result":{"subject":null,"requestId":"abc-2","requestDateTime":"2024-03-05"}})",
                                 "application/json");
        } else if (request.path.rfind("/api/search/nips/", 0) == 0) {
            // The three requested numbers meet three situations: a subject whose own nip differs
            // from the identifier, an entry with an error in place of subjects, and a number the
            // answer does not mention.
            response.set_content(R"({"result":{"entries":[
                {"identifier":"PL1234563218","subjects":[{"name":"A","statusVat":"Czynny","nip":"9999999999"}]},
                {"identifier":"5260250995","error":{"code":"WL-113","message":""}}],
                "requestId":"b-1","requestDateTime":"05-03-2024 10:15:30"}})",
                                 "application/json");
        } else {
            response.status = 400;
            response.set_content(R"({"code":"WL-112","message":"Nieprawidłowy NIP"})", "application/json");
        }
    });
    TVatWhiteListClient client(server.Url(S("")));
    // The client adds the closing slash to its address itself, while the static BuildUrl is given
    // an address that already has one.
    EXPECT_TRUE(client.BaseUrl().endsWith(u'/'));
    EXPECT_EQ(TVatWhiteListClient::BuildUrl(S("https://x/"), S("1234563218"), QDate(2024, 3, 5)),
              S("https://x/api/search/nip/1234563218?date=2024-03-05"));

    const TVatWhiteListEntry found = client.SearchByNip(S("PL 123-456-32-18"), QDate(2024, 3, 5));
    EXPECT_TRUE(found.Found);
    EXPECT_EQ(found.Status, vlsExempt);
    EXPECT_EQ(found.WorkingAddress, S("DŁUGA 1, 00-001 WARSZAWA"));
    EXPECT_FALSE(found.HasVirtualAccounts);  // a text "true" is not a JSON true
    EXPECT_EQ(found.AccountNumbers, QStringList{S("61109010140000071219812874")});
    EXPECT_EQ(found.RegistrationLegalDate, QDate(2019, 5, 20));
    // The service writes the day first, so 05-03-2024 is 5 March and not 3 May.
    EXPECT_EQ(found.RequestDateTime, QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30)));
    // This is the day that was asked about, not a field of the answer.
    EXPECT_EQ(found.CheckDate, QDate(2024, 3, 5));

    const TVatWhiteListEntry none = client.SearchByNip(S("5260250995"), QDate(2024, 3, 5));
    EXPECT_FALSE(none.Found);
    EXPECT_EQ(none.Status, vlsNotFound);
    EXPECT_EQ(none.RequestId, S("abc-2"));
    EXPECT_FALSE(none.RequestDateTime.isValid());  // "2024-03-05" is not the service's time form

    // The number matches no scripted path and gets status 400; the message joins the text and code
    // found in the JSON body.
    EXPECT_EQ(Raised([&] { client.SearchByNip(S("1111111111"), QDate(2024, 3, 5)); }),
              S("Wykaz podatników VAT (MF): Nieprawidłowy NIP (WL-112)"));

    const QList<TVatWhiteListEntry> batch =
        client.SearchByNips({S("1234563218"), S("5260250995"), S("1010000002")}, QDate(2024, 3, 5));
    // There is one result for each requested number, in the order of the request, so a caller can
    // pair them by position.
    ASSERT_EQ(batch.size(), 3);
    EXPECT_EQ(batch[0].Status, vlsActive);
    EXPECT_EQ(batch[0].Nip, S("1234563218"));  // the requested NIP stays
    // The service's message is empty, so the code alone makes the text. The error stays in its own
    // entry and does not spoil the rest of the batch.
    EXPECT_EQ(batch[1].Error, S("błąd WL-113"));
    EXPECT_EQ(batch[2].Error, S("brak wyniku dla tego numeru w odpowiedzi."));

    const int before = int(server.Requests().size());
    QStringList many;
    // The limit counts list items, not distinct numbers: 31 copies of one NIP are refused. The
    // client does not split the list, and the unchanged request count shows that nothing was sent.
    for (int i = 0; i < 31; ++i)
        many << S("1234563218");
    EXPECT_EQ(Raised([&] { client.SearchByNips(many, QDate(2024, 3, 5)); }),
              S("Wykaz podatników VAT (MF): zapytanie zbiorcze obejmuje najwyżej 30 numerów NIP."));
    EXPECT_EQ(server.Requests().size(), before);
}

TEST(VatWhiteListClient, InvalidAnswers)
{
    const QString prefix = S("Nieprawidłowa odpowiedź usługi Wykaz podatników VAT (MF): ");
    // Each body passes one check more than the one before: it is not an object, it has no result,
    // its subject is not an object.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "oczekiwano obiektu JSON."},
        {"{}", "brak wyniku (result)."},
        {R"({"result":{"subject":"x"}})", "dane podmiotu (subject) nie są obiektem."},
    };
    for (const auto& [body, reason] : cases)
        EXPECT_EQ(Raised([&] { TVatWhiteListClient::ParseResponse(S(body), S("1"), QDate()); }), prefix + S(reason));
    EXPECT_EQ(Raised([] { TVatWhiteListClient::ParseBatchResponse(S(R"({"result":{}})"), {}, QDate()); }),
              prefix + S("brak listy wyników (entries)."));
    EXPECT_EQ(TVatWhiteListClient::ParseError(S(R"({"message":"X","code":"Y"})")), S("X (Y)"));
    // A body that is not JSON, such as a proxy's error page, gives an empty text instead of an
    // exception.
    EXPECT_EQ(TVatWhiteListClient::ParseError(S("<html/>")), QString());
}

// --- CEIDG ---

TEST(CeidgClient, ChoosesTheEntryAndMapsErrors)
{
    // The answer depends on the path and the nip parameter. A partner search sends nip_sc instead,
    // so nip is empty there and the path alone decides.
    THttpTestServer server([](const httplib::Request& request, httplib::Response& response) {
        const std::string nip = request.get_param_value("nip");
        if (request.path == "/api/ceidg/v3/firma" && nip == "1234563218") {
            // The removed entry comes first and started later, so neither position nor date alone
            // would pick the right one; the status has to be weighed before the date.
            response.set_content(R"({"firma":[
                {"id":"a","nazwa":"Stara","status":"WYKRESLONY","dataRozpoczecia":"2010-01-01"},
                {"id":"b","nazwa":"Aktywna","status":"aktywny","dataRozpoczecia":"2005-01-01",
                 "wlasciciel":{"imie":"Jan","nazwisko":"Nowak","nip":"1234563218","nipUchylony":"TRUE"},
                 "adresDzialalnosci":{"ulica":"Długa","budynek":"5","kod":"20-001","miasto":"Lublin"},
                 "spolki":[{"nip":"5260250995"},{"nip":""}],
                 "zakazy":[{"typ":"zakaz","opis":"opis","okres":"2 lata","dataUprawomocnienia":"2020-01-02"}],
                 "pkdGlowny":{"kod":"47.11.Z"}}]})",
                                 "application/json");
        } else if (request.path == "/api/ceidg/v3/firma" && nip == "5260250995") {
            // Status 204 has no body; the client must take it as no entry and not as broken JSON.
            response.status = 204;
        } else if (request.path == "/api/ceidg/v3/firmy") {
            // The number 5 is not an object and is skipped, while the removed partner stays in the
            // list: two results out of three items.
            response.set_content(R"({"firmy":[{"nazwa":"A"},{"nazwa":"B","status":"WYKRESLONY"},5]})",
                                 "application/json");
        } else if (nip == "1010000002") {
            response.status = 400;
            response.set_content(R"({"code":"NIEPOPRAWNY_NUMER_NIP","message":"bad"})", "application/json");
        } else {
            response.status = 500;
            response.set_content("<html>awaria</html>", "text/html");
        }
    });
    // A token of spaces is refused by the constructor, so a client without a usable token never
    // exists.
    EXPECT_EQ(Raised([] { TCeidgClient(S("  ")); }), S("Brak tokenu usługi CEIDG (Hurtownia Danych CEIDG)."));
    TCeidgClient client(S(" tajny-token "), server.Url());

    const TCeidgEntry entry = client.SearchByNip(S("1234563218"));
    EXPECT_EQ(entry.Id, S("b"));  // the active entry wins over a later removed one
    // The status is stored in upper case, whatever case the service used.
    EXPECT_EQ(entry.Status, S("AKTYWNY"));
    // The text "TRUE" counts as true here, unlike the virtual accounts flag of the VAT list, which
    // has to be a JSON true.
    EXPECT_TRUE(entry.NipRevoked);
    EXPECT_FALSE(entry.NipInvalidated);
    // The partnership with an empty NIP is left out.
    EXPECT_EQ(entry.PartnershipNips, QStringList{S("5260250995")});
    EXPECT_EQ(entry.Bans.size(), 1);
    EXPECT_EQ(entry.MainPkd, S("47.11.Z"));
    EXPECT_EQ(entry.Address.Line1(), S("Długa 5"));
    EXPECT_EQ(server.Requests().last().Header("Authorization"), S("Bearer tajny-token"));

    const TCeidgEntry none = client.SearchByNip(S("5260250995"));
    EXPECT_FALSE(none.Found);
    // Even without an entry the result carries the number that was asked for.
    EXPECT_EQ(none.Nip, S("5260250995"));

    const QList<TCeidgEntry> partners = client.SearchPartners(S("1234563218"));
    EXPECT_EQ(partners.size(), 2);
    EXPECT_TRUE(server.Requests().last().Path.endsWith(S("nip_sc=1234563218&limit=50")));

    EXPECT_EQ(Raised([&] { client.SearchByNip(S("1010000002")); }),
              S("CEIDG (Hurtownia Danych CEIDG): nieprawidłowy numer NIP (NIEPOPRAWNY_NUMER_NIP)."));
    // The HTML body holds no code or message, so the text falls back to the status and its reason
    // phrase.
    EXPECT_EQ(Raised([&] { client.SearchByNip(S("1100000000")); }),
              S("CEIDG (Hurtownia Danych CEIDG): błąd HTTP 500 (Internal Server Error)."));

    // Ties: two removed entries pick the later start; two active with one start keep the first.
    EXPECT_EQ(TCeidgClient::ParseResponse(S(R"({"firma":[{"id":"1","status":"WYKRESLONY","dataRozpoczecia":"2001-01-01"},
        {"id":"2","status":"WYKRESLONY","dataRozpoczecia":"2003-01-01"}]})")).Id, S("2"));
    EXPECT_EQ(TCeidgClient::ParseResponse(S(R"({"firma":[{"id":"1","status":"AKTYWNY","dataRozpoczecia":"2001-01-01"},
        {"id":"2","status":"AKTYWNY","dataRozpoczecia":"2001-01-01"}]})")).Id, S("1"));
    // A null list and a blank body both mean no entry, but an object where the array belongs is a
    // malformed answer and raises an error.
    EXPECT_FALSE(TCeidgClient::ParseResponse(S(R"({"firma":null})")).Found);
    EXPECT_FALSE(TCeidgClient::ParseResponse(S("  ")).Found);
    EXPECT_EQ(Raised([] { TCeidgClient::ParseResponse(S(R"({"firma":{}})")); }),
              S("Nieprawidłowa odpowiedź usługi CEIDG (Hurtownia Danych CEIDG): lista wpisów (firma) nie jest tablicą."));
    // For 429 the text is fixed and the reason phrase is not used; for 503 the message from the
    // body is placed inside the text.
    EXPECT_EQ(TCeidgClient::ErrorMessage(429, S("Too Many"), QString()),
              S("CEIDG (Hurtownia Danych CEIDG): przekroczono limit zapytań (1000 na godzinę) - spróbuj ponownie później."));
    EXPECT_EQ(TCeidgClient::ErrorMessage(503, S("x"), S(R"({"message":"przerwa"})")),
              S("CEIDG (Hurtownia Danych CEIDG): usługa jest chwilowo niedostępna - przerwa. Spróbuj ponownie później."));
}

// --- VIES ---

TEST(ViesClient, AnswersRetriesAndErrors)
{
    // Declared before the server because the handler refers to it: locals are destroyed in reverse
    // order, so the counter outlives the server.
    int call = 0;
    THttpTestServer server;
    server.SetHandler([&call](const httplib::Request&, httplib::Response& response) {
        ++call;
        // The first three requests are told to wait, so the fourth attempt gets the answer.
        if (call <= 3) {
            response.status = 429;
            response.set_content("<html>busy</html>", "text/html");
            return;
        }
        response.set_content(R"({"countryCode":"de","vatNumber":"123456789","valid":true,"name":"---",
            "address":"Straße 1\n\n  Berlin  \r\n","requestIdentifier":"WAPIAAAA","requestDate":"2024-03-05T10:00:00Z"})",
                             "application/json");
    });
    TViesClient client(server.Url(S("/vies")));
    QList<int> waits;
    // Replaces the real pause: the test runs without waiting and can read the planned delays.
    client.Sleep = [&waits](int ms) { waits << ms; };
    const TViesResult result = client.CheckVat(S("DE"), S("123456789"), S("PL"), S("1234563218"));
    EXPECT_TRUE(result.Valid);
    EXPECT_EQ(result.CountryCode, S("DE"));
    // A name of dashes means that the state does not disclose it, and the client turns it into an
    // empty text.
    EXPECT_EQ(result.Name, QString());
    // Each address line is trimmed, blank ones are dropped and the rest are joined with CR LF.
    EXPECT_EQ(result.Address, S("Straße 1\r\nBerlin"));
    EXPECT_EQ(result.RequestIdentifier, S("WAPIAAAA"));
    // The delay grows by 500 ms with each failed attempt: three pauses between four attempts.
    EXPECT_EQ(waits, (QList<int>{500, 1000, 1500}));
    const TRecordedRequest last = server.Requests().last();
    // Compares the exact bytes of the body, so the order of the fields and the compact form are
    // fixed too.
    EXPECT_EQ(QString::fromUtf8(last.Body), S(R"({"countryCode":"DE","vatNumber":"123456789",)"
                                              R"("requesterMemberStateCode":"PL","requesterNumber":"1234563218"})"));
    EXPECT_TRUE(last.Path.endsWith(S("/vies/check-vat-number")));

    // Still busy after four attempts: the HTTP error.
    call = -10;
    // Starting from -10, four attempts raise the counter only to -6, so each of them is answered
    // with 429.
    waits.clear();
    EXPECT_EQ(Raised([&] { client.CheckVat(S("DE"), S("1"), {}, {}); }),
              S("Usługa VIES (Komisja Europejska) zwróciła błąd 429 (Too Many Requests)."));
    // No pause follows the last attempt, since nothing is tried after it.
    EXPECT_EQ(waits.size(), 3);

    EXPECT_EQ(TViesClient::BuildRequest(S("FR"), S("Ä1"), S("PL"), QString()),
              S(R"({"countryCode":"FR","vatNumber":"\u00c41"})"));
    EXPECT_EQ(Raised([] { TViesClient::ParseResponse(S(R"({"userError":"INVALID_INPUT"})")); }),
              S("VIES (Komisja Europejska): nieprawidłowy kod kraju lub numer VAT."));
    // The code INVALID together with valid = false is a normal negative answer; only other codes,
    // such as INVALID_INPUT above, raise an error.
    EXPECT_FALSE(TViesClient::ParseResponse(S(R"({"userError":"INVALID","valid":false})")).Valid);
    // The text "true" is not accepted: a guess here could report an unchecked number as valid.
    EXPECT_EQ(Raised([] { TViesClient::ParseResponse(S(R"({"valid":"true"})")); }),
              S("Nieprawidłowa odpowiedź usługi VIES (Komisja Europejska): brak informacji o ważności numeru (valid)."));
    EXPECT_EQ(Raised([] { TViesClient::ParseResponse(S(R"({"errorWrappers":[{"error":"MS_UNAVAILABLE"}]})")); }),
              S("VIES (Komisja Europejska): rejestr VAT państwa członkowskiego jest chwilowo niedostępny - spróbuj "
                "później (wynik nie oznacza, że numer jest nieważny)."));
    // The code arrives in lower case and is still recognised as a reason to try again.
    EXPECT_TRUE(TViesClient::IsBusyError(TViesClient::ResponseErrorCode(
        S(R"({"errorWrappers":[{"error":"ms_max_concurrent_req"}]})"))));
    EXPECT_EQ(TViesClient::ErrorText(S("X1"), S(" opis ")), S("opis (X1)"));
    // Without a description the code stands alone, in upper case.
    EXPECT_EQ(TViesClient::ErrorText(S("x1"), QString()), S("błąd X1."));
}

// --- REGON ---

QString Soap(const QString& operation, const QString& result)
{
    // The result is itself XML carried as text, so it is escaped once more. A name written as
    // "FIRMA &amp; SYN" travels as "FIRMA &amp;amp; SYN", and the client has to decode it twice.
    return S("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><") + operation
        + S("Response xmlns=\"http://CIS/BIR/PUBL/2014/07\"><") + operation + S("Result>") + result.toHtmlEscaped()
        + S("</") + operation + S("Result></") + operation + S("Response></s:Body></s:Envelope>");
}

TEST(RegonClient, SessionsSearchesAndReports)
{
    // The handler reads both variables at each request, so the test changes the server's behaviour
    // by assigning to them between calls.
    QString searchResult;
    bool failSearch = false;
    THttpTestServer server([&](const httplib::Request& request, httplib::Response& response) {
        const QString body = QString::fromStdString(request.body);
        // The transport wraps the SOAP answer in a multipart frame, as the real service does.
        auto answer = [&response](const QString& soap) {
            response.set_content(("--uuid\r\nContent-Type: application/xop+xml\r\n\r\n" + soap + "\r\n--uuid--").toStdString(),
                                 "multipart/related");
        };
        // Login and logout are matched before failSearch is looked at, so the simulated failure
        // hits only searches and reports. The key "zly" receives an empty session identifier,
        // which is how a rejection looks.
        if (body.contains(S("<ns:Zaloguj>")))
            answer(Soap(S("Zaloguj"), body.contains(S(">zly<")) ? QString() : S("sesja-1")));
        else if (body.contains(S("<ns:Wyloguj>")))
            answer(Soap(S("Wyloguj"), S("true")));
        else if (failSearch) {
            response.status = 500;
            response.set_content("<s:Envelope><s:Body><s:Fault><s:Reason><s:Text xml:lang=\"pl\">Błąd wewnętrzny"
                                 "</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>",
                                 "application/soap+xml");
        } else if (body.contains(S("DanePobierzPelnyRaport")))
            answer(Soap(S("DanePobierzPelnyRaport"),
                        S("<root><dane><praw_dataRozpoczeciaDzialalnosci>2001-02-03</praw_dataRozpoczeciaDzialalnosci>"
                          "</dane></root>")));
        else
            answer(Soap(S("DaneSzukajPodmioty"), searchResult));
    });

    // A missing key has its own message, different from the one for a key that the service
    // rejects.
    EXPECT_EQ(Raised([] { TRegonClient(QString()).SearchByNip(S("1234563218")); }),
              S("Nie podano klucza użytkownika usługi REGON (GUS BIR) - klucz wydaje GUS."));

    TRegonClient client(S("klucz"), server.Url(S("/bir")));
    // The second record holds only error code 4; it adds no entity and raises nothing, while code
    // 7 further down fails the whole search.
    searchResult = S("<root><dane><Regon>123456785</Regon><Nip>1234563218</Nip><Nazwa>FIRMA &amp; SYN</Nazwa>"
                     "<Typ>P</Typ><SilosID>6</SilosID><Ulica>ul. Długa</Ulica><NrNieruchomosci>5</NrNieruchomosci>"
                     "<Miejscowosc>Lublin</Miejscowosc><MiejscowoscPoczty/></dane>"
                     "<dane><ErrorCode>4</ErrorCode></dane></root>");
    const QList<TRegonEntity> found = client.SearchByNip(S("PL1234563218"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].Name, S("FIRMA & SYN"));
    EXPECT_EQ(found[0].Address.Line1(), S("ul. Długa 5"));
    QList<TRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3);  // log in, search, log out
    // The login cannot send a session header, because the session comes from its answer; the
    // search sends it as sid, and the logout names it in the body.
    EXPECT_FALSE(requests[0].HasHeader("sid"));
    EXPECT_EQ(requests[1].Header("sid"), S("sesja-1"));
    EXPECT_EQ(requests[1].Header("Content-Type"), S("application/soap+xml; charset=utf-8"));
    EXPECT_TRUE(QString::fromUtf8(requests[1].Body).contains(S("<dat:Nip>1234563218</dat:Nip>")));
    EXPECT_TRUE(QString::fromUtf8(requests[2].Body).contains(S("<ns:pIdentyfikatorSesji>sesja-1<")));

    // This takes a separate report query, since the search result has no start date.
    EXPECT_EQ(client.GetStartDate(found[0]), QDate(2001, 2, 3));
    TRegonEntity farmer = found[0];
    farmer.EntityType = S("F");
    farmer.SilosId = 5;
    const int before = int(server.Requests().size());
    // For this type and silo no query is made: the date is invalid and the request count stays the
    // same.
    EXPECT_FALSE(client.GetStartDate(farmer).isValid());
    EXPECT_EQ(server.Requests().size(), before);

    // The Polish message is present but empty, so the English one is used.
    searchResult = S("<root><dane><ErrorCode>7</ErrorCode><ErrorMessagePl></ErrorMessagePl>"
                     "<ErrorMessageEn>Bad request</ErrorMessageEn></dane></root>");
    EXPECT_EQ(Raised([&] { client.SearchByNip(S("1234563218")); }),
              S("Usługa REGON (GUS BIR) zgłosiła błąd 7: Bad request"));

    // A failed query still logs out.
    failSearch = true;
    const int beforeFailure = int(server.Requests().size());
    // The reason text is taken out of the SOAP fault and added after the HTTP status.
    EXPECT_EQ(Raised([&] { client.SearchByNip(S("1234563218")); }),
              S("Usługa REGON (GUS BIR) zwróciła błąd 500 (Internal Server Error): Błąd wewnętrzny"));
    requests = server.Requests();
    // The three requests are login, failed search and logout. The logout must not hide the search
    // error, which is the one the caller sees.
    EXPECT_EQ(requests.size(), beforeFailure + 3);
    EXPECT_TRUE(QString::fromUtf8(requests.last().Body).contains(S("<ns:Wyloguj>")));

    // A rejected key: no logout.
    TRegonClient rejected(S("zly"), server.Url(S("/bir")));
    const int beforeRejected = int(server.Requests().size());
    EXPECT_EQ(Raised([&] { rejected.SearchByNip(S("1234563218")); }),
              S("Usługa REGON (GUS BIR) odrzuciła klucz użytkownika - sprawdź klucz wydany przez GUS."));
    // Only the login was sent: without a session there is nothing to search with or to close.
    EXPECT_EQ(server.Requests().size(), beforeRejected + 1);

    QStringList many;
    // One number over the limit of 20. As with the VAT list, the client refuses and leaves the
    // splitting to its caller; the registry service cuts its batches to this size.
    for (int i = 0; i < 21; ++i)
        many << S("1234563218");
    EXPECT_EQ(Raised([&] { client.SearchByNips(many); }),
              S("REGON (GUS BIR): zapytanie zbiorcze obejmuje najwyżej 20 numerów NIP."));
}

TEST(RegonClient, EnvelopeAndElementText)
{
    EXPECT_EQ(Raised([] { TRegonClient::ExtractEnvelope(S("brak")); }),
              S("Nieprawidłowa odpowiedź usługi REGON (GUS BIR): brak koperty SOAP."));
    // The opening tag is there but the closing one is not, so a truncated answer gets a message
    // different from one with no envelope at all.
    EXPECT_EQ(Raised([] { TRegonClient::ExtractEnvelope(S("<s:Envelope><a/>")); }),
              S("Nieprawidłowa odpowiedź usługi REGON (GUS BIR): niepełna koperta SOAP."));
    // The envelope may come without a namespace prefix, and the text around it, such as multipart
    // frame lines, is cut off.
    EXPECT_EQ(TRegonClient::ExtractEnvelope(S("x<Envelope>a</Envelope>y")), S("<Envelope>a</Envelope>"));
    // The flag tells an empty element from an absent one, as the returned text is empty in both
    // cases.
    bool found = false;
    EXPECT_EQ(TRegonClient::ElementText(S("<a:X attr=\"1\">1 &lt; 2</a:X>"), S("X"), found), S("1 < 2"));
    EXPECT_TRUE(found);
    EXPECT_EQ(TRegonClient::ElementText(S("<X/>"), S("X"), found), QString());
    EXPECT_TRUE(found);
    // The tag name has to match as a whole; X must not be found at the start of XY.
    TRegonClient::ElementText(S("<XY>1</XY>"), S("X"), found);
    EXPECT_FALSE(found);
    // The type is trimmed and compared without regard to case; an unknown type gives an empty
    // report name.
    EXPECT_EQ(TRegonClient::StartDateReport(S(" f "), 1), S("BIR11OsFizycznaDzialalnoscCeidg"));
    EXPECT_EQ(TRegonClient::StartDateReport(S("X"), 1), QString());
    EXPECT_FALSE(TRegonClient::ParseStartDate(S("<dane><ErrorCode>4</ErrorCode></dane>")).isValid());
}

}  // namespace
