// Importing a KSeF key file whose password is stretched by 10,000,000 PBKDF2
// iterations: the user waits for it once per import, so it should cost no more
// than openssl itself needs for the same file.
#include "BenchSupport.h"
#include "ksef/client/KsefCertificateFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Measures how long ReadPrivateKey takes to decrypt a password-protected PKCS#8 key, beside the
// openssl command doing the same. Both benchmarks draw on Files(), which on first use has openssl
// make a P-256 key and then an encrypted copy of it, kept on disk for the command and as bytes for
// ReadPrivateKey. If either step fails, they report an error and time nothing.
const QString kPassword = QStringLiteral("Hasło do klucza");

struct TKeyFiles {
    QTemporaryDir Dir;
    QString Plain, Encrypted;
    QByteArray EncryptedBytes;
    // Stays false after an early return from the constructor, so both benchmarks skip before
    // touching the missing file or an empty buffer.
    bool Ready = false;

    TKeyFiles()
    {
        Plain = Dir.filePath(QStringLiteral("ec.key"));
        Encrypted = Dir.filePath(QStringLiteral("ec-10m.key"));
        if (QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                                          QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
                                                          QStringLiteral("ec_paramgen_curve:P-256"),
                                                          QStringLiteral("-out"), Plain}) != 0)
            return;
        // The iteration count and cipher are stored in the PKCS#8 file itself, so this one call
        // binds both readers to the same work.
        if (QProcess::execute(QStringLiteral("openssl"),
                              {QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"), Plain,
                               QStringLiteral("-v2"), QStringLiteral("aes-256-cbc"), QStringLiteral("-v2prf"),
                               QStringLiteral("hmacWithSHA256"), QStringLiteral("-iter"), QStringLiteral("10000000"),
                               QStringLiteral("-passout"), QStringLiteral("pass:") + kPassword, QStringLiteral("-out"),
                               Encrypted})
            != 0)
            return;
        QFile file(Encrypted);
        Ready = file.open(QIODevice::ReadOnly);
        EncryptedBytes = file.readAll();
    }
};

TKeyFiles& Files()
{
    // Made at the first call and kept until exit, when QTemporaryDir removes the folder with both
    // keys.
    static TKeyFiles files;
    return files;
}

void BM_KsefKeyImport10MIterations(benchmark::State& state)
{
    if (!Files().Ready) {
        state.SkipWithError("openssl could not make the key file");
        return;
    }
    for (auto _ : state) {
        TKeyParts parts = ReadPrivateKey(Files().EncryptedBytes, kPassword);
        benchmark::DoNotOptimize(parts);
        // Inside the timed loop, so the import's time includes the Wipe call.
        parts.Wipe();
    }
}
BENCHMARK(BM_KsefKeyImport10MIterations)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same file decrypted by the openssl command (process start included, a few milliseconds).
void BM_OpensslPkcs8SameFile(benchmark::State& state)
{
    if (!Files().Ready) {
        state.SkipWithError("openssl could not make the key file");
        return;
    }
    for (auto _ : state) {
        const int code = QProcess::execute(QStringLiteral("openssl"),
                                           {QStringLiteral("pkcs8"), QStringLiteral("-in"), Files().Encrypted,
                                            QStringLiteral("-passin"), QStringLiteral("pass:") + kPassword,
                                            QStringLiteral("-out"), QStringLiteral("/dev/null")});
        if (code != 0)
            state.SkipWithError("openssl pkcs8 failed");
    }
}
// Real time is essential here: the decryption runs in a child process, whose CPU time is not
// charged to this one.
BENCHMARK(BM_OpensslPkcs8SameFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
