// The KSeF settings window's save road: the obligation date, the automatic
// sending and downloading switches, saving, deleting and activating the
// credentials, and the connection check.
#include "windows/ksef/KsefSettingsForm.h"
#include "windows/ksef/KsefSettingsFormInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/ksef/KsefCertificateImportForm.h"
#include "windows/ksef/KsefSignInForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include <thread>

namespace vendaro {

namespace {

// Carries the company's KSeF choices from the form's controls to the repository and back to the
// screen. Click handlers ask any questions first, then call bool methods that check rights and
// state, write through FService, call LoadSettings and set the status line. The two automatic
// switches instead update the cached FSettings in place. FLoading marks changes made by code
// rather than by the user, and FChecking marks a connection check running on a worker thread. The
// obligation list has fixed dates at positions 0 to 2, mapped here; any other position gives an
// invalid date, and the form treats position 3 as a date typed by hand.
QDate ObligationItemDate(int index)
{
    switch (index) {
    case 0: return KsefLargeTaxpayerObligationDate();
    case 1: return KsefGeneralObligationDate();
    case 2: return KsefSmallTaxpayerObligationDate();
    default: return {};
    }
}

} // namespace

// Recomputes the enabled state from the saved credentials, the user's rights and FChecking, so it
// has to run again after any of these or the selected environment changes. It writes no values,
// only availability.
void TfrmKsefSettings::UpdateControls()
{
    TKsefCredentials saved;
    const bool hasSaved = FindSelectedCredentials(saved);
    // FSettings.Environment counts only when the company is configured. Without the FConfigured
    // test, an unconfigured company could appear to have an active environment.
    const bool active = FConfigured && SelectedEnvironment() == FSettings.Environment;
    const bool busy = FChecking;
    for (QWidget* control : std::initializer_list<QWidget*>{FMethod, FToken, FCertificate, FSubject, FSaveButton})
        SetControlEnabled(control, FCanEdit && !busy);
    // The environment list needs no edit right, so a read-only user can still look through the
    // environments. It is locked during a check because the selection decides what the other
    // controls refer to.
    SetControlEnabled(FEnvironment, !busy);
    SetControlEnabled(FDeleteButton, hasSaved && FCanEdit && !busy);
    // Activation needs an administrator, stored credentials and an environment that is not already
    // the active one.
    SetControlEnabled(FActivateButton, FCanEdit && FUser.IsAdmin && hasSaved && !active && !busy);
    // A check works on stored credentials, hence hasSaved. With the external signature method it
    // is offered for the active environment only, matching the refusal in CheckConnection.
    SetControlEnabled(FCheckButton, hasSaved && IsKsefEnvironmentAvailable(SelectedEnvironment())
                                        && (active || saved.Method != kamExternalSignature) && !busy);
    // Requesting and importing certificates need a company tax number (NIP); one made of spaces
    // counts as missing because of the trim.
    const bool certificates = FCanEdit && !busy && IsKsefEnvironmentAvailable(SelectedEnvironment())
                              && !FCompany.Nip.trimmed().isEmpty();
    SetControlEnabled(FRequestButton, certificates);
    SetControlEnabled(FImportButton, certificates);
    SetControlEnabled(FOfflineButton, FCanEdit && FUser.IsAdmin && CanRequestOfflineCertificate() && !busy);
}

// Fills the obligation and switch controls from FSettings. Both switches show as off for an
// unconfigured company, whatever FSettings holds, and the explanation then gives the default date
// in place of a stored one.
void TfrmKsefSettings::ShowObligation()
{
    const QDate date = FSettings.EffectiveObligationDate();
    // Starts at 3, the hand-typed date, and moves to a fixed item when the dates match. A date
    // typed by hand that equals the date of item 1 is therefore shown as item 1, with the date
    // field locked.
    int choice = 3;
    for (int i = 0; i < 3; ++i)
        if (ObligationItemDate(i) == date)
            choice = i;
    // The previous value is restored rather than set to false, so a caller that is itself loading
    // keeps its guard. Without the flag, setChecked could reach AutoSendChanged or
    // AutoDownloadChanged and write back the values just read.
    const bool wasLoading = FLoading;
    FLoading = true;
    FObligation->setCurrentIndex(choice);
    FObligationDate->SetDate(date);
    FAutoSend->setChecked(FConfigured && FSettings.AutoSend);
    FAutoDownload->setChecked(FConfigured && FSettings.AutoDownload);
    FLoading = wasLoading;
    const bool editable = FCanEdit && FConfigured;
    for (QWidget* control : std::initializer_list<QWidget*>{FAutoSend, FAutoDownload, FObligation, FObligationButton})
        SetControlEnabled(control, editable);
    SetControlEnabled(FObligationDate, editable && choice == 3);
    if (FConfigured)
        FObligationInfo->setText(
            Format(QStringLiteral("Obowiązek od %s%s. Od tej daty program przypomina o fakturach wystawionych, a "
                                  "niewysłanych do KSeF. Mały podatnik, który w miesiącu przekroczy 10 000 zł sprzedaży "
                                  "na fakturach, wystawia w KSeF od tego momentu - wybierz „inna data”."),
                   DateText(date),
                   FSettings.ObligationFrom.isValid() ? QString() : QStringLiteral(" (termin ogólny - nie zapisano)")));
    else
        FObligationInfo->setText(Format(QStringLiteral("Datę obowiązku można zapisać po skonfigurowaniu KSeF firmy. Do "
                                                       "tego czasu przypomnienia liczą się od %s."),
                                        DateText(KsefDefaultObligationDate())));
}

// Previews the chosen date without storing it; storing is left to SaveObligation. Items 0 to 2
// overwrite the date field and lock it, while item 3 keeps the date already there as the starting
// point for editing.
void TfrmKsefSettings::ObligationChanged()
{
    const int index = FObligation->currentIndex();
    if (index >= 0 && index < 3)
        FObligationDate->SetDate(ObligationItemDate(index));
    SetControlEnabled(FObligationDate, FCanEdit && FConfigured && index == 3);
}

// Fixed items take their date from the list position, not from the date field. With item 3, or
// with nothing selected (index -1), the date field decides, and its result may be invalid, so the
// caller has to test it.
QDate TfrmKsefSettings::EditedObligation() const
{
    const int index = FObligation->currentIndex();
    if (index >= 0 && index < 3)
        return ObligationItemDate(index);
    return FObligationDate->Date();
}

// Missing rights or an unconfigured company return false without a message. An invalid date and a
// failed write both explain themselves in the status line and leave the stored date alone.
bool TfrmKsefSettings::SaveObligation()
{
    if (!FCanEdit || !FConfigured)
        return false;
    // Read before LoadSettings refreshes the form, so the confirmation names the date that was
    // sent to the repository.
    const QDate date = EditedObligation();
    if (!date.isValid()) {
        SetStatus(QStringLiteral("Podaj datę obowiązku wystawiania faktur w KSeF."), true);
        return false;
    }
    try {
        FService->Repository().SetObligationFrom(FCompany.Id, date, FUser.Login);
    } catch (const std::exception& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    LoadSettings();
    SetStatus(Format(QStringLiteral("Zapisano: obowiązek wystawiania faktur w KSeF od %s."), DateText(date)));
    return true;
}

// Shared path for both switches: store does the write, and setting refers to the matching field of
// FSettings. Returning false tells the change handlers to put the checkbox back.
bool TfrmKsefSettings::SaveSwitch(const std::function<void()>& store, bool& setting, bool enabled, const QString& onText,
                                  const QString& offText)
{
    if (!FCanEdit || !FConfigured)
        return false;
    try {
        store();
    } catch (const std::exception& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    // Assigned only after store has returned without throwing. If switching on fails, setting
    // stays false, and the handler uses that value to clear the box again.
    setting = enabled;
    SetStatus(enabled ? onText : offText);
    return true;
}

bool TfrmKsefSettings::SaveAutoSend(bool enabled)
{
    return SaveSwitch([&] { FService->Repository().SetAutoSend(FCompany.Id, enabled, FUser.Login); },
                      FSettings.AutoSend, enabled,
                      QStringLiteral("Wysyłka faktur do KSeF w tle włączona - program wysyła je co kilka minut."),
                      QStringLiteral("Wysyłka faktur do KSeF w tle wyłączona - faktury wysyłasz przyciskiem „Wyślij "
                                     "do KSeF”."));
}

bool TfrmKsefSettings::SaveAutoDownload(bool enabled)
{
    return SaveSwitch([&] { FService->Repository().SetAutoDownload(FCompany.Id, enabled, FUser.Login); },
                      FSettings.AutoDownload, enabled,
                      QStringLiteral("Pobieranie faktur z KSeF w tle włączone - program sprawdza nowe faktury co 15 "
                                     "minut."),
                      QStringLiteral("Pobieranie faktur z KSeF w tle wyłączone - faktury pobierasz przyciskiem "
                                     "„Pobierz z KSeF”."));
}

// Stores a change made by the user. On failure the box returns to the cached FSettings value,
// which SaveSwitch leaves untouched in that case.
void TfrmKsefSettings::AutoSendChanged()
{
    if (FLoading)
        return;
    if (!SaveAutoSend(FAutoSend->isChecked())) {
        // Guards the setChecked below: reverting the box is itself a change and would otherwise
        // start a second save with the opposite value. Plain false is enough afterwards, since the
        // method returns early when FLoading is already set.
        FLoading = true;
        FAutoSend->setChecked(FSettings.AutoSend);
        FLoading = false;
    }
}

// Works like AutoSendChanged, with the same guard around the revert, but against the download
// setting.
void TfrmKsefSettings::AutoDownloadChanged()
{
    if (FLoading)
        return;
    if (!SaveAutoDownload(FAutoDownload->isChecked())) {
        FLoading = true;
        FAutoDownload->setChecked(FSettings.AutoDownload);
        FLoading = false;
    }
}

// Builds the record to save from the form without writing anything. It starts from the stored
// record, if there is one, so values with no control here survive the save.
TKsefCredentials TfrmKsefSettings::EditedCredentials() const
{
    TKsefCredentials credentials;
    TKsefCredentials saved;
    const bool hasSaved = FindSelectedCredentials(saved);
    if (hasSaved)
        credentials = saved;
    credentials.CompanyId = FCompany.Id;
    credentials.Environment = SelectedEnvironment();
    credentials.Method = SelectedMethod();
    // A typed token replaces the stored one. A blank field keeps a token stored under the token
    // method, so saving other changes does not require typing it again; if the stored record used
    // another method or does not exist, the token is cleared.
    const QString token = FToken->text().trimmed();
    if (!token.isEmpty())
        credentials.SetToken(token);
    else if (!(hasSaved && saved.Method == kamToken))
        credentials.AssignToken(TKsefSecret(), QString());
    // The list position is used as an index into FCertificates, so both must keep the same order.
    // No selection (-1) or a position past the end gives an empty thumbprint.
    const int certificate = FCertificate->currentIndex();
    credentials.CertificateThumbprint = certificate >= 0 && certificate < int(FCertificates.size())
                                            ? FCertificates[size_t(certificate)].Thumbprint
                                            : QString();
    // Only position 1 selects the fingerprint; every other position, including no selection, falls
    // back to the certificate subject.
    credentials.SubjectType = FSubject->currentIndex() == 1 ? ksiCertificateFingerprint : ksiCertificateSubject;
    return credentials;
}

// Asks before leaving the token method when a token is stored, because the user may not have
// another copy of it. The question lives here and not in SaveCredentials, so code calling that
// method directly saves without asking.
void TfrmKsefSettings::SaveButtonClick()
{
    TKsefCredentials saved;
    if (FindSelectedCredentials(saved) && saved.Method == kamToken && !saved.FToken.IsEmpty()
        && SelectedMethod() != kamToken
        && !AskConfirmation(Format(QStringLiteral("Zapisać metodę „%s”? Zapisany token KSeF zostanie usunięty z "
                                                  "programu."),
                                   KsefAuthMethodName(SelectedMethod())),
                            ksefsettingsform::kTitle, true, QStringLiteral("Zapisz")))
        return;
    SaveCredentials();
}

// Makes the first saved environment active, so that a new company needs no separate activation
// step. Production is activated for any user who gets this far, other environments only for an
// administrator. The returned text starts with a space because SaveCredentials appends it to its
// own sentence; an already configured company gets an empty string.
QString TfrmKsefSettings::ActivateIfUnconfigured(TKsefEnvironment environment)
{
    if (FConfigured)
        return {};
    if (IsKsefProduction(environment) || FUser.IsAdmin) {
        FService->SwitchEnvironment(FCompany.Id, environment, FUser.Login);
        return QStringLiteral(" Ustawiono je jako aktywne.");
    }
    return QStringLiteral(" Środowisko inne niż produkcyjne ustawia jako aktywne administrator.");
}

// Saves the edited record and, for a company with no configuration yet, tries to activate its
// environment. Errors from either step reach the same handlers and end up in the status line.
bool TfrmKsefSettings::SaveCredentials()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - ustawienia KSeF tylko do podglądu."), true);
        return false;
    }
    QString text;
    try {
        TKsefCredentials credentials = EditedCredentials();
        // The save comes before ActivateIfUnconfigured, so the environment being switched to
        // already has its credentials.
        FService->Repository().SaveCredentials(credentials, FUser.Login);
        if (credentials.Method == kamCertificate)
            RememberLastCertificate(credentials.CertificateThumbprint);
        text = Format(QStringLiteral("Zapisano dane dostępowe środowiska %s."), KsefEnvironmentName(credentials.Environment))
               + ActivateIfUnconfigured(credentials.Environment);
    } catch (const EKsefSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadSettings();
    SetStatus(text);
    return true;
}

void TfrmKsefSettings::DeleteButtonClick()
{
    TKsefCredentials saved;
    if (!FindSelectedCredentials(saved))
        return;
    // Deleting is allowed even for the active environment; this flag only adds a warning to the
    // question that the program will lose its KSeF connection.
    const bool active = FConfigured && SelectedEnvironment() == FSettings.Environment;
    if (AskConfirmation(Format(QStringLiteral("Usunąć dane dostępowe KSeF środowiska %s?%s"),
                               KsefEnvironmentName(SelectedEnvironment()),
                               active ? QStringLiteral(" To aktywne środowisko - bez danych dostępowych program nie "
                                                       "połączy się z KSeF.")
                                      : QString()),
                        ksefsettingsform::kTitle, false, QStringLiteral("Usuń")))
        DeleteCredentials();
}

// Does the deletion without asking, and repeats the lookup so that a direct call with nothing
// stored returns false instead of reaching the repository.
bool TfrmKsefSettings::DeleteCredentials()
{
    TKsefCredentials saved;
    if (!FCanEdit || !FindSelectedCredentials(saved))
        return false;
    // Kept in a local so that the log entry and the final message name the deleted environment,
    // whatever LoadSettings selects afterwards.
    const TKsefEnvironment environment = SelectedEnvironment();
    try {
        FService->Repository().DeleteCredentials(FCompany.Id, environment);
    } catch (const EKsefSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LogInfoFmt(QStringLiteral("KSeF: usunięto dane dostępowe firmy %s, środowisko %s - %s."), FCompany.ShortName,
               KsefEnvironmentCode(environment), FUser.Login);
    LoadSettings();
    SetStatus(Format(QStringLiteral("Usunięto dane dostępowe środowiska %s."), KsefEnvironmentName(environment)));
    return true;
}

// The argument is the environment being switched to, but the result describes the active one being
// left, since that is where invoices may be stuck. Nothing is reported when no callback is set,
// when the company is unconfigured, or when the target is already active.
TKsefUnfinishedSends TfrmKsefSettings::UnfinishedSendsFor(TKsefEnvironment environment) const
{
    if (!UnfinishedSends || !FConfigured || environment == FSettings.Environment)
        return {};
    return UnfinishedSends(KsefEnvironmentCode(FSettings.Environment));
}

// Composes a question that fits the target's legal effect and data visibility, then leaves the
// switch to ActivateSelected. Invoices still being processed block the change, while prepared but
// unaccepted ones only add a warning. With 0 processing and 2 pending, the question lists those 2
// and the user may go on.
void TfrmKsefSettings::ActivateButtonClick()
{
    const TKsefEnvironmentInfo info = KsefEnvironmentInfo(SelectedEnvironment());
    QString question;
    if (info.IsProduction)
        question = QStringLiteral("Ustawić środowisko produkcyjne KSeF jako aktywne? Faktury wysyłane do KSeF będą "
                                  "miały pełną moc prawną.");
    else if (info.SharedTestData)
        question = QStringLiteral("Ustawić środowisko testowe KSeF jako aktywne? Dane wysyłane do środowiska testowego "
                                  "są widoczne dla innych użytkowników - nie wysyłaj prawdziwych faktur. Faktury nie "
                                  "mają mocy prawnej.");
    else
        question = Format(QStringLiteral("Ustawić środowisko %s KSeF jako aktywne? Faktury wysłane do tego środowiska "
                                         "nie mają mocy prawnej."),
                          info.Name);
    const TKsefUnfinishedSends unfinished = UnfinishedSendsFor(SelectedEnvironment());
    // With an invoice in processing the question would be pointless, so control goes straight to
    // ActivateSelected, which makes the same test and puts the reason in the status line.
    if (unfinished.Processing >= 1) {
        ActivateSelected();
        return;
    }
    if (unfinished.Pending > 0)
        question += QStringLiteral("\r\n\r\n")
                    + Format(QStringLiteral("Uwaga: w środowisku %s są faktury przygotowane do wysyłki, ale nieprzyjęte "
                                            "przez KSeF (%d: %s). Po zmianie zostaną wysłane do nowego środowiska z "
                                            "nowym plikiem - wydrukowane wcześniej kody QR tych faktur będą "
                                            "nieaktualne."),
                             KsefEnvironmentName(FSettings.Environment), unfinished.Pending,
                             ShortNumberList(unfinished.PendingNumbers));
    if (AskConfirmation(question, QStringLiteral("Środowisko KSeF"), false, QStringLiteral("Ustaw")))
        ActivateSelected();
}

// Holds the conditions for a switch, independent of the button's enabled state: edit right and
// administrator, then stored credentials for the target, then no invoices in processing in the
// environment being left. The first one that fails sets the message.
bool TfrmKsefSettings::ActivateSelected()
{
    if (!FCanEdit || !FUser.IsAdmin) {
        SetStatus(QStringLiteral("Środowisko KSeF zmienia administrator."), true);
        return false;
    }
    const TKsefEnvironment environment = SelectedEnvironment();
    TKsefCredentials saved;
    if (!FindSelectedCredentials(saved)) {
        SetStatus(Format(QStringLiteral("Najpierw zapisz dane dostępowe środowiska %s."), KsefEnvironmentName(environment)),
                  true);
        return false;
    }
    // Counted here as well as in ActivateButtonClick, so the rule also covers calls that do not
    // come through the button.
    const TKsefUnfinishedSends unfinished = UnfinishedSendsFor(environment);
    if (unfinished.Processing >= 1) {
        SetStatus(Format(QStringLiteral("Nie można zmienić środowiska KSeF - w środowisku %s są faktury w przetwarzaniu "
                                        "(%d: %s). Sprawdź ich stan przyciskiem „Stan KSeF” w oknie faktur sprzedaży; "
                                        "po zmianie środowiska nie będzie to możliwe."),
                         KsefEnvironmentName(FSettings.Environment), unfinished.Processing,
                         ShortNumberList(unfinished.ProcessingNumbers)),
                  true);
        return false;
    }
    try {
        FService->SwitchEnvironment(FCompany.Id, environment, FUser.Login);
    } catch (const EKsefSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    LoadSettings();
    SetStatus(Format(QStringLiteral("Aktywne środowisko KSeF: %s."), KsefEnvironmentName(environment)));
    return true;
}

// Signs in with the given credentials and then gives the session up, as only the proof of access
// is wanted. It returns true whenever it returns at all; a failed sign-in leaves as an exception,
// which the caller must turn into a message.
bool TfrmKsefSettings::CheckAuthentication(const TKsefConnectionInfo& info, QString& note)
{
    const TKsefTokens tokens = FService->Authenticate(info);
    try {
        FService->Authenticator(info.Environment)->Revoke(tokens);
    } catch (const EKsefError&) {
        // The session ends by itself; the check itself succeeded.
    }
    note = Format(QStringLiteral("Połączono z KSeF (środowisko %s) - uwierzytelnienie firmy %s poprawne."),
                  KsefEnvironmentName(info.Environment), info.Company.ShortName);
    return true;
}

// An empty text leaves the label as it was, so an earlier result is not wiped by a blank one.
void TfrmKsefSettings::ShowConnectionResult(bool success, const QString& text)
{
    if (!text.isEmpty())
        SetLabel(FConnectionInfo, text, success ? ThemeSuccessColor() : ThemeErrorColor());
}

// Checks the stored credentials; values typed but not saved play no part. Problems that can be
// found locally are reported first, then the external signature runs on the calling thread and
// other methods go to ConnectionCheck. In background mode true means only that the check has
// started, and FinishCheck shows the outcome later; otherwise it is the real result.
bool TfrmKsefSettings::CheckConnection()
{
    if (FChecking)
        return false;
    const TKsefEnvironment environment = SelectedEnvironment();
    const bool active = FConfigured && environment == FSettings.Environment;
    QString note;
    // Collected now and added to a successful result later, so that a good check of an inactive
    // environment is not mistaken for the one invoices go to.
    if (!active && FConfigured)
        note = Format(QStringLiteral(" Uwaga: to środowisko nie jest aktywne - faktury są wysyłane do środowiska %s."),
                      KsefEnvironmentName(FSettings.Environment));
    TKsefConnectionInfo info;
    try {
        if (active) {
            info = FService->GetConnectionInfo(FCompany.Id);
        } else {
            // For an inactive environment the connection data is assembled by hand, which lets
            // credentials be tried before activation. The environment error is rethrown as a
            // settings error, like the other refusals in this branch.
            try {
                EnsureKsefEnvironmentAvailable(environment);
            } catch (const EKsefEnvironment& e) {
                throw EKsefSettingsError(e.Message());
            }
            if (FCompany.Nip.trimmed().isEmpty())
                throw EKsefSettingsError(
                    Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."), FCompany.ShortName));
            info.Company = FCompany;
            info.Environment = environment;
            if (!FService->Repository().FindCredentials(FCompany.Id, environment, info.Credentials))
                throw EKsefSettingsError(
                    FConfigured ? Format(QStringLiteral("Brak danych dostępowych dla środowiska %s - wpisz je i zapisz."),
                                         KsefEnvironmentName(environment))
                                : Format(QStringLiteral("KSeF nie jest skonfigurowany - wpisz dane dostępowe środowiska "
                                                        "%s i zapisz."),
                                         KsefEnvironmentName(environment)));
        }
        if (info.Credentials.Method == kamExternalSignature && !active)
            throw EKsefSettingsError(QStringLiteral("Podpis poza programem sprawdzisz w aktywnym środowisku - najpierw "
                                                    "ustaw je jako aktywne."));
        if (info.Credentials.Method == kamKsefCertificate) {
            // The certificate is tested against the current time in UTC before any sign-in, so a
            // known problem is reported without contacting KSeF.
            const QString problem = TKsefService::LoginCertificateProblem(info.Credentials, LocalNow().toUTC());
            if (!problem.isEmpty())
                throw EKsefSettingsError(problem);
        }
        // The returned authenticator is not used. The call is made so that a failure to obtain one
        // is reported here, before signing or a thread begins.
        FService->Authenticator(environment);
    } catch (const Exception& e) {
        ShowConnectionResult(false, e.Message());
        SetStatus(e.Message(), true);
        return false;
    }
    const QString warning = info.Credentials.DeadlineWarning(LocalNow());
    if (!warning.isEmpty())
        note += QStringLiteral(" ") + warning;
    if (info.Credentials.Method == kamExternalSignature) {
        bool signedIn = false;
        try {
            // With no SignIn callback set, this counts as not signed and gives the same message as
            // a signature the user did not complete.
            signedIn = SignIn && SignIn();
        } catch (const Exception& e) {
            ShowConnectionResult(false, e.Message());
            SetStatus(e.Message(), true);
            return false;
        }
        const QString text = signedIn ? QStringLiteral("Połączono z KSeF (podpis poza programem) - sesja ważna do 7 dni, "
                                                       "także po ponownym uruchomieniu programu.")
                                      : QStringLiteral("Nie połączono z KSeF - dokument uwierzytelnienia nie został "
                                                       "podpisany.");
        ShowConnectionResult(signedIn, text);
        SetStatus(text, !signedIn);
        return signedIn;
    }
    // The worker keeps the service and the check alive; it touches no control.
    auto work = [check = ConnectionCheck, service = FService, info, note]() -> QString {
        // The outcome travels as one string: the first character is + or - and the rest is the
        // message. The extra note follows a success only. Exceptions become a - outcome here,
        // because one escaping the thread function would terminate the program.
        try {
            QString checkNote;
            return check(info, checkNote) ? QStringLiteral("+") + checkNote + note : QStringLiteral("-") + checkNote;
        } catch (const std::exception& e) {
            return QStringLiteral("-") + QString::fromUtf8(e.what());
        }
    };
    // Runs the same work on the calling thread, so the outcome is known before returning.
    // FChecking is not needed, as the call blocks until the result is shown.
    if (!RunInBackground) {
        const QString outcome = work();
        FinishCheck(outcome);
        return outcome.startsWith(u'+');
    }
    // Set before the thread starts, so that UpdateControls locks the form, a second check is
    // turned away and CanClose refuses to close until the result arrives.
    FChecking = true;
    UpdateControls();
    SetLabel(FConnectionInfo, QStringLiteral("Trwa sprawdzanie połączenia z KSeF..."), ThemeTextColor());
    // QPointer turns null when the form is destroyed. It is tested inside the function queued to
    // qApp, which runs on the application's main thread, so a result that arrives after the form
    // is gone is dropped and controls are touched on that thread only.
    QPointer<TfrmKsefSettings> self(this);
    std::thread([work, self] {
        const QString outcome = work();
        QMetaObject::invokeMethod(
            qApp, [self, outcome] {
                if (self) {
                    // Must be cleared before FinishCheck, whose call to UpdateControls reads it;
                    // in the opposite order the controls would stay disabled.
                    self->FChecking = false;
                    self->FinishCheck(outcome);
                }
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

// Splits the outcome string from CheckConnection: "+OK" gives success with the text "OK", and
// "-OK" gives the same text as an error. The text goes to both the connection label and the status
// line.
void TfrmKsefSettings::FinishCheck(const QString& outcome)
{
    const bool success = outcome.startsWith(u'+');
    const QString text = outcome.mid(1);
    ShowConnectionResult(success, text);
    SetStatus(text, !success);
    UpdateControls();
}

// Refuses to close during a background check, so the user sees the result; the flag is cleared
// when the queued outcome arrives.
bool TfrmKsefSettings::CanClose()
{
    if (FChecking) {
        SetStatus(QStringLiteral("Trwa komunikacja z KSeF - poczekaj na wynik."), true);
        return false;
    }
    return true;
}

// Shows the token warning and certificate information again after the base class has handled the
// new theme. The null tests skip controls that have not been created when the theme changes.
void TfrmKsefSettings::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    if (FTokenWarning)
        ShowTokenWarning();
    if (FKsefCertificateInfo)
        ShowKsefCertificate();
}

} // namespace vendaro
