#include "core/schemas/LibXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace vendaro {

namespace {

xmlExternalEntityLoader PreviousLoader = nullptr;

xmlParserInputPtr LocalOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (IsBlockedXmlResource(url))
        return nullptr;
    return PreviousLoader ? PreviousLoader(url, id, context) : nullptr;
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

void InitLibXml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        PreviousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(&LocalOnlyLoader);
    });
}

} // namespace vendaro
