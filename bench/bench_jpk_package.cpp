// Preparing a JPK upload of 60 MiB (zip, split, AES-256-CBC, digests) against
// the least that work can cost: zlib's deflate of the same bytes followed by
// AES-256-CBC of the result. The package should stay within 1.5 times that.
#include "BenchSupport.h"
#include "gateways/JpkGateway.h"
#include "ksef/client/KsefCrypto.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

using namespace vendaro;

namespace {

// A JPK-like document: rows of similar elements with varying numbers.
const QByteArray& File()
{
    // The lambda runs on the first call only, and both benchmarks ask for the file before their
    // timed loop, so building the text is not measured and both work on the same bytes.
    static const QByteArray file = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://crd.gov.pl/wzor/2025/12/19/14090/\">";
        // The loop stops 256 bytes short of 60 MiB and a row takes at most 172 bytes, so this
        // reserve holds the text without growing.
        xml.reserve(60 * 1024 * 1024 + 1024);
        quint64 seed = 12345;
        for (int i = 0; xml.size() < 60 * 1024 * 1024 - 256; ++i) {
            // The fixed seed gives the same bytes on every run, and unsigned overflow simply wraps
            // modulo 2^64.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The remainder plus 1000000000 always has ten digits. The amounts come from higher
            // bits because the low bits of such a generator repeat quickly.
            xml += "<SprzedazWiersz><LpSprzedazy>" + QByteArray::number(i) + "</LpSprzedazy><NrKontrahenta>"
                   + QByteArray::number(seed % 9000000000ull + 1000000000ull) + "</NrKontrahenta><DowodSprzedazy>FV/"
                   + QByteArray::number(i % 997) + "/2026</DowodSprzedazy><K_19>" + QByteArray::number((seed >> 20) % 100000)
                   + "." + QByteArray::number((seed >> 40) % 90 + 10) + "</K_19></SprzedazWiersz>";
        }
        return xml + "</JPK>";
    }();
    return file;
}

const QByteArray& Certificate()
{
    // The signer is a temporary that dies with this statement, so its certificate bytes are kept
    // here as a value.
    static const QByteArray der =
        TKsefSelfSignedSigner::CreateSeal(QStringLiteral("5260250274"), QStringLiteral("Bramka testowa"), kkaRsa)
            ->Certificate()
            .Der;
    return der;
}

void BM_PrepareJpkPackage(benchmark::State& state)
{
    const QByteArray& file = File();
    for (auto _ : state) {
        TJpkPackage p = PrepareJpkPackage(file, QStringLiteral("JPK_V7M.xml"), QStringLiteral("JPK_V7M (3)"),
                                          QStringLiteral("1-0E"), Certificate());
        benchmark::DoNotOptimize(p.Parts.size());
        p.Clear();
    }
    // Both benchmarks count uncompressed bytes, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * File().size());
}

void BM_ZlibDeflateThenAes(benchmark::State& state)
{
    const QByteArray& file = File();
    const QByteArray key = RandomBytes(32), iv = RandomBytes(16);
    for (auto _ : state) {
        // compress2 reads size as the room available and overwrites it with the length written, so
        // it must be set afresh on each pass.
        uLongf size = compressBound(uLong(file.size()));
        // Skipping the zero fill keeps that cost out of the floor.
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(file.constData()),
                  uLong(file.size()), Z_DEFAULT_COMPRESSION);
        // Without this cut the unused tail of the buffer would be encrypted too.
        out.resize(qsizetype(size));
        benchmark::DoNotOptimize(AesCbcEncrypt(key, iv, out).size());
    }
    state.SetBytesProcessed(state.iterations() * File().size());
}

} // namespace

BENCHMARK(BM_PrepareJpkPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZlibDeflateThenAes)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
