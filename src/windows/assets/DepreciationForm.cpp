/*
 * Shows the depreciation records of one company for a chosen month or whole year, and lets the
 * user generate them, mark them as posted, undo the posting and print a statement. The period
 * controls drive the rest: a change reloads FRecords from the repository, and the grid, the
 * summary, the split among the owners and the printed document are built from that one list.
 * Actions that change the store go through StoreCall and, once they succeed, reload the list
 * before they write the status. The constructor builds the controls first and sets the period
 * last, because setting it already loads data into them.
 */
#include "windows/assets/DepreciationForm.h"
#include "windows/assets/AssetStoreCall.h"

#include "assets/FixedAssetLinks.h"
#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/Database.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Odpisy amortyzacyjne");

// The name shown in both the grid and the printout, so a one-off write-off carries the same suffix
// in either place.
QString RowName(const TDepreciationRecord& r)
{
    return r.OneOff ? r.AssetName + QStringLiteral(" (jednorazowo)") : r.AssetName;
}

// For a row from the previous program the origin replaces the state, whatever State holds. The
// printout makes the same choice with a shorter text.
QString RowState(const TDepreciationRecord& r)
{
    return r.PreviousProgram ? QStringLiteral("z poprzedniego programu") : DepreciationStateText(r.State);
}

} // namespace

// Orders by period, then by name under Polish collation, then puts this program's row before one
// from the previous program. Rows equal in all three compare as neither less, and the stable sort
// leaves them in the order in which they were read.
void SortDepreciationRows(TDepreciationRecords& records)
{
    std::stable_sort(records.begin(), records.end(), [](const TDepreciationRecord& a, const TDepreciationRecord& b) {
        if (a.Period() != b.Period())
            return a.Period() < b.Period();
        const int names = TdmDatabase::ComparePolish(a.AssetName, b.AssetName, true, false);
        if (names != 0)
            return names < 0;
        return !a.PreviousProgram && b.PreviousProgram;
    });
}

// An invalid `today` falls back to the clock. Members are initialised in the order of their
// declaration, so FToday has to be declared before FFirstYear, which is computed from it.
TfrmDepreciation::TfrmDepreciation(QWidget* owner, TFixedAssetRepository* repository, const TCompany& company,
                                   const TUser& user, bool canEdit, const QDate& today)
    : TAppCodeForm(owner, kTitle), FRepository(repository), FCompany(company), FUser(user), FCanEdit(canEdit),
      FToday(today.isValid() ? today : Clock::Today()), FFirstYear(FToday.year() - 6)
{
    // Checked before any control is built, since the SetPeriod call at the end already reads from
    // the repository.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno odpisów wymaga ewidencji środków trwałych."));
    setObjectName(QStringLiteral("frmDepreciation"));
    resize(1040, 640);
    SetTitle(kTitle, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    FPrinter = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    BuildPeriodRow();
    BuildGrid();
    // Has to exist before the first load, because UpdateSummary writes into it each time the
    // records are read.
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FSummary->setWordWrap(true);
    BuildUnlockRow();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetControlEnabled(FGenerateButton, FCanEdit);
    SetControlEnabled(FPostButton, FCanEdit);
    // Must stay the last step: it fires LoadRecords, which uses the grid, the summary label and
    // the print button. It also connects the change handlers of the period controls for the first
    // time.
    SetPeriod(FToday.year(), FToday.month(), false);
}

// The year list runs without gaps from FFirstYear to the year after today, so an index plus
// FFirstYear gives the year. With today in 2025 it holds 2019 to 2026, eight entries. Year() and
// SetPeriod both rely on this layout.
void TfrmDepreciation::BuildPeriodRow()
{
    TAppGroup* row = AddPanel("pnlPeriod", Body(), ldHorizontal);
    QStringList years;
    for (int y = FFirstYear; y <= FToday.year() + 1; ++y)
        years << QString::number(y);
    FYear = AddCombo("cbYear", row, QStringLiteral("Rok:"), years, 80);
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << Format("%.2d - %s", m, PolishMonthName(m));
    FMonth = AddCombo("cbMonth", row, QStringLiteral("Miesiąc:"), months, 150);
    FWholeYear = AddCheck("chkWholeYear", row, QStringLiteral("cały rok"));
    FGenerateButton = AddButton("btnGenerate", row, QStringLiteral("Wygeneruj odpisy"), aiDownload, [this] { Generate(); });
    FPostButton = AddButton("btnPost", row, QStringLiteral("Oznacz jako zaksięgowane"), aiOk, [this] { MarkPosted(); });
    FPrintButton = AddButton("btnPrint", row, QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    FPrintButton->setToolTip(QStringLiteral("Zestawienie odpisów miesiąca (albo roku) - dowód do zapisu amortyzacji w KPiR"));
    // The handler tests FEntryEditor at the moment of the click, so the editor may be set or
    // replaced after the button is built.
    FEntryButton = AddButton("btnEntry", row, QStringLiteral("Zapis w KPiR..."), aiEdit, [this] {
        if (FEntryEditor)
            FEntryEditor();
    });
    FEntryButton->setToolTip(QStringLiteral("Zapis amortyzacji z poprzedniego programu w KPiR (okno zapisu)"));
    // Hidden until SetEntryEditor receives a callable function.
    SetControlVisible(FEntryButton, false);
    row->BoxLayout()->addStretch(1);
}

void TfrmDepreciation::BuildGrid()
{
    FView = AddGrid("grdRecords", Body(), 380);
    GridPrepareView(FView);
    using R = TDepreciationRecord;
    // The position of each column matters: the summary exclusion below names columns by their
    // number in this order, counted from 0 with the hidden Id included. That makes "Umorzenie" 6
    // and "Netto" 7, so a column inserted before them means changing those numbers.
    FColumns.Add(QStringLiteral("Id"), &R::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Miesiąc"), gvtString, 70, [](const R& r) { return QVariant(MonthYearText(r.Year, r.Month)); });
    FColumns.Add(QStringLiteral("Środek trwały / WNiP"), gvtString, 260, [](const R& r) { return QVariant(RowName(r)); });
    FColumns.Add(QStringLiteral("Odpis"), &R::Amount, 100).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Niekosztowe"), &R::NonDeductible, 95).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Kosztowe"), gvtCurrency, 100, [](const R& r) { return GridCellValue(r.Deductible()); })
        .Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Umorzenie"), &R::Accumulated, 105).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Netto"), &R::NetValue, 105).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Stan"), gvtString, 120, [](const R& r) { return QVariant(RowState(r)); });
    FColumns.CreateColumns(FView);
    // Accumulated depreciation and net values of different months add up to nothing.
    if (TAppGridTable* table = TAppGridTable::Find(FView))
        for (int bound : {6, 7})
            ExcludeColumnFromSummary(table->Column(FColumns.Number(bound)));
}

// The reason typed here is sent along with the undo by UnmarkPosted.
void TfrmDepreciation::BuildUnlockRow()
{
    TAppGroup* row = AddPanel("pnlUnlock", Body(), ldHorizontal);
    FUnlockReason = AddText("edUnlockReason", row, QStringLiteral("Powód cofnięcia zaksięgowania:"), 500, 420);
    FUnpostButton = AddButton("btnUnpost", row, QStringLiteral("Cofnij zaksięgowanie"), aiCancel, [this] { UnmarkPosted(); });
    row->BoxLayout()->addStretch(1);
    // The undo is the administrators' alone: the others never see it.
    SetControlVisible(FUnlockReason, FUser.IsAdmin);
    SetControlVisible(FUnpostButton, FUser.IsAdmin);
}

// The constructor has already loaded the current month, so a valid period passed here causes a
// second load. A month outside 1 to 12 is ignored just as a year outside the list is. The form
// lives on the stack and is gone when the modal run ends.
void TfrmDepreciation::Execute(TFixedAssetRepository* repository, const TCompany& company, const TUser& user,
                               bool canEdit, int year, int month, std::function<void()> entryEditor, QWidget* owner)
{
    TfrmDepreciation form(owner ? owner : AppMainWindow(), repository, company, user, canEdit);
    form.SetEntryEditor(std::move(entryEditor));
    // A year outside the list, on either side, leaves the window on the current month.
    if (year >= form.FirstYear() && year <= form.FToday.year() + 1 && month >= 1 && month <= 12)
        form.SetPeriod(year, month, false);
    RunModal(form);
}

// An empty function hides the button again.
void TfrmDepreciation::SetEntryEditor(std::function<void()> editor)
{
    FEntryEditor = std::move(editor);
    SetControlVisible(FEntryButton, bool(FEntryEditor));
}

// Old connections are dropped even when new ones are asked for, so repeated calls with true never
// make one change load the records twice.
void TfrmDepreciation::ConnectPeriod(bool connectIt)
{
    for (const QMetaObject::Connection& c : FPeriodConnections)
        disconnect(c);
    FPeriodConnections.clear();
    if (!connectIt)
        return;
    FPeriodConnections << connect(FYear, &QComboBox::currentIndexChanged, this, [this] { LoadRecords(); })
                       << connect(FMonth, &QComboBox::currentIndexChanged, this, [this] { LoadRecords(); })
                       << connect(FWholeYear, &QCheckBox::toggled, this, [this] { LoadRecords(); });
}

// The handlers are disconnected while the three controls change. Otherwise each change would start
// its own load, the first ones for a mix of the old and the new period; this way there is exactly
// one load, at the end.
void TfrmDepreciation::SetPeriod(int year, int month, bool wholeYear)
{
    ConnectPeriod(false);
    // With FFirstYear 2019 and eight entries, 2023 gives index 4, while 2027 gives 8, which is
    // past the end and clears the selection.
    FYear->setCurrentIndex(year - FFirstYear < FYear->count() ? year - FFirstYear : -1);
    FMonth->setCurrentIndex(month >= 1 && month <= 12 ? month - 1 : -1);
    FWholeYear->setChecked(wholeYear);
    ConnectPeriod(true);
    LoadRecords();
}

// With nothing selected the answer is the first year of the list, and Month() likewise answers
// January, so callers always get a usable period.
int TfrmDepreciation::Year() const { return FYear->currentIndex() < 0 ? FFirstYear : FFirstYear + FYear->currentIndex(); }

int TfrmDepreciation::Month() const { return FMonth->currentIndex() < 0 ? 1 : FMonth->currentIndex() + 1; }

QString TfrmDepreciation::MonthText() const { return MonthYearText(Year(), Month()); }

QString TfrmDepreciation::PeriodText() const
{
    return FWholeYear->isChecked() ? Format("%d r.", Year()) : MonthText();
}

// The wording for the printed document, "rok 2025" for a whole year; PeriodText gives "2025 r."
// for the summary and the status.
QString TfrmDepreciation::PeriodWords() const
{
    return FWholeYear->isChecked() ? Format("rok %d", Year()) : Format("%s %d", PolishMonthName(Month()), Year());
}

QString TfrmDepreciation::SummaryText() const { return FSummary->text(); }

// Reads this program's records and appends those of the previous program for the same range, which
// is months 1 to 12 for a whole year and a single month otherwise. The sort then merges the two
// sets, and printing is enabled only when there are rows.
void TfrmDepreciation::LoadRecords()
{
    const int from = FWholeYear->isChecked() ? 1 : Month();
    const int to = FWholeYear->isChecked() ? 12 : Month();
    FRecords = FRepository->GetDepreciation(FCompany.Id, Year(), from, to);
    FRecords += FRepository->GetPreviousDepreciation(FCompany.Id, Year(), from, to);
    SortDepreciationRows(FRecords);
    FColumns.FillList(FView, FRecords);
    SetControlEnabled(FPrintButton, !FRecords.isEmpty());
    UpdateSummary();
}

void TfrmDepreciation::UpdateSummary()
{
    if (FRecords.isEmpty()) {
        FSummary->setText(Format("Brak odpisów za %s - wygeneruj odpisy (do końca wybranego miesiąca).", PeriodText()));
        return;
    }
    const int previous = int(std::count_if(FRecords.begin(), FRecords.end(),
                                           [](const TDepreciationRecord& r) { return r.PreviousProgram; }));
    const int pending = int(std::count_if(FRecords.begin(), FRecords.end(),
                                          [](const TDepreciationRecord& r) { return r.State == dsPending; }));
    // The last number counts all rows of the list, including those of the previous program.
    QString text = Format("Odpisy za %s: %s, w tym niekosztowe %s; do zaksięgowania: %d z %d.", PeriodText(),
                          MoneyText(DepreciationTotal(FRecords)), MoneyText(DepreciationNonDeductibleTotal(FRecords)),
                          pending, int(FRecords.size()));
    if (previous > 0)
        text += Format(" Z poprzedniego programu (przed dniem przejścia): %d.", previous);
    if (const QString owners = OwnersText(); !owners.isEmpty())
        text += QStringLiteral(" Podział na wspólników: ") + owners + u'.';
    FSummary->setText(text);
}

// Reduces each row to its year, month and full amount, the non-deductible part included, and
// leaves the split to the company data. Callers drop the whole sentence when the answer is empty.
QString TfrmDepreciation::OwnersText() const
{
    TDepreciationEntries entries;
    for (const TDepreciationRecord& r : FRecords) {
        TDepreciationEntry e;
        e.Year = r.Year;
        e.Month = r.Month;
        e.Amount = r.Amount;
        entries.append(e);
    }
    return FRepository->CompanyData().OwnersText(FCompany.Id, entries);
}

// Callers treat false as a call that did not go through and return before reloading or reporting a
// result.
bool TfrmDepreciation::StoreCall(const std::function<void()>& call) { return RunAssetStoreCall(*this, call); }

// Always works with the month in the combo box, even when the whole year is ticked. Without the
// edit right the store is not called at all.
bool TfrmDepreciation::Generate()
{
    TDepreciationGeneration result;
    if (!FCanEdit || !StoreCall([&] { result = FRepository->GenerateDepreciation(FCompany.Id, Year(), Month()); }))
        return false;
    LoadRecords();
    // Written after the reload; the flag is raised when the generation reports differences.
    SetStatus(Format("Odpisy do %s. %s", MonthText(), result.Summary()), !result.Differences.isEmpty());
    return true;
}

// Covers the single month of the combo box, also when the whole year is shown. When nothing was
// marked, the list is still reloaded and the status shows 0, but the answer is false.
bool TfrmDepreciation::MarkPosted()
{
    int count = 0;
    if (!FCanEdit || !StoreCall([&] { count = FRepository->MarkPosted(FCompany.Id, Year(), Month(), FUser.Login); }))
        return false;
    LoadRecords();
    SetStatus(Format("Oznaczono jako zaksięgowane odpisy za %s: %d.", MonthText(), count));
    return count > 0;
}

// Unlike MarkPosted, answers true whenever the store call succeeds, even with a count of 0.
bool TfrmDepreciation::UnmarkPosted()
{
    // Who undoes it is the window's logged-in user, never a flag from outside.
    const TFixedAssetUnlock unlock = TFixedAssetUnlock::Make(FUser.Login, FUser.IsAdmin, FUnlockReason->text());
    int count = 0;
    if (!StoreCall([&] { count = FRepository->UnmarkPosted(FCompany.Id, Year(), Month(), unlock); }))
        return false;
    // Cleared only after success, so a failed attempt keeps the typed reason for another try.
    FUnlockReason->clear();
    LoadRecords();
    SetStatus(Format("Cofnięto zaksięgowanie odpisów za %s: %d.", MonthText(), count));
    return true;
}

// False only when there are no rows; with an empty FPrinter nothing is shown and the answer is
// still true.
bool TfrmDepreciation::Print()
{
    if (FRecords.isEmpty()) {
        SetStatus(Format("Brak odpisów za %s - nie ma czego drukować.", PeriodText()), true);
        return false;
    }
    if (FPrinter)
        FPrinter(PrintDocument());
    return true;
}

// Builds the statement from the loaded rows without reading the depreciation records again, so it
// matches the grid. The month column exists only for a whole year, giving 8 columns instead of 7,
// and the header, the rows and the totals each add their first cell under that same condition. A
// new column has to be added in all three places.
TPrintDocument TfrmDepreciation::PrintDocument() const
{
    const bool wholeYear = FWholeYear->isChecked();
    TPrintDocument document = TPrintDocument::Make(kTitle, Format("%s - %s", FCompany.ShortName, PeriodWords()), true);
    document.Footer = QStringLiteral("Vendaro - Halvo Software");
    TPrintSection section = TPrintSection::Make(Format("Zestawienie odpisów amortyzacyjnych - %s", PeriodWords()));
    section.AddPair(QStringLiteral("Podatnik"), Format("%s, NIP %s", FCompany.Name, FCompany.FormattedNip()));
    if (wholeYear)
        section.AddColumn(QStringLiteral("Miesiąc"), 8, paCenter);
    section.AddColumn(QStringLiteral("Środek trwały / WNiP"), 34, paLeft);
    for (const char* caption : {"Odpis", "Niekosztowe", "Kosztowe"})
        section.AddColumn(QString::fromUtf8(caption), 11, paRight);
    section.AddColumn(QStringLiteral("Umorzenie"), 12, paRight);
    section.AddColumn(QStringLiteral("Netto"), 12, paRight);
    section.AddColumn(QStringLiteral("Stan"), 14, paLeft);
    bool previous = false;
    for (const TDepreciationRecord& r : FRecords) {
        QStringList cells;
        if (wholeYear)
            cells << FormatYearMonth(r.Year, r.Month);
        cells << RowName(r) << FormatAmount(r.Amount) << FormatAmount(r.NonDeductible) << FormatAmount(r.Deductible())
              << FormatAmount(r.Accumulated) << FormatAmount(r.NetValue)
              << (r.PreviousProgram ? QStringLiteral("poprzedni program") : DepreciationStateText(r.State));
        section.AddRow(cells);
        previous = previous || r.PreviousProgram;
    }
    const Money total = DepreciationTotal(FRecords);
    const Money nonDeductible = DepreciationNonDeductibleTotal(FRecords);
    QStringList totals;
    if (wholeYear)
        totals << QString();
    // The deductible total is the difference of the other two. The last three cells stay empty:
    // accumulated and net values are not summed, and a state has no total.
    totals << QStringLiteral("Razem") << FormatAmount(total) << FormatAmount(nonDeductible)
           << FormatAmount(total - nonDeductible) << QString() << QString() << QString();
    section.AddTotal(totals);
    QStringList notes;
    if (const QString owners = OwnersText(); !owners.isEmpty())
        notes << QStringLiteral("Podział odpisów na wspólników: ") + owners + u'.';
    // One note serves the whole statement, however many rows come from the previous program.
    if (previous)
        notes << QStringLiteral("Odpisy sprzed dnia przejścia - z poprzedniego programu (import), zaksięgowane w "
                                "tamtym programie.");
    section.Notes = notes.join(u' ');
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
