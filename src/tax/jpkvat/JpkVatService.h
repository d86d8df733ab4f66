#pragma once
// The one place where a JPK_VAT file is prepared from the VAT register,
// generated and checked against its form version and official schema, stored,
// sent to the ministry's JPK gateway in one of three ways (authorisation data,
// a qualified signature, metadata signed outside the program) and confirmed
// with its status and UPO. The gateway calls run on the caller's thread.
#include "core/schemas/FormVersionCheck.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "gateways/JpkGateway.h"
#include "gateways/JpkGatewayClient.h"
#include "tax/jpkvat/JpkSendSettings.h"
#include "tax/jpkvat/JpkVat.h"
#include "tax/jpkvat/JpkVatSubmission.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QMap>
#include <atomic>
#include <memory>

namespace vendaro {

class IVatCompanyData;
class TDbConnection;
class TVatRegisterRepository;
class TXmlSchemaRepository;
struct TUser;

VENDARO_EXCEPTION(EJpkVatServiceError, Exception);

struct TVatDocumentsImport {
    TVatRegisterImportResult Sales;
    TVatRegisterImportResult FiscalReports;
    TVatRegisterImportResult Purchases;
};

QString VatDocumentsImportText(const TVatDocumentsImport& import);
// "JPK_V7M" or "JPK_V7K".
QString JpkVatStructureName(TJpkVatVariant variant);
TXmlSchemaValidationResult ValidateJpkVatXml(const QString& text, TJpkVatVariant variant, int year, int month,
                                             const TXmlSchemaValidator* validator);

// One sending between its three steps: prepared with the database (checks,
// package, metadata), exchanged with the gateway on any thread without the
// database, and recorded with the database again. It holds the file's
// one-time key until the exchange ends.
struct TJpkVatSendJob {
    int SubmissionId = 0;
    TJpkEnvironment Environment = jgeProduction;
    TJpkVatAuthMethod Method = jamNone;
    QString Login;
    TJpkPackage Package;
    QString Metadata;
    QString GatewayAddress; // empty: the environment's
    IJpkTransportPtr Transport;
    QString ReferenceNumber; // the gateway's answer, known from InitUpload on

    TJpkVatSendJob() = default;
    TJpkVatSendJob(TJpkVatSendJob&&) = default;
    TJpkVatSendJob& operator=(TJpkVatSendJob&&) = default;
    TJpkVatSendJob(const TJpkVatSendJob&) = delete;
    TJpkVatSendJob& operator=(const TJpkVatSendJob&) = delete;
    ~TJpkVatSendJob() { Package.Clear(); }
};

// One status check between its three steps, like a sending: read with the
// database, asked of the gateway on any thread, recorded with the database.
struct TJpkVatStatusJob {
    int SubmissionId = 0;
    TJpkEnvironment Environment = jgeProduction;
    QString ReferenceNumber;
    QString GatewayAddress; // empty: the environment's
    IJpkTransportPtr Transport;
    TJpkStatus Status;
};

class TJpkVatService {
public:
    // companyData null: the registered provider's.
    TJpkVatService(TDbConnection* connection, IJpkTransportPtr transport = nullptr,
                   std::shared_ptr<IVatCompanyData> companyData = nullptr);
    // Wipes the packages waiting for a signature.
    ~TJpkVatService();
    TJpkVatService(const TJpkVatService&) = delete;
    TJpkVatService& operator=(const TJpkVatService&) = delete;

    TVatRegisterRepository& VatRegister() const { return *FRegister; }
    IVatCompanyData& CompanyData() const { return *FCompanyData; }
    TJpkVatSubmissionRepository& Submissions() const { return *FSubmissions; }
    TJpkSendSettingsRepository& SendSettings() const { return *FSendSettings; }
    TXmlSchemaRepository& Schemas() const { return *FSchemas; }
    TXmlSchemaValidator& Validator() const { return *FValidator; }
    QString SchemaCacheDir() const;
    void SetSchemaCacheDir(const QString& folder);

    // The gateway's address and public certificate in place of the
    // environment's own (a proxy, a test gateway); empty: the environment's.
    QString GatewayAddress;
    QByteArray GatewayCertificate;

    void CreateSchema();

    static QString FileNameFor(const TJpkVatRequest& request, int sequence);
    static TFormVersionCheck FormCheck(TJpkVatVariant variant, int year, int month);
    TJpkVatRequest PrepareRequest(int companyId, int year, int month);
    TJpkVatSubmission Generate(const TJpkVatRequest& request, const QString& login);

    // The sendings and the status take the acting user, who needs the right
    // to send JPK_VAT.
    TJpkVatSubmission SendWithAuthData(int submissionId, TJpkEnvironment environment, const TJpkAuthData& authData,
                                       const TUser& user);
    TJpkVatSubmission SendWithSignature(int submissionId, TJpkEnvironment environment, const IKsefSignerPtr& signer,
                                        const TUser& user);
    QString PrepareExternalSignature(int submissionId, TJpkEnvironment environment, const TUser& user);
    TJpkVatSubmission SendExternallySigned(int submissionId, TJpkEnvironment environment,
                                           const QString& signedMetadata, const TUser& user);
    TJpkVatSubmission RefreshStatus(int submissionId, const TUser& user);
    // The same check in three steps: the send right and a sent file here, the
    // gateway's answer on a worker (no database), then the answer stored.
    TJpkVatStatusJob PrepareStatus(int submissionId, const TUser& user);
    static void ExchangeStatus(TJpkVatStatusJob& job);
    TJpkVatSubmission RecordStatus(const TJpkVatStatusJob& job);

    // The same sendings in three steps, for a caller that keeps the gateway
    // off its own thread: PrepareSend... on the database's thread, then
    // ExchangeSend on a worker (a client of its own, no database; a set cancel
    // flag stops it before the upload), then RecordSend on the database's
    // thread, or AbandonSend when the exchange failed.
    //
    // An upload is recorded as soon as it begins, so that a program stopped
    // during it does not offer the file for sending again: ExchangeSend hands
    // the reference number to `onReference` before the parts go, and that
    // must have RecordSending run on the database's thread and return only
    // when it ran (an exception it passes on stops the upload).
    TJpkVatSendJob PrepareSendWithAuthData(int submissionId, TJpkEnvironment environment,
                                           const TJpkAuthData& authData, const TUser& user);
    TJpkVatSendJob PrepareSendWithSignature(int submissionId, TJpkEnvironment environment,
                                            const IKsefSignerPtr& signer, const TUser& user);
    TJpkVatSendJob PrepareSendExternallySigned(int submissionId, TJpkEnvironment environment,
                                               const QString& signedMetadata, const TUser& user);
    // Raises the gateway's errors, EAbort when cancelled; the key is wiped either way.
    static void ExchangeSend(TJpkVatSendJob& job, const TJpkReferenceCallback& onReference,
                             const std::atomic_bool* cancel = nullptr);
    // Marks the file as being sent under the reference the gateway gave.
    void RecordSending(const TJpkVatSendJob& job, const QString& referenceNumber);
    TJpkVatSubmission RecordSend(const TJpkVatSendJob& job);
    // A failed exchange: the file this job marked as being sent is not sent
    // and may be sent again. A mark of another sending stays.
    void AbandonSend(const TJpkVatSendJob& job);

    TJpkAuthData DefaultAuthData(int companyId, const QDate& sendDate);
    TJpkAuthData AuthDataFor(int companyId, const TJpkSendSettings& settings, const QDate& sendDate);
    static int AuthRevenueYear(const QDate& sendDate);
    static TVatDocumentsImport ImportDocuments(TVatRegisterRepository* vatRegister, IVatCompanyData* companyData,
                                               int companyId, int year, int month);

private:
    TJpkVatSubmission LoadSubmission(int id);
    void CheckCanSend(const TJpkVatSubmission& submission, TJpkEnvironment environment);
    TJpkPackage PreparePackage(const TJpkVatSubmission& submission, TJpkEnvironment environment);
    TJpkVatSendJob MakeJob(const TJpkVatSubmission& submission, TJpkEnvironment environment,
                           TJpkVatAuthMethod method, TJpkPackage&& package, const QString& metadata,
                           const TUser& user) const;
    TJpkVatSubmission Send(TJpkVatSendJob job);

    std::unique_ptr<TVatRegisterRepository> FRegister;
    std::shared_ptr<IVatCompanyData> FCompanyData;
    std::unique_ptr<TJpkVatSubmissionRepository> FSubmissions;
    std::unique_ptr<TJpkSendSettingsRepository> FSendSettings;
    IJpkTransportPtr FTransport;
    QMap<int, TJpkPackage> FPending;
    std::unique_ptr<TXmlSchemaRepository> FSchemas;
    std::unique_ptr<TXmlSchemaValidator> FValidator;
};

} // namespace vendaro
