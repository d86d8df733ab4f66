// The subjective VAT exemption (art. 113) on a real SQLite file: the limit of
// a company started in the year, the daily record crossing the limit, a WDT
// invoice left out with its reason, the profile and the defaults of a new
// invoice for an exempt, an active and a settings-less company.
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatExemption.h"
#include "tax/vatregister/VatSalesTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// The share is counted in days with the start day included, over the real length of the year, and
// rounded to the grosz. 1 July to 31 December 2026 is 184 of 365 days, so 200 000 * 184 / 365 =
// 100 821.92.
TEST(VatExemptionLimit, AStartInTheYearGetsItsShareOfTheLimit)
{
    EXPECT_EQ(VatExemptionLimitFrom(M("200000"), QDate(2026, 7, 1)), M("100821.92"));
    // A start on 1 January covers the whole year and leaves the limit uncut; an invalid date,
    // meaning no known start, does the same.
    EXPECT_EQ(VatExemptionLimitFrom(M("200000"), QDate(2026, 1, 1)), M("200000"));
    EXPECT_EQ(VatExemptionLimitFrom(M("200000"), QDate()), M("200000"));
    // 2028 is a leap year, so one day is worth 200 000 / 366 = 546.45; a fixed 365 would give
    // 547.95.
    EXPECT_EQ(VatExemptionLimitFrom(M("200000"), QDate(2028, 12, 31)), M("546.45"));
}

TEST(VatExemptionDays, TheRunningTotalPassesTheLimitOnItsDay)
{
    TVatExemptionSummary s;
    s.Year = 2026;
    s.Limit = M("100821.92");
    // The documents are deliberately out of date order, so the running total is right only if the
    // days are sorted first: 50 000, 100 000, 100 821.93, 100 831.93.
    for (const auto& [day, amount] : QList<std::pair<QDate, const char*>>{{QDate(2026, 9, 14), "821.93"},
                                                                          {QDate(2026, 7, 2), "50000"},
                                                                          {QDate(2026, 8, 20), "50000"},
                                                                          {QDate(2026, 9, 20), "10"}}) {
        TVatExemptionDocument d;
        d.Day = day;
        d.Amount = M(amount);
        s.Documents << d;
    }
    FillVatExemptionDays(s);
    ASSERT_EQ(s.Days.size(), 4);
    // The third day in date order is 14 September. It passes the limit of 100 821.92 by a single
    // grosz, the smallest excess there is.
    EXPECT_EQ(s.Days[2].Running, M("100821.93"));
    EXPECT_EQ(s.ExceededOn, QDate(2026, 9, 14));
    EXPECT_EQ(s.Total, M("100831.93"));
    EXPECT_TRUE(s.NeedsReminder());
    // The text pairs the day of the crossing with the total of all the documents, 100 831.93, not
    // with the running total of that day.
    EXPECT_EQ(s.StatusText(), S("Limit zwolnienia z VAT przekroczony 14.09.2026 (100 831,93 zł z 100 821,92 zł)"));
}

// Gives the tests a company that started on 1 July 2026, with tax settings and invoices in one
// database. No VAT settings are stored at first, so a test can check the settings-less state
// before it calls Vat.
class VatExemptionTest : public ::testing::Test, public TInvoiceDbFixture {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 10, 5), QTime(9, 0)));
        OpenInvoices();
        // The registration is not owned by the fixture object, so TearDown has to undo it or it
        // would outlast the test. The same goes for the fixed clock.
        RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
        TaxSettings = std::make_unique<TTaxSettingsRepository>(&Conn());
        TaxSettings->CreateSchema();
        Company.Id = FCompanyId;
        Company.ShortName = S("Firma testowa");
        Company.StartDate = QDate(2026, 7, 1);
    }
    void TearDown() override
    {
        UnregisterVatCompanyData();
        TaxSettings.reset();
        Clock::Reset();
    }
    // Stores a VAT status valid from the given day. A second call with a later day adds a further
    // period, which is how a test moves the company from exempt to active.
    void Vat(const QDate& from, TVatPayerStatus status)
    {
        TVatSettings v = NewVatSettings(FCompanyId, from);
        v.Status = status;
        v.TaxOfficeCode = S("1471");
        TaxSettings->SaveVat(v, NewTaxContext(QDateTime(from, QTime(9, 0))));
    }

    std::unique_ptr<TTaxSettingsRepository> TaxSettings;
    TCompany Company;
};

TEST_F(VatExemptionTest, TheYearsSummaryCountsInvoicesAndLeavesOutAWdt)
{
    Vat(QDate(2026, 7, 1), vpsExemptSubjective);
    AddSale(Conn(), FCompanyId, {.Number = "FV/1", .Issue = QDate(2026, 7, 2), .Summary = {{"7", "60000"}}});
    AddSale(Conn(), FCompanyId, {.Number = "FV/2", .Issue = QDate(2026, 9, 14), .Summary = {{"7", "61000"}}});
    // The excluded invoice is dated between the two counted ones. Adding it by mistake would give
    // a total of 130 000 but still cross the limit on 14 September, so the check of the total is
    // what catches it.
    AddSale(Conn(), FCompanyId, {.Number = "FV/WDT", .Issue = QDate(2026, 8, 1), .Summary = {{"6_2", "9000"}}});
    TVatExemptionReader reader(Conn(), Company);
    TVatExemptionSummary s;
    ASSERT_TRUE(reader.Monitor(QDate(2026, 10, 5), s));
    EXPECT_TRUE(s.Exempt);
    // The tax settings keep 240 000 zł for 2026: 184 days of 365 from 1 July.
    EXPECT_EQ(s.BaseLimit, M("240000"));
    // 240 000 * 184 / 365 = 120 986.30. The first invoice leaves the total at 60 000 and the
    // second brings it to 121 000, which is 13.70 over.
    EXPECT_EQ(s.Limit, M("120986.30"));
    EXPECT_EQ(s.StartDate, QDate(2026, 7, 1));
    EXPECT_EQ(s.Total, M("121000"));
    EXPECT_EQ(s.ExceededOn, QDate(2026, 9, 14));
    ASSERT_EQ(s.Excluded.size(), 1);
    EXPECT_EQ(s.Excluded[0].Number, S("FV/WDT"));
    EXPECT_EQ(s.Excluded[0].Excluded,
              S("wewnątrzwspólnotowa dostawa towarów - nie wlicza się (art. 113 ust. 2 pkt 1)"));
    // Without the fiscal register and the sales without invoice, two warnings.
    EXPECT_EQ(s.Warnings.size(), 2);
    EXPECT_TRUE(s.NeedsReminder());
}

TEST_F(VatExemptionTest, TheProfileAndTheInvoiceDefaults)
{
    TVatExemptionReader reader(Conn(), Company);
    // The same object is passed to each InvoiceDefaults call below, so a later call has to
    // overwrite what an earlier one left in it.
    TInvoiceVatDefaults d;
    EXPECT_TRUE(reader.Profile().ShowsVatRegisters()); // no settings yet
    reader.InvoiceDefaults(d, QDate(2026, 8, 1));
    EXPECT_FALSE(d.SellerExempt);

    Vat(QDate(2026, 7, 1), vpsExemptSubjective);
    const TVatStatusProfile exempt = reader.Profile();
    EXPECT_TRUE(exempt.EverExempt);
    EXPECT_FALSE(exempt.ShowsVatRegisters());
    reader.InvoiceDefaults(d, QDate(2026, 8, 1));
    EXPECT_TRUE(d.SellerExempt);
    EXPECT_EQ(d.Exemption, ebAct);
    // The legal basis depends on the start year: a business started in 2026 gets ust. 9 on a 2026
    // invoice, while one started in 2025 gets ust. 1, as checked below.
    EXPECT_EQ(d.ExemptionText, S("Art. 113 ust. 9 ustawy o VAT")); // the year the business started
    Company.StartDate = QDate(2025, 3, 1);
    // A new reader is built after the start date changes, so the check does not depend on how the
    // earlier reader holds the company.
    TVatExemptionReader(Conn(), Company).InvoiceDefaults(d, QDate(2026, 8, 1));
    EXPECT_EQ(d.ExemptionText, S("Art. 113 ust. 1 ustawy o VAT"));

    Vat(QDate(2026, 10, 1), vpsActive);
    TVatExemptionReader(Conn(), Company).InvoiceDefaults(d, QDate(2026, 10, 2));
    // The flag was true after the previous call, so this proves that an active status clears it
    // and does not merely leave it alone.
    EXPECT_FALSE(d.SellerExempt);
    // This reader already reported an exempt profile, so the new answer shows that the profile
    // follows settings saved later.
    EXPECT_TRUE(reader.Profile().ShowsVatRegisters());
}

} // namespace
} // namespace vendaro::test
