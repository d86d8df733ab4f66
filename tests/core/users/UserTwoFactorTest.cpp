/*
 * Runs two-factor login against a temporary SQLite database, with the clock fixed so that codes,
 * locks and expiry dates can be worked out exactly. The fixture makes the schema and two users for
 * each test; a test then either goes through the real setup or writes a ready row by SQL. Codes
 * come from the same clock that the checks read, so moving it changes both together. Results are
 * checked through the public methods and also by reading the tables. Two tests race a second
 * connection on its own thread, started from inside a statement of the first.
 */
#include "core/users/UserTwoFactor.h"

#include "base/Clock.h"
#include "core/FileEncryption.h"
#include "core/users/Totp.h"
#include "core/users/UserCrypto.h"
#include "core/users/UserRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace vendaro;
using vendaro::test::TTempDatabase;

namespace {

// EnablePlain stores this value and CodeAt uses it by default, so the two have to agree for a
// computed code to be accepted.
const QString Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 2026-03-02 09:00:15 UTC: in the middle of a 30-second step.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 15), Qt::UTC);

// Gives the first column of the first row, or an invalid QVariant when there is no row. A missing
// row and a NULL column therefore look alike to isNull(), and both become 0 through toInt().
QVariant Scalar(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0).Value();
}

class UserTwoFactor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed before any row is written, so that stored times and computed codes share one
        // instant.
        Clock::SetFixed(Start);
        Repo.CreateSchema();
        // The order matters: the first two saves into an empty table get the ids 1 and 2 that Jan
        // and Ewa stand for.
        for (const char* login : {"jan", "ewa"}) {
            TUser user;
            user.Clear();
            user.Login = QString::fromLatin1(login);
            user.SetPassword(QStringLiteral("x"));
            Repo.Save(user);
        }
    }
    // The fixed time is static state that outlives the fixture, so it is given up after each test.
    void TearDown() override { Clock::Reset(); }

    // A user with two-factor login on, its secret stored as written before
    // secrets were encrypted (plain Base32), so that the checks stay quick.
    void EnablePlain(int userId, qint64 lastStep = 0)
    {
        // The UPDATE below creates no row, so this call has to put one in place first. It also
        // leaves the user without the administrator's requirement.
        TwoFactor.SetRequired(userId, false);
        TDbQuery q(Db.Connection(), QStringLiteral("UPDATE uzytkownik_totp SET sekret = :s, wlaczone = 1, "
                                                   "ostatni_krok = :k WHERE id_uzytkownik = :u"));
        q.ParamByName(u"s").SetAsString(Secret);
        // The default of 0 lies far before the current step, so no current code counts as used.
        q.ParamByName(u"k").SetAsLargeInt(lastStep);
        q.ParamByName(u"u").SetAsInteger(userId);
        q.ExecSQL();
    }

    // Reads the clock on every call, so the same offset gives another code after Clock::Advance.
    // At 09:00:15 offset 0 means the step from 09:00:00 to 09:00:30, and offset 1 the one that
    // starts at 09:00:30.
    static QString CodeAt(qint64 stepOffset, const QString& secret = Secret)
    {
        return TotpCode(secret, TotpTimeStep(Clock::NowUtc()) + stepOffset, 6);
    }

    // Reads the counter column directly; a user without a row also gives 0.
    int Failures(int userId)
    {
        return Scalar(Db.Connection(), QStringLiteral("SELECT bledy FROM uzytkownik_totp WHERE id_uzytkownik = %1")
                                           .arg(userId))
            .toInt();
    }

    // Declared before the repository and the two-factor object, which take its connection when
    // they are built and are destroyed before it.
    TTempDatabase Db;
    TUserRepository Repo{Db.Connection()};
    TUserTwoFactor TwoFactor{Db.Connection()};
    const int Jan = 1;
    const int Ewa = 2;
};

TEST_F(UserTwoFactor, SetupStoresTheSecretEncryptedAndTurnsTheLoginOn)
{
    EXPECT_TRUE(TwoFactor.SchemaExists());
    // Filled beforehand to show that a refused confirmation empties the list instead of leaving
    // old content in it.
    QStringList codes{QStringLiteral("x")};
    EXPECT_EQ(TwoFactor.ConfirmSetup(Jan, CodeAt(0), codes), tfcNotEnabled);
    EXPECT_TRUE(codes.isEmpty());

    // The new secret waits in sekret_nowy and reaches sekret only once a code confirms it. Until
    // then the login stays off.
    const QString secret = TwoFactor.BeginSetup(Jan);
    EXPECT_EQ(secret.size(), 32);
    EXPECT_TRUE(IsValidTotpSecret(secret));
    const QString stored =
        Scalar(Db.Connection(), QStringLiteral("SELECT sekret_nowy FROM uzytkownik_totp")).toString();
    EXPECT_FALSE(stored.contains(secret));
    EXPECT_TRUE(TFileEncryption::IsEncrypted(QByteArray::fromBase64(stored.toLatin1())));
    EXPECT_EQ(TwoFactor.PendingSecret(Jan), secret);
    EXPECT_FALSE(TwoFactor.State(Jan).Enabled);

    // A wrong code during the setup is neither counted nor locked.
    EXPECT_EQ(TwoFactor.ConfirmSetup(Jan, QStringLiteral("000000"), codes), tfcWrongCode);
    EXPECT_EQ(Failures(Jan), 0);
    EXPECT_FALSE(TwoFactor.State(Jan).Enabled);

    // A fatal check, because the rest of the test needs the codes and the enabled state.
    ASSERT_EQ(TwoFactor.ConfirmSetup(Jan, CodeAt(0, secret), codes), tfcOk);
    ASSERT_EQ(codes.size(), 10);
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{4}$"));
    for (const QString& code : codes)
        EXPECT_TRUE(form.match(code).hasMatch()) << code.toStdString();
    // A set drops duplicates, so a size of 10 means that all ten codes differ.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 10);

    const TTwoFactorState state = TwoFactor.State(Jan);
    EXPECT_TRUE(state.Enabled);
    EXPECT_EQ(state.RecoveryCodesLeft, 10);
    EXPECT_EQ(state.EnabledAt, Clock::Now());
    // Confirming moves the encrypted text over unchanged: the column holds exactly what
    // sekret_nowy held before.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT sekret FROM uzytkownik_totp")).toString(), stored);
    EXPECT_TRUE(Scalar(Db.Connection(), QStringLiteral("SELECT sekret_nowy FROM uzytkownik_totp")).isNull());
    EXPECT_EQ(TwoFactor.PendingSecret(Jan), QString());

    // The code of the setup step is spent; the next step's code logs in.
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0, secret)), tfcWrongCode);
    // Accepted without moving the clock, since the window reaches one step ahead and that step is
    // later than the spent one.
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(1, secret)), tfcOk);
}

TEST_F(UserTwoFactor, CodeWindowOfOneStep)
{
    struct TCase {
        int Offset;
        qint64 LastUsedOffset; // relative to the current step; very negative: none used
        bool Accepted;
    };
    // A code passes if its step is at most one away from the current one and later than the last
    // used step. For {-1, 0} the code's step is now - 1, which is not later than now, so it is
    // refused; for {1, 0} now + 1 is later, so it passes.
    const std::vector<TCase> cases{
        {0, -1000, true}, {-1, -1000, true}, {1, -1000, true}, {-2, -1000, false}, {2, -1000, false},
        // after a code of step S, a code of S-1 (or S itself) is refused even in the window
        {-1, 0, false},   {0, 0, false},     {1, 0, true},     {0, -1, true},
    };
    const qint64 now = TotpTimeStep(Clock::NowUtc());
    for (const TCase& c : cases) {
        // Reset for each case, and compared only after a success.
        qint64 matched = -1;
        const bool ok = TotpVerifyCode(Secret, CodeAt(c.Offset), Clock::NowUtc(), now + c.LastUsedOffset, matched);
        EXPECT_EQ(ok, c.Accepted) << c.Offset << " " << c.LastUsedOffset;
        if (ok) {
            // The matched step is the code's own, not the current one; it is what has to be
            // remembered as used.
            EXPECT_EQ(matched, now + c.Offset);
        }
    }
    qint64 matched = 0;
    const QString code = CodeAt(0);
    // Spaces and hyphens are ignored: a code 123456 typed as "123 - 456" is still accepted.
    EXPECT_TRUE(TotpVerifyCode(Secret, code.left(3) + QStringLiteral(" - ") + code.mid(3), Clock::NowUtc(), 0, matched));
    EXPECT_FALSE(TotpVerifyCode(Secret, code.left(5), Clock::NowUtc(), 0, matched));
    // The code belongs to Secret, so it does not pass with this other, five-character secret.
    EXPECT_FALSE(TotpVerifyCode(QStringLiteral("MFRGG"), code, Clock::NowUtc(), 0, matched));
    EXPECT_TRUE(TotpCodesEqual(QStringLiteral("123456"), QStringLiteral("123456")));
    EXPECT_FALSE(TotpCodesEqual(QStringLiteral("123456"), QStringLiteral("123457")));
    EXPECT_FALSE(TotpCodesEqual(QStringLiteral("123456"), QStringLiteral("12345")));
}

TEST_F(UserTwoFactor, TimeIsCountedInUtc)
{
    // A clock given in another zone means the same instant and the same step.
    TwoFactor.Clock = [] { return Clock::NowUtc().toTimeZone(QTimeZone("Europe/Warsaw")); };
    // Warsaw shows 10:00:15 at this instant. Counting that wall time as UTC would shift the step
    // by 3600 / 30 = 120, far outside the window, and the code would be refused.
    EnablePlain(Jan);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcOk);
}

TEST_F(UserTwoFactor, CodesAreSingleUseAndWrongOnesAreCounted)
{
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcNotEnabled);
    EnablePlain(Jan);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcOk);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcWrongCode); // again within the same 30 seconds
    EXPECT_EQ(Failures(Jan), 1);
    // Input with a letter is counted like any other wrong code, not passed over as a typing slip.
    EXPECT_EQ(TwoFactor.Verify(Jan, QStringLiteral("12a456")), tfcWrongCode);
    EXPECT_EQ(Failures(Jan), 2);
    // 30000 ms is exactly one step, so CodeAt(0) now gives the code of a step not used yet.
    Clock::Advance(30000);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcOk);
    // A success clears the two failures counted before it.
    EXPECT_EQ(Failures(Jan), 0);
    EXPECT_EQ(TwoFactorCheckText(tfcWrongCode),
              QStringLiteral("Niepoprawny kod. Wpisz aktualny kod z aplikacji (zmienia się co 30 sekund) albo kod "
                             "zapasowy."));
}

TEST_F(UserTwoFactor, FiveWrongCodesLockForFifteenMinutes)
{
    EnablePlain(Jan);
    // Four failures only count; the fifth, below, sets the lock and already answers tfcLocked.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TwoFactor.Verify(Jan, QStringLiteral("000000")), tfcWrongCode);
    EXPECT_EQ(TwoFactor.Verify(Jan, QStringLiteral("000000")), tfcLocked);
    EXPECT_EQ(TwoFactorCheckText(tfcLocked),
              QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na 15 minut."));
    EXPECT_EQ(TwoFactor.State(Jan).LockedUntil, Clock::Now().addSecs(900));

    // One second short of the 900 that the lock lasts.
    Clock::Advance(899 * 1000);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcLocked); // even a right code; nothing counted
    // Setting the lock put the counter back to 0, and the attempt made during the lock added
    // nothing.
    EXPECT_EQ(Failures(Jan), 0);
    Clock::Advance(1000);
    // After 899 + 1 = 900 seconds the lock is over: its end time no longer belongs to it.
    EXPECT_FALSE(TwoFactor.State(Jan).LockedUntil.isValid());
    EXPECT_EQ(TwoFactor.Verify(Jan, QStringLiteral("000000")), tfcWrongCode); // the count starts again
    EXPECT_EQ(Failures(Jan), 1);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcOk);
}

// Program B checks a code on a connection of its own, on its own thread, at
// the moment program A (the fixture's connection) starts the statement whose
// SQL begins with `trigger`. A waits until B has finished or until B waits
// for A's lock, so that both orders are tried without any fixed wait.
class TSecondProgram {
public:
    // Registers this object as the trace context of A's connection, so B starts by itself from
    // within A's call. Create it just before the call to be raced, because the first statement
    // that begins with the trigger starts B.
    TSecondProgram(TDbConnection& a, QString path, const char* trigger, std::function<TTwoFactorCheck(TUserTwoFactor&)> check)
        : FA(a), FPath(std::move(path)), FTrigger(trigger), FCheck(std::move(check))
    {
        sqlite3_trace_v2(FA.SQLiteHandle(), SQLITE_TRACE_STMT, &TSecondProgram::Trace, this);
    }
    ~TSecondProgram()
    {
        // The trace goes first, since it holds a pointer to this object and could still start B.
        // The thread is joined next: it uses the members, and destroying a joinable std::thread
        // ends the program.
        sqlite3_trace_v2(FA.SQLiteHandle(), 0, nullptr, nullptr);
        if (FThread.joinable())
            FThread.join();
    }
    // B's answer, once it has finished.
    TTwoFactorCheck Result()
    {
        // After the join B's write is visible here, so the lock is not needed. If B never started,
        // the initial tfcNotEnabled comes back, which is why the tests check Started() first.
        if (FThread.joinable())
            FThread.join();
        return FResult;
    }
    // The thread stays joinable until Result() joins it; from then on FFinished answers. FFinished
    // is read here only when no thread is running.
    bool Started() const { return FThread.joinable() || FFinished; }

private:
    // SQLite calls this on A's thread as a statement begins, with the SQL text in the last
    // argument.
    static int Trace(unsigned, void* self, void*, void* sql)
    {
        auto* p = static_cast<TSecondProgram*>(self);
        // The two flags let B start only once, even if more statements of A match. B's own
        // statements are not traced, as they run on another connection.
        if (!p->FThread.joinable() && !p->FFinished && QByteArray(static_cast<const char*>(sql)).startsWith(p->FTrigger))
            p->RunB();
        return 0;
    }
    // SQLite calls this on B's thread when a lock is in B's way. It wakes A, which can then finish
    // and release the lock; without that, A would wait for B and B for A.
    static int Busy(void* self, int tries)
    {
        auto* p = static_cast<TSecondProgram*>(self);
        {
            std::lock_guard guard(p->FLock);
            p->FBlocked = true;
        }
        p->FChanged.notify_all();
        sqlite3_sleep(1);
        // Returning 1 makes SQLite try again. With a pause of at least 1 ms each time, B gives up
        // only after 100000 tries, well over a minute.
        return tries < 100000 ? 1 : 0;
    }
    void RunB()
    {
        FThread = std::thread([this] {
            TDbConnection b;
            b.OpenSQLite(FPath, false);
            // A connection has one busy handler, so this replaces any set while opening. It must
            // be in place before the check runs into A's lock.
            sqlite3_busy_handler(b.SQLiteHandle(), &TSecondProgram::Busy, this);
            TUserTwoFactor twoFactor(b);
            const TTwoFactorCheck result = FCheck(twoFactor);
            // Closed before the result is announced, so that B holds no database lock when A goes
            // on.
            b.Close();
            {
                std::lock_guard guard(FLock);
                FResult = result;
                FFinished = true;
            }
            FChanged.notify_all();
        });
        std::unique_lock guard(FLock);
        // A stops here inside the trace callback, before its statement does its work. The
        // condition is also tested before the first wait, so a signal that came earlier is not
        // lost.
        FChanged.wait(guard, [this] { return FFinished || FBlocked; });
    }

    TDbConnection& FA;
    QString FPath;
    QByteArray FTrigger;
    std::function<TTwoFactorCheck(TUserTwoFactor&)> FCheck;
    std::thread FThread;
    // Guards FBlocked, FFinished and FResult while B's thread is running.
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FBlocked = false;
    bool FFinished = false;
    TTwoFactorCheck FResult = tfcNotEnabled;
};

TEST_F(UserTwoFactor, TwoProgramsCheckingOneCodeAtOnceAcceptItOnce)
{
    EnablePlain(Jan);
    // Computed once, so that both programs present the same code.
    const QString code = CodeAt(0);
    // B checks the same code just as A is about to record its success.
    TSecondProgram b(Db.Connection(), Db.FilePath(), "UPDATE uzytkownik_totp SET bledy = 0",
                     [&](TUserTwoFactor& twoFactor) { return twoFactor.Verify(Jan, code); });
    const TTwoFactorCheck a = TwoFactor.Verify(Jan, code);
    // If the SQL in Verify no longer begins with the trigger, B never starts; this check then
    // fails instead of letting the test pass without a race.
    ASSERT_TRUE(b.Started());
    const TTwoFactorCheck other = b.Result();
    // Either program may win, but the sum has to be 1: 2 would mean one code used twice, 0 a right
    // code refused to both.
    EXPECT_EQ(int(a == tfcOk) + int(other == tfcOk), 1) << a << " " << other;
    EXPECT_EQ(Failures(Jan), 1) << "the second use counts as a wrong code";
}

TEST_F(UserTwoFactor, WrongCodesEnteredAtOnceAllCountTowardTheLock)
{
    EnablePlain(Jan);
    // Three failures here and one from each program make five. If A and B both read 3 and both
    // wrote 4, the lock would never be set.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TwoFactor.Verify(Jan, QStringLiteral("000000")), tfcWrongCode);
    {
        // B enters a wrong code just as A is about to count its own.
        TSecondProgram b(Db.Connection(), Db.FilePath(), "UPDATE uzytkownik_totp SET bledy",
                         [&](TUserTwoFactor& twoFactor) { return twoFactor.Verify(Jan, QStringLiteral("111111")); });
        const TTwoFactorCheck a = TwoFactor.Verify(Jan, QStringLiteral("000000"));
        ASSERT_TRUE(b.Started());
        const TTwoFactorCheck other = b.Result();
        // Five wrong codes in all: exactly one of the two sets the lock.
        EXPECT_EQ(int(a == tfcLocked) + int(other == tfcLocked), 1) << a << " " << other;
    }
    // The block above has ended, so B is joined and the trace removed before these checks run.
    EXPECT_TRUE(TwoFactor.State(Jan).LockedUntil.isValid());
    EXPECT_EQ(Failures(Jan), 0);
    EXPECT_EQ(TwoFactor.Verify(Jan, CodeAt(0)), tfcLocked);
}

TEST_F(UserTwoFactor, RecoveryCodes)
{
    struct TCase {
        const char* Entered;
        bool Valid;
    };
    // Spaces and hyphens are dropped, and exactly eight digits must remain: "1234-567" leaves
    // seven and is refused.
    const std::vector<TCase> forms{{"1234-5678", true}, {"12345678", true}, {" 1234 5678 ", true},
                                   {"1234-567", false}, {"1234-56789", false}, {"1234-567a", false}, {"", false}};
    // The valid forms must all give this hash, while an invalid one gives an empty string.
    const QString reference = RecoveryCodeHash(QStringLiteral("1234-5678"));
    EXPECT_EQ(reference.size(), 64);
    EXPECT_NE(reference, TextSha256Hex(QStringLiteral("12345678"))); // keyed, not a bare digest
    for (const TCase& c : forms)
        EXPECT_EQ(RecoveryCodeHash(QString::fromLatin1(c.Entered)), c.Valid ? reference : QString()) << c.Entered;

    EXPECT_THROW(TwoFactor.NewRecoveryCodes(Jan), ETwoFactorError);
    // The last used step is set five steps back, so a recovery login that recorded the current
    // step would show in the comparison below.
    EnablePlain(Jan, TotpTimeStep(Clock::NowUtc()) - 5);
    const QStringList codes = TwoFactor.NewRecoveryCodes(Jan);
    ASSERT_EQ(codes.size(), 10);
    EXPECT_EQ(TwoFactor.State(Jan).RecoveryCodesLeft, 10);
    const qint64 lastStep =
        Scalar(Db.Connection(), QStringLiteral("SELECT ostatni_krok FROM uzytkownik_totp")).toLongLong();

    EXPECT_EQ(TwoFactor.Verify(Jan, codes[0]), tfcOk);
    EXPECT_EQ(TwoFactor.Verify(Jan, QString(codes[1]).remove(u'-')), tfcOk);
    EXPECT_EQ(TwoFactor.Verify(Jan, codes[0]), tfcWrongCode); // once only
    // Ewa has no two-factor login, so Jan's unused code is turned away before it is looked at as a
    // code.
    EXPECT_EQ(TwoFactor.Verify(Ewa, codes[2]), tfcNotEnabled);
    // Two of the ten were used; the repeated one and Ewa's attempt took nothing.
    EXPECT_EQ(TwoFactor.State(Jan).RecoveryCodesLeft, 8);
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT ostatni_krok FROM uzytkownik_totp")).toLongLong(), lastStep);

    // Another key makes the stored codes useless: they are bound to the installation.
    SetRecoveryCodeKeyProvider([] { return QByteArray(32, 'k'); });
    EXPECT_EQ(TwoFactor.Verify(Jan, codes[3]), tfcWrongCode);
    // An empty provider brings the default key back. The provider is shared by the whole program,
    // so leaving it set would reach later tests.
    SetRecoveryCodeKeyProvider({});
    // The refusal under the other key did not spend the code.
    EXPECT_EQ(TwoFactor.Verify(Jan, codes[3]), tfcOk);
}

TEST_F(UserTwoFactor, DisableKeepsTheRequirement)
{
    EXPECT_EQ(TwoFactor.LoginNeed(Jan, QString(), QString()), tfnNone);
    TwoFactor.SetRequired(Jan, true);
    EXPECT_TRUE(TwoFactor.State(Jan).NeedsSetup());
    EXPECT_EQ(TwoFactor.LoginNeed(Jan, QString(), QString()), tfnSetup);
    EXPECT_EQ(TwoFactor.State(Jan).Text(),
              QStringLiteral("Wymagane przez administratora - do włączenia przy następnym logowaniu"));

    // Turns the login on by SQL because EnablePlain would clear the requirement tested here. With
    // no WHERE it reaches every row, and only Jan has one.
    TDbQuery q(Db.Connection(), QStringLiteral("UPDATE uzytkownik_totp SET sekret = :s, wlaczone = 1"));
    q.ParamByName(u"s").SetAsString(Secret);
    q.ExecSQL();
    TwoFactor.NewRecoveryCodes(Jan);
    QString selector, key;
    QDateTime validTo;
    TwoFactor.Trust(Jan, QStringLiteral("Biuro"), selector, key, validTo);
    // A trusted computer exists, but without its selector and key the login still asks for a code.
    EXPECT_EQ(TwoFactor.LoginNeed(Jan, QString(), QString()), tfnCode);
    // No date appears in the text because the UPDATE above set none.
    EXPECT_EQ(TwoFactor.State(Jan).Text(), QStringLiteral("Włączone - kody zapasowe: 10, zaufane komputery: 1"));

    TwoFactor.Disable(Jan);
    const TTwoFactorState state = TwoFactor.State(Jan);
    EXPECT_FALSE(state.Enabled);
    EXPECT_TRUE(state.Required);
    EXPECT_EQ(state.RecoveryCodesLeft, 0);
    EXPECT_EQ(state.TrustedCount, 0);
    // Even the pair that was valid before leads to setup: the trust is gone, the requirement is
    // not.
    EXPECT_EQ(TwoFactor.LoginNeed(Jan, selector, key), tfnSetup);
    TwoFactor.Disable(Ewa); // no row: nothing

    TwoFactor.SetRequired(Jan, false);
    EXPECT_EQ(TwoFactor.State(Jan).Text(), QStringLiteral("Wyłączone"));
    try {
        TwoFactor.BeginSetup(0);
        FAIL();
    } catch (const ETwoFactorError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Brak użytkownika dla logowania dwuetapowego."));
    }
    EXPECT_THROW(TwoFactor.SetRequired(-1, true), ETwoFactorError);
}

TEST_F(UserTwoFactor, TrustedComputers)
{
    EnablePlain(Jan);
    QString selector, key;
    QDateTime validTo;
    // Spaces around the name are trimmed before it is stored.
    TwoFactor.Trust(Jan, QStringLiteral("  Biuro-PC  "), selector, key, validTo);
    EXPECT_EQ(selector.size(), 32);
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(validTo, Clock::Now().addDays(30));
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT stanowisko FROM uzytkownik_totp_zaufane")).toString(),
              QStringLiteral("Biuro-PC"));
    // The table does not hold the key itself, so the caller has to keep the value returned here.
    EXPECT_NE(Scalar(Db.Connection(), QStringLiteral("SELECT skrot_klucza FROM uzytkownik_totp_zaufane")).toString(),
              key);

    EXPECT_TRUE(TwoFactor.IsTrusted(Jan, QStringLiteral(" ") + selector, key));
    EXPECT_EQ(TwoFactor.LoginNeed(Jan, selector, key), tfnNone);
    EXPECT_FALSE(TwoFactor.IsTrusted(Ewa, selector, key));
    EXPECT_FALSE(TwoFactor.IsTrusted(Jan, selector, key.left(63) + u'x'));
    EXPECT_FALSE(TwoFactor.IsTrusted(0, selector, key));
    EXPECT_FALSE(TwoFactor.IsTrusted(Jan, selector, QStringLiteral(" ")));

    // 30 days are 2,592,000,000 ms, more than a 32-bit int can hold, hence the qint64 factor at
    // the start.
    Clock::Advance(qint64(30) * 24 * 3600 * 1000);
    // The clock now stands exactly at validTo, and the mark is already refused.
    EXPECT_FALSE(TwoFactor.IsTrusted(Jan, selector, key));
    EXPECT_EQ(TwoFactor.State(Jan).TrustedCount, 0);
    // The expired mark goes when the user makes a new one.
    QString second, secondKey;
    TwoFactor.Trust(Jan, QStringLiteral("Dom"), second, secondKey, validTo);
    // One row, not two: Trust removed the expired one while adding the new one.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp_zaufane")).toInt(), 1);
    EXPECT_TRUE(TwoFactor.IsTrusted(Jan, second, secondKey));
    TwoFactor.DeleteTrusted(second);
    EXPECT_FALSE(TwoFactor.IsTrusted(Jan, second, secondKey));
    TwoFactor.Trust(Jan, QStringLiteral("Dom"), second, secondKey, validTo);
    // Removes the user's marks without a selector, unlike DeleteTrusted above.
    TwoFactor.ForgetTrusted(Jan);
    EXPECT_FALSE(TwoFactor.IsTrusted(Jan, second, secondKey));
}

TEST_F(UserTwoFactor, TwoProgramsShareTheUsedStep)
{
    // A second connection to the same file, used in turn and not at once, shows that the used step
    // is kept in the database and not in the object.
    auto other = Db.OpenAnother();
    TUserTwoFactor there(*other);
    EnablePlain(Jan);
    const QString code = CodeAt(0);
    EXPECT_EQ(TwoFactor.Verify(Jan, code), tfcOk);
    EXPECT_EQ(there.Verify(Jan, code), tfcWrongCode); // the same code seen elsewhere is not accepted again
    EXPECT_EQ(Failures(Jan), 1);
}

TEST_F(UserTwoFactor, ProvisioningUriAndStateText)
{
    // The colon separates issuer and account in the label, so it is removed from both names. The
    // secret loses its spaces and is put in capitals.
    EXPECT_EQ(TotpProvisioningUri(QStringLiteral(" Vendaro: Biuro "), QStringLiteral("jan:kowalski@firma.pl"),
                                  QStringLiteral("gezd gnbv gy3t qojq")),
              QStringLiteral("otpauth://totp/Vendaro%20Biuro:jankowalski%40firma.pl?secret=GEZDGNBVGY3TQOJQ"
                             "&issuer=Vendaro%20Biuro&algorithm=SHA1&digits=6&period=30"));
    // Other characters are encoded byte by byte in UTF-8, so Ł becomes %C5%81, while the hyphen,
    // underscore, dot and tilde stay as they are.
    EXPECT_EQ(UriPercentEncode(QStringLiteral("Łódź a-b_c.d~")), QStringLiteral("%C5%81%C3%B3d%C5%BA%20a-b_c.d~"));

    // Filled by hand, as the text depends only on these fields and needs no database row.
    TTwoFactorState state;
    state.Enabled = true;
    state.EnabledAt = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
    state.RecoveryCodesLeft = 7;
    state.TrustedCount = 2;
    EXPECT_EQ(state.Text(), QStringLiteral("Włączone od 05.01.2026 - kody zapasowe: 7, zaufane komputery: 2"));
    EXPECT_EQ(TwoFactorCheckText(tfcOk), QString());
    EXPECT_EQ(TwoFactorCheckText(tfcNotEnabled), QStringLiteral("Logowanie dwuetapowe nie jest włączone dla tego konta."));
}

TEST_F(UserTwoFactor, DeletedUserTakesItsRowsAlong)
{
    EnablePlain(Ewa);
    TwoFactor.NewRecoveryCodes(Ewa);
    QString selector, key;
    QDateTime validTo;
    // Together with the two calls above this puts rows in all three tables; otherwise the zero
    // counts below would prove nothing.
    TwoFactor.Trust(Ewa, QStringLiteral("PC"), selector, key, validTo);
    Repo.Delete(Ewa);
    for (const char* table : {"uzytkownik_totp", "uzytkownik_totp_kod", "uzytkownik_totp_zaufane"})
        EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0)
            << table;
}

} // namespace
