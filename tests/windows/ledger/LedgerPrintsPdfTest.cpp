// One PDF of each ledger printout through the print runner, read back with
// pdftotext: the titles, a row, the total rows and the notes reach the page.
#include "ledger/LedgerTestSupport.h"
#include "ledger/prints/LedgerPrints.h"
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "ledger/yearsummary/YearSummary.h"
#include "masterdata/company/Company.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/print/PrintReport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Turns ledger printouts into PDF files and checks that the expected texts can be read back from
// them. Each test builds its data in memory, with no database, and passes the finished print
// document to PdfText, which exports it and runs pdftotext on the file. The checks look for
// fragments anywhere in the returned text, so they say nothing of position or order on the page.
// On failure the whole extracted text is printed beside the missing fragment.
class LedgerPrintsPdfTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Nip = U("5260250995");
    }
    // The text of the document's PDF, its words joined by single spaces.
    QString PdfText(const TPrintDocument& document, const char* name)
    {
        TPrintReport report;
        report.Prepare(document);
        // Documents of one test share the temporary folder, so each call passes its own file name.
        const QString file = Dir.File(U(name));
        report.ExportToPdf(file);
        QProcess process;
        // The dash makes pdftotext write to standard output instead of to a text file, which is
        // what gets read below.
        process.start(U("pdftotext"), {file, U("-")});
        // Waits up to 60 seconds for the tool. If it cannot start, the output is empty and the
        // text checks fail.
        process.waitForFinished(60000);
        // Line breaks and column gaps shrink to one space, which lets a check such as "3% 2%
        // Ogółem" span neighbouring cells.
        return QString::fromUtf8(process.readAllStandardOutput()).simplified();
    }

    TTempDir Dir;
    TCompany Company;
};

TEST_F(LedgerPrintsPdfTest, EachPrintoutReachesItsPdf)
{
    TLedgerEntry sale = NewLedgerEntry(1, lkBook, QDate(2025, 3, 4));
    sale.OrdinalNo = 1;
    sale.DocumentNo = U("FV 1/2025");
    sale.Description = U("Sprzedaż towarów");
    sale.SalesRevenue = M("1234.5");
    // The range is March to April but the one entry is in March, so April brings out the note
    // about a month without entries. The amount 1234.5 is expected as "1 234,50", and the tax
    // number grouped with dashes.
    const QString book = PdfText(LedgerBookPrintDocument(Company, {sale}, 2025, 3, 4, TLedgerTotals()), "ksiega.pdf");
    for (const char* text : {"Podatkowa księga przychodów i rozchodów", "Kowalski (NIP 526-025-09-95) - marzec - "
                                                                         "kwiecień 2025",
                             "marzec 2025", "FV 1/2025", "1 234,50", "Razem miesiąc", "Od początku roku",
                             "W miesiącu nie ma zapisów."})
        EXPECT_TRUE(book.contains(U(text))) << text << "\n" << book.toStdString();

    TLedgerEntry revenue = NewLedgerEntry(1, lkRevenueRecord, QDate(2025, 1, 5));
    revenue.OrdinalNo = 1;
    revenue.EntryDate = revenue.EventDate;
    revenue.DocumentNo = U("R 1");
    // The entry has an amount at 2% alone, yet the header checked below also holds a 3% column
    // before it.
    AddRateAmount(revenue.Rates, M("2"), M("40"));
    const QString record = PdfText(RevenueRecordPrintDocument(Company, {revenue}, 2025, 1, 1, TLedgerTotals()),
                                   "ewidencja.pdf");
    for (const char* text : {"Ewidencja przychodów", "styczeń 2025", "3% 2% Ogółem", "40,00", "Razem miesiąc"})
        EXPECT_TRUE(record.contains(U(text))) << text << "\n" << record.toStdString();

    TInventory sheet;
    sheet.InitNew(1, QDate(2025, 12, 31), irYearEnd);
    // Quantity 12 at a price of 2.5 gives the value 30,00 looked for below.
    sheet.AppendItem(InventoryLine(iikGoods, "Mąka pszenna", "12", "2.5", "kg"));
    // Numbering follows the last append; the closing sentence of the sheet quotes the final
    // position, here 1.
    sheet.Renumber();
    const QString inventory = PdfText(InventorySheetPrintDocument(Company, sheet, {}), "spis.pdf");
    for (const char* text : {"Spis z natury", "na dzień 2025.12.31", "Mąka pszenna (Towary handlowe)", "30,00",
                             "Spis zakończono na pozycji 1.", "Właściciel"})
        EXPECT_TRUE(inventory.contains(U(text))) << text << "\n" << inventory.toStdString();

    TLedgerIncome income;
    income.Revenue = M("100");
    // Expenses above revenue make the result negative: 100 - 250 = -150, which the printout has to
    // label "Strata" with the amount 150,00 zł. No stocktaking value is set, hence the expected
    // note about its absence.
    income.Expenses = M("250");
    const QString loss = PdfText(LedgerIncomePrintDocument(Company, income, 2025, 2), "dochod.pdf");
    for (const char* text : {"Dochód z KPiR", "styczeń - luty 2025", "Strata", "150,00 zł",
                             "Bez spisu z natury na koniec okresu"})
        EXPECT_TRUE(loss.contains(U(text))) << text << "\n" << loss.toStdString();
}

TEST_F(LedgerPrintsPdfTest, TheYearSummaryReachesItsPdf)
{
    TYearSummaryInput input;
    input.Year = 2026;
    // Ending in August puts the period past the half-year and into the third quarter, so both
    // half-year labels and "III kw." have to appear.
    input.LastMonth = 8;
    input.Sections = TYearSummarySections::All();
    // A sale of 3 July falls in the third quarter and the second half. Its seven-digit amount also
    // checks that thousands are grouped twice, as "1 234 567,89".
    input.Sales << TYearSummaryDocument::Make(1, QDate(2026, 7, 3), M("1234567.89"), Money(), 0, true, true);
    // Revenue from the ledger opening belongs to no document in the input; it goes with the
    // expected "Przed programem".
    input.LedgerOpening.SalesRevenue = M("500");
    const QString text = PdfText(BuildYearSummary(input).ToPrintDocument(U("Kowalski"), true), "zestawienie.pdf");
    for (const char* expected : {"Zestawienie roku 2026", "Kowalski - styczeń - sierpień 2026", "styczeń - czerwiec",
                                 "lipiec - grudzień", "Przed programem", "II kw.", "III kw.", "1 234 567,89",
                                 "Rozrachunki (stan na koniec okresu)", "Razem", "Saldo VAT dodatnie - do zapłaty.",
                                 "Vendaro - Halvo Software"})
        EXPECT_TRUE(text.contains(U(expected))) << expected << "\n" << text.toStdString();
}

} // namespace
} // namespace vendaro::test
