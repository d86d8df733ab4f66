/*
 * Checks the window that lists logged-in users and lets an administrator log another one out. Two
 * session locks on two connections to one database play two running programs, and the form is
 * built on the administrator's lock. A logout travels through the database: the form writes a
 * request, the other lock finds it with TakeoverRequested(), and the row disappears after that
 * lock is released and the list is read again. The remaining tests cover a session that ended
 * unnoticed, users who may not see the list and a failed read. The lock folder is a process-wide
 * setting, so it must be set before the locks are acquired and reset after they are gone.
 */
#include "UsersWindowsTestSupport.h"
#include "base/Clock.h"
#include "core/users/UserSessionLock.h"
#include "windows/users/LoggedUsersForm.h"
#include "windows/users/UsersGrid.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The administrator's program and a second program of another user on the
// same database file, each with its own connection and session lock.
class LoggedUsersForm : public TUsersWindowTest {
protected:
    // The lock folder comes first because the locks created below use it. Each lock is given its
    // own connection and computer name, which is how BIURO and MAGAZYN become two separate
    // programs.
    void SetUp() override
    {
        TUsersWindowTest::SetUp();
        TUserSessionLock::SetLockFolder(Locks.Path());
        Admin = AddUser(QStringLiteral("admin"), QStringLiteral("Anna Admin"), true);
        Jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        AdminLock = std::make_unique<TUserSessionLock>(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("BIURO"));
        JanLock = std::make_unique<TUserSessionLock>(*Second, QStringLiteral("VENDARO"), QStringLiteral("MAGAZYN"));
        TUserSessionInfo info;
        ASSERT_TRUE(AdminLock->Acquire(Admin.Id, info));
        ASSERT_TRUE(JanLock->Acquire(Jan.Id, info));
    }
    // Reverse order of SetUp: both locks go while the folder, their connections and the database
    // still exist.
    void TearDown() override
    {
        JanLock.reset();
        AdminLock.reset();
        TUserSessionLock::SetLockFolder(QString());
        TUsersWindowTest::TearDown();
    }

    // Column 0 holds the user id. Returns -1 when the user is not listed, so callers look up rows
    // of users they expect to be there.
    static int Row(const TfrmUserSessions& form, int userId)
    {
        for (int row = 0; row < form.View()->RowCount(); ++row)
            if (form.View()->Value(row, 0).toInt() == userId)
                return row;
        return -1;
    }

    TTempDir Locks;
    // JanLock keeps using this connection, so it has to live longer than the lock; TearDown drops
    // the lock before the members are destroyed.
    std::unique_ptr<TDbConnection> Second = Db.OpenAnother();
    TUser Admin;
    TUser Jan;
    std::unique_ptr<TUserSessionLock> AdminLock;
    std::unique_ptr<TUserSessionLock> JanLock;
};

// Follows one logout from the question to the vanished row, including the two cases in which
// nothing may be sent: the own session and a declined question.
TEST_F(LoggedUsersForm, ALogoutRequestReachesTheOtherProgramsLock)
{
    TfrmUserSessions form(nullptr, AdminLock.get(), Admin);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.RefreshTimer()->isActive());
    EXPECT_EQ(form.RefreshTimer()->interval(), 5000);
    ASSERT_EQ(form.Sessions().size(), 2);
    EXPECT_EQ(form.SummaryText(),
              QStringLiteral("Zalogowanych: 2. Jeden użytkownik może pracować w programie tylko w jednym miejscu naraz; "
                             "wylogowany program uruchomi się ponownie z oknem logowania."));
    const int own = Row(form, Admin.Id);
    const int jan = Row(form, Jan.Id);
    EXPECT_EQ(form.View()->DisplayText(own, 5), QStringLiteral("ten program"));
    EXPECT_EQ(form.View()->DisplayText(jan, 1), QStringLiteral("Jan Kowalski"));
    EXPECT_EQ(form.View()->DisplayText(jan, 2), QStringLiteral("jan"));
    EXPECT_EQ(form.View()->DisplayText(jan, 3), QStringLiteral("MAGAZYN"));
    EXPECT_EQ(form.View()->DisplayText(jan, 4), QStringLiteral("02.03.2026 09:00"));
    EXPECT_TRUE(form.View()->DisplayText(jan, 5).isEmpty());
    SaveSnapshot(&form, QStringLiteral("logged-users"));

    // The own session cannot be logged out.
    ASSERT_TRUE(form.SelectUser(Admin.Id));
    EXPECT_FALSE(form.LogoutButton()->isEnabled());
    // The disabled button is not the sole barrier; the method called directly refuses as well and
    // explains why.
    EXPECT_FALSE(form.LogoutSelected());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."));

    // Refusing the question sends nothing.
    ASSERT_TRUE(form.SelectUser(Jan.Id));
    EXPECT_TRUE(form.LogoutButton()->isEnabled());
    QString question;
    TUserSessionInfo info;
    {
        // The scope ends with the block, so the runner that answers no is gone before the one that
        // answers yes is installed.
        TAppModalRunnerScope runner(AnswerDialog(false, &question));
        Click(form.LogoutButton());
    }
    EXPECT_EQ(question, QStringLiteral("Wylogować użytkownika Jan Kowalski (komputer MAGAZYN)? Zmiany niezapisane w "
                                       "oknach otwartych w jego programie mogą zostać utracone."));
    EXPECT_FALSE(JanLock->TakeoverRequested(info));

    {
        TAppModalRunnerScope runner(AnswerDialog(true));
        Click(form.LogoutButton());
    }
    EXPECT_EQ(form.StatusText(),
              QStringLiteral("Wysłano wylogowanie użytkownika Jan Kowalski - jego program wyloguje się w ciągu kilku sekund."));
    EXPECT_FALSE(form.StatusIsError());
    // The other program sees the request on its next check.
    ASSERT_TRUE(JanLock->TakeoverRequested(info));
    EXPECT_EQ(info.RequestedBy, QStringLiteral("Anna Admin (admin)"));
    EXPECT_EQ(info.ComputerName, QStringLiteral("BIURO"));
    // The list was read again after the request, and the focus has to stay on the same user
    // instead of jumping to the first row.
    EXPECT_EQ(form.View()->FocusedInteger(0), Jan.Id);
    EXPECT_EQ(form.View()->DisplayText(Row(form, Jan.Id), 5), QStringLiteral("wylogowywanie..."));

    // When that program releases its lock the next refresh drops it and focuses the first row.
    JanLock->Release();
    Click(form.RefreshButton());
    ASSERT_EQ(form.Sessions().size(), 1);
    EXPECT_EQ(form.View()->FocusedInteger(0), Admin.Id);
    EXPECT_EQ(form.SelectedIndex(), 0);
}

// The lock is released after the form has read its list, so the form still shows a session that no
// longer exists. LogoutSelected() has to notice this after the confirmation, report it and reload,
// which leaves one session.
TEST_F(LoggedUsersForm, ASessionThatEndedMeanwhileIsReportedAsGone)
{
    TfrmUserSessions form(nullptr, AdminLock.get(), Admin);
    ASSERT_TRUE(form.SelectUser(Jan.Id));
    JanLock->Release();
    form.Confirm = [](const QString&) { return true; };
    EXPECT_FALSE(form.LogoutSelected());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Użytkownik Jan Kowalski nie jest już zalogowany."));
    EXPECT_EQ(form.Sessions().size(), 1);
}

TEST_F(LoggedUsersForm, OnlyAnActiveAdministratorWithALockSeesSessions)
{
    TUser inactiveAdmin = Admin;
    inactiveAdmin.IsActive = false;
    struct TCase {
        TUserSessionLock* Lock;
        TUser User;
    };
    // Each case breaks one condition and keeps the others: no administrator rights, an inactive
    // administrator, no session lock. The timer must stay stopped too, or the list would be polled
    // for someone who may not see it.
    const TCase cases[] = {{AdminLock.get(), Jan}, {AdminLock.get(), inactiveAdmin}, {nullptr, Admin}};
    for (const TCase& c : cases) {
        TfrmUserSessions form(nullptr, c.Lock, c.User);
        EXPECT_FALSE(form.CanManage());
        EXPECT_TRUE(form.Sessions().isEmpty());
        EXPECT_EQ(form.View()->RowCount(), 0);
        EXPECT_EQ(form.SummaryText(), QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora."));
        EXPECT_FALSE(form.RefreshButton()->isEnabled());
        EXPECT_FALSE(form.LogoutButton()->isEnabled());
        EXPECT_FALSE(form.RefreshTimer()->isActive());
        EXPECT_FALSE(form.LogoutSelected());
    }
}

TEST_F(LoggedUsersForm, AFailedReadLeavesTheListEmptyAndTheNextRefreshTriesAgain)
{
    TfrmUserSessions form(nullptr, AdminLock.get(), Admin);
    // Renaming the table makes the next read fail and keeps the rows, so renaming it back lets the
    // same form recover with both sessions.
    Db.Connection().ExecDirect(QStringLiteral("ALTER TABLE uzytkownik_sesja RENAME TO uzytkownik_sesja_x"));
    form.LoadSessions();
    EXPECT_TRUE(form.Sessions().isEmpty());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ")))
        << form.StatusText().toStdString();
    Db.Connection().ExecDirect(QStringLiteral("ALTER TABLE uzytkownik_sesja_x RENAME TO uzytkownik_sesja"));
    form.LoadSessions();
    EXPECT_EQ(form.Sessions().size(), 2);
}

} // namespace
