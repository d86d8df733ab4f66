#pragma once
// Storing a generated JPK_PKPIR / JPK_EWP file and sending it to the
// ministry's JPK gateway in one of three ways (authorisation data, a
// qualified signature made in the program, metadata signed outside it), then
// its status and UPO. A package prepared for an outside signature waits in
// this object's memory only: its one-time key is never stored.
#include "gateways/JpkGateway.h"
#include "gateways/JpkGatewayClient.h"
#include "ledger/jpk/JpkIncomeRepository.h"
#include "ledger/jpk/JpkIncomeService.h"
#include "tax/jpkvat/JpkVatService.h"

#include <QMap>
#include <atomic>
#include <memory>

namespace vendaro {

class TLedgerRepository;

VENDARO_EXCEPTION(EJpkIncomeSendError, Exception);

// One sending between its three steps (the JPK_VAT files' job: the same
// gateway exchange): prepared with the database, exchanged on any thread
// without it, recorded with the database again.
using TJpkIncomeSendJob = TJpkVatSendJob;
using TJpkIncomeStatusJob = TJpkVatStatusJob;

class TJpkIncomeSender {
public:
    // EArgumentNilError without the submissions or the ledger; a null
    // transport is the program's own HTTPS transport.
    TJpkIncomeSender(TJpkIncomeRepository* submissions, TLedgerRepository* ledger,
                     IJpkTransportPtr transport = nullptr);
    // Wipes the key of every package waiting for a signature.
    ~TJpkIncomeSender();
    TJpkIncomeSender(const TJpkIncomeSender&) = delete;
    TJpkIncomeSender& operator=(const TJpkIncomeSender&) = delete;

    TJpkIncomeRepository& Submissions() const { return *FSubmissions; }

    // The gateway's address and public certificate in place of the
    // environment's own (a proxy, a test gateway); empty: the environment's.
    QString GatewayAddress;
    QByteArray GatewayCertificate;

    TJpkIncomeSubmission Save(const TJpkIncomeFile& file, int companyId, int ownerId, const QString& login);

    // One call each: check, package, exchange and record on the caller's thread.
    TJpkIncomeSubmission SendWithAuthData(int submissionId, TJpkEnvironment environment, const TJpkAuthData& authData,
                                          const QString& login);
    TJpkIncomeSubmission SendWithSignature(int submissionId, TJpkEnvironment environment,
                                           const IKsefSignerPtr& signer, const QString& login);
    // The unsigned InitUpload metadata of a package kept for this object's life.
    QString PrepareExternalSignature(int submissionId, TJpkEnvironment environment);
    TJpkIncomeSubmission SendExternallySigned(int submissionId, TJpkEnvironment environment,
                                              const QString& signedMetadata, const QString& login);
    TJpkIncomeSubmission RefreshStatus(int submissionId);
    // The same status request in three steps: the exchange on any thread, without the database.
    TJpkIncomeStatusJob PrepareStatus(int submissionId);
    static void ExchangeStatus(TJpkIncomeStatusJob& job);
    TJpkIncomeSubmission RecordStatus(const TJpkIncomeStatusJob& job);

    // The same sendings in three steps, for a caller that keeps the gateway
    // off the database's thread: Prepare... there, then ExchangeSend on a
    // worker (a client of its own, no database; a set cancel flag stops it
    // before the upload) whose `onReference` must have RecordSending run on
    // the database's thread before it returns, then RecordSend there, or
    // AbandonSend when the exchange failed.
    TJpkIncomeSendJob PrepareSendWithAuthData(int submissionId, TJpkEnvironment environment,
                                              const TJpkAuthData& authData, const QString& login);
    TJpkIncomeSendJob PrepareSendWithSignature(int submissionId, TJpkEnvironment environment,
                                               const IKsefSignerPtr& signer, const QString& login);
    TJpkIncomeSendJob PrepareSendExternallySigned(int submissionId, TJpkEnvironment environment,
                                                  const QString& signedMetadata, const QString& login);
    // Raises the gateway's errors, EAbort when cancelled; the key is wiped either way.
    static void ExchangeSend(TJpkIncomeSendJob& job, const TJpkReferenceCallback& onReference,
                             const std::atomic_bool* cancel = nullptr);
    // The reference goes to the program log at once, then the row is marked
    // as being sent; a row another station marked first raises.
    void RecordSending(const TJpkIncomeSendJob& job, const QString& referenceNumber);
    TJpkIncomeSubmission RecordSend(const TJpkIncomeSendJob& job);
    // A failed exchange: the mark this job made is taken back; another's stays.
    void AbandonSend(const TJpkIncomeSendJob& job);

    // The owner's data with the revenue of the PIT return two years before
    // the year of the send date (today when the date is null).
    TJpkAuthData DefaultAuthData(int ownerId, const QDate& sendDate);

private:
    TJpkIncomeSubmission LoadSubmission(int id);
    void CheckCanSend(const TJpkIncomeSubmission& submission, TJpkEnvironment environment);
    TJpkPackage PreparePackage(const TJpkIncomeSubmission& submission, TJpkEnvironment environment);
    TJpkIncomeSendJob MakeJob(const TJpkIncomeSubmission& submission, TJpkEnvironment environment,
                              TJpkVatAuthMethod method, TJpkPackage&& package, const QString& metadata,
                              const QString& login) const;
    TJpkIncomeSubmission Send(TJpkIncomeSendJob job);

    TJpkIncomeRepository* FSubmissions;
    TLedgerRepository* FLedger;
    IJpkTransportPtr FTransport;
    QMap<int, TJpkPackage> FPending;
};

} // namespace vendaro
