// The bank statements module fills the purchase editor's bank note: nothing
// until the company keeps statements, then the white-list summary of the
// payments linked to the purchase.
#include "finance/statements/BankStatementRepository.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/TestSupport.h"
#include "ui/main/AppAreas.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/statements/BankStatementsArea.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Takes the note function out of its slot and asks it at four stages: no tables, empty tables, a
// linked payment, and another purchase.
TEST(BankPurchaseNote, TheStatementsModuleFillsThePurchaseNote)
{
    TAppAreas areas;
    RegisterBankStatementsArea(areas);
    // Copied before the slot is emptied, so the function can still be called below.
    const TPurchaseBankNoteFunc note = PurchaseBankWhiteListNote();
    SetPurchaseBankWhiteListNote({}); // other tests see the empty slot
    ASSERT_TRUE(note);

    TTempDatabase db;
    const int company = AddCompany(db.Connection(), "Kowalski", "5260250995");
    // The statement tables do not exist yet; the function has to return an empty text instead of
    // failing on them.
    EXPECT_EQ(note(db.Connection(), company, 7, QDate(2024, 4, 1)), QString());

    TBankStatementRepository repo(&db.Connection(), company);
    repo.CreateSchema();
    EXPECT_EQ(note(db.Connection(), company, 7, QDate(2024, 4, 1)), QString());

    TBankOperation o;
    o.Key = S("a");
    // Money leaving the account is negative; the note shows the amount without its sign.
    o.Amount = -Money::FromInt(20000);
    o.BookingDate = QDate(2024, 3, 8);
    o.ValueDate = o.BookingDate;
    o.CounterpartyName = S("Dostawca");
    TBankStatement s;
    s.Number = S("1/2024");
    s.Reference = S("REF-1");
    s.Account = S("61109010140000071219812874");
    s.CurrencyCode = S("PLN");
    s.OpeningDate = QDate(2024, 3, 1);
    s.ClosingDate = QDate(2024, 3, 31);
    s.Operations = {o};
    repo.Import({s}, S("/tmp/wyciag.sta"), S("jan"));
    // The id is given during the import, so it is read back before the operation can be linked and
    // given its verdict.
    const int id = repo.Operations(false).first().Id;
    // The link is the bare document id 7; no such purchase is saved in this test.
    repo.MarkSettled(id, bdkPurchase, 7, 0, S("FZ 1/2024"), S("jan"), true);
    TBankWhiteListInfo info;
    info.Status = bwsNotListed;
    info.TaxId = S("1132853869");
    repo.SaveWhiteList(id, info);

    // Asked on 16.03.2024, eight days after the payment. The 7 days for the notice have passed, so
    // the text speaks of the lost cost.
    EXPECT_EQ(note(db.Connection(), company, 7, QDate(2024, 3, 16)),
              QString::fromUtf8("UWAGA: zapłata 20 000,00 PLN z 08.03.2024 na rachunek spoza białej listy bez ZAW-NR - "
                                "wydatek w tej części nie jest kosztem (art. 22p ustawy o PIT); jeśli jest już w "
                                "kosztach, zmniejsz koszty w miesiącu zapłaty."));
    // No payment is linked to purchase 8, so the note is empty although the company has a warning
    // elsewhere.
    EXPECT_EQ(note(db.Connection(), company, 8, QDate(2024, 3, 16)), QString());
}

} // namespace

} // namespace vendaro::test
