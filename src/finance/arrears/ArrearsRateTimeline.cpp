/*
 * Inserts rate items into a vector kept sorted by code and then day, so one code's items lie
 * together in date order.
 */
#include "finance/arrears/ArrearsRateTimeline.h"

#include <algorithm>

namespace vendaro {

void TArrearsRateTimeline::Add(const QString& code, const QDate& validFrom, Money value)
{
    TArrearsRateItem item{code.trimmed().toUpper(), validFrom, value};
    const auto before = [](const TArrearsRateItem& a, const TArrearsRateItem& b) {
        const int c = QString::compare(a.Code, b.Code, Qt::CaseSensitive);
        return c != 0 ? c < 0 : a.ValidFrom < b.ValidFrom;
    };
    // Finds the first item not before the new one: either the same code and day, whose value is
    // replaced, or the place to insert.
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), item, before);
    if (at != FItems.end() && at->Code == item.Code && at->ValidFrom == item.ValidFrom)
        at->Value = value;
    else
        FItems.insert(at, std::move(item));
}

} // namespace vendaro
