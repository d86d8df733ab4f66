#pragma once
// The one ordered list of the program's areas: each area's registration
// function (its migrations, main-window parts, the start's windows and its
// session services), called in the order of the ribbon and of the start. The
// order of the list is also the order in which the areas' tables are created
// on a new database: the migrator's own "Log" first, then the program
// parameters, users, companies, drafts and schemas.
#include "ui/main/AppAreas.h"

#include <QList>

namespace vendaro {

// The program's areas, in their order.
const QList<TAppAreaRegistration>& AppAreaList();

// Registers the areas of the list anew: the areas' parts are gathered again,
// their slots filled again; migrations already registered stay as they are.
void RegisterAppAreas(const QList<TAppAreaRegistration>& areas);
// The same with the program's list.
void RegisterAppModules();
// What the areas registered; the program's list is registered on first use.
const TAppAreas& AppAreas();

// The main-window parts of every area, in the order of the list: the main
// window's registration.
void RegisterMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
