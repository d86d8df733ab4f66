#pragma once
// The XML the gateways read and write: answers and signed files parsed without
// a DTD, entities or the network and only up to a size, texts found by local
// name, and documents put into exclusive canonical form for signatures.
#include "core/OutsideLimits.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct _xmlDoc;

namespace vendaro {

// A SOAP answer or a signed metadata file is a few kilobytes; a UPO is larger
// but well under this.
constexpr qint64 kGatewayXmlMaxBytes = DefaultHttpLimits(hrkDownload).MaxAnswerBytes;

struct TXmlDocDeleter {
    void operator()(_xmlDoc* doc) const;
};
using TGatewayXmlDoc = std::unique_ptr<_xmlDoc, TXmlDocDeleter>;

// Null when the text is too large, not well-formed or carries a DTD.
TGatewayXmlDoc ParseGatewayXml(const QByteArray& bytes);
// The text of the first element of that local name (any namespace); `found`
// tells an empty element from a missing one.
QString GatewayXmlText(_xmlDoc* doc, const char* localName, bool* found = nullptr);
// The document in exclusive canonical form without comments (UTF-8); raises
// EArgumentError for a text that is no safe XML document.
QByteArray CanonicalXml(const QByteArray& bytes);
// The text fit for an XML attribute value in canonical form.
QString XmlAttributeEscape(const QString& text);

} // namespace vendaro
