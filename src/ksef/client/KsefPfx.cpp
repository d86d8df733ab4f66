/*
 * Reads PKCS#12 containers and picks one certificate whose private key the program can use. The
 * bytes are parsed, the password is checked against the container's MAC, and the safes are
 * unpacked into a list of certificates and a list of keys. Certificates are then paired with keys
 * by public key and tested, and the chosen pair goes to BuildImportedCertificate as DER and key
 * blob. The password form settled during the MAC check is also the one that decrypts the safes, so
 * that check comes before unpacking.
 */
#include "ksef/client/KsefPfx.h"

#include "base/Format.h"
#include "ksef/client/KsefCrypto.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>


namespace vendaro {

namespace {

struct TPkcs12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// d2i_PKCS12 moves the pointer it is given, so it works on a local copy. Empty or unparsable bytes
// give null, and the error queue is cleared because a failed parse is an ordinary answer for
// IsPfxFile.
std::unique_ptr<PKCS12, TPkcs12Free> ParsePkcs12(const QByteArray& bytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    PKCS12* p12 = bytes.isEmpty() ? nullptr : d2i_PKCS12(nullptr, &p, long(bytes.size()));
    ERR_clear_error();
    return std::unique_ptr<PKCS12, TPkcs12Free>(p12);
}

// With a null output pointer i2d_X509 allocates the buffer itself, so it must go back through
// OPENSSL_free. A failed encoding gives an empty array.
QByteArray DerOf(X509* cert)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    QByteArray out = length > 0 ? QByteArray(reinterpret_cast<const char*>(der), length) : QByteArray();
    OPENSSL_free(der);
    return out;
}

// Owns one reference to each certificate and key and releases them on every exit, exceptions
// included. A copy would free them twice, so it is passed by reference.
struct TContents {
    std::vector<X509*> Certificates;
    std::vector<EVP_PKEY*> Keys;
    ~TContents()
    {
        for (X509* c : Certificates)
            X509_free(c);
        for (EVP_PKEY* k : Keys)
            EVP_PKEY_free(k);
    }
};

// Collects certificates and keys, going down into nested safe contents by recursion. A bag that
// does not convert is passed over, and a null stack adds nothing.
void ReadBags(const STACK_OF(PKCS12_SAFEBAG) * bags, const char* password, TContents& contents)
{
    for (int i = 0; bags && i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_certBag:
            // get1 returns a reference of its own, so the certificate outlives the bags that
            // ReadContents frees after this call.
            if (X509* cert = PKCS12_SAFEBAG_get1_cert(bag))
                contents.Certificates.push_back(cert);
            break;
        case NID_keyBag:
            if (EVP_PKEY* key = EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag)))
                contents.Keys.push_back(key);
            break;
        case NID_pkcs8ShroudedKeyBag:
            if (PKCS8_PRIV_KEY_INFO* info = PKCS12_decrypt_skey(bag, password, password ? -1 : 0)) {
                if (EVP_PKEY* key = EVP_PKCS82PKEY(info))
                    contents.Keys.push_back(key);
                PKCS8_PRIV_KEY_INFO_free(info);
            }
            break;
        case NID_safeContentsBag:
            ReadBags(PKCS12_SAFEBAG_get0_safes(bag), password, contents);
            break;
        default:
            break;
        }
    }
}

bool ReadContents(PKCS12* p12, const char* password, TContents& contents)
{
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    if (!safes)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* p7 = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
        const int nid = OBJ_obj2nid(p7->type);
        if (nid == NID_pkcs7_data)
            bags = PKCS12_unpack_p7data(p7);
        else if (nid == NID_pkcs7_encrypted)
            bags = PKCS12_unpack_p7encdata(p7, password, password ? -1 : 0);
        else
            continue;
        // One unreadable safe fails the whole container; what was collected before it stays in
        // contents for its destructor to free.
        if (!bags) {
            ok = false;
            break;
        }
        ReadBags(bags, password, contents);
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    ERR_clear_error();
    return ok;
}

} // namespace

bool IsPfxFile(const QString& fileName)
{
    // A matching suffix is enough and the file is not opened. A file with another name must hold 1
    // to 1048576 bytes and parse as PKCS#12, which needs no password.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"pfx" || suffix == u"p12")
        return true;
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() == 0 || info.size() > 1048576)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ParsePkcs12(file.readAll()) != nullptr;
}

TKsefImportedCertificate ImportPfxFile(const QString& fileName, const QString& password)
{
    return ImportPfxBytes(ReadCertificateFile(fileName, QStringLiteral("PFX / P12")), password);
}

TKsefImportedCertificate ImportPfxBytes(const QByteArray& bytes, const QString& password)
{
    EnsureLegacyCiphers();
    auto p12 = ParsePkcs12(bytes);
    if (!p12)
        throw EKsefCertificateFile(QStringLiteral("Plik nie jest kontenerem PFX / P12 z certyfikatem."));

    QByteArray utf8 = password.toUtf8();
    const char* pass = utf8.constData();
    bool opened = PKCS12_verify_mac(p12.get(), pass, -1) == 1;
    // PKCS#12 derives different keys from an empty password and from none at all, so with nothing
    // typed both are tried. pass keeps the form that ReadContents uses later for decryption.
    if (!opened && password.isEmpty()) {
        pass = nullptr;
        opened = PKCS12_verify_mac(p12.get(), nullptr, 0) == 1;
    }
    if (!opened && !PKCS12_mac_present(p12.get()))
        opened = true; // a container without integrity check opens with any password
    if (!opened) {
        WipeSecretBytes(utf8);
        ERR_clear_error();
        if (password.isEmpty())
            throw EKsefCertificatePassword(QStringLiteral("Kontener PFX jest chroniony hasłem - wpisz hasło."));
        throw EKsefCertificatePassword(QStringLiteral("Nieprawidłowe hasło do kontenera PFX."));
    }
    TContents contents;
    const bool read = ReadContents(p12.get(), pass, contents);
    // pass points into utf8, so the wipe has to wait until ReadContents has finished.
    WipeSecretBytes(utf8);
    if (!read)
        throw EKsefCertificateFile(QStringLiteral("Nie można odczytać kontenera PFX: ") +
                                   LastCryptoErrorText(QStringLiteral("PKCS12_unpack_authsafes")));

    QByteArray chosenDer;
    QByteArray chosenBlob;
    bool chosenKsef = false;
    QString lastError;
    bool keyMissing = false;
    for (X509* cert : contents.Certificates) {
        EVP_PKEY* key = nullptr;
        for (EVP_PKEY* k : contents.Keys)
            if (X509_check_private_key(cert, k) == 1) {
                key = k;
                break;
            }
        ERR_clear_error();
        if (!key) {
            keyMissing = true;
            continue;
        }
        try {
            const QByteArray der = DerOf(cert);
            const TKsefCertificateInfo info = CertificateInfoFromDer(der);
            if (info.KeyAlgorithm != kkaRsa && info.KeyAlgorithm != kkaEcdsa)
                throw EKsefCertificateFile(
                    QStringLiteral("Klucz prywatny musi być typu RSA albo EC P-256 (dopuszczone w KSeF)."));
            // The first usable pair wins, and a later one replaces it only when it is KSeF-issued
            // and the chosen one is not. With other, KSeF, KSeF in this order, the second is taken
            // and the third is skipped.
            if (!chosenDer.isEmpty() && !(!chosenKsef && info.IsKsefIssued()))
                continue;
            QByteArray blob;
            try {
                blob = TKsefOfflineKey::BlobOfKey(key);
            } catch (const EKsefOfflineCertificate&) {
                throw EKsefCertificateFile(
                    QStringLiteral("Klucz prywatny musi być typu RSA albo EC P-256 (dopuszczone w KSeF)."));
            }
            // The blob is loaded back and compared with the certificate, so only a key that
            // survives the conversion can be chosen.
            const auto imported = TryImportOfflineKey(blob);
            if (!imported || !imported->PublicKeyMatches(der)) {
                WipeSecretBytes(blob);
                throw EKsefCertificateFile(QStringLiteral("Klucz w kontenerze PFX nie pasuje do certyfikatu."));
            }
            WipeSecretBytes(chosenBlob);
            chosenDer = der;
            chosenBlob = blob;
            chosenKsef = info.IsKsefIssued();
        } catch (const Exception& e) {
            // A failure rules out this certificate only; the text is used when no other one is
            // chosen.
            lastError = e.Message();
        }
    }
    if (chosenDer.isEmpty()) {
        QString suffix;
        if (!lastError.isEmpty())
            suffix = u' ' + lastError;
        else if (keyMissing)
            suffix = u' ' + CryptoErrorText(QStringLiteral("klucz prywatny"), 0);
        throw EKsefCertificateFile(
            Format(QStringLiteral("Kontener PFX nie zawiera certyfikatu z kluczem prywatnym RSA albo EC P-256, który "
                                  "program może wczytać (certyfikaty: %d).%s"),
                   int(contents.Certificates.size()), suffix));
    }
    try {
        return BuildImportedCertificate(chosenDer, chosenBlob);
    } catch (...) {
        WipeSecretBytes(chosenBlob);
        throw;
    }
}

} // namespace vendaro
