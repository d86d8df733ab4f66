/*
 * Lets the user work out the solidarity levy of one owner for one year, enter the amounts the
 * calculation needs, and manage the declaration files made from it. LoadData is the centre: the
 * service prepares FRequest, ShowData puts it into the controls, RefreshFiles reads the stored
 * files, and UpdateButtons derives what is enabled. FLoaded tells whether FRequest holds a usable
 * result, and FLoading silences the change handlers while code fills the controls. Initialize has
 * to supply the service first; until then LoadData only resets the request.
 */
#include "windows/pitreturns/SolidarityLevyForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/gateways/EDeclarationSendControls.h"
#include "windows/pitreturns/ReturnWindowParts.h"
#include "windows/settings/FormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Danina solidarnościowa (DSF-1)");
const QString kQuestionTitle = QStringLiteral("Danina solidarnościowa");

// The value 0 is the place of the Id column in FColumns, so BuildFilesTab must add that column
// first. FocusedFile and FocusFile find a row's file through it.
enum TFileColumn { fcId };

} // namespace

// Builds the controls before anything that uses them; data come later, through Initialize.
TfrmSolidarityLevy::TfrmSolidarityLevy(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmSolidarityLevy"));
    setWindowTitle(kTitle);
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    ConfirmFunc = [](const QString& question) { return AskConfirmation(question, kQuestionTitle, false); };
    FileSaver = [this](const QString& name, const QString& filter) { return AskReturnFilePath(this, QString(), name, filter); };
    resize(1150, 600);

    // The years run upwards to the current one and fill the combo in the same order, so a combo
    // index is also an index into FYears.
    for (int y = kFirstYear; y <= Clock::Today().year(); ++y)
        FYears << y;
    BuildTopRow();
    FTabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    Body()->SetControlStretch(FTabs, 1);
    BuildIncomeTab(AddGroup("tabIncome", FTabs, QStringLiteral("Dochody (art. 30h ust. 2)")));
    BuildCalculationTab(AddGroup("tabCalculation", FTabs, QStringLiteral("Obliczenie i uwagi")));
    BuildFilesTab(AddGroup("tabFiles", FTabs, QStringLiteral("Pliki i wysyłka (e-Deklaracje)")));
    // Needs the search panel from BuildTopRow and the grids of two tabs, so it can be made only
    // after all of them.
    FGridSearch = new TAppGridSearch(this, FSearchPanel, {FCalculation, FFilesView}, 160);

    // SetSelection and Initialize change the combos with FLoading set and call LoadData once
    // themselves; only a choice by the user loads from here.
    const auto changed = [this] {
        if (!FLoading)
            LoadData();
    };
    connect(FOwner, &QComboBox::currentIndexChanged, this, changed);
    connect(FYear, &QComboBox::currentIndexChanged, this, changed);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // In a Qt dialog an auto-default button can be pressed by Enter, so Enter in an amount field
    // could start an action.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // Reads the files grid and sets controls of several tabs, so every tab must exist by now.
    UpdateButtons();
    ApplyWindowScale(this);
}

TfrmSolidarityLevy::~TfrmSolidarityLevy() = default;

void TfrmSolidarityLevy::BuildTopRow()
{
    // The row wraps onto a second line when the window is narrow (150 %).
    auto* row = new TReturnWrapRow(this, "pnlTop");
    TWrapLayout* wrap = row->Layout();
    TAppGroup* lists = AddPanel("pnlLists", nullptr, ldHorizontal);
    FOwner = AddCombo("cbOwner", lists, QStringLiteral("Właściciel:"), {}, 260);
    QStringList years;
    for (int y : std::as_const(FYears))
        years << QString::number(y);
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        FYear = AddCombo("cbYear", lists, QStringLiteral("Rok dochodów:"), years, 80);
        // Qt selects the first item of a filled combo by itself; -1 takes that back, and until
        // SetSelection chooses a year, Year() gives the previous one.
        FYear->setCurrentIndex(-1);
    }
    wrap->addWidget(lists);
    // The buttons get no group as parent, since the wrapping row places them itself.
    for (QPushButton* b : {AddButton("btnRecalculate", nullptr, QStringLiteral("Przelicz"), aiRefresh,
                                     [this] { LoadData(); }),
                           AddButton("btnPrint", nullptr, QStringLiteral("Drukuj"), aiPrint,
                                     [this] { PrintCurrent(); })})
        wrap->addWidget(b);
    FSearchPanel = AddPanel("pnlSearch", nullptr, ldHorizontal);
    wrap->addWidget(FSearchPanel);
    AddItem(Body(), row, QString(), ahClient);
    // The one-line summary closes the top row on a line of its own, so that it is seldom cut.
    FSummary = AddSummaryLabel("lblSummary", nullptr);
    // The label may grow from 360 pixels to the full width of its line; a longer text is still
    // readable in the tooltip that LoadData sets.
    FSummary->setMinimumWidth(360);
    FSummary->setMaximumWidth(QWIDGETSIZE_MAX);
    FSummary->setSizePolicy(QSizePolicy::Expanding, FSummary->sizePolicy().verticalPolicy());
    AddItem(Body(), FSummary, QString(), ahClient);
}

// The editable controls here are the fields of TSolidarityLevyEntered. A further one has to be
// added to Entered, SetEntered and the list in UpdateButtons as well, or it is not read, shown or
// locked.
void TfrmSolidarityLevy::BuildIncomeTab(TAppGroup* tab)
{
    // Stays empty until ShowData tells where the business income comes from.
    FBusiness = AddLabel("lblBusiness", tab, QString(), true);
    TAppGroup* amounts = AddPanel("pnlAmounts", tab, ldHorizontal);
    FOtherIncome = AddNumber("edOtherIncome", amounts, QStringLiteral("Inne dochody:"), 2, 130);
    FOtherContributions = AddNumber("edOtherContributions", amounts, QStringLiteral("Składki od nich:"), 2, 120);
    FCfcDeduction = AddNumber("edCfcDeduction", amounts, QStringLiteral("Kwoty z art. 30f ust. 5:"), 2, 120);
    FForeignTax = AddNumber("edForeignTax", amounts, QStringLiteral("Podatek zapłacony za granicą:"), 2, 120);
    AddLabel("lblIncomeInfo", tab,
             QStringLiteral("Inne dochody - opodatkowane według art. 27 ust. 1, 9 i 9a, art. 30b, 30c i 30f (PIT-37, "
                            "PIT-38, PIT-CFC, PIT-40A, inne zeznania); składki - odliczone od tych dochodów. Inne "
                            "źródła z zeznania PIT-36 wpisane w programie („Ulgi i małżonek”) są już wliczone. Ryczałt "
                            "i karta podatkowa nie wchodzą do daniny; straty z lat ubiegłych i ulgi nie pomniejszają "
                            "podstawy."),
             true);
    TAppGroup* last = AddPanel("pnlEntered", tab, ldHorizontal);
    FFiledOutside = AddCheck("chkFiledOutside", last,
                             QStringLiteral("Deklarację za ten rok złożono poza programem (kolejny plik - korekta)"));
    FNotes = AddText("edNotes", last, QStringLiteral("Uwagi:"), 500, 360);
    FSaveButton = AddButton("btnSave", last, QStringLiteral("Zapisz dane"), aiSave, [this] { SaveData(); });
}

// Puts the calculation and the remarks side by side; both grids are filled by ShowData alone.
void TfrmSolidarityLevy::BuildCalculationTab(TAppGroup* tab)
{
    TAppGroup* sides = AddPanel("pnlSides", tab, ldHorizontal);
    TAppGroup* calculation = AddGroup("grpCalculation", sides, QStringLiteral("Obliczenie (pozycje DSF-1)"));
    FCalculation = AddGrid("grdCalculation", calculation, 175);
    FCalculation->setFixedWidth(420);
    GridPrepareView(FCalculation);
    // The positions are steps of one calculation, not amounts to add up.
    if (TAppGridTable* table = TAppGridTable::Find(FCalculation))
        table->SetSummaryOff(true);
    // ShowData writes to these columns by the numbers 0, 1 and 2, so their order must not change
    // without it.
    GridAddColumn(FCalculation, QStringLiteral("Poz."), gvtInteger, 45, false);
    // "Pozycja" takes what the number and the amount leave of the 420.
    TAppGridColumn* caption = GridAddColumn(FCalculation, QStringLiteral("Pozycja"), gvtString, 240, false);
    if (caption)
        caption->SetEditor(geMemo);
    GridSetColumnFormat(GridAddColumn(FCalculation, QStringLiteral("Kwota (zł)"), gvtCurrency, 110, false),
                        QStringLiteral(",0.00"));
    // The captions wrap and the rows grow to fit them.
    FCalculation->setWordWrap(true);
    FCalculation->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    TAppGroup* remarks = AddGroup("grpIssues", sides, QStringLiteral("Uwagi"));
    FIssues = AddGrid("grdIssues", remarks, 175);
    GridPrepareView(FIssues);
    // GridFillRemarks fills this layout in ShowData, and GridRemarksText reads it back in
    // IssuesText.
    GridSetupRemarks(FIssues, 60);
}

void TfrmSolidarityLevy::BuildFilesTab(TAppGroup* tab)
{
    // Both rows wrap onto further lines when the window is narrow (150 %).
    const auto wrapRow = [&](const char* name) {
        auto* row = new TReturnWrapRow(this, name);
        AddItem(tab, row, QString(), ahClient);
        return row->Layout();
    };
    TWrapLayout* sendRow = wrapRow("pnlSend");
    auto* sendGroup = new QGroupBox(QStringLiteral("Wysyłka"), this);
    sendGroup->setObjectName(QStringLiteral("grpSendPanel"));
    // Must exist before UpdateButtons first runs, because CanSend reads the permission from this
    // panel.
    FSend = new TEDeclarationSendControls(this, sendGroup, QStringLiteral("Deklaracja DSF-1 podpisana poza programem"));
    sendRow->addWidget(sendGroup);
    connect(FSend, &TEDeclarationSendControls::HintChanged, this, [this](const QString& hint) { SetStatus(hint); });
    const auto button = [&](TWrapLayout* row, const char* name, const QString& caption, TAppIcon icon, TClick click) {
        QPushButton* b = AddButton(name, nullptr, caption, icon, std::move(click));
        row->addWidget(b);
        return b;
    };
    FGenerateButton = button(sendRow, "btnGenerate", QStringLiteral("Utwórz plik"), aiAdd, [this] { GenerateFile(); });
    // The focused file is looked up at the click, not when the button is made. With none focused
    // the id is 0.
    FSendButton =
        button(sendRow, "btnSend", QStringLiteral("Wyślij"), aiServer, [this] { SendFile(FocusedFile().Id); });

    TWrapLayout* buttons = wrapRow("pnlFileButtons");
    FRefreshButton = button(buttons, "btnRefresh", QStringLiteral("Sprawdź stan / UPO"), aiVerify,
                            [this] { RefreshFile(FocusedFile().Id); });
    button(buttons, "btnSaveXml", QStringLiteral("Zapisz XML"), aiSave, [this] { SaveXml(); });
    button(buttons, "btnSaveUpo", QStringLiteral("Zapisz UPO"), aiDownload, [this] { SaveUpo(); });
    button(buttons, "btnPreview", QStringLiteral("Podgląd"), aiSearch, [this] { Preview(); });
    button(buttons, "btnPreviewUpo", QStringLiteral("Podgląd UPO"), aiSearch, [this] { PreviewUpo(); });
    button(buttons, "btnPrintFile", QStringLiteral("Drukuj plik"), aiPrint, [this] { PrintFile(FocusedFile().Id); });
    FDeleteFileButton = button(buttons, "btnDeleteFile", QStringLiteral("Usuń plik"), aiDelete,
                               [this] { DeleteFile(FocusedFile().Id); });

    // The grid gets the stretch, so it takes the height that the two rows above leave.
    FFilesView = AddGrid("grdFiles", tab, 90);
    tab->SetControlStretch(FFilesView, 1);
    GridPrepareView(FFilesView);
    // The files are versions of one declaration: their amounts are not added up.
    if (TAppGridTable* table = TAppGridTable::Find(FFilesView))
        table->SetSummaryOff(true);
    // Hidden from the user but needed in the grid: the id links a row to its entry in FFiles,
    // whatever the row's place.
    FColumns.Add(QStringLiteral("Id"), gvtInteger, 0, [](const TSolidarityLevyFile& f) { return QVariant(f.Id); })
        .Hidden = true;
    FColumns.Add(QStringLiteral("Plik"), gvtString, 280,
                 [](const TSolidarityLevyFile& f) { return QVariant(f.FileName); });
    FColumns.Add(QStringLiteral("Rodzaj"), gvtString, 110,
                 [](const TSolidarityLevyFile& f) { return QVariant(f.KindText()); });
    FColumns.Add(QStringLiteral("Utworzono"), gvtDateTime, 120,
                 [](const TSolidarityLevyFile& f) { return QVariant(f.CreatedAt); });
    FColumns
        .Add(QStringLiteral("Do zapłaty (zł)"), gvtCurrency, 100,
             [](const TSolidarityLevyFile& f) { return QVariant::fromValue(f.ToPay); })
        .Format = QStringLiteral(",0");
    FColumns.Add(QStringLiteral("Stan"), gvtString, 260,
                 [](const TSolidarityLevyFile& f) { return QVariant(f.StateText()); });
    FColumns.Add(QStringLiteral("Numer referencyjny"), gvtString, 230,
                 [](const TSolidarityLevyFile& f) { return QVariant(f.ReferenceNumber); });
    // Comes after the last Add, since the grid's columns are made from the finished list.
    FColumns.CreateColumns(FFilesView);
    // Filling the list also moves the current row; RefreshFiles sets FLoading meanwhile and
    // updates the buttons once at its end.
    connect(FFilesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FLoading)
            UpdateButtons();
    });
}

// Gives the window its service, company and rights, then loads the first selection. An ownerId of
// 0, or one not among the company's owners, selects the first owner.
void TfrmSolidarityLevy::Initialize(TSolidarityLevyService* service, const TCompany& company, const QString& login,
                                    bool canEdit, int ownerId, int year)
{
    // Thrown before any field is set, so a failed call leaves the window as it was.
    if (!service)
        throw EArgumentNilError(QStringLiteral("Danina solidarnościowa wymaga usługi daniny."));
    FService = service;
    FCompany = company;
    FLogin = login;
    FCanEdit = canEdit;
    SetTitle(kTitle, Format("%s (NIP %s) - deklaracja właściciela o wysokości daniny, wysyłka e-Deklaracje",
                            FCompany.ShortName, FCompany.FormattedNip()));
    // The combo is filled in the order of FOwners, which lets OwnerId turn the combo index
    // straight into an owner.
    FOwners = FService->Returns().Advances().Ledger().Owners().GetOwners(FCompany.Id);
    int ownerIndex = 0;
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        FOwner->clear();
        for (int i = 0; i < FOwners.size(); ++i) {
            FOwner->addItem(FOwners[i].DisplayName());
            if (FOwners[i].Id == ownerId && ownerId != 0)
                ownerIndex = i;
        }
    }
    // A year of 0 means the one before the current: opened in 2025, the window shows 2024.
    SetSelection(ownerIndex, year != 0 ? year : Clock::Today().year() - 1);
}

// Gives 0 when no owner is selected, which LoadData and RefreshFiles take as nothing to load.
int TfrmSolidarityLevy::OwnerId() const
{
    const int index = FOwner->currentIndex();
    return index >= 0 && index < FOwners.size() ? FOwners[index].Id : 0;
}

int TfrmSolidarityLevy::Year() const
{
    const int index = FYear->currentIndex();
    return index >= 0 && index < FYears.size() ? FYears[index] : Clock::Today().year() - 1;
}

// Changes both combos and then loads once. Without the guard, going from one owner and 2023 to
// another and 2024 would also load the new owner with 2023. An owner index out of range or a year
// not in FYears leaves that combo as it is.
void TfrmSolidarityLevy::SetSelection(int ownerIndex, int year)
{
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        if (ownerIndex >= 0 && ownerIndex < FOwners.size())
            FOwner->setCurrentIndex(ownerIndex);
        const int yearIndex = int(FYears.indexOf(year));
        if (yearIndex >= 0)
            FYear->setCurrentIndex(yearIndex);
    }
    LoadData();
}

// Prepare gets only the owner and the year, so amounts typed but not saved take no part, and
// ShowData replaces them with those of the new request.
void TfrmSolidarityLevy::LoadData()
{
    // The old result is dropped first, so that a failure below cannot leave another owner's
    // figures in use.
    FRequest = TSolidarityLevyRequest();
    FLoaded = false;
    if (!FService)
        return;
    QString summary;
    // Goes on to ShowData and RefreshFiles all the same, which then empty the controls and the
    // list.
    if (OwnerId() == 0) {
        SetStatus(QStringLiteral("Firma nie ma właścicieli - dodaj ich w kartotece właścicieli."), true);
    } else {
        try {
            {
                const masterdata::TWaitCursor wait;
                FRequest = FService->Prepare(OwnerId(), Year());
            }
            FLoaded = true;
            // An inner try of its own, because the outer handler would discard the request that
            // has just been prepared.
            try {
                FSend->SetAuthAmount(FService->DefaultAuthData(OwnerId(), QDate()).Amount);
            } catch (const Exception&) {
                // Only the proposal of the authorisation amount is lost.
                FSend->SetAuthAmount(Money());
            }
            const TSolidarityLevyCalculation& c = FRequest.Calculation;
            // When the levy is due the summary gives the amount, the kind of declaration and the
            // deadline; otherwise it gives the reduced income, which lies below the threshold.
            if (c.Required())
                summary = Format("Danina do zapłaty: %s zł - %s do %s", FormatAmount(c.ToPay),
                                 FRequest.Correction() ? QStringLiteral("korekta deklaracji")
                                                       : QStringLiteral("deklaracja DSF-1"),
                                 DateText(FRequest.Deadline));
            else
                summary = Format("Dochody po pomniejszeniach %s zł - poniżej progu, deklaracji się nie składa",
                                 FormatAmount(c.IncomeAfter));
            SetStatus(Format("%s, dochody %d r.: %s.", FRequest.Owner.DisplayName(), Year(), summary));
        } catch (const Exception& e) {
            // An exception can also come after FLoaded was set, while the texts are formatted, so
            // the request, the flag and the summary are all reset together.
            FRequest = TSolidarityLevyRequest();
            FLoaded = false;
            summary.clear();
            SetStatus(e.Message(), true);
        }
    }
    FSummary->setText(summary);
    FSummary->setToolTip(summary);
    // RefreshFiles comes last: it ends in UpdateButtons, which needs the final FLoaded and
    // FRequest, and its own error may replace the status set above.
    ShowData();
    RefreshFiles();
}

// Copies FRequest into the controls, or blanks them when FLoaded is false, so nothing of an
// earlier selection remains.
void TfrmSolidarityLevy::ShowData()
{
    const QScopedValueRollback<bool> loading(FLoading, true);
    FBusiness->setText(FLoaded ? QStringLiteral("Dochód z działalności: ") + FRequest.BusinessSource : QString());
    SetEntered(FLoaded ? FRequest.Entered : TSolidarityLevyEntered());

    const TSolidarityLevyCalculationRows rows =
        FLoaded ? FRequest.Calculation.Rows() : TSolidarityLevyCalculationRows();
    GridSetRowCount(FCalculation, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TSolidarityLevyCalculationRow& r = rows[i];
        // A row with a position below 1 gets an empty cell instead of a number.
        GridSetValue(FCalculation, i, 0, r.Position >= 1 ? QVariant(r.Position) : QVariant());
        GridSetValue(FCalculation, i, 1, r.Caption);
        // An empty cell marks a row that has no amount, which differs from an amount of 0,00.
        GridSetValue(FCalculation, i, 2, r.HasAmount ? QVariant::fromValue(r.Amount) : QVariant());
    }

    // The two lists run in parallel: entry i of one belongs to entry i of the other.
    QStringList kinds, texts;
    if (FLoaded)
        for (const TPitReturnIssue& issue : std::as_const(FRequest.Issues)) {
            kinds << (issue.Blocking ? QStringLiteral("Błąd") : QStringLiteral("Uwaga"));
            texts << issue.Text;
        }
    GridFillRemarks(FIssues, kinds, texts);
}

// A blank field, or one with spaces only, counts as zero and its Value() is not asked.
Money TfrmSolidarityLevy::ReadAmount(const TAppNumberEdit* edit)
{
    return edit->text().trimmed().isEmpty() ? Money() : edit->Value();
}

// Reads the controls as they stand, saved or not, and leaves FRequest.Entered untouched.
TSolidarityLevyEntered TfrmSolidarityLevy::Entered() const
{
    TSolidarityLevyEntered e;
    e.OtherIncome = ReadAmount(FOtherIncome);
    e.OtherContributions = ReadAmount(FOtherContributions);
    e.CfcDeduction = ReadAmount(FCfcDeduction);
    e.ForeignTax = ReadAmount(FForeignTax);
    e.FiledOutside = FFiledOutside->isChecked();
    e.Notes = FNotes->text();
    return e;
}

void TfrmSolidarityLevy::SetEntered(const TSolidarityLevyEntered& entered)
{
    FOtherIncome->SetValue(entered.OtherIncome);
    FOtherContributions->SetValue(entered.OtherContributions);
    FCfcDeduction->SetValue(entered.CfcDeduction);
    FForeignTax->SetValue(entered.ForeignTax);
    FFiledOutside->setChecked(entered.FiledOutside);
    FNotes->setText(entered.Notes);
}

QString TfrmSolidarityLevy::IssuesText() const { return GridRemarksText(FIssues); }

// The permission is kept in the send panel alone, so the panel and the buttons cannot disagree
// about it.
bool TfrmSolidarityLevy::CanSend() const { return FSend->CanSend; }

void TfrmSolidarityLevy::SetCanSend(bool canSend)
{
    FSend->CanSend = canSend;
    UpdateButtons();
}

// Returns a copy, which stays valid when RefreshFiles replaces the list. Without a focused row, or
// with an id no longer in FFiles, it is an empty file, which callers recognise by Id 0.
TSolidarityLevyFile TfrmSolidarityLevy::FocusedFile() const
{
    const int id = GridFocusedInteger(FFilesView, FColumns.Number(fcId));
    const int index = id != 0 ? IndexOfSolidarityLevyFile(FFiles, id) : -1;
    return index >= 0 ? FFiles[index] : TSolidarityLevyFile();
}

// An id of 0 or one not in the list leaves the focus where it is.
void TfrmSolidarityLevy::FocusFile(int fileId)
{
    if (fileId != 0 && IndexOfSolidarityLevyFile(FFiles, fileId) >= 0)
        GridLocateInteger(FFilesView, fileId, FColumns.Number(fcId));
}

// Reads the files of the selected owner and year again and keeps the focus on the same file if it
// is still there.
void TfrmSolidarityLevy::RefreshFiles()
{
    // Taken before FFiles is cleared, because FocusedFile looks the id up in that list.
    const int focused = FocusedFile().Id;
    FFiles.clear();
    if (FService && OwnerId() != 0) {
        try {
            FFiles = FService->Repository().GetFiles(OwnerId(), Year());
        } catch (const Exception& e) {
            // After a failed read the grid is still filled, with no rows, so files of another
            // selection do not stay on show.
            FFiles.clear();
            SetStatus(e.Message(), true);
        }
    }
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        FColumns.FillList(FFilesView, FFiles);
        FocusFile(focused);
    }
    UpdateButtons();
}

// Derives the state of the controls from the rights, the loaded request and the focused file, so
// it has to run after a change to any of them.
void TfrmSolidarityLevy::UpdateButtons()
{
    const TSolidarityLevyFile f = FocusedFile();
    const bool entry = FCanEdit && FLoaded;
    for (QWidget* control : std::initializer_list<QWidget*>{FSaveButton, FOtherIncome, FOtherContributions,
                                                            FCfcDeduction, FForeignTax, FFiledOutside, FNotes})
        control->setEnabled(entry);
    // The issues are those of the last loaded request; typing in the fields does not change this
    // button until the data are loaded again.
    FGenerateButton->setEnabled(entry && !HasBlockingIssues(FRequest.Issues));
    // With both rights, an unsent file can be sent or deleted but not queried; once it is sent,
    // only the query for its state remains.
    FSendButton->setEnabled(FCanEdit && CanSend() && f.Id != 0 && !f.IsSent());
    FRefreshButton->setEnabled(FCanEdit && CanSend() && f.IsSent());
    FDeleteFileButton->setEnabled(FCanEdit && f.Id != 0 && !f.IsSent());
}

void TfrmSolidarityLevy::NotifyChanged()
{
    // The handler is optional, and without one a change is simply not passed on.
    if (OnChanged)
        OnChanged();
}

// Turns an Exception from the action into an error in the status line and false, so callers need
// no try of their own. Other exception types pass through.
bool TfrmSolidarityLevy::Guarded(const std::function<bool()>& action)
{
    try {
        return action();
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
}

} // namespace vendaro
