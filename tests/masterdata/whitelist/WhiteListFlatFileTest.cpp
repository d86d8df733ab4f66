/*
 * Checks how a 7z archive with a JSON flat file and its SHA-512 line becomes a store file, and how
 * bad input is refused. Spec describes the data, MakeFlatFileJson and Archive turn it into bytes,
 * and Process runs the conversion and returns either the file details or the error text. The JSON
 * error test skips the archive and calls the parser directly with a store builder. Tests that
 * expect a refusal or a cancelled run also look at the folder, which must stay empty.
 */
#include "WhiteListTestSupport.h"
#include "masterdata/whitelist/SevenZipReader.h"
#include "masterdata/whitelist/WhiteListFlatFile.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Builds hashes from the decimal texts of 0, 1, 2 and so on, so the same count gives the same data
// on each call. Every fourth one goes to the exempt list: 1000 hashes give 750 active and 250
// exempt, and 10 give 8 and 2.
TFlatFileSpec Spec(int hashes = 1000)
{
    TFlatFileSpec spec;
    spec.Day = QDate(2024, 1, 2);
    for (int i = 0; i < hashes; ++i)
        (i % 4 == 3 ? spec.Exempt : spec.Active) << Sha512Hex(QByteArray::number(i));
    spec.Masks << S("XX105010121234YYYYXXXXXXXX") << S("XX114020040000YYYYYYYYXXXX");
    return spec;
}

// Packs the JSON and the checksum line as two entries. The caller supplies the line, so it can be
// made to disagree with the JSON.
QByteArray Archive(const QByteArray& json, const QString& sumLine)
{
    return MakeCopySevenZip({{S("20240102.json"), json}, {S("20240102.json.sha512sum"), sumLine.toLatin1()}});
}

// Outcome of one conversion. An empty Error means that no EWhiteListError was thrown; otherwise
// Info keeps its default values.
struct TRun {
    TWhiteListFileInfo Info;
    QString Error;
};

// Catches EWhiteListError only, so an exception of an unrelated type would still fail the test.
// The archive is read from memory, so the only files in the folder are those the conversion itself
// writes.
TRun Process(const QByteArray& archive, const QString& store, const QDate& day = QDate(2024, 1, 2),
             const TWhiteListProgressProc& progress = {})
{
    TRun run;
    TMemoryStream stream(archive);
    try {
        run.Info = TWhiteListFlatFile::ProcessArchiveStream(stream, store, day, progress);
    } catch (const EWhiteListError& e) {
        run.Error = e.Message();
    }
    return run;
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

TEST(WhiteListFlatFile, TurnsTheArchiveIntoTheStoreOfItsDay)
{
    TTempDir dir;
    const TFlatFileSpec spec = Spec();
    const QString store = dir.File(S("20240102.hlvwl"));
    const TRun run = Process(MakeFlatFileArchive(spec), store);
    ASSERT_EQ(run.Error, QString());
    EXPECT_EQ(run.Info.FileDate, spec.Day);
    EXPECT_EQ(run.Info.Transformations, 3);
    EXPECT_EQ(run.Info.ActiveCount, 750);
    EXPECT_EQ(run.Info.ExemptCount, 250);
    EXPECT_EQ(run.Info.MaskCount, 2);
    // The recorded hash is that of the unpacked JSON, not of the archive around it.
    EXPECT_EQ(run.Info.SourceHash, Sha512Hex(MakeFlatFileJson(spec)));
    // The store takes 160 bytes plus 16 for each hash and 26 for each mask, here 160 + 16000 + 52
    // = 16212. A change to the store's layout has to change this sum too.
    EXPECT_EQ(QFileInfo(store).size(), 160 + 16 * 1000 + 26 * 2);
    TWhiteListStore opened(store);
    TWhiteListSection section;
    // Looking up an exempt hash shows that the section is kept along with the hash, and not just
    // the two counts.
    EXPECT_TRUE(opened.Find(spec.Exempt.first(), section));
    EXPECT_EQ(section, wssExempt);
}

TEST(WhiteListFlatFile, ReadsTheArchiveOf7Zip)
{
    // Made by 7-Zip with LZMA2 and a compressed header.
    TTempDir dir;
    const TRun run = Process(WhiteListFixture(S("20240102.7z")), dir.File(S("20240102.hlvwl")));
    ASSERT_EQ(run.Error, QString());
    EXPECT_EQ(run.Info.ActiveCount, 15);
    EXPECT_EQ(run.Info.ExemptCount, 5);
    EXPECT_EQ(run.Info.MaskCount, 1);
    EXPECT_EQ(run.Info.Transformations, 5);
}

TEST(WhiteListFlatFile, AcceptsTheFormsOfThePublishedFile)
{
    const TFlatFileSpec spec = Spec(10);
    const QByteArray json = MakeFlatFileJson(spec);
    const QString sum = Sha512Hex(json);
    QByteArray reordered = json;
    // Masks and an unknown member full of nesting before the header.
    reordered.replace("{\"naglowek\"",
                      "{\"maski\":[\"XX105010121234YYYYXXXXXXXX\"],\"inne\":{\"a\":[1,{\"b\":[[],{}]},\"x\\u0041\\n\"]},"
                      "\"naglowek\"");
    QByteArray numeric = json;
    // Removes the quotes around the 3, so the same value arrives as a JSON number instead of a
    // string.
    numeric.replace("\"liczbaTransformacji\":\"3\"", "\"liczbaTransformacji\":3");
    const QByteArray bom = QByteArray("\xEF\xBB\xBF") + json;
    // The checksum lines differ on purpose: two spaces, a space with an asterisk, or a tab after
    // the digest, a digest in upper case, and a name that is not the entry's. Each digest is
    // computed from the exact bytes of its own case, so the byte-order mark counts.
    const struct {
        const char* Name;
        QByteArray Json;
        QString Sum;
    } cases[] = {
        {"plain", json, sum + S("  20240102.json\n")},
        {"byte-order mark, counted in the checksum", bom, Sha512Hex(bom) + S(" *20240102.json")},
        {"members in another order", reordered, Sha512Hex(reordered) + S("\t20240102.json")},
        {"transformations as a number", numeric, Sha512Hex(numeric).toUpper() + S("  inny.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const TRun run = Process(Archive(c.Json, c.Sum), dir.File(S("20240102.hlvwl")));
        EXPECT_EQ(run.Error, QString());
        EXPECT_EQ(run.Info.Transformations, 3);
        EXPECT_EQ(run.Info.ActiveCount + run.Info.ExemptCount, 10);
    }
    // An upper-case digest comes back in the form Sha512Hex gives, so later comparisons need not
    // care about case. A first word that is too short to be a digest gives an empty string.
    EXPECT_EQ(TWhiteListFlatFile::ParseChecksum(sum.toUpper() + S("  x.json")), sum);
    EXPECT_EQ(TWhiteListFlatFile::ParseChecksum(S("abc  x.json")), QString());
}

TEST(WhiteListFlatFile, TheFirstJsonFileOfTheArchiveIsTheFlatFile)
{
    // The two files hold 4 and 8 hashes, so the total at the end tells which one was read.
    TFlatFileSpec first = Spec(4);
    TFlatFileSpec second = Spec(8);
    // The checksum entry carries the name of the second file but the digest of the first. The run
    // succeeds, which shows that the checksum is compared with the JSON that was read and is not
    // matched by name.
    const QByteArray firstJson = MakeFlatFileJson(first);
    const QByteArray archive = MakeCopySevenZip({{S("kat/20240102.json"), firstJson},
                                                 {S("inny.json"), MakeFlatFileJson(second)},
                                                 {S("inny.json.sha512sum"), (Sha512Hex(firstJson) + S("  inny.json")).toLatin1()}});
    TTempDir dir;
    const TRun run = Process(archive, dir.File(S("20240102.hlvwl")));
    EXPECT_EQ(run.Error, QString());
    EXPECT_EQ(run.Info.ActiveCount + run.Info.ExemptCount, 4);
}

TEST(WhiteListFlatFile, RefusalsLeaveNoStoreAndNoTemporaryFile)
{
    const TFlatFileSpec spec = Spec(20);
    const QByteArray json = MakeFlatFileJson(spec);
    const QString sumLine = Sha512Hex(json) + S("  20240102.json\n");
    // Puts another value in the header and computes the checksum again. With the old checksum the
    // run would stop at the mismatch and never prove anything about the header.
    const auto withTransformations = [&](const char* value) {
        QByteArray j = json;
        j.replace("\"liczbaTransformacji\":\"3\"", QByteArray("\"liczbaTransformacji\":") + value);
        return Archive(j, Sha512Hex(j) + S("  20240102.json"));
    };
    QByteArray badHash = json;
    // Swaps the last of the 128 hex digits for "z", so the length is still right and only the
    // character is wrong.
    badHash.replace(spec.Active.first().toLatin1(), spec.Active.first().toLatin1().left(127) + "z");
    // Losing the last three bytes leaves the object open. The parser then runs out of data, and
    // the position it reports equals the size of the shortened JSON.
    QByteArray truncated = json.left(json.size() - 3);
    // An empty Error marks the cases where only the end of the message is compared, not a case
    // that should succeed.
    const struct {
        const char* Name;
        QByteArray Archive;
        QDate Day;
        QString Error;
    } cases[] = {
        {"wrong checksum", Archive(json, Sha512Hex(json + " ") + S("  20240102.json")), QDate(2024, 1, 2),
         S("Suma kontrolna SHA-512 pliku płaskiego jest niezgodna z plikiem .sha512sum - plik jest uszkodzony.")},
        {"no checksum", MakeCopySevenZip({{S("20240102.json"), json}}), QDate(2024, 1, 2),
         S("Archiwum nie zawiera sumy kontrolnej pliku płaskiego (*.sha512sum).")},
        {"no JSON", MakeCopySevenZip({{S("20240102.txt"), json}}), QDate(2024, 1, 2),
         S("Archiwum nie zawiera pliku płaskiego (*.json).")},
        {"another day", Archive(json, sumLine), QDate(2024, 1, 3),
         S("Plik płaski zawiera dane z dnia 2024-01-02 zamiast 2024-01-03.")},
        {"transformations 0", withTransformations("0"), QDate(2024, 1, 2), QString()},
        {"transformations as a word", withTransformations("\"pięć\""), QDate(2024, 1, 2), QString()},
        {"bad hash", Archive(badHash, Sha512Hex(badHash) + S("  20240102.json")), QDate(2024, 1, 2),
         S("Nieprawidłowy skrót w pliku płaskim: \"%1\".").arg(spec.Active.first().left(127) + u'z')},
        {"cut JSON", Archive(truncated, Sha512Hex(truncated) + S("  20240102.json")), QDate(2024, 1, 2),
         S("Nieprawidłowy plik płaski (bajt %1): nieoczekiwany koniec danych.").arg(truncated.size())},
        {"not an archive", json, QDate(2024, 1, 2), S("Archiwum pliku płaskiego jest uszkodzone: Plik nie jest archiwum 7z.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const TRun run = Process(c.Archive, dir.File(S("20240102.hlvwl")), c.Day);
        if (c.Error.isEmpty())
            EXPECT_TRUE(run.Error.endsWith(S("brak lub nieprawidłowa liczba transformacji w nagłówku."))) << run.Error.toStdString();
        else
            EXPECT_EQ(run.Error.toStdString(), c.Error.toStdString());
        // Each case has its own folder, so a file found here can only come from this run. Both the
        // store and its temporary file would be listed.
        EXPECT_TRUE(FilesIn(dir.Path()).isEmpty()) << FilesIn(dir.Path()).join(u' ').toStdString();
    }
}

TEST(WhiteListFlatFile, JsonErrorsNameTheirByte)
{
    // Positions count from zero and spaces are skipped first: in {"a" 1} the colon is missed at
    // byte 5, where the 1 stands. A bad escape is reported one byte past the wrong character: in
    // {"a":"\x"} the x is byte 7 and the message says 8. For {} the missing date is noticed at the
    // end, byte 2.
    const struct {
        const char* Json;
        const char* Error;
    } cases[] = {
        {"[]", "Nieprawidłowy plik płaski (bajt 0): oczekiwano obiektu JSON."},
        {"{\"a\" 1}", "Nieprawidłowy plik płaski (bajt 5): oczekiwano znaku \":\"."},
        {"{\"a\":1 \"b\":2}", "Nieprawidłowy plik płaski (bajt 7): oczekiwano przecinka lub końca obiektu."},
        {"{\"a\":[1 2]}", "Nieprawidłowy plik płaski (bajt 8): oczekiwano przecinka lub końca tablicy."},
        {"{\"a\":\"\\x\"}", "Nieprawidłowy plik płaski (bajt 8): nieprawidłowa sekwencja w tekście."},
        {"{\"a\":\"\\u12g4\"}", "Nieprawidłowy plik płaski (bajt 11): nieprawidłowy znak \\u w tekście."},
        {"{\"a\":}", "Nieprawidłowy plik płaski (bajt 5): oczekiwano wartości."},
        {"{1:2}", "Nieprawidłowy plik płaski (bajt 1): oczekiwano tekstu."},
        {"{} x", "Nieprawidłowy plik płaski (bajt 3): nieoczekiwane dane po końcu obiektu JSON."},
        {"{}", "Nieprawidłowy plik płaski (bajt 2): brak lub nieprawidłowa data generowania danych w nagłówku."},
    };
    for (const auto& c : cases) {
        TWhiteListStoreBuilder builder;
        TMemoryStream stream(QByteArray(c.Json));
        try {
            TWhiteListFlatFileParser::Parse(&stream, &builder, {});
            ADD_FAILURE() << c.Json;
        } catch (const EWhiteListError& e) {
            EXPECT_EQ(e.Message(), S(c.Error)) << c.Json;
        }
    }
    // Deep nesting is refused, not followed down the stack.
    TWhiteListStoreBuilder builder;
    // The brackets are never closed. Only the exception type is checked here, not the text or the
    // position.
    TMemoryStream deep(QByteArray("{\"a\":") + QByteArray(100000, '['));
    EXPECT_THROW(TWhiteListFlatFileParser::Parse(&deep, &builder, {}), EWhiteListError);
}

TEST(WhiteListFlatFile, CancelStopsTheRunAndLeavesNoStore)
{
    TTempDir dir;
    // Each hash takes about 131 bytes with its quotes and comma, so 12000 of them make some 1.57
    // million bytes, more than the 1048576 of one block.
    TFlatFileSpec spec = Spec(12000); // above 1 MiB of JSON: more than one block
    int calls = 0;
    const TRun run = Process(MakeFlatFileArchive(spec), dir.File(S("20240102.hlvwl")), QDate(2024, 1, 2),
                             [&](const TWhiteListProgress& p, bool& cancel) {
                                 EXPECT_EQ(p.Stage, wlsExtract);
                                 ++calls;
                                 cancel = true;
                             });
    EXPECT_EQ(run.Error, S("Pobieranie wykazu przerwane."));
    // One call means that the cancel took effect at once and that progress was not reported again
    // afterwards, though more data was waiting.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(FilesIn(dir.Path()).isEmpty());
}
