// The posting sources of payrolls, their contributions and PPK, business
// trips and cost accruals: days, amounts, texts, the transition day and the
// revenue record.
#include "ledger/LedgerTestSupport.h"
#include "ledger/costsources/CostPostings.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Builds payrolls, a business trip and cost accruals in memory and checks the ledger posting made
// from each, so nothing here opens a database. Book() gives the plain context of company 1, and
// Payroll() and Accrual() give base records of which a test changes the few fields it is about. A
// posting comes back either with Built true and a filled Entry, or with Built false and a
// SkipReason that may be empty. The day of contributions and PPK is passed in by the caller, while
// wages, trips and accruals get theirs from the record itself.
TLedgerPostingContext Book()
{
    TLedgerPostingContext c;
    c.CompanyId = 1;
    c.Kind = lkBook;
    return c;
}

// The month is fixed at March 2025, so the payment day alone moves the cost day of the wages. The
// payer's contributions and the PPK amount stay the same whatever gross is passed, which lets a
// test take the wages away and keep the rest.
TPayrollLedgerEntry Payroll(const QDate& paid, const char* gross = "6000")
{
    TPayrollLedgerEntry p;
    p.Id = 8;
    p.CompanyId = 1;
    p.Number = U("LP 3/2025");
    p.Year = 2025;
    p.Month = 3;
    p.PaymentDate = paid;
    p.EmployeeCount = 3;
    p.Gross = M(gross);
    p.PayerSocial = M("1200");
    p.LaborFund = M("147");
    p.PpkEmployer = M("90");
    return p;
}

// The spaces around the description and the contractor are deliberate input: the expected texts
// have none, so the posting has to trim both. The period fields stay unset, which selects the note
// without a period.
TCostAccrual Accrual(TCostAccrualKind kind)
{
    TCostAccrual a;
    a.Id = 21;
    a.CompanyId = 1;
    a.Year = 2025;
    a.Kind = kind;
    a.Column = cacOther;
    a.Description = U(" Polisa OC ");
    a.Contractor = U(" Ubezpieczenia SA ");
    a.Amount = M("1000");
    return a;
}

TEST(CostPostingsTest, WagesOnTheirCostDayWithTheirNote)
{
    struct TCase {
        QDate Paid;
        QDate Day;
        const char* Notes;
    };
    // All cases are for the March payroll. A payment before March is moved forward to 1 March, one
    // in March keeps its day, and one up to 10 April goes back to 31 March. From 11 April the
    // payment day itself counts. Without a payment day the cost falls on 31 March, and the note
    // shows a dash in place of the date, hence the two dashes in a row.
    const std::vector<TCase> cases = {
        {QDate(2025, 2, 28), QDate(2025, 3, 1),
         "Wypłata 2025-02-28 - koszt w miesiącu, za który należne wynagrodzenia (art. 22 ust. 6a ustawy o PIT)."},
        {QDate(2025, 3, 28), QDate(2025, 3, 28), "Wypłata 2025-03-28."},
        {QDate(2025, 4, 10), QDate(2025, 3, 31),
         "Wypłata 2025-04-10 - koszt w miesiącu, za który należne wynagrodzenia (art. 22 ust. 6a ustawy o PIT)."},
        {QDate(2025, 4, 11), QDate(2025, 4, 11),
         "Wypłata 2025-04-11 po 10. dniu następnego miesiąca - koszt w dniu wypłaty (art. 22 ust. 6b ustawy o PIT)."},
        {QDate(), QDate(2025, 3, 31),
         "Wypłata - - koszt w miesiącu, za który należne wynagrodzenia (art. 22 ust. 6a ustawy o PIT)."},
    };
    for (const TCase& c : cases) {
        const TLedgerPosting p = PayrollPosting(Payroll(c.Paid), Book());
        ASSERT_TRUE(p.Built);
        EXPECT_EQ(p.Entry.EventDate, c.Day);
        EXPECT_EQ(p.Entry.Notes, U(c.Notes));
    }
    const TLedgerEntry e = PayrollPosting(Payroll(QDate(2025, 4, 10)), Book()).Entry;
    EXPECT_EQ(e.Source, lsPayroll);
    EXPECT_EQ(e.SourceId, 8);
    EXPECT_EQ(e.DocumentNo, U("LP 3/2025"));
    EXPECT_EQ(e.ContractorName, U("Pracownicy (3) - lista płac"));
    EXPECT_EQ(e.Description, U("Wynagrodzenia za 03/2025"));
    EXPECT_EQ(e.Salaries, M("6000"));
    // Hashing the finished entry again must give the stored value, so the hash has to be taken
    // once the fields it covers have their final content.
    EXPECT_EQ(e.SourceHash, LedgerSourceHash(e));
}

TEST(CostPostingsTest, ContributionsAndPpkEvenWithoutWages)
{
    // Gross of zero leaves no wages to post, yet the contributions and PPK of the same payroll are
    // still costs and must not depend on them.
    const TPayrollLedgerEntry payroll = Payroll(QDate(2025, 4, 8), "0");
    EXPECT_FALSE(PayrollPosting(payroll, Book()).Built);
    const TLedgerPosting dra =
        PayrollContributionsPosting(payroll, QDate(2025, 3, 31), U("DRA w terminie."), Book());
    ASSERT_TRUE(dra.Built);
    EXPECT_EQ(dra.Entry.Source, lsPayrollContributions);
    EXPECT_EQ(dra.Entry.ContractorName, U("Zakład Ubezpieczeń Społecznych"));
    EXPECT_EQ(dra.Entry.Description, U("Składki ZUS płatnika od wynagrodzeń za 03/2025"));
    // Both payer amounts are summed into one entry: 1200 + 147 = 1347, in other costs and not in
    // salaries.
    EXPECT_EQ(dra.Entry.OtherCosts, M("1347"));
    // The caller's note follows the payroll's own text after one space. With an empty note, as in
    // the PPK call below, no trailing space may remain.
    EXPECT_EQ(dra.Entry.Notes, (payroll.ContributionsText() + U(" DRA w terminie.")).trimmed());
    const TLedgerPosting ppk = PayrollPpkPosting(payroll, QDate(2025, 5, 16), QString(), Book());
    ASSERT_TRUE(ppk.Built);
    EXPECT_EQ(ppk.Entry.Source, lsPayrollPpk);
    EXPECT_EQ(ppk.Entry.EventDate, QDate(2025, 5, 16));
    EXPECT_EQ(ppk.Entry.ContractorName, U("Instytucja finansowa PPK"));
    EXPECT_EQ(ppk.Entry.Description, U("Wpłaty PPK pracodawcy od wynagrodzeń za 03/2025"));
    EXPECT_EQ(ppk.Entry.OtherCosts, M("90"));
    EXPECT_EQ(ppk.Entry.Notes, payroll.PpkText().trimmed());

    // With the wages and now the PPK amount at zero, there is nothing to post for PPK either.
    TPayrollLedgerEntry none = payroll;
    none.PpkEmployer = Money();
    EXPECT_FALSE(PayrollPpkPosting(none, QDate(2025, 3, 31), QString(), Book()).Built);
}

TEST(CostPostingsTest, TransitionDayAndRevenueRecord)
{
    TLedgerPostingContext context = Book();
    context.TransitionDate = QDate(2025, 4, 1);
    // The payment on 10 April is after the transition day, but its cost day is 31 March. The wages
    // are skipped, so the cost day is what gets compared and not the payment day.
    const TPayrollLedgerEntry payroll = Payroll(QDate(2025, 4, 10));
    const TLedgerPosting wages = PayrollPosting(payroll, context);
    EXPECT_FALSE(wages.Built);
    EXPECT_EQ(wages.SkipReason, payroll.Caption()
                                    + U(" - koszt przed dniem przejścia do programu (w księdze dotychczasowego "
                                        "programu)."));
    // The same payroll gives both results, because contributions are compared by the day passed
    // in: 31 March is before the transition and 16 April after it.
    EXPECT_FALSE(PayrollContributionsPosting(payroll, QDate(2025, 3, 31), QString(), context).Built);
    EXPECT_TRUE(PayrollContributionsPosting(payroll, QDate(2025, 4, 16), QString(), context).Built);

    TBusinessTripLedgerEntry trip;
    trip.Id = 3;
    trip.Number = U("D/1/2025");
    trip.PersonKind = ltpEmployee;
    trip.PersonName = U("Anna Nowak");
    trip.CostDate = QDate(2025, 3, 20);
    trip.ExemptPln = M("150");
    const TLedgerPosting early = BusinessTripPosting(trip, context);
    EXPECT_FALSE(early.Built);
    EXPECT_EQ(early.SkipReason,
              U("Delegacja D/1/2025 - koszt przed dniem przejścia do programu (w księdze dotychczasowego programu)."));
    trip.CostDate = QDate(2025, 4, 2);
    const TLedgerPosting posted = BusinessTripPosting(trip, context);
    ASSERT_TRUE(posted.Built);
    EXPECT_EQ(posted.Entry.Source, lsBusinessTrip);
    // The expected amount and description come from the trip's own methods, so this checks that
    // they reach the entry, not how they are worked out.
    EXPECT_EQ(posted.Entry.OtherCosts, trip.Column15Pln());
    EXPECT_EQ(posted.Entry.Description, trip.Caption());
    EXPECT_EQ(posted.Entry.ContractorName, U("Anna Nowak"));

    // A revenue record takes no costs, so each source stays silent instead of giving a reason. The
    // wages would still fall before the transition day here, and their empty reason shows that the
    // kind of ledger takes precedence over that check.
    context.Kind = lkRevenueRecord;
    context.LumpSumRate = M("8.5");
    for (const TLedgerPosting& p :
         {PayrollPosting(payroll, context), PayrollContributionsPosting(payroll, QDate(2025, 4, 16), QString(), context),
          PayrollPpkPosting(payroll, QDate(2025, 4, 16), QString(), context), BusinessTripPosting(trip, context),
          CostAccrualPosting(Accrual(cakDefer), 0, context)}) {
        EXPECT_FALSE(p.Built);
        EXPECT_TRUE(p.SkipReason.isEmpty());
    }
}

TEST(CostPostingsTest, TheTwoSidesOfAnAccrual)
{
    // Side 0 takes the cost out on the last day of 2025 and side 1 puts it back on the first day
    // of 2026, so the pair sums to zero. Accrual 21 gives source ids 42 and 43, twice the id plus
    // the side, which keeps the two entries apart.
    const TCostAccrual deferred = Accrual(cakDefer);
    const TLedgerPosting out = CostAccrualPosting(deferred, 0, Book());
    const TLedgerPosting in = CostAccrualPosting(deferred, 1, Book());
    ASSERT_TRUE(out.Built && in.Built);
    EXPECT_EQ(out.Entry.EventDate, QDate(2025, 12, 31));
    EXPECT_EQ(out.Entry.SourceId, 42);
    EXPECT_EQ(out.Entry.OtherCosts, M("-1000"));
    EXPECT_EQ(out.Entry.Description, U("Przeniesienie kosztu na 2026: Polisa OC"));
    EXPECT_EQ(out.Entry.DocumentNo, U("RK/2025"));
    EXPECT_EQ(out.Entry.ContractorName, U("Ubezpieczenia SA"));
    EXPECT_EQ(out.Entry.Notes, U("Metoda memoriałowa (art. 22 ust. 5): koszt dotyczy roku 2026."));
    EXPECT_EQ(in.Entry.EventDate, QDate(2026, 1, 1));
    EXPECT_EQ(in.Entry.SourceId, 43);
    EXPECT_EQ(in.Entry.OtherCosts, M("1000"));
    EXPECT_EQ(in.Entry.Description, U("Koszt przeniesiony z 2025: Polisa OC"));

    // The posted amount is still Amount, 1000. PeriodAmount, 1200, shows up only in the note,
    // together with the period and a different legal basis. The chosen column receives the whole
    // amount and other costs stay at zero.
    TCostAccrual period = deferred;
    period.Column = cacSalaries;
    period.PeriodFrom = QDate(2025, 10, 1);
    period.PeriodTo = QDate(2026, 9, 30);
    period.PeriodAmount = M("1200");
    const TLedgerEntry salaries = CostAccrualPosting(period, 0, Book()).Entry;
    EXPECT_EQ(salaries.Salaries, M("-1000"));
    EXPECT_EQ(salaries.OtherCosts, Money());
    EXPECT_EQ(salaries.Notes, U("Metoda memoriałowa (art. 22 ust. 5c): koszt dotyczy roku 2026. Okres 2025-10-01 - "
                                "2026-09-30, koszt okresu 1 200,00 zł."));

    // Bringing a cost back reverses the signs: side 0 adds it and side 1 removes it.
    TCostAccrual back = Accrual(cakBringBack);
    back.Column = cacIncidental;
    back.DocumentNo = QString(120, u'A');
    const TLedgerEntry plus = CostAccrualPosting(back, 0, Book()).Entry;
    const TLedgerEntry minus = CostAccrualPosting(back, 1, Book()).Entry;
    EXPECT_EQ(plus.IncidentalCosts, M("1000"));
    EXPECT_EQ(plus.Description, U("Koszt 2026 dotyczący 2025: Polisa OC"));
    EXPECT_EQ(minus.IncidentalCosts, M("-1000"));
    EXPECT_EQ(minus.Description, U("Wyksięgowanie kosztu ujętego w 2025: Polisa OC"));
    EXPECT_EQ(plus.Notes, U("Metoda memoriałowa (art. 22 ust. 5a): koszt udokumentowany w 2026 przed złożeniem "
                            "zeznania, dotyczy przychodów 2025."));
    // A document number of 120 characters is cut to 99 plus an ellipsis, 100 in all.
    EXPECT_EQ(plus.DocumentNo, QString(99, u'A') + QString(QChar(0x2026)));

    TCostAccrual zero = deferred;
    zero.Amount = Money();
    EXPECT_FALSE(CostAccrualPosting(zero, 0, Book()).Built);
}

} // namespace
} // namespace vendaro::test
