/*
 * Offers the tax settings window as a main window command and registers the migrations behind it.
 * MakeTaxSettingsCommand builds a command that gathers the repository, the registry service and
 * the optional year store and opens the modal form. RegisterTaxSettingsCommands wraps that
 * command, so that the VAT limit status is read again once the form has closed.
 */
#include "windows/taxsettings/TaxSettingsArea.h"

#include "base/Format.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/taxsettings/TaxSettingsForm.h"

namespace vendaro {

TMainCommand MakeTaxSettingsCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("TaxSettings"));
    command.Title = QStringLiteral("Ustawienia podatkowe");
    command.Icon = aiSettings;
    command.Hint = QStringLiteral("Ustawienia VAT firmy od miesiąca: status, okres rozliczeniowy, metoda kasowa, urząd "
                                  "skarbowy");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - ustawienia podatkowe dotyczą wybranej firmy.");
    // A company of another kind than ckBusiness is told why the settings do not concern it, and
    // the answer is false.
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (company.Kind == ckBusiness)
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - ustawienia PIT i VAT "
                        "jej nie dotyczą.",
                        company.ShortName),
                 QStringLiteral("Ustawienia podatkowe"));
        return false;
    };
    // The main window's re-read of the VAT status comes with the module that
    // owns it; the transition wizard with the books; the JPK send tab through
    // the window's tab slot.
    command.Execute = [](TMainCommandContext& context) {
        TDbConnection* connection = context.Host.Connection();
        if (!connection)
            return;
        // Lives on the stack for the whole modal call, because the form gets a pointer to it.
        TTaxSettingsRepository repository(connection);
        TAppSession* session = context.Host.Session();
        // May stay null without a session or a registered service; the form then hides its button
        // for fetching from the VAT list.
        IOnlineRegistryService* registry = session ? session->Service<TOnlineRegistryService>() : nullptr;
        const TCompany& company = context.Host.CurrentCompany();
        TTaxSettingsBooks books;
        // Declared outside the condition because it owns the year store: books.Years is a bare
        // pointer and must stay valid until Execute returns.
        std::shared_ptr<IJdgBooksYearRepository> years;
        if (const TTaxSettingsBooksFactory& factory = Provider<TaxSettingsBooksProvider>())
            years = factory(*connection);
        // Without a factory, or when it answers null, books.Years is not set and the form keeps
        // the records tab hidden.
        if (years) {
            books.Years = years.get();
            books.Facts.Provider = connection->ProviderName();
            books.Facts.HasTaxSettlements = company.Kind == ckBusiness;
        }
        TfrmTaxSettings::Execute(&repository, company, context.Host.CurrentUser(), registry,
                                 context.Host.HostWindow(), books);
    };
    return command;
}

void RegisterTaxSettingsCommands(TMainRegistry& registry)
{
    TMainCommand command = MakeTaxSettingsCommand();
    // The company's VAT status may have changed: its status text is read again.
    TMainRegistry* main = &registry;
    // The capture copies the original Execute before the assignment replaces it; calling
    // command.Execute from inside would call the wrapper itself without end.
    command.Execute = [main, execute = command.Execute](TMainCommandContext& context) {
        execute(context);
        // Runs after the modal form has closed, whether or not anything was saved, and is skipped
        // when no "VatLimit" provider is registered.
        if (main->Status.HasProvider(QStringLiteral("VatLimit")))
            main->Status.Read(context.Host, QStringLiteral("VatLimit"));
    };
    registry.Commands.Add(command);
}

void RegisterTaxSettingsArea(TAppAreas& areas)
{
    areas.UsesProviders<TaxPreviousYearSourceProvider, TaxSettingsBooksProvider, TaxSettingsTabsProvider>();
    RegisterTaxSettingsMigrations();
    areas.AddMainWindowParts(&RegisterTaxSettingsCommands);
}

} // namespace vendaro
