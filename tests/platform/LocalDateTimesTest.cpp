#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/LocalDateTimes.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDatabase;

namespace {

// Poland: the clock moves forward on 30 March 2025 and 29 March 2026 and back
// on 26 October 2025 and 25 October 2026.
class LocalDateTimesTest : public ::testing::Test {
protected:
    LocalDateTimesTest() { tzset(); }
    ~LocalDateTimesTest() override
    {
        Zone.reset();
        tzset();
    }

    std::unique_ptr<TScopedEnv> Zone = std::make_unique<TScopedEnv>("TZ", QByteArray("Europe/Warsaw"));
    const qint64 From = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - 3600 * 1000;
    const qint64 To = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

    static void ExpectSame(const QDateTime& ours, const QDateTime& qt, const QString& what)
    {
        ASSERT_EQ(ours.isValid(), qt.isValid()) << qPrintable(what);
        if (!qt.isValid())
            return;
        EXPECT_EQ(ours.toMSecsSinceEpoch(), qt.toMSecsSinceEpoch()) << qPrintable(what);
        EXPECT_EQ(ours.date(), qt.date()) << qPrintable(what);
        EXPECT_EQ(ours.time(), qt.time()) << qPrintable(what);
        EXPECT_EQ(ours.offsetFromUtc(), qt.offsetFromUtc()) << qPrintable(what);
        EXPECT_EQ(ours, qt) << qPrintable(what);
    }
};

TEST_F(LocalDateTimesTest, TheZoneChangesItsOffsetTwiceAYear)
{
    // Without the zone's data the comparisons below would prove nothing.
    EXPECT_EQ(QDateTime(QDate(2025, 1, 15), QTime(12, 0)).offsetFromUtc(), 3600);
    EXPECT_EQ(QDateTime(QDate(2025, 7, 15), QTime(12, 0)).offsetFromUtc(), 7200);
    EXPECT_FALSE(QDateTime(QDate(2026, 3, 29), QTime(2, 30)).isValid());
}

TEST_F(LocalDateTimesTest, EveryWallClockHourOfTwoYearsAsQtConvertsIt)
{
    TLocalDateTimes local;
    int skipped = 0;
    for (QDate d(2025, 1, 1); d < QDate(2027, 1, 1); d = d.addDays(1)) {
        for (int h = 0; h < 24; ++h) {
            for (const QTime t : {QTime(h, 0), QTime(h, 59, 59, 999)}) {
                const QDateTime qt(d, t);
                skipped += qt.isValid() ? 0 : 1;
                ExpectSame(local.Make(d, t), qt, d.toString(Qt::ISODate) + u' ' + t.toString());
            }
        }
    }
    EXPECT_EQ(skipped, 4); // 02:00 and 02:59:59.999 of both spring days
}

// Zones whose clocks jump at midnight (Sao Paulo, Santiago), by half an hour
// (Lord Howe), keep an odd offset (Kolkata), or none; the local mean time of
// 1899, the war years, the epoch, the end of 32-bit time and 2100.
TEST_F(LocalDateTimesTest, OtherZonesAndFarYearsAsQtConvertsThem)
{
    const char* const zones[] = {"America/Sao_Paulo", "America/Santiago", "Australia/Lord_Howe", "Asia/Kolkata",
                                 "UTC", "Europe/Warsaw"};
    const std::pair<QDate, QDate> ranges[] = {
        {QDate(1899, 12, 29), QDate(1900, 1, 1)}, {QDate(1945, 1, 1), QDate(1946, 1, 1)},
        {QDate(1970, 1, 1), QDate(1970, 2, 1)},   {QDate(2018, 1, 1), QDate(2020, 1, 1)},
        {QDate(2038, 1, 1), QDate(2038, 2, 1)},   {QDate(2100, 1, 1), QDate(2101, 1, 1)},
    };
    for (const char* zone : zones) {
        TScopedEnv tz("TZ", QByteArray(zone));
        tzset();
        TLocalDateTimes local;
        int skipped = 0;
        for (const auto& [from, to] : ranges)
            for (QDate d = from; d < to; d = d.addDays(1))
                for (int h = 0; h < 24; ++h)
                    for (const QTime t : {QTime(h, 0), QTime(h, 30), QTime(h, 59, 59, 999)}) {
                        const QDateTime qt(d, t);
                        skipped += qt.isValid() ? 0 : 1;
                        ExpectSame(local.Make(d, t), qt,
                                   QString::fromLatin1(zone) + u' ' + d.toString(Qt::ISODate) + u' ' + t.toString());
                    }
        if (QByteArray(zone) == "America/Sao_Paulo")
            EXPECT_GT(skipped, 0); // the midnight of 4 November 2018 is not on the clock
    }
}

TEST_F(LocalDateTimesTest, EveryHourOfTwoYearsReadsBackThroughTheDatabase)
{
    // Each moment's wall-clock text, as the program stores it, read back by the
    // query gives Qt's own reading of that text; the repeated autumn hour too.
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    c.ExecDirect(QStringLiteral("CREATE TABLE chwila (id INTEGER PRIMARY KEY, data TIMESTAMP)"));
    std::vector<QDateTime> moments;
    {
        c.StartTransaction(); // one write of the file, not one per row
        TDbQuery ins(c, QStringLiteral("INSERT INTO chwila (data) VALUES (:data)"));
        for (qint64 ms = From; ms < To; ms += 3600 * 1000) {
            moments.push_back(QDateTime::fromMSecsSinceEpoch(ms));
            ins.ParamByName(u"data").SetAsDateTime(moments.back());
            ins.ExecSQL();
        }
        c.Commit();
    }
    ASSERT_EQ(moments.size(), size_t(2 * 365 * 24 + 1));
    TDbQuery q(c, QStringLiteral("SELECT data FROM chwila ORDER BY id"));
    q.Open();
    size_t i = 0;
    for (; !q.Eof(); q.Next(), ++i) {
        ASSERT_LT(i, moments.size());
        const QDateTime& m = moments[i];
        ExpectSame(q.Field(0).AsDateTime(), QDateTime(m.date(), m.time()), m.toString(Qt::ISODate));
        EXPECT_EQ(q.Field(0).AsDate(), m.date());
    }
    EXPECT_EQ(i, moments.size());
}

} // namespace
