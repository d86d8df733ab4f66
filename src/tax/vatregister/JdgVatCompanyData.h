#pragma once
// The company VAT data of a sole trader's books: the VAT settings and limits
// of the tax settings, the owners' address, and the opening data (transition
// day, carried-forward surplus, revenue of the tax return, turnover before the
// transition), which answer "none" while their tables are absent.
#include "tax/vatregister/VatCompanyData.h"

#include <memory>

namespace vendaro {

class TOpeningBalanceRepository;
class TTaxSettingsRepository;

class TJdgVatCompanyData final : public IVatCompanyData {
public:
    explicit TJdgVatCompanyData(TDbConnection& connection);
    ~TJdgVatCompanyData() override;

    void CreateSchema() override;
    bool HasVatSettings() override;
    TVatSettingsArray GetVatSettings(int companyId) override;
    bool FindVatAt(int companyId, const QDate& date, TVatSettings& settings) override;
    Money VatExemptionLimit(int year) override;
    QDate TransitionDate(int companyId) override;
    bool CarryForwardFor(int companyId, int year, int month, bool quarterly, Money& amount) override;
    bool TaxReturnRevenue(int companyId, int year, Money& amount) override;
    TVatOpeningSales SalesBeforeTransition(int companyId, int year, QDate& transition, Money& salesGross) override;
    QString OwnerEmail(int companyId, int year, int month, QString& ownerName) override;

private:
    // Made at the first call that needs it, kept until the object goes.
    TTaxSettingsRepository& TaxSettings();
    TDbConnection& FConnection;
    std::unique_ptr<TTaxSettingsRepository> FTaxSettings;
    TOpeningBalanceRepository& Opening();
    std::unique_ptr<TOpeningBalanceRepository> FOpening;
};

} // namespace vendaro
