/*
 * Takes cash reports through their life in the store: proposed, created, closed, reopened and
 * deleted. The reports of a desk form a chain without gaps, each starting on the day after the one
 * before it, so creating one requires the previous to be closed, and reopening or deleting works
 * only at the end of the chain. While a report is open its figures follow the documents of its
 * days; closing stores them, and later reads return the stored values. Some tests edit the tables
 * directly to reach states that the store itself refuses to make.
 */
#include "CashDeskTestSupport.h"

namespace vendaro::test {

namespace {

class CashReportTest : public CashDbTest {
protected:
    TCashDocument Saved(const TCashDesk& desk, TCashDocumentKind kind, const QDate& day, const char* amount)
    {
        TCashDocument d = TCashDocument::New(desk, kind, day);
        d.Amount = M(amount);
        d.Category = ccOwnTransfer;
        Store().SaveDocument(d, S("jkowalski"));
        return d;
    }
    // Saves a desk with the given report period, which decides the end proposed for a report; the
    // opening day decides where its first report starts.
    TCashDesk Desk(TCashReportPeriod period, const QDate& opening, const char* symbol = "KG")
    {
        TCashDesk desk = TCashDesk::New(FCompanyId, opening);
        desk.Symbol = S(symbol);
        desk.ReportPeriod = period;
        Store().SaveDesk(desk, S("jkowalski"));
        return desk;
    }
};

} // namespace

TEST_F(CashReportTest, ProposedRanges)
{
    const TCashDesk monthly = Desk(crpMonth, QDate(2025, 3, 10), "KM");
    EXPECT_EQ(Store().NextReportStart(monthly.Id), QDate(2025, 3, 10));
    // The first report is shorter than a month: it starts on the opening day, 10 March, and ends
    // with the calendar month.
    EXPECT_EQ(Store().ProposedReportEnd(monthly.Id), QDate(2025, 3, 31));
    const TCashReport first = Store().NewReport(monthly.Id, QDate(2025, 3, 31), S("jkowalski"));
    EXPECT_EQ(first.DateFrom, QDate(2025, 3, 10));
    EXPECT_EQ(first.Number, S("RK/KM/1/2025"));
    EXPECT_EQ(first.State, crsOpen);
    // Days without documents give zeros.
    EXPECT_EQ(first.Receipts, Money());
    EXPECT_EQ(first.PaymentCount, 0);
    EXPECT_EQ(first.ClosingBalance, first.OpeningBalance);
    // An open report blocks the next one, since its closing balance, from which the next would
    // start, can still change.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().NewReport(monthly.Id, QDate(2025, 4, 30), S("jkowalski")); }),
              S("Kasa KM - Kasa główna ma otwarty raport RK/KM/1/2025 - zamknij go albo usuń przed utworzeniem "
                "następnego."));
    Store().CloseReport(first.Id, S("jkowalski"));
    EXPECT_EQ(Store().NextReportStart(monthly.Id), QDate(2025, 4, 1));
    // The end lies one day before the start that follows from the closed report, so the range
    // would be empty.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().NewReport(monthly.Id, QDate(2025, 3, 31), S("jkowalski")); }),
              S("Raport kasowy zaczyna się 01.04.2025 - podaj koniec raportu nie wcześniejszy."));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().NewReport(monthly.Id, QDate(2100, 1, 1), S("jkowalski")); }),
              S("Koniec raportu kasowego jest za późny."));

    const TCashDesk weekly = Desk(crpWeek, QDate(2025, 3, 12), "KT"); // a Wednesday
    // A week ends on Sunday: from Wednesday 12 March that is the 16th, so the first report covers
    // five days.
    EXPECT_EQ(Store().ProposedReportEnd(weekly.Id), QDate(2025, 3, 16));
    const TCashDesk daily = Desk(crpDay, QDate(2025, 3, 12), "KD");
    EXPECT_EQ(Store().ProposedReportEnd(daily.Id), QDate(2025, 3, 12));
}

TEST_F(CashReportTest, OpenFollowsDocumentsClosedKeepsItsFigures)
{
    const TCashDesk desk = Desk(crpMonth, QDate(2025, 3, 10));
    Saved(desk, cdkReceipt, QDate(2025, 3, 11), "100");
    const TCashReport report = Store().NewReport(desk.Id, QDate(2025, 3, 31), S("jkowalski"));
    EXPECT_EQ(report.Receipts, M("100"));
    Saved(desk, cdkReceipt, QDate(2025, 3, 12), "50");
    Saved(desk, cdkPayment, QDate(2025, 3, 13), "30");
    // The report is read again because the object returned by NewReport keeps the figures of its
    // creation; the read now gives 100 + 50 in, 30 out and 120,00 at the end.
    TCashReport read = Store().LoadReport(report.Id);
    EXPECT_EQ(read.Receipts, M("150"));
    EXPECT_EQ(read.Payments, M("30"));
    EXPECT_EQ(read.ReceiptCount, 2);
    EXPECT_EQ(read.PaymentCount, 1);
    EXPECT_EQ(read.ClosingBalance, M("120"));

    const TCashReportLines lines = Store().ReportLines(read);
    // Each line carries the balance after its document: 100, then 150, then 120, and the last one
    // equals the closing balance.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].Balance, M("100"));
    EXPECT_EQ(lines[2].Balance, M("120"));

    Store().CloseReport(report.Id, S("jkowalski"));
    read = Store().LoadReport(report.Id);
    EXPECT_TRUE(read.IsClosed());
    EXPECT_EQ(read.ClosedBy, S("jkowalski"));
    EXPECT_EQ(read.Version, 2);
    // Reads the column itself, to show that closing has written the figure and that it is not just
    // computed on loading.
    EXPECT_EQ(Text(Conn(), S("SELECT stan_koncowy FROM kasa_raport")).toDouble(), 120.0);
    // A document of a later day does not change the frozen report.
    Saved(desk, cdkReceipt, QDate(2025, 4, 1), "7");
    EXPECT_EQ(Store().LoadReport(report.Id).ClosingBalance, M("120"));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().CloseReport(report.Id, S("jkowalski")); }),
              S("Raport kasowy RK/KG/1/2025 jest już zamknięty."));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().DeleteReport(report.Id); }),
              S("Raport kasowy RK/KG/1/2025 jest zamknięty - najpierw otwórz go ponownie."));
}

TEST_F(CashReportTest, NegativeClosingBalanceIsRefused)
{
    const TCashDesk desk = Desk(crpMonth, QDate(2025, 3, 10));
    Saved(desk, cdkReceipt, QDate(2025, 3, 11), "100");
    Saved(desk, cdkPayment, QDate(2025, 3, 12), "100");
    // The report is created while the desk stands at exactly 0,00, before the table is changed
    // below.
    const TCashReport report = Store().NewReport(desk.Id, QDate(2025, 3, 31), S("jkowalski"));
    // Written behind the store's back: the desk would end the month below zero.
    Conn().ExecDirect(S("UPDATE kasa_dokument SET kwota = 100.5 WHERE rodzaj = 2"));
    // Closing works out the figures afresh: 100 - 100,50 gives -0,50, and a closing balance below
    // zero is refused.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().CloseReport(report.Id, S("jkowalski")); }),
              S("Stan końcowy raportu RK/KG/1/2025 jest ujemny (-0,50 PLN) - popraw dowody kasowe."));
    // The refusal leaves the report open, so the documents can still be corrected.
    EXPECT_FALSE(Store().LoadReport(report.Id).IsClosed());
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(CashReportTest, ChainReopenDeleteAndNumbers)
{
    const TCashDesk desk = Desk(crpMonth, QDate(2025, 10, 1));
    QList<TCashReport> reports;
    // Each report is closed inside the loop, as the next could not be created otherwise.
    for (const QDate& end : {QDate(2025, 10, 31), QDate(2025, 11, 30), QDate(2025, 12, 31), QDate(2026, 1, 31)}) {
        reports.append(Store().NewReport(desk.Id, end, S("jkowalski")));
        Store().CloseReport(reports.last().Id, S("jkowalski"));
    }
    QStringList numbers;
    for (const TCashReport& r : Store().GetReports(desk.Id))
        numbers << r.Number;
    // The list follows the dates and not the sequence numbers: the report of January 2026 starts
    // again at 1 and still comes last.
    EXPECT_EQ(numbers, (QStringList{S("RK/KG/1/2025"), S("RK/KG/2/2025"), S("RK/KG/3/2025"), S("RK/KG/1/2026")}));
    // Reports are numbered by year even on a monthly desk, so the key of January 2026 is 202600
    // with no month in it.
    EXPECT_EQ(reports[3].NumberingKey, 202600);

    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().ReopenReport(reports[2].Id, S("jkowalski")); }),
              S("Ponownie otworzyć można tylko ostatni raport kasowy kasy - najpierw usuń albo otwórz raport "
                "RK/KG/1/2026."));
    Store().ReopenReport(reports[3].Id, S("jkowalski"));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().ReopenReport(reports[3].Id, S("jkowalski")); }),
              S("Raport kasowy RK/KG/1/2026 jest otwarty."));
    // With January open again, the closed days end with the December report.
    EXPECT_EQ(Store().ClosedUntil(desk.Id), QDate(2025, 12, 31));
}

TEST_F(CashReportTest, DeletingTheLastOpenReportFreesItsStartAndNumber)
{
    const TCashDesk desk = Desk(crpMonth, QDate(2025, 3, 1));
    const TCashReport march = Store().NewReport(desk.Id, QDate(2025, 3, 31), S("jkowalski"));
    Store().CloseReport(march.Id, S("jkowalski"));
    const TCashReport april = Store().NewReport(desk.Id, QDate(2025, 4, 30), S("jkowalski"));
    EXPECT_EQ(april.Number, S("RK/KG/2/2025"));
    // An earlier open report (only a database edited by hand has one) stops both.
    Conn().ExecDirect(S("UPDATE kasa_raport SET stan = 1 WHERE id = ") + QString::number(march.Id));
    // Closing in order matters because April's opening balance rests on March, which could still
    // change while it is open.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().CloseReport(april.Id, S("jkowalski")); }),
              S("Najpierw zamknij wcześniejszy raport kasowy RK/KG/1/2025."));
    // Although March is open at this point, deleting it would leave a hole before April.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().DeleteReport(march.Id); }),
              S("Usunąć można tylko ostatni raport kasowy kasy (później jest raport RK/KG/2/2025)."));
    // Puts March back to closed, so that deleting April leaves a regular chain.
    Conn().ExecDirect(S("UPDATE kasa_raport SET stan = 2 WHERE id = ") + QString::number(march.Id));
    Store().DeleteReport(april.Id);
    EXPECT_EQ(Store().NextReportStart(desk.Id), QDate(2025, 4, 1));
    // April had the highest number of the year, so its deletion frees the 2 for the new report.
    EXPECT_EQ(Store().NewReport(desk.Id, QDate(2025, 4, 30), S("jkowalski")).Number, S("RK/KG/2/2025"));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().LoadReport(999); }),
              S("Raport kasowy o identyfikatorze 999 nie istnieje w tej firmie."));
}

// The first store created the report and still holds it as open in its own object. Its close must
// go by the state in the database, which the second connection has changed, or the name and
// figures of the first close would be overwritten.
TEST_F(CashReportTest, ASecondStationClosedItFirst)
{
    const TCashDesk desk = Desk(crpMonth, QDate(2025, 3, 1));
    const TCashReport report = Store().NewReport(desk.Id, QDate(2025, 3, 31), S("jkowalski"));
    auto another = FDb.OpenAnother();
    TCashDeskRepository second(another.get(), FCompanyId);
    second.CloseReport(report.Id, S("anowak"));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().CloseReport(report.Id, S("jkowalski")); }),
              S("Raport kasowy RK/KG/1/2025 jest już zamknięty."));
}

} // namespace vendaro::test
