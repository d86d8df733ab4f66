/*
 * Edits one purchase invoice line in a modal form and hands the changed line back when saving
 * succeeds. Controls are built and filled from FLine first, and signal handlers are connected
 * afterwards, so loading stored amounts does not recalculate them. Handlers then keep net, VAT,
 * hints and visibility in step, with FLoading muting those that would react to the form's own
 * writes. EditedLine turns the controls back into a line at any moment, and Save validates that
 * line before it replaces FLine. The catalogue link and the line's parts have no editable control,
 * so they are written straight to FLine and reach the caller only after a successful save.
 */
#include "windows/purchases/PurchaseLineForm.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "purchases/invoices/PurchaseLineParts.h"
#include "purchases/products/PurchaseProducts.h"
#include "sales/invoices/InvoiceTypes.h"
#include "ui/framework/AppModal.h"
#include "windows/purchases/PurchasePartsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace vendaro {

namespace {

// Index of the proportion entry in DeductionCombo. DeductionEntry never returns it, because a
// percentage alone cannot tell a proportional deduction from a fixed one; the VatProportion flag
// decides that.
const int kProportionEntry = 3;

// Rounds to four decimals, with a tie going to the even digit: 1.00025 becomes 1.0002.
Money FromEdit(const TAppNumberEdit* edit) { return RoundTo(edit->Value(), 4, TRoundingMode::HalfEven); }

// Maps a percentage to its DeductionCombo index: 50 gives 1, 0 gives 2, and 100 or anything else
// gives 0, the full deduction. EditedLine's percents table is the reverse mapping, so both must
// follow the order of the combo items.
int DeductionEntry(int percent)
{
    if (percent == 50)
        return 1;
    if (percent == 0)
        return 2;
    return 0;
}

} // namespace

TfrmPurchaseLine::TfrmPurchaseLine(QWidget* owner, const TPurchaseLine& line, const TPurchaseInvoice& invoice,
                                   bool canEdit, const TVehicles& vehicles, int proportion,
                                   std::function<void()> attachmentsOpener, std::shared_ptr<IPurchaseAccounts> accounts)
    : TAppCodeForm(owner,
                   line.Position != 0 ? Format(QStringLiteral("Pozycja %d faktury zakupu"), line.Position)
                                      : QStringLiteral("Nowa pozycja faktury zakupu"),
                   QStringLiteral("Faktura zakupu")),
      FLine(line), FInvoice(invoice), FCanEdit(canEdit), FVehicles(vehicles), FDefaultProportion(proportion),
      FAttachmentsOpener(std::move(attachmentsOpener)), FAccounts(std::move(accounts))
{
    // Must be set before BuildUseGroup, which uses it to show or hide the account row. It can be
    // true only when FAccounts is set, so later code tests this flag alone before calling
    // FAccounts.
    FAccountVisible = FAccounts && FAccounts->HasBooks(FInvoice.CompanyId, AccountDate());
    resize(620, 700);
    // Needed before BuildItemGroup, which fills RateCombo from this list; LoadLine later uses
    // positions in FRates as combo indexes.
    FRates = VatRateCodes();

    BuildItemGroup();
    BuildUseGroup();
    BuildSettlementGroup();
    BuildProjectGroup();

    // The form closes with mrOk only if Save accepts the line. After a rejected save it stays open
    // with the message in the status and the typed values intact.
    SaveButton = AddFooterButton("SaveButton", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    SaveButton->setDefault(true);
    AddFooterButton("CancelButton", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Asset targets: every other asset line of the invoice.
    FAssetPositions = {0};
    // FAssetPositions runs parallel to the combo items: entry 0 holds position 0, meaning all
    // asset lines proportionally, and each item added below appends its position at the same
    // index. Adding to one without the other would attach the cost to the wrong asset.
    AssetTargetCombo->addItem(QStringLiteral("proporcjonalnie do wszystkich ŚT / WNiP faktury"));
    for (const TPurchaseLine& l : FInvoice.Lines)
        if (IsAssetLineUse(l.Use) && l.Position != FLine.Position) {
            FAssetPositions << l.Position;
            AssetTargetCombo->addItem(Format(QStringLiteral("pozycja %d: %s"), l.Position, l.Name));
        }

    // Has to come after the asset targets are listed, since it selects one of them, and before
    // ConnectReactions, since otherwise setting the net or rate would overwrite the stored VAT
    // with a calculated one.
    LoadLine();

    ConnectReactions();
    FSourceLine = FLine.SourceLine;
    // Only the product id is stored in the line, so the caption is looked up here. An id that the
    // catalogue no longer has is kept and shown by number instead of being dropped.
    if (FLine.ProductId != 0)
        if (const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog()) {
            TProduct product;
            FProductName = catalog->Find(FLine.ProductId, product)
                               ? product.Caption()
                               : Format(QStringLiteral("pozycja nr %d (brak w kartotece)"), FLine.ProductId);
        }
    SetControlVisible(VatPlnEdit, FInvoice.IsForeignCurrency());
    // The handlers were not connected during loading, so the dependent texts and visibility are
    // brought up to date here once.
    RefreshUse();
    RefreshSettlement();
    RefreshParts();
    UpdateEnabled();
}

TfrmPurchaseLine::~TfrmPurchaseLine() = default;

void TfrmPurchaseLine::BuildItemGroup()
{
    TAppGroup* item = AddGroup("grpItem", Body(), QStringLiteral("Towar / usługa"));
    NameEdit = AddText("NameEdit", item, QStringLiteral("Nazwa:"), 512);
    TAppGroup* row = AddPanel(item, ldHorizontal);
    ProductCodeEdit = AddText("ProductCodeEdit", row, QStringLiteral("Indeks / GTIN:"), 50, 160);
    UnitNameEdit = AddText("UnitNameEdit", row, QStringLiteral("J.m.:"), 20, 60);
    TAppGroup* productRow = AddPanel("pnlProduct", item, ldHorizontal);
    PickProductButton = AddButton("PickProductButton", productRow, QStringLiteral("Z kartoteki..."), aiProduct,
                                  [this] { PickProduct(); });
    AddProductButton = AddButton("AddProductButton", productRow, QStringLiteral("Dodaj do kartoteki"), aiAdd,
                                 [this] { AddToProducts(); });
    UnlinkProductButton = AddButton("UnlinkProductButton", productRow, QStringLiteral("Odłącz"), aiDelete,
                                    [this] { UnlinkProduct(); });
    UnlinkProductButton->setToolTip(QStringLiteral("Usuń powiązanie pozycji faktury z kartoteką towarów i usług"));
    ProductInfo = AddLabel("ProductInfo", productRow, QString(), true);
    // Without a catalogue the whole row is hidden, which lets the rest of the form work with no
    // product link.
    SetControlVisible(productRow, bool(PurchaseProductCatalog()));
    row = AddPanel(item, ldHorizontal);
    QuantityEdit = AddNumber("QuantityEdit", row, QStringLiteral("Ilość:"), 3, 100);
    UnitPriceEdit = AddNumber("UnitPriceEdit", row, QStringLiteral("Cena netto:"), 4, 120);
    NetEdit = AddNumber("NetEdit", row, QStringLiteral("Netto:"), 2, 120);
    RateCombo = AddCombo("RateCombo", row, QStringLiteral("Stawka VAT:"), FRates, 90);
    row = AddPanel(item, ldHorizontal);
    VatEdit = AddNumber("VatEdit", row, QStringLiteral("VAT:"), 2, 120);
    VatPlnEdit = AddNumber("VatPlnEdit", row, QStringLiteral("VAT w zł (0 - z kursu):"), 2, 120);
}

void TfrmPurchaseLine::BuildUseGroup()
{
    TAppGroup* use = AddGroup("grpUse", Body(), QStringLiteral("Przeznaczenie"));
    TAppGroup* row = AddPanel(use, ldHorizontal);
    // Combo indexes are used directly as TPurchaseLineUse values, both when loading and in
    // SelectedUse. The loop therefore relies on the enum being contiguous from 0 with pluNotCost
    // last; a value added after it would not be listed.
    QStringList uses;
    for (int u = 0; u <= int(pluNotCost); ++u)
        uses << PurchaseLineUseCaption(TPurchaseLineUse(u));
    UseCombo = AddCombo("UseCombo", row, QStringLiteral("Przeznaczenie:"), uses, 280);
    // Same rule as for the uses: the item index is the TPurchaseCostKind value, so the items must
    // not be sorted or filtered.
    QStringList kinds;
    for (int k = 0; k < PurchaseCostKindCount; ++k)
        kinds << PurchaseCostKindCaption(TPurchaseCostKind(k));
    CostKindCombo = AddCombo("CostKindCombo", row, QStringLiteral("Kolumna KPiR:"), kinds, 320);
    CapitalizeCheck = AddCheck("CapitalizeCheck", use, QStringLiteral("Dolicz do wartości początkowej środka trwałego / WNiP"));
    AssetTargetCombo = AddCombo("AssetTargetCombo", use, QStringLiteral("Doliczyć do:"), {}, 320);
    UseInfo = AddLabel("UseInfo", use, QString(), true);
    UseInfo->setWordWrap(true);
    TAppGroup* accountRow = AddPanel("pnlAccount", use, ldHorizontal);
    AccountRow = accountRow;
    AccountEdit = AddText("AccountEdit", accountRow, QStringLiteral("Konto księgowe:"), 30, 130);
    AccountPickButton = AddButton("AccountPickButton", accountRow, QStringLiteral("Wybierz..."), aiEdit,
                                  [this] { PickAccount(); });
    AccountPickButton->setToolTip(QStringLiteral("Konto z planu kont roku obrotowego faktury"));
    AccountInfo = AddLabel("AccountInfo", accountRow, QString(), true);
    SetControlVisible(AccountRow, FAccountVisible);
}

void TfrmPurchaseLine::BuildSettlementGroup()
{
    TAppGroup* settle = AddGroup("grpSettlement", Body(), QStringLiteral("Rozliczenie pozycji"));
    OwnSettlementCheck = AddCheck("OwnSettlementCheck", settle,
                                  QStringLiteral("Własne odliczenie VAT i pojazd (faktura z pozycjami rozliczanymi różnie)"));
    TAppGroup* row = AddPanel(settle, ldHorizontal);
    // The item order is fixed by DeductionEntry, kProportionEntry and the percents table in
    // EditedLine. Inserting or moving an entry means changing all three.
    DeductionCombo = AddCombo("DeductionCombo", row, QStringLiteral("Odliczenie VAT:"),
                              {QStringLiteral("100%"), QStringLiteral("50% (samochód osobowy - użytek mieszany)"),
                               QStringLiteral("0% (bez odliczenia)"), QStringLiteral("według proporcji (art. 90)")},
                              260);
    // Item 0 stands for no vehicle, so vehicle i of FVehicles sits at combo index i + 1. Readers
    // subtract 1 and check the range, which also covers an empty selection.
    QStringList vehicleItems{QStringLiteral("bez pojazdu")};
    for (const TVehicle& v : FVehicles)
        vehicleItems << v.Caption();
    VehicleCombo = AddCombo("VehicleCombo", row, QStringLiteral("Pojazd:"), vehicleItems, 200);
    ProportionEdit = AddNumber("ProportionEdit", row, QStringLiteral("Proporcja (%):"), 0, 60);
    SettlementInfo = AddLabel("SettlementInfo", settle, QString(), true);
    SettlementInfo->setWordWrap(true);
    row = AddPanel(settle, ldHorizontal);
    PartsButton = AddButton("PartsButton", row, QStringLiteral("Składniki (rata / polisa)..."), aiEdit,
                            [this] { EditParts(); });
    PartsButton->setToolTip(QStringLiteral("Podział pozycji na kapitał / odsetki raty leasingu albo składki polisy (OC, "
                                           "AC, GAP...) - koszt KPiR samochodu według składników"));
    PartsInfo = AddLabel("PartsInfo", row, QString(), true);
}

void TfrmPurchaseLine::BuildProjectGroup()
{
    TAppGroup* project = AddGroup("grpProject", Body(), QStringLiteral("Projekt"));
    ProjectGroup = project;
    ProjectCombo = AddCombo("ProjectCombo", project, QStringLiteral("Projekt pozycji:"), {}, 360);
    // Two fixed entries come before the projects: index 0 follows the invoice (ProjectId 0) and
    // index 1 means explicitly no project (ProjectId -1). FProjects[i] is therefore at index i +
    // 2. When project links are unavailable the combo stays empty and hidden.
    if (ProjectLinksAvailable()) {
        FProjects = ProjectChoices(FInvoice.CompanyId, {FLine.ProjectId, FInvoice.ProjectId});
        QString invoiceProject;
        if (FInvoice.ProjectId > 0)
            invoiceProject =
                ProjectChoiceCaptionOf(ProjectChoices(FInvoice.CompanyId, {FInvoice.ProjectId}), FInvoice.ProjectId);
        ProjectCombo->addItem(QStringLiteral("jak faktura")
                              + (invoiceProject.isEmpty() ? QStringLiteral(" (bez projektu)")
                                                          : QStringLiteral(" (") + invoiceProject + u')'));
        ProjectCombo->addItem(QStringLiteral("bez projektu"));
        for (const TProjectChoice& p : FProjects)
            ProjectCombo->addItem(p.Caption());
    }
    SetControlVisible(ProjectGroup, ProjectLinksAvailable());
}

// Copies FLine into the controls. Values missing from a list fall back to a default entry or to no
// selection, as noted at each case.
void TfrmPurchaseLine::LoadLine()
{
    FLoading = true;
    NameEdit->setText(FLine.Name);
    ProductCodeEdit->setText(FLine.ProductCode);
    UnitNameEdit->setText(FLine.UnitName);
    QuantityEdit->SetValue(Money::FromDouble(FLine.Quantity));
    UnitPriceEdit->SetValue(Money::FromDouble(FLine.UnitNetPrice));
    NetEdit->SetValue(FLine.Net);
    // A line without a rate starts at 23. A rate that is not in FRates gives index -1, so nothing
    // is selected and Save asks for a rate instead of silently changing it.
    RateCombo->setCurrentIndex(int(FRates.indexOf(FLine.Rate.isEmpty() ? QStringLiteral("23") : FLine.Rate)));
    VatEdit->SetValue(FLine.Vat);
    VatPlnEdit->SetValue(FLine.VatPln);
    UseCombo->setCurrentIndex(int(FLine.Use));
    CostKindCombo->setCurrentIndex(int(FLine.CostKind));
    CapitalizeCheck->setChecked(FLine.Capitalize);
    // If the target position is no longer among the invoice's asset lines, indexOf gives -1 and
    // max turns it into entry 0, the proportional split.
    AssetTargetCombo->setCurrentIndex(std::max(0, int(FAssetPositions.indexOf(FLine.AssetPosition))));
    OwnSettlementCheck->setChecked(FLine.OwnSettlement);
    // Without its own settlement the line shows the invoice's deduction and vehicle. They are
    // there for information: RefreshSettlement disables both controls and EditedLine does not
    // store them in the line.
    const int percent = FLine.OwnSettlement ? FLine.VatDeductionPercent : FInvoice.VatDeductionPercent;
    const int vehicleId = FLine.OwnSettlement ? FLine.VehicleId : FInvoice.VehicleId;
    DeductionCombo->setCurrentIndex(FLine.OwnSettlement && FLine.VatProportion ? kProportionEntry
                                                                               : DeductionEntry(percent));
    // A proportional line shows its own stored percentage. Otherwise the field is prepared with
    // the year's proportion, or with 100 when that is negative, which marks it as not set.
    ProportionEdit->SetValue(Money::FromInt(FLine.OwnSettlement && FLine.VatProportion ? FLine.VatDeductionPercent
                                            : FDefaultProportion < 0                   ? 100
                                                                                       : FDefaultProportion));
    VehicleCombo->setCurrentIndex(VehicleIndexOf(FVehicles, vehicleId) + 1);
    // -1 selects "no project" and a known project goes to its index plus 2. Everything else
    // follows the invoice, or leaves no selection when the combo is empty.
    if (FLine.ProjectId == -1)
        ProjectCombo->setCurrentIndex(1);
    else if (const int p = FLine.ProjectId >= 1 ? ProjectChoiceIndexOf(FProjects, FLine.ProjectId) : -1; p >= 0)
        ProjectCombo->setCurrentIndex(2 + p);
    else
        ProjectCombo->setCurrentIndex(ProjectCombo->count() > 0 ? 0 : -1);
    AccountEdit->setText(FLine.AccountNumber);
    FLoading = false;
    // Connected only after the stored number is in the field, so loading does not fire it; the
    // call below does the first check. From then on each change of the text looks the account up
    // again.
    connect(AccountEdit, &QLineEdit::textChanged, this, [this] {
        if (!FLoading)
            RefreshAccount();
    });
    RefreshAccount();
}

// Connects the edits to their recalculations. VatEdit and VatPlnEdit have no handler, so VAT typed
// by hand stays until the net, the rate, or a quantity and price that give a new net are changed.
void TfrmPurchaseLine::ConnectReactions()
{
    connect(QuantityEdit, &TAppNumberEdit::ValueChanged, this, [this] { QuantityChanged(); });
    connect(UnitPriceEdit, &TAppNumberEdit::ValueChanged, this, [this] { QuantityChanged(); });
    connect(NetEdit, &TAppNumberEdit::ValueChanged, this, [this] { NetChanged(); });
    connect(RateCombo, &QComboBox::currentIndexChanged, this, [this] { NetChanged(); });
    connect(UseCombo, &QComboBox::currentIndexChanged, this, [this] { UseChanged(); });
    // Not guarded by FLoading, so it also runs when UseChanged ticks the box. That does no harm,
    // because RefreshUse only sets texts, visibility and button states.
    connect(CapitalizeCheck, &QCheckBox::toggled, this, [this] { RefreshUse(); });
    connect(OwnSettlementCheck, &QCheckBox::toggled, this, [this] { RefreshSettlement(); });
    connect(DeductionCombo, &QComboBox::currentIndexChanged, this, [this] { RefreshSettlement(); });
    connect(VehicleCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        const int index = VehicleCombo->currentIndex() - 1;
        // Picking a vehicle proposes the VAT deduction that applies to it on the invoice's event
        // date. The flag mutes the DeductionCombo handler so that the settlement text is refreshed
        // once, below. Going back to no vehicle leaves the chosen deduction as it is.
        if (index >= 0 && index < FVehicles.size()) {
            FLoading = true;
            DeductionCombo->setCurrentIndex(DeductionEntry(VehicleVatDeductionAt(FVehicles[index], FInvoice.EventDate())));
            FLoading = false;
        }
        RefreshSettlement();
    });
}

// Runs the form on a line and writes the result to it only after mrOk. On cancel the caller's line
// is untouched, including any product link or parts changed meanwhile in the form.
bool TfrmPurchaseLine::Execute(TPurchaseLine& line, const TPurchaseInvoice& invoice, bool canEdit,
                               const TVehicles& vehicles, int proportion, std::function<void()> attachmentsOpener,
                               std::shared_ptr<IPurchaseAccounts> accounts)
{
    TfrmPurchaseLine form(nullptr, line, invoice, canEdit, vehicles, proportion, std::move(attachmentsOpener),
                          std::move(accounts));
    if (RunModal(form) != mrOk)
        return false;
    line = form.Line();
    return true;
}

QWidget* TfrmPurchaseLine::InitialFocusControl() const
{
    // A line without a name starts in the name field. One that already has a name starts at its
    // use, on which the cost column, the asset options and the catalogue buttons depend.
    return FLine.Name.trimmed().isEmpty() ? static_cast<QWidget*>(NameEdit) : static_cast<QWidget*>(UseCombo);
}

// Only disables, and only in view mode. Deduction, vehicle and proportion are left to
// RefreshSettlement and the product buttons to RefreshProduct, which test FCanEdit themselves.
// PartsButton is not listed, so the parts can still be opened in view mode.
void TfrmPurchaseLine::UpdateEnabled()
{
    for (QWidget* c : std::initializer_list<QWidget*>{NameEdit, ProductCodeEdit, UnitNameEdit, QuantityEdit,
                                                      UnitPriceEdit, NetEdit, RateCombo, VatEdit, VatPlnEdit, UseCombo,
                                                      CostKindCombo, CapitalizeCheck, AssetTargetCombo,
                                                      OwnSettlementCheck, ProjectCombo, AccountEdit,
                                                      AccountPickButton, SaveButton})
        if (!FCanEdit)
            SetControlEnabled(c, false);
}

void TfrmPurchaseLine::QuantityChanged()
{
    if (FLoading)
        return;
    const Money quantity = QuantityEdit->Value();
    const Money price = UnitPriceEdit->Value();
    // A zero quantity or price means the net was entered as an amount, so it must not be replaced
    // by a product of 0.
    if (quantity == Money() || price == Money())
        return;
    // The flag stops NetEdit's own signal from calculating VAT, and the direct call below does it
    // once. For example, 3 at 19.99 gives net 59.97, and at 23% NetChanged then sets VAT to 13.79
    // (13.7931 rounded).
    FLoading = true;
    NetEdit->SetValue(RoundToGrosz(quantity * price));
    FLoading = false;
    NetChanged();
}

void TfrmPurchaseLine::NetChanged()
{
    if (FLoading)
        return;
    const QString rate = RateCombo->currentIndex() >= 0 ? RateCombo->currentText() : QString();
    int percent = 0;
    // A rate with no percentage, or no rate selected, gives zero VAT. This matches Save, which
    // rejects VAT on a line without a positive rate.
    const Money vat = TryVatRatePercent(rate, percent) ? RoundToGrosz(NetEdit->Value() * percent / 100) : Money();
    FLoading = true;
    VatEdit->SetValue(vat);
    FLoading = false;
}

TPurchaseLineUse TfrmPurchaseLine::SelectedUse() const
{
    const int index = UseCombo->currentIndex();
    return index < 0 ? pluCost : TPurchaseLineUse(index);
}

// Tells whether a capitalized cost has an asset to be added to. The line being edited is skipped
// by position, so its own stored use does not count. The condition must stay the same as the one
// that fills AssetTargetCombo in the constructor.
bool TfrmPurchaseLine::HasOtherAssetLine() const
{
    for (const TPurchaseLine& l : FInvoice.Lines)
        if (IsAssetLineUse(l.Use) && l.Position != FLine.Position)
            return true;
    return false;
}

void TfrmPurchaseLine::UseChanged()
{
    if (FLoading)
        return;
    const TPurchaseLineUse use = SelectedUse();
    FLoading = true;
    // A new use resets the cost column to its default, replacing an earlier manual choice.
    // Shipping is added to the asset value straight away if the invoice has another asset line;
    // insurance is left unticked, because a policy for the period of use is a current cost.
    CostKindCombo->setCurrentIndex(int(DefaultCostKind(use, FInvoice.CostKind)));
    CapitalizeCheck->setChecked(use == pluShipping && HasOtherAssetLine());
    FLoading = false;
    RefreshUse();
}

QString TfrmPurchaseLine::ProductInfoText() const { return ProductInfo->text(); }

// Sets the catalogue buttons and hint from the selected use, the catalogue and the link. Unlinking
// depends only on edit rights and an existing link, so it still works for a use that the catalogue
// does not admit.
void TfrmPurchaseLine::RefreshProduct()
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    const bool admits = !ProductKindsForUse(SelectedUse()).IsEmpty();
    SetControlEnabled(PickProductButton, FCanEdit && admits && catalog);
    SetControlEnabled(AddProductButton, FCanEdit && admits && catalog && catalog->CanAdd() && FLine.ProductId == 0);
    SetControlEnabled(UnlinkProductButton, FCanEdit && FLine.ProductId != 0);
    ProductInfo->setText(!admits                  ? QStringLiteral("Środek trwały / WNiP - poza kartoteką towarów i usług.")
                         : FLine.ProductId != 0 ? QStringLiteral("Kartoteka: ") + FProductName
                                                : QStringLiteral("Pozycja spoza kartoteki."));
}

// The one place where the link changes, keeping the id and the displayed name together. A product
// with id 0 clears the link.
void TfrmPurchaseLine::LinkProduct(const TProduct& product)
{
    FLine.ProductId = product.Id;
    FProductName = product.Id != 0 ? product.Caption() : QString();
    RefreshProduct();
}

void TfrmPurchaseLine::ApplyProduct(const TProduct& product)
{
    // Starts from the edited line, not from FLine, so what the user has typed but not saved is the
    // input for ApplyProductToLine.
    TPurchaseLine line = EditedLine();
    ApplyProductToLine(product, FInvoice, line);
    // The values come as a consistent set from ApplyProductToLine. Without the flag, setting the
    // quantity, price, net or rate would recalculate net and VAT over them.
    FLoading = true;
    NameEdit->setText(line.Name);
    ProductCodeEdit->setText(line.ProductCode);
    UnitNameEdit->setText(line.UnitName);
    QuantityEdit->SetValue(Money::FromDouble(line.Quantity));
    UnitPriceEdit->SetValue(Money::FromDouble(line.UnitNetPrice));
    NetEdit->SetValue(line.Net);
    RateCombo->setCurrentIndex(int(FRates.indexOf(line.Rate)));
    VatEdit->SetValue(line.Vat);
    VatPlnEdit->SetValue(line.VatPln);
    FLoading = false;
    LinkProduct(product);
}

bool TfrmPurchaseLine::PickProduct()
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    const TProductKinds kinds = ProductKindsForUse(SelectedUse());
    TProduct product;
    // The order of conditions matters: Pick is reached only when editing is allowed, a catalogue
    // exists and the use admits some product kind. A confirmed pick without an id is treated as no
    // choice.
    if (!FCanEdit || !catalog || kinds.IsEmpty() || !catalog->Pick(kinds, product) || product.Id == 0)
        return false;
    ApplyProduct(product);
    SetStatus(Format(FSourceLine != 0 ? QStringLiteral("Powiązano z kartoteką: %s (dane pozycji z pliku faktury bez zmian).")
                                      : QStringLiteral("Pozycja z kartoteki: %s."),
                     product.Caption()));
    return true;
}

// Adds the line to the catalogue, or links it to a product that already matches. Returns true in
// both cases, as the line ends up linked.
bool TfrmPurchaseLine::AddToProducts()
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    TProductKind kind = pkGoods;
    if (!FCanEdit || !catalog || !catalog->CanAdd() || !ProductKindForUse(SelectedUse(), kind))
        return false;
    const TPurchaseLine line = EditedLine();
    if (line.Name.isEmpty()) {
        SetStatus(QStringLiteral("Podaj nazwę towaru lub usługi - trafi do kartoteki."), true);
        return false;
    }
    const TProductArray products = catalog->Products();
    // Looking for a match first keeps the same product from being added twice. The result is an
    // index into products, negative when nothing matches.
    const int match = MatchPurchaseProduct(line, products, {});
    if (match >= 0) {
        LinkProduct(products[size_t(match)]);
        SetStatus(Format(QStringLiteral("Pozycja jest już w kartotece: %s - powiązano."), products[size_t(match)].Caption()));
        return true;
    }
    TProduct proposal = ProductFromPurchaseLine(line, FInvoice, catalog->CompanyId(), kind, products,
                                                catalog->NextCode(kind));
    // If the user gives up the edit, the line stays unlinked. After confirmation the link takes
    // its id from proposal, so it depends on Edit having filled that in.
    if (!catalog->Edit(proposal))
        return false;
    LinkProduct(proposal);
    SetStatus(Format(QStringLiteral("Dodano do kartoteki: %s."), proposal.Caption()));
    return true;
}

bool TfrmPurchaseLine::UnlinkProduct()
{
    if (!FCanEdit || FLine.ProductId == 0)
        return false;
    // Clears only the link. The name, code, unit and amounts taken from the product remain in the
    // fields.
    LinkProduct(TProduct{});
    SetStatus(QStringLiteral("Pozycja odłączona od kartoteki."));
    return true;
}

// Shows the controls that fit the selected use. The cost column is hidden for assets, for
// non-costs and for costs added to an asset, because none of them is booked directly to a KPiR
// column. It ends with RefreshProduct, since the use also decides which products are admitted.
void TfrmPurchaseLine::RefreshUse()
{
    const TPurchaseLineUse use = SelectedUse();
    const bool capitalizable = use == pluShipping || use == pluInsurance;
    SetControlVisible(CapitalizeCheck, capitalizable);
    SetControlVisible(AssetTargetCombo, capitalizable && CapitalizeCheck->isChecked());
    SetControlVisible(CostKindCombo, !IsAssetLineUse(use) && use != pluNotCost
                                         && !(capitalizable && CapitalizeCheck->isChecked()));
    QString text;
    if (IsAssetLineUse(use))
        text = QStringLiteral("Z pozycji tworzy się kartę ")
               + (use == pluFixedAsset ? QStringLiteral("środka trwałego")
                                       : QStringLiteral("wartości niematerialnej i prawnej"))
               + QStringLiteral(" (zatwierdzona i zapisana faktura - przycisk na liście pozycji). Poza kosztami KPiR - "
                                "koszt przez amortyzację.");
    else if (capitalizable)
        text = QStringLiteral("Koszty nabycia poniesione do dnia przekazania środka trwałego do używania (transport, "
                              "ubezpieczenie w drodze) zwiększają jego wartość początkową (art. 22g ust. 3 ustawy o PIT). "
                              "Ubezpieczenie na okres używania (np. roczna polisa) - koszt bieżący w KPiR.");
    else if (use == pluNotCost)
        text = QStringLiteral("Wydatek nie jest kosztem uzyskania przychodu - poza KPiR.");
    else
        text = QStringLiteral("Koszt w KPiR w wybranej kolumnie.");
    UseInfo->setText(text);
    RefreshProduct();
}

void TfrmPurchaseLine::RefreshSettlement()
{
    // Skipped while another handler sets several controls; that handler calls this method itself
    // when it has finished.
    if (FLoading)
        return;
    const bool own = OwnSettlementCheck->isChecked();
    // The proportion entry counts only with own settlement on, so the percentage field disappears
    // when the box is cleared even if the combo still points to that entry.
    const bool proportion = own && DeductionCombo->currentIndex() == kProportionEntry;
    SetControlEnabled(DeductionCombo, FCanEdit && own);
    SetControlEnabled(VehicleCombo, FCanEdit && own);
    SetControlVisible(ProportionEdit, proportion);
    SetControlEnabled(ProportionEdit, proportion && FCanEdit);
    QString text = Format(QStringLiteral("Jak faktura: odliczenie VAT %d%%%s."), FInvoice.VatDeductionPercent,
                          FInvoice.VehicleId != 0 ? QStringLiteral(", pojazd z nagłówka faktury") : QString());
    if (proportion)
        text = QStringLiteral("Zakup związany ze sprzedażą opodatkowaną i zwolnioną - odliczenie według proporcji "
                              "wstępnej roku (art. 90 ust. 2-8)")
               + (FDefaultProportion < 0 ? QStringLiteral(", ustaw ją w oknie „Proporcja VAT”")
                                         : Format(QStringLiteral(", w tym roku %d%%"), FDefaultProportion))
               + QStringLiteral("; korekta po zakończeniu roku (art. 91 ust. 1).");
    else if (own)
        text = QStringLiteral("Pozycja rozliczana inaczej niż faktura (np. paliwo do samochodu 50% obok artykułów "
                              "spożywczych): JPK i KPiR liczone osobno dla tej pozycji.");
    const int vehicle = VehicleCombo->currentIndex() - 1;
    // The vehicle's terms are added below the settlement text only when the line has its own
    // settlement; otherwise the invoice's vehicle applies and the first sentence already mentions
    // it.
    if (own && vehicle >= 0 && vehicle < FVehicles.size()) {
        const TVehicle& v = FVehicles[vehicle];
        text += QStringLiteral("\r\n")
                + Format(QStringLiteral("Pojazd %s: odliczenie VAT %s; koszty KPiR %d%% (art. 23 ust. 1 pkt 46a)."),
                         v.Caption(), VehicleVatDeductionText(v, FInvoice.EventDate()),
                         VehicleCostLimitAt(v, QDate()).PitPercent);
    }
    SettlementInfo->setText(text);
}

void TfrmPurchaseLine::RefreshParts()
{
    // Stored parts take precedence. Otherwise the parts recognised in the line's name and net are
    // only displayed, with a prefix saying that they come from the description; they are not
    // written to FLine.
    if (!FLine.Parts.isEmpty()) {
        PartsInfo->setText(LinePartsText(FLine.Parts));
        return;
    }
    const TPurchaseLineParts found = DetectLineParts(FLine.Name, FLine.Net);
    PartsInfo->setText(found.isEmpty() ? QStringLiteral("bez składników")
                                       : QStringLiteral("z opisu: ") + LinePartsText(found));
}

TPurchaseLine TfrmPurchaseLine::EditedLine() const
{
    // Starting from a copy of FLine keeps what the controls do not cover, such as the position,
    // the parts and the product link. It is also why hidden project and account fields do not
    // erase stored values.
    TPurchaseLine l = FLine;
    l.Name = NameEdit->text().trimmed();
    l.ProductCode = ProductCodeEdit->text().trimmed();
    l.UnitName = UnitNameEdit->text().trimmed();
    l.Quantity = FromEdit(QuantityEdit).ToDouble();
    l.UnitNetPrice = FromEdit(UnitPriceEdit).ToDouble();
    l.Net = FromEdit(NetEdit);
    l.Vat = FromEdit(VatEdit);
    l.Rate = RateCombo->currentIndex() >= 0 ? RateCombo->currentText() : QString();
    // For an invoice in zlotys the field is hidden, so its value is dropped here and cannot
    // override the line's VAT in PreviewCost.
    l.VatPln = FInvoice.IsForeignCurrency() ? FromEdit(VatPlnEdit) : Money();
    l.Use = SelectedUse();
    // Assets and non-costs are forced out of the cost columns, whatever the hidden combo still
    // shows.
    l.CostKind = IsAssetLineUse(l.Use) || l.Use == pluNotCost
                     ? pckNotCost
                     : (CostKindCombo->currentIndex() < 0 ? pckOther : TPurchaseCostKind(CostKindCombo->currentIndex()));
    // The tick may remain in the hidden box after the use has changed, so it counts only for
    // shipping and insurance. The asset target in turn counts only when this flag is set.
    l.Capitalize = (l.Use == pluShipping || l.Use == pluInsurance) && CapitalizeCheck->isChecked();
    const int target = AssetTargetCombo->currentIndex();
    l.AssetPosition = l.Capitalize && target >= 0 && target < FAssetPositions.size() ? FAssetPositions[target] : 0;
    l.FromAmounts = false;
    l.OwnSettlement = OwnSettlementCheck->isChecked();
    if (l.OwnSettlement) {
        l.VatProportion = DeductionCombo->currentIndex() == kProportionEntry;
        if (l.VatProportion) {
            // Rounded to a whole percent and kept within 0 to 100, so an entry of 140 is stored as
            // 100.
            l.VatDeductionPercent =
                std::clamp(int(RoundTo(ProportionEdit->Value(), 0, TRoundingMode::HalfEven).ToDouble()), 0, 100);
        } else {
            static const int percents[] = {100, 50, 0};
            // Indexes 0, 1 and 2 give 100, 50 and 0. With nothing selected the index is -1, which
            // clamp moves to 0, the full deduction.
            l.VatDeductionPercent = percents[std::clamp(DeductionCombo->currentIndex(), 0, 2)];
        }
        const int vehicle = VehicleCombo->currentIndex() - 1;
        l.VehicleId = vehicle >= 0 && vehicle < FVehicles.size() ? FVehicles[vehicle].Id : 0;
    } else {
        // Zeros here do not mean "no deduction": with OwnSettlement off, PreviewCost and
        // LineVehicle take the invoice's values. Clearing them leaves no stale settings in the
        // line.
        l.VatDeductionPercent = 0;
        l.VatProportion = false;
        l.VehicleId = 0;
    }
    // Assets are kept outside the product catalogue. Only the copy is cleared, so switching the
    // use back before saving still finds the link in FLine.
    if (IsAssetLineUse(l.Use))
        l.ProductId = 0;
    if (ProjectLinksAvailable()) {
        const int entry = ProjectCombo->currentIndex();
        // Reverses the layout made in BuildProjectGroup: entry 1 gives -1, entry 4 gives the id of
        // FProjects[2], and entry 0 or no selection gives 0.
        l.ProjectId = entry == 1 ? -1 : entry >= 2 && entry - 2 < FProjects.size() ? FProjects[entry - 2].Id : 0;
    }
    if (FAccountVisible)
        l.AccountNumber = AccountEdit->text().trimmed();
    return l;
}

// Selects the accounting books. The visibility test, the account check and the account picker all
// use this date, so they refer to the same chart of accounts.
QDate TfrmPurchaseLine::AccountDate() const
{
    return FInvoice.PurchaseDate.isValid() ? FInvoice.PurchaseDate : FInvoice.IssueDate;
}

void TfrmPurchaseLine::RefreshAccount()
{
    if (!FAccountVisible)
        return;
    const QString number = AccountEdit->text().trimmed();
    QString text;
    if (number.isEmpty()) {
        text = QStringLiteral("Puste - konto kategorii kosztu ze schematu księgowania.");
    } else {
        TPurchaseAccount account;
        // An empty result means that the account is accepted, and its name is shown; otherwise the
        // error text takes its place. Nothing is blocked here, as Save repeats the check.
        const QString error = FAccounts->CheckAccount(FInvoice.CompanyId, AccountDate(), number, account);
        text = error.isEmpty() ? account.Name : error;
    }
    AccountInfo->setText(text);
    AccountInfo->setToolTip(text);
}

bool TfrmPurchaseLine::PickAccount()
{
    if (!FCanEdit || !FAccountVisible)
        return false;
    TPurchaseAccount account = NewPurchaseAccount(AccountEdit->text().trimmed(), QString());
    if (!FAccounts->PickAccount(FInvoice.CompanyId, AccountDate(), account))
        return false;
    AccountEdit->setText(account.Number);
    RefreshAccount();
    SetStatus(QStringLiteral("Konto pozycji: ") + (account.Number + u' ' + account.Name).trimmed() + u'.', false);
    return true;
}

// Validates the edited line and stores it in FLine. Only the first problem found is reported, and
// until every check has passed FLine keeps its previous content.
bool TfrmPurchaseLine::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - pozycja tylko do podglądu."), true);
        return false;
    }
    TPurchaseLine l = EditedLine();
    QString error;
    if (l.Name.isEmpty())
        error = QStringLiteral("Podaj nazwę towaru lub usługi.");
    else if (l.Rate.isEmpty())
        error = QStringLiteral("Wybierz stawkę VAT.");
    else if (l.Vat != Money() && !l.HasPositiveRate())
        error = Format(QStringLiteral("W stawce %s nie ma podatku VAT - wpisz 0."), l.Rate);
    else if (l.Net == Money() && l.Vat == Money())
        error = QStringLiteral("Podaj kwotę netto.");
    else if (l.Capitalize && !HasOtherAssetLine())
        error = QStringLiteral("Na fakturze nie ma pozycji środka trwałego ani WNiP - najpierw oznacz pozycję ŚT / WNiP "
                               "albo odznacz doliczanie.");
    else if (!l.Parts.isEmpty()) {
        Money sum;
        for (const TPurchaseLinePart& p : l.Parts)
            sum += p.Net;
        // The comparison is exact: parts of 100.00 and 20.00 do not pass for a net of 120.01.
        // Changing the net after splitting the line therefore requires correcting the parts too.
        if (sum != l.Net)
            error = Format(QStringLiteral("Suma składników (%s) różni się od netto pozycji (%s) - popraw składniki "
                                          "(rata / polisa)."),
                           FormatAmountPl(sum, 2), FormatAmountPl(l.Net, 2));
    }
    // The account is checked last, when the other data is correct. An empty number is allowed and
    // leaves the account to the posting scheme. If the check returns an account number, that one
    // is stored in place of the typed text.
    if (error.isEmpty() && FAccountVisible && !l.AccountNumber.isEmpty()) {
        TPurchaseAccount account;
        const QString accountError = FAccounts->CheckAccount(FInvoice.CompanyId, AccountDate(), l.AccountNumber, account);
        if (!accountError.isEmpty())
            error = QStringLiteral("Konto księgowe: ") + accountError;
        else if (!account.Number.isEmpty())
            l.AccountNumber = account.Number;
    }
    if (!error.isEmpty()) {
        SetStatus(error, true);
        return false;
    }
    FLine = l;
    return true;
}

// Finds the vehicle that applies to the line: its own when own settlement is ticked, otherwise the
// invoice's. Choosing no vehicle on a line with its own settlement therefore overrides the
// invoice's. Returns false and leaves the argument unchanged when there is none or it is not in
// FVehicles.
bool TfrmPurchaseLine::LineVehicle(TVehicle& vehicle) const
{
    int id = FInvoice.VehicleId;
    if (OwnSettlementCheck->isChecked()) {
        const int index = VehicleCombo->currentIndex() - 1;
        id = index >= 0 && index < FVehicles.size() ? FVehicles[index].Id : 0;
    }
    const int found = VehicleIndexOf(FVehicles, id);
    if (id == 0 || found < 0)
        return false;
    vehicle = FVehicles[found];
    return true;
}

// Estimates the line's cost in zlotys as net plus the VAT that is not deducted. Net 1000 and VAT
// 230 at a 50% deduction give 1230 - 115 = 1115. In a foreign currency both amounts are first
// converted at the invoice rate, but VAT entered in zlotys replaces the converted one.
Money TfrmPurchaseLine::PreviewCost(const TPurchaseLine& line) const
{
    const double rate = FInvoice.IsForeignCurrency() && FInvoice.ExchangeRate > 0 ? FInvoice.ExchangeRate : 1.0;
    const Money net = rate == 1.0 ? line.Net : RoundToGroszHalfEven(line.Net * rate);
    const Money vat = line.VatPln != Money() ? line.VatPln
                      : rate == 1.0          ? line.Vat
                                             : RoundToGroszHalfEven(line.Vat * rate);
    const int percent = line.OwnSettlement ? line.VatDeductionPercent : FInvoice.VatDeductionPercent;
    return net + vat - RoundToGroszHalfEven(vat * percent / 100);
}

bool TfrmPurchaseLine::EditParts()
{
    // The editor gets the values currently in the form, so an unsaved name, net or settlement is
    // already taken into account. It works on a copy of the parts, and cancelling leaves FLine as
    // it was.
    const TPurchaseLine line = EditedLine();
    TPurchaseLineParts parts = line.Parts;
    bool confirmed = false;
    // If FPartsEditor is set, it replaces the modal window and decides the result; the vehicle
    // rule and the cost preview are then not calculated.
    if (FPartsEditor) {
        confirmed = FPartsEditor(parts);
    } else {
        TVehicle vehicle;
        const bool hasVehicle = LineVehicle(vehicle);
        // Without a vehicle the neutral rule is passed together with hasVehicle set to false. With
        // one, the rule is taken for the invoice's issue date.
        const TPurchaseVehicleCostRule rule = hasVehicle
                                                  ? TPurchaseVehicleCostRule::FromVehicle(vehicle, FInvoice.IssueDate)
                                                  : TPurchaseVehicleCostRule::Neutral();
        confirmed = TfrmPurchaseLineParts::Execute(parts, line.Name, line.Net, PreviewCost(line), rule, hasVehicle,
                                                   FCanEdit, FAttachmentsOpener);
    }
    if (!confirmed)
        return false;
    SetParts(parts);
    SetStatus(parts.isEmpty() ? QStringLiteral("Pozycja bez składników.")
                              : QStringLiteral("Składniki: ") + LinePartsText(parts) + u'.');
    return true;
}

// Stores the parts without comparing their sum with the net; Save does that. An empty list removes
// the split, and the label may then show parts recognised from the description again.
void TfrmPurchaseLine::SetParts(const TPurchaseLineParts& parts)
{
    FLine.Parts = parts;
    RefreshParts();
}

} // namespace vendaro
