// Signing for the KSeF client: a signature with a private key, an X.500 name
// built from its text, new keys and self-signed certificates, and the
// self-signed test signer.
#include "ksef/client/KsefCertificates.h"

#include "base/Clock.h"
#include "base/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <openssl/asn1.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cerrno>
#include <mutex>

namespace vendaro {

namespace {

// The pointer is borrowed from the array and stays good only while the array lives unchanged.
const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

QString OidOfName(const QString& type)
{
    const QString upper = type.trimmed().toUpper();
    if (upper.startsWith(u"OID."))
        return type.trimmed().mid(4);
    static const struct {
        const char* Name;
        const char* Oid;
    } names[] = {{"CN", "2.5.4.3"}, {"O", "2.5.4.10"}, {"OU", "2.5.4.11"}, {"C", "2.5.4.6"},
                 {"L", "2.5.4.7"},  {"S", "2.5.4.8"},  {"ST", "2.5.4.8"},  {"SERIALNUMBER", "2.5.4.5"}};
    for (const auto& n : names)
        if (upper == QLatin1String(n.Name))
            return QString::fromLatin1(n.Oid);
    return {};
}

} // namespace

// --- signing ---

QByteArray SignSha256WithKey(evp_pkey_st* key, TKsefKeyAlgorithm algorithm, const QByteArray& data)
{
    // Checked first because the algorithm later decides both the padding and the form of the
    // result.
    if (algorithm != kkaRsa && algorithm != kkaEcdsa)
        throw EKsefCertificate(QStringLiteral("Nieobsługiwany algorytm klucza certyfikatu - wymagany RSA lub ECDSA."));
    const QByteArray digest = Sha256Bytes(data);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    ERR_clear_error();
    // EVP_PKEY_sign takes a finished digest, not the data, so the digest type set here has to
    // match the hash computed above; for RSA it is also written into the signed block.
    bool ok = ctx && EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0;
    if (ok && algorithm == kkaRsa)
        ok = EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
    size_t length = 0;
    // With a null buffer the call only reports the largest possible size. A DER-coded ECDSA
    // signature is often shorter, so the length from the second call trims the array.
    ok = ok && EVP_PKEY_sign(ctx, nullptr, &length, Bytes(digest), size_t(digest.size())) > 0;
    QByteArray signature(qsizetype(length), '\0');
    ok = ok && EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length, Bytes(digest),
                             size_t(digest.size())) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_sign"));
    signature.truncate(qsizetype(length));
    // OpenSSL returns ECDSA signatures as DER. Half of the raw form is the key size in whole
    // bytes: (256 + 7) / 8 = 32 gives 64 bytes for P-256, and (521 + 7) / 8 = 66 gives 132 bytes
    // for a 521-bit key.
    if (algorithm == kkaEcdsa)
        return EcdsaDerToRaw(signature, (EVP_PKEY_get_bits(key) + 7) / 8);
    return signature;
}

// Doubles the inner quotes and adds outer ones, so that X500NameFromText reads back the same
// trimmed value. The text A "B", C becomes "A ""B"", C" and its comma no longer separates RDNs.
QString QuoteRdnValue(const QString& value)
{
    QString inner = value.trimmed();
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QByteArray X500NameFromText(const QString& text, bool utf8Everywhere)
{
    // Split at commas outside double quotes into type=value pairs.
    std::vector<std::pair<QString, QString>> rdns;
    QString current;
    bool quoted = false;
    auto flush = [&] {
        // Only the first '=' divides type from value, so a value may contain more of them. A piece
        // without '=', or with nothing before it, adds no RDN.
        const int eq = int(current.indexOf(u'='));
        if (eq > 0) {
            QString value = current.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
                value = value.mid(1, value.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            rdns.emplace_back(current.left(eq).trimmed(), value);
        }
        current.clear();
    };
    for (QChar c : text) {
        // A doubled quote flips the flag twice, so an escaped quote does not end the value. The
        // quotes stay in the text until flush removes them.
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted)
            flush();
        else
            current += c;
    }
    // The last pair has no comma after it, so it is stored here.
    flush();

    X509_NAME* name = X509_NAME_new();
    for (const auto& [type, value] : rdns) {
        const QString oid = OidOfName(type);
        ASN1_OBJECT* object = oid.isEmpty() ? nullptr : OBJ_txt2obj(oid.toLatin1().constData(), 1);
        if (!object) {
            X509_NAME_free(name);
            throw EKsefCrypto(CryptoErrorText(QStringLiteral("CertStrToName"), 0));
        }
        const QByteArray utf8 = value.toUtf8();
        // Country and serial number start as printable even with the flag set, because X.520
        // defines them as PrintableString. One character outside the set still turns the value
        // into UTF8String: with the flag off "ABC" stays printable, while "Łódź" does not, as its
        // UTF-8 form has bytes above 0x7F.
        bool printable = !utf8Everywhere || oid == u"2.5.4.6" || oid == u"2.5.4.5";
        for (char ch : utf8) {
            const uchar u = uchar(ch);
            const bool fits = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                              QByteArray(" '()+,-./:=?").contains(ch);
            printable = printable && fits;
        }
        const int type2 = printable ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
        // The -1 appends at the end and the 0 starts a new RDN, which keeps the order of the text.
        // OpenSSL copies the object and the bytes, so the object can be freed right after.
        const int ok = X509_NAME_add_entry_by_OBJ(name, object, type2, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                  int(utf8.size()), -1, 0);
        ASN1_OBJECT_free(object);
        if (!ok) {
            X509_NAME_free(name);
            RaiseLastCryptoError(QStringLiteral("CertStrToName"));
        }
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(name, &der);
    QByteArray out = length > 0 ? QByteArray(reinterpret_cast<const char*>(der), length) : QByteArray();
    OPENSSL_free(der);
    X509_NAME_free(name);
    return out;
}

void EnsureLegacyCiphers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so
        // without the second call the ordinary algorithms would be gone. A system without the
        // legacy provider leaves an error in the queue, which is cleared so that a later failure
        // does not report it.
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        ERR_clear_error();
    });
}

// An algorithm other than kkaRsa gives a P-256 key and ignores rsaBits, so callers check the
// algorithm beforehand. The caller owns the returned key; failStep only names the step in the
// error text.
TKsefKeyHandle NewPrivateKey(TKsefKeyAlgorithm algorithm, int rsaBits, const QString& failStep)
{
    ERR_clear_error();
    EVP_PKEY* key = algorithm == kkaRsa ? EVP_RSA_gen(unsigned(rsaBits)) : EVP_EC_gen("P-256");
    if (!key)
        RaiseLastCryptoError(failStep);
    return TKsefKeyHandle(key);
}

QByteArray MakeSelfSignedCertificate(evp_pkey_st* key, const QString& subject, bool utf8Everywhere)
{
    const QByteArray nameDer = X500NameFromText(subject, utf8Everywhere);
    // d2i_X509_NAME moves the pointer it is given, hence the separate variable.
    const unsigned char* p = Bytes(nameDer);
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, long(nameDer.size()));
    X509* cert = X509_new();
    const QDateTime now = Clock::NowUtc();
    QByteArray serial = RandomBytes(16);
    // With the top bit cleared the serial fits in 16 bytes of DER; a set bit would need a leading
    // zero byte to stay positive. For example 0x9C becomes 0x1C.
    serial[0] = char(quint8(serial[0]) & 0x7F);
    BIGNUM* bn = BN_bin2bn(Bytes(serial), int(serial.size()), nullptr);
    ASN1_INTEGER* serialInt = BN_to_ASN1_INTEGER(bn, nullptr);
    // X.509 versions count from zero, so 2 means v3. The one name serves as subject and issuer.
    // The setters copy the name and the serial number, so the local objects are still freed below.
    bool ok = name && cert && X509_set_version(cert, 2) && X509_set_serialNumber(cert, serialInt) &&
              X509_set_subject_name(cert, name) && X509_set_issuer_name(cert, name) && X509_set_pubkey(cert, key);
    if (ok) {
        // The start lies an hour back so that a machine whose clock is somewhat behind does not
        // find the certificate not yet valid.
        ok = ASN1_TIME_set(X509_getm_notBefore(cert), time_t(now.addSecs(-3600).toSecsSinceEpoch())) &&
             ASN1_TIME_set(X509_getm_notAfter(cert), time_t(now.addMonths(24).toSecsSinceEpoch()));
    }
    // Signing comes last because the signature covers the fields set above; changing one
    // afterwards would break it.
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    QByteArray out;
    if (ok) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(cert, &der);
        if (length > 0)
            out = QByteArray(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
    }
    // These calls accept null, so success and failure share one cleanup path, and an empty result
    // then marks the failure.
    ASN1_INTEGER_free(serialInt);
    BN_free(bn);
    X509_free(cert);
    X509_NAME_free(name);
    if (out.isEmpty())
        throw EKsefCertificate(LastCryptoErrorText(QStringLiteral("utworzenie certyfikatu testowego")));
    return out;
}

// --- the self-signed test signer ---

TKsefSelfSignedSigner::TKsefSelfSignedSigner(const QString& subject, TKsefKeyAlgorithm algorithm)
{
    if (algorithm != kkaRsa && algorithm != kkaEcdsa)
        throw EKsefCertificate(QStringLiteral("Certyfikat testowy wymaga klucza RSA lub ECDSA."));
    // The key comes first: the certificate holds its public half and is signed with its private
    // half.
    FKey = NewPrivateKey(algorithm, 2048, QStringLiteral("EVP_PKEY_keygen"));
    FInfo = CertificateInfoFromDer(MakeSelfSignedCertificate(FKey.get(), subject, false));
    // The DER of a certificate says nothing about a private key, so the flag is set here, where
    // the key is held.
    FInfo.HasPrivateKey = true;
}

std::shared_ptr<TKsefSelfSignedSigner> TKsefSelfSignedSigner::CreateSeal(const QString& nip,
                                                                         const QString& organisation,
                                                                         TKsefKeyAlgorithm algorithm)
{
    if (organisation.trimmed().isEmpty())
        throw EKsefCertificate(QStringLiteral("Podaj nazwę firmy do certyfikatu testowego."));
    // Quoting keeps a comma in the company name from splitting the subject. NIP 1234567890 gives
    // OID.2.5.4.97="VATPL-1234567890".
    const QString subject = QStringLiteral("O=") + QuoteRdnValue(organisation) + QStringLiteral(", OID.2.5.4.97=") +
                            QuoteRdnValue(QStringLiteral("VATPL-") + nip) + QStringLiteral(", CN=") +
                            QuoteRdnValue(organisation) + QStringLiteral(", C=PL");
    return std::make_shared<TKsefSelfSignedSigner>(subject, algorithm);
}

std::shared_ptr<TKsefSelfSignedSigner> TKsefSelfSignedSigner::CreatePerson(const QString& givenName,
                                                                           const QString& surname,
                                                                           const QString& identifier,
                                                                           TKsefKeyAlgorithm algorithm)
{
    if (givenName.trimmed().isEmpty() || surname.trimmed().isEmpty())
        throw EKsefCertificate(QStringLiteral("Podaj imię i nazwisko do certyfikatu testowego."));
    // The names are trimmed before they are joined, so the CN has exactly one space between them
    // even when the inputs carry outer spaces.
    const QString subject = QStringLiteral("OID.2.5.4.42=") + QuoteRdnValue(givenName) +
                            QStringLiteral(", OID.2.5.4.4=") + QuoteRdnValue(surname) +
                            QStringLiteral(", OID.2.5.4.5=") + QuoteRdnValue(identifier) + QStringLiteral(", CN=") +
                            QuoteRdnValue(givenName.trimmed() + u' ' + surname.trimmed()) + QStringLiteral(", C=PL");
    return std::make_shared<TKsefSelfSignedSigner>(subject, algorithm);
}

QByteArray TKsefSelfSignedSigner::SignSha256(const QByteArray& data)
{
    return SignSha256WithKey(FKey.get(), FInfo.KeyAlgorithm, data);
}

QByteArray TKsefSelfSignedSigner::DecryptRsaOaep(const QByteArray& data)
{
    // An EC key cannot decrypt, so it is refused here with a clear message.
    if (FInfo.KeyAlgorithm != kkaRsa)
        throw EKsefCertificate(QStringLiteral("Odszyfrowanie RSA-OAEP wymaga klucza RSA."));
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, FKey.get(), nullptr);
    size_t length = 0;
    // Both the OAEP hash and the MGF1 hash are SHA-256, as in RsaOaepEncrypt; if either differed,
    // decryption would fail.
    bool ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
              EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0 &&
              EVP_PKEY_decrypt(ctx, nullptr, &length, Bytes(data), size_t(data.size())) > 0;
    QByteArray out(qsizetype(length), '\0');
    // The first length is only an upper bound. With the 2048-bit key it can be 256, while a
    // wrapped AES-256 key comes out as 32 bytes, so the array is cut to the second length.
    ok = ok && EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, Bytes(data),
                                size_t(data.size())) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
        RaiseLastCryptoError(QStringLiteral("EVP_PKEY_decrypt RSA-OAEP"));
    out.truncate(qsizetype(length));
    return out;
}

} // namespace vendaro
