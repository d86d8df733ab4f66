#pragma once
// Lets a KSeF session outlive the program: the refresh token of a company (and
// only that, never the access token) is kept per user as a protected value,
// bound to the environment, the NIP and the exact access data in use.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefSettings.h"

namespace vendaro {

class TKsefSessionStore {
public:
    // The group of the per-user settings the KSeF service uses.
    static QString DefaultKey() { return QStringLiteral("KSeF\\Sesje"); }

    explicit TKsefSessionStore(const QString& key);
    const QString& Key() const { return FKey; }

    // Changes with the method, the access data row and its change time, the
    // subject type, the thumbprint, the token and the stored login certificate.
    static QString Fingerprint(const TKsefCredentials& credentials);
    static QString ValueName(const QString& nip, TKsefEnvironment environment);

    void Save(const QString& nip, TKsefEnvironment environment, const QString& fingerprint, const TKsefTokens& tokens);
    bool TryLoad(const QString& nip, TKsefEnvironment environment, const QString& fingerprint, const QDateTime& utcNow,
                 int marginSeconds, TKsefTokens& tokens);
    void Remove(const QString& nip, TKsefEnvironment environment);
    bool Exists(const QString& nip, TKsefEnvironment environment);

private:
    QByteArray Entropy(const QString& nip, TKsefEnvironment environment, const QString& fingerprint) const;

    QString FKey;
};

} // namespace vendaro
