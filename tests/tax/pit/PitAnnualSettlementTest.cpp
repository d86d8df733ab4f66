// The annual settlement of an owner's year on a real SQLite file: the ledger,
// the year's tax settings, reliefs, a spouse or single parent, other incomes
// and stored advances, with a research module held in memory behind its slot.
#include "platform/db/DbQuery.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAnnual.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vendaro::test {

namespace {

// Decodes the literal as UTF-8: the expected messages hold Polish letters, which take two bytes
// each and would become two wrong characters if read byte by byte.
QString S(const char* text) { return QString::fromUtf8(text); }

// The research module as the settlement sees it: a set IP Box, a relief of
// fixed qualified costs taken up to the limit, and the limits it was asked for.
struct TFakeResearch {
    TIpBoxResult IpBox;
    // Qualified costs of the settled year and, below, those carried over from earlier years; the
    // relief draws on their sum.
    Money Total;
    Money PriorTotal;
    // One entry for each Relief call, in call order, so a test sees both how often the settlement
    // asked and with what limit.
    QList<Money> Limits;
    int ProfileReads = 0;
};

// Keeps a reference to the data, not a copy. Each service made over the same TFakeResearch shares
// its state, the data must outlive the service, and a change made between two settlements is seen
// by the next one.
class TFakeResearchService : public IResearchService {
public:
    explicit TFakeResearchService(TFakeResearch& data) : FData(data) {}
    TIpBoxResult IpBox(int, int) override { return FData.IpBox; }
    // Takes the smaller of the available costs and the limit and leaves the rest unused: costs of
    // 70 000 against a limit of 59 000,50 give a deduction of 59 000,50 and 10 999,50 unused.
    TResearchReliefResult Relief(int, int, Money limit) override
    {
        FData.Limits << limit;
        TResearchReliefResult r;
        r.Total = FData.Total;
        r.PriorTotal = FData.PriorTotal;
        r.Limit = limit;
        // A negative limit counts as 0; otherwise the deduction would turn negative and Unused
        // would exceed the costs.
        r.Deduction = std::min(r.Total + r.PriorTotal, std::max(limit, Money()));
        r.Unused = r.Total + r.PriorTotal - r.Deduction;
        return r;
    }
    // The year before and the year asked; a list that is not empty lets a test tell a result that
    // was fetched from one that was not.
    QList<int> UnsavedReliefYears(int, int year) override { return {year - 1, year}; }
    TResearchProfile GetProfile(int ownerId, int year) override
    {
        ++FData.ProfileReads;
        return {ownerId, year, true, false, true};
    }

private:
    TFakeResearch& FData;
};

// One employment income of the spouse. Revenue less costs goes into the joint base and the advance
// lowers the balance: 20000, 3000 and 700 give a base of 17 000 and advances of 700.
TPitIncomeLine IncomeLine(const char* revenue, const char* costs, const char* advance)
{
    TPitIncomeLine line;
    line.Source = pisEmployment;
    line.Payer = S("Szkoła");
    line.Revenue = M(revenue);
    line.Costs = M(costs);
    line.Advance = M(advance);
    return line;
}

} // namespace

// The helpers and data are public because the case table's lambdas and PitAnnualCasesTest reach
// them from outside, through a reference. AnnualSettlement works from stored data, so a test saves
// settings, entries and family first and settles last.
class PitAnnualSettlementTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        TOwner owner = TOwner::Make(CompanyId, M("100"));
        owner.FirstName = S("Jan");
        owner.LastName = S("Kowalski");
        Repo->Ledger().Owners().Save(owner);
        OwnerId = owner.Id;
    }
    // The slot is shared by the whole process and its factory refers to a test's local data, so it
    // has to be emptied before the next test runs.
    void TearDown() override { ClearProvider<PitResearchServiceProvider>(); }

    // Starts from a new record for 2026 without looking for a stored one, so each test calls it
    // once. The function in more runs just before saving and can override the values set here.
    void Settings(TTaxForm form, TAdvancePeriod period = apMonthly,
                  const std::function<void(TPitSettings&)>& more = {})
    {
        TPitSettings s = NewPitSettings(CompanyId, OwnerId, 2026);
        s.TaxForm = form;
        s.AdvancePeriod = period;
        s.FirstRevenueDate = QDate(2026, 1, 2);
        if (form == tfLumpSum)
            s.LumpSumRate = M("8.5");
        if (more)
            more(s);
        Taxes().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
    }
    // Books revenue and cost as one KPiR entry in June. The settlement covers the whole year, so
    // the month does not matter to the expected totals.
    void Entry(const char* revenue, const char* cost)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2026, 6, 15));
        e.DocumentNo = S("D/") + QString::number(++FNumber);
        e.Description = S("Zapis");
        e.SalesRevenue = M(revenue);
        e.OtherCosts = M(cost);
        Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, S("jnowak")); });
    }
    // For a single parent the incomes and contributions passed in are ignored, as there is no
    // second person: just the kind and the joint flag are set.
    void Spouse(TPitSpouseKind kind, bool joint, const TPitIncomeLineArray& incomes = {},
                const char* contributions = "0")
    {
        TPitSpouse s = NewPitSpouse(CompanyId, OwnerId, 2026);
        s.Kind = kind;
        s.Joint = joint;
        if (kind != pskSingleParent) {
            s.FirstName = S("Anna");
            s.LastName = S("Kowalska");
            s.Pesel = S("44051401359");
            s.Incomes = incomes;
            s.Contributions = M(contributions);
        }
        Taxes().SaveSpouse(s, S("jan"));
    }
    // Born in 2019, the child is a minor through all of 2026. Twelve months at the full share give
    // a relief of 12 × 92,67 = 1 112,04 zł.
    void Child(int months = 12)
    {
        TPitRelief child = NewPitRelief(CompanyId, OwnerId, 2026, prkChild);
        child.Months = months;
        child.SharePercent = M("100");
        child.ChildFirstName = S("Ola");
        child.ChildLastName = S("Kowalska");
        child.ChildBirthDate = QDate(2019, 5, 1);
        Taxes().SaveRelief(child, S("jan"));
    }
    // These contributions add to the ceiling up to which an unused child relief is refunded.
    void OtherContributions(const char* contributions)
    {
        TPitOtherIncome other;
        other.CompanyId = CompanyId;
        other.OwnerId = OwnerId;
        other.Year = 2026;
        other.Contributions = M(contributions);
        Taxes().SaveOtherIncome(other, S("jan"));
    }
    // Writes the row with the amounts given, so due and paid can differ from each other and from
    // what the ledger would yield. A quarterly row carries the last month of its quarter, such as
    // 3 or 6.
    void Advance(int month, bool quarterly, const char* due, const char* paid)
    {
        TPitAdvance a;
        a.CompanyId = CompanyId;
        a.OwnerId = OwnerId;
        a.Year = 2026;
        a.PeriodMonth = month;
        a.Quarterly = quarterly;
        a.Advance = M(due);
        a.PaidAmount = M(paid);
        a.Deadline = QDate(2026, month, 20);
        Repo->WriteAdvance(a);
    }
    void FillResearch(TFakeResearch& data)
    {
        // The factory stays in the slot and makes a service when one is asked for. It captures
        // data by reference, so data must live until the slot is cleared.
        FillProvider<PitResearchServiceProvider>([&data](TDbConnection&, TLedgerRepository&) {
            return std::unique_ptr<IResearchService>(new TFakeResearchService(data));
        });
    }
    TTaxSettingsRepository& Taxes() { return Repo->Ledger().TaxSettings(); }

    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;

private:
    int FNumber = 0;
};

// Each case: the year's set-up and what the settlement must show.
struct TAnnualCase {
    const char* Name;
    std::function<void(PitAnnualSettlementTest&)> Arrange;
    // To the grosz in an individual settlement, while TaxDue below is in whole złoty: 6000.12
    // becomes 6000.
    const char* TaxBeforeReliefs;
    const char* TaxDue;
    bool Joint;
    // Expected as 0 when the settlement is individual, even if the spouse has incomes stored.
    const char* SpouseBase;
    const char* SpouseAdvances;
    const char* ChildRelief;
    const char* ChildRefund;
    const char* Loss;
    // Tax due less the advances of both spouses and the child refund; below 0 it is an
    // overpayment, as in 0 − 500 = −500.
    const char* Balance;
};

// Lets a plain TEST run the fixture once for each row of a table. GoogleTest does not drive
// objects made by hand, so Run calls SetUp and TearDown itself.
class PitAnnualCasesTest : public PitAnnualSettlementTest {
public:
    // TestBody is pure virtual in testing::Test; without an override the class could not be
    // instantiated.
    void TestBody() override {}
    void Run(const TAnnualCase& c)
    {
        SetUp();
        c.Arrange(*this);
        const TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
        // The rows share one test, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(s.TaxBeforeReliefs, M(c.TaxBeforeReliefs));
        EXPECT_EQ(s.TaxDue, M(c.TaxDue));
        EXPECT_EQ(s.Tax(), M(c.TaxDue));
        EXPECT_EQ(s.Joint, c.Joint);
        EXPECT_EQ(s.SpouseBase, M(c.SpouseBase));
        EXPECT_EQ(s.SpouseAdvances, M(c.SpouseAdvances));
        EXPECT_EQ(s.ChildRelief, M(c.ChildRelief));
        EXPECT_EQ(s.ChildRefund, M(c.ChildRefund));
        EXPECT_EQ(s.Loss(), M(c.Loss));
        EXPECT_EQ(s.Balance(), M(c.Balance));
        EXPECT_TRUE(s.ReliefsApplied);
        TearDown();
    }
};

TEST(PitAnnualSettlementCases, TheYearsTaxByFormAndFamily)
{
    // 2026 scale: 12% to 120 000 zł, 32% above, less 3 600 zł; linear 19%.
    const std::vector<TAnnualCase> cases = {
        {"no reliefs under the scale: to the grosz, then to the złoty",
         [](auto& t) {
             // 100 000,50 − 20 000 = 80 000,50, rounded to 80 001; 12% of it is 9 600,12, and less
             // 3 600 that leaves 6 000,12.
             t.Settings(tfScale);
             t.Entry("100000.50", "20000");
         },
         "6000.12", "6000", false, "0", "0", "0", "0", "0", "6000"},
        {"a single parent: twice the tax of half the owner's base",
         [](auto& t) {
             // Half the base is about 40 000, its tax about 1 200, and twice that 2 400. The 3 600
             // thus counts twice, which is the gain over 6 000.
             t.Settings(tfScale);
             t.Entry("100000.50", "20000");
             t.Spouse(pskSingleParent, true);
         },
         "2400", "2400", true, "0", "0", "0", "0", "0", "2400"},
        {"a married spouse settled jointly under the scale",
         [](auto& t) {
             // The spouse brings 20 000 − 3 000 = 17 000, so half of 97 001 is taxed: about 2 220,
             // doubled 4 440. The spouse's advances of 700 leave 3 740 to pay.
             t.Settings(tfScale);
             t.Entry("100000.50", "20000");
             t.Spouse(pskMarried, true, {IncomeLine("20000", "3000", "700")});
         },
         "4440", "4440", true, "17000", "700", "0", "0", "0", "3740"},
        {"a married spouse with the joint flag under the linear tax: individual",
         [](auto& t) {
             // 19% of 80 001 is 15 200,19. The linear form outweighs the stored joint flag, so the
             // spouse's base and advances stay 0.
             t.Settings(tfLinear);
             t.Entry("100000.50", "20000");
             t.Spouse(pskMarried, false, {IncomeLine("20000", "3000", "700")});
             // The form changed after the family status was entered.
             TDbQuery q(t.Db.Connection(), QStringLiteral("UPDATE pit_malzonek SET wspolne = 1"));
             q.ExecSQL();
         },
         "15200.19", "15200", false, "0", "0", "0", "0", "0", "15200"},
        {"a child relief above the tax: refunded up to the contributions, the rest lost",
         [](auto& t) {
             // The tax of 32 000 × 12% − 3 600 = 240 uses up 240 of the relief's 1 112,04. Of the
             // remaining 872,04 the contributions allow 500 back, and 372,04 is lost.
             t.Settings(tfScale);
             t.Entry("32000", "0");
             t.Child();
             t.OtherContributions("500");
         },
         "240", "0", false, "0", "0", "240", "500", "0", "-500"},
        {"a child relief in a joint settlement: the spouse's contributions count too",
         [](auto& t) {
             // 12% of half the base, 16 000, is below 3 600, so there is no tax to deduct from.
             // The whole relief is left over and the refund reaches 500 + 300 = 800.
             t.Settings(tfScale);
             t.Entry("32000", "0");
             t.Child();
             t.OtherContributions("500");
             t.Spouse(pskMarried, true, {}, "300");
         },
         "0", "0", true, "0", "0", "0", "800", "0", "-800"},
        {"a balance of exactly 0",
         [](auto& t) {
             t.Settings(tfScale);
             t.Entry("100000.50", "20000");
             t.Advance(6, false, "3000", "3000");
             t.Advance(12, false, "3000", "3000");
         },
         "6000.12", "6000", false, "0", "0", "0", "0", "0", "0"},
        {"a loss under the scale, counted as 0 in the joint base",
         [](auto& t) {
             // The owner's result of 1 000 − 5 000,40 = −4 000,40 enters as 0. Half of 80 000 is
             // taxed with 1 200, doubled 2 400; setting the loss off against the spouse's income
             // would give about 1 920.
             t.Settings(tfScale);
             t.Entry("1000", "5000.40");
             t.Spouse(pskMarried, true, {IncomeLine("80000", "0", "6000")});
         },
         "2400", "2400", true, "80000", "6000", "0", "0", "4000.40", "-3600"},
    };
    for (const TAnnualCase& c : cases) {
        // A new object for each row brings its own temporary database, so no row sees the entries
        // or advances of another.
        PitAnnualCasesTest t;
        t.Run(c);
    }
}

TEST_F(PitAnnualSettlementTest, ABalanceOfZeroHasItsOwnLine)
{
    Settings(tfScale);
    Entry("100000.50", "20000");
    // One December row pays the whole 6 000. The text still says 1 of 12 periods, because it
    // counts stored rows and not the part of the tax they cover.
    Advance(12, false, "6000", "6000");
    const TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
    const QStringList lines = s.Lines();
    EXPECT_EQ(lines.last(), S("Bez dopłaty i nadpłaty (zeznanie PIT-36 do 2027.04.30)"));
    EXPECT_TRUE(lines.contains(S("Podatek należny za 2026 r.: 6 000,00 zł")));
    EXPECT_TRUE(lines.contains(S("Zaliczki należne: 6 000,00 zł (obliczone za 1 z 12 okresów); zaliczki wpłacone: "
                                 "6 000,00 zł")));
    EXPECT_EQ(s.ReturnForm(), S("PIT-36"));
    EXPECT_EQ(s.BusinessAttachment(), S("PIT/B"));
    EXPECT_FALSE(s.IsPartner);
    EXPECT_TRUE(s.ShareText.isEmpty());
}

TEST_F(PitAnnualSettlementTest, QuarterlyAdvancesAreNotCountedAfterASwitchToMonthly)
{
    Settings(tfScale, apMonthly);
    Entry("100000.50", "20000");
    // The quarterly rows stay stored next to the monthly one. Were they counted, 2 500 would be
    // due and 2 300 paid instead of 500 and 400.
    Advance(3, true, "1000", "1000");
    Advance(6, true, "1000", "900");
    Advance(7, false, "500", "400");
    TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_EQ(s.PeriodsExpected, 12);
    EXPECT_EQ(s.PeriodsCalculated, 1);
    EXPECT_EQ(s.AdvancesDue, M("500"));
    EXPECT_EQ(s.AdvancesPaid, M("400"));
    // The balance is set against what was paid, not what was due: 6 000 − 400 = 5 600.
    EXPECT_EQ(s.Lines().last(), S("Do zapłaty z zeznaniem PIT-36: 5 600,00 zł (termin 2027.04.30)"));
}

TEST_F(PitAnnualSettlementTest, TheJointLinesNameTheSpouseAndTheDeductions)
{
    Settings(tfScale);
    Entry("32000", "0");
    Child();
    OtherContributions("500");
    Spouse(pskMarried, true, {IncomeLine("20000", "0", "100")}, "300");
    const TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
    // Half of 52 000: 26 000 × 12% − 3 600 = −480 → 0; the relief is refunded.
    const QStringList lines = s.Lines();
    EXPECT_TRUE(lines.contains(S("Wspólne rozliczenie z małżonkiem (Kowalska Anna): podstawa właściciela "
                                 "32 000,00 zł + małżonka 20 000,00 zł, podatek = 2 × podatek od połowy: 0,00 zł")));
    EXPECT_TRUE(lines.contains(S("Zaliczki małżonka: 100,00 zł")));
    EXPECT_TRUE(lines.contains(S("Zwrot niewykorzystanej ulgi na dzieci (do wysokości zapłaconych składek): "
                                 "800,00 zł")));
    // The tax is 0, so the refunded relief of 800 and the spouse's advance of 100 add up to 900.
    EXPECT_EQ(lines.last(), S("Nadpłata do zwrotu: 900,00 zł (zeznanie PIT-36 do 2027.04.30)"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(S("Ulga - ")); }));
}

TEST_F(PitAnnualSettlementTest, AChildReliefWithinTheTaxIsExplained)
{
    Settings(tfScale);
    Entry("100000.50", "20000");
    Child();
    // With a spouse the one-child income limit is the family's 112 000 zł.
    Spouse(pskMarried, false);
    const TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_FALSE(s.Joint);
    EXPECT_EQ(s.ChildRelief, M("1112.04"));
    // 6 000,12 − 1 112,04 = 4 888,08; the rounding to whole złoty comes after the deduction.
    EXPECT_EQ(s.TaxDue, M("4888"));
    EXPECT_TRUE(s.Lines().contains(S("Podatek przed odliczeniami 6 000,12 zł; odliczenia od podatku: inne 0,00 zł, "
                                     "ulga na dzieci 1 112,04 zł")));
}

TEST_F(PitAnnualSettlementTest, TheTaxCardYearIsRefused)
{
    Settings(tfTaxCard);
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->AnnualSettlement(OwnerId, 2026); }),
              S("Kowalski Jan w 2026 r. rozlicza się kartą podatkową - zeznanie PIT-16A, bez obliczenia z ewidencji."));
    // The year 2025 has no settings; the check is that an error is raised at all, whatever its
    // wording.
    EXPECT_NE(Raised<EPitAdvanceError>([&] { Repo->AnnualSettlement(OwnerId, 2025); }), S("(nic)"));
}

TEST_F(PitAnnualSettlementTest, APartnersShareText)
{
    TOwner first = Repo->RequireOwner(OwnerId);
    // Lowered before the second partner is saved, so that the shares together do not pass 100%.
    first.Share = M("50");
    Repo->Ledger().Owners().Save(first);
    TOwner second = TOwner::Make(CompanyId, M("50"));
    second.FirstName = S("Piotr");
    second.LastName = S("Nowak");
    Repo->Ledger().Owners().Save(second);
    Settings(tfScale);
    Entry("1000", "0");
    TOwner none;
    // A change states the parts of both partners, not just the one that moves, and they add up to
    // 100, as in 66,665 + 33,335.
    auto shares = [&](const QDate& day, const char* first, const char* other) {
        TOwnerShareChange change;
        change.Kind = sckChange;
        change.Date = day;
        change.Basis = S("Aneks do umowy spółki");
        change.Shares = {TOwnerPart::Make(OwnerId, M(first)), TOwnerPart::Make(second.Id, M(other))};
        Repo->Ledger().Owners().ApplyShareChange(CompanyId, change, none);
    };
    TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_TRUE(s.IsPartner);
    EXPECT_EQ(s.ShareText, S("50%"));

    shares(QDate(2026, 7, 1), "66.665", "33.335");
    s = Repo->AnnualSettlement(OwnerId, 2026);
    // A share that changed within the year is shown for its first and last day, rounded to two
    // places: 66,665 becomes 66,67.
    EXPECT_EQ(s.ShareText, S("zmienny: 01.01 - 50%, 31.12 - 66,67%"));
}

TEST_F(PitAnnualSettlementTest, TheIpBoxAndTheResearchReliefThroughTheResearchModule)
{
    Settings(tfScale, apMonthly, [](TPitSettings& s) {
        s.IpBox = true;
        s.OtherDeductions = M("1000");
        s.OtherDeductionsDescription = S("Odliczenie");
    });
    Entry("100000.50", "20000");
    TFakeResearch research;
    research.IpBox.Rights = {{S("Program"), M("20000"), false}};
    research.IpBox.Revenue = M("30000");
    research.IpBox.Costs = M("5000");
    research.IpBox.Qualified = M("20000");
    research.IpBox.NonQualified = M("5000");
    research.IpBox.Tax = M("1000");
    research.Total = M("70000");
    FillResearch(research);

    // The research module without its tables in the database: neither applies.
    TPitAnnualSettlement s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_FALSE(s.IpBoxApplied);
    EXPECT_FALSE(s.HasResearch);
    // The empty list proves that the relief was not even asked for, although the slot is filled.
    EXPECT_TRUE(research.Limits.isEmpty());

    // An empty table with a single column is enough: the settlement goes by its presence, and the
    // amounts come from the module in memory.
    TDbQuery(Db.Connection(), QStringLiteral("CREATE TABLE prawo_ip (id INTEGER PRIMARY KEY)")).ExecSQL();
    s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_TRUE(s.IpBoxApplied);
    // Revenue and costs stay those of the whole ledger year; the IP Box part is taken out in the
    // income alone.
    EXPECT_EQ(s.Revenue, M("100000.50"));
    EXPECT_EQ(s.Costs, M("20000"));
    // 70 000,50 − 15 000 + 5 000 not qualified = 60 000,50.
    EXPECT_EQ(s.Calculation.Income, M("60000.50"));
    EXPECT_EQ(s.IpTax, M("1000"));
    // The first limit is the income; the year takes only what is left after the
    // other deduction, so the relief is worked out again with that.
    ASSERT_EQ(research.Limits, (QList<Money>{M("60000.50"), M("59000.50")}));
    EXPECT_TRUE(s.HasResearch);
    EXPECT_EQ(s.Research.Deduction, M("59000.50"));
    EXPECT_EQ(s.Research.Unused, M("10999.50"));
    // 60 000,50 less 1 000 of other deductions and 59 000,50 of research relief leaves 0, so the
    // balance below is just the IP Box tax.
    EXPECT_EQ(s.Calculation.Base, Money());
    EXPECT_EQ(s.Balance(), M("1000"));
    EXPECT_EQ(s.ResearchUnsavedYears, (QList<int>{2025, 2026}));
    EXPECT_TRUE(s.ResearchProfile.Saved);
    const QStringList lines = s.Lines();
    EXPECT_TRUE(lines.contains(S("IP Box (PIT/IP): przychody z kwalifikowanych praw 30 000,00 zł, koszty 5 000,00 zł, "
                                 "kwalifikowany dochód 20 000,00 zł, dochód niepodlegający stawce 5% 5 000,00 zł, "
                                 "strata 0,00 zł - podatek 5%: 1 000,00 zł")));
    EXPECT_TRUE(lines.contains(S("Ulga B+R (PIT/BR): koszty kwalifikowane roku 70 000,00 zł, z lat ubiegłych 0,00 zł, "
                                 "limit dochodu 59 000,50 zł - odliczono 59 000,50 zł, do odliczenia w kolejnych "
                                 "latach 10 999,50 zł")));

    // No qualified costs: no relief, and neither the profile nor the years are read.
    research.Total = Money();
    // The settlement above has already read the profile, so the count starts again from 0.
    research.ProfileReads = 0;
    s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_FALSE(s.HasResearch);
    EXPECT_TRUE(s.ResearchUnsavedYears.isEmpty());
    EXPECT_EQ(research.ProfileReads, 0);

    // The empty slot: no IP Box and no relief.
    ClearProvider<PitResearchServiceProvider>();
    // The table is still there, which shows that it switches nothing on without a module in the
    // slot.
    s = Repo->AnnualSettlement(OwnerId, 2026);
    EXPECT_FALSE(s.IpBoxApplied);
    EXPECT_TRUE(s.IpTax.IsZero());
}

TEST(PitAnnualSettlementRecord, FormsAttachmentsAndTheFirstLines)
{
    struct TFormCase {
        TTaxForm Form;
        bool Partner;
        const char* Return;
        const char* Attachment;
    };
    // In these rows partnership matters for the lump sum alone: a partner adds PIT-28/B, a sole
    // owner nothing. The tax card gives empty texts for both.
    for (const TFormCase& c : std::vector<TFormCase>{{tfScale, false, "PIT-36", "PIT/B"},
                                                      {tfLinear, true, "PIT-36L", "PIT/B"},
                                                      {tfLumpSum, true, "PIT-28", "PIT-28/B"},
                                                      {tfLumpSum, false, "PIT-28", ""},
                                                      {tfTaxCard, false, "", ""}}) {
        TPitAnnualSettlement s;
        s.TaxForm = c.Form;
        s.IsPartner = c.Partner;
        EXPECT_EQ(s.ReturnForm(), S(c.Return));
        EXPECT_EQ(s.BusinessAttachment(), S(c.Attachment));
    }
    // A one-line computation: the lines start with the reliefs.
    TPitAnnualSettlement s;
    s.Year = 2026;
    s.ReliefsApplied = true;
    // A computation of one line adds nothing to Lines(), hence the relief comes first, with its
    // prefix.
    s.Calculation.Lines = {S("Zaliczka za okres")};
    s.Reliefs.Lines = {S("Darowizna 100,00 zł")};
    EXPECT_EQ(s.Lines().first(), S("Ulga - Darowizna 100,00 zł"));
    // Not worked out: the computation's tax.
    s.ReliefsApplied = false;
    // The amounts 12 and 10 differ so that the check tells which one Tax() returned. The relief
    // lines drop out too, and the tax line comes first.
    s.Calculation.Tax = M("12");
    s.TaxDue = M("10");
    EXPECT_EQ(s.Tax(), M("12"));
    EXPECT_EQ(s.Lines().first(), S("Podatek należny za 2026 r.: 12,00 zł"));
}

TEST(PitAnnualSettlementRecord, TheDeadline)
{
    // 30 April of the following year moves past Saturdays, Sundays and 1 May. For 2027 it is a
    // Sunday, the next day is the holiday, and 2 May is the first working day.
    const std::vector<std::pair<int, QDate>> cases = {
        {2026, QDate(2027, 4, 30)}, // Friday
        {2027, QDate(2028, 5, 2)},  // Sunday, then 1 May
        {2032, QDate(2033, 5, 2)},  // Saturday, Sunday, then 1 May
        {2029, QDate(2030, 4, 30)}, // Tuesday
    };
    for (const auto& [year, day] : cases) {
        EXPECT_EQ(PitAnnualDeadline(year), day) << year;
        TPitAnnualSettlement s;
        s.Year = year;
        EXPECT_EQ(s.Deadline(), day);
    }
}

} // namespace vendaro::test
