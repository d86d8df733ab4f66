/*
 * Builds interest requests and passes them to whichever viewer is to show them. Callers fill a
 * request through Make, AddDebt and AddPayment, then give it to OpenArrearsInterest, which prefers
 * the caller's viewer and otherwise uses the registered one. That registration is one process-wide
 * slot, read and written only under its mutex.
 */
#include "finance/arrears/ArrearsInterestRequest.h"

#include "base/Format.h"

#include <QMutex>
#include <QMutexLocker>

namespace vendaro {

namespace {

QMutex& CalculatorLock()
{
    static QMutex lock;
    return lock;
}

// Created on first use, so registration works even during static initialization. Hold
// CalculatorLock for every access.
TArrearsInterestViewer& CalculatorSlot()
{
    static TArrearsInterestViewer slot;
    return slot;
}

} // namespace

TArrearsInterestRequest TArrearsInterestRequest::Make(TArrearsInterestKind kind, const QDate& calculationDate)
{
    TArrearsInterestRequest request;
    request.Kind = kind;
    request.CalculationDate = calculationDate;
    return request;
}

int TArrearsInterestRequest::AddDebt(const QString& description, Money amount, const QDate& dueDate)
{
    TArrearsInterestDebt debt;
    debt.Description = description.trimmed();
    debt.Amount = amount;
    debt.DueDate = dueDate;
    Debts.append(debt);
    // The index is what AddPayment expects; it stays right only while no earlier debt is removed
    // or moved.
    return int(Debts.size()) - 1;
}

void TArrearsInterestRequest::AddPayment(int debt, const QDate& paymentDate, Money amount)
{
    if (debt < 0 || debt >= Debts.size())
        throw EArgumentOutOfRangeError(Format("Brak zaległości %d.", debt));
    Debts[debt].Payments.append({paymentDate, amount});
}

void SetArrearsInterestCalculator(TArrearsInterestViewer opener)
{
    const QMutexLocker locker(&CalculatorLock());
    // Replaces any earlier opener; an empty function unregisters it.
    CalculatorSlot() = std::move(opener);
}

bool HasArrearsInterestCalculator()
{
    const QMutexLocker locker(&CalculatorLock());
    return bool(CalculatorSlot());
}

void OpenArrearsInterest(const TArrearsInterestRequest& request, const TArrearsInterestViewer& viewer)
{
    if (viewer) {
        viewer(request);
        return;
    }
    TArrearsInterestViewer calculator;
    {
        // The opener is copied under the lock and called after its release. The mutex is not
        // recursive, so an opener that queried or changed the registration would otherwise
        // deadlock.
        const QMutexLocker locker(&CalculatorLock());
        calculator = CalculatorSlot();
    }
    if (!calculator)
        throw EArgumentError(QStringLiteral("Kalkulator odsetek jest niedostępny w tym programie."));
    calculator(request);
}

} // namespace vendaro
