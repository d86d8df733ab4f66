/*
 * Checks the points where purchase invoices connect to other modules: ledger sync, accounts,
 * revert ledgers, correction hooks and project links. Modules plug in factories or functions, and
 * the purchase code asks for them at run time, getting a fallback or an empty answer when none is
 * set. These registrations outlive a single test, so the PurchaseLinks fixture clears them after
 * each of its tests and the project link test clears its own. The file also checks which invoice
 * data makes a ledger entry out of date.
 */
#include "platform/db/DbConnection.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Line;
using test::M;

// A ledger that names itself in what it removes.
class TNamedLedger final : public IPurchaseRevertLedger {
public:
    explicit TNamedLedger(QString name) : FName(std::move(name)) {}
    // An empty answer means no objection, so this ledger does not block a revert.
    QString Blocker(const TPurchaseInvoice&) override { return {}; }
    // Returning its own name lets RemovedBy see which registered factory made the ledger.
    QStringList Remove(const TPurchaseInvoice&, const QString&) override { return {FName}; }

private:
    QString FName;
};

// The name is captured by value because the factory is stored in the registry and runs after this
// call has returned. A new ledger is made on each run.
TPurchaseRevertLedgerFactory LedgerNamed(const QString& name)
{
    return [name](TDbConnection&) { return std::make_shared<TNamedLedger>(name); };
}

// Lists the ledgers by what they remove, in the order they are created. The pointers are used
// without a check, so this relies on CreatePurchaseRevertLedgers leaving out factories that return
// null.
QStringList RemovedBy(TDbConnection& connection)
{
    QStringList names;
    for (const auto& ledger : CreatePurchaseRevertLedgers(connection))
        names += ledger->Remove(TPurchaseInvoice(), QString());
    return names;
}

class PurchaseLinks : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Names are read from the registry itself, so a test can add ledgers without listing them
        // here.
        for (const QString& name : PurchaseRevertLedgerNames())
            UnregisterPurchaseRevertLedger(name);
        ClearPurchaseLedgerSyncFactory();
        ClearPurchaseAccountsFactory();
        ClearPurchaseCorrectionHooks();
        ClearProjectLinks();
    }

    test::TTempDatabase FDatabase;
};

// Callers get an object even when no module is plugged in. Prepare reports the reason in its
// message, while Apply, which would have to write, raises the same text as an error.
TEST_F(PurchaseLinks, WithoutKpirTheNullSyncAnswers)
{
    EXPECT_FALSE(PurchaseLedgerSyncAvailable());
    const auto sync = CreatePurchaseLedgerSync(FDatabase.Connection());
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->SchemaExists());
    const QString text = QStringLiteral("W programie nie ma KPiR - nie ma czego aktualizować.");
    EXPECT_EQ(sync->Prepare(test::Invoice()).Message, text);
    EXPECT_EQ(test::Raised<EPurchaseLinkError>([&] { sync->Apply(QStringLiteral("jan")); }), text);

    // a factory that gives nothing leaves the null sync too
    SetPurchaseLedgerSyncFactory([](TDbConnection&) { return std::shared_ptr<IPurchaseLedgerSync>(); });
    // Availability tells whether a factory is set, not whether it delivers anything, so it is true
    // here even though the sync created is still the null one.
    EXPECT_TRUE(PurchaseLedgerSyncAvailable());
    EXPECT_FALSE(CreatePurchaseLedgerSync(FDatabase.Connection())->SchemaExists());
    EXPECT_EQ(CreatePurchaseAccounts(FDatabase.Connection()), nullptr);
}

// Names are compared without regard to letter case. Registering a known name again replaces its
// factory but keeps its place and first spelling: after three KPiR registrations the list still
// says "KPiR" in second place, and "kpir 3" is the one that runs.
TEST_F(PurchaseLinks, RevertLedgerRegistry)
{
    TDbConnection& db = FDatabase.Connection();
    RegisterPurchaseRevertLedger(QStringLiteral("EwidencjaVAT"), LedgerNamed(QStringLiteral("vat")));
    RegisterPurchaseRevertLedger(QStringLiteral("KPiR"), LedgerNamed(QStringLiteral("kpir 1")));
    RegisterPurchaseRevertLedger(QStringLiteral("KPiR"), LedgerNamed(QStringLiteral("kpir 2")));
    RegisterPurchaseRevertLedger(QStringLiteral("kpir"), LedgerNamed(QStringLiteral("kpir 3")));
    // A factory may return null when its ledger does not apply. The name stays registered, but no
    // ledger is created for it.
    RegisterPurchaseRevertLedger(QStringLiteral("DRA"), [](TDbConnection&) { return nullptr; });
    EXPECT_EQ(PurchaseRevertLedgerNames(), (QStringList{"EwidencjaVAT", "KPiR", "DRA"}));
    EXPECT_EQ(RemovedBy(db), (QStringList{"vat", "kpir 3"})); // in registration order, DRA does not apply
    EXPECT_TRUE(IsPurchaseRevertLedgerRegistered(QStringLiteral("dra")));

    UnregisterPurchaseRevertLedger(QStringLiteral("KPIR"));
    EXPECT_FALSE(IsPurchaseRevertLedgerRegistered(QStringLiteral("KPiR")));
    EXPECT_EQ(RemovedBy(db), (QStringList{"vat"}));

    // A blank name is refused because it could not identify the ledger later. The next check
    // refuses an empty factory, and there the message can give the name.
    EXPECT_EQ(test::Raised<EPurchaseLinkError>(
                  [] { RegisterPurchaseRevertLedger(QStringLiteral("   "), LedgerNamed(QStringLiteral("x"))); }),
              QStringLiteral("Ewidencja cofania zatwierdzenia dokumentów zakupu bez nazwy."));
    EXPECT_EQ(test::Raised<EPurchaseLinkError>([] { RegisterPurchaseRevertLedger(QStringLiteral("X"), nullptr); }),
              QStringLiteral("Ewidencja cofania zatwierdzenia dokumentów zakupu X bez funkcji."));
}

TEST_F(PurchaseLinks, CorrectionHooksFilledAndClearedTogether)
{
    EXPECT_FALSE(PurchaseApprovalHook());
    // The first and fourth functions have the same parameters and result, so swapping them would
    // still compile. Their different return values make it possible to tell which one was stored.
    SetPurchaseCorrectionHooks([](TDbConnection&, const TPurchaseInvoice&, const QString&) { return QStringList{"a"}; },
                               [](TDbConnection&, const TPurchaseInvoice&, const QString&, const QString&) {
                                   return QStringList{"b"};
                               },
                               [](TDbConnection&, const TPurchaseInvoice&, const QString&) {
                                   return TPurchaseRevertAction();
                               },
                               [](TDbConnection&, const TPurchaseInvoice&, const QString&) { return QStringList{"d"}; });
    EXPECT_TRUE(PurchaseApprovalHook() && PurchaseRevertBlockedHook() && PurchaseRevertingHook() && PurchaseChangedHook());
    // Getting "d" back shows that the fourth argument landed in the changed hook.
    EXPECT_EQ(PurchaseChangedHook()(FDatabase.Connection(), test::Invoice(), QStringLiteral("jan")), QStringList{"d"});
    ClearPurchaseCorrectionHooks();
    // Joined with "or", so a single hook left behind would fail the check.
    EXPECT_FALSE(PurchaseApprovalHook() || PurchaseRevertBlockedHook() || PurchaseRevertingHook() || PurchaseChangedHook());
}

TEST(PurchaseLedgerSignature, OnlyLedgerDataCounts)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Papier", "23", "100", "23")});
    // Normalizing first gives the base signature its final positions and totals, so later
    // differences come from the edits alone.
    NormalizePurchaseInvoice(p);
    const QString base = PurchaseLedgerSignature(p);

    // These fields can change without touching the ledgers: notes, payment, state, version, the
    // XML flag, and a line's product code and database id.
    TPurchaseInvoice q = p;
    q.Notes = QStringLiteral("uwagi");
    q.PaidAmount = M("123");
    q.State = pstToCheck;
    q.Version = 7;
    q.HasXml = true;
    q.Lines[0].ProductCode = QStringLiteral("IDX");
    q.Lines[0].Id = 44;
    EXPECT_EQ(PurchaseLedgerSignature(q), base);
    EXPECT_FALSE(PurchaseLedgerDataChanged(p, q));

    q.ReceiptDate = q.ReceiptDate.addDays(1);
    EXPECT_TRUE(PurchaseLedgerDataChanged(p, q));
    // Going back to the base copy before each further change tests the vehicle and the VAT period
    // on their own.
    q = p;
    q.Lines[0].VehicleId = 3;
    EXPECT_TRUE(PurchaseLedgerDataChanged(p, q));
    q = p;
    q.VatMonth = 5;
    q.VatYear = 2026;
    EXPECT_TRUE(PurchaseLedgerDataChanged(p, q));
}

TEST(PurchaseAccounts, Caption)
{
    EXPECT_EQ(NewPurchaseAccount(QStringLiteral("402-1"), QStringLiteral("Usługi obce")).Caption(),
              QStringLiteral("402-1 Usługi obce"));
    // Without a name the caption is the bare number, with no trailing space.
    EXPECT_EQ(NewPurchaseAccount(QStringLiteral("402"), QString()).Caption(), QStringLiteral("402"));
}

// A closed project is inactive and says so in its caption; one without a number is shown by name
// alone.
TEST(ProjectCostLinks, ChoicesAndProviders)
{
    const TProjectChoices choices = {
        TProjectChoice::Make(1, QStringLiteral("P1"), QStringLiteral("Budowa"), false, false, true),
        TProjectChoice::Make(2, QStringLiteral("P2"), QStringLiteral("Remont"), true, false, true),
        TProjectChoice::Make(3, QString(), QStringLiteral("Wewnętrzny"), false, true, true),
    };
    EXPECT_FALSE(choices[1].Active);
    EXPECT_EQ(choices[1].Caption(), QStringLiteral("P2 - Remont (zamknięty)"));
    EXPECT_EQ(choices[2].Caption(), QStringLiteral("Wewnętrzny"));
    EXPECT_EQ(ProjectChoiceCaptionOf(choices, 1), QStringLiteral("P1 - Budowa"));
    EXPECT_EQ(ProjectChoiceCaptionOf(choices, 9), QString());
    auto ids = [](const TProjectChoices& list) {
        QList<int> result;
        for (const TProjectChoice& c : list)
            result << c.Id;
        return result;
    };
    // Project 2 is closed and project 3 has the next flag set, so neither is offered. Passing 3 as
    // the current choice brings it back, so a document that already uses it can still show it.
    EXPECT_EQ(ids(SelectableProjectChoices(choices, 0)), QList<int>{1});
    EXPECT_EQ(ids(SelectableProjectChoices(choices, 3)), (QList<int>{1, 3}));

    EXPECT_FALSE(ProjectLinksAvailable());
    EXPECT_TRUE(ProjectChoices(1, {}).isEmpty());
    // The provider refers to the local list by reference, so ClearProjectLinks has to run before
    // this test ends.
    SetProjectChoiceProvider([&](int, const QList<int>&) { return choices; });
    SetProjectReinvoiceProvider([](TProjectCostSource, int) { return QStringLiteral("RP/1/2026"); });
    EXPECT_TRUE(ProjectLinksAvailable());
    EXPECT_EQ(ProjectChoices(1, {}).size(), 3);
    EXPECT_EQ(ProjectReinvoiceBlockMessage(pcsPurchase, 5, QStringLiteral("faktura zakupu"),
                                           QStringLiteral("nie można jej usunąć")),
              QStringLiteral("Koszty z dokumentu (faktura zakupu) są refakturowane klientowi w rozliczeniu projektu "
                             "RP/1/2026 - nie można jej usunąć. Najpierw usuń koszt z rozliczenia (rozliczenie "
                             "przygotowane, bez faktury)."));
    // Id 0 stands for a document not saved yet, so there is no message, although the provider
    // would return a number for it.
    EXPECT_EQ(ProjectReinvoiceBlockMessage(pcsPurchase, 0, QStringLiteral("faktura zakupu"), QStringLiteral("x")),
              QString());
    ClearProjectLinks();
    EXPECT_FALSE(ProjectLinksAvailable());
    EXPECT_EQ(ProjectReinvoiceText(pcsPurchase, 5), QString());
}

} // namespace
} // namespace vendaro
