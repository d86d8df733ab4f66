#pragma once
// Lays a print document out into pages of text objects, and paints such a
// page on any paint device (printer, PDF, image). The layout works in screen
// units of 96 per inch, so a printout has the same pages whatever it is sent
// to; painting scales the units to the device's resolution.
#include "core/print/PrintDocument.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace vendaro {

// The print runner could not make the report: preparation failed or the
// printout is too long. Its message is meant for the user.
VENDARO_EXCEPTION(EPrintReportError, Exception);

// One text object of a prepared page, in units from the top-left corner of the
// printable area (inside the margins).
struct TPrintTextObject {
    enum TFrame { frNone = 0, frLeft = 1, frTop = 2, frRight = 4, frBottom = 8, frAll = 15 };
    enum TVAlign { vaTop, vaCenter, vaBottom };

    QRectF Rect;
    QString Text;       // the text as the document gave it (the part on this page when split)
    QStringList Lines;  // the text broken into lines of the object's width
    QFont Font;
    Qt::Alignment Align = Qt::AlignLeft;
    TVAlign VAlign = vaCenter;
    int Frame = frNone;
    QColor Fill;        // invalid: no fill
};

// A picture of a prepared page (a QR code), drawn into its rectangle with its
// aspect ratio kept and without smoothing, so that every module stays sharp.
struct TPrintPictureObject {
    QRectF Rect;
    QImage Image;
    QString Name;  // the object's name, to find it on the page
    QString Link;  // what the picture stands for (the text of a code)
};

struct TPreparedPage {
    QList<TPrintTextObject> Objects;  // page header, body in order, page footer
    QList<TPrintPictureObject> Pictures;
};

struct TPreparedReport {
    QString Title;
    bool Landscape = false;
    QList<TPreparedPage> Pages;
};

namespace PrintLayout {

// 1 mm in units (96 per inch), the measure of the report engine we replace.
constexpr double Mm = 3.77953;
constexpr double MarginMm = 10;
constexpr int PageLimit = 2000;

// A4 with 10 mm margins in the document's orientation.
QPageLayout PageLayoutFor(bool landscape);
// The usable width and height of a page in units.
QSizeF UsableSize(bool landscape);

// Lays the document out; the time of printing is the text after "wydrukowano ".
// Raises EPrintReportError when the document needs more than PageLimit pages.
// The document must have passed TPrintDocument::Validate.
TPreparedReport Build(const TPrintDocument& document, const QString& printedAt);

// The font of printouts (Arial, which the system maps to Liberation Sans).
QFont PrintFont(double points, bool bold, bool italic = false);
// The height of one line of the font, in units.
double LineSpacing(const QFont& font);
// Breaks a text into lines no wider than `width`; CR LF, LF and CR end a line.
QStringList WrapText(const QString& text, const QFont& font, double width);
// The gaps between a text object's text and its frame, in units.
constexpr double TextGapX = 2;
constexpr double TextGapY = 1;

// Paints one page; `unitScale` is device pixels per unit (device dpi / 96).
// The painter's origin is the top-left corner of the printable area.
void PaintPage(QPainter& painter, const TPreparedPage& page, double unitScale);

} // namespace PrintLayout

} // namespace vendaro
