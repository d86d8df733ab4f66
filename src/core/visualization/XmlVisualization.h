#pragma once
// The official visualisation of XML documents: a document whose namespace is
// an official template is rendered by the style sheet the template repository
// publishes beside the template. Style sheets and the code lists they name are
// fetched once, rewritten to refer to each other by relative paths and kept in
// a cache folder, so later previews need no network.
//
// Downloaded style sheets are outside code: they run in a sandbox that reads
// only files under the cache folder, writes nothing and reaches no network.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace vendaro {

VENDARO_EXCEPTION(EXmlVisualizationError, Exception);

// Fetches an absolute address and returns its bytes; raises on failure.
using TXmlVisualizationDownloader = std::function<QByteArray(const QString& url)>;

// The default downloader: HTTPS only, 15 s to connect, 30 s without an
// answer at most, the download size cap.
QByteArray HttpDownload(const QString& url);

// The fixed head of a UPO page: doctype, head with its style rules, the heading.
QString UpoPageHead();

class TXmlVisualization {
public:
    // An empty folder means DefaultCacheDir. Nothing is read or created on disk.
    explicit TXmlVisualization(const QString& cacheDir = QString());
    static TXmlVisualization Create(const QString& cacheDir = QString()) { return TXmlVisualization(cacheDir); }

    const QString& CacheDir() const { return FCacheDir; }
    const TXmlVisualizationDownloader& Downloader() const { return FDownloader; }
    void SetDownloader(TXmlVisualizationDownloader downloader) { FDownloader = std::move(downloader); }

    static QString DefaultCacheDir();
    // The style-sheet address of a document, or "" when it has no template namespace.
    static QString StyleUrlOf(const QString& documentText);
    static bool CanVisualize(const QString& documentText) { return !StyleUrlOf(documentText).isEmpty(); }

    // Makes sure the style sheet and everything it needs are cached; the local path.
    QString StyleFile(const QString& styleUrl);
    // The HTML of the document by its official style sheet.
    QString ToHtml(const QString& documentText);
    // The HTML page of an official receipt (UPO); nothing is written to disk.
    static QString UpoToHtml(const QString& upoText, const QString& documentName);

    // The local file of an address of the repository; raises for any other.
    QString CachePathOf(const QString& url) const;
    // A reference inside a style sheet, against the sheet's address.
    static QString ResolveUrl(const QString& base, const QString& reference);

private:
    QByteArray Download(const QString& url, const QString& subject) const;
    void LocalizeStyleSheet(const QString& url, int depth);
    void EnsureCodeFile(const QString& url);
    void CheckInsideCache(const QString& path, const QString& url) const;
    QString RelativeInHost(const QString& localPath) const;

    QString FCacheDir;
    TXmlVisualizationDownloader FDownloader;
};

} // namespace vendaro
