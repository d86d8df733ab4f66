#pragma once
// The day and time readers shared by the units of the tax settings repository:
// a NULL column reads as an empty date.
#include "platform/db/DbQuery.h"

#include <QDate>
#include <QDateTime>

namespace vendaro::taxsettingsrows {

inline QDate FieldDay(const TDbField& field) { return field.IsNull() ? QDate() : field.AsDate(); }
inline QDateTime FieldTime(const TDbField& field) { return field.IsNull() ? QDateTime() : field.AsDateTime(); }

} // namespace vendaro::taxsettingsrows
