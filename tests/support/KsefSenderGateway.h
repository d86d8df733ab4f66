#pragma once
// A KSeF session of the outbox over the invoice sender, for tests and
// benchmarks that send to the fake KSeF; it can hold its send until the test
// lets it go, to show a window busy with a background send.
#include "ksef/client/KsefApi.h"
#include "ksef/outbox/KsefOutbox.h"
#include "ksef/sending/KsefInvoiceSender.h"
#include "ksef/session/KsefAuthenticator.h"
#include "support/FakeKsef.h"

#include <atomic>
#include <future>
#include <memory>

namespace vendaro::test {

class TKsefSenderGateway : public IKsefInvoiceGateway {
public:
    TKsefSenderGateway(std::shared_ptr<TKsefAuthenticator> auth, QString token,
                       std::shared_future<void> release = std::shared_future<void>())
        : Sender(std::move(auth), [token] { return token; }), Release(std::move(release))
    {
        Sender.Sleep = [](int) {};
    }
    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) override
    {
        if (Release.valid())
            Release.wait();
        return Sender.Send(invoices);
    }
    TKsefSendResult Refresh(int key, const QString& session, const QString& invoice, bool upoOnly) override
    {
        return Sender.Refresh(key, session, invoice, upoOnly);
    }
    void Finish() override { ++Finished; }

    TKsefInvoiceSender Sender;
    std::shared_future<void> Release;
    std::atomic<int> Finished{0};
};

// Signs in to the fake with its KSeF token; the access token comes back in `token`.
inline std::shared_ptr<TKsefAuthenticator> SignInToFakeKsef(TFakeKsef& fake, QString& token)
{
    auto auth = std::make_shared<TKsefAuthenticator>(std::make_shared<TKsefApiClient>(fake.BaseUrl(), nullptr));
    auth->Sleep = [](int) {};
    auth->Clock = [] { return QDateTime::currentDateTimeUtc(); }; // the fake's keys live in real time
    token = auth->AuthenticateWithToken(TKsefContextIdentifier::FromNip(fake.Nip), fake.KsefToken).AccessToken.Value();
    return auth;
}

} // namespace vendaro::test
