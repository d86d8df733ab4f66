// The fake KSeF's answers of authentication: the public keys, the challenge,
// the sign-in by token or signature and the tokens it gives.
#include "support/FakeKsefHandler.h"

#include "support/XmlSignatureCheck.h"

#include <libxml/tree.h>

namespace vendaro::test {

using namespace fakeksef;

namespace {

// Copies the text of the Challenge element and of the Nip element under ContextIdentifier into the
// out parameters while VerifyXmlSignature hands its nodes to the callback. If an element occurs
// more than once, the last one visited wins. An element that is absent leaves its string as the
// caller passed it, so the caller must start with empty strings.
bool VerifyXades(const std::string& xml, std::string& challenge, std::string& nip, std::string& failure)
{
    return VerifyXmlSignature(xml, failure, [&](xmlNodePtr n) {
        const std::string name = reinterpret_cast<const char*>(n->name);
        if (name != "Challenge" && name != "Nip")
            return;
        // Nip counts only as a direct child of ContextIdentifier; a Nip elsewhere in the document
        // must not replace the context of the sign-in.
        if (name == "Nip" && !(n->parent && std::string(reinterpret_cast<const char*>(n->parent->name)) == "ContextIdentifier"))
            return;
        // xmlNodeGetContent allocates its result, so the text is copied into the std::string
        // before xmlFree releases it.
        xmlChar* text = xmlNodeGetContent(n);
        (name == "Challenge" ? challenge : nip) = reinterpret_cast<const char*>(text);
        xmlFree(text);
    });
}

} // namespace

// Records a sign-in under a fresh reference and answers 202 whatever its code is, so a failed
// sign-in looks like a good one until its status is asked. The code kept here also decides whether
// AuthTokens lets the token be redeemed: with 450 the client gets a reference and a token, but
// redeeming answers 400.
bool TFakeKsefHandler::StartAuth(int code, const std::string& description, const std::string& method)
{
    const std::string reference = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + "-AU-" +
                                  Random(5) + "-" + Random(5) + "-" + Random(1);
    const std::string authToken = "auth-" + Random(24);
    // Not redeemed and with no polls counted yet; AuthTokens changes both fields.
    S.Auths[reference] = {authToken, code, description, method, false, 0};
    json init = json::object();
    init["referenceNumber"] = reference;
    // The 900 seconds are reported to the client only; TAuth stores no expiry time.
    init["authenticationToken"] = TokenInfo(authToken, 900);
    return Reply(202, init);
}

// Public keys, challenges and the sign-ins by token or signature.
bool TFakeKsefHandler::Authentication()
{
    if (R.Method == "GET" && P == "/security/public-key-certificates") {
        json list = json::array();
        // Both usages carry the same certificate, because S.ServerKey decrypts the tokens of
        // sign-ins as well as the symmetric keys of sessions. The publicKeyId differs by its usage
        // suffix.
        for (const char* usage : {"KsefTokenEncryption", "SymmetricKeyEncryption"}) {
            json k = json::object();
            k["certificate"] = B64(S.ServerCertificate);
            k["validFrom"] = UtcText(QDateTime::currentDateTimeUtc().addDays(-30));
            k["validTo"] = UtcText(QDateTime::currentDateTimeUtc().addDays(365));
            k["usage"] = json::array({usage});
            k["publicKeyId"] = std::string("klucz-") + usage;
            list.push_back(k);
        }
        return Reply(200, list);
    }
    if (R.Method == "POST" && P == "/auth/challenge") {
        // One reading of the clock serves the stored value, timestamp and timestampMs. Separate
        // readings could differ by a millisecond, and the comparison of the decrypted token below
        // would then fail.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::string challenge = now.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-CR-" + Random(5) + "-" +
                                      Random(5) + "-" + Random(1);
        S.Challenges[challenge] = now.toMSecsSinceEpoch();
        json c = json::object();
        c["challenge"] = challenge;
        c["timestamp"] = UtcText(now);
        c["timestampMs"] = now.toMSecsSinceEpoch();
        c["clientIp"] = "127.0.0.1";
        return Reply(200, c);
    }
    if (R.Method == "POST" && P == "/auth/ksef-token") {
        // A malformed body is a discarded value and an empty one is null; value() throws on both,
        // so they are turned away before the first field is read.
        if (Body.is_discarded() || !Body.is_object())
            return Fail(400, 21405, "Nieprawidłowe żądanie");
        const std::string challenge = Body.value("challenge", "");
        auto known = S.Challenges.find(challenge);
        // Without a known challenge there is no timestamp to compare with, so the request fails at
        // once and no sign-in is recorded.
        if (known == S.Challenges.end())
            return Fail(400, 21401, "Nieznane wyzwanie");
        bool ok = false;
        const QByteArray plain = RsaOaepDecrypt(S.ServerKey, UnB64(Body.value("encryptedToken", "")), ok);
        // The client must have encrypted the token, a bar and the timestampMs of this very
        // challenge: for the token abc and the time 1700000000000 the plain text is
        // "abc|1700000000000".
        const QByteArray expected = K.KsefToken.toUtf8() + '|' + QByteArray::number(known->second);
        const json ctx = Body.value("contextIdentifier", json::object());
        // From here on a failure is a recorded sign-in with its own code, not an HTTP error: the
        // client learns it from the status, the test from LastFailure.
        if (!ok || plain != expected) {
            S.LastFailure = QStringLiteral("zaszyfrowany token nie jest \"token|timestampMs\"");
            return StartAuth(450, "Uwierzytelnianie zakończone niepowodzeniem - nieprawidłowy token", "Token");
        }
        // Checked after the token, so a wrong token with a wrong context gives 450, not 415.
        if (ctx.value("type", "") != "Nip" || QString::fromStdString(ctx.value("value", "")) != K.Nip)
            return StartAuth(415, "Uwierzytelnianie zakończone niepowodzeniem - brak uprawnień", "Token");
        return StartAuth(200, "Uwierzytelnianie zakończone sukcesem", "Token");
    }
    if (R.Method == "POST" && P == "/auth/xades-signature") {
        std::string challenge;
        std::string nip;
        std::string failure;
        // A prefix test, so that a charset parameter after the type is accepted. This 415 is the
        // HTTP status; the 415 given to StartAuth below is the code of a sign-in.
        if (R.Header("Content-Type").rfind("application/xml", 0) != 0)
            return Fail(415, 21405, "Oczekiwano application/xml");
        if (!VerifyXades(R.Body, challenge, nip, failure)) {
            S.LastFailure = QString::fromStdString(failure);
            return StartAuth(460, "Uwierzytelnianie zakończone niepowodzeniem - " + failure, "QualifiedSignature");
        }
        // Looked at only after the signature holds. A document without a Challenge leaves the
        // string empty, which is no key of S.Challenges, as those contain "-CR-".
        if (!S.Challenges.count(challenge))
            return Fail(400, 21401, "Nieznane wyzwanie");
        if (QString::fromStdString(nip) != K.Nip)
            return StartAuth(415, "Uwierzytelnianie zakończone niepowodzeniem - brak uprawnień", "QualifiedSignature");
        return StartAuth(200, "Uwierzytelnianie zakończone sukcesem", "QualifiedSignature");
    }
    // False tells Answer that the request is none of these, and it goes on to AuthTokens.
    return false;
}

// The tokens of a sign-in: redeemed, refreshed, its status, its end.
bool TFakeKsefHandler::AuthTokens()
{
    if (R.Method == "POST" && P == "/auth/token/redeem") {
        // S.Auths is keyed by reference, but here the client shows just its bearer token, so the
        // entries are searched by value.
        for (auto& [reference, auth] : S.Auths)
            if (auth.Token == Token) {
                // A sign-in that failed and one already redeemed get the same refusal. The flag
                // set below makes the token good for one redemption.
                if (auth.Redeemed || auth.Code != 200)
                    return Fail(400, 21301, "Token uwierzytelniający został już wykorzystany");
                auth.Redeemed = true;
                const std::string accessToken = "access-" + Random(24);
                const std::string refreshToken = "refresh-" + Random(24);
                // The constructor of a later request looks its bearer token up in this set to
                // decide Access; a token left out of it would be refused with 401.
                S.AccessTokens.insert(accessToken);
                S.RefreshTokens.insert(refreshToken);
                json t = json::object();
                t["accessToken"] = TokenInfo(accessToken, 900);
                t["refreshToken"] = TokenInfo(refreshToken, 7 * 24 * 3600);
                return Reply(200, t);
            }
        return Unauthorized();
    }
    if (R.Method == "POST" && P == "/auth/token/refresh") {
        // Refreshing adds an access token and removes nothing: the refresh token can be used
        // again, and earlier access tokens keep working.
        if (!S.RefreshTokens.count(Token))
            return Unauthorized();
        const std::string accessToken = "access-" + Random(24);
        S.AccessTokens.insert(accessToken);
        return Reply(200, json::object({{"accessToken", TokenInfo(accessToken, 900)}}));
    }
    // The group matches one path segment, so paths such as /auth/token/refresh do not fit. A bare
    // /auth/sessions would, and is excluded by name.
    if (R.Method == "GET" && std::regex_match(P, Match, std::regex("/auth/([^/]+)")) && Match[1] != "sessions") {
        auto auth = S.Auths.find(Match[1]);
        // The status is given only for the authentication token issued with that reference; an
        // access token gets 401 here.
        if (auth == S.Auths.end() || auth->second.Token != Token)
            return Unauthorized();
        json s = json::object();
        s["startDate"] = UtcText(QDateTime::currentDateTimeUtc());
        s["authenticationMethod"] = auth->second.Method;
        // The counter grows after the comparison: with AuthPendingPolls 2 the first two questions
        // get code 100, and the third and later ones the recorded code, which may be a failure.
        if (auth->second.Polls++ < K.AuthPendingPolls)
            s["status"] = json::object({{"code", 100}, {"description", "Uwierzytelnianie w toku"}});
        else
            s["status"] = json::object({{"code", auth->second.Code}, {"description", auth->second.Description}});
        return Reply(200, s);
    }
    if (R.Method == "DELETE" && P == "/auth/sessions/current") {
        // Answer calls this handler before its own check of Access, so the check must be made
        // here.
        if (!Access)
            return Unauthorized();
        // Ends this access token only; the refresh tokens stay in their set.
        S.AccessTokens.erase(Token);
        return Empty();
    }
    return false;
}

} // namespace vendaro::test
