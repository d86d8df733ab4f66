/*
 * Gives access to the XML schemas that come with the program, from two separate sources. One is a
 * list in memory, filled by registration and guarded by one mutex; the other is a folder on disk,
 * located anew at each call and read file by file. Reading a file from the folder does not
 * register it: a caller that wants it in the list passes it to RegisterBuiltInSchemaFiles.
 */
#include "core/schemas/BuiltInSchemas.h"
#include "base/Format.h"
#include "core/AppDataDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace vendaro {

namespace {

struct TBuiltInList {
    std::mutex Lock;
    TXmlSchemaFiles Files;
};

// The list is created at first use, so registration works even while other static objects are
// still being set up.
TBuiltInList& List()
{
    static TBuiltInList list;
    return list;
}

// The pointer leads into the given list and is good only until that list changes; for the shared
// list, hold the lock while using it. Null when no name matches.
const TXmlSchemaFile* FindIn(const TXmlSchemaFiles& files, const QString& fileName)
{
    for (const TXmlSchemaFile& f : files)
        if (SameXmlSchemaFileName(f.FileName, fileName))
            return &f;
    return nullptr;
}

// A folder holds the schemas when it has their catalog.
bool IsSchemasFolder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("catalog.xml"))).isFile();
}

// Both paths are made absolute and their ".." parts resolved before comparing. The added slash
// keeps a sibling such as "schemas2" from passing as part of "schemas". The folder itself counts
// as inside.
bool IsInside(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString inner = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return inner == root || inner.startsWith(root + u'/');
}

} // namespace

QString BuiltInSchemasFolder()
{
    const QString program = ProgramFolder();
    // An empty name would make QDir look in the current directory, so no place is tried without a
    // program folder.
    if (!program.isEmpty()) {
        const QString beside = QDir(program).filePath(QStringLiteral("schemas"));
        if (IsSchemasFolder(beside))
            return QDir::cleanPath(beside);
#ifdef VENDARO_SCHEMAS_INSTALL_RELATIVE
        const QString installed = QDir(program).filePath(QStringLiteral(VENDARO_SCHEMAS_INSTALL_RELATIVE));
        if (IsSchemasFolder(installed))
            return QDir::cleanPath(installed);
#endif
#if defined(VENDARO_SCHEMAS_SOURCE_DIR) && defined(VENDARO_BUILD_DIR)
        // A build tree is no installation: its programs read the copy in the
        // source tree they were built from, and only they do.
        if (IsInside(program, QStringLiteral(VENDARO_BUILD_DIR))
            && IsSchemasFolder(QStringLiteral(VENDARO_SCHEMAS_SOURCE_DIR)))
            return QDir::cleanPath(QStringLiteral(VENDARO_SCHEMAS_SOURCE_DIR));
#endif
    }
    return QString();
}

TXmlSchemaFile ReadBuiltInSchemaFile(const QString& relativePath)
{
    const QString folder = BuiltInSchemasFolder();
    const QString relative = relativePath.trimmed();
    const QString path = QDir(folder).filePath(relative);
    QFile file(path);
    // The order matters: an empty folder is refused before IsInside, which would resolve it
    // against the current directory, and the file is opened only when all other checks have
    // passed. An absolute path is refused because filePath would return it unchanged, ignoring the
    // folder.
    if (folder.isEmpty() || relative.isEmpty() || QDir::isAbsolutePath(relative) || !IsInside(path, folder)
        || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EXmlSchemaError(Format("Brak wbudowanego schematu %s w programie.", relative));
    TXmlSchemaFile f;
    f.FileName = QFileInfo(path).fileName();
    f.Content = QString::fromUtf8(file.readAll());
    return f;
}

void RegisterBuiltInSchemaFiles(const TXmlSchemaFiles& files)
{
    TXmlSchemaFiles prepared;
    for (TXmlSchemaFile f : files) {
        if (!IsValidXmlSchemaFileName(f.FileName))
            throw EXmlSchemaError(Format("Niedozwolona nazwa pliku schematu: \"%s\".", f.FileName));
        if (f.Content.isEmpty())
            throw EXmlSchemaError(Format("Schemat %s nie ma treści.", f.FileName));
        // Id, source and digest are set here whatever the caller gave; only a namespace already
        // filled in is kept. This runs before the lock is taken, so hashing does not hold up
        // readers.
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
        // Looking in this call's own additions too makes a name given twice in one call follow the
        // same rule as one already listed: same digest skipped, different digest refused.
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
    // The copy is made under the lock, so the caller can go through it while another thread
    // registers files.
    return List().Files;
}

bool FindBuiltInSchemaFile(const QString& fileName, TXmlSchemaFile& file)
{
    std::lock_guard guard(List().Lock);
    if (const TXmlSchemaFile* f = FindIn(List().Files, fileName.trimmed())) {
        file = *f;
        return true;
    }
    // A miss clears the result, so a reused variable does not keep the previous file.
    file = TXmlSchemaFile();
    return false;
}

void ClearBuiltInSchemaFiles()
{
    std::lock_guard guard(List().Lock);
    List().Files.clear();
}

} // namespace vendaro
