// The KPiR printout of a year of 20,000 entries: the whole document (twelve
// sections, rows, total rows) beside formatting the same sixteen cells of
// every entry with the amount and date formatting functions alone.
#include "BenchSupport.h"
#include "ledger/prints/LedgerPrints.h"
#include "masterdata/company/Company.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Both benchmarks and the month formula in Year() depend on this count; i * 12 peaks at 239,988,
// well within int.
constexpr int kEntries = 20000;

// The list is built once, on the first call, and both benchmarks then read the same entries by
// reference.
const TLedgerEntryArray& Year()
{
    static const TLedgerEntryArray entries = [] {
        TLedgerEntryArray list;
        list.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            // i * 12 / kEntries splits the list into twelve nearly equal runs: entry 1,666 gives
            // 19,992 / 20,000 = 0 and lands in January, entry 1,667 gives 1 and lands in February,
            // the last one gives 11, so December. Days run from 1 to 28 because those exist in
            // every month.
            TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, 1 + i * 12 / kEntries, 1 + i % 28));
            e.OrdinalNo = i + 1;
            e.DocumentNo = QStringLiteral("FV %1/2025").arg(i + 1);
            e.KsefNumber = i % 2 == 0 ? QStringLiteral("5260250995-20250304-0100A0B1C2-3D") : QString();
            e.ContractorTaxId = QStringLiteral("PL7740001454");
            e.Description = QStringLiteral("Sprzedaż towarów");
            e.SalesRevenue = Money::FromInt(100 + i % 1000);
            // Two entries in three have no cost, so the printout and the floor both meet zero
            // amounts as well as filled ones.
            e.OtherCosts = i % 3 == 0 ? Money::FromInt(20 + i % 100) : Money();
            e.Notes = i % 5 == 0 ? QStringLiteral("uwagi") : QString();
            list << e;
        }
        return list;
    }();
    return entries;
}

void BM_LedgerBookPrintDocument(benchmark::State& state)
{
    // Taken before the loop, so building the entries is not timed.
    const TLedgerEntryArray& entries = Year();
    TCompany company;
    company.ShortName = QStringLiteral("Firma");
    company.Nip = QStringLiteral("5260250995");
    for (auto _ : state) {
        // The document is also destroyed inside the loop, so the time includes freeing its
        // sections and rows.
        const TPrintDocument document = LedgerBookPrintDocument(company, entries, 2025, 1, 12, TLedgerTotals());
        benchmark::DoNotOptimize(document.Sections.constData());
    }
    state.counters["entries"] = double(entries.size());
}

// The floor: the sixteen cells of every entry, made by the formatting
// functions the printout uses, without sections or totals.
void BM_FormatSixteenCells(benchmark::State& state)
{
    const TLedgerEntryArray& entries = Year();
    // A zero amount becomes an empty cell without a call to FormatAmount, so the floor pays for
    // formatting filled amounts only.
    const auto blank = [](Money amount) { return amount.IsZero() ? QString() : FormatAmount(amount); };
    for (auto _ : state) {
        QList<QStringList> rows;
        rows.reserve(entries.size());
        // The KSeF number and the document number share one cell, which is what brings the row to
        // sixteen.
        for (const TLedgerEntry& e : entries)
            rows.append({QString::number(e.OrdinalNo), FormatDateDots(e.EventDate), e.KsefNumber + e.DocumentNo,
                         e.ContractorTaxId, e.Description, blank(e.SalesRevenue), blank(e.OtherRevenue),
                         blank(e.Revenue()), blank(e.GoodsPurchase), blank(e.IncidentalCosts), blank(e.Salaries),
                         blank(e.OtherCosts), blank(e.Expenses()), blank(e.FreeAmount), blank(e.ResearchAmount),
                         e.Notes});
        benchmark::DoNotOptimize(rows.constData());
    }
    state.counters["entries"] = double(entries.size());
}

} // namespace

BENCHMARK(BM_LedgerBookPrintDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatSixteenCells)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
