/*
 * Builds the command that opens the owners window for the current company. The precondition turns
 * away companies of another kind with a message, and window creation then copies company, user and
 * rights from the host into one inputs structure. The optional services are added to it where the
 * session has them, and the factory receives the result.
 */
#include "windows/owners/OwnersCommand.h"

#include "base/Format.h"
#include "masterdata/company/CompanyRegistry.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"

namespace vendaro {

QList<TCeidgEntry> LookupOwnerPartners(IOnlineRegistryService* service, const TCompany& company)
{
    return TCompanyRegistry::LookupPartners(service, company);
}

TTaxSettingsUnlock SessionTaxSettingsUnlock(const TMainHost& host, const QString& reason)
{
    const TUser& user = host.CurrentUser();
    // The administrator flag needs both a login and the user's own flag, so user data left in the
    // host without a login cannot unlock anything.
    return MakeTaxSettingsUnlock(user.Login, host.IsLoggedIn() && user.IsAdmin, reason);
}

TMainCommand MakeOwnersCommand(TOwnersWindowFactory factory)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Owners"));
    command.WindowKey = kOwnersWindowKey;
    command.Title = QStringLiteral("Właściciele");
    command.Icon = aiUser;
    command.Hint = QStringLiteral("Właściciele firmy (wspólnicy): udziały, przystąpienia i wystąpienia, podatek "
                                  "dochodowy i ZUS każdego z nich");
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - kartoteka właścicieli dotyczy wybranej firmy.");
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (company.Kind == ckBusiness)
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka właścicieli (PIT, ZUS) jej nie dotyczy.",
                        company.ShortName),
                 context.Command.EffectiveTitle());
        return false;
    };
    command.CreateWindow = [factory](TMainCommandContext& context) -> QWidget* {
        TOwnersWindowInputs inputs;
        inputs.Company = context.Host.CurrentCompany();
        inputs.User = context.Host.CurrentUser();
        inputs.CanEdit = context.CanEdit;
        // Deleting needs the edit right as well: a user with upDelete but without CanEdit gets
        // false.
        inputs.CanDelete = context.CanEdit && inputs.User.HasPermission(kOwnersWindowKey, upDelete);
        // The rights and the company are taken at the click; an open window
        // keeps what it was built with.
        const TAppSession* session = context.Host.Session();
        // Without the service PartnersLookup stays empty, which the owners window takes as the
        // sign to hide its CEIDG button.
        if (session && session->Service<TOnlineRegistryService>()) {
            std::shared_ptr<TOnlineRegistryService> service = session->SharedService<TOnlineRegistryService>();
            const TCompany company = inputs.Company;
            // The lambda holds its own service reference and company copy, so it still asks about
            // the same company after the host switches to another one.
            inputs.PartnersLookup = [service, company] { return LookupOwnerPartners(service.get(), company); };
        }
        // With no connection the pointer stays null and the window opens with an empty list.
        if (TDbConnection* connection = context.Host.Connection())
            inputs.TaxSettings = std::make_shared<TTaxSettingsRepository>(connection);
        // An empty factory gives a null window rather than a call of an empty std::function, which
        // would throw.
        return factory ? factory(context, inputs) : nullptr;
    };
    return command;
}

} // namespace vendaro
