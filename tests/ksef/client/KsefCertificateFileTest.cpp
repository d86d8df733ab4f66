// Certificate, key and PFX files of KSeF certificates, made with openssl.
#include "ksef/client/KsefCertificateFile.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefPfx.h"
#include "support/KsefTestFiles.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace vendaro {
namespace {

using test::Raised;

const QString NoKey =
    QStringLiteral("Plik nie zawiera klucza prywatnego (oczekiwany plik .key z Aplikacji Podatnika KSeF).");
const QString KeyKind = QStringLiteral("Klucz prywatny musi być typu RSA albo EC P-256 (dopuszczone w KSeF).");

// A CA, and a KSeF authentication certificate it issued, with keys of both
// kinds; made once for the whole suite.
class KsefCertificateFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new test::TTempDir;
        test::TOpenSslFiles f(Dir->Path());
        f.MakeCa(QStringLiteral("ca.pem"), QStringLiteral("ca.key"), QStringLiteral("/C=PL/O=MF/CN=TEST CCK KSeF"));
        f.MakeKey(QStringLiteral("ec.key"), QStringLiteral("ec"));
        f.MakeCertificate(QStringLiteral("ec.pem"), QStringLiteral("ec.key"),
                          QStringLiteral("/C=PL/CN=Firma uwierzytelnienie/organizationIdentifier=VATPL-5260250274"),
                          QStringLiteral("ca.pem"), QStringLiteral("ca.key"),
                          {QStringLiteral("keyUsage=critical,digitalSignature")}, QStringLiteral("8F0102"));
        f.MakeKey(QStringLiteral("rsa.key"), QStringLiteral("rsa"));
        f.MakeCertificate(QStringLiteral("rsa.pem"), QStringLiteral("rsa.key"),
                          QStringLiteral("/C=PL/CN=Jan Offline/serialNumber=PNOPL-80010112345"), QStringLiteral("ca.pem"),
                          QStringLiteral("ca.key"), {QStringLiteral("keyUsage=critical,nonRepudiation")}, QStringLiteral("0102"));
        f.Run({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"), QStringLiteral("ec.key"),
               QStringLiteral("-v2"), QStringLiteral("aes-256-cbc"), QStringLiteral("-passout"), QStringLiteral("pass:Hasło 1"),
               QStringLiteral("-out"), QStringLiteral("ec-enc.key")});
    }
    static void TearDownTestSuite()
    {
        delete Dir;
        Dir = nullptr;
    }

    static test::TTempDir* Dir;
    test::TOpenSslFiles Files{Dir->Path()};
    QString P(const char* name) const { return Files.Path(QString::fromLatin1(name)); }
};

test::TTempDir* KsefCertificateFileTest::Dir = nullptr;

// A container with several certificates, each with its key (openssl's command writes one key only).
QByteArray TwoKeyContainer(const QStringList& certificates, const QStringList& keys)
{
    STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
    for (int i = 0; i < certificates.size(); ++i) {
        BIO* cb = BIO_new_file(certificates[i].toLocal8Bit().constData(), "r");
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_file(keys[i].toLocal8Bit().constData(), "r");
        EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        PKCS12_add_cert(&bags, cert);
        PKCS12_add_key(&bags, key, 0, 2048, NID_pbe_WithSHA1And3_Key_TripleDES_CBC, "a");
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    STACK_OF(PKCS7)* safes = nullptr;
    PKCS12_add_safe(&safes, bags, -1, 0, nullptr);
    PKCS12* p12 = PKCS12_add_safes(safes, 0);
    PKCS12_set_mac(p12, "a", -1, nullptr, 0, 2048, nullptr);
    unsigned char* der = nullptr;
    const int n = i2d_PKCS12(p12, &der);
    QByteArray out(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    PKCS12_free(p12);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    return out;
}

TEST_F(KsefCertificateFileTest, PemPairWithEncryptedKey)
{
    TKsefImportedCertificate imported = ImportCertificateFiles(P("ec.pem"), P("ec-enc.key"), QStringLiteral("Hasło 1"));
    EXPECT_EQ(imported.Purpose, kctAuthentication);
    EXPECT_EQ(imported.KeyAlgorithm, kkaEcdsa);
    EXPECT_EQ(imported.Nip, QStringLiteral("5260250274"));
    EXPECT_TRUE(imported.Certificate.IsKsefIssued());
    EXPECT_TRUE(TKsefOfflineKey::Import(imported.KeyBlob)->PublicKeyMatches(imported.Certificate.Der));
    EXPECT_TRUE(DescribeImportedCertificate(imported).startsWith(QStringLiteral(
        "Certyfikat KSeF do uwierzytelniania: Firma uwierzytelnienie (NIP 5260250274), numer 008F0102, ważny od ")));
    EXPECT_TRUE(DescribeImportedCertificate(imported).endsWith(QStringLiteral(", klucz ECDSA P-256, wystawca TEST CCK KSeF.")));
    imported.Clear();
    EXPECT_TRUE(imported.KeyBlob.isEmpty() && imported.Certificate.IsEmpty());
    EXPECT_TRUE(DescribeImportedCertificate(imported).isEmpty());

    try {
        ImportCertificateFiles(P("ec.pem"), P("ec-enc.key"), QStringLiteral("złe"));
        FAIL();
    } catch (const EKsefCertificatePassword& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowe hasło do klucza prywatnego (albo plik klucza jest uszkodzony)."));
    }
    EXPECT_THROW(ImportCertificateFiles(P("ec.pem"), P("ec-enc.key"), QString()), EKsefCertificatePassword);
    EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("ec.pem"), P("rsa.key"), {}); }),
              QStringLiteral("Klucz prywatny nie pasuje do certyfikatu 008F0102 (Firma uwierzytelnienie) - wybierz plik .key "
                             "pobrany razem z tym certyfikatem."));
}

TEST_F(KsefCertificateFileTest, OneFileWithChainAndKeyAndOtherForms)
{
    // CA first, then the KSeF certificate, then its encrypted key: the second certificate wins.
    Files.Write(QStringLiteral("all.pem"), Files.Read(QStringLiteral("ca.pem")) + Files.Read(QStringLiteral("ec.pem")) +
                                               Files.Read(QStringLiteral("ec-enc.key")));
    const auto all = ImportCertificateFiles(P("all.pem"), P("all.pem"), QStringLiteral("Hasło 1"));
    EXPECT_EQ(all.Certificate.SerialNumberHex, QStringLiteral("008F0102"));
    EXPECT_EQ(ImportCertificateFiles(P("all.pem"), QString(), QStringLiteral("Hasło 1")).Certificate.SerialNumberHex,
              QStringLiteral("008F0102"));

    // DER certificate and a Base64 certificate without armour; a traditional RSA key.
    Files.Run({QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("rsa.pem"), QStringLiteral("-outform"),
               QStringLiteral("DER"), QStringLiteral("-out"), QStringLiteral("rsa.der")});
    Files.Write(QStringLiteral("rsa.b64"), Files.Read(QStringLiteral("rsa.der")).toBase64(QByteArray::Base64Encoding));
    Files.Run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("rsa.key"), QStringLiteral("-traditional"),
               QStringLiteral("-out"), QStringLiteral("rsa-trad.key")});
    for (const char* cert : {"rsa.der", "rsa.b64"}) {
        const auto imported = ImportCertificateFiles(P(cert), P("rsa-trad.key"), {});
        EXPECT_EQ(imported.Purpose, kctOffline);
        EXPECT_EQ(imported.KeyAlgorithm, kkaRsa);
        EXPECT_EQ(imported.Pesel, QStringLiteral("80010112345"));
        EXPECT_TRUE(DescribeImportedCertificate(imported).contains(QStringLiteral("(PESEL *******2345)")));
    }
    // DER keys: PKCS#8 plain and encrypted.
    Files.Run({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt"), QStringLiteral("-in"),
               QStringLiteral("rsa.key"), QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
               QStringLiteral("rsa.p8")});
    EXPECT_EQ(ImportCertificateFiles(P("rsa.der"), P("rsa.p8"), {}).KeyAlgorithm, kkaRsa);

    // An old-style DES key, a random text, a missing key.
    Files.Run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("rsa.key"), QStringLiteral("-traditional"),
               QStringLiteral("-aes128"), QStringLiteral("-passout"), QStringLiteral("pass:x"), QStringLiteral("-out"),
               QStringLiteral("rsa-aes.key")});
    const QByteArray aesKey = Files.Read(QStringLiteral("rsa-aes.key"));
    EXPECT_EQ(ImportCertificateFiles(P("rsa.pem"), P("rsa-aes.key"), QStringLiteral("x")).KeyAlgorithm, kkaRsa);
    Files.Run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("rsa.key"), QStringLiteral("-traditional"),
               QStringLiteral("-des3"), QStringLiteral("-passout"), QStringLiteral("pass:zażółć"), QStringLiteral("-out"),
               QStringLiteral("rsa-des3.key")});
    EXPECT_EQ(ImportCertificateFiles(P("rsa.pem"), P("rsa-des3.key"), QStringLiteral("zażółć")).KeyAlgorithm, kkaRsa);
    EXPECT_THROW(ImportCertificateFiles(P("rsa.pem"), P("rsa-des3.key"), QStringLiteral("zazolc")), EKsefCertificatePassword);
    QByteArray desKey = aesKey;
    desKey.replace("AES-128-CBC", "DES-CBC");
    Files.Write(QStringLiteral("rsa-des.key"), desKey);
    EXPECT_TRUE(Raised<Exception>([&] { ImportCertificateFiles(P("rsa.pem"), P("rsa-des.key"), QStringLiteral("x")); })
                    .startsWith(QStringLiteral("Klucz zaszyfrowano starym formatem OpenSSL z szyfrem DES-CBC")));
    Files.Write(QStringLiteral("random.txt"), "to nie jest certyfikat");
    EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("random.txt"), P("rsa.key"), {}); }),
              QStringLiteral("Plik certyfikatu nie zawiera certyfikatu X.509 (oczekiwany plik .crt z Aplikacji Podatnika "
                             "KSeF, w formacie PEM albo DER)."));
    EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("rsa.der"), QString(), {}); }), NoKey);
    Files.Write(QStringLiteral("dsa.key"), "-----BEGIN DSA PRIVATE KEY-----\nAAAA\n-----END DSA PRIVATE KEY-----\n");
    EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("rsa.pem"), P("dsa.key"), {}); }), NoKey);
    Files.Write(QStringLiteral("bad.key"), "-----begin private key-----\n");
    Files.Write(QStringLiteral("broken.key"), "-----BEGIN PRIVATE KEY-----\nA!!A\n-----END PRIVATE KEY-----\n");
    EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("rsa.pem"), P("broken.key"), {}); }),
              QStringLiteral("Uszkodzony blok PEM „PRIVATE KEY” (Base64)."));
}

TEST_F(KsefCertificateFileTest, KeyKindsAndEcPoints)
{
    Files.MakeKey(QStringLiteral("p384.key"), QStringLiteral("p384"));
    Files.Run({QStringLiteral("ec"), QStringLiteral("-in"), QStringLiteral("p384.key"), QStringLiteral("-out"),
               QStringLiteral("p384-sec1.key")});
    for (const char* key : {"p384.key", "p384-sec1.key"})
        EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("ec.pem"), P(key), {}); }), KeyKind) << key;
    Files.Run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ED25519"), QStringLiteral("-out"),
               QStringLiteral("ed.key")});
    EXPECT_EQ(Raised<Exception>([&] { ImportCertificateFiles(P("ec.pem"), P("ed.key"), {}); }), KeyKind);

    // An EC key without its public point takes the point from the certificate.
    Files.Run({QStringLiteral("ec"), QStringLiteral("-in"), QStringLiteral("ec.key"), QStringLiteral("-no_public"),
               QStringLiteral("-out"), QStringLiteral("ec-nopub.key")});
    EXPECT_EQ(ImportCertificateFiles(P("ec.pem"), P("ec-nopub.key"), {}).KeyAlgorithm, kkaEcdsa);
    TKeyParts parts = ReadPrivateKey(Files.Read(QStringLiteral("ec-nopub.key")), {});
    EXPECT_TRUE(parts.EcPublicPoint.isEmpty());
    // A certificate that carries its point compressed does not help.
    Files.Run({QStringLiteral("ec"), QStringLiteral("-in"), QStringLiteral("ec.key"), QStringLiteral("-conv_form"),
               QStringLiteral("compressed"), QStringLiteral("-out"), QStringLiteral("ec-c.key")});
    Files.Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
               QStringLiteral("ec-c.key"), QStringLiteral("-subj"), QStringLiteral("/CN=Offline"), QStringLiteral("-outform"),
               QStringLiteral("DER"), QStringLiteral("-out"), QStringLiteral("ec-c.der")});
    const QByteArray compressedCertificate = Files.Read(QStringLiteral("ec-c.der"));
    EXPECT_EQ(CertificatePublicKeyBytes(compressedCertificate).size(), 33);
    EXPECT_EQ(Raised<Exception>([&] { KeyPartsToBlob(parts, compressedCertificate); }),
              QStringLiteral("Brak klucza publicznego EC (P-256) w kluczu i w certyfikacie."));
    parts.Wipe();
    EXPECT_EQ(parts.Algorithm, kkaUnknown);
}

TEST_F(KsefCertificateFileTest, FileSizesAndNames)
{
    const QByteArray der = [&] {
        Files.Run({QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("ec.pem"), QStringLiteral("-outform"),
                   QStringLiteral("DER"), QStringLiteral("-out"), QStringLiteral("ec.der")});
        return Files.Read(QStringLiteral("ec.der"));
    }();
    Files.Write(QStringLiteral("exact.der"), der + QByteArray(1048576 - der.size(), '\0'));
    EXPECT_EQ(ReadCertificateFile(P("exact.der"), QStringLiteral("certyfikatu")).size(), 1048576);
    Files.Write(QStringLiteral("big.der"), der + QByteArray(1048577 - der.size(), '\0'));
    EXPECT_EQ(Raised<Exception>([&] { ReadCertificateFile(P("big.der"), QStringLiteral("certyfikatu")); }),
              QStringLiteral("Plik certyfikatu jest za duży (%1) - to nie jest plik certyfikatu KSeF.").arg(P("big.der")));
    EXPECT_EQ(Raised<Exception>([] { ReadCertificateFile(QStringLiteral("  "), QStringLiteral("klucza prywatnego")); }),
              QStringLiteral("Wybierz plik klucza prywatnego."));
    const QString underFile = P("exact.der") + QStringLiteral("/x.crt");
    EXPECT_EQ(Raised<Exception>([&] { ReadCertificateFile(underFile, QStringLiteral("certyfikatu")); }),
              QStringLiteral("Nie znaleziono pliku certyfikatu: %1.").arg(underFile));
    EXPECT_TRUE(Raised<Exception>([&] { ReadCertificateFile(Dir->Path(), QStringLiteral("certyfikatu")); })
                    .startsWith(QStringLiteral("Nie można odczytać pliku certyfikatu (")));

    EXPECT_EQ(MaskPesel(QStringLiteral(" 80010112345 ")), QStringLiteral("*******2345"));
    EXPECT_EQ(MaskPesel(QStringLiteral("1234")), QStringLiteral("****"));
    EXPECT_EQ(MaskPesel(QString()), QString());
}

TEST_F(KsefCertificateFileTest, PurposeFromKeyUsageOrName)
{
    TKsefCertificateInfo info;
    TKsefCertificateType purpose = kctOffline;
    info.HasKeyUsage = true;
    info.DigitalSignature = true;
    info.CommonName = QStringLiteral("Offline");
    ASSERT_TRUE(DetectCertificatePurpose(info, purpose));
    EXPECT_EQ(purpose, kctAuthentication);
    info.HasKeyUsage = false;
    ASSERT_TRUE(DetectCertificatePurpose(info, purpose));
    EXPECT_EQ(purpose, kctOffline);
    info.CommonName = QStringLiteral("Certyfikat");
    info.Subject = QStringLiteral("CN=Uwierzytelnianie");
    ASSERT_TRUE(DetectCertificatePurpose(info, purpose));
    EXPECT_EQ(purpose, kctAuthentication);
    info.Subject = QStringLiteral("CN=Certyfikat");
    EXPECT_FALSE(DetectCertificatePurpose(info, purpose));
}

TEST_F(KsefCertificateFileTest, PfxContainers)
{
    auto pfx = [&](const char* out, const QStringList& extra, const char* password) {
        Files.Run(QStringList{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-out"),
                              QString::fromLatin1(out), QStringLiteral("-passout"),
                              QStringLiteral("pass:") + QString::fromUtf8(password)} +
                  extra);
    };
    pfx("ksef.pfx",
        {QStringLiteral("-in"), QStringLiteral("ec.pem"), QStringLiteral("-inkey"), QStringLiteral("ec.key"),
         QStringLiteral("-certfile"), QStringLiteral("ca.pem")},
        "Tajne");
    const auto imported = ImportPfxFile(P("ksef.pfx"), QStringLiteral("Tajne"));
    EXPECT_EQ(imported.Certificate.SerialNumberHex, QStringLiteral("008F0102"));
    EXPECT_EQ(imported.KeyAlgorithm, kkaEcdsa);
    try {
        ImportPfxFile(P("ksef.pfx"), QStringLiteral("złe"));
        FAIL();
    } catch (const EKsefCertificatePassword& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowe hasło do kontenera PFX."));
    }
    EXPECT_EQ(Raised<Exception>([&] { ImportPfxFile(P("ksef.pfx"), {}); }), QStringLiteral("Kontener PFX jest chroniony hasłem - wpisz hasło."));

    // Old encryption (RC2 and 3DES), and an empty password.
    pfx("legacy.p12", {QStringLiteral("-in"), QStringLiteral("rsa.pem"), QStringLiteral("-inkey"), QStringLiteral("rsa.key"),
                       QStringLiteral("-legacy")},
        "abc");
    EXPECT_EQ(ImportPfxFile(P("legacy.p12"), QStringLiteral("abc")).KeyAlgorithm, kkaRsa);
    pfx("empty.p12", {QStringLiteral("-in"), QStringLiteral("rsa.pem"), QStringLiteral("-inkey"), QStringLiteral("rsa.key")}, "");
    EXPECT_EQ(ImportPfxFile(P("empty.p12"), {}).Purpose, kctOffline);

    // Two certificates with keys: the KSeF one wins whichever comes first.
    Files.MakeKey(QStringLiteral("q.key"), QStringLiteral("ec"));
    Files.MakeCertificate(QStringLiteral("q.pem"), QStringLiteral("q.key"), QStringLiteral("/C=PL/CN=Kwalifikowany"), {}, {},
                          {test::QcComplianceExtension()});
    Files.Run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("q.pem"),
               QStringLiteral("-inkey"), QStringLiteral("q.key"), QStringLiteral("-passout"), QStringLiteral("pass:a"),
               QStringLiteral("-out"), QStringLiteral("q.p12")});

    for (const bool ksefFirst : {false, true}) {
        const QByteArray twoKeys = TwoKeyContainer(ksefFirst ? QStringList{P("ec.pem"), P("q.pem")} : QStringList{P("q.pem"), P("ec.pem")},
                                                   ksefFirst ? QStringList{P("ec.key"), P("q.key")} : QStringList{P("q.key"), P("ec.key")});
        EXPECT_EQ(ImportPfxBytes(twoKeys, QStringLiteral("a")).Certificate.SerialNumberHex, QStringLiteral("008F0102"));
    }

    // A container whose only key is on P-384.
    Files.MakeKey(QStringLiteral("p384.key"), QStringLiteral("p384"));
    Files.MakeCertificate(QStringLiteral("p384.pem"), QStringLiteral("p384.key"), QStringLiteral("/CN=Offline P384"), {}, {}, {});
    pfx("p384.p12", {QStringLiteral("-in"), QStringLiteral("p384.pem"), QStringLiteral("-inkey"), QStringLiteral("p384.key"),
                     QStringLiteral("-certfile"), QStringLiteral("ca.pem")},
        "a");
    EXPECT_EQ(Raised<Exception>([&] { ImportPfxFile(P("p384.p12"), QStringLiteral("a")); }),
              QStringLiteral("Kontener PFX nie zawiera certyfikatu z kluczem prywatnym RSA albo EC P-256, który program "
                             "może wczytać (certyfikaty: 2). ") + KeyKind);

    // Recognising containers.
    EXPECT_TRUE(IsPfxFile(QStringLiteral("/nie/ma/takiego.P12")));
    QFile::copy(P("ksef.pfx"), P("ksef.bin"));
    EXPECT_TRUE(IsPfxFile(P("ksef.bin")));
    EXPECT_FALSE(IsPfxFile(P("ec.pem")));
    Files.Write(QStringLiteral("big.bin"), Files.Read(QStringLiteral("ksef.pfx")) + QByteArray(2 * 1048576, '\0'));
    EXPECT_FALSE(IsPfxFile(P("big.bin")));
    EXPECT_EQ(Raised<Exception>([&] { ImportPfxBytes("nie pfx", {}); }), QStringLiteral("Plik nie jest kontenerem PFX / P12 z certyfikatem."));
}

} // namespace
} // namespace vendaro
