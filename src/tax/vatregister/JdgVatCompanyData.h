#pragma once
// The company VAT data of a sole trader's books: the VAT settings and limits
// of the tax settings, the owners' address. Opening balances (transition day,
// carried-forward surplus, revenue of the tax return, turnover before the
// transition) answer "none" while their tables (stan_poczatkowy) are absent;
// the opening-balance module answers them when it comes.
#include "tax/vatregister/VatCompanyData.h"

#include <memory>

namespace vendaro {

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
};

} // namespace vendaro
