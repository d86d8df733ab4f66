#pragma once
// The hook slots of the contractor window: services of other modules that
// the window uses while they are set (each empty until its module fills it).
#include "core/Providers.h"
#include "masterdata/contractors/ContractorEInvoicesHook.h"
#include "masterdata/contractors/ContractorPriceListsHook.h"

#include <memory>

namespace vendaro {

// The sales price lists of the chosen company (the "Cennik sprzedaży:" choice);
// filled by the stock module at every refresh of the session view, emptied
// without a company and when the main window closes.
struct ContractorPriceListsProvider {
    using Type = std::shared_ptr<IContractorPriceLists>;
    static constexpr const char* Name = "ContractorPriceLists";
};

// A contractor's e-invoice settings (the "E-faktura UE..." button); no module
// keeps them yet, so the slot stays empty and the button is not made.
struct ContractorEInvoicesProvider {
    using Type = std::shared_ptr<IContractorEInvoices>;
    static constexpr const char* Name = "ContractorEInvoices";
};

} // namespace vendaro
