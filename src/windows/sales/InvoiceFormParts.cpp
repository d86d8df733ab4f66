// The invoice window's buyer, numbering series, project, lines and totals, and
// its draft cycle: storing, saving, issuing, discarding and closing.
#include "windows/sales/InvoiceForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceValidator.h"
#include "ui/framework/AppDialog.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/AppFormPool.h"

#include <QComboBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// Fills the buyer, series and project controls, the line grid and the totals, and carries the
// edits through a draft to a saved or issued invoice. Changes to the buyer or lines go into
// FInvoice, the series into its control; StoreDraft() then reads the controls back, stores the
// whole invoice and refreshes the lines and totals. CommitStep() turns the draft into a saved
// invoice, on which Issue() works. FOutcome leaves ifoNone when the draft is committed, discarded
// or kept, which blocks a second ending. FLoading mutes the control signals while code fills them.
enum TLineColumn { lcIndex, lcNo, lcState, lcName, lcQuantity, lcUnit, lcPrice, lcRate, lcNet, lcVat, lcGross };

// Runs a step of the draft cycle; the failures the user can act on go to the
// status line as errors (false), others pass on.
bool StatusOnFailure(TAppCodeForm& form, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const EDocumentDraftError& e) {
        form.SetStatus(e.Message(), true);
    } catch (const EInvoiceError& e) {
        form.SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        form.SetStatus(e.Message(), true);
    }
    return false;
}

// Makes a message fit the status line. The pair is replaced first, so "a\r\nb" becomes "a b" with
// one space.
QString OneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString InvoiceTotalsText(const TInvoice& invoice)
{
    const QString currency = invoice.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : invoice.CurrencyCode;
    QString text = Format(QStringLiteral("Netto: %s   VAT: %s   Brutto: %s   Do zapłaty: %s %s"),
                          FormatAmountPl(invoice.TotalNet), FormatAmountPl(invoice.TotalVat),
                          FormatAmountPl(invoice.TotalGross), FormatAmountPl(invoice.AmountDue), currency);
    if (!invoice.IsForeignCurrency())
        return text;
    // Written as a negation so that a rate that is not a number ends here too, along with zero and
    // negative ones.
    if (!(invoice.ExchangeRate > 0))
        return text + QStringLiteral("   W zł: podaj kurs waluty");
    const double rate = invoice.ExchangeRate;
    Money net;
    Money vat;
    // Each summary item is converted and rounded by itself, so the sum can differ from converting
    // the total. At 4.2512, nets of 10.01 and 20.03 give 42.55 + 85.15 = 127.70, while 30.04
    // converted at once gives 127.71.
    for (const TInvoiceSummaryItem& item : invoice.Summary) {
        net += RoundToCurrency(item.Net.ToDouble() * rate);
        // A VAT amount already given in PLN takes precedence over the converted one.
        vat += !item.VatPln.IsZero() ? item.VatPln : RoundToCurrency(item.Vat.ToDouble() * rate);
    }
    // The gross amount is the sum of the two amounts shown, so the three always agree.
    return text + Format(QStringLiteral("   W zł po kursie %s: netto %s   VAT %s   Brutto %s"),
                         FormatAmountPl(Money::FromDouble(rate), 4), FormatAmountPl(net), FormatAmountPl(vat),
                         FormatAmountPl(net + vat));
}

// --- buyer ---------------------------------------------------------------------------------------------

void TfrmInvoice::LoadContractors(bool testStamp)
{
    // Without a contractor source the stamp is cleared along with the list, so the next source is
    // read afresh.
    if (!FContractors) {
        FContractorList.clear();
        FContractorStamp.clear();
        FStampSource = nullptr;
        return;
    }
    QString stamp;
    try {
        stamp = FContractors->ChangeStamp();
    } catch (...) {
        // An empty stamp never passes the test below, so a failed stamp costs a full reload but
        // does not leave a stale list.
        stamp.clear();
    }
    // The list is kept only if the caller allows it and the stamp is the same and came from the
    // same source; equal stamps from two sources would prove nothing.
    if (testStamp && !stamp.isEmpty() && stamp == FContractorStamp && FStampSource == FContractors)
        return;
    FContractorList = FContractors->GetContractors(true);
    ++FContractorLoads;
    FContractorStamp = stamp;
    FStampSource = FContractors;
}

void TfrmInvoice::RefillBuyerList()
{
    QStringList captions;
    for (const TContractor& contractor : FContractorList)
        captions << contractor.Caption();
    // The items are compared first, because rebuilding the list drops its selection and is wasted
    // work when the captions are the same.
    QStringList current;
    for (int i = 0; i < FBuyer->count(); ++i)
        current << FBuyer->itemText(i);
    if (current == captions)
        return;
    // Called both inside and outside loading, so the former value is put back and not simply
    // false.
    const bool loading = FLoading;
    FLoading = true;
    FBuyer->setUpdatesEnabled(false);
    FBuyer->clear();
    FBuyer->addItems(captions);
    FBuyer->setUpdatesEnabled(true);
    FLoading = loading;
}

void TfrmInvoice::SelectBuyerOfInvoice()
{
    RefillBuyerList();
    // RefillBuyerList() may have left the items and their old selection in place, so the selection
    // is cleared before the buyer is looked for.
    FBuyer->setCurrentIndex(-1);
    if (FInvoice.ContractorId != 0)
        FBuyer->setCurrentIndex(IndexOfContractor(FContractorList, FInvoice.ContractorId));
    // An invoice with buyer data but no contractor id is matched by tax identifier. This only
    // selects the item; the id in FInvoice stays 0 until SelectBuyer() is called.
    if (FBuyer->currentIndex() < 0 && FInvoice.ContractorId == 0 && FContractors && FInvoice.HasParty(ipkBuyer)) {
        const TInvoiceParty party = FInvoice.PartyOf(ipkBuyer);
        if (party.TaxIdType != tiNone && !party.TaxId.trimmed().isEmpty()) {
            TContractor found;
            if (FContractors->FindByTaxId(party.TaxIdType, party.TaxIdCountry, party.TaxId.trimmed(), found))
                FBuyer->setCurrentIndex(IndexOfContractor(FContractorList, found.Id));
        }
    }
    // A read-only window can be shown with no contractors loaded. The list then gets one item
    // built from the invoice's own buyer data.
    if (FReadOnly && FContractorList.isEmpty() && FInvoice.HasParty(ipkBuyer)) {
        const TInvoiceParty party = FInvoice.PartyOf(ipkBuyer);
        QString caption = party.Name.trimmed();
        if (!party.TaxId.trimmed().isEmpty()) {
            // Anything but a NIP is shown with its country: "DE" and "123" give "DE 123", and with
            // an empty country the trim leaves "123".
            const QString id = party.TaxIdType == tiNip
                                   ? QStringLiteral("NIP ") + NormalizeNip(party.TaxId)
                                   : (party.TaxIdCountry + QLatin1Char(' ') + party.TaxId).trimmed();
            caption += QStringLiteral(" (") + id + QLatin1Char(')');
        }
        FBuyer->clear();
        FBuyer->addItem(caption);
        FBuyer->setCurrentIndex(0);
    }
}

bool TfrmInvoice::SelectBuyer(int index)
{
    // The index points into FContractorList, whose order the list items follow. The buyer's data
    // is copied into the invoice, not just the contractor's id.
    if (FReadOnly || index < 0 || index >= int(FContractorList.size()))
        return false;
    const TContractor& contractor = FContractorList[index];
    TPartyContractorLookup lookup;
    // The lookup resolves further contractors by id while the parties are built. Without a
    // contractor source it stays empty.
    if (FContractors)
        lookup = [this](int id, TContractor& found) { return FContractors->ResolveContractor(id, found); };
    const TInvoiceParties parties = InvoicePartiesFromContractor(contractor, lookup);
    FInvoice.ContractorId = contractor.Id;
    FInvoice.SetParty(ipkBuyer, parties.Buyer);
    // Third parties belong to the buyer, so the old ones go and the new buyer's are added at the
    // end. From buyer, A, with a new buyer that brings B and C, the list becomes buyer, B, C.
    // Entries of other kinds keep their order.
    TInvoicePartyEntries entries;
    for (const TInvoicePartyEntry& entry : FInvoice.Parties)
        if (entry.Kind != ipkThirdParty)
            entries.append(entry);
    for (const TInvoiceParty& third : parties.ThirdParties)
        entries.append(MakePartyEntry(ipkThirdParty, third));
    FInvoice.Parties = entries;
    // Needed when the call comes from code, as in AddContractor(), and not from the list. The
    // signal is held back because this method stores the draft itself.
    if (FBuyer->currentIndex() != index) {
        FLoading = true;
        FBuyer->setCurrentIndex(index);
        FLoading = false;
    }
    RefreshBuyerInfo();
    return StoreDraft();
}

void TfrmInvoice::RefreshBuyerInfo()
{
    QString text;
    // The text comes from the party stored in the invoice, not from the contractor list, so it
    // shows what the invoice really holds.
    if (!FInvoice.HasParty(ipkBuyer)) {
        text = QStringLiteral("Wybierz nabywcę z kartoteki kontrahentów.");
    } else {
        const TInvoiceParty party = FInvoice.PartyOf(ipkBuyer);
        text = party.Name;
        if (!party.TaxId.isEmpty())
            text += QStringLiteral("\nNIP / identyfikator: ") + party.TaxId;
        const QString line1 = party.Address.Line1.trimmed();
        const QString line2 = party.Address.Line2.trimmed();
        // The comma appears only between two filled address lines; a single one stands alone.
        if (!line1.isEmpty() || !line2.isEmpty())
            text += QLatin1Char('\n') + line1 + (!line1.isEmpty() && !line2.isEmpty() ? QStringLiteral(", ") : QString()) +
                    line2;
    }
    FBuyerInfo->setText(text);
    FBuyerInfo->setToolTip(text);
}

bool TfrmInvoice::AddContractor()
{
    if (FReadOnly || !Provider<ContractorCreateHookProvider>())
        return false;
    TContractor contractor;
    contractor.InitNew();
    // A contractor without an id was not saved, so it counts as cancelled even if the hook
    // returned true.
    if (!Provider<ContractorCreateHookProvider>()(contractor) || contractor.Id == 0)
        return false;
    // The stamp is not tested here, so the list is read again in any case.
    LoadContractors(false);
    // If the reloaded list does not have the new contractor, it is added by hand; SelectBuyer()
    // needs an index into this list.
    if (IndexOfContractor(FContractorList, contractor.Id) < 0)
        FContractorList.append(contractor);
    // Refilling drops the selection, so the invoice's present buyer is selected again first.
    // SelectBuyer() then makes the change and stores it, and if it did not run, the list would
    // still match the invoice.
    FLoading = true;
    RefillBuyerList();
    FBuyer->setCurrentIndex(IndexOfContractor(FContractorList, FInvoice.ContractorId));
    FLoading = false;
    const bool selected = SelectBuyer(IndexOfContractor(FContractorList, contractor.Id));
    if (selected)
        SetStatus(Format(QStringLiteral("Dodano kontrahenta %s do kartoteki - nabywca faktury."), contractor.ShortName));
    return selected;
}

// --- numbering series ------------------------------------------------------------------------------------

void TfrmInvoice::FillSeries()
{
    FSeriesChoices.clear();
    FSeries->clear();
    // A series can be chosen only while the invoice is editable and has no number yet. In other
    // cases the list stays empty and ApplyControls() keeps the stored series.
    if (!FReadOnly && !FProforma && !FInvoice.External && FDefinition && FInvoice.Number.trimmed().isEmpty()) {
        try {
            FSeriesChoices = FDefinition->Repository().SeriesChoices(FInvoice.Kind);
        } catch (const EInvoiceError&) {
            // If the series cannot be read, the window still opens, with no choice on offer.
            FSeriesChoices.clear();
        }
    }
    for (const TInvoiceSeries& series : FSeriesChoices)
        FSeries->addItem(series.DisplayText());
    // A series that is not on the list falls back to the first one. It reaches the invoice with
    // the next ApplyControls().
    int index = IndexOfSeriesId(FSeriesChoices, FInvoice.SeriesId);
    if (index < 0 && !FSeriesChoices.isEmpty())
        index = 0;
    FSeries->setCurrentIndex(index);
    // A single series leaves nothing to choose, so the group is hidden, but it is still selected
    // and applied.
    FSeriesGroup->setVisible(FSeriesChoices.size() >= 2);
}

bool TfrmInvoice::SelectSeries(int index)
{
    if (FReadOnly || index < 0 || index >= int(FSeriesChoices.size()))
        return false;
    FLoading = true;
    FSeries->setCurrentIndex(index);
    FLoading = false;
    // From here on SuggestSeriesFromProducts() returns at once, so a choice by hand is not
    // overridden by later line edits.
    FSeriesManual = true;
    FSeriesAutoId = 0;
    const bool stored = StoreDraft();
    if (stored)
        SetStatus(Format(QStringLiteral("Seria numeracji: %s - numer zostanie nadany przy wystawieniu faktury."),
                         FSeriesChoices[index].Symbol));
    return stored;
}

void TfrmInvoice::SuggestSeriesFromProducts()
{
    if (FReadOnly || FSeriesManual || FSeriesChoices.size() < 2 || !FDefinition)
        return;
    // Lines showing the state before a correction and lines without a product have no say in the
    // series.
    QList<int> products;
    for (const TInvoiceLine& line : FInvoice.Lines)
        if (!line.Before && line.ProductId > 0)
            products.append(line.ProductId);
    TInvoiceSeriesArray found;
    try {
        found = FDefinition->Repository().ProductSeries(products, FInvoice.Kind);
    } catch (const EInvoiceError&) {
        return;
    }
    // Products that point to different series cannot decide it, so the invoice keeps its series
    // and the user is asked to choose.
    if (found.size() >= 2) {
        QStringList symbols;
        for (const TInvoiceSeries& series : found)
            symbols << series.Symbol;
        SetStatus(Format(QStringLiteral("Pozycje faktury mają przypisane różne serie numeracji (%s) - wybierz serię w "
                                        "danych faktury."),
                         symbols.join(QStringLiteral(", "))),
                  true);
        return;
    }
    // Zero means no suggestion. One series found is taken; if none is found and the present series
    // came from an earlier suggestion, the first choice returns. So deleting the only line whose
    // product led to series 7 moves the invoice back to the default.
    int candidate = 0;
    if (found.size() == 1)
        candidate = found.first().Id;
    else if (FSeriesAutoId != 0 && FSeriesAutoId == FInvoice.SeriesId)
        candidate = FSeriesChoices.first().Id;
    const int index = IndexOfSeriesId(FSeriesChoices, candidate);
    // Stops when the candidate is not among the choices or is already set, which avoids a needless
    // store and message.
    if (index < 0 || candidate == FInvoice.SeriesId)
        return;
    FLoading = true;
    FSeries->setCurrentIndex(index);
    FLoading = false;
    QString reason;
    if (found.size() == 1) {
        reason = QStringLiteral("przypisana do towaru / usługi z pozycji faktury");
        FSeriesAutoId = candidate;
    } else {
        reason = QStringLiteral("domyślna");
        FSeriesAutoId = 0;
    }
    // The message follows a successful store only; after a failed one the error must stay in the
    // status line.
    if (StoreDraft())
        SetStatus(Format(QStringLiteral("Seria numeracji: %s - %s."), FSeriesChoices[index].Symbol, reason));
}

// --- project -----------------------------------------------------------------------------------------------

void TfrmInvoice::FillProjects()
{
    if (!InvoiceProjectLinksAvailable() || FProforma) {
        SetControlVisible(FProject, false);
        return;
    }
    // The link is read once per window. ShowInvoice() runs again after a failed issue, and reading
    // anew would lose a project chosen but not yet saved.
    if (!FProjectLoaded) {
        FProjectId = GetInvoiceProject(FInvoice.Id);
        FSavedProjectId = FProjectId;
        FProjectLoaded = true;
    }
    FProjectChoices.clear();
    const TProjectChoices all = Provider<ProjectChoicesProvider>()
                                    ? Provider<ProjectChoicesProvider>()(FInvoice.CompanyId, FProjectId)
                                    : TProjectChoices();
    // Active projects that are not internal are offered, and the linked one always, so that an
    // invoice does not lose a project that was closed later.
    for (const TProjectChoice& choice : all)
        if ((choice.Active && !choice.Internal) || choice.Id == FProjectId)
            FProjectChoices.append(choice);
    if (FProjectChoices.isEmpty() && FProjectId == 0) {
        SetControlVisible(FProject, false);
        return;
    }
    FProject->clear();
    FProject->addItem(QStringLiteral("(bez projektu)"));
    int selected = 0;
    for (int i = 0; i < int(FProjectChoices.size()); ++i) {
        FProject->addItem(FProjectChoices[i].Caption());
        // Item 0 is "(bez projektu)", so choice i stands at item i + 1. SelectProject() takes the
        // 1 off again.
        if (FProjectChoices[i].Id == FProjectId)
            selected = i + 1;
    }
    FProject->setCurrentIndex(selected);
    SetControlVisible(FProject, true);
    // Even a read-only window lets the project be changed, if the user may edit it and the invoice
    // has an id to link to.
    FProject->setEnabled(!(FReadOnly && (!InvoiceProjectCanEdit() || FInvoice.Id == 0)));
}

bool TfrmInvoice::SelectProject(int index)
{
    // The index may equal the number of choices, because "(bez projektu)" takes item 0: with three
    // projects the valid values are 0 to 3.
    if (FProject->isHidden() || !InvoiceProjectLinksAvailable() || index < 0 || index > int(FProjectChoices.size()))
        return false;
    if (FReadOnly && (!InvoiceProjectCanEdit() || FInvoice.Id == 0))
        return false;
    FLoading = true;
    FProject->setCurrentIndex(index);
    FLoading = false;
    FProjectId = index == 0 ? 0 : FProjectChoices[index - 1].Id;
    // In an editable window the choice is only remembered, and StoreProjectLink() writes it after
    // the commit. A read-only window has no commit, so the link is written at once below.
    if (!FReadOnly || FProjectId == FSavedProjectId)
        return true;
    try {
        SetInvoiceProject(FInvoice.CompanyId, FInvoice.Id, FProjectId, InvoiceProjectUserName());
        // Set only after the write has succeeded. After a failure the two ids still differ, so
        // choosing the same project again repeats the write.
        FSavedProjectId = FProjectId;
        if (FProjectId == 0)
            SetStatus(QStringLiteral("Faktura bez projektu."));
        else
            SetStatus(QStringLiteral("Zapisano projekt faktury: ") + FProjectChoices[index - 1].Caption() +
                      QLatin1Char('.'));
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    return true;
}

void TfrmInvoice::StoreProjectLink()
{
    // Needs FSavedId, which CommitStep() sets; a new invoice has no id to link before that.
    if (FProforma || !InvoiceProjectLinksAvailable() || FSavedId == 0 || FProjectId == FSavedProjectId)
        return;
    try {
        SetInvoiceProject(FInvoice.CompanyId, FSavedId, FProjectId, FUserName);
        FSavedProjectId = FProjectId;
    } catch (const std::exception& e) {
        // The invoice is already saved at this point, so a failed link is reported but does not
        // undo the save or make CommitStep() fail.
        SetStatus(QStringLiteral("Faktura zapisana, ale nie zapisano projektu: ") + ExceptionText(e), true);
    }
}

// --- lines ----------------------------------------------------------------------------------------------------

int TfrmInvoice::SelectedLine() const { return GridFocusedRow(FLinesView); }

void TfrmInvoice::RefreshLines()
{
    // The focused row is noted before the records are set anew, so that it can be restored below.
    const int noted = SelectedLine();
    TAppGridTable* table = TAppGridTable::Find(FLinesView);
    const bool margin = FInvoice.Margin != mpNone;
    table->BeginUpdate();
    table->SetRecordCount(int(FInvoice.Lines.size()));
    for (int row = 0; row < int(FInvoice.Lines.size()); ++row) {
        const TInvoiceLine& line = FInvoice.Lines[row];
        Money net, vat, gross;
        // The amounts are worked out for display from the line, the calculation direction and the
        // margin flag; the line itself is not changed.
        TInvoiceCalculator::LineAmounts(line, FInvoice.Calculation, margin, net, vat, gross);
        table->SetValue(row, lcIndex, row);
        table->SetValue(row, lcNo, line.LineNo);
        table->SetValue(row, lcState, line.Before ? QStringLiteral("przed") : QStringLiteral("po"));
        table->SetValue(row, lcName, line.Name);
        table->SetValue(row, lcQuantity, line.Quantity);
        table->SetValue(row, lcUnit, line.UnitName);
        // The price shown is the one the calculation starts from, gross or net.
        table->SetValue(row, lcPrice, FInvoice.Calculation == icGross ? line.GrossPrice : line.NetPrice);
        table->SetValue(row, lcRate, line.VatRate);
        table->SetValue(row, lcNet, QVariant::fromValue(net));
        table->SetValue(row, lcVat, QVariant::fromValue(vat));
        table->SetValue(row, lcGross, QVariant::fromValue(gross));
    }
    table->EndUpdate();
    // Only a correction has lines both before and after the change, so the column is hidden for
    // other kinds.
    if (TAppGridColumn* state = table->Column(lcState))
        state->SetVisible(IsCorrectionKind(FInvoice.Kind));
    // If the noted row no longer exists, as after deleting the last line, the focus goes to the
    // first one.
    if (!FInvoice.Lines.isEmpty())
        GridFocusRecord(FLinesView, noted >= 0 && noted < int(FInvoice.Lines.size()) ? noted : 0);
    UpdateLineButtons();
}

void TfrmInvoice::RefreshTotals() { FTotals->setText(InvoiceTotalsText(FInvoice)); }

void TfrmInvoice::RefreshCashMethodInfo()
{
    QString text;
    if (!FProforma && FInvoice.CashMethod) {
        // Corrections are tested first, because their flag follows the corrected invoice and not
        // the company's settings, whatever else is true of them.
        if (IsCorrectionKind(FInvoice.Kind))
            text = QStringLiteral("Metoda kasowa (jak na fakturze korygowanej): adnotacja „metoda kasowa”, VAT w okresie "
                                  "zapłaty.");
        else if (FInvoice.External || FInvoice.ExternalFromKsef)
            text = QStringLiteral("Metoda kasowa: na fakturze adnotacja „metoda kasowa”, VAT w okresie zapłaty.");
        else
            text = QStringLiteral("Metoda kasowa (ustawienia VAT firmy): na fakturze adnotacja „metoda kasowa”, VAT w "
                                  "okresie zapłaty.");
    }
    FCashMethodInfo->setText(text);
    FCashMethodInfo->setToolTip(
        text.isEmpty()
            ? QString()
            : text + QLatin1Char('\n') +
                  QStringLiteral("Adnotację „metoda kasowa” (art. 21 ustawy o VAT) faktura dostaje sama, gdy firma ma "
                                 "metodę kasową w ustawieniach VAT w dniu dostawy towaru / wykonania usługi, a sprzedaż "
                                 "nie jest dostawą wewnątrzwspólnotową ani procedurą OSS. Podatek należny - w okresie "
                                 "otrzymania zapłaty (nabywca niebędący czynnym podatnikiem VAT - najpóźniej 180. dnia "
                                 "od dostawy). Zmiana - w ustawieniach VAT firmy."));
    SetControlVisible(FCashMethodInfo, !text.isEmpty());
}

void TfrmInvoice::UpdateLineButtons()
{
    const int index = SelectedLine();
    const bool selected = index >= 0 && index < int(FInvoice.Lines.size());
    FEditLineButton->setEnabled(selected);
    // The index is tested before the line is read, since an empty grid has no valid one. Editing
    // stays enabled in a read-only window, where EditLine() opens the line for viewing.
    FDeleteLineButton->setEnabled(selected && !FReadOnly && !FInvoice.Lines[index].Before);
}

bool TfrmInvoice::EditLineWithWindow(TInvoiceLine& line, TInvoiceCalculation calculation)
{
    TInvoiceProductLookupFunc lookup = Provider<InvoiceProductLookupProvider>();
    // The buyer's provider receives the product lookup together with the contractor id, so it can
    // adapt the lookup to this buyer before the window uses it.
    if (lookup && Provider<InvoiceBuyerLookupProvider>())
        Provider<InvoiceBuyerLookupProvider>()(lookup, FInvoice.ContractorId);
    // The pool is made at the first line edit and used again for the later ones.
    if (!FLinePool)
        FLinePool = new TAppFormPool(this, 1);
    // A line from before a correction can be opened but not changed, even in an editable window.
    const bool canChange = !FReadOnly && !line.Before;
    return TfrmInvoiceLine::Execute(line, calculation, canChange, lookup, FLinePool);
}

TInvoiceVatDefaults TfrmInvoice::VatDefaults()
{
    TInvoiceVatDefaults defaults;
    if (!Provider<InvoiceVatDefaultsLookupProvider>())
        return defaults;
    // The defaults depend on a date: the one in the control, else the invoice's, else today's.
    QDate date = FIssueDate->Date();
    if (!date.isValid())
        date = FInvoice.IssueDate.isValid() ? FInvoice.IssueDate : Clock::Today();
    try {
        Provider<InvoiceVatDefaultsLookupProvider>()(date, defaults);
    } catch (...) {
        // A lookup that fails midway may have filled some fields, so all of them are reset.
        defaults = TInvoiceVatDefaults();
    }
    return defaults;
}

void TfrmInvoice::ApplyExemptionDefaults()
{
    // A basis already chosen is not overwritten. The result goes into the controls and not into
    // FInvoice, because StoreDraft() reads the controls and would overwrite the invoice's fields;
    // call this before it.
    if (FReadOnly || FExemption->currentIndex() > 0)
        return;
    bool exemptLine = false;
    for (const TInvoiceLine& line : FInvoice.Lines)
        if (!line.Before && line.VatRate == QLatin1String("zw"))
            exemptLine = true;
    if (!exemptLine)
        return;
    const TInvoiceVatDefaults defaults = VatDefaults();
    if (defaults.Exemption == ebNone)
        return;
    FLoading = true;
    FExemption->setCurrentIndex(int(defaults.Exemption));
    // Text already entered by the user is kept.
    if (FExemptionText->text().trimmed().isEmpty())
        FExemptionText->setText(defaults.ExemptionText);
    FLoading = false;
}

bool TfrmInvoice::AddLine()
{
    if (FReadOnly)
        return false;
    // The editor gets the calculation direction from FInvoice, so the controls are read back
    // first.
    ApplyControls();
    TInvoiceLine line;
    // The new number follows the highest among the lines after the change: 1, 2 and 4 give 5.
    // Lines from before a correction do not count.
    int highest = 0;
    for (const TInvoiceLine& existing : FInvoice.Lines)
        if (!existing.Before)
            highest = std::max(highest, existing.LineNo);
    line.LineNo = highest + 1;
    line.UnitName = QStringLiteral("szt.");
    line.Quantity = 1;
    line.VatRate = VatDefaults().SellerExempt ? QStringLiteral("zw") : QStringLiteral("23");
    // The editor works on a local line, so cancelling leaves the invoice's lines as they were.
    if (!FLineEditor || !FLineEditor(line, FInvoice.Calculation))
        return false;
    FInvoice.Lines.append(line);
    // Must come before StoreDraft(), so that an exemption basis set for a "zw" line is stored with
    // it.
    ApplyExemptionDefaults();
    const bool stored = StoreDraft();
    if (stored) {
        // StoreDraft() has rebuilt the grid with the old focus; now the new row exists and can be
        // focused, and the buttons follow it.
        GridFocusRecord(FLinesView, int(FInvoice.Lines.size()) - 1);
        UpdateLineButtons();
        SuggestSeriesFromProducts();
    }
    return stored;
}

bool TfrmInvoice::EditLine(int index)
{
    if (index < 0 || index >= int(FInvoice.Lines.size()))
        return false;
    // The editor gets a copy. It also opens in a read-only window, and only afterwards does the
    // test on FReadOnly throw the result away.
    TInvoiceLine line = FInvoice.Lines[index];
    if (!FLineEditor || !FLineEditor(line, FInvoice.Calculation) || FReadOnly)
        return false;
    // Viewing such a line is allowed, so the refusal comes only after the editor has been
    // confirmed.
    if (FInvoice.Lines[index].Before) {
        SetStatus(QStringLiteral("Pozycji „przed korektą” nie zmienia się - popraw pozycję „po”."), true);
        return false;
    }
    ApplyControls();
    FInvoice.Lines[index] = line;
    ApplyExemptionDefaults();
    const bool stored = StoreDraft();
    if (stored)
        SuggestSeriesFromProducts();
    return stored;
}

bool TfrmInvoice::DeleteLine(int index)
{
    if (FReadOnly || index < 0 || index >= int(FInvoice.Lines.size()))
        return false;
    if (FInvoice.Lines[index].Before) {
        SetStatus(QStringLiteral("Pozycji „przed korektą” nie usuwa się."), true);
        return false;
    }
    ApplyControls();
    FInvoice.Lines.removeAt(index);
    // Ordinary invoices are numbered again without gaps: after deleting 2 from 1, 2, 3 the rest
    // become 1, 2. A correction keeps its numbers, so there 1 and 3 remain.
    if (!IsCorrectionKind(FInvoice.Kind))
        for (int i = 0; i < int(FInvoice.Lines.size()); ++i)
            FInvoice.Lines[i].LineNo = i + 1;
    const bool stored = StoreDraft();
    if (stored)
        SuggestSeriesFromProducts();
    return stored;
}

void TfrmInvoice::DeleteLineClick()
{
    const int index = SelectedLine();
    if (index < 0 || index >= int(FInvoice.Lines.size()))
        return;
    if (AskConfirmation(Format(QStringLiteral("Usunąć pozycję %s?"), FInvoice.Lines[index].Name),
                        QStringLiteral("Pozycje faktury"), false, QStringLiteral("Usuń")))
        DeleteLine(index);
}

QString TfrmInvoice::ExemptSellerWarning()
{
    // Each positive rate is listed once, in line order: 23, 23 and 8 give "23%, 8%". Lines from
    // before a correction are skipped.
    QStringList rates;
    for (const TInvoiceLine& line : FInvoice.Lines) {
        int percent = 0;
        if (line.Before || !TryVatRatePercent(line.VatRate, percent) || percent <= 0)
            continue;
        const QString text = line.VatRate + QLatin1Char('%');
        if (!rates.contains(text))
            rates << text;
    }
    // The rates are tested first, so the seller's VAT settings are looked up only when a taxed
    // line exists.
    if (rates.isEmpty() || !VatDefaults().SellerExempt)
        return QString();
    return Format(QStringLiteral("Firma jest zwolniona z VAT (art. 113), a pozycje faktury mają stawkę %s. Podatek "
                                 "wykazany na fakturze trzeba wpłacić do urzędu skarbowego (art. 108 ust. 1) - przy "
                                 "sprzedaży zwolnionej wybierz stawkę „zw”."),
                  rates.join(QStringLiteral(", ")));
}

// --- the draft cycle -----------------------------------------------------------------------------------------------

bool TfrmInvoice::StoreDraft()
{
    // With nothing to store the answer is true, because callers take false as a failure and stop.
    if (FReadOnly || FLoading)
        return true;
    // A window prepared ahead for a pool has no draft until it is handed out.
    if (!FDefinition || !FDrafts)
        return false;
    // The controls go into FInvoice first, and the draft then gets the whole invoice, including
    // lines and parties changed by the caller.
    ApplyControls();
    if (!StatusOnFailure(*this, [this] { FDefinition->Store(*FDrafts, FInfo, FInvoice); }))
        return false;
    FRate->setEnabled(FInvoice.IsForeignCurrency());
    RefreshLines();
    RefreshTotals();
    RefreshCashMethodInfo();
    // The store succeeded, so an older error no longer applies. Callers that want to show a
    // message must set it after this call.
    if (StatusIsError())
        SetStatus(QString());
    return true;
}

bool TfrmInvoice::CommitStep()
{
    // A set outcome means that the draft has already been ended, so it cannot be committed twice.
    if (FReadOnly || FOutcome != ifoNone || !FDrafts)
        return false;
    // Brings the last edits into the draft, since the commit works on the draft's id and not on
    // FInvoice.
    if (!StoreDraft())
        return false;
    if (!StatusOnFailure(*this, [this] {
            // If the commit throws, neither FSavedId nor FOutcome is touched, and the user can try
            // again.
            FSavedId = FDrafts->Commit(FInfo.Id);
            FOutcome = ifoSaved;
        }))
        return false;
    StoreProjectLink();
    return true;
}

void TfrmInvoice::CloseWithResult(int result)
{
    // The callers have set FOutcome by now, so CanClose() lets the window go without a question.
    setResult(result);
    close();
    // A window shown by a test's modal runner may never have been visible.
    hide();
}

bool TfrmInvoice::Save()
{
    if (!CommitStep())
        return false;
    CloseWithResult(mrOk);
    return true;
}

bool TfrmInvoice::IssueClick()
{
    if (FReadOnly)
        return false;
    // The warning below looks at the invoice, so the controls are read back before it is worked
    // out.
    ApplyControls();
    const QString warning = ExemptSellerWarning();
    QString message = QStringLiteral(
        "Zapisać i wystawić fakturę? Wystawionej faktury nie można zmieniać - błędy poprawia się korektą.");
    if (!warning.isEmpty())
        message = warning + QStringLiteral("\n\n") + message;
    if (!AskConfirmation(message, QStringLiteral("Wystawienie faktury"), warning.isEmpty(), QStringLiteral("Wystaw")))
        return false;
    return Issue();
}

bool TfrmInvoice::Issue()
{
    if (FProforma) {
        SetStatus(QStringLiteral("Pro formy się nie wystawia - zapisz ją, a fakturę wystaw na liście pro form."), true);
        return false;
    }
    const bool external = FInvoice.External;
    // Issuing works on a saved invoice, so the draft is committed first. If issuing then fails,
    // the saved working invoice remains, and the message below says so.
    if (!CommitStep())
        return false;
    TInvoiceRepository& repository = FDefinition->Repository();
    QString reason;
    try {
        if (external)
            repository.RegisterExternal(FSavedId, FUserName);
        else
            repository.Issue(FSavedId, FUserName);
        FOutcome = ifoIssued;
        CloseWithResult(mrOk);
        return true;
    } catch (const EInvoiceValidation& e) {
        reason = IssuesText(e.Issues(), true);
    } catch (const EInvoiceError& e) {
        reason = e.Message();
    }
    QString message = QStringLiteral("Zapisano fakturę roboczą, ale nie można jej ") +
                      (external ? QStringLiteral("zarejestrować: ") : QStringLiteral("wystawić: ")) + reason;
    // The old draft ended with the commit. The outcome is reset and a new draft opened on the
    // saved invoice; otherwise CommitStep() would refuse each further attempt to save or issue.
    FOutcome = ifoNone;
    try {
        FInfo = FDrafts->BeginEdit(FSavedId);
        LoadInvoice();
    } catch (const EDocumentDraftError& e) {
        message += QLatin1Char(' ') + e.Message();
    }
    // Set last, because LoadInvoice() writes the mode text and perhaps a rate message to the
    // status line.
    SetStatus(OneLine(message), true);
    return false;
}

bool TfrmInvoice::DiscardStep()
{
    if (FReadOnly || FOutcome != ifoNone || !FDrafts)
        return false;
    try {
        FDrafts->Discard(FInfo.Id);
        // Set only after the draft is gone; if discarding fails, the window stays open for another
        // attempt.
        FOutcome = ifoDiscarded;
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    return true;
}

bool TfrmInvoice::DiscardClick()
{
    if (FReadOnly)
        return false;
    if (!AskConfirmation(QStringLiteral("Odrzucić wszystkie niezapisane zmiany? Faktura zostanie bez zmian."),
                         QStringLiteral("Odrzucenie zmian"), false, QStringLiteral("Odrzuć zmiany")))
        return false;
    return DiscardChanges();
}

bool TfrmInvoice::DiscardChanges()
{
    // This is the part that does not ask; DiscardClick() asks first and then comes here.
    if (!DiscardStep())
        return false;
    CloseWithResult(mrCancel);
    return true;
}

bool TfrmInvoice::CanClose()
{
    if (FReadOnly || FOutcome != ifoNone || !FDrafts)
        return true;
    TDocumentDraftInfo info;
    try {
        // An edit whose control has not yet reported it, such as text still being typed, is stored
        // first, so that the draft's Changed mark takes it into account.
        if (ControlsChanged())
            StoreDraft();
        info = FDrafts->Get(FInfo.Id);
    } catch (const EDocumentDraftError&) {
        // A draft that cannot be read does not keep the user in the window.
        return true;
    }
    // An untouched draft is removed without a question, so that just opening an invoice leaves no
    // unfinished document behind.
    if (!info.Changed) {
        DiscardStep();
        return true;
    }
    TAppDialogOptions options = TAppDialogOptions::Create(
        dkConfirmation,
        (FProforma ? QStringLiteral("Pro forma") : QStringLiteral("Faktura")) +
            QStringLiteral(" ma zmiany, których nie zapisano.\n\n„Dokończ później” - zmiany zostają w wersji roboczej "
                           "(lista „Niezakończone dokumenty”)."),
        QStringLiteral("Niezapisane zmiany"));
    // The captions belong to the buttons by position, so both lists must be kept in the same
    // order.
    options.Buttons = TAppDialogButtons{dbYes, dbNo, dbOk, dbCancel};
    options.DefaultButton = dbYes;
    options.Captions = {QStringLiteral("Zapisz"), QStringLiteral("Odrzuć zmiany"), QStringLiteral("Dokończ później"),
                        QStringLiteral("Wróć do edycji")};
    switch (ShowAppDialog(options)) {
    // If saving or discarding fails, the false result keeps the window open with the error in its
    // status line.
    case mrYes: return CommitStep();
    case mrNo: return DiscardStep();
    // The draft stays stored as it is; the outcome only marks that this window is done with it.
    case mrOk: FOutcome = ifoKeptDraft; return true;
    default: return false;
    }
}

} // namespace vendaro
