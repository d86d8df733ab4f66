/*
 * Declares two windows that work over one cash desk repository: a list holding desks and their
 * reports, and a view holding a single report with its lines. Each window keeps its own copies of
 * the company, access and report data but just a pointer to the repository. Questions and
 * printouts, and in the list the showing of a report, go through function members that a caller
 * can replace after construction. The static Execute functions return nothing and take their
 * records as const, so a caller sees changes by reading the repository again.
 */
#pragma once
// The cash reports of a desk: the list, from which the next report is made
// up to a chosen day and reports are shown, closed, reopened, deleted and
// printed; and one report with its documents and the running balance.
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

// A declaration is enough for the unique_ptr members below, but not for destroying them.
template <class TRecord>
class TGridBinding;
class TAppGridSearch;

// Shows one report of a desk.
using TCashReportViewer = std::function<void(const TCashDesk& desk, const TCashReport& report)>;

// "Raport %s (%s), %s - %s. Stan początkowy %s, przychody %s, rozchody %s, stan końcowy %s."
QString CashReportSummaryText(const TCashReport& report, const QString& currency);

class TfrmCashReports : public TAppCodeForm {
    Q_OBJECT
public:
    // Chooses the desk of that id, or the first desk; raises EArgumentNilError without a repository.
    TfrmCashReports(QWidget* owner, TCashDeskRepository* repository, const TCompany& company,
                    const TCashDeskAccess& access, int deskId);
    // Defined out of line, where TGridBinding is complete. An inline default would make unique_ptr
    // delete an incomplete type, which does not compile.
    ~TfrmCashReports() override;

    static void Execute(TCashDeskRepository* repository, const TCompany& company, const TCashDeskAccess& access,
                        int deskId, QWidget* owner = nullptr);

    void LoadData(int selectId);
    // The desk comes back through the parameter, so check the result before using it.
    bool CurrentDesk(TCashDesk& desk) const;
    void SelectDesk(int deskId);
    int SelectedRow() const;
    bool NewReport();
    bool ShowReport();
    bool CloseReport();
    bool ReopenReport();
    bool DeleteReport();
    bool PrintReport();

    // This and Desks() hand out references to the window's own lists. Copy a record before any
    // step that may refill them.
    const TCashReports& Reports() const { return FReports; }
    const TCashDesks& Desks() const { return FDesks; }
    QComboBox* DeskCombo() const { return FDeskCombo; }
    TAppDateEdit* EndDateEdit() const { return FEndDate; }
    TAppGridSearch* Search() const { return FSearch; }
    QTableView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* NewReportButton() const { return FNewButton; }
    QPushButton* ShowButton() const { return FShowButton; }
    QPushButton* CloseReportButton() const { return FCloseButton; }
    QPushButton* ReopenButton() const { return FReopenButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* PrintButton() const { return FPrintButton; }

    const TCashReportViewer& Viewer() const { return FViewer; }
    // Replaces the previous viewer. An empty function is accepted here, and whatever the function
    // captures must stay alive as long as the window can call it.
    void SetViewer(TCashReportViewer viewer) { FViewer = std::move(viewer); }
    const TCashConfirmFunc& Confirm() const { return FConfirm; }
    void SetConfirm(TCashConfirmFunc confirm) { FConfirm = std::move(confirm); }
    const TCashPrintProc& PrintProc() const { return FPrintProc; }
    void SetPrintProc(TCashPrintProc proc) { FPrintProc = std::move(proc); }

protected:
    QWidget* InitialFocusControl() const override;

private:
    // The first row, which the search box joins after the grid is built.
    TAppGroup* BuildRows();
    void BuildGrid();
    void UpdateButtons();
    void DeskChanged();
    // The focused report; false without one.
    bool FocusedReport(TCashReport& report) const;

    // A plain pointer to the caller's repository, which has to outlive the window. The company and
    // access below are copies, so the caller's own may go away.
    TCashDeskRepository* FRepository = nullptr;
    TCompany FCompany;
    TCashDeskAccess FAccess;
    bool FLoading = false;
    TCashDesks FDesks;
    TCashReports FReports;
    // Held by pointer because the binding is an incomplete type in this header.
    std::unique_ptr<TGridBinding<TCashReport>> FColumns;
    QComboBox* FDeskCombo = nullptr;
    TAppDateEdit* FEndDate = nullptr;
    QPushButton* FNewButton = nullptr;
    TAppGridSearch* FSearch = nullptr;
    QTableView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FShowButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QPushButton* FReopenButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    TCashReportViewer FViewer;
    TCashConfirmFunc FConfirm;
    TCashPrintProc FPrintProc;
};

// Works on one report given at construction, so unlike the list it needs no desk choice and no
// selected row.
class TfrmCashReport : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmCashReport(QWidget* owner, TCashDeskRepository* repository, const TCompany& company, const TCashDesk& desk,
                   const TCashReport& report, const TCashDeskAccess& access);
    // Out of line for the same reason as in the list window: FColumns needs the complete binding
    // type.
    ~TfrmCashReport() override;

    static void Execute(TCashDeskRepository* repository, const TCompany& company, const TCashDesk& desk,
                        const TCashReport& report, const TCashDeskAccess& access, QWidget* owner = nullptr);

    // Takes no id, since the report to load is the one held in FReport.
    void LoadData();
    bool CloseReport();
    bool ReopenReport();
    bool PrintReport();

    const TCashReport& Report() const { return FReport; }
    const TCashReportLines& Lines() const { return FLines; }
    QTableView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* CloseReportButton() const { return FCloseButton; }
    QPushButton* ReopenButton() const { return FReopenButton; }
    QPushButton* PrintButton() const { return FPrintButton; }

    const TCashConfirmFunc& Confirm() const { return FConfirm; }
    void SetConfirm(TCashConfirmFunc confirm) { FConfirm = std::move(confirm); }
    const TCashPrintProc& PrintProc() const { return FPrintProc; }
    void SetPrintProc(TCashPrintProc proc) { FPrintProc = std::move(proc); }

private:
    // A row of the grid. Column getters receive just the row record, so a position to be shown has
    // to be stored beside the line.
    struct TLine {
        int Position = 0;
        TCashReportLine Line;
    };
    void BuildGrid();
    void UpdateButtons();

    TCashDeskRepository* FRepository = nullptr;
    TCompany FCompany;
    TCashDesk FDesk;
    TCashReport FReport;
    TCashDeskAccess FAccess;
    TCashReportLines FLines;
    // The grid is bound to TLine, so its columns read these rows and not FLines. A change to the
    // lines has to reach both lists.
    QList<TLine> FRows;
    std::unique_ptr<TGridBinding<TLine>> FColumns;
    QTableView* FView = nullptr;
    TAppGridSearch* FSearch = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FCloseButton = nullptr;
    QPushButton* FReopenButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    TCashConfirmFunc FConfirm;
    TCashPrintProc FPrintProc;
};

} // namespace vendaro
