#pragma once
// The company VAT data that the register, JPK_VAT, VAT-UE and the VAT exemption
// read: the dated VAT settings, limits, opening balances and the owners'
// address. The module that keeps the company's books fills the slot; while
// nothing fills it, callers get TNoVatCompanyData and go without.
#include "base/Money.h"
#include "core/Providers.h"
#include "masterdata/taxsettings/VatSettings.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

enum TVatOpeningSales : unsigned char { vosNone, vosTurnover, vosNoTurnover };

class IVatCompanyData {
public:
    virtual ~IVatCompanyData() = default;
    virtual void CreateSchema() = 0;
    virtual bool HasVatSettings() = 0;
    virtual TVatSettingsArray GetVatSettings(int companyId) = 0;
    virtual bool FindVatAt(int companyId, const QDate& date, TVatSettings& settings) = 0;
    virtual Money VatExemptionLimit(int year) = 0;
    virtual QDate TransitionDate(int companyId) = 0;
    virtual bool CarryForwardFor(int companyId, int year, int month, bool quarterly, Money& amount) = 0;
    virtual bool TaxReturnRevenue(int companyId, int year, Money& amount) = 0;
    virtual TVatOpeningSales SalesBeforeTransition(int companyId, int year, QDate& transition, Money& salesGross) = 0;
    virtual QString OwnerEmail(int companyId, int year, int month, QString& ownerName) = 0;
};

// Empty answers, zero amounts, vosNone; CreateSchema does nothing.
class TNoVatCompanyData final : public IVatCompanyData {
public:
    void CreateSchema() override {}
    bool HasVatSettings() override { return false; }
    TVatSettingsArray GetVatSettings(int) override { return {}; }
    bool FindVatAt(int, const QDate&, TVatSettings& settings) override;
    Money VatExemptionLimit(int) override { return Money(); }
    QDate TransitionDate(int) override { return {}; }
    bool CarryForwardFor(int, int, int, bool, Money& amount) override;
    bool TaxReturnRevenue(int, int, Money& amount) override;
    TVatOpeningSales SalesBeforeTransition(int, int, QDate& transition, Money& salesGross) override;
    QString OwnerEmail(int, int, int, QString& ownerName) override;
};

// Makes the company VAT data over a connection; the connection is not owned
// and must outlive the object.
using TVatCompanyDataFactory = std::function<std::shared_ptr<IVatCompanyData>(TDbConnection& connection)>;
using VatCompanyDataProvider = TProviderKey<TVatCompanyDataFactory, "VatCompanyData">;

void RegisterVatCompanyData(TVatCompanyDataFactory factory);
void UnregisterVatCompanyData();
// The installed implementation over the connection, or TNoVatCompanyData.
std::shared_ptr<IVatCompanyData> CompanyVatData(TDbConnection& connection);

} // namespace vendaro
