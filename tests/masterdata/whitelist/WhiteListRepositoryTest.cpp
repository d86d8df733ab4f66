/*
 * Tests the database side of the white list on a temporary database: registered files, saved
 * checks and download runs. Files and runs are shared between workstations, which the first test
 * imitates with a second connection to the same database. Checks are a record that can be added to
 * but not changed. Objects passed to the repository also carry results back, such as the new Id or
 * the row that was already stored.
 */
#include "base/Clock.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Makes a check that is valid to save: a NIP with a correct check digit and a hash of 128
// characters, the length of SHA-512 in hex. FileDate follows the date of the given moment, so
// moving the time past midnight also moves the file's day.
TWhiteListCheck NewCheck(const QString& account, const QDateTime& at)
{
    TWhiteListCheck c;
    c.Nip = S("1234563218");
    c.AccountNumber = account;
    c.FileDate = at.date();
    c.Outcome = wlrActive;
    c.Hash = QString(128, u'a');
    c.CheckedAt = at;
    c.CheckedBy = S("jan");
    return c;
}

} // namespace

TEST(WhiteListRepository, RegistersOneRowPerDayAndHandsBackTheStoredOne)
{
    TTempDatabase db;
    TWhiteListRepository repository(db.Connection());
    EXPECT_TRUE(repository.SchemaExists());
    TWhiteListFileInfo first;
    first.FileDate = QDate(2024, 1, 2);
    first.Transformations = 5000;
    first.ActiveCount = 10;
    first.DownloadedBy = S("jan");
    first.Station = S("KASA1");
    EXPECT_TRUE(repository.RegisterFile(first));
    EXPECT_GT(first.Id, 0);

    // A second workstation on the same database.
    auto other = db.OpenAnother();
    TWhiteListRepository otherRepository(*other);
    TWhiteListFileInfo second = first;
    // Clears the copied Id, so the equality checked below can only come from the repository
    // filling it in.
    second.Id = 0;
    second.ActiveCount = 99;
    second.DownloadedBy = S("ewa");
    // False means that the day already had a row. The object passed in is then overwritten with
    // that row: the count goes from 99 back to 10 and the user from ewa to jan.
    EXPECT_FALSE(otherRepository.RegisterFile(second));
    EXPECT_EQ(second.Id, first.Id);
    EXPECT_EQ(second.DownloadedBy, S("jan"));
    EXPECT_EQ(second.ActiveCount, 10);
    EXPECT_EQ(repository.GetFiles().size(), 1);
}

TEST(WhiteListRepository, ChecksAreInsertedOnlyAndFoundByPairAndDay)
{
    TTempDatabase db;
    TWhiteListRepository repository(db.Connection());
    const QDateTime morning(QDate(2024, 1, 2), QTime(0, 0));
    const QDateTime evening(QDate(2024, 1, 2), QTime(23, 59, 59));
    TWhiteListCheck withAccount = NewCheck(S("12105010121000009031234567"), morning);
    // The three moments test the edges of a day: 00:00:00 and 23:58:59 on 2 January, then 00:00:01
    // on 3 January.
    TWhiteListCheck nipOnly = NewCheck(QString(), evening.addSecs(-60));
    TWhiteListCheck nextDay = NewCheck(QString(), evening.addSecs(2));
    for (TWhiteListCheck* c : {&withAccount, &nipOnly, &nextDay})
        repository.SaveCheck(*c);
    EXPECT_EQ(repository.CheckCount(), 3);

    // The same date at both ends covers that whole day, so midnight and late evening are in and
    // the next day is out. The NIP may be typed with a prefix and dashes, and the newest check
    // comes first.
    const TWhiteListChecks day = repository.GetChecks(S("PL 123-456-32-18"), QDate(2024, 1, 2), QDate(2024, 1, 2));
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day[0].Id, nipOnly.Id);
    EXPECT_EQ(day[1].Id, withAccount.Id);

    TWhiteListCheck found;
    ASSERT_TRUE(repository.FindLastCheck(S("1234563218"), QString(), found));
    EXPECT_EQ(found.Id, nextDay.Id);
    EXPECT_TRUE(found.AccountNumber.isEmpty());
    // The account is found although it is typed with spaces. The two later checks have no account
    // and must not be returned for this pair.
    ASSERT_TRUE(repository.FindLastCheck(S("1234563218"), S("12 1050 1012 1000 0090 3123 4567"), found));
    EXPECT_EQ(found.Id, withAccount.Id);

    try {
        // The object was read from the database and so has an Id, and saving it again is refused
        // instead of updating the row.
        repository.SaveCheck(found);
        FAIL();
    } catch (const EWhiteListError& e) {
        EXPECT_EQ(e.Message(), S("Zapisanego wyniku sprawdzenia białej listy nie można zmieniać."));
    }
    TWhiteListCheck badNip = NewCheck(QString(), morning);
    // The weights 6, 5, 7, 2, 3, 4, 5, 6, 7 over 123456321 give 118, and 118 mod 11 is 8. The last
    // digit must therefore be 8, and 9 is refused.
    badNip.Nip = S("1234563219");
    EXPECT_THROW(repository.SaveCheck(badNip), EWhiteListError);

    // A code written by another tool that went past the constraint.
    db.Connection().ExecDirect(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    // No outcome has the code 4. Reading the row must raise an error that names the code, not pass
    // an unknown value on as a result.
    db.Connection().ExecDirect(QStringLiteral("UPDATE biala_lista_sprawdzenie SET wynik = 4 WHERE id = %1").arg(nipOnly.Id));
    try {
        repository.FindCheck(nipOnly.Id, found);
        FAIL();
    } catch (const EArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.Message(), S("Nieznany wynik sprawdzenia białej listy: 4."));
    }
}

TEST(WhiteListRepository, DownloadRunsOfOtherWorkstationsAreSeenWithinTheirWindow)
{
    TTempDatabase db;
    TWhiteListRepository repository(db.Connection());
    TWhiteListDownloadSession session;
    session.FileDate = QDate(2024, 1, 2);
    session.StartedAt = QDateTime(QDate(2024, 1, 2), QTime(9, 30));
    session.Station = S("KASA2");
    repository.StartDownload(session);
    TWhiteListDownloadSession running;
    // The run began at 9:30, so a window from 9:00 includes it and one from 9:31 does not. This is
    // how an old run stops counting as active.
    EXPECT_TRUE(repository.FindRunningDownload(QDate(2024, 1, 2), QDateTime(QDate(2024, 1, 2), QTime(9, 0)), 0, running));
    EXPECT_EQ(running.Station, S("KASA2"));
    EXPECT_FALSE(repository.FindRunningDownload(QDate(2024, 1, 2), QDateTime(QDate(2024, 1, 2), QTime(9, 31)), 0, running));
    // Passing the run's own Id leaves it out, so a workstation doesn't find itself when it looks
    // for others.
    EXPECT_FALSE(repository.FindRunningDownload(QDate(2024, 1, 2), QDateTime(), session.Id, running));
    // Finishing needs a final state, so wdsRunning is refused and the row stays open for the next
    // call.
    EXPECT_THROW(repository.FinishDownload(session.Id, wdsRunning, QString(), QDateTime()), EWhiteListError);
    // A message of 600 characters is cut to 500. No finishing time is given, yet the stored row
    // has a valid one, so the repository fills it in.
    repository.FinishDownload(session.Id, wdsError, QString(600, u'x'), QDateTime());
    ASSERT_TRUE(repository.FindDownload(session.Id, running));
    EXPECT_EQ(running.State, wdsError);
    EXPECT_EQ(running.Message.size(), 500);
    EXPECT_TRUE(running.FinishedAt.isValid());
    EXPECT_FALSE(repository.FindRunningDownload(QDate(2024, 1, 2), QDateTime(), 0, running));
}
