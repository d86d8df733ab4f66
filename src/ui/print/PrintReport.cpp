/*
 * Prepares a report from a print document and sends its pages to a preview, a printer, a PDF file
 * or an image. Prepare comes first and stores the laid-out pages; the outputs only read them, so
 * they share the same page breaks. Each output sets up its device and paints with a scale taken
 * from the resolution, the full outputs through PaintAll and the image through PaintPage.
 */
#include "ui/print/PrintReport.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"

#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolBar>

namespace vendaro {

namespace {

// One asker for the whole program; while it is empty, SavePdfAs opens the usual file dialog.
TPrintReport::TPdfFileAsker& PdfFileAsker()
{
    static TPrintReport::TPdfFileAsker asker;
    return asker;
}

constexpr double UnitsPerInch = 96.0;

void PaintAll(const TPreparedReport& report, QPagedPaintDevice& device, QPainter& painter, int resolution)
{
    // At 600 dpi the scale is 600 / 96 = 6.25 device pixels per unit.
    const double scale = resolution / UnitsPerInch;
    for (int i = 0; i < report.Pages.size(); ++i) {
        // The device already stands on its first page, so a new one is asked for only between
        // pages: three pages need two calls.
        if (i > 0)
            device.newPage();
        PrintLayout::PaintPage(painter, report.Pages[i], scale);
    }
}

// The document title as a file name: characters that no file system takes
// become "_".
QString PdfFileNameFor(const QString& title)
{
    // "FV 12/3" becomes "FV 12_3.pdf", and a blank title becomes "wydruk.pdf".
    QString name = title.trimmed();
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32)
            c = u'_';
    if (name.isEmpty())
        name = QStringLiteral("wydruk");
    return name + QStringLiteral(".pdf");
}

} // namespace

void TPrintReport::Prepare(const TPrintDocument& document)
{
    // Checked first because the layout relies on a valid document.
    const QString problem = document.Validate();
    if (!problem.isEmpty())
        throw EPrintDocumentError(problem);
    // The time is taken once, so every page and every later output of this report shows the same
    // one.
    const QString printedAt = FormatDateTimeDots(Clock::Now());
    TPreparedReport report;
    try {
        report = PrintLayout::Build(document, printedAt);
    } catch (const Exception&) {
        // The program's own exceptions, such as the one for too many pages, keep their message;
        // other standard exceptions become one that names the document.
        throw;
    } catch (const std::exception&) {
        throw EPrintReportError(Format("Nie udało się przygotować wydruku \"%s\".", document.Title));
    }
    // Stored only after success, so a failed Prepare leaves the previous report as it was.
    FReport = std::move(report);
}

QString TPrintReport::PreparedText() const
{
    // One entry per text object, in page order: header, body, footer. Empty cells give empty
    // lines, and pictures are left out.
    QStringList lines;
    for (const TPreparedPage& page : FReport.Pages)
        for (const TPrintTextObject& object : page.Objects)
            lines.append(object.Text.trimmed());
    return lines.join(QStringLiteral("\r\n"));
}

void TPrintReport::RenderTo(QPrinter& printer) const
{
    // Set on each call, since the preview dialog lets the user change the printer's page between
    // repaints.
    printer.setPageLayout(PrintLayout::PageLayoutFor(FReport.Landscape));
    printer.setDocName(FReport.Title);
    printer.setCreator(QStringLiteral("Halvo Software"));
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    PaintAll(FReport, printer, painter, printer.resolution());
    painter.end();
}

void TPrintReport::ShowPreview(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(PrintLayout::PageLayoutFor(FReport.Landscape));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(Format("Podgląd wydruku - %s", FReport.Title));
    dialog.resize(1000, 800);
    // The dialog may ask for painting many times; the stored pages are painted again without a new
    // layout. This report must therefore live until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter* target) { RenderTo(*target); });
    // If the dialog has no toolbar, the preview still opens, only without the PDF button.
    if (auto* toolbar = dialog.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        QAction* save = toolbar->addAction(AppIconIcon(aiSave), QStringLiteral("Zapisz PDF..."));
        save->setToolTip(QStringLiteral("Zapisz wydruk jako plik PDF"));
        QObject::connect(save, &QAction::triggered, &dialog, [this, &dialog] {
            // Errors are shown here because an exception must not pass out of a slot into Qt's
            // event loop.
            try {
                SavePdfAs(&dialog);
            } catch (const Exception& e) {
                ShowError(e.Message(), QStringLiteral("Zapis PDF"));
            }
        });
    }
    RunModal(dialog);
}

// False means that the user cancelled, or that the printer could not be started or finished.
bool TPrintReport::Print(bool showDialog, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog, so that it opens with the report's orientation.
    printer.setPageLayout(PrintLayout::PageLayoutFor(FReport.Landscape));
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Drukuj"));
        if (RunModal(dialog) != QDialog::Accepted)
            return false;
    }
    printer.setDocName(FReport.Title);
    printer.setCreator(QStringLiteral("Halvo Software"));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PaintAll(FReport, printer, painter, printer.resolution());
    return painter.end();
}

void TPrintReport::ExportToPdf(const QString& fileName) const
{
    // The data goes to a temporary file that replaces the target only on commit, so an exception
    // on the way leaves an existing PDF untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EPrintReportError(Format("Nie można zapisać pliku PDF \"%s\": %s", fileName, file.errorString()));
    {
        // Writer and painter live in an inner block, so both are finished with the file before it
        // is committed.
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setPageLayout(PrintLayout::PageLayoutFor(FReport.Landscape));
        writer.setTitle(FReport.Title);
        writer.setCreator(QStringLiteral("Halvo Software"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EPrintReportError(Format("Nie można zapisać pliku PDF \"%s\".", fileName));
        PaintAll(FReport, writer, painter, writer.resolution());
        painter.end();
    }
    // Write errors from the painting above, such as a full disk, also come out here.
    if (!file.commit())
        throw EPrintReportError(Format("Nie można zapisać pliku PDF \"%s\": %s", fileName, file.errorString()));
}

// False means only that no file was chosen; a failed export throws.
bool TPrintReport::SavePdfAs(QWidget* parent) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(PdfFileNameFor(FReport.Title));
    QString fileName;
    if (const TPdfFileAsker asker = PdfFileAsker())
        fileName = asker(parent, proposed);
    else
        fileName = QFileDialog::getSaveFileName(parent, QStringLiteral("Zapisz PDF"), proposed,
                                                QStringLiteral("Dokument PDF (*.pdf)"));
    if (fileName.isEmpty())
        return false;
    // "raport" becomes "raport.pdf", while "raport.PDF" stays as it is.
    if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");
    ExportToPdf(fileName);
    return true;
}

QImage TPrintReport::RenderPage(int index, int dpi) const
{
    const QPageLayout layout = PrintLayout::PageLayoutFor(FReport.Landscape);
    const QRect full = layout.fullRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    // Gives the image its real resolution, 3780 dots per metre at 96 dpi, so that point-sized
    // fonts match the scaled rectangles.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    // An index outside the report gives a blank white page of the right size.
    if (index < 0 || index >= FReport.Pages.size())
        return image;
    QPainter painter(&image);
    // The image covers the whole sheet, but PaintPage counts from the printable area, so the
    // origin moves in by the margins.
    painter.translate(layout.paintRectPixels(dpi).topLeft());
    PrintLayout::PaintPage(painter, FReport.Pages[index], dpi / UnitsPerInch);
    return image;
}

void TPrintReport::ShowDocument(const TPrintDocument& document, QWidget* parent)
{
    TPrintReport report;
    report.Prepare(document);
    report.ShowPreview(parent);
}

// An empty asker brings the usual file dialog back.
void TPrintReport::SetPdfFileAsker(TPdfFileAsker asker) { PdfFileAsker() = std::move(asker); }

} // namespace vendaro
