#include "windows/company/CompanyArea.h"

#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/main/AppSession.h"
#include "windows/company/CompanyForm.h"
#include "windows/login/CompanySelectForm.h"

namespace vendaro {

void RegisterCompanyArea(TAppAreas& areas)
{
    RegisterCompanyMigrations(); // "Firmy"
    RegisterBusinessSuspensionMigration(); // "ZawieszenieDzialalnosci"
    // The company choice adds and edits companies through the company data window.
    CompanyWindowSlot = &TfrmCompany::Execute;

    areas.Session.AddPreparation({QStringLiteral("Companies"), QStringLiteral("Nie można przygotować listy firm: "), true,
                                  [](TSessionPrepareContext& context) {
                                      if (!context.Session.Companies)
                                          context.Session.Companies =
                                              std::make_unique<TCompanyRepository>(context.Connection);
                                  }});
    areas.Session.AddRelease(
        {QStringLiteral("Companies"), [](TAppSession& session) { session.Companies.reset(); }});
}

} // namespace vendaro
