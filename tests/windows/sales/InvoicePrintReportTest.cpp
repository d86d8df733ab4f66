/*
 * Prints hand-made invoices and examines the result from two sides: the prepared report, with its
 * texts, pictures and positions, and the finished output, read back with pdftotext or by scanning
 * the rendered page for QR codes. Printed() gives a plain invoice and AcceptedTest() adds the KSeF
 * data; each test alters its copy, passes it through TInvoicePrintBuilder::Build and calls Prepare
 * before it asks for pages or texts. ZX_USE_UTF8 must be defined before ReadBarcode.h is included,
 * since it makes ZXing return texts as std::string.
 */
#define ZX_USE_UTF8
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include "base/Format.h"
#include <ZXing/ReadBarcode.h>

namespace vendaro::test {
namespace {

class InvoicePrintReportTest : public TWindowTest {
protected:
    // The amounts are entered by hand and no calculator runs, so they must agree with each other:
    // 2 x 100 = 200 net, 23 % of it is 46, together 246. A test that changes the lines leaves
    // these totals as they are.
    static TInvoice Printed()
    {
        TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
        inv.Number = S("FV/1/03/2026");
        inv.State = isIssued;
        inv.SaleDate = QDate(2026, 3, 5);
        inv.SetParty(ipkSeller, Buyer("Firma testowa sp. z o.o.", "5261040828"));
        inv.SetParty(ipkBuyer, Buyer());
        inv.Lines.append(SaleLine(1, "Usługa [serwis]", 2, 100));
        inv.Lines.last().NetValue = M("200");
        inv.Summary.append({vsc1, M("200"), M("46"), M("0")});
        inv.TotalNet = M("200");
        inv.TotalVat = M("46");
        inv.TotalGross = M("246");
        inv.AmountDue = M("246");
        inv.PaymentForm = pfTransfer;
        inv.PaymentTerms.append({QDate(2026, 3, 19), 0, {}, {}});
        inv.Footer = S("Dziękujemy za zakupy");
        return inv;
    }
    static TInvoice AcceptedTest()
    {
        TInvoice inv = Printed();
        inv.Ksef.Exists = true;
        inv.Ksef.State = kisAccepted;
        inv.Ksef.EnvironmentCode = S("TEST");
        inv.Ksef.KsefNumber = S("5261040828-20260305-0123456789AB-CD");
        // The hash ends in "+/=" on purpose. A link needs the URL form of Base64, so the expected
        // address ends in "-_" with the padding dropped.
        inv.Ksef.FileHash = S("q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x+/=");
        return inv;
    }
    // Needs the pdftotext program on the path; the final "-" sends the text to standard output. If
    // the program cannot be started the result is empty, and the checks for contained texts fail.
    static QString PdfText(const QString& fileName)
    {
        QProcess process;
        process.start(S("pdftotext"), {S("-layout"), fileName, S("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Returns the texts of the QR codes found on the page, sorted, so that the order in which the
    // scanner finds them does not matter.
    static QStringList DecodeAll(const QImage& page)
    {
        const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        // ImageView only points at the pixels, so the grey image must stay alive during the scan.
        // The row length is passed separately because QImage pads its rows to a multiple of four
        // bytes.
        const auto results = ZXing::ReadBarcodes(
            ZXing::ImageView(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                             int(gray.bytesPerLine())),
            hints);
        QStringList texts;
        for (const auto& r : results)
            texts.append(QString::fromStdString(r.text()));
        texts.sort();
        return texts;
    }
    TTempDir FDir;
};

TEST_F(InvoicePrintReportTest, AnAcceptedTestInvoicePrintsItsKsefNumberCodeAndNote)
{
    const TInvoice inv = AcceptedTest();
    const QString file = FDir.File(S("faktura.pdf"));
    TInvoicePrintReport::SaveInvoicePdf(inv, file);
    // The -layout switch fills columns with runs of spaces; simplified() reduces them to single
    // ones, so that the phrases below can be found.
    const QString text = PdfText(file).simplified();
    EXPECT_TRUE(text.contains(S("Numer KSeF: 5261040828-20260305-0123456789AB-CD"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Faktura ze środowiska TEST KSeF - bez mocy prawnej.")));
    EXPECT_TRUE(text.contains(S("Strona 1 z 1")));
    EXPECT_TRUE(text.contains(S("Usługa [serwis]")));
    EXPECT_TRUE(text.contains(S("Do zapłaty: 246,00 PLN")));

    TInvoicePrintReport report;
    EXPECT_EQ(report.PageCount(), 0);
    report.Prepare(TInvoicePrintBuilder::Build(inv));
    EXPECT_EQ(report.PageCount(), 1);
    const QString url = report.PreparedQrText(kInvoiceQrName);
    // The link is built from the seller's tax number, the date written day first and the converted
    // file hash.
    EXPECT_TRUE(url.endsWith(S("/invoice/5261040828/05-03-2026/q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x-_")));
    EXPECT_TRUE(report.PreparedQrText(kCertificateQrName).isEmpty());
    // Compares the address the report meant to print with the one a scanner reads from the page.
    // Equality of the lists also proves that there is no second code.
    EXPECT_EQ(DecodeAll(report.Report().RenderPage(0, 200)), QStringList{url});
    if (qEnvironmentVariableIsSet("VENDARO_SNAPSHOT_DIR"))
        QFile::copy(file, qEnvironmentVariable("VENDARO_SNAPSHOT_DIR") + S("/invoice.pdf"));
}

TEST_F(InvoicePrintReportTest, AnOfflineInvoicePrintsTwoCodesSideBySide)
{
    TInvoice inv = AcceptedTest();
    // Pending and offline together call for two codes: one for the invoice itself and one with the
    // certificate address stored in OfflineQrUrl.
    inv.Ksef.State = kisPending;
    inv.Ksef.Offline = true;
    inv.Ksef.OfflineQrUrl = S("https://qr-test.ksef.mf.gov.pl/certificate/Nip/5261040828/5261040828/01F2/abc");
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::Build(inv));
    const QString invoiceUrl = report.PreparedQrText(kInvoiceQrName);
    const QString certificateUrl = report.PreparedQrText(kCertificateQrName);
    ASSERT_FALSE(invoiceUrl.isEmpty());
    EXPECT_EQ(certificateUrl, inv.Ksef.OfflineQrUrl);
    const QStringList decoded = DecodeAll(report.Report().RenderPage(0, 200));
    EXPECT_TRUE(decoded.contains(invoiceUrl)) << decoded.join(S(" | ")).toStdString();
    // The certificate code stands left of the invoice code, each with its caption under it.
    const TPreparedPage& page = report.Report().Report().Pages[0];
    ASSERT_EQ(page.Pictures.size(), 2);
    // The order in the list is not the order on the page: the invoice code comes first in
    // Pictures, although the certificate code is printed to its left.
    EXPECT_EQ(page.Pictures[0].Name, kInvoiceQrName);
    EXPECT_LT(page.Pictures[1].Rect.right(), page.Pictures[0].Rect.left());
    const QString text = report.PreparedText();
    EXPECT_TRUE(text.contains(S("CERTYFIKAT")));
    EXPECT_TRUE(text.contains(S("OFFLINE")));
    EXPECT_TRUE(text.contains(S("Faktura wystawiona w trybie offline.")));
}

TEST_F(InvoicePrintReportTest, CorrectionLinesBeforeInItalicsAndForeignVatColumn)
{
    TInvoice inv = Printed();
    inv.Kind = ikCorrection;
    inv.Lines.clear();
    for (int i = 0; i < 4; ++i) {
        TInvoiceLine l = SaleLine(i + 1, "Towar", 1, 10);
        // The first two lines show the state before the correction. They print "przed" instead of
        // a number, and the remaining two are numbered from 1 although their LineNo is 3 and 4.
        l.Before = i < 2;
        inv.Lines.append(l);
    }
    inv.CurrencyCode = S("EUR");
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::Build(inv));
    QStringList numbers;
    const QList<TPrintTextObject>& objects = report.Report().Report().Pages[0].Objects;
    // The "Lp." heading marks its column: cells with the same left edge and width belong to it.
    // The comparison is exact, so headings and cells must share their geometry.
    QRectF lp;
    for (const TPrintTextObject& o : objects)
        if (o.Text == S("Lp."))
            lp = o.Rect;
    for (const TPrintTextObject& o : objects) {
        if (o.Rect.left() != lp.left() || o.Rect.width() != lp.width() || o.Text == S("Lp."))
            continue;
        numbers.append(o.Text);
        // Checks both directions: lines before the correction are in italics and the others are
        // not.
        EXPECT_EQ(o.Font.italic(), o.Text == S("przed")) << o.Text.toStdString();
    }
    EXPECT_EQ(numbers, (QStringList{S("przed"), S("przed"), S("1"), S("2")}));
    EXPECT_TRUE(report.PreparedText().contains(S("VAT w zł")));
    EXPECT_TRUE(report.PreparedQrText(kInvoiceQrName).isEmpty());

    // The counterpart in the home currency and without KSeF data: neither the extra VAT column nor
    // the verification block may appear.
    TInvoicePrintReport plain;
    plain.Prepare(TInvoicePrintBuilder::Build(Printed()));
    EXPECT_FALSE(plain.PreparedText().contains(S("VAT w zł")));
    EXPECT_FALSE(plain.PreparedText().contains(S("Weryfikacja faktury w KSeF")));
}

TEST_F(InvoicePrintReportTest, LongInvoicesTakeSeveralPagesAndFileNames)
{
    TInvoice inv = Printed();
    // Together with the line already there this makes 121 lines, enough for at least three pages.
    for (int i = 0; i < 120; ++i)
        inv.Lines.append(SaleLine(i + 2, "Pozycja", 1, 1));
    TInvoicePrintReport report;
    report.Prepare(TInvoicePrintBuilder::Build(inv));
    EXPECT_GT(report.PageCount(), 2);
    // Looks for the footer of the last page, which proves that the total was known when the pages
    // were numbered.
    EXPECT_TRUE(report.PreparedText().contains(Format(S("Strona %d z %d"), report.PageCount(), report.PageCount())));

    inv.Number = S("FV/1/2025");
    EXPECT_EQ(TInvoicePrintReport::ProposedPdfName(inv), S("FV_1_2025.pdf"));
    // Without an invoice number the KSeF number names the file. Characters not allowed in file
    // names become underscores, the colon here and the slash above.
    inv.Number.clear();
    inv.Ksef.KsefNumber = S("K:1");
    EXPECT_EQ(TInvoicePrintReport::ProposedPdfName(inv), S("K_1.pdf"));
}

} // namespace
} // namespace vendaro::test
