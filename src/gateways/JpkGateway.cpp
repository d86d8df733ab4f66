/*
 * Turns a JPK file into an encrypted upload package and writes the InitUpload metadata that
 * describes it. PrepareJpkPackage comes first: it zips the file, splits the archive, encrypts each
 * part with AES and encrypts the AES key with RSA for the gateway's certificate. The resulting
 * TJpkPackage feeds the three metadata writers, which share InitUploadContent and differ in
 * carrying no authorisation, encrypted authorisation data or a signature. The package holds the
 * plain AES key, which JpkInitUploadWithAuthData still needs, so Clear belongs after the metadata
 * is written.
 */
#include "gateways/JpkGateway.h"

#include "base/Format.h"
#include "core/AppDataDirectory.h"
#include "gateways/GatewaySettings.h"
#include "gateways/GatewayXml.h"
#include "ksef/client/KsefCertificateFile.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefXades.h"
#include "ksef/sending/KsefInvoiceSender.h"
#include "masterdata/company/TaxIdentifiers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace vendaro {

namespace {

const QString InitUploadNs = QStringLiteral("http://e-dokumenty.mf.gov.pl");
const QString SigNs = QStringLiteral("http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/");

// The key encrypted for the gateway: RSA with PKCS#1 v1.5 padding, as the
// ministry's protocol asks.
QByteArray RsaPkcs1Encrypt(const QByteArray& certificateDer, const QByteArray& data)
{
    // d2i_X509 moves the pointer it is given past the data it has read, so it gets a copy.
    const auto* p = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    X509* certificate = d2i_X509(nullptr, &p, long(certificateDer.size()));
    if (!certificate)
        throw EJpkGatewayError(QStringLiteral("Certyfikat bramki JPK jest nieczytelny."));
    // X509_get_pubkey returns a reference of its own, so the certificate can be released before
    // the key is used.
    EVP_PKEY* key = X509_get_pubkey(certificate);
    X509_free(certificate);
    if (!key || EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
        // EVP_PKEY_free accepts null, so one branch serves both a missing key and one of another
        // type.
        EVP_PKEY_free(key);
        throw EJpkGatewayError(QStringLiteral("Certyfikat bramki JPK nie ma klucza RSA."));
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = 0;
    QByteArray out;
    // The first EVP_PKEY_encrypt has no output buffer and only reports the size needed, for
    // example 256 bytes for a 2048-bit key.
    bool ok = ctx && EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
              && EVP_PKEY_encrypt(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.constData()),
                                  size_t(data.size())) > 0;
    if (ok) {
        out.resize(qsizetype(length));
        ok = EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                              reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) > 0;
        // The second call sets the length really written, which may be below the size reported
        // before.
        out.resize(qsizetype(length));
    }
    // These are plain pointers, so they are released before the throw below.
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok)
        throw EJpkGatewayError(LastCryptoErrorText(QStringLiteral("szyfrowanie klucza dla bramki JPK")));
    return out;
}

QString Text(const QString& s) { return XmlEscape(s); }

// The metadata document without its end tag, written in exclusive canonical
// form so that a signature's digest is taken over the very text sent.
QString InitUploadOpen() { return QStringLiteral("<InitUpload xmlns=\"") + InitUploadNs + QStringLiteral("\">"); }

// Produces the elements between the root's tags, so that authorisation data or a signature can
// follow them. An empty package raises, which also spares the callers a check of their own.
QString InitUploadContent(const TJpkPackage& p)
{
    if (p.IsEmpty())
        throw EJpkGatewayError(QStringLiteral("Brak przygotowanego pliku JPK."));
    // To stay canonical, attributes stand in alphabetical order and the empty SplitZip has a
    // separate end tag; keep both when editing. The length and SHA-256 given here are those of the
    // original file, before zipping.
    QString out = QStringLiteral("<DocumentType>JPK</DocumentType><Version>01.02.01.20160617</Version>"
                                 "<EncryptionKey algorithm=\"RSA\" encoding=\"Base64\" mode=\"ECB\" padding=\"PKCS#1\">") +
                  p.EncryptedKey +
                  QStringLiteral("</EncryptionKey><DocumentList><Document><FormCode schemaVersion=\"") +
                  XmlAttributeEscape(p.SchemaVersion) + QStringLiteral("\" systemCode=\"") +
                  XmlAttributeEscape(p.SystemCode) + QStringLiteral("\">") + Text(p.FormCode) +
                  QStringLiteral("</FormCode><FileName>") + Text(p.FileName) + QStringLiteral("</FileName><ContentLength>") +
                  QString::number(p.ContentLength) +
                  QStringLiteral("</ContentLength><HashValue algorithm=\"SHA-256\" encoding=\"Base64\">") + p.Sha256 +
                  QStringLiteral("</HashValue><FileSignatureList filesNumber=\"") + QString::number(p.Parts.size()) +
                  QStringLiteral("\"><Packaging><SplitZip mode=\"zip\" type=\"split\"></SplitZip></Packaging>"
                                 "<Encryption><AES block=\"16\" mode=\"CBC\" padding=\"PKCS#7\" size=\"256\">"
                                 "<IV bytes=\"16\" encoding=\"Base64\">") +
                  EncodeBase64(p.Iv) + QStringLiteral("</IV></AES></Encryption>");
    // Here the length and MD5 are those of the encrypted part, the bytes actually uploaded.
    for (const TJpkPackagePart& part : p.Parts)
        out += QStringLiteral("<FileSignature><OrdinalNumber>") + QString::number(part.OrdinalNumber) +
               QStringLiteral("</OrdinalNumber><FileName>") + Text(part.FileName) +
               QStringLiteral("</FileName><ContentLength>") + QString::number(part.Data.size()) +
               QStringLiteral("</ContentLength><HashValue algorithm=\"MD5\" encoding=\"Base64\">") + part.Md5 +
               QStringLiteral("</HashValue></FileSignature>");
    out += QStringLiteral("</FileSignatureList></Document></DocumentList>");
    return out;
}

QString InitUploadClose() { return QStringLiteral("</InitUpload>"); }

} // namespace

QString JpkEnvironmentCode(TJpkEnvironment environment)
{
    return environment == jgeProduction ? QStringLiteral("PROD") : QStringLiteral("TEST");
}

// A blank code raises here, unlike in the e-Declarations counterpart, where it means the test
// gateway.
TJpkEnvironment JpkEnvironmentFromCode(const QString& code)
{
    const QString c = code.trimmed();
    if (c.compare(QStringLiteral("PROD"), Qt::CaseInsensitive) == 0)
        return jgeProduction;
    if (c.compare(QStringLiteral("TEST"), Qt::CaseInsensitive) == 0)
        return jgeTest;
    throw EArgumentOutOfRangeError(Format("Nieznane środowisko bramki JPK: %s.", code));
}

QString JpkGatewayAddress(TJpkEnvironment environment)
{
    return environment == jgeProduction ? GatewayAddress(kJpkProductionAddressSetting, kJpkProductionAddress)
                                        : GatewayAddress(kJpkTestAddressSetting, kJpkTestAddress);
}

QString JpkEnvironmentCaption(TJpkEnvironment environment)
{
    return (environment == jgeProduction ? QStringLiteral("Produkcyjne (") : QStringLiteral("Testowe (")) +
           JpkGatewayAddress(environment) + u')';
}

bool IsValidJpkFileName(const QString& name)
{
    // The limit covers the name of the JPK file itself, not the ending that PrepareJpkPackage adds
    // for the parts.
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_\\.\\-]{5,55}$"));
    return pattern.match(name).hasMatch();
}

// Returns the first problem found as a message for the user, or an empty string when the data may
// be sent. Callers test for emptiness and raise their own gateway's error.
QString TJpkAuthData::Validate() const
{
    // The first digit may not be 0, nor may the second and third both be 0: 1001234567 fails the
    // pattern, 1011234567 passes it and goes on to IsValidNip.
    static const QRegularExpression nipPattern(QStringLiteral("^[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}$"));
    const QString nip = Nip.trimmed();
    if (!nipPattern.match(nip).hasMatch() || !IsValidNip(nip))
        return QStringLiteral("Dane autoryzujące: nieprawidłowy NIP.");
    // Length is measured after trimming and collapsing spaces, the same form ToXml writes: "  Anna
    // Maria " counts as 10 characters.
    const QString first = FirstName.simplified();
    if (first.isEmpty() || first.size() > 30)
        return QStringLiteral("Dane autoryzujące: podaj pierwsze imię (najwyżej 30 znaków).");
    const QString last = LastName.simplified();
    if (last.isEmpty() || last.size() > 81)
        return QStringLiteral("Dane autoryzujące: podaj nazwisko (najwyżej 81 znaków).");
    if (!BirthDate.isValid() || BirthDate < QDate(1900, 1, 1))
        return QStringLiteral("Dane autoryzujące: podaj datę urodzenia.");
    // Zero is accepted; only a negative amount is refused.
    if (Amount < Money())
        return QStringLiteral("Dane autoryzujące: kwota przychodu nie może być ujemna.");
    return {};
}

// Checks nothing, so Validate has to be called first. The element declares its own podp prefix and
// can therefore stand alone, as in the JPK metadata, or be inserted into a declaration.
QString TJpkAuthData::ToXml() const
{
    return QStringLiteral("<podp:DaneAutoryzujace xmlns:podp=\"") + SigNs + QStringLiteral("\"><podp:NIP>") +
           Text(Nip.trimmed()) + QStringLiteral("</podp:NIP><podp:ImiePierwsze>") + Text(FirstName.simplified()) +
           QStringLiteral("</podp:ImiePierwsze><podp:Nazwisko>") + Text(LastName.simplified()) +
           QStringLiteral("</podp:Nazwisko><podp:DataUrodzenia>") + BirthDate.toString(Qt::ISODate) +
           QStringLiteral("</podp:DataUrodzenia><podp:Kwota>") + Amount.ToFixed(2) +
           QStringLiteral("</podp:Kwota></podp:DaneAutoryzujace>");
}

void TJpkPackage::Clear()
{
    // The bytes are overwritten before the reset, because merely releasing the arrays would leave
    // the key in freed memory. Calling data() detaches a shared array, so a caller's own copy of
    // the key stays intact.
    if (!Key.isEmpty())
        OPENSSL_cleanse(Key.data(), size_t(Key.size()));
    if (!Iv.isEmpty())
        OPENSSL_cleanse(Iv.data(), size_t(Iv.size()));
    *this = TJpkPackage();
}

QString JpkGatewayCertificateFolder() { return QDir(DataFolder()).filePath(QStringLiteral("Certyfikaty")); }

QByteArray JpkGatewayCertificate(TJpkEnvironment environment, const QString& folder)
{
    const QString dir = folder.isEmpty() ? JpkGatewayCertificateFolder() : folder;
    const QString name = environment == jgeProduction ? QStringLiteral("JPK_PROD.cer") : QStringLiteral("JPK_TEST.cer");
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // The ministry changes its key now and then; a certificate kept in the
    // program would go stale silently, so the file is required.
    if (!file.open(QIODevice::ReadOnly))
        throw EJpkGatewayError(
            Format("Brak certyfikatu bramki JPK: zapisz plik %s (z serwisu Ministerstwa Finansów) w folderze %s.", name,
                   QDir::toNativeSeparators(dir)));
    // At most 1 MiB is read, far more than a certificate takes.
    const QByteArray bytes = file.read(1024 * 1024);
    std::vector<QByteArray> certificates;
    // A parsing failure leaves the list empty, so it ends in the same message as a file without
    // certificates.
    try {
        certificates = ReadCertificates(bytes);
    } catch (const Exception&) {
    }
    if (certificates.empty())
        throw EJpkGatewayError(Format("Plik %s nie zawiera certyfikatu bramki JPK.", QDir::toNativeSeparators(path)));
    // When the file holds several certificates, the first one is used.
    return certificates.front();
}

// The checks come before any key is made. An empty key or vector is replaced by random bytes,
// while given ones are used as they are, which makes the encrypted parts repeatable for the same
// archive.
TJpkPackage PrepareJpkPackage(const QByteArray& file, const QString& fileName, const QString& systemCode,
                              const QString& schemaVersion, const QByteArray& gatewayCertificate,
                              const QByteArray& key, const QByteArray& iv, qint64 partSize)
{
    if (file.isEmpty())
        throw EJpkGatewayError(QStringLiteral("Dokument JPK jest pusty."));
    if (!IsValidJpkFileName(fileName))
        throw EJpkGatewayError(
            Format("Nazwa pliku JPK \"%s\" jest niedozwolona (5-55 znaków: litery, cyfry, _ . -).", fileName));
    if (partSize < 1)
        throw EJpkGatewayError(QStringLiteral("Rozmiar części pliku musi być dodatni."));
    // The sizes match what the metadata declares: AES with a 256-bit key and a 16-byte block.
    if ((!key.isEmpty() && key.size() != 32) || (!iv.isEmpty() && iv.size() != 16))
        throw EArgumentError(QStringLiteral("Klucz AES musi mieć 32 bajty, a wektor 16 bajtów."));

    TJpkPackage p;
    p.FileName = fileName;
    p.SystemCode = systemCode;
    p.SchemaVersion = schemaVersion;
    p.ContentLength = file.size();
    p.Sha256 = EncodeBase64(Sha256Bytes(file));
    p.Key = key.isEmpty() ? RandomBytes(32) : key;
    p.Iv = iv.isEmpty() ? RandomBytes(16) : iv;
    // From here on the package holds a key, so a failure in any later step has to wipe it before
    // the exception goes on.
    try {
        p.EncryptedKey = EncodeBase64(RsaPkcs1Encrypt(gatewayCertificate, p.Key));
        // zlib's own default level: the library's default is its highest,
        // which on a JPK of tens of megabytes costs seconds and saves little.
        const QByteArray zip = ZipInMemory({{fileName.toUtf8(), file}}, 6);
        // Division rounded up: an archive of 25 bytes with parts of 10 gives (25 + 9) / 10 = 3
        // parts, of 10, 10 and 5 bytes, and one of 20 bytes gives exactly 2.
        const qint64 count = (zip.size() + partSize - 1) / partSize;
        // Part names have room for three digits, so 999 is the last number that fits.
        if (count > 999)
            throw EJpkGatewayError(QStringLiteral("Plik JPK dzieli się na więcej niż 999 części."));
        for (qint64 i = 0; i < count; ++i) {
            TJpkPackagePart part;
            part.OrdinalNumber = int(i + 1);
            // The first part of JPK_1.xml is named JPK_1.xml.zip.001.aes.
            part.FileName = QString::asprintf("%s.zip.%.3d.aes", qPrintable(fileName), part.OrdinalNumber);
            // The archive is split first and each piece encrypted separately, so every part is a
            // ciphertext of its own. For the last part mid() simply returns what is left.
            part.Data = AesCbcEncrypt(p.Key, p.Iv, zip.mid(qsizetype(i * partSize), qsizetype(partSize)));
            part.Md5 = EncodeBase64(QCryptographicHash::hash(part.Data, QCryptographicHash::Md5));
            p.Parts.append(part);
        }
    } catch (...) {
        p.Clear();
        throw;
    }
    return p;
}

QString JpkInitUploadXml(const TJpkPackage& package)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + InitUploadOpen() +
           InitUploadContent(package) + InitUploadClose();
}

QString JpkInitUploadWithAuthData(const TJpkPackage& package, const TJpkAuthData& authData)
{
    const QString problem = authData.Validate();
    if (!problem.isEmpty())
        throw EJpkGatewayError(problem);
    // Built before the encryption below, so that an empty package raises here and is never used as
    // a source of key and vector.
    const QString content = InitUploadContent(package);
    QByteArray plain = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + authData.ToXml()).toUtf8();
    // The metadata carries a single encrypted key and vector, so the authorisation data must use
    // the same pair as the file's parts for the gateway to read it.
    const QString encrypted = EncodeBase64(AesCbcEncrypt(package.Key, package.Iv, plain));
    // The plain text holds personal data and is no longer needed once encrypted.
    WipeSecretBytes(plain);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + InitUploadOpen() + content +
           QStringLiteral("<AuthData>") + encrypted + QStringLiteral("</AuthData>") + InitUploadClose();
}

QString JpkSignInitUpload(const TJpkPackage& package, const IKsefSignerPtr& signer, const QDateTime& signingTimeUtc)
{
    // A missing signer, or one without a private key, is refused before the metadata is built.
    if (!signer || !signer->Certificate().HasPrivateKey)
        throw EJpkGatewayError(QStringLiteral("Podpis metadanych JPK wymaga certyfikatu z kluczem prywatnym."));
    if (XadesSignatureMethod(signer->Certificate()).isEmpty())
        throw EJpkGatewayError(QStringLiteral("Certyfikat podpisu musi mieć klucz RSA lub ECDSA."));
    // The start tag, content and end tag go in separately, which leaves a place for the signature
    // inside the root. AuthData is absent, as the signature takes its role.
    return XadesSignEnveloped(InitUploadOpen(), InitUploadContent(package), InitUploadClose(), signer, signingTimeUtc);
}

} // namespace vendaro
