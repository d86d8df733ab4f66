#pragma once
#include "base/Exceptions.h"

#include <QByteArray>
#include <cstdint>

namespace vendaro {

VENDARO_EXCEPTION(EFileEncryption, Exception);

// The program's one authenticated encryption: AES-256-GCM with a key derived by
// PBKDF2-HMAC-SHA256 from a secret and a random salt, in a self-describing
// container:
//
//   offset  size  field
//        0     4  magic "HLVE"
//        4     1  version 1
//        5     4  PBKDF2 iterations, little-endian (600000 when written here)
//        9    16  salt
//       25    12  nonce
//       37    16  GCM tag
//       53  rest  ciphertext, as long as the plaintext
//
// The 37-byte header is also the additional authenticated data, so a change to
// any byte makes decryption fail. Modules keep short secrets as the Base64 text
// of the container of their UTF-8 bytes.
//
// The operations without a secret use the default secret, built for each call
// from the two tables of the installation secret (platform/InstallationSecret.h)
// and wiped afterwards. All operations may run on any thread at once.
class TFileEncryption {
public:
    TFileEncryption() = delete;

    static constexpr std::uint32_t Iterations = 600000;
    static constexpr int HeaderSize = 37;
    static constexpr int TagSize = 16;

    // `count` cryptographically random bytes; empty when `count` is below 1.
    static QByteArray RandomBytes(int count);
    // PBKDF2-HMAC-SHA256; an empty salt is allowed, an empty secret is not.
    static QByteArray Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, std::uint32_t iterations,
                                   int keySize);
    // Longer than 52 bytes and beginning with the magic; nothing else is examined.
    static bool IsEncrypted(const QByteArray& data);

    // The default secret itself (for keys derived from it, such as the HMAC of
    // recovery codes); the caller wipes it after use.
    static QByteArray DefaultSecret();

    static QByteArray Encrypt(const QByteArray& data);
    static QByteArray Encrypt(const QByteArray& data, const QByteArray& secret);
    static QByteArray Decrypt(const QByteArray& data);
    static QByteArray Decrypt(const QByteArray& data, const QByteArray& secret);
};

} // namespace vendaro
