/*
 * Signs and verifies XML in memory with libxmlsec1, so tests can check signatures without files or
 * a network. Both public functions take the same lock, make sure the library is started, parse the
 * text into a tree of their own and free it before returning. Signing builds an empty signature
 * template in the tree and lets the library fill it with a key made for that call. Verifying first
 * registers the Id attributes and shows the elements to the caller, then checks the first
 * signature found.
 */
#include "support/XmlSignatureCheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>

namespace vendaro::test {

namespace {

// libxmlsec1 once per process; signatures are verified one at a time.
std::mutex GXmlSecLock;

// Goes along the siblings in a loop and down to the children by recursion, so a parent is visited
// before its children, in document order.
void Walk(xmlDocPtr doc, xmlNodePtr node, const std::function<void(_xmlNode*)>& visit)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        // The Id of xades:SignedProperties or ds:Object is an XML ID only because we say so.
        if (xmlAttrPtr id = xmlHasProp(n, BAD_CAST "Id")) {
            // The value is a copy that belongs to this code and must be freed. Registering it lets
            // a reference such as "#abc" find its element; without that the lookup fails, as no
            // DTD declares the attribute.
            xmlChar* value = xmlNodeListGetString(doc, id->children, 1);
            xmlAddID(nullptr, doc, value, id);
            xmlFree(value);
        }
        if (visit)
            visit(n);
        Walk(doc, n->children, visit);
    }
}

bool XmlSecReady()
{
    // Runs on the first call only, and its result is kept: after a failed start every later call
    // returns false without another attempt.
    static bool ready = [] {
        xmlInitParser();
        return xmlSecInit() >= 0 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
    }();
    return ready;
}

// A fresh RSA key and its self-signed certificate, both PEM.
bool MakeTestKey(std::string& keyPem, std::string& certPem)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        return false;
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 11);
    // Valid from an hour ago until 3600 * 24 * 30 = 2,592,000 seconds, or 30 days, from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Podpis testowy"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. The signature covers all the fields, so it has
    // to come after the last of them is set.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    const auto pem = [](const std::function<int(BIO*)>& write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        // The bytes still belong to the BIO, so they are copied into the string before it is
        // freed.
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, std::size_t(size));
        BIO_free(bio);
        return text;
    };
    keyPem = pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    certPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, cert); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return !keyPem.empty() && !certPem.empty();
}

} // namespace

std::string SignXmlEnveloped(const std::string& xml, std::string& failure)
{
    std::lock_guard guard(GXmlSecLock);
    std::string keyPem, certPem;
    if (!XmlSecReady() || !MakeTestKey(keyPem, certPem)) {
        failure = "xmlsec nie działa";
        return {};
    }
    xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), "unsigned.xml", nullptr, XML_PARSE_NONET);
    if (!doc) {
        failure = "dokument XML nieczytelny";
        return {};
    }
    std::string result;
    // The template belongs to the document once it is added under the root, and is freed with it.
    xmlNodePtr signature = xmlSecTmplSignatureCreate(doc, xmlSecTransformExclC14NId, xmlSecTransformRsaSha256Id, nullptr);
    xmlAddChild(xmlDocGetRootElement(doc), signature);
    // The empty URI means the whole document. The enveloped transform has to leave the signature
    // out of the digest, or writing the signature would change what was digested; canonicalization
    // then turns the rest into bytes.
    xmlNodePtr reference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr, BAD_CAST "", nullptr);
    xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId);
    xmlSecTmplReferenceAddTransform(reference, xmlSecTransformExclC14NId);
    xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    // Only an empty place for the certificate; signing fills it from the one loaded onto the key
    // below.
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(keyInfo));
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    // The context owns the key from here on and frees it when destroyed.
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(keyPem.data()),
                                                static_cast<xmlSecSize>(keyPem.size()), xmlSecKeyDataFormatPem, nullptr, nullptr,
                                                nullptr);
    // The order matters: the certificate must be on the key before signing starts. A failure at
    // any step leaves the result empty.
    if (!ctx->signKey
        || xmlSecCryptoAppKeyCertLoadMemory(ctx->signKey, reinterpret_cast<const xmlSecByte*>(certPem.data()),
                                            static_cast<xmlSecSize>(certPem.size()), xmlSecKeyDataFormatPem) < 0
        || xmlSecDSigCtxSign(ctx, signature) < 0) {
        failure = "podpisanie nie powiodło się";
    } else {
        xmlChar* text = nullptr;
        int size = 0;
        // Signing wrote the digest, signature value and certificate into this same tree, so the
        // dump holds the signed document.
        xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
        result.assign(reinterpret_cast<const char*>(text), std::size_t(size));
        xmlFree(text);
    }
    xmlSecDSigCtxDestroy(ctx);
    xmlFreeDoc(doc);
    return result;
}

bool VerifyXmlSignature(const std::string& xml, std::string& failure, const std::function<void(_xmlNode*)>& visit)
{
    std::lock_guard guard(GXmlSecLock);
    if (!XmlSecReady()) {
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
    // Must come before verification, which looks references up among the registered IDs. The
    // visitor runs with the lock held, so it must not call this function or SignXmlEnveloped.
    Walk(doc, root, visit);
    xmlNodePtr signature = xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs);
    if (!signature) {
        failure = "brak podpisu";
    } else {
        xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
        xmlSecCryptoAppDefaultKeysMngrInit(manager);
        xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(manager);
        // The manager holds no trusted certificates, so the key is taken from the certificate in
        // KeyInfo without building a chain.
        ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
        // A negative result means the check could not be carried out. A document altered after
        // signing is normally processed to the end and shows up in the status instead, hence the
        // two messages.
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
