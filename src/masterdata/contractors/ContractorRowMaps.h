#pragma once
// The contractor's tables declared once against its records: the card, its
// bank accounts and its default links to other contractors.
#include "core/db/RowMap.h"
#include "masterdata/company/Contractor.h"

namespace vendaro::contractormaps {

// kontrahent in the order every card query selects it; the caller binds
// id_firma, and reads data_modyfikacji (ReadModified).
const TRowMap<TContractor>& Card();
void ReadModified(const TDbQuery& query, int modified, int created, TContractor& contractor);
// kontrahent_rachunek; the caller binds id_kontrahent and kolejnosc.
const TRowMap<TContractorBankAccount>& BankAccount();
// kontrahent_powiazanie with the linked contractor's columns (read only); the
// caller binds id_kontrahent and kolejnosc.
const TRowMap<TContractorLink>& Link();

} // namespace vendaro::contractormaps
