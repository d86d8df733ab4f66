// Approvals, undoing them, deleting advances from a period on with their
// payments carried over, and payments, on a real SQLite file; two stations
// on one file where a write of one meets a change of the other.
#include "core/Logger.h"
#include "tax/pit/PitAdvanceTestSupport.h"

#include <sqlite3.h>

namespace vendaro::test {

namespace {

// Adds nothing to the fixture. It gives these tests a suite name of their own, while the
// repository, database and owner come from the base.
class PitAdvanceApprovalTest : public PitAdvanceFixture {};

// Locked and Refused return the message of the exception raised, so a test checks type and text in
// one comparison. Locked stands for approvals and for changes made on another station; Refused for
// requests that are wrong in themselves, such as an unknown id.
QString Locked(const std::function<void()>& f) { return Raised<EPitAdvanceLocked>(f); }
QString Refused(const std::function<void()>& f) { return Raised<EPitAdvanceError>(f); }

// Runs `action` once, just as the connection starts the first statement that
// begins with `prefix`: another station acting between a read and a write.
class TBetweenReadAndWrite {
public:
    // The members are set before the hook is registered, because the callback reads them. SQLite
    // keeps the raw address of this object, so it must stay where it is until the destructor runs.
    // A connection holds one trace callback, so a second object on the same connection would
    // replace the first.
    TBetweenReadAndWrite(TDbConnection& connection, const char* prefix, std::function<void()> action)
        : FHandle(connection.SQLiteHandle()), FPrefix(prefix), FAction(std::move(action))
    {
        sqlite3_trace_v2(FHandle, SQLITE_TRACE_STMT, &TBetweenReadAndWrite::OnStatement, this);
    }
    // Takes the hook off before the object goes away; otherwise the next statement would call back
    // into a dead object. The connection therefore has to outlive this object.
    ~TBetweenReadAndWrite() { sqlite3_trace_v2(FHandle, 0, nullptr, nullptr); }
    // Lets a test prove that the action ran. If the SQL no longer began with the prefix, the
    // action would be skipped and the test would otherwise show nothing.
    bool Done() const { return FDone; }

private:
    // Static because SQLite takes a plain function pointer; the object comes back through the
    // context. For this event the last argument is the SQL text with its parameters not filled in,
    // so a prefix can be matched whatever values are bound.
    static int OnStatement(unsigned, void* context, void*, void* sql)
    {
        auto* self = static_cast<TBetweenReadAndWrite*>(context);
        if (!self->FDone && QByteArray(static_cast<const char*>(sql)).startsWith(self->FPrefix)) {
            // Marked as done before the action runs, so a matching statement started from within
            // the action cannot set it off a second time.
            self->FDone = true;
            self->FAction();
        }
        return 0;
    }

    sqlite3* FHandle;
    QByteArray FPrefix;
    std::function<void()> FAction;
    bool FDone = false;
};

} // namespace

// An advance can be approved only after the earlier ones of its kind. With January and February
// approved, April is refused and the message names March, the one that blocks it.
TEST_F(PitAdvanceApprovalTest, AdvancesAreApprovedInOrder)
{
    AddMonths(1, 4);
    Repo->Calculate(OwnerId, 2026, 4);
    ApproveMonths({1, 2});
    EXPECT_EQ(Refused([&] { Repo->Approve(At(4).Id, U("ksiegowa")); }),
              U("Najpierw zatwierdź zaliczkę za 03.2026 - okresy zatwierdza się po kolei."));
    EXPECT_EQ(Refused([&] { Repo->Approve(98765, U("ksiegowa")); }), U("Zaliczka nie istnieje - przelicz okres."));
    const QDateTime when(QDate(2026, 5, 5), QTime(14, 20, 5));
    // Fixes the repository's clock, so that the approval stamp can be compared exactly.
    Repo->SetToday(when);
    ApproveMonths({3, 4});
    const TPitAdvance april = At(4);
    EXPECT_EQ(april.State, pasApproved);
    EXPECT_EQ(april.ApprovedBy, U("ksiegowa"));
    EXPECT_EQ(april.ApprovedAt, when);

    // A second approval changes nothing.
    const QString before = TableText();
    Repo->Approve(april.Id, U("ktos"));
    EXPECT_EQ(TableText(), before);
    // The order looks at advances of the same kind only: a computed quarterly
    // row of March does not hold up the monthly May.
    Repo->SetToday(QDateTime());
    AddMonths(5, 5);
    Repo->Calculate(OwnerId, 2026, 5);
    // Written straight into the table, because the settings in force produce monthly rows only.
    // The columns left out take their defaults, and the row reads as calculated.
    Db.Connection().ExecDirect(U("INSERT INTO zaliczka_pit (id_firma, id_wlasciciel, rok, miesiac, kwartalnie, "
                                 "forma_opodatkowania) VALUES (%1, %2, 2026, 3, 1, 3)")
                                   .arg(CompanyId)
                                   .arg(OwnerId));
    Repo->Approve(At(5).Id, U("ksiegowa"));
    EXPECT_EQ(At(5).State, pasApproved);
    EXPECT_EQ(At(3, true).State, pasCalculated);
}

// What counts is the day of the calculation against the end of the period, and the last day still
// belongs to the period. Computed on 31 March at 23:00, March is provisional, while January and
// February from the same run can be approved. Once April has begun, March is computed again before
// it is approved.
TEST_F(PitAdvanceApprovalTest, AnAdvanceComputedBeforeItsPeriodEndedIsProvisional)
{
    AddMonths(1, 3);
    Repo->SetToday(QDateTime(QDate(2026, 3, 31), QTime(23, 0)));
    Repo->Calculate(OwnerId, 2026, 3);
    ApproveMonths({1, 2});
    EXPECT_EQ(Refused([&] { Repo->Approve(At(3).Id, U("ksiegowa")); }),
              U("Zaliczka za 03.2026 jest wstępna - obliczona 31.03.2026, przed końcem okresu (31.03.2026). Po "
                "zakończeniu okresu wybierz „Przelicz” i dopiero wtedy zatwierdź zaliczkę."));
    EXPECT_EQ(At(3).State, pasCalculated);
    Repo->SetToday(QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
    Repo->Calculate(OwnerId, 2026, 3);
    Repo->Approve(At(3).Id, U("ksiegowa"));
    EXPECT_EQ(At(3).State, pasApproved);
}

// Undoing needs an administrator, a reason, and no later approved period. Each case violates one
// of these and must leave the table as it was.
TEST_F(PitAdvanceApprovalTest, OnlyAnAdministratorWithAReasonUndoesTheLastApproval)
{
    AddMonths(1, 3);
    Repo->Calculate(OwnerId, 2026, 3);
    ApproveMonths({1, 2});
    // An advance that is not approved: nothing to undo, whoever asks.
    const QString before = TableText();
    Repo->Unapprove(At(3).Id, MakeTaxSettingsUnlock(U("ksiegowa"), false, QString()));
    EXPECT_EQ(TableText(), before);

    // The first case gives a reason and lacks only the right. The second has the right, but its
    // reason is all spaces and counts as empty. The third is complete but asks for January while
    // February is still approved.
    struct TCase {
        const char* Name;
        TTaxSettingsUnlock Unlock;
        int Month;
        QString Message;
    };
    const std::vector<TCase> cases{
        {"not an administrator", MakeTaxSettingsUnlock(U("ksiegowa"), false, U("Błąd")), 2,
         U("Zatwierdzenie zaliczki może cofnąć tylko administrator, podając powód.")},
        {"no reason", MakeTaxSettingsUnlock(U("admin"), true, U("   ")), 2,
         U("Podaj powód cofnięcia zatwierdzenia zaliczki.")},
        {"a later period approved", Admin(), 1,
         U("Najpierw cofnij zatwierdzenie zaliczki za 02.2026 - cofa się od ostatniego okresu.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Locked([&] { Repo->Unapprove(At(c.Month).Id, c.Unlock); }), c.Message);
        EXPECT_EQ(TableText(), before);
    }
    EXPECT_EQ(Refused([&] { Repo->Unapprove(98765, Admin()); }), U("Zaliczka nie istnieje."));

    const QDateTime when(QDate(2026, 4, 2), QTime(10, 0));
    Repo->SetToday(when);
    TLedgerLogTail log;
    // The reason is passed with spaces around it and must be stored and logged trimmed.
    Repo->Unapprove(At(2).Id, Admin("  Korekta przychodu  "));
    const TPitAdvance february = At(2);
    EXPECT_EQ(february.State, pasCalculated);
    EXPECT_EQ(february.UnlockedBy, U("admin"));
    EXPECT_EQ(february.UnlockReason, U("Korekta przychodu"));
    EXPECT_EQ(february.UnlockedAt, when);
    // The undo keeps the name of the earlier approver, so the state, and not this field, tells
    // whether an advance is approved.
    EXPECT_EQ(february.ApprovedBy, U("ksiegowa"));
    EXPECT_TRUE(log.Text().contains(
        U("[OSTRZEŻENIE] Cofnięto zatwierdzenie zaliczki PIT właściciela %1 za 2026-02: admin - Korekta przychodu")
            .arg(OwnerId)));
}

// Payments survive a deletion by moving to the recomputed advance that covers their month.
// Monthly, 300 for April and 200 for May stay where they were. Quarterly, both fall into the row
// of June, giving 300 + 200 = 500 with the later date, 18 June.
TEST_F(PitAdvanceApprovalTest, DeletionCarriesThePaymentsToTheRecomputedAdvances)
{
    struct TCase {
        TAdvancePeriod Period;
        // Each entry reads month, kind and state: 6:q:c is the quarterly row of June, calculated.
        QString Shape;
        // These three lists run in parallel: entry i of each describes the same paid advance.
        QList<int> PaidMonths;
        QList<const char*> Amounts;
        QList<QDate> Days;
    };
    const std::vector<TCase> cases{
        {apMonthly, U("1:m:c 2:m:c 3:m:c 4:m:c 5:m:c 6:m:c"), {4, 5}, {"300", "200"},
         {QDate(2026, 5, 15), QDate(2026, 6, 18)}},
        {apQuarterly, U("3:q:c 6:q:c"), {6}, {"500"}, {QDate(2026, 6, 18)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Period);
        // The cases share one database, so the rows left by the previous one have to go first.
        Db.Connection().ExecDirect(U("DELETE FROM zaliczka_pit"));
        SaveSettings(tfLinear, apMonthly);
        AddMonths(1, 1, "0", "0");
        Repo->Calculate(OwnerId, 2026, 6);
        Repo->SetPayment(At(4).Id, QDate(2026, 5, 15), M("300"));
        Repo->SetPayment(At(5).Id, QDate(2026, 6, 18), M("200"));
        // The period is switched only after the monthly payments are recorded, so the deletion
        // meets monthly rows and recomputes under the new setting.
        SaveSettings(tfLinear, c.Period);
        TLedgerLogTail log;
        // None of these advances is approved, so a user who is no administrator and gives no
        // reason may delete them.
        Repo->DeleteFrom(OwnerId, 2026, 4, MakeTaxSettingsUnlock(U("ksiegowa"), false, QString()));
        // In the quarterly case the monthly rows of January to March also give way, to 3:q,
        // although the deletion starts in April. The log still names only the three months from
        // April on.
        EXPECT_EQ(Shape(), c.Shape);
        for (int i = 0; i < c.PaidMonths.size(); ++i) {
            const TPitAdvance a = At(c.PaidMonths[i], c.Period == apQuarterly);
            EXPECT_EQ(a.PaidAmount, M(c.Amounts[i]));
            EXPECT_EQ(a.PaidDate, c.Days[i]);
            EXPECT_TRUE(a.UnlockedBy.isEmpty());
        }
        const QString periods = U("2026-04, 2026-05, 2026-06");
        EXPECT_TRUE(log.Text().contains(
            U("[INFORMACJA] Usunięto zaliczki PIT właściciela %1 za %2 i przeliczono je ponownie: ksiegowa")
                .arg(OwnerId)
                .arg(periods)));
    }
}

// Deletion from March meets two approved months, March and April, and two that are only
// calculated. The approved ones call for an administrator with a reason, and only they receive the
// new unlock stamp.
TEST_F(PitAdvanceApprovalTest, DeletingApprovedAdvancesNeedsAnAdministratorAndStampsTheUnlock)
{
    AddMonths(1, 6);
    Repo->Calculate(OwnerId, 2026, 6);
    ApproveMonths({1, 2, 3, 4});
    // An earlier undo of May's approval travels to the recomputed May.
    Db.Connection().ExecDirect(U("UPDATE zaliczka_pit SET odblokowal = 'kierownik', powod_odblokowania = 'Faktura', "
                                 "data_odblokowania = '2026-06-01 10:00:00.000' WHERE miesiac = 5"));
    const QString before = TableText();
    struct TCase {
        TTaxSettingsUnlock Unlock;
        QString Message;
    };
    const std::vector<TCase> refusals{
        {MakeTaxSettingsUnlock(U("ksiegowa"), false, U("Faktura")),
         U("Zatwierdzoną zaliczkę może usunąć tylko administrator, podając powód.")},
        {MakeTaxSettingsUnlock(U("admin"), true, U(" ")), U("Podaj powód usunięcia zatwierdzonej zaliczki.")},
    };
    for (const TCase& c : refusals) {
        // The static check gives the same message as the deletion itself, so a caller holding the
        // list can learn of the refusal without attempting it.
        EXPECT_EQ(TPitAdvanceRepository::DeleteLockMessage(AdvancesFrom(Advances(), 3), c.Unlock), c.Message);
        EXPECT_EQ(Locked([&] { Repo->DeleteFrom(OwnerId, 2026, 3, c.Unlock); }), c.Message);
        EXPECT_EQ(TableText(), before);
    }
    // There is no row from July on. That is reported as an error rather than passing as a deletion
    // of nothing.
    EXPECT_EQ(Refused([&] { Repo->DeleteFrom(OwnerId, 2026, 7, Admin()); }),
              U("Brak zaliczek do usunięcia od wybranego okresu - zaznacz okres na liście."));

    const QDateTime when(QDate(2026, 7, 3), QTime(12, 0));
    Repo->SetToday(when);
    TLedgerLogTail log;
    const TPitAdvanceArray result = Repo->DeleteFrom(OwnerId, 2026, 3, Admin(" Korekta "));
    // The result covers the whole year: the two untouched advances and the four recomputed ones.
    EXPECT_EQ(result.size(), 6);
    EXPECT_EQ(Shape(), U("1:m:a 2:m:a 3:m:c 4:m:c 5:m:c 6:m:c"));
    for (const int m : {3, 4}) {
        EXPECT_EQ(At(m).UnlockedBy, U("admin"));
        EXPECT_EQ(At(m).UnlockReason, U("Korekta"));
        EXPECT_EQ(At(m).UnlockedAt, when);
        EXPECT_EQ(At(m).CalculatedAt, when);
    }
    // May was not approved when it was deleted, so its earlier stamp is kept instead of being
    // replaced by this one. June had none and gets none.
    EXPECT_EQ(At(5).UnlockedBy, U("kierownik"));
    EXPECT_EQ(At(5).UnlockReason, U("Faktura"));
    EXPECT_TRUE(At(6).UnlockedBy.isEmpty());
    EXPECT_TRUE(log.Text().contains(U("[OSTRZEŻENIE] Usunięto zaliczki PIT właściciela %1 za 2026-03, 2026-04, "
                                      "2026-05, 2026-06 (także zatwierdzone) i przeliczono je ponownie: admin - "
                                      "Korekta")
                                        .arg(OwnerId)));
}

// The row for month 13 has a payment, and no recomputed period can take it over. Instead of losing
// the payment, the repository refuses the whole deletion.
TEST_F(PitAdvanceApprovalTest, APaymentWithNowhereToGoStopsTheDeletion)
{
    AddMonths(1, 12);
    Repo->Calculate(OwnerId, 2026, 12);
    // A row past December, as a take-over from another program can leave it.
    Db.Connection().ExecDirect(U("INSERT INTO zaliczka_pit (id_firma, id_wlasciciel, rok, miesiac, kwartalnie, "
                                 "forma_opodatkowania, zaplacono, data_zaplaty) VALUES (%1, %2, 2026, 13, 0, 3, "
                                 "100, '2027-01-19 00:00:00.000')")
                                   .arg(CompanyId)
                                   .arg(OwnerId));
    const QString before = TableText();
    EXPECT_EQ(Refused([&] { Repo->DeleteFrom(OwnerId, 2026, 11, Admin()); }),
              U("Nie ma możliwości przeniesienia zapłaty zaliczki za 13.2026 do przeliczonego okresu - zaliczki nie "
                "zostały usunięte."));
    // November and December were due for deletion too and are still there, unchanged: deleting and
    // recomputing succeed or fail as one.
    EXPECT_EQ(TableText(), before);
}

// A payment can be recorded on an approved advance without touching its approval. Amount and day
// belong together, and a refused entry leaves the previous pair in place.
TEST_F(PitAdvanceApprovalTest, PaymentsAreRecordedAndCleared)
{
    AddMonths(1, 2);
    Repo->Calculate(OwnerId, 2026, 2);
    ApproveMonths({1});
    const int january = At(1).Id;
    Repo->SetPayment(january, QDate(2026, 2, 19), M("1140"));
    EXPECT_EQ(At(1).PaidAmount, M("1140"));
    EXPECT_EQ(At(1).State, pasApproved);
    struct TCase {
        const char* Amount;
        QDate Day;
        QString Message; // empty: accepted
        const char* Paid;
        QDate PaidDay;
    };
    const QString message = U("Podaj datę i kwotę zapłaty (kwota nie może być ujemna).");
    // The cases run on one row, each from what the last one left, so their order matters. The two
    // refusals keep 1140. Amount 0 clears the payment together with its day, even though a day was
    // given. The last case records a payment anew.
    const std::vector<TCase> cases{
        {"100", QDate(), message, "1140", QDate(2026, 2, 19)},
        {"-1", QDate(2026, 2, 20), message, "1140", QDate(2026, 2, 19)},
        {"0", QDate(2026, 3, 1), QString(), "0", QDate()},
        {"100", QDate(2026, 2, 25), QString(), "100", QDate(2026, 2, 25)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Amount);
        // Raised yields "(nic)" when nothing was thrown, which is how an accepted case is
        // recognised.
        EXPECT_EQ(Refused([&] { Repo->SetPayment(january, c.Day, M(c.Amount)); }),
                  c.Message.isEmpty() ? U("(nic)") : c.Message);
        EXPECT_EQ(At(1).PaidAmount, M(c.Paid));
        EXPECT_EQ(At(1).PaidDate, c.PaidDay);
    }
    EXPECT_EQ(Refused([&] { Repo->SetPayment(98765, QDate(2026, 2, 25), M("1")); }), U("Zaliczka nie istnieje."));
}

// Two stations hold the same advance, and one writes after the other has read it. Each write must
// change only the columns it is about: storing the whole record as it was read would wipe out what
// the other station had saved.
TEST_F(PitAdvanceApprovalTest, AWriteOfOneStationKeepsWhatAnotherSavedMeanwhile)
{
    AddMonths(1, 2);
    Repo->Calculate(OwnerId, 2026, 2);
    ApproveMonths({1});
    // The repository works through this connection's pointer, so the connection is declared first
    // and is destroyed last.
    const std::unique_ptr<TDbConnection> other = Db.OpenAnother();
    const std::unique_ptr<TPitAdvanceRepository> station = TPitAdvanceRepository::Create(other.get());
    const int february = At(2).Id;
    {
        // Another station records February's payment while this one approves it.
        TBetweenReadAndWrite between(Db.Connection(), "UPDATE zaliczka_pit SET stan",
                                     [&] { station->SetPayment(february, QDate(2026, 3, 18), M("1140")); });
        // By the time this approval's UPDATE starts, the advance has been read without a payment.
        // The other station then saves 1140, and both changes must be there afterwards.
        Repo->Approve(february, U("ksiegowa"));
        EXPECT_TRUE(between.Done());
    }
    EXPECT_EQ(At(2).State, pasApproved);
    EXPECT_EQ(At(2).PaidAmount, M("1140"));
    {
        // Another station undoes February's approval while this one corrects its payment.
        TBetweenReadAndWrite between(Db.Connection(), "UPDATE zaliczka_pit SET zaplacono", [&] {
            station->Unapprove(february, Admin());
        });
        // The payment changes from 1140 to 1000 while the approval is undone elsewhere. The older
        // state read by this station must not bring the approval back.
        Repo->SetPayment(february, QDate(2026, 3, 19), M("1000"));
        EXPECT_TRUE(between.Done());
    }
    EXPECT_EQ(At(2).State, pasCalculated);
    EXPECT_EQ(At(2).UnlockedBy, U("admin"));
    EXPECT_EQ(At(2).PaidAmount, M("1000"));
    // An undo that finds the approval already undone elsewhere says so.
    Repo->Approve(february, U("ksiegowa"));
    {
        TBetweenReadAndWrite between(Db.Connection(), "UPDATE zaliczka_pit SET stan",
                                     [&] { station->Unapprove(february, Admin("Druga korekta")); });
        // Here both stations change the same thing, so keeping both is impossible. The later undo
        // is refused, and the reason stored by the first one stays.
        EXPECT_EQ(Locked([&] { Repo->Unapprove(february, Admin()); }),
                  U("Zaliczkę za 02.2026 zmieniono na innym stanowisku - odśwież listę i powtórz."));
    }
    EXPECT_EQ(At(2).UnlockReason, U("Druga korekta"));
}

// A recalculation must not overwrite an advance approved while it runs. The first half shows
// SQLite's lock keeping the approval out; the second simulates a database that lets it in. The
// rate function serves as the hook, since the run calls it inside its transaction.
TEST_F(PitAdvanceApprovalTest, ARecalculationMeetingAnApprovalWritesNothing)
{
    AddMonths(1, 3);
    Repo->Calculate(OwnerId, 2026, 3);
    // Changes January's figures, so that the next run has something new to write.
    AddMonths(1, 1, "1000", "0");
    const QString before = TableText();
    const int february = At(2).Id;
    // On SQLite the run holds the write lock from its first read: another
    // station's approval waits for it, and fails when it waits too long.
    TDbOpenParams params;
    params.Database = Db.FilePath();
    // The second connection must join the existing file; a wrong path should fail instead of
    // creating an empty database.
    params.CreateIfMissing = false;
    // The approval is bound to time out while the run holds the lock, so a short wait keeps the
    // test quick.
    params.BusyTimeoutMs = 50;
    TDbConnection other;
    other.Open(params);
    const std::unique_ptr<TPitAdvanceRepository> station = TPitAdvanceRepository::Create(&other);
    bool tried = false;
    Repo->SetRateFunc([&](const QString&, const QDate&) -> Money {
        // The function may be called more than once, also outside the transaction. The approval is
        // tried on the first call inside it and not again.
        if (Db.Connection().InTransaction() && !tried) {
            tried = true;
            EXPECT_THROW(station->Approve(At(1).Id, U("ksiegowa")), EDatabaseError);
        }
        // A missing rate does not stop the run: the Calculate below is called without expecting an
        // exception.
        throw Exception(U("Brak wskaźnika"));
    });
    Repo->Calculate(OwnerId, 2026, 3);
    // Without this check the test would pass even if the function had not been called inside a
    // transaction.
    EXPECT_TRUE(tried);
    EXPECT_EQ(Shape(), U("1:m:c 2:m:c 3:m:c"));

    // Where the database lets an approval in between the read and the write
    // (a server that takes no lock on a read), the run refuses and writes nothing.
    AddMonths(1, 1, "1000", "0");
    // The first run has rewritten the table, so the second half needs a snapshot of its own.
    const QString beforeSecond = TableText();
    tried = false;
    Repo->SetRateFunc([&](const QString&, const QDate&) -> Money {
        if (Db.Connection().InTransaction() && !tried) {
            tried = true;
            // Runs on the run's own connection, because SQLite would keep any other one out, as
            // shown above. The row now differs from what the run read.
            Db.Connection().ExecDirect(U("UPDATE zaliczka_pit SET stan = 2 WHERE id = ") + QString::number(february));
        }
        throw Exception(U("Brak wskaźnika"));
    });
    EXPECT_EQ(Locked([&] { Repo->Calculate(OwnerId, 2026, 3); }),
              U("Zaliczkę za 02.2026 zmieniono na innym stanowisku - odśwież listę i powtórz."));
    // The simulated approval was made inside the run's transaction, so the rollback takes it back
    // as well and the table equals the snapshot in full.
    EXPECT_EQ(TableText(), beforeSecond);
    // Confirms that the first run did write, so the unchanged table after the second comes from
    // the refusal and not from a lack of anything to save.
    EXPECT_NE(TableText(), before);
}

} // namespace vendaro::test
