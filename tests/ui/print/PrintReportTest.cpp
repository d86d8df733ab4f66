/*
 * Follows a print document from its sections to pages, a PDF file, the preview, the print dialog
 * and a picture. Prepare turns the document into pages of placed text objects, and the other steps
 * work from that result, so they come after it. The tests read pages back through PageTexts and
 * FindObject, and the PDF through an outside program. Dialogs are answered by a runner scope and
 * none waits for a user.
 */
#include "ui/UiTestSupport.h"
#include "base/Clock.h"
#include "ui/framework/AppModal.h"
#include "ui/print/PrintReport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QTemporaryDir>

using namespace vendaro;

namespace {

class PrintReportTest : public test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // Footers print the time, so it is fixed to make their text predictable. The 30 seconds do
        // not appear in the expected "14:07".
        Clock::SetFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    }
};

// PreparedText separates the texts of a page with this line end.
const QString Crlf = QStringLiteral("\r\n");

// A document with one table of `rows` rows and a totals row.
TPrintDocument InvoiceList(int rows)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Rejestr sprzedaży"),
                                                   QStringLiteral("Zażółć gęślą jaźń sp. z o.o."));
    document.Footer = QStringLiteral("Vendaro");
    TPrintSection section = TPrintSection::Make(QStringLiteral("Faktury za marzec 2024"));
    section.AddPair(QStringLiteral("Okres:"), QStringLiteral("2024.03.01 - 2024.03.31"));
    section.AddColumn(QStringLiteral("Lp."), 1, paRight);
    section.AddColumn(QStringLiteral("Numer faktury"), 3, paLeft);
    section.AddColumn(QStringLiteral("Kwota brutto"), 2, paRight);
    for (int i = 1; i <= rows; ++i)
        section.AddRow({QString::number(i), QStringLiteral("Pozycja %1").arg(i), QStringLiteral("1 234,56")});
    // The total is a fixed text and is not computed from the rows. It is true for 120 rows, as 120
    // * 1 234,56 = 148 147,20; with other row counts it is only a text to look for.
    section.AddTotal({QString(), QStringLiteral("Razem"), QStringLiteral("148 147,20")});
    section.Notes = QStringLiteral("Wystawił: Jan Kowalski\r\nSprawdził: Łucja Żółkiewska");
    AddPrintSection(document, section);
    return document;
}

// Keeps the order of the objects on the page, which lets tests find the header at the start and
// the footer at the end. Blanks around a text are dropped.
QStringList PageTexts(const TPreparedPage& page)
{
    QStringList texts;
    for (const TPrintTextObject& object : page.Objects)
        texts.append(object.Text.trimmed());
    return texts;
}

// Compares the whole text without trimming and returns the first match, or null if there is none.
// The pointer leads into the page and is good only as long as the page is.
const TPrintTextObject* FindObject(const TPreparedPage& page, const QString& text)
{
    for (const TPrintTextObject& object : page.Objects)
        if (object.Text == text)
            return &object;
    return nullptr;
}

QString PdfText(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Gives an empty text if pdftotext is not installed or takes over 30 seconds, so the caller's
    // comparisons then fail.
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(PrintReportTest, RefusesDocumentsThatCannotBePrinted)
{
    TPrintReport report;
    try {
        // The document has a title but no section, which counts as having no content.
        report.Prepare(TPrintDocument::Make(QStringLiteral("Zestawienie"), QString()));
        FAIL() << "no refusal";
    } catch (const EPrintDocumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wydruk \"Zestawienie\" nie ma treści."));
    }
    TPrintDocument untitled = InvoiceList(1);
    // A title of blanks alone is treated like no title at all.
    untitled.Title = QStringLiteral(" ");
    EXPECT_THROW(report.Prepare(untitled), EPrintDocumentError);
    // Neither refused document leaves pages behind in the report.
    EXPECT_EQ(report.PageCount(), 0);
}

TEST_F(PrintReportTest, LongTableRunsOverThreePagesWithItsHeaderOnEachAndTotalsAtTheEnd)
{
    TPrintReport report;
    report.Prepare(InvoiceList(120));
    // Must stop the test on a mismatch, because the loop below indexes three pages.
    ASSERT_EQ(report.PageCount(), 3);
    const QList<TPreparedPage>& pages = report.Report().Pages;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QStringList texts = PageTexts(pages[i]);
        // Page header, column header and footer on every page.
        EXPECT_EQ(texts.value(0), QStringLiteral("Rejestr sprzedaży"));
        EXPECT_EQ(texts.value(1), QStringLiteral("Zażółć gęślą jaźń sp. z o.o."));
        EXPECT_EQ(texts.count(QStringLiteral("Numer faktury")), 1);
        EXPECT_EQ(texts.count(QStringLiteral("Kwota brutto")), 1);
        // The footer is the last pair of texts on a page: the document's own footer joined to the
        // time, then the page number.
        EXPECT_EQ(texts.value(texts.size() - 2), QStringLiteral("Vendaro - wydrukowano 2024.03.05 14:07"));
        EXPECT_EQ(texts.last(), QStringLiteral("Strona %1 z 3").arg(i + 1));
        // The totals belong to the end of the table and the section title to its start, while the
        // column header repeats on each page.
        EXPECT_EQ(texts.contains(QStringLiteral("Razem")), i == 2);
        EXPECT_EQ(texts.contains(QStringLiteral("Faktury za marzec 2024")), i == 0);
    }
    EXPECT_TRUE(PageTexts(pages[0]).contains(QStringLiteral("Pozycja 1")));
    EXPECT_TRUE(PageTexts(pages[2]).contains(QStringLiteral("Pozycja 120")));
    // Every row is printed once, in order.
    const QString text = report.PreparedText();
    int last = -1;
    for (int i = 1; i <= 120; ++i) {
        // The line ends on both sides keep "Pozycja 1" from matching inside "Pozycja 10". A
        // missing row gives -1, which is never above the last position, so it fails just like a
        // row out of order.
        const int at = text.indexOf(Crlf + QStringLiteral("Pozycja %1").arg(i) + Crlf);
        ASSERT_GT(at, last) << i;
        last = at;
    }
    EXPECT_TRUE(text.endsWith(QStringLiteral("Strona 3 z 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Wystawił: Jan Kowalski\r\nSprawdził: Łucja Żółkiewska")));
}

TEST_F(PrintReportTest, EachSectionStartsANewPageAndAnEmptyFooterStartsWithTheTimeOfPrinting)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Karta"), QString());
    for (const char* title : {"Pierwsza", "Druga", "Trzecia"}) {
        TPrintSection section = TPrintSection::Make(QString::fromUtf8(title));
        // Text that looks like a page number field is ordinary data here and must be printed
        // exactly as written.
        section.AddPair(QStringLiteral("Pole:"), QStringLiteral("[Page#] z [TotalPages#]"));
        AddPrintSection(document, section);
    }
    TPrintReport report;
    report.Prepare(document);
    ASSERT_EQ(report.PageCount(), 3);
    // The empty subtitle still takes its place in the list as an empty text. With no footer text
    // the time stands alone, without the " - " that joins the two elsewhere.
    EXPECT_EQ(PageTexts(report.Report().Pages[1]),
              (QStringList{QStringLiteral("Karta"), QString(), QStringLiteral("Druga"), QStringLiteral("Pole:"),
                           QStringLiteral("[Page#] z [TotalPages#]"), QStringLiteral("wydrukowano 2024.03.05 14:07"),
                           QStringLiteral("Strona 2 z 3")}));
}

TEST_F(PrintReportTest, WidthsAreSharesOfTheUsableWidthAndBoldFollowsTheRows)
{
    // The last argument turns the page to landscape, which UsableSize(true) below must match.
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Szerokości"), QString(), true);
    TPrintSection section = TPrintSection::Make(QString());
    section.AddPair(QStringLiteral("Nabywca:"), QStringLiteral("Firma"));
    section.AddColumn(QStringLiteral("A"), 1, paLeft);
    section.AddColumn(QStringLiteral("B"), 1, paCenter);
    section.AddColumn(QStringLiteral("C"), 2, paRight);
    section.AddRow({QStringLiteral("zwykły"), QStringLiteral("b1"), QStringLiteral("c1")});
    section.AddRow({QStringLiteral("pogrubiony"), QStringLiteral("b2"), QStringLiteral("c2")}, true);
    section.AddTotal({QStringLiteral("suma"), QStringLiteral("b3"), QStringLiteral("c3")});
    AddPrintSection(document, section);
    TPrintReport report;
    report.Prepare(document);
    const TPreparedPage& page = report.Report().Pages[0];
    const double width = PrintLayout::UsableSize(true).width();
    // Landscape A4 is 297 mm wide, so 277 mm leaves 20 mm for the side margins together.
    EXPECT_NEAR(width, 277 * PrintLayout::Mm, 0.01);

    const TPrintTextObject* caption = FindObject(page, QStringLiteral("Nabywca:"));
    const TPrintTextObject* value = FindObject(page, QStringLiteral("Firma"));
    ASSERT_TRUE(caption && value);
    // In a pair the caption takes 35 percent of the width and the value starts right where it
    // ends.
    EXPECT_NEAR(caption->Rect.width(), 0.35 * width, 0.01);
    EXPECT_NEAR(value->Rect.left(), 0.35 * width, 0.01);
    EXPECT_EQ(caption->Frame, TPrintTextObject::frNone);

    const TPrintTextObject* a = FindObject(page, QStringLiteral("A"));
    const TPrintTextObject* b = FindObject(page, QStringLiteral("B"));
    const TPrintTextObject* c = FindObject(page, QStringLiteral("C"));
    ASSERT_TRUE(a && b && c);
    // Column widths are shares of their sum: 1 + 1 + 2 = 4, so A and B get a quarter each and C
    // gets half.
    EXPECT_NEAR(a->Rect.width(), 0.25 * width, 0.01);
    EXPECT_NEAR(b->Rect.width(), 0.25 * width, 0.01);
    EXPECT_NEAR(c->Rect.width(), 0.50 * width, 0.01);
    // Compared more strictly than the widths, as neighbouring cells must meet without a gap or an
    // overlap.
    EXPECT_DOUBLE_EQ(a->Rect.right(), b->Rect.left());
    EXPECT_TRUE(a->Font.bold());
    EXPECT_EQ(a->Fill, QColor(237, 237, 237));

    EXPECT_FALSE(FindObject(page, QStringLiteral("zwykły"))->Font.bold());
    // This row is bold because it was added with true. The totals row below is bold without being
    // asked.
    EXPECT_TRUE(FindObject(page, QStringLiteral("pogrubiony"))->Font.bold());
    EXPECT_TRUE(FindObject(page, QStringLiteral("suma"))->Font.bold());
    EXPECT_EQ(FindObject(page, QStringLiteral("b1"))->Align, Qt::AlignHCenter);
    EXPECT_EQ(FindObject(page, QStringLiteral("c1"))->Align, Qt::AlignRight);
    EXPECT_EQ(FindObject(page, QStringLiteral("c1"))->Frame, TPrintTextObject::frAll);
}

TEST_F(PrintReportTest, MoreThanTwoThousandPagesAreRefused)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Archiwum"), QString());
    // The loop includes the limit itself and so adds one section too many. Each section starts a
    // new page, and a title alone is enough to fill one.
    for (int i = 0; i <= PrintLayout::PageLimit; ++i)
        AddPrintSection(document, TPrintSection::Make(QStringLiteral("Strona")));
    TPrintReport report;
    try {
        report.Prepare(document);
        FAIL() << "no refusal";
    } catch (const EPrintReportError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wydruk \"Archiwum\" przekracza 2000 stron."));
    }
}

TEST_F(PrintReportTest, TheLimitIsExactlyTwoThousandPages)
{
    struct TCase {
        int Pages;
        bool Accepted;
    };
    // Tries both sides of the limit: 2000 pages pass and 2001 are refused. The limit comes from
    // PrintLayout, but the expected texts spell out 2000, so changing the constant means changing
    // them too.
    for (const TCase c : {TCase{PrintLayout::PageLimit, true}, TCase{PrintLayout::PageLimit + 1, false}}) {
        SCOPED_TRACE(c.Pages);
        TPrintDocument document = TPrintDocument::Make(QStringLiteral("Archiwum"), QString());
        for (int i = 0; i < c.Pages; ++i)
            AddPrintSection(document, TPrintSection::Make(QStringLiteral("Strona")));
        TPrintReport report;
        if (c.Accepted) {
            ASSERT_NO_THROW(report.Prepare(document));
            EXPECT_EQ(report.PageCount(), 2000);
            // The last page shows that the total is known and printed in full at the limit. On
            // failure only the final 80 characters are reported, not the text of 2000 pages.
            EXPECT_TRUE(report.PreparedText().endsWith(QStringLiteral("Strona 2000 z 2000")))
                << report.PreparedText().right(80).toStdString();
        } else {
            try {
                report.Prepare(document);
                ADD_FAILURE() << "no refusal";
            } catch (const EPrintReportError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Wydruk \"Archiwum\" przekracza 2000 stron."));
            }
        }
    }
}

TEST_F(PrintReportTest, SavedPdfHoldsThePolishTextsAndReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rejestr.pdf"));
    {
        // Lives in its own block so that the file is closed, with its old content written, before
        // the export replaces it.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stara zawartość");
    }
    TPrintReport report;
    report.Prepare(InvoiceList(120));
    report.ExportToPdf(file);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The old content began with other bytes, so this also shows that the file was replaced and
    // not appended to.
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    const QString text = PdfText(file);
    for (const char* expected : {"Rejestr sprzedaży", "Zażółć gęślą jaźń sp. z o.o.", "Faktury za marzec 2024",
                                 "Numer faktury", "Pozycja 120", "148 147,20", "Sprawdził: Łucja Żółkiewska",
                                 "Vendaro - wydrukowano 2024.03.05 14:07", "Strona 1 z 3", "Strona 3 z 3"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The column header is repeated on each of the three pages, in the file as in the prepared
    // report.
    EXPECT_EQ(text.count(QStringLiteral("Numer faktury")), 3);
    // When the variable names a folder, a copy is kept there for viewing. QFile::copy does not
    // overwrite, so an earlier copy has to be removed first.
    if (const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath(QStringLiteral("rejestr.pdf")));
        QFile::copy(file, QDir(folder).filePath(QStringLiteral("rejestr.pdf")));
    }
}

TEST_F(PrintReportTest, PdfThatCannotBeWrittenIsReported)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("wydruk.pdf"));
    // A folder already bears the name of the PDF, so opening it as a file fails whatever rights
    // the user running the test has.
    ASSERT_TRUE(QDir().mkpath(folder));
    TPrintReport report;
    report.Prepare(InvoiceList(2));
    try {
        report.ExportToPdf(folder);
        FAIL() << "no refusal";
    } catch (const EPrintReportError& e) {
        // Only the start of the message is compared; the text after the file name is left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Nie można zapisać pliku PDF \"%1\"").arg(folder))) << e.Message().toStdString();
    }
}

TEST_F(PrintReportTest, PreviewOffersSavingPdfAndAskedFileIsWritten)
{
    TPrintReport report;
    report.Prepare(InvoiceList(3));
    bool previewed = false;
    // Takes the place of the dialog's own loop: the function inspects the preview and returns the
    // answer a user would give by closing it.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
        EXPECT_NE(preview, nullptr);
        bool save = false;
        for (QAction* action : dialog.findChildren<QAction*>())
            save = save || action->text() == QStringLiteral("Zapisz PDF...");
        EXPECT_TRUE(save);
        previewed = true;
        return int(QDialog::Rejected);
    });
    report.ShowPreview();
    // The checks on the dialog sit inside the runner, so without this one the test would pass even
    // if no preview opened.
    EXPECT_TRUE(previewed);

    QTemporaryDir dir;
    QString proposed;
    // Stands in for the file dialog. It notes the proposed path, which should end in the
    // document's title, and answers with a name without an extension, so that SavePdfAs has to add
    // ".pdf".
    TPrintReport::SetPdfFileAsker([&](QWidget*, const QString& path) {
        proposed = path;
        return dir.filePath(QStringLiteral("kopia"));
    });
    EXPECT_TRUE(report.SavePdfAs());
    // The asker is set for the whole class, not for this report. It refers to local variables of
    // this test and must be taken out before they go.
    TPrintReport::SetPdfFileAsker(nullptr);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("Rejestr sprzedaży.pdf")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("kopia.pdf"))));
}

TEST_F(PrintReportTest, PrintDialogCancelledPrintsNothing)
{
    TPrintReport report;
    report.Prepare(InvoiceList(1));
    // The cancelled dialog must be the print dialog itself, and Print reports the cancelling as
    // false.
    TAppModalRunnerScope runner([](QDialog& dialog) {
        EXPECT_NE(qobject_cast<QPrintDialog*>(&dialog), nullptr);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(report.Print(true));
}

TEST_F(PrintReportTest, PageRendersToAPicture)
{
    TPrintReport report;
    report.Prepare(InvoiceList(120));
    const QImage page = report.RenderPage(0, 96);
    // A4 is 595 x 842 points; at 96 dots per inch that is 793.3 x 1122.7 pixels, rounded to 793 x
    // 1123.
    EXPECT_EQ(page.size(), QSize(793, 1123));
    if (const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        page.save(QDir(folder).filePath(QStringLiteral("print-page1.png")));
        // Pages count from 0, so this is the third and last page, the one with the totals.
        report.RenderPage(2, 96).save(QDir(folder).filePath(QStringLiteral("print-page3.png")));
    }
}

} // namespace
