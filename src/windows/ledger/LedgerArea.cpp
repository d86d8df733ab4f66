#include "windows/ledger/LedgerArea.h"

#include "ledger/jpk/JpkIncome.h"
#include "ledger/model/LedgerSchema.h"

namespace vendaro {

void RegisterLedgerArea(TAppAreas&)
{
    // "Ksiega", after "Firmy" whose company table its tables refer to; the
    // start-up migration runs it.
    RegisterLedgerMigrations();
    RegisterJpkIncomeSchemas();
}

} // namespace vendaro
