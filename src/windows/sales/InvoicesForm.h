#pragma once
// "Faktury sprzedaży": every sales invoice of the company (drafts, issued,
// cancelled and registered outside invoices) with its KSeF state and payments,
// the date bar and search, and the actions on an invoice: new, edit, copy,
// correction, issue, delete, unfinished drafts, print, PDF, e-mail, payments,
// footer and the KSeF send, refresh, offline and UPO actions.
#include "core/drafts/DocumentDefinition.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridLoad.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoicePaymentsForm.h"
#include "windows/sales/InvoicesKsef.h"

#include <QComboBox>  // the editor header keeps guarded combo boxes
#include <atomic>
#include <memory>

namespace vendaro {

class TAppDateRangeFilter;
class TAppFormPool;
class TAppGridSearch;
class TContractorRepository;
class TDbConnection;
class TDocumentDrafts;
class TInvoiceDraftDefinition;
template <class TRecord>
class TGridBinding;

using TInvoiceDraftEditorFunc =
    std::function<TInvoiceFormOutcome(const TDocumentDraftInfo& info, bool restored, int& savedId)>;
using TInvoiceViewerProc = std::function<void(const TInvoice& invoice)>;
using TInvoicePrinterProc = std::function<void(const TInvoice& invoice)>;
using TInvoicePaymentsEditorFunc = std::function<bool(const TInvoiceListItem& item)>;
using TInvoicePdfFileFunc = std::function<QString(const TInvoice& invoice)>;
using TInvoiceUpoFileFunc = std::function<QString(const QString& number)>;
using TKsefOfflineChooseFunc =
    std::function<bool(const TInvoiceListItem& item, TKsefOfflineReason& reason, QDate& endDate)>;
using TKsefOfflineEndFunc = std::function<bool(TKsefOfflineReason& reason, QDate& endDate)>;
// A program question: true for Yes.
using TInvoicesConfirmFunc =
    std::function<bool(const QString& question, const QString& title, bool defaultYes, const QString& yesCaption)>;
// The question about an own unfinished edit: mrYes (restore), mrNo (start again) or mrCancel.
using TInvoicesRestoreFunc = std::function<int(const QString& question)>;
// That question as the program asks it: "Przywróć zmiany", "Zacznij od nowa", Cancel.
int AskRestoreUnfinishedEdit(const QString& question);

// Shared with a background KSeF send: Alive turns false when the window goes.
struct TInvoicesFormGuard {
    std::atomic<bool> Alive{true};
};

class TfrmInvoices : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository. Does not load the list.
    TfrmInvoices(QWidget* owner, TInvoiceRepository* repository, TContractorRepository* contractors,
                 const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit);
    ~TfrmInvoices() override;

    static void Execute(TInvoiceRepository* repository, TContractorRepository* contractors,
                        const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit);

    // Reads the list at once (the actions reload it so, to find their invoice in it).
    void LoadInvoices(int selectId);
    // Reads the list on a worker: the first screen shows at once, the whole
    // list (sorted, grouped and summed) when the reading ends. A database only
    // this connection sees is read at once.
    void LoadInvoicesInBackground();
    // A background reading (or the link of buyers beside it) has not ended yet.
    bool Loading() const { return FLoad.Running() || FLink.Running(); }
    // The rows a background reading shows before the rest: more than a screen
    // holds even on a tall monitor.
    int FirstScreenRows = 100;
    int SelectedIndex() const;
    void EnableKsef(IInvoicesKsefOutboxPtr outbox, const QString& environmentCode, TInvoicesKsefGatewayFactory gatewayFactory);
    void EnableEmail(IInvoiceEmailPtr email);
    static QString KsefColumnText(const TInvoiceListItem& item, const QDate& today);

    // Document and draft actions.
    bool NewInvoice(TInvoiceKind kind);
    bool NewExternalInvoice(TInvoiceKind kind);
    bool EditInvoice(int index);
    bool EditInvoiceById(int id);
    bool CopyInvoice(int index);
    bool CorrectInvoice(int index);
    bool IssueInvoice(int index);
    bool DeleteInvoice(int index);
    bool OpenDraft(const TDocumentDraftInfo& info, bool restored);
    void ShowPendingDrafts();
    static bool ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                            const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info);
    static void DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                             const TDocumentDraftInfo& info);
    static QString DocumentTypeName(const QString& documentType);

    // Print, PDF, e-mail, payments, footer, contractor.
    bool PrintInvoice(int index);
    bool SaveInvoicePdf(int index, const QString& fileName = QString());
    bool SendInvoiceEmail(int index);
    bool ShowPayments(int index);
    bool EditFooter();
    bool OpenContractor(int index);

    // KSeF.
    bool SendToKsef(const QList<int>& invoiceIds = {});
    bool RefreshKsef();
    bool IssueKsefOffline(int index, TKsefOfflineReason reason, const QDate& endDate);
    bool UndoOutsideKsef(int index);
    bool SetKsefOfflineEnd(TKsefOfflineReason reason, const QDate& endDate);
    bool SaveKsefUpo(int index, const QString& fileName = QString());
    QList<int> PendingKsefIds() const;
    int ProcessingKsefCount() const;
    int AcceptedKsefCount() const;
    bool HasOfflineAwaitingEnd() const;
    static bool CanIssueOffline(const TInvoiceListItem& item);

    const TInvoiceListItems& Items() const { return FItems; }
    const TInvoiceListItems& AllItems() const { return FAllItems; }
    TAppDateRangeFilter* DateFilter() const { return FDates; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    TAppGridView* View() const { return FView; }
    TInvoiceDraftDefinition* Definition() const { return FDefinition.get(); }
    TDocumentDrafts* Drafts() const { return FDrafts.get(); }
    TAppFormPool* FormPool() const { return FFormPool; }
    TAppFormPool* ViewPool() const { return FViewPool; }
    bool Busy() const { return FBusy; }
    bool CanSend() const { return FCanSend; }
    void SetCanSend(bool value);
    bool RunInBackground = true;

    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* ExternalButton() const { return FExternalButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* CopyButton() const { return FCopyButton; }
    QPushButton* CorrectionButton() const { return FCorrectionButton; }
    QPushButton* RecurringButton() const { return FRecurringButton; }
    QPushButton* IssueButton() const { return FIssueButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* PendingButton() const { return FPendingButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* PdfButton() const { return FPdfButton; }
    QPushButton* EmailButton() const { return FEmailButton; }
    QPushButton* MailSettingsButton() const { return FMailSettingsButton; }
    QPushButton* FooterButton() const { return FFooterButton; }
    QPushButton* PaymentsButton() const { return FPaymentsButton; }
    QPushButton* KsefSendButton() const { return FKsefSendButton; }
    QPushButton* KsefRefreshButton() const { return FKsefRefreshButton; }
    QPushButton* KsefOfflineButton() const { return FKsefOfflineButton; }
    QPushButton* KsefOfflineEndButton() const { return FKsefOfflineEndButton; }
    QPushButton* KsefUpoButton() const { return FKsefUpoButton; }

    TInvoiceDraftEditorFunc DraftEditor;
    TInvoiceViewerProc Viewer;
    TInvoicePrinterProc Printer;
    TInvoicePaymentsEditorFunc PaymentsEditor;
    TInvoicePdfFileFunc PdfFile;
    TInvoiceUpoFileFunc UpoFile;
    TKsefOfflineChooseFunc OfflineChooser;
    TKsefOfflineEndFunc OfflineEndChooser;
    std::function<bool(int invoiceId)> RecurringEditor;  // empty: the button is hidden
    // Shows a contractor's card without the right to change it; false when it did not.
    std::function<bool(int contractorId)> ContractorPreview;
    TInvoicePaymentCheckFunc PaymentCheck;
    TInvoicePaymentsChangedFunc OnPaymentsChanged;
    std::function<void()> OnKsefChanged;
    std::function<bool(const TCompany&, bool canEdit)> FooterEditor;
    TInvoicesConfirmFunc Confirm;
    TInvoicesRestoreFunc AskRestore;

    void UpdateButtons();

protected:
    bool CanClose() override;
    QWidget* InitialFocusControl() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InstallDefaultHooks();
    void BuildDocumentButtons();
    void BuildOutputButtons();
    void BuildList();
    bool PassesDateFilter(const TInvoiceListItem& item) const;
    void LinkBuyers();
    void ReadInBackground(bool firstScreen);
    void RowsLoaded(int focusId);
    void DateFilterChanged();
    void FillGrid(int focusId);
    bool Row(int index, TInvoiceListItem& item) const;
    bool OpenForEdit(const TInvoiceListItem& item);
    // Starts a draft and opens it; draft, invoice and company errors go to the status line.
    bool StartDraft(const std::function<TDocumentDraftInfo()>& begin);
    bool HasOpenDraft(int invoiceId);
    bool RunKsef(const TInvoicesKsefPlan& plan, const IInvoicesKsefGatewayPtr& gateway);
    void ApplyKsefResults(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                          const IInvoicesKsefGatewayPtr& gateway, const QString& workerError);
    void IssueClicked();
    void DeleteClicked();
    // What the user can do after a send that left invoices behind.
    QString KsefNextStepText() const;
    void KsefSendClicked();
    void KsefOfflineClicked();
    void KsefOfflineEndClicked();
    void DoubleClicked();

    TInvoiceRepository* FRepository;
    TContractorRepository* FContractors;
    TDocumentDraftOwner FDraftOwner;
    TCompany FCompany;
    bool FCanEdit;
    std::unique_ptr<TInvoiceDraftDefinition> FDefinition;
    std::unique_ptr<TDocumentDrafts> FDrafts;
    TInvoiceListItems FAllItems;
    TInvoiceListItems FItems;
    std::unique_ptr<TGridBinding<TInvoiceListItem>> FColumns;
    TGridLoad FLoad;
    TGridLoad FLink;
    QDate FToday;  // of the KSeF column's deadlines, taken at each fill
    TAppDateRangeFilter* FDates = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    bool FLoading = false;
    bool FBuyersLinked = false;
    TAppGridView* FView = nullptr;
    TAppFormPool* FFormPool = nullptr;
    TAppFormPool* FViewPool = nullptr;
    IInvoicesKsefOutboxPtr FKsefOutbox;
    QString FKsefEnvironment;
    TInvoicesKsefGatewayFactory FKsefGateway;
    bool FCanSend = false;
    bool FBusy = false;
    std::shared_ptr<TInvoicesFormGuard> FGuard;
    IInvoiceEmailPtr FEmail;

    QPushButton* FNewButton = nullptr;
    QPushButton* FExternalButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FCopyButton = nullptr;
    QPushButton* FCorrectionButton = nullptr;
    QPushButton* FRecurringButton = nullptr;
    QPushButton* FIssueButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FPendingButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FPdfButton = nullptr;
    QPushButton* FEmailButton = nullptr;
    QPushButton* FMailSettingsButton = nullptr;
    QPushButton* FFooterButton = nullptr;
    QPushButton* FPaymentsButton = nullptr;
    QPushButton* FKsefSendButton = nullptr;
    QPushButton* FKsefRefreshButton = nullptr;
    QPushButton* FKsefOfflineButton = nullptr;
    QPushButton* FKsefOfflineEndButton = nullptr;
    QPushButton* FKsefUpoButton = nullptr;
};

} // namespace vendaro
