#include "windows/vatregister/VatRegisterArea.h"

#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterVatRegisterArea(TAppAreas& /*areas*/)
{
    RegisterVatRegisterMigrations();
    // A new object per call over the caller's connection: nothing of the session is kept.
    RegisterVatCompanyData(
        [](TDbConnection& connection) { return std::make_shared<TJdgVatCompanyData>(connection); });
}

} // namespace vendaro
