/*
 * Keeps one KSeF session per company and supplies a usable access token for it. A request goes
 * through the session table, then the store that outlives the program run, then a refresh, and
 * last a full login with the method set in the company's credentials. FLock guards the session
 * table and the authenticators, FStoreLock the reads and writes of the store; neither is held
 * during a network request. Methods taking a company number read the settings through the
 * repository, which belongs to its connection's thread, while a worker can pass a connection info
 * read earlier.
 */
#include "ksef/session/KsefService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/schemas/LibXml.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/client/KsefSecret.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <thread>

namespace vendaro {

namespace {

// The margin passed to the token checks, so that a token about to run out is replaced before a
// request is built on it.
const int kMarginSeconds = 60;

QString ExternalExpired() { return QStringLiteral("Sesja KSeF wygasła - podpisz ponownie dokument uwierzytelnienia."); }

// Tells a refresh that KSeF turned down from one that merely failed. A refusal leads to a new
// login; a server error such as 500 or a lost connection is passed on, so a passing fault does not
// throw away a session that may still work.
bool IsRefusedRefresh(const EKsefError& e)
{
    return e.HttpStatus == 401 || e.HttpStatus == 403 || dynamic_cast<const EKsefAuthError*>(&e);
}

// The texts of every ContextIdentifier/Nip element of a signed document, read
// without network, DTD or entity expansion; false when it is not such XML.
bool ContextNips(const QString& xml, QStringList& nips)
{
    InitLibXml();
    const QByteArray bytes = xml.toUtf8();
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), "auth.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    bool ok = doc->intSubset == nullptr; // a document type declaration is refused
    if (ok) {
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        // Matching by local name finds the elements under any namespace prefix. If the XPath
        // context or the evaluation fails, the list stays empty and the function still returns
        // true; the caller refuses an empty list.
        xmlXPathObjectPtr result = context ? xmlXPathEvalExpression(
                                                 BAD_CAST "//*[local-name()='ContextIdentifier']/*[local-name()='Nip']",
                                                 context)
                                           : nullptr;
        if (result && result->nodesetval)
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                // libxml2 allocates this text for the caller, so it is freed on each pass after
                // being copied into the list.
                xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
                nips << QString::fromUtf8(reinterpret_cast<const char*>(text));
                xmlFree(text);
            }
        if (result)
            xmlXPathFreeObject(result);
        if (context)
            xmlXPathFreeContext(context);
    }
    xmlFreeDoc(doc);
    return ok;
}

} // namespace

TKsefService::TKsefService(TKsefSettingsRepository* repository, IKsefTransportPtr transport)
    : FRepository(repository), FTransport(std::move(transport))
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Usługa KSeF wymaga repozytorium ustawień KSeF."));
    // The member is tested because the parameter has been moved from. A service given its own
    // transport starts without a store, so it remembers nothing between runs until SetSessionStore
    // is called.
    if (!FTransport)
        FSessionStore = std::make_unique<TKsefSessionStore>(TKsefSessionStore::DefaultKey());
}

TKsefService::~TKsefService() = default;

void TKsefService::SetSessionStore(std::unique_ptr<TKsefSessionStore> store)
{
    std::lock_guard lock(FLock);
    FSessionStore = std::move(store);
}

QDateTime TKsefService::UtcNow() const { return Clock ? Clock().toUTC() : vendaro::Clock::NowUtc(); }

// Creates the authenticator of an environment on first use and shares it afterwards, so all
// companies in that environment use one cache of public keys. Lookup and creation happen under one
// lock, so two threads cannot create two.
std::shared_ptr<TKsefAuthenticator> TKsefService::Authenticator(TKsefEnvironment environment)
{
    std::lock_guard lock(FLock);
    auto it = FAuthenticators.find(environment);
    if (it != FAuthenticators.end())
        return it->second;
    auto api = std::make_shared<TKsefApiClient>(TKsefApiClient::ForEnvironment(environment, FTransport));
    auto authenticator = std::make_shared<TKsefAuthenticator>(api);
    // Clock and Sleep are copied at this moment. Changing them on the service later has no effect
    // on authenticators that already exist, so they must be set before the first use.
    authenticator->Clock = Clock;
    // The hook checks the cancel flag before and after each wait.
    authenticator->Sleep = [this, sleep = Sleep](int ms) {
        if (FCancelled)
            throw EKsefCancelled(QStringLiteral("Przerwano."));
        if (sleep)
            sleep(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (FCancelled)
            throw EKsefCancelled(QStringLiteral("Przerwano."));
    };
    FAuthenticators.emplace(environment, authenticator);
    return authenticator;
}

// Gathers the company, environment and credentials, checking each before the next one depends on
// it, so the user sees the first missing setting. Number 0 is refused without asking the database.
// The result is a snapshot: later changes in the settings do not reach it.
TKsefConnectionInfo TKsefService::GetConnectionInfo(int companyId)
{
    TKsefConnectionInfo info;
    TCompanyRepository companies(FRepository->Connection());
    if (companyId == 0 || !companies.FindById(companyId, info.Company))
        throw EKsefSettingsError(Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje - wybierz firmę."), companyId));
    if (info.Company.Nip.trimmed().isEmpty())
        throw EKsefSettingsError(
            Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."), info.Company.ShortName));
    if (!FRepository->TryGetEnvironment(companyId, info.Environment))
        throw EKsefSettingsError(Format(QStringLiteral("KSeF nie jest skonfigurowany dla firmy %s - wybierz środowisko i "
                                                       "dane dostępowe w ustawieniach KSeF."),
                                        info.Company.ShortName));
    if (!IsKsefEnvironmentAvailable(info.Environment))
        throw EKsefSettingsError(Format(QStringLiteral("Firma %s ma ustawione środowisko %s KSeF, niedostępne w tej "
                                                       "wersji programu - wybierz środowisko produkcyjne w ustawieniach "
                                                       "KSeF."),
                                        info.Company.ShortName, KsefEnvironmentName(info.Environment)));
    if (!FRepository->FindCredentials(companyId, info.Environment, info.Credentials))
        throw EKsefSettingsError(Format(QStringLiteral("Brak danych dostępowych KSeF firmy %s dla środowiska %s - "
                                                       "uzupełnij je w ustawieniach KSeF."),
                                        info.Company.ShortName, KsefEnvironmentName(info.Environment)));
    return info;
}

// Runs a full login by the configured method and returns the tokens without storing them; Connect
// stores them, while EnsureTokens leaves that to its caller. Looks at neither the session table
// nor the store.
TKsefTokens TKsefService::Authenticate(const TKsefConnectionInfo& info)
{
    const auto authenticator = Authenticator(info.Environment);
    const TKsefCredentials& c = info.Credentials;
    switch (c.Method) {
    case kamToken:
        return authenticator->AuthenticateWithToken(info.Context(), c.FToken);
    case kamCertificate:
        return authenticator->AuthenticateWithSigner(info.Context(), c.SubjectType,
                                                     std::make_shared<TKsefStoreSigner>(c.CertificateThumbprint));
    case kamTestCertificate: {
        if (!KsefEnvironmentInfo(info.Environment).AllowsSelfSignedCertificates)
            throw EKsefSettingsError(
                QStringLiteral("Certyfikat testowy jest dopuszczalny tylko w środowisku testowym KSeF."));
        // A new self-signed certificate is made for every login by this method, issued for the
        // company's context value. The short name stands in when the full name is empty.
        const QString name = info.Company.Name.isEmpty() ? info.Company.ShortName : info.Company.Name;
        return authenticator->AuthenticateWithSigner(
            info.Context(), ksiCertificateSubject,
            TKsefSelfSignedSigner::CreateSeal(info.Context().Value, name, kkaRsa));
    }
    case kamKsefCertificate: {
        // Asked before the key is decrypted, so a missing or expired certificate gives a clear
        // settings message and the key is not touched.
        const QString problem = LoginCertificateProblem(c, UtcNow());
        if (!problem.isEmpty())
            throw EKsefSettingsError(problem);
        QByteArray key = TKsefSettingsRepository::DecryptCertificateKey(c.KsefCertificate.EncryptedKey);
        IKsefSignerPtr signer;
        try {
            // A certificate or key that the signer refuses is reported as a settings error, since
            // the user has to correct it there. The decrypted key is wiped on that path as well.
            signer = std::make_shared<TKsefStoredKeySigner>(c.KsefCertificate.CertificateDer, key);
        } catch (const EKsefOfflineCertificate& e) {
            TKsefSecret::Wipe(key);
            throw EKsefSettingsError(e.Message());
        }
        TKsefSecret::Wipe(key);
        return authenticator->AuthenticateWithSigner(info.Context(), ksiCertificateSubject, signer);
    }
    case kamExternalSignature:
        // There is nothing to sign with inside the program, so this method ends in the error
        // below, which tells the user how to go on.
        break;
    }
    throw EKsefSettingsError(QStringLiteral("Dla firmy ustawiono podpis poza programem - przygotuj dokument "
                                            "uwierzytelnienia, podpisz go i wczytaj podpisany plik."));
}

TKsefTokens TKsefService::AuthenticateWithSigner(const TKsefConnectionInfo& info, const IKsefSignerPtr& signer)
{
    if (!signer)
        throw EArgumentNilError(QStringLiteral("Uwierzytelnienie podpisem wymaga certyfikatu."));
    return Authenticator(info.Environment)->AuthenticateWithSigner(info.Context(), ksiCertificateSubject, signer);
}

TKsefTokens TKsefService::AuthenticateWithSignedXml(const TKsefConnectionInfo& info, const QString& signedXml)
{
    RequireSignedForCompany(info, signedXml);
    return Authenticator(info.Environment)->AuthenticateWithSignedXml(signedXml);
}

// Works on the tokens given by the caller and does not touch the session table: they are returned
// as they are, refreshed, or replaced by a new login. The caller can pass the result to
// RememberSession to keep it.
TKsefTokens TKsefService::EnsureTokens(const TKsefConnectionInfo& info, const TKsefTokens& current)
{
    const QDateTime now = UtcNow();
    if (!current.IsEmpty() && current.AccessToken.IsValidFor(now, kMarginSeconds))
        return current;
    if (current.RefreshToken.IsValidFor(now, kMarginSeconds)) {
        try {
            return Authenticator(info.Environment)->Refresh(current);
        } catch (const EKsefError& e) {
            if (!IsRefusedRefresh(e))
                throw;
            // The refused tokens are removed from the store, so that the next start of the program
            // does not load them again. Control then falls through to a full login.
            ForgetSession(info.Company.Nip, info.Environment);
        }
    }
    if (info.Credentials.Method == kamExternalSignature)
        throw EKsefAuthError(ExternalExpired(), 0, 0, QString());
    return Authenticate(info);
}

// Takes in tokens obtained outside AccessToken and decides what they are. The same access token
// changes nothing; the same refresh token with another access token is a refreshed session;
// anything else, including a change of environment, counts as a new login.
void TKsefService::RememberSession(const TKsefConnectionInfo& info, const TKsefTokens& tokens)
{
    if (tokens.IsEmpty())
        return;
    bool fresh = true;
    {
        std::lock_guard lock(FLock);
        auto it = FSessions.find(info.Company.Id);
        if (it != FSessions.end() && it->second.Environment == info.Environment) {
            if (it->second.Tokens.AccessToken.Token().SameAs(tokens.AccessToken.Token()))
                return;
            // The test for an empty token keeps two sessions without refresh tokens from being
            // taken for one and the same login.
            if (!it->second.Tokens.RefreshToken.IsEmpty()
                && it->second.Tokens.RefreshToken.Token().SameAs(tokens.RefreshToken.Token()))
                fresh = false;
        }
    }
    StoreSession(info, tokens, fresh);
}

// Replaces the company's entry in the table. A fresh login is also logged, checked for deadlines
// and saved to the store; a refreshed one keeps its first login time and skips all that. The store
// then still holds the older access token, but the refresh token there is the same one.
TKsefSession TKsefService::StoreSession(const TKsefConnectionInfo& info, const TKsefTokens& tokens, bool fresh)
{
    TKsefSession session;
    session.CompanyId = info.Company.Id;
    session.Nip = info.Company.Nip;
    session.Environment = info.Environment;
    session.Tokens = tokens;
    session.AuthenticatedAt = UtcNow();
    {
        std::lock_guard lock(FLock);
        auto it = FSessions.find(session.CompanyId);
        if (!fresh && it != FSessions.end())
            session.AuthenticatedAt = it->second.AuthenticatedAt;
        FSessions[session.CompanyId] = session;
    }
    // Logging and saving come after the lock is released, so slow file work does not block other
    // threads asking for a session.
    if (fresh) {
        const QString code = KsefEnvironmentCode(info.Environment);
        LogInfoFmt(QStringLiteral("KSeF: uwierzytelniono firmę %s (NIP %s) w środowisku %s."), info.Company.ShortName,
                   info.Company.Nip, code);
        const QString warning = TokenDeadlineWarningOncePerDay(info.Credentials.Method, UtcNow().toLocalTime());
        if (!warning.isEmpty())
            LogWarningFmt(QStringLiteral("KSeF: firma %s (NIP %s): %s"), info.Company.ShortName, info.Company.Nip,
                          warning);
        LogCertificateValidity(info);
        SaveRemembered(info, tokens);
    }
    return session;
}

void TKsefService::LogCertificateValidity(const TKsefConnectionInfo& info)
{
    const QDateTime local = UtcNow().toLocalTime();
    // The login has already succeeded when this runs, so a failed check ends as a warning in the
    // log and not as an error to the caller.
    try {
        // This check needs nothing but the connection info, so it comes before the thread test and
        // runs on worker threads too.
        if (info.Credentials.Method == kamKsefCertificate) {
            const QString warning = CertificateExpiryWarningOncePerDay(kctAuthentication,
                                                                       info.Credentials.KsefCertificate.ValidTo, local);
            if (!warning.isEmpty())
                LogWarningFmt(QStringLiteral("KSeF: firma %s (NIP %s): %s"), info.Company.ShortName, info.Company.Nip,
                              warning);
        }
        // The repository belongs to the thread of its connection; workers skip the offline check.
        if (!FRepository->Connection().IsOwnerThread())
            return;
        TKsefStoredOfflineCertificate offline;
        if (FRepository->FindActiveCertificate(info.Company.Id, info.Environment, kctOffline, offline, false)) {
            const QString warning = CertificateExpiryWarningOncePerDay(kctOffline, offline.ValidTo, local);
            if (!warning.isEmpty())
                LogWarningFmt(QStringLiteral("KSeF: firma %s (NIP %s): %s"), info.Company.ShortName, info.Company.Nip,
                              warning);
        }
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie sprawdzono ważności certyfikatu offline firmy %s: %s"),
                      info.Company.ShortName, QString::fromUtf8(e.what()));
    }
}

void TKsefService::SaveRemembered(const TKsefConnectionInfo& info, const TKsefTokens& tokens)
{
    if (!FSessionStore)
        return;
    try {
        std::lock_guard lock(FStoreLock);
        // The fingerprint of the credentials is saved with the tokens, and RestoreSession passes
        // it again when loading. A failed save is logged and no more: the session stays usable
        // from memory until the program ends.
        FSessionStore->Save(info.Company.Nip, info.Environment, TKsefSessionStore::Fingerprint(info.Credentials), tokens);
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie zapamiętano sesji firmy %s (NIP %s, %s): %s"), info.Company.ShortName,
                      info.Company.Nip, KsefEnvironmentCode(info.Environment), QString::fromUtf8(e.what()));
    }
}

// Removes just the stored copy; the entry in the session table stays and has to be erased or
// overwritten by the caller. Without a store or a NIP there is nothing to do.
void TKsefService::ForgetSession(const QString& nip, TKsefEnvironment environment)
{
    if (!FSessionStore || nip.isEmpty())
        return;
    try {
        std::lock_guard lock(FStoreLock);
        FSessionStore->Remove(nip, environment);
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie usunięto zapamiętanej sesji (NIP %s, %s): %s"), nip,
                      KsefEnvironmentCode(environment), QString::fromUtf8(e.what()));
    }
}

// Used when the table holds no session to take the NIP and environment from, so both are read from
// the repository. It therefore removes the session of the environment that is configured at the
// time of the call.
void TKsefService::ForgetCompanySession(int companyId)
{
    if (!FSessionStore)
        return;
    try {
        TCompanyRepository companies(FRepository->Connection());
        TCompany company;
        TKsefEnvironment environment;
        if (companies.FindById(companyId, company) && FRepository->TryGetEnvironment(companyId, environment))
            ForgetSession(company.Nip, environment);
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie usunięto zapamiętanej sesji firmy %d: %s"), companyId,
                      QString::fromUtf8(e.what()));
    }
}

TKsefSession TKsefService::Connect(int companyId) { return Connect(GetConnectionInfo(companyId)); }

// Logs in anew even when a usable session exists, and overwrites it in the table. Callers who
// merely want a valid token use AccessToken.
TKsefSession TKsefService::Connect(const TKsefConnectionInfo& info)
{
    const TKsefTokens tokens = Authenticate(info);
    return StoreSession(info, tokens, true);
}

// Returns a copy of the entry without checking its expiry; a true result does not mean that the
// tokens still work. When there is no entry, the output is reset, so old values do not linger in
// it.
bool TKsefService::TryGetSession(int companyId, TKsefSession& session)
{
    std::lock_guard lock(FLock);
    auto it = FSessions.find(companyId);
    if (it == FSessions.end()) {
        session = TKsefSession();
        return false;
    }
    session = it->second;
    return true;
}

bool TKsefService::HasSession(int companyId)
{
    std::lock_guard lock(FLock);
    return FSessions.count(companyId) > 0;
}

// Finds a session without logging in: first in memory, then in the store. An entry in memory is
// returned even when its tokens have expired, so callers check validity themselves. Errors of the
// store are logged and reported as no session.
bool TKsefService::RestoreSession(const TKsefConnectionInfo& info, TKsefSession& session)
{
    {
        std::lock_guard lock(FLock);
        auto it = FSessions.find(info.Company.Id);
        if (it != FSessions.end() && it->second.Environment == info.Environment) {
            session = it->second;
            return true;
        }
    }
    if (!FSessionStore)
        return false;
    try {
        TKsefTokens tokens;
        std::unique_lock storeLock(FStoreLock);
        if (!FSessionStore->TryLoad(info.Company.Nip, info.Environment, TKsefSessionStore::Fingerprint(info.Credentials),
                                    UtcNow(), kMarginSeconds, tokens))
            return false;
        // Released before FLock is taken, so the two locks are never held together and cannot
        // block each other through a different order.
        storeLock.unlock();
        // The time of login is not known for a restored session, so AuthenticatedAt stays unset.
        session = TKsefSession();
        session.CompanyId = info.Company.Id;
        session.Nip = info.Company.Nip;
        session.Environment = info.Environment;
        session.Tokens = tokens;
        {
            std::lock_guard lock(FLock);
            // If another thread has logged in meanwhile, or the table holds a session of another
            // environment, that entry is kept; this caller still gets the loaded session.
            FSessions.emplace(session.CompanyId, session); // only when the table had no entry
        }
        LogInfoFmt(QStringLiteral("KSeF: sesja firmy %s (NIP %s) w środowisku %s z poprzedniego uruchomienia "
                                  "programu, ważna do %s - bez ponownego uwierzytelnienia."),
                   info.Company.ShortName, info.Company.Nip, KsefEnvironmentCode(info.Environment),
                   tokens.RefreshToken.ValidUntil.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return true;
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie odczytano zapamiętanej sesji firmy %s (NIP %s, %s): %s"),
                      info.Company.ShortName, info.Company.Nip, KsefEnvironmentCode(info.Environment),
                      QString::fromUtf8(e.what()));
        return false;
    }
}

// True when neither token can be used any more. An expired access token alone is not enough,
// because a refresh can replace it without a new login.
bool TKsefService::NeedsAuthentication(const TKsefTokens& tokens) const
{
    const QDateTime now = UtcNow();
    return !tokens.AccessToken.IsValidFor(now, kMarginSeconds) && !tokens.RefreshToken.IsValidFor(now, kMarginSeconds);
}

QString TKsefService::AccessToken(int companyId) { return AccessToken(GetConnectionInfo(companyId)); }

// Tries the cheapest source first: a valid token in memory or in the store, then a refresh, then a
// full login. Network requests are made on a copy of the session, outside the lock.
QString TKsefService::AccessToken(const TKsefConnectionInfo& info)
{
    const int companyId = info.Company.Id;
    TKsefSession session;
    bool otherEnvironment = false;
    {
        std::lock_guard lock(FLock);
        auto it = FSessions.find(companyId);
        if (it != FSessions.end()) {
            if (it->second.Environment != info.Environment)
                otherEnvironment = true;
            else
                session = it->second;
        }
    }
    // The table has one entry per company, so a session of the former environment is revoked and
    // removed before another one is sought. This waits until the lock above is released, because
    // DisconnectSession takes it again.
    if (otherEnvironment) {
        bool had = false;
        DisconnectSession(companyId, had);
    }
    if (session.Tokens.RefreshToken.IsEmpty())
        RestoreSession(info, session);
    const QDateTime now = UtcNow();
    if (session.Tokens.AccessToken.IsValidFor(now, kMarginSeconds))
        return session.Tokens.AccessToken.Value();
    if (session.Tokens.RefreshToken.IsValidFor(now, kMarginSeconds)) {
        try {
            session.Tokens = Authenticator(info.Environment)->Refresh(session.Tokens);
            session.CompanyId = companyId;
            session.Nip = info.Company.Nip;
            session.Environment = info.Environment;
            {
                std::lock_guard lock(FLock);
                // Written directly and not through StoreSession: the copy already carries the time
                // of login, and a refresh is neither logged nor saved as a new one.
                FSessions[companyId] = session;
            }
            return session.Tokens.AccessToken.Value();
        } catch (const EKsefError& e) {
            if (!IsRefusedRefresh(e))
                throw;
            ForgetSession(info.Company.Nip, info.Environment);
        }
    }
    // A new login would need a document signed by the user, which cannot be done here, so the
    // caller gets an error asking for it.
    if (info.Credentials.Method == kamExternalSignature)
        throw EKsefAuthError(ExternalExpired(), 0, 0, QString());
    return Connect(info).Tokens.AccessToken.Value();
}

// Erases the entry under the lock first and works on the copy afterwards. Of two threads
// disconnecting the same company, one finds the session and revokes it, and the other gets
// hadSession false.
void TKsefService::DisconnectSession(int companyId, bool& hadSession)
{
    TKsefSession session;
    {
        std::lock_guard lock(FLock);
        auto it = FSessions.find(companyId);
        hadSession = it != FSessions.end();
        if (!hadSession)
            return;
        session = it->second;
        FSessions.erase(it);
    }
    ForgetSession(session.Nip, session.Environment);
    try {
        // A failed revocation is logged as a warning. Locally the session is already gone, so the
        // user can go on without KSeF being reachable.
        Authenticator(session.Environment)->Revoke(session.Tokens);
    } catch (const EKsefError& e) {
        LogWarningFmt(QStringLiteral("KSeF: nie udało się unieważnić sesji firmy %d (%s): %s"), companyId,
                      KsefEnvironmentCode(session.Environment), e.Message());
    }
}

void TKsefService::Disconnect(int companyId)
{
    bool had = false;
    DisconnectSession(companyId, had);
    // After a restart a session may exist in the store alone; it is then deleted there without
    // being loaded or revoked.
    if (!had)
        ForgetCompanySession(companyId);
}

QString TKsefService::PrepareExternalSignature(int companyId)
{
    const TKsefConnectionInfo info = GetConnectionInfo(companyId);
    // The challenge is not kept between the two halves of the login, since the document to be
    // signed contains it.
    TKsefChallenge challenge;
    return Authenticator(info.Environment)->PrepareExternalSignature(info.Context(), info.Credentials.SubjectType,
                                                                      challenge);
}

TKsefSession TKsefService::CompleteExternalSignature(int companyId, const QString& signedXml)
{
    const TKsefConnectionInfo info = GetConnectionInfo(companyId);
    // Must come before the request: the tokens are stored under this company, so a document signed
    // for another one would give it a foreign session.
    RequireSignedForCompany(info, signedXml);
    const TKsefTokens tokens = Authenticator(info.Environment)->AuthenticateWithSignedXml(signedXml);
    return StoreSession(info, tokens, true);
}

void TKsefService::RequireSignedForCompany(const TKsefConnectionInfo& info, const QString& signedXml)
{
    // The NIP is compared as KSeF reads it (digits only), so a NIP stored with
    // hyphens still matches, and a NIP inside a longer text never does.
    const QString expected = info.Context().Value;
    QStringList nips;
    // At least one NIP must be found, because the loop below has nothing to check in an empty list
    // and would leave the result true. Every NIP found has to match: a document with two contexts,
    // one of them another company's, is refused.
    bool matches = !expected.isEmpty() && ContextNips(signedXml, nips) && !nips.isEmpty();
    for (const QString& nip : nips)
        matches = matches && nip.trimmed() == expected;
    if (!matches)
        throw EKsefSettingsError(Format(QStringLiteral("Podpisany dokument nie dotyczy firmy %s (NIP %s)."),
                                        info.Company.ShortName, info.Company.Nip));
}

// Methods other than the external signature answer false at once, since the program can log in
// with them by itself. Otherwise a session from the store may be loaded into the table as a side
// effect, and the user is asked to sign when neither of its tokens is usable.
bool TKsefService::NeedsExternalSignature(int companyId)
{
    const TKsefConnectionInfo info = GetConnectionInfo(companyId);
    if (info.Credentials.Method != kamExternalSignature)
        return false;
    TKsefSession session;
    if (!RestoreSession(info, session))
        return true;
    return NeedsAuthentication(session.Tokens);
}

void TKsefService::SwitchEnvironment(int companyId, TKsefEnvironment environment, const QString& user)
{
    // The order matters: Disconnect may read the configured environment to find the stored
    // session, so it has to run while the old environment is still set.
    Disconnect(companyId);
    FRepository->SetEnvironment(companyId, environment, user);
}

// Returns the first problem found as text for the user, or an empty string when the certificate
// can be used to log in. Absence is tested before expiry, so a missing certificate is not reported
// as expired. The key is checked for being present, not for being readable.
QString TKsefService::LoginCertificateProblem(const TKsefCredentials& credentials, const QDateTime& utcNow)
{
    if (credentials.KsefCertificate.IsEmpty())
        return QStringLiteral("Brak certyfikatu KSeF zapisanego w programie dla tego środowiska - zamów certyfikat w "
                              "programie albo wczytaj go z plików z Aplikacji Podatnika KSeF (ustawienia KSeF firmy, "
                              "zakładka „Dane dostępowe”).");
    if (credentials.KsefCertificate.IsExpired(utcNow))
        return CertificateExpiredNotice(kctAuthentication, credentials.KsefCertificate.ValidTo);
    if (credentials.KsefCertificate.EncryptedKey.trimmed().isEmpty())
        return QStringLiteral("Brak klucza certyfikatu KSeF zapisanego w programie - wczytaj certyfikat ponownie albo "
                              "zamów nowy.");
    return {};
}

} // namespace vendaro
