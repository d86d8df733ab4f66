/*
 * Builds and checks the content of a printout and gives amounts and dates their printed form. A
 * builder makes a section, adds its columns, then rows and totals, and appends the finished
 * section to a document; Validate is the last check before printing. The Add methods refuse a
 * wrong table at once by raising EPrintDocumentError, while Validate returns its finding as text.
 */
#include "core/print/PrintDocument.h"
#include "base/Format.h"
#include "base/PolishText.h"

namespace vendaro {

TPrintSection TPrintSection::Make(const QString& title)
{
    TPrintSection section;
    section.Title = title;
    return section;
}

void TPrintSection::AddPair(const QString& caption, const QString& value)
{
    Pairs.append({caption, value});
}

void TPrintSection::AddColumn(const QString& caption, double width, TPrintAlign align)
{
    // "not above 0" also refuses NaN, which would spoil every width share.
    if (!(width > 0))
        throw EPrintDocumentError(Format("Kolumna \"%s\" musi mieć dodatnią szerokość.", caption));
    // A column added now would leave the existing rows one cell short. Pairs do not matter here,
    // as they are not part of the table.
    if (!Rows.isEmpty() || !Totals.isEmpty())
        throw EPrintDocumentError(QStringLiteral("Kolumny dodaje się przed wierszami tabeli."));
    AddPrintColumn(Columns, {caption, width, align});
}

void TPrintSection::AddRow(const QStringList& cells, bool bold)
{
    // The columns must already be there: with none added, a row with even one cell is refused.
    if (cells.size() != Columns.size())
        throw EPrintDocumentError(Format("Wiersz tabeli \"%s\" ma %d komórek, a tabela %d kolumn.", Title,
                                         int(cells.size()), int(Columns.size())));
    Rows.append({cells, bold});
}

void TPrintSection::AddTotal(const QStringList& cells)
{
    if (cells.size() != Columns.size())
        throw EPrintDocumentError(Format("Podsumowanie tabeli \"%s\" ma %d komórek, a tabela %d kolumn.", Title,
                                         int(cells.size()), int(Columns.size())));
    Totals.append({cells, true});
}

TPrintDocument TPrintDocument::Make(const QString& title, const QString& subtitle, bool landscape)
{
    TPrintDocument document;
    document.Title = title;
    document.Subtitle = subtitle;
    document.Landscape = landscape;
    return document;
}

// The fields are public, so rows can get in without AddRow or AddTotal; the cell counts are
// therefore compared again here. The order of the checks decides which problem is reported when
// there are several.
QString TPrintDocument::Validate() const
{
    if (Title.trimmed().isEmpty())
        return QStringLiteral("Wydruk nie ma tytułu.");
    if (Sections.isEmpty())
        return Format("Wydruk \"%s\" nie ma treści.", Title);
    for (const TPrintSection& section : Sections) {
        const int columns = PrintColumnCount(section.Columns);
        const auto wrong = [columns](const QList<TPrintRow>& rows) {
            for (const TPrintRow& row : rows)
                if (row.Cells.size() != columns)
                    return true;
            return false;
        };
        // In a section without columns the expected count is 0, so a section with pairs or notes
        // alone passes, but a row with cells does not.
        if (wrong(section.Rows) || wrong(section.Totals))
            return Format("Tabela \"%s\" ma wiersz z niepoprawną liczbą komórek.", section.Title);
    }
    return {};
}

int PrintColumnCount(const QList<TPrintColumn>& columns) { return int(columns.size()); }
int PrintRowCount(const QList<TPrintRow>& rows) { return int(rows.size()); }
int PrintPairCount(const QList<TPrintPair>& pairs) { return int(pairs.size()); }

// The sum against which a column's weight is measured: widths 18 and 12.5 give 30.5, so the first
// column takes 18/30.5 of the page. Without columns it is 0, which a caller must rule out before
// dividing.
double PrintColumnsWidth(const QList<TPrintColumn>& columns)
{
    double sum = 0;
    for (const TPrintColumn& column : columns)
        sum += column.Width;
    return sum;
}

void AddPrintColumn(QList<TPrintColumn>& columns, const TPrintColumn& column) { columns.append(column); }

void AddPrintSection(QList<TPrintSection>& sections, const TPrintSection& section) { sections.append(section); }

// The document gets a copy, so finish the section first; later changes to it do not reach the
// document.
void AddPrintSection(TPrintDocument& document, const TPrintSection& section)
{
    AddPrintSection(document.Sections, section);
}

QString FormatAmount(Money amount) { return FormatAmountPl(amount, 2); }

QString FormatWholeAmount(qint64 amount) { return FormatAmountPl(Money::FromInt(amount), 0); }

QString FormatDateDots(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy.MM.dd")) : QString();
}

QString FormatDateTimeDots(const QDateTime& value)
{
    // Without an AM/PM mark in the pattern, hh is the 24-hour clock. Letter case matters: MM is
    // the month, mm the minutes.
    return value.isValid() ? value.toString(QStringLiteral("yyyy.MM.dd hh:mm")) : QString();
}

QString FormatYearMonth(int year, int month)
{
    if (year < 1 || month < 1 || month > 12)
        return {};
    // The precision .2 pads the month to two digits, so 2024 and 3 give "2024.03"; the year is not
    // padded.
    return Format("%d.%.2d", year, month);
}

} // namespace vendaro
