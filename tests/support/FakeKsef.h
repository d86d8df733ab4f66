#pragma once
// A fake KSeF (REST API version 2) on 127.0.0.1 for the tests of the KSeF
// client and of the work built on it. It checks what KSeF checks: it serves
// its RSA public key and challenges of the published pattern, decrypts the
// encrypted KSeF token to "token|timestampMs", verifies XAdES requests with
// libxmlsec1, unwraps session keys, decrypts every invoice and batch part and
// checks their sizes and SHA-256 (plain, encrypted, ZIP), issues KSeF numbers
// (440 on a repeated hash), and signs certificate requests as "TEST CCK KSeF".
//
// Every request is logged; faults can be set per route (status, body,
// Retry-After, delay) and whole answers scripted.
#include "ksef/client/KsefSettings.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/KsefEnvironment.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vendaro {
class TDbConnection;
class TKsefSettingsRepository;
} // namespace vendaro

namespace vendaro::test {

class TFakeKsef {
public:
    struct TRequest {
        std::string Method;
        std::string Path;   // without the query
        std::string Target; // path and query as sent
        std::multimap<std::string, std::string> Headers;
        std::string Body;

        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    struct TAnswer {
        int Status = 200;
        std::string Body;
        std::string ContentType = "application/json";
        std::string RetryAfter; // empty: no header
        int DelayMs = 0;

        static TAnswer Of(int status, std::string body, std::string contentType = "application/json",
                          std::string retryAfter = {})
        {
            TAnswer a;
            a.Status = status;
            a.Body = std::move(body);
            a.ContentType = std::move(contentType);
            a.RetryAfter = std::move(retryAfter);
            return a;
        }
    };

    struct TInvoice {
        QString KsefNumber;
        QString SessionReference;
        QString InvoiceReference;
        QByteArray Xml;
        QString Hash; // Base64 SHA-256 of the XML
        int Code = 200;
        QString OriginalKsefNumber;
    };

    TFakeKsef();
    ~TFakeKsef();
    TFakeKsef(const TFakeKsef&) = delete;
    TFakeKsef& operator=(const TFakeKsef&) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>/v2": the API base address of the environment.
    QString BaseUrl() const;
    QString QrBaseUrl() const;

    // The DER certificate of the server's RSA key (token and session-key encryption).
    QByteArray PublicKeyCertificate() const;
    // The DER certificate of the "TEST CCK KSeF" issuer.
    QByteArray IssuerCertificate() const;

    // What the server accepts.
    QString KsefToken = QStringLiteral("20251231-EC-0123456789-ABCDEF0123-45|nip-5260250274|0123456789abcdef");
    QString Nip = QStringLiteral("5260250274");
    int EnrollmentPendingPolls = 0; // status 100 this many times before 200
    int AuthPendingPolls = 0;       // authentication status 100 this many times first
    int SessionPendingPolls = 0;    // a closed session answers 100 this many times first
    int PageSize = 2;               // entries per page of the paged lists
    int SessionUpoPages = 1;        // UPO pages of a processed session

    // The company this server knows ("Hurtownia sp. z o.o." with Nip), saved in the database.
    TCompany SaveCompany(TDbConnection& connection) const;
    // The company's KSeF environment and sign-in method, saved by "Jan"; a token sign-in gets KsefToken.
    void SaveSignIn(TKsefSettingsRepository& settings, int companyId, TKsefEnvironment environment,
                    TKsefAuthMethod method) const;

    // Requests seen so far, in order; Clear forgets them.
    std::vector<TRequest> Requests() const;
    std::vector<TRequest> RequestsTo(const std::string& method, const std::string& pathPrefix) const;
    void ClearRequests();

    // The next `times` requests whose method matches and whose path matches the
    // regular expression get this answer instead (times < 0: all of them).
    void AddFault(const std::string& method, const std::string& pathRegex, const TAnswer& answer, int times = -1);
    // A handler that answers matching requests (nullopt-like: return false to pass on).
    using TScript = std::function<bool(const TRequest&, TAnswer&)>;
    void AddScript(const std::string& method, const std::string& pathRegex, TScript script);

    std::vector<TInvoice> Invoices() const;
    // The last failure of a check (empty: every check passed).
    QString LastCheckFailure() const;

private:
    friend class TFakeKsefHandler;
    void Handle(const TRequest& request, TAnswer& answer);

    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace vendaro::test
