/*
 * Declares the purchase editor window and the callback types through which a caller plugs in steps
 * the window does not do itself. The document lives in FInvoice while the controls carry what the
 * user is typing. Adding, editing, deleting or splitting a line first copies EditedInvoice() into
 * FInvoice, then changes the lines there, normalizes the document and refills the grid. Payments
 * skip that path and go straight to the repository, so they need a document that already has an
 * Id. The control pointers are null until the layout is built, so building it has to precede every
 * command.
 */
#pragma once
// The modal editor of one purchase document: header, supplier, lines,
// amounts per rate, settlement and payments of a TPurchaseInvoice held in
// memory, stored through the purchase repository. Saving runs the vehicle
// check, hands a withdrawn approval to the approval service and records the
// card payment of a document paid by card.
#include "masterdata/company/Contractor.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/vehicles/PurchaseVehicleChecks.h"
#include "purchases/vehicles/Vehicle.h"
#include "stock/products/Product.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vendaro {
// A forward declaration is enough here because the header names the type only in function
// declarations. A unit that creates or reads candidates has to include
// purchases/products/PurchaseProducts.h itself.
struct TPurchaseProductCandidate;
}

namespace vendaro {

using TPurchaseLineEditorFunc = std::function<bool(TPurchaseLine& line, const TPurchaseInvoice& invoice)>;
using TPurchaseAssetCardFunc = std::function<bool(const TPurchaseInvoice& invoice, int lineIndex, int& cardId)>;
using TPurchaseContractorFunc = std::function<bool(TContractor& contractor)>;
using TPurchaseSupplierCheckFunc = std::function<QString(const TPurchaseInvoice& invoice)>;
using TPurchaseVatProportionFunc = std::function<int(int year)>;

// The year's VAT deduction proportion of a company, filled by the VAT register
// area; empty while that area is absent (the editor then offers no proportion).
using TPurchaseVatProportionFactory = std::function<TPurchaseVatProportionFunc(TDbConnection& connection, int companyId)>;
using PurchaseVatProportionProvider = TProviderKey<TPurchaseVatProportionFactory, "PurchaseVatProportion">;

// The caller's hooks of the editor; every one may be missing.
struct TPurchaseEditorHooks {
    TPurchaseContractorFunc ContractorCreator;
    // Receives the document and a zero-based line index and reports the new card through cardId.
    // Returning false and leaving cardId at 0 both count as "no card made", and the line is then
    // not linked.
    TPurchaseAssetCardFunc AssetCardCreator;
    TPurchaseSupplierCheckFunc SupplierCheck;
    TPurchaseVatProportionFunc VatProportion;
};

class TfrmPurchase : public TAppCodeForm {
    Q_OBJECT
public:
    // The repository is kept as a plain pointer and used by later commands such as AddPayment, so
    // it has to outlive the window.
    TfrmPurchase(QWidget* owner, TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                 const TContractors& contractors, const TVehicles& vehicles, const QString& login, bool canEdit);
    ~TfrmPurchase() override;

    static bool Execute(TPurchaseRepository* repository, TPurchaseInvoice& invoice, const TContractors& contractors,
                        const TVehicles& vehicles, const QString& login, bool canEdit,
                        const TPurchaseEditorHooks& hooks = {}, const QString& status = QString(),
                        bool statusIsWarning = false);

    // The kind entry of a document, and the fixed entries other windows use.
    static int KindChoiceIndex(const TPurchaseInvoice& invoice);
    // Entries 0 to 6 of KindCombo are the invoice kinds, so the flat-rate farmer documents follow
    // at 7 (invoice) and 8 (correction). An entry inserted before them shifts these numbers and
    // the two below.
    static int FlatRateFarmerIndex(bool correction) { return correction ? 8 : 7; }
    static int InternalDocumentIndex() { return 9; }
    // Has to equal kOtherIndex in PurchaseFormInternal.h and the place of the last entry added in
    // BuildDocumentGroup.
    static int OtherDocumentIndex() { return 10; }

    void AddStatus(const QString& text, bool isWarning);
    // Commands assign the result to FInvoice before they touch lines; otherwise the line editor
    // would be handed a document without the edits still sitting in the controls.
    TPurchaseInvoice EditedInvoice() const;
    // Gives -1 when no line is focused. The line commands accept that value and return false, so
    // callers can pass the result on unchecked.
    int SelectedLine() const;
    void UpdateControls();

    // Commands; true on success.
    bool AddLine();
    // The index counts from zero and is not the Position printed on the line. Without edit rights
    // the line editor still opens, but its result is dropped.
    bool EditLine(int index);
    bool DeleteLine(int index);
    bool SplitLine(int index);
    // Saves the whole document on the way, so other pending edits are stored too. The document
    // must already be stored and approved, and the line must be meant for an asset and have no
    // card yet.
    bool CreateAssetCard(int index);
    bool SelectContractor(int index);
    bool SuggestTransaction();
    bool SuggestRate(bool force);
    bool AddSupplierToContractors();
    bool SetDeductionFromVehicle();
    bool ApplyVehicleHint();
    // Links lines to the catalogue; the lines that could be added to it.
    QList<TPurchaseProductCandidate> LinkLinesToProducts();
    // Works on the FProducts list that LinkLinesToProducts loaded, so call that first and pass its
    // candidates on.
    bool AddLinesToProducts(const QList<TPurchaseProductCandidate>& candidates);
    // Writes to the repository at once, so closing the window without saving does not undo the
    // payment.
    bool AddPayment(const QDate& date, Money amount);
    bool DeleteSelectedPayment();
    bool OpenAttachments();
    bool Save();
    bool UpdateLedger(bool confirm);

    void SetLineEditor(TPurchaseLineEditorFunc editor) { FLineEditor = std::move(editor); }
    void SetContractorCreator(TPurchaseContractorFunc creator);
    void SetAssetCardCreator(TPurchaseAssetCardFunc creator);
    void SetSupplierCheck(TPurchaseSupplierCheckFunc check);
    void SetVatProportionFunc(TPurchaseVatProportionFunc func) { FVatProportionFunc = std::move(func); }
    // Asks a yes/no question (tests answer it); empty: the program's dialog.
    std::function<bool(const QString& text, const QString& title, const QString& yes)> FConfirm;

    // The document as last taken over by a command; edits still in the controls are in
    // EditedInvoice(). The reference follows FInvoice, whose content later commands replace, so
    // don't keep references to its lines across a command.
    const TPurchaseInvoice& Invoice() const { return FInvoice; }
    bool IsOtherDocument() const { return FOtherDocument; }
    bool CanEdit() const { return FCanEdit; }
    const TPurchasePayments& Payments() const { return FPayments; }
    const TContractors& Contractors() const { return FContractors; }
    const TPurchaseVatRules& VatRules() const { return FVatRules; }
    const TPurchaseVehicleHint& VehicleHint() const { return FVehicleHint; }
    const TProjectChoices& Projects() const { return FProjects; }

    QComboBox* KindCombo = nullptr;
    QCheckBox* CashMethodCheck = nullptr;
    QLineEdit* NumberEdit = nullptr;
    QLineEdit* CorrectedNumberEdit = nullptr;
    TAppDateEdit* IssueDateEdit = nullptr;
    TAppDateEdit* PurchaseDateEdit = nullptr;
    TAppDateEdit* ReceiptDateEdit = nullptr;
    QComboBox* KsefMarkerCombo = nullptr;
    QLineEdit* KsefNumberEdit = nullptr;
    QComboBox* ContractorCombo = nullptr;
    QPushButton* AddContractorButton = nullptr;
    QLineEdit* SupplierNameEdit = nullptr;
    QLineEdit* SupplierCountryEdit = nullptr;
    QLineEdit* SupplierTaxIdEdit = nullptr;
    QLabel* SupplierCheckLabel = nullptr;
    QComboBox* TransactionCombo = nullptr;
    QLabel* TransactionHintLabel = nullptr;
    QPushButton* AddLineButton = nullptr;
    QPushButton* EditLineButton = nullptr;
    QPushButton* DeleteLineButton = nullptr;
    QPushButton* SplitLineButton = nullptr;
    QPushButton* AssetCardButton = nullptr;
    QPushButton* ProductsButton = nullptr;
    QComboBox* CurrencyCombo = nullptr;
    TAppNumberEdit* RateEdit = nullptr;
    TAppGridView* LinesView = nullptr;
    TAppGridView* AmountsView = nullptr;
    // The entry order is tied to DeductionIndex: 0 is 100%, 1 is 50%, 2 is 0%.
    QComboBox* DeductionCombo = nullptr;
    QComboBox* VatPeriodCombo = nullptr;
    TAppDateEdit* DueDateEdit = nullptr;
    QComboBox* PaymentFormCombo = nullptr;
    QLabel* VatPeriodInfoLabel = nullptr;
    QComboBox* CostKindCombo = nullptr;
    QComboBox* VehicleCombo = nullptr;
    QLabel* VehicleInfoLabel = nullptr;
    QPushButton* VehicleFixButton = nullptr;
    QPushButton* VehicleHintButton = nullptr;
    QWidget* ProjectRow = nullptr;
    QComboBox* ProjectCombo = nullptr;
    QCheckBox* OwnMarkupCheck = nullptr;
    TAppNumberEdit* MarkupEdit = nullptr;
    QCheckBox* SplitPaymentCheck = nullptr;
    QCheckBox* ApprovedCheck = nullptr;
    QLineEdit* DescriptionEdit = nullptr;
    TAppGridView* PaymentsView = nullptr;
    TAppDateEdit* PaymentDateEdit = nullptr;
    TAppNumberEdit* PaymentAmountEdit = nullptr;
    QPushButton* AddPaymentButton = nullptr;
    QPushButton* DeletePaymentButton = nullptr;
    TAppElidedLabel* SummaryLabel = nullptr;
    QPushButton* AttachmentsButton = nullptr;
    QPushButton* LedgerButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QTabWidget* Tabs = nullptr;

protected:
    QWidget* InitialFocusControl() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildDocumentGroup(TAppGroup* doc);
    void BuildSupplierGroup(TAppGroup* sup);
    void BuildLinesTab(TAppGroup* tabs);
    void BuildRatesTab(TAppGroup* tabs);
    void BuildSettlementTab(TAppGroup* tabs);
    void BuildPaymentsTab(TAppGroup* tabs);
    void BuildFooter();
    void ConnectEditors();
    void LoadControls();
    void RefreshCaptions();
    void RefreshLines();
    void RefreshAmounts();
    void RefreshPayments();
    void RefreshSummary();
    void RefreshVatPeriods();
    void RunSupplierCheck();
    void RefreshVehicleHint(const TPurchaseInvoice& invoice);
    void RefreshVehicleInfo();
    void MatchDeductionToVehicle();
    void FillProjects();
    QString LineProjectText(int index) const;
    void EditorChanged(QWidget* control);
    void SyncOtherDocument(QWidget* control);
    void SetOtherDocument(bool on);
    void DateChanged();
    void ContractorChanged();
    void SupplierChanged();
    void SupplierTaxIdChanged();
    void FocusLine(int index);
    bool Ask(const QString& text, const QString& title, const QString& yes);
    bool RunLineEditor(TPurchaseLine& line);
    QString UseText(const TPurchaseLine& line) const;

    TPurchaseRepository* FRepository = nullptr;
    // Commands replace it as a whole, which ends the life of references into its Lines; code that
    // needs a line afterwards has to copy it first.
    TPurchaseInvoice FInvoice;
    TContractors FContractors;
    TVehicles FVehicles;
    QString FLogin;
    bool FCanEdit = false;
    bool FLoading = false;
    // While empty, RunLineEditor returns false, so adding, editing and splitting lines end without
    // a change.
    TPurchaseLineEditorFunc FLineEditor;
    TPurchaseVatProportionFunc FVatProportionFunc;
    TPurchaseAssetCardFunc FAssetCardCreator;
    TPurchaseContractorFunc FContractorCreator;
    TPurchaseSupplierCheckFunc FSupplierCheck;
    // Kept in the order of the rows of PaymentsView, because deleting a payment uses the focused
    // row as an index into this list.
    TPurchasePayments FPayments;
    bool FOtherDocument = false;
    int FKsefBeforeOther = 1;
    QString FKsefNumberBeforeOther;
    QString FTitleNumber;
    TPurchaseVatRules FVatRules;
    QDate FVatPeriodFirst;
    // Cards made from lines but not linked to them (line position -> card id):
    // a second card of the same line is refused while the window is open.
    QMap<int, int> FUnlinkedCards;
    QWidget* FLinesPage = nullptr;
    // Catalogue products as read by the last LinkLinesToProducts; AddLinesToProducts reuses them
    // instead of reading the catalogue again.
    std::vector<TProduct> FProducts;
    TPurchaseVehicleHint FVehicleHint;
    QString FHintXmlText;
    QString FHintSupplierKey;
    QList<int> FHintSupplierVehicles;
    TProjectChoices FProjects;
};

} // namespace vendaro
