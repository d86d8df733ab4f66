/*
 * Keeps the last ZAW-NR findings per main window and shows them in two places: a status text and a
 * question to the user. ReadBankZawNrMainState collects the notices, stores them in the States map
 * under the host and answers the status text. RemindZawNr reads nothing from the database itself;
 * it uses the stored state, so it stays silent until a status read has run for that host. The
 * registration puts the status provider, the reminder and the hook that empties the map into the
 * main window's registry.
 */
#include "windows/statements/BankZawNrReminder.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankZawNr.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "windows/statements/BankStatementCommand.h"

#include <map>

namespace vendaro {

namespace {

const QString kSlot = QStringLiteral("ZawNr");
const QString kSettlements = QStringLiteral("SETTLEMENTS");
// Notices are due 7 days after the transfer; 45 days back is more than enough.
constexpr int kDaysBack = 45;

// The map is built at first use and keyed by the host's address. Entries are added or overwritten
// by ReadBankZawNrMainState and removed by the registered Clear hook.
std::map<const TMainHost*, TBankZawNrMainState>& States()
{
    static std::map<const TMainHost*, TBankZawNrMainState> states;
    return states;
}

bool WatchesNotices(TMainHost& host)
{
    // The order matters: the connection and the current user are used further down, after this
    // line has made sure that they are there.
    if (!host.IsConnected() || !host.Connection() || !host.HasCompany() || !host.IsLoggedIn())
        return false;
    if (!host.CurrentUser().HasPermission(kSettlements, upView))
        return false;
    // Reading makes no tables: a company that never imported a statement has none.
    return TableExists(*host.Connection(), QStringLiteral("wyciag_operacja"));
}

void RemindZawNr(TMainHost& host)
{
    const TBankZawNrMainState& state = BankZawNrMainState(host);
    // Text is stored whatever Urgent is, so this count alone decides whether the user is asked.
    if (state.Urgent <= 0)
        return;
    const QString question =
        Format("Firma %s zapłaciła na rachunek spoza białej listy - termin zawiadomienia ZAW-NR mija:",
               host.CurrentCompany().ShortName)
        + QStringLiteral("\r\n\r\n") + state.Text + QStringLiteral("\r\n\r\n")
        + QStringLiteral("ZAW-NR składa się w urzędzie skarbowym w 7 dni od zlecenia przelewu (np. przez e-Urząd "
                         "Skarbowy); termin nie ")
        + QStringLiteral("podlega przywróceniu. Bez zawiadomienia wydatek nie jest kosztem, a firma odpowiada "
                         "solidarnie za VAT dostawcy. ")
        + QStringLiteral("Otworzyć wyciąg bankowy (dane do ZAW-NR, zapis złożenia)?");
    if (AskConfirmation(question, QStringLiteral("Przypomnienie ZAW-NR"), true, QStringLiteral("Otwórz wyciąg")))
        ShowBankStatement(host, true);
}

} // namespace

const TBankZawNrMainState& BankZawNrMainState(const TMainHost& host)
{
    // A host that was never read gets this shared empty state, so the caller always has a valid
    // reference and the lookup adds no entry to the map.
    static const TBankZawNrMainState none;
    const auto it = States().find(&host);
    return it == States().end() ? none : it->second;
}

QString ReadBankZawNrMainState(TMainHost& host)
{
    // Emptied before anything can return or throw, so a company without statements or a failed
    // read does not keep the former company's notices.
    States()[&host] = TBankZawNrMainState();
    if (!WatchesNotices(host))
        return {};
    TBankStatementRepository statements(host.Connection(), host.CurrentCompany().Id);
    // Comes after WatchesNotices has found the operations table, so reading a database without
    // statements does not create any.
    statements.CreateSchema();
    const QDate today = Clock::Today();
    // With today as 20 March of a common year the operations are taken from 3 February on. The
    // same date serves the collecting and the texts, so a read around midnight does not mix two
    // days.
    const TBankZawNrReminders reminders =
        CollectBankZawNrReminders(statements.OperationsSince(today.addDays(-kDaysBack)), today);
    TBankZawNrMainState read;
    read.Status = reminders.StatusText();
    read.Text = reminders.Text(today);
    read.Urgent = reminders.Urgent;
    // Stored when all three fields are ready; an exception in building the texts leaves the empty
    // state set above.
    States()[&host] = read;
    return read.Status;
}

void RegisterBankZawNrMainWindowParts(TMainRegistry& registry)
{
    // Read with the session and after a change of company; the statement
    // command reads it again when its window closes.
    TMainStatusProvider status;
    status.Slot = kSlot;
    status.When = srSession;
    status.Read = &ReadBankZawNrMainState;
    status.What = QStringLiteral("przypomnień ZAW-NR");
    registry.Status.Add(status);

    TMainReminder reminder;
    reminder.Slot = kSlot;
    reminder.Name = QStringLiteral("Przypomnienie ZAW-NR");
    reminder.NeedsCompany = true;
    // The same function code and level as in WatchesNotices, so the reminder and the status read
    // ask for the same right.
    reminder.FunctionCode = kSettlements;
    reminder.Level = upView;
    reminder.Run = &RemindZawNr;
    reminder.LogPrefix = QStringLiteral("Przypomnienie ZAW-NR: ");
    registry.Reminders.Add(reminder);

    TMainHook states;
    states.Name = QStringLiteral("BankZawNrState");
    // Drops the states of all hosts at once, not just of one window.
    states.Clear = [] { States().clear(); };
    registry.Hooks.Add(states);
}

} // namespace vendaro
