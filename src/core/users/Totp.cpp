/*
 * Computes the codes that an authenticator application shows and handles the Base32 text of their
 * keys. A key is made by NewTotpSecret and kept as text; TotpCode decodes it, signs the number of
 * a 30-second step from TotpTimeStep and cuts the digits out of the result. NormalizeTotpCode
 * brings typed input to the same digits-only form for comparing. The functions share no state, and
 * unusable keys surface as ETotpError.
 */
#include "core/users/Totp.h"

#include "base/Format.h"
#include "core/users/UserCrypto.h"

namespace vendaro {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr int SecretBytes = 20;

int AlphabetIndex(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'2' && c <= u'7')
        return 26 + (c - u'2');
    return -1;
}

} // namespace

QString Base32Encode(const QByteArray& bytes)
{
    QString result;
    // Bits divided by five, rounded up: 20 bytes give (160 + 4) / 5 = 32 characters.
    result.reserve((bytes.size() * 8 + 4) / 5);
    unsigned buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            result.append(QLatin1Char(Alphabet[(buffer >> (bits - 5)) & 0x1F]));
            bits -= 5;
        }
        // Only the bits not yet written are kept, at most four, so the buffer cannot overflow on
        // long input.
        buffer &= (1u << bits) - 1;
    }
    // The last bits are filled with zeros on the right and no "=" is added: the single byte 0xFF
    // becomes "74".
    if (bits > 0)
        result.append(QLatin1Char(Alphabet[(buffer << (5 - bits)) & 0x1F]));
    return result;
}

QByteArray Base32Decode(const QString& text)
{
    QByteArray result;
    unsigned buffer = 0;
    int bits = 0;
    for (const QChar ch : text.toUpper()) {
        const char16_t c = ch.unicode();
        // Grouping and padding characters are skipped, so the output of FormatTotpSecret decodes
        // as it stands.
        if (c == u'\t' || c == u' ' || c == u'-' || c == u'=')
            continue;
        const int value = AlphabetIndex(c);
        if (value < 0)
            throw ETotpError(
                Format(QStringLiteral("Niepoprawny znak „%s” w kluczu aplikacji uwierzytelniającej."), QString(ch)));
        buffer = (buffer << 5) | unsigned(value);
        bits += 5;
        if (bits >= 8) {
            result.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
        buffer &= (1u << bits) - 1;
    }
    // Fewer than eight bits left over are dropped; they are the encoder's filling.
    return result;
}

QString NewTotpSecret()
{
    return Base32Encode(SecureRandomBytes(SecretBytes));
}

bool IsValidTotpSecret(const QString& secret)
{
    try {
        return Base32Decode(secret).size() >= 10;
    } catch (const ETotpError&) {
        return false;
    }
}

QString FormatTotpSecret(const QString& secret)
{
    QString plain = secret;
    plain.remove(u' ');
    plain = plain.toUpper();
    QStringList groups;
    for (qsizetype i = 0; i < plain.size(); i += 4)
        groups << plain.mid(i, 4);
    return groups.join(u' ');
}

qint64 TotpTimeStep(const QDateTime& utc)
{
    return utc.toSecsSinceEpoch() / 30;
}

QString TotpCode(const QString& secret, qint64 timeStep, int digits)
{
    const QByteArray key = Base32Decode(secret);
    if (key.isEmpty())
        throw ETotpError(QStringLiteral("Brak klucza aplikacji uwierzytelniającej."));
    QByteArray message(8, '\0');
    quint64 step = quint64(timeStep);
    // The step is written as eight bytes, most significant first; step 1 gives seven zero bytes
    // and then 1.
    for (int i = 7; i >= 0; --i) {
        message[i] = char(step & 0xFF);
        step >>= 8;
    }
    const QByteArray mac = HmacSha1(key, message);
    // The low four bits of the last byte choose where to read, 0 to 15, so the four bytes taken
    // end at index 18 at most, within the 20 bytes of the MAC.
    const int offset = static_cast<unsigned char>(mac.at(mac.size() - 1)) & 0x0F;
    // The top bit is masked off, leaving a 31-bit number that is never negative in signed
    // arithmetic.
    const quint32 number = (quint32(static_cast<unsigned char>(mac.at(offset)) & 0x7F) << 24)
        | (quint32(static_cast<unsigned char>(mac.at(offset + 1))) << 16)
        | (quint32(static_cast<unsigned char>(mac.at(offset + 2))) << 8)
        | quint32(static_cast<unsigned char>(mac.at(offset + 3)));
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10; // 32-bit, as the codes are defined: up to 9 digits are meaningful
    // The 32-bit modulus wraps to 0 for very large digit counts, and the test avoids dividing by
    // it. With 6 digits, 1234005678 leaves 5678, padded to "005678".
    const quint32 code = modulus == 0 ? number : number % modulus;
    return QString::number(code).rightJustified(qMax(digits, 0), u'0');
}

QString NormalizeTotpCode(const QString& text)
{
    QString digits;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Only ASCII digits count; one other character voids the whole input rather than being
        // dropped.
        if (c >= u'0' && c <= u'9')
            digits.append(ch);
        else if (c == u'\t' || c == u' ' || c == u'-')
            continue;
        else
            return {};
    }
    return digits;
}

} // namespace vendaro
