/*
 * Checks how numbers and amounts are spelled out in Polish, from the choice of plural form,
 * through numbers built from groups of three digits, to full amounts with a currency and
 * hundredths. Each test is a table of inputs and expected results, with the input printed on
 * failure.
 */
#include "base/AmountInWords.h"

#include "base/Money.h"

#include <gtest/gtest.h>

namespace vendaro {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(AmountInWords, PluralFormsFollowTheLastDigits)
{
    // Form 0 is for 1 alone, form 1 for numbers ending in 2 to 4, form 2 for the rest. The teens
    // break the pattern, so 22 takes form 1 but 12 and 112 take form 2, and 1001 does not count as
    // singular.
    const std::pair<qint64, int> cases[] = {
        {1, 0},  {2, 1},  {3, 1},  {4, 1},   {22, 1},  {104, 1}, {0, 2},
        {5, 2},  {11, 2}, {12, 2}, {13, 2},  {14, 2},  {112, 2}, {1001, 2},
    };
    for (const auto& [n, form] : cases)
        EXPECT_EQ(PolishPluralForm(n), form) << n;
}

TEST(AmountInWords, NumbersAreSpelledByGroups)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "zero"},
        {7, "siedem"},
        {15, "piętnaście"},
        {40, "czterdzieści"},
        {219, "dwieście dziewiętnaście"},
        {999, "dziewięćset dziewięćdziesiąt dziewięć"},
        {1000, "jeden tysiąc"},
        {2000000, "dwa miliony"},
        {5012000, "pięć milionów dwanaście tysięcy"},
        {1000000000, "jeden miliard"},
        {1000000000000LL, "jeden bilion"},
        {3000000000001LL, "trzy biliony jeden"},
        {25000000000000LL, "dwadzieścia pięć bilionów"},
    };
    for (const auto& [n, words] : cases)
        EXPECT_EQ(NumberInWords(n), U(words)) << n;
    // A group of zeros yields no words, which lets 2000000 read "dwa miliony" with nothing after
    // it; the word "zero" appears only for the whole number 0.
    EXPECT_EQ(HundredsInWords(0), QString());
}

TEST(AmountInWords, AmountsReadWithTheirCurrencyAndGrosze)
{
    // Rounding comes before the split into whole and hundredths, so 999.995 carries over to a
    // thousand. The noun follows the plural form of the whole part, as 1234 takes "złote" and 1001
    // "złotych", while a foreign code is trimmed, put in capitals and left undeclined.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"0", "PLN", "zero złotych 00/100"},
        {"1", "PLN", "jeden złoty 00/100"},
        {"1000", "", "jeden tysiąc złotych 00/100"},
        {"1001", "pln", "jeden tysiąc jeden złotych 00/100"},
        {"999.995", "PLN", "jeden tysiąc złotych 00/100"},
        {"-1.23", "PLN", "minus jeden złoty 23/100"},
        {"5", "PLN", "pięć złotych 00/100"},
        {"1234.56", "PLN", "jeden tysiąc dwieście trzydzieści cztery złote 56/100"},
        {"123456.79", " eur ", "sto dwadzieścia trzy tysiące czterysta pięćdziesiąt sześć EUR 79/100"},
        // Halves of a grosz go to the even grosz.
        {"0.005", "PLN", "zero złotych 00/100"},
        {"0.015", "PLN", "zero złotych 02/100"},
        {"0.0051", "PLN", "zero złotych 01/100"},
        {"2000000000000", "PLN", "dwa biliony złotych 00/100"},
    };
    for (const auto& [amount, currency, words] : cases)
        EXPECT_EQ(AmountInWords(Money::Parse(QString::fromLatin1(amount)), U(currency)), U(words)) << amount;
}

} // namespace vendaro
