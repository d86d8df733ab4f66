#pragma once
// What the owners module registers when the program starts.

namespace vendaro {

// The migration steps of "Wlasciciele" (after "Firmy") and the built-in code
// list of tax offices among the built-in schemas. Safe to call more than once.
void RegisterOwnersModule();

} // namespace vendaro
