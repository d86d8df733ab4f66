// Writing the JPK_V7M file of a month of 100,000 register rows, beside the
// floor of that work: appending the file's own lines to one reserved QString.
#include "BenchSupport.h"
#include "tax/jpkvat/JpkVat.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kRows = 100000;

// Everything follows from the number alone, so each run writes the same month. Numbers ending in 0
// to 6 are sales, which makes 70,000 sales and 30,000 purchases.
TVatRegisterEntry Entry(int no)
{
    const bool sale = no % 10 < 7;
    TVatRegisterEntry e = NewVatRegisterEntry(1, sale ? vrkSales : vrkPurchase, 2026, 3);
    e.DocumentNumber = QStringLiteral("FV/%1/03/2026").arg(no);
    e.IssueDate = QDate(2026, 3, 1 + no % 28);
    e.DeliveryDate = no % 3 == 0 ? e.IssueDate.addDays(-1) : e.IssueDate;
    e.CounterpartyCountry = QStringLiteral("PL");
    e.CounterpartyTaxId = QStringLiteral("5260250995");
    // The quotes and the ampersand give the writer characters to escape in XML, so that work is
    // measured too.
    e.CounterpartyName = QStringLiteral("Kontrahent \"Ela\" & Syn %1").arg(no % 500);
    // Half the entries carry a KSeF number, so both the marked and the unmarked form of a row are
    // written.
    if (no % 2 == 0) {
        e.KsefMarker = jkmKsefNumber;
        e.KsefNumber = QStringLiteral("5260250995-20260302-0A1B2C-3D4E5F-A1");
    }
    if (sale) {
        // Numbers ending in 0 or 5 are all sales, so 20,000 entries get this code.
        if (no % 5 == 0)
            e.Gtu.Include(6);
        // The raw tax is exactly 23% of the raw net, so no rounding is needed: no = 5 gives
        // 1,050,000 and 241,500.
        e.Amounts.SetValue(jf19, Money::FromRaw(10000LL * (100 + no % 1000)));
        e.Amounts.SetValue(jf20, Money::FromRaw(2300LL * (100 + no % 1000)));
    } else {
        e.ReceiptDate = e.IssueDate;
        e.Amounts.SetValue(jf42, Money::FromRaw(10000LL * (50 + no % 700)));
        e.Amounts.SetValue(jf43, Money::FromRaw(2300LL * (50 + no % 700)));
    }
    return e;
}

const TJpkVatRequest& Month()
{
    // The request is built on the first call and then shared, and each benchmark asks for it
    // before its timed loop.
    static const TJpkVatRequest request = [] {
        TCompany company = BenchCompany(QStringLiteral("5261040828"), QStringLiteral("Firma Handlowa sp. z o.o."));
        company.Email = QStringLiteral("biuro@firma.pl");
        TJpkVatRequest r = TJpkVatRequest::Make(jvMonthly, 2026, 3, company, QStringLiteral("1471"));
        // A fixed creation time in UTC keeps the output independent of the clock and of the
        // machine's time zone.
        r.CreatedAt = QDateTime(QDate(2026, 4, 10), QTime(10, 30), Qt::UTC);
        r.Entries.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            r.Entries.append(Entry(i));
        // The declaration covers the same entries as the register.
        r.DeclarationEntries = r.Entries;
        return r;
    }();
    return request;
}

void BM_JpkVatBuildMonth(benchmark::State& state)
{
    const TJpkVatRequest& r = Month();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = TJpkVatBuilder::Build(r);
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    // A QString holds two bytes per unit, so this is the size in memory, not that of a UTF-8 file:
    // 50,000,000 units show as about 95.4.
    state.counters["MB"] = double(size) * 2 / (1024.0 * 1024.0);
}

// The check alone, which the writer runs first.
void BM_JpkVatValidateMonth(benchmark::State& state)
{
    const TJpkVatRequest& r = Month();
    for (auto _ : state)
        benchmark::DoNotOptimize(TJpkVatBuilder::Validate(r).size());
}

// The floor: the same lines, already made, appended to one reserved string.
void BM_JpkVatAppendSameLines(benchmark::State& state)
{
    const QString text = TJpkVatBuilder::Build(Month());
    // Splitting removes the line ends, so the loop adds them back. Building and splitting both
    // happen before timing.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (auto _ : state) {
        QString out;
        out.reserve(text.size());
        for (const QString& line : lines) {
            out += line;
            out += u"\r\n";
        }
        benchmark::DoNotOptimize(out.constData());
    }
}

// MinTime lets the library choose the number of passes so that each benchmark runs for at least
// two seconds.
BENCHMARK(BM_JpkVatBuildMonth)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpkVatValidateMonth)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpkVatAppendSameLines)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
