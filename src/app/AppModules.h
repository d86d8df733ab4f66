#pragma once
// The one list of the program's modules: every module's registration
// function, called once, in a fixed order. The order is the order in which the
// modules' tables are created on a new database: the migrator's own "Log"
// first, then the program parameters, users, companies, drafts and schemas.

namespace vendaro {

// Registers every module (a second call registers nothing again) and puts
// the windows that the start opens into its slots.
void RegisterAppModules();

} // namespace vendaro
