#include "core/schemas/BuiltInSchemas.h"
#include "base/Format.h"

#include <mutex>

namespace vendaro {

namespace {

struct TBuiltInList {
    std::mutex Lock;
    TXmlSchemaFiles Files;
};

TBuiltInList& List()
{
    static TBuiltInList list;
    return list;
}

const TXmlSchemaFile* FindIn(const TXmlSchemaFiles& files, const QString& fileName)
{
    for (const TXmlSchemaFile& f : files)
        if (SameXmlSchemaFileName(f.FileName, fileName))
            return &f;
    return nullptr;
}

} // namespace

void RegisterBuiltInSchemaFiles(const TXmlSchemaFiles& files)
{
    TXmlSchemaFiles prepared;
    for (TXmlSchemaFile f : files) {
        if (!IsValidXmlSchemaFileName(f.FileName))
            throw EXmlSchemaError(Format("Niedozwolona nazwa pliku schematu: \"%s\".", f.FileName));
        if (f.Content.isEmpty())
            throw EXmlSchemaError(Format("Schemat %s nie ma treści.", f.FileName));
        f.Id = 0;
        f.Source = xssProgram;
        f.Sha256 = XmlSchemaContentHash(f.Content);
        if (f.Namespace.isEmpty())
            f.Namespace = XmlSchemaTargetNamespace(f.Content);
        prepared << f;
    }
    std::lock_guard guard(List().Lock);
    TXmlSchemaFiles& list = List().Files;
    // Check everything first, so that a refused call adds nothing.
    TXmlSchemaFiles added;
    for (const TXmlSchemaFile& f : std::as_const(prepared)) {
        const TXmlSchemaFile* known = FindIn(list, f.FileName);
        if (!known)
            known = FindIn(added, f.FileName);
        if (known) {
            if (known->Sha256 != f.Sha256)
                throw EXmlSchemaError(
                    Format("Wbudowany schemat %s jest już zarejestrowany z inną treścią.", f.FileName));
            continue;
        }
        added << f;
    }
    list << added;
}

TXmlSchemaFiles BuiltInSchemaFiles()
{
    std::lock_guard guard(List().Lock);
    return List().Files;
}

bool FindBuiltInSchemaFile(const QString& fileName, TXmlSchemaFile& file)
{
    std::lock_guard guard(List().Lock);
    if (const TXmlSchemaFile* f = FindIn(List().Files, fileName.trimmed())) {
        file = *f;
        return true;
    }
    file = TXmlSchemaFile();
    return false;
}

void ClearBuiltInSchemaFiles()
{
    std::lock_guard guard(List().Lock);
    List().Files.clear();
}

} // namespace vendaro
