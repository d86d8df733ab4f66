/*
 * Lays out an invoice or pro forma on pages and hands the result to FReport for preview, printing
 * or PDF. LayOut turns the print data into a list of bands, each measured relative to its own top;
 * Paginate then stacks them onto pages, and only there do they get page positions. The page
 * footers come last because they show the total number of pages. Prepare runs this chain and has
 * to be called before the report is shown, printed or exported; the static show and save methods
 * do both steps. Text is wrapped when a cell is made, so heights are known before any page break
 * is decided.
 */
#include "windows/sales/InvoicePrintReport.h"

#include "base/Format.h"
#include "ui/print/PrintLayout.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <algorithm>
#include <qrencode.h>

namespace vendaro {

namespace {

using namespace PrintLayout;

constexpr double SideInsetMm = 2;  // the runner's pages have 10 mm margins; the invoice has 12 mm at the sides
const QColor HeaderFill(237, 237, 237);
// Used both to join lines and to find the breaks in the annotations, which works only where the
// print data uses this same pair of characters.
const QString kBreak = QStringLiteral("\r\n");

// One object of a band, placed relative to the band's top.
struct TBandText {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double MinHeight = 0;
    QString Text;
    QFont Font;
    Qt::Alignment Align = Qt::AlignLeft;
    TPrintTextObject::TVAlign VAlign = TPrintTextObject::vaTop;
    int Frame = TPrintTextObject::frNone;
    QColor Fill;
    QStringList Lines;

    // The wrapped lines plus a gap above and below, but at least MinHeight. Two lines take 2 *
    // LineSpacing + 2 * TextGapY. AddTable raises MinHeight to make the cells of a row equal.
    double Height() const
    {
        return std::max(MinHeight, Lines.size() * LineSpacing(Font) + 2 * TextGapY);
    }
};

// The smallest unit of a page break: Paginate moves a band as a whole and never splits it. Table
// is the index of its header in the headers list, or -1 outside a table.
struct TBand {
    QList<TBandText> Texts;
    QList<TPrintPictureObject> Pictures;  // relative to the band's top
    double MinHeight = 0;
    bool RepeatHeader = false;  // a table row: the table's header is repeated on a new page
    int Table = -1;

    // Reaches down to the lowest text or picture. A band without content is just MinHeight tall,
    // which is how the gaps between blocks are made.
    double Height() const
    {
        double h = MinHeight;
        for (const TBandText& t : Texts)
            h = std::max(h, t.Top + t.Height());
        for (const TPrintPictureObject& p : Pictures)
            h = std::max(h, p.Rect.bottom());
        return h;
    }
};

// The lines are wrapped here for this text, font and width, so changing one of those three on the
// result would leave Lines and Height out of step. Alignment, frame, fill and MinHeight may be set
// afterwards.
TBandText MakeText(double left, double top, double width, const QString& text, double points, bool bold,
                   Qt::Alignment align = Qt::AlignLeft, bool italic = false)
{
    TBandText t;
    t.Left = left;
    t.Top = top;
    t.Width = width;
    t.Text = text;
    t.Font = PrintFont(points, bold, italic);
    t.Align = align;
    t.Lines = WrapText(text, t.Font, width - 2 * TextGapX);
    return t;
}

// Share is a relative weight, not a percentage; AddTable divides it by the sum of all shares.
struct TColumn {
    QString Caption;
    double Share;
    Qt::Alignment Align;
};

// The header band and the row bands of one table spanning the width.
void AddTable(QList<TBand>& bands, QList<TBand>& headers, const QList<TColumn>& columns,
              const QList<QStringList>& rows, const QList<bool>& marked, double width)
{
    // Scaling by the sum makes the columns fill the width whatever the shares add up to. The lines
    // table adds up to 97, so its name column gets 42/97 of the width, about 43%; four columns of
    // 15 get a quarter each.
    double shares = 0;
    for (const TColumn& c : columns)
        shares += c.Share;
    QList<double> widths;
    for (const TColumn& c : columns)
        widths.append(c.Share / shares * width);

    TBand header;
    double left = 0;
    for (int i = 0; i < columns.size(); ++i) {
        TBandText t = MakeText(left, 0, widths[i], columns[i].Caption, 7, true, Qt::AlignHCenter);
        t.VAlign = TPrintTextObject::vaCenter;
        t.Frame = TPrintTextObject::frAll;
        t.Fill = HeaderFill;
        header.Texts.append(t);
        left += widths[i];
    }
    // Every header cell as tall as the tallest.
    const double headerHeight = header.Height();
    for (TBandText& t : header.Texts)
        t.MinHeight = headerHeight;
    // The index is taken before appending, so it points at the header just added. The copy in
    // headers is the one repeated on later pages, and the copy in bands is the first appearance.
    // RepeatHeader stays false on it, so a header that itself starts a page is not printed twice.
    const int table = int(headers.size());
    headers.append(header);
    header.Table = table;
    bands.append(header);

    for (int r = 0; r < rows.size(); ++r) {
        // The marked list may be shorter than the rows or empty, as for the summary table; rows
        // beyond its end are printed upright.
        const bool italic = r < marked.size() && marked[r];
        TBand row;
        row.RepeatHeader = true;
        row.Table = table;
        double x = 0;
        for (int i = 0; i < columns.size(); ++i) {
            // A row with fewer cells than columns gets blank cells, so that its frame is still
            // complete.
            TBandText t = MakeText(x, 0, widths[i], i < rows[r].size() ? rows[r][i] : QString(), 8, false,
                                   columns[i].Align, italic);
            t.VAlign = TPrintTextObject::vaCenter;
            t.Frame = TPrintTextObject::frAll;
            row.Texts.append(t);
            x += widths[i];
        }
        // The tallest cell, or 4.5 mm if that is more, sets the height of all cells in the row.
        // Without this the frames of neighbouring cells would end at different heights when one
        // text wraps.
        double height = 4.5 * Mm;
        for (const TBandText& t : row.Texts)
            height = std::max(height, t.Height());
        for (TBandText& t : row.Texts)
            t.MinHeight = height;
        bands.append(row);
    }
}

// Turns a position within a band into one on the page: x0 is the side inset and y0 the band's top.
// The height is passed in because table cells and free texts get it from different rules.
TPrintTextObject Place(const TBandText& t, double x0, double y0, double height)
{
    TPrintTextObject o;
    o.Rect = QRectF(x0 + t.Left, y0 + t.Top, t.Width, height);
    o.Text = t.Text;
    o.Lines = t.Lines;
    o.Font = t.Font;
    o.Align = t.Align;
    o.VAlign = t.VAlign;
    o.Frame = t.Frame;
    o.Fill = t.Fill;
    return o;
}

// The title with the dates, the parties, the third parties and the correction.
void AddHeadBands(QList<TBand>& bands, const TInvoicePrintData& d, double W, double H)
{
    // Title and dates.
    {
        // The title, number and notice are stacked in the left half while the dates start at the
        // top of the right half. The minimum height keeps the distance to the parties when the
        // texts are short.
        TBand band;
        band.MinHeight = 13.5 * Mm;
        double y = 0;
        TBandText title = MakeText(0, y, H, d.Title, 14, true);
        y += title.Height();
        band.Texts.append(title);
        TBandText number = MakeText(0, y, H, d.Number, 11, true);
        y += number.Height();
        band.Texts.append(number);
        if (!d.Notice.isEmpty())
            band.Texts.append(MakeText(0, y, H, d.Notice, 8, true));
        QStringList dates;
        for (const TInvoicePrintPair& pair : d.Dates)
            dates.append(pair.Caption + u' ' + pair.Value);
        band.Texts.append(MakeText(H, 0, H, dates.join(kBreak), 8, false, Qt::AlignRight));
        bands.append(band);
    }
    // Parties.
    {
        TBand band;
        band.MinHeight = 18 * Mm;
        // Each block stops or starts 2 mm from the middle, which leaves a 4 mm gutter between
        // seller and buyer.
        const double blockWidth = H - 2 * Mm;
        const double right = H + 2 * Mm;
        TBandText seller = MakeText(0, 0, blockWidth, QStringLiteral("Sprzedawca"), 9, true);
        seller.Frame = TPrintTextObject::frBottom;
        TBandText buyer = MakeText(right, 0, blockWidth, QStringLiteral("Nabywca"), 9, true);
        buyer.Frame = TPrintTextObject::frBottom;
        // Both addresses start below the taller of the two captions, so they stay level with each
        // other.
        const double top = std::max(seller.Height(), buyer.Height()) + 1 * Mm;
        band.Texts << seller << buyer << MakeText(0, top, blockWidth, d.Seller, 9, false)
                   << MakeText(right, top, blockWidth, d.Buyer, 9, false);
        bands.append(band);
    }
    if (!d.OtherParties.isEmpty()) {
        TBand band;
        band.Texts.append(MakeText(0, 0, W, QStringLiteral("Podmioty trzecie: ") + d.OtherParties, 8, false));
        bands.append(band);
    }
    if (!d.Correction.isEmpty()) {
        TBand band;
        band.Texts.append(MakeText(0, 0, W, d.Correction, 8, true));
        bands.append(band);
    }
    // A little air before the tables.
    {
        TBand gap;
        gap.MinHeight = 2 * Mm;
        bands.append(gap);
    }
}

void AddLinesTable(QList<TBand>& bands, QList<TBand>& headers, const TInvoicePrintData& d, double W)
{
    const QList<TColumn> columns{{QStringLiteral("Lp."), 5, Qt::AlignRight},
                                 {QStringLiteral("Nazwa towaru lub usługi"), 42, Qt::AlignLeft},
                                 {QStringLiteral("Ilość"), 9, Qt::AlignRight},
                                 {QStringLiteral("J.m."), 7, Qt::AlignHCenter},
                                 {d.PriceCaption, 12, Qt::AlignRight},
                                 {d.ValueCaption, 13, Qt::AlignRight},
                                 {QStringLiteral("Stawka VAT"), 9, Qt::AlignHCenter}};
    QList<QStringList> rows;
    QList<bool> marked;
    for (const TInvoicePrintLine& l : d.Lines) {
        rows.append({l.No, l.Name, l.Quantity, l.UnitName, l.Price, l.Value, l.Rate});
        // Lines flagged Before are the marked ones, which AddTable prints in italics.
        marked.append(l.Before);
    }
    AddTable(bands, headers, columns, rows, marked, W);
}

void AddSummaryTable(QList<TBand>& bands, QList<TBand>& headers, const TInvoicePrintData& d, double W)
{
    QList<TColumn> columns{{QStringLiteral("Stawka VAT"), 15, Qt::AlignHCenter},
                           {QStringLiteral("Wartość netto"), 15, Qt::AlignRight},
                           {QStringLiteral("Kwota VAT"), 15, Qt::AlignRight},
                           {QStringLiteral("Wartość brutto"), 15, Qt::AlignRight}};
    // The extra column depends on the same flag as the extra cell in each row below, and the two
    // must change together. With it there are five equal shares, so each column takes a fifth of
    // the width.
    if (d.ShowVatPln)
        columns.append({QStringLiteral("VAT w zł"), 15, Qt::AlignRight});
    QList<QStringList> rows;
    for (const TInvoicePrintSummary& s : d.Summary) {
        QStringList row{s.Rate, s.Net, s.Vat, s.Gross};
        if (d.ShowVatPln)
            row.append(s.VatPln);
        rows.append(row);
    }
    AddTable(bands, headers, columns, rows, {}, W);
}

// Totals, payment, KSeF, the codes and the invoice footer.
TBand TotalsBand(const TInvoicePrintData& d, double W)
{
    // Everything from the totals to the invoice footer goes into one band and so stays together on
    // one page. From here on y is the bottom of what has been placed so far.
    TBand band;
    double y = 2 * Mm;
    TBandText totals = MakeText(0, y, W,
                                Format(QStringLiteral("Razem netto: %s   VAT: %s   brutto: %s %s"), d.TotalNet,
                                       d.TotalVat, d.TotalGross, d.CurrencyCode),
                                9, false, Qt::AlignRight);
    y += totals.Height();
    TBandText due = MakeText(0, y, W, Format(QStringLiteral("Do zapłaty: %s %s"), d.AmountDue, d.CurrencyCode), 12,
                             true, Qt::AlignRight);
    y += due.Height() + 2 * Mm;
    band.Texts << totals << due;
    const double code = 40 * Mm;
    const bool hasQr = !d.QrUrl.isEmpty();
    const bool twoCodes = hasQr && !d.CertificateQrUrl.isEmpty();
    // One code takes 40 mm and two take 2 * 40 + 12 = 92 mm. With another 4 mm of space, the texts
    // beside them are wrapped to W less 44 mm or 96 mm.
    const double qrArea = hasQr ? (twoCodes ? 2 * code + 12 * Mm : code) : 0;
    const double textWidth = hasQr ? W - qrArea - 4 * Mm : W;
    // The texts on the left and the codes on the right both start here. y moves on with the texts
    // alone, so the codes need this fixed copy.
    const double blockTop = y;
    QString left = d.Payment;
    if (!d.Annotations.isEmpty()) {
        if (!left.isEmpty())
            left += kBreak;
        // The annotations are put on one running line, with "; " in place of each break, to save
        // height.
        left += QStringLiteral("Adnotacje: ") + QString(d.Annotations).replace(kBreak, QStringLiteral("; "));
    }
    if (!left.isEmpty()) {
        TBandText payment = MakeText(0, y, textWidth, left, 8, false);
        y += payment.Height();
        band.Texts.append(payment);
    }
    QString ksef;
    if (!d.KsefNumber.isEmpty())
        ksef = QStringLiteral("Numer KSeF: ") + d.KsefNumber;
    if (!d.KsefNote.isEmpty())
        ksef += (ksef.isEmpty() ? QString() : kBreak) + d.KsefNote;
    if (!ksef.isEmpty()) {
        TBandText text = MakeText(0, y + 1 * Mm, textWidth, ksef, 8, true);
        y += 1 * Mm + text.Height();
        band.Texts.append(text);
    }
    if (hasQr) {
        const double right = W;
        // Adds a code and its caption. The address is also kept as the picture's Link, from which
        // PreparedQrText reads it back.
        auto addCode = [&](double codeLeft, const QString& url, const QString& label, const QString& name) {
            TPrintPictureObject picture;
            picture.Rect = QRectF(codeLeft, blockTop, code, code);
            picture.Image = TInvoicePrintReport::QrBitmap(url, 8);
            picture.Name = name;
            picture.Link = url;
            band.Pictures.append(picture);
            // The caption is wider than its code; it never leaves the page.
            const double labelWidth = code + 8 * Mm;
            // Captions are 48 mm wide. The right code starts at W - 40 mm, so its caption would
            // start at W - 44 mm and is pulled back to W - 48 mm. The left code starts at W - 92
            // mm and its caption runs from W - 96 mm to W - 48 mm. The two captions just meet, so
            // a gap below 12 mm between the codes would make them overlap.
            const double labelLeft = std::min(codeLeft - 4 * Mm, W - labelWidth);
            band.Texts.append(MakeText(labelLeft, blockTop + code, labelWidth, label, 7, true, Qt::AlignHCenter));
        };
        const double invoiceLeft = right - code;
        addCode(invoiceLeft, d.QrUrl, d.QrLabel, kInvoiceQrName);
        if (twoCodes)
            addCode(invoiceLeft - 12 * Mm - code, d.CertificateQrUrl, d.CertificateQrLabel, kCertificateQrName);
        // Leaves room for one caption line under the codes before the verification address, which
        // uses the full width.
        double codesBottom = blockTop + code + LineSpacing(PrintFont(7, true)) + 2 * TextGapY;
        TBandText link = MakeText(0, codesBottom, W, QStringLiteral("Weryfikacja faktury w KSeF: ") + d.QrUrl, 6,
                                  false, Qt::AlignRight);
        band.Texts.append(link);
        // The footer has to clear both sides, so the lower of the text column and the code column
        // counts.
        y = std::max(y, codesBottom + link.Height());
    }
    if (!d.Footer.isEmpty()) {
        TBandText footer = MakeText(0, y + 2 * Mm, W, d.Footer, 7, false);
        footer.Frame = TPrintTextObject::frTop;
        band.Texts.append(footer);
    }
    return band;
}

// The bands onto pages; a table row that starts a page repeats its header.
TPreparedReport Paginate(const QList<TBand>& bands, const QList<TBand>& headers, const QString& title,
                         double x0, double bodyBottom)
{
    // Starts with one page, so even an empty list of bands gives a report with a page. y is the
    // next free position on the last page.
    TPreparedReport report;
    report.Title = title;
    report.Pages.append(TPreparedPage());
    double y = 0;
    int lastTable = -1;
    for (const TBand& band : bands) {
        const double height = band.Height();
        // With the body ending at 270, a band of 15 at y = 260 would reach 275 and moves to a new
        // page. The test for y > 0 keeps a band taller than a page from leaving an empty page
        // before it; such a band is placed at the top and runs past the body.
        if (y > 0 && y + height > bodyBottom) {
            report.Pages.append(TPreparedPage());
            y = 0;
            // Only table rows ask for the header again. It is placed first and y moves below it,
            // so the row that caused the break follows directly.
            if (band.RepeatHeader && band.Table >= 0) {
                const TBand& header = headers[band.Table];
                const double hh = header.Height();
                for (const TBandText& t : header.Texts)
                    report.Pages.last().Objects.append(Place(t, x0, y, std::max(t.Height(), hh)));
                y += hh;
            }
        }
        TPreparedPage& page = report.Pages.last();
        // Table cells are drawn at MinHeight, which AddTable set to the height of the whole row;
        // other texts take their own height.
        for (const TBandText& t : band.Texts)
            page.Objects.append(Place(t, x0, y, band.RepeatHeader || band.Table >= 0 ? t.MinHeight : t.Height()));
        // Copied by value on purpose: the bands are constant, and the shift to page coordinates
        // must not alter the original.
        for (TPrintPictureObject picture : band.Pictures) {
            picture.Rect.translate(x0, y);
            page.Pictures.append(picture);
        }
        y += height;
        lastTable = band.Table;
        // Checked after each band, and a band adds at most one page, so the layout stops as soon
        // as the limit is passed.
        if (report.Pages.size() > PageLimit)
            throw EPrintReportError(QStringLiteral("Wydruk ma za dużo stron."));
    }
    Q_UNUSED(lastTable);
    return report;
}

void AddPageFooters(TPreparedReport& report, double x0, double W, double pageHeight, double footerHeight)
{
    const int total = int(report.Pages.size());
    for (int i = 0; i < total; ++i) {
        // The footer lies in the strip that LayOut keeps free below the body, 1 mm under its upper
        // edge. All pages must exist before this runs, as the total is printed on each.
        const double top = pageHeight - footerHeight + 1 * Mm;
        TBandText program = MakeText(0, 0, W / 4, QStringLiteral("Vendaro - Halvo Software"), 6, false);
        program.Frame = TPrintTextObject::frTop;
        TBandText pageNo = MakeText(W / 2, 0, W / 2, Format(QStringLiteral("Strona %d z %d"), i + 1, total), 6, false,
                                    Qt::AlignRight);
        pageNo.Frame = TPrintTextObject::frTop;
        report.Pages[i].Objects.append(Place(program, x0, top, program.Height()));
        report.Pages[i].Objects.append(Place(pageNo, x0, top, pageNo.Height()));
    }
}

TPreparedReport LayOut(const TInvoicePrintData& d)
{
    const QSizeF usable = UsableSize(false);
    const double x0 = SideInsetMm * Mm;
    // The inset is taken off both sides here, while the shift to the right by x0 is applied only
    // when bands are placed. Band coordinates therefore run from 0 to W.
    const double W = usable.width() - 2 * SideInsetMm * Mm;
    const double H = W / 2;
    const double footerHeight = 5 * Mm;
    // The body ends 5 mm above the usable height, which leaves the strip for the page footers.
    const double bodyBottom = usable.height() - footerHeight;

    QList<TBand> bands;
    QList<TBand> headers;
    AddHeadBands(bands, d, W, H);
    AddLinesTable(bands, headers, d, W);
    {
        TBand gap;
        gap.MinHeight = 3 * Mm;
        bands.append(gap);
    }
    AddSummaryTable(bands, headers, d, W);
    bands.append(TotalsBand(d, W));

    // Trimming removes the space left over when the title or the number is empty.
    TPreparedReport report = Paginate(bands, headers, (d.Title + u' ' + d.Number).trimmed(), x0, bodyBottom);
    AddPageFooters(report, x0, W, usable.height(), footerHeight);
    return report;
}

} // namespace

// Replaces control characters and those that Windows forbids in file names, one for one, so
// "FV/12/A" becomes "FV_12_A". The slashes common in invoice numbers would otherwise be read as
// folders.
QString SafeFileNameText(const QString& text)
{
    QString name = text;
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringLiteral("\"*/\\:<>?|").contains(c))
            c = u'_';
    return name;
}

QImage TInvoicePrintReport::QrBitmap(const QString& text, int modulePixels)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest size that fits the text, so the image size
    // varies with its length. Level M is the medium error correction.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    // The library returns null on failure, for example when the text is too long for a code. A
    // result that was allocated is freed before the exception.
    if (!code || code->width <= 0) {
        if (code)
            QRcode_free(code);
        throw EInvoicePrintError(QStringLiteral("Nie udało się utworzyć kodu QR weryfikacji faktury."));
    }
    // A QR code needs a light border four modules wide to be readable. A code of 25 modules at 8
    // pixels thus gives an image of (25 + 8) * 8 = 264 pixels a side.
    constexpr int QuietZone = 4;
    const int modules = code->width + 2 * QuietZone;
    const int pixels = std::max(1, modulePixels);
    QImage image(modules * pixels, modules * pixels, QImage::Format_RGB888);
    image.fill(Qt::white);
    // The library uses one byte per module, and only the lowest bit tells dark from light; the
    // other bits must be masked out. Each dark module fills a square of pixels, so at 8 pixels the
    // first one starts at (32, 32), inside the border.
    for (int row = 0; row < code->width; ++row)
        for (int col = 0; col < code->width; ++col)
            if (code->data[row * code->width + col] & 1)
                for (int dy = 0; dy < pixels; ++dy)
                    for (int dx = 0; dx < pixels; ++dx)
                        image.setPixel((col + QuietZone) * pixels + dx, (row + QuietZone) * pixels + dy, 0xff000000u);
    QRcode_free(code);
    return image;
}

// The layout is made in a local report and handed to FReport only when complete, so after an
// exception FReport still holds what it had before.
void TInvoicePrintReport::Prepare(const TInvoicePrintData& data)
{
    TPreparedReport report;
    try {
        report = LayOut(data);
    } catch (const EInvoicePrintError&) {
        throw;
    } catch (const std::exception& e) {
        // An EInvoicePrintError, such as the one from QrBitmap, passes through unchanged above.
        // Other standard exceptions are wrapped in that type with the invoice number, so callers
        // have one type to catch for both.
        throw EInvoicePrintError(Format(QStringLiteral("Nie udało się przygotować wydruku faktury %s.%s"), data.Number,
                                        QStringLiteral(" ") + ExceptionText(e).trimmed()));
    }
    FReport.PrepareReport(std::move(report));
}

QString TInvoicePrintReport::PreparedText() const { return FReport.PreparedText(); }

// Searches the pages for a picture by name, ignoring case, and returns the address it was made
// from; the image itself is not decoded. Empty when the print has no such code.
QString TInvoicePrintReport::PreparedQrText(const QString& objectName) const
{
    for (const TPreparedPage& page : FReport.Report().Pages)
        for (const TPrintPictureObject& picture : page.Pictures)
            if (picture.Name.compare(objectName, Qt::CaseInsensitive) == 0)
                return picture.Link;
    return {};
}

void TInvoicePrintReport::ShowPreview(QWidget* parent) { FReport.ShowPreview(parent); }

bool TInvoicePrintReport::Print(bool showDialog, QWidget* parent) { return FReport.Print(showDialog, parent); }

void TInvoicePrintReport::ExportToPdf(const QString& fileName) const { FReport.ExportToPdf(fileName); }

void TInvoicePrintReport::ShowInvoice(const TInvoice& invoice, QWidget* parent)
{
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::Build(invoice));
    report.ShowPreview(parent);
}

void TInvoicePrintReport::SaveInvoicePdf(const TInvoice& invoice, const QString& fileName)
{
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::Build(invoice));
    report.ExportToPdf(fileName);
}

// Differs from ShowInvoice only in the builder: BuildProforma supplies the data, and layout and
// preview are the same.
void TInvoicePrintReport::ShowProforma(const TInvoice& proforma, QWidget* parent)
{
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::BuildProforma(proforma));
    report.ShowPreview(parent);
}

void TInvoicePrintReport::SaveProformaPdf(const TInvoice& proforma, const QString& fileName)
{
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::BuildProforma(proforma));
    report.ExportToPdf(fileName);
}

// Falls back to a KSeF number when the invoice has no number of its own; external invoices keep
// theirs in another field. A number "FV/7" gives "FV_7.pdf".
QString TInvoicePrintReport::ProposedPdfName(const TInvoice& invoice)
{
    QString name = invoice.Number;
    if (name.isEmpty())
        name = invoice.External ? invoice.ExternalKsefNumber : invoice.Ksef.KsefNumber;
    return SafeFileNameText(name) + QStringLiteral(".pdf");
}

QString TInvoicePrintReport::AskPdfFile(const TInvoice& invoice, const QString& title, QWidget* parent)
{
    // Starts in the documents folder, or in the home folder if that is unknown or does not exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QString fileName = QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(ProposedPdfName(invoice)),
                                                    QStringLiteral("Plik PDF (*.pdf)"));
    // A cancelled dialog gives an empty name, which must stay empty so that the caller can tell.
    // Otherwise "faktura" becomes "faktura.pdf", while "faktura.PDF" is left alone.
    if (!fileName.isEmpty() && !fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");
    return fileName;
}

} // namespace vendaro
