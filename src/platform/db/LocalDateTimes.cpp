#include "platform/db/LocalDateTimes.h"

namespace vendaro {

namespace {

// Enough for years of documents; a longer read starts the cache afresh.
constexpr qsizetype MaxDays = 4096;

} // namespace

int TLocalDateTimes::OffsetOfDay(QDate date)
{
    const qint64 day = date.toJulianDay();
    if (day == FLastDay)
        return FLastOffset;
    auto it = FDays.constFind(day);
    int offset;
    if (it != FDays.constEnd()) {
        offset = *it;
    } else {
        const QDateTime start(date, QTime(0, 0));
        const QDateTime end(date.addDays(1), QTime(0, 0));
        offset = start.isValid() && end.isValid() && start.offsetFromUtc() == end.offsetFromUtc()
            ? start.offsetFromUtc()
            : Changing;
        if (FDays.size() >= MaxDays)
            FDays.clear();
        FDays.insert(day, offset);
    }
    FLastDay = day;
    FLastOffset = offset;
    return offset;
}

QDateTime TLocalDateTimes::Make(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    const int offset = OffsetOfDay(date);
    if (offset != Changing)
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    // The hour that is skipped or repeated: Qt decides as it always has.
    const QDateTime local(date, time);
    if (!local.isValid())
        return local;
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, local.offsetFromUtc());
}

} // namespace vendaro
