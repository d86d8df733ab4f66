#pragma once
// The list of a company's purchase documents: a filter of issue dates, text,
// state and rejected ones; new and edit through the purchase editor, delete,
// approve and revert the selection, reject and restore. Without editing
// rights it only shows.
#include "ksef/inbox/KsefContractorImport.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/Contractor.h"
#include "purchases/approval/PurchaseApproval.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridLoad.h"
#include "windows/purchases/PurchaseForm.h"

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vendaro {

class TContractorRepository;
template <class TRecord>
class TGridBinding;

class TfrmPurchases : public TAppCodeForm {
    Q_OBJECT
public:
    // Opens the editor (in and out); true when the document was saved.
    using TEditFunc = std::function<bool(TPurchaseInvoice& invoice)>;
    using TConfirmFunc = std::function<bool(const QString& question, const QString& title, const QString& yesCaption)>;
    using TReasonFunc = std::function<bool(QString& reason)>;

    explicit TfrmPurchases(QWidget* owner = nullptr);
    ~TfrmPurchases() override;

    // The repository stays the caller's (or the window's through TAppMdi::LinkObject).
    void Initialize(TPurchaseRepository* repository, const TCompany& company, const QString& login, bool canEdit,
                    const TContractors& contractors, const TVehicles& vehicles);

    TPurchaseListFilter Filter() const;
    // Reads the list at once (the actions reload it so, to find their invoice in it).
    void LoadItems(int selectId = 0);
    // Reads the list on a worker: the first screen shows at once, the whole
    // list (sorted, grouped and summed) when the reading ends. A database only
    // this connection sees is read at once.
    void LoadItemsInBackground();
    // A background reading has not ended yet.
    bool Loading() const { return FLoad.Running(); }
    // The rows a background reading shows before the rest.
    int FirstScreenRows = 100;
    // Initialize reads the list on a worker (the program's window; tests read at once).
    bool LoadInBackground = false;
    QList<int> SelectedIds() const;
    // The focused row (its whole invoice: by id through the repository).
    bool FocusedItem(TPurchaseListItem& item) const;
    bool NewInvoice();
    bool EditFocused();
    // Opens a stored document in the editor; false when it does not exist.
    bool EditInvoiceById(int id);
    int DeleteSelected();
    TPurchaseApprovalResult ApproveSelected();
    TPurchaseApprovalResult RevertSelected();
    int RejectSelected();
    int RestoreSelected();
    // Suppliers of the purchases without a contractor linked to the register,
    // new contractors made for the rest; only with a contractor repository.
    void SetContractorRepository(TContractorRepository* repository);
    bool LinkSuppliers();
    // The result of a batch as one status line.
    static QString ApprovalResultText(const TPurchaseApprovalResult& result, bool approving);

    const TPurchaseListItems& Items() const { return FItems; }
    bool CanEdit() const { return FCanEdit; }
    QTableView* View() const { return FView; }
    TAppDateEdit* DateFromEdit() const { return edFrom; }
    TAppDateEdit* DateToEdit() const { return edTo; }
    QLineEdit* TextEdit() const { return edText; }
    QComboBox* StateCombo() const { return cbState; }
    QCheckBox* RejectedCheck() const { return chkRejected; }
    QPushButton* NewButton() const { return btnNew; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* ApproveButton() const { return btnApprove; }
    QPushButton* RevertButton() const { return btnRevert; }
    QPushButton* RejectButton() const { return btnReject; }
    QPushButton* RestoreButton() const { return btnRestore; }
    QPushButton* SuppliersButton() const { return btnSuppliers; }

    // Hooks; each may be missing.
    std::function<void(int invoiceId)> FOnInvoiceRemoved;
    std::function<void(const TSupplierLinkResult& result)> FOnSuppliersLinked;
    TPurchaseEditorHooks FEditorHooks;
    // The contractors the editor offers, read when the list first opens an
    // editor rather than with every opening of the list; when set, it
    // replaces the contractors given to Initialize.
    std::function<TContractors()> FContractorSource;
    // Replaces the editor (tests); empty: TfrmPurchase::Execute with the hooks.
    TEditFunc FEditor;
    TConfirmFunc FConfirm;
    TReasonFunc FAskReason;

private:
    void UpdateButtons();
    void FillGrid(int selectId);
    bool Edit(TPurchaseInvoice& invoice);
    bool Confirm(const QString& question, const QString& title, const QString& yesCaption);

    TPurchaseRepository* FRepository = nullptr;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit = false;
    bool FLoading = false;
    TContractors FContractors;
    TVehicles FVehicles;
    TPurchaseListItems FItems;
    std::unique_ptr<TGridBinding<TPurchaseListItem>> FColumns;
    TGridLoad FLoad;

    TAppDateEdit* edFrom = nullptr;
    TAppDateEdit* edTo = nullptr;
    QLineEdit* edText = nullptr;
    QComboBox* cbState = nullptr;
    QCheckBox* chkRejected = nullptr;
    QTableView* FView = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnApprove = nullptr;
    QPushButton* btnRevert = nullptr;
    QPushButton* btnReject = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnSuppliers = nullptr;
    TContractorRepository* FContractorRepository = nullptr;
};

} // namespace vendaro
