/*
 * Connects the opening data window to the main window. At start it registers the migrations, the
 * links and a function that adds the command to the main registry. When the command is run, its
 * precondition turns away companies that keep revenue records only; otherwise the repositories are
 * created on the host's connection and passed to the window together with the user's rights.
 */
#include "windows/opening/OpeningBalanceArea.h"

#include "base/Format.h"
#include "platform/db/DbConnection.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/opening/OpeningBalanceLinks.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/opening/OpeningBalanceSchema.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/opening/OpeningBalanceForm.h"
#include "windows/sales/InvoicesCommands.h"

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Dane początkowe");

} // namespace

TMainCommand MakeOpeningBalanceCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("OpeningBalance"));
    command.Title = kTitle;
    command.Icon = aiSettings;
    command.Hint = QStringLiteral("Przejście do programu w trakcie roku: dzień przejścia, nadwyżka VAT, liczniki "
                                  "numeracji, obroty lat poprzednich, stan KPiR i zaliczki PIT");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - dane początkowe dotyczą wybranej firmy.");
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        // Only this kind of company is refused, with a message that explains why; any other goes
        // on to Execute.
        if (company.Kind != ckRevenueRecords)
            return true;
        ShowInfo(Format(QStringLiteral("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - dane "
                                       "początkowe rozliczeń jej nie dotyczą."),
                        company.ShortName),
                 kTitle);
        return false;
    };
    command.Execute = [](TMainCommandContext& context) {
        // Without a connection the command ends silently, before any repository is built on it.
        TDbConnection* connection = context.Host.Connection();
        if (!connection)
            return;
        const TUser& user = context.Host.CurrentUser();
        const TCompany company = context.Host.CurrentCompany();
        // Deletes are a right of their own, beside adding and changing.
        const bool canDelete = user.HasPermission(context.Command.FunctionCode, upDelete);
        TOpeningBalanceRepository opening(connection);
        // The tables must exist before the window reads them, so the schema is created on each
        // opening; the advances below follow the same order.
        opening.CreateSchema();
        // The company's invoices with their tables and default series, or none
        // on another kind of database (without a message: the tab says so).
        std::unique_ptr<TInvoiceRepository> invoices = OpenInvoiceRepository(context.Host, false);
        TPitAdvanceRepository advances(connection);
        advances.CreateSchema();
        // The repositories are locals of this handler and are lent as plain pointers, so the
        // window must not use them after Execute returns. The invoices pointer may be null, and
        // the window's series actions test for that.
        TfrmOpeningBalance::Execute(&opening, invoices.get(), company, user.Login, context.CanEdit, &advances,
                                    canDelete, context.Host.HostWindow());
    };
    return command;
}

namespace {

void RegisterOpeningBalanceCommands(TMainRegistry& registry) { registry.Commands.Add(MakeOpeningBalanceCommand()); }

} // namespace

void RegisterOpeningBalanceArea(TAppAreas& areas)
{
    // Not deferred: the start brings the tables up to date with the others.
    RegisterOpeningBalanceMigrations();
    RegisterOpeningBalanceLinks();
    // Hands over only the function; the command is built when that function is called with a
    // registry.
    areas.AddMainWindowParts(&RegisterOpeningBalanceCommands);
}

} // namespace vendaro
