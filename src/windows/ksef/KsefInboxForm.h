#pragma once
// The window "Faktury z KSeF": what the KSeF inbox holds for the chosen
// company and one KSeF environment, a download from KSeF on a worker thread
// with its progress, the move of downloaded invoices into purchases and
// sales, skipping, and the clearing of the download history.
#include "ksef/background/KsefAutoSend.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/products/PurchaseProducts.h"
#include "ui/framework/AppCodeForm.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace vendaro {

class TAppDateEdit;
template <class TRecord>
class TGridBinding;

using TKsefSourceFactory = std::function<IKsefInvoiceSourcePtr()>;
using TKsefOpenDocumentFunc = std::function<bool(TKsefInboxKind kind, int documentId)>;

// The lines of the purchases moved in from KSeF, against the product catalogue.
struct TKsefProductPlan {
    TPurchaseInvoices Originals;
    TPurchaseInvoices Invoices; // working copies, at the same index, whose lines receive product links
    TProductArray Products;
    int Linked = 0;
    TPurchaseProductCandidates Candidates;
};

class TfrmKsefInbox : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmKsefInbox(QWidget* owner = nullptr);
    ~TfrmKsefInbox() override;

    // The repository is shared with a running download's completion; EArgumentNilError without it.
    void Initialize(std::shared_ptr<TKsefInboxRepository> repository, const QString& companyCaption,
                    const QString& login, bool canEdit, bool isAdministrator, const QString& environmentCode,
                    TKsefSourceFactory sourceFactory, const QDate& defaultFrom);
    void SetCanReceive(bool value);
    void SetOnOpenDocument(TKsefOpenDocumentFunc open);
    std::function<void()> OnTransferred;
    // True while the main window's automatic download runs.
    std::function<bool()> BackgroundBusy;
    bool RunInBackground = true;

    void LoadItems(int selectId = 0);
    int SelectedIndex() const;
    void UpdateButtons();
    void UpdateSyncInfo();
    bool Sync();
    bool ImportAll();
    bool SkipSelected(bool ask = true);
    bool ClearHistory(bool ask = true);
    bool OpenSelectedDocument();
    // The purchases the window links to the product catalogue ("Pozycje do kartoteki").
    void SetPurchaseRepository(std::shared_ptr<TPurchaseRepository> repository);
    TKsefProductPlan CollectProducts();
    bool AddProducts(TKsefProductPlan& plan, bool addNew);
    bool LinkProducts();
    // Asks a yes/no question (tests answer it); empty: the program's dialog.
    std::function<bool(const QString& text)> OnConfirmProducts;
    void RefreshAfterBackground(const QString& text);

    bool Busy() const { return FBusy; }
    const TKsefInboxItems& Items() const { return FItems; }
    const TKsefInboxItems& Shown() const { return FShown; }
    QTableView* View() const { return FView; }
    QLabel* SyncInfo() const { return FSyncInfo; }
    QLabel* ResultInfo() const { return FResultInfo; }
    QProgressBar* Progress() const { return FProgress; }
    QString ProgressStep() const { return FProgressStep; }
    QTimer* ProgressTimer() const { return FProgressTimer; }
    QComboBox* KindFilter() const { return FKindFilter; }
    TAppDateEdit* DateFromEdit() const { return FDateFrom; }
    QPushButton* SyncButton() const { return FSyncButton; }
    QPushButton* ImportButton() const { return FImportButton; }
    QPushButton* SkipButton() const { return FSkipButton; }
    QPushButton* PreviewButton() const { return FPreviewButton; }
    QPushButton* PdfButton() const { return FPdfButton; }
    QPushButton* OpenDocumentButton() const { return FOpenDocumentButton; }
    QPushButton* ContractorsButton() const { return FContractorsButton; }
    QPushButton* ProductsButton() const { return FProductsButton; }
    QPushButton* SuppliersButton() const { return FSuppliersButton; }
    QPushButton* ClearButton() const { return FClearButton; }

protected:
    bool CanClose() override;

private:
    void ShowResult(const QString& text, bool isError);
    void ShowProgress(const QString& step, int done, int planned);
    void HideProgress();
    void UpdateElapsed();
    void SyncFinished(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch, const IKsefInvoiceSourcePtr& source);
    bool CanOpenDocument(int index) const;

    std::shared_ptr<TKsefInboxRepository> FRepository;
    QString FLogin;
    bool FCanEdit = false;
    bool FIsAdministrator = false;
    QString FEnvironmentCode;
    TKsefSourceFactory FSourceFactory;
    bool FCanReceive = false;
    bool FBusy = false;
    TKsefAutoGuardPtr FGuard;
    TKsefInboxItems FItems;
    TKsefInboxItems FShown;
    std::unique_ptr<TGridBinding<TKsefInboxItem>> FColumns;
    TKsefOpenDocumentFunc FOnOpenDocument;
    std::shared_ptr<TPurchaseRepository> FPurchases;
    QString FProgressStep;
    QDateTime FBusyStart;
    QTimer* FProgressTimer = nullptr;

    TAppDateEdit* FDateFrom = nullptr;
    QComboBox* FKindFilter = nullptr;
    QLabel* FSyncInfo = nullptr;
    QLabel* FResultInfo = nullptr;
    QProgressBar* FProgress = nullptr;
    QTableView* FView = nullptr;
    QPushButton* FSyncButton = nullptr;
    QPushButton* FImportButton = nullptr;
    QPushButton* FSkipButton = nullptr;
    QPushButton* FOpenDocumentButton = nullptr;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* FPdfButton = nullptr;
    QPushButton* FContractorsButton = nullptr;
    QPushButton* FProductsButton = nullptr;
    QPushButton* FSuppliersButton = nullptr;
    QPushButton* FClearButton = nullptr;
};

} // namespace vendaro
