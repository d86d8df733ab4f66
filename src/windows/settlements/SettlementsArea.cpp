/*
 * Offers the main-window command for receivables and payables and builds its window when the
 * command runs. RegisterSettlementsArea adds the migrations and the command, whose factory is
 * CreateSettlementsWindow. The factory opens the repositories on the host's connection, prepares
 * their schemas, links them to the form and fills the form's hooks. Initialize comes last, because
 * it loads the first report with whatever has been set by then.
 */
#include "windows/settlements/SettlementsArea.h"

#include "base/Clock.h"
#include "finance/debts/DebtLetterRepository.h"
#include "finance/interest/InterestRateRepository.h"
#include "finance/settlements/SettlementSource.h"
#include "finance/settlements/SettlementSurplus.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/settlements/SettlementsForm.h"

namespace vendaro {

namespace {

// Either right is enough: a user who may add but not edit still gets the payment buttons.
bool MayChange(const TUser& user, const QString& function)
{
    return user.HasPermission(function, upAdd) || user.HasPermission(function, upEdit);
}

// The compensation's euro rate: the bank's table of the last publication day
// before the day. The session's rate service is looked up at each call, never
// kept: the session may be prepared again while the window lives.
TDebtEurRateFunc SessionEurRate(TMainHost& host)
{
    // The returned function outlives this call, so it captures the host's address; the host must
    // outlive the window that keeps the function.
    TMainHost* hostPtr = &host;
    return [hostPtr](const QDate& day, double& rate, QDate& rateDate, QString& error) {
        // The outputs are reset first, so a false result leaves a rate of 0 and an invalid date
        // instead of the caller's earlier values.
        rate = 0;
        rateDate = QDate();
        error.clear();
        TAppSession* session = hostPtr->Session();
        TExchangeRateService* service = session ? session->Service<TExchangeRateService>() : nullptr;
        // Without a session or a rate service the result is false with an empty error text.
        if (!service)
            return false;
        // The rate goes into a local first; the caller's rate and date are set together, and only
        // after the lookup succeeds.
        TExchangeRate found;
        try {
            if (!service->TryGetPreviousDayRate(QStringLiteral("EUR"), day, found, error))
                return false;
        } catch (const std::exception& e) {
            error = ExceptionText(e); // the letter names it beside the skipped compensation
            return false;
        }
        rate = found.Rate;
        rateDate = found.RateDate;
        return true;
    };
}

// Returns null without a connection. Otherwise the caller takes ownership of the form through
// release(); an exception on the way destroys it through the unique_ptr.
QWidget* CreateSettlementsWindow(TMainCommandContext& context)
{
    TMainHost& host = context.Host;
    TDbConnection* connection = host.Connection();
    if (!connection)
        return nullptr;
    const TCompany company = host.CurrentCompany();
    const TUser& user = host.CurrentUser();
    auto form = std::make_unique<TfrmSettlements>();
    auto invoices = std::make_shared<TInvoiceRepository>(connection, company.Id);
    invoices->CreateSchema();
    auto purchases = std::make_shared<TPurchaseRepository>(*connection, company.Id);
    purchases->CreateSchema();
    auto rates = std::make_shared<TInterestRateRepository>(connection);
    rates->CreateSchema();
    // The form and its callbacks hold plain pointers to the repositories. Without these links the
    // last shared owners would go when this function returns, and the pointers would dangle.
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(invoices));
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(purchases));
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(rates));
    auto letters = std::make_shared<TDebtLetterRepository>(connection, company.Id);
    letters->CreateSchema();
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(letters));
    form->DebtLetters = letters.get();
    form->InterestRates = rates.get();
    form->EurRate = SessionEurRate(host);
    TInvoiceRepository* accounts = invoices.get();
    // An empty text means that the currency has no default bank account.
    form->CreditorAccount = [accounts](const QString& currency) {
        TInvoiceBankAccount account;
        return accounts->DefaultBankAccount(currency, account) ? account.Number : QString();
    };
    // Without a session the white list stays unset, and the grid's column then finds no recorded
    // checks.
    if (const TAppSession* session = host.Session())
        form->WhiteList = session->Service<TWhiteListService>();
    form->CurrentUser = user.Login;
    form->PaymentsCanEdit = MayChange(user, QStringLiteral("INVOICES"));
    form->PurchasePaymentsCanEdit = MayChange(user, QStringLiteral("PURCHASES"));
    // The cash method of the VAT register guards and follows sales payments.
    if (const TInvoicePaymentHooksFactory& hooks = Provider<InvoicePaymentHooksProvider>()) {
        TInvoicePaymentHooks made = hooks(host);
        // The owner is linked to the form before its callbacks are stored, so that it stays as
        // long as the form that can call them.
        if (made.Owner)
            TAppMdi::LinkObject(form.get(), made.Owner);
        form->PaymentCheck = made.Check;
        form->OnPaymentsChanged = made.Changed;
    }
    // Must stay after the assignments above: it loads the report at once, and the buttons and the
    // white-list column read PaymentsCanEdit, PurchasePaymentsCanEdit and WhiteList while it is
    // shown.
    form->Initialize(invoices.get(), purchases.get(), company, Clock::Today());
    return form.release();
}

void RegisterSettlementsCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Settlements"));
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Należności i zobowiązania na dzień: przedziały przeterminowania, salda "
                                  "kontrahentów, zapłaty i rozliczenie wzajemne faktur zakupu");
    command.Title = QStringLiteral("Należności i zobowiązania");
    command.WindowKey = QStringLiteral("SETTLEMENTS");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - należności i zobowiązania dotyczą wybranej firmy.");
    // The window reads sales and purchases from one database, so both repositories have to support
    // its provider.
    command.SupportsProvider = [](const QString& provider) {
        return TInvoiceRepository::IsSupportedProvider(provider) && TPurchaseRepository::IsSupportedProvider(provider);
    };
    command.ProviderMessage = QStringLiteral("Należności i zobowiązania są obsługiwane w bazach SQL Server i SQLite.");
    command.CreateWindow = &CreateSettlementsWindow;
    registry.Commands.Add(command);
}

} // namespace

void RegisterSettlementsArea(TAppAreas& areas)
{
    RegisterInterestRateMigrations();
    RegisterDebtLetterMigrations();
    // The books and the bank statements' links fill these when they start.
    areas.UsesProviders<SettlementSourceProvider, SettlementSurplusSourceProvider, InvoicePaymentHooksProvider>();
    areas.AddMainWindowParts(&RegisterSettlementsCommands);
}

} // namespace vendaro
