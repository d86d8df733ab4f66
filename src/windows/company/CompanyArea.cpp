#include "windows/company/CompanyArea.h"

#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorsModule.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/company/CompanyForm.h"
#include "windows/login/CompanySelectForm.h"

namespace vendaro {

void RegisterContractorMainWindowParts(TMainRegistry& registry)
{
    // The contractor change log names the user logged in to this window; after
    // a change of user it names the new one.
    registry.Hooks.Add({QStringLiteral("ContractorChangeUser"),
                        [](TMainHost& host) {
                            ContractorChangeUserSlot = [&host] { return host.CurrentUser().Login; };
                        },
                        {}, {}, [] { ContractorChangeUserSlot = nullptr; }});
}

void RegisterCompanyArea(TAppAreas& areas)
{
    RegisterCompanyMigrations(); // "Firmy"
    RegisterBusinessSuspensionMigration(); // "ZawieszenieDzialalnosci"
    RegisterContractorsModule(); // "Kontrahenci", "HistoriaKontrahentow"; "SprawdzeniaVat" on first use
    areas.AddMainWindowParts(&RegisterContractorMainWindowParts);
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
