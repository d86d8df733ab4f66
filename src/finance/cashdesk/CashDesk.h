#pragma once
// The cash desk's domain: desks, KP and KW documents with the invoices they
// settle, the document filter, cash reports, their enumerations and captions,
// the checks of a desk and of a document, and the user's rights on the cash
// desk. No SQL here; the store reads and writes these records.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "core/users/AppFunctionCatalogue.h"
#include "core/users/User.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// Every refusal of the cash desk.
VENDARO_EXCEPTION(ECashDeskError, Exception);
// A row changed by another user (or station) in the meantime.
VENDARO_EXCEPTION(ECashDeskConflict, ECashDeskError);

enum TCashDocumentKind { cdkReceipt, cdkPayment };
enum TCashNumberingPeriod { cnpYear, cnpMonth };
enum TCashReportPeriod { crpDay, crpWeek, crpMonth };
enum TCashReportState { crsOpen, crsClosed };
enum TCashSettlementKind { cskSale, cskPurchase };
enum TCashCategory {
    ccReceivable,
    ccPayable,
    ccOwnTransfer,
    ccEmployee,
    ccPartner,
    ccSalaries,
    ccContracts,
    ccOtherTaxes,
    ccOtherCosts,
    ccOtherRevenue,
};
inline constexpr int CashCategoryCount = 10;

// Stored codes (ordinal + 1), the tolerant reading of a stored code, captions.
int CashDocumentKindCode(TCashDocumentKind kind);
TCashDocumentKind CashDocumentKindOfCode(int code);
QString CashDocumentKindSymbol(TCashDocumentKind kind); // "KP" / "KW"
QString CashDocumentKindCaption(TCashDocumentKind kind);
int CashNumberingPeriodCode(TCashNumberingPeriod period);
TCashNumberingPeriod CashNumberingPeriodOfCode(int code);
QString CashNumberingPeriodCaption(TCashNumberingPeriod period);
int CashReportPeriodCode(TCashReportPeriod period);
TCashReportPeriod CashReportPeriodOfCode(int code);
QString CashReportPeriodCaption(TCashReportPeriod period);
int CashReportStateCode(TCashReportState state);
TCashReportState CashReportStateOfCode(int code);
QString CashReportStateCaption(TCashReportState state);
int CashSettlementKindCode(TCashSettlementKind kind);
TCashSettlementKind CashSettlementKindOfCode(int code);
QString CashSettlementKindCaption(TCashSettlementKind kind);

// Categories: the stored text code, its reading (trimmed, case ignored; a text
// that is no code answers false with ccReceivable), captions and rules.
QString CashCategoryCode(TCashCategory category);
bool CashCategoryOfCode(const QString& text, TCashCategory& category);
QString CashCategoryCaption(TCashCategory category);
QString CashCategoryDescription(TCashCategory category);
bool CashCategoryAllowed(TCashCategory category, TCashDocumentKind kind);
bool CashCategorySettles(TCashCategory category, TCashSettlementKind& kind);
bool CashCategoryNeedsParty(TCashCategory category);
QList<TCashCategory> CashCategoriesFor(TCashDocumentKind kind);

// The highest amount of a desk's opening balance or of a document.
inline constexpr Money CashAmountLimit = Money::FromRaw(999999999999LL * Money::Scale);

// A floating-point amount to the grosz, halves away from zero, through its
// shortest decimal text (2.345 -> 2.35, -2.345 -> -2.35).
Money RoundCashAmount(double value);
// An amount entered in an editor (kept to 4 places) to the grosz, by the same rule.
Money RoundCashAmount(Money value);
// "1 234,50 PLN"; without the code when it is empty.
QString CashAmountText(Money amount, const QString& currencyCode);

struct TCashDesk {
    int Id = 0;
    int CompanyId = 0;
    QString Name;
    QString Symbol;
    QString CurrencyCode;
    QString ReceiptPattern;
    QString PaymentPattern;
    QString ReportPattern;
    TCashNumberingPeriod NumberingPeriod = cnpYear;
    TCashReportPeriod ReportPeriod = crpMonth;
    QDate OpeningDate;
    Money OpeningBalance;
    bool Active = true;
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    static TCashDesk New(int companyId, const QDate& day);
    QString Currency() const;
    bool IsForeignCurrency() const;
    QString Describe() const;
    QString PatternFor(TCashDocumentKind kind) const;
    // The first problem of the desk, empty when it passes.
    QString Validate() const;
};
using TCashDesks = QList<TCashDesk>;

struct TCashSettlement {
    int Id = 0;
    int DocumentId = 0;
    TCashSettlementKind Kind = cskSale;
    int InvoiceId = 0;
    QString InvoiceNumber;
    Money Amount;
    int PaymentId = 0;

    static TCashSettlement New(TCashSettlementKind kind, int invoiceId, const QString& invoiceNumber, Money amount);
};
using TCashSettlements = QList<TCashSettlement>;

int CashSettlementIndex(const TCashSettlements& settlements, TCashSettlementKind kind, int invoiceId);
Money CashSettlementsTotal(const TCashSettlements& settlements);
QString CashSettlementNumbers(const TCashSettlements& settlements);
// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." outside the list.
void RemoveCashSettlement(TCashSettlements& settlements, int index);

struct TCashDocument {
    int Id = 0;
    int CompanyId = 0;
    int DeskId = 0;
    TCashDocumentKind Kind = cdkReceipt;
    QString Number;
    int SequenceNo = 0;
    int NumberingKey = 0;
    QDate Date;
    int ContractorId = 0;
    QString ContractorName;
    int EmployeeId = 0;
    Money Amount;
    QString CurrencyCode;
    double ExchangeRate = 0;
    QDate RateDate;
    QString RateTable;
    TCashCategory Category = ccReceivable;
    QString Title;
    QString Notes;
    TCashSettlements Settlements;
    QString DeskSymbol;
    QString DeskName;
    bool Closed = false;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    static TCashDocument New(const TCashDesk& desk, TCashDocumentKind kind, const QDate& day);
    Money SignedAmount() const;
    QString Currency() const;
    // The amount in PLN: the exact product of the amount and the rate, to the grosz.
    Money AmountPln() const;
    QString Caption() const;
    // The first problem of the document against its desk, empty when it passes.
    QString Validate(const TCashDesk& desk) const;
};
using TCashDocuments = QList<TCashDocument>;

// Bits of TCashDocumentFilter::Kinds.
inline constexpr unsigned CashKindBit(TCashDocumentKind kind) { return 1u << unsigned(kind); }

struct TCashDocumentFilter {
    int DeskId = 0;
    QDate DateFrom; // null: no lower bound
    QDate DateTo;   // null: no upper bound; the day itself is included
    unsigned Kinds = 0; // CashKindBit of each kind; none or both mean all

    static TCashDocumentFilter Create(int deskId, const QDate& firstDay, const QDate& lastDay);
    bool AllKinds() const;
    bool HasKind(TCashDocumentKind kind) const { return AllKinds() || (Kinds & CashKindBit(kind)) != 0; }
};

struct TCashReport {
    int Id = 0;
    int CompanyId = 0;
    int DeskId = 0;
    QString Number;
    int SequenceNo = 0;
    int NumberingKey = 0;
    QDate DateFrom;
    QDate DateTo;
    Money OpeningBalance;
    Money Receipts;
    Money Payments;
    Money ClosingBalance;
    int ReceiptCount = 0;
    int PaymentCount = 0;
    TCashReportState State = crsOpen;
    QString ClosedBy;
    QDateTime ClosedAt;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    bool IsClosed() const { return State == crsClosed; }
};
using TCashReports = QList<TCashReport>;

int CashDeskIndex(const TCashDesks& desks, int id);
int CashDocumentIndex(const TCashDocuments& documents, int id);
int CashReportIndex(const TCashReports& reports, int id);

// The proposed last day of a report that holds `day`: the day itself, the
// Sunday of its week (Monday to Sunday), or the last day of its month.
QDate CashReportPeriodEnd(TCashReportPeriod period, const QDate& day);

// The rights key "CASH" of the catalogue, registered once by the catalogue's own function.
inline constexpr auto RegisterCashDeskFunction = &RegisterCashAppFunctions;
inline const QString kCashFunctionKey = QStringLiteral("CASH");

struct TCashDeskAccess {
    QString UserName;
    TUserPermissions Permissions;
    bool IsAdmin = false;

    static TCashDeskAccess ForUser(const TUser& user);
    bool CanAdd() const { return Permissions.Contains(upAdd); }
    bool CanEdit() const { return Permissions.Contains(upEdit); }
    bool CanDelete() const { return Permissions.Contains(upDelete); }
    bool CanPrint() const { return Permissions.Contains(upPrint); }
    // Reopening or deleting a cash report.
    bool CanReopen() const { return IsAdmin || Permissions.Contains(upDelete); }
};

} // namespace vendaro
