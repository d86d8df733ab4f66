#include "core/schemas/XmlSchemaValidator.h"
#include "core/AppDataDirectory.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/LibXml.h"
#include "core/schemas/XmlSchemaRepository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <iterator>
#include <list>
#include <memory>
#include <mutex>

namespace vendaro {

namespace {

// More messages than this are of no use to anybody reading them.
constexpr int kMaxMessages = 1000;

// Problems reported by libxml2 for one context.
struct TXmlProblems {
    QStringList Messages;
    bool Doctype = false;
};

QString ProblemText(const xmlError* e)
{
    QString text = QString::fromUtf8(e->message ? e->message : "").trimmed();
    if (text.isEmpty())
        text = Format("błąd %d", e->code);
    QString where;
    if (e->file && *e->file) {
        const QString file = QFileInfo(QUrl::fromPercentEncoding(QByteArray(e->file))).fileName();
        if (!file.isEmpty())
            where = Format("plik %s, ", file);
    }
    if (e->line > 0)
        return where + Format("wiersz %d: %s", e->line, text);
    if (!where.isEmpty())
        return where.left(where.size() - 2) + QStringLiteral(": ") + text;
    return text;
}

void AddProblem(TXmlProblems* problems, const xmlError* e)
{
    if (!problems || !e || e->level < XML_ERR_ERROR)
        return;
    if (problems->Messages.size() < kMaxMessages)
        problems->Messages << ProblemText(e);
}

#if LIBXML_VERSION >= 21200
using TXmlErrorArg = const xmlError*;
#else
using TXmlErrorArg = xmlErrorPtr;
#endif

// Schema parser and validator: the data pointer is ours.
void CollectProblem(void* data, TXmlErrorArg error) { AddProblem(static_cast<TXmlProblems*>(data), error); }

// Document parser: libxml2 hands over its own context; ours hangs on _private.
void CollectParserProblem(void* data, TXmlErrorArg error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (ctxt)
        AddProblem(static_cast<TXmlProblems*>(ctxt->_private), error);
}

// A DOCTYPE ends the parse before any declaration of it is read: documents of
// the official structures never carry one, and an internal subset is how
// entity expansion and external entities get in.
void RefuseDoctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (!ctxt)
        return;
    if (auto* problems = static_cast<TXmlProblems*>(ctxt->_private))
        problems->Doctype = true;
    xmlStopParser(ctxt);
}

struct TDocFree {
    void operator()(xmlDocPtr p) const { xmlFreeDoc(p); }
};
struct TParserCtxtFree {
    void operator()(xmlParserCtxtPtr p) const { xmlFreeParserCtxt(p); }
};
struct TSchemaParserFree {
    void operator()(xmlSchemaParserCtxtPtr p) const { xmlSchemaFreeParserCtxt(p); }
};
struct TSchemaFree {
    void operator()(xmlSchemaPtr p) const { xmlSchemaFree(p); }
};
struct TValidCtxtFree {
    void operator()(xmlSchemaValidCtxtPtr p) const { xmlSchemaFreeValidCtxt(p); }
};

// The text as written into the cache: no byte-order mark, imports by bare file
// name, and UTF-8 declared, since UTF-8 is what is written whatever the
// original file declared.
QByteArray CacheBytes(const QString& content)
{
    static const QRegularExpression declaredEncoding(
        QStringLiteral(R"re(\A(\s*<\?xml[^>]*?\bencoding\s*=\s*)(["'])([^"']*)\2)re"));
    QString text = FlattenSchemaLocations(StripUtf8Bom(content));
    const auto m = declaredEncoding.match(text);
    if (m.hasMatch() && m.captured(3).compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0)
        text.replace(m.capturedStart(3), m.capturedLength(3), QStringLiteral("UTF-8"));
    return text.toUtf8();
}

struct TCachedSet {
    QString Folder;
    QString MainPath;
    QStringList Names;      // the files written, main one first
    QList<QByteArray> Bytes; // their texts as written, in the same order
};

// Whether a schema's DOCTYPE reaches outside the text: an external subset
// or an external entity (general or parameter). Official schemas use internal
// entities at most (the XML signature schema of UBL does); anything that
// names a file or an address is refused before the schema is compiled. The
// text is parsed without loading or substituting anything.
void NoteExternalEntity(void* payload, void* data, const xmlChar*)
{
    const auto* entity = static_cast<const xmlEntity*>(payload);
    if (entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PARAMETER_ENTITY
        && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
        *static_cast<bool*>(data) = true;
}

bool DeclaresExternalResources(const QByteArray& bytes)
{
    if (!bytes.contains("<!DOCTYPE") && !bytes.contains("<!doctype"))
        return false;
    const TXmlFileSetScope noFiles(QString(), {});
    std::unique_ptr<xmlParserCtxt, TParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EXmlSchemaError(QStringLiteral("Brak pamięci na sprawdzenie schematu XSD."));
    std::unique_ptr<xmlDoc, TDocFree> doc(xmlCtxtReadMemory(ctxt.get(), bytes.constData(), int(bytes.size()), nullptr,
                                                            "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR
                                                                | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC));
    if (!doc || !doc->intSubset)
        return false; // not well-formed: the schema parser reports it
    const xmlDtd* dtd = doc->intSubset;
    bool external = dtd->ExternalID != nullptr || dtd->SystemID != nullptr || doc->extSubset != nullptr;
    if (dtd->entities)
        xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), &NoteExternalEntity, &external);
    if (dtd->pentities)
        xmlHashScan(static_cast<xmlHashTablePtr>(dtd->pentities), &NoteExternalEntity, &external);
    return external;
}

// The set as validation uses it: every file once (by name, letter case
// ignored), the main one first, with the misuse that ValidateSet refuses
// already refused.
struct TPreparedSet {
    QStringList Names;
    QStringList Contents;
};

TPreparedSet PrepareSet(const TXmlSchemaFiles& schemas)
{
    TPreparedSet set;
    QHash<QString, qsizetype> known; // upper-case name -> index in the set
    for (const TXmlSchemaFile& f : schemas) {
        const QString name = f.FileName.trimmed();
        if (!IsValidXmlSchemaFileName(name))
            throw EXmlSchemaError(Format("Niedozwolona nazwa pliku schematu: \"%s\".", f.FileName));
        const auto index = known.constFind(name.toUpper());
        if (index != known.cend()) {
            // The same file twice is one file; two texts under one name are not.
            if (StripUtf8Bom(set.Contents[*index]) != StripUtf8Bom(f.Content))
                throw EXmlSchemaError(Format("Zestaw schematów zawiera dwa różne pliki %s.", name));
            continue;
        }
        known.insert(name.toUpper(), set.Names.size());
        set.Names << name;
        set.Contents << f.Content;
    }
    return set;
}

// Writes the set into its own sub-folder of the cache folder (named by the
// files' names and digests) and returns the path of the main file.
TCachedSet WriteSet(const TPreparedSet& prepared, const QString& root)
{
    QCryptographicHash key(QCryptographicHash::Sha256);
    QList<QPair<QString, QByteArray>> files;
    for (qsizetype i = 0; i < prepared.Names.size(); ++i) {
        const QString& name = prepared.Names[i];
        key.addData(name.toUtf8());
        key.addData(QByteArrayView("\n"));
        key.addData(XmlSchemaContentHash(prepared.Contents[i]).toLatin1());
        key.addData(QByteArrayView("\n"));
        files.append({name, CacheBytes(prepared.Contents[i])});
    }
    const QString folder = QDir(root).filePath(QString::fromLatin1(key.result().toHex().left(32)));
    if (!QDir().mkpath(folder))
        throw EXmlSchemaError(Format("Nie można utworzyć folderu schematów XSD %s.", QDir::toNativeSeparators(folder)));
    for (const auto& [name, bytes] : std::as_const(files)) {
        const QString path = QDir(folder).filePath(name);
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
            continue;
        existing.close();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw EXmlSchemaError(Format("Nie można zapisać schematu %s w folderze %s: %s", name,
                                         QDir::toNativeSeparators(folder), out.errorString()));
    }
    TCachedSet set{folder, QDir(folder).filePath(files.first().first), prepared.Names, {}};
    for (const auto& file : std::as_const(files))
        set.Bytes << file.second;
    return set;
}

// Compiled schemas, shared by every validator of the process and by every
// thread: libxml2 only reads a compiled schema while validating, and each
// validation has a context of its own. An entry serves a set only when the
// cache folder, the file names and every file's text are the ones it was
// compiled from, compared in full, so a schema changed in the store (or a
// built-in file read anew) is compiled again, never served stale. Only
// schemas that compiled are kept; the least recently used goes first.
class TCompiledSchemaCache {
public:
    using TSchema = std::shared_ptr<xmlSchema>;

    TSchema Find(const QString& key, const QStringList& contents)
    {
        std::lock_guard guard(FLock);
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            if (it->Key != key || it->Contents != contents)
                continue;
            FEntries.splice(FEntries.begin(), FEntries, it);
            return FEntries.front().Schema;
        }
        return {};
    }

    void Put(const QString& key, const QStringList& contents, const TSchema& schema)
    {
        std::list<TEntry> dropped; // freed after the lock is let go
        std::lock_guard guard(FLock);
        // Another thread may have compiled the same set meanwhile: one copy is enough.
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (it->Key == key && it->Contents == contents) {
                dropped.splice(dropped.end(), FEntries, it);
                break;
            }
        FEntries.push_front({key, contents, schema});
        while (FEntries.size() > kMaxEntries)
            dropped.splice(dropped.end(), FEntries, std::prev(FEntries.end()));
    }

    void Clear()
    {
        std::list<TEntry> dropped;
        {
            std::lock_guard guard(FLock);
            dropped.swap(FEntries);
        }
    }

private:
    // Enough for every structure a session validates; a compiled official
    // set takes a few megabytes.
    static constexpr size_t kMaxEntries = 32;

    struct TEntry {
        QString Key;
        QStringList Contents;
        TSchema Schema; // a validation in progress keeps its own reference
    };
    std::mutex FLock;
    std::list<TEntry> FEntries; // most recently used first
};

TCompiledSchemaCache& CompiledSchemas()
{
    static TCompiledSchemaCache cache;
    return cache;
}

// The cache folder and the set's file names, main one first. Names never
// hold a line break (IsValidXmlSchemaFileName).
QString CompiledSchemaKey(const QString& root, const TPreparedSet& set)
{
    return root + u'\n' + set.Names.join(u'\n');
}

QString FirstOr(const QStringList& messages, const QString& fallback)
{
    return messages.isEmpty() ? fallback : messages.first();
}

} // namespace

QStringList TXmlSchemaValidationResult::ErrorList() const
{
    if (!Errors.isEmpty())
        return Errors;
    if (!Error.isEmpty())
        return {Error};
    return {};
}

TXmlSchemaValidator::TXmlSchemaValidator(TXmlSchemaRepository* repository, const QString& cacheDir)
    : FRepository(repository), FCacheDir(cacheDir.trimmed().isEmpty() ? DefaultCacheDir() : cacheDir.trimmed())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Walidator XSD wymaga bazy schematów programu."));
}

void TXmlSchemaValidator::ClearCompiledSchemas() { CompiledSchemas().Clear(); }

QString TXmlSchemaValidator::DefaultCacheDir() { return QDir(DataFolder()).filePath(QStringLiteral("SchematyXSD")); }

TXmlSchemaValidationResult TXmlSchemaValidator::Validate(const QString& xml, const QString& structure,
                                                         const QDate& date, bool allErrors) const
{
    TXmlSchemaValidationResult result;
    try {
        if (!FRepository->FindMain(structure, date, result.Schema)) {
            result.Error = Format("Brak schematu XSD struktury %s dla dokumentu z dnia %s.", structure.trimmed(),
                                  FormatDatePl(date));
            return result;
        }
        return ValidateSet(xml, FRepository->Resolve(result.Schema), FCacheDir, allErrors);
    } catch (const Exception& e) {
        result.Error = e.Message();
        result.Errors.clear();
        return result;
    }
}

TXmlSchemaValidationResult TXmlSchemaValidator::ValidateSet(const QString& xml, const TXmlSchemaFiles& schemas,
                                                            const QString& cacheDir, bool allErrors)
{
    if (schemas.isEmpty())
        throw EXmlSchemaError(QStringLiteral("Brak schematów XSD do sprawdzenia dokumentu."));
    InitLibXml();
    TXmlSchemaValidationResult result;
    result.Schema = schemas.first();
    const QString mainName = result.Schema.FileName.trimmed();
    const TPreparedSet prepared = PrepareSet(schemas);
    const QString root = QDir(cacheDir.trimmed().isEmpty() ? DefaultCacheDir() : cacheDir.trimmed()).absolutePath();
    const QString key = CompiledSchemaKey(root, prepared);

    auto finish = [&](const QStringList& messages) {
        result.Errors = allErrors ? messages : QStringList{messages.first()};
        result.Error = messages.first();
        return result;
    };
    TCompiledSchemaCache::TSchema schema = CompiledSchemas().Find(key, prepared.Contents);
    if (!schema) {
        const TCachedSet set = WriteSet(prepared, root);
        for (qsizetype i = 0; i < set.Names.size(); ++i)
            if (DeclaresExternalResources(set.Bytes[i]))
                return finish({Format("Schemat %s jest niepoprawny: %s", set.Names[i],
                                      QStringLiteral("deklaracja DOCTYPE schematu wskazuje zewnętrzny plik lub encję, czego program nie przyjmuje."))});

        // The schema, through a file URL: relative imports then resolve against
        // it whatever characters the folder's path holds.
        TXmlProblems schemaProblems;
        const QByteArray mainUrl = QUrl::fromLocalFile(set.MainPath).toEncoded();
        std::unique_ptr<xmlSchemaParserCtxt, TSchemaParserFree> parser(xmlSchemaNewParserCtxt(mainUrl.constData()));
        if (!parser)
            throw EXmlSchemaError(Format("Nie można przygotować schematu %s.", mainName));
        xmlSchemaSetParserStructuredErrors(parser.get(), &CollectProblem, &schemaProblems);
        {
            // Includes and imports reach the files of the set and nothing else.
            const TXmlFileSetScope onlyTheSet(set.Folder, set.Names);
            schema.reset(xmlSchemaParse(parser.get()), TSchemaFree());
        }
        if (!schema)
            return finish({Format("Schemat %s jest niepoprawny: %s", mainName,
                                  FirstOr(schemaProblems.Messages, QStringLiteral("nieznany błąd")))});
        CompiledSchemas().Put(key, prepared.Contents, schema);
    }

    // The document: from memory, as UTF-8 whatever it declares, without
    // network, DTD or entity substitution; neither it nor its validation
    // opens any file.
    const TXmlFileSetScope noFiles(QString(), {});
    TXmlProblems docProblems;
    std::unique_ptr<xmlParserCtxt, TParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EXmlSchemaError(QStringLiteral("Brak pamięci na sprawdzenie dokumentu XML."));
    ctxt->_private = &docProblems;
    ctxt->sax->serror = &CollectParserProblem;
    ctxt->sax->internalSubset = &RefuseDoctype;
    const QByteArray bytes = StripUtf8Bom(xml).toUtf8();
    std::unique_ptr<xmlDoc, TDocFree> doc(xmlCtxtReadMemory(ctxt.get(), bytes.constData(), int(bytes.size()),
                                                            nullptr, "UTF-8",
                                                            XML_PARSE_NONET | XML_PARSE_IGNORE_ENC));
    const QString notXml = QStringLiteral("Dokument nie jest poprawnym XML: ");
    if (docProblems.Doctype)
        return finish({notXml + QStringLiteral("dokument zawiera deklarację DOCTYPE, której program nie przyjmuje.")});
    if (!doc || !ctxt->wellFormed || !xmlDocGetRootElement(doc.get())) {
        QStringList messages;
        for (const QString& m : std::as_const(docProblems.Messages))
            messages << notXml + m;
        if (messages.isEmpty())
            messages << notXml + QStringLiteral("brak elementu głównego.");
        return finish(messages);
    }

    TXmlProblems validityProblems;
    std::unique_ptr<xmlSchemaValidCtxt, TValidCtxtFree> valid(xmlSchemaNewValidCtxt(schema.get()));
    if (!valid)
        throw EXmlSchemaError(QStringLiteral("Brak pamięci na sprawdzenie dokumentu XML."));
    xmlSchemaSetValidStructuredErrors(valid.get(), &CollectProblem, &validityProblems);
    const int rc = xmlSchemaValidateDoc(valid.get(), doc.get());
    if (rc == 0)
        return result;
    QStringList messages;
    for (const QString& m : std::as_const(validityProblems.Messages))
        messages << Format("Dokument niezgodny ze schematem %s: %s", mainName, m);
    if (messages.isEmpty())
        messages << Format("Dokument niezgodny ze schematem %s: %s", mainName,
                           Format("błąd walidatora (kod %d).", rc));
    return finish(messages);
}

TXmlSchemaValidationResult TXmlSchemaValidator::ValidateFile(const QString& xml, const QString& mainFile,
                                                             TXmlSchemaRepository* repository, const QString& cacheDir,
                                                             bool allErrors)
{
    TXmlSchemaValidationResult result;
    const QString name = mainFile.trimmed();
    try {
        TXmlSchemaFiles set;
        if (repository) {
            if (!repository->FindByFileName(name, result.Schema)) {
                result.Error = Format("Brak schematu XSD %s w bazie schematów programu.", name);
                return result;
            }
            set = repository->Resolve(result.Schema);
        } else {
            if (!FindBuiltInSchemaFile(name, result.Schema)) {
                result.Error = Format("Brak wbudowanego schematu %s.", name);
                return result;
            }
            set = ResolveXmlSchemaSet(result.Schema, &FindBuiltInSchemaFile);
        }
        return ValidateSet(xml, set, cacheDir, allErrors);
    } catch (const Exception& e) {
        result.Error = e.Message();
        result.Errors.clear();
        return result;
    }
}

bool TXmlSchemaValidator::IsFileAvailable(const QString& mainFile, TXmlSchemaRepository* repository)
{
    TXmlSchemaFile file;
    if (repository)
        return repository->FindByFileName(mainFile, file);
    return FindBuiltInSchemaFile(mainFile, file);
}

} // namespace vendaro
