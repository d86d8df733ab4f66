/*
 * Tests the printout model: a document made of sections, each with label and value pairs, a table
 * with totals, and notes. The builder methods check their input at once and throw, while Validate
 * goes over the finished document and returns a message, empty when there is no problem. Columns
 * have to be added before rows and totals, because the cell count of both is checked against them.
 * The last test fixes the text forms of amounts and dates used on printouts.
 */
#include "core/print/PrintDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vendaro;

namespace {

// Gives a section with equally wide, left-aligned columns and no rows. TableSection("T", 2) has
// the columns K1 and K2, so a test can break the cell count without other differences.
TPrintSection TableSection(const QString& title, int columns)
{
    TPrintSection section = TPrintSection::Make(title);
    for (int i = 0; i < columns; ++i)
        section.AddColumn(QStringLiteral("K%1").arg(i + 1), 1, paLeft);
    return section;
}

TEST(PrintDocument, BuildsSectionsWithPairsTableTotalsAndNotes)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Raport kasowy"), QStringLiteral("Kasa główna"), true);
    EXPECT_EQ(document.Title, QStringLiteral("Raport kasowy"));
    EXPECT_EQ(document.Subtitle, QStringLiteral("Kasa główna"));
    EXPECT_TRUE(document.Landscape);
    EXPECT_TRUE(document.Sections.isEmpty());

    TPrintSection section = TPrintSection::Make(QStringLiteral("Operacje"));
    section.AddPair(QStringLiteral("Okres:"), QStringLiteral("03.2025"));
    section.AddColumn(QStringLiteral("Data"), 1, paCenter);
    section.AddColumn(QStringLiteral("Kwota"), 2, paRight);
    section.AddRow({QStringLiteral("2025.03.01"), QStringLiteral("100,00")});
    section.AddRow({QStringLiteral("2025.03.02"), QStringLiteral("50,00")}, true);
    section.AddTotal({QStringLiteral("Razem"), QStringLiteral("150,00")});
    section.Notes = QStringLiteral("Uwagi");
    AddPrintSection(document, section);

    // Asserted, not just expected, because the next line takes element 0.
    ASSERT_EQ(document.Sections.size(), 1);
    const TPrintSection& s = document.Sections[0];
    EXPECT_EQ(PrintPairCount(s.Pairs), 1);
    EXPECT_EQ(PrintColumnCount(s.Columns), 2);
    EXPECT_EQ(PrintRowCount(s.Rows), 2);
    EXPECT_FALSE(s.Rows[0].Bold);
    EXPECT_TRUE(s.Rows[1].Bold);
    // The total was added without a bold argument, so AddTotal sets it by itself; for rows it has
    // to be asked for.
    EXPECT_TRUE(s.Totals[0].Bold);
    EXPECT_EQ(s.Columns[1].Align, paRight);
    // The widths 1 and 2 add up to 3, so a column's share of the table is its width divided by
    // this sum.
    EXPECT_DOUBLE_EQ(PrintColumnsWidth(s.Columns), 3.0);
    EXPECT_TRUE(s.HasTable());
    // A title alone makes no table.
    EXPECT_FALSE(TPrintSection::Make(QStringLiteral("Bez tabeli")).HasTable());
    EXPECT_TRUE(document.Validate().isEmpty());
}

TEST(PrintDocument, HelpersOfEmptyArrays)
{
    // The helpers must accept empty lists; a width of 0.0 here means that a caller dividing by the
    // sum has to check for columns first.
    EXPECT_EQ(PrintColumnCount({}), 0);
    EXPECT_EQ(PrintRowCount({}), 0);
    EXPECT_EQ(PrintPairCount({}), 0);
    EXPECT_DOUBLE_EQ(PrintColumnsWidth({}), 0.0);
    QList<TPrintColumn> columns;
    AddPrintColumn(columns, {QStringLiteral("A"), 2.5, paCenter});
    ASSERT_EQ(columns.size(), 1);
    EXPECT_DOUBLE_EQ(columns[0].Width, 2.5);
    QList<TPrintSection> sections;
    // The same function name also takes a bare list of sections instead of a document.
    AddPrintSection(sections, TPrintSection::Make(QStringLiteral("S")));
    EXPECT_EQ(sections.size(), 1);
}

TEST(PrintDocument, BuildersRefuseMisuseWithPolishMessages)
{
    struct TCase {
        const char* Name;
        // The call is wrapped so that it runs inside the try block of the loop and not while the
        // list is being built.
        std::function<void()> Action;
        QString Message;
    };
    const std::vector<TCase> cases = {
        {"zero width",
         [] { TPrintSection::Make(QStringLiteral("T")).AddColumn(QStringLiteral("Kwota"), 0, paRight); },
         QStringLiteral("Kolumna \"Kwota\" musi mieć dodatnią szerokość.")},
        {"negative width",
         [] { TPrintSection::Make(QStringLiteral("T")).AddColumn(QStringLiteral("Lp."), -1, paLeft); },
         QStringLiteral("Kolumna \"Lp.\" musi mieć dodatnią szerokość.")},
        {"not a number",
         [] {
             // Comparisons with NaN are false, so a check written as "width <= 0" would let it
             // through; the test for a positive width has to be put the other way round.
             TPrintSection::Make(QStringLiteral("T")).AddColumn(QStringLiteral("X"),
                                                                std::numeric_limits<double>::quiet_NaN(), paLeft);
         },
         QStringLiteral("Kolumna \"X\" musi mieć dodatnią szerokość.")},
        {"column after rows",
         [] {
             // A column added now would leave the existing row one cell short, so the builder
             // refuses it.
             TPrintSection s = TableSection(QStringLiteral("T"), 1);
             s.AddRow({QStringLiteral("a")});
             s.AddColumn(QStringLiteral("B"), 1, paLeft);
         },
         QStringLiteral("Kolumny dodaje się przed wierszami tabeli.")},
        {"column after totals",
         [] {
             TPrintSection s = TableSection(QStringLiteral("T"), 1);
             // A total alone blocks further columns too, though the message speaks of rows.
             s.AddTotal({QStringLiteral("a")});
             s.AddColumn(QStringLiteral("B"), 1, paLeft);
         },
         QStringLiteral("Kolumny dodaje się przed wierszami tabeli.")},
        {"row with too many cells",
         [] { TableSection(QStringLiteral("Faktury"), 2).AddRow({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}); },
         QStringLiteral("Wiersz tabeli \"Faktury\" ma 3 komórek, a tabela 2 kolumn.")},
        {"row without columns",
         [] { TPrintSection::Make(QStringLiteral("Pusta")).AddRow({QStringLiteral("a")}); },
         QStringLiteral("Wiersz tabeli \"Pusta\" ma 1 komórek, a tabela 0 kolumn.")},
        {"total with too few cells",
         [] { TableSection(QStringLiteral("Faktury"), 3).AddTotal({QStringLiteral("Razem")}); },
         QStringLiteral("Podsumowanie tabeli \"Faktury\" ma 1 komórek, a tabela 3 kolumn.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Action();
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no refusal";
        } catch (const EPrintDocumentError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST(PrintDocument, ValidateReportsTheFirstProblem)
{
    // A title of blanks counts as none. The section is added so that the title is the one thing
    // wrong.
    TPrintDocument untitled = TPrintDocument::Make(QStringLiteral("   "), QString());
    AddPrintSection(untitled, TPrintSection::Make(QStringLiteral("S")));
    EXPECT_EQ(untitled.Validate(), QStringLiteral("Wydruk nie ma tytułu."));

    const TPrintDocument empty = TPrintDocument::Make(QStringLiteral("Zestawienie"), QString());
    EXPECT_EQ(empty.Validate(), QStringLiteral("Wydruk \"Zestawienie\" nie ma treści."));

    // Rows are changed directly (as a builder could), so Validate must find them.
    TPrintDocument badRow = TPrintDocument::Make(QStringLiteral("Zestawienie"), QString());
    // The correct section comes first, so the test fails if Validate stops after one section; the
    // message must name the second.
    TPrintSection good = TableSection(QStringLiteral("Dobra"), 1);
    good.AddRow({QStringLiteral("a")});
    TPrintSection bad = TableSection(QStringLiteral("Zła"), 2);
    // Appended past AddRow, which would have thrown: one cell against two columns.
    bad.Rows.append({{QStringLiteral("a")}, false});
    AddPrintSection(badRow, good);
    AddPrintSection(badRow, bad);
    EXPECT_EQ(badRow.Validate(), QStringLiteral("Tabela \"Zła\" ma wiersz z niepoprawną liczbą komórek."));

    TPrintDocument badTotal = TPrintDocument::Make(QStringLiteral("Zestawienie"), QString());
    TPrintSection totals = TableSection(QStringLiteral("Sumy"), 2);
    // Totals are checked like rows and give the same message, here for three cells against two
    // columns.
    totals.Totals.append({{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true});
    AddPrintSection(badTotal, totals);
    EXPECT_EQ(badTotal.Validate(), QStringLiteral("Tabela \"Sumy\" ma wiersz z niepoprawną liczbą komórek."));
}

TEST(PrintDocument, FixedTextFormsOfPrintouts)
{
    // Rounded to two places, with a comma for decimals and the whole part grouped in threes.
    EXPECT_EQ(FormatAmount(Money::Parse(u"1234567.891")), QStringLiteral("1 234 567,89"));
    // The half is rounded away from zero: -0.005 becomes -0,01 and not 0,00.
    EXPECT_EQ(FormatAmount(Money::Parse(u"-0.005")), QStringLiteral("-0,01"));
    EXPECT_EQ(FormatAmount(Money()), QStringLiteral("0,00"));
    EXPECT_EQ(FormatDateDots(QDate(2024, 3, 5)), QStringLiteral("2024.03.05"));
    // An invalid date prints as empty text, so a missing date leaves its place blank.
    EXPECT_EQ(FormatDateDots(QDate()), QString());
    // Seconds are cut off, not rounded: 14:07:59 stays 14:07.
    EXPECT_EQ(FormatDateTimeDots(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59))), QStringLiteral("2024.03.05 14:07"));
    EXPECT_EQ(FormatDateTimeDots(QDateTime()), QString());
    EXPECT_EQ(FormatYearMonth(2025, 3), QStringLiteral("2025.03"));
    // Covers both sides of the first group border, 999 and 1000, and a negative amount, where the
    // sign must not count as a digit when grouping.
    for (const auto& [amount, text] : std::vector<std::pair<qint64, QString>>{
             {0, QStringLiteral("0")}, {999, QStringLiteral("999")}, {1000, QStringLiteral("1 000")},
             {1234567, QStringLiteral("1 234 567")}, {-45000, QStringLiteral("-45 000")}})
        EXPECT_EQ(FormatWholeAmount(amount), text) << amount;
    EXPECT_EQ(FormatYearMonth(2025, 12), QStringLiteral("2025.12"));
    // Months outside 1 to 12 and the year 0 give empty text instead of something like "2025.13".
    EXPECT_EQ(FormatYearMonth(2025, 0), QString());
    EXPECT_EQ(FormatYearMonth(2025, 13), QString());
    EXPECT_EQ(FormatYearMonth(0, 5), QString());
}

} // namespace
