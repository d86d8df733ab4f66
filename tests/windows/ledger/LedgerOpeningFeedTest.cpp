// The ledger's opening feed as the ledger area fills it: over the tax area's
// store of opening data on a real SQLite file.
#include "base/Clock.h"
#include "core/Providers.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/TestSupport.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "ui/main/AppAreas.h"
#include "windows/ledger/LedgerArea.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Checks that the ledger gets its opening data through a registered provider instead of from the
// store directly. SetUp saves a company and registers the ledger area, after which the test takes
// the feed from the provider. The feed is read twice over one connection, first with no opening
// tables and then after the store has written a transition date and a ledger opening. TearDown
// undoes the registration and the fixed clock.
class LedgerOpeningFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 2, 10), QTime(9, 0)));
        TCompanyRepository companies(Db.Connection());
        Company.Clear(ckBusiness);
        Company.ShortName = QStringLiteral("Kowalski");
        Company.Name = QStringLiteral("Jan Kowalski");
        Company.Nip = QStringLiteral("5260250995");
        companies.Save(Company);
        TAppAreas areas;
        RegisterLedgerArea(areas);
    }
    void TearDown() override
    {
        // The provider and the fixed clock live outside the fixture, so left in place they would
        // carry over into the tests that run next.
        ClearProvider<LedgerOpeningFeedProvider>();
        Clock::Reset();
    }

    TTempDatabase Db;
    TCompany Company;
};

TEST_F(LedgerOpeningFeedTest, TheStoredOpeningDataReachTheLedger)
{
    const std::shared_ptr<const TLedgerOpeningFeed>& feed = Provider<LedgerOpeningFeedProvider>();
    ASSERT_TRUE(feed);
    // An unset slot stops the test here, before the calls below use it.
    ASSERT_TRUE(feed->TransitionDate && feed->FindLedgerOpening);

    // No tables yet: no day and no KPiR state, and no error.
    EXPECT_FALSE(feed->TransitionDate(Db.Connection(), Company.Id).isValid());
    TLedgerOpening state;
    EXPECT_FALSE(feed->FindLedgerOpening(Db.Connection(), Company.Id, state));

    TOpeningBalanceRepository store(&Db.Connection());
    // The schema is created this late on purpose: the two reads above need a database without
    // these tables.
    store.CreateSchema();
    TOpeningBalance balance;
    balance.CompanyId = Company.Id;
    balance.TransitionDate = QDate(2025, 7, 1);
    store.Save(balance, QStringLiteral("anna"));
    // The opening's year, 2025, is that of the transition day above. FindLedgerOpening gets no
    // year argument, so the year has to come back in the state.
    TLedgerOpening opening = TLedgerOpening::Make(Company.Id, 2025);
    opening.SalesRevenue = Money::FromInt(12000);
    opening.OtherCosts = Money::FromInt(3500);
    store.SaveLedgerOpening(opening, QStringLiteral("anna"));

    EXPECT_EQ(feed->TransitionDate(Db.Connection(), Company.Id), QDate(2025, 7, 1));
    // An assert, since the fields compared below mean nothing unless the state was found.
    ASSERT_TRUE(feed->FindLedgerOpening(Db.Connection(), Company.Id, state));
    EXPECT_EQ(state.Year, 2025);
    EXPECT_EQ(state.SalesRevenue, Money::FromInt(12000));
    EXPECT_EQ(state.OtherCosts, Money::FromInt(3500));
    // Another company sees none of it.
    EXPECT_FALSE(feed->TransitionDate(Db.Connection(), Company.Id + 1).isValid());
}

} // namespace
} // namespace vendaro::test
