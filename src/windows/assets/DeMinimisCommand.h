#pragma once
// The de minimis parts of the main window: the command "Pomoc de minimis"
// (the register, modal), the register's status text and reminder for the
// chosen company, and the euro rate the register takes from the session's
// exchange rates.
#include "assets/DeMinimis.h"
#include "core/Providers.h"
#include "ui/main/MainCommands.h"

#include <functional>

namespace vendaro {

class TDbConnection;
class TDeMinimisRepository;
struct TMainRegistry;

// Enters the owners' contribution holidays of their ZUS declarations into the
// register of the company (the login is stored with new aids). Filled by the
// owners' ZUS declarations module; while it is empty the step is skipped.
using TDeMinimisHolidayImportFunc = std::function<void(TDbConnection& connection, TDeMinimisRepository& aids,
                                                       int companyId, const QString& login)>;
using DeMinimisHolidayImportProvider = TProviderKey<TDeMinimisHolidayImportFunc, "DeMinimisHolidayImport">;

// What the main window knows of the chosen company's register.
struct TDeMinimisMainState {
    QString Status;        // the status-bar text
    QString RemindersText; // the to-do list
    int Notices = 0;       // cancelled aids whose office must be told
};

// The state read last for the host (empty before the first read).
const TDeMinimisMainState& DeMinimisMainState(const TMainHost& host);
// Reads the state again (a business company and a user with view on the
// fixed assets or the ZUS declarations only) and answers the status text.
// The contribution holidays are brought in first. Failures raise; the
// status text's reader logs them.
QString ReadDeMinimisMainState(TMainHost& host);

// The central bank's average EUR rate (table A) of the day, or of the last
// working day before it; 0 when none is known. Empty when the session has no
// exchange-rate service.
TEuroRateFunc DeMinimisEuroRate(TMainHost& host);

// The contribution holidays into the register through the slot; a failure
// is a warning in the log and the caller goes on.
void ImportDeMinimisHolidays(TMainHost& host, TDeMinimisRepository& repository);

// "Pomoc de minimis"; afterwards the session view hears "DeMinimis", so that
// the main window reads the register's status text again.
TMainCommand MakeDeMinimisCommand();
void RegisterDeMinimisMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
