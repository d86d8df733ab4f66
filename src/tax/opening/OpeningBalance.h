#pragma once
// What happened before the program took over a company's books: the first
// month it keeps, the VAT surplus carried in, the turnovers of earlier years
// and the KPiR state from 1 January to the day before. Records and their checks
// only; the store keeps them.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/taxsettings/LumpSumRates.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// Every refusal of the opening data; the message is shown as it is.
VENDARO_EXCEPTION(EOpeningBalanceError, Exception);

inline constexpr int OpeningFirstYear = 2000;
inline constexpr int OpeningLastYear = 2100;

// One per company.
struct TOpeningBalance {
    int Id = 0; // 0: not stored
    int CompanyId = 0;
    QDate TransitionDate;  // first day of the first month the program keeps; null: not set
    Money VatCarryForward; // whole złoty, not negative
    QString ModifiedBy;
    QDateTime ModifiedAt;

    bool IsStored() const { return Id != 0; }
    bool HasTransition() const { return TransitionDate.isValid(); }
    // No transition day, or a year before the transition year.
    bool IsBeforeTransition(int year) const;
    // The VAT period (a month, or the quarter up to that month) holds the transition day.
    bool ContainsTransition(int year, int month, bool quarterly) const;
    // "nie ustawiono", or the day and its month.
    QString Text() const;
    // The first error, or an empty text.
    QString Validate() const;
};

// One per company and year, for years before the transition (and the part of
// the transition year before the transition day).
struct TAnnualTurnover {
    int Id = 0;
    int CompanyId = 0;
    int Year = 0;
    Money SalesGross;
    Money Revenue;
    bool HasTaxReturnRevenue = false;
    Money TaxReturnRevenue; // meaningful only with HasTaxReturnRevenue
    QString ModifiedBy;
    QDateTime ModifiedAt;

    static TAnnualTurnover Make(int companyId, int year, Money salesGross, Money revenue);
    QString Validate(const TOpeningBalance& balance) const;
};
using TAnnualTurnoverArray = QList<TAnnualTurnover>;

// -1 when there is none.
int IndexOfTurnover(const TAnnualTurnoverArray& items, int id);
int IndexOfTurnoverYear(const TAnnualTurnoverArray& items, int year);

// Revenue at one lump-sum rate: the same record as the revenue record's.
using TLedgerOpeningRate = TLedgerRateAmount;
using TLedgerOpeningRateArray = TLedgerRateAmountArray;

// The KPiR state of the transition year up to the day before the transition.
struct TLedgerOpening {
    int Id = 0;
    int CompanyId = 0;
    int Year = 0;
    Money SalesRevenue;    // column 9
    Money OtherRevenue;    // column 10
    Money GoodsPurchase;   // column 12
    Money IncidentalCosts; // column 13
    Money Salaries;        // column 14
    Money OtherCosts;      // column 15
    Money ResearchAmount;  // column 18
    TLedgerOpeningRateArray Rates; // lump sum: one entry per rate, none of amount 0
    QString ModifiedBy;
    QDateTime ModifiedAt;

    static TLedgerOpening Make(int companyId, int year);
    bool IsStored() const { return Id != 0; }
    Money TotalRevenue() const { return SalesRevenue + OtherRevenue; }
    Money TotalExpenses() const { return Salaries + OtherCosts; }
    Money RatesTotal() const { return RateAmountsTotal(Rates); }
    Money RateAmount(Money rate) const { return RateAmountOf(Rates, rate); }
    // Leaves one entry of the rate, at the end, or none when the amount is 0.
    void SetRateAmount(Money rate, Money amount);
    QString Validate(const TOpeningBalance& balance) const;
};

} // namespace vendaro
