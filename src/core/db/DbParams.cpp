/*
 * Binds values to named query parameters and decides when a value is stored as NULL. Each function
 * looks the parameter up first and does nothing when the statement has none of that name, so one
 * binding routine can serve statements with different columns. The plain text and date setters
 * turn empty values into NULL, while the NotNull variants put in an empty text or the zero date
 * for required columns. NULLs carry a field type matching the value that would have been bound.
 */
#include "core/db/DbParams.h"
#include "base/Money.h"

namespace vendaro {

// Cuts characters with codes 0 to 32 from both ends, so tabs and line breaks go as well as spaces;
// a no-break space (160) stays. Text made only of such characters gives an empty result.
QString TrimControl(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// Day zero of the TDateTime type known from Delphi, at local midnight. The date setters treat it
// as "no date".
QDateTime ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

namespace {

// Whether the moment is ZeroDateTime's. Making a local time asks the C library
// for the zone (with TZ unset glibc reads /etc/localtime each time), so only a
// value within a day of it, whatever its zone, is compared as a moment.
bool IsZeroDateTime(const QDateTime& value)
{
    // The margin of one day each way covers a value held in another time zone, whose calendar date
    // may differ from the local one at the same moment.
    static const qint64 zeroDay = QDate(1899, 12, 30).toJulianDay();
    const qint64 day = value.date().toJulianDay();
    return day >= zeroDay - 1 && day <= zeroDay + 1 && value == ZeroDateTime();
}

} // namespace

// Only an empty text becomes NULL. Spaces are kept as a value; SetParamTextNullIfBlank turns those
// into NULL too.
void SetParamText(TDbQuery& query, QStringView name, const QString& value, bool longText)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    const TFieldType type = longText ? ftWideMemo : ftWideString;
    if (value.isEmpty())
        p->SetNull(type);
    else if (longText)
        p->SetAsMemo(value);
    else
        p->SetAsString(value);
}

void SetParamMemo(TDbQuery& query, QStringView name, const QString& value) { SetParamText(query, name, value, true); }

// Trimming only decides about NULL: " A " is bound with its spaces, "   " becomes NULL.
void SetParamTextNullIfBlank(TDbQuery& query, QStringView name, const QString& value, bool longText)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    if (TrimControl(value).isEmpty())
        p->SetNull(longText ? ftWideMemo : ftWideString);
    else
        SetParamText(query, name, value, longText);
}

// Trims first and cuts afterwards, so leading spaces do not use up the limit: "  ABC " with a
// limit of 2 binds "AB". A limit of 0 or less means no cut.
void SetParamTextTrimmed(TDbQuery& query, QStringView name, const QString& value, int maxLength)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    QString text = TrimControl(value);
    if (maxLength > 0)
        text = text.left(maxLength);
    if (text.isEmpty())
        p->SetNull(ftWideString);
    else
        p->SetAsString(text);
}

// A null QString is replaced by an empty one that is not null, so the two cannot be told apart in
// the column and a NOT NULL column gets a text.
void SetParamTextNotNull(TDbQuery& query, QStringView name, const QString& value, bool longText)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    if (longText)
        p->SetAsMemo(value.isNull() ? QStringLiteral("") : value);
    else
        p->SetAsString(value.isNull() ? QStringLiteral("") : value);
}

void SetParamMemoNotNull(TDbQuery& query, QStringView name, const QString& value)
{
    SetParamTextNotNull(query, name, value, true);
}

void SetParamInteger(TDbQuery& query, QStringView name, int value, bool zeroAsNull)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    if (zeroAsNull && value == 0)
        p->SetNull(ftInteger);
    else
        p->SetAsInteger(value);
}

// An id of 0 means "no record" here and is bound as NULL, so a foreign key column does not point
// at a missing row 0.
void SetParamId(TDbQuery& query, QStringView name, int value) { SetParamInteger(query, name, value, true); }

void SetParamSmallInt(TDbQuery& query, QStringView name, qint16 value)
{
    if (TDbParam* p = query.FindParam(name))
        p->SetAsSmallInt(value);
}

void SetParamLargeInt(TDbQuery& query, QStringView name, qint64 value)
{
    if (TDbParam* p = query.FindParam(name))
        p->SetAsLargeInt(value);
}

void SetParamBoolean(TDbQuery& query, QStringView name, bool value)
{
    if (TDbParam* p = query.FindParam(name))
        p->SetAsBoolean(value);
}

void SetParamFloat(TDbQuery& query, QStringView name, double value, bool zeroAsNull)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    if (zeroAsNull && value == 0.0) // a NaN is no zero
        p->SetNull(ftFloat);
    else
        p->SetAsFloat(value);
}

void SetParamCurrency(TDbQuery& query, QStringView name, Money value, bool zeroAsNull)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    if (zeroAsNull && value.IsZero())
        p->SetNull(ftBCD);
    else
        p->SetAsMoney(value);
}

// For columns of a floating type: the amount is converted to double, and the NULL for zero is
// typed ftFloat instead of ftBCD.
void SetParamCurrencyAsFloat(TDbQuery& query, QStringView name, Money value, bool zeroAsNull)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    if (zeroAsNull && value.IsZero())
        p->SetNull(ftFloat);
    else
        p->SetAsFloat(value.ToDouble());
}

void SetParamDate(TDbQuery& query, QStringView name, const QDateTime& value)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    // Validity is tested first, so IsZeroDateTime sees only real moments. 1899-12-30 at 00:00
    // becomes NULL, while the same day at 08:00 is bound as a value.
    if (!value.isValid() || IsZeroDateTime(value))
        p->SetNull(ftDateTime);
    else
        p->SetAsDateTime(value);
}

void SetParamDate(TDbQuery& query, QStringView name, const QDate& value)
{
    TDbParam* p = query.FindParam(name);
    if (!p)
        return;
    // The zero date's midnight is the zero moment; any other day binds as its
    // local midnight, which the statement makes (a day is no moment until then).
    static const QDate zeroDay = ZeroDateTime().date();
    if (!value.isValid() || value == zeroDay)
        p->SetNull(ftDateTime);
    else
        p->SetAsDate(value);
}

// The reverse of SetParamDate: an invalid moment is stored as the zero date instead of NULL, for
// columns that must have a value.
void SetParamDateNotNull(TDbQuery& query, QStringView name, const QDateTime& value)
{
    if (TDbParam* p = query.FindParam(name))
        p->SetAsDateTime(value.isValid() ? value : ZeroDateTime());
}

void SetParamVariant(TDbQuery& query, QStringView name, const QVariant& value)
{
    if (TDbParam* p = query.FindParam(name))
        p->SetValue(value);
}

// The caller names the type because a NULL has no value from which it could be told.
void SetParamNull(TDbQuery& query, QStringView name, TFieldType type)
{
    if (TDbParam* p = query.FindParam(name))
        p->SetNull(type);
}

} // namespace vendaro
