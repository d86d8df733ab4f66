/*
 * Makes, lists and restores copies of a SQLite or SQL Server database from one window. Loading a
 * database resets the window and starts a first background run; backup, restore and refresh use
 * the same runner. That runner takes its inputs on the main thread, does the work on a worker,
 * reads the list of copies again and queues one result back, which the finishing step applies to
 * the window. The current operation field permits one run at a time and drives which controls are
 * enabled. A shared token tells late results that the window is gone. For SQL Server the route, a
 * server backup file or a ZIP written by the program, depends on the ZIP mode found at load and on
 * whether the server is this computer.
 */
#include "windows/admin/DbBackupForm.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbZipBackup.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "windows/admin/AdminBackground.h"

#include <QCheckBox>
#include <algorithm>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

namespace vendaro {

namespace {

// The restore file as last taken from the list of copies.
const char* const kRestoreFromListProperty = "vendaroRestoreFromList";


// The values are the model's column numbers and must keep the order of the header labels in
// BuildLayout; colCount sizes the model and has to stay last.
enum THistoryColumn { colDate, colFile, colSize, colCount };

const QString kNotChosen = QStringLiteral("(nie wybrano)");

// bskInfo leaves the switch and takes the ordinary text colour.
QColor KindColor(TBackupStatusKind kind)
{
    switch (kind) {
    case bskSuccess: return ThemeSuccessColor();
    case bskWarning: return ThemeWarningColor();
    case bskError: return ThemeErrorColor();
    case bskInfo: break;
    }
    return ThemeTextColor();
}

QString HistoryErrorText(const std::exception& e)
{
    return QStringLiteral("Nie można odczytać listy kopii: ") + ExceptionText(e);
}

// One decimal with a decimal comma, halves away from zero.
QString OneDecimal(double value)
{
    // Rounding is done on whole tenths: 1.25 becomes 12.5, then 13, and is shown as "1,3". Both
    // callers pass at least 1.0, so the remainder is a single digit from 0 to 9.
    const long long tenths = std::llround(value * 10.0);
    return Format("%d,%d", tenths / 10, tenths % 10);
}

} // namespace

// ---- creation -----------------------------------------------------------------------------

TfrmDbBackup::TfrmDbBackup(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Kopia i odtworzenie bazy danych"), QStringLiteral("Baza")),
      FToken(std::make_shared<TDbBackupToken>())
{
    // BuildLayout has to run first, because the status and the control states are written to
    // widgets it creates.
    setObjectName(QStringLiteral("frmDbBackup"));
    BuildLayout();
    SetStatus(QString(), bskInfo);
    UpdateControls();
    ApplyWindowScale(this);
}

TfrmDbBackup::~TfrmDbBackup()
{
    // A worker still running keeps the token; its result finds it released.
    FToken->Release();
}

// Builds the widgets from top to bottom and connects their signals. It needs no database; the
// texts that depend on one are set by LoadDatabase and UpdateHints.
void TfrmDbBackup::BuildLayout()
{
    resize(820, 600);
    SetDesignMinimumWidth(this, 700);
    SetDesignMinimumHeight(this, 520);
    lblSubtitle = SubtitleLabel();

    auto* content = Named("pnlContent", new QWidget(this));
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);

    // Backup.
    auto* backupGroup = Named("grpBackup", new QGroupBox(QStringLiteral("Kopia bazy"), content));
    auto* backupBox = new QVBoxLayout(backupGroup);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    auto* folderCaption = new QLabel(QStringLiteral("Katalog kopii:"), backupGroup);
    edBackupDirectory = Named("edBackupDirectory", new QLineEdit(backupGroup));
    folderCaption->setBuddy(edBackupDirectory);
    // The empty filter makes this a folder picker; the restore file's button below passes a filter
    // and so picks a file.
    btnBackupDirectory = adminui::NewPickButton(backupGroup, edBackupDirectory, QStringLiteral("Katalog kopii"), QString());
    btnBackup = AddButton("btnBackup", nullptr, QStringLiteral("Utwórz kopię"), aiSave, [this] { StartBackup(); });
    btnBackup->setParent(backupGroup);
    folderRow->addWidget(folderCaption);
    folderRow->addWidget(edBackupDirectory, 1);
    folderRow->addWidget(btnBackupDirectory);
    folderRow->addSpacing(6);
    folderRow->addWidget(btnBackup);
    backupBox->addLayout(folderRow);
    lblBackupHint = Named("lblBackupHint", new QLabel(backupGroup));
    lblBackupHint->setTextFormat(Qt::PlainText);
    lblBackupHint->setWordWrap(true);
    SetTextColor(lblBackupHint, ThemeTextColor());
    backupBox->addWidget(lblBackupHint);
    box->addWidget(backupGroup);

    // Restore.
    auto* restoreGroup = Named("grpRestore", new QGroupBox(QStringLiteral("Odtworzenie bazy z kopii"), content));
    auto* restoreBox = new QVBoxLayout(restoreGroup);
    grdHistory = AddGrid(nullptr, 200);
    grdHistory->setParent(restoreGroup);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    // Starts without rows; FillHistory sets the row count from FHistory. The window is the parent
    // and deletes the model.
    FModel = new QStandardItemModel(0, colCount, this);
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("Data kopii"), QStringLiteral("Plik kopii (na serwerze)"), QStringLiteral("Rozmiar")});
    grdHistory->setModel(FModel);
    grdHistory->setColumnWidth(colDate, 130);
    grdHistory->setColumnWidth(colFile, 520);
    grdHistory->setColumnWidth(colSize, 90);
    // The file column takes the spare width. The last section's own stretching is turned off
    // below, so the size column keeps its width.
    grdHistory->horizontalHeader()->setSectionResizeMode(colFile, QHeaderView::Stretch);
    grdHistory->horizontalHeader()->setStretchLastSection(false);
    // Tab moves on to the next control instead of walking through the cells.
    grdHistory->setTabKeyNavigation(false);
    // setModel gives the grid a new selection model, so the connection has to come after it, or it
    // would watch an object the grid no longer uses.
    connect(grdHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { HistoryRowFocused(); });
    restoreBox->addWidget(grdHistory, 1);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(6);
    auto* fileCaption = new QLabel(QStringLiteral("Plik kopii:"), restoreGroup);
    edRestoreFile = Named("edRestoreFile", new QLineEdit(restoreGroup));
    fileCaption->setBuddy(edRestoreFile);
    btnRestoreFile = adminui::NewPickButton(restoreGroup, edRestoreFile, QStringLiteral("Plik kopii do odtworzenia"),
                                            QStringLiteral("Kopie bazy danych (*.bak *.zip);;Wszystkie pliki (*)"));
    fileRow->addWidget(fileCaption);
    fileRow->addWidget(edRestoreFile, 1);
    fileRow->addWidget(btnRestoreFile);
    restoreBox->addLayout(fileRow);
    chkConfirmRestore = new QCheckBox(QStringLiteral("Rozumiem, że bieżące dane zostaną zastąpione. Przed odtworzeniem program wykona nową kopię bieżącej bazy."),
                                      restoreGroup);
    chkConfirmRestore->setObjectName(QStringLiteral("chkConfirmRestore"));
    restoreBox->addWidget(chkConfirmRestore);
    auto* restoreRow = new QHBoxLayout;
    restoreRow->setSpacing(6);
    btnRestore = AddButton("btnRestore", nullptr, QStringLiteral("Odtwórz bazę"), aiDownload, [this] { StartRestore(); });
    btnRefresh = AddButton("btnRefresh", nullptr, QStringLiteral("Odśwież listę"), aiRefresh, [this] { RefreshHistory(); });
    for (QPushButton* b : {btnRestore, btnRefresh}) {
        b->setParent(restoreGroup);
        restoreRow->addWidget(b);
    }
    restoreRow->addStretch(1);
    restoreBox->addLayout(restoreRow);
    box->addWidget(restoreGroup, 1);

    pbProgress = Named("pbProgress", new QProgressBar(content));
    pbProgress->setRange(0, 0); // a moving bar: the operations give no percentage
    pbProgress->setTextVisible(false);
    SetDesignFixedHeight(pbProgress, 14);
    box->addWidget(pbProgress);
    lblStatus = adminui::NewStatusLabel(content);
    SetDesignMinimumHeight(lblStatus, 36);
    box->addWidget(lblStatus);

    AddItem(Body(), content, QString(), ahClient);
    Body()->SetControlStretch(content, 1);

    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);

    // The restore button depends on the tick and on the file text, so both signals recompute the
    // control states. This also covers changes made by the code, such as clearing the tick after a
    // restore.
    connect(chkConfirmRestore, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(edRestoreFile, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // Comes after setModel, because the empty-area text needs a grid that has its model.
    SetEmptyText(QStringLiteral("Brak kopii tej bazy w historii serwera."));
}

void TfrmDbBackup::SetEmptyText(const QString& text)
{
    FEmptyText = text;
    adminui::SetGridEmptyText(grdHistory, text);
}

// LoadDatabase starts the first background run before the window is shown; its result waits in the
// queue until the modal event loop takes it. The return value tells whether a restore succeeded
// while the window was open, not whether a backup was made.
bool TfrmDbBackup::Execute(const TDbConnectionParams& params, TDbReleaseDatabaseFunc releaseDatabase)
{
    InitializeAppTheme();
    TfrmDbBackup form(AppMainWindow());
    form.SetReleaseDatabase(std::move(releaseDatabase));
    form.LoadDatabase(params);
    RunModal(form);
    return form.Restored();
}

bool TfrmDbBackup::ExecuteForProgram(const TDbConnectionParams& params, const QString& user,
                                     TDbReleaseDatabaseFunc releaseDatabase, std::function<void()> restart,
                                     TDbBackupExecuteFunc execute)
{
    bool released = false;
    // Notes whether the connections were really closed, which the window's own answer does not
    // tell. The flag is captured by reference, so the wrapper must not be kept after this function
    // returns. Without a release function the restore may go on and the flag stays false.
    TDbReleaseDatabaseFunc wrapper = [&released, releaseDatabase]() {
        if (!releaseDatabase)
            return true;
        const bool answer = releaseDatabase();
        if (answer)
            released = true;
        return answer;
    };
    // A given `execute` takes the place of the window, with the same parameters and the same
    // wrapper.
    const bool restored = execute ? execute(params, wrapper) : Execute(params, wrapper);
    // Closed connections call for a restart just as a restore does. If the user starts a restore,
    // the connections close and the restore then fails, restored is false and released is true:
    // the second message is shown and the program still restarts.
    const bool result = restored || released;
    const QString caption = QStringLiteral("Kopia bazy danych");
    if (restored) {
        LogInfo(Format("Użytkownik %s odtworzył bazę danych z kopii.", user));
        ShowInfo(QStringLiteral("Odtworzono bazę danych z kopii. Program uruchomi się ponownie i połączy się z odtworzoną bazą."),
                 caption);
    } else if (released) {
        ShowInfo(QStringLiteral("Nie odtworzono bazy danych - połączenia z bazą zostały zamknięte. Program uruchomi się ponownie i połączy się z bieżącą bazą."),
                 caption);
    }
    if (result && restart)
        restart();
    return result;
}

QString TfrmDbBackup::FormatBackupSize(qint64 bytes)
{
    // The middle range is left for the last line. 1536 bytes give 1.5 and show as "2 KB", 1572864
    // bytes as "1,5 MB" and 1073741824 bytes as "1,0 GB". Rounding does not move a size to the
    // next unit: 1048575 bytes show as "1024 KB". Below 512 bytes the text is "0 KB".
    if (bytes >= 1073741824)
        return OneDecimal(double(bytes) / 1073741824.0) + QStringLiteral(" GB");
    if (bytes < 1048576)
        return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
    return OneDecimal(double(bytes) / 1048576.0) + QStringLiteral(" MB");
}

// ---- state ----------------------------------------------------------------------------------

bool TfrmDbBackup::IsSqlite() const { return IsSqliteProvider(FParams.Provider); }

// Needs a supported provider and a database name that is not blank; the server name is not checked
// here.
bool TfrmDbBackup::IsReady() const
{
    return (IsSqlServerProvider(FParams.Provider) || IsSqliteProvider(FParams.Provider))
        && !FParams.Database.trimmed().isEmpty();
}

// Derives all states from FOperation, the connection, the tick and the file text, so it must run
// after a change to one of them. The two pick buttons are absent from the list because they follow
// their own fields.
void TfrmDbBackup::UpdateControls()
{
    const bool idle = FOperation == boNone;
    const bool ready = IsReady() && idle;
    for (QWidget* w : std::initializer_list<QWidget*>{edBackupDirectory, btnBackup, btnRefresh, grdHistory,
                                                      edRestoreFile, chkConfirmRestore})
        w->setEnabled(ready);
    // The text is trimmed as in StartRestore, so a field with nothing but spaces does not enable
    // the button.
    btnRestore->setEnabled(ready && chkConfirmRestore->isChecked() && !edRestoreFile->text().trimmed().isEmpty());
    btnClose->setEnabled(idle);
    pbProgress->setVisible(!idle);
}

// Fits the folder hint and the file column's header to the ZIP mode, so it is called again when a
// load brings a new mode. For SQLite it leaves both alone, since LoadDatabase writes them itself.
void TfrmDbBackup::UpdateHints()
{
    if (IsSqlite())
        return;
    if (FZipMode.Active) {
        lblBackupHint->setText(QStringLiteral("Katalog na tym komputerze z SQL Server albo na dysku sieciowym (puste pole - ")
                               + TDbZipBackup::DefaultDirectory()
                               + QStringLiteral("). Kopia w pliku ZIP jest sprawdzana po wykonaniu."));
        FModel->setHeaderData(colFile, Qt::Horizontal, QStringLiteral("Plik kopii"));
    } else {
        lblBackupHint->setText(QStringLiteral(
            "Katalog na komputerze z SQL Server (serwer zapisuje plik kopii); dysk sieciowy tego komputera - kopia ZIP zapisywana przez program, gdy SQL Server jest na tym komputerze. Kopia jest sprawdzana po wykonaniu."));
        FModel->setHeaderData(colFile, Qt::Horizontal, QStringLiteral("Plik kopii (na serwerze)"));
    }
}

QString TfrmDbBackup::StatusText() const { return lblStatus->text(); }

void TfrmDbBackup::SetStatus(const QString& text, TBackupStatusKind kind)
{
    // Remembered so that ThemeChanged can show the same text again in the new theme's colour.
    FStatusKind = kind;
    adminui::ShowStatusText(lblStatus, text, KindColor(kind));
}

void TfrmDbBackup::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetTextColor(lblBackupHint, ThemeTextColor());
    SetStatus(lblStatus->text(), FStatusKind);
}

// Refusing keeps the window open until the worker's result has been applied. The warning stays
// until the next progress text or the final status replaces it.
bool TfrmDbBackup::CanClose()
{
    if (FOperation == boNone)
        return true;
    SetStatus(QStringLiteral("Trwa operacja na bazie danych - poczekaj na jej zakończenie."), bskWarning);
    return false;
}

void TfrmDbBackup::reject()
{
    if (FOperation != boNone) {
        // Called for the waiting message it sets; its answer is already known to be false.
        CanClose();
        return;
    }
    TAppCodeForm::reject();
}

// ---- loading ----------------------------------------------------------------------------------

void TfrmDbBackup::LoadDatabase(const TDbConnectionParams& params)
{
    // Set first, because IsSqlite, IsReady and UpdateHints all read it.
    FParams = params;
    // Drops the mode of the previous database; for SQL Server the load started below finds the new
    // one.
    FZipMode = TDbZipMode{};
    UpdateHints();
    FHistory.clear();
    // Empties the grid at once, so copies of the previous database are not on show while the new
    // list is being read.
    FillHistory();
    edRestoreFile->clear();
    // A confirmation given for one database must not count for the next one.
    chkConfirmRestore->setChecked(false);

    const QString name = FParams.Database.trimmed().isEmpty() ? kNotChosen : FParams.Database;
    if (IsSqlite()) {
        SetTitle(windowTitle(), QStringLiteral("Baza ") + name);
        lblBackupHint->setText(QStringLiteral("Katalog na tym komputerze (puste pole - katalog Kopie obok pliku bazy). Kopia - spójny obraz bazy w pliku ZIP - jest sprawdzana po wykonaniu."));
        FModel->setHeaderData(colFile, Qt::Horizontal, QStringLiteral("Plik kopii"));
        SetEmptyText(QStringLiteral("Brak kopii tej bazy w katalogu kopii."));
        // Filled just when blank, so a folder the user typed survives a change of database. For
        // SQL Server the default folder arrives later, with the result of the load.
        if (edBackupDirectory->text().trimmed().isEmpty() && !FParams.Database.trimmed().isEmpty())
            edBackupDirectory->setText(TDbFileBackup::DefaultBackupDirectory(FParams.Database));
    } else {
        const QString server = FParams.Server.trimmed().isEmpty() ? kNotChosen : FParams.Server;
        SetTitle(windowTitle(), Format("Baza %s na serwerze %s", name, server));
        SetEmptyText(QStringLiteral("Brak kopii tej bazy w historii serwera."));
    }

    // Such a database gets no background run, so UpdateControls is called here to leave the
    // controls disabled. The same holds for the blank database name at the end.
    if (!IsSqlServerProvider(FParams.Provider) && !IsSqlite()) {
        SetStatus(Format("Kopia i odtworzenie są dostępne tylko dla bazy SQL Server i SQLite (wybrano: %s).",
                         FParams.Provider),
                  bskError);
        UpdateControls();
        return;
    }
    if (!FParams.Database.trimmed().isEmpty()) {
        // The work does nothing but supply the closing text: the list of copies is read by
        // RunInBackground itself after the work.
        RunInBackground(boLoad, QStringLiteral("Odczyt katalogu kopii i historii kopii..."),
                        [](const TDbMaintenanceProgress&) {
                            return std::pair(bskInfo, QStringLiteral("Utwórz kopię albo wybierz kopię z listy, aby odtworzyć bazę."));
                        });
        return;
    }
    SetStatus(QStringLiteral("Wybierz bazę danych w połączeniu, aby wykonać kopię lub odtworzenie."), bskError);
    UpdateControls();
}

// ---- operations -------------------------------------------------------------------------------

void TfrmDbBackup::RunInBackground(TBackupOperation operation, const QString& text, TDbBackupWork work)
{
    // Set before UpdateControls, which disables the window's controls because of it.
    // FinishOperation sets it back to boNone.
    FOperation = operation;
    UpdateControls();
    SetStatus(text, bskInfo);

    // Everything the worker needs is read from the widgets and members here, on the main thread.
    // The lambda below copies these locals; using a member inside it would capture `this` and read
    // the window from the wrong thread.
    const std::shared_ptr<IDbBackupToken> token = FToken;
    const TDbConnectionParams params = FParams;
    const bool sqlite = IsSqlite();
    const QString folderText = edBackupDirectory->text().trimmed();
    const QString sqliteFolder = TDbFileBackup::ResolveBackupDirectory(folderText, FParams.Database);
    const TDbZipMode zipMode = FZipMode;
    // A blank field falls back to the folder of the known ZIP mode.
    const QString zipFolder = folderText.isEmpty() ? FZipMode.Directory : folderText;
    TfrmDbBackup* window = this;

    adminui::StartWorker([=] {
        TWorkResult result;
        result.Operation = operation;
        result.ZipMode = zipMode;
        QString historyError;
        try {
            // Called on the worker for each step of a restore, so the text is queued and shown
            // only if the window still exists.
            const TDbMaintenanceProgress progress = [token, window](const QString& step) {
                adminui::QueueToMainThread([token, window, step] {
                    if (!token->IsReleased())
                        window->SetStatus(step, bskInfo);
                });
            };
            // The work goes first, so the list read after it includes a copy just made. A work
            // that returns an error still gets the list read; one that throws goes to the outer
            // catch and leaves the list unread.
            const auto [kind, message] = work(progress);
            result.Kind = kind;
            result.Text = message;

            if (sqlite) {
                // A list that cannot be read must not turn a finished backup or restore into a
                // failure, so its error is caught here and added as a warning further down.
                try {
                    result.History = TDbFileBackup::GetBackupHistory(sqliteFolder, params.Database);
                    result.HistoryRead = true;
                } catch (const std::exception& e) {
                    historyError = HistoryErrorText(e);
                }
            } else {
                TDbZipMode mode = zipMode;
                QString folder = zipFolder;
                // A load asks for the ZIP mode anew and reports it back; a backup or restore goes
                // on with the mode that was valid when it started. With a blank field the folder
                // follows the new mode as well.
                if (operation == boLoad) {
                    mode = TDbAutoBackup::ZipMode(params);
                    if (folderText.isEmpty())
                        folder = mode.Directory;
                    result.ZipMode = mode;
                }
                QList<TDbBackupInfo> history;
                QString error;
                if (mode.Active) {
                    result.BackupDirectory = mode.Directory;
                    TDbZipBackup::GetBackupHistory(params, folder, history, error);
                    result.History = history;
                    result.HistoryRead = true;
                } else {
                    QString directory;
                    QString directoryError;
                    // A failure here is not reported: the folder field simply gets no suggestion.
                    if (TDbMaintenance::DefaultBackupDirectory(params, directory, directoryError))
                        result.BackupDirectory = directory;
                    // For a network folder the list comes from the copies in that folder;
                    // otherwise it comes from the server's own history.
                    if (IsNetworkPath(folder)) {
                        TDbZipBackup::GetBackupHistory(params, folder, history, error);
                        result.History = history;
                        result.HistoryRead = true;
                    } else if (TDbMaintenance::GetBackupHistory(params, history, error)) {
                        result.History = history;
                        result.HistoryRead = true;
                    } else {
                        historyError = error;
                    }
                }
                // The warning takes the place of the load's usual closing text, but not of an
                // error. After a backup or restore it is left out, so the outcome of that
                // operation stays visible.
                if (operation == boLoad && !mode.Warning.trimmed().isEmpty() && result.Kind != bskError) {
                    result.Kind = bskWarning;
                    result.Text = mode.Warning;
                }
            }
            // After a successful backup the line then holds the success text followed by the
            // reason the list is missing, in the warning colour. An error keeps its own text.
            // Trimming removes the extra space when either part is empty.
            if (!result.HistoryRead && result.Kind != bskError) {
                result.Kind = bskWarning;
                result.Text = (result.Text + u' ' + historyError).trimmed();
            }
        } catch (const std::exception& e) {
            result.Kind = bskError;
            result.Text = ExceptionText(e);
        }
        adminui::QueueToMainThread([token, window, result] {
            if (!token->IsReleased())
                window->FinishOperation(result);
        });
    });
}

void TfrmDbBackup::FinishOperation(const TWorkResult& result)
{
    // Cleared first, so that the controls are enabled again by the UpdateControls calls below.
    FOperation = boNone;
    // A load alone brings a fresh ZIP mode; it must be stored before the next backup or restore
    // chooses its route.
    if (result.Operation == boLoad && IsSqlServerProvider(FParams.Provider)) {
        FZipMode = result.ZipMode;
        UpdateHints();
    }
    // Suggests the default folder without overwriting one that is already in the field.
    if (!result.BackupDirectory.trimmed().isEmpty() && edBackupDirectory->text().trimmed().isEmpty())
        edBackupDirectory->setText(result.BackupDirectory);
    // If the list could not be read, the old one stays in place.
    if (result.HistoryRead) {
        FHistory = result.History;
        FillHistory();
    }
    // Clearing the tick makes the user confirm again before a second restore. FRestored is what
    // Execute returns once the window has closed.
    if (result.Operation == boRestore && result.Kind == bskSuccess) {
        FRestored = true;
        chkConfirmRestore->setChecked(false);
    }
    SetStatus(result.Text, result.Kind);
    UpdateControls();
}

void TfrmDbBackup::FillHistory()
{
    // Row i shows FHistory[i], and HistoryRowFocused relies on that, so FHistory must be replaced
    // before this call and the rows must not be sorted on their own.
    FModel->setRowCount(int(FHistory.size()));
    for (int i = 0; i < int(FHistory.size()); ++i) {
        const TDbBackupInfo& info = FHistory[i];
        // A copy without a valid finish time gets an empty cell.
        FModel->setData(FModel->index(i, colDate), info.FinishedAt.isValid() ? DateTimeText(info.FinishedAt) : QString());
        FModel->setData(FModel->index(i, colFile), info.FileName);
        FModel->setData(FModel->index(i, colSize), FormatBackupSize(info.SizeBytes));
        FModel->setData(FModel->index(i, colSize), int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    // A file taken from the list follows the list: once the list no longer
    // shows it (another folder, another database) the restore points at the
    // focused row's copy, or at nothing.
    const QString fromList = edRestoreFile->property(kRestoreFromListProperty).toString();
    // If the user has changed the path since it was taken from the list, the two texts differ and
    // the field is left alone.
    if (!fromList.isEmpty() && edRestoreFile->text() == fromList) {
        const bool listed = std::any_of(FHistory.cbegin(), FHistory.cend(),
                                        [&](const TDbBackupInfo& info) { return info.FileName == fromList; });
        if (!listed) {
            // Cleared before the focused row is asked, because HistoryRowFocused returns without
            // writing when no row is current; the field is then empty, as intended.
            edRestoreFile->clear();
            edRestoreFile->setProperty(kRestoreFromListProperty, QString());
            HistoryRowFocused();
        }
    }
}

void TfrmDbBackup::HistoryRowFocused()
{
    const QModelIndex current = grdHistory->currentIndex();
    // The grid's current row may have no entry in FHistory while the list is being replaced; such
    // a row is ignored.
    if (!current.isValid() || current.row() >= int(FHistory.size()))
        return;
    edRestoreFile->setText(FHistory[current.row()].FileName);
    // Read back from the field, so that FillHistory later compares exactly the text the field
    // held.
    edRestoreFile->setProperty(kRestoreFromListProperty, edRestoreFile->text());
}

// True means that the worker was started, not that the copy succeeded; the outcome arrives in
// FinishOperation. Each refusal after the busy test explains itself in the status line.
bool TfrmDbBackup::StartBackup()
{
    if (FOperation != boNone)
        return false;
    if (!IsReady()) {
        SetStatus(QStringLiteral("Kopia jest dostępna tylko dla wybranej bazy SQL Server lub SQLite."), bskError);
        return false;
    }
    const bool sqlite = IsSqlite();
    const QString folder = edBackupDirectory->text().trimmed();
    if (folder.isEmpty()) {
        SetStatus(sqlite ? QStringLiteral("Podaj katalog kopii.")
                         : QStringLiteral("Podaj katalog kopii na komputerze z SQL Server."),
                  bskError);
        return false;
    }
    if (!CheckLocalFolder())
        return false;
    // At most one of sqlite, zip and network is true. When none is, the server writes its own
    // backup file into the folder.
    const bool zip = !sqlite && FZipMode.Active;
    const bool network = !sqlite && !zip && IsNetworkPath(folder);
    // Taken once, so the ZIP name and the other possible name carry the same time.
    const QDateTime now = Clock::Now();
    // Prepared even when the ZIP route is not chosen yet, because the worker may switch to it for
    // a network folder.
    const QString zipName = TDbZipBackup::BackupFileName(TDbZipBackup::NormalizeDirectory(folder), FParams.Database, now);
    const QString target = sqlite ? TDbFileBackup::BackupFileName(folder, FParams.Database, now)
                                  : (zip ? zipName : TDbMaintenance::BackupFileName(folder, FParams.Database, now));
    const TDbConnectionParams params = FParams;
    // A folder of this computer that the copy has to create is said in the result.
    const bool createsFolder = (sqlite || zip) && backupfs::IsLocalAbsolutePath(folder) && !QFileInfo(folder).isDir();

    RunInBackground(boBackup, Format("Tworzenie kopii bazy %s...", FParams.Database),
                    [=](const TDbMaintenanceProgress&) {
                        QString file = target;
                        bool local = false;
                        TDbServerInfo info;
                        bool infoRead = false;
                        QString error;
                        // With a network folder the worker asks the server for its computer's
                        // name. If it is this computer, the program writes a ZIP there itself; if
                        // it is another one, or the name cannot be read, the server is asked to
                        // write the file.
                        if (network) {
                            QString infoError;
                            infoRead = TDbMaintenance::ReadServerInfo(params, info, infoError);
                            local = infoRead && IsLocalComputerName(info.ComputerName);
                            if (local)
                                file = zipName;
                        }
                        bool ok = false;
                        if (sqlite)
                            ok = TDbFileBackup::Backup(params, file, error);
                        else if (zip || local)
                            ok = TDbZipBackup::Backup(params, file, error);
                        else
                            ok = TDbMaintenance::Backup(params, file, error, true);
                        // Adds the explanation about network folders when the server itself failed
                        // to write there. The computer name is passed on only if it could be read.
                        if (!ok && network && !local)
                            error = (error + u' '
                                     + TDbAutoBackup::NetworkDirectoryMessage(folder,
                                                                              infoRead ? info.ComputerName : QString()))
                                        .trimmed();
                        // The flag was computed before the run, so it tells that the folder did
                        // not exist then; after a successful copy that means it was created.
                        if (ok && createsFolder)
                            return std::pair(bskSuccess, Format("Utworzono i sprawdzono kopię: %s", file) + u' '
                                                             + Format("Katalog kopii %s nie istniał - został utworzony.",
                                                                      folder));
                        if (ok)
                            return std::pair(bskSuccess, Format("Utworzono i sprawdzono kopię: %s", file));
                        return std::pair(bskError, error);
                    });
    return true;
}

// True means that the worker was started. The checks repeat what the button's enabled state
// already requires, so a direct call is held to the same conditions.
bool TfrmDbBackup::StartRestore()
{
    if (FOperation != boNone)
        return false;
    const bool sqlite = IsSqlite();
    const QString file = edRestoreFile->text().trimmed();
    if (file.isEmpty()) {
        SetStatus(QStringLiteral("Wybierz kopię z listy albo wpisz ścieżkę pliku kopii")
                      + (sqlite ? QStringLiteral(".") : QStringLiteral(" na serwerze.")),
                  bskError);
        return false;
    }
    if (!chkConfirmRestore->isChecked()) {
        SetStatus(QStringLiteral("Zaznacz potwierdzenie - odtworzenie zastąpi bieżące dane."), bskError);
        return false;
    }
    if (!CheckLocalFolder())
        return false;
    // Comes after all the checks, since it closes the program's connections: a missing file or
    // tick must not cost the user the open database. Once it has agreed, the run is started
    // without further conditions.
    if (FReleaseDatabase && !FReleaseDatabase()) {
        SetStatus(QStringLiteral("Odtworzenie anulowane - program nie zamknął połączeń z bazą."), bskWarning);
        return false;
    }
    // Upper or lower case makes no difference: "baza.ZIP" counts as a ZIP file.
    const bool zipFile = QFileInfo(file).suffix().compare(u"zip", Qt::CaseInsensitive) == 0;
    // A ZIP file takes the ZIP route even when the ZIP mode is off, so for SQL Server the chosen
    // file can overrule the mode.
    const bool zip = !sqlite && (FZipMode.Active || zipFile);
    // In that case, a ZIP file with the mode off, the folder field is not passed on and the
    // restore gets an empty folder. Otherwise the field's text is used.
    const QString folder = (!sqlite && zipFile && !FZipMode.Active) ? QString() : edBackupDirectory->text().trimmed();
    // Either path is enough: a .bak file on a local disk with a network folder in the field still
    // makes the worker ask where the server runs.
    const bool network = !sqlite && !zip && (IsNetworkPath(file) || IsNetworkPath(folder));
    const TDbConnectionParams params = FParams;

    RunInBackground(boRestore, QStringLiteral("Odtwarzanie bazy - najpierw kopia bezpieczeństwa bieżącej bazy..."),
                    [=](const TDbMaintenanceProgress& progress) {
                        bool local = false;
                        if (network) {
                            TDbServerInfo info;
                            QString infoError;
                            // If the server's name cannot be read, local stays false and the
                            // restore is left to the server.
                            local = TDbMaintenance::ReadServerInfo(params, info, infoError)
                                && IsLocalComputerName(info.ComputerName);
                        }
                        TDbRestoreResult restore;
                        // The same choice of routes as in StartBackup. Progress is handed on here,
                        // so the steps of a restore appear in the status line, whereas a backup
                        // shows its opening text until it ends.
                        if (sqlite)
                            restore = TDbFileBackup::Restore(params, file, folder, progress);
                        else if (zip || local)
                            restore = TDbZipBackup::Restore(params, file, folder, progress);
                        else
                            restore = TDbMaintenance::Restore(params, file, folder, progress);
                        return std::pair(restore.Success ? bskSuccess : bskError, restore.Message);
                    });
    return true;
}

bool TfrmDbBackup::CheckLocalFolder()
{
    // The program itself writes and reads the backups of a SQLite database:
    // their folder is one of this computer, given by its full path
    // ("/srv/kopie"); a relative one would depend on the working folder.
    const QString folder = edBackupDirectory->text().trimmed();
    // A blank field passes: StartBackup refuses it on its own, while a restore or refresh goes on
    // with it. For SQL Server the folder may belong to another computer, so it is not judged here.
    if (!IsSqlite() || folder.isEmpty() || backupfs::IsLocalAbsolutePath(folder))
        return true;
    SetStatus(backupfs::NotLocalFolderText(folder), bskError);
    return false;
}

void TfrmDbBackup::RefreshHistory()
{
    // A busy or unready window is left as it is, without a message; a wrong folder is explained by
    // CheckLocalFolder.
    if (FOperation != boNone || !IsReady() || !CheckLocalFolder())
        return;
    // Run as a load, so for SQL Server it also finds the ZIP mode again and not just the list.
    RunInBackground(boLoad, QStringLiteral("Odczyt historii kopii..."), [](const TDbMaintenanceProgress&) {
        return std::pair(bskInfo, QStringLiteral("Odczytano historię kopii."));
    });
}

} // namespace vendaro
