/*
 * Connects the owners windows and tax-office list to the application. Area registration sets up
 * the owners module first and then hands over the function that fills each main window's registry.
 * That function adds the command with its window factory, and hooks that load, refresh and drop
 * the tax offices kept outside the window.
 */
#include "windows/owners/OwnersArea.h"

#include "masterdata/owners/OwnersModule.h"
#include "masterdata/owners/TaxOffices.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/owners/OwnersCommand.h"
#include "windows/owners/OwnersForm.h"

namespace vendaro {

namespace {

// Gives null both without a session and without the schema service, so the hooks test one pointer
// and then leave the loaded list alone.
const TXmlSchemaRepository* SessionSchemas(TMainHost& host)
{
    const TAppSession* session = host.Session();
    return session ? session->Service<TXmlSchemaRepository>() : nullptr;
}

} // namespace

void RegisterOwnersMainWindowParts(TMainRegistry& registry)
{
    registry.Commands.Add(MakeOwnersCommand([](TMainCommandContext&, const TOwnersWindowInputs& inputs) -> QWidget* {
        auto* form = new TfrmOwners(nullptr);
        // Initialize takes only a raw pointer, so the shared pointer is passed to the form
        // separately; the inputs belong to the caller and may go before the window does.
        form->KeepRepository(inputs.TaxSettings);
        form->SetPartnersLookup(inputs.PartnersLookup);
        form->Initialize(inputs.TaxSettings.get(), inputs.Company, inputs.User, inputs.CanEdit, inputs.CanDelete);
        return form;
    }));
    registry.Hooks.Add({QStringLiteral("TaxOffices"),
                        {},
                        [](TMainHost& host) {
                            if (const TXmlSchemaRepository* schemas = SessionSchemas(host))
                                LoadTaxOffices(schemas);
                        },
                        [](TMainHost& host) {
                            // A schema update may have stored a newer code list.
                            const TXmlSchemaRepository* schemas = SessionSchemas(host);
                            // The check avoids reading the list again when the stored one is no
                            // newer.
                            if (schemas && TaxOfficesOutdated(schemas))
                                LoadTaxOffices(schemas);
                        },
                        [] { ForgetLoadedTaxOffices(); }});
}

void RegisterOwnersArea(TAppAreas& areas)
{
    RegisterOwnersModule(); // "Wlasciciele"; the built-in code list of tax offices
    areas.AddMainWindowParts(&RegisterOwnersMainWindowParts);
}

} // namespace vendaro
