#pragma once
// The company vehicle of a purchase invoice: whether the invoice's VAT
// deduction agrees with its vehicle, warnings on the use of the vehicle in the
// firm and on its mileage log, the direct-debit payment of a leasing
// instalment, and the vehicle proposed for an invoice that has none. Pure
// functions: the caller loads the invoice and the company's vehicles.
#include "purchases/invoices/Purchase.h"
#include "purchases/vehicles/Vehicle.h"

#include <QStringList>
#include <functional>

namespace vendaro {

struct TPurchaseVehicleCheck {
    QString Error;   // a deduction that contradicts the vehicle on an approved invoice
    QString Warning; // every other finding
};

// The gaps of the mileage log of a vehicle on a day, or an empty text.
using TMileageLogCallback = std::function<QString(int vehicleId, const QDate& day)>;

bool FindPurchaseVehicle(const TPurchaseInvoice& invoice, const TVehicles& vehicles, TVehicle& vehicle);
int PurchaseVehicleDeduction(const TPurchaseInvoice& invoice, const TVehicle& vehicle);
bool PurchaseDeductionMatchesVehicle(const TPurchaseInvoice& invoice, const TVehicle& vehicle);
bool FindLineVehicleMismatch(const TPurchaseInvoice& invoice, const TVehicles& vehicles, QString& message);
TPurchaseVehicleCheck CheckPurchaseVehicle(const TPurchaseInvoice& invoice, const TVehicles& vehicles);
TVehicles FullDeductionVehicles(const TPurchaseInvoice& invoice, const TVehicles& vehicles);
QString MileageLogWarning(const TPurchaseInvoice& invoice, const TVehicles& vehicles,
                          const TMileageLogCallback& mileage);
QList<int> PurchasesWithVehicleProblems(const TPurchaseInvoices& invoices, const TVehicles& vehicles);
bool SetPurchaseVehicle(TPurchaseInvoice& invoice, const TVehicle& vehicle);
QString VehicleListText(const TVehicles& vehicles);
bool FindDirectDebitVehicle(const TPurchaseInvoice& invoice, const TVehicles& vehicles, TVehicle& vehicle);
bool DirectDebitPayment(const TPurchaseInvoice& invoice, const TVehicles& vehicles, TPurchasePayment& payment);
QDate NextWorkingDayOrZero(const QDate& date);

// ---- the vehicle proposed for an invoice ----------------------------------------------

enum TFuelKind : unsigned char { fkPetrol, fkDiesel, fkLpg, fkCng, fkCharging, fkHydrogen };
using TFuelKinds = unsigned char; // a set: bit (1 << kind)

struct TPurchaseVehicleHint {
    int VehicleId = 0;
    QString Reason;
    TVehicles Candidates;

    bool Found() const { return VehicleId != 0; }
    QString Text(const TVehicles& vehicles) const;
};

QString PurchaseVehicleSearchText(const TPurchaseInvoice& invoice, const QString& xml);
TPurchaseVehicleHint SuggestPurchaseVehicle(const TPurchaseInvoice& invoice, const QString& searchText,
                                            const TVehicles& vehicles, const QList<int>& supplierVehicleIds);
bool AssignHintedVehicle(TPurchaseInvoice& invoice, const TPurchaseVehicleHint& hint, const TVehicles& vehicles,
                         QString& text);
TFuelKinds PurchaseFuelKinds(const TPurchaseInvoice& invoice);
bool VehicleAcceptsFuel(const TVehicle& vehicle, TFuelKinds kinds);
QString FuelKindsText(TFuelKinds kinds);
QStringList TokenizeForMatch(const QString& text);
QString NormalizeMatchText(const QString& text);
bool ContainsTokenRun(const QStringList& tokens, const QString& target, int maximumRun);
bool IsPlausibleRegistration(const QString& text);
bool ContainsWholeCode(const QString& text, const QString& code);
bool MatchContractNumber(const QString& normalizedText, const QStringList& tokens, const QString& contractNumber);
// 1 registration number, 2 contract number, 3 VIN, 0 none.
int MatchVehicleInText(const TVehicle& vehicle, const QString& normalizedText, const QStringList& tokens);

} // namespace vendaro
