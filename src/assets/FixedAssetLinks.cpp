#include "assets/FixedAssetLinks.h"

#include "masterdata/rates/ExchangeRateRepository.h"

namespace vendaro {

void SetFixedAssetCompanyDataFactory(TFixedAssetCompanyDataFactory factory)
{
    FillProvider<FixedAssetCompanyDataProvider>(std::move(factory));
}

void ClearFixedAssetCompanyDataFactory() { ClearProvider<FixedAssetCompanyDataProvider>(); }

std::shared_ptr<IFixedAssetCompanyData> CreateFixedAssetCompanyData(TDbConnection& connection)
{
    const TFixedAssetCompanyDataFactory factory = Provider<FixedAssetCompanyDataProvider>();
    std::shared_ptr<IFixedAssetCompanyData> data = factory ? factory(connection) : nullptr;
    if (!data)
        data = std::make_shared<TNoFixedAssetCompanyData>();
    return data;
}

TFixedAssetUnlock TFixedAssetUnlock::Make(const QString& login, bool isAdmin, const QString& reason)
{
    return {login, isAdmin, reason};
}

Money FixedAssetDeMinimisLimit(TExchangeRateRepository* rates, int year)
{
    if (!rates)
        return {};
    const std::vector<TExchangeRate> found =
        rates->GetRates(QStringLiteral("EUR"), QDate(year - 1, 10, 1), QDate(year - 1, 10, 10));
    const TExchangeRate* earliest = nullptr;
    for (const TExchangeRate& r : found)
        if (r.Rate > 0 && (!earliest || r.RateDate < earliest->RateDate))
            earliest = &r;
    if (!earliest)
        return {};
    const Money rate = RoundTo(Money::FromDouble(earliest->Rate), 4, TRoundingMode::HalfEven);
    return RoundTo(rate * 50, 0, TRoundingMode::HalfEven) * 1000;
}

} // namespace vendaro
