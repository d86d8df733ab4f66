// The year summary computed from its input: months, quarters and totals of
// flow and state rows, turnover in złoty, open amounts at month ends (checked
// against the computation afresh for every month on random data), the
// sections of a revenue record, and the printout's sections and columns.
#include "ledger/LedgerTestSupport.h"
#include "ledger/yearsummary/YearSummary.h"

#include <gtest/gtest.h>
#include <random>

namespace vendaro::test {
namespace {

// The two flags at the end are both true for an ordinary invoice. A false first flag, as in the
// receipt case below, leaves the invoice out of income but not out of the open amounts. A rate of
// 0 means that the amount is already in złoty.
TYearSummaryDocument Invoice(int id, const QDate& date, const char* amount, const char* paid = "0", double rate = 0)
{
    return TYearSummaryDocument::Make(id, date, M(amount), M(paid), rate, true, true);
}

// The year is fixed at 2026, so a test of another year must set Year afterwards, as the first test
// does.
TYearSummaryInput Input(int lastMonth, TYearSummarySections sections = TYearSummarySections::All())
{
    TYearSummaryInput input;
    input.Year = 2026;
    input.LastMonth = lastMonth;
    input.Sections = sections;
    return input;
}

TEST(YearSummary, LastMonthAndPeriodText)
{
    // The cases cover the three relations of the summary's year to today: the current year ends at
    // today's month (5), a past year at 12, and a future year has no month at all (0).
    const QDate today(2026, 5, 15);
    const struct {
        int Year, LastMonth;
        const char* Text;
    } cases[] = {{2026, 5, "styczeń - maj 2026"}, {2025, 12, "styczeń - grudzień 2025"}, {2027, 0, "2027"}};
    for (const auto& c : cases) {
        EXPECT_EQ(YearSummaryLastMonth(c.Year, today), c.LastMonth) << c.Year;
        TYearSummaryInput input = Input(YearSummaryLastMonth(c.Year, today));
        input.Year = c.Year;
        // Dated 2 January, so it counts as soon as the summary has a month. For 2027 the last
        // month is 0, and both the month and the total must stay zero although the sale is in the
        // input.
        input.Sales << Invoice(1, QDate(c.Year, 1, 2), "100");
        const TYearSummary s = BuildYearSummary(input);
        EXPECT_EQ(s.PeriodText(), U(c.Text));
        EXPECT_EQ(s.Rows().size(), kYearSummaryRowCount); // a future year lists its rows too
        EXPECT_EQ(s.Month(ysrIncome, 1), c.LastMonth > 0 ? M("100") : Money());
        EXPECT_EQ(s.Total(ysrIncome), c.LastMonth > 0 ? M("100") : Money());
    }
    // The current month belongs to the summary up to its last day, and a single month is written
    // without a range.
    EXPECT_EQ(YearSummaryLastMonth(2026, QDate(2026, 1, 31)), 1);
    EXPECT_EQ(BuildYearSummary(Input(1)).PeriodText(), U("styczeń 2026"));
}

TEST(YearSummary, QuartersAndTotalsOfFlowAndStateRows)
{
    TYearSummaryInput input = Input(5);
    // Unpaid sales of 100, 200, 300, 400 and 500 give different answers for the two kinds of rows:
    // income per month is the amount itself, while receivables grow 100, 300, 600, 1000, 1500.
    for (int m = 1; m <= 5; ++m)
        input.Sales << Invoice(m, QDate(2026, m, 10), QByteArray::number(100 * m).constData());
    // The opening holds what was booked before the program was used: 1000 - 300 = 700 of income.
    // April adds 50 - (20 + 5) = 25, which makes the year's 725.
    input.LedgerOpening.SalesRevenue = M("1000");
    input.LedgerOpening.OtherCosts = M("300");
    input.Ledger << TLedgerMonthSummary{4, {}, {}};
    input.Ledger[0].Totals.SalesRevenue = M("50");
    input.Ledger[0].Totals.GoodsPurchase = M("20");
    input.Ledger[0].Totals.IncidentalCosts = M("5");
    const TYearSummary s = BuildYearSummary(input);
    // A quarter exists once its first month is reached: May is before July, so there is no third
    // quarter, while April alone is enough for the second.
    EXPECT_FALSE(s.HasQuarter(3));
    EXPECT_TRUE(s.HasQuarter(2));
    EXPECT_EQ(BuildYearSummary(Input(3)).HasQuarter(2), false);
    EXPECT_EQ(BuildYearSummary(Input(4)).HasQuarter(2), true);
    // A flow row adds the months there are: 400 + 500, with June beyond the last month. A state
    // row takes the latest month reached in the quarter, so adding April's 1000 to May's 1500
    // would be wrong.
    EXPECT_EQ(s.Quarter(ysrIncome, 2), M("900"));       // April and May
    EXPECT_EQ(s.Quarter(ysrReceivables, 2), M("1500")); // May's state
    EXPECT_EQ(s.Quarter(ysrIncome, 1), M("600"));
    EXPECT_EQ(s.Total(ysrReceivables), M("1500"));      // the last month, not a sum
    EXPECT_EQ(s.Total(ysrIncome), M("1500"));
    EXPECT_EQ(s.Month(ysrLedgerCosts, 4), M("25"));
    EXPECT_EQ(s.Opening(ysrLedgerIncome), M("700"));
    EXPECT_EQ(s.Total(ysrLedgerIncome), M("725"));      // the opening included
    EXPECT_TRUE(s.HasOpening);
    // With no purchases in the input, both balances equal their income side: May's sales of 500
    // and the 1500 still open at its end.
    EXPECT_EQ(s.Month(ysrTurnoverBalance, 5), M("500"));
    EXPECT_EQ(s.Month(ysrSettlementBalance, 5), M("1500"));
    EXPECT_EQ(s.Month(ysrIncome, 6), Money()); // beyond the last month
}

TEST(YearSummary, TurnoverInZlotyAndReceiptInvoices)
{
    TYearSummaryInput input = Input(3);
    // 100.00 at the rate 4.3215 is 432.15 in złoty. The receipt's invoice adds nothing to income,
    // as its sale is not to be counted twice, but its 50.00 is still owed: 432.15 + 50.00 + 80.10
    // = 562.25.
    input.Sales << Invoice(1, QDate(2026, 2, 1), "100.00", "0", 4.3215)
                << TYearSummaryDocument::Make(2, QDate(2026, 2, 2), M("50.00"), Money(), 0, false, true) // for a receipt
                << Invoice(3, QDate(2026, 2, 3), "80.10");
    // The paid amount equals the invoice, yet PurchasePayments has no entry for it. Such a payment
    // has no day to wait for, so the invoice is closed at the end of its own month.
    input.Purchases << Invoice(7, QDate(2026, 3, 5), "40.00", "40.00");
    const TYearSummary s = BuildYearSummary(input);
    EXPECT_EQ(s.Month(ysrIncome, 2), M("512.25"));       // 432.15 + 80.10
    EXPECT_EQ(s.Month(ysrReceivables, 2), M("562.25"));  // the receipt's invoice is open too
    EXPECT_EQ(s.Month(ysrExpenses, 3), M("40"));
    EXPECT_EQ(s.Month(ysrPayables, 3), Money());          // paid with no dated payment: paid from the start
    EXPECT_EQ(s.Month(ysrTurnoverBalance, 3), M("-40"));
}

TEST(YearSummary, APaymentAfterAMonthEndKeepsTheInvoiceOpenThere)
{
    // Invoice 1 is marked as fully paid, but its payments are dated later, so it must still be
    // open at earlier month ends. Invoice 2 comes from the year before and is carried into each
    // month. Invoice 3 has 50 too much paid, which lowers the sum from February on.
    TYearSummaryInput input = Input(4);
    input.Sales << Invoice(1, QDate(2026, 1, 20), "1000", "1000") << Invoice(2, QDate(2025, 11, 5), "300")
                << Invoice(3, QDate(2026, 2, 1), "200", "250"); // overpaid
    // March is 1000 - 600 + 300 - 50 = 650, and April's 400 leaves 300 - 50 = 250. The payment for
    // document 99 must change no month; if it did, January would miss its 1300 by 77.
    input.SalesPayments << TYearSummaryPayment::Make(1, QDate(2026, 3, 2), M("600"))
                        << TYearSummaryPayment::Make(1, QDate(2026, 4, 1), M("400"))
                        << TYearSummaryPayment::Make(99, QDate(2026, 1, 2), M("77")); // of no document
    const TYearSummary s = BuildYearSummary(input);
    EXPECT_EQ(s.Month(ysrReceivables, 1), M("1300"));
    EXPECT_EQ(s.Month(ysrReceivables, 2), M("1250")); // 1000 + 300 - 50
    EXPECT_EQ(s.Month(ysrReceivables, 3), M("650"));
    EXPECT_EQ(s.Month(ysrReceivables, 4), M("250"));
}

// The open amounts by one sweep equal the Part's computation afresh per month, to the grosz.
TEST(YearSummary, MonthEndsBySweepEqualThoseComputedAfresh)
{
    // The fixed seed makes a failure repeatable with the same build. Another compiler or library
    // may draw other data, since the order of the calls within one argument list and the
    // distribution's mapping are not fixed by the language.
    std::mt19937 random(20260515);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 20; ++round) {
        TYearSummaryDocuments documents;
        TYearSummaryPayments payments;
        // 200 documents share 180 ids, so some ids are bound to repeat, and payments with ids from
        // 181 to 190 belong to no document. Both computations must treat these cases alike.
        for (int i = 0; i < 200; ++i) {
            const QDate date = QDate(2024, 6, 1).addDays(pick(0, 1000));
            const Money amount = Money::FromRaw(qint64(pick(1, 500000)) * 100);
            // About one document in four gets a rate between 3.0000 and 5.0000, which brings
            // rounding to złoty into the comparison; the others stay at 0.
            const double rate = pick(0, 3) == 0 ? pick(30000, 50000) / 10000.0 : 0;
            // The paid amount is drawn apart from both the invoice and its dated payments, so
            // overpaid documents and sums that do not match occur too.
            documents << TYearSummaryDocument::Make(pick(1, 180), date, amount, Money::FromRaw(qint64(pick(0, 600000)) * 100),
                                                    rate, pick(0, 1) == 1, pick(0, 5) > 0);
            // Up to three payments per round of the loop, dated from 30 days before this
            // document's date to 400 days after it, each for an id of its own.
            for (int p = pick(0, 3); p > 0; --p)
                payments << TYearSummaryPayment::Make(pick(1, 190), date.addDays(pick(-30, 400)),
                                                      Money::FromRaw(qint64(pick(1, 200000)) * 100));
        }
        const int year = pick(2024, 2026);
        const QList<Money> sweep = YearSummaryMonthEndBalances(documents, payments, year, 12);
        ASSERT_EQ(sweep.size(), 12);
        for (int m = 1; m <= 12; ++m) {
            // Going one month on and one day back finds the last day for months of 28 to 31 days
            // and for December.
            const QDate lastDay = QDate(year, m, 1).addMonths(1).addDays(-1);
            EXPECT_EQ(sweep[m - 1], YearSummaryOpenAt(documents, payments, lastDay)) << round << " " << m;
        }
    }
}

TEST(YearSummary, ARevenueRecordShowsOnlyItsRevenue)
{
    // With the ledger as the sole section, the row list shows exactly what the ledger kind leaves:
    // a revenue record has no cost or income rows.
    TYearSummaryInput input = Input(2, {yssLedger});
    input.LedgerKind = lkRevenueRecord;
    const TYearSummary s = BuildYearSummary(input);
    EXPECT_EQ(s.Rows(), QList<TYearSummaryRow>{ysrLedgerRevenue});
    EXPECT_EQ(s.SectionCaption(yssLedger), U("Ewidencja przychodów"));
    EXPECT_EQ(YearSummaryRowCaption(ysrLedgerRevenue), U("Przychody"));
    // An input whose kind is not set is captioned as the revenue and expense book.
    EXPECT_EQ(BuildYearSummary(Input(2)).SectionCaption(yssLedger), U("Księga przychodów i rozchodów"));
}

TEST(YearSummary, VatByTheRegisterMonth)
{
    TYearSummaryInput input = Input(3, {yssVat});
    // Issued on 30 January but registered in February: the amount must appear in month 2 and leave
    // month 1 empty, so the register's month decides and not the issue date.
    TVatRegisterEntry sale;
    sale.Kind = vrkSales;
    sale.Year = 2026;
    sale.Month = 2;
    sale.IssueDate = QDate(2026, 1, 30);
    sale.Amounts.SetValue(jf20, M("230"));
    TVatRegisterEntry purchase = sale;
    purchase.Kind = vrkPurchase;
    // The copy brought the sale's jf20 along; it is cleared so that the purchase holds its input
    // tax and nothing else.
    purchase.Amounts = {};
    purchase.Amounts.SetValue(jf43, M("46"));
    // April lies beyond the last month, 3, so the year's total stays 230 and not 460.
    TVatRegisterEntry later = sale;
    later.Month = 4;
    input.VatEntries << sale << purchase << later;
    const TYearSummary s = BuildYearSummary(input);
    EXPECT_EQ(s.Month(ysrVatOutput, 1), Money());
    EXPECT_EQ(s.Month(ysrVatOutput, 2), M("230"));
    EXPECT_EQ(s.Month(ysrVatInput, 2), M("46"));
    EXPECT_EQ(s.Month(ysrVatBalance, 2), M("184"));
    EXPECT_EQ(s.Total(ysrVatOutput), M("230"));
}

TEST(YearSummary, PrintoutSectionsAndColumns)
{
    // Six months fit into one section and the seventh opens a second one. The third case puts a
    // quarter's column after its three months.
    const struct {
        int LastMonth;
        bool Opening, Quarters;
        int Sections;
        QStringList FirstColumns;
    } cases[] = {
        {6, false, false, 1, {U("Pozycja"), U("styczeń")}},
        {7, true, false, 2, {U("Pozycja"), U("Przed programem"), U("styczeń")}},
        {12, false, true, 2, {U("Pozycja"), U("styczeń"), U("luty"), U("marzec"), U("I kw.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LastMonth);
        TYearSummaryInput input = Input(c.LastMonth);
        if (c.Opening)
            input.LedgerOpening.SalesRevenue = M("1234.5");
        input.Sales << Invoice(1, QDate(2026, 1, 3), "1234567.89");
        const TPrintDocument doc = BuildYearSummary(input).ToPrintDocument(U("Firma Kowalski"), c.Quarters);
        EXPECT_EQ(doc.Validate(), QString());
        EXPECT_TRUE(doc.Landscape);
        EXPECT_EQ(doc.Title, U("Zestawienie roku 2026"));
        EXPECT_TRUE(doc.Subtitle.startsWith(U("Firma Kowalski - styczeń - ")));
        EXPECT_EQ(doc.Footer, U("Vendaro - Halvo Software"));
        ASSERT_EQ(doc.Sections.size(), c.Sections);
        // The year's total and the notes go to the last section, the opening column to the first.
        // Each half-year section closes with its own quarter, II or IV.
        for (int i = 0; i < doc.Sections.size(); ++i) {
            const TPrintSection& section = doc.Sections[i];
            const bool last = i == doc.Sections.size() - 1;
            QStringList captions;
            for (const TPrintColumn& column : section.Columns)
                captions << column.Caption;
            EXPECT_EQ(captions.contains(U("Razem")), last);
            EXPECT_EQ(section.Notes.startsWith(U("Obroty - z dokumentów")), last);
            EXPECT_EQ(captions.contains(U("Przed programem")), i == 0 && c.Opening);
            EXPECT_EQ(captions.contains(i == 0 ? U("II kw.") : U("IV kw.")), c.Quarters);
            if (i == 0)
                EXPECT_EQ(captions.mid(0, c.FirstColumns.size()), c.FirstColumns);
            // A row with too few or too many cells would shift its amounts under the wrong
            // captions.
            for (const TPrintRow& row : section.Rows)
                EXPECT_EQ(row.Cells.size(), section.Columns.size()) << row.Cells.join(u'|').toStdString();
        }
        const TPrintSection& first = doc.Sections[0];
        // The first section covers the first half-year in all three cases, as none ends before
        // June.
        EXPECT_EQ(first.Title, U("styczeń - czerwiec"));
        EXPECT_EQ(first.Rows[0].Cells[0], U("Obroty (brutto)"));
        EXPECT_TRUE(first.Rows[0].Bold);
        EXPECT_EQ(first.Rows[1].Cells[0], U("Przychody"));
        // The opening column stands between the captions and January, so January's amount moves
        // from cell 1 to cell 2.
        EXPECT_EQ(first.Rows[1].Cells[c.Opening ? 2 : 1], U("1 234 567,89"));
        EXPECT_FALSE(first.Rows[1].Bold);
        EXPECT_TRUE(first.Rows[3].Bold); // the turnover's balance
        if (c.Opening)
            EXPECT_EQ(first.Rows[5].Cells[1], U("1 234,50")); // the ledger's revenue before the program
    }
}

} // namespace
} // namespace vendaro::test
