#pragma once
#include "base/MoneyFwd.h"
#include "platform/db/DbQuery.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vendaro {

// The typed parameter setters every repository binds through. Each declares the
// parameter's type and binds a value or a typed NULL by a fixed rule, and does
// nothing when the statement has no parameter of that name.

void SetParamText(TDbQuery& query, QStringView name, const QString& value, bool longText = false);
void SetParamMemo(TDbQuery& query, QStringView name, const QString& value);
void SetParamTextNullIfBlank(TDbQuery& query, QStringView name, const QString& value, bool longText = false);
void SetParamTextTrimmed(TDbQuery& query, QStringView name, const QString& value, int maxLength = 0);
void SetParamTextNotNull(TDbQuery& query, QStringView name, const QString& value, bool longText = false);
void SetParamMemoNotNull(TDbQuery& query, QStringView name, const QString& value);
void SetParamInteger(TDbQuery& query, QStringView name, int value, bool zeroAsNull = false);
void SetParamId(TDbQuery& query, QStringView name, int value);
void SetParamSmallInt(TDbQuery& query, QStringView name, qint16 value);
void SetParamLargeInt(TDbQuery& query, QStringView name, qint64 value);
void SetParamBoolean(TDbQuery& query, QStringView name, bool value);
void SetParamFloat(TDbQuery& query, QStringView name, double value, bool zeroAsNull = false);
void SetParamCurrency(TDbQuery& query, QStringView name, Money value, bool zeroAsNull = false);
void SetParamCurrencyAsFloat(TDbQuery& query, QStringView name, Money value, bool zeroAsNull = false);
// The zero date (an invalid QDateTime / QDate) binds NULL.
void SetParamDate(TDbQuery& query, QStringView name, const QDateTime& value);
void SetParamDate(TDbQuery& query, QStringView name, const QDate& value);
// The zero date binds as the zero date-time, 1899-12-30 00:00.
void SetParamDateNotNull(TDbQuery& query, QStringView name, const QDateTime& value);
void SetParamVariant(TDbQuery& query, QStringView name, const QVariant& value);
void SetParamNull(TDbQuery& query, QStringView name, TFieldType type);

// The zero date-time of the stored data: 1899-12-30 00:00:00.
QDateTime ZeroDateTime();

// Removes leading and trailing characters whose code is 32 or lower.
QString TrimControl(const QString& text);

} // namespace vendaro
