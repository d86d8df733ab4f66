/*
 * Enrolment takes three calls in order: PrepareRequest collects the connection data and any
 * unfinished application, Execute signs in and talks to the API, and ApplyResult stores what came
 * back. The request object carries the state between them, and Execute itself calls no repository
 * method, which lets it run away from the thread that owns the database. Import is a shorter path:
 * read the files, check the certificate against the company and environment, then save. The
 * methods here that write to the repository check the edit right first.
 */
#include "ksef/certificates/KsefCertificateManager.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ksef/client/KsefKeyDecryption.h"
#include "ksef/client/KsefPfx.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"

namespace vendaro {

namespace {

QString PurposePhrase(TKsefCertificateType purpose)
{
    return QStringLiteral("certyfikat KSeF ") + KsefCertificatePurposeText(purpose);
}

// The day shown is the local one: 30 June 22:30 UTC reads as 01.07 on a machine two hours ahead of
// UTC.
QString ShortLocalDate(const QDateTime& utc) { return utc.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

// A null service is refused here, so the other methods can dereference FService without testing
// it.
TKsefCertificateManager::TKsefCertificateManager(std::shared_ptr<TKsefService> service) : FService(std::move(service))
{
    if (!FService)
        throw EArgumentNilError(QStringLiteral("Certyfikaty KSeF wymagają usługi KSeF."));
}

// An injected Clock replaces the system time, and its value is converted to UTC because validity
// checks compare in UTC.
QDateTime TKsefCertificateManager::UtcNow() const { return Clock ? Clock().toUTC() : vendaro::Clock::NowUtc(); }

// Either flag is enough; only a caller with both off is refused. The default Rights have both on,
// so a caller must narrow them for the check to have an effect.
void TKsefCertificateManager::RequireEdit() const
{
    if (!Rights.CanEdit && !Rights.IsAdmin)
        throw EKsefSettingsError(QStringLiteral("Brak uprawnień do zmiany ustawień KSeF."));
}

// Tells whether the company's stored sign-in method can be used for an enrolment. For the other
// methods Execute needs a signer or a signed XML document from its caller.
bool TKsefCertificateManager::MethodAllowsRequest(TKsefAuthMethod method)
{
    return method == kamCertificate || method == kamTestCertificate || method == kamKsefCertificate;
}

// The text goes through CertificateName just as a name typed by the user does, so both follow the
// same naming rules. Purposes other than offline get the authentication wording.
QString TKsefCertificateManager::DefaultName(const QString& companyShortName, TKsefCertificateType purpose)
{
    return TKsefApiClient::CertificateName(Format(QStringLiteral("%s - Vendaro - %s"), companyShortName.trimmed(),
                                                  purpose == kctOffline ? QStringLiteral("offline")
                                                                        : QStringLiteral("uwierzytelnianie")));
}

// Builds everything Execute needs, so that the worker does not have to query the settings for it.
// A blank name, including one of spaces alone, is replaced by the default built from the company's
// short name.
TKsefCertificateRequest TKsefCertificateManager::PrepareRequest(int companyId, TKsefCertificateType purpose,
                                                                const QString& name)
{
    TKsefCertificateRequest request;
    request.Info = FService->GetConnectionInfo(companyId);
    FService->Authenticator(request.Info.Environment);
    request.Purpose = purpose;
    request.Name = name.trimmed().isEmpty() ? DefaultName(request.Info.Company.ShortName, purpose)
                                            : TKsefApiClient::CertificateName(name);
    TKsefStoredOfflineCertificate pending;
    // An unfinished application for the same company, environment and purpose is resumed, not
    // duplicated. Its reference number and key blob must travel together, since the certificate
    // KSeF issues belongs to the key of that application. The stored name, when there is one,
    // overrides the name the caller gave.
    if (FService->Repository().FindPendingCertificate(companyId, request.Info.Environment, purpose, pending)) {
        request.PendingId = pending.Id;
        request.ReferenceNumber = pending.ReferenceNumber;
        request.KeyBlob = pending.KeyBlob;
        if (!pending.Name.isEmpty())
            request.Name = pending.Name;
    }
    return request;
}

// Signs in once, enrols and revokes the tokens again. It throws when sign-in or enrolment raises;
// a refusal or a delay reported by KSeF comes back in the result's status for ApplyResult to sort
// out.
TKsefOfflineEnrollmentResult TKsefCertificateManager::Execute(const TKsefCertificateRequest& request,
                                                              const IKsefSignerPtr& signer, const QString& signedXml)
{
    auto service = FService; // kept alive for the worker
    auto tokens = std::make_shared<TKsefTokens>();
    // The order is a priority: a document that is already signed wins over a signer, and both win
    // over the stored credentials. The method is examined only when neither was supplied, and an
    // unsuitable one raises the exception that tells the caller to obtain a signature.
    if (!signedXml.trimmed().isEmpty())
        *tokens = service->AuthenticateWithSignedXml(request.Info, signedXml);
    else if (signer)
        *tokens = service->AuthenticateWithSigner(request.Info, signer);
    else if (!MethodAllowsRequest(request.Info.Credentials.Method))
        throw EKsefEnrollmentNeedsSignature(TKsefCertificateEnrollment::SignatureRequiredText());
    else
        *tokens = service->Authenticate(request.Info);
    const auto authenticator = service->Authenticator(request.Info.Environment);
    // Captures by reference, which is sound because it is called only inside this function. Its
    // own failure is swallowed so that it cannot replace the result or the exception in progress.
    const auto revoke = [&] {
        try {
            authenticator->Revoke(*tokens);
        } catch (...) {
            // The enrolment's own outcome or error is what the user needs to see.
        }
    };
    try {
        // The enrolment receives a function, not a copied token, so each call reads the access
        // token from the shared token set.
        TKsefCertificateEnrollment enrollment(authenticator->Api().get(),
                                              [tokens] { return tokens->AccessToken.Value(); }, request.Purpose);
        enrollment.Timeout = Timeout;
        enrollment.Sleep = Sleep;
        // A pending application is completed with its saved number and key. Calling Start for it
        // would file a second application.
        TKsefOfflineEnrollmentResult result = request.IsPending()
                                                  ? enrollment.Complete(request.ReferenceNumber, request.KeyBlob)
                                                  : enrollment.Start(request.Name);
        revoke();
        return result;
    } catch (...) {
        // Revocation runs on this path too, so a failed enrolment does not leave the session open.
        // The bare throw then passes on the original exception with its type intact.
        revoke();
        throw;
    }
}

// Turns the enrolment result into stored rows and a text for the user. The three branches are
// tested in order: a certificate is present, the status is a failure, and anything else counts as
// still pending.
TKsefCertificateOutcome TKsefCertificateManager::ApplyResult(const TKsefCertificateRequest& request,
                                                             const TKsefOfflineEnrollmentResult& result,
                                                             const QString& user, bool useForLogin)
{
    RequireEdit();
    TKsefSettingsRepository& repository = FService->Repository();
    TKsefCertificateOutcome outcome;
    int id = request.PendingId;
    // A new application is saved before the outcome is examined, so its number and key are kept
    // even if the certificate is not ready. A resumed one already has a row and keeps its id.
    // Without a reference number nothing is saved and the id stays 0.
    if (id == 0 && !result.ReferenceNumber.isEmpty())
        id = repository.SaveEnrollment(request.Info.Company.Id, request.Info.Environment, request.Purpose,
                                       result.ReferenceNumber, request.Name, result.KeyBlob, user);
    outcome.CertificateId = id;
    const QString phrase = PurposePhrase(request.Purpose);
    if (result.HasCertificate()) {
        repository.ActivateCertificate(id, result.SerialNumber, result.CertificateDer);
        outcome.Kind = kcokIssued;
        outcome.SerialNumber = result.SerialNumber;
        outcome.Text = Format(QStringLiteral("Wydano %s %s, ważny do %s."), phrase, result.SerialNumber,
                              ShortLocalDate(CertificateInfoFromDer(result.CertificateDer).NotAfter));
        // An offline certificate is not made the login method, even when the caller asks for it.
        if (useForLogin && request.Purpose == kctAuthentication) {
            UseForLogin(request.Info.Company.Id, request.Info.Environment, user);
            outcome.Text += Format(QStringLiteral(" Logowanie do KSeF: „%s”."), KsefAuthMethodName(kamKsefCertificate));
        }
    } else if (result.Status.IsFailed()) {
        // With no saved row there is nothing to deactivate; the rejection is still reported in the
        // text.
        if (id != 0)
            repository.DeactivateCertificate(id, result.Status.Message());
        outcome.Kind = kcokRejected;
        outcome.Text = Format(QStringLiteral("KSeF odrzucił wniosek o %s: %s"), phrase, result.Status.Message());
    } else {
        outcome.Kind = kcokPending;
        // Code 0 together with a description is treated as a filed application whose certificate
        // could not be fetched yet. The text then quotes the number and the reason, where an
        // ordinary wait gets the shorter message.
        if (result.Status.Code == 0 && !result.Status.Description.trimmed().isEmpty())
            outcome.Text = Format(QStringLiteral("Wniosek o %s złożony (numer %s), ale nie udało się jeszcze pobrać "
                                                 "certyfikatu: %s Wniosek i klucz zapisano w programie - sprawdź "
                                                 "wniosek za kilka minut."),
                                  phrase, result.ReferenceNumber, result.Status.Description.trimmed());
        else
            outcome.Text = Format(QStringLiteral("Wniosek o %s przyjęty - certyfikat nie jest jeszcze gotowy. Sprawdź "
                                                 "wniosek za kilka minut."),
                                  phrase);
    }
    return outcome;
}

TKsefImportedCertificate TKsefCertificateManager::ImportFiles(int companyId, TKsefEnvironment environment,
                                                              const QString& certificateFile, const QString& keyFile,
                                                              const QString& password, const QString& user)
{
    TKsefImportedCertificate imported = ImportCertificateFiles(certificateFile, keyFile, password);
    try {
        SaveImported(companyId, environment, imported, user);
    } catch (...) {
        // The imported data includes the private key blob, so it is cleared before the exception
        // leaves. The caller gets either a saved certificate or none.
        imported.Clear();
        throw;
    }
    return imported;
}

TKsefImportedCertificate TKsefCertificateManager::ImportPfx(int companyId, TKsefEnvironment environment,
                                                            const QString& fileName, const QString& password,
                                                            const QString& user)
{
    TKsefImportedCertificate imported = ImportPfxFile(fileName, password);
    try {
        SaveImported(companyId, environment, imported, user);
    } catch (...) {
        // Same rule as for separate files: a certificate that fails the check or the save is
        // cleared, not handed back.
        imported.Clear();
        throw;
    }
    return imported;
}

// The parameter is not const because the check fills in its Notice, which the import methods then
// return to the caller. The result is the value returned by the repository's save.
int TKsefCertificateManager::SaveImported(int companyId, TKsefEnvironment environment,
                                          TKsefImportedCertificate& imported, const QString& user)
{
    RequireEdit();
    TCompanyRepository companies(FService->Repository().Connection());
    TCompany company;
    // Id 0 is refused without a query. The company must exist because its NIP is needed for the
    // check that follows.
    if (companyId == 0 || !companies.FindById(companyId, company))
        throw EKsefSettingsError(Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje - wybierz firmę."), companyId));
    CheckImportedCertificate(imported, company.Nip, environment, UtcNow());
    return FService->Repository().SaveImportedCertificate(companyId, environment, imported.Purpose,
                                                          imported.Certificate.DisplayName, imported.Certificate.Der,
                                                          imported.KeyBlob, user);
}

// Switches the login method and leaves the other stored credentials as they were, so an earlier
// setup is not lost. When the company has none for this environment, a fresh record is started
// with the certificate subject as its subject type.
void TKsefCertificateManager::UseForLogin(int companyId, TKsefEnvironment environment, const QString& user)
{
    RequireEdit();
    TKsefSettingsRepository& repository = FService->Repository();
    TKsefCredentials credentials;
    if (!repository.FindCredentials(companyId, environment, credentials)) {
        credentials = TKsefCredentials();
        credentials.CompanyId = companyId;
        credentials.Environment = environment;
        credentials.SubjectType = ksiCertificateSubject;
    }
    credentials.Method = kamKsefCertificate;
    repository.SaveCredentials(credentials, user);
}

// Checks go from the issuer to the environment, the dates and the owner, and the first mismatch
// throws. Notice is assigned at the very end, so a rejected certificate keeps whatever notice it
// had.
void TKsefCertificateManager::CheckImportedCertificate(TKsefImportedCertificate& imported, const QString& companyNip,
                                                       TKsefEnvironment environment, const QDateTime& utcNow)
{
    const TKsefCertificateInfo& c = imported.Certificate;
    if (c.IsEmpty())
        throw EKsefCertificateFile(QStringLiteral("Brak certyfikatu do sprawdzenia."));
    const QString issuer = c.IssuerDisplayName.trimmed();
    if (!c.IsKsefIssued())
        throw EKsefCertificateFile(Format(QStringLiteral("Certyfikat nie został wydany przez KSeF (wystawca: %s). Wczytaj "
                                                         "certyfikat KSeF pobrany z Aplikacji Podatnika KSeF - certyfikat "
                                                         "kwalifikowany albo pieczęć wybierz w metodzie „Certyfikat "
                                                         "(podpis XAdES)”."),
                                          issuer));
    // The whole issuer name must match, apart from letter case. Another name that IsKsefIssued
    // accepts therefore counts as a test issuer, which is refused in production and accepted
    // elsewhere.
    const bool production = issuer.compare(u"CCK KSeF", Qt::CaseInsensitive) == 0;
    if (IsKsefProduction(environment) && !production)
        throw EKsefCertificateFile(Format(QStringLiteral("Certyfikat wydano w środowisku testowym KSeF (wystawca: %s) - w "
                                                         "środowisku produkcyjnym potrzebny jest certyfikat z "
                                                         "produkcyjnej Aplikacji Podatnika KSeF."),
                                          issuer));
    if (!IsKsefProduction(environment) && production)
        throw EKsefCertificateFile(Format(QStringLiteral("Certyfikat wydano w środowisku produkcyjnym KSeF - firma ma "
                                                         "wybrane środowisko %s, w którym potrzebny jest certyfikat z "
                                                         "tego środowiska."),
                                          KsefEnvironmentName(environment)));
    // Both ends of the validity period are inclusive: a certificate is accepted at the exact
    // moment of NotBefore and at that of NotAfter.
    if (c.NotBefore.toUTC() > utcNow)
        throw EKsefCertificateFile(
            Format(QStringLiteral("Certyfikat jest ważny dopiero od %s."), ShortLocalDate(c.NotBefore)));
    if (utcNow > c.NotAfter.toUTC())
        throw EKsefCertificateFile(CertificateExpiredNotice(imported.Purpose, c.NotAfter));
    // Dashes and spaces are removed from the company's number only, so "123-456-32-18" is compared
    // as "1234563218". The number from the certificate is expected to be plain already.
    QString nip = companyNip;
    nip.remove(u'-');
    nip.remove(u' ');
    if (!imported.Nip.isEmpty() && imported.Nip != nip)
        throw EKsefCertificateFile(Format(QStringLiteral("Certyfikat wydano dla NIP %s, a firma ma NIP %s - wczytaj "
                                                         "certyfikat tej firmy."),
                                          imported.Nip, nip));
    QStringList notices;
    // A certificate without a NIP is not refused, since a person may act for the company. The user
    // is told that KSeF decides at the first connection, and the PESEL is masked in that text.
    if (imported.Nip.isEmpty() && !imported.Pesel.isEmpty())
        notices << Format(QStringLiteral("Certyfikat wydano dla osoby (PESEL %s). Uprawnienia tej osoby do działania w "
                                         "imieniu firmy (NIP %s) KSeF sprawdzi przy pierwszym połączeniu."),
                          MaskPesel(imported.Pesel), nip);
    else if (imported.Nip.isEmpty())
        notices << QStringLiteral("Certyfikat nie zawiera NIP-u ani PESEL-u - uprawnienia KSeF sprawdzi przy pierwszym "
                                  "połączeniu.");
    // The expiry warning is worked out in local time, unlike the UTC comparisons above. It is
    // added after the ownership notice, and with neither present Notice becomes empty.
    const QString warning = CertificateExpiryWarning(imported.Purpose, c.NotAfter, utcNow.toLocalTime());
    if (!warning.isEmpty())
        notices << warning;
    imported.Notice = notices.join(u' ');
}

} // namespace vendaro
