// The KPiR window's documents: the source document of an entry, the
// depreciation window of a month, an entry prefilled from another document,
// and the printouts of the book, the revenue record and the income.
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/prints/LedgerPrints.h"
#include "ledger/repository/LedgerRepository.h"
#include "ui/framework/AppIcons.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/LedgerForm.h"

namespace vendaro {

namespace {

const QString kDocumentHint = QStringLiteral(
    "Dwuklik - dokument źródłowy zapisu (faktura, raport, spis z natury...); bez dokumentu - zapis");

} // namespace

void TfrmLedger::SetDocumentViewer(TLedgerDocumentViewerFunc viewer)
{
    FDocumentViewer = std::move(viewer);
    ShowDocumentHint();
}

// The reference stands one column further right in the revenue record. Any other column set gives
// 3, as does -1 before the columns are built. The header hint and the double click both rely on
// this number.
int TfrmLedger::DocumentColumn() const { return FColumnsKind == LedgerKindCode(lkRevenueRecord) ? 4 : 3; }

void TfrmLedger::ShowDocumentHint()
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    TAppGridColumn* column = table ? table->Column(DocumentColumn()) : nullptr;
    if (!column)
        return;
    // Without a viewer the empty text and the null icon remove what an earlier viewer had put on
    // the header.
    column->SetHeaderHint(FDocumentViewer ? kDocumentHint : QString());
    column->SetHeaderIcon(FDocumentViewer ? AppIconIcon(aiFolder) : QIcon());
}

bool TfrmLedger::OpenCashInvoice(bool sale, int documentId) const
{
    if (!FDocumentViewer)
        return false;
    // This entry exists in memory only. For these two sources TLedgerSourceOpener reads just
    // Source and SourceId, so the remaining fields can stay at their defaults.
    TLedgerEntry entry;
    entry.CompanyId = FCompany.Id;
    entry.Source = sale ? lsSalesInvoice : lsPurchase;
    entry.SourceId = documentId;
    return FDocumentViewer(entry);
}

void TfrmLedger::DoubleClickColumn(int column)
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    // A false answer from OpenDocument falls through to the entry, so a depreciation entry or one
    // without a document still opens something.
    if (column == DocumentColumn() && OpenDocument(index))
        return;
    EditEntry(index);
}

bool TfrmLedger::OpenDocument(int index)
{
    if (index < 0 || index >= FEntries.size() || !FDocumentViewer)
        return false;
    const TLedgerEntry entry = FEntries[index];
    // Depreciation has no document of its own here. Returning false without a status lets
    // DoubleClickColumn go on to EditEntry, which picks the depreciation window.
    if (entry.Source == lsDepreciation || (IsDepreciationEntry && IsDepreciationEntry(entry)))
        return false;
    const bool opened = FDocumentViewer(entry);
    // The opened document may have been changed in its window, so the entries are read again and
    // the same one is selected. In the other branch the text already speaks of the entry being
    // opened, which DoubleClickColumn does next.
    if (opened)
        LoadEntries(entry.Id);
    else
        SetStatus(Format("Zapis nr %d (%s) nie ma dokumentu w programie - otwarto zapis.", entry.OrdinalNo,
                         entry.DocumentRef()));
    return opened;
}

// Chooses between three routes: posted depreciation goes to its window, manual depreciation to
// that window with the entry editor attached, and everything else straight to the editor. If the
// viewer for a route is not set, the entry editor serves instead.
bool TfrmLedger::EditEntry(int index)
{
    if (index < 0 || index >= FEntries.size())
        return false;
    TLedgerEntry entry = FEntries[index];
    if (entry.Source == lsDepreciation && DepreciationViewer) {
        // This window saves nothing through the entry editor, hence false and no reload.
        DepreciationViewer(entry.Year, entry.Month);
        return false;
    }
    if (IsDepreciationEntry && DepreciationEntryViewer && IsDepreciationEntry(entry)) {
        bool saved = false;
        // The callback holds references to local variables, so it may run only while
        // DepreciationEntryViewer is executing. It edits a copy, so a cancelled editor leaves
        // `entry` untouched. Once a save succeeds, `saved` stays true even if the editor is opened
        // again and cancelled.
        DepreciationEntryViewer(entry.Year, entry.Month, [this, &entry, &saved] {
            TLedgerEntry copy = entry;
            if (EntryEditor && EntryEditor(copy)) {
                entry = copy;
                saved = true;
            }
            return saved;
        });
        LoadEntries(entry.Id);
        if (saved)
            SetStatus(Format("Zapisano zapis nr %d.", entry.OrdinalNo));
        return saved;
    }
    const bool saved = EntryEditor && EntryEditor(entry);
    LoadEntries(entry.Id);
    if (saved)
        SetStatus(Format("Zapisano zapis nr %d.", entry.OrdinalNo));
    return saved;
}

bool TfrmLedger::DefaultIsDepreciationEntry(const TLedgerEntry& entry) const
{
    // Testing the source first spares the database queries for posted entries.
    if (entry.Source != lsManual)
        return false;
    const auto& assets = Provider<LedgerAssetsFeedProvider>();
    if (!assets || !assets->SchemaExists || !assets->GetDepreciation)
        return false;
    TDbConnection& connection = FRepository->Connection();
    if (!assets->SchemaExists(connection))
        return false;
    const QList<TLedgerDepreciation> records =
        assets->GetDepreciation(connection, FCompany.Id, entry.Year, entry.Month, entry.Month);
    Money deductible;
    // One manual entry may book all assets of the month, so the sum is compared: records of
    // 1000.00 and 250.00 match an entry with costs of 1250.00.
    for (const TLedgerDepreciation& r : records)
        deductible += r.Deductible();
    return IsManualDepreciation(entry, !records.isEmpty(), deductible);
}

bool TfrmLedger::AddEntryFrom(const TLedgerEntry& source, TAppDocumentScansPtr scans)
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak uprawnień do dodawania zapisów KPiR."), true);
        return false;
    }
    const QDate day = source.EventDate.isValid() ? source.EventDate : FToday;
    // The period must be switched before the checks below, because loading it refreshes the kind
    // and the closed months they read. A refusal after this point leaves the window on the new
    // period.
    SetPeriod(day.year(), day.month(), false);
    if (!FHasKind) {
        SetStatus(FKindMessage, true);
        return false;
    }
    if (FKind == lkRevenueRecord) {
        SetStatus(QStringLiteral("Firma prowadzi w tym roku ewidencję przychodów (ryczałt) - wydatków się w niej nie "
                                 "wpisuje."),
                  true);
        return false;
    }
    if (LedgerPeriodClosed(FPeriods, day.month())) {
        SetStatus(Format("%s %d jest zamknięty - zapis może dodać administrator po otwarciu miesiąca.",
                         PolishMonthName(day.month()), day.year()),
                  true);
        return false;
    }
    TLedgerEntry entry = source;
    // The copy loses its source's identity and takes the company, kind and period that were just
    // checked. EventDate is set too, since the source may have had no valid date.
    entry.Id = 0;
    entry.CompanyId = FCompany.Id;
    entry.Kind = lkBook;
    entry.EventDate = day;
    entry.Year = day.year();
    entry.Month = day.month();
    // The scans belong to this one editor call, whatever it answers.
    struct TScansGuard {
        // The guard refers to the member itself, so every exit, an exception included, empties it
        // and EditorScans falls back to Scans.
        TAppDocumentScansPtr& Held;
        ~TScansGuard() { Held.reset(); }
    } guard{FEditorScans};
    FEditorScans = std::move(scans);
    const bool saved = EntryEditor && EntryEditor(entry);
    LoadEntries(entry.Id);
    if (saved)
        SetStatus(Format("Dodano zapis nr %d.", entry.OrdinalNo));
    return saved;
}

void TfrmLedger::PrintBook()
{
    if (!FHasKind) {
        SetStatus(FKindMessage, true);
        return;
    }
    int first = 1;
    int last = 12;
    PeriodRange(first, last);
    // Both printouts receive the year's entries together with the month range and the opening
    // totals, not the list shown in the grid.
    const TPrintDocument document =
        FKind == lkRevenueRecord
            ? RevenueRecordPrintDocument(FCompany, FYearEntries, Year(), first, last, FOpening)
            : LedgerBookPrintDocument(FCompany, FYearEntries, Year(), first, last, FOpening);
    if (PrintProc)
        PrintProc(document);
}

void TfrmLedger::PrintIncome()
{
    if (!FHasKind || FKind != lkBook)
        return;
    int first = 1;
    int last = 12;
    PeriodRange(first, last);
    TLedgerIncome income;
    try {
        // Only the end of the range matters here; `first` is filled because PeriodRange returns
        // both ends.
        income = FRepository->Income(FCompany.Id, Year(), last);
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
        return;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return;
    }
    if (PrintProc)
        PrintProc(LedgerIncomePrintDocument(FCompany, income, Year(), last));
}

} // namespace vendaro
