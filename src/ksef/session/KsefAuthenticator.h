#pragma once
// Obtains the KSeF access and refresh tokens of one environment: with a KSeF
// token, with a signer inside the program, or with an authentication document
// signed outside it; keeps the KSeF public keys for an hour, refreshes and
// revokes sessions. Waiting goes through a replaceable sleep hook and the time
// through a replaceable clock, so tests drive both.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/client/KsefXades.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vendaro {

class TKsefAuthenticator {
public:
    using TClock = std::function<QDateTime()>;
    using TSleep = std::function<void(int milliseconds)>;
    using TProgress = std::function<void(const QString& text)>;

    // A missing client raises EArgumentNilError.
    explicit TKsefAuthenticator(std::shared_ptr<TKsefApiClient> api);

    const std::shared_ptr<TKsefApiClient>& Api() const { return FApi; }
    TClock Clock;
    TSleep Sleep;
    TProgress OnProgress;
    int PollTimeout = 300000;

    void InvalidatePublicKeys();
    // Safe to call from several threads at once: the cache has its own lock,
    // and no request is sent while it is held.
    TKsefPublicKey PublicKey(TKsefKeyUsage usage);

    TKsefTokens AuthenticateWithToken(const TKsefContextIdentifier& context, const QString& ksefToken);
    TKsefTokens AuthenticateWithToken(const TKsefContextIdentifier& context, const TKsefSecret& ksefToken);
    TKsefTokens AuthenticateWithSigner(const TKsefContextIdentifier& context, TKsefSubjectIdentifierType subjectType,
                                       const IKsefSignerPtr& signer);
    QString PrepareExternalSignature(const TKsefContextIdentifier& context, TKsefSubjectIdentifierType subjectType,
                                     TKsefChallenge& challenge);
    TKsefTokens AuthenticateWithSignedXml(const QString& signedXml);
    TKsefTokens Refresh(const TKsefTokens& tokens);
    void Revoke(const TKsefTokens& tokens);

    // The plain text of a token request: the token's UTF-8 bytes, "|" and the time in milliseconds.
    static QByteArray TokenPlainText(const QByteArray& tokenUtf8, qint64 timestampMs);
    static bool IsRejection(const EKsefError& error);

private:
    QDateTime UtcNow() const;
    void Progress(const QString& text) const;
    TKsefAuthInit StartTokenAuthentication(const TKsefContextIdentifier& context, const TKsefSecret& token);
    TKsefTokens CompleteAuthentication(const TKsefAuthInit& init);

    std::shared_ptr<TKsefApiClient> FApi;
    std::mutex FKeysLock;
    std::vector<TKsefPublicKey> FPublicKeys;
    QDateTime FPublicKeysLoadedAt;
};
using TKsefAuthenticatorPtr = std::shared_ptr<TKsefAuthenticator>;

} // namespace vendaro
