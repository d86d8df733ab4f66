/*
 * Keeps the timers, jobs and stoppers that modules attach to the main window and runs them on
 * request. It starts no timer itself: it lists their specifications, and a tick comes in as a call
 * with the timer's id, which picks the jobs to run. A timer must be added before the jobs that
 * name it.
 */
#include "ui/main/MainJobs.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"

namespace vendaro {

const QList<TMainTimerSpec>& MainTimerSpecs()
{
    static const QList<TMainTimerSpec> specs{{MainKsefAutoTimer, 300000, true}, {MainUpoTimer, 3600000, true}};
    return specs;
}

QList<TMainTimerSpec> TMainJobs::Timers() const { return MainTimerSpecs() + FTimers; }

// Looks through the window's own timers as well as the added ones, so AddTimer also refuses
// "KsefAuto" and "Upo".
bool TMainJobs::HasTimer(const QString& id) const
{
    for (const TMainTimerSpec& spec : Timers())
        if (spec.Id == id)
            return true;
    return false;
}

void TMainJobs::AddTimer(const TMainTimerSpec& spec)
{
    if (spec.Id.isEmpty() || HasTimer(spec.Id))
        throw EArgumentError(Format(QStringLiteral("Zegar okna głównego „%s” już istnieje albo nie ma nazwy."), spec.Id));
    if (spec.IntervalMs < 1)
        throw EArgumentError(Format(QStringLiteral("Zegar okna głównego „%s” musi mieć odstęp co najmniej 1 ms."), spec.Id));
    FTimers.append(spec);
}

void TMainJobs::Add(const TMainJob& job)
{
    if (!HasTimer(job.Timer))
        throw EArgumentError(Format(QStringLiteral("Nieznany zegar okna głównego: %s."), job.Timer));
    if (!job.Run)
        throw EArgumentError(Format(QStringLiteral("Praca „%s” zegara okna głównego nie ma działania."), job.Name));
    FJobs.append(job);
}

void TMainJobs::AddStopper(const TMainWorkStopper& stopper)
{
    if (!stopper.Stop)
        throw EArgumentError(Format(QStringLiteral("Zatrzymanie pracy „%s” nie ma działania."), stopper.Name));
    FStoppers.append(stopper);
}

QStringList TMainJobs::JobsOf(const QString& timer) const
{
    QStringList names;
    for (const TMainJob& job : FJobs)
        if (job.Timer == timer)
            names.append(job.Name);
    return names;
}

int TMainJobs::RunTimer(TMainHost& host, const QString& timer) const
{
    int count = 0;
    for (const TMainJob& job : FJobs) {
        if (job.Timer != timer)
            continue;
        // Asked again before each job, because an earlier job may have led to the window closing;
        // the remaining jobs are then dropped.
        if (host.IsDestroying())
            break;
        // Counted before the call, so a failing job counts too: with three jobs of which the
        // second throws, the result is 3.
        ++count;
        try {
            job.Run(host);
        } catch (const std::exception& e) {
            LogError(job.Name + QStringLiteral(": ") + ExceptionText(e));
        }
    }
    return count;
}

// Unlike RunTimer, this does not ask IsDestroying, so the stoppers still run while the window is
// closing. A failing stopper is logged and the next one gets its turn.
void TMainJobs::StopAll(TMainHost& host) const
{
    for (const TMainWorkStopper& stopper : FStoppers) {
        try {
            stopper.Stop(host);
        } catch (const std::exception& e) {
            LogError(Format(QStringLiteral("Zatrzymanie pracy w tle (%s): %s"), stopper.Name, ExceptionText(e)));
        }
    }
}

} // namespace vendaro
