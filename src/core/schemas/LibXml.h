#pragma once
#include <QString>
#include <QStringList>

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

// While an object lives, libxml2 on the creating thread opens only the files
// named in `names` inside `folder`, whatever way a URL asks for them (percent
// escapes, character references, "..", absolute paths, entities): any other
// request is refused before a file is opened. A name asked for in another
// letter case gets the file of the set. With no names nothing is opened at
// all, as when a document is parsed from memory. Scopes do not nest.
class TXmlFileSetScope {
public:
    TXmlFileSetScope(const QString& folder, const QStringList& names);
    ~TXmlFileSetScope();
    TXmlFileSetScope(const TXmlFileSetScope&) = delete;
    TXmlFileSetScope& operator=(const TXmlFileSetScope&) = delete;

    // The file of the set that the URL or path names, or empty when it names
    // none (then the scope refuses it).
    QString Resolve(const char* url) const;

private:
    QString FFolder;
    QStringList FNames;
    TXmlFileSetScope* FPrevious = nullptr;
};

} // namespace vendaro
