#pragma once
// What the users module registers when the program starts.

namespace vendaro {

// The migration steps of "Uzytkownicy" and "UzytkownicySesje". The rights
// catalogue is filled separately, first of all (RegisterAppFunctionCatalogue).
void RegisterUsersModule();

} // namespace vendaro
