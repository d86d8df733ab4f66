#pragma once
// A window test over a real SQLite file: one company, its invoice repository
// with the default series, and helpers that store drafts and issue them.
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/windows/WindowTestSupport.h"

namespace vendaro::test {

class InvoiceWindowTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 15, 30)));
        FCompanyId = AddCompany(Conn(), "Firma testowa", "5261040828");
        FCompany.Id = FCompanyId;
        FCompany.ShortName = S("Firma testowa");
        FCompany.Name = S("Firma testowa sp. z o.o.");
        FCompany.Nip = S("5261040828");
        FRepository = std::make_unique<TInvoiceRepository>(&Conn(), FCompanyId);
        FRepository->CreateSchema();
        FRepository->EnsureDefaultSeries();
    }
    void TearDown() override
    {
        FRepository.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    TDbConnection& Conn() { return FDb.Connection(); }
    TInvoiceRepository& Repo() { return *FRepository; }

    TInvoice Draft(const QDate& issueDate = QDate(2026, 3, 5))
    {
        TInvoice inv = NewInvoice(FCompanyId, ikVat, issueDate);
        inv.SaleDate = issueDate;
        inv.SetParty(ipkBuyer, Buyer());
        inv.Lines.append(SaleLine(1, "Usługa serwisowa", 2, 100));
        inv.PaymentForm = pfCash;
        return inv;
    }
    int SavedDraft(TInvoice inv)
    {
        Repo().Save(inv, S("anna"));
        return inv.Id;
    }
    int IssuedInvoice(TInvoice inv)
    {
        const int id = SavedDraft(std::move(inv));
        Repo().Issue(id, S("anna"));
        return id;
    }
    int IssuedInvoice() { return IssuedInvoice(Draft()); }

    TTempDatabase FDb;
    std::unique_ptr<TInvoiceRepository> FRepository;
    int FCompanyId = 0;
    TCompany FCompany;
};

} // namespace vendaro::test
