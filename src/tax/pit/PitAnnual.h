#pragma once
// An owner's annual income-tax settlement: what the annual return will show
// for one tax year. Computed on demand by the advance store and kept nowhere;
// the return builders and reminders read the record and its operations.
#include "masterdata/taxsettings/LumpSumRates.h"
#include "masterdata/taxsettings/PitIncome.h"
#include "masterdata/taxsettings/PitRelief.h"
#include "tax/pit/PitAdvance.h"
#include "tax/pit/PitRelief.h"
#include "tax/pit/PitResearch.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

struct TPitAnnualSettlement {
    int OwnerId = 0;
    int Year = 0;
    TTaxForm TaxForm = tfScale;
    Money Revenue; // lump sum: the total by rate; else the ledger's, before the IP Box share
    Money Costs;
    TPitAdvanceResult Calculation;
    Money AdvancesDue;
    Money AdvancesPaid;
    int PeriodsCalculated = 0;
    int PeriodsExpected = 0;
    TLedgerRateAmountArray RevenueByRate;
    QString OtherDeductionsDescription;
    bool IsPartner = false;
    QString ShareText;
    Money AssetSaleRevenue;
    Money AssetSaleCosts;
    Money SocialInCosts;
    TAdvancePeriod AdvancePeriod = apMonthly;
    bool ReliefsApplied = false;
    TPitReliefResult Reliefs;
    TPitReliefArray ReliefEntries;
    bool HasSpouse = false;
    TPitSpouse Spouse;
    bool Joint = false;
    Money SpouseBase; // whole złoty
    Money TaxBeforeReliefs;
    Money OtherTaxDeduction;
    Money ChildRelief;
    Money ChildRefund;
    Money TaxDue; // whole złoty
    Money SpouseAdvances;
    Money ContributionsPaid;
    bool HasOtherIncome = false;
    TPitOtherIncome OtherIncome;
    Money OtherAdvances;
    bool HasResearch = false;
    TResearchReliefResult Research;
    TResearchProfile ResearchProfile;
    QList<int> ResearchUnsavedYears;
    bool IpBoxApplied = false;
    TIpBoxResult IpBox;
    Money IpTax;

    // "PIT-36", "PIT-36L", "PIT-28"; empty for any other form.
    QString ReturnForm() const;
    // "PIT/B" (scale, linear), "PIT-28/B" for a lump-sum partner, else empty.
    QString BusinessAttachment() const;
    Money Loss() const;
    Money Tax() const;
    // Positive: to pay; negative: to refund.
    Money Balance() const;
    QDate Deadline() const;
    QStringList Lines() const;
};

// 30 April of the next year, moved past Saturdays, Sundays, 1 and 3 May.
QDate PitAnnualDeadline(int year);

} // namespace vendaro
