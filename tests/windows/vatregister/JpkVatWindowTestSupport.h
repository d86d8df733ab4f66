/*
 * Builds everything a JPK_VAT window needs before a test opens it. SetUp runs the invoice fixture
 * first, because the service works on that fixture's connection, then registers the schemas and
 * the company data and creates the service's tables. A test then writes what it needs with SetVat
 * and Saved and calls Open last, so the window finds the data when it loads. The window gets a
 * plain pointer to Service and must be gone before TearDown releases it; a local unique_ptr in the
 * test body sees to that.
 */
#pragma once
// The JPK_VAT window on a real SQLite file: the invoice fixture's company,
// its VAT settings from January 2026 (monthly or quarterly, tax office 1471),
// the JPK_VAT service with the official schemas, and register entries of a
// month written through the register.
#include "core/schemas/BuiltInSchemas.h"
#include "core/users/AppFunctionCatalogue.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatSalesTestSupport.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/vatregister/JpkVatForm.h"
#include "support/SchemaSources.h"

#include <QFile>
#include <QFileInfo>
#include <ostream>

// Failures show the texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vendaro::test {

// The window tests run from a folder without the program's schemas: the
// JPK_V7 schema sets come from the source tree, as the program registers them.
inline void RegisterJpkVatSchemasFromSources()
{
    // The static makes the registration run once per process, however many tests call this.
    static const bool done = [] {
        bool all = true;
        // Four sets: versions 2 and 3, each monthly and quarterly. Version 2 covers January 2022
        // to 31 January 2026 and version 3 starts the next day with an open end, so February 2026
        // already uses version 3. The call stands before "&& all", so a failed set does not keep
        // the others from being registered.
        for (int version : {2, 3})
            for (TJpkVatVariant variant : {jvMonthly, jvQuarterly})
                all = RegisterSchemaSetFromSources(JpkVatSchemaPaths(variant, version), JpkVatStructureName(variant),
                                                   JpkVatSystemCode(variant, version),
                                                   version < 3 ? QDate(2022, 1, 1) : QDate(2026, 2, 1),
                                                   version < 3 ? QDate(2026, 1, 31) : QDate())
                      && all;
        return all;
    }();
    // Checked on each call, so a failed registration shows in every test and not just in the
    // first.
    ASSERT_TRUE(done);
}

class JpkVatWindowFixture : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        RegisterAppFunctionCatalogue();
        RegisterJpkVatSchemasFromSources();
        // This registration outlives the fixture object, so TearDown has to take it back.
        RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
        Service = std::make_unique<TJpkVatService>(&Conn());
        Service->CreateSchema();
        Service->SetSchemaCacheDir(SchemaCache.Path());
        User.Id = 1;
        User.Login = S("admin");
        User.IsAdmin = true;
    }
    void TearDown() override
    {
        // The service holds the address of the base fixture's connection and has to go before the
        // base closes down.
        Service.reset();
        UnregisterVatCompanyData();
        InvoiceWindowTest::TearDown();
    }
    // Stores settings valid from 1 January 2026, so an earlier period has none. Without this call
    // the window reports that the settings are missing.
    void SetVat(TVatPeriod period, bool cashMethod = false)
    {
        TTaxSettingsRepository repository(&Conn());
        repository.CreateSchema();
        TVatSettings v = NewVatSettings(FCompanyId, QDate(2026, 1, 1));
        v.Period = period;
        v.Status = vpsActive;
        v.CashMethod = cashMethod;
        v.TaxOfficeCode = S("1471");
        repository.SaveVat(v, NewTaxContext(QDateTime(QDate(2025, 12, 1), QTime(9, 0))));
    }
    // Only builds the entry, dated the 2nd of the month in 2026; pass it to Saved to store it. The
    // base goes to jf19 and the tax to jf20.
    TVatRegisterEntry Sale(int month, const char* number, const char* base, const char* tax)
    {
        TVatRegisterEntry e = NewVatRegisterEntry(FCompanyId, vrkSales, 2026, month);
        e.DocumentNumber = S(number);
        e.IssueDate = QDate(2026, month, 2);
        e.DeliveryDate = e.IssueDate;
        e.CounterpartyCountry = S("PL");
        e.CounterpartyTaxId = S("5260250995");
        e.CounterpartyName = S("Hurtownia Elektronika sp. z o.o.");
        e.Amounts.SetValue(jf19, M(base));
        e.Amounts.SetValue(jf20, M(tax));
        return e;
    }
    // The counterpart of Sale, with the base in jf42 and the tax in jf43; it is received one day
    // after its issue.
    TVatRegisterEntry Purchase(int month, const char* number, const char* base, const char* tax)
    {
        TVatRegisterEntry e = NewVatRegisterEntry(FCompanyId, vrkPurchase, 2026, month);
        e.DocumentNumber = S(number);
        e.IssueDate = QDate(2026, month, 3);
        e.ReceiptDate = QDate(2026, month, 4);
        e.CounterpartyCountry = S("PL");
        e.CounterpartyTaxId = S("5213017228");
        e.CounterpartyName = S("Dostawca Biurowy S.A.");
        e.Amounts.SetValue(jf42, M(base));
        e.Amounts.SetValue(jf43, M(tax));
        return e;
    }
    // Takes a copy, so the caller's entry stays unchanged; use the returned one after saving.
    TVatRegisterEntry Saved(TVatRegisterEntry e)
    {
        Service->VatRegister().Save(e);
        return e;
    }
    // The window bound to the service, opened on the day.
    std::unique_ptr<TfrmJpkVat> Open(const QDate& day = QDate(2026, 3, 5))
    {
        auto form = std::make_unique<TfrmJpkVat>();
        // The default day, 5 March 2026, opens on February 2026, the month most entries are
        // written for.
        form->Initialize(Service.get(), FCompany, User, day);
        return form;
    }

    TTempDir SchemaCache;
    std::unique_ptr<TJpkVatService> Service;
    TUser User;
};

} // namespace vendaro::test
