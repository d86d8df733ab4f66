/*
 * Formats dates with the Qt patterns held in TDateFormatSettings and answers an invalid date with
 * an empty text. The month-year form has no pattern of its own: MonthYearFormat cuts the short
 * date pattern into tokens and drops the day with one separator, and MonthYearText formats the
 * first of the month with the rest.
 */
#include "ui/framework/AppDateText.h"

#include <QList>

namespace vendaro {

namespace {

bool IsDateLetter(QChar c)
{
    const QChar u = c.toUpper();
    return u == u'D' || u == u'M' || u == u'Y';
}

// Runs of one date letter (either case) are tokens; so are runs of anything else.
QStringList Tokens(const QString& format)
{
    // Each pass takes at least one character, so no token is empty and callers may read its first
    // character; "dd.MM.yyyy" gives dd, ., MM, ., yyyy.
    QStringList tokens;
    for (int i = 0; i < format.size();) {
        int j = i + 1;
        if (IsDateLetter(format[i])) {
            while (j < format.size() && format[j].toUpper() == format[i].toUpper())
                ++j;
        } else {
            while (j < format.size() && !IsDateLetter(format[j]))
                ++j;
        }
        tokens.append(format.mid(i, j - i));
        i = j;
    }
    return tokens;
}

bool IsSeparator(const QString& token) { return !token.isEmpty() && !IsDateLetter(token[0]); }

} // namespace

const TDateFormatSettings& AppDateFormatSettings()
{
    static const TDateFormatSettings settings;
    return settings;
}

QString DateText(const QDate& date, const TDateFormatSettings& settings)
{
    return date.isValid() ? date.toString(settings.ShortDateFormat) : QString();
}

QString DateText(const QDateTime& value, const TDateFormatSettings& settings)
{
    return DateText(value.date(), settings);
}

QString DateTimeText(const QDateTime& value, const TDateFormatSettings& settings)
{
    if (!value.isValid())
        return {};
    return value.date().toString(settings.ShortDateFormat) + u' ' + value.time().toString(settings.ShortTimeFormat);
}

QString MonthYearFormat(const TDateFormatSettings& settings)
{
    QStringList tokens = Tokens(settings.ShortDateFormat);
    int day = -1;
    for (int i = 0; i < tokens.size(); ++i)
        if (tokens[i][0].toUpper() == u'D')
            day = i;
    // The separator after the day goes, or the one before it when none follows: "yyyy-MM-dd" loses
    // token 3, day moves from 4 to 3 with the shift, and "yyyy-MM" remains.
    if (day >= 0) {
        if (day + 1 < tokens.size() && IsSeparator(tokens[day + 1]))
            tokens.removeAt(day + 1);
        else if (day > 0 && IsSeparator(tokens[day - 1])) {
            tokens.removeAt(day - 1);
            --day;
        }
        tokens.removeAt(day);
    }
    const QString result = tokens.join(QString());
    const QString upper = result.toUpper();
    if (upper.contains(u'M') && upper.contains(u'Y'))
        return result;
    return QStringLiteral("MM/yyyy");
}

QString MonthYearText(int year, int month, const TDateFormatSettings& settings)
{
    if (year < 1 || month < 1 || month > 12)
        return {};
    // The pattern has no day left in it, so day 1 only serves to make a valid date.
    return QDate(year, month, 1).toString(MonthYearFormat(settings));
}

} // namespace vendaro
