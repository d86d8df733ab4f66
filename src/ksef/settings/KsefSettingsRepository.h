/*
 * Declares the store for a company's KSeF access, working over one database connection. Static
 * functions convert tokens and key blobs to text and back, so they need no instance; the other
 * methods address rows by company, mostly narrowed by environment and certificate purpose. An
 * enrolled certificate is saved first with its request number and key, then activated by row id
 * with its serial number and certificate, or deactivated with a message. An imported certificate
 * arrives with certificate and key together. The table admits one active certificate per company,
 * environment and purpose, which ties activation to retiring the previous one.
 */
#pragma once
// Stores and reads a company's KSeF settings, its access data per environment
// and the certificates the program requested or loaded from files. The KSeF
// token and every private key reach the database only encrypted with the
// installation's data secret.
#include "ksef/client/KsefSettings.h"

#include <functional>
#include <memory>

namespace vendaro {

// Forward declarations are enough here, since these types appear only as pointers, references, a
// return type or a smart pointer's argument.
class TDbConnection;
class TDbQuery;
class TCompanyRepository;
struct TCompany;

class TKsefSettingsRepository {
public:
    static bool IsSupportedProvider(const QString& provider);
    static QString EncryptTokenSecret(const TKsefSecret& token);
    // The preview is an optional output; callers that need just the secret leave it out.
    static TKsefSecret DecryptTokenSecret(const QString& encrypted, QString* preview = nullptr);
    static QString EncryptToken(const QString& token);
    static QString DecryptToken(const QString& encrypted);
    static QString EncryptCertificateKey(const QByteArray& keyBlob);
    static QByteArray DecryptCertificateKey(const QString& encrypted);

    explicit TKsefSettingsRepository(TDbConnection* connection);
    // Declared here and defined where TCompanyRepository is complete, because unique_ptr cannot
    // delete an incomplete type.
    ~TKsefSettingsRepository();
    TKsefSettingsRepository(const TKsefSettingsRepository&) = delete;
    TKsefSettingsRepository& operator=(const TKsefSettingsRepository&) = delete;

    // Dereferences without a check, so the pointer given to the constructor must not be null.
    TDbConnection& Connection() const { return *FConnection; }
    bool SchemaExists();
    void CreateSchema();

    bool FindSettings(int companyId, TKsefCompanySettings& settings);
    bool TryGetEnvironment(int companyId, TKsefEnvironment& environment);
    void SetEnvironment(int companyId, TKsefEnvironment environment, const QString& user);
    void SetObligationFrom(int companyId, const QDate& date, const QString& user);
    void SetAutoSend(int companyId, bool enabled, const QString& user);
    void SetAutoDownload(int companyId, bool enabled, const QString& user);

    bool FindCredentials(int companyId, TKsefEnvironment environment, TKsefCredentials& credentials);
    void SaveCredentials(TKsefCredentials& credentials, const QString& user);
    void DeleteCredentials(int companyId, TKsefEnvironment environment);

    // The key blob is required already at enrollment: the klucz column is NOT NULL in every state.
    int SaveEnrollment(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                       const QString& referenceNumber, const QString& name, const QByteArray& keyBlob,
                       const QString& user);
    // A row may enter state 2 only with both serial number and certificate present, which is why
    // both are passed together.
    void ActivateCertificate(int id, const QString& serialNumber, const QByteArray& certificateDer);
    void DeactivateCertificate(int id, const QString& message);
    // Takes no request number; since schema step 6 that column may be NULL outside state 1.
    int SaveImportedCertificate(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                                const QString& name, const QByteArray& certificateDer, const QByteArray& keyBlob,
                                const QString& user);
    bool FindActiveCertificate(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                               TKsefStoredOfflineCertificate& certificate, bool withKey);
    bool FindPendingCertificate(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                                TKsefStoredOfflineCertificate& certificate);
    TKsefStoredCertificates GetCertificates(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose);

    int SaveOfflineEnrollment(int companyId, TKsefEnvironment environment, const QString& referenceNumber,
                              const QString& name, const QByteArray& keyBlob, const QString& user);
    TKsefStoredCertificates GetOfflineCertificates(int companyId, TKsefEnvironment environment);
    bool FindPendingOfflineCertificate(int companyId, TKsefEnvironment environment,
                                       TKsefStoredOfflineCertificate& certificate);
    bool FindActiveOfflineCertificate(int companyId, TKsefEnvironment environment,
                                      TKsefStoredOfflineCertificate& certificate);
    void ActivateOfflineCertificate(int id, const QString& serialNumber, const QByteArray& certificateDer);
    void DeactivateOfflineCertificate(int id, const QString& message);

private:
    void InTransaction(const std::function<void()>& body);
    static void CheckEnvironment(TKsefEnvironment environment);
    TCompany RequireCompany(int companyId);
    void RequireSettingsRow(int companyId);
    int CredentialsId(int companyId, TKsefEnvironment environment);
    TKsefCredentials ReadCredentials(const TDbQuery& q);
    static TKsefStoredOfflineCertificate ReadStoredCertificate(const TDbQuery& q, bool withKey);
    bool FindCertificateInState(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                                TKsefOfflineCertificateState state, bool withKey,
                                TKsefStoredOfflineCertificate& certificate);
    TKsefAuthCertificate FindAuthCertificate(int companyId, TKsefEnvironment environment);
    // The unique index rejects a second active row for the same company, environment and purpose,
    // so an older one must leave state 2 before its successor enters it.
    void SupersedeActiveCertificates(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                                     int keepId, const QString& serial);

    // Held as a raw pointer, so the connection must stay alive as long as the repository uses it.
    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
