/*
 * Checks copying to the clipboard, both directly and by a double click on a label. The fixture
 * swaps the waiting and the writing of TAppClipboard for its own functions: the sleeper adds up
 * the requested time, and the writer refuses until enough of it has passed. A busy clipboard is
 * thus played through without real waiting. Tests that do not call HoldClipboard write to the
 * application's clipboard.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

using namespace vendaro;

namespace {

// The clipboard held by another program for `busyMs`: attempts fail until
// that much waiting has passed.
class AppClipboardTest : public test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        TAppClipboard::SetSleeper([this](int ms) {
            FWaits.append(ms);
            FElapsed += ms;
        });
    }
    void TearDown() override
    {
        // Both functions capture this fixture, so they are taken out before it is destroyed; a
        // later copy would otherwise call into a dead object.
        TAppClipboard::SetSleeper(nullptr);
        TAppClipboard::SetWriter(nullptr);
        TUiTest::TearDown();
    }
    void HoldClipboard(int busyMs)
    {
        TAppClipboard::SetWriter([this, busyMs](const QString& text) {
            ++FAttempts;
            // Time moves on through the sleeper alone, so the outcome depends on the waits
            // requested and not on the speed of the machine.
            if (FElapsed < busyMs)
                throw EAppClipboardOpenError(QStringLiteral("zajęty"));
            FWritten = text;
        });
    }

    QList<int> FWaits;
    int FElapsed = 0;
    int FAttempts = 0;
    QString FWritten;
};

TEST_F(AppClipboardTest, BusyClipboardIsRetriedWithGrowingWaits)
{
    // The first five waits add up to 250 ms, so the sixth attempt still fails. One more wait of
    // 100 ms makes 350, past the 300, and the seventh attempt writes the text.
    HoldClipboard(300);
    EXPECT_TRUE(TAppClipboard::TrySetText(QStringLiteral("KSeF 123")));
    EXPECT_EQ(FAttempts, 7);
    EXPECT_EQ(FWaits, (QList<int>{10, 20, 40, 80, 100, 100}));
    EXPECT_EQ(FWritten, QStringLiteral("KSeF 123"));
}

TEST_F(AppClipboardTest, ClipboardBusyForTooLongIsReported)
{
    // The waits 10, 20, 40 and 80 make 150 ms, eight of 100 bring it to 950, and the last is cut
    // to 50 to end at exactly 1000. That is 13 waits and so 14 attempts.
    HoldClipboard(5000);
    EXPECT_FALSE(TAppClipboard::TrySetText(QStringLiteral("x")));
    EXPECT_EQ(FAttempts, 14);
    EXPECT_EQ(FElapsed, 1000);
    EXPECT_EQ(FWaits.last(), 50);
    try {
        TAppClipboard::SetText(QStringLiteral("x"));
        FAIL() << "no refusal";
    } catch (const EAppClipboardBusy& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Schowek jest zajęty przez inny program - spróbuj ponownie za chwilę."));
    }
}

TEST_F(AppClipboardTest, OtherErrorsAreNotRetried)
{
    // An error other than EAppClipboardOpenError passes through at once, with the action run a
    // single time.
    int calls = 0;
    EXPECT_THROW(TAppClipboard::RunWithRetry([&] {
                     ++calls;
                     throw EArgumentError(QStringLiteral("inny błąd"));
                 }),
                 EArgumentError);
    EXPECT_EQ(calls, 1);
}

TEST_F(AppClipboardTest, SystemClipboardGetsTheText)
{
    TAppClipboard::SetText(QStringLiteral("Zażółć 1 234,56"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Zażółć 1 234,56"));
}

TEST_F(AppClipboardTest, DoubleClickOnALabelCopiesItsText)
{
    EnableLabelCopy();
    QWidget window;
    auto* plain = new QLabel(QStringLiteral("  PL 12 1020 1026  "), &window);
    auto* spaces = new QLabel(QStringLiteral("   "), &window);
    auto* disabled = new QLabel(QStringLiteral("Nieaktywna"), &window);
    disabled->setEnabled(false);
    auto* own = new QLabel(QStringLiteral("Własna obsługa"), &window);
    // This label handles its double click itself, so it is left out of the copying even though it
    // has text.
    SetLabelCopyEnabled(own, false);
    QString text;
    EXPECT_TRUE(LabelCopyText(plain, text));
    EXPECT_EQ(text, QStringLiteral("PL 12 1020 1026"));
    EXPECT_FALSE(LabelCopyText(spaces, text));
    EXPECT_FALSE(LabelCopyText(own, text));
    EXPECT_FALSE(LabelCopyText(&window, text));

    const auto doubleClick = [](QWidget* target) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // Being disabled does not stop a label from being copied.
    doubleClick(disabled);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Nieaktywna"));
    QLabel* hint = LabelCopyEvents()->Hint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Skopiowano do schowka"));
    EXPECT_EQ(LabelCopyEvents()->Timer()->interval(), 1500);
    EXPECT_TRUE(LabelCopyEvents()->Timer()->isActive());

    hint->hide();
    // A known text is put in first, so that a copy made by mistake would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("bez zmian"));
    doubleClick(spaces);
    doubleClick(own);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bez zmian"));
    EXPECT_FALSE(hint->isVisible());

    HoldClipboard(5000);
    // A failed copy uses the same hint to show the refusal, so the user sees why nothing was
    // copied.
    doubleClick(plain);
    EXPECT_EQ(hint->text(), QStringLiteral("Schowek jest zajęty przez inny program - spróbuj ponownie za chwilę."));
    LabelCopyEvents()->HideHint();
    EXPECT_FALSE(hint->isVisible());
}

} // namespace
