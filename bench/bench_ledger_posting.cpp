// The posting record of 100,000 ledger entries: TLedgerPosting::Make (the
// entry cleaned as stored, then its MD5 fingerprint) beside MD5 over the same
// texts in a bare loop: items ready, joined and hashed; and texts ready, hashed.
#include "BenchSupport.h"
#include "ledger/posting/LedgerPosting.h"

#include <QCryptographicHash>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kEntries = 100000;

const TLedgerEntryArray& Entries()
{
    static const TLedgerEntryArray entries = [] {
        TLedgerEntryArray list;
        list.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, 1, 1).addDays(i % 365));
            e.Source = i % 2 ? lsPurchase : lsSalesInvoice;
            e.SourceId = i + 1;
            e.KsefNumber = QStringLiteral("5260250995-20250314-%1-4E").arg(i, 12, 16, QChar(u'0')).toUpper();
            e.DocumentNo = QStringLiteral("FV %1/03/2025").arg(i);
            e.ContractorTaxId = QStringLiteral("PL52602%1").arg(i % 99999, 5, 10, QChar(u'0'));
            e.Description = i % 3 ? QStringLiteral("Sprzedaż: Mąka pszenna i inne") : QStringLiteral("Zakup towarów");
            if (i % 2)
                e.GoodsPurchase = Money::FromRaw(qint64(i % 99991) * 100 + 1200);
            else
                e.SalesRevenue = Money::FromRaw(qint64(i % 99991) * 100 + 1200);
            if (i % 5 == 0)
                e.Notes = QStringLiteral("EUR × kurs 4,3215");
            list << e;
        }
        return list;
    }();
    return entries;
}

void BM_Make(benchmark::State& state)
{
    const TLedgerEntryArray& entries = Entries();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const TLedgerEntry& e : entries)
            sum += TLedgerPosting::Make(e).Entry.SourceHash.size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The floor: each entry's items already cleaned and written as text; the
// loop only joins them with "|" and hashes the UTF-8 bytes to hex.
void BM_BareMd5(benchmark::State& state)
{
    static const QList<QStringList> items = [] {
        QList<QStringList> list;
        for (const TLedgerEntry& e : Entries())
            list << LedgerSourceHashText(NormalizedLedgerEntry(e)).split(u'|');
        return list;
    }();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QStringList& entryItems : items)
            sum += QCryptographicHash::hash(entryItems.join(u'|').toUtf8(), QCryptographicHash::Md5).toHex().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The same floor without the join: the joined texts already in UTF-8.
void BM_Md5OfReadyTexts(benchmark::State& state)
{
    static const QList<QByteArray> texts = [] {
        QList<QByteArray> list;
        for (const TLedgerEntry& e : Entries())
            list << LedgerSourceHashText(NormalizedLedgerEntry(e)).toUtf8();
        return list;
    }();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QByteArray& text : texts)
            sum += QCryptographicHash::hash(text, QCryptographicHash::Md5).size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

} // namespace

BENCHMARK(BM_Make)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5OfReadyTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
