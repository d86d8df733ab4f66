#pragma once
// What the parts of the fake KSeF share (its FakeKsef*.cpp files only): the
// server's state, its small helpers, and the answer to one request, given by
// one handler per group of endpoints.
#include "support/FakeKsef.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vendaro::test {

// The HTTP server and its thread (FakeKsef.cpp), apart from the state the
// handlers read, so that only one unit compiles the HTTP library.
struct TFakeKsefListener;

struct TFakeKsef::TState {
    TState();
    ~TState();

    std::unique_ptr<TFakeKsefListener> Listener;
    int Port = 0;
    mutable std::mutex Lock;

    EVP_PKEY* ServerKey = nullptr;
    QByteArray ServerCertificate;
    EVP_PKEY* IssuerKey = nullptr;
    X509* Issuer = nullptr;

    std::vector<TRequest> Log;
    struct TFault {
        std::string Method;
        std::regex Path;
        TAnswer Answer;
        int Times;
    };
    std::vector<TFault> Faults;
    struct TScriptEntry {
        std::string Method;
        std::regex Path;
        TScript Script;
    };
    std::vector<TScriptEntry> Scripts;

    std::map<std::string, qint64> Challenges;
    struct TAuth {
        std::string Token;
        int Code = 100;
        std::string Description;
        std::string Method;
        bool Redeemed = false;
        int Polls = 0;
    };
    std::map<std::string, TAuth> Auths; // by reference number
    std::set<std::string> AccessTokens;
    std::set<std::string> RefreshTokens;

    struct TPart {
        qint64 Size = 0;
        std::string Hash;
        QByteArray Data;
        bool Uploaded = false;
    };
    struct TSession {
        bool Batch = false;
        bool Closed = false;
        QByteArray Key;
        QByteArray Iv;
        std::vector<std::string> Invoices; // invoice references in order
        std::map<int, TPart> Parts;
        qint64 ZipSize = 0;
        std::string ZipHash;
        int FailedCode = 0;
        int Polls = 0;
    };
    std::map<std::string, TSession> Sessions;
    std::vector<TInvoice> Invoices;

    struct TEnrollment {
        QByteArray Csr;
        std::string Name;
        std::string Type;
        int Polls = 0;
        std::string Serial;
    };
    std::map<std::string, TEnrollment> Enrollments;
    struct TIssued {
        QByteArray Der;
        std::string Name;
        std::string Type;
    };
    std::map<std::string, TIssued> Issued; // by serial
    std::map<std::string, std::string> KsefTokens; // reference -> status
    std::map<std::string, std::vector<std::string>> Collective; // identifier -> KSeF numbers

    QString LastFailure;
};

// Small helpers, independent of the client's own code (FakeKsefHandler.cpp).
namespace fakeksef {

using json = nlohmann::ordered_json;

std::string B64(const QByteArray& data);
QByteArray UnB64(const std::string& text);
QByteArray Sha256(const QByteArray& data);
QString HexUpper(const QByteArray& data);
QByteArray RandomBytes(int n);
QByteArray DerOf(X509* cert);
X509* MakeCertificate(EVP_PKEY* subjectKey, X509_NAME* subject, EVP_PKEY* issuerKey, X509_NAME* issuer,
                      const QByteArray& serial, const char* keyUsage);
X509_NAME* NameOf(const char* cn, const char* o);
std::string UtcText(const QDateTime& t);
std::string Random(int bytes);
json ErrorBody(int code, const std::string& description, const std::vector<std::string>& details = {});
void Json(TFakeKsef::TAnswer& answer, int status, const json& body);
void NoContent(TFakeKsef::TAnswer& answer);
std::string Bearer(const TFakeKsef::TRequest& r);
json TokenInfo(const std::string& token, int seconds);
QByteArray RsaOaepDecrypt(EVP_PKEY* key, const QByteArray& data, bool& ok);
QByteArray AesDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool& ok);
bool WellFormedXml(const QByteArray& xml);
std::vector<std::pair<std::string, QByteArray>> ZipEntries(const QByteArray& zipBytes, bool& ok);

} // namespace fakeksef

// The answer to one request that no fault or script took, with the state's
// lock held. Each group of endpoints has its handler, which returns true
// when the request was one of its own (and is answered).
class TFakeKsefHandler {
public:
    TFakeKsefHandler(const TFakeKsef& server, TFakeKsef::TState& state, const TFakeKsef::TRequest& request,
                     TFakeKsef::TAnswer& answer);
    void Answer();

private:
    using TState = TFakeKsef::TState;
    using TInvoice = TFakeKsef::TInvoice;
    using json = fakeksef::json;

    bool Upload();                 // FakeKsefSessions.cpp
    bool Authentication();         // FakeKsefAuth.cpp
    bool AuthTokens();             // FakeKsefAuth.cpp
    bool Sessions();               // FakeKsefSessions.cpp
    bool SessionResults();         // FakeKsefSessions.cpp
    bool Invoices();               // FakeKsefSessions.cpp
    bool Certificates();           // FakeKsefCertificates.cpp
    bool KsefTokens();             // FakeKsefCertificates.cpp
    bool CollectiveIdentifiers();  // FakeKsefCertificates.cpp

    // Answers; each returns true, so that a handler can return it.
    bool Fail(int status, int code, const std::string& text);
    bool Unauthorized();
    bool Reply(int status, const json& body);
    bool Empty();
    bool StartAuth(int code, const std::string& description, const std::string& method);

    // An opened session's reference; empty (and the failure answered) when
    // the request cannot open one.
    std::string OpenSession(bool batch);
    // A received invoice recorded with its status; its reference.
    std::string IssueInvoice(const std::string& sessionRef, const QByteArray& xml);
    json InvoiceJson(const TInvoice& inv, int ordinal) const;
    // By its reference or its KSeF number.
    const TInvoice* FindInvoice(const std::string& reference) const;

    const TFakeKsef& K;
    TState& S;
    const TFakeKsef::TRequest& R;
    TFakeKsef::TAnswer& A;
    std::string P;  // the path after "/v2"
    std::string Token;
    bool Access = false;
    json Body;
    std::smatch Match;
};

} // namespace vendaro::test
