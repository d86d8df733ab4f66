#pragma once
// Sales and purchase invoices for the ledger's tests, stored through their
// own repositories on the test's database: an issued sale of 1 000,00 net
// and 230,00 VAT, an approved purchase of 500,00 net and 115,00 VAT, and
// their payments.
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <memory>

namespace vendaro::test {

// The company's one owner, "Jan Kowalski" with all the shares, taxed on the
// scale in the years given (KPiR years); the owner's id.
inline int AddScaleOwner(TLedgerRepository& ledger, int companyId, int firstYear, int lastYear)
{
    TOwner owner = TOwner::Make(companyId, M("100"));
    owner.FirstName = U("Jan");
    owner.LastName = U("Kowalski");
    ledger.Owners().Save(owner);
    for (int year = firstYear; year <= lastYear; ++year) {
        TPitSettings s = NewPitSettings(companyId, owner.Id, year);
        s.TaxForm = tfScale;
        s.FirstRevenueDate = QDate(year, 1, 2);
        ledger.TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    }
    return owner.Id;
}

class TLedgerDocuments {
public:
    TLedgerDocuments(TDbConnection& connection, int companyId)
        : Connection(connection), CompanyId(companyId),
          Invoices(std::make_unique<TInvoiceRepository>(&connection, companyId)),
          Purchases(std::make_unique<TPurchaseRepository>(&connection, companyId))
    {
        Invoices->CreateSchema();
        Invoices->EnsureDefaultSeries();
        Purchases->CreateSchema();
    }

    // An issued sale to a business; the sale day is the issue day unless given.
    int AddSale(const char* number, const QDate& issued, const char* buyerName = "Hurtownia Zbożex",
                const QDate& saleDay = QDate())
    {
        TInvoice inv = NewInvoice(CompanyId, ikVat, issued);
        inv.SaleDate = saleDay.isValid() ? saleDay : issued;
        TInvoiceParty buyer;
        buyer.TaxIdType = tiNip;
        buyer.TaxId = U(" 5260250995 ");
        buyer.TaxIdCountry = U("PL");
        buyer.Name = U(buyerName);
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
        Invoices->Save(inv, U("anna"));
        Connection.ExecDirect(U("UPDATE faktura SET stan = 2, numer = '%1' WHERE id = %2").arg(U(number)).arg(inv.Id));
        return inv.Id;
    }
    void Receive(int invoiceId, const QDate& day, const char* amount)
    {
        TInvoiceReceivedPayment p;
        p.InvoiceId = invoiceId;
        p.PaymentDate = day;
        p.Amount = M(amount);
        Invoices->RegisterPayment(p, U("anna"));
    }
    // An approved purchase of goods from a supplier with the tax id given.
    TPurchaseInvoice NewPurchase(const char* number, const QDate& issued, const char* net = "500.00",
                                 const char* vat = "115.00")
    {
        TPurchaseInvoice purchase = NewPurchaseInvoice(CompanyId, issued);
        purchase.Number = U(number);
        purchase.SupplierName = U("Hurtownia Budmat");
        purchase.SupplierTaxId = U("7740001454");
        TPurchaseLine line = NewPurchaseLine(U("Cement"), U("23"), M(net), M(vat), pluGoods);
        line.CostKind = pckGoods;
        purchase.Lines << line;
        return purchase;
    }
    int AddPurchase(const char* number, const QDate& issued)
    {
        TPurchaseInvoice purchase = NewPurchase(number, issued);
        Purchases->Save(purchase, U("anna"));
        return purchase.Id;
    }
    int Pay(int purchaseId, const QDate& day, const char* amount)
    {
        TPurchasePayment p;
        p.PurchaseId = purchaseId;
        p.PaymentDate = day;
        p.Amount = M(amount);
        p.PaymentForm = pfTransfer;
        Purchases->AddPayment(p, U("anna"));
        return p.Id;
    }

    TDbConnection& Connection;
    const int CompanyId;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
};

} // namespace vendaro::test
