/*
 * Makes key and certificate files by running the openssl command in one working folder, and reads
 * or writes files there by bare name. MakeKey, MakeCa and MakeCertificate put argument lists
 * together; Run starts the process and turns a timeout or a non-zero exit code into a test
 * failure. The files are the only state passed between calls, so order matters: MakeCertificate
 * expects the key, and the CA's two files when a CA is named, to exist already, while MakeCa makes
 * its own key.
 */
#include "support/KsefTestFiles.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace vendaro::test {

QByteArray TOpenSslFiles::Read(const QString& name) const
{
    QFile file(Path(name));
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and so needs a void
    // function.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

void TOpenSslFiles::Write(const QString& name, const QByteArray& data) const
{
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    file.write(data);
}

void TOpenSslFiles::Run(const QStringList& arguments) const
{
    QProcess process;
    process.setWorkingDirectory(FFolder);
    // openssl reports errors on stderr; merging the channels lets the readAll below put them into
    // the failure text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    ASSERT_TRUE(process.waitForFinished(120000)) << "openssl " << arguments.join(u' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << "openssl " << arguments.join(u' ').toStdString() << "\n"
                                     << process.readAll().toStdString();
}

void TOpenSslFiles::MakeKey(const QString& name, const QString& kind) const
{
    if (kind == u"rsa")
        Run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
             QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), name});
    else
        Run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
             kind == u"p384" ? QStringLiteral("ec_paramgen_curve:P-384") : QStringLiteral("ec_paramgen_curve:P-256"),
             QStringLiteral("-out"), name});
}

void TOpenSslFiles::MakeCa(const QString& certificate, const QString& key, const QString& subject) const
{
    MakeKey(key, QStringLiteral("rsa"));
    Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"), key,
         QStringLiteral("-subj"), subject, QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-out"),
         certificate});
}

void TOpenSslFiles::MakeCertificate(const QString& certificate, const QString& key, const QString& subject,
                                    const QString& caCertificate, const QString& caKey, const QStringList& extensions,
                                    const QString& serialHex) const
{
    QStringList ext;
    for (const QString& e : extensions)
        ext << QStringLiteral("-addext") << e;
    if (caCertificate.isEmpty()) {
        QStringList args{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
                         key, QStringLiteral("-subj"), subject, QStringLiteral("-days"), QStringLiteral("365"),
                         QStringLiteral("-out"), certificate};
        if (!serialHex.isEmpty())
            args << QStringLiteral("-set_serial") << QStringLiteral("0x") + serialHex;
        Run(args + ext);
        return;
    }
    // Issuing by a CA takes two runs: a request signed with the subject's key, then a certificate
    // signed with the CA's key. For "a.pem" the request stays in the folder as "a.pem.csr".
    const QString csr = certificate + QStringLiteral(".csr");
    Run(QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), key, QStringLiteral("-subj"),
                    subject, QStringLiteral("-out"), csr} +
        ext);
    // Without copyall the x509 command would leave out the extensions that the request carries.
    QStringList args{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                     QStringLiteral("-CA"), caCertificate, QStringLiteral("-CAkey"), caKey,
                     QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-copy_extensions"),
                     QStringLiteral("copyall"), QStringLiteral("-out"), certificate};
    // Certificates issued without serialHex share one serial, so a test that needs two different
    // ones from a CA passes its own digits, without the 0x.
    args << QStringLiteral("-set_serial")
         << (serialHex.isEmpty() ? QStringLiteral("0x4B53654601") : QStringLiteral("0x") + serialHex);
    Run(args);
}

} // namespace vendaro::test
