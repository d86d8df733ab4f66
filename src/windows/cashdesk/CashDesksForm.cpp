/*
 * Edits a single cash desk and lists all desks with today's balance. The list passes a copy of a
 * desk to the editor, which checks the fields as they are typed, saves through the repository and
 * hands the stored record back on OK; the list then reloads and finds the desk again by its id. An
 * id of 0 marks a desk not stored yet. Access rights are tested both on the buttons and in the
 * actions, because keys and callers reach the actions directly.
 */
#include "windows/cashdesk/CashDesksForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "finance/cashdesk/CashNumberPattern.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/cashdesk/CashDeskUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

const QString kDesksTitle = QStringLiteral("Kasy gotówkowe");
const QString kPatternHint =
    QStringLiteral("Znaczniki: {NR} - numer kolejny (wymagany), {RRRR} / {RR} - rok (wymagany), {MM} - miesiąc "
                   "(wymagany przy numeracji miesięcznej), {SYMBOL} - symbol kasy.");

// The order matters: LoadValues and EditedDesk convert between the item index and the enum value
// by a plain cast. The same holds for ReportPeriodItems.
QStringList NumberingPeriodItems()
{
    return {CashNumberingPeriodCaption(cnpYear), CashNumberingPeriodCaption(cnpMonth)};
}

QStringList ReportPeriodItems()
{
    return {CashReportPeriodCaption(crpDay), CashReportPeriodCaption(crpWeek), CashReportPeriodCaption(crpMonth)};
}

QString SavedDeskText(const TCashDesk& desk) { return QStringLiteral("Zapisano kasę ") + desk.Describe() + u'.'; }

} // namespace

// --- the editor ------------------------------------------------------------------------

TfrmCashDesk::TfrmCashDesk(QWidget* owner, TCashDeskRepository* repository, const TCompany& company,
                           const TCashDesk& desk, const QString& userName, bool canEdit)
    : TAppCodeForm(owner, QString())
{
    // Checked before any control is built, since EnableControls and Save use the repository
    // without testing it.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno kasy wymaga repozytorium kasy gotówkowej."));
    setObjectName(QStringLiteral("frmCashDesk"));
    const QString title = desk.Id != 0 ? QStringLiteral("Kasa ") + desk.Describe() : QStringLiteral("Nowa kasa");
    SetTitle(title, CashCompanyCaption(company));
    setWindowTitle(title);
    FRepository = repository;
    FDesk = desk;
    FUserName = userName;
    FCanEdit = canEdit;
    resize(680, 0);
    // The order of these calls is the order of the groups on the window. LoadValues needs all the
    // editors, so it comes after them.
    BuildDeskGroup();
    BuildRecordsGroup();
    BuildNumberingGroup();
    FNotes = AddMemo("edNotes", Body(), QStringLiteral("Uwagi:"), 40);
    BuildFooter();
    LoadValues();
    // Connected after LoadValues, so that filling the fields does not check a half-filled desk at
    // each step. The single call of UpdateExample below gives the first text.
    for (QLineEdit* edit : {FSymbol, FReceiptPattern, FPaymentPattern, FReportPattern})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateExample(); });
    connect(FNumbering, &QComboBox::currentIndexChanged, this, [this] { UpdateExample(); });
    UpdateExample();
    EnableControls();
}

TfrmCashDesk::~TfrmCashDesk() = default;

void TfrmCashDesk::BuildDeskGroup()
{
    TAppGroup* group = AddGroup("grpDesk", Body(), QStringLiteral("Kasa"));
    TAppGroup* row1 = AddPanel("pnlDesk1", group, ldHorizontal);
    FSymbol = AddText("edSymbol", row1, QStringLiteral("Symbol:"), 10, 90);
    FName = AddText("edName", row1, QStringLiteral("Nazwa:"), 60);
    TAppGroup* row2 = AddPanel("pnlDesk2", group, ldHorizontal);
    FCurrency = AddCombo("cbCurrency", row2, QStringLiteral("Waluta:"),
                         {QStringLiteral("PLN"), QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"),
                          QStringLiteral("CHF"), QStringLiteral("CZK"), QStringLiteral("SEK"), QStringLiteral("NOK"),
                          QStringLiteral("DKK")},
                         90);
    // Another code may be typed.
    FCurrency->setEditable(true);
    // A typed code is used through currentText() but does not become a new item of the list when
    // Enter is pressed.
    FCurrency->setInsertPolicy(QComboBox::NoInsert);
    FActive = AddCheck("chkActive", row2, QStringLiteral("Aktywna (dostępna dla nowych dowodów)"));
    EndCashRow(row2);
}

void TfrmCashDesk::BuildRecordsGroup()
{
    TAppGroup* group =
        AddGroup("grpRecords", Body(), QStringLiteral("Ewidencja (zmiana tylko przed pierwszym raportem kasowym)"));
    TAppGroup* row = AddPanel("pnlRecords", group, ldHorizontal);
    FOpeningDate = AddDate("edOpeningDate", row, QStringLiteral("Dzień rozpoczęcia:"));
    FOpeningBalance = AddNumber("edOpeningBalance", row, QStringLiteral("Stan początkowy:"), 2, 130);
    EndCashRow(row);
}

void TfrmCashDesk::BuildNumberingGroup()
{
    TAppGroup* group = AddGroup("grpNumbering", Body(), QStringLiteral("Numeracja dowodów i raportów"));
    TAppGroup* row1 = AddPanel("pnlNumbering1", group, ldHorizontal);
    FReceiptPattern = AddText("edReceiptPattern", row1, QStringLiteral("KP:"), CashPatternMaxLength);
    FPaymentPattern = AddText("edPaymentPattern", row1, QStringLiteral("KW:"), CashPatternMaxLength);
    TAppGroup* row2 = AddPanel("pnlNumbering2", group, ldHorizontal);
    FReportPattern = AddText("edReportPattern", row2, QStringLiteral("Raport:"), CashPatternMaxLength);
    FNumbering = AddCombo("cbNumbering", row2, QStringLiteral("Numeracja:"), NumberingPeriodItems(), 110);
    FReportPeriod = AddCombo("cbReportPeriod", row2, QStringLiteral("Okres raportu:"), ReportPeriodItems(), 110);
    FExample = AddLabel("lblExample", group, QString(), true);
    FExample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FReceiptPattern->setToolTip(kPatternHint);
    FPaymentPattern->setToolTip(kPatternHint);
    FReportPattern->setToolTip(QStringLiteral("Numeracja raportów kasowych - roczna (rok końca raportu). ") +
                               kPatternHint);
}

// The footer gets the right to edit as well: without it there is no save button and Save is not
// reachable from the window.
void TfrmCashDesk::BuildFooter() { AddCashEditorFooter(*this, FCanEdit, [this] { return Save(); }); }

void TfrmCashDesk::LoadValues()
{
    FSymbol->setText(FDesk.Symbol);
    FName->setText(FDesk.Name);
    // Works for a code outside the list too, because the combo is editable; otherwise such a text
    // would be ignored.
    FCurrency->setCurrentText(FDesk.Currency());
    FActive->setChecked(FDesk.Active);
    SetCashEditDate(FOpeningDate, FDesk.OpeningDate);
    FOpeningBalance->SetValue(FDesk.OpeningBalance);
    FReceiptPattern->setText(FDesk.ReceiptPattern);
    FPaymentPattern->setText(FDesk.PaymentPattern);
    FReportPattern->setText(FDesk.ReportPattern);
    // The enum value serves as the item index, so a new period must be added at the matching place
    // in the item list.
    FNumbering->setCurrentIndex(int(FDesk.NumberingPeriod));
    FReportPeriod->setCurrentIndex(int(FDesk.ReportPeriod));
    FNotes->setPlainText(FDesk.Notes);
}

// Three levels of locking: without the right nothing can be changed, documents lock the currency,
// and reports lock the opening date and balance. A desk with documents but no report keeps its
// opening values editable.
void TfrmCashDesk::EnableControls()
{
    // A new desk has no id to ask the repository about, so both questions are skipped and count as
    // no.
    const bool stored = FDesk.Id != 0;
    const bool hasReports = stored && FRepository->DeskHasReports(FDesk.Id);
    const bool hasDocuments = stored && FRepository->DeskHasDocuments(FDesk.Id);
    // The element type is spelled out because the controls are of different classes and no common
    // pointer type can be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{FSymbol, FName, FActive, FReceiptPattern, FPaymentPattern,
                                                            FReportPattern, FNumbering, FReportPeriod, FNotes})
        SetControlEnabled(control, FCanEdit);
    SetControlEnabled(FCurrency, FCanEdit && !hasDocuments);
    SetControlEnabled(FOpeningDate, FCanEdit && !hasReports);
    SetControlEnabled(FOpeningBalance, FCanEdit && !hasReports);
    // The missing right is told first, as it explains all the locked fields; the notice about
    // reports would explain just two of them.
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - zmiany kas wymagają prawa „Kasa gotówkowa”."));
    else if (hasReports)
        SetStatus(QStringLiteral("Kasa ma raporty kasowe - dnia rozpoczęcia i stanu początkowego nie można już "
                                 "zmienić."));
}

bool TfrmCashDesk::Execute(TCashDeskRepository* repository, const TCompany& company, TCashDesk& desk,
                           const QString& userName, bool canEdit, QWidget* owner)
{
    // The theme is set up before the form is created, so that its controls are built with it.
    InitializeAppTheme();
    TfrmCashDesk form(owner, repository, company, desk, userName, canEdit);
    if (RunModal(form) != mrOk)
        return false;
    // Written on OK only, so after a cancel the caller's desk is unchanged. Desk() then returns
    // the record as Save left it.
    desk = form.Desk();
    return true;
}

TCashDesk TfrmCashDesk::EditedDesk() const
{
    // Starts from the stored desk, so that fields without an editor, such as the id, survive.
    // FDesk itself is not touched, which lets UpdateExample call this on each keystroke.
    TCashDesk desk = FDesk;
    // " kg1 " becomes "KG1". The currency gets the same treatment, while the patterns are just
    // trimmed, as letter case may matter in them.
    desk.Symbol = FSymbol->text().trimmed().toUpper();
    desk.Name = FName->text().trimmed();
    desk.CurrencyCode = FCurrency->currentText().trimmed().toUpper();
    desk.Active = FActive->isChecked();
    desk.OpeningDate = CashEditDate(FOpeningDate);
    desk.OpeningBalance = FOpeningBalance->Value();
    desk.ReceiptPattern = FReceiptPattern->text().trimmed();
    desk.PaymentPattern = FPaymentPattern->text().trimmed();
    desk.ReportPattern = FReportPattern->text().trimmed();
    // The index is -1 when nothing is chosen. The period of FDesk then stays, instead of casting
    // -1 to the enum.
    if (FNumbering->currentIndex() >= 0)
        desk.NumberingPeriod = TCashNumberingPeriod(FNumbering->currentIndex());
    if (FReportPeriod->currentIndex() >= 0)
        desk.ReportPeriod = TCashReportPeriod(FReportPeriod->currentIndex());
    desk.Notes = FNotes->toPlainText();
    return desk;
}

void TfrmCashDesk::UpdateExample()
{
    const TCashDesk desk = EditedDesk();
    // Validate returns the fault as text, or an empty text for a valid desk. The label therefore
    // shows either what is wrong or a sample of the three numbers, never both.
    QString text = desk.Validate();
    if (text.isEmpty()) {
        const QDate today = Clock::Today();
        // The samples use sequence number 1 and today's date, not the number the next document
        // will really get.
        text = Format("Przykład: %s, %s, raport %s.", FormatCashNumber(desk.ReceiptPattern, desk.Symbol, today, 1),
                      FormatCashNumber(desk.PaymentPattern, desk.Symbol, today, 1),
                      FormatCashNumber(desk.ReportPattern, desk.Symbol, today, 1));
    }
    FExample->setText(text);
    // The tool tip repeats the text, so a long message can be read even where the label has no
    // room for it.
    FExample->setToolTip(text);
}

bool TfrmCashDesk::Save()
{
    // The method can also be called without the footer button, so the right is tested here too.
    if (!FCanEdit)
        return false;
    // Saving works on a copy, so a failed save leaves FDesk as it was.
    TCashDesk desk = EditedDesk();
    try {
        FRepository->SaveDesk(desk, FUserName);
    } catch (const std::exception& e) {
        // A known error is already on the status line, and false keeps the window open for
        // correction. Anything else is raised again with its original type.
        if (HandleCashDeskError(this, e))
            return false;
        throw;
    }
    // Takes over what the repository may have set while saving, such as the id of a new desk.
    FDesk = desk;
    return true;
}

// --- the list --------------------------------------------------------------------------

TfrmCashDesks::TfrmCashDesks(QWidget* owner, TCashDeskRepository* repository, const TCompany& company,
                             const TCashDeskAccess& access, const QDate& today)
    : TAppCodeForm(owner, kDesksTitle, CashCompanyCaption(company))
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista kas wymaga repozytorium kasy gotówkowej."));
    setObjectName(QStringLiteral("frmCashDesks"));
    setWindowTitle(kDesksTitle);
    FRepository = repository;
    FCompany = company;
    FAccess = access;
    // An invalid date means the current day. The value is fixed for the life of the window, so all
    // balances and new desks use the same day even past midnight.
    FToday = today.isValid() ? today : Clock::Today();
    resize(960, 480);

    TAppGroup* bar = AddPanel("pnlButtons", Body(), ldHorizontal);
    FAddButton = AddButton("btnAdd", bar, QStringLiteral("Dodaj"), aiAdd, [this] { AddDesk(); });
    FEditButton = AddButton("btnEdit", bar, QStringLiteral("Edytuj"), aiEdit, [this] { EditDesk(); });
    FDeleteButton = AddButton("btnDelete", bar, QStringLiteral("Usuń"), aiDelete, [this] { DeleteDesk(); });
    QPushButton* refresh =
        AddButton("btnRefresh", bar, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadData(0); });
    // A button with the focus would otherwise become the default one and react to Enter, which
    // here belongs to the grid.
    for (QPushButton* button : {FAddButton, FEditButton, FDeleteButton, refresh})
        button->setAutoDefault(false);
    BuildGrid();
    // The search needs FView, so it comes after BuildGrid. Its parent bar was made earlier, which
    // keeps the bar above the grid.
    FSearch = new TAppGridSearch(this, bar, {FView}, 160);
    FSummary = AddLabel("lblSummary", bar, QString(), true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose)->setAutoDefault(false);

    // The right depends on the desk: a stored one needs the right to edit, a new one the right to
    // add. When it is missing the editor still opens, as a view.
    FEditor = [this](TCashDesk& desk) {
        return TfrmCashDesk::Execute(FRepository, FCompany, desk, FAccess.UserName,
                                     desk.Id != 0 ? FAccess.CanEdit() : FAccess.CanAdd(), this);
    };
    FConfirm = [](const QString& question) {
        return AskConfirmation(question, kDesksTitle, false, QStringLiteral("Usuń"));
    };
    if (!FAccess.CanAdd() && !FAccess.CanEdit())
        SetStatus(QStringLiteral("Tylko podgląd - zmiany kas wymagają prawa „Kasa gotówkowa”."));
    // Comes last because loading fills the grid, the summary and the button states, which must all
    // exist by then.
    LoadData(0);
}

TfrmCashDesks::~TfrmCashDesks() = default;

void TfrmCashDesks::BuildGrid()
{
    TAppGridView* view = AddGrid("grdDesks", Body(), 260);
    FView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TCashDeskListRow;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // Hidden, but needed: it is column 0, by which LoadData and SelectedRow find a desk. It has to
    // stay first.
    columns.Add(QStringLiteral("Id"), gvtInteger, 0, [](const TItem& r) { return QVariant(r.Desk.Id); }).Hidden = true;
    columns.Add(QStringLiteral("Symbol"), gvtString, 70, [](const TItem& r) { return QVariant(r.Desk.Symbol); });
    columns.Add(QStringLiteral("Nazwa"), gvtString, 200, [](const TItem& r) { return QVariant(r.Desk.Name); });
    columns.Add(QStringLiteral("Waluta"), gvtString, 60, [](const TItem& r) { return QVariant(r.Desk.Currency()); });
    columns.Add(QStringLiteral("Początek ewidencji"), gvtDate, 100,
                [](const TItem& r) { return GridCellValue(r.Desk.OpeningDate); });
    columns.Add(QStringLiteral("Stan początkowy"), gvtCurrency, 110,
                [](const TItem& r) { return GridCellValue(r.Desk.OpeningBalance); }).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Stan na dziś"), &TItem::BalanceToday, 110).Format = kCashMoneyFormat;
    columns.Add(QStringLiteral("Zamknięte do"), &TItem::ClosedUntil, 100);
    columns.Add(QStringLiteral("Aktywna"), gvtString, 70, [](const TItem& r) {
        return QVariant(r.Desk.Active ? QStringLiteral("tak") : QStringLiteral("nie"));
    });
    columns.CreateColumns(view);
    // Counted from the Id at 0, columns 5 and 6 are the opening and the current balance. A column
    // inserted before them shifts these numbers. The call follows CreateColumns because it looks
    // up the finished columns.
    ExcludeCashSummaries(view, {columns.Number(5), columns.Number(6)});
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { EditDesk(); });
    InstallCashGridKeys(view, [this] { EditDesk(); }, [this] { DeleteDesk(); });
    // Keeps the edit and delete buttons in step with the focused row.
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
}

void TfrmCashDesks::Execute(TCashDeskRepository* repository, const TCompany& company, const TCashDeskAccess& access,
                            QWidget* owner)
{
    InitializeAppTheme();
    TfrmCashDesks form(owner, repository, company, access);
    RunModal(form);
}

QWidget* TfrmCashDesks::InitialFocusControl() const { return FView; }

// Reloads the desks and focuses the one with the given id; 0 keeps the desk that is focused now.
void TfrmCashDesks::LoadData(int selectId)
{
    // Has to be read before the grid is filled again, as the focus belongs to the old rows.
    if (selectId == 0)
        selectId = GridFocusedInteger(FView, FColumns->Number(0));
    FDesks = FRepository->GetDesks(false);
    FRows.clear();
    int active = 0;
    for (const TCashDesk& desk : FDesks) {
        // Balance and closing date are asked for each desk separately, so a reload costs two
        // repository calls per desk on top of the list itself.
        FRows.append({desk, FRepository->BalanceAt(desk.Id, FToday), FRepository->ClosedUntil(desk.Id)});
        if (desk.Active)
            ++active;
    }
    FColumns->FillList(FView, FRows);
    if (selectId != 0)
        GridLocateInteger(FView, selectId, FColumns->Number(0));
    // Inactive desks count in the first number: three desks with one inactive give "Kas: 3,
    // aktywnych: 2."
    const QString summary = Format("Kas: %d, aktywnych: %d.", int(FDesks.size()), active);
    FSummary->setText(summary);
    FSummary->setToolTip(summary);
    // Called directly, so the buttons are right even if the refill raised no change of the current
    // row.
    UpdateButtons();
}

int TfrmCashDesks::SelectedRow() const
{
    // The way goes through the id because sorting or searching can put grid rows in another order
    // than FDesks. The result is an index into FDesks, not a row of the view.
    const int id = GridFocusedInteger(FView, FColumns->Number(0));
    return id == 0 ? -1 : CashDeskIndex(FDesks, id);
}

void TfrmCashDesks::UpdateButtons()
{
    const bool focused = SelectedRow() >= 0;
    SetControlEnabled(FAddButton, FAccess.CanAdd());
    // Editing needs just a focused desk, since without the right the editor opens as a view.
    // Deleting needs both the right and a focused desk.
    SetControlEnabled(FEditButton, focused);
    SetControlEnabled(FDeleteButton, FAccess.CanDelete() && focused);
}

bool TfrmCashDesks::AddDesk()
{
    if (!FAccess.CanAdd())
        return false;
    TCashDesk desk = TCashDesk::New(FCompany.Id, FToday);
    // The main desk's name and symbol are proposed for the first desk only.
    if (!FDesks.isEmpty()) {
        desk.Name.clear();
        desk.Symbol.clear();
    }
    // Saved means that an editor is set, it was closed with OK and the desk now has an id.
    const bool saved = FEditor && FEditor(desk) && desk.Id != 0;
    // Reloads after a cancel too. The id is then still 0, which keeps the focus where it was;
    // after a save the new desk is selected.
    LoadData(desk.Id);
    if (saved)
        SetStatus(SavedDeskText(desk));
    return saved;
}

bool TfrmCashDesks::EditDesk()
{
    // No right is tested here, because the editor receives it and decides between editing and
    // viewing.
    const int row = SelectedRow();
    if (row < 0) {
        SetStatus(QStringLiteral("Zaznacz kasę na liście."), true);
        return false;
    }
    // A copy, so the editor cannot change the list, and the record stays valid when LoadData
    // replaces FDesks.
    TCashDesk desk = FDesks[row];
    const bool saved = FEditor && FEditor(desk);
    LoadData(desk.Id);
    if (saved)
        SetStatus(SavedDeskText(desk));
    return saved;
}

bool TfrmCashDesks::DeleteDesk()
{
    const int row = SelectedRow();
    // The Delete key comes here directly and bypasses the disabled button, so right and focus are
    // tested again.
    if (!FAccess.CanDelete() || row < 0)
        return false;
    // Must be a copy: the status text below still needs the desk after LoadData has refilled the
    // list.
    const TCashDesk desk = FDesks[row];
    // Without a confirm function nothing is deleted; a missing question counts as a no.
    if (!FConfirm || !FConfirm(Format("Usunąć kasę %s?", desk.Describe())))
        return false;
    try {
        FRepository->DeleteDesk(desk.Id);
    } catch (const std::exception& e) {
        // After a known error the list is not reloaded, so the desk keeps its focus and the
        // message stays in view.
        if (HandleCashDeskError(this, e))
            return false;
        throw;
    }
    LoadData(0);
    SetStatus(QStringLiteral("Usunięto kasę ") + desk.Describe() + u'.');
    return true;
}

} // namespace vendaro
