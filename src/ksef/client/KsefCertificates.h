#pragma once
// Certificate facts, the personal certificate folder and signers.
//
// The personal certificates of the user are PKCS#12 files (.p12, .pfx) in the
// program's certificate folder ("Certyfikaty" in the user's configuration
// folder of the program, 0700). The folder is listed without passwords: a
// certificate is read from the unencrypted part of its container or from a
// certificate file of the same name beside it (.crt, .cer, .pem). A key's
// password is asked by a replaceable prompt when a signature needs the key,
// and is never kept.
#include "base/Exceptions.h"
#include "ksef/client/KsefCrypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vendaro {

VENDARO_EXCEPTION(EKsefCertificate, Exception);

enum TKsefKeyAlgorithm { kkaUnknown, kkaRsa, kkaEcdsa };

struct TKsefCertificateInfo {
    QByteArray Der;
    QString Subject;
    QString Issuer;
    QString DisplayName;
    QString IssuerDisplayName;
    QString SerialNumber;
    QString SerialNumberHex;
    QDateTime NotBefore;
    QDateTime NotAfter;
    TKsefKeyAlgorithm KeyAlgorithm = kkaUnknown;
    QString Thumbprint;
    QString Sha256Fingerprint;
    bool HasPrivateKey = false;
    bool Qualified = false;
    bool DigitalSignature = true;
    bool HasKeyUsage = false;
    bool NonRepudiation = false;
    QString CommonName;
    QString OrganizationIdentifier;
    QString SubjectSerialNumber;

    bool IsEmpty() const { return Der.isEmpty(); }
    bool IsValidAt(const QDateTime& utc) const;
    bool IsSelfSigned() const { return Subject == Issuer; }
    bool IsKsefIssued() const;
    bool IsUsableForSigning(bool includeKsef, const QDateTime& utc) const;
    QString Nip() const;
    QString Pesel() const;
};

using TKsefCertificateList = std::vector<TKsefCertificateInfo>;

// A signer: its certificate, and a signature over the SHA-256 of bytes
// (RSASSA-PKCS1-v1_5 for RSA, raw r||s for ECDSA).
class IKsefSigner {
public:
    virtual ~IKsefSigner() = default;
    virtual TKsefCertificateInfo Certificate() = 0;
    virtual QByteArray SignSha256(const QByteArray& data) = 0;
};
using IKsefSignerPtr = std::shared_ptr<IKsefSigner>;

TKsefCertificateInfo CertificateInfoFromDer(const QByteArray& der);
QString CertificateDescription(const TKsefCertificateInfo& info);
int CertificateCount(const TKsefCertificateList& list);
void AddCertificate(TKsefCertificateList& list, const TKsefCertificateInfo& info);
int IndexOfThumbprint(const TKsefCertificateList& list, const QString& thumbprint);

// The user's certificate folder (created 0700 on first use).
QString CertificateStoreFolder();
TKsefCertificateList StoreCertificates();
TKsefCertificateList CurrentStoreCertificates(bool includeKsef);
QString CertificatePrompt(int count);
QString NormalizeThumbprint(const QString& text);
QString LastCertificateThumbprint();
void RememberLastCertificate(const QString& thumbprint);
int DefaultCertificateIndex(const TKsefCertificateList& list, int fallback);

// Asks the password of a certificate's key; false when the user cancels.
// The program sets it from its window layer; without one only an empty
// password is tried.
using TKsefKeyPasswordPrompt = std::function<bool(const TKsefCertificateInfo& certificate, QString& password)>;
void SetKeyPasswordPrompt(TKsefKeyPasswordPrompt prompt);

QByteArray SignSha256WithKey(evp_pkey_st* key, TKsefKeyAlgorithm algorithm, const QByteArray& data);

// X.500 names as text: short names CN, O, OU, C, L, S, others as OID.x.y.z,
// values with special characters in double quotes, ", " between RDNs.
QString QuoteRdnValue(const QString& value);
// The DER of a name written in that form, RDNs in the order of the text;
// values that are not printable strings are written as UTF8String (every
// value when the flag is set).
QByteArray X500NameFromText(const QString& text, bool utf8Everywhere);

class TKsefStoreSigner : public IKsefSigner {
public:
    explicit TKsefStoreSigner(const QString& thumbprint);
    ~TKsefStoreSigner() override;
    TKsefCertificateInfo Certificate() override { return FInfo; }
    QByteArray SignSha256(const QByteArray& data) override;

    // Two rounds at most: a key that went stale between signatures is opened
    // once more; a key that fails in the round that opened it is reported.
    static QByteArray SignWithRetry(const std::function<bool()>& keyOpen, const std::function<void()>& open,
                                    const std::function<void()>& close,
                                    const std::function<QByteArray()>& sign);

private:
    void OpenKey();
    void CloseKey();

    TKsefCertificateInfo FInfo;
    TKsefKeyHandle FKey;
};

class TKsefSelfSignedSigner : public IKsefSigner {
public:
    static std::shared_ptr<TKsefSelfSignedSigner> CreateSeal(const QString& nip, const QString& organisation,
                                                             TKsefKeyAlgorithm algorithm);
    static std::shared_ptr<TKsefSelfSignedSigner> CreatePerson(const QString& givenName, const QString& surname,
                                                               const QString& identifier,
                                                               TKsefKeyAlgorithm algorithm);
    TKsefSelfSignedSigner(const QString& subject, TKsefKeyAlgorithm algorithm);

    TKsefCertificateInfo Certificate() override { return FInfo; }
    QByteArray SignSha256(const QByteArray& data) override;
    QByteArray DecryptRsaOaep(const QByteArray& data);
    evp_pkey_st* Key() const { return FKey.get(); }

private:
    TKsefKeyHandle FKey;
    TKsefCertificateInfo FInfo;
};

// Helpers shared with the KSeF key and certificate-file units.
// Old PKCS#12 files encrypt with RC2 or 3DES from OpenSSL's legacy provider:
// loads it (with the default one) once per process.
void EnsureLegacyCiphers();
TKsefKeyHandle NewPrivateKey(TKsefKeyAlgorithm algorithm, int rsaBits, const QString& failStep);
// A self-signed certificate (validity: now - 60 min .. now + 24 months, no extensions).
QByteArray MakeSelfSignedCertificate(evp_pkey_st* key, const QString& subject, bool utf8Everywhere);

} // namespace vendaro
