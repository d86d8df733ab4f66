// The answer to one request of the fake KSeF: what every endpoint reads
// first, the order in which the groups of endpoints are asked, and the
// answers they share; and the small helpers of all its parts (encodings,
// digests, certificates, times, JSON answers, and the decryption and
// unpacking of what clients send).
#include "support/FakeKsefHandler.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <zip.h>

namespace vendaro::test {

namespace fakeksef {

std::string B64(const QByteArray& data)
{
    return data.toBase64().toStdString();
}

// Characters outside the alphabet are skipped by Qt's default decoding and raise no error. Bad
// input shows up later, as a failed decryption, a wrong size or a wrong digest.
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

// Two digits a byte, with leading zeros kept: the bytes 0x0A 0xFF give "0AFF".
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

// With a null pointer i2d_X509 allocates the buffer itself, which must go back through
// OPENSSL_free once its bytes are copied. The certificate stays the caller's.
QByteArray DerOf(X509* cert)
{
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    QByteArray out(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    return out;
}

// Builds a certificate signed by issuerKey; the caller must free it with X509_free. Names and keys
// passed in remain the caller's. A null keyUsage makes a certificate without that extension.
X509* MakeCertificate(EVP_PKEY* subjectKey, X509_NAME* subject, EVP_PKEY* issuerKey, X509_NAME* issuer,
                      const QByteArray& serial, const char* keyUsage)
{
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    // The bytes are read as an unsigned big-endian number, so a set top bit does not make the
    // serial negative.
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.constData()), int(serial.size()), nullptr);
    ASN1_INTEGER* s = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_set_serialNumber(cert, s);
    ASN1_INTEGER_free(s);
    BN_free(bn);
    X509_set_subject_name(cert, subject);
    X509_set_issuer_name(cert, issuer);
    X509_set_pubkey(cert, subjectKey);
    // Starts an hour in the past, so the certificate is already valid when it is issued, even for
    // a clock slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    if (keyUsage) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, nullptr, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, keyUsage);
        // X509_add_ext stores a copy, so the extension is freed here. The -1 appends it.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Must come last: the signature covers the fields and extensions set above, and a later change
    // would make it invalid.
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

// The caller must free the result with X509_NAME_free. Entries are appended in the order country,
// organization, common name, and that order is part of the name when names are compared. A null o
// leaves the organization out.
X509_NAME* NameOf(const char* cn, const char* o)
{
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    if (o)
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(o), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return name;
}

// Converts before formatting, so the text ends in Z: 14:05:09.120 at +02:00 becomes 12:05:09.120Z.
std::string UtcText(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// The argument counts bytes, not characters: Random(5) gives 10 hex digits and Random(1) gives 2.
std::string Random(int bytes)
{
    return HexUpper(RandomBytes(bytes)).toStdString();
}

// Wraps the one error in a list inside "exception". Without details the field is an empty array
// and is not left out.
json ErrorBody(int code, const std::string& description, const std::vector<std::string>& details)
{
    json detail = json::object();
    detail["exceptionCode"] = code;
    detail["exceptionDescription"] = description;
    detail["details"] = details;
    json body = json::object();
    body["exception"] = json::object({{"exceptionDetailList", json::array({detail})}});
    return body;
}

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

// Returns what follows the seven characters of "Bearer ", compared with case. A missing header or
// another scheme gives an empty string, which matches none of the tokens the handlers issue.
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

// Asks for the buffer size first and decrypts second. With a 2048-bit key the first call sets n to
// 256, and the second lowers it to the real length, 32 for an AES-256 key, to which the result is
// cut. The result means something only when ok is true.
QByteArray RsaOaepDecrypt(EVP_PKEY* key, const QByteArray& data, bool& ok)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t n = 0;
    // Both the OAEP digest and the MGF1 digest are SHA-256; a client that uses another one for
    // either gets a failed decryption.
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

// Decrypts AES-256-CBC and removes the padding. It sets ok itself, so the value passed in does not
// matter, and on failure the bytes returned may be partial.
QByteArray AesDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool& ok)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // One block more than the input, the room EVP_DecryptUpdate may need for its output.
    QByteArray out(data.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The sizes are tested first because OpenSSL reads 32 and 16 bytes through bare pointers and
    // is not told how long the arrays are.
    ok = key.size() == 32 && iv.size() == 16 &&
         EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(iv.constData())) &&
         EVP_DecryptUpdate(ctx, o, &n1, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) &&
         EVP_DecryptFinal_ex(ctx, o + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    ERR_clear_error();
    // The last block is held back until its padding is checked: 48 encrypted bytes holding 35
    // plain ones give n1 = 32 and n2 = 3.
    out.truncate(n1 + n2);
    return out;
}

// Tests only that the text parses as XML; no schema is applied, so a well-formed document that is
// no invoice passes. NONET keeps the parser from fetching anything over the network.
bool WellFormedXml(const QByteArray& xml)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "faktura.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

// Reads the archive into pairs of name and content, in archive order. ok tells whether the archive
// could be opened, so an empty archive that opens gives true and no entries.
std::vector<std::pair<std::string, QByteArray>> ZipEntries(const QByteArray& zipBytes, bool& ok)
{
    std::vector<std::pair<std::string, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from zipBytes, which must
    // live until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    ok = archive != nullptr;
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // the archive, and zip_close releases it.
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
        // The name belongs to the archive, so it is copied into a std::string before zip_close.
        entries.emplace_back(st.name, data);
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

} // namespace fakeksef

using namespace fakeksef;

TFakeKsefHandler::TFakeKsefHandler(const TFakeKsef& server, TFakeKsef::TState& state,
                                   const TFakeKsef::TRequest& request, TFakeKsef::TAnswer& answer)
    : K(server), S(state), R(request), A(answer)
{
    // The token is read before Access, which depends on it. Access is fixed for the whole request,
    // even if a handler changes the set.
    Token = Bearer(R);
    Access = S.AccessTokens.count(Token) > 0;
    // Parsing without exceptions: a malformed body becomes a discarded value and an empty one
    // null, and the handlers decide what to do with them.
    Body = R.Body.empty() ? json() : json::parse(R.Body, nullptr, false);
}

void TFakeKsefHandler::Answer()
{
    // Part uploads: addresses of their own, no token.
    if (Upload())
        return;
    // Neither LastFailure nor an error body is set here, unlike for an unknown operation under
    // /v2.
    if (R.Path.rfind("/v2/", 0) != 0) {
        A.Status = 404;
        return;
    }
    // Drops three characters and keeps the second slash: "/v2/auth/challenge" becomes
    // "/auth/challenge", the form the handlers compare with.
    P = R.Path.substr(3);
    // Asked before the check of Access, since a client has no access token while it signs in.
    // These handlers check the tokens they need themselves.
    if (Authentication() || AuthTokens())
        return;
    if (!Access) {
        Unauthorized();
        return;
    }
    // The first handler that returns true ends the chain, so one request is answered once. A
    // handler that answers must return true, or a later one or the final 404 would overwrite its
    // answer.
    if (Sessions() || SessionResults() || Invoices() || Certificates() || KsefTokens() || CollectiveIdentifiers())
        return;
    Fail(404, 21404, "Nieznana operacja: " + R.Method + " " + P);
}

// Also leaves the text in LastFailure, where it stays after the answer is sent. Unauthorized does
// not do this.
bool TFakeKsefHandler::Fail(int status, int code, const std::string& text)
{
    S.LastFailure = QString::fromStdString(text);
    Json(A, status, ErrorBody(code, text));
    return true;
}

bool TFakeKsefHandler::Unauthorized()
{
    A.Status = 401;
    A.Body.clear();
    return true;
}

bool TFakeKsefHandler::Reply(int status, const json& body)
{
    Json(A, status, body);
    return true;
}

bool TFakeKsefHandler::Empty()
{
    NoContent(A);
    return true;
}

} // namespace vendaro::test
