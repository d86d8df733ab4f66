#pragma once
// Lays a print document out into pages of text objects, and paints such a
// page on any paint device (printer, PDF, image). The layout works in screen
// units of 96 per inch, so a printout has the same pages whatever it is sent
// to; painting scales the units to the device's resolution.
#include "core/print/PrintDocument.h"

#include <QColor>
#include <QFont>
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

struct TPreparedPage {
    QList<TPrintTextObject> Objects;  // page header, body in order, page footer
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

// Paints one page; `unitScale` is device pixels per unit (device dpi / 96).
// The painter's origin is the top-left corner of the printable area.
void PaintPage(QPainter& painter, const TPreparedPage& page, double unitScale);

} // namespace PrintLayout

} // namespace vendaro
