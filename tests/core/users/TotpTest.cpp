/*
 * Verifies time-based one-time codes against the RFC 6238 vectors, along with the Base32 form of
 * the key and the clean-up of typed input. A code is computed in two stages, from time to step
 * number and then from key and step to digits, and the tests use the stages both chained and
 * apart. Separators are tolerated in typed keys and codes; a foreign character raises an error in
 * a key but gives an empty result for a code.
 */
#include "core/users/Totp.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// The 20-byte ASCII key of the RFC 6238 test vectors, in Base32.
const QString RfcKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

TEST(Totp, RfcKeyIsTheAsciiKeyInBase32)
{
    EXPECT_EQ(Base32Encode(QByteArray("12345678901234567890")), RfcKey);
    EXPECT_EQ(Base32Decode(RfcKey), QByteArray("12345678901234567890"));
}

TEST(Totp, Rfc6238Sha1Vectors)
{
    struct TVector {
        // Has to be 64 bits wide: the last vector, 20000000000, does not fit in 32.
        qint64 UnixTime;
        const char* Code;
    };
    const std::vector<TVector> vectors{
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    for (const TVector& v : vectors) {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(v.UnixTime, QTimeZone::utc());
        EXPECT_EQ(TotpCode(RfcKey, TotpTimeStep(utc), 8), QString::fromLatin1(v.Code)) << v.UnixTime;
    }
}

TEST(Totp, TimeStepDoesNotDependOnTheTimeSpec)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(1111111111, QTimeZone::utc());
    // 1111111111 / 30 is 37037037 with one second left over. The same moment on a Warsaw clock
    // must give that step too, or codes would depend on the time zone of the computer.
    EXPECT_EQ(TotpTimeStep(utc), 1111111111 / 30);
    EXPECT_EQ(TotpTimeStep(utc.toTimeZone(QTimeZone("Europe/Warsaw"))), 1111111111 / 30);
}

TEST(Totp, CodesArePaddedWithZeros)
{
    // 07081804 at 1111111109 is 7081804 before padding; with 6 digits it is "081804".
    EXPECT_EQ(TotpCode(RfcKey, 1111111109 / 30, 6), QStringLiteral("081804"));
    EXPECT_EQ(TotpCode(RfcKey, 1111111109 / 30, 8).size(), 8);
}

TEST(Totp, Base32Encoding)
{
    EXPECT_EQ(Base32Encode(QByteArray()), QString());
    // No padding is written: "f" is 8 bits and needs two 5-bit characters, "foobar" is 48 bits and
    // needs ten. Decoding takes the padded form as well.
    EXPECT_EQ(Base32Encode(QByteArray("f")), QStringLiteral("MY"));
    EXPECT_EQ(Base32Encode(QByteArray("foobar")), QStringLiteral("MZXW6YTBOI"));
    EXPECT_EQ(Base32Decode(QStringLiteral("MZXW6YTBOI======")), QByteArray("foobar"));
}

TEST(Totp, Base32DecodingIsForgivingAboutFormOnly)
{
    const QByteArray plain = Base32Decode(RfcKey);
    for (const QString& typed : {RfcKey.toLower(), FormatTotpSecret(RfcKey), QStringLiteral("GEZD-GNBV-GY3T-QOJQ-GEZD-GNBV-GY3T-QOJQ"),
                                 QStringLiteral("\tgezd gnbv gy3t qojq gezd gnbv gy3t qojq=")})
        EXPECT_EQ(Base32Decode(typed), plain) << typed.toStdString();

    // Each sample has its wrong character at index 3, where the expected message picks it up. The
    // Base32 alphabet is A-Z and 2-7, so 0, 1 and 8 are outside it.
    for (const char* bad : {"GEZ1", "GEZ0", "GEZ8", "GEZ.Q"}) {
        try {
            Base32Decode(QString::fromLatin1(bad));
            FAIL() << bad;
        } catch (const ETotpError& e) {
            const QChar wrong = QString::fromLatin1(bad).at(3);
            EXPECT_EQ(e.Message(), QStringLiteral("Niepoprawny znak „") + wrong
                                       + QStringLiteral("” w kluczu aplikacji uwierzytelniającej."));
        }
    }
}

TEST(Totp, Secrets)
{
    const QString secret = NewTotpSecret();
    // 20 bytes are 160 bits, or 32 characters of 5 bits. For display, eight groups of four and
    // seven spaces make 39.
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(Base32Decode(secret).size(), 20);
    EXPECT_NE(secret, NewTotpSecret());
    EXPECT_TRUE(IsValidTotpSecret(secret));
    EXPECT_TRUE(IsValidTotpSecret(QStringLiteral("MFRGGZDFMZTWQ2LK"))); // 10 bytes
    EXPECT_FALSE(IsValidTotpSecret(QStringLiteral("MFRGGZDFMZTWQ2L"))); // 9 bytes
    EXPECT_FALSE(IsValidTotpSecret(QString()));
    EXPECT_FALSE(IsValidTotpSecret(QStringLiteral("MFRGGZDFMZTWQ2L1")));

    const QString shown = FormatTotpSecret(secret.toLower());
    EXPECT_EQ(shown.size(), 39);
    EXPECT_EQ(shown.split(u' ').size(), 8);
    EXPECT_EQ(shown, shown.toUpper());
}

TEST(Totp, EmptyKeyIsRefused)
{
    try {
        // Nothing is left of this key once its separators are skipped, and no code is computed
        // from an empty key.
        TotpCode(QStringLiteral(" - "), 1, 6);
        FAIL();
    } catch (const ETotpError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Brak klucza aplikacji uwierzytelniającej."));
    }
}

TEST(Totp, NormalizeTypedCodes)
{
    struct TCase {
        const char* Typed;
        const char* Digits;
    };
    const std::vector<TCase> cases{
        {"123 456", "123456"}, {"123-456", "123456"}, {"\t123456 ", "123456"}, {"1234-5678", "12345678"},
        {"12a456", ""},        {"123.456", ""},       {"", ""},                 {"12345O", ""},
    };
    // Spaces, tabs and hyphens are removed, but a letter or a dot spoils the whole entry: "12a456"
    // gives an empty text, not "12456".
    for (const TCase& c : cases)
        EXPECT_EQ(NormalizeTotpCode(QString::fromLatin1(c.Typed)), QString::fromLatin1(c.Digits)) << c.Typed;
}

} // namespace
