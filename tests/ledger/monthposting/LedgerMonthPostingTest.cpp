// The month posting on a real SQLite file with the later modules' documents
// held in memory: runs that write nothing the second time, changed, deleted and
// moved documents, closed months, owners' ZUS, depreciation, the re-posting of
// the year end and two connections posting one month.
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "support/FakeLedgerFeeds.h"
#include "support/Raised.h"

#include <thread>

namespace vendaro::test {
namespace {

// Gives each test one owner on the tax scale, a fixed day and an empty set of documents. A test
// changes Feeds between runs and then reads the counts, the remarks and the stored entries.
class LedgerMonthPostingTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        OwnerId = AddOwner("Kowalski", QDate(), QDate());
        // Both years need settings because the accrual test posts December 2024 as well as January
        // 2025.
        for (int year : {2024, 2025})
            SetPit(OwnerId, year, tfScale);
        // Replaces the clock for the repository; the entries get this day as their date of entry,
        // and the accrual test sets days of its own.
        Repo->SetToday(QDate(2025, 4, 10));
    }
    // Appends a report and returns a reference into the list. Adding another report may move the
    // list's items, so do not keep the reference past the next call.
    TLedgerFiscalReport& Report(int id, const QDate& day, const char* net)
    {
        TLedgerFiscalReport report;
        report.Id = id;
        report.ReportNo = QString::number(id);
        report.DeviceNo = U("ABC123");
        report.SaleDate = day;
        report.NetTotal = M(net);
        // The gross is the net with 23% on top, so 100 becomes 123. Tests that change NetTotal
        // later leave the gross as it was.
        report.GrossTotal = M(net) * 123 / 100;
        auto& list = Feeds.FiscalReports[CompanyId];
        list << report;
        return list.last();
    }
    TLedgerPostResult Post(int month, int year = 2025) { return Repo->Post(CompanyId, year, month, U("jnowak")); }
    // Reads one column of the entry made from a report, as text. The source is part of the
    // condition because ids of other kinds of documents may be the same. The column name goes
    // straight into the query.
    QString EntryOf(int reportId, const char* column)
    {
        return Value(Db.Connection(), U("SELECT %1 FROM ksiega_zapis WHERE zrodlo = %2 AND id_zrodla = %3")
                                          .arg(QString::fromLatin1(column))
                                          .arg(LedgerSourceCode(lsFiscalReport))
                                          .arg(reportId));
    }
    // Closes January up to the given month of 2025, in order.
    void CloseMonths(int lastMonth)
    {
        for (int month = 1; month <= lastMonth; ++month)
            Repo->ClosePeriod(CompanyId, 2025, month, U("jnowak"));
    }

    // The documents the runs read. A change made here reaches the book with the next Post.
    TFakeLedgerFeeds Feeds;
    int OwnerId = 0;
};

TEST_F(LedgerMonthPostingTest, ASecondRunWritesNothingAndChangesUpdateInPlace)
{
    Report(1, QDate(2025, 3, 3), "100");
    Report(2, QDate(2025, 3, 5), "200");
    Report(3, QDate(2025, 3, 9), "300");
    TLedgerPostResult first = Post(3);
    // The summary is one line of counts, followed by the remarks when there are any. This company
    // has no VAT settings, so each full summary here would end with that remark.
    EXPECT_EQ(first.Summary(), U("Zapisy: nowe 3, odświeżone 0, usunięte 0, bez zmian 0.\r\nUwagi:\r\n- Firma nie ma "
                                 "ustawień VAT - przychody i koszty ujęto w kwotach netto (jak czynny podatnik VAT)."));
    // Besides the entries, a run stamps the month with the user who posted it.
    EXPECT_EQ(Value(Db.Connection(), U("SELECT ksiegowal FROM ksiega_okres WHERE rok = 2025 AND miesiac = 3")),
              U("jnowak"));
    // Summary is put together from the current fields, so clearing the warnings leaves just the
    // line of counts to compare.
    first.Warnings.clear();
    EXPECT_EQ(first.Summary(), U("Zapisy: nowe 3, odświeżone 0, usunięte 0, bez zmian 0."));

    TLedgerPostResult second = Post(3);
    second.Warnings.clear();
    EXPECT_EQ(second.Summary(), U("Zapisy: nowe 0, odświeżone 0, usunięte 0, bez zmian 3."));

    // A changed document: same id and number.
    const QString id = EntryOf(2, "id");
    // The id and the number are read before the change, so the checks below can tell an update in
    // place from a removal followed by a new insert.
    const QString lp = EntryOf(2, "lp");
    // Index 1 is report 2. Its net goes from 200 to 250 and the two other reports stay, hence one
    // updated and two unchanged.
    Feeds.FiscalReports[CompanyId][1].NetTotal = M("250");
    const TLedgerPostResult changed = Post(3);
    EXPECT_EQ(changed.Updated, 1);
    EXPECT_EQ(changed.Unchanged, 2);
    EXPECT_EQ(EntryOf(2, "id"), id);
    EXPECT_EQ(EntryOf(2, "lp"), lp);
    EXPECT_EQ(EntryOf(2, "sprzedaz"), U("250"));

    // A deleted document: removed with its warning, the later entry takes its number.
    Feeds.FiscalReports[CompanyId].removeAt(1);
    const TLedgerPostResult removed = Post(3);
    EXPECT_EQ(removed.Removed, 1);
    EXPECT_TRUE(removed.Warnings.contains(
        U("Usunięto zapis RF 2 ABC123 (Raport kasowy) - dokument nie należy już do miesiąca albo go usunięto.")))
        << removed.Warnings.join(U("|")).toStdString();
    // Report 3 had number 3 and moves to 2, so a removal leaves no gap.
    EXPECT_EQ(EntryOf(3, "lp"), U("2"));
}

// The numbering made with the new entries before their insert is the year's
// whole renumbering: renumbering the year afterwards changes no number.
TEST_F(LedgerMonthPostingTest, NewEntriesAreNumberedAsARenumberingOfTheYearWould)
{
    // The reports are not added in the order of their days: report 3 of 5 March comes after report
    // 2 of 20 March.
    Report(1, QDate(2025, 2, 10), "100");
    Report(2, QDate(2025, 3, 20), "200");
    Report(3, QDate(2025, 3, 5), "300");
    Report(4, QDate(2025, 4, 2), "400");
    ASSERT_EQ(Post(2).Created, 1);
    // April is posted before March on purpose. Its entry already has a number when the March
    // entries arrive, so they have to be put in front of it.
    ASSERT_EQ(Post(4).Created, 1);
    ASSERT_EQ(Post(3).Created, 2);
    // New documents on days before, between and after the stored ones, one removed,
    // one moved in from February.
    Report(5, QDate(2025, 3, 1), "500");
    Report(6, QDate(2025, 3, 12), "600");
    // Of the new days, 1 March lies before the stored entries of the month and 31 March after
    // them. Report 8 shares 20 March with the stored report 2, which tests the order within a day.
    Report(7, QDate(2025, 3, 31), "700");
    Report(8, QDate(2025, 3, 20), "800");
    // Index 2 is report 3, whose stored entry this run must remove.
    Feeds.FiscalReports[CompanyId].removeAt(2);
    // Report 1 moves from 10 February to 12 March, the day of the new report 6. Being stored
    // already, it has to come before 6.
    Feeds.FiscalReports[CompanyId][0].SaleDate = QDate(2025, 3, 12);
    const TLedgerPostResult result = Post(3);
    // The four created are reports 5 to 8, the updated one is report 1 coming from February and
    // the removed one is report 3. Report 2 is not touched, though its number changes.
    EXPECT_EQ(result.Created, 4);
    EXPECT_EQ(result.Updated, 1);
    EXPECT_EQ(result.Removed, 1);
    // Gives pairs of report and number in the order of the numbers. By day that is 5 on 1 March, 1
    // and 6 on the 12th, 2 and 8 on the 20th, 7 on the 31st and 4 in April.
    const QString numbers = U("SELECT group_concat(z.id_zrodla || ':' || z.lp, ',') FROM (SELECT id_zrodla, lp FROM "
                              "ksiega_zapis ORDER BY lp) z");
    // Book order: by day, the stored entries of a day before the new ones, April's after March.
    EXPECT_EQ(Value(Db.Connection(), numbers), U("5:1,1:2,6:3,2:4,8:5,7:6,4:7"));
    // The full renumbering serves as the reference: the same text before and after it shows that
    // the run had already reached that result.
    Repo->RenumberEntries(CompanyId, lkBook, 2025);
    EXPECT_EQ(Value(Db.Connection(), numbers), U("5:1,1:2,6:3,2:4,8:5,7:6,4:7"));
}

// A run that writes nothing still leaves the year numbered in book order,
// the posted month's entries and those of the months around it alike, after
// the closed months' numbers.
TEST_F(LedgerMonthPostingTest, AnUnchangedRunLeavesTheYearNumberedInBookOrder)
{
    Report(1, QDate(2025, 1, 10), "100");
    Report(2, QDate(2025, 3, 20), "200");
    Report(3, QDate(2025, 3, 5), "300");
    Report(4, QDate(2025, 4, 2), "400");
    for (int month : {1, 3, 4})
        ASSERT_GE(Post(month).Created, 1);
    // January is closed after its posting, so its entry exists and its number may no longer
    // change.
    CloseMonths(1);
    // Ordered by report, not by number, so each report keeps its place in the text and a change of
    // its number is easy to see.
    const QString numbers = U("SELECT group_concat(z.id_zrodla || ':' || z.lp, ',') FROM (SELECT id_zrodla, lp FROM "
                              "ksiega_zapis ORDER BY id_zrodla) z");
    // Report 3 of 5 March comes before report 2 of 20 March, hence the numbers 2 and 3.
    ASSERT_EQ(Value(Db.Connection(), numbers), U("1:1,2:3,3:2,4:4"));
    // Numbers out of order, as a change elsewhere that did not renumber would leave them.
    Db.Connection().ExecDirect(U("UPDATE ksiega_zapis SET lp = 9 - lp WHERE miesiac > 1"));
    // The closed January gets 7 and keeps it, so the open months must go on from 8: report 3 gets
    // 8, report 2 gets 9 and April's report 4 gets 10. The statement above had turned their order
    // round to 6, 7 and 5.
    Db.Connection().ExecDirect(U("UPDATE ksiega_zapis SET lp = 7 WHERE miesiac = 1"));
    const TLedgerPostResult result = Post(3);
    EXPECT_EQ(result.Unchanged, 2);
    // Putting the numbers right does not count as a change to the entries, so the run still
    // reports that it wrote nothing.
    EXPECT_EQ(result.Created + result.Updated + result.Removed, 0);
    EXPECT_EQ(Value(Db.Connection(), numbers), U("1:7,2:9,3:8,4:10"));
}

TEST_F(LedgerMonthPostingTest, AnEntryMovesFromAnOpenMonthAndStaysInAClosedOne)
{
    Report(1, QDate(2025, 2, 27), "100");
    EXPECT_EQ(Post(2).Created, 1);
    Feeds.FiscalReports[CompanyId][0].SaleDate = QDate(2025, 3, 2);
    // The February run no longer finds it in February, but it is not yet anybody else's.
    {
        // The two rows are steps on one entry and depend on their order: first the open February
        // lets it go to March, then a closed February must hold it.
        const auto table = {std::pair{false, U("Raport kasowy RF 1 ABC123 przeniesiony z 02/2025.")},
                            std::pair{true, U("Raport kasowy RF 1 ABC123 jest zaksięgowany w zamkniętym miesiącu "
                                              "02/2025 - data dokumentu wskazuje 03/2025. Otwórz tamten miesiąc albo "
                                              "zostaw zapis.")}};
        for (const auto& [closed, warning] : table) {
            SCOPED_TRACE(closed);
            if (closed) {
                // The first step has already moved the entry to March. It is put back by hand
                // before the month is closed, or the closed February would have nothing to hold.
                Db.Connection().ExecDirect(U("UPDATE ksiega_zapis SET miesiac = 2, data_zdarzenia = "
                                             "'2025-02-27 00:00:00.000'"));
                CloseMonths(2);
            }
            const TLedgerPostResult result = Post(3);
            EXPECT_TRUE(result.Warnings.contains(warning)) << result.Warnings.join(U("|")).toStdString();
            EXPECT_EQ(EntryOf(1, "miesiac"), closed ? U("2") : U("3"));
            // In both steps the book still has one entry, so neither a move nor a refusal leaves a
            // second copy.
            EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 1);
        }
    }
}

TEST_F(LedgerMonthPostingTest, AHandCorrectionSurvivesUntilTheDocumentChanges)
{
    Report(1, QDate(2025, 3, 3), "100");
    Post(3);
    Db.Connection().ExecDirect(U("UPDATE ksiega_zapis SET uwagi = 'poprawione', poprawiony = 1"));
    // The correction does not count as a change of the document, so the entry is left as the user
    // wrote it.
    EXPECT_EQ(Post(3).Unchanged, 1);
    EXPECT_EQ(EntryOf(1, "uwagi"), U("poprawione"));
    Feeds.FiscalReports[CompanyId][0].NetTotal = M("150");
    const TLedgerPostResult result = Post(3);
    EXPECT_TRUE(result.Warnings.contains(U("Zapis RF 1 ABC123 poprawiony ręcznie zastąpiono danymi zmienionego "
                                           "dokumentu.")));
    // Replacing the entry also resets the mark, so the next run treats it as an ordinary posted
    // entry. The remark becomes NULL, which Value gives as "(null)".
    EXPECT_EQ(EntryOf(1, "poprawiony"), U("0"));
    EXPECT_EQ(EntryOf(1, "uwagi"), U("(null)"));
}

TEST_F(LedgerMonthPostingTest, TheRevenueRecordKeepsASplitWhileTheTotalStaysAndGetsNoCosts)
{
    // Switches the owner to the lump sum for 2025 with 8.5 as the rate that a new entry's revenue
    // gets.
    Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET forma_opodatkowania = %1, stawka_ryczaltu = 8.5 WHERE rok = "
                                 "2025")
                                   .arg(TaxFormCode(tfLumpSum)));
    Report(1, QDate(2025, 3, 3), "100");
    // The depreciation and the trip are costs that a revenue record has no place for. The single
    // created entry below must therefore be the report's.
    Feeds.Depreciation << TFakeDepreciation{CompanyId, 2025, {3, ldsPending, M("100"), M("0")}};
    TBusinessTripLedgerEntry trip;
    trip.Id = 7;
    trip.CompanyId = CompanyId;
    trip.CostDate = QDate(2025, 3, 4);
    trip.TotalPln = M("50");
    trip.ExemptPln = M("50");
    Feeds.Trips << trip;
    EXPECT_EQ(Post(3).Created, 1);
    // The date of entry is the day set in SetUp, not the sale date of 3 March.
    EXPECT_EQ(EntryOf(1, "data_wpisu"), U("2025-04-10 00:00:00.000"));
    const QString id = EntryOf(1, "id");
    // Reads the entry's rates afresh at each call. The id is taken once: if an update replaced the
    // entry with a new one, the old id would find no rates and the comparison would fail.
    const auto rates = [&] {
        return Value(Db.Connection(), U("SELECT group_concat(stawka || ':' || kwota, ' ') FROM (SELECT stawka, kwota "
                                        "FROM ksiega_zapis_stawka WHERE id_ksiega_zapis = %1 ORDER BY stawka)")
                                          .arg(id));
    };
    // The user splits the revenue over two rates.
    Db.Connection().ExecDirect(U("UPDATE ksiega_zapis_stawka SET kwota = 60 WHERE id_ksiega_zapis = %1").arg(id));
    // Together with the 60 left at 8.5 this makes 100, the report's net, so the split still agrees
    // with the document.
    Db.Connection().ExecDirect(
        U("INSERT INTO ksiega_zapis_stawka (id_ksiega_zapis, stawka, kwota) VALUES (%1, 3, 40)").arg(id));
    const QString split = rates();
    // Changing the device number makes the document differ, so the entry is updated, but its total
    // is still 100 and the split of 40 and 60 can stay.
    Feeds.FiscalReports[CompanyId][0].DeviceNo = U("XYZ999");
    EXPECT_EQ(Post(3).Updated, 1);
    EXPECT_EQ(rates(), split);
    // Now 60 + 40 no longer equals the 120 of the document. The split cannot be kept and the whole
    // amount returns to the owner's rate of 8.5.
    Feeds.FiscalReports[CompanyId][0].NetTotal = M("120");
    EXPECT_EQ(Post(3).Updated, 1);
    EXPECT_EQ(rates(), U("8.5:120"));
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 1);
}

TEST_F(LedgerMonthPostingTest, AClosedMonthIsRefusedWithNothingWritten)
{
    Report(1, QDate(2025, 1, 3), "100");
    CloseMonths(1);
    // Raised gives the text of the expected exception, so both the type and the message are
    // checked.
    EXPECT_EQ(Raised<ELedgerLocked>([&] { Post(1); }),
              U("Miesiąc 01/2025 jest zamknięty - zmianę może wprowadzić administrator po otwarciu miesiąca (z "
                "podaniem powodu)."));
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 0);
    // A company that does not exist is reported with an error of its own instead of giving an
    // empty run.
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->Post(CompanyId + 100, 2025, 1, U("jnowak")); }),
              U("Firma o identyfikatorze %1 nie istnieje - wybierz firmę.").arg(CompanyId + 100));
}

TEST_F(LedgerMonthPostingTest, OwnersZusByThePartnersMode)
{
    const int second = AddOwner("Nowak", QDate(), QDate());
    SetPit(second, 2025, tfScale);
    // Both owners get the same amounts and the same days, so the owner's id in the entries is what
    // tells them apart.
    for (int owner : {OwnerId, second}) {
        TLedgerZusDeclaration declaration;
        declaration.SocialPart = M("1000");
        declaration.LaborFund = M("100");
        declaration.HealthPart = M("400");
        declaration.TotalDue = M("1500");
        Feeds.ZusDeclarations << TFakeZusDeclaration{owner, 2025, 2, declaration};
        Feeds.ZusPayments << TLedgerZusPayment{owner * 10, owner, 2025, 2, QDate(2025, 3, 10), M("1500")};
    }
    // A payment without a declaration is listed.
    Feeds.ZusPayments << TLedgerZusPayment{999, OwnerId, 2025, 1, QDate(2025, 3, 11), M("1500")};

    // Before any mode is chosen the two owners' payments give no entries, just as in the partner
    // mode.
    EXPECT_EQ(Post(3).Created, 0);
    // The setting writes nothing itself; the same documents are booked by the next run.
    Repo->SetPartnerContributionMode(CompanyId, pcmCompanyBook, U("jnowak"));
    const TLedgerPostResult result = Post(3);
    // There are three payments but two entries: the one for January has no declaration and is
    // listed as skipped below.
    EXPECT_EQ(result.Created, 2);
    EXPECT_EQ(Value(Db.Connection(), U("SELECT COUNT(DISTINCT id_wlasciciel) FROM ksiega_zapis WHERE id_wlasciciel IN "
                                       "(%1, %2)")
                                         .arg(OwnerId)
                                         .arg(second)),
              U("2"));
    EXPECT_TRUE(result.Skipped.contains(U("Zapłata ZUS Kowalski Jan z 11.03.2025 za 01.2025 - brak deklaracji okresu "
                                          "(nie wiadomo, ile to Fundusz Pracy i składki społeczne).")))
        << result.Skipped.join(U("|")).toStdString();
}

TEST_F(LedgerMonthPostingTest, DepreciationWithoutDeductiblePartIsSkippedAndMarkedPosted)
{
    // The whole 80 is non-deductible, so nothing is left to book.
    Feeds.Depreciation << TFakeDepreciation{CompanyId, 2025, {3, ldsPending, M("80"), M("80")}};
    const TLedgerPostResult result = Post(3);
    EXPECT_EQ(result.Created, 0);
    EXPECT_TRUE(result.Skipped.contains(U("Odpisy za 03/2025 nie są kosztem podatkowym - brak zapisu.")));
    // The month is reported to the depreciation feed as posted although it has no entry. The calls
    // made are printed if the expected one is missing.
    EXPECT_TRUE(Feeds.Calls.contains(U("posted %1/2025/3 jnowak").arg(CompanyId))) << Feeds.Calls.join(U("|")).toStdString();

    // A second set for the same month, this time with all of its 100 deductible. The earlier mark
    // does not stop the month from being posted again, and the entry holds 100.
    Feeds.Depreciation << TFakeDepreciation{CompanyId, 2025, {3, ldsPending, M("100"), M("0")}};
    EXPECT_EQ(Post(3).Created, 1);
    EXPECT_EQ(Value(Db.Connection(), U("SELECT pozostale_wydatki FROM ksiega_zapis")), U("100"));
}

TEST_F(LedgerMonthPostingTest, AFailedWriteRollsTheStampBack)
{
    Report(1, QDate(2025, 3, 3), "100");
    // A trigger refuses the insert: nothing of the run may stay.
    Db.Connection().ExecDirect(U("CREATE TRIGGER odmowa BEFORE INSERT ON ksiega_zapis BEGIN SELECT RAISE(ABORT, "
                                 "'odmowa'); END"));
    // The type of the exception is left open here; what matters is the state of the database
    // afterwards.
    EXPECT_ANY_THROW(Post(3));
    // The stamp of the month and the entries belong to one transaction. A stamp that outlived the
    // failed insert would show the month as posted with nothing in it. The count takes in all
    // months.
    EXPECT_EQ(Value(Db.Connection(), U("SELECT COUNT(*) FROM ksiega_okres WHERE ksiegowal IS NOT NULL")), U("0"));
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 0);
}

TEST_F(LedgerMonthPostingTest, CostAccrualMonthsRepostedOnlyWherePostedBefore)
{
    // Without a condition on the year, this sets the accrual method for both 2024 and 2025, the
    // two sides of the deferral.
    Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kosztow = %1").arg(CostMethodCode(cmAccrual)));
    Repo->SetToday(QDate(2024, 12, 15));
    // Neither December 2024 nor January 2025 has been posted yet, so there is nothing to post
    // again and the text is empty.
    EXPECT_EQ(Repo->PostCostAccrualMonths(CompanyId, 2024, U("jnowak")), QString());
    // This report gives December a posting of its own, after which the month counts as posted and
    // the accrual may be added to it.
    Report(1, QDate(2024, 12, 2), "100");
    Post(12, 2024);
    TCostAccrual accrual;
    accrual.CompanyId = CompanyId;
    accrual.Year = 2024;
    accrual.DocumentNo = U("FV 12/2024");
    accrual.Contractor = U("Ubezpieczenia SA");
    accrual.Description = U("Polisa OC");
    accrual.Amount = M("1000");
    Repo->SaveCostAccrual(accrual, U("jnowak"));
    // Names December alone, because January 2025 has still not been posted. The one new entry is
    // the accrual's; the report's entry is unchanged, and this text does not count unchanged
    // entries.
    EXPECT_EQ(Repo->PostCostAccrualMonths(CompanyId, 2024, U("jnowak")),
              U("Zaksięgowano 12/2024: nowe 1, odświeżone 0, usunięte 0."));
    EXPECT_EQ(Value(Db.Connection(), U("SELECT data_zdarzenia FROM ksiega_zapis WHERE zrodlo = %1")
                                         .arg(LedgerSourceCode(lsCostAccrual))),
              U("2024-12-31 00:00:00.000"));
    // January takes the other side once it is posted.
    Repo->SetToday(QDate(2025, 1, 20));
    // Post takes 2025 by default. January has no other document, so the one entry created is the
    // deferred cost coming in.
    EXPECT_EQ(Post(1).Created, 1);
    // The month is part of the condition because December's entry has the same source.
    EXPECT_EQ(Value(Db.Connection(), U("SELECT COUNT(*) FROM ksiega_zapis WHERE zrodlo = %1 AND miesiac = 1")
                                         .arg(LedgerSourceCode(lsCostAccrual))),
              U("1"));
}

TEST_F(LedgerMonthPostingTest, TwoConnectionsPostingOneMonthMakeNoDuplicate)
{
    Report(1, QDate(2025, 3, 3), "100");
    Report(2, QDate(2025, 3, 4), "100");
    // The first station's run holds the write lock; the second (its own
    // connection on its own thread) waits for it, then finds its entries.
    TLedgerPostResult inner;
    // Declared outside the transaction so that it can be joined after the commit. Joining inside
    // would make the first run wait for a thread that is itself waiting for the lock.
    std::thread station;
    // The outer transaction keeps the first run's entries uncommitted until the function returns,
    // which is after the second station has been started.
    Repo->InTransaction([&] {
        EXPECT_EQ(Post(3).Created, 2);
        // Started after the first Post has written. Whether the second run meets the lock or
        // begins just after the commit, it must find both entries.
        station = std::thread([&] {
            // The connection is opened by the thread that uses it, and it is declared before the
            // repository that points to it, so it is also destroyed after it.
            const std::unique_ptr<TDbConnection> other = Db.OpenAnother();
            auto otherRepo = TLedgerRepository::Create(other.get());
            otherRepo->SetToday(QDate(2025, 4, 10));
            inner = otherRepo->Post(CompanyId, 2025, 3, U("anowak"));
        });
    });
    // From here on inner may be read, since the thread that fills it has ended.
    station.join();
    // The second run recognizes both reports as posted: nothing is created, two are unchanged and
    // the book still has two entries.
    EXPECT_EQ(inner.Created, 0);
    EXPECT_EQ(inner.Unchanged, 2);
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 2);
}

} // namespace
} // namespace vendaro::test
