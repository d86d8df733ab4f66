#include "windows/contractors/ContractorFormHooks.h"

namespace vendaro {

} // namespace vendaro
