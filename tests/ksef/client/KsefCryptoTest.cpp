// Cryptographic primitives, environments and protected secrets of the KSeF client.
#include "ksef/client/KsefCertificates.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefSecret.h"
#include "sales/invoices/KsefEnvironment.h"

#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Raised;

// Fixes what the decoder tolerates, namely white space, and what it refuses, along with the
// unpadded URL form and the limits of the random generator.
TEST(KsefCryptoTest, Base64EncodingsAndHex)
{
    EXPECT_EQ(EncodeBase64({}), QString());
    EXPECT_TRUE(DecodeBase64(QStringLiteral(" \r\n\t ")).isEmpty());
    // The line break is skipped before the length is judged: eight of the ten characters count,
    // giving two groups of four.
    EXPECT_EQ(DecodeBase64(QStringLiteral("YWJj\r\nYWJj")), QByteArray("abcabc"));
    EXPECT_EQ(DecodeBase64(QStringLiteral("YQ==")), QByteArray("a"));
    // The length of four is right here, so the misplaced padding sign itself is reported.
    EXPECT_EQ(Raised<Exception>([] { DecodeBase64(QStringLiteral("Y=Jj")); }),
              QStringLiteral("Nieprawidłowy znak w danych Base64: \"=\"."));
    EXPECT_EQ(Raised<Exception>([] { DecodeBase64(QStringLiteral("YWJ")); }),
              QStringLiteral("Nieprawidłowe dane Base64 (długość nie jest wielokrotnością 4)."));
    // The dash belongs to the URL alphabet, which this decoder does not accept.
    EXPECT_EQ(Raised<Exception>([] { DecodeBase64(QStringLiteral("YW-j")); }),
              QStringLiteral("Nieprawidłowy znak w danych Base64: \"-\"."));
    EXPECT_EQ(EncodeBase64Url("abc"), QStringLiteral("YWJj"));
    // Standard Base64 would give "YWI="; the URL form drops the padding.
    EXPECT_EQ(EncodeBase64Url("ab"), QStringLiteral("YWI"));
    EXPECT_EQ(HexText(QByteArray::fromHex("0AFF")), QStringLiteral("0AFF"));
    EXPECT_TRUE(RandomBytes(0).isEmpty());
    // A negative count is treated like zero instead of raising an error.
    EXPECT_TRUE(RandomBytes(-5).isEmpty());
    EXPECT_EQ(RandomBytes(7).size(), 7);
}

TEST(KsefCryptoTest, DigestsAndHashNames)
{
    EXPECT_EQ(HexText(Sha256Bytes("abc")),
              QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_EQ(HexText(Sha1Bytes("abc")), QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    // Names are accepted in lower case; 384 bits make 48 bytes.
    EXPECT_EQ(HashLength(QStringLiteral("sha384")), 48);
    EXPECT_EQ(HashBytes(QStringLiteral("md5"), "").size(), 16);
    EXPECT_EQ(Raised<Exception>([] { HashLength(QStringLiteral("SHA224")); }),
              QStringLiteral("Nieobsługiwana funkcja skrótu: SHA224."));
}

// Checks the padding through the lengths, then the refusal of each wrong input.
TEST(KsefCryptoTest, AesCbcLengthsAndRefusals)
{
    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'i');
    // Padding is added even to a full block, so 16 bytes become 32 and empty data becomes one
    // block of 16. With 17 bytes the padding fills up the second block, again 32.
    EXPECT_EQ(AesCbcEncrypt(key, iv, QByteArray(16, 'x')).size(), 32);
    EXPECT_EQ(AesCbcEncrypt(key, iv, {}).size(), 16);
    EXPECT_EQ(AesCbcEncrypt(key, iv, QByteArray(17, 'x')).size(), 32);
    const QByteArray cipher = AesCbcEncrypt(key, iv, "faktura");
    EXPECT_EQ(AesCbcCrypt(TCryptDirection::cdDecrypt, key, iv, cipher), QByteArray("faktura"));
    EXPECT_EQ(Raised<Exception>([&] { AesCbcEncrypt(QByteArray(31, 'k'), iv, "x"); }),
              QStringLiteral("Klucz AES-256 musi mieć 32 bajty (podano 31)."));
    EXPECT_EQ(Raised<Exception>([&] { AesCbcEncrypt(key, QByteArray(8, 'i'), "x"); }),
              QStringLiteral("Wektor inicjujący AES musi mieć 16 bajtów (podano 8)."));
    // 15 bytes cannot be a whole number of blocks, so the length is reported and not a failed
    // decryption.
    EXPECT_EQ(Raised<Exception>([&] { AesCbcCrypt(TCryptDirection::cdDecrypt, key, iv, QByteArray(15, 'x')); }),
              QStringLiteral("Nieprawidłowa długość danych zaszyfrowanych AES (wymagana wielokrotność 16 bajtów)."));
    // CBC carries no integrity check, so a wrong key shows up through broken padding, and the
    // message cannot tell key, vector and damage apart. A random key could leave valid padding by
    // chance; the fixed values here give the same result on each run.
    EXPECT_EQ(Raised<Exception>([&] { AesCbcCrypt(TCryptDirection::cdDecrypt, QByteArray(32, 'z'), iv, cipher); }),
              QStringLiteral("Nie można odszyfrować danych AES: nieprawidłowy klucz, wektor inicjujący lub uszkodzone dane."));
}

TEST(KsefCryptoTest, GenericCbcChecksNamesAndLengths)
{
    // The name is known but 3DES takes 24 bytes here; the message quotes the length that was
    // given.
    EXPECT_EQ(Raised<Exception>([] { SymmetricCbcDecrypt(QStringLiteral("3DES"), QByteArray(16, 'k'), QByteArray(8, 'i'), QByteArray(8, 'x')); }),
              QStringLiteral("Nieprawidłowa długość klucza 3DES (16 bajtów)."));
    EXPECT_EQ(Raised<Exception>([] { SymmetricCbcDecrypt(QStringLiteral("RC2"), QByteArray(16, 'k'), QByteArray(8, 'i'), QByteArray(8, 'x')); }),
              QStringLiteral("Nieobsługiwany algorytm szyfrowania: RC2."));
    // Key and vector are right, so the data is what fails: 12 is not a multiple of the 8-byte
    // block.
    EXPECT_EQ(Raised<Exception>([] { SymmetricCbcDecrypt(QStringLiteral("3DES"), QByteArray(24, 'k'), QByteArray(8, 'i'), QByteArray(12, 'x')); }),
              QStringLiteral("Nieprawidłowa długość danych zaszyfrowanych 3DES (wymagana wielokrotność 8 bajtów)."));
    const QByteArray key16(16, 'k');
    const QByteArray iv(16, 'i');
    // The 16-byte key means AES-128, unlike AesCbcEncrypt, which insists on 32 bytes. The name
    // works in lower case as well.
    const QByteArray cipher = SymmetricCbcCrypt(TCryptDirection::cdEncrypt, QStringLiteral("aes"), key16, iv, "dane");
    EXPECT_EQ(SymmetricCbcDecrypt(QStringLiteral("aes"), key16, iv, cipher), QByteArray("dane"));
}

// RFC 6070 test vectors of PBKDF2 with HMAC-SHA1.
TEST(KsefCryptoTest, Pbkdf2Rfc6070)
{
    struct TCase {
        QByteArray Password, Salt;
        int Iterations, Length;
        const char* Hex;
    };
    // A SHA-1 block gives 20 bytes, so the 25-byte row needs a second block cut to 5 bytes. In the
    // last row the lengths are passed explicitly, because a QByteArray built from the bare literal
    // would end at the zero byte.
    const TCase cases[] = {
        {"password", "salt", 1, 20, "0C8F3569888F28555F1932429C21D7EF468CC74C"},
        {"password", "salt", 2, 20, "EA2AE9D11CA3B1BD03FC1E171440BBAFDAC4A33C"},
        {"password", "salt", 4096, 20, "4B1C0F64B4E1AC208BD70B3CC21A0C3054156920"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3D2EEC4FE41C849B80C8D83662C0E44A8B291A964CF2F07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56FA6AA75548099DCC37D7F03425E0C3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HexText(Pbkdf2(QStringLiteral("SHA1"), c.Password, c.Salt, c.Iterations, c.Length)),
                  QString::fromLatin1(c.Hex));
    // The iterations and the length are wrong too, so this also fixes the order of checks: the
    // hash name comes first.
    EXPECT_EQ(Raised<Exception>([] { Pbkdf2(QStringLiteral("md5"), "p", "s", 0, 0); }),
              QStringLiteral("PBKDF2 z MD5 nie jest obsługiwane."));
    EXPECT_EQ(Raised<Exception>([] { Pbkdf2(QStringLiteral("SHA256"), "p", "s", 0, 16); }),
              QStringLiteral("PBKDF2 wymaga co najmniej jednej iteracji i długości klucza."));
    // An empty password is allowed, and a key shorter than the 32-byte digest is simply cut.
    EXPECT_EQ(Pbkdf2(QStringLiteral("SHA256"), {}, "s", 1, 8).size(), 8);
}

// Uses one RSA and one ECDSA seal to check key wrapping, signatures and the refusal of the wrong
// key type.
TEST(KsefCryptoTest, RsaOaepAndSignatureChecksWithCertificates)
{
    const auto rsa = TKsefSelfSignedSigner::CreateSeal(QStringLiteral("5260250274"), QStringLiteral("Firma"), kkaRsa);
    const auto ec = TKsefSelfSignedSigner::CreateSeal(QStringLiteral("5260250274"), QStringLiteral("Firma"), kkaEcdsa);
    const QByteArray rsaDer = rsa->Certificate().Der;
    const QByteArray ecDer = ec->Certificate().Der;
    // These are the registered identifiers of RSA and elliptic curve public keys.
    EXPECT_EQ(CertificatePublicKeyOid(rsaDer), QStringLiteral("1.2.840.113549.1.1.1"));
    EXPECT_EQ(CertificatePublicKeyOid(ecDer), QStringLiteral("1.2.840.10045.2.1"));

    // Makes a fresh AES-256 key and vector and wraps the key for the certificate. The 256 bytes of
    // the wrapped key equal the size of a 2048-bit RSA modulus.
    const TKsefEncryptionData data = NewKsefEncryptionData(rsaDer, QStringLiteral("klucz-1"));
    EXPECT_EQ(data.SymmetricKey.size(), 32);
    EXPECT_EQ(data.InitializationVector.size(), 16);
    EXPECT_EQ(data.EncryptedSymmetricKey.size(), 256);
    // The private key of the same seal must give back exactly the key that was wrapped.
    EXPECT_EQ(rsa->DecryptRsaOaep(data.EncryptedSymmetricKey), data.SymmetricKey);
    // Clear() works on a copy so that the original data stays apart from the check.
    TKsefEncryptionData copy = data;
    copy.Clear();
    EXPECT_TRUE(copy.SymmetricKey.isEmpty() && copy.PublicKeyId.isEmpty());

    EXPECT_EQ(Raised<Exception>([&] { RsaOaepEncrypt(ecDer, "x"); }),
              QStringLiteral("Certyfikat nie zawiera klucza RSA - szyfrowanie RSA-OAEP jest niemożliwe."));
    // Missing certificate data is reported differently by the two functions: here as a parsing
    // error with a code, below with a message of its own.
    EXPECT_TRUE(Raised<Exception>([] { RsaOaepEncrypt({}, "x"); })
                    .startsWith(QStringLiteral("Błąd kryptograficzny (nieprawidłowy certyfikat X.509), kod 0x")));
    EXPECT_EQ(Raised<Exception>([] { ImportCertificatePublicKey({}); }), QStringLiteral("Brak certyfikatu klucza publicznego."));

    const QByteArray ecSignature = ec->SignSha256("dane");
    // The signature is the raw pair of two 32-byte numbers and not a DER structure, whose length
    // would vary.
    EXPECT_EQ(ecSignature.size(), 64);
    EXPECT_TRUE(VerifySha256Signature(ecDer, "dane", ecSignature));
    EXPECT_FALSE(VerifySha256Signature(ecDer, "inne", ecSignature));
    EXPECT_TRUE(VerifySha256Signature(rsaDer, "dane", rsa->SignSha256("dane")));
    // A signature of the wrong kind and length gives false, not an exception.
    EXPECT_FALSE(VerifySha256Signature(rsaDer, "dane", ecSignature));
    // An empty signature is false before the certificate is even read.
    EXPECT_FALSE(VerifySha256Signature(QByteArray("zły"), "dane", {}));
}

TEST(KsefCryptoTest, ErrorTextFormsTheCodeAsEightHexDigits)
{
    // Only the start is compared, since a description of the error may follow the code. With code
    // zero the text ends right after the digits.
    EXPECT_TRUE(CryptoErrorText(QStringLiteral("krok"), 0xC000000Du).startsWith(QStringLiteral(
        "Błąd kryptograficzny (krok), kod 0xC000000D")));
    EXPECT_EQ(CryptoErrorText(QStringLiteral("krok"), 0), QStringLiteral("Błąd kryptograficzny (krok), kod 0x00000000."));
}

TEST(KsefEnvironmentTest, TableCodesAndAvailability)
{
    // Starts from a value that neither parse below yields, so both assignments can be seen.
    TKsefEnvironment e = keDemo;
    EXPECT_TRUE(TryParseKsefEnvironment(QStringLiteral("  prod "), e));
    EXPECT_EQ(e, keProduction);
    EXPECT_FALSE(TryParseKsefEnvironment(QStringLiteral("PRODUCTION"), e));
    // A failed parse does not leave the old value: e held production and is now set to test.
    // Callers must look at the returned flag before using it.
    EXPECT_EQ(e, keTest);
    EXPECT_EQ(Raised<Exception>([] { ParseKsefEnvironment(QStringLiteral("PRODUCTION")); }),
              QStringLiteral("Nieznane środowisko KSeF: \"PRODUCTION\" (dozwolone: TEST, DEMO, PROD)."));
    EXPECT_EQ(KsefEnvironmentName(keDemo), QStringLiteral("Przedprodukcyjne (Demo)"));
    EXPECT_TRUE(KsefEnvironmentInfo(keTest).AllowsSelfSignedCertificates);
    EXPECT_TRUE(KsefEnvironmentInfo(keProduction).ApiBaseUrl.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(KsefEnvironmentInfo(keProduction).ApiBaseUrl.endsWith(QStringLiteral("/v2")));
    // A value outside the table yields an entry with an empty code instead of an error.
    EXPECT_TRUE(KsefEnvironmentInfo(TKsefEnvironment(7)).Code.isEmpty());

    // The switch is shared by the whole process, so the test sets it itself before looking at the
    // list.
    SetKsefTestEnvironmentsEnabledForTests(false);
    EXPECT_EQ(AvailableKsefEnvironments(), std::vector<TKsefEnvironment>{keProduction});
    EXPECT_EQ(Raised<Exception>([] { EnsureKsefEnvironmentAvailable(keTest); }),
              QStringLiteral("Środowisko Testowe KSeF jest niedostępne w tej wersji programu - faktury można wysyłać "
                             "tylko do środowiska produkcyjnego."));
    SetKsefTestEnvironmentsEnabledForTests(true);
    EXPECT_EQ(AvailableKsefEnvironments().size(), 3u);
    // Leaves just production available for the tests that run afterwards.
    SetKsefTestEnvironmentsEnabledForTests(false);
}

TEST(KsefEnvironmentTest, VerificationLink)
{
    // The dashes of the NIP are removed and the date is written day first, so 5 March 2026 becomes
    // 05-03-2026. The hash goes in unchanged, including the URL characters - and _.
    const QString link = KsefInvoiceVerificationLink(keTest, QStringLiteral("526-025-02-74"), QDate(2026, 3, 5),
                                                     QStringLiteral("abc_-"));
    EXPECT_EQ(link, KsefEnvironmentInfo(keTest).QrBaseUrl + QStringLiteral("/invoice/5260250274/05-03-2026/abc_-"));
    EXPECT_NE(KsefEnvironmentInfo(keTest).QrBaseUrl, KsefEnvironmentInfo(keProduction).QrBaseUrl);
    // The first has nine digits; the second has ten characters, one of them a letter.
    for (const char* nip : {"526025027", "52602502A4"})
        EXPECT_EQ(Raised<Exception>([&] { KsefInvoiceVerificationLink(keProduction, QString::fromLatin1(nip), QDate(2026, 1, 1), QStringLiteral("h")); }),
                  QStringLiteral("Nieprawidłowy NIP sprzedawcy w adresie weryfikacji faktury: \"%1\".").arg(QString::fromLatin1(nip)));
    EXPECT_EQ(Raised<Exception>([] { KsefInvoiceVerificationLink(keProduction, QStringLiteral("5260250274"), QDate(2026, 1, 1), {}); }),
              QStringLiteral("Brak skrótu faktury w adresie weryfikacji faktury."));
}

// Checks the stored form of a secret as well as the way back to plain text.
TEST(KsefSecretTest, ProtectsRevealsAndCompares)
{
    const TKsefSecret empty = TKsefSecret::FromString({});
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.RevealUtf8().isEmpty());
    EXPECT_EQ(empty.Reveal(), QString());

    const TKsefSecret sixteen = TKsefSecret::FromUtf8(QByteArray(16, 'a'));
    const TKsefSecret seventeen = TKsefSecret::FromUtf8(QByteArray(17, 'a'));
    // The stored data is rounded up to blocks of 16: a full block gets no extra one, while 17
    // bytes take 32. The true length is therefore kept separately, and Utf8Length() returns 17.
    EXPECT_EQ(sixteen.ProtectedData().size(), 16);
    EXPECT_EQ(seventeen.ProtectedData().size(), 32);
    EXPECT_EQ(seventeen.Utf8Length(), 17);
    EXPECT_NE(sixteen.ProtectedData(), QByteArray(16, 'a'));

    const QString polish = QStringLiteral("żółć-token");
    const TKsefSecret a = TKsefSecret::FromString(polish);
    // The four Polish letters take two bytes each in UTF-8, so 10 characters make 14 bytes.
    EXPECT_GT(a.Utf8Length(), polish.size());
    EXPECT_EQ(a.Reveal(), polish);
    EXPECT_TRUE(a.SameAs(TKsefSecret::FromString(polish)));
    EXPECT_FALSE(a.SameAs(sixteen));
    // Both have 16 bytes, so the contents must decide and not the length.
    EXPECT_FALSE(sixteen.SameAs(TKsefSecret::FromUtf8(QByteArray(16, 'b'))));

    QByteArray plain("tajne");
    // The array is changed in place and ends up empty, so the caller cannot use it afterwards.
    TKsefSecret::Wipe(plain);
    EXPECT_TRUE(plain.isEmpty());
}

} // namespace
} // namespace vendaro
