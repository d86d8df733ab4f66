#pragma once
#include <QDateTime>
#include <QHash>

#include <climits>

namespace vendaro {

// Turns the wall-clock dates and times the database stores into moments of
// the local zone. Qt's local-time conversion asks the C library's mktime for
// every value, and with TZ unset glibc looks at /etc/localtime on each call,
// which made reading a list of documents spend most of its time there. Here
// the zone is read once (the first value), and each day's offset is asked of
// the C library's zone tables once: a day whose midnight and next midnight
// are both on the clock at one offset keeps it all day, and every value of
// that day carries it (the same moment, date and time as Qt's own conversion
// gives). On a day when the offset changes each value takes Qt's own answer.
class TLocalDateTimes {
public:
    QDateTime Make(QDate date, QTime time);

private:
    static constexpr int Changing = INT_MIN;
    int OffsetOfDay(QDate date);

    bool FZoneRead = false;
    int FGuess = 0; // the offset of the last day looked up, the first try for the next
    qint64 FLastDay = LLONG_MIN;
    int FLastOffset = 0;
    QHash<qint64, int> FDays;
};

} // namespace vendaro
