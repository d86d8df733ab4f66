#pragma once
// The editor of one KP or KW: date, amount, category, party, employee, the
// foreign-currency rate, title, notes and the invoices the document settles.
// The store numbers, checks and writes it on "Zapisz"; a refused save keeps
// everything entered. A document of a closed report only opens for viewing.
#include "core/print/PrintDocument.h"
#include "finance/cashdesk/CashDeskLinks.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/Contractor.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/cashdesk/CashDeskUi.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;
class TContractorRepository;

// Picks one of the offered invoices and the amount to settle; a limit of 0 means none.
using TCashSettlementPickFunc =
    std::function<bool(const TCashOpenInvoices& invoices, Money limit, TCashOpenInvoice& invoice, Money& amount)>;

class TfrmCashDocument : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository; the contractor store may be missing.
    TfrmCashDocument(QWidget* owner, TCashDeskRepository* repository, TContractorRepository* contractors,
                     const TCompany& company, const TCashDesk& desk, const TCashDocument& document,
                     const TCashDeskAccess& access, bool canEdit);
    ~TfrmCashDocument() override;

    // Shows the editor modally; after a save the stored document comes back in
    // `document` (and the store's note in `saveMessage`) with true.
    static bool Execute(TCashDeskRepository* repository, TContractorRepository* contractors, const TCompany& company,
                        const TCashDesk& desk, TCashDocument& document, const TCashDeskAccess& access, bool canEdit,
                        QString* saveMessage = nullptr, QWidget* owner = nullptr);

    TCashDocument EditedDocument() const;
    bool Save();
    bool AddSettlement();
    bool DeleteSettlement();
    bool PrintDocument();

    const TCashDocument& Document() const { return FDocument; }
    bool CanEdit() const { return FCanEdit; }
    const TCashSettlements& Settlements() const { return FSettlements; }
    QString SaveMessage() const { return FMessage; }
    QLineEdit* NumberEdit() const { return FNumber; }
    TAppDateEdit* DateEdit() const { return FDate; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QComboBox* CategoryCombo() const { return FCategory; }
    QComboBox* ContractorCombo() const { return FContractor; }
    QLineEdit* PartyEdit() const { return FParty; }
    QComboBox* EmployeeCombo() const { return FEmployee; }
    TAppNumberEdit* RateEdit() const { return FRate; }
    TAppDateEdit* RateDateEdit() const { return FRateDate; }
    QLineEdit* RateTableEdit() const { return FRateTable; }
    TAppGroup* RateRow() const { return FRateRow; }
    QLineEdit* TitleEdit() const { return FTitle; }
    QLineEdit* NotesEdit() const { return FNotes; }
    TAppGroup* SettlementGroup() const { return FSettlementGroup; }
    QTableView* SettlementView() const { return FSettlementView; }
    QLabel* SettlementInfo() const { return FSettlementInfo; }
    QPushButton* AddSettlementButton() const { return FAddSettlementButton; }
    QPushButton* DeleteSettlementButton() const { return FDeleteSettlementButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    const TCashPeople& Employees() const { return FEmployees; }

    // How invoices are picked and printouts shown; tests replace them.
    const TCashSettlementPickFunc& Picker() const { return FPicker; }
    void SetPicker(TCashSettlementPickFunc picker) { FPicker = std::move(picker); }
    const TCashPrintProc& PrintProc() const { return FPrintProc; }
    void SetPrintProc(TCashPrintProc proc) { FPrintProc = std::move(proc); }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void BuildRows();
    void BuildSettlementGroup();
    void BuildFooter();
    void LoadValues();
    void AttachHandlers();
    void EnableControls();

    TCashCategory SelectedCategory() const;
    int SelectedContractorId() const;
    int SelectedEmployeeId() const;
    void SelectContractor(int id);
    void FillSettlements();
    void UpdateControls();
    void UpdateSettlementInfo();
    void CategoryChanged();
    void ContractorChanged();
    // The changes a chosen invoice brings to amount, contractor, party and title.
    void ApplySettledInvoice(const TCashOpenInvoice& invoice);

    TCashDeskRepository* FRepository = nullptr;
    TCompany FCompany;
    TCashDesk FDesk;
    TCashDocument FDocument;
    TCashDeskAccess FAccess;
    bool FCanEdit = false;
    bool FLoading = false;
    TContractors FContractors;
    TCashPeople FEmployees;
    QList<TCashCategory> FCategories;
    TCashSettlements FSettlements;

    QLineEdit* FNumber = nullptr;
    TAppDateEdit* FDate = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QComboBox* FCategory = nullptr;
    QComboBox* FContractor = nullptr;
    QLineEdit* FParty = nullptr;
    QComboBox* FEmployee = nullptr;
    TAppNumberEdit* FRate = nullptr;
    TAppDateEdit* FRateDate = nullptr;
    QLineEdit* FRateTable = nullptr;
    TAppGroup* FRateRow = nullptr;
    TAppGroup* FPartyRow = nullptr;
    QLineEdit* FTitle = nullptr;
    QLineEdit* FNotes = nullptr;
    TAppGroup* FSettlementGroup = nullptr;
    QTableView* FSettlementView = nullptr;
    QLabel* FSettlementInfo = nullptr;
    QPushButton* FAddSettlementButton = nullptr;
    QPushButton* FDeleteSettlementButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    std::unique_ptr<TGridBinding<TCashSettlement>> FColumns;

    TCashSettlementPickFunc FPicker;
    TCashPrintProc FPrintProc;
    QString FMessage;
};

} // namespace vendaro
