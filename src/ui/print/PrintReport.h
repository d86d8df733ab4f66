#pragma once
// The print runner: every printout made as a print document is previewed,
// printed or saved as PDF here, so all of them share one look (page header
// with title and subtitle, page footer with the time of printing and the page
// number, per section a title, caption/value pairs, a bordered table whose
// column header repeats on every page, bold totals and a closing note).
#include "core/print/PrintDocument.h"
#include "ui/print/PrintLayout.h"

#include <QImage>

class QPrinter;
class QWidget;

namespace vendaro {

class TPrintReport {
public:
    // Checks the document (EPrintDocumentError with the text of Validate) and
    // lays out all its pages (EPrintReportError when it cannot, or when it
    // would need more than 2000 pages). Each call starts from scratch.
    void Prepare(const TPrintDocument& document);

    // Takes pages that a module laid out itself (with the helpers of
    // PrintLayout) in place of a document's.
    void PrepareReport(TPreparedReport report) { FReport = std::move(report); }

    // The pages of the last successful Prepare.
    int PageCount() const { return int(FReport.Pages.size()); }
    // The text of every text object of every page, trimmed, one per line
    // (CR LF), pages in order and objects in their order on the page.
    QString PreparedText() const;
    const TPreparedReport& Report() const { return FReport; }

    // The preview window, modal; it prints and saves PDF ("Zapisz PDF...").
    void ShowPreview(QWidget* parent = nullptr);
    // Prints with or without the print dialog; false when nothing was printed.
    bool Print(bool showDialog, QWidget* parent = nullptr);
    // Writes the pages as a PDF file; an existing file is replaced.
    void ExportToPdf(const QString& fileName) const;
    // Asks for a file name and saves the PDF; false when the user cancelled.
    bool SavePdfAs(QWidget* parent = nullptr) const;
    // A picture of one page at the given resolution (white paper).
    QImage RenderPage(int index, int dpi) const;

    // Prepares the document and shows the preview; errors reach the caller.
    static void ShowDocument(const TPrintDocument& document, QWidget* parent = nullptr);

    // The question for the PDF file name; tests replace it. It gets the
    // proposed path and returns the chosen one, empty when cancelled.
    using TPdfFileAsker = std::function<QString(QWidget* parent, const QString& proposed)>;
    static void SetPdfFileAsker(TPdfFileAsker asker);

private:
    void RenderTo(QPrinter& printer) const;

    TPreparedReport FReport;
};

} // namespace vendaro
