/*
 * Asks before a guarded window closes, and closes the program by itself after a set time without
 * input. An application-wide event filter records the moment of the last input, and its timer
 * compares that with the stored limit. Once the limit is reached, a countdown dialog runs, open
 * modal dialogs are asked to end, and a private event is posted to the form. A guard object on the
 * form catches that event and the form's Close events: forced and session-ending closes pass,
 * others need the user's consent. Initialize needs an existing application object and does nothing
 * without one.
 */
#include "ui/framework/AppExitGuard.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace vendaro {

namespace {

const QString SettingsKey = QStringLiteral("Zamykanie");
const QString IdleValueName = QStringLiteral("BezczynnoscMinuty");
const QString Title = QStringLiteral("Zamykanie programu");

QDateTime gLastActivity;
// The countdown dialog runs its own event loop, in which the timer goes on ticking; this flag
// turns those checks away.
bool gCountdownRunning = false;
// The countdown ran out but a modal window refused to close (a backup at
// work): the next checks try again without a new countdown.
bool gIdleClosePending = false;
bool gTerminating = false;
bool gEndingSeen = false;

} // namespace

// The program-wide watcher: input counts as activity, the idle check runs
// every 15 s, and the guard installs itself on the main window when it shows.
class TAppExitGuardEvents : public QObject {
public:
    TAppExitGuardEvents()
    {
        // Taken at the start so that a first move event with the pointer at rest does not count as
        // input.
        FMousePos = QCursor::pos();
        FTimer = new QTimer(this);
        FTimer->setInterval(TAppExitGuard::CheckIntervalMs);
        connect(FTimer, &QTimer::timeout, this, [] {
            // An exception must not escape from a slot into Qt's event loop; the next tick tries
            // again.
            try {
                QWidget* main = AppMainWindow();
                // Covers a main window that was already showing when this filter was installed, so
                // that its Show event was missed. Installing counts as activity and restarts the
                // idle time.
                if (main && main->isVisible() && !QApplication::activeModalWidget() && !TAppExitGuard::GuardOf(main))
                    TAppExitGuard::Install(main);
                TAppExitGuard::CheckIdle(main);
            } catch (...) {
            }
        });
        FTimer->start();
        QCoreApplication::instance()->installEventFilter(this);
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(gui, &QGuiApplication::commitDataRequest, this, [] { SetEnding(true); });
            connect(gui, &QGuiApplication::aboutToQuit, this, [] { gTerminating = true; });
        }
    }

    // The state is kept twice: the global lets Input see at once whether there is anything to
    // undo, and the copy in each guard is what its close filter reads.
    static void SetEnding(bool ending)
    {
        gEndingSeen = ending;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (TAppExitGuard* guard = TAppExitGuard::GuardOf(window))
                guard->FEnding = ending;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel:
            Input();
            break;
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseMove:
            // Qt can send move events while the pointer rests, for instance when a window appears
            // under it. Only a changed screen position is taken as input.
            if (const QPoint pos = QCursor::pos(); pos != FMousePos) {
                FMousePos = pos;
                Input();
            }
            break;
        case QEvent::Show:
            if (QWidget* main = AppMainWindow(); watched == main && !TAppExitGuard::GuardOf(main))
                TAppExitGuard::Install(main);
            break;
        default:
            break;
        }
        // The filter only watches, so the event still reaches its receiver.
        return false;
    }

private:
    void Input()
    {
        TAppExitGuard::Activity();
        // Input means the desktop session goes on after all.
        if (gEndingSeen)
            SetEnding(false);
    }

    QTimer* FTimer = nullptr;
    QPoint FMousePos;
};

namespace {
TAppExitGuardEvents*& Events()
{
    static TAppExitGuardEvents* events = nullptr;
    return events;
}
} // namespace

TAppExitGuard::TAppExitGuard(QWidget* form) : QObject(form), FForm(form)
{
    // GuardOf finds the guard by this name. Being a child of the form, the guard is deleted with
    // it.
    setObjectName(QStringLiteral("AppExitGuard"));
    form->installEventFilter(this);
}

void TAppExitGuard::Initialize()
{
    if (Events() || !QCoreApplication::instance())
        return;
    gLastActivity = Clock::Now();
    Events() = new TAppExitGuardEvents;
}

void TAppExitGuard::Finalize()
{
    delete Events();
    Events() = nullptr;
    ClearProvider<AppExitCloseOptionProvider>();
    gIdleClosePending = false;
}

bool TAppExitGuard::IsInitialized() { return Events() != nullptr; }

TAppExitGuard* TAppExitGuard::GuardOf(QWidget* form)
{
    // Only direct children are searched, so a guard on a window nested in this form is not taken
    // for the form's own.
    return form ? form->findChild<TAppExitGuard*>(QStringLiteral("AppExitGuard"), Qt::FindDirectChildrenOnly) : nullptr;
}

TAppExitGuard* TAppExitGuard::Install(QWidget* form)
{
    if (!form)
        throw EArgumentNilError(QStringLiteral("Obsługa zamykania wymaga okna."));
    if (TAppExitGuard* guard = GuardOf(form))
        return guard;
    auto* guard = new TAppExitGuard(form);
    Activity();
    return guard;
}

void TAppExitGuard::CloseWithoutQuestion(QWidget* form)
{
    if (!form)
        return;
    // The flag must be set before close(), which sends the Close event at once. A form with no
    // guard has no question to skip.
    if (TAppExitGuard* guard = GuardOf(form))
        guard->FForced = true;
    form->close();
}

int TAppExitGuard::IdleMinutes()
{
    // Zero switches the idle check off, since IsIdle answers false for it. The clamp also covers a
    // stored value outside the range.
    const int minutes = TAppFormState::ReadInteger(SettingsKey, IdleValueName, 0);
    return std::clamp(minutes, 0, MaxIdleMinutes);
}

void TAppExitGuard::SetIdleMinutes(int minutes)
{
    if (!TAppFormState::TryWriteInteger(SettingsKey, IdleValueName, std::clamp(minutes, 0, MaxIdleMinutes)))
        throw EAppSettingsError(Format("Nie można zapisać ustawień zamykania programu (%s, klucz %s).",
                                       OpenAppSettings()->fileName(), SettingsKey));
    // The new limit counts from now; otherwise a shorter one could start the countdown at the next
    // check.
    Activity();
}

void TAppExitGuard::Activity() { gLastActivity = Clock::Now(); }

QDateTime TAppExitGuard::LastActivity() { return gLastActivity; }

bool TAppExitGuard::IsIdle(const QDateTime& now, int minutes)
{
    // A clock set back puts now before the last activity, which counts as not idle.
    if (minutes <= 0 || !gLastActivity.isValid() || now <= gLastActivity)
        return false;
    // With a limit of 10 minutes, 599 seconds give false and 600 give true.
    return gLastActivity.secsTo(now) >= qint64(minutes) * 60;
}

// Returns true only when the close of the form has been posted; false covers not idle, a countdown
// stopped by the user and a dialog that refused.
bool TAppExitGuard::CheckIdle(QWidget* form)
{
    if (gCountdownRunning || !form || !form->isVisible())
        return false;
    const int minutes = IdleMinutes();
    if (!IsIdle(Clock::Now(), minutes)) {
        // Input during the wait for a refusing dialog, or a limit set to zero, drops the pending
        // close, and the next idle spell gets a new countdown.
        gIdleClosePending = false;
        return false;
    }
    if (!gIdleClosePending) {
        gCountdownRunning = true;
        bool ranOut = false;
        try {
            ranOut = AppExitGuardCountdown(minutes, CountdownSeconds);
        } catch (...) {
            // If the flag stayed set, no later check would get past the first test.
            gCountdownRunning = false;
            throw;
        }
        gCountdownRunning = false;
        if (!ranOut) {
            // The user chose to stay, so a full idle period starts again.
            Activity();
            return false;
        }
        gIdleClosePending = true;
    }
    // Modal windows end first, so that the close runs after their loops. Each
    // is asked as its close box would ask it: a window whose work must not be
    // cut off (a backup or a restore) refuses, and the program waits for it.
    bool refused = false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Handling the close may delete the dialog; QPointer then turns null and the loop moves
        // on.
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(*it);
        if (!dialog || dialog == form || !dialog->isVisible()
            || !(dialog->isModal() || dialog->testAttribute(Qt::WA_ShowModal)))
            continue;
        QCloseEvent ask;
        QCoreApplication::sendEvent(dialog, &ask);
        if (!dialog)
            continue;
        if (!ask.isAccepted()) {
            // The other dialogs are still asked and may end, but one refusal is enough to put off
            // the close of the program.
            refused = true;
            continue;
        }
        // QDialog's own close handling normally hides the window through reject(), and then only
        // the result is left to set. Either way it becomes mrCancel.
        if (dialog->isVisible())
            dialog->done(mrCancel);
        else
            dialog->setResult(mrCancel);
    }
    if (refused)
        return false;
    gIdleClosePending = false;
    // The event is posted rather than the form closed here, so that the loops of the dialogs just
    // ended can return first. With the flag already set, a Close that comes earlier passes without
    // the question too.
    Install(form)->FForced = true;
    QCoreApplication::postEvent(form, new QEvent(CloseEventType()));
    return true;
}

QEvent::Type TAppExitGuard::CloseEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool TAppExitGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FForm)
        return false;
    if (event->type() == CloseEventType()) {
        // Set again because another Close may have used the flag up while this event waited in the
        // queue.
        FForced = true;
        FForm->close();
        return true;
    }
    if (event->type() != QEvent::Close)
        return false;
    if (FForced) {
        // The forced close goes on to the window's own handling; a refusal
        // there leaves the next close asking again.
        FForced = false;
        return false;
    }
    // A question at this point would hold up the end of the session or of the program.
    if (FEnding || gTerminating || QCoreApplication::closingDown())
        return false;
    if (!AppExitGuardAsk(FForm)) {
        // Ignoring the event keeps the window open, and returning true keeps it from the form's
        // own close handling. After consent the form still gets the event and may refuse.
        event->ignore();
        return true;
    }
    return false;
}

QString AppExitGuardQuestion(QWidget* form)
{
    return AppExitGuardQuestionFor(AppTitle(), form ? form->windowTitle() : QString());
}

QString AppExitGuardQuestionFor(const QString& title, const QString& caption)
{
    QString name = title.trimmed();
    if (name.isEmpty())
        name = caption.trimmed();
    QString question = Format("Zamknąć program %s?", name);
    // One pass is not enough for longer runs: three spaces become two, then one. With both names
    // blank, "Zamknąć program ?" loses its space below and reads "Zamknąć program?".
    while (question.contains(QStringLiteral("  ")))
        question.replace(QStringLiteral("  "), QStringLiteral(" "));
    question.replace(QStringLiteral(" ?"), QStringLiteral("?"));
    return question;
}

bool AppExitGuardAsk(QWidget* form)
{
    const QString question = AppExitGuardQuestion(form);
    QString caption;
    TAppExitCloseAction action;
    // The three-button question needs a provider that returns true and fills in an action; failing
    // any of these, the plain question is asked.
    if (const TAppExitCloseOption slot = Provider<AppExitCloseOptionProvider>();
        slot && slot(caption, action) && action) {
        TAppDialogOptions options = TAppDialogOptions::Create(dkConfirmation, question, Title);
        options.Buttons = {dbYes, dbNo, dbCancel};
        // In this dialog No is the button that closes the program, which is why mrNo gives true
        // below.
        options.DefaultButton = dbNo;
        options.Captions[dbYes] = caption;
        options.Captions[dbNo] = QStringLiteral("Zamknij");
        options.SetIcon(dbNo, aiExit);
        options.Captions[dbCancel] = QStringLiteral("Anuluj");
        switch (ShowAppDialog(options)) {
        // The action decides: when it returns false, the window stays open.
        case mrYes: return action();
        case mrNo: return true;
        default: return false;
        }
    }
    return AskConfirmation(question, Title, true, QStringLiteral("Zamknij"));
}

// The dialog owns this object and, through it, the timer, so the ticking cannot outlast the
// dialog.
TAppIdleCountdown::TAppIdleCountdown(TfrmAppDialog* dialog, int minutes, int seconds)
    : QObject(dialog), FDialog(dialog), FMinutes(minutes), FLeft(seconds)
{
    setObjectName(QStringLiteral("AppIdleCountdown"));
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TAppIdleCountdown::Tick);
    FTimer->start();
}

QString TAppIdleCountdown::Text(int minutes, int seconds)
{
    return Format("Brak pracy w programie od %d min. Program zostanie zamknięty za %d s - niezapisane zmiany w otwartych oknach przepadną.", minutes, seconds);
}

void TAppIdleCountdown::Tick()
{
    // Started with 3, the first two ticks show 2 and 1, and the third ends the dialog with mrOk.
    --FLeft;
    if (FLeft > 0) {
        FDialog->SetMessage(Text(FMinutes, FLeft));
        return;
    }
    FTimer->stop();
    FDialog->done(mrOk);
}

bool AppExitGuardCountdown(int minutes, int seconds)
{
    QWidget* parent = AppMainWindow() && AppMainWindow()->isVisible() ? AppMainWindow() : nullptr;
    TfrmAppDialog dialog(parent);
    TAppDialogOptions options = TAppDialogOptions::Create(dkWarning, TAppIdleCountdown::Text(minutes, seconds), Title);
    options.Buttons = {dbCancel};
    options.DefaultButton = dbCancel;
    options.Captions[dbCancel] = QStringLiteral("Nie zamykaj");
    dialog.Prepare(options);
    new TAppIdleCountdown(&dialog, minutes, seconds);
    // No button shown here gives mrOk, so that result means the time ran out; the button itself
    // gives mrCancel.
    return RunModal(dialog) == mrOk;
}

} // namespace vendaro
