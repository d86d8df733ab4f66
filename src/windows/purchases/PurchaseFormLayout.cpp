// The purchase editor's controls: the document and supplier groups, the tabs
// of lines, rates, settlement and payments, the footer, and their signals.
#include "windows/purchases/PurchaseForm.h"

#include "base/Format.h"
#include "purchases/products/PurchaseProducts.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/purchases/PurchaseFormInternal.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

using namespace purchaseform;

namespace {

// Becomes the item list of CurrencyCombo in this order, with PLN at entry 0. The item texts are
// the currency codes themselves, so an entry can be matched by its text and the order can change
// without touching stored codes.
const QStringList kCurrencies = {QStringLiteral("PLN"), QStringLiteral("EUR"), QStringLiteral("USD"),
                                 QStringLiteral("GBP"), QStringLiteral("CHF"), QStringLiteral("CZK"),
                                 QStringLiteral("SEK"), QStringLiteral("NOK"), QStringLiteral("DKK"),
                                 QStringLiteral("UAH"), QStringLiteral("JPY"), QStringLiteral("CAD"),
                                 QStringLiteral("AUD")};

} // namespace

// ---- layout ------------------------------------------------------------------------------

void TfrmPurchase::BuildLayout()
{
    // Needs FContractors and FVehicles filled beforehand: the supplier group and the settlement
    // tab copy their captions into combos while building. A contractor or vehicle added to those
    // lists later does not appear in its combo by itself.
    resize(1040, 740);
    TAppGroup* top = AddPanel("pnlTop", Body(), ldHorizontal);
    BuildDocumentGroup(AddGroup("grpDocument", top, QStringLiteral("Dokument")));
    BuildSupplierGroup(AddGroup("grpSupplier", top, QStringLiteral("Dostawca")));
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    Tabs = tabs->Tabs();
    // Each of the four calls adds one page to the tabbed group, so their order is the order of the
    // tabs: lines, rates, settlement, payments.
    BuildLinesTab(tabs);
    BuildRatesTab(tabs);
    BuildSettlementTab(tabs);
    BuildPaymentsTab(tabs);
    BuildFooter();
    // Has to come last, because it dereferences controls from all the groups and their pointers
    // are null until the matching Build method has run. It also keeps the filling of the combos
    // above from triggering the change handlers.
    ConnectEditors();
}

void TfrmPurchase::BuildDocumentGroup(TAppGroup* doc)
{
    QStringList kinds;
    // Entry k is the TInvoiceKind with value k, so for these seven kinds the combo index and the
    // enum value are the same number.
    for (int k = 0; k <= 6; ++k)
        kinds << InvoiceKindName(TInvoiceKind(k));
    // These four entries take the places after the seven kinds: 7 and 8 for the flat-rate farmer
    // invoice and its correction, 9 for the internal document, 10 for the other document. The
    // fixed index functions of TfrmPurchase and kOtherIndex repeat the numbers, so a new entry in
    // between means changing them as well.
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
    // Qt shows this text in place of a date while the field holds its minimum date. A purchase
    // date left out therefore reads as "same as the issue date" and not as some real day.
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
    // The entries are addressed by position: 0 is a document with a KSeF number, 1 one outside
    // KSeF, 2 a document that is not an invoice.
    KsefMarkerCombo = AddCombo("KsefMarkerCombo", row, QStringLiteral("KSeF:"),
                               {QStringLiteral("KSeF"), QStringLiteral("bez KSeF"), QStringLiteral("inny dokument")},
                               110);
    KsefNumberEdit = AddText("KsefNumberEdit", row, QStringLiteral("Numer KSeF:"), 35, 290);
}

void TfrmPurchase::BuildSupplierGroup(TAppGroup* sup)
{
    // Entry 0 stands for a supplier outside the register, so contractor i of FContractors sits at
    // entry i + 1: the first contractor is entry 1. Code that turns the combo index into a
    // contractor has to subtract one and treat 0 as "none".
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
    // The entry index equals the TPurchaseTransaction value. The loop ends at ptrGoodsImport, so a
    // transaction type declared after it would get no entry until this bound is moved.
    for (int t = 0; t <= int(ptrGoodsImport); ++t)
        transactions << PurchaseTransactionCaption(TPurchaseTransaction(t));
    TransactionCombo = AddCombo("TransactionCombo", sup, QStringLiteral("Transakcja:"), transactions, 330);
    TransactionHintLabel = AddLabel("TransactionHintLabel", sup, QString(), true);
    TransactionHintLabel->setWordWrap(true);
    TransactionHintLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Starts hidden because it has no text yet; the red colour is reserved for a hint that is
    // actually there.
    SetControlVisible(TransactionHintLabel, false);
}

void TfrmPurchase::BuildLinesTab(TAppGroup* tabs)
{
    TAppGroup* lines = AddGroup("tabLines", tabs, QStringLiteral("Pozycje faktury"));
    // Kept because Tabs gives access to pages by position, while this pointer still finds the
    // lines page if the tabs are reordered.
    FLinesPage = lines;
    TAppGroup* row = AddPanel(lines, ldHorizontal);
    // AddLine takes no index because a new line goes to the end. The edit, split and asset card
    // buttons pass SelectedLine() at the moment of the click, and the commands themselves turn
    // down the -1 of an empty selection.
    AddLineButton = AddButton("AddLineButton", row, QStringLiteral("Dodaj"), aiAdd, [this] { AddLine(); });
    EditLineButton = AddButton("EditLineButton", row, QStringLiteral("Edytuj"), aiEdit,
                               [this] { EditLine(SelectedLine()); });
    // The question is asked here and not in DeleteLine, so code calling DeleteLine directly
    // deletes without asking. A line that already has an asset card is still refused by DeleteLine
    // after the user has agreed.
    DeleteLineButton = AddButton("DeleteLineButton", row, QStringLiteral("Usuń"), aiDelete, [this] {
        const int index = SelectedLine();
        // This check has to precede the access to Lines below, since SelectedLine() gives -1 when
        // no line is focused.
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
    // Works in two steps. LinkLinesToProducts first links the lines whose product is already known
    // and returns the rest; the user is then asked about that rest, and a yes passes the same list
    // to AddLinesToProducts. Declining keeps the links made in the first step.
    ProductsButton = AddButton("ProductsButton", row, QStringLiteral("Pozycje do kartoteki"), aiProduct, [this] {
        const TPurchaseProductCandidates candidates = LinkLinesToProducts();
        // An empty list covers several cases: no edit rights, no catalogue, no right to add
        // products, or nothing left to add. Where there is something to explain,
        // LinkLinesToProducts has already set the status, so no question follows.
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
    // The last argument hides a column. This one stays out of sight, and the same argument below
    // drops Projekt without the projects module and Kartoteka without a product catalogue. Hidden
    // columns are still created, so the column positions stay the same in each case.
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
    // Opens the focused line and ignores the index the signal carries; a double click moves the
    // focus to the clicked row first, so both mean the same line.
    connect(LinesView, &QAbstractItemView::doubleClicked, this, [this] { EditLine(SelectedLine()); });
    // Lets eventFilter see the events of the grid before the grid handles them. The filter sits on
    // the view itself, which receives the key presses; mouse events go to its viewport and do not
    // pass through here.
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
    // The captions are plain char literals and one of them holds a Polish letter, so they are
    // converted with fromUtf8; a Latin-1 conversion would garble "zł".
    for (const char* caption : {"Netto", "VAT", "VAT w zł"})
        GridSetColumnFormat(GridAddColumn(AmountsView, QString::fromUtf8(caption), gvtCurrency, 100, false),
                            QStringLiteral(",0.00"));
    GridAddColumn(AmountsView, QStringLiteral("Środek trwały (K_40)"), gvtString, 130, false);
}

void TfrmPurchase::BuildSettlementTab(TAppGroup* tabs)
{
    TAppGroup* settle = AddGroup("tabSettlement", tabs, QStringLiteral("Rozliczenie"));
    TAppGroup* row = AddPanel(settle, ldHorizontal);
    // DeductionIndex returns positions in this list. For a document with 50% it gives 1, the
    // mixed-use car entry, so reordering the entries here means changing that function too.
    DeductionCombo = AddCombo("DeductionCombo", row, QStringLiteral("Odliczenie VAT:"),
                              {QStringLiteral("100%"), QStringLiteral("50% (samochód osobowy - użytek mieszany)"),
                               QStringLiteral("0%")},
                              260);
    // Created without entries, since the periods on offer depend on the document, which is not
    // loaded into the controls yet.
    VatPeriodCombo = AddCombo("VatPeriodCombo", row, QStringLiteral("Okres odliczenia:"), {}, 180);
    row->BoxLayout()->addStretch(1);
    VatPeriodInfoLabel = AddLabel("VatPeriodInfoLabel", settle, QString(), true);
    // Payment terms below the deduction: in one row they do not fit a full HD
    // screen at 150 %.
    row = AddPanel(settle, ldHorizontal);
    DueDateEdit = AddDate("DueDateEdit", row, QStringLiteral("Termin płatności:"));
    // The extra first entry means "not given", so a payment form f sits at entry f - pfCash + 1:
    // pfCash is entry 1 and the form after it entry 2. The loop includes pfMobile and relies on
    // the forms between the two having consecutive values.
    QStringList forms{QStringLiteral("(nie podano)")};
    for (int f = int(pfCash); f <= int(pfMobile); ++f)
        forms << PaymentFormName(TPaymentForm(f));
    PaymentFormCombo = AddCombo("PaymentFormCombo", row, QStringLiteral("Forma:"), forms, 140);
    row->BoxLayout()->addStretch(1);
    row = AddPanel(settle, ldHorizontal);
    QStringList costKinds;
    // The entry index equals the TPurchaseCostKind value. The choice here is the default for lines
    // added later: AddLine derives the use and the cost kind of a new line from it.
    for (int k = 0; k < PurchaseCostKindCount; ++k)
        costKinds << PurchaseCostKindCaption(TPurchaseCostKind(k));
    CostKindCombo = AddCombo("CostKindCombo", row, QStringLiteral("Kolumna KPiR (domyślna nowych pozycji):"), costKinds,
                             200);
    // Entry 0 means no vehicle, so vehicle i of FVehicles is at entry i + 1, the same shift as in
    // the contractor combo.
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
    // The label and both buttons have something to say or do only once a vehicle or a vehicle hint
    // is known, so the row starts out empty.
    SetControlVisible(VehicleInfoLabel, false);
    SetControlVisible(VehicleFixButton, false);
    SetControlVisible(VehicleHintButton, false);
    TAppGroup* projectRow = AddPanel("pnlProject", settle, ldHorizontal);
    // Points at the panel holding the project, the markup check box and the markup field, so one
    // call shows or hides all three together.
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
    // Hidden. Deleting a payment doesn't read it but takes the Id from FPayments at the focused
    // row, so the grid rows and that list must stay in the same order.
    GridAddColumn(PaymentsView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddDateColumn(PaymentsView, QStringLiteral("Data"), 80);
    GridSetColumnFormat(GridAddColumn(PaymentsView, QStringLiteral("Kwota"), gvtCurrency, 100, false),
                        QStringLiteral(",0.00"));
    GridAddColumn(PaymentsView, QStringLiteral("Forma"), gvtString, 90, false);
    TAppGroup* payPanel = AddPanel("pnlPayment", pays);
    PaymentDateEdit = AddDate("PaymentDateEdit", payPanel, QStringLiteral("Data:"));
    PaymentAmountEdit = AddNumber("PaymentAmountEdit", payPanel, QStringLiteral("Kwota:"), 2, 110);
    // The date and amount are read inside the handler, at the click; reading them while building
    // would fix the initial values.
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
    // Lifts any upper limit on the width, without which the expanding policy below could not use
    // the free room. The vertical policy is read back and kept, so the height of the footer does
    // not change.
    SummaryLabel->setMaximumWidth(QWIDGETSIZE_MAX);
    SummaryLabel->setSizePolicy(QSizePolicy::Expanding, SummaryLabel->sizePolicy().verticalPolicy());
    AttachmentsButton = AddFooterButton("AttachmentsButton", QStringLiteral("Załączniki"), aiFolder,
                                        [this] { OpenAttachments(); });
    AttachmentsButton->setToolTip(QStringLiteral("Pliki dołączone do faktury (np. polisa) - dodawanie, otwieranie, zapis"));
    // Passes true for confirm, so the button path asks for confirmation; other callers can pass
    // false.
    LedgerButton = AddFooterButton("LedgerButton", QStringLiteral("Aktualizuj KPiR"), aiRefresh,
                                   [this] { UpdateLedger(true); });
    LedgerButton->setToolTip(QStringLiteral(
        "Zapisuje fakturę i aktualizuje jej zapis w KPiR (kwoty kosztów według faktury, np. składników polisy) - także "
        "zapis z poprzedniego programu o tym samym numerze dowodu"));
    // The window closes with mrOk only after a successful Save. When saving fails it stays open
    // with the edits intact, so the user can correct the document and try again.
    SaveButton = AddFooterButton("SaveButton", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    // Has no handler of its own; the mrCancel result closes the window without calling Save.
    // Payments added or deleted before that stay as they are, because they were written at once.
    AddFooterButton("CloseButton", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
}

void TfrmPurchase::ConnectEditors()
{
    // currentIndexChanged also fires when code changes the selection, not just the user, so
    // EditorChanged has to cope with calls made while the controls are being loaded. The combo is
    // captured by value to tell the handler which control changed. ContractorCombo is left out
    // because it has a handler of its own below.
    for (QComboBox* combo : {KindCombo, KsefMarkerCombo, TransactionCombo, CurrencyCombo, DeductionCombo,
                             VatPeriodCombo, CostKindCombo, VehicleCombo, PaymentFormCombo, ProjectCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChanged(combo); });
    connect(CashMethodCheck, &QCheckBox::toggled, this, [this] { EditorChanged(CashMethodCheck); });
    connect(OwnMarkupCheck, &QCheckBox::toggled, this, [this] { EditorChanged(OwnMarkupCheck); });
    connect(MarkupEdit, &TAppNumberEdit::ValueChanged, this, [this] { EditorChanged(MarkupEdit); });
    connect(RateEdit, &TAppNumberEdit::ValueChanged, this, [this] { EditorChanged(RateEdit); });
    // The three dates share one handler without telling it which of them changed, so DateChanged
    // has to work from the state of all three.
    for (TAppDateEdit* date : {IssueDateEdit, PurchaseDateEdit, ReceiptDateEdit})
        connect(date, &QDateEdit::dateChanged, this, [this] { DateChanged(); });
    // editingFinished comes on Enter or when the field loses focus, so a half-typed country code
    // does not start the supplier handling.
    connect(SupplierCountryEdit, &QLineEdit::editingFinished, this, [this] { SupplierChanged(); });
    // textEdited reacts to typing but not to setText, so filling in the number from code does not
    // run this handler. KsefNumberEdit below uses textChanged, which reports both.
    connect(SupplierTaxIdEdit, &QLineEdit::textEdited, this, [this] { SupplierTaxIdChanged(); });
    connect(ContractorCombo, &QComboBox::currentIndexChanged, this, [this] { ContractorChanged(); });
    connect(KsefNumberEdit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // The connection belongs to the selection model the view has now. Setting another model on the
    // view later creates a new selection model, and the buttons would then no longer follow the
    // focused row until it is connected again.
    if (QItemSelectionModel* selection = LinesView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
    if (QItemSelectionModel* selection = PaymentsView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
}

} // namespace vendaro
