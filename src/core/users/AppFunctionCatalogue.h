#pragma once
// The program's content of the rights catalogue: the registrars that the
// start-up calls before anything else, one per module, and the start-up's own
// list. Registration is explicit: nothing here runs before it is called.
#include <QString>

namespace vendaro {

// Fills the catalogue at start-up: the start-up's own functions (each only when
// still missing), then every module registrar with the group caption it shows,
// a module with several functions only when its first key is missing.
void RegisterAppFunctionCatalogue();

// The module registrars. Those of modules with several functions register all
// their keys unconditionally; the cash desk, documents and leave requests test
// their (first) key themselves.
void RegisterProjectAppFunctions(const QString& group);
void RegisterStockAppFunctions(const QString& group);
void RegisterBdoAppFunctions(const QString& group);
void RegisterCivilContractAppFunctions(const QString& group);
void RegisterPayrollAppFunctions(const QString& group);
void RegisterLeaveRequestAppFunctions(const QString& group);
void RegisterWmsAppFunctions(const QString& group);
void RegisterCashAppFunctions(const QString& group);
void RegisterDocumentAppFunctions(const QString& group);
void RegisterBooksAppFunctions(const QString& group);
// The business-trip module registers its three keys itself, the first time it
// checks a user's access, each only when missing, under "Delegacje".
void RegisterBusinessTripAppFunctions();

} // namespace vendaro
