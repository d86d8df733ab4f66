/*
 * Sends invoices for one company through a sender that gets its access token from the KSeF
 * service. The constructor picks up a remembered session if there is one, sending and refreshing
 * may renew its tokens, and Finish hands the latest ones back to the service.
 */
#include "sales/ksef/inbox/KsefServiceInvoiceGateway.h"

namespace vendaro {

TKsefServiceInvoiceGateway::TKsefServiceInvoiceGateway(std::shared_ptr<TKsefService> service, int companyId)
    : FService(std::move(service))
{
    if (!FService)
        throw EArgumentNilError(QStringLiteral("Wysyłka faktur wymaga usługi KSeF."));
    FInfo = FService->GetConnectionInfo(companyId);
    TKsefSession session;
    if (FService->RestoreSession(FInfo, session))
        FTokens = session.Tokens;
    // The callback stores the tokens it obtains, so later requests and Finish see the renewed
    // ones. It captures this, so the sender must not outlive the gateway.
    FSender = std::make_unique<TKsefInvoiceSender>(FService->Authenticator(FInfo.Environment), [this] {
        FTokens = FService->EnsureTokens(FInfo, FTokens);
        return FTokens.AccessToken.Value();
    });
    if (FService->Sleep)
        FSender->Sleep = FService->Sleep;
}

IKsefInvoiceGatewayPtr TKsefServiceInvoiceGateway::Create(std::shared_ptr<TKsefService> service, int companyId)
{
    return std::make_shared<TKsefServiceInvoiceGateway>(std::move(service), companyId);
}

std::vector<TKsefSendResult> TKsefServiceInvoiceGateway::Send(const std::vector<TKsefOutgoingInvoice>& invoices)
{
    return FSender->Send(invoices);
}

TKsefSendResult TKsefServiceInvoiceGateway::Refresh(int key, const QString& sessionReference,
                                                    const QString& invoiceReference, bool upoOnly)
{
    return FSender->Refresh(key, sessionReference, invoiceReference, upoOnly);
}

void TKsefServiceInvoiceGateway::Finish() { FService->RememberSession(FInfo, FTokens); }

} // namespace vendaro
