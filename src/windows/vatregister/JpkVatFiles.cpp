// The tab "Pliki JPK_VAT" of the JPK_VAT window: the files of the month or
// year, the information line of the focused file, and the file commands that
// need no gateway (create, save, preview, delete, UPO, printouts, opening a
// period for correction).
#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "ksef/inbox/KsefReconciliation.h"
#include "tax/jpkvat/JpkVatPrints.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindowSettings.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "ui/widgets/AppWrapLayout.h"
#include "windows/jpkvat/JpkSendRunner.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/vatregister/JpkVatForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro {

namespace {

// Columns of the files grid in the order in which BuildFilesTab creates them. FillSubmissions
// writes cells by these constants, so both places must change together.
enum TFileColumn { fcId, fcPeriod, fcFile, fcPurpose, fcCreated, fcState, fcEnvironment };

// Window setting that keeps the state of the whole-year box: 1 for checked, 0 for unchecked or not
// yet stored.
const QString kWholeYearSetting = QStringLiteral("PlikiCalyRok");

// "Plik JPK (*.xml)|*.xml" as the file dialog's filter list.
QString DialogFilter(const QString& filter)
{
    // The parts come in pairs of description and pattern, and the descriptions at even positions
    // are kept, because Qt reads the pattern from the parentheses in them. "A (*.a)|*.a|B
    // (*.b)|*.b" becomes "A (*.a);;B (*.b)". A last part without a partner is dropped.
    const QStringList parts = filter.split(u'|');
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

// An empty result means that the user cancelled. The default suffix is added by the dialog when
// the typed name has no extension.
QString DefaultSaveFileDialog(QWidget* owner, const QString& proposedName, const QString& filter,
                              const QString& defaultExtension)
{
    QFileDialog dialog(owner, QString(), proposedName, DialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultExtension);
    dialog.selectFile(proposedName);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                    : QString();
}

QString DefaultOpenFileDialog(QWidget* owner, const QString& filter, const QString& folder)
{
    return QFileDialog::getOpenFileName(owner, QString(), folder, DialogFilter(filter));
}

} // namespace

// Builds the grid, the wrapping row of buttons and the information line. The tab group, the period
// bar and the FWholeYear box must exist before this call, as its last steps use them.
void TfrmJpkVat::BuildFilesTab()
{
    tabFiles = AddGroup("tabFiles", grpTabs, QStringLiteral("Pliki JPK_VAT"));
    AddLabel("lblFilesCaption", tabFiles, QStringLiteral("Pliki w roku:"));
    tvSubmissions = AddGrid("tvSubmissions", tabFiles, 260);
    GridPrepareView(tvSubmissions);
    GridAddColumn(tvSubmissions, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddMonthColumn(tvSubmissions, QStringLiteral("Okres"), 120);
    GridAddColumn(tvSubmissions, QStringLiteral("Plik"), gvtString, 80, false);
    GridAddColumn(tvSubmissions, QStringLiteral("Cel"), gvtString, 90, false);
    GridAddDateTimeColumn(tvSubmissions, QStringLiteral("Utworzono"), 130);
    GridAddColumn(tvSubmissions, QStringLiteral("Stan"), gvtString, 260, false);
    GridAddColumn(tvSubmissions, QStringLiteral("Środowisko"), gvtString, 90, false);
    if (TAppGridTable* table = TAppGridTable::Find(tvSubmissions))
        table->SetEmptyText(QStringLiteral("Brak plików JPK_VAT w roku."));
    if (QItemSelectionModel* selection = tvSubmissions->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
            // While the list is being filled or a row is selected by code, the current row changes
            // several times. The flag holds back these updates, and SelectSubmission does a single
            // one at the end.
            if (!FFillingFiles)
                UpdateFileCommands();
        });

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlFileButtons"));
    auto* wrap = new TWrapLayout(row);
    auto* reasonCaption = new QLabel(QStringLiteral("Uzasadnienie korekty / powód otwarcia:"), this);
    // One field serves two commands: GenerateFile takes it as the correction reason in the
    // request, and OpenCorrection takes it as the reason for opening the period.
    edReason = new QLineEdit(this);
    edReason->setObjectName(QStringLiteral("edReason"));
    edReason->setMaxLength(512);
    edReason->setToolTip(QStringLiteral("Uzasadnienie przyczyn korekty (P_ORDZU) albo powód otwarcia okresu do korekty"));
    SetDesignFixedWidth(edReason, 260);
    reasonCaption->setBuddy(edReason);
    wrap->addWidget(reasonCaption);
    wrap->addWidget(edReason);
    // Creates a button and appends it to the wrapping row, so the order of the calls below is the
    // order of the buttons on screen.
    const auto add = [&](const char* name, const QString& caption, TAppIcon icon, TClick click,
                         const QString& hint = {}) {
        QPushButton* button = AddButton(name, nullptr, caption, icon, std::move(click));
        button->setToolTip(hint);
        wrap->addWidget(button);
        return button;
    };
    btnCreateFile = add("btnCreateFile", QStringLiteral("Utwórz plik JPK"), aiAdd, [this] { GenerateFile(); });
    btnSaveXml = add("btnSaveXml", QStringLiteral("Zapisz XML"), aiSave, [this] { SaveXml(); });
    FPreviewButton = add("btnPreview", QStringLiteral("Podgląd"), aiSearch, [this] { PreviewSelected(); },
                         QStringLiteral("Wizualizacja urzędowa pliku JPK (arkusz Ministerstwa Finansów) w osobnym "
                                        "oknie"));
    // The width is measured from the caption of btnSaveXml, so that button has to be created
    // earlier.
    SetDesignMinimumWidth(FPreviewButton, btnSaveXml->fontMetrics().horizontalAdvance(btnSaveXml->text()) + 56);
    btnDeleteFile = add("btnDeleteFile", QStringLiteral("Usuń plik"), aiDelete, [this] { ConfirmDeleteFile(); });
    btnSendStatus = add("btnSendStatus", QStringLiteral("Wyślij"), aiServer, [this] { SendOrRefresh(); });
    btnSaveUpo = add("btnSaveUpo", QStringLiteral("Zapisz UPO"), aiSave, [this] { SaveUpo(); });
    btnOpenCorrection = add("btnOpenCorrection", QStringLiteral("Otwórz do korekty"), aiEdit,
                            [this] { ConfirmOpenCorrection(); });
    btnPrintDeclaration = add("btnPrintDeclaration", QStringLiteral("Drukuj deklarację"), aiPrint,
                              [this] { PrintDeclaration(); },
                              QStringLiteral("Wydruk deklaracji VAT-7 / VAT-7K z wybranego pliku JPK_VAT"));
    btnPrintUpo = add("btnPrintUpo", QStringLiteral("Drukuj UPO"), aiPrint, [this] { PrintUpo(); },
                      QStringLiteral("Wydruk Urzędowego Poświadczenia Odbioru wybranego pliku"));
    lblSubmissionInfo = LineLabel(this, "lblSubmissionInfo");
    lblSubmissionInfo->setMinimumWidth(200);
    lblSubmissionInfo->setProperty(TWrapLayout::FillProperty, true);
    wrap->addWidget(lblSubmissionInfo);
    AddItem(tabFiles, row, QString(), ahClient);
    // The row wraps to the window's width instead of widening the window to one line.
    row->setSizePolicy(QSizePolicy::Ignored, row->sizePolicy().verticalPolicy());

    // The stored state is set before the toggled signal is connected. In the other order,
    // restoring a checked box would run WholeYearChanged, which writes the setting back and loads
    // the files while the window is still being built.
    FWholeYear->setChecked(ReadWindowSetting(this, kWholeYearSetting, 0) == 1);
    UpdateFilesHint();
    connect(FWholeYear, &QCheckBox::toggled, this, [this] { WholeYearChanged(); });
    connect(grpTabs->Tabs(), &QTabWidget::currentChanged, this, [this] { UpdatePeriodBarItems(); });
    // The connection above reacts to later tab changes, so the tab that is current now needs this
    // direct call.
    UpdatePeriodBarItems();
}

// The whole-year box concerns the files list alone, so the period bar shows it just while the
// files tab is current.
void TfrmJpkVat::UpdatePeriodBarItems()
{
    pnlPeriod->SetControlVisible(FWholeYear, grpTabs->Tabs()->currentWidget() == tabFiles);
}

void TfrmJpkVat::UpdateFilesHint()
{
    tvSubmissions->setToolTip(FWholeYear->isChecked()
                                  ? QStringLiteral("Pliki JPK_VAT z całego roku")
                                  : QStringLiteral("Pliki JPK_VAT za wybrany miesiąc (pliki z całego roku - „Pokaż "
                                                   "cały rok”)"));
}

void TfrmJpkVat::WholeYearChanged()
{
    WriteWindowSetting(this, kWholeYearSetting, FWholeYear->isChecked() ? 1 : 0);
    UpdatePeriodBarItems();
    UpdateFilesHint();
    // The focused Id must be read before LoadSubmissions, because SelectedSubmission looks the
    // file up in FSubmissions, which is replaced there. Going from the year to one month may drop
    // that file from the list; FillSubmissions then falls back to the first row.
    const int focused = SelectedSubmission().Id;
    LoadSubmissions();
    FillSubmissions(focused);
}

// Reads the list without touching the grid, so a call to FillSubmissions has to follow. The list
// is cleared first: without a service or a chosen year it ends up empty and does not keep files of
// an earlier period.
void TfrmJpkVat::LoadSubmissions()
{
    FSubmissions.clear();
    if (!FService || FYear == 0)
        return;
    TJpkVatSubmissionRepository& files = FService->Submissions();
    // Month 0 means that no single month is chosen, so the whole year is read even with the box
    // unchecked.
    FSubmissions = FWholeYear->isChecked() || FMonth == 0 ? files.GetSubmissions(FCompany.Id, FYear)
                                                           : files.GetPeriodSubmissions(FCompany.Id, FYear, FMonth);
}

// Shows FSubmissions and focuses the file with preferredId, where 0 means no preference. It ends
// in SelectSubmission, which also refreshes the buttons and the information line.
void TfrmJpkVat::FillSubmissions(int preferredId)
{
    TAppGridTable* table = TAppGridTable::Find(tvSubmissions);
    FFillingFiles = true;
    if (table)
        table->BeginUpdate();
    GridSetRowCount(tvSubmissions, int(FSubmissions.size()));
    for (int i = 0; i < int(FSubmissions.size()); ++i) {
        const TJpkVatSubmission& s = FSubmissions[i];
        GridSetValue(tvSubmissions, i, fcId, s.Id);
        GridSetMonth(tvSubmissions, i, fcPeriod, s.Year, s.Month);
        GridSetValue(tvSubmissions, i, fcFile,
                     s.Variant == jvQuarterly ? QStringLiteral("JPK_V7K") : QStringLiteral("JPK_V7M"));
        GridSetValue(tvSubmissions, i, fcPurpose,
                     s.Purpose == jpCorrection ? QStringLiteral("korekta") : QStringLiteral("złożenie"));
        GridSetValue(tvSubmissions, i, fcCreated, s.CreatedAt);
        GridSetValue(tvSubmissions, i, fcState, s.StateText());
        // The environment stays blank until the file is sent. After that, anything other than
        // production is marked TEST, so a trial submission is not taken for a real one.
        GridSetValue(tvSubmissions, i, fcEnvironment,
                     !s.IsSent() ? QString()
                                 : (s.Environment == jgeProduction ? QStringLiteral("produkcyjne") : QStringLiteral("TEST")));
    }
    if (table)
        table->EndUpdate();
    FFillingFiles = false;
    // An Id that is no longer in the list gives a negative index, and the first file is taken
    // instead. With an empty list the index stays -1 and SelectSubmission clears the selection.
    int index = preferredId != 0 ? IndexOfSubmission(FSubmissions, preferredId) : -1;
    if (index < 0 && !FSubmissions.isEmpty())
        index = 0;
    SelectSubmission(index);
}

// An index outside the list, such as -1, means no selection. The commands are refreshed here
// directly, since the flag mutes the grid's own signal and the focused row may not change at all.
void TfrmJpkVat::SelectSubmission(int index)
{
    FFillingFiles = true;
    if (index >= 0 && index < int(FSubmissions.size()))
        GridLocateInteger(tvSubmissions, FSubmissions[index].Id, fcId);
    else if (QItemSelectionModel* selection = tvSubmissions->selectionModel())
        selection->clear();
    FFillingFiles = false;
    UpdateFileCommands();
}

// Returns a copy, so callers can go on using it after the list is reloaded. Without a focused file
// the result is a default record, which callers recognise by Id 0.
TJpkVatSubmission TfrmJpkVat::SelectedSubmission() const
{
    TJpkVatSubmission file;
    GridFocusedItem(tvSubmissions, FSubmissions, file);
    return file;
}

QString TfrmJpkVat::SubmissionInfo(const TJpkVatSubmission& s) const
{
    // No file is selected: the text names the year or the month, by the same condition that
    // LoadSubmissions uses to choose what it reads.
    if (s.Id == 0)
        return FWholeYear->isChecked() || FMonth == 0
                   ? QStringLiteral("Brak plików JPK_VAT w roku ") + QString::number(FYear) + u'.'
                   : Format("Brak plików JPK_VAT za %s (pliki z całego roku - „Pokaż cały rok”).",
                            MonthYearText(FYear, FMonth));
    QString text = Format("%s, %s.", s.FileName, s.StateText());
    // The declaration amounts are put in front of the file name and state, so the line starts with
    // them. The sending and correction details below are appended at the end.
    if (s.HasDeclaration)
        text = Format("Do zapłaty: %s zł, do przeniesienia: %s zł. ", FormatAmountPl(s.Payable),
                      FormatAmountPl(s.CarryForward))
               + text;
    if (s.IsSent())
        text += Format(" Wysłano %s (%s), numer referencyjny %s.", DateTimeText(s.SentAt),
                       JpkVatAuthMethodText(s.AuthMethod), s.ReferenceNumber);
    if (s.CorrectionOpen)
        text += Format(" Otwarty do korekty przez %s: %s", s.OpenedBy, s.OpenReason);
    return text;
}

// Sets the file buttons from the focused file. It runs after each SelectSubmission and whenever
// the user moves to another row.
void TfrmJpkVat::UpdateFileCommands()
{
    // Without the grid there is no selection to read and no buttons to set.
    if (!tvSubmissions)
        return;
    const TJpkVatSubmission s = SelectedSubmission();
    const bool focused = s.Id != 0;
    SetLineText(lblSubmissionInfo, SubmissionInfo(s));
    // Creating a file depends on the period and not on the list, so it needs no focused file.
    btnCreateFile->setEnabled(true);
    btnSaveXml->setEnabled(focused);
    FPreviewButton->setEnabled(focused);
    btnDeleteFile->setEnabled(focused && !s.IsSent());
    btnSaveUpo->setEnabled(focused && !s.Upo.isEmpty());
    btnPrintUpo->setEnabled(focused && !s.Upo.isEmpty());
    btnPrintDeclaration->setEnabled(focused && s.HasDeclaration);
    // Opening for correction needs a file accepted in the production environment that is not open
    // yet. One accepted in the test environment leaves the button disabled.
    btnOpenCorrection->setEnabled(focused && s.IsAccepted() && s.Environment == jgeProduction && !s.CorrectionOpen);
    UpdateSendButton();
}

// Compares the month's invoices with KSeF over the register's connection. It uses FService without
// a check, so the caller must make sure that the service exists, as GenerateFile does.
TKsefReconciliationResult TfrmJpkVat::CheckKsef()
{
    TKsefReconciliation reconciliation(&FService->VatRegister().Connection(), FCompany.Id);
    return reconciliation.Check(FYear, FMonth, IsCashMethod());
}

// Runs in a fixed order: the KSeF check, the request, the declaration window, generation, then the
// refreshed list. Leaving at any step before generation creates no file.
bool TfrmJpkVat::GenerateFile()
{
    if (!FService)
        return false;
    try {
        const TKsefReconciliationResult check = CheckKsef();
        // Differences do not forbid the file; they ask for a decision. KsefErrorsConfirm, when
        // set, answers in place of the message box.
        if (check.HasErrors()) {
            const QString question = check.Summary()
                                     + QStringLiteral(" Faktury w KSeF nie zgadzają się z ewidencją VAT (przycisk "
                                                      "„Uzgodnij z KSeF”). Utworzyć plik JPK_VAT mimo to?");
            const bool yes = KsefErrorsConfirm ? KsefErrorsConfirm(question)
                                               : AskConfirmation(question, QStringLiteral("Uzgodnienie z KSeF"), false,
                                                                 QStringLiteral("Utwórz plik"));
            if (!yes) {
                SetStatus(QStringLiteral("Nie utworzono pliku JPK_VAT - sprawdź uzgodnienie z KSeF."), true);
                return false;
            }
        }
    } catch (const std::exception& e) {
        // A check that could not be carried out does not stop the command: the message is shown
        // and the work goes on with the request.
        SetStatus(QStringLiteral("Nie udało się uzgodnić faktur z KSeF: ") + ExceptionText(e), true);
    }
    TJpkVatRequest request;
    // The success text is empty here and in the Generate call below, because this method writes
    // its own message at the end.
    if (!RunAction([&] { request = FService->PrepareRequest(FCompany.Id, FYear, FMonth); }, QString()))
        return false;
    // Set after PrepareRequest, since that assignment replaces the whole request and would wipe a
    // reason entered earlier.
    request.CorrectionReason = edReason->text().trimmed();
    // A request with a declaration passes through the declaration window first, and a refusal
    // there ends the command. A request without one goes straight to Generate.
    if (request.HasDeclaration()) {
        const bool go = DeclarationEditor ? DeclarationEditor(request) : TfrmJpkVatDeclaration::Execute(request, this);
        if (!go) {
            SetStatus(QStringLiteral("Nie utworzono pliku JPK_VAT."), false);
            return false;
        }
    }
    TJpkVatSubmission created;
    if (!RunAction([&] { created = FService->Generate(request, FUser.Login); }, QString()))
        return false;
    LoadSubmissions();
    // Focuses the new file, so the information line and the buttons that follow the selection
    // refer to it at once.
    FillSubmissions(created.Id);
    QString text = Format("Utworzono plik %s (zgodny ze schematem MF).", created.FileName);
    // A non-empty source means that the e-mail was taken from other data than the company's own,
    // so the user is told where it came from and where to fill it in.
    if (!request.TaxpayerEmailSource.isEmpty())
        text += Format(" Adres e-mail w pliku - z danych %s, bo firma nie ma e-maila (uzupełnij: Plik → Zmień firmę → "
                       "Dane firmy).",
                       request.TaxpayerEmailSource);
    SetStatus(text, false);
    return true;
}

bool TfrmJpkVat::WriteTextFile(const QString& path, const QString& text, QString& error)
{
    return WriteUtf8TextFile(path, text, error);
}

// SaveFileDialog, when set, replaces the standard dialog and gets the same name, filter and
// extension. An empty result means cancelled, and the callers then stop without a message.
QString TfrmJpkVat::AskSavePath(const QString& proposedName, const QString& filter)
{
    return SaveFileDialog ? SaveFileDialog(proposedName, filter, QStringLiteral("xml"))
                          : DefaultSaveFileDialog(this, proposedName, filter, QStringLiteral("xml"));
}

QString TfrmJpkVat::AskOpenPath(const QString& filter, const QString& folder)
{
    return OpenFileDialog ? OpenFileDialog(filter, folder) : DefaultOpenFileDialog(this, filter, folder);
}

// Writes the XML kept with the submission; nothing is generated again. A cancelled dialog and a
// missing selection both return false and leave the status line alone.
bool TfrmJpkVat::SaveXml()
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (s.Id == 0)
        return false;
    const QString path = AskSavePath(s.FileName, QStringLiteral("Plik JPK (*.xml)|*.xml"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!WriteTextFile(path, s.Xml, error)) {
        SetStatus(error, true);
        return false;
    }
    SetStatus(QStringLiteral("Zapisano ") + QDir::toNativeSeparators(path) + u'.', false);
    return true;
}

bool TfrmJpkVat::PreviewSelected()
{
    const TJpkVatSubmission s = SelectedSubmission();
    // Unlike SaveXml, this command tells the user when no file is selected.
    if (s.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik JPK_VAT na liście."), true);
        return false;
    }
    return PreviewOfficialVisualization(s.FileName, s.Xml, s.FileName);
}

// Asks the question and leaves the work to DeleteFile, which reads the selection again and itself
// asks nothing.
void TfrmJpkVat::ConfirmDeleteFile()
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (s.Id != 0
        && AskConfirmation(Format("Usunąć niewysłany plik %s?", s.FileName), QString(), false, QStringLiteral("Usuń")))
        DeleteFile();
}

bool TfrmJpkVat::DeleteFile()
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (!FService || s.Id == 0)
        return false;
    // The lambda and the message use the copy s, so both refer to the same file whatever happens
    // to the list.
    if (!RunAction([&] { FService->Submissions().Delete(s.Id); },
                   QStringLiteral("Usunięto plik ") + s.FileName + u'.'))
        return false;
    LoadSubmissions();
    // The deleted Id cannot be focused again, so 0 is passed and the first remaining file is
    // selected.
    FillSubmissions(0);
    return true;
}

bool TfrmJpkVat::SaveUpo()
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (s.Id == 0 || s.Upo.isEmpty())
        return false;
    // The proposed name keeps the link to its file: for JPK.xml it is UPO_JPK.xml.
    const QString path = AskSavePath(QStringLiteral("UPO_") + s.FileName,
                                     QStringLiteral("Urzędowe poświadczenie odbioru (*.xml)|*.xml"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!WriteTextFile(path, s.Upo, error)) {
        SetStatus(error, true);
        return false;
    }
    SetStatus(QStringLiteral("Zapisano UPO: ") + QDir::toNativeSeparators(path) + u'.', false);
    return true;
}

// Common path of PrintDeclaration and PrintUpo, which differ in the two texts and in build. The
// missing text is for an empty selection alone; a file without the needed content still reaches
// build.
bool TfrmJpkVat::PrintSubmission(const QString& missing, const QString& done,
                                 const std::function<TPrintDocument(const TJpkVatSubmission&)>& build)
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (s.Id == 0) {
        SetStatus(missing, true);
        return false;
    }
    try {
        // build runs inside the try, so its print errors are reported in the same way as those
        // raised while the document is shown.
        const TPrintDocument document = build(s);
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
    SetStatus(done + s.FileName + u'.', false);
    return true;
}

// The declaration is printed from the stored file, not from the current register, so later changes
// to the entries do not affect it.
bool TfrmJpkVat::PrintDeclaration()
{
    return PrintSubmission(QStringLiteral("Wybierz plik JPK_VAT z deklaracją."),
                           QStringLiteral("Wydruk deklaracji z pliku "), [this](const TJpkVatSubmission& s) {
                               return TJpkVatPrints::DeclarationFromSubmission(FCompany, s);
                           });
}

bool TfrmJpkVat::PrintUpo()
{
    return PrintSubmission(QStringLiteral("Wybierz plik JPK_VAT z UPO."), QStringLiteral("Wydruk UPO pliku "),
                           [this](const TJpkVatSubmission& s) { return TJpkVatPrints::Upo(FCompany, s); });
}

// The question warns that a correction must be filed after the period is opened. OpenCorrection
// then makes its own checks of rights and reason, so agreeing here does not yet open the period.
void TfrmJpkVat::ConfirmOpenCorrection()
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (s.Id != 0
        && AskConfirmation(Format("Otworzyć okres %s do korekty? Ewidencję będzie można zmienić, a następnie trzeba "
                                  "złożyć korektę JPK_VAT.",
                                  MonthYearText(s.Year, s.Month)),
                           QString(), false, QStringLiteral("Otwórz")))
        OpenCorrection();
}

bool TfrmJpkVat::OpenCorrection()
{
    // The rights are checked before the selection and the reason, so a user without them is not
    // asked to type a reason first.
    if (!FUser.IsAdmin) {
        SetStatus(QStringLiteral("Otwarcie okresu do korekty wymaga uprawnień administratora."), true);
        return false;
    }
    const TJpkVatSubmission s = SelectedSubmission();
    if (!FService || s.Id == 0)
        return false;
    // Trimming makes a reason of spaces alone count as empty. The focus then goes to the field, so
    // the user can type at once and repeat the command.
    const QString reason = edReason->text().trimmed();
    if (reason.isEmpty()) {
        SetStatus(QStringLiteral("Wpisz powód otwarcia okresu do korekty."), true);
        FocusControl(edReason);
        return false;
    }
    if (!RunAction([&] { FService->Submissions().OpenForCorrection(s.Id, FUser, reason); },
                   Format("Okres %s otwarty do korekty.", MonthYearText(s.Year, s.Month))))
        return false;
    // The whole period is reloaded and not just the files, because opening it also decides whether
    // the register entries can be changed.
    LoadPeriod(FYear, FMonth);
    return true;
}

} // namespace vendaro
