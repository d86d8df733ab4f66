#pragma once
// Keys, certificates and containers for KSeF tests, made at run time with the
// openssl command in a temporary folder of the test.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vendaro::test {

class TOpenSslFiles {
public:
    explicit TOpenSslFiles(const QString& folder) : FFolder(folder) {}

    QString Path(const QString& name) const { return FFolder + u'/' + name; }
    QByteArray Read(const QString& name) const;
    void Write(const QString& name, const QByteArray& data) const;
    // Runs openssl in the folder; a failure fails the test with openssl's output.
    void Run(const QStringList& arguments) const;

    // A key file (PEM, PKCS#8, unencrypted): "rsa" (2048 bits), "ec" (P-256) or "p384".
    void MakeKey(const QString& name, const QString& kind) const;
    // A self-signed CA certificate with its key.
    void MakeCa(const QString& certificate, const QString& key, const QString& subject) const;
    // A certificate for `key`, issued by the CA (or self-signed with an empty CA),
    // with openssl -addext lines (key usage, qcStatements ...).
    void MakeCertificate(const QString& certificate, const QString& key, const QString& subject,
                         const QString& caCertificate, const QString& caKey, const QStringList& extensions,
                         const QString& serialHex = QString()) const;

private:
    QString FFolder;
};

// The qcStatements extension with QcCompliance, as an openssl -addext line.
inline QString QcComplianceExtension()
{
    return QStringLiteral("1.3.6.1.5.5.7.1.3=DER:300A300806060400 8E460101").remove(u' ');
}

} // namespace vendaro::test
