/*
 * Checks window scaling from its integer arithmetic up to the controls of open forms. The scale is
 * one application-wide value: ChangeWindowScale normalises it, optionally stores it and brings the
 * open windows to it. Sizes must come from the design values at every change, so that going to 150
 * % and back ends at the starting numbers. The tests let processEvents() settle the layout before
 * they measure visible forms.
 */
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindows.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace vendaro;

namespace {

class AppScaleTest : public test::TUiTest {};

TEST(AppScaleRules, TwoIntegerRulesForScaledSizes)
{
    struct TCase {
        int Value, Percent, Rounded, Truncated;
    };
    // 13 at 125 % is 16.25, so both rules give 16; at 150 % it is 19.5, which rounds to 20 and
    // truncates to 19. Halves round away from zero and truncation goes toward zero, so -19.5 gives
    // -20 and -19.
    const TCase cases[] = {
        {13, 100, 13, 13}, {13, 125, 16, 16}, {13, 150, 20, 19}, {30, 125, 38, 37},
        {16, 150, 24, 24}, {8, 125, 10, 10},  {-13, 150, -20, -19}, {0, 150, 0, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ScaleRounded(c.Value, c.Percent), c.Rounded) << c.Value << " " << c.Percent;
        EXPECT_EQ(ScaleTruncated(c.Value, c.Percent), c.Truncated) << c.Value << " " << c.Percent;
    }
    EXPECT_EQ(MulDivRound(1000, 100, 125), 800);
    EXPECT_EQ(MulDivRound(5, 1, 2), 3);
    EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
    // A zero divisor yields -1 instead of a division error. That is also a possible genuine
    // result, so callers have to check the divisor beforehand.
    EXPECT_EQ(MulDivRound(1, 1, 0), -1);
}

TEST(AppScaleRules, KnownScalesAndTheirTexts)
{
    EXPECT_EQ(WindowScaleIndex(100), 0);
    EXPECT_EQ(WindowScaleIndex(150), 2);
    // A percentage outside the list has index -1, and normalising it gives 100.
    EXPECT_EQ(WindowScaleIndex(110), -1);
    EXPECT_TRUE(IsKnownWindowScale(125));
    EXPECT_EQ(NormalizeWindowScale(110), 100);
    EXPECT_EQ(NormalizeWindowScale(150), 150);
    EXPECT_EQ(WindowScaleText(125), QStringLiteral("125%"));
    // The old entry shows that filling replaces the list instead of appending to it.
    QStringList items{QStringLiteral("stare")};
    FillWindowScaleItems(items);
    EXPECT_EQ(items, (QStringList{QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%")}));
}

TEST(AppScaleRules, DefaultScaleFromTheMonitor)
{
    EXPECT_EQ(DefaultWindowScale(QSize(2560, 1440), 144), 100);  // 1707 x 960 logical
    // At 96 dots per inch logical size equals pixels, so the same monitor that counted as 1707 x
    // 960 now counts as 2560 x 1440 and gets the largest scale.
    EXPECT_EQ(DefaultWindowScale(QSize(2560, 1440), 96), 150);
    EXPECT_EQ(DefaultWindowScale(QSize(1920, 1080), 96), 125);
    EXPECT_EQ(DefaultWindowScale(QSize(1366, 768), 96), 100);
    EXPECT_EQ(DefaultWindowScale(QSize(1920, 1080), 0), 125);  // no density reported
}

TEST_F(AppScaleTest, StoredScaleIsNormalisedAndAChangeIsStored)
{
    TAppFormState::WriteInteger(QString(), QStringLiteral("SkalaOkien"), 110);
    bool stored = false;
    // The flag tells that a value exists, not that it was usable: 110 is found, yet 100 is
    // returned.
    EXPECT_EQ(ReadStoredWindowScale(&stored), 100);
    EXPECT_TRUE(stored);
    int hookValue = 0;
    FillProvider<WindowScaleStoreProvider>([&](int percent) { hookValue = percent; });
    ChangeWindowScale(125, true);
    // The provider refers to a local variable, so it is taken away before the test ends; the
    // second change below no longer reaches it.
    ClearProvider<WindowScaleStoreProvider>();
    EXPECT_EQ(WindowScale(), 125);
    EXPECT_EQ(hookValue, 125);
    EXPECT_EQ(TAppFormState::ReadInteger(QString(), QStringLiteral("SkalaOkien"), 0), 125);
    ChangeWindowScale(110, false);
    EXPECT_EQ(WindowScale(), 100);
}

TEST_F(AppScaleTest, WindowsFollowTheScaleWithoutDrift)
{
    TAppCodeForm form(nullptr, QStringLiteral("Skala"));
    QLineEdit* edit = form.AddText(form.Body(), QStringLiteral("Kod:"), 10, 200);
    QPushButton* button = form.AddFooterButton(QStringLiteral("Zapisz"), aiSave, [] {});
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(FormScalePercent(&form), 100);
    EXPECT_EQ(edit->width(), 200);
    EXPECT_EQ(button->height(), 32);
    const double font = form.font().pointSizeF();
    const QSize size = form.size();

    ChangeWindowScale(150, false);
    QApplication::processEvents();
    EXPECT_EQ(FormScalePercent(&form), 150);
    // The design values times 1.5: 200 becomes 300 and 32 becomes 48.
    EXPECT_EQ(edit->width(), 300);
    EXPECT_EQ(button->height(), 48);
    EXPECT_EQ(button->iconSize(), QSize(24, 24));
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), font * 1.5);
    // The window itself is held to the work area, so its width need not be 1.5 times the old one.
    EXPECT_LE(form.width(), WorkAreaOf(&form).width());

    // Two changes follow each other with no events between them. Multiplying the current sizes
    // step by step could leave rounding errors, so the original 200 and 32 must come back exactly.
    ChangeWindowScale(125, false);
    ChangeWindowScale(100, false);
    QApplication::processEvents();
    EXPECT_EQ(edit->width(), 200);
    EXPECT_EQ(button->height(), 32);
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), font);
    EXPECT_LE(form.width(), std::max(size.width(), WorkAreaOf(&form).width()));
}

// A font set only for its style (bold) takes its size from the window and
// is scaled with it once, not once more on its own.
TEST_F(AppScaleTest, AStyledFontFollowsTheWindowsScaledSize)
{
    TAppCodeForm form(nullptr, QStringLiteral("Styl"));
    auto* bold = new QLabel(QStringLiteral("Pogrubiony"), form.Body());
    QFont font = bold->font();
    font.setBold(true);
    bold->setFont(font);
    auto* big = new QLabel(QStringLiteral("Duży"), form.Body());
    // Unlike the bold label, this one has a size of its own: 14 points at 100 %.
    SetDesignFontSize(big, 14);
    form.show();
    QApplication::processEvents();
    // Goes up, down and up again before returning to 100, so the label's 14 points must read 21,
    // 17.5, 21 and 14.
    for (const int scale : {150, 125, 150, 100}) {
        ChangeWindowScale(scale, false);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(bold->font().pointSizeF(), form.font().pointSizeF()) << scale;
        EXPECT_TRUE(bold->font().bold());
        EXPECT_DOUBLE_EQ(big->font().pointSizeF(), 14.0 * scale / 100) << scale;
    }
}

TEST_F(AppScaleTest, ExcludedHiddenWindowKeepsItsSizeUntilShown)
{
    TAppCodeForm form(nullptr, QStringLiteral("Wyłączone"));
    QLineEdit* edit = form.AddText(form.Body(), QStringLiteral("Kod:"), 10, 200);
    form.show();
    QApplication::processEvents();
    form.hide();
    SetWindowScaleExcluded(&form, true);
    EXPECT_TRUE(IsWindowScaleExcluded(&form));
    // The form is both hidden and excluded, so the change passes it by and the edit stays at 200.
    ChangeWindowScale(150, false);
    EXPECT_EQ(edit->width(), 200);
    EXPECT_EQ(FormScalePercent(&form), 100);
    // The show hook brings it to the scale whatever the marker says.
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(FormScalePercent(&form), 150);
    EXPECT_EQ(edit->width(), 300);
    SetWindowScaleExcluded(&form, false);
    EXPECT_FALSE(IsWindowScaleExcluded(&form));
}

TEST_F(AppScaleTest, ShowHookRunsTheHooksAgainAfterHiding)
{
    int before = 0;
    int after = 0;
    // The hooks are global and the replacements refer to local counters, so the previous ones are
    // kept and put back after the form is gone.
    const TFormHook previousBefore = OnBeforeFormScale;
    const TFormHook previousAfter = OnFormScaled;
    OnBeforeFormScale = [&](QWidget*) { ++before; };
    OnFormScaled = [&](QWidget* form) {
        ++after;
        // Passes the call on, so that whatever was hooked before still runs for this form.
        if (previousAfter)
            previousAfter(form);
    };
    {
        TAppCodeForm form(nullptr, QStringLiteral("Pokaż"));
        form.show();
        form.hide();
        form.show();
        QApplication::processEvents();
    }
    OnBeforeFormScale = previousBefore;
    OnFormScaled = previousAfter;
    // One call for each show() and none for hide().
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(IsWindowScaleHookInstalled());
}

} // namespace
