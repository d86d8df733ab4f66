/*
 * Checks the functions that turn a number pattern into a cash document number, validate such a
 * pattern and compute the numbering key, with no database involved. A pattern is validated
 * together with the numbering period and the desk symbol, because the period decides which marks
 * it needs and the symbol affects the length of the finished number. The key tells which documents
 * share one run of numbers, so the pattern has to show the same year and month that the key
 * separates.
 */
#include "finance/cashdesk/CashNumberPattern.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {
QString S(const char* text) { return QString::fromUtf8(text); }
} // namespace

// The cases fix the details of filling in. Marks work in either letter case, while other text
// keeps its own: " kp/{symbol}/{nr}/{rrrr} " with " kg " gives kp/KG/7/2025, trimmed at both ends.
// Month and short year have two digits, as in 7/01/05, the number gets no leading zeros, and a
// repeated mark is filled each time.
TEST(CashNumberPattern, Fill)
{
    struct TCase {
        const char* Pattern;
        const char* Symbol;
        QDate Day;
        int Number;
        const char* Result;
    };
    for (const TCase& c : std::vector<TCase>{
             {"KP/{SYMBOL}/{NR}/{RRRR}", "kg", QDate(2025, 3, 5), 7, "KP/KG/7/2025"},
             {"{RR}{MM}-{NR}", "kg", QDate(2025, 3, 5), 7, "2503-7"},
             {" kp/{symbol}/{nr}/{rrrr} ", " kg ", QDate(2025, 3, 5), 7, "kp/KG/7/2025"},
             {"{NR}/{MM}/{RR}", "X", QDate(2005, 1, 9), 7, "7/01/05"},
             {"{nr}{NR}", "X", QDate(2005, 1, 9), 12, "1212"},
         })
        EXPECT_EQ(FormatCashNumber(S(c.Pattern), S(c.Symbol), c.Day, c.Number), S(c.Result)) << c.Pattern;
}

// A pattern without both year and month is reported for the year even under monthly numbering, so
// that test comes before the month's. A single stray brace counts as an unknown mark.
TEST(CashNumberPattern, Check)
{
    const char* noYear = "brak roku {RRRR} albo {RR} - numeracja zaczyna się od nowa w każdym roku.";
    const char* unknown =
        "nieznany znacznik w nawiasach klamrowych (dozwolone: {NR}, {MM}, {RRRR}, {RR}, {SYMBOL}).";
    struct TCase {
        const char* Pattern;
        TCashNumberingPeriod Period;
        const char* Symbol;
        const char* Message;
    };
    // The text before the filling has 15 characters, so 45 more reach the limit of 60 exactly.
    const QString sixty = S("KP/{NR}/{RRRR}/") + QString(45, u'x');
    ASSERT_EQ(sixty.size(), 60);
    const QString sixtyOne = sixty + u'x';
    // The pattern has 59 characters and passes its own limit, but three 10-letter symbols alone
    // put 30 characters into the number.
    const QString longNumber = S("KP/{SYMBOL}{SYMBOL}{SYMBOL}/{NR}/{RRRR}") + QString(20, u'x');
    for (const TCase& c : std::vector<TCase>{
             {"kp/{symbol}/{nr}/{rrrr}", cnpYear, "KG", ""},
             {"  ", cnpYear, "KG", "podaj wzorzec numeru (np. KP/{SYMBOL}/{NR}/{RRRR})."},
             {"KP/{SYMBOL}/{RRRR}", cnpYear, "KG", "brak numeru kolejnego {NR}."},
             {"KP/{SYMBOL}/{NR}", cnpYear, "KG", noYear},
             {"KP/{SYMBOL}/{NR}", cnpMonth, "KG", noYear},
             {"KP/{NR}/{RRRR}", cnpYear, "KG", ""},
             {"KP/{NR}/{RRRR}", cnpMonth, "KG", "numeracja miesięczna wymaga miesiąca {MM} we wzorcu."},
             {"KP/{NR}/{MM}/{RR}", cnpMonth, "KG", ""},
             {"KP/{NR}/{DD}/{RRRR}", cnpYear, "KG", unknown},
             {"KP/{NR}/{RRRR}/{", cnpYear, "KG", unknown},
             {"KP/{NR}/{RRRR}}", cnpYear, "KG", unknown},
         })
        EXPECT_EQ(ValidateCashNumberPattern(S(c.Pattern), c.Period, S(c.Symbol)), S(c.Message)) << c.Pattern;
    EXPECT_EQ(ValidateCashNumberPattern(sixtyOne, cnpYear, S("KG")), S("wzorzec może mieć najwyżej 60 znaków."));
    // 60 characters pass the length of the pattern, yet the number made with a
    // 10-letter symbol is longer than the 40 of its column.
    const QString sixtyWithSymbol = S("{SYMBOL}{NR}{RRRR}") + QString(42, u'x');
    ASSERT_EQ(sixtyWithSymbol.size(), 60);
    // Symbol 10, two slashes, year 4 and filling 10 make 26 characters, which leaves room for the
    // sequence number within 40.
    EXPECT_EQ(ValidateCashNumberPattern(S("{SYMBOL}/{NR}/{RRRR}") + QString(10, u'x'), cnpYear, S("ABCDEFGHIJ")),
              QString());
    // Here the number has 10 + 4 + 42 = 56 characters before its sequence number is added.
    EXPECT_EQ(ValidateCashNumberPattern(sixtyWithSymbol, cnpYear, S("ABCDEFGHIJ")),
              S("numer według wzorca może mieć najwyżej 40 znaków."));
    EXPECT_EQ(ValidateCashNumberPattern(longNumber, cnpYear, S("ABCDEFGHIJ")),
              S("numer według wzorca może mieć najwyżej 40 znaków."));
}

TEST(CashNumberPattern, Keys)
{
    EXPECT_EQ(CashNumberingKey(cnpYear, QDate(2025, 3, 31)), 202500);
    // Monthly numbering adds the month to the yearly key: 2025 x 100 + 3 = 202503.
    EXPECT_EQ(CashNumberingKey(cnpMonth, QDate(2025, 3, 31)), 202503);
    // A report always takes the yearly key of its last day.
    EXPECT_EQ(CashNumberingKey(cnpYear, QDate(2025, 12, 31)), 202500);
}

} // namespace vendaro::test
