// The whole-year view of the write-offs window: 1,000 cards with twelve
// records each (12,000 rows) loaded into the grid, beside reading the same
// rows raw.
#include "assets/FixedAssetRepository.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "core/users/User.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "windows/assets/DepreciationForm.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Build writes the cards and has the repository generate their records up to December 2025, all
// before any timing. BM_RawRows reads the joined rows with a plain query, while BM_WholeYearView
// sets the period of one window again and again, so the cost of creating the window stays out of
// the result. Both expect twelve rows per card and report an error on another count.
constexpr int kCards = 1000;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("odpisy.db"));
    TFixedAssetRepository repo(&db.Connection);
    repo.CreateSchema();
    RunInTransaction(db.Connection, [&] {
        // The dates are fixed in December 2024, so the write-offs start with January 2025 and each
        // card has a full twelve months in that year.
        TDbQuery card(db.Connection, QStringLiteral("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, "
                                                    "symbol_kst, data_nabycia, data_przyjecia, data_wprowadzenia, "
                                                    "wartosc_poczatkowa, stawka) VALUES (:id_firma, :numer, :nazwa, "
                                                    "'491', '2024-12-10 00:00:00.000', '2024-12-10 00:00:00.000', "
                                                    "'2024-12-10 00:00:00.000', :wartosc, 10)"));
        for (int i = 1; i <= kCards; ++i) {
            SetParamId(card, u"id_firma", db.CompanyId);
            SetParamText(card, u"numer", QStringLiteral("ST/%1").arg(i, 4, 10, QChar(u'0')));
            SetParamText(card, u"nazwa", QStringLiteral("Maszyna %1").arg(i));
            // At 10% a year a card lasts about 120 months, so none is written off within the year.
            // For i = 1 the month is 12001 × 10 / 100 / 12, rounded to 100.01.
            SetParamCurrency(card, u"wartosc", Money::FromInt(12000 + i));
            card.ExecSQL();
        }
    });
    // Comes after the transaction, since the generation works from the stored cards.
    repo.GenerateDepreciation(db.CompanyId, 2025, 12);
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_RawRows(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        qint64 rows = 0;
        qint64 sum = 0;
        // The join and the sort belong to the measured cost, as the query runs anew in every pass.
        TDbQuery q(db.Connection, QStringLiteral("SELECT o.*, s.numer_inwentarzowy, s.nazwa FROM amortyzacja_odpis o "
                                                 "JOIN srodek_trwaly s ON s.id = o.id_srodek_trwaly WHERE o.id_firma = "
                                                 ":id AND o.rok = 2025 ORDER BY o.rok, o.miesiac, s.numer_inwentarzowy"));
        SetParamId(q, u"id", db.CompanyId);
        for (q.Open(); !q.Eof(); q.Next(), ++rows)
            for (int i = 0; i < q.FieldCount(); ++i)
                sum += q.Field(i).AsString().size();
        if (rows != qint64(kCards) * 12)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_WholeYearView(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TFixedAssetRepository repo(&db.Connection);
    TCompany company;
    company.Id = db.CompanyId;
    company.ShortName = QStringLiteral("Firma");
    TUser user;
    user.Login = QStringLiteral("anna");
    // A fixed date is passed instead of today's, so the run does not depend on the day it is
    // started.
    TfrmDepreciation form(nullptr, &repo, company, user, true, QDate(2026, 3, 10));
    for (auto _ : state) {
        // The last argument asks for the whole year, not December alone, hence the twelve records
        // per card expected below.
        form.SetPeriod(2025, 12, true);
        if (form.Records().size() != kCards * 12)
            state.SkipWithError("wrong number of rows");
    }
}

BENCHMARK(BM_RawRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WholeYearView)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // Qt needs an application object with widget support before the window in BM_WholeYearView can
    // be built.
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
