/*
 * Builds the contractor card, a modal dialog with tabs, and carries a contractor into it and back
 * to the caller. The constructor creates the tabs, the footer and the scale listener, then fills
 * the controls from a blank record. Execute runs the whole path: Configure hands over the
 * repository, events and candidates, LoadContractor reads the record, and the result is the edited
 * or the last saved contractor. Editors report their changes to EditorChange, while FUpdating
 * marks the refills the card does itself. Two free functions let other windows open a card by id
 * and mark the grid columns that lead to it.
 */
#include "windows/contractors/ContractorForm.h"
#include "windows/contractors/ContractorFormInternal.h"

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

using namespace contractorform;

// Returns false without calling anything when the id is zero or negative or no opener is set;
// otherwise the opener's own answer is passed on.
bool ShowContractorById(int contractorId)
{
    if (contractorId <= 0 || !Provider<ContractorOpenerProvider>())
        return false;
    return Provider<ContractorOpenerProvider>()(contractorId);
}

// Gives each listed column the search icon and the double-click hint, telling the grid helper
// whether an opener is set. Without an opener the hint is put on the column directly, and a number
// that matches no column is skipped.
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

    // The record and the last validation get defined values before any control exists, so the
    // controls can be filled from them at the end of the constructor without LoadContractor having
    // run.
    FContractor.InitNew();
    FLastValidation = TValidationResult::Make(skSuccess, cfNoField, QString());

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
    // The tabs take the spare height when the window grows.
    Body()->SetControlStretch(tabs, 1);
    FTabs = tabs->Tabs();
    // The tabs are added in the order of these calls. LoadContractor selects the first one by its
    // index tabBasic, so moving or inserting a tab also concerns the code that uses such indexes.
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
        // The dialog closes only after a successful save; when Save returns false it stays open
        // with the user's input.
        if (Save())
            done(mrOk);
    });
    btnSave->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // In a dialog Qt lets a focused auto-default button take the Enter key. Switching this off for
    // the others leaves Enter to btnSave. The loop finds only buttons that already exist, so it
    // has to follow the tabs and the footer.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != btnSave)
            button->setAutoDefault(false);

    // The listener is registered with this object's address, so the destructor has to remove it
    // with the same arguments.
    AddWindowScaleListener(this, &TfrmContractor::FitRelationLabels);
    LoadControls();
    LoadPriceLists();
    RefreshEInvoiceHint();
    // Scaling comes after the tabs, footer and lists are in place, and the relation labels are
    // fitted last, to the scaled sizes.
    ApplyWindowScale(this);
    FitRelationLabels();
}

// Undoes the registration made in the constructor; otherwise a later scale change would call a
// method of a destroyed dialog.
TfrmContractor::~TfrmContractor() { RemoveWindowScaleListener(this, &TfrmContractor::FitRelationLabels); }

// Adds a horizontal group as one field of the form, so that several editors and buttons share a
// single caption. The caller may ask for the caption's label; it receives null when the group has
// no form layout or the row got no label.
TAppGroup* TfrmContractor::AddRow(TAppGroup* group, const QString& caption, QLabel** captionLabel)
{
    auto* row = new TAppGroup(this, QString(), ldHorizontal, true);
    // Without margins of its own the row lines up with the single editors above and below it.
    row->BoxLayout()->setContentsMargins(0, 0, 0, 0);
    AddItem(group, static_cast<QWidget*>(row), caption, ahClient);
    QLabel* label = group->FormLayout() ? qobject_cast<QLabel*>(group->FormLayout()->labelForField(row)) : nullptr;
    if (label) {
        // A row with buttons is taller than a text box: its caption stays level with the box.
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The label may now grow to the full height of the row, which is what makes the vertical
        // centring above take effect.
        label->setSizePolicy(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    if (captionLabel)
        *captionLabel = label;
    return row;
}

// The split button that fills the card from REGON and checks the VAT list;
// its arrow chooses one register.
void TfrmContractor::BuildRegistryButton()
{
    btnRegistry = new QToolButton(this);
    btnRegistry->setObjectName(QStringLiteral("btnRegistry"));
    btnRegistry->setText(QStringLiteral("REGON/Wykaz VAT"));
    btnRegistry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // This mode separates the arrow from the face of the button: the arrow opens the menu, and a
    // click on the face emits clicked.
    btnRegistry->setPopupMode(QToolButton::MenuButtonPopup);
    AssignAppIcon(btnRegistry, aiDownload, 16);
    SetDesignFixedHeight(btnRegistry, 32);
    btnRegistry->setToolTip(QStringLiteral(
        "Pobierz dane z rejestru REGON (GUS) i sprawdź status w Wykazie podatników VAT (MF); strzałka - wybór "
        "rejestru."));
    // The button is the menu's parent and so deletes it; setMenu alone would not take ownership.
    auto* registryMenu = new QMenu(btnRegistry);
    registryMenu->setObjectName(QStringLiteral("pmRegistry"));
    registryMenu->addAction(QStringLiteral("Sprawdź oba rejestry"), this, [this] { FetchAllRegistries(); });
    registryMenu->addAction(QStringLiteral("REGON"), this, [this] { FetchRegistry(); });
    registryMenu->addAction(QStringLiteral("VAT"), this, [this] { CheckVat(); });
    btnRegistry->setMenu(registryMenu);
    // A click on the face does the same as the first menu entry, so both registers are asked
    // unless the user picks one.
    connect(btnRegistry, &QToolButton::clicked, this, [this] { FetchAllRegistries(); });
}

// Lays out the first tab in two panels: identification and address on the left; contact, VAT
// status and general information on the right. The signals are connected at the very end, once all
// editors of the tab exist.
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
    // The combo gets captions only, without the kinds as item data, so the order of this list
    // decides which index stands for which kind.
    for (TTaxIdType kind : {tiNip, tiEuVat, tiOther, tiNone, tiInternal})
        kinds << TaxIdTypeCaption(kind);
    cbTaxIdType = AddCombo("cbTaxIdType", ident, QStringLiteral("Identyfikator:"), kinds, 260);
    cbTaxIdType->setToolTip(QStringLiteral(
        "FA(3): wybór w DaneIdentyfikacyjne - NIP, KodUE + NrVatUE, KodKraju + NrID, BrakID lub IDWew."));
    // The row and its caption label are kept in fields, so that later code can reach the country
    // line as a whole and not just the combo in it.
    rowTaxIdCountry = AddRow(ident, QStringLiteral("Kraj:"), &lblTaxIdCountry);
    rowTaxIdCountry->setObjectName(QStringLiteral("rowTaxIdCountry"));
    // Starts without entries, unlike cbCountry below. As its hint says, the value is an EU VAT
    // prefix or a country code depending on the identifier kind, and the two differ, for example
    // EL for Greece in VAT numbers.
    cbTaxIdCountry = AddCombo("cbTaxIdCountry", rowTaxIdCountry, QString(), {}, 260);
    cbTaxIdCountry->setMaxVisibleItems(20);
    cbTaxIdCountry->setToolTip(
        QStringLiteral("FA(3): KodUE (numer VAT UE, Grecja = EL) lub KodKraju (inny identyfikator)."));
    // The stretch takes the spare width, so the combo keeps its own instead of filling the row.
    rowTaxIdCountry->BoxLayout()->addStretch(1);
    rowTaxId = AddRow(ident, QStringLiteral("Numer:"));
    rowTaxId->setObjectName(QStringLiteral("rowTaxId"));
    edTaxId = AddText("edTaxId", rowTaxId, QString(), 50);
    BuildRegistryButton();
    // The button was created outside any layout by BuildRegistryButton, so that call must come
    // before this line.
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
    // The limit is 1000 characters, against 255 for the main e-mail, because this box may hold
    // several addresses separated by semicolons.
    FDocumentEmail = AddText("edDocumentEmail", contact, QStringLiteral("E-mail do dokumentów:"), 1000);
    FDocumentEmail->setToolTip(QStringLiteral(
        "Adres, na który program wysyła dokumenty: faktury, pro formy, faktury cykliczne i przypomnienia o "
        "płatnościach. Kilka adresów oddziel średnikiem. Puste - wysyłka na „E-mail”. Nie trafia na fakturę w KSeF "
        "(tam jest „E-mail”)."));
    TAppGroup* phoneRow = AddRow(contact, QStringLiteral("Telefon:"));
    // The box takes 20 characters although the invoice field allows 16 without spaces: a
    // 16-character number typed with four spaces still fits.
    edPhone = AddText("edPhone", phoneRow, QString(), 20, 130);
    edPhone->setToolTip(QStringLiteral("FA(3): DaneKontaktowe/Telefon - najwyżej 16 znaków bez spacji."));
    edCustomerNo = AddText("edCustomerNo", phoneRow, QStringLiteral("Numer klienta:"), 256);
    edCustomerNo->setToolTip(QStringLiteral("FA(3): NrKlienta - numer nadany kontrahentowi w Twojej firmie."));

    grpVatStatus = AddGroup("grpVatStatus", right, QStringLiteral("Status VAT (biała lista)"));
    TAppGroup* statusRow = AddRow(grpVatStatus, QStringLiteral("Status:"));
    lblVatStatus = new QLabel(this);
    lblVatStatus->setObjectName(QStringLiteral("lblVatStatus"));
    AddItem(statusRow, lblVatStatus, QString(), ahClient);
    // Runs the same CheckVat as the VAT entry of the registry button's menu, so both places behave
    // alike.
    btnCheckVat = AddButton("btnCheckVat", statusRow, QStringLiteral("Sprawdź na białej liście"), aiVerify,
                            [this] { CheckVat(); });
    lblVatDate = AddItem(grpVatStatus, new QLabel(this), QStringLiteral("Sprawdzono:"));
    lblVatDate->setObjectName(QStringLiteral("lblVatDate"));
    lblVatRequestId = AddItem(grpVatStatus, new QLabel(this), QStringLiteral("Id zapytania:"));
    lblVatRequestId->setObjectName(QStringLiteral("lblVatRequestId"));
    // Lets the user select the request id with the mouse and copy it, though it is a label.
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

    // The connections come after the combos were filled: the first item added to an empty combo
    // moves its index from -1 to 0, and that would call EditorChange while other editors do not
    // exist yet. From here on textChanged fires for text set by code as well as for typing.
    for (QLineEdit* edit : {edShortName, edName, edTaxId, edRegon, edEori, edGln, edAddressLine1, edAddressLine2,
                            edEmail, FDocumentEmail, edPhone, edCustomerNo}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditorChange(edit); });
        // As a filter the dialog receives the events of the box before the box does.
        edit->installEventFilter(this);
    }
    for (QComboBox* combo : {cbTaxIdType, cbTaxIdCountry, cbCountry})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChange(combo); });
    for (QCheckBox* check : {chkActive, FRelatedParty})
        connect(check, &QCheckBox::toggled, this, [this, check] { EditorChange(check); });
}

// Builds the optional second address, switched on by a check box. It has the same parts as the
// main address: country, two lines and GLN, with the same length limits.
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
    // The expanding spacer pushes the group to the top of the page. It needs the page's form
    // layout, so the page must not be changed to a horizontal one without changing this line too.
    page->FormLayout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Connected after the country list is filled, for the same reason as on the first tab.
    connect(chkCorrespondence, &QCheckBox::toggled, this, [this] { EditorChange(chkCorrespondence); });
    connect(cbCorrCountry, &QComboBox::currentIndexChanged, this, [this] { EditorChange(cbCorrCountry); });
    for (QLineEdit* edit : {edCorrLine1, edCorrLine2, edCorrGln}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditorChange(edit); });
        edit->installEventFilter(this);
    }
}

// Builds the bank account grid with its buttons. The column set describes how a
// TContractorBankAccount turns into cells, and CreateColumns then applies it to the grid, so a new
// column has to be added before that call.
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
    // The cell shows the formatted number, which is a computed text and not the stored field,
    // hence the function in place of a member pointer.
    FAccountColumns.Add(QStringLiteral("Numer rachunku"), gvtString, 250,
                        [](const TContractorBankAccount& a) -> QVariant { return a.FormattedNumber(); });
    FAccountColumns.Add(QStringLiteral("Waluta"), &TContractorBankAccount::Currency, 60);
    FAccountColumns.Add(QStringLiteral("SWIFT"), &TContractorBankAccount::Swift, 90);
    FAccountColumns.Add(QStringLiteral("Bank"), &TContractorBankAccount::BankName, 150);
    FAccountColumns.Add(QStringLiteral("Opis"), &TContractorBankAccount::Description, 150);
    FAccountColumns.Add(QStringLiteral("Biała lista"), gvtString, 110, [](const TContractorBankAccount& a) -> QVariant {
        return WhiteListStatusCaption(a.WhiteListStatus);
    });
    // An account that was never checked has no valid date and gets an empty cell. For a checked
    // one only the day is shown, without the time.
    FAccountColumns.Add(QStringLiteral("Sprawdzono"), gvtDate, 85, [](const TContractorBankAccount& a) -> QVariant {
        return a.WhiteListDate.isValid() ? QVariant(a.WhiteListDate.date()) : QVariant();
    });
    FAccountColumns.CreateColumns(grdAccounts);
    if (TAppGridTable* table = TAppGridTable::Ensure(grdAccounts))
        table->SetEmptyText(QStringLiteral("Brak rachunków - dodaj rachunek przyciskiem Dodaj."));
    lblAccountHint = AddLabel("lblAccountHint", page, QString(), true);

    grdAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAccounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A view gets a new selection model whenever its model is set, which would lose this
    // connection, so it is made after the grid's columns and table are set up.
    connect(grdAccounts->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // While the grid is being refilled the current row changes by itself; the buttons are then
        // left alone until the refill is over.
        if (!FUpdating)
            UpdateButtons();
    });
    // A double click opens the row through OpenGridRow, which serves both grids and is told which
    // one was meant. The event filter below gives the dialog the grid's events as well.
    connect(grdAccounts, &QAbstractItemView::doubleClicked, this, [this] { OpenGridRow(grdAccounts); });
    grdAccounts->installEventFilter(this);
}

// Builds the choice of relation and parent, with texts that explain how the contractor will appear
// on an invoice and when the relation applies.
void TfrmContractor::BuildRelationTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabRelation", tabs, QStringLiteral("Powiązania"));
    TAppGroup* parent = AddGroup("grpParent", page, QStringLiteral("Kontrahent nadrzędny"));
    QStringList relations;
    // As with the identifier kinds, the combo holds captions only, so this order fixes the
    // indexes; crNone comes first and is index 0.
    for (TContractorRelation relation : {crNone, crRecipient, crJstUnit, crVatGroupMember})
        relations << ContractorRelationCaption(relation);
    cbRelation = AddCombo("cbRelation", parent, QStringLiteral("Relacja:"), relations, 360);
    cbRelation->setToolTip(QStringLiteral("FA(3): Podmiot3/Rola - wyznacza flagi JST i GV w Podmiot2."));
    // Starts empty; SetParentCandidates has RebuildParentCombo fill it once the candidates are
    // known.
    cbParent = AddCombo("cbParent", parent, QStringLiteral("Nadrzędny:"), {});
    cbParent->setMaxVisibleItems(20);
    cbParent->setToolTip(QStringLiteral("Na fakturze kontrahent nadrzędny trafia do Podmiot2 (nabywca)."));

    TAppGroup* invoice = AddGroup("grpRelationInvoice", page, QStringLiteral("Jak kontrahent trafi na fakturę"));
    // One line each, cut with an ellipsis; the whole text is the hint.
    for (QLabel** label : {&lblRelationBuyer, &lblRelationRecipient}) {
        // The loop runs over the addresses of the two label fields, so each new label is stored in
        // its field at the end of the pass. The lines after the loop rely on both being set.
        auto* elided = new TAppElidedLabel(this);
        // By default a label guesses whether its text is rich text. Plain text makes sure that a
        // name with characters such as < or & is shown as it was entered.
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

    // The relation and the parent report separately, so EditorChange can tell from the passed
    // combo which of them moved.
    for (QComboBox* combo : {cbRelation, cbParent})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChange(combo); });
}

// Builds the grid of third parties, in the same steps as the account grid: buttons, columns,
// CreateColumns, then the signals.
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
    // A link without an assigned contractor shows an empty cell and not the caption of a blank
    // record.
    FLinkColumns.Add(QStringLiteral("Kontrahent"), gvtString, 280, [](const TContractorLink& l) -> QVariant {
        return l.Related.IsAssigned() ? l.Related.Caption() : QString();
    });
    FLinkColumns.Add(QStringLiteral("Rola (Podmiot3)"), gvtString, 200,
                     [](const TContractorLink& l) -> QVariant { return PartyRoleCaption(l.Role); });
    FLinkColumns.Add(QStringLiteral("Opis roli (rola inna)"), &TContractorLink::OtherRoleDescription, 200);
    // HasShare decides whether there is a share at all, so a missing share gives an empty cell,
    // while a share of 0 would still be passed to ShareText.
    FLinkColumns.Add(QStringLiteral("Udział %"), gvtString, 80,
                     [](const TContractorLink& l) -> QVariant { return l.HasShare ? ShareText(l.Share) : QString(); });
    FLinkColumns.CreateColumns(grdLinks);
    if (TAppGridTable* table = TAppGridTable::Ensure(grdLinks))
        table->SetEmptyText(QStringLiteral(
            "Brak powiązań - faktury tego kontrahenta nie dostaną dodatkowych podmiotów (Podmiot3)."));
    lblLinkHint = AddLabel("lblLinkHint", page, QString(), true);

    grdLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tied to the selection model that is current after CreateColumns, and silent during refills,
    // as in the account grid.
    connect(grdLinks->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FUpdating)
            UpdateButtons();
    });
    connect(grdLinks, &QAbstractItemView::doubleClicked, this, [this] { OpenGridRow(grdLinks); });
    grdLinks->installEventFilter(this);
}

// Builds the default payment terms and the notes. The price list and the e-invoice button are
// created only when their providers are set, so code that uses FPriceList or FEInvoiceButton has
// to allow for a card without them.
void TfrmContractor::BuildPaymentTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabPayment", tabs, QStringLiteral("Płatności i inne"));
    TAppGroup* terms = AddGroup("grpPaymentTerms", page, QStringLiteral("Domyślne warunki płatności"));
    QStringList methods;
    // pmNone comes first, so index 0 means that no payment method is preset.
    for (TPaymentMethod method : {pmNone, pmCash, pmCard, pmVoucher, pmCheque, pmCredit, pmTransfer, pmMobile})
        methods << PaymentMethodCaption(method);
    cbPaymentMethod = AddCombo("cbPaymentMethod", terms, QStringLiteral("Forma płatności:"), methods, 260);
    cbPaymentMethod->setToolTip(
        QStringLiteral("FA(3): Platnosc/FormaPlatnosci - wartość domyślna dla nowych faktur."));
    sePaymentDays = new QSpinBox(this);
    sePaymentDays->setObjectName(QStringLiteral("sePaymentDays"));
    // A spin box clamps what it is given to its range: a term of 400 days would be shown as 365,
    // and a negative one as 0.
    sePaymentDays->setRange(0, 365);
    SetDesignFixedWidth(sePaymentDays, 90);
    sePaymentDays->setToolTip(
        QStringLiteral("Domyślny termin płatności w dniach - na fakturze Platnosc/TerminPlatnosci."));
    AddItem(terms, sePaymentDays, QStringLiteral("Termin (dni):"));
    // Asked once, while the tab is built: a provider set later does not add the combo to a card
    // that is already open.
    if (Provider<ContractorPriceListsProvider>()) {
        FPriceList = AddCombo("cbPriceList", terms, QStringLiteral("Cennik sprzedaży:"), {}, 260);
        FPriceList->setToolTip(QStringLiteral(
            "Cennik sprzedaży kontrahenta - ceny na fakturach i w zamówieniach od klienta (bez cennika - ceny z "
            "kartoteki towarów)"));
    }
    if (Provider<ContractorEInvoicesProvider>()) {
        // Created without a group because the form row below places it next to its own caption.
        FEInvoiceButton = AddButton("btnEInvoice", nullptr, QStringLiteral("E-faktura UE..."), aiSettings,
                                    [this] { EditEInvoice(); }, 140);
        AddItem(terms, FEInvoiceButton, QStringLiteral("E-faktura:"));
    }
    TAppGroup* notes = AddGroup("grpNotes", page, QStringLiteral("Uwagi"));
    mmNotes = AddMemo("mmNotes", notes, QString(), 160);
    mmNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page->FormLayout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Connected last, after the combo was filled and the range of the spin box was set, as both
    // steps may emit change signals.
    connect(cbPaymentMethod, &QComboBox::currentIndexChanged, this, [this] { EditorChange(cbPaymentMethod); });
    connect(sePaymentDays, &QSpinBox::valueChanged, this, [this] { EditorChange(sePaymentDays); });
    connect(mmNotes, &QPlainTextEdit::textChanged, this, [this] { EditorChange(mmNotes); });
}

// Builds the page that shows the invoice fragment. It is output only, so nothing here is connected
// to EditorChange.
void TfrmContractor::BuildPreviewTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabPreview", tabs, QStringLiteral("Podgląd KSeF"));
    AddLabel("lblPreviewHint", page,
             QStringLiteral("Fragment faktury FA(3) wygenerowany z bieżących danych okna. JST i GV program wylicza z "
                            "relacji na zakładce Powiązania, a teksty skraca do pojedynczych spacji jak w KSeF."),
             true);
    mmXml = AddMemo("mmXml", page, QString(), 380);
    // Read-only still allows selecting and copying the text. Without wrapping and with a
    // fixed-width font, each XML line stays on one line and the indentation lines up.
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
    // The theme is set up before the form is created, since the constructor already assigns icons
    // and scales the window.
    InitializeAppTheme();
    TfrmContractor form;
    // Configure has to run before LoadContractor, which reads the accounts and links through the
    // repository set here.
    form.Configure(setup);
    form.LoadContractor(contractor);
    if (RunModal(form) == mrOk) {
        contractor = form.Contractor();
        return true;
    }
    // The card can be left without mrOk after the record was already stored. The caller then gets
    // the saved copy, without the edits made since, and still true. With nothing saved, the
    // caller's contractor stays untouched.
    if (form.WasSaved()) {
        contractor = form.SavedContractor();
        return true;
    }
    return false;
}

// Copies the set-up into the card. The repository and the check history are kept as plain
// pointers, so both must outlive the dialog. Empty events are copied too and replace whatever was
// set before.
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
    // SetLinkCandidates also records that candidates were given. An empty list therefore skips the
    // call, so that the card does not take it for a deliberate choice of no candidates.
    if (!setup.LinkCandidates.isEmpty())
        SetLinkCandidates(setup.LinkCandidates);
}

// Null is allowed: LoadContractor then keeps the lists the record came with. The buttons are
// brought up to date because the repository has changed.
void TfrmContractor::SetRepository(TContractorRepository* value)
{
    FRepository = value;
    UpdateButtons();
}

// Puts the given contractor into the card and opens the first tab. The card works on its own copy,
// so the caller's record does not change here.
void TfrmContractor::LoadContractor(const TContractor& contractor)
{
    FContractor = contractor;
    // For a stored contractor the accounts and links are read again and replace those in the
    // passed record. One that has no id yet keeps the lists it brought along.
    if (FRepository && FContractor.Id > 0) {
        FContractor.BankAccounts = FRepository->GetBankAccounts(FContractor.Id);
        FContractor.Links = FRepository->GetLinks(FContractor.Id);
    }
    // Validation stays hidden only for a new contractor with a blank short name. Id 0 with a name
    // of two spaces gives false; Id 0 with a filled name, or Id 7 with an empty one, gives true.
    FShowValidation = !(FContractor.Id <= 0 && FContractor.ShortName.trimmed().isEmpty());
    // Must see the record as it was loaded, before the user can edit anything in the controls.
    RememberLoadedIdentifier(FContractor);
    LoadControls();
    LoadPriceLists();
    RefreshEInvoiceHint();
    FTabs->setCurrentIndex(tabBasic);
}

// Keeps the identifier's kind, country and number in normalised form. Whatever is compared with
// them has to be normalised as well, or a mere difference in notation would look like a changed
// identifier.
void TfrmContractor::RememberLoadedIdentifier(const TContractor& contractor)
{
    const TContractor normal = contractor.Normalized();
    FLoadedTaxIdType = normal.TaxIdType;
    FLoadedTaxIdCountry = normal.TaxIdCountry;
    FLoadedTaxId = normal.TaxId;
}

void TfrmContractor::SetParentCandidates(const TContractorParents& parents)
{
    // The controls are read into the record before the combo and the grids are rebuilt, so that
    // entries not yet saved survive the rebuild.
    ReadControls();
    FParents = parents;
    // Rebuilding moves the combo's index and the grids' current rows, which fires their signals.
    // The flag marks these as the card's own changes, and it must be cleared again before the user
    // can act.
    FUpdating = true;
    RebuildParentCombo();
    FillGrids();
    FUpdating = false;
    // Called after the flag is cleared, when the combo and the grids already show the new state.
    RefreshHeader();
}

// Works like SetParentCandidates but leaves the parent combo as it is. FLinkCandidatesSet becomes
// true even for an empty list, which keeps "none available" apart from "never given".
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

} // namespace vendaro
