/*
 * Checks how the program asks before closing and how it closes itself after a time without input.
 * Time comes from a fixed clock that the tests move by hand, and dialogs go to a modal runner that
 * answers in place of the user, so nothing really waits. A close request passes the guard's
 * question and then the window's own refusal. The idle path instead runs a countdown, closes modal
 * windows and then the main window, without the question. The clock, the last activity, the
 * settings and the close option are shared by the whole process, so set-up and tear-down put them
 * back.
 */
#include "ui/UiTestSupport.h"
#include "base/Clock.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppExitGuard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

using namespace vendaro;

namespace {

class AppExitGuardTest : public test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // The clock is fixed before Activity() is called, so the last activity is exactly 9:00 and
        // idle time is measured from a known start.
        Clock::SetFixed(QDateTime(QDate(2025, 6, 2), QTime(9, 0)));
        TAppExitGuard::Activity();
    }
    void TearDown() override
    {
        // The close option provider outlives a test. Left filled, it would give later tests a
        // third button and a callback into locals that are gone.
        ClearProvider<AppExitCloseOptionProvider>();
        QApplication::setApplicationDisplayName(QStringLiteral("Vendaro"));
        TUiTest::TearDown();
    }
};

// A main window whose own close handling may refuse.
class TfrmMainStandIn : public TAppCodeForm {
public:
    TfrmMainStandIn() : TAppCodeForm(nullptr, QStringLiteral("Vendaro - okno główne")) {}
    bool Refuse = false;
    int Asked = 0;

protected:
    bool CanClose() override
    {
        // Counts before answering, so refused attempts count too. Tests read Asked to see whether
        // a close request got as far as the window.
        ++Asked;
        return !Refuse;
    }
};

TEST_F(AppExitGuardTest, IdleMinutesAreStoredWithinTheirRange)
{
    EXPECT_EQ(TAppExitGuard::IdleMinutes(), 0);
    // Writes past the setter to show that the range is also kept on reading: 5000 comes back as
    // 1440, the minutes in a day. The setter's -3 comes back as 0.
    TAppFormState::WriteInteger(QStringLiteral("Zamykanie"), QStringLiteral("BezczynnoscMinuty"), 5000);
    EXPECT_EQ(TAppExitGuard::IdleMinutes(), 1440);
    TAppExitGuard::SetIdleMinutes(-3);
    EXPECT_EQ(TAppExitGuard::IdleMinutes(), 0);
    TAppExitGuard::SetIdleMinutes(15);
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Zamykanie"), QStringLiteral("BezczynnoscMinuty"), 0), 15);
}

TEST_F(AppExitGuardTest, UnwritableSettingsAreReported)
{
    const QString file = OpenAppSettings()->fileName();
    // Puts a directory where the settings file should be, so that writing must fail. It is removed
    // at the end, otherwise later writes to that path would fail too.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    try {
        TAppExitGuard::SetIdleMinutes(10);
        // Reached only if no exception was thrown, which would mean the failed write went
        // unreported.
        ADD_FAILURE() << "no refusal";
    } catch (const EAppSettingsError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Nie można zapisać ustawień zamykania programu (%1, klucz Zamykanie).").arg(file));
    }
    QDir(file).removeRecursively();
}

TEST_F(AppExitGuardTest, IdleMeansWholeMinutesWithoutInput)
{
    const QDateTime start = Clock::Now();
    // Zero minutes switches the idle check off, so even an hour does not count. With 5 minutes the
    // limit is inclusive: 299 s is not idle, 300 s is. A time before the last activity, as after
    // the clock is set back, is not idle either.
    EXPECT_FALSE(TAppExitGuard::IsIdle(start.addSecs(3600), 0));
    EXPECT_FALSE(TAppExitGuard::IsIdle(start.addSecs(299), 5));
    EXPECT_TRUE(TAppExitGuard::IsIdle(start.addSecs(300), 5));
    EXPECT_FALSE(TAppExitGuard::IsIdle(start.addSecs(-10), 5));
    // Input counts; a mouse event where the pointer already was does not.
    QWidget window;
    // Moves the clock on by a minute, so that recorded activity would differ from start and the
    // two events can be told apart.
    Clock::Advance(60000);
    // Carries the pointer's present position, so it reports no movement and must leave the idle
    // time running.
    QMouseEvent still(QEvent::MouseMove, QPointF(1, 1), QCursor::pos(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &still);
    EXPECT_EQ(TAppExitGuard::LastActivity(), start);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&window, &key);
    EXPECT_EQ(TAppExitGuard::LastActivity(), Clock::Now());
    EXPECT_EQ(TAppIdleCountdown::Text(5, 60),
              QStringLiteral("Brak pracy w programie od 5 min. Program zostanie zamknięty za 60 s - niezapisane zmiany "
                             "w otwartych oknach przepadną."));
}

TEST_F(AppExitGuardTest, TheQuestionNamesTheProgram)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Okno główne"));
    EXPECT_EQ(AppExitGuardQuestion(&window), QStringLiteral("Zamknąć program Vendaro?"));
    // A blank first name gives way to the second, whose outer spaces are trimmed and inner ones
    // collapsed to one. With both empty the question names no program.
    EXPECT_EQ(AppExitGuardQuestionFor(QStringLiteral(" "), QStringLiteral(" Vendaro  Biuro ")),
              QStringLiteral("Zamknąć program Vendaro Biuro?"));
    EXPECT_EQ(AppExitGuardQuestionFor(QString(), QString()), QStringLiteral("Zamknąć program?"));
    EXPECT_THROW(TAppExitGuard::Install(nullptr), EArgumentNilError);
}

TEST_F(AppExitGuardTest, ClosingTheMainWindowAsksFirst)
{
    TfrmMainStandIn main;
    TAppExitGuard::Install(&main);
    main.show();
    QString asked;
    TAppDialogButton answer = dbNo;
    // The runner holds answer by reference, so changing it between two closes changes the next
    // reply. The dialog is never shown: Answer() sets the result, which is returned at once.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& app = static_cast<TfrmAppDialog&>(dialog);
        asked = app.Options().Message;
        EXPECT_EQ(app.Options().EffectiveTitle(), QStringLiteral("Zamykanie programu"));
        EXPECT_EQ(app.ButtonControl(dbYes)->text(), QStringLiteral("Zamknij"));
        EXPECT_TRUE(app.ButtonControl(dbYes)->isDefault());
        app.Answer(answer);
        return app.result();
    });
    EXPECT_FALSE(main.close());
    EXPECT_EQ(asked, QStringLiteral("Zamknąć program Vendaro?"));
    EXPECT_TRUE(main.isVisible());
    answer = dbYes;
    EXPECT_TRUE(main.close());
    EXPECT_FALSE(main.isVisible());
}

TEST_F(AppExitGuardTest, ForcedCloseSkipsTheQuestionAndARefusalClearsIt)
{
    TfrmMainStandIn main;
    TAppExitGuard::Install(&main);
    main.show();
    int questions = 0;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        ++questions;
        static_cast<TfrmAppDialog&>(dialog).Answer(dbNo);
        return dialog.result();
    });
    // The forced close skips the question but still asks the window, which refuses. The forced
    // mark has to go with that refusal, otherwise the next ordinary close would slip through
    // without a question.
    main.Refuse = true;
    TAppExitGuard::CloseWithoutQuestion(&main);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(main.Asked, 1);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(TAppExitGuard::GuardOf(&main)->Forced());
    EXPECT_FALSE(main.close());
    EXPECT_EQ(questions, 1);
    main.Refuse = false;
    TAppExitGuard::CloseWithoutQuestion(&main);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(questions, 1);
}

TEST_F(AppExitGuardTest, BackupOptionOffersThreeAnswers)
{
    TfrmMainStandIn main;
    TAppExitGuard::Install(&main);
    main.show();
    int backups = 0;
    bool backupSucceeds = false;
    // The provider fills in the caption and the action, and returning true offers them. Yes then
    // means back up and close, No means close without a backup, and Cancel stays.
    FillProvider<AppExitCloseOptionProvider>([&](QString& caption, TAppExitCloseAction& action) {
        caption = QStringLiteral("Utwórz kopię bazy i zamknij");
        action = [&] {
            ++backups;
            return backupSucceeds;
        };
        return true;
    });
    TAppDialogButton answer = dbCancel;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& app = static_cast<TfrmAppDialog&>(dialog);
        EXPECT_EQ(app.ButtonControl(dbYes)->text(), QStringLiteral("Utwórz kopię bazy i zamknij"));
        EXPECT_EQ(app.ButtonControl(dbNo)->text(), QStringLiteral("Zamknij"));
        EXPECT_EQ(app.ButtonControl(dbCancel)->text(), QStringLiteral("Anuluj"));
        EXPECT_TRUE(app.ButtonControl(dbNo)->isDefault());
        app.Answer(answer);
        return app.result();
    });
    // Cancel runs no backup. Yes runs the action, and a false result keeps the window open with
    // the count at 1. When it succeeds, the count is 2 and the window closes. No closes without a
    // third backup.
    EXPECT_FALSE(main.close());
    answer = dbYes;
    EXPECT_FALSE(main.close());  // the backup failed and the user stayed
    EXPECT_EQ(backups, 1);
    backupSucceeds = true;
    EXPECT_TRUE(main.close());
    EXPECT_EQ(backups, 2);
    main.show();
    answer = dbNo;
    EXPECT_TRUE(main.close());
    EXPECT_EQ(backups, 2);
}

TEST_F(AppExitGuardTest, IdleCountdownClosesTheProgramWithoutTheQuestion)
{
    TAppExitGuard::SetIdleMinutes(5);
    TfrmMainStandIn main;
    SetAppMainWindow(&main);
    main.show();
    TAppCodeForm editor(nullptr, QStringLiteral("Faktura"));
    // Modality is set before show(), because Qt does not apply a change to a window that is
    // already visible.
    editor.setWindowModality(Qt::ApplicationModal);
    editor.show();
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));  // not idle yet

    // 5 * 60 * 1000 ms is 300 s, exactly the limit, so the check is due without any margin.
    Clock::Advance(5 * 60 * 1000);
    QStringList messages;
    bool questionAsked = false;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& app = static_cast<TfrmAppDialog&>(dialog);
        if (app.Options().Kind == dkConfirmation) {
            questionAsked = true;
            // Declines a question that should not come. If it did, the window would stay open and
            // questionAsked would record why.
            return int(mrNo);
        }
        EXPECT_EQ(app.ButtonControl(dbCancel)->text(), QStringLiteral("Nie zamykaj"));
        EXPECT_FALSE(app.IsButtonVisible(dbOk));
        auto* countdown = app.findChild<TAppIdleCountdown*>();
        EXPECT_NE(countdown, nullptr);
        messages.append(app.Options().Message);
        // Sixty ticks stand for the 60 seconds. The message is read before and after: it starts at
        // 60 s and ends at 1 s, so the last tick ends the countdown without showing 0.
        for (int i = 0; i < 60; ++i)
            countdown->Tick();
        messages.append(app.Options().Message);
        return app.result();
    });
    EXPECT_TRUE(TAppExitGuard::CheckIdle(&main));
    EXPECT_EQ(messages.value(0), TAppIdleCountdown::Text(5, 60));
    EXPECT_EQ(messages.value(1), TAppIdleCountdown::Text(5, 1));
    EXPECT_FALSE(editor.isVisible());  // modal windows end first
    // Pending events run before the main window is checked, so a close that is still queued gets
    // its turn.
    QApplication::processEvents();
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(questionAsked);
}

// A modal window at work (a backup or a restore): it refuses to close.
void ShowBusyModal(TfrmMainStandIn& window)
{
    window.Refuse = true;
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
}

// Lets every countdown run out, and counts them; no other dialog is expected.
std::function<int(QDialog&)> CountdownsRunOut(int& countdowns)
{
    // Holds the counter by reference, so the caller's variable must outlive the runner. Declaring
    // it before the runner scope ensures that.
    return [&countdowns](QDialog& dialog) {
        auto& app = static_cast<TfrmAppDialog&>(dialog);
        EXPECT_NE(app.Options().Kind, dkConfirmation) << "no question on an idle close";
        ++countdowns;
        auto* countdown = app.findChild<TAppIdleCountdown*>();
        for (int i = 0; countdown && i < 60; ++i)
            countdown->Tick();
        return app.result();
    };
}

TEST_F(AppExitGuardTest, IdleCloseWaitsForAModalWindowThatRefusesToClose)
{
    TAppExitGuard::SetIdleMinutes(5);
    TfrmMainStandIn main;
    SetAppMainWindow(&main);
    main.show();
    TfrmMainStandIn backup;
    ShowBusyModal(backup);

    Clock::Advance(5 * 60 * 1000);
    int countdowns = 0;
    TAppModalRunnerScope runner(CountdownsRunOut(countdowns));
    // The countdown runs out and the modal window is asked once, but its refusal stops the whole
    // close. The check returns false and the main window stays.
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));
    EXPECT_EQ(countdowns, 1);
    EXPECT_EQ(backup.Asked, 1);
    EXPECT_TRUE(backup.isVisible()) << "the backup keeps its window";
    QApplication::processEvents();
    EXPECT_TRUE(main.isVisible()) << "the program waits";

    // Later checks ask again without a new countdown; once the work is done
    // the program closes.
    Clock::Advance(15 * 1000);
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));
    EXPECT_EQ(backup.Asked, 2);
    backup.Refuse = false;
    Clock::Advance(15 * 1000);
    EXPECT_TRUE(TAppExitGuard::CheckIdle(&main));
    EXPECT_EQ(countdowns, 1);
    EXPECT_FALSE(backup.isVisible());
    // The modal window ends as cancelled, so whoever opened it does not take the forced close for
    // a confirmation.
    EXPECT_EQ(backup.result(), int(mrCancel));
    QApplication::processEvents();
    EXPECT_FALSE(main.isVisible());
}

TEST_F(AppExitGuardTest, ActivityWhileWaitingForAModalWindowCancelsTheIdleClose)
{
    TAppExitGuard::SetIdleMinutes(5);
    TfrmMainStandIn main;
    main.show();
    TfrmMainStandIn backup;
    ShowBusyModal(backup);
    Clock::Advance(5 * 60 * 1000);
    int countdowns = 0;
    TAppModalRunnerScope runner(CountdownsRunOut(countdowns));
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));
    // Input drops the pending close. The modal window would now agree to close, yet the check
    // returns false because the idle time has just started again.
    TAppExitGuard::Activity();
    backup.Refuse = false;
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));
    EXPECT_TRUE(backup.isVisible());
    // Idle again: a new countdown first.
    Clock::Advance(5 * 60 * 1000);
    // The earlier countdown no longer counts: after five more idle minutes a second one must run
    // before anything closes, hence the total of 2.
    EXPECT_TRUE(TAppExitGuard::CheckIdle(&main));
    EXPECT_EQ(countdowns, 2);
}

TEST_F(AppExitGuardTest, StoppingTheCountdownRestartsTheIdleTime)
{
    TAppExitGuard::SetIdleMinutes(5);
    TfrmMainStandIn main;
    main.show();
    Clock::Advance(6 * 60 * 1000);
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        // Cancel is the button that keeps the program open. It counts as activity: LastActivity
        // becomes the present time, so the check right after it finds the program not idle and
        // does not ask again.
        static_cast<TfrmAppDialog&>(dialog).Answer(dbCancel);
        return dialog.result();
    });
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(TAppExitGuard::LastActivity(), Clock::Now());
    EXPECT_FALSE(TAppExitGuard::CheckIdle(&main));
}

} // namespace
