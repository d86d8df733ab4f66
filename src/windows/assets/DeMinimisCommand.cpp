/*
 * Connects the register of de minimis aid to the main window. Registration adds a command that
 * opens the register, a status reader, a reminder and a hook that clears the state. The status
 * reader brings in the contribution holidays, computes the reminders and keeps the result per
 * host. The reminder later uses that kept result without going to the database, so it depends on
 * the reader having run first. When the register closes, the command sends a notice for the same
 * status slot.
 */
#include "windows/assets/DeMinimisCommand.h"

#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/assets/DeMinimisForm.h"
#include "windows/assets/FixedAssetsArea.h"
#include "windows/settings/FormHelpers.h"

#include <map>
#include <memory>

namespace vendaro {

namespace {

const QString kCommandId = QStringLiteral("DeMinimis");
const QString kStatusSlot = QStringLiteral("DeMinimis");
const QString kFixedAssets = QStringLiteral("FIXED_ASSETS");
const QString kZusDeclarations = QStringLiteral("ZUS_DECLARATIONS");

// Holds the last state read for each main window, keyed by its address. The map is created on
// first use and lives until the program ends; entries go away only through the hook registered
// below. References into it survive the insertion of other hosts, but not that clearing.
std::map<const TMainHost*, TDeMinimisMainState>& States()
{
    static std::map<const TMainHost*, TDeMinimisMainState> states;
    return states;
}

bool MayAddOrEdit(const TUser& user, const QString& function)
{
    return user.HasPermission(function, upAdd) || user.HasPermission(function, upEdit);
}

// The register's texts belong to a business and to users who see its aid.
bool WatchesRegister(TMainHost& host)
{
    // These tests come first because the company and the user are asked for below, and that needs
    // a connected host with a chosen company and a logged-in user.
    if (!host.IsConnected() || !host.Connection() || !host.HasCompany() || !host.IsLoggedIn())
        return false;
    if (host.CurrentCompany().Kind != ckBusiness)
        return false;
    const TUser& user = host.CurrentUser();
    return user.HasPermission(kFixedAssets, upView) || user.HasPermission(kZusDeclarations, upView);
}

// Works on the state kept by ReadDeMinimisMainState and reads nothing itself. With no notices it
// stays silent, even if RemindersText holds other things to do.
void RemindNotices(TMainHost& host, TMainRegistry* registry)
{
    const TDeMinimisMainState& state = DeMinimisMainState(host);
    if (state.Notices == 0)
        return;
    const QString question =
        Format("Rejestr pomocy de minimis firmy %s:", host.CurrentCompany().ShortName) + QStringLiteral("\r\n\r\n")
        + state.RemindersText + QStringLiteral("\r\n\r\n") + QStringLiteral("Po powiadomieniu urzędu zaznacz to w pozycji ")
        + QStringLiteral("pomocy („Urząd powiadomiony o anulowaniu”). Otworzyć rejestr pomocy de minimis?");
    // Opening goes through the command road and not straight to OpenRegister, so the register is
    // opened as the registered command.
    if (AskConfirmation(question, QStringLiteral("Przypomnienie de minimis"), true, QStringLiteral("Otwórz rejestr")))
        TMainCommandRoad::Run(host, registry->Commands, kCommandId);
}

// Prepares the repositories and shows the register modally. The order matters: the aid tables are
// created first, then the holidays are entered, and only then does the window read its list.
void OpenRegister(TMainCommandContext& context)
{
    TMainHost& host = context.Host;
    TDbConnection* connection = host.Connection();
    if (!connection)
        return;
    const TUser& user = host.CurrentUser();
    const TCompany company = host.CurrentCompany();
    // Add or edit rights in either area are enough to change the register.
    const bool canEdit = MayAddOrEdit(user, kZusDeclarations) || MayAddOrEdit(user, kFixedAssets);
    TDeMinimisRepository aids(connection);
    aids.CreateSchema();
    const TEuroRateFunc euroRate = DeMinimisEuroRate(host);
    {
        // The inner block ends the wait cursor before the modal window opens.
        const masterdata::TWaitCursor cursor;
        ImportDeMinimisHolidays(host, aids);
    }
    // Stays empty unless the company is a business and the user may view fixed assets. The
    // register window then gets a null pointer and hides its button for one-off depreciation.
    std::unique_ptr<TFixedAssetRepository> assets;
    if (company.Kind == ckBusiness && user.HasPermission(kFixedAssets, upView)) {
        assets = std::make_unique<TFixedAssetRepository>(connection);
        if (TAppSession* session = host.Session())
            ConfigureFixedAssetRepository(*session, *assets);
        assets->CreateSchema();
    }
    // Both repositories are locals passed as plain pointers. That holds because Execute returns
    // only after the window is closed.
    TfrmDeMinimis::Execute(&aids, assets.get(), company, user.Login, canEdit, euroRate, QString(), host.HostWindow());
}

} // namespace

const TDeMinimisMainState& DeMinimisMainState(const TMainHost& host)
{
    // Shared empty state for a host without an entry. Looking up with find keeps this function
    // from adding one, as the map's [] would.
    static const TDeMinimisMainState none;
    const auto it = States().find(&host);
    return it == States().end() ? none : it->second;
}

QString ReadDeMinimisMainState(TMainHost& host)
{
    TDeMinimisMainState& state = States()[&host];
    // Cleared before anything can return early or raise, so the state of a previous company is not
    // left behind.
    state = TDeMinimisMainState();
    if (!WatchesRegister(host))
        return {};
    TDbConnection& connection = *host.Connection();
    TDeMinimisRepository repository(&connection);
    // Runs ahead of reading the aids, so that holidays entered now already count in the texts.
    ImportDeMinimisHolidays(host, repository);
    // Reading the texts makes no tables: a company that never opened the register has none.
    if (!TableExists(connection, QStringLiteral("pomoc_de_minimis")))
        return {};
    const TDeMinimisReminders reminders =
        TDeMinimisRules::Reminders(repository.GetAids(host.CurrentCompany().Id), Clock::Today());
    TDeMinimisMainState read;
    read.Status = reminders.StatusText();
    read.RemindersText = reminders.Text;
    read.Notices = reminders.NoticeCount;
    // The entry is looked up again by its key instead of being written through the reference taken
    // above, so the result does not depend on that reference still being valid after the calls in
    // between.
    States()[&host] = read;
    return read.Status;
}

TEuroRateFunc DeMinimisEuroRate(TMainHost& host)
{
    TAppSession* session = host.Session();
    // An empty function tells the register that there is no source of rates; its window tests for
    // that before calling.
    if (!session || !session->Service<TExchangeRateService>())
        return {};
    // The session's service is looked up at each call: the session may be
    // prepared again while the register is open.
    TMainHost* hostPtr = &host;
    // Captures the plain host pointer, so the host must outlive the returned function. An answer
    // of 0 means that no rate is known: no service, an invalid day, a failed lookup or a rate that
    // is not positive.
    return [hostPtr](const QDate& day) -> double {
        TAppSession* current = hostPtr->Session();
        TExchangeRateService* service = current ? current->Service<TExchangeRateService>() : nullptr;
        if (!service || !day.isValid())
            return 0;
        // The table of the day itself, or of the last working day before it.
        TExchangeRate rate;
        QString error;
        // The service looks for the day before the one it is given, so one day is added. For a
        // Wednesday it is asked about Thursday, which lets Wednesday's own table count.
        if (!service->TryGetPreviousDayRate(QStringLiteral("EUR"), day.addDays(1), rate, error))
            return 0;
        return rate.Rate > 0 ? rate.Rate : 0;
    };
}

void ImportDeMinimisHolidays(TMainHost& host, TDeMinimisRepository& repository)
{
    const auto& import = Provider<DeMinimisHolidayImportProvider>();
    if (!import || !host.Connection() || !host.HasCompany())
        return;
    // Failures derived from std::exception end here as a log entry, because the register and the
    // status text can still be shown with the aids already stored.
    try {
        import(*host.Connection(), repository, host.CurrentCompany().Id, host.CurrentUser().Login);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Rejestr pomocy de minimis - wakacje składkowe z deklaracji ZUS: ")
                   + ExceptionText(e));
    }
}

TMainCommand MakeDeMinimisCommand()
{
    TMainCommand command = MainCommandTemplate(kCommandId);
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Rejestr pomocy de minimis firmy: wakacje składkowe (ZUS), jednorazowa amortyzacja "
                                  "i inna pomoc; limit 300 000 euro w 3 latach, wniosek o zaświadczenie i formularz "
                                  "informacji");
    command.Title = QStringLiteral("Pomoc de minimis");
    command.Condition = BooksModeCondition(&TMainBooksMode::OwnerZus);
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - rejestr pomocy de minimis dotyczy wybranej firmy.");
    // The notice is sent after OpenRegister returns, that is after the modal window has closed,
    // and also when it returned early without a connection.
    command.Execute = [](TMainCommandContext& context) {
        OpenRegister(context);
        // The register changes nothing in the main window but its texts,
        // which the main window reads again at this notice.
        context.Host.SessionViewChanged(kStatusSlot);
    };
    return command;
}

void RegisterDeMinimisMainWindowParts(TMainRegistry& registry)
{
    // The reminder keeps this pointer to find the commands when it runs, so the registry has to
    // stay at the same address.
    TMainRegistry* registryPtr = &registry;
    registry.Commands.Add(MakeDeMinimisCommand());

    // Read with the session and after a change of company.
    TMainStatusProvider status;
    // Must be the same name that the command passes to SessionViewChanged; otherwise closing the
    // register would not refresh this text.
    status.Slot = kStatusSlot;
    status.When = srSession;
    status.Read = &ReadDeMinimisMainState;
    status.What = QStringLiteral("przypomnień rejestru pomocy de minimis");
    registry.Status.Add(status);

    TMainReminder reminder;
    reminder.Slot = QStringLiteral("DeMinimis");
    reminder.Name = QStringLiteral("Przypomnienie de minimis");
    reminder.NeedsCompany = true;
    reminder.Run = [registryPtr](TMainHost& host) { RemindNotices(host, registryPtr); };
    reminder.LogPrefix = QStringLiteral("Przypomnienie de minimis: ");
    registry.Reminders.Add(reminder);

    TMainHook states;
    states.Name = QStringLiteral("DeMinimisState");
    // Drops the states of every host at once. A reference obtained from DeMinimisMainState must
    // not be kept across this call.
    states.Clear = [] { States().clear(); };
    registry.Hooks.Add(states);
}

} // namespace vendaro
