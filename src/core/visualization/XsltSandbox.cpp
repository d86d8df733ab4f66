/*
 * Parses a data document, then loads a style sheet and applies it through libxslt while file reads
 * are confined to one folder. The hooks that enforce this are installed once for the whole
 * process, but they act only on a thread whose tRoot is set; elsewhere they hand over to the
 * library's own loaders. TSandboxScope sets and clears that thread state, so the sheet must be
 * parsed, applied and serialized while the scope lives. The document is parsed before the scope
 * opens. Library messages gather in one string, from which the outcome's error is taken.
 */
#include "core/visualization/XsltSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

namespace vendaro {

namespace {

// The folder a sandboxed run may read, canonical and ending in "/"; empty
// outside a run, when the hooks below let the rest of the program be.
thread_local QString tRoot;
// Points at a string owned by the running call; null outside a run, when messages are dropped.
thread_local QString* tErrors = nullptr;

// The loaders in place before the hooks were installed. Both hooks end in them once a read is
// allowed, so they must be filled before any hook can run.
xsltDocLoaderFunc gDefaultLoader = nullptr;
xmlExternalEntityLoader gDefaultEntityLoader = nullptr;
xsltSecurityPrefsPtr gPrefs = nullptr;

// Gives a file path for a file: address or a plain path, and an empty string for null or another
// scheme, which UnderRoot then refuses.
QString LocalPathOf(const char* uri)
{
    if (!uri)
        return {};
    const QString text = QString::fromUtf8(uri);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text).toLocalFile();
    if (text.contains(QLatin1String("://")))
        return {}; // another scheme: never local
    return text;
}

bool UnderRoot(const char* uri)
{
    if (tRoot.isEmpty())
        return false;
    const QString path = LocalPathOf(uri);
    if (path.isEmpty())
        return false;
    // The canonical path has its links and ".." steps resolved, so "root/../x" is judged by where
    // it really leads. It is empty for a file that does not exist, which is refused too. The slash
    // at the end of tRoot matters: with root "/a/cache/" the path "/a/cache2/s.xsl" does not
    // match.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical.startsWith(tRoot);
}

int Refuse(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char*) { return 0; }

int ReadUnderRoot(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value)
{
    return UnderRoot(value) ? 1 : 0;
}

xmlDocPtr SandboxLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    if (tRoot.isEmpty())
        return gDefaultLoader(uri, dict, options, ctxt, type);
    if (!UnderRoot(reinterpret_cast<const char*>(uri))) {
        if (tErrors)
            *tErrors += QStringLiteral("Odmowa odczytu %1\n").arg(QString::fromUtf8(reinterpret_cast<const char*>(uri)));
        return nullptr;
    }
    // Network access is switched off and DTD loading removed whatever the caller asked for;
    // libxslt's usual parse options include DTD loading.
    return gDefaultLoader(uri, dict, (options | XML_PARSE_NONET) & ~XML_PARSE_DTDLOAD, ctxt, type);
}

xmlParserInputPtr SandboxEntityLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (tRoot.isEmpty())
        return gDefaultEntityLoader(url, id, context);
    if (!UnderRoot(url)) {
        if (tErrors)
            *tErrors += QStringLiteral("Odmowa odczytu %1\n").arg(QString::fromUtf8(url ? url : ""));
        return nullptr;
    }
    return gDefaultEntityLoader(url, id, context);
}

// The library may deliver one message in several calls, so the pieces are appended without
// separators. A piece longer than the buffer is cut to 2047 bytes.
void CollectError(void*, const char* message, ...)
{
    if (!tErrors)
        return;
    char buffer[2048];
    va_list args;
    va_start(args, message);
    std::vsnprintf(buffer, sizeof buffer, message, args);
    va_end(args);
    *tErrors += QString::fromUtf8(buffer);
}

void InitSandbox()
{
    static std::once_flag once;
    // The order counts: EXSLT must be registered before its document element can be taken out, and
    // each old loader must be saved before its hook replaces it, or the hook would call itself.
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        // exsl:document writes files; the sheets only display.
        xsltUnregisterExtModuleElement(reinterpret_cast<const xmlChar*>("document"),
                                       reinterpret_cast<const xmlChar*>("http://exslt.org/common"));
        // One table serves all threads because its read check consults the thread's own tRoot. It
        // stays allocated for the life of the process.
        gPrefs = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(gPrefs, XSLT_SECPREF_WRITE_FILE, &Refuse);
        xsltSetSecurityPrefs(gPrefs, XSLT_SECPREF_CREATE_DIRECTORY, &Refuse);
        xsltSetSecurityPrefs(gPrefs, XSLT_SECPREF_WRITE_NETWORK, &Refuse);
        xsltSetSecurityPrefs(gPrefs, XSLT_SECPREF_READ_NETWORK, &Refuse);
        xsltSetSecurityPrefs(gPrefs, XSLT_SECPREF_READ_FILE, &ReadUnderRoot);
        // Includes and imports are checked against the default preferences.
        xsltSetDefaultSecurityPrefs(gPrefs);
        gDefaultLoader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(&SandboxLoader);
        gDefaultEntityLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(&SandboxEntityLoader);
    });
}

// Sets the readable folder and the error sink for one run.
class TSandboxScope {
public:
    TSandboxScope(const QString& root, QString& errors)
    {
        InitSandbox();
        const QString canonical = QFileInfo(root).canonicalFilePath();
        // A folder that does not exist leaves tRoot empty. The hooks would then pass everything
        // through, so the caller must test HasRoot before loading a sheet.
        tRoot = canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
        tErrors = &errors;
        xsltSetGenericErrorFunc(nullptr, &CollectError);
        xmlSetGenericErrorFunc(nullptr, &CollectError);
    }
    ~TSandboxScope()
    {
        tRoot.clear();
        tErrors = nullptr;
        xsltSetGenericErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
    bool HasRoot() const { return !tRoot.isEmpty(); }
};

struct TDocFree {
    void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
};
struct TStyleFree {
    void operator()(xsltStylesheet* p) const { xsltFreeStylesheet(p); }
};
struct TContextFree {
    void operator()(xsltTransformContext* p) const { xsltFreeTransformContext(p); }
};
struct TParserFree {
    void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

// The parser prints nothing, yet the failure reason can still be read from its context.
constexpr int kDataOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Parses a data document; its reason on failure.
TDoc ParseData(const QByteArray& utf8, QString& reason)
{
    InitSandbox();
    std::unique_ptr<xmlParserCtxt, TParserFree> parser(xmlNewParserCtxt());
    if (!parser) {
        reason = QStringLiteral("brak pamięci");
        return {};
    }
    // The bytes are taken as UTF-8 whatever encoding the document declares. Recovery is not
    // requested, so an ill-formed document gives null.
    TDoc doc(xmlCtxtReadMemory(parser.get(), utf8.constData(), int(utf8.size()), "dokument.xml", "UTF-8", kDataOptions));
    if (!doc) {
        const xmlError* error = xmlCtxtGetLastError(parser.get());
        reason = error && error->message ? QString::fromUtf8(error->message).trimmed()
                                         : QStringLiteral("dokument jest pusty");
        return {};
    }
    // A document type declaration leaves a subset on the parsed document, even when it is empty,
    // so its presence alone is enough to reject the data.
    if (doc->intSubset || doc->extSubset) {
        reason = QStringLiteral("dokument zawiera definicję DTD, niedozwoloną w danych");
        return {};
    }
    return doc;
}

// The serializer writes bytes in the encoding the sheet asks for. With no encoding named, or one
// Qt does not know, they are read as UTF-8.
QString DecodeResult(const xmlChar* bytes, int size, const xmlChar* encoding)
{
    const QByteArray raw(reinterpret_cast<const char*>(bytes), size);
    if (encoding) {
        QStringDecoder decoder(reinterpret_cast<const char*>(encoding));
        if (decoder.isValid())
            return decoder.decode(raw);
    }
    return QString::fromUtf8(raw);
}

} // namespace

QString CheckDataDocument(const QByteArray& utf8)
{
    QString reason;
    ParseData(utf8, reason);
    return reason;
}

TXsltRun RunSandboxedXslt(const QByteArray& documentUtf8, const QString& sheetPath, const QString& root)
{
    TXsltRun run;
    QString reason;
    TDoc doc = ParseData(documentUtf8, reason);
    if (!doc) {
        run.DocumentInvalid = true;
        run.Outcome.Error = reason;
        return run;
    }
    QString errors;
    // Declared after errors and before the library objects, so those are freed while the scope
    // still stands, and the scope lets go of errors before the string dies.
    TSandboxScope scope(root, errors);
    const QByteArray sheet = QFile::encodeName(QFileInfo(sheetPath).absoluteFilePath());
    std::unique_ptr<xsltStylesheet, TStyleFree> style;
    if (scope.HasRoot())
        style.reset(xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(sheet.constData())));
    // A sheet object can exist and still have counted compile errors; both cases are reported as
    // an unreadable sheet.
    if (!style || style->errors > 0) {
        run.SheetUnreadable = true;
        run.Outcome.Error = errors.trimmed().isEmpty() ? QStringLiteral("arkusz nie jest poprawnym XSLT")
                                                       : errors.trimmed();
        return run;
    }
    std::unique_ptr<xsltTransformContext, TContextFree> context(xsltNewTransformContext(style.get(), doc.get()));
    if (!context) {
        run.Outcome.Error = QStringLiteral("brak pamięci");
        return run;
    }
    xsltSetCtxtSecurityPrefs(gPrefs, context.get());
    xsltSetTransformErrorFunc(context.get(), nullptr, &CollectError);
    TDoc result(xsltApplyStylesheetUser(style.get(), doc.get(), nullptr, nullptr, nullptr, context.get()));
    // A sheet that stops itself with a terminating message can still leave a partial result, so
    // the state is checked as well as the pointer.
    if (!result || context->state != XSLT_STATE_OK) {
        run.Outcome.Error = errors.trimmed().isEmpty() ? QStringLiteral("przekształcenie nie powiodło się")
                                                       : errors.trimmed();
        return run;
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    if (xsltSaveResultToString(&bytes, &size, result.get(), style.get()) < 0) {
        run.Outcome.Error = QStringLiteral("nie można zapisać wyniku przekształcenia");
        return run;
    }
    const xmlChar* encoding = nullptr;
    // Looks through the sheet and its imports in order of precedence for the first one that names
    // an output encoding.
    XSLT_GET_IMPORT_PTR(encoding, style.get(), encoding);
    // An empty result has no bytes and still counts as success, with empty HTML.
    run.Outcome.Html = bytes ? DecodeResult(bytes, size, encoding) : QString();
    xmlFree(bytes);
    run.Outcome.Ok = true;
    return run;
}

} // namespace vendaro
