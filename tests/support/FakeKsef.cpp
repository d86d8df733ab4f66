/*
 * Runs an HTTP server on a loopback port inside the test process and answers each request from one
 * of three sources. A request is copied and logged, then offered to the faults, then to the
 * scripts, and what neither takes goes to TFakeKsefHandler. Server threads and the test thread
 * share the log, faults, scripts, invoices and last failure through F, guarded by F->Lock, so the
 * getters for these return copies. The constructor returns once the server is running, and the
 * destructor stops it before freeing the keys.
 */
#include "support/FakeKsef.h"

#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/FakeKsefHandler.h"

#include <httplib.h>

#include <chrono>
#include <strings.h>
#include <thread>

namespace vendaro::test {

using namespace fakeksef;

// The multimap orders its keys case-sensitively, so a find would miss "retry-after" for
// "Retry-After"; hence the scan. With repeated headers the first match wins, and an absent one
// gives an empty string.
std::string TFakeKsef::TRequest::Header(const std::string& name) const
{
    for (const auto& [k, v] : Headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

// Tells an absent header from one sent with an empty value, which Header cannot.
bool TFakeKsef::TRequest::HasHeader(const std::string& name) const
{
    for (const auto& [k, v] : Headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

struct TFakeKsefListener {
    httplib::Server Server;
    std::thread Thread;
};

// Defined here, like the destructor, because creating and deleting the listener need its complete
// type.
TFakeKsef::TState::TState() : Listener(std::make_unique<TFakeKsefListener>()) {}

TFakeKsef::TState::~TState() = default;

TFakeKsef::TFakeKsef() : F(std::make_unique<TState>())
{
    F->ServerKey = EVP_RSA_gen(2048);
    X509_NAME* serverName = NameOf("KSeF Test Public Key", "Ministerstwo Finansów");
    X509* serverCert = MakeCertificate(F->ServerKey, serverName, F->ServerKey, serverName, RandomBytes(8), nullptr);
    // Only the DER bytes are kept, so the certificate can be freed at once; F->Issuer stays alive
    // until the destructor.
    F->ServerCertificate = DerOf(serverCert);
    X509_free(serverCert);
    X509_NAME_free(serverName);
    F->IssuerKey = EVP_EC_gen("P-256");
    X509_NAME* issuerName = NameOf("TEST CCK KSeF", "Ministerstwo Finansów");
    F->Issuer = MakeCertificate(F->IssuerKey, issuerName, F->IssuerKey, issuerName, RandomBytes(8), "keyCertSign");
    X509_NAME_free(issuerName);

    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        TRequest r;
        r.Method = request.method;
        r.Path = request.path;
        r.Target = request.target;
        for (const auto& h : request.headers)
            r.Headers.emplace(h.first, h.second);
        r.Body = request.body;
        TAnswer answer;
        bool handled = false;
        {
            // Logging and fault lookup share one lock, so parallel requests cannot both use up a
            // fault's last turn.
            std::lock_guard guard(F->Lock);
            F->Log.push_back(r);
            for (auto it = F->Faults.begin(); it != F->Faults.end(); ++it) {
                if (it->Method != r.Method || !std::regex_search(r.Path, it->Path))
                    continue;
                answer = it->Answer;
                handled = true;
                // With Times = 2 the first match leaves 1 and the second leaves 0 and erases the
                // fault. The erase invalidates the iterator, so the loop must end right after it.
                if (it->Times > 0 && --it->Times == 0)
                    F->Faults.erase(it);
                break;
            }
        }
        if (!handled) {
            std::vector<TState::TScriptEntry> scripts;
            {
                std::lock_guard guard(F->Lock);
                // Scripts run from a copy with the lock released, so a script may itself call
                // methods that lock, such as Requests.
                scripts = F->Scripts;
            }
            for (const TState::TScriptEntry& s : scripts)
                if (s.Method == r.Method && std::regex_search(r.Path, s.Path) && s.Script(r, answer)) {
                    handled = true;
                    break;
                }
        }
        if (!handled)
            Handle(r, answer);
        // The wait happens outside the lock, so one delayed answer does not hold up the others.
        if (answer.DelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.DelayMs));
        response.status = answer.Status;
        if (!answer.RetryAfter.empty())
            response.set_header("Retry-After", answer.RetryAfter);
        // A 204 without a body gets no content or content type; other statuses get both, even when
        // the body is empty.
        if (!answer.Body.empty() || answer.Status != 204)
            response.set_content(answer.Body, answer.ContentType.c_str());
    };
    F->Listener->Server.Get(".*", handler);
    F->Listener->Server.Post(".*", handler);
    F->Listener->Server.Put(".*", handler);
    F->Listener->Server.Delete(".*", handler);
    F->Listener->Server.set_payload_max_length(64 * 1024 * 1024);
    // Binding before the thread starts makes the port known to the tests by the time the
    // constructor returns.
    F->Port = F->Listener->Server.bind_to_any_port("127.0.0.1");
    F->Listener->Thread = std::thread([this] { F->Listener->Server.listen_after_bind(); });
    // stop() acts only on a running server; without this wait, an early destruction could leave
    // join() waiting forever.
    while (!F->Listener->Server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TFakeKsef::~TFakeKsef()
{
    F->Listener->Server.stop();
    // Handlers may use the keys until the listening thread ends, so freeing comes after the join.
    F->Listener->Thread.join();
    EVP_PKEY_free(F->ServerKey);
    EVP_PKEY_free(F->IssuerKey);
    X509_free(F->Issuer);
}

int TFakeKsef::Port() const
{
    return F->Port;
}

QString TFakeKsef::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/v2").arg(F->Port);
}

QString TFakeKsef::QrBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/qr").arg(F->Port);
}

QByteArray TFakeKsef::PublicKeyCertificate() const
{
    return F->ServerCertificate;
}

QByteArray TFakeKsef::IssuerCertificate() const
{
    return DerOf(F->Issuer);
}

std::vector<TFakeKsef::TRequest> TFakeKsef::Requests() const
{
    std::lock_guard guard(F->Lock);
    return F->Log;
}

std::vector<TFakeKsef::TRequest> TFakeKsef::RequestsTo(const std::string& method, const std::string& pathPrefix) const
{
    std::vector<TRequest> out;
    // The prefix is compared at position 0 only and includes the base path: "/v2/auth" finds
    // "/v2/auth/x" but "/auth" does not.
    for (const TRequest& r : Requests())
        if (r.Method == method && r.Path.rfind(pathPrefix, 0) == 0)
            out.push_back(r);
    return out;
}

void TFakeKsef::ClearRequests()
{
    std::lock_guard guard(F->Lock);
    F->Log.clear();
}

void TFakeKsef::AddFault(const std::string& method, const std::string& pathRegex, const TAnswer& answer, int times)
{
    std::lock_guard guard(F->Lock);
    // A malformed pattern throws here, in the calling test, not later on a server thread. Patterns
    // are searched for anywhere in the path unless anchored.
    F->Faults.push_back({method, std::regex(pathRegex), answer, times});
}

void TFakeKsef::AddScript(const std::string& method, const std::string& pathRegex, TScript script)
{
    std::lock_guard guard(F->Lock);
    F->Scripts.push_back({method, std::regex(pathRegex), std::move(script)});
}

std::vector<TFakeKsef::TInvoice> TFakeKsef::Invoices() const
{
    std::lock_guard guard(F->Lock);
    return F->Invoices;
}

QString TFakeKsef::LastCheckFailure() const
{
    std::lock_guard guard(F->Lock);
    return F->LastFailure;
}

void TFakeKsef::Handle(const TRequest& request, TAnswer& answer)
{
    // Held for the whole answer, so built-in answers are made one at a time.
    std::lock_guard guard(F->Lock);
    TFakeKsefHandler(*this, *F, request, answer).Answer();
}

TCompany TFakeKsef::SaveCompany(TDbConnection& connection) const
{
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = QStringLiteral("Hurtownia");
    company.Name = QStringLiteral("Hurtownia sp. z o.o.");
    // Nip is read at this moment; a test that wants another number must set it before the call.
    company.Nip = Nip;
    TCompanyRepository(connection).Save(company);
    return company;
}

void TFakeKsef::SaveSignIn(TKsefSettingsRepository& settings, int companyId, TKsefEnvironment environment,
                           TKsefAuthMethod method) const
{
    const QString user = QStringLiteral("Jan");
    settings.SetEnvironment(companyId, environment, user);
    TKsefCredentials c;
    c.CompanyId = companyId;
    c.Environment = environment;
    c.Method = method;
    // Credentials for the other methods are saved without a token.
    if (method == kamToken)
        c.SetToken(KsefToken);
    settings.SaveCredentials(c, user);
}

} // namespace vendaro::test
