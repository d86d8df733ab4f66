#pragma once
// The window in which a sales invoice or a pro forma is edited, saved and
// issued, and in which an issued invoice or a pro forma is viewed. In edit
// mode it never writes the invoice tables itself: every change goes at once
// into the working copy kept by the draft service, "Zapisz" commits it,
// "Wystaw" commits and issues, "Odrzuć zmiany" discards it. A caller that
// opens many invoices passes a form pool, and a closed window is then reused
// for the next opening of the same mode.
#include "core/Providers.h"
#include "core/drafts/DocumentDefinition.h"
#include "finance/transfers/Transfer.h"
#include "masterdata/company/Contractor.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/ProjectRevenues.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/sales/InvoiceLineForm.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vendaro {

class TAppFormPool;
class TContractorRepository;
class TDocumentDrafts;
class TInvoiceDraftDefinition;

// The result of an editing session.
enum TInvoiceFormOutcome { ifoNone, ifoSaved, ifoIssued, ifoDiscarded, ifoKeptDraft };

// Edits one line in place with the invoice's calculation; true when confirmed.
using TInvoiceLineEditorFunc = std::function<bool(TInvoiceLine& line, TInvoiceCalculation calculation)>;

// --- hook slots of the invoice window, filled by other modules (empty until then) ---
// The exchange rate proposed for a foreign-currency invoice (the main window, over
// the session's exchange-rate service).
using InvoiceRateLookupProvider = TProviderKey<TInvoiceRateLookup, "InvoiceRateLookup">;
// The seller's VAT defaults for a date (the VAT register).
using TInvoiceVatDefaultsLookupFunc = std::function<void(const QDate& date, TInvoiceVatDefaults& defaults)>;
using InvoiceVatDefaultsLookupProvider = TProviderKey<TInvoiceVatDefaultsLookupFunc, "InvoiceVatDefaultsLookup">;
// Adds a contractor (filled with a new contractor's defaults; in and out); true
// with the saved contractor. Set only for users who may add contractors.
using TContractorCreateFunc = std::function<bool(TContractor& contractor)>;
using ContractorCreateHookProvider = TProviderKey<TContractorCreateFunc, "ContractorCreateHook">;
// The product catalogue lookup of lines, and its adaptation to a buyer's prices (stock).
using InvoiceProductLookupProvider = TProviderKey<TInvoiceProductLookupFunc, "InvoiceProductLookup">;
using TInvoiceBuyerLookupFunc = std::function<void(TInvoiceProductLookupFunc& lookup, int contractorId)>;
using InvoiceBuyerLookupProvider = TProviderKey<TInvoiceBuyerLookupFunc, "InvoiceBuyerLookup">;
// The company's bank accounts window ("Rachunki firmy"): company id and name.
using TCompanyAccountsEditFunc = std::function<void(int companyId, const QString& companyName)>;
using CompanyAccountsEditProvider = TProviderKey<TCompanyAccountsEditFunc, "CompanyAccountsEdit">;

// The 13 currencies offered, in the list's order.
const QStringList& InvoiceCurrencyCodes();
// "Netto: ...   Do zapłaty: ... PLN" with the PLN text of a foreign-currency invoice.
QString InvoiceTotalsText(const TInvoice& invoice);

class TfrmInvoice : public TAppCodeForm {
    Q_OBJECT
public:
    // --- opening ---------------------------------------------------------------
    static TInvoiceFormOutcome ExecuteDraft(TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts,
                                            const TDocumentDraftInfo& info, TContractorRepository* contractors,
                                            const QString& userName, bool restored, int& savedId,
                                            const QString& ksefNote = QString(), TAppFormPool* pool = nullptr);
    static void ExecuteView(const TInvoice& invoice, const QString& ksefNote = QString(), TAppFormPool* pool = nullptr);
    static void ExecuteProformaView(const TInvoice& proforma);
    static TfrmInvoice* AcquireDraft(TAppFormPool* pool, TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts,
                                     const TDocumentDraftInfo& info, TContractorRepository* contractors,
                                     const QString& userName, const QString& ksefNote);
    static TfrmInvoice* AcquireView(TAppFormPool* pool, const TInvoice& invoice, bool proforma,
                                    const QString& ksefNote);

    static TfrmInvoice* CreateDraft(QWidget* owner, TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts,
                                    const TDocumentDraftInfo& info, TContractorRepository* contractors,
                                    const QString& userName);
    static TfrmInvoice* CreateView(QWidget* owner, const TInvoice& invoice, bool proforma);
    static TfrmInvoice* CreatePrepared(QWidget* owner, bool proforma, TContractorRepository* contractors);
    ~TfrmInvoice() override;

    // --- pooling ------------------------------------------------------------------
    void Reuse(TInvoiceDraftDefinition* definition, TDocumentDrafts* drafts, const TDocumentDraftInfo& info,
               TContractorRepository* contractors, const QString& userName);
    void ReuseView(const TInvoice& invoice, const QString& ksefNote);
    bool CanReuse(const TInvoiceDraftDefinition* definition, bool correction) const;
    bool CanReuseView(bool proforma, bool correction) const;
    bool CanReturnToPool() const;
    void ReleaseTo(TAppFormPool* pool, bool keep);

    // --- showing and applying ------------------------------------------------------------
    void LoadInvoice();
    void ShowRestoreWarnings();
    void ApplyControls();
    void SetKsefNote(const QString& note);
    bool SuggestRate(bool force);
    bool SelectBankAccount(int index);
    bool CopyKsefNumber();

    // --- buyer, series, project ----------------------------------------------------------
    bool SelectBuyer(int index);
    bool AddContractor();
    bool SelectSeries(int index);
    bool SelectProject(int index);

    // --- lines ---------------------------------------------------------------------------
    bool AddLine();
    bool EditLine(int index);
    bool DeleteLine(int index);
    int SelectedLine() const;
    QString ExemptSellerWarning();
    TInvoiceVatDefaults VatDefaults();
    void SetLineEditor(TInvoiceLineEditorFunc editor) { FLineEditor = std::move(editor); }

    // --- the draft cycle -------------------------------------------------------------------
    bool StoreDraft();
    bool ControlsChanged() const;
    bool Save();
    bool Issue();
    bool DiscardChanges();
    // The "Wystaw" and "Odrzuć zmiany" buttons: the question, then Issue or DiscardChanges.
    bool IssueClick();
    bool DiscardClick();

    // --- state ------------------------------------------------------------------------------
    const TInvoice& Invoice() const { return FInvoice; }
    TInvoiceFormOutcome Outcome() const { return FOutcome; }
    int SavedId() const { return FSavedId; }
    const TDocumentDraftInfo& DraftInfo() const { return FInfo; }
    bool IsReadOnly() const { return FReadOnly; }
    bool IsProforma() const { return FProforma; }
    bool LayoutKindSet() const { return FLayoutKindSet; }
    bool LayoutCorrection() const { return FLayoutCorrection; }
    int ContractorLoads() const { return FContractorLoads; }
    const TContractors& ContractorList() const { return FContractorList; }
    const TInvoiceSeriesArray& SeriesChoices() const { return FSeriesChoices; }
    QString KsefText() const;

    // --- controls (tests) ---------------------------------------------------------------------
    TAppDateEdit* IssueDateEdit() const { return FIssueDate; }
    TAppDateEdit* SaleDateEdit() const { return FSaleDate; }
    QLineEdit* IssuePlaceEdit() const { return FIssuePlace; }
    QComboBox* CurrencyCombo() const { return FCurrency; }
    TAppNumberEdit* RateEdit() const { return FRate; }
    QComboBox* CalculationCombo() const { return FCalculation; }
    QComboBox* BuyerCombo() const { return FBuyer; }
    QPushButton* AddBuyerButton() const { return FAddBuyerButton; }
    QLabel* BuyerInfoLabel() const { return FBuyerInfo; }
    QComboBox* PaymentFormCombo() const { return FPaymentForm; }
    TAppDateEdit* DueDateEdit() const { return FDueDate; }
    QComboBox* BankAccountCombo() const { return FBankAccount; }
    QPushButton* AccountsButton() const { return FAccountsButton; }
    QPlainTextEdit* NotesMemo() const { return FNotes; }
    TAppGridView* LinesView() const { return FLinesView; }
    QPushButton* AddLineButton() const { return FAddLineButton; }
    QPushButton* EditLineButton() const { return FEditLineButton; }
    QPushButton* DeleteLineButton() const { return FDeleteLineButton; }
    QLabel* TotalsLabel() const { return FTotals; }
    QLabel* CashMethodLabel() const { return FCashMethodInfo; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* IssueButton() const { return FIssueButton; }
    QPushButton* DiscardButton() const { return FDiscardButton; }
    QLineEdit* NumberEdit() const { return FNumber; }
    QLineEdit* ExternalKsefEdit() const { return FExternalKsef; }
    QLineEdit* KsefNumberEdit() const { return FKsefNumber; }
    QPushButton* CopyKsefButton() const { return FCopyKsefButton; }
    QComboBox* ProjectCombo() const { return FProject; }
    QComboBox* SeriesCombo() const { return FSeries; }
    QComboBox* ExemptionCombo() const { return FExemption; }
    QLineEdit* ExemptionTextEdit() const { return FExemptionText; }
    bool IsExternalRowVisible() const;
    bool IsKsefRowVisible() const;
    bool IsSeriesRowVisible() const;
    bool IsProjectVisible() const;

protected:
    QWidget* InitialFocusControl() const override;
    bool CanClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmInvoice(QWidget* owner, const QString& caption);
    void BuildLayout();
    void BuildDataGroup(TAppGroup* top);
    void BuildBuyerGroup(TAppGroup* top);
    void BuildLinesPanel();
    void BuildBottomPanel();
    void ConnectChanges();
    void SetEditable();
    void ResetState();
    void ShowInvoice();
    void ShowLoadedInvoice(const TInvoice& invoice);
    void ShowModeText();
    void SetInvoiceTitle();
    void RefreshKsefRow();
    void ShowRateMessage();
    void HeaderChanged(QObject* sender);
    void CurrencyOrPaymentChanged(QObject* sender);
    void FillCurrencies();
    void FillBankAccounts();
    int CurrentAccountChoice() const;
    void ApplyBankAccount();
    void SelectDefaultBankAccount();
    void ReloadBankAccounts();
    void CompanyAccountsClick();

    void LoadContractors(bool testStamp);
    void RefillBuyerList();
    void SelectBuyerOfInvoice();
    void RefreshBuyerInfo();
    void FillSeries();
    void SuggestSeriesFromProducts();
    void FillProjects();
    void StoreProjectLink();

    void RefreshLines();
    void RefreshTotals();
    void RefreshCashMethodInfo();
    void UpdateLineButtons();
    void ApplyExemptionDefaults();
    bool EditLineWithWindow(TInvoiceLine& line, TInvoiceCalculation calculation);
    void DeleteLineClick();

    bool CommitStep();
    bool DiscardStep();
    void CloseWithResult(int result);

    TInvoiceDraftDefinition* FDefinition = nullptr;
    TDocumentDrafts* FDrafts = nullptr;
    TDocumentDraftInfo FInfo;
    TContractorRepository* FContractors = nullptr;
    TContractors FContractorList;
    QString FContractorStamp;
    const void* FStampSource = nullptr;
    int FContractorLoads = 0;
    TAppFormPool* FLinePool = nullptr;
    TInvoice FInvoice;
    QString FUserName;
    bool FReadOnly = false;
    bool FProforma = false;
    bool FLoading = false;
    TInvoiceFormOutcome FOutcome = ifoNone;
    int FSavedId = 0;
    TInvoiceLineEditorFunc FLineEditor;

    TAppDateEdit* FIssueDate = nullptr;
    TAppDateEdit* FSaleDate = nullptr;
    QLineEdit* FIssuePlace = nullptr;
    QComboBox* FCurrency = nullptr;
    TAppNumberEdit* FRate = nullptr;
    QComboBox* FCalculation = nullptr;
    QComboBox* FBuyer = nullptr;
    QPushButton* FAddBuyerButton = nullptr;
    QLabel* FBuyerInfo = nullptr;
    QComboBox* FPaymentForm = nullptr;
    TAppDateEdit* FDueDate = nullptr;
    QComboBox* FBankAccount = nullptr;
    QPushButton* FAccountsButton = nullptr;
    TCompanyBankAccounts FCompanyAccounts;
    TInvoiceBankAccounts FAccountChoices;
    QStringList FChoiceCurrencies;
    QPlainTextEdit* FNotes = nullptr;
    TAppGridView* FLinesView = nullptr;
    QPushButton* FAddLineButton = nullptr;
    QPushButton* FEditLineButton = nullptr;
    QPushButton* FDeleteLineButton = nullptr;
    QLabel* FTotals = nullptr;
    QLabel* FCashMethodInfo = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FIssueButton = nullptr;
    QPushButton* FDiscardButton = nullptr;
    TAppGroup* FExternalGroup = nullptr;
    QLineEdit* FNumber = nullptr;
    QLineEdit* FExternalKsef = nullptr;
    TAppGroup* FKsefGroup = nullptr;
    QLineEdit* FKsefNumber = nullptr;
    QPushButton* FCopyKsefButton = nullptr;
    QString FKsefNote;
    QComboBox* FProject = nullptr;
    TProjectChoices FProjectChoices;
    int FProjectId = 0;
    int FSavedProjectId = 0;
    bool FProjectLoaded = false;
    TAppGroup* FSeriesGroup = nullptr;
    QComboBox* FSeries = nullptr;
    TInvoiceSeriesArray FSeriesChoices;
    bool FSeriesManual = false;
    int FSeriesAutoId = 0;
    QComboBox* FExemption = nullptr;
    QLineEdit* FExemptionText = nullptr;
    QString FRateMessage;
    bool FRateMessageError = false;
    bool FLayoutKindSet = false;
    bool FLayoutCorrection = false;
    int FShownAccountChoice = 0;
};

} // namespace vendaro
