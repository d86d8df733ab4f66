// Cost accruals on a real SQLite file: stored and read back, the refusals of
// the year's records and method, the closed December and January, and the
// two entries removed with an accrual.
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "support/Raised.h"

namespace vendaro::test {
namespace {

// Works on one owner whose PIT settings decide whether an accrual may be saved. The helpers build
// an accrual, catch the refusal of a save, and add by hand the two ledger entries that belong to
// an accrual, so a test can check what a delete takes with it.
class CostAccrualRepositoryTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the owner and the settings are stored through the Repo and
        // CompanyId it provides.
        TLedgerRepositoryFixture::SetUp();
        OwnerId = AddOwner("Kowalski", QDate(), QDate());
        // Both years start on the scale with the accrual method. The saves for 2024 depend on
        // this, and Refusals replaces the settings of 2025.
        for (int year : {2024, 2025})
            SetMethod(year, tfScale, cmAccrual);
    }
    // Replaces the owner's settings for the year when they exist and adds them otherwise, so a
    // test can call it again for a year that SetUp has already filled.
    void SetMethod(int year, TTaxForm form, TCostMethod method)
    {
        TPitSettings s = NewPitSettings(CompanyId, OwnerId, year);
        s.TaxForm = form;
        s.CostMethod = method;
        // A rate goes with the lump sum form; the other forms get zero.
        s.LumpSumRate = form == tfLumpSum ? M("8.5") : Money();
        s.FirstRevenueDate = QDate(year, 1, 2);
        TPitSettings old;
        // FindPit may answer with the settings of another year, hence the comparison. Taking over
        // that id would make the save overwrite the other year instead of adding this one.
        if (Repo->TaxSettings().FindPit(OwnerId, year, old) && old.Year == year)
            s.Id = old.Id;
        Repo->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    }
    // The spaces around the texts are deliberate: the tests expect them trimmed in the stored
    // contractor and in the log line.
    TCostAccrual Accrual(int year = 2024)
    {
        TCostAccrual a;
        a.CompanyId = CompanyId;
        a.Year = year;
        a.DocumentNo = U(" FV 12/2024 ");
        a.Contractor = U(" Ubezpieczenia SA ");
        a.Description = U(" Polisa OC ");
        a.Amount = M("1000");
        return a;
    }
    // Takes a copy, so what the save writes into the accrual, such as its id, does not reach the
    // caller. The result is the message of the error raised.
    QString Refusal(TCostAccrual a) { return Raised<ELedgerError>([&] { Repo->SaveCostAccrual(a, U("jnowak")); }); }
    // Adds the entry of one side: 0 is 31 December of the accrual's year, 1 is 1 January of the
    // next. A deferred 1000 becomes -1000 on side 0 and +1000 on side 1. The accrual must be saved
    // before, because its id is part of the entry's key.
    TLedgerEntry SideEntry(const TCostAccrual& a, int side)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, a.DateAt(side));
        e.DocumentNo = U("RK/2024");
        e.Description = a.Text();
        e.OtherCosts = M("1000") * a.SignAt(side);
        e.Source = lsCostAccrual;
        // Two keys per accrual, with no overlap between accruals: id 7 gives 14 and 15, id 8 gives
        // 16 and 17.
        e.SourceId = a.Id * 2 + side;
        Insert(e);
        return e;
    }

    int OwnerId = 0;
};

TEST_F(CostAccrualRepositoryTest, SavedAndReadBack)
{
    EXPECT_TRUE(Repo->GetCostAccruals(CompanyId, 2024).isEmpty());
    TCostAccrual a = Accrual();
    a.PeriodTo = QDate(); // no period: no period amount is kept
    a.PeriodAmount = M("5000");
    // Made before the save, because it remembers the length of the log file and later returns just
    // what was added after that point.
    const TLedgerLogTail log;
    Repo->SaveCostAccrual(a, U("jnowak"));
    EXPECT_GT(a.Id, 0);
    EXPECT_EQ(a.CreatedBy, U("jnowak"));
    EXPECT_EQ(a.PeriodAmount, Money());
    EXPECT_TRUE(log.Text().contains(U("KPiR firmy ") + QString::number(CompanyId)
                                    + U(": rozliczenie kosztu na koniec 2024 - FV 12/2024 - Polisa OC, 1 000,00 zł "
                                        "(jnowak).")))
        << log.Text().toStdString();

    TCostAccrual read;
    ASSERT_TRUE(Repo->FindCostAccrual(a.Id, read));
    EXPECT_EQ(read.Contractor, U("Ubezpieczenia SA"));
    EXPECT_EQ(read.Kind, cakDefer);
    EXPECT_EQ(read.Column, cacOther);
    EXPECT_EQ(read.Amount, M("1000"));
    EXPECT_FALSE(read.PeriodFrom.isValid());
    // The column is stored as its number in the book, 15 for cacOther. The query needs no
    // condition while the table holds a single row.
    EXPECT_EQ(Value(Db.Connection(), QStringLiteral("SELECT kolumna FROM koszt_rozliczenie")), U("15"));

    Clock::SetFixed(QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
    read.Kind = cakDefer;
    read.Column = cacSalaries;
    // The period has days on both sides of 31 December 2024 and its amount, 1200, is not below the
    // accrued 1000, so the checks let it through.
    read.PeriodFrom = QDate(2024, 10, 1);
    read.PeriodTo = QDate(2025, 9, 30);
    read.PeriodAmount = M("1200");
    read.CompanyId = CompanyId;
    Repo->SaveCostAccrual(read, U("anowak"));
    // A second save keeps the first author and records the new user as the one who changed the
    // row.
    EXPECT_EQ(read.CreatedBy, U("jnowak"));
    EXPECT_EQ(read.ModifiedBy, U("anowak"));
    const TCostAccrualArray list = Repo->GetCostAccruals(CompanyId, 2024);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Column, cacSalaries);
    EXPECT_EQ(list[0].PeriodTo, QDate(2025, 9, 30));
    EXPECT_EQ(list[0].PeriodAmount, M("1200"));
    // Accruals are listed by their own year. A period that runs into 2025 does not bring this one
    // into the list of 2025.
    EXPECT_TRUE(Repo->GetCostAccruals(CompanyId, 2025).isEmpty());
}

TEST_F(CostAccrualRepositoryTest, Refusals)
{
    TCostAccrual invalid = Accrual();
    invalid.Amount = Money();
    EXPECT_EQ(Refusal(invalid), U("Podaj kwotę rozliczenia większą od zera."));
    TCostAccrual missing = Accrual();
    // An id that no row has is refused; the save does not fall back to adding a new row.
    missing.Id = 77;
    EXPECT_EQ(Refusal(missing), U("Rozliczenie kosztu nie istnieje - odśwież listę."));

    SetMethod(2025, tfScale, cmSimplified);
    EXPECT_EQ(Refusal(Accrual(2025)),
              U("W ustawieniach PIT roku 2025 jest metoda uproszczona (art. 22 ust. 6b) - rozliczenie kosztów na "
                "przełomie roku dotyczy metody memoriałowej. Zmień metodę w kartotece właściciela."));
    // The method is the accrual one again, so this refusal comes from the tax form alone.
    SetMethod(2025, tfLumpSum, cmAccrual);
    EXPECT_EQ(Refusal(Accrual(2025)),
              U("W 2025 firma prowadzi ewidencję przychodów - rozliczenie kosztów dotyczy KPiR."));
    // One simplified owner of two refuses.
    const int second = AddOwner("Nowak", QDate(), QDate());
    // Written out here because SetMethod works on OwnerId, and the first owner has to keep the
    // accrual method for 2024.
    TPitSettings s = NewPitSettings(CompanyId, second, 2024);
    s.TaxForm = tfScale;
    s.CostMethod = cmSimplified;
    s.FirstRevenueDate = QDate(2024, 1, 2);
    Repo->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2024, 1, 10), QTime(9, 0))));
    EXPECT_TRUE(Refusal(Accrual(2024)).startsWith(U("W ustawieniach PIT roku 2024 jest metoda uproszczona")));
    // None of the refused saves may leave a row behind.
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("koszt_rozliczenie")), 0);
}

TEST_F(CostAccrualRepositoryTest, ClosedMonthsAndTheTwoEntries)
{
    TCostAccrual a = Accrual();
    Repo->SaveCostAccrual(a, U("jnowak"));
    SideEntry(a, 0);
    SideEntry(a, 1);
    // An ordinary entry in the same month as the accrual's second side. It has to survive the
    // delete and move up to number 1.
    Insert(Entry(lkBook, QDate(2025, 1, 5), "FV 1/2025"));
    Repo->RenumberEntries(CompanyId, lkBook, 2025);

    // January of the next year closed: neither a change nor a delete.
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));
    // The accrual belongs to 2024, yet its second side falls on 1 January 2025, so closing that
    // month is enough to lock it.
    TCostAccrual changed = a;
    changed.Amount = M("900");
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->SaveCostAccrual(changed, U("jnowak")); }),
              U("Miesiąc 01/2025 jest zamknięty - zmianę może wprowadzić administrator po otwarciu miesiąca (z "
                "podaniem powodu)."));
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Repo->DeleteCostAccrual(a.Id); }),
              U("Miesiąc 01/2025 jest zamknięty - zmianę może wprowadzić administrator po otwarciu miesiąca (z "
                "podaniem powodu)."));
    // Read again from the database to show that the refused change to 900 was not written.
    TCostAccrual read;
    ASSERT_TRUE(Repo->FindCostAccrual(a.Id, read));
    EXPECT_EQ(read.Amount, M("1000"));

    // The unlock carries the user, the administrator's flag and the reason that the refusal above
    // asks for. Without reopening the month the delete would be refused again.
    Repo->ReopenPeriod(CompanyId, 2025, 1, TTaxSettingsUnlock{U("admin"), true, U("korekta")});
    const TLedgerLogTail log;
    Repo->DeleteCostAccrual(a.Id);
    EXPECT_TRUE(log.Text().contains(U(": usunięto rozliczenie kosztu na koniec 2024 - FV 12/2024 - Polisa OC.")));
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("koszt_rozliczenie")), 0);
    TLedgerEntry gone;
    // Both sides must be gone, looked up by the same keys that SideEntry gave them.
    EXPECT_FALSE(Repo->FindSourceEntry(CompanyId, lkBook, lsCostAccrual, a.Id * 2, gone));
    EXPECT_FALSE(Repo->FindSourceEntry(CompanyId, lkBook, lsCostAccrual, a.Id * 2 + 1, gone));
    const TLedgerEntryArray january = Repo->GetEntries(CompanyId, lkBook, 2025, 1, 1);
    ASSERT_EQ(january.size(), 1);
    // Number 1 shows that the year is numbered anew after the delete, with no gap left by the
    // removed entry of 1 January.
    EXPECT_EQ(january[0].OrdinalNo, 1);
    // Deleting the same accrual twice is an error, not a silent success.
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->DeleteCostAccrual(a.Id); }),
              U("Rozliczenie kosztu nie istnieje - odśwież listę."));
}

} // namespace
} // namespace vendaro::test
