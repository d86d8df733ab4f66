#pragma once
// The users area: the tables of user accounts and of their sessions, and the
// session's user repository and program parameters, prepared first of all
// (the program log writes to the database from then on).
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterUsersArea(TAppAreas& areas);

} // namespace vendaro
