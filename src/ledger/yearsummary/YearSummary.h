#pragma once
// The year summary of one company: month by month, with quarters and a year
// total, the gross turnover of its documents, the KPiR (or the revenue
// record), VAT, and the receivables and payables open at each month's end;
// and its landscape printout. The reader that collects the input from the
// modules is in YearSummaryReader.h.
#include "base/Money.h"
#include "core/print/PrintDocument.h"
#include "ledger/model/LedgerModel.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>

namespace vendaro {

enum TYearSummarySection : int { yssTurnover, yssLedger, yssVat, yssSettlements };

// A set of sections.
class TYearSummarySections {
public:
    TYearSummarySections() = default;
    TYearSummarySections(std::initializer_list<TYearSummarySection> sections);
    static TYearSummarySections All();

    bool Has(TYearSummarySection section) const { return (FBits & Bit(section)) != 0; }
    void Add(TYearSummarySection section) { FBits |= Bit(section); }
    void Remove(TYearSummarySection section) { FBits &= ~Bit(section); }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TYearSummarySections&) const = default;

private:
    static unsigned Bit(TYearSummarySection section) { return 1u << unsigned(section); }
    unsigned FBits = 0;
};

enum TYearSummaryRow : int {
    ysrIncome,
    ysrExpenses,
    ysrTurnoverBalance,
    ysrLedgerRevenue,
    ysrLedgerCosts,
    ysrLedgerIncome,
    ysrVatOutput,
    ysrVatInput,
    ysrVatBalance,
    ysrReceivables,
    ysrPayables,
    ysrSettlementBalance,
};
inline constexpr int kYearSummaryRowCount = int(ysrSettlementBalance) + 1;

QString YearSummaryRowCaption(TYearSummaryRow row);
TYearSummarySection YearSummaryRowSection(TYearSummaryRow row);
// The settlement rows: a balance at a day, not a sum over days.
bool YearSummaryIsStateRow(TYearSummaryRow row);
// The four balance rows, printed bold.
bool YearSummaryIsBalanceRow(TYearSummaryRow row);
// 12 for a year before today's, today's month in today's year, 0 for a later year.
int YearSummaryLastMonth(int year, const QDate& today);
// The costs of the ledger: salaries and other expenses, purchase of goods and incidental costs.
Money YearSummaryLedgerCosts(const TLedgerTotals& totals);

// One document that feeds the turnover or the settlements.
struct TYearSummaryDocument {
    int Id = 0;      // negative for documents that are not invoices
    QDate Date;
    Money Amount;    // gross, in the document's currency
    Money Paid;      // in the document's currency
    double Rate = 0; // exchange rate to PLN, 0 for PLN
    bool Turnover = false;
    bool Settlement = false;

    static TYearSummaryDocument Make(int id, const QDate& date, Money amount, Money paid, double rate, bool turnover,
                                     bool settlement);
    // The value in złoty: rounded to the grosz at the rate, unchanged without one.
    Money ToPln(Money value) const;
};
using TYearSummaryDocuments = QList<TYearSummaryDocument>;

struct TYearSummaryPayment {
    int DocumentId = 0;
    QDate Date;
    Money Amount;

    static TYearSummaryPayment Make(int documentId, const QDate& date, Money amount);
};
using TYearSummaryPayments = QList<TYearSummaryPayment>;

// What the reader collects.
struct TYearSummaryInput {
    int Year = 0;
    int LastMonth = 0;
    TYearSummarySections Sections;
    TYearSummaryDocuments Sales; // invoices, then daily reports and other revenues
    TYearSummaryPayments SalesPayments;
    TYearSummaryDocuments Purchases;
    TYearSummaryPayments PurchasePayments;
    TLedgerKind LedgerKind = lkBook;
    TLedgerMonthSummaryArray Ledger;
    TLedgerTotals LedgerOpening;
    TVatRegisterEntries VatEntries;
    bool Quarterly = false;
    QStringList Warnings;
};

class TYearSummary {
public:
    int Year = 0;
    int LastMonth = 0;
    TYearSummarySections Sections;
    TLedgerKind LedgerKind = lkBook;
    bool HasOpening = false;
    bool Quarterly = false;
    QStringList Warnings;

    // The rows of the shown sections in order; a revenue record has no costs nor income.
    QList<TYearSummaryRow> Rows() const;
    QString SectionCaption(TYearSummarySection section) const;
    bool HasMonth(int month) const { return month >= 1 && month <= LastMonth; }
    bool HasQuarter(int quarter) const { return quarter >= 1 && quarter <= 4 && 3 * quarter - 2 <= LastMonth; }
    Money Month(TYearSummaryRow row, int month) const;
    Money Opening(TYearSummaryRow row) const { return FOpening[std::size_t(row)]; }
    // A state row: its value at the quarter's last month covered; others: the sum of the months.
    Money Quarter(TYearSummaryRow row, int quarter) const;
    // A state row: the last month's value; others: the opening and every month.
    Money Total(TYearSummaryRow row) const;
    // "2026", "styczeń 2026", "styczeń - maj 2026".
    QString PeriodText() const;
    TPrintDocument ToPrintDocument(const QString& companyName, bool quarters) const;

private:
    friend TYearSummary BuildYearSummary(const TYearSummaryInput& input);
    void SetMonth(TYearSummaryRow row, int month, Money value) { FValues[std::size_t(row)][std::size_t(month - 1)] = value; }
    void AddMonth(TYearSummaryRow row, int month, Money value) { FValues[std::size_t(row)][std::size_t(month - 1)] += value; }

    std::array<std::array<Money, 12>, kYearSummaryRowCount> FValues{};
    std::array<Money, kYearSummaryRowCount> FOpening{};
};

TYearSummary BuildYearSummary(const TYearSummaryInput& input);

// The open amounts of one side (documents and their payments) at the ends of
// months 1..lastMonth of the year, in złoty. Payments are grouped by document
// once and each document's months come from its own payments, so the work
// grows with the documents and payments, not with their product.
QList<Money> YearSummaryMonthEndBalances(const TYearSummaryDocuments& documents,
                                         const TYearSummaryPayments& payments, int year, int lastMonth);
// The open amount at the end of one day, computed afresh from every document and payment.
Money YearSummaryOpenAt(const TYearSummaryDocuments& documents, const TYearSummaryPayments& payments,
                        const QDate& lastDay);

} // namespace vendaro
