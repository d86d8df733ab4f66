#pragma once
// Stored bank operations settled as payments of the company's invoices: the
// candidate documents, the suggestions over them, settling with one invoice,
// with the invoices of a KSeF collective identifier or with every strong
// suggestion, and undoing a settlement.
//
// The store and the invoice and purchase repositories work on one connection.
// Every action that writes runs in one transaction on it (its own, or the
// caller's open one), reads the operation again inside it, and writes the
// payments and the operation's mark together or not at all.
#include "finance/statements/BankLinks.h"
#include "finance/statements/BankOperationAdvice.h"
#include "finance/statements/BankStatementRecords.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <QHash>

#include <memory>

namespace vendaro {

class TBankCollectiveLookup;
struct TPurchaseInvoice;
class TBankStatementRepository;
class TContractorRepository;
class TInvoiceRepository;
class TPurchaseRepository;

class TBankStatementSettlement {
public:
    // Raises EArgumentError without the store, the invoices or the purchases,
    // and when the repositories are not on the store's connection.
    TBankStatementSettlement(TBankStatementRepository* statements, TInvoiceRepository* invoices,
                             TPurchaseRepository* purchases, TContractorRepository* contractors = nullptr);
    ~TBankStatementSettlement();
    TBankStatementSettlement(const TBankStatementSettlement&) = delete;
    TBankStatementSettlement& operator=(const TBankStatementSettlement&) = delete;

    // ---- properties ----
    const IBankLedgerLinkPtr& Ledger() const { return FLedger; }
    void SetLedger(IBankLedgerLinkPtr link) { FLedger = std::move(link); }
    const IBankZusLinkPtr& Zus() const { return FZus; }
    void SetZus(IBankZusLinkPtr link) { FZus = std::move(link); }
    bool CanAddPurchase() const { return FCanAddPurchase; }
    void SetCanAddPurchase(bool value) { FCanAddPurchase = value; }
    const QStringList& OwnerNames() const { return FOwnerNames; }
    void SetOwnerNames(const QStringList& names) { FOwnerNames = names; }
    const TBankSalePaymentCheck& SalePaymentCheck() const { return FSalePaymentCheck; }
    void SetSalePaymentCheck(TBankSalePaymentCheck check) { FSalePaymentCheck = std::move(check); }
    const TBankSalePaymentsChanged& OnSalePaymentsChanged() const { return FOnSalePaymentsChanged; }
    void SetOnSalePaymentsChanged(TBankSalePaymentsChanged notice) { FOnSalePaymentsChanged = std::move(notice); }
    // The provider behind the collective lookup; empty without one. Setting
    // it starts a new lookup (or none) and clears the error.
    IKsefCollectiveIdProviderPtr CollectiveIds() const;
    void SetCollectiveIds(IKsefCollectiveIdProviderPtr provider);
    const QString& CollectiveError() const { return FCollectiveError; }

    // ---- actions ----
    TBankDocuments Documents();
    QList<TBankMatch> Suggest(const TStoredBankOperations& operations, const TBankDocuments& documents);
    QString Settle(const TStoredBankOperation& operation, const TBankDocument& document, const QString& user);
    QString SettleCollective(const TStoredBankOperation& operation, const TBankDocuments& documents,
                             const TBankMatch& match, const QString& user);
    int SettleStrong(const TStoredBankOperations& operations, const TBankDocuments& documents,
                     const QList<TBankMatch>& matches, const QString& user, QString& errors);
    QString Undo(const TStoredBankOperation& operation);

    // ---- surpluses of collective settlements ----
    // Indexes into `documents` of the open invoices of the same party that the
    // surplus may go to, oldest issue date first.
    QList<int> SurplusDocuments(const TStoredBankOperation& operation, const TBankDocuments& documents);
    QString ApplySurplus(const TStoredBankOperation& operation, const TBankDocument& document, const QString& user);
    QString CloseSurplus(const TStoredBankOperation& operation, TBankSurplusKind kind, const QString& description,
                         const QString& user);
    QString UndoSurplus(const TStoredBankOperation& operation);
    // The surpluses not settled as of the day (an invalid day: no limit). Needs
    // no contractor repository.
    TBankSurpluses Surpluses(const QDate& asOf);
    // The operation's document text after a surplus change.
    QString CollectiveText(const TStoredBankOperation& operation, const TBankOperationLinks& links);

    // ---- advice and the actions that are no invoice settlement ----
    QStringList OwnAccounts();
    TBankKnownRecords KnownRecords(const TStoredBankOperations& operations);
    TBankAdviceContext AdviceContext(const TStoredBankOperations& operations);
    QList<TBankOperationAdvice> Advise(const TStoredBankOperations& operations, const TBankDocuments& documents,
                                       const QList<TBankMatch>& matches, TBankAdviceContext& context);
    void Link(const TStoredBankOperation& operation, const TBankKnownRecord& record, const QString& user);
    void Skip(const TStoredBankOperation& operation, const QString& reason, const QString& user);
    QString AddLedgerCost(const TStoredBankOperation& operation, const QString& description, const QString& user);
    QString AddZusPayment(const TStoredBankOperation& operation, int year, int month, const QString& user);
    // A purchase proposed from the operation; nothing is stored.
    TPurchaseInvoice NewPurchase(const TStoredBankOperation& operation);
    QString SettleNewPurchase(const TStoredBankOperation& operation, int purchaseId, const QString& user);
    // The owners' ids through the ZUS link; empty without it or when they cannot be read.
    QList<int> ZusOwnerIds();
    static TBankDocument PurchaseAsBankDocument(const TPurchaseInvoice& purchase);

    // ---- shared by the other settlement actions ----
    // Deletes the payments that the links recorded and that still exist; the
    // caller's transaction holds it together with what the caller writes.
    QString DeleteLinkPayments(const TBankOperationLinks& links);
    QString NotifySalePaymentsChanged(int invoiceId);
    TBankDocumentParty DocumentParty(TBankDocumentKind kind, int documentId);
    static bool IsSameParty(const QString& taxIdA, const QString& nameA, const QString& taxIdB, const QString& nameB);
    static QString TaxIdDigits(const QString& text);

    TBankStatementRepository& Statements() const { return *FStatements; }
    TInvoiceRepository& Invoices() const { return *FInvoices; }
    TPurchaseRepository& Purchases() const { return *FPurchases; }

private:
    using TPartyCache = QHash<QString, TBankDocumentParty>;
    // Inside the action's transaction: the operation as stored now, refused
    // unless it is settled with several documents.
    TStoredBankOperation LoadSettledCollective(int id);
    TBankDocumentParty CachedDocumentParty(TPartyCache& cache, TBankDocumentKind kind, int documentId);
    QString LinkDocumentNumber(TPartyCache& cache, const TBankOperationLink& link);
    QString CollectiveTextOf(TPartyCache& cache, const TStoredBankOperation& operation,
                             const TBankOperationLinks& links);
    // Stores the surplus row with the operation's text rewritten over all its rows.
    void StoreSurplusLink(TPartyCache& cache, const TStoredBankOperation& current, const TBankOperationLink& link,
                          const QString& user);
    QString SettleCollectiveLinks(const TStoredBankOperation& operation, const TBankDocuments& documents,
                                  const TBankMatch& match, const QString& user, TBankOperationLinks& stored);
    // Inside the action's transaction: the operation as stored now, refused
    // unless it is still open.
    TStoredBankOperation RequireOpen(const TStoredBankOperation& operation) const;
    void CheckSalePayment(const TInvoiceReceivedPayment& payment) const;
    // Inside the caller's transaction: the payments of the links that still
    // exist, sales payments checked first; the sales invoices touched.
    QList<int> RemoveLinkPayments(const TBankOperationLinks& links);
    void RemoveSettledPayment(const TStoredBankOperation& current, QList<int>& touched);
    QString NotifyAll(const QList<int>& invoiceIds);

    TBankStatementRepository* FStatements;
    TInvoiceRepository* FInvoices;
    TPurchaseRepository* FPurchases;
    TContractorRepository* FContractors;
    IBankLedgerLinkPtr FLedger;
    IBankZusLinkPtr FZus;
    bool FCanAddPurchase = false;
    QStringList FOwnerNames;
    TBankSalePaymentCheck FSalePaymentCheck;
    TBankSalePaymentsChanged FOnSalePaymentsChanged;
    std::unique_ptr<TBankCollectiveLookup> FCollective;
    QString FCollectiveError;
};

} // namespace vendaro
