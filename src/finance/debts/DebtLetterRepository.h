#pragma once
// The register of a company's payment demands and interest notes: numbering
// per kind and year, each letter with its lines and its printout as JSON,
// the list, the stored printout, cancelling, and the invoices that live
// interest notes already cover.
#include "base/Exceptions.h"
#include "core/print/PrintDocument.h"
#include "finance/debts/DebtCollection.h"

#include <QDateTime>
#include <QStringList>
#include <map>

namespace vendaro {

class TDbConnection;
class TDbQuery;

VENDARO_EXCEPTION(EDebtLetterRegisterError, Exception);

inline const QString kDebtLetterMigrationModule = QStringLiteral("Windykacja");

// The statements of a step of "Windykacja" in the connection's dialect.
QStringList DebtLetterSchemaStatements(const TDbConnection& connection, int version);
// Registers steps 1 and 2 with the global migrator (once; the company tables first).
void RegisterDebtLetterMigrations();

struct TDebtLetterRecord {
    int Id = 0;
    TDebtLetterKind Kind = dlkPaymentDemand;
    QString Number;
    int Year = 0;
    int Sequence = 0;
    QDate DocumentDate;
    QDate InterestDate;
    QDate PaymentDeadline;
    QString DebtorName;
    QString DebtorTaxId;
    int ContractorId = 0;
    QString CurrencyCode;
    Money Outstanding;
    Money Interest;
    Money Compensation;
    bool Cancelled = false;
    QString CreatedBy;
    QDateTime CreatedAt;
};
using TDebtLetterRecords = QList<TDebtLetterRecord>;

// What live interest notes have charged on one invoice.
struct TDebtNotedInvoice {
    int InvoiceId = 0;
    QDate NotedUntil;
    bool CompensationCharged = false;
};
using TDebtNotedInvoices = std::map<int, TDebtNotedInvoice>;

class TDebtLetterRepository {
public:
    // Raises EArgumentNilError without a connection, EDebtLetterRegisterError
    // without a company.
    TDebtLetterRepository(TDbConnection* connection, int companyId);

    TDbConnection& Connection() const { return *FConnection; }
    int CompanyId() const { return FCompanyId; }

    void CreateSchema();
    static int KindCode(TDebtLetterKind kind) { return kind == dlkInterestNote ? 2 : 1; }
    static QString Prefix(TDebtLetterKind kind);
    QString NextNumber(TDebtLetterKind kind, int year);
    // The new entry's id; joins an open transaction.
    int Save(const TDebtLetter& letter, const QString& user);
    // Newest first, cancelled entries too.
    TDebtLetterRecords List();
    TPrintDocument LoadDocument(int id);
    void Cancel(int id, const QString& user);
    TDebtNotedInvoices NotedInvoices();

    static QString DocumentToJson(const TPrintDocument& document);
    // Raises EDebtLetterRegisterError for any text that is not a stored printout.
    static TPrintDocument DocumentFromJson(const QString& json);

private:
    int NextSequence(TDebtLetterKind kind, int year);
    bool HasContractorColumn();

    TDbConnection* FConnection;
    int FCompanyId;
};

} // namespace vendaro
