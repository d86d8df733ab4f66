#pragma once
// Everything the modules plug into the main window, gathered in one object
// that the window fills when it is created: commands, status texts,
// reminders, timer jobs and hook slots. The areas of the program fill it
// through their registrations (AppAreas.h), called in the fixed order of the
// program's list; there is no registration by static initialisers.
#include "ui/main/MainCommands.h"
#include "ui/main/MainHooks.h"
#include "ui/main/MainJobs.h"
#include "ui/main/MainReminders.h"
#include "ui/main/MainStatusTexts.h"

#include <functional>

namespace vendaro {

struct TMainRegistry {
    TMainCommandRegistry Commands;
    TMainStatusTexts Status;
    TMainReminderSeries Reminders;
    TMainJobs Jobs;
    TMainHooks Hooks;
};

using TMainRegistration = std::function<void(TMainRegistry&)>;

} // namespace vendaro
