// The cells of a grid column: whatever a cell is given reads back exactly as
// it was (type, value, null), whether the column keeps texts, numbers or, once
// it mixes types, QVariants; the typed writes of a fill equal the QVariants.
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/GridBinding.h"
#include "ui/grid/GridCells.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vendaro;

namespace {

// Alike: same type, validity, null flag and value (NaN alike with NaN).
void ExpectSame(const QVariant& actual, const QVariant& expected, const QString& what)
{
    EXPECT_EQ(actual.isValid(), expected.isValid()) << what.toStdString();
    EXPECT_EQ(actual.userType(), expected.userType()) << what.toStdString();
    EXPECT_EQ(actual.isNull(), expected.isNull()) << what.toStdString();
    if (expected.userType() == QMetaType::Double && std::isnan(expected.toDouble()))
        EXPECT_TRUE(std::isnan(actual.toDouble())) << what.toStdString();
    else if (expected.userType() == qMetaTypeId<Money>())
        EXPECT_EQ(actual.value<Money>(), expected.value<Money>()) << what.toStdString();
    else
        EXPECT_EQ(actual, expected) << what.toStdString();
}

QList<QVariant> Samples()
{
    return {
        QVariant(QStringLiteral("Hurtownia Łódź")),
        QVariant(QString()),
        QVariant(QStringLiteral("")),
        QVariant(QMetaType::fromType<QString>()),  // a typed NULL, as a database gives it
        QVariant(0),
        QVariant(-5),
        QVariant(QMetaType::fromType<int>()),
        QVariant(qlonglong(9000000000000LL)),
        QVariant(true),
        QVariant(false),
        QVariant(2.5),
        QVariant(-0.0),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(QDate(2026, 3, 1)),
        QVariant(QDate()),
        QVariant::fromValue(Money::Parse(u"-1234.5678")),
        QVariant(QDateTime(QDate(2026, 3, 1), QTime(9, 30))),
        QVariant(),
        QVariant(QStringList{QStringLiteral("a")}),
        QVariant(uint(7)),
    };
}

} // namespace

TEST(GridCells, EachValueReadsBackAsItWasSet)
{
    const QList<QVariant> samples = Samples();
    for (qsizetype s = 0; s < samples.size(); ++s) {
        // Alone in a column (kept typed where it can be), and beside empty cells.
        TGridCells cells;
        cells.Reset(3);
        cells.Set(1, samples[s]);
        const QString what = QStringLiteral("sample %1").arg(s);
        ExpectSame(cells.Get(1), samples[s], what);
        ExpectSame(cells.Get(0), QVariant(), what + QStringLiteral(" (empty beside)"));
        EXPECT_EQ(cells.HasValue(1), samples[s].isValid() && !samples[s].isNull()) << what.toStdString();
        cells.SetEmpty(1);
        ExpectSame(cells.Get(1), QVariant(), what + QStringLiteral(" (cleared)"));
    }
}

TEST(GridCells, AColumnOfMixedTypesKeepsEveryValue)
{
    const QList<QVariant> samples = Samples();
    // Each order of arrival: the column turns to QVariants at the first
    // value of another type and keeps what it held before.
    for (qsizetype first = 0; first < samples.size(); ++first) {
        TGridCells cells;
        cells.Reset(size_t(samples.size()));
        for (qsizetype k = 0; k < samples.size(); ++k) {
            const qsizetype s = (first + k) % samples.size();
            cells.Set(size_t(s), samples[s]);
        }
        for (qsizetype s = 0; s < samples.size(); ++s)
            ExpectSame(cells.Get(size_t(s)), samples[s], QStringLiteral("first %1, sample %2").arg(first).arg(s));
    }
}

TEST(GridCells, TypedWritesEqualTheirQVariants)
{
    struct TRecord {
        QString Text;
        Money Amount;
        QDate Day;
        QDateTime Stamp;
        bool Flag = false;
        int Number = 0;
        qint64 Large = 0;
        double Rate = 0;
    };
    const TRecord records[] = {
        {QStringLiteral("FV 1/2026"), Money::Parse(u"123.45"), QDate(2026, 1, 31), QDateTime(QDate(2026, 1, 31), QTime(8, 0)),
         true, 12, 1LL << 40, 0.23},
        {QString(), Money(), QDate(), QDateTime(), false, 0, 0, 0},
        {QStringLiteral(""), Money::Parse(u"-0.01"), QDate(1999, 12, 31), QDateTime(), true, -1, -7, -1.5},
    };
    const size_t n = std::size(records);
    auto check = [&](auto member, const char* name) {
        TGridCells typed;
        TGridCells variants;
        typed.Reset(n);
        variants.Reset(n);
        for (size_t i = 0; i < n; ++i) {
            GridCellWrite(typed, i, records[i].*member);
            variants.Set(i, GridCellValue(records[i].*member));
        }
        for (size_t i = 0; i < n; ++i) {
            ExpectSame(typed.Get(i), variants.Get(i), QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(i));
            Money a, b;
            const bool x = typed.ToMoney(i, a);
            EXPECT_EQ(x, GridValueToMoney(GridCellValue(records[i].*member), b)) << name << i;
            if (x)
                EXPECT_EQ(a, b) << name << i;
            for (size_t j = 0; j < n; ++j) {
                // As the engine compared two QVariants before it kept typed cells.
                TGridCells pair;
                pair.Reset(3);
                pair.Set(0, QVariant(QStringList()));  // forces QVariants
                pair.Set(1, GridCellValue(records[i].*member));
                pair.Set(2, GridCellValue(records[j].*member));
                EXPECT_EQ(typed.SameSimpleValue(i, j), pair.SameSimpleValue(1, 2)) << name << i << j;
            }
        }
    };
    check(&TRecord::Text, "text");
    check(&TRecord::Amount, "amount");
    check(&TRecord::Day, "day");
    check(&TRecord::Stamp, "stamp");
    check(&TRecord::Flag, "flag");
    check(&TRecord::Number, "number");
    check(&TRecord::Large, "large");
    check(&TRecord::Rate, "rate");
}
