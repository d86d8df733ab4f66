/*
 * Fills in a main-window command from its template and adds it to the registry. Preconditions
 * turns away a company that is not ckBusiness with a message, and CreateWindow gives each new
 * window its own repository on the host's connection.
 */
#include "windows/assets/VehiclesCommand.h"

#include "base/Format.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/assets/VehiclesForm.h"

#include <memory>

namespace vendaro {

TMainCommand MakeVehiclesCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Vehicles"));
    command.WindowKey = kVehiclesWindowKey;
    command.Hint = QStringLiteral("Pojazdy firmy: limit wartości w kosztach, odliczenie VAT i okres używania w firmie");
    command.Icon = aiVehicle;
    command.Title = QStringLiteral("Pojazdy");
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - kartoteka pojazdów dotyczy wybranej firmy.");
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (company.Kind == ckBusiness)
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka pojazdów "
                        "(koszty, VAT) jej nie dotyczy.",
                        company.ShortName),
                 context.Command.EffectiveTitle());
        return false;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        auto repository = std::make_unique<TVehicleRepository>(context.Host.Connection());
        // Comes before Initialize, which already reads the vehicles from the store.
        repository->CreateSchema();
        auto form = std::make_unique<TfrmVehicles>();
        // The rights and the company are taken at the click; an open window keeps them.
        form->Initialize(repository.get(), context.Host.CurrentCompany(), context.CanEdit);
        // The form got a plain pointer in Initialize; moving the owner into the form keeps that
        // object alive at the same address. Moved earlier, repository.get() would return null.
        form->OwnRepository(std::move(repository));
        // Ownership passes to the caller only here; if a step above throws, the unique_ptr deletes
        // the form.
        return form.release();
    };
    return command;
}

void RegisterVehiclesMainWindowParts(TMainRegistry& registry) { registry.Commands.Add(MakeVehiclesCommand()); }

} // namespace vendaro
