#pragma once
// Helpers shared by the parts of the cash desk store.
#include "base/Money.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"

namespace vendaro::cashdesk {

// A unique index refused the row: its name in a SQL Server message, its
// columns ("kasa.symbol") in a SQLite one.
bool ViolatesIndex(const EDatabaseError& e, const QString& index, const QString& sqliteColumns);

// An amount or a SUM read tolerantly: exact at four places; a text with a
// decimal comma is read too, one that is no number reads as 0, NULL as 0.
inline Money ReadSum(const TDbField& field)
{
    if (field.Kind() == TDbValueKind::Text) {
        QString text = field.AsString().trimmed();
        text.replace(u',', u'.');
        return RoundTo(Money::TryParse(text).value_or(Money()), Money::Places, TRoundingMode::HalfEven);
    }
    return field.IsNull() ? Money() : field.AsMoney();
}

} // namespace vendaro::cashdesk
