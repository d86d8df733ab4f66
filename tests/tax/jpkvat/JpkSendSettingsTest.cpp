// Each company's JPK send settings on a real SQLite file: defaults without a
// table or a row, the first save inserting and later ones updating, a
// revenue kept with its year, the amount texts, and the revenue taken from
// the company's opening data when the settings have none for the year.
#include "base/Clock.h"
#include "core/db/DbParams.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "tax/jpkvat/JpkSendSettings.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Gives each test a fresh database with one company and a repository on it. The settings table is
// deliberately not there yet: a test that needs it calls CreateSchema itself.
class JpkSendSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A standing clock lets a test compare the time of a save exactly with Clock::Now().
        Clock::SetFixed(QDateTime(QDate(2026, 4, 20), QTime(10, 15)));
        CompanyId = AddCompany(Db.Connection(), "Kowalski", "5260250995");
        Settings = std::make_unique<TJpkSendSettingsRepository>(&Db.Connection());
    }
    void TearDown() override
    {
        // The repository holds a pointer to the connection, so it goes before the database. The
        // company data source and the clock are shared by the process and would otherwise reach
        // the next test.
        Settings.reset();
        UnregisterVatCompanyData();
        Clock::Reset();
    }
    // Counts the whole table without a company filter, which is enough as the fixture adds a
    // single company.
    int Rows() { return Text(Db.Connection(), S("SELECT COUNT(*) FROM rejestr_vat_jpk_wysylka")).toInt(); }

    TTempDatabase Db;
    std::unique_ptr<TJpkSendSettingsRepository> Settings;
    int CompanyId = 0;
};

TEST(JpkSendSettingsRecord, AmountTextsAndTheRevenueYear)
{
    // Amount is compared only when Ok is true.
    struct TCase {
        const char* Text;
        bool Ok;
        const char* Amount;
    };
    // Empty text counts as zero. A plain or non-breaking space may group thousands, and either
    // comma or dot may mark decimals, but "1.234,56" with both is refused, as is any negative
    // amount, even "-0,01".
    const TCase cases[] = {
        {"", true, "0"},          {"0", true, "0"},          {"1 234,56", true, "1234.56"},
        {"1\u00A0234.5", true, "1234.5"}, {"-5", false, "0"}, {"abc", false, "0"},
        {"1.234,56", false, "0"}, {"-0,01", false, "0"},
    };
    for (const TCase& c : cases) {
        // Starts at 99 so that an accepted empty text must really write 0; an amount left
        // untouched would fail the comparison.
        Money amount = M("99");
        EXPECT_EQ(TJpkSendSettings::TryParseAmount(QString::fromUtf8(c.Text), amount), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(amount, M(c.Amount)) << c.Text;
        }
    }
    EXPECT_EQ(TJpkSendSettings::FormatAmount(M("1234.5")), S("1 234,50"));
    // The revenue year lies two years before the date: March 2026 gives 2024.
    EXPECT_EQ(TJpkSendSettings::RevenueYearFor(QDate(2026, 3, 1)), 2024);
    // A null date falls back on the clock, so January 2027 gives 2025.
    Clock::SetFixed(QDateTime(QDate(2027, 1, 2), QTime(8, 0)));
    EXPECT_EQ(TJpkSendSettings::RevenueYearFor(QDate()), 2025);
    // This test has no fixture to put the clock back, so it does so itself.
    Clock::Reset();
    TJpkSendSettings s = TJpkSendSettings::Defaults(7);
    EXPECT_EQ(s.CompanyId, 7);
    EXPECT_EQ(s.AuthMethod, jamAuthData);
    EXPECT_EQ(s.Environment, jgeProduction);
    EXPECT_FALSE(s.Stored);
    // Year 0 stands for no revenue kept, so it must not match as if it were a year.
    EXPECT_FALSE(s.HasRevenueFor(0));
    s.RevenueYear = 2024;
    EXPECT_TRUE(s.HasRevenueFor(2024));
    EXPECT_FALSE(s.HasRevenueFor(2025));
}

TEST_F(JpkSendSettingsTest, WithoutTableOrRowTheDefaultsAreRead)
{
    // First no table at all, then a table without a row: both must read as defaults rather than
    // raise an error, with Stored false to tell them from saved settings.
    EXPECT_FALSE(Settings->SchemaExists());
    TJpkSendSettings s = Settings->Get(CompanyId);
    EXPECT_FALSE(s.Stored);
    EXPECT_EQ(s.AuthMethod, jamAuthData);
    Settings->CreateSchema();
    EXPECT_TRUE(Settings->SchemaExists());
    s = Settings->Get(CompanyId);
    EXPECT_FALSE(s.Stored);
    EXPECT_EQ(s.CompanyId, CompanyId);
}

TEST_F(JpkSendSettingsTest, TheFirstSaveInsertsLaterOnesUpdate)
{
    Settings->CreateSchema();
    TJpkSendSettings s = TJpkSendSettings::Defaults(CompanyId);
    s.AuthMethod = jamQualifiedSignature;
    s.CertificateThumbprint = S("AB12");
    s.RevenueYear = 2024;
    // Zero together with a year is a real answer and must survive the save, unlike year 0 further
    // down.
    s.Revenue = M("0");
    Settings->Save(s, S("anna"));
    EXPECT_EQ(Rows(), 1);
    // Save also updates the record passed in, so the same object can go straight into the next
    // save.
    EXPECT_TRUE(s.Stored);
    EXPECT_EQ(s.ModifiedBy, S("anna"));
    EXPECT_EQ(s.ModifiedAt, Clock::Now());
    EXPECT_EQ(s.RevenueYear, 2024); // 0 stored for the year: a return without revenue
    EXPECT_EQ(s.Revenue, Money());

    s.AuthMethod = jamExternalSignature;
    s.CertificateThumbprint.clear();
    // Clearing the year has to clear the stored amount too: `s.Revenue` is still 0 here, yet both
    // columns are expected to become NULL.
    s.RevenueYear = 0;
    Settings->Save(s, QString());
    EXPECT_EQ(Rows(), 1);
    // Read back from the database, so the checks see what was stored and not what `s` still holds.
    const TJpkSendSettings read = Settings->Get(CompanyId);
    EXPECT_EQ(read.AuthMethod, jamExternalSignature);
    EXPECT_EQ(read.RevenueYear, 0);
    EXPECT_EQ(read.CertificateThumbprint, QString());
    EXPECT_EQ(read.ModifiedBy, QString());
    // The helper shows SQL NULL as "(null)", which tells it apart from a stored 0.
    EXPECT_EQ(Text(Db.Connection(), S("SELECT przychod FROM rejestr_vat_jpk_wysylka")), S("(null)"));
    EXPECT_EQ(Text(Db.Connection(), S("SELECT rok_przychodu FROM rejestr_vat_jpk_wysylka")), S("(null)"));
    // The default production environment is kept in the table as the text "PROD".
    EXPECT_EQ(Text(Db.Connection(), S("SELECT srodowisko FROM rejestr_vat_jpk_wysylka")), S("PROD"));
}

TEST_F(JpkSendSettingsTest, SavesAreCheckedAndTheTableRefusesANegativeRevenue)
{
    Settings->CreateSchema();
    TJpkSendSettings s = TJpkSendSettings::Defaults(CompanyId);
    // Each refused save has a single fault: first no authentication method, then, with a method
    // set, a revenue just one hundredth below zero.
    s.AuthMethod = jamNone;
    EXPECT_EQ(Raised<EJpkSendSettingsError>([&] { Settings->Save(s, S("anna")); }),
              S("Wybierz sposób uwierzytelnienia wysyłki JPK_VAT."));
    s.AuthMethod = jamAuthData;
    s.RevenueYear = 2024;
    s.Revenue = M("-0.01");
    EXPECT_EQ(Raised<EJpkSendSettingsError>([&] { Settings->Save(s, S("anna")); }),
              S("Przychód z zeznania nie może być ujemny."));
    // Both refusals must come before anything is written.
    EXPECT_EQ(Rows(), 0);
    // Goes past Save and its checks with the same -0.01, so here the database itself has to refuse
    // the row.
    TDbQuery q(Db.Connection(), S("INSERT INTO rejestr_vat_jpk_wysylka (id_firma, sposob_uwierzytelnienia, "
                                  "rok_przychodu, przychod, srodowisko, data_zmiany) VALUES (:f, 1, 2024, -0.01, "
                                  "'PROD', '2026-04-20 10:15:00.000')"));
    SetParamId(q, u"f", CompanyId);
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(JpkSendSettingsTest, TheRevenueComesFromTheSettingsOrTheOpeningData)
{
    Settings->CreateSchema();
    TJpkSendSettings s = TJpkSendSettings::Defaults(CompanyId);
    s.RevenueYear = 2024;
    s.Revenue = M("250000");
    Money amount;
    QString source;
    // The year matches the one in the settings, so the amount comes from there and `source` names
    // it.
    ASSERT_TRUE(Settings->RevenueFor(s, 2024, amount, source));
    EXPECT_EQ(amount, M("250000"));
    EXPECT_EQ(source, S("ustawienia wysyłki"));
    // Nothing fills the company data: no other source.
    EXPECT_FALSE(Settings->RevenueFor(s, 2025, amount, source));
    // Both still held 250000 and its source from the call before, so this shows that a failed
    // lookup clears them.
    EXPECT_EQ(amount, Money());
    EXPECT_EQ(source, QString());

    // From here on the opening data can be reached as a second source; TearDown removes the
    // registration.
    RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
    TOpeningBalanceRepository opening(&Db.Connection());
    opening.CreateSchema();
    TAnnualTurnover turnover;
    turnover.CompanyId = CompanyId;
    // Filed under 2025, the year for which the settings have nothing, since they keep 2024. The
    // flag marks the revenue as given.
    turnover.Year = 2025;
    turnover.HasTaxReturnRevenue = true;
    turnover.TaxReturnRevenue = M("180000.50");
    opening.SaveTurnover(turnover, S("anna"));
    // An amount stored for 2024 does not serve a sending of 2027.
    ASSERT_TRUE(Settings->RevenueFor(s, 2025, amount, source));
    EXPECT_EQ(amount, M("180000.50"));
    EXPECT_EQ(source, S("dane początkowe"));
    // Neither source covers 2023: the settings hold 2024 and the opening data 2025, and no
    // neighbouring year is used instead.
    EXPECT_FALSE(Settings->RevenueFor(s, 2023, amount, source));
}

} // namespace
} // namespace vendaro::test
