#include "support/FakeKsef.h"

#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <QDateTime>
#include <QUuid>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include "support/XmlSignatureCheck.h"
#include <zip.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace vendaro::test {

namespace {

using json = nlohmann::ordered_json;

// --- small OpenSSL helpers, independent of the client's own code ---

std::string B64(const QByteArray& data)
{
    return data.toBase64().toStdString();
}

QByteArray UnB64(const std::string& text)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(text));
}

QByteArray Sha256(const QByteArray& data)
{
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &n, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(n));
}

QString HexUpper(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

QByteArray RandomBytes(int n)
{
    QByteArray out(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n);
    return out;
}

QByteArray DerOf(X509* cert)
{
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    QByteArray out(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    return out;
}

X509* MakeCertificate(EVP_PKEY* subjectKey, X509_NAME* subject, EVP_PKEY* issuerKey, X509_NAME* issuer,
                      const QByteArray& serial, const char* keyUsage)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.constData()), int(serial.size()), nullptr);
    ASN1_INTEGER* s = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_set_serialNumber(cert, s);
    ASN1_INTEGER_free(s);
    BN_free(bn);
    X509_set_subject_name(cert, subject);
    X509_set_issuer_name(cert, issuer);
    X509_set_pubkey(cert, subjectKey);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    if (keyUsage) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, nullptr, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, keyUsage);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

X509_NAME* NameOf(const char* cn, const char* o)
{
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    if (o)
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(o), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return name;
}

std::string UtcText(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

std::string Random(int bytes)
{
    return HexUpper(RandomBytes(bytes)).toStdString();
}

json ErrorBody(int code, const std::string& description, const std::vector<std::string>& details = {})
{
    json detail = json::object();
    detail["exceptionCode"] = code;
    detail["exceptionDescription"] = description;
    detail["details"] = details;
    json body = json::object();
    body["exception"] = json::object({{"exceptionDetailList", json::array({detail})}});
    return body;
}

bool VerifyXades(const std::string& xml, std::string& challenge, std::string& nip, std::string& failure)
{
    return VerifyXmlSignature(xml, failure, [&](xmlNodePtr n) {
        const std::string name = reinterpret_cast<const char*>(n->name);
        if (name != "Challenge" && name != "Nip")
            return;
        if (name == "Nip" && !(n->parent && std::string(reinterpret_cast<const char*>(n->parent->name)) == "ContextIdentifier"))
            return;
        xmlChar* text = xmlNodeGetContent(n);
        (name == "Challenge" ? challenge : nip) = reinterpret_cast<const char*>(text);
        xmlFree(text);
    });
}

} // namespace

std::string TFakeKsef::TRequest::Header(const std::string& name) const
{
    for (const auto& [k, v] : Headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

bool TFakeKsef::TRequest::HasHeader(const std::string& name) const
{
    for (const auto& [k, v] : Headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

struct TFakeKsef::TState {
    httplib::Server Server;
    std::thread Thread;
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

TFakeKsef::TFakeKsef() : F(std::make_unique<TState>())
{
    F->ServerKey = EVP_RSA_gen(2048);
    X509_NAME* serverName = NameOf("KSeF Test Public Key", "Ministerstwo Finansów");
    X509* serverCert = MakeCertificate(F->ServerKey, serverName, F->ServerKey, serverName, RandomBytes(8), nullptr);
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
            std::lock_guard guard(F->Lock);
            F->Log.push_back(r);
            for (auto it = F->Faults.begin(); it != F->Faults.end(); ++it) {
                if (it->Method != r.Method || !std::regex_search(r.Path, it->Path))
                    continue;
                answer = it->Answer;
                handled = true;
                if (it->Times > 0 && --it->Times == 0)
                    F->Faults.erase(it);
                break;
            }
        }
        if (!handled) {
            std::vector<TState::TScriptEntry> scripts;
            {
                std::lock_guard guard(F->Lock);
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
        if (answer.DelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.DelayMs));
        response.status = answer.Status;
        if (!answer.RetryAfter.empty())
            response.set_header("Retry-After", answer.RetryAfter);
        if (!answer.Body.empty() || answer.Status != 204)
            response.set_content(answer.Body, answer.ContentType.c_str());
    };
    F->Server.Get(".*", handler);
    F->Server.Post(".*", handler);
    F->Server.Put(".*", handler);
    F->Server.Delete(".*", handler);
    F->Server.set_payload_max_length(64 * 1024 * 1024);
    F->Port = F->Server.bind_to_any_port("127.0.0.1");
    F->Thread = std::thread([this] { F->Server.listen_after_bind(); });
    while (!F->Server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TFakeKsef::~TFakeKsef()
{
    F->Server.stop();
    F->Thread.join();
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

namespace {

void Json(TFakeKsef::TAnswer& answer, int status, const json& body)
{
    answer.Status = status;
    answer.Body = body.dump();
    answer.ContentType = "application/json";
}

void NoContent(TFakeKsef::TAnswer& answer)
{
    answer.Status = 204;
    answer.Body.clear();
}

std::string Bearer(const TFakeKsef::TRequest& r)
{
    const std::string h = r.Header("Authorization");
    return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

json TokenInfo(const std::string& token, int seconds)
{
    json t = json::object();
    t["token"] = token;
    t["validUntil"] = UtcText(QDateTime::currentDateTimeUtc().addSecs(seconds));
    return t;
}

QByteArray RsaOaepDecrypt(EVP_PKEY* key, const QByteArray& data, bool& ok)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t n = 0;
    ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0 &&
         EVP_PKEY_decrypt(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) > 0;
    QByteArray out(qsizetype(n), '\0');
    ok = ok && EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) > 0;
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    out.truncate(qsizetype(n));
    return out;
}

QByteArray AesDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool& ok)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    ok = key.size() == 32 && iv.size() == 16 &&
         EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(iv.constData())) &&
         EVP_DecryptUpdate(ctx, o, &n1, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) &&
         EVP_DecryptFinal_ex(ctx, o + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    ERR_clear_error();
    out.truncate(n1 + n2);
    return out;
}

bool WellFormedXml(const QByteArray& xml)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "faktura.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

std::vector<std::pair<std::string, QByteArray>> ZipEntries(const QByteArray& zipBytes, bool& ok)
{
    std::vector<std::pair<std::string, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    ok = archive != nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), '\0');
        if (file) {
            zip_fread(file, data.data(), st.size);
            zip_fclose(file);
        }
        entries.emplace_back(st.name, data);
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

} // namespace

void TFakeKsef::Handle(const TRequest& r, TAnswer& answer)
{
    std::lock_guard guard(F->Lock);
    const std::string& path = r.Path;
    const std::string& m = r.Method;
    std::smatch match;
    auto fail = [&](int status, int code, const std::string& text) {
        F->LastFailure = QString::fromStdString(text);
        Json(answer, status, ErrorBody(code, text));
    };
    auto unauthorized = [&] {
        answer.Status = 401;
        answer.Body.clear();
    };
    const std::string token = Bearer(r);
    const bool access = F->AccessTokens.count(token) > 0;
    json body = r.Body.empty() ? json() : json::parse(r.Body, nullptr, false);

    // Part uploads: addresses of their own, no token.
    if (m == "PUT" && std::regex_match(path, match, std::regex("/upload/([^/]+)/(\\d+)"))) {
        auto session = F->Sessions.find(match[1]);
        if (session == F->Sessions.end())
            return fail(404, 21404, "Nieznana sesja wsadowa");
        if (r.HasHeader("Authorization"))
            F->LastFailure = QStringLiteral("wysyłka części z nagłówkiem Authorization");
        TState::TPart& part = session->second.Parts[std::stoi(match[2])];
        part.Data = QByteArray::fromStdString(r.Body);
        part.Uploaded = true;
        if (part.Size != part.Data.size() || B64(Sha256(part.Data)) != part.Hash)
            return fail(400, 21405, "Rozmiar lub skrót części paczki nie zgadza się z deklaracją");
        answer.Status = 201;
        answer.Body.clear();
        return;
    }
    if (path.rfind("/v2/", 0) != 0) {
        answer.Status = 404;
        return;
    }
    const std::string p = path.substr(3);

    // --- authentication ---
    if (m == "GET" && p == "/security/public-key-certificates") {
        json list = json::array();
        for (const char* usage : {"KsefTokenEncryption", "SymmetricKeyEncryption"}) {
            json k = json::object();
            k["certificate"] = B64(F->ServerCertificate);
            k["validFrom"] = UtcText(QDateTime::currentDateTimeUtc().addDays(-30));
            k["validTo"] = UtcText(QDateTime::currentDateTimeUtc().addDays(365));
            k["usage"] = json::array({usage});
            k["publicKeyId"] = std::string("klucz-") + usage;
            list.push_back(k);
        }
        return Json(answer, 200, list);
    }
    if (m == "POST" && p == "/auth/challenge") {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::string challenge = now.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-CR-" + Random(5) + "-" +
                                      Random(5) + "-" + Random(1);
        F->Challenges[challenge] = now.toMSecsSinceEpoch();
        json c = json::object();
        c["challenge"] = challenge;
        c["timestamp"] = UtcText(now);
        c["timestampMs"] = now.toMSecsSinceEpoch();
        c["clientIp"] = "127.0.0.1";
        return Json(answer, 200, c);
    }
    auto startAuth = [&](int code, const std::string& description, const std::string& method) {
        const std::string reference = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + "-AU-" +
                                      Random(5) + "-" + Random(5) + "-" + Random(1);
        const std::string authToken = "auth-" + Random(24);
        F->Auths[reference] = {authToken, code, description, method, false, 0};
        json init = json::object();
        init["referenceNumber"] = reference;
        init["authenticationToken"] = TokenInfo(authToken, 900);
        Json(answer, 202, init);
    };
    if (m == "POST" && p == "/auth/ksef-token") {
        if (body.is_discarded() || !body.is_object())
            return fail(400, 21405, "Nieprawidłowe żądanie");
        const std::string challenge = body.value("challenge", "");
        auto known = F->Challenges.find(challenge);
        if (known == F->Challenges.end())
            return fail(400, 21401, "Nieznane wyzwanie");
        bool ok = false;
        const QByteArray plain = RsaOaepDecrypt(F->ServerKey, UnB64(body.value("encryptedToken", "")), ok);
        const QByteArray expected = KsefToken.toUtf8() + '|' + QByteArray::number(known->second);
        const json ctx = body.value("contextIdentifier", json::object());
        if (!ok || plain != expected) {
            F->LastFailure = QStringLiteral("zaszyfrowany token nie jest \"token|timestampMs\"");
            return startAuth(450, "Uwierzytelnianie zakończone niepowodzeniem - nieprawidłowy token", "Token");
        }
        if (ctx.value("type", "") != "Nip" || QString::fromStdString(ctx.value("value", "")) != Nip)
            return startAuth(415, "Uwierzytelnianie zakończone niepowodzeniem - brak uprawnień", "Token");
        return startAuth(200, "Uwierzytelnianie zakończone sukcesem", "Token");
    }
    if (m == "POST" && p == "/auth/xades-signature") {
        std::string challenge;
        std::string nip;
        std::string failure;
        if (r.Header("Content-Type").rfind("application/xml", 0) != 0)
            return fail(415, 21405, "Oczekiwano application/xml");
        if (!VerifyXades(r.Body, challenge, nip, failure)) {
            F->LastFailure = QString::fromStdString(failure);
            return startAuth(460, "Uwierzytelnianie zakończone niepowodzeniem - " + failure, "QualifiedSignature");
        }
        if (!F->Challenges.count(challenge))
            return fail(400, 21401, "Nieznane wyzwanie");
        if (QString::fromStdString(nip) != Nip)
            return startAuth(415, "Uwierzytelnianie zakończone niepowodzeniem - brak uprawnień", "QualifiedSignature");
        return startAuth(200, "Uwierzytelnianie zakończone sukcesem", "QualifiedSignature");
    }
    if (m == "POST" && p == "/auth/token/redeem") {
        for (auto& [reference, auth] : F->Auths)
            if (auth.Token == token) {
                if (auth.Redeemed || auth.Code != 200)
                    return fail(400, 21301, "Token uwierzytelniający został już wykorzystany");
                auth.Redeemed = true;
                const std::string accessToken = "access-" + Random(24);
                const std::string refreshToken = "refresh-" + Random(24);
                F->AccessTokens.insert(accessToken);
                F->RefreshTokens.insert(refreshToken);
                json t = json::object();
                t["accessToken"] = TokenInfo(accessToken, 900);
                t["refreshToken"] = TokenInfo(refreshToken, 7 * 24 * 3600);
                return Json(answer, 200, t);
            }
        return unauthorized();
    }
    if (m == "POST" && p == "/auth/token/refresh") {
        if (!F->RefreshTokens.count(token))
            return unauthorized();
        const std::string accessToken = "access-" + Random(24);
        F->AccessTokens.insert(accessToken);
        return Json(answer, 200, json::object({{"accessToken", TokenInfo(accessToken, 900)}}));
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/auth/([^/]+)")) && match[1] != "sessions") {
        auto auth = F->Auths.find(match[1]);
        if (auth == F->Auths.end() || auth->second.Token != token)
            return unauthorized();
        json s = json::object();
        s["startDate"] = UtcText(QDateTime::currentDateTimeUtc());
        s["authenticationMethod"] = auth->second.Method;
        if (auth->second.Polls++ < AuthPendingPolls)
            s["status"] = json::object({{"code", 100}, {"description", "Uwierzytelnianie w toku"}});
        else
            s["status"] = json::object({{"code", auth->second.Code}, {"description", auth->second.Description}});
        return Json(answer, 200, s);
    }
    if (m == "DELETE" && p == "/auth/sessions/current") {
        if (!access)
            return unauthorized();
        F->AccessTokens.erase(token);
        return NoContent(answer);
    }

    if (!access)
        return unauthorized();

    // --- sessions ---
    auto openSession = [&](bool batch) -> std::string {
        const json enc = body.value("encryption", json::object());
        const json form = body.value("formCode", json::object());
        if (form.value("systemCode", "") != "FA (3)" || form.value("schemaVersion", "") != "1-0E" ||
            form.value("value", "") != "FA") {
            fail(400, 21405, "Nieprawidłowy kod formularza");
            return {};
        }
        bool ok = false;
        TState::TSession session;
        session.Batch = batch;
        session.Key = RsaOaepDecrypt(F->ServerKey, UnB64(enc.value("encryptedSymmetricKey", "")), ok);
        session.Iv = UnB64(enc.value("initializationVector", ""));
        if (!ok || session.Key.size() != 32 || session.Iv.size() != 16) {
            fail(400, 21405, "Nie można odszyfrować klucza symetrycznego");
            return {};
        }
        const std::string reference = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() +
                                      (batch ? "-SB-" : "-SO-") + Random(5) + "-" + Random(5) + "-" + Random(1);
        F->Sessions[reference] = session;
        return reference;
    };
    auto issueInvoice = [&](const std::string& sessionRef, const QByteArray& xml) -> std::string {
        TInvoice invoice;
        invoice.SessionReference = QString::fromStdString(sessionRef);
        invoice.InvoiceReference = QString::fromStdString(
            QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + "-EE-" + Random(5) + "-" +
            Random(5) + "-" + Random(1));
        invoice.Xml = xml;
        invoice.Hash = QString::fromStdString(B64(Sha256(xml)));
        for (const TInvoice& other : F->Invoices)
            if (other.Hash == invoice.Hash && other.Code == 200) {
                invoice.Code = 440;
                invoice.OriginalKsefNumber = other.KsefNumber;
            }
        if (invoice.Code == 200 && !WellFormedXml(xml))
            invoice.Code = 450;
        if (invoice.Code == 200)
            invoice.KsefNumber = Nip + QDate::currentDate().toString(QStringLiteral("-yyyyMMdd-")) +
                                 QString::fromStdString(Random(6)) + u'-' + QString::fromStdString(Random(1));
        F->Invoices.push_back(invoice);
        F->Sessions[sessionRef].Invoices.push_back(invoice.InvoiceReference.toStdString());
        return invoice.InvoiceReference.toStdString();
    };
    auto invoiceJson = [&](const TInvoice& inv, int ordinal) {
        json s = json::object();
        s["ordinalNumber"] = ordinal;
        s["referenceNumber"] = inv.InvoiceReference.toStdString();
        s["invoiceHash"] = inv.Hash.toStdString();
        s["invoiceFileName"] = "faktura-" + std::to_string(ordinal) + ".xml";
        json status = json::object();
        status["code"] = inv.Code;
        status["description"] = inv.Code == 200   ? "Sukces"
                                : inv.Code == 440 ? "Duplikat faktury"
                                                  : "Błąd weryfikacji semantyki dokumentu faktury";
        if (inv.Code == 440)
            status["extensions"] = json::object({{"originalKsefNumber", inv.OriginalKsefNumber.toStdString()}});
        if (inv.Code == 200) {
            s["ksefNumber"] = inv.KsefNumber.toStdString();
            s["acquisitionDate"] = UtcText(QDateTime::currentDateTimeUtc());
            s["invoicingDate"] = UtcText(QDateTime::currentDateTimeUtc());
        }
        s["status"] = status;
        return s;
    };
    const TInvoice* (*findInvoice)(const std::vector<TInvoice>&, const std::string&) =
        [](const std::vector<TInvoice>& list, const std::string& reference) -> const TInvoice* {
        for (const TInvoice& i : list)
            if (i.InvoiceReference.toStdString() == reference || i.KsefNumber.toStdString() == reference)
                return &i;
        return nullptr;
    };

    if (m == "POST" && p == "/sessions/online") {
        const std::string reference = openSession(false);
        if (reference.empty())
            return;
        json s = json::object();
        s["referenceNumber"] = reference;
        s["validUntil"] = UtcText(QDateTime::currentDateTimeUtc().addSecs(12 * 3600));
        return Json(answer, 201, s);
    }
    if (m == "POST" && std::regex_match(p, match, std::regex("/sessions/online/([^/]+)/invoices"))) {
        auto session = F->Sessions.find(match[1]);
        if (session == F->Sessions.end() || session->second.Closed)
            return fail(400, 21180, "Sesja nie istnieje lub została zamknięta");
        const QByteArray encrypted = UnB64(body.value("encryptedInvoiceContent", ""));
        bool ok = false;
        const QByteArray xml = AesDecrypt(session->second.Key, session->second.Iv, encrypted, ok);
        if (!ok)
            return fail(400, 21405, "Nie można odszyfrować faktury");
        if (body.value("invoiceSize", qint64(-1)) != xml.size() || body.value("invoiceHash", "") != B64(Sha256(xml)) ||
            body.value("encryptedInvoiceSize", qint64(-1)) != encrypted.size() ||
            body.value("encryptedInvoiceHash", "") != B64(Sha256(encrypted)))
            return fail(400, 21405, "Rozmiar lub skrót faktury nie zgadza się z treścią");
        return Json(answer, 202, json::object({{"referenceNumber", issueInvoice(match[1], xml)}}));
    }
    if (m == "POST" && std::regex_match(p, match, std::regex("/sessions/(online|batch)/([^/]+)/close"))) {
        auto session = F->Sessions.find(match[2]);
        if (session == F->Sessions.end())
            return fail(404, 21404, "Sesja nie istnieje");
        TState::TSession& s = session->second;
        s.Closed = true;
        if (s.Batch) {
            QByteArray zip;
            for (auto& [ordinal, part] : s.Parts) {
                bool ok = part.Uploaded;
                zip += AesDecrypt(s.Key, s.Iv, part.Data, ok);
                if (!ok) {
                    s.FailedCode = 405;
                    F->LastFailure = QStringLiteral("część paczki nie została wysłana lub nie daje się odszyfrować");
                }
            }
            if (!s.FailedCode && (zip.size() != s.ZipSize || B64(Sha256(zip)) != s.ZipHash)) {
                s.FailedCode = 405;
                F->LastFailure = QStringLiteral("rozmiar lub skrót paczki ZIP nie zgadza się z deklaracją");
            }
            bool zipOk = false;
            if (!s.FailedCode)
                for (const auto& [name, xml] : ZipEntries(zip, zipOk))
                    issueInvoice(match[2], xml);
            if (!s.FailedCode && !zipOk)
                s.FailedCode = 405;
        }
        return NoContent(answer);
    }
    if (m == "POST" && p == "/sessions/batch") {
        const std::string reference = openSession(true);
        if (reference.empty())
            return;
        TState::TSession& s = F->Sessions[reference];
        const json file = body.value("batchFile", json::object());
        s.ZipSize = file.value("fileSize", qint64(0));
        s.ZipHash = file.value("fileHash", "");
        json uploads = json::array();
        for (const json& part : file.value("fileParts", json::array())) {
            const int ordinal = part.value("ordinalNumber", 0);
            s.Parts[ordinal] = {part.value("fileSize", qint64(0)), part.value("fileHash", ""), {}, false};
            json u = json::object();
            u["ordinalNumber"] = ordinal;
            u["method"] = "PUT";
            u["url"] = "http://127.0.0.1:" + std::to_string(F->Port) + "/upload/" + reference + "/" + std::to_string(ordinal);
            u["headers"] = json::object({{"x-ms-blob-type", "BlockBlob"}, {"x-ms-meta-part", ordinal}});
            uploads.push_back(u);
        }
        return Json(answer, 201, json::object({{"referenceNumber", reference}, {"partUploadRequests", uploads}}));
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/sessions/([^/]+)"))) {
        auto session = F->Sessions.find(match[1]);
        if (session == F->Sessions.end())
            return fail(404, 21404, "Sesja nie istnieje");
        TState::TSession& s = session->second;
        const bool pending = s.Closed && s.Polls++ < SessionPendingPolls;
        int ok = 0;
        int failed = 0;
        for (const std::string& ref : s.Invoices)
            if (const TInvoice* inv = findInvoice(F->Invoices, ref))
                (inv->Code == 200 ? ok : failed)++;
        json st = json::object();
        const int code = s.FailedCode ? s.FailedCode : s.Closed && !pending ? 200 : 100;
        st["status"] = json::object({{"code", code},
                                     {"description", code == 200   ? "Sesja przetworzona pomyślnie"
                                                     : code == 100 ? "Sesja otwarta"
                                                                   : "Błąd weryfikacji paczki"}});
        st["dateCreated"] = UtcText(QDateTime::currentDateTimeUtc());
        st["invoiceCount"] = int(s.Invoices.size());
        st["successfulInvoiceCount"] = ok;
        st["failedInvoiceCount"] = failed;
        if (code == 200) {
            json pages = json::array();
            for (int n = 1; n <= SessionUpoPages; ++n) {
                json page = json::object();
                page["referenceNumber"] = match[1].str() + "-UPO-" + std::to_string(n);
                page["downloadUrl"] = "http://127.0.0.1:" + std::to_string(F->Port) + "/upo/" + match[1].str();
                page["downloadUrlExpirationDate"] = UtcText(QDateTime::currentDateTimeUtc().addSecs(3600));
                pages.push_back(page);
            }
            st["upo"] = json::object({{"pages", pages}});
        }
        return Json(answer, 200, st);
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/sessions/([^/]+)/invoices"))) {
        auto session = F->Sessions.find(match[1]);
        if (session == F->Sessions.end())
            return fail(404, 21404, "Sesja nie istnieje");
        const std::string continuation = r.Header("x-continuation-token");
        const size_t offset = continuation.empty() ? 0 : std::stoul(continuation.substr(3));
        json list = json::array();
        const auto& refs = session->second.Invoices;
        for (size_t i = offset; i < refs.size() && i < offset + size_t(PageSize); ++i)
            list.push_back(invoiceJson(*findInvoice(F->Invoices, refs[i]), int(i) + 1));
        json page = json::object({{"invoices", list}});
        if (offset + size_t(PageSize) < refs.size())
            page["continuationToken"] = "ct-" + std::to_string(offset + size_t(PageSize));
        return Json(answer, 200, page);
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/sessions/([^/]+)/invoices/ksef/([^/]+)/upo"))) {
        const TInvoice* inv = findInvoice(F->Invoices, match[2]);
        if (!inv)
            return fail(404, 21404, "Faktura nie istnieje");
        answer.Status = 200;
        answer.ContentType = "application/xml";
        answer.Body = "<Potwierdzenie><NumerKSeFDokumentu>" + inv->KsefNumber.toStdString() +
                      "</NumerKSeFDokumentu></Potwierdzenie>";
        return;
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/sessions/([^/]+)/upo/([^/]+)"))) {
        answer.Status = 200;
        answer.ContentType = "application/xml";
        answer.Body = "<Potwierdzenie><NumerReferencyjnySesji>" + match[1].str() + "</NumerReferencyjnySesji><Strona>" +
                      match[2].str() + "</Strona></Potwierdzenie>";
        return;
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/sessions/([^/]+)/invoices/([^/]+)"))) {
        const TInvoice* inv = findInvoice(F->Invoices, match[2]);
        if (!inv)
            return fail(404, 21404, "Faktura nie istnieje");
        return Json(answer, 200, invoiceJson(*inv, 1));
    }

    // --- invoices ---
    if (m == "POST" && p == "/invoices/query/metadata") {
        const int offset = std::stoi(r.Target.substr(r.Target.find("pageOffset=") + 11));
        const int size = std::stoi(r.Target.substr(r.Target.find("pageSize=") + 9));
        std::vector<const TInvoice*> accepted;
        for (const TInvoice& inv : F->Invoices)
            if (inv.Code == 200)
                accepted.push_back(&inv);
        json list = json::array();
        for (size_t i = size_t(offset) * size_t(size); i < accepted.size() && i < size_t(offset + 1) * size_t(size); ++i) {
            json e = json::object();
            e["ksefNumber"] = accepted[i]->KsefNumber.toStdString();
            e["invoiceNumber"] = "FV/" + std::to_string(i + 1) + "/2026";
            e["issueDate"] = QDate::currentDate().toString(Qt::ISODate).toStdString();
            e["seller"] = json::object({{"nip", Nip.toStdString()}, {"name", "Firma Testowa"}});
            e["netAmount"] = 100.0;
            e["grossAmount"] = 123.0;
            e["vatAmount"] = 23.0;
            e["currency"] = "PLN";
            e["formCode"] = json::object({{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}});
            e["invoiceHash"] = accepted[i]->Hash.toStdString();
            list.push_back(e);
        }
        json page = json::object();
        page["hasMore"] = size_t(offset + 1) * size_t(size) < accepted.size();
        page["isTruncated"] = false;
        page["invoices"] = list;
        return Json(answer, 200, page);
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/invoices/ksef/([^/]+)"))) {
        const TInvoice* inv = findInvoice(F->Invoices, match[1]);
        if (!inv)
            return fail(404, 21404, "Faktura nie istnieje");
        answer.Status = 200;
        answer.ContentType = "application/xml";
        answer.Body = inv->Xml.toStdString();
        return;
    }

    // --- certificates and tokens ---
    if (m == "GET" && p == "/certificates/limits") {
        json l = json::object();
        l["canRequest"] = true;
        l["enrollment"] = json::object({{"limit", 300}, {"remaining", 299}});
        l["certificate"] = json::object({{"limit", 100}, {"remaining", 99}});
        return Json(answer, 200, l);
    }
    if (m == "GET" && p == "/certificates/enrollments/data") {
        json d = json::object();
        d["commonName"] = "Firma Testowa \"Alfa\"";
        d["countryName"] = "PL";
        d["organizationName"] = "Firma Testowa Sp. z o.o.";
        d["organizationIdentifier"] = "VATPL-" + Nip.toStdString();
        return Json(answer, 200, d);
    }
    if (m == "POST" && p == "/certificates/enrollments") {
        const QByteArray csrDer = UnB64(body.value("csr", ""));
        const unsigned char* cp = reinterpret_cast<const unsigned char*>(csrDer.constData());
        X509_REQ* req = d2i_X509_REQ(nullptr, &cp, long(csrDer.size()));
        EVP_PKEY* key = req ? X509_REQ_get0_pubkey(req) : nullptr;
        const bool valid = key && X509_REQ_verify(req, key) == 1;
        X509_REQ_free(req);
        ERR_clear_error();
        if (!valid)
            return fail(400, 25002, "Nieprawidłowy wniosek certyfikacyjny");
        const std::string reference = "CE-" + Random(8);
        F->Enrollments[reference] = {csrDer, body.value("certificateName", ""), body.value("certificateType", ""), 0, {}};
        return Json(answer, 202, json::object({{"referenceNumber", reference}}));
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/certificates/enrollments/([^/]+)"))) {
        auto e = F->Enrollments.find(match[1]);
        if (e == F->Enrollments.end())
            return fail(404, 21404, "Wniosek nie istnieje");
        TState::TEnrollment& en = e->second;
        json s = json::object();
        s["requestDate"] = UtcText(QDateTime::currentDateTimeUtc());
        if (en.Polls++ < EnrollmentPendingPolls) {
            s["status"] = json::object({{"code", 100}, {"description", "Wniosek przyjęty do realizacji"}});
            return Json(answer, 200, s);
        }
        if (en.Serial.empty()) {
            const unsigned char* cp = reinterpret_cast<const unsigned char*>(en.Csr.constData());
            X509_REQ* req = d2i_X509_REQ(nullptr, &cp, long(en.Csr.size()));
            QByteArray serial = RandomBytes(16);
            serial[0] = char(quint8(serial[0]) | 0x80); // a sign byte in the encoding
            X509* cert = MakeCertificate(X509_REQ_get0_pubkey(req), X509_REQ_get_subject_name(req), F->IssuerKey,
                                         X509_get_subject_name(F->Issuer), serial,
                                         en.Type == "Offline" ? "critical,nonRepudiation" : "critical,digitalSignature");
            en.Serial = HexUpper(serial).toStdString();
            F->Issued[en.Serial] = {DerOf(cert), en.Name, en.Type};
            X509_free(cert);
            X509_REQ_free(req);
        }
        s["status"] = json::object({{"code", 200}, {"description", "Certyfikat wydany"}});
        s["certificateSerialNumber"] = en.Serial;
        return Json(answer, 200, s);
    }
    if (m == "POST" && p == "/certificates/retrieve") {
        json list = json::array();
        for (const json& serial : body.value("certificateSerialNumbers", json::array())) {
            auto it = F->Issued.find(serial.get<std::string>());
            if (it == F->Issued.end())
                continue;
            json c = json::object();
            c["certificate"] = B64(it->second.Der);
            c["certificateName"] = it->second.Name;
            c["certificateSerialNumber"] = it->first;
            c["certificateType"] = it->second.Type;
            list.push_back(c);
        }
        return Json(answer, 200, json::object({{"certificates", list}}));
    }
    if (m == "POST" && p == "/certificates/query") {
        json list = json::array();
        for (const auto& [serial, issued] : F->Issued)
            if (issued.Type == body.value("type", ""))
                list.push_back(json::object({{"certificateSerialNumber", serial}, {"name", issued.Name},
                                             {"type", issued.Type}, {"status", "Active"}}));
        return Json(answer, 200, json::object({{"certificates", list}, {"hasMore", false}}));
    }
    if (m == "POST" && std::regex_match(p, match, std::regex("/certificates/([^/]+)/revoke")))
        return NoContent(answer);
    if (m == "POST" && p == "/tokens") {
        const std::string reference = "TK-" + Random(8);
        F->KsefTokens[reference] = "Pending";
        return Json(answer, 202, json::object({{"referenceNumber", reference}, {"token", "ksef-token-" + Random(16)}}));
    }
    if (std::regex_match(p, match, std::regex("/tokens/([^/]+)"))) {
        auto t = F->KsefTokens.find(match[1]);
        if (t == F->KsefTokens.end())
            return fail(404, 21404, "Token nie istnieje");
        if (m == "DELETE") {
            t->second = "Revoked";
            return NoContent(answer);
        }
        return Json(answer, 200, json::object({{"referenceNumber", t->first}, {"status", t->second}}));
    }

    // --- collective identifiers ---
    if (m == "POST" && p == "/collective-identifiers") {
        const json invoices = body.value("invoices", json::array());
        if (invoices.size() < 2)
            return fail(400, 21405, "Identyfikator zbiorczy wymaga co najmniej dwóch faktur");
        const std::string base = Nip.toStdString() + "-IZ" +
                                 QDate::currentDate().toString(QStringLiteral("yyyyMM")).toStdString() + "-" + Random(6);
        const std::string id = base + "-" + KsefCrc8(QString::fromStdString(base)).toStdString();
        for (const json& i : invoices)
            F->Collective[id].push_back(i.value("ksefNumber", ""));
        return Json(answer, 201, json::object({{"collectiveIdentifierNumber", id}}));
    }
    if (m == "POST" && p == "/collective-identifiers/invoices") {
        std::vector<std::pair<std::string, std::string>> all;
        for (const json& id : body.value("collectiveIdentifierNumbers", json::array()))
            for (const std::string& number : F->Collective[id.get<std::string>()])
                all.emplace_back(id.get<std::string>(), number);
        const std::string continuation = r.Header("x-continuation-token");
        const size_t offset = continuation.empty() ? 0 : std::stoul(continuation.substr(3));
        json list = json::array();
        for (size_t i = offset; i < all.size() && i < offset + size_t(PageSize); ++i)
            list.push_back(json::object({{"ksefNumber", all[i].second}, {"collectiveIdentifierNumber", all[i].first},
                                         {"payment", json::object({{"amount", 123.45}, {"currency", "pln"}})}}));
        json page = json::object({{"invoices", list}});
        if (offset + size_t(PageSize) < all.size())
            page["continuationToken"] = "ct-" + std::to_string(offset + size_t(PageSize));
        return Json(answer, 200, page);
    }
    if (m == "GET" && std::regex_match(p, match, std::regex("/collective-identifiers/ksef/([^/]+)"))) {
        json list = json::array();
        for (const auto& [id, numbers] : F->Collective)
            if (std::find(numbers.begin(), numbers.end(), match[1].str()) != numbers.end())
                list.push_back(json::object({{"collectiveIdentifierNumber", id}, {"createdInCurrentContext", true},
                                             {"dateCreated", UtcText(QDateTime::currentDateTimeUtc())}}));
        return Json(answer, 200, json::object({{"collectiveIdentifiers", list}}));
    }
    if (m == "GET" && p == "/limits/context")
        return Json(answer, 200, json::object({{"collectiveIdentifier", json::object({{"maxInvoices", 100}})}}));

    return fail(404, 21404, "Nieznana operacja: " + m + " " + p);
}

TCompany TFakeKsef::SaveCompany(TDbConnection& connection) const
{
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = QStringLiteral("Hurtownia");
    company.Name = QStringLiteral("Hurtownia sp. z o.o.");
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
    if (method == kamToken)
        c.SetToken(KsefToken);
    settings.SaveCredentials(c, user);
}

} // namespace vendaro::test
