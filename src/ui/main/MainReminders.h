#pragma once
// The reminders of the main window: after the first showing, once per
// program run, a fixed series of checks that may ask the user to open a list
// or show a notice; again (without the pending drafts) after a change of
// company; the leave reminders alone after a change of user. Modules add
// their reminder to its place in the series. Separately, notices queued while
// some work runs (an issued invoice) are shown joined once that work is over.
#include "core/users/User.h"
#include "ui/main/MainHost.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

// When the series runs.
enum TMainReminderMoment {
    rmFirstShow,      // the first showing of the main window
    rmCompanyChanged, // another company was chosen
    rmUserSwitched,   // another user logged in to the same company
};

// The places of the series, in their order, and the moments of each.
struct TMainReminderSlot {
    QString Id;
    bool FirstShow = true;
    bool CompanyChanged = true;
    bool UserSwitched = false;
};
const QList<TMainReminderSlot>& MainReminderSlots();

struct TMainReminder {
    QString Slot;  // one of MainReminderSlots
    QString Name;  // for the log
    // The common gate: a connected database, a chosen company and a
    // logged-in user, plus the right when a function key is given.
    bool NeedsCompany = false;
    QString FunctionCode;
    TUserPermission Level = upView;
    // The check itself; it shows its own questions and notices.
    std::function<void(TMainHost&)> Run;
    // A failure is one error line: this prefix and the message.
    QString LogPrefix;
};

class TMainReminderSeries {
public:
    // Refuses an unknown slot and a reminder without a check.
    void Add(const TMainReminder& reminder);
    int Count() const { return int(FReminders.size()); }
    // The reminders of the moment in the order of the series (registration
    // order within a slot). A reminder that fails never stops the series.
    // Returns the names of the reminders that ran (for tests and the log).
    QStringList Run(TMainHost& host, TMainReminderMoment moment) const;
    // Whether the reminder's gate lets it run now.
    static bool GateOpen(TMainHost& host, const TMainReminder& reminder);

private:
    QList<TMainReminder> FReminders;
};

// Notices waiting to be shown once the current work has returned: equal
// texts are kept once, all waiting texts are shown in one warning dialog.
class TMainNoticeQueue : public QObject {
    Q_OBJECT
public:
    explicit TMainNoticeQueue(const QString& title, QObject* parent = nullptr);
    // Adds the text unless it is empty or already waiting; then asks for a
    // showing after the current event. True when it was added.
    bool Add(const QString& text);
    QStringList Waiting() const { return FTexts; }
    QString Title() const { return FTitle; }
    // Takes the waiting texts and shows them joined by an empty line; false
    // when none was waiting.
    bool Show();
    // How many showings were asked for and not yet run.
    int Pending() const { return FPending; }

private:
    QString FTitle;
    QStringList FTexts;
    int FPending = 0;
};

} // namespace vendaro
