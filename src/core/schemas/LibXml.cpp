#include "core/schemas/LibXml.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemastypes.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace vendaro {

namespace {

xmlExternalEntityLoader PreviousLoader = nullptr;
thread_local TXmlFileSetScope* ActiveScope = nullptr;

xmlParserInputPtr LocalOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (IsBlockedXmlResource(url))
        return nullptr;
    if (ActiveScope) {
        // The file the scope chose is opened, never the URL as written.
        const QString file = ActiveScope->Resolve(url);
        if (file.isEmpty())
            return nullptr;
        const QByteArray path = QFile::encodeName(file);
        return PreviousLoader ? PreviousLoader(path.constData(), id, context) : nullptr;
    }
    return PreviousLoader ? PreviousLoader(url, id, context) : nullptr;
}

// A local path from a URL or path as libxml2 hands it over: "file:" URLs and
// percent escapes decoded.
QString LocalPathOf(const char* url)
{
    const QByteArray raw(url);
    if (raw.startsWith("file:") || raw.startsWith("FILE:")) {
        const QUrl parsed = QUrl::fromEncoded(raw);
        if (!parsed.isValid() || !parsed.isLocalFile())
            return {};
        return parsed.toLocalFile();
    }
    return QFile::decodeName(QByteArray::fromPercentEncoding(raw));
}

} // namespace

bool IsBlockedXmlResource(const char* url)
{
    if (!url)
        return false;
    // A scheme is letters, digits, "+", "-" or "." after a first letter, then ":".
    const char* p = url;
    if (!std::isalpha(static_cast<unsigned char>(*p)))
        return false;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.')
        ++p;
    if (*p != ':')
        return false;
    const size_t length = size_t(p - url);
    // "file:" is the only scheme that stays on this machine. A one-letter
    // "scheme" would be a drive letter, which paths here never have; refuse it too.
    return !(length == 4 && strncasecmp(url, "file", 4) == 0);
}

TXmlFileSetScope::TXmlFileSetScope(const QString& folder, const QStringList& names)
    : FFolder(QDir::cleanPath(QDir(folder).absolutePath())), FNames(names), FPrevious(ActiveScope)
{
    ActiveScope = this;
}

TXmlFileSetScope::~TXmlFileSetScope() { ActiveScope = FPrevious; }

QString TXmlFileSetScope::Resolve(const char* url) const
{
    if (!url || FNames.isEmpty())
        return {};
    // A plain path is taken as written and with its escapes decoded: either
    // way only a file of the set can come out.
    const QByteArray raw(url);
    QStringList paths{LocalPathOf(url)};
    if (!raw.startsWith("file:") && !raw.startsWith("FILE:"))
        paths << QFile::decodeName(raw);
    for (const QString& path : std::as_const(paths)) {
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            continue;
        const QString clean = QDir::cleanPath(path);
        const qsizetype slash = clean.lastIndexOf(u'/');
        if (slash < 0 || clean.left(slash) != FFolder)
            continue;
        const QString name = clean.mid(slash + 1);
        for (const QString& allowed : FNames)
            if (allowed.compare(name, Qt::CaseInsensitive) == 0)
                return FFolder + u'/' + allowed;
    }
    return {};
}

void InitLibXml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The built-in types of XML Schema are set up on first use without a
        // lock: done here, two threads compiling their first schemas at once
        // cannot both build them.
        xmlSchemaInitTypes();
        PreviousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(&LocalOnlyLoader);
    });
}

} // namespace vendaro
