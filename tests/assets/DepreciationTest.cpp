/*
 * Checks the calculation of depreciation plans from cards built in memory, without a database:
 * monthly, quarterly and yearly write-offs, seasons, one-off methods, suspensions, the move from a
 * previous program and card changes. Most tests build a card, pass it through a shorthand for the
 * calculation and compare the entries with runs of equal amounts, which also proves the running
 * sums. The last tests cover the replaceable factory for company data and the rule on unlock
 * reasons. That factory is shared state, so its fixture clears it after a test.
 */
#include "assets/Depreciation.h"
#include "assets/FixedAssetLinks.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Both the date of use and the date of entry come from the one date given. A test that needs them
// apart changes the entry date afterwards.
TFixedAsset Card(const char* value, const char* rate, const QDate& entered, TDepreciationMethod method = dmLinear)
{
    TFixedAsset a = TFixedAsset::New(1, fakTangible, entered);
    a.InventoryNumber = QStringLiteral("ST/1");
    a.Name = QStringLiteral("Maszyna");
    a.KstSymbol = QStringLiteral("491");
    a.InitialValue = M(value);
    a.Rate = M(rate);
    a.Method = method;
    return a;
}

// An invalid resumption date means that the suspension is still open.
TBusinessSuspension Suspension(const QDate& from, const QDate& resumed)
{
    TBusinessSuspension s;
    s.CompanyId = 1;
    s.SuspendedFrom = from;
    s.ResumedOn = resumed;
    return s;
}

// Shortens the calls below. The defaults mean no changes, no transition day and no suspensions, so
// a test names just the inputs it is about.
TDepreciationPlan Plan(const TFixedAsset& card, const TFixedAssetChanges& changes = {}, const QDate& transition = {},
                       const TBusinessSuspensions& suspensions = {})
{
    return CalculateDepreciationPlan(card, changes, transition, suspensions);
}

// A run of equal entries in consecutive months (or every `step` months).
struct TRun {
    int Count;
    QDate From;
    const char* Amount;
    // Months between two entries of the run: 3 for quarterly and 12 for yearly write-offs.
    int Step = 1;
};

// The plan's entries, checked one by one against runs that follow each other.
void ExpectRuns(const TDepreciationPlan& plan, const std::vector<TRun>& runs, const char* title)
{
    int index = 0;
    // Starts from what was written off before the transition, so plans with an opening amount add
    // up too: with 2 400,00 brought in, the first 200,00 must show 2 600,00.
    Money accumulated = plan.OpeningAccumulated;
    for (const TRun& run : runs) {
        for (int i = 0; i < run.Count; ++i, ++index) {
            // Stops before reading past the last entry when the plan is too short. A fatal check
            // leaves this function alone, so the calling test goes on with its next case.
            ASSERT_LT(index, plan.Count()) << title;
            const TDepreciationEntry& e = plan.Entries[index];
            const QDate month = run.From.addMonths(i * run.Step);
            EXPECT_EQ(e.MonthDate(), month) << title << " entry " << index;
            EXPECT_EQ(e.Amount, M(run.Amount)) << title << " entry " << index << " " << e.Amount.ToString().toStdString();
            accumulated += e.Amount;
            EXPECT_EQ(e.Accumulated, accumulated) << title << " entry " << index;
            // Uses the base of the entry itself, since an improvement can raise the base partway
            // through a plan.
            EXPECT_EQ(e.NetValue, e.Base - e.Accumulated) << title << " entry " << index;
        }
    }
    // After the runs no entry may be left over, so a plan that goes on too long fails here.
    EXPECT_EQ(plan.Count(), index) << title;
}

TEST(DepreciationPlan, WorkedCases)
{
    TFixedAsset degressive = Card("100000", "20", QDate(2024, 12, 10), dmDegressive);
    degressive.Coefficient = Money::FromInt(2);
    // The 30 000,00 falls in May 2025, the month of entry, and the rest waits for January. Then 14
    // months at 40 000 * 0.2 / 12 = 666.67 take 9 333.38 of the 10 000,00, leaving 666.62 for
    // March 2027.
    TFixedAsset deMinimis = Card("40000", "20", QDate(2025, 5, 12), dmOneOffDeMinimis);
    deMinimis.OneOffAmount = M("30000");
    // Three months are booked together in the last month of the quarter, 3 * 200 = 600, first in
    // June 2025 for April to June.
    TFixedAsset quarterly = Card("12000", "20", QDate(2025, 3, 15));
    quarterly.Frequency = dfQuarterly;
    // Disposal cuts the quarter short: April and May are booked in May as 400,00 instead of
    // waiting for June.
    TFixedAsset disposedQuarterly = quarterly;
    disposedQuarterly.DisposalDate = QDate(2025, 5, 20);
    disposedQuarterly.DisposalKind = dkLiquidation;
    // Booked in December: nine months of 2025 give 1 800,00 and four full years 2 400,00 each. The
    // last three months end the plan in March 2030 with 600,00.
    TFixedAsset yearly = Card("12000", "20", QDate(2025, 3, 15));
    yearly.Frequency = dfYearly;
    struct TCase {
        const char* Title;
        TFixedAsset Card;
        std::vector<TRun> Runs;
    };
    // The amounts are rounded to the grosz and the last entry takes the remainder. At 7 percent, 1
    // 000,00 gives 5.83 a month; 171 of them make 996.93, so July 2039 gets 3.07.
    const std::vector<TCase> cases{
        {"linear 12 000,00 at 20%", Card("12000", "20", QDate(2025, 3, 15)), {{60, QDate(2025, 4, 1), "200"}}},
        {"linear 1 000,00 at 7%", Card("1000", "7", QDate(2025, 3, 15)),
         {{171, QDate(2025, 4, 1), "5.83"}, {1, QDate(2039, 7, 1), "3.07"}}},
        {"degressive 100 000,00 at 20% x 2", degressive,
         {{12, QDate(2025, 1, 1), "3333.33"},
          {12, QDate(2026, 1, 1), "2000"},
          {21, QDate(2027, 1, 1), "1666.67"},
          {1, QDate(2028, 10, 1), "999.97"}}},
        {"de minimis 40 000,00 with 30 000,00", deMinimis,
         {{1, QDate(2025, 5, 1), "30000"}, {14, QDate(2026, 1, 1), "666.67"}, {1, QDate(2027, 3, 1), "666.62"}}},
        {"quarterly", quarterly, {{20, QDate(2025, 6, 1), "600", 3}}},
        {"quarterly, disposed in May", disposedQuarterly, {{1, QDate(2025, 5, 1), "400"}}},
        {"yearly", yearly, {{1, QDate(2025, 12, 1), "1800"}, {4, QDate(2026, 12, 1), "2400", 12}, {1, QDate(2030, 3, 1), "600"}}},
    };
    for (const TCase& c : cases) {
        const TDepreciationPlan plan = Plan(c.Card);
        ExpectRuns(plan, c.Runs, c.Title);
        EXPECT_TRUE(plan.Message.isEmpty()) << c.Title;
    }

    const TDepreciationPlan linear = Plan(Card("12000", "20", QDate(2025, 3, 15)));
    EXPECT_TRUE(linear.FullyDepreciated);
    EXPECT_EQ(linear.Entries.last().NetValue, Money());
    EXPECT_EQ(linear.FirstMonth, QDate(2025, 4, 1));
    EXPECT_EQ(linear.LastMonth, QDate(2030, 3, 1));
    EXPECT_EQ(linear.Base, M("12000"));

    const TDepreciationPlan oneOff = Plan(deMinimis);
    EXPECT_TRUE(oneOff.Entries.first().OneOff);
    // The flag marks the one-off itself, not the monthly entries that follow it on the same card.
    EXPECT_FALSE(oneOff.Entries[1].OneOff);
    EXPECT_EQ(oneOff.YearTotal(2025), M("30000"));

    const TDepreciationPlan disposed = Plan(disposedQuarterly);
    EXPECT_FALSE(disposed.FullyDepreciated);
    // The 400,00 booked for April and May leaves 12 000 - 400 = 11 600,00 at the disposal, so the
    // plan ends without being fully depreciated.
    EXPECT_EQ(disposed.DisposalNetValue, M("11600"));
}

TEST(DepreciationPlan, SeasonsAndTheVehicleLimit)
{
    // The yearly 700,00 is spread over the seven months of the season, April to October, giving
    // 100,00 each. Ten such seasons make 70 entries, the last in October 2034.
    TFixedAsset seasonal = Card("7000", "10", QDate(2025, 3, 15));
    seasonal.SeasonMonths = SeasonMonthsMask(4, 10);
    const TDepreciationPlan plan = Plan(seasonal);
    ASSERT_EQ(plan.Count(), 70);
    for (const TDepreciationEntry& e : plan.Entries) {
        EXPECT_EQ(e.Amount, M("100"));
        EXPECT_TRUE(e.Month >= 4 && e.Month <= 10) << e.Month;
    }
    EXPECT_EQ(plan.YearTotal(2025), M("700"));
    EXPECT_EQ(plan.LastMonth, QDate(2034, 10, 1));

    TFixedAsset car = Card("200000", "20", QDate(2025, 3, 15));
    car.KstSymbol = QStringLiteral("741");
    // A quarter of the value lies above the limit, 50 000 of 200 000, so a quarter of each monthly
    // amount is not deductible: 3333.33 splits into 833.33 and 2500.
    car.CostLimit = M("150000");
    const TDepreciationPlan carPlan = Plan(car);
    const TDepreciationEntry first = carPlan.Entries.first();
    EXPECT_EQ(first.Amount, M("3333.33"));
    EXPECT_EQ(first.NonDeductible, M("833.33"));
    EXPECT_EQ(first.Deductible(), M("2500"));
    // The yearly sums add up the rounded months: 9 * 833.33 = 7499.97, not the 7500 that a quarter
    // of 30 000 would give.
    EXPECT_EQ(carPlan.YearNonDeductible(2025), M("7499.97"));
    EXPECT_EQ(carPlan.YearTotal(2025), M("29999.97"));
}

TEST(DepreciationPlan, Suspensions)
{
    // June and July 2025 suspended: from the month after the suspension through the month of resumption.
    const TBusinessSuspensions summer{Suspension(QDate(2025, 5, 10), QDate(2025, 7, 20))};
    // April and May are written off, then the plan goes on from August. The two lost months are
    // added at the end, so there are still 60 entries and the last moves from March to May 2030.
    const TDepreciationPlan linear = Plan(Card("12000", "20", QDate(2025, 3, 15)), {}, {}, summer);
    ExpectRuns(linear, {{2, QDate(2025, 4, 1), "200"}, {58, QDate(2025, 8, 1), "200"}}, "linear");
    EXPECT_EQ(linear.LastMonth, QDate(2030, 5, 1));

    // An individual plan is set by its number of months, 24 000 / 24 = 1000, and a rate of 0 does
    // no harm. Suspended months are not counted among the 24.
    TFixedAsset individual = Card("24000", "0", QDate(2025, 3, 15), dmIndividual);
    individual.IndividualBasis = ibUsed;
    individual.IndividualMonths = 24;
    const TDepreciationPlan counted = Plan(individual, {}, {}, summer);
    ExpectRuns(counted, {{2, QDate(2025, 4, 1), "1000"}, {22, QDate(2025, 8, 1), "1000"}}, "individual");

    // The one-off waits for a month that is not suspended; so does the rest after the first year.
    TFixedAsset deMinimis = Card("40000", "20", QDate(2025, 5, 12), dmOneOffDeMinimis);
    deMinimis.OneOffAmount = M("30000");
    // The first suspension covers May and June 2025, which moves the one-off from May to July. The
    // second covers February 2026 alone, so January keeps its entry and the rest goes on in March.
    const TBusinessSuspensions spring{Suspension(QDate(2025, 4, 10), QDate(2025, 6, 15)),
                                      Suspension(QDate(2026, 1, 15), QDate(2026, 2, 10))};
    ExpectRuns(Plan(deMinimis, {}, {}, spring),
               {{1, QDate(2025, 7, 1), "30000"}, {1, QDate(2026, 1, 1), "666.67"}, {13, QDate(2026, 3, 1), "666.67"},
                {1, QDate(2027, 4, 1), "666.62"}},
               "de minimis");
    // An open suspension stops the plan's entries for good.
    const TDepreciationPlan open = Plan(Card("12000", "20", QDate(2025, 3, 15)), {}, {},
                                        {Suspension(QDate(2025, 5, 2), QDate())});
    // Suspended on 2 May, the business still writes off May, since the break begins with the
    // following month.
    ExpectRuns(open, {{2, QDate(2025, 4, 1), "200"}}, "open");
    EXPECT_FALSE(open.FullyDepreciated);
}

TEST(DepreciationPlan, PlansWithoutEntries)
{
    // Write-offs would begin in April, but the card is sold in March, the month of entry, so no
    // month is left for them.
    TFixedAsset sameMonth = Card("12000", "20", QDate(2025, 3, 15));
    sameMonth.DisposalDate = QDate(2025, 3, 28);
    sameMonth.DisposalKind = dkSale;
    TFixedAsset half = sameMonth;
    // The base is the business part of the value, 50 percent of 12 000,00, and the value left at
    // disposal follows it.
    half.BusinessUsePercent = M("50");
    TFixedAsset none = Card("12000", "20", QDate(2025, 3, 15), dmNone);
    TFixedAsset noEntry = Card("12000", "20", QDate(2025, 3, 15));
    noEntry.EntryDate = QDate();
    struct TCase {
        TFixedAsset Card;
        const char* Message;
        const char* Base;
        const char* DisposalNet;
    };
    // A card that was disposed of keeps its whole base as the value left, because nothing was
    // written off. The last two cards have no disposal and therefore show 0.
    for (const TCase& c : std::vector<TCase>{{sameMonth, "Brak odpisów w planie.", "12000", "12000"},
                                             {half, "Brak odpisów w planie.", "6000", "6000"},
                                             {none, "Bez amortyzacji.", "12000", "0"},
                                             {noEntry, "Brak daty wprowadzenia do ewidencji.", "12000", "0"}}) {
        const TDepreciationPlan plan = Plan(c.Card);
        EXPECT_EQ(plan.Count(), 0);
        EXPECT_EQ(plan.Message, QString::fromUtf8(c.Message));
        EXPECT_EQ(plan.Base, M(c.Base)) << c.Message;
        EXPECT_EQ(plan.DisposalNetValue, M(c.DisposalNet)) << c.Message;
        // Without entries there is no last month, so callers must check that the date is valid
        // before using it.
        EXPECT_FALSE(plan.LastMonth.isValid());
    }
}

TEST(DepreciationPlan, OtherMethods)
{
    TFixedAsset lowValue = Card("5000", "0", QDate(2025, 3, 15), dmOneOffLowValue);
    // Entered in the register on 2 April but in use since 15 March. This method follows the date
    // of use, so the write-off belongs to March.
    lowValue.EntryDate = QDate(2025, 4, 2);
    const TDepreciationPlan low = Plan(lowValue);
    ExpectRuns(low, {{1, QDate(2025, 3, 1), "5000"}}, "low value"); // the month of use
    EXPECT_TRUE(low.Entries.first().OneOff);
    EXPECT_TRUE(low.FullyDepreciated);

    // 10 000 / 30 gives 333.33; 29 of them make 9 666.57, so the thirtieth entry takes 333.43 and
    // clears the value.
    TFixedAsset individual = Card("10000", "0", QDate(2025, 3, 15), dmIndividual);
    individual.IndividualBasis = ibUsed;
    individual.IndividualMonths = 30;
    ExpectRuns(Plan(individual), {{29, QDate(2025, 4, 1), "333.33"}, {1, QDate(2027, 9, 1), "333.43"}}, "individual");

    // No one-off amount is set here, so the whole value goes at once, in the month of entry rather
    // than the month after.
    TFixedAsset newAsset = Card("12000", "20", QDate(2025, 11, 3), dmOneOffNew);
    ExpectRuns(Plan(newAsset), {{1, QDate(2025, 11, 1), "12000"}}, "new, whole value");
}

TEST(DepreciationPlan, TheTransitionIntoTheProgram)
{
    TFixedAsset card = Card("12000", "20", QDate(2025, 3, 15));
    // Twelve months at 200,00, from April 2025 to March 2026, were written off elsewhere. The
    // 600,00 is the part of them that falls in 2026.
    card.OpeningAccumulated = M("2400");
    card.OpeningYearDepreciation = M("600");
    // Used since April 2025; the program's own depreciation starts in April 2026.
    const TDepreciationPlan plan = Plan(card, {}, QDate(2026, 4, 1));
    EXPECT_EQ(plan.FirstMonth, QDate(2026, 4, 1));
    EXPECT_EQ(plan.OpeningAccumulated, M("2400"));
    EXPECT_EQ(plan.OpeningNonDeductible, Money());
    EXPECT_EQ(plan.OpeningYear, 2026);
    EXPECT_EQ(plan.OpeningYearAmount, M("600"));
    // Of 12 000,00 there is 9 600,00 left, which is 48 entries of 200,00. Their running sums start
    // from the opening 2 400,00.
    ExpectRuns(plan, {{48, QDate(2026, 4, 1), "200"}}, "transition");
    EXPECT_EQ(plan.AccumulatedAt(2026, 3), M("2400"));
    EXPECT_EQ(plan.AccumulatedAt(2026, 4), M("2600"));
    // April to December 2026 gives 9 * 200 = 1 800,00.
    EXPECT_EQ(plan.YearTotal(2026), M("1800")); // the opening amounts are not included
    EXPECT_EQ(plan.DeductibleTotal(), M("12000"));

    // In the month of the first write-off, or before it, the transition is ignored.
    for (const QDate& day : {QDate(2025, 4, 20), QDate(2024, 1, 1)}) {
        // The card still carries its opening amounts, but with no earlier month to cover they are
        // not used and the plan has its full 60 entries.
        const TDepreciationPlan ignored = Plan(card, {}, day);
        EXPECT_EQ(ignored.FirstMonth, QDate(2025, 4, 1));
        EXPECT_EQ(ignored.OpeningAccumulated, Money());
        EXPECT_EQ(ignored.Count(), 60);
    }

    TFixedAsset car = Card("200000", "20", QDate(2025, 3, 15));
    car.CostLimit = M("150000");
    car.OpeningAccumulated = M("30000");
    const TDepreciationPlan carPlan = Plan(car, {}, QDate(2026, 1, 15));
    // The opening amount is split in the same proportion as the entries, so a quarter of 30 000,00
    // is not deductible. The other 22 500,00 starts the sum below.
    EXPECT_EQ(carPlan.OpeningNonDeductible, M("7500"));
    EXPECT_EQ(carPlan.Entries.first().Accumulated, M("33333.33"));
    Money deductible = M("22500");
    for (const TDepreciationEntry& e : carPlan.Entries)
        deductible += e.Deductible();
    EXPECT_EQ(carPlan.DeductibleTotal(), deductible);
    // The plan has 51 entries of 3333.33 with 2500 deductible, and a last one of 0.17 of which
    // 0.13 is deductible: 22 500 + 127 500 + 0.13.
    EXPECT_EQ(carPlan.DeductibleTotal(), M("150000.13")); // each month's part rounded to the grosz

    // An individual plan counts the months before the transition.
    TFixedAsset individual = Card("24000", "0", QDate(2025, 3, 15), dmIndividual);
    individual.IndividualBasis = ibUsed;
    individual.IndividualMonths = 24;
    // Nine of the 24 months passed before January 2026, so the 15 000,00 left is spread over the
    // remaining 15 months, again 1 000,00 each.
    individual.OpeningAccumulated = M("9000");
    ExpectRuns(Plan(individual, {}, QDate(2026, 1, 1)), {{14, QDate(2026, 1, 1), "1000"}, {1, QDate(2027, 3, 1), "1000"}},
               "individual at the transition");
}

TEST(DepreciationPlan, Changes)
{
    TFixedAsset card = Card("12000", "20", QDate(2025, 3, 15));
    card.Id = 7;
    TFixedAssetChange rate;
    rate.AssetId = 7;
    rate.Kind = fckRateChange;
    rate.Date = QDate(2026, 1, 15);
    rate.Rate = M("10");
    TFixedAssetChange improvement;
    improvement.AssetId = 7;
    improvement.Kind = fckImprovement;
    // Falls in the middle of June, and that month keeps its 200,00: an improvement counts from the
    // following month, while a rate change counts from its own.
    improvement.Date = QDate(2025, 6, 15);
    improvement.Amount = M("1200");
    // Belongs to another card. It has to be passed over by its asset id, or its 50 000,00 would
    // swell the base.
    TFixedAssetChange otherCard = improvement;
    otherCard.AssetId = 8;
    otherCard.Amount = M("50000");

    const TDepreciationPlan plan = Plan(card, {improvement, rate, otherCard});
    EXPECT_EQ(plan.AmountFor(2025, 6), M("200"));
    EXPECT_EQ(plan.AmountFor(2025, 7), M("220")); // 13 200,00 from the month after the improvement
    EXPECT_EQ(plan.Entries[plan.IndexOf(2025, 7)].Base, M("13200"));
    EXPECT_EQ(plan.AmountFor(2025, 12), M("220"));
    EXPECT_EQ(plan.AmountFor(2026, 1), M("110")); // the new rate from the month of the change
    EXPECT_EQ(plan.Base, M("13200"));
    // A month without an entry gives index -1, so test the index before using it on the list.
    // Asking for the amount is simpler, as that gives zero for such a month.
    EXPECT_EQ(plan.IndexOf(2025, 3), -1);
    EXPECT_EQ(plan.IndexOf(2025, 4), 0);
    EXPECT_EQ(plan.AmountFor(2025, 3), Money());

    // A card not yet saved takes every change given.
    card.Id = 0;
    // The same change that was passed over above now counts: 62 000 * 0.2 / 12 = 1033.33.
    EXPECT_EQ(Plan(card, {otherCard}).AmountFor(2025, 7), M("1033.33"));
}

class CompanyDataSlot : public ::testing::Test {
protected:
    // The factory is global, so one left in place would serve tests that expect the default.
    void TearDown() override { ClearFixedAssetCompanyDataFactory(); }
    TTempDatabase FDb;
};

// Gives a transition day to company 1 alone and puts the number of entries in its text, so a test
// can see that its arguments arrived.
class TFakeCompanyData final : public IFixedAssetCompanyData {
public:
    void CreateSchema() override {}
    QDate TransitionDate(int companyId) override { return companyId == 1 ? QDate(2026, 1, 1) : QDate(); }
    QString OwnersText(int, const TDepreciationEntries& entries) override
    {
        return QStringLiteral("wspólnik: %1").arg(entries.size());
    }
};

TEST_F(CompanyDataSlot, WithoutAFactoryTheNullObjectAnswers)
{
    // With no factory set the caller still gets an object, whose answers are an invalid date and
    // an empty text, so no null check is needed.
    const auto none = CreateFixedAssetCompanyData(FDb.Connection());
    ASSERT_TRUE(none);
    EXPECT_NO_THROW(none->CreateSchema());
    EXPECT_FALSE(none->TransitionDate(1).isValid());
    EXPECT_EQ(none->OwnersText(1, {TDepreciationEntry()}), QString());

    // A factory that returns an empty pointer is treated like no factory at all, and the default
    // object takes its place.
    SetFixedAssetCompanyDataFactory([](TDbConnection&) { return std::shared_ptr<IFixedAssetCompanyData>(); });
    EXPECT_TRUE(dynamic_cast<TNoFixedAssetCompanyData*>(CreateFixedAssetCompanyData(FDb.Connection()).get()));

    TDbConnection* seen = nullptr;
    // The lambda writes to a local variable by reference, so it must not be called once this test
    // has ended. Clearing the factory at the end of the test sees to that.
    SetFixedAssetCompanyDataFactory([&seen](TDbConnection& c) {
        seen = &c;
        return std::make_shared<TFakeCompanyData>();
    });
    const auto fake = CreateFixedAssetCompanyData(FDb.Connection());
    // Compares addresses: the factory must be handed the caller's own connection.
    EXPECT_EQ(seen, &FDb.Connection());
    EXPECT_EQ(fake->TransitionDate(1), QDate(2026, 1, 1));
    EXPECT_EQ(fake->OwnersText(1, {TDepreciationEntry(), TDepreciationEntry()}), u"wspólnik: 2");

    ClearFixedAssetCompanyDataFactory();
    EXPECT_TRUE(dynamic_cast<TNoFixedAssetCompanyData*>(CreateFixedAssetCompanyData(FDb.Connection()).get()));
}

TEST(FixedAssetUnlock, NeedsAReason)
{
    // The administrator flag does not make up for a blank reason. The two are recorded separately,
    // and it is for the caller to require both.
    const TFixedAssetUnlock unlock = TFixedAssetUnlock::Make(QStringLiteral("admin"), true, QStringLiteral("  "));
    EXPECT_EQ(unlock.UserLogin, u"admin");
    EXPECT_TRUE(unlock.IsAdmin);
    EXPECT_FALSE(unlock.HasReason());
    EXPECT_TRUE(TFixedAssetUnlock::Make(QStringLiteral("jan"), false, QStringLiteral(" korekta ")).HasReason());
}

} // namespace

} // namespace vendaro::test
