#pragma once
// XML signatures verified the way a ministry's service does it: libxml2
// without the network, libxmlsec1 on OpenSSL, the certificate of KeyInfo taken
// as it is (the test certificates have no chain), every Id attribute an XML ID.
#include <functional>
#include <string>

struct _xmlNode;

namespace vendaro::test {

// True when the document's first ds:Signature verifies; `failure` says why not.
// `visit` sees every element of the document, before the check.
bool VerifyXmlSignature(const std::string& xml, std::string& failure,
                        const std::function<void(_xmlNode*)>& visit = {});

// Signs the document as a signer outside the program would: an enveloped
// ds:Signature (exclusive C14N, RSA-SHA256) as the root's last child, made by
// libxmlsec1 with a fresh RSA test key whose self-signed certificate is in
// KeyInfo. Empty with `failure` set when it cannot.
std::string SignXmlEnveloped(const std::string& xml, std::string& failure);

} // namespace vendaro::test
