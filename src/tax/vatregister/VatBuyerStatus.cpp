/*
 * Asks the online registry for a buyer's VAT status on a day and turns a missing service, no
 * answer, an error text or a thrown Exception into false with a reason.
 */
#include "tax/vatregister/VatBuyerStatus.h"

#include "base/Exceptions.h"
#include "masterdata/registries/OnlineRegistry.h"

namespace vendaro {

TRegistryVatBuyerStatusChecker::TRegistryVatBuyerStatusChecker(IOnlineRegistryService* registry)
    : FRegistry(registry)
{
}

bool TRegistryVatBuyerStatusChecker::Check(const QString& nip, const QDate& day, bool& active, QString& source,
                                           QString& error)
{
    active = false;
    source.clear();
    error.clear();
    if (!FRegistry) {
        error = QStringLiteral("wykaz podatników VAT jest niedostępny");
        return false;
    }
    try {
        const TNipLookup lookup = FRegistry->LookupNip(nip, TNipRegistries{nrVat}, day);
        // A lookup can return normally without a usable answer, so this is tested before the
        // status is read; otherwise a failed lookup would pass for an inactive buyer.
        if (!lookup.VatChecked || !lookup.VatError.isEmpty()) {
            error = lookup.VatError.isEmpty() ? QStringLiteral("wykaz podatników VAT nie odpowiedział")
                                              : lookup.VatError;
            return false;
        }
        active = lookup.Vat.Status == vlsActive;
        source = QStringLiteral("Wykaz podatników VAT");
        return true;
    } catch (const Exception& e) {
        error = e.Message();
        return false;
    }
}

} // namespace vendaro
