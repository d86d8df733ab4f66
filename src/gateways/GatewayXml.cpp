/*
 * Parses XML with libxml2, finds element texts in it and produces canonical text. ParseGatewayXml
 * is the single way in, so CanonicalXml refuses whatever it refuses, but with an exception where
 * the parser returns null. The document is owned by a smart pointer, while the buffers libxml2
 * allocates are copied into Qt types and freed by hand.
 */
#include "gateways/GatewayXml.h"

#include "base/Exceptions.h"
#include "core/schemas/LibXml.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace vendaro {

void TXmlDocDeleter::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

TGatewayXmlDoc ParseGatewayXml(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kGatewayXmlMaxBytes)
        return nullptr;
    InitLibXml();
    // No entity substitution, no DTD loading, no network; a document that
    // declares a DTD at all is refused (nothing the gateways send has one).
    TGatewayXmlDoc doc(xmlReadMemory(bytes.constData(), int(bytes.size()), "gateway.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc.get()))
        return nullptr;
    return doc;
}

namespace {

// Searches depth first in document order. The name libxml2 keeps has no prefix, so "Fault" matches
// soapenv:Fault, while "status" does not match statusOpis.
xmlNodePtr FindElement(xmlNodePtr node, const char* localName)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (std::strcmp(reinterpret_cast<const char*>(n->name), localName) == 0)
            return n;
        if (xmlNodePtr inner = FindElement(n->children, localName))
            return inner;
    }
    return nullptr;
}

} // namespace

QString GatewayXmlText(_xmlDoc* doc, const char* localName, bool* found)
{
    xmlNodePtr node = doc ? FindElement(xmlDocGetRootElement(doc), localName) : nullptr;
    if (found)
        *found = node != nullptr;
    if (!node)
        return {};
    // The content includes the text of nested elements; the returned buffer belongs to the caller.
    xmlChar* text = xmlNodeGetContent(node);
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return value;
}

QByteArray CanonicalXml(const QByteArray& bytes)
{
    TGatewayXmlDoc doc = ParseGatewayXml(bytes);
    if (!doc)
        throw EArgumentError(QStringLiteral("Dokument XML jest nieczytelny."));
    xmlChar* out = nullptr;
    // The zero leaves comments out. The call allocates the buffer and returns its length, negative
    // on failure.
    const int size = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, &out);
    if (size < 0 || !out)
        throw EArgumentError(QStringLiteral("Nie można przygotować dokumentu XML do podpisu."));
    QByteArray result(reinterpret_cast<const char*>(out), size);
    xmlFree(out);
    return result;
}

QString XmlAttributeEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        // Written literally, these three would be turned into spaces when a parser normalises the
        // attribute.
        case u'\t': out += QStringLiteral("&#x9;"); break;
        case u'\n': out += QStringLiteral("&#xA;"); break;
        case u'\r': out += QStringLiteral("&#xD;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace vendaro
