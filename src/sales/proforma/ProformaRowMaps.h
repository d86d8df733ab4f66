#pragma once
// The pro forma tables declared once against the invoice records they keep a
// part of: the header, the lines, the parties with their contacts, and the list row.
#include "core/db/RowMap.h"
#include "sales/proforma/Proforma.h"

namespace vendaro::proformamaps {

// faktura_proforma: every column but stan, id_faktura and data_realizacji,
// which the statements set themselves.
const TRowMap<TInvoice>& Header();
// faktura_proforma_wiersz; the caller binds id_faktura_proforma and sets LineNo to the position.
const TRowMap<TInvoiceLine>& Line();
// faktura_proforma_podmiot; the caller binds id_faktura_proforma and kolejnosc.
const TRowMap<TInvoicePartyEntry>& Party();
// faktura_proforma_podmiot_kontakt; the caller binds id_faktura_proforma_podmiot and kolejnosc.
const TRowMap<TPartyContact>& Contact();
// One row of the list query, by the names its SELECT gives.
const TRowMap<TProformaListItem>& ListRow();

// Amounts as the invoice keeps them: exact decimals rounded to the grosz.
void RoundAmounts(TInvoice& proforma);

} // namespace vendaro::proformamaps
