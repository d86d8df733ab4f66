// What a user waits for in the contractor list: opening it on a company with
// 10,000 contractors (reading them and filling the grid), beside reading them
// alone; and one keystroke in the search box, which filters in memory.
#include "BenchSupport.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/ContractorsModule.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "ui/framework/AppTheme.h"
#include "windows/contractors/ContractorsForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vendaro;

namespace {

using TListDb = TBenchCompanyDb;

// The company's contractors as cards alone, written straight into the table.
void Build(TListDb& db)
{
    // Open comes first because the repository and the inserts below use its Connection and
    // CompanyId.
    db.Open(QStringLiteral("lista.db"));
    // A temporary repository is enough here, as it is needed for this one call. The benchmarks
    // make their own.
    TContractorRepository(db.Connection, db.CompanyId).CreateSchema();
    // One transaction around the loop. Without it SQLite would commit each of the 10,000 rows
    // separately, and the fill would take far longer.
    db.Connection.StartTransaction();
    // The statement is created once and run again with new values for each row. :czas appears
    // twice, so one value fills both the creation and the modification time.
    TDbQuery card(db.Connection, QStringLiteral(
        "INSERT INTO kontrahent (id_firma, nazwa_skrocona, nazwa, identyfikator_podatkowy, adres_linia1, adres_linia2, "
        "data_utworzenia, data_modyfikacji) VALUES (:firma, :skrot, :nazwa, :nip, :linia1, :linia2, :czas, :czas)"));
    for (int i = 1; i <= 10000; ++i) {
        card.ParamByName(u"firma").SetAsInteger(db.CompanyId);
        // Padding to five digits makes text order equal number order: 00002 sorts before 00010,
        // and the last number, 10000, just fits.
        card.ParamByName(u"skrot").SetAsString(QStringLiteral("Kontrahent %1").arg(i, 5, 10, QChar(u'0')));
        card.ParamByName(u"nazwa").SetAsString(QStringLiteral("Kontrahent %1 sp. z o.o.").arg(i));
        card.ParamByName(u"nip").SetAsString(QStringLiteral("1234563218"));
        // The house number is the row number, which decides what the search texts can find: "Polna
        // 1" occurs in 1 + 10 + 100 + 1000 + 1 = 1,112 addresses and "Polna 12" in 1 + 10 + 100 =
        // 111.
        card.ParamByName(u"linia1").SetAsString(QStringLiteral("ul. Polna %1").arg(i));
        card.ParamByName(u"linia2").SetAsString(QStringLiteral("00-001 Warszawa"));
        card.ParamByName(u"czas").SetAsDateTime(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        card.ExecSQL();
    }
    db.Connection.Commit();
}

TListDb& Database()
{
    return BenchFixture<TListDb>(Build);
}

void BM_GetContractorsAlone(benchmark::State& state)
{
    TListDb& db = Database();
    // Made before the loop, so that only the read is timed.
    TContractorRepository repository(db.Connection, db.CompanyId);
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.GetContractors(true).size());
}

void BM_OpenContractorList(benchmark::State& state)
{
    TListDb& db = Database();
    TContractorRepository repository(db.Connection, db.CompanyId);
    TCompany company;
    company.ShortName = QStringLiteral("Firma");
    company.Nip = QStringLiteral("9999999999");
    for (auto _ : state) {
        // The form lives for one iteration, so its construction, Initialize and its destruction
        // all count towards the time.
        TfrmContractors form;
        form.Initialize(&repository, company, true, {});
        benchmark::DoNotOptimize(form.Contractors().size());
    }
}

// The window alone, without contractors: what opening costs besides the list.
void BM_EmptyContractorWindow(benchmark::State& state)
{
    // Initialize is not called, so no repository takes part. Subtracting this time from
    // BM_OpenContractorList leaves the cost of reading and showing the contractors.
    for (auto _ : state) {
        TfrmContractors form;
        benchmark::DoNotOptimize(form.Contractors().size());
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    TListDb& db = Database();
    TContractorRepository repository(db.Connection, db.CompanyId);
    TfrmContractors form;
    // Reading and filling happen once, ahead of the loop, so they do not hide the cost of a
    // keystroke.
    form.Initialize(&repository, TCompany(), true, {});
    bool odd = false;
    for (auto _ : state) {
        // The text has to differ each time, because QLineEdit emits textChanged only on a real
        // change. The first pass sets "Polna 1", the second "Polna 12", so the result is narrowed
        // and widened in turn.
        form.SearchEdit()->setText(odd ? QStringLiteral("Polna 12") : QStringLiteral("Polna 1"));
        odd = !odd;
        benchmark::DoNotOptimize(form.Contractors().size());
    }
}

// These four leave the number of iterations to the library, which repeats a benchmark until its
// time is steady enough to report.
BENCHMARK(BM_GetContractorsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenContractorList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyContractorWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    // Passed on with the other options for RunBenchMain to call. The theme is included because
    // this program builds windows.
    options.Setup = [] {
        RegisterContractorsModule();
        InitializeAppTheme();
    };
    return RunBenchMain(argc, argv, options);
}
