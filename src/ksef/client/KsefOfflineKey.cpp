/*
 * Turns KSeF certificate keys into storable key blobs and back, and uses them to sign. Import and
 * BlobOfKey convert between the blob layouts and OpenSSL keys, and the signing, request and
 * self-signed certificate methods all work on the one key a TKsefOfflineKey owns. The stored-key
 * signer joins an imported blob to its certificate after proving that they belong together, while
 * the QR code helper signs a host-and-path text and appends the signature. Enrolment goes from
 * limits to subject data, a new key, a request and polling. Once KSeF has issued a reference
 * number, that number and the key blob must be kept together, because Complete needs both.
 */
#include "ksef/client/KsefOfflineKey.h"

#include "base/Format.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefDer.h"

#include <QThread>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace vendaro {

namespace {

// The magics are compared as little-endian numbers, so their low byte comes first in the blob:
// 0x33415352 is stored as 52 53 41 33, the text RSA3. RSA2 carries just the primes, RSA3 also the
// private exponent and the CRT values.
constexpr quint32 MagicRsa2 = 0x32415352;
constexpr quint32 MagicRsa3 = 0x33415352;
constexpr quint32 MagicEcs2 = 0x32534345;

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Does no bounds check, so callers must first make sure that offset + 3 lies inside the blob. The
// cast through quint8 stops a byte of 0x80 or more from being sign-extended into the higher bytes.
// Bytes 00 01 00 00 give 256.
quint32 ReadLe32(const QByteArray& blob, int offset)
{
    return quint32(quint8(blob[offset])) | quint32(quint8(blob[offset + 1])) << 8 |
           quint32(quint8(blob[offset + 2])) << 16 | quint32(quint8(blob[offset + 3])) << 24;
}

void AppendLe32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Clears the number's memory before freeing it, so private values held in a TBn do not linger on
// the heap. Null is accepted, which the empty TBn variables in ImportRsa rely on.
struct TBnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using TBn = std::unique_ptr<BIGNUM, TBnFree>;

// Reads the bytes as an unsigned big-endian number, so leading zeros do not change the value.
TBn BnOf(const QByteArray& bytes)
{
    return TBn(BN_bin2bn(Bytes(bytes), int(bytes.size()), nullptr));
}

// Gives the shortest big-endian form: leading zeros are lost and the value zero becomes an empty
// array. The fixed-width fields of a blob therefore have to be padded again, which RsaKeyBlob and
// EcKeyBlob do.
QByteArray BnBytes(const BIGNUM* bn)
{
    QByteArray out(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

TBn GetBn(EVP_PKEY* key, const char* name)
{
    // Must start as null: OpenSSL then allocates the number itself, and the TBn returned below
    // takes ownership of it. A parameter the key lacks, such as a private value of a public key,
    // raises.
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn))
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_get_bn_param"));
    return TBn(bn);
}

[[noreturn]] void BadBlob(const QString& step)
{
    throw EKsefOfflineCertificate(QStringLiteral("Nieprawidłowy klucz certyfikatu KSeF - ") +
                                  LastCryptoErrorText(step));
}

// Last step of both imports: turns the collected parameters into a key pair of the named type. The
// numbers pushed into bld are referenced until OSSL_PARAM_BLD_to_param copies them, so the
// caller's TBn variables must still be alive here.
TKsefKeyHandle FromData(const char* type, OSSL_PARAM_BLD* bld)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    const bool ok = params && ctx && EVP_PKEY_fromdata_init(ctx) > 0 &&
                    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params) > 0;
    // Both are released before the result is tested, because BadBlob throws. Both free functions
    // accept null.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    if (!ok)
        BadBlob(QStringLiteral("EVP_PKEY_fromdata"));
    return TKsefKeyHandle(key);
}

// Layout: a 24-byte header (magic, bit length, then the sizes of exponent, modulus and both
// primes), followed by the values in that order. With full set, dp, dq, qinv and d come after
// them. The bit length at offset 4 is not read; the sizes decide.
TKsefKeyHandle ImportRsa(const QByteArray& blob, bool full)
{
    if (blob.size() < 24)
        BadBlob(QStringLiteral("NCryptImportKey"));
    const quint32 cbExp = ReadLe32(blob, 8);
    const quint32 cbMod = ReadLe32(blob, 12);
    const quint32 cbP = ReadLe32(blob, 16);
    const quint32 cbQ = ReadLe32(blob, 20);
    // Starting from 24ull keeps the whole sum in 64 bits, so huge sizes from a damaged header
    // cannot wrap round to a small total. For a 2048-bit key with a 3-byte exponent: 24 + 3 + 256
    // + 128 + 128 = 539 bytes, and 640 more when full, 1179 in all.
    const quint64 need = 24ull + cbExp + cbMod + cbP + cbQ + (full ? quint64(cbP) * 2 + cbQ + cbMod : 0);
    // The caps are in bytes: a modulus of up to 2048 bytes is 16384 bits. A blob longer than
    // needed is accepted and its tail ignored. After this check the sizes fit an int and take
    // stays within the blob.
    if (cbExp == 0 || cbMod == 0 || cbP == 0 || cbQ == 0 || cbMod > 2048 || cbExp > 64 || need > quint64(blob.size()))
        BadBlob(QStringLiteral("NCryptImportKey"));
    int pos = 24;
    // Each call moves pos forward, so the calls must stay separate statements in blob order; as
    // arguments of one call their order would not be fixed.
    auto take = [&](quint32 n) {
        QByteArray part = blob.mid(pos, n);
        pos += int(n);
        return part;
    };
    TBn e = BnOf(take(cbExp));
    TBn n = BnOf(take(cbMod));
    TBn p = BnOf(take(cbP));
    TBn q = BnOf(take(cbQ));
    TBn dp, dq, qinv, d;
    BN_CTX* bnCtx = BN_CTX_new();
    if (full) {
        dp = BnOf(take(cbP));
        dq = BnOf(take(cbQ));
        qinv = BnOf(take(cbP));
        d = BnOf(take(cbMod));
    } else {
        // The private blob carries the primes only: derive the rest, the
        // private exponent modulo lcm(p-1, q-1) as key generation makes it.
        TBn p1(BN_dup(p.get())), q1(BN_dup(q.get())), phi(BN_new()), gcd(BN_new()), lambda(BN_new());
        // Traced with p = 5, q = 11, e = 3: p1 = 4, q1 = 10, phi = 40, gcd = 2, lambda = 20. Then
        // d = 7, since 3 * 7 = 21 leaves 1 modulo 20, dp = 7 mod 4 = 3, dq = 7 mod 10 = 7 and qinv
        // = 1.
        BN_sub_word(p1.get(), 1);
        BN_sub_word(q1.get(), 1);
        BN_mul(phi.get(), p1.get(), q1.get(), bnCtx);
        BN_gcd(gcd.get(), p1.get(), q1.get(), bnCtx);
        BN_div(lambda.get(), nullptr, phi.get(), gcd.get(), bnCtx);
        // A null first argument makes OpenSSL allocate the result. It returns null when e has no
        // inverse, that is when e shares a factor with lambda; the if (d) below then skips the
        // reductions and the key is refused after the branch.
        d.reset(BN_mod_inverse(nullptr, e.get(), lambda.get(), bnCtx));
        dp.reset(BN_new());
        dq.reset(BN_new());
        if (d) {
            BN_mod(dp.get(), d.get(), p1.get(), bnCtx);
            BN_mod(dq.get(), d.get(), q1.get(), bnCtx);
        }
        // The coefficient is q inverted modulo p, not the other way round. Swapping the primes
        // would need dp and dq swapped and this value recomputed.
        qinv.reset(BN_mod_inverse(nullptr, q.get(), p.get(), bnCtx));
    }
    BN_CTX_free(bnCtx);
    // Catches a derived key whose values do not fit together, before null numbers reach the
    // parameter builder.
    if (!d || !qinv)
        BadBlob(QStringLiteral("NCryptImportKey"));
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d.get());
    // FACTOR1 goes with EXPONENT1 (d mod p-1) and FACTOR2 with EXPONENT2 (d mod q-1). The pairing
    // must hold, or CRT signing gives wrong results.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get());
    TKsefKeyHandle key = FromData("RSA", bld);
    OSSL_PARAM_BLD_free(bld);
    return key;
}

TKsefKeyHandle ImportEc(const QByteArray& blob)
{
    // The size is fixed: 8 header bytes, then x, y and d of 32 bytes each, 104 in all. The length
    // field at offset 4 must be 32, which rules out blobs of larger curves.
    if (blob.size() < 104 || ReadLe32(blob, 4) != 32)
        BadBlob(QStringLiteral("NCryptImportKey"));
    // The leading 0x04 marks an uncompressed point, so the public key becomes 65 bytes: the
    // marker, x and y.
    QByteArray point = QByteArray(1, '\x04') + blob.mid(8, 64);
    TBn d = BnOf(blob.mid(72, 32));
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()));
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d.get());
    TKsefKeyHandle key = FromData("EC", bld);
    OSSL_PARAM_BLD_free(bld);
    // A point that is not on the curve, or a scalar that does not give it, is refused.
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    const bool ok = check && EVP_PKEY_pairwise_check(check) == 1;
    EVP_PKEY_CTX_free(check);
    if (!ok)
        BadBlob(QStringLiteral("NCryptImportKey"));
    return key;
}

// An EC key on a curve other than P-256 counts as unknown, as does any other key type, because no
// blob layout here can hold it.
TKsefKeyAlgorithm AlgorithmOfKey(EVP_PKEY* key)
{
    if (EVP_PKEY_is_a(key, "RSA"))
        return kkaRsa;
    if (EVP_PKEY_is_a(key, "EC")) {
        char group[64] = {0};
        size_t length = 0;
        if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) &&
            QByteArray(group) == "prime256v1")
            return kkaEcdsa;
    }
    return kkaUnknown;
}

} // namespace

// Takes over the key and trusts the caller on the algorithm: the two are not compared, yet
// SignSha256 picks the signature scheme by FAlgorithm.
TKsefOfflineKey::TKsefOfflineKey(TKsefKeyHandle key, TKsefKeyAlgorithm algorithm)
    : FKey(std::move(key)), FAlgorithm(algorithm)
{
}

std::unique_ptr<TKsefOfflineKey> TKsefOfflineKey::Generate()
{
    return std::make_unique<TKsefOfflineKey>(NewPrivateKey(kkaEcdsa, 0, QStringLiteral("EVP_EC_gen")), kkaEcdsa);
}

std::unique_ptr<TKsefOfflineKey> TKsefOfflineKey::GenerateRsa(int bits)
{
    if (bits < 2048)
        throw EKsefOfflineCertificate(QStringLiteral("Klucz RSA certyfikatu KSeF musi mieć co najmniej 2048 bitów."));
    return std::make_unique<TKsefOfflineKey>(NewPrivateKey(kkaRsa, bits, QStringLiteral("EVP_RSA_gen")), kkaRsa);
}

// Looks at the magic alone. A known answer does not mean that the blob is complete; the length
// checks are left to Import.
TKsefKeyAlgorithm TKsefOfflineKey::BlobAlgorithm(const QByteArray& blob)
{
    if (blob.size() <= 7)
        return kkaUnknown;
    const quint32 magic = ReadLe32(blob, 0);
    if (magic == MagicRsa2 || magic == MagicRsa3)
        return kkaRsa;
    if (magic == MagicEcs2)
        return kkaEcdsa;
    return kkaUnknown;
}

std::unique_ptr<TKsefOfflineKey> TKsefOfflineKey::Import(const QByteArray& blob)
{
    if (blob.isEmpty())
        throw EKsefOfflineCertificate(QStringLiteral("Brak klucza certyfikatu KSeF."));
    const TKsefKeyAlgorithm algorithm = BlobAlgorithm(blob);
    if (algorithm == kkaUnknown)
        throw EKsefOfflineCertificate(QStringLiteral(
            "Nieprawidłowy klucz certyfikatu KSeF - nieznany rodzaj klucza (wymagany RSA albo ECDSA P-256)."));
    const quint32 magic = ReadLe32(blob, 0);
    // RSA2 reaches ImportRsa with full false, so its missing private values are derived from the
    // primes.
    TKsefKeyHandle key = magic == MagicEcs2 ? ImportEc(blob) : ImportRsa(blob, magic == MagicRsa3);
    return std::make_unique<TKsefOfflineKey>(std::move(key), algorithm);
}

// RSA keys are written as RSA3, so a key read from an RSA2 blob comes out in the longer form. The
// result holds the private key in clear, and the caller is responsible for it.
QByteArray TKsefOfflineKey::BlobOfKey(evp_pkey_st* key)
{
    const TKsefKeyAlgorithm algorithm = AlgorithmOfKey(key);
    QByteArray out;
    if (algorithm == kkaRsa) {
        const QByteArray e = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_E).get());
        const QByteArray n = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_N).get());
        QByteArray p = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_FACTOR1).get());
        QByteArray q = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_FACTOR2).get());
        QByteArray dp = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_EXPONENT1).get());
        QByteArray dq = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_EXPONENT2).get());
        QByteArray qinv = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1).get());
        QByteArray d = BnBytes(GetBn(key, OSSL_PKEY_PARAM_RSA_D).get());
        out = RsaKeyBlob(e, n, p, q, dp, dq, qinv, d);
        // The blob has its own copy by now, so the separate byte arrays of the private values are
        // wiped. The public e and n need no wiping.
        for (QByteArray* secret : {&p, &q, &dp, &dq, &qinv, &d})
            WipeSecretBytes(*secret);
        return out;
    }
    if (algorithm == kkaEcdsa) {
        QByteArray d = BnBytes(GetBn(key, OSSL_PKEY_PARAM_PRIV_KEY).get());
        const QByteArray x = BnBytes(GetBn(key, OSSL_PKEY_PARAM_EC_PUB_X).get());
        const QByteArray y = BnBytes(GetBn(key, OSSL_PKEY_PARAM_EC_PUB_Y).get());
        out = EcKeyBlob(x, y, d);
        WipeSecretBytes(d);
        return out;
    }
    throw EKsefOfflineCertificate(QStringLiteral(
        "Nieprawidłowy klucz certyfikatu KSeF - nieznany rodzaj klucza (wymagany RSA albo ECDSA P-256)."));
}

QByteArray TKsefOfflineKey::ExportBlob() const
{
    return BlobOfKey(FKey.get());
}

QByteArray RsaKeyBlob(const QByteArray& publicExponent, const QByteArray& modulus, const QByteArray& prime1,
                      const QByteArray& prime2, const QByteArray& exponent1, const QByteArray& exponent2,
                      const QByteArray& coefficient, const QByteArray& privateExponent)
{
    // Trimming comes first because the trimmed lengths are written to the header and also set the
    // widths of the private fields. A modulus taken from DER with a leading zero byte shrinks from
    // 257 to 256 bytes.
    const QByteArray e = TrimLeadingZeros(publicExponent);
    const QByteArray n = TrimLeadingZeros(modulus);
    const QByteArray p = TrimLeadingZeros(prime1);
    const QByteArray q = TrimLeadingZeros(prime2);
    QByteArray out;
    AppendLe32(out, MagicRsa3);
    // The bit length is counted from the value, since a modulus whose top bits are zero has fewer
    // bits than its size times 8.
    TBn bits = BnOf(n);
    AppendLe32(out, quint32(BN_num_bits(bits.get())));
    AppendLe32(out, quint32(e.size()));
    AppendLe32(out, quint32(n.size()));
    AppendLe32(out, quint32(p.size()));
    AppendLe32(out, quint32(q.size()));
    // The order must match the take calls in ImportRsa. The last four values have no size of their
    // own in the header, so they are padded to the width of p, q, p and n; a dp one byte short and
    // left unpadded would shift every later field.
    out += e + n + p + q + FixedLengthBytes(exponent1, int(p.size())) + FixedLengthBytes(exponent2, int(q.size())) +
           FixedLengthBytes(coefficient, int(p.size())) + FixedLengthBytes(privateExponent, int(n.size()));
    return out;
}

// The sum is 4 + 4 + 3 * 32 = 104 bytes, the minimum ImportEc accepts. Coordinates that lost
// leading zeros in BnBytes are padded back to 32.
QByteArray EcKeyBlob(const QByteArray& x, const QByteArray& y, const QByteArray& d)
{
    QByteArray out;
    AppendLe32(out, MagicEcs2);
    AppendLe32(out, 32);
    out += FixedLengthBytes(x, 32) + FixedLengthBytes(y, 32) + FixedLengthBytes(d, 32);
    return out;
}

QString KeyAlgorithmText(TKsefKeyAlgorithm algorithm)
{
    // Everything but RSA gets the ECDSA text, kkaUnknown included.
    return algorithm == kkaRsa ? QStringLiteral("RSA") : QStringLiteral("ECDSA P-256");
}

QString TKsefEnrollmentDataHelper::X500Name(const TKsefEnrollmentData& data)
{
    // The array order is the order of the parts in the subject name. Attributes without a short
    // name are given by OID.
    const std::pair<const char*, const QString*> fields[] = {
        {"CN", &data.CommonName},           {"OID.2.5.4.42", &data.GivenName},
        {"OID.2.5.4.4", &data.Surname},     {"O", &data.OrganizationName},
        {"OID.2.5.4.97", &data.OrganizationIdentifier}, {"OID.2.5.4.5", &data.SerialNumber},
        {"OID.2.5.4.45", &data.UniqueIdentifier},       {"C", &data.CountryName}};
    QStringList parts;
    // Blank fields are left out altogether instead of giving empty attributes. The test is on the
    // trimmed value, but the value is passed on untrimmed.
    for (const auto& [type, value] : fields)
        if (!value->trimmed().isEmpty())
            parts << QString::fromLatin1(type) + u'=' + QuoteRdnValue(*value);
    return parts.join(QStringLiteral(", "));
}

// Builds a PKCS#10 request: the subject goes from text to DER to an X509_NAME, and the request is
// signed with this key, which proves possession of it.
QByteArray TKsefOfflineKey::BuildCsr(const TKsefEnrollmentData& data) const
{
    if (data.CommonName.trimmed().isEmpty() || data.CountryName.trimmed().isEmpty())
        throw EKsefOfflineCertificate(QStringLiteral("Brak danych podmiotu do wniosku o certyfikat KSeF (nazwa, kraj)."));
    const QByteArray nameDer = X500NameFromText(TKsefEnrollmentDataHelper::X500Name(data), true);
    // d2i_X509_NAME advances the pointer it is given, so it works on this separate variable.
    const unsigned char* p = Bytes(nameDer);
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, long(nameDer.size()));
    X509_REQ* req = X509_REQ_new();
    ERR_clear_error();
    // Version 0 is how PKCS#10 encodes version 1. Subject and public key must be set before
    // X509_REQ_sign, because the signature covers them. That call returns the signature length,
    // hence the comparison with 0.
    const bool ok = name && req && X509_REQ_set_version(req, 0) && X509_REQ_set_subject_name(req, name) &&
                    X509_REQ_set_pubkey(req, FKey.get()) && X509_REQ_sign(req, FKey.get(), EVP_sha256()) > 0;
    QByteArray out;
    if (ok) {
        // Null makes i2d_X509_REQ allocate the buffer, which must go back through OPENSSL_free.
        unsigned char* der = nullptr;
        const int length = i2d_X509_REQ(req, &der);
        if (length > 0)
            out = QByteArray(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
    }
    X509_REQ_free(req);
    X509_NAME_free(name);
    // Any failed step above leaves out empty, so one check after the cleanup covers them all.
    if (out.isEmpty())
        RaiseLastCryptoError(QStringLiteral("X509_REQ_sign"));
    return out;
}

QByteArray TKsefOfflineKey::SignSha256(const QByteArray& data) const
{
    // PSS concerns RSA alone; an EC key gives the same kind of signature here as in
    // SignXadesSha256.
    if (FAlgorithm != kkaRsa)
        return SignSha256WithKey(FKey.get(), FAlgorithm, data);
    // EVP_PKEY_sign expects a finished digest and does not hash the data itself.
    const QByteArray digest = Sha256Bytes(data);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, FKey.get(), nullptr);
    size_t length = 0;
    // The PSS padding has to be chosen before the MGF1 digest and the salt length, which OpenSSL
    // refuses for other paddings. The closing call with a null output just asks for the buffer
    // size, 256 bytes for a 2048-bit key.
    bool ok = ctx && EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) > 0 &&
              EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0 &&
              EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, 32) > 0 &&
              EVP_PKEY_sign(ctx, nullptr, &length, Bytes(digest), size_t(digest.size())) > 0;
    QByteArray signature(qsizetype(length), '\0');
    ok = ok && EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length, Bytes(digest),
                             size_t(digest.size())) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_sign RSA-PSS"));
    // The second call sets length to the bytes really written, which may be fewer than the size
    // first reported.
    signature.truncate(qsizetype(length));
    return signature;
}

QByteArray TKsefOfflineKey::SignXadesSha256(const QByteArray& data) const
{
    return SignSha256WithKey(FKey.get(), FAlgorithm, data);
}

// Does not compare public keys directly: it signs 32 random bytes and verifies the signature with
// the certificate. A crypto error counts as no match, while other exceptions pass through.
bool TKsefOfflineKey::PublicKeyMatches(const QByteArray& certificateDer) const
{
    try {
        const QByteArray probe = RandomBytes(32);
        return VerifySha256Signature(certificateDer, probe, SignXadesSha256(probe));
    } catch (const EKsefCrypto&) {
        return false;
    }
}

QByteArray TKsefOfflineKey::SelfSignedCertificate(const QString& subject) const
{
    try {
        return MakeSelfSignedCertificate(FKey.get(), subject, true);
    } catch (const Exception&) {
        // Replaces the caught exception, whose own message is dropped in favour of the text from
        // LastCryptoErrorText.
        throw EKsefOfflineCertificate(LastCryptoErrorText(QStringLiteral("certyfikat samopodpisany")));
    }
}

// --- the stored-key signer ---

TKsefStoredKeySigner::TKsefStoredKeySigner(const QByteArray& certificateDer, const QByteArray& keyBlob)
{
    FInfo = CertificateInfoFromDer(certificateDer);
    // A certificate in DER carries no private key, so the flag is set by hand: the key comes from
    // the blob.
    FInfo.HasPrivateKey = true;
    FKey = TKsefOfflineKey::Import(keyBlob);
    // The cheap algorithm comparison runs first and spares a trial signature. As a mismatch
    // throws, a constructed signer has a key that fits its certificate.
    if (FInfo.KeyAlgorithm != FKey->KeyAlgorithm() || !FKey->PublicKeyMatches(certificateDer))
        throw EKsefOfflineCertificate(Format(QStringLiteral("Klucz zapisany w programie nie pasuje do certyfikatu KSeF "
                                                            "%s - wczytaj certyfikat ponownie albo zamów nowy."),
                                             KsefCertificateSerial(FInfo)));
}

// Despite the shared name, this does not call TKsefOfflineKey::SignSha256: that method uses PSS
// for RSA, while this signer needs the XAdES form.
QByteArray TKsefStoredKeySigner::SignSha256(const QByteArray& data)
{
    return FKey->SignXadesSha256(data);
}

// --- QR code II ---

QString NormalizeCertificateSerial(const QString& text)
{
    QString s = text.trimmed().toUpper();
    s.remove(u' ');
    // A DER integer gets a leading 00 byte when its top bit is set, and that byte is no part of
    // the serial. So "00 a1 b2" becomes "A1B2", while "0012" stays, since 1 is below 8. The size
    // test keeps the read at index 2 in range.
    if (s.size() >= 4 && s.size() % 2 == 0 && s.startsWith(QStringLiteral("00"))) {
        const QChar c = s.at(2);
        if (c == u'8' || c == u'9' || (c >= u'A' && c <= u'F'))
            s = s.mid(2);
    }
    return s;
}

QString KsefCertificateSerial(const TKsefCertificateInfo& info)
{
    return NormalizeCertificateSerial(info.SerialNumberHex);
}

QString TKsefOfflineQr::SignedText(TKsefEnvironment environment, const QString& contextNip, const QString& sellerNip,
                                   const QString& certificateSerial, const QString& invoiceHash)
{
    // The result has no scheme, because this exact text is what gets signed. Trailing slashes are
    // cut so that the path appended below does not begin with a double slash.
    QString host = KsefEnvironmentInfo(environment).QrBaseUrl;
    if (host.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        host = host.mid(8);
    while (host.endsWith(u'/'))
        host.chop(1);
    // Drops separators, so "123-456-78-90" becomes "1234567890". Neither digits nor length are
    // checked; just an empty result is refused.
    auto clean = [](QString nip) {
        nip.remove(u'-');
        nip.remove(u' ');
        return nip;
    };
    const QString context = clean(contextNip);
    const QString seller = clean(sellerNip);
    if (context.isEmpty() || seller.isEmpty())
        throw EKsefOfflineCertificate(QStringLiteral("Kod QR II wymaga NIP-u kontekstu i sprzedawcy."));
    const QString serial = NormalizeCertificateSerial(certificateSerial);
    if (serial.isEmpty())
        throw EKsefOfflineCertificate(QStringLiteral("Kod QR II wymaga numeru seryjnego certyfikatu KSeF trybu offline."));
    const QString hash = invoiceHash.trimmed();
    if (hash.isEmpty())
        throw EKsefOfflineCertificate(QStringLiteral("Kod QR II wymaga skrótu pliku faktury."));
    return host + QStringLiteral("/certificate/Nip/") + context + u'/' + seller + u'/' + serial + u'/' + hash;
}

QString TKsefOfflineQr::CertificateLink(TKsefEnvironment environment, const QString& contextNip,
                                        const QString& sellerNip, const QString& certificateSerial,
                                        const QString& invoiceHash, const TKsefOfflineKey* key)
{
    if (!key)
        throw EKsefOfflineCertificate(QStringLiteral("Kod QR II wymaga klucza certyfikatu KSeF trybu offline."));
    // The signature covers the UTF-8 bytes of this text, without the scheme and without the
    // signature itself. The link must repeat the text unchanged, or it no longer matches what was
    // signed.
    const QString text = SignedText(environment, contextNip, sellerNip, certificateSerial, invoiceHash);
    return QStringLiteral("https://") + text + u'/' + EncodeBase64Url(key->SignSha256(text.toUtf8()));
}

// --- enrolment ---

TKsefCertificateEnrollment::TKsefCertificateEnrollment(const TKsefApiClient* api, std::function<QString()> accessToken,
                                                       TKsefCertificateType certificateType)
    : CertificateType(certificateType), FApi(api), FAccessToken(std::move(accessToken))
{
    // The API client is borrowed, not owned, and must outlive this object. The token function is
    // called anew before each request, so a token renewed during long polling is picked up.
    if (!FApi)
        throw EArgumentNilError(QStringLiteral("Wniosek o certyfikat KSeF wymaga klienta API."));
    if (!FAccessToken)
        throw EArgumentNilError(QStringLiteral("Wniosek o certyfikat KSeF wymaga tokena dostępu."));
}

QString TKsefCertificateEnrollment::SignatureRequiredText()
{
    return QStringLiteral(
        "KSeF nie przyjmuje wniosku o certyfikat KSeF po logowaniu tokenem KSeF. Wniosek wymaga jednorazowego "
        "logowania podpisem: certyfikatem kwalifikowanym albo pieczęcią kwalifikowaną z folderu certyfikatów "
        "programu albo podpisem poza programem (podpis kwalifikowany, pieczęć kwalifikowana albo podpis zaufany - "
        "Profil Zaufany). Zaloguj się podpisem i złóż wniosek ponownie.");
}

// A caller can set Sleep to keep its window responsive or to run without real delays; otherwise
// the calling thread blocks.
void TKsefCertificateEnrollment::Wait(int milliseconds)
{
    if (Sleep)
        Sleep(milliseconds);
    else
        QThread::msleep(ulong(milliseconds));
}

// Works in two phases. Until KSeF returns a reference number, failures are thrown. After that they
// are reported in the result, so that the caller still gets the number and the key blob and can
// call Complete later.
TKsefOfflineEnrollmentResult TKsefCertificateEnrollment::Start(const QString& certificateName)
{
    TKsefOfflineEnrollmentResult result;
    auto needsSignature = [](const EKsefError& e) -> bool {
        // Connection errors are excluded even when they carry the same code, so they are rethrown
        // as they are.
        return e.Code == 25001 && !dynamic_cast<const EKsefConnectionError*>(&e);
    };
    auto replace = [](const EKsefError& e) {
        return EKsefEnrollmentNeedsSignature(SignatureRequiredText() + QStringLiteral(" Odpowiedź KSeF: ") +
                                             e.Message());
    };
    TKsefCertificateLimits limits;
    QByteArray keyBlob;
    try {
        limits = FApi->GetCertificateLimits(FAccessToken());
        result.Limits = limits;
        // Checked before a key is generated or a request sent, so an exhausted limit costs
        // nothing.
        if (!limits.CanRequest)
            throw EKsefOfflineCertificate(Format(
                QStringLiteral("KSeF nie przyjmie teraz wniosku o certyfikat - wykorzystano limit (wnioski: pozostało "
                               "%d z %d, aktywne certyfikaty: pozostało %d z %d). Unieważnij niepotrzebny certyfikat."),
                limits.EnrollmentRemaining, limits.EnrollmentLimit, limits.CertificateRemaining,
                limits.CertificateLimit));
        const TKsefEnrollmentData data = FApi->GetEnrollmentData(FAccessToken());
        auto key = TKsefOfflineKey::Generate();
        const QByteArray csr = key->BuildCsr(data);
        keyBlob = key->ExportBlob();
        // The key object is no longer needed once the blob exists, so it is released before the
        // network call.
        key.reset();
        result.KeyBlob = keyBlob;
        result.ReferenceNumber = FApi->EnrollCertificate(FAccessToken(), certificateName, CertificateType, csr, {});
    } catch (const EKsefError& e) {
        WipeSecretBytes(keyBlob);
        if (needsSignature(e))
            throw replace(e);
        throw;
    }
    const QString reference = result.ReferenceNumber;
    try {
        result = Complete(reference, keyBlob);
    } catch (const std::exception& e) {
        // Starts from an empty result, so HasCertificate is false, and puts back what a later
        // Complete needs. The error text goes into the status description.
        result = TKsefOfflineEnrollmentResult();
        result.ReferenceNumber = reference;
        result.KeyBlob = keyBlob;
        result.Status.Description = ExceptionText(e);
    }
    // Set again because both outcomes above replaced the whole result, and Complete does not fill
    // in limits.
    result.Limits = limits;
    return result;
}

// Can also be called on its own with a saved reference number and blob to resume an earlier
// request.
TKsefOfflineEnrollmentResult TKsefCertificateEnrollment::Complete(const QString& referenceNumber,
                                                                  const QByteArray& keyBlob)
{
    TKsefOfflineEnrollmentResult result;
    result.ReferenceNumber = referenceNumber;
    result.KeyBlob = keyBlob;
    int waited = 0;
    // The delay doubles up to 5 seconds: 1, 2, 4, 5, 5 and so on. With the default Timeout of
    // 60000 the waits add up to 62000 after 14 of them, so at most 15 status requests are sent.
    // Time spent in the requests is not counted.
    int delay = 1000;
    for (;;) {
        result.Status = FApi->GetEnrollmentStatus(FAccessToken(), referenceNumber);
        // The status is read before the time is tested, so the last wait is still followed by a
        // query, and a Timeout of 0 asks once.
        if (!result.Status.IsPending() || waited >= Timeout)
            break;
        Wait(delay);
        waited += delay;
        delay = std::min(delay * 2, 5000);
    }
    // Covers both a request still pending at the timeout and one that ended without a certificate.
    // Neither throws; the caller tells them apart by Status.
    if (!result.Status.IsReady())
        return result;
    result.SerialNumber = result.Status.CertificateSerialNumber;
    const auto certificates = FApi->RetrieveCertificates(FAccessToken(), {result.SerialNumber});
    const int index = TKsefIssuedCertificate::IndexOfSerial(certificates, result.SerialNumber);
    if (index < 0)
        throw EKsefOfflineCertificate(Format(QStringLiteral("KSeF nie zwrócił certyfikatu %s."), result.SerialNumber));
    result.CertificateDer = certificates[size_t(index)].Der;
    // The certificate is checked against the key stored for this request, so a pair that could not
    // sign together is not returned as a success. When called from Start, the exception ends up in
    // the status description.
    const auto key = TKsefOfflineKey::Import(keyBlob);
    if (!key->PublicKeyMatches(result.CertificateDer))
        throw EKsefOfflineCertificate(Format(QStringLiteral("Certyfikat %s nie pasuje do klucza z wniosku (%s)."),
                                             result.SerialNumber, KeyAlgorithmText(key->KeyAlgorithm())));
    return result;
}

} // namespace vendaro
