#pragma once
// What the tests of the return services share: a schema store on the test's
// database holding permissive STAND-IN schemas (the official form XSDs are not
// in the program's tree), published to the form-version check; a transport
// that sends every call to the fake e-Declarations gateway on 127.0.0.1 and
// notes the address the program meant; a signer that counts its uses.
#include "core/schemas/ModuleSchemaSlots.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "gateways/EDeclarationGateway.h"
#include "support/FakeGateways.h"

#include <QRegularExpression>

namespace vendaro::test {

inline const QString kSigSchema = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/SIG-2008_v2-0.xsd");

// A STAND-IN for an official form schema: any content under the root
// "Deklaracja" of the namespace. Only for tests; it checks nothing but the root.
inline TXmlSchemaFile StandInFormSchema(const QString& fileName, const QString& structure, const QString& code,
                                        const QString& ns, const QDate& from, const QDate& to)
{
    TXmlSchemaFile f;
    f.FileName = fileName;
    f.Structure = structure;
    f.Code = code;
    f.Namespace = ns;
    f.ValidFrom = from;
    f.ValidTo = to;
    f.Content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!-- STAND-IN for tests, not the official schema -->\n"
                               "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"") +
                ns +
                QStringLiteral("\" elementFormDefault=\"qualified\">"
                               "<xsd:element name=\"Deklaracja\"><xsd:complexType><xsd:sequence>"
                               "<xsd:any processContents=\"skip\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
                               "</xsd:sequence><xsd:anyAttribute processContents=\"skip\"/></xsd:complexType>"
                               "</xsd:element></xsd:schema>");
    return f;
}

// The store of the test with its stand-ins, published while it lives.
class TStandInSchemas {
public:
    TStandInSchemas(TDbConnection& connection, const TXmlSchemaFiles& files, const QString& cacheDir)
        : Store(&connection), Validator(&Store, cacheDir)
    {
        Store.CreateSchema();
        Store.AddMissing(files);
        FillModuleSchemaSlots(&Store);
    }
    ~TStandInSchemas() { ClearModuleSchemaSlots(); }

    TXmlSchemaRepository Store;
    TXmlSchemaValidator Validator;
};

// Every call goes to the fake; the address the program asked for is kept.
class TFakeAddressTransport : public IEDeclarationTransport {
public:
    explicit TFakeAddressTransport(QString url) : FUrl(std::move(url)) {}
    TEDeclarationHttpAnswer Post(const QString& url, const QString& soapAction, const QByteArray& envelope) override
    {
        Urls << url;
        TEDeclarationHttpAnswer answer = DefaultEDeclarationTransport()->Post(FUrl, soapAction, envelope);
        static const QRegularExpression ref(QStringLiteral("<refId>([^<]*)</refId>"));
        const auto m = ref.match(QString::fromUtf8(answer.Body));
        if (m.hasMatch())
            LastReference = m.captured(1);
        return answer;
    }
    QStringList Urls;
    QString LastReference;

private:
    QString FUrl;
};

class TCountingSigner : public IKsefSigner {
public:
    explicit TCountingSigner(IKsefSignerPtr inner) : FInner(std::move(inner)) {}
    TKsefCertificateInfo Certificate() override
    {
        ++Uses;
        return FInner->Certificate();
    }
    QByteArray SignSha256(const QByteArray& data) override
    {
        ++Uses;
        return FInner->SignSha256(data);
    }
    int Uses = 0;

private:
    IKsefSignerPtr FInner;
};

} // namespace vendaro::test
