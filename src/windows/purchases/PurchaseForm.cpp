#include "windows/purchases/PurchaseForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ksef/inbox/KsefInboxContractors.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "purchases/approval/PurchaseApproval.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/products/PurchaseProducts.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/purchases/PurchaseAttachmentsForm.h"
#include "windows/purchases/PurchaseLineForm.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

namespace vendaro {

namespace {

const QStringList kCurrencies = {QStringLiteral("PLN"), QStringLiteral("EUR"), QStringLiteral("USD"),
                                 QStringLiteral("GBP"), QStringLiteral("CHF"), QStringLiteral("CZK"),
                                 QStringLiteral("SEK"), QStringLiteral("NOK"), QStringLiteral("DKK"),
                                 QStringLiteral("UAH"), QStringLiteral("JPY"), QStringLiteral("CAD"),
                                 QStringLiteral("AUD")};
const QString kKindHint = QStringLiteral(
    "Rodzaj dokumentu zakupu: faktura (także korygująca, zaliczkowa, uproszczona), faktura VAT RR, dokument "
    "wewnętrzny (WEW) albo „Inny dokument” - dokument, który nie jest fakturą (np. polisa ubezpieczeniowa - VAT zw, "
    "rachunek, bilet, nota; w JPK DI).");
const QString kOtherKindHint = QStringLiteral(
    "Dokument, który nie jest fakturą - np. polisa ubezpieczeniowa (VAT zw), rachunek, bilet, nota. W JPK oznaczenie "
    "DI.");
const int kOtherIndex = 10;

QString Amount(Money value) { return FormatAmountPl(value, 2); }

int DeductionIndex(int percent)
{
    if (percent == 50)
        return 1;
    if (percent == 0)
        return 2;
    return 0;
}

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
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno faktury zakupu wymaga repozytorium faktur zakupu."));
    FRepository = repository;
    FInvoice = invoice;
    FTitleNumber = invoice.Number;
    FInvoice.ConvertAmountsToLines();
    NormalizePurchaseInvoice(FInvoice);
    FContractors = contractors;
    FVehicles = vehicles;
    FLogin = login;
    FCanEdit = canEdit;
    if (FInvoice.Id != 0 && FInvoice.HasXml && !FVehicles.isEmpty())
        FHintXmlText = PurchaseVehicleSearchText(TPurchaseInvoice(), FRepository->LoadXml(FInvoice.Id));
    FLineEditor = [this](TPurchaseLine& line, const TPurchaseInvoice& document) {
        const int proportion = FVatProportionFunc ? FVatProportionFunc(document.GetVatPeriod().Year) : -1;
        std::function<void()> opener;
        if (FInvoice.Id != 0)
            opener = [this] { OpenAttachments(); };
        return TfrmPurchaseLine::Execute(line, document, FCanEdit, FVehicles, proportion, opener,
                                         CreatePurchaseAccounts(FRepository->Connection()));
    };
    if (const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog()) {
        FProducts = catalog->Products();
        if (FCanEdit)
            LinkPurchaseLinesToProducts(FInvoice, FProducts, FRepository->SupplierProductLinks(FInvoice));
    }
    BuildLayout();
    LoadControls();
    if (FCanEdit) {
        if (SuggestRate(false)) {
            FInvoice = EditedInvoice();
            RefreshLines();
        }
    } else {
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian"), false);
    }
}

TfrmPurchase::~TfrmPurchase() = default;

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
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditLine(SelectedLine());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

int TfrmPurchase::KindChoiceIndex(const TPurchaseInvoice& invoice)
{
    if (invoice.IsOtherDocument())
        return kOtherIndex;
    if (invoice.Document == jpdFlatRateFarmer)
        return FlatRateFarmerIndex(IsCorrectionKind(invoice.Kind));
    if (invoice.Document == jpdInternal)
        return InternalDocumentIndex();
    return int(invoice.Kind);
}

// ---- layout ------------------------------------------------------------------------------

void TfrmPurchase::BuildLayout()
{
    resize(1040, 740);
    TAppGroup* top = AddPanel("pnlTop", Body(), ldHorizontal);
    BuildDocumentGroup(AddGroup("grpDocument", top, QStringLiteral("Dokument")));
    BuildSupplierGroup(AddGroup("grpSupplier", top, QStringLiteral("Dostawca")));
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    Tabs = tabs->Tabs();
    BuildLinesTab(tabs);
    BuildRatesTab(tabs);
    BuildSettlementTab(tabs);
    BuildPaymentsTab(tabs);
    BuildFooter();
    ConnectEditors();
}

void TfrmPurchase::BuildDocumentGroup(TAppGroup* doc)
{
    QStringList kinds;
    for (int k = 0; k <= 6; ++k)
        kinds << InvoiceKindName(TInvoiceKind(k));
    kinds << QStringLiteral("Faktura VAT RR (rolnik ryczałtowy)") << QStringLiteral("Korekta faktury VAT RR")
          << QStringLiteral("Dokument wewnętrzny (WEW)")
          << QStringLiteral("Inny dokument (polisa, rachunek, bilet, nota)");
    TAppGroup* row = AddPanel(doc, ldHorizontal);
    KindCombo = AddCombo("KindCombo", row, QStringLiteral("Rodzaj:"), kinds, 250);
    KindCombo->setToolTip(kKindHint);
    CashMethodCheck = AddCheck("CashMethodCheck", row, QStringLiteral("MK - metoda kasowa dostawcy"));
    CashMethodCheck->setToolTip(QStringLiteral("Faktura od dostawcy rozliczającego VAT metodą kasową (w JPK oznaczenie "
                                               "MK) - VAT do odliczenia nie wcześniej niż w okresie zapłaty."));
    row = AddPanel(doc, ldHorizontal);
    NumberEdit = AddText("NumberEdit", row, QStringLiteral("Numer:"), 256, 180);
    CorrectedNumberEdit = AddText("CorrectedNumberEdit", row, QStringLiteral("Faktura korygowana:"), 256, 160);
    row = AddPanel(doc, ldHorizontal);
    IssueDateEdit = AddDate("IssueDateEdit", row, QStringLiteral("Wystawiona:"));
    PurchaseDateEdit = AddDate("PurchaseDateEdit", row, QStringLiteral("Zakup:"));
    PurchaseDateEdit->setSpecialValueText(QStringLiteral("jak data wystawienia"));
    PurchaseDateEdit->setMinimumWidth(160);
    PurchaseDateEdit->setToolTip(QStringLiteral(
        "Data zakupu - dostawy towaru albo wykonania usługi (P_6). Puste pole - data zakupu taka sama jak data "
        "wystawienia; datę wpisuje się tylko wtedy, gdy jest inna niż data wystawienia (w KSeF pole P_6 podaje się "
        "tylko przy innej dacie)."));
    row->BoxLayout()->addStretch(1);
    // The receipt date has a row of its own: three dates in one row make the
    // window wider than a full HD screen at 150 %.
    row = AddPanel(doc, ldHorizontal);
    ReceiptDateEdit = AddDate("ReceiptDateEdit", row, QStringLiteral("Wpływ:"));
    row->BoxLayout()->addStretch(1);
    row = AddPanel(doc, ldHorizontal);
    KsefMarkerCombo = AddCombo("KsefMarkerCombo", row, QStringLiteral("KSeF:"),
                               {QStringLiteral("KSeF"), QStringLiteral("bez KSeF"), QStringLiteral("inny dokument")},
                               110);
    KsefNumberEdit = AddText("KsefNumberEdit", row, QStringLiteral("Numer KSeF:"), 35, 290);
}

void TfrmPurchase::BuildSupplierGroup(TAppGroup* sup)
{
    QStringList contractorItems{QStringLiteral("(spoza kartoteki)")};
    for (const TContractor& c : FContractors)
        contractorItems << c.Caption();
    TAppGroup* row = AddPanel(sup, ldHorizontal);
    ContractorCombo = AddSearchCombo("ContractorCombo", row, QStringLiteral("Z kartoteki:"), contractorItems);
    AddContractorButton = AddButton("AddContractorButton", row, QStringLiteral("Dodaj do kartoteki"), aiContractor,
                                    [this] { AddSupplierToContractors(); });
    AddContractorButton->setToolTip(QStringLiteral("Dodaj dostawcę do kartoteki kontrahentów (dane i adres z pliku "
                                                   "KSeF) i wybierz go na fakturze"));
    SupplierNameEdit = AddText("SupplierNameEdit", sup, QStringLiteral("Nazwa:"), 512);
    row = AddPanel(sup, ldHorizontal);
    SupplierCountryEdit = AddText("SupplierCountryEdit", row, QStringLiteral("Kraj:"), 2, 40);
    SupplierTaxIdEdit = AddText("SupplierTaxIdEdit", row, QStringLiteral("NIP / numer VAT:"), 50, 130);
    SupplierCheckLabel = AddLabel("SupplierCheckLabel", row, QString(), true);
    QStringList transactions;
    for (int t = 0; t <= int(ptrGoodsImport); ++t)
        transactions << PurchaseTransactionCaption(TPurchaseTransaction(t));
    TransactionCombo = AddCombo("TransactionCombo", sup, QStringLiteral("Transakcja:"), transactions, 330);
    TransactionHintLabel = AddLabel("TransactionHintLabel", sup, QString(), true);
    TransactionHintLabel->setWordWrap(true);
    TransactionHintLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    SetControlVisible(TransactionHintLabel, false);
}

void TfrmPurchase::BuildLinesTab(TAppGroup* tabs)
{
    TAppGroup* lines = AddGroup("tabLines", tabs, QStringLiteral("Pozycje faktury"));
    FLinesPage = lines;
    TAppGroup* row = AddPanel(lines, ldHorizontal);
    AddLineButton = AddButton("AddLineButton", row, QStringLiteral("Dodaj"), aiAdd, [this] { AddLine(); });
    EditLineButton = AddButton("EditLineButton", row, QStringLiteral("Edytuj"), aiEdit,
                               [this] { EditLine(SelectedLine()); });
    DeleteLineButton = AddButton("DeleteLineButton", row, QStringLiteral("Usuń"), aiDelete, [this] {
        const int index = SelectedLine();
        if (index < 0)
            return;
        const TPurchaseLine& line = FInvoice.Lines[index];
        if (Ask(Format(QStringLiteral("Usunąć pozycję %d (%s)?"), line.Position, line.Name),
                QStringLiteral("Faktura zakupu"), QStringLiteral("Usuń")))
            DeleteLine(index);
    });
    SplitLineButton = AddButton("SplitLineButton", row, QStringLiteral("Podziel"), aiEdit,
                                [this] { SplitLine(SelectedLine()); });
    SplitLineButton->setToolTip(QStringLiteral("Wydziel część pozycji jako osobną pozycję o innym przeznaczeniu (np. "
                                               "ubezpieczenie z pozycji dostawy)"));
    AssetCardButton = AddButton("AssetCardButton", row, QStringLiteral("Utwórz kartę ŚT / WNiP"), aiAdd,
                                [this] { CreateAssetCard(SelectedLine()); });
    AssetCardButton->setToolTip(QStringLiteral("Karta środka trwałego / WNiP z zaznaczonej pozycji (faktura zapisana i "
                                               "zatwierdzona)"));
    ProductsButton = AddButton("ProductsButton", row, QStringLiteral("Pozycje do kartoteki"), aiProduct, [this] {
        const TPurchaseProductCandidates candidates = LinkLinesToProducts();
        if (candidates.isEmpty())
            return;
        if (Ask(Format(QStringLiteral("Dodać do kartoteki towarów i usług pozycje faktury spoza kartoteki (%d): %s?"),
                       int(candidates.size()), PurchaseProductCandidatesText({FInvoice}, candidates, 5)),
                QStringLiteral("Pozycje do kartoteki"), QStringLiteral("Dodaj")))
            AddLinesToProducts(candidates);
    });
    ProductsButton->setToolTip(QStringLiteral("Towary i usługi z pozycji faktury spoza kartoteki - dodanie do kartoteki "
                                              "towarów i usług i powiązanie pozycji (środki trwałe i WNiP - poza "
                                              "kartoteką)"));
    CurrencyCombo = AddCombo("CurrencyCombo", row, QStringLiteral("Waluta:"), kCurrencies, 70);
    RateEdit = AddNumber("RateEdit", row, QStringLiteral("Kurs:"), 4, 90);
    LinesView = AddGrid("LinesView", lines, 200);
    GridPrepareView(LinesView);
    if (TAppGridTable* table = TAppGridTable::Find(LinesView))
        table->SetSummaryOff(true);
    GridAddColumn(LinesView, QStringLiteral("Indeks"), gvtInteger, 0, true);
    GridAddColumn(LinesView, QStringLiteral("Lp."), gvtInteger, 35, false);
    GridAddColumn(LinesView, QStringLiteral("Nazwa"), gvtString, 260, false);
    GridSetColumnFormat(GridAddColumn(LinesView, QStringLiteral("Ilość"), gvtFloat, 60, false), QStringLiteral(",0.###"));
    GridAddColumn(LinesView, QStringLiteral("J.m."), gvtString, 40, false);
    GridSetColumnFormat(GridAddColumn(LinesView, QStringLiteral("Netto"), gvtCurrency, 100, false),
                        QStringLiteral(",0.00"));
    GridAddColumn(LinesView, QStringLiteral("Stawka"), gvtString, 55, false);
    GridSetColumnFormat(GridAddColumn(LinesView, QStringLiteral("VAT"), gvtCurrency, 90, false), QStringLiteral(",0.00"));
    GridAddColumn(LinesView, QStringLiteral("Przeznaczenie"), gvtString, 190, false);
    GridAddColumn(LinesView, QStringLiteral("Karta ŚT"), gvtString, 70, false);
    GridAddColumn(LinesView, QStringLiteral("Projekt"), gvtString, 140, !ProjectLinksAvailable());
    GridAddColumn(LinesView, QStringLiteral("Kartoteka"), gvtString, 180, !PurchaseProductCatalog());
    connect(LinesView, &QAbstractItemView::doubleClicked, this, [this] { EditLine(SelectedLine()); });
    LinesView->installEventFilter(this);
}

void TfrmPurchase::BuildRatesTab(TAppGroup* tabs)
{
    TAppGroup* rates = AddGroup("tabRates", tabs, QStringLiteral("Stawki VAT"));
    AddLabel(rates, QStringLiteral("Kwoty w stawkach VAT liczone z pozycji faktury - do ewidencji VAT (JPK_V7) i KPiR."),
             true);
    AmountsView = AddGrid("AmountsView", rates, 200);
    GridPrepareView(AmountsView);
    GridAddColumn(AmountsView, QStringLiteral("Stawka"), gvtString, 70, false);
    for (const char* caption : {"Netto", "VAT", "VAT w zł"})
        GridSetColumnFormat(GridAddColumn(AmountsView, QString::fromUtf8(caption), gvtCurrency, 100, false),
                            QStringLiteral(",0.00"));
    GridAddColumn(AmountsView, QStringLiteral("Środek trwały (K_40)"), gvtString, 130, false);
}

void TfrmPurchase::BuildSettlementTab(TAppGroup* tabs)
{
    TAppGroup* settle = AddGroup("tabSettlement", tabs, QStringLiteral("Rozliczenie"));
    TAppGroup* row = AddPanel(settle, ldHorizontal);
    DeductionCombo = AddCombo("DeductionCombo", row, QStringLiteral("Odliczenie VAT:"),
                              {QStringLiteral("100%"), QStringLiteral("50% (samochód osobowy - użytek mieszany)"),
                               QStringLiteral("0%")},
                              260);
    VatPeriodCombo = AddCombo("VatPeriodCombo", row, QStringLiteral("Okres odliczenia:"), {}, 180);
    row->BoxLayout()->addStretch(1);
    VatPeriodInfoLabel = AddLabel("VatPeriodInfoLabel", settle, QString(), true);
    // Payment terms below the deduction: in one row they do not fit a full HD
    // screen at 150 %.
    row = AddPanel(settle, ldHorizontal);
    DueDateEdit = AddDate("DueDateEdit", row, QStringLiteral("Termin płatności:"));
    QStringList forms{QStringLiteral("(nie podano)")};
    for (int f = int(pfCash); f <= int(pfMobile); ++f)
        forms << PaymentFormName(TPaymentForm(f));
    PaymentFormCombo = AddCombo("PaymentFormCombo", row, QStringLiteral("Forma:"), forms, 140);
    row->BoxLayout()->addStretch(1);
    row = AddPanel(settle, ldHorizontal);
    QStringList costKinds;
    for (int k = 0; k < PurchaseCostKindCount; ++k)
        costKinds << PurchaseCostKindCaption(TPurchaseCostKind(k));
    CostKindCombo = AddCombo("CostKindCombo", row, QStringLiteral("Kolumna KPiR (domyślna nowych pozycji):"), costKinds,
                             200);
    QStringList vehicles{QStringLiteral("(brak)")};
    for (const TVehicle& v : FVehicles)
        vehicles << v.Caption();
    VehicleCombo = AddCombo("VehicleCombo", row, QStringLiteral("Pojazd:"), vehicles, 320);
    row = AddPanel("pnlVehicleInfo", settle, ldHorizontal);
    VehicleInfoLabel = AddLabel("VehicleInfoLabel", row, QString(), true);
    VehicleInfoLabel->setWordWrap(true);
    VehicleFixButton = AddButton("VehicleFixButton", row, QStringLiteral("Ustaw według pojazdu"), aiEdit,
                                 [this] { SetDeductionFromVehicle(); });
    VehicleFixButton->setToolTip(QStringLiteral("Ustaw odliczenie VAT faktury według pojazdu z kartoteki pojazdów"));
    VehicleHintButton = AddButton("VehicleHintButton", row, QStringLiteral("Ustaw ten pojazd"), aiVehicle,
                                  [this] { ApplyVehicleHint(); });
    VehicleHintButton->setToolTip(
        QStringLiteral("Wybierz podpowiedziany pojazd - odliczenie VAT według kartoteki pojazdów"));
    SetControlVisible(VehicleInfoLabel, false);
    SetControlVisible(VehicleFixButton, false);
    SetControlVisible(VehicleHintButton, false);
    TAppGroup* projectRow = AddPanel("pnlProject", settle, ldHorizontal);
    ProjectRow = projectRow;
    ProjectCombo = AddCombo("ProjectCombo", projectRow, QStringLiteral("Projekt:"), {}, 260);
    OwnMarkupCheck = AddCheck("OwnMarkupCheck", projectRow, QStringLiteral("Własny narzut refaktury"));
    MarkupEdit = AddNumber("MarkupEdit", projectRow, QStringLiteral("Narzut (%):"), 2, 70);
    // Without the projects module documents have no projects.
    SetControlVisible(ProjectRow, ProjectLinksAvailable());
    row = AddPanel(settle, ldHorizontal);
    SplitPaymentCheck = AddCheck("SplitPaymentCheck", row, QStringLiteral("Podzielona płatność (MPP)"));
    ApprovedCheck = AddCheck("ApprovedCheck", row, QStringLiteral("Zatwierdzona (ewidencja VAT i KPiR)"));
    ApprovedCheck->setToolTip(QStringLiteral(
        "Do ewidencji VAT i KPiR trafiają tylko dokumenty zatwierdzone. Odznaczenie i zapis usuwa wpisy dokumentu z "
        "ewidencji VAT i KPiR, a w zamkniętym okresie (przyjęty JPK_VAT, zamknięty miesiąc KPiR) nie ma możliwości "
        "cofnięcia zatwierdzenia."));
    DescriptionEdit = AddText("DescriptionEdit", settle, QStringLiteral("Opis zdarzenia:"), 512);
}

void TfrmPurchase::BuildPaymentsTab(TAppGroup* tabs)
{
    TAppGroup* pays = AddGroup("tabPayments", tabs, QStringLiteral("Zapłaty"), ldHorizontal);
    PaymentsView = AddGrid("PaymentsView", pays, 100);
    GridPrepareView(PaymentsView);
    GridAddColumn(PaymentsView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddDateColumn(PaymentsView, QStringLiteral("Data"), 80);
    GridSetColumnFormat(GridAddColumn(PaymentsView, QStringLiteral("Kwota"), gvtCurrency, 100, false),
                        QStringLiteral(",0.00"));
    GridAddColumn(PaymentsView, QStringLiteral("Forma"), gvtString, 90, false);
    TAppGroup* payPanel = AddPanel("pnlPayment", pays);
    PaymentDateEdit = AddDate("PaymentDateEdit", payPanel, QStringLiteral("Data:"));
    PaymentAmountEdit = AddNumber("PaymentAmountEdit", payPanel, QStringLiteral("Kwota:"), 2, 110);
    AddPaymentButton = AddButton("AddPaymentButton", payPanel, QStringLiteral("Dodaj zapłatę"), aiAdd,
                                 [this] { AddPayment(PaymentDateEdit->Date(), PaymentAmountEdit->Value()); });
    DeletePaymentButton = AddButton("DeletePaymentButton", payPanel, QStringLiteral("Usuń"), aiDelete,
                                    [this] { DeleteSelectedPayment(); });
}

// The totals line and the footer buttons.
void TfrmPurchase::BuildFooter()
{
    SummaryLabel = AddSummaryLabel("SummaryLabel", Footer());
    // The totals line takes the room the footer buttons leave.
    SummaryLabel->setMinimumWidth(360);
    SummaryLabel->setMaximumWidth(QWIDGETSIZE_MAX);
    SummaryLabel->setSizePolicy(QSizePolicy::Expanding, SummaryLabel->sizePolicy().verticalPolicy());
    AttachmentsButton = AddFooterButton("AttachmentsButton", QStringLiteral("Załączniki"), aiFolder,
                                        [this] { OpenAttachments(); });
    AttachmentsButton->setToolTip(QStringLiteral("Pliki dołączone do faktury (np. polisa) - dodawanie, otwieranie, zapis"));
    LedgerButton = AddFooterButton("LedgerButton", QStringLiteral("Aktualizuj KPiR"), aiRefresh,
                                   [this] { UpdateLedger(true); });
    LedgerButton->setToolTip(QStringLiteral(
        "Zapisuje fakturę i aktualizuje jej zapis w KPiR (kwoty kosztów według faktury, np. składników polisy) - także "
        "zapis z poprzedniego programu o tym samym numerze dowodu"));
    SaveButton = AddFooterButton("SaveButton", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    AddFooterButton("CloseButton", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

void TfrmPurchase::ConnectEditors()
{
    for (QComboBox* combo : {KindCombo, KsefMarkerCombo, TransactionCombo, CurrencyCombo, DeductionCombo,
                             VatPeriodCombo, CostKindCombo, VehicleCombo, PaymentFormCombo, ProjectCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChanged(combo); });
    connect(CashMethodCheck, &QCheckBox::toggled, this, [this] { EditorChanged(CashMethodCheck); });
    connect(OwnMarkupCheck, &QCheckBox::toggled, this, [this] { EditorChanged(OwnMarkupCheck); });
    connect(MarkupEdit, &TAppNumberEdit::ValueChanged, this, [this] { EditorChanged(MarkupEdit); });
    connect(RateEdit, &TAppNumberEdit::ValueChanged, this, [this] { EditorChanged(RateEdit); });
    for (TAppDateEdit* date : {IssueDateEdit, PurchaseDateEdit, ReceiptDateEdit})
        connect(date, &QDateEdit::dateChanged, this, [this] { DateChanged(); });
    connect(SupplierCountryEdit, &QLineEdit::editingFinished, this, [this] { SupplierChanged(); });
    connect(SupplierTaxIdEdit, &QLineEdit::textEdited, this, [this] { SupplierTaxIdChanged(); });
    connect(ContractorCombo, &QComboBox::currentIndexChanged, this, [this] { ContractorChanged(); });
    connect(KsefNumberEdit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    if (QItemSelectionModel* selection = LinesView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
    if (QItemSelectionModel* selection = PaymentsView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
}

// ---- loading and reading back ----------------------------------------------------------------

void TfrmPurchase::LoadControls()
{
    FLoading = true;
    const TPurchaseInvoice& inv = FInvoice;
    FOtherDocument = inv.IsOtherDocument();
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
    ContractorCombo->setCurrentIndex(IndexOfContractor(FContractors, inv.ContractorId) + 1);
    SupplierNameEdit->setText(inv.SupplierName);
    SupplierCountryEdit->setText(inv.SupplierCountry);
    SupplierTaxIdEdit->setText(inv.SupplierTaxId);
    const QString currency = inv.CurrencyCode.trimmed().isEmpty() ? QStringLiteral("PLN") : inv.CurrencyCode.toUpper();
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
    PaymentDateEdit->SetDate(Clock::Today());
    PaymentAmountEdit->SetValue(Money());
    FLoading = false;
    RefreshCaptions();
    RefreshVatPeriods();
    RefreshLines();
    RefreshPayments();
}

TPurchaseInvoice TfrmPurchase::EditedInvoice() const
{
    TPurchaseInvoice inv = FInvoice;
    const int kind = KindCombo->currentIndex();
    if (kind >= 0) {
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
        inv.KsefMarker = inv.KsefNumber.isEmpty() ? jkmOffline : jkmKsefNumber;
        break;
    case 2:
        inv.KsefMarker = jkmOtherDocument;
        break;
    default:
        inv.KsefMarker = jkmOutsideKsef;
        break;
    }
    if (kind == kOtherIndex) {
        inv.CorrectedNumber.clear();
        inv.KsefNumber.clear();
        inv.KsefMarker = jkmOtherDocument;
    }
    inv.Transaction = TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex()));
    inv.Import = IsGoodsImportTransaction(inv.Transaction);
    inv.SplitPayment = SplitPaymentCheck->isChecked();
    inv.State = ApprovedCheck->isChecked() ? pstApproved : pstToCheck;
    const int contractor = ContractorCombo->currentIndex() - 1;
    inv.ContractorId = contractor >= 0 && contractor < FContractors.size() ? FContractors[contractor].Id : 0;
    inv.CurrencyCode = CurrencyCombo->currentText().isEmpty() ? QStringLiteral("PLN") : CurrencyCombo->currentText();
    inv.ExchangeRate = inv.IsForeignCurrency() ? RateEdit->Value().ToDouble() : 0;
    static const int percents[] = {100, 50, 0};
    inv.VatDeductionPercent = percents[std::clamp(DeductionCombo->currentIndex(), 0, 2)];
    const int period = VatPeriodCombo->currentIndex();
    if (period <= 0) {
        inv.VatYear = 0;
        inv.VatMonth = 0;
    } else {
        const QDate first = FVatPeriodFirst.isValid() ? FVatPeriodFirst : inv.DefaultVatPeriod().FirstDay();
        const QDate chosen = first.addMonths(period);
        inv.VatYear = chosen.year();
        inv.VatMonth = chosen.month();
    }
    inv.CostKind = TPurchaseCostKind(std::max(0, CostKindCombo->currentIndex()));
    inv.PaymentForm = TPaymentForm(std::max(0, PaymentFormCombo->currentIndex()));
    const int vehicle = VehicleCombo->currentIndex() - 1;
    inv.VehicleId = vehicle >= 0 && vehicle < FVehicles.size() ? FVehicles[vehicle].Id : 0;
    if (ProjectLinksAvailable()) {
        const int project = ProjectCombo->currentIndex() - 1;
        inv.ProjectId = project >= 0 && project < FProjects.size() ? FProjects[project].Id : 0;
        inv.HasProjectMarkup = OwnMarkupCheck->isChecked();
        inv.ProjectMarkup = inv.HasProjectMarkup ? MarkupEdit->Value() : Money();
    }
    NormalizePurchaseInvoice(inv);
    return inv;
}

// ---- enabling ------------------------------------------------------------------------------------

void TfrmPurchase::UpdateControls()
{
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
    SetControlEnabled(RateEdit, FCanEdit && FInvoice.IsForeignCurrency());
    SetControlEnabled(KsefNumberEdit, FCanEdit && KsefMarkerCombo->currentIndex() == 0);
    const bool correction = kind == 8 || (kind >= 0 && kind <= 6 && IsCorrectionKind(TInvoiceKind(kind)));
    SetControlEnabled(CorrectedNumberEdit, FCanEdit && correction);
    SetControlEnabled(AddContractorButton, FCanEdit && FContractorCreator && ContractorCombo->currentIndex() <= 0);
    SetControlEnabled(DeleteLineButton, FCanEdit && line >= 0);
    SetControlEnabled(SplitLineButton, FCanEdit && line >= 0);
    SetControlEnabled(AssetCardButton, FCanEdit && FAssetCardCreator && line >= 0 && stored
                                           && FInvoice.State == pstApproved && IsAssetLineUse(FInvoice.Lines[line].Use)
                                           && FInvoice.Lines[line].FixedAssetId == 0);
    SetControlEnabled(ProductsButton, FCanEdit && PurchaseProductCatalog() && !FInvoice.Lines.isEmpty());
    for (QWidget* c : std::initializer_list<QWidget*>{PaymentDateEdit, PaymentAmountEdit, AddPaymentButton})
        SetControlEnabled(c, FCanEdit && stored);
    SetControlEnabled(DeletePaymentButton, FCanEdit && stored && GridFocusedRow(PaymentsView) >= 0);
    SetControlEnabled(LedgerButton, FCanEdit && stored && PurchaseLedgerSyncAvailable());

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

QString TfrmPurchase::UseText(const TPurchaseLine& line) const
{
    QString text = PurchaseLineUseCaption(line.Use);
    if (line.AddsToAssetValue())
        text += line.AssetPosition != 0 ? Format(QStringLiteral(" -> wartość poz. %d"), line.AssetPosition)
                                        : QStringLiteral(" -> wartość ŚT / WNiP");
    else if (!IsAssetLineUse(line.Use) && line.Use != pluNotCost)
        text += Format(QStringLiteral(" (KPiR %d)"), PurchaseCostKindColumn(line.CostKind));
    if (line.OwnSettlement) {
        const int v = VehicleIndexOf(FVehicles, line.VehicleId);
        text += Format(QStringLiteral("; VAT %d%%%s"), line.VatDeductionPercent,
                       v >= 0 ? QStringLiteral(", ") + FVehicles[v].Caption() : QString());
    }
    return text;
}

void TfrmPurchase::RefreshLines()
{
    const int focused = SelectedLine();
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (catalog)
        for (const TPurchaseLine& l : FInvoice.Lines)
            if (l.ProductId != 0 && IndexOfProduct(FProducts, l.ProductId) < 0) {
                FProducts = catalog->Products();
                break;
            }
    GridSetRowCount(LinesView, int(FInvoice.Lines.size()));
    for (int i = 0; i < FInvoice.Lines.size(); ++i) {
        const TPurchaseLine& l = FInvoice.Lines[i];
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
    UpdateControls();
}

void TfrmPurchase::RefreshSummary()
{
    const TPurchaseInvoice& inv = FInvoice;
    QString text = Format(QStringLiteral("Netto %s, VAT %s, brutto %s %s"), Amount(inv.TotalNet), Amount(inv.TotalVat),
                          Amount(inv.TotalGross), inv.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : inv.CurrencyCode);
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

// ---- vehicle and projects ----------------------------------------------------------------------

void TfrmPurchase::RefreshVehicleHint(const TPurchaseInvoice& invoice)
{
    FVehicleHint = {};
    if (invoice.VehicleId != 0 || FVehicles.isEmpty())
        return;
    const QString key =
        Format(QStringLiteral("%s|%d|%s"), invoice.SupplierTaxId.trimmed(), invoice.ContractorId,
               invoice.SupplierName.trimmed());
    if (key != FHintSupplierKey) {
        FHintSupplierKey = key;
        FHintSupplierVehicles = FRepository->SupplierVehicleIds(invoice);
    }
    const QString text = PurchaseVehicleSearchText(invoice, QString()) + QStringLiteral(" | ") + FHintXmlText;
    FVehicleHint = SuggestPurchaseVehicle(invoice, text, FVehicles, FHintSupplierVehicles);
}

void TfrmPurchase::RefreshVehicleInfo()
{
    const TPurchaseInvoice inv = EditedInvoice();
    TVehicle vehicle;
    const bool hasVehicle = FindPurchaseVehicle(inv, FVehicles, vehicle);
    RefreshVehicleHint(inv);
    const QString hintText = FVehicleHint.Text(FVehicles);
    const QString mileage = TPurchaseApproval::MileageWarning(FRepository, inv, FVehicles);
    SetControlVisible(VehicleInfoLabel, hasVehicle || !hintText.isEmpty() || !mileage.isEmpty());
    SetControlVisible(VehicleHintButton, FVehicleHint.Found());
    SetControlEnabled(VehicleHintButton, FVehicleHint.Found() && FCanEdit);
    QString text;
    if (!hasVehicle && !mileage.isEmpty()) {
        text = (hintText + u' ' + mileage).trimmed();
        SetControlVisible(VehicleFixButton, false);
    } else {
        const bool agrees = !hasVehicle || PurchaseDeductionMatchesVehicle(inv, vehicle);
        SetControlVisible(VehicleFixButton, !agrees);
        SetControlEnabled(VehicleFixButton, !agrees && FCanEdit);
        if (hasVehicle) {
            text = Format(QStringLiteral("Odliczenie VAT według pojazdu: %s. Wydatki na używanie w kosztach KPiR: %d%%."),
                          VehicleVatDeductionText(vehicle, inv.EventDate()),
                          VehicleCostLimitAt(vehicle, QDate()).PitPercent);
            if (!agrees)
                text += Format(QStringLiteral(" Na fakturze %d%% - niezgodne z pojazdem, popraw przed zapisem."),
                               inv.VatDeductionPercent);
            if (!mileage.isEmpty())
                text += u' ' + mileage;
        } else {
            text = hintText;
        }
    }
    VehicleInfoLabel->setText(text);
    VehicleInfoLabel->setToolTip(text);
}

void TfrmPurchase::MatchDeductionToVehicle()
{
    const TPurchaseInvoice inv = EditedInvoice();
    TVehicle vehicle;
    if (!FindPurchaseVehicle(inv, FVehicles, vehicle) || PurchaseDeductionMatchesVehicle(inv, vehicle))
        return;
    const bool loading = FLoading;
    FLoading = true;
    DeductionCombo->setCurrentIndex(DeductionIndex(PurchaseVehicleDeduction(inv, vehicle)));
    FLoading = loading;
    SetStatus(Format(QStringLiteral("Odliczenie VAT według pojazdu %s: %s. Ręcznie można wybrać tylko 0%% (faktura bez "
                                    "prawa do odliczenia)."),
                     vehicle.Caption(), VehicleVatDeductionText(vehicle, inv.EventDate())),
              false);
}

bool TfrmPurchase::SetDeductionFromVehicle()
{
    const TPurchaseInvoice inv = EditedInvoice();
    TVehicle vehicle;
    if (!FCanEdit || !FindPurchaseVehicle(inv, FVehicles, vehicle) || PurchaseDeductionMatchesVehicle(inv, vehicle))
        return false;
    MatchDeductionToVehicle();
    FInvoice = EditedInvoice();
    UpdateControls();
    RefreshSummary();
    return true;
}

bool TfrmPurchase::ApplyVehicleHint()
{
    if (!FCanEdit || !FVehicleHint.Found())
        return false;
    const TPurchaseVehicleHint hint = FVehicleHint;
    const int index = VehicleIndexOf(FVehicles, hint.VehicleId);
    if (index < 0)
        return false;
    VehicleCombo->setCurrentIndex(index + 1);
    const TVehicle& vehicle = FVehicles[index];
    SetStatus(Format(QStringLiteral("Ustawiono pojazd %s (%s). Odliczenie VAT: %d%% - %s."), vehicle.Caption(),
                     hint.Reason, FInvoice.VatDeductionPercent,
                     VehicleVatDeductionText(vehicle, FInvoice.EventDate())),
              false);
    return FInvoice.VehicleId == hint.VehicleId;
}

void TfrmPurchase::FillProjects()
{
    FProjects.clear();
    const bool loading = FLoading;
    FLoading = true;
    ProjectCombo->clear();
    ProjectCombo->addItem(QStringLiteral("(bez projektu)"));
    if (ProjectLinksAvailable()) {
        FProjects = ProjectChoices(FRepository->CompanyId(), FInvoice.ProjectIds());
        for (const TProjectChoice& p : FProjects)
            ProjectCombo->addItem(p.Caption());
    }
    const int index = FInvoice.ProjectId >= 1 ? ProjectChoiceIndexOf(FProjects, FInvoice.ProjectId) : -1;
    ProjectCombo->setCurrentIndex(index + 1);
    FLoading = loading;
}

QString TfrmPurchase::LineProjectText(int index) const
{
    if (!ProjectLinksAvailable())
        return QString();
    if (FInvoice.Lines[index].ProjectId == -1)
        return QStringLiteral("bez projektu");
    const int id = FInvoice.LineProjectId(index);
    if (id <= 0)
        return QString();
    const int found = ProjectChoiceIndexOf(FProjects, id);
    return found >= 0 ? FProjects[found].Caption() : Format(QStringLiteral("projekt %d"), id);
}

void TfrmPurchase::RefreshVatPeriods()
{
    const TPurchaseInvoice inv = EditedInvoice();
    try {
        FVatRules = FRepository->VatRules(inv);
    } catch (const EPurchaseError&) {
        FVatRules = {};
    } catch (const ECompanyError&) {
        FVatRules = {};
    }
    const TPurchaseDeductionWindow window = inv.DeductionWindow(FVatRules);
    if (!window.Earliest.isValid()) {
        FVatPeriodFirst = QDate();
        return;
    }
    const QDate first = window.Earliest;
    const int n = window.Latest.isValid()
                      ? (window.Latest.year() - first.year()) * 12 + window.Latest.month() - first.month()
                      : 0;
    int entry = 0;
    if (FInvoice.VatYear > 0 && FInvoice.VatMonth > 0)
        entry = (FInvoice.VatYear - first.year()) * 12 + FInvoice.VatMonth - first.month();
    if (VatPeriodCombo->currentIndex() > 0)
        entry = VatPeriodCombo->currentIndex();
    if (entry < 0 || entry > n)
        entry = 0;
    FVatPeriodFirst = first;
    const bool loading = FLoading;
    FLoading = true;
    VatPeriodCombo->clear();
    VatPeriodCombo->addItem(QStringLiteral("Domyślny: ") + MonthYearText(first.year(), first.month()));
    for (int i = 1; i <= n; ++i) {
        const QDate month = first.addMonths(i);
        VatPeriodCombo->addItem(MonthYearText(month.year(), month.month()));
    }
    VatPeriodCombo->setCurrentIndex(entry);
    FLoading = loading;
    VatPeriodInfoLabel->setText(inv.DeductionHint(FVatRules));
}

// ---- reactions ------------------------------------------------------------------------------------

void TfrmPurchase::EditorChanged(QWidget* control)
{
    if (FLoading)
        return;
    if (control == KindCombo && KindCombo->currentIndex() == InternalDocumentIndex())
        KsefMarkerCombo->setCurrentIndex(2);
    else if (control == TransactionCombo
             && IsGoodsImportTransaction(TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex()))))
        KsefMarkerCombo->setCurrentIndex(2);
    if (control == KindCombo && CashMethodCheck->isChecked() && KindCombo->currentIndex() > 6) {
        FLoading = true;
        CashMethodCheck->setChecked(false);
        FLoading = false;
    }
    if (control == KindCombo || control == CashMethodCheck || control == KsefMarkerCombo || control == TransactionCombo)
        SyncOtherDocument(control);
    if (control == VehicleCombo || control == DeductionCombo)
        MatchDeductionToVehicle();
    if (control == TransactionCombo) {
        for (TPurchaseLine& l : FInvoice.Lines)
            l.VatPln = Money();
        for (TPurchaseAmount& a : FInvoice.Amounts)
            a.VatPln = Money();
        SuggestRate(false);
    }
    if (control == CurrencyCombo)
        SuggestRate(true);
    if (control == RateEdit)
        FInvoice.ExchangeRateDate = QDate();
    FInvoice = EditedInvoice();
    if (control == KindCombo || control == CashMethodCheck || control == TransactionCombo) {
        RefreshVatPeriods();
        FInvoice = EditedInvoice();
    }
    if (control == ProjectCombo || control == TransactionCombo || control == CurrencyCombo || control == RateEdit)
        RefreshLines();
    UpdateControls();
    RefreshSummary();
}

void TfrmPurchase::SyncOtherDocument(QWidget* control)
{
    const bool goodsImport =
        IsGoodsImportTransaction(TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex())));
    if (control == KindCombo && KindCombo->currentIndex() == kOtherIndex && goodsImport) {
        FLoading = true;
        KindCombo->setCurrentIndex(0);
        FLoading = false;
        SetStatus(QStringLiteral("Import towarów - dokument celny ma w JPK oznaczenie DI z rodzaju transakcji. „Inny "
                                 "dokument” - najpierw zmień rodzaj transakcji."),
                  true);
        return;
    }
    if (control == KindCombo || control == CashMethodCheck)
        SetOtherDocument(KindCombo->currentIndex() == kOtherIndex);
    else if (FOtherDocument && goodsImport) {
        SetStatus(QStringLiteral("Import towarów - rodzaj „Faktura”, dokument celny ma w JPK oznaczenie DI z rodzaju "
                                 "transakcji."));
        SetOtherDocument(false);
    } else if (control != TransactionCombo)
        SetOtherDocument(EditedInvoice().IsOtherDocument());
    if (!FOtherDocument && EditedInvoice().IsOtherDocument()) {
        FLoading = true;
        KsefMarkerCombo->setCurrentIndex(1);
        FLoading = false;
    }
}

void TfrmPurchase::SetOtherDocument(bool on)
{
    if (on == FOtherDocument && !on)
        return;
    FLoading = true;
    if (on) {
        if (!FOtherDocument) {
            FKsefBeforeOther = KsefMarkerCombo->currentIndex() == 0 ? 0 : 1;
            FKsefNumberBeforeOther = FKsefBeforeOther == 0 ? KsefNumberEdit->text() : QString();
        }
        KindCombo->setCurrentIndex(kOtherIndex);
        CashMethodCheck->setChecked(false);
        CorrectedNumberEdit->clear();
        KsefMarkerCombo->setCurrentIndex(2);
        KsefNumberEdit->clear();
    } else {
        if (KindCombo->currentIndex() == kOtherIndex)
            KindCombo->setCurrentIndex(0);
        if (KindCombo->currentIndex() != InternalDocumentIndex()
            && !IsGoodsImportTransaction(TPurchaseTransaction(std::max(0, TransactionCombo->currentIndex())))) {
            KsefMarkerCombo->setCurrentIndex(FKsefBeforeOther);
            KsefNumberEdit->setText(FKsefNumberBeforeOther);
        }
    }
    FLoading = false;
    FOtherDocument = on;
    RefreshCaptions();
}

void TfrmPurchase::DateChanged()
{
    if (FLoading)
        return;
    MatchDeductionToVehicle();
    FInvoice = EditedInvoice();
    RefreshVatPeriods();
    RefreshSummary();
    if (SuggestRate(false)) {
        FInvoice = EditedInvoice();
        RefreshLines();
    }
    UpdateControls();
}

bool TfrmPurchase::SelectContractor(int index)
{
    if (index < 0 || index >= FContractors.size())
        return false;
    const TContractor& c = FContractors[index];
    const bool loading = FLoading;
    FLoading = true;
    ContractorCombo->setCurrentIndex(index + 1);
    SupplierNameEdit->setText(c.Name);
    SupplierCountryEdit->setText(c.TaxIdType == tiNip ? QStringLiteral("PL") : c.TaxIdCountry.toUpper());
    SupplierTaxIdEdit->setText(c.TaxId);
    FLoading = loading;
    FInvoice = EditedInvoice();
    return true;
}

void TfrmPurchase::ContractorChanged()
{
    if (FLoading)
        return;
    if (SelectContractor(ContractorCombo->currentIndex() - 1))
        SuggestTransaction();
    FInvoice = EditedInvoice();
    UpdateControls();
}

void TfrmPurchase::SupplierChanged()
{
    if (FLoading)
        return;
    FInvoice = EditedInvoice();
    if (!SuggestTransaction())
        RefreshSummary();
}

void TfrmPurchase::SupplierTaxIdChanged()
{
    if (FLoading || !FCanEdit)
        return;
    QString text = SupplierTaxIdEdit->text();
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    text = text.toUpper();
    const QString prefix = text.left(2);
    const bool letters = text.size() >= 4 && prefix[0] >= u'A' && prefix[0] <= u'Z' && prefix[1] >= u'A'
                         && prefix[1] <= u'Z';
    QString country;
    QString number;
    if (letters && prefix != QStringLiteral("PL") && IsViesCountry(prefix)) {
        country = prefix == QStringLiteral("EL") ? QStringLiteral("GR") : prefix;
        number = text.mid(2);
    } else if (prefix == QStringLiteral("PL") && text.size() == 12
               && QRegularExpression(QStringLiteral("^\\d{10}$")).match(text.mid(2)).hasMatch()) {
        country = QStringLiteral("PL");
        number = text.mid(2);
    } else {
        return;
    }
    FLoading = true;
    SupplierCountryEdit->setText(country);
    SupplierTaxIdEdit->setText(number);
    FLoading = false;
    SupplierChanged();
}

bool TfrmPurchase::SuggestTransaction()
{
    FInvoice = EditedInvoice();
    const TPurchaseTransaction suggested = FInvoice.SuggestedTransaction();
    if (!FCanEdit || FInvoice.Transaction != ptrDomestic || suggested == ptrDomestic)
        return false;
    FLoading = true;
    TransactionCombo->setCurrentIndex(int(suggested));
    FLoading = false;
    for (TPurchaseLine& l : FInvoice.Lines)
        l.VatPln = Money();
    for (TPurchaseAmount& a : FInvoice.Amounts)
        a.VatPln = Money();
    FInvoice = EditedInvoice();
    RefreshVatPeriods();
    FInvoice = EditedInvoice();
    RefreshLines();
    SetStatus(Format(QStringLiteral("Dostawca z zagranicy - rodzaj transakcji: %s (VAT nalicza nabywca; zmień, jeśli "
                                    "inny)."),
                     PurchaseTransactionCaption(suggested)));
    return true;
}

bool TfrmPurchase::SuggestRate(bool force)
{
    // The session has no exchange-rate service for this window yet: the rate is typed by hand.
    Q_UNUSED(force);
    return false;
}

bool TfrmPurchase::AddSupplierToContractors()
{
    if (!FCanEdit || !FContractorCreator)
        return false;
    FInvoice = EditedInvoice();
    if (FInvoice.SupplierName.isEmpty()) {
        SetStatus(QStringLiteral("Wpisz nazwę dostawcy - dopiero wtedy można go dodać do kartoteki."), true);
        return false;
    }
    auto key = [](QString id) {
        id.remove(QRegularExpression(QStringLiteral("\\s")));
        id = id.toUpper().remove(u'-');
        if (id.startsWith(QStringLiteral("PL")))
            id = id.mid(2);
        return id;
    };
    const QString k = key(FInvoice.SupplierTaxId);
    if (!k.isEmpty())
        for (int i = 0; i < FContractors.size(); ++i)
            if (key(FContractors[i].TaxId) == k) {
                SelectContractor(i);
                UpdateControls();
                SetStatus(Format(QStringLiteral("Dostawca %s jest już w kartotece kontrahentów - wybrano go na fakturze."),
                                 FContractors[i].Name));
                return true;
            }
    TContractor contractor = ContractorFromPurchase(*FRepository, FInvoice);
    if (!FContractorCreator(contractor) || contractor.Id == 0) {
        UpdateControls();
        return false;
    }
    FContractors.append(contractor);
    FLoading = true;
    ContractorCombo->addItem(contractor.Caption());
    FLoading = false;
    SelectContractor(int(FContractors.size()) - 1);
    UpdateControls();
    SetStatus(Format(QStringLiteral("Dodano %s do kartoteki kontrahentów%s i wybrano na fakturze - zapisz fakturę."),
                     contractor.Name,
                     contractor.BankAccounts.isEmpty()
                         ? QString()
                         : Format(QStringLiteral(" (rachunki bankowe: %d)"), int(contractor.BankAccounts.size()))));
    return true;
}

void TfrmPurchase::SetContractorCreator(TPurchaseContractorFunc creator)
{
    FContractorCreator = std::move(creator);
    UpdateControls();
}

void TfrmPurchase::SetAssetCardCreator(TPurchaseAssetCardFunc creator)
{
    FAssetCardCreator = std::move(creator);
    UpdateControls();
}

void TfrmPurchase::SetSupplierCheck(TPurchaseSupplierCheckFunc check)
{
    FSupplierCheck = std::move(check);
    RunSupplierCheck();
}

void TfrmPurchase::RunSupplierCheck()
{
    QString text;
    if (FSupplierCheck && FInvoice.Id != 0) {
        try {
            text = FSupplierCheck(FInvoice);
        } catch (const std::exception& e) {
            text = QStringLiteral("Sprawdzenie dostawcy: ") + ExceptionText(e);
        }
    }
    const QString shown = text.isEmpty() ? QString() : QStringLiteral("Dostawca: ") + text;
    SupplierCheckLabel->setText(shown);
    SupplierCheckLabel->setToolTip(shown);
    const QColor color = text.startsWith(QStringLiteral("UWAGA")) ? ThemeErrorColor() : ThemeTextColor();
    SupplierCheckLabel->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void TfrmPurchase::AddStatus(const QString& text, bool isWarning)
{
    const QString added = text.trimmed();
    if (added.isEmpty())
        return;
    const QString current = StatusText().trimmed();
    SetStatus(current.isEmpty() ? added : current + u' ' + added, isWarning || StatusIsError());
}

// ---- lines ----------------------------------------------------------------------------------------

int TfrmPurchase::SelectedLine() const
{
    const int row = GridFocusedRow(LinesView);
    if (row < 0 || row >= FInvoice.Lines.size())
        return -1;
    return row;
}

void TfrmPurchase::FocusLine(int index)
{
    if (index >= 0 && index < FInvoice.Lines.size())
        GridFocusRecord(LinesView, index);
    UpdateControls();
}

bool TfrmPurchase::RunLineEditor(TPurchaseLine& line) { return FLineEditor && FLineEditor(line, FInvoice); }

bool TfrmPurchase::Ask(const QString& text, const QString& title, const QString& yes)
{
    if (FConfirm)
        return FConfirm(text, title, yes);
    return AskConfirmation(text, title, false, yes);
}

bool TfrmPurchase::AddLine()
{
    if (!FCanEdit)
        return false;
    FInvoice = EditedInvoice();
    const TPurchaseLineUse use = FInvoice.CostKind == pckGoods ? pluGoods : pluCost;
    TPurchaseLine line = NewPurchaseLine(QString(), QStringLiteral("23"), Money(), Money(), use);
    line.CostKind = DefaultCostKind(use, FInvoice.CostKind);
    line.Position = NextPurchaseLinePosition(FInvoice.Lines);
    if (!RunLineEditor(line))
        return false;
    const int index = int(FInvoice.Lines.size());
    FInvoice.InsertLine(index, line);
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    FocusLine(index);
    return true;
}

bool TfrmPurchase::EditLine(int index)
{
    if (index < 0 || index >= FInvoice.Lines.size())
        return false;
    FInvoice = EditedInvoice();
    TPurchaseLine line = FInvoice.Lines[index];
    if (!RunLineEditor(line) || !FCanEdit)
        return false;
    FInvoice.Lines[index] = line;
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    FocusLine(index);
    if (line.FixedAssetId != 0)
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono kartę nr %d - zmiana pozycji nie zmienia karty (popraw "
                                        "wartość w karcie środka trwałego)."),
                         line.Position, line.FixedAssetId));
    return true;
}

bool TfrmPurchase::DeleteLine(int index)
{
    if (!FCanEdit || index < 0 || index >= FInvoice.Lines.size())
        return false;
    const TPurchaseLine& line = FInvoice.Lines[index];
    if (line.FixedAssetId != 0) {
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono kartę środka trwałego nr %d - usuń najpierw kartę."),
                         line.Position, line.FixedAssetId),
                  true);
        return false;
    }
    FInvoice = EditedInvoice();
    FInvoice.DeleteLine(index);
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    return true;
}

bool TfrmPurchase::SplitLine(int index)
{
    if (!FCanEdit || index < 0 || index >= FInvoice.Lines.size())
        return false;
    FInvoice = EditedInvoice();
    const TPurchaseLine line = FInvoice.Lines[index];
    TPurchaseLine part = line;
    part.Id = 0;
    part.Position = 0;
    part.Quantity = 0;
    part.FixedAssetId = 0;
    part.ProductId = 0;
    auto half = [](Money amount) { return AllocateProportionally(amount, {Money::FromInt(1), Money::FromInt(1)}).value(1); };
    part.Net = half(line.Net);
    part.Vat = half(line.Vat);
    part.VatPln = half(line.VatPln);
    if (!RunLineEditor(part))
        return false;
    try {
        FInvoice.SplitLine(index, part);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    NormalizePurchaseInvoice(FInvoice);
    RefreshLines();
    FocusLine(index + 1);
    SetStatus(Format(QStringLiteral("Wydzielono z pozycji %d część %s (%s) jako pozycję %d."), line.Position,
                     Amount(part.Net), PurchaseLineUseCaption(part.Use), line.Position + 1));
    return true;
}

bool TfrmPurchase::CreateAssetCard(int index)
{
    if (!FCanEdit || !FAssetCardCreator || index < 0 || index >= FInvoice.Lines.size())
        return false;
    const TPurchaseLine line = FInvoice.Lines[index];
    if (!IsAssetLineUse(line.Use)) {
        SetStatus(QStringLiteral("Kartę tworzy się z pozycji o przeznaczeniu „środek trwały” albo „wartość "
                                 "niematerialna i prawna”."),
                  true);
        return false;
    }
    if (line.FixedAssetId != 0) {
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono już kartę nr %d."), line.Position, line.FixedAssetId),
                  true);
        return false;
    }
    // A card made earlier whose link was refused: a second one would be a duplicate.
    if (FUnlinkedCards.contains(line.Position)) {
        SetStatus(Format(QStringLiteral("Z pozycji %d utworzono już kartę nr %d."), line.Position,
                         FUnlinkedCards.value(line.Position)),
                  true);
        return false;
    }
    if (FInvoice.Id == 0 || FInvoice.State != pstApproved) {
        SetStatus(QStringLiteral("Najpierw zatwierdź i zapisz fakturę - karta powstaje z zapisanej faktury."), true);
        return false;
    }
    if (!Save())
        return false;
    int cardId = 0;
    if (!FAssetCardCreator(FInvoice, index, cardId) || cardId == 0)
        return false;
    try {
        FUnlinkedCards.insert(line.Position, cardId);
        FRepository->SetLineFixedAsset(FInvoice.Id, line.Position, cardId, FLogin);
        FUnlinkedCards.remove(line.Position);
        FInvoice = FRepository->Load(FInvoice.Id);
        FInvoice.ConvertAmountsToLines();
        NormalizePurchaseInvoice(FInvoice);
        LoadControls();
        FocusLine(index);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    SetStatus(Format(QStringLiteral("Utworzono kartę nr %d z pozycji %d (%s) - wartość początkowa %s zł."), cardId,
                     line.Position, line.Name, Amount(FInvoice.AssetLineValue(index))));
    return true;
}

TPurchaseProductCandidates TfrmPurchase::LinkLinesToProducts()
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (!FCanEdit || !catalog)
        return {};
    FInvoice = EditedInvoice();
    FProducts = catalog->Products();
    const int linked = LinkPurchaseLinesToProducts(FInvoice, FProducts, FRepository->SupplierProductLinks(FInvoice));
    RefreshLines();
    TPurchaseProductCandidates candidates = PurchaseProductCandidates({FInvoice}, FProducts);
    const QString linkText =
        linked >= 1 ? Format(QStringLiteral(" Powiązano z kartoteką pozycji: %d - zapisz fakturę, żeby zapamiętać "
                                            "powiązanie."),
                             linked)
                    : QString();
    if (candidates.isEmpty()) {
        SetStatus(QStringLiteral("Pozycje towarów i usług są już w kartotece (środki trwałe i WNiP - poza kartoteką).")
                  + linkText);
    } else if (!catalog->CanAdd()) {
        SetStatus(Format(QStringLiteral("Pozycji spoza kartoteki: %d - brak prawa dodawania do kartoteki towarów i "
                                        "usług."),
                         int(candidates.size()))
                      + linkText,
                  true);
        candidates.clear();
    }
    return candidates;
}

bool TfrmPurchase::AddLinesToProducts(const TPurchaseProductCandidates& candidates)
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (!FCanEdit || !catalog || candidates.isEmpty())
        return false;
    TPurchaseInvoices invoices{FInvoice};
    const TPurchaseProductsResult result = AddPurchaseProducts(catalog.get(), invoices, candidates, FProducts);
    FInvoice = invoices[0];
    RefreshLines();
    QString status = Format(QStringLiteral("Dodano do kartoteki pozycji: %d, powiązano pozycji faktury: %d - zapisz "
                                           "fakturę, żeby zapamiętać powiązanie."),
                            int(result.Added.size()), result.Linked);
    if (!result.Errors.isEmpty())
        status += QStringLiteral(" Nie dodano: ") + result.Errors.join(QStringLiteral("; ")) + u'.';
    SetStatus(status, !result.Errors.isEmpty());
    return !result.Added.empty();
}

// ---- payments and attachments ------------------------------------------------------------------------

bool TfrmPurchase::AddPayment(const QDate& date, Money amount)
{
    if (!FCanEdit || FInvoice.Id == 0)
        return false;
    TPurchasePayment payment;
    payment.PurchaseId = FInvoice.Id;
    payment.PaymentDate = date;
    payment.Amount = amount;
    payment.PaymentForm = FInvoice.PaymentForm;
    try {
        FRepository->AddPayment(payment, FLogin);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    RefreshPayments();
    RefreshSummary();
    SetStatus(Format(QStringLiteral("Zapisano zapłatę %s z dnia %s."), Amount(amount), DateText(date)));
    return true;
}

bool TfrmPurchase::DeleteSelectedPayment()
{
    const int row = GridFocusedRow(PaymentsView);
    if (!FCanEdit || FInvoice.Id == 0 || row < 0 || row >= FPayments.size())
        return false;
    try {
        FRepository->DeletePayment(FPayments[row].Id, FLogin);
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    RefreshPayments();
    RefreshSummary();
    return true;
}

bool TfrmPurchase::OpenAttachments()
{
    if (FInvoice.Id == 0)
        return false;
    TfrmPurchaseAttachments::Execute(FRepository, FInvoice.Id, FInvoice.Number, FLogin, FCanEdit);
    return true;
}

// ---- saving --------------------------------------------------------------------------------------------

bool TfrmPurchase::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - faktura tylko do podglądu."), true);
        return false;
    }
    TPurchaseInvoice doc = EditedInvoice();
    const TPurchaseVehicleCheck check = TPurchaseApproval::CheckVehicle(FRepository, doc, FVehicles);
    if (!check.Error.isEmpty()) {
        SetStatus(check.Error, true);
        return false;
    }
    const bool cardDue = doc.PaymentForm == pfCard && (FInvoice.Id == 0 || FInvoice.PaymentForm != pfCard);
    const bool debitDue = FInvoice.Id == 0 || FInvoice.VehicleId != doc.VehicleId || FInvoice.DueDate != doc.DueDate;
    const bool notify = FRepository->NotifyChanges();
    QString revertText;
    QString correctionsText;
    QString cardText;
    QString debitText;
    try {
        TPurchaseInvoice stored;
        const bool hasStored = doc.Id != 0 && FRepository->FindById(doc.Id, stored);
        const bool withdrawing = hasStored && stored.State == pstApproved && doc.State != pstApproved
                                 && !stored.Rejected && !stored.PreviousProgram;
        const bool approving = doc.State == pstApproved && !doc.Rejected && !doc.PreviousProgram
                               && !(hasStored && stored.State == pstApproved);
        QStringList notes;
        if (withdrawing) {
            QStringList warnings;
            const QStringList removed = TPurchaseApproval::RevertApproval(FRepository, doc, FLogin, warnings);
            if (!removed.isEmpty())
                revertText = QStringLiteral(" Cofnięto zatwierdzenie - usunięto wpisy: ") + removed.join(QStringLiteral("; "))
                             + u'.';
            notes << warnings;
        } else {
            FRepository->Save(doc, FLogin);
            notes << FRepository->CorrectionNotes();
        }
        FInvoice = FRepository->Load(doc.Id);
        if (approving)
            FRepository->SetNotifyChanges(false);
        if (cardDue && FInvoice.PaidAmount == Money() && FInvoice.TotalGross != Money()) {
            TPurchasePayment payment;
            payment.PurchaseId = FInvoice.Id;
            payment.PaymentDate = FInvoice.PurchaseDate.isValid() ? FInvoice.PurchaseDate : FInvoice.IssueDate;
            payment.Amount = FInvoice.TotalGross;
            payment.PaymentForm = pfCard;
            payment.Notes = QStringLiteral("Płatność kartą - zapłata w dniu zakupu");
            try {
                FRepository->AddPayment(payment, FLogin);
                notes << FRepository->CorrectionNotes();
                FInvoice = FRepository->Load(FInvoice.Id);
                cardText = Format(QStringLiteral(" Płatność kartą - zapisano zapłatę z dnia %s."),
                                  DateText(payment.PaymentDate));
            } catch (const EPurchaseError& e) {
                cardText = QStringLiteral(" Zapłaty kartą nie zapisano: ") + ExceptionText(e);
            } catch (const ECompanyError& e) {
                cardText = QStringLiteral(" Zapłaty kartą nie zapisano: ") + ExceptionText(e);
            }
        }
        TPurchasePayment debit;
        if (debitDue && DirectDebitPayment(FInvoice, FVehicles, debit)) {
            try {
                FRepository->AddPayment(debit, FLogin);
                notes << FRepository->CorrectionNotes();
                FInvoice = FRepository->Load(FInvoice.Id);
                debitText = Format(QStringLiteral(" Polecenie zapłaty - zapisano zapłatę z dnia %s."),
                                   DateText(debit.PaymentDate));
            } catch (const EPurchaseError& e) {
                debitText = QStringLiteral(" Zapłaty z polecenia zapłaty nie zapisano: ") + ExceptionText(e);
            } catch (const ECompanyError& e) {
                debitText = QStringLiteral(" Zapłaty z polecenia zapłaty nie zapisano: ") + ExceptionText(e);
            }
        }
        FRepository->SetNotifyChanges(notify);
        if (approving)
            notes << TPurchaseApproval::ApprovalCorrections(FRepository, FInvoice, FLogin);
        for (const QString& note : notes)
            correctionsText += u' ' + note;
        FTitleNumber = FInvoice.Number;
        FInvoice.ConvertAmountsToLines();
        NormalizePurchaseInvoice(FInvoice);
        LoadControls();
        RunSupplierCheck();
    } catch (const EPurchaseError& e) {
        FRepository->SetNotifyChanges(notify);
        SetStatus(ExceptionText(e), true);
        return false;
    } catch (const ECompanyError& e) {
        FRepository->SetNotifyChanges(notify);
        SetStatus(ExceptionText(e), true);
        return false;
    } catch (...) {
        FRepository->SetNotifyChanges(notify);
        throw;
    }
    QString status = Format(FOtherDocument ? QStringLiteral("Zapisano dokument %s.") : QStringLiteral("Zapisano fakturę %s."),
                            FInvoice.Number)
                     + revertText + correctionsText + cardText + debitText;
    if (!check.Warning.isEmpty())
        status += QStringLiteral(" Uwaga: ") + check.Warning;
    SetStatus(status, !check.Warning.isEmpty() || !correctionsText.isEmpty());
    return true;
}

bool TfrmPurchase::UpdateLedger(bool confirm)
{
    if (!PurchaseLedgerSyncAvailable()) {
        SetStatus(QStringLiteral("W programie nie ma KPiR - nie ma czego aktualizować."), true);
        return false;
    }
    if (FInvoice.Id == 0) {
        SetStatus(QStringLiteral("Najpierw zapisz fakturę."), true);
        return false;
    }
    if (!Save())
        return false;
    try {
        std::shared_ptr<IPurchaseLedgerSync> sync = CreatePurchaseLedgerSync(FRepository->Connection());
        if (!sync->SchemaExists()) {
            SetStatus(QStringLiteral("W bazie nie ma KPiR - nie ma czego aktualizować."), true);
            return false;
        }
        const TPurchaseLedgerPreview preview = sync->Prepare(FInvoice);
        if (!preview.Message.isEmpty()) {
            SetStatus(preview.Message, true);
            return false;
        }
        if (!preview.Changed) {
            SetStatus(Format(QStringLiteral("Zapis KPiR %s jest zgodny z fakturą."), preview.EntryText));
            return true;
        }
        if (confirm
            && !Ask(Format(QStringLiteral("Zaktualizować zapis KPiR %s według faktury %s?\r\n\r\n%s\r\n\r\nUwagi zapisu: %s"),
                           preview.EntryText, FInvoice.Number, preview.ChangesText, preview.Notes),
                    QStringLiteral("Aktualizuj KPiR"), QStringLiteral("Aktualizuj")))
            return false;
        sync->Apply(FLogin);
        SetStatus(Format(QStringLiteral("Zaktualizowano zapis KPiR %s: %s."), preview.EntryText, preview.ChangesText));
        return true;
    } catch (const EPurchaseLinkError& e) {
        SetStatus(ExceptionText(e), true);
    } catch (const ECompanyError& e) {
        SetStatus(ExceptionText(e), true);
    }
    return false;
}

} // namespace vendaro
