#pragma once
// What a bank operation most likely is (an expense, an income, an own
// transfer, the owner's money, ZUS, a tax, a bank fee), the payment already
// recorded in the program that it matches, and the actions that fit it.
// Records and pure functions only.
#include "finance/statements/BankStatement.h"

#include <QDateTime>

namespace vendaro {

enum TBankOperationKind { bokExpense, bokIncome, bokOwnTransfer, bokOwner, bokZus, bokTax, bokBankFee };

enum TBankActionKind {
    bakLink,
    bakSettleInvoice,
    bakAddPurchase,
    bakLedgerCost,
    bakZusPayment,
    bakSkipOwnTransfer,
    bakSkipOwner,
    bakSkipTax,
    bakSkip,
};

// A payment already recorded in the program, offered for linking.
struct TBankKnownRecord {
    TBankDocumentKind Kind = bdkSale;
    int DocumentId = 0;
    int PaymentId = 0;
    QDate Date;
    Money Amount; // signed, compared with the signed operation amount
    QString CurrencyCode;
    QString Caption;

    QString CurrencyOrPln() const;
};

using TBankKnownRecords = QList<TBankKnownRecord>;

struct TBankAdviceContext {
    QStringList OwnAccounts;
    QStringList OwnerNames;
    TBankKnownRecords Known;
    bool CanAddPurchase = false;
    bool CanLedger = false;
    bool CanZus = false;
};

struct TBankOperationAdvice {
    TBankOperationKind Kind = bokExpense;
    int KnownIndex = -1;
    bool Matched = false;
    QList<TBankActionKind> Actions;
    int ZusYear = 0;
    int ZusMonth = 0;
    QString TaxText;

    bool InProgram() const;
    bool OutsideProgram() const;
    TBankActionKind Proposed() const;
    bool HasAction(TBankActionKind action) const;
    // The advice line shown beside the operation.
    QString Text(const TBankKnownRecords& known) const;
};

QString BankOperationKindText(TBankOperationKind kind);
QString BankActionKindText(TBankActionKind action);
// The reason stored with a skip; empty for actions that are no skip of their own.
QString BankSkipReasonText(TBankActionKind action);
// Actions the window may run for many operations at once without asking.
bool IsAutomaticAction(TBankActionKind action);

TBankOperationKind ClassifyBankOperation(const TBankOperation& operation, const TBankAdviceContext& context);
// `usedKnown` is shared by all operations of one run, so that each known
// record pairs with one operation at most.
TBankOperationAdvice AdviseBankOperation(const TBankOperation& operation, const QString& currency,
                                         const TBankMatch& match, bool openDocumentInCurrency,
                                         const TBankAdviceContext& context, QList<bool>& usedKnown);
int FindKnownRecord(const TBankOperation& operation, const QString& currency, const TBankKnownRecords& known,
                    QList<bool>& usedKnown);
// The contribution period in the title; else the month before the operation's day (not found).
bool ZusPeriodFromText(const QString& title, const QDate& effectiveDate, int& year, int& month);
// "VAT7 za 03.2024" from a tax transfer title; empty when it has no /SFP/.
QString TaxPeriodText(const QString& title);
// Polish letters folded, A to Z lowered, white space runs as one space, trimmed.
QString NormalizeAdviceText(const QString& text);
bool IsZusAccount(const QString& account);
bool IsTaxMicroAccount(const QString& account);
bool MatchesOwnerName(const QString& counterpartyName, const QStringList& ownerNames);
bool ContainsAnyText(const QString& text, const QStringList& parts);

} // namespace vendaro
