#pragma once
// Protects the program against an unintended close and closes it when nobody
// has worked in it for a set time: it asks "Zamknąć program %s?" before the
// main window closes (optionally offering a database backup first), lets a
// forced close or the end of the desktop session through without asking,
// and after the idle minutes chosen by the user ("BezczynnoscMinuty") shows
// a 60-second countdown and closes the program.
#include "core/Providers.h"
#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <functional>

class QTimer;
class QWidget;

namespace vendaro {

class TfrmAppDialog;

// The action of a close option: true when the program may close.
using TAppExitCloseAction = std::function<bool()>;
// Offers an extra way to close (caption and action); false when it offers none.
using TAppExitCloseOption = std::function<bool(QString& caption, TAppExitCloseAction& action)>;
// Filled by the main window with the backup-before-closing option.
using AppExitCloseOptionProvider = TProviderKey<TAppExitCloseOption, "AppExitCloseOption">;

class TAppExitGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxIdleMinutes = 1440;
    static constexpr int CheckIntervalMs = 15000;
    static constexpr int CountdownSeconds = 60;

    static void Initialize();
    static void Finalize();
    static bool IsInitialized();
    static TAppExitGuard* GuardOf(QWidget* form);
    // The window's guard, made when missing; a null window is refused.
    static TAppExitGuard* Install(QWidget* form);
    // Closes the window without the question.
    static void CloseWithoutQuestion(QWidget* form);
    // The stored idle minutes, 0 to 1440; 0 when none or unreadable.
    static int IdleMinutes();
    // Stores the minutes (clamped); raises EAppSettingsError when it cannot.
    static void SetIdleMinutes(int minutes);
    static void Activity();
    static QDateTime LastActivity();
    static bool IsIdle(const QDateTime& now, int minutes);
    // Shows the countdown when the program has been idle long enough and
    // closes the window when it runs out; true when it started the close.
    // A modal window that refuses to close keeps the program open; the next
    // checks try again, without a new countdown, until it closes.
    static bool CheckIdle(QWidget* form);
    // The event that closes a guarded window without the question
    // ("Halvo.AppExitGuard.Close").
    static QEvent::Type CloseEventType();

    bool Forced() const { return FForced; }
    void SetForced(bool forced) { FForced = forced; }
    bool Ending() const { return FEnding; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TAppExitGuard(QWidget* form);
    QWidget* FForm;
    bool FForced = false;
    bool FEnding = false;
    friend class TAppExitGuardEvents;
};

// The idle countdown on the program dialog: ticks once a second and ends the
// dialog with mrOk when no time is left.
class TAppIdleCountdown : public QObject {
    Q_OBJECT
public:
    TAppIdleCountdown(TfrmAppDialog* dialog, int minutes, int seconds);
    static QString Text(int minutes, int seconds);
    void Tick();
    int Left() const { return FLeft; }
    QTimer* Timer() const { return FTimer; }

private:
    TfrmAppDialog* FDialog;
    int FMinutes;
    int FLeft;
    QTimer* FTimer;
};

// The question before closing; true when the program may close.
bool AppExitGuardAsk(QWidget* form);
// The question text: "Zamknąć program <name>?" with the program's title, or
// the window's caption when the title is blank.
QString AppExitGuardQuestion(QWidget* form);
QString AppExitGuardQuestionFor(const QString& title, const QString& caption);
// Runs the countdown; true when it ran out, false when the user stopped it.
bool AppExitGuardCountdown(int minutes, int seconds);

} // namespace vendaro
