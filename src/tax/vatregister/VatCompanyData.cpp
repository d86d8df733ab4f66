/*
 * Supplies company VAT data from a registered factory, or neutral answers when there is none. The
 * output parameters of the fallback are reset as well, so a caller never reads a stale value after
 * false.
 */
#include "tax/vatregister/VatCompanyData.h"

namespace vendaro {

bool TNoVatCompanyData::FindVatAt(int, const QDate&, TVatSettings& settings)
{
    settings = TVatSettings();
    return false;
}

bool TNoVatCompanyData::CarryForwardFor(int, int, int, bool, Money& amount)
{
    amount = Money();
    return false;
}

bool TNoVatCompanyData::TaxReturnRevenue(int, int, Money& amount)
{
    amount = Money();
    return false;
}

TVatOpeningSales TNoVatCompanyData::SalesBeforeTransition(int, int, QDate& transition, Money& salesGross)
{
    transition = QDate();
    salesGross = Money();
    return vosNone;
}

QString TNoVatCompanyData::OwnerEmail(int, int, int, QString& ownerName)
{
    ownerName.clear();
    return {};
}

void RegisterVatCompanyData(TVatCompanyDataFactory factory) { FillProvider<VatCompanyDataProvider>(std::move(factory)); }

void UnregisterVatCompanyData() { ClearProvider<VatCompanyDataProvider>(); }

// The result is never null: both an empty provider slot and a factory that returns null lead to
// the fallback. A new object is requested on each call, so nothing is cached here.
std::shared_ptr<IVatCompanyData> CompanyVatData(TDbConnection& connection)
{
    if (const auto& factory = Provider<VatCompanyDataProvider>())
        if (auto data = factory(connection))
            return data;
    return std::make_shared<TNoVatCompanyData>();
}

} // namespace vendaro
