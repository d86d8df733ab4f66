/*
 * Adds the VAT commands, the limit status, the limit reminder and the invoice defaults to the main
 * window's registry. ReadVatMainState reads the company's VAT profile and keeps the result per
 * host; command conditions and the reminder then work from that kept state without asking the
 * database. The state must therefore be read again after a change of session or company. The
 * proportion command runs a modal form over local repositories, whereas the exemption command
 * returns a window that carries its own loader.
 */
#include "windows/vatregister/VatRegisterCommands.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/vatregister/VatExemption.h"
#include "tax/vatregister/VatProportion.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/vatregister/JpkVatCommand.h"
#include "windows/vatregister/VatExemptionForm.h"
#include "windows/vatregister/VatProportionForm.h"

#include <map>

namespace vendaro {

namespace {

const QString kJpkVat = QStringLiteral("JPK_VAT");

// One state per main window, keyed by the host's address. References into a std::map survive the
// insertion of other hosts but not the clear() done by the hook at the end of this file.
std::map<const TMainHost*, TVatMainState>& States()
{
    static std::map<const TMainHost*, TVatMainState> states;
    return states;
}

// HasCompany is tested first so that CurrentCompany is not asked for when none is selected.
bool IsBusiness(TMainHost& host) { return host.HasCompany() && host.CurrentCompany().Kind == ckBusiness; }

// Returns true when the command may go on, that is for a business. For other kinds of company it
// explains why the feature does not apply and returns false, which serves as the command's
// precondition.
bool RefuseRevenueRecords(TMainHost& host, const QString& feature, const QString& title)
{
    if (host.CurrentCompany().Kind == ckBusiness)
        return true;
    ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - %s jej nie dotyczy.",
                    host.CurrentCompany().ShortName, feature),
             title);
    return false;
}

TMainCommand ProportionCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("VatProportion"));
    command.Icon = aiSettings;
    command.Hint = QStringLiteral("Proporcja odliczenia VAT (art. 90): wstępna i ostateczna za rok, korekta roczna");
    command.Title = QStringLiteral("Proporcja VAT");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - proporcja VAT dotyczy wybranej firmy.");
    // Uses the kept state, so the command's condition holds for a host only after ReadVatMainState
    // has found a profile that shows the registers.
    command.Condition = [](TMainHost& host) { return VatMainState(host).ShowsRegisters; };
    command.Preconditions = [](TMainCommandContext& context) {
        return RefuseRevenueRecords(context.Host, QStringLiteral("proporcja VAT"), QStringLiteral("Proporcja VAT"));
    };
    command.Execute = [](TMainCommandContext& context) {
        TMainHost& host = context.Host;
        TDbConnection* connection = host.Connection();
        if (!connection)
            return;
        // The edit right here is upEdit alone.
        const bool canEdit = host.CurrentUser().HasPermission(kJpkVat, upEdit);
        TVatProportionRepository proportions(connection);
        // The schema call comes before the form, which lists the proportions as soon as it opens.
        proportions.CreateSchema();
        // The register stays null for a user without the edit right or on an unsupported provider.
        // The form then disables computing and the correction, yet an editor can still save
        // percents by hand. Both repositories are locals, which is enough because Execute returns
        // only after the modal form closes.
        std::unique_ptr<TVatRegisterRepository> vatRegister;
        if (canEdit && TVatRegisterRepository::IsSupportedProvider(host.ProviderName())) {
            vatRegister = std::make_unique<TVatRegisterRepository>(connection);
            vatRegister->CreateSchema();
        }
        TfrmVatProportion::Execute(&proportions, vatRegister.get(), host.CurrentCompany(), host.CurrentUser().Login,
                                   canEdit, host.HostWindow());
    };
    return command;
}

TMainCommand ExemptionCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("VatExemption"));
    command.Icon = aiInfo;
    command.Hint = QStringLiteral("Limit sprzedaży zwolnienia podmiotowego z VAT (art. 113) i ewidencja sprzedaży za "
                                  "dany dzień (art. 109 ust. 1)");
    command.Title = QStringLiteral("Zwolnienie z VAT");
    command.WindowKey = QStringLiteral("VAT_EXEMPTION");
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - zwolnienie z VAT dotyczy wybranej firmy.");
    command.Condition = [](TMainHost& host) { return VatMainState(host).EverExempt; };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        TDbConnection* connection = host.Connection();
        if (!connection)
            return nullptr;
        // The company is copied and captured by value, so an open window keeps to its own company
        // when another is selected in the host. The connection is captured as a plain pointer and
        // must remain valid while the window can still load or view.
        const TCompany company = host.CurrentCompany();
        auto form = std::make_unique<TfrmVatExemption>(
            nullptr, company, [connection, company](int year, TVatExemptionSummary& summary) {
                TVatExemptionReader(*connection, company).Summary(summary, year);
            });
        // Without the right to view invoices the viewer stays empty, and the form hides its
        // button.
        if (host.CurrentUser().HasPermission(QStringLiteral("INVOICES"), upView)) {
            form->FInvoiceViewer = [connection, company](int invoiceId) {
                TInvoiceRepository invoices(connection, company.Id);
                TInvoice invoice;
                // The document list may be older than the database. An invoice deleted in the
                // meantime raises an error here instead of opening an empty form.
                if (!invoices.FindById(invoiceId, invoice))
                    throw EInvoiceError(QStringLiteral("Faktura sprzedaży nie istnieje - mogła zostać usunięta."));
                TfrmInvoice::ExecuteView(invoice);
            };
        }
        // The viewer is set before this call because LoadYear ends by updating the button that
        // depends on it. If loading throws, the unique_ptr still owns the form and deletes it;
        // ownership passes to the caller with release().
        form->LoadYear(Clock::Today().year());
        return form.release();
    };
    return command;
}

void LimitReminder(TMainHost& host, TMainRegistry* registry)
{
    const TVatMainState& state = VatMainState(host);
    // The flag and the text were worked out by ReadVatMainState, so the reminder has nothing to
    // say for a host whose state has not been read.
    if (!state.LimitRemind)
        return;
    const QString question = Format("Firma %s jest zwolniona z VAT (art. 113):", host.CurrentCompany().ShortName)
        + QStringLiteral("\r\n\r\n") + state.LimitText + QStringLiteral("\r\n\r\nOtworzyć ewidencję sprzedaży?");
    // Running the command by name takes the same road as the ribbon instead of building the window
    // here. The name must match the one given to MainCommandTemplate in ExemptionCommand.
    if (AskConfirmation(question, QStringLiteral("Limit zwolnienia z VAT"), true, QStringLiteral("Otwórz ewidencję")))
        TMainCommandRoad::Run(host, registry->Commands, QStringLiteral("VatExemption"));
}

} // namespace

const TVatMainState& VatMainState(const TMainHost& host)
{
    // A host with no state gets this shared default, so callers need no null check and a mere
    // query adds no entry to the map.
    static const TVatMainState none;
    const auto it = States().find(&host);
    return it == States().end() ? none : it->second;
}

QString ReadVatMainState(TMainHost& host)
{
    TVatMainState& state = States()[&host];
    // The state is cleared before any early return. Otherwise, after a disconnect or a change to a
    // company that is not a business, the commands and the reminder would go on using the previous
    // company's data.
    state = TVatMainState();
    if (!host.IsConnected() || !host.Connection() || !IsBusiness(host))
        return {};
    TVatExemptionReader reader(*host.Connection(), host.CurrentCompany());
    const TVatStatusProfile profile = reader.Profile();
    state.ShowsRegisters = profile.ShowsVatRegisters();
    state.EverExempt = profile.EverExempt;
    // The two flags above are set for any business, since the command conditions need them. The
    // limit is read just for a company that was ever exempt and a logged-in user with the view
    // right; for others, or when Monitor returns false, the texts stay at their defaults and no
    // reminder is due.
    if (profile.EverExempt && host.IsLoggedIn() && host.CurrentUser().HasPermission(kJpkVat, upView)) {
        TVatExemptionSummary summary;
        if (reader.Monitor(Clock::Today(), summary)) {
            state.LimitStatus = summary.StatusText();
            state.LimitText = summary.ReminderText();
            state.LimitRemind = summary.NeedsReminder();
        }
    }
    return state.LimitStatus;
}

void RegisterVatRegisterCommands(TMainRegistry& registry)
{
    registry.Commands.Add(JpkVatCommand());
    registry.Commands.Add(ProportionCommand());
    registry.Commands.Add(ExemptionCommand());

    // The VAT status of the company is read with the session and after a change of company.
    TMainStatusProvider status;
    status.Slot = QStringLiteral("VatLimit");
    status.When = srSession;
    status.Read = &ReadVatMainState;
    status.What = QStringLiteral("statusu VAT i limitu zwolnienia z VAT");
    registry.Status.Add(status);

    TMainReminder reminder;
    reminder.Slot = QStringLiteral("VatLimit");
    reminder.Name = QStringLiteral("Limit zwolnienia z VAT");
    reminder.NeedsCompany = true;
    // The same right and level that ReadVatMainState asks for before it fills the reminder's text.
    reminder.FunctionCode = kJpkVat;
    reminder.Level = upView;
    // The reminder keeps a pointer to the registry to find the command later, so the registry has
    // to outlive it.
    TMainRegistry* registryPtr = &registry;
    reminder.Run = [registryPtr](TMainHost& host) { LimitReminder(host, registryPtr); };
    reminder.LogPrefix = QStringLiteral("Przypomnienie o limicie zwolnienia z VAT: ");
    registry.Reminders.Add(reminder);

    // An exempt seller's new invoice proposes the exemption of art. 113.
    TMainHook defaults;
    defaults.Name = QStringLiteral("InvoiceVatDefaults");
    defaults.Refresh = [](TMainHost& host) {
        // With no usable business the provider is removed; left in place, it would go on proposing
        // the previous company's defaults.
        if (!host.IsConnected() || !host.Connection() || !IsBusiness(host)) {
            ClearProvider<InvoiceVatDefaultsLookupProvider>();
            return;
        }
        TMainHost* hostPtr = &host;
        const TCompany company = host.CurrentCompany();
        // The company is fixed at the time of the refresh, but the connection is asked for at each
        // lookup, so a reconnect is followed. The result is reset first: without a connection the
        // invoice gets plain defaults, not leftovers from the caller.
        FillProvider<InvoiceVatDefaultsLookupProvider>([hostPtr, company](const QDate& date, TInvoiceVatDefaults& d) {
            d = TInvoiceVatDefaults();
            if (TDbConnection* connection = hostPtr->Connection())
                TVatExemptionReader(*connection, company).InvoiceDefaults(d, date);
        });
    };
    defaults.Clear = [] {
        ClearProvider<InvoiceVatDefaultsLookupProvider>();
        // Drops the states of all hosts, so a reference obtained from VatMainState must not be
        // kept across this call.
        States().clear();
    };
    registry.Hooks.Add(defaults);
}

} // namespace vendaro
