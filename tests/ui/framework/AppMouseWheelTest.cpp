/*
 * Drives TAppGridView with synthetic wheel, mouse and key events and checks when the focused-row
 * reaction runs. The row changes inside each sendEvent call, while the reaction waits in the
 * shared TAppWheelFocusDefer::Instance() until it is flushed. The tests call Flush() themselves
 * instead of waiting for the timer, so no test depends on real time. The instance outlives each
 * fixture, so a reaction must not stay pending from one test to the next.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppMouseWheel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

using namespace vendaro;

namespace {

// Two grids of 20 rows each; the window's reaction counts its calls and
// remembers the row it saw.
class AppMouseWheelTest : public test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        InitializeMouseWheel();
        FWindow.resize(600, 400);
        for (TAppGridView*& grid : FGrids) {
            grid = new TAppGridView(&FWindow);
            auto* model = new QStandardItemModel(20, 2, grid);
            for (int r = 0; r < 20; ++r)
                model->setItem(r, 0, new QStandardItem(QStringLiteral("Wiersz %1").arg(r)));
            grid->setModel(model);
            grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        }
        FGrids[1]->move(300, 0);
        SetFocusedRowHandler(FGrids[0], [this] {
            ++FCalls;
            FSeen = FGrids[0]->currentIndex().row();
        });
        FWindow.show();
        FGrids[0]->setCurrentIndex(FGrids[0]->model()->index(10, 0));
        // Setting row 10 by program has already run the handler, so the count starts again from
        // zero here.
        FCalls = 0;
    }
    void TearDown() override
    {
        // Runs a waiting reaction while the grids and the captured this still exist; the fixture's
        // members are destroyed only after TearDown.
        TAppWheelFocusDefer::Instance().Flush();
        TUiTest::TearDown();
    }
    // Sends only an angle delta with no pixel delta; 120 is one notch, and a negative value steps
    // down the rows. The return value is the event's accepted flag.
    bool Wheel(QWidget* target, int delta, bool horizontal = false)
    {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                          horizontal ? QPoint(delta, 0) : QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    // Gives -1 when the grid has no current row.
    int Row(int grid) const { return FGrids[grid]->currentIndex().row(); }

    QWidget FWindow;
    TAppGridView* FGrids[2]{};
    int FCalls = 0;
    int FSeen = -1;
};

TEST_F(AppMouseWheelTest, NotchesMoveTheFocusedRowAndTheReactionRunsOnceAtTheEnd)
{
    for (int i = 0; i < 5; ++i)
        Wheel(FGrids[0]->viewport(), -120);
    EXPECT_EQ(Row(0), 15);
    EXPECT_EQ(FCalls, 0);
    EXPECT_TRUE(TAppWheelFocusDefer::Instance().Pending());
    EXPECT_TRUE(TAppWheelFocusDefer::Instance().Timer()->isActive());
    EXPECT_EQ(TAppWheelFocusDefer::Instance().Timer()->interval(), 250);
    TAppWheelFocusDefer::Instance().Flush();  // what the timer does 250 ms after the last notch
    EXPECT_EQ(FCalls, 1);
    EXPECT_EQ(FSeen, 15);
    // Thirty notches up from row 15 are more than the rows above it, so the row has to stop at 0.
    for (int i = 0; i < 30; ++i)
        Wheel(FGrids[0]->viewport(), 120);
    EXPECT_EQ(Row(0), 0);
}

TEST_F(AppMouseWheelTest, RotationBelowANotchIsKeptPerGrid)
{
    Wheel(FGrids[0]->viewport(), -60);
    // Half a notch moves nothing but is kept: -60 and -60 add up to -120, and only then does row
    // 10 become 11.
    EXPECT_EQ(Row(0), 10);
    Wheel(FGrids[0]->viewport(), -60);
    EXPECT_EQ(Row(0), 11);
    // Leaves -60 waiting in the first grid. With a common remainder, the next -60 would complete a
    // notch and move one of the grids.
    Wheel(FGrids[0]->viewport(), -60);
    Wheel(FGrids[1]->viewport(), -60);  // the remainder belonged to the first grid
    EXPECT_EQ(Row(0), 11);
    EXPECT_EQ(Row(1), -1);
    Wheel(FGrids[1]->viewport(), -60);
    EXPECT_EQ(Row(1), 0);  // no row focused: the first step lands on row 0
}

TEST_F(AppMouseWheelTest, AChangeByTheProgramAndOtherInputAreNotHeldBack)
{
    FGrids[0]->setCurrentIndex(FGrids[0]->model()->index(3, 0));
    EXPECT_EQ(FCalls, 1);
    EXPECT_EQ(FSeen, 3);

    // Moves row 3 to 4, yet the count stays at 1 because this change came from the wheel.
    Wheel(FGrids[0]->viewport(), -120);
    EXPECT_EQ(FCalls, 1);
    // A double click on the row first delivers the held-back row, so that
    // the window's double-click code sees its details.
    const QPointF at = QRectF(FGrids[0]->visualRect(FGrids[0]->currentIndex())).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, FGrids[0]->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FGrids[0]->viewport(), &click);
    EXPECT_EQ(FCalls, 2);
    EXPECT_EQ(FSeen, 4);
    EXPECT_FALSE(TAppWheelFocusDefer::Instance().Pending());
}

TEST_F(AppMouseWheelTest, NavigationKeysAreHeldBackToo)
{
    FGrids[0]->setFocus();
    for (int i = 0; i < 4; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(FGrids[0], &down);
    }
    EXPECT_EQ(Row(0), 14);
    EXPECT_EQ(FCalls, 0);
    TAppWheelFocusDefer::Instance().Flush();
    EXPECT_EQ(FCalls, 1);
    EXPECT_EQ(FSeen, 14);
}

TEST_F(AppMouseWheelTest, HorizontalWheelAndEditingAreLeftAlone)
{
    EXPECT_FALSE(WheelMoveGrid(nullptr, -120));
    Wheel(FGrids[0]->viewport(), -120, true);
    EXPECT_EQ(Row(0), 10);
    FGrids[0]->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FGrids[0]->edit(FGrids[0]->currentIndex());
    // An open editor is either registered as the index's widget or found as a child of the
    // viewport, so both places are tried.
    QWidget* editor = FGrids[0]->indexWidget(FGrids[0]->currentIndex());
    if (!editor)
        editor = FGrids[0]->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QApplication::processEvents();
    // Some platforms do not give focus to the editor, so the refusal is checked only when it
    // really has the focus.
    if (QApplication::focusWidget() == editor) {
        EXPECT_FALSE(WheelMoveGrid(FGrids[0], -120));
    }
    EXPECT_EQ(Row(0), 10);
}

} // namespace
