/*
 * Tests the lock that keeps a user logged in to one running program at a time for a given product
 * and database. Two lock objects on two connections to one temporary database file play two
 * programs: one takes a user, the other is refused, asks for a takeover or lists the sessions.
 * Both halves of the state are checked: the lock file, which decides whether a session is live,
 * and the uzytkownik_sesja row, which describes it. The clock and the lock folder are
 * process-wide, so the fixture sets them before each of its tests and resets them afterwards.
 */
#include "core/users/UserSessionLock.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "base/PolishText.h"
#include "core/users/UserCrypto.h"
#include "core/db/DbDialect.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSchema.h"
#include "platform/db/DbQuery.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// Held in UTC, so comparisons do not depend on the machine's time zone; expected messages convert
// it with toLocalTime().
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Gives the first column of the first row. An empty result and a NULL value both come back as a
// null QVariant, so a test for NULL must know from elsewhere that a row exists.
QVariant Scalar(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0).Value();
}

// Two programs on one database file: the main connection and a second one.
class UserSessionLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(Start);
        // The folder is static and shared by the lock objects of the whole process, so it must
        // point to the temporary folder before a test takes a lock.
        TUserSessionLock::SetLockFolder(Locks.Path());
        Repo.CreateSchema();
        // The tests use ids 1, 2 and 3 for jan, ewa and adam, so the order of this list matters.
        // The empty full name of adam is needed for the fallback to the login in the session list.
        for (const auto& [login, name] : {std::pair{"jan", "Jan Kowalski"}, std::pair{"ewa", "Ewa Nowak"},
                                          std::pair{"adam", ""}}) {
            TUser user;
            user.Clear();
            user.Login = QString::fromLatin1(login);
            user.FullName = QString::fromUtf8(name);
            user.SetPassword(QStringLiteral("x"));
            Repo.Save(user);
            // Appended after Save, so the copy holds whatever Save sets in the user; tests hand
            // these copies to CheckLogin.
            Users << user;
        }
    }
    void TearDown() override
    {
        // The temporary folder goes away with the fixture, so the static setting must not keep its
        // path.
        TUserSessionLock::SetLockFolder(QString());
        Clock::Reset();
    }

    // Members are built in this order and destroyed in reverse: Second and Repo depend on Db, and
    // both are gone before the database and the lock folder are.
    TTempDir Locks;
    TTempDatabase Db;
    // A separate connection to the same file gives the same scope, so locks on the two connections
    // compete for the same name.
    std::unique_ptr<TDbConnection> Second = Db.OpenAnother();
    TUserRepository Repo{Db.Connection()};
    QList<TUser> Users;
};

TEST_F(UserSessionLock, NamesAndScopes)
{
    TUserSessionLock lock(Db.Connection(), QStringLiteral(" vendaro "), QStringLiteral("PC-1"));
    // The scope is the first 16 hex digits of the SHA-256 of the lower-cased absolute path.
    // Programs that open the same file therefore agree on it, even if they spell the path in
    // different case.
    const QString scope = TextSha256Hex(QFileInfo(Db.FilePath()).absoluteFilePath().toLower()).left(16);
    EXPECT_EQ(lock.Scope(), scope);
    // The code was passed as lower case with blanks around it; the name shows it trimmed and in
    // capitals, so such spellings cannot produce two different locks.
    EXPECT_EQ(lock.LockName(12), QStringLiteral("HALVO_VENDARO_") + scope + QStringLiteral("_Uzytkownik_12"));

    TTempDatabase other;
    TUserSessionLock elsewhere(other.Connection(), QStringLiteral("VENDARO"));
    EXPECT_NE(elsewhere.Scope(), scope);

    try {
        // A code of blanks is empty once trimmed, and the constructor throws. FAIL() is reached
        // only when nothing was thrown.
        TUserSessionLock none(Db.Connection(), QStringLiteral("  "));
        FAIL();
    } catch (const EUserSessionLock& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie podano kodu programu (produktu)."));
    }
    TUserSessionInfo info;
    try {
        // Zero is what UserId() returns when no user is held, so it cannot stand for a real user.
        lock.Acquire(0, info);
        FAIL();
    } catch (const EUserSessionLock& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowy identyfikator użytkownika: 0."));
    }
}

TEST_F(UserSessionLock, SecondProgramOfTheSameUserIsRefused)
{
    TUserSessionLock first(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    TUserSessionLock second(*Second, QStringLiteral("VENDARO"), QStringLiteral("PC-2"));
    TUserSessionInfo info;
    ASSERT_TRUE(first.Acquire(1, info));
    EXPECT_TRUE(first.Acquire(1, info)); // already held
    EXPECT_EQ(first.UserId(), 1);

    // Moves the time to 09:01, so the checks below can tell the holder's start, 09:00, from the
    // moment of the refused attempt.
    Clock::Advance(60000);
    EXPECT_FALSE(second.Acquire(1, info));
    EXPECT_EQ(info.ComputerName, QStringLiteral("PC-1"));
    EXPECT_EQ(info.StartedAt, Start);
    EXPECT_TRUE(second.IsActive(1));
    EXPECT_TRUE(second.Acquire(2, info)); // another user is free

    QString message;
    EXPECT_FALSE(second.CheckLogin(Users[0], message)); // no takeover function: refused
    EXPECT_EQ(message, QStringLiteral("Użytkownik Jan Kowalski (jan) jest już zalogowany w programie na komputerze "
                                      "PC-1 od ")
                           + FormatDateTimePl(Start.toLocalTime())
                           + QStringLiteral(". Zamknij tamten program albo zaloguj się jako inny użytkownik."));

    // The same user on another database file is another lock.
    TTempDatabase otherFile;
    TUserSessionLock elsewhere(otherFile.Connection(), QStringLiteral("VENDARO"));
    EXPECT_TRUE(elsewhere.Acquire(1, info));

    first.Release();
    EXPECT_FALSE(second.IsActive(1));
    EXPECT_TRUE(second.CheckLogin(Users[0], message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(second.UserId(), 1); // moved from user 2 to user 1
    // Moving to user 1 must also give up user 2; otherwise that user would stay blocked with
    // nobody logged in.
    EXPECT_FALSE(first.IsActive(2));
}

// The whole exchange runs in one thread. CheckLogin finds user 1 held, puts the question through
// ConfirmTakeoverFunc, leaves a request in the holder's row and calls WaitProc while it waits for
// the lock.
TEST_F(UserSessionLock, ConfirmedTakeover)
{
    TUserSessionLock first(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    TUserSessionLock second(*Second, QStringLiteral("VENDARO"), QStringLiteral("PC-2"));
    TUserSessionInfo info;
    ASSERT_TRUE(first.Acquire(1, info));
    EXPECT_FALSE(first.TakeoverRequested(info));

    QString question;
    second.ConfirmTakeoverFunc = [&](const QString& text) {
        question = text;
        return true;
    };
    int rounds = 0;
    // The first program's timer: it sees the request, releases and ends.
    second.WaitProc = [&] {
        ++rounds;
        TUserSessionInfo request;
        // After Release the first program holds no user, so the guard keeps it from looking for a
        // request again.
        if (first.UserId() != 0 && first.TakeoverRequested(request)) {
            EXPECT_EQ(request.ComputerName, QStringLiteral("PC-2"));
            EXPECT_TRUE(request.RequestedBy.isEmpty());
            EXPECT_EQ(request.StartedAt, Start);
            first.Release();
        }
    };
    QString message;
    EXPECT_TRUE(second.CheckLogin(Users[0], message));
    // The holder releases during the first wait, and the next attempt gets the lock, so no second
    // wait follows.
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(second.UserId(), 1);
    EXPECT_EQ(first.UserId(), 0);
    EXPECT_EQ(question, QStringLiteral("Użytkownik Jan Kowalski (jan) jest już zalogowany w programie na komputerze "
                                       "PC-1 od ")
                            + FormatDateTimePl(Start.toLocalTime())
                            + QStringLiteral(".\r\n\r\nWylogować tamtą sesję i zalogować się tutaj? Zmiany niezapisane "
                                             "w oknach otwartych w tamtym programie mogą zostać utracone."));
    // The row is the second program's, without a request.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT komputer FROM uzytkownik_sesja")).toString(),
              QStringLiteral("PC-2"));
    // Scalar also returns null when there is no row, but the check before this one has shown that
    // a row exists. A request left here would be taken as addressed to the new holder.
    EXPECT_TRUE(Scalar(Db.Connection(), QStringLiteral("SELECT przejecie_data FROM uzytkownik_sesja")).isNull());
}

TEST_F(UserSessionLock, TakeoverThatIsNotAnswered)
{
    TTempDir logs;
    // Set before anything is logged, so that LogFileName() below leads to a file in this test's
    // own folder.
    TScopedEnv logDir("HALVO_LOG_DIRECTORY", logs.Path().toUtf8());
    TUserSessionLock first(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    TUserSessionLock second(*Second, QStringLiteral("VENDARO"), QStringLiteral("PC-2"));
    TUserSessionInfo info;
    ASSERT_TRUE(first.Acquire(1, info));
    second.ConfirmTakeoverFunc = [](const QString&) { return true; };
    second.TakeoverWaitMs = 1000;
    int rounds = 0;
    // Nothing releases the lock here, and the call returns at once, so the test does not really
    // wait.
    second.WaitProc = [&] { ++rounds; };
    QString message;
    EXPECT_FALSE(second.CheckLogin(Users[0], message));
    // The limit is used up in steps of 250 ms: 1000 / 250 gives four waits.
    EXPECT_EQ(rounds, 4);
    EXPECT_EQ(message, QStringLiteral("Tamten program nie odpowiada (np. trwa w nim długa operacja). Wyloguje się, gdy "
                                      "tylko odpowie - spróbuj zalogować się ponownie za chwilę."));
    EXPECT_TRUE(first.TakeoverRequested(info)); // the request stays in the row
    // Running out of time does not break the holder's lock. It stays logged in until it handles
    // the request itself.
    EXPECT_EQ(first.UserId(), 1);

    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The request and the later refusal are logged as separate entries; the second gives the 1000
    // ms limit as 1 s.
    EXPECT_TRUE(text.contains(QStringLiteral("Żądanie wylogowania użytkownika jan z innego programu (komputer PC-1).")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Odmowa logowania - sesja użytkownika jan (komputer PC-1) nie została zwolniona w ciągu 1 s.")));
}

TEST_F(UserSessionLock, AdministratorAsksForALogout)
{
    TUserSessionLock session(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    TUserSessionLock admin(*Second, QStringLiteral("VENDARO"), QStringLiteral("SERWIS"));
    TUserSessionInfo info;
    // Nobody is logged in as user 2 yet, so there is no session to address and the result is
    // false.
    EXPECT_FALSE(admin.RequestLogout(2, QStringLiteral("Admin")));
    ASSERT_TRUE(session.Acquire(2, info));
    EXPECT_TRUE(admin.RequestLogout(2, QStringLiteral("  Administrator (admin)  ")));
    ASSERT_TRUE(session.TakeoverRequested(info));
    // For a request, the info describes who asks, not who holds the session: the computer is the
    // administrator's, and the name comes back trimmed. In a takeover by the same user RequestedBy
    // is empty.
    EXPECT_EQ(info.ComputerName, QStringLiteral("SERWIS"));
    EXPECT_EQ(info.RequestedBy, QStringLiteral("Administrator (admin)"));
    const auto sessions = admin.Sessions();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_TRUE(sessions[0].LogoutRequested);
    // The administrator's object holds no user, so the listed session is not its own.
    EXPECT_FALSE(sessions[0].IsCurrent);
}

TEST_F(UserSessionLock, SessionsListOnlyLivePrograms)
{
    TUserSessionLock jan(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    TUserSessionLock ewa(*Second, QStringLiteral("VENDARO"), QStringLiteral("PC-2"));
    auto third = Db.OpenAnother();
    TUserSessionLock adam(*third, QStringLiteral("VENDARO"), QStringLiteral("PC-3"));
    TUserSessionInfo info;
    ASSERT_TRUE(jan.Acquire(1, info));
    ASSERT_TRUE(ewa.Acquire(2, info));
    ASSERT_TRUE(adam.Acquire(3, info));
    // A program that was killed left its row behind, but holds no lock.
    Db.Connection().ExecDirect(QStringLiteral(
        "INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer) VALUES ('VENDARO', 9, 'ZNIKNAL')"));
    // User 2 does hold a live lock, but under another product code, so this row must be left out
    // by product and not by liveness.
    Db.Connection().ExecDirect(QStringLiteral(
        "INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer) VALUES ('INNY', 2, 'X')"));

    // Five rows are in the table and three are expected: the row of user 9 has no lock behind it,
    // and the INNY row belongs to another product.
    const auto sessions = jan.Sessions();
    ASSERT_EQ(sessions.size(), 3);
    // The order follows the displayed name regardless of case. Comparing plain character codes
    // would put adam after both capitalised names.
    EXPECT_EQ(sessions[0].UserName, QStringLiteral("adam")); // no full name: the login
    EXPECT_EQ(sessions[1].UserName, QStringLiteral("Ewa Nowak"));
    EXPECT_EQ(sessions[2].UserName, QStringLiteral("Jan Kowalski"));
    EXPECT_TRUE(sessions[2].IsCurrent);
    EXPECT_FALSE(sessions[1].IsCurrent);
    EXPECT_EQ(sessions[1].ComputerName, QStringLiteral("PC-2"));
    EXPECT_EQ(sessions[1].StartedAt, Start);
    EXPECT_EQ(sessions[1].Login, QStringLiteral("ewa"));

    ewa.Release();
    EXPECT_EQ(jan.Sessions().size(), 2);
    // Release deletes the session's row. The product condition is needed because the INNY row of
    // user 2 is still there.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM uzytkownik_sesja WHERE id_uzytkownik = 2 "
                                                     "AND produkt = 'VENDARO'"))
                  .toInt(),
              0);
}

TEST_F(UserSessionLock, LockOfAKilledProgramIsReleased)
{
    TUserSessionLock lock(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    // Built before the fork, so the child needs no Qt calls and opens exactly the file that the
    // lock object will use.
    const QByteArray path = QFile::encodeName(TUserSessionLock::LockFolder() + u'/' + lock.LockName(1) + ".lock");
    // The child reports through this pipe once its attempt to lock is over; without it the parent
    // could check too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program: takes the user's lock the same way and waits to be killed.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        // Zeroed fields matter: start 0 and length 0 cover the whole file, and l_pid must be 0 for
        // F_OFD_SETLK.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // This kind of lock belongs to the open file description, so it lasts until the last
        // descriptor is closed, which the kernel does when the process is killed.
        const char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) ? '1' : '0';
        [[maybe_unused]] const auto written = ::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    char ok = 0;
    // Blocks until the child has written its byte; '1' means that it holds the lock.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(ok, '1');

    TUserSessionInfo info;
    // The child wrote no row, so the lock file alone makes the user active and refuses the login.
    EXPECT_TRUE(lock.IsActive(1));
    EXPECT_FALSE(lock.Acquire(1, info));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned, so the child is gone and its descriptor closed. Checking right after
    // kill could still find the lock held.
    EXPECT_FALSE(lock.IsActive(1));
    EXPECT_TRUE(lock.Acquire(1, info));
}

TEST_F(UserSessionLock, WithoutTheUsersTable)
{
    TTempDatabase bare;
    TUserSessionLock lock(bare.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC"));
    TUserSessionInfo info;
    // The fixture's schema was created in another database, so acquiring and listing must manage
    // without a users table here. The name then falls back to a text with the id.
    ASSERT_TRUE(lock.Acquire(5, info));
    const auto sessions = lock.Sessions();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].UserName, QStringLiteral("Użytkownik 5"));
}

TEST_F(UserSessionLock, NoStatementsWhereNoneAreNeeded)
{
    TUserSessionLock idle(Db.Connection(), QStringLiteral("VENDARO"));
    TUserSessionLock holder(*Second, QStringLiteral("VENDARO"));
    TUserSessionInfo info;
    ASSERT_TRUE(holder.Acquire(1, info));
    // With both connections closed, a call that needed the database would fail, so the results
    // below show which answers come from the object's own state.
    Db.Connection().Close();
    Second->Close();
    EXPECT_FALSE(idle.TakeoverRequested(info)); // holds no lock: nothing is asked
    EXPECT_TRUE(holder.IsActive(1));            // its own user
    EXPECT_TRUE(holder.Acquire(1, info));
    try {
        // Taking a new user does need the database, unlike repeating Acquire for a user already
        // held.
        idle.Acquire(2, info);
        FAIL();
    } catch (const EUserSessionLock& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Brak połączenia do blokady użytkownika."));
    }
    holder.Release(); // closed connection: the row stays, the lock file is let go
    EXPECT_EQ(holder.UserId(), 0);
}

// An error while checking must not lock users out: CheckLogin logs it and returns true, as if the
// user were free.
TEST_F(UserSessionLock, FailingCheckLetsTheLoginThrough)
{
    TTempDir logs;
    TScopedEnv logDir("HALVO_LOG_DIRECTORY", logs.Path().toUtf8());
    TUserSessionLock lock(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("PC-1"));
    TUserSessionInfo info;
    ASSERT_TRUE(lock.Acquire(2, info));
    lock.Release();
    Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_sesja"));
    // Starts non-empty to show that CheckLogin clears the message and does not merely leave it
    // untouched.
    QString message = QStringLiteral("x");
    EXPECT_TRUE(lock.CheckLogin(Users[0], message));
    EXPECT_TRUE(message.isEmpty());
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Nie udało się sprawdzić, czy użytkownik jan jest już zalogowany: ")));
}

} // namespace

namespace {

// A SQL Server connection that never opened keeps the kind of its settings.
TEST(UserSessionLockSqlServer, LockNamesAndWideSecretColumns)
{
    TDbConnection c;
    TDbOpenParams p;
    p.Dialect = TDbDialect::SqlServer;
    p.ProviderName = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("127.0.0.1");
    p.Port = 1;
    p.Database = QStringLiteral("Vendaro");
    // The attempt fails, but the connection keeps its dialect, which is enough to test names and
    // SQL texts without a server.
    EXPECT_THROW(c.Open(p), EDatabaseError);
    ASSERT_TRUE(IsSqlServerConnection(c));

    TUserSessionLock lock(c, QStringLiteral("VENDARO"), QStringLiteral("PC"));
    // There is no database file path to hash, so the scope is empty and the lock name drops it
    // together with its underscore.
    EXPECT_TRUE(lock.Scope().isEmpty());
    EXPECT_EQ(lock.LockName(12), QStringLiteral("HALVO_VENDARO_Uzytkownik_12"));
    TUserSessionInfo info;
    try {
        lock.Acquire(12, info);
        FAIL();
    } catch (const EUserSessionLock& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Brak połączenia do blokady użytkownika."));
    }

    // The statements are only returned as text here, one for each secret column, so an open
    // connection is not needed.
    EXPECT_EQ(WideTotpSecretStatements(c),
              (QStringList{QStringLiteral("ALTER TABLE uzytkownik_totp ALTER COLUMN sekret NVARCHAR(256) NULL"),
                           QStringLiteral("ALTER TABLE uzytkownik_totp ALTER COLUMN sekret_nowy NVARCHAR(256) NULL")}));
}

} // namespace
