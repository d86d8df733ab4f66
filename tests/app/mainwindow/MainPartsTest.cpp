/*
 * Tests the registries the main window is built from, using a fake host in place of the real
 * window: reminders, notices, status texts, timer jobs and module hooks. Each test registers small
 * lambdas, triggers the registry, then compares two traces: what the registry returns or exposes,
 * and what the lambdas recorded. A recurring theme is isolation, where a callback that throws is
 * written to the log and its neighbours still run. Those checks read the end of the real log file.
 * Refused registrations are expected to throw EArgumentError.
 */
#include "MainTestSupport.h"

#include "base/Exceptions.h"
#include "core/Logger.h"
#include "ui/main/MainRegistry.h"

#include <QCoreApplication>
#include <QFile>

namespace vendaro::test {

namespace {

// Returns the last 2000 characters of the log, so a check looks at recent entries and not at the
// whole history. A file that cannot be opened gives an empty string, which makes the calling
// contains() check fail instead of crashing.
QString LogTail()
{
    QFile file(LogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).right(2000);
}

// Starts each test with user 3, who may view and add under INVOICES and has no other right, and
// with company 7 open. Tests change Host directly to close one gate at a time.
class TMainPartsTest : public TMainTest {
protected:
    void SetUp() override
    {
        TMainTest::SetUp();
        Host.User = MakeUser(3, QStringLiteral("ola"), {{QStringLiteral("INVOICES"), {upView, upAdd}}});
        Host.Company = MakeCompany(7, QStringLiteral("Beta"));
    }

    // Builds a reminder without setting any gate, whose Run notes its name in Ran. The lambda
    // holds the fixture pointer, so a series must not outlive the test that filled it.
    TMainReminder Reminder(const QString& slot, const QString& name)
    {
        TMainReminder reminder;
        reminder.Slot = slot;
        reminder.Name = name;
        reminder.Run = [this, name](TMainHost&) { Ran.append(name); };
        return reminder;
    }

    TFakeHost Host;
    // Names of the reminders whose callback really ran, in running order. It is kept apart from
    // the list Run returns, because the two differ when a callback throws.
    QStringList Ran;
};

} // namespace

// Slots are added out of order on purpose. The slot decides the position and the moments at which
// a reminder runs, while two reminders in one slot keep their registration order, as ksef and
// ksef2 show.
TEST_F(TMainPartsTest, ReminderSeriesKeepsItsOrderWhateverTheRegistration)
{
    TMainReminderSeries series;
    series.Add(Reminder(QStringLiteral("FiscalObligation"), QStringLiteral("fiscal")));
    series.Add(Reminder(QStringLiteral("Leave"), QStringLiteral("leave")));
    series.Add(Reminder(QStringLiteral("Ksef"), QStringLiteral("ksef")));
    series.Add(Reminder(QStringLiteral("PendingDrafts"), QStringLiteral("drafts")));
    series.Add(Reminder(QStringLiteral("RecurringInvoices"), QStringLiteral("recurring")));
    series.Add(Reminder(QStringLiteral("Ksef"), QStringLiteral("ksef2")));

    struct TCase {
        TMainReminderMoment Moment;
        QStringList Expected;
    };
    // The first show runs everything, a company change leaves out the drafts, and a user switch
    // keeps just the leave reminder.
    const QList<TCase> cases{
        {rmFirstShow, {"drafts", "ksef", "ksef2", "leave", "recurring", "fiscal"}},
        {rmCompanyChanged, {"ksef", "ksef2", "leave", "recurring", "fiscal"}},
        {rmUserSwitched, {"leave"}},
    };
    for (const TCase& c : cases) {
        // The same reminders run again for each case, so names from the previous moment would
        // otherwise pile up.
        Ran.clear();
        EXPECT_EQ(series.Run(Host, c.Moment), c.Expected);
        EXPECT_EQ(Ran, c.Expected);
    }
    // A slot name outside the known set is refused, since it would have no place in the order.
    EXPECT_THROW(series.Add(Reminder(QStringLiteral("Nowe"), QStringLiteral("x"))), EArgumentError);
    TMainReminder empty = Reminder(QStringLiteral("Ksef"), QStringLiteral("x"));
    // The Ksef slot already accepted two entries above, so the missing callback is what causes
    // this refusal.
    empty.Run = nullptr;
    EXPECT_THROW(series.Add(empty), EArgumentError);
}

// Both reminders need a company and a right. The steps remove one condition at a time, so each
// empty result points to a single gate.
TEST_F(TMainPartsTest, ReminderGateNeedsCompanyUserAndRight)
{
    TMainReminder recurring = Reminder(QStringLiteral("RecurringInvoices"), QStringLiteral("recurring"));
    recurring.NeedsCompany = true;
    recurring.FunctionCode = QStringLiteral("INVOICES");
    recurring.Level = upAdd;
    TMainReminder payments = Reminder(QStringLiteral("PaymentReminders"), QStringLiteral("payments"));
    payments.NeedsCompany = true;
    payments.FunctionCode = QStringLiteral("SETTLEMENTS");
    TMainReminderSeries series;
    series.Add(recurring);
    series.Add(payments);

    // The user holds upAdd for INVOICES but nothing for SETTLEMENTS, so one of the two passes.
    EXPECT_EQ(series.Run(Host, rmFirstShow), QStringList{QStringLiteral("recurring")});
    // Replacing the rights with upView alone drops below the upAdd level that the recurring
    // reminder asks for.
    Host.User.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView});
    EXPECT_TRUE(series.Run(Host, rmFirstShow).isEmpty());
    Host.User = MakeAdmin();
    EXPECT_EQ(series.Run(Host, rmFirstShow).size(), 2);
    Host.Company.Id = 0;
    EXPECT_TRUE(series.Run(Host, rmFirstShow).isEmpty());
    // The company is restored first, so the next empty result comes from the lost connection
    // alone.
    Host.Company.Id = 7;
    Host.Connected = false;
    EXPECT_TRUE(series.Run(Host, rmFirstShow).isEmpty());
}

TEST_F(TMainPartsTest, AFailingReminderIsLoggedAndTheSeriesGoesOn)
{
    TMainReminderSeries series;
    TMainReminder failing = Reminder(QStringLiteral("PaymentReminders"), QStringLiteral("payments"));
    failing.LogPrefix = QStringLiteral("Przypomnienia o płatnościach: ");
    // This replaces the recording lambda, so the failing reminder never adds itself to Ran.
    failing.Run = [](TMainHost&) { throw Exception(QStringLiteral("tabela niedostępna")); };
    series.Add(failing);
    series.Add(Reminder(QStringLiteral("FiscalObligation"), QStringLiteral("fiscal")));
    TDialogRecorder dialogs;
    // Run reports the reminders it started, including the one that threw, whereas Ran holds just
    // the one that finished.
    EXPECT_EQ(series.Run(Host, rmFirstShow), (QStringList{"payments", "fiscal"}));
    EXPECT_EQ(Ran, QStringList{QStringLiteral("fiscal")});
    EXPECT_TRUE(dialogs.Shown.isEmpty());
    EXPECT_TRUE(LogTail().contains(QStringLiteral("Przypomnienia o płatnościach: tabela niedostępna")));
}

// Add returns true when a text joins the queue and false for an empty text or one already waiting.
// The dialog appears from the event loop, which lets notices raised during one piece of work share
// it.
TEST_F(TMainPartsTest, EqualNoticesWaitingAreShownOnceInOneDialog)
{
    TDialogRecorder dialogs;
    TMainNoticeQueue queue(QStringLiteral("Obowiązek kasy"));
    EXPECT_TRUE(queue.Add(QStringLiteral("Pierwsza uwaga.")));
    EXPECT_FALSE(queue.Add(QStringLiteral("Pierwsza uwaga.")));
    EXPECT_FALSE(queue.Add(QString()));
    EXPECT_TRUE(queue.Add(QStringLiteral("Druga uwaga.")));
    EXPECT_EQ(queue.Pending(), 2);
    EXPECT_TRUE(dialogs.Shown.isEmpty()); // not before the current work returns
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Kind, dkWarning);
    EXPECT_EQ(dialogs.Shown[0].Title, QStringLiteral("Obowiązek kasy"));
    // Waiting texts are joined in the order they were added, with a blank line between them.
    EXPECT_EQ(dialogs.Shown[0].Message, QStringLiteral("Pierwsza uwaga.\r\n\r\nDruga uwaga."));
    EXPECT_EQ(queue.Pending(), 0);
    EXPECT_TRUE(queue.Waiting().isEmpty());
    // The text may come again once shown.
    EXPECT_TRUE(queue.Add(QStringLiteral("Pierwsza uwaga.")));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.Shown.size(), 2);
}

// Texts come out in a fixed slot order, not in registration order: Leave is added first yet ends
// up last. Each slot also names the moment at which its reader is called.
TEST_F(TMainPartsTest, StatusTextsFollowTheirPlacesAndFailQuietly)
{
    TMainStatusTexts status;
    status.Add({QStringLiteral("Leave"), srViewRefresh, [](TMainHost&) { return QStringLiteral("wnioski urlopowe: 2"); },
                QStringLiteral("wniosków urlopowych")});
    status.Add({QStringLiteral("Ksef"), srSession, [](TMainHost&) { return QStringLiteral("KSeF: token wygasa"); },
                QStringLiteral("stanu KSeF")});
    status.Add({QStringLiteral("VatUe"), srSession,
                [](TMainHost&) -> QString { throw Exception(QStringLiteral("brak tabeli")); },
                QStringLiteral("przypomnienia VAT-UE")});
    // A manual slot may have no reader, because its text arrives through SetText.
    status.Add({QStringLiteral("Upo"), srManual, nullptr, QString()});
    // Unlike reminders, a status slot takes one entry, so a second Ksef is refused, and so is the
    // unknown slot after it.
    EXPECT_THROW(status.Add({QStringLiteral("Ksef"), srSession, [](TMainHost&) { return QString(); }, QString()}),
                 EArgumentError);
    EXPECT_THROW(status.Add({QStringLiteral("Inne"), srSession, [](TMainHost&) { return QString(); }, QString()}),
                 EArgumentError);

    status.ReadAll(Host, srSession);
    // Leave waits for a view refresh and VatUe threw, so one text is left. The failure goes to the
    // log under the label given at registration.
    EXPECT_EQ(status.Texts(), QStringList{QStringLiteral("KSeF: token wygasa")});
    EXPECT_TRUE(LogTail().contains(QStringLiteral("Nie odczytano przypomnienia VAT-UE: brak tabeli")));
    status.SetText(QStringLiteral("Upo"), QStringLiteral("UPO: 1 deklaracja bez UPO"));
    status.ReadAll(Host, srViewRefresh);
    // Reading one moment leaves the texts of the others in place, so the Ksef text from the
    // session read is still here.
    EXPECT_EQ(status.Texts(), (QStringList{"KSeF: token wygasa", "UPO: 1 deklaracja bez UPO", "wnioski urlopowe: 2"}));
    status.Clear();
    EXPECT_TRUE(status.Texts().isEmpty());
}

TEST_F(TMainPartsTest, TimerJobsRunOnTheirTimerAndStoppersRunAll)
{
    TMainJobs jobs;
    QStringList log;
    EXPECT_TRUE(jobs.HasTimer(MainKsefAutoTimer));
    EXPECT_TRUE(jobs.HasTimer(MainUpoTimer));
    // The built-in timers tick every 5 minutes (300000 ms) and every hour (3600000 ms).
    EXPECT_EQ(jobs.Timers()[0].IntervalMs, 300000);
    EXPECT_EQ(jobs.Timers()[1].IntervalMs, 3600000);
    EXPECT_EQ(jobs.RunTimer(Host, MainUpoTimer), 0); // an empty slot ticks and does nothing

    jobs.AddTimer({QStringLiteral("Leave"), 900000, true});
    // Timer names must be unique and intervals above zero, and a job may join only a timer that
    // already exists.
    EXPECT_THROW(jobs.AddTimer({QStringLiteral("Leave"), 900000, true}), EArgumentError);
    EXPECT_THROW(jobs.AddTimer({QStringLiteral("Zero"), 0, true}), EArgumentError);
    jobs.Add({MainUpoTimer, QStringLiteral("UPO deklaracji"), [&log](TMainHost&) { throw Exception(QStringLiteral("x")); }});
    jobs.Add({MainUpoTimer, QStringLiteral("UPO ksiąg"), [&log](TMainHost&) { log.append(QStringLiteral("books")); }});
    jobs.Add({QStringLiteral("Leave"), QStringLiteral("Wnioski"), [&log](TMainHost&) { log.append(QStringLiteral("leave")); }});
    EXPECT_THROW(jobs.Add({QStringLiteral("Brak"), QStringLiteral("x"), [](TMainHost&) {}}), EArgumentError);
    // The count covers jobs started, not jobs that succeeded: the first throws, the second still
    // logs, and the result is 2.
    EXPECT_EQ(jobs.RunTimer(Host, MainUpoTimer), 2);
    EXPECT_EQ(log, QStringList{QStringLiteral("books")});
    EXPECT_EQ(jobs.JobsOf(MainUpoTimer), (QStringList{"UPO deklaracji", "UPO ksiąg"}));

    jobs.AddStopper({QStringLiteral("KSeF"), [&log](TMainHost&) { log.append(QStringLiteral("stop ksef")); }});
    jobs.AddStopper({QStringLiteral("inne"), [&log](TMainHost&) { throw Exception(QStringLiteral("y")); }});
    jobs.AddStopper({QStringLiteral("ostatnie"), [&log](TMainHost&) { log.append(QStringLiteral("stop last")); }});
    log.clear();
    // Stopping continues past a stopper that throws, so the last one still gets its turn.
    jobs.StopAll(Host);
    EXPECT_EQ(log, (QStringList{"stop ksef", "stop last"}));

    // Once the host is being destroyed a tick starts nothing, even though two jobs are still
    // registered on this timer.
    Host.Destroying = true;
    EXPECT_EQ(jobs.RunTimer(Host, MainUpoTimer), 0);
}

TEST_F(TMainPartsTest, HooksFillAndClearInRegistrationOrder)
{
    TMainHooks hooks;
    QStringList log;
    // Makes a hook that logs each phase under its name and can fail during installation, without
    // logging that phase.
    const auto hook = [&log](const QString& name, bool failInstall) {
        TMainHook h;
        h.Name = name;
        h.Install = [&log, name, failInstall](TMainHost&) {
            if (failInstall)
                throw Exception(QStringLiteral("brak usługi"));
            log.append(name + QStringLiteral(" install"));
        };
        h.Refresh = [&log, name](TMainHost&) { log.append(name + QStringLiteral(" refresh")); };
        h.Clear = [&log, name] { log.append(name + QStringLiteral(" clear")); };
        return h;
    };
    hooks.Add(hook(QStringLiteral("a"), false));
    hooks.Add(hook(QStringLiteral("b"), true));
    hooks.Add(hook(QStringLiteral("c"), false));
    TMainHook noClear;
    noClear.Name = QStringLiteral("d");
    // A hook that has a name but no callbacks is refused.
    EXPECT_THROW(hooks.Add(noClear), EArgumentError);

    hooks.InstallAll(Host);
    hooks.RefreshAll(Host);
    // None of these hooks sets an initialize callback, so this pass must cope with that and adds
    // nothing to the log.
    hooks.InitializeAll(Host);
    hooks.ClearAll();
    // Hook b failed to install but is still refreshed and cleared, so Refresh and Clear must
    // tolerate an installation that did not complete.
    EXPECT_EQ(log, (QStringList{"a install", "c install", "a refresh", "b refresh", "c refresh", "a clear", "b clear",
                                "c clear"}));
    EXPECT_TRUE(LogTail().contains(QStringLiteral("Powiązanie modułów „b” (instalacja): brak usługi")));
}

} // namespace vendaro::test
