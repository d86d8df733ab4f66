/*
 * Exercises the helpers that turn XSD text into digests, namespaces, file references and flattened
 * locations, and the registry and folder from which built-in schemas come. The helper tests feed
 * short literal texts with known answers, and some repeat the check on the stored FA(3) file,
 * whose content is pinned by a hex digest. Registry tests share one process-wide list, so their
 * fixture empties it before and after each test. Folder tests first read the source tree's copy,
 * then pretend that the program lies elsewhere through a file name override, which must be undone
 * before other tests look for schemas.
 */
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/LibXml.h"
#include "core/schemas/XmlSchema.h"

#include "SchemaTestData.h"

#include "core/AppDataDirectory.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

// An empty Code leaves the bare file name with no leading comma, and a Code set later shows up at
// once, so the description follows the current fields. The captions are user-visible Polish texts
// and are compared literally.
TEST(XmlSchemaFile, DescriptionJoinsCodeAndFileName)
{
    TXmlSchemaFile f;
    f.FileName = QStringLiteral("schemat_FA(3)_v1-0E.xsd");
    EXPECT_EQ(f.Description(), QStringLiteral("schemat_FA(3)_v1-0E.xsd"));
    f.Code = QStringLiteral("FA (3)");
    EXPECT_EQ(f.Description(), QStringLiteral("FA (3), schemat_FA(3)_v1-0E.xsd"));
    EXPECT_EQ(XmlSchemaSourceCaption(xssProgram), QStringLiteral("program"));
    EXPECT_EQ(XmlSchemaSourceCaption(xssServer), QStringLiteral("serwer Halvo"));
}

TEST(XmlSchemaHelpers, ContentHashIsBase64OfUtf8Sha256WithoutBom)
{
    const QString text = QStringLiteral("zażółć <a/>");
    // The expected digest is worked out with Qt alone, so a change of encoding or algorithm in the
    // helper shows up here. The Polish letters matter: in plain ASCII, UTF-8 and Latin-1 would
    // give the same bytes.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64());
    EXPECT_EQ(XmlSchemaContentHash(text), expected);
    // Left in place, the mark would add the three bytes EF BB BF to the hashed data and give one
    // schema two digests.
    EXPECT_EQ(XmlSchemaContentHash(QChar(0xFEFF) + text), expected);
    // SHA-256 gives 32 bytes, and Base64 writes each started group of 3 as 4 characters: 11
    // groups, 44 characters.
    EXPECT_EQ(expected.size(), 44);

    // The digest of a stored official file is that of its bytes on disk.
    QFile f(SchemasPath(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Base64 is turned back into raw bytes and then hex to compare with the pinned digest. The
    // text went through a QString, so this also holds that decoding and re-encoding the file
    // changes no byte, line ends included.
    EXPECT_EQ(QByteArray::fromBase64(XmlSchemaContentHash(QString::fromUtf8(bytes)).toLatin1()).toHex(),
              QByteArray("b646b6b525f51adf1bb2545f111fc8ca6e7aa6dd2f98948f1667d3695c06d958"));

    EXPECT_EQ(StripUtf8Bom(QChar(0xFEFF) + QStringLiteral("x")), QStringLiteral("x"));
    // Only a leading mark is dropped; the same character at the end is content and stays.
    EXPECT_EQ(StripUtf8Bom(QStringLiteral("x") + QChar(0xFEFF)), QStringLiteral("x") + QChar(0xFEFF));
}

TEST(XmlSchemaHelpers, ReferencesAreDistinctBareFileNames)
{
    // The third location repeats the first in other letter case, the second uses single quotes and
    // a backslash path, and the last puts spaces around the equals sign. An empty location and an
    // address ending in a slash leave no file name and must yield nothing.
    const QString text = QStringLiteral(
        "<xsd:schema><xsd:import namespace=\"a\" schemaLocation=\"http://crd.gov.pl/x/StrukturyDanych_v10-0E.xsd\"/>"
        "<xsd:include schemaLocation='..\\sub\\Kody.xsd'/>"
        "<xsd:import schemaLocation=\"strukturydanych_V10-0E.xsd\"/>"
        "<xsd:import schemaLocation=\"\"/><xsd:import schemaLocation=\"http://x/\"/>"
        "<xsd:include schemaLocation = \"Elementarne.xsd\" /></xsd:schema>");
    // Names come in order of first appearance and keep the first spelling, so
    // strukturydanych_V10-0E.xsd adds no second item.
    EXPECT_EQ(XmlSchemaReferences(text), (QStringList{QStringLiteral("StrukturyDanych_v10-0E.xsd"),
                                                      QStringLiteral("Kody.xsd"), QStringLiteral("Elementarne.xsd")}));

    EXPECT_EQ(XmlSchemaReferences(ReadSchemaText(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd"))),
              QStringList{QStringLiteral("StrukturyDanych_v10-0E.xsd")});
}

TEST(XmlSchemaHelpers, TargetNamespaceOfTheSchemaStartTag)
{
    struct TCase {
        QString Text;
        QString Expected;
    };
    // The attribute counts only inside the schema start tag, under any prefix or none and across
    // line breaks. The third text has it on an earlier element, so the answer is empty. The
    // single-quoted form is also pinned to an empty result.
    const std::vector<TCase> cases = {
        {QStringLiteral("<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"x\" targetNamespace=\"urn:a\">"),
         QStringLiteral("urn:a")},
        {QStringLiteral("<schema\n  targetNamespace=\"urn:b\"\n>"), QStringLiteral("urn:b")},
        {QStringLiteral("<xs:element targetNamespace=\"urn:no\"/><xs:schema>"), QString()},
        {QStringLiteral("<xs:schema targetNamespace='urn:single'>"), QString()},
        {QStringLiteral("no schema"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(XmlSchemaTargetNamespace(c.Text), c.Expected) << c.Text.toStdString();
    EXPECT_EQ(XmlSchemaTargetNamespace(ReadSchemaText(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd"))),
              QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/"));
}

TEST(XmlSchemaHelpers, FlattenKeepsBareNamesAndRewritesFolders)
{
    const QString text = QStringLiteral(
        "<a schemaLocation=\"http://crd.gov.pl/x/y/S_v1.xsd\"/><b schemaLocation='sub\\K.xsd'/>"
        "<c schemaLocation=\"E.xsd\"/>");
    // Folders go for both slash kinds, each attribute keeps its own quote style, and a bare name
    // such as E.xsd passes through unchanged.
    EXPECT_EQ(FlattenSchemaLocations(text),
              QStringLiteral("<a schemaLocation=\"S_v1.xsd\"/><b schemaLocation='K.xsd'/><c schemaLocation=\"E.xsd\"/>"));
    EXPECT_EQ(FlattenSchemaLocations(QStringLiteral("nothing")), QStringLiteral("nothing"));
}

TEST(XmlSchemaHelpers, FileNamesThatCanBeWrittenIntoAFolder)
{
    // Spaces inside a name, parentheses and non-ASCII letters are allowed; the official FA(3) name
    // needs the parentheses.
    for (const char* good : {"schemat_FA(3)_v1-0E.xsd", "KodyKrajow_v10-0E.xsd", "kst_2016.csv", "Wzór ąę.xsd"})
        EXPECT_TRUE(IsValidXmlSchemaFileName(QString::fromUtf8(good))) << good;
    // Refused are the empty name, the two dot folders, separators of both kinds, a drive colon, a
    // leading space and a control character. Each could lead out of the target folder or name
    // something other than a plain file in it.
    for (const char* bad : {"", ".", "..", "../x.xsd", "a/b.xsd", "a\\b.xsd", "C:x.xsd", " x.xsd", "a\nb.xsd"})
        EXPECT_FALSE(IsValidXmlSchemaFileName(QString::fromUtf8(bad))) << bad;
    // The letter itself is allowed, so it is the length of 201 that gets refused.
    EXPECT_FALSE(IsValidXmlSchemaFileName(QString(201, u'a')));
}

TEST(LibXmlGuard, RefusesEveryUrlButLocalFiles)
{
    // The scheme is matched without regard to case, and data: is blocked although it needs no
    // network.
    for (const char* blocked : {"http://crd.gov.pl/a.xsd", "https://x/y", "ftp://h/f", "HTTP://X", "data:text/xml,<a/>"})
        EXPECT_TRUE(IsBlockedXmlResource(blocked)) << blocked;
    for (const char* allowed : {"/tmp/a.xsd", "a.xsd", "file:///tmp/a%20b.xsd", "FILE:///x", "sub/a.xsd", "(3).xsd"})
        EXPECT_FALSE(IsBlockedXmlResource(allowed)) << allowed;
}

// Fixture for tests of the process-wide registry. Clearing it on both sides keeps files left by an
// earlier test out, and this test's files from reaching a later one.
class BuiltInSchemas : public ::testing::Test {
protected:
    void SetUp() override { ClearBuiltInSchemaFiles(); }
    void TearDown() override { ClearBuiltInSchemaFiles(); }
};

TEST_F(BuiltInSchemas, StartsEmptyAndTakesRegisteredFiles)
{
    EXPECT_TRUE(BuiltInSchemaFiles().isEmpty());
    TXmlSchemaFile found;
    EXPECT_FALSE(FindBuiltInSchemaFile(QStringLiteral("schemat_FA(3)_v1-0E.xsd"), found));

    RegisterBuiltInSchemaFiles(Fa3Set());
    const TXmlSchemaFiles files = BuiltInSchemaFiles();
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].FileName, QStringLiteral("schemat_FA(3)_v1-0E.xsd"));
    EXPECT_EQ(files[0].Source, xssProgram);
    EXPECT_EQ(files[0].Sha256, XmlSchemaContentHash(files[0].Content));
    EXPECT_EQ(files[0].Namespace, QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/"));

    // Lookup ignores letter case, while the stored spelling stays as registered.
    ASSERT_TRUE(FindBuiltInSchemaFile(QStringLiteral("SCHEMAT_fa(3)_V1-0E.XSD"), found));
    EXPECT_EQ(found.Code, QStringLiteral("FA (3)"));
    EXPECT_FALSE(found.Content.isEmpty());

    // Registering the same files again changes nothing.
    RegisterBuiltInSchemaFiles(Fa3Set());
    EXPECT_EQ(BuiltInSchemaFiles().size(), 4);
}

TEST_F(BuiltInSchemas, RefusedRegistrationAddsNothing)
{
    RegisterBuiltInSchemaFiles({SmallSchema(QStringLiteral("a.xsd"), QStringLiteral("A"), QStringLiteral("1"))});
    // The new b.xsd stands before the conflicting A.XSD on purpose: a registration that stored
    // files one by one would have kept b.xsd by the time it failed. The final count of 1 shows
    // that a refused list leaves nothing behind.
    const TXmlSchemaFiles changed = {SmallSchema(QStringLiteral("b.xsd"), QStringLiteral("B"), QStringLiteral("1")),
                                     SmallSchema(QStringLiteral("A.XSD"), QStringLiteral("A"), QStringLiteral("2"))};
    try {
        RegisterBuiltInSchemaFiles(changed);
        FAIL() << "a second text of a.xsd was taken";
    } catch (const EXmlSchemaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wbudowany schemat A.XSD jest już zarejestrowany z inną treścią."));
    }
    TXmlSchemaFile unusable = SmallSchema(QStringLiteral("../c.xsd"), QStringLiteral("C"), QStringLiteral("1"));
    EXPECT_THROW(RegisterBuiltInSchemaFiles({unusable}), EXmlSchemaError);
    // The name is fine here, so it is the missing content that gets the file refused.
    TXmlSchemaFile empty;
    empty.FileName = QStringLiteral("pusty.xsd");
    EXPECT_THROW(RegisterBuiltInSchemaFiles({empty}), EXmlSchemaError);
    EXPECT_EQ(BuiltInSchemaFiles().size(), 1);
}

TEST(BuiltInSchemasFolder, TheTestsReadTheCopyInThisTree)
{
    // A build tree reads the source tree's schemas/, never anything beside it.
    EXPECT_EQ(BuiltInSchemasFolder(), QDir::cleanPath(QStringLiteral(VENDARO_SCHEMAS_DIR)));
    EXPECT_TRUE(BuiltInSchemasFolder().endsWith(QStringLiteral("/schemas")));
    const TXmlSchemaFile fa3 = ReadBuiltInSchemaFile(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd"));
    EXPECT_EQ(fa3.FileName, QStringLiteral("schemat_FA(3)_v1-0E.xsd"));
    EXPECT_EQ(XmlSchemaTargetNamespace(fa3.Content), QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/"));
    // Byte for byte as collected (git must not touch the line ends: the file uses LF,
    // its two imports use bare CR).
    QFile raw(SchemasPath(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(raw.readAll(), QCryptographicHash::Sha256).toHex(),
              QByteArray("b646b6b525f51adf1bb2545f111fc8ca6e7aa6dd2f98948f1667d3695c06d958"));

    // Covers blank names, a missing file, paths that climb out of the folder, an absolute path and
    // a folder instead of a file. All get the same message with the trimmed name, so the two-space
    // case ends up with an empty name in it.
    for (const char* refused : {"", "  ", "brak.xsd", "../CMakeLists.txt", "ksef/../../README.md", "/etc/hostname", "ksef"}) {
        try {
            ReadBuiltInSchemaFile(QString::fromUtf8(refused));
            ADD_FAILURE() << "read: " << refused;
        } catch (const EXmlSchemaError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Brak wbudowanego schematu %1 w programie.")
                                       .arg(QString::fromUtf8(refused).trimmed()));
        }
    }
}

TEST(BuiltInSchemasFolder, BesideTheProgramOrInstalledAndNowhereElse)
{
    test::TTempDir root;
    // An ASSERT returns from the function it stands in, here the lambda, which must therefore
    // return void. Each folder gets a catalog.xml, shared/schemas too, so the last case differs
    // only in where the folder lies.
    auto makeFolder = [&](const QString& relative) {
        ASSERT_TRUE(QDir().mkpath(root.File(relative)));
        QFile catalog(root.File(relative + QStringLiteral("/catalog.xml")));
        ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
        catalog.write("<catalog/>");
    };
    // Undoes the override even when an ASSERT leaves the test early. Declared after root, it is
    // destroyed first, so the override is gone before the temporary folder's own destructor runs.
    struct TRestore {
        ~TRestore() { SetProgramFileNameOverride(QString()); }
    } restore;

    // An installed program: bin/vendaro with share/vendaro/schemas.
    makeFolder(QStringLiteral("usr/share/vendaro/schemas"));
    QDir().mkpath(root.File(QStringLiteral("usr/bin")));
    // No file is created at this path; the search works from the name of the program alone.
    SetProgramFileNameOverride(root.File(QStringLiteral("usr/bin/vendaro")));
    EXPECT_EQ(BuiltInSchemasFolder(), root.File(QStringLiteral("usr/share/vendaro/schemas")));

    // A folder of its own with the schemas beside the program comes first.
    makeFolder(QStringLiteral("usr/bin/schemas"));
    EXPECT_EQ(BuiltInSchemasFolder(), root.File(QStringLiteral("usr/bin/schemas")));

    // A program outside this build tree with no copy of its own finds none:
    // it never falls back to a source tree or to anything beside it.
    QDir().mkpath(root.File(QStringLiteral("inny")));
    // A complete schema folder next to the program's parent folder: a search that went up and
    // looked into neighbours would find it.
    makeFolder(QStringLiteral("shared/schemas"));
    SetProgramFileNameOverride(root.File(QStringLiteral("inny/vendaro")));
    EXPECT_EQ(BuiltInSchemasFolder(), QString());
    EXPECT_THROW(ReadBuiltInSchemaFile(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd")), EXmlSchemaError);
}
