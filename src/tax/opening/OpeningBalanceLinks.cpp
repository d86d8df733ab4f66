/*
 * Hooks the opening data into the tax settings: when the previous-year source is asked, a
 * temporary repository on the caller's connection fills the context.
 */
#include "tax/opening/OpeningBalanceLinks.h"

#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/opening/OpeningBalanceRepository.h"

namespace vendaro {

void RegisterOpeningBalanceLinks()
{
    FillProvider<TaxPreviousYearSourceProvider>(
        [](TDbConnection& connection, TTaxContext& context, int companyId, int year) {
            TOpeningBalanceRepository(&connection).ApplyPreviousYear(companyId, year, context);
        });
}

} // namespace vendaro
