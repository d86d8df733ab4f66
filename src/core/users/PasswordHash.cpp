/*
 * Creates, parses and verifies password hash texts that carry their own iteration count and salt,
 * and still recognises bare 32-digit MD5 digests. HashPassword joins a random salt with the
 * current iteration setting, and VerifyPassword derives the key again from the values in the
 * stored text. The only shared state is the atomic iteration count, which affects new hashes and
 * the upgrade test but not verification.
 */
#include "core/users/PasswordHash.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/users/UserCrypto.h"

#include <QCryptographicHash>
#include <atomic>

namespace vendaro {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int MinSaltBytes = 8;
constexpr int KeyBytes = 32;

std::atomic<unsigned> gIterations{DefaultPasswordHashIterations};

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Strict decimal: digits only, within the bounds.
bool ParseIterations(const QString& text, unsigned& value)
{
    // Nine digits give at most 999999999, which fits an unsigned, so toUInt cannot overflow.
    // Leading zeros pass: "000001000" is read as 1000.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    const unsigned parsed = text.toUInt();
    if (parsed < MinPasswordHashIterations || parsed > MaxPasswordHashIterations)
        return false;
    value = parsed;
    return true;
}

bool DecodeBase64(const QString& text, QByteArray& bytes)
{
    // An empty text would decode without error to no bytes, so it is refused explicitly. The
    // output is written only on success.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    bytes = result.decoded;
    return true;
}

} // namespace

unsigned PasswordHashIterations()
{
    return gIterations.load();
}

void SetPasswordHashIterations(unsigned iterations)
{
    // ParseIterations enforces the same bounds, so a hash made with an accepted count can be read
    // back.
    if (iterations < MinPasswordHashIterations || iterations > MaxPasswordHashIterations)
        throw EArgumentOutOfRangeError(Format(QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie %d..%d."),
                                              MinPasswordHashIterations, MaxPasswordHashIterations));
    gIterations.store(iterations);
}

QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt, unsigned iterations)
{
    // The byte 255 does not occur in UTF-8, so no other password gives the same secret as the
    // empty one.
    QByteArray secret = password.toUtf8();
    // The key derivation refuses an empty secret; the empty password stands for the byte 255.
    if (secret.isEmpty())
        secret = QByteArray(1, char(0xFF));
    return Pbkdf2Sha256(secret, salt, iterations, KeyBytes);
}

QString HashPasswordWithSalt(const QString& password, const QByteArray& salt, unsigned iterations)
{
    if (iterations < MinPasswordHashIterations || iterations > MaxPasswordHashIterations)
        throw EArgumentOutOfRangeError(Format(QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie %d..%d."),
                                              MinPasswordHashIterations, MaxPasswordHashIterations));
    if (salt.size() < MinSaltBytes)
        throw EArgumentError(QStringLiteral("Sól hasła musi mieć co najmniej 8 bajtów."));
    const QByteArray key = DerivePasswordKey(password, salt, iterations);
    // The Base64 alphabet has no "$", so the text splits back into exactly four pieces. A 16-byte
    // salt takes 24 characters and the 32-byte key 44, which makes 90 in all with a six-digit
    // count.
    return Format(QStringLiteral("%s$%d$%s$%s"), Scheme, iterations, QString::fromLatin1(salt.toBase64()),
                  QString::fromLatin1(key.toBase64()));
}

QString HashPassword(const QString& password)
{
    return HashPasswordWithSalt(password, SecureRandomBytes(SaltBytes), PasswordHashIterations());
}

bool IsLegacyPasswordHash(const QString& hash)
{
    // Surrounding blanks are ignored, as in TryParsePasswordHash. A text in the newer form
    // contains "$" and therefore cannot pass as a legacy digest.
    const QString trimmed = hash.trimmed();
    if (trimmed.size() != 32)
        return false;
    for (const QChar c : trimmed)
        if (!IsHexDigit(c))
            return false;
    return true;
}

QString LegacyPasswordDigest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool TryParsePasswordHash(const QString& hash, TPasswordHashParts& parts)
{
    // The result is reset first and filled only after all checks pass, so a caller sees either
    // complete parts or empty ones.
    parts = TPasswordHashParts();
    // Empty pieces are kept so that a missing salt or key still counts towards the four and is
    // then refused by DecodeBase64.
    const QStringList pieces = hash.trimmed().split(u'$', Qt::KeepEmptyParts);
    if (pieces.size() != 4 || pieces.at(0) != Scheme)
        return false;
    TPasswordHashParts parsed;
    if (!ParseIterations(pieces.at(1), parsed.Iterations))
        return false;
    if (!DecodeBase64(pieces.at(2), parsed.Salt) || !DecodeBase64(pieces.at(3), parsed.Key))
        return false;
    if (parsed.Salt.size() < MinSaltBytes || parsed.Key.size() != KeyBytes)
        return false;
    parts = parsed;
    return true;
}

bool IsPasswordHashValid(const QString& hash)
{
    TPasswordHashParts parts;
    return IsLegacyPasswordHash(hash) || TryParsePasswordHash(hash, parts);
}

bool VerifyPassword(const QString& password, const QString& hash)
{
    if (IsLegacyPasswordHash(hash)) {
        // Both sides are 32 hexadecimal digits: compare them in one case, in constant time.
        return ConstantTimeEquals(LegacyPasswordDigest(password).toLatin1(), hash.trimmed().toLower().toLatin1());
    }
    TPasswordHashParts parts;
    if (!TryParsePasswordHash(hash, parts))
        return false;
    // The count comes from the stored text, not from the current setting, so older hashes still
    // verify after the setting changes.
    return ConstantTimeEquals(DerivePasswordKey(password, parts.Salt, parts.Iterations), parts.Key);
}

bool PasswordHashNeedsUpgrade(const QString& hash)
{
    TPasswordHashParts parts;
    if (IsLegacyPasswordHash(hash) || !TryParsePasswordHash(hash, parts))
        return true;
    // With the setting at 600000, a hash of 100000 iterations is reported and one of 600000 or
    // more is not. Unreadable texts were already reported above.
    return parts.Iterations < PasswordHashIterations();
}

} // namespace vendaro
