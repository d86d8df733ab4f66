/*
 * Registers the owner migrations first, then the built-in code list of tax offices.
 */
#include "masterdata/owners/OwnersModule.h"

#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/TaxOffices.h"

namespace vendaro {

void RegisterOwnersModule()
{
    RegisterOwnerMigrations();
    RegisterBuiltInTaxOfficeSchema();
}

} // namespace vendaro
