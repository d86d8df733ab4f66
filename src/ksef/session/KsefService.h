#pragma once
// Turns a company id into a working KSeF connection: finds the environment and
// access data of the company, authenticates by the chosen method, keeps one
// session per company, remembers the refresh token across runs, refreshes the
// access token and revokes the session on disconnect.
//
// One service is shared by the main thread and workers: the session table and
// the authenticators are guarded by one lock that is never held over a request.
// Workers keep the service alive through a std::shared_ptr and call the
// operations that take a TKsefConnectionInfo read on the main thread (the
// settings repository belongs to the main thread's connection).
#include "ksef/client/KsefSettings.h"
#include "ksef/session/KsefAuthenticator.h"
#include "ksef/session/KsefSessionStore.h"
#include "masterdata/company/Company.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace vendaro {

class TKsefSettingsRepository;

struct TKsefSession {
    int CompanyId = 0;
    QString Nip;
    TKsefEnvironment Environment = keTest;
    TKsefTokens Tokens;
    QDateTime AuthenticatedAt; // UTC; invalid for a session read back from the store
};

struct TKsefConnectionInfo {
    TCompany Company;
    TKsefEnvironment Environment = keTest;
    TKsefCredentials Credentials;
    TKsefContextIdentifier Context() const { return TKsefContextIdentifier::FromNip(Company.Nip); }
};

VENDARO_EXCEPTION(EKsefCancelled, Exception);

class TKsefService {
public:
    // Without a transport the standard one is used and refresh tokens are
    // remembered in the per-user store.
    TKsefService(TKsefSettingsRepository* repository, IKsefTransportPtr transport);
    ~TKsefService();

    TKsefSettingsRepository& Repository() const { return *FRepository; }
    void SetSessionStore(std::unique_ptr<TKsefSessionStore> store);
    TKsefSessionStore* SessionStore() const { return FSessionStore.get(); }
    TKsefAuthenticator::TClock Clock;
    TKsefAuthenticator::TSleep Sleep;
    // Set to stop waiting authentications: the sleep hook raises EKsefCancelled.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }

    std::shared_ptr<TKsefAuthenticator> Authenticator(TKsefEnvironment environment);

    TKsefConnectionInfo GetConnectionInfo(int companyId);
    TKsefTokens Authenticate(const TKsefConnectionInfo& info);
    TKsefTokens AuthenticateWithSigner(const TKsefConnectionInfo& info, const IKsefSignerPtr& signer);
    TKsefTokens AuthenticateWithSignedXml(const TKsefConnectionInfo& info, const QString& signedXml);
    TKsefTokens EnsureTokens(const TKsefConnectionInfo& info, const TKsefTokens& current);
    void RememberSession(const TKsefConnectionInfo& info, const TKsefTokens& tokens);
    TKsefSession Connect(int companyId);
    TKsefSession Connect(const TKsefConnectionInfo& info);
    bool TryGetSession(int companyId, TKsefSession& session);
    bool HasSession(int companyId);
    bool RestoreSession(const TKsefConnectionInfo& info, TKsefSession& session);
    bool NeedsAuthentication(const TKsefTokens& tokens) const;
    QString AccessToken(int companyId);
    QString AccessToken(const TKsefConnectionInfo& info);
    void Disconnect(int companyId);
    QString PrepareExternalSignature(int companyId);
    TKsefSession CompleteExternalSignature(int companyId, const QString& signedXml);
    static void RequireSignedForCompany(const TKsefConnectionInfo& info, const QString& signedXml);
    bool NeedsExternalSignature(int companyId);
    void SwitchEnvironment(int companyId, TKsefEnvironment environment, const QString& user);
    static QString LoginCertificateProblem(const TKsefCredentials& credentials, const QDateTime& utcNow);

private:
    QDateTime UtcNow() const;
    TKsefSession StoreSession(const TKsefConnectionInfo& info, const TKsefTokens& tokens, bool fresh);
    void SaveRemembered(const TKsefConnectionInfo& info, const TKsefTokens& tokens);
    void ForgetSession(const QString& nip, TKsefEnvironment environment);
    void ForgetCompanySession(int companyId);
    void LogCertificateValidity(const TKsefConnectionInfo& info);
    void DisconnectSession(int companyId, bool& hadSession);

    TKsefSettingsRepository* FRepository;
    IKsefTransportPtr FTransport;
    std::mutex FLock; // the two tables below
    std::map<TKsefEnvironment, std::shared_ptr<TKsefAuthenticator>> FAuthenticators;
    std::map<int, TKsefSession> FSessions;
    std::unique_ptr<TKsefSessionStore> FSessionStore;
    std::mutex FStoreLock; // one writer of the per-user settings file at a time
    std::atomic<bool> FCancelled{false};
};
using TKsefServicePtr = std::shared_ptr<TKsefService>;

} // namespace vendaro
