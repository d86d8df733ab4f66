#pragma once
// The JPK_VAT files the program generated, each stored with its text and its
// sending state (environment, authorisation, the gateway's reference number,
// the last status and the UPO, the period opened for a correction), and the
// files filed through an earlier program. The VAT register reads the same
// table for its month locks.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "gateways/JpkGateway.h"
#include "tax/jpkvat/JpkVat.h"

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
struct TUser;

VENDARO_EXCEPTION(EJpkVatSubmissionError, Exception);

// How a sending was authorised; stored as its ordinal, NULL for none.
enum TJpkVatAuthMethod : unsigned char { jamNone, jamAuthData, jamQualifiedSignature, jamExternalSignature };

int JpkVatAuthMethodCode(TJpkVatAuthMethod method);
// Codes 0..3; any other raises EArgumentOutOfRangeError.
TJpkVatAuthMethod JpkVatAuthMethodFromCode(int code);
QString JpkVatAuthMethodText(TJpkVatAuthMethod method);

// The description a row gets while its upload runs: the gateway gave the
// reference number, the parts are not all sent yet.
inline const QString kJpkVatSendingDescription = QStringLiteral("Wysyłka w toku - sprawdź stan pliku.");

struct TJpkVatSubmission {
    int Id = 0;
    int CompanyId = 0;
    int Year = 0;
    int Month = 0;
    TJpkVatVariant Variant = jvMonthly;
    TJpkVatPurpose Purpose = jpFiling;
    TJpkEnvironment Environment = jgeProduction;
    QString FileName;
    QString Xml;
    QString Sha256;
    QString SchemaCode;
    QString SchemaSha256;
    bool HasDeclaration = false;
    Money Payable;
    Money CarryForward;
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
    bool CorrectionOpen = false;
    QString OpenReason;
    QString OpenedBy;
    QDateTime OpenedAt;
    bool External = false;

    bool IsSent() const { return !ReferenceNumber.isEmpty(); }
    bool IsAccepted() const { return StatusCode == 200; }
    bool IsRejected() const { return StatusCode == 300 || StatusCode >= 400; }
    bool IsInProgress() const { return IsSent() && !IsAccepted() && !IsRejected(); }
    // The gateway gave the reference number, the upload has not finished (or
    // the program stopped during it).
    bool IsSending() const { return IsSent() && !External && !SentAt.isValid(); }
    // "03.2026".
    QString PeriodText() const;
    QString StateText() const;
};
using TJpkVatSubmissions = QList<TJpkVatSubmission>;

// -1 when no element has the id.
int IndexOfSubmission(const TJpkVatSubmissions& list, int id);

class TJpkVatSubmissionRepository {
public:
    explicit TJpkVatSubmissionRepository(TDbConnection* connection);
    ~TJpkVatSubmissionRepository();
    TJpkVatSubmissionRepository(const TJpkVatSubmissionRepository&) = delete;
    TJpkVatSubmissionRepository& operator=(const TJpkVatSubmissionRepository&) = delete;

    TCompanyRepository& Companies() const { return *FCompanies; }
    TDbConnection& Connection() const { return *FConnection; }

    void CreateSchema();

    // Newest first; year 0: every year.
    TJpkVatSubmissions GetSubmissions(int companyId, int year);
    TJpkVatSubmissions GetPeriodSubmissions(int companyId, int year, int month);
    bool FindById(int id, TJpkVatSubmission& submission);
    // The newest production file of the period with status 200.
    bool FindAccepted(int companyId, int year, int month, TJpkVatSubmission& submission);
    // The accepted file of the previous period when it has a declaration part.
    bool FindPreviousDeclaration(int companyId, int year, int month, TJpkVatVariant variant,
                                 TJpkVatSubmission& submission);
    Money PreviousCarryForward(int companyId, int year, int month, TJpkVatVariant variant);
    bool FindByReference(int companyId, int year, int month, const QString& referenceNumber,
                         TJpkVatSubmission& submission);

    // Stores a generated file (not sent); fills Id and CreatedAt.
    void Add(TJpkVatSubmission& submission);
    // Stores an accepted file filed through the previous program.
    void AddExternal(TJpkVatSubmission& submission);
    // The gateway gave the reference number of an upload that has begun: the
    // row counts as sent from now on, so a program stopped during the upload
    // never offers the file again.
    void MarkSending(int id, const QString& referenceNumber, TJpkEnvironment environment,
                     TJpkVatAuthMethod method, const QString& login);
    // The upload failed where the program saw it: the row is not sent again.
    // Nothing for a row that is not being sent.
    void ClearSending(int id);
    // Records a sending; completes a row marked sending with the same reference.
    void MarkSent(int id, TJpkEnvironment environment, TJpkVatAuthMethod method, const QString& referenceNumber,
                  const QString& login);
    void UpdateStatus(int id, const TJpkStatus& status);
    // An administrator opens the period of an accepted production file.
    void OpenForCorrection(int id, const TUser& user, const QString& reason);
    // Only a file not sent; nothing for a missing id.
    void Delete(int id);

private:
    TJpkVatSubmission Get(int id);
    TJpkVatSubmissions Select(const QString& condition, const std::function<void(TDbQuery&)>& bind);
    TJpkVatSubmission Insert(TJpkVatSubmission row);

    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
