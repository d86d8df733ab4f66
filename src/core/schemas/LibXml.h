#pragma once

namespace vendaro {

// Initialises libxml2 once for the whole process (xmlInitParser, which must
// run before threads use the library) and installs the external entity loader
// that refuses every URL other than a local file, so that no schema, DTD or
// entity is ever fetched from the network. Every unit that uses libxml2 calls
// it before its first use; later calls cost nothing.
void InitLibXml();

// Whether a URL or path names something the guard refuses (a scheme other than
// "file"); exposed for tests.
bool IsBlockedXmlResource(const char* url);

} // namespace vendaro
