/*
 * Builds XML signature documents by joining strings, with no XML parser or serialiser involved.
 * SignAuthTokenRequest checks the signer, builds the request body and hands it to
 * XadesSignEnveloped. That function and XadesSignEnveloping each hash their content, prepare the
 * opening part of a ds:Reference and pass both to XadesSignature, which adds the signed
 * properties, has the signer sign SignedInfo and assembles ds:Signature. Several fragments exist
 * in two spellings, one with its own namespace declarations for hashing and one without them for
 * embedding. Both must otherwise stay identical to the character, because a verifier recomputes
 * the digests from the embedded one.
 */
#include "ksef/client/KsefXades.h"

#include "ksef/client/KsefCrypto.h"

namespace vendaro {

namespace {

const QString DsNs = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
const QString XadesNs = QStringLiteral("http://uri.etsi.org/01903/v1.3.2#");
const QString Sha256Uri = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");
const QString ExcC14nUri = QStringLiteral("http://www.w3.org/2001/10/xml-exc-c14n#");

// Gives the ds declaration to a fragment that is hashed on its own. Inside the finished document
// ds:Signature already declares the prefix, and exclusive canonicalisation adds it back to the
// fragment when a verifier extracts it.
QString DsDecl(bool declare)
{
    return declare ? QStringLiteral(" xmlns:ds=\"") + DsNs + u'"' : QString();
}

} // namespace

QString SubjectIdentifierTypeText(TKsefSubjectIdentifierType type)
{
    return type == ksiCertificateFingerprint ? QStringLiteral("certificateFingerprint")
                                             : QStringLiteral("certificateSubject");
}

// Escapes what canonical XML escapes in text nodes. Quotes stay as they are, so a value meant for
// an attribute needs them replaced as well, as XadesSignEnveloping does for its Id.
QString XmlEscape(const QString& text)
{
    QString out = text;
    // The ampersand must go first: "a<b" becomes "a&lt;b", while replacing "<" earlier would let
    // this step turn the result into "a&amp;lt;b".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'\r', QStringLiteral("&#xD;"));
    return out;
}

// Appends Z without converting anything, so the caller must pass a time already in UTC; a local
// 14:00 would be written as 14:00Z. Fractions of a second are dropped.
QString XadesTime(const QDateTime& utc)
{
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

// Produces the children of AuthTokenRequest without the root, so that the signing path can place
// the signature between them and the end tag. A blank challenge or an empty context raises
// EKsefXades; surrounding spaces of both values are trimmed before escaping.
QString AuthTokenRequestBody(const QString& challenge, const TKsefContextIdentifier& context,
                             TKsefSubjectIdentifierType subjectType)
{
    if (challenge.trimmed().isEmpty())
        throw EKsefXades(QStringLiteral("Brak wyzwania (challenge) do dokumentu uwierzytelnienia."));
    if (context.IsEmpty())
        throw EKsefXades(QStringLiteral("Brak identyfikatora podmiotu (NIP) do dokumentu uwierzytelnienia."));
    // The kind of identifier is itself the element name, used for the start and the end tag around
    // the value.
    const QString kind = context.KindName();
    return QStringLiteral("<Challenge>") + XmlEscape(challenge.trimmed()) + QStringLiteral("</Challenge>") +
           QStringLiteral("<ContextIdentifier><") + kind + u'>' + XmlEscape(context.Value.trimmed()) +
           QStringLiteral("</") + kind + QStringLiteral("></ContextIdentifier>") +
           QStringLiteral("<SubjectIdentifierType>") + SubjectIdentifierTypeText(subjectType) +
           QStringLiteral("</SubjectIdentifierType>");
}

// The unsigned request without an XML declaration, which canonical form leaves out. For the same
// arguments this is the exact string whose digest SignAuthTokenRequest puts into the signature.
QString AuthTokenRequestXml(const QString& challenge, const TKsefContextIdentifier& context,
                            TKsefSubjectIdentifierType subjectType)
{
    return QStringLiteral("<AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">") +
           AuthTokenRequestBody(challenge, context, subjectType) + QStringLiteral("</AuthTokenRequest>");
}

QString AuthTokenRequestDocument(const QString& challenge, const TKsefContextIdentifier& context,
                                 TKsefSubjectIdentifierType subjectType)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
           AuthTokenRequestXml(challenge, context, subjectType);
}

// Called twice per signature with the same certificate and time: with true for the string to hash,
// with false for the string to embed. A change to the text must affect both, or the digest no
// longer matches the document.
QString XadesSignedProperties(const TKsefCertificateInfo& certificate, const QDateTime& signingTime,
                              bool declareNamespaces)
{
    // SignedProperties uses only the xades prefix itself, so in the hashed form the ds declaration
    // has to appear on each of the four ds elements below, where the prefix is first used, and not
    // on their common ancestor.
    const QString ds = DsDecl(declareNamespaces);
    QString out = QStringLiteral("<xades:SignedProperties");
    if (declareNamespaces)
        out += QStringLiteral(" xmlns:xades=\"") + XadesNs + u'"';
    // Canonical form puts namespace declarations before attributes and writes an empty element as
    // a start and end tag pair. That is why the declarations precede Id and Algorithm, and why
    // DigestMethod is not self-closed.
    out += QStringLiteral(" Id=\"SignedProperties\"><xades:SignedSignatureProperties><xades:SigningTime>") +
           XadesTime(signingTime) +
           QStringLiteral("</xades:SigningTime><xades:SigningCertificate><xades:Cert><xades:CertDigest>") +
           QStringLiteral("<ds:DigestMethod") + ds + QStringLiteral(" Algorithm=\"") + Sha256Uri +
           QStringLiteral("\"></ds:DigestMethod><ds:DigestValue") + ds + u'>' +
           EncodeBase64(Sha256Bytes(certificate.Der)) +
           QStringLiteral("</ds:DigestValue></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName") + ds + u'>' +
           XmlEscape(certificate.Issuer) + QStringLiteral("</ds:X509IssuerName><ds:X509SerialNumber") + ds + u'>' +
           certificate.SerialNumber +
           QStringLiteral("</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert></xades:SigningCertificate>"
                          "</xades:SignedSignatureProperties></xades:SignedProperties>");
    return out;
}

// Also serves as the test of whether a key can be used: SignAuthTokenRequest refuses a certificate
// for which this is empty.
QString XadesSignatureMethod(const TKsefCertificateInfo& certificate)
{
    if (certificate.KeyAlgorithm == kkaRsa)
        return QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
    if (certificate.KeyAlgorithm == kkaEcdsa)
        return QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256");
    return {};
}

namespace {

// The signature element over one reference (the document or the object) and
// the signed properties; `objects` are appended after the qualifying properties.
QString XadesSignature(const QString& reference, const QString& referenceDigest, const IKsefSignerPtr& signer,
                       const QDateTime& signingTime, const QString& objects)
{
    const TKsefCertificateInfo certificate = signer->Certificate();
    const QString method = XadesSignatureMethod(certificate);
    // Hashes the form with declarations, since a verifier canonicalises SignedProperties as a
    // separate subtree.
    const QString propertiesDigest =
        EncodeBase64(Sha256Bytes(XadesSignedProperties(certificate, signingTime, true).toUtf8()));
    // `reference` arrives as an open ds:Reference that ends after its transforms; the digest
    // method, the digest value and the end tag are added here. The second reference covers the
    // signed properties, which binds the signing time and certificate to the signature.
    const QString signedInfoContent =
        QStringLiteral("<ds:CanonicalizationMethod Algorithm=\"") + ExcC14nUri +
        QStringLiteral("\"></ds:CanonicalizationMethod><ds:SignatureMethod Algorithm=\"") + method +
        QStringLiteral("\"></ds:SignatureMethod>") + reference + QStringLiteral("<ds:DigestMethod Algorithm=\"") +
        Sha256Uri + QStringLiteral("\"></ds:DigestMethod><ds:DigestValue>") + referenceDigest +
        QStringLiteral("</ds:DigestValue></ds:Reference>"
                       "<ds:Reference Type=\"http://uri.etsi.org/01903#SignedProperties\" URI=\"#SignedProperties\">"
                       "<ds:Transforms><ds:Transform Algorithm=\"") +
        ExcC14nUri + QStringLiteral("\"></ds:Transform></ds:Transforms><ds:DigestMethod Algorithm=\"") + Sha256Uri +
        QStringLiteral("\"></ds:DigestMethod><ds:DigestValue>") + propertiesDigest +
        QStringLiteral("</ds:DigestValue></ds:Reference>");
    // The signature is made over SignedInfo with its own ds declaration, the way it looks once
    // canonicalised. The output below reuses signedInfoContent and leaves the declaration to
    // ds:Signature.
    const QString canonicalSignedInfo = QStringLiteral("<ds:SignedInfo xmlns:ds=\"") + DsNs + QStringLiteral("\">") +
                                        signedInfoContent + QStringLiteral("</ds:SignedInfo>");
    const QString signature = EncodeBase64(signer->SignSha256(canonicalSignedInfo.toUtf8()));

    return QStringLiteral("<ds:Signature xmlns:ds=\"") + DsNs + QStringLiteral("\" Id=\"Signature\"><ds:SignedInfo>") +
           signedInfoContent + QStringLiteral("</ds:SignedInfo><ds:SignatureValue>") + signature +
           QStringLiteral("</ds:SignatureValue><ds:KeyInfo><ds:X509Data><ds:X509Certificate>") +
           EncodeBase64(certificate.Der) +
           QStringLiteral("</ds:X509Certificate></ds:X509Data></ds:KeyInfo><ds:Object>"
                          "<xades:QualifyingProperties xmlns:xades=\"") +
           XadesNs + QStringLiteral("\" Target=\"#Signature\">") +
           XadesSignedProperties(certificate, signingTime, false) +
           QStringLiteral("</xades:QualifyingProperties></ds:Object>") + objects + QStringLiteral("</ds:Signature>");
}

} // namespace

QString XadesSignEnveloped(const QString& rootOpen, const QString& content, const QString& rootClose,
                           const IKsefSignerPtr& signer, const QDateTime& signingTime)
{
    // The digest covers the root without any signature, which is what remains after a verifier
    // applies the enveloped-signature transform. The XML declaration is not hashed, and nothing,
    // not even a line break, may be added between the parts.
    const QString digest = EncodeBase64(Sha256Bytes((rootOpen + content + rootClose).toUtf8()));
    // An empty URI refers to the whole containing document. The enveloped-signature transform
    // comes first so that the signature is removed before canonicalisation.
    const QString reference =
        QStringLiteral("<ds:Reference URI=\"\"><ds:Transforms>"
                       "<ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></ds:Transform>"
                       "<ds:Transform Algorithm=\"") +
        ExcC14nUri + QStringLiteral("\"></ds:Transform></ds:Transforms>");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + rootOpen + content +
           XadesSignature(reference, digest, signer, signingTime, QString()) + rootClose;
}

QString XadesSignEnveloping(const QString& canonicalContent, const QString& objectId, const IKsefSignerPtr& signer,
                            const QDateTime& signingTime)
{
    // As the object is canonicalised on its own, it declares the ds prefix itself.
    const QString id = XmlEscape(objectId).replace(u'"', QStringLiteral("&quot;"));
    // Only this hashed copy carries the ds declaration; the copy embedded at the end of the
    // signature inherits it from ds:Signature. Id and content must be the same in both.
    const QString object = QStringLiteral("<ds:Object xmlns:ds=\"") + DsNs + QStringLiteral("\" Id=\"") + id +
                           QStringLiteral("\">") + canonicalContent + QStringLiteral("</ds:Object>");
    const QString digest = EncodeBase64(Sha256Bytes(object.toUtf8()));
    const QString reference = QStringLiteral("<ds:Reference URI=\"#") + id +
                              QStringLiteral("\"><ds:Transforms><ds:Transform Algorithm=\"") + ExcC14nUri +
                              QStringLiteral("\"></ds:Transform></ds:Transforms>");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
           XadesSignature(reference, digest, signer, signingTime,
                          QStringLiteral("<ds:Object Id=\"") + id + QStringLiteral("\">") + canonicalContent +
                              QStringLiteral("</ds:Object>"));
}

QString SignAuthTokenRequest(const QString& challenge, const TKsefContextIdentifier& context,
                             TKsefSubjectIdentifierType subjectType, const IKsefSignerPtr& signer,
                             const QDateTime& signingTime)
{
    // Both checks on the signer happen before any XML is built, because XadesSignature uses the
    // signer and its method without checking them; an unknown key type would otherwise produce an
    // empty Algorithm attribute.
    if (!signer)
        throw EArgumentNilError(
            QStringLiteral("Podpis dokumentu uwierzytelnienia wymaga certyfikatu z kluczem prywatnym."));
    if (XadesSignatureMethod(signer->Certificate()).isEmpty())
        throw EKsefXades(QStringLiteral("Certyfikat musi mieć klucz RSA lub ECDSA."));
    const QString body = AuthTokenRequestBody(challenge, context, subjectType);
    return XadesSignEnveloped(QStringLiteral("<AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">"), body,
                              QStringLiteral("</AuthTokenRequest>"), signer, signingTime);
}

} // namespace vendaro
