// The bank statements' link to the KPiR book on a real SQLite file with the
// ledger's tables: the kind of records of a year, a cost written by hand into
// the other-costs column, and the manual cost entries of a range of days.
#include "finance/statements/JdgBankLinks.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "support/Raised.h"

namespace vendaro::test {
namespace {

// Runs the bank statements' ledger link against the repository that the base fixture provides.
// SetUp adds an owner with tax settings for 2024 and 2025, and each test then writes entries
// through Cost or Insert and reads them back through the link, or writes through the link and
// checks the row in the repository. The base SetUp has to run first, since the owner, the settings
// and the link all need its repository.
class JdgBankLedgerLinkTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        Owner = AddOwner("Kowalski", QDate(), QDate());
        SetPit(Owner, 2024, tfScale);
        // The two years let a range of days run across New Year. 2026 gets its settings in the
        // test that needs it, and 2030 has none, which is the failing case there.
        SetPit(Owner, 2025, tfScale);
        Link = std::make_unique<TJdgBankLedgerLink>(Repo.get());
    }
    // A manual entry of other costs, or from a document when `source` says so.
    int Cost(const QDate& day, const char* number, const char* amount, TLedgerSource source = lsManual)
    {
        // The revenue set by the base helper is cleared to leave a pure cost. A manual entry has
        // no source document, hence the 0; for other sources any non-zero number will do.
        TLedgerEntry e = Entry(lkBook, day, number);
        e.SalesRevenue = Money();
        e.OtherCosts = M(amount);
        e.Source = source;
        e.SourceId = source == lsManual ? 0 : 7;
        return Insert(e).Id;
    }

    std::unique_ptr<TJdgBankLedgerLink> Link;
    int Owner = 0;
};

// Both ends of the range belong to it: 20 December and 10 January are found, the days just outside
// are not. An entry from a purchase document and a revenue entry lie inside the range and are
// still left out.
TEST_F(JdgBankLedgerLinkTest, KnownCostsAreTheManualCostEntriesOfEveryYearTheRangeTouches)
{
    Cost(QDate(2024, 12, 19), "K 0", "10");
    const int first = Cost(QDate(2024, 12, 20), "K 1", "20");
    const int last = Cost(QDate(2025, 1, 10), "K 2", "30");
    Cost(QDate(2025, 1, 11), "K 3", "40");
    Cost(QDate(2025, 1, 5), "FZ 4", "50", lsPurchase);
    Insert(Entry(lkBook, QDate(2025, 1, 6), "FV 5")); // revenue only

    const TBankLedgerCosts costs = Link->KnownCosts(CompanyId, QDate(2024, 12, 20), QDate(2025, 1, 10));
    ASSERT_EQ(costs.size(), 2);
    EXPECT_EQ(costs[0].Id, first);
    EXPECT_EQ(costs[0].Amount, M("20"));
    EXPECT_EQ(costs[0].DocumentText, U("K 1"));
    EXPECT_EQ(costs[1].Id, last);
    // A range whose start lies after its end gives an empty list, not an error.
    EXPECT_TRUE(Link->KnownCosts(CompanyId, QDate(2025, 1, 10), QDate(2024, 12, 20)).isEmpty());
}

// AddCost also writes back into the cost it is given: the new Id, and a DocumentText taken from
// DocumentNo in place of the text set here.
TEST_F(JdgBankLedgerLinkTest, AddCostWritesTheOtherCostsColumnAndDeletesAgain)
{
    TBankLedgerCost cost;
    cost.Date = QDate(2025, 1, 8);
    cost.DocumentNo = U("Wyciąg 1/2025");
    cost.DocumentText = U("nie zapisywany");
    cost.ContractorName = U("Bank Spółdzielczy");
    cost.Description = U("Opłata za prowadzenie rachunku");
    cost.Amount = M("123.45");
    cost.Notes = U("z wyciągu");
    Link->AddCost(CompanyId, cost, U("jan"));
    ASSERT_GT(cost.Id, 0);
    EXPECT_EQ(cost.DocumentText, U("Wyciąg 1/2025"));
    EXPECT_EQ(cost.Amount, M("123.45"));
    TLedgerEntry stored;
    ASSERT_TRUE(Repo->FindEntry(cost.Id, stored));
    EXPECT_EQ(stored.OtherCosts, M("123.45"));
    // The amount must land in the other-costs column alone, so the remaining cost columns add up
    // to zero.
    EXPECT_EQ(stored.GoodsPurchase + stored.IncidentalCosts + stored.Salaries, Money());
    EXPECT_EQ(stored.Source, lsManual);
    EXPECT_EQ(stored.Month, 1);
    EXPECT_EQ(stored.Notes, U("z wyciągu"));
    EXPECT_TRUE(Link->CostExists(cost.Id));
    Link->DeleteCost(cost.Id);
    EXPECT_FALSE(Link->CostExists(cost.Id));
}

TEST_F(JdgBankLedgerLinkTest, TheKindOfRecordsOfAYear)
{
    bool hasCosts = false;
    // The starting values are the opposite of the expected ones, so the call passes only if it
    // sets the flag and clears the message itself.
    QString message = U("x");
    EXPECT_TRUE(Link->LedgerKind(CompanyId, 2025, hasCosts, message));
    EXPECT_TRUE(hasCosts);
    EXPECT_EQ(message, QString());

    SetPit(Owner, 2026, tfLumpSum, "8.5");
    EXPECT_TRUE(Link->LedgerKind(CompanyId, 2026, hasCosts, message)) << message.toStdString();
    EXPECT_FALSE(hasCosts) << "the revenue register has no costs";

    // A year without tax settings is reported through the return value and the message, whereas a
    // missing repository raises an exception as soon as the link is built.
    EXPECT_FALSE(Link->LedgerKind(CompanyId, 2030, hasCosts, message));
    EXPECT_FALSE(hasCosts);
    EXPECT_TRUE(message.startsWith(U("Właściciele firmy nie mają ustawień podatku dochodowego"))) << message.toStdString();
    EXPECT_EQ(Raised<EArgumentNilError>([] { TJdgBankLedgerLink(nullptr); }),
              U("Powiązanie z KPiR wymaga repozytorium księgi."));
}

} // namespace
} // namespace vendaro::test
