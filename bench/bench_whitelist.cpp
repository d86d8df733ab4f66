// The VAT white list's flat file: our LZMA2 decoder beside xz on the same
// stream, the whole 7z-to-store path on a realistic daily file, the parser and
// store of a file of 15 million hashes (time and memory per hash), and Check.
#include "BenchSupport.h"
#include "masterdata/whitelist/LzmaDecoder.h"
#include "masterdata/whitelist/SevenZipReader.h"
#include "masterdata/whitelist/WhiteListClient.h"
#include "masterdata/whitelist/WhiteListFlatFile.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "platform/db/DbConnection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>
#include <sys/resource.h>

using namespace vendaro;

namespace {

// Measures the path of the white list from compressed archive to a lookup. TSyntheticFlatFile
// generates the JSON as a stream: the largest benchmark parses it directly, while Realistic
// collects a smaller one in memory and has xz compress it for the two decoder benchmarks.
// BM_ProcessArchive wraps that same JSON in an archive of its own and runs the complete processing
// on it. BM_Check builds a separate store and times single lookups in it.
constexpr char kHex[] = "0123456789abcdef";

// The JSON of a flat file with `count` hashes, produced on the fly (the file
// of 15 million hashes is about 2 GB and is never held in memory).
class TSyntheticFlatFile : public TStream {
public:
    // The seed is fixed, so two streams with the same count give the same bytes and runs can be
    // compared.
    explicit TSyntheticFlatFile(qint64 count) : FCount(count), FRandom(42)
    {
        FHead = "{\"naglowek\":{\"dataGenerowaniaDanych\":\"20240102\",\"liczbaTransformacji\":\"5000\","
                "\"schemat\":\"RRRRMMDDNNNNNNNNNNBBBBBBBBBBBBBBBBBBBBBBBBBB\"},\n\"skrotyPodatnikowCzynnych\":[\n";
        FTail = "],\n\"skrotyPodatnikowZwolnionych\":[],\n\"maski\":[\"XX105010121234YYYYXXXXXXXX\"]}\n";
    }
    // Copies from the current piece and fetches the next when it is used up, so a piece may span
    // several calls and a call several pieces. It returns less than asked only at the end of the
    // data, and 0 from then on.
    qint64 Read(void* buffer, qint64 count) override
    {
        auto* out = static_cast<char*>(buffer);
        qint64 done = 0;
        while (done < count) {
            if (FPending.isEmpty() && !NextPiece())
                break;
            const qint64 n = std::min<qint64>(count - done, FPending.size() - FPendingPos);
            std::memcpy(out + done, FPending.constData() + FPendingPos, size_t(n));
            FPendingPos += n;
            done += n;
            // An empty FPending is the sign that the next piece is due, so it is cleared as soon
            // as its last byte is copied.
            if (FPendingPos == FPending.size()) {
                FPending.clear();
                FPendingPos = 0;
            }
        }
        return done;
    }
    // The stream can only be read forward: seeking changes nothing and no size is offered.
    qint64 Seek(qint64, TSeekOrigin) override { return 0; }
    qint64 Size() override { return -1; }

private:
    // Called only with FPending empty. It hands out the head once, then the hash blocks, then the
    // tail once, and returns false after that without touching FPending.
    bool NextPiece()
    {
        if (!FHeadDone) {
            FPending = FHead;
            FHeadDone = true;
            return true;
        }
        if (FDone < FCount) {
            // A block of hash lines at a time.
            const qint64 n = std::min<qint64>(8192, FCount - FDone);
            // A hash takes 131 bytes: two quotes, 128 digits and one separator, a comma or, after
            // the very last hash, a newline. The loop fills the block exactly.
            FPending.resize(n * 131);
            char* p = FPending.data();
            for (qint64 i = 0; i < n; ++i) {
                *p++ = '"';
                // Eight random 64-bit numbers give 16 digits each, lowest four bits first.
                for (int k = 0; k < 128; k += 16) {
                    uint64_t v = FRandom();
                    for (int j = 0; j < 16; ++j, v >>= 4)
                        *p++ = kHex[v & 15];
                }
                *p++ = '"';
                *p++ = FDone + i + 1 < FCount ? ',' : '\n';
            }
            FDone += n;
            return true;
        }
        if (!FTailDone) {
            FPending = FTail;
            FTailDone = true;
            return true;
        }
        return false;
    }

    qint64 FCount;
    qint64 FDone = 0;
    std::mt19937_64 FRandom;
    QByteArray FHead;
    QByteArray FTail;
    QByteArray FPending;
    qint64 FPendingPos = 0;
    bool FHeadDone = false;
    bool FTailDone = false;
};

QByteArray SyntheticJson(qint64 count)
{
    TSyntheticFlatFile source(count);
    QByteArray json;
    QByteArray block(1 << 20, '\0');
    for (qint64 n; (n = source.Read(block.data(), block.size())) > 0;)
        json.append(block.constData(), n);
    return json;
}

// The JSON of a daily file of realistic size (tens of MB) and its LZMA2
// stream made by xz; empty when xz is not on this machine.
struct TRealisticFile {
    QByteArray Json;
    QByteArray Lzma2;
};

const TRealisticFile& Realistic()
{
    // Made on first use and then shared by three benchmarks, so they all work on the same 39.3
    // million bytes.
    static const TRealisticFile file = [] {
        TRealisticFile f;
        f.Json = SyntheticJson(300000); // about 40 MB
        const QString xz = QStandardPaths::findExecutable(QStringLiteral("xz"));
        // Json is already filled at this point, so BM_ProcessArchive still runs without xz.
        if (xz.isEmpty())
            return f;
        QProcess p;
        p.start(xz, {QStringLiteral("--format=raw"), QStringLiteral("--lzma2=preset=6,dict=8MiB"), QStringLiteral("-c")});
        p.waitForStarted();
        p.write(f.Json);
        // xz finishes only after it sees the end of its input; without this the unlimited wait
        // below would not return.
        p.closeWriteChannel();
        p.waitForFinished(-1);
        f.Lzma2 = p.readAllStandardOutput();
        return f;
    }();
    return file;
}

void BM_LzmaDecoder(benchmark::State& state)
{
    const TRealisticFile& f = Realistic();
    if (f.Lzma2.isEmpty()) {
        state.SkipWithError("xz is not installed");
        return;
    }
    QByteArray out(1 << 20, '\0');
    for (auto _ : state) {
        TMemoryStream source(f.Lzma2);
        // A raw stream carries no dictionary size, so it is passed as the LZMA2 property byte: 22
        // means 2 << 22 bytes, the 8 MiB given to xz.
        TLzmaDecoderStream decoder(&source, lmLzma2, QByteArray(1, char(22)), -1);
        qint64 total = 0;
        for (qint64 n; (n = decoder.Read(out.data(), out.size())) > 0;)
            total += n;
        if (total != f.Json.size())
            state.SkipWithError("decoded size differs");
    }
    // The rate counts decoded JSON, not compressed input, and BM_XzDecoder counts the same way.
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Json.size());
}

// xz itself on the same stream (one process start per run, a few ms).
void BM_XzDecoder(benchmark::State& state)
{
    const TRealisticFile& f = Realistic();
    if (f.Lzma2.isEmpty()) {
        state.SkipWithError("xz is not installed");
        return;
    }
    const QString xz = QStandardPaths::findExecutable(QStringLiteral("xz"));
    for (auto _ : state) {
        QProcess p;
        p.start(xz, {QStringLiteral("-d"), QStringLiteral("--format=raw"), QStringLiteral("--lzma2=dict=8MiB"),
                     QStringLiteral("-c")});
        p.waitForStarted();
        p.write(f.Lzma2);
        p.closeWriteChannel();
        qint64 total = 0;
        // Output is drained while xz runs, and the second condition picks up what is still
        // buffered after it has exited.
        while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
            p.waitForReadyRead(100);
            total += p.readAllStandardOutput().size();
        }
        if (total != f.Json.size())
            state.SkipWithError("xz output differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Json.size());
}

// The daily archive (stored in a Copy 7z here) through the reader, parser,
// checksum and store writer: what a user waits for after the download.
void BM_ProcessArchive(benchmark::State& state)
{
    const TRealisticFile& f = Realistic();
    const QByteArray sum = QCryptographicHash::hash(f.Json, QCryptographicHash::Sha512).toHex() + "  20240102.json\n";
    // A Copy archive written by hand: one folder, two files.
    QTemporaryDir dir;
    QByteArray header;
    // Writes a 7z number in its longest form, 0xFF and eight bytes with the lowest first, which
    // fits any value without choosing a length.
    const auto number = [&](quint64 v) {
        header.append(char(0xFF));
        for (int i = 0; i < 8; ++i)
            header.append(char((v >> (8 * i)) & 0xFF));
    };
    // The JSON and its checksum line lie back to back, and as Copy doesn't compress, the packed
    // and unpacked sizes are equal.
    const QByteArray packed = f.Json + sum;
    header.append("\x01\x04\x06", 3);
    number(0);
    number(1);
    header.append(char(0x09));
    number(quint64(packed.size()));
    header.append("\x00\x07\x0B\x01\x00\x01\x01\x00\x0C", 9);
    number(quint64(packed.size()));
    header.append("\x00\x08\x0D\x02\x09", 5);
    // Only the first file's size is written; 7z takes the last file in a folder to be the rest,
    // here the checksum line.
    number(quint64(f.Json.size()));
    header.append("\x00\x00\x05\x02\x11", 5);
    QByteArray names(1, '\0');
    for (const QString& name : {QStringLiteral("20240102.json"), QStringLiteral("20240102.json.sha512sum")}) {
        // size() counts UTF-16 units of two bytes each, and two zero bytes end each name.
        names.append(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        names.append(2, '\0');
    }
    number(quint64(names.size()));
    header += names;
    header.append("\x00\x00", 2);
    QByteArray tail;
    const auto put = [](QByteArray& out, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    // The header's offset is counted from the end of this block, so it equals the length of the
    // packed data in between.
    put(tail, quint64(packed.size()), 8);
    put(tail, quint64(header.size()), 8);
    put(tail, Crc32(header.constData(), size_t(header.size())), 4);
    QByteArray archive("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    // This checksum covers the tail, so it can be computed only when the tail is complete, though
    // it stands before it.
    put(archive, Crc32(tail.constData(), size_t(tail.size())), 4);
    archive += tail + packed + header;
    for (auto _ : state) {
        TMemoryStream stream(archive);
        TWhiteListFlatFile::ProcessArchiveStream(stream, dir.filePath(QStringLiteral("20240102.hlvwl")),
                                                 QDate(2024, 1, 2), {});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Json.size());
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in kilobytes, and it is a high-water mark that never falls.
    return usage.ru_maxrss;
}

// 15 million hashes (about 2 GB of JSON) parsed, hashed, sorted and written.
void BM_FlatFile15Million(benchmark::State& state)
{
    const qint64 count = state.range(0);
    QTemporaryDir dir;
    const long before = PeakRssKb();
    for (auto _ : state) {
        TSyntheticFlatFile source(count);
        TWhiteListStoreBuilder builder;
        TWhiteListFlatFileParser::Parse(&source, &builder, {});
        const TWhiteListFileInfo info = builder.SaveToFile(dir.filePath(QStringLiteral("20240102.hlvwl")));
        benchmark::DoNotOptimize(info.ActiveCount);
    }
    // Growth is measured above the highest point reached before the loop. A growth of 1,500,000 KB
    // over 15 million hashes would be 102.4 bytes per hash.
    state.counters["peak_rss_growth_bytes_per_hash"] = double(PeakRssKb() - before) * 1024.0 / double(count);
    state.counters["hashes"] = double(count);
}

// One check of a pair against a store of a million hashes, recorded in SQLite.
void BM_Check(benchmark::State& state)
{
    QTemporaryDir dir;
    TDbConnection connection;
    connection.OpenSQLite(dir.filePath(QStringLiteral("b.db")));
    TWhiteListRepository repository(connection);
    TWhiteListService service(&repository, nullptr, dir.filePath(QStringLiteral("dane")));
    // The same day goes into the store's header, the pair's hash, the file name and the lookup;
    // they must agree for the pair to be found.
    const QDate day = QDate::currentDate();
    TWhiteListStoreBuilder builder;
    builder.SetHeader(day, 10);
    std::mt19937_64 random(1);
    QByteArray hash(128, '0');
    for (int i = 0; i < 1000000; ++i) {
        // Only the first 32 digits are random and the other 96 stay '0', which is enough to tell
        // the hashes apart and quicker to make.
        for (int k = 0; k < 32; ++k)
            hash[k] = kHex[random() & 15];
        builder.AddHash(wssActive, hash.constData(), 128);
    }
    // The pair that is looked up is added with the same 10 as in SetHeader, so that its hash
    // matches.
    builder.AddHash(wssActive, WhiteListPairHash(day, QStringLiteral("1234563218"), QStringLiteral("12105010121000009031234567"), 10));
    builder.SaveToFile(service.StoreFileName(day));
    for (auto _ : state) {
        const TWhiteListCheck check =
            service.Check(QStringLiteral("1234563218"), QStringLiteral("12105010121000009031234567"), day, QString());
        if (check.Outcome != wlrActive)
            state.SkipWithError("pair not found");
    }
}

} // namespace

// Real time is used because xz works in a process of its own, whose CPU time would not show up
// here; the decoder is timed the same way for a fair comparison.
BENCHMARK(BM_LzmaDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_XzDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ProcessArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatFile15Million)->Arg(15000000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Check)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
