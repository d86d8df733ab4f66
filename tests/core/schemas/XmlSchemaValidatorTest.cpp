/*
 * Validates documents against schemas taken from the store, from the built-in registry or from a
 * set passed in. In each case the files are written to a cache folder, compiled with libxml2 and
 * applied to the document; problems come back in the result, while misuse of ValidateSet throws.
 * Later tests prove what the loader must not do: reach the network, open a file outside the set,
 * or serve an outdated compiled schema. Compiled sets are kept process-wide, so tests that compare
 * a fresh compile with a kept one clear them first. TOpenWatch records file access through
 * inotify, which ties these tests to Linux.
 */
#include "core/AppDataDirectory.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"

#include "SchemaService.h"
#include "SchemaTestData.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The example with an unknown currency code.
QString BrokenFa3Example()
{
    // The document stays well-formed XML, so only the schema's list of currency codes can refuse
    // it. The check that the original text is present keeps a changed example from being returned
    // unbroken.
    QString xml = Fa3Example();
    const QString good = QStringLiteral("<KodWaluty>PLN</KodWaluty>");
    EXPECT_TRUE(xml.contains(good));
    xml.replace(good, QStringLiteral("<KodWaluty>XYZ</KodWaluty>"));
    return xml;
}

// Fixture with an empty store and a cache path that does not exist yet, so the validator has to
// create the folder. FDb is declared before FRepository, which uses its connection and is
// destroyed first.
class XmlSchemaValidatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRepository = std::make_unique<TXmlSchemaRepository>(&FDb.Connection());
        // A space and a parenthesis in the cache path, as in the real data folder.
        FCacheDir = FDir.File(QStringLiteral("Halvo Software (cache)"));
    }

    TTempDatabase FDb;
    TTempDir FDir;
    std::unique_ptr<TXmlSchemaRepository> FRepository;
    QString FCacheDir;
};

} // namespace

TEST_F(XmlSchemaValidatorTest, RefusesAMissingRepositoryAndKnowsItsCacheFolder)
{
    try {
        // The constructor itself refuses a null repository. The static ValidateFile, on the other
        // hand, accepts null and turns to the built-in files.
        TXmlSchemaValidator validator(nullptr);
        FAIL();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Walidator XSD wymaga bazy schematów programu."));
    }
    TXmlSchemaValidator own(FRepository.get(), FCacheDir);
    EXPECT_EQ(own.CacheDir(), FCacheDir);
    EXPECT_EQ(own.Repository(), FRepository.get());
    // Without a folder argument the cache lies under the program's data folder. Only the path is
    // compared; nothing is validated with this object.
    TXmlSchemaValidator byDefault(FRepository.get());
    EXPECT_EQ(byDefault.CacheDir(), QDir(DataFolder()).filePath(QStringLiteral("SchematyXSD")));
}

TEST_F(XmlSchemaValidatorTest, ValidatesTheOfficialExampleAgainstTheStoredFa3)
{
    // The set is valid from 1 February 2026, so the date of 15 February passed below finds it.
    FRepository->AddMissing(Fa3Set(QDate(2026, 2, 1)));
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);

    const TXmlSchemaValidationResult ok = validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15));
    EXPECT_TRUE(ok.IsValid()) << ok.Error.toStdString();
    EXPECT_TRUE(ok.ErrorList().isEmpty());
    EXPECT_EQ(ok.Schema.Code, QStringLiteral("FA (3)"));
    // The result carries the schema that was used, with content and digest, so a caller can record
    // what the verdict rests on.
    EXPECT_EQ(ok.Schema.Sha256, XmlSchemaContentHash(ok.Schema.Content));

    // The set went into one sub-folder with its imports reduced to file names.
    QStringList written;
    // Collects bare names from all sub-folders. A second copy of the set would show up as repeated
    // names, and a missing or extra file as a different list.
    for (QDirIterator it(FCacheDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << QFileInfo(it.next()).fileName();
    written.sort();
    EXPECT_EQ(written, (QStringList{QStringLiteral("ElementarneTypyDanych_v10-0E.xsd"),
                                    QStringLiteral("KodyKrajow_v10-0E.xsd"), QStringLiteral("StrukturyDanych_v10-0E.xsd"),
                                    QStringLiteral("schemat_FA(3)_v1-0E.xsd")}));

    const TXmlSchemaValidationResult broken =
        validator.Validate(BrokenFa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15));
    EXPECT_FALSE(broken.IsValid());
    EXPECT_TRUE(broken.Error.startsWith(QStringLiteral("Dokument niezgodny ze schematem schemat_FA(3)_v1-0E.xsd: wiersz ")))
        << broken.Error.toStdString();
    EXPECT_TRUE(broken.Error.contains(QStringLiteral("KodWaluty"))) << broken.Error.toStdString();
    EXPECT_EQ(broken.ErrorList(), broken.Errors);
    // Without the last argument validation reports only the first problem, so the list has exactly
    // one item.
    EXPECT_EQ(broken.Errors.size(), 1);

    // With true the validator goes on after the first problem. The number found is left open here,
    // but Error must be the first item of the list.
    const TXmlSchemaValidationResult all =
        validator.Validate(BrokenFa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15), true);
    EXPECT_GE(all.Errors.size(), 1);
    EXPECT_EQ(all.Error, all.Errors.first());
}

TEST_F(XmlSchemaValidatorTest, NoSchemaForTheDateIsNamedWithThePolishDate)
{
    FRepository->AddMissing(Fa3Set(QDate(2026, 2, 1)));
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);
    // 31 January is the day before the set becomes valid, the nearest date that must find nothing.
    const TXmlSchemaValidationResult r = validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 1, 31));
    EXPECT_EQ(r.Error, QStringLiteral("Brak schematu XSD struktury FA dla dokumentu z dnia 31.01.2026."));
    // ErrorList gives the single message as a list here too, so callers can show one list whatever
    // kind of failure occurred.
    EXPECT_EQ(r.ErrorList(), QStringList{r.Error});
    EXPECT_FALSE(r.IsValid());
}

TEST_F(XmlSchemaValidatorTest, MissingImportIsReportedNotRaised)
{
    TXmlSchemaFiles set = Fa3Set();
    // The main schema stays in the store and is found; only the file it imports is gone. The
    // message names both, and the result still tells which main schema was chosen.
    set.removeAt(1); // StrukturyDanych_v10-0E.xsd
    FRepository->AddMissing(set);
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);
    const TXmlSchemaValidationResult r = validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15));
    EXPECT_EQ(r.Error,
              QStringLiteral("Brak schematu StrukturyDanych_v10-0E.xsd potrzebnego do schemat_FA(3)_v1-0E.xsd."));
    EXPECT_EQ(r.Schema.FileName, QStringLiteral("schemat_FA(3)_v1-0E.xsd"));
}

TEST_F(XmlSchemaValidatorTest, DocumentsThatAreNotXmlOrCarryADoctype)
{
    const TXmlSchemaFiles set = Fa3Set();
    struct TCase {
        const char* Name;
        QString Xml;
        QString Start;
    };
    const QString notXml = QStringLiteral("Dokument nie jest poprawnym XML: ");
    const QString example = Fa3Example();
    // Cuts away the XML declaration, because a DOCTYPE has to stand between the declaration and
    // the root element. The cases below put their own prolog in front of this text.
    const QString body = example.mid(example.indexOf(QStringLiteral("<Faktura")));
    // Cutting off the last 12 characters leaves the root element open. The internal entity would
    // expand to just 10 times 10 characters, so the refusal is for the DOCTYPE itself and not for
    // size. The undeclared entity has no DOCTYPE and fails in the parser, with a line number in
    // the message.
    const std::vector<TCase> cases = {
        {"unclosed tag", example.left(example.size() - 12), notXml + QStringLiteral("wiersz ")},
        {"empty", QString(), notXml},
        {"internal entity",
         QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE Faktura [<!ENTITY a \"aaaaaaaaaa\">"
                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n")
             + QString(body).replace(QStringLiteral("ABC AGD"), QStringLiteral("&b;")),
         notXml + QStringLiteral("dokument zawiera deklarację DOCTYPE, której program nie przyjmuje.")},
        {"external entity",
         QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE Faktura SYSTEM \"http://127.0.0.1:1/x.dtd\">\n") + body,
         notXml + QStringLiteral("dokument zawiera deklarację DOCTYPE, której program nie przyjmuje.")},
        {"undeclared entity", QString(body).replace(QStringLiteral("ABC AGD"), QStringLiteral("&nieznana;")),
         notXml + QStringLiteral("wiersz ")},
    };
    for (const TCase& c : cases) {
        // ValidateSet takes the files directly, so these cases need no store and no date. The
        // first file of the set is the main schema.
        const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(c.Xml, set, FCacheDir, false);
        EXPECT_FALSE(r.IsValid()) << c.Name;
        EXPECT_TRUE(r.Error.startsWith(c.Start)) << c.Name << ": " << r.Error.toStdString();
    }
    // A byte-order mark and another declared encoding do not matter for a text.
    QString declared = example;
    // The text is already decoded, so the declared windows-1250 describes nothing that still
    // exists. Obeyed literally, it would garble the Polish letters.
    declared.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"windows-1250\""));
    const TXmlSchemaValidationResult r =
        TXmlSchemaValidator::ValidateSet(QChar(0xFEFF) + declared, set, FCacheDir, false);
    EXPECT_TRUE(r.IsValid()) << r.Error.toStdString();
}

TEST_F(XmlSchemaValidatorTest, ValidateSetReportsSchemaProblemsAndRefusesMisuse)
{
    // An import left out of the set: the schema does not compile, and nothing is
    // fetched from the crd.gov.pl address it names.
    TXmlSchemaFiles incomplete = Fa3Set();
    // The last file of the set is KodyKrajow_v10-0E.xsd, the name the message must contain. A file
    // missing from the store is reported by name before this point; a set passed in directly fails
    // in the compile.
    incomplete.removeLast();
    const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(Fa3Example(), incomplete, FCacheDir, false);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Schemat schemat_FA(3)_v1-0E.xsd jest niepoprawny: ")))
        << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains(QStringLiteral("KodyKrajow_v10-0E.xsd"))) << r.Error.toStdString();

    // An empty set has no main schema, which is a mistake of the caller, so it throws instead of
    // giving a result.
    EXPECT_THROW(TXmlSchemaValidator::ValidateSet(Fa3Example(), {}, FCacheDir, false), EXmlSchemaError);
    TXmlSchemaFiles twice = Fa3Set();
    // Adds a file with a name already in the set but another content. Both would be written to the
    // same path, so neither can be preferred silently.
    twice << SmallSchema(QStringLiteral("KodyKrajow_v10-0E.xsd"), QStringLiteral("X"), QStringLiteral("1"));
    try {
        TXmlSchemaValidator::ValidateSet(Fa3Example(), twice, FCacheDir, false);
        FAIL();
    } catch (const EXmlSchemaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Zestaw schematów zawiera dwa różne pliki KodyKrajow_v10-0E.xsd."));
    }
    // A file where the cache folder should be.
    QFile blocker(FDir.File(QStringLiteral("plik")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(TXmlSchemaValidator::ValidateSet(Fa3Example(), Fa3Set(), blocker.fileName(), false), EXmlSchemaError);
}

TEST_F(XmlSchemaValidatorTest, ValidateFileFromTheStore)
{
    FRepository->AddMissing(Fa3Set());
    const TXmlSchemaValidationResult ok = TXmlSchemaValidator::ValidateFile(
        Fa3Example(), QStringLiteral("SCHEMAT_FA(3)_v1-0E.xsd"), FRepository.get(), FCacheDir, false);
    EXPECT_TRUE(ok.IsValid()) << ok.Error.toStdString();
    // The name was asked for in other letter case; the result gives the spelling of the store.
    EXPECT_EQ(ok.Schema.FileName, QStringLiteral("schemat_FA(3)_v1-0E.xsd"));

    const TXmlSchemaValidationResult missing = TXmlSchemaValidator::ValidateFile(
        Fa3Example(), QStringLiteral("schemat_FA(2)_v1-0E.xsd"), FRepository.get(), FCacheDir, false);
    EXPECT_EQ(missing.Error, QStringLiteral("Brak schematu XSD schemat_FA(2)_v1-0E.xsd w bazie schematów programu."));

    // Schema errors come back in Error: a cache folder that is a file.
    QFile blocker(FDir.File(QStringLiteral("plik")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TXmlSchemaValidationResult unwritable = TXmlSchemaValidator::ValidateFile(
        Fa3Example(), QStringLiteral("schemat_FA(3)_v1-0E.xsd"), FRepository.get(), blocker.fileName(), false);
    EXPECT_TRUE(unwritable.Error.startsWith(QStringLiteral("Nie można utworzyć folderu schematów XSD ")))
        << unwritable.Error.toStdString();

    // The availability check follows the same rule as the lookup and ignores letter case.
    EXPECT_TRUE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("kodykrajow_v10-0e.xsd"), FRepository.get()));
    EXPECT_FALSE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("brak.xsd"), FRepository.get()));
}

TEST_F(XmlSchemaValidatorTest, ValidateFileWithoutAStoreUsesTheBuiltInSet)
{
    // The registry is process-wide and may still hold files from other tests, while the first half
    // of this test needs it empty.
    ClearBuiltInSchemaFiles();
    EXPECT_FALSE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("schemat_FA(3)_v1-0E.xsd"), nullptr));
    const TXmlSchemaValidationResult none = TXmlSchemaValidator::ValidateFile(
        Fa3Example(), QStringLiteral("schemat_FA(3)_v1-0E.xsd"), nullptr, FCacheDir, false);
    // With a null repository the message speaks of a built-in schema, not of the program's
    // database, so the user can see which source was searched.
    EXPECT_EQ(none.Error, QStringLiteral("Brak wbudowanego schematu schemat_FA(3)_v1-0E.xsd."));

    RegisterBuiltInSchemaFiles(Fa3Set());
    EXPECT_TRUE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("SCHEMAT_FA(3)_V1-0E.XSD"), nullptr));
    const TXmlSchemaValidationResult ok = TXmlSchemaValidator::ValidateFile(
        Fa3Example(), QStringLiteral("schemat_FA(3)_v1-0E.xsd"), nullptr, FCacheDir, false);
    EXPECT_TRUE(ok.IsValid()) << ok.Error.toStdString();
    const TXmlSchemaValidationResult broken = TXmlSchemaValidator::ValidateFile(
        BrokenFa3Example(), QStringLiteral("schemat_FA(3)_v1-0E.xsd"), nullptr, FCacheDir, false);
    EXPECT_TRUE(broken.Error.startsWith(QStringLiteral("Dokument niezgodny ze schematem schemat_FA(3)_v1-0E.xsd: ")))
        << broken.Error.toStdString();
    // Leaves the registry empty for later tests. The checks above are EXPECTs, which carry on
    // after a failure, so a failed one does not skip this line.
    ClearBuiltInSchemaFiles();
}

TEST_F(XmlSchemaValidatorTest, EveryOfficialFa3ExampleIsValid)
{
    const TXmlSchemaFiles set = Fa3Set();
    const QDir examples(SchemasPath(QStringLiteral("examples/fa3")));
    const QStringList files = examples.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    // A wrong or empty folder would give an empty list, and the loop below would then pass without
    // validating anything.
    ASSERT_GE(files.size(), 15);
    for (const QString& name : files) {
        const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(
            ReadSchemaText(QStringLiteral("examples/fa3/") + name), set, FCacheDir, true);
        EXPECT_TRUE(r.IsValid()) << name.toStdString() << ": " << r.Error.toStdString();
    }
}

TEST_F(XmlSchemaValidatorTest, UblSetFromFoldersIsFlattenedIntoOne)
{
    // UBL 2.1 imports "../common/..." and its signature schema carries a DOCTYPE.
    TXmlSchemaFiles files;
    const QDir common(SchemasPath(QStringLiteral("ubl21/common")));
    // All files of the common folder are taken, whether the invoice schema needs them or not; only
    // the main schema gets a structure name.
    for (const QString& name : common.entryList({QStringLiteral("*.xsd")}, QDir::Files, QDir::Name))
        files << SchemaFromFile(QStringLiteral("ubl21/common/") + name);
    files << SchemaFromFile(QStringLiteral("ubl21/maindoc/UBL-Invoice-2.1.xsd"), QStringLiteral("UBL_INVOICE"));
    FRepository->AddMissing(files);

    for (const char* example : {"UBL-Invoice-2.1-Example.xml", "UBL-Invoice-2.1-Example-Trivial.xml"}) {
        const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateFile(
            ReadSchemaText(QStringLiteral("examples/ubl21/") + QString::fromLatin1(example)),
            QStringLiteral("UBL-Invoice-2.1.xsd"), FRepository.get(), FCacheDir, true);
        EXPECT_TRUE(r.IsValid()) << example << ": " << r.Error.toStdString();
    }
    // The credit note is a proper UBL document with another root element. Its refusal shows that
    // the invoice schema is really applied and the two successes above are not empty ones.
    const TXmlSchemaValidationResult creditNote = TXmlSchemaValidator::ValidateFile(
        ReadSchemaText(QStringLiteral("examples/ubl21/UBL-CreditNote-2.1-Example.xml")),
        QStringLiteral("UBL-Invoice-2.1.xsd"), FRepository.get(), FCacheDir, false);
    EXPECT_TRUE(creditNote.Error.startsWith(QStringLiteral("Dokument niezgodny ze schematem UBL-Invoice-2.1.xsd: wiersz ")))
        << creditNote.Error.toStdString();
}

TEST_F(XmlSchemaValidatorTest, SchemasNeverReachTheNetwork)
{
    // libxml2 would fetch this entity and DTD while compiling the schema: a
    // schema with a DOCTYPE is refused before it is compiled, and an include
    // naming the address is refused by the loader guard.
    TSchemaService service;
    // The files are really published, so a loader that tried to fetch them would succeed and leave
    // a hit to count.
    service.Put(QStringLiteral("encja.txt"), "tekst");
    service.Put(QStringLiteral("XMLSchema.dtd"), "");
    service.Put(QStringLiteral("typy.xsd"), "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    TXmlSchemaFile schema;
    schema.FileName = QStringLiteral("zdalny.xsd");
    schema.Content = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                    "<!DOCTYPE xs:schema SYSTEM \"%1/XMLSchema.dtd\" [\n"
                                    "  <!ENTITY zdalna SYSTEM \"%1/encja.txt\">\n]>\n"
                                    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                    "  <xs:annotation><xs:documentation>&zdalna;</xs:documentation></xs:annotation>\n"
                                    "  <xs:element name=\"Dokument\" type=\"xs:string\"/>\n"
                                    "</xs:schema>\n")
                         .arg(service.Base());
    TXmlSchemaValidationResult r =
        TXmlSchemaValidator::ValidateSet(QStringLiteral("<Dokument>a</Dokument>"), {schema}, FCacheDir, false);
    EXPECT_EQ(r.Error, QStringLiteral("Schemat zdalny.xsd jest niepoprawny: deklaracja DOCTYPE schematu wskazuje "
                                      "zewnętrzny plik lub encję, czego program nie przyjmuje."));
    // The second schema has no DOCTYPE, so it gets past that check. The slashes of the address are
    // written as &#x2F;, which a plain text search does not see but the XML parser turns back into
    // slashes, so the address has to be stopped when the include is loaded.
    schema.Content = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                    "  <xs:include schemaLocation=\"%1\"/>\n"
                                    "  <xs:element name=\"Dokument\" type=\"xs:string\"/>\n"
                                    "</xs:schema>\n")
                         .arg(QString(service.Base() + QStringLiteral("/typy.xsd")).replace(u'/', QStringLiteral("&#x2F;")));
    r = TXmlSchemaValidator::ValidateSet(QStringLiteral("<Dokument>a</Dokument>"), {schema}, FCacheDir, false);
    // The included file is an empty schema and the document fits the rest, so a fetch would have
    // ended in a valid document. An error together with zero hits shows that none took place.
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_EQ(service.TotalHits(), 0);
}

namespace {

// Watches a folder for any opening or reading of the files in it.
class TOpenWatch {
public:
    explicit TOpenWatch(const QString& folder)
    {
        // Non-blocking mode lets Opened stop when no event is waiting; otherwise its read would
        // wait for one, and an untouched folder would hang the test.
        FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd >= 0)
            FWatch = ::inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~TOpenWatch()
    {
        // Closing the descriptor also removes the watch that belongs to it.
        if (FFd >= 0)
            ::close(FFd);
    }
    // Tests must ask this before trusting an empty list: a watch that was never set up would
    // report no access either.
    bool Watching() const { return FFd >= 0 && FWatch >= 0; }
    // The names of the files opened or read since the last call.
    QStringList Opened()
    {
        QStringList names;
        // The kernel writes event structures straight into this buffer, so it needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        // One read may bring several events but never a part of one. The loop goes on until read
        // gives -1 for an empty queue, so the next call starts fresh.
        for (ssize_t n; (n = ::read(FFd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // An event on the watched folder itself has no name and a length of 0; it is
                // listed under a fixed word so that it does not go unnoticed.
                names << (event->len > 0 ? QString::fromUtf8(event->name) : QStringLiteral("(katalog)"));
                // The length covers the name with its zero padding, so this step lands exactly on
                // the next event.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int FFd = -1;
    int FWatch = -1;
};

// Writes slashes and dots as XML character references: "../a.xsd" becomes
// "&#x2E;&#x2E;&#x2F;a&#x2E;xsd". A parser reads both forms as the same path, while a search in
// the raw text finds no folder in the second.
QString CharacterReferences(const QString& path)
{
    QString out;
    for (const QChar c : path)
        out += c == u'/' ? QStringLiteral("&#x2F;") : (c == u'.' ? QStringLiteral("&#x2E;") : QString(c));
    return out;
}

} // namespace

// Schema loading opens the files of the set and nothing else, however an
// include, an import or an entity names a file outside it; a document that
// only an outside schema would accept is never found valid.
TEST_F(XmlSchemaValidatorTest, SchemaLoadingOpensOnlyFilesOfTheSet)
{
    // The foreign folder lies beside the cache folder. A set is written one level below the cache
    // folder, so "../../obce/obcy.xsd" leads from a set to exactly this place.
    const QString outside = FDir.File(QStringLiteral("obce"));
    QDir().mkpath(outside);
    // The foreign type accepts any string, so the document "tekst" would become valid if this file
    // were ever used.
    const QString foreignSchema =
        QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                       "  <xs:simpleType name=\"TypDokumentu\"><xs:restriction base=\"xs:string\"/></xs:simpleType>\n"
                       "</xs:schema>\n");
    for (const char* name : {"obcy.xsd", "passwd"}) {
        QFile f(QDir(outside).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(foreignSchema.toUtf8());
    }
    const QString absolute = QDir(outside).filePath(QStringLiteral("obcy.xsd"));
    // Plain text in place of a number: the foreign type would accept it, the set's own xs:int
    // refuses it. The verdict alone therefore tells which file was in use.
    const QString document = QStringLiteral("<Dokument>tekst</Dokument>");
    // The set's own file of types says a document is a number.
    TXmlSchemaFile types;
    types.FileName = QStringLiteral("typy.xsd");
    types.Content = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                   "  <xs:simpleType name=\"TypDokumentu\"><xs:restriction base=\"xs:int\"/></xs:simpleType>\n"
                                   "</xs:schema>\n");
    // Builds a main schema that takes TypDokumentu from whatever the include names. The prolog
    // carries a DOCTYPE where a case needs one, and the annotation is the place where an entity
    // gets used.
    auto mainSchema = [](const QString& prolog, const QString& location, const QString& annotation = {}) {
        TXmlSchemaFile f;
        f.FileName = QStringLiteral("glowny.xsd");
        // Both values go into one arg call, which replaces them in a single pass. With two chained
        // calls the "%2F" inside a location such as "..%2F..%2Fobce" would be taken for the second
        // placeholder. The call binds to the literal only, so percent signs in the prolog stay
        // untouched.
        f.Content = prolog + QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                            "  <xs:include schemaLocation=\"%1\"/>\n%2"
                                            "  <xs:element name=\"Dokument\" type=\"TypDokumentu\"/>\n"
                                            "</xs:schema>\n")
                                 .arg(location, annotation);
        return f;
    };
    const QString external = QStringLiteral("Schemat glowny.xsd jest niepoprawny: deklaracja DOCTYPE schematu wskazuje "
                                            "zewnętrzny plik lub encję, czego program nie przyjmuje.");
    // Cases 1 to 6 name the foreign schema as the include, each in another spelling; the last two
    // include the proper file and pull in the foreign one as an external entity. In the very last
    // the word SYSTEM is written as SYST&#x45;M inside a parameter entity, so it appears only
    // after the references are resolved.
    const struct {
        const char* What;
        TXmlSchemaFile Main;
        QString Error; // empty: any error
    } cases[] = {
        {"ścieżka bezwzględna w odwołaniach znakowych", mainSchema({}, CharacterReferences(absolute)), {}},
        {"..%2F zamiast ../", mainSchema({}, QStringLiteral("..%2F..%2Fobce%2Fobcy.xsd")), {}},
        {"../ w odwołaniach znakowych", mainSchema({}, CharacterReferences(QStringLiteral("../../obce/obcy.xsd"))), {}},
        {"adres file:// w odwołaniach znakowych",
         mainSchema({}, QStringLiteral("file:") + CharacterReferences(QStringLiteral("//") + absolute)), {}},
        {"ścieżka bezwzględna", mainSchema({}, absolute), {}},
        {"nazwa z encji",
         mainSchema(QStringLiteral("<!DOCTYPE xs:schema [<!ENTITY obcy \"../../obce/obcy.xsd\">]>\n"),
                    QStringLiteral("&obcy;")),
         {}},
        {"encja zewnętrzna w schemacie",
         mainSchema(QStringLiteral("<!-- opis -->\n<!DOCTYPE xs:schema [<!ENTITY plik SYSTEM \"%1\">]>\n")
                        .arg(QDir(outside).filePath(QStringLiteral("passwd"))),
                    QStringLiteral("typy.xsd"),
                    QStringLiteral("  <xs:annotation><xs:documentation>&plik;</xs:documentation></xs:annotation>\n")),
         external},
        {"parametr zewnętrzny z odwołań znakowych",
         mainSchema(QStringLiteral("<!DOCTYPE xs:schema [<!ENTITY % a \"&#x3C;!ENTITY plik SYST&#x45;M '%1'>\"> %a;]>\n")
                        .arg(QDir(outside).filePath(QStringLiteral("passwd"))),
                    QStringLiteral("typy.xsd"),
                    QStringLiteral("  <xs:annotation><xs:documentation>&plik;</xs:documentation></xs:annotation>\n")),
         external},
    };
    // The watch starts after the foreign files are written, so their creation is not recorded as
    // access.
    TOpenWatch watch(outside);
    ASSERT_TRUE(watch.Watching());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TXmlSchemaValidationResult r =
            TXmlSchemaValidator::ValidateSet(document, {c.Main, types}, FCacheDir, false);
        EXPECT_FALSE(r.IsValid());
        if (!c.Error.isEmpty())
            EXPECT_EQ(r.Error, c.Error);
        // Each call empties the queue, so a hit belongs to the case named in the trace and not to
        // an earlier one.
        EXPECT_EQ(watch.Opened(), QStringList());
    }

    // A document naming an outside schema is still checked against the set only.
    const TXmlSchemaValidationResult hinted = TXmlSchemaValidator::ValidateSet(
        QStringLiteral("<Dokument xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:noNamespaceSchemaLocation=\"%1\">tekst</Dokument>")
            .arg(absolute),
        {mainSchema({}, QStringLiteral("typy.xsd")), types}, FCacheDir, false);
    EXPECT_FALSE(hinted.IsValid());
    EXPECT_EQ(watch.Opened(), QStringList());

    // The set's own files are found however the include writes their names.
    for (const QString& location : {QStringLiteral("typy.xsd"), QStringLiteral("TYPY.xsd"),
                                    CharacterReferences(QStringLiteral("typy.xsd")), QStringLiteral("./typy.xsd")}) {
        SCOPED_TRACE(location.toStdString());
        // The pair of checks proves that typy.xsd of the set was loaded: 12 fits its xs:int, and
        // the text document does not.
        const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(
            QStringLiteral("<Dokument>12</Dokument>"), {mainSchema({}, location), types}, FCacheDir, false);
        EXPECT_TRUE(r.IsValid()) << r.Error.toStdString();
        EXPECT_FALSE(TXmlSchemaValidator::ValidateSet(document, {mainSchema({}, location), types}, FCacheDir, false)
                         .IsValid());
    }
    EXPECT_EQ(watch.Opened(), QStringList());
}

namespace {

// A schema of the structure "TYP" whose document holds a value of `type`.
TXmlSchemaFile TypedSchema(const QString& type)
{
    // The schemas made here differ in the type alone and share the name typ.xsd, so they serve to
    // test whether a kept set is told apart by content and not just by file name.
    TXmlSchemaFile f;
    f.FileName = QStringLiteral("typ.xsd");
    f.Structure = QStringLiteral("TYP");
    f.Content = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                               "  <xs:element name=\"Dokument\" type=\"xs:%1\"/>\n"
                               "</xs:schema>\n")
                    .arg(type);
    return f;
}

// The one folder a set was written to under the cache folder.
QString SetFolder(const QString& cacheDir)
{
    // Works only after a first validation has written the set, and only while a single set lies in
    // the cache. Otherwise the count check fails, and an empty cache gives an empty path.
    const QStringList folders = QDir(cacheDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(folders.size(), 1);
    return folders.isEmpty() ? QString() : QDir(cacheDir).filePath(folders.first());
}

} // namespace

// A set compiled once serves later validations without its files being
// touched, and every verdict equals that of a validation compiled anew.
TEST_F(XmlSchemaValidatorTest, ACompiledSetGivesTheVerdictsOfANewCompile)
{
    FRepository->AddMissing(Fa3Set());
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);
    // The kinds of outcome that a kept set has to repeat: success, the first problem only, every
    // problem, and a document that never gets as far as the schema.
    const struct {
        const char* What;
        QString Xml;
        bool AllErrors;
    } cases[] = {
        {"valid", Fa3Example(), false},
        {"invalid", BrokenFa3Example(), false},
        {"invalid, every problem", BrokenFa3Example(), true},
        {"not XML", QStringLiteral("<Faktura>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Dropping the kept sets forces the first validation of each case to compile; the second
        // one then finds the set ready.
        TXmlSchemaValidator::ClearCompiledSchemas();
        const TXmlSchemaValidationResult fresh =
            validator.Validate(c.Xml, QStringLiteral("FA"), QDate(2026, 2, 15), c.AllErrors);
        // The folder exists only once the first validation has run, and the watch must not see
        // that run's reading. It therefore starts between the two.
        TOpenWatch watch(SetFolder(FCacheDir));
        ASSERT_TRUE(watch.Watching());
        const TXmlSchemaValidationResult cached =
            validator.Validate(c.Xml, QStringLiteral("FA"), QDate(2026, 2, 15), c.AllErrors);
        // Not one file of the set was opened for the second validation, so its verdict came from
        // the set kept in memory.
        EXPECT_EQ(watch.Opened(), QStringList());
        EXPECT_EQ(cached.IsValid(), fresh.IsValid());
        EXPECT_EQ(cached.Error, fresh.Error);
        EXPECT_EQ(cached.Errors, fresh.Errors);
        EXPECT_EQ(cached.Schema.Id, fresh.Schema.Id);
    }
    // After documents that failed and one that was not XML, the same compiled set still accepts
    // the good example, so earlier errors leave nothing behind in it.
    EXPECT_TRUE(validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15)).IsValid());

    // Misuse is refused and a set short of a file does not compile, however
    // often the whole set was compiled before.
    TXmlSchemaFiles twice = Fa3Set();
    twice << SmallSchema(QStringLiteral("KodyKrajow_v10-0E.xsd"), QStringLiteral("X"), QStringLiteral("1"));
    EXPECT_THROW(TXmlSchemaValidator::ValidateSet(Fa3Example(), twice, FCacheDir, false), EXmlSchemaError);
    TXmlSchemaFiles incomplete = Fa3Set();
    incomplete.removeLast();
    EXPECT_TRUE(TXmlSchemaValidator::ValidateSet(Fa3Example(), incomplete, FCacheDir, false)
                    .Error.startsWith(QStringLiteral("Schemat schemat_FA(3)_v1-0E.xsd jest niepoprawny: ")));
    // A structure without a schema is refused as before.
    EXPECT_EQ(validator.Validate(Fa3Example(), QStringLiteral("JPK_V7M"), QDate(2026, 2, 15)).Error,
              QStringLiteral("Brak schematu XSD struktury JPK_V7M dla dokumentu z dnia 15.02.2026."));
}

// A schema changed in the store is compiled again; a cached copy changed on
// disk changes nothing, as the texts of the store are what is validated.
TEST_F(XmlSchemaValidatorTest, AChangedSchemaIsNeverServedStale)
{
    const QString text = QStringLiteral("<Dokument>tekst</Dokument>");
    const QString number = QStringLiteral("<Dokument>12</Dokument>");
    // At first the structure takes whole numbers only. The text document fails and the number
    // passes, which fixes the starting point for the changes below.
    FRepository->AddMissing({TypedSchema(QStringLiteral("int"))});
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);
    const QDate day(2026, 3, 1);
    EXPECT_FALSE(validator.Validate(text, QStringLiteral("TYP"), day).IsValid());
    EXPECT_TRUE(validator.Validate(number, QStringLiteral("TYP"), day).IsValid());

    // The cached copy edited by hand to accept any text.
    const QString copy = QDir(SetFolder(FCacheDir)).filePath(QStringLiteral("typ.xsd"));
    {
        // The braces close the file, and with it write out the new text, before the next
        // validation runs.
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(TypedSchema(QStringLiteral("string")).Content.toUtf8());
    }
    // First a run with the compiled set kept, then one after dropping it. The second has to
    // compile again from the folder whose copy was edited, and still refuses the text with the
    // same error.
    const TXmlSchemaValidationResult cached = validator.Validate(text, QStringLiteral("TYP"), day);
    TXmlSchemaValidator::ClearCompiledSchemas();
    const TXmlSchemaValidationResult fresh = validator.Validate(text, QStringLiteral("TYP"), day);
    EXPECT_FALSE(cached.IsValid());
    EXPECT_EQ(cached.Error, fresh.Error);

    // A newer file of the same name in the store.
    FRepository->AddMissing({TypedSchema(QStringLiteral("string"))});
    const TXmlSchemaValidationResult changed = validator.Validate(text, QStringLiteral("TYP"), day);
    EXPECT_TRUE(changed.IsValid()) << changed.Error.toStdString();
    EXPECT_EQ(changed.Schema.Sha256, XmlSchemaContentHash(TypedSchema(QStringLiteral("string")).Content));
    // Sets passed in alternate without one serving the other.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(TXmlSchemaValidator::ValidateSet(text, {TypedSchema(QStringLiteral("int"))}, FCacheDir, false)
                         .IsValid());
        EXPECT_TRUE(TXmlSchemaValidator::ValidateSet(text, {TypedSchema(QStringLiteral("string"))}, FCacheDir, false)
                        .IsValid());
    }
}

// Two threads validate at once against one compiled set while a third drops
// the kept sets now and then; every verdict stays right.
TEST_F(XmlSchemaValidatorTest, CompiledSetsServeSeveralThreadsAtOnce)
{
    const TXmlSchemaFiles set = Fa3Set();
    const QString good = Fa3Example();
    const QString broken = BrokenFa3Example();
    // The threads count wrong verdicts in an atomic, and the test checks the sum once after all
    // have ended.
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    auto validate = [&] {
        for (int i = 0; i < 40; ++i) {
            // Even rounds validate the good document and odd rounds the broken one, so each thread
            // makes 20 of each, and the two kinds may meet on one compiled set.
            const bool valid = i % 2 == 0;
            const TXmlSchemaValidationResult r =
                TXmlSchemaValidator::ValidateSet(valid ? good : broken, set, FCacheDir, false);
            // A broken document must fail for its currency code. A failure for another reason,
            // such as a set lost or half written, counts as wrong too.
            if (r.IsValid() != valid || (!valid && !r.Error.contains(QStringLiteral("KodWaluty"))))
                ++wrong;
        }
    };
    std::thread clearer([&] {
        while (!done) {
            // Drops the kept sets about every 5 ms, so some validations hold a set at the very
            // moment it is dropped and others have to compile it again.
            TXmlSchemaValidator::ClearCompiledSchemas();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread first(validate);
    std::thread second(validate);
    first.join();
    second.join();
    // Set only after both validating threads have ended, so clearing goes on through their whole
    // run. It must come before the join below, which would otherwise wait forever on the clearing
    // loop.
    done = true;
    clearer.join();
    EXPECT_EQ(wrong, 0);
}
