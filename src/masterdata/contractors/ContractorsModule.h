#pragma once
// What the contractors module registers when the program starts.

namespace vendaro {

// The migration steps of "Kontrahenci" and "HistoriaKontrahentow" (run by the
// start-up migration, after "Firmy") and of "SprawdzeniaVat" (deferred: the
// check log creates its table on first use). Safe to call more than once.
void RegisterContractorsModule();

} // namespace vendaro
