// The grid engine without any widget: search, order, groups, summaries and
// the sharing of the width, each as a table of cases over a small list.
#include "base/PolishText.h"
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/GridEngine.h"

#include <QDate>
#include <gtest/gtest.h>

#include <random>

using namespace vendaro;

namespace {

// The values double as column indexes, so their order must match the order in which SetUp adds the
// columns. A column inserted in one place alone would send values and expectations to the wrong
// column.
enum { cNumber, cContractor, cDate, cGross, cRate, cCount, cPaid, cNote, cCode };

// Gross is kept as text and parsed into Money, so no amount passes through a double. An invalid
// Date stands for an invoice without a date.
struct TInvoice {
    const char16_t* Number;
    const char16_t* Contractor;
    QDate Date;
    const char* Gross;
    double Rate;
    int Count;
    bool Paid;
    const char16_t* Note;  // a hidden column
    const char16_t* Code;  // a column never searched
};

// The position in this list is the record number used in the expected results. The rows are chosen
// to collide: 0 and 2 name one contractor in different letter case, 1 and 4 share another, 0 and 3
// have equal amounts, and 3 has no date. Changing a row shifts searches, orders and sums in
// several tests at once.
const TInvoice Invoices[] = {
    {u"FV/1/2025", u"Hurtownia Łódź", QDate(2025, 3, 1), "1234.50", 23, 2, true, u"pilne", u"K-7"},
    {u"FV/2/2025", u"Żabka Polska", QDate(2025, 3, 2), "99.99", 8, 1, false, u"", u"K-1"},
    {u"FV/3/2025", u"hurtownia ŁÓDŹ", QDate(2025, 4, 1), "-20.00", 23, 3, false, u"zwrot", u"K-7"},
    {u"KOR/1/2025", u"Apteka pod Orłem", QDate(), "1234.50", 5, 1, true, u"", u"K-2"},
    {u"FV/4/2025", u"Żabka Polska", QDate(2025, 3, 1), "0.01", 23, 2, true, u"", u"K-1"},
    {u"FV/5/2025", u"Lewandowski", QDate(2024, 12, 31), "7000000", 23, 1, false, u"", u"K-3"},
};
constexpr int InvoiceCount = int(std::size(Invoices));

// Google Test makes a new fixture for each test, so each starts from the six invoices with no
// search text, sorting or groups left over from another. Tests change the engine, call Rebuild,
// and only then read Rows or Order.
class GridEngine : public ::testing::Test {
protected:
    TGridEngine Engine;

    void SetUp() override
    {
        AddColumn(u"Numer", gvtString);
        AddColumn(u"Kontrahent", gvtString);
        AddColumn(u"Data", gvtDate, geDate);
        AddColumn(u"Brutto", gvtCurrency);
        AddColumn(u"VAT %", gvtFloat);
        AddColumn(u"Liczba", gvtInteger);
        AddColumn(u"Zapłacona", gvtBoolean, geCheckBox);
        TGridColumnSpec note = Spec(u"Uwagi", gvtString);
        // Two columns are kept out of the search by different means: this one by not being shown,
        // the next by FindExcluded while it stays visible.
        note.Visible = false;
        Engine.AddColumn(note);
        TGridColumnSpec code = Spec(u"Kod", gvtString);
        code.FindExcluded = true;
        Engine.AddColumn(code);

        Engine.SetRecordCount(InvoiceCount);
        for (int r = 0; r < InvoiceCount; ++r) {
            const TInvoice& i = Invoices[r];
            Engine.SetValue(r, cNumber, QString::fromUtf16(i.Number));
            Engine.SetValue(r, cContractor, QString::fromUtf16(i.Contractor));
            // A missing date is stored as an empty QVariant, not as a QVariant holding an invalid
            // QDate. The sorting test expects this empty value ahead of all dates.
            Engine.SetValue(r, cDate, i.Date.isValid() ? QVariant(i.Date) : QVariant());
            Engine.SetValue(r, cGross, QVariant::fromValue(Money::Parse(QString::fromLatin1(i.Gross))));
            Engine.SetValue(r, cRate, i.Rate);
            Engine.SetValue(r, cCount, i.Count);
            Engine.SetValue(r, cPaid, i.Paid);
            Engine.SetValue(r, cNote, QString::fromUtf16(i.Note));
            Engine.SetValue(r, cCode, QString::fromUtf16(i.Code));
        }
        Engine.Rebuild();
    }

    // Separate from AddColumn so that a test can change a flag such as Visible before the column
    // goes into the engine.
    static TGridColumnSpec Spec(const char16_t* caption, TAppGridValueType type, TAppGridEditor editor = geDefault)
    {
        TGridColumnSpec spec;
        spec.Caption = QString::fromUtf16(caption);
        spec.ValueType = type;
        spec.Editor = editor;
        return spec;
    }
    void AddColumn(const char16_t* caption, TAppGridValueType type, TAppGridEditor editor = geDefault)
    {
        Engine.AddColumn(Spec(caption, type, editor));
    }

    // The rows as short texts: "3" for a data row of record 3, "G:text" for a
    // group row, "F" for a group footer.
    QStringList Rows() const
    {
        // One list shows both the kind and the order of the rows, so a group test can compare the
        // whole layout at once. Data rows give the record number and not the row number, which
        // differ as soon as group rows appear.
        QStringList result;
        for (int row = 0; row < Engine.RowCount(); ++row) {
            switch (Engine.RowKind(row)) {
            case grkData:
                result << QString::number(Engine.RecordOfRow(row));
                break;
            case grkGroup:
                result << QStringLiteral("G:") + Engine.GroupOfRow(row)->Text;
                break;
            default:
                result << QStringLiteral("F");
            }
        }
        return result;
    }
    std::vector<int> Order() const { return Engine.Order(); }
};

TEST_F(GridEngine, SearchFindsTextInShownSearchedColumnsIgnoringLetterCase)
{
    struct TCase {
        const char16_t* Find;
        std::vector<int> Records;
    };
    // The expected records are in list order because no sorting is set. "tak" is a useful miss: it
    // is the text the paid column shows as a group, as the group test proves, yet a check box cell
    // is not matched by it.
    const TCase cases[] = {
        {u"", {0, 1, 2, 3, 4, 5}},
        {u"łódź", {0, 2}},                 // Polish letters in either case
        {u"ŻABKA", {1, 4}},
        {u"fv/", {0, 1, 2, 4, 5}},
        {u"1 234,50", {0, 3}},             // amounts as they are shown
        {u"-20,00", {2}},
        {u"7 000 000,00", {5}},
        {u"01.03.2025", {0, 4}},           // dates as they are shown
        {u"31.12", {5}},
        {u"2024", {5}},                    // numbers and dates too for a text without letters
        {u"8", {1}},                       // the VAT rate
        {u"pilne", {}},                    // a hidden column is not searched
        {u"K-7", {}},                      // nor one excluded from the search
        {u"tak", {}},                      // nor check boxes
        {u"a 2", {}},                      // a text with letters skips numbers and dates
        {u"zupełnie nic", {}},
    };
    // The cases run on one engine, so each new text must fully replace the result of the one
    // before, including after a search that found nothing.
    for (const TCase& c : cases) {
        Engine.SetFindText(QString::fromUtf16(c.Find));
        Engine.Rebuild();
        EXPECT_EQ(Order(), c.Records) << QString::fromUtf16(c.Find).toStdString();
    }
}

TEST_F(GridEngine, SearchFollowsChangedValuesAndColumns)
{
    Engine.SetFindText(QStringLiteral("apteka"));
    Engine.Rebuild();
    EXPECT_EQ(Order(), std::vector<int>{3});
    // The search has already run once over the old name. If the engine kept a search text from
    // that run, record 1 would still be missing here.
    Engine.SetValue(1, cContractor, QStringLiteral("Apteka Nowa"));
    Engine.Rebuild();
    EXPECT_EQ(Order(), (std::vector<int>{1, 3}));
    // The column description is copied out, changed and handed back through SetColumn. Changing
    // the local copy alone has no effect on the engine.
    TGridColumnSpec contractor = Engine.Column(cContractor);
    contractor.FindExcluded = true;
    Engine.SetColumn(cContractor, contractor);
    Engine.Rebuild();
    // The search text is still "apteka", and no other searched column contains it, so excluding
    // the contractor leaves nothing.
    EXPECT_TRUE(Order().empty());
    // A display format with letters makes a number column searchable by letters.
    TGridColumnSpec gross = Engine.Column(cGross);
    gross.Editor = geCurrency;
    gross.DisplayFormat = QStringLiteral(",0.00 \"zł\"");
    Engine.SetColumn(cGross, gross);
    // With the new format records 0 and 3 both show "1 234,50 zł", which contains the text once
    // letter case is ignored. The other amounts end in 99, 00 or 01 before the currency.
    Engine.SetFindText(QStringLiteral("50 ZŁ"));
    Engine.Rebuild();
    EXPECT_EQ(Order(), (std::vector<int>{0, 3}));
}

TEST_F(GridEngine, SortingByTypeWithPolishCollationAndEmptyValuesFirst)
{
    struct TCase {
        int Column;
        bool Ascending;
        std::vector<int> Records;
    };
    // Column -1 means no sorting. The descending amounts show that the order is not simply the
    // ascending one reversed: the equal amounts of 0 and 3 stay as 0, 3 both ways. For
    // contractors, comparing character codes would put "hurtownia" (2) after "Lewandowski" (5),
    // since small letters follow capitals there.
    const TCase cases[] = {
        {-1, true, {0, 1, 2, 3, 4, 5}},
        {cGross, true, {2, 4, 1, 0, 3, 5}},          // equal amounts keep their order
        {cGross, false, {5, 0, 3, 1, 4, 2}},
        {cDate, true, {3, 5, 0, 4, 1, 2}},           // an empty date first
        {cContractor, true, {3, 0, 2, 5, 1, 4}},     // "Ż" after "L", case ignored
        {cCount, false, {2, 0, 4, 1, 3, 5}},
    };
    for (const TCase& c : cases) {
        Engine.SetSort(c.Column, c.Ascending);
        Engine.Rebuild();
        EXPECT_EQ(Order(), c.Records) << c.Column << (c.Ascending ? " asc" : " desc");
    }
}

TEST_F(GridEngine, GroupsMakeGroupRowsWithCountsAndSums)
{
    // The last field of an item chooses its place: false puts the sum in the group row, true in
    // the group footer under its column.
    Engine.GroupItems = {{cGross, skSum, QString(), false}, {cCount, skSum, QString(), true}};
    Engine.GroupFooters = true;
    // Sorting works inside the groups too. Numbers run downwards, so record 2 (FV/3) comes before
    // record 0 (FV/1), and the group takes its text from record 2, the first in it.
    Engine.SetSort(cNumber, false);
    Engine.SetGroupColumns({cContractor});
    Engine.Rebuild();
    // "Hurtownia Łódź" and "hurtownia ŁÓDŹ" are one group (letter case ignored).
    EXPECT_EQ(Rows(), (QStringList{"G:Apteka pod Orłem", "3", "F", "G:hurtownia ŁÓDŹ", "2", "0", "F",
                                   "G:Lewandowski", "5", "F", "G:Żabka Polska", "4", "1", "F"}));
    // Row 3 is the second group row, after one group of three rows. Its sum is -20,00 + 1 234,50 =
    // 1 214,50, and the 2 in brackets is its number of records.
    EXPECT_EQ(Engine.GroupRowText(3), QStringLiteral("Kontrahent: hurtownia ŁÓDŹ (2)   Brutto: 1 214,50"));
    // Row 6 is the footer of the same group, with counts 3 + 2 = 5.
    EXPECT_EQ(Engine.GroupFooterValue(6, cCount).Text, QStringLiteral("5"));
    EXPECT_FALSE(Engine.GroupFooterValue(6, cGross).Valid) << "the sum of the amount is in the group row";
    EXPECT_EQ(Engine.GroupRecords(3), (std::vector<int>{2, 0}));

    // Two levels; a collapsed group keeps only its group row, also after a rebuild.
    Engine.GroupFooters = false;
    // The descending sort by number is still set, which is why record 5 stands before 2 and 4
    // before 0 in the innermost groups. The groups themselves run upwards, "nie" before "tak" and
    // 5 before 23.
    Engine.SetGroupColumns({cPaid, cRate});
    Engine.Rebuild();
    EXPECT_EQ(Rows(), (QStringList{"G:nie", "G:8", "1", "G:23", "5", "2", "G:tak", "G:5", "3", "G:23", "4",
                                   "0"}));
    EXPECT_EQ(Engine.GroupLevel(1), 1);
    // A group is named by its Path and not by its row, because rows are renumbered by Rebuild
    // while the collapsed state has to outlast it.
    Engine.SetGroupExpanded(Engine.GroupOfRow(0)->Path, false);
    Engine.Rebuild();
    EXPECT_EQ(Rows(), (QStringList{"G:nie", "G:tak", "G:5", "3", "G:23", "4", "0"}));
    // Record 1 lies in the collapsed group and so has no row. Record 4 now follows "nie", "tak",
    // "5", record 3 and "23", which makes it row 5.
    EXPECT_EQ(Engine.RowOfRecord(1), -1);
    EXPECT_EQ(Engine.RowOfRecord(4), 5);
    Engine.CollapseAll();
    Engine.Rebuild();
    EXPECT_EQ(Rows(), (QStringList{"G:nie", "G:tak"}));
    Engine.ExpandAll();
    Engine.Rebuild();
    // Opening all groups also undoes the single collapse made earlier: six group rows and six data
    // rows give 12.
    EXPECT_EQ(Engine.RowCount(), 12);
}

TEST_F(GridEngine, SummariesOfTheFooterFollowTheSearch)
{
    struct TCase {
        int Column;
        TAppGridSummaryKind Kind;
        const char16_t* Format;
        const char16_t* All;       // over every record
        const char16_t* Found;     // over the records of "fv/"
    };
    // The text "fv/" leaves out only record 3 (KOR/1/2025). The sum drops by its 1 234,50, and the
    // average becomes 7 001 314,50 / 5 = 1 400 262,90. The rates add up to 105, so 105 / 6 = 17,5
    // for all and 100 / 5 = 20 for those found.
    const TCase cases[] = {
        {cGross, skSum, u"", u"7 002 549,00", u"7 001 314,50"},
        {cGross, skMin, u"", u"-20,00", u"-20,00"},
        {cGross, skMax, u"", u"7 000 000,00", u"7 000 000,00"},
        {cGross, skAverage, u"", u"1 167 091,50", u"1 400 262,90"},
        {cGross, skCount, u"", u"6", u"5"},
        {cCount, skSum, u"", u"10", u"9"},
        {cRate, skAverage, u"", u"17,5", u"20"},
        {cGross, skSum, u",0.00 \"zł\"", u"7 002 549,00 zł", u"7 001 314,50 zł"},
    };
    for (const TCase& c : cases) {
        Engine.FooterItems = {{c.Column, c.Kind, QString::fromUtf16(c.Format), false}};
        // Clears the "fv/" left by the case before, which would otherwise narrow the result over
        // all records.
        Engine.SetFindText(QString());
        Engine.Rebuild();
        EXPECT_EQ(Engine.FooterValue(c.Column).Text, QString::fromUtf16(c.All)) << c.Column << " " << c.Kind;
        Engine.SetFindText(QStringLiteral("fv/"));
        Engine.Rebuild();
        EXPECT_EQ(Engine.FooterValue(c.Column).Text, QString::fromUtf16(c.Found)) << c.Column << " " << c.Kind;
    }
    // Minimum and maximum of no records show nothing; a sum shows zero.
    Engine.FooterItems = {{cGross, skMin, QString(), false}, {cCount, skSum, QString(), false}};
    Engine.SetFindText(QStringLiteral("nic takiego"));
    Engine.Rebuild();
    EXPECT_FALSE(Engine.FooterValue(cGross).Valid);
    EXPECT_EQ(Engine.FooterValue(cCount).Text, QStringLiteral("0"));
}

// A large list writes its search texts in parts on several threads; it
// finds exactly what comparing each shown text would find.
TEST(GridEngineLargeList, FindsWhatEveryShownTextContains)
{
    TGridEngine engine;
    // Returns the index AddColumn gives, so this test does not depend on the column numbers of the
    // fixture.
    const auto add = [&engine](TAppGridValueType type, TAppGridEditor editor = geDefault) {
        TGridColumnSpec spec;
        spec.ValueType = type;
        spec.Editor = editor;
        return engine.AddColumn(spec);
    };
    const int number = add(gvtString);
    const int amount = add(gvtCurrency);
    const int date = add(gvtDateTime, geDate);
    const int rate = add(gvtFloat);
    const int count = add(gvtInteger);
    const int records = 20000;
    engine.SetRecordCount(records);
    for (int r = 0; r < records; ++r) {
        engine.SetValue(r, number, QStringLiteral("Fv/%1/Ł").arg(r));
        // Multiplying by 7919 before the remainder scatters the amounts over the rows. They run
        // from -10 000,00 to 9 999,99 in whole grosze; row 0 has -10 000,00.
        engine.SetValue(r, amount, QVariant::fromValue(Money::FromRaw((qint64(r) * 7919 % 2000000 - 1000000) * 100)));
        // Fifty rows share a date, so 20000 rows cover 400 days, from January 2024 into February
        // 2025. That gives "12.2024" rows to find and rows to pass over.
        engine.SetValue(r, date, QDate(2024, 1, 1).addDays(r / 50));
        engine.SetValue(r, rate, r % 3 == 0 ? 23.0 : 8.5);
        // Counts run from -8 to 8, and one row in a thousand is left empty to bring missing values
        // into the search.
        engine.SetValue(r, count, r % 1000 == 0 ? QVariant() : QVariant(r % 17 - 8));
    }
    for (const char16_t* find : {u"1 234", u"-7", u"8,5", u"fv/19", u"ł", u"12.2024", u"0,00", u"-8"}) {
        const QString text = QString::fromUtf16(find);
        std::vector<int> expected;
        for (int r = 0; r < records; ++r)
            for (int c = 0; c < engine.ColumnCount(); ++c) {
                // Repeats the engine's rule that a text with letters skips numbers and dates.
                // Testing for these two letters is enough for the texts in this list; a new text
                // with other letters needs this line widened.
                const bool letters = text.contains(u'ł') || text.contains(u'f');
                if (letters && c != number)
                    continue;
                if (engine.DisplayText(r, c).contains(text, Qt::CaseInsensitive)) {
                    expected.push_back(r);
                    // One matching cell is enough, and a record must be listed once even if
                    // several of its cells match.
                    break;
                }
            }
        engine.SetFindText(text);
        engine.Rebuild();
        EXPECT_EQ(engine.Order(), expected) << text.toStdString();
        // Without this check a text that occurs nowhere would pass with two empty lists and prove
        // nothing.
        EXPECT_FALSE(expected.empty()) << text.toStdString();
    }
}

TEST(GridEngineWidths, ColumnsShareTheWidthOfTheView)
{
    struct TCase {
        // A column gives its design width, its own minimum (0 for none) and whether it may be
        // resized.
        std::vector<TGridWidthColumn> Columns;
        int Available;
        int Percent;
        bool Fit;
        std::vector<int> Widths;
    };
    // In the case at 150 percent the fixed column takes 150 of 500, and the other 350 are shared 1
    // to 3: 87.5 is cut to 87 and the last column gets 263. In the case with a minimum, 50 of 500
    // parts of 400 would be 40, so the column keeps 120 and leaves 280.
    const TCase cases[] = {
        // Without fitting: the design widths at the scale, the default for none.
        {{{120, 0, true}, {0, 0, true}}, 500, 100, false, {120, 100}},
        {{{120, 0, true}, {0, 0, true}}, 500, 150, false, {180, 150}},
        // Fitting: in proportion to the design widths; the last takes the rest.
        {{{100, 0, true}, {300, 0, true}}, 801, 100, true, {200, 601}},
        // A fixed column keeps its (scaled) width.
        {{{100, 0, false}, {100, 0, true}, {300, 0, true}}, 500, 100, true, {100, 100, 300}},
        {{{100, 0, false}, {100, 0, true}, {300, 0, true}}, 500, 150, true, {150, 87, 263}},
        // A share below the minimum keeps the minimum; the others share the rest.
        {{{50, 120, true}, {450, 0, true}}, 400, 100, true, {120, 280}},
        // Nothing to share: the minimum of each.
        {{{100, 0, true}, {100, 0, true}}, 10, 100, true, {20, 20}},
        // No view width known yet: as without fitting.
        {{{100, 0, true}}, 0, 100, true, {100}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        // The last argument, 20, is the minimum for columns that set none. It wins over the view
        // width: two columns in a view of 10 still get 20 each.
        EXPECT_EQ(GridColumnWidths(c.Columns, c.Available, c.Percent, c.Fit, 20), c.Widths) << "case " << i;
    }
}

TEST(GridEngineWidths, AResizedColumnTakesFromTheNearestResizableNeighbour)
{
    const std::vector<TGridWidthColumn> columns{{100, 0, true}, {100, 0, false}, {100, 0, true}, {100, 0, true}};
    struct TCase {
        int At;
        int Neighbour;
    };
    // The search goes to the right first and skips the fixed column 1, so 0 pairs with 2. Column 3
    // has nothing to its right and turns back to 2.
    const TCase cases[] = {{0, 2}, {2, 3}, {3, 2}, {1, 2}};
    for (const TCase& c : cases)
        EXPECT_EQ(GridResizeNeighbour(columns, c.At), c.Neighbour) << c.At;
    // A lone column has no partner, which is reported as -1.
    EXPECT_EQ(GridResizeNeighbour({{100, 0, true}}, 0), -1);
}

// The texts a search runs over are written by fast paths; they must be the
// very texts the cells show.
TEST(GridEngineTexts, SearchTextsAreTheShownTexts)
{
    // The fixed seed gives the same amounts on each run, so a failure can be repeated.
    std::mt19937_64 random(20250317);
    const char16_t* formats[] = {u",0.00", u",0.####", u",0", u"0.####", u"0.00", u",0.0#"};
    for (int i = 0; i < 20000; ++i) {
        // The remainder is made signed before the subtraction; in unsigned arithmetic the negative
        // half would wrap round to huge values.
        const qint64 raw = qint64(random() % 2000000000000ULL) - 1000000000000LL;
        // Every seventh amount is made 100000 times smaller, below about 1 000,00 either way, to
        // cover short numbers without a thousands space. As there are six formats, each of them
        // meets such amounts.
        const Money value = Money::FromRaw(i % 7 == 0 ? raw / 100000 : raw);
        EXPECT_EQ(FormatGridNumber(value, QStringLiteral(",0.00")), FormatAmountPl(value, 2)) << raw;
        // A format prepared once for many values must write the same text as one given as a string
        // for each value.
        const TGridNumberFormat prepared(QString::fromUtf16(formats[i % std::size(formats)]));
        EXPECT_EQ(prepared.Format(value), FormatGridNumber(value, QString::fromUtf16(formats[i % std::size(formats)])));
    }
    EXPECT_EQ(FormatGridNumber(Money::Min(), QStringLiteral(",0.00")), FormatAmountPl(Money::Min(), 2));
    // This format has no comma and so no thousands spaces, which are taken out of the expected
    // text as well.
    EXPECT_EQ(FormatGridNumber(Money::Max(), QStringLiteral("0.####")), FormatAmountPl(Money::Max(), 4).remove(u' '));
    TGridColumnSpec date;
    date.ValueType = gvtDate;
    // Years of fewer than four digits and a negative year are where writing a date by fixed
    // positions could differ from the general formatter.
    for (const QDate day : {QDate(1, 1, 1), QDate(999, 12, 31), QDate(1000, 1, 1), QDate(9999, 12, 31), QDate(-5, 3, 1)})
        EXPECT_EQ(GridDisplayText(date, day), FormatDatePl(day)) << day.toJulianDay();
    // Stops at the first wrong day, since one mistake could otherwise report thousands of them.
    for (QDate day(1900, 1, 1); day.year() < 2100; day = day.addDays(3))
        ASSERT_EQ(GridDisplayText(date, day), FormatDatePl(day)) << day.toJulianDay();
    date.ValueType = gvtDateTime;
    EXPECT_EQ(GridDisplayText(date, QDateTime(QDate(2025, 3, 9), QTime(8, 5))), QStringLiteral("09.03.2025 08:05"));
}

} // namespace
