#pragma once
// Every JPK_PKPIR or JPK_EWP file the program created, kept with its whole
// text and the course of its sending (environment, authorisation, the
// gateway's reference number, the last status and the UPO), table
// jpk_dochodowy of the migration module "JPKDochodowe".
#include "base/Exceptions.h"
#include "gateways/JpkGateway.h"
#include "ledger/jpk/JpkIncome.h"
#include "tax/jpkvat/JpkVatSubmission.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbQuery;
struct TJpkStatus;

VENDARO_EXCEPTION(EJpkIncomeSubmissionError, Exception);

inline const QString kJpkIncomeMigrationModule = QStringLiteral("JPKDochodowe");

// Registers, once, "Wlasciciele" (with "Firmy") and then "JPKDochodowe" on the
// global migrator: the table refers to the owners.
void RegisterJpkIncomeMigrations();
// The statements of the table and its index on the connection's dialect.
QStringList JpkIncomeSchemaStatements(const TDbConnection& connection);

// The description a row carries while its upload runs: the gateway gave the
// reference number, the parts are not all sent yet.
inline const QString kJpkIncomeSendingDescription = QStringLiteral("Wysyłka w toku - sprawdź stan pliku.");

struct TJpkIncomeSubmission {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    TLedgerKind Kind = lkBook;
    int Year = 0;
    QDate DateFrom;
    QDate DateTo;
    TJpkIncomePurpose Purpose = jipFirst;
    TJpkEnvironment Environment = jgeTest;
    QString FileName;
    QString Xml;
    QString Sha256;
    QString SchemaCode;
    TJpkVatAuthMethod AuthMethod = jamNone;
    QString ReferenceNumber;
    int StatusCode = 0;
    QString StatusDescription;
    QString Upo;
    QDateTime CreatedAt;
    QString CreatedBy;
    QDateTime SentAt;
    QString SentBy;
    QDateTime StatusAt;

    // "JPK_EWP" for the revenue record, else "JPK_PKPIR".
    QString FormCode() const;
    // "JPK_EWP (4)" or "JPK_PKPIR (3)".
    QString SystemCode() const;
    // "01.01.2026 - 31.12.2026".
    QString PeriodText() const;
    bool IsSent() const { return StatusCode != 0; }
    bool IsAccepted() const { return StatusCode == 200; }
    bool IsRejected() const { return StatusCode == 300 || StatusCode >= 400; }
    bool IsInProgress() const { return IsSent() && !IsAccepted() && !IsRejected(); }
    // The gateway gave the reference number, the upload has not finished (or
    // the program stopped during it).
    bool IsSending() const { return IsSent() && !SentAt.isValid(); }
    QString StateText() const;
};
using TJpkIncomeSubmissions = QList<TJpkIncomeSubmission>;

class TJpkIncomeRepository {
public:
    // EArgumentNilError without a connection.
    explicit TJpkIncomeRepository(TDbConnection* connection);
    ~TJpkIncomeRepository();
    TJpkIncomeRepository(const TJpkIncomeRepository&) = delete;
    TJpkIncomeRepository& operator=(const TJpkIncomeRepository&) = delete;

    TDbConnection& Connection() const { return *FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    bool IsSqlServer() const { return FIsSqlServer; }

    bool SchemaExists();
    // The companies' tables, then "Wlasciciele" and "JPKDochodowe".
    void CreateSchema();

    // Newest first; year 0: every year. Nothing without the table.
    TJpkIncomeSubmissions GetSubmissions(int companyId, int year);
    bool FindById(int id, TJpkIncomeSubmission& submission);
    TJpkIncomeSubmission Load(int id);
    TJpkIncomeSubmissions GetOwnerYear(int ownerId, TLedgerKind kind, int year);

    // Stores a new file, not sent; fills Id and CreatedAt.
    void Add(TJpkIncomeSubmission& submission);
    // The gateway gave the reference number of an upload that has begun: one
    // conditional update of a row not sent, so that of two stations only one
    // goes on to send the parts, and a program stopped during the upload never
    // offers the file again.
    void MarkSending(int id, TJpkEnvironment environment, TJpkVatAuthMethod method, const QString& referenceNumber,
                     const QString& login);
    // The upload under that reference failed where the program saw it: the
    // row is not sent again. Nothing for a row not being sent under it.
    void ClearSending(int id, const QString& referenceNumber);
    // Records a sending; completes a row marked sending with the same reference.
    void MarkSent(int id, TJpkEnvironment environment, TJpkVatAuthMethod method, const QString& referenceNumber,
                  const QString& login);
    void UpdateStatus(int id, const TJpkStatus& status);
    // Only a file not sent; nothing for a missing id.
    void Delete(int id);

private:
    TJpkIncomeSubmissions Select(const QString& condition, const std::function<void(TDbQuery&)>& bind);
    [[noreturn]] void RaiseAlreadySent(int id);

    TDbConnection* FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
