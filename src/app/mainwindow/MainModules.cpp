// The one list of what the modules plug into the main window. A module that
// brings commands, status texts, reminders, timer jobs or hook slots adds its
// registration function here, in the order of the ribbon.
#include "app/mainwindow/MainAdminCommands.h"
#include "app/mainwindow/MainRegistry.h"

namespace vendaro {

void RegisterMainWindowParts(TMainRegistry& registry)
{
    RegisterMainAdministration(registry);
}

} // namespace vendaro
