/*
 * Gives pro forma tests a repository built over the fixture's invoice repository, plus helpers
 * that build, save and count documents, so a test can go from a valid pro forma to its stored id
 * in one call.
 */
#pragma once
// The invoice test database with the company's pro forma repository and a
// pro forma that passes every check.
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/proforma/ProformaRepository.h"

namespace vendaro::test {

class ProformaDbTest : public InvoiceDbTest {
protected:
    void SetUp() override
    {
        InvoiceDbTest::SetUp();
        FProformas = std::make_unique<TProformaRepository>(FRepository.get());
    }
    void TearDown() override
    {
        // FProformas holds a raw pointer obtained from FRepository, so it goes before the base
        // class tears down.
        FProformas.reset();
        InvoiceDbTest::TearDown();
    }

    TProformaRepository& Proformas() { return *FProformas; }

    TInvoice Proforma(const QDate& issueDate = QDate(2026, 3, 5))
    {
        TInvoice p = NewInvoice(FCompanyId, ikVat, issueDate);
        p.SaleDate = issueDate;
        p.SetParty(ipkBuyer, Buyer());
        p.Lines.append(SaleLine(1, "Usługa serwisowa", 2, 100));
        p.PaymentForm = pfTransfer;
        return p;
    }
    // The argument is a copy: the id that Save assigns reaches the caller only through the return
    // value.
    int Saved(TInvoice p)
    {
        Proformas().Save(p, S("anna"));
        return p.Id;
    }
    int Saved() { return Saved(Proforma()); }
    int Count(const QString& sql) { return Text(Conn(), sql).toInt(); }

    std::unique_ptr<TProformaRepository> FProformas;
};

} // namespace vendaro::test
