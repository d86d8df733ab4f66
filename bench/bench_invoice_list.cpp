// The sales invoice list window on a company with 100,000 invoices: opening it
// (the list query and the grid) and a change of the date range, beside a raw
// SQLite scan of the same rows; and the printout of an invoice of 1,000 lines
// saved as PDF, beside the print runner's plain table of those rows.
#include "BenchSupport.h"
#include "base/Money.h"
#include "core/drafts/DocumentDefinition.h"
#include "core/print/PrintDocument.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/print/PrintReport.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/InvoicesForm.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kInvoices = 100000;
constexpr int kLines = 1000;

struct TListDb : TBenchCompanyDb {
    std::unique_ptr<TInvoiceRepository> Repository;
};

// One company, 100,000 issued invoices over five and a half years with a
// buyer and a due date each, written by three INSERT ... SELECT statements.
void Build(TListDb& db)
{
    db.Open(QStringLiteral("lista.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Repository = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Repository->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    BenchExec(h, "BEGIN");
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                      "INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, suma_netto, "
                      "suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, ") +
               company +
               ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2020-01-01', '+' || (i % 2000) || ' "
               "days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, 'PLN', i % 2 FROM n");
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
           "identyfikator_podatkowy) SELECT id, 2, 0, 'Hurtownia ' || (id % 5000) || ' sp. z o.o.', 1, '5260250995' "
           "FROM faktura");
    BenchExec(h, "INSERT INTO faktura_termin_platnosci (id_faktura, kolejnosc, termin) SELECT id, 1, "
           "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+14 days') FROM faktura");
    BenchExec(h, "COMMIT");
}

TListDb& Db()
{
    return BenchFixture<TListDb>(Build);
}

std::unique_ptr<TfrmInvoices> OpenForm(TListDb& db)
{
    TDocumentDraftOwner owner;
    owner.CompanyId = db.Company.Id;
    owner.UserId = 1;
    owner.UserName = QStringLiteral("bench");
    return std::make_unique<TfrmInvoices>(nullptr, db.Repository.get(), nullptr, owner, db.Company, true);
}

// The statements the list window runs, straight through SQLite: every column
// of every row read once in its stored class, nothing kept.
void BM_RawScan(benchmark::State& state)
{
    TListDb& db = Db();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QList<QByteArray> statements{TInvoiceRepository::ListCountSql().toUtf8(),
                                       TInvoiceRepository::ListSql(TInvoiceListFilter()).toUtf8()};
    qint64 listed = 0;
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QByteArray& sql : statements) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(h));
                return;
            }
            sqlite3_bind_int(s, sqlite3_bind_parameter_index(s, ":id_firma"), db.Company.Id);
            qint64 rows = 0;
            sum += BenchReadAllColumns(s, rows);
            sqlite3_finalize(s);
            if (&sql == &statements[1])
                listed = rows;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["invoices"] = double(listed);
}
BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of an opening: the rows read into records, and the link of
// buyers to the contractors' register by tax id that each opening runs first.
void BM_RepositoryList(benchmark::State& state)
{
    TListDb& db = Db();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Repository->List(TInvoiceListFilter()).size());
}
BENCHMARK(BM_RepositoryList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LinkBuyers(benchmark::State& state)
{
    TListDb& db = Db();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Repository->LinkBuyersByTaxId());
}
BENCHMARK(BM_LinkBuyers)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenList(benchmark::State& state)
{
    TListDb& db = Db();
    for (auto _ : state) {
        std::unique_ptr<TfrmInvoices> form = OpenForm(db);
        form->LoadInvoices(0);
        benchmark::DoNotOptimize(form->Items().size());
        if (form->AllItems().size() != kInvoices) {
            state.SkipWithError("the list does not hold every invoice");
            return;
        }
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window as the program opens it, shown, the rows read on a worker: the
// time until the first screen is painted (first), or until the whole list is
// in the grid, summed and painted (whole).
void OpenInBackground(benchmark::State& state, bool whole)
{
    TListDb& db = Db();
    for (auto _ : state) {
        state.PauseTiming();
        const double before = BenchResidentMegabytes();
        state.ResumeTiming();
        std::unique_ptr<TfrmInvoices> form = OpenForm(db);
        form->show();
        form->LoadInvoicesInBackground();
        BenchWaitForList(whole, [&] { return form->Loading(); }, [&] { return !form->Items().isEmpty(); });
        form->View()->viewport()->repaint();
        state.PauseTiming();
        if (whole ? form->AllItems().size() != kInvoices : form->Items().size() != form->FirstScreenRows) {
            state.SkipWithError(whole ? "the list does not hold every invoice" : "no first screen before the rest");
            return;
        }
        BenchProcessEventsUntil([&] { return !form->Loading(); });
        if (whole) {
            state.counters["before_mb"] = before;
            state.counters["open_mb"] = BenchResidentMegabytes();
        }
        // Closing the window is not part of opening it.
        form.reset();
        state.ResumeTiming();
    }
}
void BM_FirstScreen(benchmark::State& state) { OpenInBackground(state, false); }
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_OpenListInBackground(benchmark::State& state) { OpenInBackground(state, true); }
BENCHMARK(BM_OpenListInBackground)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DateRangeChange(benchmark::State& state)
{
    TListDb& db = Db();
    std::unique_ptr<TfrmInvoices> form = OpenForm(db);
    form->LoadInvoices(0);
    bool year = false;
    for (auto _ : state) {
        year = !year;
        form->DateFilter()->SetRange(year ? TAppDateRange::Make(QDate(2022, 1, 1), QDate(2022, 12, 31))
                                          : TAppDateRange::All());
        benchmark::DoNotOptimize(form->Items().size());
    }
}
BENCHMARK(BM_DateRangeChange)->Unit(benchmark::kMillisecond)->Iterations(6);

TInvoice LongInvoice()
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    inv.Number = QStringLiteral("FV/1/03/2026");
    inv.State = isIssued;
    for (int i = 1; i <= kLines; ++i) {
        TInvoiceLine l;
        l.LineNo = i;
        l.Name = QStringLiteral("Towar handlowy numer %1 z opisem").arg(i);
        l.UnitName = QStringLiteral("szt.");
        l.Quantity = 2;
        l.NetPrice = 12.5;
        l.NetValue = Money::FromInt(25);
        l.VatRate = QStringLiteral("23");
        inv.Lines.append(l);
    }
    inv.Summary.append({vsc1, Money::FromInt(25 * kLines), Money::FromInt(23 * kLines / 4), Money()});
    return inv;
}

void BM_SaveInvoicePdf(benchmark::State& state)
{
    const TInvoice inv = LongInvoice();
    QTemporaryDir dir;
    for (auto _ : state)
        TInvoicePrintReport::SaveInvoicePdf(inv, dir.filePath(QStringLiteral("faktura.pdf")));
}
BENCHMARK(BM_SaveInvoicePdf)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows as a plain table of the print runner, prepared and saved.
void BM_PlainTablePdf(benchmark::State& state)
{
    const TInvoicePrintData data = TInvoicePrintBuilder::Build(LongInvoice());
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Faktura"), QStringLiteral("Firma"), false);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Pozycje"));
    section.AddColumn(QStringLiteral("Lp."), 5, paRight);
    section.AddColumn(QStringLiteral("Nazwa towaru lub usługi"), 42, paLeft);
    section.AddColumn(QStringLiteral("Ilość"), 9, paRight);
    section.AddColumn(QStringLiteral("J.m."), 7, paLeft);
    section.AddColumn(QStringLiteral("Cena netto"), 12, paRight);
    section.AddColumn(QStringLiteral("Wartość netto"), 13, paRight);
    section.AddColumn(QStringLiteral("Stawka VAT"), 9, paLeft);
    for (const TInvoicePrintLine& l : data.Lines)
        section.AddRow({l.No, l.Name, l.Quantity, l.UnitName, l.Price, l.Value, l.Rate});
    AddPrintSection(document, section);
    QTemporaryDir dir;
    for (auto _ : state) {
        TPrintReport report;
        report.Prepare(document);
        report.ExportToPdf(dir.filePath(QStringLiteral("tabela.pdf")));
    }
}
BENCHMARK(BM_PlainTablePdf)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
