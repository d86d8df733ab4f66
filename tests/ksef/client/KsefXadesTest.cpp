// The signed authentication request: texts, digests, the ministry's schema and
// verification by libxmlsec1 in the fake KSeF.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/client/KsefXades.h"
#include "support/FakeKsef.h"
#include "support/Raised.h"

#include <QFile>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace vendaro {
namespace {

using test::Raised;

// A fixed UTC time makes the signature repeatable: the test can recompute the digest of the signed
// properties from the same value, and the trailing Z in the expected texts holds.
const QDateTime SigningTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);

TEST(KsefXadesTest, TextsOfTheRequest)
{
    // Quotation marks stay as they are, since the text goes between tags. The carriage return
    // becomes a character reference because an XML parser turns a raw one into a line feed, and
    // the text read back would differ from the text digested.
    EXPECT_EQ(XmlEscape(QStringLiteral("a&b<c>\"d\"\r")), QStringLiteral("a&amp;b&lt;c&gt;\"d\"&#xD;"));
    EXPECT_EQ(XadesTime(SigningTime), QStringLiteral("2026-03-05T14:07:09Z"));
    TKsefContextIdentifier context;
    context.Value = QStringLiteral("A&B");
    // The challenge is trimmed, so "  ch  " gives "ch", and the context value is escaped on its
    // way into the element.
    EXPECT_EQ(AuthTokenRequestBody(QStringLiteral("  ch  "), context, ksiCertificateFingerprint),
              QStringLiteral("<Challenge>ch</Challenge><ContextIdentifier><Nip>A&amp;B</Nip></ContextIdentifier>"
                             "<SubjectIdentifierType>certificateFingerprint</SubjectIdentifierType>"));
    // A challenge of spaces is empty after trimming and is refused like a missing one.
    EXPECT_EQ(Raised<Exception>([&] { AuthTokenRequestBody(QStringLiteral(" "), context, ksiCertificateSubject); }),
              QStringLiteral("Brak wyzwania (challenge) do dokumentu uwierzytelnienia."));
    EXPECT_EQ(Raised<Exception>([] { AuthTokenRequestBody(QStringLiteral("c"), TKsefContextIdentifier(), ksiCertificateSubject); }),
              QStringLiteral("Brak identyfikatora podmiotu (NIP) do dokumentu uwierzytelnienia."));
    EXPECT_EQ(Raised<Exception>([&] { SignAuthTokenRequest(QStringLiteral("c"), context, ksiCertificateSubject, nullptr, SigningTime); }),
              QStringLiteral("Podpis dokumentu uwierzytelnienia wymaga certyfikatu z kluczem prywatnym."));
}

// The ministry publishes the request's schema in two versions that differ only
// in their namespace and in the address patterns of AuthorizationPolicy; the
// patterns of version 2.0 do not compile in libxml2, so the unsigned document
// is checked against version 2.1 under that namespace.
TEST(KsefXadesTest, UnsignedDocumentValidatesAgainstThePublishedSchema)
{
    test::TFakeKsef fake;
    TKsefApiClient client(fake.BaseUrl(), nullptr);
    const QString challenge = client.Challenge().Challenge;
    QString document = AuthTokenRequestDocument(challenge, TKsefContextIdentifier::FromNip(QStringLiteral("5260250274")),
                                                ksiCertificateSubject);
    EXPECT_TRUE(document.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><AuthTokenRequest xmlns=")));
    document.replace(QStringLiteral("http://ksef.mf.gov.pl/auth/token/2.0"), QStringLiteral("http://ksef.mf.gov.pl/auth/token/2.1"));

    const QByteArray schemaPath = QByteArray(VENDARO_SCHEMAS_DIR) + "/ksef/schemat_auth_v2-1.xsd";
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schemaPath.constData());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    ASSERT_NE(schema, nullptr);
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
    const QByteArray bytes = document.toUtf8();
    // XML_PARSE_NONET keeps the parser off the network, so the result depends on local data alone.
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), "auth.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // libxml2 returns 0 for a valid document, a positive code for an invalid one and -1 for an
    // internal failure.
    EXPECT_EQ(xmlSchemaValidateDoc(valid, doc), 0);
    xmlFreeDoc(doc);
    // The validation context refers to the schema, so it is released first.
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
}

// Returns the first piece of text from one marker to the other, both markers included, or an empty
// string when either is absent. Callers that want just the content strip the markers themselves.
QString Between(const QString& text, const QString& from, const QString& to)
{
    const qsizetype start = text.indexOf(from);
    const qsizetype end = text.indexOf(to, start);
    return start < 0 || end < 0 ? QString() : text.mid(start, end - start + to.size());
}

TEST(KsefXadesTest, SignedRequestsVerifyInTheFakeKsef)
{
    test::TFakeKsef fake;
    TKsefApiClient client(fake.BaseUrl(), nullptr);
    for (TKsefKeyAlgorithm algorithm : {kkaRsa, kkaEcdsa}) {
        // The name holds characters that XML reserves, so wherever it reaches the document it must
        // be escaped for the signature to verify.
        const IKsefSignerPtr signer =
            TKsefSelfSignedSigner::CreateSeal(fake.Nip, QStringLiteral("Firma <Testowa> & \"Syn\""), algorithm);
        const QString challenge = client.Challenge().Challenge;
        // The spaces around the challenge must not reach the document, otherwise it would differ
        // from the one KSeF issued.
        const QString signedXml = SignAuthTokenRequest(QStringLiteral(" %1 ").arg(challenge),
                                                       TKsefContextIdentifier::FromNip(fake.Nip), ksiCertificateSubject,
                                                       signer, SigningTime);
        // The digests are those of the document and of the properties.
        QString withoutSignature = signedXml;
        // The document's digest covers neither the signature, which cannot contain its own digest,
        // nor the XML declaration, which canonicalization drops. Removing both from the finished
        // text must give exactly the bytes that were digested.
        withoutSignature.remove(Between(signedXml, QStringLiteral("<ds:Signature "), QStringLiteral("</ds:Signature>")));
        withoutSignature.remove(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        EXPECT_TRUE(signedXml.contains(EncodeBase64(Sha256Bytes(withoutSignature.toUtf8()))));
        EXPECT_TRUE(signedXml.contains(
            EncodeBase64(Sha256Bytes(XadesSignedProperties(signer->Certificate(), SigningTime, true).toUtf8()))));
        EXPECT_TRUE(signedXml.contains(QStringLiteral("<ds:X509SerialNumber>") + signer->Certificate().SerialNumber));
        EXPECT_TRUE(signedXml.contains(QStringLiteral("<xades:SigningTime>2026-03-05T14:07:09Z<")));
        const QString value = Between(signedXml, QStringLiteral("<ds:SignatureValue>"), QStringLiteral("</ds:SignatureValue>"))
                                  .remove(QStringLiteral("<ds:SignatureValue>")).remove(QStringLiteral("</ds:SignatureValue>"));
        // An ECDSA signature in XML is the two raw 32-byte numbers side by side, 64 bytes in all,
        // and not the longer DER form. For RSA the length equals the modulus: 256 bytes for a
        // 2048-bit key.
        EXPECT_EQ(DecodeBase64(value).size(), algorithm == kkaEcdsa ? 64 : 256);

        const TKsefAuthInit init = client.AuthenticateWithXades(signedXml, false);
        const TKsefAuthStatus status = client.GetAuthStatus(init.ReferenceNumber, init.AuthenticationToken.Value());
        EXPECT_EQ(status.Code, 200) << status.Message().toStdString() << fake.LastCheckFailure().toStdString();

        // A changed document fails the signature check.
        QString tampered = signedXml;
        // The replacement is itself an allowed subject type, so the XML stays well formed and what
        // no longer matches is the signed digest.
        tampered.replace(QStringLiteral("certificateSubject"), QStringLiteral("certificateFingerprint"));
        const TKsefAuthInit bad = client.AuthenticateWithXades(tampered, true);
        EXPECT_NE(client.GetAuthStatus(bad.ReferenceNumber, bad.AuthenticationToken.Value()).Code, 200);
    }
    const auto posts = fake.RequestsTo("POST", "/v2/auth/xades-signature");
    // Two algorithms with one good and one changed document each give four posts. The flag passed
    // to AuthenticateWithXades alternates, so even positions lack the query parameter and odd ones
    // carry it.
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[0].Target, "/v2/auth/xades-signature");
    EXPECT_EQ(posts[1].Target, "/v2/auth/xades-signature?verifyCertificateChain=true");
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/xml");
}

} // namespace
} // namespace vendaro
