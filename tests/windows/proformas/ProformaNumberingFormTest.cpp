// "Numeracja pro form" on a real SQLite file, offscreen.
#include "base/Format.h"
#include "windows/proformas/ProformaNumberingForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Drives the numbering window through its widgets and checks the preview, the validation on saving
// and the settings that reach the repository. Changing the pattern or the period refreshes the
// preview at once, and Save stores both together. The fixture adds a pro forma repository to the
// invoice window fixture and releases it before the base is torn down.
class ProformaNumberingFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        FProformas = std::make_unique<TProformaRepository>(FRepository.get());
    }
    void TearDown() override
    {
        FProformas.reset();
        InvoiceWindowTest::TearDown();
    }
    std::unique_ptr<TProformaRepository> FProformas;
};

TEST_F(ProformaNumberingFormTest, PreviewsTheNextNumberAsTheSettingsChangeAndSaves)
{
    // The fixed date makes the preview predictable: with no pro forma saved the next number is 1,
    // and 7 May 2026 turns PF/{NR}/{MM}/{RRRR} into PF/1/05/2026.
    TfrmProformaNumbering form(nullptr, FProformas.get(), true, QDate(2026, 5, 7));
    EXPECT_EQ(form.TitleText(), S("Numeracja pro form"));
    EXPECT_EQ(form.SubtitleText(), S("Osobna numeracja - nie zużywa numerów faktur"));
    EXPECT_EQ(form.PatternEdit()->text(), S("PF/{NR}/{MM}/{RRRR}"));
    EXPECT_EQ(form.PatternEdit()->maxLength(), 100);
    EXPECT_EQ(form.PeriodCombo()->count(), 4);
    EXPECT_EQ(form.PeriodCombo()->currentIndex(), int(npMonthly));
    EXPECT_EQ(form.PreviewLabel()->text(), S("Następna pro forma: PF/1/05/2026"));
    form.PatternEdit()->setText(S("PF/{NR:4}/{RR}"));
    EXPECT_FALSE(form.PreviewLabel()->text().startsWith(S("Następna"))); // monthly needs {MM}
    EXPECT_EQ(form.PreviewLabel()->toolTip(), form.PreviewLabel()->text());
    // A yearly period accepts a pattern without a month: {NR:4} pads 1 to 0001 and {RR} shortens
    // 2026 to 26.
    form.PeriodCombo()->setCurrentIndex(int(npYearly));
    EXPECT_EQ(form.PreviewLabel()->text(), S("Następna pro forma: PF/0001/26"));
    form.PatternEdit()->setText(S("PF/{XX}"));
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(form.StatusIsError());
    form.PatternEdit()->setText(S("PF/{NR:4}/{RR}"));
    SaveSnapshot(&form, S("proforma_numbering"));
    ASSERT_TRUE(form.Save());
    // Read back from the repository, not from the form, to show that Save really wrote both
    // settings.
    const TProformaNumbering stored = FProformas->Numbering();
    EXPECT_EQ(stored.Pattern, S("PF/{NR:4}/{RR}"));
    EXPECT_EQ(stored.Period, npYearly);
    EXPECT_EQ(Raised<EArgumentNilError>([] { TfrmProformaNumbering f(nullptr, nullptr, true, QDate()); }),
              S("Numeracja pro form wymaga repozytorium pro form."));
}

TEST_F(ProformaNumberingFormTest, WithoutEditingRightsNothingCanBeChanged)
{
    TfrmProformaNumbering form(nullptr, FProformas.get(), false, QDate(2026, 5, 7));
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    EXPECT_FALSE(form.PatternEdit()->isEnabled());
    EXPECT_FALSE(form.PeriodCombo()->isEnabled());
    // Save refuses by itself as well, so the right does not hang on the disabled button alone.
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.PreviewLabel()->text(), S("Następna pro forma: PF/1/05/2026"));
    QPushButton* close = form.findChild<QPushButton*>(S("btnClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), S("Zamknij"));
}

} // namespace
} // namespace vendaro::test
