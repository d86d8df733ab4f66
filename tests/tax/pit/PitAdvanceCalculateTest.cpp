// Recomputing the advances of a year on a real SQLite file: the periods
// written, approved ones kept and counted, a change between monthly and
// quarterly advances, the refusals before any write, the rollback of a run
// that fails half-way, and the questions of the period, the unposted months
// and the missing depreciation.
#include "support/FakeLedgerFeeds.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceTestSupport.h"

namespace vendaro::test {

namespace {

// Supplies a suite name of its own, so these tests share the set-up of PitAdvanceFixture: Repo,
// OwnerId, CompanyId, Db and the helpers such as AddMonths, At and Shape.
class PitAdvanceCalculateTest : public PitAdvanceFixture {};

} // namespace

// The figures are cumulative from January while the advance is the difference to the earlier ones.
// Each month adds 10 000 of revenue and 4 000 of costs, so March has a tax of 18 000 × 19 % = 3
// 420, less 2 280 already due, which leaves 1 140.
TEST_F(PitAdvanceCalculateTest, MonthlyAdvancesOfTheYear)
{
    AddMonths(1, 12);
    const QDateTime stamp(QDate(2026, 5, 4), QTime(11, 30));
    // Pins the clock, since CalculatedAt is compared with this exact stamp below.
    Repo->SetToday(stamp);
    const TPitAdvanceArray result = Repo->Calculate(OwnerId, 2026, 4);
    ASSERT_EQ(result.size(), 4);
    for (const TPitAdvance& a : result) {
        SCOPED_TRACE(a.PeriodMonth);
        EXPECT_EQ(a.CompanyId, CompanyId);
        EXPECT_EQ(a.TaxForm, tfLinear);
        EXPECT_FALSE(a.Quarterly);
        EXPECT_EQ(a.Revenue, Money::FromInt(10000 * a.PeriodMonth));
        EXPECT_EQ(a.Costs, Money::FromInt(4000 * a.PeriodMonth));
        EXPECT_EQ(a.Tax, Money::FromInt(1140 * a.PeriodMonth));
        EXPECT_EQ(a.PreviousAdvances, Money::FromInt(1140 * (a.PeriodMonth - 1)));
        EXPECT_EQ(a.Advance, M("1140"));
        EXPECT_EQ(a.State, pasCalculated);
        EXPECT_EQ(a.CalculatedAt, stamp);
        EXPECT_TRUE(a.Details.contains(U("\r\n")));
    }
    // The 20th of the next month on a working day: 20 June 2026 is a Saturday.
    EXPECT_EQ(result[0].Deadline, QDate(2026, 2, 20));
    // May is due on Monday 22 June instead of the Saturday, and December falls due in January of
    // the following year. Each run goes up to the month asked about, so last() is that month.
    EXPECT_EQ(Repo->Calculate(OwnerId, 2026, 5).last().Deadline, QDate(2026, 6, 22));
    EXPECT_EQ(Repo->Calculate(OwnerId, 2026, 12).last().Deadline, QDate(2027, 1, 20));
}

TEST_F(PitAdvanceCalculateTest, ARunReadsTheLedgerOnceAndGetsTheSameFiguresAsEachInputAlone)
{
    AddMonths(1, 12);
    // Entries posted out of month order, one of them another owner's own cost.
    AddMonths(3, 3, "2500.55", "100.10");
    // An entry for January added after the one for March. It has to reach every cumulative figure
    // from January on, whatever the order of insertion.
    AddMonths(1, 1, "0", "700.35");
    // Booked in the company of OwnerId but carrying another owner's id: its 999 must stay out of
    // the costs of OwnerId, though the company and the month match.
    TLedgerEntry foreign = NewLedgerEntry(CompanyId, lkBook, QDate(2026, 2, 3));
    foreign.DocumentNo = U("ZUS/2");
    foreign.Description = U("Składki wspólnika");
    foreign.OtherCosts = M("999");
    TOwner partner = TOwner::Make(AddLedgerCompany(Db.Connection(), "Wiśniewski", "1234563218"), M("100"));
    partner.FirstName = U("Piotr");
    partner.LastName = U("Wiśniewski");
    // The partner is saved before the entry, because the entry takes partner.Id on the next line.
    Repo->Ledger().Owners().Save(partner);
    foreign.OwnerId = partner.Id;
    Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(foreign, U("jnowak")); });
    const TPitAdvanceArray result = Repo->Calculate(OwnerId, 2026, 12);
    ASSERT_EQ(result.size(), 12);
    for (const TPitAdvance& a : result) {
        // BuildInput works out one period by itself, which gives an independent figure to hold
        // against the run over the whole year. A month misplaced by the run would show as a
        // difference here.
        const TPitAdvanceInput alone = Repo->BuildInput(OwnerId, 2026, a.PeriodMonth, a.PreviousAdvances);
        EXPECT_EQ(a.Revenue, alone.Revenue) << a.PeriodMonth;
        EXPECT_EQ(a.Costs, alone.Costs) << a.PeriodMonth;
    }
    EXPECT_EQ(result[2].Revenue, M("32500.55"));
    // Three months of 4 000 plus 100.10 and 700.35 give 12 800.45; with the partner's 999 it would
    // be 13 799.45.
    EXPECT_EQ(result[2].Costs, M("12800.45"));
}

// A quarter is written only once its last month is within the range. Month 5 lies inside the
// second quarter, so that one is left out and the first stands alone: 18 000 × 19 % = 3 420.
TEST_F(PitAdvanceCalculateTest, QuarterlyToMonthFiveWritesMarchOnly)
{
    SaveSettings(tfLinear, apQuarterly);
    AddMonths(1, 6);
    const TPitAdvanceArray result = Repo->Calculate(OwnerId, 2026, 5);
    // Shape lists the stored rows as month, m or q for monthly or quarterly, and c or a for
    // calculated or approved.
    EXPECT_EQ(Shape(), U("3:q:c"));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].Advance, M("3420"));
    EXPECT_EQ(result[0].Deadline, QDate(2026, 4, 20));
}

TEST_F(PitAdvanceCalculateTest, AnApprovedMarchIsKeptAndCountedInApril)
{
    AddMonths(1, 4);
    Repo->Calculate(OwnerId, 2026, 3);
    ApproveMonths({1, 2, 3});
    // Read after the approval, so this copy holds the state in which the next run finds the row.
    const TPitAdvance march = At(3);
    // A late invoice of February would change every month from February on.
    AddMonths(2, 2, "5000", "0");
    // The clock is set again between the runs. A March that is really left alone keeps the
    // CalculatedAt of its first run as well as its amount.
    Repo->SetToday(QDateTime(QDate(2026, 5, 6), QTime(8, 0)));
    Repo->Calculate(OwnerId, 2026, 4);
    const TPitAdvance keptMarch = At(3);
    EXPECT_EQ(keptMarch.State, pasApproved);
    EXPECT_EQ(keptMarch.Advance, march.Advance);
    EXPECT_EQ(keptMarch.CalculatedAt, march.CalculatedAt);
    const TPitAdvance april = At(4);
    EXPECT_EQ(april.PreviousAdvances, M("3420"));
    // 4 months of 6 000,00 plus 5 000,00: 29 000 × 19 % = 5 510; less 3 420.
    EXPECT_EQ(april.Tax, M("5510"));
    // The late 5 000 adds 950 of tax. As the approved months stay closed, all of it lands in
    // April: 1 140 + 950 = 2 090.
    EXPECT_EQ(april.Advance, M("2090"));
}

// Changing the advance period must not lose payments. The row of a quarter's last month is turned
// into the quarterly one under the same id, and the calculated rows of the months in between
// disappear.
TEST_F(PitAdvanceCalculateTest, MonthlyToQuarterlyRewritesTheQuarterMonthsInPlace)
{
    AddMonths(1, 12);
    Repo->Calculate(OwnerId, 2026, 12);
    ApproveMonths({1, 2, 3});
    // Payments are put on June and December, which both survive as quarter ends, and on rows not
    // approved, so the next run is free to rewrite them.
    Repo->SetPayment(At(6).Id, QDate(2026, 7, 15), M("1140"));
    Repo->SetPayment(At(12).Id, QDate(2027, 1, 19), M("1000"));
    // Taken before the change of settings, to compare the id and the amount afterwards.
    const TPitAdvance june = At(6);
    const TPitAdvance march = At(3);

    SaveSettings(tfLinear, apQuarterly);
    Repo->Calculate(OwnerId, 2026, 12);
    // Approved months stay monthly; the approved March stands for the first quarter.
    EXPECT_EQ(Shape(), U("1:m:a 2:m:a 3:m:a 6:q:c 9:q:c 12:q:c"));
    EXPECT_EQ(At(3).Advance, march.Advance);
    const TPitAdvance q2 = At(6, true);
    EXPECT_EQ(q2.Id, june.Id);
    EXPECT_EQ(q2.PaidAmount, M("1140"));
    EXPECT_EQ(q2.PaidDate, QDate(2026, 7, 15));
    // The advances due before: the stored March only, as matched by its month.
    EXPECT_EQ(q2.PreviousAdvances, march.Advance);
    // 6 840 is the tax on six months of income: 36 000 × 19 %.
    EXPECT_EQ(q2.Advance, M("6840") - march.Advance);
    EXPECT_EQ(At(12, true).PaidAmount, M("1000"));
    EXPECT_EQ(At(12, true).Deadline, QDate(2027, 1, 20));
}

TEST_F(PitAdvanceCalculateTest, RefusalsComeBeforeAnyWrite)
{
    AddMonths(1, 3);
    Repo->Calculate(OwnerId, 2026, 1);
    // One stored month gives the table some content, and ledger entries exist up to March, so a
    // run that wrote before refusing would change this text.
    const QString before = TableText();
    // An owner of another company, without settings for the year.
    TOwner other = TOwner::Make(AddLedgerCompany(Db.Connection(), "Wiśniewski", "1234563218"), M("100"));
    other.FirstName = U("Piotr");
    other.LastName = U("Wiśniewski");
    Repo->Ledger().Owners().Save(other);
    struct TCase {
        const char* Name;
        // Called inside the loop, not while the list is built, so a case changes the database just
        // before its own run.
        std::function<void()> Prepare;
        int Owner;
        QString Message;
    };
    const std::vector<TCase> cases{
        {"unknown owner", [] {}, 987, U("Właściciel o identyfikatorze 987 nie istnieje.")},
        {"no settings", [] {}, other.Id,
         U("Wiśniewski Piotr nie ma ustawień podatku dochodowego na 2026 r. - ustaw formę opodatkowania w "
           "kartotece właścicieli.")},
        {"tax card", [this] { SaveSettings(tfTaxCard, apMonthly); }, OwnerId,
         U("Karta podatkowa - podatek w stałej kwocie z decyzji urzędu, bez zaliczek.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare();
        EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->Calculate(c.Owner, 2026, 3); }), c.Message);
        // Holds for the tax card case too, although it has just saved new settings: the text
        // covers the advances and not the settings.
        EXPECT_EQ(TableText(), before);
    }
}

// The error has to strike after a first write, otherwise there would be nothing to roll back. The
// rate lookup serves as the hook, because it is called while the run is under way.
TEST_F(PitAdvanceCalculateTest, AFailureHalfWayRollsTheWholeRunBack)
{
    AddMonths(1, 4);
    Repo->Calculate(OwnerId, 2026, 4);
    // Raises the income of January from 6 000 to 7 000, so a rewritten first period would differ
    // from the stored one. With unchanged figures a lost rollback could pass unnoticed.
    AddMonths(1, 1, "1000", "0");
    const QString before = TableText();
    // The rates are asked for by the input of every period: count the lookups of one input.
    int calls = 0;
    Repo->SetRateFunc([&](const QString&, const QDate&) -> Money {
        ++calls;
        throw Exception(U("Brak wskaźnika"));
    });
    // Called only to count the lookups. The function throws each time and the call still returns,
    // so a rate that cannot be had does not stop an input.
    Repo->RatesFor(2026);
    const int perInput = calls;
    ASSERT_GT(perInput, 0);
    // Inside the run, once the first period is written, the owner's settings
    // vanish: the input of the second period fails.
    calls = 0;
    Repo->SetRateFunc([&](const QString&, const QDate&) -> Money {
        // Counting starts only inside a transaction, as && skips the increment otherwise. If one
        // input makes n lookups, number n + 1 is the first of the second period. The delete uses
        // the connection of the run, so it belongs to the same transaction.
        if (Db.Connection().InTransaction() && ++calls == perInput + 1)
            Db.Connection().ExecDirect(U("DELETE FROM ustawienie_pit WHERE id_wlasciciel = ") +
                                       QString::number(OwnerId));
        throw Exception(U("Brak wskaźnika"));
    });
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->Calculate(OwnerId, 2026, 4); }),
              U("Nowak Anna nie ma ustawień podatku dochodowego na 2026 r. - ustaw formę opodatkowania w kartotece "
                "właścicieli."));
    EXPECT_EQ(TableText(), before);
    TPitSettings settings;
    // The deleted settings are back as well, which shows that the rollback covered the delete and
    // not just the advances.
    EXPECT_TRUE(Repo->Ledger().TaxSettings().FindPit(OwnerId, 2026, settings));
}

// A month is moved up to the end of its quarter (5 gives 6, 1 gives 3) or stays as it is for
// monthly advances; 13 is held at 12 in both modes.
TEST_F(PitAdvanceCalculateTest, ThePeriodOfAMonth)
{
    struct TCase {
        TAdvancePeriod Period;
        int Month;
        int Expected;
    };
    const std::vector<TCase> cases{{apQuarterly, 12, 12}, {apQuarterly, 13, 12}, {apQuarterly, 5, 6},
                                   {apQuarterly, 1, 3},   {apMonthly, 5, 5},     {apMonthly, 13, 12}};
    for (const TCase& c : cases) {
        SaveSettings(tfLinear, c.Period);
        EXPECT_EQ(Repo->PeriodMonthOf(OwnerId, 2026, c.Month), c.Expected) << c.Period << " " << c.Month;
    }
}

TEST_F(PitAdvanceCalculateTest, UnpostedMonthsStartAtTheTransition)
{
    // Marks one month of one ledger kind as posted by filling its ksiegowal field.
    const auto post = [&](TLedgerKind kind, int year, int month) {
        Repo->Ledger().SetPeriodFields(CompanyId, kind, year, month, U("ksiegowal = :kto"),
                                       [](TDbQuery& q) { q.ParamByName(u"kto").SetAsString(U("jnowak")); });
    };
    post(lkBook, 2026, 2);
    post(lkRevenueRecord, 2026, 3);
    // With the linear tax the book is asked, so March, posted only in the revenue record, is still
    // listed. A start of 0 counts as January.
    EXPECT_EQ(Repo->UnpostedMonths(OwnerId, 2026, 0, 4), (QList<int>{1, 3, 4}));
    // The end is cut to December: months 3 to 12 are ten.
    EXPECT_EQ(Repo->UnpostedMonths(OwnerId, 2026, 3, 15).size(), 10);

    TOpeningBalanceRepository openings(&Db.Connection());
    openings.CreateSchema();
    TOpeningBalance balance;
    balance.CompanyId = CompanyId;
    // From here on the months before March 2026 are no longer asked for. That empties the whole of
    // 2025 and the range 1 to 2 of 2026, while 1 to 4 shrinks to 3 and 4.
    balance.TransitionDate = QDate(2026, 3, 1);
    openings.Save(balance, U("jnowak"));
    struct TCase {
        int Year;
        int From;
        int To;
        QList<int> Expected;
    };
    const std::vector<TCase> cases{
        {2025, 1, 12, {}}, {2026, 1, 4, {3, 4}}, {2026, 4, 5, {4, 5}}, {2026, 1, 2, {}}};
    for (const TCase& c : cases)
        EXPECT_EQ(Repo->UnpostedMonths(OwnerId, c.Year, c.From, c.To), c.Expected) << c.Year << "/" << c.From;

    // The lump sum asks the revenue record, the tax card nothing.
    SaveSettings(tfLumpSum, apMonthly);
    // March is posted in the revenue record and January and February precede the transition, which
    // leaves April.
    EXPECT_EQ(Repo->UnpostedMonths(OwnerId, 2026, 1, 4), (QList<int>{4}));
    SaveSettings(tfTaxCard, apMonthly);
    EXPECT_TRUE(Repo->UnpostedMonths(OwnerId, 2026, 1, 4).isEmpty());
}

TEST_F(PitAdvanceCalculateTest, DepreciationOutsideTheLedgerIsNamedByMonth)
{
    TFakeLedgerFeeds feeds;
    EXPECT_EQ(Repo->DepreciationWarning(OwnerId, 2026, 6), QString());
    // July is pending too but lies after month 6, so the warning must not name it.
    for (const int month : {2, 5, 7})
        feeds.Depreciation << TFakeDepreciation{CompanyId, 2026, {month, ldsPending, M("300"), M("0")}};
    EXPECT_EQ(Repo->DepreciationWarning(OwnerId, 2026, 6),
              U("Odpisy amortyzacyjne za 02.2026, 05.2026 nie są w KPiR - zaksięguj te miesiące w KPiR i "
                "przelicz zaliczki (zaliczka liczy koszty z KPiR)."));
    SaveSettings(tfLumpSum, apMonthly);
    // The lump sum is charged on revenue, so depreciation absent from the costs changes nothing
    // and the text is empty.
    EXPECT_EQ(Repo->DepreciationWarning(OwnerId, 2026, 6), QString());
}

} // namespace vendaro::test
