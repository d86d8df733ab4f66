// The update of a purchase invoice's KPiR entry from its window: the invoice's
// own entry, manual entries of the previous program's book, the refusals of
// the preparation and of the apply, and the adapters the purchase module calls.
#include "ledger/purchases/LedgerPurchaseUpdate.h"
#include "ledger/purchases/PurchaseLedgerLinks.h"
#include "ledger/purchases/LedgerPurchasesFixture.h"

#include <functional>

namespace vendaro::test {
namespace {

class LedgerPurchaseUpdateTest : public TLedgerPurchaseFixture {};

// Preparing compares the invoice with its ledger entry and writes nothing; applying stores the
// result. Amount, supplier and KSeF number are changed together, because for the invoice's own
// entry all three are carried over.
TEST_F(LedgerPurchaseUpdateTest, TheOwnEntryChangedThenUnchangedAfterApply)
{
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 3));
    Repo->PostPurchase(p, U("jnowak"));
    const TLedgerEntry posted = Repo->PurchaseEntries(CompanyId, p.Id).value(0);
    p.Lines[0].Net = M("600.00");
    p.SupplierTaxId = U("5260250995");
    p.KsefNumber = U("5260250995-20250203-0A1B2C3D4E5F-01");
    TLedgerPurchaseUpdate update = Repo->PreparePurchaseUpdate(p);
    ASSERT_TRUE(update.CanApply()) << update.Message.toStdString();
    EXPECT_TRUE(update.Changed());
    // The text lists the amount as old → new but the contractor and the KSeF number by their new
    // values alone. The supplier's number gains the PL prefix on its way into the entry.
    EXPECT_EQ(update.ChangesText(), U("kol. 12: 500,00 → 600,00 zł; kontrahent: PL5260250995; numer KSeF: "
                                      "5260250995-20250203-0A1B2C3D4E5F-01"));
    Repo->ApplyPurchaseUpdate(update, U("anowak"));
    // ApplyPurchaseUpdate also refreshes the update passed to it, so update.Entry shows the stored
    // state, including who changed it, without another read.
    EXPECT_EQ(update.Entry.OrdinalNo, posted.OrdinalNo);
    EXPECT_EQ(update.Entry.GoodsPurchase, M("600.00"));
    EXPECT_EQ(update.Entry.ModifiedBy, U("anowak"));

    update = Repo->PreparePurchaseUpdate(p);
    EXPECT_FALSE(update.Changed());
    EXPECT_EQ(update.ChangesText(), U("kwoty bez zmian"));
}

TEST_F(LedgerPurchaseUpdateTest, MessagesOfThePreparation)
{
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 3));
    Repo->PostPurchase(p, U("jnowak"));
    // The entry stays in February while the invoice in memory now points to March; the first case
    // rests on this.
    p.IssueDate = QDate(2025, 3, 3);
    // The cases share one database and run in this order, each on what the earlier ones left
    // behind. Moving one changes the state that the following ones meet, and with it their
    // messages.
    const struct {
        const char* Name;
        std::function<void()> Arrange;
        const char* Message;
    } cases[] = {
        {"a moved month", [] {},
         "Data faktury wskazuje 03/2025, a zapis KPiR jest w 02/2025 - zaksięguj miesiąc 03/2025 ponownie."},
        {"no entry at all", [&] { Db.Connection().ExecDirect(U("DELETE FROM ksiega_zapis")); },
         "W KPiR 2025 nie ma zapisu faktury FZ 1/2025 (numer dowodu albo numer KSeF) - zatwierdź fakturę i "
         "zaksięguj miesiąc albo dodaj zapis ręcznie."},
        {"two manual entries in other months",
         [&] {
             // Neither entry lies in March, the issue month, so nothing singles one out and the
             // message lists both with number and month. The second is found despite its lower
             // case.
             Manual(QDate(2025, 1, 20), "FZ 1/2025");
             Manual(QDate(2025, 2, 20), "fz 1/2025");
         },
         "W KPiR jest kilka zapisów faktury FZ 1/2025: lp. 1 (01/2025), lp. 2 (02/2025) - popraw właściwy zapis "
         "ręcznie."},
        {"the cash method", [&] { CashMethod(); },
         "W 2025 r. jest metoda kasowa - koszt z tej faktury trafia do KPiR w dniach zapłat. Zaksięguj ponownie "
         "miesiące zapłat."},
        {"a revenue record",
         [&] {
             // The cash method set by the case before is still on, and so are the two manual
             // entries, yet the message about the kind of records is the one reported.
             Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET forma_opodatkowania = %1, stawka_ryczaltu = 8.5")
                                            .arg(TaxFormCode(tfLumpSum)));
         },
         "W 2025 r. firma prowadzi ewidencję przychodów - faktur zakupu się w niej nie ujmuje."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        TLedgerPurchaseUpdate update = Repo->PreparePurchaseUpdate(p);
        EXPECT_EQ(update.Message, U(c.Message));
        EXPECT_FALSE(update.CanApply());
        EXPECT_FALSE(update.Changed());
        // What was prepared with a message cannot be applied.
        EXPECT_EQ(Raised<ELedgerError>([&] { Repo->ApplyPurchaseUpdate(update, U("jnowak")); }), U(c.Message));
    }
    // An update that was not prepared at all has no message of its own, hence the general text.
    TLedgerPurchaseUpdate none;
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->ApplyPurchaseUpdate(none, U("jnowak")); }),
              U("Brak zapisu KPiR do aktualizacji."));
}

// An entry made by hand is treated more carefully than the invoice's own: the update takes over
// the amounts and records itself in the notes, while the contractor typed in before stays.
TEST_F(LedgerPurchaseUpdateTest, AManualEntryOfThePreviousBookTakesTheAmounts)
{
    TLedgerEntry manual = Entry(lkBook, QDate(2025, 2, 5), "FZ 1/2025");
    // Revenue is cleared so that the 400 in column 12 is the amount the update has to replace.
    manual.SalesRevenue = Money();
    manual.GoodsPurchase = M("400");
    // This differs from the invoice's supplier on purpose: if the update copied the contractor,
    // the check after applying would show it.
    manual.ContractorTaxId = U("PL1111111111");
    manual.Notes = U("Z poprzedniego programu");
    Repo->SaveEntry(manual, U("jnowak"));
    Manual(QDate(2025, 1, 5), "FZ 1/2025"); // another month: the one of the issue month wins
    const TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 3));

    TLedgerPurchaseUpdate update = Repo->PreparePurchaseUpdate(p);
    ASSERT_TRUE(update.CanApply()) << update.Message.toStdString();
    EXPECT_EQ(update.Entry.Id, manual.Id);
    EXPECT_EQ(update.ChangesText(), U("kol. 12: 400,00 → 500,00 zł"));
    Repo->ApplyPurchaseUpdate(update, U("anowak"));
    EXPECT_EQ(update.Entry.ContractorTaxId, U("PL1111111111"));
    EXPECT_EQ(update.Entry.KsefNumber, QString());
    // The date in the note is the repository's today, set to 10 June 2025 by the fixture. The
    // earlier notes are kept behind it.
    EXPECT_EQ(update.Entry.Notes, U("Kwoty z faktury zakupu FZ 1/2025 (aktualizacja 2025-06-10). Wcześniejsze uwagi: Z "
                                    "poprzedniego programu"));
    // A second update keeps the first earlier notes, not the update's own.
    Repo->SetToday(QDate(2025, 6, 11));
    update = Repo->PreparePurchaseUpdate(p);
    EXPECT_EQ(update.ChangesText(), U("kwoty bez zmian"));
    // Applying works without a changed amount too and renews the date in the note. The earlier
    // text must be taken out of the previous note first, or the notes would nest deeper with each
    // update.
    Repo->ApplyPurchaseUpdate(update, U("anowak"));
    EXPECT_EQ(update.Entry.Notes, U("Kwoty z faktury zakupu FZ 1/2025 (aktualizacja 2025-06-11). Wcześniejsze uwagi: Z "
                                    "poprzedniego programu"));
}

// The lock is checked again when applying, because a month can be closed between the preview and
// the confirmation. The prepared 600.00 must not reach the ledger, so the stored amount is still
// 500.00.
TEST_F(LedgerPurchaseUpdateTest, AMonthClosedAfterPreparingIsRefused)
{
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 1, 3));
    Repo->PostPurchase(p, U("jnowak"));
    p.Lines[0].Net = M("600.00");
    TLedgerPurchaseUpdate update = Repo->PreparePurchaseUpdate(p);
    ASSERT_TRUE(update.CanApply());
    CloseUpTo(2025, 1);
    EXPECT_THROW(Repo->ApplyPurchaseUpdate(update, U("jnowak")), ELedgerLocked);
    EXPECT_EQ(Repo->PurchaseEntries(CompanyId, p.Id).value(0).GoodsPurchase, M("500.00"));
}

// ---- the purchase module's links ----

TEST_F(LedgerPurchaseUpdateTest, TheSyncPreviewsAndApplies)
{
    TJdgPurchaseLedgerSync sync(Db.Connection());
    EXPECT_TRUE(sync.SchemaExists());
    // Apply takes just the user name, as the sync itself holds what Prepare worked out last.
    // Called first, it has nothing to store and must raise the purchase module's error type, not
    // the ledger's.
    EXPECT_EQ(Raised<EPurchaseLinkError>([&] { sync.Apply(U("jnowak")); }), U("Brak zapisu KPiR do aktualizacji."));
    TPurchaseInvoice p = Purchase("FZ 1/2025", QDate(2025, 2, 3));
    Repo->PostPurchase(p, U("jnowak"));
    p.Lines[0].Net = M("600.00");
    TPurchaseLedgerPreview preview = sync.Prepare(p);
    EXPECT_EQ(preview.Message, QString());
    EXPECT_EQ(preview.EntryText, U("lp. 1 z 03.02.2025 (Faktura zakupu)"));
    EXPECT_TRUE(preview.Changed);
    EXPECT_EQ(preview.ChangesText, U("kol. 12: 500,00 → 600,00 zł"));
    sync.Apply(U("anowak"));
    // Preparing the same invoice again finds the ledger already at 600.00.
    EXPECT_FALSE(sync.Prepare(p).Changed);

    // Switching the method makes the next preparation end with a message. That result replaces the
    // earlier one in the sync, so Apply cannot fall back on the update that was fine before.
    CashMethod();
    preview = sync.Prepare(p);
    EXPECT_FALSE(preview.Message.isEmpty());
    EXPECT_EQ(preview.EntryText, QString());
    EXPECT_FALSE(preview.Changed);
    // What was prepared with a message is refused as the purchase module's error.
    EXPECT_EQ(Raised<EPurchaseLinkError>([&] { sync.Apply(U("anowak")); }), preview.Message);
}

TEST_F(LedgerPurchaseUpdateTest, TheRevertLedgerBlocksOrRemovesWithItsLines)
{
    TJdgPurchaseRevertLedger ledger(Db.Connection());
    TPurchaseInvoice fresh = Docs->Purchases->Load(Docs->AddPurchase("FZ 0/2025", QDate(2025, 1, 3)));
    // An Id of 0 stands for an invoice not saved yet: nothing can block it and there is nothing to
    // remove.
    fresh.Id = 0;
    EXPECT_EQ(ledger.Blocker(fresh), QString());
    EXPECT_TRUE(ledger.Remove(fresh, U("jnowak")).isEmpty());

    const TPurchaseInvoice plain = Purchase("FZ 1/2025", QDate(2025, 4, 3));
    // This one is posted before the switch to the cash method, so it has a single entry on its
    // issue date, 3 April.
    Repo->PostPurchase(plain, U("jnowak"));
    CashMethod();
    const TPurchaseInvoice cash = Purchase("FZ 2/2025", QDate(2025, 2, 20));
    Docs->Pay(cash.Id, QDate(2025, 3, 5), "307.50");
    Docs->Pay(cash.Id, QDate(2025, 4, 20), "307.50");
    Repo->PostPurchase(cash, U("jnowak"));
    // This closes January to March, which catches the cash invoice's first payment but not its
    // second, nor the entry of the plain invoice.
    CloseUpTo(2025, 3);
    EXPECT_EQ(ledger.Blocker(cash), U("Miesiąc 03/2025 KPiR jest zamknięty - zapis dokumentu zostaje w księdze. Aby "
                                      "cofnąć zatwierdzenie, administrator otwiera miesiąc w oknie KPiR („Otwórz "
                                      "miesiąc”, z podaniem powodu)."));
    EXPECT_EQ(ledger.Blocker(plain), QString());
    // By date the year holds 5 March, 3 April and 20 April, so the plain invoice has number 2. The
    // returned line gives the number it had before removal.
    EXPECT_EQ(ledger.Remove(plain, U("jnowak")), (QStringList{U("KPiR lp. 2 z 03.04.2025")}));

    Repo->ReopenPeriod(CompanyId, 2025, 1, TTaxSettingsUnlock{U("admin"), true, U("korekta")});
    // With the plain entry gone, 20 April has moved from 3 to 2. Both lines show the numbers from
    // before this removal; read after the first deletion, the second would be 1.
    EXPECT_EQ(ledger.Remove(cash, U("jnowak")), (QStringList{U("KPiR lp. 1 z 05.03.2025 (zapłata - metoda kasowa)"),
                                                             U("KPiR lp. 2 z 20.04.2025 (zapłata - metoda kasowa)")}));
}

TEST_F(LedgerPurchaseUpdateTest, TheSlotsAreFilledAndEmptied)
{
    // The links are set through free functions and outlive the test's objects, so they have to be
    // taken out again at the end. The checks in between do not stop the test on failure, which
    // lets it reach that call.
    InstallPurchaseLedgerLinks();
    EXPECT_TRUE(PurchaseLedgerSyncAvailable());
    EXPECT_TRUE(IsPurchaseRevertLedgerRegistered(U("KPiR")));
    EXPECT_TRUE(CreatePurchaseLedgerSync(Db.Connection())->SchemaExists());
    EXPECT_EQ(CreatePurchaseRevertLedgers(Db.Connection()).size(), 1);
    // No ledger for a database the KPiR does not support.
    TTempDir dir;
    // Declared after dir, the connection is destroyed before the temporary directory object.
    const std::unique_ptr<TDbConnection> other = OpenCalledAs(dir.Path(), "PostgreSQL");
    EXPECT_TRUE(CreatePurchaseRevertLedgers(*other).isEmpty());
    EXPECT_FALSE(CreatePurchaseLedgerSync(*other)->SchemaExists());
    RemovePurchaseLedgerLinks();
    EXPECT_FALSE(PurchaseLedgerSyncAvailable());
    EXPECT_FALSE(IsPurchaseRevertLedgerRegistered(U("KPiR")));
}

} // namespace
} // namespace vendaro::test
