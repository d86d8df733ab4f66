/*
 * Wraps declarations in SOAP envelopes, posts them and reads the answer into a
 * TEDeclarationResult. Both sending methods go through Send, which insists on a reference number,
 * and on to Call, which does the exchange; RequestUpo goes to Call directly. The caller has to
 * keep that reference number, since RequestUpo needs it to ask for the status and the UPO later. A
 * declaration is authorised in one of two ways: SendWithAuthData inserts the data itself, while
 * SendSigned expects a document signed beforehand, for example by SignEDeclarationXades.
 */
#include "gateways/EDeclarationGateway.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/OutsideInput.h"
#include "core/schemas/XmlSchema.h"
#include "gateways/GatewaySettings.h"
#include "gateways/GatewayTransport.h"
#include "gateways/GatewayXml.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefXades.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Envelope binds this to the prefix xsd; the request bodies use that prefix without declaring it
// themselves.
const QString GateNs = QStringLiteral("https://bramka.e-deklaracje.mf.gov.pl/xsd");

class TEDeclarationHttpTransport : public IEDeclarationTransport {
public:
    // The HTTP code and the body are handed back unjudged, because Call may still find a SOAP
    // fault in the body of an error answer.
    TEDeclarationHttpAnswer Post(const QString& url, const QString& soapAction, const QByteArray& envelope) override
    {
        TKsefHttpRequest request;
        request.Method = khmPost;
        request.Url = url;
        request.ContentType = QStringLiteral("text/xml; charset=utf-8");
        request.Accept = QStringLiteral("text/xml");
        // SOAP 1.1 wants the action as a quoted string, so the quotes are part of the header's
        // value.
        request.Headers.push_back({QStringLiteral("SOAPAction"), u'"' + soapAction + u'"'});
        request.Body = envelope;
        request.Kind = hrkDownload; // the answer of requestUPO carries the UPO
        const TKsefHttpResponse response = ExecuteGatewayRequest(
            FTransport, request, QStringLiteral("bramką e-Deklaracje"), [](const QString& m) { throw EEDeclarationError(m); });
        return {response.StatusCode, response.Body};
    }

private:
    TKsefHttpTransport FTransport;
};

// The body goes in as ready XML, so a caller must escape or encode outside values first:
// RequestUpo escapes the reference, the sending methods use Base64.
QString Envelope(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsd=\"") +
           GateNs + QStringLiteral("\"><soapenv:Header/><soapenv:Body>") + body +
           QStringLiteral("</soapenv:Body></soapenv:Envelope>");
}

} // namespace

QString EDeclarationEnvironmentCode(TEDeclarationEnvironment environment)
{
    return environment == edeProduction ? QStringLiteral("PROD") : QStringLiteral("TEST");
}

// A blank code means the test gateway and an unknown one raises, so production is chosen only by
// PROD itself, in any letter case and with surrounding spaces ignored.
TEDeclarationEnvironment EDeclarationEnvironmentFromCode(const QString& code)
{
    const QString c = code.trimmed();
    if (c.compare(QStringLiteral("PROD"), Qt::CaseInsensitive) == 0)
        return edeProduction;
    if (c.isEmpty() || c.compare(QStringLiteral("TEST"), Qt::CaseInsensitive) == 0)
        return edeTest;
    throw EArgumentOutOfRangeError(Format("Nieznane środowisko bramki e-Deklaracje: %s.", code));
}

QString EDeclarationGatewayAddress(TEDeclarationEnvironment environment)
{
    return environment == edeProduction
               ? GatewayAddress(kEDeclarationProductionAddressSetting, kEDeclarationProductionAddress)
               : GatewayAddress(kEDeclarationTestAddressSetting, kEDeclarationTestAddress);
}

QString EDeclarationEnvironmentCaption(TEDeclarationEnvironment environment)
{
    return (environment == edeProduction ? QStringLiteral("Produkcyjne (") : QStringLiteral("Testowe (")) +
           GatewayHost(EDeclarationGatewayAddress(environment)) + u')';
}

IEDeclarationTransportPtr DefaultEDeclarationTransport() { return std::make_shared<TEDeclarationHttpTransport>(); }

// The address is looked up once, here; a setting changed later affects only gateways created after
// the change.
TEDeclarationGateway::TEDeclarationGateway(TEDeclarationEnvironment environment, IEDeclarationTransportPtr transport)
    : TEDeclarationGateway(EDeclarationGatewayAddress(environment), std::move(transport))
{
}

// A null transport is replaced by the default one, so Call can use FTransport without a check.
TEDeclarationGateway::TEDeclarationGateway(const QString& address, IEDeclarationTransportPtr transport)
    : FAddress(address.trimmed()), FTransport(transport ? std::move(transport) : DefaultEDeclarationTransport())
{
}

QString TEDeclarationGateway::StatusText(int status)
{
    switch (status) {
    case 100: return QStringLiteral("Rozpoczęto przetwarzanie dokumentu");
    case 200: return QStringLiteral("Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO");
    case 300: return QStringLiteral("Brak dokumentu");
    case 301: return QStringLiteral("Dokument w trakcie przetwarzania, sprawdź wynik następnej weryfikacji dokumentu");
    case 302: return QStringLiteral("Dokument wstępnie przetworzony, sprawdź wynik następnej weryfikacji dokumentu");
    case 303: return QStringLiteral("Dokument w trakcie weryfikacji podpisu, sprawdź wynik następnej weryfikacji dokumentu");
    case 401: return QStringLiteral("Weryfikacja negatywna - dokument niezgodny ze schematem xsd");
    case 403: return QStringLiteral("Dokument z niepoprawnym podpisem");
    case 404: return QStringLiteral("Dokument z nieważnym certyfikatem");
    case 405: return QStringLiteral("Dokument z odwołanym certyfikatem");
    default: break;
    }
    return Format("Kod stanu %d", status);
}

// The text begins with " - " because it is appended to a status description. A correction gets
// none, since the advice is to send one.
QString TEDeclarationGateway::DuplicateHint(int status, bool isCorrection, const QString& subject)
{
    return status == 411 && !isCorrection ? Format(" - %s już złożono, wyślij korektę", subject) : QString();
}

QString TEDeclarationGateway::WithAuthData(const QString& xml, const TJpkAuthData& authData)
{
    const QString problem = authData.Validate();
    if (!problem.isEmpty())
        throw EEDeclarationError(problem);
    // Read through the safe parser first: a document it refuses is never sent.
    const QByteArray canonical = CanonicalXml(StripUtf8Bom(xml).toUtf8());
    // Canonical form writes an empty element as a start and end tag and drops comments, so the
    // last "</" opens the root's end tag. For example <D><A/></D> becomes <D><A></A></D> and is
    // cut just before </D>.
    const QString text = QString::fromUtf8(canonical);
    const int close = text.lastIndexOf(QStringLiteral("</"));
    if (close < 0)
        throw EEDeclarationError(QStringLiteral("Dokument XML jest nieczytelny."));
    // Canonical form carries no XML declaration, so one is put in front again.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + text.left(close) + authData.ToXml() +
           text.mid(close);
}

// Returns a result only for an answer with a numeric status; a refusal such as 401 is a normal
// result here, not an exception. The body is read before the HTTP code is considered, because SOAP
// 1.1 sends faults with HTTP 500 and their text says more than the number.
TEDeclarationResult TEDeclarationGateway::Call(const QString& operation, const QString& body)
{
    const TEDeclarationHttpAnswer answer =
        FTransport->Post(FAddress, operation, Envelope(body).toUtf8());
    TGatewayXmlDoc doc = ParseGatewayXml(answer.Body);
    if (!doc) {
        if (answer.StatusCode != 200)
            throw EEDeclarationError(Format("Bramka e-Deklaracje odpowiedziała kodem HTTP %d.", answer.StatusCode));
        throw EEDeclarationError(QStringLiteral("Nieczytelna odpowiedź bramki e-Deklaracje (brak kodu stanu)."));
    }
    // Either element is enough to stop, even an empty one, which is why the found flags are tested
    // and not the texts.
    bool fault = false;
    bool faultString = false;
    GatewayXmlText(doc.get(), "Fault", &fault);
    const QString faultText = GatewayXmlText(doc.get(), "faultstring", &faultString);
    if (fault || faultString)
        throw EEDeclarationError(QStringLiteral("Bramka e-Deklaracje zwróciła błąd SOAP: ") + OutsideExcerpt(faultText));
    bool hasStatus = false;
    const QString statusText = GatewayXmlText(doc.get(), "status", &hasStatus).trimmed();
    bool ok = false;
    const int status = statusText.toInt(&ok);
    // Without a usable status the HTTP code is the best explanation left, unless it is 200, when
    // the answer itself is called unreadable.
    if (!hasStatus || !ok) {
        if (answer.StatusCode != 200)
            throw EEDeclarationError(Format("Bramka e-Deklaracje odpowiedziała kodem HTTP %d.", answer.StatusCode));
        throw EEDeclarationError(QStringLiteral("Nieczytelna odpowiedź bramki e-Deklaracje (brak kodu stanu)."));
    }
    TEDeclarationResult result;
    result.Status = status;
    result.ReferenceId = GatewayXmlText(doc.get(), "refId").trimmed();
    result.Description = OutsideExcerpt(GatewayXmlText(doc.get(), "statusOpis"), 1000);
    // The gateway may send no description; the built-in text then keeps the log line and the
    // caller's message from ending in nothing.
    if (result.Description.isEmpty())
        result.Description = StatusText(status);
    result.Upo = GatewayXmlText(doc.get(), "upo").trimmed();
    LogInfo(Format("Bramka e-Deklaracje: %s - stan %d: %s", operation, status, result.Description));
    return result;
}

// A document without a reference number could not be asked about later, so such an answer counts
// as a refusal, whatever its status.
TEDeclarationResult TEDeclarationGateway::Send(const QString& operation, const QString& body)
{
    TEDeclarationResult result = Call(operation, body);
    if (result.ReferenceId.isEmpty())
        throw EEDeclarationError(QStringLiteral("Bramka e-Deklaracje nie przyjęła dokumentu: ") + result.Description);
    return result;
}

TEDeclarationResult TEDeclarationGateway::SendWithAuthData(const QString& xml, const TJpkAuthData& authData)
{
    // The data is inserted before encoding, so the gateway receives one complete document. Base64
    // has no characters that XML would need escaped.
    const QString document = WithAuthData(xml, authData);
    return Send(QStringLiteral("sendUnsignDocument"),
                QStringLiteral("<xsd:sendUnsignDocumentRequest><xsd:document>") +
                    EncodeBase64(document.toUtf8()) +
                    QStringLiteral("</xsd:document><xsd:language>pl</xsd:language><xsd:signatureType>PIT</xsd:signatureType>"
                                   "</xsd:sendUnsignDocumentRequest>"));
}

TEDeclarationResult TEDeclarationGateway::SendSigned(const QString& signedXml)
{
    // Only the presence of the XML signature namespace is tested, which stops an unsigned
    // declaration from being posted by mistake; the signature is not verified here.
    if (!signedXml.contains(QStringLiteral("http://www.w3.org/2000/09/xmldsig#")))
        throw EEDeclarationError(QStringLiteral("Dokument nie zawiera podpisu elektronicznego."));
    return Send(QStringLiteral("sendDocument"), QStringLiteral("<xsd:sendDocument><xsd:document>") +
                                                    EncodeBase64(signedXml.toUtf8()) +
                                                    QStringLiteral("</xsd:document></xsd:sendDocument>"));
}

TEDeclarationResult TEDeclarationGateway::RequestUpo(const QString& referenceId)
{
    const QString reference = referenceId.trimmed();
    if (reference.isEmpty())
        throw EEDeclarationError(QStringLiteral("Brak numeru referencyjnego dokumentu."));
    TEDeclarationResult result =
        Call(QStringLiteral("requestUPO"), QStringLiteral("<xsd:requestUPO><xsd:refId>") + XmlEscape(reference) +
                                               QStringLiteral("</xsd:refId><xsd:language>pl</xsd:language></xsd:requestUPO>"));
    // The result carries the number that was asked about, whether or not the answer repeats it.
    result.ReferenceId = reference;
    return result;
}

QString SignEDeclarationXades(const QString& xml, const IKsefSignerPtr& signer, const QDateTime& signingTimeUtc)
{
    // The null test must come first, as the second operand already uses the signer.
    if (!signer || !signer->Certificate().HasPrivateKey)
        throw EEDeclarationError(QStringLiteral("Podpis deklaracji wymaga certyfikatu z kluczem prywatnym."));
    if (XadesSignatureMethod(signer->Certificate()).isEmpty())
        throw EEDeclarationError(QStringLiteral("Certyfikat podpisu musi mieć klucz RSA lub ECDSA."));
    QByteArray canonical;
    try {
        // The signature is made over the canonical text. A document that cannot be read raises
        // EArgumentError, which is turned into the gateway's own error type so that callers meet
        // the same one as for a bad certificate.
        canonical = CanonicalXml(StripUtf8Bom(xml).toUtf8());
    } catch (const EArgumentError& e) {
        throw EEDeclarationError(e.Message());
    }
    return XadesSignEnveloping(QString::fromUtf8(canonical), QStringLiteral("Dokument"), signer, signingTimeUtc);
}

} // namespace vendaro
