#pragma once
#include <QDateTime>
#include <QHash>

#include <climits>

namespace vendaro {

// Turns the wall-clock dates and times the database stores into moments of
// the local zone. Qt's local-time conversion asks the C library for every
// value, and with TZ unset glibc looks at /etc/localtime on each call, which
// made reading a list of documents spend most of its time there. Here the
// zone's offset is asked once per day: a day whose offset is the same at its
// start and at its end keeps it all day, and every value of that day carries
// it (the same moment, date and time as Qt's own conversion gives). On a day
// when the offset changes each value takes Qt's own answer.
class TLocalDateTimes {
public:
    QDateTime Make(QDate date, QTime time);

private:
    static constexpr int Changing = INT_MIN;
    int OffsetOfDay(QDate date);

    qint64 FLastDay = LLONG_MIN;
    int FLastOffset = 0;
    QHash<qint64, int> FDays;
};

} // namespace vendaro
