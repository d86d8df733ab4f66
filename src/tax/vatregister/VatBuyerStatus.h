#pragma once
// Whether a buyer was an active VAT payer on a day: the cash method makes the
// tax of a delivery to anyone else due on the 180th day at the latest.
#include <QDate>
#include <QString>
#include <memory>

namespace vendaro {

class IOnlineRegistryService;

class IVatBuyerStatusChecker {
public:
    virtual ~IVatBuyerStatusChecker() = default;
    // True with the answer when the registry answered; false with the reason
    // when it did not (no NIP, registry unreachable).
    virtual bool Check(const QString& nip, const QDate& day, bool& active, QString& source, QString& error) = 0;
};

// The VAT list ("Wykaz podatników VAT") of the online registry service for the day.
class TRegistryVatBuyerStatusChecker final : public IVatBuyerStatusChecker {
public:
    // The service is not owned and must outlive the checker.
    explicit TRegistryVatBuyerStatusChecker(IOnlineRegistryService* registry);
    bool Check(const QString& nip, const QDate& day, bool& active, QString& source, QString& error) override;

private:
    IOnlineRegistryService* FRegistry;
};

} // namespace vendaro
