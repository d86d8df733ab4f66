/*
 * Runs the modules' reminders at set moments of the main window's life and gathers notices into
 * one warning dialog. A fixed list of places decides which reminders belong to a moment and in
 * what order they run; each then has to pass its gate. The notice queue is separate: it collects
 * texts and shows them together from the event loop.
 */
#include "ui/main/MainReminders.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "ui/framework/AppDialog.h"

#include <QMetaObject>
#include <QPointer>

namespace vendaro {

// The order of this list is the order of running, whatever the order of registration: a reminder
// on "VatUe" added before one on "Ksef" still runs after it. Within one place, registration order
// decides.
const QList<TMainReminderSlot>& MainReminderSlots()
{
    static const QList<TMainReminderSlot> places{
        {QStringLiteral("PendingDrafts"), true, false, false},
        {QStringLiteral("Ksef"), true, true, false},
        {QStringLiteral("VatUe"), true, true, false},
        {QStringLiteral("DeMinimis"), true, true, false},
        {QStringLiteral("ZawNr"), true, true, false},
        {QStringLiteral("VatLimit"), true, true, false},
        {QStringLiteral("Leave"), true, true, true},
        {QStringLiteral("RecurringInvoices"), true, true, false},
        {QStringLiteral("PaymentReminders"), true, true, false},
        {QStringLiteral("FiscalObligation"), true, true, false},
    };
    return places;
}

namespace {

const TMainReminderSlot* FindSlot(const QString& id)
{
    for (const TMainReminderSlot& slot : MainReminderSlots())
        if (slot.Id == id)
            return &slot;
    return nullptr;
}

bool RunsAt(const TMainReminderSlot& slot, TMainReminderMoment moment)
{
    switch (moment) {
    case rmFirstShow: return slot.FirstShow;
    case rmCompanyChanged: return slot.CompanyChanged;
    case rmUserSwitched: return slot.UserSwitched;
    }
    return false;
}

} // namespace

void TMainReminderSeries::Add(const TMainReminder& reminder)
{
    if (!FindSlot(reminder.Slot))
        throw EArgumentError(Format(QStringLiteral("Nieznane miejsce przypomnienia okna głównego: %s."), reminder.Slot));
    if (!reminder.Run)
        throw EArgumentError(Format(QStringLiteral("Przypomnienie „%s” nie ma sprawdzenia."), reminder.Name));
    FReminders.append(reminder);
}

// The two tests are independent: NeedsCompany also asks for a connection and a login, and a
// function code asks for a login and the right. A reminder with neither passes even with nobody
// logged in.
bool TMainReminderSeries::GateOpen(TMainHost& host, const TMainReminder& reminder)
{
    if (reminder.NeedsCompany && (!host.IsConnected() || !host.HasCompany() || !host.IsLoggedIn()))
        return false;
    if (!reminder.FunctionCode.isEmpty()
        && (!host.IsLoggedIn() || !host.CurrentUser().HasPermission(reminder.FunctionCode, reminder.Level)))
        return false;
    return true;
}

QStringList TMainReminderSeries::Run(TMainHost& host, TMainReminderMoment moment) const
{
    QStringList ran;
    for (const TMainReminderSlot& slot : MainReminderSlots()) {
        if (!RunsAt(slot, moment))
            continue;
        for (const TMainReminder& reminder : FReminders) {
            if (reminder.Slot != slot.Id)
                continue;
            if (host.IsDestroying())
                return ran;
            // The gate is tested just before each run, so a change made by an earlier reminder
            // counts. Names held back here are missing from the result, while those that fail
            // later are in it.
            if (!GateOpen(host, reminder))
                continue;
            ran.append(reminder.Name);
            try {
                reminder.Run(host);
            } catch (const std::exception& e) {
                // A given LogPrefix is used unchanged, so it must bring its own separator.
                const QString prefix = reminder.LogPrefix.isEmpty() ? reminder.Name + QStringLiteral(": ")
                                                                    : reminder.LogPrefix;
                LogError(prefix + ExceptionText(e));
            }
        }
    }
    return ran;
}

// --- notices ------------------------------------------------------------------

TMainNoticeQueue::TMainNoticeQueue(const QString& title, QObject* parent) : QObject(parent), FTitle(title) {}

bool TMainNoticeQueue::Add(const QString& text)
{
    // A text is a duplicate only while it waits in FTexts; once shown, the same text can be added
    // again.
    if (text.isEmpty() || FTexts.contains(text))
        return false;
    FTexts.append(text);
    ++FPending;
    QPointer<TMainNoticeQueue> self(this);
    // Each accepted text posts one call, and the first to arrive shows everything waiting. Two
    // texts added in one handler make FPending 2; the first call lowers it to 1 and shows both,
    // the second lowers it to 0 and finds nothing to show.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            --self->FPending;
            self->Show();
        },
        Qt::QueuedConnection);
    return true;
}

bool TMainNoticeQueue::Show()
{
    // The list is copied and emptied before the dialog opens, so a text added while it is on
    // screen waits for the next notice and is not lost.
    const QStringList texts = FTexts;
    FTexts.clear();
    if (texts.isEmpty())
        return false;
    ShowWarning(texts.join(QStringLiteral("\r\n\r\n")), FTitle);
    return true;
}

} // namespace vendaro
