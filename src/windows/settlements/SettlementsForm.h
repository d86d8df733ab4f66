#pragma once
// "Należności i zobowiązania": the open receivables, payables and unsettled
// surpluses of a company on a day, with their ageing, the white-list note of
// payables and the counterparties' balances; payments and the mutual offset
// of two purchase invoices are made from its rows.
#include "finance/debts/DebtCollection.h"
#include "finance/settlements/SettlementReport.h"
#include "masterdata/company/Company.h"
#include "masterdata/whitelist/WhiteList.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/sales/InvoicePaymentsForm.h"
#include "windows/settlements/DebtLetterForm.h"

#include <QHash>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;

namespace vendaro {

class TAppDateRangeFilter;
class TAppGridSearch;
class TDebtLetterRepository;
class TInterestRateRepository;
class TInvoiceRepository;
class TPurchaseRepository;
class TWhiteListService;
struct TPrintDocument;
template <class TRecord>
class TGridBinding;

using TSettlementsPrinterProc = std::function<void(const TPrintDocument& document)>;
using TSettlementsPaymentsEditorFunc = std::function<bool(const TInvoiceListItem& item)>;
using TSettlementsPurchasePaymentsFunc = std::function<bool(int purchaseId)>;
// The company's bank account for a currency; empty when none.
using TSettlementsAccountFunc = std::function<QString(const QString& currency)>;
// Shows a demand or note instead of the letter window.
using TSettlementsDebtLetterProc = std::function<void(const TDebtLetterRequest& request)>;
// The Yes/No question of an action with its own caption on the Yes button.
using TSettlementsConfirmFunc = std::function<bool(const QString& question, const QString& yesCaption)>;

class TfrmSettlements : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmSettlements(QWidget* owner = nullptr);
    ~TfrmSettlements() override;

    // Raises EArgumentNilError without either repository; a null day is today.
    void Initialize(TInvoiceRepository* invoices, TPurchaseRepository* purchases, const TCompany& company,
                    const QDate& asOf);
    void LoadReport();
    int FocusedIndex() const;
    QList<int> SelectedIndexes() const;
    QString WhiteListText(const TSettlementItem& item);
    bool Print();
    QDate DayShown() const;
    bool FindInvoiceItem(int index, TInvoiceListItem& item) const;
    // The surpluses of the company on the day; none with a books source.
    static TSettlementSurpluses SurplusesFor(TDbConnection& connection, const ISettlementSourcePtr& source,
                                             int companyId, const QDate& asOf);

    // The debtor of a row: its sales invoices with their payments and what
    // live interest notes charged on them (the letters and the reminders use
    // them), and its unsettled surpluses (none when they cannot be read).
    static TDebtInvoices DebtorInvoicesFor(TInvoiceRepository& invoices, const ISettlementSourcePtr& source,
                                           int companyId, const QDate& asOf, TDebtLetterRepository* debtLetters,
                                           const TSettlementItem& focused);
    static TSettlementSurpluses DebtorSurplusesFor(TDbConnection& connection, const ISettlementSourcePtr& source,
                                                   int companyId, const QDate& asOf, const TSettlementItem& focused);
    // The letter of the row's customer with all its invoices and surpluses.
    // Raises EArgumentOutOfRangeError for no row, EArgumentError for a
    // surplus or a payable.
    TDebtLetterRequest DebtLetterRequest(int index, TDebtLetterKind kind);
    // False with the reason in the status line.
    bool OpenDebtLetter(int index, TDebtLetterKind kind);
    // The register of demands and notes; false without one.
    bool OpenRegister();
    // The balance confirmation of the row's counterparty, whatever the filters.
    bool PrintBalanceConfirmation(int index);

    // Payments and the mutual offset; each reports in the status line.
    bool OpenPayments(int index);
    bool AddQuickPayment(int index, bool atDue);
    bool OffsetPayables(const QList<int>& indexes);
    // The buttons: their confirmation first.
    void ConfirmQuickPayment(bool atDue);
    void ConfirmOffset();

    const TSettlementReport& Report() const { return FReport; }
    const ISettlementSourcePtr& Source() const { return FSource; }
    const TSettlementSurpluses& Surpluses() const { return FSurpluses; }
    const TSettlementItems& Shown() const { return FShown; }
    TAppGridView* View() const { return FView; }
    TAppGridView* BalancesView() const { return FBalancesView; }
    TAppDateEdit* AsOfEdit() const { return FAsOf; }
    QComboBox* SideCombo() const { return FSide; }
    QCheckBox* OnlyOverdueCheck() const { return FOnlyOverdue; }
    TAppDateRangeFilter* DateFilter() const { return FDates; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* PaymentButton() const { return FPaymentButton; }
    QPushButton* AtIssueButton() const { return FAtIssueButton; }
    QPushButton* AtDueButton() const { return FAtDueButton; }
    QPushButton* OffsetButton() const { return FOffsetButton; }
    QPushButton* DemandButton() const { return FDemandButton; }
    QPushButton* InterestNoteButton() const { return FInterestNoteButton; }
    QPushButton* InterestButton() const { return FInterestButton; }
    QPushButton* WhiteListButton() const { return FWhiteListButton; }
    QPushButton* ConfirmationButton() const { return FConfirmationButton; }
    QPushButton* RegisterButton() const { return FRegisterButton; }
    QWidget* ButtonRow() const { return FButtonRow; }

    // Set by the creator between the constructor and Initialize.
    TSettlementsPrinterProc Printer;
    TInterestRateRepository* InterestRates = nullptr;
    TWhiteListService* WhiteList = nullptr;
    QString CurrentUser;
    bool PaymentsCanEdit = false;
    TInvoicePaymentCheckFunc PaymentCheck;
    TInvoicePaymentsChangedFunc OnPaymentsChanged;
    TSettlementsPaymentsEditorFunc PaymentsEditor;
    bool PurchasePaymentsCanEdit = false;
    TSettlementsPurchasePaymentsFunc PurchasePaymentsEditor;
    TSettlementsConfirmFunc Confirm;
    TSettlementsAccountFunc CreditorAccount;
    TDebtEurRateFunc EurRate;
    TSettlementsDebtLetterProc DebtLetterViewer;
    TDebtLetterRepository* DebtLetters = nullptr;
    std::function<void()> RegisterViewer;

private:
    void BuildFilters();
    void BuildButtons();
    void BuildTabs();
    void BuildListColumns();
    void BuildBalanceColumns();
    void ShowReport();
    void UpdateActions();
    void SetLoadStatus();
    bool PassesFilters(const TSettlementItem& item) const;
    const TWhiteListChecks& WhiteListChecksFor(const QString& nip);
    bool IsRow(int index) const { return index >= 0 && index < FShown.size(); }
    bool BlockedByBooks();
    bool BlockedBySurplus(int index);
    bool AddQuickPurchasePayment(TSettlementItem item, bool atDue);
    bool OpenPurchasePayments(TSettlementItem item);
    bool Ask(const QString& question, const QString& yesCaption);

    TInvoiceRepository* FInvoices = nullptr;
    TPurchaseRepository* FPurchases = nullptr;
    TCompany FCompany;
    TSettlementReport FReport;
    TSettlementItems FShown;
    TAppDateEdit* FAsOf = nullptr;
    QComboBox* FSide = nullptr;
    QCheckBox* FOnlyOverdue = nullptr;
    TAppDateRangeFilter* FDates = nullptr;
    TAppGroup* FDatesPanel = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    QLabel* FSummary = nullptr;
    TAppGridView* FView = nullptr;
    TAppGridView* FBalancesView = nullptr;
    std::unique_ptr<TGridBinding<TSettlementItem>> FListColumns;
    std::unique_ptr<TGridBinding<TSettlementBalance>> FBalanceColumns;
    bool FLoading = false;
    QHash<QString, TWhiteListChecks> FWhiteListChecks;
    TInvoiceListItems FInvoiceItems;
    ISettlementSourcePtr FSource;
    TSettlementSurpluses FSurpluses;
    QString FSurplusError;
    QWidget* FButtonRow = nullptr;
    TAppGroup* FTabs = nullptr;
    QPushButton* FPaymentButton = nullptr;
    QPushButton* FAtIssueButton = nullptr;
    QPushButton* FAtDueButton = nullptr;
    QPushButton* FOffsetButton = nullptr;
    QPushButton* FDemandButton = nullptr;
    QPushButton* FInterestNoteButton = nullptr;
    QPushButton* FInterestButton = nullptr;
    QPushButton* FWhiteListButton = nullptr;
    QPushButton* FConfirmationButton = nullptr;
    QPushButton* FRegisterButton = nullptr;
    QList<QPushButton*> FLaterButtons; // shown when their actions are part of the program
};

} // namespace vendaro
