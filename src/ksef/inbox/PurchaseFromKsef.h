#pragma once
// A purchase to check made from a received FA invoice: header with fallbacks
// to KSeF's metadata, amounts per VAT rate, lines per rate; the vehicle that
// the file and the supplier's earlier purchases point to; the payments that
// the file proves (or a leased vehicle's direct debit).
#include "ksef/client/KsefApi.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/vehicles/Vehicle.h"
#include "sales/invoices/Invoice.h"

namespace vendaro {

class TPurchaseRepository;

inline const QString kKsefPurchaseNote =
    QStringLiteral("Pobrana z KSeF - sprawdź kolumnę KPiR, odliczenie VAT i okres przed zatwierdzeniem.");

bool TryVatSummaryCategory(const QString& rateText, TVatSummaryCategory& category);
QString KsefRateText(const TInvoice& invoice, TVatSummaryCategory category);

TPurchaseInvoice PurchaseFromKsefInvoice(const TInvoice& invoice, const TKsefInvoiceMetadata& metadata, int companyId);
TPurchaseLines PurchaseLinesFromInvoice(const TInvoice& invoice, const TPurchaseInvoice& purchase);
// The lines of a stored purchase from its FA file (the purchase repository's reader).
TPurchaseLines PurchaseLinesFromXml(const QString& xml, const TPurchaseInvoice& purchase);

void SuggestVehicleForPurchase(TPurchaseRepository& purchases, TPurchaseInvoice& purchase, const QString& xml);
TPurchasePayment KsefPurchasePayment(const QDate& date, Money amount, TPaymentForm form, const QString& note,
                                     const TPurchaseInvoice& purchase);
TPurchasePayments PaymentsFromKsefInvoice(const TInvoice& invoice, const TPurchaseInvoice& purchase);
TPurchasePayments PaymentsForPurchase(TPurchaseRepository& purchases, const TInvoice& invoice,
                                      const TPurchaseInvoice& purchase, TVehicles& vehicles, bool& vehiclesLoaded);

} // namespace vendaro
