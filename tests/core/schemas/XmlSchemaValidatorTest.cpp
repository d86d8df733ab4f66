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

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The example with an unknown currency code.
QString BrokenFa3Example()
{
    QString xml = Fa3Example();
    const QString good = QStringLiteral("<KodWaluty>PLN</KodWaluty>");
    EXPECT_TRUE(xml.contains(good));
    xml.replace(good, QStringLiteral("<KodWaluty>XYZ</KodWaluty>"));
    return xml;
}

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
        TXmlSchemaValidator validator(nullptr);
        FAIL();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Walidator XSD wymaga bazy schematów programu."));
    }
    TXmlSchemaValidator own(FRepository.get(), FCacheDir);
    EXPECT_EQ(own.CacheDir(), FCacheDir);
    EXPECT_EQ(own.Repository(), FRepository.get());
    TXmlSchemaValidator byDefault(FRepository.get());
    EXPECT_EQ(byDefault.CacheDir(), QDir(DataFolder()).filePath(QStringLiteral("SchematyXSD")));
}

TEST_F(XmlSchemaValidatorTest, ValidatesTheOfficialExampleAgainstTheStoredFa3)
{
    FRepository->AddMissing(Fa3Set(QDate(2026, 2, 1)));
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);

    const TXmlSchemaValidationResult ok = validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15));
    EXPECT_TRUE(ok.IsValid()) << ok.Error.toStdString();
    EXPECT_TRUE(ok.ErrorList().isEmpty());
    EXPECT_EQ(ok.Schema.Code, QStringLiteral("FA (3)"));
    EXPECT_EQ(ok.Schema.Sha256, XmlSchemaContentHash(ok.Schema.Content));

    // The set went into one sub-folder with its imports reduced to file names.
    QStringList written;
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
    EXPECT_EQ(broken.Errors.size(), 1);

    const TXmlSchemaValidationResult all =
        validator.Validate(BrokenFa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15), true);
    EXPECT_GE(all.Errors.size(), 1);
    EXPECT_EQ(all.Error, all.Errors.first());
}

TEST_F(XmlSchemaValidatorTest, NoSchemaForTheDateIsNamedWithThePolishDate)
{
    FRepository->AddMissing(Fa3Set(QDate(2026, 2, 1)));
    TXmlSchemaValidator validator(FRepository.get(), FCacheDir);
    const TXmlSchemaValidationResult r = validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 1, 31));
    EXPECT_EQ(r.Error, QStringLiteral("Brak schematu XSD struktury FA dla dokumentu z dnia 31.01.2026."));
    EXPECT_EQ(r.ErrorList(), QStringList{r.Error});
    EXPECT_FALSE(r.IsValid());
}

TEST_F(XmlSchemaValidatorTest, MissingImportIsReportedNotRaised)
{
    TXmlSchemaFiles set = Fa3Set();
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
    const QString body = example.mid(example.indexOf(QStringLiteral("<Faktura")));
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
        const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(c.Xml, set, FCacheDir, false);
        EXPECT_FALSE(r.IsValid()) << c.Name;
        EXPECT_TRUE(r.Error.startsWith(c.Start)) << c.Name << ": " << r.Error.toStdString();
    }
    // A byte-order mark and another declared encoding do not matter for a text.
    QString declared = example;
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
    incomplete.removeLast();
    const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(Fa3Example(), incomplete, FCacheDir, false);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Schemat schemat_FA(3)_v1-0E.xsd jest niepoprawny: ")))
        << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains(QStringLiteral("KodyKrajow_v10-0E.xsd"))) << r.Error.toStdString();

    EXPECT_THROW(TXmlSchemaValidator::ValidateSet(Fa3Example(), {}, FCacheDir, false), EXmlSchemaError);
    TXmlSchemaFiles twice = Fa3Set();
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

    EXPECT_TRUE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("kodykrajow_v10-0e.xsd"), FRepository.get()));
    EXPECT_FALSE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("brak.xsd"), FRepository.get()));
}

TEST_F(XmlSchemaValidatorTest, ValidateFileWithoutAStoreUsesTheBuiltInSet)
{
    ClearBuiltInSchemaFiles();
    EXPECT_FALSE(TXmlSchemaValidator::IsFileAvailable(QStringLiteral("schemat_FA(3)_v1-0E.xsd"), nullptr));
    const TXmlSchemaValidationResult none = TXmlSchemaValidator::ValidateFile(
        Fa3Example(), QStringLiteral("schemat_FA(3)_v1-0E.xsd"), nullptr, FCacheDir, false);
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
    ClearBuiltInSchemaFiles();
}

TEST_F(XmlSchemaValidatorTest, EveryOfficialFa3ExampleIsValid)
{
    const TXmlSchemaFiles set = Fa3Set();
    const QDir examples(SchemasPath(QStringLiteral("examples/fa3")));
    const QStringList files = examples.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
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
    const TXmlSchemaValidationResult creditNote = TXmlSchemaValidator::ValidateFile(
        ReadSchemaText(QStringLiteral("examples/ubl21/UBL-CreditNote-2.1-Example.xml")),
        QStringLiteral("UBL-Invoice-2.1.xsd"), FRepository.get(), FCacheDir, false);
    EXPECT_TRUE(creditNote.Error.startsWith(QStringLiteral("Dokument niezgodny ze schematem UBL-Invoice-2.1.xsd: wiersz ")))
        << creditNote.Error.toStdString();
}

TEST_F(XmlSchemaValidatorTest, SchemasNeverReachTheNetwork)
{
    // libxml2 would fetch this entity and DTD while compiling the schema; the
    // loader guard refuses both.
    TSchemaService service;
    service.Put(QStringLiteral("encja.txt"), "tekst");
    service.Put(QStringLiteral("XMLSchema.dtd"), "");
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
    const TXmlSchemaValidationResult r =
        TXmlSchemaValidator::ValidateSet(QStringLiteral("<Dokument>a</Dokument>"), {schema}, FCacheDir, false);
    EXPECT_TRUE(r.IsValid()) << r.Error.toStdString();
    EXPECT_EQ(service.TotalHits(), 0);
}
