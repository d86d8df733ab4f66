#pragma once
// The keys of KSeF's own certificates: generation, the stored key blob
// ("RSA3", read also "RSA2"; EC P-256 "ECS2", the published CNG layouts), the
// certificate request, the two signature forms; the enrolment of a KSeF
// certificate with its polling; the signer over a stored key; QR code II.
#include "base/Exceptions.h"
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCertificates.h"
#include "sales/invoices/KsefEnvironment.h"

#include <functional>
#include <memory>

namespace vendaro {

VENDARO_EXCEPTION(EKsefOfflineCertificate, Exception);
VENDARO_EXCEPTION(EKsefEnrollmentNeedsSignature, EKsefOfflineCertificate);

class TKsefOfflineKey {
public:
    static std::unique_ptr<TKsefOfflineKey> Generate();
    static std::unique_ptr<TKsefOfflineKey> GenerateRsa(int bits);
    static TKsefKeyAlgorithm BlobAlgorithm(const QByteArray& blob);
    static std::unique_ptr<TKsefOfflineKey> Import(const QByteArray& blob);
    // A key blob of an OpenSSL key (RSA or EC P-256); unknown kinds raise.
    static QByteArray BlobOfKey(evp_pkey_st* key);

    TKsefOfflineKey(TKsefKeyHandle key, TKsefKeyAlgorithm algorithm);

    TKsefKeyAlgorithm KeyAlgorithm() const { return FAlgorithm; }
    evp_pkey_st* Handle() const { return FKey.get(); }

    QByteArray ExportBlob() const;
    QByteArray BuildCsr(const TKsefEnrollmentData& data) const;
    // QR code II form: RSASSA-PSS (SHA-256, MGF1 SHA-256, 32-byte salt) or raw r||s.
    QByteArray SignSha256(const QByteArray& data) const;
    // XAdES form: RSASSA-PKCS1-v1_5 or raw r||s.
    QByteArray SignXadesSha256(const QByteArray& data) const;
    bool PublicKeyMatches(const QByteArray& certificateDer) const;
    QByteArray SelfSignedCertificate(const QString& subject) const;

private:
    TKsefKeyHandle FKey;
    TKsefKeyAlgorithm FAlgorithm;
};

QString KeyAlgorithmText(TKsefKeyAlgorithm algorithm);

// The stored blob layouts from key values (big-endian bytes; leading zeros allowed).
QByteArray RsaKeyBlob(const QByteArray& publicExponent, const QByteArray& modulus, const QByteArray& prime1,
                      const QByteArray& prime2, const QByteArray& exponent1, const QByteArray& exponent2,
                      const QByteArray& coefficient, const QByteArray& privateExponent);
QByteArray EcKeyBlob(const QByteArray& x, const QByteArray& y, const QByteArray& d);

struct TKsefEnrollmentDataHelper {
    static QString X500Name(const TKsefEnrollmentData& data);
};

class TKsefStoredKeySigner : public IKsefSigner {
public:
    TKsefStoredKeySigner(const QByteArray& certificateDer, const QByteArray& keyBlob);
    TKsefCertificateInfo Certificate() override { return FInfo; }
    QByteArray SignSha256(const QByteArray& data) override;

private:
    TKsefCertificateInfo FInfo;
    std::unique_ptr<TKsefOfflineKey> FKey;
};

QString NormalizeCertificateSerial(const QString& text);
QString KsefCertificateSerial(const TKsefCertificateInfo& info);

struct TKsefOfflineQr {
    static QString SignedText(TKsefEnvironment environment, const QString& contextNip, const QString& sellerNip,
                              const QString& certificateSerial, const QString& invoiceHash);
    static QString CertificateLink(TKsefEnvironment environment, const QString& contextNip, const QString& sellerNip,
                                   const QString& certificateSerial, const QString& invoiceHash,
                                   const TKsefOfflineKey* key);
};

struct TKsefOfflineEnrollmentResult {
    QString ReferenceNumber;
    TKsefEnrollmentStatus Status;
    QByteArray KeyBlob;
    QString SerialNumber;
    QByteArray CertificateDer;
    TKsefCertificateLimits Limits;

    bool HasCertificate() const { return !CertificateDer.isEmpty(); }
};

class TKsefCertificateEnrollment {
public:
    TKsefCertificateEnrollment(const TKsefApiClient* api, std::function<QString()> accessToken,
                               TKsefCertificateType certificateType);

    TKsefOfflineEnrollmentResult Start(const QString& certificateName);
    TKsefOfflineEnrollmentResult Complete(const QString& referenceNumber, const QByteArray& keyBlob);
    static QString SignatureRequiredText();

    std::function<void(int)> Sleep; // milliseconds; empty: the thread sleeps
    int Timeout = 60000;            // milliseconds
    TKsefCertificateType CertificateType;

private:
    void Wait(int milliseconds);

    const TKsefApiClient* FApi;
    std::function<QString()> FAccessToken;
};

} // namespace vendaro
