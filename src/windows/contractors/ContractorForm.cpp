#include "windows/contractors/ContractorForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/InvoiceParty.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/contractors/ContractorFormHooks.h"
#include "windows/contractors/ContractorHistoryForm.h"
#include "windows/settings/FormHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace vendaro {

namespace {

const QString kCaption = QStringLiteral("Edycja kontrahenta");
const QString kNewTitle = QStringLiteral("(nowy kontrahent)");
const QString kNoParent = QStringLiteral("(brak)");
const QString kNoPriceList = QStringLiteral("(bez cennika - ceny z kartoteki)");

const QString kNoteStandalone = QStringLiteral(
    "Kontrahent samodzielny trafia na fakturę jako nabywca. Pola JST i GV są obowiązkowe w FA(3), więc program "
    "wpisuje 2 (nie).");
const QString kNoteRecipient = QStringLiteral(
    "Oddział lub odbiorca: nabywcą jest kontrahent nadrzędny, a ten kontrahent trafia do Podmiot3 jako odbiorca.");
const QString kNoteJst = QStringLiteral(
    "Faktura dla jednostki gminy: nabywcą jest gmina (JST=1), a jednostka jest odbiorcą w Podmiot3 z rolą 8.");
const QString kNoteVatGroup = QStringLiteral(
    "Faktura dla członka grupy VAT: nabywcą jest grupa VAT (GV=1), a członek grupy trafia do Podmiot3 z rolą 10.");
const QString kNoteNoParent =
    QStringLiteral("Wybierz kontrahenta nadrzędnego - bez niego relacja nie trafi na fakturę.");

// The hourglass while a registry is asked; put back however the call ends.
using masterdata::TWaitCursor;

bool IsEnterKey(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Success, information, warning, error: in rising severity.
TStatusKind MoreSevere(TStatusKind a, TStatusKind b)
{
    auto rank = [](TStatusKind kind) {
        switch (kind) {
        case skSuccess: return 0;
        case skInfo: return 1;
        case skWarning: return 2;
        default: return 3;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

QString DateTimeOrDash(const QDateTime& value) { return value.isValid() ? DateTimeText(value) : QStringLiteral("-"); }

template <typename T>
std::vector<T> AsVector(const QList<T>& list)
{
    return std::vector<T>(list.cbegin(), list.cend());
}

} // namespace

bool ShowContractorById(int contractorId)
{
    if (contractorId <= 0 || !Provider<ContractorOpenerProvider>())
        return false;
    return Provider<ContractorOpenerProvider>()(contractorId);
}

void GridMarkPreviewColumns(QTableView* view, const QList<int>& columns)
{
    const QString hint = QStringLiteral("Dwuklik - dane kontrahenta z kartoteki (bez prawa zmian - podgląd)");
    for (const int column : columns) {
        GridSetColumnHeaderIcon(view, column, aiSearch, hint, bool(Provider<ContractorOpenerProvider>()));
        if (!Provider<ContractorOpenerProvider>())
            if (TAppGridColumn* c = GridColumnByNumber(view, column))
                c->SetHeaderHint(hint);
    }
}

// ---- creation -------------------------------------------------------------------------------

TfrmContractor::TfrmContractor(QWidget* owner) : TContractorDialog(owner, kNewTitle)
{
    setObjectName(QStringLiteral("frmContractor"));
    setWindowTitle(kCaption);
    resize(1000, 680);
    SetDesignMinimumWidth(this, 900);
    SetDesignMinimumHeight(this, 620);
    setSizeGripEnabled(true);

    FContractor.InitNew();
    FLastValidation = TValidationResult::Make(skSuccess, cfNone, QString());

    lblSource = new QLabel(this);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    AddItem(Header(), lblSource, QString(), ahRight);
    lblVatBadge = new QLabel(this);
    lblVatBadge->setObjectName(QStringLiteral("lblVatBadge"));
    SetDesignFontSize(lblVatBadge, 10);
    QFont badgeFont = lblVatBadge->font();
    badgeFont.setBold(true);
    lblVatBadge->setFont(badgeFont);
    AddItem(Header(), lblVatBadge, QString(), ahRight);

    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    Body()->SetControlStretch(tabs, 1);
    FTabs = tabs->Tabs();
    BuildBasicTab(tabs);
    BuildCorrespondenceTab(tabs);
    BuildAccountsTab(tabs);
    BuildRelationTab(tabs);
    BuildLinksTab(tabs);
    BuildPaymentTab(tabs);
    BuildPreviewTab(tabs);

    FHistoryButton = AddFooterButton("btnHistory", QStringLiteral("Historia"), aiInfo, [this] { ShowHistory(); });
    FHistoryButton->setToolTip(
        QStringLiteral("Zmiany danych kontrahenta (kto, kiedy, co) i sprawdzenia statusu VAT i rachunków"));
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    btnSave->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != btnSave)
            button->setAutoDefault(false);

    AddWindowScaleListener(this, &TfrmContractor::FitRelationLabels);
    LoadControls();
    LoadPriceLists();
    RefreshEInvoiceHint();
    ApplyWindowScale(this);
    FitRelationLabels();
}

TfrmContractor::~TfrmContractor() { RemoveWindowScaleListener(this, &TfrmContractor::FitRelationLabels); }

TAppGroup* TfrmContractor::AddRow(TAppGroup* group, const QString& caption, QLabel** captionLabel)
{
    auto* row = new TAppGroup(this, QString(), ldHorizontal, true);
    row->BoxLayout()->setContentsMargins(0, 0, 0, 0);
    AddItem(group, static_cast<QWidget*>(row), caption, ahClient);
    QLabel* label = group->FormLayout() ? qobject_cast<QLabel*>(group->FormLayout()->labelForField(row)) : nullptr;
    if (label) {
        // A row with buttons is taller than a text box: its caption stays level with the box.
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setSizePolicy(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    if (captionLabel)
        *captionLabel = label;
    return row;
}

void TfrmContractor::BuildBasicTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabBasic", tabs, QStringLiteral("Dane podstawowe"), ldHorizontal);
    TAppGroup* left = AddPanel("pnlBasicLeft", page);
    TAppGroup* right = AddPanel("pnlBasicRight", page);

    TAppGroup* ident = AddGroup("grpIdentification", left, QStringLiteral("Identyfikacja"));
    grpIdentification = ident;
    edShortName = AddText("edShortName", ident, QStringLiteral("Skrót:"), 100);
    edShortName->setToolTip(QStringLiteral("Skrót - tylko w programie (wyszukiwanie, lista kontrahentów)."));
    edName = AddText("edName", ident, QStringLiteral("Nazwa:"), 512);
    edName->setToolTip(QStringLiteral("FA(3): DaneIdentyfikacyjne/Nazwa, najwyżej 512 znaków."));
    QStringList kinds;
    for (TTaxIdType kind : {tiNip, tiEuVat, tiOther, tiNone, tiInternal})
        kinds << TaxIdTypeCaption(kind);
    cbTaxIdType = AddCombo("cbTaxIdType", ident, QStringLiteral("Identyfikator:"), kinds, 260);
    cbTaxIdType->setToolTip(QStringLiteral(
        "FA(3): wybór w DaneIdentyfikacyjne - NIP, KodUE + NrVatUE, KodKraju + NrID, BrakID lub IDWew."));
    rowTaxIdCountry = AddRow(ident, QStringLiteral("Kraj:"), &lblTaxIdCountry);
    rowTaxIdCountry->setObjectName(QStringLiteral("rowTaxIdCountry"));
    cbTaxIdCountry = AddCombo("cbTaxIdCountry", rowTaxIdCountry, QString(), {}, 260);
    cbTaxIdCountry->setMaxVisibleItems(20);
    cbTaxIdCountry->setToolTip(
        QStringLiteral("FA(3): KodUE (numer VAT UE, Grecja = EL) lub KodKraju (inny identyfikator)."));
    rowTaxIdCountry->BoxLayout()->addStretch(1);
    rowTaxId = AddRow(ident, QStringLiteral("Numer:"));
    rowTaxId->setObjectName(QStringLiteral("rowTaxId"));
    edTaxId = AddText("edTaxId", rowTaxId, QString(), 50);
    btnRegistry = new QToolButton(this);
    btnRegistry->setObjectName(QStringLiteral("btnRegistry"));
    btnRegistry->setText(QStringLiteral("REGON/Wykaz VAT"));
    btnRegistry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnRegistry->setPopupMode(QToolButton::MenuButtonPopup);
    AssignAppIcon(btnRegistry, aiDownload, 16);
    SetDesignFixedHeight(btnRegistry, 32);
    btnRegistry->setToolTip(QStringLiteral(
        "Pobierz dane z rejestru REGON (GUS) i sprawdź status w Wykazie podatników VAT (MF); strzałka - wybór "
        "rejestru."));
    auto* registryMenu = new QMenu(btnRegistry);
    registryMenu->setObjectName(QStringLiteral("pmRegistry"));
    registryMenu->addAction(QStringLiteral("Sprawdź oba rejestry"), this, [this] { FetchAllRegistries(); });
    registryMenu->addAction(QStringLiteral("REGON"), this, [this] { FetchRegistry(); });
    registryMenu->addAction(QStringLiteral("VAT"), this, [this] { CheckVat(); });
    btnRegistry->setMenu(registryMenu);
    connect(btnRegistry, &QToolButton::clicked, this, [this] { FetchAllRegistries(); });
    AddItem(rowTaxId, btnRegistry);
    btnVies = AddButton("btnVies", rowTaxId, QStringLiteral("Baza VIES"), aiVerify, [this] { CheckVies(); });
    btnVies->setToolTip(
        QStringLiteral("Sprawdź numer w VIES - czy kontrahent jest zarejestrowany jako podatnik VAT UE."));
    TAppGroup* regonRow = AddRow(ident, QStringLiteral("REGON:"));
    edRegon = AddText("edRegon", regonRow, QString(), 17, 150);
    edRegon->setToolTip(QStringLiteral(
        "REGON (GUS) - 9 lub 14 cyfr, opcjonalny; uzupełniany przy pobraniu danych z rejestru REGON."));
    edEori = AddText("edEori", regonRow, QStringLiteral("Numer EORI:"), 17, 150);
    edEori->setToolTip(QStringLiteral("FA(3): NrEORI - numer w systemie celnym UE, opcjonalny."));
    regonRow->BoxLayout()->addStretch(1);

    TAppGroup* address = AddGroup("grpAddress", left, QStringLiteral("Adres"));
    TAppGroup* countryRow = AddRow(address, QStringLiteral("Kraj:"));
    QStringList countries;
    FillCountryList(countries, false);
    cbCountry = AddCombo("cbCountry", countryRow, QString(), countries, 220);
    cbCountry->setMaxVisibleItems(20);
    cbCountry->setToolTip(QStringLiteral("FA(3): Adres/KodKraju."));
    edGln = AddText("edGln", countryRow, QStringLiteral("GLN:"), 13, 130);
    edGln->setToolTip(QStringLiteral(
        "FA(3): Adres/GLN - 13-cyfrowy numer lokalizacji GS1 (magazyn, sklep), używany w EDI; zwykle pusty."));
    countryRow->BoxLayout()->addStretch(1);
    edAddressLine1 = AddText("edAddressLine1", address, QStringLiteral("Linia 1:"), 512);
    edAddressLine1->setToolTip(QStringLiteral("FA(3): Adres/AdresL1 - zwykle ulica i numer."));
    edAddressLine2 = AddText("edAddressLine2", address, QStringLiteral("Linia 2:"), 512);
    edAddressLine2->setToolTip(QStringLiteral("FA(3): Adres/AdresL2 - zwykle kod pocztowy i miejscowość."));

    TAppGroup* contact = AddGroup("grpContact", right, QStringLiteral("Kontakt"));
    edEmail = AddText("edEmail", contact, QStringLiteral("E-mail:"), 255);
    edEmail->setToolTip(QStringLiteral("FA(3): DaneKontaktowe/Email."));
    FDocumentEmail = AddText("edDocumentEmail", contact, QStringLiteral("E-mail do dokumentów:"), 1000);
    FDocumentEmail->setToolTip(QStringLiteral(
        "Adres, na który program wysyła dokumenty: faktury, pro formy, faktury cykliczne i przypomnienia o "
        "płatnościach. Kilka adresów oddziel średnikiem. Puste - wysyłka na „E-mail”. Nie trafia na fakturę w KSeF "
        "(tam jest „E-mail”)."));
    TAppGroup* phoneRow = AddRow(contact, QStringLiteral("Telefon:"));
    edPhone = AddText("edPhone", phoneRow, QString(), 20, 130);
    edPhone->setToolTip(QStringLiteral("FA(3): DaneKontaktowe/Telefon - najwyżej 16 znaków bez spacji."));
    edCustomerNo = AddText("edCustomerNo", phoneRow, QStringLiteral("Numer klienta:"), 256);
    edCustomerNo->setToolTip(QStringLiteral("FA(3): NrKlienta - numer nadany kontrahentowi w Twojej firmie."));

    grpVatStatus = AddGroup("grpVatStatus", right, QStringLiteral("Status VAT (biała lista)"));
    TAppGroup* statusRow = AddRow(grpVatStatus, QStringLiteral("Status:"));
    lblVatStatus = new QLabel(this);
    lblVatStatus->setObjectName(QStringLiteral("lblVatStatus"));
    AddItem(statusRow, lblVatStatus, QString(), ahClient);
    btnCheckVat = AddButton("btnCheckVat", statusRow, QStringLiteral("Sprawdź na białej liście"), aiVerify,
                            [this] { CheckVat(); });
    lblVatDate = AddItem(grpVatStatus, new QLabel(this), QStringLiteral("Sprawdzono:"));
    lblVatDate->setObjectName(QStringLiteral("lblVatDate"));
    lblVatRequestId = AddItem(grpVatStatus, new QLabel(this), QStringLiteral("Id zapytania:"));
    lblVatRequestId->setObjectName(QStringLiteral("lblVatRequestId"));
    lblVatRequestId->setTextInteractionFlags(Qt::TextSelectableByMouse);

    TAppGroup* info = AddGroup("grpInfo", right, QStringLiteral("Informacje"));
    lblSourceInfo = AddItem(info, new QLabel(this), QStringLiteral("Źródło danych:"));
    lblSourceInfo->setObjectName(QStringLiteral("lblSourceInfo"));
    lblCreated = AddItem(info, new QLabel(this), QStringLiteral("Utworzono:"));
    lblCreated->setObjectName(QStringLiteral("lblCreated"));
    lblModified = AddItem(info, new QLabel(this), QStringLiteral("Zmieniono:"));
    lblModified->setObjectName(QStringLiteral("lblModified"));
    chkActive = AddCheck("chkActive", info, QStringLiteral("Kontrahent aktywny"));
    FRelatedParty = AddCheck("chkRelatedParty", info, QStringLiteral("Podmiot powiązany (art. 23m ustawy o PIT)"));
    FRelatedParty->setToolTip(QStringLiteral(
        "Zaznacz, gdy kontrahent jest podmiotem powiązanym (udział co najmniej 5%) albo ma siedzibę w kraju "
        "stosującym szkodliwą konkurencję podatkową - przychody z jego faktur nie są rozliczane metodą kasową PIT."));

    for (QLineEdit* edit : {edShortName, edName, edTaxId, edRegon, edEori, edGln, edAddressLine1, edAddressLine2,
                            edEmail, FDocumentEmail, edPhone, edCustomerNo}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditorChange(edit); });
        edit->installEventFilter(this);
    }
    for (QComboBox* combo : {cbTaxIdType, cbTaxIdCountry, cbCountry})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChange(combo); });
    for (QCheckBox* check : {chkActive, FRelatedParty})
        connect(check, &QCheckBox::toggled, this, [this, check] { EditorChange(check); });
}

void TfrmContractor::BuildCorrespondenceTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabCorrespondence", tabs, QStringLiteral("Adres korespondencyjny"));
    TAppGroup* group = AddGroup("grpCorrespondence", page, QStringLiteral("Adres do korespondencji"));
    chkCorrespondence = AddCheck("chkCorrespondence", group, QStringLiteral("Inny niż adres główny"));
    chkCorrespondence->setToolTip(QStringLiteral("FA(3): AdresKoresp - opcjonalny."));
    QStringList countries;
    FillCountryList(countries, false);
    cbCorrCountry = AddCombo("cbCorrCountry", group, QStringLiteral("Kraj:"), countries, 220);
    cbCorrCountry->setMaxVisibleItems(20);
    cbCorrCountry->setToolTip(QStringLiteral("FA(3): AdresKoresp/KodKraju."));
    edCorrLine1 = AddText("edCorrLine1", group, QStringLiteral("Linia 1:"), 512);
    edCorrLine1->setToolTip(QStringLiteral("FA(3): AdresKoresp/AdresL1."));
    edCorrLine2 = AddText("edCorrLine2", group, QStringLiteral("Linia 2:"), 512);
    edCorrLine2->setToolTip(QStringLiteral("FA(3): AdresKoresp/AdresL2."));
    edCorrGln = AddText("edCorrGln", group, QStringLiteral("GLN:"), 13, 130);
    edCorrGln->setToolTip(QStringLiteral("FA(3): AdresKoresp/GLN."));
    page->FormLayout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(chkCorrespondence, &QCheckBox::toggled, this, [this] { EditorChange(chkCorrespondence); });
    connect(cbCorrCountry, &QComboBox::currentIndexChanged, this, [this] { EditorChange(cbCorrCountry); });
    for (QLineEdit* edit : {edCorrLine1, edCorrLine2, edCorrGln}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditorChange(edit); });
        edit->installEventFilter(this);
    }
}

void TfrmContractor::BuildAccountsTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabAccounts", tabs, QStringLiteral("Rachunki bankowe"));
    TAppGroup* buttons = AddPanel("pnlAccountButtons", page, ldHorizontal);
    btnAccountAdd = AddButton("btnAccountAdd", buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddBankAccount(); });
    btnAccountEdit =
        AddButton("btnAccountEdit", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditBankAccount(); });
    btnAccountDelete =
        AddButton("btnAccountDelete", buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteBankAccount(); });
    btnAccountDefault = AddButton("btnAccountDefault", buttons, QStringLiteral("Domyślny w walucie"), aiDefault,
                                  [this] { SetDefaultBankAccount(); });
    buttons->BoxLayout()->addStretch(1);

    grdAccounts = AddGrid("grdAccounts", page, 300);
    grdAccounts->setToolTip(QStringLiteral(
        "FA(3): Platnosc/RachunekBankowy - NrRB, SWIFT, NazwaBanku, OpisRachunku. Waluta wybiera rachunek do "
        "faktury."));
    FAccountColumns.Add(QStringLiteral("Domyślny"), &TContractorBankAccount::IsDefault, 70);
    FAccountColumns.Add(QStringLiteral("Numer rachunku"), gvtString, 250,
                        [](const TContractorBankAccount& a) -> QVariant { return a.FormattedNumber(); });
    FAccountColumns.Add(QStringLiteral("Waluta"), &TContractorBankAccount::Currency, 60);
    FAccountColumns.Add(QStringLiteral("SWIFT"), &TContractorBankAccount::Swift, 90);
    FAccountColumns.Add(QStringLiteral("Bank"), &TContractorBankAccount::BankName, 150);
    FAccountColumns.Add(QStringLiteral("Opis"), &TContractorBankAccount::Description, 150);
    FAccountColumns.Add(QStringLiteral("Biała lista"), gvtString, 110, [](const TContractorBankAccount& a) -> QVariant {
        return WhiteListStatusCaption(a.WhiteListStatus);
    });
    FAccountColumns.Add(QStringLiteral("Sprawdzono"), gvtDate, 85, [](const TContractorBankAccount& a) -> QVariant {
        return a.WhiteListDate.isValid() ? QVariant(a.WhiteListDate.date()) : QVariant();
    });
    FAccountColumns.CreateColumns(grdAccounts);
    if (TAppGridTable* table = TAppGridTable::Ensure(grdAccounts))
        table->SetEmptyText(QStringLiteral("Brak rachunków - dodaj rachunek przyciskiem Dodaj."));
    lblAccountHint = AddLabel("lblAccountHint", page, QString(), true);

    grdAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAccounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(grdAccounts->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FUpdating)
            UpdateButtons();
    });
    connect(grdAccounts, &QAbstractItemView::doubleClicked, this, [this] { OpenGridRow(grdAccounts); });
    grdAccounts->installEventFilter(this);
}

void TfrmContractor::BuildRelationTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabRelation", tabs, QStringLiteral("Powiązania"));
    TAppGroup* parent = AddGroup("grpParent", page, QStringLiteral("Kontrahent nadrzędny"));
    QStringList relations;
    for (TContractorRelation relation : {crNone, crRecipient, crJstUnit, crVatGroupMember})
        relations << ContractorRelationCaption(relation);
    cbRelation = AddCombo("cbRelation", parent, QStringLiteral("Relacja:"), relations, 360);
    cbRelation->setToolTip(QStringLiteral("FA(3): Podmiot3/Rola - wyznacza flagi JST i GV w Podmiot2."));
    cbParent = AddCombo("cbParent", parent, QStringLiteral("Nadrzędny:"), {});
    cbParent->setMaxVisibleItems(20);
    cbParent->setToolTip(QStringLiteral("Na fakturze kontrahent nadrzędny trafia do Podmiot2 (nabywca)."));

    TAppGroup* invoice = AddGroup("grpRelationInvoice", page, QStringLiteral("Jak kontrahent trafi na fakturę"));
    // One line each, cut with an ellipsis; the whole text is the hint.
    for (QLabel** label : {&lblRelationBuyer, &lblRelationRecipient}) {
        auto* elided = new TAppElidedLabel(this);
        elided->setTextFormat(Qt::PlainText);
        elided->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        SetDesignFixedHeight(elided, 21);
        AddItem(invoice, elided, QString(), ahClient);
        *label = elided;
    }
    lblRelationBuyer->setObjectName(QStringLiteral("lblRelationBuyer"));
    lblRelationRecipient->setObjectName(QStringLiteral("lblRelationRecipient"));
    lblRelationNote = AddLabel("lblRelationNote", invoice, QString(), true);
    TAppGroup* when = AddGroup("grpRelationWhen", page, QStringLiteral("Kiedy wybrać tę relację"));
    lblRelationWhen = AddLabel("lblRelationWhen", when, QString(), true);
    page->FormLayout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    for (QComboBox* combo : {cbRelation, cbParent})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChange(combo); });
}

void TfrmContractor::BuildLinksTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabLinks", tabs, QStringLiteral("Podmioty trzecie (Podmiot3)"));
    TAppGroup* buttons = AddPanel("pnlLinkButtons", page, ldHorizontal);
    btnLinkAdd = AddButton("btnLinkAdd", buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddLink(); });
    btnLinkEdit = AddButton("btnLinkEdit", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditLink(); });
    btnLinkDelete = AddButton("btnLinkDelete", buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteLink(); });
    buttons->BoxLayout()->addStretch(1);

    grdLinks = AddGrid("grdLinks", page, 300);
    grdLinks->setToolTip(QStringLiteral(
        "FA(3): Podmiot3 - Rola, RolaInna + OpisRoli, Udzial (tylko dodatkowy nabywca). Podmioty dodawane do każdej "
        "nowej faktury kontrahenta; na fakturze można je zmienić."));
    FLinkColumns.Add(QStringLiteral("Kontrahent"), gvtString, 280, [](const TContractorLink& l) -> QVariant {
        return l.Related.IsAssigned() ? l.Related.Caption() : QString();
    });
    FLinkColumns.Add(QStringLiteral("Rola (Podmiot3)"), gvtString, 200,
                     [](const TContractorLink& l) -> QVariant { return PartyRoleCaption(l.Role); });
    FLinkColumns.Add(QStringLiteral("Opis roli (rola inna)"), &TContractorLink::OtherRoleDescription, 200);
    FLinkColumns.Add(QStringLiteral("Udział %"), gvtString, 80,
                     [](const TContractorLink& l) -> QVariant { return l.HasShare ? ShareText(l.Share) : QString(); });
    FLinkColumns.CreateColumns(grdLinks);
    if (TAppGridTable* table = TAppGridTable::Ensure(grdLinks))
        table->SetEmptyText(QStringLiteral(
            "Brak powiązań - faktury tego kontrahenta nie dostaną dodatkowych podmiotów (Podmiot3)."));
    lblLinkHint = AddLabel("lblLinkHint", page, QString(), true);

    grdLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(grdLinks->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FUpdating)
            UpdateButtons();
    });
    connect(grdLinks, &QAbstractItemView::doubleClicked, this, [this] { OpenGridRow(grdLinks); });
    grdLinks->installEventFilter(this);
}

void TfrmContractor::BuildPaymentTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabPayment", tabs, QStringLiteral("Płatności i inne"));
    TAppGroup* terms = AddGroup("grpPaymentTerms", page, QStringLiteral("Domyślne warunki płatności"));
    QStringList methods;
    for (TPaymentMethod method : {pmNone, pmCash, pmCard, pmVoucher, pmCheque, pmCredit, pmTransfer, pmMobile})
        methods << PaymentMethodCaption(method);
    cbPaymentMethod = AddCombo("cbPaymentMethod", terms, QStringLiteral("Forma płatności:"), methods, 260);
    cbPaymentMethod->setToolTip(
        QStringLiteral("FA(3): Platnosc/FormaPlatnosci - wartość domyślna dla nowych faktur."));
    sePaymentDays = new QSpinBox(this);
    sePaymentDays->setObjectName(QStringLiteral("sePaymentDays"));
    sePaymentDays->setRange(0, 365);
    SetDesignFixedWidth(sePaymentDays, 90);
    sePaymentDays->setToolTip(
        QStringLiteral("Domyślny termin płatności w dniach - na fakturze Platnosc/TerminPlatnosci."));
    AddItem(terms, sePaymentDays, QStringLiteral("Termin (dni):"));
    if (Provider<ContractorPriceListsProvider>()) {
        FPriceList = AddCombo("cbPriceList", terms, QStringLiteral("Cennik sprzedaży:"), {}, 260);
        FPriceList->setToolTip(QStringLiteral(
            "Cennik sprzedaży kontrahenta - ceny na fakturach i w zamówieniach od klienta (bez cennika - ceny z "
            "kartoteki towarów)"));
    }
    if (Provider<ContractorEInvoicesProvider>()) {
        FEInvoiceButton = AddButton("btnEInvoice", nullptr, QStringLiteral("E-faktura UE..."), aiSettings,
                                    [this] { EditEInvoice(); }, 140);
        AddItem(terms, FEInvoiceButton, QStringLiteral("E-faktura:"));
    }
    TAppGroup* notes = AddGroup("grpNotes", page, QStringLiteral("Uwagi"));
    mmNotes = AddMemo("mmNotes", notes, QString(), 160);
    mmNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page->FormLayout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(cbPaymentMethod, &QComboBox::currentIndexChanged, this, [this] { EditorChange(cbPaymentMethod); });
    connect(sePaymentDays, &QSpinBox::valueChanged, this, [this] { EditorChange(sePaymentDays); });
    connect(mmNotes, &QPlainTextEdit::textChanged, this, [this] { EditorChange(mmNotes); });
}

void TfrmContractor::BuildPreviewTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabPreview", tabs, QStringLiteral("Podgląd KSeF"));
    AddLabel("lblPreviewHint", page,
             QStringLiteral("Fragment faktury FA(3) wygenerowany z bieżących danych okna. JST i GV program wylicza z "
                            "relacji na zakładce Powiązania, a teksty skraca do pojedynczych spacji jak w KSeF."),
             true);
    mmXml = AddMemo("mmXml", page, QString(), 380);
    mmXml->setReadOnly(true);
    mmXml->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmXml->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmXml->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mmXml->setFont(mono);
}

// ---- opening ---------------------------------------------------------------------------------

bool TfrmContractor::Execute(TContractor& contractor, const TContractorEditorSetup& setup)
{
    InitializeAppTheme();
    TfrmContractor form;
    form.Configure(setup);
    form.LoadContractor(contractor);
    if (RunModal(form) == mrOk) {
        contractor = form.Contractor();
        return true;
    }
    if (form.WasSaved()) {
        contractor = form.SavedContractor();
        return true;
    }
    return false;
}

void TfrmContractor::Configure(const TContractorEditorSetup& setup)
{
    SetRepository(setup.Repository);
    OnSave = setup.OnSave;
    FCheckHistory = setup.CheckHistory;
    FMayManageHistory = setup.MayManageHistory;
    OnFetchRegistry = setup.OnFetchRegistry;
    OnCheckVat = setup.OnCheckVat;
    OnFetchAllRegistries = setup.OnFetchAllRegistries;
    OnCheckVies = setup.OnCheckVies;
    SetParentCandidates(setup.ParentCandidates);
    if (!setup.LinkCandidates.isEmpty())
        SetLinkCandidates(setup.LinkCandidates);
}

void TfrmContractor::SetRepository(TContractorRepository* value)
{
    FRepository = value;
    UpdateButtons();
}

void TfrmContractor::LoadContractor(const TContractor& contractor)
{
    FContractor = contractor;
    if (FRepository && FContractor.Id > 0) {
        FContractor.BankAccounts = FRepository->GetBankAccounts(FContractor.Id);
        FContractor.Links = FRepository->GetLinks(FContractor.Id);
    }
    FShowValidation = !(FContractor.Id <= 0 && FContractor.ShortName.trimmed().isEmpty());
    RememberLoadedIdentifier(FContractor);
    LoadControls();
    LoadPriceLists();
    RefreshEInvoiceHint();
    FTabs->setCurrentIndex(tabBasic);
}

void TfrmContractor::RememberLoadedIdentifier(const TContractor& contractor)
{
    const TContractor normal = contractor.Normalized();
    FLoadedTaxIdType = normal.TaxIdType;
    FLoadedTaxIdCountry = normal.TaxIdCountry;
    FLoadedTaxId = normal.TaxId;
}

void TfrmContractor::SetParentCandidates(const TContractorParents& parents)
{
    ReadControls();
    FParents = parents;
    FUpdating = true;
    RebuildParentCombo();
    FillGrids();
    FUpdating = false;
    RefreshHeader();
}

void TfrmContractor::SetLinkCandidates(const TContractorParents& candidates)
{
    ReadControls();
    FLinkCandidates = candidates;
    FLinkCandidatesSet = true;
    FUpdating = true;
    FillGrids();
    FUpdating = false;
    RefreshHeader();
}

// ---- reading and loading the controls -------------------------------------------------------

void TfrmContractor::ReadControls()
{
    if (FUpdating)
        return;
    TContractor& c = FContractor;
    const QString storedNip = NormalizeNip(c.TaxId);
    c.ShortName = edShortName->text();
    c.Name = edName->text();
    const int kindIndex = cbTaxIdType->currentIndex();
    c.TaxIdType = kindIndex < 0 ? tiNip : TTaxIdType(kindIndex);
    c.TaxIdCountry = (c.TaxIdType == tiEuVat || c.TaxIdType == tiOther)
                         ? CountryCodeOfDisplayText(cbTaxIdCountry->currentText())
                         : QString();
    c.TaxId = edTaxId->text();
    c.Eori = edEori->text();
    c.Regon = edRegon->text();
    c.Address.CountryCode = CountryCodeOfDisplayText(cbCountry->currentText());
    c.Address.Line1 = edAddressLine1->text();
    c.Address.Line2 = edAddressLine2->text();
    c.Address.Gln = edGln->text();
    c.HasCorrespondenceAddress = chkCorrespondence->isChecked();
    c.CorrespondenceAddress.CountryCode = CountryCodeOfDisplayText(cbCorrCountry->currentText());
    c.CorrespondenceAddress.Line1 = edCorrLine1->text();
    c.CorrespondenceAddress.Line2 = edCorrLine2->text();
    c.CorrespondenceAddress.Gln = edCorrGln->text();
    c.Email = edEmail->text();
    c.DocumentEmail = FDocumentEmail->text();
    c.Phone = edPhone->text();
    c.CustomerNo = edCustomerNo->text();
    const int relation = cbRelation->currentIndex();
    c.Relation = relation <= 0 ? crNone : TContractorRelation(relation);
    const int parent = cbParent->currentIndex();
    if (parent <= 0 || parent > FParentItems.size())
        c.Parent.Clear();
    else
        c.Parent = FParentItems[parent - 1];
    const int method = cbPaymentMethod->currentIndex();
    c.PaymentMethod = method <= 0 ? pmNone : TPaymentMethod(method);
    c.PaymentDays = sePaymentDays->value();
    c.Notes = mmNotes->toPlainText().trimmed();
    c.IsActive = chkActive->isChecked();
    c.RelatedParty = FRelatedParty->isChecked();
    // The VIES answer was about the number it was given.
    if (c.TaxIdType != tiNip || NormalizeNip(c.TaxId) != storedNip) {
        c.ViesActive = false;
        c.ViesDate = QDateTime();
    }
}

TContractor TfrmContractor::Contractor()
{
    ReadControls();
    return FContractor.Normalized();
}

void TfrmContractor::LoadControls()
{
    const TContractor& c = FContractor;
    FUpdating = true;
    edShortName->setText(c.ShortName);
    edName->setText(c.Name);
    cbTaxIdType->setCurrentIndex(int(c.TaxIdType));
    FillIdCountryList(c.TaxIdType, c.TaxIdCountry);
    edTaxId->setText(c.TaxId);
    edRegon->setText(c.Regon);
    edEori->setText(c.Eori);
    SelectCountry(cbCountry, c.Address.CountryCode);
    edGln->setText(c.Address.Gln);
    edAddressLine1->setText(c.Address.Line1);
    edAddressLine2->setText(c.Address.Line2);
    edEmail->setText(c.Email);
    FDocumentEmail->setText(c.DocumentEmail);
    edPhone->setText(c.Phone);
    edCustomerNo->setText(c.CustomerNo);
    chkActive->setChecked(c.IsActive);
    FRelatedParty->setChecked(c.RelatedParty);
    chkCorrespondence->setChecked(c.HasCorrespondenceAddress);
    SelectCountry(cbCorrCountry, c.CorrespondenceAddress.CountryCode.isEmpty() ? c.Address.CountryCode
                                                                               : c.CorrespondenceAddress.CountryCode);
    edCorrLine1->setText(c.CorrespondenceAddress.Line1);
    edCorrLine2->setText(c.CorrespondenceAddress.Line2);
    edCorrGln->setText(c.CorrespondenceAddress.Gln);
    cbRelation->setCurrentIndex(int(c.Relation));
    cbPaymentMethod->setCurrentIndex(int(c.PaymentMethod));
    sePaymentDays->setValue(c.PaymentDays);
    mmNotes->setPlainText(c.Notes);
    RebuildParentCombo();
    FillGrids();
    FUpdating = false;
    UpdateIdentifierLayout();
    UpdateCorrespondenceEnabling();
    RefreshHeader();
    ShowValidationStatus();
}

void TfrmContractor::FillIdCountryList(TTaxIdType kind, const QString& code)
{
    const QSignalBlocker block(cbTaxIdCountry);
    cbTaxIdCountry->clear();
    QStringList items;
    switch (kind) {
    case tiNip:
    case tiInternal:
        cbTaxIdCountry->addItem(CountryDisplayText(QStringLiteral("PL")));
        cbTaxIdCountry->setCurrentIndex(0);
        return;
    case tiEuVat:
        FillCountryList(items, true);
        break;
    case tiOther:
        FillCountryList(items, false);
        items.prepend(CountryDisplayText(QString()));
        break;
    default:
        return;
    }
    cbTaxIdCountry->addItems(items);
    SelectCountry(cbTaxIdCountry, code);
}

void TfrmContractor::SelectCountry(QComboBox* combo, const QString& code)
{
    const QSignalBlocker block(combo);
    if (code.isEmpty()) {
        const int none = combo->findText(CountryDisplayText(QString()));
        if (none >= 0) {
            combo->setCurrentIndex(none);
            return;
        }
    }
    for (int i = 0; i < combo->count(); ++i)
        if (CountryCodeOfDisplayText(combo->itemText(i)).compare(code, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    combo->addItem(CountryDisplayText(code));
    combo->setCurrentIndex(combo->count() - 1);
}

void TfrmContractor::UpdateIdentifierLayout()
{
    const int index = cbTaxIdType->currentIndex();
    const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
    const bool any = kind != tiNone;
    grpIdentification->SetControlVisible(rowTaxIdCountry, any);
    grpIdentification->SetControlVisible(rowTaxId, any);
    if (lblTaxIdCountry)
        lblTaxIdCountry->setText(kind == tiEuVat ? QStringLiteral("Kraj UE:") : QStringLiteral("Kraj:"));
    cbTaxIdCountry->setEnabled(kind == tiEuVat || kind == tiOther);
    btnRegistry->setEnabled(kind == tiNip);
    btnVies->setEnabled(kind == tiNip || kind == tiEuVat);
    btnCheckVat->setEnabled(kind == tiNip || kind == tiEuVat);
    if (kind == tiEuVat) {
        btnCheckVat->setText(QStringLiteral("Sprawdź w VIES"));
        grpVatStatus->Frame()->setTitle(QStringLiteral("Status VAT (VIES)"));
    } else {
        btnCheckVat->setText(QStringLiteral("Sprawdź na białej liście"));
        grpVatStatus->Frame()->setTitle(QStringLiteral("Status VAT (biała lista)"));
    }
    switch (kind) {
    case tiNip:
        edTaxId->setToolTip(QStringLiteral(
            "NIP - FA(3): DaneIdentyfikacyjne/NIP - 10 cyfr; kreski i prefiks PL są usuwane. Numer z prefiksem innego "
            "kraju UE (np. IE...) zmienia rodzaj na numer VAT UE."));
        break;
    case tiEuVat:
        edTaxId->setToolTip(QStringLiteral(
            "Numer VAT UE - FA(3): NrVatUE - bez prefiksu kraju, najwyżej 12 znaków (numer wklejony z prefiksem - kraj "
            "z prefiksu)."));
        break;
    case tiOther:
        edTaxId->setToolTip(QStringLiteral("Numer identyfikacji podatkowej - FA(3): NrID - najwyżej 50 znaków."));
        break;
    case tiInternal:
        edTaxId->setToolTip(QStringLiteral(
            "Identyfikator wewnętrzny - FA(3): IDWew - NIP-12345, tylko dla jednostki podrzędnej (Podmiot3)."));
        break;
    default:
        break;
    }
    if (isVisible())
        QueueFit(this);
}

void TfrmContractor::UpdateCorrespondenceEnabling()
{
    const bool on = chkCorrespondence->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{cbCorrCountry, edCorrLine1, edCorrLine2, edCorrGln})
        control->setEnabled(on);
}

void TfrmContractor::RebuildParentCombo()
{
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    FParentItems.clear();
    for (const TContractorParent& parent : FParents)
        if (FContractor.Id == 0 || parent.Id != FContractor.Id)
            FParentItems.append(parent);
    // A stored parent always shows, also when it is no longer a candidate.
    if (FContractor.Parent.IsAssigned() && IndexOfContractorParent(FParentItems, FContractor.Parent.Id) < 0)
        FParentItems.append(FContractor.Parent);
    cbParent->clear();
    cbParent->addItem(kNoParent);
    int selected = 0;
    for (int i = 0; i < FParentItems.size(); ++i) {
        cbParent->addItem(FParentItems[i].Caption());
        if (FContractor.Parent.IsAssigned() && FParentItems[i].Id == FContractor.Parent.Id)
            selected = i + 1;
    }
    cbParent->setCurrentIndex(selected);
    FUpdating = wasUpdating;
}

void TfrmContractor::FillGrids()
{
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    const int account = SelectedBankAccount();
    const int link = SelectedLink();
    FAccountRows = AsVector(FContractor.BankAccounts);
    FLinkRows = AsVector(FContractor.Links);
    FAccountColumns.Fill(grdAccounts, FAccountRows);
    FLinkColumns.Fill(grdLinks, FLinkRows);
    if (account >= 0 && account < int(FAccountRows.size()))
        GridFocusRecord(grdAccounts, account);
    if (link >= 0 && link < int(FLinkRows.size()))
        GridFocusRecord(grdLinks, link);
    FUpdating = wasUpdating;
    UpdateButtons();
}

// ---- edits -------------------------------------------------------------------------------------

bool TfrmContractor::HandleVatPrefix()
{
    const int index = cbTaxIdType->currentIndex();
    const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
    if (kind != tiNip && kind != tiEuVat)
        return false;
    QString prefix;
    QString number;
    if (!SplitVatPrefix(RemoveWhitespace(edTaxId->text()).toUpper(), prefix, number))
        return false;
    FUpdating = true;
    cbTaxIdType->setCurrentIndex(int(tiEuVat));
    FillIdCountryList(tiEuVat, prefix);
    edTaxId->setText(number);
    edTaxId->setCursorPosition(number.size());
    FUpdating = false;
    UpdateIdentifierLayout();
    FShowValidation = true;
    RefreshHeader();
    ShowValidationStatus();
    if (kind == tiNip)
        ShowStatus(Format(QStringLiteral("Numer z prefiksem %s - identyfikator zmieniony na numer VAT UE (%s). Sprawdź "
                                         "go w VIES."),
                          prefix, CountryDisplayText(prefix)),
                   skInfo);
    return true;
}

void TfrmContractor::EditorChange(QObject* sender)
{
    if (FUpdating)
        return;
    FShowValidation = true;
    if (sender == edTaxId && HandleVatPrefix())
        return;
    if (sender == cbTaxIdType) {
        const int index = cbTaxIdType->currentIndex();
        const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
        const QString kept =
            cbTaxIdCountry->isEnabled() ? CountryCodeOfDisplayText(cbTaxIdCountry->currentText()) : QString();
        FillIdCountryList(kind, kept);
        UpdateIdentifierLayout();
    }
    if (sender == chkCorrespondence)
        UpdateCorrespondenceEnabling();
    RefreshHeader();
    ShowValidationStatus();
}

void TfrmContractor::EditorExit(QLineEdit* edit)
{
    if (FUpdating)
        return;
    const QString text = CollapseWhitespace(edit->text());
    QString normal = text;
    if (edit == edTaxId) {
        if (HandleVatPrefix())
            return;
        const int index = cbTaxIdType->currentIndex();
        const TTaxIdType kind = index < 0 ? tiNip : TTaxIdType(index);
        if (kind == tiNip)
            normal = NormalizeNip(text);
        else if (kind == tiEuVat || kind == tiInternal)
            normal = RemoveWhitespace(text).toUpper();
    } else if (edit == edEmail || edit == edPhone || edit == edGln || edit == edCorrGln) {
        normal = RemoveWhitespace(text);
    } else if (edit == FDocumentEmail) {
        normal = NormalizeDocumentEmails(text);
    } else if (edit == edEori) {
        normal = RemoveWhitespace(text).toUpper();
    } else if (edit == edRegon) {
        normal = RemoveWhitespace(text).remove(u'-');
    }
    if (normal != edit->text())
        edit->setText(normal);
}

bool TfrmContractor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            EditorExit(edit);
    } else if (event->type() == QEvent::KeyPress && (watched == grdAccounts || watched == grdLinks)) {
        // Enter in a list edits its row and never reaches the default button.
        if (IsEnterKey(static_cast<QKeyEvent*>(event))) {
            OpenGridRow(static_cast<QWidget*>(watched));
            return true;
        }
    }
    return TContractorDialog::eventFilter(watched, event);
}

// ---- header, relation labels, status ----------------------------------------------------------

void TfrmContractor::RefreshHeader()
{
    const TContractor c = Contractor();
    const QString title = c.ShortName.isEmpty() ? kNewTitle : c.ShortName;
    QString subtitle = c.Name;
    if (c.TaxIdType != tiNone) {
        if (!subtitle.isEmpty())
            subtitle += QStringLiteral(" · ");
        subtitle += c.TaxIdText();
    }
    if (c.Id > 0)
        subtitle += Format(QStringLiteral(" · ID %d"), c.Id);
    SetTitle(title, subtitle);
    setWindowTitle(kCaption + QStringLiteral(" - ") + title);
    const QString source = ContractorSourceCaption(c.Source);
    lblSource->setText(source);
    lblSourceInfo->setText(source);
    const QString status = c.VatStatusCaption();
    const QColor color = c.VatStatus == vsActive          ? ThemeSuccessColor()
                         : c.VatStatus == vsExempt        ? ThemeWarningColor()
                         : c.VatStatus == vsNotRegistered ? ThemeErrorColor()
                                                          : ThemeTextColor();
    for (QLabel* label : {lblVatBadge, lblVatStatus}) {
        label->setText(status);
        SetTextColor(label, color);
    }
    lblVatDate->setText(DateTimeOrDash(c.VatStatusDate));
    lblVatRequestId->setText(c.VatRequestId.isEmpty() ? QStringLiteral("-") : c.VatRequestId);
    cbParent->setEnabled(cbRelation->currentIndex() > 0);
    RefreshRelationLabels(c);
    lblCreated->setText(c.CreatedAt.isValid() ? DateTimeText(c.CreatedAt) : QStringLiteral("(nowy)"));
    lblModified->setText(DateTimeOrDash(c.ModifiedAt));
    mmXml->setPlainText(ContractorPartiesPreviewXml(c));
}

void TfrmContractor::RefreshRelationLabels(const TContractor& c)
{
    const QString display = c.ShortName.trimmed().isEmpty() ? c.Name : c.ShortName.trimmed();
    QString buyer;
    QString recipient;
    if (c.HasParent()) {
        buyer = Format(QStringLiteral("Podmiot2 (nabywca): JST=%d · GV=%d · %s"),
                       ContractorRelationJstMark(c.Relation), ContractorRelationVatGroupMark(c.Relation),
                       c.Parent.ShortCaption());
        recipient = Format(QStringLiteral("Podmiot3 (rola %d): %s, %s"), ContractorRelationCode(c.Relation),
                           c.TaxIdText(), display);
    } else {
        buyer = Format(QStringLiteral("Podmiot2 (nabywca): JST=2 · GV=2 · %s, %s"), c.TaxIdText(), display);
        recipient = QStringLiteral("Podmiot3: brak - kontrahent samodzielny");
    }
    lblRelationBuyer->setText(buyer);
    lblRelationBuyer->setToolTip(buyer);
    lblRelationRecipient->setText(recipient);
    lblRelationRecipient->setToolTip(recipient);
    lblRelationWhen->setText(ContractorRelationHint(c.Relation));
    QString note;
    if (c.Relation == crNone)
        note = kNoteStandalone;
    else if (!c.HasParent())
        note = kNoteNoParent;
    else if (c.Relation == crRecipient)
        note = kNoteRecipient;
    else if (c.Relation == crJstUnit)
        note = kNoteJst;
    else
        note = kNoteVatGroup;
    lblRelationNote->setText(note);
}

void TfrmContractor::FitRelationLabels()
{
    // The tab keeps its height whatever relation is chosen: each label is as
    // high as the tallest of the texts it can show.
    const int margin = 6 * FormScalePercent(this) / 100;
    auto fit = [margin](QLabel* label, const QStringList& texts) {
        const int width = qMax(50, label->width() - 2 * margin);
        const QFontMetrics metrics(label->font());
        int height = metrics.boundingRect(QStringLiteral("Ag")).height();
        for (const QString& text : texts)
            height = qMax(height, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height());
        label->setMinimumHeight(height + margin);
    };
    fit(lblRelationNote, {kNoteStandalone, kNoteRecipient, kNoteNoParent, kNoteJst, kNoteNoParent, kNoteVatGroup,
                          kNoteNoParent});
    QStringList hints;
    for (TContractorRelation relation : {crNone, crRecipient, crJstUnit, crVatGroupMember})
        hints << ContractorRelationHint(relation);
    fit(lblRelationWhen, hints);
}

void TfrmContractor::resizeEvent(QResizeEvent* event)
{
    TContractorDialog::resizeEvent(event);
    FitRelationLabels();
}

void TfrmContractor::ThemeChanged()
{
    TContractorDialog::ThemeChanged();
    if (mmXml) {
        RefreshHeader();
        FitRelationLabels();
    }
}

QString TfrmContractor::StatusText() const { return TContractorDialog::StatusText(); }

void TfrmContractor::ShowValidationStatus()
{
    FLastValidation = ValidateContractor(Contractor());
    if (FShowValidation)
        ShowStatus(FLastValidation.Message, FLastValidation.Kind);
    else
        ShowStatus(QStringLiteral("Uzupełnij dane kontrahenta."), skInfo);
}

void TfrmContractor::ShowOutcome(const QString& text, TStatusKind kind)
{
    FLastValidation = ValidateContractor(Contractor());
    ShowStatus(text, kind);
}

void TfrmContractor::GoToField(const TValidationResult& result)
{
    QWidget* control = nullptr;
    int tab = -1;
    switch (result.Field) {
    case cfShortName: control = edShortName; break;
    case cfName: control = edName; break;
    case cfTaxIdType: control = cbTaxIdType; break;
    case cfTaxIdCountry: control = cbTaxIdCountry; break;
    case cfTaxId: control = edTaxId; break;
    case cfEori: control = edEori; break;
    case cfRegon: control = edRegon; break;
    case cfCountry: control = cbCountry; break;
    case cfAddressLine1: control = edAddressLine1; break;
    case cfAddressLine2: control = edAddressLine2; break;
    case cfGln: control = edGln; break;
    case cfEmail: control = edEmail; break;
    case cfDocumentEmail: control = FDocumentEmail; break;
    case cfPhone: control = edPhone; break;
    case cfCustomerNo: control = edCustomerNo; break;
    case cfCorrespondenceCountry: control = cbCorrCountry; tab = tabCorrespondence; break;
    case cfCorrespondenceLine1: control = edCorrLine1; tab = tabCorrespondence; break;
    case cfCorrespondenceLine2: control = edCorrLine2; tab = tabCorrespondence; break;
    case cfCorrespondenceGln: control = edCorrGln; tab = tabCorrespondence; break;
    case cfRelation: control = cbRelation; tab = tabRelation; break;
    case cfParent: control = cbParent; tab = tabRelation; break;
    case cfPaymentDays: control = sePaymentDays; tab = tabPayment; break;
    case cfBankAccounts: control = grdAccounts; tab = tabAccounts; break;
    case cfLinks: control = grdLinks; tab = tabLinks; break;
    case cfNone: return;
    default: tab = tabBasic; break;
    }
    if (tab < 0)
        tab = tabBasic;
    FTabs->setCurrentIndex(tab);
    if (result.Field == cfBankAccounts && result.AccountIndex >= 0)
        SelectBankAccount(result.AccountIndex);
    if (result.Field == cfLinks && result.AccountIndex >= 0)
        SelectLink(result.AccountIndex);
    if (control && isVisible() && control->isVisible())
        FocusControl(control);
}

bool TfrmContractor::Validate()
{
    ReadControls();
    FShowValidation = true;
    FLastValidation = ValidateContractor(Contractor());
    ShowStatus(FLastValidation.Message, FLastValidation.Kind);
    if (FLastValidation.IsError()) {
        GoToField(FLastValidation);
        return false;
    }
    return true;
}

// ---- saving -----------------------------------------------------------------------------------

bool TfrmContractor::DuplicateCheckPassed()
{
    if (!FRepository)
        return true;
    const TContractor c = Contractor();
    if (c.TaxId.isEmpty())
        return true;
    // A stored contractor is asked about only when its identifier differs from the one it was loaded with.
    if (c.Id > 0 && c.TaxIdType == FLoadedTaxIdType &&
        c.TaxIdCountry.compare(FLoadedTaxIdCountry, Qt::CaseInsensitive) == 0 &&
        c.TaxId.compare(FLoadedTaxId, Qt::CaseInsensitive) == 0)
        return true;
    QString holderName;
    try {
        if (!FRepository->TaxIdExists(c.TaxIdType, c.TaxIdCountry, c.TaxId, c.Id))
            return true;
        TContractor holder;
        if (FRepository->FindByTaxId(c.TaxIdType, c.TaxIdCountry, c.TaxId, holder) && holder.Id != c.Id)
            holderName = holder.ShortName.trimmed().isEmpty() ? holder.Name.trimmed() : holder.ShortName.trimmed();
    } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Nie zapisano kontrahenta: ") + ExceptionText(e), skError);
        return false;
    }
    const QString question =
        Format(QStringLiteral("W kartotece jest już kontrahent z identyfikatorem %s%s. Zapisać kolejnego kontrahenta z "
                              "tym samym identyfikatorem (np. oddział)?"),
               c.TaxIdText(), holderName.isEmpty() ? QString() : QStringLiteral(": ") + holderName);
    if (AskConfirmation(question, QStringLiteral("Kontrahent jest już w kartotece"), false, QStringLiteral("Zapisz")))
        return true;
    ShowStatus(Format(QStringLiteral("Nie zapisano - kontrahent z identyfikatorem %s jest już w kartotece%s."),
                      c.TaxIdText(), holderName.isEmpty() ? QString() : QStringLiteral(" (") + holderName + u')'),
               skWarning);
    return false;
}

bool TfrmContractor::Save()
{
    if (!Validate())
        return false;
    if (!DuplicateCheckPassed())
        return false;
    TContractor record = Contractor();
    if (OnSave) {
        QString message;
        bool saved = true;
        OnSave(record, message, saved);
        if (!saved) {
            ShowStatus(message.isEmpty() ? QStringLiteral("Nie udało się zapisać kontrahenta.") : message, skError);
            return false;
        }
        FContractor = record;
    } else if (FRepository) {
        try {
            FRepository->Save(record, QString());
        } catch (const std::exception& e) {
            ShowStatus(QStringLiteral("Nie zapisano kontrahenta: ") + ExceptionText(e), skError);
            return false;
        }
        FContractor = record;
    } else {
        if (!FContractor.CreatedAt.isValid())
            FContractor.CreatedAt = Clock::Now();
        FContractor.ModifiedAt = Clock::Now();
    }
    FWasSaved = true;
    FSavedContractor = Contractor();
    RememberLoadedIdentifier(FSavedContractor);
    if (FRepository && FContractor.Id > 0)
        ReloadLists();
    else
        RefreshHeader();
    try {
        StorePriceList();
    } catch (const std::exception& e) {
        ShowOutcome(QStringLiteral("Zapisano dane kontrahenta, ale nie zmieniono cennika: ") + ExceptionText(e),
                    skWarning);
        return true;
    }
    ShowOutcome(QStringLiteral("Zapisano dane kontrahenta."), skSuccess);
    return true;
}

// ---- the lists ------------------------------------------------------------------------------

int TfrmContractor::SelectedBankAccount() const
{
    const int row = GridFocusedRow(grdAccounts);
    return row >= 0 && row < int(FAccountRows.size()) ? row : -1;
}

int TfrmContractor::SelectedLink() const
{
    const int row = GridFocusedRow(grdLinks);
    return row >= 0 && row < int(FLinkRows.size()) ? row : -1;
}

void TfrmContractor::SelectBankAccount(int index)
{
    if (index >= 0 && index < int(FAccountRows.size()))
        GridFocusRecord(grdAccounts, index);
    UpdateButtons();
}

void TfrmContractor::SelectLink(int index)
{
    if (index >= 0 && index < int(FLinkRows.size()))
        GridFocusRecord(grdLinks, index);
    UpdateButtons();
}

void TfrmContractor::UpdateButtons()
{
    if (!btnAccountAdd)
        return;
    const bool repository = FRepository != nullptr;
    const bool stored = FContractor.Id > 0;
    btnAccountAdd->setEnabled(repository);
    btnLinkAdd->setEnabled(repository);
    const bool account = repository && SelectedBankAccount() >= 0;
    btnAccountEdit->setEnabled(account);
    btnAccountDelete->setEnabled(account);
    btnAccountDefault->setEnabled(account);
    const bool link = repository && SelectedLink() >= 0;
    btnLinkEdit->setEnabled(link);
    btnLinkDelete->setEnabled(link);
    if (FHistoryButton)
        FHistoryButton->setEnabled(repository && stored);
    const QString state = !repository ? QStringLiteral("Rachunki i powiązania wymagają połączenia z bazą danych. ")
                          : !stored   ? QStringLiteral("Rachunki i powiązania można dodać po zapisaniu kontrahenta. ")
                                      : QString();
    lblAccountHint->setText(state +
                            QStringLiteral("Rachunek domyślny wybiera się osobno dla każdej waluty - na fakturę w EUR ") +
                            QStringLiteral("program podstawi domyślny rachunek EUR."));
    lblLinkHint->setText(
        state + QStringLiteral("Podmioty dodawane do każdej nowej faktury tego kontrahenta, np. płatnik, ") +
        QStringLiteral("odbiorca, faktor, dodatkowy nabywca z udziałem. Role 8 (JST) i 10 (grupa VAT) ustawia się w "
                       "zakładce ") +
        QStringLiteral("„Powiązania”, przez kontrahenta nadrzędnego."));
}

bool TfrmContractor::EnsureStored(const QString& subject)
{
    if (!FRepository) {
        ShowError(Format(QStringLiteral("Brak połączenia z bazą danych - %s nie można zapisać."), subject));
        return false;
    }
    if (FContractor.Id >= 1)
        return true;
    if (AskConfirmation(Format(QStringLiteral("Kontrahent nie jest jeszcze zapisany, a %s można dodać tylko do "
                                              "zapisanego kontrahenta. Zapisać kontrahenta teraz?"),
                               subject),
                        QStringLiteral("Zapis kontrahenta"), true, QStringLiteral("Zapisz")))
        return Save() && FContractor.Id > 0;
    ShowInfo(Format(QStringLiteral("Najpierw zapisz kontrahenta - %s można dodać tylko do zapisanego kontrahenta."),
                    subject));
    return false;
}

void TfrmContractor::ReloadLists()
{
    if (FRepository && FContractor.Id > 0) {
        FContractor.BankAccounts = FRepository->GetBankAccounts(FContractor.Id);
        FContractor.Links = FRepository->GetLinks(FContractor.Id);
    }
    FillGrids();
    RefreshHeader();
}

TContractorParents TfrmContractor::EffectiveLinkCandidates() const
{
    TContractorParents result;
    for (const TContractorParent& candidate : FLinkCandidatesSet ? FLinkCandidates : FParents)
        if (FContractor.Id == 0 || candidate.Id != FContractor.Id)
            result.append(candidate);
    return result;
}

bool TfrmContractor::RunBankAccountEditor(TContractorBankAccount& account)
{
    const int contractorId = FContractor.Id;
    TContractorRepository* repository = FRepository;
    TBankAccountSaveFunc save = [repository, contractorId](TContractorBankAccount& a, QString& message) {
        try {
            repository->SaveBankAccount(contractorId, a, QString());
            return true;
        } catch (const std::exception& e) {
            message = ExceptionText(e);
            return false;
        }
    };
    const QString name = FContractor.ShortName;
    if (FBankAccountEditor)
        return FBankAccountEditor(account, name, save);
    return TfrmBankAccount::Execute(account, name, save);
}

bool TfrmContractor::RunLinkEditor(TContractorLink& link)
{
    const int contractorId = FContractor.Id;
    TContractorRepository* repository = FRepository;
    TContractorLinkSaveFunc save = [repository, contractorId](TContractorLink& l, QString& message) {
        try {
            repository->SaveLink(contractorId, l, QString());
            return true;
        } catch (const std::exception& e) {
            message = ExceptionText(e);
            return false;
        }
    };
    const TContractorParents candidates = EffectiveLinkCandidates();
    const QString name = FContractor.ShortName;
    if (FLinkEditor)
        return FLinkEditor(link, candidates, name, save);
    return TfrmContractorLink::Execute(link, candidates, name, save);
}

bool TfrmContractor::AddBankAccount()
{
    FTabs->setCurrentIndex(tabAccounts);
    if (!EnsureStored(QStringLiteral("rachunki")))
        return false;
    TContractorBankAccount account;
    account.Currency = QStringLiteral("PLN");
    account.IsDefault = DefaultBankAccountIndex(FContractor.BankAccounts, QStringLiteral("PLN")) < 0;
    account.WhiteListStatus = wlNotChecked;
    if (!RunBankAccountEditor(account))
        return false;
    ReloadLists();
    for (int i = 0; i < int(FAccountRows.size()); ++i)
        if (FAccountRows[size_t(i)].Id == account.Id)
            SelectBankAccount(i);
    ShowOutcome(Format(QStringLiteral("Dodano rachunek %s (%s)."), account.FormattedNumber(), account.Currency),
                skSuccess);
    return true;
}

bool TfrmContractor::EditBankAccount()
{
    const int index = SelectedBankAccount();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz rachunek do edycji."), skError);
        return false;
    }
    if (!EnsureStored(QStringLiteral("rachunki")))
        return false;
    TContractorBankAccount account = FAccountRows[size_t(index)];
    if (!RunBankAccountEditor(account))
        return false;
    ReloadLists();
    SelectBankAccount(index);
    ShowOutcome(Format(QStringLiteral("Zapisano rachunek %s (%s)."), account.FormattedNumber(), account.Currency),
                skSuccess);
    return true;
}

bool TfrmContractor::DeleteBankAccount()
{
    const int index = SelectedBankAccount();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz rachunek do usunięcia."), skError);
        return false;
    }
    if (!FRepository) {
        ShowOutcome(QStringLiteral("Brak połączenia z bazą danych - rachunku nie można usunąć."), skError);
        return false;
    }
    const TContractorBankAccount account = FAccountRows[size_t(index)];
    if (!AskConfirmation(Format(QStringLiteral("Usunąć rachunek %s (%s)?"), account.FormattedNumber(), account.Currency),
                         QStringLiteral("Usuwanie rachunku"), false, QStringLiteral("Usuń")))
        return false;
    try {
        FRepository->DeleteBankAccount(account.Id, QString());
    } catch (const std::exception& e) {
        ShowOutcome(ExceptionText(e), skError);
        return false;
    }
    ReloadLists();
    SelectBankAccount(qMin(index, int(FAccountRows.size()) - 1));
    ShowOutcome(Format(QStringLiteral("Usunięto rachunek %s."), account.FormattedNumber()), skSuccess);
    return true;
}

bool TfrmContractor::SetDefaultBankAccount()
{
    const int index = SelectedBankAccount();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz rachunek, który ma być domyślny."), skError);
        return false;
    }
    if (!FRepository) {
        ShowOutcome(QStringLiteral("Brak połączenia z bazą danych - rachunku nie można zmienić."), skError);
        return false;
    }
    const TContractorBankAccount account = FAccountRows[size_t(index)];
    try {
        FRepository->SetDefaultBankAccount(account.Id, QString());
    } catch (const std::exception& e) {
        ShowOutcome(ExceptionText(e), skError);
        return false;
    }
    ReloadLists();
    SelectBankAccount(index);
    ShowOutcome(Format(QStringLiteral("Rachunek %s jest domyślny dla waluty %s."), account.FormattedNumber(),
                       account.Currency),
                skSuccess);
    return true;
}

bool TfrmContractor::AddLink()
{
    FTabs->setCurrentIndex(tabLinks);
    if (!EnsureStored(QStringLiteral("powiązania")))
        return false;
    TContractorLink link;
    link.Role = rlPayer;
    if (!RunLinkEditor(link))
        return false;
    ReloadLists();
    for (int i = 0; i < int(FLinkRows.size()); ++i)
        if (FLinkRows[size_t(i)].Id == link.Id)
            SelectLink(i);
    ShowOutcome(Format(QStringLiteral("Dodano powiązanie: %s - %s."), link.Related.Name, link.Caption()), skSuccess);
    return true;
}

bool TfrmContractor::EditLink()
{
    const int index = SelectedLink();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz powiązanie do edycji."), skError);
        return false;
    }
    if (!EnsureStored(QStringLiteral("powiązania")))
        return false;
    TContractorLink link = FLinkRows[size_t(index)];
    if (!RunLinkEditor(link))
        return false;
    ReloadLists();
    SelectLink(index);
    ShowOutcome(Format(QStringLiteral("Zapisano powiązanie: %s - %s."), link.Related.Name, link.Caption()), skSuccess);
    return true;
}

bool TfrmContractor::DeleteLink()
{
    const int index = SelectedLink();
    if (index < 0) {
        ShowOutcome(QStringLiteral("Zaznacz powiązanie do usunięcia."), skError);
        return false;
    }
    if (!FRepository) {
        ShowOutcome(QStringLiteral("Brak połączenia z bazą danych - powiązania nie można usunąć."), skError);
        return false;
    }
    const TContractorLink link = FLinkRows[size_t(index)];
    const QString text =
        link.Related.IsAssigned() ? link.Related.Name + QStringLiteral(" - ") + link.Caption() : link.Caption();
    if (!AskConfirmation(Format(QStringLiteral("Usunąć powiązanie: %s?"), text), QStringLiteral("Usuwanie powiązania"),
                         false, QStringLiteral("Usuń")))
        return false;
    try {
        FRepository->DeleteLink(link.Id, QString());
    } catch (const std::exception& e) {
        ShowOutcome(ExceptionText(e), skError);
        return false;
    }
    ReloadLists();
    SelectLink(qMin(index, int(FLinkRows.size()) - 1));
    ShowOutcome(Format(QStringLiteral("Usunięto powiązanie: %s."), text), skSuccess);
    return true;
}

bool TfrmContractor::OpenGridRow(QWidget* grid)
{
    if (grid == grdAccounts) {
        if (SelectedBankAccount() >= 0)
            EditBankAccount();
        return true;
    }
    if (grid == grdLinks) {
        if (SelectedLink() >= 0)
            EditLink();
        return true;
    }
    return false;
}

// ---- registries ------------------------------------------------------------------------------

bool TfrmContractor::PrepareAction(const TContractorActionEvent& handler, const QString& missingText,
                                   std::initializer_list<TTaxIdType> kinds, const QString& otherKindText)
{
    ReadControls();
    if (!handler) {
        ShowStatus(missingText, skInfo);
        return false;
    }
    const TContractor c = Contractor();
    if (std::find(kinds.begin(), kinds.end(), c.TaxIdType) == kinds.end()) {
        ShowStatus(otherKindText, skError);
        return false;
    }
    const TValidationResult result = ValidateContractor(c);
    if (result.IsError() && (result.Field == cfTaxIdCountry || result.Field == cfTaxId)) {
        FLastValidation = result;
        ShowStatus(result.Message, skError);
        GoToField(result);
        return false;
    }
    return true;
}

void TfrmContractor::RunHandler(const TContractorActionEvent& handler, QString& message, TStatusKind& kind)
{
    TContractor record = Contractor();
    message.clear();
    kind = skSuccess;
    try {
        const TWaitCursor wait;
        handler(this, record, message, kind);
    } catch (const std::exception& e) {
        // A handler reports through its message; one that raises is shown the same way.
        message = ExceptionText(e);
        kind = skError;
    }
    FContractor = record;
    FShowValidation = true;
    LoadControls();
    ShowOutcome(message, kind);
}

bool TfrmContractor::RegistryAction(const TContractorActionEvent& handler, const QString& missingText,
                                    std::initializer_list<TTaxIdType> kinds, const QString& otherKindText)
{
    if (!PrepareAction(handler, missingText, kinds, otherKindText))
        return false;
    QString message;
    TStatusKind kind = skSuccess;
    RunHandler(handler, message, kind);
    return kind != skError;
}

bool TfrmContractor::CheckVat()
{
    return RegistryAction(OnCheckVat, QStringLiteral("Sprawdzanie statusu VAT nie jest dostępne w tym programie."),
                          {tiNip, tiEuVat}, QStringLiteral("Status VAT można sprawdzić tylko dla NIP lub numeru VAT UE."));
}

bool TfrmContractor::FetchRegistry()
{
    return RegistryAction(OnFetchRegistry,
                          QStringLiteral("Pobieranie danych z rejestru nie jest dostępne w tym programie."), {tiNip},
                          QStringLiteral("Dane z rejestru GUS można pobrać tylko dla NIP."));
}

bool TfrmContractor::CheckVies()
{
    return RegistryAction(OnCheckVies, QStringLiteral("Sprawdzanie numerów w VIES nie jest dostępne w tym programie."),
                          {tiNip, tiEuVat}, QStringLiteral("W VIES można sprawdzić tylko NIP lub numer VAT UE."));
}

bool TfrmContractor::FetchAllRegistries()
{
    const QString otherKind =
        QStringLiteral("Dane z rejestrów REGON i Wykazu podatników VAT można pobrać tylko dla NIP.");
    if (OnFetchAllRegistries)
        return RegistryAction(OnFetchAllRegistries, QString(), {tiNip}, otherKind);
    if (!OnFetchRegistry)
        return CheckVat();
    if (!OnCheckVat)
        return FetchRegistry();
    if (!PrepareAction(OnFetchRegistry, QString(), {tiNip}, otherKind))
        return false;
    QString regonMessage;
    TStatusKind regonKind = skSuccess;
    RunHandler(OnFetchRegistry, regonMessage, regonKind);
    QString vatMessage;
    TStatusKind vatKind = skSuccess;
    RunHandler(OnCheckVat, vatMessage, vatKind);
    const TStatusKind kind = MoreSevere(regonKind, vatKind);
    ShowOutcome((regonMessage + u' ' + vatMessage).trimmed(), kind);
    return kind != skError;
}

// ---- history, e-invoice settings, price list ------------------------------------------------------

void TfrmContractor::ShowHistory()
{
    if (!FRepository || FContractor.Id <= 0)
        return;
    try {
        TfrmContractorHistory::Execute(&FRepository->ChangeHistory(), FCheckHistory, Contractor(), FMayManageHistory,
                                       TfrmContractorHistory::HistoryBegan(FRepository->Connection()));
    } catch (const std::exception& e) {
        ShowStatus(ExceptionText(e), skError);
    }
}

bool TfrmContractor::EditEInvoice()
{
    if (!Provider<ContractorEInvoicesProvider>())
        return false;
    if (!EnsureStored(QStringLiteral("ustawienia e-faktury")))
        return false;
    TContractor record = Contractor();
    const bool saved = Provider<ContractorEInvoicesProvider>()->Edit(record);
    RefreshEInvoiceHint();
    if (saved)
        ShowOutcome(QStringLiteral("Zapisano ustawienia e-faktury kontrahenta."), skSuccess);
    return saved;
}

void TfrmContractor::RefreshEInvoiceHint()
{
    if (!FEInvoiceButton)
        return;
    QString hint = QStringLiteral(
        "Faktury e-mailem dla kontrahenta z UE: format (PDF z XML ZUGFeRD / Factur-X, XRechnung, Peppol BIS), "
        "identyfikator Peppol i numer referencyjny nabywcy");
    if (Provider<ContractorEInvoicesProvider>()) {
        const QString caption = Provider<ContractorEInvoicesProvider>()->FormatCaption(FContractor.Id);
        if (!caption.isEmpty())
            hint += QStringLiteral(" - teraz: ") + caption;
    }
    FEInvoiceButton->setToolTip(hint);
}

void TfrmContractor::LoadPriceLists()
{
    if (!FPriceList)
        return;
    FPriceListIds.clear();
    FLoadedPriceListId = 0;
    FPriceList->clear();
    FPriceList->addItem(kNoPriceList);
    if (!Provider<ContractorPriceListsProvider>()) {
        FPriceList->setEnabled(false);
        return;
    }
    QStringList names;
    try {
        Provider<ContractorPriceListsProvider>()->Choices(FContractor.Id, FPriceListIds, names);
        FLoadedPriceListId
            = FContractor.Id >= 1 ? Provider<ContractorPriceListsProvider>()->PriceListOf(FContractor.Id) : 0;
    } catch (const std::exception& e) {
        FPriceListIds.clear();
        names.clear();
        ShowStatus(ExceptionText(e), skWarning);
    }
    FPriceList->addItems(names);
    int selected = 0;
    for (int i = 0; i < int(FPriceListIds.size()); ++i)
        if (FPriceListIds[size_t(i)] == FLoadedPriceListId)
            selected = i + 1;
    FPriceList->setCurrentIndex(selected);
    FPriceList->setEnabled(Provider<ContractorPriceListsProvider>()->CanEdit());
}

void TfrmContractor::StorePriceList()
{
    if (!FPriceList || !Provider<ContractorPriceListsProvider>() || !Provider<ContractorPriceListsProvider>()->CanEdit()
        || FContractor.Id <= 0)
        return;
    const int index = FPriceList->currentIndex();
    const int chosen = index >= 1 && index <= int(FPriceListIds.size()) ? FPriceListIds[size_t(index - 1)] : 0;
    if (chosen == FLoadedPriceListId)
        return;
    Provider<ContractorPriceListsProvider>()->Assign(FContractor.Id, chosen);
    FLoadedPriceListId = chosen;
}

} // namespace vendaro
