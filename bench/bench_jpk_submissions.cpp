// A year of JPK_VAT files (24 files of 20 MB, as a company with corrections
// keeps them) read through TJpkVatSubmissionRepository::GetSubmissions,
// beside reading the same rows raw into a list.
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/jpkvat/JpkVatSubmission.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kFiles = 24;
// FileText compares this with QString::size(), which counts UTF-16 units. The text is plain ASCII,
// so 20,971,520 units are as many bytes in UTF-8 but twice that in memory.
constexpr int kFileBytes = 20 * 1024 * 1024;

// Repeats one row until the length reaches kFileBytes. The last row can overshoot by less than its
// own length, which is why the reserve adds one row. The text only needs size, not meaning: every
// row carries the same number.
QString FileText()
{
    const QString row = QStringLiteral("<tns:SprzedazWiersz><tns:LpSprzedazy>1</tns:LpSprzedazy><tns:NrKontrahenta>"
                                       "5260250995</tns:NrKontrahenta><tns:K_19>1000.00</tns:K_19></tns:SprzedazWiersz>\n");
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tns:JPK>\n");
    text.reserve(kFileBytes + row.size());
    while (text.size() < kFileBytes)
        text += row;
    return text + QStringLiteral("</tns:JPK>");
}

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("jpk.db"));
    TJpkVatSubmissionRepository store(&db.Connection);
    store.CreateSchema();
    // Made once and assigned to every submission. QString shares its data on assignment, so the 24
    // records do not need 24 copies while they are being filled.
    const QString text = FileText();
    // All the files are stored in one transaction, sparing a commit for each.
    RunInTransaction(db.Connection, [&] {
        for (int i = 0; i < kFiles; ++i) {
            TJpkVatSubmission s;
            s.CompanyId = db.CompanyId;
            s.Year = 2026;
            // Two files fall to each month: i = 0 and 1 give January, i = 22 and 23 give December.
            // The even one is the filing and the odd one its correction.
            s.Month = i / 2 + 1;
            s.Purpose = i % 2 ? jpCorrection : jpFiling;
            s.FileName = QStringLiteral("JPK_V7M_2026-%1_%2.xml").arg(s.Month).arg(i);
            s.Xml = text;
            s.Sha256 = QStringLiteral("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
            s.HasDeclaration = true;
            s.Payable = Money::FromInt(1200 + i);
            s.CreatedBy = QStringLiteral("anna");
            store.Add(s);
        }
    });
}

// Both benchmarks fetch the filled database here, before timing starts.
TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(0, Build); }

void BM_RawRead(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        // The filter names the same company and year as the GetSubmissions call, so both read the
        // same files.
        TDbQuery q(db.Connection, QStringLiteral("SELECT * FROM rejestr_vat_jpk WHERE id_firma = :id_firma AND rok = "
                                                 ":rok ORDER BY id DESC"));
        SetParamId(q, u"id_firma", db.CompanyId);
        SetParamInteger(q, u"rok", 2026);
        QList<QStringList> rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            // emplace_back returns the new row inside the list, so the cells are written in place
            // without copying a finished row. The reference is used only until the next row is
            // added.
            QStringList& row = rows.emplace_back();
            for (int c = 0; c < q.FieldCount(); ++c)
                row << q.Field(c).AsString();
        }
        // All files are stored under 2026, so the year must return every one of them.
        if (rows.size() != kFiles)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_GetSubmissions(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TJpkVatSubmissionRepository store(&db.Connection);
    for (auto _ : state) {
        // The list is made and released within the pass, so freeing the records is part of the
        // time, as it is for the raw rows.
        const TJpkVatSubmissions files = store.GetSubmissions(db.CompanyId, 2026);
        if (files.size() != kFiles)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(files);
    }
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetSubmissions)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
