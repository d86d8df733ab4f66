#pragma once
// Gives a company a KSeF certificate, for authentication or for offline QR
// signing: enrolment (one sign-in, the request, the revocation, the outcome
// stored with a text for the user) and import of certificate and key files or
// of a PFX container, checked against the company and its environment.
#include "ksef/client/KsefCertificateFile.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/session/KsefService.h"

namespace vendaro {

struct TKsefCertificateRequest {
    TKsefConnectionInfo Info;
    TKsefCertificateType Purpose = kctAuthentication;
    QString Name;
    int PendingId = 0;
    QString ReferenceNumber;
    QByteArray KeyBlob;
    bool IsPending() const { return PendingId != 0 && !ReferenceNumber.isEmpty(); }
};

enum TKsefCertificateOutcomeKind { kcokIssued, kcokPending, kcokRejected };

struct TKsefCertificateOutcome {
    TKsefCertificateOutcomeKind Kind = kcokPending;
    int CertificateId = 0;
    QString SerialNumber;
    QString Text;
};

// Who asks: operations that change certificates check it themselves, not only
// the buttons that lead to them.
struct TKsefCertificateRights {
    bool IsAdmin = false;
    bool CanEdit = false; // add or edit of KSEF_SETTINGS
};

class TKsefCertificateManager {
public:
    explicit TKsefCertificateManager(std::shared_ptr<TKsefService> service);

    TKsefService& Service() const { return *FService; }
    TKsefAuthenticator::TClock Clock;
    TKsefAuthenticator::TSleep Sleep;
    int Timeout = 60000;
    TKsefCertificateRights Rights{true, true};

    static bool MethodAllowsRequest(TKsefAuthMethod method);
    static QString DefaultName(const QString& companyShortName, TKsefCertificateType purpose);

    TKsefCertificateRequest PrepareRequest(int companyId, TKsefCertificateType purpose, const QString& name);
    // Runs on a worker: holds the service through its shared pointer.
    TKsefOfflineEnrollmentResult Execute(const TKsefCertificateRequest& request, const IKsefSignerPtr& signer,
                                         const QString& signedXml);
    TKsefCertificateOutcome ApplyResult(const TKsefCertificateRequest& request,
                                        const TKsefOfflineEnrollmentResult& result, const QString& user,
                                        bool useForLogin);
    TKsefImportedCertificate ImportFiles(int companyId, TKsefEnvironment environment, const QString& certificateFile,
                                         const QString& keyFile, const QString& password, const QString& user);
    TKsefImportedCertificate ImportPfx(int companyId, TKsefEnvironment environment, const QString& fileName,
                                       const QString& password, const QString& user);
    int SaveImported(int companyId, TKsefEnvironment environment, TKsefImportedCertificate& imported,
                     const QString& user);
    void UseForLogin(int companyId, TKsefEnvironment environment, const QString& user);

    // Raises EKsefCertificateFile when the certificate does not fit; fills Notice.
    static void CheckImportedCertificate(TKsefImportedCertificate& imported, const QString& companyNip,
                                         TKsefEnvironment environment, const QDateTime& utcNow);

private:
    QDateTime UtcNow() const;
    void RequireEdit() const;

    std::shared_ptr<TKsefService> FService;
};

} // namespace vendaro
