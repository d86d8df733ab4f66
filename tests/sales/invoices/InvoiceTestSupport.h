/*
 * Builds the ground that invoice tests stand on: small helpers turn literals into text, money,
 * parties and lines, and a fixture joins them to a temporary database. OpenInvoices has to run
 * first, because the company id that Draft uses and the repository behind Repo exist only after
 * it. SavedDraft and IssuedInvoice then take a draft through Save and Issue and hand back its id.
 * InvoiceDbTest ties this to GoogleTest under a fixed clock.
 */
#pragma once
// A migrated database with one company, its invoice repository and default
// series, and a draft invoice that passes every check.
#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

// Decodes UTF-8 so that Polish letters in the literals survive; M below can use Latin-1 because
// amounts are plain digits and signs.
inline QString S(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The first column of the first row as text; "(brak)" without a row, "(null)" for NULL.
inline QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

inline int AddCompany(TDbConnection& c, const char* name, const char* nip)
{
    TCompanyRepository companies(c);
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = S(name);
    company.Name = S(name) + S(" sp. z o.o.");
    company.Nip = S(nip);
    company.AddressLine1 = S("ul. Polna 1");
    company.AddressLine2 = S("00-001 Warszawa");
    company.Bdo = S("000012345");
    companies.Save(company);
    return company.Id;
}

inline TInvoiceParty Buyer(const char* name = "Hurtownia Elektronika Sp. z o.o.", const char* nip = "5260250995")
{
    TInvoiceParty p;
    p.TaxIdType = tiNip;
    p.TaxIdCountry = S("PL");
    p.TaxId = S(nip);
    p.Name = S(name);
    p.Address.CountryCode = S("PL");
    p.Address.Line1 = S("ul. Długa 5");
    p.Address.Line2 = S("30-001 Kraków");
    return p;
}

inline TInvoiceLine SaleLine(int no, const char* name, double quantity, double price, const char* rate = "23")
{
    TInvoiceLine l;
    l.LineNo = no;
    l.Name = S(name);
    l.UnitName = S("szt.");
    l.Quantity = quantity;
    l.NetPrice = price;
    l.VatRate = S(rate);
    return l;
}

// The database every invoice test stands on: one company, its invoice
// repository with the default series, and drafts that pass every check.
class TInvoiceDbFixture {
protected:
    void OpenInvoices()
    {
        FCompanyId = AddCompany(Conn(), "Firma testowa", "5261040828");
        FRepository = std::make_unique<TInvoiceRepository>(&Conn(), FCompanyId);
        // The default series are stored in the invoice tables, so the tables have to exist before
        // the next call.
        FRepository->CreateSchema();
        FRepository->EnsureDefaultSeries();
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
    // Takes a copy, so the id that Save fills in does not reach the caller's invoice and comes
    // back only as the return value.
    int SavedDraft(TInvoice inv)
    {
        Repo().Save(inv, S("anna"));
        return inv.Id;
    }
    int SavedDraft() { return SavedDraft(Draft()); }
    int IssuedInvoice(TInvoice inv)
    {
        const int id = SavedDraft(std::move(inv));
        Repo().Issue(id, S("anna"));
        return id;
    }
    int IssuedInvoice() { return IssuedInvoice(Draft()); }

    TTempDatabase FDb;
    // Declared after FDb, so it is destroyed before the database whose connection it points to.
    std::unique_ptr<TInvoiceRepository> FRepository;
    int FCompanyId = 0;
};

class InvoiceDbTest : public ::testing::Test, public TInvoiceDbFixture {
protected:
    void SetUp() override
    {
        // The same day as Draft's default issue date, so dates from the clock and from the draft
        // agree on every run.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 15, 30, 125)));
        OpenInvoices();
    }
    void TearDown() override
    {
        // Hooks and the fixed clock live outside this object; left in place they would reach the
        // next test in the process.
        ClearProvider<InvoiceStateHookProvider>();
        ClearProvider<InvoiceIssuedHookProvider>();
        Clock::Reset();
    }
};

} // namespace vendaro::test
