// Approving and reverting purchases: the batch counts, the refusals of a
// revert (a fixed-asset card, a ledger with the corrections module's notes),
// and a ledger's failure undoing the whole revert.
#include "purchases/approval/PurchaseApproval.h"

#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseRepositoryTestSupport.h"

namespace vendaro::test {

namespace {

// A ledger whose answers the test sets: a non-empty BlockText refuses the revert, and Fail makes
// the removal throw halfway through it. Left at their defaults, both let the revert pass.
class TScriptedLedger : public IPurchaseRevertLedger {
public:
    QString BlockText;
    bool Fail = false;
    QString Blocker(const TPurchaseInvoice&) override { return BlockText; }
    QStringList Remove(const TPurchaseInvoice&, const QString&) override
    {
        if (Fail)
            throw EPurchaseLinkError(S("Księga zamknięta."));
        // Two entries, so that the joining into one line, "E1; E2" after the document number, can
        // be seen.
        return {S("E1"), S("E2")};
    }
};

class PurchaseApprovalTest : public PurchaseDbTest {
protected:
    // The ledger registration and the hooks outlive the fixture object, so they are cleared here,
    // or the next test would meet them. It runs for tests that registered nothing as well.
    void TearDown() override
    {
        UnregisterPurchaseRevertLedger(S("Testowa"));
        ClearPurchaseCorrectionHooks();
        PurchaseDbTest::TearDown();
    }
    void Register(std::shared_ptr<TScriptedLedger> ledger)
    {
        // The factory returns the same shared object for whichever connection asks, so what a test
        // sets on its ledger is what the revert sees.
        RegisterPurchaseRevertLedger(S("Testowa"), [ledger](TDbConnection&) { return ledger; });
    }
};

TEST_F(PurchaseApprovalTest, AnEmptyBatchChangesNothing)
{
    const TPurchaseApprovalResult r = TPurchaseApproval::ApproveInvoices(&Repo(), {}, {}, S("jkowalski"));
    EXPECT_EQ(r.Changed + r.Skipped + r.LastId, 0);
    EXPECT_THROW(TPurchaseApproval::RevertInvoices(nullptr, {1}, S("jkowalski")), EArgumentNilError);
}

TEST_F(PurchaseApprovalTest, RevertingRemovesTheLedgersEntriesInOneLine)
{
    auto ledger = std::make_shared<TScriptedLedger>();
    Register(ledger);
    const TPurchaseInvoice inv = Saved(Approved("FZ/10/2026"));
    // The same invoice is listed twice. The first pass reverts it, the second finds it no longer
    // approved and skips it, so its entries are reported once.
    const TPurchaseApprovalResult r = TPurchaseApproval::RevertInvoices(&Repo(), {inv.Id, inv.Id}, S("jkowalski"));
    EXPECT_EQ(r.Changed, 1);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(r.Removed, QStringList{S("FZ/10/2026: E1; E2")});
    EXPECT_EQ(Repo().Load(inv.Id).State, pstToCheck);
}

TEST_F(PurchaseApprovalTest, ALedgerBlockerIsJoinedWithTheCorrectionNotes)
{
    auto ledger = std::make_shared<TScriptedLedger>();
    ledger->BlockText = S("X");
    Register(ledger);
    // The notes are trimmed and added after the ledger's own text with single spaces: X, A and " B
    // " become "X A B".
    SetPurchaseCorrectionHooks(
        {}, [](TDbConnection&, const TPurchaseInvoice&, const QString&, const QString&) { return QStringList{S("A"), S(" B ")}; },
        {}, {});
    TPurchaseInvoice inv = Saved(Approved("FZ/11/2026"));
    inv.State = pstToCheck;
    EXPECT_EQ(Raised<EPurchaseError>([&] { TPurchaseApproval::RevertApproval(&Repo(), inv, S("jkowalski")); }),
              S("X A B"));
}

TEST_F(PurchaseApprovalTest, AFailingLedgerUndoesTheRevert)
{
    auto ledger = std::make_shared<TScriptedLedger>();
    ledger->Fail = true;
    Register(ledger);
    TPurchaseInvoice inv = Saved(Approved("FZ/12/2026"));
    // RevertApproval takes an invoice that already carries its new state; the stored row is still
    // approved at this point.
    inv.State = pstToCheck;
    EXPECT_EQ(Raised<EPurchaseError>([&] { TPurchaseApproval::RevertApproval(&Repo(), inv, S("jkowalski")); }),
              S("Księga zamknięta."));
    // Loaded afresh, because the object in memory was changed by the test. The stored state shows
    // that the ledger's exception undid the whole revert.
    EXPECT_EQ(Repo().Load(inv.Id).State, pstApproved);
}

TEST_F(PurchaseApprovalTest, ACardOnALineBlocksTheRevertBeforeAnyLedgerIsAsked)
{
    auto ledger = std::make_shared<TScriptedLedger>();
    ledger->BlockText = S("nie pytano");
    Register(ledger);
    TPurchaseInvoice inv = Approved("FZ/13/2026");
    inv.Amounts.clear();
    inv.Lines = {Line("Laptop", "5000", pluFixedAsset)};
    inv = Saved(inv);
    // Lines are numbered from 1 here. The card is written to the database only, so the invoice has
    // to be loaded again before the check can see it.
    Repo().SetLineFixedAsset(inv.Id, 1, 44, S("jkowalski"));
    inv = Repo().Load(inv.Id);
    // Starts as true, so the false below must have been written by the call. The returned text is
    // about the card and not the ledger's "nie pytano", so the card is decided first.
    bool fromLedger = true;
    EXPECT_EQ(TPurchaseApproval::RevertBlocker(&Repo(), inv, fromLedger),
              S("Z dokumentu utworzono kartę środka trwałego / WNiP - usuń najpierw kartę (albo odłącz ją od "
                "dokumentu), zanim cofniesz zatwierdzenie."));
    EXPECT_FALSE(fromLedger);
}

} // namespace

} // namespace vendaro::test
