#pragma once
// What a window hands to the arrears-interest calculator: the debts of one
// case with their due dates and payments, the kind of interest and the day of
// the calculation. The calculator itself registers its opener in a
// process-wide slot; until it does, opening a request refuses with a text the
// caller shows.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

enum TArrearsInterestKind {
    aikStatutory,
    aikCommercial,
    aikCommercialMedical,
    aikCapital,
    aikContract,
    aikTax,
    aikZus,
};

// The variants of tax interest: the basic rate first.
enum TArrearsTaxRate { atrBasic, atrReduced, atrIncreased };
// How a payment is split between principal and interest.
enum TArrearsPaymentOrder { apoPrincipalFirst, apoInterestFirst };

struct TArrearsInterestPayment {
    QDate Date;
    Money Amount;
};

struct TArrearsInterestDebt {
    QString Description;
    Money Amount;
    QDate DueDate;
    QList<TArrearsInterestPayment> Payments;
};

struct TArrearsInterestRequest {
    QString Title;
    TArrearsInterestKind Kind = aikStatutory;
    TArrearsTaxRate TaxRate = atrBasic;
    Money ContractRate;
    TArrearsPaymentOrder PaymentOrder = apoPrincipalFirst;
    QDate CalculationDate;
    QString CurrencyCode;
    QList<TArrearsInterestDebt> Debts;

    // An empty request of the kind as of the day: basic tax rate, no contract
    // rate, principal first, no currency, no debts.
    static TArrearsInterestRequest Make(TArrearsInterestKind kind, const QDate& calculationDate);
    // Appends a debt (description trimmed); its index.
    int AddDebt(const QString& description, Money amount, const QDate& dueDate);
    // Appends a payment to a debt; EArgumentOutOfRangeError "Brak zaległości %d."
    // for an index outside the debts.
    void AddPayment(int debt, const QDate& paymentDate, Money amount);
};

using TArrearsInterestViewer = std::function<void(const TArrearsInterestRequest& request)>;

// The calculator's opener, installed by the calculator's module; empty until then.
void SetArrearsInterestCalculator(TArrearsInterestViewer opener);
bool HasArrearsInterestCalculator();

// Shows the request through the viewer when given, else through the registered
// calculator; EArgumentError "Kalkulator odsetek jest niedostępny w tym
// programie." when there is neither.
void OpenArrearsInterest(const TArrearsInterestRequest& request, const TArrearsInterestViewer& viewer = {});

} // namespace vendaro
