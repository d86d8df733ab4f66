/*
 * Wraps OpenSSL for hashing, random bytes, Base64, CBC encryption, PBKDF2, RSA-OAEP and signature
 * checks, and turns failures into EKsefCrypto with a Polish message. Sizes and algorithm names are
 * checked before OpenSSL is called, because its functions read raw buffers without knowing their
 * length. Errors travel through OpenSSL's per-thread queue: many functions clear it before they
 * start, and RaiseLastCryptoError reads the newest entry and empties it. NewKsefEncryptionData
 * joins the pieces: it draws a key and IV of the sizes AesCbcCrypt accepts and wraps the key with
 * RsaOaepEncrypt for the owner of a certificate.
 */
#include "ksef/client/KsefCrypto.h"

#include "base/Format.h"
#include "platform/DataProtection.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>

namespace vendaro {

namespace {

// One deleter for several OpenSSL types, so that a unique_ptr frees its object also when an
// exception leaves the function.
struct TCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(X509* c) const { X509_free(c); }
};

// Expects the name in upper case and gives null for an unknown one. Callers run HashLength first,
// which throws for such names, so the two lists have to stay in step.
const EVP_MD* DigestByName(const QString& upper)
{
    if (upper == u"SHA1")
        return EVP_sha1();
    if (upper == u"SHA256")
        return EVP_sha256();
    if (upper == u"SHA384")
        return EVP_sha384();
    if (upper == u"SHA512")
        return EVP_sha512();
    if (upper == u"MD5")
        return EVP_md5();
    return nullptr;
}

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

std::unique_ptr<X509, TCtxFree> ParseCertificate(const QByteArray& der)
{
    // d2i_X509 advances the pointer it gets, so it works on a copy. The queue is cleared first so
    // that an old error is not reported as the reason; empty input skips parsing and is reported
    // with code 0.
    const unsigned char* p = Bytes(der);
    ERR_clear_error();
    X509* cert = der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(der.size()));
    if (!cert)
        RaiseLastCryptoError(QStringLiteral("nieprawidłowy certyfikat X.509"));
    return std::unique_ptr<X509, TCtxFree>(cert);
}

} // namespace

// Drops one reference; OpenSSL destroys the key when the last one is gone. Null is accepted.
void TEvpPkeyDeleter::operator()(evp_pkey_st* key) const
{
    EVP_PKEY_free(key);
}

void WipeSecretBytes(QByteArray& bytes)
{
    // The order matters: clear() lets go of the buffer, after which its bytes could no longer be
    // reached.
    WipeBytes(bytes);
    bytes.clear();
}

void TKsefEncryptionData::Clear()
{
    // Only the symmetric key is secret. The IV, the wrapped key and the key id are meant to be
    // sent, so plain clearing is enough.
    WipeSecretBytes(SymmetricKey);
    InitializationVector.clear();
    EncryptedSymmetricKey.clear();
    PublicKeyId.clear();
}

QString CryptoErrorText(const QString& context, quint32 code)
{
    QString text = Format(QStringLiteral("Błąd kryptograficzny (%s), kod 0x%.8x"), context, code);
    QString message;
    // Code 0 means that no error was recorded, so the text ends after the number. OpenSSL may also
    // have no reason text for a code, and the result is then the same short form.
    if (code != 0) {
        const char* reason = ERR_reason_error_string(code);
        if (reason)
            message = QString::fromUtf8(reason).trimmed();
    }
    if (message.isEmpty())
        return text + u'.';
    return text + QStringLiteral(": ") + message;
}

QString LastCryptoErrorText(const QString& context)
{
    // Takes the newest entry and then empties the whole queue, so one failure is reported once and
    // does not colour the next report.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    return CryptoErrorText(context, quint32(code));
}

// Does not return, and callers depend on that: they use their pointers right after this call
// without another check.
void RaiseLastCryptoError(const QString& context)
{
    throw EKsefCrypto(LastCryptoErrorText(context));
}

void CheckNtStatus(qint32 status, const QString& context)
{
    // Negative values are failures; zero and positive values pass. The cast keeps the bit pattern,
    // so -1 is reported as 0xFFFFFFFF.
    if (status < 0)
        throw EKsefCrypto(CryptoErrorText(context, quint32(status)));
}

void CheckSecurityStatus(qint32 status, const QString& context)
{
    // Stricter than CheckNtStatus: a positive status is an error here too.
    if (status != 0)
        throw EKsefCrypto(CryptoErrorText(context, quint32(status)));
}

void CheckWin32(bool success, const QString& context)
{
    if (!success) {
        // errno is read before anything else, since formatting the text may change it. For the
        // same reason this check has to follow the failed call directly.
        const int code = errno;
        QString text = Format(QStringLiteral("Błąd kryptograficzny (%s), kod 0x%.8x"), context, quint32(code));
        const QString message = QString::fromLocal8Bit(std::strerror(code)).trimmed();
        throw EKsefCrypto(message.isEmpty() ? text + u'.' : text + QStringLiteral(": ") + message);
    }
}

// Digest size in bytes, ignoring the case of the name. Since it throws for unknown names, it also
// serves as the name check for HashBytes and Pbkdf2.
int HashLength(const QString& hashName)
{
    const QString upper = hashName.toUpper();
    if (upper == u"SHA1")
        return 20;
    if (upper == u"SHA256")
        return 32;
    if (upper == u"SHA384")
        return 48;
    if (upper == u"SHA512")
        return 64;
    if (upper == u"MD5")
        return 16;
    throw EKsefCrypto(Format(QStringLiteral("Nieobsługiwana funkcja skrótu: %s."), hashName));
}

QByteArray HashBytes(const QString& hashName, const QByteArray& data)
{
    // Has to run before DigestByName, whose null for an unknown name would otherwise reach
    // EVP_Digest. Empty data is allowed and gives the digest of zero bytes.
    const int length = HashLength(hashName);
    const EVP_MD* md = DigestByName(hashName.toUpper());
    QByteArray digest(length, '\0');
    unsigned int written = 0;
    ERR_clear_error();
    if (!EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
                    &written, md, nullptr))
        RaiseLastCryptoError(QStringLiteral("EVP_Digest ") + hashName.toUpper());
    digest.truncate(int(written));
    return digest;
}

QByteArray Sha256Bytes(const QByteArray& data)
{
    return HashBytes(QStringLiteral("SHA256"), data);
}

QByteArray Sha1Bytes(const QByteArray& data)
{
    return HashBytes(QStringLiteral("SHA1"), data);
}

QByteArray RandomBytes(int count)
{
    if (count <= 0)
        return {};
    QByteArray out(count, '\0');
    ERR_clear_error();
    // A failure throws, so the zero-filled array is never handed out as random data.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        RaiseLastCryptoError(QStringLiteral("RAND_bytes"));
    return out;
}

QString EncodeBase64(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

QByteArray DecodeBase64(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    // Line breaks and spaces are dropped before the length check, so Base64 wrapped into lines is
    // accepted. Text of white space alone gives an empty array, not an error.
    for (QChar c : text)
        if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ')
            clean.append(c);
    if (clean.isEmpty())
        return {};
    if (clean.size() % 4 != 0)
        throw EKsefCrypto(QStringLiteral("Nieprawidłowe dane Base64 (długość nie jest wielokrotnością 4)."));
    const qsizetype n = clean.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = clean.at(i).unicode();
        // '=' is accepted only in the last two places: with n = 8 the condition i + 1 > 6 holds
        // for i = 6 and 7. The check is needed because fromBase64 by default skips invalid
        // characters silently and would return wrong bytes.
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                        c == u'+' || c == u'/' || (c == u'=' && i + 1 > n - 2);
        if (!ok)
            throw EKsefCrypto(Format(QStringLiteral("Nieprawidłowy znak w danych Base64: \"%s\"."), QString(clean.at(i))));
    }
    return QByteArray::fromBase64(clean.toLatin1());
}

// The padding is removed: 32 bytes give 44 Base64 characters ending in one '=', so 43 remain.
// DecodeBase64 does not read this form, as it requires a multiple of 4 and refuses '-' and '_'.
QString EncodeBase64Url(const QByteArray& data)
{
    QString text = EncodeBase64(data);
    text.replace(u'+', u'-');
    text.replace(u'/', u'_');
    while (text.endsWith(u'='))
        text.chop(1);
    return text;
}

QString HexText(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

namespace {

// Shared CBC run with OpenSSL's default PKCS#7 padding. Key and IV lengths must be checked by the
// caller, because OpenSSL reads as many bytes as the cipher needs. The name goes into error texts,
// and failMessage is used when decryption ends with bad padding.
QByteArray RunCbc(TCryptDirection direction, const EVP_CIPHER* cipher, const QByteArray& key, const QByteArray& iv,
                  const QByteArray& data, const QString& name, const QString& failMessage)
{
    std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> ctx(EVP_CIPHER_CTX_new());
    const bool encrypt = direction == TCryptDirection::cdEncrypt;
    QByteArray ivCopy = iv;
    ERR_clear_error();
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), cipher, nullptr, Bytes(key), Bytes(ivCopy), encrypt ? 1 : 0))
        RaiseLastCryptoError(QStringLiteral("EVP_CipherInit ") + name);
    // Padding adds between one byte and a whole block, so one spare block is enough: 16 bytes of
    // AES input become 32.
    QByteArray out(data.size() + EVP_CIPHER_block_size(cipher), '\0');
    int len1 = 0;
    int len2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!EVP_CipherUpdate(ctx.get(), o, &len1, Bytes(data), int(data.size()))) {
        // When decrypting, the buffer may already hold plain text, so it is wiped before the
        // exception.
        WipeSecretBytes(out);
        RaiseLastCryptoError(QStringLiteral("EVP_CipherUpdate ") + name);
    }
    // Writes the last block behind the first len1 bytes. When decrypting it checks the padding,
    // which a wrong key or damaged data normally breaks.
    if (!EVP_CipherFinal_ex(ctx.get(), o + len1, &len2)) {
        WipeSecretBytes(out);
        ERR_clear_error();
        if (!encrypt)
            throw EKsefCrypto(failMessage);
        RaiseLastCryptoError(QStringLiteral("EVP_CipherFinal ") + name);
    }
    out.truncate(len1 + len2);
    return out;
}

} // namespace

QByteArray AesCbcCrypt(TCryptDirection direction, const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    if (key.size() != 32)
        throw EKsefCrypto(Format(QStringLiteral("Klucz AES-256 musi mieć %d bajty (podano %d)."), 32, int(key.size())));
    if (iv.size() != 16)
        throw EKsefCrypto(
            Format(QStringLiteral("Wektor inicjujący AES musi mieć %d bajtów (podano %d)."), 16, int(iv.size())));
    // Empty input is refused only for decryption: even an empty plain text encrypts to one full
    // block of 16 bytes, so valid encrypted data is never empty.
    if (direction == TCryptDirection::cdDecrypt && (data.isEmpty() || data.size() % 16 != 0))
        throw EKsefCrypto(
            QStringLiteral("Nieprawidłowa długość danych zaszyfrowanych AES (wymagana wielokrotność 16 bajtów)."));
    return RunCbc(direction, EVP_aes_256_cbc(), key, iv, data, QStringLiteral("AES"),
                  QStringLiteral(
                      "Nie można odszyfrować danych AES: nieprawidłowy klucz, wektor inicjujący lub uszkodzone dane."));
}

QByteArray AesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    return AesCbcCrypt(TCryptDirection::cdEncrypt, key, iv, data);
}

// The block length is also the required IV length in CBC mode, which is how SymmetricCbcCrypt uses
// it.
int CipherBlockLength(const QString& cipherName)
{
    const QString upper = cipherName.toUpper();
    if (upper == u"AES")
        return 16;
    if (upper == u"3DES")
        return 8;
    throw EKsefCrypto(Format(QStringLiteral("Nieobsługiwany algorytm szyfrowania: %s."), cipherName));
}

QByteArray SymmetricCbcCrypt(TCryptDirection direction, const QString& cipherName, const QByteArray& key,
                             const QByteArray& iv, const QByteArray& data)
{
    const int block = CipherBlockLength(cipherName);
    const bool aes = cipherName.toUpper() == u"AES";
    const int k = int(key.size());
    // AES takes 16, 24 or 32 bytes and the length then picks the variant below; 3DES takes only
    // the full three-part key of 24 bytes.
    if (aes ? (k != 16 && k != 24 && k != 32) : k != 24)
        throw EKsefCrypto(Format(QStringLiteral("Nieprawidłowa długość klucza %s (%d bajtów)."), cipherName, k));
    if (iv.size() != block)
        throw EKsefCrypto(Format(QStringLiteral("Wektor inicjujący %s musi mieć %d bajtów (podano %d)."), cipherName,
                                 block, int(iv.size())));
    if (direction == TCryptDirection::cdDecrypt && (data.isEmpty() || data.size() % block != 0))
        throw EKsefCrypto(
            Format(QStringLiteral("Nieprawidłowa długość danych zaszyfrowanych %s (wymagana wielokrotność %d bajtów)."),
                   cipherName, block));
    const EVP_CIPHER* cipher = !aes         ? EVP_des_ede3_cbc()
                               : k == 16    ? EVP_aes_128_cbc()
                               : k == 24    ? EVP_aes_192_cbc()
                                            : EVP_aes_256_cbc();
    return RunCbc(direction, cipher, key, iv, data, cipherName,
                  Format(QStringLiteral(
                             "Nie można odszyfrować danych %s: nieprawidłowy klucz, wektor inicjujący lub uszkodzone dane."),
                         cipherName));
}

QByteArray SymmetricCbcDecrypt(const QString& cipherName, const QByteArray& key, const QByteArray& iv,
                               const QByteArray& data)
{
    return SymmetricCbcCrypt(TCryptDirection::cdDecrypt, cipherName, key, iv, data);
}

QByteArray Pbkdf2(const QString& hashName, const QByteArray& password, const QByteArray& salt, int iterations,
                  int keyLength)
{
    if (hashName.toUpper() == u"MD5")
        throw EKsefCrypto(QStringLiteral("PBKDF2 z MD5 nie jest obsługiwane."));
    // Called only for its exception: an unknown name stops here instead of passing a null digest
    // on.
    HashLength(hashName);
    if (iterations < 1 || keyLength < 1)
        throw EKsefCrypto(QStringLiteral("PBKDF2 wymaga co najmniej jednej iteracji i długości klucza."));
    QByteArray out(keyLength, '\0');
    ERR_clear_error();
    if (!PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), Bytes(salt), int(salt.size()), iterations,
                           DigestByName(hashName.toUpper()), keyLength, reinterpret_cast<unsigned char*>(out.data())))
        RaiseLastCryptoError(QStringLiteral("PKCS5_PBKDF2_HMAC"));
    return out;
}

QString CertificatePublicKeyOid(const QByteArray& der)
{
    auto cert = ParseCertificate(der);
    // The key structure and the OID belong to the certificate and are not freed here, so cert has
    // to live until the text is written.
    X509_PUBKEY* pub = X509_get_X509_PUBKEY(cert.get());
    ASN1_OBJECT* oid = nullptr;
    if (!pub || !X509_PUBKEY_get0_param(&oid, nullptr, nullptr, nullptr, pub) || !oid)
        RaiseLastCryptoError(QStringLiteral("nieprawidłowy certyfikat X.509"));
    char buffer[128];
    // The final 1 asks for dotted numbers instead of a name. Callers compare the result with
    // "1.2.840.113549.1.1.1", the OID of RSA keys.
    OBJ_obj2txt(buffer, sizeof buffer, oid, 1);
    return QString::fromLatin1(buffer);
}

TKsefKeyHandle ImportCertificatePublicKey(const QByteArray& der)
{
    if (der.isEmpty())
        throw EKsefCrypto(QStringLiteral("Brak certyfikatu klucza publicznego."));
    auto cert = ParseCertificate(der);
    // X509_get_pubkey returns a reference of its own, so the key outlives the certificate freed at
    // the end of this function.
    EVP_PKEY* key = X509_get_pubkey(cert.get());
    if (!key)
        RaiseLastCryptoError(QStringLiteral("X509_get_pubkey"));
    return TKsefKeyHandle(key);
}

QByteArray RsaOaepEncrypt(const QByteArray& der, const QByteArray& data)
{
    // OAEP exists only for RSA, so another key type gets a readable message before any key is
    // imported.
    if (CertificatePublicKeyOid(der) != u"1.2.840.113549.1.1.1")
        throw EKsefCrypto(QStringLiteral("Certyfikat nie zawiera klucza RSA - szyfrowanie RSA-OAEP jest niemożliwe."));
    TKsefKeyHandle key = ImportCertificatePublicKey(der);
    std::unique_ptr<EVP_PKEY_CTX, TCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    ERR_clear_error();
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0)
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_encrypt RSA-OAEP"));
    size_t length = 0;
    // Asks for the output size, which equals the modulus size. OAEP with SHA-256 uses 66 bytes of
    // it, so a 2048-bit key takes at most 256 - 66 = 190 bytes, enough for a 32-byte AES key;
    // longer data fails and throws.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, Bytes(data), size_t(data.size())) <= 0)
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_encrypt RSA-OAEP"));
    QByteArray out(qsizetype(length), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, Bytes(data),
                         size_t(data.size())) <= 0)
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_encrypt RSA-OAEP"));
    out.truncate(qsizetype(length));
    return out;
}

QByteArray EcdsaDerToRaw(const QByteArray& der, int halfLength)
{
    const unsigned char* p = Bytes(der);
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(der.size()));
    if (!sig)
        RaiseLastCryptoError(QStringLiteral("d2i_ECDSA_SIG"));
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    QByteArray raw(halfLength * 2, '\0');
    auto* o = reinterpret_cast<unsigned char*>(raw.data());
    // DER drops leading zeros, so both numbers are padded back to fixed width: with halfLength 32
    // an r of 31 bytes gets one zero in front and s still starts at byte 32. A number too large
    // for its half gives -1 and an error. r and s belong to sig, which is freed only afterwards.
    const bool ok = BN_bn2binpad(r, o, halfLength) == halfLength && BN_bn2binpad(s, o + halfLength, halfLength) == halfLength;
    ECDSA_SIG_free(sig);
    if (!ok)
        RaiseLastCryptoError(QStringLiteral("BN_bn2binpad"));
    return raw;
}

QByteArray EcdsaRawToDer(const QByteArray& raw)
{
    // Two equal halves are required; other input gives an empty array, which VerifySha256Signature
    // treats as a bad signature.
    if (raw.isEmpty() || raw.size() % 2 != 0)
        return {};
    const int half = int(raw.size() / 2);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(Bytes(raw), half, nullptr);
    BIGNUM* s = BN_bin2bn(Bytes(raw) + half, half, nullptr);
    // From here r and s belong to sig, so only sig is freed; freeing them as well would be a
    // double free.
    ECDSA_SIG_set0(sig, r, s);
    unsigned char* out = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &out);
    QByteArray der;
    if (length > 0)
        der = QByteArray(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    ECDSA_SIG_free(sig);
    return der;
}

// A signature that does not match gives false, while an unreadable certificate throws, so callers
// have to handle both.
bool VerifySha256Signature(const QByteArray& der, const QByteArray& data, const QByteArray& signature)
{
    if (signature.isEmpty())
        return false;
    const bool rsa = CertificatePublicKeyOid(der) == u"1.2.840.113549.1.1.1";
    const QByteArray digest = Sha256Bytes(data);
    TKsefKeyHandle key = ImportCertificatePublicKey(der);
    // OpenSSL verifies ECDSA in DER form, but signatures arrive as raw r||s, the form
    // SignSha256WithKey produces; RSA signatures are used as they are.
    QByteArray sig = rsa ? signature : EcdsaRawToDer(signature);
    if (sig.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY_CTX, TCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    bool ok = ctx && EVP_PKEY_verify_init(ctx.get()) > 0;
    if (ok && rsa)
        ok = EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0;
    if (ok)
        ok = EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) > 0;
    // Only 1 means a match: 0 is a mismatch and a negative value an error, so a test for non-zero
    // would accept errors. A mismatch is a normal answer, and the entries it leaves in the queue
    // are cleared.
    ok = ok && EVP_PKEY_verify(ctx.get(), Bytes(sig), size_t(sig.size()), Bytes(digest), size_t(digest.size())) == 1;
    ERR_clear_error();
    return ok;
}

TKsefEncryptionData NewKsefEncryptionData(const QByteArray& der, const QString& publicKeyId)
{
    TKsefEncryptionData data;
    data.SymmetricKey = RandomBytes(32);
    data.InitializationVector = RandomBytes(16);
    try {
        data.EncryptedSymmetricKey = RsaOaepEncrypt(der, data.SymmetricKey);
    } catch (...) {
        // If wrapping fails, for instance because the certificate has no RSA key, the fresh key is
        // wiped before the exception goes on.
        data.Clear();
        throw;
    }
    data.PublicKeyId = publicKeyId;
    return data;
}

} // namespace vendaro
