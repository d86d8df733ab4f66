#pragma once
// Delivers ready invoice files (FA XML bytes) to KSeF and reports per invoice
// what KSeF made of them: the reference in the session, the processing status
// with the KSeF number, the invoice UPO and the session UPO. Small groups go
// one by one in an interactive session, large ones as one encrypted ZIP
// package in a batch session. The sender does not sign in: it asks its caller
// for the access token before every request that needs one.
//
// A 429 answer is honoured: the sender waits the Retry-After of that answer
// (at least a second, at most an hour) before its next request of the same
// limit group, so it never deepens a block. A longer block ends the run: every
// later request fails at once with the rate-limit message and its time.
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCrypto.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vendaro {

// A ZIP archive in memory of the named entries, each deflated at the level
// (1-9; 0: the library's default).
QByteArray ZipInMemory(const std::vector<std::pair<QByteArray, QByteArray>>& entries, int level = 0);

class TKsefAuthenticator;

struct TKsefOutgoingInvoice {
    int Key = 0;
    QByteArray Xml;
    bool Offline = false;
    QString HashOfCorrectedInvoice; // not empty: a technical correction
};

struct TKsefSendResult {
    int Key = 0;
    QString SessionReference;
    QString InvoiceReference;
    TKsefInvoiceStatus Status;
    QString Upo;
    QString Error;
    QStringList SessionUpo;

    bool Accepted() const;
    bool Pending() const;
    QString AcceptedKsefNumber() const;
    QString Message() const;
};

// The request groups that KSeF limits separately.
enum TKsefLimitGroup { klgSession, klgInvoiceSend, klgStatus, klgUpo, klgUpload, klgCount };

class TKsefInvoiceSender {
public:
    using TAccessToken = std::function<QString()>;
    using TSleep = std::function<void(int milliseconds)>;

    // A missing authenticator or token function raises EArgumentNilError.
    TKsefInvoiceSender(std::shared_ptr<TKsefAuthenticator> authenticator, TAccessToken accessToken);

    TSleep Sleep;               // empty: a thread sleep
    int PollTimeout = 60000;    // ms, invoice statuses after an interactive session
    int SessionUpoTimeout = 30000;
    int BatchTimeout = 300000;
    int BatchThreshold = 20;    // 0 or less: never a batch
    int PartSize = 104857600;   // bytes of one package part

    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices);
    std::vector<TKsefSendResult> SendInteractive(const std::vector<TKsefOutgoingInvoice>& invoices);
    std::vector<TKsefSendResult> SendBatch(const std::vector<TKsefOutgoingInvoice>& invoices, bool offline);
    TKsefSendResult Refresh(int key, const QString& sessionReference, const QString& invoiceReference, bool upoOnly);
    QStringList SessionUpo(const QString& sessionReference, int timeout);

    // Requests made per limit group since the sender was made (for the log and tests).
    const std::array<int, klgCount>& RequestCounts() const { return FRequests; }

    // The ZIP package of a batch: entries "1.xml", "2.xml", ... deflated.
    static QByteArray BuildPackage(const std::vector<TKsefOutgoingInvoice>& invoices);

private:
    const TKsefApiClient& Api() const;
    void Wait(int milliseconds);
    // Runs one request of a group: first waits out a 429 of the group, then
    // remembers the Retry-After of a new 429 before it passes it on.
    template <typename F>
    auto Call(TKsefLimitGroup group, F&& request) -> decltype(request());
    void SendGroup(const std::vector<int>& positions, const std::vector<TKsefOutgoingInvoice>& invoices,
                   std::vector<TKsefSendResult>& results, int mode);
    void FetchInvoiceUpo(TKsefSendResult& result);
    // The steps of SendBatch.
    TKsefBatchSession OpenBatch(const QByteArray& zip, const std::vector<QByteArray>& pieces,
                                std::vector<QByteArray>& encrypted, bool offline);
    void UploadBatch(const TKsefBatchSession& batch, const std::vector<QByteArray>& encrypted);
    TKsefSessionStatus WaitForBatch(const QString& sessionReference);
    void ReadBatchResults(std::vector<TKsefSendResult>& results, const QStringList& hashes,
                          const TKsefSessionStatus& status, const QString& sessionReference);
    TKsefEncryptionData NewEncryption();

    std::shared_ptr<TKsefAuthenticator> FAuthenticator;
    TAccessToken FAccessToken;
    std::array<int, klgCount> FBlockedMs{};
    std::shared_ptr<EKsefRateLimit> FStop;
    std::array<int, klgCount> FRequests{};
};

} // namespace vendaro
