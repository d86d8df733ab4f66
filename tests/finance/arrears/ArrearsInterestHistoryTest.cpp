/*
 * Pins the built-in history of Polish interest rates and the timeline that stores it. A timeline
 * keeps one row per code and first day; Fill adds the history before a limit day to whatever the
 * timeline already holds, and TryNbpRates answers for a single day. Counts and values are literal,
 * so a change to the history has to be repeated here.
 */
#include "finance/arrears/ArrearsInterestHistory.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Looks for a row that starts exactly on the given day, not for the rate in force on it. A missing
// row gives -1, which no case expects, so it shows up as a wrong value.
Money ValueOf(const TArrearsRateTimeline& timeline, const char* code, const QDate& day)
{
    for (const TArrearsRateItem& item : timeline.Items())
        if (item.Code == QLatin1String(code) && item.ValidFrom == day)
            return item.Value;
    return Money::FromInt(-1);
}

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

} // namespace

TEST(ArrearsRateTimeline, AddKeepsOrderAndReplacesTheSameDay)
{
    // Codes are trimmed and put in upper case, so " b " and "B" are the same key. Four additions
    // leave three rows, sorted by code and then by day, and the later value 4 replaces 1.
    TArrearsRateTimeline t;
    t.Add(QStringLiteral(" b "), QDate(2020, 1, 1), M("1"));
    t.Add(QStringLiteral("a"), QDate(2021, 1, 1), M("2"));
    t.Add(QStringLiteral("A"), QDate(2020, 1, 1), M("3"));
    t.Add(QStringLiteral("B"), QDate(2020, 1, 1), M("4"));
    // An assertion that stops the test, because the lines below index three rows.
    ASSERT_EQ(t.Items().size(), 3u);
    EXPECT_EQ(t.Items()[0].Code, QStringLiteral("A"));
    EXPECT_EQ(t.Items()[0].ValidFrom, QDate(2020, 1, 1));
    EXPECT_EQ(t.Items()[1].ValidFrom, QDate(2021, 1, 1));
    EXPECT_EQ(t.Items()[2].Value, M("4"));
}

TEST(ArrearsRateHistory, ItemCountsByLimitDay)
{
    struct TCase {
        QDate UpTo;
        size_t Items;
    };
    // The limit day itself is excluded: rows start on 2016-01-01, yet that limit gives 0 and the
    // next day gives 11. A limit in 2030 adds nothing to the 167 rows found up to 2025-01-01.
    const std::vector<TCase> cases{
        {QDate(2025, 1, 1), 167}, {QDate(2030, 6, 1), 167}, {QDate(2016, 1, 1), 0},
        {QDate(2015, 1, 1), 0},   {QDate(2016, 1, 2), 11},  {QDate(2022, 3, 9), 97},
    };
    for (const TCase& c : cases) {
        TArrearsRateTimeline t;
        TArrearsRateHistory::Fill(t, c.UpTo);
        EXPECT_EQ(t.Items().size(), c.Items) << c.UpTo.toString(Qt::ISODate).toStdString();
    }
}

TEST(ArrearsRateHistory, Values)
{
    TArrearsRateTimeline t;
    // Rows present before Fill: a foreign code must survive, while 99 must be overwritten by the 5
    // from the history. That makes 167 + 1 = 168 rows, not 169.
    t.Add(QStringLiteral("INNY"), QDate(2020, 1, 1), M("1"));
    t.Add(QStringLiteral("ODSETKI_USTAWOWE"), QDate(2016, 1, 1), M("99"));
    TArrearsRateHistory::Fill(t, QDate(2025, 1, 1));
    EXPECT_EQ(t.Items().size(), 168u);
    struct TCase {
        const char* Code;
        QDate Day;
        const char* Value;
    };
    const QDate first(2016, 1, 1);
    // Several values follow from others, which helps when checking a change. The maximum rates are
    // double the basic ones (5 and 10, 7 and 14), and the reduced and raised tax rates are a half
    // and one and a half times the tax rate (8.5 gives 4.25 and 12.75). The LECZNICZE rows listed
    // here are 2 points below the HANDLOWE rows of the same day.
    const std::vector<TCase> cases{
        {"ODSETKI_USTAWOWE", first, "5"},
        {"ODSETKI_ZA_OPOZNIENIE", first, "7"},
        {"ODSETKI_MAKSYMALNE", first, "10"},
        {"ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE", first, "14"},
        {"ODSETKI_PODATKOWE", first, "8"},
        {"ODSETKI_PODATKOWE_OBNIZONE", first, "4"},
        {"ODSETKI_PODATKOWE_PODWYZSZONE", first, "12"},
        {"ODSETKI_PODATKOWE", QDate(2022, 2, 9), "8.5"},
        {"ODSETKI_PODATKOWE_OBNIZONE", QDate(2022, 2, 9), "4.25"},
        {"ODSETKI_PODATKOWE_PODWYZSZONE", QDate(2022, 2, 9), "12.75"},
        {"ODSETKI_PODATKOWE", QDate(2022, 3, 9), "10"},
        {"ODSETKI_PODATKOWE_PODWYZSZONE", QDate(2022, 3, 9), "15"},
        {"ODSETKI_HANDLOWE", QDate(2019, 7, 1), "9.5"},
        {"ODSETKI_HANDLOWE", QDate(2020, 1, 1), "11.5"},
        {"ODSETKI_HANDLOWE_LECZNICZE", QDate(2020, 1, 1), "9.5"},
        {"ODSETKI_HANDLOWE", QDate(2022, 7, 1), "16"},
        {"ODSETKI_HANDLOWE_LECZNICZE", QDate(2022, 7, 1), "14"},
        {"ODSETKI_HANDLOWE", QDate(2023, 1, 1), "16.75"},
        {"ODSETKI_HANDLOWE_LECZNICZE", QDate(2023, 1, 1), "14.75"},
        {"ODSETKI_PODATKOWE_PROG", first, "8.7"},
        {"MINIMALNE_WYNAGRODZENIE", QDate(2024, 7, 1), "4300"},
        {"INNY", QDate(2020, 1, 1), "1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValueOf(t, c.Code, c.Day), M(c.Value)) << c.Code << " " << c.Day.toString(Qt::ISODate).toStdString();
}

TEST(ArrearsRateHistory, NbpRatesOnlyInsideTheWindow)
{
    // Starting from 9 shows that a failed lookup sets both results to zero and does not leave the
    // old values in place.
    Money reference = M("9");
    Money lombard = M("9");
    EXPECT_FALSE(TArrearsRateHistory::TryNbpRates(QDate(2015, 12, 31), reference, lombard));
    EXPECT_EQ(reference, Money());
    EXPECT_EQ(lombard, Money());
    EXPECT_FALSE(TArrearsRateHistory::TryNbpRates(QDate(2025, 1, 1), reference, lombard));
    ASSERT_TRUE(TArrearsRateHistory::TryNbpRates(QDate(2020, 5, 29), reference, lombard));
    EXPECT_EQ(reference, M("0.1"));
    EXPECT_EQ(lombard, M("0.5"));
}
