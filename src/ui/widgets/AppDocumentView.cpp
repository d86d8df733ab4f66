/*
 * Shows HTML held in memory in a restricted text browser and prints or saves it. The window opens
 * with an empty host widget; the first showEvent creates the browser, and its existence is what
 * IsLoaded reports, so preview and printing are refused until then. Printing draws from the
 * browser, while saving works from the stored HTML through the replaceable FSaver and needs no
 * loaded page. PreparedHtml supplies the head elements for both display and saving.
 */
#include "ui/widgets/AppDocumentView.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

namespace vendaro {

namespace {

// The declared charset has to agree with the encoding WriteHtmlFile uses.
const QString MetaElements = QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");

} // namespace

// ---------------------------------------------------------------------------
// Browser

std::function<bool(const QUrl&)> TAppHtmlBrowser::OpenExternal = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

TAppHtmlBrowser::TAppHtmlBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("brwDocument"));
    // Stops the browser from following links itself, which would replace the document shown;
    // anchorClicked is still emitted, and the handler below decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A link with only a fragment, such as #part2, moves within the page.
        if (url.scheme().isEmpty() && url.hasFragment()) {
            scrollToAnchor(url.fragment());
            return;
        }
        // Links with other schemes, and relative ones, do nothing when clicked.
        const QString scheme = url.scheme().toLower();
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
             scheme == QLatin1String("mailto")) && OpenExternal)
            OpenExternal(url);
    });
}

bool TAppHtmlBrowser::IsLocalResource(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A URL without a scheme is a relative path, such as img/logo.png, and passes; one starting
    // with two slashes names a network host and does not.
    return scheme == QLatin1String("data") || scheme == QLatin1String("qrc") || scheme == QLatin1String("file") ||
           (scheme.isEmpty() && !url.toString().startsWith(QLatin1String("//")));
}

QVariant TAppHtmlBrowser::loadResource(int type, const QUrl& name)
{
    // An invalid variant stands for no data, so the page is laid out without that resource.
    if (!IsLocalResource(name))
        return QVariant();
    return QTextBrowser::loadResource(type, name);
}

// ---------------------------------------------------------------------------
// Window

TfrmAppDocumentView::TfrmAppDocumentView(QWidget* owner, const QString& title, const QString& subtitle,
                                         const QString& html, const QString& fileName)
    : TAppCodeForm(owner, title, subtitle), FHtml(html), FFileName(fileName.trimmed())
{
    if (FFileName.isEmpty())
        FFileName = QStringLiteral("podglad");
    resize(1000, 760);
    // Holds the browser's place in the layout until showEvent creates it; the minimum height is
    // therefore set on the host.
    FHost = new QWidget(this);
    FHost->setObjectName(QStringLiteral("pnlHost"));
    auto* layout = new QVBoxLayout(FHost);
    layout->setContentsMargins(0, 0, 0, 0);
    SetDesignMinimumHeight(FHost, 600);
    AddItem(Body(), FHost, QString(), ahClient);
    Body()->SetControlStretch(FHost, 1);
    FPreviewButton = AddFooterButton(QStringLiteral("Podgląd wydruku"), aiSearch, [this] { PrintPreview(); });
    FPrintButton = AddFooterButton(QStringLiteral("Drukuj..."), aiPrint, [this] { Print(); });
    FSaveButton = AddFooterButton(QStringLiteral("Zapisz HTML..."), aiSave, [this] { SaveHtml(); });
    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    FSaver = &TfrmAppDocumentView::SaveWithDialog;
    SetStatus(PdfHint());
}

TfrmAppDocumentView::~TfrmAppDocumentView() = default;

QString TfrmAppDocumentView::PdfHint()
{
    return QStringLiteral("Wydruk do PDF: Drukuj... i drukarka „Drukuj do pliku (PDF)”.");
}

TfrmAppDocumentView* TfrmAppDocumentView::Open(const QString& title, const QString& subtitle, const QString& html,
                                               const QString& fileName)
{
    auto* form = new TfrmAppDocumentView(nullptr, title, subtitle, html, fileName);
    // The window deletes itself on closing, so the returned pointer is valid only until then and
    // the caller must not delete it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    form->show();
    return form;
}

QString TfrmAppDocumentView::PreparedHtml(const QString& html)
{
    // Marks HTML that already has the elements, so preparing a prepared text again changes
    // nothing.
    if (html.contains(QStringLiteral("X-UA-Compatible")))
        return html;
    const int head = int(html.toLower().indexOf(QStringLiteral("<head")));
    // A fragment without a head, such as a lone paragraph, becomes the body of a new page.
    if (head < 0)
        return QStringLiteral("<html><head>") + MetaElements + QStringLiteral("</head><body>") + html +
               QStringLiteral("</body></html>");
    const int close = int(html.indexOf(u'>', head));
    QString result = html;
    // Goes directly behind the opening head tag, ahead of the title and other head content, so the
    // charset is known before any text. If the tag is never closed by an angle bracket, the
    // elements go to the very start.
    result.insert(close < 0 ? 0 : close + 1, MetaElements);
    return result;
}

void TfrmAppDocumentView::showEvent(QShowEvent* event)
{
    TAppCodeForm::showEvent(event);
    // Show events come again each time the window is hidden and shown; the page is built only for
    // the first.
    if (FBrowser)
        return;
    FBrowser = new TAppHtmlBrowser(FHost);
    FHost->layout()->addWidget(FBrowser);
    FBrowser->setHtml(PreparedHtml(FHtml));
    FBrowser->show();
    // A refusal from before the page was there is no longer true.
    if (StatusIsError())
        SetStatus(PdfHint());
}

bool TfrmAppDocumentView::CheckLoaded()
{
    if (IsLoaded())
        return true;
    SetStatus(QStringLiteral("Strona jeszcze się wczytuje - spróbuj za chwilę."), true);
    return false;
}

void TfrmAppDocumentView::PrintTo(QPrinter* printer) const
{
    if (FBrowser && printer)
        FBrowser->print(printer);
}

bool TfrmAppDocumentView::PrintPreview()
{
    if (!CheckLoaded())
        return false;
    // Declared before the dialog, which keeps a pointer to it, and so destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(TitleText());
    // The preview asks for a fresh drawing whenever it needs one, for instance after the page
    // orientation changes, so the handler must be able to draw repeatedly.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p); });
    RunModal(preview);
    return true;
}

bool TfrmAppDocumentView::Print()
{
    if (!CheckLoaded())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (RunModal(dialog) == QDialog::Accepted)
        PrintTo(&printer);
    // True means that the dialog was shown, also when the user cancelled it and nothing was
    // printed.
    return true;
}

bool TfrmAppDocumentView::SaveHtml()
{
    QString name = FFileName;
    // The suffix is tested without regard to case: "raport" becomes "raport.html", while
    // "Raport.HTML" stays as it is.
    if (!name.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
        name += QStringLiteral(".html");
    try {
        // A cancelled dialog or an empty saver returns false and leaves the status line alone; an
        // exception from the saver is shown there as an error.
        if (!FSaver || !FSaver(name, PreparedHtml(FHtml)))
            return false;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    SetStatus(QStringLiteral("Zapisano ") + name + u'.');
    return true;
}

void TfrmAppDocumentView::WriteHtmlFile(const QString& path, const QString& html)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        file.write("\xEF\xBB\xBF");
        file.write(html.toUtf8());
        // The results of the writes above need no test: QSaveFile remembers a failed write, and
        // commit then returns false and leaves the target file as it was.
        written = file.commit();
    }
    if (!written)
        throw Exception(Format(QStringLiteral("Nie można zapisać pliku „%s”: %s"), QDir::toNativeSeparators(path),
                               file.errorString()));
}

bool TfrmAppDocumentView::SaveWithDialog(const QString& fileName, const QString& html)
{
    // A static method has no window of its own, so the dialog is attached to the active one.
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Zapisz HTML"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Strona HTML (*.html)"), QStringLiteral("Wszystkie pliki (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.selectFile(fileName);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // A failed write raises Exception through this method to SaveHtml, which reports it; false is
    // kept for a cancelled dialog.
    WriteHtmlFile(dialog.selectedFiles().constFirst(), html);
    return true;
}

} // namespace vendaro
