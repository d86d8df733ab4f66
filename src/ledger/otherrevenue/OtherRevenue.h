#pragma once
// Other revenues of a business: revenue documents that are not invoices and
// carry no VAT (compensations, insurance payouts, subsidies, interest, refunds
// of costs), numbered PP/n/yyyy per company and year. The month posting writes
// them into the ledger's column "pozostałe przychody".
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EOtherRevenueError, Exception);

// Stored as the ordinal plus one.
enum TOtherRevenueKind : int {
    orkCompensation,
    orkInsurance,
    orkSubsidy,
    orkInterest,
    orkCostRefund,
    orkOther,
};

int OtherRevenueKindCode(TOtherRevenueKind kind);
// Any code outside 1..6 is orkOther.
TOtherRevenueKind OtherRevenueKindOfCode(int code);
QString OtherRevenueKindText(TOtherRevenueKind kind);
QString OtherRevenueKindExample(TOtherRevenueKind kind);

struct TOtherRevenue {
    int Id = 0;              // 0 until saved
    int CompanyId = 0;
    QString DocumentNo;      // at most 30 characters, unique in the company
    QDate RevenueDate;       // decides the ledger month
    TOtherRevenueKind Kind = orkInsurance;
    QString Description;     // at most 200 characters
    Money Amount;            // above 0, at most 999 999 999,99
    QString Payer;           // at most 200 characters
    QString Notes;           // at most 1000 characters
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
};
using TOtherRevenueArray = QList<TOtherRevenue>;

// A cleared revenue of the company on that day, of the kind orkInsurance.
TOtherRevenue NewOtherRevenue(int companyId, const QDate& date);
// Texts trimmed.
TOtherRevenue NormalizedOtherRevenue(const TOtherRevenue& revenue);
// The first problem of the cleaned revenue, or an empty text.
QString ValidateOtherRevenue(const TOtherRevenue& revenue);
// "PP/1/2026 z 05.03.2026 - Odszkodowanie z ubezpieczenia".
QString OtherRevenueCaption(const TOtherRevenue& revenue);

int OtherRevenueCount(const TOtherRevenueArray& revenues);
void AppendOtherRevenue(TOtherRevenueArray& revenues, const TOtherRevenue& revenue);
int IndexOfOtherRevenue(const TOtherRevenueArray& revenues, int id);
Money OtherRevenuesTotal(const TOtherRevenueArray& revenues);

// An amount typed by the user: spaces and "zł" dropped, a dot read as a
// comma; an empty text is 0. Read exactly, never through a floating-point
// number; "1.250,00" fails (two decimal separators).
bool TryParseOtherRevenueAmount(const QString& text, Money& amount);
// "1 234,50 zł".
QString OtherRevenueMoneyText(Money amount);

} // namespace vendaro
