// The period figures of the books: PeriodValues of 1,000 cards over twelve
// months (each card with a balance plan and three impairment events), beside
// computing the same cards' tax and balance plans from rows read raw.
#include "assets/FixedAssetRepository.h"
#include "assets/balance/FixedAssetBalanceRepository.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Compares the repository's period figures with a hand-written read of the same tables followed by
// full plan calculations. Build writes the cards first, then one balance plan per card and three
// events each, all by plain SQL in one transaction. The hand-written benchmark reads cards and
// events but sets the plan in code, so its method and life must agree with the rows Build inserts.
constexpr int kCards = 1000;

void InsertCards(TBenchCompanyDb& db)
{
    // The query is prepared once and executed per card; the single :dzien parameter fills all
    // three dates.
    TDbQuery card(db.Connection, QStringLiteral("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, "
                                                "symbol_kst, data_nabycia, data_przyjecia, data_wprowadzenia, "
                                                "wartosc_poczatkowa, stawka) VALUES (:id_firma, :numer, :nazwa, "
                                                "'491', :dzien, :dzien, :dzien, :wartosc, 10)"));
    for (int i = 1; i <= kCards; ++i) {
        SetParamId(card, u"id_firma", db.CompanyId);
        SetParamText(card, u"numer", QStringLiteral("ST/%1").arg(i));
        SetParamText(card, u"nazwa", QStringLiteral("Maszyna %1").arg(i));
        // All cards start in 2022; card 1 on 2022-02-10 and card 12 on 2022-01-10.
        SetParamDate(card, u"dzien", QDate(2022, 1 + i % 12, 10));
        SetParamCurrency(card, u"wartosc", Money::FromInt(12000 + i));
        card.ExecSQL();
    }
}

// Must run after InsertCards: the plans are made by selecting from the card table, so a card added
// later would have none.
void InsertPlansAndEvents(TBenchCompanyDb& db)
{
    db.Connection.ExecDirect(QStringLiteral(
        "INSERT INTO srodek_trwaly_bilansowy (id_srodek_trwaly, metoda, okres_uzytkowania, wersja) "
        "SELECT id, 2, 120, 1 FROM srodek_trwaly"));
    TDbQuery event(db.Connection, QStringLiteral("INSERT INTO srodek_trwaly_odpis_aktualizujacy (id_srodek_trwaly, "
                                                 "data, rodzaj, kwota) VALUES (:id, :data, :rodzaj, :kwota)"));
    for (int i = 1; i <= kCards; ++i) {
        // Repeats the date formula of InsertCards, since the events are placed relative to the
        // card's first day. Change both together.
        const QDate used(2022, 1 + i % 12, 10);
        // Kind 2 is read back below as a reversal and the others as impairments, so each card is
        // written down, restored by the same 1000 and written down again.
        const int kinds[] = {1, 2, 1};
        // Months after the start: card 1, used from 2022-02-10, has events on 2023-04-10,
        // 2024-08-10 and 2025-06-10. For cards started from January to August the third event
        // falls in 2025, the year BM_PeriodValues asks for.
        const int months[] = {14, 30, 40};
        for (int k = 0; k < 3; ++k) {
            // The loop index serves as the card id, which relies on a new table numbering its rows
            // from 1 in insertion order.
            SetParamId(event, u"id", i);
            SetParamDate(event, u"data", used.addMonths(months[k]));
            SetParamInteger(event, u"rodzaj", kinds[k]);
            SetParamCurrency(event, u"kwota", Money::FromInt(1000));
            event.ExecSQL();
        }
    }
}

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("bilans.db"));
    TFixedAssetRepository repo(&db.Connection);
    repo.CreateSchema();
    RunInTransaction(db.Connection, [&] {
        InsertCards(db);
        InsertPlansAndEvents(db);
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_RawRowsAndPlans(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        QHash<int, TFixedAssetBalanceEvents> events;
        // Ordering by date and then id means that appending to the hash leaves each card's events
        // in date order.
        TDbQuery e(db.Connection, QStringLiteral("SELECT o.id_srodek_trwaly, o.data, o.rodzaj, o.kwota FROM "
                                                 "srodek_trwaly_odpis_aktualizujacy o ORDER BY o.data, o.id"));
        for (e.Open(); !e.Eof(); e.Next()) {
            TFixedAssetBalanceEvent ev;
            ev.AssetId = e.Field(0).AsInteger();
            ev.Date = e.Field(1).AsDate();
            ev.Kind = e.Field(2).AsInteger() == 2 ? bekReversal : bekImpairment;
            ev.Amount = e.Field(3).AsMoney();
            events[ev.AssetId].append(ev);
        }
        // One plan object serves all cards; only its AssetId changes in the loop.
        TFixedAssetBalancePlan plan = NewBalancePlan(0);
        plan.Method = bmLinear;
        plan.UsefulLifeMonths = 120;
        qint64 entries = 0;
        TDbQuery q(db.Connection, QStringLiteral("SELECT id, data_przyjecia, data_wprowadzenia, wartosc_poczatkowa, "
                                                 "stawka FROM srodek_trwaly WHERE id_firma = :id ORDER BY id"));
        SetParamId(q, u"id", db.CompanyId);
        for (q.Open(); !q.Eof(); q.Next()) {
            // Only the five selected columns are used; the remaining fields keep what New sets.
            TFixedAsset card = TFixedAsset::New(db.CompanyId, fakTangible, q.Field(1).AsDate());
            card.Id = q.Field(0).AsInteger();
            card.EntryDate = q.Field(2).AsDate();
            card.InitialValue = q.Field(3).AsMoney();
            card.Rate = q.Field(4).AsMoney();
            // Computed first because the balance calculation takes the tax plan as input.
            const TDepreciationPlan tax = CalculateDepreciationPlan(card, {}, {}, {});
            plan.AssetId = card.Id;
            entries += tax.Count() + CalculateBalancePlan(card, {}, plan, events.value(card.Id), {}, tax).Entries.size();
        }
        benchmark::DoNotOptimize(entries);
    }
}

void BM_PeriodValues(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TFixedAssetRepository repo(&db.Connection);
    // Built on top of repo, which must therefore outlive it.
    TFixedAssetBalanceRepository store(&repo);
    for (auto _ : state) {
        const TFixedAssetPeriodValuesList values = store.PeriodValues(db.CompanyId, QDate(2025, 1, 1), QDate(2025, 12, 31));
        // Plans of 120 months started in 2022 still run in 2025, so every card must appear in the
        // result.
        if (values.size() != kCards)
            state.SkipWithError("wrong number of cards");
        benchmark::DoNotOptimize(values.data());
    }
}

BENCHMARK(BM_RawRowsAndPlans)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeriodValues)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
