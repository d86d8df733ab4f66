/*
 * Keeps a secret as AES ciphertext plus its true length. FromUtf8 fills the bytes up with zeros to
 * whole blocks and encrypts them; RevealUtf8 decrypts a copy and cuts it back to that length. Both
 * go through Crypt, which uses one key per process, so protected data means nothing to another run
 * of the program. An empty secret has length 0 and never reaches the cipher.
 */
#include "ksef/client/KsefSecret.h"

#include "base/Format.h"
#include "platform/DataProtection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vendaro {

namespace {

// The process key and IV: random, made on first use, kept in a page locked in
// memory (never swapped out) and never written anywhere. AES-256-CBC without
// padding keeps the protected buffer as long as the padded secret.
struct TProcessKey {
    unsigned char* Bytes = nullptr; // 32 key bytes, then 16 IV bytes
    int Error = 0;
};

// call_once also remembers a failure: Bytes stays null and later calls report the same Error
// without trying again.
const TProcessKey& ProcessKey()
{
    static TProcessKey key;
    static std::once_flag once;
    std::call_once(once, [] {
        void* page = nullptr;
        if (posix_memalign(&page, 4096, 4096) != 0) {
            key.Error = ENOMEM;
            return;
        }
        // Locking can fail under a low memlock limit; the key is still process-bound.
        mlock(page, 4096);
        auto* bytes = static_cast<unsigned char*>(page);
        if (RAND_bytes(bytes, 48) != 1) {
            key.Error = EIO;
            return;
        }
        key.Bytes = bytes;
    });
    return key;
}

// Works in place and returns false with a code in error. The size must be a multiple of 16,
// because with padding off the final step rejects an incomplete block.
bool Crypt(QByteArray& buffer, bool encrypt, int& error)
{
    const TProcessKey& key = ProcessKey();
    if (!key.Bytes) {
        error = key.Error;
        return false;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int out1 = 0;
    int out2 = 0;
    auto* data = reinterpret_cast<unsigned char*>(buffer.data());
    const bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.Bytes, key.Bytes + 32, encrypt) &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) &&
                    EVP_CipherUpdate(ctx, data, &out1, data, int(buffer.size())) &&
                    EVP_CipherFinal_ex(ctx, data + out1, &out2);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        error = EIO;
    return ok;
}

} // namespace

void TKsefSecret::Wipe(QByteArray& bytes)
{
    WipeBytes(bytes);
    bytes = QByteArray();
}

TKsefSecret TKsefSecret::FromUtf8(const QByteArray& bytes)
{
    TKsefSecret secret;
    if (bytes.isEmpty())
        return secret;
    const int length = int(bytes.size());
    // Rounds up to whole 16-byte blocks: 20 bytes give 35 / 16 * 16 = 32, while 16 stay 16.
    // FLength keeps the real size, so zero bytes at the end of a secret are not lost.
    QByteArray buffer((length + 15) / 16 * 16, '\0');
    std::memcpy(buffer.data(), bytes.constData(), size_t(length));
    int error = 0;
    if (!Crypt(buffer, true, error)) {
        Wipe(buffer);
        throw EKsefSecretError(
            Format(QStringLiteral("Nie można zabezpieczyć danych KSeF w pamięci (błąd systemu %d)."), error));
    }
    secret.FData = buffer;
    secret.FLength = length;
    return secret;
}

TKsefSecret TKsefSecret::FromString(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    try {
        TKsefSecret secret = FromUtf8(utf8);
        Wipe(utf8);
        return secret;
    } catch (...) {
        Wipe(utf8);
        throw;
    }
}

QByteArray TKsefSecret::RevealUtf8() const
{
    if (FLength == 0)
        return {};
    // A deep copy, since decryption and wiping overwrite the buffer and FData must stay encrypted.
    QByteArray buffer(FData.constData(), FData.size());
    int error = 0;
    if (!Crypt(buffer, false, error)) {
        Wipe(buffer);
        throw EKsefSecretError(
            Format(QStringLiteral("Nie można odczytać zabezpieczonych danych KSeF (błąd systemu %d)."), error));
    }
    QByteArray plain(buffer.constData(), FLength);
    Wipe(buffer);
    return plain;
}

QString TKsefSecret::Reveal() const
{
    QByteArray plain = RevealUtf8();
    const QString text = QString::fromUtf8(plain);
    Wipe(plain);
    return text;
}

// Secrets of equal length are compared with CRYPTO_memcmp, whose time does not depend on where the
// bytes differ. A failed decryption throws.
bool TKsefSecret::SameAs(const TKsefSecret& other) const
{
    if (FLength != other.FLength)
        return false;
    if (FLength == 0)
        return true;
    QByteArray a = RevealUtf8();
    QByteArray b = other.RevealUtf8();
    const bool same = CRYPTO_memcmp(a.constData(), b.constData(), size_t(FLength)) == 0;
    Wipe(a);
    Wipe(b);
    return same;
}

} // namespace vendaro
