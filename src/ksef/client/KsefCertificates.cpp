// The certificates of the KSeF client: reading a certificate's facts, the
// certificate folder and the store signer that signs with a key kept there.
// Signing with a key, building names and self-signed certificates and the
// self-signed test signer are in KsefCertificatesSigning.cpp.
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

// Lets a unique_ptr free an X509 through the library, so CertificateInfoFromDer can throw at any
// point after decoding without leaking the certificate.
struct TX509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using TX509Ptr = std::unique_ptr<X509, TX509Free>;

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The last argument 1 asks for the dotted number even where the library knows a name, so the
// results can be compared with the literal OIDs used below.
QString ObjText(const ASN1_OBJECT* object)
{
    char buffer[128];
    OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return QString::fromLatin1(buffer);
}

QString ShortNameOf(const QString& oid)
{
    static const struct {
        const char* Oid;
        const char* Name;
    } names[] = {{"2.5.4.3", "CN"}, {"2.5.4.10", "O"}, {"2.5.4.11", "OU"},
                 {"2.5.4.6", "C"},  {"2.5.4.7", "L"},  {"2.5.4.8", "S"}};
    for (const auto& n : names)
        if (oid == QLatin1String(n.Oid))
            return QString::fromLatin1(n.Name);
    return QStringLiteral("OID.") + oid;
}

// The value may be stored in one of several ASN.1 string types; converting to UTF-8 first gives
// one path for all of them. A negative length means the conversion failed and yields an empty
// text. The buffer is allocated by the library and has to be released with OPENSSL_free.
QString EntryText(const X509_NAME_ENTRY* entry)
{
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    QString text = length >= 0 ? QString::fromUtf8(reinterpret_cast<const char*>(utf8), length) : QString();
    OPENSSL_free(utf8);
    return text;
}

// Quotes a value that would be ambiguous in the joined name: an empty one, one with a space at
// either end, or one holding a separator or quote. Inner quotes are doubled, so Firma "A" becomes
// "Firma ""A""".
QString TextValue(const QString& value)
{
    static const QString special = QStringLiteral(",+=\"\n<>#;");
    // The empty test has to come first, because front() and back() must not be called on an empty
    // string.
    bool quote = value.isEmpty() || value.front() == u' ' || value.back() == u' ';
    for (QChar c : value)
        quote = quote || special.contains(c);
    if (!quote)
        return value;
    QString inner = value;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// RDNs in reverse order of the encoding: the common name first for a usual certificate.
QString NameText(const X509_NAME* name)
{
    QStringList parts;
    const int count = X509_NAME_entry_count(name);
    // Walks from the last entry to the first: a name encoded as C=PL, O=Firma, CN=Jan is written
    // as CN=Jan, O=Firma, C=PL.
    for (int i = count - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        parts << ShortNameOf(ObjText(X509_NAME_ENTRY_get_object(entry))) + u'=' + TextValue(EntryText(entry));
    }
    return parts.join(QStringLiteral(", "));
}

// Takes the first entry of the given type in encoding order. The search starts after index -1,
// which is the beginning, and gives a negative index when nothing matches, which becomes an empty
// text.
QString FirstAttribute(const X509_NAME* name, const char* oid)
{
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    const int index = X509_NAME_get_index_by_OBJ(name, object, -1);
    ASN1_OBJECT_free(object);
    return index >= 0 ? EntryText(X509_NAME_get_entry(name, index)) : QString();
}

// Picks one readable text for a name: the common name, then the organization, then the unit. If
// all three are missing or empty, the last entry of the encoding is used, and a name without
// entries gives an empty text.
QString SimpleDisplayName(const X509_NAME* name)
{
    QString text = FirstAttribute(name, "2.5.4.3");
    if (text.isEmpty())
        text = FirstAttribute(name, "2.5.4.10");
    if (text.isEmpty())
        text = FirstAttribute(name, "2.5.4.11");
    if (text.isEmpty() && X509_NAME_entry_count(name) > 0)
        text = EntryText(X509_NAME_get_entry(name, X509_NAME_entry_count(name) - 1));
    return text;
}

QDateTime TimeOf(const ASN1_TIME* time)
{
    struct tm t = {};
    // The null test matters because ASN1_TIME_to_tm takes a null time to mean the current time. A
    // missing or unreadable time becomes an invalid QDateTime instead.
    if (!time || ASN1_TIME_to_tm(time, &t) != 1)
        return {};
    // struct tm counts years from 1900 and months from 0, while QDate wants the full year and
    // months from 1, so 124 and 0 mean January 2024.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec),
                     Qt::UTC);
}

// Header of a DER element as the certificate-extension rules read it: one tag
// byte, one length byte, and 1 to 3 more length bytes in the long form.
bool ReadHeader(const QByteArray& data, int pos, quint8& tag, int& contentStart, int& length)
{
    // Tag and first length byte must both lie inside the data before they are read. The outputs
    // are meaningful only when the function returns true.
    if (pos + 2 > data.size())
        return false;
    tag = quint8(data.at(pos));
    const quint8 first = quint8(data.at(pos + 1));
    contentStart = pos + 2;
    if (first < 0x80) {
        length = first;
    } else {
        // The low seven bits say how many length bytes follow. For 30 82 01 0A that is 2, the
        // length is 0x010A = 266 and the content starts 4 bytes after the tag. A count of 0 is the
        // indefinite form, which DER does not allow. At most 3 bytes are taken, so the length
        // stays below 2^24 and cannot overflow an int.
        const int count = first & 0x7F;
        if (count == 0 || count > 3 || contentStart + count > data.size())
            return false;
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | quint8(data.at(contentStart + i));
        contentStart += count;
    }
    // The whole content has to fit in the data, so callers may read up to contentStart + length
    // without another check.
    return contentStart + length <= data.size();
}

// Looks through a qcStatements extension, a SEQUENCE of statements that are SEQUENCEs starting
// with an OID. Returns true at the first statement whose OID marks an EU qualified certificate. An
// element that is cut short or is not a SEQUENCE ends the search with false.
bool QcCompliance(const QByteArray& value)
{
    quint8 tag = 0;
    int start = 0;
    int length = 0;
    if (!ReadHeader(value, 0, tag, start, length) || tag != 0x30)
        return false;
    const int end = start + length;
    int pos = start;
    while (pos < end) {
        int elStart = 0;
        int elLength = 0;
        if (!ReadHeader(value, pos, tag, elStart, elLength) || tag != 0x30)
            return false;
        quint8 oidTag = 0;
        int oidStart = 0;
        int oidLength = 0;
        // The bytes are the content of OID 0.4.0.1862.1.1: 04 stands for 0.4, 00 for 0, 8E 46 for
        // 14 * 128 + 70 = 1862, then 01 and 01. The end of the OID is compared with the end of the
        // statement because ReadHeader only checks against the whole value, and an empty statement
        // would otherwise let it look into the next one.
        if (ReadHeader(value, elStart, oidTag, oidStart, oidLength) && oidTag == 0x06 && oidLength == 6 &&
            oidStart + oidLength <= elStart + elLength &&
            value.mid(oidStart, 6) == QByteArray::fromHex("04008E460101"))
            return true;
        // Jumps by the statement's own length, so any parameters after its OID are skipped unread.
        pos = elStart + elLength;
    }
    return false;
}

// Returns the digits of an identifier, or an empty text if it does not have exactly the wanted
// form. The prefix is compared before hyphens and spaces are dropped: VATPL-123-456-78-90 with
// prefix VATPL and length 10 gives 1234567890. An empty prefix accepts bare digits only, since any
// letter left over fails the check below.
QString IdentifierDigits(const QString& text, const QString& prefix, int length)
{
    QString t = text.trimmed();
    if (!prefix.isEmpty() && !t.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    t = t.mid(prefix.size());
    t.remove(u'-');
    t.remove(u' ');
    if (t.size() != length)
        return {};
    // Compares with 0 to 9 directly, as QChar::isDigit would also accept digits of other scripts.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return {};
    return t;
}

// Guards GPrompt, which one thread may replace while another opens a key.
QMutex GPromptLock;
TKsefKeyPasswordPrompt GPrompt;

// Ties a certificate to the container it came from, so that OpenKey can find the file holding the
// key by thumbprint.
struct TStoreEntry {
    TKsefCertificateInfo Info;
    QString ContainerFile;
};

// The certificates of a PKCS#12 container that are readable without a password.
std::vector<QByteArray> PlainContainerCertificates(const QByteArray& bytes)
{
    std::vector<QByteArray> result;
    const unsigned char* p = Bytes(bytes);
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(bytes.size()));
    if (!p12)
        return result;
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    for (int i = 0; safes && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* p7 = sk_PKCS7_value(safes, i);
        // Only safes of the plain data type can be unpacked here; encrypted ones need the password
        // and are passed over. A container with all its certificates encrypted thus gives an empty
        // list, and StoreEntries turns to the sibling file.
        if (OBJ_obj2nid(p7->type) != NID_pkcs7_data)
            continue;
        STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(p7);
        for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
            if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag)
                continue;
            // The get1 call hands over a reference of its own, which is released at the end of the
            // round.
            X509* cert = PKCS12_SAFEBAG_get1_cert(bag);
            if (!cert)
                continue;
            unsigned char* der = nullptr;
            const int n = i2d_X509(cert, &der);
            // The certificate of the key carries the key's local id: it goes first,
            // before the issuers' certificates that travel with it.
            const bool ofTheKey = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID) != nullptr;
            if (n > 0)
                result.emplace(ofTheKey ? result.begin() : result.end(), reinterpret_cast<const char*>(der), n);
            OPENSSL_free(der);
            X509_free(cert);
        }
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(p12);
    // Failed attempts on odd containers leave entries in the library's error queue; clearing them
    // keeps them out of later error messages.
    ERR_clear_error();
    return result;
}

// Finds the certificate lying beside a container whose own certificates cannot be read: for
// firma.p12 it tries firma.crt, firma.cer and firma.pem in that order. The first usable file wins.
// PEM is decoded, other content is returned as it is and judged later by CertificateInfoFromDer.
QByteArray SiblingCertificate(const QFileInfo& container)
{
    for (const char* ext : {".crt", ".cer", ".pem"}) {
        QFile file(container.absolutePath() + u'/' + container.completeBaseName() + QString::fromLatin1(ext));
        if (!file.open(QIODevice::ReadOnly) || file.size() > 1048576)
            continue;
        QByteArray data = file.readAll();
        if (data.contains("-----BEGIN")) {
            const int begin = int(data.indexOf("-----BEGIN CERTIFICATE-----"));
            const int end = int(data.indexOf("-----END CERTIFICATE-----"));
            if (begin < 0 || end < begin)
                continue;
            // 27 is the length of the BEGIN CERTIFICATE line. Line breaks become single spaces
            // through simplified and are then removed, leaving pure Base64.
            data = QByteArray::fromBase64(data.mid(begin + 27, end - begin - 27).simplified().replace(" ", ""));
        }
        return data;
    }
    return {};
}

// Reads the certificate folder afresh on each call and returns at most one entry per container,
// ordered by file name. An absent folder is created; one that cannot be created or read raises
// EKsefCertificate. A container that is too large, cannot be opened or has no usable certificate
// is left out without an error, so one bad file does not hide the others.
std::vector<TStoreEntry> StoreEntries()
{
    const QString folder = CertificateStoreFolder();
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder))
            throw EKsefCertificate(
                CryptoErrorText(QStringLiteral("otwarcie folderu certyfikatów programu"), quint32(ENOENT)));
        // Set only when the folder has just been created, so permissions changed later by the user
        // are kept.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (!QFileInfo(folder).isReadable())
        throw EKsefCertificate(CryptoErrorText(QStringLiteral("otwarcie folderu certyfikatów programu"), quint32(EACCES)));
    std::vector<TStoreEntry> result;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.p12"), QStringLiteral("*.pfx"), QStringLiteral("*.P12"),
                           QStringLiteral("*.PFX")},
                          QDir::Files, QDir::Name);
    for (const QFileInfo& fi : files) {
        if (fi.size() > 1048576)
            continue;
        QFile file(fi.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        std::vector<QByteArray> certificates = PlainContainerCertificates(bytes);
        if (certificates.empty()) {
            const QByteArray sibling = SiblingCertificate(fi);
            if (!sibling.isEmpty())
                certificates.push_back(sibling);
        }
        for (const QByteArray& der : certificates) {
            try {
                TStoreEntry entry;
                entry.Info = CertificateInfoFromDer(der);
                // Set because the certificate belongs to a container; the key itself is not
                // touched until OpenKey, so listing needs no password.
                entry.Info.HasPrivateKey = true;
                entry.ContainerFile = fi.absoluteFilePath();
                // A container holds one personal certificate with its key; the
                // issuers' certificates beside it are not signers.
                if (entry.Info.KeyAlgorithm != kkaUnknown && !certificates.empty()) {
                    result.push_back(entry);
                    break;
                }
            } catch (const Exception&) {
            }
        }
    }
    return result;
}

} // namespace

// --- certificate facts ---

TKsefCertificateInfo CertificateInfoFromDer(const QByteArray& der)
{
    if (der.isEmpty())
        throw EKsefCertificate(QStringLiteral("Brak danych certyfikatu."));
    const unsigned char* p = Bytes(der);
    // Empties the error queue first, so that the message below describes this decoding and not an
    // earlier failure.
    ERR_clear_error();
    TX509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
    if (!cert)
        throw EKsefCertificate(LastCryptoErrorText(QStringLiteral("nieprawidłowy certyfikat X.509")));
    TKsefCertificateInfo info;
    // d2i_X509 moves p past the certificate. Keeping only that part leaves out trailing bytes,
    // which would otherwise change both fingerprints.
    info.Der = der.left(p - Bytes(der));
    const X509_NAME* subject = X509_get_subject_name(cert.get());
    const X509_NAME* issuer = X509_get_issuer_name(cert.get());
    info.Subject = NameText(subject);
    info.Issuer = NameText(issuer);
    info.DisplayName = SimpleDisplayName(subject);
    info.IssuerDisplayName = SimpleDisplayName(issuer);

    // Serial: the DER content bytes of the INTEGER, sign byte included.
    unsigned char* serialDer = nullptr;
    const int serialLength = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert.get()), &serialDer);
    QByteArray content;
    // Two bytes are only tag and length, so a serial needs at least three. For 02 02 00 FF the
    // content is 00 FF: the hex text keeps the leading zero byte, while the decimal text is 255.
    if (serialLength > 2) {
        const QByteArray all(reinterpret_cast<const char*>(serialDer), serialLength);
        quint8 tag = 0;
        int start = 0;
        int length = 0;
        if (ReadHeader(all, 0, tag, start, length))
            content = all.mid(start, length);
    }
    OPENSSL_free(serialDer);
    info.SerialNumberHex = HexText(content);
    BIGNUM* bn = BN_bin2bn(Bytes(content), int(content.size()), nullptr);
    char* decimal = bn ? BN_bn2dec(bn) : nullptr;
    info.SerialNumber = decimal ? QString::fromLatin1(decimal) : QStringLiteral("0");
    OPENSSL_free(decimal);
    BN_free(bn);

    info.NotBefore = TimeOf(X509_get0_notBefore(cert.get()));
    info.NotAfter = TimeOf(X509_get0_notAfter(cert.get()));
    ASN1_OBJECT* keyOid = nullptr;
    X509_PUBKEY_get0_param(&keyOid, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(cert.get()));
    const QString oid = keyOid ? ObjText(keyOid) : QString();
    // Only the algorithm OID of the public key decides; the curve of an EC key is not looked at
    // here. Anything else, such as the separate OID for RSA-PSS keys, stays kkaUnknown and
    // StoreEntries passes it over.
    info.KeyAlgorithm = oid == u"1.2.840.113549.1.1.1" ? kkaRsa : oid == u"1.2.840.10045.2.1" ? kkaEcdsa : kkaUnknown;
    info.Thumbprint = HexText(Sha1Bytes(info.Der));
    info.Sha256Fingerprint = HexText(Sha256Bytes(info.Der));

    // A certificate without the key usage extension is not restricted by X.509, so signing counts
    // as allowed until the extension says otherwise.
    info.DigitalSignature = true;
    const int count = X509_get_ext_count(cert.get());
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* ext = X509_get_ext(cert.get(), i);
        const QString extOid = ObjText(X509_EXTENSION_get_object(ext));
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
        const QByteArray value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)), ASN1_STRING_length(data));
        if (extOid == u"1.3.6.1.5.5.7.1.3") {
            info.Qualified = info.Qualified || QcCompliance(value);
        } else if (extOid == u"2.5.29.15") {
            info.HasKeyUsage = true;
            quint8 tag = 0;
            int start = 0;
            int length = 0;
            // Key usage is a BIT STRING whose first content byte counts the unused bits, so the
            // flags start at the second; length >= 2 makes sure it exists. For 03 02 06 C0 the
            // flags are C0, which sets both 0x80 (digital signature) and 0x40 (non-repudiation).
            // An unreadable value grants neither.
            if (ReadHeader(value, 0, tag, start, length) && tag == 0x03 && length >= 2) {
                const quint8 bits = quint8(value.at(start + 1));
                info.DigitalSignature = (bits & 0x80) != 0;
                info.NonRepudiation = (bits & 0x40) != 0;
            } else {
                info.DigitalSignature = false;
                info.NonRepudiation = false;
            }
        }
    }
    info.CommonName = FirstAttribute(subject, "2.5.4.3");
    info.OrganizationIdentifier = FirstAttribute(subject, "2.5.4.97");
    info.SubjectSerialNumber = FirstAttribute(subject, "2.5.4.5");
    return info;
}

// Both ends count as valid, and an empty record is never valid.
bool TKsefCertificateInfo::IsValidAt(const QDateTime& utc) const
{
    return !IsEmpty() && NotBefore <= utc && utc <= NotAfter;
}

bool TKsefCertificateInfo::IsKsefIssued() const
{
    return !IsSelfSigned() && IssuerDisplayName.trimmed().endsWith(QStringLiteral("CCK KSeF"), Qt::CaseInsensitive);
}

// A qualified certificate needs only to be within its dates, whatever its key usage says. One
// issued by KSeF counts only if the caller asks for it and its key usage allows digital
// signatures.
bool TKsefCertificateInfo::IsUsableForSigning(bool includeKsef, const QDateTime& utc) const
{
    return IsValidAt(utc) && (Qualified || (includeKsef && IsKsefIssued() && DigitalSignature));
}

// The first form that fits wins. Prefixed forms are tried before the bare ten digits of the same
// field, and the organization's prefixed identifier before the subject's serial number. No match
// gives an empty text.
QString TKsefCertificateInfo::Nip() const
{
    for (const QString& s : {IdentifierDigits(OrganizationIdentifier, QStringLiteral("VATPL"), 10),
                             IdentifierDigits(OrganizationIdentifier, QStringLiteral("NIP"), 10),
                             IdentifierDigits(SubjectSerialNumber, QStringLiteral("TINPL"), 10),
                             IdentifierDigits(SubjectSerialNumber, QString(), 10),
                             IdentifierDigits(OrganizationIdentifier, QString(), 10)})
        if (!s.isEmpty())
            return s;
    return {};
}

QString TKsefCertificateInfo::Pesel() const
{
    const QString pesel = IdentifierDigits(SubjectSerialNumber, QStringLiteral("PNOPL"), 11);
    return pesel.isEmpty() ? IdentifierDigits(SubjectSerialNumber, QString(), 11) : pesel;
}

QString CertificateDescription(const TKsefCertificateInfo& info)
{
    // NotAfter is kept in UTC but shown as a local date: 31 December 23:30 UTC reads as 01.01 of
    // the next year in Poland.
    const QString date = info.NotAfter.isValid() ? info.NotAfter.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"))
                                                 : QString();
    return Format(QStringLiteral("%s (wystawca: %s, ważny do %s)"), info.DisplayName, info.IssuerDisplayName, date);
}

int CertificateCount(const TKsefCertificateList& list)
{
    return int(list.size());
}

void AddCertificate(TKsefCertificateList& list, const TKsefCertificateInfo& info)
{
    list.push_back(info);
}

// Only the argument is normalized, so the Thumbprint in the list must already be upper-case hex
// without separators. Returns -1 if there is no match.
int IndexOfThumbprint(const TKsefCertificateList& list, const QString& thumbprint)
{
    const QString key = NormalizeThumbprint(thumbprint);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Thumbprint == key)
            return int(i);
    return -1;
}

// --- the certificate folder ---

QString CertificateStoreFolder()
{
    // The folder sits beside the program's user settings file, so its place follows from where
    // QSettings puts that file.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvo Software"),
                             QStringLiteral("Vendaro"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/Certyfikaty");
}

TKsefCertificateList StoreCertificates()
{
    TKsefCertificateList list;
    for (const TStoreEntry& e : StoreEntries())
        list.push_back(e.Info);
    return list;
}

TKsefCertificateList CurrentStoreCertificates(bool includeKsef)
{
    // Taken once, so that all certificates are judged at the same moment.
    const QDateTime now = Clock::NowUtc();
    TKsefCertificateList list;
    for (const TKsefCertificateInfo& info : StoreCertificates())
        if (info.IsUsableForSigning(includeKsef, now))
            list.push_back(info);
    return list;
}

QString CertificatePrompt(int count)
{
    if (count < 1)
        return QStringLiteral(
            "Na tym komputerze nie ma ważnego certyfikatu kwalifikowanego (folder certyfikatów programu).");
    return QStringLiteral("Wybierz certyfikat podpisu kwalifikowanego (folder certyfikatów programu).");
}

// Keeps only hex digits in upper case, so a pasted "ab:cd 12" becomes ABCD12. The length is left
// to the callers, which ask for 40 characters where a full SHA-1 value is needed.
QString NormalizeThumbprint(const QString& text)
{
    QString out;
    for (QChar c : text.toUpper())
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))
            out += c;
    return out;
}

QString LastCertificateThumbprint()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvo Software"),
                             QStringLiteral("Vendaro"));
    return NormalizeThumbprint(settings.value(QStringLiteral("Podpis/OstatniCertyfikat")).toString());
}

void RememberLastCertificate(const QString& thumbprint)
{
    try {
        const QString t = NormalizeThumbprint(thumbprint);
        // The cheap checks come first: a malformed or already remembered thumbprint ends here,
        // before the folder is read.
        if (t.size() != 40 || t == LastCertificateThumbprint())
            return;
        if (IndexOfThumbprint(StoreCertificates(), t) < 0)
            return;
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvo Software"),
                           QStringLiteral("Vendaro"));
        settings.setValue(QStringLiteral("Podpis/OstatniCertyfikat"), t);
    } catch (...) {
        // Remembering never fails the caller.
    }
}

// Prefers the remembered certificate if it is in this list, then the fallback if it is a valid
// index. Otherwise it returns -1: with three certificates a fallback of 3 selects nothing.
int DefaultCertificateIndex(const TKsefCertificateList& list, int fallback)
{
    if (list.empty())
        return -1;
    const QString last = LastCertificateThumbprint();
    if (!last.isEmpty()) {
        const int index = IndexOfThumbprint(list, last);
        if (index >= 0)
            return index;
    }
    return fallback >= 0 && fallback < int(list.size()) ? fallback : -1;
}

void SetKeyPasswordPrompt(TKsefKeyPasswordPrompt prompt)
{
    QMutexLocker lock(&GPromptLock);
    GPrompt = std::move(prompt);
}

// --- the store signer ---

TKsefStoreSigner::TKsefStoreSigner(const QString& thumbprint)
{
    const QString t = NormalizeThumbprint(thumbprint);
    if (t.size() != 40)
        throw EKsefCertificate(QStringLiteral("Nieprawidłowy odcisk certyfikatu (wymagane 40 znaków szesnastkowych SHA-1)."));
    const TKsefCertificateList list = StoreCertificates();
    const int index = IndexOfThumbprint(list, t);
    if (index < 0)
        throw EKsefCertificate(Format(QStringLiteral("Nie znaleziono certyfikatu z kluczem prywatnym o odcisku %s w "
                                                     "folderze certyfikatów programu bieżącego użytkownika."),
                                      t));
    FInfo = list[size_t(index)];
}

TKsefStoreSigner::~TKsefStoreSigner()
{
    CloseKey();
}

// Looks the container up again by thumbprint, because the folder may have changed since the
// constructor ran. If several containers hold the certificate, the last by file name is used. FKey
// is set only after the key has been found to match the certificate, so a failure leaves it as it
// was.
void TKsefStoreSigner::OpenKey()
{
    QString container;
    for (const TStoreEntry& e : StoreEntries())
        if (e.Info.Thumbprint == FInfo.Thumbprint)
            container = e.ContainerFile;
    if (container.isEmpty())
        throw EKsefCertificate(
            Format(QStringLiteral("Certyfikat %s został usunięty z folderu certyfikatów programu."), FInfo.DisplayName));
    auto fail = [](quint32 code) {
        return EKsefCertificate(CryptoErrorText(QStringLiteral("dostęp do klucza prywatnego certyfikatu"), code) +
                                QStringLiteral(" Jeśli certyfikat jest na karcie obsługiwanej tylko przez program "
                                               "producenta, podpisz dokument ") +
                                QStringLiteral("uwierzytelnienia poza programem (podpis zewnętrzny)."));
    };
    QFile file(container);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(quint32(EACCES));
    const QByteArray bytes = file.readAll();
    const unsigned char* p = Bytes(bytes);
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(bytes.size()));
    if (!p12)
        throw fail(quint32(ERR_peek_last_error()));
    EnsureLegacyCiphers();
    QString password;
    TKsefKeyPasswordPrompt prompt;
    {
        // The prompt is copied under the lock and called after its release, so a dialog that stays
        // open does not block SetKeyPasswordPrompt.
        QMutexLocker lock(&GPromptLock);
        prompt = GPrompt;
    }
    // PKCS#12 encodes an empty password and an absent one differently, so both are tried before
    // the user is asked. Declining the prompt raises EAbort instead of an error message.
    if (!PKCS12_verify_mac(p12, "", 0) && !PKCS12_verify_mac(p12, nullptr, 0)) {
        if (!prompt || !prompt(FInfo, password)) {
            PKCS12_free(p12);
            throw EAbort();
        }
    }
    QByteArray utf8 = password.toUtf8();
    password.fill(u'\0');
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    const int ok = PKCS12_parse(p12, utf8.constData(), &key, &cert, nullptr);
    // Wiped directly after its only use, ahead of the checks that may throw.
    WipeSecretBytes(utf8);
    PKCS12_free(p12);
    // The error code is read before the queue is cleared and before the key check, which can add
    // entries of its own.
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    const bool matches = ok && key && cert && X509_check_private_key(cert, key) == 1;
    X509_free(cert);
    if (!matches) {
        EVP_PKEY_free(key);
        throw fail(quint32(error));
    }
    // From here FKey owns the key, and CloseKey releases it.
    FKey.reset(key);
}

void TKsefStoreSigner::CloseKey()
{
    FKey.reset();
}

// Supplies SignWithRetry with the real key steps; the retry logic itself knows nothing of keys and
// works through the four functions alone.
QByteArray TKsefStoreSigner::SignSha256(const QByteArray& data)
{
    return SignWithRetry([this] { return FKey != nullptr; }, [this] { OpenKey(); }, [this] { CloseKey(); },
                         [this, &data] { return SignSha256WithKey(FKey.get(), FInfo.KeyAlgorithm, data); });
}

QByteArray TKsefStoreSigner::SignWithRetry(const std::function<bool()>& keyOpen, const std::function<void()>& open,
                                           const std::function<void()>& close,
                                           const std::function<QByteArray()>& sign)
{
    // A key left open from an earlier call may have gone stale, so a failure with it closes it and
    // the second round signs with a newly opened one. A failure with a key opened in this very
    // round is final and is passed on, so a signature asks for the password at most once.
    for (int round = 0; round < 2; ++round) {
        const bool wasOpen = keyOpen();
        // Stands outside the try, so a failed or cancelled opening reaches the caller at once and
        // is not repeated.
        if (!wasOpen)
            open();
        try {
            return sign();
        } catch (...) {
            // The key is closed after any failed signature, also when the error is passed on, so
            // the next call starts by opening it again.
            close();
            if (!wasOpen || round == 1)
                throw;
        }
    }
    return {};
}

} // namespace vendaro
