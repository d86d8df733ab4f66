// Preparing a long printout (a register of 10,000 rows, about 200 pages) and
// saving it as PDF: what a user waits for after "Drukuj" or "Zapisz PDF...".
#include "BenchSupport.h"
#include "ui/print/PrintReport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Builds a sales register table in memory and times two stages of printing it: laying it out into
// pages, and writing a laid-out report to PDF. Register makes the document that both benchmarks
// start from. BM_PreparePrintout lays the same document out with a new report each time, while
// BM_SavePdf lays it out once before its loop, so that just the export is timed.
TPrintDocument Register(int rows)
{
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Rejestr sprzedaży VAT"), QStringLiteral("Firma testowa"), true);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Faktury"));
    section.AddColumn(QStringLiteral("Lp."), 1, paRight);
    section.AddColumn(QStringLiteral("Numer"), 3, paLeft);
    section.AddColumn(QStringLiteral("Kontrahent"), 6, paLeft);
    section.AddColumn(QStringLiteral("Netto"), 2, paRight);
    section.AddColumn(QStringLiteral("VAT"), 2, paRight);
    section.AddColumn(QStringLiteral("Brutto"), 2, paRight);
    // The six cells follow the order of the six columns added above.
    for (int i = 1; i <= rows; ++i)
        section.AddRow({QString::number(i), QStringLiteral("FV/%1/03/2025").arg(i),
                        QStringLiteral("Przedsiębiorstwo Handlowo-Usługowe Numer %1 Spółka z o.o.").arg(i),
                        QStringLiteral("1 000,00"), QStringLiteral("230,00"), QStringLiteral("1 230,00")});
    // The totals are fixed text, not sums: 10,000 rows of 1 000,00 net make 10 000 000,00, so they
    // fit only that row count.
    section.AddTotal({QString(), QStringLiteral("Razem"), QString(), QStringLiteral("10 000 000,00"),
                      QStringLiteral("2 300 000,00"), QStringLiteral("12 300 000,00")});
    AddPrintSection(document, section);
    return document;
}

void BM_PreparePrintout(benchmark::State& state)
{
    const TPrintDocument document = Register(10000);
    for (auto _ : state) {
        TPrintReport report;
        report.Prepare(document);
        benchmark::DoNotOptimize(report.PageCount());
    }
}
BENCHMARK(BM_PreparePrintout)->Unit(benchmark::kMillisecond);

void BM_SavePdf(benchmark::State& state)
{
    TPrintReport report;
    report.Prepare(Register(10000));
    QTemporaryDir dir;
    // Each run writes to the same path, so from the second run on the file is already there.
    for (auto _ : state)
        report.ExportToPdf(dir.filePath(QStringLiteral("rejestr.pdf")));
}
BENCHMARK(BM_SavePdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
