// Typing into a date after a click: the part under the click is selected and
// the digits typed replace it.
#include "ui/UiTestSupport.h"
#include "ui/framework/AppEditors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

using namespace vendaro;

namespace {

class AppDateEditTest : public test::TUiTest {};

// A point of the line inside the character at `index`.
QPoint PointInside(QLineEdit* line, int index)
{
    // Scans pixels from the left at half height. cursorPositionAt gives the cursor gap nearest to
    // a pixel, so it changes from index to index + 1 near the middle of the character. The pixel
    // just before that change lies in the character and still maps to index. If no pixel matches,
    // the left edge is returned.
    const int y = line->height() / 2;
    for (int x = 0; x < line->width(); ++x)
        if (line->cursorPositionAt(QPoint(x, y)) == index + 1)
            return QPoint(x - 1, y);
    return QPoint(0, y);
}

// Sends the press and release straight to the inner line. The release names the left button as its
// cause but carries Qt::NoButton as the held state, because the button is already up by then.
void Click(QLineEdit* line, const QPoint& point)
{
    const QPointF local(point);
    const QPointF global(line->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(line, &release);
    // Runs posted events, so a selection made after the release handler has returned is in place
    // before the caller reads it.
    QCoreApplication::processEvents();
}

// Works for the characters 0 to 9, since the key code is an offset from Qt::Key_0: '5' gives
// Qt::Key_0 + 5, which is Qt::Key_5. The events go to the editor, not to its inner line.
void Type(QWidget* editor, const QString& digits)
{
    for (const QChar digit : digits) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit.unicode() - u'0'), Qt::NoModifier, QString(digit));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (digit.unicode() - u'0'), Qt::NoModifier, QString(digit));
        QApplication::sendEvent(editor, &release);
    }
}

} // namespace

TEST_F(AppDateEditTest, AClickSelectsThePartAndTypingReplacesIt)
{
    struct TCase {
        int Index;  // the character clicked in "18.06.2025"
        const char* Typed;
        QDate Expected;
    };
    const TCase cases[] = {
        {0, "15", QDate(2025, 6, 15)},   // day, first digit
        {1, "15", QDate(2025, 6, 15)},   // day, second digit
        {3, "09", QDate(2025, 9, 18)},   // month
        {4, "11", QDate(2025, 11, 18)},  // month, second digit
        {7, "2026", QDate(2026, 6, 18)}, // year
    };
    for (const TCase& c : cases) {
        TAppDateEdit editor;
        editor.resize(160, 28);
        editor.show();
        editor.SetDate(QDate(2025, 6, 18));
        // Focus and its events are dealt with before the click, so the selection checked below is
        // the one the click leaves.
        editor.setFocus();
        QCoreApplication::processEvents();
        Click(editor.findChild<QLineEdit*>(), PointInside(editor.findChild<QLineEdit*>(), c.Index));
        // In "18.06.2025" the year starts at index 6 and has four characters, while day and month
        // have two each. Index 7 therefore expects 4, and index 3 expects 2.
        EXPECT_EQ(editor.findChild<QLineEdit*>()->selectedText().size(), c.Index >= 6 ? 4 : 2) << "click at " << c.Index;
        Type(&editor, QString::fromLatin1(c.Typed));
        // The parts not clicked must survive: typing 09 after a click at index 3 turns 18.06.2025
        // into 18.09.2025.
        EXPECT_EQ(editor.Date(), c.Expected) << "click at " << c.Index << ", typed " << c.Typed;
    }
}

TEST_F(AppDateEditTest, ADraggedSelectionIsKept)
{
    TAppDateEdit editor;
    editor.resize(160, 28);
    editor.show();
    editor.SetDate(QDate(2025, 6, 18));
    QCoreApplication::processEvents();
    QLineEdit* line = editor.findChild<QLineEdit*>();
    // Stands for a finished drag over all ten characters. Only the release follows, because a
    // press would start a new selection and lose this one. The release must not narrow it to the
    // part under the pointer.
    line->setSelection(0, 10);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 5), QPointF(line->mapToGlobal(QPoint(2, 5))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(line, &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(line->selectedText(), QStringLiteral("18.06.2025"));
}
