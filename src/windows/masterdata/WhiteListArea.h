#pragma once
// The VAT white-list area: the tables of the flat files, checks and download
// runs; the session's white-list service over its repository; and the
// command "Biała lista" that opens the white-list window as a tab.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterWhiteListArea(TAppAreas& areas);
void RegisterWhiteListCommands(TMainRegistry& registry);
// Builds the session's repository and service when they are missing. The data
// folder comes from the white-list settings (empty: the default folder).
void PrepareWhiteListSession(TAppSession& session, TDbConnection& connection, const QString& dataDir = {});

} // namespace vendaro
