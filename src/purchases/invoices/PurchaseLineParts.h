#pragma once
// A lease instalment or an insurance policy of a car arrives as one purchase
// line, but income tax treats its parts differently. These rules split a line
// into parts (read from its text when it has none of its own) and work out how
// much of its cost stays out of costs for a vehicle, with the explanation the
// user sees.
#include "base/Money.h"
#include "purchases/invoices/Purchase.h"

#include <QDate>
#include <QString>

namespace vendaro {

struct TVehicle;

// What the cost rules need to know of one vehicle at the expense date.
struct TPurchaseVehicleCostRule {
    QString VehicleName;
    int PitPercent = 100;       // running costs that count: 100, 75 or 20
    double CapitalShare = 1.0;  // lease capital that counts
    bool CapitalNotCost = false; // owned, finance lease or private: capital is no cost at all
    Money InsuranceLimit;       // AC and GAP count up to this car value; 0 = no limit
    Money VehicleValue;
    bool ValueMissing = false;  // a limit but no value, in operating lease or rented

    // Excludes nothing.
    static TPurchaseVehicleCostRule Neutral();
    static TPurchaseVehicleCostRule FromVehicle(const TVehicle& vehicle, const QDate& expenseDate);
};

// How much of a line (or of several) counts as cost.
struct TPurchaseLinePartCost {
    Money Cost;
    Money CapitalExcluded;
    Money InsuranceExcluded;
    Money UseExcluded;
    bool InsuredValueAssumed = false;
    bool HasCapital = false;

    Money Excluded() const;
    void Add(const TPurchaseLinePartCost& other);
};

TPurchaseLineParts DetectLineParts(const QString& lineName, Money lineNet);
// The line's own parts, else those read from its name.
TPurchaseLineParts PurchaseLineParts(const TPurchaseLine& line);
TPurchaseLinePartCost ComputeLinePartCost(const TPurchaseLineParts& parts, Money amount,
                                          const TPurchaseVehicleCostRule& rule);
QString LinePartsText(const TPurchaseLineParts& parts);
// The explanation of what stays out of costs; empty when nothing does.
QString LinePartCostNote(const TPurchaseVehicleCostRule& rule, const TPurchaseLinePartCost& result);
bool LooksLikeVehicleFinanceLine(const QString& lineName);
Money RoundPartAmount(double value);
// "1 234,56".
QString PartMoneyText(Money amount);
// 0.75 -> "75%", 0.3333 -> "33,33%".
QString PartPercentText(double share);
bool TryParsePartAmount(const QString& text, Money& amount);
// The amount after the first match of the label pattern, followed by PLN or zł.
bool TryFindLabelledAmount(const QString& text, const QString& labelPattern, Money& amount);

} // namespace vendaro
