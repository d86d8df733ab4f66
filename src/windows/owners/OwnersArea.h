#pragma once
// The owners area: the owners' tables, the built-in list of tax offices, and
// the dictionary loaded from the schema store while a main window is open.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterOwnersArea(TAppAreas& areas);
// The main window's part of the owners: the tax-office dictionary of the
// session's schema store, loaded when the window binds the session and again
// when a schema update stored a newer code list.
void RegisterOwnersMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
