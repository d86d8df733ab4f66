/*
 * Checks the text formatter with its placeholders, Polish number style and refusal of unsuitable
 * arguments, and the quick writer of ISO dates. Expected texts are spelled out in full, except for
 * the dates, which are compared day by day with what Qt itself produces.
 */
#include "base/Exceptions.h"
#include "base/Money.h"
#include "base/Format.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

TEST(Format, RendersTheProgramsMessages)
{
    EXPECT_EQ(Format("Połączenie \"%s\" nie istnieje.", QStringLiteral("Biuro")),
              QStringLiteral("Połączenie \"Biuro\" nie istnieje."));
    EXPECT_EQ(Format("Moduł %s: numer wersji kroku musi być większy od zera (podano %d).", "Firmy", -2),
              QStringLiteral("Moduł Firmy: numer wersji kroku musi być większy od zera (podano -2)."));
    EXPECT_EQ(Format("Parametry programu: nazwa parametru dłuższa niż %d znaków.", 100),
              QStringLiteral("Parametry programu: nazwa parametru dłuższa niż 100 znaków."));
    // For whole numbers the precision is a minimum count of digits filled with zeros. The sign is
    // not part of it, so -5 with two digits becomes -05.
    EXPECT_EQ(Format("FV/%.5d/%.2d/%d", 42, 3, 2026), QStringLiteral("FV/00042/03/2026"));
    EXPECT_EQ(Format("%.2d", -5), QStringLiteral("-05"));
    EXPECT_EQ(Format("Stawka %.2f%%", 23.0), QStringLiteral("Stawka 23,00%"));
    // Halves go away from zero on both sides, and the decimal comma belongs to Format only;
    // FormatInvariant keeps the point.
    EXPECT_EQ(Format("%.2f", 2.345), QStringLiteral("2,35"));
    EXPECT_EQ(Format("%.2f", -2.345), QStringLiteral("-2,35"));
    EXPECT_EQ(FormatInvariant("%.2f", 2.345), QStringLiteral("2.35"));
    EXPECT_EQ(Format("%n", 1234567.891), QStringLiteral("1 234 567,89"));
    EXPECT_EQ(Format("%.0n", 1234567.5), QStringLiteral("1 234 568"));
    EXPECT_EQ(Format("%n", Money::Parse(u"-1234.565")), QStringLiteral("-1 234,57"));
    EXPECT_EQ(Format("%m", Money::Parse(u"1234.5")), QStringLiteral("1 234,50 zł"));
    EXPECT_EQ(Format("%x", 255), QStringLiteral("FF"));
    EXPECT_EQ(Format("%.4x", 255), QStringLiteral("00FF"));
    EXPECT_EQ(Format("[%5s|%-5s]", "ab", "cd"), QStringLiteral("[   ab|cd   ]"));
    // The star takes its width from the arguments, so 4 is consumed first and 7 is the number
    // printed.
    EXPECT_EQ(Format("[%*d]", 4, 7), QStringLiteral("[   7]"));
    // An explicit index also moves the position for what follows: after %0 the plain %s takes
    // argument 1, hence the second b.
    EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), QStringLiteral("b a b"));
    EXPECT_EQ(Format("%.3s", "abcdef"), QStringLiteral("abc"));
    EXPECT_EQ(Format("%u", 4000000000u), QStringLiteral("4000000000"));
    EXPECT_EQ(Format("100%%"), QStringLiteral("100%"));
    // The lowest 64-bit value has no positive counterpart, so negating it before printing would
    // overflow. It is written as a subtraction because its digits alone do not fit the signed
    // type.
    EXPECT_EQ(Format("%d", -9223372036854775807LL - 1), QStringLiteral("-9223372036854775808"));
}

TEST(Format, RefusesMissingOrWrongArguments)
{
    EXPECT_THROW(Format("%s"), EConvertError);
    EXPECT_THROW(Format("%d", "tekst"), EConvertError);
    // Types are not converted silently: a number is refused for %s just as a text is for %d.
    EXPECT_THROW(Format("%s", 5), EConvertError);
    EXPECT_THROW(Format("%f", "x"), EConvertError);
    EXPECT_THROW(Format("%q", 1), EConvertError);
    EXPECT_THROW(Format("koniec %"), EConvertError);
}

TEST(Format, IsoDayTextIsWhatQtWrites)
{
    // Every day of years around the edges of the fast path, and a sample of the rest.
    for (const int year : {-44, 1, 9, 10, 99, 100, 999, 1000, 1899, 1900, 2024, 2026, 9999, 10000}) {
        // The walk stops when the year changes. The negative year and the five-digit one lie
        // outside the plain four-digit layout and must still match Qt.
        for (QDate day(year, 1, 1); day.isValid() && day.year() == year; day = day.addDays(1)) {
            ASSERT_EQ(IsoDayText(day), day.toString(QStringLiteral("yyyy-MM-dd"))) << year;
            ASSERT_EQ(IsoDayText(day, false), day.toString(QStringLiteral("yyyyMMdd"))) << year;
        }
    }
    // An invalid date gives empty text in both layouts, not zeros or an error.
    EXPECT_EQ(IsoDayText(QDate()), QString());
    EXPECT_EQ(IsoDayText(QDate(), false), QString());
    EXPECT_EQ(IsoDayText(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
    EXPECT_EQ(IsoDayText(QDate(2026, 12, 31), false), QStringLiteral("20261231"));
}

} // namespace

