// The cash printouts through the print runner to a PDF file, read back with
// pdftotext: Polish letters, the amount in words, the report's closing line.
#include "CashWindowTestSupport.h"
#include "finance/cashdesk/CashDeskPrint.h"
#include "ui/print/PrintReport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vendaro::test {

namespace {

class CashPrintPdfTest : public CashWindowTest {
protected:
    // The text of the PDF; the file is kept in VENDARO_SNAPSHOT_DIR when that is set, to look at.
    static QString PdfText(const TPrintDocument& print, const QString& name)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(S("wydruk.pdf"));
        TPrintReport report;
        report.Prepare(print);
        report.ExportToPdf(file);
        if (const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR"); !folder.isEmpty())
            QFile::copy(file, folder + u'/' + name + S(".pdf"));
        QProcess process;
        process.start(S("pdftotext"), {S("-layout"), file, S("-")});
        process.waitForFinished(60000);
        // One space between words, whatever the layout spread them over.
        return QString::fromUtf8(process.readAllStandardOutput()).simplified();
    }
};

TEST_F(CashPrintPdfTest, AReceiptReadsBackWithItsAmountInWords)
{
    const TCashDocument document =
        SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 20), "1234.56", "Zażółć Gęślą Jaźń", "Wpłata utargu");
    const QString text = PdfText(CashDocumentPrint(FCompany, FDesk, document, QString()), S("cash_kp"));
    EXPECT_TRUE(text.contains(S("KP - Kasa przyjmie nr ") + document.Number)) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Zażółć Gęślą Jaźń"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Słownie"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("jeden tysiąc dwieście trzydzieści cztery złote 56/100"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Kasjer (przyjąłem)"))) << text.toStdString();
}

TEST_F(CashPrintPdfTest, AClosedReportReadsBackWithWhoClosedIt)
{
    SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 12), "80", "Bank Śląski");
    TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    Store().CloseReport(report.Id, S("kasjer"));
    report = Store().LoadReport(report.Id);
    const QString text = PdfText(CashReportPrint(FCompany, FDesk, report, Store().ReportLines(report)), S("cash_report"));
    EXPECT_TRUE(text.contains(S("Raport kasowy nr ") + report.Number)) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Bank Śląski"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("osiemdziesiąt złotych 00/100"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Raport zamknął kasjer"))) << text.toStdString();
}

} // namespace

} // namespace vendaro::test
