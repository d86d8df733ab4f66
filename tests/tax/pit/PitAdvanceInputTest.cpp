// The input of a PIT advance computation on a real SQLite file, a company of
// two owners at half each, with the later modules' feeds held in memory: the
// rates of a year, the owner's share of the ledger, the stocktaking, the
// opening state, the simulation and the ZUS contributions paid.
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ledger/LedgerTestSupport.h"
#include "support/FakeLedgerFeeds.h"
#include "support/TestSupport.h"
#include "tax/pit/PitAdvanceRepository.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Decodes the literal as UTF-8, so names with Polish letters such as "Wiśniewski" reach the
// database intact.
QString S(const char* text) { return QString::fromUtf8(text); }

} // namespace

// GoogleTest builds a new fixture for each test, so each one starts from its own database with one
// company, two owners at 50 and no ledger entries.
class PitAdvanceInputTest : public ::testing::Test {
protected:
    // The order matters: the tables must exist before the company is stored, and AddOwner reads
    // CompanyId.
    void SetUp() override
    {
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        First = AddOwner("Nowak", "Anna");
        Second = AddOwner("Wiśniewski", "Piotr");
    }
    // Stores an owner together with PIT settings for 2026. The settings are built after Save
    // because they need the id the owner has once saved; the same id is returned for use in
    // BuildInput.
    int AddOwner(const char* last, const char* first)
    {
        TOwner owner = TOwner::Make(CompanyId, M("50"));
        owner.FirstName = S(first);
        owner.LastName = S(last);
        Repo->Ledger().Owners().Save(owner);
        TPitSettings s = NewPitSettings(CompanyId, owner.Id, 2026);
        s.TaxForm = tfLinear;
        s.AdvancePeriod = apQuarterly;
        s.FirstRevenueDate = QDate(2026, 1, 2);
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
        return owner.Id;
    }
    // Books one entry with a revenue and a cost. An ownerId of 0 leaves it shared by the partners,
    // another value ties it to that owner alone.
    TLedgerEntry AddEntry(const QDate& day, const char* revenue, const char* cost, int ownerId = 0)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, day);
        // The counter gives each entry of a test its own document number: D/1, D/2 and so on.
        e.DocumentNo = S("D/") + QString::number(++FNumber);
        e.Description = S("Zapis");
        e.SalesRevenue = M(revenue);
        e.OtherCosts = M(cost);
        e.OwnerId = ownerId;
        Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, S("jnowak")); });
        return e;
    }
    // Saves a stocktaking sheet with a single item of quantity 1, so the worth of the whole sheet
    // equals the price passed as value.
    void AddSheet(const QDate& day, TInventoryReason reason, const char* value)
    {
        TInventory s;
        s.InitNew(CompanyId, day, reason);
        s.CompiledBy = S("Anna Nowak");
        TInventoryItem item;
        item.Kind = iikGoods;
        item.Name = S("Towar");
        item.UnitName = S("szt.");
        item.Quantity = M("1");
        item.UnitPrice = M(value);
        s.AppendItem(item);
        Repo->Ledger().SaveInventory(s, S("jnowak"));
    }

    // Declared before Repo and therefore destroyed after it, since Repo works on a pointer to this
    // connection.
    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
    int First = 0;
    int Second = 0;

private:
    int FNumber = 0;
};

TEST_F(PitAdvanceInputTest, TheRatesOfAYear)
{
    const TPitRates defaults = TPitRates::Defaults2026();
    // With no rate function set, even a year other than 2026 gets the 2026 defaults.
    TPitRates rates = Repo->RatesFor(2030);
    EXPECT_EQ(rates.Scale.Description(), defaults.Scale.Description());
    EXPECT_EQ(rates.TaxReduction, defaults.TaxReduction);
    EXPECT_EQ(rates.LinearRate, defaults.LinearRate);
    EXPECT_EQ(rates.LinearHealthLimit, defaults.LinearHealthLimit);

    // Only two rates are listed. The scale and the health limit are missing on purpose, to show
    // what RatesFor does with a key the catalogue lacks.
    QHash<QString, Money> catalogue{{S("PIT_KWOTA_ZMNIEJSZAJACA"), M("3600")}, {S("PIT_LINIOWY"), M("18")}};
    QList<QDate> asked;
    // Both locals are captured by reference, so a rate inserted into the catalogue later is seen
    // by the next RatesFor call without setting the function again.
    Repo->SetRateFunc([&](const QString& key, const QDate& day) {
        asked << day;
        // RatesFor has to absorb this exception and keep the default for that one value, while the
        // rates that were found still replace theirs.
        if (!catalogue.contains(key))
            throw Exception(S("Brak wskaźnika ") + key);
        return catalogue.value(key);
    });
    rates = Repo->RatesFor(2027);
    EXPECT_EQ(rates.Scale.Description(), defaults.Scale.Description());
    EXPECT_EQ(rates.TaxReduction, M("3600"));
    EXPECT_EQ(rates.LinearRate, M("18"));
    EXPECT_EQ(rates.LinearHealthLimit, defaults.LinearHealthLimit);
    // Rates are looked up as of 1 January of the tax year, whichever key is asked for.
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](const QDate& d) { return d == QDate(2027, 1, 1); }));

    // A threshold of 0: one open bracket at the second rate.
    catalogue.insert(S("PIT_SKALA_PROG"), M("0"));
    rates = Repo->RatesFor(2027);
    // An assertion that stops the test here, because the next lines index the first bracket.
    ASSERT_EQ(rates.Scale.Brackets.size(), 1u);
    EXPECT_EQ(rates.Scale.Brackets[0].Rate, defaults.Scale.Brackets[1].Rate);
    EXPECT_TRUE(rates.Scale.Brackets[0].UpperLimit.IsZero());
}

TEST_F(PitAdvanceInputTest, EachOwnerTakesHisShareOfTheLedger)
{
    // The entries cover each case of the split: shared revenue, the partner's own cost, a shared
    // cost, the owner's own cost, and revenue after the period.
    AddEntry(QDate(2026, 1, 15), "1000", "0");
    AddEntry(QDate(2026, 2, 15), "0", "300", Second);
    AddEntry(QDate(2026, 2, 16), "0", "200", 0);
    AddEntry(QDate(2026, 3, 16), "0", "70", First);
    AddEntry(QDate(2026, 4, 16), "5000", "0");
    // The previous advances are handed in by the caller and must come back unchanged in the input.
    const TPitAdvanceInput input = Repo->BuildInput(First, 2026, 3, M("12"));
    EXPECT_EQ(input.TaxForm, tfLinear);
    EXPECT_EQ(input.AdvancePeriod, apQuarterly);
    EXPECT_EQ(input.Year, 2026);
    EXPECT_EQ(input.PeriodMonth, 3);
    EXPECT_EQ(input.PreviousAdvances, M("12"));
    // Half of January's 1000. The 5000 of April lies past month 3 and adds nothing.
    EXPECT_EQ(input.Revenue, M("500"));
    // Half of the shared cost, nothing of the partner's own, the whole of his own.
    EXPECT_EQ(input.Costs, M("100") + M("70"));
    EXPECT_EQ(input.Rates.LinearRate, TPitRates::Defaults2026().LinearRate);
    EXPECT_TRUE(input.LossDeduction.IsZero());

    // A simulation: entry left out, another year's entry not added.
    const TLedgerEntryArray entries = Repo->Ledger().GetEntries(CompanyId, lkBook, 2026, 1, 3);
    TLedgerEntry otherYear = NewLedgerEntry(CompanyId, lkBook, QDate(2025, 3, 1));
    otherYear.SalesRevenue = M("900");
    TLedgerEntry sameYear = NewLedgerEntry(CompanyId, lkBook, QDate(2026, 2, 1));
    sameYear.SalesRevenue = M("400");
    // The first list holds the ids of entries to ignore, the second the entries to add without
    // storing them.
    Repo->SetSimulation({{entries[0].Id}, {otherYear, sameYear}});
    // Without the 1000 only the simulated 400 of 2026 remains, half of it 200. The 900 dated 2025
    // would have added another 450.
    EXPECT_EQ(Repo->BuildInput(First, 2026, 3, {}).Revenue, M("200"));
}

TEST_F(PitAdvanceInputTest, TheStocktakingOfThePeriodsEnd)
{
    AddEntry(QDate(2026, 1, 15), "1000", "100");
    AddSheet(QDate(2026, 1, 1), irYearStart, "300");
    // An opening sheet alone moves no costs: until a closing sheet exists the result is just half
    // of the 100 booked.
    const Money plain = Repo->BuildInput(First, 2026, 3, {}).Costs;
    EXPECT_EQ(plain, M("50"));
    AddSheet(QDate(2026, 3, 30), irMonthly, "120");
    // A sheet one day before the end of March does not count as the closing stock.
    EXPECT_EQ(Repo->BuildInput(First, 2026, 3, {}).Costs, plain);
    AddSheet(QDate(2026, 3, 31), irMonthly, "100");
    // Now both ends are known: half of the opening 300 is added and half of the closing 100 taken
    // off, 50 + 150 - 50 = 150.
    EXPECT_EQ(Repo->BuildInput(First, 2026, 3, {}).Costs, plain + M("150") - M("50"));
    // A start-of-activity sheet on the period's last day opens the year: nothing changes.
    AddSheet(QDate(2026, 6, 30), irActivityStart, "80");
    // The March closing sheet has no effect on the half-year either, so the costs are again the
    // plain 50.
    EXPECT_EQ(Repo->BuildInput(First, 2026, 6, {}).Costs, plain);
}

TEST_F(PitAdvanceInputTest, TheOpeningStateBySharesBeforeTheTransition)
{
    // The fake is not passed to Repo, yet BuildInput reads what is put into it, so it has to be
    // alive and filled before the call.
    TFakeLedgerFeeds feeds;
    feeds.TransitionDates.insert(CompanyId, QDate(2026, 7, 1));
    TLedgerOpening opening = TLedgerOpening::Make(CompanyId, 2026);
    opening.SalesRevenue = M("10000");
    opening.GoodsPurchase = M("2000");
    opening.OtherCosts = M("1000");
    feeds.Openings.insert(CompanyId, opening);
    // September lies after the transition of 1 July, and no entries are booked, so the figures
    // come from the opening state alone.
    const TPitAdvanceInput input = Repo->BuildInput(Second, 2026, 9, {});
    EXPECT_EQ(input.Revenue, M("5000"));
    // Goods and other costs are summed before the share is taken: (2000 + 1000) / 2 = 1500.
    EXPECT_EQ(input.Costs, M("1500"));
}

TEST_F(PitAdvanceInputTest, ZusContributionsPaidInTheYear)
{
    TFakeLedgerFeeds feeds;
    // Each declaration has the same parts, 800 + 50 + 150 = 1000, so the sums below show how many
    // months were counted. The previous flag marks one taken over from an earlier program, which
    // carries its own total and needs no payment record.
    const auto declare = [&](int year, int month, bool previous = false, const char* total = "0",
                             const QDate& due = QDate()) {
        TLedgerZusDeclaration d;
        d.DueDate = due;
        d.SocialPart = M("800");
        d.LaborFund = M("50");
        d.HealthPart = M("150");
        d.TotalDue = M("1000");
        d.PreviousProgram = previous;
        d.Total = M(total);
        feeds.ZusDeclarations << TFakeZusDeclaration{First, year, month, d};
    };
    const auto pay = [&](int id, int year, int month, const QDate& day, const char* amount) {
        feeds.ZusPayments << TLedgerZusPayment{id, First, year, month, day, M(amount)};
    };
    declare(2025, 11);
    declare(2025, 12);
    declare(2026, 1, true, "1000", QDate(2026, 2, 20));
    declare(2026, 2, true, "1000");
    // November's contributions, though paid on 2 January 2026, add nothing to the sums below.
    pay(1, 2025, 11, QDate(2026, 1, 2), "1000");
    pay(2, 2025, 12, QDate(2026, 1, 10), "1000");
    TPitAdvanceInput input = Repo->BuildInput(First, 2026, 2, {});
    // December's payment and January's taken-over declaration; February's is due in March.
    EXPECT_EQ(input.SocialPaid, M("1600"));
    EXPECT_EQ(input.HealthPaid, M("300"));
    input = Repo->BuildInput(First, 2026, 3, {});
    // Moving the period to March brings in February's declaration, which was given no due date:
    // 1600 + 800 = 2400.
    EXPECT_EQ(input.SocialPaid, M("2400"));

    // A payroll part of the same ZUS payment takes its share: half of December's.
    feeds.ZusPayrollParts.insert(MonthKey(2025, 12), TZusPayrollPart{true, M("1000"), {}});
    input = Repo->BuildInput(First, 2026, 1, {});
    // In January only December's payment counts, and half of it: 800 / 2 = 400 of social and 150 /
    // 2 = 75 of health contributions.
    EXPECT_EQ(input.SocialPaid, M("400"));
    EXPECT_EQ(input.HealthPaid, M("75"));
    // Two partners booking their own contributions: the Labour Fund is a cost,
    // the social part too when it is taken as a cost.
    EXPECT_EQ(input.Costs, M("25"));
    // Without the owners' ZUS tables nothing is counted, neither as a deduction nor as a cost,
    // although the declarations and payments are still in the feeds.
    feeds.OwnerZusTables = false;
    input = Repo->BuildInput(First, 2026, 3, {});
    EXPECT_TRUE(input.SocialPaid.IsZero());
    EXPECT_TRUE(input.HealthPaid.IsZero());
    EXPECT_TRUE(input.Costs.IsZero());
}

} // namespace vendaro::test
