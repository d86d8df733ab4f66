/*
 * The token set ties these calls together: the constructor seeds it from the remembered session,
 * the downloader's callback renews it through the service, and Finish hands back whatever set is
 * current by then. LoginStep only looks at the tokens, so it has to be asked before Login or the
 * first request to announce a login.
 */
#include "sales/ksef/inbox/KsefServiceInvoiceSource.h"

#include <algorithm>
#include <thread>

namespace vendaro {

QString KsefLoginStepText(TKsefAuthMethod method)
{
    switch (method) {
    case kamToken:
        return QStringLiteral("Logowanie do KSeF tokenem...");
    case kamCertificate:
    case kamTestCertificate:
        return QStringLiteral("Logowanie do KSeF podpisem certyfikatem - KSeF sprawdza certyfikat u wystawcy, to może "
                              "potrwać kilka minut...");
    case kamExternalSignature:
    case kamKsefCertificate:
        return QStringLiteral("Logowanie do KSeF...");
    }
    return QStringLiteral("Logowanie do KSeF...");
}

TKsefServiceInvoiceSource::TKsefServiceInvoiceSource(std::shared_ptr<TKsefService> service, int companyId)
    : FService(std::move(service))
{
    // Tests the member because the parameter has already been moved from; the calls below
    // dereference it.
    if (!FService)
        throw EArgumentNilError(QStringLiteral("Pobieranie faktur wymaga usługi KSeF."));
    FInfo = FService->GetConnectionInfo(companyId);
    // Without a remembered session FTokens stays as constructed, and the first Token() call starts
    // from that.
    TKsefSession session;
    if (FService->RestoreSession(FInfo, session))
        FTokens = session.Tokens;
    const std::shared_ptr<TKsefAuthenticator> authenticator = FService->Authenticator(FInfo.Environment);
    FSleep = authenticator->Sleep;
    // The callback reads the current tokens instead of a copy taken here, so a renewal in the
    // middle of a run counts the next time the downloader asks. It captures this, which holds
    // because the object owns the downloader.
    FDownloader = std::make_unique<TKsefInvoiceDownloader>(authenticator->Api(), [this] { return Token(); });
}

IKsefInvoiceSourcePtr TKsefServiceInvoiceSource::Create(std::shared_ptr<TKsefService> service, int companyId)
{
    return std::make_shared<TKsefServiceInvoiceSource>(std::move(service), companyId);
}

QString TKsefServiceInvoiceSource::Token()
{
    FTokens = FService->EnsureTokens(FInfo, FTokens);
    return FTokens.AccessToken.Value();
}

std::vector<TKsefInvoiceMetadata> TKsefServiceInvoiceSource::Query(TKsefInvoiceSubject subject, const QDateTime& from,
                                                                   QDateTime& hwm)
{
    return FDownloader->QueryAll(subject, kidPermanentStorage, from, QDateTime(), hwm);
}

QByteArray TKsefServiceInvoiceSource::Download(const TKsefInvoiceMetadata& metadata)
{
    return FDownloader->Download(metadata);
}

void TKsefServiceInvoiceSource::Finish() { FService->RememberSession(FInfo, FTokens); }

void TKsefServiceInvoiceSource::Wait(int seconds)
{
    // The authenticator had no waiting hook when this source was made, so the base class does the
    // waiting.
    if (!FSleep) {
        IKsefInvoiceSource::Wait(seconds);
        return;
    }
    // Wait(2) makes eight calls of 250 ms; zero or a negative number makes none.
    for (int left = seconds * 1000; left > 0; left -= 250)
        FSleep(std::min(left, 250));
}

QString TKsefServiceInvoiceSource::LoginStep()
{
    // An empty text tells the caller that no login is ahead.
    if (!FService->NeedsAuthentication(FTokens))
        return {};
    return KsefLoginStepText(FInfo.Credentials.Method);
}

// The returned access token is dropped; what counts is that FTokens is renewed before the first
// request.
void TKsefServiceInvoiceSource::Login() { Token(); }

} // namespace vendaro
