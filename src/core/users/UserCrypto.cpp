/*
 * Wraps OpenSSL's SHA-256 and HMAC in helpers for Qt types, and passes random bytes and PBKDF2 on
 * to TFileEncryption. Both HMAC variants share one local helper, and an OpenSSL call that reports
 * failure here raises EUserCryptoError instead of returning an empty result.
 */
#include "core/users/UserCrypto.h"

#include "core/FileEncryption.h"
#include "base/Format.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vendaro {

namespace {

[[noreturn]] void RaiseCryptoError(const char* call)
{
    // Takes the oldest entry off this thread's OpenSSL error queue; 0 means the queue was empty.
    const unsigned long code = ERR_get_error();
    throw EUserCryptoError(
        Format(QStringLiteral("Błąd szyfrowania (%s), kod 0x%.8x."), QString::fromLatin1(call), quint64(code)));
}

QByteArray Hmac(const EVP_MD* md, const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC() takes a null key pointer as "no key"; give it a valid pointer even for an empty key.
    static const unsigned char empty = 0;
    const unsigned char* keyBytes = key.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(key.constData());
    if (!HMAC(md, keyBytes, int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              size_t(data.size()), out, &length))
        RaiseCryptoError("HMAC");
    // Copies only the bytes written, 32 for SHA-256 or 20 for SHA-1, because the buffer ends with
    // this call.
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

} // namespace

QByteArray SecureRandomBytes(int count)
{
    return TFileEncryption::RandomBytes(count);
}

QByteArray Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, unsigned iterations, int keyLength)
{
    return TFileEncryption::Pbkdf2Sha256(secret, salt, iterations, keyLength);
}

QByteArray HmacSha256(const QByteArray& key, const QByteArray& data)
{
    return Hmac(EVP_sha256(), key, data);
}

QByteArray HmacSha1(const QByteArray& key, const QByteArray& data)
{
    return Hmac(EVP_sha1(), key, data);
}

QString TextSha256Hex(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr))
        RaiseCryptoError("EVP_Digest");
    // fromRawData does not copy, so toHex must run while digest is still in scope; 32 bytes become
    // 64 lower-case digits.
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// The count is in bytes, not characters: 16 gives 32 hex digits.
QString RandomHex(int count)
{
    return QString::fromLatin1(SecureRandomBytes(count).toHex());
}

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths must leave
    // first.
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    // The time taken does not depend on where the first difference lies, unlike an ordinary
    // comparison that may stop early.
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace vendaro
