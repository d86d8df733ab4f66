/*
 * Builds the objects behind the statement window for one showing, runs the window and then lets
 * the rest of the program catch up. ShowBankStatement checks the company and database, creates the
 * repositories and the settlement object, and attaches optional parts according to the user's
 * permissions. The window borrows these objects by pointer, so they live as locals until the modal
 * call returns. If it reports changed payments, the open invoice and purchase lists are read
 * again. RegisterBankStatementCommand puts the same entry point on the main window.
 */
#include "windows/statements/BankStatementCommand.h"

#include "base/Clock.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "finance/statements/BankZawNrPrint.h"
#include "finance/statements/JdgBankLinks.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/ksef/KsefAutomation.h"
#include "windows/purchases/PurchaseForm.h"
#include "windows/purchases/PurchasesForm.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/sales/InvoicesForm.h"
#include "windows/statements/BankStatementForm.h"

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Wyciąg bankowy");
// The permission key whose edit right separates settling from a view-only window.
const QString kSettlements = QStringLiteral("SETTLEMENTS");

// Follows the providers supported by the invoice repository. The command and ShowBankStatement
// share this test, so a showing started without the command is refused on the same grounds.
bool SupportsStatements(const QString& provider) { return TInvoiceRepository::IsSupportedProvider(provider); }

QStringList OwnerNames(TDbConnection& connection, int companyId)
{
    // Without the owner tables the list is simply empty. Trimming removes the stray space when
    // only one of the two names is filled in.
    TOwnerRepository owners(&connection);
    if (!owners.SchemaExists())
        return {};
    QStringList names;
    for (const TOwner& owner : owners.GetOwners(companyId))
        names << (owner.FirstName + u' ' + owner.LastName).trimmed();
    return names;
}

// Opens the purchase editor on the invoice the window prepared.
TBankPurchaseEditor PurchaseEditor(TMainHost& host, TPurchaseRepository* purchases, TContractorMainObjects* objects)
{
    TDbConnection& connection = *host.Connection();
    const TUser& user = host.CurrentUser();
    TVehicleRepository vehicleStore(connection);
    // The vehicles are read once, when the editor function is built, and copied into it.
    const TVehicles vehicles =
        vehicleStore.SchemaExists() ? vehicleStore.GetVehicles(host.CurrentCompany().Id) : TVehicles{};
    TPurchaseEditorHooks hooks;
    // The hook for creating a contractor from the editor is set only for a user who may add
    // contractors; otherwise it stays empty.
    if (objects && user.HasPermission(QStringLiteral("CONTRACTORS"), upAdd))
        hooks.ContractorCreator = [objects](TContractor& contractor) { return objects->CreateContractor(contractor); };
    const QString login = user.Login;
    // The repository and the contractor objects are captured as pointers and must outlive the
    // returned function, while the other captures are copies. Contractors are read at each
    // opening, so one added during this showing is offered the next time.
    return [purchases, objects, vehicles, login, hooks](TPurchaseInvoice& invoice) {
        const TContractors contractors = objects ? objects->ContractorRepository().GetContractors(true) : TContractors{};
        return TfrmPurchase::Execute(purchases, invoice, contractors, vehicles, login, true, hooks);
    };
}

} // namespace

// The returned function keeps a pointer to the host and must not outlive it. The session and its
// rate service are looked up on each call, not when the function is made.
TPlnAmountFunc SessionPlnAmount(TMainHost& host)
{
    TMainHost* hostPtr = &host;
    return [hostPtr](const QString& currency, const QDate& date, Money amount) {
        // A negative amount marks "no value", which keeps a missing rate apart from a genuine
        // result of zero.
        const Money none = Money::FromInt(-1);
        TAppSession* session = hostPtr->Session();
        TExchangeRateService* rates = session ? session->Service<TExchangeRateService>() : nullptr;
        if (!rates || !date.isValid())
            return none;
        TExchangeRate rate;
        QString error;
        if (!rates->TryGetPreviousDayRate(currency, date, rate, error) || !(rate.Rate > 0))
            return none;
        // Rounds the product to the grosz: 10.50 at a rate of 4.05 gives 42.525, which lies
        // halfway and goes to the even 42.52.
        return RoundToGroszHalfEven(amount * rate.Rate);
    };
}

void RefreshDocumentTabs()
{
    // A tab that is not open yields a null pointer from the cast and is passed over.
    if (auto* invoices = qobject_cast<TfrmInvoices*>(TAppMdi::Find(QStringLiteral("INVOICES"))))
        invoices->LoadInvoices(0);
    if (auto* purchases = qobject_cast<TfrmPurchases*>(TAppMdi::Find(QStringLiteral("PURCHASES")))) {
        TPurchaseListItem focused;
        // The focused id is read before the list is loaded again and handed over as the row to
        // return to; 0 stands for no focused item.
        purchases->LoadItems(purchases->FocusedItem(focused) ? focused.Id : 0);
    }
}

// The locals below are destroyed in reverse order, so whatever the settlement or the checker
// points to has to be declared before it.
void ShowBankStatement(TMainHost& host, bool warningsOnly)
{
    if (!host.IsConnected() || !host.HasCompany() || !host.Connection()) {
        ShowError(QStringLiteral("Wybierz firmę - wyciąg bankowy dotyczy wybranej firmy."), kTitle);
        return;
    }
    if (!SupportsStatements(host.ProviderName())) {
        ShowInfo(QStringLiteral("Wyciągi bankowe są obsługiwane w bazach SQL Server i SQLite."), kTitle);
        return;
    }
    TDbConnection& connection = *host.Connection();
    const TCompany company = host.CurrentCompany();
    const TUser& user = host.CurrentUser();
    // Without this right the window opens for viewing, and the ZUS, ledger and new purchase parts
    // are not attached, whatever other permissions the user has.
    const bool canSettle = user.HasPermission(kSettlements, upEdit);
    TAppSession* session = host.Session();

    TBankStatementRepository statements(&connection, company.Id);
    // The tables must exist before the first read, which the window does while it is being
    // initialised.
    statements.CreateSchema();
    TInvoiceRepository invoices(&connection, company.Id);
    invoices.CreateSchema();
    TPurchaseRepository purchases(connection, company.Id);
    purchases.CreateSchema();
    TContractorMainObjects* objects = TContractorMainObjects::Current();
    TContractorRepository* contractors = objects ? &objects->ContractorRepository() : nullptr;

    // Held here by unique_ptr and lent to the ledger link as a raw pointer. It is declared before
    // the settlement so that it is released after it.
    const std::unique_ptr<TLedgerRepository> ledger = TLedgerRepository::Create(&connection);
    // The cash method of the VAT register guards and follows sales payments.
    TInvoicePaymentHooks saleHooks;
    // The hooks come from a factory that may be unset; then Check and Changed are passed on as
    // they were default-constructed.
    if (const TInvoicePaymentHooksFactory& hooks = Provider<InvoicePaymentHooksProvider>())
        saleHooks = hooks(host);
    TBankStatementSettlement settlement(&statements, &invoices, &purchases, contractors);
    settlement.SetCollectiveIds(KsefCollectiveIds(host));
    settlement.SetOwnerNames(OwnerNames(connection, company.Id));
    settlement.SetSalePaymentCheck(saleHooks.Check);
    settlement.SetOnSalePaymentsChanged(saleHooks.Changed);
    // Needs a registered factory, the settling right and the right to edit ZUS declarations, all
    // three.
    if (const TBankZusLinkFactory& zus = BankZusLinkFactory();
        zus && canSettle && user.HasPermission(QStringLiteral("ZUS_DECLARATIONS"), upEdit))
        settlement.SetZus(zus(connection, company.Id));
    // Bank costs become KPiR entries when the user may write the book.
    if (canSettle && ledger->LedgerTablesExist() && user.HasPermission(QStringLiteral("LEDGER"), upAdd))
        settlement.SetLedger(std::make_shared<TJdgBankLedgerLink>(ledger.get()));
    // Left empty when the user may not add purchases, and the window then refuses that action. The
    // settlement is told separately, so both have to be set together.
    TBankPurchaseEditor editor;
    if (canSettle && user.HasPermission(QStringLiteral("PURCHASES"), upAdd)) {
        editor = PurchaseEditor(host, &purchases, objects);
        settlement.SetCanAddPurchase(true);
    }

    TBankWhiteListChecker checker(&statements, &purchases, contractors);
    // Both online services belong to the session, so without one the checker gets neither.
    if (session) {
        if (TWhiteListService* whiteList = session->Service<TWhiteListService>()) {
            whiteList->SetCurrentUser(user.Login);
            checker.SetWhiteList(whiteList);
        }
        checker.SetRegistry(session->Service<TOnlineRegistryService>());
    }
    checker.SetHistory(objects ? objects->CheckHistory() : nullptr);
    checker.SetPlnAmount(SessionPlnAmount(host));

    const TBankZawNrPayer payer = LoadBankZawNrPayer(connection, company, Clock::Today());
    // The call returns when the window closes, with true if payments changed. Otherwise the open
    // lists are left as they are.
    if (TfrmBankStatement::Execute(&statements, &settlement, user.Login, canSettle, &checker, payer, warningsOnly,
                                   editor))
        RefreshDocumentTabs();
    // Filings recorded in the window change the ZAW-NR reminders; the main
    // window reads its text again at this notice (no question then).
    host.SessionViewChanged(QStringLiteral("ZawNr"));
}

// Registers the command with its requirements as data: a selected company and a supported
// database, each with its own message.
void RegisterBankStatementCommand(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("BankStatement"));
    command.Icon = aiDownload;
    command.Hint = QStringLiteral("Wczytanie wyciągu MT940 z banku i rozliczenie wpływów z fakturami sprzedaży, a "
                                  "wydatków z fakturami zakupu");
    command.Title = kTitle;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - wyciąg bankowy dotyczy wybranej firmy.");
    command.SupportsProvider = &SupportsStatements;
    command.ProviderMessage = QStringLiteral("Wyciągi bankowe są obsługiwane w bazach SQL Server i SQLite.");
    // The services are built anew at each run of the command. The false opens the ordinary list,
    // not the white-list warnings.
    command.Execute = [](TMainCommandContext& context) { ShowBankStatement(context.Host, false); };
    registry.Commands.Add(command);
}

} // namespace vendaro
