// The KSeF REST client: errors, wire forms and the operations against the fake KSeF.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefHttpTransport.h"
#include "support/FakeKsef.h"
#include "support/KsefTestFiles.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <httplib.h>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

namespace vendaro {
namespace {

using test::Raised;

// Makes an answer without any server, so the error table can be checked on its own. A retryAfter
// of 0 stands for an answer that names no waiting time.
TKsefHttpResponse Response(int status, const char* body, int retryAfter = 0)
{
    TKsefHttpResponse r;
    r.StatusCode = status;
    r.Body = body;
    r.RetryAfter = retryAfter;
    return r;
}

TEST(KsefApiErrorTest, ErrorFromResponseTable)
{
    // RateLimit says whether the error must be of the derived rate limit type and not just carry
    // the code 429.
    struct TCase {
        TKsefHttpResponse Response;
        QString Message;
        int Code;
        QString Details;
        bool RateLimit;
    };
    // Two entries show how they are merged: the code is taken from the first, 21401, the
    // descriptions are joined, and the details of both form one list. The bare number 7 becomes
    // text.
    const char* twoDetails = R"J({"exception":{"exceptionDetailList":[
        {"exceptionCode":21401,"exceptionDescription":"Pierwszy","details":["a"]},
        {"exceptionCode":21405,"exceptionDescription":"Drugi","details":["b", 7]}]}})J";
    // The status picks the opening sentence and the body adds to it. A 429 keeps code 429 although
    // its body says 21405, an HTML body adds nothing, "detail" wins over "title", and a 403 joins
    // its error list with the description of the status.
    const TCase cases[] = {
        {Response(401, ""), QStringLiteral("Brak uwierzytelnienia w KSeF lub token dostępu wygasł."), 0, {}, false},
        {Response(429, R"J({"exception":{"exceptionDetailList":[{"exceptionCode":21405,"exceptionDescription":"Za dużo żądań"}]}})J", 30),
         QStringLiteral("Przekroczono limit zapytań do KSeF - spróbuj ponownie za 30 s. Za dużo żądań"), 429, {}, true},
        {Response(429, ""), QStringLiteral("Przekroczono limit zapytań do KSeF - spróbuj ponownie później."), 429, {}, true},
        {Response(400, twoDetails), QStringLiteral("KSeF odrzucił żądanie: Pierwszy; Drugi (a; b; 7)"), 21401,
         QStringLiteral("a; b; 7"), false},
        {Response(502, "<html>Bad gateway</html>"),
         QStringLiteral("Błąd serwera KSeF (HTTP 502) - spróbuj ponownie później."), 0, {}, false},
        {Response(409, R"J({"title":"Konflikt"})J"), QStringLiteral("KSeF zwrócił błąd HTTP 409: Konflikt"), 0, {}, false},
        {Response(404, R"J({"title":"T","detail":"D"})J"), QStringLiteral("Nie znaleziono zasobu w KSeF: D"), 0, {}, false},
        {Response(403, R"J({"errors":[{"code":7,"description":"Brak"}],"status":{"description":"Stan","details":["x"]}})J"),
         QStringLiteral("Brak uprawnień w KSeF do tej operacji: Brak; Stan (x)"), 7, QStringLiteral("x"), false},
        {Response(410, "{}"), QStringLiteral("Operacja w KSeF jest już niedostępna (wygasła)."), 0, {}, false},
    };
    for (const TCase& c : cases) {
        const auto e = TKsefApiClient::ErrorFromResponse(c.Response);
        EXPECT_EQ(e->Message(), c.Message);
        EXPECT_EQ(e->HttpStatus, c.Response.StatusCode);
        EXPECT_EQ(e->Code, c.Code);
        EXPECT_EQ(e->Details, c.Details);
        // The error is returned through a base pointer, so the cast finds out its real type;
        // callers that catch the rate limit separately rely on that type.
        auto* limit = dynamic_cast<EKsefRateLimit*>(e.get());
        EXPECT_EQ(limit != nullptr, c.RateLimit) << c.Message.toStdString();
        if (limit) {
            EXPECT_EQ(limit->RetryAfter, c.Response.RetryAfter);
        }
    }
}

TEST(KsefApiErrorTest, DateTimesOnTheWire)
{
    // Blank text gives an invalid date without an exception, unlike text that is not a date, which
    // throws below.
    EXPECT_FALSE(TKsefApiClient::ParseDateTime(QStringLiteral("  ")).isValid());
    const QDateTime utc(QDate(2026, 1, 15), QTime(10, 20, 30), Qt::UTC);
    EXPECT_EQ(TKsefApiClient::ParseDateTime(QStringLiteral("2026-01-15T10:20:30Z")), utc);
    EXPECT_EQ(TKsefApiClient::ParseDateTime(QStringLiteral("2026-01-15T10:20:30.5Z")), utc.addMSecs(500));
    // Seven decimals are cut to milliseconds, .1234567 to 123, and the offset is taken off:
    // 10:20:30 at +01:00 is 09:20:30 UTC.
    EXPECT_EQ(TKsefApiClient::ParseDateTime(QStringLiteral("2026-01-15T10:20:30.1234567+01:00")),
              utc.addSecs(-3600).addMSecs(123));
    // A time without a zone is read as UTC, not as the local time of the computer.
    EXPECT_EQ(TKsefApiClient::ParseDateTime(QStringLiteral("2026-01-15T10:20:30")), utc);
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseDateTime(QStringLiteral("wczoraj")); }),
              QStringLiteral("Nieprawidłowa odpowiedź serwera KSeF: nieprawidłowa data \"wczoraj\"."));
    // The milliseconds are written even when they are zero.
    EXPECT_EQ(TKsefApiClient::FormatDateTime(QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC)),
              QStringLiteral("2026-01-15T00:00:00.000Z"));
}

TEST(KsefApiErrorTest, JsonBodiesArePureAsciiInMemberOrder)
{
    TKsefJson body = TKsefJson::object();
    // The members go in as z, a, amount, ok and must come out in that order, not sorted. The text
    // mixes Polish letters, a quote, a backslash, a slash, a tab and control characters to cover
    // the escaping.
    body["z"] = "żółć \"x\"\\/\t\x01\x7f";
    body["a"] = 1;
    body["amount"] = 100.0;
    body["ok"] = true;
    EXPECT_EQ(KsefJsonText(body),
              QStringLiteral("{\"z\":\"\\u017C\\u00F3\\u0142\\u0107 \\\"x\\\"\\\\/\\t\\u0001\x7f\",\"a\":1,\"amount\":100.0,\"ok\":true}"));
    // Three cases: a full payment with untidy text, no payment, and a payment without a currency.
    // Create trims and capitalises the number and the currency; without a payment the currency is
    // dropped, and with one a missing currency becomes PLN.
    std::vector<TKsefCollectiveIdInvoice> invoices{
        TKsefCollectiveIdInvoice::Create(QStringLiteral(" 5260250274-20260101-ABC "), true, Money::Parse(u"123.45"), QStringLiteral("eur"), QStringLiteral(" opis ")),
        TKsefCollectiveIdInvoice::Create(QStringLiteral("x"), false, Money::FromInt(5), QStringLiteral("usd"), QStringLiteral(" ")),
        TKsefCollectiveIdInvoice::Create(QStringLiteral("y"), true, Money::FromInt(100), QString(), QString())};
    EXPECT_EQ(invoices[2].CurrencyCode, QStringLiteral("PLN"));
    EXPECT_TRUE(invoices[1].CurrencyCode.isEmpty());
    // Members without a value are left out and not sent as null: the second invoice has neither
    // payment nor description. The amount is a JSON number, 123.45, not a text.
    EXPECT_EQ(TKsefApiClient::CollectiveIdJson(invoices),
              QStringLiteral("{\"invoices\":[{\"ksefNumber\":\"5260250274-20260101-ABC\",\"payment\":{\"amount\":123.45,\"currency\":\"EUR\"},\"description\":\"opis\"},"
                             "{\"ksefNumber\":\"X\"},{\"ksefNumber\":\"Y\",\"payment\":{\"amount\":100.0,\"currency\":\"PLN\"}}]}"));
}

TEST(KsefApiErrorTest, RecordHelpers)
{
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient(QStringLiteral("  "), nullptr); }),
              QStringLiteral("Klient KSeF wymaga adresu API środowiska."));
    // Spaces and closing slashes go, so that a path beginning with a slash can be appended without
    // doubling it.
    EXPECT_EQ(TKsefApiClient(QStringLiteral(" https://host/v2/// "), nullptr).BaseUrl(), QStringLiteral("https://host/v2"));

    // The country prefix, dashes and spaces are removed, in either letter case. PL in the middle,
    // as in the next line, is no prefix and stays.
    const TKsefContextIdentifier id = TKsefContextIdentifier::FromNip(QStringLiteral(" pl 526-025-02 74 "));
    EXPECT_EQ(id.Value, QStringLiteral("5260250274"));
    EXPECT_EQ(TKsefContextIdentifier::FromNip(QStringLiteral("12PL34")).Value, QStringLiteral("12PL34"));
    EXPECT_TRUE(TKsefContextIdentifier::FromNip(QStringLiteral("  ")).IsEmpty());

    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    // Makes a key valid from the first day of the given month, with the month as its identifier.
    // Leaving out the end gives an invalid date, which Find treats as no end.
    auto key = [&](int month, int usages, const QDateTime& to = {}) {
        TKsefPublicKey k;
        k.Certificate = "der";
        k.ValidFrom = QDateTime(QDate(2026, month, 1), QTime(0, 0), Qt::UTC);
        k.ValidTo = to;
        k.Usages = usages;
        k.PublicKeyId = QString::number(month);
        return k;
    };
    // Seen from 1 May, the first key has expired and the other three can serve. The two from March
    // are newer than the one from January, and between them the earlier in the list is taken,
    // which the two usages prove.
    std::vector<TKsefPublicKey> keys{key(1, kkuKsefTokenEncryption, now.addDays(-1)), key(1, kkuKsefTokenEncryption),
                                     key(3, kkuKsefTokenEncryption | kkuSymmetricKeyEncryption), key(3, kkuKsefTokenEncryption)};
    TKsefPublicKey found;
    ASSERT_TRUE(TKsefPublicKey::Find(keys, kkuKsefTokenEncryption, now, found));
    EXPECT_EQ(found.PublicKeyId, QStringLiteral("3"));
    EXPECT_EQ(found.Usages, kkuKsefTokenEncryption | kkuSymmetricKeyEncryption);
    // When nothing fits, the key found before is emptied too, so a caller that ignores the answer
    // does not go on with the old one.
    EXPECT_FALSE(TKsefPublicKey::Find({keys[0]}, kkuKsefTokenEncryption, now, found));
    EXPECT_TRUE(found.IsEmpty());

    TKsefTokenInfo token;
    // A token without a value is not valid, whatever the margin.
    EXPECT_FALSE(token.IsValidFor(now, 60));
    token.SetValue(QStringLiteral("t"));
    token.ValidUntil = now.addSecs(59);
    // The second argument is a reserve in seconds: with 59 seconds left and 60 asked for the token
    // is already too old, with 61 it still serves.
    EXPECT_FALSE(token.IsValidFor(now, 60));
    token.ValidUntil = now.addSecs(61);
    EXPECT_TRUE(token.IsValidFor(now, 60));

    TKsefAuthStatus s;
    s.Description = QStringLiteral("Opis");
    // The colon appears only when both parts are there; either part alone is the whole message.
    EXPECT_EQ(s.Message(), QStringLiteral("Opis"));
    s.Details = QStringLiteral("Szczegóły");
    EXPECT_EQ(s.Message(), QStringLiteral("Opis: Szczegóły"));
    s.Description.clear();
    EXPECT_EQ(s.Message(), QStringLiteral("Szczegóły"));

    // The dot separates words and does not simply vanish, so "o.o." becomes "o o"; quotes go and
    // runs of spaces shrink to one.
    EXPECT_EQ(TKsefApiClient::CertificateName(QStringLiteral("  \"Żółw\"  Sp.  z o.o. ")), QStringLiteral("Żółw Sp z o o"));
    // A name with nothing usable in it falls back to a fixed one, so the result is not empty.
    EXPECT_EQ(TKsefApiClient::CertificateName(QStringLiteral("!!! ...")), QStringLiteral("Certyfikat KSeF"));
    // Polish letters are kept, as in the name above, but the é is dropped and not turned into e.
    EXPECT_EQ(TKsefApiClient::CertificateName(QStringLiteral("Café")), QStringLiteral("Caf"));
    // The input has 99 letters, a space and 5 more, 105 characters. Shortening must not leave the
    // space at the end, so exactly the 99 letters remain.
    const QString longName = QString(99, u'a') + QStringLiteral(" bbbbb");
    EXPECT_EQ(TKsefApiClient::CertificateName(longName), QString(99, u'a'));
}

TEST(KsefApiErrorTest, ParsersRefuseMalformedAnswers)
{
    const QString prefix = QStringLiteral("Nieprawidłowa odpowiedź serwera KSeF: ");
    // A zero time counts as a missing one, because the time is needed to encrypt the token when
    // signing in.
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseChallenge(QStringLiteral(R"J({"challenge":"c","timestampMs":0})J")); }),
              prefix + QStringLiteral("brak pola \"timestampMs\"."));
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseAuthStatus(QStringLiteral(R"J({"status":{}})J")); }),
              prefix + QStringLiteral("brak kodu stanu uwierzytelnienia."));
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseTokens(QStringLiteral(R"J({"accessToken":{"token":"a"}})J")); }),
              prefix + QStringLiteral("brak pola \"refreshToken\"."));
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseBatchSession(QStringLiteral(R"J({"referenceNumber":"r"})J")); }),
              prefix + QStringLiteral("brak adresów wysyłki części paczki."));
    // A list of parts is not enough: an entry without an address is refused while parsing, before
    // any upload begins.
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseBatchSession(QStringLiteral(R"J({"referenceNumber":"r","partUploadRequests":[{}]})J")); }),
              prefix + QStringLiteral("brak pola \"url\"."));
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseInvoiceMetadataPage(QStringLiteral(R"J({"invoices":["x"]})J")); }),
              prefix + QStringLiteral("nieprawidłowy element listy faktur."));
    EXPECT_EQ(Raised<Exception>([] { ParseJsonObject(QStringLiteral("[1]")); }),
              prefix + QStringLiteral("oczekiwano obiektu JSON."));
    // A fraction where a whole number is read is a malformed answer, not a crash.
    EXPECT_EQ(Raised<Exception>([] { TKsefApiClient::ParseSessionStatus(QStringLiteral(R"J({"status":{"code":200.5}})J")); }),
              prefix + QStringLiteral("nieprawidłowa liczba całkowita w polu \"code\"."));

    // Code 440 makes a duplicate only together with the number of the original invoice; the same
    // code alone, in the next check, does not.
    const auto status = TKsefApiClient::ParseInvoiceStatus(
        QStringLiteral(R"J({"status":{"code":440,"extensions":{"originalKsefNumber":"K"}}})J"));
    EXPECT_TRUE(status.IsDuplicate());
    EXPECT_FALSE(TKsefApiClient::ParseInvoiceStatus(QStringLiteral(R"J({"status":{"code":440}})J")).IsDuplicate());
    // Code 300 is a failure for an invoice, while for a session, as checked below, it is neither
    // success nor failure. The two kinds of status must not share one rule.
    EXPECT_TRUE(TKsefApiClient::ParseInvoiceStatus(QStringLiteral(R"J({"status":{"code":300}})J")).IsFailed());
    const auto session = TKsefApiClient::ParseSessionStatus(QStringLiteral(
        R"J({"status":{"code":300},"upo":{"pages":[{"referenceNumber":"U1"},{"downloadUrl":"x"}]}})J"));
    EXPECT_FALSE(session.IsSuccess() || session.IsFailed());
    // The second page has an address but no reference number and is dropped, as the reference is
    // what a page is downloaded by.
    ASSERT_EQ(session.UpoPages.size(), 1u);

    // The two invoices carry the date and the form code in the different shapes the parser has to
    // accept, the first with a time and an offset, the second as a bare date.
    const auto page = TKsefApiClient::ParseInvoiceMetadataPage(QStringLiteral(
        R"J({"hasMore":true,"invoices":[{"ksefNumber":"K1","issueDate":"2026-01-15T23:30:00+01:00","netAmount":0.03125,
            "grossAmount":0.09375,"vatAmount":123.45,"formCode":{"value":"fa"}},{"ksefNumber":"K2","issueDate":"2026-01-15",
            "formCode":{"systemCode":"FA (2)"}}]})J"));
    ASSERT_EQ(page.Invoices.size(), 2u);
    EXPECT_TRUE(page.HasMore);
    EXPECT_EQ(page.Invoices[0].IssueDate, QDate(2026, 1, 15));
    EXPECT_EQ(page.Invoices[1].IssueDate, QDate(2026, 1, 15));
    // Amounts are rounded to four places with halves going to the even digit: 0.03125 becomes
    // 0.0312, and 0.09375 below becomes 0.0938. Both values are exact in binary, so they are true
    // halves.
    EXPECT_EQ(page.Invoices[0].NetAmount, Money::Parse(u"0.0312"));
    EXPECT_EQ(page.Invoices[0].GrossAmount, Money::Parse(u"0.0938"));
    EXPECT_EQ(page.Invoices[0].VatAmount, Money::Parse(u"123.45"));
    // Either the short value, in any letter case, or the system code marks the invoice as FA.
    EXPECT_TRUE(page.Invoices[0].IsFaInvoice() && page.Invoices[1].IsFaInvoice());
    // The search ignores spaces around the number and its letter case; the result is a position
    // from zero, so K2 is 1.
    EXPECT_EQ(TKsefInvoiceMetadata::IndexOfKsefNumber(page.Invoices, QStringLiteral(" k2 ")), 1);

    QString token;
    // An amount without a currency is still a payment and its currency stays empty, while an
    // amount given as text, as in the second entry, is taken as no payment.
    const auto ids = TKsefApiClient::ParseCollectiveIdInvoices(
        QStringLiteral(R"J({"invoices":[{"ksefNumber":"k","payment":{"amount":12.5}},{"ksefNumber":"m","payment":{"amount":"1"}}]})J"), token);
    EXPECT_TRUE(ids[0].HasPayment);
    EXPECT_TRUE(ids[0].CurrencyCode.isEmpty());
    EXPECT_EQ(ids[0].Amount, Money::Parse(u"12.5"));
    EXPECT_FALSE(ids[1].HasPayment);
    // A limit missing from the answer reads as 0, so callers must not take 0 for a limit that KSeF
    // has stated.
    EXPECT_EQ(TKsefApiClient::ParseContextLimits(QStringLiteral("{}")).CollectiveIdMaxInvoices, 0);
}

// --- against the fake KSeF ---

class KsefApiFakeTest : public ::testing::Test {
protected:
    // Declared before the client, because the client's initialiser asks the fake for its address.
    test::TFakeKsef Fake;
    TKsefApiClient Client{Fake.BaseUrl(), nullptr};

    QString Login() { return LoginTokens().AccessToken.Value(); }

    // Signs in fully with a KSeF token: fetches the public keys, takes a challenge, sends the
    // encrypted token, checks the status and exchanges the temporary token for access and refresh
    // tokens. The checks are EXPECT, as the fatal ones cannot stand in a function that returns a
    // value.
    TKsefTokens LoginTokens()
    {
        const auto keys = Client.GetPublicKeys();
        TKsefPublicKey key;
        EXPECT_TRUE(TKsefPublicKey::Find(keys, kkuKsefTokenEncryption, QDateTime::currentDateTimeUtc(), key));
        const TKsefChallenge challenge = Client.Challenge();
        // The token is encrypted together with the time of this very challenge, joined by a bar,
        // so each sign-in needs a fresh challenge and a new encryption.
        const QByteArray plain = Fake.KsefToken.toUtf8() + '|' + QByteArray::number(challenge.TimestampMs);
        const TKsefAuthInit init = Client.AuthenticateWithToken(
            challenge.Challenge, TKsefContextIdentifier::FromNip(Fake.Nip), RsaOaepEncrypt(key.Certificate, plain), {});
        EXPECT_TRUE(Client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value()).IsSuccess());
        return Client.RedeemTokens(init.AuthenticationToken.Value());
    }

    // Makes a new symmetric key, wrapped with the public key meant for that use, which differs
    // from the usage looked up when signing in. Encrypting the invoices and opening the session
    // must use the same returned object.
    TKsefEncryptionData SessionKey()
    {
        TKsefPublicKey key;
        TKsefPublicKey::Find(Client.GetPublicKeys(), kkuSymmetricKeyEncryption, QDateTime::currentDateTimeUtc(), key);
        return NewKsefEncryptionData(key.Certificate, key.PublicKeyId);
    }
};

TEST_F(KsefApiFakeTest, TokenAuthenticationSendsTheExactBody)
{
    const TKsefTokens tokens = LoginTokens();
    // The fake examines what it receives and keeps the failure as text; it is printed, so a
    // failing test says what was wrong.
    EXPECT_TRUE(Fake.LastCheckFailure().isEmpty()) << Fake.LastCheckFailure().toStdString();
    const auto posts = Fake.RequestsTo("POST", "/v2/auth/ksef-token");
    ASSERT_EQ(posts.size(), 1u);
    // The ordered parser keeps the members as they were sent; the ordinary one would sort them and
    // hide a wrong order.
    const auto body = nlohmann::ordered_json::parse(posts[0].Body);
    std::vector<std::string> members;
    for (auto it = body.begin(); it != body.end(); ++it)
        members.push_back(it.key());
    // No public key identifier was passed, so the member for it must be absent and not empty.
    EXPECT_EQ(members, (std::vector<std::string>{"challenge", "contextIdentifier", "encryptedToken"}));
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(posts[0].Header("Accept"), "application/json");
    EXPECT_EQ(posts[0].Header("User-Agent"), "Halvo Software");
    // Signing in happens before there is an access token, so nothing may be sent in this header.
    EXPECT_FALSE(posts[0].HasHeader("Authorization"));
    const auto challenge = Fake.RequestsTo("POST", "/v2/auth/challenge");
    ASSERT_EQ(challenge.size(), 1u);
    // A POST without a body must not announce a content type.
    EXPECT_FALSE(challenge[0].HasHeader("Content-Type"));

    const TKsefTokenInfo refreshed = Client.RefreshAccessToken(tokens.RefreshToken.Value());
    EXPECT_TRUE(refreshed.IsValidFor(QDateTime::currentDateTimeUtc(), 60));
    const QString access = refreshed.Value();
    // A redeemed authentication token cannot be redeemed again.
    EXPECT_THROW(Client.RedeemTokens(QStringLiteral("auth-nieznany")), EKsefError);
    Client.RevokeCurrentSession(access);
    // After the first call the access token is dead, so the second meets the 401 answer and its
    // fixed message.
    EXPECT_EQ(Raised<Exception>([&] { Client.RevokeCurrentSession(access); }),
              QStringLiteral("Brak uwierzytelnienia w KSeF lub token dostępu wygasł."));
}

TEST_F(KsefApiFakeTest, AuthenticationIsPendingFirst)
{
    // The first two questions about the status are answered as pending and the third as done, so
    // the client must not take pending for a failure.
    Fake.AuthPendingPolls = 2;
    const auto keys = Client.GetPublicKeys();
    const TKsefChallenge challenge = Client.Challenge();
    const TKsefAuthInit init = Client.AuthenticateWithToken(
        challenge.Challenge, TKsefContextIdentifier::FromNip(Fake.Nip),
        RsaOaepEncrypt(keys[0].Certificate, Fake.KsefToken.toUtf8() + '|' + QByteArray::number(challenge.TimestampMs)), {});
    EXPECT_TRUE(Client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value()).IsPending());
    EXPECT_TRUE(Client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value()).IsPending());
    const TKsefAuthStatus done = Client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value());
    EXPECT_TRUE(done.IsSuccess());
    EXPECT_EQ(done.AuthenticationMethod, QStringLiteral("Token"));
}

TEST_F(KsefApiFakeTest, WrongTokenFailsInTheStatus)
{
    // The text encrypted below does not match this token. Sending it still succeeds, and the
    // refusal, code 450, shows only when the status is asked for.
    Fake.KsefToken = QStringLiteral("inny");
    const auto keys = Client.GetPublicKeys();
    const TKsefChallenge challenge = Client.Challenge();
    const TKsefAuthInit init = Client.AuthenticateWithToken(challenge.Challenge, TKsefContextIdentifier::FromNip(Fake.Nip),
                                                            RsaOaepEncrypt(keys[0].Certificate, "zły|1"), QStringLiteral("k1"));
    const auto status = Client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value());
    EXPECT_EQ(status.Code, 450);
    // Here an identifier of the public key is passed, so it must appear in the body, the opposite
    // of the successful sign-in above.
    EXPECT_NE(Fake.RequestsTo("POST", "/v2/auth/ksef-token")[0].Body.find("\"publicKeyId\":\"k1\""), std::string::npos);
}

TEST_F(KsefApiFakeTest, OnlineSessionInvoicesStatusesAndUpo)
{
    const QString access = Login();
    TKsefEncryptionData key = SessionKey();
    // The empty key identifier must leave its member out of the body, which the next check looks
    // for.
    const TKsefOnlineSession session =
        Client.OpenOnlineSession(access, key.EncryptedSymmetricKey, key.InitializationVector, QString());
    EXPECT_EQ(Fake.RequestsTo("POST", "/v2/sessions/online")[0].Body.find("publicKeyId"), std::string::npos);
    // An empty file is refused by the client with its own message, before it becomes a request
    // that counts as an invoice.
    EXPECT_EQ(Raised<Exception>([&] { Client.SendOnlineInvoice(access, session.ReferenceNumber, {}, key.SymmetricKey, key.InitializationVector, false, {}); }),
              QStringLiteral("Pusty plik faktury - nie wysłano."));
    QStringList references;
    // Four invoices, the last with the same content as the first, so the fake must treat it as a
    // duplicate. The session reference goes in with spaces around it and the hash of the corrected
    // invoice as blanks.
    for (const char* xml : {"<Faktura>1</Faktura>", "<Faktura>2</Faktura>", "<Faktura>3</Faktura>", "<Faktura>1</Faktura>"})
        references << Client.SendOnlineInvoice(access, QStringLiteral(" %1 ").arg(session.ReferenceNumber), xml,
                                               key.SymmetricKey, key.InitializationVector, false, QStringLiteral("  "));
    EXPECT_TRUE(Fake.LastCheckFailure().isEmpty()) << Fake.LastCheckFailure().toStdString();
    // Finding the request under the plain reference shows that the spaces were trimmed; the blank
    // hash must not be sent at all.
    EXPECT_EQ(Fake.RequestsTo("POST", "/v2/sessions/online/" + session.ReferenceNumber.toStdString() + "/invoices")[0]
                  .Body.find("hashOfCorrectedInvoice"),
              std::string::npos);
    Client.CloseOnlineSession(access, session.ReferenceNumber);

    // One question gets the code 100, still in progress, and the next the final status, so the two
    // calls below must stay in this order.
    Fake.SessionPendingPolls = 1;
    EXPECT_EQ(Client.GetSessionStatus(access, session.ReferenceNumber).Code, 100);
    const TKsefSessionStatus status = Client.GetSessionStatus(access, session.ReferenceNumber);
    EXPECT_TRUE(status.IsSuccess());
    // All four count as invoices and the duplicate is the failed one.
    EXPECT_EQ(status.InvoiceCount, 4);
    EXPECT_EQ(status.FailedInvoiceCount, 1);
    ASSERT_EQ(status.UpoPages.size(), 1u);

    // The requests are cleared so that the pages counted below belong to the next call alone.
    Fake.ClearRequests();
    const auto invoices = Client.GetSessionInvoices(access, session.ReferenceNumber);
    ASSERT_EQ(invoices.size(), 4u);
    const auto pages = Fake.RequestsTo("GET", "/v2/sessions/" + session.ReferenceNumber.toStdString() + "/invoices");
    // One call fetched both pages. The first request has no continuation token, and the second
    // returns the one from the first answer; sending one at the start would ask for the wrong
    // page.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[0].HasHeader("x-continuation-token"));
    EXPECT_EQ(pages[1].Header("x-continuation-token"), "ct-2");
    EXPECT_NE(pages[0].Target.find("pageSize=100"), std::string::npos);
    EXPECT_TRUE(invoices[3].IsDuplicate());
    EXPECT_EQ(invoices[3].OriginalKsefNumber, invoices[0].KsefNumber);
    // The hash is that of the plain XML, not of the encrypted content, so an invoice can be found
    // by its file; the second one sent has position 1.
    EXPECT_EQ(TKsefInvoiceStatus::IndexOfHash(invoices, EncodeBase64(Sha256Bytes("<Faktura>2</Faktura>"))), 1);

    const auto one = Client.GetSessionInvoiceStatus(access, session.ReferenceNumber, references[1]);
    EXPECT_TRUE(one.IsSuccess());
    EXPECT_FALSE(Client.DownloadInvoiceUpo(access, session.ReferenceNumber, one.KsefNumber).isEmpty());
    EXPECT_FALSE(Client.DownloadSessionUpo(access, session.ReferenceNumber, status.UpoPages[0].ReferenceNumber).isEmpty());
    const auto upo = Fake.RequestsTo("GET", "/v2/sessions/" + session.ReferenceNumber.toStdString() + "/upo/");
    // Two documents were downloaded, but the path of the invoice one differs, so only the one for
    // the session matches.
    ASSERT_EQ(upo.size(), 1u);
    EXPECT_EQ(upo[0].Header("Accept"), "application/xml");
    // The bytes match the XML passed to the client, although it was encrypted on its way out.
    EXPECT_EQ(Client.DownloadInvoice(access, one.KsefNumber), QByteArray("<Faktura>2</Faktura>"));
    key.Clear();
}

TEST_F(KsefApiFakeTest, EmptyAnswersAndArgumentsAreRefused)
{
    const QString access = Login();
    // An answer of 200 with an empty body must count as an error, or an empty file would be kept
    // as a confirmation. The message shows the reference already trimmed.
    Fake.AddFault("GET", "/upo/", test::TFakeKsef::TAnswer::Of(200, "", "application/xml"));
    EXPECT_EQ(Raised<Exception>([&] { Client.DownloadSessionUpo(access, QStringLiteral(" S1 "), QStringLiteral("U")); }),
              QStringLiteral("Nieprawidłowa odpowiedź serwera KSeF: puste UPO sesji S1."));
    Fake.AddFault("GET", "/invoices/ksef/", test::TFakeKsef::TAnswer::Of(200, "", "application/xml"));
    EXPECT_EQ(Raised<Exception>([&] { Client.DownloadInvoice(access, QStringLiteral(" K1 ")); }),
              QStringLiteral("Nieprawidłowa odpowiedź serwera KSeF: pusty plik faktury K1."));
    // The refusals from here on must come before any request, which the last line of the test
    // verifies.
    Fake.ClearRequests();
    EXPECT_EQ(Raised<Exception>([&] { Client.DownloadInvoice(access, QStringLiteral(" ")); }),
              QStringLiteral("Podaj numer KSeF faktury do pobrania."));
    // One invoice is too few, as the message says a collective identifier needs at least two.
    EXPECT_EQ(Raised<Exception>([&] { Client.GenerateCollectiveId(access, {TKsefCollectiveIdInvoice()}); }),
              QStringLiteral("Identyfikator zbiorczy obejmuje co najmniej 2 faktury."));
    EXPECT_EQ(Raised<Exception>([&] { Client.EnrollCertificate(access, QStringLiteral("n"), kctOffline, {}, {}); }),
              QStringLiteral("Brak wniosku certyfikacyjnego (CSR)."));
    // The old value shows that the output is cleared at the start: after a failure the caller must
    // not find the reference of an earlier token.
    QString reference = QStringLiteral("stary");
    EXPECT_EQ(Raised<Exception>([&] { Client.GenerateKsefToken(access, {}, {}, reference); }),
              QStringLiteral("Podaj uprawnienia tokena KSeF."));
    EXPECT_TRUE(reference.isEmpty());
    EXPECT_TRUE(Fake.Requests().empty());
}

TEST_F(KsefApiFakeTest, RateLimitAndServerFaultsOnARoute)
{
    // The closing 1 uses the fault up after one request, so later challenges are answered
    // normally.
    Fake.AddFault("POST", "^/v2/auth/challenge$",
                  test::TFakeKsef::TAnswer::Of(429, R"J({"exception":{"exceptionDetailList":[{"exceptionCode":21405,"exceptionDescription":"Limit"}]}})J",
                   "application/json", "30"),
                  1);
    // Caught by hand, because the waiting time and the code are needed as well as the message.
    try {
        Client.Challenge();
        FAIL();
    } catch (const EKsefRateLimit& e) {
        EXPECT_EQ(e.RetryAfter, 30);
        EXPECT_EQ(e.Code, 429);
        EXPECT_EQ(e.Message(), QStringLiteral("Przekroczono limit zapytań do KSeF - spróbuj ponownie za 30 s. Limit"));
    }
    // The waiting time may also be given as a date. The client does not count it out: it reports
    // 0, and the caller must choose its own pause.
    Fake.AddFault("POST", "^/v2/auth/challenge$", test::TFakeKsef::TAnswer::Of(429, "", "application/json", "Wed, 21 Oct 2026 07:28:00 GMT"), 1);
    try {
        Client.Challenge();
        FAIL();
    } catch (const EKsefRateLimit& e) {
        EXPECT_EQ(e.RetryAfter, 0);
    }
    // Both faults are spent, so the same client must work again without being rebuilt.
    EXPECT_FALSE(Client.Challenge().Challenge.isEmpty());
}

TEST_F(KsefApiFakeTest, QueriesPagesAndCollectiveIdentifiers)
{
    const QString access = Login();
    // Both dates are invalid on purpose: the expected body below has a fixed earliest date as the
    // start and no end at all.
    TKsefInvoiceQuery query = TKsefInvoiceQuery::Create(kisSeller, kidPermanentStorage, QDateTime(), QDateTime());
    // The page size is kept between 10 and 250: 5 becomes 10 and 1000 becomes 250, while -1 gives
    // the largest page. A negative offset becomes 0.
    for (const auto& [size, offset, expected] : std::vector<std::tuple<int, int, std::string>>{
             {5, -3, "pageOffset=0&pageSize=10&sortOrder=Asc"}, {1000, 2, "pageOffset=2&pageSize=250&sortOrder=Asc"},
             {-1, 0, "pageOffset=0&pageSize=250&sortOrder=Asc"}}) {
        Fake.ClearRequests();
        query.PageSize = size;
        query.PageOffset = offset;
        Client.QueryInvoiceMetadata(access, query);
        const auto sent = Fake.RequestsTo("POST", "/v2/invoices/query/metadata");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].Target.find(expected), std::string::npos) << sent[0].Target;
        EXPECT_EQ(sent[0].Body, "{\"subjectType\":\"Subject1\",\"dateRange\":{\"dateType\":\"PermanentStorage\","
                                "\"from\":\"1899-12-30T00:00:00.000Z\",\"restrictToPermanentStorageHwmDate\":true}}");
    }

    Fake.ClearRequests();
    QStringList ids;
    for (int i = 0; i < 20; ++i)
        ids << QStringLiteral("5260250274-iz202601-%1-aa").arg(i, 12, 10, QLatin1Char('0'));
    // Three entries that must add nothing: number 3 in capitals, a blank one, and number 7 with
    // spaces around it. From 23 entries 20 different numbers remain.
    ids << QStringLiteral("5260250274-IZ202601-000000000003-AA") << QStringLiteral(" ")
        << QStringLiteral(" 5260250274-IZ202601-000000000007-aa ");
    ASSERT_EQ(ids.size(), 23);
    EXPECT_TRUE(Client.GetCollectiveIdInvoices(access, ids).empty());
    const auto chunks = Fake.RequestsTo("POST", "/v2/collective-identifiers/invoices");
    // 20 numbers go out as two requests of 10. Had the repeats been kept there would be 22 numbers
    // and a third request.
    ASSERT_EQ(chunks.size(), 2u);
    for (const auto& chunk : chunks)
        EXPECT_EQ(nlohmann::json::parse(chunk.Body)["collectiveIdentifierNumbers"].size(), 10u);
    EXPECT_NE(chunks[0].Target.find("pageSize=500"), std::string::npos);
    Fake.ClearRequests();
    // With nothing but blanks the list is empty, and asking the server would be pointless, so no
    // request may be sent.
    EXPECT_TRUE(Client.GetCollectiveIdInvoices(access, {QStringLiteral(" "), QString()}).empty());
    EXPECT_TRUE(Fake.Requests().empty());

    // Identifiers over sent invoices, read back page by page.
    TKsefEncryptionData key = SessionKey();
    const auto session = Client.OpenOnlineSession(access, key.EncryptedSymmetricKey, key.InitializationVector, key.PublicKeyId);
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        // The content differs in its number, so none of the three is taken for a duplicate and
        // each gets its own KSeF number.
        const QString ref = Client.SendOnlineInvoice(access, session.ReferenceNumber, QByteArray("<F>") + QByteArray::number(i) + "</F>",
                                                     key.SymmetricKey, key.InitializationVector, false, {});
        numbers << Client.GetSessionInvoiceStatus(access, session.ReferenceNumber, ref).KsefNumber;
    }
    std::vector<TKsefCollectiveIdInvoice> invoices;
    for (const QString& n : numbers)
        invoices.push_back(TKsefCollectiveIdInvoice::Create(n, true, Money::FromInt(10), {}, {}));
    const QString id = Client.GenerateCollectiveId(access, invoices);
    // The identifier is passed in small letters and must still be found.
    const auto back = Client.GetCollectiveIdInvoices(access, {id.toLower()});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].CurrencyCode, QStringLiteral("PLN"));
    // 10 was sent for each invoice, so this amount comes from the fake's own answer; the check is
    // about reading amounts, not about their storage.
    EXPECT_EQ(back[0].Amount, Money::Parse(u"123.45"));
    Fake.ClearRequests();
    const auto infos = Client.GetInvoiceCollectiveIds(access, numbers[1].toLower());
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].Identifier, id);
    // The number was passed in small letters but stands in the address in its original form,
    // together with the page size of 200.
    EXPECT_NE(Fake.Requests()[0].Target.find(numbers[1].toStdString() + "?pageSize=200"), std::string::npos);
    EXPECT_EQ(Client.GetContextLimits(access).CollectiveIdMaxInvoices, 100);
}

// Builds a ZIP archive in memory with libzip and returns its bytes, so the batch test needs no
// files on disk.
QByteArray ZipOf(const std::vector<std::pair<const char*, QByteArray>>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the source. This extra one keeps the buffer
    // alive so that the finished archive can be read from it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // libzip reads the added data only when the archive is closed, so the bytes must live until
    // then. A growing vector moves its QByteArrays, but their data stay at the same address.
    std::vector<QByteArray> keep;
    for (const auto& [name, data] : files) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(archive, name, s, ZIP_FL_OVERWRITE);
    }
    // The archive is written into the buffer here; reading it any earlier would give nothing
    // usable.
    zip_close(archive);
    zip_source_open(buffer);
    // The position at the end is the size; the second seek goes back, or the read would start
    // behind the last byte.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray out(qsizetype(size), '\0');
    zip_source_read(buffer, out.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    // Releases the reference taken by zip_source_keep.
    zip_source_free(buffer);
    return out;
}

TEST_F(KsefApiFakeTest, BatchSessionUploadsEncryptedParts)
{
    const QString access = Login();
    TKsefEncryptionData key = SessionKey();
    const QByteArray zip = ZipOf({{"a.xml", "<Faktura>A</Faktura>"}, {"b.xml", "<Faktura>B</Faktura>"}});
    // Integer division puts the odd byte into the second part: 301 bytes split into 150 and 151.
    const qsizetype half = zip.size() / 2;
    const QByteArray plainParts[] = {zip.left(half), zip.mid(half)};
    std::vector<TKsefBatchPart> parts;
    QByteArray encrypted[2];
    for (int i = 0; i < 2; ++i) {
        // The plain archive is cut first and each part is encrypted by itself, so each must be
        // decrypted alone before they are joined.
        encrypted[i] = AesCbcEncrypt(key.SymmetricKey, key.InitializationVector, plainParts[i]);
        // Parts are numbered from 1, and their size and hash describe the encrypted bytes, as
        // these are what is uploaded.
        parts.push_back({i + 1, encrypted[i].size(), EncodeBase64(Sha256Bytes(encrypted[i]))});
    }
    // Unlike the parts, the whole package is described by the size and hash of the plain ZIP.
    const TKsefBatchSession batch = Client.OpenBatchSession(access, key.EncryptedSymmetricKey, key.InitializationVector,
                                                            key.PublicKeyId, zip.size(), EncodeBase64(Sha256Bytes(zip)),
                                                            parts, false);
    ASSERT_EQ(batch.Uploads.size(), 2u);
    EXPECT_EQ(TKsefHttpHeader::ValueOf(batch.Uploads[1].Headers, QStringLiteral("X-MS-BLOB-TYPE")), QStringLiteral("BlockBlob"));
    EXPECT_EQ(TKsefHttpHeader::ValueOf(batch.Uploads[1].Headers, QStringLiteral("x-ms-meta-part")), QStringLiteral("2"));
    // The address is looked up by the part's number and not by its place in the list, so a
    // different order in the answer would not mix the parts up.
    for (int i = 0; i < 2; ++i)
        Client.UploadBatchPart(batch.Uploads[size_t(TKsefPartUpload::IndexOfOrdinal(batch.Uploads, i + 1))], encrypted[i]);
    const auto puts = Fake.RequestsTo("PUT", "/upload/");
    ASSERT_EQ(puts.size(), 2u);
    // The upload address is separate from the API, and the access token must not be sent there.
    EXPECT_FALSE(puts[0].HasHeader("Authorization"));
    EXPECT_EQ(puts[0].Header("Content-Type"), "application/octet-stream");
    // The session is closed after the last part, as closing says that the package is complete.
    Client.CloseBatchSession(access, batch.ReferenceNumber);
    EXPECT_TRUE(Fake.LastCheckFailure().isEmpty()) << Fake.LastCheckFailure().toStdString();
    EXPECT_TRUE(Client.GetSessionStatus(access, batch.ReferenceNumber).IsSuccess());
    EXPECT_EQ(Client.GetSessionInvoices(access, batch.ReferenceNumber).size(), 2u);
}

TEST_F(KsefApiFakeTest, PartUploadAddressesAndHeadersAreChecked)
{
    TKsefPartUpload upload;
    upload.Method = QStringLiteral("post");
    // Plain http to a host other than the local machine must be refused, since the part would
    // leave the computer unprotected by TLS.
    upload.Url = QStringLiteral("http://example.com/upload");
    EXPECT_TRUE(Raised<Exception>([&] { Client.UploadBatchPart(upload, "x"); }).contains(QStringLiteral("nieprawidłowy adres wysyłki")));
    // Now the address is acceptable, on the fake itself, so the refusal that follows can only be
    // about the header.
    upload.Url = Fake.BaseUrl() + QStringLiteral("/../upload/x/1");
    // The line break inside the value would start a second header line, so the value must be
    // refused and not sent as it is.
    upload.Headers = {{QStringLiteral("X-Test"), QStringLiteral("a\r\nAuthorization: Bearer x")}};
    EXPECT_TRUE(Raised<Exception>([&] { Client.UploadBatchPart(upload, "x"); }).contains(QStringLiteral("nieprawidłowy nagłówek")));
    EXPECT_TRUE(Fake.Requests().empty());
}

TEST_F(KsefApiFakeTest, CertificatesAndKsefTokens)
{
    const QString access = Login();
    const auto limits = Client.GetCertificateLimits(access);
    EXPECT_TRUE(limits.CanRequest);
    EXPECT_EQ(limits.EnrollmentRemaining, 299);
    const auto data = Client.GetEnrollmentData(access);
    EXPECT_EQ(data.CountryName, QStringLiteral("PL"));
    // Filled by the call below; the later status and revocation calls need it, since they ask by
    // reference and not by the token.
    QString reference;
    const TKsefSecret token = Client.GenerateKsefToken(access, {QStringLiteral(" InvoiceRead "), QStringLiteral("InvoiceWrite")},
                                                       QStringLiteral(" opis "), reference);
    EXPECT_FALSE(token.IsEmpty());
    // The permissions keep the order given and are trimmed, as is the description.
    EXPECT_EQ(Fake.RequestsTo("POST", "/v2/tokens")[0].Body,
              "{\"permissions\":[\"InvoiceRead\",\"InvoiceWrite\"],\"description\":\"opis\"}");
    EXPECT_EQ(Client.GetKsefTokenStatus(access, reference), QStringLiteral("Pending"));
    Client.RevokeKsefToken(access, reference);
    EXPECT_EQ(Client.GetKsefTokenStatus(access, reference), QStringLiteral("Revoked"));
    // The serial number is trimmed before it goes into the path, and a blank reason is left out,
    // so the body is an empty object and not a missing one.
    Client.RevokeCertificate(access, QStringLiteral(" 01AB "), QStringLiteral(" "));
    const auto revoke = Fake.RequestsTo("POST", "/v2/certificates/01AB/revoke");
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_EQ(revoke[0].Body, "{}");
    EXPECT_TRUE(Client.QueryCertificates(access, kctOffline, QString()).empty());
}

TEST(KsefTransportTest, ConnectionFailuresAndTheInterceptionHint)
{
    // Nothing is expected to listen on this local port, so the connection fails at once, without
    // leaving the computer.
    TKsefApiClient client(QStringLiteral("http://127.0.0.1:1/v2"), nullptr);
    try {
        client.Challenge();
        FAIL();
    } catch (const EKsefConnectionError& e) {
        // Zero marks that there was no HTTP answer at all, which tells this error from one
        // reported by the server.
        EXPECT_EQ(e.HttpStatus, 0);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
            "Nie można połączyć się z Krajowym Systemem e-Faktur (KSeF). Sprawdź połączenie z internetem. Szczegóły: ")));
    }
    // The hint about interception depends on the text of the error: both SSL wording and the
    // number in the next check bring it up, while an ordinary timeout gets the plain message.
    EXPECT_TRUE(TKsefHttpTransport::ConnectionErrorMessage(QStringLiteral("SSL peer certificate")).contains(
        QStringLiteral("przechwytywać połączenia HTTPS.")));
    EXPECT_TRUE(TKsefHttpTransport::ConnectionErrorMessage(QStringLiteral("błąd 12175")).contains(QStringLiteral("zapora")));
    EXPECT_EQ(TKsefHttpTransport::ConnectionErrorMessage(QStringLiteral(" timeout ")),
              QStringLiteral("Nie można połączyć się z Krajowym Systemem e-Faktur (KSeF). Sprawdź połączenie z internetem. "
                             "Szczegóły: timeout"));
    // Plain http leaves only for the loopback address.
    TKsefApiClient outside(QStringLiteral("http://example.com/v2"), nullptr);
    EXPECT_THROW(outside.Challenge(), EKsefConnectionError);
}

TEST(KsefTransportTest, SelfSignedTlsServerIsRefused)
{
    test::TTempDir dir;
    const test::TOpenSslFiles files(dir.Path());
    files.Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
               QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
               QStringLiteral("cert.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"),
               QStringLiteral("2"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    httplib::SSLServer server(files.Path(QStringLiteral("cert.pem")).toLocal8Bit().constData(),
                              files.Path(QStringLiteral("key.pem")).toLocal8Bit().constData());
    server.Post("/v2/auth/challenge", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"J({"challenge":"c","timestampMs":5})J", "application/json");
    });
    // Binding before the thread starts gives a free port that is known when the address is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // Without this wait the client could call, or the test could stop the server, before it is
    // listening.
    while (!server.is_running())
        std::this_thread::yield();
    const QString base = QStringLiteral("https://127.0.0.1:%1/v2").arg(port);
    try {
        TKsefApiClient(base, nullptr).Challenge();
        // ADD_FAILURE lets the test go on to stop and join. FAIL would return here, and destroying
        // a thread that was not joined ends the whole program.
        ADD_FAILURE() << "a self-signed server was trusted";
    } catch (const EKsefConnectionError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Połączenie szyfrowane zostało odrzucone"))) << e.what();
    }
    // The same server, trusted explicitly, answers: the refusal was the certificate's.
    auto trusting = std::make_shared<TKsefHttpTransport>();
    // Naming the server's own certificate as the authority turns the refusal into success, so
    // checking is narrowed to it and not switched off.
    trusting->CaFile = files.Path(QStringLiteral("cert.pem"));
    EXPECT_EQ(TKsefApiClient(base, trusting).Challenge().TimestampMs, 5);
    // Stopping makes the listening call return; joining first would wait for ever.
    server.stop();
    thread.join();
}

TEST(KsefTransportTest, SilenceLongerThanTheResponseTimeoutEndsTheExchange)
{
    test::TFakeKsef fake;
    auto transport = std::make_shared<TKsefHttpTransport>();
    // Both times are in milliseconds, 15 and 60 seconds by default. The checks keep the defaults
    // from changing unnoticed before the test shortens one.
    EXPECT_EQ(transport->ConnectionTimeout, 15000);
    EXPECT_EQ(transport->ResponseTimeout, 60000);
    transport->ResponseTimeout = 1000;
    TKsefApiClient client(fake.BaseUrl(), transport);
    // The answer comes after 3 seconds while the client waits for 1, so the result does not hang
    // on small delays. The lambda is called on the spot because the delay is set on the finished
    // answer.
    fake.AddFault("POST", "/auth/challenge", [] {
        auto a = test::TFakeKsef::TAnswer::Of(200, R"J({"challenge":"c","timestampMs":1})J");
        a.DelayMs = 3000;
        return a;
    }(), 1);
    EXPECT_THROW(client.Challenge(), EKsefConnectionError);
}

TEST(KsefTransportTest, CancelFlagEndsARunningRequest)
{
    test::TFakeKsef fake;
    auto transport = std::make_shared<TKsefHttpTransport>();
    fake.AddScript("POST", "/auth/challenge", [transport](const test::TFakeKsef::TRequest&, test::TFakeKsef::TAnswer& a) {
        // The flag is raised while the fake is handling the request, so the client is surely in
        // the middle of the exchange. The long delay leaves it time to notice the flag before an
        // answer could arrive.
        transport->CancelFlag->store(true);
        a.DelayMs = 2500;
        return true;
    });
    TKsefApiClient client(fake.BaseUrl(), transport);
    EXPECT_TRUE(Raised<Exception>([&] { client.Challenge(); }).contains(QStringLiteral("przerwano na żądanie użytkownika")));
}

} // namespace
} // namespace vendaro
