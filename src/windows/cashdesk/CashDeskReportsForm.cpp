/*
 * Runs two modal windows: one lists a desk's cash reports and creates, closes, reopens, deletes
 * and prints them, the other shows a single report with its documents and balances. In the list,
 * LoadData reads FReports for the chosen desk and UpdateButtons derives the permitted actions from
 * the focused row and the last report, so the order of FReports matters. ShowReport opens the
 * second window through FViewer and reloads afterwards, since a report can be closed or reopened
 * there. Both windows send their changing repository calls through CallStore and refresh only when
 * it answers true.
 */
#include "windows/cashdesk/CashDeskReportsForm.h"

#include "base/Format.h"
#include "finance/cashdesk/CashDeskPrint.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "windows/cashdesk/CashDeskUi.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

const QString kReportsTitle = QStringLiteral("Raporty kasowe");

// Shared by both windows, so the user reads the same warning about locked documents wherever the
// report is closed.
QString CloseQuestion(const TCashReport& report)
{
    return Format("Zamknąć raport kasowy %s? Dowodów z okresu %s - %s nie będzie można zmieniać ani usuwać.",
                  report.Number, DateText(report.DateFrom), DateText(report.DateTo));
}

QString ReopenQuestion(const TCashReport& report)
{
    return Format("Otworzyć ponownie raport kasowy %s? Dowody z okresu raportu znów będzie można zmieniać.",
                  report.Number);
}

// Runs a store call; a module error goes to the window's status line and answers false.
bool CallStore(TAppCodeForm* form, const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        if (HandleCashDeskError(form, e))
            return false;
        // A bare throw passes on the original exception; throwing e would copy it as a plain
        // std::exception and lose its real type.
        throw;
    }
    return true;
}

} // namespace

// Prints the balances and totals as the report carries them, with no arithmetic here. The currency
// is passed in by the caller, who takes it from the desk.
QString CashReportSummaryText(const TCashReport& report, const QString& currency)
{
    return Format("Raport %s (%s), %s - %s. Stan początkowy %s, przychody %s, rozchody %s, stan końcowy %s.",
                  report.Number, CashReportStateCaption(report.State), DateText(report.DateFrom),
                  DateText(report.DateTo), CashAmountWithCurrency(report.OpeningBalance, currency),
                  CashAmountWithCurrency(report.Receipts, currency), CashAmountWithCurrency(report.Payments, currency),
                  CashAmountWithCurrency(report.ClosingBalance, currency));
}

// --- the list --------------------------------------------------------------------------

TfrmCashReports::TfrmCashReports(QWidget* owner, TCashDeskRepository* repository, const TCompany& company,
                                 const TCashDeskAccess& access, int deskId)
    : TAppCodeForm(owner, kReportsTitle, CashCompanyCaption(company))
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista raportów kasowych wymaga repozytorium kasy gotówkowej."));
    setObjectName(QStringLiteral("frmCashReports"));
    setWindowTitle(kReportsTitle);
    FRepository = repository;
    FCompany = company;
    FAccess = access;
    // Opens the single-report window with this window as its owner. Like the other callbacks it
    // reads the members when it is called and can be replaced.
    FViewer = [this](const TCashDesk& desk, const TCashReport& report) {
        TfrmCashReport::Execute(FRepository, FCompany, desk, report, FAccess, this);
    };
    FConfirm = [](const QString& question) { return AskConfirmation(question, kReportsTitle, false); };
    FPrintProc = [this](const TPrintDocument& print) { TPrintReport::ShowDocument(print, this); };
    // Must come before BuildRows, which fills the desk combo from FDesks.
    FDesks = FRepository->GetDesks(false);
    resize(1120, 560);
    TAppGroup* firstRow = BuildRows();
    BuildGrid();
    FSearch = new TAppGridSearch(this, firstRow, {FView}, 160);
    // The search has just been given the same row, so the row is ended only after it.
    EndCashRow(firstRow);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose)->setAutoDefault(false);
    if (FDesks.isEmpty())
        SetStatus(QStringLiteral("Brak kas - najpierw dodaj kasę."), true);
    FLoading = true;
    // A desk Id that is not in the list falls back to the first desk. With no desks the Id is 0,
    // nothing is found and the combo keeps no selection, which CurrentDesk reports as false.
    SelectDesk(CashDeskIndex(FDesks, deskId) >= 0 ? deskId : (FDesks.isEmpty() ? 0 : FDesks.first().Id));
    FLoading = false;
    connect(FDeskCombo, &QComboBox::currentIndexChanged, this, [this] { DeskChanged(); });
    // The combo is connected only after its first selection, so this is the call that fills the
    // window. It needs the grid, the date field, the summary label and the buttons to exist.
    LoadData(0);
}

TfrmCashReports::~TfrmCashReports() = default;

TAppGroup* TfrmCashReports::BuildRows()
{
    TAppGroup* first = AddPanel("pnlNewReport", Body(), ldHorizontal);
    // This combo has no leading entry for all desks, so its index is directly the index in FDesks,
    // with no shift by one as in the documents window.
    FDeskCombo = AddCombo("cbDesk", first, QStringLiteral("Kasa:"), CashDeskChoiceItems(FDesks, false), 240);
    FEndDate = AddDate("edEndDate", first, QStringLiteral("Koniec nowego raportu:"));
    FNewButton = AddButton("btnNewReport", first, QStringLiteral("Nowy raport"), aiAdd, [this] { NewReport(); });
    TAppGroup* second = AddPanel("pnlActions", Body(), ldHorizontal);
    FShowButton = AddButton("btnShow", second, QStringLiteral("Pokaż"), aiSearch, [this] { ShowReport(); });
    FCloseButton = AddButton("btnCloseReport", second, QStringLiteral("Zamknij raport"), aiOk, [this] { CloseReport(); });
    FReopenButton =
        AddButton("btnReopen", second, QStringLiteral("Otwórz ponownie"), aiEdit, [this] { ReopenReport(); });
    FDeleteButton = AddButton("btnDelete", second, QStringLiteral("Usuń"), aiDelete, [this] { DeleteReport(); });
    FPrintButton = AddButton("btnPrint", second, QStringLiteral("Drukuj"), aiPrint, [this] { PrintReport(); });
    QPushButton* refresh = AddButton("btnRefresh", second, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadData(0); });
    FSummary = AddLabel("lblSummary", second, QString(), true);
    // In a Qt dialog an auto-default button can react to Enter; with this off, Enter does not
    // start an action by accident.
    for (QPushButton* button :
         {FNewButton, FShowButton, FCloseButton, FReopenButton, FDeleteButton, FPrintButton, refresh})
        button->setAutoDefault(false);
    return first;
}

// Columns are counted from 0 with the hidden Id included. LoadData and SelectedRow depend on the
// Id being column 0, and the numbers given to ExcludeCashSummaries must follow any change in the
// order of the Add calls.
void TfrmCashReports::BuildGrid()
{
    TAppGridView* view = AddGrid("grdReports", Body(), 280);
    FView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TCashReport;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Numer"), &TItem::Number, 130);
    columns.Add(QStringLiteral("Od"), &TItem::DateFrom, 85);
    columns.Add(QStringLiteral("Do"), &TItem::DateTo, 85);
    columns.Add(QStringLiteral("Stan początkowy"), &TItem::OpeningBalance, 110).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Przychody"), &TItem::Receipts, 100).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Rozchody"), &TItem::Payments, 100).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Stan końcowy"), &TItem::ClosingBalance, 110).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("KP"), &TItem::ReceiptCount, 45);
    columns.Add(QStringLiteral("KW"), &TItem::PaymentCount, 45);
    columns.Add(QStringLiteral("Stan"), gvtString, 80,
                [](const TItem& r) { return QVariant(CashReportStateCaption(r.State)); });
    columns.Add(QStringLiteral("Zamknął"), &TItem::ClosedBy, 110);
    columns.Add(QStringLiteral("Data zamknięcia"), &TItem::ClosedAt, 120);
    columns.CreateColumns(view);
    // Columns 4 and 7 are the opening and closing balances, which must not be summed: reports
    // closing at 150 and 120 would give 270, an amount the desk never held. Receipts and payments
    // are real flows and are not excluded.
    ExcludeCashSummaries(view, {columns.Number(4), columns.Number(7)});
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { ShowReport(); });
    InstallCashGridKeys(view, [this] { ShowReport(); });
    // The permitted actions depend on the focused report, so the buttons are worked out again with
    // each change of the current row.
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
}

void TfrmCashReports::Execute(TCashDeskRepository* repository, const TCompany& company, const TCashDeskAccess& access,
                              int deskId, QWidget* owner)
{
    InitializeAppTheme();
    TfrmCashReports form(owner, repository, company, access, deskId);
    RunModal(form);
}

QWidget* TfrmCashReports::InitialFocusControl() const { return FView; }

// Answers false when the combo has no valid selection and then resets desk to an empty one, so the
// caller is not left with an earlier value.
bool TfrmCashReports::CurrentDesk(TCashDesk& desk) const
{
    const int index = FDeskCombo->currentIndex();
    if (index < 0 || index >= FDesks.size()) {
        desk = TCashDesk();
        return false;
    }
    desk = FDesks[index];
    return true;
}

// A desk that is not found has index -1, which in a QComboBox means no current entry.
void TfrmCashReports::SelectDesk(int deskId) { FDeskCombo->setCurrentIndex(CashDeskIndex(FDesks, deskId)); }

void TfrmCashReports::DeskChanged()
{
    if (!FLoading)
        LoadData(0);
}

// Reloads everything that depends on the chosen desk. A selectId of 0 keeps the focused report,
// whose Id must be read before FillList replaces the rows.
void TfrmCashReports::LoadData(int selectId)
{
    if (selectId == 0)
        selectId = GridFocusedInteger(FView, FColumns->Number(0));
    TCashDesk desk;
    QString summary;
    if (CurrentDesk(desk)) {
        FReports = FRepository->GetReports(desk.Id);
        // The proposed end date is set on every load, so a date the user has typed is replaced by
        // a reload or a change of desk.
        SetCashEditDate(FEndDate, FRepository->ProposedReportEnd(desk.Id));
        int closed = 0;
        for (const TCashReport& report : FReports)
            closed += report.IsClosed() ? 1 : 0;
        // The last element of FReports is taken as the latest report. A desk opened with 500 whose
        // reports close at 650 and 720 shows 720; without reports it shows the opening 500.
        const Money last = FReports.isEmpty() ? desk.OpeningBalance : FReports.last().ClosingBalance;
        summary = Format("Raportów: %d, zamkniętych: %d. Następny raport od %s; stan kasy na koniec ostatniego "
                         "raportu: %s.",
                         int(FReports.size()), closed, DateText(FRepository->NextReportStart(desk.Id)),
                         CashAmountWithCurrency(last, desk.Currency()));
    } else {
        // Without a desk the old reports have to be cleared, or FillList below would show them
        // again; the null date empties the proposal too.
        FReports.clear();
        SetCashEditDate(FEndDate, QDate());
        summary = QStringLiteral("Brak kas.");
    }
    FSummary->setText(summary);
    FSummary->setToolTip(summary);
    FColumns->FillList(FView, FReports);
    if (selectId != 0)
        GridLocateInteger(FView, selectId, FColumns->Number(0));
    UpdateButtons();
}

int TfrmCashReports::SelectedRow() const
{
    // Looks the report up by Id, so the result is an index into FReports whatever order the view
    // shows. It is -1 when no row is focused.
    const int id = GridFocusedInteger(FView, FColumns->Number(0));
    return id == 0 ? -1 : CashReportIndex(FReports, id);
}

// Hands out a copy, so callers can still use the report's Id and Number after LoadData has
// replaced FReports. Without a focused row the copy is an empty report and the answer is false.
bool TfrmCashReports::FocusedReport(TCashReport& report) const
{
    const int row = SelectedRow();
    report = row >= 0 ? FReports[row] : TCashReport();
    return row >= 0;
}

// Reports form a chain in which each begins where the previous one ended, so reopening and
// deleting are offered only at its end. With three reports and the last one open, a new one is
// disabled, the third can be closed or deleted, and the first, if closed, can only be shown or
// printed.
void TfrmCashReports::UpdateButtons()
{
    TCashDesk desk;
    const bool hasDesk = CurrentDesk(desk);
    const int row = SelectedRow();
    const bool focused = row >= 0;
    const bool last = focused && row == FReports.size() - 1;
    // The focused test comes first because row is -1 without a focus and must not reach FReports.
    const bool focusedOpen = focused && !FReports[row].IsClosed();
    // A new report is offered only once the last one is closed, or when the desk has none yet. The
    // end date field follows the same condition.
    const bool canCreate = FAccess.CanAdd() && hasDesk && (FReports.isEmpty() || FReports.last().IsClosed());
    SetControlEnabled(FNewButton, canCreate);
    SetControlEnabled(FEndDate, canCreate);
    SetControlEnabled(FShowButton, focused);
    SetControlEnabled(FCloseButton, FAccess.CanEdit() && focusedOpen);
    SetControlEnabled(FReopenButton, FAccess.CanReopen() && last && !focusedOpen);
    SetControlEnabled(FDeleteButton, FAccess.CanReopen() && last && focusedOpen);
    SetControlEnabled(FPrintButton, FAccess.CanPrint() && focused);
}

// The user gives only the end of the period; the repository works out the rest and returns the new
// report, whose number and dates then appear in the status line.
bool TfrmCashReports::NewReport()
{
    TCashDesk desk;
    if (!FAccess.CanAdd() || !CurrentDesk(desk))
        return false;
    const QDate end = CashEditDate(FEndDate);
    if (!end.isValid()) {
        SetStatus(QStringLiteral("Podaj koniec nowego raportu."), true);
        return false;
    }
    TCashReport report;
    // The call runs before CallStore returns, so capturing the locals by reference is sound and
    // report is filled when the answer is true. On false the error is already in the status line
    // and the list is left alone.
    if (!CallStore(this, [&] { report = FRepository->NewReport(desk.Id, end, FAccess.UserName); }))
        return false;
    LoadData(report.Id);
    SetStatus(Format("Utworzono raport kasowy %s (%s - %s) - sprawdź dowody i zamknij raport.", report.Number,
                     DateText(report.DateFrom), DateText(report.DateTo)));
    return true;
}

bool TfrmCashReports::ShowReport()
{
    TCashDesk desk;
    TCashReport report;
    if (!FocusedReport(report) || !CurrentDesk(desk)) {
        SetStatus(QStringLiteral("Zaznacz raport na liście."), true);
        return false;
    }
    // The viewer returns nothing, so this window cannot tell whether the report was closed or
    // reopened there. It reloads in any case and focuses the same report by its Id.
    if (FViewer)
        FViewer(desk, report);
    LoadData(report.Id);
    return true;
}

bool TfrmCashReports::CloseReport()
{
    TCashReport report;
    if (!FAccess.CanEdit() || !FocusedReport(report))
        return false;
    // An unset FConfirm counts as a refusal, so the report is not closed without a question having
    // been answered. Reopening and deleting follow the same rule.
    if (!FConfirm || !FConfirm(CloseQuestion(report)))
        return false;
    if (!CallStore(this, [&] { FRepository->CloseReport(report.Id, FAccess.UserName); }))
        return false;
    // The report keeps its Id, so it is focused again after the load, and UpdateButtons then sees
    // its new state.
    LoadData(report.Id);
    SetStatus(QStringLiteral("Zamknięto raport kasowy ") + report.Number + u'.');
    return true;
}

bool TfrmCashReports::ReopenReport()
{
    TCashReport report;
    // Reopening has its own right, separate from the edit right that closing needs, because it
    // makes documents of a closed period changeable again.
    if (!FAccess.CanReopen() || !FocusedReport(report))
        return false;
    if (!FConfirm || !FConfirm(ReopenQuestion(report)))
        return false;
    if (!CallStore(this, [&] { FRepository->ReopenReport(report.Id, FAccess.UserName); }))
        return false;
    LoadData(report.Id);
    SetStatus(QStringLiteral("Otwarto ponownie raport kasowy ") + report.Number + u'.');
    return true;
}

bool TfrmCashReports::DeleteReport()
{
    TCashReport report;
    // Deleting a report is tied to the reopen right, not to the right to delete documents;
    // UpdateButtons uses the same condition and both must change together.
    if (!FAccess.CanReopen() || !FocusedReport(report))
        return false;
    if (!FConfirm || !FConfirm(Format("Usunąć raport kasowy %s?", report.Number)))
        return false;
    if (!CallStore(this, [&] { FRepository->DeleteReport(report.Id); }))
        return false;
    // The deleted report's Id is not passed on, since the new list no longer holds it; the status
    // text uses the local copy.
    LoadData(0);
    SetStatus(QStringLiteral("Usunięto raport kasowy ") + report.Number + u'.');
    return true;
}

bool TfrmCashReports::PrintReport()
{
    TCashDesk desk;
    TCashReport report;
    if (!FAccess.CanPrint() || !FocusedReport(report) || !CurrentDesk(desk) || !FPrintProc)
        return false;
    // The report is read again before its lines are fetched, so the printed totals and documents
    // both come from the current store and not from the list's copy.
    report = FRepository->LoadReport(report.Id);
    FPrintProc(CashReportPrint(FCompany, desk, report, FRepository->ReportLines(report)));
    return true;
}

// --- one report ------------------------------------------------------------------------

TfrmCashReport::TfrmCashReport(QWidget* owner, TCashDeskRepository* repository, const TCompany& company,
                               const TCashDesk& desk, const TCashReport& report, const TCashDeskAccess& access)
    : TAppCodeForm(owner, QString())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno raportu kasowego wymaga repozytorium kasy gotówkowej."));
    setObjectName(QStringLiteral("frmCashReport"));
    const QString title = QStringLiteral("Raport kasowy ") + report.Number;
    SetTitle(title, desk.Describe() + QStringLiteral(" - ") + CashCompanyCaption(company));
    setWindowTitle(title);
    FRepository = repository;
    FCompany = company;
    FDesk = desk;
    // Serves for the title and supplies the Id; the LoadData at the end of the constructor
    // replaces it with the report as stored.
    FReport = report;
    FAccess = access;
    FConfirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Raport kasowy"), false);
    };
    FPrintProc = [this](const TPrintDocument& print) { TPrintReport::ShowDocument(print, this); };
    resize(1100, 560);
    TAppGroup* bar = AddPanel("pnlActions", Body(), ldHorizontal);
    FCloseButton = AddButton("btnCloseReport", bar, QStringLiteral("Zamknij raport"), aiOk, [this] { CloseReport(); });
    FReopenButton = AddButton("btnReopen", bar, QStringLiteral("Otwórz ponownie"), aiEdit, [this] { ReopenReport(); });
    FPrintButton = AddButton("btnPrint", bar, QStringLiteral("Drukuj"), aiPrint, [this] { PrintReport(); });
    for (QPushButton* button : {FCloseButton, FReopenButton, FPrintButton})
        button->setAutoDefault(false);
    BuildGrid();
    FSearch = new TAppGridSearch(this, bar, {FView}, 160);
    FSummary = AddLabel("lblSummary", bar, QString(), true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose)->setAutoDefault(false);
    // Comes last because it writes to the grid, the summary label and the buttons, which must all
    // exist by then.
    LoadData();
}

TfrmCashReport::~TfrmCashReport() = default;

// Unlike in the list window, no handler follows the current row, because every action here
// concerns the whole report and not a single document.
void TfrmCashReport::BuildGrid()
{
    TAppGridView* view = AddGrid("grdLines", Body(), 300);
    FView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    FColumns = std::make_unique<TGridBinding<TLine>>();
    TGridBinding<TLine>& columns = *FColumns;
    columns.Add(QStringLiteral("Id"), gvtInteger, 0, [](const TLine& l) { return QVariant(l.Line.Document.Id); })
        .Hidden = true;
    columns.Add(QStringLiteral("Lp."), &TLine::Position, 45);
    columns.Add(QStringLiteral("Data"), gvtDate, 85, [](const TLine& l) { return GridCellValue(l.Line.Document.Date); });
    columns.Add(QStringLiteral("Numer"), gvtString, 130, [](const TLine& l) { return QVariant(l.Line.Document.Number); });
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 50,
                [](const TLine& l) { return QVariant(CashDocumentKindSymbol(l.Line.Document.Kind)); });
    columns.Add(QStringLiteral("Wpłacający / odbierający"), gvtString, 200,
                [](const TLine& l) { return QVariant(l.Line.Document.ContractorName); });
    columns.Add(QStringLiteral("Tytułem"), gvtString, 220, [](const TLine& l) { return QVariant(l.Line.Document.Title); });
    // The cell is left empty for the other kind of document, so each amount appears either here or
    // in the payments column.
    columns.Add(QStringLiteral("Przychód"), gvtCurrency, 100, [](const TLine& l) {
        return l.Line.Document.Kind == cdkReceipt ? GridCellValue(l.Line.Document.Amount) : QVariant();
    }).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Rozchód"), gvtCurrency, 100, [](const TLine& l) {
        return l.Line.Document.Kind == cdkPayment ? GridCellValue(l.Line.Document.Amount) : QVariant();
    }).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Stan kasy"), gvtCurrency, 110, [](const TLine& l) {
        return GridCellValue(l.Line.Balance);
    }).Format = kCashMoneyFormat;
    columns.CreateColumns(view);
    // Column 9 holds the balance after each document. From 100, a receipt of 50 gives 150 and a
    // payment of 30 gives 120; their sum of 270 means nothing, so the column gets no footer total.
    ExcludeCashSummaries(view, {columns.Number(9)});
}

void TfrmCashReport::Execute(TCashDeskRepository* repository, const TCompany& company, const TCashDesk& desk,
                             const TCashReport& report, const TCashDeskAccess& access, QWidget* owner)
{
    InitializeAppTheme();
    TfrmCashReport form(owner, repository, company, desk, report, access);
    RunModal(form);
}

// Reads the report by its Id and then its lines, so the state, totals and documents shown come
// from the same reload. CloseReport and ReopenReport rely on it to bring the new state into
// FReport before they write their status.
void TfrmCashReport::LoadData()
{
    FReport = FRepository->LoadReport(FReport.Id);
    FLines = FRepository->ReportLines(FReport);
    FRows.clear();
    // Positions start at 1, so FLines[0] gets number 1. The number is stored with the line and
    // stays with its document if the view shows the rows in another order.
    for (int i = 0; i < FLines.size(); ++i)
        FRows.append({i + 1, FLines[i]});
    FColumns->FillList(FView, FRows);
    const QString summary = CashReportSummaryText(FReport, FDesk.Currency());
    FSummary->setText(summary);
    FSummary->setToolTip(summary);
    UpdateButtons();
}

// A report is either open or closed, so at most one of the first two buttons is enabled. The right
// to reopen is separate from the right to edit.
void TfrmCashReport::UpdateButtons()
{
    SetControlEnabled(FCloseButton, FAccess.CanEdit() && !FReport.IsClosed());
    SetControlEnabled(FReopenButton, FAccess.CanReopen() && FReport.IsClosed());
    SetControlEnabled(FPrintButton, FAccess.CanPrint());
}

bool TfrmCashReport::CloseReport()
{
    // The state is checked as well as the right, so a report already closed does not bring up the
    // question. ReopenReport makes the opposite check.
    if (!FAccess.CanEdit() || FReport.IsClosed())
        return false;
    if (!FConfirm || !FConfirm(CloseQuestion(FReport)))
        return false;
    // When the call fails, the window keeps showing the old report and the error stays in the
    // status line; LoadData runs only after success.
    if (!CallStore(this, [&] { FRepository->CloseReport(FReport.Id, FAccess.UserName); }))
        return false;
    LoadData();
    SetStatus(QStringLiteral("Zamknięto raport kasowy ") + FReport.Number + u'.');
    return true;
}

bool TfrmCashReport::ReopenReport()
{
    if (!FAccess.CanReopen() || !FReport.IsClosed())
        return false;
    if (!FConfirm || !FConfirm(ReopenQuestion(FReport)))
        return false;
    if (!CallStore(this, [&] { FRepository->ReopenReport(FReport.Id, FAccess.UserName); }))
        return false;
    LoadData();
    SetStatus(QStringLiteral("Otwarto ponownie raport kasowy ") + FReport.Number + u'.');
    return true;
}

bool TfrmCashReport::PrintReport()
{
    if (!FAccess.CanPrint() || !FPrintProc)
        return false;
    // Prints the report and lines already loaded, so the paper matches what the window shows; the
    // list window reads them from the store first because it holds no lines.
    FPrintProc(CashReportPrint(FCompany, FDesk, FReport, FLines));
    return true;
}

} // namespace vendaro
