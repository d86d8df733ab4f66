/*
 * Keeps one optional UTC instant behind a mutex; while it is set, readings return it instead of
 * the system time. Now and Today go through NowUtc, so they follow it too.
 */
#include "base/Clock.h"

#include <mutex>
#include <optional>

namespace vendaro::Clock {

namespace {
std::mutex gLock;
std::optional<QDateTime> gFixed; // held in UTC
} // namespace

QDateTime NowUtc()
{
    std::lock_guard guard(gLock);
    return gFixed ? *gFixed : QDateTime::currentDateTimeUtc();
}

QDateTime Now() { return NowUtc().toLocalTime(); }

QDate Today() { return Now().date(); }

void SetFixed(const QDateTime& instant)
{
    std::lock_guard guard(gLock);
    gFixed = instant.toUTC();
}

void Advance(qint64 milliseconds)
{
    std::lock_guard guard(gLock);
    // Without a fixed instant the call does nothing.
    if (gFixed)
        gFixed = gFixed->addMSecs(milliseconds);
}

void Reset()
{
    std::lock_guard guard(gLock);
    gFixed.reset();
}

} // namespace vendaro::Clock
