// PIT advances taken over from the previous program, on a real SQLite file:
// the periods before the transition day by day and advance period, the
// refusals of a save, the row written and read back, a period saved twice,
// a later approved period that blocks, and the data import's save over an
// approved or a computed row.
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceRepository.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The one refusal for each period outside the window: a month on or after the transition day, a
// month number such as 0, and an owner with no usable window at all.
const QString kNotBefore = QString::fromUtf8(
    "Zaliczkę z poprzedniego programu wpisuje się tylko za okresy roku przejścia zakończone przed dniem przejścia "
    "(Dane początkowe).");
// The note stored with a saved period. It is more than a description: IsPreviousProgram recognises
// a row by how its note begins, so rewording the start would make saved rows unrecognisable.
const QString kWindowNote = QString::fromUtf8(
    "Zaliczka z poprzedniego programu wpisana w danych początkowych - kwota należna za okres i zapłata według "
    "dotychczasowego programu.");

// The defaults let a test give only the transition day and get an owner on the tax scale with
// monthly advances.
struct TOwnerSetup {
    QDate Transition; // null: no opening data
    TTaxForm Form = tfScale;
    TAdvancePeriod Period = apMonthly;
};

} // namespace

class PitPreviousProgramTest : public ::testing::Test {
protected:
    // The clock is fixed so that approval and calculation times can be compared exactly with
    // Clock::Now().
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2026, 6, 3), QTime(11, 30))); }
    // The fixed time is set through static calls and would otherwise carry over into later tests
    // of the same process.
    void TearDown() override { Clock::Reset(); }

    // A fresh database with one owner set up so; the owner's id.
    int Start(const TOwnerSetup& setup)
    {
        // Each call starts from a new database, so a test may call Start in a loop without one
        // case seeing the rows of another.
        Db = std::make_unique<TTempDatabase>();
        Repo = TPitAdvanceRepository::Create(&Db->Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db->Connection(), "Kowalski", "5260250995");
        TOwner owner = TOwner::Make(CompanyId, M("100"));
        owner.FirstName = U("Anna");
        owner.LastName = U("Nowak");
        Repo->Ledger().Owners().Save(owner);
        // Saving the owner has filled in its id, which the settings need. They are for 2026, the
        // year of all the periods in these tests.
        TPitSettings s = NewPitSettings(CompanyId, owner.Id, 2026);
        s.TaxForm = setup.Form;
        s.AdvancePeriod = setup.Period;
        if (setup.Form == tfLumpSum)
            s.LumpSumRate = M("8.5");
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 2), QTime(9, 0))));
        TOpeningBalanceRepository store(&Db->Connection());
        // Created even when no balance follows, so an owner without opening data is tested as an
        // empty table and not a missing one.
        store.CreateSchema();
        // A default QDate is invalid, which is how a setup asks for no opening data.
        if (setup.Transition.isValid()) {
            TOpeningBalance balance;
            balance.CompanyId = CompanyId;
            balance.TransitionDate = setup.Transition;
            store.Save(balance, U("jnowak"));
        }
        return owner.Id;
    }
    // Writes a row directly with WriteAdvance, without the checks of SavePrevious and
    // SaveImported, so a test can place an approved or merely computed advance in any month. The
    // amount 321 differs from those saved later, which shows whether the row was overwritten.
    TPitAdvance Computed(int ownerId, int month, TPitAdvanceState state, const QString& details = U("Wyliczona"))
    {
        TPitAdvance a;
        a.CompanyId = CompanyId;
        a.OwnerId = ownerId;
        a.Year = 2026;
        a.PeriodMonth = month;
        a.Advance = M("321");
        a.State = state;
        a.Details = details;
        Repo->WriteAdvance(a);
        return a;
    }

    // Declared before Repo and so destroyed after it when the fixture ends, because Repo was
    // created on this database's connection.
    std::unique_ptr<TTempDatabase> Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
};

TEST_F(PitPreviousProgramTest, ThePeriodsBeforeTheTransitionDay)
{
    struct TCase {
        TOwnerSetup Setup;
        QList<int> Months;
    };
    // A period belongs to the list when its last day falls before the transition day, and a
    // quarter is named by its last month. A transition on 1 April gives months 1, 2 and 3, or the
    // single quarter 3; on 1 May the second quarter is still running, so only 3 remains. A
    // transition on 1 January leaves nothing of that year, and the tax card has no such periods
    // whatever the day.
    const std::vector<TCase> cases{
        {{QDate(), tfScale, apMonthly}, {}},
        {{QDate(2026, 1, 1), tfScale, apMonthly}, {}},
        {{QDate(2026, 4, 1), tfScale, apMonthly}, {1, 2, 3}},
        {{QDate(2026, 4, 1), tfLinear, apQuarterly}, {3}},
        // The second quarter ends on 30 June.
        {{QDate(2026, 5, 1), tfScale, apQuarterly}, {3}},
        {{QDate(2026, 10, 1), tfLumpSum, apQuarterly}, {3, 6, 9}},
        {{QDate(2026, 4, 1), tfTaxCard, apMonthly}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Setup.Transition.toString(Qt::ISODate).toStdString() << " "
                                        << int(c.Setup.Form) << " " << int(c.Setup.Period));
        const int owner = Start(c.Setup);
        const TPitAdvanceArray periods = Repo->PeriodsBeforeTransition(owner);
        QList<int> months;
        for (const TPitAdvance& p : periods) {
            months << p.PeriodMonth;
            // Nothing has been saved yet, so the periods are proposals: id 0 and the calculated
            // state, with the form and rhythm taken from the owner's settings.
            EXPECT_EQ(p.Id, 0);
            EXPECT_EQ(p.CompanyId, CompanyId);
            EXPECT_EQ(p.OwnerId, owner);
            EXPECT_EQ(p.Year, 2026);
            EXPECT_EQ(p.Quarterly, c.Setup.Period == apQuarterly);
            EXPECT_EQ(p.TaxForm, c.Setup.Form);
            // The same function serves quarters, since their last month gives the deadline: the
            // first quarter and March share 20 April.
            EXPECT_EQ(p.Deadline, PitAdvanceDueDate(2026, p.PeriodMonth));
            EXPECT_EQ(p.State, pasCalculated);
        }
        EXPECT_EQ(months, c.Months);
        // An empty list must also mean that saving is refused. Zero amounts and no payment day
        // pass the amount checks, so only the window can cause the error.
        if (months.isEmpty()) {
            EXPECT_EQ(Raised<EPitAdvanceError>(
                          [&] { Repo->SavePrevious(owner, 3, Money(), Money(), QDate(), U("jnowak")); }),
                      kNotBefore);
        }
    }
    // The deadlines: 20 February (a Friday) and 20 April 2026 (a Monday).
    Start({QDate(2026, 4, 1)});
    EXPECT_EQ(PitAdvanceDueDate(2026, 1), QDate(2026, 2, 20));
    EXPECT_EQ(PitAdvanceDueDate(2026, 3), QDate(2026, 4, 20));
}

TEST_F(PitPreviousProgramTest, SavingTheAmountsOfAPeriod)
{
    const int owner = Start({QDate(2026, 4, 1)});
    struct TCase {
        int Month;
        const char* Advance;
        const char* Paid;
        QDate PaidDate;
        QString Error;     // empty: saved
        QDate StoredDate;  // the payment day as stored
    };
    // The cases run in order on one database, so saved months accumulate. Each refused case breaks
    // one rule: the -0.01 payment comes with a day, so only its sign is at fault, and month 4
    // begins on the transition day itself. Paying more than was due is accepted, as in 700.50
    // against 700.
    const std::vector<TCase> cases{
        {1, "-1", "0", QDate(), U("Kwoty zaliczki i zapłaty nie mogą być ujemne."), {}},
        {1, "100", "-0.01", QDate(2026, 2, 10), U("Kwoty zaliczki i zapłaty nie mogą być ujemne."), {}},
        {1, "100", "100", QDate(), U("Podaj datę zapłaty zaliczki."), {}},
        {4, "100", "0", QDate(), kNotBefore, {}},
        {0, "100", "0", QDate(), kNotBefore, {}},
        // Nothing due and nothing paid is a period taken over all the same.
        {1, "0", "0", QDate(), {}, {}},
        // A day without a payment is not kept.
        {2, "450", "0", QDate(2026, 3, 18), {}, {}},
        {3, "700", "700.50", QDate(2026, 4, 17), {}, QDate(2026, 4, 17)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Month);
        if (!c.Error.isEmpty()) {
            EXPECT_EQ(Raised<EPitAdvanceError>(
                          [&] { Repo->SavePrevious(owner, c.Month, M(c.Advance), M(c.Paid), c.PaidDate, U("jnowak")); }),
                      c.Error);
            // A refused case has no saved row to inspect.
            continue;
        }
        const TPitAdvance saved = Repo->SavePrevious(owner, c.Month, M(c.Advance), M(c.Paid), c.PaidDate, U("jnowak"));
        EXPECT_NE(saved.Id, 0);
        EXPECT_EQ(saved.Advance, M(c.Advance));
        EXPECT_EQ(saved.PaidAmount, M(c.Paid));
        // Compared with the expected stored day rather than the given one, because the two differ
        // when nothing was paid.
        EXPECT_EQ(saved.PaidDate, c.StoredDate);
        EXPECT_EQ(saved.State, pasApproved);
        EXPECT_EQ(saved.ApprovedBy, U("jnowak"));
        EXPECT_EQ(saved.ApprovedAt, Clock::Now());
        EXPECT_EQ(saved.CalculatedAt, Clock::Now());
        EXPECT_EQ(saved.Deadline, PitAdvanceDueDate(2026, c.Month));
        EXPECT_EQ(saved.Details, kWindowNote);
        EXPECT_TRUE(TPitAdvanceRepository::IsPreviousProgram(saved));
    }
    // Three cases were saved, one for each month, and the five refusals left no row behind.
    EXPECT_EQ(Count(Db->Connection(), U("zaliczka_pit")), 3);
    // Read straight from the table, to show that the dropped payment day is missing from the row
    // too and not just from the returned record.
    EXPECT_EQ(Value(Db->Connection(), U("SELECT data_zaplaty FROM zaliczka_pit WHERE miesiac = 2")), U("(null)"));
    // The earlier periods' amounts due, as stored.
    TPitAdvanceArray periods = Repo->PeriodsBeforeTransition(owner);
    ASSERT_EQ(periods.size(), 3);
    // For March this is January's 0 plus February's 450. March's own 700 is not included.
    EXPECT_EQ(periods[2].PreviousAdvances, M("450"));

    // Saved again: the same row, the repository's own time.
    Repo->SetToday(QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
    // The month finds the existing row, so saving again updates it under the same id. SetToday now
    // takes precedence over the fixed clock, and the second user replaces the first as approver.
    const TPitAdvance again = Repo->SavePrevious(owner, 1, M("80"), Money(), QDate(), U("akowalska"));
    EXPECT_EQ(again.Id, periods[0].Id);
    EXPECT_EQ(again.ApprovedAt, QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
    EXPECT_EQ(again.ApprovedBy, U("akowalska"));
    EXPECT_EQ(Count(Db->Connection(), U("zaliczka_pit")), 3);
    periods = Repo->PeriodsBeforeTransition(owner);
    EXPECT_TRUE(std::all_of(periods.begin(), periods.end(), &TPitAdvanceRepository::IsPreviousProgram));
    // The earlier amounts are summed anew at each save: January was changed to 80, so 80 + 450 =
    // 530.
    EXPECT_EQ(Repo->SavePrevious(owner, 3, M("700"), Money(), QDate(), U("jnowak")).PreviousAdvances, M("530"));

    // An approved advance from the transition day on blocks every earlier period.
    const TPitAdvance may = Computed(owner, 5, pasApproved);
    // May lies after the transition and builds on the earlier months, so its approval blocks
    // February, although February itself was open to changes before.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->SavePrevious(owner, 2, M("1"), Money(), QDate(), U("jnowak")); }),
              U("Zaliczka za 05.2026 (od dnia przejścia) jest zatwierdzona - najpierw cofnij jej zatwierdzenie w "
                "oknie Zaliczki PIT."));
    TPitAdvance unapproved = may;
    // The copy keeps May's id, so this takes back the approval on the same row. February can then
    // be saved again, which shows that the approval was the obstacle and not the existence of a
    // May row.
    unapproved.State = pasCalculated;
    Repo->WriteAdvance(unapproved);
    EXPECT_EQ(Repo->SavePrevious(owner, 2, M("1"), Money(), QDate(), U("jnowak")).Advance, M("1"));
}

TEST_F(PitPreviousProgramTest, TheDataImportsSave)
{
    const int owner = Start({QDate(2026, 4, 1)});
    // February is approved with the program's own note, while March is only computed but carries a
    // note like an imported one. The import must refuse the first and overwrite the second.
    const TPitAdvance approved = Computed(owner, 2, pasApproved);
    const TPitAdvance computed = Computed(owner, 3, pasCalculated, U("Zaliczka z programu Rachmistrz"));
    // Computed, whatever its note says: not taken over.
    EXPECT_FALSE(TPitAdvanceRepository::IsPreviousProgram(computed));

    TPitAdvance imported;
    imported.CompanyId = 9999; // always the owner's company
    imported.OwnerId = owner;
    imported.Year = 2026;
    imported.PeriodMonth = 2;
    imported.Advance = M("1200");
    imported.Details = U("Zaliczka z programu Rachmistrz - import JPK");
    // SaveImported writes its results back into its argument, so the refused attempt works on a
    // copy and the original stays as prepared.
    TPitAdvance attempt = imported;
    EXPECT_EQ(Raised<EPitAdvanceLocked>([&] { Repo->SaveImported(attempt, U("import")); }),
              U("Zaliczka za 02.2026 jest zatwierdzona w programie - zaliczka z poprzedniego programu nie została "
                "zapisana."));
    // Read back from the database to show that the refusal came before any write: still 321, not
    // 1200.
    TPitAdvance stored;
    ASSERT_TRUE(Repo->FindAdvance(approved.Id, stored));
    EXPECT_EQ(stored.Advance, M("321"));

    imported.PeriodMonth = 3;
    Repo->SaveImported(imported, U("import"));
    // The unapproved March row is reused: the imported record takes over its id, and the company
    // 9999 is replaced by the owner's own.
    EXPECT_EQ(imported.Id, computed.Id);
    EXPECT_EQ(imported.CompanyId, CompanyId);
    EXPECT_EQ(imported.State, pasApproved);
    EXPECT_EQ(imported.ApprovedBy, U("import"));
    EXPECT_EQ(imported.Advance, M("1200"));
    EXPECT_TRUE(TPitAdvanceRepository::IsPreviousProgram(imported));
    // Still the February and March rows; the import added none.
    EXPECT_EQ(Count(Db->Connection(), U("zaliczka_pit")), 2);
    // Its own row again under the same id: overwritten.
    imported.Advance = M("1300");
    // The row is approved by now, as February's was, but it is recognised as taken over from the
    // previous program, so repeating an import is allowed.
    Repo->SaveImported(imported, U("import"));
    EXPECT_EQ(imported.Advance, M("1300"));

    TPitAdvance unknown = imported;
    // The copy still has the id of a stored row and a valid company, so the refusal rests on the
    // owner alone.
    unknown.OwnerId = 4242;
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->SaveImported(unknown, U("import")); }),
              U("Właściciel o identyfikatorze 4242 nie istnieje."));
}

TEST(PitPreviousProgram, TheNoteTellsATakenOverAdvanceCaseSensitively)
{
    struct TCase {
        const char* Details;
        TPitAdvanceState State;
        bool Expected;
    };
    // Both conditions must hold: the approved state and a note that starts with one of two exact
    // phrases. Text after the phrase is allowed, as in the first case. A lower-case first letter,
    // a leading space or a phrase cut short before the program's name is enough to fail.
    const std::vector<TCase> cases{
        {"Zaliczka z poprzedniego programu wpisana w danych początkowych", pasApproved, true},
        {"Zaliczka z poprzedniego programu", pasApproved, true},
        {"Zaliczka z programu Rachmistrz", pasApproved, true},
        {"Zaliczka z programu Rachmistrz", pasCalculated, false},
        {"zaliczka z programu Rachmistrz", pasApproved, false},
        {"Zaliczka z programu", pasApproved, false},
        {" Zaliczka z programu Rachmistrz", pasApproved, false},
        {"Wyliczona z KPiR", pasApproved, false},
    };
    for (const TCase& c : cases) {
        TPitAdvance a;
        a.Details = QString::fromUtf8(c.Details);
        a.State = c.State;
        EXPECT_EQ(TPitAdvanceRepository::IsPreviousProgram(a), c.Expected) << c.Details;
    }
}

} // namespace vendaro::test
