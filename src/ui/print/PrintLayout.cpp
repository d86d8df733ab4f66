/*
 * Turns a print document into pages of placed text objects, then paints such a page on a painter.
 * Build sends each section through LaySection, which makes bands of cells with their text already
 * wrapped and hands them to the pager. The pager keeps a cursor down the page, breaks or splits
 * what does not fit, and writes the footers last, when the page count is known. Painting draws the
 * stored lines as they are and wraps nothing again, so the page breaks do not depend on the
 * device. Layout and painting take line heights from the same metrics cache.
 */
#include "ui/print/PrintLayout.h"
#include "base/Format.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vendaro::PrintLayout {

namespace {

// Heights and gaps of the printout's bands, in units (see Mm).
constexpr double HeaderBandHeight = 28.35;     // 7.5 mm
constexpr double HeaderTextHeight = 18.9;      // 5 mm
constexpr double FooterBandHeight = 18.9;      // 5 mm
constexpr double SectionTitleBandHeight = 30.24;  // 8 mm
constexpr double SectionTitleTextHeight = 26.46;  // 7 mm
constexpr double ColumnHeaderHeight = 22.68;   // 6 mm
constexpr double RowHeight = 18.9;             // 5 mm
constexpr double NotesBandHeight = 28.35;      // 7.5 mm
constexpr double NotesTextTop = 7.56;          // 2 mm
// The header offers the same two values as TextGapX and TextGapY; a change here has to be made
// there too.
constexpr double GapX = 2;                     // between text and frame
constexpr double GapY = 1;
constexpr double PairCaptionShare = 0.35;
const QColor ColumnHeaderFill(237, 237, 237);

// Texts are measured on a 96 dpi device, so that a unit is a pixel.
const QPaintDevice* MeasureDevice()
{
    // 3780 dots per metre times 0.0254 is 96.012, which gives the 96 dpi wanted. Measuring on a
    // fixed image keeps the screen's own resolution out of the line breaks. The image is static,
    // so the pointer handed out stays valid.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

} // namespace

// Hinting and kerning are off so that text widths grow nearly in step with the resolution: a line
// that fits at 96 dpi must still fit when it is painted at 600 dpi.
QFont PrintFont(double points, bool bold, bool italic)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// Metrics of the few fonts a printout uses, measured once.
const QFontMetricsF& Metrics(const QFont& font)
{
    // The reference returned points into this hash, and a later insert may move the entries, so
    // callers use it at once and do not keep it.
    static QHash<QString, QFontMetricsF> cache;
    const QString key = font.key();
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QFontMetricsF(font, MeasureDevice()));
    return it.value();
}

double LineSpacing(const QFont& font) { return Metrics(font).lineSpacing(); }

// An empty text gives no lines at all, while an empty paragraph inside a text gives one empty
// line: "A", a blank line and "B" come back as three lines.
QStringList WrapText(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // Most cells are one short line: no layout needed.
    if (!text.contains(u'\n') && !text.contains(u'\r') && Metrics(font).horizontalAdvance(text) <= width) {
        lines.append(text);
        return lines;
    }
    // CR LF has to stand first among the choices; otherwise its CR and LF would match one after
    // the other and add an empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QStringList paragraphs = text.split(breaks);
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font, const_cast<QPaintDevice*>(MeasureDevice()));
        QTextOption option;
        // A word wider than the column is broken inside the word, so it cannot run into the
        // neighbouring cell.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A very narrow column can leave no room between the gaps: 3 units wide gives 3 - 4 =
            // -1, which is raised to 1 here.
            line.setLineWidth(std::max(1.0, width));
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            // The space at which a line was broken still belongs to it; left in place, it would
            // shift right-aligned and centred text.
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines.append(piece);
        }
        layout.endLayout();
    }
    return lines;
}

namespace {

// One cell of a band: a text object before it is placed on a page.
struct TCell {
    double Left = 0;
    double Width = 0;
    double Top = 0;        // offset inside the band
    double MinHeight = 0;
    // Text goes along for reading the page as plain text; heights and painting go by Lines, so
    // whoever changes one must change the other.
    QString Text;
    QStringList Lines;
    QFont Font;
    Qt::Alignment Align = Qt::AlignLeft;
    TPrintTextObject::TVAlign VAlign = TPrintTextObject::vaCenter;
    int Frame = TPrintTextObject::frNone;
    QColor Fill;

    // With no lines this is just the two gaps, 2 units, and MinHeight decides the height of the
    // cell.
    double TextHeight() const { return Lines.size() * LineSpacing(Font) + 2 * GapY; }
    double Height() const { return std::max(MinHeight, TextHeight()); }
};

// A horizontal strip of cells placed as one piece; with SameHeight every cell
// grows to the tallest one (table rows, the page header).
struct TBand {
    double MinHeight = 0;
    bool SameHeight = true;
    QList<TCell> Cells;

    // The tallest cell without its offset or the band's own minimum. Emit uses it for the
    // rectangles, so in the page header the line under the text is drawn at 18.9 while the band
    // takes 28.35, leaving 9.45 units free above the body (when the minimums decide).
    double CellsHeight() const
    {
        double h = 0;
        for (const TCell& cell : Cells)
            h = std::max(h, cell.Height());
        return h;
    }
    // The room the band takes on the page, including each cell's offset; the cursor moves on by
    // this much.
    double Height() const
    {
        double h = MinHeight;
        for (const TCell& cell : Cells)
            h = std::max(h, cell.Top + cell.Height());
        return h;
    }
};

// The text is wrapped here, for the width less a gap on both sides. A later change of Width, Font
// or Text does not update Lines.
TCell MakeCell(double left, double width, double minHeight, const QString& text, const QFont& font,
               Qt::Alignment align, TPrintTextObject::TVAlign valign, int frame)
{
    TCell cell;
    cell.Left = left;
    cell.Width = width;
    cell.MinHeight = minHeight;
    cell.Text = text;
    cell.Font = font;
    cell.Align = align;
    cell.VAlign = valign;
    cell.Frame = frame;
    cell.Lines = WrapText(text, font, width - 2 * GapX);
    return cell;
}

Qt::Alignment AlignOf(TPrintAlign align)
{
    switch (align) {
    case paCenter: return Qt::AlignHCenter;
    case paRight: return Qt::AlignRight;
    case paLeft: break;
    }
    return Qt::AlignLeft;
}

// Left edges and widths of table columns as shares of the usable width. The
// edges are summed in whole ten-thousandths of a unit, so neighbouring cells
// meet exactly.
QList<QPair<double, double>> ColumnSpans(const QList<TPrintColumn>& columns, double usableWidth)
{
    // The total of the column widths is a divisor below, so it must not be zero. Widths are only
    // shares: 1 and 3 give the same columns as 25 and 75.
    QList<QPair<double, double>> spans;
    const double total = PrintColumnsWidth(columns);
    qint64 left = 0;
    for (const TPrintColumn& column : columns) {
        // Three equal columns on 100 units become 333333 each, so the edges are 0, 33.3333 and
        // 66.6666; the loss at the right end is 0.0001 units.
        const qint64 width = std::llround(column.Width / total * usableWidth * 10000);
        spans.append({left / 10000.0, width / 10000.0});
        left += width;
    }
    return spans;
}

// The columns decide the number of cells: a row with fewer texts gets empty cells for the rest, so
// its frame stays complete, and texts beyond the last column are not printed.
TBand TableRowBand(const QList<TPrintColumn>& columns, const QStringList& cells, bool bold, bool frame,
                   double usableWidth)
{
    TBand band;
    band.MinHeight = RowHeight;
    const auto spans = ColumnSpans(columns, usableWidth);
    const QFont font = PrintFont(8, bold);
    for (int i = 0; i < columns.size(); ++i)
        band.Cells.append(MakeCell(spans[i].first, spans[i].second, RowHeight, cells.value(i), font,
                                   AlignOf(columns[i].Align), TPrintTextObject::vaCenter,
                                   frame ? TPrintTextObject::frAll : TPrintTextObject::frNone));
    return band;
}

// A long caption wraps and makes the whole header taller; the pager reads that height wherever it
// repeats the header.
TBand ColumnHeaderBand(const QList<TPrintColumn>& columns, double usableWidth)
{
    TBand band;
    band.MinHeight = ColumnHeaderHeight;
    const auto spans = ColumnSpans(columns, usableWidth);
    const QFont font = PrintFont(8, true);
    for (int i = 0; i < columns.size(); ++i) {
        TCell cell = MakeCell(spans[i].first, spans[i].second, ColumnHeaderHeight, columns[i].Caption, font,
                              Qt::AlignHCenter, TPrintTextObject::vaCenter, TPrintTextObject::frAll);
        cell.Fill = ColumnHeaderFill;
        band.Cells.append(cell);
    }
    return band;
}

// Places bands on pages, breaking pages where a band does not fit.
class TPager {
public:
    // The document is kept by reference and must outlive the pager. Header and footer are measured
    // once here, before any page exists, because their heights set the limits of the body.
    TPager(const TPrintDocument& document, const QString& printedAt)
        : FDocument(document), FSize(UsableSize(document.Landscape))
    {
        const double w = FSize.width();
        FHeader.MinHeight = HeaderBandHeight;
        FHeader.Cells.append(MakeCell(0, 0.4 * w, HeaderTextHeight, document.Title, PrintFont(10, true),
                                      Qt::AlignLeft, TPrintTextObject::vaBottom, TPrintTextObject::frBottom));
        FHeader.Cells.append(MakeCell(0.4 * w, 0.6 * w, HeaderTextHeight, document.Subtitle, PrintFont(8, false),
                                      Qt::AlignRight, TPrintTextObject::vaBottom, TPrintTextObject::frBottom));

        // A footer text "X" becomes "X - wydrukowano " and the time; without one, the line starts
        // at "wydrukowano".
        QString footer = document.Footer;
        if (!footer.isEmpty())
            footer += QStringLiteral(" - ");
        footer += QStringLiteral("wydrukowano ") + printedAt;
        FFooter.MinHeight = FooterBandHeight;
        FFooter.Cells.append(MakeCell(0, 0.7 * w, FooterBandHeight, footer, PrintFont(7, false), Qt::AlignLeft,
                                      TPrintTextObject::vaCenter, TPrintTextObject::frTop));
        // The page number is filled in once the page count is known; its
        // width is reserved with the longest text it can have.
        FFooter.Cells.append(MakeCell(0.7 * w, 0.3 * w, FooterBandHeight,
                                      Format("Strona %d z %d", PageLimit, PageLimit), PrintFont(7, false),
                                      Qt::AlignRight, TPrintTextObject::vaCenter, TPrintTextObject::frTop));
        // Taken from the measured bands, so a title that wraps pushes the body down instead of
        // being overprinted. In portrait with the minimum heights the body runs from 28.35 to
        // 1046.93 - 18.9 = 1028.03, which holds 52 table rows of 18.9.
        FBodyTop = FHeader.Height();
        FBodyBottom = FSize.height() - FFooter.Height();
    }

    void NewPage()
    {
        // The test comes before the page is added, so exactly PageLimit pages are allowed. It also
        // keeps the page numbers within the width reserved in the footer.
        if (FPages.size() >= PageLimit)
            throw EPrintReportError(Format("Wydruk \"%s\" przekracza %d stron.", FDocument.Title, PageLimit));
        FPages.append(TPreparedPage());
        Emit(FHeader, 0);
        FCursor = FBodyTop;
    }

    // Places a band below the previous one; `repeat` is the column header that
    // opens every further page of a table.
    void Place(TBand band, const TBand* repeat = nullptr)
    {
        // Each turn places the band and returns, moves it to a new page, or prints a part and goes
        // on with the rest. The band is taken by value because splitting changes it.
        for (;;) {
            const double room = FBodyBottom - FCursor;
            // The small allowance takes up rounding in the summed heights, so a band that fills
            // the page exactly is not pushed to the next one.
            if (band.Height() <= room + 0.001) {
                Emit(band, FCursor);
                FCursor += band.Height();
                return;
            }
            // A break helps only if something already stands on this page. Without this test a
            // band taller than a page would keep opening new pages until the page limit stopped
            // it.
            if (!PageIsEmpty(repeat)) {
                BreakPage(repeat);
                continue;
            }
            // Taller than a whole page: print what fits, the rest on the next.
            TBand rest = SplitToFit(band, room);
            Emit(band, FCursor);
            FCursor += band.Height();
            BreakPage(repeat);
            band = rest;
        }
    }

    // A column header is kept together with the first row under it.
    void PlaceTableStart(const TBand& header, const TBand& firstRow)
    {
        // At the top of the body a break would gain nothing and leave a blank page. Elsewhere a
        // header of 22.68 and a row of 18.9 need 41.58 units, so with 30 left both go to a new
        // page.
        if (FCursor > FBodyTop + 0.001 && header.Height() + firstRow.Height() > FBodyBottom - FCursor + 0.001)
            NewPage();
        // Only the header is placed here; the caller places the first row itself, along with the
        // others.
        Place(header);
    }

    // Call this once, after the last band: it leaves FPageIndex on the last page it numbered. With
    // no pages the loop does nothing and the list is empty.
    QList<TPreparedPage> Finish()
    {
        const int count = int(FPages.size());
        for (int i = 0; i < count; ++i) {
            TBand footer = FFooter;
            footer.Cells[1].Text = Format("Strona %d z %d", i + 1, count);
            // The number replaces the longest text without wrapping again; it is at most as long,
            // as in "Strona 3 z 12".
            footer.Cells[1].Lines = QStringList{footer.Cells[1].Text};
            const double top = FSize.height() - footer.Height();
            // Sends the output of Emit to page i instead of the last page.
            FPageIndex = i;
            Emit(footer, top);
        }
        return FPages;
    }

private:
    bool PageIsEmpty(const TBand* repeat) const
    {
        // A repeated column header alone does not count as content: with a body top of 28.35 and a
        // header of 22.68, the page is empty until the cursor passes 51.03.
        const double start = FBodyTop + (repeat ? repeat->Height() : 0);
        return FCursor <= start + 0.001;
    }

    void BreakPage(const TBand* repeat)
    {
        NewPage();
        if (repeat) {
            // Written directly and not through Place, which could itself break the page and come
            // back here.
            Emit(*repeat, FCursor);
            FCursor += repeat->Height();
        }
    }

    // Keeps in `band` the lines that fit into `room` and returns the rest.
    TBand SplitToFit(TBand& band, double room) const
    {
        // Copied before any cut, so the rest keeps the columns, fonts, frames and fills of the
        // band.
        TBand rest = band;
        for (int i = 0; i < band.Cells.size(); ++i) {
            TCell& cell = band.Cells[i];
            TCell& tail = rest.Cells[i];
            const double spacing = LineSpacing(cell.Font);
            // At least one line is kept, so every split makes progress and the loop in Place ends.
            // With 100 units of room, no offset and a spacing of 12, (100 - 2) / 12 gives 8 lines;
            // a cell of 20 passes on 12, and one of 3 passes on none but still gets its empty cell
            // on the next page.
            const int fit = std::max(1, int((room - cell.Top - 2 * GapY) / spacing));
            const QStringList lines = cell.Lines;
            cell.Lines = lines.mid(0, fit);
            // After a split, Text has CR LF at every line end, also where the line was only
            // wrapped.
            cell.Text = cell.Lines.join(QStringLiteral("\r\n"));
            // A minimum larger than the room would draw the cell's rectangle into the footer.
            cell.MinHeight = std::min(cell.MinHeight, room - cell.Top);
            tail.Lines = lines.mid(fit);
            tail.Text = tail.Lines.join(QStringLiteral("\r\n"));
            // The offset belongs to the start of the band only; the rest begins right at the top
            // of the body.
            tail.Top = 0;
        }
        band.MinHeight = std::min(band.MinHeight, room);
        // The rest needs no more than a row's minimum height, whatever the whole band asked for.
        rest.MinHeight = std::min(rest.MinHeight, RowHeight);
        return rest;
    }

    void Emit(const TBand& band, double top)
    {
        const double cellsHeight = band.CellsHeight();
        // While sections are laid out the index is -1 and the last page is meant; Finish sets it
        // to reach the earlier pages.
        TPreparedPage& page = FPageIndex >= 0 ? FPages[FPageIndex] : FPages.last();
        for (const TCell& cell : band.Cells) {
            TPrintTextObject object;
            // With SameHeight a one-line cell beside a three-line cell gets the taller rectangle,
            // so the frames of a row line up.
            object.Rect = QRectF(cell.Left, top + cell.Top, cell.Width, band.SameHeight ? cellsHeight : cell.Height());
            object.Text = cell.Text;
            object.Lines = cell.Lines;
            object.Font = cell.Font;
            object.Align = cell.Align;
            object.VAlign = cell.VAlign;
            object.Frame = cell.Frame;
            object.Fill = cell.Fill;
            page.Objects.append(object);
        }
    }

    const TPrintDocument& FDocument;
    QSizeF FSize;
    TBand FHeader;
    TBand FFooter;
    double FBodyTop = 0;
    double FBodyBottom = 0;
    // The next free height on the current page, from the top of the printable area; it stays at or
    // below FBodyTop once a page is open.
    double FCursor = 0;
    int FPageIndex = -1;
    QList<TPreparedPage> FPages;
};

void LaySection(TPager& pager, const TPrintSection& section, double usableWidth)
{
    // Every section starts on its own page, even one without content. This also makes sure that a
    // page exists before the first band is placed.
    pager.NewPage();
    if (!section.Title.isEmpty()) {
        TBand band;
        band.MinHeight = SectionTitleBandHeight;
        band.Cells.append(MakeCell(0, usableWidth, SectionTitleTextHeight, section.Title, PrintFont(12, true),
                                   Qt::AlignLeft, TPrintTextObject::vaCenter, TPrintTextObject::frNone));
        pager.Place(band);
    }
    if (!section.Pairs.isEmpty()) {
        // Captions take 35 and values 65 of 100 shares; in portrait, 718.11 units wide, that is
        // 251.34 and 466.77.
        const QList<TPrintColumn> columns{{QString(), PairCaptionShare * 100, paLeft},
                                          {QString(), (1 - PairCaptionShare) * 100, paLeft}};
        for (const TPrintPair& pair : section.Pairs)
            pager.Place(TableRowBand(columns, {pair.Caption, pair.Value}, false, false, usableWidth));
    }
    if (section.HasTable()) {
        const TBand header = ColumnHeaderBand(section.Columns, usableWidth);
        QList<TBand> rows;
        for (const TPrintRow& row : section.Rows)
            rows.append(TableRowBand(section.Columns, row.Cells, row.Bold, true, usableWidth));
        // Totals join the list after the rows, so they break across pages in the same way and can
        // open a page under a repeated header.
        for (const TPrintRow& row : section.Totals)
            rows.append(TableRowBand(section.Columns, row.Cells, true, true, usableWidth));
        if (rows.isEmpty()) {
            pager.Place(header);
        } else {
            pager.PlaceTableStart(header, rows.first());
            // The first row is placed here as well; the header goes along so that each further
            // page of the table starts with it.
            for (const TBand& row : rows)
                pager.Place(row, &header);
        }
    }
    if (!section.Notes.isEmpty()) {
        TBand band;
        band.MinHeight = NotesBandHeight;
        band.SameHeight = false;
        TCell cell = MakeCell(0, usableWidth, HeaderTextHeight, section.Notes, PrintFont(8, false), Qt::AlignLeft,
                              TPrintTextObject::vaTop, TPrintTextObject::frNone);
        // The offset can be set after the wrapping because it changes only the height, not the
        // width.
        cell.Top = NotesTextTop;
        band.Cells.append(cell);
        pager.Place(band);
    }
}

} // namespace

QPageLayout PageLayoutFor(bool landscape)
{
    return QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter);
}

QSizeF UsableSize(bool landscape)
{
    // Portrait leaves 190 x 277 mm, or 718.11 x 1046.93 units. Working from millimetres avoids the
    // rounding to whole pixels.
    const QSizeF paper = PageLayoutFor(landscape).fullRect(QPageLayout::Millimeter).size();
    return QSizeF((paper.width() - 2 * MarginMm) * Mm, (paper.height() - 2 * MarginMm) * Mm);
}

TPreparedReport Build(const TPrintDocument& document, const QString& printedAt)
{
    TPreparedReport report;
    report.Title = document.Title;
    report.Landscape = document.Landscape;
    // Sections are laid out in document order, and Finish must follow the last of them to add the
    // footers. Going over the page limit throws from inside the loop, so no partial report is
    // returned.
    TPager pager(document, printedAt);
    const double usableWidth = UsableSize(document.Landscape).width();
    for (const TPrintSection& section : document.Sections)
        LaySection(pager, section, usableWidth);
    report.Pages = pager.Finish();
    return report;
}

void PaintPage(QPainter& painter, const TPreparedPage& page, double unitScale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const auto scaled = [unitScale](const QRectF& r) {
        return QRectF(r.x() * unitScale, r.y() * unitScale, r.width() * unitScale, r.height() * unitScale);
    };
    QPen framePen(Qt::black);
    // 0.75 units is about 0.2 mm; at 600 dpi the scale of 6.25 makes it 4.69 pixels.
    framePen.setWidthF(0.75 * unitScale);
    for (const TPrintTextObject& object : page.Objects) {
        const QRectF rect = scaled(object.Rect);
        if (object.Fill.isValid())
            painter.fillRect(rect, object.Fill);
        // The font is not scaled: its size is in points, which the device turns into pixels by its
        // own resolution. Only positions and sizes need unitScale.
        painter.setFont(object.Font);
        painter.setPen(Qt::black);
        const double spacing = LineSpacing(object.Font);
        const double block = object.Lines.size() * spacing;
        // The start for top alignment. A centred block of one 12-unit line in a rectangle from 100
        // to 118.9 starts at 109.45 - 6 = 103.45.
        double y = object.Rect.top() + GapY;
        if (object.VAlign == TPrintTextObject::vaCenter)
            y = object.Rect.center().y() - block / 2;
        else if (object.VAlign == TPrintTextObject::vaBottom)
            y = object.Rect.bottom() - GapY - block;
        for (const QString& line : object.Lines) {
            const QRectF lineRect(object.Rect.left() + GapX, y, object.Rect.width() - 2 * GapX, spacing);
            painter.drawText(scaled(lineRect), int(object.Align | Qt::AlignVCenter) | Qt::TextSingleLine, line);
            y += spacing;
        }
        // The frame comes after the fill, which would otherwise cover the inner half of its lines.
        if (object.Frame != TPrintTextObject::frNone) {
            painter.setPen(framePen);
            if (object.Frame & TPrintTextObject::frLeft)
                painter.drawLine(rect.topLeft(), rect.bottomLeft());
            if (object.Frame & TPrintTextObject::frTop)
                painter.drawLine(rect.topLeft(), rect.topRight());
            if (object.Frame & TPrintTextObject::frRight)
                painter.drawLine(rect.topRight(), rect.bottomRight());
            if (object.Frame & TPrintTextObject::frBottom)
                painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TPrintPictureObject& picture : page.Pictures) {
        if (picture.Image.isNull())
            continue;
        // A square image in a rectangle of 60 x 40 becomes 40 x 40 and is moved 10 units right, to
        // the middle.
        QSizeF size = QSizeF(picture.Image.size()).scaled(picture.Rect.size(), Qt::KeepAspectRatio);
        const QRectF target(picture.Rect.left() + (picture.Rect.width() - size.width()) / 2,
                            picture.Rect.top() + (picture.Rect.height() - size.height()) / 2, size.width(),
                            size.height());
        painter.drawImage(scaled(target), picture.Image);
    }
    painter.restore();
}

} // namespace vendaro::PrintLayout
