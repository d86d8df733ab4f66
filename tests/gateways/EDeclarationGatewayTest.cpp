// The e-Declarations gateway against the fake GateService on 127.0.0.1: the
// three calls, the answers it can give, and signatures checked by libxmlsec1.
#include "gateways/EDeclarationGateway.h"
#include "ksef/client/KsefCrypto.h"
#include "support/FakeGateways.h"
#include "support/Raised.h"
#include "support/XmlSignatureCheck.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Raised;

// The schema folder is compiled in through a macro, so the tests do not depend on the working
// directory.
const QString SigSchema = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/SIG-2008_v2-0.xsd");
// The signing time is passed in, so the signed documents do not take it from the clock.
const QDateTime SigningTime(QDate(2026, 12, 18), QTime(9, 30, 0), Qt::UTC);

// The sample collects what is easily lost when XML is rewritten or embedded: a byte order mark, an
// XML declaration, a comment before the root, a second namespace prefix, Polish letters, an
// escaped ampersand and an empty element.
const QString Declaration = QString(QChar(0xFEFF)) + QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- VAT-UE -->\n"
    "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2020/07/03/9690/\" xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/\">"
    "<Naglowek><KodFormularza kodSystemowy=\"VAT-UE (5)\">VAT-UE</KodFormularza><Rok>2026</Rok></Naglowek>"
    "<Podmiot1><etd:NIP>5260250274</etd:NIP></Podmiot1><Pozycje><P_1>Żółć &amp; spółka</P_1></Pozycje><Empty/></Deklaracja>");

// A valid set; a test that needs a refusal changes one field of its own copy.
TJpkAuthData AuthData()
{
    TJpkAuthData a;
    a.Nip = QStringLiteral("5260250274");
    a.FirstName = QStringLiteral("Anna");
    a.LastName = QStringLiteral("Nowak-Żak");
    a.BirthDate = QDate(1981, 2, 3);
    a.Amount = Money::Parse(u"98765.40");
    return a;
}

// The content is inserted as raw XML without escaping, so callers must pass well-formed markup
// with any special characters already escaped.
std::string Soap(const std::string& content)
{
    return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>" + content +
           "</soapenv:Body></soapenv:Envelope>";
}

TEST(EDeclarationGatewayTest, EnvironmentsAndTexts)
{
    EXPECT_EQ(EDeclarationEnvironmentCode(edeProduction), QStringLiteral("PROD"));
    EXPECT_EQ(EDeclarationEnvironmentCode(edeTest), QStringLiteral("TEST"));
    // Letter case does not matter, and an empty code means the test gateway, so a missing setting
    // never selects production. Any other unknown code raises an error.
    EXPECT_EQ(EDeclarationEnvironmentFromCode(QStringLiteral("Prod")), edeProduction);
    EXPECT_EQ(EDeclarationEnvironmentFromCode(QString()), edeTest);
    EXPECT_EQ(EDeclarationEnvironmentFromCode(QStringLiteral("test")), edeTest);
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { EDeclarationEnvironmentFromCode(QStringLiteral("X")); }),
              QStringLiteral("Nieznane środowisko bramki e-Deklaracje: X."));
    EXPECT_EQ(EDeclarationEnvironmentCaption(edeProduction), QStringLiteral("Produkcyjne (bramka.e-deklaracje.mf.gov.pl)"));
    EXPECT_EQ(EDeclarationEnvironmentCaption(edeTest), QStringLiteral("Testowe (test-bramka.edeklaracje.gov.pl)"));
    // The hint needs both status 411 and a document that is not a correction. It brings its own "
    // - " so that it can be appended straight to a description.
    EXPECT_EQ(TEDeclarationGateway::DuplicateHint(411, false, QStringLiteral("VAT-UE za 11.2026")),
              QStringLiteral(" - VAT-UE za 11.2026 już złożono, wyślij korektę"));
    EXPECT_EQ(TEDeclarationGateway::DuplicateHint(411, true, QStringLiteral("VAT-UE")), QString());
    EXPECT_EQ(TEDeclarationGateway::DuplicateHint(200, false, QStringLiteral("VAT-UE")), QString());
    // One result is reused and only its status changes. The codes 301 and 399 are neither accepted
    // nor rejected, so a caller must not read "not accepted" as a refusal.
    TEDeclarationResult r;
    for (const auto& [status, accepted, rejected] : std::vector<std::tuple<int, bool, bool>>{
             {200, true, false}, {100, false, true}, {101, false, true}, {300, false, true}, {301, false, false},
             {399, false, false}, {400, false, true}, {411, false, true}}) {
        r.Status = status;
        EXPECT_EQ(r.IsAccepted(), accepted) << status;
        EXPECT_EQ(r.IsRejected(), rejected) << status;
    }
}

TEST(EDeclarationGatewayTest, AuthorisationDataIsTheRootsLastChild)
{
    test::TFakeEDeclarationGateway fake(SigSchema);
    TEDeclarationGateway gateway(fake.Url(), nullptr);
    const TEDeclarationResult result = gateway.SendWithAuthData(Declaration, AuthData());
    EXPECT_EQ(fake.LastOperation(), QStringLiteral("sendUnsignDocument"));
    // The quotation marks belong to the header value: SOAP 1.1 sends the action as a quoted
    // string.
    EXPECT_EQ(fake.LastSoapAction(), QStringLiteral("\"sendUnsignDocument\""));
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_FALSE(result.ReferenceId.isEmpty());
    // Status 300 counts as rejected in IsRejected, yet the call returns normally, because the
    // answer carries a reference number to ask about later.
    EXPECT_EQ(result.Status, 300);
    EXPECT_EQ(result.Description, QStringLiteral("Brak dokumentu"));
    const QString sent = QString::fromUtf8(fake.LastDocument());
    // The letters and the escaped ampersand must come through unchanged, since adding the data
    // means rewriting the document around them.
    EXPECT_TRUE(sent.contains(QStringLiteral("<P_1>Żółć &amp; spółka</P_1>")));
    // The authorisation data sits directly before the closing tag of the root. The amount keeps a
    // decimal point here, unlike the comma in bank titles.
    EXPECT_TRUE(sent.endsWith(QStringLiteral("<podp:Kwota>98765.40</podp:Kwota></podp:DaneAutoryzujace></Deklaracja>")));

    TJpkAuthData bad = AuthData();
    // One day before the earliest accepted birth date, 1900-01-01.
    bad.BirthDate = QDate(1899, 12, 31);
    EXPECT_EQ(Raised<EEDeclarationError>([&] { gateway.SendWithAuthData(Declaration, bad); }),
              QStringLiteral("Dane autoryzujące: podaj datę urodzenia."));
    // A document with a DTD never leaves.
    EXPECT_EQ(Raised<EArgumentError>([&] {
                  gateway.SendWithAuthData(QStringLiteral("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"), AuthData());
              }),
              QStringLiteral("Dokument XML jest nieczytelny."));
}

TEST(EDeclarationGatewayTest, AnswersOfTheGateway)
{
    test::TFakeEDeclarationGateway fake(SigSchema);
    TEDeclarationGateway gateway(fake.Url(), nullptr);
    struct TCase {
        const char* Name;
        int Http;
        std::string Body;
        QString Error; // empty: a result
        int Status;
        QString Description;
    };
    // A reference number decides between a result and an error. Status 301 with one is returned,
    // its empty description filled in from the code; 408 without one raises the gateway's own
    // text. A SOAP fault is reported by its faultstring even under HTTP 500, and the bare HTTP
    // code is used only when the body is no SOAP. An answer with a DTD ends as one without a
    // status, so its entity is never expanded into the message.
    const std::vector<TCase> cases = {
        {"with a reference", 200,
         Soap("<sendUnsignDocumentResponse><refId>abc123</refId><status>301</status><statusOpis></statusOpis></sendUnsignDocumentResponse>"),
         QString(), 301, "Dokument w trakcie przetwarzania, sprawdź wynik następnej weryfikacji dokumentu"},
        {"without a reference", 200,
         Soap("<sendUnsignDocumentResponse><refId></refId><status>408</status><statusOpis>Dokument zawiera błędy</statusOpis></sendUnsignDocumentResponse>"),
         "Bramka e-Deklaracje nie przyjęła dokumentu: Dokument zawiera błędy", 0, ""},
        {"HTTP 500 without SOAP", 500, "<html>Internal Server Error</html", "Bramka e-Deklaracje odpowiedziała kodem HTTP 500.", 0, ""},
        {"a SOAP fault", 500,
         Soap("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Błąd wewnętrzny</faultstring></soapenv:Fault>"),
         "Bramka e-Deklaracje zwróciła błąd SOAP: Błąd wewnętrzny", 0, ""},
        {"no status", 200, Soap("<sendUnsignDocumentResponse><refId>abc</refId></sendUnsignDocumentResponse>"),
         "Nieczytelna odpowiedź bramki e-Deklaracje (brak kodu stanu).", 0, ""},
        {"an entity", 200, "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a><status>&x;</status></a>",
         "Nieczytelna odpowiedź bramki e-Deklaracje (brak kodu stanu).", 0, ""},
    };
    for (const TCase& c : cases) {
        fake.Answer(c.Http, c.Body);
        if (c.Error.isEmpty()) {
            const TEDeclarationResult r = gateway.SendWithAuthData(Declaration, AuthData());
            // The only row without an expected error uses this reference, so it is not a column of
            // the table.
            EXPECT_EQ(r.ReferenceId, QStringLiteral("abc123")) << c.Name;
            EXPECT_EQ(r.Status, c.Status) << c.Name;
            EXPECT_EQ(r.Description, c.Description) << c.Name;
        } else {
            EXPECT_EQ(Raised<EEDeclarationError>([&] { gateway.SendWithAuthData(Declaration, AuthData()); }), c.Error)
                << c.Name;
        }
    }
    // Unlike 301, status 411 gets no text of its own here when the gateway sends an empty
    // description, and falls back to "Kod stanu 411".
    fake.Answer(200, Soap("<requestUPOResponse><upo></upo><status>411</status><statusOpis></statusOpis></requestUPOResponse>"));
    const TEDeclarationResult duplicate = gateway.RequestUpo(QStringLiteral("  abc  "));
    EXPECT_EQ(duplicate.Status, 411);
    EXPECT_EQ(duplicate.Description, QStringLiteral("Kod stanu 411"));
    EXPECT_EQ(duplicate.Description + TEDeclarationGateway::DuplicateHint(duplicate.Status, false, QStringLiteral("VAT-UE")),
              QStringLiteral("Kod stanu 411 - VAT-UE już złożono, wyślij korektę"));
    // A reference of spaces alone counts as missing and is refused with its own message.
    EXPECT_EQ(Raised<EEDeclarationError>([&] { gateway.RequestUpo(QStringLiteral("   ")); }),
              QStringLiteral("Brak numeru referencyjnego dokumentu."));
    // The plain declaration carries no signature, and SendSigned refuses it instead of passing it
    // on.
    EXPECT_EQ(Raised<EEDeclarationError>([&] { gateway.SendSigned(Declaration); }),
              QStringLiteral("Dokument nie zawiera podpisu elektronicznego."));
}

TEST(EDeclarationGatewayTest, SignedDeclarationsVerifyAndGetTheirUpo)
{
    test::TFakeEDeclarationGateway fake(SigSchema);
    TEDeclarationGateway gateway(fake.Url(), nullptr);
    // RSA and ECDSA use different signature algorithms and value encodings in XML, so each key
    // type goes the whole way from signing to the UPO.
    for (TKsefKeyAlgorithm algorithm : {kkaRsa, kkaEcdsa}) {
        const IKsefSignerPtr signer = TKsefSelfSignedSigner::CreatePerson("Anna", "Nowak", "PNOPL-81020312345", algorithm);
        const QString signedXml = SignEDeclarationXades(Declaration, signer, SigningTime);
        std::string failure;
        EXPECT_TRUE(test::VerifyXmlSignature(signedXml.toStdString(), failure)) << failure;
        // The signature envelops the declaration: the root element follows the ds:Object tag
        // directly, so the byte order mark, XML declaration and comment before the root do not get
        // in between.
        EXPECT_TRUE(signedXml.contains(QStringLiteral("<ds:Object Id=\"Dokument\"><Deklaracja xmlns=")));

        const TEDeclarationResult sent = gateway.SendSigned(signedXml);
        EXPECT_EQ(fake.LastOperation(), QStringLiteral("sendDocument"));
        EXPECT_EQ(fake.LastProblem(), QString());
        // Stop here if there is no reference, because the UPO request below depends on it.
        ASSERT_FALSE(sent.ReferenceId.isEmpty());
        // The added leading space must not matter: the answer has to carry the same reference as
        // the one returned by the sending.
        const TEDeclarationResult upo = gateway.RequestUpo(QStringLiteral(" ") + sent.ReferenceId);
        EXPECT_EQ(fake.LastOperation(), QStringLiteral("requestUPO"));
        EXPECT_EQ(upo.ReferenceId, sent.ReferenceId);
        EXPECT_TRUE(upo.IsAccepted());
        EXPECT_EQ(upo.Description, QStringLiteral("Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO"));
        EXPECT_TRUE(upo.Upo.startsWith(QStringLiteral("<Potwierdzenie>")));

        // A changed document fails the check of the gateway.
        QString tampered = signedXml;
        // One digit inside the signed object changes, so its digest no longer matches the one in
        // the signature.
        tampered.replace(QStringLiteral("<Rok>2026</Rok>"), QStringLiteral("<Rok>2025</Rok>"));
        EXPECT_FALSE(test::VerifyXmlSignature(tampered.toStdString(), failure));
    }
    // Signing without a signer raises a readable error rather than producing an unsigned document.
    EXPECT_EQ(Raised<EEDeclarationError>([] { SignEDeclarationXades(Declaration, nullptr, SigningTime); }),
              QStringLiteral("Podpis deklaracji wymaga certyfikatu z kluczem prywatnym."));
}

TEST(EDeclarationGatewayTest, NoServerIsAnError)
{
    QString url;
    {
        // The fake lives only inside this block. Its address outlives it, which leaves a local URL
        // where nobody answers.
        test::TFakeEDeclarationGateway gone(SigSchema);
        url = gone.Url();
    }
    TEDeclarationGateway gateway(url, nullptr);
    // Only the start is compared, because the details after it depend on the platform's network
    // error.
    EXPECT_TRUE(Raised<EEDeclarationError>([&] { gateway.RequestUpo(QStringLiteral("abc")); })
                    .startsWith(QStringLiteral("Nie można połączyć się z bramką e-Deklaracje. Szczegóły: ")));
}

} // namespace
} // namespace vendaro
