#pragma once
// The print document: what every module fills to get a printout. The print
// runner of the window layer turns it into pages (preview, printer, PDF); the
// engine only builds and checks it, so print builders are tested without a
// display.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// Misuse of a print document: a column without positive width, a column after
// rows, a row whose cell count differs from the column count, a document that
// cannot be printed. Its message is meant for the user.
VENDARO_EXCEPTION(EPrintDocumentError, Exception);

// Horizontal alignment of a table column.
enum TPrintAlign { paLeft, paCenter, paRight };

struct TPrintPair {
    QString Caption;
    QString Value;
};

struct TPrintColumn {
    QString Caption;
    double Width = 1;  // a relative weight: a share of the usable page width
    TPrintAlign Align = paLeft;
};

struct TPrintRow {
    QStringList Cells;
    bool Bold = false;
};

// One section: a title, caption/value pairs, a table (columns, rows, bold
// totals) and a closing note. Each section of a printout starts a new page.
struct TPrintSection {
    QString Title;
    QList<TPrintPair> Pairs;
    QList<TPrintColumn> Columns;
    QList<TPrintRow> Rows;
    QList<TPrintRow> Totals;
    QString Notes;  // printed under the section; lines break at CR LF or LF

    static TPrintSection Make(const QString& title);

    void AddPair(const QString& caption, const QString& value);
    // Columns come before rows; the width must be above 0.
    void AddColumn(const QString& caption, double width, TPrintAlign align = paLeft);
    // As many cells as columns.
    void AddRow(const QStringList& cells, bool bold = false);
    // A summary row under the table, always printed bold.
    void AddTotal(const QStringList& cells);

    bool HasTable() const { return !Columns.isEmpty(); }
};

struct TPrintDocument {
    QString Title;
    QString Subtitle;
    bool Landscape = false;
    QString Footer;  // printed at the foot of every page, before the time of printing
    QList<TPrintSection> Sections;

    static TPrintDocument Make(const QString& title, const QString& subtitle, bool landscape = false);

    // Empty when the document can be printed, otherwise the first problem.
    QString Validate() const;
};

int PrintColumnCount(const QList<TPrintColumn>& columns);
int PrintRowCount(const QList<TPrintRow>& rows);
int PrintPairCount(const QList<TPrintPair>& pairs);
double PrintColumnsWidth(const QList<TPrintColumn>& columns);
void AddPrintColumn(QList<TPrintColumn>& columns, const TPrintColumn& column);
void AddPrintSection(QList<TPrintSection>& sections, const TPrintSection& section);
void AddPrintSection(TPrintDocument& document, const TPrintSection& section);

// The fixed text forms of printouts, independent of the machine's locale.
// "1 234,56": a space between thousands, a decimal comma, two places.
QString FormatAmount(Money amount);
// "12 345": whole złoty, a space between thousands, no decimals.
QString FormatWholeAmount(qint64 amount);
// "2024.03.05"; empty for the zero (invalid) date.
QString FormatDateDots(const QDate& date);
// "2024.03.05 14:07"; empty for the zero (invalid) date-time.
QString FormatDateTimeDots(const QDateTime& value);
// "2024.03"; empty when the year is below 1 or the month outside 1 to 12.
QString FormatYearMonth(int year, int month);

} // namespace vendaro
