#include "support/XmlSignatureCheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>

namespace vendaro::test {

namespace {

// libxmlsec1 once per process; signatures are verified one at a time.
std::mutex GXmlSecLock;

void Walk(xmlDocPtr doc, xmlNodePtr node, const std::function<void(_xmlNode*)>& visit)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        // The Id of xades:SignedProperties or ds:Object is an XML ID only because we say so.
        if (xmlAttrPtr id = xmlHasProp(n, BAD_CAST "Id")) {
            xmlChar* value = xmlNodeListGetString(doc, id->children, 1);
            xmlAddID(nullptr, doc, value, id);
            xmlFree(value);
        }
        if (visit)
            visit(n);
        Walk(doc, n->children, visit);
    }
}

} // namespace

bool VerifyXmlSignature(const std::string& xml, std::string& failure, const std::function<void(_xmlNode*)>& visit)
{
    std::lock_guard guard(GXmlSecLock);
    static bool ready = [] {
        xmlInitParser();
        return xmlSecInit() >= 0 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
    }();
    if (!ready) {
        failure = "xmlsec nie działa";
        return false;
    }
    xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), "signed.xml", nullptr, XML_PARSE_NONET);
    if (!doc) {
        failure = "dokument XML nieczytelny";
        return false;
    }
    bool ok = false;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    Walk(doc, root, visit);
    xmlNodePtr signature = xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs);
    if (!signature) {
        failure = "brak podpisu";
    } else {
        xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
        xmlSecCryptoAppDefaultKeysMngrInit(manager);
        xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(manager);
        ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
        if (xmlSecDSigCtxVerify(ctx, signature) < 0)
            failure = "weryfikacja podpisu nie powiodła się";
        else if (ctx->status != xmlSecDSigStatusSucceeded)
            failure = "podpis nieprawidłowy";
        else
            ok = true;
        xmlSecDSigCtxDestroy(ctx);
        xmlSecKeysMngrDestroy(manager);
    }
    xmlFreeDoc(doc);
    return ok;
}

} // namespace vendaro::test
