#pragma once
// Everything the modules plug into the main window, gathered in one object
// that the window fills when it is created: commands, status texts,
// reminders, timer jobs and hook slots. The program fills it through one list
// of registration functions (MainModules.cpp), called in a fixed order; there
// is no registration by static initialisers.
#include "app/mainwindow/MainCommands.h"
#include "app/mainwindow/MainHooks.h"
#include "app/mainwindow/MainJobs.h"
#include "app/mainwindow/MainReminders.h"
#include "app/mainwindow/MainStatusTexts.h"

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

// The program's list: every module's registration function, in order.
void RegisterMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
