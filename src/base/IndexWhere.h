#pragma once
// The position of the first item a test accepts, -1 when none does: the
// lookups of records by id, by year or by period.
#include <QtGlobal>

namespace vendaro {

template <class TList, class TPredicate>
int IndexWhere(const TList& items, TPredicate accepts)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (accepts(items[i]))
            return int(i);
    return -1;
}

} // namespace vendaro
