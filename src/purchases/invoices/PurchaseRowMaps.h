#pragma once
// The purchase invoice's tables declared once against its records: the header,
// the amounts by rate, the lines with their parts, the payments.
#include "core/db/RowMap.h"
#include "purchases/invoices/Purchase.h"

namespace vendaro::purchasemaps {

// faktura_zakupu with the computed ma_plik, zaplacono and wersja (read only);
// the caller binds id_firma.
const TRowMap<TPurchaseInvoice>& Header();
// faktura_zakupu_kwota; the caller binds id_faktura_zakupu and kolejnosc.
const TRowMap<TPurchaseAmount>& Amount();
// faktura_zakupu_pozycja; the caller binds id_faktura_zakupu. konto_ksiegowe
// comes with a later step: a line without an account leaves it out.
const TRowMap<TPurchaseLine>& Line();
// faktura_zakupu_pozycja_skladnik; the caller binds id_pozycja and kolejnosc.
const TRowMap<TPurchaseLinePart>& LinePart();
// faktura_zakupu_zaplata.
const TRowMap<TPurchasePayment>& Payment();

} // namespace vendaro::purchasemaps
