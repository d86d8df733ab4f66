/*
 * Turns amounts, rates and tax scales into Polish text, with the scale text built from the two
 * simpler formatters.
 */
#include "tax/pit/PitTexts.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <QStringList>

namespace vendaro {

QString FormatPitMoney(Money amount) { return FormatAmountPl(amount) + QString::fromUtf8(" zł"); }

QString FormatPitPercent(Money percent) { return FormatPercentPl(percent); }

QString TaxScaleText(const TTaxScale& scale)
{
    if (scale.TaxScaleIsEmpty())
        return scale.Description();
    const size_t count = scale.Brackets.size();
    if (count == 1)
        return FormatPitPercent(scale.Brackets.front().Rate);
    QStringList parts;
    // The last bracket is left to the "ponad" part, which names no limit. Writing `i + 1 < count`
    // avoids subtracting from an unsigned count.
    for (size_t i = 0; i + 1 < count; ++i) {
        const TTaxScaleBracket& b = scale.Brackets[i];
        parts << Format(QStringLiteral("%s do %s"), FormatPitPercent(b.Rate), FormatPitMoney(b.UpperLimit));
    }
    parts << QStringLiteral("ponad - ") + FormatPitPercent(scale.Brackets.back().Rate);
    return parts.join(QStringLiteral(", "));
}

} // namespace vendaro
