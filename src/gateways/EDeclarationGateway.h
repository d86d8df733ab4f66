#pragma once
// The e-Declarations gateway (GateService, SOAP 1.1): sendDocument for a
// signed declaration, sendUnsignDocument for one with authorisation data,
// requestUPO for the status and the UPO. A gateway object holds no database
// or window and is used from one thread at a time.
#include "base/Exceptions.h"
#include "gateways/JpkGateway.h"
#include "ksef/client/KsefCertificates.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace vendaro {

VENDARO_EXCEPTION(EEDeclarationError, Exception);

enum TEDeclarationEnvironment { edeTest, edeProduction };

QString EDeclarationEnvironmentCode(TEDeclarationEnvironment environment);
TEDeclarationEnvironment EDeclarationEnvironmentFromCode(const QString& code);
QString EDeclarationGatewayAddress(TEDeclarationEnvironment environment);
// "Produkcyjne (host)" or "Testowe (host)".
QString EDeclarationEnvironmentCaption(TEDeclarationEnvironment environment);

struct TEDeclarationHttpAnswer {
    int StatusCode = 0;
    QByteArray Body;
};

// Posts a SOAP envelope with its action; raises EEDeclarationError when no
// answer came.
class IEDeclarationTransport {
public:
    virtual ~IEDeclarationTransport() = default;
    virtual TEDeclarationHttpAnswer Post(const QString& url, const QString& soapAction, const QByteArray& envelope) = 0;
};
using IEDeclarationTransportPtr = std::shared_ptr<IEDeclarationTransport>;

IEDeclarationTransportPtr DefaultEDeclarationTransport();

struct TEDeclarationResult {
    QString ReferenceId;
    int Status = 0;
    QString Description;
    QString Upo;

    bool IsAccepted() const { return Status == 200; }
    bool IsRejected() const { return Status == 100 || Status == 101 || Status == 300 || Status >= 400; }
};

class TEDeclarationGateway {
public:
    TEDeclarationGateway(TEDeclarationEnvironment environment, IEDeclarationTransportPtr transport = nullptr);
    TEDeclarationGateway(const QString& address, IEDeclarationTransportPtr transport);

    TEDeclarationResult SendWithAuthData(const QString& xml, const TJpkAuthData& authData);
    TEDeclarationResult SendSigned(const QString& signedXml);
    TEDeclarationResult RequestUpo(const QString& referenceId);

    // The gateway's text of a status code ("Kod stanu %d" for one it does not name).
    static QString StatusText(int status);
    static QString DuplicateHint(int status, bool isCorrection, const QString& subject);
    // The declaration with the authorisation data as the root's last child.
    static QString WithAuthData(const QString& xml, const TJpkAuthData& authData);

private:
    TEDeclarationResult Call(const QString& operation, const QString& body);
    TEDeclarationResult Send(const QString& operation, const QString& body);

    QString FAddress;
    IEDeclarationTransportPtr FTransport;
};

// The declaration inside an enveloping XAdES signature (object "Dokument").
QString SignEDeclarationXades(const QString& xml, const IKsefSignerPtr& signer, const QDateTime& signingTimeUtc);

} // namespace vendaro
