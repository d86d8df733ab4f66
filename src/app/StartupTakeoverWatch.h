#pragma once
// Watches a fresh session for a takeover until the main window is visible:
// when another login of the same user (or an administrator) asks this program
// to log out, the watch releases the user lock, tells the user, and ends the
// start (every modal window in progress is cancelled). Once the main window is
// visible its own takeover check takes over and the watch falls silent.
#include <QObject>
#include <QString>

class QTimer;

namespace vendaro {

class TUserSessionLock;

class TStartupTakeoverWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 2000;

    // Starts the timer at once; the lock is not owned.
    TStartupTakeoverWatch(TUserSessionLock* lock, const QString& userName);
    ~TStartupTakeoverWatch() override;

    // One check; true when it found (and handled) a takeover.
    bool Check();
    bool TakenOver() const { return FTakenOver; }
    QTimer* Timer() const { return FTimer; }

private:
    void Tick();

    TUserSessionLock* FLock;
    QString FUserName;
    QTimer* FTimer;
    bool FTakenOver = false;
};

// The start was ended from outside (a takeover): the main window is not to be
// created. Cleared when a new session starts.
bool AppTerminateRequested();
void RequestAppTerminate();
void ClearAppTerminateRequest();

} // namespace vendaro
