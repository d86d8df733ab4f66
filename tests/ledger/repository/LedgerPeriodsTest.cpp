// The ledger's months on a real SQLite file: closing in order, reopening by
// an administrator with a reason, the numbering of the year around closed
// months, the closed-month questions and the locking read's SQL Server text.
#include "core/users/User.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "support/Raised.h"

namespace vendaro::test {
namespace {

// Runs the closing and reopening of months through the fixture's repository for a company with one
// owner on tfScale in 2025. The helpers close months from January upward and read back which
// months are closed and how entries are numbered. Saving goes through SaveEntry here, because
// these tests depend on its closed-month check and its renumbering.
class LedgerPeriodsTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: AddOwner and SetPit use the repository and the
        // CompanyId that it creates.
        TLedgerRepositoryFixture::SetUp();
        SetPit(AddOwner("Kowalski", QDate(), QDate()), 2025, tfScale);
    }
    // Goes up from January because ClosePeriod refuses a month while an earlier one is open.
    // Months already closed are passed through again, which leaves their closing data as they
    // were.
    void CloseMonths(int last)
    {
        for (int month = 1; month <= last; ++month)
            Repo->ClosePeriod(CompanyId, 2025, month, U("jnowak"));
    }
    // A reopened month keeps its row, so the Closed flag has to be tested. After closing six
    // months and reopening from March, six rows remain but only 1 and 2 are returned.
    QList<int> ClosedMonths()
    {
        QList<int> months;
        for (const TLedgerPeriod& p : Repo->GetPeriods(CompanyId, lkBook, 2025))
            if (p.Closed)
                months << p.Month;
        return months;
    }
    // Entry numbers of the year in book order.
    QList<int> Numbers()
    {
        QList<int> numbers;
        // The order of GetEntries is kept and not sorted, so a comparison with 1, 2, 3 checks both
        // the numbers and that they follow book order.
        for (const TLedgerEntry& e : Repo->GetEntries(CompanyId, lkBook, 2025, 1, 12))
            numbers << e.OrdinalNo;
        return numbers;
    }
    // Unlike the fixture's Insert this uses SaveEntry, which refuses closed months and renumbers
    // the year. The returned copy carries the new Id, but its number may be out of date after
    // later saves.
    TLedgerEntry Save(const QDate& day, const char* number)
    {
        TLedgerEntry e = Entry(lkBook, day, number);
        Repo->SaveEntry(e, U("jnowak"));
        return e;
    }
    // The reason is passed on untrimmed, so the tests can see what the repository does with blanks
    // around it.
    static TTaxSettingsUnlock Admin(const char* reason) { return MakeTaxSettingsUnlock(U("admin"), true, U(reason)); }
};

TEST_F(LedgerPeriodsTest, MonthsCloseInOrder)
{
    // With nothing closed, asking for May names January, the earliest open month, and not April,
    // the one just before May.
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->ClosePeriod(CompanyId, 2025, 5, U("jnowak")); }),
              U("Najpierw zamknij 01/2025 - miesiące zamyka się po kolei."));
    // A refused closing must not leave a period row behind.
    EXPECT_TRUE(Repo->GetPeriods(CompanyId, lkBook, 2025).isEmpty());
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->ClosePeriod(CompanyId, 2025, 3, U("jnowak")); }),
              U("Najpierw zamknij 02/2025 - miesiące zamyka się po kolei."));
    // The refused March left no trace before January, so the first row is the month that was
    // closed.
    const TLedgerPeriod january = Repo->GetPeriods(CompanyId, lkBook, 2025).first();
    EXPECT_TRUE(january.Closed);
    EXPECT_EQ(january.ClosedBy, U("jnowak"));
    // The time is that of the fixed clock, 10 January 2025 at 9:00, not the machine's.
    EXPECT_EQ(january.ClosedAt, QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
    EXPECT_EQ(january.Kind, lkBook);
    EXPECT_TRUE(Repo->IsClosed(CompanyId, lkBook, 2025, 1));
    // Closing applies to the book only; the same month of the revenue record stays open.
    EXPECT_FALSE(Repo->IsClosed(CompanyId, lkRevenueRecord, 2025, 1));

    // Closing it again keeps who closed it and when.
    Clock::SetFixed(QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
    // Both the clock and the user differ from the first closing, so an overwrite of either would
    // show in the text read below.
    Repo->ClosePeriod(CompanyId, 2025, 1, U("akowalska"));
    EXPECT_EQ(Value(Db.Connection(), U("SELECT zamknal || ' ' || data_zamkniecia FROM ksiega_okres")),
              U("jnowak 2025-01-10 09:00:00.000"));
}

TEST_F(LedgerPeriodsTest, ReopeningReopensEveryLaterClosedMonth)
{
    // Six closed months, of which March to June are to be reopened: 6 - 3 + 1 = 4, the count
    // returned below.
    CloseMonths(6);
    TLedgerLogTail log;
    EXPECT_EQ(Repo->ReopenPeriod(CompanyId, 2025, 3, Admin("  korekta faktury  ")), 4);
    EXPECT_EQ(ClosedMonths(), (QList<int>{1, 2}));
    // Periods come in month order and reopened ones are still listed, so index 2 is March.
    const TLedgerPeriod march = Repo->GetPeriods(CompanyId, lkBook, 2025)[2];
    EXPECT_EQ(march.UnlockedBy, U("admin"));
    // The blanks around the reason given above are gone, both in the stored row and in the log
    // line.
    EXPECT_EQ(march.UnlockReason, U("korekta faktury"));
    EXPECT_EQ(march.ClosedBy, U("jnowak")); // the closing stays on record
    EXPECT_TRUE(log.Text().contains(U("Otwarto zamknięte miesiące KPiR firmy ") + QString::number(CompanyId)
                                    + U(" od 03/2025 (4): admin - korekta faktury")));

    // A new tail sees only what is logged after its creation. With the first one, the line of the
    // March reopening would still be found.
    TLedgerLogTail nothing;
    // In SQLite a NULL odblokowal makes the joined text NULL and group_concat skips it, so this
    // snapshot covers the rows that name who unlocked them.
    const QString before = Value(Db.Connection(), U("SELECT group_concat(odblokowal || zamkniety) FROM ksiega_okres"));
    // No month from August on is closed, so the call returns 0, changes no row and logs no
    // reopening, even with a valid administrator and reason.
    EXPECT_EQ(Repo->ReopenPeriod(CompanyId, 2025, 8, Admin("nic")), 0);
    EXPECT_EQ(Value(Db.Connection(), U("SELECT group_concat(odblokowal || zamkniety) FROM ksiega_okres")), before);
    EXPECT_FALSE(nothing.Text().contains(U("Otwarto zamknięte miesiące")));
}

TEST_F(LedgerPeriodsTest, ReopeningNeedsAnAdministratorAndAReason)
{
    CloseMonths(2);
    struct TCase {
        TTaxSettingsUnlock Unlock;
        const char* Expected;
    };
    // The second case lacks both conditions and gets the administrator's message, so that check
    // comes before the one on the reason. A reason of blanks counts as none.
    const TCase cases[] = {
        {MakeTaxSettingsUnlock(U("jnowak"), false, U("korekta")),
         "Zamknięty miesiąc może otworzyć tylko administrator, podając powód."},
        {MakeTaxSettingsUnlock(U("jnowak"), false, U("   ")),
         "Zamknięty miesiąc może otworzyć tylko administrator, podając powód."},
        {MakeTaxSettingsUnlock(U("admin"), true, U("   ")), "Podaj powód otwarcia zamkniętego miesiąca."},
    };
    // January is closed, so a refusal here comes from the unlock and not from having nothing to
    // open. The type is ELedgerLocked, while closing out of order raises ELedgerError.
    for (const TCase& c : cases)
        EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->ReopenPeriod(CompanyId, 2025, 1, c.Unlock); }), U(c.Expected));
    EXPECT_EQ(ClosedMonths(), (QList<int>{1, 2}));
}

TEST_F(LedgerPeriodsTest, ClosedMonthsKeepTheirNumbersAndTheOpenOnesFollow)
{
    // One entry a day under the same document number, so the date alone decides their order: 1
    // January gets number 1 and 10 January number 10.
    for (int day = 1; day <= 10; ++day)
        Save(QDate(2025, 1, day), "S");
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    Save(QDate(2025, 2, 3), "L 1");
    // Saved second but dated earlier, so it takes 11 and moves "L 1" to 12. The closed January
    // keeps 1 to 10.
    Save(QDate(2025, 2, 1), "L 2");
    EXPECT_EQ(Numbers(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(Repo->GetEntries(CompanyId, lkBook, 2025, 2, 2).first().DocumentNo, U("L 2"));
    // January is closed: nothing more goes in.
    EXPECT_TRUE(Raised<ELedgerLocked>([&] { Save(QDate(2025, 1, 5), "X"); }).startsWith(U("Miesiąc 01/2025 jest")));

    // Reopened, an early entry added, closed again: the year counts from 1.
    Repo->ReopenPeriod(CompanyId, 2025, 1, Admin("brakująca faktura"));
    // Shares its date with the first "S" entry. Ties go by order of saving, so it becomes 2, and
    // the nine later January entries and both February ones move up by one, ending at 13.
    const TLedgerEntry early = Save(QDate(2025, 1, 1), "A 0");
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    EXPECT_EQ(Numbers(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    TLedgerEntry back;
    // The row is read again by Id, so the number checked is the stored one and not that of the
    // copy returned by Save.
    ASSERT_TRUE(Repo->FindEntry(early.Id, back));
    EXPECT_EQ(back.OrdinalNo, 2); // after the entry of 1 January saved first
}

TEST_F(LedgerPeriodsTest, OnlyNumbersThatChangeAreWritten)
{
    Save(QDate(2025, 3, 1), "A");
    Save(QDate(2025, 3, 2), "B");
    // Taken before the hook is set; it shows that the two entries already hold 1 and 2.
    const QString numbers = Value(Db.Connection(), U("SELECT group_concat(lp) FROM ksiega_zapis"));
    int writes = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
    static int* counter = nullptr;
    counter = &writes;
    TDbQuery::SetExecuteHook([](const TDbQuery& q) {
        // Only statements that set lp are counted, so the INSERT of a new entry does not add to
        // the total.
        if (q.SQL().startsWith(QStringLiteral("UPDATE ksiega_zapis SET lp")))
            ++*counter;
    });
    // The numbers are already right, so a renumbering must find nothing to write.
    Repo->RenumberEntries(CompanyId, lkBook, 2025);
    EXPECT_EQ(writes, 0);
    // C gets 1, A goes from 1 to 2 and B from 2 to 3, which makes three updates. A two-pass
    // renumbering would count more.
    Save(QDate(2025, 2, 1), "C"); // before both: three numbers change, once each
    // The hook has to go before the test ends: it writes through a pointer to a local variable,
    // and later queries would still call it.
    TDbQuery::SetExecuteHook(nullptr);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(numbers, U("1,2"));
}

TEST_F(LedgerPeriodsTest, ClosedMonthQuestions)
{
    int year = -1, month = -1;
    EXPECT_FALSE(Repo->ClosedBookMonth(CompanyId, 2025, 1, year, month));
    CloseMonths(1);
    struct TCase {
        int Year;
        int Month;
        bool Closed;
    };
    // Only January 2025 is closed. Months 0 and 13 and year 0 are answered with false and not with
    // an exception.
    const TCase cases[] = {{2025, 1, true}, {2025, 0, false}, {2025, 13, false}, {0, 1, false}, {2025, 2, false}};
    for (const TCase& c : cases) {
        EXPECT_EQ(Repo->ClosedBookMonth(CompanyId, c.Year, c.Month, year, month), c.Closed) << c.Year << c.Month;
        // The first case leaves 2025 and 1 in the variables, so the zeros expected next prove that
        // a negative answer resets them.
        EXPECT_EQ(year, c.Closed ? 2025 : 0);
        EXPECT_EQ(month, c.Closed ? 1 : 0);
    }
    // A payroll posted in January and in February: January is the closed one.
    Repo->ReopenPeriod(CompanyId, 2025, 1, Admin("listy płac"));
    // February goes in first, so finding January later cannot be owed to the order of insertion.
    // Both entries share source id 77 and differ in their source.
    for (const QDate& day : {QDate(2025, 2, 10), QDate(2025, 1, 10)}) {
        TLedgerEntry e = Entry(lkBook, day, "LP 1/2025");
        e.Source = day.month() == 1 ? lsPayroll : lsPayrollContributions;
        e.SourceId = 77;
        Insert(e);
    }
    CloseMonths(1);
    EXPECT_TRUE(Repo->ClosedSourceMonth(CompanyId, {lsPayroll, lsPayrollContributions}, 77, year, month));
    // Year and month are joined into one number to check both at once: 2025 * 100 + 1 = 202501.
    EXPECT_EQ(year * 100 + month, 202501);
    // The contributions were posted only in February, which is open, so the closed January of the
    // payroll does not count for them.
    EXPECT_FALSE(Repo->ClosedSourceMonth(CompanyId, {lsPayrollContributions}, 77, year, month));
    EXPECT_FALSE(Repo->ClosedSourceMonth(CompanyId, {lsPayroll}, 78, year, month));
    // An empty list of sources matches no entry, although id 77 has one in a closed month.
    EXPECT_FALSE(Repo->ClosedSourceMonth(CompanyId, {}, 77, year, month));
    EXPECT_TRUE(Repo->LedgerTablesExist());
}

TEST_F(LedgerPeriodsTest, AYearInFullBooksHasNoMonthsToClose)
{
    // The table ewidencja_roku is created by the books-year repository, so its schema has to exist
    // before the row is inserted.
    TJdgBooksYearRepository(&Db.Connection()).CreateSchema();
    Db.Connection().ExecDirect(U("INSERT INTO ewidencja_roku (id_firma, rok, rodzaj) VALUES (")
                               + QString::number(CompanyId) + U(", 2025, 2)"));
    // January would otherwise be the right month to start with, so the refusal comes from the row
    // of the year alone.
    EXPECT_TRUE(Raised<ELedgerError>([&] { Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak")); })
                    .startsWith(U("W roku 2025 firma prowadzi księgi rachunkowe")));
}

// Only the statement's text is compared, so no database is needed. In SQL Server UPDLOCK stops a
// second writer from taking the same update locks, and HOLDLOCK keeps the range until the
// transaction ends, so month states read before a write cannot change under it.
TEST(LedgerPeriodsSql, TheReadInsideAWriteLocksOnSqlServer)
{
    EXPECT_EQ(LedgerPeriodsSql(true),
              U("SELECT miesiac, zamkniety, zamknal, data_zamkniecia, odblokowal, powod_odblokowania, "
                "data_odblokowania FROM ksiega_okres WITH (UPDLOCK, HOLDLOCK) WHERE id_firma = :firma AND rodzaj = "
                ":rodzaj AND rok = :rok ORDER BY miesiac"));
    // The plain read must not carry the hint: it would take locks for a mere query, and SQLite
    // does not accept this syntax.
    EXPECT_FALSE(LedgerPeriodsSql(false).contains(U("UPDLOCK")));
}

} // namespace
} // namespace vendaro::test
