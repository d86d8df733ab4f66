// Opening the purchases list: List of a company with 100,000 purchase invoices
// (a third of them paid, a fifth with their FA file), beside raw SQLite running
// the same select and reading the same columns without records; the list
// window filled with them; the editor opened on a purchase of 200 lines with a
// catalogue of 10,000 products.
#include "BenchSupport.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/invoices/PurchaseSchema.h"
#include "purchases/products/PurchaseProducts.h"
#include "windows/purchases/PurchaseForm.h"
#include "windows/purchases/PurchasesForm.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kPurchases = 100000;

// The statement that List runs with an empty filter.
QString ListSql()
{
    // COALESCE lets a row with NULL in odrzucona through as not rejected. The id settles the order
    // of invoices with the same date, which are many here, about 68 a day. The company parameter
    // is named, and RawSqliteList binds it by that name.
    return TPurchaseRepository::HeaderSelect(false)
         + QStringLiteral(" WHERE f.id_firma = :id_firma AND COALESCE(f.odrzucona, 0) = 0 "
                          "ORDER BY f.data_wystawienia DESC, f.id DESC");
}

using TBenchDb = TBenchCompanyDb;

// Writes all rows in one transaction with three queries that are prepared once and reused. The
// header goes in before its payment and file, which refer to it by the same i.
void Fill(TBenchDb& db)
{
    TDbConnection& c = db.Connection;
    c.StartTransaction();
    // Some parameters stand in the statement twice, so one value fills two columns: the receipt
    // date equals the issue date, the VAT in PLN equals the VAT, and the modification time equals
    // the creation time.
    TDbQuery header(c, QStringLiteral(
        "INSERT INTO faktura_zakupu (id, id_firma, stan, rodzaj_faktury, numer, dostawca_nazwa, dostawca_kraj, "
        "dostawca_nip, data_wystawienia, data_wplywu, oznaczenie_ksef, numer_ksef, waluta, suma_netto, suma_vat, "
        "suma_brutto, suma_vat_pln, termin_platnosci, forma_platnosci, odliczenie_vat, kolumna_kpir, opis, utworzyl, "
        "data_utworzenia, zmienil, data_modyfikacji, wersja, rodzaj_transakcji) VALUES (:id, :id_firma, :stan, 'VAT', "
        ":numer, :nazwa, 'PL', :nip, :data, :data, :oznaczenie, :ksef, 'PLN', :netto, :vat, :brutto, :vat, :termin, 6, "
        "100, 13, :opis, 'jkowalski', :utworzono, 'jkowalski', :utworzono, 0, 1)"));
    TDbQuery payment(c, QStringLiteral("INSERT INTO faktura_zakupu_zaplata (id_faktura_zakupu, data_zaplaty, kwota) "
                                       "VALUES (:id, :data, :kwota)"));
    TDbQuery file(c, QStringLiteral("INSERT INTO faktura_zakupu_plik (id_faktura_zakupu, plik_xml, skrot_pliku) "
                                    "VALUES (:id, '<Faktura/>', 'skrot')"));
    for (int i = 1; i <= kPurchases; ++i) {
        // The dates run over 1,460 days, from 1 January 2022 to 30 December 2025, and then start
        // again: invoice 1459 has the last day and invoice 1460 the first.
        const QDate date = QDate(2022, 1, 1).addDays(i % 1460);
        const Money net = Money::FromInt(100 + i % 5000);
        header.ParamByName(u"id").SetAsInteger(i);
        header.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
        header.ParamByName(u"stan").SetAsInteger(i % 7 == 0 ? 1 : 2);
        header.ParamByName(u"numer").SetAsString(QStringLiteral("FV %1/%2").arg(i).arg(date.year()));
        // The name and the tax number below use the same remainder, so each of the 900 suppliers
        // keeps one number. For remainder 7 the number is 52610 followed by 00007, ten digits in
        // all.
        header.ParamByName(u"nazwa").SetAsString(QStringLiteral("Hurtownia %1 Sp. z o.o.").arg(i % 900));
        header.ParamByName(u"nip").SetAsString(QStringLiteral("52610%1").arg(i % 900, 5, 10, QChar(u'0')));
        header.ParamByName(u"data").SetAsDate(date);
        const bool ksef = i % 2 == 0;
        header.ParamByName(u"oznaczenie").SetAsInteger(ksef ? 1 : 3);
        // Only even invoices have a KSeF number, with i in it as twelve hexadecimal digits: 26
        // becomes 00000000001a. Odd ones set the parameter to null explicitly, because the same
        // query object serves every row.
        if (ksef)
            header.ParamByName(u"ksef").SetAsString(QStringLiteral("5261040828-20260302-%1-AB").arg(i, 12, 16, QChar(u'0')));
        else
            header.ParamByName(u"ksef").SetNull(ftWideString);
        header.ParamByName(u"netto").SetAsMoney(net);
        // VAT is rounded to the grosz, and the gross adds that same rounded amount, so net and VAT
        // always sum to it exactly. Invoice 1 has 101.00 net, 23.23 VAT and 124.23 gross.
        header.ParamByName(u"vat").SetAsMoney(RoundToGrosz(net * Money::Parse(QStringLiteral("0.23"))));
        header.ParamByName(u"brutto").SetAsMoney(net + RoundToGrosz(net * Money::Parse(QStringLiteral("0.23"))));
        header.ParamByName(u"termin").SetAsDate(date.addDays(14));
        header.ParamByName(u"opis").SetAsString(QStringLiteral("Materiały biurowe i usługi"));
        header.ParamByName(u"utworzono").SetAsDateTime(QDateTime(date, QTime(9, 30)));
        header.ExecSQL();
        // Every third invoice gets one payment, a week after its issue date and a week before it
        // is due. The amount is the net, so for invoice 3 it is 103.00 against a gross of 126.69.
        if (i % 3 == 0) {
            payment.ParamByName(u"id").SetAsInteger(i);
            payment.ParamByName(u"data").SetAsDate(date.addDays(7));
            payment.ParamByName(u"kwota").SetAsMoney(net);
            payment.ExecSQL();
        }
        if (i % 5 == 0) {
            file.ParamByName(u"id").SetAsInteger(i);
            file.ExecSQL();
        }
    }
    c.Commit();
}

TBenchDb& Database()
{
    return BenchFixture<TBenchDb>([](TBenchDb& db) {
        db.Open(QStringLiteral("zakupy.db"));
        // The tables have to exist before Fill prepares its inserts. The repository is a
        // temporary, needed for this one call.
        TPurchaseRepository(db.Connection, db.CompanyId).CreateSchema();
        Fill(db);
    });
}

void BM_PurchaseList(benchmark::State& state)
{
    TBenchDb& db = Database();
    TPurchaseRepository repository(db.Connection, db.CompanyId);
    const TPurchaseListFilter filter;
    qsizetype count = 0;
    for (auto _ : state) {
        // The list is created and destroyed within the pass, so freeing 100,000 records is timed
        // along with reading them.
        const TPurchaseInvoices list = repository.List(filter);
        count = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["purchases"] = double(count);
}

// A statement through the SQLite API alone: each column of each row read
// once in its stored class, nothing kept.
void RawSqliteList(benchmark::State& state, const QString& statement)
{
    TBenchDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    const QByteArray sql = statement.toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // When the statement does not compile, there is nothing to finalize, so the benchmark ends
        // here with SQLite's own message.
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(handle));
            return;
        }
        // The index is looked up by name, so the function serves both statements, wherever the
        // company parameter stands in them.
        sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id_firma"), db.CompanyId);
        benchmark::DoNotOptimize(BenchReadAllColumns(stmt, rows));
        sqlite3_finalize(stmt);
    }
    state.counters["purchases"] = double(rows);
}

// The statement of List.
void BM_RawSqliteList(benchmark::State& state) { RawSqliteList(state, ListSql()); }
// The list window's own statement (the columns it shows).
void BM_RawSqliteWindowList(benchmark::State& state)
{
    RawSqliteList(state, TPurchaseRepository::ListRowsSql(TPurchaseListFilter(), false));
}

// The rows of the list window read into records, as its worker reads them.
void BM_PurchaseListRows(benchmark::State& state)
{
    TBenchDb& db = Database();
    qsizetype count = 0;
    for (auto _ : state) {
        TPurchaseListItems list;
        // The callback moves each record into the list instead of copying it. The list is new in
        // every pass and grows from empty.
        TPurchaseRepository::ListRows(db.Connection, db.CompanyId, TPurchaseListFilter(), [&list](TPurchaseListItem&& p) {
            list << std::move(p);
            return true;
        });
        count = list.size();
    }
    state.counters["purchases"] = double(count);
}

// The window as the program opens it, the rows read on a worker: until the
// first screen is painted (first) or the whole list is (whole).
void PurchaseListInBackground(benchmark::State& state, bool whole)
{
    TBenchDb& db = Database();
    TPurchaseRepository repository(db.Connection, db.CompanyId);
    TCompany company;
    company.Id = db.CompanyId;
    for (auto _ : state) {
        // A new window in every pass, so its construction, setup and first showing are all part of
        // the time.
        auto form = std::make_unique<TfrmPurchases>();
        form->Initialize(&repository, company, QStringLiteral("jkowalski"), true, {}, {});
        // Clears the start date, so that it does not narrow the list. The check below expects all
        // 100,000 purchases, which go back to 2022.
        form->DateFromEdit()->Clear();
        form->show();
        form->LoadItemsInBackground();
        BenchWaitForList(whole, [&] { return form->Loading(); }, [&] { return !form->Items().isEmpty(); });
        // repaint draws at once instead of queuing a paint event, so the drawing falls inside the
        // timed part.
        form->View()->viewport()->repaint();
        state.PauseTiming();
        // The whole list must hold every purchase. In the other mode the window must hold exactly
        // its first screen of rows, since any other number would mean that the time was taken at
        // the wrong moment.
        if (whole ? form->Items().size() != kPurchases : form->Items().size() != form->FirstScreenRows) {
            state.SkipWithError(whole ? "the list does not hold every purchase" : "no first screen before the rest");
            return;
        }
        // Waits for the rest of the rows with the clock stopped, so the window is not destroyed in
        // the middle of its load and the next pass does not share the machine with it.
        BenchProcessEventsUntil([&] { return !form->Loading(); });
        // Closing the window is not part of opening it.
        form.reset();
        state.ResumeTiming();
    }
}
void BM_PurchaseListFirstScreen(benchmark::State& state) { PurchaseListInBackground(state, false); }
void BM_PurchaseListWindowInBackground(benchmark::State& state) { PurchaseListInBackground(state, true); }

// The list window: the query and the grid of every purchase.
void BM_PurchaseListWindow(benchmark::State& state)
{
    TBenchDb& db = Database();
    TPurchaseRepository repository(db.Connection, db.CompanyId);
    // One window serves all passes, so its creation is left out and each pass loads the list again
    // into the same grid.
    TfrmPurchases form;
    TCompany company;
    company.Id = db.CompanyId;
    form.Initialize(&repository, company, QStringLiteral("jkowalski"), true, {}, {});
    form.DateFromEdit()->Clear();
    for (auto _ : state)
        form.LoadItems();
    state.counters["purchases"] = double(form.Items().size());
}

// A catalogue held in memory for the editor benchmark. Products hands out the prepared items,
// while finding, picking and editing report no result and saving does nothing.
class TBenchCatalog : public IPurchaseProductCatalog {
public:
    TProductArray Items;
    int CompanyId() const override { return 1; }
    TProductArray Products() override { return Items; }
    bool Find(int, TProduct&) override { return false; }
    bool Pick(TProductKinds, TProduct&) override { return false; }
    bool Edit(TProduct&) override { return false; }
    void Save(TProduct&) override {}
    bool CanAdd() const override { return true; }
    QString NextCode(TProductKind) override { return {}; }
};

// The editor of a purchase of 200 lines, each to be matched against 10,000 products.
void BM_OpenPurchase200Lines(benchmark::State& state)
{
    TBenchDb& db = Database();
    TPurchaseRepository repository(db.Connection, db.CompanyId);
    auto catalog = std::make_shared<TBenchCatalog>();
    for (int i = 1; i <= 10000; ++i) {
        TProduct p;
        p.InitNew(db.CompanyId, pkGoods);
        p.Id = i;
        // The code is the id padded to six digits, so product 37 is T000037. The invoice lines
        // below build their codes the same way.
        p.Code = QStringLiteral("T%1").arg(i, 6, 10, QChar(u'0'));
        p.Name = QStringLiteral("Towar numer %1").arg(i);
        p.Active = true;
        catalog->Items.push_back(p);
    }
    // Set before any editor is created and cleared after the loop, when every form that was opened
    // with it is already destroyed.
    SetPurchaseProductCatalog(catalog);
    TPurchaseInvoice invoice = NewPurchaseInvoice(db.CompanyId, QDate(2026, 3, 2));
    invoice.Number = QStringLiteral("FV 200 pozycji");
    invoice.SupplierName = QStringLiteral("Hurtownia");
    for (int i = 1; i <= 200; ++i) {
        TPurchaseLine line = NewPurchaseLine(QStringLiteral("Pozycja spoza kartoteki %1").arg(i), QStringLiteral("23"),
                                             Money::FromInt(10 + i), PurchaseVatOf(Money::FromInt(10 + i), QStringLiteral("23")),
                                             pluGoods);
        line.ProductCode = i % 2 ? QStringLiteral("T%1").arg(i * 37, 6, 10, QChar(u'0')) : QString();
        invoice.Lines.append(line);
    }
    // The benchmark library may call this function several times while it settles the number of
    // passes. The static counter gives the invoice of each call its own number, such as FV 200
    // pozycji / 2.
    static int run = 0;
    invoice.Number += QStringLiteral(" / %1").arg(++run);
    repository.Save(invoice, QStringLiteral("jkowalski"));
    for (auto _ : state) {
        // Loading the invoice from the database is timed together with building and destroying the
        // form. The form is never shown.
        TfrmPurchase form(nullptr, &repository, repository.Load(invoice.Id), {}, {}, QStringLiteral("jkowalski"), true);
        benchmark::DoNotOptimize(form.Invoice().Lines.size());
    }
    ClearPurchaseProductCatalog();
}

BENCHMARK(BM_RawSqliteList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseListWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteWindowList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseListRows)->Unit(benchmark::kMillisecond);
// The pass count is fixed for both window benchmarks. Every pass loads the whole list, even when
// only the first screen is timed, so it takes longer than the reported time.
BENCHMARK(BM_PurchaseListFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PurchaseListWindowInBackground)->Unit(benchmark::kMillisecond)->Iterations(5);
// Registered last because it saves further purchases for the same company in the shared database.
// The whole-list check above needs exactly 100,000, and benchmarks run in order of registration by
// default.
BENCHMARK(BM_OpenPurchase200Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    // The benchmarks of the list and the editor create real windows, and Qt needs a widget
    // application before the first of them.
    options.Widgets = true;
    options.Setup = [] { RegisterPurchaseMigrations(); };
    return RunBenchMain(argc, argv, options);
}
