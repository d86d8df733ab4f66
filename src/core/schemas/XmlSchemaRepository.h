#pragma once
#include "core/schemas/XmlSchema.h"

#include <functional>

namespace vendaro {

class TDbConnection;

// The store of XSD schemas in the database (table schemat_xml, migration
// module "Schematy"). Every operation brings the table up to date first, so
// the store works on first use. Belongs to the thread of its connection.
class TXmlSchemaRepository {
public:
    // Refuses a missing connection.
    explicit TXmlSchemaRepository(TDbConnection* connection);

    TDbConnection& Connection() const { return *FConnection; }

    // Registers the migration steps (when not yet) and runs the module
    // "Schematy"; raises EXmlSchemaError with the migrator's message.
    void CreateSchema() const;

    // Stores the files that the table lacks, compared by file name (letter
    // case ignored) and digest; the digest is taken from each file's content,
    // and a missing namespace from its targetNamespace. One transaction (or
    // the caller's). Returns the number of files added.
    int AddMissing(const TXmlSchemaFiles& files);

    // Every stored file with its content, ordered by file name, then id.
    TXmlSchemaFiles GetSchemas() const;
    // The same without the contents (for comparisons with a catalogue).
    TXmlSchemaFiles GetSchemaKeys() const;
    // The entries of one structure (letter case ignored), without contents,
    // in the order of GetSchemaKeys.
    TXmlSchemaFiles GetStructureKeys(const QString& structure) const;

    // The newest stored file of that name (letter case ignored).
    bool FindByFileName(const QString& fileName, TXmlSchemaFile& file) const;

    // The main file of the structure that applies on the day: among the
    // structure's entries, newest validity start first (an open start last),
    // then newest id, the first whose range holds the day (open ends
    // unbounded) and that no newer entry of the same file name supersedes.
    // False with an empty record when there is none.
    bool FindMain(const QString& structure, const QDate& day, TXmlSchemaFile& file) const;

    // The main file followed by every file it imports or includes, directly or
    // through others, each once. A referenced file missing from the store
    // raises EXmlSchemaError "Brak schematu %s potrzebnego do %s.".
    TXmlSchemaFiles Resolve(const TXmlSchemaFile& main) const;

    // Sets the validity period of a stored entry and records the time of the
    // change; false when there is no such entry.
    bool SetValidity(int id, const QDate& validFrom, const QDate& validTo);

private:
    TDbConnection* FConnection;
};

// Resolves a set through any lookup by file name (the store or the built-in
// list): the main file first, then its imports and includes, each once.
using TXmlSchemaLookup = std::function<bool(const QString& fileName, TXmlSchemaFile& file)>;
TXmlSchemaFiles ResolveXmlSchemaSet(const TXmlSchemaFile& main, const TXmlSchemaLookup& lookup);

// Registers the steps of the migration module "Schematy" with the program's
// migrator; a second call does nothing.
void RegisterXmlSchemaMigrations();

} // namespace vendaro
