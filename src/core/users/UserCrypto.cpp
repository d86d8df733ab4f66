#include "core/users/UserCrypto.h"

#include "core/Format.h"

#include <QCryptographicHash>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace vendaro {

namespace {

[[noreturn]] void RaiseCryptoError(const char* call)
{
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
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

} // namespace

QByteArray SecureRandomBytes(int count)
{
    if (count < 1)
        return {};
    QByteArray result(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(result.data()), count) != 1)
        RaiseCryptoError("RAND_bytes");
    return result;
}

QByteArray Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, unsigned iterations, int keyLength)
{
    if (secret.isEmpty())
        throw EUserCryptoError(QStringLiteral("Sekret szyfrowania nie może być pusty."));
    if (iterations == 0)
        throw EUserCryptoError(QStringLiteral("Liczba iteracji PBKDF2 musi być większa od zera."));
    if (keyLength < 1)
        throw EUserCryptoError(QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));
    QByteArray key(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), int(iterations),
                          EVP_sha256(), keyLength, reinterpret_cast<unsigned char*>(key.data())) != 1)
        RaiseCryptoError("PKCS5_PBKDF2_HMAC");
    return key;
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
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString RandomHex(int count)
{
    return QString::fromLatin1(SecureRandomBytes(count).toHex());
}

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace vendaro
