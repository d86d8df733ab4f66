/*
 * Two local HTTP servers stand in for the tax gateways, one for JPK file uploads and one for
 * e-Declarations over SOAP. Each checks what the program sends as a receiver would: it decrypts,
 * verifies signatures, validates against the schema and compares sizes and hashes. What it finds
 * is kept in the state object, which the server's threads write and the test reads, so both sides
 * take the same lock. A JPK upload goes through init, one PUT per part, finish and then status
 * queries. Tests can also make the gateways refuse, hold or misname things.
 */
#include "support/FakeGateways.h"

#include "support/XmlSignatureCheck.h"

#include <QCryptographicHash>
#include <QUuid>

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <zip.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vendaro::test {

namespace {

using json = nlohmann::json;

// Key and IV lengths are tested first, because OpenSSL reads 32 and 16 bytes whatever the arrays
// hold. The output gets 32 spare bytes for the extra block the cipher may write. When decrypting,
// the final step removes the padding and fails if it is malformed, as with a wrong key. On failure
// the result is empty and ok is false.
QByteArray AesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool& ok)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    ok = key.size() == 32 && iv.size() == 16
         && EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0) == 1
         && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                             reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) == 1
         && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? n1 + n2 : 0);
    return out;
}

// Whether the document is valid against the schema file; `problem` says why not.
bool ValidAgainst(const QString& schemaFile, const QByteArray& xml, std::string& problem)
{
    const QByteArray path = schemaFile.toUtf8();
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.constData());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!schema) {
        problem = "schemat SIG-2008 nieczytelny";
        return false;
    }
    // Network access is off, so the document cannot make the parser fetch anything.
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "auth.xml", nullptr, XML_PARSE_NONET);
    bool ok = false;
    if (doc) {
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        // Zero means valid. Positive results are validation errors and negative ones internal
        // errors; both count as invalid, and so does a document that cannot be parsed.
        ok = xmlSchemaValidateDoc(valid, doc) == 0;
        xmlSchemaFreeValidCtxt(valid);
        xmlFreeDoc(doc);
    }
    xmlSchemaFree(schema);
    if (!ok)
        problem = "dane autoryzujące niezgodne ze schematem SIG-2008";
    return ok;
}

// libxml2 returns an allocated copy that the caller must free, or null, which becomes an empty
// string here.
std::string Text(xmlNodePtr n)
{
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

std::string Attr(xmlNodePtr n, const char* name)
{
    xmlChar* t = xmlGetProp(n, BAD_CAST name);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

// Visits each element before its children and then goes on to its next sibling. Started at a root
// element it covers the whole document.
void Walk(xmlNodePtr node, const std::function<void(xmlNodePtr)>& visit)
{
    for (xmlNodePtr n = node; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) {
            visit(n);
            Walk(n->children, visit);
        }
}

// libxml2 keeps the prefix apart from the name, so elements match whatever namespace prefix the
// sender chose.
bool Named(xmlNodePtr n, const char* name) { return std::string(reinterpret_cast<const char*>(n->name)) == name; }

// Accepts an archive with exactly one entry and sets ok only when that entry was read in full. The
// archive reads straight from the given bytes without owning them, so they must live until it is
// closed.
QByteArray Unzip(const QByteArray& bytes, bool& ok)
{
    ok = false;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // The source belongs to the archive once opening succeeds and is released by zip_close.
        // After a failed open it is still ours to free.
        if (source)
            zip_source_free(source);
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &st) == 0) {
        zip_file_t* f = zip_fopen_index(archive, 0, 0);
        out.resize(qsizetype(st.size));
        ok = f && zip_fread(f, out.data(), st.size) == zip_int64_t(st.size);
        if (f)
            zip_fclose(f);
    }
    zip_close(archive);
    return out;
}

// The system picks a free port, so tests can run side by side. The port is known before the thread
// starts, and the function returns when the server is running, so a test may connect at once.
// Routes must be registered before this call.
void Serve(httplib::Server& server, std::thread& thread, int& port)
{
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// --- JPK -------------------------------------------------------------------

struct TFakeJpkGateway::TState {
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    QString SigSchema;
    EVP_PKEY* Key = nullptr;
    QByteArray Der;
    // Guards the fields below and the uploads: requests are handled on the server's threads while
    // the test asks for results on its own.
    mutable std::mutex Lock;
    // Held part PUTs: one arrived; the fake ends.
    mutable std::condition_variable HeldChanged;
    // Set by the first held PUT and never cleared, so a test that starts waiting late still sees
    // it.
    bool PartHeld = false;
    bool Ending = false;

    // Length and Md5 are what the init request declared for the encrypted part; Data is what the
    // PUT really brought.
    struct TPart {
        std::string FileName;
        qint64 Length = 0;
        std::string Md5;
        QByteArray Data;
        bool Received = false;
    };
    // Length and Sha256 describe the plain file before packing and encryption. File is filled from
    // the joined parts when the upload is finished.
    struct TUpload {
        QByteArray Key, Iv;
        qint64 Length = 0;
        std::string Sha256;
        std::vector<TPart> Parts;
        // Empty while nothing is wrong. The status query and LastProblem both report it.
        std::string Problem;
        QByteArray File;
        bool Finished = false;
        int StatusCalls = 0;
    };
    std::map<std::string, TUpload> Uploads;
    std::string LastRef;
    int Puts = 0;
    bool Signed = false;
    QString AuthNip;

    // The buffer of 512 bytes is larger than the 256 a 2048-bit key can give. The size goes in as
    // the capacity and comes back as the real length. A failure returns an empty array, which the
    // caller's length check on the key also catches.
    QByteArray RsaDecrypt(const QByteArray& data, bool& ok) const
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Key, nullptr);
        size_t n = 512;
        QByteArray out(512, '\0');
        ok = EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
             && EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                 reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) > 0;
        EVP_PKEY_CTX_free(ctx);
        out.resize(ok ? qsizetype(n) : 0);
        return out;
    }
};

// Makes a new RSA key and a self-signed certificate for it, then registers the routes and starts
// serving. The program under test encrypts its key with this certificate, and the private half
// stays here to decrypt it.
TFakeJpkGateway::TFakeJpkGateway(const QString& sigSchemaFile) : F(std::make_unique<TState>())
{
    F->SigSchema = sigSchemaFile;
    F->Key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // The field counts from zero, so 2 means an X.509 version 3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Starting an hour back keeps the certificate valid if clocks differ slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test JPK gateway"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, F->Key);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(cert, F->Key, EVP_sha256());
    // The first call just measures the encoding. The second writes it and moves the pointer
    // forward, which is why it gets a copy and not the array's own pointer.
    const int len = i2d_X509(cert, nullptr);
    F->Der.resize(len);
    auto* p = reinterpret_cast<unsigned char*>(F->Der.data());
    i2d_X509(cert, &p);
    X509_free(cert);

    F->Server.Post("/InitUploadSigned", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(F->Lock);
        auto refuse = [&](const std::string& message) {
            res.status = 400;
            res.set_content(json({{"Code", 400}, {"Message", message}}).dump(), "application/json");
        };
        xmlDocPtr doc = xmlReadMemory(req.body.data(), int(req.body.size()), "init.xml", nullptr, XML_PARSE_NONET);
        if (!doc)
            return refuse("InitUpload nieczytelny");
        TState::TUpload upload;
        std::string authData;
        Walk(xmlDocGetRootElement(doc), [&](xmlNodePtr n) {
            if (Named(n, "EncryptionKey")) {
                bool ok = false;
                upload.Key = F->RsaDecrypt(QByteArray::fromBase64(QByteArray::fromStdString(Text(n))), ok);
            } else if (Named(n, "IV")) {
                upload.Iv = QByteArray::fromBase64(QByteArray::fromStdString(Text(n)));
            } else if (Named(n, "ContentLength") && n->parent && Named(n->parent, "Document")) {
                // ContentLength and HashValue occur both for the document and for each part. The
                // parent's name tells them apart; the parts' own values are read under
                // FileSignature below.
                upload.Length = std::stoll(Text(n));
            } else if (Named(n, "HashValue") && n->parent && Named(n->parent, "Document")) {
                upload.Sha256 = Text(n);
            } else if (Named(n, "FileSignature")) {
                TState::TPart part;
                for (xmlNodePtr c = n->children; c; c = c->next) {
                    if (c->type != XML_ELEMENT_NODE)
                        continue;
                    if (Named(c, "FileName"))
                        part.FileName = Text(c);
                    else if (Named(c, "ContentLength"))
                        part.Length = std::stoll(Text(c));
                    else if (Named(c, "HashValue"))
                        part.Md5 = Text(c);
                }
                upload.Parts.push_back(part);
            } else if (Named(n, "AuthData")) {
                authData = Text(n);
            }
        });
        xmlFreeDoc(doc);
        if (upload.Key.size() != 32)
            return refuse("klucz nie dał się odszyfrować");
        // Whether the request is signed is decided by the XML signature namespace occurring
        // anywhere in its raw text.
        F->Signed = req.body.find("http://www.w3.org/2000/09/xmldsig#") != std::string::npos;
        std::string problem;
        if (F->Signed) {
            if (!VerifyXmlSignature(req.body, problem))
                return refuse("podpis: " + problem);
        } else {
            bool ok = false;
            // Without a signature the sender proves who they are by the authorising data,
            // encrypted with the same key and IV as the parts. It has to decrypt and fit the
            // schema.
            const QByteArray plain = AesCbc(false, upload.Key, upload.Iv, QByteArray::fromBase64(QByteArray::fromStdString(authData)), ok);
            if (!ok)
                return refuse("AuthData nie dały się odszyfrować");
            if (!ValidAgainst(F->SigSchema, plain, problem))
                return refuse(problem);
            // The opening tag is 10 characters long and the number has 10 digits, hence at + 10
            // and a length of 10. The search is for this exact prefix; with another one the number
            // stays empty.
            const int at = plain.indexOf("<podp:NIP>");
            F->AuthNip = at < 0 ? QString() : QString::fromUtf8(plain.mid(at + 10, 10));
        }
        const std::string ref = QUuid::createUuid().toString(QUuid::Id128).toStdString();
        json list = json::array();
        // A test can announce more or fewer addresses than there are parts. With 2 parts and a
        // delta of 1 the third address carries a foreign file name; UnknownPartName puts that name
        // on the first address instead.
        const int count = int(upload.Parts.size()) + AddressCountDelta;
        for (int i = 0; i < count; ++i) {
            const std::string file = i < int(upload.Parts.size()) && !(UnknownPartName && i == 0)
                                         ? upload.Parts[size_t(i)].FileName : "obcy.zip.009.aes";
            // Blob names are the reference, a dash and the part number from 1. The reference is 32
            // hex digits without dashes, so the PUT route can split the name again.
            const std::string blob = ref + "-" + std::to_string(i + 1);
            list.push_back({{"BlobName", blob}, {"FileName", file},
                            {"Url", "http://127.0.0.1:" + std::to_string(F->Port) + "/blob/" + blob},
                            {"Method", "PUT"},
                            {"HeaderList", json::array({{{"Key", "x-ms-blob-type"}, {"Value", "BlockBlob"}},
                                                        {{"Key", "Content-Type"}, {"Value", "application/octet-stream"}}})}});
        }
        F->Uploads[ref] = upload;
        F->LastRef = ref;
        res.set_content(json({{"ReferenceNumber", ref}, {"TimeoutInSec", 900}, {"RequestToUploadFileList", list}}).dump(),
                        "application/json");
    });
    F->Server.Put(R"(/blob/([0-9a-f]+)-(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        // A unique_lock, because waiting on the condition below has to release it; otherwise the
        // held request would block the test's own calls.
        std::unique_lock guard(F->Lock);
        // Counted before any check, so held and refused PUTs are included and a test can see
        // repeated attempts.
        ++F->Puts;
        if (HoldParts) {
            F->PartHeld = true;
            F->HeldChanged.notify_all();
            // The request hangs until the gateway is destroyed and is then answered with 503. This
            // lets a test act while an upload is under way.
            F->HeldChanged.wait(guard, [this] { return F->Ending; });
            res.status = 503;
            return;
        }
        auto it = F->Uploads.find(req.matches[1]);
        // Part 1 is index 0. Part 0 wraps round to the largest size_t and so fails the range check
        // that follows.
        const size_t index = size_t(std::stoi(req.matches[2])) - 1;
        // A PartStatus of 300 or more is returned as the scripted refusal and stores nothing.
        // Other faults give 400, and an accepted part is answered with PartStatus itself.
        if (PartStatus >= 300 || it == F->Uploads.end() || index >= it->second.Parts.size()
            || req.get_header_value("x-ms-blob-type") != "BlockBlob") {
            res.status = PartStatus >= 300 ? PartStatus : 400;
            return;
        }
        it->second.Parts[index].Data = QByteArray::fromStdString(req.body);
        it->second.Parts[index].Received = true;
        res.status = PartStatus;
    });
    F->Server.Post("/FinishUpload", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(F->Lock);
        // Exceptions are turned off, so malformed JSON gives a value that is no object. The
        // reference then stays empty, matches no upload and ends in the 400 below.
        const json body = json::parse(req.body, nullptr, false);
        const std::string ref = body.is_object() && body.contains("ReferenceNumber") ? body["ReferenceNumber"].get<std::string>() : "";
        auto it = F->Uploads.find(ref);
        if (it == F->Uploads.end() || !body.contains("AzureBlobNameList")
            || body["AzureBlobNameList"].size() != it->second.Parts.size()) {
            res.status = 400;
            res.set_content(json({{"Message", "FinishUpload niepoprawny"}}).dump(), "application/json");
            return;
        }
        TState::TUpload& u = it->second;
        QByteArray zip;
        for (const TState::TPart& p : u.Parts) {
            const std::string md5 = QCryptographicHash::hash(p.Data, QCryptographicHash::Md5).toBase64().toStdString();
            bool ok = false;
            // Each part is decrypted on its own with the same key and IV, since each was encrypted
            // and padded separately. Joining the encrypted parts first would break the padding.
            const QByteArray plain = AesCbc(false, u.Key, u.Iv, p.Data, ok);
            // The MD5 and the length are compared with the encrypted bytes, as sent. The first bad
            // part ends the loop and is named in the problem.
            if (!p.Received || md5 != p.Md5 || p.Data.size() != p.Length || !ok) {
                u.Problem = "część " + p.FileName + " niezgodna";
                break;
            }
            zip += plain;
        }
        if (u.Problem.empty()) {
            bool ok = false;
            // The joined plain parts form one zip archive. Its single entry must have the size and
            // SHA-256 that the init request declared for the document.
            u.File = Unzip(zip, ok);
            if (!ok || u.File.size() != u.Length
                || QCryptographicHash::hash(u.File, QCryptographicHash::Sha256).toBase64().toStdString() != u.Sha256)
                u.Problem = "plik niezgodny z InitUpload";
        }
        // The call succeeds even when the content is wrong. As with processing that runs later,
        // the client learns of the problem from the status query.
        u.Finished = true;
        res.set_content("{}", "application/json");
    });
    F->Server.Get(R"(/Status/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(F->Lock);
        auto it = F->Uploads.find(req.matches[1]);
        if (it == F->Uploads.end()) {
            res.status = 404;
            res.set_content(json({{"Message", "Nieznany numer referencyjny"}}).dump(), "application/json");
            return;
        }
        TState::TUpload& u = it->second;
        json answer;
        // A known reference gets an HTTP 200 and the outcome is in Code: 400 before the upload is
        // finished, 409 with the problem found, otherwise 120 on the first query and 200 with the
        // receipt from the second on. A client therefore has to ask at least twice.
        if (!u.Finished)
            answer = {{"Code", 400}, {"Description", "Sesja wygasła - nie zakończono wysyłki plików"},
                      {"Timestamp", "2026-12-18T10:00:00"}};
        else if (!u.Problem.empty())
            answer = {{"Code", 409}, {"Description", u.Problem}, {"Details", ""}, {"Timestamp", "2026-12-18T10:00:00"}};
        else if (u.StatusCalls++ == 0)
            answer = {{"Code", 120}, {"Timestamp", "2026-12-18T10:00:00"}};
        else
            answer = {{"Code", 200}, {"Description", "Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO"},
                      {"Upo", "<Potwierdzenie><NumerReferencyjny>" + it->first + "</NumerReferencyjny></Potwierdzenie>"},
                      {"Timestamp", "2026-12-18T10:01:00"}};
        res.set_content(answer.dump(), "application/json");
    });
    Serve(F->Server, F->Thread, F->Port);
}

TFakeJpkGateway::~TFakeJpkGateway()
{
    {
        // The flag is set under the lock; otherwise a handler that has just tested it could miss
        // the notification and sleep on. The block then ends, so that the woken handler can take
        // the lock.
        std::lock_guard guard(F->Lock);
        F->Ending = true;
    }
    // Held requests must be released before the join, because the server's thread ends after its
    // handlers have returned.
    F->HeldChanged.notify_all();
    F->Server.stop();
    if (F->Thread.joinable())
        F->Thread.join();
    // The handlers decrypt with this key, so it is freed after the server's thread has ended.
    EVP_PKEY_free(F->Key);
}

QString TFakeJpkGateway::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(F->Port); }
QByteArray TFakeJpkGateway::CertificateDer() const { return F->Der; }

// An empty result means the last upload was finished and matched. No upload at all and an
// unfinished one have texts of their own, so neither can be taken for success.
QString TFakeJpkGateway::LastProblem() const
{
    std::lock_guard guard(F->Lock);
    auto it = F->Uploads.find(F->LastRef);
    if (it == F->Uploads.end())
        return QStringLiteral("brak wysyłki");
    if (!it->second.Finished)
        return QStringLiteral("wysyłka niezakończona");
    return QString::fromStdString(it->second.Problem);
}

QByteArray TFakeJpkGateway::LastFile() const
{
    std::lock_guard guard(F->Lock);
    auto it = F->Uploads.find(F->LastRef);
    return it == F->Uploads.end() ? QByteArray() : it->second.File;
}

bool TFakeJpkGateway::LastSigned() const
{
    std::lock_guard guard(F->Lock);
    return F->Signed;
}

QString TFakeJpkGateway::LastAuthNip() const
{
    std::lock_guard guard(F->Lock);
    return F->AuthNip;
}

int TFakeJpkGateway::PutCount() const
{
    std::lock_guard guard(F->Lock);
    return F->Puts;
}

QString TFakeJpkGateway::LastReference() const
{
    std::lock_guard guard(F->Lock);
    return QString::fromStdString(F->LastRef);
}

// Returns true at once if a part was held before the call, and false if none arrives within a
// minute.
bool TFakeJpkGateway::WaitForHeldPart() const
{
    std::unique_lock guard(F->Lock);
    return F->HeldChanged.wait_for(guard, std::chrono::minutes(1), [this] { return F->PartHeld; });
}

// --- e-Declarations -------------------------------------------------------

struct TFakeEDeclarationGateway::TState {
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    QString SigSchema;
    mutable std::mutex Lock;
    // Zero means that no answer is scripted.
    int ScriptStatus = 0;
    std::string ScriptBody;
    QString Operation, Problem, SoapAction;
    QByteArray Document;
    // References handed out so far. A receipt query looks up whether its reference is among them.
    std::map<std::string, int> Sent;
};

namespace {

// The content is inserted as raw XML, so a caller that wants markup delivered as text must escape
// it first.
std::string SoapAnswer(const std::string& operation, const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soapenv:Body><" + operation + "Response xmlns=\"https://bramka.e-deklaracje.mf.gov.pl/xsd\">" + content +
           "</" + operation + "Response></soapenv:Body></soapenv:Envelope>";
}

} // namespace

TFakeEDeclarationGateway::TFakeEDeclarationGateway(const QString& sigSchemaFile) : F(std::make_unique<TState>())
{
    F->SigSchema = sigSchemaFile;
    F->Server.Post("/uslugi/dokumenty", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(F->Lock);
        // Recorded before anything is checked, so the test can inspect the header of refused
        // requests too.
        F->SoapAction = QString::fromStdString(req.get_header_value("SOAPAction"));
        xmlDocPtr doc = xmlReadMemory(req.body.data(), int(req.body.size()), "soap.xml", nullptr, XML_PARSE_NONET);
        std::string operation, document, refId;
        if (doc) {
            Walk(xmlDocGetRootElement(doc), [&](xmlNodePtr n) {
                const std::string name = reinterpret_cast<const char*>(n->name);
                // The unsigned request's element ends in "Request", but its answer is named after
                // the bare operation. Cutting the ending here gives "sendUnsignDocumentResponse"
                // later.
                if (name == "sendDocument" || name == "sendUnsignDocumentRequest" || name == "requestUPO")
                    operation = name == "sendUnsignDocumentRequest" ? "sendUnsignDocument" : name;
                else if (name == "document")
                    document = Text(n);
                else if (name == "refId")
                    refId = Text(n);
            });
            xmlFreeDoc(doc);
        }
        F->Operation = QString::fromStdString(operation);
        F->Document = QByteArray::fromBase64(QByteArray::fromStdString(document));
        // Each request starts clean, so LastProblem speaks of the latest one alone.
        F->Problem.clear();
        std::string problem;
        if (operation == "sendDocument") {
            if (!VerifyXmlSignature(F->Document.toStdString(), problem))
                F->Problem = QString::fromStdString(problem);
        } else if (operation == "sendUnsignDocument") {
            xmlDocPtr d = xmlReadMemory(F->Document.constData(), int(F->Document.size()), "d.xml", nullptr, XML_PARSE_NONET);
            // Ends as the last child element of the root, skipping text and comments. The
            // authorising data must stand exactly there.
            xmlNodePtr last = nullptr;
            if (d)
                for (xmlNodePtr c = xmlDocGetRootElement(d)->children; c; c = c->next)
                    if (c->type == XML_ELEMENT_NODE)
                        last = c;
            if (!last || !Named(last, "DaneAutoryzujace")) {
                F->Problem = QStringLiteral("DaneAutoryzujace nie są ostatnim elementem");
            } else {
                // The schema describes the authorising data as a document of its own, so the
                // element is copied with its whole subtree into a new one and written out for
                // validation.
                xmlDocPtr auth = xmlNewDoc(BAD_CAST "1.0");
                xmlDocSetRootElement(auth, xmlDocCopyNode(last, auth, 1));
                xmlChar* mem = nullptr;
                int size = 0;
                xmlDocDumpMemory(auth, &mem, &size);
                if (!ValidAgainst(F->SigSchema, QByteArray(reinterpret_cast<const char*>(mem), size), problem))
                    F->Problem = QString::fromStdString(problem);
                xmlFree(mem);
                xmlFreeDoc(auth);
            }
            if (d)
                xmlFreeDoc(d);
        }
        // A scripted answer is used once and the next request is handled normally again. It comes
        // after the checks, so the recorded operation, document and problem are still those of
        // this request, but no reference is handed out.
        if (F->ScriptStatus) {
            res.status = F->ScriptStatus;
            res.set_content(F->ScriptBody, "text/xml");
            F->ScriptStatus = 0;
            return;
        }
        // The receipt is escaped and has line breaks around it, so the client must read it as text
        // and trim it before parsing. An unknown reference gets status 300 and an empty receipt.
        if (operation == "requestUPO") {
            auto it = F->Sent.find(refId);
            const bool known = it != F->Sent.end();
            res.set_content(SoapAnswer("requestUPO", known ? "<upo>\n  &lt;Potwierdzenie&gt;&lt;NumerReferencyjny&gt;" + refId +
                                                                 "&lt;/NumerReferencyjny&gt;&lt;/Potwierdzenie&gt;\n</upo><status>200</status><statusOpis></statusOpis>"
                                                           : "<upo></upo><status>300</status><statusOpis></statusOpis>"),
                            "text/xml");
            return;
        }
        // The refusal also comes with HTTP 200. The client has to read status 408 and the empty
        // reference from the body.
        if (!F->Problem.isEmpty()) {
            res.set_content(SoapAnswer(operation, "<refId></refId><status>408</status><statusOpis>Dokument zawiera błędy uniemożliwiające jego przetworzenie</statusOpis>"), "text/xml");
            return;
        }
        const std::string ref = QUuid::createUuid().toString(QUuid::Id128).toStdString();
        F->Sent[ref] = 200;
        // Acceptance is answered with status 300 as well, so what tells the client that the
        // document was taken is the reference it is given.
        res.set_content(SoapAnswer(operation, "<refId>" + ref + "</refId><status>300</status><statusOpis>Brak dokumentu</statusOpis>"), "text/xml");
    });
    Serve(F->Server, F->Thread, F->Port);
}

// The thread must end before the state is destroyed, since its handler works on that state.
TFakeEDeclarationGateway::~TFakeEDeclarationGateway()
{
    F->Server.stop();
    if (F->Thread.joinable())
        F->Thread.join();
}

QString TFakeEDeclarationGateway::Url() const { return QStringLiteral("http://127.0.0.1:%1/uslugi/dokumenty").arg(F->Port); }

// Sets the answer for the next request only. A later call replaces one not yet used, and a status
// of 0 withdraws it.
void TFakeEDeclarationGateway::Answer(int httpStatus, const std::string& body)
{
    std::lock_guard guard(F->Lock);
    F->ScriptStatus = httpStatus;
    F->ScriptBody = body;
}

// These return copies made under the lock, because the next request may overwrite the fields from
// the server's thread.
QString TFakeEDeclarationGateway::LastOperation() const { std::lock_guard guard(F->Lock); return F->Operation; }
QString TFakeEDeclarationGateway::LastProblem() const { std::lock_guard guard(F->Lock); return F->Problem; }
QByteArray TFakeEDeclarationGateway::LastDocument() const { std::lock_guard guard(F->Lock); return F->Document; }
QString TFakeEDeclarationGateway::LastSoapAction() const { std::lock_guard guard(F->Lock); return F->SoapAction; }

} // namespace vendaro::test
