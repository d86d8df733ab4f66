#pragma once
// A schema file of the tree read as a document, for tests that take the
// limits of the FA(3) structure from the schema itself with XPath.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libxml/parser.h>
#include <libxml/xmlregexp.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace vendaro::test {

struct TSchema {
    xmlDocPtr Doc = nullptr;
    xmlXPathContextPtr Ctx = nullptr;
    // `file` inside the schemas folder; the FA(3) schema when not given.
    explicit TSchema(const char* file = "ksef/schemat_FA(3)_v1-0E.xsd")
    {
        const QByteArray path = QByteArray(VENDARO_SCHEMAS_DIR) + '/' + file;
        Doc = xmlReadFile(path.constData(), nullptr, XML_PARSE_NONET);
        Ctx = xmlXPathNewContext(Doc);
        xmlXPathRegisterNs(Ctx, BAD_CAST "xsd", BAD_CAST "http://www.w3.org/2001/XMLSchema");
    }
    ~TSchema()
    {
        xmlXPathFreeContext(Ctx);
        xmlFreeDoc(Doc);
    }
    TSchema(const TSchema&) = delete;
    TSchema& operator=(const TSchema&) = delete;
    QStringList Values(const char* xpath) const
    {
        QStringList out;
        xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath, Ctx);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
                xmlChar* v = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
                out << QString::fromUtf8(reinterpret_cast<const char*>(v));
                xmlFree(v);
            }
        xmlXPathFreeObject(r);
        return out;
    }
    QStringList Values(const QString& xpath) const { return Values(xpath.toUtf8().constData()); }
};

// Whether the schema's own pattern (XML Schema regular expressions, anchored)
// accepts the text, as libxml2 decides it.
inline bool SchemaPatternAccepts(const QString& pattern, const QString& text)
{
    const QByteArray p = pattern.toUtf8();
    xmlRegexpPtr re = xmlRegexpCompile(BAD_CAST p.constData());
    const QByteArray t = text.toUtf8();
    const bool ok = re && xmlRegexpExec(re, BAD_CAST t.constData()) == 1;
    xmlRegFreeRegexp(re);
    return ok;
}

} // namespace vendaro::test
