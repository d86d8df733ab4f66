/*
 * Shows one automatic database copy in a modal window and wraps the prompts that decide when such
 * a copy is made. The prompt functions load the settings, ask whether a copy or a reminder is due,
 * and hand the settings to the window's static entry point, which returns the result for logging.
 * Showing the window starts the worker; progress texts and the final result come back as steps
 * queued to the main thread. Window and worker share a released flag, which each queued step tests
 * before it touches the window. Connection parameters and settings must be given to the window
 * before it is shown, because the start copies them.
 */
#include "windows/admin/DbAutoBackupForm.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/ProgramParameters.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "windows/admin/AdminBackground.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vendaro {

// Milliseconds, read when a copy finishes, so a changed value applies from the next finish on.
int TfrmDbAutoBackup::CloseDelayMs = 1500;

namespace {

const QString kCaption = QStringLiteral("Kopia bazy danych");
const QString kAutomaticCaption = QStringLiteral("Automatyczna kopia bazy danych");

// abkInfo leaves the switch and takes the ordinary text colour, as would a value outside the
// enumeration.
QColor KindColor(TAutoBackupStatusKind kind)
{
    switch (kind) {
    case abkSuccess: return ThemeSuccessColor();
    case abkWarning: return ThemeWarningColor();
    case abkError: return ThemeErrorColor();
    case abkInfo: break;
    }
    return ThemeTextColor();
}

// Starts with a space because it is appended straight to the result message: a count of 3 adds "
// Usunięto najstarsze kopie automatyczne: 3." to it.
QString DeletedNote(int count) { return Format(" Usunięto najstarsze kopie automatyczne: %d.", count); }

} // namespace

// ---- the window -----------------------------------------------------------------------------

TfrmDbAutoBackup::TfrmDbAutoBackup(QWidget* owner)
    : TAppCodeForm(owner, kCaption), FSettings(TDbAutoBackup::DefaultSettings()),
      FToken(std::make_shared<TDbAutoBackupToken>())
{
    setObjectName(QStringLiteral("frmDbAutoBackup"));
    // Replaces the whole set of flags, so the window has a title, a system menu and a close button
    // but no minimise or maximise button. Qt hides a visible window when its flags change, so this
    // belongs before the first show.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetDesignFixedSize(this, 520, 250);

    auto* content = Named("pnlContent", new QWidget(this));
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    lblInfo = Named("lblInfo", new QLabel(content));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    SetTextColor(lblInfo, ThemeTextColor());
    box->addWidget(lblInfo);
    pbProgress = Named("pbProgress", new QProgressBar(content));
    // Equal limits make Qt draw a moving bar, as the copy reports texts and no percentage.
    pbProgress->setRange(0, 0);
    pbProgress->setTextVisible(false);
    SetDesignFixedHeight(pbProgress, 14);
    box->addWidget(pbProgress);
    lblStatus = adminui::NewStatusLabel(content);
    box->addWidget(lblStatus, 1);
    AddItem(Body(), content, QString(), ahClient);
    Body()->SetControlStretch(content, 1);

    // The handler tests FBusy itself, so a click that arrives while the copy runs does nothing
    // even apart from the disabled state set in UpdateState.
    btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiOk, [this] {
        if (!FBusy)
            done(mrOk);
    });
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);

    tmrClose = Named("tmrClose", new QTimer(this));
    tmrClose->setSingleShot(true);
    connect(tmrClose, &QTimer::timeout, this, [this] {
        tmrClose->stop();
        done(mrOk);
    });

    // Both calls write to widgets made above, so they have to follow the layout.
    SetStatus(QString(), abkInfo);
    UpdateState();
    ApplyWindowScale(this);
}

// The worker and its queued steps hold their own reference to the token, so the flag outlives the
// window. The steps run on the main thread, as does this destructor, so the window cannot
// disappear between a step's test of the flag and its use of the window.
TfrmDbAutoBackup::~TfrmDbAutoBackup() { FToken->Release(); }

// Blocks until the window closes; the copy itself is started by showEvent inside RunModal. The
// theme comes first because the constructor already reads its colours. The result is returned by
// value, so it is copied out before the local form is destroyed.
TDbAutoBackupResult TfrmDbAutoBackup::Execute(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings)
{
    InitializeAppTheme();
    TfrmDbAutoBackup form(AppMainWindow());
    form.Prepare(params, settings);
    RunModal(form);
    return form.BackupResult();
}

void TfrmDbAutoBackup::Prepare(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings)
{
    FParams = params;
    FSettings = settings;
    // A blank server name, spaces included, leaves the server out of the subtitle.
    const QString subtitle = params.Server.trimmed().isEmpty()
        ? QStringLiteral("Baza ") + params.Database
        : Format("Baza %s na serwerze %s", params.Database, params.Server);
    SetTitle(kCaption, subtitle);
}

QString TfrmDbAutoBackup::StatusText() const { return lblStatus->text(); }

QString TfrmDbAutoBackup::InfoText() const { return lblInfo->text(); }

// The kind is kept so that ThemeChanged can colour the same text again from the new theme.
void TfrmDbAutoBackup::SetStatus(const QString& text, TAutoBackupStatusKind kind)
{
    FStatusKind = kind;
    adminui::ShowStatusText(lblStatus, text, KindColor(kind));
}

void TfrmDbAutoBackup::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetTextColor(lblInfo, ThemeTextColor());
    SetStatus(lblStatus->text(), FStatusKind);
}

// Derives the bar, the button and the info text from FBusy, FFinished and FResult, so callers set
// those fields first. Before the first run both flags are false and the neutral text is shown.
void TfrmDbAutoBackup::UpdateState()
{
    pbProgress->setVisible(FBusy);
    btnClose->setEnabled(!FBusy);
    QString info;
    if (FBusy)
        info = QStringLiteral("Trwa kopia bazy danych. Nie wyłączaj komputera - po zakończeniu okno zamknie się samo.");
    else if (FFinished && FResult.Success)
        info = QStringLiteral("Kopia bazy danych zakończona.");
    else if (FFinished)
        info = QStringLiteral("Nie wykonano kopii bazy danych. Sprawdź komunikat poniżej i ustawienia kopii w parametrach programu.");
    else
        info = QStringLiteral("Kopia bazy danych.");
    lblInfo->setText(info);
}

// A window can get several show events. FBusy blocks a second start during the copy and FFinished
// blocks one after it, so hiding and showing the window again makes no further copy.
void TfrmDbAutoBackup::showEvent(QShowEvent* event)
{
    TAppCodeForm::showEvent(event);
    if (!FBusy && !FFinished)
        Start();
}

bool TfrmDbAutoBackup::CanClose()
{
    if (!FBusy)
        return true;
    // This text stays until the next progress step or the end of the copy replaces it.
    SetStatus(QStringLiteral("Trwa kopia bazy danych - poczekaj na jej zakończenie."), abkWarning);
    return false;
}

void TfrmDbAutoBackup::reject()
{
    // Escape is the "Zamknij" button; while the copy runs it only says why not.
    if (CanClose())
        done(mrOk);
}

void TfrmDbAutoBackup::Start()
{
    if (FBusy)
        return;
    // Set before UpdateState, which reads it, and before the worker starts, so that the window
    // refuses to close from the beginning of the copy.
    FBusy = true;
    FFinished = false;
    FResult = TDbAutoBackupResult{};
    UpdateState();
    SetStatus(QStringLiteral("Rozpoczęto kopię bazy danych..."), abkInfo);

    // The worker gets copies of all it needs and reads no member of the window. The raw window
    // pointer is used just inside queued steps, after the token test.
    const std::shared_ptr<IDbAutoBackupToken> token = FToken;
    const TDbConnectionParams params = FParams;
    const TDbAutoBackupSettings settings = FSettings;
    TfrmDbAutoBackup* window = this;
    adminui::StartWorker([token, params, settings, window] {
        TDbAutoBackupResult result;
        try {
            // This callback runs on the worker, so it queues the text instead of setting the label
            // directly.
            result = TDbAutoBackup::Run(params, settings, [token, window](const QString& step) {
                adminui::QueueToMainThread([token, window, step] {
                    if (!token->IsReleased())
                        window->SetStatus(step, abkInfo);
                });
            });
        } catch (const std::exception& e) {
            // Starts from an empty result so that the failure carries the exception's text and
            // nothing else.
            result = TDbAutoBackupResult{};
            result.Success = false;
            result.Message = ExceptionText(e);
        }
        // Queued after every progress text, so the end comes last.
        adminui::QueueToMainThread([token, window, result] {
            if (!token->IsReleased())
                window->Finish(result);
        });
    });
}

// The fields change before UpdateState reads them, and the status line is set last. A failure or a
// warning leaves the window open for the user to read; a clean success may close it.
void TfrmDbAutoBackup::Finish(const TDbAutoBackupResult& result)
{
    FBusy = false;
    FFinished = true;
    FResult = result;
    UpdateState();
    if (!result.Success) {
        SetStatus(result.Message, abkError);
        return;
    }
    // The copy succeeded but has something to say, so both texts are shown and the closing timer
    // is not started.
    if (!result.Warning.trimmed().isEmpty()) {
        SetStatus(result.Message + u' ' + result.Warning, abkWarning);
        return;
    }
    SetStatus(result.Message + (result.DeletedCount > 0 ? DeletedNote(result.DeletedCount) : QString()), abkSuccess);
    // A window shown without being modal stays open until the user closes it.
    if (isVisible() && isModal())
        tmrClose->start(CloseDelayMs);
}

// ---- the prompts ----------------------------------------------------------------------------

bool TDbAutoBackupUI::CheckDue(const TDbConnectionParams& params, const TProgramParameters* parameters,
                               TDbAutoBackupSettings& settings, bool& due)
{
    // Both outputs are reset first, so each early return leaves cleared settings and no copy due.
    // The return value tells whether the question could be answered, and `due` is the answer.
    settings = TDbAutoBackup::ClearSettings();
    due = false;
    if (!TDbAutoBackup::IsSupported(params.Provider) || !parameters)
        return false;
    try {
        settings = TDbAutoBackup::LoadSettings(*parameters);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Automatyczna kopia bazy danych: nie można odczytać ustawień: ") + ExceptionText(e));
        return false;
    }
    // Switched off counts as answered: true with due false. RunAtClose then keeps the loaded
    // settings, and CloseOption can still offer the copy.
    if (!settings.Enabled)
        return true;
    QDateTime last;
    QString error;
    // An unreadable last time does not end the check: it is logged and IsDue decides with an
    // invalid time. RemindIfDue gives up in the same case.
    if (!TDbAutoBackup::LastBackupTime(params, last, error, settings.Directory)) {
        LogWarning(QStringLiteral("Automatyczna kopia bazy danych: ") + error);
        last = QDateTime();
    }
    due = TDbAutoBackup::IsDue(settings, last, Clock::Now());
    return true;
}

// The caption goes into the failure line alone; a success logs the result's own message, with the
// warning as a separate entry.
void TDbAutoBackupUI::LogResult(const TDbAutoBackupResult& result, const QString& caption)
{
    if (!result.Success) {
        LogError(caption + QStringLiteral(" nieudana: ") + result.Message);
        return;
    }
    LogInfo(result.Message + (result.DeletedCount >= 1 ? DeletedNote(result.DeletedCount) : QString()));
    if (!result.Warning.isEmpty())
        LogWarning(result.Warning);
}

// False covers several cases: not allowed, not due, settings not readable, or a copy that was
// tried and failed.
bool TDbAutoBackupUI::RunIfDue(const TDbConnectionParams& params, const TProgramParameters* parameters, bool allowed)
{
    if (!allowed)
        return false;
    TDbAutoBackupSettings settings;
    bool due = false;
    if (!CheckDue(params, parameters, settings, due) || !due)
        return false;
    const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(params, settings);
    LogResult(result, kAutomaticCaption);
    return result.Success;
}

// The due answer is ignored, since the user asked for this copy. If the settings could not be had,
// defaults with Enabled off stand in. A failed copy leaves the decision to the user, whose answer
// becomes the return value.
bool TDbAutoBackupUI::RunAtClose(const TDbConnectionParams& params, const TProgramParameters* parameters)
{
    TDbAutoBackupSettings settings;
    bool due = false;
    if (!CheckDue(params, parameters, settings, due)) {
        settings = TDbAutoBackup::DefaultSettings();
        settings.Enabled = false;
    }
    const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(params, settings);
    LogResult(result, QStringLiteral("Kopia bazy danych przy zamykaniu programu"));
    if (result.Success)
        return true;
    return AskConfirmation(result.Message + QStringLiteral("\n\n") + QStringLiteral("Zamknąć program bez kopii bazy?"), kCaption, false,
                           QStringLiteral("Zamknij bez kopii"));
}

TAppExitCloseOption TDbAutoBackupUI::CloseOption(TDbCloseBackupContextFunc context)
{
    // The context is asked at each call of the returned function, so the option follows the
    // database open at that moment. The action is cleared first, so a false answer leaves none
    // behind.
    return [context](QString& caption, TAppExitCloseAction& action) {
        caption = QStringLiteral("Utwórz kopię bazy i zamknij");
        action = nullptr;
        if (!context)
            return false;
        TDbConnectionParams params;
        TProgramParameters* parameters = nullptr;
        if (!context(params, parameters))
            return false;
        TDbAutoBackupSettings settings;
        bool due = false;
        // When a copy is due, the close makes it anyway: no option then.
        if (!CheckDue(params, parameters, settings, due) || due)
            return false;
        // The connection parameters are copied, but the program parameters are held by pointer and
        // must still exist when the action runs.
        action = [params, parameters] { return RunAtClose(params, parameters); };
        return true;
    };
}

bool TDbAutoBackupUI::RemindIfDue(const TDbConnectionParams& params, const TProgramParameters* parameters)
{
    if (!TDbAutoBackup::IsSupported(params.Provider) || !parameters)
        return false;
    TDbAutoBackupSettings settings;
    try {
        settings = TDbAutoBackup::LoadSettings(*parameters);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Przypomnienie o kopii bazy danych: nie można odczytać ustawień: ") + ExceptionText(e));
        return false;
    }
    QDateTime last;
    QString error;
    // Without a known last time there is no reminder, as its text is built from that time.
    if (!TDbAutoBackup::LastBackupTime(params, last, error, settings.Directory)) {
        LogWarning(QStringLiteral("Przypomnienie o kopii bazy danych: ") + error);
        return false;
    }
    // Taken once, so the decision and the text shown refer to the same moment.
    const QDateTime now = Clock::Now();
    if (!TDbAutoBackup::IsReminderDue(settings, last, now))
        return false;
    TAppDialogOptions options = TAppDialogOptions::Create(
        dkWarning,
        TDbAutoBackup::LastBackupText(last, now)
            + QStringLiteral("\n\n")
            + QStringLiteral("Regularna kopia chroni dane przed utratą (awaria dysku, błąd, wirus). Czy wykonać kopię teraz?"),
        kCaption);
    options.Buttons = TAppDialogButtons{dbYes, dbNo};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Wykonaj kopię teraz");
    options.Captions[dbNo] = QStringLiteral("Później");
    options.SetIcon(dbNo, aiCalendar);
    // Whatever answer is not Yes counts as postponed. The function returns true in both branches,
    // even when the copy fails, because it reports that the reminder was shown.
    if (ShowAppDialog(options) == mrYes) {
        const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(params, settings);
        LogResult(result, kAutomaticCaption);
    } else {
        LogInfo(QStringLiteral("Przypomnienie o kopii bazy danych - kopia odłożona."));
    }
    return true;
}

} // namespace vendaro
