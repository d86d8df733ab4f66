#pragma once
// The few cryptographic primitives of user accounts. Random bytes and PBKDF2
// are those of the program's file encryption (and raise its EFileEncryption);
// HMAC failures raise EUserCryptoError.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EUserCryptoError, Exception);

// `count` bytes of the system's cryptographic random generator; empty below 1.
QByteArray SecureRandomBytes(int count);
// PBKDF2 with HMAC-SHA256.
QByteArray Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, unsigned iterations, int keyLength);
QByteArray HmacSha256(const QByteArray& key, const QByteArray& data);
QByteArray HmacSha1(const QByteArray& key, const QByteArray& data);
// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString TextSha256Hex(const QString& text);
// `count` random bytes written as 2*count lower-case hexadecimal digits.
QString RandomHex(int count);
// Same length and same bytes, in time independent of where they differ.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace vendaro
