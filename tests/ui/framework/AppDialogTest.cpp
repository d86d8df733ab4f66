/*
 * Exercises the program's message dialog on two levels: the options that decide its buttons,
 * titles and captions, and the dialog built from them. Tests of the calls that show a dialog
 * install a modal runner, which takes the place of the blocking event loop and lets a callback
 * play the user. The result then travels back through the ordinary call, so the caller's return
 * value is checked as well. Tests of layout and text prepare a dialog directly and never run it
 * modally.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace vendaro;

namespace {

class AppDialogTest : public test::TUiTest {};

// Runs every program dialog through `answer`, shown as a user would see it.
TAppModalRunner Answer(std::function<void(TfrmAppDialog&)> answer)
{
    // Stands in for the modal loop. The dialog is shown and pending events are run first, so that
    // visibility, focus and layout have settled when the callback looks at them. The callback must
    // leave a result on the dialog, since nothing waits for one afterwards.
    return [answer](QDialog& dialog) {
        auto* app = qobject_cast<TfrmAppDialog*>(&dialog);
        EXPECT_NE(app, nullptr);
        // Clears the result, so the value returned comes from this run.
        dialog.setResult(0);
        dialog.show();
        QApplication::processEvents();
        answer(*app);
        // Read before hide(), so hiding cannot influence the answer that is returned.
        const int result = dialog.result();
        dialog.hide();
        return result;
    };
}

// Sends a key press alone, without text or a release, straight to the given widget whatever has
// the focus.
void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

TEST(AppDialogOptions, EffectiveButtonsDefaultsAndCancel)
{
    // Options without buttons must still give a dialog that can be closed: they act as a single
    // OK, which is also the answer on cancelling.
    TAppDialogOptions options;
    EXPECT_EQ(options.EffectiveButtons(), (TAppDialogButtons{dbOk}));
    EXPECT_EQ(options.CancelButton(), dbOk);

    struct TCase {
        TAppDialogButtons Buttons;
        TAppDialogButton Default;
        TAppDialogButton EffectiveDefault;
        TAppDialogButton Cancel;
    };
    // A default that is not among the buttons gives way to another one: {Yes, No} with OK as
    // default yields Yes, and {No, Cancel} with Yes yields No. The cancelling button is Cancel if
    // present, otherwise No, and a lone OK cancels as itself.
    const TCase cases[] = {
        {{dbYes, dbNo}, dbYes, dbYes, dbNo},
        {{dbYes, dbNo}, dbOk, dbYes, dbNo},
        {{dbYes, dbNo, dbCancel}, dbNo, dbNo, dbCancel},
        {{dbOk}, dbCancel, dbOk, dbOk},
        {{dbOk, dbCancel}, dbCancel, dbCancel, dbCancel},
        {{dbNo, dbCancel}, dbYes, dbNo, dbCancel},
    };
    for (const TCase& c : cases) {
        options.Buttons = c.Buttons;
        options.DefaultButton = c.Default;
        EXPECT_EQ(options.EffectiveDefaultButton(), c.EffectiveDefault);
        EXPECT_EQ(options.CancelButton(), c.Cancel);
    }
    // With only Yes and No on offer, mrCancel and 0 match no button, so both turn into the
    // cancelling button's result. Callers thus get an answer they offered.
    options.Buttons = {dbYes, dbNo};
    EXPECT_EQ(options.NormalizeResult(mrYes), mrYes);
    EXPECT_EQ(options.NormalizeResult(mrCancel), mrNo);  // the close box answers No
    EXPECT_EQ(options.NormalizeResult(0), mrNo);

    const TAppDialogOptions question = TAppDialogOptions::Create(dkConfirmation, QStringLiteral("Usunąć?"));
    EXPECT_EQ(question.EffectiveButtons(), (TAppDialogButtons{dbYes, dbNo}));
    EXPECT_EQ(question.EffectiveDefaultButton(), dbYes);
    EXPECT_EQ(question.EffectiveTitle(), QStringLiteral("Potwierdzenie"));
    EXPECT_EQ(question.ButtonCaption(dbYes), QStringLiteral("Tak"));
    EXPECT_EQ(question.ButtonIcon(dbNo), aiNo);
    // Works on a copy, so the captions and icons set here leave the question unchanged. SetIcon
    // also marks the button in CustomIcons, which tells a chosen icon from the default one.
    TAppDialogOptions custom = question;
    custom.Captions[dbYes] = QStringLiteral("Usuń");
    custom.SetIcon(dbYes, aiDelete);
    EXPECT_EQ(custom.ButtonCaption(dbYes), QStringLiteral("Usuń"));
    EXPECT_EQ(custom.ButtonIcon(dbYes), aiDelete);
    EXPECT_TRUE(custom.CustomIcons.Contains(dbYes));
    EXPECT_EQ(DefaultTitle(dkError), QStringLiteral("Błąd"));
    EXPECT_EQ(DefaultTitle(dkWarning), QStringLiteral("Uwaga"));
    EXPECT_EQ(DefaultTitle(dkSuccess), QStringLiteral("Gotowe"));
    EXPECT_EQ(DefaultTitle(dkInformation), QStringLiteral("Informacja"));
}

TEST_F(AppDialogTest, ConfirmationAnswersThroughTheSeam)
{
    // The false passed to AskConfirmation below moves the default and the focus to No. The
    // callback still answers Yes, so the call returns true: the default does not decide the
    // result.
    TAppModalRunnerScope runner(Answer([](TfrmAppDialog& dialog) {
        EXPECT_TRUE(dialog.IsButtonVisible(dbYes));
        EXPECT_TRUE(dialog.IsButtonVisible(dbNo));
        EXPECT_FALSE(dialog.IsButtonVisible(dbOk));
        EXPECT_EQ(dialog.ButtonControl(dbYes)->text(), QStringLiteral("Usuń"));
        EXPECT_TRUE(dialog.ButtonControl(dbNo)->isDefault());
        EXPECT_EQ(dialog.focusWidget(), dialog.ButtonControl(dbNo));
        EXPECT_EQ(dialog.TitleLabel()->text(), QStringLiteral("Usuwanie"));
        dialog.Answer(dbYes);
    }));
    EXPECT_TRUE(AskConfirmation(QStringLiteral("Usunąć fakturę FV/1/2025?"), QStringLiteral("Usuwanie"), false,
                                QStringLiteral("Usuń")));
}

TEST_F(AppDialogTest, EscapeAndTheCloseBoxAnswerTheCancellingButton)
{
    {
        // Yes and No without Cancel: Escape counts as No, so the call returns false.
        TAppModalRunnerScope runner(Answer([](TfrmAppDialog& dialog) { Press(&dialog, Qt::Key_Escape); }));
        EXPECT_FALSE(AskConfirmation(QStringLiteral("Zapisać?"), QString(), true));
    }
    {
        TAppModalRunnerScope runner(Answer([](TfrmAppDialog& dialog) {
            EXPECT_EQ(dialog.ButtonControl(dbYes)->text(), QStringLiteral("Tak"));
            EXPECT_TRUE(dialog.ButtonControl(dbYes)->isDefault());
            dialog.close();
        }));
        // A caption of spaces counts as no caption, so the button keeps its usual text.
        EXPECT_FALSE(AskConfirmation(QStringLiteral("Zapisać?"), QString(), true, QStringLiteral("  ")));
    }
    {
        TAppModalRunnerScope runner(Answer([](TfrmAppDialog& dialog) { Press(&dialog, Qt::Key_Escape); }));
        TAppDialogOptions options = TAppDialogOptions::Create(dkConfirmation, QStringLiteral("Zapisać zmiany?"));
        // Once Cancel is offered, Escape reports mrCancel instead of mrNo, and the caller can tell
        // "do not save" from "stay here".
        options.Buttons = {dbYes, dbNo, dbCancel};
        EXPECT_EQ(ShowAppDialog(options), mrCancel);
    }
    {
        // A lone OK is also the cancelling button, so the close box reports mrOk.
        TAppModalRunnerScope runner(Answer([](TfrmAppDialog& dialog) { dialog.close(); }));
        EXPECT_EQ(ShowAppDialog(TAppDialogOptions::Create(dkInformation, QStringLiteral("Gotowe."))), mrOk);
    }
}

TEST_F(AppDialogTest, KindsHaveTheirTitlesAndColours)
{
    struct TCase {
        TAppDialogKind Kind;
        QString Title;
        QColor Colour;
    };
    const TCase cases[] = {
        {dkInformation, QStringLiteral("Informacja"), ThemeTextColor()},
        {dkSuccess, QStringLiteral("Gotowe"), ThemeSuccessColor()},
        {dkWarning, QStringLiteral("Uwaga"), ThemeWarningColor()},
        {dkError, QStringLiteral("Błąd"), ThemeErrorColor()},
        {dkConfirmation, QStringLiteral("Potwierdzenie"), ThemeTextColor()},
    };
    for (const TCase& c : cases) {
        // The dialog is not shown here: Prepare alone must set title and colour. The window title
        // stays the program name for every kind, and information and confirmation share the plain
        // text colour.
        TfrmAppDialog dialog;
        dialog.Prepare(TAppDialogOptions::Create(c.Kind, QStringLiteral("Treść")));
        EXPECT_EQ(dialog.TitleLabel()->text(), c.Title);
        EXPECT_EQ(dialog.TitleLabel()->palette().color(QPalette::WindowText), c.Colour);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vendaro"));
    }
}

TEST_F(AppDialogTest, DetailsUnfoldAndCtrlCCopiesTheWholeMessage)
{
    TfrmAppDialog dialog;
    TAppDialogOptions options = TAppDialogOptions::Create(dkWarning, QStringLiteral("Nie wysłano pliku JPK."));
    options.Details = QStringLiteral("HTTP 503");
    dialog.Prepare(options);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.DetailsButton()->isVisible());
    EXPECT_FALSE(dialog.DetailsVisible());
    dialog.DetailsButton()->click();
    EXPECT_TRUE(dialog.DetailsVisible());
    EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("Ukryj szczegóły"));
    // Folds the details again, so the clipboard checks below also show that hidden details are
    // copied.
    dialog.DetailsButton()->click();
    EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("Pokaż szczegóły"));

    // The copied text uses CRLF line ends: program name, blank line, title, message, blank line,
    // then the details under their heading.
    const QString expected = QStringLiteral("Vendaro\r\n\r\nUwaga\r\nNie wysłano pliku JPK.\r\n\r\nSzczegóły:\r\nHTTP 503");
    EXPECT_EQ(dialog.ClipboardText(), expected);
    // A marker value: if it is still there after Ctrl+Shift+C, that combination copied nothing.
    // Plain Ctrl+C must then replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("pusto"));
    Press(&dialog, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pusto"));
    Press(&dialog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    QApplication::processEvents();
    test::SaveSnapshot(&dialog, QStringLiteral("dialog-warning"));

    TfrmAppDialog plain;
    plain.Prepare(TAppDialogOptions::Create(dkInformation, QStringLiteral("Bez szczegółów")));
    EXPECT_TRUE(plain.DetailsButton()->isHidden());
    // Without details there is nothing to unfold, so the request is ignored and the button stays
    // hidden.
    plain.SetDetailsVisible(true);
    EXPECT_FALSE(plain.DetailsVisible());
}

TEST_F(AppDialogTest, LongMessageScrollsAndButtonsFitTheirCaptions)
{
    TfrmAppDialog dialog;
    TAppDialogOptions options = TAppDialogOptions::Create(dkError, QString());
    // 200 lines exceed the largest message height, so the memo stops at MaxMessageHeight and
    // scrolls. It also takes the focus, where a short message leaves it on the button.
    for (int i = 0; i < 200; ++i)
        options.Message += QStringLiteral("Wiersz %1 raportu błędów importu.\n").arg(i);
    options.Captions[dbOk] = QStringLiteral("Przyjmuję do wiadomości wszystkie powyższe błędy importu i zamykam okno");
    dialog.Prepare(options);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.MessageScrolls());
    EXPECT_EQ(dialog.focusWidget(), dialog.MessageMemo());
    EXPECT_EQ(dialog.MessageMemo()->height(), dialog.MaxMessageHeight());
    // A button grows with its caption up to 320 and no further. The short caption below shows the
    // other end, 110.
    EXPECT_EQ(dialog.ButtonControl(dbOk)->width(), 320);

    TfrmAppDialog shortOne;
    TAppDialogOptions brief = TAppDialogOptions::Create(dkInformation, QStringLiteral("Zapisano."));
    brief.Captions[dbOk] = QStringLiteral("&Ok");
    shortOne.Prepare(brief);
    shortOne.show();
    QApplication::processEvents();
    EXPECT_FALSE(shortOne.MessageScrolls());
    EXPECT_EQ(shortOne.ButtonControl(dbOk)->width(), 110);
    EXPECT_EQ(shortOne.focusWidget(), shortOne.ButtonControl(dbOk));
    test::SaveSnapshot(&shortOne, QStringLiteral("dialog-info"));
}

TEST_F(AppDialogTest, InfoWarningErrorAndSuccessShowOneOkButton)
{
    QList<QString> titles;
    // The runner works synchronously, so each Show call has added its title before the next one
    // starts and the list keeps the call order. Calls without a title get the default of their
    // kind, and OK is the one answer needed.
    TAppModalRunnerScope runner(Answer([&](TfrmAppDialog& dialog) {
        titles.append(dialog.TitleLabel()->text());
        EXPECT_TRUE(dialog.IsButtonVisible(dbOk));
        EXPECT_FALSE(dialog.IsButtonVisible(dbYes));
        dialog.Answer(dbOk);
    }));
    ShowInfo(QStringLiteral("a"));
    ShowSuccess(QStringLiteral("b"), QStringLiteral("Wysłano"));
    ShowWarning(QStringLiteral("c"));
    ShowError(QStringLiteral("d"), QStringLiteral("Import"), QStringLiteral("szczegóły"));
    EXPECT_EQ(titles, (QList<QString>{QStringLiteral("Informacja"), QStringLiteral("Wysłano"), QStringLiteral("Uwaga"),
                                      QStringLiteral("Import")}));
}

} // namespace
