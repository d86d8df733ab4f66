/*
 * Drives the database backup window through its widgets and public calls, on temporary SQLite
 * files and on an in-memory SQL Server, and checks texts, button states, the history list and the
 * files produced. Loading, backup and restore finish in the background, so the tests start a step,
 * wait until the window is idle and only then read the result. Refusals come back from the call
 * itself and need no wait. Where file names or times are compared, the clock is fixed before the
 * backup starts, because the name carries the time. The ExecuteForProgram tests put a runner in
 * place of the modal loop to act as the user.
 */
#include "AdminWindowTestSupport.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "core/admin/DbFileLock.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/admin/AdminBackground.h"
#include "windows/admin/DbBackupForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace vendaro;
using namespace vendaro::test;
using namespace vendaro::test::adminwin;

namespace {

class DbBackupFormTest : public TAdminWindowTest {};

// Results reach the window only after the wait, so callers wrap this in ASSERT_TRUE: a test stops
// there instead of reading the state of an unfinished operation.
bool WaitIdle(TfrmDbBackup& form) { return WaitFor([&] { return !form.IsBusy(); }); }

// Gives an empty string when the log cannot be opened, so a log that is not there shows up as a
// failed text check in the caller.
QString LogText()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The whole road: a backup of a real SQLite database, changes, and the
// restore of the backup through the window, with the safety copy.
TEST_F(DbBackupFormTest, BackupAndRestoreOfASqliteDatabase)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 40);
    // The rows before the backup are the yardstick for the restore at the end of the test.
    const QStringList original = CompanyRows(database);
    // This folder is deliberately not created: the test expects the window to propose "Kopie"
    // beside the database file and the first backup to create it.
    const QString folder = dir.File(QStringLiteral("Kopie"));

    TfrmDbBackup form;
    int releases = 0;
    // Takes the place of the program closing its own connections. Answering true lets the restore
    // go on, and the counter shows later that loading and the backup did not ask for it.
    form.SetReleaseDatabase([&] {
        ++releases;
        return true;
    });
    // Loading starts reading the folder and the history in the background, so the checks up to
    // WaitIdle describe the busy window: progress visible, Close disabled.
    form.LoadDatabase(SqliteParams(database));
    form.show();
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Baza ") + database);
    EXPECT_EQ(form.edBackupDirectory->text(), folder);
    EXPECT_TRUE(form.IsBusy());
    EXPECT_TRUE(form.pbProgress->isVisible());
    EXPECT_FALSE(form.btnClose->isEnabled());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Odczyt katalogu kopii i historii kopii..."));
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_FALSE(form.pbProgress->isVisible());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Utwórz kopię albo wybierz kopię z listy, aby odtworzyć bazę."));
    EXPECT_EQ(form.StatusKind(), bskInfo);
    EXPECT_TRUE(form.History().isEmpty());
    EXPECT_EQ(form.grdHistory->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Plik kopii"));
    EXPECT_EQ(adminui::GridEmptyText(form.grdHistory), QStringLiteral("Brak kopii tej bazy w katalogu kopii."));
    EXPECT_TRUE(form.lblBackupHint->text().startsWith(QStringLiteral("Katalog na tym komputerze (puste pole - katalog "
                                                                     "Kopie obok pliku bazy).")));

    // Must be set before the click, since the archive name is built from the clock: 15 January
    // 2026, 14:30:00 gives firma_20260115_143000.zip.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0)));
    form.btnBackup->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Tworzenie kopii bazy ") + database + QStringLiteral("..."));
    ASSERT_TRUE(WaitIdle(form));
    const QString archive = QDir(folder).filePath(QStringLiteral("firma_20260115_143000.zip"));
    // The folder did not exist: the copy created it and says so.
    EXPECT_EQ(form.StatusText(), QStringLiteral("Utworzono i sprawdzono kopię: ") + archive + QStringLiteral(" Katalog kopii ")
                                     + folder + QStringLiteral(" nie istniał - został utworzony."));
    EXPECT_EQ(form.StatusKind(), bskSuccess);
    // ASSERT rather than EXPECT, because the next line indexes the first entry and an empty
    // history would be read out of range.
    ASSERT_EQ(form.History().size(), 1);
    EXPECT_EQ(form.History()[0].FileName, archive);
    EXPECT_TRUE(adminui::GridEmptyText(form.grdHistory).isEmpty());
    // The first column shows the backup time without seconds.
    EXPECT_EQ(form.grdHistory->model()->index(0, 0).data().toString(), QStringLiteral("15.01.2026 14:30"));
    EXPECT_TRUE(QFileInfo(archive).isFile());

    // The data changes after the backup.
    AddContractor(database, QStringLiteral("Dopisany po kopii"));
    // Proves that the data really differs now; otherwise the final comparison would pass even if
    // the restore did nothing.
    ASSERT_NE(CompanyRows(database), original);

    // "Odtwórz bazę" needs a file and the confirmation.
    EXPECT_FALSE(form.btnRestore->isEnabled());
    // Choosing a row copies its file name into the restore box. That is only half of what the
    // button needs, so it stays disabled until the box below is ticked.
    form.grdHistory->setCurrentIndex(form.grdHistory->model()->index(0, 1));
    EXPECT_EQ(form.edRestoreFile->text(), archive);
    EXPECT_FALSE(form.btnRestore->isEnabled());
    form.chkConfirmRestore->setChecked(true);
    EXPECT_TRUE(form.btnRestore->isEnabled());

    // Half an hour later, so that the safety copy gets a name of its own (150000 instead of
    // 143000) and sorts before the first backup.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(15, 0, 0)));
    // The release function runs inside the click, before the background part starts, which is why
    // the counter is already 1 without waiting.
    form.btnRestore->click();
    EXPECT_EQ(releases, 1) << "the program's connections are released first";
    EXPECT_TRUE(form.IsBusy());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusKind(), bskSuccess) << form.StatusText().toStdString();
    EXPECT_TRUE(form.Restored());
    EXPECT_FALSE(form.chkConfirmRestore->isChecked()) << "a second restore needs a new confirmation";
    EXPECT_FALSE(form.btnRestore->isEnabled());
    // The contractor added after the backup is gone again, so the file was replaced as a whole and
    // not merged.
    EXPECT_EQ(CompanyRows(database), original);

    // The safety copy of the replaced data is in the history, newest first.
    ASSERT_EQ(form.History().size(), 2);
    EXPECT_EQ(form.History()[0].FileName,
              QDir(folder).filePath(QStringLiteral("firma_20260115_150000_przed_odtworzeniem.zip")));
}

// A restore that passes the checks at the start can still fail while it runs. A shared lock held
// by a second lock object plays the other program; the restore must end in an error and leave the
// current data alone.
TEST_F(DbBackupFormTest, ARestoreWaitsUntilNoProgramHasTheDatabaseOpen)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 5);
    TfrmDbBackup form;
    form.LoadDatabase(SqliteParams(database));
    ASSERT_TRUE(WaitIdle(form));
    // The clock is not fixed in this test, so the archive name is taken from the history later
    // instead of being written out.
    form.btnBackup->click();
    ASSERT_TRUE(WaitIdle(form));
    ASSERT_EQ(form.History().size(), 1);
    // Makes the current data differ from the backup: a restore that went through in spite of the
    // lock would remove this row and fail the last comparison.
    AddContractor(database, QStringLiteral("Zostaje"));
    const QStringList current = CompanyRows(database);

    // Another program instance works with the database.
    TDbFileLock other;
    QString error;
    // The lock has to be held through the wait below, because the refusal is found during the
    // operation and not when it is started.
    ASSERT_TRUE(other.LockShared(database, error)) << error.toStdString();
    form.edRestoreFile->setText(form.History()[0].FileName);
    form.chkConfirmRestore->setChecked(true);
    // Returns true because file and confirmation are in order; the refusal arrives only as the
    // status after the wait.
    ASSERT_TRUE(form.StartRestore());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusKind(), bskError);
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie można podmienić pliku bazy - baza jest otwarta")))
        << form.StatusText().toStdString();
    EXPECT_FALSE(form.Restored());
    EXPECT_EQ(CompanyRows(database), current);
}

// Covers the checks made before any background work. One window serves all cases, so each case
// sets folder, file and confirmation anew and nothing carries over from the case before.
TEST_F(DbBackupFormTest, RefusalsBeforeAnOperationStarts)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 2);
    TfrmDbBackup form;
    form.LoadDatabase(SqliteParams(database));
    ASSERT_TRUE(WaitIdle(form));

    // One combination of inputs with the message expected for it.
    struct Case {
        QString Folder;
        QString RestoreFile;
        bool Confirm;
        // Chooses the call under test: true for StartRestore, false for StartBackup.
        bool Restore;
        QString Message;
    };
    // The cases also fix the order of the checks. With folder "Kopie", a file and the tick, a
    // restore still complains about the folder; with a good folder the missing file comes next,
    // and the missing tick last. A folder of two spaces is refused as not given, and "~/kopie" is
    // not expanded but refused as an incomplete path.
    const Case cases[] = {
        {QStringLiteral("  "), {}, false, false, QStringLiteral("Podaj katalog kopii.")},
        {QStringLiteral("Kopie"), {}, false, false,
         QStringLiteral("Katalog kopii „Kopie” nie jest pełną ścieżką katalogu tego komputera - podaj pełną ścieżkę, np. /srv/kopie.")},
        {QStringLiteral("~/kopie"), {}, false, false,
         QStringLiteral("Katalog kopii „~/kopie” nie jest pełną ścieżką katalogu tego komputera - podaj pełną ścieżkę, np. "
                        "/srv/kopie.")},
        {QStringLiteral("Kopie"), QStringLiteral("/tmp/x.zip"), true, true,
         QStringLiteral("Katalog kopii „Kopie” nie jest pełną ścieżką katalogu tego komputera - podaj pełną ścieżkę, np. /srv/kopie.")},
        {dir.Path(), QString(), true, true, QStringLiteral("Wybierz kopię z listy albo wpisz ścieżkę pliku kopii.")},
        {dir.Path(), QStringLiteral("/tmp/x.zip"), false, true,
         QStringLiteral("Zaznacz potwierdzenie - odtworzenie zastąpi bieżące dane.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        form.edBackupDirectory->setText(c.Folder);
        form.edRestoreFile->setText(c.RestoreFile);
        form.chkConfirmRestore->setChecked(c.Confirm);
        // A refused call returns false and leaves the window idle, so the message can be read at
        // once.
        EXPECT_FALSE(c.Restore ? form.StartRestore() : form.StartBackup());
        EXPECT_EQ(form.StatusText(), c.Message);
        EXPECT_EQ(form.StatusKind(), bskError);
        EXPECT_FALSE(form.IsBusy());
    }
}

// Two connections the window cannot work with: a kind without backup support, and SQL Server with
// no database chosen. Both are recognised during loading itself, so no background work starts and
// the test does not wait.
TEST_F(DbBackupFormTest, OtherKindsAndMissingDatabaseDisableEverythingButClose)
{
    struct Case {
        TDbConnectionParams Params;
        QString Message;
        QString Subtitle;
    };
    // No server is given here, so the subtitle shows "(nie wybrano)" in the server's place; in the
    // second set the database is empty and the same words stand in its place.
    TDbConnectionParams compact;
    compact.Provider = QStringLiteral("SQL Server Compact");
    compact.Database = QStringLiteral("/srv/firma.sdf");
    TDbConnectionParams noDatabase;
    noDatabase.Provider = QStringLiteral("SQL Server");
    noDatabase.Server = QStringLiteral("serwer");
    const Case cases[] = {
        {compact,
         QStringLiteral("Kopia i odtworzenie są dostępne tylko dla bazy SQL Server i SQLite (wybrano: SQL Server "
                        "Compact)."),
         QStringLiteral("Baza /srv/firma.sdf na serwerze (nie wybrano)")},
        {noDatabase, QStringLiteral("Wybierz bazę danych w połączeniu, aby wykonać kopię lub odtworzenie."),
         QStringLiteral("Baza (nie wybrano) na serwerze serwer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        // A new window for each case, so that the disabled controls follow from these parameters
        // alone.
        TfrmDbBackup form;
        form.LoadDatabase(c.Params);
        EXPECT_FALSE(form.IsBusy());
        EXPECT_EQ(form.StatusText(), c.Message);
        EXPECT_EQ(form.StatusKind(), bskError);
        EXPECT_EQ(form.SubtitleText(), c.Subtitle);
        // The element type is spelled out because the members are pointers to different widget
        // classes, from which a plain braced list could not deduce a common type.
        for (QWidget* w : std::initializer_list<QWidget*>{form.edBackupDirectory, form.btnBackup, form.btnRefresh,
                                                          form.grdHistory, form.edRestoreFile, form.chkConfirmRestore,
                                                          form.btnRestore})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(form.btnClose->isEnabled());
        // A direct call goes past the disabled button, so StartBackup has to refuse by itself; its
        // own message then replaces the one from loading.
        EXPECT_FALSE(form.StartBackup());
        EXPECT_EQ(form.StatusText(), QStringLiteral("Kopia jest dostępna tylko dla wybranej bazy SQL Server lub SQLite."));
    }
}

// While a backup runs, neither way of closing may take the window away. No wait stands between
// StartBackup and the attempts to close, since the operation must still count as running when they
// come.
TEST_F(DbBackupFormTest, TheWindowCannotBeClosedWhileAnOperationRuns)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 2);
    TfrmDbBackup form;
    form.LoadDatabase(SqliteParams(database));
    form.show();
    ASSERT_TRUE(WaitIdle(form));
    ASSERT_TRUE(form.StartBackup());
    // Escape, then the close box: both refused with the waiting message.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Trwa operacja na bazie danych - poczekaj na jej zakończenie."));
    EXPECT_EQ(form.StatusKind(), bskWarning);
    // close() returns false when the window ignores the close event, so the return value and the
    // visibility are both checked.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.StartBackup()) << "one operation at a time";
    ASSERT_TRUE(WaitIdle(form));
    // The same call that was refused above succeeds once the operation has ended.
    EXPECT_TRUE(form.close());
}

// Checks what the program does after the window, without a real database: the last argument takes
// the window's place and reports whether it restored. The restart follows from the release alone;
// the restore only decides which message is shown.
TEST_F(DbBackupFormTest, ExecuteForProgramRestartsWhenTheConnectionsWereReleased)
{
    TDbConnectionParams params = SqliteParams(QStringLiteral("/srv/firma.db"));
    struct Case {
        const char* Name;
        bool Release;   // what the program's release answers
        bool Restore;   // whether the window restored the database
        bool Restart;
        QString Info;   // the information after the window, empty: none
    };
    // In the middle case the data is unchanged, but the connections are already closed, so the
    // program must restart all the same. With the release refused nothing was closed: no message
    // and no restart.
    const Case cases[] = {
        {"restored", true, true, true,
         QStringLiteral("Odtworzono bazę danych z kopii. Program uruchomi się ponownie i połączy się z odtworzoną "
                        "bazą.")},
        {"released, not restored", true, false, true,
         QStringLiteral("Nie odtworzono bazy danych - połączenia z bazą zostały zamknięte. Program uruchomi się "
                        "ponownie i połączy się z bieżącą bazą.")},
        {"release refused", false, false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList infos;
        // Answers the information dialog in place of a user and collects its text.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            // A cast to a reference throws when another kind of dialog turns up, so a wrong window
            // cannot pass unnoticed.
            auto& app = dynamic_cast<TfrmAppDialog&>(dialog);
            EXPECT_EQ(app.Options().EffectiveTitle(), QStringLiteral("Kopia bazy danych"));
            infos << app.Options().Message;
            app.Answer(dbOk);
            return app.result();
        });
        int restarts = 0;
        const bool result = TfrmDbBackup::ExecuteForProgram(
            params, QStringLiteral("Admin"), [&] { return c.Release; }, [&] { ++restarts; },
            [&](const TDbConnectionParams& p, TDbReleaseDatabaseFunc release) {
                EXPECT_EQ(p, params);
                // Asks for the release as the window does when a restore begins; without consent
                // it cannot report a restored database.
                const bool released = release();
                return released && c.Restore;
            });
        EXPECT_EQ(result, c.Restart);
        EXPECT_EQ(restarts, c.Restart ? 1 : 0);
        // The whole list is compared, so a second dialog in a case would fail as well as a missing
        // one.
        EXPECT_EQ(infos, c.Info.isEmpty() ? QStringList() : QStringList{c.Info});
    }
    // The entry belongs to the "restored" case and carries the user name given as the second
    // argument.
    EXPECT_TRUE(LogText().contains(QStringLiteral("Użytkownik Admin odtworzył bazę danych z kopii.")));

    // Without a release operation nothing is released, so nothing restarts.
    TAppModalRunnerScope runner([](QDialog&) {
        // Here the runner is a trap: opening a dialog at all fails the test.
        ADD_FAILURE() << "no dialog expected";
        return int(mrOk);
    });
    EXPECT_FALSE(TfrmDbBackup::ExecuteForProgram(params, QStringLiteral("Admin"), {}, {},
                                                 [](const TDbConnectionParams&, TDbReleaseDatabaseFunc release) {
                                                     EXPECT_TRUE(release());
                                                     return false;
                                                 }));
}

// Declining to release the connections leaves the program as it was.
TEST_F(DbBackupFormTest, ARefusedReleaseCancelsTheRestoreInTheWindow)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 2);
    // Shows that the runner really ran; without it, a window that never opened would skip the
    // checks inside and the test would pass.
    bool checked = false;
    // No replacement for the window is passed this time, so the dialog that arrives is the real
    // backup window and the runner plays the user in it.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmDbBackup&>(dialog);
        form.show();
        EXPECT_TRUE(WaitIdle(form));
        form.btnBackup->click();
        EXPECT_TRUE(WaitIdle(form));
        form.grdHistory->setCurrentIndex(form.grdHistory->model()->index(0, 0));
        form.chkConfirmRestore->setChecked(true);
        // The release answers false within the click, so the window is idle again at once and the
        // warning can be read without waiting.
        form.btnRestore->click();
        EXPECT_FALSE(form.IsBusy());
        EXPECT_EQ(form.StatusText(), QStringLiteral("Odtworzenie anulowane - program nie zamknął połączeń z bazą."));
        EXPECT_EQ(form.StatusKind(), bskWarning);
        checked = true;
        // Closes the window, so that the runner can return a result as a modal run would.
        form.btnClose->click();
        return form.result();
    });
    int restarts = 0;
    EXPECT_FALSE(TfrmDbBackup::ExecuteForProgram(SqliteParams(database), QStringLiteral("Admin"), [] { return false; },
                                                 [&] { ++restarts; }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(restarts, 0);
}

// SQL Server on another computer: the server writes ".bak" files into its
// own folder; a network folder of this computer is one it cannot write to.
TEST_F(DbBackupFormTest, SqlServerBackupsGoToTheServersFolder)
{
    // Declared before the window and therefore destroyed after it, so the server outlives the
    // window that talks to it.
    TMemoryServer server;
    server.Add(QStringLiteral("Firma"));
    TDbConnectionParams params;
    params.Name = QStringLiteral("Biuro");
    params.Provider = QStringLiteral("SQL Server");
    params.Server = QStringLiteral("127.0.0.1");
    params.Port = 1;
    params.Database = QStringLiteral("Firma");
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0)));

    TfrmDbBackup form;
    form.LoadDatabase(params);
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Baza Firma na serwerze 127.0.0.1"));
    ASSERT_TRUE(WaitIdle(form));
    // With zip mode off the server writes the ".bak" file itself; the header, the hint and the
    // empty-list text below change their wording accordingly.
    EXPECT_FALSE(form.ZipMode().Active);
    EXPECT_EQ(form.edBackupDirectory->text(), QStringLiteral("/var/opt/mssql/backup"));
    EXPECT_EQ(form.grdHistory->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Plik kopii (na serwerze)"));
    EXPECT_TRUE(form.lblBackupHint->text().startsWith(QStringLiteral("Katalog na komputerze z SQL Server (serwer zapisuje plik kopii)")));
    EXPECT_EQ(adminui::GridEmptyText(form.grdHistory), QStringLiteral("Brak kopii tej bazy w historii serwera."));

    form.btnBackup->click();
    ASSERT_TRUE(WaitIdle(form));
    const QString bak = QStringLiteral("/var/opt/mssql/backup/Firma_20260115_143000.bak");
    EXPECT_EQ(form.StatusText(), QStringLiteral("Utworzono i sprawdzono kopię: ") + bak);
    // Asks the server's side too: the one file it wrote is the one the window reports.
    EXPECT_EQ(server.BackupFiles(), QStringList{bak});
    ASSERT_EQ(form.History().size(), 1);
    EXPECT_EQ(form.History()[0].FileName, bak);
    EXPECT_EQ(form.grdHistory->model()->index(0, 2).data().toString(), QStringLiteral("5,0 MB"));

    // A network path passes the checks at the start, so StartBackup returns true. The failure
    // comes from the server, and the status joins its own error text with an explanation naming
    // the folder and the server.
    form.edBackupDirectory->setText(QStringLiteral("//nas/kopie"));
    ASSERT_TRUE(form.StartBackup());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusKind(), bskError);
    EXPECT_TRUE(form.StatusText().endsWith(
        TDbAutoBackup::NetworkDirectoryMessage(QStringLiteral("//nas/kopie"), QStringLiteral("SERWER-SQL"))))
        << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().contains(QStringLiteral("Access is denied"))) << form.StatusText().toStdString();

    // A restore of a server file names the server in its refusal.
    form.edRestoreFile->clear();
    // The network folder is still in the box, yet the complaint is about the missing file.
    EXPECT_FALSE(form.StartRestore());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Wybierz kopię z listy albo wpisz ścieżkę pliku kopii na serwerze."));
}

// The unit is chosen from the byte count before rounding. 1048575 bytes is one short of a megabyte
// and gives "1024 KB", not "1,0 MB"; 1073741823 gives "1024,0 MB" in the same way. Kilobytes are
// whole, larger units have one decimal after a comma: 1572864 / 1048576 = 1.5. The 2147483648 case
// no longer fits a signed 32-bit number.
TEST_F(DbBackupFormTest, BackupSizes)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 KB"},          {524288, "512 KB"},         {1048575, "1024 KB"},      {1048576, "1,0 MB"},
        {1572864, "1,5 MB"},  {1073741823, "1024,0 MB"},  {1073741824, "1,0 GB"},    {2147483648LL, "2,0 GB"},
        {1181116006, "1,1 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(TfrmDbBackup::FormatBackupSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(DbBackupFormTest, Snapshot)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("Vendaro.db"));
    MakeCompanyDatabase(database, 200);
    TfrmDbBackup form;
    form.LoadDatabase(SqliteParams(database));
    form.show();
    ASSERT_TRUE(WaitIdle(form));
    // Three different times give three different file names and so three rows in the picture. Each
    // backup must finish before the next, as the window runs one operation at a time.
    for (const QDateTime& at : {QDateTime(QDate(2026, 1, 12), QTime(16, 5, 0)),
                                QDateTime(QDate(2026, 1, 13), QTime(17, 40, 12)),
                                QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0))}) {
        Clock::SetFixed(at);
        ASSERT_TRUE(form.StartBackup());
        ASSERT_TRUE(WaitIdle(form));
    }
    // With the newest copy first, row 1 is the one of 13 January.
    form.grdHistory->setCurrentIndex(form.grdHistory->model()->index(1, 0));
    // Lets the pending events of the selection run before the picture is taken.
    QApplication::processEvents();
    SaveSnapshot(&form, QStringLiteral("backup-window"));
}

} // namespace

// The restore box keeps a file name apart from the list, so a backup into another folder could
// leave it naming a copy that is no longer shown. The rule checked here is that the box is empty
// or names a listed copy.
TEST_F(DbBackupFormTest, TheRestoreFileNeverPointsAtACopyTheListNoLongerShows)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 5);
    TfrmDbBackup form;
    form.LoadDatabase(SqliteParams(database));
    form.show();
    ASSERT_TRUE(WaitIdle(form));
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0)));
    form.btnBackup->click();
    ASSERT_TRUE(WaitIdle(form));
    ASSERT_EQ(form.History().size(), 1);
    form.grdHistory->setCurrentIndex(form.grdHistory->model()->index(0, 1));
    const QString first = form.History()[0].FileName;
    ASSERT_EQ(form.edRestoreFile->text(), first);

    // A copy into another folder: the list shows that folder's copies only.
    form.edBackupDirectory->setText(dir.File(QStringLiteral("Inne")));
    // The next day, so that the second archive also differs from the first by name and not only by
    // folder.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 16), QTime(9, 0, 0)));
    form.btnBackup->click();
    ASSERT_TRUE(WaitIdle(form));
    QStringList listed;
    for (const TDbBackupInfo& info : form.History())
        listed << info.FileName;
    // A precondition: only when the first copy has left the list do the checks below say anything.
    ASSERT_FALSE(listed.contains(first)) << form.StatusText().toStdString();
    EXPECT_NE(form.edRestoreFile->text(), first);
    // Both outcomes are accepted, an empty box or one that follows a copy now in the list.
    EXPECT_TRUE(form.edRestoreFile->text().isEmpty() || listed.contains(form.edRestoreFile->text()));
}
