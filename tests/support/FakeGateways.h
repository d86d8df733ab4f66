#pragma once
// Fakes of the ministry's JPK upload gateway and e-Declarations gateway on
// 127.0.0.1, for the tests of the gateway clients and of the work built on them.
//
// The JPK fake holds a test RSA key and its certificate (the "gateway
// certificate"), unwraps the AES key of InitUpload, verifies the XAdES
// signature with libxmlsec1 or decrypts AuthData and validates it against
// SIG-2008_v2-0.xsd, takes the parts, decrypts, joins and unzips them and
// checks length, MD5 and SHA-256 against InitUpload; Status answers 120, then
// 200 with a UPO (or the first problem found as 4xx; an upload never finished
// as expired, 400).
//
// The e-Declarations fake answers GateService's SOAP calls: sendDocument
// (signature verified), sendUnsignDocument (DaneAutoryzujace the root's last
// child, valid against SIG-2008), requestUPO.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace vendaro::test {

class TFakeJpkGateway {
public:
    // `sigSchemaFile`: the path of SIG-2008_v2-0.xsd.
    explicit TFakeJpkGateway(const QString& sigSchemaFile);
    ~TFakeJpkGateway();

    QString BaseUrl() const;
    QByteArray CertificateDer() const;

    // Faults: extra (or fewer) upload addresses, a name of no part, a status for the part PUTs.
    int AddressCountDelta = 0;
    bool UnknownPartName = false;
    int PartStatus = 201;
    // The part PUTs get no answer until the fake ends: an upload that stops
    // after InitUpload, as when the program is killed.
    bool HoldParts = false;
    // Whether a held PUT arrived within a minute.
    bool WaitForHeldPart() const;

    // What the last upload showed.
    QString LastProblem() const;      // empty when everything checked
    QByteArray LastFile() const;      // the unzipped document
    bool LastSigned() const;
    QString LastAuthNip() const;
    int PutCount() const;
    QString LastReference() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

class TFakeEDeclarationGateway {
public:
    explicit TFakeEDeclarationGateway(const QString& sigSchemaFile);
    ~TFakeEDeclarationGateway();

    QString Url() const;

    // A scripted answer for the next call (HTTP status and body); empty: the fake's own.
    void Answer(int httpStatus, const std::string& body);
    QString LastOperation() const;
    QString LastProblem() const;
    QByteArray LastDocument() const;
    QString LastSoapAction() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace vendaro::test
