#pragma once
// The JPK upload gateway of the Ministry of Finance: its environments, the
// authorisation data of an upload without signature, the prepared package
// (the file zipped, split, each part encrypted under one AES key) and the
// InitUpload metadata documents. The client is in JpkGatewayClient.h.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "ksef/client/KsefCertificates.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

class EJpkGatewayError : public Exception {
public:
    using Exception::Exception;
};
// No answer from the gateway at all (no connection, time-out).
class EJpkConnectionError : public EJpkGatewayError {
public:
    using EJpkGatewayError::EJpkGatewayError;
};

enum TJpkEnvironment { jgeTest, jgeProduction };

QString JpkEnvironmentCode(TJpkEnvironment environment);
TJpkEnvironment JpkEnvironmentFromCode(const QString& code);
// "Produkcyjne (address)" or "Testowe (address)".
QString JpkEnvironmentCaption(TJpkEnvironment environment);
// The gateway's address of the environment (an installation setting).
QString JpkGatewayAddress(TJpkEnvironment environment);

bool IsValidJpkFileName(const QString& name);

// The authorisation data of an upload (or declaration) without signature.
struct TJpkAuthData {
    QString Nip;
    QString FirstName;
    QString LastName;
    QDate BirthDate;
    Money Amount; // the revenue of the return filed two years before

    // The first problem, or an empty text.
    QString Validate() const;
    // The SIG-2008 "DaneAutoryzujace" element (declaring its namespace).
    QString ToXml() const;
};

struct TJpkPackagePart {
    int OrdinalNumber = 0;
    QString FileName;      // "<name>.zip.001.aes"
    QByteArray Data;       // encrypted bytes
    QString Md5;           // Base64 of the MD5 of Data
};

struct TJpkPackage {
    QString FileName;
    QString SystemCode;    // e.g. "JPK_V7M (2)"
    QString FormCode;      // e.g. "JPK_VAT"; set by the caller
    QString SchemaVersion; // e.g. "1-0E"
    qint64 ContentLength = 0;
    QString Sha256;        // Base64 of the file's SHA-256
    QByteArray Key;
    QByteArray Iv;
    QString EncryptedKey;  // Base64 of the key encrypted for the gateway
    QList<TJpkPackagePart> Parts;

    bool IsEmpty() const { return Parts.isEmpty(); }
    // Wipes the key and IV, then empties the record.
    void Clear();
};

// The gateway's public encryption certificate (DER) of the environment:
// JPK_PROD.cer or JPK_TEST.cer (DER or PEM) in `folder`, by default
// "Certyfikaty" in the program's data folder. A missing file raises.
QByteArray JpkGatewayCertificate(TJpkEnvironment environment, const QString& folder = QString());
QString JpkGatewayCertificateFolder();

TJpkPackage PrepareJpkPackage(const QByteArray& file, const QString& fileName, const QString& systemCode,
                              const QString& schemaVersion, const QByteArray& gatewayCertificate,
                              const QByteArray& key = {}, const QByteArray& iv = {},
                              qint64 partSize = 60 * 1024 * 1024);

QString JpkInitUploadXml(const TJpkPackage& package);
QString JpkInitUploadWithAuthData(const TJpkPackage& package, const TJpkAuthData& authData);
QString JpkSignInitUpload(const TJpkPackage& package, const IKsefSignerPtr& signer, const QDateTime& signingTimeUtc);

} // namespace vendaro
