/*
 * Tests the window that shows an HTML document, saves it and prints it, together with the browser
 * inside it. HTML is first completed with meta elements, and that completed text is what the saver
 * receives. Saving goes through a replaceable function and printing through a modal runner, so the
 * tests run without file or print dialogs. The last test checks that the browser loads nothing
 * from the network and hands a link on only when it is clicked.
 */
#include "ui/UiTestSupport.h"

#include "ui/framework/AppModal.h"
#include "ui/widgets/AppDocumentView.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

using namespace vendaro;

namespace {

class AppDocumentView : public test::TUiTest {};

TEST_F(AppDocumentView, PreparedHtmlGetsTheMetaElements)
{
    const QString meta = QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                                        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    struct TCase {
        QString Html;
        QString Expected;
    };
    // The four ways through: HTML that already names X-UA-Compatible stays as it is; a fragment
    // without a head is wrapped in a whole page; a head in any letter case and with attributes
    // gets the elements right after its tag; a head tag that is never closed gets them in front of
    // the text.
    const TCase cases[] = {
        {QStringLiteral("<html><head><meta http-equiv=\"X-UA-Compatible\"></head></html>"),
         QStringLiteral("<html><head><meta http-equiv=\"X-UA-Compatible\"></head></html>")},
        {QStringLiteral("<p>Zaświadczenie</p>"),
         QStringLiteral("<html><head>") + meta + QStringLiteral("</head><body><p>Zaświadczenie</p></body></html>")},
        {QStringLiteral("<HTML><HEAD lang=\"pl\"><TITLE>UPO</TITLE></HEAD></HTML>"),
         QStringLiteral("<HTML><HEAD lang=\"pl\">") + meta + QStringLiteral("<TITLE>UPO</TITLE></HEAD></HTML>")},
        {QStringLiteral("<head"), meta + QStringLiteral("<head")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TfrmAppDocumentView::PreparedHtml(c.Html), c.Expected) << c.Html.toStdString();
}

TEST_F(AppDocumentView, SavingProposesTheNameWithHtml)
{
    struct TCase {
        QString Name;
        QString Proposed;
    };
    // An empty or blank name falls back to podglad.html. Only the ending .html counts, in any
    // letter case, so upo.htm gets a second ending.
    const TCase cases[] = {{QString(), QStringLiteral("podglad.html")},
                           {QStringLiteral("   "), QStringLiteral("podglad.html")},
                           {QStringLiteral("upo.htm"), QStringLiteral("upo.htm.html")},
                           {QStringLiteral("Deklaracja.HTML"), QStringLiteral("Deklaracja.HTML")}};
    for (const TCase& c : cases) {
        TfrmAppDocumentView view(nullptr, QStringLiteral("UPO"), QString(), QStringLiteral("<p>x</p>"), c.Name);
        QString proposed;
        QString saved;
        // The saver returns whether the file was written, and SaveHtml passes that on. It holds
        // references to this pass's locals, so it is set anew for each view.
        view.SetSaver([&](const QString& name, const QString& html) {
            proposed = name;
            saved = html;
            return true;
        });
        EXPECT_TRUE(view.SaveHtml());
        EXPECT_EQ(proposed, c.Proposed);
        // The view was given a bare paragraph, so this shows that the completed HTML is saved.
        EXPECT_TRUE(saved.contains(QStringLiteral("X-UA-Compatible")));
        EXPECT_EQ(view.StatusText(), QStringLiteral("Zapisano ") + c.Proposed + u'.');
    }
}

TEST_F(AppDocumentView, CancelledSaveLeavesTheStatusLine)
{
    TfrmAppDocumentView view(nullptr, QStringLiteral("UPO"), QString(), QStringLiteral("<p>x</p>"));
    EXPECT_EQ(view.StatusText(), QStringLiteral("Wydruk do PDF: Drukuj... i drukarka „Drukuj do pliku (PDF)”."));
    view.SetSaver([](const QString&, const QString&) { return false; });
    // False from the saver means the user cancelled, which is no error and leaves the hint in
    // place.
    EXPECT_FALSE(view.SaveHtml());
    EXPECT_EQ(view.StatusText(), QStringLiteral("Wydruk do PDF: Drukuj... i drukarka „Drukuj do pliku (PDF)”."));
    // A failing write is told on the status line.
    QTemporaryDir dir;
    view.SetSaver([&dir](const QString&, const QString& html) {
        // The path is a directory, so it cannot be opened as a file to write. The saver never
        // reaches its return; SaveHtml turns the failure into false and a status text.
        TfrmAppDocumentView::WriteHtmlFile(dir.path(), html);
        return true;
    });
    EXPECT_FALSE(view.SaveHtml());
    EXPECT_TRUE(view.StatusIsError());
    EXPECT_TRUE(view.StatusText().startsWith(QStringLiteral("Nie można zapisać pliku")));
}

TEST_F(AppDocumentView, TheFileIsUtf8WithAByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("upo.html"));
    TfrmAppDocumentView::WriteHtmlFile(path, QStringLiteral("<p>Zażółć</p>"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes, since a text reader could drop the mark. The first three bytes are
    // the UTF-8 mark, and ż, ó, ł and ć take two bytes each. A hex escape in C++ runs on over
    // following hex digits, so be careful when changing the letters after one.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF<p>Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87</p>"));
}

TEST_F(AppDocumentView, PrintingWaitsForThePageAndThePreviewRunsModally)
{
    TfrmAppDocumentView view(nullptr, QStringLiteral("UPO"), QString(), QStringLiteral("<h1>Potwierdzenie</h1>"));
    // The view has not been shown and no events have run, so the page is not loaded and printing
    // is refused with a message.
    EXPECT_FALSE(view.PrintPreview());
    EXPECT_TRUE(view.StatusIsError());
    EXPECT_EQ(view.StatusText(), QStringLiteral("Strona jeszcze się wczytuje - spróbuj za chwilę."));
    view.show();
    // The page finishes loading while events are handled; without this IsLoaded would be checked
    // too early.
    QApplication::processEvents();
    ASSERT_TRUE(view.IsLoaded());
    EXPECT_EQ(view.StatusText(), TfrmAppDocumentView::PdfHint());
    EXPECT_TRUE(view.Browser()->toPlainText().contains(QStringLiteral("Potwierdzenie")));
    int previews = 0;
    test::SaveSnapshot(&view, QStringLiteral("document_view"));
    TAppModalRunnerScope runner([&previews](QDialog& dialog) {
        if (qobject_cast<QPrintPreviewDialog*>(&dialog))
            ++previews;
        return int(QDialog::Rejected);
    });
    // The preview was closed with Rejected and the result is still true: it says that the preview
    // ran, not that something was printed.
    EXPECT_TRUE(view.PrintPreview());
    EXPECT_EQ(previews, 1);
}

TEST_F(AppDocumentView, NothingRemoteIsLoadedAndLinksOpenOnlyOnClick)
{
    EXPECT_TRUE(TAppHtmlBrowser::IsLocalResource(QUrl(QStringLiteral("data:image/png;base64,AAAA"))));
    // A relative name has neither scheme nor host and counts as local.
    EXPECT_TRUE(TAppHtmlBrowser::IsLocalResource(QUrl(QStringLiteral("obraz.png"))));
    EXPECT_FALSE(TAppHtmlBrowser::IsLocalResource(QUrl(QStringLiteral("https://example.com/a.png"))));
    // No scheme here, but a host, so checking the scheme alone would not be enough.
    EXPECT_FALSE(TAppHtmlBrowser::IsLocalResource(QUrl(QStringLiteral("//example.com/a.png"))));
    EXPECT_FALSE(TAppHtmlBrowser::IsLocalResource(QUrl(QStringLiteral("ftp://example.com/a.css"))));
    TAppHtmlBrowser browser;
    // An invalid QVariant is the answer for a remote address, so the document gets no image data.
    EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1/x.png")))
                     .isValid());
    QList<QUrl> opened;
    // OpenExternal is shared by all browsers, and the replacement refers to the local list opened.
    // The old function must be back before this test ends.
    const auto previous = TAppHtmlBrowser::OpenExternal;
    TAppHtmlBrowser::OpenExternal = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    browser.setHtml(QStringLiteral("<a href=\"https://www.podatki.gov.pl\">e-Deklaracje</a>"));
    // Setting the HTML opens nothing by itself; only the signal for a clicked anchor does.
    EXPECT_TRUE(opened.isEmpty());
    emit browser.anchorClicked(QUrl(QStringLiteral("https://www.podatki.gov.pl")));
    emit browser.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    TAppHtmlBrowser::OpenExternal = previous;
    // Two anchors were clicked, but the file: link was not handed on, so the list holds the web
    // address alone.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.podatki.gov.pl"))});
}

} // namespace
