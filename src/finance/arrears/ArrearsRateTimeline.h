#pragma once
// The rates of the arrears-interest calculator by code over time: each item
// holds from its day until the next item of the same code.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <vector>

namespace vendaro {

struct TArrearsRateItem {
    QString Code;
    QDate ValidFrom;
    Money Value;
};

class TArrearsRateTimeline {
public:
    // Trims and upper-cases the code, keeps the item ordered by code (ordinal)
    // and day; an item of the same code and day gets the new value instead.
    void Add(const QString& code, const QDate& validFrom, Money value);
    void Clear() { FItems.clear(); }
    const std::vector<TArrearsRateItem>& Items() const { return FItems; }

private:
    std::vector<TArrearsRateItem> FItems;
};

} // namespace vendaro
