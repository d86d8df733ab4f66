// The month's VAT register printout (TJpkVatPrints::Registers) of 20,000
// entries, beside adding the same cells, formatted the same way, to a print
// section in a bare loop.
#include "BenchSupport.h"
#include "tax/jpkvat/JpkVatPrints.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kEntries = 20000;

const TVatRegisterEntries& Entries()
{
    // Built on the first call and shared by both benchmarks, which fetch it before their timed
    // loops, so making the entries is not measured.
    static const TVatRegisterEntries entries = [] {
        TVatRegisterEntries list;
        for (int i = 0; i < kEntries; ++i) {
            // Every third entry is a purchase, starting with the first: 6,667 purchases and 13,333
            // sales.
            TVatRegisterEntry e = NewVatRegisterEntry(1, i % 3 ? vrkSales : vrkPurchase, 2026, 3);
            e.DocumentNumber = QStringLiteral("FV/%1/03/2026").arg(i);
            e.IssueDate = QDate(2026, 3, 1 + i % 28);
            // Even entries are delivered a day before issue. For i = 0 that is 28 February against
            // an issue date of 1 March, so some deliveries fall in the month before the
            // register's.
            e.DeliveryDate = i % 2 ? e.IssueDate : e.IssueDate.addDays(-1);
            e.ReceiptDate = e.IssueDate;
            e.CounterpartyCountry = QStringLiteral("PL");
            e.CounterpartyTaxId = QStringLiteral("5260250995");
            e.CounterpartyName = QStringLiteral("Kontrahent %1 sp. z o.o.").arg(i % 700);
            // The raw net runs from 10,000 (i = 0) to 99,730,000 (i = 9972) and then repeats, so
            // it is never zero.
            const Money net = Money::FromRaw(qint64(i % 9973) * 10000 + 10000);
            // The kind picks the pair of fields: sales fill jf19 and jf20, purchases jf42 and
            // jf43, the second of each pair being 23/100 of the first, rounded.
            if (e.Kind == vrkSales) {
                e.Amounts.SetValue(jf19, net);
                e.Amounts.SetValue(jf20, RoundToGrosz(net * 23 / 100));
            } else {
                e.Amounts.SetValue(jf42, net);
                e.Amounts.SetValue(jf43, RoundToGrosz(net * 23 / 100));
            }
            list.append(e);
        }
        return list;
    }();
    return entries;
}

TCompany Company()
{
    TCompany c;
    c.Name = QStringLiteral("Firma Testowa sp. z o.o.");
    c.Nip = QStringLiteral("5261040828");
    return c;
}

// The floor for BM_Registers. All entries go into one section whatever their kind, without the
// division into sections that the real printout makes, so what is left is formatting cells and
// adding rows.
void BM_BareCells(benchmark::State& state)
{
    const TVatRegisterEntries& entries = Entries();
    for (auto _ : state) {
        TPrintSection section = TPrintSection::Make(QStringLiteral("Ewidencja"));
        // The count of columns must match the cells of a row below: five descriptive ones, seven
        // single amounts and the output tax make 13.
        for (int c = 0; c < 13; ++c)
            section.AddColumn(QString::number(c), 1);
        int number = 0;
        for (const TVatRegisterEntry& e : entries) {
            const TJpkAmounts& a = e.Amounts;
            section.AddRow({QString::number(++number), FormatDateDots(e.IssueDate), e.DocumentNumber,
                            TJpkVatPrints::CounterpartyCell(e), TJpkVatPrints::MarkingsCell(e),
                            TJpkVatPrints::AmountOrBlank(a.GetValue(jf19)), TJpkVatPrints::AmountOrBlank(a.GetValue(jf20)),
                            TJpkVatPrints::AmountOrBlank(a.GetValue(jf17)), TJpkVatPrints::AmountOrBlank(a.GetValue(jf18)),
                            TJpkVatPrints::AmountOrBlank(a.GetValue(jf15)), TJpkVatPrints::AmountOrBlank(a.GetValue(jf16)),
                            TJpkVatPrints::AmountOrBlank(a.GetValue(jf10)), FormatAmount(a.OutputTax())});
        }
        benchmark::DoNotOptimize(section);
    }
}

void BM_Registers(benchmark::State& state)
{
    const TVatRegisterEntries& entries = Entries();
    const TCompany company = Company();
    for (auto _ : state) {
        const TPrintDocument document = TJpkVatPrints::Registers(company, 2026, 3, entries);
        // A document without its three sections is reported as an error, so a time for incomplete
        // work cannot pass for a result.
        if (document.Sections.size() != 3)
            state.SkipWithError("wrong document");
        benchmark::DoNotOptimize(document);
    }
}

// The same fixed count for both, so each average rests on ten passes.
BENCHMARK(BM_BareCells)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Registers)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
