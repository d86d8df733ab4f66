// The cost days of the payer's contributions and of the employer's PPK
// payments with in-memory feeds of the owners' ZUS and the payroll, and the
// closed months a payroll's or bill's costs would fall into, on a real
// SQLite file.
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "ledger/posting/LedgerPosting.h"
#include "support/FakeLedgerFeeds.h"

namespace vendaro::test {
namespace {

// Asks the repository for cost days and closed months while the tests fill the feeds by hand.
// DraCostDate and PpkCostDate return true when the day is settled, with Day and mostly a Note, and
// false when money is still to be paid or sent, with the reason in Waiting. The tests change Feeds
// between calls, so each answer has to reflect the feeds as they are at that moment. The
// closed-month methods return true with the year and month that block a change. SetUp gives the
// company one owner taxed by the scale in 2025, and a declaration is added only where a test needs
// it.
class LedgerCostTimingTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as AddOwner and SetPit work on the company it
        // prepares.
        TLedgerRepositoryFixture::SetUp();
        OwnerId = AddOwner("Kowalski", QDate(), QDate());
        SetPit(OwnerId, 2025, tfScale);
    }
    // The owner's DRA for March 2025: 1 500,00 due on 15 April.
    void MarchDeclaration()
    {
        TFakeZusDeclaration d;
        d.OwnerId = OwnerId;
        d.Year = 2025;
        d.Month = 3;
        d.Declaration.DueDate = QDate(2025, 4, 15);
        d.Declaration.TotalDue = M("1500");
        Feeds.ZusDeclarations << d;
    }
    // Each payment counts towards March 2025, whatever its day. Payments are appended, so the
    // order of the calls decides which one first() returns later.
    void Pay(const QDate& day, const char* amount)
    {
        TLedgerZusPayment p;
        p.OwnerId = OwnerId;
        p.Year = 2025;
        p.Month = 3;
        p.PaymentDate = day;
        p.Amount = M(amount);
        Feeds.ZusPayments << p;
    }
    // Sent below count means that part of the transfers has not gone out. The last date is weighed
    // against the deadline only once the two are equal.
    static TPayrollTransfers Transfers(int count, int sent, const QDate& last)
    {
        TPayrollTransfers t;
        t.Available = true;
        t.Count = count;
        t.Sent = sent;
        t.LastDate = last;
        return t;
    }
    // Starts from an empty TLedgerCostDay on each call, so no text of an earlier answer can
    // remain. 31 March is the default day, which a late payment replaces, and 412.34 is the
    // contribution amount quoted in the waiting text.
    TLedgerCostDay Dra(bool& ready)
    {
        TLedgerCostDay day;
        ready = Repo->DraCostDate(CompanyId, 2025, 3, QDate(2025, 3, 31), U("Lista płac 1/03/2025"), M("412.34"), day);
        return day;
    }
    // Has wages and PPK but no payer contributions, so only those two can put a cost into a closed
    // month.
    TPayrollLedgerEntry Payroll(const QDate& paid)
    {
        TPayrollLedgerEntry p;
        p.Id = 8;
        p.CompanyId = CompanyId;
        p.Number = U("1/03/2025");
        p.Year = 2025;
        p.Month = 3;
        p.PaymentDate = paid;
        p.Gross = M("6000");
        p.PpkEmployer = M("90");
        return p;
    }

    TFakeLedgerFeeds Feeds;
    int OwnerId = 0;
};

TEST_F(LedgerCostTimingTest, WithoutTheZusTablesTheDefaultDayWithoutANote)
{
    // Differs from a missing declaration: without the tables the default day comes back with no
    // note at all, while with them a note says that the payment is not checked.
    Feeds.OwnerZusTables = false;
    bool ready = false;
    const TLedgerCostDay day = Dra(ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(day.Day, QDate(2025, 3, 31));
    EXPECT_TRUE(day.Note.isEmpty());
    EXPECT_TRUE(day.Waiting.isEmpty());
}

TEST_F(LedgerCostTimingTest, TheOwnersDraPaidOnTimeLateOrNotYet)
{
    MarchDeclaration();
    // Starts as true so that the false below can only come from the call.
    bool ready = true;
    TLedgerCostDay day = Dra(ready);
    EXPECT_FALSE(ready);
    EXPECT_EQ(day.Waiting, U("Lista płac 1/03/2025 - składki płatnika (412,34 zł) czekają na zapłatę całej DRA za 03.2025 "
                             "(zapłacono 0,00 z 1 500,00 zł): zapłata w terminie - koszt w miesiącu wynagrodzeń, "
                             "później - w dniu zapłaty; po zapłacie zaksięguj miesiąc ponownie."));

    // The two payments make up 1000 + 500 = 1500, the whole amount due. The later one is added
    // first, yet 15 April must be the day that counts, and a payment on the due day itself is
    // still on time.
    Pay(QDate(2025, 4, 15), "1000");
    Pay(QDate(2025, 4, 10), "500");
    day = Dra(ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(day.Day, QDate(2025, 3, 31));
    EXPECT_EQ(day.Note, U("DRA za 03.2025 zapłacona w terminie (2025-04-15) - koszt w miesiącu, za który należne "
                          "wynagrodzenia (art. 22 ust. 6bb ustawy o PIT)."));

    // Moves the 1000 payment one day past the deadline. The whole cost goes to 16 April, although
    // 500 was paid in time.
    Feeds.ZusPayments.first().PaymentDate = QDate(2025, 4, 16);
    day = Dra(ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(day.Day, QDate(2025, 4, 16));
    EXPECT_EQ(day.Note, U("DRA za 03.2025 zapłacona po terminie (2025-04-16) - koszt w dniu zapłaty (art. 22 ust. 6bb "
                          "ustawy o PIT)."));

    // The payroll part raises what is due.
    TZusPayrollPart part;
    // What is due becomes 1500 + 100 = 1600 against 1500 paid, so a day that was already settled
    // goes back to waiting.
    part.Found = true;
    part.Employees = M("100");
    Feeds.ZusPayrollParts.insert(MonthKey(2025, 3), part);
    day = Dra(ready);
    EXPECT_FALSE(ready);
    EXPECT_TRUE(day.Waiting.contains(U("(zapłacono 1 500,00 z 1 600,00 zł)"))) << day.Waiting.toStdString();
}

TEST_F(LedgerCostTimingTest, TheCompanysDraByTransfers)
{
    // No declaration is added here, so the transfers decide. With no transfer either, the cost is
    // not held back: it keeps the default day and the note explains why.
    bool ready = false;
    TLedgerCostDay day = Dra(ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(day.Note, U("Brak deklaracji ZUS właściciela i przelewu DRA za 03.2025 - zapłata DRA nie jest sprawdzana, "
                          "koszt w miesiącu, za który należne wynagrodzenia."));

    // Two of three sent means waiting, even though the last one went out on 14 April, before the
    // deadline.
    Feeds.ZusTransfers.insert(MonthKey(2025, 3), Transfers(3, 2, QDate(2025, 4, 14)));
    day = Dra(ready);
    EXPECT_FALSE(ready);
    EXPECT_EQ(day.Waiting, U("Lista płac 1/03/2025 - składki płatnika (412,34 zł) czekają na wysłanie przelewu DRA spółki "
                             "za 03.2025 (wysłane 2 z 3): przelew do 2025-04-15 - koszt w miesiącu wynagrodzeń, później "
                             "- w dniu przelewu; po wysłaniu zaksięguj miesiąc ponownie."));

    // Replaces the entry under the same month key. All three are sent, the last on 15 April, which
    // still counts as on time; one day later the cost follows the transfer.
    Feeds.ZusTransfers.insert(MonthKey(2025, 3), Transfers(3, 3, QDate(2025, 4, 15)));
    day = Dra(ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(day.Day, QDate(2025, 3, 31));
    EXPECT_EQ(day.Note, U("DRA spółki za 03.2025 - przelew 2025-04-15 w terminie - koszt w miesiącu, za który należne "
                          "wynagrodzenia (art. 22 ust. 6bb ustawy o PIT)."));
    Feeds.ZusTransfers.insert(MonthKey(2025, 3), Transfers(3, 3, QDate(2025, 4, 16)));
    day = Dra(ready);
    EXPECT_EQ(day.Day, QDate(2025, 4, 16));
    EXPECT_EQ(day.Note, U("DRA spółki za 03.2025 - przelew 2025-04-16 po terminie - koszt w dniu przelewu (art. 22 ust. "
                          "6bb ustawy o PIT)."));
}

TEST_F(LedgerCostTimingTest, PpkOnTimeLateOrWithoutATransfer)
{
    // Paid in April for March, so the two months differ. The transfers are looked up under April,
    // the month of payment, and the deadline is 15 May, while a cost on time still belongs to 31
    // March.
    const TPayrollLedgerEntry payroll = Payroll(QDate(2025, 4, 8));
    TLedgerCostDay day;
    EXPECT_TRUE(Repo->PpkCostDate(CompanyId, payroll, day));
    EXPECT_EQ(day.Day, QDate(2025, 3, 31));
    EXPECT_EQ(day.Note, U("Przelewu wpłat PPK z wynagrodzeń wypłaconych 04.2025 nie ma w programie - termin wpłaty "
                          "(2025-05-15) nie jest sprawdzany, koszt w miesiącu, za który należne wynagrodzenia."));

    Feeds.PpkTransfers.insert(MonthKey(2025, 4), Transfers(2, 1, QDate(2025, 5, 2)));
    EXPECT_FALSE(Repo->PpkCostDate(CompanyId, payroll, day));
    EXPECT_EQ(day.Waiting, payroll.Caption() + U(" - wpłaty PPK pracodawcy (90,00 zł) czekają na wysłanie przelewu do "
                                                 "instytucji PPK (wysłane 1 z 2): przelew do 2025-05-15 - koszt w "
                                                 "miesiącu wynagrodzeń, później - w dniu przelewu; po wysłaniu "
                                                 "zaksięguj miesiąc ponownie."));

    // The deadline day itself is on time. With 16 May below, the cost leaves March and takes the
    // day of the transfer.
    Feeds.PpkTransfers.insert(MonthKey(2025, 4), Transfers(2, 2, QDate(2025, 5, 15)));
    EXPECT_TRUE(Repo->PpkCostDate(CompanyId, payroll, day));
    EXPECT_EQ(day.Day, QDate(2025, 3, 31));
    EXPECT_EQ(day.Note, U("Przelew do instytucji PPK 2025-05-15 w terminie (do 2025-05-15) - koszt w miesiącu, za który "
                          "należne wynagrodzenia (art. 22 ust. 6bb ustawy o PIT)."));
    Feeds.PpkTransfers.insert(MonthKey(2025, 4), Transfers(2, 2, QDate(2025, 5, 16)));
    EXPECT_TRUE(Repo->PpkCostDate(CompanyId, payroll, day));
    EXPECT_EQ(day.Day, QDate(2025, 5, 16));
    EXPECT_EQ(day.Note, U("Przelew do instytucji PPK 2025-05-16 po terminie (2025-05-15) - koszt w dniu przelewu (art. 22 "
                          "ust. 6bb ustawy o PIT)."));
}

TEST_F(LedgerCostTimingTest, TheClosedMonthsOfAPayrollsCosts)
{
    // Without the tables, contributions take their default day at once, so no waiting DRA can
    // affect the months found below.
    Feeds.OwnerZusTables = false;
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    Repo->ClosePeriod(CompanyId, 2025, 2, U("jnowak"));
    Repo->ClosePeriod(CompanyId, 2025, 3, U("jnowak"));
    // Values no month can have, so the checks show that the call wrote both.
    int year = -1;
    int month = -1;
    // Paid on the 10th of the next month: the wages stay in March, which is closed.
    EXPECT_TRUE(Repo->PayrollClosedCostMonth(Payroll(QDate(2025, 4, 10)), year, month));
    EXPECT_EQ(year, 2025);
    EXPECT_EQ(month, 3);
    // Paid on the 11th: April decides, and it is open; the PPK has no transfer and
    // falls in March, which is closed.
    TPayrollLedgerEntry late = Payroll(QDate(2025, 4, 11));
    EXPECT_TRUE(Repo->PayrollClosedCostMonth(late, year, month));
    EXPECT_EQ(month, 3);
    // With PPK gone only the wages of 11 April are left, and April is open. A false answer also
    // resets year and month to 0, so the March found before does not linger.
    late.PpkEmployer = Money();
    EXPECT_FALSE(Repo->PayrollClosedCostMonth(late, year, month));
    EXPECT_EQ(year, 0);
    EXPECT_EQ(month, 0);

    // A bill paid in April with contributions on the payment day: open.
    TContractLedgerBill bill;
    bill.BillId = 4;
    bill.CompanyId = CompanyId;
    bill.Number = U("R/1/2025");
    bill.PaymentDate = QDate(2025, 4, 2);
    bill.Gross = M("1000");
    bill.PayerPension = M("97.60");
    EXPECT_FALSE(Repo->ContractBillClosedCostMonth(bill, year, month));
    // Only the payment day changes, and it is enough to move the bill from open April into closed
    // March.
    bill.PaymentDate = QDate(2025, 3, 30);
    EXPECT_TRUE(Repo->ContractBillClosedCostMonth(bill, year, month));
    EXPECT_EQ(month, 3);
    // A bill without a payment day has no month to be closed, so the answer is false.
    bill.PaymentDate = QDate();
    EXPECT_FALSE(Repo->ContractBillClosedCostMonth(bill, year, month));

    // Entries already posted from the documents.
    TLedgerEntry posted = Entry(lkBook, QDate(2025, 2, 10), "LP 1");
    posted.Source = lsPayrollPpk;
    posted.SourceId = 8;
    Insert(posted);
    EXPECT_TRUE(Repo->PayrollClosedMonth(CompanyId, 8, year, month));
    EXPECT_EQ(month, 2);
    // Payroll 9 and the bill have no posted entries, so the closed months do not concern them
    // here.
    EXPECT_FALSE(Repo->PayrollClosedMonth(CompanyId, 9, year, month));
    EXPECT_FALSE(Repo->ContractBillClosedMonth(bill, year, month));
}

} // namespace
} // namespace vendaro::test
