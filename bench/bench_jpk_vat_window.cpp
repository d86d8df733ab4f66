// The JPK_VAT window's month of 20,000 VAT register entries: LoadPeriod (the
// entries, the month's request and declaration, the lock, the files and the
// grid with its totals) beside the register's GetEntries of that month alone.
#include "BenchSupport.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbTransaction.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "windows/vatregister/JpkVatForm.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kEntries = 20000;

// The order of the members matters. Form is given a plain pointer to the service and is declared
// after it, so it is destroyed first; the service in turn goes before the connection in the base
// class.
struct TWindowDb : TBenchCompanyDb {
    std::unique_ptr<TJpkVatService> Service;
    std::unique_ptr<TfrmJpkVat> Form;
};

// Prepares everything the window reads before the window exists: registrations, database, tables,
// tax settings and entries. The form comes last, because it is initialized with the finished
// service and company.
void Build(TWindowDb& db)
{
    RegisterJpkVatSchemas();
    RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
    db.Open(QStringLiteral("jpkvat_window.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Service = std::make_unique<TJpkVatService>(&db.Connection);
    db.Service->CreateSchema();
    TTaxSettingsRepository settings(&db.Connection);
    settings.CreateSchema();
    // The settings are dated before March 2026, the month both benchmarks read.
    TVatSettings vat = NewVatSettings(db.CompanyId, QDate(2026, 1, 1));
    vat.TaxOfficeCode = QStringLiteral("1471");
    settings.SaveVat(vat, NewTaxContext(QDateTime(QDate(2025, 12, 1), QTime(9, 0))));
    // A single transaction spares a commit for each of the 20,000 entries.
    RunInTransaction(db.Connection, [&] {
        for (int i = 0; i < kEntries; ++i) {
            // Every third entry is a purchase, giving 6,667 purchases and 13,333 sales, all in
            // March 2026.
            TVatRegisterEntry e = NewVatRegisterEntry(db.CompanyId, i % 3 ? vrkSales : vrkPurchase, 2026, 3);
            e.DocumentNumber = QStringLiteral("FV/%1/03/2026").arg(i);
            e.IssueDate = QDate(2026, 3, 1 + i % 28);
            e.DeliveryDate = e.IssueDate;
            e.ReceiptDate = e.IssueDate;
            e.CounterpartyCountry = QStringLiteral("PL");
            e.CounterpartyTaxId = QStringLiteral("5260250995");
            e.CounterpartyName = QStringLiteral("Kontrahent %1 sp. z o.o.").arg(i % 700);
            const Money net = Money::FromRaw(qint64(i % 9973) * 10000 + 10000);
            // The net and its 23% tax go to the pair of fields that belongs to the entry's kind.
            e.Amounts.SetValue(e.Kind == vrkSales ? jf19 : jf42, net);
            e.Amounts.SetValue(e.Kind == vrkSales ? jf20 : jf43, RoundToGrosz(net * 23 / 100));
            db.Service->VatRegister().Save(e);
        }
    });
    TUser user;
    user.Login = QStringLiteral("bench");
    db.Form = std::make_unique<TfrmJpkVat>();
    // The form does not own the service; the fixture does. The date passed is 10 April 2026, so
    // the window works as on a day after the month it shows.
    db.Form->Initialize(db.Service.get(), db.Company, user, QDate(2026, 4, 10));
}

TWindowDb& Db() { return BenchFixture<TWindowDb>(0, Build); }

// The floor for BM_LoadPeriod: the same month from the same service, without the request, the
// declaration or the grid.
void BM_GetEntries(benchmark::State& state)
{
    TWindowDb& db = Db();
    qsizetype rows = 0;
    for (auto _ : state) {
        const TVatRegisterEntries entries = db.Service->VatRegister().GetEntries(db.CompanyId, 2026, 3, 3);
        rows = entries.size();
        benchmark::DoNotOptimize(rows);
    }
    // Set after the loop, so the counter shows the entries of the last pass.
    state.counters["entries"] = double(rows);
}
BENCHMARK(BM_GetEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

// One form serves all passes, so each pass after the first replaces a month that is already
// loaded, as a reload in use does.
void BM_LoadPeriod(benchmark::State& state)
{
    TWindowDb& db = Db();
    for (auto _ : state)
        db.Form->LoadPeriod(2026, 3);
    state.counters["entries"] = double(db.Form->Entries().size());
    // The check stands after the loop and costs no measured time, yet it still turns the result
    // into an error if the window holds too few entries or too many.
    if (db.Form->Entries().size() != kEntries)
        state.SkipWithError("not every entry in the window");
}
BENCHMARK(BM_LoadPeriod)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // The fixture creates a form, and Qt needs its application object before a widget can be made.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
