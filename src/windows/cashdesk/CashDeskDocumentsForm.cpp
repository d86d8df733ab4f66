/*
 * Runs a modal window that lists cash documents and lets the user add, edit, delete and print
 * them. The constructor builds the controls, fills the desk combo while FLoading is raised,
 * connects the filters and makes the first LoadData. LoadData is the hub: it reads FRows through
 * Filter(), refills the grid, puts the focus back by Id and refreshes the summary and buttons.
 * Actions find their document through SelectedRow and leave editing, confirming, printing and the
 * other windows to replaceable std::function members. FDesks and the desk combo must stay in step,
 * the combo being one entry ahead.
 */
#include "windows/cashdesk/CashDeskDocumentsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "finance/cashdesk/CashDeskPrint.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/cashdesk/CashDeskDocumentForm.h"
#include "windows/cashdesk/CashDeskReportsForm.h"
#include "windows/cashdesk/CashDeskUi.h"
#include "windows/cashdesk/CashDesksForm.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

const QString kDocumentsTitle = QStringLiteral("Kasa gotówkowa - dowody KP i KW");
const QString kNoDeskText = QStringLiteral("Najpierw dodaj kasę (przycisk „Kasy”).");
// The grid numbers of "Wpływ" and "Wypłata".
constexpr int kReceiptColumn = 8;
constexpr int kPaymentColumn = 9;

// Running totals of one currency in the list; SummaryText keeps a separate entry per currency so
// that unlike amounts are not added together.
struct TCurrencySums {
    QString Currency;
    Money Receipts;
    Money Payments;
};

} // namespace

TfrmCashDocuments::TfrmCashDocuments(QWidget* owner, TCashDeskRepository* repository,
                                     TContractorRepository* contractors, const TCompany& company,
                                     const TCashDeskAccess& access, int deskId, const QDate& today)
    : TAppCodeForm(owner, kDocumentsTitle, CashCompanyCaption(company))
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista dowodów kasowych wymaga repozytorium kasy gotówkowej."));
    setObjectName(QStringLiteral("frmCashDocuments"));
    setWindowTitle(kDocumentsTitle);
    FRepository = repository;
    FContractors = contractors;
    FCompany = company;
    FAccess = access;
    // Has to be set before BuildFilterRow, which passes it to the date filter. It stays fixed
    // while the window lives, so the balance in the summary is also for this day.
    FToday = today.isValid() ? today : Clock::Today();
    // The default callbacks capture this and read the members when they are called, so a caller
    // can replace them through the setters before any action runs.
    FEditor = [this](const TCashDesk& desk, TCashDocument& document, bool canEdit, QString& note) {
        return TfrmCashDocument::Execute(FRepository, FContractors, FCompany, desk, document, FAccess, canEdit, &note,
                                         this);
    };
    FConfirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Kasa gotówkowa"), false, QStringLiteral("Usuń"));
    };
    FPrintProc = [this](const TPrintDocument& print) { TPrintReport::ShowDocument(print, this); };
    FReportsProc = [this](int id) { TfrmCashReports::Execute(FRepository, FCompany, FAccess, id, this); };
    FDesksProc = [this] { TfrmCashDesks::Execute(FRepository, FCompany, FAccess, this); };
    resize(1180, 600);
    TAppGroup* filterRow = BuildFilterRow();
    BuildButtonRow();
    BuildGrid();
    FSearch = new TAppGridSearch(this, filterRow, {FView}, 160);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose)->setAutoDefault(false);
    if (!FAccess.CanAdd() && !FAccess.CanEdit())
        SetStatus(QStringLiteral("Tylko podgląd - zmiany wymagają prawa „Kasa gotówkowa”."));
    // FilterChanged ignores changes while FLoading is raised, and the signals are connected only
    // after the first selections. The list is therefore read once, by the LoadData at the end,
    // when the grid, summary label and buttons exist.
    FLoading = true;
    FKindCombo->setCurrentIndex(0);
    LoadDesks(deskId);
    FLoading = false;
    connect(FDeskCombo, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    connect(FKindCombo, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { FilterChanged(); });
    LoadData(0);
}

// Defaulted here and not in the header, because destroying the unique_ptr in FColumns needs the
// complete TGridBinding type, which the header only declares.
TfrmCashDocuments::~TfrmCashDocuments() = default;

TAppGroup* TfrmCashDocuments::BuildFilterRow()
{
    TAppGroup* row = AddPanel("pnlFilter", Body(), ldHorizontal);
    FDeskCombo = AddCombo("cbDesk", row, QStringLiteral("Kasa:"), {}, 220);
    FKindCombo = AddCombo("cbKind", row, QStringLiteral("Rodzaj:"),
                          {QStringLiteral("KP i KW"), QStringLiteral("KP - wpływy"), QStringLiteral("KW - wypłaty")},
                          120);
    FDates = new TAppDateRangeFilter(this, row, QStringLiteral("Data:"), drpThisMonth, {}, FToday);
    return row;
}

void TfrmCashDocuments::BuildButtonRow()
{
    TAppGroup* row = AddPanel("pnlButtons", Body(), ldHorizontal);
    FAddReceiptButton =
        AddButton("btnAddReceipt", row, QStringLiteral("Dodaj KP"), aiAdd, [this] { AddDocument(cdkReceipt); });
    FAddPaymentButton =
        AddButton("btnAddPayment", row, QStringLiteral("Dodaj KW"), aiMinus, [this] { AddDocument(cdkPayment); });
    FEditButton = AddButton("btnEdit", row, QStringLiteral("Edytuj"), aiEdit, [this] { EditDocument(); });
    FDeleteButton = AddButton("btnDelete", row, QStringLiteral("Usuń"), aiDelete, [this] { DeleteDocument(); });
    FPrintButton = AddButton("btnPrint", row, QStringLiteral("Drukuj"), aiPrint, [this] { PrintDocument(); });
    QPushButton* reports =
        AddButton("btnReports", row, QStringLiteral("Raporty kasowe"), aiBilling, [this] { ShowReports(); });
    QPushButton* desks = AddButton("btnDesks", row, QStringLiteral("Kasy"), aiCashDesk, [this] { ShowDesks(); });
    QPushButton* refresh = AddButton("btnRefresh", row, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadData(0); });
    FSummary = AddLabel("lblSummary", row, QString(), true);
    // In a Qt dialog an auto-default button can be pressed by the Enter key; switching that off
    // keeps Enter from starting an action by accident.
    for (QPushButton* button :
         {FAddReceiptButton, FAddPaymentButton, FEditButton, FDeleteButton, FPrintButton, reports, desks, refresh})
        button->setAutoDefault(false);
}

// The order of the Add calls matters: columns are counted from 0 with the hidden Id included.
// LoadData and SelectedRow read column 0 as the Id, and kReceiptColumn and kPaymentColumn must
// still point at the two amount columns when a column is inserted or moved.
void TfrmCashDocuments::BuildGrid()
{
    TAppGridView* view = AddGrid("grdDocuments", Body(), 300);
    FView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TCashDocument;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Kasa"), &TItem::DeskSymbol, 60);
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 50,
                [](const TItem& d) { return QVariant(CashDocumentKindSymbol(d.Kind)); });
    columns.Add(QStringLiteral("Numer"), &TItem::Number, 130);
    columns.Add(QStringLiteral("Data"), &TItem::Date, 85);
    columns.Add(QStringLiteral("Wpłacający / odbierający"), &TItem::ContractorName, 200);
    columns.Add(QStringLiteral("Kategoria"), gvtString, 150,
                [](const TItem& d) { return QVariant(CashCategoryCaption(d.Category)); });
    columns.Add(QStringLiteral("Tytułem"), &TItem::Title, 200);
    // A payment gets an empty QVariant here and a receipt gets one in the next column, so a cell
    // of the other kind stays blank instead of showing zero.
    columns.Add(QStringLiteral("Wpływ"), gvtCurrency, 100, [](const TItem& d) {
        return d.Kind == cdkReceipt ? GridCellValue(d.Amount) : QVariant();
    }).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Wypłata"), gvtCurrency, 100, [](const TItem& d) {
        return d.Kind == cdkPayment ? GridCellValue(d.Amount) : QVariant();
    }).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Waluta"), gvtString, 50, [](const TItem& d) { return QVariant(d.Currency()); });
    columns.Add(QStringLiteral("Rozliczone faktury"), gvtString, 160,
                [](const TItem& d) { return QVariant(CashSettlementNumbers(d.Settlements)); });
    columns.Add(QStringLiteral("Raport"), gvtString, 80,
                [](const TItem& d) { return QVariant(d.Closed ? QStringLiteral("zamknięty") : QString()); });
    columns.Add(QStringLiteral("Wystawił"), &TItem::CreatedBy, 110);
    columns.CreateColumns(view);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { EditDocument(); });
    InstallCashGridKeys(view, [this] { EditDocument(); }, [this] { DeleteDocument(); });
    // The connection belongs to the present selection model. A later setModel on the view would
    // install a new one, and the buttons would stop following the focused row.
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
}

void TfrmCashDocuments::Execute(TCashDeskRepository* repository, TContractorRepository* contractors,
                                const TCompany& company, const TCashDeskAccess& access, QWidget* owner)
{
    InitializeAppTheme();
    TfrmCashDocuments form(owner, repository, contractors, company, access, 0);
    RunModal(form);
}

QWidget* TfrmCashDocuments::InitialFocusControl() const { return FView; }

// Rereads the desks and rebuilds the combo from them. Clearing and filling the combo changes its
// index, so FLoading is raised meanwhile; the earlier value is put back at the end because the
// constructor calls this with the flag already set. The caller has to follow with LoadData.
void TfrmCashDocuments::LoadDesks(int deskId)
{
    FDesks = FRepository->GetDesks(false);
    const bool loading = FLoading;
    FLoading = true;
    FDeskCombo->clear();
    FDeskCombo->addItems(CashDeskChoiceItems(FDesks, true));
    // With a single desk there is nothing to choose, so it is preselected, which also brings its
    // balance into the summary.
    if (deskId == 0 && FDesks.size() == 1)
        deskId = FDesks.first().Id;
    SelectDesk(deskId);
    FLoading = loading;
}

// Combo entry 0 stands for no particular desk, so the desk at FDesks[2] is entry 3. A desk that is
// not found has index -1 and lands on entry 0.
void TfrmCashDocuments::SelectDesk(int deskId) { FDeskCombo->setCurrentIndex(CashDeskIndex(FDesks, deskId) + 1); }

int TfrmCashDocuments::SelectedDeskId() const
{
    // Undoes the shift of SelectDesk: entry 3 gives FDesks[2], while entry 0 gives -1 and an empty
    // combo gives -2, both answered with 0 for no particular desk.
    const int index = FDeskCombo->currentIndex() - 1;
    return index >= 0 && index < FDesks.size() ? FDesks[index].Id : 0;
}

// Kinds is narrowed only for entries 1 and 2 of the kind combo; entry 0 leaves it as Create set
// it. The numbers follow the order of the captions in BuildFilterRow.
TCashDocumentFilter TfrmCashDocuments::Filter() const
{
    const TAppDateRange range = FDates->Range();
    TCashDocumentFilter filter = TCashDocumentFilter::Create(SelectedDeskId(), range.DateFrom, range.DateTo);
    if (FKindCombo->currentIndex() == 1)
        filter.Kinds = CashKindBit(cdkReceipt);
    else if (FKindCombo->currentIndex() == 2)
        filter.Kinds = CashKindBit(cdkPayment);
    return filter;
}

void TfrmCashDocuments::FilterChanged()
{
    if (!FLoading)
        LoadData(0);
}

void TfrmCashDocuments::LoadData(int selectId)
{
    // Zero means keep the current row. Its Id has to be read before FillList replaces the grid's
    // contents.
    if (selectId == 0)
        selectId = GridFocusedInteger(FView, FColumns->Number(0));
    FRows = FRepository->GetDocuments(Filter(), true);
    FColumns->FillList(FView, FRows);
    if (selectId != 0)
        GridLocateInteger(FView, selectId, FColumns->Number(0));
    // Amounts of two currencies add up to nothing: no footer sums then.
    bool mixed = false;
    // Each row is compared with the first: PLN, PLN, EUR sets mixed at the third row. On an empty
    // list the loop body does not run, so first() is not called.
    for (const TCashDocument& document : FRows)
        mixed = mixed || document.Currency() != FRows.first().Currency();
    // Called on every load with the current value of mixed, since another filter can bring the
    // list back to one currency.
    ExcludeCashSummaries(FView, {FColumns->Number(kReceiptColumn), FColumns->Number(kPaymentColumn)}, mixed);
    const QString summary = SummaryText();
    FSummary->setText(summary);
    FSummary->setToolTip(summary);
    UpdateButtons();
}

QString TfrmCashDocuments::SummaryText() const
{
    const int deskId = SelectedDeskId();
    if (deskId == 0 && FDesks.isEmpty())
        return QStringLiteral("Brak kas - dodaj kasę przyciskiem „Kasy”.");
    QList<TCurrencySums> sums;
    // Entries are created as currencies first appear, which also fixes their order in the text.
    // Receipts of 100 PLN and 20 EUR with a payment of 30 PLN give PLN 100 and 30, then EUR 20 and
    // 0.
    for (const TCashDocument& document : FRows) {
        auto it = std::find_if(sums.begin(), sums.end(),
                               [&](const TCurrencySums& s) { return s.Currency == document.Currency(); });
        if (it == sums.end()) {
            sums.append({document.Currency(), Money(), Money()});
            // Appending may move the list's storage and invalidate the iterator, so it is taken
            // again and points at the new entry.
            it = sums.end() - 1;
        }
        (document.Kind == cdkReceipt ? it->Receipts : it->Payments) += document.Amount;
    }
    QString text = Format("Dowodów: %d.", int(FRows.size()));
    QStringList groups;
    for (const TCurrencySums& s : sums)
        groups << Format("%s: wpływy %s, wypłaty %s", s.Currency, CashAmountText(s.Receipts, QString()),
                         CashAmountText(s.Payments, QString()));
    if (!groups.isEmpty())
        text += u' ' + groups.join(QStringLiteral("; ")) + u'.';
    // The balance is added only when one desk is chosen. It is read from the repository for
    // FToday, so it does not depend on the period or kind filter and need not equal receipts minus
    // payments above.
    const int index = CashDeskIndex(FDesks, deskId);
    if (index >= 0)
        text += QStringLiteral(" Stan kasy na ") + DateText(FToday) + QStringLiteral(": ") +
                CashAmountWithCurrency(FRepository->BalanceAt(deskId, FToday), FDesks[index].Currency()) + u'.';
    return text;
}

int TfrmCashDocuments::SelectedRow() const
{
    // Goes through the Id and not the grid's row number, so the result indexes FRows even if the
    // view shows the rows in another order. It is -1 when nothing is focused.
    const int id = GridFocusedInteger(FView, FColumns->Number(0));
    return id == 0 ? -1 : CashDocumentIndex(FRows, id);
}

// Adding needs only some desk to exist, because AddDocument settles which one is used. Editing
// stays enabled without the edit right, since EditDocument then opens the document read-only.
void TfrmCashDocuments::UpdateButtons()
{
    const int row = SelectedRow();
    const bool focused = row >= 0;
    const bool canAdd = FAccess.CanAdd() && !FDesks.isEmpty();
    SetControlEnabled(FAddReceiptButton, canAdd);
    SetControlEnabled(FAddPaymentButton, canAdd);
    SetControlEnabled(FEditButton, focused);
    // The focused test must precede FRows[row]: with no focus row is -1, and the short circuit
    // keeps it from being used as an index.
    SetControlEnabled(FDeleteButton, FAccess.CanDelete() && focused && !FRows[row].Closed);
    SetControlEnabled(FPrintButton, FAccess.CanPrint() && focused);
}

TCashDesk TfrmCashDocuments::DeskOf(const TCashDocument& document) const
{
    const int index = CashDeskIndex(FDesks, document.DeskId);
    return index >= 0 ? FDesks[index] : FRepository->LoadDesk(document.DeskId);
}

void TfrmCashDocuments::ShowDate(const QDate& date)
{
    // FLoading is raised so that a change signal from SetRange does not reload the list; the
    // callers load it themselves right after, with the Id to focus. The desk and kind choices are
    // left alone.
    if (!FDates->Range().Contains(date)) {
        const bool loading = FLoading;
        FLoading = true;
        FDates->SetRange(TAppDateRange::All());
        FLoading = loading;
    }
}

QString TfrmCashDocuments::SavedText(const TCashDocument& document, const QString& note) const
{
    QString text = Format("Zapisano dowód %s.", document.Caption());
    // The store's note (the VAT cash method's recalculation) follows the save.
    if (!note.trimmed().isEmpty())
        text += u' ' + note.trimmed();
    return text;
}

// Answers true only when a document was stored. The desk is the chosen one or, with none chosen,
// the only active one; otherwise the status line asks for a choice.
bool TfrmCashDocuments::AddDocument(TCashDocumentKind kind)
{
    if (!FAccess.CanAdd())
        return false;
    int index = CashDeskIndex(FDesks, SelectedDeskId());
    if (index < 0) {
        // Inactive desks are passed over: of three desks with one active, that one is taken
        // without asking, while two active ones stop here.
        QList<int> active;
        for (int i = 0; i < FDesks.size(); ++i)
            if (FDesks[i].Active)
                active << i;
        if (active.size() != 1) {
            SetStatus(FDesks.isEmpty() ? kNoDeskText : QStringLiteral("Wybierz kasę na liście „Kasa:”."), true);
            return false;
        }
        index = active.first();
    }
    const TCashDesk desk = FDesks[index];
    if (!desk.Active) {
        SetStatus(Format("Kasa %s jest nieaktywna - nie można dodawać do niej dowodów.", desk.Describe()), true);
        return false;
    }
    // A document is not proposed before the desk opens: if today is the 6th and the desk opens on
    // the 10th, the day is the 10th. Without a valid opening date it is today.
    const QDate day = desk.OpeningDate.isValid() && desk.OpeningDate > FToday ? desk.OpeningDate : FToday;
    TCashDocument document = TCashDocument::New(desk, kind, day);
    QString note;
    // The editor fills document with the stored one, so an Id still at 0 counts as not saved even
    // if it answered true. The list is reloaded in that case too.
    if (!FEditor || !FEditor(desk, document, true, note) || document.Id == 0) {
        LoadData(0);
        return false;
    }
    // The period must be widened before the load, or a document dated outside it would be missing
    // from the rows and could not be focused.
    ShowDate(document.Date);
    LoadData(document.Id);
    SetStatus(SavedText(document, note));
    return true;
}

bool TfrmCashDocuments::EditDocument()
{
    const int row = SelectedRow();
    if (row < 0) {
        SetStatus(QStringLiteral("Zaznacz dowód na liście."), true);
        return false;
    }
    // Reads the document again by Id, so the editor starts from the stored state and not from the
    // copy in the list.
    TCashDocument document = FRepository->LoadDocument(FRows[row].Id);
    const TCashDesk desk = DeskOf(document);
    const bool canEdit = FAccess.CanEdit() && !document.Closed;
    QString note;
    // The final canEdit makes a read-only viewing count as not saved, whatever the editor answers;
    // the period and status line are then left untouched, though the list is still reloaded.
    const bool saved = FEditor && FEditor(desk, document, canEdit, note) && canEdit;
    if (saved)
        ShowDate(document.Date);
    LoadData(document.Id);
    if (saved)
        SetStatus(SavedText(document, note));
    return saved;
}

bool TfrmCashDocuments::DeleteDocument()
{
    const int row = SelectedRow();
    // Checked again here because the grid's key handler calls this method directly, whatever the
    // state of the button.
    if (!FAccess.CanDelete() || row < 0)
        return false;
    // A copy and not a reference, because LoadData replaces FRows while the caption is still
    // needed for the final status text.
    const TCashDocument document = FRows[row];
    if (document.Closed) {
        SetStatus(Format("Dowód %s jest w zamkniętym raporcie kasowym - nie można go usunąć.", document.Caption()),
                  true);
        return false;
    }
    QString question = Format("Usunąć dowód %s?", document.Caption());
    if (!document.Settlements.isEmpty())
        question += Format(" Usunięte zostaną też zapłaty faktur: %s.", CashSettlementNumbers(document.Settlements));
    if (!FConfirm || !FConfirm(question))
        return false;
    QString message;
    try {
        // The Version comes from the list's row, so the repository is told which state of the
        // document the user confirmed.
        message = FRepository->DeleteDocument(document.Id, document.Version);
    } catch (const std::exception& e) {
        // True means the error was dealt with in this window and the list stays as it is; any
        // other exception travels on unchanged through the bare throw.
        if (HandleCashDeskError(this, e))
            return false;
        throw;
    }
    LoadData(0);
    // The message may be empty; trimming then removes the space left after the full stop.
    SetStatus(Format("Usunięto dowód %s. %s", document.Caption(), message).trimmed());
    return true;
}

bool TfrmCashDocuments::PrintDocument()
{
    const int row = SelectedRow();
    if (!FAccess.CanPrint() || row < 0 || !FPrintProc)
        return false;
    // The print uses a freshly read document, not the list's copy, and DeskOf supplies its desk
    // even when that desk is not in FDesks.
    const TCashDocument document = FRepository->LoadDocument(FRows[row].Id);
    FPrintProc(CashDocumentPrint(FCompany, DeskOf(document), document, QString()));
    return true;
}

bool TfrmCashDocuments::ShowReports()
{
    if (FDesks.isEmpty()) {
        SetStatus(kNoDeskText, true);
        return false;
    }
    const int deskId = SelectedDeskId();
    // The reports window works on one desk at a time, so the first desk stands in when none is
    // chosen here.
    if (FReportsProc)
        FReportsProc(deskId != 0 ? deskId : FDesks.first().Id);
    // Closing or reopening a report in that window changes which documents are locked, so the
    // Closed values in FRows must be read again.
    LoadData(0);
    return true;
}

bool TfrmCashDocuments::ShowDesks()
{
    // The Id is remembered, not the combo index, because desks may be added or removed meanwhile
    // and shift the positions. LoadDesks finds the Id again in the new list.
    const int deskId = SelectedDeskId();
    if (FDesksProc)
        FDesksProc();
    LoadDesks(deskId);
    LoadData(0);
    return true;
}

} // namespace vendaro
