#include "ui/grid/AppGridFormat.h"

#include "base/Exceptions.h"
#include "base/PolishText.h"

#include <QStringList>
#include <cmath>

namespace vendaro {

namespace {

// The sections of a format, split at ";" outside quotes.
QStringList Sections(const QString& format)
{
    QStringList result;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            result << current;
            current.clear();
        } else {
            current += c;
        }
    }
    result << current;
    return result;
}

struct TNumberPattern {
    QString Prefix;
    QString Suffix;
    bool Thousands = false;
    int Decimals = 0;   // mandatory
    int Optional = 0;   // '#' after the point
    bool HasDigits = false;
};

bool IsPatternChar(QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; }

// Literal text from position i up to the next pattern character (with
// quoted text taken as it is, without its quotes); i ends there.
QString Literal(const QString& section, int& i, bool stopAtPattern)
{
    QString text;
    QChar quote;
    for (; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                text += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (stopAtPattern && IsPatternChar(c)) {
            break;
        } else {
            text += c;
        }
    }
    return text;
}

TNumberPattern ParsePattern(const QString& section)
{
    TNumberPattern p;
    int i = 0;
    p.Prefix = Literal(section, i, true);
    bool afterPoint = false;
    for (; i < section.size() && IsPatternChar(section.at(i)); ++i) {
        p.HasDigits = true;
        const QChar c = section.at(i);
        if (c == u',')
            p.Thousands = true;
        else if (c == u'.')
            afterPoint = true;
        else if (afterPoint && c == u'0')
            ++p.Decimals;
        else if (afterPoint && c == u'#')
            ++p.Optional;
    }
    p.Suffix = Literal(section, i, false);
    return p;
}

QString Render(Money value, const TNumberPattern& p)
{
    const int places = std::min(p.Decimals + p.Optional, Money::Places);
    QString text = FormatAmountPl(value, places);
    if (p.Optional > 0 && text.contains(u',')) {
        int keep = text.size();
        const int comma = text.indexOf(u',');
        const int minimum = comma + 1 + p.Decimals;
        while (keep > minimum && text.at(keep - 1) == u'0')
            --keep;
        if (keep == comma + 1)
            keep = comma;
        text.truncate(keep);
    }
    if (!p.Thousands)
        text.remove(u' ');
    return text;
}

} // namespace

QString FormatGridNumber(Money value, const QString& format)
{
    const QStringList sections = Sections(format.isEmpty() ? QStringLiteral(",0.00") : format);
    const Money zero;
    QString section = sections.value(0);
    bool negativeSection = false;
    if (value < zero && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        negativeSection = true;
    } else if (value == zero && sections.size() > 2 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
    }
    const TNumberPattern pattern = ParsePattern(section);
    if (!pattern.HasDigits)
        return pattern.Prefix + pattern.Suffix;
    const Money shown = negativeSection ? value.Abs() : value;
    QString number = Render(shown, pattern);
    if (number == QStringLiteral("-0"))
        number = QStringLiteral("0");
    if (number.startsWith(u'-')) {
        const bool allZero = std::all_of(number.begin() + 1, number.end(), [](QChar c) {
            return c == u'0' || c == u',' || c == u' ';
        });
        if (allZero)
            number.remove(0, 1);
        else
            return u'-' + pattern.Prefix + number.mid(1) + pattern.Suffix;
    }
    return pattern.Prefix + number + pattern.Suffix;
}

bool GridValueToMoney(const QVariant& value, Money& result)
{
    if (!value.isValid() || value.isNull())
        return false;
    const int type = value.userType();
    if (type == qMetaTypeId<Money>()) {
        result = value.value<Money>();
        return true;
    }
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        result = Money::FromInt(value.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        // NaN, infinity and values beyond the amount range are no amount:
        // the cell stays empty instead of failing on every repaint.
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        try {
            result = Money::FromDouble(number);
        } catch (const EMoneyOverflow&) {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace vendaro
