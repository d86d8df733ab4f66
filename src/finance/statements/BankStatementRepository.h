#pragma once
// The store of imported bank statements of one company: the import without
// operations seen before, the lists of stored operations with the sums of their
// links, and the marks that record what became of an operation.
#include "finance/statements/BankStatementRecords.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace vendaro {

class TDbConnection;
class TDbQuery;
enum class TDbDialect;

class TBankStatementRepository {
public:
    // Raises EArgumentError without a connection and EBankStatementRepositoryError
    // for a company id below 1. The connection stays with its owner.
    TBankStatementRepository(TDbConnection* connection, int companyId);

    TDbConnection& Connection() const { return *FConnection; }
    int CompanyId() const { return FCompanyId; }

    // Applies the steps of "WyciagiBankowe" still pending on this connection.
    void CreateSchema();

    // Stores the statements' operations whose keys the company has not seen,
    // in one transaction (its own, or the caller's).
    TBankImportResult Import(const TBankStatements& statements, const QString& fileName, const QString& user);

    // ---- queries ----
    TStoredBankOperations Operations(bool onlyOpen) const;
    TStoredBankOperations OperationsToSettle() const;
    TStoredBankOperations SurplusOperations(const QDate& asOf) const;
    bool FindById(int id, TStoredBankOperation& operation) const;
    TStoredBankOperations ForDocument(TBankDocumentKind kind, int documentId) const;
    TStoredBankOperations OperationsSince(const QDate& from) const;
    // The company's expenses whose white-list result is still to be found
    // (none yet, or one that did not decide), newest first. The checker's own
    // test of what is pending stays the rule; this only spares it the rest.
    TStoredBankOperations WhiteListPending() const;
    // The ids of the same operations, and the white-list columns of chosen
    // expenses (an income's id gives nothing: incomes are never checked).
    QList<int> WhiteListPendingIds() const;
    QHash<int, TBankWhiteListInfo> WhiteListInfos(const QList<int>& ids) const;
    // What the company's settled operations point at: the BankDocumentKey of
    // each with a document.
    QSet<QString> SettledDocumentKeys() const;
    QStringList Accounts() const;
    // The link rows of one operation, or of every operation of the company for 0.
    TBankOperationLinks Links(int operationId) const;

    // ---- marks ----
    void MarkSettled(int id, TBankDocumentKind kind, int documentId, int paymentId, const QString& documentText,
                     const QString& user, bool linked);
    void MarkSettledCollective(int id, const QString& collectiveId, const TBankOperationLinks& links,
                               const QString& documentText, const QString& user);
    void MarkSkipped(int id, const QString& user, const QString& reason);
    void Reopen(int id);
    void AddSurplusLink(int operationId, const TBankOperationLink& link, const QString& documentText,
                        const QString& user);
    void DeleteSurplusLinks(int operationId, const QString& documentText);
    void SaveWhiteList(int id, const TBankWhiteListInfo& info);
    void SetZawNr(int id, const QDate& date, const QString& user);

private:
    TStoredBankOperations Query(const QString& conditions, const QString& order,
                                const std::function<void(TDbQuery&)>& bind = {}) const;
    // The same, newest booking day first, then the newest id.
    TStoredBankOperations NewestFirst(const QString& conditions,
                                      const std::function<void(TDbQuery&)>& bind = {}) const;
    // The sums of the link rows of the operations read (positions by id).
    void ReadLinkSums(TStoredBankOperations& out, const QHash<int, qsizetype>& positions, const QString& conditions,
                      const std::function<void(TDbQuery&)>& bind) const;
    // The one update that writes an operation's settlement columns.
    void UpdateSettlement(int id, TBankOperationState state, TBankDocumentKind kind, int documentId, int paymentId,
                          const QString& documentText, const QString& user, bool linked);
    void DeleteLinks(int id);
    void InsertLink(int operationId, int position, const TBankOperationLink& link, const QString& collectiveId);
    void SetSettledDocumentText(int id, const QString& documentText);

    TDbConnection* FConnection;
    int FCompanyId;
};

// The statement texts the store runs, per dialect (SQL Server returns new ids
// with OUTPUT INSERTED.id).
QString BankStatementInsertSql(TDbDialect dialect);
QString BankOperationInsertSql(TDbDialect dialect);
QString BankOperationQuerySql(const QString& conditions, const QString& order);

} // namespace vendaro
