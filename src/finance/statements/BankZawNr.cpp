/*
 * Turns the white-list results stored on bank operations into Polish texts: reminders, a grid
 * column, a detail sentence and a summary of a purchase's payments. These texts rest on one
 * private classification that combines the stored status, the filing day, the deadline and the day
 * passed in as today, so nothing here reads the clock or changes an operation. Reminders are
 * collected first into a sorted list with counters, and the status line and the longer text are
 * then built from that result. The column, detail and purchase texts work straight from the
 * operations and fall back on the stored status when no ZAW-NR matter applies.
 */
#include "finance/statements/BankZawNr.h"

#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

namespace {

// zsNone stands for any status other than not listed. The other four split the not listed
// operations by whether a filing day is stored and how it, or today, compares with the deadline.
enum TZawNrState { zsNone, zsFiledInTime, zsFiledLate, zsDue, zsOverdue };

// The filing state of an operation stored as not listed; it is never stored
// itself because it follows from the filing day, the deadline and today.
TZawNrState ZawNrState(const TStoredBankOperation& o, const QDate& today)
{
    // This test comes first, so a filing day left on an operation with another status has no
    // effect.
    if (o.WhiteList.Status != bwsNotListed)
        return zsNone;
    const QDate deadline = o.ZawNrDeadline();
    // A stored filing day decides before today is looked at, so an operation with a filed notice
    // does not turn overdue as time passes.
    if (o.WhiteList.ZawNrDate.isValid())
        return o.WhiteList.ZawNrInTime(deadline) ? zsFiledInTime : zsFiledLate;
    // The deadline day itself still counts as due: with a deadline of 10 May the state is zsDue on
    // 10 May and zsOverdue on 11 May.
    return deadline >= today ? zsDue : zsOverdue;
}

// Flips the sign for display, so a stored amount of -20000 is shown as 20000.
Money Paid(const TStoredBankOperation& o) { return -o.Operation.Amount; }

// Only the tax number goes through arg(); the name is joined outside it, so a percent sign in a
// counterparty's name is not taken for a placeholder.
QString Recipient(const TStoredBankOperation& o)
{
    QString text = o.Operation.CounterpartyName.trimmed();
    if (!o.WhiteList.TaxId.isEmpty())
        text += QStringLiteral(" (NIP %1)").arg(o.WhiteList.TaxId);
    return text;
}

// Starts in lower case because it may follow another part in the status line; StatusText raises
// the first letter when it stands alone.
QString UncheckedPart() { return QStringLiteral("wydatki powyżej 15 000 zł do sprawdzenia na białej liście: %1"); }

} // namespace

// Urgent needs no test of its own, since CollectBankZawNrReminders counts there only operations it
// has also put in Pending.
bool TBankZawNrReminders::IsEmpty() const { return Pending.isEmpty() && Unchecked == 0; }

// The nearest deadline is read from the first pending item, which is right only while Pending
// stays in the deadline order set by CollectBankZawNrReminders. Nothing to report gives an empty
// string.
QString TBankZawNrReminders::StatusText() const
{
    QString text;
    if (!Pending.isEmpty())
        text = QStringLiteral("ZAW-NR do złożenia: %1 (najbliższy termin %2)")
                   .arg(Pending.size())
                   .arg(FormatDatePl(Pending.first().ZawNrDeadline()));
    if (Unchecked > 0) {
        const QString part = UncheckedPart().arg(Unchecked);
        if (!text.isEmpty())
            text += QStringLiteral(", ") + part;
        else
            text = part.left(1).toUpper() + part.mid(1);
    }
    return text;
}

// Expects the same day that the reminders were collected for; then no pending deadline lies in the
// past and zero days means today.
QString TBankZawNrReminders::Text(const QDate& today) const
{
    QStringList lines;
    for (const TStoredBankOperation& o : Pending) {
        const QDate deadline = o.ZawNrDeadline();
        const qint64 days = today.daysTo(deadline);
        const QString term = days <= 0   ? QStringLiteral("DZIŚ")
                             : days == 1 ? QStringLiteral("jutro")
                                         : QStringLiteral("za %1 dni").arg(days);
        // The values go into one arg() call, which fills the markers in a single pass, so text
        // such as %1 inside a recipient's name stays as it is.
        lines << QStringLiteral("- przelew %1: %2 %3, %4 - termin ZAW-NR %5 (%6)")
                     .arg(FormatDatePl(o.Operation.EffectiveDate()), FormatAmountPl(Paid(o)), o.CurrencyOrPln(),
                          Recipient(o), FormatDatePl(deadline), term);
    }
    if (Unchecked > 0)
        lines << QStringLiteral("- wydatki powyżej 15 000 zł bez sprawdzenia na białej liście: %1 (brak NIP-u "
                                "odbiorcy albo źródła danych) - sprawdź je w oknie „Wyciąg bankowy”")
                     .arg(Unchecked);
    return lines.join(QStringLiteral("\r\n"));
}

// Sorts each expense into at most one group: a notice still due, or a payment still to be checked.
// Notices already filed or past their deadline land in neither.
TBankZawNrReminders CollectBankZawNrReminders(const TStoredBankOperations& operations, const QDate& today)
{
    TBankZawNrReminders result;
    for (const TStoredBankOperation& o : operations) {
        if (!TBankWhiteListChecker::IsExpense(o))
            continue;
        const TBankWhiteListStatus status = o.WhiteList.Status;
        if (ZawNrState(o, today) == zsDue) {
            result.Pending << o;
            // Urgent means due today or tomorrow: on 9 May a deadline of 10 May counts, one of 11
            // May does not.
            if (o.ZawNrDeadline() <= today.addDays(1))
                ++result.Urgent;
        } else if (status == bwsNoTaxId || status == bwsUnchecked) {
            ++result.Unchecked;
        } else if (status == bwsNone && TBankWhiteListChecker::NeedsAttention(o)) {
            // A never checked expense counts only when NeedsAttention asks for it, which keeps
            // small payments out of the reminder.
            ++result.Unchecked;
        }
    }
    // Puts the nearest deadline first, as StatusText needs; the stable sort keeps the incoming
    // order among equal deadlines.
    std::stable_sort(result.Pending.begin(), result.Pending.end(),
                     [](const TStoredBankOperation& a, const TStoredBankOperation& b) {
                         return a.ZawNrDeadline() < b.ZawNrDeadline();
                     });
    return result;
}

// The ZAW-NR state takes precedence over the plain status text, so a not listed expense always
// shows its filing or its deadline. Operations that are not expenses give an empty cell.
QString BankWhiteListColumnText(const TStoredBankOperation& operation, const QDate& today)
{
    if (!TBankWhiteListChecker::IsExpense(operation))
        return {};
    const TBankWhiteListInfo& w = operation.WhiteList;
    const QString deadline = FormatDatePl(operation.ZawNrDeadline());
    switch (ZawNrState(operation, today)) {
    case zsFiledInTime:
        return QStringLiteral("spoza wykazu - ZAW-NR złożone ") + FormatDatePl(w.ZawNrDate);
    case zsFiledLate:
        return QStringLiteral("spoza wykazu - ZAW-NR złożone ") + FormatDatePl(w.ZawNrDate)
               + QStringLiteral(" (po terminie)");
    case zsDue:
        return QStringLiteral("SPOZA WYKAZU - ZAW-NR do ") + deadline;
    case zsOverdue:
        return QStringLiteral("SPOZA WYKAZU - termin ZAW-NR minął ") + deadline;
    case zsNone:
        break;
    }
    // Without a stored result the cell stays empty unless the expense needs a check.
    if (w.Status == bwsNone)
        return TBankWhiteListChecker::NeedsAttention(operation) ? QStringLiteral("nie sprawdzono") : QString();
    return BankWhiteListStatusText(w.Status);
}

namespace {

QString ResultSentence(const TBankWhiteListInfo& w)
{
    QString text = QStringLiteral("Biała lista: ") + BankWhiteListStatusText(w.Status);
    if (!w.TaxId.isEmpty())
        text += QStringLiteral(", NIP ") + w.TaxId;
    // The value is left out unless it is above zero.
    if (w.Value > Money())
        text += QStringLiteral(", wartość ") + FormatAmountPl(w.Value) + QStringLiteral(" zł");
    if (!w.Message.isEmpty())
        text += QStringLiteral(" - ") + w.Message;
    if (w.CheckedAt.isValid()) {
        // Evidence and user bring their own leading comma, so an empty one leaves no stray
        // separator inside the brackets.
        text += QStringLiteral(" (sprawdzono %1%2%3)")
                    .arg(FormatDateTimePl(w.CheckedAt),
                         w.Evidence.isEmpty() ? QString() : QStringLiteral(", ") + w.Evidence,
                         w.CheckedBy.isEmpty() ? QString() : QStringLiteral(", ") + w.CheckedBy);
    }
    return text + QLatin1Char('.');
}

} // namespace

// Never checked and below-limit expenses return early; the rest get the stored result as one
// sentence, followed by a ZAW-NR sentence when the account was not listed.
QString BankWhiteListDetailText(const TStoredBankOperation& operation, const QDate& today)
{
    if (!TBankWhiteListChecker::IsExpense(operation))
        return {};
    const TBankWhiteListInfo& w = operation.WhiteList;
    if (w.Status == bwsNone)
        return TBankWhiteListChecker::NeedsAttention(operation)
                   ? QStringLiteral("Biała lista: wydatek powyżej 15 000 zł nie był sprawdzany - „Sprawdź na białej "
                                    "liście”.")
                   : QString();
    if (w.Status == bwsBelowLimit)
        return QStringLiteral("Biała lista: nie dotyczy - ") + w.Message + QLatin1Char('.');
    QString text = ResultSentence(w);
    const QString deadline = FormatDatePl(operation.ZawNrDeadline());
    switch (ZawNrState(operation, today)) {
    case zsFiledInTime:
    case zsFiledLate: {
        // Repeats the test ZawNrState used to tell the two filed states apart, so one branch can
        // serve both with the matching ending.
        const QString tail = w.ZawNrInTime(operation.ZawNrDeadline())
                                 ? QStringLiteral(" - wydatek pozostaje kosztem")
                                 : QStringLiteral(" - po terminie ") + deadline
                                       + QStringLiteral(", zawiadomienie nie usuwa sankcji");
        text += QStringLiteral(" ZAW-NR złożone %1 (%2)%3.").arg(FormatDatePl(w.ZawNrDate), w.ZawNrBy, tail);
        break;
    }
    case zsDue:
        text += QStringLiteral(" Złóż ZAW-NR do %1 (7 dni od przelewu) w urzędzie skarbowym właściwym dla firmy, np. "
                               "przez e-Urząd Skarbowy - inaczej wydatek nie jest kosztem (art. 22p ustawy o PIT) i "
                               "odpowiadasz solidarnie za VAT dostawcy (art. 117ba Ordynacji podatkowej).")
                    .arg(deadline);
        break;
    case zsOverdue:
        text += QStringLiteral(" Termin ZAW-NR minął %1 (nie podlega przywróceniu) - wydatek nie jest kosztem (art. 22p "
                               "ustawy o PIT); jeśli jest już w kosztach, zmniejsz koszty w miesiącu zapłaty.")
                    .arg(deadline);
        break;
    case zsNone:
        break;
    }
    return text;
}

// Gathers one phrase per payment into confirmations or warnings and joins them into a single
// sentence. Operations are not filtered by IsExpense here, so the caller's choice of operations
// decides what is described.
QString PurchasePaymentsWhiteListText(const TStoredBankOperations& operations, const QDate& today)
{
    QStringList confirmations;
    QStringList warnings;
    for (const TStoredBankOperation& o : operations) {
        const TBankWhiteListInfo& w = o.WhiteList;
        const QString payment = QStringLiteral("zapłata %1 %2 z %3")
                                    .arg(FormatAmountPl(Paid(o)), o.CurrencyOrPln(),
                                         FormatDatePl(o.Operation.EffectiveDate()));
        const QString deadline = FormatDatePl(o.ZawNrDeadline());
        switch (ZawNrState(o, today)) {
        case zsFiledInTime:
            confirmations << payment + QStringLiteral(" na rachunek spoza białej listy - ZAW-NR złożone ")
                                 + FormatDatePl(w.ZawNrDate);
            // Moves on to the next operation; only zsNone leaves the switch and reaches the status
            // tests below it.
            continue;
        case zsFiledLate:
            warnings << payment + QStringLiteral(" na rachunek spoza białej listy, ZAW-NR złożone po terminie (")
                            + FormatDatePl(w.ZawNrDate)
                            + QStringLiteral(") - wydatek w tej części nie jest kosztem (art. 22p ustawy o PIT)");
            continue;
        case zsDue:
            warnings << payment
                            + QStringLiteral(" na rachunek spoza białej listy - wydatek nie jest kosztem (art. 22p "
                                             "ustawy o PIT), chyba że złożysz ZAW-NR do ")
                            + deadline + QStringLiteral(" (okno „Wyciąg bankowy”)");
            continue;
        case zsOverdue:
            warnings << payment
                            + QStringLiteral(" na rachunek spoza białej listy bez ZAW-NR - wydatek w tej części nie "
                                             "jest kosztem (art. 22p ustawy o PIT); jeśli jest już w kosztach, "
                                             "zmniejsz koszty w miesiącu zapłaty");
            continue;
        case zsNone:
            break;
        }
        // Statuses not named here, such as below the limit or never checked, add no phrase.
        if (w.Status == bwsListed)
            confirmations << payment + QStringLiteral(" na rachunek z białej listy");
        else if (w.Status == bwsNoTaxId || w.Status == bwsUnchecked)
            warnings << payment + QStringLiteral(" nie została sprawdzona na białej liście (") + w.Message
                            + QLatin1Char(')');
    }
    // One warning is enough to change the opening to UWAGA, with warnings placed before
    // confirmations. With no phrases at all the result is empty.
    if (warnings.isEmpty())
        return confirmations.isEmpty() ? QString()
                                       : QStringLiteral("Wyciąg: ") + confirmations.join(QStringLiteral("; "))
                                             + QLatin1Char('.');
    return QStringLiteral("UWAGA: ") + (warnings + confirmations).join(QStringLiteral("; ")) + QLatin1Char('.');
}

} // namespace vendaro
