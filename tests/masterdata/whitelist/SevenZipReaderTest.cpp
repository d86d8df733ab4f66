/*
 * These tests open 7z archives from memory and check the extracted bytes, the entry list and the
 * exact error messages. ExtractAll drives the reader's callback and collects each entry, and
 * ErrorOf runs it and returns the reader's message. Besides stored archives, some tests build
 * their own: ArchiveWithHeader wraps a handwritten header in a valid start header, so that the
 * checksum tests pass and the header parser itself is reached. Random damage to the stored
 * archives closes the set.
 */
#include "WhiteListTestSupport.h"
#include "masterdata/whitelist/SevenZipReader.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Every entry's bytes by name, read in blocks of `chunk`.
std::map<QString, QByteArray> ExtractAll(const QByteArray& archive, qint64 chunk = 1 << 20)
{
    TMemoryStream stream(archive);
    TSevenZipReader reader(&stream);
    std::map<QString, QByteArray> files;
    reader.Extract([&](const TSevenZipEntry& entry, TStream& data) {
        QByteArray bytes;
        QByteArray buffer(int(chunk), '\0');
        for (qint64 n; (n = data.Read(buffer.data(), chunk)) > 0;)
            bytes.append(buffer.constData(), n);
        files[entry.Name] = bytes;
    });
    return files;
}

// Catches ESevenZipError alone, so a decoder error that the reader failed to convert into its own
// type would escape and fail the test.
QString ErrorOf(const QByteArray& archive)
{
    try {
        ExtractAll(archive);
    } catch (const ESevenZipError& e) {
        return e.Message();
    }
    return {};
}

// A 7z file whose next header is `header`, with correct CRCs.
QByteArray ArchiveWithHeader(const QByteArray& header)
{
    QByteArray tail;
    // Appends the lowest `bytes` bytes of v in little-endian order: the value 18 in 8 bytes
    // becomes 0x12 followed by seven zeros.
    const auto put = [](QByteArray& out, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    // The start header takes 32 bytes: 8 of signature and version, a 4-byte CRC, then this 20-byte
    // tail with the next header's offset, size and CRC. Offsets count from byte 32, so 0 places
    // the header directly behind it.
    put(tail, 0, 8);
    put(tail, quint64(header.size()), 8);
    put(tail, Crc32(header.constData(), size_t(header.size())), 4);
    QByteArray start("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    // This CRC covers the finished tail, so it must be computed after the three fields are in
    // place.
    put(start, Crc32(tail.constData(), size_t(tail.size())), 4);
    return start + tail + header;
}

} // namespace

TEST(SevenZipReader, ReadsArchivesOfEveryKindInOneReadAndInSingleBytes)
{
    const QByteArray text = WhiteListFixture(S("text.txt"));
    const QByteArray small = WhiteListFixture(S("small.txt"));
    const QByteArray random = WhiteListFixture(S("random.bin"));
    struct TCase {
        const char* Archive;
        std::map<QString, QByteArray> Files;
    };
    const std::vector<TCase> cases{
        {"copy.7z", {{S("small.txt"), small}, {S("text.txt"), text}}},
        {"lzma.7z", {{S("text.txt"), text}}},
        {"solid3.7z", {{S("small.txt"), small}, {S("text.txt"), text}, {S("random.bin"), random}}},
        {"encoded.7z", {{S("small.txt"), small}, {S("text.txt"), text}, {S("random.bin"), random}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Archive);
        const QByteArray archive = WhiteListFixture(S(c.Archive));
        ASSERT_FALSE(archive.isEmpty());
        // Comparing whole maps also catches missing, extra or misnamed entries.
        EXPECT_EQ(ExtractAll(archive), c.Files);
        EXPECT_EQ(ExtractAll(archive, 1), c.Files);
    }
}

TEST(SevenZipReader, ListsFoldersEmptyFilesAndNames)
{
    const QByteArray archive = WhiteListFixture(S("dirs.7z"));
    TMemoryStream stream(archive);
    TSevenZipReader reader(&stream);
    std::map<QString, TSevenZipEntry> byName;
    for (const TSevenZipEntry& e : reader.Entries())
        byName[e.Name] = e;
    // The count is asserted first because operator[] below would silently add a default entry for
    // a missing name.
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_TRUE(byName[S("kat")].IsDirectory);
    EXPECT_TRUE(byName[S("kat/pod")].IsDirectory);
    EXPECT_FALSE(byName[S("kat/pusty.txt")].IsDirectory);
    // A folder and an empty file both lack data, so the reader has to tell them apart by the
    // directory flag.
    EXPECT_FALSE(byName[S("kat/pusty.txt")].HasStream);
    const TSevenZipEntry& file = byName[S("kat/pod/small.txt")];
    EXPECT_TRUE(file.HasStream);
    EXPECT_TRUE(file.HasCrc);
    EXPECT_EQ(file.Size, 82);
    EXPECT_EQ(file.FileName(), S("small.txt"));
    // FileName must cut at either separator and return a name without one unchanged.
    TSevenZipEntry windows;
    windows.Name = S("kat\\pod\\a.json");
    EXPECT_EQ(windows.FileName(), S("a.json"));
    windows.Name = S("a.json");
    EXPECT_EQ(windows.FileName(), S("a.json"));
    // IsSevenZip has to put the stream back where it found it; the rewind gives it the signature
    // to look at.
    stream.SetPosition(0);
    EXPECT_TRUE(TSevenZipReader::IsSevenZip(stream));
    EXPECT_EQ(stream.Position(), 0);
}

TEST(SevenZipReader, PartlyReadEntriesLeaveTheNextOnesIntactAndAreStillChecked)
{
    const QByteArray archive = WhiteListFixture(S("solid3.7z"));
    TMemoryStream stream(archive);
    TSevenZipReader reader(&stream);
    QByteArray last;
    // The callback takes 5 bytes of small.txt, nothing of text.txt and all of random.bin. The
    // reader must skip what was left unread, or random.bin would begin at the wrong place.
    reader.Extract([&](const TSevenZipEntry& entry, TStream& data) {
        if (entry.Name == u"small.txt") {
            char b[5];
            data.Read(b, 5);
        } else if (entry.Name == u"random.bin") {
            last.resize(entry.Size);
            data.ReadExact(last.data(), entry.Size);
        }
    });
    EXPECT_EQ(last, WhiteListFixture(S("random.bin")));

    // A flipped byte in a stored entry is found by its CRC even when the
    // callback reads nothing.
    QByteArray copy = WhiteListFixture(S("copy.7z"));
    // Packed data begins at byte 32, so this changes the fourth stored byte of small.txt. The
    // headers stay intact and the archive still opens.
    copy[32 + 3] = char(copy[32 + 3] ^ 0x20);
    TMemoryStream damaged(copy);
    TSevenZipReader damagedReader(&damaged);
    try {
        damagedReader.Extract({});
        FAIL() << "no error";
    } catch (const ESevenZipError& e) {
        EXPECT_EQ(e.Message(), S("Błąd sumy kontrolnej pliku \"small.txt\" w archiwum 7z (plik uszkodzony)."));
    }
}

TEST(SevenZipReader, RefusesWhatItCannotReadWithItsMessages)
{
    const QByteArray copy = WhiteListFixture(S("copy.7z"));
    QByteArray lzmaFlipped = WhiteListFixture(S("lzma.7z"));
    // A changed byte in compressed data may break the decoder or just yield wrong output, so two
    // different messages are accepted further down.
    lzmaFlipped[32 + 200] = char(lzmaFlipped[32 + 200] ^ 0x04);
    QByteArray badStartCrc = copy;
    // Byte 20 lies in the range covered by the start header's CRC, bytes 12 to 31, so the mismatch
    // must be reported before the altered field is used.
    badStartCrc[20] = char(badStartCrc[20] ^ 1);
    struct TCase {
        const char* Name;
        QByteArray Archive;
        const char* Error;
    };
    // 31 bytes is one short of the fixed start header. Cutting 10 bytes from the end leaves the
    // start header valid but makes the header it points to run past the file.
    const std::vector<TCase> cases{
        {"ZIP", WhiteListFixture(S("plain.zip")), "Plik nie jest archiwum 7z."},
        {"31 bytes", copy.left(31), "Nieprawidłowe archiwum 7z: plik jest za krótki."},
        {"cut download", copy.left(copy.size() - 10), "Nieprawidłowe archiwum 7z: nagłówek poza końcem pliku (plik niepełny)."},
        {"start header CRC", badStartCrc,
         "Nieprawidłowe archiwum 7z: błąd sumy kontrolnej nagłówka (plik uszkodzony lub niepełny)."},
        // The archive lists the compressor before the filter.
        {"BCJ", WhiteListFixture(S("bcj.7z")), "Nieobsługiwany sposób kompresji archiwum 7z (łańcuch metod lub filtr, LZMA)."},
        {"AES", WhiteListFixture(S("aes.7z")),
         "Nieobsługiwany sposób kompresji archiwum 7z (łańcuch metod lub filtr, AES (szyfrowanie))."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf(c.Archive).toStdString(), c.Error);
    }
    const QString lzmaError = ErrorOf(lzmaFlipped);
    EXPECT_TRUE(lzmaError.startsWith(S("Archiwum 7z jest uszkodzone: "))
                || lzmaError == S("Błąd sumy kontrolnej pliku \"text.txt\" w archiwum 7z (plik uszkodzony)."))
        << lzmaError.toStdString();
    EXPECT_EQ(TSevenZipReader::MethodName(QByteArray("\x04\x01\x08", 3)), S("Deflate"));
    // An unknown method id is shown as hexadecimal digits with leading zeros kept, so 0A BC
    // becomes 0ABC.
    EXPECT_EQ(TSevenZipReader::MethodName(QByteArray("\x0A\xBC", 2)), S("0ABC"));
}

TEST(SevenZipReader, HugeDeclaredSizesAndOutsidePointersFailWithoutReserving)
{
    const auto withHeader = ArchiveWithHeader;
    struct TCase {
        const char* Name;
        QByteArray Header;
        const char* Error;
    };
    // In 7z numbers a first byte of 0xF0 is followed by four little-endian bytes and 0xFF by
    // eight, so F0 FF FF FF 7F is 2^31 - 1. One bit for each of that many files would need 2^28
    // bytes, far more than these headers hold, so a count has to be checked against the remaining
    // bytes before memory is reserved. In the LZMA2 row the declared size of 2^40 cannot reduce
    // the 4 GiB dictionary, so it is refused.
    const std::vector<TCase> cases{
        {"2^31-1 files with empty streams", QByteArray("\x01\x05\xF0\xFF\xFF\xFF\x7F\x0E\x01\x00\x00\x00", 12),
         "Nieprawidłowe archiwum 7z: nagłówek jest niekompletny."},
        {"attributes of 2^31-1 files", QByteArray("\x01\x05\xF0\xFF\xFF\xFF\x7F\x15\x02\x01\x00\x00\x00", 13),
         "Nieprawidłowe archiwum 7z: nagłówek jest niekompletny."},
        {"file count of 2^40", QByteArray("\x01\x05\xFF\x00\x00\x00\x00\x00\x01\x00\x00\x00", 12),
         "Nieprawidłowe archiwum 7z: za duża liczba w nagłówku."},
        {"packed data far outside the file",
         QByteArray("\x01\x04\x06\xFE\x00\x00\x00\x00\x00\x10\x00\x01\x09\x05\x00\x07\x0B\x01\x00\x01\x01\x00\x0C\x05"
                    "\x00\x00\x05\x01\x00\x00",
                    30),
         ""},
        {"a stored file of 2^40 bytes in 5",
         QByteArray("\x01\x04\x06\x00\x01\x09\x05\x00\x07\x0B\x01\x00\x01\x01\x00\x0C\xFF\x00\x00\x00\x00\x00\x01\x00\x00"
                    "\x00\x00\x05\x01\x00\x00",
                    31),
         "Dane pliku w archiwum 7z są niekompletne."},
        {"an LZMA2 file of 2^40 bytes with a 4 GiB dictionary",
         QByteArray("\x01\x04\x06\x00\x01\x09\x05\x00\x07\x0B\x01\x00\x01\x21\x21\x01\x28\x0C\xFF\x00\x00\x00\x00\x00"
                    "\x01\x00\x00\x00\x00\x05\x01\x00\x00",
                    33),
         "Archiwum 7z jest uszkodzone: Za duży słownik kompresji - archiwum nie jest obsługiwane."},
        {"a file more than the data", QByteArray("\x01\x05\x01\x00\x00", 5),
         "Nieprawidłowe archiwum 7z: więcej plików niż danych w archiwum."},
        {"additional streams", QByteArray("\x01\x03\x00", 3),
         "Nieprawidłowe archiwum 7z: dodatkowe strumienie nagłówka nie są obsługiwane."},
        {"encoded header without folders", QByteArray("\x17\x00", 2),
         "Nieprawidłowe archiwum 7z: nagłówek kodowany bez danych."},
        {"wrong first byte", QByteArray("\x02\x00", 2), "Nieprawidłowe archiwum 7z: oczekiwano nagłówka."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString error = ErrorOf(withHeader(c.Header));
        if (*c.Error)
            EXPECT_EQ(error, S(c.Error));
        else
            EXPECT_EQ(error, S("Archiwum 7z jest niepełne (dane poza końcem pliku)."));
    }
}

TEST(SevenZipReader, HeaderThatDecodesToItselfStops)
{
    // An encoded header whose Copy folder is the encoded header itself.
    QByteArray header("\x17\x06\x00\x01\x09\x00\x00\x07\x0B\x01\x00\x01\x01\x00\x0C\x00\x00\x00", 18);
    // Both the packed and the unpacked size become 18, the header's own length. With the data at
    // offset 0, where ArchiveWithHeader puts the header, each decoding returns the same 18 bytes,
    // so the reader needs a limit on nesting. The sizes are set before the CRCs are computed.
    header[5] = char(header.size());
    header[15] = char(header.size());
    EXPECT_EQ(ErrorOf(ArchiveWithHeader(header)), S("Nieprawidłowe archiwum 7z: nieoczekiwana właściwość nagłówka."));
}

TEST(SevenZipReader, ReadsAHeaderEncodedTwice)
{
    // 7-Zip's archive with a compressed header, given one more level: a Copy
    // folder whose data is the original encoded header.
    const QByteArray original = WhiteListFixture(S("encoded.7z"));
    // Reads a little-endian 64-bit field of the start header: the next header's offset is at byte
    // 12 and its size at byte 20.
    const auto get64 = [&](int at) {
        quint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | quint8(original[at + i]);
        return v;
    };
    const quint64 offset = get64(12);
    const quint64 size = get64(20);
    // The fixture must already have an encoded header, marked by 0x17; otherwise the extra level
    // would make one level and not two.
    ASSERT_EQ(quint8(original[int(32 + offset)]), 0x17);
    QByteArray outer("\x17\x06", 2);
    // Uses the longest number form, 0xFF and eight bytes, which holds any value and saves choosing
    // a shorter encoding.
    const auto number = [&](quint64 v) {
        outer.append(char(0xFF));
        for (int i = 0; i < 8; ++i)
            outer.append(char((v >> (8 * i)) & 0xFF));
    };
    // The outer folder's data is the original encoded header at its old offset. Copy does not
    // change the length, so the packed and unpacked sizes below are equal.
    number(offset);
    outer.append("\x01\x09", 2);
    number(size);
    outer.append("\x00\x07\x0B\x01\x00\x01\x01\x00\x0C", 9);
    number(size);
    outer.append("\x00\x00", 2);
    QByteArray archive = original.left(int(32 + offset + size));
    QByteArray tail;
    const auto put = [](QByteArray& out, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    // The outer header goes directly behind the original one: with offset 1000 and size 40 its own
    // offset is 1040, which is file position 1072.
    put(tail, offset + size, 8);
    put(tail, quint64(outer.size()), 8);
    put(tail, Crc32(outer.constData(), size_t(outer.size())), 4);
    QByteArray start = original.left(8);
    put(start, Crc32(tail.constData(), size_t(tail.size())), 4);
    // The new start header is again 32 bytes long, so the data behind it keeps its position and
    // the offsets inside the original header stay valid.
    archive = start + tail + archive.mid(32) + outer;
    const std::map<QString, QByteArray> files = ExtractAll(archive);
    // Asserted before the lookup, since at() throws for a missing name.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at(S("random.bin")), WhiteListFixture(S("random.bin")));
}

TEST(SevenZipReader, AnArchiveWithoutFilesInfoHasNoEntries)
{
    TMemoryStream stream(ArchiveWithHeader(QByteArray("\x01\x00", 2)));
    TSevenZipReader reader(&stream);
    EXPECT_TRUE(reader.Entries().isEmpty());
    int calls = 0;
    // An archive without entries must extract without an error and without calling back.
    reader.Extract([&](const TSevenZipEntry&, TStream&) { ++calls; });
    EXPECT_EQ(calls, 0);
    // Also checks that the archives built by the test helper can be read by the reader.
    EXPECT_EQ(ExtractAll(MakeCopySevenZip({{QStringLiteral("a.txt"), QByteArray("abc")}}))[QStringLiteral("a.txt")],
              QByteArray("abc"));
}

// Mutations of every stored archive end in the reader's own error, or read.
TEST(SevenZipReader, MutatedArchivesFailCleanly)
{
    std::mt19937 random(7);
    int failures = 0;
    for (const char* name : {"copy.7z", "lzma.7z", "solid3.7z", "encoded.7z", "dirs.7z", "20240102.7z"}) {
        const QByteArray original = WhiteListFixture(S(name));
        for (int round = 0; round < 250; ++round) {
            QByteArray m = original;
            const int kind = int(random() % 4);
            // Half of the changes go to the headers at the start and the end.
            int at = int(random() % uint32_t(m.size()));
            // Half of the positions stay anywhere in the file; a quarter fall in the 32-byte start
            // header and a quarter in the last 200 bytes, or in the whole file if it is shorter.
            // Evenly spread damage would mostly hit packed data in the larger archives.
            if (random() % 2)
                at = random() % 2 ? int(random() % 32) : m.size() - 1 - int(random() % std::min<qsizetype>(m.size(), 200));
            if (kind == 0)
                m[at] = char(m[at] ^ (1 << (random() % 8)));
            else if (kind == 1)
                m.truncate(at);
            else if (kind == 2)
                m.insert(at, char(random() % 256));
            else
                m[at] = char(random() % 256);
            try {
                ExtractAll(m, 4096);
            } catch (const ESevenZipError&) {
                ++failures;
            }
        }
    }
    // Of 1500 rounds more than 500 must fail. Some may read normally, for instance when the random
    // replacement equals the old byte.
    EXPECT_GT(failures, 500);
}
