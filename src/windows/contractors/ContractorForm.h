#pragma once
// The contractor's card: a new contractor or a stored one with its
// identification, addresses, VAT status, bank accounts, parent and third
// parties, payment terms and notes, and a live view of the invoice parties it
// gives. Every edit is normalised and checked at once and explained on the
// status line. Accounts and links are stored one by one as soon as their
// dialog saves, so they need a stored contractor (the card offers to save it
// first); the registry buttons run the handlers the opener lends.
#include "masterdata/company/Contractor.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/registries/ContractorRegistry.h"
#include "ui/grid/GridBinding.h"
#include "windows/contractors/BankAccountForm.h"
#include "windows/contractors/ContractorDialog.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/contractors/ContractorLinkForm.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTabWidget;
class QToolButton;

namespace vendaro {

class TAppGridView;
class TContractorCheckHistory;
class TContractorRepository;

// Replaces the bank-account dialog (account in and out, the contractor's name, the save callback).
using TBankAccountEditor =
    std::function<bool(TContractorBankAccount& account, const QString& contractorName, TBankAccountSaveFunc save)>;
// Replaces the link dialog (link in and out, candidates, the contractor's name, the save callback).
using TContractorLinkEditor = std::function<bool(TContractorLink& link, const TContractorParents& candidates,
                                                 const QString& contractorName, TContractorLinkSaveFunc save)>;

// Shows the card of a stored contractor through ContractorOpenerProvider; false for
// an id of 0 or less, or while the main window has not set the opener.
bool ShowContractorById(int contractorId);
// Marks the columns of a document list that open the contractor's card on a
// double click: their header hint, and the search icon while the opener is set.
void GridMarkPreviewColumns(QTableView* view, const QList<int>& columns);

class TfrmContractor : public TContractorDialog {
    Q_OBJECT
public:
    // The tabs, in their order.
    enum TTab { tabBasic, tabCorrespondence, tabAccounts, tabRelation, tabLinks, tabPayment, tabPreview };

    explicit TfrmContractor(QWidget* owner = nullptr);
    ~TfrmContractor() override;

    // Shows the card of the contractor (in and out) configured by the set-up;
    // true when it was saved (also when the user cancelled after a save).
    static bool Execute(TContractor& contractor, const TContractorEditorSetup& setup);

    // What an opener sets before the contractor is loaded.
    void Configure(const TContractorEditorSetup& setup);
    void LoadContractor(const TContractor& contractor);
    void SetParentCandidates(const TContractorParents& parents);
    void SetLinkCandidates(const TContractorParents& candidates);
    void FitRelationLabels();
    // Reads, checks and shows the result; false (with the focus on the field) on an error.
    bool Validate();
    // Validates, asks about a duplicate identifier and stores; true when saved.
    bool Save();

    // The controls read into the record, normalised.
    TContractor Contractor();
    const TContractorParents& ParentItems() const { return FParentItems; }
    bool WasSaved() const { return FWasSaved; }
    const TContractor& SavedContractor() const { return FSavedContractor; }
    const TValidationResult& LastValidation() const { return FLastValidation; }
    QString StatusText() const;
    // The focused row of each list; -1 when none.
    int SelectedBankAccount() const;
    int SelectedLink() const;

    TContractorRepository* Repository() const { return FRepository; }
    void SetRepository(TContractorRepository* value);
    TContractorCheckHistory* CheckHistory() const { return FCheckHistory; }
    void SetCheckHistory(TContractorCheckHistory* value) { FCheckHistory = value; }
    void SetMayManageHistory(bool value) { FMayManageHistory = value; }
    TBankAccountEditor BankAccountEditor() const { return FBankAccountEditor; }
    void SetBankAccountEditor(TBankAccountEditor value) { FBankAccountEditor = std::move(value); }
    TContractorLinkEditor LinkEditor() const { return FLinkEditor; }
    void SetLinkEditor(TContractorLinkEditor value) { FLinkEditor = std::move(value); }
    TContractorActionEvent OnCheckVat;
    TContractorActionEvent OnFetchRegistry;
    TContractorActionEvent OnFetchAllRegistries;
    TContractorActionEvent OnCheckVies;
    TContractorSaveEvent OnSave;

    // --- actions on the lists and the registries ------------------------------------------
    bool AddBankAccount();
    bool EditBankAccount();
    bool DeleteBankAccount();
    bool SetDefaultBankAccount();
    void SelectBankAccount(int index);
    bool AddLink();
    bool EditLink();
    bool DeleteLink();
    void SelectLink(int index);
    // Edits the selected row of the grid; false when the grid is neither list.
    bool OpenGridRow(QWidget* grid);
    bool CheckVat();
    bool FetchRegistry();
    bool FetchAllRegistries();
    bool CheckVies();
    bool EditEInvoice();
    void ShowHistory();

    // --- controls (tests) ---------------------------------------------------------------
    QTabWidget* Tabs() const { return FTabs; }
    QLineEdit* ShortNameEdit() const { return edShortName; }
    QLineEdit* NameEdit() const { return edName; }
    QComboBox* TaxIdTypeCombo() const { return cbTaxIdType; }
    QComboBox* TaxIdCountryCombo() const { return cbTaxIdCountry; }
    QLineEdit* TaxIdEdit() const { return edTaxId; }
    QToolButton* RegistryButton() const { return btnRegistry; }
    QPushButton* ViesButton() const { return btnVies; }
    QLineEdit* RegonEdit() const { return edRegon; }
    QLineEdit* EoriEdit() const { return edEori; }
    QComboBox* CountryCombo() const { return cbCountry; }
    QLineEdit* AddressLine1Edit() const { return edAddressLine1; }
    QLineEdit* AddressLine2Edit() const { return edAddressLine2; }
    QLineEdit* EmailEdit() const { return edEmail; }
    QLineEdit* DocumentEmailEdit() const { return FDocumentEmail; }
    QLineEdit* PhoneEdit() const { return edPhone; }
    QLabel* VatStatusLabel() const { return lblVatStatus; }
    QLabel* VatBadgeLabel() const { return lblVatBadge; }
    QPushButton* CheckVatButton() const { return btnCheckVat; }
    QCheckBox* ActiveCheck() const { return chkActive; }
    QCheckBox* RelatedPartyCheck() const { return FRelatedParty; }
    QCheckBox* CorrespondenceCheck() const { return chkCorrespondence; }
    QLineEdit* CorrLine1Edit() const { return edCorrLine1; }
    TAppGridView* AccountsGrid() const { return grdAccounts; }
    QPushButton* AccountAddButton() const { return btnAccountAdd; }
    QPushButton* AccountEditButton() const { return btnAccountEdit; }
    QPushButton* AccountDeleteButton() const { return btnAccountDelete; }
    QPushButton* AccountDefaultButton() const { return btnAccountDefault; }
    QLabel* AccountHintLabel() const { return lblAccountHint; }
    QComboBox* RelationCombo() const { return cbRelation; }
    QComboBox* ParentCombo() const { return cbParent; }
    QLabel* RelationBuyerLabel() const { return lblRelationBuyer; }
    QLabel* RelationRecipientLabel() const { return lblRelationRecipient; }
    QLabel* RelationNoteLabel() const { return lblRelationNote; }
    QLabel* RelationWhenLabel() const { return lblRelationWhen; }
    TAppGridView* LinksGrid() const { return grdLinks; }
    QPushButton* LinkAddButton() const { return btnLinkAdd; }
    QPushButton* LinkEditButton() const { return btnLinkEdit; }
    QPushButton* LinkDeleteButton() const { return btnLinkDelete; }
    QComboBox* PaymentMethodCombo() const { return cbPaymentMethod; }
    QSpinBox* PaymentDaysEdit() const { return sePaymentDays; }
    QComboBox* PriceListCombo() const { return FPriceList; }
    QPushButton* EInvoiceButton() const { return FEInvoiceButton; }
    QPlainTextEdit* NotesMemo() const { return mmNotes; }
    QPlainTextEdit* PreviewMemo() const { return mmXml; }
    QPushButton* HistoryButton() const { return FHistoryButton; }
    QPushButton* SaveButton() const { return btnSave; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ThemeChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildBasicTab(TAppGroup* tabs);
    void BuildRegistryButton();
    void BuildCorrespondenceTab(TAppGroup* tabs);
    void BuildAccountsTab(TAppGroup* tabs);
    void BuildRelationTab(TAppGroup* tabs);
    void BuildLinksTab(TAppGroup* tabs);
    void BuildPaymentTab(TAppGroup* tabs);
    void BuildPreviewTab(TAppGroup* tabs);
    // A row of a vertical group holding several controls, with the caption in the group's caption column.
    TAppGroup* AddRow(TAppGroup* group, const QString& caption, QLabel** captionLabel = nullptr);

    void EditorChange(QObject* sender);
    void EditorExit(QLineEdit* edit);
    bool HandleVatPrefix();
    void ReadControls();
    void LoadControls();
    void FillIdCountryList(TTaxIdType kind, const QString& code);
    static void SelectCountry(QComboBox* combo, const QString& code);
    void UpdateIdentifierLayout();
    void UpdateCorrespondenceEnabling();
    void RefreshHeader();
    void RefreshRelationLabels(const TContractor& contractor);
    void RebuildParentCombo();
    void FillGrids();
    void ShowValidationStatus();
    void ShowOutcome(const QString& text, TStatusKind kind);
    void GoToField(const TValidationResult& result);
    bool DuplicateCheckPassed();
    void RememberLoadedIdentifier(const TContractor& contractor);

    void UpdateButtons();
    bool EnsureStored(const QString& subject);
    void ReloadLists();
    TContractorParents EffectiveLinkCandidates() const;
    bool RunBankAccountEditor(TContractorBankAccount& account);
    bool RunLinkEditor(TContractorLink& link);
    // The shared road of the registry buttons: the checks before a handler runs, and its run.
    bool PrepareAction(const TContractorActionEvent& handler, const QString& missingText,
                       std::initializer_list<TTaxIdType> kinds, const QString& otherKindText);
    void RunHandler(const TContractorActionEvent& handler, QString& message, TStatusKind& kind);
    bool RegistryAction(const TContractorActionEvent& handler, const QString& missingText,
                        std::initializer_list<TTaxIdType> kinds, const QString& otherKindText);

    void LoadPriceLists();
    void StorePriceList();
    void RefreshEInvoiceHint();

    TContractor FContractor;
    TContractorParents FParents;
    TContractorParents FParentItems;
    TContractorParents FLinkCandidates;
    bool FLinkCandidatesSet = false;
    TContractorRepository* FRepository = nullptr;
    TBankAccountEditor FBankAccountEditor;
    TContractorLinkEditor FLinkEditor;
    bool FWasSaved = false;
    TContractor FSavedContractor;
    bool FUpdating = false;
    bool FShowValidation = false;
    TValidationResult FLastValidation;
    std::vector<int> FPriceListIds;
    int FLoadedPriceListId = 0;
    TContractorCheckHistory* FCheckHistory = nullptr;
    bool FMayManageHistory = false;
    // The identifier as loaded or last saved: the duplicate check asks about a stored contractor only when it changes.
    TTaxIdType FLoadedTaxIdType = tiNip;
    QString FLoadedTaxIdCountry;
    QString FLoadedTaxId;
    std::vector<TContractorBankAccount> FAccountRows;
    std::vector<TContractorLink> FLinkRows;
    TGridBinding<TContractorBankAccount> FAccountColumns;
    TGridBinding<TContractorLink> FLinkColumns;

    QTabWidget* FTabs = nullptr;
    QLabel* lblSource = nullptr;
    QLabel* lblVatBadge = nullptr;
    QLineEdit* edShortName = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* cbTaxIdType = nullptr;
    QComboBox* cbTaxIdCountry = nullptr;
    TAppGroup* grpIdentification = nullptr;
    QLabel* lblTaxIdCountry = nullptr;
    TAppGroup* rowTaxIdCountry = nullptr;
    TAppGroup* rowTaxId = nullptr;
    QLineEdit* edTaxId = nullptr;
    QToolButton* btnRegistry = nullptr;
    QPushButton* btnVies = nullptr;
    QLineEdit* edRegon = nullptr;
    QLineEdit* edEori = nullptr;
    QComboBox* cbCountry = nullptr;
    QLineEdit* edGln = nullptr;
    QLineEdit* edAddressLine1 = nullptr;
    QLineEdit* edAddressLine2 = nullptr;
    QLineEdit* edEmail = nullptr;
    QLineEdit* FDocumentEmail = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edCustomerNo = nullptr;
    TAppGroup* grpVatStatus = nullptr;
    QLabel* lblVatStatus = nullptr;
    QPushButton* btnCheckVat = nullptr;
    QLabel* lblVatDate = nullptr;
    QLabel* lblVatRequestId = nullptr;
    QLabel* lblSourceInfo = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    QCheckBox* chkActive = nullptr;
    QCheckBox* FRelatedParty = nullptr;
    QCheckBox* chkCorrespondence = nullptr;
    QComboBox* cbCorrCountry = nullptr;
    QLineEdit* edCorrLine1 = nullptr;
    QLineEdit* edCorrLine2 = nullptr;
    QLineEdit* edCorrGln = nullptr;
    QPushButton* btnAccountAdd = nullptr;
    QPushButton* btnAccountEdit = nullptr;
    QPushButton* btnAccountDelete = nullptr;
    QPushButton* btnAccountDefault = nullptr;
    TAppGridView* grdAccounts = nullptr;
    QLabel* lblAccountHint = nullptr;
    QComboBox* cbRelation = nullptr;
    QComboBox* cbParent = nullptr;
    QLabel* lblRelationBuyer = nullptr;
    QLabel* lblRelationRecipient = nullptr;
    QLabel* lblRelationNote = nullptr;
    QLabel* lblRelationWhen = nullptr;
    QPushButton* btnLinkAdd = nullptr;
    QPushButton* btnLinkEdit = nullptr;
    QPushButton* btnLinkDelete = nullptr;
    TAppGridView* grdLinks = nullptr;
    QLabel* lblLinkHint = nullptr;
    QComboBox* cbPaymentMethod = nullptr;
    QSpinBox* sePaymentDays = nullptr;
    QComboBox* FPriceList = nullptr;
    QPushButton* FEInvoiceButton = nullptr;
    QPlainTextEdit* mmNotes = nullptr;
    QPlainTextEdit* mmXml = nullptr;
    QPushButton* FHistoryButton = nullptr;
    QPushButton* btnSave = nullptr;
};

} // namespace vendaro
