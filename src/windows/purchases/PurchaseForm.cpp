// The purchase editor's opening, the loading of its controls and the reading
// back of the edited document, and the enabling and refreshing of what it shows.
#include "windows/purchases/PurchaseForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/products/PurchaseProducts.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/purchases/PurchaseFormInternal.h"
#include "windows/purchases/PurchaseLineForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace vendaro {

using namespace purchaseform;

namespace {

// Maps a marker to its entry in KsefMarkerCombo. The numbered and the offline markers share entry
// 0; EditedInvoice tells them apart again by whether a KSeF number is present.
int MarkerIndex(TJpkKsefMarker marker)
{
    switch (marker) {
    case jkmKsefNumber:
    case jkmOffline:
        return 0;
    case jkmOutsideKsef:
        return 1;
    case jkmOtherDocument:
        return 2;
    }
    // Reached only by a value outside the enumerators above. It gives the outside-KSeF entry,
    // which is also what EditedInvoice falls back to.
    return 1;
}

} // namespace

// ---- opening ---------------------------------------------------------------------------

TfrmPurchase::TfrmPurchase(QWidget* owner, TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                           const TContractors& contractors, const TVehicles& vehicles, const QString& login,
                           bool canEdit)
    : TAppCodeForm(owner,
                   invoice.Id != 0 ? QStringLiteral("Faktura zakupu ") + invoice.Number
                                   : QStringLiteral("Nowa faktura zakupu"))
{
    // Checked before anything else in the body, because the constructor itself calls the
    // repository further down.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno faktury zakupu wymaga repozytorium faktur zakupu."));
    FRepository = repository;
    FInvoice = invoice;
    // RefreshCaptions builds the title from this copy, so assigning the edited document to
    // FInvoice does not change the number in the title.
    FTitleNumber = invoice.Number;
    // Conversion and normalization work on the form's own copy. The caller's invoice stays as it
    // was unless Execute copies the result back.
    FInvoice.ConvertAmountsToLines();
    NormalizePurchaseInvoice(FInvoice);
    FContractors = contractors;
    FVehicles = vehicles;
    FLogin = login;
    FCanEdit = canEdit;
    // The XML is loaded only for a stored invoice that has one, and only when there are vehicles
    // to search for. The blank invoice passed alongside keeps this document's own fields out of
    // the text.
    if (FInvoice.Id != 0 && FInvoice.HasXml && !FVehicles.isEmpty())
        FHintXmlText = PurchaseVehicleSearchText(TPurchaseInvoice(), FRepository->LoadXml(FInvoice.Id));
    // The lambda captures the form and reads its members when a line is edited, not now. That
    // matters because Execute sets the VAT proportion function after this constructor ends.
    // Without that function the line editor receives -1. The year comes from the document handed
    // in, so it follows that document's VAT period.
    FLineEditor = [this](TPurchaseLine& line, const TPurchaseInvoice& document) {
        const int proportion = FVatProportionFunc ? FVatProportionFunc(document.GetVatPeriod().Year) : -1;
        std::function<void()> opener;
        // Tested on every call, so an invoice that gains its Id while the window is open gets the
        // attachments opener from then on. Until then the opener stays empty.
        if (FInvoice.Id != 0)
            opener = [this] { OpenAttachments(); };
        return TfrmPurchaseLine::Execute(line, document, FCanEdit, FVehicles, proportion, opener,
                                         CreatePurchaseAccounts(FRepository->Connection()));
    };
    // Products are loaded for a read-only form too, since RefreshLines shows their captions.
    // Linking lines to products changes the document, so it needs the right to edit. Both come
    // before LoadControls, which draws the lines.
    if (const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog()) {
        FProducts = catalog->Products();
        if (FCanEdit)
            LinkPurchaseLinesToProducts(FInvoice, FProducts, FRepository->SupplierProductLinks(FInvoice));
    }
    BuildLayout();
    LoadControls();
    if (FCanEdit) {
        // EditedInvoice reads the controls, so this must follow LoadControls; earlier, blank
        // controls would overwrite the loaded fields.
        if (SuggestRate(false)) {
            FInvoice = EditedInvoice();
            RefreshLines();
        }
    } else {
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian"), false);
    }
}

TfrmPurchase::~TfrmPurchase() = default;

// Runs the editor modally on a copy of the invoice and writes the result back only if something
// was saved. The hooks are attached after construction, so code run by the constructor cannot
// count on them.
bool TfrmPurchase::Execute(TPurchaseRepository* repository, TPurchaseInvoice& invoice, const TContractors& contractors,
                           const TVehicles& vehicles, const QString& login, bool canEdit,
                           const TPurchaseEditorHooks& hooks, const QString& status, bool statusIsWarning)
{
    TfrmPurchase form(nullptr, repository, invoice, contractors, vehicles, login, canEdit);
    form.SetContractorCreator(hooks.ContractorCreator);
    form.SetAssetCardCreator(hooks.AssetCardCreator);
    form.SetSupplierCheck(hooks.SupplierCheck);
    form.SetVatProportionFunc(hooks.VatProportion);
    form.AddStatus(status, statusIsWarning);
    const int result = RunModal(form);
    const TPurchaseInvoice& edited = form.Invoice();
    // A save can happen while the window stays open, so the dialog result alone is not enough. If
    // a new invoice (Id 0) is stored as Id 57 and the window is then cancelled, 57 differs from 0
    // and the result is still true. The comparison has to come before the assignment below, which
    // would make both sides equal.
    const bool saved = result == mrOk || edited.Id != invoice.Id || edited.Version != invoice.Version;
    if (saved)
        invoice = edited;
    return saved;
}

QWidget* TfrmPurchase::InitialFocusControl() const { return FInvoice.Id == 0 ? NumberEdit : nullptr; }

bool TfrmPurchase::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a line edits it and goes no further (it would press the default button).
    if (watched == LinesView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
        // needed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditLine(SelectedLine());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

// Gives the KindCombo entry for a document and must stay the inverse of the index ranges in
// EditedInvoice. Special documents are tested first because they carry an ordinary Kind as well:
// an internal document has ikVat and would otherwise show as a plain VAT invoice. The cash method
// has no entry of its own; it falls through to its Kind and is shown by the check box.
int TfrmPurchase::KindChoiceIndex(const TPurchaseInvoice& invoice)
{
    if (invoice.IsOtherDocument())
        return kOtherIndex;
    if (invoice.Document == jpdFlatRateFarmer)
        return FlatRateFarmerIndex(IsCorrectionKind(invoice.Kind));
    if (invoice.Document == jpdInternal)
        return InternalDocumentIndex();
    // The enum value is used directly as the index, so the first seven combo entries must keep the
    // order of TInvoiceKind.
    return int(invoice.Kind);
}

// ---- loading and reading back ----------------------------------------------------------------

void TfrmPurchase::LoadControls()
{
    // Qt controls emit change signals when code fills them, just as when the user types. The flag
    // marks that span and is lowered before the refreshes below.
    FLoading = true;
    const TPurchaseInvoice& inv = FInvoice;
    FOtherDocument = inv.IsOtherDocument();
    // An "other document" has no earlier KSeF marker to remember, so the outside-KSeF entry and an
    // empty number stand in for it.
    FKsefBeforeOther = FOtherDocument ? MarkerIndex(jkmOutsideKsef) : MarkerIndex(inv.KsefMarker);
    FKsefNumberBeforeOther = FOtherDocument ? QString() : inv.KsefNumber;
    KindCombo->setCurrentIndex(KindChoiceIndex(inv));
    CashMethodCheck->setChecked(inv.Document == jpdCashMethod);
    NumberEdit->setText(inv.Number);
    CorrectedNumberEdit->setText(inv.CorrectedNumber);
    IssueDateEdit->SetDate(inv.IssueDate);
    PurchaseDateEdit->SetDate(inv.PurchaseDate);
    ReceiptDateEdit->SetDate(inv.ReceiptDate);
    KsefMarkerCombo->setCurrentIndex(MarkerIndex(inv.KsefMarker));
    KsefNumberEdit->setText(inv.KsefNumber);
    TransactionCombo->setCurrentIndex(int(inv.Transaction));
    SplitPaymentCheck->setChecked(inv.SplitPayment);
    ApprovedCheck->setChecked(inv.State == pstApproved);
    // Entry 0 means no contractor, hence the shift by one: list position 4 becomes entry 5, and
    // EditedInvoice subtracts one again. A position of -1 lands on entry 0, which reads back as Id
    // 0. The vehicle combo below works the same way.
    ContractorCombo->setCurrentIndex(IndexOfContractor(FContractors, inv.ContractorId) + 1);
    SupplierNameEdit->setText(inv.SupplierName);
    SupplierCountryEdit->setText(inv.SupplierCountry);
    SupplierTaxIdEdit->setText(inv.SupplierTaxId);
    const QString currency = inv.CurrencyCode.trimmed().isEmpty() ? QStringLiteral("PLN") : inv.CurrencyCode.toUpper();
    // A currency absent from the list has to be added. Otherwise findText gives -1, nothing is
    // selected, and EditedInvoice would take the empty text for PLN.
    if (CurrencyCombo->findText(currency) < 0)
        CurrencyCombo->addItem(currency);
    CurrencyCombo->setCurrentIndex(CurrencyCombo->findText(currency));
    RateEdit->SetValue(Money::FromDouble(inv.ExchangeRate));
    DeductionCombo->setCurrentIndex(DeductionIndex(inv.VatDeductionPercent));
    CostKindCombo->setCurrentIndex(int(inv.CostKind));
    VehicleCombo->setCurrentIndex(VehicleIndexOf(FVehicles, inv.VehicleId) + 1);
    DescriptionEdit->setText(inv.Description);
    DueDateEdit->SetDate(inv.DueDate);
    PaymentFormCombo->setCurrentIndex(int(inv.PaymentForm));
    FillProjects();
    OwnMarkupCheck->setChecked(inv.HasProjectMarkup);
    MarkupEdit->SetValue(inv.ProjectMarkup);
    // The payment fields are only a starting point for a new payment. EditedInvoice does not read
    // them.
    PaymentDateEdit->SetDate(Clock::Today());
    PaymentAmountEdit->SetValue(Money());
    FLoading = false;
    RefreshCaptions();
    RefreshVatPeriods();
    RefreshLines();
    RefreshPayments();
}

// Builds the document from the controls without changing the form; the caller assigns the result
// if it is to be kept. It starts from a copy of FInvoice so that what has no control here, such as
// Id, Version and the lines, is carried over.
TPurchaseInvoice TfrmPurchase::EditedInvoice() const
{
    TPurchaseInvoice inv = FInvoice;
    const int kind = KindCombo->currentIndex();
    // With nothing selected the index is -1, and the stored Kind and Document are kept.
    if (kind >= 0) {
        // Entries 0 to 6 are TInvoiceKind values, and only they take the cash method box into
        // account. Entries 7 and 8 are the flat-rate farmer's invoice and its correction: entry 8
        // gives ikCorrection with jpdFlatRateFarmer, which KindChoiceIndex turns back into the
        // correction entry.
        if (kind <= 6) {
            inv.Kind = TInvoiceKind(kind);
            inv.Document = CashMethodCheck->isChecked() ? jpdCashMethod : jpdNone;
        } else if (kind == 7 || kind == 8) {
            inv.Kind = kind == 8 ? ikCorrection : ikVat;
            inv.Document = jpdFlatRateFarmer;
        } else if (kind == 9) {
            inv.Kind = ikVat;
            inv.Document = jpdInternal;
        } else {
            // This pair equals that of a plain VAT invoice. What sets the other document apart is
            // the marker forced further down for kOtherIndex.
            inv.Kind = ikVat;
            inv.Document = jpdNone;
        }
    }
    inv.Number = NumberEdit->text().trimmed();
    inv.CorrectedNumber = CorrectedNumberEdit->text().trimmed();
    inv.KsefNumber = KsefNumberEdit->text().trimmed();
    inv.SupplierName = SupplierNameEdit->text().trimmed();
    inv.SupplierTaxId = SupplierTaxIdEdit->text().trimmed();
    inv.Description = DescriptionEdit->text().trimmed();
    inv.SupplierCountry = SupplierCountryEdit->text().trimmed().toUpper();
    inv.IssueDate = IssueDateEdit->Date();
    inv.PurchaseDate = PurchaseDateEdit->Date();
    inv.ReceiptDate = ReceiptDateEdit->Date();
    inv.DueDate = DueDateEdit->Date();
    switch (KsefMarkerCombo->currentIndex()) {
    case 0:
        // Relies on the KSeF number having been read above. If the user erases the number while
        // entry 0 stays selected, the marker changes from jkmKsefNumber to jkmOffline.
        inv.KsefMarker = inv.KsefNumber.isEmpty() ? jkmOffline : jkmKsefNumber;
        break;
    case 2:
        inv.KsefMarker = jkmOtherDocument;
        break;
    default:
        inv.KsefMarker = jkmOutsideKsef;
        break;
    }
    // Must follow the switch, because it overrides whatever the marker combo says and drops
    // numbers left over from another kind.
    if (kind == kOtherIndex) {
        inv.CorrectedNumber.clear();
        inv.KsefNumber.clear();
        inv.KsefMarker = jkmOtherDocument;
    }
    // A combo with no selection returns -1; the lower bound turns that into the enum's first value
    // instead of an invalid one. The cost kind and payment form below are guarded likewise.
    inv.Transaction = TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex()));
    inv.Import = IsGoodsImportTransaction(inv.Transaction);
    inv.SplitPayment = SplitPaymentCheck->isChecked();
    inv.State = ApprovedCheck->isChecked() ? pstApproved : pstToCheck;
    const int contractor = ContractorCombo->currentIndex() - 1;
    inv.ContractorId = contractor >= 0 && contractor < FContractors.size() ? FContractors[contractor].Id : 0;
    inv.CurrencyCode = CurrencyCombo->currentText().isEmpty() ? QStringLiteral("PLN") : CurrencyCombo->currentText();
    // Depends on CurrencyCode being set one line earlier. A rate left in the field is discarded
    // once the document is no longer in a foreign currency.
    inv.ExchangeRate = inv.IsForeignCurrency() ? RateEdit->Value().ToDouble() : 0;
    // The order must match the entries of DeductionCombo. Entry 1 gives 50; no selection (-1) is
    // clamped to entry 0 and gives 100.
    static const int percents[] = {100, 50, 0};
    inv.VatDeductionPercent = percents[std::clamp(DeductionCombo->currentIndex(), 0, 2)];
    const int period = VatPeriodCombo->currentIndex();
    // Entry 0 means no period chosen by hand and is stored as year 0, month 0.
    if (period <= 0) {
        inv.VatYear = 0;
        inv.VatMonth = 0;
    } else {
        const QDate first = FVatPeriodFirst.isValid() ? FVatPeriodFirst : inv.DefaultVatPeriod().FirstDay();
        // The entry number is the count of months after the first one. With November as the first
        // month, entry 2 gives January of the next year; going through QDate carries the year
        // over.
        const QDate chosen = first.addMonths(period);
        inv.VatYear = chosen.year();
        inv.VatMonth = chosen.month();
    }
    inv.CostKind = TPurchaseCostKind(std::max(0, CostKindCombo->currentIndex()));
    inv.PaymentForm = TPaymentForm(std::max(0, PaymentFormCombo->currentIndex()));
    const int vehicle = VehicleCombo->currentIndex() - 1;
    inv.VehicleId = vehicle >= 0 && vehicle < FVehicles.size() ? FVehicles[vehicle].Id : 0;
    // When project links are unavailable, the project and markup already stored in the document
    // are left untouched rather than cleared.
    if (ProjectLinksAvailable()) {
        const int project = ProjectCombo->currentIndex() - 1;
        inv.ProjectId = project >= 0 && project < FProjects.size() ? FProjects[project].Id : 0;
        inv.HasProjectMarkup = OwnMarkupCheck->isChecked();
        inv.ProjectMarkup = inv.HasProjectMarkup ? MarkupEdit->Value() : Money();
    }
    // Comes last so that it sees all the fields read above. The constructor applies the same step,
    // so loaded and edited documents follow the same rules.
    NormalizePurchaseInvoice(inv);
    return inv;
}

// ---- enabling ------------------------------------------------------------------------------------

void TfrmPurchase::UpdateControls()
{
    // A broad pass by edit right comes first, then stricter rules for single controls. The order
    // matters: KsefMarkerCombo, KsefNumberEdit and CorrectedNumberEdit are in this list too, and
    // running the loop later would enable them again.
    for (QWidget* c : std::initializer_list<QWidget*>{
             KindCombo, NumberEdit, CorrectedNumberEdit, IssueDateEdit, PurchaseDateEdit, ReceiptDateEdit,
             KsefMarkerCombo, KsefNumberEdit, TransactionCombo, SplitPaymentCheck, ApprovedCheck, ContractorCombo,
             SupplierNameEdit, SupplierCountryEdit, SupplierTaxIdEdit, CurrencyCombo, DeductionCombo, VatPeriodCombo,
             CostKindCombo, VehicleCombo, DescriptionEdit, DueDateEdit, PaymentFormCombo, AddLineButton, ProjectCombo,
             OwnMarkupCheck, SaveButton})
        SetControlEnabled(c, FCanEdit);
    SetControlEnabled(MarkupEdit, FCanEdit && OwnMarkupCheck->isChecked());
    const int kind = KindCombo->currentIndex();
    const bool stored = FInvoice.Id != 0;
    const int line = SelectedLine();
    SetControlEnabled(CashMethodCheck, FCanEdit && kind >= 0 && kind <= 6);
    SetControlEnabled(KsefMarkerCombo, FCanEdit && !FOtherDocument);
    // Looks at FInvoice, not at CurrencyCombo, so a newly picked currency counts here only after
    // the edited document has been assigned to FInvoice.
    SetControlEnabled(RateEdit, FCanEdit && FInvoice.IsForeignCurrency());
    SetControlEnabled(KsefNumberEdit, FCanEdit && KsefMarkerCombo->currentIndex() == 0);
    // Entry 8 is the farmer's correction. The cast is valid only for entries 0 to 6, so the range
    // is tested before it.
    const bool correction = kind == 8 || (kind >= 0 && kind <= 6 && IsCorrectionKind(TInvoiceKind(kind)));
    SetControlEnabled(CorrectedNumberEdit, FCanEdit && correction);
    // Offered only while no contractor is chosen; the comparison covers both the empty entry 0 and
    // the missing selection, -1.
    SetControlEnabled(AddContractorButton, FCanEdit && FContractorCreator && ContractorCombo->currentIndex() <= 0);
    SetControlEnabled(DeleteLineButton, FCanEdit && line >= 0);
    SetControlEnabled(SplitLineButton, FCanEdit && line >= 0);
    // A card needs a stored, approved invoice and an asset line that has no card yet. The test for
    // line >= 0 must stay ahead of the Lines[line] accesses, which would otherwise use a negative
    // index.
    SetControlEnabled(AssetCardButton, FCanEdit && FAssetCardCreator && line >= 0 && stored
                                           && FInvoice.State == pstApproved && IsAssetLineUse(FInvoice.Lines[line].Use)
                                           && FInvoice.Lines[line].FixedAssetId == 0);
    SetControlEnabled(ProductsButton, FCanEdit && PurchaseProductCatalog() && !FInvoice.Lines.isEmpty());
    // Payments are kept under the invoice's Id, so they cannot be entered until the invoice has
    // been saved.
    for (QWidget* c : std::initializer_list<QWidget*>{PaymentDateEdit, PaymentAmountEdit, AddPaymentButton})
        SetControlEnabled(c, FCanEdit && stored);
    SetControlEnabled(DeletePaymentButton, FCanEdit && stored && GridFocusedRow(PaymentsView) >= 0);
    SetControlEnabled(LedgerButton, FCanEdit && stored && PurchaseLedgerSyncAvailable());

    // Does not depend on FCanEdit: a read-only user may still open a line, and the line editor is
    // told about the missing right.
    SetControlEnabled(EditLineButton, line >= 0);
    SetControlVisible(AssetCardButton, bool(FAssetCardCreator));
    SetControlVisible(ProductsButton, bool(PurchaseProductCatalog()));
    AddPaymentButton->setToolTip(stored ? QString() : QStringLiteral("Najpierw zapisz fakturę."));
    SetControlEnabled(AttachmentsButton, stored);
    SetControlVisible(LedgerButton, PurchaseLedgerSyncAvailable());
}

void TfrmPurchase::RefreshCaptions()
{
    if (FInvoice.Id != 0)
        SetTitle((FOtherDocument ? QStringLiteral("Dokument zakupu ") : QStringLiteral("Faktura zakupu ")) + FTitleNumber);
    else
        SetTitle(FOtherDocument ? QStringLiteral("Nowy dokument zakupu") : QStringLiteral("Nowa faktura zakupu"));
    setWindowTitle(TitleText());
    if (Tabs)
        Tabs->setTabText(0, FOtherDocument ? QStringLiteral("Pozycje dokumentu") : QStringLiteral("Pozycje faktury"));
    KindCombo->setToolTip(FOtherDocument ? kOtherKindHint : kKindHint);
}

// Describes a line's use in up to three parts: the caption, where the cost goes, and the line's
// own VAT settlement. A line adding to the value of the asset at position 2 ends with "-> wartość
// poz. 2" and shows no KPiR column, because that case is tested first.
QString TfrmPurchase::UseText(const TPurchaseLine& line) const
{
    QString text = PurchaseLineUseCaption(line.Use);
    if (line.AddsToAssetValue())
        text += line.AssetPosition != 0 ? Format(QStringLiteral(" -> wartość poz. %d"), line.AssetPosition)
                                        : QStringLiteral(" -> wartość ŚT / WNiP");
    else if (!IsAssetLineUse(line.Use) && line.Use != pluNotCost)
        text += Format(QStringLiteral(" (KPiR %d)"), PurchaseCostKindColumn(line.CostKind));
    // A line with its own settlement shows its deduction, for example "; VAT 50%", followed by the
    // vehicle's caption if the vehicle is in the list.
    if (line.OwnSettlement) {
        const int v = VehicleIndexOf(FVehicles, line.VehicleId);
        text += Format(QStringLiteral("; VAT %d%%%s"), line.VatDeductionPercent,
                       v >= 0 ? QStringLiteral(", ") + FVehicles[v].Caption() : QString());
    }
    return text;
}

// Redraws all lines from FInvoice and then goes on to the amounts, the summary and the enabling of
// controls, so a caller that changed the document needs only this call for them.
void TfrmPurchase::RefreshLines()
{
    // Taken before the row count changes, so that the selection can be put back afterwards.
    const int focused = SelectedLine();
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (catalog)
        for (const TPurchaseLine& l : FInvoice.Lines)
            if (l.ProductId != 0 && IndexOfProduct(FProducts, l.ProductId) < 0) {
                // A line may point to a product missing from the loaded list. One reload covers
                // all lines, so the loop stops; a product still unknown afterwards is shown by its
                // number.
                FProducts = catalog->Products();
                break;
            }
    GridSetRowCount(LinesView, int(FInvoice.Lines.size()));
    for (int i = 0; i < FInvoice.Lines.size(); ++i) {
        const TPurchaseLine& l = FInvoice.Lines[i];
        // Column 0 holds the zero-based index into FInvoice.Lines, which is separate from the
        // line's Position in the next column.
        GridSetValue(LinesView, i, 0, i);
        GridSetValue(LinesView, i, 1, l.Position);
        GridSetValue(LinesView, i, 2, l.Name);
        GridSetValue(LinesView, i, 3, l.Quantity);
        GridSetValue(LinesView, i, 4, l.UnitName);
        GridSetValue(LinesView, i, 5, QVariant::fromValue(l.Net));
        GridSetValue(LinesView, i, 6, l.Rate);
        GridSetValue(LinesView, i, 7, QVariant::fromValue(l.Vat));
        GridSetValue(LinesView, i, 8, UseText(l));
        GridSetValue(LinesView, i, 9, l.FixedAssetId != 0 ? Format(QStringLiteral("nr %d"), l.FixedAssetId) : QString());
        GridSetValue(LinesView, i, 10, LineProjectText(i));
        const int product = l.ProductId != 0 ? IndexOfProduct(FProducts, l.ProductId) : -1;
        GridSetValue(LinesView, i, 11,
                     l.ProductId == 0 ? QString()
                     : product >= 0   ? FProducts[size_t(product)].Caption()
                                      : Format(QStringLiteral("nr %d (brak w kartotece)"), l.ProductId));
    }
    // If row 2 was focused and only two lines remain, the index is out of range and is not
    // restored. This precedes RefreshAmounts because the button states set there depend on the
    // selected line.
    if (focused >= 0 && focused < FInvoice.Lines.size())
        GridFocusRecord(LinesView, focused);
    RefreshAmounts();
}

void TfrmPurchase::RefreshAmounts()
{
    GridSetRowCount(AmountsView, int(FInvoice.Amounts.size()));
    for (int i = 0; i < FInvoice.Amounts.size(); ++i) {
        const TPurchaseAmount& a = FInvoice.Amounts[i];
        GridSetValue(AmountsView, i, 0, a.Rate);
        GridSetValue(AmountsView, i, 1, QVariant::fromValue(a.Net));
        GridSetValue(AmountsView, i, 2, QVariant::fromValue(a.Vat));
        GridSetValue(AmountsView, i, 3, QVariant::fromValue(a.VatPln));
        GridSetValue(AmountsView, i, 4, a.FixedAsset ? QStringLiteral("tak") : QString());
    }
    RefreshSummary();
    UpdateControls();
}

void TfrmPurchase::RefreshPayments()
{
    FPayments.clear();
    // An unsaved invoice has no Id to look payments up by, so its list stays empty.
    if (FInvoice.Id != 0)
        FPayments = FRepository->GetPayments(FInvoice.Id);
    GridSetRowCount(PaymentsView, int(FPayments.size()));
    for (int i = 0; i < FPayments.size(); ++i) {
        const TPurchasePayment& p = FPayments[i];
        GridSetValue(PaymentsView, i, 0, p.Id);
        GridSetDate(PaymentsView, i, 1, p.PaymentDate);
        GridSetValue(PaymentsView, i, 2, QVariant::fromValue(p.Amount));
        GridSetValue(PaymentsView, i, 3, p.PaymentForm == pfNone ? QString() : PaymentFormName(p.PaymentForm));
    }
    // Runs after the grid is filled, because the delete button depends on the focused payment row.
    UpdateControls();
}

void TfrmPurchase::RefreshSummary()
{
    const TPurchaseInvoice& inv = FInvoice;
    QString text = Format(QStringLiteral("Netto %s, VAT %s, brutto %s %s"), Amount(inv.TotalNet), Amount(inv.TotalVat),
                          Amount(inv.TotalGross), inv.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : inv.CurrencyCode);
    // The totals above are in the invoice's currency, so a foreign invoice also gets its gross
    // amount in złoty.
    if (inv.IsForeignCurrency()) {
        const TPurchaseTotalsPln pln = inv.TotalsPln();
        text += Format(QStringLiteral(" (brutto %s zł)"), Amount(pln.Gross));
    }
    if (inv.Id != 0)
        text += Format(QStringLiteral("; zapłacono %s"), Amount(SumPurchasePayments(FPayments)));
    SummaryLabel->setText(text);
    SummaryLabel->setToolTip(text);
    const QString hint = inv.ForeignSupplierHint();
    TransactionHintLabel->setText(hint);
    SetControlVisible(TransactionHintLabel, !hint.isEmpty());
    RefreshVehicleInfo();
}

} // namespace vendaro
