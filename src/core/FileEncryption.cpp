/*
 * Seals bytes into a container that carries all that is needed to open it except the secret, and
 * opens such containers again. Both directions derive a key with Pbkdf2Sha256, feed the header to
 * GCM before the data and settle the tag last, so Encrypt and Decrypt must change together. The
 * overloads without a secret obtain one from DefaultSecret and pass it on. TWipe zeroes derived
 * keys and default secrets when their scope ends, by return or by exception.
 */
#include "core/FileEncryption.h"
#include "base/Format.h"
#include "platform/InstallationSecret.h"

#include <climits>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vendaro {

namespace {

// Four characters without a terminating zero, so uses must pass the length 4.
constexpr char Magic[4] = {'H', 'L', 'V', 'E'};
constexpr unsigned char Version = 1;
constexpr int SaltSize = 16;
constexpr int NonceSize = 12;
constexpr int KeySize = 32;
// Bounds for the count read from a container; the maximum caps the time one damaged header can
// cost. Iterations must stay between them, or Decrypt would refuse what Encrypt writes.
constexpr std::uint32_t MinIterations = 100000;
constexpr std::uint32_t MaxIterations = 10000000;
// Each offset is the previous one plus that field's size: 4+1=5, 5+4=9, 9+16=25, 25+12=37,
// 37+16=53. Resizing a field moves all later offsets, and HeaderSize must equal TagOffset.
constexpr int VersionOffset = 4;
constexpr int IterationsOffset = 5;
constexpr int SaltOffset = 9;
constexpr int NonceOffset = 25;
constexpr int TagOffset = 37;
constexpr int DataOffset = 53;

// Raises the failure of one library step with the library's error code.
[[noreturn]] void RaiseStep(const char* step)
{
    // Takes the oldest queued error; the rest are then cleared so that a later failure on this
    // thread does not report a stale code.
    const unsigned long code = ERR_get_error() & 0xffffffffUL;
    ERR_clear_error();
    QString message = Format("Błąd szyfrowania (%s), kod 0x%.8x.", step, code);
    // Format writes hexadecimal digits in upper case; the code is shown in lower case.
    const QString hex = QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
    message.replace(QStringLiteral("0x") + hex.toUpper(), QStringLiteral("0x") + hex);
    throw EFileEncryption(message);
}

// Overwrites a key with zeros when it goes out of scope, also on failure.
class TWipe {
public:
    // Keeps a reference, so declare it after the array it guards. The array must not be shared at
    // the end, because data() would detach and zero a new copy instead.
    explicit TWipe(QByteArray& bytes) : FBytes(bytes) {}
    ~TWipe()
    {
        if (!FBytes.isEmpty())
            OPENSSL_cleanse(FBytes.data(), size_t(FBytes.size()));
    }
    TWipe(const TWipe&) = delete;
    TWipe& operator=(const TWipe&) = delete;

private:
    QByteArray& FBytes;
};

struct TCipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipher = std::unique_ptr<EVP_CIPHER_CTX, TCipherFree>;

TCipher NewCipher()
{
    TCipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        RaiseStep("EVP_CIPHER_CTX_new");
    return ctx;
}

const unsigned char* Bytes(const QByteArray& a, int offset = 0)
{
    return reinterpret_cast<const unsigned char*>(a.constData()) + offset;
}

unsigned char* Bytes(QByteArray& a) { return reinterpret_cast<unsigned char*>(a.data()); }

std::uint32_t ReadUInt32LE(const QByteArray& a, int offset)
{
    const unsigned char* p = Bytes(a, offset);
    // The bytes C0 27 09 00 give 0x000927C0, which is 600000. Widening before the shifts keeps the
    // top byte out of the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void AppendUInt32LE(QByteArray& a, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        a.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

// Builds the default secret from the installation secret's two tables.
QByteArray TFileEncryption::DefaultSecret()
{
    // Byte i of the secret is the XOR of byte i of both tables. A failure to read them is rethrown
    // as EFileEncryption, so callers handle one exception type.
    try {
        TInstallationSecretTables tables;
        ReadInstallationSecret(tables);
        QByteArray secret(KeySize, '\0');
        for (int i = 0; i < KeySize; ++i)
            secret[i] = char(tables.First[size_t(i)] ^ tables.Second[size_t(i)]);
        return secret;
    } catch (const EInstallationSecret& e) {
        throw EFileEncryption(e.Message());
    }
}

QByteArray TFileEncryption::RandomBytes(int count)
{
    if (count < 1)
        return QByteArray();
    QByteArray result(count, '\0');
    // A failure must raise here, since the buffer would otherwise go out as predictable zeros.
    if (RAND_bytes(Bytes(result), count) != 1)
        RaiseStep("RAND_bytes");
    return result;
}

QByteArray TFileEncryption::Pbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, std::uint32_t iterations,
                                         int keySize)
{
    if (secret.isEmpty())
        throw EFileEncryption(QStringLiteral("Sekret szyfrowania nie może być pusty."));
    if (iterations == 0)
        throw EFileEncryption(QStringLiteral("Liczba iteracji PBKDF2 musi być większa od zera."));
    if (keySize <= 0)
        throw EFileEncryption(QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));
    // The library takes the count as an int, so a larger value would not survive the cast below.
    if (iterations > std::uint32_t(INT_MAX))
        throw EFileEncryption(QStringLiteral("Liczba iteracji PBKDF2 jest zbyt duża."));
    static const unsigned char noSalt = 0;
    QByteArray key(keySize, '\0');
    const unsigned char* saltBytes = salt.isEmpty() ? &noSalt : Bytes(salt);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), saltBytes, int(salt.size()), int(iterations),
                          EVP_sha256(), keySize, Bytes(key))
        != 1) {
        // The caller has no TWipe on this key yet, so a partly derived one is zeroed here.
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        RaiseStep("PKCS5_PBKDF2_HMAC SHA256");
    }
    return key;
}

bool TFileEncryption::IsEncrypted(const QByteArray& data)
{
    // Encrypting empty data gives exactly 53 bytes, the shortest container accepted.
    return data.size() > DataOffset - 1 && data.startsWith(QByteArray::fromRawData(Magic, 4));
}

QByteArray TFileEncryption::Encrypt(const QByteArray& data, const QByteArray& secret)
{
    // Fresh for each call: GCM must not see the same key and nonce twice, and equal inputs
    // therefore give different containers.
    const QByteArray salt = RandomBytes(SaltSize);
    const QByteArray nonce = RandomBytes(NonceSize);

    QByteArray header;
    header.reserve(HeaderSize);
    header.append(Magic, 4);
    header.append(char(Version));
    AppendUInt32LE(header, Iterations);
    header.append(salt);
    header.append(nonce);

    QByteArray key = Pbkdf2Sha256(secret, salt, Iterations, KeySize);
    TWipe wipeKey(key);

    TCipher ctx = NewCipher();
    // The cipher is chosen first, then the nonce length, and only then are key and nonce loaded,
    // because the nonce is read at the length set before.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), Bytes(nonce)) != 1)
        RaiseStep("EVP_EncryptInit_ex AES-256-GCM");
    int length = 0;
    // A null output marks the input as authenticated but not encrypted; this must precede the
    // data.
    if (EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(header), HeaderSize) != 1)
        RaiseStep("EVP_EncryptUpdate");
    QByteArray cipher(data.size(), '\0');
    int written = 0;
    if (!data.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), Bytes(cipher), &length, Bytes(data), int(data.size())) != 1)
            RaiseStep("EVP_EncryptUpdate");
        written = length;
    }
    unsigned char rest[16];
    // GCM adds no padding, so the final step yields no bytes and the total must match the input
    // size.
    if (EVP_EncryptFinal_ex(ctx.get(), rest, &length) != 1 || written + length != data.size())
        RaiseStep("EVP_EncryptFinal_ex");
    QByteArray tag(TagSize, '\0');
    // The tag exists only after the final step.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, Bytes(tag)) != 1)
        RaiseStep("EVP_CIPHER_CTX_ctrl GCM");

    return header + tag + cipher;
}

QByteArray TFileEncryption::Decrypt(const QByteArray& data, const QByteArray& secret)
{
    // Besides the magic, this guarantees at least 53 bytes, so the fixed offsets below stay in
    // range and cipherSize is not negative.
    if (!IsEncrypted(data))
        throw EFileEncryption(QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format."));
    const int version = static_cast<unsigned char>(data[VersionOffset]);
    if (version != Version)
        throw EFileEncryption(Format("Nieobsługiwana wersja formatu szyfrowania: %d.", version));
    const std::uint32_t iterations = ReadUInt32LE(data, IterationsOffset);
    // Checked before the derivation, because the header is authenticated only at the very end.
    if (iterations < MinIterations || iterations > MaxIterations)
        throw EFileEncryption(QStringLiteral("Nieprawidłowy nagłówek danych zaszyfrowanych."));

    const QByteArray salt = data.mid(SaltOffset, SaltSize);
    const QByteArray nonce = data.mid(NonceOffset, NonceSize);
    QByteArray tag = data.mid(TagOffset, TagSize);
    const int cipherSize = int(data.size()) - DataOffset;

    QByteArray key = Pbkdf2Sha256(secret, salt, iterations, KeySize);
    TWipe wipeKey(key);

    TCipher ctx = NewCipher();
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), Bytes(nonce)) != 1)
        RaiseStep("EVP_DecryptInit_ex AES-256-GCM");
    int length = 0;
    // The header bytes go in exactly as stored, matching what Encrypt authenticated.
    if (EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(data), HeaderSize) != 1)
        RaiseStep("EVP_DecryptUpdate");
    QByteArray plain(cipherSize, '\0');
    TWipe wipePlain(plain); // wiped only when decryption fails (moved out below)
    int written = 0;
    if (cipherSize > 0) {
        if (EVP_DecryptUpdate(ctx.get(), Bytes(plain), &length, Bytes(data, DataOffset), cipherSize) != 1)
            RaiseStep("EVP_DecryptUpdate");
        written = length;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, Bytes(tag)) != 1)
        RaiseStep("EVP_CIPHER_CTX_ctrl GCM");
    unsigned char rest[16];
    // The tag is compared here. Until this succeeds the plaintext is unverified, and throwing lets
    // wipePlain zero it.
    if (EVP_DecryptFinal_ex(ctx.get(), rest, &length) != 1) {
        ERR_clear_error();
        throw EFileEncryption(QStringLiteral(
            "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest nieprawidłowy."));
    }
    if (written + length != cipherSize)
        RaiseStep("EVP_DecryptFinal_ex");
    // Moving hands the buffer over and leaves plain empty, so wipePlain has nothing to zero and
    // the result stays intact.
    QByteArray result = std::move(plain);
    plain = QByteArray();
    return result;
}

QByteArray TFileEncryption::Encrypt(const QByteArray& data)
{
    QByteArray secret = DefaultSecret();
    TWipe wipe(secret);
    return Encrypt(data, secret);
}

QByteArray TFileEncryption::Decrypt(const QByteArray& data)
{
    // The format errors come before the secret is needed.
    if (!IsEncrypted(data))
        throw EFileEncryption(QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format."));
    QByteArray secret = DefaultSecret();
    TWipe wipe(secret);
    return Decrypt(data, secret);
}

} // namespace vendaro
