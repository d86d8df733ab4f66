#pragma once
// A window that shows an HTML document (visualisations of official XML
// files, reports and answers from the maker's service) with print preview,
// printing (PDF through the printer dialog), saving the HTML and closing.
//
// The document is shown by a plain text browser: no scripts run, nothing is
// fetched from the network (only data: and local resources load), and a link
// opens only when the user clicks it. The HTML is shown from memory; no
// temporary file is written.
#include "ui/framework/AppCodeForm.h"

#include <QTextBrowser>
#include <functional>

class QPrinter;

namespace vendaro {

// The browser of the viewer: refuses every resource that is not local.
class TAppHtmlBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TAppHtmlBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // Whether a resource of the URL may be loaded (data:, qrc: and local files).
    static bool IsLocalResource(const QUrl& url);

    // Opens a clicked link outside (web and mail links only); replaceable by tests.
    static std::function<bool(const QUrl&)> OpenExternal;
};

class TfrmAppDocumentView : public TAppCodeForm {
    Q_OBJECT
public:
    // Saves the HTML under the proposed file name; true when saved.
    using TSaver = std::function<bool(const QString& fileName, const QString& html)>;

    TfrmAppDocumentView(QWidget* owner, const QString& title, const QString& subtitle, const QString& html,
                        const QString& fileName = QString());
    ~TfrmAppDocumentView() override;

    // A window of the application that frees itself when closed, shown
    // without blocking.
    static TfrmAppDocumentView* Open(const QString& title, const QString& subtitle, const QString& html,
                                     const QString& fileName = QString());
    // The status line's hint on printing to PDF.
    static QString PdfHint();
    // The HTML with the compatibility and UTF-8 meta elements of the document head.
    static QString PreparedHtml(const QString& html);

    QString Html() const { return FHtml; }
    QString FileName() const { return FFileName; }
    TAppHtmlBrowser* Browser() const { return FBrowser; }
    QPushButton* PreviewButton() const { return FPreviewButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    const TSaver& Saver() const { return FSaver; }
    void SetSaver(TSaver saver) { FSaver = std::move(saver); }
    // The page is loaded: preview and printing may run.
    bool IsLoaded() const { return FBrowser != nullptr; }

    bool SaveHtml();
    // The preview and the print command; false (with the status line's
    // error) before the page has loaded.
    bool PrintPreview();
    bool Print();
    // Writes the document into a printer (what preview and printing draw).
    void PrintTo(QPrinter* printer) const;

    // The default saver: the save dialog, then the file as UTF-8 with a BOM.
    static bool SaveWithDialog(const QString& fileName, const QString& html);
    // Writes the file as UTF-8 with a byte-order mark (through a temporary
    // file that replaces the target only when complete); raises Exception.
    static void WriteHtmlFile(const QString& path, const QString& html);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool CheckLoaded();

    QString FHtml;
    QString FFileName;
    QWidget* FHost = nullptr;
    TAppHtmlBrowser* FBrowser = nullptr;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    TSaver FSaver;
};

} // namespace vendaro
