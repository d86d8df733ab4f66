/*
 * Runs a modal dialog that turns a combo row and an optional day into a reason and an end date.
 * The mode is fixed at construction and decides which reasons are offered, how the date starts and
 * what Validate demands. SelectedReason and SelectedEndDate translate the controls into values,
 * and both the deadline text and the checks go through them, so what is displayed and what is
 * accepted agree. The static functions build the form, run it and hand the two values back. For a
 * single invoice Initialize must come before the dialog is shown, because the deadline and one
 * check depend on the issue date.
 */
#include "windows/ksef/KsefOfflineForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

TfrmKsefOffline::TfrmKsefOffline(QWidget* owner, bool endMode)
    : TAppCodeForm(owner, endMode ? QStringLiteral("Koniec niedostępności / awarii KSeF") : QStringLiteral("Wystaw offline")),
      FEndMode(endMode)
{
    setWindowTitle(endMode ? QStringLiteral("Koniec niedostępności / awarii KSeF") : QStringLiteral("Wystaw offline"));
    // The combo rows are filled from this list in the same order, so a row number is also an index
    // into FReasons: row 1 is korUnavailability when issuing but korFailure in end mode.
    FReasons = endMode ? std::vector<TKsefOfflineReason>{korUnavailability, korFailure}
                       : std::vector<TKsefOfflineReason>{korOffline24, korUnavailability, korFailure, korTotalFailure};
    QStringList names;
    for (TKsefOfflineReason reason : FReasons)
        names << KsefOfflineReasonName(reason);
    QLabel* description = AddLabel(
        "lblDescription", Body(),
        endMode ? QStringLiteral("Podaj dzień zakończenia niedostępności albo awarii KSeF ogłoszony przez MF (BIP, "
                                 "aplikacja KSeF). Faktury wystawione w tym trybie dostaną termin wysyłki: "
                                 "niedostępność - następny dzień roboczy, awaria - 7 dni roboczych po zakończeniu.")
                : QStringLiteral("Faktura dostanie dwa kody QR (OFFLINE i CERTYFIKAT) i można ją przekazać nabywcy "
                                 "przed wysłaniem do KSeF. Offline24 - wybór wystawcy, wysyłka do końca następnego dnia "
                                 "roboczego. Niedostępność lub awaria KSeF - ogłoszona przez MF; termin liczony od jej "
                                 "zakończenia (jeśli nie jest znane, wpiszesz je później przyciskiem „Koniec awarii "
                                 "KSeF”). Awaria całkowita (komunikat w środkach masowego przekazu) - faktura poza KSeF, "
                                 "bez kodów QR i bez późniejszej wysyłki."));
    description->setWordWrap(true);
    TAppGroup* group =
        AddGroup("grpOffline", Body(), endMode ? QStringLiteral("Zakończenie") : QStringLiteral("Tryb offline"));
    FReason = AddCombo("cbReason", group, QStringLiteral("Przyczyna:"), names, 260);
    FReason->setCurrentIndex(0);
    FEndDate = AddDate("edEndDate", group,
                       endMode ? QStringLiteral("Dzień zakończenia:") : QStringLiteral("Koniec (jeśli ogłoszony):"));
    // Ending an outage starts from today, which passes Validate as it stands; when issuing, the
    // field starts empty because the end may not be announced yet.
    if (endMode)
        FEndDate->SetDate(Clock::Today());
    else
        FEndDate->Clear();
    FDeadlineInfo = AddLabel("lblDeadline", group, QString());
    FDeadlineInfo->setWordWrap(true);
    FOkButton = AddFooterButton("btnOk", endMode ? QStringLiteral("Zapisz koniec") : QStringLiteral("Wystaw offline"),
                                aiOk, [this] { OkClick(); });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // Connected after all the controls exist, because UpdateInfo writes to the date, the label and
    // the OK button; the direct call below does the first fill.
    connect(FReason, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateInfo(); });
    connect(FEndDate, &QDateEdit::dateChanged, this, [this] { UpdateInfo(); });
    resize(640, 330);
    UpdateInfo();
}

void TfrmKsefOffline::Initialize(const QString& number, const QDate& issueDate)
{
    FIssueDate = issueDate;
    if (!number.isEmpty())
        SetTitle(QStringLiteral("Wystaw offline"), QStringLiteral("Faktura ") + number);
    UpdateInfo();
}

TKsefOfflineReason TfrmKsefOffline::SelectedReason() const
{
    // With no row selected the index is -1 and the first reason is returned; FReasons is never
    // empty, as both modes fill it.
    const int index = FReason->currentIndex();
    return index >= 0 && index < int(FReasons.size()) ? FReasons[size_t(index)] : FReasons.front();
}

// Returns false and keeps the current row when this mode does not offer the reason, for example
// korOffline24 in end mode.
bool TfrmKsefOffline::SelectReason(TKsefOfflineReason reason)
{
    for (size_t i = 0; i < FReasons.size(); ++i)
        if (FReasons[i] == reason) {
            FReason->setCurrentIndex(int(i));
            // setCurrentIndex sends no signal when the row is already current, so the text is
            // refreshed here as well.
            UpdateInfo();
            return true;
        }
    return false;
}

QDate TfrmKsefOffline::SelectedEndDate() const
{
    // A day left in the disabled field is ignored, not cleared, so it counts again when the user
    // goes back to a reason that needs it.
    if (!KsefOfflineReasonNeedsEndDate(SelectedReason()))
        return QDate();
    return FEndDate->Date();
}

void TfrmKsefOffline::UpdateInfo()
{
    const TKsefOfflineReason reason = SelectedReason();
    const QDate end = SelectedEndDate();
    const bool needsEnd = KsefOfflineReasonNeedsEndDate(reason);
    FEndDate->setEnabled(needsEnd);
    if (!FEndMode)
        FOkButton->setText(reason == korTotalFailure ? QStringLiteral("Wystaw poza KSeF")
                                                     : QStringLiteral("Wystaw offline"));
    QString text;
    if (FEndMode) {
        // No single invoice is involved here, so the end day also stands in for the issue date.
        text = end.isValid() ? Format(QStringLiteral("Termin wysyłki faktur: %s."),
                                      FormatDatePl(KsefOfflineDeadline(reason, end, end)))
                             : QStringLiteral("Podaj dzień zakończenia.");
    } else if (reason == korTotalFailure) {
        text = QStringLiteral("Faktura poza KSeF: wydruk bez kodów QR, bez wysyłki do KSeF (także po zakończeniu "
                              "awarii), w JPK oznaczenie BFK. Oznaczenie można cofnąć przyciskiem „Cofnij „poza "
                              "KSeF””.");
    } else if (needsEnd) {
        text = end.isValid() ? Format(QStringLiteral("Termin wysyłki do KSeF: %s."),
                                      FormatDatePl(KsefOfflineDeadline(reason, FIssueDate, end)))
                             : QStringLiteral("Termin wysyłki - po ogłoszeniu zakończenia (") +
                                   (reason == korFailure ? QStringLiteral("7 dni roboczych")
                                                         : QStringLiteral("następny dzień roboczy")) +
                                   QStringLiteral(" po nim).");
    } else if (FIssueDate.isValid()) {
        text = Format(QStringLiteral("Termin wysyłki do KSeF: %s."),
                      FormatDatePl(KsefOfflineDeadline(reason, FIssueDate, QDate())));
    }
    FDeadlineInfo->setText(text);
}

bool TfrmKsefOffline::Validate(QString& message) const
{
    const TKsefOfflineReason reason = SelectedReason();
    const QDate end = SelectedEndDate();
    if (FEndMode && !end.isValid()) {
        message = QStringLiteral("Podaj dzień zakończenia niedostępności / awarii KSeF.");
        return false;
    }
    // Today is accepted, tomorrow is not. An empty end passes when issuing, since it can be
    // entered later.
    if (KsefOfflineReasonNeedsEndDate(reason) && end.isValid() && end > Clock::Today()) {
        message = QStringLiteral("Dzień zakończenia nie może być w przyszłości - wpisz go po ogłoszeniu przez MF.");
        return false;
    }
    // An invoice issued on the end day still passes: with an issue date of 10 May, an end of 10
    // May is accepted and 9 May refused. Without an issue date the comparison is skipped.
    if (!FEndMode && KsefOfflineReasonNeedsEndDate(reason) && end.isValid() && FIssueDate.isValid() &&
        end < FIssueDate) {
        message = Format(QStringLiteral("Faktura wystawiona %s - po zakończeniu %s. Wybierz offline24."),
                         FormatDatePl(FIssueDate), KsefOfflineReasonName(reason));
        return false;
    }
    message.clear();
    return true;
}

void TfrmKsefOffline::OkClick()
{
    QString message;
    if (Validate(message))
        done(mrOk);
    else
        SetStatus(message, true);
}

bool TfrmKsefOffline::ChooseIssue(const QString& number, const QDate& issueDate, TKsefOfflineReason& reason,
                                  QDate& endDate)
{
    TfrmKsefOffline form(nullptr, false);
    form.Initialize(number, issueDate);
    const bool ok = RunModal(form) == mrOk;
    // Both values are written after a cancel too, so the caller has to look at the result before
    // using them.
    reason = form.SelectedReason();
    endDate = form.SelectedEndDate();
    return ok;
}

bool TfrmKsefOffline::ChooseEnd(TKsefOfflineReason& reason, QDate& endDate)
{
    TfrmKsefOffline form(nullptr, true);
    const bool ok = RunModal(form) == mrOk;
    reason = form.SelectedReason();
    endDate = form.SelectedEndDate();
    return ok;
}

} // namespace vendaro
