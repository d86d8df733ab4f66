#pragma once
// Background work of the main window on its timers. The window owns the
// timers; modules attach their jobs to them (the automatic KSeF work every
// five minutes, the UPO check every hour) or add timers of their own, and
// give the window a way to stop their workers before the session changes or
// the window closes. A timer whose jobs are not there yet ticks and does
// nothing.
#include "ui/main/MainHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

struct TMainTimerSpec {
    QString Id;
    int IntervalMs = 0;
    bool EnabledAtCreation = true;
};

// The window's own timers: "KsefAuto" (300000 ms) and "Upo" (3600000 ms).
// The session-takeover check has a timer of its own in the window.
const QList<TMainTimerSpec>& MainTimerSpecs();
inline const QString MainKsefAutoTimer = QStringLiteral("KsefAuto");
inline const QString MainUpoTimer = QStringLiteral("Upo");

struct TMainJob {
    QString Timer;
    QString Name;
    std::function<void(TMainHost&)> Run;
};

// Stops a module's background work and waits for its workers (with its own
// limit); runs before the window binds a new session, changes company, or
// closes.
struct TMainWorkStopper {
    QString Name;
    std::function<void(TMainHost&)> Stop;
};

class TMainJobs {
public:
    // A timer of a module; refuses an id in use and an interval below 1 ms.
    void AddTimer(const TMainTimerSpec& spec);
    // Refuses a job on an unknown timer and a job without work.
    void Add(const TMainJob& job);
    void AddStopper(const TMainWorkStopper& stopper);

    // The window's timers and those the modules added, in that order.
    QList<TMainTimerSpec> Timers() const;
    bool HasTimer(const QString& id) const;
    QStringList JobsOf(const QString& timer) const;

    // Runs the jobs of the timer in registration order; a failing job writes
    // one error line and the others still run. Returns how many ran.
    int RunTimer(TMainHost& host, const QString& timer) const;
    // Stops every module's work, in registration order.
    void StopAll(TMainHost& host) const;

private:
    QList<TMainTimerSpec> FTimers;
    QList<TMainJob> FJobs;
    QList<TMainWorkStopper> FStoppers;
};

} // namespace vendaro
