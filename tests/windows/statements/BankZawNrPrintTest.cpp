// The ZAW-NR data print: payer without VAT settings, rendered to PDF by the
// print runner and read back.
#include "finance/statements/BankZawNrPrint.h"
#include "masterdata/company/Company.h"
#include "support/TestSupport.h"
#include "ui/print/PrintReport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Builds one settled outgoing payment by hand, turns it into a print document and checks the
// printed values by position, then renders the same document to PDF and reads its text back with
// pdftotext. The payer comes from a fresh database with no settings stored, so its tax office is
// empty and the first printed value falls back to general wording.
QString U(const char* text) { return QString::fromUtf8(text); }

TEST(BankZawNrPrint, PrintsTheNoticeDataWithoutVatSettings)
{
    TTempDatabase db;
    TCompany company;
    company.Id = 1;
    company.Name = U("Firma Handlowa Sp. z o.o.");
    company.Nip = U("5260250995");
    const TBankZawNrPayer payer = LoadBankZawNrPayer(db.Connection(), company, QDate(2024, 3, 9));
    EXPECT_EQ(payer.Name, company.Name);
    EXPECT_EQ(payer.Nip, company.Nip);
    EXPECT_TRUE(payer.TaxOffice.isEmpty());

    TStoredBankOperation o;
    o.Operation.BookingDate = QDate(2024, 3, 8);
    o.Operation.ValueDate = QDate(2024, 3, 7);
    o.Operation.Amount = -Money::Parse(u"20000");
    // The spaces around these texts are deliberate: the title is expected in the printout as "FV
    // 12/2024", without them.
    o.Operation.CounterpartyName = U(" Dostawca Sp. j. ");
    o.Operation.CounterpartyAccount = U("61109010140000071219812874");
    o.Operation.Title = U(" FV 12/2024 ");
    o.State = bosSettled;
    o.DocumentText = U("FZ 12/2024");
    o.WhiteList.Status = bwsNotListed;
    o.WhiteList.TaxId = U("1132853869");
    o.WhiteList.Value = Money::Parse(u"24600");
    o.WhiteList.Evidence = U("Plik płaski 2024-03-08 nr 3");
    o.WhiteList.CheckedAt = QDateTime(QDate(2024, 3, 9), QTime(8, 30));

    const TPrintDocument document = BankZawNrPrintDocument(o, payer);
    ASSERT_TRUE(document.Validate().isEmpty()) << document.Validate().toStdString();
    EXPECT_FALSE(document.Landscape);
    EXPECT_TRUE(document.Footer.isEmpty());
    EXPECT_EQ(document.Subtitle, U("Firma Handlowa Sp. z o.o., NIP 5260250995"));
    ASSERT_EQ(document.Sections.size(), 1);
    const QList<TPrintPair>& pairs = document.Sections[0].Pairs;
    // An assertion rather than an expectation, because the checks below index the list up to 12.
    ASSERT_EQ(pairs.size(), 13);
    EXPECT_EQ(pairs[0].Value, U("właściwy dla składającego (płacącego)"));
    EXPECT_EQ(pairs[5].Value, U("61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(pairs[6].Value, U("2024.03.08 (dzień operacji z wyciągu - sprawdź datę zlecenia)"));
    // The booking date, 8 March, is printed here, not the value date of 7 March.
    EXPECT_EQ(pairs[7].Value, U("20 000,00 PLN"));
    // The stored amount is -20000, yet the printout shows it without the sign.
    EXPECT_EQ(pairs[8].Value, U("24 600,00 zł"));
    EXPECT_EQ(pairs[9].Value, U("FZ 12/2024"));
    EXPECT_EQ(pairs[10].Value, U("FV 12/2024"));
    EXPECT_EQ(pairs[11].Value, U("Plik płaski 2024-03-08 nr 3 (2024.03.09 08:30)"));
    // Seven days count from the booking date: 8 March plus 7 is 15 March. Counting from the check
    // on 9 March would give the 16th.
    EXPECT_EQ(pairs[12].Value, U("2024.03.15 (7 dni od dnia zlecenia przelewu)"));

    TTempDir dir;
    const QString pdf = dir.File(U("zaw-nr.pdf"));
    TPrintReport report;
    report.Prepare(document);
    report.ExportToPdf(pdf);
    QProcess process;
    process.start(U("pdftotext"), {pdf, U("-")});
    // This also fails when pdftotext cannot be started, so the test needs that program on the
    // path.
    ASSERT_TRUE(process.waitForFinished(30000));
    // Collapsing whitespace lets a phrase match even when the PDF breaks it across lines.
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    for (const char* expected : {"Zawiadomienie ZAW-NR - dane do złożenia", "właściwy dla składającego (płacącego)",
                                 "1132853869", "2024.03.15 (7 dni od dnia zlecenia przelewu)", "e-Urząd Skarbowy"})
        EXPECT_TRUE(text.contains(U(expected))) << expected << "\n" << text.toStdString();
}

} // namespace

} // namespace vendaro::test
