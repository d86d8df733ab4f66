/*
 * Builds and runs the modal window in which a company's VAT settings versions and the kind of
 * records per year are edited, with room for tabs added by factories. Execute creates the form,
 * hands it the registry, the company and the year store, then shows it. Stored versions go into
 * FVatHistory and the grid, the chosen one into FVat and the editors, and EditedVat reads the
 * editors back for checking and saving. Saving and deleting VAT versions go through RunWithUnlock
 * and reload the list on success. FSelecting and FLoading mute the signals of the grids and
 * editors while code fills them.
 */
#include "windows/taxsettings/TaxSettingsForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/WorkingDays.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/TaxOffices.h"
#include "masterdata/registries/OnlineRegistry.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "masterdata/taxsettings/TaxSettingsValidation.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace vendaro {

namespace {

QString DateOrDash(const QDate& date) { return date.isNull() ? QStringLiteral("-") : DateText(date); }

const QString kPitNote = QStringLiteral(
    "Podatek dochodowy rozlicza każdy właściciel firmy osobno (wspólnicy spółki cywilnej mogą mieć różne formy "
    "opodatkowania). Formę opodatkowania, zaliczki, stawkę ryczałtu i IP Box ustawisz w oknie właściciela: "
    "Kartoteki > Właściciele.");

} // namespace

TfrmTaxSettings::TfrmTaxSettings(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Rozliczenia z urzędem skarbowym"))
{
    setObjectName(QStringLiteral("frmTaxSettings"));
    setWindowTitle(QStringLiteral("Rozliczenia z urzędem skarbowym"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    TAppGroup* tabs = AddGroup(Body(), QString(), ldTabbed);
    FTabs = tabs->Tabs();
    FTabs->setObjectName(QStringLiteral("tabsTaxSettings"));
    // The order of the builders counts: BuildRecordsTab takes its button height from btnSaveVat,
    // and CreateExtraTabs places its pages between the VAT tab and the records tab.
    BuildPitTab(tabs);
    BuildVatTab(tabs);
    BuildRecordsTab(tabs);
    CreateExtraTabs(tabs);

    grpUnlock = AddGroup(Body(), QStringLiteral("Zmiana po terminie (administrator)"));
    grpUnlock->setObjectName(QStringLiteral("grpUnlock"));
    edUnlockReason = AddText(grpUnlock, QStringLiteral("Powód odblokowania:"), 500);
    edUnlockReason->setObjectName(QStringLiteral("edUnlockReason"));
    edUnlockReason->setToolTip(
        QStringLiteral("Administrator: powód zmiany po terminie - zapisywany w ustawieniach i w dzienniku"));

    QPushButton* close = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    close->setObjectName(QStringLiteral("btnClose"));

    // Connected after the tabs are built, because EditorChanged leads to UpdateVatInfo, which
    // touches the editors, the delete button and the label of the records tab.
    for (QComboBox* combo : {cbVatStatus, cbVatPeriod})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { EditorChanged(); });
    // Follows the text rather than the index, since an office can also be typed in without picking
    // a list item.
    connect(cbTaxOffice, &QComboBox::currentTextChanged, this, [this] { EditorChanged(); });
    connect(chkCashMethod, &QCheckBox::toggled, this, [this] { EditorChanged(); });
    for (TAppDateEdit* edit : {deValidFrom, deCashNotice, deVatRegistration})
        connect(edit, &QDateEdit::dateChanged, this, [this] { EditorChanged(); });

    // The lock messages are long: the status line cuts them (the hint shows them
    // whole) rather than widening the window.
    StatusLabel()->setSizePolicy(QSizePolicy::Ignored, StatusLabel()->sizePolicy().verticalPolicy());
    // Taken once for the life of the window: the version shown first, the proposed month, the
    // years listed and the checks all use the same day, even past midnight.
    FToday = QDate::currentDate();
    // Hidden until SetRegistry passes a service to ask.
    btnFetchVat->setVisible(false);
    SetStatus(QString());
    resize(780, 540);
}

// This tab holds just a note; its text is set in Initialize.
void TfrmTaxSettings::BuildPitTab(TAppGroup* tabs)
{
    TAppGroup* pit = AddGroup(tabs, QStringLiteral("Podatek dochodowy"));
    lblPitNote = AddLabel(pit, QString(), true);
    lblPitNote->setObjectName(QStringLiteral("lblPitNote"));
    lblPitNote->setWordWrap(true);
}

// The list of the VAT settings versions.
void TfrmTaxSettings::BuildVatVersions(TAppGroup* vat)
{
    TAppGroup* list = AddPanel(vat);
    AddLabel(list, QStringLiteral("Wersje ustawień:"));
    grdVatVersions = AddGrid(list, 300);
    grdVatVersions->setObjectName(QStringLiteral("grdVatVersions"));
    FVersionsModel = new QStandardItemModel(0, 6, this);
    FVersionsModel->setHorizontalHeaderLabels({QStringLiteral("Id"), QStringLiteral("Od"), QStringLiteral("Status VAT"),
                                               QStringLiteral("JPK"), QStringLiteral("Metoda kasowa"),
                                               QStringLiteral("US")});
    grdVatVersions->setModel(FVersionsModel);
    GridPrepareView(grdVatVersions);
    // The hidden first column carries the version's id. SelectVat and SelectedVatIndex match rows
    // by it, so neither relies on a row number being an index into FVatHistory.
    grdVatVersions->setColumnHidden(0, true);
    grdVatVersions->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdVatVersions->setSelectionMode(QAbstractItemView::SingleSelection);
    grdVatVersions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The leading 0 stands for the hidden id column, which the loop skips by starting at 1.
    const int widths[] = {0, 80, 130, 70, 60, 50};
    for (int c = 1; c < 6; ++c)
        grdVatVersions->setColumnWidth(c, widths[c]);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would hang on the old one.
    connect(grdVatVersions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { VatFocusedChanged(); });
}

// The editor of the selected VAT version and its buttons.
void TfrmTaxSettings::BuildVatEditor(TAppGroup* vat)
{
    TAppGroup* editor = AddPanel(vat);
    deValidFrom = AddDate(editor, QStringLiteral("Obowiązuje od:"));
    deValidFrom->setObjectName(QStringLiteral("deValidFrom"));
    deValidFrom->setToolTip(QStringLiteral("Pierwszy dzień miesiąca, od którego obowiązują ustawienia"));
    QStringList statuses;
    // The items have to stand in the order of the enum's values, because ShowVat and EditedVat
    // convert between the status and the combo's index by a plain cast.
    for (TVatPayerStatus s : {vpsActive, vpsExemptSubjective, vpsExemptObjective})
        statuses << VatStatusCaption(s);
    cbVatStatus = AddCombo(editor, QStringLiteral("Status VAT:"), statuses);
    cbVatStatus->setObjectName(QStringLiteral("cbVatStatus"));
    QStringList periods;
    // The same rule as for the statuses: the index is cast to TVatPeriod and back.
    for (TVatPeriod p : {vpMonthly, vpQuarterly})
        periods << VatPeriodCaption(p) + QStringLiteral(" (") + VatPeriodJpkName(p) + u')';
    cbVatPeriod = AddCombo(editor, QStringLiteral("Okres rozliczeniowy:"), periods);
    cbVatPeriod->setObjectName(QStringLiteral("cbVatPeriod"));
    chkCashMethod = AddCheck(editor, QStringLiteral("Metoda kasowa (art. 21)"));
    chkCashMethod->setObjectName(QStringLiteral("chkCashMethod"));
    deCashNotice = AddDate(editor, QStringLiteral("Zawiadomienie US (VAT-R):"));
    deCashNotice->setObjectName(QStringLiteral("deCashNotice"));
    deCashNotice->setToolTip(QStringLiteral(
        "Data zawiadomienia urzędu skarbowego (VAT-R aktualizacyjny) o zmianie w tej wersji: wybór lub rezygnacja z "
        "metody kasowej, wybór rozliczenia kwartalnego, powrót do rozliczenia miesięcznego"));
    deVatRegistration = AddDate(editor, QStringLiteral("Rejestracja VAT:"));
    deVatRegistration->setObjectName(QStringLiteral("deVatRegistration"));
    deVatRegistration->setToolTip(
        QStringLiteral("Rejestracja jako czynny podatnik VAT - przez 12 miesięcy tylko rozliczenie miesięczne"));
    QStringList offices;
    try {
        FillTaxOfficeItems(offices);
    } catch (const Exception&) {
        // Without the code list the office is typed as its four-digit code.
        offices.clear();
    }
    cbTaxOffice = AddSearchCombo(editor, QStringLiteral("Urząd skarbowy:"), offices);
    cbTaxOffice->setObjectName(QStringLiteral("cbTaxOffice"));
    cbTaxOffice->setMaxVisibleItems(20);
    // Office names are long: the list opens wider, the field keeps the window's width.
    cbTaxOffice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbTaxOffice->setMinimumContentsLength(24);
    cbTaxOffice->setMaximumWidth(320);
    cbTaxOffice->setToolTip(QStringLiteral(
        "Urząd skarbowy (KodUrzedu w JPK_V7) - wybierz z listy albo wpisz kod lub fragment nazwy"));
    lblVatInfo = AddLabel(editor, QString());
    lblVatInfo->setObjectName(QStringLiteral("lblVatInfo"));
    lblVatInfo->setWordWrap(true);
    lblVatInfo->setMaximumWidth(420);
    TAppGroup* buttons = AddPanel(editor, ldHorizontal);
    btnNewVat = AddButton(buttons, QStringLiteral("Nowa wersja"), aiAdd, [this] {
        // The next month is proposed: on 17 May the new version starts on 1 June, and in December
        // on 1 January of the next year.
        const QDate next = FirstDayOfMonth(FToday).addMonths(1);
        NewVatVersion(next);
        SetStatus(QStringLiteral("Nowa wersja ustawień VAT - uzupełnij dane i zapisz."));
    });
    btnNewVat->setObjectName(QStringLiteral("btnNewVat"));
    btnSaveVat = AddButton(buttons, QStringLiteral("Zapisz VAT"), aiSave, [this] { SaveVat(); });
    btnSaveVat->setObjectName(QStringLiteral("btnSaveVat"));
    btnDeleteVat = AddButton(buttons, QStringLiteral("Usuń wersję"), aiDelete, [this] { DeleteVat(); });
    btnDeleteVat->setObjectName(QStringLiteral("btnDeleteVat"));
    btnFetchVat = AddButton(buttons, QStringLiteral("Pobierz z wykazu VAT"), aiSearch, [this] { FetchFromVatList(); });
    btnFetchVat->setObjectName(QStringLiteral("btnFetchVat"));
    btnFetchVat->setToolTip(
        QStringLiteral("Status VAT i datę rejestracji VAT firmy pobiera z Wykazu podatników VAT (MF) po NIP firmy"));
}

void TfrmTaxSettings::BuildVatTab(TAppGroup* tabs)
{
    TAppGroup* vat = AddGroup(tabs, QStringLiteral("VAT"), ldHorizontal);
    BuildVatVersions(vat);
    BuildVatEditor(vat);
}

// The kind of records of each year, hidden until a caller gives the years.
void TfrmTaxSettings::BuildRecordsTab(TAppGroup* tabs)
{
    FRecordsGroup = AddGroup(tabs, QStringLiteral("Rodzaj ewidencji"));
    FRecordsGroup->setObjectName(QStringLiteral("grpRecords"));
    FRecordsView = AddGrid(FRecordsGroup, 150);
    FRecordsView->setObjectName(QStringLiteral("grdRecords"));
    FRecordsModel = new QStandardItemModel(0, 6, this);
    FRecordsModel->setHorizontalHeaderLabels({QStringLiteral("Id"), QStringLiteral("Rok"),
                                              QStringLiteral("Rodzaj ewidencji"), QStringLiteral("Zapisy KPiR"),
                                              QStringLiteral("Dokumenty ksiąg"), QStringLiteral("Uwagi")});
    FRecordsView->setModel(FRecordsModel);
    GridPrepareView(FRecordsView);
    // The hidden column repeats the year as the row's key; LoadRecords and RecordsFocusedChanged
    // read the year from it.
    FRecordsView->setColumnHidden(0, true);
    FRecordsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FRecordsView->setSelectionMode(QAbstractItemView::SingleSelection);
    FRecordsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int recordWidths[] = {0, 50, 230, 80, 95, 200};
    for (int c = 1; c < 6; ++c)
        FRecordsView->setColumnWidth(c, recordWidths[c]);
    connect(FRecordsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RecordsFocusedChanged(); });
    TAppGroup* yearRow = AddPanel(FRecordsGroup, ldHorizontal);
    FRecordsYear = AddItem(yearRow, new QSpinBox, QStringLiteral("Rok:"));
    FRecordsYear->setObjectName(QStringLiteral("seRecordsYear"));
    // This is also the range of years that SaveRecordsKind can pass to the store, as it takes the
    // year from here.
    FRecordsYear->setRange(2000, 2099);
    FRecordsYear->setFixedWidth(70);
    // The two captions follow the values of TJdgRecordsKind: the index is compared with jrkBooks
    // and jrkTaxForms and cast to the enum when saving.
    FRecordsKind = AddCombo(yearRow, QStringLiteral("Rodzaj ewidencji:"),
                            {JdgRecordsKindCaption(jrkTaxForms), JdgRecordsKindCaption(jrkBooks)}, 380);
    FRecordsKind->setObjectName(QStringLiteral("cbRecordsKind"));
    FRecordsNotes = AddText(FRecordsGroup, QStringLiteral("Uwagi (np. podstawa przejścia na księgi):"), 500);
    FRecordsNotes->setObjectName(QStringLiteral("edRecordsNotes"));
    FRecordsInfo = AddLabel(FRecordsGroup, QString());
    FRecordsInfo->setObjectName(QStringLiteral("lblRecordsInfo"));
    FRecordsInfo->setWordWrap(true);
    FRecordsInfo->setMinimumHeight(50);
    TAppGroup* recordButtons = AddPanel(FRecordsGroup, ldHorizontal);
    FSaveKindButton = AddButton(recordButtons, QStringLiteral("Zapisz rodzaj ewidencji"), aiSave,
                                [this] { SaveRecordsKind(); }, 220);
    FSaveKindButton->setObjectName(QStringLiteral("btnSaveKind"));
    TAppGroup* transitionItem = AddPanel(recordButtons, ldHorizontal);
    // The button sits in a panel of its own, so that InitializeBooks can hide it as a whole when
    // there is no wizard.
    FTransitionItem = transitionItem;
    FTransitionButton = AddButton(transitionItem, QStringLiteral("Przejście na księgi rachunkowe..."), aiSettings,
                                  [this] { TransitionButtonClick(); }, 220);
    FTransitionButton->setObjectName(QStringLiteral("btnTransition"));
    // Needs the VAT tab to be built already, as btnSaveVat is created there.
    FSaveKindButton->setFixedHeight(btnSaveVat->sizeHint().height());
    FTransitionButton->setFixedHeight(btnSaveVat->sizeHint().height());
    // Until InitializeBooks gives a year store these signals have no effect, because
    // UpdateRecordsInfo returns at once without it.
    connect(FRecordsYear, &QSpinBox::valueChanged, this, [this] { RecordsEditChanged(); });
    connect(FRecordsKind, &QComboBox::currentIndexChanged, this, [this] { RecordsEditChanged(); });
    // Shown only once a caller gives the year records.
    FTabs->setTabVisible(FTabs->indexOf(FRecordsGroup), false);
}

TfrmTaxSettings::~TfrmTaxSettings() = default;

void TfrmTaxSettings::CreateExtraTabs(TAppGroup* tabs)
{
    const auto& factories = Provider<TaxSettingsTabsProvider>();
    if (!factories)
        return;
    // The added pages follow the "VAT" tab, in the order of the factories.
    int place = FTabs->count() > 1 ? 2 : FTabs->count();
    // With the tabs income tax, VAT and records, place starts at 2. A page added by the first
    // factory arrives at index 3 and moves to 2, the next one arrives at 4 and moves to 3, and the
    // records tab ends up last.
    for (const TTaxSettingsTabFactory& factory : *factories) {
        const int before = FTabs->count();
        // An empty factory counts as one that gives no tab. Pages are moved by comparing the tab
        // count before and after, so one factory may add several.
        std::unique_ptr<ITaxSettingsTab> tab = factory ? factory(*this, tabs) : nullptr;
        for (int page = before; page < FTabs->count(); ++page)
            FTabs->tabBar()->moveTab(page, place++);
        // Kept for Initialize, which calls Load on the tabs collected here.
        if (tab)
            FExtraTabs.push_back(std::move(tab));
    }
}

// The answer tells whether the kind of records was changed, not whether VAT settings were saved.
// Repository, registry and the year store in books are used through bare pointers, so the caller
// keeps them alive until the window has closed.
bool TfrmTaxSettings::Execute(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user,
                              IOnlineRegistryService* registry, QWidget* owner, const TTaxSettingsBooks& books)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTaxSettings>(owner);
    form->SetRegistry(registry);
    form->Initialize(repository, company, user);
    // Has to follow Initialize, since LoadRecords asks the store by the id in FCompany.
    form->InitializeBooks(books);
    RunModal(*form);
    return form->RecordsChanged();
}

void TfrmTaxSettings::SetRegistry(IOnlineRegistryService* registry)
{
    FRegistry = registry;
    btnFetchVat->setVisible(registry != nullptr);
}

// A null repository is accepted: the list of versions stays empty, the editors show a new version
// and the extra tabs get a null connection.
void TfrmTaxSettings::Initialize(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user)
{
    FRepository = repository;
    FCompany = company;
    FUser = user;
    SetTitle(QStringLiteral("Rozliczenia z urzędem skarbowym"),
             Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    // Just an administrator sees the unlock reason; RunWithUnlock checks the same flag again
    // before it uses the text.
    grpUnlock->setVisible(user.IsAdmin);
    edUnlockReason->clear();
    lblPitNote->setText(kPitNote);
    // 0 asks for no particular version, so the one in force today is preferred. FCompany must be
    // set by now, as the history is read by its id.
    LoadVatVersions(0);
    for (const auto& tab : FExtraTabs)
        tab->Load(repository ? &repository->Connection() : nullptr, company, user, FToday);
}

// Reads the history again, refills the grid and chooses what to show: the version with selectId,
// or for 0 the one found for today. If that finds nothing, the last version in the list is taken,
// and with an empty history a new unsaved version starting from today is prepared.
void TfrmTaxSettings::LoadVatVersions(int selectId)
{
    FVatHistory = FRepository ? FRepository->GetVatSettings(FCompany.Id) : TVatSettingsArray();
    {
        // Removing and adding rows can move the current row. Without the flag VatFocusedChanged
        // would load a version while the grid is half filled.
        const QScopedValueRollback<bool> selecting(FSelecting, true);
        FVersionsModel->removeRows(0, FVersionsModel->rowCount());
        for (const TVatSettings& stored : FVatHistory) {
            // The grid shows a normalized copy, while FVatHistory keeps the values as read, and
            // those are what SelectVat puts into the editors.
            const TVatSettings v = stored.Normalized();
            // The cash method and the tax office are displayed for an active VAT payer and left
            // blank for the others, whatever is stored.
            const bool active = v.IsActiveVatPayer();
            QList<QStandardItem*> row{
                new QStandardItem(QString::number(v.Id)), new QStandardItem(DateText(v.ValidFrom)),
                new QStandardItem(VatStatusCaption(v.Status)), new QStandardItem(v.JpkName()),
                new QStandardItem(active && v.CashMethod ? QStringLiteral("tak") : QString()),
                new QStandardItem(active ? v.TaxOfficeCode : QString())};
            FVersionsModel->appendRow(row);
        }
    }
    int index = selectId != 0 ? TVatSettingsArrayHelper::IndexOf(FVatHistory, selectId)
                              : TVatSettingsArrayHelper::IndexAt(FVatHistory, FToday, 0);
    // Also catches a requested id that is not in the history.
    if (index < 0 && !FVatHistory.isEmpty())
        index = int(FVatHistory.size()) - 1;
    if (index < 0)
        NewVatVersion(FToday);
    else
        SelectVat(index);
}

// Makes the version current in the grid and in the editors. FVat is replaced by the stored
// version, so changes typed for the version shown before and not saved are dropped.
void TfrmTaxSettings::SelectVat(int index)
{
    if (index < 0 || index >= FVatHistory.size())
        return;
    {
        // Setting the current index raises currentRowChanged; the flag stops VatFocusedChanged
        // from calling this method again.
        const QScopedValueRollback<bool> selecting(FSelecting, true);
        for (int row = 0; row < FVersionsModel->rowCount(); ++row)
            if (FVersionsModel->item(row, 0)->text().toInt() == FVatHistory[index].Id)
                grdVatVersions->setCurrentIndex(FVersionsModel->index(row, 1));
    }
    FVat = FVatHistory[index];
    ShowVat();
}

// Answers an index into FVatHistory, found through the row's hidden id, or -1 when no row is
// current.
int TfrmTaxSettings::SelectedVatIndex() const
{
    const QModelIndex current = grdVatVersions->currentIndex();
    if (!current.isValid())
        return -1;
    const int id = FVersionsModel->item(current.row(), 0)->text().toInt();
    return TVatSettingsArrayHelper::IndexOf(FVatHistory, id);
}

void TfrmTaxSettings::VatFocusedChanged()
{
    if (FSelecting)
        return;
    const int index = SelectedVatIndex();
    if (index >= 0)
        SelectVat(index);
}

// Prepares an unsaved version and takes over the status, period, cash method, registration date
// and office of the version shown before. The date of the notice to the tax office is not taken
// over, as it belongs to the change made in one version.
void TfrmTaxSettings::NewVatVersion(const QDate& date)
{
    // Copied before FVat is overwritten. The values come from FVat, not from the editors, so edits
    // that were not saved do not carry over.
    const TVatSettings shown = FVat;
    FVat = NewVatSettings(FCompany.Id, date);
    if (shown.IsSet()) {
        FVat.Status = shown.Status;
        FVat.Period = shown.Period;
        FVat.CashMethod = shown.CashMethod;
        FVat.VatRegistrationDate = shown.VatRegistrationDate;
        FVat.TaxOfficeCode = shown.TaxOfficeCode;
    }
    {
        const QScopedValueRollback<bool> selecting(FSelecting, true);
        // The new version has no row, so none may stay current. This also lets a click on the row
        // selected before count as a change and load that version again.
        grdVatVersions->selectionModel()->clear();
        grdVatVersions->setCurrentIndex(QModelIndex());
    }
    ShowVat();
}

void TfrmTaxSettings::ShowVat()
{
    {
        // Each setter would otherwise run EditorChanged on half-filled editors. Example: the
        // former version had the cash method ticked and the next one is monthly without it;
        // setting the period first would make EditorChanged force it back to quarterly, and it
        // would stay so.
        const QScopedValueRollback<bool> loading(FLoading, true);
        deValidFrom->SetDate(FVat.ValidFrom);
        cbVatStatus->setCurrentIndex(int(FVat.Status));
        cbVatPeriod->setCurrentIndex(int(FVat.Period));
        chkCashMethod->setChecked(FVat.CashMethod);
        deCashNotice->SetDate(FVat.CashMethodNoticeDate);
        deVatRegistration->SetDate(FVat.VatRegistrationDate);
        // Starts as the bare code, so the field is filled even when the lookup of the name throws.
        QString office = FVat.TaxOfficeCode;
        try {
            office = TaxOfficeDisplayText(FVat.TaxOfficeCode);
        } catch (const Exception&) {
            // no code list: the code alone
        }
        cbTaxOffice->setCurrentText(office);
    }
    // Called once by hand, because the signals were muted during the filling.
    UpdateVatInfo();
}

// Checks the edited values against the stored version and the history and shows the outcome under
// the editors. It does not block saving; SaveVat passes the values to the repository without
// looking at this result.
void TfrmTaxSettings::UpdateVatInfo()
{
    // Active is the first item of the combo. An index of -1 counts as active too, which matches
    // EditedVat, where it is raised to 0.
    const bool active = cbVatStatus->currentIndex() <= 0;
    cbVatPeriod->setEnabled(active);
    chkCashMethod->setEnabled(active);
    deCashNotice->setEnabled(active);
    // An id of 0 marks a version that was not saved yet, so there is nothing to delete.
    btnDeleteVat->setEnabled(FVat.Id != 0);
    const TVatSettings edited = EditedVat();
    // This plain context serves when there is no repository. Otherwise it is replaced by the
    // company's context for the year of the start date: 1 March 2025 asks for 2025, an invalid
    // date for 0.
    TTaxContext context = NewTaxContext(FToday.startOfDay());
    if (FRepository)
        context = FRepository->CompanyContext(FCompany.Id, edited.ValidFrom.isValid() ? edited.ValidFrom.year() : 0,
                                              FToday.startOfDay());
    // Stays empty for a new version, so the validation can compare an edit of a saved version with
    // what was stored.
    TVatSettings stored;
    if (FVat.Id != 0) {
        const int i = TVatSettingsArrayHelper::IndexOf(FVatHistory, FVat.Id);
        if (i >= 0)
            stored = FVatHistory[i];
    }
    const TTaxValidationResult result = ValidateVatSettings(edited, stored, FVatHistory, context);
    lblVatInfo->setText((FVat.Id != 0 ? QStringLiteral("Zapisana wersja. ")
                                      : QStringLiteral("Nowa wersja - niezapisana. "))
                        + result.Message);
    // Kept as a flag so that ThemeChanged can choose the colour again without repeating the
    // validation.
    FVatInfoIsError = result.IsError();
    SetTextColor(lblVatInfo, FVatInfoIsError ? ThemeWarningColor() : ThemeTextColor());
    SetTextColor(FRecordsInfo, FRecordsInfoIsWarning ? ThemeWarningColor() : ThemeTextColor());
}

void TfrmTaxSettings::EditorChanged()
{
    if (FLoading)
        return;
    // The cash method goes with quarterly settlement here: ticking it while the period is monthly
    // switches the period, and picking monthly while it is ticked switches it back at once.
    if (chkCashMethod->isChecked() && cbVatPeriod->currentIndex() != int(vpQuarterly)) {
        // Changing the combo raises EditorChanged again; the flag ends that inner call, so the
        // information is updated once, below.
        const QScopedValueRollback<bool> loading(FLoading, true);
        cbVatPeriod->setCurrentIndex(int(vpQuarterly));
    }
    UpdateVatInfo();
}

TVatSettings TfrmTaxSettings::EditedVat() const
{
    // Starting from FVat keeps the id and any field that has no editor, so a saved version stays
    // the same version when it is saved again.
    TVatSettings v = FVat;
    v.CompanyId = FCompany.Id;
    v.ValidFrom = deValidFrom->Date();
    v.CashMethodNoticeDate = deCashNotice->Date();
    v.VatRegistrationDate = deVatRegistration->Date();
    // A combo without a selection gives -1, which is no valid enum value; it is read as the first
    // item.
    v.Status = TVatPayerStatus(std::max(0, cbVatStatus->currentIndex()));
    v.Period = TVatPeriod(std::max(0, cbVatPeriod->currentIndex()));
    v.CashMethod = chkCashMethod->isChecked();
    // The field may hold a list entry with the office's name or a typed code, so the text is
    // reduced to the code before it is stored.
    v.TaxOfficeCode = TaxOfficeCodeOf(cbTaxOffice->currentText());
    return v;
}

// Runs a save or a deletion and turns the expected errors into a status message and false. Other
// exceptions pass on to the caller. The action gets an unlock that stays empty unless an
// administrator has entered a reason.
bool TfrmTaxSettings::RunWithUnlock(const std::function<void(const TTaxSettingsUnlock&)>& action,
                                    const QString& successText)
{
    TTaxSettingsUnlock unlock;
    // A reason made of spaces alone counts as none, so the action then runs without an unlock.
    if (FUser.IsAdmin && !edUnlockReason->text().trimmed().isEmpty())
        unlock = MakeTaxSettingsUnlock(FUser, edUnlockReason->text());
    try {
        action(unlock);
    } catch (const ETaxSettingsLocked& e) {
        // An administrator is told how to go on and led to the reason field; for another user the
        // lock is final and just its message appears.
        if (FUser.IsAdmin) {
            SetStatus(e.Message() + QStringLiteral(" Wpisz powód odblokowania i zapisz ponownie."), true);
            if (edUnlockReason->isVisible())
                edUnlockReason->setFocus();
        } else {
            SetStatus(e.Message(), true);
        }
        return false;
    } catch (const ETaxSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Cleared after success, so one reason serves one change; after a failure the text stays for
    // another try.
    edUnlockReason->clear();
    SetStatus(successText);
    return true;
}

bool TfrmTaxSettings::SaveVat()
{
    TVatSettings v = EditedVat();
    // The message names the first day of the month: a start date of 17 May is reported as 1 May.
    // An invalid date gives a dash.
    const QString success = Format("Zapisano ustawienia VAT od %s.",
                                   DateOrDash(v.ValidFrom.isValid() ? FirstDayOfMonth(v.ValidFrom) : QDate()));
    if (!FRepository)
        return false;
    // The action works on v itself rather than on a copy, and v.Id afterwards tells
    // LoadVatVersions which row to select. If it were still 0, the version for today would be
    // chosen.
    const bool ok = RunWithUnlock(
        [&](const TTaxSettingsUnlock& unlock) { FRepository->SaveVat(v, NewTaxContext(FToday.startOfDay()), unlock); },
        success);
    if (ok) {
        LoadVatVersions(v.Id);
        SetStatus(success);
    }
    return ok;
}

bool TfrmTaxSettings::DeleteVat()
{
    // A new version that was never saved has the id 0 and no stored row to remove.
    if (FVat.Id == 0) {
        SetStatus(QStringLiteral("Wybierz zapisaną wersję ustawień VAT."), true);
        return false;
    }
    const QString success = Format("Usunięto ustawienia VAT od %s.", DateOrDash(FVat.ValidFrom));
    if (!FRepository)
        return false;
    const int id = FVat.Id;
    const bool ok = RunWithUnlock(
        [&](const TTaxSettingsUnlock& unlock) { FRepository->DeleteVat(id, NewTaxContext(FToday.startOfDay()), unlock); },
        success);
    if (ok) {
        // Emptied before the reload: if the last version was deleted, LoadVatVersions calls
        // NewVatVersion, which would otherwise copy the deleted version's values from FVat.
        FVat = TVatSettings();
        LoadVatVersions(0);
        SetStatus(success);
    }
    return ok;
}

// Takes the status and the registration date from a VAT list entry into the settings and writes
// the message for the user. True means that the entry was used; with false the settings are
// unchanged and the message says why.
bool TfrmTaxSettings::ApplyVatListEntry(TVatSettings& settings, const TVatWhiteListEntry& entry, QString& message)
{
    const QString source = Format("Wykaz podatników VAT (stan na %s%s)", DateOrDash(entry.CheckDate),
                                  entry.RequestId.isEmpty() ? QString()
                                                            : QStringLiteral(", zapytanie ") + entry.RequestId);
    if (entry.Found && (entry.Status == vlsActive || entry.Status == vlsExempt)) {
        // An entry without a registration date leaves the one already entered.
        if (!entry.RegistrationLegalDate.isNull())
            settings.VatRegistrationDate = entry.RegistrationLegalDate;
        // The list tells that a firm is exempt but not on which ground. An active status therefore
        // becomes the subjective exemption, while an objective exemption chosen earlier stays; the
        // message below asks the user to pick the kind.
        if (entry.Status == vlsActive)
            settings.Status = vpsActive;
        else if (settings.Status == vpsActive)
            settings.Status = vpsExemptSubjective;
        message = Format("%s: %s, rejestracja VAT %s - uzupełniono. Sprawdź dane i zapisz („Zapisz VAT”).", source,
                         VatPayerStatusText(entry.Status), DateOrDash(settings.VatRegistrationDate));
        if (entry.Status == vlsExempt)
            message += QStringLiteral(" Wybierz rodzaj zwolnienia (podmiotowe / przedmiotowe).");
        return true;
    }
    // Reached when the firm is not found and also when it is found with a status other than active
    // or exempt, for example after removal from the list.
    message = Format("%s: firmy o NIP %s nie ma w wykazie jako podatnika VAT%s - dane bez zmian.", source,
                     FormatNipWithDashes(entry.Nip),
                     entry.RemovalDate.isNull() ? QString()
                                                : QStringLiteral(" (wykreślona ") + DateOrDash(entry.RemovalDate) + u')');
    return false;
}

// Looks the company up in the VAT list and puts the result into the editors. Nothing is stored
// here; the user still has to save.
bool TfrmTaxSettings::FetchFromVatList()
{
    if (!FRegistry) {
        SetStatus(QStringLiteral("Pobieranie danych z Wykazu podatników VAT nie jest dostępne w tym programie."), true);
        return false;
    }
    const QString nip = FCompany.Nip.trimmed();
    if (nip.isEmpty()) {
        SetStatus(QStringLiteral("Firma nie ma NIP - uzupełnij go w danych firmy."), true);
        return false;
    }
    TNipLookup lookup;
    // Override cursors are stacked, so each way out must restore exactly once: the expected error,
    // an unexpected one that passes on, and the normal path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        lookup = FRegistry->LookupNip(nip, {nrVat}, FToday);
    } catch (const EOnlineRegistryError& e) {
        QApplication::restoreOverrideCursor();
        SetStatus(e.Message(), true);
        return false;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // A failure for the VAT list can also come back inside the result without an exception, so it
    // is checked before the entry is used.
    if (!lookup.VatError.isEmpty()) {
        SetStatus(lookup.VatError, true);
        return false;
    }
    // Based on the editors rather than on FVat, so values typed but not saved yet are kept next to
    // the fetched ones.
    TVatSettings edited = EditedVat();
    QString message;
    const bool applied = ApplyVatListEntry(edited, lookup.Vat, message);
    if (applied) {
        {
            // Both fields are set with the signals muted and then checked together once.
            const QScopedValueRollback<bool> loading(FLoading, true);
            cbVatStatus->setCurrentIndex(int(edited.Status));
            if (!edited.VatRegistrationDate.isNull())
                deVatRegistration->SetDate(edited.VatRegistrationDate);
        }
        UpdateVatInfo();
    }
    // A lookup that worked but changed nothing is shown as an error, so that it is not taken for
    // filled data.
    SetStatus(message, !applied);
    return applied;
}

bool TfrmTaxSettings::RecordsTabVisible() const { return FTabs->isTabVisible(FTabs->indexOf(FRecordsGroup)); }

// Shows the records tab when a year store is given and loads the current year. FBooks holds a bare
// pointer to that store, which must outlive the form.
void TfrmTaxSettings::InitializeBooks(const TTaxSettingsBooks& books)
{
    FBooks = books;
    FTabs->setTabVisible(FTabs->indexOf(FRecordsGroup), FBooks.Years != nullptr);
    if (!FBooks.Years)
        return;
    FTransitionItem->setVisible(bool(FBooks.Transition));
    LoadRecords(FToday.year());
}

// Refills the list of years and shows one of them in the editors; 0 means the current year.
void TfrmTaxSettings::LoadRecords(int selectYear)
{
    if (!FBooks.Years)
        return;
    const TJdgBooksYearArray stored = FBooks.Years->GetYears(FCompany.Id);
    const int current = FToday.year();
    // In 2025 these are 2023, 2024, 2025 and 2026, listed even when nothing is stored for them.
    QList<int> years{current - 2, current - 1, current, current + 1};
    // Stored years outside the four come first, the latest at the top.
    for (const TJdgBooksYear& y : stored)
        if (!years.contains(y.Year))
            years.prepend(y.Year);
    {
        // Keeps RecordsFocusedChanged from reading the store again while rows are removed, added
        // and selected.
        const QScopedValueRollback<bool> selecting(FSelecting, true);
        FRecordsView->setUpdatesEnabled(false);
        FRecordsModel->removeRows(0, FRecordsModel->rowCount());
        for (int year : years) {
            QString notes;
            for (const TJdgBooksYear& y : stored)
                if (y.Year == year)
                    notes = y.Notes;
            QList<QStandardItem*> row{
                new QStandardItem(QString::number(year)), new QStandardItem(QString::number(year)),
                new QStandardItem(JdgRecordsKindCaption(BooksYearKind(stored, year))),
                new QStandardItem(QString::number(FBooks.Years->LedgerEntryCount(FCompany.Id, year))),
                new QStandardItem(QString::number(FBooks.Years->BooksDocumentCount(FCompany.Id, year))),
                new QStandardItem(notes)};
            FRecordsModel->appendRow(row);
        }
        FRecordsView->setUpdatesEnabled(true);
        const int select = selectYear != 0 ? selectYear : current;
        // Reset first, so a year that is not in the list leaves no row current; ShowRecordsYear
        // still puts it into the editors.
        FRecordsView->setCurrentIndex(QModelIndex());
        for (int r = 0; r < FRecordsModel->rowCount(); ++r)
            if (FRecordsModel->item(r, 0)->text().toInt() == select)
                FRecordsView->setCurrentIndex(FRecordsModel->index(r, 1));
        ShowRecordsYear(stored, select);
    }
    // Needed as a direct call: ShowRecordsYear mutes the editors' signals, so the text and the
    // buttons would not follow.
    UpdateRecordsInfo();
}

void TfrmTaxSettings::ShowRecordsYear(const TJdgBooksYearArray& years, int year)
{
    // Without the flag the year and the kind would each start an update, the first with the new
    // year and the old kind.
    const QScopedValueRollback<bool> loading(FLoading, true);
    FRecordsYear->setValue(year);
    FRecordsKind->setCurrentIndex(int(BooksYearKind(years, year)));
    // Stays empty for a year without a stored record, which clears the notes of the year shown
    // before.
    QString notes;
    for (const TJdgBooksYear& y : years)
        if (y.Year == year)
            notes = y.Notes;
    FRecordsNotes->setText(notes);
}

void TfrmTaxSettings::RecordsFocusedChanged()
{
    if (FSelecting || !FBooks.Years)
        return;
    const QModelIndex current = FRecordsView->currentIndex();
    // 0 stands for no current row, in which case the editors stay as they are.
    const int year = current.isValid() ? FRecordsModel->item(current.row(), 0)->text().toInt() : 0;
    if (year == 0)
        return;
    // The years are read from the store again, so the editors show what is saved now and edits not
    // saved for the former year are dropped.
    ShowRecordsYear(FBooks.Years->GetYears(FCompany.Id), year);
    UpdateRecordsInfo();
}

void TfrmTaxSettings::RecordsEditChanged()
{
    if (!FLoading)
        UpdateRecordsInfo();
}

// Explains the chosen kind of records and decides which buttons work. A reason against keeping
// books comes before the text for the chosen kind and is shown in the warning colour.
void TfrmTaxSettings::UpdateRecordsInfo()
{
    if (!FBooks.Years)
        return;
    // A copy, so that setting the fact from the company's kind does not change what
    // SaveRecordsKind passes to the store.
    TJdgBooksYearFacts facts = FBooks.Facts;
    facts.HasTaxSettlements = IsBusinessKind(FCompany.Kind);
    const QString reason = BooksUnavailableReason(facts);
    const bool books = FRecordsKind->currentIndex() == int(jrkBooks);
    if (!reason.isEmpty())
        FRecordsInfo->setText(reason);
    else if (books)
        FRecordsInfo->setText(Format(
            "Rok %d w księgach rachunkowych: KPiR, PIT właścicieli i (w spółce kapitałowej) ZUS właściciela znikają z "
            "wstążki, pojawia się zakładka „Księgi”. Księgi zakłada się od początku roku podatkowego - plan kont, rok "
            "obrotowy i bilans otwarcia przygotuje kreator „Przejście na księgi rachunkowe”.",
            FRecordsYear->value()));
    else
        FRecordsInfo->setText(QStringLiteral(
            "Rodzaj ewidencji wynika z formy opodatkowania właścicieli (KPiR albo ewidencja przychodów) - jak dotąd. "
            "Księgi rachunkowe: obowiązek od roku po roku, w którym przychody przekroczyły 2 mln euro, albo z wyboru "
            "od początku roku."));
    // Kept for UpdateVatInfo and ThemeChanged, which colour this label again without asking for
    // the reason.
    FRecordsInfoIsWarning = !reason.isEmpty();
    SetTextColor(FRecordsInfo, FRecordsInfoIsWarning ? ThemeWarningColor() : ThemeTextColor());
    // A year can always be set back to the tax records.
    FSaveKindButton->setEnabled(reason.isEmpty() || FRecordsKind->currentIndex() == int(jrkTaxForms));
    // The wizard leads to books, so a reason against them disables it whichever kind is chosen.
    // With such a reason, choosing books also disables saving, and choosing the tax records
    // enables it again.
    FTransitionButton->setEnabled(reason.isEmpty());
}

bool TfrmTaxSettings::SaveRecordsKind()
{
    if (!FBooks.Years)
        return false;
    const int index = FRecordsKind->currentIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Wybierz rodzaj ewidencji roku."), true);
        return false;
    }
    const int year = FRecordsYear->value();
    const auto kind = TJdgRecordsKind(index);
    try {
        // The store can refuse the change by throwing; then nothing below runs, the change is not
        // flagged and the editors keep what was entered.
        FBooks.Years->SetKind(FCompany.Id, year, kind, FRecordsNotes->text().trimmed(), FUser.Login, FBooks.Facts);
    } catch (const EJdgBooksYearError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Read by Execute as its answer. It is set before the reload and not taken back by a later
    // failed save.
    FRecordsChanged = true;
    // Rebuilds the list around the saved year, so a year outside the four usual ones now gets its
    // own row. The status is set last, over the refreshed tab.
    LoadRecords(year);
    SetStatus(Format("Zapisano rodzaj ewidencji roku %d: %s.", year, JdgRecordsKindCaption(kind)));
    return true;
}

void TfrmTaxSettings::TransitionButtonClick()
{
    // Nothing happens without a wizard or when it answers false; the reload and the message follow
    // just its success.
    if (!FBooks.Transition || !FBooks.Transition())
        return;
    FRecordsChanged = true;
    // 0 selects the current year, since the wizard does not tell here which years it changed.
    LoadRecords(0);
    SetStatus(QStringLiteral("Kreator przejścia na księgi rachunkowe zapisał zmiany."));
}

// Adds two things to the inherited status line: the whole text as a hint, as a long message is
// cut, and the success colour for a message that is neither empty nor an error.
void TfrmTaxSettings::SetStatus(const QString& text, bool isError)
{
    TAppCodeForm::SetStatus(text, isError);
    StatusLabel()->setToolTip(text);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

void TfrmTaxSettings::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // These labels were given explicit colours from the former theme, so each one is coloured
    // again from its kept flag.
    SetTextColor(lblPitNote, ThemeTextColor());
    SetTextColor(lblVatInfo, FVatInfoIsError ? ThemeWarningColor() : ThemeTextColor());
    SetTextColor(FRecordsInfo, FRecordsInfoIsWarning ? ThemeWarningColor() : ThemeTextColor());
    // The error state is kept as a flag: a new theme's colours would not match the old ones.
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
