// Opening the invoice editor on a large working copy: a window taken from the
// form pool and refilled, against reading the working copy alone.
#include "BenchSupport.h"
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/sales/AppFormPool.h"
#include "windows/sales/InvoiceForm.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace vendaro;

namespace {

// One stored draft is opened in three ways: loaded through its definition alone, loaded into a
// window from the pool, and loaded into a window made for the occasion. Build prepares the
// database, the repositories and the draft once, and the runs work on that same draft through Info
// without storing it again. Every window obtained from AcquireDraft is handed back with ReleaseTo,
// given the same pool or the same null.
constexpr int kLines = 1000;

// The later members are built on pointers to the earlier ones, and the reverse order of
// destruction removes the pool and the drafts service before the definition, the repositories and
// the connection of the base.
struct TEditorBench : TBenchCompanyDb {
    std::unique_ptr<TInvoiceRepository> Repository;
    std::unique_ptr<TContractorRepository> Contractors;
    std::unique_ptr<TInvoiceDraftDefinition> Definition;
    std::unique_ptr<TDocumentDrafts> Drafts;
    std::unique_ptr<TAppFormPool> Pool;
    TDocumentDraftInfo Info;
};

void Build(TEditorBench& b)
{
    b.Open(QStringLiteral("edytor.db"), BenchCompany(QStringLiteral("5261040828"), QStringLiteral("Firma sp. z o.o.")));
    b.Repository = std::make_unique<TInvoiceRepository>(&b.Connection, b.CompanyId);
    b.Repository->CreateSchema();
    b.Repository->EnsureDefaultSeries();
    b.Contractors = std::make_unique<TContractorRepository>(b.Connection, b.CompanyId);
    b.Contractors->CreateSchema();
    // The contractors have no tax number, hence tiNone. Their repository is passed to each window
    // the benchmarks open.
    for (int i = 0; i < 200; ++i) {
        TContractor contractor;
        contractor.InitNew();
        contractor.ShortName = QStringLiteral("Kontrahent %1").arg(i);
        contractor.Name = contractor.ShortName + QStringLiteral(" sp. z o.o.");
        contractor.TaxIdType = tiNone;
        contractor.Address.Line1 = QStringLiteral("ul. Polna 1");
        b.Contractors->Save(contractor, QStringLiteral("bench"));
    }
    b.Definition = std::make_unique<TInvoiceDraftDefinition>(b.Repository.get(), kSalesInvoiceDraftType);
    TDocumentDraftOwner owner;
    // The draft belongs to the same company that the repositories were created for.
    owner.CompanyId = b.CompanyId;
    owner.UserId = 1;
    owner.UserName = QStringLiteral("anna");
    b.Drafts = std::make_unique<TDocumentDrafts>(&b.Connection, b.Definition.get(), owner);
    b.Info = b.Definition->BeginNew(*b.Drafts, ikVat);
    // The new draft is loaded first, so the lines are added to an invoice that already has its
    // header, and the whole is stored back under the same Info.
    TInvoice invoice = b.Definition->Load(*b.Drafts, b.Info);
    for (int i = 0; i < kLines; ++i) {
        TInvoiceLine line;
        line.LineNo = i + 1;
        line.Name = QStringLiteral("Towar %1").arg(i + 1);
        line.UnitName = QStringLiteral("szt.");
        // The quantities go round from 1 to 7 and the prices rise by 1, so i = 7 gives quantity 1
        // at 17.50. Every third line has the 8% rate, 334 of the 1,000, so the invoice mixes two
        // rates.
        line.Quantity = 1 + i % 7;
        line.NetPrice = 10.5 + i;
        line.VatRate = i % 3 == 0 ? QStringLiteral("8") : QStringLiteral("23");
        invoice.Lines.append(line);
    }
    b.Definition->Store(*b.Drafts, b.Info, invoice);
    b.Pool = std::make_unique<TAppFormPool>(nullptr, 1);
}

TEditorBench& Bench()
{
    return BenchFixture<TEditorBench>(Build);
}

void BM_LoadDraft(benchmark::State& state)
{
    TEditorBench& b = Bench();
    for (auto _ : state) {
        const TInvoice invoice = b.Definition->Load(*b.Drafts, b.Info);
        benchmark::DoNotOptimize(invoice.Lines.size());
    }
}
BENCHMARK(BM_LoadDraft)->Unit(benchmark::kMillisecond);

// Taken from the pool (built once before the timing), filled and given back.
void BM_OpenEditorFromPool(benchmark::State& state)
{
    TEditorBench& b = Bench();
    TfrmInvoice* warm = TfrmInvoice::AcquireDraft(b.Pool.get(), b.Definition.get(), b.Drafts.get(), b.Info,
                                                   b.Contractors.get(), QStringLiteral("anna"), QString());
    // Must be given back before the loop, or the first timed pass would find no free window in the
    // pool.
    warm->ReleaseTo(b.Pool.get(), true);
    for (auto _ : state) {
        TfrmInvoice* form = TfrmInvoice::AcquireDraft(b.Pool.get(), b.Definition.get(), b.Drafts.get(), b.Info,
                                                      b.Contractors.get(), QStringLiteral("anna"), QString());
        benchmark::DoNotOptimize(form->Invoice().Lines.size());
        // Lies inside the timing, so the figure covers the whole round of taking, filling and
        // giving back.
        form->ReleaseTo(b.Pool.get(), true);
    }
    // Shows in the report whether windows were really reused. The count is the pool's own and is
    // not set back here.
    state.counters["reused"] = b.Pool->ReuseCount();
}
BENCHMARK(BM_OpenEditorFromPool)->Unit(benchmark::kMillisecond);

// A window built anew every time, for comparison.
void BM_OpenEditorBuilt(benchmark::State& state)
{
    TEditorBench& b = Bench();
    for (auto _ : state) {
        // With no pool to take from, every pass pays for building the window as well as for
        // filling it.
        TfrmInvoice* form = TfrmInvoice::AcquireDraft(nullptr, b.Definition.get(), b.Drafts.get(), b.Info,
                                                      b.Contractors.get(), QStringLiteral("anna"), QString());
        benchmark::DoNotOptimize(form->Invoice().Lines.size());
        // The null matches the one given to AcquireDraft: this window does not go into the pool.
        form->ReleaseTo(nullptr, false);
    }
}
BENCHMARK(BM_OpenEditorBuilt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // Two of the runs create windows, and Qt needs a widget application to exist before the first
    // of them.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
