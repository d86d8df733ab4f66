/*
 * Lets the outbox send invoices and query their state through a TKsefInvoiceSender built for one
 * company's environment. The sender asks for an access token through a callback, which has the
 * service check the held tokens and stores the result in FTokens, so Finish hands over the latest
 * set.
 */
#include "ksef/inbox/KsefServiceInvoiceGateway.h"

#include <algorithm>

namespace vendaro {

TKsefServiceInvoiceGateway::TKsefServiceInvoiceGateway(std::shared_ptr<TKsefService> service, int companyId)
    : FService(std::move(service))
{
    if (!FService)
        throw EArgumentNilError(QStringLiteral("Wysyłka faktur wymaga usługi KSeF."));
    FInfo = FService->GetConnectionInfo(companyId);
    TKsefSession session;
    // Without a restored session FTokens stays at its default, and the first token request passes
    // that to EnsureTokens.
    if (FService->RestoreSession(FInfo, session))
        FTokens = session.Tokens;
    const std::shared_ptr<TKsefAuthenticator> authenticator = FService->Authenticator(FInfo.Environment);
    // The callback keeps a raw this, so the sender must not outlive this gateway.
    FSender = std::make_unique<TKsefInvoiceSender>(authenticator, [this] {
        FTokens = FService->EnsureTokens(FInfo, FTokens);
        return FTokens.AccessToken.Value();
    });
    // The service's waiting hook stops at its cancel flag; short slices let a
    // stop of the program end a long poll or a Retry-After soon.
    FSender->Sleep = [sleep = authenticator->Sleep](int milliseconds) {
        // 600 ms becomes 250, 250 and 100; zero or less never calls the hook.
        for (int left = milliseconds; left > 0; left -= 250)
            sleep(std::min(left, 250));
    };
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
