/*
 * Fetches a signed catalogue of XSD schemas over HTTP, downloads the schema files the store lacks
 * and saves them with their validity periods. StartUpdate reads the stored keys on the updater's
 * thread; a pool task then runs Download, which checks the signature before it parses the
 * catalogue and fetches files one by one. The outcome returns through TState as a queued call to
 * Finish, which runs Apply in a transaction and then the callback. Cancel cuts that link, so a
 * task still running ends with nowhere to report.
 */
#include "core/schemas/XmlSchemaUpdater.h"
#include "base/Format.h"
#include "core/CurlLimits.h"
#include "core/OutsideInput.h"
#include "core/net/HttpFailure.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "platform/db/DbTransaction.h"

#include <QObject>
#include <QHash>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>

namespace vendaro {

namespace {

using json = nlohmann::ordered_json;

constexpr int kCatalogFormat = 1;
// Longest accepted values, in QString characters after trimming. A longer text gets its catalogue
// entry refused; it is not cut.
constexpr int kMaxStructure = 50;
constexpr int kMaxCode = 100;
constexpr int kMaxNamespace = 500;

const QString kBadSignature =
    QStringLiteral("Katalog schematów z serwera ma nieprawidłowy podpis - aktualizacja pominięta.");
const QString kCancelled = QStringLiteral("Aktualizacja schematów XSD przerwana.");

// The conversion throws for a value that is not a string, so callers test is_string first.
QString Text(const json& value) { return QString::fromStdString(value.get<std::string>()); }

// An optional text member: absent or null give an empty text; any other kind
// is refused.
bool OptionalText(const json& entry, const char* name, QString& value)
{
    value.clear();
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    // A text of blanks alone becomes empty here, which OptionalDate then reads as an open end.
    value = Text(*it).trimmed();
    return true;
}

// True with a null date means an open end (absent, null or blank); false means a wrong kind or a
// bad date. The caller must test the return value, since the date is not valid in either case.
bool OptionalDate(const json& entry, const char* name, QDate& value)
{
    value = QDate();
    QString text;
    if (!OptionalText(entry, name, text))
        return false;
    if (text.isEmpty())
        return true;
    // The pattern fixes the form and the parse below checks the calendar: "2026-2-1" stops here,
    // while "2026-02-30" passes and fails as an invalid date.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!iso.match(text).hasMatch())
        return false;
    value = QDate::fromString(text, Qt::ISODate);
    return value.isValid();
}

// A digest of 32 bytes takes 11 groups of 4 Base64 characters, so 44 with its padding. The length
// test pins that one spelling, because digests are later compared as text.
bool IsSha256Base64(const QString& text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32 && text.size() == 44;
}

// These deleters let unique_ptr free the OpenSSL objects on early returns too.
struct TPKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TMdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct TBioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

// Gives an empty pointer with a reason in `error` when the key is unusable, and leaves `error`
// untouched on success. StartUpdate relies on this: it calls the function for the message and
// drops the key.
std::unique_ptr<EVP_PKEY, TPKeyFree> ReadPublicKey(const QByteArray& bytes, QString& error)
{
    std::unique_ptr<EVP_PKEY, TPKeyFree> key;
    if (bytes.trimmed().isEmpty()) {
        error = QStringLiteral(
            "Brak klucza publicznego do sprawdzania podpisu katalogu schematów - aktualizacja pominięta.");
        return key;
    }
    if (bytes.contains("-----BEGIN")) {
        // The BIO reads directly from `bytes` without a copy, so the array has to outlive it.
        std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
        if (bio)
            key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    } else {
        // d2i_PUBKEY moves the pointer it is given past the data it read, hence the separate
        // variable.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        key.reset(d2i_PUBKEY(nullptr, &p, long(bytes.size())));
    }
    // A failed parse leaves entries in this thread's OpenSSL error queue; they would otherwise
    // show up in a later, unrelated OpenSSL call.
    ERR_clear_error();
    if (!key) {
        error = QStringLiteral("Nie można odczytać klucza publicznego do sprawdzania podpisu katalogu schematów.");
        return key;
    }
    char group[64] = {};
    size_t length = 0;
    // prime256v1 is OpenSSL's name for P-256. An RSA key or an EC key on another curve, such as
    // secp384r1, is refused here, so the message names the key and not the signature.
    if (!EVP_PKEY_is_a(key.get(), "EC")
        || EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1
        || std::string(group, length) != "prime256v1") {
        ERR_clear_error();
        error = QStringLiteral("Klucz publiczny do sprawdzania podpisu katalogu schematów nie jest kluczem ECDSA P-256.");
        key.reset();
    }
    return key;
}

// QUrl::host returns an IPv6 address without its brackets, so "[::1]" in an address arrives here
// as "::1".
bool IsLoopbackHost(const QString& host)
{
    return host == u"127.0.0.1" || host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host == u"::1";
}

// The code becomes a path segment in CatalogPath. The characters allowed here are a subset of
// those in IsValidPath, with no slash or dot, so a code cannot change the shape of the path.
bool IsValidProductCode(const QString& code)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_\\-]{1,50}$"));
    return re.match(code).hasMatch();
}

// Called from the server's constructor, so libcurl is set up before Get can create a handle on a
// pool thread.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on the stack of Get for one transfer; Cancelled borrows the caller's function and is valid
// for that call.
struct TTransfer {
    TCurlCappedBody Body;
    const std::function<bool()>* Cancelled = nullptr;
    bool WasCancelled = false;
};

// A non-zero return makes libcurl abort the transfer with an error code. WasCancelled lets Get
// tell this apart from a network failure.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TTransfer*>(user);
    if (t->Cancelled && *t->Cancelled && (*t->Cancelled)()) {
        t->WasCancelled = true;
        return 1;
    }
    return 0;
}

struct TCurlFree {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};

} // namespace

// --- catalogue ---

TXmlSchemaCatalog ParseXmlSchemaCatalog(const QByteArray& bytes, const QString& product, QStringList& errors)
{
    const json root = ParseOutsideJson(bytes);
    // Faults in the head of the catalogue (JSON, format, product, list) throw and end the reading.
    // Inside the loop a fault costs just the entry that has it.
    if (root.is_discarded() || !root.is_object())
        throw EXmlSchemaError(QStringLiteral("Katalog schematów z serwera nie jest poprawnym plikiem JSON."));
    TXmlSchemaCatalog catalog;
    const auto format = root.find("format");
    if (format == root.end() || !format->is_number_integer() || format->get<int>() != kCatalogFormat)
        throw EXmlSchemaError(QStringLiteral("Katalog schematów z serwera ma nieobsługiwany format."));
    catalog.Format = kCatalogFormat;
    const auto productIt = root.find("produkt");
    if (productIt == root.end() || !productIt->is_string())
        throw EXmlSchemaError(QStringLiteral("Katalog schematów z serwera nie podaje programu."));
    catalog.Product = Text(*productIt);
    if (catalog.Product.compare(product, Qt::CaseInsensitive) != 0)
        throw EXmlSchemaError(
            Format("Katalog schematów z serwera jest przeznaczony dla innego programu (%s).", catalog.Product));
    const auto list = root.find("schematy");
    if (list == root.end() || !list->is_array())
        throw EXmlSchemaError(QStringLiteral("Katalog schematów z serwera nie zawiera listy schematów."));

    // Duplicates are judged by file name and digest together, so two versions of one file name
    // with different digests both stay.
    QSet<QString> seen;
    int index = 0;
    for (const json& item : *list) {
        // Counted before the checks, so messages give the 1-based position in the list with
        // refused entries included.
        ++index;
        auto refuse = [&](const QString& reason) {
            errors << Format("Pozycja %d katalogu schematów jest niepoprawna: %s.", index, reason);
        };
        if (!item.is_object()) {
            refuse(QStringLiteral("to nie jest obiekt"));
            continue;
        }
        TXmlSchemaCatalogEntry e;
        if (!OptionalText(item, "plik", e.FileName) || !IsValidXmlSchemaFileName(e.FileName)) {
            refuse(QStringLiteral("brak nazwy pliku lub nazwa niedozwolona"));
            continue;
        }
        if (!OptionalText(item, "struktura", e.Structure) || !OptionalText(item, "kod", e.Code)
            || !OptionalText(item, "przestrzen_nazw", e.Namespace) || e.Structure.size() > kMaxStructure
            || e.Code.size() > kMaxCode || e.Namespace.size() > kMaxNamespace) {
            refuse(Format("opis pliku %s jest nieprawidłowy", e.FileName));
            continue;
        }
        // The order is tested when both ends are given. A one-day period, with equal dates, is
        // accepted; 2026-02-01 to 2026-01-31 is refused.
        if (!OptionalDate(item, "obowiazuje_od", e.ValidFrom) || !OptionalDate(item, "obowiazuje_do", e.ValidTo)
            || (e.ValidFrom.isValid() && e.ValidTo.isValid() && e.ValidTo < e.ValidFrom)) {
            refuse(Format("okres obowiązywania pliku %s jest nieprawidłowy", e.FileName));
            continue;
        }
        if (!OptionalText(item, "sha256", e.Sha256) || !IsSha256Base64(e.Sha256)) {
            refuse(Format("skrót SHA-256 pliku %s jest nieprawidłowy", e.FileName));
            continue;
        }
        // An absent path reads as empty and fails IsValidPath, so this member is in effect
        // required, as are the file name and the digest.
        if (!OptionalText(item, "sciezka", e.Path) || !TXmlSchemaHttpServer::IsValidPath(e.Path)) {
            refuse(Format("ścieżka pobierania pliku %s jest nieprawidłowa", e.FileName));
            continue;
        }
        const QString key = TXmlSchemaUpdater::SchemaKey(e.FileName, e.Sha256);
        if (seen.contains(key)) {
            refuse(Format("plik %s występuje w katalogu dwa razy", e.FileName));
            continue;
        }
        // Recorded after the checks, so a refused entry does not block a later correct one with
        // the same key.
        seen.insert(key);
        catalog.Entries << e;
    }
    return catalog;
}

// False with an empty `error` means that the signature is absent, malformed or does not match;
// Download then reports kBadSignature. `data` must be the bytes as received, since JSON written
// out again could differ and fail the check.
bool VerifyXmlSchemaCatalogSignature(const QByteArray& data, const QByteArray& signatureBase64,
                                     const QByteArray& publicKey, QString& error)
{
    error.clear();
    const auto key = ReadPublicKey(publicKey, error);
    if (!key)
        return false;
    const auto signature =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    // OpenSSL gives 1 for a match, 0 for a mismatch and possibly a negative value for an error.
    // Comparing with 1 keeps a negative value from counting as true.
    bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                            size_t(signature.decoded.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size()))
               == 1;
    ERR_clear_error();
    return ok;
}

// NotChecked replaces the counts altogether, and the number of errors is then not mentioned; the
// details remain in Errors.
QString TXmlSchemaUpdateResult::Summary() const
{
    if (!NotChecked.isEmpty())
        return NotChecked;
    QString text = Format("Aktualizacja schematów XSD: sprawdzono %d, dodano %d, zmieniono okres obowiązywania %d.",
                          Checked, Added, PeriodsChanged);
    if (!Errors.isEmpty())
        text += Format(" Błędy: %d.", int(Errors.size()));
    return text;
}

// --- HTTP client ---

TXmlSchemaHttpServer::TXmlSchemaHttpServer(const QString& baseAddress) : FBaseAddress(baseAddress.trimmed())
{
    // Get joins base and path with one slash, so an ending such as "/api//" is cut to "/api".
    while (FBaseAddress.endsWith(u'/'))
        FBaseAddress.chop(1);
    InitCurl();
}

QString TXmlSchemaHttpServer::AddressError() const
{
    // An empty address is no error here. Callers ask IsConfigured as well, as Get and StartUpdate
    // do.
    if (FBaseAddress.isEmpty())
        return {};
    const QUrl url(FBaseAddress, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The path is appended to the base as plain text, so a query or fragment in the base would
    // swallow it.
    const bool allowed = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
        && !url.hasFragment() && (scheme == u"https" || (scheme == u"http" && IsLoopbackHost(url.host())));
    if (allowed)
        return {};
    return Format("Adres serwisu Halvo \"%s\" jest niedozwolony - wymagany adres https://.", FBaseAddress);
}

QString TXmlSchemaHttpServer::CatalogPath(const QString& product)
{
    return QStringLiteral("schematy/") + product + QStringLiteral("/katalog.json");
}

QString TXmlSchemaHttpServer::SignaturePath(const QString& product) { return CatalogPath(product) + QStringLiteral(".sig"); }

bool TXmlSchemaHttpServer::IsValidPath(const QString& path)
{
    // Each segment needs at least one character, so "/a", "a/" and "a//b" fail; "%2e" fails too,
    // as the percent sign is not allowed.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._~()\\-]+(/[A-Za-z0-9._~()\\-]+)*$"));
    if (path.size() > 1000 || !re.match(path).hasMatch())
        return false;
    // Dots are legal characters, so "a/../b" gets past the pattern and is refused here.
    for (const QString& segment : path.split(u'/'))
        if (segment == u"." || segment == u"..")
            return false;
    return true;
}

// Blocks the calling thread until the transfer ends. The time-outs and MaxBytes are read here
// without a lock, on the pool thread during an update, so set them before the update starts.
QByteArray TXmlSchemaHttpServer::Get(const QString& path, const std::function<bool()>& cancelled) const
{
    const QString problem = AddressError();
    if (!problem.isEmpty())
        throw EXmlSchemaError(problem);
    if (!IsConfigured())
        throw EXmlSchemaError(QStringLiteral("Nie ustawiono adresu serwisu Halvo."));
    if (!IsValidPath(path))
        throw EXmlSchemaError(Format("Niedozwolona ścieżka w serwisie Halvo: %s", path));
    const QString url = FBaseAddress + u'/' + path;
    const QByteArray urlBytes = url.toUtf8();

    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl)
        throw EXmlSchemaError(QStringLiteral("Nie można przygotować połączenia z serwisem Halvo."));
    TTransfer transfer;
    transfer.Body.MaxBytes = MaxBytes;
    transfer.Cancelled = &cancelled;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its own 3xx status and fails the test for 200 below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Get runs on pool threads, where libcurl must not use signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(TimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxBytes));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Vendaro");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlWriteCappedBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer.Body);
    // Progress reporting is off by default; without this line Progress is not called and a cancel
    // cannot stop the transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode rc = curl_easy_perform(c);
    // Tested before the result code, because an abort by Progress also gives a failing code and
    // would be reported as a network error. The size limit comes before it for the same reason.
    if (transfer.WasCancelled)
        throw EXmlSchemaError(kCancelled);
    if (transfer.Body.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EXmlSchemaError(Format("Plik %s z serwisu Halvo jest za duży.", path));
    if (rc != CURLE_OK) {
        const QString reason = HttpFailureCauseOf(c, rc, errorText);
        throw EXmlSchemaError(Format("Nie można pobrać %s z serwisu Halvo: %s", url, reason));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw EXmlSchemaError(Format("Serwis Halvo odpowiedział kodem HTTP %d na żądanie %s.", int(status), url));
    return transfer.Body.Bytes;
}

// --- updater ---

// What one update shares between the updater and its pool task.
struct TXmlSchemaUpdater::TState {
    // Atomic because the pool task polls it without taking Lock.
    std::atomic<bool> Cancelled{false};
    TXmlSchemaUpdater* Updater = nullptr; // read and cleared on the updater's thread only
    TCallback OnDone;
    std::mutex Lock;
    QObject* Context = nullptr; // where results are posted; cleared under Lock on cancel

    // Queues `call` to the updater's thread unless the update was cancelled.
    template <typename TCall>
    void Post(TCall&& call)
    {
        // The lock is held through the invoke, so Cancel cannot clear Context, nor the destructor
        // go on to destroy it, between the test and the post.
        std::lock_guard guard(Lock);
        if (!Cancelled && Context)
            QMetaObject::invokeMethod(Context, std::forward<TCall>(call), Qt::QueuedConnection);
    }
};

TXmlSchemaUpdater::TXmlSchemaUpdater(TXmlSchemaRepository* repository, std::shared_ptr<TXmlSchemaHttpServer> server,
                                     const QByteArray& publicKey, const QString& productCode)
    : FRepository(repository), FServer(std::move(server)), FPublicKey(publicKey), FProductCode(productCode.trimmed()),
      FContext(std::make_unique<QObject>())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Aktualizacja schematów XSD wymaga bazy schematów programu."));
}

// Cancel has to come before the members go, as it detaches the pool task from FContext. It does
// not wait for the task, which keeps its own references to the server and the state.
TXmlSchemaUpdater::~TXmlSchemaUpdater() { Cancel(); }

// "fa.xsd" and "Ab1=" give "FA.XSD|Ab1=". The name is matched without letter case, but the digest
// keeps its case because Base64 depends on it.
QString TXmlSchemaUpdater::SchemaKey(const QString& fileName, const QString& sha256)
{
    return fileName.trimmed().toUpper() + u'|' + sha256.trimmed();
}

bool TXmlSchemaUpdater::IsRunning() const { return FState != nullptr; }

void TXmlSchemaUpdater::Cancel()
{
    if (!FState)
        return;
    {
        std::lock_guard guard(FState->Lock);
        // Calls already queued are not withdrawn; they see this flag when they run and return.
        FState->Cancelled = true;
        FState->Context = nullptr;
    }
    FState->Updater = nullptr;
    // The updater can start again at once: the old task holds its own state, still marked as
    // cancelled.
    FState.reset();
}

// Queued even though the caller is already on the updater's thread, so the callback does not run
// before StartUpdate returns.
void TXmlSchemaUpdater::Deliver(const std::shared_ptr<TState>& state, const TXmlSchemaUpdateResult& result)
{
    auto call = [state, result] {
        if (state->Cancelled || !state->Updater)
            return;
        TXmlSchemaUpdater* updater = state->Updater;
        // Cleared before the callback, so that IsRunning is false inside it and it may start
        // another update.
        updater->FState.reset();
        if (state->OnDone)
            state->OnDone(result);
    };
    state->Post(call);
}

bool TXmlSchemaUpdater::StartUpdate(TCallback onDone)
{
    if (FState)
        return false;
    auto state = std::make_shared<TState>();
    state->Updater = this;
    state->OnDone = std::move(onDone);
    state->Context = FContext.get();
    FState = state;

    TXmlSchemaUpdateResult early;
    if (!FServer || !FServer->IsConfigured()) {
        early.NotChecked =
            QStringLiteral("Aktualizacja schematów XSD pominięta - nie ustawiono adresu serwisu Halvo.");
        Deliver(state, early);
        return true;
    }
    QString problem = FServer->AddressError();
    if (problem.isEmpty() && !IsValidProductCode(FProductCode))
        problem = Format("Nieprawidłowy kod programu \"%s\" dla aktualizacji schematów XSD.", FProductCode);
    // The key is parsed just to find a problem before any network traffic; Download parses the
    // bytes again for the real check.
    if (problem.isEmpty())
        ReadPublicKey(FPublicKey, problem);
    QSet<QString> known;
    if (problem.isEmpty()) {
        try {
            for (const TXmlSchemaFile& f : FRepository->GetSchemaKeys())
                known.insert(SchemaKey(f.FileName, f.Sha256));
        } catch (const Exception& e) {
            problem = e.Message();
        }
    }
    if (!problem.isEmpty()) {
        // Summary shows this general line alone; the actual reason is in Errors.
        early.NotChecked = QStringLiteral("Aktualizacja schematów XSD pominięta.");
        early.Errors << problem;
        Deliver(state, early);
        return true;
    }

    // The task gets copies of what it needs and the shared state; it never
    // sees the repository.
    std::shared_ptr<TXmlSchemaHttpServer> server = FServer;
    const QByteArray key = FPublicKey;
    const QString product = FProductCode;
    QThreadPool::globalInstance()->start([state, server, key, product, known] {
        const auto cancelled = [state] { return state->Cancelled.load(); };
        TXmlSchemaDownload download;
        try {
            download = Download(*server, key, product, known, cancelled);
        } catch (const std::exception& e) {
            // Whatever escapes Download becomes an ordinary result, so Finish still runs and
            // releases FState. Otherwise StartUpdate would go on returning false until Cancel.
            download = TXmlSchemaDownload();
            download.Errors << QString::fromUtf8(e.what());
        }
        state->Post([state, download] {
            if (state->Cancelled || !state->Updater)
                return;
            state->Updater->Finish(state, download);
        });
    });
    return true;
}

void TXmlSchemaUpdater::Finish(const std::shared_ptr<TState>& state, const TXmlSchemaDownload& download)
{
    TXmlSchemaUpdateResult result;
    try {
        result = Apply(download);
    } catch (const Exception& e) {
        // The counts of added files and changed periods stay 0, as a failed Apply is not reported
        // as saved work. The download's own count and errors are kept.
        result = TXmlSchemaUpdateResult();
        result.Checked = download.Checked;
        result.Errors = download.Errors;
        result.Errors << Format("Nie można zapisać pobranych schematów XSD: %s", e.Message());
    }
    // From here on just `state` is used, not the updater, and the callback may start a new update.
    FState.reset();
    if (state->OnDone)
        state->OnDone(result);
}

TXmlSchemaDownload TXmlSchemaUpdater::Download(const TXmlSchemaHttpServer& server, const QByteArray& publicKey,
                                               const QString& productCode, const QSet<QString>& known,
                                               const std::function<bool()>& cancelled)
{
    TXmlSchemaDownload d;
    QByteArray catalogBytes;
    QByteArray signature;
    try {
        catalogBytes = server.Get(TXmlSchemaHttpServer::CatalogPath(productCode), cancelled);
        // Both files are needed: if either request fails, nothing of the catalogue is used.
        signature = server.Get(TXmlSchemaHttpServer::SignaturePath(productCode), cancelled);
    } catch (const Exception& e) {
        d.NotChecked = QStringLiteral("Aktualizacja schematów XSD pominięta - nie pobrano katalogu schematów.");
        d.Errors << e.Message();
        return d;
    }
    QString keyError;
    if (!VerifyXmlSchemaCatalogSignature(catalogBytes, signature, publicKey, keyError)) {
        d.NotChecked = QStringLiteral("Aktualizacja schematów XSD pominięta.");
        d.Errors << (keyError.isEmpty() ? kBadSignature : keyError);
        return d;
    }
    TXmlSchemaCatalog catalog;
    try {
        catalog = ParseXmlSchemaCatalog(catalogBytes, productCode, d.Errors);
    } catch (const Exception& e) {
        d.NotChecked = QStringLiteral("Aktualizacja schematów XSD pominięta.");
        d.Errors << e.Message();
        return d;
    }
    d.Entries = catalog.Entries;
    // Counts usable entries: a list of 10 with 2 refused gives 8. Entries already stored are
    // included, because Apply compares their periods.
    d.Checked = int(catalog.Entries.size());
    for (const TXmlSchemaCatalogEntry& e : std::as_const(catalog.Entries)) {
        // A transfer stopped by a cancel throws and is noted as an error below; the loop then ends
        // here on its next pass.
        if (cancelled && cancelled())
            break;
        if (known.contains(SchemaKey(e.FileName, e.Sha256)))
            continue;
        QByteArray bytes;
        try {
            bytes = server.Get(e.Path, cancelled);
        } catch (const Exception& ex) {
            d.Errors << ex.Message();
            // One failed file does not stop the others. It is not stored, so its key stays unknown
            // and the next update tries it again.
            continue;
        }
        TXmlSchemaFile f;
        f.FileName = e.FileName;
        f.Structure = e.Structure;
        f.Code = e.Code;
        f.Namespace = e.Namespace;
        f.ValidFrom = e.ValidFrom;
        f.ValidTo = e.ValidTo;
        f.Source = xssServer;
        f.Content = QString::fromUtf8(bytes);
        f.Sha256 = XmlSchemaContentHash(f.Content);
        // The digest is of the text as it will be stored: bytes that are not
        // UTF-8 do not survive the decoding and fail here too.
        if (f.Sha256 != e.Sha256 || f.Content.isEmpty()) {
            d.Errors << Format("Skrót pobranego schematu %s nie zgadza się z katalogiem.", e.FileName);
            continue;
        }
        d.Files << f;
    }
    return d;
}

TXmlSchemaUpdateResult TXmlSchemaUpdater::Apply(const TXmlSchemaDownload& download)
{
    TXmlSchemaUpdateResult result;
    result.Checked = download.Checked;
    result.Errors = download.Errors;
    result.NotChecked = download.NotChecked;
    // Nothing to store or compare, so no transaction is opened.
    if (download.Entries.isEmpty() && download.Files.isEmpty())
        return result;
    RunInTransaction(FRepository->Connection(), [&] {
        // Has to come before the keys are read, so that the rows just added are in the map.
        result.Added = FRepository->AddMissing(download.Files);
        // The newest stored entry of each file name and digest.
        QHash<QString, TXmlSchemaFile> stored;
        for (const TXmlSchemaFile& f : FRepository->GetSchemaKeys()) {
            const QString key = SchemaKey(f.FileName, f.Sha256);
            // Several rows can share a key; the highest id wins whatever order they come in.
            if (!stored.contains(key) || stored[key].Id < f.Id)
                stored.insert(key, f);
        }
        for (const TXmlSchemaCatalogEntry& e : download.Entries) {
            const auto it = stored.constFind(SchemaKey(e.FileName, e.Sha256));
            // The file is not in the store, for example because its download failed, so there is
            // no row to change.
            if (it == stored.cend())
                continue;
            // Two null dates compare equal, so open ends on both sides cause no write. A stored
            // period from 2026-02-01 with an open end, against a catalogue end of 2026-12-31,
            // counts as one change.
            if (it->ValidFrom == e.ValidFrom && it->ValidTo == e.ValidTo)
                continue;
            if (FRepository->SetValidity(it->Id, e.ValidFrom, e.ValidTo))
                ++result.PeriodsChanged;
        }
    });
    return result;
}

} // namespace vendaro
