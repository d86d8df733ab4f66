#include "ksef/client/KsefCertificateFile.h"

#include "base/Format.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefDer.h"
#include "ksef/client/KsefSettings.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/x509.h>

namespace vendaro {

namespace {

const QString NoKeyMessage =
    QStringLiteral("Plik nie zawiera klucza prywatnego (oczekiwany plik .key z Aplikacji Podatnika KSeF).");
const QString KeyKindMessage =
    QStringLiteral("Klucz prywatny musi być typu RSA albo EC P-256 (dopuszczone w KSeF).");

bool ParsesAsCertificate(const QByteArray& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* cert = der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(der.size()));
    X509_free(cert);
    return cert != nullptr;
}

struct TPartsGuard {
    TKeyParts& Parts;
    ~TPartsGuard() { Parts.Wipe(); }
};

} // namespace

void TKeyParts::Wipe()
{
    for (QByteArray* secret : {&PrivateExponent, &Prime1, &Prime2, &Exponent1, &Exponent2, &Coefficient, &EcPrivate})
        WipeSecretBytes(*secret);
    *this = TKeyParts();
}

void TKsefImportedCertificate::Clear()
{
    WipeSecretBytes(KeyBlob);
    *this = TKsefImportedCertificate();
}

// --- files ---

QByteArray ReadCertificateFile(const QString& fileName, const QString& word)
{
    if (fileName.trimmed().isEmpty())
        throw EKsefCertificateFile(Format(QStringLiteral("Wybierz plik %s."), word));
    const QFileInfo info(fileName);
    if (!info.exists())
        throw EKsefCertificateFile(Format(QStringLiteral("Nie znaleziono pliku %s: %s."), word, fileName));
    if (info.size() > 1048576)
        throw EKsefCertificateFile(
            Format(QStringLiteral("Plik %s jest za duży (%s) - to nie jest plik certyfikatu KSeF."), word, fileName));
    QFile file(fileName);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw EKsefCertificateFile(Format(QStringLiteral("Nie można odczytać pliku %s (%s): %s"), word, fileName,
                                          info.isDir() ? QStringLiteral("to jest folder.") : file.errorString()));
    // Read at most one byte over the limit: a file that grew meanwhile is refused too.
    const QByteArray data = file.read(1048577);
    if (file.error() != QFileDevice::NoError)
        throw EKsefCertificateFile(
            Format(QStringLiteral("Nie można odczytać pliku %s (%s): %s"), word, fileName, file.errorString()));
    if (data.size() > 1048576)
        throw EKsefCertificateFile(
            Format(QStringLiteral("Plik %s jest za duży (%s) - to nie jest plik certyfikatu KSeF."), word, fileName));
    return data;
}

TKsefImportedCertificate ImportCertificateFiles(const QString& certificateFile, const QString& keyFile,
                                                const QString& password)
{
    const QByteArray certificateBytes = ReadCertificateFile(certificateFile, QStringLiteral("certyfikatu"));
    QByteArray keyBytes;
    if (!keyFile.trimmed().isEmpty() &&
        QFileInfo(keyFile).absoluteFilePath().compare(QFileInfo(certificateFile).absoluteFilePath(),
                                                      Qt::CaseInsensitive) != 0)
        keyBytes = ReadCertificateFile(keyFile, QStringLiteral("klucza prywatnego"));
    try {
        TKsefImportedCertificate result = ImportCertificateBytes(certificateBytes, keyBytes, password);
        WipeSecretBytes(keyBytes);
        return result;
    } catch (...) {
        WipeSecretBytes(keyBytes);
        throw;
    }
}

TKsefImportedCertificate ImportCertificateBytes(const QByteArray& certificateBytes, const QByteArray& keyBytes,
                                                const QString& password)
{
    std::vector<QByteArray> certificates = ReadCertificates(certificateBytes);
    if (LooksLikePem(keyBytes))
        for (const QByteArray& c : ReadCertificates(keyBytes))
            certificates.push_back(c);
    if (certificates.empty())
        throw EKsefCertificateFile(QStringLiteral("Plik certyfikatu nie zawiera certyfikatu X.509 (oczekiwany plik "
                                                  ".crt z Aplikacji Podatnika KSeF, w formacie PEM albo DER)."));
    QByteArray keySource = keyBytes;
    if (keySource.isEmpty() && LooksLikePem(certificateBytes))
        keySource = certificateBytes;
    if (keySource.isEmpty())
        throw EKsefCertificateFile(NoKeyMessage);
    TKeyParts parts = ReadPrivateKey(keySource, password);
    TPartsGuard guard{parts};
    QByteArray blob;
    QByteArray certificate;
    MatchKeyToCertificates(certificates, parts, blob, certificate);
    if (blob.isEmpty()) {
        const TKsefCertificateInfo first = CertificateInfoFromDer(certificates.front());
        throw EKsefCertificateFile(Format(QStringLiteral("Klucz prywatny nie pasuje do certyfikatu %s (%s) - wybierz "
                                                         "plik .key pobrany razem z tym certyfikatem."),
                                          first.SerialNumberHex, first.DisplayName));
    }
    try {
        return BuildImportedCertificate(certificate, blob);
    } catch (...) {
        WipeSecretBytes(blob);
        throw;
    }
}

// --- PEM ---

bool LooksLikePem(const QByteArray& bytes)
{
    return bytes.left(4096).contains("-----BEGIN ");
}

std::vector<TKsefPemBlock> ParsePemBlocks(const QByteArray& bytes)
{
    std::vector<TKsefPemBlock> blocks;
    QString text = QString::fromUtf8(bytes);
    text.remove(u'\r');
    bool inside = false;
    bool inBody = false;
    TKsefPemBlock block;
    QString body;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!inside) {
            if (line.startsWith(QStringLiteral("-----BEGIN ")) && line.endsWith(QStringLiteral("-----")) &&
                line.size() >= 16) {
                inside = true;
                inBody = false;
                block = TKsefPemBlock();
                block.Kind = line.mid(11, line.size() - 16).trimmed();
                body.clear();
            }
            continue;
        }
        if (line.startsWith(QStringLiteral("-----END "))) {
            try {
                block.Data = DecodeBase64(body);
            } catch (const EKsefCrypto&) {
                throw EKsefCertificateFile(Format(QStringLiteral("Uszkodzony blok PEM „%s” (Base64)."), block.Kind));
            }
            blocks.push_back(block);
            inside = false;
            continue;
        }
        if (line.isEmpty()) {
            inBody = true;
            continue;
        }
        if (!inBody && body.isEmpty() && line.contains(u':')) {
            const int colon = int(line.indexOf(u':'));
            const QString name = line.left(colon).trimmed();
            const QString value = line.mid(colon + 1).trimmed();
            if (name.compare(u"Proc-Type", Qt::CaseInsensitive) == 0)
                block.ProcType = value;
            else if (name.compare(u"DEK-Info", Qt::CaseInsensitive) == 0)
                block.DekInfo = value;
            continue;
        }
        body += line;
    }
    return blocks;
}

std::vector<QByteArray> ReadCertificates(const QByteArray& bytes)
{
    std::vector<QByteArray> result;
    if (bytes.isEmpty())
        return result;
    if (LooksLikePem(bytes)) {
        for (const TKsefPemBlock& b : ParsePemBlocks(bytes))
            if (b.Kind.compare(u"CERTIFICATE", Qt::CaseInsensitive) == 0 ||
                b.Kind.compare(u"X509 CERTIFICATE", Qt::CaseInsensitive) == 0)
                result.push_back(b.Data);
        return result;
    }
    QByteArray der;
    if (quint8(bytes.at(0)) == 0x30) {
        der = bytes;
    } else {
        try {
            der = DecodeBase64(QString::fromLatin1(bytes));
        } catch (const EKsefCrypto&) {
            return result;
        }
    }
    if (ParsesAsCertificate(der))
        result.push_back(der);
    return result;
}

// --- private keys ---

TKeyParts ReadPrivateKey(const QByteArray& keyBytes, const QString& password)
{
    if (LooksLikePem(keyBytes)) {
        const std::vector<TKsefPemBlock> blocks = ParsePemBlocks(keyBytes);
        const TKsefPemBlock* found = nullptr;
        for (const TKsefPemBlock& b : blocks) {
            const QString kind = b.Kind.toUpper();
            if (kind == u"ENCRYPTED PRIVATE KEY" || kind == u"PRIVATE KEY" || kind == u"RSA PRIVATE KEY" ||
                kind == u"EC PRIVATE KEY") {
                found = &b;
                break;
            }
        }
        if (!found)
            throw EKsefCertificateFile(NoKeyMessage);
        const QString kind = found->Kind.toUpper();
        QByteArray der;
        try {
            if (kind == u"ENCRYPTED PRIVATE KEY") {
                der = DecryptPkcs8(found->Data, password);
                TKeyParts parts = ReadPkcs8PrivateKey(der);
                WipeSecretBytes(der);
                return parts;
            }
            der = found->IsEncrypted() ? DecryptOpenSslKey(*found, password) : found->Data;
            TKeyParts parts = kind == u"PRIVATE KEY"       ? ReadPkcs8PrivateKey(der)
                              : kind == u"RSA PRIVATE KEY" ? ReadRsaPrivateKey(der)
                                                           : ReadEcPrivateKey(der, QString());
            WipeSecretBytes(der);
            return parts;
        } catch (const EKsefDer&) {
            WipeSecretBytes(der);
            throw EKsefCertificateFile(QStringLiteral("Nieprawidłowy klucz prywatny w pliku (") + found->Kind +
                                       QStringLiteral(")."));
        } catch (...) {
            WipeSecretBytes(der);
            throw;
        }
    }
    try {
        TKsefDerReader outer = TKsefDerReader::Create(keyBytes);
        const QByteArray first = outer.ReadRaw();
        if (first.isEmpty() || quint8(first.at(0)) != 0x30)
            throw EKsefCertificateFile(NoKeyMessage);
        TKsefDerReader seq = TKsefDerReader::Create(first).ReadSequence();
        if (seq.PeekTag() == 0x30) {
            QByteArray info = DecryptPkcs8(first, password);
            TKeyParts parts = ReadPkcs8PrivateKey(info);
            WipeSecretBytes(info);
            return parts;
        }
        return ReadDerPrivateKey(first);
    } catch (const EKsefDer&) {
        throw EKsefCertificateFile(NoKeyMessage);
    }
}

TKeyParts ReadDerPrivateKey(const QByteArray& der)
{
    TKsefDerReader seq = TKsefDerReader::Create(der).ReadSequence();
    const qint64 version = seq.ReadSmallInteger();
    switch (seq.PeekTag()) {
    case 0x02:
        return ReadRsaPrivateKey(der);
    case 0x04:
        if (version == 1)
            return ReadEcPrivateKey(der, QString());
        break;
    case 0x30:
        return ReadPkcs8PrivateKey(der);
    default:
        break;
    }
    throw EKsefCertificateFile(NoKeyMessage);
}

TKeyParts ReadRsaPrivateKey(const QByteArray& der)
{
    TKeyParts parts;
    try {
        parts.Algorithm = kkaRsa;
        TKsefDerReader seq = TKsefDerReader::Create(der).ReadSequence();
        seq.ReadInteger();
        parts.Modulus = seq.ReadInteger();
        parts.PublicExponent = seq.ReadInteger();
        parts.PrivateExponent = seq.ReadInteger();
        parts.Prime1 = seq.ReadInteger();
        parts.Prime2 = seq.ReadInteger();
        parts.Exponent1 = seq.ReadInteger();
        parts.Exponent2 = seq.ReadInteger();
        parts.Coefficient = seq.ReadInteger();
    } catch (...) {
        parts.Wipe();
        throw;
    }
    return parts;
}

TKeyParts ReadEcPrivateKey(const QByteArray& der, const QString& curveOid)
{
    TKeyParts parts;
    QString curve = curveOid;
    try {
        parts.Algorithm = kkaEcdsa;
        TKsefDerReader seq = TKsefDerReader::Create(der).ReadSequence();
        if (seq.ReadSmallInteger() != 1)
            throw EKsefCertificateFile(QStringLiteral("Nieobsługiwana wersja klucza EC."));
        parts.EcPrivate = seq.ReadOctetString();
        QByteArray content;
        if (seq.TryRead(0xA0, content)) {
            TKsefDerReader params = TKsefDerReader::Create(content);
            if (params.PeekTag() == 0x06)
                curve = params.ReadOid();
        }
        if (seq.TryRead(0xA1, content))
            parts.EcPublicPoint = TKsefDerReader::Create(content).ReadBitString();
        if ((!curve.isEmpty() && curve != u"1.2.840.10045.3.1.7") || TrimLeadingZeros(parts.EcPrivate).size() > 32)
            throw EKsefCertificateFile(KeyKindMessage);
    } catch (...) {
        parts.Wipe();
        throw;
    }
    return parts;
}

TKeyParts ReadPkcs8PrivateKey(const QByteArray& der)
{
    TKsefDerReader seq = TKsefDerReader::Create(der).ReadSequence();
    seq.ReadInteger();
    TKsefDerReader algorithm = seq.ReadSequence();
    const QString oid = algorithm.ReadOid();
    QByteArray octets = seq.ReadOctetString();
    try {
        TKeyParts parts;
        if (oid == u"1.2.840.113549.1.1.1" || oid == u"1.2.840.113549.1.1.10") {
            parts = ReadRsaPrivateKey(octets);
        } else if (oid == u"1.2.840.10045.2.1") {
            const QString curve = !algorithm.AtEnd() && algorithm.PeekTag() == 0x06 ? algorithm.ReadOid() : QString();
            if (curve != u"1.2.840.10045.3.1.7")
                throw EKsefCertificateFile(KeyKindMessage);
            parts = ReadEcPrivateKey(octets, curve);
        } else {
            throw EKsefCertificateFile(KeyKindMessage);
        }
        WipeSecretBytes(octets);
        return parts;
    } catch (...) {
        WipeSecretBytes(octets);
        throw;
    }
}

// --- blobs and matching ---

QByteArray CertificatePublicKeyBytes(const QByteArray& certificateDer)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    X509* cert = certificateDer.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(certificateDer.size()));
    if (!cert)
        return {};
    const unsigned char* key = nullptr;
    int length = 0;
    QByteArray out;
    if (X509_PUBKEY_get0_param(nullptr, &key, &length, nullptr, X509_get_X509_PUBKEY(cert)) && key)
        out = QByteArray(reinterpret_cast<const char*>(key), length);
    X509_free(cert);
    return out;
}

QByteArray KeyPartsToBlob(const TKeyParts& parts, const QByteArray& certificateDer)
{
    if (parts.Algorithm == kkaEcdsa) {
        auto uncompressed = [](const QByteArray& point) { return point.size() == 65 && point.at(0) == 0x04; };
        QByteArray point = parts.EcPublicPoint;
        if (!uncompressed(point))
            point = CertificatePublicKeyBytes(certificateDer);
        if (!uncompressed(point))
            throw EKsefCertificateFile(QStringLiteral("Brak klucza publicznego EC (P-256) w kluczu i w certyfikacie."));
        return EcKeyBlob(point.mid(1, 32), point.mid(33, 32), parts.EcPrivate);
    }
    if (parts.Algorithm == kkaRsa)
        return RsaKeyBlob(parts.PublicExponent, parts.Modulus, parts.Prime1, parts.Prime2, parts.Exponent1,
                          parts.Exponent2, parts.Coefficient, parts.PrivateExponent);
    throw EKsefCertificateFile(KeyKindMessage);
}

QByteArray Pkcs8ToKeyBlob(const QByteArray& privateKeyInfo, const QByteArray& certificateDer)
{
    TKeyParts parts;
    TPartsGuard guard{parts};
    try {
        parts = ReadPkcs8PrivateKey(privateKeyInfo);
    } catch (const EKsefDer&) {
        throw EKsefCertificateFile(QStringLiteral("Nieprawidłowy klucz prywatny (PKCS#8)."));
    }
    return KeyPartsToBlob(parts, certificateDer);
}

std::unique_ptr<TKsefOfflineKey> TryImportOfflineKey(const QByteArray& blob)
{
    try {
        return TKsefOfflineKey::Import(blob);
    } catch (const EKsefOfflineCertificate&) {
        return nullptr;
    }
}

void MatchKeyToCertificates(const std::vector<QByteArray>& certificates, const TKeyParts& parts, QByteArray& blob,
                            QByteArray& certificate)
{
    blob.clear();
    certificate.clear();
    for (const QByteArray& der : certificates) {
        QByteArray candidate;
        try {
            candidate = KeyPartsToBlob(parts, der);
        } catch (const EKsefCertificateFile&) {
            continue;
        }
        const auto key = TryImportOfflineKey(candidate);
        if (key && key->PublicKeyMatches(der)) {
            blob = candidate;
            certificate = der;
            return;
        }
        WipeSecretBytes(candidate);
    }
}

// --- the imported certificate ---

bool DetectCertificatePurpose(const TKsefCertificateInfo& info, TKsefCertificateType& purpose)
{
    if (info.HasKeyUsage) {
        if (info.DigitalSignature && !info.NonRepudiation) {
            purpose = kctAuthentication;
            return true;
        }
        if (info.NonRepudiation && !info.DigitalSignature) {
            purpose = kctOffline;
            return true;
        }
    }
    const QString text = (info.CommonName + u' ' + info.Subject).toLower();
    if (text.contains(QStringLiteral("offline"))) {
        purpose = kctOffline;
        return true;
    }
    if (text.contains(QStringLiteral("uwierzytel")) || text.contains(QStringLiteral("authentication"))) {
        purpose = kctAuthentication;
        return true;
    }
    return false;
}

TKsefImportedCertificate BuildImportedCertificate(const QByteArray& certificateDer, const QByteArray& keyBlob)
{
    TKsefImportedCertificate result;
    result.Certificate = CertificateInfoFromDer(certificateDer);
    result.KeyAlgorithm = TKsefOfflineKey::BlobAlgorithm(keyBlob);
    result.Nip = result.Certificate.Nip();
    result.Pesel = result.Certificate.Pesel();
    if (!DetectCertificatePurpose(result.Certificate, result.Purpose))
        throw EKsefCertificateFile(QStringLiteral(
            "Nie można rozpoznać przeznaczenia certyfikatu (uwierzytelnianie albo tryb offline) - wczytaj certyfikat "
            "KSeF pobrany z Aplikacji Podatnika KSeF."));
    result.KeyBlob = keyBlob;
    return result;
}

QString MaskPesel(const QString& pesel)
{
    const QString t = pesel.trimmed();
    if (t.size() >= 5)
        return QString(t.size() - 4, u'*') + t.right(4);
    return QString(t.size(), u'*');
}

QString DescribeImportedCertificate(const TKsefImportedCertificate& imported)
{
    const TKsefCertificateInfo& c = imported.Certificate;
    if (c.IsEmpty())
        return {};
    const QString subject = !imported.Nip.isEmpty()     ? QStringLiteral("NIP ") + imported.Nip
                            : !imported.Pesel.isEmpty() ? QStringLiteral("PESEL ") + MaskPesel(imported.Pesel)
                                                        : QStringLiteral("bez NIP-u i PESEL-u");
    auto date = [](const QDateTime& utc) {
        return utc.isValid() ? utc.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    };
    return Format(QStringLiteral("Certyfikat KSeF %s: %s (%s), numer %s, ważny od %s do %s, klucz %s, wystawca %s."),
                  KsefCertificatePurposeText(imported.Purpose), c.DisplayName, subject, c.SerialNumberHex,
                  date(c.NotBefore), date(c.NotAfter), KeyAlgorithmText(imported.KeyAlgorithm), c.IssuerDisplayName);
}

} // namespace vendaro
