#include "windows/contractors/ContractorFormHooks.h"

namespace vendaro {

std::shared_ptr<IContractorPriceLists> ContractorPriceLists;
std::shared_ptr<IContractorEInvoices> ContractorEInvoiceSettings;

} // namespace vendaro
