// The migrator on an up-to-date database: what every start pays before the
// login window. 80 modules of 5 steps each, already applied.
#include "BenchSupport.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

void Register(TDbMigrator& m)
{
    for (int module = 0; module < 80; ++module)
        for (int v = 1; v <= 5; ++v)
            m.AddCommon(QStringLiteral("Modul%1").arg(module), v, QStringLiteral("krok"),
                        {QStringLiteral("CREATE TABLE t_%1_%2 (id INTEGER)").arg(module).arg(v)});
}

void BM_MigrateUpToDate(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.db"));
    {
        TDbConnection c;
        c.OpenSQLite(path);
        TDbMigrator m;
        Register(m);
        QString error;
        m.Migrate(c, error);
    }
    for (auto _ : state) {
        // A new start: a fresh connection and registry, nothing confirmed yet.
        TDbConnection c;
        c.OpenSQLite(path, false);
        TDbMigrator m;
        Register(m);
        QString error;
        if (!m.Migrate(c, error))
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_MigrateUpToDate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
