#pragma once
// The program's collective payment identifiers for one company: Generate
// reuses an identifier the program generated earlier for exactly the same
// invoices and payment data while no transfer uses it, otherwise asks KSeF
// for a new one; InvoicesOf answers from the local store first and asks KSeF
// only for an identifier the store does not know. Both answers are recorded.
#include "ksef/client/KsefApi.h"
#include "ksef/collective/KsefCollectiveIdRepository.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <functional>
#include <memory>
#include <optional>

namespace vendaro {

class TKsefService;

class TKsefCollectiveIdService : public IKsefCollectiveIdProvider {
public:
    using TServiceFunc = std::function<std::shared_ptr<TKsefService>()>;

    // A missing factory raises EArgumentNilError; the store's checks raise from here.
    TKsefCollectiveIdService(TServiceFunc ksefService, TDbConnection* connection, int companyId,
                             IKsefTransportPtr transport = nullptr);

    QString Generate(const QList<TKsefCollectiveInvoice>& invoices) override;
    QStringList InvoicesOf(const QString& identifier) override;

    // The largest number of collective identifiers one invoice may belong to.
    static constexpr int MaxIdentifiersPerInvoice = 132;
    static bool IsValidKsefNumber(const QString& value);
    static QStringList KsefNumbersIn(const QString& text);
    static std::vector<TKsefCollectiveIdInvoice> Prepare(const QList<TKsefCollectiveInvoice>& invoices,
                                                         int maxInvoices);
    // The readable error for a KSeF refusal; nullopt when there is none.
    static std::optional<EKsefCollectiveIdError> TranslateError(const EKsefError& e);

private:
    TKsefCollectiveIdRepository& Store();
    // Runs a request with the company's access token and a client of its environment.
    template <typename F>
    auto WithClient(F&& request) -> decltype(request(std::declval<const TKsefApiClient&>(), QString()));
    int MaxInvoices(const TKsefApiClient& api, const QString& token);
    void Record(const std::vector<TKsefCollectiveIdEntry>& entries);

    TServiceFunc FKsefService;
    int FCompanyId;
    IKsefTransportPtr FTransport;
    TKsefCollectiveIdRepository FRepository;
    bool FSchemaReady = false;
    int FMaxInvoices = 0;
};

} // namespace vendaro
