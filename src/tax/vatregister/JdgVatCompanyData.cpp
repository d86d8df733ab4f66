#include "tax/vatregister/JdgVatCompanyData.h"

#include "core/db/DbDialect.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"

namespace vendaro {

TJdgVatCompanyData::TJdgVatCompanyData(TDbConnection& connection) : FConnection(connection) {}

TJdgVatCompanyData::~TJdgVatCompanyData() = default;

TTaxSettingsRepository& TJdgVatCompanyData::TaxSettings()
{
    if (!FTaxSettings)
        FTaxSettings = std::make_unique<TTaxSettingsRepository>(&FConnection);
    return *FTaxSettings;
}

// The opening-balance tables come with their own module; there is nothing to make here yet.
void TJdgVatCompanyData::CreateSchema() { TaxSettings().CreateSchema(); }

bool TJdgVatCompanyData::HasVatSettings() { return TaxSettings().SchemaExists(); }

TVatSettingsArray TJdgVatCompanyData::GetVatSettings(int companyId) { return TaxSettings().GetVatSettings(companyId); }

bool TJdgVatCompanyData::FindVatAt(int companyId, const QDate& date, TVatSettings& settings)
{
    return TaxSettings().FindVatAt(companyId, date, settings);
}

Money TJdgVatCompanyData::VatExemptionLimit(int year)
{
    for (const TTaxLimit& limit : TaxSettings().GetLimits(year))
        if (limit.Kind == tlVatExemption)
            return limit.Amount;
    return Money();
}

QDate TJdgVatCompanyData::TransitionDate(int) { return {}; }

bool TJdgVatCompanyData::CarryForwardFor(int, int, int, bool, Money& amount)
{
    amount = Money();
    return false;
}

bool TJdgVatCompanyData::TaxReturnRevenue(int, int, Money& amount)
{
    amount = Money();
    return false;
}

TVatOpeningSales TJdgVatCompanyData::SalesBeforeTransition(int, int, QDate& transition, Money& salesGross)
{
    transition = QDate();
    salesGross = Money();
    return vosNone;
}

QString TJdgVatCompanyData::OwnerEmail(int companyId, int year, int month, QString& ownerName)
{
    ownerName.clear();
    TOwnerRepository& owners = TaxSettings().Owners();
    if (!owners.SchemaExists())
        return {};
    QString result;
    for (const TOwner& owner : owners.GetOwners(companyId)) {
        const QString email = owner.Email.trimmed();
        if (email.isEmpty() || !owner.IsActiveInMonth(year, month))
            continue;
        if (!result.isEmpty() && result.compare(email, Qt::CaseInsensitive) != 0) {
            // Owners with different addresses: nobody is addressed.
            ownerName.clear();
            return {};
        }
        result = email;
        ownerName = owner.DisplayName().trimmed();
    }
    return result;
}

} // namespace vendaro
