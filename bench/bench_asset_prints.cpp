// The fixed-asset register and the depreciation table of 5,000 cards: building
// the documents from planned cards and saving them as PDF, against saving
// documents of the same rows and columns filled with fixed text.
#include "BenchSupport.h"
#include "assets/prints/FixedAssetPrints.h"
#include "masterdata/company/Company.h"
#include "ui/print/PrintReport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Four benchmarks share one list of planned cards, built once and kept for the run. Two of them
// build a document and save it in each iteration. Their counterparts build the same document once
// before the loop, overwrite its cells through FixedText and time only the saving. The gap within
// a pair therefore shows what building the document and laying out its varied text cost.
constexpr int kCards = 5000;

const TFixedAssetPlannedList& Cards()
{
    static const TFixedAssetPlannedList cards = [] {
        TFixedAssetPlannedList list;
        for (int i = 1; i <= kCards; ++i) {
            // Card 5 is entered on 2023-06-10 and card 12 on 2022-01-10. All entry years lie
            // between 2022 and 2025, before the 2026 that the documents are made for.
            const QDate entered(2022 + i % 4, 1 + i % 12, 10);
            // Every seventh card is intangible and, below, has no KST symbol; this gives 714 of
            // the 5,000.
            TFixedAsset a = TFixedAsset::New(1, i % 7 == 0 ? fakIntangible : fakTangible, entered);
            a.InventoryNumber = QStringLiteral("ST/%1").arg(i);
            a.Name = QStringLiteral("Maszyna produkcyjna nr %1").arg(i);
            a.KstSymbol = i % 7 == 0 ? QString() : QStringLiteral("491");
            a.AcquisitionDate = a.UseDate = a.EntryDate = entered;
            a.Document = QStringLiteral("FV %1/2025").arg(i);
            a.InitialValue = Money::FromInt(10000 + i);
            a.Rate = Money::FromInt(20);
            // The plan is computed after all fields are set, with no changes, transition date or
            // suspensions.
            list << TFixedAssetPlanned::Make(a, CalculateDepreciationPlan(a, {}, {}, {}), {});
        }
        return list;
    }();
    return cards;
}

TCompany BenchCompany()
{
    TCompany c;
    c.ShortName = QStringLiteral("Firma testowa");
    c.Nip = QStringLiteral("5260250995");
    return c;
}

// The same document with every cell replaced by a fixed text of the column.
TPrintDocument FixedText(TPrintDocument document)
{
    // Only cell texts change, so sections, rows and columns keep their number and alignment. The
    // document is a by-value copy. Cells are matched to columns by index, so a row must not have
    // more cells than its section has columns.
    for (TPrintSection& section : document.Sections)
        for (TPrintRow& row : section.Rows)
            for (int i = 0; i < row.Cells.size(); ++i)
                row.Cells[i] = section.Columns[i].Align == paRight ? QStringLiteral("12 345,67")
                                                                   : QStringLiteral("Tekst stały");
    return document;
}

// Each save prepares a new report, so preparation is part of the measured time. The file name is
// fixed, so iterations reuse one path.
void SavePdf(const TPrintDocument& document, const QTemporaryDir& dir)
{
    TPrintReport report;
    report.Prepare(document);
    report.ExportToPdf(dir.filePath(QStringLiteral("wydruk.pdf")));
}

void BM_AssetRegisterPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        SavePdf(AssetRegisterDocument(BenchCompany(), Cards(), 2026), dir);
}
BENCHMARK(BM_AssetRegisterPdf)->Unit(benchmark::kMillisecond);

void BM_FixedTextRegisterPdf(benchmark::State& state)
{
    // Built outside the loop to keep document building out of the time.
    const TPrintDocument document = FixedText(AssetRegisterDocument(BenchCompany(), Cards(), 2026));
    QTemporaryDir dir;
    for (auto _ : state)
        SavePdf(document, dir);
}
BENCHMARK(BM_FixedTextRegisterPdf)->Unit(benchmark::kMillisecond);

void BM_DepreciationTablePdf(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        SavePdf(DepreciationTableDocument(BenchCompany(), Cards(), 2026, {}), dir);
}
BENCHMARK(BM_DepreciationTablePdf)->Unit(benchmark::kMillisecond);

void BM_FixedTextTablePdf(benchmark::State& state)
{
    const TPrintDocument document = FixedText(DepreciationTableDocument(BenchCompany(), Cards(), 2026, {}));
    QTemporaryDir dir;
    for (auto _ : state)
        SavePdf(document, dir);
}
BENCHMARK(BM_FixedTextTablePdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    // The cards exist only in memory; no database is opened here.
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
