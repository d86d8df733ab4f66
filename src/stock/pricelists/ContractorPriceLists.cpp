/*
 * Offers the contractor window a choice of price lists and passes its changes to the price list
 * repository. Reading needs no right. A change needs the edit right given at construction, and
 * CanEdit also asks the product repository about the company. The product repository is not owned
 * and must outlive the object.
 */
#include "stock/pricelists/ContractorPriceLists.h"

#include "stock/products/ProductMath.h"
#include "stock/products/ProductRepository.h"

namespace vendaro {

TContractorPriceLists::TContractorPriceLists(TProductRepository* products, int companyId, bool mayEdit)
    : FPriceLists(products), FProducts(products), FCompanyId(companyId), FMayEdit(mayEdit)
{
}

void TContractorPriceLists::Choices(int contractorId, std::vector<int>& ids, QStringList& names)
{
    ids.clear();
    names.clear();
    const int current = PriceListOf(contractorId);
    for (const TPriceList& list : FPriceLists.GetPriceLists(FCompanyId, true)) {
        if (list.Active) {
            ids.push_back(list.Id);
            names << list.Name;
        } else if (list.Id == current) {
            // An inactive list is offered just to the contractor who already has it, so the
            // present assignment still shows.
            ids.push_back(list.Id);
            names << list.Name + QStringLiteral(" (nieaktywny)");
        }
    }
}

int TContractorPriceLists::PriceListOf(int contractorId)
{
    if (contractorId < 1)
        return 0;
    TPriceList list;
    return FPriceLists.PriceListOf(FCompanyId, contractorId, list) ? list.Id : 0;
}

bool TContractorPriceLists::CanEdit()
{
    if (!FMayEdit)
        return false;
    try {
        FProducts->RequireCompany(FCompanyId);
        return true;
    } catch (const EProductError&) {
        // An EProductError means read-only here; other exceptions go on to the caller.
        return false;
    }
}

void TContractorPriceLists::Assign(int contractorId, int priceListId)
{
    if (!FMayEdit)
        throw EProductError(QStringLiteral("Nie masz uprawnienia do zmiany cennika kontrahenta (Magazyn - edycja)."));
    FPriceLists.AssignContractor(FCompanyId, contractorId, priceListId);
}

} // namespace vendaro
