#pragma once
// The inbox download's source over the program's KSeF service: the company's
// connection data and remembered session are read when the source is made
// (main thread); queries and downloads go through the invoice downloader,
// whose access token the service keeps valid; Finish hands the tokens back.
#include "sales/ksef/inbox/KsefInboxTypes.h"
#include "sales/ksef/inbox/KsefInvoiceDownloader.h"
#include "sales/ksef/session/KsefService.h"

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

// The progress text of the login that the next request will cause.
QString KsefLoginStepText(TKsefAuthMethod method);

} // namespace vendaro
