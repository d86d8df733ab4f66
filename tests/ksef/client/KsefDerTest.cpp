// The DER reader and the decryption of password-protected private keys.
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefDer.h"
#include "ksef/client/KsefKeyDecryption.h"
#include "support/KsefTestFiles.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Raised;

// Tests the DER reader on small hand-written byte strings, then the decryption of private keys on
// containers built here and on files written by openssl. The reader tests compare either the
// parsed value or the whole error text. The decryption tests assemble PKCS#8 structures with a
// small writer, where Pbes2 encrypts a known plaintext, so that DecryptPkcs8 has to give back
// exactly the same bytes. Refusals are told apart by exception type as well as by text, since a
// password problem and an unusable file are reported by different classes.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Errors of the reader and of OidToText begin with this text; the one raised by FixedLengthBytes
// does not.
const QString DerPrefix = QStringLiteral("Nieprawidłowe dane ASN.1 (DER): ");

TEST(KsefDerTest, MalformedHeadersAndElements)
{
    struct TCase {
        const char* Hex;
        const char* Reason;
    };
    // Length bytes from 81 up tell how many further bytes hold the length. 80 is the indefinite
    // form and 85 announces five bytes, refused although their value is just 1. 84 80 00 00 00
    // means 2147483648, one more than a signed 32-bit number can hold. 04 05 claims five bytes
    // where two follow, and 04 82 01 breaks off inside the length itself. In 1F the low five bits
    // are all set, which marks a tag continued in further bytes.
    const TCase cases[] = {
        {"30 80 00 00", "nieobsługiwana długość elementu."},
        {"30 85 00 00 00 00 01", "nieobsługiwana długość elementu."},
        {"04 84 80 00 00 00", "za długi element."},
        {"04 05 01 02", "element dłuższy niż dane."},
        {"30", "nieoczekiwany koniec danych."},
        {"1F 01 00", "nieobsługiwany znacznik wielobajtowy."},
        {"04 82 01", "nieoczekiwany koniec danych."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Raised<Exception>([&] { TKsefDerReader::Create(Hex(c.Hex)).ReadRaw(); }),
                  DerPrefix + QString::fromUtf8(c.Reason))
            << c.Hex;
}

TEST(KsefDerTest, TagMismatchLeavesThePosition)
{
    TKsefDerReader r = TKsefDerReader::Create(Hex("04 00"));
    // A refused tag must not consume input, because callers may look at the same element again and
    // try another tag.
    EXPECT_EQ(Raised<Exception>([&] { r.ReadContent(0x02); }), DerPrefix + QStringLiteral("oczekiwano znacznika 02, jest 04."));
    EXPECT_EQ(r.Position(), 0);
    EXPECT_EQ(r.PeekTag(), 0x04);
    // Starts non-empty so that the check below proves a failed TryRead clears the output instead
    // of leaving old bytes in it.
    QByteArray content("x");
    EXPECT_FALSE(r.TryRead(0x02, content));
    EXPECT_TRUE(content.isEmpty());
    // The element 04 00 has no content, yet this is true: the result tells whether the tag was
    // there, not whether there were bytes.
    EXPECT_TRUE(r.TryRead(0x04, content));
    EXPECT_TRUE(r.AtEnd());
    // At the end of the data TryRead answers false and PeekTag answers 0; neither raises.
    EXPECT_FALSE(r.TryRead(0x04, content));
    EXPECT_EQ(r.PeekTag(), 0);
}

TEST(KsefDerTest, ObjectIdentifiersIntegersAndBitStrings)
{
    // 2A is 42 = 1 * 40 + 2, which gives 1.2. Later arcs use seven bits per byte, the high bit
    // meaning that more follows: 86 48 is 6 * 128 + 72 = 840, and 86 F7 0D is 6 * 16384 + 119 *
    // 128 + 13 = 113549.
    EXPECT_EQ(TKsefDerReader::Create(Hex("06 09 2A 86 48 86 F7 0D 01 01 01")).ReadOid(),
              QStringLiteral("1.2.840.113549.1.1.1"));
    // The first two arcs share one number that may itself take several bytes. 88 37 is 8 * 128 +
    // 55 = 1079, and since the first arc cannot exceed 2, the second is 1079 - 80 = 999.
    EXPECT_EQ(TKsefDerReader::Create(Hex("06 02 88 37")).ReadOid(), QStringLiteral("2.999"));
    // 86 has the continuation bit set, but no byte follows it.
    EXPECT_EQ(Raised<Exception>([] { TKsefDerReader::Create(Hex("06 01 86")).ReadOid(); }),
              DerPrefix + QStringLiteral("niedokończony identyfikator OID."));
    EXPECT_EQ(Raised<Exception>([] { OidToText({}); }), DerPrefix + QStringLiteral("pusty identyfikator OID."));
    // Ten groups of seven bits make 70 bits, more than a 64-bit arc can hold.
    EXPECT_EQ(Raised<Exception>([] { OidToText(Hex("FF FF FF FF FF FF FF FF FF 7F")); }),
              DerPrefix + QStringLiteral("za duży element identyfikatora OID."));

    // DER integers are signed, so a lone 80 is -128.
    EXPECT_EQ(Raised<Exception>([] { TKsefDerReader::Create(Hex("02 01 80")).ReadInteger(); }),
              DerPrefix + QStringLiteral("oczekiwano liczby nieujemnej."));
    EXPECT_EQ(Raised<Exception>([] { TKsefDerReader::Create(Hex("02 00")).ReadInteger(); }),
              DerPrefix + QStringLiteral("pusta liczba całkowita."));
    // The leading 00 is there to keep 80 positive and is dropped from the result. In the next
    // check the 00 is the whole number and has to stay.
    EXPECT_EQ(TKsefDerReader::Create(Hex("02 02 00 80")).ReadInteger(), Hex("80"));
    EXPECT_EQ(TKsefDerReader::Create(Hex("02 01 00")).ReadInteger(), Hex("00"));
    // After the leading zero seven bytes remain, the value 2^55 - 1, which is accepted. The next
    // check uses 2^56, which is refused although a qint64 could hold it.
    EXPECT_EQ(TKsefDerReader::Create(Hex("02 08 00 7F FF FF FF FF FF FF")).ReadSmallInteger(), 0x7FFFFFFFFFFFFFLL);
    EXPECT_EQ(Raised<Exception>([] { TKsefDerReader::Create(Hex("02 08 01 00 00 00 00 00 00 00")).ReadSmallInteger(); }),
              DerPrefix + QStringLiteral("za duża liczba całkowita."));

    // The first content byte of a bit string counts the unused bits at its end, so 03 01 00 is a
    // valid empty string.
    EXPECT_TRUE(TKsefDerReader::Create(Hex("03 01 00")).ReadBitString().isEmpty());
    // 03 00 lacks the byte with the count and 03 02 01 FF declares one unused bit; both get the
    // same message.
    for (const char* bad : {"03 00", "03 02 01 FF"})
        EXPECT_EQ(Raised<Exception>([&] { TKsefDerReader::Create(Hex(bad)).ReadBitString(); }),
                  DerPrefix + QStringLiteral("ciąg bitów z nieużywanymi bitami."));

    // Leading zeros do not count towards the size: they are cut or added to reach the length asked
    // for. Three significant bytes cannot go into two, so that call raises instead of truncating.
    EXPECT_EQ(FixedLengthBytes(Hex("00 00 01"), 2), Hex("00 01"));
    EXPECT_EQ(FixedLengthBytes(Hex("00"), 4), Hex("00 00 00 00"));
    EXPECT_EQ(Raised<Exception>([] { FixedLengthBytes(Hex("01 02 03"), 2); }), QStringLiteral("Liczba nie mieści się w 2 bajtach."));
}

// --- a small DER writer for hand-made key containers ---

QByteArray Der(quint8 tag, const QByteArray& content)
{
    QByteArray out(1, char(tag));
    const int n = int(content.size());
    // DER demands the shortest form of a length: one byte below 128, 81 and a byte up to 255, then
    // 82 and two bytes. A content of 300 bytes gets 82 01 2C. Content has to stay below 65536
    // bytes.
    if (n < 0x80) {
        out.append(char(n));
    } else if (n < 0x100) {
        out.append(char(0x81)).append(char(n));
    } else {
        out.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xFF));
    }
    return out + content;
}

QByteArray Seq(const QByteArray& content) { return Der(0x30, content); }

QByteArray Oid(const char* dotted)
{
    const QStringList arcs = QString::fromLatin1(dotted).split(u'.');
    // The first two arcs are packed into one byte, 1.2 into 2A and 2.16 into 60. This holds while
    // the sum stays below 128.
    QByteArray out(1, char(arcs[0].toInt() * 40 + arcs[1].toInt()));
    for (int i = 2; i < arcs.size(); ++i) {
        quint64 v = arcs[i].toULongLong();
        // Built from the low end: the last byte goes in first without the continuation bit and
        // higher groups are put in front with it. For 840 that is 48, then 86 before it. An arc of
        // 0 still gets its one byte.
        QByteArray part(1, char(v & 0x7F));
        while (v >>= 7)
            part.prepend(char(0x80 | (v & 0x7F)));
        out += part;
    }
    return Der(0x06, out);
}

QByteArray Int(qint64 v)
{
    QByteArray out;
    // The body runs at least once, so zero becomes 02 01 00 and not an empty integer. Expects v to
    // be non-negative.
    do {
        out.prepend(char(v & 0xFF));
        v >>= 8;
    } while (v > 0);
    // Without the extra zero a number with its top bit set would read as negative: 10000001 is 98
    // 96 81 and is written as 00 98 96 81.
    if (quint8(out.at(0)) & 0x80)
        out.prepend('\0');
    return Der(0x02, out);
}

// PBES2 EncryptedPrivateKeyInfo around `plain`, encrypted for real with PBKDF2.
QByteArray Pbes2(const QByteArray& plain, const QString& password, qint64 iterations, const char* prfOid,
                 const char* cipherOid, int keyLength, qint64 declaredKeyLength = 0, bool encrypt = true)
{
    const QByteArray salt(8, 's');
    // The IV is one cipher block long: 8 bytes for 3DES, 16 for AES. Its size also picks the
    // cipher name below.
    const QByteArray iv(keyLength == 24 && QByteArray(cipherOid) == "1.2.840.113549.3.7" ? 8 : 16, 'v');
    QByteArray kdf = Der(0x04, salt) + Int(iterations);
    // Key length and PRF are optional, and zero or null leaves them out. The order salt,
    // iterations, key length, PRF is fixed by the PBKDF2 parameters.
    if (declaredKeyLength)
        kdf += Int(declaredKeyLength);
    QString hash = QStringLiteral("SHA1");
    if (prfOid) {
        kdf += Seq(Oid(prfOid) + Der(0x05, {}));
        // HMAC-SHA256 is the one identifier that changes the hash. Another one, such as
        // 1.2.840.113549.2.8, is written into the parameters while the hash stays SHA1, so its
        // case passes encrypt as false.
        hash = QByteArray(prfOid) == "1.2.840.113549.2.9" ? QStringLiteral("SHA256") : hash;
    }
    // Filler of one AES block for the cases refused because of their parameters. It also spares
    // deriving a key with 0 or 10000001 iterations.
    QByteArray encrypted(16, 'e');
    if (encrypt) {
        const QByteArray key = Pbkdf2(hash, password.toUtf8(), salt, int(iterations), keyLength);
        encrypted = SymmetricCbcCrypt(TCryptDirection::cdEncrypt, iv.size() == 8 ? QStringLiteral("3DES") : QStringLiteral("AES"),
                                      key, iv, plain);
    }
    const QByteArray params =
        Seq(Seq(Oid("1.2.840.113549.1.5.12") + Seq(kdf)) + Seq(Oid(cipherOid) + Der(0x04, iv)));
    return Seq(Seq(Oid("1.2.840.113549.1.5.13") + params) + Der(0x04, encrypted));
}

// Has the outer shape of a PKCS#8 key: version 0, the RSA identifier and an octet string. The x
// inside is no real key, which is enough because DecryptPkcs8 hands back the bytes without reading
// the key.
const QByteArray PlainKey = Seq(Int(0) + Seq(Oid("1.2.840.113549.1.1.1")) + Der(0x04, "x"));

TEST(KsefKeyDecryptionTest, Pbes2ParametersAndLimits)
{
    // The letter ł takes two bytes in UTF-8, the encoding Pbes2 derives from, so a derivation from
    // other bytes would fail here.
    const QString pw = QStringLiteral("hasło");
    EXPECT_EQ(DecryptPkcs8(Pbes2(PlainKey, pw, 10, "1.2.840.113549.2.9", "2.16.840.1.101.3.4.1.42", 32), pw), PlainKey);
    // Without a PRF element the derivation is HMAC-SHA1.
    EXPECT_EQ(DecryptPkcs8(Pbes2(PlainKey, pw, 3, nullptr, "2.16.840.1.101.3.4.1.2", 16, 16), pw), PlainKey);
    EXPECT_EQ(DecryptPkcs8(Pbes2(PlainKey, pw, 3, nullptr, "1.2.840.113549.3.7", 24), pw), PlainKey);

    struct TCase {
        QByteArray Data;
        QString Password;
        QString Message;
        bool PasswordError;
    };
    // The first two rows are password errors with different texts: a wrong password and a missing
    // one. The iteration counts lie just outside the accepted range: 0, 10000001 for PBKDF2 and
    // 1000001 for PKCS#12. One row declares a key of 32 bytes for AES-128, which needs 16. 30 03
    // 02 01 00 is well-formed DER, but holds an integer where the algorithm should stand.
    const TCase cases[] = {
        {Pbes2(PlainKey, pw, 10, "1.2.840.113549.2.9", "2.16.840.1.101.3.4.1.42", 32), QStringLiteral("złe"),
         QStringLiteral("Nieprawidłowe hasło do klucza prywatnego (albo plik klucza jest uszkodzony)."), true},
        {Pbes2(PlainKey, pw, 10, nullptr, "2.16.840.1.101.3.4.1.2", 16), QString(),
         QStringLiteral("Klucz prywatny jest chroniony hasłem - wpisz hasło podane przy generowaniu certyfikatu w Aplikacji Podatnika KSeF."), true},
        {Pbes2(PlainKey, pw, 10, "1.2.840.113549.2.8", "2.16.840.1.101.3.4.1.2", 16, 0, false), pw,
         QStringLiteral("Klucz zaszyfrowano nieobsługiwaną funkcją PBKDF2 (OID 1.2.840.113549.2.8) - zapisz klucz ponownie z szyfrowaniem AES (PKCS#8)."), false},
        {Pbes2(PlainKey, pw, 10, nullptr, "2.16.840.1.101.3.4.1.2", 16, 32, false), pw,
         QStringLiteral("Nieprawidłowa długość klucza w parametrach PBKDF2."), false},
        {Pbes2(PlainKey, pw, 0, nullptr, "2.16.840.1.101.3.4.1.2", 16, 0, false), pw,
         QStringLiteral("Nieprawidłowa liczba iteracji PBKDF2 klucza prywatnego."), false},
        {Pbes2(PlainKey, pw, 10000001, nullptr, "2.16.840.1.101.3.4.1.2", 16, 0, false), pw,
         QStringLiteral("Za duża liczba iteracji szyfrowania klucza prywatnego (PBKDF2): 10000001, program przyjmuje najwyżej 10000000. Zapisz klucz ponownie (np. openssl pkcs8 -topk8 -v2 aes-256-cbc) albo pobierz certyfikat ponownie z Aplikacji Podatnika KSeF."), false},
        {Seq(Seq(Oid("1.2.840.113549.1.12.1.1") + Seq(Der(0x04, "salt") + Int(1))) + Der(0x04, "x")), pw,
         QStringLiteral("Klucz zaszyfrowano nieobsługiwanym algorytmem (OID 1.2.840.113549.1.12.1.1) - zapisz klucz ponownie z szyfrowaniem AES (PKCS#8, np. openssl pkcs8 -topk8 -v2 aes-256-cbc)."), false},
        {Seq(Seq(Oid("1.2.840.113549.1.12.1.3") + Seq(Der(0x04, "salt") + Int(1000000 + 1))) + Der(0x04, "x")), pw,
         QStringLiteral("Za duża liczba iteracji szyfrowania klucza prywatnego (PKCS#12): 1000001, program przyjmuje najwyżej 1000000. Zapisz klucz ponownie (np. openssl pkcs8 -topk8 -v2 aes-256-cbc) albo pobierz certyfikat ponownie z Aplikacji Podatnika KSeF."), false},
        {Hex("30 03 02 01 00"), pw, QStringLiteral("Nieprawidłowy zaszyfrowany klucz prywatny (PKCS#8)."), false},
        // An IV of the wrong length is refused by the decryption: it reads as a wrong password.
        {Seq(Seq(Oid("1.2.840.113549.1.5.13") +
                 Seq(Seq(Oid("1.2.840.113549.1.5.12") + Seq(Der(0x04, "salt") + Int(1))) +
                     Seq(Oid("2.16.840.1.101.3.4.1.2") + Der(0x04, QByteArray(8, 'v'))))) +
             Der(0x04, QByteArray(16, 'e'))),
         pw, QStringLiteral("Nieprawidłowe hasło do klucza prywatnego (albo plik klucza jest uszkodzony)."), true},
    };
    for (const TCase& c : cases) {
        // The flag says which of the two handlers has to be reached, so the right text in the
        // wrong class still fails. An exception of another kind passes both handlers and fails the
        // test by itself.
        try {
            DecryptPkcs8(c.Data, c.Password);
            ADD_FAILURE() << c.Message.toStdString();
        } catch (const EKsefCertificatePassword& e) {
            EXPECT_TRUE(c.PasswordError);
            EXPECT_EQ(e.Message(), c.Message);
        } catch (const EKsefCertificateFile& e) {
            EXPECT_FALSE(c.PasswordError);
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST(KsefKeyDecryptionTest, Pkcs12PasswordBytesAndDerivation)
{
    // An empty password gives no bytes at all, not even the terminator. Otherwise the text is
    // big-endian UTF-16 followed by two zero bytes.
    EXPECT_TRUE(Pkcs12PasswordBytes({}).isEmpty());
    EXPECT_EQ(Pkcs12PasswordBytes(QStringLiteral("a")), Hex("00 61 00 00"));
    // RFC 7292 style check against OpenSSL's own PKCS#12 derivation.
    const QByteArray ours = Pkcs12Kdf(1, QStringLiteral("smeg"), Hex("0A58CF64530D823F"), 1, 24);
    // Identifier 1 asks for key material. The 24 bytes of a 3DES key are more than one SHA-1 block
    // of 20, so the joining of a second block is covered too.
    EXPECT_EQ(HexText(ours), QStringLiteral("8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3"));
}

TEST(KsefKeyDecryptionTest, OpenSslDekInfoHeaders)
{
    TKsefPemBlock block;
    block.ProcType = QStringLiteral("4,ENCRYPTED");
    // Filler is enough, since each case below ends in a refusal.
    block.Data = QByteArray(16, 'x');
    struct TCase {
        const char* DekInfo;
        const char* Password;
        QString Message;
    };
    // The rows are a header without a comma, an unsupported cipher, an IV with an odd number of
    // hex digits and one of 17 bytes instead of 16. The last header is well formed, which leaves
    // the empty password as the reason to refuse.
    const TCase cases[] = {
        {"AES-256-CBC", "p", QStringLiteral("Nieprawidłowy nagłówek DEK-Info klucza prywatnego.")},
        {"DES-CBC,0011223344556677", "p",
         QStringLiteral("Klucz zaszyfrowano starym formatem OpenSSL z szyfrem DES-CBC, którego program nie obsługuje - zapisz klucz w formacie PKCS#8 (np. openssl pkcs8 -topk8 -v2 aes-256-cbc) albo pobierz certyfikat ponownie z Aplikacji Podatnika KSeF.")},
        {"AES-256-CBC,ABC", "p", QStringLiteral("Nieprawidłowy wektor inicjujący w nagłówku DEK-Info klucza.")},
        {"AES-256-CBC,00112233445566778899AABBCCDDEEFF00", "p",
         QStringLiteral("Nieprawidłowy wektor inicjujący w nagłówku DEK-Info klucza.")},
        {"AES-256-CBC,00112233445566778899AABBCCDDEEFF", "",
         QStringLiteral("Klucz prywatny jest chroniony hasłem - wpisz hasło podane przy generowaniu certyfikatu w Aplikacji Podatnika KSeF.")},
    };
    for (const TCase& c : cases) {
        block.DekInfo = QString::fromLatin1(c.DekInfo);
        EXPECT_EQ(Raised<Exception>([&] { DecryptOpenSslKey(block, QString::fromLatin1(c.Password)); }), c.Message) << c.DekInfo;
    }
}

TEST(KsefKeyDecryptionTest, FilesWrittenByOpenSsl)
{
    test::TTempDir dir;
    const test::TOpenSslFiles files(dir.Path());
    files.MakeKey(QStringLiteral("k.pem"), QStringLiteral("rsa"));
    // Option -v2 makes a PBES2 container, while -v1 in the next call makes the older PKCS#12 kind,
    // so both derivations meet real files.
    files.Run({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"), QStringLiteral("k.pem"),
               QStringLiteral("-v2"), QStringLiteral("aes-256-cbc"), QStringLiteral("-outform"), QStringLiteral("DER"),
               QStringLiteral("-passout"), QStringLiteral("pass:Tajne hasło"), QStringLiteral("-out"), QStringLiteral("k.p8")});
    files.Run({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"), QStringLiteral("k.pem"),
               QStringLiteral("-v1"), QStringLiteral("PBE-SHA1-3DES"), QStringLiteral("-outform"), QStringLiteral("DER"),
               QStringLiteral("-passout"), QStringLiteral("pass:abc"), QStringLiteral("-out"), QStringLiteral("k3.p8")});
    // The same key written without encryption is the reference: decryption must return these bytes
    // exactly.
    files.Run({QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt"), QStringLiteral("-in"),
               QStringLiteral("k.pem"), QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
               QStringLiteral("plain.p8")});
    const QByteArray plain = files.Read(QStringLiteral("plain.p8"));
    EXPECT_EQ(DecryptPkcs8(files.Read(QStringLiteral("k.p8")), QStringLiteral("Tajne hasło")), plain);
    EXPECT_EQ(DecryptPkcs8(files.Read(QStringLiteral("k3.p8")), QStringLiteral("abc")), plain);
    // A wrong password has to surface as a password error, not as a complaint about broken DER.
    EXPECT_THROW(DecryptPkcs8(files.Read(QStringLiteral("k.p8")), QStringLiteral("inne")), EKsefCertificatePassword);
}

} // namespace
} // namespace vendaro
