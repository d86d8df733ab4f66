// The register printouts through the print runner to PDF, read back with
// pdftotext: Polish letters and the key lines of each document.
#include "assets/prints/DeMinimisPrints.h"
#include "assets/prints/FixedAssetPrints.h"
#include "masterdata/company/Company.h"
#include "ui/print/PrintReport.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The literals below hold Polish letters, so they are decoded as UTF-8; amounts are plain digits
// and a dot, for which Latin-1 is enough.
QString T(const char* text) { return QString::fromUtf8(text); }
Money Amount(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The text of the PDF, words one space apart; the file is kept in
// VENDARO_SNAPSHOT_DIR when that is set, to look at.
QString AssetPdfText(const TPrintDocument& print, const QString& name)
{
    TTempDir dir;
    const QString file = dir.Path() + T("/wydruk.pdf");
    TPrintReport report;
    report.Prepare(print);
    report.ExportToPdf(file);
    // QFile::copy does not overwrite, so a PDF kept by an earlier run stays as it was; empty the
    // folder first to see fresh output.
    if (const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR"); !folder.isEmpty())
        QFile::copy(file, folder + u'/' + name + T(".pdf"));
    QProcess process;
    // The last argument "-" sends the text to standard output, and -layout keeps the cells of a
    // table row side by side.
    process.start(T("pdftotext"), {T("-layout"), file, T("-")});
    // The wait is limited to 60 seconds. When the tool cannot be started the output is empty, and
    // the caller's line checks then fail.
    process.waitForFinished(60000);
    // simplified() turns line breaks, column padding and no-break spaces into single spaces, so an
    // expected phrase is found even where the page wraps it.
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// Makes a tangible asset with one date for acquisition, use and entry. The 24000 at a rate of 20
// gives 4800 a year, or 400 a month, which is the "400,00" looked for in the depreciation table.
TFixedAssetPlanned PrintedCard(const char* number, const QDate& entered)
{
    TFixedAsset a = TFixedAsset::New(1, fakTangible, entered);
    a.InventoryNumber = T(number);
    a.Name = T("Wózek widłowy żółty");
    a.KstSymbol = T("742");
    a.AcquisitionDate = entered;
    a.UseDate = entered;
    a.EntryDate = entered;
    a.Document = T("FV 3/2025");
    a.InitialValue = Amount("24000");
    a.Rate = Amount("20");
    return TFixedAssetPlanned::Make(a, CalculateDepreciationPlan(a, {}, {}, {}), {});
}

TCompany PrintedCompany()
{
    TCompany c;
    c.ShortName = T("Łódzka Spółdzielnia");
    c.Name = T("Łódzka Spółdzielnia Pracy");
    c.Nip = T("5260250995");
    return c;
}

TEST(FixedAssetPrintsPdf, EveryDocumentReadsBackWithItsKeyLines)
{
    TFixedAssetPlanned card = PrintedCard("ST/1", QDate(2025, 3, 10));
    TFixedAssetPlanned sold = PrintedCard("ST/2", QDate(2025, 3, 10));
    sold.Asset.DisposalKind = dkSale;
    sold.Asset.DisposalDate = QDate(2026, 5, 20);
    sold.Asset.DisposalValue = Amount("15000");
    // The plan made in PrintedCard knows nothing of the sale, so it is calculated again once the
    // disposal fields are set.
    sold.Plan = CalculateDepreciationPlan(sold.Asset, {}, {}, {});
    const TFixedAssetPlannedList items{card, sold};
    TDeMinimisAid aid;
    aid.Id = 1;
    aid.Source = dmsOneOffDepreciation;
    aid.GrantDate = QDate(2026, 4, 20);
    aid.Grantor = T("Naczelnik Urzędu Skarbowego w Łodzi");
    aid.AssetName = T("Wózek widłowy żółty");
    aid.ValuePln = Amount("4321.50");
    // 4321.50 at 4.2 is 1028.93 euro, and 300000 less 1028.93 leaves the 298 971,07 expected in
    // the register. The grant date lies within the 3 years that end on 2026-05-31.
    aid.EuroRate = 4.2;
    TDeMinimisApplicant applicant;
    applicant.Pkd = T("25.62");
    struct TCase {
        TPrintDocument Document;
        const char* Name;
        // Each entry is searched for on its own in the whole text, so neither the order of the
        // lines nor their place on the page is checked.
        QStringList Lines;
    } cases[] = {
        {AssetRegisterDocument(PrintedCompany(), items, 2026), "asset_register",
         {T("Ewidencja środków trwałych oraz wartości niematerialnych i prawnych"), T("Łódzka Spółdzielnia"),
          T("Środki trwałe"), T("Wózek widłowy żółty"), T("Razem"), T("Umorzenie - narastająco na koniec roku.")}},
        {DepreciationTableDocument(PrintedCompany(), items, 2026, {}), "depreciation_table",
         {T("Tabela amortyzacyjna 2026"), T("Odpisy amortyzacyjne w 2026 r."), T("XII"), T("Niekosztowe"),
          T("400,00")}},
        {AssetReceiptDocument(PrintedCompany(), card), "asset_ot",
         {T("OT - przyjęcie środka trwałego"), T("Data wprowadzenia do ewidencji"), T("24 000,00 zł"),
          T("Przyjął do używania")}},
        {AssetDisposalDocument(PrintedCompany(), sold), "asset_lt",
         {T("LT - sprzedaż"), T("Cena sprzedaży netto"), T("bez VAT (art. 7 ust. 2 ustawy o VAT)"),
          T("Wartość niezamortyzowana"), T("Komisja:")}},
        {DeMinimisRequestDocument(PrintedCompany(), aid, {aid}, QString()), "deminimis_request",
         {T("Wniosek o wydanie zaświadczenia o pomocy"), T("Załączniki:"),
          T("nie otrzymałem/am pomocy de minimis"), T("podpis wnioskodawcy")}},
        {DeMinimisRegisterDocument(PrintedCompany(), {aid}, QDate(2026, 5, 31)), "deminimis_register",
         {T("Rejestr pomocy de minimis"), T("Pomoc w okresie 3 lat do 2026.05.31"), T("4 321,50"),
          T("pozostało 298 971,07 euro")}},
        {DeMinimisInformationFormDocument(PrintedCompany(), applicant, aid, {aid}, QDate(2026, 5, 2)),
         "deminimis_form",
         {T("Formularz informacji przedstawianych przy"),
          T("A. Informacje dotyczące podmiotu"), T("25.62 - według PKD 2025"), T("E. Informacje dotyczące osoby"),
          T("podpis")}},
    };
    for (const TCase& c : cases) {
        // An invalid document ends the whole test here, whereas a missing line below is only
        // noted, with the full text, and the remaining lines and documents are still checked.
        ASSERT_EQ(c.Document.Validate(), QString()) << c.Name;
        const QString text = AssetPdfText(c.Document, T(c.Name));
        for (const QString& line : c.Lines)
            EXPECT_TRUE(text.contains(line)) << c.Name << ": " << line.toStdString() << "\n" << text.toStdString();
    }
}

} // namespace

} // namespace vendaro::test
