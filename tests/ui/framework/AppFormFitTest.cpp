/*
 * Checks how forms are sized to their content and kept on the screen, at two levels. The plain
 * tests pass numbers and rectangles straight to the sizing rules and need no window. The fixture
 * tests build a real TAppCodeForm, show it and run the event queue before they measure, since
 * sizes and margins are read from the live widgets. The order of steps is part of what is tested:
 * one form is built after the scale changes, another gets its rows after it is shown, and a third
 * is moved off the screen before it appears.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSizePolicy>

using namespace vendaro;

namespace {

class AppFormFitTest : public test::TUiTest {};

TEST(AppFormFitRules, NeededWidthsOfCheckBoxesButtonsAndWrappingLabels)
{
    // The text width is taken as measured and only the padding of 30 pixels is scaled, with the
    // fraction dropped: at 125 percent 30 becomes 37.5, then 37, so the result is 237 and not 238.
    EXPECT_EQ(CheckBoxNeededWidth(200, 100), 230);
    EXPECT_EQ(CheckBoxNeededWidth(200, 125), 237);
    EXPECT_EQ(CheckBoxNeededWidth(200, 150), 245);
    // The icon grows with the scale but the gap of 4 does not: 80 + 24 + 4 = 108 at 150 percent,
    // and 80 + 16 + 4 = 100 at 100 percent.
    EXPECT_EQ(ButtonNeededWidth(80, 16, 4, false, 150), 108);
    EXPECT_EQ(ButtonNeededWidth(80, 16, 4, false, 100), 100);
    // With no icon the gap is not counted either, so the plain button stays at 80. The flag alone
    // adds 20 pixels at 125 percent.
    EXPECT_EQ(ButtonNeededWidth(80, 0, 4, true, 125), 100);
    EXPECT_EQ(ButtonNeededWidth(80, 0, 4, false, 125), 80);
    // A width of 40 is too narrow to wrap in and is replaced by 300, while 50 is already accepted
    // as it is. The upper limit is 600, so 900 is cut. The replacement follows the scale: 300
    // becomes 450 at 150 percent.
    EXPECT_EQ(WrappingLabelWidth(40, 100), 300);
    EXPECT_EQ(WrappingLabelWidth(900, 100), 600);
    EXPECT_EQ(WrappingLabelWidth(450, 100), 450);
    EXPECT_EQ(WrappingLabelWidth(50, 100), 50);
    EXPECT_EQ(WrappingLabelWidth(40, 150), 450);
    // A rectangle that fits is moved and keeps its size: its right edge would be at 1000, so x
    // drops from 700 to 500, and y rises from -50 to 0.
    EXPECT_EQ(FitRectInto(QRect(700, -50, 300, 200), QRect(0, 0, 800, 600)), QRect(500, 0, 300, 200));
    // One that is too large in both directions is cut to the area itself.
    EXPECT_EQ(FitRectInto(QRect(0, 0, 1000, 900), QRect(0, 0, 800, 600)), QRect(0, 0, 800, 600));
}

TEST_F(AppFormFitTest, RulesSizeCheckBoxesButtonsAndLabels)
{
    // Set before the form is built, so that its controls are created under the 125 percent scale.
    ChangeWindowScale(125, false);
    TAppCodeForm form(nullptr, QStringLiteral("Reguły"));
    QCheckBox* check = form.AddCheck(form.Body(), QStringLiteral("Uwzględniaj dokumenty z poprzednich okresów rozliczeniowych"));
    QPushButton* button = form.AddButton(form.Body(), QStringLiteral("Przelicz"), aiRefresh, [] {}, 20);
    QLabel* info = form.AddLabel(form.Body(), QStringLiteral("Informacja"), true);
    form.show();
    QApplication::processEvents();
    // Measured with the check box's own font after the form is shown. The 37 below is the padding
    // of 30 at 125 percent, cut to whole pixels.
    const int text = check->fontMetrics().horizontalAdvance(check->text());
    EXPECT_GE(check->width(), text + 37);
    EXPECT_GE(check->minimumWidth(), text + 37);
    EXPECT_GE(button->width(), ButtonNeededWidth(button, 125));
    // The label's exact width depends on the font, so only the limits of the wrapping rule are
    // checked: at least 50, at most the scaled 600.
    EXPECT_GE(info->minimumWidth(), 50);
    EXPECT_LE(info->minimumWidth(), ScaleTruncated(600, 125));
}

TEST_F(AppFormFitTest, FormWithoutElasticContentShrinksToItsContent)
{
    TAppCodeForm form(nullptr, QStringLiteral("Krótki"));
    form.AddText(form.Body(), QStringLiteral("Kod:"), 10, 100);
    form.AddFooterButton(QStringLiteral("OK"), aiOk, nullptr, mrOk);
    form.show();
    QApplication::processEvents();
    // Only the height shrinks to the content; the width stays at the 640 that a form with a grid
    // has too.
    EXPECT_EQ(form.width(), 640);
    EXPECT_LT(form.height(), 480);
    EXPECT_FALSE(HasElasticContent(&form));
    EXPECT_TRUE(IsFitCurrent(&form));
    EXPECT_EQ(LayoutOverflow(&form), QSize(0, 0));
    // The minimum is compared with the outer frame, not the client size: it must never force the
    // window to be taller than it is now.
    const QSize minimum = MinWindowSizeOf(&form);
    EXPECT_GT(minimum.height(), 0);
    EXPECT_LE(minimum.height(), form.frameGeometry().height());
}

TEST_F(AppFormFitTest, FormWithAGridKeepsItsHeight)
{
    TAppCodeForm form(nullptr, QStringLiteral("Lista"));
    form.AddGrid(form.Body(), 200);
    form.show();
    QApplication::processEvents();
    // The grid can use spare height, so the form is not shrunk and keeps 640 by 480.
    EXPECT_TRUE(HasElasticContent(&form));
    EXPECT_EQ(form.size(), QSize(640, 480));
}

TEST_F(AppFormFitTest, ContentLargerThanTheWorkAreaIsCappedAndTheWindowStaysInside)
{
    TAppCodeForm form(nullptr, QStringLiteral("Duży"));
    const QRect screen = WorkAreaOf(nullptr);
    // Enough rows to pass the screen height even at 20 pixels each: a work area 600 high gives 30
    // rows. Each field is also as wide as the screen, and its caption comes on top of that.
    const int rows = screen.height() / 20;
    for (int i = 0; i < rows; ++i)
        form.AddText(form.Body(), QStringLiteral("Pole %1:").arg(i + 1), 10, screen.width());
    // Starts partly outside the screen, so the fit has to correct the position as well as the
    // size.
    form.move(-200, -100);
    form.show();
    QApplication::processEvents();
    // Read again for the shown form, because the earlier value was taken without a window.
    const QRect work = WorkAreaOf(&form);
    EXPECT_TRUE(work.contains(form.frameGeometry())) << work.width() << "x" << work.height();
    EXPECT_EQ(form.frameGeometry().width(), work.width());
    EXPECT_EQ(form.frameGeometry().height(), work.height());
    EXPECT_TRUE(IsSizeableForm(&form));
}

// A window larger than the screen, fitted into the client area the frame
// leaves, keeps its whole frame (title bar first) on the work area.
TEST(AppFormFitRules, TheClientAreaLeavesRoomForTheFrame)
{
    struct TCase {
        QRect Work;
        QMargins Frame;
        QRect Window;
    };
    // Margins are left, top, right, bottom. In the third case the client area starts at y = 40 +
    // 30 = 70, so the window moves from 0 to 70 and its frame begins at 40, just under the panel.
    const TCase cases[] = {
        {QRect(0, 0, 1600, 1000), QMargins(4, 24, 4, 4), QRect(-50, -30, 2400, 1500)},
        {QRect(0, 0, 1600, 1000), EstimatedFrameMargins, QRect(300, 0, 1000, 1200)},
        {QRect(0, 40, 1600, 960), QMargins(1, 30, 1, 1), QRect(100, 0, 800, 600)},  // a panel at the top
        {QRect(1600, 0, 1280, 1024), QMargins(), QRect(1500, 10, 2000, 900)},
    };
    for (const TCase& c : cases) {
        const QRect client = FitRectInto(c.Window, ClientAreaFor(c.Work, c.Frame));
        const QRect frame = client.marginsAdded(c.Frame);
        EXPECT_TRUE(c.Work.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(frame.top(), c.Work.top()) << "the title bar stays on the screen";
        // Only a window at least as high as the work area must fill it. The 900 high window on the
        // 1024 high screen keeps its height.
        if (c.Window.height() >= c.Work.height()) {
            EXPECT_EQ(frame.height(), c.Work.height());
        }
    }
    // Margins of 15 on both sides of 20 would leave -10, so the size is held at one pixel.
    EXPECT_EQ(ClientAreaFor(QRect(0, 0, 20, 20), QMargins(15, 15, 15, 15)).size(), QSize(1, 1));
}

// Before it is shown the window has no frame under the offscreen platform;
// once shown its measured frame is taken off the work area.
TEST_F(AppFormFitTest, TheFrameIsMeasuredOnceTheWindowIsShown)
{
    TAppCodeForm form(nullptr, QStringLiteral("Ramka"));
    EXPECT_EQ(FrameMarginsOf(&form), QMargins()) << "the offscreen platform has no window manager";
    form.show();
    QApplication::processEvents();
    const QMargins frame = FrameMarginsOf(&form);
    EXPECT_EQ(form.geometry().marginsAdded(frame), form.frameGeometry());
    // Taking the frame off and adding it back must return the same work area, which holds only
    // while the one pixel limit is not reached.
    EXPECT_EQ(ClientAreaFor(WorkAreaOf(&form), frame).marginsAdded(frame), WorkAreaOf(&form));
}

TEST_F(AppFormFitTest, ContentAddedLaterGrowsTheWindowOnce)
{
    TAppCodeForm form(nullptr, QStringLiteral("Rośnie"));
    form.AddText(form.Body(), QStringLiteral("Kod:"), 10, 100);
    form.show();
    QApplication::processEvents();
    const int height = form.height();
    // The rows go into a form that is already visible, and nothing here asks it to resize; the
    // growth has to come through the event queue.
    for (int i = 0; i < 8; ++i)
        form.AddText(form.Body(), QStringLiteral("Nowe %1:").arg(i), 10, 100);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GT(form.height(), height);
    EXPECT_EQ(LayoutOverflow(&form), QSize(0, 0));
    // False means there is nothing left to grow, so a repeated call cannot keep enlarging the
    // window.
    EXPECT_FALSE(GrowToContent(&form));
}

TEST_F(AppFormFitTest, SignatureChangesWithTextVisibilityAndScale)
{
    TAppCodeForm form(nullptr, QStringLiteral("Podpis"));
    QLabel* label = form.AddLabel(form.Body(), QStringLiteral("Pierwszy"));
    QLineEdit* edit = form.AddText(form.Body(), QStringLiteral("Kod:"), 10, 100);
    form.show();
    QApplication::processEvents();
    // Each signature is compared with the one just before it, so every step has to change it by
    // itself. No events run in between, which means the change must show at once.
    const QString first = LayoutSignature(&form);
    label->setText(QStringLiteral("Drugi"));
    const QString second = LayoutSignature(&form);
    EXPECT_NE(first, second);
    form.SetControlVisible(edit, false);
    const QString third = LayoutSignature(&form);
    EXPECT_NE(second, third);
    ChangeWindowScale(125, false);
    EXPECT_NE(third, LayoutSignature(&form));
}

TEST_F(AppFormFitTest, AMemoAloneStretchesAndAMemoBesideAGridDoesNot)
{
    // With no grid on the form the memo is the control that takes the spare height, and the 60
    // becomes a lower limit.
    TAppCodeForm alone(nullptr, QStringLiteral("Notatka"));
    alone.AddText(alone.Body(), QStringLiteral("Temat:"), 50);
    QPlainTextEdit* memo = alone.AddMemo(alone.Body(), QStringLiteral("Treść:"), 60);
    alone.show();
    QApplication::processEvents();
    EXPECT_EQ(memo->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_GE(memo->height(), 60);

    // Here the grid takes the spare height, so the memo stays at exactly the 60 it was given.
    TAppCodeForm mixed(nullptr, QStringLiteral("Lista z uwagami"));
    mixed.AddGrid(mixed.Body(), 150);
    QPlainTextEdit* note = mixed.AddMemo(mixed.Body(), QStringLiteral("Uwagi:"), 60);
    mixed.show();
    QApplication::processEvents();
    EXPECT_NE(note->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(note->height(), 60);
}

} // namespace
