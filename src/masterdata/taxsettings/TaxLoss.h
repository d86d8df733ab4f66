#pragma once
// A tax loss of an owner and the yearly deductions of it (five years after the
// loss, at most half of the loss a year, or one one-off deduction of up to
// 5 000 000 zł). Pure values: the tax settings repository stores them and
// checks them with ValidateTaxLoss before saving.
#include "base/Money.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace vendaro {

struct TTaxLossDeduction {
    int Id = 0;
    int Year = 0;
    Money Amount;
    bool OneOff = false; // the one-off deduction of up to 5 000 000 zł
    QString Notes;
};

using TTaxLossDeductionArray = QVector<TTaxLossDeduction>;

struct TTaxLossDeductionArrayHelper {
    static int Count(const TTaxLossDeductionArray& deductions) { return int(deductions.size()); }
    static void Add(TTaxLossDeductionArray& deductions, const TTaxLossDeduction& deduction);
    // Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." outside the array.
    static void Delete(TTaxLossDeductionArray& deductions, int index);
    // The first deduction of the year; -1 when none.
    static int IndexOfYear(const TTaxLossDeductionArray& deductions, int year);
    // What the deductions of the years fromYear..toYear (both included) take.
    static Money SumBetween(const TTaxLossDeductionArray& deductions, int fromYear, int toYear);
    // Ascending by year, in place; deductions of one year keep their order.
    static void SortByYear(TTaxLossDeductionArray& deductions);
};

struct TTaxLoss {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    int LossYear = 0;
    Money Amount;
    QString Notes;
    TTaxLossDeductionArray Deductions;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    int FirstYear() const { return LossYear + 1; }
    int LastYear() const { return LossYear + 5; }
    Money Deducted() const;
    // The loss less all its deductions; negative for a loss deducted too far.
    Money Remaining() const;
    Money DeductedIn(int year) const;
    // What is left at the start of the year: 0 outside the five years, else
    // the loss less the deductions of the earlier years, never below 0.
    Money RemainingAt(int year) const;
    // The most the year may take: the loss less the other years' deductions,
    // at most half of the loss (or 5 000 000 zł one-off); 0 outside the five years.
    Money YearLimit(int year, bool oneOff) const;
    // "strata 2023: 12 345,67 zł"
    QString Description() const;
};

using TTaxLossArray = QVector<TTaxLoss>;

struct TTaxLossArrayHelper {
    static int Count(const TTaxLossArray& losses) { return int(losses.size()); }
    static void Add(TTaxLossArray& losses, const TTaxLoss& loss);
    // -1 when no loss has the id.
    static int IndexOfId(const TTaxLossArray& losses, int id);
    // What the losses deduct in the year.
    static Money DeductionIn(const TTaxLossArray& losses, int year);
    // The losses with something left at the start of the year, in their order.
    static TTaxLossArray OpenIn(const TTaxLossArray& losses, int year);
};

// A new loss with nothing but its company, owner, year and amount.
TTaxLoss NewTaxLoss(int companyId, int ownerId, int lossYear, Money amount);

// Half of an amount, the amount cut to whole grosze and halved toward zero.
Money TaxLossHalf(Money amount);
// "12 345,67 zł": the money text of every message about losses.
QString FormatTaxLossAmount(Money amount);
// Empty when the loss may be stored, else the first problem found.
QString ValidateTaxLoss(const TTaxLoss& loss);
// What all the losses deduct in a year.
Money TaxLossDeductionsFor(const TTaxLossArray& losses, int year);

} // namespace vendaro
