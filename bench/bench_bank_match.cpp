// The match suggestions of 500 bank operations over 2,000 open documents,
// without a KSeF lookup, beside a loop that compares precomputed normalised
// texts and amounts only.
#include "BenchSupport.h"
#include "finance/statements/BankMatchSuggestions.h"

#include <benchmark/benchmark.h>

using namespace vendaro;
using namespace vendaro::bankmatch;

namespace {

constexpr int kSuggested = 500;
constexpr int kDocuments = 2000;

// Operations and Currencies run in parallel: MatchInput appends one currency for each operation,
// so index i in one belongs to index i in the other.
struct TMatchInput {
    TBankOperations Operations;
    QStringList Currencies;
    TBankDocuments Documents;
};

// Built on the first call and kept for the whole run. Both benchmarks fetch it before their timed
// loop, so they measure the same data and not its construction.
const TMatchInput& MatchInput()
{
    static const TMatchInput input = [] {
        TMatchInput in;
        for (int i = 0; i < kDocuments; ++i) {
            TBankDocument d;
            // Every third document is a purchase. The operations below use the same rule for their
            // sign, so the two have to change together.
            d.Kind = i % 3 == 0 ? bdkPurchase : bdkSale;
            d.Id = i + 1;
            d.Number = QStringLiteral("FV/%1/2026").arg(i);
            d.KsefNumber = QStringLiteral("5260250995-20260302-%1-AB").arg(i, 6, 16, QChar(u'0')).toUpper();
            d.PartyName = QStringLiteral("Hurtownia %1").arg(i % 900);
            d.PartyTaxId = QStringLiteral("52602%1").arg(i % 900, 5, 10, QChar(u'0'));
            d.Accounts = {QStringLiteral("PL 11 1090 1014 0000 0712 1981 %1").arg(i % 9000, 4, 10, QChar(u'0'))};
            d.Outstanding = Money::FromInt(100 + i % 900);
            d.IssueDate = QDate(2026, 1, 1).addDays(i % 365);
            in.Documents.append(d);
        }
        for (int i = 0; i < kSuggested; ++i) {
            // Steps through the documents by four, up to 1996, so each operation names an existing
            // one. For i = 3, n is 12: the amount is -112, the title says FV/12/2026 and the value
            // date is 13 January, while document 12 is a purchase with 112 outstanding, issued
            // that day.
            const int n = i * 4;
            TBankOperation o;
            o.ValueDate = QDate(2026, 1, 1).addDays(n % 365);
            o.Amount = Money::FromInt(n % 3 == 0 ? -(100 + n % 900) : 100 + n % 900);
            o.Title = QStringLiteral("Faktura FV/%1/2026 za usługi księgowe").arg(n);
            o.CounterpartyName = QStringLiteral("Hurtownia Łódź %1 sp. z o.o.").arg(n % 900);
            o.Details = QStringLiteral("020~00PRZELEW~20Faktura FV/%1/2026").arg(n);
            // The last four digits run from 2000 to 2499, those of the documents from 0000 to
            // 1999, so no operation shares an account with a document.
            o.CounterpartyAccount = QStringLiteral("11109010140000071219812%1").arg(i % 1000, 3, 10, QChar(u'0'));
            in.Operations.append(o);
            in.Currencies.append(QStringLiteral("PLN"));
        }
        return in;
    }();
    return input;
}

void BM_SuggestMatches500x2000(benchmark::State& state)
{
    const TMatchInput& in = MatchInput();
    int found = 0;
    for (auto _ : state) {
        const QList<TBankMatch> matches = SuggestMatches(in.Operations, in.Currencies, in.Documents, nullptr);
        // Starts again in each iteration, so the counter shows the suggestions of one pass and not
        // a sum over all passes.
        found = 0;
        for (const TBankMatch& m : matches)
            found += m.Level != bmlNone;
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["suggested"] = found;
}

// The least any suggestion does: per pair, the kind, currency and amount
// compared and the document's precomputed number looked for in the
// operation's precomputed title.
void BM_PrecomputedCompareLoop500x2000(benchmark::State& state)
{
    const TMatchInput& in = MatchInput();
    struct TDoc {
        TBankDocumentKind Kind;
        QString Currency;
        Money Outstanding;
        QString Number;
    };
    // Filled before the timed loop. Spaces are removed from numbers and titles alike, so spacing
    // can't hide a number in the substring search.
    std::vector<TDoc> docs;
    for (const TBankDocument& d : in.Documents)
        docs.push_back({d.Kind, d.CurrencyOrPln(), d.Outstanding, NormalizeMatchText(d.Number).remove(u' ')});
    std::vector<QString> titles;
    for (const TBankOperation& o : in.Operations)
        titles.push_back(NormalizeMatchText(o.Title).remove(u' '));
    const QString pln = QStringLiteral("PLN");
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (qsizetype i = 0; i < in.Operations.size(); ++i) {
            const TBankOperation& o = in.Operations[i];
            // A negative amount is money paid out and is compared with purchases, any other with
            // sales; the absolute value is then set against the outstanding amount.
            const TBankDocumentKind kind = o.Amount.Sign() < 0 ? bdkPurchase : bdkSale;
            const Money a = o.Amount.Abs();
            for (const TDoc& d : docs) {
                if (d.Kind != kind || d.Outstanding <= Money() || d.Currency != pln)
                    continue;
                // Adds 0, 1 or 2 for a pair. Amounts repeat every 900 documents, so operation n =
                // 12 meets 112 at documents 12, 912 and 1812, and hits exceeds the number of
                // operations.
                hits += (a == d.Outstanding) + (titles[size_t(i)].indexOf(d.Number) >= 0);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

} // namespace

BENCHMARK(BM_SuggestMatches500x2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecomputedCompareLoop500x2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    // Nothing here opens a database; all input is built in memory.
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
