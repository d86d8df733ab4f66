#pragma once
// The store of a company's sales price lists, their rules and the contractors
// assigned to them; the price of a product for a contractor.
#include "stock/pricelists/PriceList.h"

namespace vendaro {

class TDbConnection;
class TProductRepository;
struct TProduct;

class TPriceListRepository {
public:
    // A missing product repository raises EArgumentNilError.
    explicit TPriceListRepository(TProductRepository* products);

    // The company's lists with their rules and contractors, by name.
    TPriceListArray GetPriceLists(int companyId, bool includeInactive);
    bool FindPriceList(int id, TPriceList& list);
    // The contractor's list, active or not.
    bool PriceListOf(int companyId, int contractorId, TPriceList& list);
    // The product's price from the contractor's active list, or its catalogue price.
    TProductPrice PriceFor(int companyId, int contractorId, const TProduct& product);
    // `list` becomes the stored list.
    void SavePriceList(TPriceList& list, const QString& user);
    // A list id of 0 takes the contractor's list away.
    void AssignContractor(int companyId, int contractorId, int priceListId);
    void DeletePriceList(int id);

private:
    TPriceListArray ReadLists(const QString& condition, int value);
    int AssignedListId(int companyId, int contractorId);

    TProductRepository* FProducts;
    TDbConnection& FConnection;
};

} // namespace vendaro
