// Totals, month summaries, income, periods, the kind of records from the
// owners' forms of taxation, and the ledger's texts.
#include "base/PolishText.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <gtest/gtest.h>
#include <vector>

namespace vendaro::test {

namespace {

// Decodes the literal as UTF-8, which the Polish texts below need. M can read its argument as
// Latin-1 because the amounts are plain digits, points and minus signs.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Builds a book entry dated the 10th of the month in 2025. The date is what places it in a month's
// summary, and the two amounts fill one revenue column and one cost column.
TLedgerEntry Book(int month, const char* sales, const char* otherCosts)
{
    TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, month, 10));
    e.SalesRevenue = M(sales);
    e.OtherCosts = M(otherCosts);
    return e;
}

// Builds a revenue record entry whose amount goes in through AddRateAmount, so its revenue sits in
// Rates and the sales column stays untouched.
TLedgerEntry Record(int month, const char* rate, const char* amount)
{
    TLedgerEntry e = NewLedgerEntry(1, lkRevenueRecord, QDate(2025, month, 10));
    AddRateAmount(e.Rates, M(rate), M(amount));
    return e;
}

} // namespace

TEST(LedgerTotals, AddClearAndFromEntries)
{
    // The eight amounts are the distinct values 1 to 8, one per column, so a column that is
    // dropped or added to the wrong field shows up as a wrong number.
    TLedgerEntry full = Book(1, "1", "6");
    full.OtherRevenue = M("2");
    full.GoodsPurchase = M("3");
    full.IncidentalCosts = M("4");
    full.Salaries = M("5");
    full.FreeAmount = M("7");
    full.ResearchAmount = M("8");
    TLedgerTotals t;
    t.AddEntry(full);
    // These two records cancel out at one rate, 100 + (-100) = 0. AddEntry sums them into one row
    // and leaves the zero row in place, whereas FromEntries further down drops it.
    t.AddEntry(Record(1, "8.5", "100"));
    t.AddEntry(Record(1, "8.5", "-100"));
    EXPECT_EQ(t.EntryCount, 3);
    EXPECT_EQ(t.SalesRevenue, M("1"));
    EXPECT_EQ(t.OtherRevenue, M("2"));
    EXPECT_EQ(t.GoodsPurchase, M("3"));
    EXPECT_EQ(t.IncidentalCosts, M("4"));
    EXPECT_EQ(t.Salaries, M("5"));
    EXPECT_EQ(t.OtherCosts, M("6"));
    EXPECT_EQ(t.FreeAmount, M("7"));
    EXPECT_EQ(t.ResearchAmount, M("8"));
    EXPECT_EQ(t.Rates.size(), 1); // summed to 0, not yet normalized
    // Revenue is 1 + 2 plus the rates' 0. The 11 of costs matches salaries 5 plus other costs 6;
    // with goods 3 and incidental costs 4 added it would be 18.
    EXPECT_EQ(t.TotalRevenue(), M("3"));
    EXPECT_EQ(t.TotalCosts(), M("11"));

    TLedgerTotals twice = t;
    // The copy is taken first so that t can be added to its own earlier value: the count goes 3 +
    // 3 = 6 and the research amount 8 + 8 = 16.
    twice.AddTotals(t);
    EXPECT_EQ(twice.EntryCount, 6);
    EXPECT_EQ(twice.ResearchAmount, M("16"));

    // Clear has to empty the rates as well as the columns, because TotalRevenue counts both.
    t.Clear();
    EXPECT_EQ(t.EntryCount, 0);
    EXPECT_TRUE(t.Rates.isEmpty());
    EXPECT_TRUE(t.TotalRevenue().IsZero());

    // FromEntries also normalizes. The 8.5 row sums to 0 and disappears, and the rest is sorted
    // from the highest rate down, although 2 was added before 3. The count stays 4 because it
    // counts entries, not rate rows.
    const TLedgerTotals from = TLedgerTotals::FromEntries(
        {Record(1, "2", "10"), Record(1, "8.5", "100"), Record(1, "8.5", "-100"), Record(1, "3", "5")});
    EXPECT_EQ(from.EntryCount, 4);
    EXPECT_EQ(from.Rates, (TLedgerRateAmountArray{TLedgerRateAmount::Make(M("3"), M("5")),
                                                  TLedgerRateAmount::Make(M("2"), M("10"))}));
    // These entries carry no sales column, so the 15 is 10 + 5 from the rates alone.
    EXPECT_EQ(from.TotalRevenue(), M("15"));
}

TEST(LedgerTotals, MonthSummaries)
{
    // February has two entries and March to November none, so the summaries must add up within a
    // month and carry the running totals over empty months.
    const TLedgerEntryArray entries{Book(1, "100", "10"), Book(2, "200", "20"), Book(2, "1", "0"),
                                    Book(12, "5", "5")};
    TLedgerTotals opening;
    // The opening totals hold three different things: an amount to carry forward, a count that
    // must not be carried, and a zero rate row that must not survive.
    opening.SalesRevenue = M("1000");
    opening.EntryCount = 99;
    opening.Rates = {TLedgerRateAmount::Make(M("3"), M("0"))};

    struct TCase {
        int Months;
        int Rows;
    };
    // The number of rows is limited to 0 to 12: asking for 15 months gives 12 rows and asking for
    // -1 gives none.
    for (const TCase& c : std::vector<TCase>{{15, 12}, {12, 12}, {3, 3}, {0, 0}, {-1, 0}})
        EXPECT_EQ(LedgerMonthSummaries(entries, c.Months, opening).size(), c.Rows) << c.Months;

    const TLedgerMonthSummaryArray rows = LedgerMonthSummaries(entries, 12, opening);
    EXPECT_EQ(rows[0].Month, 1);
    EXPECT_EQ(rows[0].Totals.SalesRevenue, M("100"));
    // Running totals start from the opening: 1000 + 100 = 1100 here, then 1100 + 200 + 1 = 1301 in
    // February.
    EXPECT_EQ(rows[0].FromYearStart.SalesRevenue, M("1100"));
    EXPECT_EQ(rows[0].FromYearStart.EntryCount, 1); // the opening's count is not carried
    EXPECT_TRUE(rows[0].FromYearStart.Rates.isEmpty()); // the zero opening rate is normalized away
    EXPECT_EQ(rows[1].Totals.EntryCount, 2);
    EXPECT_EQ(rows[1].FromYearStart.SalesRevenue, M("1301"));
    EXPECT_EQ(rows[1].FromYearStart.OtherCosts, M("30"));
    EXPECT_EQ(rows[1].FromYearStart.EntryCount, 3);
    // June has a row although nothing was booked in it, so a row's index is its month less one.
    EXPECT_EQ(rows[5].Totals.EntryCount, 0);
    EXPECT_EQ(rows[11].Month, 12);
    // December adds its 5 to February's 1301, which came unchanged through the nine empty months.
    EXPECT_EQ(rows[11].FromYearStart.SalesRevenue, M("1306"));
    EXPECT_EQ(rows[11].FromYearStart.EntryCount, 4);
    // The caller's opening totals are left alone.
    EXPECT_EQ(opening.EntryCount, 99);
    EXPECT_EQ(opening.Rates.size(), 1);

    // Rates accumulate over the months like the columns: 8.5 gets 10 + 1 = 11. The highest rate
    // comes first, although February's entries name 3 before 8.5.
    const TLedgerMonthSummaryArray record =
        LedgerMonthSummaries({Record(1, "8.5", "10"), Record(2, "3", "5"), Record(2, "8.5", "1")}, 2, {});
    EXPECT_EQ(record[1].FromYearStart.Rates, (TLedgerRateAmountArray{TLedgerRateAmount::Make(M("8.5"), M("11")),
                                                                     TLedgerRateAmount::Make(M("3"), M("5"))}));
}

TEST(LedgerIncome, WithAndWithoutAClosingSheet)
{
    // The 999 at a rate and the free amount of 77 are decoys: neither may reach the revenue, the
    // costs or the income checked below.
    TLedgerTotals t;
    t.SalesRevenue = M("10000");
    t.OtherRevenue = M("500");
    t.Rates = {TLedgerRateAmount::Make(M("3"), M("999"))}; // the revenue record's rates do not count
    t.GoodsPurchase = M("3000");
    t.IncidentalCosts = M("200");
    t.Salaries = M("1000");
    t.OtherCosts = M("800");
    t.FreeAmount = M("77");

    // With the flag false, the closing amount of 2500 passed in is dropped and reads back as 0.
    // The opening 4000 is kept in its field but left out of the costs, which are 3200 + 1800 =
    // 5000, and the income is 10500 - 5000.
    const TLedgerIncome without = TLedgerIncome::Compute(t, M("4000"), false, M("2500"));
    EXPECT_EQ(without.Revenue, M("10500"));
    EXPECT_EQ(without.OpeningInventory, M("4000"));
    EXPECT_EQ(without.Purchases, M("3200"));
    EXPECT_FALSE(without.HasClosingInventory);
    EXPECT_EQ(without.ClosingInventory, M("0"));
    EXPECT_EQ(without.Expenses, M("1800"));
    EXPECT_EQ(without.InKindSalariesInOtherColumns, M("0"));
    EXPECT_EQ(without.Costs(), M("5000")); // the opening sheet does not count alone
    EXPECT_EQ(without.Income(), M("5500"));

    TLedgerIncome with = TLedgerIncome::Compute(t, M("4000"), true, M("2500"));
    EXPECT_EQ(with.ClosingInventory, M("2500"));
    EXPECT_EQ(with.Costs(), M("6500")); // 4000 + 3200 - 2500 + 1800
    EXPECT_EQ(with.Income(), M("4000"));
    // Costs and Income are worked out from the fields at each call, so setting this field
    // afterwards is enough: costs fall by 300 to 6200 and income rises by 300 to 4300.
    with.InKindSalariesInOtherColumns = M("300");
    EXPECT_EQ(with.Costs(), M("6200"));
    EXPECT_EQ(with.Income(), M("4300"));
}

TEST(LedgerPeriods, DeadlineCaptionAndClosedMonths)
{
    struct TCase {
        int Year;
        int Month;
        QDate Deadline;
        const char* Caption;
    };
    // The deadline is the 20th of the following month, so December's falls in the next year. Month
    // 0 has a null date and an empty name, which leaves the caption with its leading space.
    for (const TCase& c : std::vector<TCase>{{2025, 12, QDate(2026, 1, 20), "grudzień 2025"},
                                             {2025, 3, QDate(2025, 4, 20), "marzec 2025"},
                                             {2024, 1, QDate(2024, 2, 20), "styczeń 2024"},
                                             {2025, 0, QDate(), " 2025"}}) {
        TLedgerPeriod p;
        p.Year = c.Year;
        p.Month = c.Month;
        EXPECT_EQ(p.Deadline(), c.Deadline) << c.Month;
        EXPECT_EQ(p.Caption(), S(c.Caption));
    }
    // The months 1, 4 and 6 differ from the positions 0, 1 and 2, so a lookup that took the index
    // for the month would fail.
    TLedgerPeriodArray periods(3);
    periods[0].Month = 1;
    periods[0].Closed = true;
    periods[1].Month = 4;
    periods[1].Closed = true;
    periods[2].Month = 6; // posted, open
    EXPECT_TRUE(LedgerPeriodClosed(periods, 1));
    EXPECT_TRUE(LedgerPeriodClosed(periods, 4));
    EXPECT_FALSE(LedgerPeriodClosed(periods, 6));
    // A month without a row counts as open.
    EXPECT_FALSE(LedgerPeriodClosed(periods, 2));
    // The gap at months 2 and 3 does not stop the search, and month 6 is later but open, so the
    // answer is 4.
    EXPECT_EQ(LastClosedMonth(periods), 4);
    EXPECT_EQ(LastClosedMonth({}), 0);
    // Rows that are all open give 0, the same as an empty list.
    periods[0].Closed = periods[1].Closed = false;
    EXPECT_EQ(LastClosedMonth(periods), 0);
}

TEST(LedgerKind, FromTaxForms)
{
    // The refusals are shown to the user, so the three texts are compared word for word.
    const QString none = S("Właściciele firmy nie mają ustawień podatku dochodowego na ten rok - ustaw formę "
                           "opodatkowania w kartotece właścicieli.");
    const QString mixed = S("Wspólnicy mają różne formy opodatkowania - ryczałt wybiera się dla wszystkich "
                            "wspólników spółki (art. 9 ust. 3 ustawy o ryczałcie). Popraw ustawienia PIT w kartotece "
                            "właścicieli.");
    const QString card = S("Karta podatkowa - firma nie prowadzi KPiR ani ewidencji przychodów.");
    // Forms holds one form per owner, and Message is empty where the forms are accepted.
    struct TCase {
        QList<TTaxForm> Forms;
        bool Ok;
        TLedgerKind Kind;
        QString Message;
    };
    // A lump sum needs every owner to have it, so mixing it with anything else is refused. The tax
    // card is refused just when no owner has another form: card with scale still gives a book.
    for (const TCase& c : std::vector<TCase>{
             {{}, false, lkBook, none},
             {{tfLumpSum, tfScale}, false, lkBook, mixed},
             {{tfLumpSum, tfTaxCard}, false, lkBook, mixed},
             {{tfTaxCard}, false, lkBook, card},
             {{tfTaxCard, tfTaxCard}, false, lkBook, card},
             {{tfTaxCard, tfScale}, true, lkBook, {}},
             {{tfScale}, true, lkBook, {}},
             {{tfLinear, tfScale}, true, lkBook, {}},
             {{tfLumpSum}, true, lkRevenueRecord, {}},
             {{tfLumpSum, tfLumpSum}, true, lkRevenueRecord, {}},
         }) {
        // Both outputs start with values that would be wrong for a book, so the test notices a
        // path that leaves either unwritten: a refusal must set lkBook and a success must clear
        // the message.
        TLedgerKind kind = lkRevenueRecord;
        QString message = S("stale");
        EXPECT_EQ(LedgerKindFromTaxForms(c.Forms, kind, message), c.Ok) << c.Forms.size();
        EXPECT_EQ(kind, c.Kind);
        EXPECT_EQ(message, c.Message);
    }
}

TEST(LedgerTexts, MoneyPercentAndMonths)
{
    struct TMoney {
        const char* Value;
        const char* Text;
    };
    // Amounts are grouped in threes and rounded to two decimals, with halves going away from zero:
    // 0.005 becomes 0,01.
    for (const TMoney& c : std::vector<TMoney>{{"1234.5", "1 234,50"},
                                               {"0", "0,00"},
                                               {"-1234567.891", "-1 234 567,89"},
                                               {"0.005", "0,01"},
                                               {"999999999.99", "999 999 999,99"}})
        EXPECT_EQ(FormatLedgerMoney(M(c.Value)), S(c.Text)) << c.Value;
    // Percents keep at most two decimals and lose trailing zeros, so 12 stays 12% and 7.125
    // becomes 7,13%. A value that rounds to zero must lose its minus sign, and thousands are not
    // grouped.
    for (const TMoney& c : std::vector<TMoney>{{"8.5", "8,5%"},
                                               {"12", "12%"},
                                               {"12.5", "12,5%"},
                                               {"5.55", "5,55%"},
                                               {"7.125", "7,13%"},
                                               {"0", "0%"},
                                               {"-0.001", "0%"},
                                               {"-2.5", "-2,5%"},
                                               {"1000", "1000%"}})
        EXPECT_EQ(FormatRatePercent(M(c.Value)), S(c.Text)) << c.Value;
    // The list is indexed by month number, with empty texts at 0 and 13 for the values just
    // outside the year. The -1 is checked apart because it cannot index the list.
    const std::vector<const char*> months{"", "styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec", "lipiec",
                                          "sierpień", "wrzesień", "październik", "listopad", "grudzień", ""};
    for (int m = 0; m <= 13; ++m)
        EXPECT_EQ(PolishMonthName(m), S(months[size_t(m)])) << m;
    EXPECT_EQ(PolishMonthName(-1), QString());
}

} // namespace vendaro::test
