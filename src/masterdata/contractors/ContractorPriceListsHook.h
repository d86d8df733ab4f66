#pragma once
// What the contractor window asks of sales price lists: the lists a
// contractor may be given, the one it has, and the change of it. The stock
// module provides it for the chosen company; the window does without it when
// the slot is empty.
#include <QString>
#include <QStringList>
#include <vector>

namespace vendaro {

class IContractorPriceLists {
public:
    virtual ~IContractorPriceLists() = default;
    // Parallel arrays of ids and names.
    virtual void Choices(int contractorId, std::vector<int>& ids, QStringList& names) = 0;
    // The id of the contractor's list; 0 when none.
    virtual int PriceListOf(int contractorId) = 0;
    virtual bool CanEdit() = 0;
    // A list id of 0 takes the contractor's list away.
    virtual void Assign(int contractorId, int priceListId) = 0;
};

} // namespace vendaro
