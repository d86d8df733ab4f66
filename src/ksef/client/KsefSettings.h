#pragma once
// The KSeF settings model of a company: environment, obligation date,
// background work, access data per environment and the certificates the program
// keeps; the stored codes of every enumeration; the validation of access data and
// the notices on how long the chosen method can still be used.
#include "base/Exceptions.h"
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/client/KsefSecret.h"
#include "ksef/client/KsefXades.h"
#include "sales/invoices/KsefEnvironment.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

namespace vendaro {

VENDARO_EXCEPTION(EKsefSettingsError, Exception);

enum TKsefAuthMethod { kamToken, kamCertificate, kamExternalSignature, kamTestCertificate, kamKsefCertificate };
enum TKsefCertificateOrigin { kcoEnrolled, kcoImported };
enum TKsefOfflineCertificateState { kosPending, kosActive, kosInactive };

int KsefAuthMethodCode(TKsefAuthMethod method);
QString KsefAuthMethodName(TKsefAuthMethod method);
// False and kamToken outside 1..5.
bool TryKsefAuthMethodFromCode(int code, TKsefAuthMethod& method);
// The stored code read back; any other code raises EKsefSettingsError.
TKsefAuthMethod KsefAuthMethodFromCode(int code);
bool IsKsefAuthMethodAllowed(TKsefAuthMethod method, TKsefEnvironment environment);

int KsefCertificateOriginCode(TKsefCertificateOrigin origin);
QString KsefCertificateOriginText(TKsefCertificateOrigin origin);
TKsefCertificateOrigin KsefCertificateOriginFromCode(int code);
int KsefCertificatePurposeCode(TKsefCertificateType purpose);
TKsefCertificateType KsefCertificatePurposeFromCode(int code);
// "trybu offline (kod QR II)" for offline certificates, else "do uwierzytelniania".
QString KsefCertificatePurposeText(TKsefCertificateType purpose);
int KsefOfflineCertificateStateCode(TKsefOfflineCertificateState state);
TKsefOfflineCertificateState KsefOfflineCertificateStateFromCode(int code);
int KsefKeyAlgorithmCode(TKsefKeyAlgorithm algorithm);
TKsefKeyAlgorithm KsefKeyAlgorithmFromCode(int code);
int KsefSubjectIdentifierCode(TKsefSubjectIdentifierType type);
TKsefSubjectIdentifierType KsefSubjectIdentifierFromCode(int code);

QDate KsefLargeTaxpayerObligationDate();
QDate KsefGeneralObligationDate();
QDate KsefSmallTaxpayerObligationDate();
QDate KsefDefaultObligationDate();
QDate KsefLatestObligationDate();

// The lists of methods that the settings window builds.
using TKsefAuthMethods = std::vector<TKsefAuthMethod>;
void AddKsefAuthMethod(TKsefAuthMethods& methods, TKsefAuthMethod method);
int KsefAuthMethodCount(const TKsefAuthMethods& methods);
TKsefAuthMethod KsefAuthMethodAt(const TKsefAuthMethods& methods, int index); // ERangeError outside
int IndexOfKsefAuthMethod(const TKsefAuthMethods& methods, TKsefAuthMethod method);

// The stored authentication certificate carried by access data of method 5.
struct TKsefAuthCertificate {
    int Id = 0;
    QString SerialNumber;
    QString Name;
    QByteArray CertificateDer;
    TKsefKeyAlgorithm KeyAlgorithm = kkaUnknown;
    TKsefCertificateOrigin Origin = kcoEnrolled;
    QDateTime ValidFrom; // UTC
    QDateTime ValidTo;   // UTC
    QString EncryptedKey; // as stored; decrypted only when signing

    bool IsEmpty() const { return Id == 0 || CertificateDer.isEmpty(); }
    bool IsExpired(const QDateTime& utcNow) const;
};

// The access data of one company in one environment.
struct TKsefCredentials {
    TKsefSecret FToken;
    QString FTokenPreview;
    int Id = 0;
    int CompanyId = 0;
    TKsefEnvironment Environment = keTest;
    TKsefAuthMethod Method = kamToken;
    QString CertificateThumbprint;
    TKsefSubjectIdentifierType SubjectType = ksiCertificateSubject;
    QString ChangedBy;
    QDateTime ChangedAt;
    TKsefAuthCertificate KsefCertificate;

    void AssignToken(const TKsefSecret& secret, const QString& preview);
    static QString PreviewOf(const QByteArray& utf8);
    // Keeps the token only encrypted in memory; the plain bytes are wiped.
    void SetToken(const QString& token);
    QString TokenPreview() const { return FTokenPreview; }

    QString DeadlineNotice(const QDateTime& now) const;
    QString DeadlineWarning(const QDateTime& now) const;
    QString DeadlineStatus(const QDateTime& now) const;
    QString DeadlineStatusDetails(const QDateTime& now) const;
};
using TKsefCredentialsList = std::vector<TKsefCredentials>;

// The first access data of the environment; false and an empty record when none.
bool FindKsefCredentials(const TKsefCredentialsList& list, TKsefEnvironment environment,
                         TKsefCredentials& credentials);

struct TKsefCompanySettings {
    int CompanyId = 0;
    TKsefEnvironment Environment = keTest;
    QString ChangedBy;
    QDateTime ChangedAt;
    TKsefCredentialsList Credentials; // TEST, DEMO, PROD order
    QDate ObligationFrom;             // null when not set
    bool AutoSend = false;
    bool AutoDownload = false;

    QDate EffectiveObligationDate() const;
    bool CurrentCredentials(TKsefCredentials& credentials) const;
};

// One stored KSeF certificate of either purpose.
struct TKsefStoredOfflineCertificate {
    int Id = 0;
    int CompanyId = 0;
    TKsefEnvironment Environment = keTest;
    TKsefOfflineCertificateState State = kosPending;
    QString ReferenceNumber;
    QString SerialNumber;
    QString Name;
    QByteArray CertificateDer;
    QByteArray KeyBlob; // filled only when read with the key
    QDateTime ValidFrom; // UTC, invalid while not issued
    QDateTime ValidTo;
    QString RequestedBy;
    QDateTime RequestedAt;
    QString Message;
    TKsefCertificateType Purpose = kctOffline;
    TKsefKeyAlgorithm KeyAlgorithm = kkaEcdsa;
    TKsefCertificateOrigin Origin = kcoEnrolled;

    bool IsUsableAt(const QDateTime& dateTime) const;
    TKsefCertificateInfo CertificateInfo() const;
};
using TKsefStoredCertificates = std::vector<TKsefStoredOfflineCertificate>;

// Validation of access data before they are saved: empty when they may be saved.
QString ValidateKsefCredentials(const TKsefCredentials& credentials);

// Token deadline.
QDate KsefTokenLastDay();
QDate KsefTokenWarningStart();
bool IsAfterKsefTokenDeadline(const QDateTime& date);
QString KsefTokenLastDayText();
QString KsefAlternativeMethodsText();
QString TokenDeadlineNotice(TKsefAuthMethod method, const QDateTime& now);
QString TokenDeadlineWarning(TKsefAuthMethod method, const QDateTime& now);
QString TokenDeadlineWarningOncePerDay(TKsefAuthMethod method, const QDateTime& now);
QString TokenDeadlineStatus(TKsefAuthMethod method, const QDateTime& now);
QString TokenDeadlineStatusDetails(TKsefAuthMethod method, const QDateTime& now);
QString TokenRejectedMessage(const QString& answer);

// Certificate validity (validTo in UTC, now in local time).
QDate CertificateLocalDate(const QDateTime& utc);
QDate CertificateWarningStart(const QDateTime& validTo);
bool IsCertificateExpired(const QDateTime& validTo, const QDateTime& now);
int CertificateDaysLeft(const QDateTime& validTo, const QDateTime& now);
QString CertificateValidToText(const QDateTime& validTo);
QString DaysLeftText(int days);
QString CertificateRenewalAdvice(TKsefCertificateType purpose);
QString CertificateExpiredNotice(TKsefCertificateType purpose, const QDateTime& validTo);
QString CertificateExpiryWarning(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now);
QString CertificateValidityNotice(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now);
QString CertificateExpiryWarningOncePerDay(TKsefCertificateType purpose, const QDateTime& validTo,
                                           const QDateTime& now);
QString CertificateStatus(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now);
QString CertificateStatusDetails(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now);

// Tests: forget the once-a-day stamps.
void ResetKsefOncePerDayStampsForTests();

} // namespace vendaro
