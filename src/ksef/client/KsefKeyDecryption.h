#pragma once
// Password-protected private keys of KSeF certificates back to plain DER:
// PKCS#8 with PBES2 (PBKDF2 and a CBC cipher) or with the PKCS#12 3DES scheme,
// and the older OpenSSL PEM encryption (Proc-Type / DEK-Info headers). The
// password only derives keys; it is never kept, and derived keys are wiped.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EKsefCertificateFile, Exception);
// The password is missing or wrong (the import window focuses its password field).
VENDARO_EXCEPTION(EKsefCertificatePassword, EKsefCertificateFile);

struct TKsefPemBlock {
    QString Kind;
    QString ProcType;
    QString DekInfo;
    QByteArray Data;

    bool IsEncrypted() const { return ProcType.contains(QStringLiteral("ENCRYPTED"), Qt::CaseInsensitive); }
};

QByteArray DecryptPkcs8(const QByteArray& encryptedPrivateKeyInfo, const QString& password);
QByteArray DecryptOpenSslKey(const TKsefPemBlock& block, const QString& password);
QByteArray DecryptKeyData(const QString& cipherName, const QByteArray& key, const QByteArray& iv,
                          const QByteArray& data);
bool CipherFromOid(const QString& oid, QString& cipherName, int& keyLength);
QString Pbkdf2HashFromOid(const QString& oid);
QByteArray Pkcs12PasswordBytes(const QString& password);
QByteArray Pkcs12KdfBytes(quint8 id, const QByteArray& password, const QByteArray& salt, int iterations, int length);
QByteArray Pkcs12Kdf(quint8 id, const QString& password, const QByteArray& salt, int iterations, int length);

} // namespace vendaro
