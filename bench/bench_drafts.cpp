// Saving a document of 1,000 lines from its draft, beside inserting the same
// rows straight into the document tables in one transaction. The draft's
// commit reads the working rows, writes the real rows and removes the draft;
// it should stay within three times the direct insert.
#include "BenchSupport.h"
#include "base/Money.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDefinition.h"
#include "core/drafts/DocumentDraftSchema.h"
#include "core/drafts/DocumentDrafts.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace vendaro;

namespace {

// TBenchDatabase owns a temporary database with the real tables, the working tables and a drafts
// service. InsertDirectly fills the real tables at once; PrepareDraft fills the working ones and
// returns the draft's id, which Commit then turns into real rows. Clear has to follow each pass to
// empty the real tables. The same steps are used twice: by the two registered benchmarks, and by
// PrintRatio, which takes its own medians and prints how the two ways compare.
constexpr int kLines = 1000;

// Describes the document to the drafts service: a header table bdok with the child table bdok_poz,
// tied to it by id_bdok. The names have to match the tables and columns created in TBenchDatabase.
class TBenchDocument : public TDocumentDefinition {
public:
    TBenchDocument() : TDocumentDefinition(QStringLiteral("BENCH_DOK"), QStringLiteral("bdok"))
    {
        SetVersionField(QStringLiteral("wersja"));
        Header().AddChild(QStringLiteral("bdok_poz"), QStringLiteral("id_bdok"));
    }
};

// A database file with the document's tables, its working tables and one
// drafts service.
class TBenchDatabase {
public:
    TBenchDatabase()
    {
        FConnection.OpenSQLite(FDir.filePath(QStringLiteral("bench.db")));
        TDbMigrator migrator;
        // The drafts migration and the document's own go into the same migrator, so the single
        // Migrate call below runs both.
        RegisterDocumentDraftsMigration(migrator);
        migrator.AddProc(QStringLiteral("BenchDokument"), 1, QStringLiteral("Dokument"), [](TDbConnection& c) {
            c.ExecDirect(QStringLiteral("CREATE TABLE bdok (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                        "numer VARCHAR(30) NOT NULL, data_dok TIMESTAMP, kwota DECIMAL(18,2), "
                                        "wersja INTEGER)"));
            c.ExecDirect(QStringLiteral("CREATE TABLE bdok_poz (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                        "id_bdok INTEGER NOT NULL REFERENCES bdok (id), lp INTEGER, "
                                        "nazwa VARCHAR(100), ilosc DECIMAL(18,4), cena DECIMAL(18,2), "
                                        "wartosc DECIMAL(18,2))"));
            c.ExecDirect(QStringLiteral("CREATE INDEX ix_bdok_poz_bdok ON bdok_poz (id_bdok)"));
            // The working tables are made from the real ones, named in the second argument, so
            // those must exist by now. The header's working table comes first because the lines'
            // table names it as its parent.
            TDocumentDraftSchema::CreateDraftTable(c, QStringLiteral("bdok"), QStringLiteral("bdok_rob"));
            TDocumentDraftSchema::CreateDraftTable(c, QStringLiteral("bdok_poz"), QStringLiteral("bdok_poz_rob"),
                                                   QStringLiteral("bdok_rob"));
        });
        QString error;
        // Without the tables nothing can be measured, so a failed migration ends the program with
        // its message.
        if (!migrator.Migrate(FConnection, error))
            qFatal("%s", qPrintable(error));
        // The service is given the addresses of the connection and the definition, so both must
        // outlive it.
        FDrafts = std::make_unique<TDocumentDrafts>(&FConnection, &FDefinition,
                                                    TDocumentDraftOwner{1, 1, QStringLiteral("Bench"),
                                                                        QStringLiteral("BENCH"), false});
    }

    TDbConnection& Connection() { return FConnection; }

    // The same document straight into the real tables.
    void InsertDirectly()
    {
        // The header and all lines share one commit; a commit for each row would swamp the cost
        // being measured.
        RunInTransaction(FConnection, [&] {
            TDbQuery header(FConnection, QStringLiteral("INSERT INTO bdok (numer, data_dok, kwota, wersja) "
                                                        "VALUES (:numer, :data_dok, :kwota, :wersja)"));
            SetParamText(header, u"numer", QStringLiteral("FV/1/2026"));
            SetParamDate(header, u"data_dok", QDate(2026, 10, 15));
            // Each line is worth 2 × 0.5 = 1, so the total of the document equals the number of
            // lines.
            SetParamCurrency(header, u"kwota", Money::FromInt(kLines));
            SetParamInteger(header, u"wersja", 1);
            header.ExecSQL();
            // Must be read before the first line is inserted, because each further insert changes
            // the last id.
            const int id = int(header.LastInsertId());
            TDbQuery line(FConnection, QStringLiteral("INSERT INTO bdok_poz (id_bdok, lp, nazwa, ilosc, cena, wartosc) "
                                                      "VALUES (:id_bdok, :lp, :nazwa, :ilosc, :cena, :wartosc)"));
            const QString name = QStringLiteral("Towar");
            for (int i = 0; i < kLines; ++i) {
                SetParamInteger(line, u"id_bdok", id);
                SetParamInteger(line, u"lp", i + 1);
                SetParamText(line, u"nazwa", name);
                SetParamCurrency(line, u"ilosc", Money::FromInt(2));
                SetParamCurrency(line, u"cena", Money::Parse(u"0.5"));
                SetParamCurrency(line, u"wartosc", Money::FromInt(1));
                line.ExecSQL();
            }
        });
    }

    // A draft of a new document holding the lines, written as a module with
    // its own SQL writes its working rows.
    int PrepareDraft()
    {
        // BeginNew already creates the working header row, which is why the header is updated by
        // its id below and not inserted.
        const TDocumentDraftInfo info = FDrafts->BeginNew();
        RunInTransaction(FConnection, [&] {
            TDbQuery header(FConnection, QStringLiteral("UPDATE bdok_rob SET numer = :numer, data_dok = :data_dok, "
                                                        "kwota = :kwota WHERE id = :id"));
            SetParamText(header, u"numer", QStringLiteral("FV/1/2026"));
            SetParamDate(header, u"data_dok", QDate(2026, 10, 15));
            SetParamCurrency(header, u"kwota", Money::FromInt(kLines));
            SetParamInteger(header, u"id", info.HeaderRowId);
            header.ExecSQL();
            TDbQuery line(FConnection,
                          QStringLiteral("INSERT INTO bdok_poz_rob (id_dokument_roboczy, id_nadrzedny_roboczy, id_bdok, "
                                         "lp, nazwa, ilosc, cena, wartosc) VALUES (:id_dokument_roboczy, :id_nadrzedny, "
                                         ":id_bdok, :lp, :nazwa, :ilosc, :cena, :wartosc)"));
            const QString name = QStringLiteral("Towar");
            for (int i = 0; i < kLines; ++i) {
                SetParamInteger(line, u"id_dokument_roboczy", info.Id);
                SetParamInteger(line, u"id_nadrzedny", info.HeaderRowId);
                // The real header has no id before the commit, so the link column holds the
                // working header's id, the same value as the parent column above.
                SetParamInteger(line, u"id_bdok", info.HeaderRowId);
                SetParamInteger(line, u"lp", i + 1);
                SetParamText(line, u"nazwa", name);
                SetParamCurrency(line, u"ilosc", Money::FromInt(2));
                SetParamCurrency(line, u"cena", Money::Parse(u"0.5"));
                SetParamCurrency(line, u"wartosc", Money::FromInt(1));
                line.ExecSQL();
            }
        });
        // The rows were written with plain SQL, past the service, so the draft is touched by hand
        // once they are stored.
        FDrafts->Touch(info.Id);
        return info.Id;
    }

    int Commit(int draftId) { return FDrafts->Commit(draftId); }

    // Keeps the tables at the same size from run to run.
    void Clear()
    {
        // Lines go before headers: bdok_poz refers to bdok, and with foreign keys enforced the
        // other order would be refused.
        FConnection.ExecDirect(QStringLiteral("DELETE FROM bdok_poz"));
        FConnection.ExecDirect(QStringLiteral("DELETE FROM bdok"));
    }

private:
    // The order of these members matters, as they are destroyed in reverse: first the service,
    // then the definition and the connection it points to, and last the directory, when the
    // database file is already closed.
    QTemporaryDir FDir;
    TDbConnection FConnection;
    TBenchDocument FDefinition;
    std::unique_ptr<TDocumentDrafts> FDrafts;
};

void BM_DirectInsert(benchmark::State& state)
{
    // The library may call this function several times while it looks for a suitable number of
    // passes. Each call gets a fresh database, built outside the timed loop.
    TBenchDatabase db;
    for (auto _ : state) {
        db.InsertDirectly();
        state.PauseTiming();
        db.Clear();
        state.ResumeTiming();
    }
    // Counts lines, not documents, so the report also shows lines per second.
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_DraftCommit(benchmark::State& state)
{
    TBenchDatabase db;
    for (auto _ : state) {
        // A commit removes its draft, so every pass needs a new one. It is prepared with the clock
        // stopped, and only the commit is timed.
        state.PauseTiming();
        const int draftId = db.PrepareDraft();
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.Commit(draftId));
        state.PauseTiming();
        // Only the real tables need emptying here; the commit has removed the working rows.
        db.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_DirectInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftCommit)->Unit(benchmark::kMillisecond);

// Median of `runs` timings of `work`, in milliseconds.
template <typename TPrepare, typename TWork, typename TAfter>
double MedianMs(int runs, TPrepare prepare, TWork work, TAfter after)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // What prepare returns is handed to work, for example the id of the draft to commit. Both
        // prepare and after run outside the timer.
        const int arg = prepare();
        QElapsedTimer timer;
        timer.start();
        work(arg);
        // Nanoseconds to milliseconds: 1,500,000 becomes 1.5.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        after();
    }
    std::sort(times.begin(), times.end());
    // With 15 runs this is index 7, with seven times on either side. An even count would give the
    // upper of the two middle values, and runs must be at least 1, or there is no element to read.
    return times[times.size() / 2];
}

void PrintRatio()
{
    // Each way has its own database, so neither works on a file the other has filled.
    TBenchDatabase direct;
    TBenchDatabase drafts;
    const int runs = 15;
    // The direct insert needs no preparation, so prepare returns a 0 that the work ignores.
    const double directMs = MedianMs(
        runs, [] { return 0; }, [&](int) { direct.InsertDirectly(); }, [&] { direct.Clear(); });
    const double commitMs = MedianMs(
        runs, [&] { return drafts.PrepareDraft(); }, [&](int id) { drafts.Commit(id); }, [&] { drafts.Clear(); });
    // The limit is only printed for the reader; nothing here compares the ratio with it. A direct
    // insert of 4 ms and a commit of 10 ms would show as 2.50.
    std::printf("Document of %d lines: direct insert %.2f ms, draft commit %.2f ms, ratio %.2f (limit 3.00)\n",
                kLines, directMs, commitMs, commitMs / directMs);
}

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    options.Finish = PrintRatio;
    return RunBenchMain(argc, argv, options);
}
