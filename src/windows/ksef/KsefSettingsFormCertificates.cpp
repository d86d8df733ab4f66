// The KSeF settings window's certificates: showing the KSeF and offline
// certificates, building, signing and sending the certificate requests, and
// importing a certificate.
#include "windows/ksef/KsefSettingsForm.h"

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

// Collects sentences in pieces and the worst state in level: 0 is normal, 1 a warning, 2 an error.
// The label gets the joined text in the colour of the final level, so a new case must add its
// sentence and set the level together.
void TfrmKsefSettings::ShowKsefCertificate()
{
    const TKsefAuthMethod method = SelectedMethod();
    const QDateTime now = LocalNow();
    QStringList pieces;
    int level = 0;
    // A read error hides the rest, because the certificate fields cannot be relied on after it.
    if (!FAuthError.isEmpty()) {
        pieces << FAuthError;
        level = 2;
    } else {
        if (FHasAuthCertificate) {
            pieces << AuthCertificateText();
            if (IsCertificateExpired(FAuthCertificate.ValidTo, now))
                level = 2;
            else if (!CertificateValidityNotice(kctAuthentication, FAuthCertificate.ValidTo, now).isEmpty())
                level = 1;
            // The advice to renew and to switch the login method is added when another method is
            // selected. For example, an expired certificate viewed under the token method gives
            // three sentences: its description, the expiry and how to log in with it.
            if (method != kamKsefCertificate) {
                if (level == 2)
                    pieces << QStringLiteral("Certyfikat wygasł - zamów nowy.");
                else if (level == 1)
                    pieces << QStringLiteral("Wkrótce wygasa - zamów nowy.");
                pieces << Format(QStringLiteral("Aby logować się nim, wybierz metodę „%s” i zapisz dane dostępowe."),
                                 KsefAuthMethodName(kamKsefCertificate));
            }
        } else {
            // Without a stored certificate the text depends on the selected method. Just the KSeF
            // certificate method raises the level, since it cannot log in without one; for the
            // other methods the text is a recommendation.
            switch (method) {
            case kamKsefCertificate:
                pieces << Format(QStringLiteral("Brak certyfikatu KSeF do uwierzytelniania zapisanego w programie "
                                                "(środowisko %s) - zamów go w programie albo wczytaj z plików z "
                                                "Aplikacji Podatnika KSeF."),
                                 KsefEnvironmentName(SelectedEnvironment()));
                level = 1;
                break;
            // The trusted-profile address is joined on with plus signs instead of being passed to
            // Format, so it goes into the text unchanged.
            case kamToken:
                pieces << Format(QStringLiteral("Zalecane przed końcem logowania tokenem (%s): certyfikat KSeF zamówiony "
                                                "w programie - wniosek podpiszesz jednorazowo certyfikatem z folderu "
                                                "certyfikatów programu albo Profilem Zaufanym ("),
                                 DateText(KsefTokenLastDay()))
                              + KsefTrustedProfileAddress()
                              + QStringLiteral(") - albo wczytany z plików z Aplikacji Podatnika KSeF.");
                break;
            case kamExternalSignature:
                pieces << QStringLiteral("Wygodniej: certyfikat KSeF zamówiony w programie - logowanie bez podpisywania "
                                         "dokumentu co 7 dni, na każdym stanowisku (wniosek podpiszesz jednorazowo, "
                                         "także Profilem Zaufanym).");
                break;
            case kamCertificate:
            case kamTestCertificate:
                pieces << QStringLiteral("Certyfikat KSeF zapisany w programie działa na każdym stanowisku, bez karty - "
                                         "zamów go w programie albo wczytaj z plików z Aplikacji Podatnika KSeF.");
                break;
            }
        }
        // A waiting request can exist beside a valid certificate, for example during a renewal, so
        // it is reported in addition to the text above.
        if (FHasAuthPending) {
            pieces << Format(QStringLiteral("Wniosek o certyfikat %s w toku (%s, %s) - sprawdź wniosek."),
                             FAuthPending.ReferenceNumber, FAuthPending.RequestedBy,
                             DateTimeText(FAuthPending.RequestedAt));
            // Raises a normal state to a warning but keeps an error: level 0 becomes 1, while
            // level 2 from an expired certificate stays 2.
            level = std::max(level, 1);
        }
    }
    SetLabel(FKsefCertificateInfo, pieces.join(u' '),
             level == 2 ? ThemeErrorColor() : level == 1 ? ThemeWarningColor() : ThemeTextColor());
    FRequestButton->setText(FHasAuthPending ? QStringLiteral("Sprawdź wniosek")
                                            : QStringLiteral("Zamów certyfikat KSeF w programie..."));
}

// Describes the offline certificate of the active environment, not of the one selected in the
// combo. A waiting request is looked up before an active certificate and wins over it, so during a
// renewal the label shows the request and the button checks it.
void TfrmKsefSettings::ShowOfflineCertificate()
{
    // The default caption is restored first, because an earlier call may have left the caption for
    // checking a request.
    FOfflineButton->setText(QStringLiteral("Certyfikat offline"));
    if (!FConfigured) {
        SetLabel(FOfflineInfo, QStringLiteral("Tryb offline (kod QR II) - po skonfigurowaniu KSeF."), ThemeTextColor());
    } else {
        try {
            TKsefStoredOfflineCertificate certificate;
            TKsefSettingsRepository& repository = FService->Repository();
            if (repository.FindPendingOfflineCertificate(FCompany.Id, FSettings.Environment, certificate)) {
                // The label needs just the reference number, the person and the time, so the key
                // is wiped from memory as soon as the record has been read.
                TKsefSecret::Wipe(certificate.KeyBlob);
                FOfflineButton->setText(QStringLiteral("Sprawdź wniosek"));
                SetLabel(FOfflineInfo,
                         Format(QStringLiteral("Wniosek o certyfikat trybu offline %s w toku (%s, %s)."),
                                certificate.ReferenceNumber, certificate.RequestedBy,
                                DateTimeText(certificate.RequestedAt)),
                         ThemeWarningColor());
            } else if (repository.FindActiveCertificate(FCompany.Id, FSettings.Environment, kctOffline, certificate,
                                                        false)) {
                const QDateTime local = certificate.ValidTo.toLocalTime();
                QString text = Format(QStringLiteral("Certyfikat trybu offline %s ważny do %s."), certificate.SerialNumber,
                                      DateText(local.date()));
                // Compares local times, with a limit one calendar month ahead. On 10 March a
                // certificate valid to 5 April is before 10 April and gets the warning, while one
                // valid to 20 April does not.
                const bool soon = local < LocalNow().addMonths(1);
                if (soon)
                    text += QStringLiteral(" Wkrótce wygasa - wystąp o nowy.");
                SetLabel(FOfflineInfo, text, soon ? ThemeWarningColor() : ThemeTextColor());
            } else {
                SetLabel(FOfflineInfo,
                         QStringLiteral("Brak certyfikatu trybu offline - faktury offline wymagają kodu QR II "
                                        "podpisanego certyfikatem KSeF typu Offline."),
                         ThemeWarningColor());
            }
        } catch (const Exception& e) {
            // A failed lookup becomes the label's text, so the rest of the window still gets
            // updated.
            SetLabel(FOfflineInfo, e.Message(), ThemeErrorColor());
        }
    }
    // Reached from the unconfigured, successful and failed paths alike, so the controls follow
    // whatever was found.
    UpdateControls();
}

// Looks at the saved credentials of the active environment, not at edits in the window: choosing
// another method has no effect here until it is saved and loaded into FSettings. The lookup comes
// before the method test because it fills credentials.
bool TfrmKsefSettings::CanRequestOfflineCertificate() const
{
    TKsefCredentials credentials;
    return FConfigured && FindKsefCredentials(FSettings.Credentials, FSettings.Environment, credentials)
           && TKsefCertificateManager::MethodAllowsRequest(credentials.Method);
}

// A false result is not an error; RequestKsefCertificate then asks for a one-time signature. The
// method must first be one the manager allows, and the certificate methods must also have a usable
// certificate at hand.
bool TfrmKsefSettings::CanSignRequest(const TKsefCredentials& credentials) const
{
    if (!TKsefCertificateManager::MethodAllowsRequest(credentials.Method))
        return false;
    if (credentials.Method == kamCertificate) {
        const int index = IndexOfThumbprint(FCertificates, credentials.CertificateThumbprint);
        // The index is tested before the cast, since a negative value turned into size_t would
        // read far outside the list. An entry without certificate data cannot sign, so it counts
        // as missing.
        return index >= 0 && !FCertificates[size_t(index)].Der.isEmpty();
    }
    // The login check compares in UTC, so the window's local time is converted first.
    if (credentials.Method == kamKsefCertificate)
        return TKsefService::LoginCertificateProblem(credentials, LocalNow().toUTC()).isEmpty();
    return true;
}

// Takes one of two ways. The manager prepares requests for the active environment with saved
// credentials; for another environment, or before KSeF is configured, the request is put together
// here. Both ways can throw, so callers catch and show the message.
TKsefCertificateRequest TfrmKsefSettings::BuildCertificateRequest(TKsefCertificateType purpose,
                                                                  TKsefEnvironment environment)
{
    TKsefCredentials saved;
    // PrepareRequest takes no environment argument, so it can serve just the active one; without
    // this comparison a request meant for the selected environment could go to the active one.
    if (FConfigured && environment == FSettings.Environment
        && FindKsefCredentials(FSettings.Credentials, environment, saved))
        return FManager->PrepareRequest(FCompany.Id, purpose, QString());
    try {
        EnsureKsefEnvironmentAvailable(environment);
    } catch (const EKsefEnvironment& e) {
        // Rethrown as a settings error with the same message, like the other refusals in this
        // method.
        throw EKsefSettingsError(e.Message());
    }
    TKsefCertificateRequest request;
    TCompanyRepository companies(FService->Repository().Connection());
    // The company is read again from the database, so the request uses its current name and NIP
    // and not the copy made when the window opened.
    if (!companies.FindById(FCompany.Id, request.Info.Company))
        throw EKsefSettingsError(Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje - wybierz firmę."), FCompany.Id));
    // Trimmed before the test, so a NIP made of spaces counts as missing.
    if (request.Info.Company.Nip.trimmed().isEmpty())
        throw EKsefSettingsError(Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."),
                                        request.Info.Company.ShortName));
    request.Info.Environment = environment;
    // An environment without saved credentials can still get a certificate: the request then
    // carries a new record with the external signature method. Nothing is stored here, so giving
    // up later leaves no trace in the settings.
    if (!FService->Repository().FindCredentials(FCompany.Id, environment, request.Info.Credentials)) {
        request.Info.Credentials = TKsefCredentials();
        request.Info.Credentials.CompanyId = FCompany.Id;
        request.Info.Credentials.Environment = environment;
        request.Info.Credentials.Method = kamExternalSignature;
    }
    FService->Authenticator(environment);
    request.Purpose = purpose;
    request.Name = TKsefCertificateManager::DefaultName(request.Info.Company.ShortName, purpose);
    TKsefStoredOfflineCertificate pending;
    // A waiting request is continued instead of starting a second one. Its id, reference number
    // and key have to travel together, because the certificate to be collected belongs to that
    // key.
    if (FService->Repository().FindPendingCertificate(FCompany.Id, environment, purpose, pending)) {
        request.PendingId = pending.Id;
        request.ReferenceNumber = pending.ReferenceNumber;
        request.KeyBlob = pending.KeyBlob;
        // An older request keeps the name it was sent with; the default name set above stays when
        // none was recorded.
        if (!pending.Name.isEmpty())
            request.Name = pending.Name;
    }
    return request;
}

// Lets the user sign in a window and hands back the signature in one of two forms. A chosen
// certificate gives a signer for the enrollment to use; with an empty thumbprint the signer stays
// as it was passed in and signedXml carries the result. False means that the window ended without
// a signature.
bool TfrmKsefSettings::SignCertificateRequest(const TKsefConnectionInfo& info, IKsefSignerPtr& signer,
                                              QString& signedXml)
{
    QString thumbprint;
    if (!TfrmKsefSignIn::ExecuteDocument(FService, info, FCertificates, signedXml, thumbprint))
        return false;
    if (!thumbprint.isEmpty()) {
        signer = std::make_shared<TKsefStoreSigner>(thumbprint);
        // Remembered after a successful signature, so a cancelled window does not change the
        // remembered certificate.
        RememberLastCertificate(thumbprint);
    }
    return true;
}

// Asks before a new request, since that applies for a certificate and stores a key in the
// database. Checking a waiting request creates nothing new and skips the question.
void TfrmKsefSettings::RequestButtonClick()
{
    if (FHasAuthPending) {
        RequestKsefCertificate();
        return;
    }
    TKsefCredentials saved;
    // The order matters: FindSelectedCredentials fills saved, and CanSignRequest reads it. When
    // either is false, the question also warns that a one-time signature will be needed.
    const bool withoutSignature = FindSelectedCredentials(saved) && CanSignRequest(saved);
    if (AskConfirmation(Format(QStringLiteral("Wystąpić do KSeF (%s) o %scertyfikat KSeF do uwierzytelniania? Certyfikat "
                                              "zastąpi logowanie tokenem albo podpisem: działa na każdym stanowisku, a "
                                              "jego klucz zostanie zapisany w bazie (zaszyfrowany).%s"),
                               KsefEnvironmentName(SelectedEnvironment()),
                               FHasAuthCertificate ? QStringLiteral("nowy ") : QString(),
                               withoutSignature ? QString()
                                                : QStringLiteral(" Wniosek podpiszesz jednorazowo - certyfikatem z "
                                                                 "folderu certyfikatów programu albo poza programem (Profil "
                                                                 "Zaufany).")),
                        QStringLiteral("Certyfikat KSeF"), true, QStringLiteral("Wystąp")))
        RequestKsefCertificate();
}

// Works in four steps: refuse when busy or without edit rights, build the request, get a signature
// if the stored credentials cannot give one, then run it. A failure in the first three steps
// returns false before anything is sent by RunCertificateRequest.
bool TfrmKsefSettings::RequestKsefCertificate()
{
    if (FChecking)
        return false;
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - certyfikat KSeF zamawia użytkownik z prawem zmian ustawień KSeF."),
                  true);
        return false;
    }
    TKsefCertificateRequest request;
    try {
        request = BuildCertificateRequest(kctAuthentication, SelectedEnvironment());
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    IKsefSignerPtr signer;
    QString signedXml;
    // Tests the credentials inside the request, not those in the window's fields, as the request
    // may have come from the manager. When they can sign, signer and signedXml stay empty.
    if (!CanSignRequest(request.Info.Credentials)) {
        try {
            // The hook is tested first because calling an empty std::function throws; a missing
            // hook and a refusal end with the same status.
            if (!EnrollmentSignature || !EnrollmentSignature(request.Info, signer, signedXml)) {
                SetStatus(QStringLiteral("Bez podpisu - wniosku o certyfikat KSeF nie złożono."));
                return false;
            }
        } catch (const Exception& e) {
            SetStatus(e.Message(), true);
            return false;
        }
    }
    return RunCertificateRequest(request, signer, signedXml,
                                 request.IsPending()
                                     ? QStringLiteral("Trwa sprawdzanie wniosku o certyfikat KSeF do uwierzytelniania...")
                                     : QStringLiteral("Trwa wniosek o certyfikat KSeF do uwierzytelniania (logowanie "
                                                      "podpisem może potrwać do kilku minut)..."));
}

// Runs the enrollment hook here or in a worker thread and passes its result to
// ApplyCertificateResult, in the GUI thread in both cases. The caller must have tested FChecking,
// as this method sets it without looking.
bool TfrmKsefSettings::RunCertificateRequest(const TKsefCertificateRequest& request, const IKsefSignerPtr& signer,
                                             const QString& signedXml, const QString& progress)
{
    // The worker holds copies and the hook (which holds the service); it touches no control.
    auto work = [enrollment = CertificateEnrollment, request, signer, signedXml, service = FService]() {
        return enrollment(request, signer, signedXml);
    };
    // In this mode FChecking is left alone, because the call blocks until the result has been
    // applied. True is returned even for a rejected request; the status text tells the outcomes
    // apart.
    if (!RunInBackground) {
        TKsefOfflineEnrollmentResult result;
        try {
            result = work();
        } catch (const std::exception& e) {
            SetStatus(QString::fromUtf8(e.what()), true);
            UpdateControls();
            return false;
        }
        ApplyCertificateResult(request, result);
        return true;
    }
    // Set before the thread starts, so a second click finds the window busy.
    FChecking = true;
    UpdateControls();
    SetStatus(progress);
    // A plain pointer would dangle if the window were destroyed during the work; QPointer turns
    // null instead.
    QPointer<TfrmKsefSettings> self(this);
    std::thread([work, request, self] {
        auto result = std::make_shared<TKsefOfflineEnrollmentResult>();
        QString error;
        // An exception leaving a thread function would end the whole program, so its message is
        // carried back as text.
        try {
            *result = work();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Posted to the application object, which outlives the window, so the lambda runs in the
        // GUI thread. The test of self is made there too, in the thread that destroys the window.
        QMetaObject::invokeMethod(
            qApp, [self, request, result, error] {
                if (!self)
                    return;
                // Cleared before the result is handled, so the reload and any question that
                // follows see the window as idle.
                self->FChecking = false;
                if (!error.isEmpty()) {
                    self->SetStatus(error, true);
                    self->UpdateControls();
                    return;
                }
                self->ApplyCertificateResult(request, *result);
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

// Has the manager apply the result, adds the login question for a newly issued login certificate,
// then reloads and reports. Offline certificates and requests still waiting skip the question.
void TfrmKsefSettings::ApplyCertificateResult(const TKsefCertificateRequest& request,
                                              const TKsefOfflineEnrollmentResult& result)
{
    TKsefCertificateOutcome outcome;
    try {
        outcome = FManager->ApplyResult(request, result, FUser.Login, false);
    } catch (const Exception& e) {
        // The reload also runs after a failure, so the window shows what is really stored. The
        // message is set after it, to be the last status written.
        LoadSettings();
        SetStatus(e.Message(), true);
        return;
    }
    QString text = outcome.Text;
    bool error = outcome.Kind == kcokRejected;
    if (outcome.Kind == kcokIssued && request.Purpose == kctAuthentication) {
        bool failed = false, asked = false;
        // Uses the environment of the request and not the combo, as the selection can differ by
        // the time a background result arrives.
        text += OfferUseForLogin(request.Info.Environment, outcome.Text, failed, asked);
        // A rejected request and a failed switch of the login method both give an error status. An
        // issued certificate whose switch fails turns error from false to true, while a user who
        // declines leaves it false.
        error = error || failed;
    }
    LoadSettings();
    SetStatus(text, error);
}

// Asks whether the new certificate should become the login method. Declining is a normal answer:
// failed stays false and the text says that the method is unchanged. Failed becomes true just when
// storing the change throws, and asked tells the caller whether the summary has already been
// shown.
QString TfrmKsefSettings::OfferUseForLogin(TKsefEnvironment environment, const QString& summary, bool& failed,
                                           bool& asked)
{
    failed = false;
    asked = false;
    TKsefCredentials saved;
    bool hasSaved = false;
    try {
        hasSaved = FService->Repository().FindCredentials(FCompany.Id, environment, saved);
    } catch (const Exception&) {
        // A failed read is treated as no saved credentials. The question is still asked, but
        // without naming the method that would be replaced.
        hasSaved = false;
    }
    // With this method already saved there is nothing to switch, so the user is not asked and
    // asked stays false.
    if (hasSaved && saved.Method == kamKsefCertificate)
        return QStringLiteral(" Logowanie do KSeF tym certyfikatem.");
    QString question = summary + QStringLiteral("\r\n\r\n")
                       + Format(QStringLiteral("Użyć tego certyfikatu do logowania do KSeF (środowisko %s, metoda „%s”)?"),
                                KsefEnvironmentName(environment), KsefAuthMethodName(kamKsefCertificate));
    // Giving up a saved token gets its own warning; another saved method is named as the one being
    // replaced, and with nothing saved neither sentence appears.
    if (hasSaved && saved.Method == kamToken)
        question += QStringLiteral(" Zapisany token KSeF zostanie usunięty z programu.");
    else if (hasSaved)
        question += Format(QStringLiteral(" Dotychczasowa metoda „%s” zostanie zastąpiona."), KsefAuthMethodName(saved.Method));
    // Set before the dialog opens, so declining counts as asked too.
    asked = true;
    if (!AskConfirmation(question, QStringLiteral("Certyfikat KSeF"), true, QStringLiteral("Użyj do logowania")))
        return Format(QStringLiteral(" Metoda logowania bez zmian - certyfikat wybierzesz w danych dostępowych („%s”)."),
                      KsefAuthMethodName(kamKsefCertificate));
    try {
        // The login method is stored before ActivateIfUnconfigured is called, so the environment
        // already has credentials when it may become the active one.
        FManager->UseForLogin(FCompany.Id, environment, FUser.Login);
        return Format(QStringLiteral(" Logowanie do KSeF w środowisku %s: „%s”."), KsefEnvironmentName(environment),
                      KsefAuthMethodName(kamKsefCertificate))
               + ActivateIfUnconfigured(environment);
    } catch (const Exception& e) {
        failed = true;
        return QStringLiteral(" Nie zmieniono metody logowania: ") + e.Message();
    }
}

// Reads a certificate in through the import hook, offers it for login when it has that purpose,
// and reloads the window before the final status. An offline certificate is just reported.
bool TfrmKsefSettings::ImportKsefCertificate()
{
    if (FChecking)
        return false;
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - certyfikat KSeF wczytuje użytkownik z prawem zmian ustawień KSeF."),
                  true);
        return false;
    }
    // Taken once, before the import window opens, so the import, the question and the status text
    // speak of the same environment.
    const TKsefEnvironment environment = SelectedEnvironment();
    TKsefCertificateImportResult result;
    try {
        if (!CertificateImport || !CertificateImport(environment, result))
            return false;
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    QString text = Format(QStringLiteral("Wczytano certyfikat KSeF %s (środowisko %s)."),
                          KsefCertificatePurposeText(result.Purpose), KsefEnvironmentName(environment));
    bool failed = false, asked = false;
    if (result.Purpose == kctAuthentication)
        text += OfferUseForLogin(environment, result.FullText(), failed, asked);
    if (!result.Notice.isEmpty())
        text += u' ' + result.Notice;
    LoadSettings();
    SetStatus(text, failed);
    // The login question already contains the full text, so a separate message is shown just when
    // no question was asked. That happens for an offline certificate, or when login already uses
    // the KSeF certificate method.
    if (!result.Notice.isEmpty() && !asked)
        ShowInfo(result.FullText(), QStringLiteral("Certyfikat KSeF"));
    return true;
}

// Reads the stored state again on each click instead of trusting the label, as another workstation
// may have sent or completed a request in the meantime.
void TfrmKsefSettings::OfflineButtonClick()
{
    bool active = false, pending = false;
    if (FConfigured) {
        try {
            TKsefStoredOfflineCertificate certificate;
            active = FService->Repository().FindActiveCertificate(FCompany.Id, FSettings.Environment, kctOffline,
                                                                  certificate, false);
            pending = FService->Repository().FindPendingOfflineCertificate(FCompany.Id, FSettings.Environment,
                                                                          certificate);
            // Both lookups fill the same record, and just their yes or no answers are needed, so
            // its key is wiped at once.
            TKsefSecret::Wipe(certificate.KeyBlob);
        } catch (const Exception& e) {
            SetStatus(e.Message(), true);
            return;
        }
    }
    // A waiting request is checked without a question; the confirmation below is for a new one,
    // and says so when an active certificate already exists.
    if (pending) {
        RequestOfflineCertificate();
        return;
    }
    if (AskConfirmation(Format(QStringLiteral("Wystąpić do KSeF (%s) o %scertyfikat typu Offline? Certyfikat podpisuje "
                                              "kod QR II na fakturach wystawionych w trybie offline; jego klucz zostanie "
                                              "zapisany w bazie (zaszyfrowany), aby faktury offline mogło wystawiać "
                                              "każde stanowisko."),
                               KsefEnvironmentName(FSettings.Environment), active ? QStringLiteral("nowy ") : QString()),
                        QStringLiteral("Certyfikat KSeF trybu offline"), true, QStringLiteral("Wystąp")))
        RequestOfflineCertificate();
}

// The checks run from the general to the specific, so the user sees the first obstacle: rights,
// then configuration, then login method. They are repeated here and not left to the button,
// because the method is public.
bool TfrmKsefSettings::RequestOfflineCertificate()
{
    if (FChecking)
        return false;
    if (!FCanEdit || !FUser.IsAdmin) {
        SetStatus(QStringLiteral("Certyfikat KSeF trybu offline zamawia administrator."), true);
        return false;
    }
    if (!FConfigured) {
        SetStatus(QStringLiteral("KSeF nie jest skonfigurowany - najpierw zapisz dane dostępowe i ustaw środowisko."),
                  true);
        return false;
    }
    if (!CanRequestOfflineCertificate()) {
        SetStatus(QStringLiteral("Wniosek o certyfikat KSeF trybu offline wymaga uwierzytelnienia podpisem w programie "
                                 "(certyfikat KSeF zapisany w programie, certyfikat kwalifikowany albo pieczęć z folderu "
                                 "certyfikatów programu) - po tokenie KSeF ministerstwo odrzuca wniosek. Zmień metodę uwierzytelniania "
                                 "aktywnego środowiska."),
                  true);
        return false;
    }
    TKsefCertificateRequest request;
    try {
        // The manager prepares this for the active environment, which the checks above have shown
        // to be configured with a suitable method.
        request = FManager->PrepareRequest(FCompany.Id, kctOffline, QString());
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // No signer and no signed document are passed: this kind of request relies on the saved login
    // method and has no step for a one-time signature.
    return RunCertificateRequest(request, nullptr, QString(),
                                 request.IsPending() ? QStringLiteral("Trwa sprawdzanie wniosku o certyfikat KSeF trybu "
                                                                      "offline...")
                                                     : QStringLiteral("Trwa wniosek o certyfikat KSeF trybu offline..."));
}

} // namespace vendaro
