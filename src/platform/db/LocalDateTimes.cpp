#include "platform/db/LocalDateTimes.h"

#include <time.h>

namespace vendaro {

namespace {

// Enough for years of documents; a longer read starts the cache afresh.
constexpr qsizetype MaxDays = 4096;

constexpr qint64 SecondsPerDay = 86400;
const qint64 UnixEpochDay = QDate(1970, 1, 1).toJulianDay();

// Whether the zone's clock shows `date` at midnight at the moment `t`, and
// with which offset. The C library's conversion this way round reads its
// tables already loaded: no look at the zone's file.
bool ClockAt(time_t t, QDate date, int& offset)
{
    struct tm local;
    if (!localtime_r(&t, &local))
        return false;
    offset = int(local.tm_gmtoff);
    return local.tm_year + 1900 == date.year() && local.tm_mon + 1 == date.month() && local.tm_mday == date.day()
        && local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
}

} // namespace

int TLocalDateTimes::OffsetOfDay(QDate date)
{
    const qint64 day = date.toJulianDay();
    if (day == FLastDay)
        return FLastOffset;
    auto it = FDays.constFind(day);
    int offset = Changing;
    if (it != FDays.constEnd()) {
        offset = *it;
    } else {
        if (!FZoneRead) {
            // The zone as the system has it now (what Qt's next conversion
            // would find), once for all the values of this reader.
            tzset();
            FZoneRead = true;
        }
        // Midnight as wall-clock seconds, less the offset tried: the moment
        // of midnight if the zone keeps that offset then. A wrong try tells
        // the right one; a day that does not begin and end at one offset is
        // left to Qt.
        const qint64 wallMidnight = (day - UnixEpochDay) * SecondsPerDay;
        int tried = FGuess;
        for (int attempt = 0; attempt < 2; ++attempt) {
            int found = 0;
            const bool atMidnight = ClockAt(time_t(wallMidnight - tried), date, found);
            if (found != tried) {
                tried = found;
                continue;
            }
            int atEnd = 0;
            if (atMidnight && ClockAt(time_t(wallMidnight - tried + SecondsPerDay), date.addDays(1), atEnd)
                && atEnd == tried)
                offset = tried;
            break;
        }
        FGuess = tried;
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
