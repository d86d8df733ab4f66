// A month of 100,000 VAT register entries made into a JPK_VAT file:
// TJpkVatService::PrepareRequest and the writer's Build, beside reading the
// same entries and their amounts raw; the schema check of that file apart.
#include "BenchSupport.h"
#include "core/schemas/BuiltInSchemas.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// BM_PrepareAndBuild also checks the prepared request against this number.
constexpr int kEntries = 100000;

// The service is given a pointer to the connection in the base class. Members of a derived class
// are destroyed before its base, so the service goes while the connection still exists. File keeps
// the finished XML for the schema check.
struct TServiceDb : TBenchCompanyDb {
    std::unique_ptr<TJpkVatService> Service;
    QString File;
};

// Fills the fixture in the order its parts depend on each other: registrations, database, service
// and its tables, tax settings, entries, and last the file, which is built from all of them.
void Build(TServiceDb& db)
{
    RegisterJpkVatSchemas();
    // A factory is registered instead of an object, so the provider is made for whichever
    // connection it is handed.
    RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
    TCompany company = BenchCompany(QStringLiteral("5261040828"), QStringLiteral("Firma Testowa sp. z o.o."));
    company.Email = QStringLiteral("biuro@firmatestowa.pl");
    db.Open(QStringLiteral("jpkvat.db"), company);
    db.Service = std::make_unique<TJpkVatService>(&db.Connection);
    db.Service->CreateSchema();
    // The schema cache lives in the fixture's own directory, apart from any other cache on the
    // machine.
    db.Service->SetSchemaCacheDir(db.Dir.filePath(QStringLiteral("xsd")));
    TTaxSettingsRepository settings(&db.Connection);
    settings.CreateSchema();
    // The settings are dated 1 January 2026, ahead of the March 2026 period that every benchmark
    // here works on.
    TVatSettings vat = NewVatSettings(db.CompanyId, QDate(2026, 1, 1));
    vat.TaxOfficeCode = QStringLiteral("1471");
    settings.SaveVat(vat, NewTaxContext(QDateTime(QDate(2025, 12, 1), QTime(9, 0))));
    // One transaction around all the saves spares a commit for each of the 100,000 entries.
    RunInTransaction(db.Connection, [&] {
        for (int i = 0; i < kEntries; ++i) {
            // Every third entry is a purchase: 33,334 purchases and 66,666 sales.
            TVatRegisterEntry e = NewVatRegisterEntry(db.CompanyId, i % 3 ? vrkSales : vrkPurchase, 2026, 3);
            e.DocumentNumber = QStringLiteral("FV/%1/03/2026").arg(i);
            e.IssueDate = QDate(2026, 3, 1 + i % 28);
            e.DeliveryDate = e.IssueDate;
            e.ReceiptDate = e.IssueDate;
            e.CounterpartyCountry = QStringLiteral("PL");
            e.CounterpartyTaxId = QStringLiteral("5260250995");
            e.CounterpartyName = QStringLiteral("Kontrahent %1 sp. z o.o.").arg(i % 700);
            // The raw net grows by 10,000 with each entry and starts again after 9,973 of them: i
            // = 9972 gives 99,730,000 and i = 9973 gives 10,000.
            const Money net = Money::FromRaw(qint64(i % 9973) * 10000 + 10000);
            e.Amounts.SetValue(e.Kind == vrkSales ? jf19 : jf42, net);
            e.Amounts.SetValue(e.Kind == vrkSales ? jf20 : jf43, RoundToGrosz(net * 23 / 100));
            db.Service->VatRegister().Save(e);
        }
    });
    // Built once here, so BM_SchemaCheck times the validation without the writing.
    db.File = TJpkVatBuilder::Build(db.Service->PrepareRequest(db.CompanyId, 2026, 3));
}

// All four benchmarks reach the database through this function, and they call it before the timed
// loop to keep the filling out of the results.
TServiceDb& Db() { return BenchFixture<TServiceDb>(0, Build); }

// The floor for preparing: the entries and then their amounts, limited to the same company and
// month, read without making any records.
void BM_RawRead(benchmark::State& state)
{
    TServiceDb& db = Db();
    for (auto _ : state) {
        qint64 cells = 0;
        for (const char* sql : {"SELECT * FROM rejestr_vat WHERE id_firma = :f AND rok = 2026 AND miesiac = 3 ORDER BY id",
                                "SELECT k.* FROM rejestr_vat_kwota k JOIN rejestr_vat r ON r.id = k.id_rejestr_vat "
                                "WHERE r.id_firma = :f AND r.rok = 2026 AND r.miesiac = 3 ORDER BY k.id"}) {
            // The query is made anew on each pass, so its preparation counts in the time.
            TDbQuery q(db.Connection, QString::fromLatin1(sql));
            q.ParamByName(u"f").SetAsInteger(db.CompanyId);
            // Every field is turned into text and the lengths are summed, which forces each value
            // to be really read. Despite its name, cells therefore counts characters.
            for (q.Open(); !q.Eof(); q.Next())
                for (int c = 0; c < q.FieldCount(); ++c)
                    cells += q.Field(c).AsString().size();
        }
        benchmark::DoNotOptimize(cells);
    }
}

void BM_PrepareAndBuild(benchmark::State& state)
{
    TServiceDb& db = Db();
    for (auto _ : state) {
        const TJpkVatRequest request = db.Service->PrepareRequest(db.CompanyId, 2026, 3);
        // Every saved entry belongs to March 2026, so a smaller request would mean that less work
        // was timed than the name promises.
        if (request.Entries.size() != kEntries)
            state.SkipWithError("wrong count");
        const QString text = TJpkVatBuilder::Build(request);
        benchmark::DoNotOptimize(text);
    }
}

// The request alone. Taking this time from that of BM_PrepareAndBuild leaves roughly the writer's
// share.
void BM_Prepare(benchmark::State& state)
{
    TServiceDb& db = Db();
    for (auto _ : state) {
        const TJpkVatRequest request = db.Service->PrepareRequest(db.CompanyId, 2026, 3);
        benchmark::DoNotOptimize(request);
    }
}

void BM_SchemaCheck(benchmark::State& state)
{
    TServiceDb& db = Db();
    for (auto _ : state) {
        // The variant, year and month must be those the file was built for, and the validator is
        // the service's own.
        const TXmlSchemaValidationResult result = ValidateJpkVatXml(db.File, jvMonthly, 2026, 3, &db.Service->Validator());
        if (!result.IsValid())
            state.SkipWithError("invalid file");
    }
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareAndBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SchemaCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
