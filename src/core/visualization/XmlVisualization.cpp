/*
 * Renders a document as HTML with the style sheet published for its template. The sheet's address
 * comes from a namespace in the document; the sheet, the sheets it includes and its code lists are
 * downloaded into a cache that mirrors the server's paths, with their links rewritten to relative
 * local ones. The transformation then runs on the local copy. Each address is mapped by
 * CachePathOf before it is fetched, which refuses other hosts and unusual paths.
 */
#include "core/visualization/XmlVisualization.h"

#include "base/Format.h"
#include "core/TemplateRepository.h"
#include "core/visualization/XsltSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringConverter>
#include <QStringDecoder>

namespace vendaro {

namespace {

QString Host() { return QString::fromLatin1(TemplateRepositoryHost); }

QString StripBom(const QString& text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
}

// Without escaping, a dot in the host name would match any character in the patterns below.
QString EscapedHost() { return QRegularExpression::escape(Host()); }

// The text of a cached file: UTF-8 unless a byte-order mark says otherwise.
QString DecodeFile(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return StripBom(decoder.decode(bytes));
}

// Writes through name + ".tmp" and a rename, so no reader meets half a file.
void WriteThroughTemporary(const QString& path, const QByteArray& bytes, bool keepExisting)
{
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(Format("Nie można zapisać pliku %s: %s", temporary, file.errorString()));
    file.close();
    // An existing target is kept for code lists, which are stored as received, and replaced for
    // style sheets, whose links may have changed.
    if (QFileInfo::exists(path)) {
        if (keepExisting) {
            QFile::remove(temporary);
            return;
        }
        // QFile::rename does not overwrite, so the old file has to go first.
        if (!QFile::remove(path))
            throw Exception(Format("Nie można usunąć pliku %s.", path));
    }
    if (!QFile::rename(temporary, path))
        throw Exception(Format("Nie można zmienić nazwy pliku %s na %s.", temporary, path));
}

void MakeFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw Exception(Format("Nie można utworzyć folderu %s.", folder));
}

} // namespace

TXmlVisualization::TXmlVisualization(const QString& cacheDir)
    : FCacheDir(cacheDir.isEmpty() ? DefaultCacheDir() : cacheDir), FDownloader(&HttpDownload)
{
    // RelativeInHost counts on exactly one slash between the folder and the host, so trailing ones
    // are cut; a lone "/" stays.
    while (FCacheDir.size() > 1 && FCacheDir.endsWith(QLatin1Char('/')))
        FCacheDir.chop(1);
}

QString TXmlVisualization::DefaultCacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Halvo Software/Wizualizacje");
}

// Searches the raw text, before any XML parsing, and takes the first match. A namespace with the
// path wzor/2022/01/15/123 gives the https address of wzor/2022/01/15/123/styl.xsl on the same
// host, whether it was written with http or https, with or without a final slash. An empty result
// means that no such namespace was found.
QString TXmlVisualization::StyleUrlOf(const QString& documentText)
{
    static const QRegularExpression re(
        QStringLiteral("xmlns(?::\\w+)?\\s*=\\s*\"https?://%1/(wzor/\\d{4}/\\d{2}/\\d{2}/\\d+)/?\"").arg(EscapedHost()),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(documentText);
    if (!m.hasMatch())
        return {};
    return Format("https://%s/%s/%s", Host(), m.captured(1), QStringLiteral("styl.xsl"));
}

// Maps an address to the same path under the cache folder and the host. The allowed characters
// include no "?", "%" or ":", so a query string or a percent-escaped path is refused. The folder
// takes its name from Host(), so the letter case used in the address makes no difference.
QString TXmlVisualization::CachePathOf(const QString& url) const
{
    static const QRegularExpression address(QStringLiteral("^https?://([^/]+)/(.+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._()\\-/]+$"));
    const QRegularExpressionMatch m = address.match(url);
    if (!m.hasMatch() || m.captured(1).compare(Host(), Qt::CaseInsensitive) != 0)
        throw EXmlVisualizationError(Format("Arkusz wizualizacji spoza serwera %s: %s", Host(), url));
    const QString path = m.captured(2);
    if (path.contains(QLatin1String("..")) || !allowed.match(path).hasMatch())
        throw EXmlVisualizationError(Format("Nieprawidłowy adres arkusza wizualizacji: %s", url));
    return FCacheDir + QLatin1Char('/') + Host() + QLatin1Char('/') + path;
}

// Expects a path made by CachePathOf. The 2 stands for the slashes before and after the host: with
// the folder "/c" and the host "h", five characters are cut and "/c/h/wzor/a.xsl" gives
// "wzor/a.xsl".
QString TXmlVisualization::RelativeInHost(const QString& localPath) const
{
    return localPath.mid(FCacheDir.size() + Host().size() + 2);
}

QString TXmlVisualization::ResolveUrl(const QString& base, const QString& reference)
{
    if (reference.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || reference.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return reference;
    const QString folder = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
    const int schemeEnd = folder.indexOf(QLatin1String("://"));
    const int rootEnd = folder.indexOf(QLatin1Char('/'), schemeEnd < 0 ? 0 : schemeEnd + 3);
    const QString root = folder.left(rootEnd + 1);
    const QStringList segments = (folder.mid(rootEnd + 1) + reference).split(QLatin1Char('/'));
    QStringList kept;
    for (int i = 0; i < segments.size(); ++i) {
        const QString& s = segments[i];
        if (s == QLatin1String("..")) {
            // A surplus ".." is dropped, so the result cannot climb above the host.
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (s == QLatin1String(".") || (s.isEmpty() && i != segments.size() - 1)) {
            // Empty segments come from doubled slashes; only the last one is kept, as it stands
            // for a final slash.
            continue;
        } else {
            kept << s;
        }
    }
    return root + kept.join(QLatin1Char('/'));
}

// A cache file whose real place is outside the cache (a link planted in the
// folder) is refused before it is read or written.
void TXmlVisualization::CheckInsideCache(const QString& path, const QString& url) const
{
    const QString root = QFileInfo(FCacheDir).canonicalFilePath();
    QFileInfo info(path);
    // A file that does not exist yet is judged by its folder, which must already exist:
    // canonicalFilePath is empty for a missing path, and that is refused.
    QString probe = info.exists() ? info.canonicalFilePath() : QFileInfo(info.absolutePath()).canonicalFilePath();
    // The slash added to both sides keeps a folder such as "/cache2" from passing as part of
    // "/cache".
    if (root.isEmpty() || probe.isEmpty() || !(probe + QLatin1Char('/')).startsWith(root + QLatin1Char('/')))
        throw EXmlVisualizationError(Format("Nieprawidłowy adres arkusza wizualizacji: %s", url));
}

QByteArray TXmlVisualization::Download(const QString& url, const QString& subject) const
{
    const int scheme = url.indexOf(QLatin1String("://"));
    // An http address is fetched over https as well, the only protocol HttpDownload allows.
    const QString secure = QStringLiteral("https") + url.mid(scheme);
    try {
        if (!FDownloader)
            throw Exception(QStringLiteral("brak funkcji pobierania"));
        return FDownloader(secure);
    } catch (const EXmlVisualizationError&) {
        // Errors of this type already carry a complete message; the handlers below wrap the others
        // with the subject and the host.
        throw;
    } catch (const Exception& e) {
        throw EXmlVisualizationError(Format("Nie można pobrać %s z %s (połączenie z internetem potrzebne przy pierwszym "
                                            "podglądzie wzoru): %s",
                                            subject, Host(), e.Message()));
    } catch (const std::exception& e) {
        throw EXmlVisualizationError(Format("Nie można pobrać %s z %s (połączenie z internetem potrzebne przy pierwszym "
                                            "podglądzie wzoru): %s",
                                            subject, Host(), QString::fromUtf8(e.what())));
    }
}

// Brings a sheet into the cache after the sheets and code lists it refers to. A cached sheet is
// scanned again too, so an included sheet missing from the cache is fetched anew. This works
// because a rewritten link, resolved against the sheet's server address, leads back to the
// included sheet's own address; it then equals the local form and nothing is rewritten.
void TXmlVisualization::LocalizeStyleSheet(const QString& url, int depth)
{
    // Ends the recursion when sheets include each other: depths 0 to 10 pass, 11 raises.
    if (depth > 10)
        throw EXmlVisualizationError(Format("Zbyt głęboko zagnieżdżone arkusze wizualizacji: %s", url));
    const QString path = CachePathOf(url);
    QString text;
    bool changed = false;
    if (QFileInfo::exists(path)) {
        CheckInsideCache(path, url);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(Format("Nie można odczytać pliku %s: %s", path, file.errorString()));
        text = DecodeFile(file.readAll());
    } else {
        text = StripBom(QString::fromUtf8(Download(url, QStringLiteral("arkusza wizualizacji"))));
        changed = true;
    }
    // One "../" for each slash in the path leads up to the host folder:
    // wzor/2022/01/15/123/styl.xsl has five slashes and needs five steps.
    const QString prefix = QStringLiteral("../").repeated(RelativeInHost(path).count(QLatin1Char('/')));

    static const QRegularExpression includes(
        QStringLiteral("<xsl:(?:include|import)\\b[^>]*?\\bhref\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    QList<QRegularExpressionMatch> found;
    for (auto it = includes.globalMatch(text); it.hasNext();)
        found << it.next();
    // Goes from the last match to the first, because a replacement of another length shifts only
    // the text after it and the earlier positions stay valid.
    for (auto m = found.crbegin(); m != found.crend(); ++m) {
        const QString href = m->captured(1);
        const QString target = ResolveUrl(url, href);
        LocalizeStyleSheet(target, depth + 1);
        const QString local = prefix + RelativeInHost(CachePathOf(target));
        if (local != href) {
            text.replace(m->capturedStart(1), m->capturedLength(1), local);
            changed = true;
        }
    }

    // Code lists are recognised as full addresses in single quotes, the way string literals stand
    // inside XPath attributes. The list has to be in the cache before its address is replaced.
    static const QRegularExpression codeLists(
        QStringLiteral("'(https?://%1/[^'\"\\s<>]+?\\.(?:xsd|xml))'").arg(EscapedHost()),
        QRegularExpression::CaseInsensitiveOption);
    found.clear();
    for (auto it = codeLists.globalMatch(text); it.hasNext();)
        found << it.next();
    for (auto m = found.crbegin(); m != found.crend(); ++m) {
        const QString address = m->captured(1);
        EnsureCodeFile(address);
        text.replace(m->capturedStart(1), m->capturedLength(1), prefix + RelativeInHost(CachePathOf(address)));
        changed = true;
    }

    // Comes last: a failed download throws before this point, so a new sheet is not stored with
    // links to files that were never fetched.
    if (changed) {
        // The folder must be made first, since CheckInsideCache resolves it when the file is not
        // there yet.
        MakeFolder(path);
        CheckInsideCache(path, url);
        WriteThroughTemporary(path, text.toUtf8(), false);
    }
}

// A list already in the cache is used without a request. The bytes are stored as received, with no
// decoding or rewriting.
void TXmlVisualization::EnsureCodeFile(const QString& url)
{
    const QString path = CachePathOf(url);
    if (QFileInfo::exists(path))
        return;
    const QByteArray bytes = Download(url, QStringLiteral("słownika kodów do wizualizacji"));
    MakeFolder(path);
    CheckInsideCache(path, url);
    WriteThroughTemporary(path, bytes, true);
}

// Once the sheet and all its includes are cached, this needs no network.
QString TXmlVisualization::StyleFile(const QString& styleUrl)
{
    LocalizeStyleSheet(styleUrl, 0);
    return CachePathOf(styleUrl);
}

// Finds the sheet's address, prepares the local copy and runs the transformation, giving each kind
// of failure its own message. The transformation receives the document as UTF-8 without a
// byte-order mark.
QString TXmlVisualization::ToHtml(const QString& documentText)
{
    const QString url = StyleUrlOf(documentText);
    if (url.isEmpty())
        throw EXmlVisualizationError(QStringLiteral("Dokument nie ma wzoru Ministerstwa Finansów (") + Host()
                                     + QStringLiteral(") - brak wizualizacji urzędowej."));
    const QString sheet = StyleFile(url);
    const TXsltRun run = RunSandboxedXslt(StripBom(documentText).toUtf8(), sheet, FCacheDir);
    // Tested before the sheet is blamed, so a malformed document does not cost the cached sheet,
    // which the next branch deletes.
    if (run.DocumentInvalid)
        throw EXmlVisualizationError(Format("Dokument nie jest poprawnym XML: %s", run.Outcome.Error));
    if (run.SheetUnreadable) {
        // The next preview fetches the sheet again.
        QFile::remove(sheet);
        throw EXmlVisualizationError(
            Format("Arkusz wizualizacji jest nieczytelny (%s) - spróbuj ponownie.", run.Outcome.Error));
    }
    if (!run.Outcome.Ok)
        throw EXmlVisualizationError(Format("Błąd wizualizacji dokumentu: %s", run.Outcome.Error));
    return run.Outcome.Html;
}

} // namespace vendaro
