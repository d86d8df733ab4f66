// The register of cash-method invoices with 10,000 rows: the window's grid
// and summary filled from the rows as the ledger gives them, beside a plain
// QStandardItemModel filled with the same texts.
#include "BenchSupport.h"
#include "base/Format.h"
#include "ledger/model/LedgerModel.h"
#include "ledger/repository/LedgerRepository.h"
#include "windows/ledger/CashInvoicesForm.h"

#include <QStandardItemModel>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times ShowRows of the cash invoice form against filling a plain item model. Rows() makes the
// list once and gives it to both benchmarks, so the stored data plays no part: the database has
// just the schema, for the repository that the form is constructed with. The main function asks
// for widgets because a real form is created.
constexpr int kRows = 10000;
constexpr int kYear = 2025;

const TLedgerCashInvoiceArray& Rows()
{
    static const TLedgerCashInvoiceArray rows = [] {
        TLedgerCashInvoiceArray list;
        list.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            TLedgerCashInvoice r;
            // Every third row, starting with the first, is a purchase.
            r.Sale = i % 3 != 0;
            r.DocumentId = i + 1;
            r.DocumentNo = QStringLiteral("FV %1/%2").arg(i + 1).arg(kYear);
            r.IssueDate = QDate(kYear, 1, 1).addDays(i % 365);
            // The second number is padded to five digits: i = 42 gives "Hurtownia 42
            // (5260200042)".
            r.Contractor = QStringLiteral("Hurtownia %1 (52602%2)").arg(i % 97).arg(i % 99999, 5, 10, QChar(u'0'));
            r.CurrencyCode = i % 10 ? QStringLiteral("PLN") : QStringLiteral("EUR");
            r.Due = Money::FromInt(1230 + i % 500);
            r.Paid = Money::FromInt(600);
            // The text repeats the 600 of Paid, dated ten days after issue: the first row gets
            // "11.01.2025: 600,00".
            r.Payments = QStringLiteral("%1: 600,00").arg(r.IssueDate.addDays(10).toString(QStringLiteral("dd.MM.yyyy")));
            r.Amount = Money::FromInt(1000 + i % 400);
            r.InLedger = Money::FromInt(487);
            // Purchases keep the default Deadline; a sale issued on 2 January 2025 gets 2 January
            // 2027.
            if (r.Sale)
                r.Deadline = r.IssueDate.addYears(2);
            list << r;
        }
        return list;
    }();
    return rows;
}

TBenchCompanyDb& Database()
{
    return BenchFixture<TBenchCompanyDb>([](TBenchCompanyDb& db) {
        db.Open(QStringLiteral("cashwindow.db"));
        TLedgerRepository(&db.Connection).CreateSchema();
    });
}

void BM_CashInvoicesWindowRows(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    // Built once outside the loop, so its construction is not timed and later iterations refill a
    // form that already has rows. It is declared after repo and so destroyed before it.
    TfrmCashInvoices form(nullptr, &repo, db.Company, kYear, {});
    for (auto _ : state)
        form.ShowRows(Rows());
    state.counters["rows"] = double(form.Rows().size());
}

// The floor: the same thirteen texts per row put into a plain item model.
void BM_PlainItemModel(benchmark::State& state)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    for (auto _ : state) {
        // A new model in each iteration, so the time includes creating and freeing its 130,000
        // items. The 13 here, the loop bound and the number of texts must change together.
        QStandardItemModel model(kRows, 13);
        int row = 0;
        for (const TLedgerCashInvoice& r : Rows()) {
            const QString texts[] = {QString::number(row + 1), r.Sale ? QStringLiteral("sprzedaż") : QStringLiteral("zakup"),
                                     r.DocumentNo, r.IssueDate.toString(format), r.Contractor, r.CurrencyCode,
                                     FormatLedgerMoney(r.Due), FormatLedgerMoney(r.Paid),
                                     FormatLedgerMoney(r.Remaining()), r.Payments, FormatLedgerMoney(r.Amount),
                                     FormatLedgerMoney(r.InLedger), r.Deadline.toString(format)};
            // setItem hands the item over to the model, which deletes it.
            for (int c = 0; c < 13; ++c)
                model.setItem(row, c, new QStandardItem(texts[c]));
            ++row;
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = double(kRows);
}

BENCHMARK(BM_CashInvoicesWindowRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainItemModel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
