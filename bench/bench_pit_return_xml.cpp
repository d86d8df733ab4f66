// A PIT-36 of 300 positions written by the return's XML writer, 10,000 times,
// beside appending the same finished lines to a QString: the writer's own
// cost (indentation, escaping, the open-element stack) over plain appends.
#include "BenchSupport.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QStringList>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Both benchmarks work on the same document of 300 positions, and the fixed iteration count makes
// each of them produce it exactly 10,000 times.
constexpr int kPositions = 300;
constexpr int kDocuments = 10000;

QString PositionName(int i) { return QStringLiteral("P_%1").arg(i + 1); }
// Every position gets a different amount: the raw value runs from 1234567 for the first to
// 370370100 for the 300th.
Money PositionValue(int i) { return Money::FromRaw(1234567LL * (i + 1)); }

struct TPosition {
    QString Name;
    QString Value;
};

// Built on the first call and then kept, so the amounts are turned into text once and the writer
// is handed finished strings.
const std::vector<TPosition>& Positions()
{
    static const std::vector<TPosition> positions = [] {
        std::vector<TPosition> p;
        for (int i = 0; i < kPositions; ++i)
            p.push_back({PositionName(i), PitAmountText(PositionValue(i))});
        return p;
    }();
    return positions;
}

QString WriteReturn()
{
    TPitXmlWriter w;
    w.Open(QStringLiteral("Deklaracja"),
           QStringLiteral(" xmlns=\"http://crd.gov.pl/wzor/2026/10/13/14405/\""
                          " xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\""));
    w.Open(QStringLiteral("Naglowek"));
    w.Element(QStringLiteral("KodFormularza"), QStringLiteral("PIT-36"),
              QStringLiteral(" kodSystemowy=\"PIT-36 (32)\" wersjaSchemy=\"3-1E\""));
    w.Element(QStringLiteral("Rok"), QStringLiteral("2026"));
    w.Close();
    w.Open(QStringLiteral("PozycjeSzczegolowe"));
    for (const TPosition& p : Positions())
        w.Element(p.Name, p.Value);
    // Naglowek is already closed, so these two calls end PozycjeSzczegolowe first and Deklaracja
    // second, the reverse of their opening.
    w.Close();
    w.Close();
    return w.Text();
}

// The same document's lines, finished beforehand.
const QStringList& Lines()
{
    // Skipping empty parts drops the piece that a closing line break would leave, which the append
    // loop would otherwise write as a blank line.
    static const QStringList lines = WriteReturn().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines;
}

void BM_PitReturnXmlWriter(benchmark::State& state)
{
    // Fills the static list before the loop, so the first pass does not pay for building it.
    Positions();
    for (auto _ : state) {
        const QString text = WriteReturn();
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_PitReturnXmlWriter)->Iterations(kDocuments)->Unit(benchmark::kMicrosecond);

void BM_PitReturnQStringAppend(benchmark::State& state)
{
    const QStringList& lines = Lines();
    const QString crlf = QStringLiteral("\r\n");
    for (auto _ : state) {
        // A new string in each pass, so the growth of its buffer counts as part of the appending.
        QString text;
        for (const QString& line : lines) {
            text += line;
            text += crlf;
        }
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_PitReturnQStringAppend)->Iterations(kDocuments)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv);
}
