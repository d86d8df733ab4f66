/*
 * Declares typed calls to the KSeF service, arranged so that building a request body, sending it
 * and reading the answer can be used apart. For most JSON operations a static builder makes the
 * body, a send helper hands it to the shared transport, and a static parser turns the answer text
 * into one of the plain records. Results of one call feed the next: a challenge leads to an
 * authentication token, a polled status, then the access and refresh tokens, and the access token
 * opens the session, invoice and certificate calls. Slow server work shows up as status codes,
 * which the small predicates on the records sort into pending, done and failed.
 */
#pragma once
// The KSeF REST client (API version 2): the request and response records, the
// transport interface, the error family, and every operation the program uses
// (authentication, sessions, invoices, certificates, tokens, collective
// identifiers). The client holds no session state: each operation takes the
// token it needs. It never retries; waiting and repeating belong to its callers.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "core/OutsideLimits.h"
#include "ksef/client/KsefSecret.h"
#include "sales/invoices/KsefEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace vendaro {

// --- transport records ---

enum TKsefHttpMethod { khmGet, khmPost, khmDelete, khmPut };

struct TKsefHttpHeader {
    QString Name;
    QString Value;

    static void Append(std::vector<TKsefHttpHeader>& headers, const TKsefHttpHeader& header);
    // The value of the first header of that name (ASCII case ignored); empty when none.
    static QString ValueOf(const std::vector<TKsefHttpHeader>& headers, const QString& name);
};

struct TKsefHttpRequest {
    TKsefHttpMethod Method = khmGet;
    QString Url;
    QString ContentType;
    QByteArray Body;
    QString BearerToken;
    QString Accept;
    std::vector<TKsefHttpHeader> Headers;
    // Decides the request's deadline and the largest answer taken.
    THttpRequestKind Kind = hrkQuery;
};

// A default response has status 0, which IsSuccess rejects, so a record that was never filled
// cannot pass for an answer.
struct TKsefHttpResponse {
    int StatusCode = 0;
    QString ContentType;
    QByteArray Body;
    int RetryAfter = 0; // seconds asked by the server (saturated); 0 when none or unreadable

    // Decodes the body as UTF-8, and Qt puts replacement characters where the bytes are not valid
    // UTF-8. Read Body itself for binary content or wherever the exact bytes matter, for example
    // before hashing.
    QString BodyText() const { return QString::fromUtf8(Body); }
    // Both ends count: 200 and 299 succeed, while 199, 302 and 0 do not.
    bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
};

// One HTTPS exchange; returns whatever status the server gave.
class IKsefTransport {
public:
    virtual ~IKsefTransport() = default;
    // A 4xx or 5xx answer comes back as an ordinary return value, so the caller has to test
    // IsSuccess before it reads the body as a result.
    virtual TKsefHttpResponse Execute(const TKsefHttpRequest& request) = 0;
};
using IKsefTransportPtr = std::shared_ptr<IKsefTransport>;

// --- errors ---

class EKsefError : public Exception {
public:
    EKsefError(const QString& message, int httpStatus, int code, const QString& details)
        : Exception(message), HttpStatus(httpStatus), Code(code), Details(details)
    {
    }
    int HttpStatus = 0;
    int Code = 0;
    QString Details;
};

// Adds no data; the separate type is what lets a handler tell it from other errors. Its catch
// clause must stand before one for EKsefError, which would otherwise take it first.
class EKsefConnectionError : public EKsefError {
public:
    using EKsefError::EKsefError;
};

// The inherited constructor has no parameter for the pause, so an object built through it keeps
// RetryAfter at 0 until the field is set. BeyondRange uses a strict comparison: a pause of exactly
// kRetryAfterMaxSeconds is still within range, one second more is not.
class EKsefRateLimit : public EKsefError {
public:
    using EKsefError::EKsefError;
    static EKsefRateLimit CreateRetry(const QString& message, int retryAfter, const QString& details);
    int RetryAfter = 0; // seconds asked by the server; 0 when it gave none
    // The server asks for a longer pause than a run waits: the run ends.
    bool BeyondRange() const { return RetryAfter > kRetryAfterMaxSeconds; }
};

// Raised by the authenticator and the KSeF service, never by the client.
class EKsefAuthError : public EKsefError {
public:
    using EKsefError::EKsefError;
};

// "Nieprawidłowa odpowiedź serwera KSeF: " and the reason.
EKsefError KsefInvalidResponse(const QString& reason);

// --- JSON helpers of every parser ---

using TKsefJson = nlohmann::ordered_json;

TKsefJson ParseJsonObject(const QString& text);
QString JsonRequiredString(const TKsefJson& object, const QString& name);
QString JsonOptionalString(const TKsefJson& object, const QString& name);
// The result is a bare number with no flag beside it, so a caller cannot learn from it whether the
// member was present.
qint64 JsonOptionalInt64(const TKsefJson& object, const QString& name);
bool JsonTrue(const TKsefJson& object, const QString& name);
// Texts of an array joined with "; "; the empty text for a missing value or no array.
QString JsonJoinedTexts(const TKsefJson* value);
// The compact pure-ASCII text of a request body: members in their order,
// non-ASCII and control characters as \uXXXX with upper-case digits.
QString KsefJsonText(const TKsefJson& value);

// Trimming of the client: blanks and control characters at both ends.
QString KsefTrim(const QString& text);

// --- authentication records ---

enum TKsefContextKind { kckNip, kckInternalId, kckNipVatUe };

// Value means nothing without Kind, so the two travel together. A default object already says
// kckNip although it holds no value, so Kind alone does not show that a context was chosen.
struct TKsefContextIdentifier {
    TKsefContextKind Kind = kckNip;
    QString Value;

    static TKsefContextIdentifier FromNip(const QString& nip);
    QString KindName() const;
    bool IsEmpty() const;
};

// The values are separate bits so that they can be combined in TKsefKeyUsages: a key fit for both
// purposes holds 1 | 2 = 3. A further flag would have to be 4, because 3 already means both.
enum TKsefKeyUsage { kkuKsefTokenEncryption = 1, kkuSymmetricKeyEncryption = 2 };
using TKsefKeyUsages = int; // a set of TKsefKeyUsage flags

struct TKsefPublicKey {
    QByteArray Certificate;
    QString CertificateId;
    QString PublicKeyId;
    QDateTime ValidFrom;
    QDateTime ValidTo;
    TKsefKeyUsages Usages = 0;

    // Judged by the certificate bytes alone: a record with an identifier and dates but no
    // Certificate counts as empty.
    bool IsEmpty() const { return Certificate.isEmpty(); }
    bool IsValidAt(const QDateTime& utc) const;
    // The return value says whether a key was found and the key itself goes into the last
    // argument, so test the result before using key. The moment is passed in, which lets a caller
    // judge a whole list against one instant.
    static bool Find(const std::vector<TKsefPublicKey>& keys, TKsefKeyUsage usage, const QDateTime& utc,
                     TKsefPublicKey& key);
};

struct TKsefChallenge {
    QString Challenge;
    QDateTime Timestamp;
    // Kept in 64 bits because a signed 32-bit count of milliseconds ends at 2147483647, less than
    // 25 days. Do not narrow it when passing it on.
    qint64 TimestampMs = 0;
    QString ClientIp;
};

// Pairs a token with its expiry and keeps the token inside TKsefSecret instead of a plain QString.
// The two halves are set separately: SetValue leaves ValidUntil as it was, so whoever replaces the
// token must also replace the date, or validity is judged by the old one.
class TKsefTokenInfo {
public:
    // Hands the token out as a plain QString, which then lives outside TKsefSecret. Call it as
    // late as possible, where the text is really needed, and use Token() to pass the secret along
    // unrevealed.
    QString Value() const { return FToken.Reveal(); }
    void SetValue(const QString& text) { FToken = TKsefSecret::FromString(text); }
    bool IsEmpty() const { return FToken.IsEmpty(); }
    bool IsValidFor(const QDateTime& utc, int seconds) const;
    // The reference points into this object: it must not outlive it, and it shows the new token
    // after SetValue.
    const TKsefSecret& Token() const { return FToken; }

    QDateTime ValidUntil;

private:
    TKsefSecret FToken;
};

// Both members are needed for the next step: GetAuthStatus takes the reference number and the
// token, and RedeemTokens takes the token once the status reports success.
struct TKsefAuthInit {
    QString ReferenceNumber;
    TKsefTokenInfo AuthenticationToken;
};

// Code 100 means keep polling and 200 means go on. Any other code, including the default 0, is
// neither, so a loop that runs while IsPending holds must check IsSuccess after it ends.
struct TKsefAuthStatus {
    int Code = 0;
    QString Description;
    QString Details;
    QString AuthenticationMethod;

    bool IsPending() const { return Code == 100; }
    bool IsSuccess() const { return Code == 200; }
    QString Message() const;
};

struct TKsefTokens {
    TKsefTokenInfo AccessToken;
    TKsefTokenInfo RefreshToken;
    // Looks at the access token only, so a pair that holds just a refresh token is reported as
    // empty.
    bool IsEmpty() const { return AccessToken.IsEmpty(); }
};

// --- session records ---

struct TKsefOnlineSession {
    QString ReferenceNumber;
    QDateTime ValidUntil;
};

// The predicates overlap and leave a gap. Code 440 with an original number is both failed and a
// duplicate, so test IsDuplicate before IsFailed. Codes below 300 other than 200, such as 0 or
// 150, are neither success nor failure and leave the outcome open.
struct TKsefInvoiceStatus {
    int Code = 0;
    QString Description;
    QString Details;
    QString ReferenceNumber;
    QString InvoiceNumber;
    QString KsefNumber;
    QDateTime AcquisitionDate;
    QDateTime InvoicingDate;
    QString OriginalKsefNumber;
    QString InvoiceHash;
    QString InvoiceFileName;
    int OrdinalNumber = 0;

    bool IsSuccess() const { return Code == 200; }
    bool IsFailed() const { return Code >= 300; }
    // The code alone is not enough: without OriginalKsefNumber there is no earlier invoice to
    // point to, and a 440 then counts as a plain failure.
    bool IsDuplicate() const { return Code == 440 && !OriginalKsefNumber.isEmpty(); }
    QString Message() const;
    static int IndexOfHash(const std::vector<TKsefInvoiceStatus>& list, const QString& hash);
};

// Describes one part to OpenBatchSession, while TKsefPartUpload tells where a part goes.
// OrdinalNumber is the link between them, so pair them through IndexOfOrdinal and not by their
// positions in the two lists.
struct TKsefBatchPart {
    int OrdinalNumber = 0;
    qint64 FileSize = 0;
    QString FileHash;
};

// Carries its own method, address and headers for one part. UploadBatchPart takes no access token,
// so what the receiving server needs has to come from this record.
struct TKsefPartUpload {
    int OrdinalNumber = 0;
    QString Method;
    QString Url;
    std::vector<TKsefHttpHeader> Headers;

    static int IndexOfOrdinal(const std::vector<TKsefPartUpload>& list, int ordinal);
};

// ReferenceNumber identifies the session in the later close and status calls, so keep it until the
// uploads are finished and the outcome is known.
struct TKsefBatchSession {
    QString ReferenceNumber;
    std::vector<TKsefPartUpload> Uploads;
};

struct TKsefUpoPage {
    QString ReferenceNumber;
    QString DownloadUrl;
    // The address has its own expiry, separate from the session's ValidUntil, so a stored page may
    // hold an address that no longer works.
    QDateTime DownloadUrlExpiration;
};

// Failure starts at 400 here but at 300 for a single invoice: code 350 is a failed invoice, yet an
// undecided session. Do not share one test between the two records.
struct TKsefSessionStatus {
    int Code = 0;
    QString Description;
    QString Details;
    QDateTime DateCreated;
    QDateTime DateUpdated;
    QDateTime ValidUntil;
    int InvoiceCount = 0;
    int SuccessfulInvoiceCount = 0;
    int FailedInvoiceCount = 0;
    std::vector<TKsefUpoPage> UpoPages;

    // Tests the code and not the counters. A caller who needs each invoice accepted must also look
    // at FailedInvoiceCount.
    bool IsSuccess() const { return Code == 200; }
    bool IsFailed() const { return Code >= 400; }
    QString Message() const;
};

// --- invoice query records ---

enum TKsefInvoiceSubject { kisSeller, kisBuyer };
enum TKsefInvoiceDateType { kidIssue, kidInvoicing, kidPermanentStorage };

struct TKsefInvoiceQuery {
    TKsefInvoiceSubject Subject = kisSeller;
    TKsefInvoiceDateType DateType = kidIssue;
    QDateTime DateFrom;
    QDateTime DateTo;
    // Create has no paging arguments and QueryInvoiceMetadata takes the query as const, so nothing
    // moves the offset by itself. A caller that reads several pages changes it between calls.
    int PageOffset = 0;
    int PageSize = 0;

    static TKsefInvoiceQuery Create(TKsefInvoiceSubject subject, TKsefInvoiceDateType dateType,
                                    const QDateTime& from, const QDateTime& to);
    QString SubjectTypeName() const;
    QString DateTypeName() const;
};

struct TKsefInvoiceMetadata {
    QString KsefNumber;
    QString InvoiceNumber;
    // A calendar date without time or zone, unlike the QDateTime fields below. Converting it to an
    // instant and shifting the zone could move it to the neighbouring day.
    QDate IssueDate;
    QDateTime InvoicingDate;
    QDateTime AcquisitionDate;
    QDateTime PermanentStorageDate;
    QString SellerNip;
    QString SellerName;
    QString BuyerIdType;
    QString BuyerId;
    QString BuyerName;
    Money NetAmount;
    Money GrossAmount;
    Money VatAmount;
    QString CurrencyCode;
    QString InvoiceType;
    QString InvoicingMode;
    QString FormCode;
    QString FormSystemCode;
    QString InvoiceHash;
    bool HasAttachment = false;
    bool IsSelfInvoicing = false;

    bool IsFaInvoice() const;
    static int IndexOfKsefNumber(const std::vector<TKsefInvoiceMetadata>& list, const QString& ksefNumber);
};

// HasMore and IsTruncated are separate signals, so a false HasMore says nothing about IsTruncated.
// Check both before treating the collected invoices as the full result.
struct TKsefInvoiceMetadataPage {
    bool HasMore = false;
    bool IsTruncated = false;
    QDateTime PermanentStorageHwmDate;
    std::vector<TKsefInvoiceMetadata> Invoices;
};

// --- certificate and token records ---

enum TKsefCertificateType { kctAuthentication, kctOffline };

QString CertificateTypeName(TKsefCertificateType type);
// The enum has no member for an unrecognised text, so the returned type cannot show by itself that
// the text was unknown.
TKsefCertificateType ParseCertificateType(const QString& text);

// The defaults refuse everything: a record that was never filled allows no request and shows
// nothing remaining.
struct TKsefCertificateLimits {
    bool CanRequest = false;
    int EnrollmentLimit = 0;
    int EnrollmentRemaining = 0;
    int CertificateLimit = 0;
    int CertificateRemaining = 0;
};

struct TKsefEnrollmentData {
    QString CommonName;
    QString CountryName;
    QString GivenName;
    QString Surname;
    QString SerialNumber;
    QString UniqueIdentifier;
    QString OrganizationName;
    QString OrganizationIdentifier;
};

// Code 200 without a serial number is not ready, and it is not pending or failed either; the same
// holds for codes such as 250. Polling code therefore needs an answer for a status that fits none
// of the three predicates.
struct TKsefEnrollmentStatus {
    int Code = 0;
    QString Description;
    QString Details;
    QDateTime RequestDate;
    QString CertificateSerialNumber;

    bool IsPending() const { return Code == 100; }
    // The serial number is required because RetrieveCertificates asks by serial; with the code
    // alone there would be nothing to fetch.
    bool IsReady() const { return Code == 200 && !CertificateSerialNumber.isEmpty(); }
    bool IsFailed() const { return Code >= 400; }
    QString Message() const;
};

struct TKsefIssuedCertificate {
    QString SerialNumber;
    QString Name;
    TKsefCertificateType CertificateType = kctAuthentication;
    QByteArray Der;

    static int IndexOfSerial(const std::vector<TKsefIssuedCertificate>& list, const QString& serial);
};

// Describes a certificate without its bytes. To get the DER form, pass SerialNumber to
// RetrieveCertificates.
struct TKsefCertificateListItem {
    QString SerialNumber;
    QString Name;
    TKsefCertificateType CertificateType = kctAuthentication;
    QString CommonName;
    QString Status;
    QDateTime ValidFrom;
    QDateTime ValidTo;
    QDateTime RequestDate;
};

// --- collective identifier records ---

struct TKsefCollectiveIdInvoice {
    QString KsefNumber;
    QString CollectiveIdentifier;
    // Kept apart from Amount because a zero amount cannot tell a missing payment from a payment of
    // 0.00.
    bool HasPayment = false;
    Money Amount;
    QString CurrencyCode;
    QString Description;
    bool DetailsHidden = false;

    // Fills the fields that describe an invoice to be grouped. It has no argument for
    // CollectiveIdentifier or DetailsHidden, which matter when the same record type comes back
    // from GetCollectiveIdInvoices.
    static TKsefCollectiveIdInvoice Create(const QString& ksefNumber, bool hasPayment, Money amount,
                                           const QString& currency, const QString& description);
    static int IndexOfKsefNumber(const std::vector<TKsefCollectiveIdInvoice>& list, const QString& ksefNumber);
};

struct TKsefCollectiveIdInfo {
    QString Identifier;
    bool CreatedInCurrentContext = false;
    QDateTime DateCreated;
};

struct TKsefContextLimits {
    // Starts at 0, so a record that was never filled looks the same as a limit of 0.
    int CollectiveIdMaxInvoices = 0;
};

// --- the client ---

class TKsefApiClient {
public:
    // A blank address raises EArgumentError; a null transport makes the libcurl one.
    TKsefApiClient(const QString& baseUrl, IKsefTransportPtr transport);
    static TKsefApiClient ForEnvironment(TKsefEnvironment environment, IKsefTransportPtr transport);

    const QString& BaseUrl() const { return FBaseUrl; }
    const IKsefTransportPtr& Transport() const { return FTransport; }

    // A new EKsefError, or EKsefRateLimit for 429; RaiseFromResponse throws it.
    static std::shared_ptr<EKsefError> ErrorFromResponse(const TKsefHttpResponse& response);
    // The error arrives as a pointer to the base class, and throwing the dereferenced pointer
    // would copy only the EKsefError part. An EKsefRateLimit has to be thrown as its own type, or
    // handlers for it would not match and RetryAfter would be lost. The noreturn mark lets a
    // function that returns a value end with this call.
    [[noreturn]] static void RaiseFromResponse(const TKsefHttpResponse& response);
    static QString FormatDateTime(const QDateTime& utc);
    static QDateTime ParseDateTime(const QString& text);

    // authentication
    std::vector<TKsefPublicKey> GetPublicKeys() const;
    TKsefChallenge Challenge() const;
    // encryptedToken is expected already encrypted, and publicKeyId names the key that was used.
    // Take both from the same TKsefPublicKey, one whose Usages include kkuKsefTokenEncryption.
    TKsefAuthInit AuthenticateWithToken(const QString& challenge, const TKsefContextIdentifier& context,
                                        const QByteArray& encryptedToken, const QString& publicKeyId) const;
    // Takes neither challenge nor context, so both must already be inside the signed document. Any
    // edit to the XML after signing would break its signature.
    TKsefAuthInit AuthenticateWithXades(const QString& signedXml, bool verifyCertificateChain) const;
    // Asks once. While the result is pending, the caller waits and calls again with the same two
    // arguments.
    TKsefAuthStatus GetAuthStatus(const QString& referenceNumber, const QString& authenticationToken) const;
    // Expects the token from TKsefAuthInit, not an access token, which does not exist yet at this
    // point.
    TKsefTokens RedeemTokens(const QString& authenticationToken) const;
    // Returns a single token, so the caller puts it in place of the access token and keeps the
    // refresh token it already has.
    TKsefTokenInfo RefreshAccessToken(const QString& refreshToken) const;
    void RevokeCurrentSession(const QString& accessToken) const;

    static std::vector<TKsefPublicKey> ParsePublicKeys(const QString& json);
    static TKsefChallenge ParseChallenge(const QString& json);
    static TKsefAuthInit ParseAuthInit(const QString& json);
    static TKsefAuthStatus ParseAuthStatus(const QString& json);
    static TKsefTokens ParseTokens(const QString& json);
    static TKsefTokenInfo ParseTokenRefresh(const QString& json);
    static QString AuthenticateWithTokenJson(const QString& challenge, const TKsefContextIdentifier& context,
                                             const QByteArray& encryptedToken, const QString& publicKeyId);

    // sessions
    TKsefOnlineSession OpenOnlineSession(const QString& accessToken, const QByteArray& encryptedKey,
                                         const QByteArray& iv, const QString& publicKeyId) const;
    // Takes the plain key, while OpenOnlineSession takes the same key in encrypted form. Key and
    // iv must be those the session was opened with, or the server cannot decrypt the invoice.
    QString SendOnlineInvoice(const QString& accessToken, const QString& sessionReference, const QByteArray& xml,
                              const QByteArray& key, const QByteArray& iv, bool offline,
                              const QString& hashOfCorrectedInvoice) const;
    void CloseOnlineSession(const QString& accessToken, const QString& sessionReference) const;
    TKsefBatchSession OpenBatchSession(const QString& accessToken, const QByteArray& encryptedKey,
                                       const QByteArray& iv, const QString& publicKeyId, qint64 zipSize,
                                       const QString& zipHash, const std::vector<TKsefBatchPart>& parts,
                                       bool offline) const;
    void UploadBatchPart(const TKsefPartUpload& upload, const QByteArray& data) const;
    void CloseBatchSession(const QString& accessToken, const QString& sessionReference) const;
    TKsefSessionStatus GetSessionStatus(const QString& accessToken, const QString& sessionReference) const;
    TKsefInvoiceStatus GetSessionInvoiceStatus(const QString& accessToken, const QString& sessionReference,
                                               const QString& invoiceReference) const;
    // Neither accepts nor returns a continuation token, unlike ParseSessionInvoices, so a caller
    // cannot ask for a further page through this method.
    std::vector<TKsefInvoiceStatus> GetSessionInvoices(const QString& accessToken,
                                                       const QString& sessionReference) const;
    // Asks by KSeF number, so the invoice must already have one; the reference number of a sent
    // invoice does not fit here.
    QByteArray DownloadInvoiceUpo(const QString& accessToken, const QString& sessionReference,
                                  const QString& ksefNumber) const;
    QByteArray DownloadSessionUpo(const QString& accessToken, const QString& sessionReference,
                                  const QString& upoReference) const;

    static QString OnlineSessionJson(const QByteArray& encryptedKey, const QByteArray& iv, const QString& publicKeyId);
    static QString SendInvoiceJson(const QByteArray& xml, const QByteArray& key, const QByteArray& iv, bool offline,
                                   const QString& hashOfCorrectedInvoice);
    static QString BatchSessionJson(const QByteArray& encryptedKey, const QByteArray& iv, const QString& publicKeyId,
                                    qint64 zipSize, const QString& zipHash, const std::vector<TKsefBatchPart>& parts,
                                    bool offline);
    static TKsefOnlineSession ParseOnlineSession(const QString& json);
    static TKsefInvoiceStatus ReadInvoiceStatus(const TKsefJson& object);
    static TKsefInvoiceStatus ParseInvoiceStatus(const QString& json);
    // Two results: the invoices of one page, and in continuationToken the text to hand to
    // SendJsonText for the next page.
    static std::vector<TKsefInvoiceStatus> ParseSessionInvoices(const QString& json, QString& continuationToken);
    static TKsefSessionStatus ParseSessionStatus(const QString& json);
    static TKsefBatchSession ParseBatchSession(const QString& json);

    // invoices
    TKsefInvoiceMetadataPage QueryInvoiceMetadata(const QString& accessToken, const TKsefInvoiceQuery& query) const;
    // Returns bytes and not text, so a hash can be computed over the document exactly as received.
    QByteArray DownloadInvoice(const QString& accessToken, const QString& ksefNumber) const;
    static QString InvoiceQueryJson(const TKsefInvoiceQuery& query);
    static TKsefInvoiceMetadataPage ParseInvoiceMetadataPage(const QString& json);

    // certificates and KSeF tokens
    TKsefCertificateLimits GetCertificateLimits(const QString& accessToken) const;
    TKsefEnrollmentData GetEnrollmentData(const QString& accessToken) const;
    // The returned text is the reference for GetEnrollmentStatus. When that status is ready, its
    // serial number is what RetrieveCertificates needs.
    QString EnrollCertificate(const QString& accessToken, const QString& name, TKsefCertificateType type,
                              const QByteArray& csr, const QDateTime& validFrom) const;
    TKsefEnrollmentStatus GetEnrollmentStatus(const QString& accessToken, const QString& referenceNumber) const;
    std::vector<TKsefIssuedCertificate> RetrieveCertificates(const QString& accessToken,
                                                             const QStringList& serialNumbers) const;
    std::vector<TKsefCertificateListItem> QueryCertificates(const QString& accessToken, TKsefCertificateType type,
                                                            const QString& status) const;
    void RevokeCertificate(const QString& accessToken, const QString& serialNumber, const QString& reason) const;
    // The token is the return value and its reference comes back through the last argument. Keep
    // the reference too, since GetKsefTokenStatus and RevokeKsefToken ask for it and not for the
    // token.
    TKsefSecret GenerateKsefToken(const QString& accessToken, const QStringList& permissions,
                                  const QString& description, QString& referenceNumber) const;
    QString GetKsefTokenStatus(const QString& accessToken, const QString& referenceNumber) const;
    void RevokeKsefToken(const QString& accessToken, const QString& referenceNumber) const;

    static QString CertificateName(const QString& name);
    static QString EnrollmentJson(const QString& name, TKsefCertificateType type, const QByteArray& csr,
                                  const QDateTime& validFrom);
    static QString KsefTokenJson(const QStringList& permissions, const QString& description);
    static TKsefCertificateLimits ParseCertificateLimits(const QString& json);
    static TKsefEnrollmentData ParseEnrollmentData(const QString& json);
    static TKsefEnrollmentStatus ParseEnrollmentStatus(const QString& json);
    static std::vector<TKsefIssuedCertificate> ParseIssuedCertificates(const QString& json);
    static std::vector<TKsefCertificateListItem> ParseCertificateList(const QString& json);

    // collective identifiers
    QString GenerateCollectiveId(const QString& accessToken,
                                 const std::vector<TKsefCollectiveIdInvoice>& invoices) const;
    // Several identifiers can be asked for at once; CollectiveIdentifier in each returned record
    // tells which of them the invoice belongs to.
    std::vector<TKsefCollectiveIdInvoice> GetCollectiveIdInvoices(const QString& accessToken,
                                                                  const QStringList& identifiers) const;
    std::vector<TKsefCollectiveIdInfo> GetInvoiceCollectiveIds(const QString& accessToken,
                                                               const QString& ksefNumber) const;
    TKsefContextLimits GetContextLimits(const QString& accessToken) const;
    static QString CollectiveIdJson(const std::vector<TKsefCollectiveIdInvoice>& invoices);
    static QString CollectiveIdInvoicesJson(const QStringList& identifiers);
    static std::vector<TKsefCollectiveIdInvoice> ParseCollectiveIdInvoices(const QString& json,
                                                                           QString& continuationToken);
    static std::vector<TKsefCollectiveIdInfo> ParseInvoiceCollectiveIds(const QString& json,
                                                                        QString& continuationToken);
    static TKsefContextLimits ParseContextLimits(const QString& json);

    // request helpers: every non-2xx status raises ErrorFromResponse
    TKsefHttpResponse SendBytes(TKsefHttpMethod method, const QString& path, const QByteArray& body,
                                const QString& contentType, const QString& bearerToken, const QString& accept,
                                THttpRequestKind kind = hrkQuery) const;
    // Has no parameter for a continuation token or a request kind; calls that need either go
    // through SendJsonText.
    QString SendJson(TKsefHttpMethod method, const QString& path, const TKsefJson* body,
                     const QString& bearerToken) const;
    QString SendJsonText(TKsefHttpMethod method, const QString& path, const QString& jsonText,
                         const QString& bearerToken, const QString& continuationToken,
                         THttpRequestKind kind = hrkQuery) const;

private:
    QString FBaseUrl;
    // Shared ownership: copies of a client use the same transport object. The operations are
    // const, but that does not extend to the transport, whose Execute is not const, so clients on
    // different threads may call one transport at the same time.
    IKsefTransportPtr FTransport;
};

} // namespace vendaro
