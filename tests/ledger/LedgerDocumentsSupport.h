/*
 * Stores one sale or one goods purchase per call through the repository passed in, then records
 * payments against the id returned. No state is kept here and no schema is created, so the tables
 * must exist before the first call. A sale is saved first and then marked as issued by a direct
 * update, so the connection and the sales repository must work on the same database.
 */
#pragma once
// Sales and purchase documents for the ledger's tests on a real database: an
// issued sale of 1 000,00 net and 230,00 VAT, a goods purchase of 500,00 net
// and 115,00 VAT, and their payments.
#include "ledger/LedgerTestSupport.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro::test {

inline int AddIssuedSale(TDbConnection& connection, TInvoiceRepository& invoices, int companyId, const QString& number,
                         const QDate& issued, const QString& buyerName = U("Hurtownia Zbożex"), bool receipt = false)
{
    TInvoice inv = NewInvoice(companyId, ikVat, issued);
    inv.SaleDate = issued;
    TInvoiceParty buyer;
    buyer.TaxIdType = tiNip;
    buyer.TaxId = U(" 5260250995 ");
    buyer.TaxIdCountry = U("PL");
    buyer.Name = buyerName;
    buyer.Address.CountryCode = U("PL");
    buyer.Address.Line1 = U("ul. Długa 5");
    buyer.Address.Line2 = U("30-001 Kraków");
    inv.SetParty(ipkBuyer, buyer);
    TInvoiceLine line;
    line.LineNo = 1;
    line.Name = U("Usługa");
    line.UnitName = U("szt.");
    line.Quantity = 1;
    line.NetPrice = 1000;
    line.VatRate = U("23");
    inv.Lines << line;
    inv.PaymentForm = pfTransfer;
    invoices.Save(inv, U("anna"));
    // Save has to come first, because the update finds the row by inv.Id. It writes the state, the
    // number and the receipt flag past the repository, so inv in memory no longer matches the row;
    // use the returned id to read it again.
    connection.ExecDirect(U("UPDATE faktura SET stan = 2, numer = '%1', faktura_do_paragonu = %2 WHERE id = %3")
                              .arg(number)
                              .arg(receipt ? 1 : 0)
                              .arg(inv.Id));
    return inv.Id;
}

// The amount is parsed from text. For the sale above, "1230.00" pays it in full: 1000 net plus 23%
// VAT.
inline void ReceiveSalePayment(TInvoiceRepository& invoices, int invoiceId, const QDate& day, const char* amount)
{
    TInvoiceReceivedPayment p;
    p.InvoiceId = invoiceId;
    p.PaymentDate = day;
    p.Amount = M(amount);
    invoices.RegisterPayment(p, U("anna"));
}

inline int AddGoodsPurchase(TPurchaseRepository& purchases, int companyId, const QString& number, const QDate& issued)
{
    TPurchaseInvoice purchase = NewPurchaseInvoice(companyId, issued);
    purchase.Number = number;
    purchase.SupplierName = U("Hurtownia Budmat");
    purchase.SupplierTaxId = U("7740001454");
    // Net and VAT are both given, not calculated here, and must agree with the rate: 500.00 × 23%
    // = 115.00.
    TPurchaseLine line = NewPurchaseLine(U("Cement"), U("23"), M("500.00"), M("115.00"), pluGoods);
    line.CostKind = pckGoods;
    purchase.Lines << line;
    purchases.Save(purchase, U("anna"));
    return purchase.Id;
}

// The id of the stored payment is not handed back.
inline void PayPurchase(TPurchaseRepository& purchases, int purchaseId, const QDate& day, const char* amount)
{
    TPurchasePayment p;
    p.PurchaseId = purchaseId;
    p.PaymentDate = day;
    p.Amount = M(amount);
    p.PaymentForm = pfTransfer;
    purchases.AddPayment(p, U("anna"));
}

} // namespace vendaro::test
