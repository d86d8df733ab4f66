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
using ContractorPriceListsProvider = TProviderKey<std::shared_ptr<IContractorPriceLists>, "ContractorPriceLists">;

// A contractor's e-invoice settings (the "E-faktura UE..." button); no module
// keeps them yet, so the slot stays empty and the button is not made.
using ContractorEInvoicesProvider = TProviderKey<std::shared_ptr<IContractorEInvoices>, "ContractorEInvoices">;

} // namespace vendaro
