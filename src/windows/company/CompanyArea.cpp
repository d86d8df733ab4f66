#include "windows/company/CompanyArea.h"

#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorsModule.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/RegistrySecrets.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/company/CompanyForm.h"
#include "windows/login/CompanySelectForm.h"

namespace vendaro {

namespace {

// The copies of the CEIDG token and REGON key that the session's registry service reads.
std::shared_ptr<TRegistrySecrets>& SessionRegistrySecrets()
{
    static std::shared_ptr<TRegistrySecrets> secrets;
    return secrets;
}

// The session's registry service on the production addresses, its token and key read once here.
void PrepareOnlineRegistry(TAppSession& session)
{
    if (session.Service<TOnlineRegistryService>())
        return;
    auto secrets = std::make_shared<TRegistrySecrets>();
    secrets->Refresh(session.Parameters.get());
    std::shared_ptr<TOnlineRegistryService> service = TOnlineRegistryService::CreateDefault();
    TRegistrySecrets::Attach(*service, secrets);
    SessionRegistrySecrets() = secrets;
    session.Services.Put(QStringLiteral("Companies"), std::move(service), [] { SessionRegistrySecrets().reset(); });
}

} // namespace

void RegisterContractorMainWindowParts(TMainRegistry& registry)
{
    // The contractor change log names the user logged in to this window; after
    // a change of user it names the new one.
    registry.Hooks.Add({QStringLiteral("ContractorChangeUser"),
                        [](TMainHost& host) {
                            FillProvider<ContractorChangeUserProvider>([&host] { return host.CurrentUser().Login; });
                        },
                        {},
                        {},
                        [] { ClearProvider<ContractorChangeUserProvider>(); }});
    // A token or key changed in the program settings reaches the registry service at the
    // next refresh of the session view; an unchanged one is not decrypted again.
    registry.Hooks.Add({QStringLiteral("RegistrySecrets"), {}, {},
                        [](TMainHost& host) {
                            TAppSession* session = host.Session();
                            if (session && SessionRegistrySecrets())
                                SessionRegistrySecrets()->Refresh(session->Parameters.get());
                        },
                        [] {}});
}

void RegisterCompanyArea(TAppAreas& areas)
{
    areas.UsesProviders<ContractorChangeUserProvider, CompanyWindowProvider>();
    RegisterCompanyMigrations(); // "Firmy"
    RegisterBusinessSuspensionMigration(); // "ZawieszenieDzialalnosci"
    RegisterContractorsModule(); // "Kontrahenci", "HistoriaKontrahentow"; "SprawdzeniaVat" on first use
    areas.AddMainWindowParts(&RegisterContractorMainWindowParts);
    // The company choice adds and edits companies through the company data window.
    FillProvider<CompanyWindowProvider>(&TfrmCompany::Execute);

    // The company list is the session's own field, freed after every area's service.
    areas.Session.Add({QStringLiteral("Companies"), SessionPlace::Companies,
                       QStringLiteral("Nie można przygotować listy firm: "), true, [](TSessionPrepareContext& context) {
                           if (!context.Session.Companies)
                               context.Session.Companies = std::make_unique<TCompanyRepository>(context.Connection);
                           // "Pobierz z rejestrów" of the company window and the
                           // partners lookup of the owners ask it.
                           PrepareOnlineRegistry(context.Session);
                       }});
}

} // namespace vendaro
