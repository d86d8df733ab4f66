#pragma once
// The send panel that every declaration window puts in its own group: the
// gateway, the way of signing, the income of the authorisation data or the
// certificate, and Prepare, which turns the choice into a signer or a signed
// file and the phrase the window logs ("z danymi autoryzującymi (przychód ...)").
#include "base/Money.h"
#include "gateways/EDeclarationGateway.h"
#include "ksef/client/KsefCertificates.h"

#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace vendaro {

class TAppNumberEdit;

enum TEDeclarationSendMethod { esmAuthData, esmSignature, esmSignedFile };

class TEDeclarationSendControls : public QObject {
    Q_OBJECT
public:
    TEDeclarationSendControls(QWidget* window, QGroupBox* parentGroup, const QString& documentName);

    TEDeclarationEnvironment GetEnvironment() const;
    TEDeclarationSendMethod GetMethod() const;
    Money GetAuthAmount() const;
    void SetAuthAmount(Money amount);

    // The user holds the send right; false until the window says so.
    bool CanSend = false;

    // True when the send may go on. For the signature the signer of the chosen
    // certificate; for the signed file its text; `phrase` names the method.
    bool Prepare(IKsefSignerPtr& signer, QString& signedXml, QString& phrase, QString& error);

    // Replaceable for tests: the certificates offered, the signer of one, the
    // open-file question (title, filter; empty when cancelled).
    std::function<TKsefCertificateList()> CertificateProvider;
    std::function<IKsefSignerPtr(const TKsefCertificateInfo&)> SignerFactory;
    std::function<QString(const QString&, const QString&)> ChooseFile;

    QComboBox* EnvironmentBox() const { return FEnvironment; }
    QComboBox* MethodBox() const { return FMethod; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QComboBox* CertificateBox() const { return FCertificate; }
    QLabel* AmountLabel() const { return FAmountLabel; }
    QLabel* CertificateLabel() const { return FCertificateLabel; }

    // The hint of each method, shown in the window's status when it is chosen.
    static QString MethodHint(TEDeclarationSendMethod method);

signals:
    void HintChanged(const QString& hint);

private:
    void MethodChanged();
    void FillCertificates();

    QWidget* FWindow;
    QString FDocumentName;
    QComboBox* FEnvironment = nullptr;
    QComboBox* FMethod = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QComboBox* FCertificate = nullptr;
    QLabel* FAmountLabel = nullptr;
    QLabel* FCertificateLabel = nullptr;
    TKsefCertificateList FCertificates;
    bool FCertificatesFilled = false;
};

} // namespace vendaro
