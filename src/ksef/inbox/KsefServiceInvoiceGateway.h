#pragma once
// The outbox's gateway over the program's KSeF service: the company's
// connection data and remembered session are read when the gateway is made
// (main thread); Send and Refresh run a TKsefInvoiceSender whose access token
// is kept valid by the service; Finish hands the tokens back to the service.
#include "ksef/outbox/KsefOutbox.h"
#include "ksef/session/KsefService.h"

#include <memory>

namespace vendaro {

class TKsefServiceInvoiceGateway : public IKsefInvoiceGateway {
public:
    // A missing service raises EArgumentNilError; settings errors pass on.
    TKsefServiceInvoiceGateway(std::shared_ptr<TKsefService> service, int companyId);
    static IKsefInvoiceGatewayPtr Create(std::shared_ptr<TKsefService> service, int companyId);

    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) override;
    TKsefSendResult Refresh(int key, const QString& sessionReference, const QString& invoiceReference,
                            bool upoOnly) override;
    void Finish() override;

    TKsefInvoiceSender& Sender() { return *FSender; }

private:
    std::shared_ptr<TKsefService> FService;
    TKsefConnectionInfo FInfo;
    TKsefTokens FTokens;
    std::unique_ptr<TKsefInvoiceSender> FSender;
};

} // namespace vendaro
