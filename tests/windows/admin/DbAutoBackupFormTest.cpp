/*
 * Runs the automatic backup from the outside: at close, as a close option, as a reminder at start,
 * and directly through its window. Each test works on a real SQLite database in a temporary folder
 * with the clock fixed, so names and dates of copies are known beforehand. TBackupWindowRun takes
 * the place of the modal loop: it shows the backup window, waits for the worker, records what the
 * window said and answers message dialogs. The results are then checked in that record, in the
 * backup folder and in the log.
 */
#include "AdminWindowTestSupport.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "core/admin/DbAutoBackup.h"
#include "core/db/ProgramParameters.h"
#include "platform/db/DbConnection.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/admin/DbAutoBackupForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace vendaro;
using namespace vendaro::test;
using namespace vendaro::test::adminwin;

namespace {

// Every copy made at this time is named firma_20260115_143000_auto.zip, which the tests below
// expect literally.
const QDateTime kNow(QDate(2026, 1, 15), QTime(14, 30, 0));

// A company database with its program parameters, the automatic backup set
// up as the test needs, and its backup folder "Kopie" beside it.
class DbAutoBackupFormTest : public TAdminWindowTest {
protected:
    void SetUp() override
    {
        TAdminWindowTest::SetUp();
        Clock::SetFixed(kNow);
        // Has to come after the base SetUp, which sets the delay to 1500 ms; the short value keeps
        // the tests quick.
        TfrmDbAutoBackup::CloseDelayMs = 10;
        FDatabase = FDir.File(QStringLiteral("firma.db"));
        MakeCompanyDatabase(FDatabase, 20);
        // The parameters table must be in the database before TProgramParameters reads or saves
        // anything through the connection opened next.
        PrepareProgramParameters(FDatabase);
        FConnection.OpenSQLite(FDatabase, false);
        FParameters = std::make_unique<TProgramParameters>(&FConnection);
        FFolder = FDir.File(QStringLiteral("Kopie"));
        QDir().mkpath(FFolder);
    }
    void TearDown() override
    {
        // The parameters work through a pointer to the connection, so they go before it is closed.
        FParameters.reset();
        FConnection.Close();
        TAdminWindowTest::TearDown();
    }
    void Configure(bool enabled, TDbBackupFrequency frequency, int keep, int reminderDays)
    {
        // Starting from the defaults leaves the settings that are not passed in, such as the
        // target folder, at their usual values.
        TDbAutoBackupSettings s = TDbAutoBackup::DefaultSettings();
        s.Enabled = enabled;
        s.Frequency = frequency;
        s.KeepCount = keep;
        s.ReminderDays = reminderDays;
        TDbAutoBackup::SaveSettings(*FParameters, s);
    }
    // An archive with the name the backups give, made at `at`.
    QString Archive(const QDateTime& at, const QString& suffix = {})
    {
        // With the suffix "auto" a name looks like firma_20260110_170000_auto.zip and counts as an
        // automatic copy; without it the file counts as a manual one.
        QString name = QStringLiteral("firma_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss"));
        if (!suffix.isEmpty())
            name += u'_' + suffix;
        const QString path = QDir(FFolder).filePath(name + QStringLiteral(".zip"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Two bytes are enough, because the age of a copy is taken from its name: the file is
        // written now, yet the reminder test reads 5 January from it.
        f.write("PK");
        return path;
    }
    // Sorted by name, which is also the order of time, since the date follows the same prefix in
    // every name.
    QStringList Files() const { return QDir(FFolder).entryList(QDir::Files, QDir::Name); }
    TDbConnectionParams Params() const { return SqliteParams(FDatabase); }

    // Declared first and therefore destroyed last, so the folder outlives the connection to the
    // database in it.
    TTempDir FDir;
    QString FDatabase;
    QString FFolder;
    TDbConnection FConnection;
    std::unique_ptr<TProgramParameters> FParameters;
};

// Shows the backup window as the program does and lets it run to its end.
struct TBackupWindowRun {
    // Counts the backup windows over all calls, while the fields after it describe only the latest
    // one.
    int Shown = 0;
    QString Status;
    TAutoBackupStatusKind Kind = abkInfo;
    QString Info;
    bool ClosedItself = false;
    // An optional hook that a test sets to look at the window while the copy is running.
    std::function<void(TfrmDbAutoBackup&)> WhileBusy;
    // By default a message dialog is a failure of the test. It is still answered with No, so that
    // the code which opened it can go on.
    std::function<int(TfrmAppDialog&)> Dialog = [](TfrmAppDialog& d) {
        ADD_FAILURE() << "unexpected dialog: " << d.Options().Message.toStdString();
        d.Answer(dbNo);
        return d.result();
    };

    int operator()(QDialog& dialog)
    {
        // Message dialogs and the backup window come through the same runner. A dialog of any
        // third kind makes the reference cast below throw.
        if (auto* app = dynamic_cast<TfrmAppDialog*>(&dialog))
            return Dialog(*app);
        auto& form = dynamic_cast<TfrmDbAutoBackup&>(dialog);
        ++Shown;
        // These lines replace exec(): the window is made modal, its old result is cleared and it
        // is shown, which also starts the copy.
        form.setWindowModality(Qt::ApplicationModal);
        form.setResult(mrNone);
        form.show();
        EXPECT_TRUE(form.IsBusy()) << "showing starts the copy";
        // Called before events are processed again, so the window is still seen in its busy state.
        if (WhileBusy)
            WhileBusy(form);
        EXPECT_TRUE(WaitFor([&] { return form.IsFinished(); }));
        Status = form.StatusText();
        Kind = form.StatusKind();
        Info = form.InfoText();
        // After a success the window gets up to 5 seconds to close by itself. After a failure 200
        // ms are enough to see that it stays open.
        ClosedItself = WaitFor([&] { return !form.isVisible(); }, form.BackupResult().Success ? 5000 : 200);
        // Closes the window for the user, so that no window is left on screen when the caller gets
        // its result.
        if (!ClosedItself)
            form.btnClose->click();
        return form.result();
    }
};

QString LogText()
{
    QFile file(LogFileName());
    // A log that cannot be opened reads as empty, so a check for a line in it simply fails.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A copy due at close runs, keeps the newest automatic copies and deletes
// the older ones; manual copies stay.
TEST_F(DbAutoBackupFormTest, ADueCopyRunsAtCloseWithRetention)
{
    // With two copies to keep, the new one and that of 14 January remain. The three older
    // automatic files plus the new one make 4, and 4 - 2 = 2 are deleted.
    Configure(true, bfEveryClose, 2, 7);
    const QString manual = Archive(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    const QString oldest = Archive(QDateTime(QDate(2026, 1, 10), QTime(17, 0)), QStringLiteral("auto"));
    const QString older = Archive(QDateTime(QDate(2026, 1, 12), QTime(17, 0)), QStringLiteral("auto"));
    const QString newest = Archive(QDateTime(QDate(2026, 1, 14), QTime(17, 0)), QStringLiteral("auto"));

    TBackupWindowRun run;
    run.WhileBusy = [this](TfrmDbAutoBackup& form) {
        EXPECT_TRUE(form.pbProgress->isVisible());
        // The user has no way to close the window until the copy has ended.
        EXPECT_FALSE(form.btnClose->isEnabled());
        EXPECT_EQ(form.InfoText(), QStringLiteral("Trwa kopia bazy danych. Nie wyłączaj komputera - po zakończeniu okno "
                                                  "zamknie się samo."));
        EXPECT_EQ(form.SubtitleText(), QStringLiteral("Baza ") + FDatabase);
        // Escape and the close box wait for the end.
        form.reject();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.StatusText(), QStringLiteral("Trwa kopia bazy danych - poczekaj na jej zakończenie."));
        EXPECT_EQ(form.StatusKind(), abkWarning);
        // Returns false because the window refuses the close event while it is busy.
        EXPECT_FALSE(form.close());
    };
    // Passed by reference, so the results land in this object and not in a copy held by the
    // runner.
    TAppModalRunnerScope runner(std::ref(run));
    EXPECT_TRUE(TDbAutoBackupUI::RunIfDue(Params(), FParameters.get(), true));
    EXPECT_EQ(run.Shown, 1);
    const QString made = QDir(FFolder).filePath(QStringLiteral("firma_20260115_143000_auto.zip"));
    EXPECT_EQ(run.Status, QStringLiteral("Wykonano kopię bazy danych: ") + made
                              + QStringLiteral(". Usunięto najstarsze kopie automatyczne: 2."));
    EXPECT_EQ(run.Kind, abkSuccess);
    EXPECT_EQ(run.Info, QStringLiteral("Kopia bazy danych zakończona."));
    EXPECT_TRUE(run.ClosedItself) << "a clean success closes the window by itself";
    // The manual copy of 1 January is the oldest file of all and still stays, because retention
    // counts only the automatic ones.
    EXPECT_EQ(Files(), (QStringList{QFileInfo(manual).fileName(), QFileInfo(newest).fileName(),
                                    QFileInfo(made).fileName()}));
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Wykonano kopię bazy danych: ") + made
                                   + QStringLiteral(". Usunięto najstarsze kopie automatyczne: 2.")));

    // Now a copy of today exists: a daily copy is not due, nothing is shown.
    Configure(true, bfDaily, 2, 7);
    // The same call as before, refused now only because of the frequency.
    EXPECT_FALSE(TDbAutoBackupUI::RunIfDue(Params(), FParameters.get(), true));
    EXPECT_EQ(run.Shown, 1);
}

TEST_F(DbAutoBackupFormTest, NoCopyWithoutAnAdministratorOrForOtherKinds)
{
    // A copy is due at every close with these settings, so each refusal below comes from the one
    // condition that was changed.
    Configure(true, bfEveryClose, 2, 7);
    TBackupWindowRun run;
    TAppModalRunnerScope runner(std::ref(run));
    // The last argument tells whether the user is an administrator.
    EXPECT_FALSE(TDbAutoBackupUI::RunIfDue(Params(), FParameters.get(), false));
    TDbConnectionParams compact = Params();
    compact.Provider = QStringLiteral("SQL Server Compact");
    EXPECT_FALSE(TDbAutoBackupUI::RunIfDue(compact, FParameters.get(), true));
    EXPECT_FALSE(TDbAutoBackupUI::RemindIfDue(compact, FParameters.get()));
    // Missing parameters are a case to be answered with no, not an error.
    EXPECT_FALSE(TDbAutoBackupUI::RunIfDue(Params(), nullptr, true));
    QString caption;
    TAppExitCloseAction action;
    // The callback supplies the connection and the parameters at the moment the option is asked
    // for, and its result tells whether a database is open.
    const TAppExitCloseOption option = TDbAutoBackupUI::CloseOption([&](TDbConnectionParams& p, TProgramParameters*& pp) {
        p = compact;
        pp = FParameters.get();
        return true;
    });
    EXPECT_FALSE(option(caption, action));
    // A refused option must leave the action empty, so that the caller has nothing to run.
    EXPECT_FALSE(action);
    EXPECT_EQ(run.Shown, 0);
}

// The close option is offered when the automatic copy has nothing to do at
// this close; when a copy is due, the close makes it anyway and no option shows.
TEST_F(DbAutoBackupFormTest, CloseOptionOnlyWhenNoCopyIsDue)
{
    const TAppExitCloseOption option = TDbAutoBackupUI::CloseOption([&](TDbConnectionParams& p, TProgramParameters*& pp) {
        p = Params();
        pp = FParameters.get();
        return true;
    });
    QString caption;
    TAppExitCloseAction action;

    Configure(true, bfEveryClose, 0, 7);
    EXPECT_FALSE(option(caption, action)) << "a due copy runs at close anyway";
    // The caption is filled in even when the option is refused, so the return value alone decides
    // whether it is offered.
    EXPECT_EQ(caption, QStringLiteral("Utwórz kopię bazy i zamknij"));

    // With the automatic copy switched off nothing is due at close, which is exactly when the
    // option makes sense.
    Configure(false, bfEveryClose, 0, 7);
    ASSERT_TRUE(option(caption, action));
    EXPECT_EQ(caption, QStringLiteral("Utwórz kopię bazy i zamknij"));
    ASSERT_TRUE(action);
    TBackupWindowRun run;
    TAppModalRunnerScope runner(std::ref(run));
    // The chosen action makes the copy although Enabled is false: the user asked for it.
    EXPECT_TRUE(action()) << "a copy made: the program closes";
    EXPECT_EQ(run.Shown, 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(FFolder).filePath(QStringLiteral("firma_20260115_143000_auto.zip"))));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Wykonano kopię bazy danych: ")));

    // Without an open database there is no option.
    const TAppExitCloseOption none =
        TDbAutoBackupUI::CloseOption([](TDbConnectionParams&, TProgramParameters*&) { return false; });
    EXPECT_FALSE(none(caption, action));
    // An empty callback counts as no open database.
    EXPECT_FALSE(TDbAutoBackupUI::CloseOption({})(caption, action));
}

// A failed copy at close leaves the choice to the user.
TEST_F(DbAutoBackupFormTest, AFailedCopyAtCloseAsksWhetherToCloseAnyway)
{
    Configure(false, bfEveryClose, 0, 7);
    // The source file does not exist, so the copy itself fails, while the parameters still come
    // from the good database.
    TDbConnectionParams missing = SqliteParams(FDir.File(QStringLiteral("nie-ma.db")));
    QString asked;
    bool closeAnyway = false;
    TBackupWindowRun run;
    run.Dialog = [&](TfrmAppDialog& d) {
        asked = d.Options().Message;
        EXPECT_EQ(d.Options().EffectiveTitle(), QStringLiteral("Kopia bazy danych"));
        EXPECT_EQ(d.ButtonControl(dbYes)->text(), QStringLiteral("Zamknij bez kopii"));
        // No is the default button, so pressing Enter by habit keeps the program open.
        EXPECT_TRUE(d.ButtonControl(dbNo)->isDefault());
        d.Answer(closeAnyway ? dbYes : dbNo);
        return d.result();
    };
    TAppModalRunnerScope runner(std::ref(run));
    // False tells the caller to stay open, as the user declined to close without a copy.
    EXPECT_FALSE(TDbAutoBackupUI::RunAtClose(missing, FParameters.get()));
    EXPECT_EQ(run.Kind, abkError);
    EXPECT_FALSE(run.ClosedItself) << "a failure stays on screen until the user closes it";
    EXPECT_EQ(run.Info, QStringLiteral("Nie wykonano kopii bazy danych. Sprawdź komunikat poniżej i ustawienia kopii w "
                                       "parametrach programu."));
    // The question repeats the failure shown in the window, so the reason is in view when the user
    // decides.
    EXPECT_EQ(asked, run.Status + QStringLiteral("\n\nZamknąć program bez kopii bazy?"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Kopia bazy danych przy zamykaniu programu nieudana: ") + run.Status));
    // The dialog lambda captured this variable by reference, so the second run answers Yes and the
    // close may go ahead.
    closeAnyway = true;
    EXPECT_TRUE(TDbAutoBackupUI::RunAtClose(missing, FParameters.get()));
}

// The reminder at start, with the clock set: shown after ReminderDays
// without a copy, whatever Enabled says.
TEST_F(DbAutoBackupFormTest, TheAdministratorIsRemindedOfAnOldCopy)
{
    Configure(false, bfDaily, 14, 7);
    // Exactly 10 days before the fixed clock, which is past the limit of 7 set above.
    Archive(QDateTime(QDate(2026, 1, 5), QTime(14, 30)), QStringLiteral("auto"));
    QString message;
    TBackupWindowRun run;
    TAppDialogButton answer = dbNo;
    run.Dialog = [&](TfrmAppDialog& d) {
        message = d.Options().Message;
        EXPECT_EQ(d.Options().Kind, dkWarning);
        EXPECT_EQ(d.Options().EffectiveTitle(), QStringLiteral("Kopia bazy danych"));
        EXPECT_EQ(d.ButtonControl(dbYes)->text(), QStringLiteral("Wykonaj kopię teraz"));
        EXPECT_EQ(d.ButtonControl(dbNo)->text(), QStringLiteral("Później"));
        EXPECT_TRUE(d.ButtonControl(dbYes)->isDefault());
        d.Answer(answer);
        return d.result();
    };
    TAppModalRunnerScope runner(std::ref(run));

    // True means that the reminder was shown, not that a copy was made: the answer here is to do
    // it later.
    EXPECT_TRUE(TDbAutoBackupUI::RemindIfDue(Params(), FParameters.get()));
    EXPECT_EQ(message, QStringLiteral("Ostatnia kopia bazy danych: 2026-01-05 14:30 (10 dni temu).\n\nRegularna kopia "
                                      "chroni dane przed utratą (awaria dysku, błąd, wirus). Czy wykonać kopię teraz?"));
    // Putting the copy off must not open the backup window.
    EXPECT_EQ(run.Shown, 0);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Przypomnienie o kopii bazy danych - kopia odłożona.")));

    answer = dbYes;
    // The same old copy brings the reminder back, and this time Yes leads straight to the backup
    // window.
    EXPECT_TRUE(TDbAutoBackupUI::RemindIfDue(Params(), FParameters.get()));
    EXPECT_EQ(run.Shown, 1);
    EXPECT_EQ(run.Kind, abkSuccess);
    EXPECT_TRUE(QFileInfo::exists(QDir(FFolder).filePath(QStringLiteral("firma_20260115_143000_auto.zip"))));

    // With today's copy there is nothing to remind of.
    message.clear();
    EXPECT_FALSE(TDbAutoBackupUI::RemindIfDue(Params(), FParameters.get()));
    EXPECT_TRUE(message.isEmpty());

    // Seven days after the last copy the reminder is back; 0 days turns it off.
    Clock::SetFixed(kNow.addDays(7));
    answer = dbNo;
    // The clock now stands at 22 January 14:30, exactly 7 days after the new copy, so the limit
    // itself already counts as too old.
    EXPECT_TRUE(TDbAutoBackupUI::RemindIfDue(Params(), FParameters.get()));
    Configure(false, bfDaily, 14, 0);
    message.clear();
    EXPECT_FALSE(TDbAutoBackupUI::RemindIfDue(Params(), FParameters.get()));
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(DbAutoBackupFormTest, NoCopyYetIsReportedAsSuch)
{
    // No archive is put into the folder, so there is no last copy to measure from.
    Configure(true, bfWeekly, 14, 7);
    TDbAutoBackupSettings settings;
    bool due = false;
    ASSERT_TRUE(TDbAutoBackupUI::CheckDue(Params(), FParameters.get(), settings, due));
    EXPECT_TRUE(due) << "no copy known: due";
    // The settings come back through the parameter even though the question was only whether a
    // copy is due.
    EXPECT_EQ(settings.Frequency, bfWeekly);
    QString message;
    TBackupWindowRun run;
    run.Dialog = [&](TfrmAppDialog& d) {
        message = d.Options().Message;
        d.Answer(dbNo);
        return d.result();
    };
    TAppModalRunnerScope runner(std::ref(run));
    EXPECT_TRUE(TDbAutoBackupUI::RemindIfDue(Params(), FParameters.get()));
    // Without a last copy the message opens with another sentence, as there is no date or number
    // of days to give.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych.\n\n")));

    // Settings that cannot be read: no copy, no reminder, a log line.
    TDbConnection empty;
    // A new database without the parameters table, which makes reading the settings fail.
    empty.OpenSQLite(FDir.File(QStringLiteral("pusta.db")));
    TProgramParameters broken(&empty);
    EXPECT_FALSE(TDbAutoBackupUI::CheckDue(Params(), &broken, settings, due));
    // The variable was true from the first check, so the failed read has to reset it; the settings
    // come back as not enabled too.
    EXPECT_FALSE(due);
    EXPECT_FALSE(settings.Enabled);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Automatyczna kopia bazy danych: nie można odczytać ustawień: ")));
}

TEST_F(DbAutoBackupFormTest, ExecuteShowsTheCopyAndItsResult)
{
    TBackupWindowRun run;
    TAppModalRunnerScope runner(std::ref(run));
    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    // Called directly, without asking first whether a copy is due. The result returned to the
    // caller must match what the window showed.
    const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(Params(), settings);
    EXPECT_TRUE(result.Success) << result.Message.toStdString();
    // Nothing in this test names the folder: the default settings lead to "Kopie" beside the
    // database.
    EXPECT_EQ(result.FileName, QDir(FFolder).filePath(QStringLiteral("firma_20260115_143000_auto.zip")));
    EXPECT_EQ(run.Status, result.Message);
    EXPECT_TRUE(run.ClosedItself);
}

TEST_F(DbAutoBackupFormTest, Snapshot)
{
    TfrmDbAutoBackup form;
    // The window must know its database before it is shown, because showing it starts the copy. It
    // is opened directly here, without a modal runner.
    form.Prepare(Params(), TDbAutoBackup::DefaultSettings());
    form.show();
    // Waits for the end so that the picture shows the finished state and not some random moment of
    // the progress.
    ASSERT_TRUE(WaitFor([&] { return form.IsFinished(); }));
    SaveSnapshot(&form, QStringLiteral("auto-backup-window"));
}

} // namespace
