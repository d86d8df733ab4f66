// The tab "Ewidencja VAT" of the JPK_VAT window: the month's entries, their
// totals and the register commands.
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/print/PrintDocument.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "tax/jpkvat/JpkVatPrints.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/ksef/KsefReconciliationForm.h"
#include "windows/vatregister/CashPaymentsForm.h"
#include "windows/vatregister/JpkVatForm.h"
#include "windows/vatregister/VatRegisterEntryForm.h"

#include <QPushButton>

namespace vendaro {

namespace {

// Columns of the entries grid, in creation order.
enum TEntryColumn { ecId, ecKind, ecDate, ecNumber, ecCounterparty, ecTaxId, ecKsef, ecTax, ecSettlement, ecSource };

// Shared by the "VAT" and "Rozliczenie VAT" columns, so both show their amounts alike.
const QString kAmountFormat = QStringLiteral(",0.00");

// Any kind other than vrkSales is handled as a purchase by the helpers below and by the totals in
// FillEntries.
bool IsSale(const TVatRegisterEntry& e) { return e.Kind == vrkSales; }

// The entry's own tax: output tax of a sale, input tax of a purchase.
Money EntryTax(const TVatRegisterEntry& e) { return IsSale(e) ? e.Amounts.OutputTax() : e.Amounts.InputTax(); }

// What the entry adds to the month's settlement: an invoice to a receipt adds
// nothing (its tax is in the cash-register report), a purchase subtracts.
Money EntrySettlement(const TVatRegisterEntry& e)
{
    // The minus lets a plain column sum give the settlement: a sale with 230 of output tax and a
    // purchase with 100 of input tax add up to 130, an amount to pay. A negative sum is a surplus
    // of input tax.
    if (!IsSale(e))
        return -e.Amounts.InputTax();
    return e.SalesDocument == jsdReceiptInvoice ? Money() : e.Amounts.OutputTax();
}

// The number itself is shown when the marker says that there is one. For other markers the cell
// holds the marker's caption, so the reason for a missing number stays visible.
QString KsefText(const TVatRegisterEntry& e)
{
    return e.KsefMarker == jkmKsefNumber ? e.KsefNumber : JpkKsefMarkerCaption(e.KsefMarker);
}

} // namespace

// The calls must follow the order of TEntryColumn, because FillEntries addresses cells by those
// constants. A column added or moved here needs the same change in the enum, or values land under
// the wrong header.
void TfrmJpkVat::BuildEntryColumns()
{
    GridPrepareView(tvEntries);
    GridAddColumn(tvEntries, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddColumn(tvEntries, QStringLiteral("Rodzaj"), gvtString, 80, false);
    GridAddDateColumn(tvEntries, QStringLiteral("Data"), 85);
    GridAddColumn(tvEntries, QStringLiteral("Numer dokumentu"), gvtString, 160, false);
    GridAddColumn(tvEntries, QStringLiteral("Kontrahent"), gvtString, 280, false);
    GridAddColumn(tvEntries, QStringLiteral("NIP"), gvtString, 100, false);
    GridAddColumn(tvEntries, QStringLiteral("KSeF"), gvtString, 150, false);
    TAppGridColumn* tax = GridAddColumn(tvEntries, QStringLiteral("VAT"), gvtCurrency, 90, false);
    GridSetColumnFormat(tax, kAmountFormat);
    // The sum of both sides' tax means nothing; the settlement column sums.
    tax->SetSummaryExcluded(true);
    // This column stays in the grid's summary, and its sum must agree with the "Różnica" amount
    // that FillEntries writes below the list.
    TAppGridColumn* settlement = GridAddColumn(tvEntries, QStringLiteral("Rozliczenie VAT"), gvtCurrency, 110, false);
    GridSetColumnFormat(settlement, kAmountFormat);
    settlement->SetHeaderHint(QStringLiteral(
        "Podatek należny na plus, naliczony na minus (faktura do paragonu - 0, podatek jest w raporcie z kasy). "
        "Suma: plus - do zapłaty, minus - nadwyżka podatku naliczonego. Kwota z deklaracji (pełne złote, nadwyżka "
        "z poprzedniej deklaracji) - w wierszu pod listą."));
    GridAddColumn(tvEntries, QStringLiteral("Źródło"), gvtString, 150, false);
    if (TAppGridTable* table = TAppGridTable::Find(tvEntries))
        table->SetEmptyText(QStringLiteral("Brak wpisów w miesiącu - wczytaj dokumenty albo dodaj wpis."));
}

// Builds the sentence that FillEntries puts before the register totals. The amounts come from the
// computed declaration in whole złotys, so they can differ from the sums of the entries. With P51
// = 0 and P53 = 250 the text says 0 zł to pay and a surplus of 250 zł; with both at 0 it says just
// 0 zł to pay.
QString TfrmJpkVat::DeclarationSummaryText(const TJpkVatRequest& request)
{
    const TJpkVatDeclaration declaration = request.Declaration();
    const QString suffix = request.Variant == jvQuarterly ? QStringLiteral(" za kwartał") : QString();
    QString text;
    if (declaration.P51 >= 1)
        text = Format("Do zapłaty%s (P_51): %s zł.", suffix, FormatIntegerPl(declaration.P51));
    else if (declaration.P53 >= 1)
        text = Format("Do zapłaty%s: 0 zł, nadwyżka podatku naliczonego (P_53): %s zł.", suffix,
                      FormatIntegerPl(declaration.P53));
    else
        text = Format("Do zapłaty%s: 0 zł.", suffix);
    // Added after any of the three results above, since a surplus brought forward can lower the
    // payment without removing it.
    if (request.CarryForward > 0)
        text += Format(" Uwzględniono nadwyżkę z poprzedniej deklaracji: %s zł.", FormatIntegerPl(request.CarryForward));
    return text;
}

// Row i receives FEntries[i], and SelectedEntryIndex uses the focused row as an index into the
// same list. FEntries must therefore be loaded before this call and stay in step with the grid.
void TfrmJpkVat::FillEntries()
{
    // The Id is remembered instead of the row number, because after a reload the same entry may
    // stand in another row. Zero means that there is no entry to return to.
    const int focusedId = GridFocusedInteger(tvEntries, ecId);
    TAppGridTable* table = TAppGridTable::Find(tvEntries);
    if (table)
        table->BeginUpdate();
    GridSetRowCount(tvEntries, int(FEntries.size()));
    for (int i = 0; i < int(FEntries.size()); ++i) {
        const TVatRegisterEntry& e = FEntries[i];
        GridSetValue(tvEntries, i, ecId, e.Id);
        GridSetValue(tvEntries, i, ecKind, IsSale(e) ? QStringLiteral("Sprzedaż") : QStringLiteral("Zakup"));
        GridSetDate(tvEntries, i, ecDate, e.IssueDate);
        GridSetValue(tvEntries, i, ecNumber, e.DocumentNumber);
        GridSetValue(tvEntries, i, ecCounterparty, e.CounterpartyName);
        GridSetValue(tvEntries, i, ecTaxId, VatIdText(e.CounterpartyCountry, e.CounterpartyTaxId));
        GridSetValue(tvEntries, i, ecKsef, KsefText(e));
        GridSetValue(tvEntries, i, ecTax, QVariant::fromValue(EntryTax(e)));
        GridSetValue(tvEntries, i, ecSettlement, QVariant::fromValue(EntrySettlement(e)));
        GridSetValue(tvEntries, i, ecSource, VatRegisterSourceCaption(e.Source));
    }
    if (table)
        table->EndUpdate();
    if (focusedId != 0)
        GridLocateInteger(tvEntries, focusedId, ecId);

    // These totals are counted from FEntries and not from the grid. They repeat the rule of
    // EntrySettlement, so a change to one needs the same change in the other. Example: a sale with
    // tax 230, an invoice to a receipt with tax 46 and a purchase with tax 100 give 2 sales,
    // output 230, input 100 and a difference of 130.
    int sales = 0, purchases = 0;
    Money output, input;
    for (const TVatRegisterEntry& e : FEntries) {
        if (IsSale(e)) {
            ++sales;
            // The invoice to a receipt is still counted among the sales above; just its tax is
            // left out.
            if (e.SalesDocument != jsdReceiptInvoice)
                output += e.Amounts.OutputTax();
        } else {
            ++purchases;
            input += e.Amounts.InputTax();
        }
    }
    QString text = Format("Sprzedaż: %d wpisów, podatek należny %s zł. Zakupy: %d wpisów, podatek naliczony %s zł. "
                          "Różnica (suma kolumny Rozliczenie VAT): %s zł.",
                          sales, FormatAmountPl(output), purchases, FormatAmountPl(input),
                          FormatAmountPl(output - input));
    if (!FDeclarationText.isEmpty())
        text = FDeclarationText + u' ' + text;
    lblTotals->setText(text);
    lblTotals->setToolTip(text);
    UpdateEntryCommands();
}

// Edit and delete need a focused entry. Called at the end of FillEntries, because a refill can
// leave the grid without one.
void TfrmJpkVat::UpdateEntryCommands()
{
    const bool focused = SelectedEntryIndex() >= 0;
    btnEdit->setEnabled(focused);
    btnDeleteEntry->setEnabled(focused);
}

// Returns -1 both when no row is focused and when the row lies outside FEntries, so callers can
// index the list after one check.
int TfrmJpkVat::SelectedEntryIndex() const
{
    const int index = GridFocusedRow(tvEntries);
    return index >= 0 && index < int(FEntries.size()) ? index : -1;
}

// Looks the row up by the entry's Id and focuses it. False means a bad index or an Id that the
// grid does not hold.
bool TfrmJpkVat::SelectEntry(int index)
{
    if (index < 0 || index >= int(FEntries.size()))
        return false;
    return GridLocateInteger(tvEntries, FEntries[index].Id, ecId);
}

// Uses the VAT settings in force on the first day of the shown month. Without a service, or when
// no settings are found for that day, the answer is false.
bool TfrmJpkVat::IsCashMethod()
{
    if (!FService)
        return false;
    TVatSettings vat;
    return FService->CompanyData().FindVatAt(FCompany.Id, QDate(FYear, FMonth, 1), vat) && vat.CashMethod;
}

bool TfrmJpkVat::ImportInvoices()
{
    if (!FService)
        return false;
    QString summary;
    const bool done = RunAction(
        [&] {
            // Sales, the cash-register reports, then purchases under the month's cash method.
            summary = VatDocumentsImportText(TJpkVatService::ImportDocuments(
                &FService->VatRegister(), &FService->CompanyData(), FCompany.Id, FYear, FMonth));
        },
        QStringLiteral("Wczytano faktury sprzedaży i zakupu oraz raporty z kasy."));
    if (!done)
        return false;
    // The reload comes first, so the import summary is the last text put in the status line.
    LoadPeriod(FYear, FMonth);
    SetStatus(summary, false);
    return true;
}

bool TfrmJpkVat::AddEntry(TVatRegisterKind kind)
{
    if (!FService)
        return false;
    TVatRegisterEntry entry = NewVatRegisterEntry(FCompany.Id, kind, FYear, FMonth);
    const QDate first(FYear, FMonth, 1);
    // The proposed date is today, held within the shown month. If today is 10 March, an entry for
    // March gets 10 March, one for February gets the last day of February, and one for April gets
    // 1 April.
    QDate day = std::min(first.addMonths(1).addDays(-1), Clock::Today());
    entry.IssueDate = std::max(day, first);
    if (kind == vrkSales) {
        // A sale entered by hand is most often the month's cash-register report.
        entry.SalesDocument = jsdCashReport;
        entry.KsefMarker = jkmOtherDocument;
        entry.CounterpartyName = QStringLiteral("Sprzedaż detaliczna");
        // For March 2025 this proposes RO/03/2025. The number depends on the month alone, so a
        // second sale added in that month starts with the same one.
        entry.DocumentNumber = Format("RO/%.2d/%d", FMonth, FYear);
    }
    return EditEntryRecord(entry);
}

bool TfrmJpkVat::EditEntry(int index)
{
    if (index < 0 || index >= int(FEntries.size()))
        return false;
    return EditEntryRecord(FEntries[index]);
}

// Works on its own copy of the entry: a cancelled edit leaves FEntries as it was, and the document
// number can still be read after LoadPeriod has reloaded the list.
bool TfrmJpkVat::EditEntryRecord(TVatRegisterEntry entry)
{
    if (!FService)
        return false;
    // EntryEditor, when set, takes the place of the dialog and must likewise return true once the
    // entry is saved.
    const bool saved = EntryEditor ? EntryEditor(entry)
                                   : TfrmVatRegisterEntry::Execute(&FService->VatRegister(), entry, FCompany, this);
    if (!saved)
        return false;
    LoadPeriod(FYear, FMonth);
    SetStatus(QStringLiteral("Zapisano wpis ") + entry.DocumentNumber + u'.', false);
    return true;
}

void TfrmJpkVat::ConfirmDeleteEntry()
{
    const int index = SelectedEntryIndex();
    if (index < 0)
        return;
    if (AskConfirmation(Format("Usunąć wpis %s z ewidencji VAT?", FEntries[index].DocumentNumber), QString(), false,
                        QStringLiteral("Usuń")))
        DeleteEntry(index);
}

// Deletes without asking; the question belongs to ConfirmDeleteEntry. If RunAction reports
// failure, the list is not reloaded.
bool TfrmJpkVat::DeleteEntry(int index)
{
    if (!FService || index < 0 || index >= int(FEntries.size()))
        return false;
    const int id = FEntries[index].Id;
    if (!RunAction([&] { FService->VatRegister().Delete(id); }, QStringLiteral("Usunięto wpis ewidencji.")))
        return false;
    LoadPeriod(FYear, FMonth);
    return true;
}

void TfrmJpkVat::EditPayments()
{
    if (!FService)
        return;
    if (PaymentsEditor)
        PaymentsEditor();
    else
        TfrmCashPayments::Execute(&FService->VatRegister(), FCompany, FUser, this);
    // The period is reloaded however the payments window was closed, as its result is not
    // examined.
    LoadPeriod(FYear, FMonth);
}

bool TfrmJpkVat::ReconcileWithKsef()
{
    if (!FService)
        return false;
    // IsCashMethod is evaluated inside the try as well, so a failure while reading the VAT
    // settings also ends as a status message.
    try {
        if (ReconciliationViewer)
            ReconciliationViewer();
        else
            TfrmKsefReconciliation::Execute(&FService->VatRegister().Connection(), FCompany, FYear, FMonth,
                                            IsCashMethod());
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    return true;
}

// Prints the entries already loaded in FEntries, without reading the register again. The two print
// exceptions become status messages; other exceptions pass on to the caller.
bool TfrmJpkVat::PrintRegister()
{
    try {
        const TPrintDocument document = TJpkVatPrints::Registers(FCompany, FYear, FMonth, FEntries);
        if (Printer)
            Printer(document);
        else
            TPrintReport::ShowDocument(document, this);
    } catch (const EPrintDocumentError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EJpkVatPrintError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    SetStatus(Format("Wydruk ewidencji VAT za %s.", MonthYearText(FYear, FMonth)), false);
    return true;
}

} // namespace vendaro
