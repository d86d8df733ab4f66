#pragma once
// Certificate and key files of KSeF certificates (.crt and .key, PEM or DER,
// the key usually encrypted) turned into one imported certificate with its
// key blob. Only RSA keys and EC keys on P-256 are accepted. Works on memory
// only; the password is handed to the key decryption and never kept.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/client/KsefKeyDecryption.h"
#include "ksef/client/KsefOfflineKey.h"

#include <vector>

namespace vendaro {

struct TKeyParts {
    TKsefKeyAlgorithm Algorithm = kkaUnknown;
    QByteArray Modulus;
    QByteArray PublicExponent;
    QByteArray PrivateExponent;
    QByteArray Prime1;
    QByteArray Prime2;
    QByteArray Exponent1;
    QByteArray Exponent2;
    QByteArray Coefficient;
    QByteArray EcPrivate;
    QByteArray EcPublicPoint;

    // Overwrites the private values with zeros, then empties the record.
    void Wipe();
};

struct TKsefImportedCertificate {
    TKsefCertificateInfo Certificate;
    TKsefCertificateType Purpose = kctAuthentication;
    TKsefKeyAlgorithm KeyAlgorithm = kkaUnknown;
    QByteArray KeyBlob;
    QString Nip;
    QString Pesel;
    QString Notice;

    void Clear();
};

TKsefImportedCertificate ImportCertificateFiles(const QString& certificateFile, const QString& keyFile,
                                                const QString& password);
TKsefImportedCertificate ImportCertificateBytes(const QByteArray& certificateBytes, const QByteArray& keyBytes,
                                                const QString& password);
// Files of at most 1 MiB; `word` names the file in messages ("certyfikatu", ...).
QByteArray ReadCertificateFile(const QString& fileName, const QString& word);

bool LooksLikePem(const QByteArray& bytes);
std::vector<TKsefPemBlock> ParsePemBlocks(const QByteArray& bytes);
std::vector<QByteArray> ReadCertificates(const QByteArray& bytes);
TKeyParts ReadPrivateKey(const QByteArray& keyBytes, const QString& password);
TKeyParts ReadRsaPrivateKey(const QByteArray& der);
TKeyParts ReadEcPrivateKey(const QByteArray& der, const QString& curveOid);
TKeyParts ReadPkcs8PrivateKey(const QByteArray& der);
TKeyParts ReadDerPrivateKey(const QByteArray& der);

QByteArray KeyPartsToBlob(const TKeyParts& parts, const QByteArray& certificateDer);
QByteArray Pkcs8ToKeyBlob(const QByteArray& privateKeyInfo, const QByteArray& certificateDer);
QByteArray CertificatePublicKeyBytes(const QByteArray& certificateDer);
void MatchKeyToCertificates(const std::vector<QByteArray>& certificates, const TKeyParts& parts, QByteArray& blob,
                            QByteArray& certificate);
// The key of a blob, or nullptr where Import would raise EKsefOfflineCertificate.
std::unique_ptr<TKsefOfflineKey> TryImportOfflineKey(const QByteArray& blob);

TKsefImportedCertificate BuildImportedCertificate(const QByteArray& certificateDer, const QByteArray& keyBlob);
bool DetectCertificatePurpose(const TKsefCertificateInfo& info, TKsefCertificateType& purpose);
QString DescribeImportedCertificate(const TKsefImportedCertificate& imported);
QString MaskPesel(const QString& pesel);

} // namespace vendaro
