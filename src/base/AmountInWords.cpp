/*
 * Spells whole numbers and amounts in Polish. AmountInWords splits the raw amount into złoty and
 * grosze, rounds the grosze, and passes the złoty to NumberInWords. That cuts the number into
 * groups of three digits, from the bilion down, spells each non-zero group with HundredsInWords
 * and adds the group name in the form PolishPluralForm picks. The same plural rule then picks the
 * form of the currency word.
 */
#include "base/AmountInWords.h"

#include "base/Format.h"
#include "base/Money.h"

#include <QStringList>
#include <array>

namespace vendaro {

namespace {

// The empty entry for 0 lets a digit serve directly as the index.
const std::array<const char*, 10> kUnits = {"", "jeden", "dwa", "trzy", "cztery", "pięć", "sześć", "siedem", "osiem",
                                            "dziewięć"};
const std::array<const char*, 10> kTeens = {"dziesięć", "jedenaście", "dwanaście", "trzynaście", "czternaście",
                                            "piętnaście", "szesnaście", "siedemnaście", "osiemnaście",
                                            "dziewiętnaście"};
// Entries 0 and 1 stay empty because 10 to 19 come whole from kTeens.
const std::array<const char*, 10> kTens = {"", "", "dwadzieścia", "trzydzieści", "czterdzieści", "pięćdziesiąt",
                                           "sześćdziesiąt", "siedemdziesiąt", "osiemdziesiąt", "dziewięćdziesiąt"};
const std::array<const char*, 10> kHundreds = {"", "sto", "dwieście", "trzysta", "czterysta", "pięćset", "sześćset",
                                               "siedemset", "osiemset", "dziewięćset"};

struct TGroupName {
    qint64 Size;
    std::array<const char*, 3> Forms;
};
// From the largest group down; a report total may pass the miliardy.
const std::array<TGroupName, 4> kGroups = {{
    {1000000000000LL, {"bilion", "biliony", "bilionów"}},
    {1000000000LL, {"miliard", "miliardy", "miliardów"}},
    {1000000LL, {"milion", "miliony", "milionów"}},
    {1000LL, {"tysiąc", "tysiące", "tysięcy"}},
}};
const std::array<const char*, 3> kZloty = {"złoty", "złote", "złotych"};

QString Word(const char* text) { return QString::fromUtf8(text); }

} // namespace

int PolishPluralForm(qint64 n)
{
    if (n < 0)
        n = -n;
    if (n == 1)
        return 0;
    const qint64 units = n % 10;
    const qint64 tens = n % 100;
    // The teens are an exception: 22 gives form 1, but 12 and 112 give form 2.
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return 1;
    return 2;
}

QString HundredsInWords(int n)
{
    QStringList words;
    // Keeps the table indexes below in range; the result for such a number is empty.
    if (n < 0 || n > 999)
        return QString();
    if (n / 100 > 0)
        words << Word(kHundreds[size_t(n / 100)]);
    const int rest = n % 100;
    if (rest > 19) {
        words << Word(kTens[size_t(rest / 10)]);
        if (rest % 10 > 0)
            words << Word(kUnits[size_t(rest % 10)]);
    } else if (rest >= 10) {
        // 315 leaves 15, so entry 5 gives "piętnaście" and no separate unit follows.
        words << Word(kTeens[size_t(rest - 10)]);
    } else if (rest >= 1) {
        words << Word(kUnits[size_t(rest)]);
    }
    return words.join(u' ');
}

QString NumberInWords(qint64 n)
{
    if (n < 0)
        n = -n;
    if (n == 0)
        return QStringLiteral("zero");
    QStringList words;
    // Above 999 bilionów the bilion group grows past three digits; it is then
    // spelled group by group like the number itself.
    const qint64 bilions = n / kGroups[0].Size;
    if (bilions > 0) {
        // The recursion goes one level deep: a qint64 holds at most about 9.2 million bilions, so
        // the inner call has no bilion group of its own.
        words << (bilions > 999 ? NumberInWords(bilions) : HundredsInWords(int(bilions)));
        words << Word(kGroups[0].Forms[size_t(PolishPluralForm(bilions))]);
    }
    qint64 rest = n % kGroups[0].Size;
    for (size_t i = 1; i < kGroups.size(); ++i) {
        // The remainder is below 1000 times this group's size at each step, so the group is 0 to
        // 999 and fits HundredsInWords.
        const int group = int(rest / kGroups[i].Size);
        rest %= kGroups[i].Size;
        // Empty groups leave no name behind: 1000005 becomes "jeden milion pięć".
        if (group > 0)
            words << HundredsInWords(group) << Word(kGroups[i].Forms[size_t(PolishPluralForm(group))]);
    }
    if (rest > 0)
        words << HundredsInWords(int(rest));
    return words.join(u' ');
}

QString AmountInWords(Money amount, const QString& currency)
{
    const qint64 raw = amount.Raw() < 0 ? -amount.Raw() : amount.Raw();
    qint64 zloty = raw / Money::Scale;
    // The grosze: hundredths of the rest, halves to even (0,005 -> 0, 0,015 -> 2).
    const qint64 fraction = raw % Money::Scale; // ten-thousandths
    qint64 grosze = fraction / 100;
    const qint64 below = fraction % 100;
    if (below > 50 || (below == 50 && grosze % 2 == 1))
        ++grosze;
    // A fraction of 9950 or more rounds up to 100 grosze, which must move to the złoty: 1,9950
    // becomes "dwa złote 00/100". The carry comes before the words are chosen, so the plural form
    // matches the rounded number.
    if (grosze >= 100) {
        ++zloty;
        grosze = 0;
    }
    const QString code = currency.trimmed().toUpper();
    const QString currencyWord = (code.isEmpty() || code == QStringLiteral("PLN"))
                                     ? Word(kZloty[size_t(PolishPluralForm(zloty))])
                                     : code;
    QString text = Format("%s %s %.2d/100", NumberInWords(zloty), currencyWord, int(grosze));
    if (amount.Raw() < 0)
        text.prepend(QStringLiteral("minus "));
    return text;
}

} // namespace vendaro
