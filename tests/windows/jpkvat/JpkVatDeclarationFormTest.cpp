// The "Deklaracja VAT" window: whole-złoty fields, the refund term read only
// with a refund, the refusal that keeps the window open, the correction group
// of a correction only, the marks, the summary texts and the preview through
// the print hook; and the three JPK_VAT printouts written as PDF by the print
// runner and read back with pdftotext.
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/jpkvat/JpkVatPrints.h"
#include "tax/jpkvat/JpkVatTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/print/PrintReport.h"
#include "windows/jpkvat/JpkVatDeclarationForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Nothing is added to TWindowTest; the derived class gives these tests a suite name of their own.
class JpkVatDeclarationFormTest : public TWindowTest {};

TEST_F(JpkVatDeclarationFormTest, TryParseWholeReadsWholeZloty)
{
    struct TCase {
        const char* Text;
        bool Ok;
        qint64 Value;
    };
    // Empty text counts as 0, while negative and fractional amounts are refused. 9000000000 is
    // above the 32-bit limit of 2147483647, so it proves that the value is read as 64-bit.
    const TCase cases[] = {{"1 000", true, 1000}, {"1\u00A0000", true, 1000}, {"", true, 0},
                           {"-5", false, 0},      {"1,5", false, 0},          {"abc", false, 0},
                           {"9000000000", true, 9000000000LL}};
    for (const TCase& c : cases) {
        // Starting from -1 exposes a parse that reports success without writing the result, even
        // where 0 is expected.
        qint64 value = -1;
        EXPECT_EQ(TfrmJpkVatDeclaration::TryParseWhole(U(c.Text), value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

TEST_F(JpkVatDeclarationFormTest, ARefundNeedsItsTermAndTheWindowStays)
{
    TJpkVatRequest request = JpkRequest(jvMonthly, 2026, 3);
    // A single purchase with 2300 of tax and no sales leaves the whole 2300 as surplus. With no
    // refund yet, all of it is carried forward: 2300 - 0 = 2300.
    request.DeclarationEntries = {JpkPurchase(2026, 3, "ZK/1", 5, "10000.00", "2300.00")};
    // A filing that is not a correction must drop this leftover reason on Accept, which is checked
    // further down.
    request.CorrectionReason = U("zostaje z dawnych danych");
    TfrmJpkVatDeclaration form;
    form.Initialize(request);
    form.show();
    SaveSnapshot(&form, QStringLiteral("jpk-declaration"));
    EXPECT_EQ(form.windowTitle(), U("Deklaracja VAT-7 - marzec 2026"));
    EXPECT_FALSE(form.CorrectionGroup()->isVisible());
    EXPECT_EQ(form.SummaryLabel()->text(),
              U("Podatek należny (P_38): 0 zł. Podatek naliczony do odliczenia (P_48): 2 300 zł. Do zapłaty: 0 zł. "
                "Nadwyżka podatku naliczonego (P_53): 2 300 zł, zwrot (P_54): 0 zł, do przeniesienia (P_62): 2 300 zł."));
    EXPECT_TRUE(form.RefundEdit()->isEnabled());
    EXPECT_FALSE(form.RefundTermCombo()->isEnabled());

    // Typing a refund unlocks the term but does not pick one. "No refund" stays selected, and that
    // contradiction is what Accept refuses.
    form.RefundEdit()->setText(U("2 000"));
    EXPECT_TRUE(form.RefundTermCombo()->isEnabled());
    EXPECT_EQ(form.RefundTermCombo()->currentText(), U("Bez zwrotu"));
    EXPECT_FALSE(form.Accept());
    EXPECT_EQ(form.StatusText(), U("Wybierz sposób zwrotu nadwyżki podatku."));
    EXPECT_TRUE(form.StatusIsError());

    // The combo's rows follow the order of the refund term enum, so the enum value can be used as
    // the index.
    form.RefundTermCombo()->setCurrentIndex(int(jrt25Days));
    ASSERT_TRUE(form.Accept());
    EXPECT_EQ(form.Request().Refund, 2000);
    EXPECT_EQ(form.Request().RefundTerm, jrt25Days);
    EXPECT_EQ(form.Request().CorrectionReason, QString()); // a filing carries no reason

    form.RefundEdit()->clear(); // the term goes with the refund
    // The 25-day term was accepted a moment ago. With the refund emptied the request must return
    // to no term and 0, not keep the earlier choice.
    ASSERT_TRUE(form.Accept());
    EXPECT_EQ(form.Request().RefundTerm, jrtNone);
    EXPECT_EQ(form.Request().Refund, 0);

    // 1,5 is not a whole amount. The message opens with the field's name, so the user knows which
    // of several similar fields to correct.
    form.OffsetEdit()->setText(U("1,5"));
    EXPECT_FALSE(form.Accept());
    EXPECT_EQ(form.StatusText(), U("Zaliczenie na poczet zobowiązań: podaj kwotę w pełnych złotych (liczba nieujemna)."));
}

TEST_F(JpkVatDeclarationFormTest, MarksCorrectionReliefAndPreview)
{
    TJpkVatRequest request = JpkRequest(jvQuarterly, 2026, 6);
    request.Purpose = jpCorrection;
    TfrmJpkVatDeclaration form;
    form.Initialize(request);
    EXPECT_EQ(form.windowTitle(), U("Deklaracja VAT-7K - 2 kwartał 2026"));
    EXPECT_TRUE(form.SubtitleText().endsWith(U(" - korekta")));
    // The form is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the group itself was hidden.
    EXPECT_FALSE(form.CorrectionGroup()->isHidden());
    EXPECT_FALSE(form.SummaryLabel()->text().contains(U("Ulga na kasy")));
    EXPECT_TRUE(form.SummaryLabel()->text().endsWith(U(" Do zapłaty (P_51): 115 zł.")));

    form.FlagBox(jdfArt109b)->setChecked(true);
    form.ReasonEdit()->setText(U("  błędna stawka  "));
    // Of the 500 relief only the 115 of tax due can be deducted, which leaves 500 - 115 = 385 to
    // refund or carry forward. The summary must follow the typing, before any Accept.
    form.ReliefEdit()->setText(U("500"));
    EXPECT_TRUE(form.SummaryLabel()->text().contains(
        U(" Ulga na kasy: odliczona 115 zł (P_49), do zwrotu / przeniesienia 385 zł (P_52).")));
    ASSERT_TRUE(form.Accept());
    // Comparing with a set that holds just this mark also proves that no other mark was switched
    // on.
    TJpkVatDeclarationFlags only;
    only.Include(jdfArt109b);
    EXPECT_EQ(form.Request().Flags, only);
    // The spaces around the typed reason are trimmed.
    EXPECT_EQ(form.Request().CorrectionReason, U("błędna stawka"));
    EXPECT_EQ(form.Request().CashRegisterRelief, 500);

    QList<TPrintDocument> printed;
    // The hook collects the document in place of printing, so Preview can be checked by its title
    // alone.
    form.Printer = [&printed](const TPrintDocument& d) { printed << d; };
    ASSERT_TRUE(form.Preview());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].Title, U("Deklaracja VAT-7K (17)"));
}

TEST_F(JpkVatDeclarationFormTest, ExecuteHandsBackOnlyAnAcceptedRequest)
{
    TJpkVatRequest request = JpkRequest(jvMonthly, 2026, 3);
    {
        // The runner stands in for the user: it fills a field, clicks the real button and returns
        // the result the form set itself. A refused click would therefore not pass as accepted.
        TAppModalRunnerScope runner([](QDialog& dialog) {
            auto& form = static_cast<TfrmJpkVatDeclaration&>(dialog);
            form.ReliefEdit()->setText(U("100"));
            form.findChild<QPushButton*>(QStringLiteral("btnCreate"))->click();
            return form.result();
        });
        ASSERT_TRUE(TfrmJpkVatDeclaration::Execute(request));
        EXPECT_EQ(request.CashRegisterRelief, 100);
    }
    // The first runner ended with its block, so this one alone answers now. The field is changed
    // to 7 before cancelling, and the caller's request must still hold the 100 accepted earlier.
    TAppModalRunnerScope cancel([](QDialog& dialog) {
        static_cast<TfrmJpkVatDeclaration&>(dialog).ReliefEdit()->setText(U("7"));
        return int(mrCancel);
    });
    EXPECT_FALSE(TfrmJpkVatDeclaration::Execute(request));
    EXPECT_EQ(request.CashRegisterRelief, 100);
}

// Exports the document and returns what pdftotext reads from it. The last "-" sends the text to
// standard output, and -layout keeps columns in place. The tool must be on the PATH; if it fails
// to finish within 30 seconds, the test is marked as failed but the helper still returns what it
// has.
QString PdfText(const TPrintDocument& document, const TTempDir& dir, const QString& name)
{
    const QString pdf = dir.File(name);
    TPrintReport report;
    report.Prepare(document);
    report.ExportToPdf(pdf);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(JpkVatDeclarationFormTest, TheThreePrintoutsAsPdf)
{
    TTempDir dir;
    const TJpkVatRequest request = JpkRequest(jvMonthly, 2026, 3);
    const QString registers = PdfText(TJpkVatPrints::Registers(JpkLegalCompany(), 2026, 3, request.Entries), dir,
                                      QStringLiteral("ewidencja.pdf"));
    // Each expected fragment is looked for separately, and a miss prints both the fragment and the
    // whole extracted text.
    for (const char* text : {"Ewidencja sprzedaży VAT - marzec 2026", "FV/1/2026", "1 000,00", "Podatek naliczony",
                             "Vendaro - Halvo Software"})
        EXPECT_TRUE(registers.contains(U(text))) << text << registers.toStdString();
    const QString declaration =
        PdfText(TJpkVatPrints::DeclarationFromRequest(request), dir, QStringLiteral("deklaracja.pdf"));
    for (const char* text : {"Deklaracja VAT-7 (23)", "P_19/20", "Kwota podatku podlegająca wpłacie"})
        EXPECT_TRUE(declaration.contains(U(text))) << text << declaration.toStdString();
    TJpkVatSubmission s;
    s.Year = 2026;
    s.Month = 3;
    s.FileName = U("JPK_V7M_2026-03.xml");
    s.ReferenceNumber = U("abc");
    s.StatusCode = 200;
    // A minimal confirmation is enough: the printout takes its lines from this XML, and the
    // accepted flag set to true becomes the "document accepted" line checked below.
    s.Upo = U("<Potwierdzenie><NumerReferencyjny>abc</NumerReferencyjny><Przyjeto>true</Przyjeto></Potwierdzenie>");
    const QString upo = PdfText(TJpkVatPrints::Upo(JpkLegalCompany(), s), dir, QStringLiteral("upo.pdf"));
    for (const char* text : {"Urzędowe Poświadczenie Odbioru", "Numer referencyjny", "Dokument przyjęty"})
        EXPECT_TRUE(upo.contains(U(text))) << text << upo.toStdString();
}

} // namespace
} // namespace vendaro::test
