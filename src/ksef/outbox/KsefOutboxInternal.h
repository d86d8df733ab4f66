#pragma once
// Field readers shared by the outbox's units: NULL reads as empty.
#include "platform/db/DbQuery.h"

#include <QDate>
#include <QString>

namespace vendaro::ksefoutbox {

inline QString TextField(const TDbQuery& q, QStringView name)
{
    const TDbField f = q.FieldByName(name);
    return f.IsNull() ? QString() : f.AsString();
}

inline QDate DayField(const TDbQuery& q, QStringView name)
{
    const TDbField f = q.FieldByName(name);
    return f.IsNull() ? QDate() : f.AsDateTime().date();
}

} // namespace vendaro::ksefoutbox
