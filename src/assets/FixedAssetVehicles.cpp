// The vehicles of the register apart from the card mapping: the vehicle
// record's headers bring names that the row mapping's header also declares.
#include "assets/FixedAssetRepository.h"

#include "core/db/DbDialect.h"
#include "purchases/vehicles/VehicleRepository.h"

namespace vendaro {

TVehicles TFixedAssetRepository::GetVehicles(int companyId)
{
    if (!TableExists(Connection(), QStringLiteral("pojazd")))
        return {};
    return TVehicleRepository(Connection()).GetVehicles(companyId);
}

} // namespace vendaro
