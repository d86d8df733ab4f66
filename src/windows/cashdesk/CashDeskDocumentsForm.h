#pragma once
// The cash desk's main window: the KP and KW documents of the company by
// desk, kind and period, with receipts and payments per currency and the
// chosen desk's balance; documents are added, edited, deleted and printed
// here, and the reports and desks lists open from it.
#include "core/print/PrintDocument.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/cashdesk/CashDeskUi.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;
class TAppDateRangeFilter;
class TAppGridSearch;
class TContractorRepository;

// Opens the editor of a document of the desk; true when it was saved (the
// document then holds the stored one, `note` what the store said with it).
using TCashDocumentEditorFunc =
    std::function<bool(const TCashDesk& desk, TCashDocument& document, bool canEdit, QString& note)>;
using TCashReportsProc = std::function<void(int deskId)>;
using TCashDesksProc = std::function<void()>;

class TfrmCashDocuments : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository; a null day means today.
    TfrmCashDocuments(QWidget* owner, TCashDeskRepository* repository, TContractorRepository* contractors,
                      const TCompany& company, const TCashDeskAccess& access, int deskId,
                      const QDate& today = QDate());
    ~TfrmCashDocuments() override;

    static void Execute(TCashDeskRepository* repository, TContractorRepository* contractors, const TCompany& company,
                        const TCashDeskAccess& access, QWidget* owner = nullptr);

    void LoadData(int selectId);
    TCashDocumentFilter Filter() const;
    int SelectedDeskId() const;
    void SelectDesk(int deskId);
    int SelectedRow() const;
    bool AddDocument(TCashDocumentKind kind);
    bool EditDocument();
    bool DeleteDocument();
    bool PrintDocument();
    bool ShowReports();
    bool ShowDesks();

    const TCashDocuments& Rows() const { return FRows; }
    const TCashDesks& Desks() const { return FDesks; }
    QComboBox* DeskCombo() const { return FDeskCombo; }
    QComboBox* KindCombo() const { return FKindCombo; }
    TAppDateRangeFilter* Dates() const { return FDates; }
    TAppGridSearch* Search() const { return FSearch; }
    QTableView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* AddReceiptButton() const { return FAddReceiptButton; }
    QPushButton* AddPaymentButton() const { return FAddPaymentButton; }
    QPushButton* EditDocumentButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* PrintButton() const { return FPrintButton; }

    const TCashDocumentEditorFunc& Editor() const { return FEditor; }
    void SetEditor(TCashDocumentEditorFunc editor) { FEditor = std::move(editor); }
    const TCashConfirmFunc& Confirm() const { return FConfirm; }
    void SetConfirm(TCashConfirmFunc confirm) { FConfirm = std::move(confirm); }
    const TCashPrintProc& PrintProc() const { return FPrintProc; }
    void SetPrintProc(TCashPrintProc proc) { FPrintProc = std::move(proc); }
    const TCashReportsProc& ReportsProc() const { return FReportsProc; }
    void SetReportsProc(TCashReportsProc proc) { FReportsProc = std::move(proc); }
    const TCashDesksProc& DesksProc() const { return FDesksProc; }
    void SetDesksProc(TCashDesksProc proc) { FDesksProc = std::move(proc); }

protected:
    QWidget* InitialFocusControl() const override;

private:
    TAppGroup* BuildFilterRow();
    void BuildButtonRow();
    void BuildGrid();
    void LoadDesks(int deskId);
    void FilterChanged();
    void UpdateButtons();
    QString SummaryText() const;
    // The desk of a document: from the list, else read from the store.
    TCashDesk DeskOf(const TCashDocument& document) const;
    // Shows all dates when the period would hide the document.
    void ShowDate(const QDate& date);
    QString SavedText(const TCashDocument& document, const QString& note) const;

    TCashDeskRepository* FRepository = nullptr;
    TContractorRepository* FContractors = nullptr;
    TCompany FCompany;
    TCashDeskAccess FAccess;
    QDate FToday;
    bool FLoading = false;
    TCashDesks FDesks;
    TCashDocuments FRows;
    std::unique_ptr<TGridBinding<TCashDocument>> FColumns;
    QComboBox* FDeskCombo = nullptr;
    QComboBox* FKindCombo = nullptr;
    TAppDateRangeFilter* FDates = nullptr;
    TAppGridSearch* FSearch = nullptr;
    QTableView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddReceiptButton = nullptr;
    QPushButton* FAddPaymentButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    TCashDocumentEditorFunc FEditor;
    TCashConfirmFunc FConfirm;
    TCashPrintProc FPrintProc;
    TCashReportsProc FReportsProc;
    TCashDesksProc FDesksProc;
};

} // namespace vendaro
