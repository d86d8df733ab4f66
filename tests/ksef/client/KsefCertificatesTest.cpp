// Certificate facts, the personal certificate folder and its signer.
#include "base/Clock.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/client/KsefCrypto.h"
#include "support/KsefTestFiles.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Raised;

// Each test here turns throw-away openssl files into DER and compares the facts read from it with
// what went into the certificate. The fixture holds a temporary directory, the openssl helper
// working in it and a counter that names the files. Dir must stay declared before Files, because
// Files is built from its path. The store test also works on state outside the fixture: the
// certificate folder, the settings and the password prompt, which it clears itself.
class KsefCertificatesTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    test::TOpenSslFiles Files{Dir.Path()};
    int FCount = 0;

    // Makes a key and a certificate and returns the facts read from its DER form. The files stay
    // in the temporary directory as c1, c2 and so on, counted from 1 in each test, and the store
    // test refers to them by these names, so the order of its calls matters.
    TKsefCertificateInfo Make(const QString& subject, const QStringList& extensions, const QString& serial = QString(),
                              bool byCck = false)
    {
        const QString name = QStringLiteral("c%1").arg(++FCount);
        Files.MakeKey(name + QStringLiteral(".key"), QStringLiteral("ec"));
        // The issuing CA is made on first need and then shared by later calls in the same test.
        if (byCck && !QFile::exists(Files.Path(QStringLiteral("cck.pem"))))
            Files.MakeCa(QStringLiteral("cck.pem"), QStringLiteral("cck.key"), QStringLiteral("/C=PL/O=MF/CN=TEST CCK KSeF"));
        // Without byCck the issuer names are empty, and the certificate comes out self-signed.
        Files.MakeCertificate(name + QStringLiteral(".pem"), name + QStringLiteral(".key"), subject,
                              byCck ? QStringLiteral("cck.pem") : QString(), byCck ? QStringLiteral("cck.key") : QString(),
                              extensions, serial);
        Files.Run({QStringLiteral("x509"), QStringLiteral("-in"), name + QStringLiteral(".pem"), QStringLiteral("-outform"),
                   QStringLiteral("DER"), QStringLiteral("-out"), name + QStringLiteral(".der")});
        return CertificateInfoFromDer(Files.Read(name + QStringLiteral(".der")));
    }
};

TEST_F(KsefCertificatesTest, FactsOfACertificate)
{
    const auto plain = Make(QStringLiteral("/C=PL/O=Firma/CN=Jan Kowalski"), {}, QStringLiteral("8F01"));
    // The subject is given from country to name and read back in the opposite order, with the
    // common name first.
    EXPECT_EQ(plain.Subject, QStringLiteral("CN=Jan Kowalski, O=Firma, C=PL"));
    EXPECT_TRUE(plain.IsSelfSigned());
    EXPECT_EQ(plain.DisplayName, QStringLiteral("Jan Kowalski"));
    // The top bit of 8F is set, so DER puts a zero byte in front to keep the number positive. The
    // hex form keeps that byte, while the decimal form is the plain value: 0x8F01 = 36609.
    EXPECT_EQ(plain.SerialNumberHex, QStringLiteral("008F01"));
    EXPECT_EQ(plain.SerialNumber, QStringLiteral("36609"));
    EXPECT_EQ(plain.KeyAlgorithm, kkaEcdsa);
    EXPECT_EQ(plain.Thumbprint, HexText(Sha1Bytes(plain.Der)));
    // 64 hex digits stand for the 32 bytes of a SHA-256 digest.
    EXPECT_EQ(plain.Sha256Fingerprint.size(), 64);
    EXPECT_FALSE(plain.Qualified);
    // openssl adds no key usage to a plain request: no extension means "may sign".
    const auto noUsage = Make(QStringLiteral("/CN=Bez"), {QStringLiteral("basicConstraints=CA:FALSE")});
    EXPECT_TRUE(noUsage.DigitalSignature);
    EXPECT_FALSE(noUsage.HasKeyUsage);
    const auto certSign = Make(QStringLiteral("/CN=CA"), {QStringLiteral("keyUsage=keyCertSign")});
    EXPECT_TRUE(certSign.HasKeyUsage);
    // The extension is present here but grants neither signing use, unlike the case above where it
    // is absent.
    EXPECT_FALSE(certSign.DigitalSignature || certSign.NonRepudiation);
    // The usage is nonRepudiation alone, so this shows that a qualified certificate can sign
    // without the digitalSignature bit. The PESEL is the part of serialNumber after PNOPL-.
    const auto qualified = Make(QStringLiteral("/C=PL/CN=Kwalifikowany/serialNumber=PNOPL-80010112345"),
                                {test::QcComplianceExtension(), QStringLiteral("keyUsage=nonRepudiation")});
    EXPECT_TRUE(qualified.Qualified);
    EXPECT_TRUE(qualified.NonRepudiation);
    EXPECT_FALSE(qualified.DigitalSignature);
    EXPECT_EQ(qualified.Pesel(), QStringLiteral("80010112345"));

    const QDateTime now = qualified.NotBefore.addSecs(1);
    EXPECT_TRUE(qualified.IsUsableForSigning(false, now));
    // The flag selects the kind of certificate: false accepts the qualified one, true refuses this
    // plain self-signed one. It was made before the qualified one, so its validity has already
    // begun at this moment.
    EXPECT_FALSE(plain.IsUsableForSigning(true, now));
    // The last second of validity still counts; one second later the certificate is expired.
    EXPECT_TRUE(plain.IsValidAt(plain.NotAfter));
    EXPECT_FALSE(plain.IsValidAt(plain.NotAfter.addSecs(1)));

    // Signed by the test CA instead of by itself, which is what makes it count as issued by KSeF.
    const auto ksef = Make(QStringLiteral("/C=PL/CN=Uwierzytelnienie"), {QStringLiteral("keyUsage=digitalSignature")}, {}, true);
    EXPECT_TRUE(ksef.IsKsefIssued());
    // openssl starts the validity at the second it signs: test a moment inside it.
    EXPECT_TRUE(ksef.IsUsableForSigning(true, ksef.NotBefore.addSecs(1)));
    // The moment is the same as above, so the refusal comes from the flag: this certificate has no
    // qualified statement.
    EXPECT_FALSE(ksef.IsUsableForSigning(false, ksef.NotBefore.addSecs(1)));

    // Empty input has its own message; bytes that cannot be parsed get the general cryptographic
    // error.
    EXPECT_EQ(Raised<Exception>([] { CertificateInfoFromDer({}); }), QStringLiteral("Brak danych certyfikatu."));
    EXPECT_TRUE(Raised<Exception>([] { CertificateInfoFromDer("xyz"); }).startsWith(QStringLiteral("Błąd kryptograficzny (nieprawidłowy certyfikat X.509)")));
}

TEST_F(KsefCertificatesTest, HolderIdentifiers)
{
    struct TCase {
        const char* Subject;
        const char* Nip;
    };
    // Dashes inside the number are dropped. In the third row the organization identifier has nine
    // digits, so the search goes on to serialNumber and takes the ten digits after TINPL-. A
    // personal PNOPL number never passes for a NIP and gives an empty text.
    const TCase cases[] = {
        {"/CN=A/organizationIdentifier=VATPL-1234567890", "1234567890"},
        {"/CN=A/organizationIdentifier=NIP-123-456-78-90", "1234567890"},
        {"/CN=A/organizationIdentifier=VATPL-123456789/serialNumber=TINPL-9876543210", "9876543210"},
        {"/CN=A/serialNumber=PNOPL-80010112345", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Make(QString::fromLatin1(c.Subject), {}).Nip(), QString::fromLatin1(c.Nip)) << c.Subject;
}

TEST_F(KsefCertificatesTest, SelfSignedTestSigners)
{
    // The spaces around the name and the quotes inside it are deliberate: the name is trimmed,
    // then quoted in the subject with its inner quotes doubled.
    const auto seal = TKsefSelfSignedSigner::CreateSeal(QStringLiteral("5260250274"), QStringLiteral(" Firma \"Alfa\" "), kkaRsa);
    const TKsefCertificateInfo info = seal->Certificate();
    EXPECT_TRUE(info.HasPrivateKey);
    // OID.2.5.4.97 is organizationIdentifier, the field from which Nip() gets its number below.
    EXPECT_EQ(info.Subject, QStringLiteral("C=PL, CN=\"Firma \"\"Alfa\"\"\", OID.2.5.4.97=VATPL-5260250274, O=\"Firma \"\"Alfa\"\"\""));
    EXPECT_EQ(info.Nip(), QStringLiteral("5260250274"));
    EXPECT_TRUE(info.NotBefore < QDateTime::currentDateTimeUtc() && info.NotAfter > QDateTime::currentDateTimeUtc().addMonths(23));
    const auto person = TKsefSelfSignedSigner::CreatePerson(QStringLiteral("Łucja"), QStringLiteral("Żak"),
                                                            QStringLiteral("PNOPL-80010112345"), kkaEcdsa);
    EXPECT_EQ(person->Certificate().CommonName, QStringLiteral("Łucja Żak"));
    EXPECT_EQ(person->Certificate().Pesel(), QStringLiteral("80010112345"));
    // The person was created with an ECDSA key, which cannot decrypt RSA-OAEP.
    EXPECT_EQ(Raised<Exception>([&] { person->DecryptRsaOaep("x"); }), QStringLiteral("Odszyfrowanie RSA-OAEP wymaga klucza RSA."));
    // A name of spaces is empty once trimmed. The text about the name also shows that the short
    // NIP "1" is not what gets reported.
    EXPECT_EQ(Raised<Exception>([] { TKsefSelfSignedSigner::CreateSeal(QStringLiteral("1"), QStringLiteral(" "), kkaRsa); }),
              QStringLiteral("Podaj nazwę firmy do certyfikatu testowego."));
    EXPECT_EQ(Raised<Exception>([] { TKsefSelfSignedSigner::CreatePerson(QStringLiteral("A"), QString(), {}, kkaRsa); }),
              QStringLiteral("Podaj imię i nazwisko do certyfikatu testowego."));
    EXPECT_EQ(Raised<Exception>([] { TKsefSelfSignedSigner::CreateSeal(QStringLiteral("1"), QStringLiteral("F"), kkaUnknown); }),
              QStringLiteral("Certyfikat testowy wymaga klucza RSA lub ECDSA."));
    EXPECT_EQ(Raised<Exception>([&] { SignSha256WithKey(seal->Key(), kkaUnknown, "x"); }),
              QStringLiteral("Nieobsługiwany algorytm klucza certyfikatu - wymagany RSA lub ECDSA."));
}

TEST_F(KsefCertificatesTest, CertificateFolderRememberedChoiceAndStoreSigner)
{
    // The folder lies outside the temporary directory, so it is emptied first; files left by an
    // earlier run would change the counts below.
    const QString folder = CertificateStoreFolder();
    QDir(folder).removeRecursively();
    EXPECT_TRUE(StoreCertificates().empty());
    // The mask covers read, write and execute for group and others; none of these bits may be set.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(CertificatePrompt(0), QStringLiteral(
        "Na tym komputerze nie ma ważnego certyfikatu kwalifikowanego (folder certyfikatów programu)."));

    // One container with a readable certificate, one whose certificate lies beside it.
    Make(QStringLiteral("/C=PL/CN=Kwalifikowany A"), {test::QcComplianceExtension()});
    // With certpbe NONE the certificate is stored unencrypted, so its facts can be listed without
    // the password. The private key still needs it.
    Files.Run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("c1.pem"),
               QStringLiteral("-inkey"), QStringLiteral("c1.key"), QStringLiteral("-certpbe"), QStringLiteral("NONE"),
               QStringLiteral("-passout"), QStringLiteral("pass:tajne"), QStringLiteral("-out"), folder + QStringLiteral("/a.p12")});
    Make(QStringLiteral("/C=PL/CN=Kwalifikowany B"), {test::QcComplianceExtension()});
    // Here the certificate inside the container is encrypted too, so it cannot be read without the
    // password.
    Files.Run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("c2.pem"),
               QStringLiteral("-inkey"), QStringLiteral("c2.key"), QStringLiteral("-legacy"), QStringLiteral("-passout"),
               QStringLiteral("pass:tajne"), QStringLiteral("-out"), folder + QStringLiteral("/b.pfx")});
    // The copy has the same base name as b.pfx, which is how the two are matched.
    QFile::copy(Files.Path(QStringLiteral("c2.pem")), folder + QStringLiteral("/b.crt"));
    // An ordinary certificate: it appears in the full list but must drop out of the list of usable
    // ones.
    Make(QStringLiteral("/C=PL/CN=Zwykły"), {});
    Files.Run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("c3.pem"),
               QStringLiteral("-inkey"), QStringLiteral("c3.key"), QStringLiteral("-certpbe"), QStringLiteral("NONE"),
               QStringLiteral("-passout"), QStringLiteral("pass:"), QStringLiteral("-out"), folder + QStringLiteral("/c.p12")});

    const TKsefCertificateList all = StoreCertificates();
    ASSERT_EQ(all.size(), 3u);
    // The order matters for the rest of the test, which takes usable[0] as A and usable[1] as B.
    EXPECT_EQ(all[1].DisplayName, QStringLiteral("Kwalifikowany B"));
    const TKsefCertificateList usable = CurrentStoreCertificates(false);
    ASSERT_EQ(usable.size(), 2u);

    // The remembered choice: normalised, only certificates of the folder.
    QString spaced;
    // Cuts the 40 digits into 20 lower-case pairs, each followed by a space, so AB12 becomes "ab
    // 12 ".
    for (int i = 0; i < 40; i += 2)
        spaced += usable[1].Thumbprint.mid(i, 2).toLower() + u' ';
    EXPECT_EQ(NormalizeThumbprint(spaced), usable[1].Thumbprint);
    EXPECT_EQ(DefaultCertificateIndex(usable, 0), 0);
    // The changed first pair gives a well-formed thumbprint that matches no certificate in the
    // folder, so nothing is stored.
    RememberLastCertificate(QStringLiteral("00") + usable[1].Thumbprint.mid(2));
    EXPECT_TRUE(LastCertificateThumbprint().isEmpty());
    RememberLastCertificate(spaced);
    EXPECT_EQ(LastCertificateThumbprint(), usable[1].Thumbprint);
    // The remembered B now wins over the index 0 passed in.
    EXPECT_EQ(DefaultCertificateIndex(usable, 0), 1);
    // B is not in this list and 5 lies outside its single element, so there is nothing to
    // preselect.
    EXPECT_EQ(DefaultCertificateIndex({usable[0]}, 5), -1);
    EXPECT_EQ(DefaultCertificateIndex({}, 0), -1);

    // The signer asks the password through the prompt, once per opened key.
    int asked = 0;
    SetKeyPasswordPrompt([&](const TKsefCertificateInfo& c, QString& password) {
        ++asked;
        EXPECT_EQ(c.DisplayName, QStringLiteral("Kwalifikowany B"));
        password = QStringLiteral("tajne");
        return true;
    });
    TKsefStoreSigner signer(spaced);
    const QByteArray signature = signer.SignSha256("dokument");
    EXPECT_TRUE(VerifySha256Signature(signer.Certificate().Der, "dokument", signature));
    // The key opened for the first signature is used again, so the count of prompts stays at one.
    signer.SignSha256("drugi");
    EXPECT_EQ(asked, 1);
    SetKeyPasswordPrompt([](const TKsefCertificateInfo&, QString& password) {
        password = QStringLiteral("złe");
        return true;
    });
    // A new signer has no opened key and must ask, so it meets the wrong password. Reusing the
    // earlier signer would not show this.
    TKsefStoreSigner wrong(usable[1].Thumbprint);
    EXPECT_TRUE(Raised<Exception>([&] { wrong.SignSha256("x"); }).contains(QStringLiteral("podpis zewnętrzny")));
    // The prompt outlives the signers, so it is cleared to keep the wrong password from later
    // tests.
    SetKeyPasswordPrompt(nullptr);

    EXPECT_EQ(Raised<Exception>([] { TKsefStoreSigner(QStringLiteral("ABC")); }),
              QStringLiteral("Nieprawidłowy odcisk certyfikatu (wymagane 40 znaków szesnastkowych SHA-1)."));
    // Forty digits pass the format check, so the failure comes from the search in the folder.
    EXPECT_EQ(Raised<Exception>([] { TKsefStoreSigner(QString(40, u'A')); }),
              QStringLiteral("Nie znaleziono certyfikatu z kluczem prywatnym o odcisku %1 w folderze certyfikatów "
                             "programu bieżącego użytkownika.").arg(QString(40, u'A')));
    // The signer has to be created while the file still exists. The removal is noticed when it
    // signs, and the message still names the certificate.
    TKsefStoreSigner removed(usable[0].Thumbprint);
    QFile::remove(folder + QStringLiteral("/a.p12"));
    EXPECT_EQ(Raised<Exception>([&] { removed.SignSha256("x"); }),
              QStringLiteral("Certyfikat Kwalifikowany A został usunięty z folderu certyfikatów programu."));
    // Forgets the remembered certificate, since the next run expects none before its first valid
    // choice.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvo Software"), QStringLiteral("Vendaro"))
        .remove(QStringLiteral("Podpis"));
}

// Drives the retry logic with plain callbacks in place of a real key, and counts how often the key
// is opened.
TEST(KsefSignWithRetryTest, RoundsOfTheStoreSigner)
{
    struct TCase {
        bool OpenAtStart;
        int SignFailures;
        bool OpenFails;
        bool Succeeds;
        int Opens;
    };
    const TCase cases[] = {
        {false, 0, false, true, 1},  // first signature opens the key
        {true, 1, false, true, 1},   // a stale key is opened again once
        {false, 1, false, false, 1}, // a key that fails in its own round is reported
        {true, 2, false, false, 1},  // never more than two rounds
        {false, 0, true, false, 1},  // a failed open is reported at once
    };
    for (const TCase& c : cases) {
        // The callbacks change these copies, so each row starts from its own state.
        bool open = c.OpenAtStart;
        int failures = c.SignFailures;
        int opens = 0;
        auto run = [&] {
            return TKsefStoreSigner::SignWithRetry(
                [&] { return open; },
                [&] {
                    ++opens;
                    if (c.OpenFails)
                        throw EKsefCertificate(QStringLiteral("karta"));
                    // Set after the possible throw, so a failed open leaves the key closed.
                    open = true;
                },
                [&] { open = false; },
                [&]() -> QByteArray {
                    // Each attempt uses up one planned failure. In the second row the first
                    // signature fails, the key is closed and opened, and the next signature
                    // succeeds with one open. In the fourth row the second signature fails as well
                    // and the error goes out.
                    if (failures-- > 0)
                        throw EKsefCrypto(QStringLiteral("podpis"));
                    return "ok";
                });
        };
        if (c.Succeeds)
            EXPECT_EQ(run(), QByteArray("ok"));
        else
            EXPECT_THROW(run(), Exception);
        // The count is checked for failures too: it shows that a refused open is not tried again.
        EXPECT_EQ(opens, c.Opens);
    }
}

} // namespace
} // namespace vendaro
