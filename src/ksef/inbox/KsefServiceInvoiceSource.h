#pragma once
// The inbox download's source over the program's KSeF service: the company's
// connection data and remembered session are read when the source is made
// (main thread); queries and downloads go through the invoice downloader,
// whose access token the service keeps valid; Finish hands the tokens back.
#include "ksef/inbox/KsefInboxTypes.h"
#include "ksef/inbox/KsefInvoiceDownloader.h"
#include "ksef/inbox/PurchaseKsefLookup.h"
#include "ksef/session/KsefService.h"

#include <memory>

namespace vendaro {

class TKsefServiceInvoiceSource : public IKsefInvoiceSource, public IKsefInvoiceSourceLogin {
public:
    // A missing service raises EArgumentNilError; settings errors pass on.
    TKsefServiceInvoiceSource(std::shared_ptr<TKsefService> service, int companyId);
    static IKsefInvoiceSourcePtr Create(std::shared_ptr<TKsefService> service, int companyId);

    std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject subject, const QDateTime& from, QDateTime& hwm) override;
    QByteArray Download(const TKsefInvoiceMetadata& metadata) override;
    void Finish() override;
    // Short slices of the service's waiting hook, so a stop of the program ends the wait.
    void Wait(int seconds) override;

    QString LoginStep() override;
    void Login() override;

    TKsefInvoiceDownloader& Downloader() { return *FDownloader; }
    const TKsefConnectionInfo& Info() const { return FInfo; }

private:
    QString Token();

    std::shared_ptr<TKsefService> FService;
    TKsefConnectionInfo FInfo;
    TKsefTokens FTokens;
    std::unique_ptr<TKsefInvoiceDownloader> FDownloader;
    TKsefAuthenticator::TSleep FSleep;
};

// The lookup of one purchase over the program's KSeF service: the invoice
// is searched in a short window around the date its KSeF number or QR link
// carries, then downloaded with the hash check.
class TKsefServicePurchaseSource : public IPurchaseKsefSource, public IPurchaseKsefLinkSource,
                                   public IKsefInvoiceSourceLogin {
public:
    TKsefServicePurchaseSource(std::shared_ptr<TKsefService> service, int companyId);
    static IPurchaseKsefSourcePtr Create(std::shared_ptr<TKsefService> service, int companyId);

    QString EnvironmentCode() override;
    bool FindPurchase(const QString& ksefNumber, TKsefInvoiceMetadata& metadata) override;
    bool FindPurchaseByLink(const QString& sellerNip, const QDate& issueDate, const QString& invoiceHash,
                            TKsefInvoiceMetadata& metadata) override;
    QByteArray Download(const TKsefInvoiceMetadata& metadata) override;
    void Finish() override;
    QString LoginStep() override;
    void Login() override;

    // The UTC window of a KSeF number's date (two days before, eleven after,
    // never past now); false for a number from which no date follows.
    static bool SearchRange(const QString& ksefNumber, const QDateTime& nowUtc, QDateTime& from, QDateTime& to);
    // One day before and three after the issue day, never past now.
    static bool LinkSearchRange(const QDate& issueDate, const QDateTime& nowUtc, QDateTime& from, QDateTime& to);

    TKsefInvoiceDownloader::TClock Clock;
    TKsefInvoiceDownloader& Downloader() { return *FDownloader; }

private:
    QString Token();
    QDateTime NowUtc() const;

    std::shared_ptr<TKsefService> FService;
    TKsefConnectionInfo FInfo;
    TKsefTokens FTokens;
    std::unique_ptr<TKsefInvoiceDownloader> FDownloader;
};

// The progress text of the login that the next request will cause.
QString KsefLoginStepText(TKsefAuthMethod method);

} // namespace vendaro
