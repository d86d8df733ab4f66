// Reading a bank statement of 10,000 operations, MT940 and CSV, beside the
// least any reader does: splitting the text into lines and computing the
// 10,000 key digests.
#include "BenchSupport.h"
#include "finance/statements/BankStatementReader.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Generates the same number of operations as MT940 and as CSV, and times ParseStatementText on
// each text beside LinesAndDigests on the same text. Each text is built on first use and kept in a
// static, and the benchmarks fetch it before their loop, so generating it is not timed. This count
// drives both texts, the digest loop and the items processed, which keeps the items per second
// comparable.
constexpr int kOperations = 10000;

// Wraps after a year: i = 364 is 2026-12-31 and i = 365 is 2026-01-01 again. The dates therefore
// stay within the statement's opening and closing dates, but are not in ascending order over the
// whole text.
QDate Day(int i) { return QDate(2026, 1, 1).addDays(i % 365); }

const QString& Mt940Text()
{
    static const QString text = [] {
        QString t;
        t += QStringLiteral("{1:F01BANKPLPWAXXX0000000000}{2:I940BANKPLPWXXXXN}{4:\r\n:20:ST2026\r\n"
                            ":25:/PL61109010140000071219812874\r\n:28C:1/1\r\n:60F:C260101PLN100000,00\r\n");
        for (int i = 0; i < kOperations; ++i) {
            const QDate d = Day(i);
            // For i = 3 this gives :61:2601040104D103,03NTRFREF3//BANK3. Every third operation,
            // starting with the first, is a debit.
            t += QStringLiteral(":61:%1%2%3%4,%5NTRFREF%6//BANK%6\r\n")
                     .arg(d.toString(QStringLiteral("yyMMdd")), d.toString(QStringLiteral("MMdd")),
                          i % 3 == 0 ? QStringLiteral("D") : QStringLiteral("C"))
                     .arg(100 + i % 900)
                     .arg(i % 100, 2, 10, QChar(u'0'))
                     .arg(i);
            // One operation's description runs over three lines, so the reader has to join the
            // continuation lines to the field.
            t += QStringLiteral(":86:020~00PRZELEW~20Faktura FV/%1/2026 za usługi~21księgowe styczeń\r\n"
                                "~3010901014~310000071219812874~32Hurtownia Łódź %1~33sp. z o.o.\r\n"
                                "~29ul. Piotrkowska 1\r\n")
                     .arg(i);
        }
        t += QStringLiteral(":62F:C261231PLN100000,00\r\n-}\r\n");
        return t;
    }();
    return text;
}

const QString& CsvText()
{
    static const QString text = [] {
        QString t = QStringLiteral("Rachunek;PL61 1090 1014 0000 0712 1981 2874\r\nWaluta;PLN\r\n"
                                   "Data księgowania;Data operacji;Kwota;Waluta;Kontrahent;Rachunek kontrahenta;"
                                   "Tytuł;Saldo po operacji\r\n");
        for (int i = 0; i < kOperations; ++i) {
            const QDate d = Day(i);
            // For i = 3 the row starts 2026-01-04;2026-01-04;-103,03;PLN and ends with the balance
            // 50003,00. Only debits carry a sign.
            t += QStringLiteral("%1;%1;%2%3,%4;PLN;\"Hurtownia Łódź %5 sp. z o.o.\";"
                                "11 1090 1014 0000 0712 1981 2874;Faktura FV/%5/2026 za usługi księgowe;%6,00\r\n")
                     .arg(d.toString(QStringLiteral("yyyy-MM-dd")), i % 3 == 0 ? QStringLiteral("-") : QString())
                     .arg(100 + i % 900)
                     .arg(i % 100, 2, 10, QChar(u'0'))
                     .arg(i)
                     .arg(50000 + i);
        }
        return t;
    }();
    return text;
}

// The parser is not told the format: both reading benchmarks pass an empty string beside the text,
// so recognizing the format is part of the time.
void BM_ReadMt940(benchmark::State& state)
{
    const QString& text = Mt940Text();
    for (auto _ : state) {
        QString format;
        benchmark::DoNotOptimize(ParseStatementText(text, format));
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_ReadCsv(benchmark::State& state)
{
    const QString& text = CsvText();
    for (auto _ : state) {
        QString format;
        benchmark::DoNotOptimize(ParseStatementText(text, format));
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// The floor: the lines of the text and one digest per operation, of a key
// text as long as the reader's.
void LinesAndDigests(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        // The copy shares its data until replace changes it, so the static text keeps its CRLF
        // line ends and the next pass does the same work.
        QString normalized = text;
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList lines = normalized.split(u'\n');
        benchmark::DoNotOptimize(lines.size());
        // A new counter for each pass, so that keys from the previous pass do not affect this one.
        TOperationKeyCounter keys;
        for (int i = 0; i < kOperations; ++i)
            benchmark::DoNotOptimize(keys.Next(
                QStringLiteral("61109010140000071219812874|%1|%1|-%2.00|REF%3|BANK%3|Faktura FV/%3/2026 za usługi "
                               "księgowe styczeń|109010140000071219812874")
                    .arg(OperationKeyDate(Day(i)))
                    .arg(100 + i % 900)
                    .arg(i)));
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_LinesAndDigestsMt940(benchmark::State& state) { LinesAndDigests(state, Mt940Text()); }
void BM_LinesAndDigestsCsv(benchmark::State& state) { LinesAndDigests(state, CsvText()); }

BENCHMARK(BM_ReadMt940)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesAndDigestsMt940)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesAndDigestsCsv)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // No database is opened here, so the SQLite hooks are not needed.
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
