// The one list of what the modules plug into the main window. A module that
// brings commands, status texts, reminders, timer jobs or hook slots gets a
// unit of its own beside this one (its commands made from MainCommandTemplate
// with the item ids of the ribbon layout, its reminders in their places of
// the series, its status texts in their places after the company) and adds
// its registration function here, in the order of the ribbon. Nothing
// registers itself: the main window calls this list when it is created.
#include "app/mainwindow/MainAdminCommands.h"
#include "app/mainwindow/MainRegistry.h"

namespace vendaro {

void RegisterMainWindowParts(TMainRegistry& registry)
{
    RegisterMainAdministration(registry);
}

} // namespace vendaro
