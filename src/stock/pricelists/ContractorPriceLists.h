#pragma once
// The contractor window's view of the sales price lists of one company.
#include "stock/pricelists/PriceListRepository.h"

#include "masterdata/contractors/ContractorPriceListsHook.h"

namespace vendaro {

class TContractorPriceLists : public IContractorPriceLists {
public:
    // `mayEdit`: the user holds the right to edit stock (the key of price
    // lists); without it the assignment is only shown.
    TContractorPriceLists(TProductRepository* products, int companyId, bool mayEdit);

    int CompanyId() const { return FCompanyId; }

    void Choices(int contractorId, std::vector<int>& ids, QStringList& names) override;
    int PriceListOf(int contractorId) override;
    bool CanEdit() override;
    void Assign(int contractorId, int priceListId) override;

private:
    TPriceListRepository FPriceLists;
    TProductRepository* FProducts;
    int FCompanyId;
    bool FMayEdit;
};

} // namespace vendaro
