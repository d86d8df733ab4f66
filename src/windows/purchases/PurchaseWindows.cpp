/*
 * Joins the purchase windows to the main program. RegisterPurchaseWindows is the entry point: it
 * registers the migrations and a product usage check and hands over RegisterPurchaseCommands,
 * which adds the menu command and the product catalogue hook. The command's CreateWindow function
 * runs when the window is opened and fits the form with whatever services, providers and user
 * rights exist at that moment. The free functions supply the supplier check text and open a single
 * document from elsewhere in the program.
 */
#include "windows/purchases/PurchaseWindows.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/rates/ExchangeRate.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/products/PurchaseProducts.h"
#include "purchases/vehicles/VehicleMileageRepository.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "stock/products/ProductRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/contractors/ContractorsForm.h"
#include "windows/purchases/PurchasesForm.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Serves both as the name of the permission and as the key under which the open window is found.
const QString kPurchasesFunction = QStringLiteral("PURCHASES");

} // namespace

QString PurchaseProductUsage(TDbConnection& connection, int productId)
{
    // Without the table the query would fail, so a database that has no purchase lines reports no
    // usage. An empty text also stands for a count of zero.
    if (!TableExists(connection, QStringLiteral("faktura_zakupu_pozycja")))
        return QString();
    TDbQuery q(connection, QStringLiteral("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_towar = :towar"));
    q.ParamByName(u"towar").SetAsInteger(productId);
    q.Open();
    const int count = q.Eof() ? 0 : q.Field(0).AsInteger();
    return count > 0 ? Format(QStringLiteral("jest na fakturach zakupu (pozycji: %d)"), count) : QString();
}

QString PurchaseSupplierCheckSummary(TDbConnection& connection, int companyId, TContractorCheckHistory& history,
                                     TExchangeRateService* rates, const TPurchaseInvoice& invoice)
{
    // Looks first for checks made for this very invoice when it came through the KSeF inbox. If
    // there are none, the code falls through to the checks known for the supplier's tax number. An
    // invoice with Id 0 skips the first stage.
    if (invoice.Id != 0 && TableExists(connection, QStringLiteral("ksef_faktura"))) {
        TKsefInboxRepository inbox(&connection, companyId);
        TKsefInboxItem item;
        if (inbox.FindByPurchase(invoice.Id, item)) {
            TContractorChecks checks;
            // The history is asked for the checks of KSeF documents in general, so those of this
            // inbox item are picked out by its id.
            for (const TContractorCheck& check : history.ForDocuments(QStringLiteral("KSEF")))
                if (check.DocumentId == item.Id)
                    checks << check;
            if (!checks.isEmpty()) {
                // Stays at -1 when the currency is empty or PLN, when there is no rate service, or
                // when no positive rate is found.
                Money grossPln = Money::FromInt(-1);
                const QString currency = item.Metadata.CurrencyCode.trimmed().toUpper();
                if (!currency.isEmpty() && currency != QStringLiteral("PLN") && rates) {
                    TExchangeRate rate;
                    QString error;
                    // Converts at the rate of the day before the issue date: 1000.00 EUR at 4.2567
                    // gives 4256.70 PLN.
                    if (rates->TryGetPreviousDayRate(currency, item.Metadata.IssueDate, rate, error) && rate.Rate > 0)
                        grossPln = RoundToGroszHalfEven(item.Metadata.GrossAmount * rate.Rate);
                }
                // The call needs a variable for its warning flag; its value is not used here.
                bool warning = false;
                return TContractorCheckHistory::DocumentSummary(checks, item.Metadata.GrossAmount, currency, warning,
                                                                grossPln);
            }
        }
    }
    QString country = invoice.SupplierCountry.trimmed().toUpper();
    QString number = invoice.SupplierTaxId.toUpper();
    // Leaves just letters and digits: "PL 123-456-78-90" becomes "PL1234567890", and for a Polish
    // supplier the prefix is then cut to "1234567890". A missing country is treated as Poland, and
    // both are looked up with an empty country. For other countries a prefix stays in the number.
    number.remove(QRegularExpression(QStringLiteral("[^0-9A-Z]")));
    if (country.isEmpty() || country == QStringLiteral("PL")) {
        country.clear();
        if (number.startsWith(QStringLiteral("PL")))
            number = number.mid(2);
    }
    // With no number there is nothing to look up, so the result is empty rather than the text
    // saying the status was not checked.
    if (number.isEmpty())
        return QString();
    // Takes the first check that has no bank account, in the order the history returns them. The
    // text says it was not made for this invoice.
    for (const TContractorCheck& check : history.ForTaxId(number, country))
        if (!check.HasAccount())
            return Format(QStringLiteral("%s (sprawdzono %s, nie przy tej fakturze)"), check.ResultText(),
                          DateText(check.CheckedAt.date()));
    return QStringLiteral("status VAT nie był sprawdzany");
}

void SetPurchaseBankWhiteListNote(TPurchaseBankNoteFunc func)
{
    // Replaces the function held by the provider; SupplierCheck reads it at each call, so a later
    // change also reaches windows that are already open.
    FillProvider<PurchaseBankNoteProvider>(std::move(func));
}

const TPurchaseBankNoteFunc& PurchaseBankWhiteListNote()
{
    return Provider<PurchaseBankNoteProvider>();
}

QString PurchaseCheckNote(const QString& supplierText, const QString& note)
{
    // A note starting with exactly "UWAGA" goes before the supplier text, so the warning is read
    // first; any other note follows it. "UWAGA: X" with supplier text "Y" gives "UWAGA: X
    // Dostawca: Y", while "X" gives "Y X".
    if (note.startsWith(QStringLiteral("UWAGA")))
        return supplierText.isEmpty() ? note : note + QStringLiteral(" Dostawca: ") + supplierText;
    if (!note.isEmpty())
        return supplierText.isEmpty() ? note : supplierText + u' ' + note;
    return supplierText;
}

bool OpenPurchaseDocument(TMainHost& host, int purchaseId)
{
    const TUser& user = host.CurrentUser();
    // The connection and company are tested before they are used below, and a user without the
    // view right gets false.
    if (!host.Connection() || !host.HasCompany() || !user.HasPermission(kPurchasesFunction, upView))
        return false;
    // With the purchases window already open, the invoice is edited through it; otherwise the
    // editor opens on its own with repositories made for this call.
    if (auto* list = qobject_cast<TfrmPurchases*>(TAppMdi::Find(kPurchasesFunction)))
        return list->EditInvoiceById(purchaseId);
    TDbConnection& connection = *host.Connection();
    const TCompany company = host.CurrentCompany();
    TPurchaseRepository repository(connection, company.Id);
    TPurchaseInvoice invoice;
    // An id that is not found ends with false and no window.
    if (!repository.FindById(purchaseId, invoice))
        return false;
    TVehicleRepository vehicles(connection);
    TContractorRepository contractors(connection, company.Id);
    // Either the add or the edit right is enough to open the editor for changes.
    const bool canEdit = user.HasPermission(kPurchasesFunction, upAdd) || user.HasPermission(kPurchasesFunction, upEdit);
    // Execute is modal, so the local repository outlives the editor that points to it. Vehicles
    // are read only if their tables exist; this path does not create them.
    return TfrmPurchase::Execute(&repository, invoice, contractors.GetContractors(true),
                                 vehicles.SchemaExists() ? vehicles.GetVehicles(company.Id) : TVehicles{}, user.Login,
                                 canEdit);
}

void RegisterPurchaseCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Purchases"));
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Faktury zakupu i inne dokumenty kosztowe wybranej firmy - wprowadzanie, zatwierdzanie "
                                  "do ewidencji VAT i KPiR, zapłaty, załączniki");
    command.Title = QStringLiteral("Dokumenty zakupu");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - dokumenty zakupu dotyczą wybranej firmy.");
    command.SupportsProvider = [](const QString& provider) { return TPurchaseRepository::IsSupportedProvider(provider); };
    command.ProviderMessage = QStringLiteral("Dokumenty zakupu są obsługiwane w bazach SQL Server i SQLite.");
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        TDbConnection& connection = *host.Connection();
        // The company and user are copied, so the form and its callbacks keep those in force when
        // the window was opened, even if the host's choice changes later.
        const TCompany company = host.CurrentCompany();
        const TUser user = host.CurrentUser();
        // Held by a unique_ptr until the end, so an exception during the set-up destroys the
        // half-prepared form.
        auto form = std::make_unique<TfrmPurchases>();
        auto repository = std::make_shared<TPurchaseRepository>(connection, company.Id);
        repository->CreateSchema();
        // Initialize gets a plain pointer to the repository, which therefore has to live as long
        // as the form; linking it to the form keeps it alive after this function returns.
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));

        if (const TAppSession* session = host.Session(); session && session->Service<TProductRepository>()) {
            std::shared_ptr<TProductRepository> products = session->SharedService<TProductRepository>();
            const int companyId = company.Id;
            // Captures the shared pointer by value, so the product repository exists as long as
            // this callback does.
            form->FOnInvoiceRemoved = [products, companyId](int invoiceId) {
                // An error while unlinking is written to the log and does not travel back into the
                // form that called the handler.
                try {
                    products->UnlinkPurchaseInvoice(companyId, invoiceId);
                } catch (const std::exception& e) {
                    LogErrorFmt(QStringLiteral("Nie można odłączyć PZ z dostawy od faktury zakupu (id %d): %s"), invoiceId,
                                ExceptionText(e));
                }
            };
        }
        // The VAT proportion, fixed-asset cards and scans join when their
        // modules are part of the program.
        TContractorMainObjects* objects = TContractorMainObjects::Current();
        // Without the contractor objects or the right to add contractors, these hooks stay unset.
        if (objects && user.HasPermission(QStringLiteral("CONTRACTORS"), upAdd)) {
            form->FEditorHooks.ContractorCreator = [](TContractor& contractor) {
                // The provider is looked up at each call, not when the window is built; with none
                // set the answer is false.
                return Provider<ContractorCreatorProvider>() && Provider<ContractorCreatorProvider>()(contractor);
            };
            form->SetContractorRepository(&objects->ContractorRepository());
            const QString login = user.Login;
            form->FOnSuppliersLinked = [login](const TSupplierLinkResult& result) {
                LogInfoFmt(QStringLiteral("Użytkownik %s dodał dostawców faktur zakupu do kartoteki: %s %s"), login,
                           SupplierLinkSummary(result), result.CreatedNames.join(QStringLiteral(", ")));
                // The contractor list is reloaded only when something was created and its window
                // is open.
                if (result.Created > 0)
                    if (auto* contractors = qobject_cast<TfrmContractors*>(TAppMdi::Find(QStringLiteral("CONTRACTORS"))))
                        contractors->LoadContractors(0);
            };
        }
        {
            TContractorCheckHistory* history = objects ? objects->CheckHistory() : nullptr;
            const TAppSession* session = host.Session();
            std::shared_ptr<TExchangeRateService> rates
                = session ? session->SharedService<TExchangeRateService>() : nullptr;
            TDbConnection* db = &connection;
            const int companyId = company.Id;
            // The hook is set even without a history; the check text is then empty and a bank note
            // may still appear. The connection and history are held as plain pointers and must
            // outlive the window, while the rate service is shared.
            form->FEditorHooks.SupplierCheck = [history, rates, db, companyId](const TPurchaseInvoice& invoice) {
                const QString text =
                    history ? PurchaseSupplierCheckSummary(*db, companyId, *history, rates.get(), invoice) : QString();
                QString note;
                // The bank note is looked up by invoice id, so an unsaved invoice with Id 0 gets
                // none.
                if (const TPurchaseBankNoteFunc& bankNote = PurchaseBankWhiteListNote(); bankNote && invoice.Id != 0)
                    note = bankNote(*db, companyId, invoice.Id, Clock::Today());
                return PurchaseCheckNote(text, note);
            };
        }

        if (const TPurchaseVatProportionFactory& proportion = Provider<PurchaseVatProportionProvider>())
            form->FEditorHooks.VatProportion = proportion(connection, company.Id);
        // Needs the provider, a company of the ckBusiness kind and the right to add fixed assets;
        // if one is missing the hook stays empty. The lambda holds its own copy of the factory, so
        // it does not depend on the provider's reference.
        if (const TPurchaseAssetCardFactory& cards = Provider<PurchaseAssetCardProvider>();
            cards && company.Kind == ckBusiness && user.HasPermission(QStringLiteral("FIXED_ASSETS"), upAdd)) {
            TMainHost* owner = &host;
            form->FEditorHooks.AssetCardCreator = [cards, owner](const TPurchaseInvoice& invoice, int line, int& id) {
                return cards(*owner, invoice, line, id);
            };
        }

        TVehicleRepository vehicles(connection);
        // The tables must exist before GetVehicles reads them for Initialize below.
        vehicles.CreateSchema();
        TDbConnection* db = &connection;
        const int companyId = company.Id;
        // Builds a repository and reads the contractors at each call, so contractors added since
        // the window was opened are included.
        form->FContractorSource = [db, companyId] { return TContractorRepository(*db, companyId).GetContractors(true); };
        // Set before Initialize so that the choice is already in place when loading starts.
        form->LoadInBackground = true;
        form->Initialize(repository.get(), company, user.Login, context.CanEdit, {}, vehicles.GetVehicles(company.Id));
        // Ownership passes to the caller of CreateWindow.
        return form.release();
    };
    registry.Commands.Add(command);

    // The product catalogue of the chosen company for the purchase windows,
    // while the user may view the catalogue.
    auto fillCatalog = [](TMainHost& host) {
        const TAppSession* session = host.Session();
        const TUser& user = host.CurrentUser();
        // All three conditions have to hold; otherwise the catalogue is cleared, so one set for an
        // earlier user or company does not remain. The right to view stock is passed on as a flag
        // and does not block the catalogue.
        if (session && session->Service<TProductRepository>() && host.HasCompany()
            && user.HasPermission(QStringLiteral("PRODUCTS"), upView))
            SetPurchaseProductCatalog(std::make_shared<TPurchaseProductCatalog>(
                session->Service<TProductRepository>(), host.CurrentCompany(), TProductAccess::Make(user),
                user.HasPermission(QStringLiteral("STOCK"), upView)));
        else
            ClearPurchaseProductCatalog();
    };
    // The same function can fill two of the hook's places because it works from the host's present
    // state and either sets or clears the catalogue, whatever was there before.
    registry.Hooks.Add({QStringLiteral("PurchaseProductCatalog"), {}, fillCatalog, fillCatalog,
                        [] { ClearPurchaseProductCatalog(); }});
}

void RegisterPurchaseWindows(TAppAreas& areas)
{
    RegisterMileageMigrations();
    // Registered as a function pointer, so the product repository can ask about purchases without
    // knowing their tables.
    TProductRepository::RegisterUsageCheck(QStringLiteral("Zakupy"), &PurchaseProductUsage);
    // Only hands over the function; the command itself is added when the areas call it with their
    // registry.
    areas.AddMainWindowParts(&RegisterPurchaseCommands);
}

} // namespace vendaro
