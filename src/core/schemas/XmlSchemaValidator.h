#pragma once
#include "core/schemas/XmlSchema.h"

namespace vendaro {

class TXmlSchemaRepository;

// The outcome of one validation.
struct TXmlSchemaValidationResult {
    QString Error;       // the first problem; empty when the document is valid
    QStringList Errors;  // every problem found (the first alone unless all were asked for)
    TXmlSchemaFile Schema; // the main schema used

    bool IsValid() const { return ErrorList().isEmpty(); }
    // Errors when not empty, else Error alone when not empty, else nothing.
    QStringList ErrorList() const;
};

// XSD validation with libxml2. A schema set is written into a sub-folder of a
// cache folder (one sub-folder per set of file names and digests, with every
// schemaLocation cut to a bare file name) and compiled from there; nothing is
// read from the network, and documents with a DOCTYPE are refused, so no DTD
// and no entity of a document is ever processed. A compiled set is kept for
// the whole process (for one cache folder, file names and exactly the same
// texts) and shared by every validator and thread; each validation has its
// own context, so validators may run on several threads at once.
class TXmlSchemaValidator {
public:
    // Refuses a missing repository. An empty cache folder means the default one.
    explicit TXmlSchemaValidator(TXmlSchemaRepository* repository, const QString& cacheDir = {});

    TXmlSchemaRepository* Repository() const { return FRepository; }
    // The cache folder in use (the default one when none was given).
    const QString& CacheDir() const { return FCacheDir; }

    // Validates against the main schema of the structure that applies on the
    // date (TXmlSchemaRepository::FindMain) with everything it imports.
    TXmlSchemaValidationResult Validate(const QString& xml, const QString& structure, const QDate& date,
                                        bool allErrors = false) const;

    // Validates against a set of schemas, the main one first. Misuse (no
    // schemas, an unusable file name, two different files of one name) and a
    // cache folder that cannot be written raise EXmlSchemaError; a schema that
    // does not compile and every problem of the document are in the result.
    // A set compiled before from the same texts for the same cache folder is
    // not written or compiled again.
    static TXmlSchemaValidationResult ValidateSet(const QString& xml, const TXmlSchemaFiles& schemas,
                                                  const QString& cacheDir, bool allErrors);

    // Validates against the schema file of that name with its imports: the
    // newest stored one when a repository is given, else the built-in one.
    // Every failure, schema problems included, is returned in Error.
    static TXmlSchemaValidationResult ValidateFile(const QString& xml, const QString& mainFile,
                                                   TXmlSchemaRepository* repository, const QString& cacheDir,
                                                   bool allErrors);

    // Whether the repository (or, without one, the built-in list) holds a
    // schema file of that name (letter case ignored).
    static bool IsFileAvailable(const QString& mainFile, TXmlSchemaRepository* repository);

    // Drops every compiled set kept; validations in progress keep theirs.
    static void ClearCompiledSchemas();

    // The folder "SchematyXSD" in the program's data folder.
    static QString DefaultCacheDir();

private:
    TXmlSchemaRepository* FRepository;
    QString FCacheDir;
};

} // namespace vendaro
