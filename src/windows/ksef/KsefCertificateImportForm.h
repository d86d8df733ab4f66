/*
 * Declares the window that imports a certificate with its key, and the result it hands back. A
 * caller either uses the static Execute, which reports success as a bool and fills the result it
 * was given, or creates the form and drives the Pick and Import methods itself, reading the
 * outcome through Imported and ImportResult. Two replaceable function members cover the container
 * check and the file choice.
 */
#pragma once
// Loads a KSeF certificate and its private key from the files the taxpayer got
// from KSeF: certificate and key files, one .pem file, or a PFX/P12 container.
#include "ksef/certificates/KsefCertificateManager.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

struct TKsefCertificateImportResult {
    TKsefCertificateType Purpose = kctAuthentication;
    QString SerialNumber;
    QString Summary;
    QString Notice;
    // Joins with one space only when there is a notice: "A" and "B" give "A B", while an empty
    // notice gives "A" with no trailing space.
    QString FullText() const { return Notice.isEmpty() ? Summary : Summary + u' ' + Notice; }
};

using TKsefPfxCheckFunc = std::function<bool(const QString& fileName)>;
using TKsefPickFileFunc = std::function<QString(const QString& title, const QString& proposed, const QString& filter)>;

class TfrmKsefCertificateImport : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmKsefCertificateImport(QWidget* owner, TKsefCertificateManager* manager, const TCompany& company,
                              TKsefEnvironment environment, const QString& user);

    static bool Execute(TKsefCertificateManager* manager, const TCompany& company, TKsefEnvironment environment,
                        const QString& user, TKsefCertificateImportResult& result);
    static bool IsPfxExtension(const QString& fileName);

    bool PickCertificateFile();
    bool PickKeyFile();
    bool Import();

    QLineEdit* CertificateFileEdit() const { return FCertificateFile; }
    QPushButton* CertificateButton() const { return FCertificateButton; }
    QLineEdit* KeyFileEdit() const { return FKeyFile; }
    QPushButton* KeyButton() const { return FKeyButton; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QLabel* FilesInfoLabel() const { return FFilesInfo; }
    QPushButton* ImportButton() const { return FImportButton; }
    bool Imported() const { return FImported; }
    const TKsefCertificateImportResult& ImportResult() const { return FResult; }
    TKsefPfxCheckFunc PfxCheck;
    TKsefPickFileFunc PickOpenFile; // the open-file dialog; tests answer it

protected:
    QWidget* InitialFocusControl() const override;

private:
    void UpdateKeyFields(bool container);

    // A plain pointer, while the company below is a copy: the manager has to live as long as the
    // form may use it, and later changes to the caller's company do not reach the form.
    TKsefCertificateManager* FManager;
    TCompany FCompany;
    TKsefEnvironment FEnvironment;
    QString FUser;
    QLineEdit* FCertificateFile = nullptr;
    QPushButton* FCertificateButton = nullptr;
    QLineEdit* FKeyFile = nullptr;
    QPushButton* FKeyButton = nullptr;
    QLineEdit* FPassword = nullptr;
    QLabel* FFilesInfo = nullptr;
    QPushButton* FImportButton = nullptr;
    TKsefCertificateImportResult FResult;
    // Check this before reading FResult, whose Purpose already holds kctAuthentication before any
    // import.
    bool FImported = false;
};

} // namespace vendaro
