/*
 * Checks the rules for form headers: which subtitles are shortened or hidden, and how title and
 * subtitle share one line. The text rules are tried first as plain functions, then through forms
 * that apply them when built, through ApplyFormHeader or through SetTitle. All of them read the
 * global FormHeaderCompanyText, so a test sets it before it creates the form that depends on it.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QLabel>

using namespace vendaro;

namespace {

class AppFormHeaderTest : public test::TUiTest {
protected:
    void TearDown() override
    {
        // The text is global and would otherwise change the subtitles of the tests that run next.
        FormHeaderCompanyText.clear();
        TUiTest::TearDown();
    }
};

TEST_F(AppFormHeaderTest, SubtitlesNeverRepeatTheChosenCompany)
{
    FormHeaderCompanyText = QStringLiteral("ACME (NIP 123)");
    struct TCase {
        const char* Text;
        const char* Clean;
        bool Redundant;
    };
    // The company text goes together with its prefix and the separator around it, and the first
    // letter of the rest is raised, so "rok 2025" becomes "Rok 2025". A different company is left
    // alone. The last three rows are redundant although stripping does not change them.
    const TCase cases[] = {
        {"Firma: ACME (NIP 123) - rok 2025", "Rok 2025", false},
        {"Faktury – ACME (NIP 123)", "Faktury", false},
        {"ACME (NIP 123)", "", true},
        {"firma: ACME (NIP 123); sprzedaż", "Sprzedaż", false},
        {"Inna firma (NIP 999)", "Inna firma (NIP 999)", false},
        {"vendaro", "vendaro", true},
        {"Halvo Software", "Halvo Software", true},
        {"   ", "   ", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The literals hold UTF-8 bytes, including a long dash and Polish letters, so they are
        // decoded explicitly before comparing.
        EXPECT_EQ(StripHeaderCompanyText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Clean));
        EXPECT_EQ(IsRedundantSubtitle(QString::fromUtf8(c.Text)), c.Redundant);
    }
    // With no company set nothing is removed, not even the "Firma:" prefix.
    FormHeaderCompanyText.clear();
    EXPECT_EQ(StripHeaderCompanyText(QStringLiteral("Firma: ACME (NIP 123) - rok 2025")),
              QStringLiteral("Firma: ACME (NIP 123) - rok 2025"));
}

TEST_F(AppFormHeaderTest, HeaderIsCompactWithTheTitleCappedByTheScale)
{
    // Scale and title size in points, rounded to the nearest: 13 becomes 16.25 and then 16 at 125
    // percent, and 19.5 and then 20 at 150 percent.
    const int caps[][2] = {{100, 13}, {125, 16}, {150, 20}};
    for (const auto& cap : caps) {
        SCOPED_TRACE(cap[0]);
        ChangeWindowScale(cap[0], false);
        TAppCodeForm form(nullptr, QStringLiteral("Faktury sprzedaży"), QStringLiteral("Rejestr za marzec"));
        form.show();
        QApplication::processEvents();
        EXPECT_TRUE(form.LogoLabel()->isHidden());
        EXPECT_NEAR(form.TitleLabel()->font().pointSizeF(), cap[1], 0.01);
        EXPECT_FALSE(form.SubtitleLabel()->isHidden());
        // Title and subtitle on one line, the title no wider than its text.
        EXPECT_EQ(form.TitleLabel()->geometry().bottom(), form.SubtitleLabel()->geometry().bottom());
        EXPECT_EQ(form.TitleLabel()->width(), LabelTextWidth(form.TitleLabel()));
        // The title has to end at or before the point where the subtitle begins.
        EXPECT_LT(form.TitleLabel()->x() + form.TitleLabel()->width(), form.SubtitleLabel()->x() + 1);
        // Both labels end at the same bottom edge, but the larger title font reaches further below
        // its baseline. The difference is added under the subtitle to bring the baselines
        // together: descents of 5 and 3 give a margin of 2. It is never negative.
        EXPECT_EQ(form.SubtitleLabel()->contentsMargins().bottom(),
                  std::max(0, LabelFontDescent(form.TitleLabel()) - LabelFontDescent(form.SubtitleLabel())));
    }
}

TEST_F(AppFormHeaderTest, RedundantSubtitleIsHiddenAndTheMainWindowIsLeftAlone)
{
    // A form built without a subtitle gets a default one, which counts as redundant and is hidden.
    TAppCodeForm plain(nullptr, QStringLiteral("Ustawienia"));
    EXPECT_EQ(plain.SubtitleText(), QStringLiteral("Vendaro"));
    EXPECT_TRUE(ApplyFormHeader(&plain));
    EXPECT_TRUE(plain.SubtitleLabel()->isHidden());

    FormHeaderCompanyText = QStringLiteral("ACME (NIP 123)");
    TAppCodeForm company(nullptr, QStringLiteral("Kasa"), QStringLiteral("Firma: ACME (NIP 123) - kasa główna"));
    ApplyFormHeader(&company);
    EXPECT_EQ(company.SubtitleText(), QStringLiteral("Kasa główna"));
    EXPECT_FALSE(company.SubtitleLabel()->isHidden());

    TAppCodeForm main(nullptr, QStringLiteral("Vendaro"));
    // The main window is recognised by this registration, not by its title, so it has to come
    // before the header is applied.
    SetAppMainWindow(&main);
    EXPECT_FALSE(ApplyFormHeader(&main));
    EXPECT_FALSE(main.LogoLabel()->isHidden());

    // A widget without the form's header labels is refused. The label belongs to its parent and is
    // deleted with it.
    QWidget noLogo;
    new QLabel(QStringLiteral("Tytuł"), &noLogo);
    EXPECT_FALSE(ApplyFormHeader(&noLogo));
}

TEST_F(AppFormHeaderTest, SetTitleKeepsOrHidesTheSubtitle)
{
    FormHeaderCompanyText = QStringLiteral("ACME (NIP 123)");
    TAppCodeForm form(nullptr, QStringLiteral("Kasa"), QStringLiteral("Raporty"));
    // Without a second argument the old subtitle stays; with one, the new text goes through the
    // same company rule.
    form.SetTitle(QStringLiteral("Kasa główna"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kasa główna"));
    EXPECT_EQ(form.TitleText(), QStringLiteral("Kasa główna"));
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Raporty"));
    form.SetTitle(QStringLiteral("Kasa"), QStringLiteral("ACME (NIP 123)"));
    EXPECT_TRUE(form.SubtitleLabel()->isHidden());
    form.SetTitle(QStringLiteral("Kasa"), QStringLiteral("ACME (NIP 123) - raport 5/2025"));
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Raport 5/2025"));
    // A subtitle hidden by the previous call has to become visible again.
    EXPECT_FALSE(form.SubtitleLabel()->isHidden());
}

} // namespace
