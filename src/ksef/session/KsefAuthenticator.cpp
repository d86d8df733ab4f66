/*
 * Logs in to KSeF and hands the resulting access and refresh tokens to the caller. Each way in
 * starts from a challenge, sends back an encrypted token or a signed document that answers it, and
 * ends in CompleteAuthentication, which polls the login status and then redeems the tokens. A
 * signature made outside the program splits this into two calls: PrepareExternalSignature first,
 * AuthenticateWithSignedXml later. The public keys are the shared state, guarded by FKeysLock.
 * Tokens are not kept here, so Refresh and Revoke work on what they are given.
 */
#include "ksef/session/KsefAuthenticator.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefSecret.h"
#include "ksef/client/KsefSettings.h"

#include <thread>

namespace vendaro {

namespace {

QString DateTimeText(const QDateTime& value) { return value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

} // namespace

TKsefAuthenticator::TKsefAuthenticator(std::shared_ptr<TKsefApiClient> api) : FApi(std::move(api))
{
    if (!FApi)
        throw EArgumentNilError(QStringLiteral("Uwierzytelnienie KSeF wymaga klienta API."));
}

QDateTime TKsefAuthenticator::UtcNow() const
{
    if (Clock)
        return Clock().toUTC();
    return vendaro::Clock::NowUtc();
}

void TKsefAuthenticator::Progress(const QString& text) const
{
    if (OnProgress)
        OnProgress(text);
}

void TKsefAuthenticator::InvalidatePublicKeys()
{
    std::lock_guard lock(FKeysLock);
    FPublicKeys.clear();
    FPublicKeysLoadedAt = QDateTime();
}

TKsefPublicKey TKsefAuthenticator::PublicKey(TKsefKeyUsage usage)
{
    // One clock reading serves the age of the cache, the validity of the key and the new load
    // time, so the three cannot disagree within a call.
    const QDateTime now = UtcNow();
    TKsefPublicKey key;
    {
        std::lock_guard lock(FKeysLock);
        // Whole minutes are compared: keys loaded 3599 seconds ago give 59 and are used, 3600
        // seconds give 60 and are fetched again. A young cache without a valid key for this usage
        // also leads to a fetch.
        if (!FPublicKeys.empty() && FPublicKeysLoadedAt.isValid() && FPublicKeysLoadedAt.secsTo(now) / 60 < 60
            && TKsefPublicKey::Find(FPublicKeys, usage, now, key))
            return key;
    }
    // Fetched outside the lock: another thread may use the old cache meanwhile.
    std::vector<TKsefPublicKey> fresh = FApi->GetPublicKeys();
    const bool found = TKsefPublicKey::Find(fresh, usage, now, key);
    {
        // Threads that missed the cache together each fetch the keys, and the last one to get here
        // replaces the list. The result returned below comes from this call's own search, not from
        // the shared list.
        std::lock_guard lock(FKeysLock);
        FPublicKeys = std::move(fresh);
        FPublicKeysLoadedAt = now;
    }
    if (!found)
        throw EKsefError(QStringLiteral("KSeF nie udostępnia ważnego klucza publicznego do szyfrowania")
                             + (usage == kkuKsefTokenEncryption ? QStringLiteral(" tokena.")
                                                                : QStringLiteral(" danych sesji.")),
                         0, 0, QString());
    return key;
}

QByteArray TKsefAuthenticator::TokenPlainText(const QByteArray& tokenUtf8, qint64 timestampMs)
{
    // The bytes "abc" with timestamp 1700000000000 give "abc|1700000000000". Nothing is trimmed
    // here; the overload taking a QString trims the token before it becomes a secret.
    return tokenUtf8 + QByteArray("|") + QByteArray::number(timestampMs);
}

// Separates an answer of KSeF that refuses the login from a failure that says nothing about the
// credentials. A lost connection or a rate limit is ruled out first, whatever HTTP status it
// carries. Login errors are judged by their KSeF code, so the polling timeout with code 100 is no
// rejection; other errors need an HTTP status from 400 to 499.
bool TKsefAuthenticator::IsRejection(const EKsefError& error)
{
    if (dynamic_cast<const EKsefConnectionError*>(&error) || dynamic_cast<const EKsefRateLimit*>(&error))
        return false;
    if (dynamic_cast<const EKsefAuthError*>(&error))
        return error.Code >= 400;
    return error.HttpStatus >= 400 && error.HttpStatus <= 499;
}

TKsefTokens TKsefAuthenticator::AuthenticateWithToken(const TKsefContextIdentifier& context, const QString& ksefToken)
{
    return AuthenticateWithToken(context, TKsefSecret::FromString(ksefToken.trimmed()));
}

TKsefAuthInit TKsefAuthenticator::StartTokenAuthentication(const TKsefContextIdentifier& context,
                                                           const TKsefSecret& token)
{
    Progress(QStringLiteral("Pobieranie wyzwania KSeF..."));
    // The timestamp encrypted below comes from this challenge and not from the local clock, so
    // each attempt needs a challenge of its own.
    const TKsefChallenge challenge = FApi->Challenge();
    const TKsefPublicKey key = PublicKey(kkuKsefTokenEncryption);
    QByteArray plainToken = token.RevealUtf8();
    QByteArray plain;
    try {
        plain = TokenPlainText(plainToken, challenge.TimestampMs);
        const QByteArray encrypted = RsaOaepEncrypt(key.Certificate, plain);
        // Both readable copies are wiped before the request is sent, so they are not held while
        // the network call lasts.
        TKsefSecret::Wipe(plainToken);
        TKsefSecret::Wipe(plain);
        Progress(QStringLiteral("Uwierzytelnianie tokenem KSeF..."));
        return FApi->AuthenticateWithToken(challenge.Challenge, context, encrypted, key.PublicKeyId);
    } catch (...) {
        // Reached when encryption or the request fails; the buffers are wiped here too before the
        // error goes on unchanged.
        TKsefSecret::Wipe(plainToken);
        TKsefSecret::Wipe(plain);
        throw;
    }
}

TKsefTokens TKsefAuthenticator::AuthenticateWithToken(const TKsefContextIdentifier& context,
                                                      const TKsefSecret& ksefToken)
{
    if (ksefToken.IsEmpty())
        throw EKsefError(QStringLiteral("Brak tokena KSeF - wpisz go w ustawieniach KSeF firmy."), 0, 0, QString());
    if (context.Value.trimmed().isEmpty())
        throw EKsefError(QStringLiteral("Brak NIP-u firmy do uwierzytelnienia w KSeF."), 0, 0, QString());
    try {
        // Two levels of error handling: the inner one repeats the start after a change of keys,
        // the outer one rewords a rejection. A second failure of the start goes straight to the
        // outer one, so there is no endless repeating.
        TKsefAuthInit init;
        try {
            init = StartTokenAuthentication(context, ksefToken);
        } catch (const EKsefError& e) {
            if (e.Code != 21470)
                throw;
            // KSeF changed its keys: fetch them again and repeat once.
            InvalidatePublicKeys();
            init = StartTokenAuthentication(context, ksefToken);
        }
        return CompleteAuthentication(init);
    } catch (const EKsefError& e) {
        // The wording changes when both conditions hold: the local date is past the token deadline
        // and KSeF really rejected the login. Earlier dates, timeouts and lost connections keep
        // their own message.
        if (!IsAfterKsefTokenDeadline(UtcNow().toLocalTime()) || !IsRejection(e))
            throw;
        // The error type is kept along with the status, code and details, because callers tell
        // login errors from others by type, as IsRefusedRefresh in the service does.
        if (dynamic_cast<const EKsefAuthError*>(&e))
            throw EKsefAuthError(TokenRejectedMessage(e.Message()), e.HttpStatus, e.Code, e.Details);
        throw EKsefError(TokenRejectedMessage(e.Message()), e.HttpStatus, e.Code, e.Details);
    }
}

TKsefTokens TKsefAuthenticator::AuthenticateWithSigner(const TKsefContextIdentifier& context,
                                                       TKsefSubjectIdentifierType subjectType,
                                                       const IKsefSignerPtr& signer)
{
    if (!signer)
        throw EArgumentNilError(QStringLiteral("Uwierzytelnienie podpisem wymaga certyfikatu."));
    const TKsefCertificateInfo certificate = signer->Certificate();
    const QDateTime now = UtcNow();
    // Checked before any request, so an unusable certificate costs no challenge. Both ends of the
    // period are included: a certificate is still accepted at the exact moment of NotAfter.
    if (certificate.IsEmpty() || now < certificate.NotBefore.toUTC() || now > certificate.NotAfter.toUTC())
        throw EKsefError(Format(QStringLiteral("Certyfikat %s jest nieważny (ważny od %s do %s UTC)."),
                                certificate.DisplayName, DateTimeText(certificate.NotBefore.toUTC()),
                                DateTimeText(certificate.NotAfter.toUTC())),
                         0, 0, QString());
    Progress(QStringLiteral("Pobieranie wyzwania KSeF..."));
    const TKsefChallenge challenge = FApi->Challenge();
    Progress(QStringLiteral("Podpisywanie dokumentu uwierzytelnienia..."));
    const QString signedXml = SignAuthTokenRequest(challenge.Challenge, context, subjectType, signer, now);
    return AuthenticateWithSignedXml(signedXml);
}

// The first half of a login signed outside the program. The challenge is returned through the
// reference and is also written into the document, so the second half needs just the signed text.
QString TKsefAuthenticator::PrepareExternalSignature(const TKsefContextIdentifier& context,
                                                     TKsefSubjectIdentifierType subjectType, TKsefChallenge& challenge)
{
    challenge = FApi->Challenge();
    return AuthTokenRequestDocument(challenge.Challenge, context, subjectType);
}

TKsefTokens TKsefAuthenticator::AuthenticateWithSignedXml(const QString& signedXml)
{
    // A plain text search that catches the common mistake of loading the unsigned document. It
    // does not verify the signature; that is left to KSeF.
    if (!signedXml.contains(QStringLiteral("Signature")))
        throw EKsefError(QStringLiteral("Dokument uwierzytelnienia nie zawiera podpisu XAdES."), 0, 0, QString());
    Progress(QStringLiteral("Wysyłanie podpisanego dokumentu uwierzytelnienia..."));
    const TKsefAuthInit init = FApi->AuthenticateWithXades(signedXml, false);
    return CompleteAuthentication(init);
}

TKsefTokens TKsefAuthenticator::CompleteAuthentication(const TKsefAuthInit& init)
{
    const QString authToken = init.AuthenticationToken.Value();
    TKsefAuthStatus status = FApi->GetAuthStatus(init.ReferenceNumber, authToken);
    int waited = 0;
    int delay = 1000;
    // Code 100 means the login is still being processed. The waits are 1, 2, 3, 4 and then 5
    // seconds each, so with the default PollTimeout of 300000 the sum reaches the limit after 62
    // waits (10 + 58 * 5 = 300 seconds). The time spent in the requests themselves is not counted.
    while (status.Code == 100) {
        if (waited >= PollTimeout)
            throw EKsefAuthError(Format(QStringLiteral("Uwierzytelnianie w KSeF trwa zbyt długo (ponad %d s) - KSeF "
                                                       "nadal sprawdza certyfikat. Spróbuj ponownie za chwilę. Numer "
                                                       "operacji: %s."),
                                        PollTimeout / 1000, init.ReferenceNumber),
                                 0, status.Code, status.Details);
        Progress(QStringLiteral("Oczekiwanie na potwierdzenie uwierzytelnienia przez KSeF..."));
        if (Sleep)
            Sleep(delay);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        waited += delay;
        if (delay < 5000)
            delay += 1000;
        status = FApi->GetAuthStatus(init.ReferenceNumber, authToken);
    }
    // Tokens are redeemed after code 200 alone; every other final code becomes an error carrying
    // that code, which IsRejection later reads.
    if (status.Code == 200) {
        Progress(QStringLiteral("Pobieranie tokenów dostępu KSeF..."));
        TKsefTokens tokens = FApi->RedeemTokens(authToken);
        Progress(QStringLiteral("Uwierzytelniono w KSeF."));
        return tokens;
    }
    throw EKsefAuthError(Format(QStringLiteral("Uwierzytelnienie w KSeF nie powiodło się (kod %d): %s"), status.Code,
                                status.Message()),
                         0, status.Code, status.Details);
}

TKsefTokens TKsefAuthenticator::Refresh(const TKsefTokens& tokens)
{
    // The margin is 0 here, so a refresh token is tried until its very end; the service applies
    // its own margin before calling.
    if (!tokens.RefreshToken.IsValidFor(UtcNow(), 0))
        throw EKsefAuthError(QStringLiteral("Sesja KSeF wygasła - wymagane ponowne uwierzytelnienie."), 0, 0, QString());
    TKsefTokens result = tokens;
    // The refresh token stays the same and just the access token is replaced. RememberSession in
    // the service relies on this to tell a refreshed session from a new login.
    result.AccessToken = FApi->RefreshAccessToken(tokens.RefreshToken.Value());
    return result;
}

void TKsefAuthenticator::Revoke(const TKsefTokens& tokens)
{
    if (!tokens.AccessToken.IsEmpty())
        FApi->RevokeCurrentSession(tokens.AccessToken.Value());
}

} // namespace vendaro
