// SalesInvoicePosting of 20,000 issued invoices with three summary items each,
// beside the bare loop that converts and sums the same items, and beside
// TLedgerPosting::Make of the entries it builds (the fingerprint alone).
#include "BenchSupport.h"
#include "ledger/posting/LedgerSources.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kInvoices = 20000;

// Built once, on the first call; the three benchmarks read the same list, so their times refer to
// the same invoices.
const QList<TInvoice>& Invoices()
{
    static const QList<TInvoice> invoices = [] {
        QList<TInvoice> list;
        list.reserve(kInvoices);
        for (int i = 0; i < kInvoices; ++i) {
            TInvoice invoice = NewInvoice(1, ikVat, QDate(2025, 1, 1).addDays(i % 365));
            invoice.Id = i + 1;
            invoice.State = isIssued;
            invoice.Number = QStringLiteral("FV %1/2025").arg(i + 1);
            // Every fourth invoice, 5,000 in all, is in euro with a rate, so the conversion to PLN
            // is exercised; the others keep the currency and rate that NewInvoice gives them.
            if (i % 4 == 0) {
                invoice.CurrencyCode = QStringLiteral("EUR");
                invoice.ExchangeRate = 4.3215;
            }
            TInvoiceParty buyer;
            buyer.TaxIdType = tiNip;
            // The remainder is padded to five digits, so the number always has ten: i = 7 gives
            // 5260200007.
            buyer.TaxId = QStringLiteral("52602%1").arg(i % 99999, 5, 10, QChar(u'0'));
            buyer.Name = QStringLiteral("Hurtownia %1 Sp. z o.o.").arg(i % 500);
            buyer.Address.Line1 = QStringLiteral("ul. Długa %1").arg(i % 90 + 1);
            buyer.Address.Line2 = QStringLiteral("00-950 Warszawa");
            invoice.SetParty(ipkBuyer, buyer);
            for (int l = 0; l < 3; ++l) {
                // The lines carry a name and no amounts; the amounts of the invoice stand in the
                // summary items below.
                TInvoiceLine line;
                line.Name = QStringLiteral("Towar %1").arg(l + 1);
                invoice.Lines << line;
                TInvoiceSummaryItem item;
                // The cast of 0, 1 and 2 puts the three items of an invoice into three different
                // categories.
                item.Category = TVatSummaryCategory(l);
                // For i = 2 and l = 1 the raw net is 3 * 10,000 + 2,500 = 32,500. The
                // multiplication is done in qint64, so it cannot overflow int.
                item.Net = Money::FromRaw(qint64(i % 9973 + l) * 10000 + 2500);
                // The raw net is a multiple of 100, so dividing first loses nothing: 32,500 / 100
                // * 23 = 7,475, exactly 23%.
                item.Vat = Money::FromRaw(item.Net.Raw() / 100 * 23);
                invoice.Summary << item;
            }
            list << invoice;
        }
        return list;
    }();
    return invoices;
}

TLedgerPostingContext Context()
{
    TLedgerPostingContext context;
    context.CompanyId = 1;
    context.Kind = lkBook;
    return context;
}

void BM_SalesInvoicePosting(benchmark::State& state)
{
    const QList<TInvoice>& invoices = Invoices();
    // Made once, since the same company and book apply to every invoice and only the posting
    // should be timed.
    const TLedgerPostingContext context = Context();
    for (auto _ : state) {
        Money sum;
        // One amount of each posting is added up, so that the result is used and the call cannot
        // be dropped as dead code.
        for (const TInvoice& invoice : invoices)
            sum += SalesInvoicePosting(invoice, context).Entry.SalesRevenue;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInvoices);
}

// The floor the issue names: the summary items converted and summed.
void BM_BareConvertAndSum(benchmark::State& state)
{
    const QList<TInvoice>& invoices = Invoices();
    for (auto _ : state) {
        Money sum;
        // ToPln is called for every item, also on invoices that were not switched to euro, so the
        // floor covers 60,000 conversions.
        for (const TInvoice& invoice : invoices)
            for (const TInvoiceSummaryItem& item : invoice.Summary)
                sum += ToPln(item.Net, invoice.ExchangeRate);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInvoices);
}

// What every posting pays besides the amounts: the stored form of the built
// entry and its fingerprint.
void BM_MakeOfBuiltEntries(benchmark::State& state)
{
    // The library may call this function several times while it settles the number of iterations;
    // the static list is built only on the first call, and outside the timed loop. The loop
    // therefore pays for Make and not for turning invoices into entries.
    static const TLedgerEntryArray entries = [] {
        TLedgerEntryArray list;
        for (const TInvoice& invoice : Invoices())
            list << SalesInvoicePosting(invoice, Context()).Entry;
        return list;
    }();
    for (auto _ : state) {
        Money sum;
        for (const TLedgerEntry& entry : entries)
            sum += TLedgerPosting::Make(entry).Entry.SalesRevenue;
        benchmark::DoNotOptimize(sum);
    }
    // Counted in invoices, one entry each, so the rate compares directly with the other two
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * kInvoices);
}

} // namespace

BENCHMARK(BM_SalesInvoicePosting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConvertAndSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeOfBuiltEntries)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
