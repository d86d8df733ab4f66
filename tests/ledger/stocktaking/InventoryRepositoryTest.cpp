// Stocktaking sheets on a real SQLite file: reading back what was saved, the
// sheet's KPiR entry written, kept, moved and removed, the transition day and
// the revenue record, closed months, the count times and two stations.
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "support/Raised.h"
#include "tax/opening/OpeningBalanceRepository.h"

namespace vendaro::test {
namespace {

// Sheets are saved through the ledger repository and checked on three sides: the record handed
// back, the stored sheet with its lines, and the book entry found by the sheet's id as its source.
// Most tests build a two-line sheet, save a copy and go on with the returned one, since a later
// save is accepted only while its Version matches the stored one. The owner's tax form and the
// transition day decide whether a sheet has an entry at all. The clock is fixed, so time stamps
// are compared exactly, and the opening data come from a provider that has to be filled before the
// save that depends on it.
const char* const kChanged = "Spis z natury zmieniono na innym stanowisku - otwórz go ponownie.";
const char* const kGone = "Spis z natury nie istnieje - mógł zostać usunięty na innym stanowisku.";

class InventoryRepositoryTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        // The owner and the scale for both years are what makes a sheet produce a book entry. A
        // company without owners gets its sheet stored with no entry.
        OwnerId = AddOwner("Kowalski", QDate(), QDate());
        for (int year : {2024, 2025})
            SetPit(OwnerId, year, tfScale);
    }
    void TearDown() override
    {
        // The opening feed is registered outside the fixture, so a transition day left behind
        // would suppress entries in other tests.
        ClearProvider<LedgerOpeningFeedProvider>();
        TLedgerRepositoryFixture::TearDown();
    }

    TInventory NewSheet(const QDate& day, TInventoryReason reason = irMonthly)
    {
        TInventory s;
        s.InitNew(CompanyId, day, reason);
        // The outer spaces here and in the first line's name are trimmed on the way to the
        // database; the tests read the texts back without them.
        s.CompiledBy = U("  Jan Kowalski, Anna Nowak ");
        s.AppendItem(Line(iikGoods, " Mąka ", "100", "2.50"));
        // Lines are rounded one by one: 100 × 2.50 = 250.00 and 12.3456 × 0.99 = 12.222144, which
        // gives 12.22, so the plain sheet is worth 262.22.
        s.AppendItem(Line(iikMaterials, "Worki", "12.3456", "0.99"));
        return s;
    }
    static TInventoryItem Line(TInventoryItemKind kind, const char* name, const char* quantity, const char* price)
    {
        return InventoryLine(kind, name, quantity, price, "kg");
    }
    TInventory Saved(TInventory s)
    {
        // The copy receives the id, the version, the line ids and the time stamps. A test that
        // saves again has to continue with the returned sheet, or its version is out of date.
        Repo->SaveInventory(s, U("jnowak"));
        return s;
    }
    QString Refusal(TInventory s) { return Raised<ELedgerError>([&] { Repo->SaveInventory(s, U("jnowak")); }); }
    QString Locked(const std::function<void()>& work) { return Raised<ELedgerLocked>(work); }
    bool SheetEntry(const TInventory& s, TLedgerEntry& entry)
    {
        // Looks in the book alone, by source kind and sheet id, so it also finds the entry after
        // the sheet has moved to another year.
        return Repo->FindSourceEntry(CompanyId, lkBook, lsInventory, s.Id, entry);
    }
    QStringList BookOrder(int year)
    {
        QStringList texts;
        for (const TLedgerEntry& e : Repo->GetEntries(CompanyId, lkBook, year, 1, 12))
            texts << QString::number(e.OrdinalNo) + u' ' + e.DocumentNo;
        return texts;
    }
    void CloseJanuary(int year) { Repo->ClosePeriod(CompanyId, year, 1, U("jnowak")); }
    // The opening data of the tax area, as the ledger's registration hands them on.
    void UseOpeningStore(const QDate& transition)
    {
        TOpeningBalanceRepository store(&Db.Connection());
        store.CreateSchema();
        TOpeningBalance balance;
        balance.CompanyId = CompanyId;
        balance.TransitionDate = transition;
        store.Save(balance, U("jnowak"));
        auto feed = std::make_shared<TLedgerOpeningFeed>();
        // The feed opens a store on whichever connection it is given and answers with a null date
        // when the company has no opening balance.
        feed->TransitionDate = [](TDbConnection& connection, int companyId) {
            TOpeningBalance found;
            return TOpeningBalanceRepository(&connection).Find(companyId, found) ? found.TransitionDate : QDate();
        };
        FillProvider<LedgerOpeningFeedProvider>(std::shared_ptr<const TLedgerOpeningFeed>(std::move(feed)));
    }

    int OwnerId = 0;
};

TEST_F(InventoryRepositoryTest, ASavedSheetReadsBackWithItsLinesAndEntry)
{
    TInventory s = NewSheet(QDate(2025, 3, 31));
    s.Date = QDateTime(QDate(2025, 3, 31), QTime(15, 45)).date();
    s.Valuation = ivAcquisitionPrice;
    // The index is a percentage added to the unit price, which is rounded before the quantity is
    // applied: 2.50 × 1.055 = 2.6375 gives 2.64, and 0.99 × 1.055 = 1.04445 gives 1.04.
    s.IncidentalIndex = M("5.5");
    s.ValuationDate = QDate(2025, 4, 2);
    // Taken off the total as an amount, not as a percentage: 264.00 + 12.84 - 10 = 266.84.
    s.Reduction22p = M("10");
    s.Notes = U(" uwagi ");
    s.CountStart = QDateTime(QDate(2025, 3, 31), QTime(16, 30));
    s.CountEnd = QDateTime(QDate(2025, 3, 31), QTime(19, 5, 30));
    TInventoryItem foreign = Line(iikFinished, "Cudzy wyrób", "3", "0");
    foreign.Foreign = true;
    foreign.ForeignOwner = U(" Nowak ");
    foreign.ProductId = 44;
    // A negative warehouse id is not kept: the column holds NULL and the sheet reads back with 0.
    foreign.WarehouseId = -3;
    foreign.PurchasePrice = Money();
    s.AppendItem(foreign);
    s = Saved(s);
    EXPECT_GT(s.Id, 0);
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.CreatedBy, U("jnowak"));
    // This is the fixed clock's time, not the system's.
    EXPECT_EQ(s.CreatedAt, QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
    // A first save leaves the modification stamp empty; it appears with the second one.
    EXPECT_FALSE(s.ModifiedAt.isValid());

    TInventory read;
    ASSERT_TRUE(Repo->FindInventory(s.Id, read));
    EXPECT_EQ(read.CompanyId, CompanyId);
    EXPECT_EQ(read.Date, QDate(2025, 3, 31));
    EXPECT_EQ(read.Reason, irMonthly);
    EXPECT_EQ(read.Valuation, ivAcquisitionPrice);
    EXPECT_EQ(read.IncidentalIndex, M("5.5"));
    EXPECT_EQ(read.ValuationDate, QDate(2025, 4, 2));
    EXPECT_EQ(read.Reduction22p, M("10"));
    EXPECT_EQ(read.CompiledBy, U("Jan Kowalski, Anna Nowak"));
    EXPECT_EQ(read.Notes, U("uwagi"));
    EXPECT_EQ(read.CountStart, s.CountStart);
    EXPECT_EQ(read.CountEnd, s.CountEnd);
    EXPECT_EQ(read.Version, 1);
    ASSERT_EQ(read.ItemCount(), 3);
    EXPECT_EQ(read.Items[0].Name, U("Mąka"));
    EXPECT_EQ(read.Items[0].No, 1);
    // The save also writes the new line ids into the caller's record, so both sides agree.
    EXPECT_EQ(read.Items[0].Id, s.Items[0].Id);
    EXPECT_EQ(read.Items[1].Kind, iikMaterials);
    EXPECT_EQ(read.Items[1].Quantity, M("12.3456"));
    EXPECT_EQ(read.Items[2].No, 3);
    EXPECT_TRUE(read.Items[2].Foreign);
    EXPECT_EQ(read.Items[2].ForeignOwner, U("Nowak"));
    EXPECT_EQ(read.Items[2].ProductId, 44);
    EXPECT_EQ(read.Items[2].WarehouseId, 0);
    // 100 × 2.64 + 12.3456 × 1.04 (12.84) - 10
    EXPECT_EQ(read.NetValue(), M("266.84"));
    const QString where = QStringLiteral(" FROM spis_z_natury WHERE id = ") + QString::number(s.Id);
    // The total is stored in a column of its own and must equal the value computed from the lines.
    // Converting the text with M keeps the check independent of how the number is written.
    EXPECT_EQ(M(Value(Db.Connection(), QStringLiteral("SELECT wartosc") + where).toLatin1().constData()), M("266.84"));
    // Dates are stored as text with a full time part, midnight for a plain day.
    EXPECT_EQ(Value(Db.Connection(), QStringLiteral("SELECT data") + where), U("2025-03-31 00:00:00.000"));
    EXPECT_EQ(Value(Db.Connection(), QStringLiteral("SELECT spis_do") + where), U("2025-03-31 19:05:30.000"));
    EXPECT_EQ(Value(Db.Connection(), QStringLiteral("SELECT id_magazyn FROM spis_z_natury_pozycja WHERE lp = 3")),
              U("(null)"));

    TLedgerEntry entry;
    ASSERT_TRUE(SheetEntry(s, entry));
    EXPECT_EQ(entry.EventDate, QDate(2025, 3, 31));
    EXPECT_EQ(entry.Description, U("Spis z natury na 31.03.2025 (spis miesięczny)"));
    EXPECT_EQ(entry.Notes, U("Wartość spisu z natury: 266,84 zł."));
    EXPECT_EQ(entry.OrdinalNo, 1);
    EXPECT_EQ(entry.CreatedBy, U("jnowak"));
    EXPECT_FALSE(Repo->FindInventory(s.Id + 100, read));
    // A failed lookup also resets the record, which held the sheet read before. A caller does not
    // keep old data after a false result.
    EXPECT_EQ(read.Id, 0);
}

TEST_F(InventoryRepositoryTest, ListsAreNewestFirstWithLinesInTheirOrder)
{
    const TInventory a = Saved(NewSheet(QDate(2025, 1, 1), irYearStart));
    const TInventory b = Saved(NewSheet(QDate(2025, 6, 30)));
    // Same day as the first sheet but saved later. The list puts it ahead of that one, so sheets
    // of equal date go from the newest id down.
    const TInventory c = Saved(NewSheet(QDate(2025, 1, 1), irYearStart));
    const int other = AddLedgerCompany(Db.Connection(), "Nowak", "7740001454");
    TInventory foreign = NewSheet(QDate(2025, 2, 1));
    foreign.CompanyId = other;
    // A company without owners keeps no KPiR this year: the sheet is stored without an entry.
    Saved(foreign);

    const TInventoryArray list = Repo->GetInventories(CompanyId);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Id, b.Id);
    EXPECT_EQ(list[1].Id, c.Id);
    EXPECT_EQ(list[2].Id, a.Id);
    // Two lines in each sheet, in their own order, show that the lines are handed to the right
    // sheets when several are read together.
    for (const TInventory& s : list) {
        ASSERT_EQ(s.ItemCount(), 2);
        EXPECT_EQ(s.Items[0].Name, U("Mąka"));
        EXPECT_EQ(s.Items[1].Name, U("Worki"));
    }
    EXPECT_EQ(Repo->GetInventories(other).size(), 1);
    EXPECT_TRUE(Repo->GetInventories(other + 1).isEmpty());

    // A code outside the list fails the whole read.
    Db.Connection().ExecDirect(QStringLiteral("UPDATE spis_z_natury SET przyczyna = 12 WHERE id = ") + QString::number(a.Id));
    EXPECT_EQ(Raised<EInventoryError>([&] { Repo->GetInventories(CompanyId); }),
              U("Nieznana przyczyna spisu z natury: 12."));
    // All reasons are made valid again first, since otherwise the read would still fail on the
    // reason and never show the error for the line kind.
    Db.Connection().ExecDirect(QStringLiteral("UPDATE spis_z_natury SET przyczyna = 1"));
    Db.Connection().ExecDirect(QStringLiteral("UPDATE spis_z_natury_pozycja SET rodzaj = 0"));
    EXPECT_EQ(Raised<EInventoryError>([&] { Repo->GetInventories(CompanyId); }),
              U("Nieznany rodzaj składnika spisu: 0."));
}

TEST_F(InventoryRepositoryTest, RefusalsOfTheSave)
{
    TInventory invalid = NewSheet(QDate(2025, 12, 30), irYearEnd);
    EXPECT_EQ(Refusal(invalid), U("Spis na koniec roku sporządza się na 31 grudnia."));
    TInventory noCompany = NewSheet(QDate(2025, 3, 1));
    noCompany.CompanyId = 999;
    EXPECT_EQ(Refusal(noCompany), U("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
    TInventory line = NewSheet(QDate(2025, 3, 1));
    // A unit made of spaces counts as missing. The message numbers lines from 1, so index 1 is
    // reported as position 2.
    line.Items[1].UnitName = U(" ");
    EXPECT_EQ(Refusal(line), U("Pozycja 2: podaj jednostkę miary."));
    TInventory missing = NewSheet(QDate(2025, 3, 1));
    // An id that no row has is refused; the save does not fall back to inserting a new sheet.
    missing.Id = 555;
    EXPECT_EQ(Refusal(missing), U(kGone));
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 0);
    // No refusal leaves half of the work behind, neither a sheet nor its entry.
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("ksiega_zapis")), 0);
}

TEST_F(InventoryRepositoryTest, TheEntryStaysMovesWithTheYearAndGoesWithTheSheet)
{
    Insert(Entry(lkBook, QDate(2025, 5, 10), "FV 1"));
    Insert(Entry(lkBook, QDate(2024, 12, 5), "FV 2"));
    // Rows put in with Insert bypass the numbering, so both years are numbered here before the
    // sheet joins them.
    Repo->RenumberEntries(CompanyId, lkBook, 2024);
    Repo->RenumberEntries(CompanyId, lkBook, 2025);
    TInventory s = Saved(NewSheet(QDate(2025, 3, 31)));
    TLedgerEntry first;
    ASSERT_TRUE(SheetEntry(s, first));
    // The sheet of 31 March goes before the invoice of 10 May and pushes it from 1 to 2.
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 Spis z natury"), U("2 FV 1")}));

    // Changed in its year: the same entry, new lines.
    Clock::SetFixed(QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
    const int oldLine = s.Items[0].Id;
    s.Items[0].Quantity = M("200");
    s = Saved(s);
    EXPECT_EQ(s.Version, 2);
    EXPECT_EQ(s.ModifiedBy, U("jnowak"));
    EXPECT_EQ(s.ModifiedAt, QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
    EXPECT_EQ(s.CreatedAt, QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
    // A save replaces the lines instead of updating them, so line ids do not survive it and must
    // not be kept as references. The count of 2 below shows that the old rows are gone.
    EXPECT_NE(s.Items[0].Id, oldLine);
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury_pozycja")), 2);
    TLedgerEntry second;
    ASSERT_TRUE(SheetEntry(s, second));
    // The entry, unlike the lines, is updated in place and keeps its id and creation stamp.
    EXPECT_EQ(second.Id, first.Id);
    EXPECT_EQ(second.CreatedAt, first.CreatedAt);
    EXPECT_EQ(second.ModifiedBy, U("jnowak"));
    // 200 × 2.50 = 500.00, plus the unchanged 12.22 of the second line.
    EXPECT_EQ(second.Notes, U("Wartość spisu z natury: 512,22 zł."));

    // Moved to the end of 2024: both years numbered again.
    s.Date = QDate(2024, 12, 31);
    // The reason has to change together with the date, because a year-end sheet is accepted for 31
    // December alone.
    s.Reason = irYearEnd;
    s.ValuationDate = QDate();
    s = Saved(s);
    TLedgerEntry moved;
    ASSERT_TRUE(SheetEntry(s, moved));
    // Even a move to another year keeps the same entry row; its year and number change.
    EXPECT_EQ(moved.Id, first.Id);
    EXPECT_EQ(moved.Year, 2024);
    EXPECT_EQ(BookOrder(2024), (QStringList{U("1 FV 2"), U("2 Spis z natury")}));
    EXPECT_EQ(BookOrder(2025), (QStringList{U("1 FV 1")}));

    Repo->DeleteInventory(s.Id);
    EXPECT_FALSE(SheetEntry(s, moved));
    EXPECT_EQ(BookOrder(2024), (QStringList{U("1 FV 2")}));
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 0);
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury_pozycja")), 0);
    Repo->DeleteInventory(s.Id); // gone: nothing happens
}

TEST_F(InventoryRepositoryTest, NoEntryBeforeTheTransitionDayOrInARevenueRecordYear)
{
    // The transition day itself already counts: the sheet of 31 March has no entry, the one of 1
    // April has.
    UseOpeningStore(QDate(2025, 4, 1));
    const TInventory before = Saved(NewSheet(QDate(2025, 3, 31)));
    const TInventory after = Saved(NewSheet(QDate(2025, 4, 1)));
    TLedgerEntry entry;
    EXPECT_FALSE(SheetEntry(before, entry));
    EXPECT_TRUE(SheetEntry(after, entry));

    SetPit(OwnerId, 2026, tfLumpSum, "8.5");
    TInventory lumpSum = Saved(NewSheet(QDate(2026, 1, 1), irYearStart));
    EXPECT_FALSE(SheetEntry(lumpSum, entry));
    // A lump-sum year gives the sheet no entry in the revenue record either.
    EXPECT_FALSE(Repo->FindSourceEntry(CompanyId, lkRevenueRecord, lsInventory, lumpSum.Id, entry));

    // A sheet moved where it makes no entry takes its old entry with it.
    TInventory moving = after;
    moving.Date = QDate(2026, 2, 1);
    moving.ValuationDate = QDate();
    Saved(moving);
    EXPECT_FALSE(SheetEntry(after, entry));
    // Nothing is left in total: two sheets never had an entry, and the third lost its own in the
    // move.
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("ksiega_zapis")), 0);
}

TEST_F(InventoryRepositoryTest, AClosedMonthBlocksSaveMoveAndDeleteButNotTheCountTimes)
{
    TInventory s = Saved(NewSheet(QDate(2025, 1, 1), irYearStart));
    TLedgerEntry before;
    ASSERT_TRUE(SheetEntry(s, before));
    CloseJanuary(2025);
    const QString closed = U("Miesiąc 01/2025 jest zamknięty - zmianę może wprowadzić administrator po otwarciu "
                             "miesiąca (z podaniem powodu).");

    // The attempts start from copies of s, whose version 1 stays current because the refused saves
    // change nothing. The month is therefore the sole reason for the refusal.
    TInventory changed = s;
    changed.Notes = U("zmiana");
    EXPECT_EQ(Locked([&] { Repo->SaveInventory(changed, U("jnowak")); }), closed);
    TInventory moved = s;
    // February is open, so it is the stored January date that blocks the move.
    moved.Date = QDate(2025, 2, 3);
    moved.Reason = irMonthly;
    moved.ValuationDate = QDate();
    EXPECT_EQ(Locked([&] { Repo->SaveInventory(moved, U("jnowak")); }), closed);
    TInventory fresh = NewSheet(QDate(2025, 1, 20));
    EXPECT_EQ(Locked([&] { Repo->SaveInventory(fresh, U("jnowak")); }), closed);
    // A refused new sheet does not receive an id, so the caller can still save it as new.
    EXPECT_EQ(fresh.Id, 0);
    EXPECT_EQ(Locked([&] { Repo->DeleteInventory(s.Id); }), closed);
    TInventory unchanged;
    ASSERT_TRUE(Repo->FindInventory(s.Id, unchanged));
    EXPECT_EQ(unchanged.Date, QDate(2025, 1, 1));
    EXPECT_EQ(unchanged.Version, 1);
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 1);

    Clock::SetFixed(QDateTime(QDate(2025, 2, 5), QTime(7, 0)));
    TInventory times = s;
    times.CountStart = QDateTime(QDate(2025, 1, 1), QTime(8, 0));
    times.CountEnd = QDateTime(QDate(2025, 1, 1), QTime(12, 30));
    // Count times have their own method, which works in a closed month. It still raises the
    // version and records who changed the sheet and when.
    Repo->SaveInventoryCountTimes(times, U("anowak"));
    EXPECT_EQ(times.Version, 2);
    EXPECT_EQ(times.CountEnd, QDateTime(QDate(2025, 1, 1), QTime(12, 30)));
    EXPECT_EQ(times.ModifiedBy, U("anowak"));
    EXPECT_EQ(times.ModifiedAt, QDateTime(QDate(2025, 2, 5), QTime(7, 0)));
    EXPECT_EQ(times.ItemCount(), 2);
    TLedgerEntry after;
    ASSERT_TRUE(SheetEntry(s, after));
    EXPECT_EQ(after.ModifiedAt, before.ModifiedAt);
    // The entry's stamp and hash stay as they were: count times do not reach the book, which is
    // why the closed month does not block them.
    EXPECT_EQ(after.SourceHash, before.SourceHash);

    TInventory stale = s; // still version 1
    stale.CountStart = QDateTime();
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->SaveInventoryCountTimes(stale, U("jnowak")); }), U(kChanged));
    // January is opened first, so the refusal that follows is about the old version and not about
    // the month.
    Repo->ReopenPeriod(CompanyId, 2025, 1, TTaxSettingsUnlock{U("admin"), true, U("korekta spisu")});
    EXPECT_EQ(Refusal(stale), U(kChanged));
    TInventory wrongTimes = times;
    // The copy holds the current version 2, so the times themselves are refused: the end becomes
    // 07:59 against a start at 08:00.
    wrongTimes.CountEnd = wrongTimes.CountStart.addSecs(-60);
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->SaveInventoryCountTimes(wrongTimes, U("jnowak")); }),
              U("Koniec spisu jest wcześniejszy niż jego początek."));
    // With the start in 1999 the end is later again, so the order is right and the check of the
    // date itself answers.
    wrongTimes.CountStart = QDateTime(QDate(1999, 5, 1), QTime(8, 0));
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->SaveInventoryCountTimes(wrongTimes, U("jnowak")); }),
              U("Początek albo koniec spisu ma nieprawidłową datę."));
    // An otherwise empty sheet is enough here: the missing row is reported before anything else
    // about it.
    TInventory nowhere;
    nowhere.Id = 999;
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->SaveInventoryCountTimes(nowhere, U("jnowak")); }), U(kGone));
}

TEST_F(InventoryRepositoryTest, TwoStationsSavingOneSheet)
{
    const TInventory s = Saved(NewSheet(QDate(2025, 3, 31)));
    auto other = Db.OpenAnother();
    // The second repository has its own connection to the same file, so the two see each other's
    // work through stored data alone.
    auto otherRepo = TLedgerRepository::Create(other.get());

    TInventory mine;
    TInventory theirs;
    ASSERT_TRUE(Repo->FindInventory(s.Id, mine));
    ASSERT_TRUE(otherRepo->FindInventory(s.Id, theirs));
    theirs.Notes = U("druga stacja");
    // Both stations read version 1. This save makes it 2, and the other station's save, still
    // carrying 1, is refused without overwriting the notes.
    otherRepo->SaveInventory(theirs, U("anowak"));
    mine.Notes = U("pierwsza stacja");
    EXPECT_EQ(Refusal(mine), U(kChanged));
    TInventory stored;
    Repo->FindInventory(s.Id, stored);
    EXPECT_EQ(stored.Notes, U("druga stacja"));
    EXPECT_EQ(stored.Version, 2);

    // A delete takes no version and wins over an edit.
    ASSERT_TRUE(Repo->FindInventory(s.Id, mine));
    otherRepo->DeleteInventory(s.Id);
    EXPECT_EQ(Refusal(mine), U(kGone));
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 0);
    // The delete took the entry along, and the refused edit did not bring it back.
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("ksiega_zapis")), 0);
}

} // namespace
} // namespace vendaro::test
