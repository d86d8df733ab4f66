// The VAT deduction proportion: the suggestion rounded up with what the
// statute lets the user take instead, the yearly store with the previous
// year's final percent as the next preliminary, and the annual correction
// written once into January of the next year.
#include "masterdata/company/CompanyRepository.h"
#include "tax/vatregister/VatProportion.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatSalesTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// The percent is the taxed part of all turnover, rounded up to a whole number: 7201 / (7201 +
// 2799) = 72.01%, which gives 73. The rows stay close to the borders where the user may take 0 or
// 100 instead.
TEST(VatProportionSuggestion, RoundsUpAndOffersWhatTheStatuteAllows)
{
    struct TCase {
        const char* Taxed;
        const char* Exempt;
        const char* NonDeductible;
        int Percent;
        // The alternative percent the user may choose, or -1 when there is none. It comes beside
        // Percent and does not replace it: 98.40% still gives 99 with 100 offered.
        int Offered;
    };
    const TCase cases[] = {
        {"7201", "2799", "0", 73, -1},     // 72,01 %
        {"9840", "160", "500", 99, 100},   // 98,40 %, little VAT left undeducted
        {"9840", "160", "10000", 99, -1},  // 98,40 %, 10 000 zł undeducted: no 100 %
        {"150", "9850", "0", 2, 0},        // 1,50 %
        {"300", "9700", "0", 3, -1},       // 3,00 %
        {"10000", "0", "0", 100, -1},
        {"0", "10000", "0", 0, -1},
    };
    for (const TCase& c : cases) {
        const TVatProportionSuggestion s = SuggestVatProportion(M(c.Taxed), M(c.Exempt), M(c.NonDeductible));
        EXPECT_TRUE(s.HasTurnover);
        EXPECT_EQ(s.Percent, c.Percent) << c.Taxed << "/" << c.Exempt;
        EXPECT_EQ(s.Offered, c.Offered) << c.Taxed << "/" << c.Exempt << "/" << c.NonDeductible;
    }
    // With no turnover there is nothing to divide by, so the percent is -1. That must stay
    // distinct from 0, which is a real result when all sales are exempt, as in the last row above.
    const TVatProportionSuggestion none = SuggestVatProportion(Money(), Money(), Money());
    EXPECT_FALSE(none.HasTurnover);
    EXPECT_EQ(none.Percent, -1);
    EXPECT_EQ(none.Text(), S("Brak sprzedaży opodatkowanej i zwolnionej w ewidencji roku - proporcji nie obliczono."));
    // The text shows the ratio before rounding, with two decimals, next to the rounded percent, so
    // the user can see where 73 comes from.
    EXPECT_EQ(SuggestVatProportion(M("7201"), M("2799"), Money()).Text(),
              S("Sprzedaż opodatkowana: 7 201,00 zł, zwolniona: 2 799,00 zł - proporcja 72,01%, po zaokrągleniu w górę "
                "(art. 90 ust. 4) 73%."));
}

class VatProportionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock stands in February 2027, when 2026 is over and its final proportion can be
        // known.
        Clock::SetFixed(QDateTime(QDate(2027, 2, 10), QTime(9, 0)));
        Register = std::make_unique<TVatRegisterRepository>(&Db.Connection());
        Register->CreateSchema();
        Proportions = std::make_unique<TVatProportionRepository>(&Db.Connection());
        Proportions->CreateSchema();
        CompanyId = AddCompany(Db.Connection(), "Kowalski", "5260250995");
    }
    void TearDown() override
    {
        Register.reset();
        Clock::Reset();
    }
    // Stores both percents of one year; -1 stands for a percent not yet set, while 0 is a valid
    // value.
    void SaveYear(int year, int preliminary, int final)
    {
        TVatProportion p;
        p.CompanyId = CompanyId;
        p.Year = year;
        p.Preliminary = preliminary;
        p.Final = final;
        Proportions->Save(p, S("anna"));
    }
    // Books a 2026 purchase whose VAT is deducted by proportion. The entry keeps the full VAT and
    // the percent beside the deducted part in K_43, for example 100 at 60% gives 60, so the annual
    // correction has a base to count from.
    void Purchase(int month, const char* proportionVat, int percent)
    {
        TVatRegisterEntry e = NewVatRegisterEntry(CompanyId, vrkPurchase, 2026, month);
        e.DocumentNumber = S("FZ/") + QString::number(month);
        e.IssueDate = QDate(2026, month, 3);
        e.CounterpartyName = S("Dostawca");
        e.ProportionVat = M(proportionVat);
        e.Proportion = percent;
        e.Amounts.SetValue(jf43, MulDivForTest(M(proportionVat), percent));
        Register->Save(e);
    }
    // Multiplies before dividing and rounds once at the end, so no grosz is lost in between.
    static Money MulDivForTest(Money amount, int percent) { return RoundToGrosz(amount * percent / 100); }

    // Declared before the repositories that receive its connection's address. Members are
    // destroyed in reverse order, so the database outlives them.
    TTempDatabase Db;
    std::unique_ptr<TVatRegisterRepository> Register;
    std::unique_ptr<TVatProportionRepository> Proportions;
    int CompanyId = 0;
};

TEST_F(VatProportionTest, ThePreliminaryFallsBackToThePreviousYearsFinal)
{
    EXPECT_EQ(Proportions->PreliminaryFor(CompanyId, 2026), -1);
    EXPECT_EQ(Proportions->FinalFor(CompanyId, 2025), -1);
    SaveYear(2025, 40, 55);
    // The fallback takes the final percent of 2025, which is 55, not its preliminary 40.
    EXPECT_EQ(Proportions->PreliminaryFor(CompanyId, 2026), 55);
    // A preliminary of 0 saved for 2026 is a decision, not a gap, so it must win over the 55 from
    // the year before.
    SaveYear(2026, 0, -1);
    EXPECT_EQ(Proportions->PreliminaryFor(CompanyId, 2026), 0);
    EXPECT_EQ(Proportions->FinalFor(CompanyId, 2026), -1);
    TVatProportion stored;
    ASSERT_TRUE(Proportions->Find(CompanyId, 2026, stored));
    EXPECT_EQ(stored.ModifiedBy, S("anna"));
    TVatProportion wrong;
    wrong.CompanyId = CompanyId;
    wrong.Year = 2027;
    // One above the highest allowed percent, so Save has to refuse it.
    wrong.Final = 101;
    EXPECT_EQ(Raised<EVatProportionError>([&] { Proportions->Save(wrong, S("anna")); }),
              S("Proporcja VAT to liczba całkowita od 0 do 100%."));
}

TEST_F(VatProportionTest, TheSuggestionComesFromTheYearsSales)
{
    TVatRegisterEntry sale = NewVatRegisterEntry(CompanyId, vrkSales, 2026, 5);
    sale.DocumentNumber = S("FV/1");
    sale.IssueDate = QDate(2026, 5, 5);
    sale.CounterpartyName = S("Odbiorca");
    // The taxed turnover is the sum of the two taxed fields, 7000 + 201 = 7201, and the exempt
    // turnover comes from K_10. Both match the first row of the suggestion test, hence 73%.
    sale.Amounts.SetValue(jf19, M("7000"));
    sale.Amounts.SetValue(jf13, M("201"));
    sale.Amounts.SetValue(jf10, M("2799"));
    Register->Save(sale);
    const TVatProportionSuggestion s = TVatProportionRepository::SuggestFromRegister(*Register, CompanyId, 2026);
    EXPECT_EQ(s.Taxed, M("7201"));
    EXPECT_EQ(s.Exempt, M("2799"));
    EXPECT_EQ(s.Percent, 73);
}

TEST_F(VatProportionTest, TheAnnualCorrectionIsWrittenOnceIntoJanuary)
{
    Purchase(2, "100", 60);
    Purchase(6, "200", 60);
    Purchase(11, "300", 60);
    // The purchases are already booked, so the missing percents of 2026 are what causes this
    // refusal.
    EXPECT_EQ(Raised<EVatProportionError>([&] { Proportions->AddAnnualCorrection(*Register, CompanyId, 2026, S("anna")); }),
              S("Korekta roczna wymaga proporcji wstępnej i ostatecznej za 2026 r."));
    SaveYear(2026, 60, 75);
    const TVatRegisterEntry entry = Proportions->AddAnnualCorrection(*Register, CompanyId, 2026, S("anna"));
    EXPECT_EQ(entry.Year, 2027);
    EXPECT_EQ(entry.Month, 1);
    EXPECT_EQ(entry.Kind, vrkPurchase);
    EXPECT_EQ(entry.PurchaseDocument, jpdInternal);
    // The VAT under the proportion is 100 + 200 + 300 = 600. At 60% the year deducted 360, at 75%
    // it is due 450, so the correction is 90.
    EXPECT_EQ(entry.Amounts.GetValue(jf45), M("90"));
    TVatProportion stored;
    ASSERT_TRUE(Proportions->Find(CompanyId, 2026, stored));
    // The yearly record keeps the id of the entry it produced, which ties the correction to its
    // year although the entry lies in January 2027.
    EXPECT_EQ(stored.CorrectionEntryId, entry.Id);
    // A second one would double K_45.
    EXPECT_EQ(Raised<EVatProportionError>([&] { Proportions->AddAnnualCorrection(*Register, CompanyId, 2026, S("anna")); }),
              S("Korekta roczna proporcji VAT za 2026 r. jest już w ewidencji (wpis za 01.2027). Aby ją policzyć "
                "ponownie, usuń najpierw ten wpis."));
    // Once the entry is gone a new one may be made; a locked January refuses it.
    Register->Delete(entry.Id);
    // The lock is set on the month that receives the entry, not on the corrected year. The error
    // type below also shows that deleting the entry lifted the refusal of a second correction:
    // otherwise EVatProportionError would come instead.
    AddJpkFile(Db.Connection(), CompanyId, 2027, 1, 200, "REF-1");
    EXPECT_EQ(Raised<EVatRegisterLocked>([&] { Proportions->AddAnnualCorrection(*Register, CompanyId, 2026, S("anna")); }),
              TVatRegisterRepository::LockedMessage(vplAccepted, 2027, 1));
}

} // namespace
} // namespace vendaro::test
