#pragma once
// A cost that belongs to the other side of a year end under the memorial
// method: deferred to the next year, or brought back from it before the tax
// return. Each accrual makes two ledger entries of opposite signs, on
// 31 December of its year and on 1 January of the next. Nothing here touches
// the database.
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// The direction of the move; stored as ordinal + 1.
enum TCostAccrualKind : int { cakDefer, cakBringBack };

// The KPiR cost column of the amount; stored as the column number (ordinal + 13).
enum TCostAccrualColumn : int { cacIncidental, cacSalaries, cacOther };

int CostAccrualKindCode(TCostAccrualKind kind);
// 2 is a brought-back cost, every other value a deferred one.
TCostAccrualKind CostAccrualKindOfCode(int code);
QString CostAccrualKindText(TCostAccrualKind kind);
int CostAccrualColumnCode(TCostAccrualColumn column);
// 13 and 14 are their columns, every other value column 15.
TCostAccrualColumn CostAccrualColumnOfCode(int code);
QString CostAccrualColumnText(TCostAccrualColumn column);

struct TCostAccrual {
    int Id = 0;
    int CompanyId = 0;
    int Year = 0;                 // the year at whose end the cost moves
    TCostAccrualKind Kind = cakDefer;
    TCostAccrualColumn Column = cacOther;
    QString DocumentNo;
    QString Contractor;
    QString Description;
    Money Amount;                 // moved between the years; above 0
    QDate PeriodFrom;             // deferred costs only; null when none
    QDate PeriodTo;
    Money PeriodAmount;           // the whole period's cost; 0 without a period
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    // The sign of the amount on a side: side 0 is 31 December of the year,
    // any other 1 January of the next. A deferred cost leaves the year (−)
    // and enters the next (+); a brought-back one the other way round.
    int SignAt(int side) const;
    QDate DateAt(int side) const;
    // "number - description", or whichever of the two there is.
    QString Text() const;
};
using TCostAccrualArray = QList<TCostAccrual>;

// The part of a period's cost that falls after 31 December of the year, by
// days, rounded to the grosz with halves away from zero.
Money PeriodShareAfterYear(Money amount, const QDate& from, const QDate& to, int year);
// Empty when the accrual may be saved, else its first problem.
QString ValidateCostAccrual(const TCostAccrual& accrual);

} // namespace vendaro
