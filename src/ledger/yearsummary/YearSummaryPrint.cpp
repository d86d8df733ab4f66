// The landscape printout of the year summary: half-years of six months, each
// on its own page, with optional quarter columns and the year's total.
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/yearsummary/YearSummary.h"

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const char* const kQuarterNames[] = {"I", "II", "III", "IV"};

// One layout drives both AddColumns and RowCells, which must test its fields in the same order so
// that each cell falls under its heading.
struct TPrintLayout {
    int FirstMonth = 1;
    bool Opening = false; // the column "Przed programem"
    bool Quarters = false;
    bool Total = false;   // the column "Razem"
};

void AddColumns(TPrintSection& section, const TPrintLayout& layout)
{
    section.AddColumn(S("Pozycja"), 16, paLeft);
    if (layout.Opening)
        section.AddColumn(S("Przed programem"), 10, paRight);
    for (int m = layout.FirstMonth; m < layout.FirstMonth + 6; ++m) {
        section.AddColumn(PolishMonthName(m), 10, paRight);
        // A quarter's column follows its last month: m = 6 gives index 1, "II".
        if (layout.Quarters && m % 3 == 0)
            section.AddColumn(S(kQuarterNames[m / 3 - 1]) + S(" kw."), 10, paRight);
    }
    if (layout.Total)
        section.AddColumn(S("Razem"), 11, paRight);
}

QStringList RowCells(const TYearSummary& summary, TYearSummaryRow row, const TPrintLayout& layout)
{
    QStringList cells{YearSummaryRowCaption(row)};
    // Rows outside the ledger get an empty cell rather than none, otherwise their months would
    // shift one column to the left.
    if (layout.Opening)
        cells << (YearSummaryRowSection(row) == yssLedger ? FormatAmount(summary.Opening(row)) : QString());
    for (int m = layout.FirstMonth; m < layout.FirstMonth + 6; ++m) {
        // Months not covered stay blank, which tells them apart from a covered month whose amount
        // is zero.
        cells << (summary.HasMonth(m) ? FormatAmount(summary.Month(row, m)) : QString());
        // A quarter is filled as soon as its first month is covered, so with LastMonth 4 the
        // second quarter shows April alone.
        if (layout.Quarters && m % 3 == 0)
            cells << (summary.HasQuarter(m / 3) ? FormatAmount(summary.Quarter(row, m / 3)) : QString());
    }
    if (layout.Total)
        cells << (summary.LastMonth >= 1 ? FormatAmount(summary.Total(row)) : QString());
    return cells;
}

} // namespace

TPrintDocument TYearSummary::ToPrintDocument(const QString& companyName, bool quarters) const
{
    TPrintDocument document = TPrintDocument::Make(Format("Zestawienie roku %d", Year),
                                                   companyName + S(" - ") + PeriodText(), true);
    document.Footer = S("Vendaro - Halvo Software");
    // Up to June one half-year is enough; from July on, the second is added. An empty summary
    // still gets the first, with blank cells.
    const int sectionCount = LastMonth < 7 ? 1 : 2;
    const QList<TYearSummaryRow> rows = Rows();
    for (int part = 0; part < sectionCount; ++part) {
        TPrintLayout layout;
        layout.FirstMonth = 1 + 6 * part;
        // The opening belongs before January and the total after the last half-year; with a single
        // part both are on the same page.
        layout.Opening = part == 0 && HasOpening;
        layout.Quarters = quarters;
        layout.Total = part == sectionCount - 1;
        TPrintSection section = TPrintSection::Make(
            Format("%s - %s", PolishMonthName(layout.FirstMonth), PolishMonthName(layout.FirstMonth + 5)));
        AddColumns(section, layout);
        // Counted after AddColumns, as the width depends on the layout: the first of two parts
        // with opening and quarters has 1 + 1 + 6 + 2 = 10 columns.
        const int columns = PrintColumnCount(section.Columns);
        for (int i = 0; i < rows.size(); ++i) {
            const TYearSummaryRow row = rows[i];
            // Rows come grouped by section, so comparing with the previous row is enough to place
            // one heading before each group.
            if (i == 0 || YearSummaryRowSection(row) != YearSummaryRowSection(rows[i - 1])) {
                QStringList heading{SectionCaption(YearSummaryRowSection(row))};
                // Pads the heading with empty cells to the full width of the table.
                while (heading.size() < columns)
                    heading << QString();
                section.AddRow(heading, true);
            }
            section.AddRow(RowCells(*this, row, layout), YearSummaryIsBalanceRow(row));
        }
        if (layout.Total)
            section.Notes = S("Obroty - z dokumentów (brutto, w PLN po kursie z dokumentu). Rozrachunki - stan na "
                              "koniec miesiąca; w kwartale i „Razem” - stan na koniec okresu. Saldo VAT dodatnie - do "
                              "zapłaty.");
        AddPrintSection(document, section);
    }
    return document;
}

} // namespace vendaro
