/*
 * Puts the contractor list behind a main window command and ties the shared contractor objects to
 * the life of the main window. RegisterContractorsArea names the providers and hands over
 * RegisterContractorsCommands, which adds one command and one hook record. The command builds a
 * list window on a repository of its own, while cards opened from that list use the save handler
 * and registry of TContractorMainObjects::Current(). The hooks create that object, pass on session
 * and company changes, and destroy it at the end.
 */
#include "windows/contractors/ContractorsArea.h"

#include "windows/contractors/ContractorFormHooks.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/contractors/ContractorForm.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/contractors/ContractorsForm.h"

namespace vendaro {

void RegisterContractorsCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Contractors"));
    command.Icon = aiContractor;
    command.Hint = QStringLiteral("Kartoteka kontrahentów wybranej firmy - dane, rachunki, historia zmian i sprawdzanie w rejestrach");
    command.Title = QStringLiteral("Kontrahenci");
    command.NeedsCompany = true;
    command.CompanyMessage = kContractorsNeedCompanyText;
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        const TUser user = host.CurrentUser();
        const bool canEdit = context.CanEdit;
        // Bound to the company chosen at this moment. The form gets a raw pointer to it, and
        // LinkObject below keeps the shared_ptr.
        auto repository = std::make_shared<TContractorRepository>(*host.Connection(), host.CurrentCompany().Id);
        TContractorMainObjects* objects = TContractorMainObjects::Current();
        auto form = std::make_unique<TfrmContractors>();
        // Cards opened from the list save through the main window's shared
        // repository, and their registry buttons go to the main window's registry.
        TContractorEditorConfigure configure;
        if (objects)
            configure = [objects, canEdit](TContractorEditorSetup& setup) {
                // Without canEdit the form's own OnSave stays on the card, and that one refuses
                // with kContractorViewOnlyText.
                if (canEdit)
                    setup.OnSave = [objects](TContractor& contractor, QString& message, bool& saved) {
                        objects->SaveContractor(contractor, message, saved);
                    };
                // Asked for each time a card opens, because this call also brings the registry's
                // company and user data up to date.
                TContractorRegistry& registry = objects->ContractorRegistry();
                setup.OnFetchRegistry = registry.FetchRegonEvent();
                setup.OnCheckVat = registry.CheckVatEvent();
                setup.OnFetchAllRegistries = registry.FetchAllEvent();
                setup.OnCheckVies = registry.CheckViesEvent();
            };
        form->Initialize(repository.get(), host.CurrentCompany(), canEdit, std::move(configure));
        form->SetMayManageHistory(user.IsAdmin);
        if (objects) {
            // The bulk check needs two rights: this permission brings the registry to the form,
            // and canEdit lets the form show the button.
            if (user.HasPermission(kContractorsFunctionCode, upEdit))
                form->SetRegistry(&objects->ContractorRegistry());
            form->SetHistory(objects->CheckHistory());
        }
        // Ties the repository to the form's life; otherwise the last shared_ptr would go when this
        // lambda returns and leave the form a dangling pointer.
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));
        return form.release();
    };
    registry.Commands.Add(command);

    registry.Hooks.Add({QStringLiteral("ContractorObjects"),
                        [](TMainHost& host) {
                            TContractorMainObjects::SetCurrent(std::make_unique<TContractorMainObjects>(host));
                            FillProvider<ContractorEditorProvider>(&TfrmContractor::Execute);
                        },
                        [](TMainHost&) {
                            if (TContractorMainObjects* objects = TContractorMainObjects::Current())
                                objects->SessionBound();
                        },
                        [](TMainHost&) {
                            if (TContractorMainObjects* objects = TContractorMainObjects::Current()) {
                                // The company goes first, so the shortcuts are set after a former
                                // company's objects are dropped.
                                objects->CompanyMayHaveChanged();
                                objects->UpdateContractorShortcuts();
                            }
                        },
                        [] {
                            // The providers are emptied before the object goes, so that no window
                            // can call a hook whose object is gone.
                            ClearProvider<ContractorCreatorProvider>();
                            ClearProvider<ContractorOpenerProvider>();
                            ClearProvider<ContractorEditorProvider>();
                            TContractorMainObjects::SetCurrent(nullptr);
                        }});
}

void RegisterContractorsArea(TAppAreas& areas)
{
    areas.UsesProviders<ContractorEditorProvider, ContractorCreatorProvider, ContractorOpenerProvider,
                        InvoiceBankAccountsProvider, ContractorPriceListsProvider, ContractorEInvoicesProvider>();
    areas.AddMainWindowParts(&RegisterContractorsCommands);
}

} // namespace vendaro
