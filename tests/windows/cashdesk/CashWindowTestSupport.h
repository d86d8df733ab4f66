#pragma once
// The cash windows' tests: the cash store's database with a desk, issued
// sales invoices to settle, contractors, and a company record for captions.
#include "finance/cashdesk/CashDeskTestSupport.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/windows/WindowTestSupport.h"

#include <QCoreApplication>

// Texts in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {

class CashWindowTest : public CashDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        CashDbTest::SetUp();
        Store().Invoices().EnsureDefaultSeries();
        FDesk = SavedDesk();
        FCompany.Id = FCompanyId;
        FCompany.ShortName = S("Firma testowa");
        FCompany.Name = S("Firma testowa Sp. z o.o.");
        FCompany.Nip = S("5261040828");
        FContractors = std::make_unique<TContractorRepository>(Conn(), FCompanyId);
    }

    static TCashDeskAccess Access(bool all = true)
    {
        TCashDeskAccess access;
        access.UserName = S("jkowalski");
        if (all)
            access.Permissions = TUserPermissions{upView, upAdd, upEdit, upDelete, upPrint};
        else
            access.Permissions = TUserPermissions{upView};
        return access;
    }

    int Contractor(const char* name)
    {
        Conn().ExecDirect(S("INSERT INTO kontrahent (nazwa_skrocona, nazwa, identyfikator_podatkowy, id_firma) VALUES "
                            "('%1', '%1', '', %2)")
                              .arg(S(name))
                              .arg(FCompanyId));
        return Text(Conn(), S("SELECT MAX(id) FROM kontrahent")).toInt();
    }

    // An issued cash sales invoice of `net` plus 23 % VAT; its number through `number`.
    int Sale(double net, QString* number = nullptr, int contractorId = 0)
    {
        TInvoice inv = NewInvoice(FCompanyId, ikVat, QDate(2025, 3, 5));
        inv.ContractorId = contractorId;
        inv.SaleDate = inv.IssueDate;
        TInvoiceParty buyer = Buyer();
        buyer.ContractorId = contractorId;
        inv.SetParty(ipkBuyer, buyer);
        inv.Lines.append(SaleLine(1, "Usługa serwisowa", 1, net));
        inv.PaymentForm = pfCash;
        Store().Invoices().Save(inv, S("anna"));
        Store().Invoices().Issue(inv.Id, S("anna"));
        if (number)
            *number = Store().Invoices().Load(inv.Id).Number;
        return inv.Id;
    }

    // A sale of `net` + 23 % overpaid by cash received elsewhere, so that a KW may refund the excess.
    int OverpaidSale(double net, const char* paid, QString* number = nullptr)
    {
        const int id = Sale(net, number);
        Conn().ExecDirect(S("INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota) VALUES (%1, "
                            "'2025-03-06 00:00:00.000', %2)")
                              .arg(id)
                              .arg(S(paid)));
        return id;
    }

    // A stored KP or KW moving cash between the desk and the bank (or the party named).
    TCashDocument SavedTransfer(const TCashDesk& desk, TCashDocumentKind kind, const QDate& day, const char* amount,
                                const char* party = "Bank", const char* title = "")
    {
        TCashDocument document = TCashDocument::New(desk, kind, day);
        document.Amount = M(amount);
        document.Category = ccOwnTransfer;
        document.ContractorName = S(party);
        document.Title = S(title);
        Store().SaveDocument(document, S("jkowalski"));
        return document;
    }

    TCashDocument NewDocument(TCashDocumentKind kind = cdkReceipt)
    {
        return TCashDocument::New(FDesk, kind, QDate(2025, 3, 20));
    }

    TCashDesk FDesk;
    TCompany FCompany;
    std::unique_ptr<TContractorRepository> FContractors;
};

} // namespace vendaro::test
