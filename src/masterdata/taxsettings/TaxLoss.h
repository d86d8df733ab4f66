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
    Money DeductedIn(int year) const;
    // "strata 2023: 12 345,67 zł"
    QString Description() const;
};

using TTaxLossArray = QVector<TTaxLoss>;

// Half of an amount, the amount cut to whole grosze and halved toward zero.
Money TaxLossHalf(Money amount);
// "12 345,67 zł": the money text of every message about losses.
QString FormatTaxLossAmount(Money amount);
// Empty when the loss may be stored, else the first problem found.
QString ValidateTaxLoss(const TTaxLoss& loss);
// What all the losses deduct in a year.
Money TaxLossDeductionsFor(const TTaxLossArray& losses, int year);

} // namespace vendaro
