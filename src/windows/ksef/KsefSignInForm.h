/*
 * Declares a dialog that can be used in two ways. The static Execute and ExecuteDocument build the
 * form, initialise it, run it modally and return the outcome. The public steps can also be called
 * directly, after one of the initialisers, with the file hooks, the clock and RunInBackground
 * replaced so that no dialog or thread is involved.
 */
#pragma once
// Signs a company in to KSeF with a signature made outside the program, or
// gives the one-time signature that a KSeF certificate request needs.
#include "ksef/session/KsefService.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace vendaro {

// ksmSignIn ends with a session stored in the service; ksmDocument ends with a signed text or a
// thumbprint for the caller.
enum TKsefSignInMode { ksmSignIn, ksmDocument };

using TKsefSignInFileFunc = std::function<QString(const QString& suggestedName)>;

class TfrmKsefSignIn : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmKsefSignIn(QWidget* owner);
    ~TfrmKsefSignIn() override;

    static bool Execute(std::shared_ptr<TKsefService> service, int companyId);
    static bool ExecuteDocument(std::shared_ptr<TKsefService> service, const TKsefConnectionInfo& info,
                                const TKsefCertificateList& certificates, QString& signedXml, QString& thumbprint);

    void Initialize(std::shared_ptr<TKsefService> service, int companyId);
    void InitializeDocument(std::shared_ptr<TKsefService> service, const TKsefConnectionInfo& info,
                            const TKsefCertificateList& certificates);
    // The steps return false when they are refused or cancelled. With RunInBackground set, true
    // from a step that contacts KSeF means started, not finished.
    bool PrepareDocument(const QString& fileName);
    bool CompleteSignIn(const QString& fileName);
    bool SelectStoreCertificate(int index);

    // "KSeF_uwierzytelnienie_<NIP>.xml"
    QString DefaultFileName() const;
    bool Busy() const { return FBusy; }
    bool SignedIn() const { return FSignedIn; }
    bool Prepared() const { return FPrepared; }
    QString SignedXml() const { return FSignedXml; }
    QString Thumbprint() const { return FThumbprint; }
    QLabel* StepInfoLabel() const { return FStepInfo; }
    QPushButton* PrepareButton() const { return FPrepareButton; }
    QPushButton* CompleteButton() const { return FCompleteButton; }

    // When false, the work runs inside the call and the flags are final on return.
    bool RunInBackground = true;
    // Both return the chosen path, or an empty string for a cancel.
    TKsefSignInFileFunc SaveFile;
    TKsefSignInFileFunc OpenFile;
    std::function<QDateTime()> Clock; // local time; empty: the program's clock

protected:
    bool CanClose() override;

private:
    using TWork = std::function<std::shared_ptr<void>()>;
    using TCompletion = std::function<void(const std::shared_ptr<void>& result, const QString& error)>;
    void Run(TWork work, TCompletion completion);
    void UpdateControls();
    QString StepsText(const QString& third) const;

    std::shared_ptr<TKsefService> FService;
    TKsefConnectionInfo FInfo;
    TKsefSignInMode FMode = ksmSignIn;
    bool FBusy = false;
    // In document mode this means that a signature or certificate was obtained, not that a session
    // exists.
    bool FSignedIn = false;
    bool FPrepared = false;
    // Filled only in document mode.
    QString FSignedXml;
    QString FThumbprint;
    // Same order as the items of FCertificate, so one index serves both.
    TKsefCertificateList FCertificates;
    QLabel* FDescription = nullptr;
    TAppGroup* FStoreGroup = nullptr;
    QComboBox* FCertificate = nullptr;
    QPushButton* FStoreButton = nullptr;
    QLabel* FStoreInfo = nullptr;
    TAppGroup* FExternalGroup = nullptr;
    QLabel* FSteps = nullptr;
    QLabel* FStepInfo = nullptr;
    QPushButton* FPrepareButton = nullptr;
    QPushButton* FCompleteButton = nullptr;
};

} // namespace vendaro
