/*
 * Answers the VAT module's questions about a company from two repositories, the tax settings and
 * the opening balances, each made on first use over the same connection. Most methods pass the
 * question straight on; the VAT limit, the sales before the transition and the owner's address are
 * worked out here. Missing data is told by a zero amount, an invalid date, an empty text or a
 * status value.
 */
#include "tax/vatregister/JdgVatCompanyData.h"

#include "core/db/DbDialect.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "tax/opening/OpeningBalanceRepository.h"

namespace vendaro {

// Only a reference is kept, so the connection must outlive this object.
TJdgVatCompanyData::TJdgVatCompanyData(TDbConnection& connection) : FConnection(connection) {}

// Placed here because the header knows the two repositories only by forward declaration.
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

// Zero means that the year has no such limit, not that the limit is zero.
Money TJdgVatCompanyData::VatExemptionLimit(int year)
{
    for (const TTaxLimit& limit : TaxSettings().GetLimits(year))
        if (limit.Kind == tlVatExemption)
            return limit.Amount;
    return Money();
}

TOpeningBalanceRepository& TJdgVatCompanyData::Opening()
{
    if (!FOpening)
        FOpening = std::make_unique<TOpeningBalanceRepository>(&FConnection);
    return *FOpening;
}

QDate TJdgVatCompanyData::TransitionDate(int companyId)
{
    TOpeningBalance balance;
    return Opening().Find(companyId, balance) ? balance.TransitionDate : QDate();
}

bool TJdgVatCompanyData::CarryForwardFor(int companyId, int year, int month, bool quarterly, Money& amount)
{
    return Opening().CarryForwardFor(companyId, year, month, quarterly, amount);
}

bool TJdgVatCompanyData::TaxReturnRevenue(int companyId, int year, Money& amount)
{
    return Opening().TaxReturnRevenue(companyId, year, amount);
}

// A transition after 1 January of the year: the turnover of that year stands
// for the sales before the transition day, or tells that it is missing.
TVatOpeningSales TJdgVatCompanyData::SalesBeforeTransition(int companyId, int year, QDate& transition, Money& salesGross)
{
    // Cleared first, so that the early returns leave no values from an earlier call.
    transition = QDate();
    salesGross = Money();
    TOpeningBalance balance;
    // With a transition on 1 July 2024 only the year 2024 goes on. A transition on 1 January 2024
    // gives vosNone, as no day of the year precedes it.
    if (!Opening().Find(companyId, balance) || !balance.HasTransition() || balance.TransitionDate.year() != year
        || balance.TransitionDate <= QDate(year, 1, 1))
        return vosNone;
    transition = balance.TransitionDate;
    TAnnualTurnover turnover;
    // The transition day is already set here, so vosNoTurnover comes with a date and zero sales.
    if (!Opening().FindTurnover(companyId, year, turnover))
        return vosNoTurnover;
    salesGross = turnover.SalesGross;
    return vosTurnover;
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
        // Addresses that differ only in case count as one, and the last such owner gives the
        // spelling and the name.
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
