/*
 * Polls the user lock during the start and ends the start when another login or an administrator
 * takes the session over. Each timer tick runs Check, which on a takeover releases the lock, logs
 * and shows the reason, sets the process-wide terminate flag and cancels the open modal dialogs.
 * The code that opened those dialogs then goes on as after a cancel, and whoever runs the start
 * must read the flag before creating the main window.
 */
#include "app/StartupTakeoverWatch.h"

#include "base/Exceptions.h"
#include "core/Logger.h"
#include "core/users/UserSessionLock.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>

namespace vendaro {

namespace {

// One flag for the whole process. It stays set until ClearAppTerminateRequest, which a new session
// start calls first.
std::atomic<bool> gTerminateRequested{false};

} // namespace

bool AppTerminateRequested() { return gTerminateRequested.load(); }
void RequestAppTerminate() { gTerminateRequested.store(true); }
void ClearAppTerminateRequest() { gTerminateRequested.store(false); }

TStartupTakeoverWatch::TStartupTakeoverWatch(TUserSessionLock* lock, const QString& userName)
    : FLock(lock), FUserName(userName), FTimer(new QTimer(this))
{
    FTimer->setInterval(IntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TStartupTakeoverWatch::Tick);
    FTimer->start();
}

TStartupTakeoverWatch::~TStartupTakeoverWatch() { FTimer->stop(); }

void TStartupTakeoverWatch::Tick()
{
    // Once the main window is up, its own check takes over.
    if (QWidget* main = AppMainWindow(); main && main->isVisible()) {
        // Nothing here starts the timer again, so hiding the main window later does not revive the
        // watch.
        FTimer->stop();
        return;
    }
    Check();
}

bool TStartupTakeoverWatch::Check()
{
    // A takeover is handled once, and a lock without a user id is not asked at all.
    if (FTakenOver || !FLock || FLock->UserId() == 0)
        return false;
    TUserSessionInfo info;
    try {
        if (!FLock->TakeoverRequested(info))
            return false;
    } catch (const std::exception&) {
        return false; // the next tick asks again
    }
    // Set before the message is shown: another Check made while the message is open then returns
    // false instead of handling the same takeover again.
    FTakenOver = true;
    FTimer->stop();
    try {
        // The lock goes before the message, so the other login need not wait until someone here
        // closes it. A failed release is logged and the start still ends.
        FLock->Release();
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie udało się zwolnić blokady użytkownika %s: %s"), FUserName, ExceptionText(e));
    }
    if (!info.RequestedBy.isEmpty())
        LogWarningFmt(QStringLiteral("Start programu przerwany - administrator %s wylogował użytkownika %s (komputer %s)."),
                      info.RequestedBy, FUserName, info.ComputerName);
    else
        LogWarningFmt(QStringLiteral("Start programu przerwany - użytkownik %s zalogował się w programie na komputerze %s."),
                      FUserName, info.ComputerName);

    // Both parts are optional; with a computer and a start time the suffix reads like " na
    // komputerze PC1 o 14:05".
    QString suffix;
    if (!info.ComputerName.isEmpty())
        suffix += QStringLiteral(" na komputerze ") + info.ComputerName;
    if (info.StartedAt.isValid())
        suffix += QStringLiteral(" o ") + info.StartedAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    const QString text = info.RequestedBy.isEmpty()
        ? Format("Użytkownik %s zalogował się w programie%s, więc ten program zostanie zamknięty.", FUserName, suffix)
        : Format("Administrator %s wylogował użytkownika %s z programu%s. Program zostanie zamknięty.", info.RequestedBy,
                 FUserName, suffix);
    ShowInfo(text, QStringLiteral("Sesja zakończona"));

    // End the start: no main window, and whatever modal window is open
    // (the company choice, a question) is cancelled, the last one first.
    RequestAppTerminate();
    // The flag is already set here, so code that resumes when its dialog closes can see that the
    // start is over. The dialogs are collected before the first is closed, and the guarded
    // pointers skip one that was destroyed while another was closing.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QList<QPointer<QDialog>> modal;
    for (QWidget* window : windows)
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog->isModal())
            modal.prepend(dialog);
    for (const QPointer<QDialog>& dialog : modal)
        if (dialog)
            dialog->done(mrCancel);
    return true;
}

} // namespace vendaro
