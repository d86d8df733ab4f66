#include "windows/contractors/ContractorFormHooks.h"

namespace vendaro {

std::shared_ptr<IContractorPriceLists> ContractorPriceLists;

} // namespace vendaro
