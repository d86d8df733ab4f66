#include "masterdata/contractors/ContractorsModule.h"

#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/contractors/ContractorRepository.h"

namespace vendaro {

void RegisterContractorsModule()
{
    // The contractor tables refer to the company table: "Firmy" comes first.
    RegisterCompanyMigrations();
    RegisterContractorMigrations();
    RegisterContractorChangeMigrations();
    RegisterContractorCheckMigrations();
}

} // namespace vendaro
