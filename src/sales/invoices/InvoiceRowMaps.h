#pragma once
// The invoice's tables declared once against its records: the header, the
// lines, the parties and the other child tables, written and read through the
// same declarations by the repository's units.
#include "core/db/RowMap.h"
#include "sales/invoices/Invoice.h"

namespace vendaro::invoicemaps {

// An invoice in złoty (no code counts as PLN): its VAT in złoty is no separate amount.
bool IsPln(const QString& currency);

// faktura (and faktura_rob); the caller binds id_firma.
const TRowMap<TInvoice>& Header();
// faktura_wiersz; wartosc_brutto may be NULL only in net mode, which the
// invoice knows: the caller binds it again through BindLineGross.
const TRowMap<TInvoiceLine>& Line();
void BindLineGross(TDbQuery& query, const TInvoiceLine& line, TInvoiceCalculation calculation);
// faktura_zamowienie_wiersz: the order's lines, fewer columns than an invoice line.
const TRowMap<TInvoiceLine>& OrderLine();
// faktura_podsumowanie; kategoria is read by the caller (unknown codes are
// skipped); podatek_pln may be NULL only for a PLN invoice: BindSummaryVatPln.
const TRowMap<TInvoiceSummaryItem>& Summary();
void BindSummaryVatPln(TDbQuery& query, const TInvoiceSummaryItem& item, bool pln);
// faktura_podmiot; the caller binds id_faktura, kolejnosc, jst and gv and reads id.
const TRowMap<TInvoicePartyEntry>& Party();
// The columns of a party's identity and addresses, id_nabywcy to
// numer_klienta, which the pro forma's party table keeps alike.
void AddPartyIdentityColumns(TRowMap<TInvoicePartyEntry>& m);
// faktura_podmiot_kontakt; the caller binds id_faktura_podmiot and kolejnosc.
const TRowMap<TPartyContact>& Contact();
// The other child tables; the caller binds id_faktura and kolejnosc.
const TRowMap<TInvoiceCorrectedRef>& Corrected();
const TRowMap<TInvoiceAdvanceRef>& Advance();
const TRowMap<TInvoiceAdvancePayment>& AdvancePayment();
const TRowMap<TInvoiceDocumentRef>& Document();
const TRowMap<TInvoiceDescription>& Description();
const TRowMap<TInvoiceSettlementItem>& Settlement();
const TRowMap<TInvoicePaymentTerm>& PaymentTerm();
const TRowMap<TInvoicePayment>& Payment();
const TRowMap<TInvoiceBankAccount>& BankAccount();
const TRowMap<TInvoiceNewVehicle>& NewVehicle();
// faktura_wplata: the payments received after issue.
const TRowMap<TInvoiceReceivedPayment>& ReceivedPayment();
// faktura_seria (read; the series is saved by its own statements).
const TRowMap<TInvoiceSeries>& Series();
// faktura_ksef as the invoice shows it (read only here; the KSeF stores write it).
const TRowMap<TInvoiceKsefInfo>& KsefInfo();

} // namespace vendaro::invoicemaps
