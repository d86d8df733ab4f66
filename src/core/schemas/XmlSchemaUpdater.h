#pragma once
#include "core/OutsideLimits.h"
#include "core/schemas/XmlSchema.h"

#include <QByteArray>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace vendaro {

class TXmlSchemaRepository;

// The schema catalogue of the maker's service.
//
// The service publishes, per product code, two files under its base address:
//   schematy/<PRODUKT>/katalog.json      the catalogue (UTF-8 JSON)
//   schematy/<PRODUKT>/katalog.json.sig  Base64 of the DER-encoded ECDSA
//                                        P-256 signature, with SHA-256, of the
//                                        exact bytes of katalog.json
// The catalogue:
//   {
//     "format": 1,
//     "produkt": "VENDARO",
//     "schematy": [
//       { "plik": "schemat_FA(3)_v1-0E.xsd",        bare file name
//         "struktura": "FA",                         structure code (may be empty)
//         "kod": "FA (3)",                           display code (may be empty)
//         "przestrzen_nazw": "http://crd.gov.pl/wzor/2025/06/25/13775/",
//         "obowiazuje_od": "2026-02-01",             yyyy-mm-dd or null (open)
//         "obowiazuje_do": null,                     yyyy-mm-dd or null (open)
//         "sha256": "tka2tSX1Gt8bslRfER/Iym56pt0vmJSPFmfTaVwG2Vg=",
//                                                    Base64 SHA-256 of the file's
//                                                    UTF-8 bytes, BOM dropped
//         "sciezka": "schematy/pliki/FA3.xsd" }      path under the base address
//     ]
//   }
// Nothing of a catalogue is used unless its signature checks with the
// content-signing public key the program is configured with.

struct TXmlSchemaCatalogEntry {
    QString FileName;
    QString Structure;
    QString Code;
    QString Namespace;
    QDate ValidFrom;
    QDate ValidTo;
    QString Sha256;
    QString Path;
};

struct TXmlSchemaCatalog {
    int Format = 0;
    QString Product;
    QList<TXmlSchemaCatalogEntry> Entries; // the usable entries
};

// Reads a catalogue. A text that is no catalogue of this product raises
// EXmlSchemaError; each unusable entry is left out with a message in `errors`.
TXmlSchemaCatalog ParseXmlSchemaCatalog(const QByteArray& json, const QString& product, QStringList& errors);

// Whether `signatureBase64` is a valid ECDSA P-256 / SHA-256 signature of
// `data` under the public key (PEM or DER SubjectPublicKeyInfo). False with a
// reason in `error` for a key that cannot be read or is of another kind.
bool VerifyXmlSchemaCatalogSignature(const QByteArray& data, const QByteArray& signatureBase64,
                                     const QByteArray& publicKey, QString& error);

// The outcome of one update.
struct TXmlSchemaUpdateResult {
    int Checked = 0;        // catalogue entries looked at
    int Added = 0;          // schema files stored
    int PeriodsChanged = 0; // stored files whose validity period changed
    QStringList Errors;
    QString NotChecked;     // why nothing was checked; empty when the catalogue was read

    // One line for the log.
    QString Summary() const;
};

// What the download hands to the main thread.
struct TXmlSchemaDownload {
    QString NotChecked;
    int Checked = 0;
    QList<TXmlSchemaCatalogEntry> Entries; // the verified catalogue's entries
    TXmlSchemaFiles Files;                 // downloaded files whose digest checked
    QStringList Errors;
};

// The client of the maker's web service for schemas: plain GETs under a base
// address, with libcurl (TLS verified, no redirects, time-outs, size limit).
// Only https is accepted, and http to this machine's loopback address.
class TXmlSchemaHttpServer {
public:
    explicit TXmlSchemaHttpServer(const QString& baseAddress);
    virtual ~TXmlSchemaHttpServer() = default;

    const QString& BaseAddress() const { return FBaseAddress; }
    bool IsConfigured() const { return !FBaseAddress.isEmpty(); }
    // Why the address cannot be used; empty when it can.
    QString AddressError() const;

    static QString CatalogPath(const QString& product);
    static QString SignaturePath(const QString& product);
    // Whether a catalogue path may be fetched: relative, segments of letters,
    // digits and "._~()-", no "." or ".." segment.
    static bool IsValidPath(const QString& path);

    // The body of a 200 answer to a GET of the path under the base address.
    // Raises EXmlSchemaError on any failure; `cancelled` (may be empty) is
    // polled during the transfer and stops it.
    virtual QByteArray Get(const QString& path, const std::function<bool()>& cancelled) const;

    int ConnectTimeoutSeconds = kHttpConnectTimeoutMs / 1000;
    int TimeoutSeconds = DefaultHttpLimits(hrkQuery).DeadlineMs / 1000;
    qint64 MaxBytes = DefaultHttpLimits(hrkQuery).MaxAnswerBytes;

private:
    QString FBaseAddress;
};

// The update of the schema store from the maker's service. The download runs
// on a pool thread and never touches the database; the result is applied on
// the thread that created the updater (the main thread, with its event loop)
// through a queued call. After Cancel, or once the updater is gone, nothing is
// applied and the callback is not called.
class TXmlSchemaUpdater {
public:
    using TCallback = std::function<void(const TXmlSchemaUpdateResult&)>;

    // Refuses a missing repository. `server` may be empty (nothing to check).
    TXmlSchemaUpdater(TXmlSchemaRepository* repository, std::shared_ptr<TXmlSchemaHttpServer> server,
                      const QByteArray& publicKey, const QString& productCode);
    ~TXmlSchemaUpdater();
    TXmlSchemaUpdater(const TXmlSchemaUpdater&) = delete;
    TXmlSchemaUpdater& operator=(const TXmlSchemaUpdater&) = delete;

    // Starts an update; false when one is running already. The callback runs
    // on the main thread with the result, also when nothing could be checked.
    bool StartUpdate(TCallback onDone);
    void Cancel();
    bool IsRunning() const;

    // Stores what a download brought, in one transaction: the new files
    // (source "serwer Halvo") and the validity periods that changed for files
    // already stored. Main thread.
    TXmlSchemaUpdateResult Apply(const TXmlSchemaDownload& download);

    // The worker's part (no database): reads and checks the catalogue and
    // fetches the files whose "FILE NAME|digest" key is not in `known`.
    static TXmlSchemaDownload Download(const TXmlSchemaHttpServer& server, const QByteArray& publicKey,
                                       const QString& productCode, const QSet<QString>& known,
                                       const std::function<bool()>& cancelled);
    // The key by which a stored file and a catalogue entry are matched.
    static QString SchemaKey(const QString& fileName, const QString& sha256);

private:
    struct TState;
    void Finish(const std::shared_ptr<TState>& state, const TXmlSchemaDownload& download);
    void Deliver(const std::shared_ptr<TState>& state, const TXmlSchemaUpdateResult& result);

    TXmlSchemaRepository* FRepository;
    std::shared_ptr<TXmlSchemaHttpServer> FServer;
    QByteArray FPublicKey;
    QString FProductCode;
    std::shared_ptr<TState> FState;
    std::unique_ptr<QObject> FContext; // lives in the updater's thread; results are queued to it
};

} // namespace vendaro
