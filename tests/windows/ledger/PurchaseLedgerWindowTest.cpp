// The purchase editor with the KPiR's links in place, on a real SQLite file:
// "Aktualizuj KPiR" asks with its preview and applies, a revert of the
// approval is blocked by a closed month, and a revert removes the entries and
// lists them.
#include "base/Clock.h"
#include "ledger/LedgerDocuments.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/purchases/PurchaseLedgerLinks.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/purchases/PurchaseForm.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Tests post approved purchases to the ledger, open the purchase editor on them and follow how a
// change or a withdrawn approval reaches the ledger entries. The editor gets no ledger object from
// the tests; the link between the two is installed in SetUp and must be removed again in TearDown.
// Ledger and Docs share Db's connection, so the tests can read the entries directly after the
// window has acted.
class PurchaseLedgerWindowTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        Ledger = TLedgerRepository::Create(&Db.Connection());
        Ledger->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        AddScaleOwner(*Ledger, CompanyId, 2026, 2026);
        Docs = std::make_unique<TLedgerDocuments>(Db.Connection(), CompanyId);
        // The links are installed for the whole process rather than for one window. Left in place,
        // they would also act in tests that run later.
        InstallPurchaseLedgerLinks();
    }
    void TearDown() override
    {
        // Taken out first, while the repositories and the database still exist.
        RemovePurchaseLedgerLinks();
        Docs.reset();
        Ledger.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    // An approved purchase posted to the KPiR.
    TPurchaseInvoice Posted(const char* number, const QDate& issued)
    {
        // Loaded back from the database so that the invoice carries its Id and its lines. Entries
        // are numbered in the order of posting: the first call in a test gives lp. 1, the second
        // lp. 2.
        TPurchaseInvoice p = Docs->Purchases->Load(Docs->AddPurchase(number, issued));
        Ledger->PostPurchase(p, U("jnowak"));
        return p;
    }
    std::unique_ptr<TfrmPurchase> Open(const TPurchaseInvoice& invoice)
    {
        // The editor borrows the purchase repository from Docs, so it has to be gone before
        // TearDown resets Docs. Contractors and vehicles are empty lists, as these tests choose
        // neither.
        return std::make_unique<TfrmPurchase>(nullptr, Docs->Purchases.get(), invoice, TContractors{}, TVehicles{},
                                              U("anowak"), true);
    }

    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Ledger;
    std::unique_ptr<TLedgerDocuments> Docs;
    int CompanyId = 0;
};

TEST_F(PurchaseLedgerWindowTest, UpdateTheKpirEntryAfterAChange)
{
    TPurchaseInvoice p = Posted("FZ 1/2026", QDate(2026, 3, 3));
    // Changes just the copy in memory. The ledger still holds 500,00 from posting, and this
    // difference is what the update finds and offers to apply.
    p.Lines[0].Net = M("600.00");
    p.Lines[0].Vat = M("138.00");
    auto form = Open(p);
    form->show();
    QStringList questions;
    {
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            // Reads the message from the dialog before answering Yes, so the test can check both
            // the wording and that exactly one question was asked.
            questions << dialog.findChild<QLabel*>(U("lblMessage"))->text();
            SaveSnapshot(&dialog, U("purchase_kpir_preview"));
            return int(mrYes);
        });
        ASSERT_TRUE(form->UpdateLedger(true)) << form->StatusText().toStdString();
    }
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(U("Zaktualizować zapis KPiR lp. 1 z 03.03.2026 (Faktura zakupu) według faktury "
                                          "FZ 1/2026?\r\n\r\nkol. 12: 500,00 → 600,00 zł")))
        << questions[0].toStdString();
    EXPECT_EQ(form->StatusText(), U("Zaktualizowano zapis KPiR lp. 1 z 03.03.2026 (Faktura zakupu): kol. 12: 500,00 → "
                                    "600,00 zł."));
    // value(0) gives a default entry when the list is empty, so a lost entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(Ledger->PurchaseEntries(CompanyId, p.Id).value(0).GoodsPurchase, M("600.00"));
    SaveSnapshot(form.get(), U("purchase_kpir_applied"));
    // Now in agreement: nothing asked.
    EXPECT_TRUE(form->UpdateLedger(true));
    EXPECT_EQ(form->StatusText(), U("Zapis KPiR lp. 1 z 03.03.2026 (Faktura zakupu) jest zgodny z fakturą."));
}

TEST_F(PurchaseLedgerWindowTest, ARevertIsBlockedByAClosedMonthAndOtherwiseListsTheRemovedEntries)
{
    const TPurchaseInvoice closed = Posted("FZ 1/2026", QDate(2026, 1, 13));
    const TPurchaseInvoice open = Posted("FZ 2/2026", QDate(2026, 4, 3));
    // Closed only after both purchases are posted. January then protects the first entry, while
    // April stays open for the second.
    Ledger->ClosePeriod(CompanyId, 2026, 1, U("jnowak"));

    auto blocked = Open(closed);
    blocked->show();
    // Unticking alone changes nothing in the ledger; the approval is withdrawn when the invoice is
    // saved.
    blocked->ApprovedCheck->setChecked(false);
    EXPECT_FALSE(blocked->Save());
    EXPECT_TRUE(blocked->StatusIsError());
    EXPECT_TRUE(blocked->StatusText().contains(U("Miesiąc 01/2026 KPiR jest zamknięty - zapis dokumentu zostaje w "
                                                 "księdze.")))
        << blocked->StatusText().toStdString();
    // The refused save must leave the entry where it was and not remove it halfway.
    EXPECT_EQ(Ledger->PurchaseEntries(CompanyId, closed.Id).size(), 1);
    SaveSnapshot(blocked.get(), U("purchase_revert_blocked"));

    auto form = Open(open);
    form->show();
    form->ApprovedCheck->setChecked(false);
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    // The entry is lp. 2 because this purchase was posted second. The message names what was
    // removed, as the entry can't be looked up in the ledger afterwards.
    EXPECT_EQ(form->StatusText(), U("Zapisano fakturę FZ 2/2026. Cofnięto zatwierdzenie - usunięto wpisy: KPiR lp. 2 z "
                                    "03.04.2026."));
    EXPECT_TRUE(Ledger->PurchaseEntries(CompanyId, open.Id).isEmpty());
    SaveSnapshot(form.get(), U("purchase_revert_removed"));
}

} // namespace
} // namespace vendaro::test
