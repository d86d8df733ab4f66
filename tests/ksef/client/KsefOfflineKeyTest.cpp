// KSeF certificate keys and blobs, enrolment through the fake KSeF, the
// stored-key signer and QR code II.
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/client/KsefXades.h"
#include "sales/invoices/KsefEnvironment.h"
#include "support/FakeKsef.h"
#include "support/Raised.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace vendaro {
namespace {

using test::Raised;

// Tests the keys behind KSeF certificates from their stored form to their use. Keys are generated,
// exported as blobs, imported again and matched with certificates, and then sign data, certificate
// requests and the links of QR code II. The enrolment tests run against the fake KSeF through a
// shared fixture: they sign in, use the access token to ask for a certificate and follow the
// request until it is issued, still pending or refused. Sleep is replaced where waiting is tested,
// so the waits are recorded and not spent.
TEST(KsefOfflineKeyTest, BlobsRoundTripAndMatchTheirCertificates)
{
    // The magic is right, but seven bytes are one short of the eight needed to tell the kind. The
    // size is given explicitly because the zero bytes would otherwise end the text.
    EXPECT_EQ(TKsefOfflineKey::BlobAlgorithm(QByteArray("RSA3\0\0\0", 7)), kkaUnknown);
    EXPECT_EQ(TKsefOfflineKey::BlobAlgorithm(QByteArray("RSA3\0\0\0\0", 8)), kkaRsa);
    EXPECT_EQ(TKsefOfflineKey::BlobAlgorithm(QByteArray("ECS2\0\0\0\0", 8)), kkaEcdsa);
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineKey::Import({}); }), QStringLiteral("Brak klucza certyfikatu KSeF."));
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineKey::Import(QByteArray("XYZW1234")); }),
              QStringLiteral("Nieprawidłowy klucz certyfikatu KSeF - nieznany rodzaj klucza (wymagany RSA albo ECDSA P-256)."));
    // The magic is accepted, but the bytes after it make no valid key. Just the start of the text
    // is compared, as the rest depends on which check fails.
    EXPECT_TRUE(Raised<Exception>([] { TKsefOfflineKey::Import(QByteArray("ECS2") + QByteArray(100, '\x01')); })
                    .startsWith(QStringLiteral("Nieprawidłowy klucz certyfikatu KSeF - ")));
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineKey::GenerateRsa(1024); }),
              QStringLiteral("Klucz RSA certyfikatu KSeF musi mieć co najmniej 2048 bitów."));

    // The plus sign turns both lambdas into plain function pointers. Without it they would have
    // different types and could not share one list.
    for (auto* make : {+[] { return TKsefOfflineKey::Generate(); }, +[] { return TKsefOfflineKey::GenerateRsa(2048); }}) {
        const auto key = make();
        const QByteArray blob = key->ExportBlob();
        // A P-256 blob is 4 bytes of magic, 4 of length and three numbers of 32 bytes: 8 + 96 =
        // 104. An RSA blob must have some other size.
        EXPECT_EQ(blob.size() == 104, key->KeyAlgorithm() == kkaEcdsa);
        const QByteArray certificate = key->SelfSignedCertificate(QStringLiteral("CN=\"Klucz\", C=PL"));
        const auto again = TKsefOfflineKey::Import(blob);
        // Equal bytes show that importing loses nothing the blob held.
        EXPECT_EQ(again->ExportBlob(), blob);
        EXPECT_TRUE(again->PublicKeyMatches(certificate));
        EXPECT_FALSE(TKsefOfflineKey::Generate()->PublicKeyMatches(certificate));
        // Bytes that are no certificate count as a mismatch and do not raise.
        EXPECT_FALSE(again->PublicKeyMatches("zły certyfikat"));
        TKsefStoredKeySigner signer(certificate, blob);
        EXPECT_TRUE(VerifySha256Signature(certificate, "abc", signer.SignSha256("abc")));
        const QByteArray otherBlob = make()->ExportBlob();
        // The pair is checked in the constructor, so a key that does not belong to the certificate
        // is refused before it can sign. The text names the serial number of that certificate.
        EXPECT_EQ(Raised<Exception>([&] { TKsefStoredKeySigner(certificate, otherBlob); }),
                  QStringLiteral("Klucz zapisany w programie nie pasuje do certyfikatu KSeF %1 - wczytaj certyfikat "
                                 "ponownie albo zamów nowy.").arg(KsefCertificateSerial(CertificateInfoFromDer(certificate))));
    }
}

TEST(KsefOfflineKeyTest, RsaPrivateBlobWithPrimesOnlyImports)
{
    const auto key = TKsefOfflineKey::GenerateRsa(2048);
    const QByteArray full = key->ExportBlob();
    // The numbers in the blob header are little-endian. The casts to quint8 matter, because a
    // plain char may be negative and would spread its sign over the higher bits.
    auto le32 = [&](int offset) {
        return quint32(quint8(full[offset])) | quint32(quint8(full[offset + 1])) << 8 |
               quint32(quint8(full[offset + 2])) << 16 | quint32(quint8(full[offset + 3])) << 24;
    };
    // The header takes 24 bytes, and the sizes of the exponent, the modulus and the two primes
    // stand at offsets 8, 12, 16 and 20. For 2048 bits and a three-byte exponent the cut falls at
    // 24 + 3 + 256 + 128 + 128 = 539. What follows can be computed from the primes.
    QByteArray rsa2 = full.left(24 + int(le32(8) + le32(12) + le32(16) + le32(20)));
    // RSA2 marks a blob that ends after the primes, and RSA3 one that carries the remaining
    // numbers as well.
    rsa2[3] = '2';
    const auto imported = TKsefOfflineKey::Import(rsa2);
    // The magic is left out of the comparison, since it may differ after the import. The numbers
    // must come back unchanged and in the same order.
    EXPECT_EQ(imported->ExportBlob().left(rsa2.size()).mid(4), rsa2.mid(4));
    EXPECT_TRUE(imported->PublicKeyMatches(key->SelfSignedCertificate(QStringLiteral("CN=RSA2"))));
}

TEST(KsefOfflineKeyTest, NamesSerialsAndRequests)
{
    struct TCase {
        const char* In;
        const char* Out;
    };
    // Spaces go and letters become capitals. In 008F12 the first byte is dropped, being there just
    // to keep 8F positive. In 007F12 it has no such role and stays, as do the zeros of the
    // five-digit 00A1B and a lone 00.
    for (const TCase& c : {TCase{"00 8F12", "8F12"}, TCase{"007F12", "007F12"}, TCase{" 00a1b ", "00A1B"},
                           TCase{"00", "00"}})
        EXPECT_EQ(NormalizeCertificateSerial(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out)) << c.In;

    TKsefEnrollmentData data;
    data.CommonName = QStringLiteral("Firma \"Alfa\"");
    data.CountryName = QStringLiteral("PL");
    data.OrganizationIdentifier = QStringLiteral("VATPL-5260250274");
    // Values stand in quotes, and a quote inside one is doubled. The organization identifier is
    // written by its number, 2.5.4.97.
    EXPECT_EQ(TKsefEnrollmentDataHelper::X500Name(data),
              QStringLiteral("CN=\"Firma \"\"Alfa\"\"\", OID.2.5.4.97=\"VATPL-5260250274\", C=\"PL\""));
    const auto key = TKsefOfflineKey::Generate();
    const QByteArray csr = key->BuildCsr(data);
    // d2i_X509_REQ moves the pointer it is given, so it gets a separate one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(csr.constData());
    X509_REQ* req = d2i_X509_REQ(nullptr, &p, long(csr.size()));
    ASSERT_NE(req, nullptr);
    // A request is signed with the key it asks to certify, so its own public key has to verify it.
    EXPECT_EQ(X509_REQ_verify(req, X509_REQ_get0_pubkey(req)), 1);
    const X509_NAME* name = X509_REQ_get_subject_name(req);
    // Stops the test here if an entry is missing, since the checks below read entries 0 and 2.
    ASSERT_EQ(X509_NAME_entry_count(name), 3);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name, 0))), NID_commonName);
    // The name may hold Polish letters and needs UTF-8, while the country code has to be a
    // PrintableString.
    EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0))), V_ASN1_UTF8STRING);
    EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 2))), V_ASN1_PRINTABLESTRING);
    // The name points into the request, so the request is freed after the last look at it.
    X509_REQ_free(req);
    // A country made of blanks counts as missing.
    data.CountryName = QStringLiteral(" ");
    EXPECT_EQ(Raised<Exception>([&] { key->BuildCsr(data); }),
              QStringLiteral("Brak danych podmiotu do wniosku o certyfikat KSeF (nazwa, kraj)."));
}

bool VerifyPss(const QByteArray& certificate, const QByteArray& data, const QByteArray& signature)
{
    const TKsefKeyHandle key = ImportCertificatePublicKey(certificate);
    const QByteArray digest = Sha256Bytes(data);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
    // The chain stops at the first step that fails. The salt must be exactly 32 bytes, the size of
    // the SHA-256 digest. EVP_PKEY_verify can also answer with a negative number, so the result is
    // compared with 1 and not just tested for being non-zero.
    const bool ok = EVP_PKEY_verify_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) > 0 &&
                    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0 && EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, 32) > 0 &&
                    EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                                    reinterpret_cast<const unsigned char*>(digest.constData()), size_t(digest.size())) == 1;
    // Reached on success and on failure alike, so the context is freed either way.
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

TEST(KsefOfflineKeyTest, QrCodeTwoLinksVerify)
{
    // The address ends in two slashes on purpose: the text expected below has exactly one between
    // the host and the path.
    SetKsefEnvironmentAddressesForTests(keTest, QStringLiteral("https://api.example/v2"), QStringLiteral("https://qr.example//"));
    for (bool rsa : {false, true}) {
        const auto key = rsa ? TKsefOfflineKey::GenerateRsa(2048) : TKsefOfflineKey::Generate();
        const QByteArray certificate = key->SelfSignedCertificate(QStringLiteral("CN=Offline, C=PL"));
        const QString serial = KsefCertificateSerial(CertificateInfoFromDer(certificate));
        // The tax number has dashes and the hash has blanks around it, yet the link must contain
        // the same text that SignedText makes from tidy values.
        const QString link = TKsefOfflineQr::CertificateLink(keTest, QStringLiteral("526-025-02-74"), QStringLiteral("5260250274"),
                                                             serial, QStringLiteral(" hash_- "), key.get());
        const QString text = TKsefOfflineQr::SignedText(keTest, QStringLiteral("5260250274"), QStringLiteral("5260250274"),
                                                        serial, QStringLiteral("hash_-"));
        EXPECT_EQ(text, QStringLiteral("qr.example/certificate/Nip/5260250274/5260250274/") + serial + QStringLiteral("/hash_-"));
        ASSERT_TRUE(link.startsWith(QStringLiteral("https://") + text + u'/'));
        EXPECT_EQ(link.count(QStringLiteral("https://")), 1);
        QString signature = link.mid(8 + text.size() + 1);
        // The link uses the URL form of Base64, which has other signs for two characters and no
        // padding. An RSA signature of 256 bytes arrives as 342 characters and gets two equals
        // signs to reach 344.
        signature.replace(u'-', u'+').replace(u'_', u'/');
        while (signature.size() % 4)
            signature += u'=';
        const QByteArray raw = DecodeBase64(signature);
        // RSA keys sign the link with PSS padding, so this branch needs a check of its own.
        if (rsa)
            EXPECT_TRUE(VerifyPss(certificate, text.toUtf8(), raw));
        else
            EXPECT_TRUE(VerifySha256Signature(certificate, text.toUtf8(), raw));
    }
    // Empty addresses take back the ones set above, because the setting is shared and outlives
    // this test.
    SetKsefEnvironmentAddressesForTests(keTest, {}, {});
    // A lone dash leaves nothing once the punctuation is removed, so it counts as a missing
    // number.
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineQr::SignedText(keTest, QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("h")); }),
              QStringLiteral("Kod QR II wymaga NIP-u kontekstu i sprzedawcy."));
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineQr::SignedText(keTest, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("h")); }),
              QStringLiteral("Kod QR II wymaga numeru seryjnego certyfikatu KSeF trybu offline."));
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineQr::SignedText(keTest, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01"), QStringLiteral(" ")); }),
              QStringLiteral("Kod QR II wymaga skrótu pliku faktury."));
    EXPECT_EQ(Raised<Exception>([] { TKsefOfflineQr::CertificateLink(keTest, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("h"), nullptr); }),
              QStringLiteral("Kod QR II wymaga klucza certyfikatu KSeF trybu offline."));
}

class KsefEnrollmentTest : public ::testing::Test {
protected:
    test::TFakeKsef Fake;
    // Has to be declared after Fake: members are built in this order, and the address is taken
    // from a running fake.
    TKsefApiClient Client{Fake.BaseUrl(), nullptr};

    // Goes through the whole sign-in and returns the access token that the enrolment needs. The
    // challenge comes first because it is part of the signed request. The token received for that
    // request is then exchanged for the access token.
    QString Login()
    {
        const auto signer = TKsefSelfSignedSigner::CreateSeal(Fake.Nip, QStringLiteral("Firma"), kkaRsa);
        const QString challenge = Client.Challenge().Challenge;
        const auto init = Client.AuthenticateWithXades(
            SignAuthTokenRequest(challenge, TKsefContextIdentifier::FromNip(Fake.Nip), ksiCertificateSubject, signer,
                                 QDateTime::currentDateTimeUtc()),
            false);
        return Client.RedeemTokens(init.AuthenticationToken.Value()).AccessToken.Value();
    }
};

TEST_F(KsefEnrollmentTest, EnrolmentWaitsOneTwoFourFiveSecondsAndSignsIn)
{
    const QString access = Login();
    Fake.EnrollmentPendingPolls = 4;
    TKsefCertificateEnrollment enrollment(&Client, [&] { return access; }, kctAuthentication);
    std::vector<int> waits;
    enrollment.Sleep = [&](int ms) { waits.push_back(ms); };
    const TKsefOfflineEnrollmentResult result = enrollment.Start(QStringLiteral("Firma \"Alfa\" Sp. z o.o."));
    // The wait doubles from one second and is capped at five, so the fourth is 5000 ms and not
    // 8000. Four pending answers make four waits.
    EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 5000}));
    ASSERT_TRUE(result.HasCertificate()) << result.Status.Message().toStdString();
    EXPECT_EQ(result.Limits.EnrollmentRemaining, 299);
    EXPECT_EQ(result.SerialNumber, result.Status.CertificateSerialNumber);
    const TKsefCertificateInfo info = CertificateInfoFromDer(result.CertificateDer);
    EXPECT_TRUE(info.IsKsefIssued());
    EXPECT_EQ(KsefCertificateSerial(info), result.SerialNumber);
    // The request name loses quotes and dots, and no double spaces remain: o.o. becomes o o.
    EXPECT_NE(Fake.RequestsTo("POST", "/v2/certificates/enrollments")[0].Body.find("\"certificateName\":\"Firma Alfa Sp z o o\""),
              std::string::npos);

    // The stored key signs in to KSeF.
    const auto signer = std::make_shared<TKsefStoredKeySigner>(result.CertificateDer, result.KeyBlob);
    // This time the signer is named by the fingerprint of the issued certificate, where Login uses
    // the subject.
    const auto init = Client.AuthenticateWithXades(
        SignAuthTokenRequest(Client.Challenge().Challenge, TKsefContextIdentifier::FromNip(Fake.Nip),
                             ksiCertificateFingerprint, signer, QDateTime::currentDateTimeUtc()),
        false);
    EXPECT_EQ(Client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value()).Code, 200);
}

TEST_F(KsefEnrollmentTest, PendingRequestReturnsItsReferenceAndKey)
{
    const QString access = Login();
    // More pending answers than the enrolment is willing to wait for.
    Fake.EnrollmentPendingPolls = 1000;
    TKsefCertificateEnrollment enrollment(&Client, [&] { return access; }, kctOffline);
    int waited = 0;
    int longest = 0;
    enrollment.Sleep = [&](int ms) {
        waited += ms;
        longest = std::max(longest, ms);
    };
    const auto result = enrollment.Start(QStringLiteral("offline"));
    // Running out of time is a result and not an error. The caller gets the reference and the key
    // blob, and needs both to finish later, since the key was made on this side.
    EXPECT_TRUE(result.Status.IsPending());
    EXPECT_FALSE(result.ReferenceNumber.isEmpty());
    EXPECT_EQ(TKsefOfflineKey::BlobAlgorithm(result.KeyBlob), kkaEcdsa);
    // The waits are 1 + 2 + 4 seconds and then steps of 5, so the first total to reach 60 is 7 +
    // 11 * 5 = 62. With steps of at most 5 seconds the total cannot reach 65.
    EXPECT_GE(waited, 60000);
    EXPECT_LT(waited, 65000);
    EXPECT_EQ(longest, 5000);
    // Later the same request is completed.
    Fake.EnrollmentPendingPolls = 0;
    // An answer that is ready at the first question must not cost a wait.
    enrollment.Sleep = [](int) { FAIL() << "no wait for an issued certificate"; };
    const auto done = enrollment.Complete(result.ReferenceNumber, result.KeyBlob);
    EXPECT_TRUE(done.HasCertificate());
    // A certificate for offline use lacks the digital signature usage.
    EXPECT_FALSE(CertificateInfoFromDer(done.CertificateDer).DigitalSignature);
}

TEST_F(KsefEnrollmentTest, TokenLoginRefusalAsksForASignature)
{
    const QString access = Login();
    // Given without a count, as the two calls of Start below must both meet it.
    Fake.AddFault("GET", "/certificates/limits",
                  test::TFakeKsef::TAnswer::Of(400, R"J({"exception":{"exceptionDetailList":[{"exceptionCode":25001,"exceptionDescription":"Wymagany podpis"}]}})J"));
    TKsefCertificateEnrollment enrollment(&Client, [&] { return access; }, kctAuthentication);
    // The text joins the program's own advice with the words of the server, so the user sees the
    // reason for the refusal too.
    EXPECT_EQ(Raised<Exception>([&] { enrollment.Start(QStringLiteral("x")); }),
              TKsefCertificateEnrollment::SignatureRequiredText() +
                  QStringLiteral(" Odpowiedź KSeF: KSeF odrzucił żądanie: Wymagany podpis"));
    // The check above accepts the base class; this one pins the type that lets a caller react by
    // asking for a signature.
    EXPECT_THROW(enrollment.Start(QStringLiteral("x")), EKsefEnrollmentNeedsSignature);
    // The client and the token source are both checked in the constructor, so a missing one shows
    // up before a request is made.
    EXPECT_EQ(Raised<Exception>([] { TKsefCertificateEnrollment(nullptr, [] { return QString(); }, kctOffline); }),
              QStringLiteral("Wniosek o certyfikat KSeF wymaga klienta API."));
    EXPECT_EQ(Raised<Exception>([&] { TKsefCertificateEnrollment(&Client, nullptr, kctOffline); }),
              QStringLiteral("Wniosek o certyfikat KSeF wymaga tokena dostępu."));
}

} // namespace
} // namespace vendaro
