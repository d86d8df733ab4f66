/*
 * Shows one company's ledger entries for a chosen month or whole year, with the state of the
 * period, its totals and the tools that act on it. LoadEntries is the hub: the year, month and
 * whole-year controls lead to it, and it picks the ledger kind of the year, rebuilds the columns
 * if the kind changed, reads the year and fills the grid. It ends with ShowState and
 * UpdateButtons, which read only what was just loaded. SetPeriod raises FUpdating while it moves
 * several controls, so that they cause one load instead of several.
 */
#include "windows/ledger/LedgerForm.h"

#include "base/Exceptions.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/ledger/CashInvoicesForm.h"
#include "windows/ledger/CostAccrualsForm.h"
#include "windows/ledger/InventoriesForm.h"
#include "windows/ledger/LedgerWindowParts.h"
#include "ui/widgets/AppWrapLayout.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace vendaro {

namespace {

const QString kCaption = QStringLiteral("KPiR i ewidencja przychodów");
const QString kAmountFormat = QStringLiteral(",0.00");
// The rates of the revenue record's grid, from the highest.
const char* const kGridRates[] = {"17", "15", "14", "12.5", "12", "10", "8.5", "5.5", "3", "2"};

// A zero amount becomes an empty value, so its cell stays blank and the amounts that count stand
// out.
QVariant AmountCell(Money value) { return value.IsZero() ? QVariant() : QVariant::fromValue(value); }

// Joins the two numbers of a document for one column: "K1" and "FV 5" give "K1 / FV 5", a single
// number stands alone, and with neither the text is empty.
QString ReferenceText(const TLedgerEntry& e)
{
    if (e.KsefNumber.isEmpty())
        return e.DocumentNo;
    return e.DocumentNo.isEmpty() ? e.KsefNumber : e.KsefNumber + QStringLiteral(" / ") + e.DocumentNo;
}

// The tax number alone is enough to identify a contractor; name and address appear only without
// one. The trim removes the joining blank when either of them is missing.
QString ContractorText(const TLedgerEntry& e)
{
    if (!e.ContractorTaxId.isEmpty())
        return e.ContractorTaxId;
    return (e.ContractorName + QLatin1Char(' ') + e.ContractorAddress).trimmed();
}

// The mark of an edited entry is added for display only; the entry's own notes are not touched.
QString NotesText(const TLedgerEntry& e)
{
    return e.Edited ? e.Notes + QStringLiteral(" (poprawiony)") : e.Notes;
}

// Items run from "01 - " to "12 - ", each with its month name. Their order matters: Month and
// SetPeriod take the position plus one as the month number.
QStringList MonthItems()
{
    QStringList items;
    for (int m = 1; m <= 12; ++m)
        items << QString::asprintf("%.2d - ", m) + PolishMonthName(m);
    return items;
}

} // namespace

// An invalid date falls back to the clock's today. The period is set near the end because that
// starts the first load, which writes to the grid, the labels and the buttons built before it.
TfrmLedger::TfrmLedger(QWidget* owner, TLedgerRepository* repository, const TCompany& company, const TUser& user,
                       bool canEdit, bool canDelete, const QDate& today)
    : TAppCodeForm(owner, kCaption), FRepository(repository), FCompany(company), FUser(user), FCanEdit(canEdit),
      FCanDelete(canDelete), FToday(today.isValid() ? today : Clock::Today())
{
    // This must come before BuildLowerRows and the first load, as both call the repository without
    // testing it again.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno KPiR wymaga księgi przychodów i rozchodów."));
    setObjectName(QStringLiteral("frmLedger"));
    setWindowTitle(kCaption);
    resize(1280, 640);
    // The year list starts six years back: in 2025 that is 2019. Position 0 of the combo stands
    // for FFirstYear, and Year relies on this offset.
    FFirstYear = FToday.year() - 6;
    // The dialogs and printing are held as replaceable functions. The lambdas read the members
    // when called, so they work with the current company, user and rights.
    MessageProc = [](const QString& text) { ShowInfo(text, QStringLiteral("KPiR")); };
    PrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    IsDepreciationEntry = [this](const TLedgerEntry& entry) { return DefaultIsDepreciationEntry(entry); };
    InventoriesEditor = [this] { TfrmInventories::Execute(FRepository, FCompany, FUser.Login, FCanEdit, FCanDelete); };
    CostAccrualsEditor = [this](int year) {
        TfrmCostAccruals::Execute(FRepository, FCompany, year, FUser.Login, FCanEdit, FCanDelete);
    };
    // The list's invoices open through the document viewer, while there is one.
    CashInvoicesViewer = [this](int year) {
        TfrmCashInvoices::Execute(FRepository, FCompany, year, [this](bool sale, int documentId) {
            return OpenCashInvoice(sale, documentId);
        });
    };
    // The tools come first because the search box below is placed in the panel that BuildTools
    // creates.
    BuildTools();
    FView = AddGrid("grdEntries", Body(), 440);
    Body()->SetControlStretch(FView, 1);
    PrepareLedgerWindowGrid(FView, QStringLiteral("Brak zapisów w wybranym okresie."), {});
    connect(FView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { DoubleClickColumn(index.column()); });
    // The book's many columns keep their widths and scroll sideways.
    if (TAppGridTable* table = TAppGridTable::Find(FView))
        table->SetColumnAutoWidth(false);
    FSearch = new TAppGridSearch(this, FSearchPanel, {FView}, 180);
    FState = AddLabel("lblState", Body(), QString(), true);
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    BuildLowerRows();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kCaption, CompanySubtitle());
    // The window opens on the month before today, which may lie in the year before: 15 January
    // 2025 gives December 2024.
    const QDate previous = FToday.addMonths(-1);
    SetPeriod(previous.year(), previous.month(), false);
    ApplyWindowScale(this);
}

TfrmLedger::~TfrmLedger() = default;

// The JPK button is enabled only while there is a function to call; passing an empty one disables
// it again. The test reads the member, since the parameter has been moved from.
void TfrmLedger::SetJpkProc(std::function<void(int year)> proc)
{
    FJpkProc = std::move(proc);
    SetControlEnabled(FJpkButton, bool(FJpkProc));
}

QString TfrmLedger::CompanySubtitle() const
{
    return Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip());
}

void TfrmLedger::AddTool(QWidget* control)
{
    FToolRow->addWidget(control);
}

// Creates the buttons and period controls in the order they appear. The handlers are connected
// last, so that filling the combos starts no load while the grid does not exist yet.
void TfrmLedger::BuildTools()
{
    // One row that wraps onto further lines in a narrow window or at a large
    // scale, so that no caption is cut.
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlTools"));
    FToolRow = new TWrapLayout(row);
    // Buttons are created without a parent and get one when the wrapping layout takes them in.
    const auto button = [this](const char* name, const QString& caption, TAppIcon icon, TClick click) {
        QPushButton* b = AddButton(name, nullptr, caption, icon, std::move(click));
        // In a Qt dialog an auto-default button may react to Enter pressed in a field, for
        // instance in the search box.
        b->setAutoDefault(false);
        AddTool(b);
        return b;
    };
    FPostButton = button("btnPost", QStringLiteral("Zaksięguj miesiąc"), aiBatch, [this] { PostMonth(); });
    FAddButton = button("btnAdd", QStringLiteral("Dodaj zapis"), aiAdd, [this] { AddEntry(); });
    FEditButton = button("btnEdit", QStringLiteral("Edytuj"), aiEdit, [this] { EditEntry(SelectedIndex()); });
    FDeleteButton = button("btnDelete", QStringLiteral("Usuń"), aiDelete, [this] { DeleteClick(); });
    button("btnRefresh", QStringLiteral("Odśwież"), aiRefresh, [this] { RefreshEntries(); });
    FCloseButton = button("btnCloseMonth", QStringLiteral("Zamknij miesiąc"), aiOk, [this] { CloseClick(); });
    // The list is loaded again after the inventories close, since they work on the same
    // repository. The 0 keeps the selected entry.
    button("btnInventories", QStringLiteral("Spisy z natury..."), aiWarehouse, [this] {
        if (InventoriesEditor)
            InventoriesEditor();
        LoadEntries(0);
    });
    FPrintButton = button("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { PrintBook(); });
    FIncomeButton = button("btnIncome", QStringLiteral("Dochód"), aiPercent, [this] { PrintIncome(); });
    FJpkButton = button("btnJpk", QStringLiteral("Plik JPK..."), aiDownload, [this] {
        if (FJpkProc)
            FJpkProc(Year());
    });
    // As with the inventories, the entries are read again afterwards, because the accruals editor
    // may have changed the year's costs.
    FAccrualsButton = button("btnCostAccruals", QStringLiteral("Koszty na przełomie roku..."), aiCalendar, [this] {
        if (CostAccrualsEditor)
            CostAccrualsEditor(Year());
        LoadEntries(0);
    });
    FCashButton = button("btnCashInvoices", QStringLiteral("Ewidencja faktur (kasowa)..."), aiBilling, [this] {
        if (CashInvoicesViewer)
            CashInvoicesViewer(Year());
    });
    TAppGroup* year = AddPanel("pnlYear", nullptr, ldHorizontal);
    FYear = AddCombo("cbYear", year, QStringLiteral("Rok:"), LedgerWindowYears(FFirstYear), 80);
    AddTool(year);
    TAppGroup* month = AddPanel("pnlMonth", nullptr, ldHorizontal);
    FMonth = AddCombo("cbMonth", month, QStringLiteral("Miesiąc:"), MonthItems(), 160);
    FWholeYear = AddCheck("chkWholeYear", month, QStringLiteral("cały rok"));
    AddTool(month);
    FSearchPanel = AddPanel("pnlSearch", nullptr, ldHorizontal);
    AddTool(FSearchPanel);
    AddItem(Body(), row, QString(), ahClient);
    // Hidden buttons take no place in the row.
    SetControlEnabled(FJpkButton, false);
    // Both buttons start hidden; LoadEntries shows them for the years that need them.
    FAccrualsButton->setVisible(false);
    FCashButton->setVisible(false);
    // A change made by SetPeriod itself is ignored here, as it loads once when all the controls
    // are set.
    for (QComboBox* combo : {FYear, FMonth})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!FUpdating)
                LoadEntries(0);
        });
    connect(FWholeYear, &QCheckBox::toggled, this, [this] {
        if (!FUpdating)
            LoadEntries(0);
    });
}

// Adds the row for reopening a month, visible to administrators only, and the choice of how
// partners' contributions are booked, visible only for a company with more than one owner.
void TfrmLedger::BuildLowerRows()
{
    TAppGroup* reopen = AddPanel("pnlReopen", Body(), ldHorizontal);
    FReason = AddText("edReason", reopen, QStringLiteral("Powód otwarcia zamkniętego miesiąca:"), 500, 420);
    FReopenButton = AddButton("btnReopen", reopen, QStringLiteral("Otwórz miesiąc"), aiOk, [this] { ReopenClick(); });
    FReopenButton->setAutoDefault(false);
    reopen->BoxLayout()->addStretch(1);
    reopen->SetControlVisible(FReason, FUser.IsAdmin);
    reopen->SetControlVisible(FReopenButton, FUser.IsAdmin);

    TAppGroup* partners = AddPanel("pnlPartners", Body(), ldHorizontal);
    FPartnerMode = AddCombo("cbPartnerMode", partners,
                            QStringLiteral("Składki ZUS wspólników (Fundusz Pracy, społeczne w kosztach):"),
                            {PartnerContributionModeCaption(pcmPartner), PartnerContributionModeCaption(pcmCompanyBook)},
                            330);
    partners->BoxLayout()->addStretch(1);
    bool partnership = false;
    // A failure is reported in the status and the window still opens. If the owners cannot be
    // read, the row stays hidden; if only the mode cannot, the row shows with the combo's initial
    // choice.
    try {
        partnership = FRepository->Owners().GetOwners(FCompany.Id).size() > 1;
        // The mode's numeric value serves as the combo position, so the captions above must keep
        // the order of the enumeration; the handler below maps position 1 back to pcmCompanyBook.
        if (partnership)
            FPartnerMode->setCurrentIndex(int(FRepository->PartnerContributionMode(FCompany.Id)));
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
    }
    SetControlEnabled(FPartnerMode, FCanEdit);
    partners->SetControlVisible(FPartnerMode, partnership);
    // Qt sends activated only for a choice by the user, so setting the stored mode above does not
    // write it back.
    connect(FPartnerMode, &QComboBox::activated, this,
            [this](int index) { SetPartnerMode(index == 1 ? pcmCompanyBook : pcmPartner); });
}

// Lays out the grid for a ledger kind. Any code other than the revenue record's, also the 0 of a
// year without a kind, gets the book's columns.
void TfrmLedger::BuildColumns(int wanted)
{
    TAppGridTable* table = TAppGridTable::Ensure(FView);
    table->BeginUpdate();
    table->RemoveAllColumns();
    // The old bindings go together with the old columns, since the new layout maps other fields to
    // other positions.
    FColumns = TGridBinding<TLedgerEntry>();
    // The hidden column carries the entry's id in the row.
    FColumns.Add(QStringLiteral("Id"), &TLedgerEntry::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Lp."), &TLedgerEntry::OrdinalNo, 40);
    // The inner lambda copies the value function, because it runs when the grid is filled, long
    // after this method has returned.
    auto amount = [this](const QString& caption, int width, std::function<Money(const TLedgerEntry&)> value) {
        FColumns.Add(caption, gvtCurrency, width, [value](const TLedgerEntry& e) { return AmountCell(value(e)); })
            .Format = kAmountFormat;
    };
    auto text = [this](const QString& caption, int width, QString (*value)(const TLedgerEntry&)) {
        FColumns.Add(caption, gvtString, width, [value](const TLedgerEntry& e) { return QVariant(value(e)); });
    };
    if (wanted == LedgerKindCode(lkRevenueRecord)) {
        FColumns.Add(QStringLiteral("Data wpisu"), &TLedgerEntry::EntryDate, 80);
        FColumns.Add(QStringLiteral("Data przychodu"), &TLedgerEntry::EventDate, 80);
        text(QStringLiteral("Nr KSeF / dowodu"), 200, ReferenceText);
        FColumns.Add(QStringLiteral("Identyfikator"), &TLedgerEntry::ContractorTaxId, 110);
        for (const char* rate : kGridRates) {
            // Each column captures its own rate by value, as the loop variable is gone when cells
            // are computed. Entries without revenue at that rate give a zero and so a blank cell.
            const Money r = Money::Parse(QString::fromLatin1(rate));
            amount(FormatRatePercent(r), 80, [r](const TLedgerEntry& e) { return RateAmountOf(e.Rates, r); });
        }
        // The total does not go through AmountCell, so a zero total is shown as a number rather
        // than left blank.
        FColumns.Add(QStringLiteral("Ogółem"), gvtCurrency, 95, [](const TLedgerEntry& e) {
            return QVariant::fromValue(e.Revenue());
        }).Format = kAmountFormat;
    } else {
        FColumns.Add(QStringLiteral("2 Data"), &TLedgerEntry::EventDate, 80);
        text(QStringLiteral("3-4 Nr KSeF / dowodu"), 190, ReferenceText);
        text(QStringLiteral("5-7 Kontrahent"), 130, ContractorText);
        FColumns.Add(QStringLiteral("8 Opis"), &TLedgerEntry::Description, 180);
        amount(QStringLiteral("9 Sprzedaż"), 85, [](const TLedgerEntry& e) { return e.SalesRevenue; });
        amount(QStringLiteral("10 Pozost."), 85, [](const TLedgerEntry& e) { return e.OtherRevenue; });
        amount(QStringLiteral("11 Razem"), 85, [](const TLedgerEntry& e) { return e.Revenue(); });
        amount(QStringLiteral("12 Zakup"), 85, [](const TLedgerEntry& e) { return e.GoodsPurchase; });
        amount(QStringLiteral("13 Uboczne"), 85, [](const TLedgerEntry& e) { return e.IncidentalCosts; });
        amount(QStringLiteral("14 Wynagr."), 85, [](const TLedgerEntry& e) { return e.Salaries; });
        amount(QStringLiteral("15 Pozost. wyd."), 85, [](const TLedgerEntry& e) { return e.OtherCosts; });
        amount(QStringLiteral("16 Razem"), 85, [](const TLedgerEntry& e) { return e.Expenses(); });
        amount(QStringLiteral("17"), 85, [](const TLedgerEntry& e) { return e.FreeAmount; });
        amount(QStringLiteral("18 B+R"), 85, [](const TLedgerEntry& e) { return e.ResearchAmount; });
    }
    text(QStringLiteral("Uwagi"), 140, NotesText);
    FColumns.Add(QStringLiteral("Źródło"), gvtString, 110,
                 [](const TLedgerEntry& e) { return QVariant(LedgerSourceCaption(e.Source)); });
    FColumns.CreateColumns(FView);
    table->EndUpdate();
    // Remembered so that LoadEntries rebuilds the columns only when the layout has to change.
    FColumnsKind = wanted;
}

// Moves the window to a period and loads it once. A year outside the list extends it without gaps,
// which keeps position and year in step.
void TfrmLedger::SetPeriod(int year, int month, bool wholeYear)
{
    {
        FUpdating = true;
        if (year < FFirstYear || year > FFirstYear + FYear->count() - 1) {
            // An older document's year joins the list, so that it can be chosen.
            if (year < FFirstYear) {
                QStringList years;
                for (int y = year; y < FFirstYear; ++y)
                    years << QString::number(y);
                // Inserting at the front from the last year to the first keeps them ascending:
                // with a list from 2019 and year 2017, 2018 goes in first, then 2017 before it.
                for (int i = years.size() - 1; i >= 0; --i)
                    FYear->insertItem(0, years[i]);
                // The base year moves with the inserted items; otherwise Year would be off by
                // their number.
                FFirstYear = year;
            } else {
                // The start is computed once, before the list grows: with 2019 to 2025 listed,
                // year 2027 adds 2026 and 2027.
                for (int y = FFirstYear + FYear->count(); y <= year; ++y)
                    FYear->addItem(QString::number(y));
            }
        }
        FYear->setCurrentIndex(year - FFirstYear);
        // A month out of range is pulled to the nearest valid one: 0 gives January, 13 gives
        // December.
        FMonth->setCurrentIndex(std::clamp(month, 1, 12) - 1);
        FWholeYear->setChecked(wholeYear);
        FUpdating = false;
    }
    LoadEntries(0);
}

// Without a selection the combo reports -1; the first year is then used, as January is for the
// month.
int TfrmLedger::Year() const { return FYear->currentIndex() < 0 ? FFirstYear : FFirstYear + FYear->currentIndex(); }
int TfrmLedger::Month() const { return FMonth->currentIndex() < 0 ? 1 : FMonth->currentIndex() + 1; }
bool TfrmLedger::WholeYear() const { return FWholeYear->isChecked(); }

// Both ends are inclusive: March alone gives 3 to 3, the whole year 1 to 12.
void TfrmLedger::PeriodRange(int& first, int& last) const
{
    first = WholeYear() ? 1 : Month();
    last = WholeYear() ? 12 : Month();
}

// Looks at the month in the combo even when the whole year is shown, so callers test WholeYear
// first.
bool TfrmLedger::MonthClosed() const { return LedgerPeriodClosed(FPeriods, Month()); }

// The position is valid for FEntries, the entries of the shown period, and not for FYearEntries;
// -1 means that nothing usable is focused.
int TfrmLedger::SelectedIndex() const
{
    const int row = GridFocusedRecordIndex(FView);
    return row >= 0 && row < FEntries.size() ? row : -1;
}

// Keeps the selection by id and not by position, since positions may shift when entries are added
// or removed.
void TfrmLedger::RefreshEntries()
{
    const int index = SelectedIndex();
    LoadEntries(index >= 0 ? FEntries[index].Id : 0);
}

// Reads the chosen year and refreshes everything that depends on it. An id selects that entry
// afterwards; 0 keeps the current one, whose id must be taken before the lists are cleared.
void TfrmLedger::LoadEntries(int selectId)
{
    if (selectId == 0) {
        const int index = SelectedIndex();
        selectId = index >= 0 ? FEntries[index].Id : 0;
    }
    const int year = Year();
    // FKind counts only when this returns true; otherwise FKindMessage is shown in place of the
    // state.
    FHasKind = FRepository->LedgerKindFor(FCompany.Id, year, FKind, FKindMessage);
    const int wanted = FHasKind ? LedgerKindCode(FKind) : 0;
    if (wanted != FColumnsKind)
        BuildColumns(wanted);
    ShowDocumentHint();
    // Everything is emptied first, so that a year without a ledger kind does not keep the entries,
    // periods and opening totals of the year shown before.
    FEntries.clear();
    FYearEntries.clear();
    FPeriods.clear();
    FOpening.Clear();
    int first = 1;
    int last = 12;
    PeriodRange(first, last);
    if (FHasKind) {
        SetTitle(LedgerKindCaption(FKind), CompanySubtitle());
        // All twelve months are read even for a single one, because ShowState also needs the
        // totals from the start of the year.
        FYearEntries = FRepository->GetEntries(FCompany.Id, FKind, year, 1, 12);
        if (first == 1 && last == 12)
            FEntries = FYearEntries; // shared, not copied
        else
            for (const TLedgerEntry& e : std::as_const(FYearEntries))
                if (e.Month >= first && e.Month <= last)
                    FEntries.append(e);
        FPeriods = FRepository->GetPeriods(FCompany.Id, FKind, year);
        FOpening = FRepository->OpeningTotals(FCompany.Id, FKind, year);
    }
    FMemorialYear = FHasKind && FKind == lkBook && FRepository->MemorialCostsIn(FCompany.Id, year);
    // The cash method of the two preceding years counts too: for 2025 the button shows if it was
    // used in 2025, 2024 or 2023.
    FCashYear = FHasKind && (FRepository->CashMethodIn(FCompany.Id, year) ||
                             FRepository->CashMethodIn(FCompany.Id, year - 1) ||
                             FRepository->CashMethodIn(FCompany.Id, year - 2));
    FAccrualsButton->setVisible(FMemorialYear);
    FCashButton->setVisible(FCashYear);
    FColumns.FillList(FView, FEntries);
    // The first row is the fallback when the wanted entry is not in the list, for example after it
    // was deleted or another month was chosen.
    int focus = FEntries.isEmpty() ? -1 : 0;
    if (selectId != 0)
        if (const int found = LedgerEntryIndexOfId(FEntries, selectId); found >= 0)
            focus = found;
    if (focus >= 0)
        if (TAppGridTable* table = TAppGridTable::Find(FView))
            table->FocusRecord(focus);
    // These two come last, as they depend on the loaded periods and entries and on the focused
    // row.
    ShowState();
    UpdateButtons();
}

// Writes the two lines under the grid: whether the period is open or closed, and its totals beside
// those from the start of the year.
void TfrmLedger::ShowState()
{
    if (!FHasKind) {
        FState->setText(FKindMessage);
        FSummary->clear();
        return;
    }
    const int year = Year();
    if (WholeYear()) {
        FState->setText(Format("Rok %d - zamknięte miesiące: %d z 12.", year, LastClosedMonth(FPeriods)));
    } else {
        // A temporary period, filled only to obtain its caption and deadline; it is not saved.
        TLedgerPeriod period;
        period.CompanyId = FCompany.Id;
        period.Kind = FKind;
        period.Year = year;
        period.Month = Month();
        // For an open month the deadline is given, marked as passed only from the day after it,
        // since the comparison is strict.
        if (MonthClosed())
            FState->setText(Format("%s - miesiąc zamknięty.", period.Caption()));
        else
            FState->setText(Format("%s - miesiąc otwarty; zapisy do %s%s.", period.Caption(),
                                   FormatDatePl(period.Deadline()),
                                   period.Deadline() < FToday ? QStringLiteral(" (termin minął)") : QString()));
    }
    int first = 1;
    int last = 12;
    PeriodRange(first, last);
    // The summaries run over the year's entries up to the last shown month, starting from the
    // opening totals. For March, the period takes month 3 alone, while the running total covers
    // January to March plus the opening.
    const TLedgerMonthSummaryArray months = LedgerMonthSummaries(FYearEntries, last, FOpening);
    TLedgerTotals period;
    // Begins with the opening totals, which remain the answer if there is no summary for the last
    // month.
    TLedgerTotals toDate = FOpening;
    for (const TLedgerMonthSummary& m : months) {
        if (m.Month >= first && m.Month <= last)
            period.AddTotals(m.Totals);
        if (m.Month == last)
            toDate = m.FromYearStart;
    }
    QString text;
    if (FKind == lkRevenueRecord)
        text = Format("Zapisów: %d. Przychód w okresie: %s zł; od początku roku: %s zł.", int(FEntries.size()),
                      FormatLedgerMoney(period.TotalRevenue()), FormatLedgerMoney(toDate.TotalRevenue()));
    else
        text = Format("Zapisów: %d. Okres: przychód %s zł, zakupy (12+13) %s zł, wydatki (16) %s zł. Od początku "
                      "roku: przychód %s zł, zakupy %s zł, wydatki %s zł.",
                      int(FEntries.size()), FormatLedgerMoney(period.TotalRevenue()),
                      FormatLedgerMoney(period.GoodsPurchase + period.IncidentalCosts),
                      FormatLedgerMoney(period.TotalCosts()), FormatLedgerMoney(toDate.TotalRevenue()),
                      FormatLedgerMoney(toDate.GoodsPurchase + toDate.IncidentalCosts),
                      FormatLedgerMoney(toDate.TotalCosts()));
    // The note appears if any of the three opening figures is not zero, so the reader knows why
    // the running totals exceed the listed entries. It quotes the revenue only.
    if (!FOpening.TotalRevenue().IsZero() || !(FOpening.GoodsPurchase + FOpening.IncidentalCosts).IsZero() ||
        !FOpening.TotalCosts().IsZero())
        text += Format(" Od początku roku z dotychczasową księgą (przychód %s zł).",
                       FormatLedgerMoney(FOpening.TotalRevenue()));
    FSummary->setText(text);
}

// Sets the buttons from the rights, the period and the focused entry. Posting, adding and closing
// need one single open month, so they are off in the whole-year view.
void TfrmLedger::UpdateButtons()
{
    const bool openMonth = FHasKind && !WholeYear() && !MonthClosed();
    const int index = SelectedIndex();
    SetControlEnabled(FPostButton, FCanEdit && openMonth);
    SetControlEnabled(FAddButton, FCanEdit && openMonth);
    // Needs no right to change, because the entry editor also serves as a viewer.
    SetControlEnabled(FEditButton, index >= 0);
    // The index is tested first, as it may be -1 and is then used to read the entry. Only manual
    // entries can be deleted here.
    SetControlEnabled(FDeleteButton, index >= 0 && FCanEdit && FCanDelete && FEntries[index].Source == lsManual);
    SetControlEnabled(FCloseButton, FCanEdit && openMonth);
    SetControlEnabled(FIncomeButton, FHasKind && FKind == lkBook);
    // Applies only to a single closed month; the row itself is hidden from users who are not
    // administrators.
    SetControlEnabled(FReopenButton, FHasKind && !WholeYear() && MonthClosed());
}

QString TfrmLedger::StateText() const { return FState->text(); }
QString TfrmLedger::SummaryText() const { return FSummary->text(); }

} // namespace vendaro
