// Stock valuation and price lists as a user waits for them: the FIFO rebuild
// of every product after a year of stock documents (100 000 lines, 1 000
// products), reading a company's price lists (20 000 rules) and the prices of
// 1 000 products for one contractor; each beside the raw SQLite C calls doing
// the same reads and writes on the same rows (the valuation itself is the same
// pure function in both).
#include "base/Clock.h"
#include "BenchSupport.h"
#include "platform/db/DbQuery.h"
#include "stock/pricelists/PriceListRepository.h"
#include "stock/products/Product.h"
#include "stock/products/ProductRepository.h"
#include "stock/products/StockFifo.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Builds one database of stock documents and price lists and times three jobs on it, each through
// the repositories and through raw sqlite3 calls. Prepare, BindMoney, ColumnMoney and ColumnDate
// carry values between the raw statements and the model's types; Build fills the tables with the
// help of the first two. The FIFO benchmarks write to the shared rows, so ResetIssuePrices must
// run before each of their passes. RawReadLists serves both raw price jobs, selecting by company
// in one and by list id in the other.
constexpr int kProducts = 1000;
constexpr int kLinesPerDocument = 50;
constexpr int kDocuments = 2000; // 100 000 lines
constexpr int kPriceLists = 20;
// Build gives contractor c the list 1 + c % 20, so this one has list 6. The raw price benchmark
// relies on the contractor having a list.
constexpr int kContractor = 5;

// Dir comes first so that it is destroyed last: the folder is removed only after the connection to
// the file in it is gone. Products is built on Connection and goes before it.
struct TBenchDb {
    QTemporaryDir Dir;
    TDbConnection Connection;
    std::unique_ptr<TProductRepository> Products;
    QList<int> ProductIds;
    // The products as generated, kept in memory so that the price benchmarks need not read them
    // back inside the timed loop.
    TProductArray Catalogue;
};

// Stops the process on an SQL error, so callers use the statement without a check. The caller owns
// it and must finalize it.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return stmt;
}

// Whole amounts are bound as integers and others as doubles. Money::FromInt(2) has the raw value 2
// * Scale, leaves no remainder and is stored as 2. ColumnMoney reads both forms.
void BindMoney(sqlite3_stmt* stmt, int index, Money m)
{
    if (m.Raw() % Money::Scale == 0)
        sqlite3_bind_int64(stmt, index, m.Raw() / Money::Scale);
    else
        sqlite3_bind_double(stmt, index, m.ToDouble());
}

Money ColumnMoney(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER)
        return Money::FromInt(sqlite3_column_int64(stmt, column));
    // Rounds instead of cutting off: a decimal fraction held as a double can come out just under
    // the raw value it stands for. NULL reads as 0.0 and so gives zero.
    return Money::FromRaw(std::llround(sqlite3_column_double(stmt, column) * Money::Scale));
}

// Reads at fixed offsets, with atoi stopping at the first character that is not a digit:
// "2025-03-07 00:00:00.000" gives 2025 from offset 0, 3 from offset 5 and 7 from offset 8. NULL or
// a text under 10 characters gives an invalid date.
QDate ColumnDate(sqlite3_stmt* stmt, int column)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text || std::strlen(text) < 10)
        return {};
    return QDate(std::atoi(text), std::atoi(text + 5), std::atoi(text + 8));
}

void Build(TBenchDb& db)
{
    db.Connection.OpenSQLite(db.Dir.filePath(QStringLiteral("magazyn.db")));
    db.Products = std::make_unique<TProductRepository>(db.Connection);
    db.Products->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    BenchExec(h, "BEGIN");
    // The first row of the table; the later inserts and the price benchmarks refer to the company
    // as 1.
    BenchExec(h, "INSERT INTO firma (nazwa_skrocona, nazwa, nip) VALUES ('Firma', 'Firma', '5260250274')");
    // A fixed seed makes the rows the same on every run. Adding or moving a call to random()
    // changes all the values drawn after it, and with them the figures to compare.
    std::mt19937 random(2026);
    sqlite3_stmt* product = Prepare(h, "INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat, "
                                       "cena_netto, cena_brutto, cena_zakupu, grupa) VALUES (1, 1, ?, ?, 'szt.', '23', ?, ?, ?, ?)");
    for (int i = 1; i <= kProducts; ++i) {
        TProduct p;
        p.InitNew(1, pkGoods);
        // The insert names no id, so this relies on an empty table numbering its rows from 1 in
        // insertion order. ProductIds, the document lines and the price rules all use these
        // numbers.
        p.Id = i;
        p.Code = QStringLiteral("TOW%1").arg(i, 4, 10, QChar(u'0'));
        p.Name = QStringLiteral("Towar %1").arg(i);
        // Gives grupa 0 to grupa 49 with 20 products each; the group rules further down match on
        // these names.
        p.Group = QStringLiteral("grupa %1").arg(i % 50);
        p.NetPrice = Money::FromRaw(qint64(10000 + random() % 1000000));
        // Has to follow the net price and precede the binding of GrossPrice below.
        p.RecalcPrices();
        const QByteArray code = p.Code.toUtf8(), name = p.Name.toUtf8(), group = p.Group.toUtf8();
        sqlite3_bind_text(product, 1, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(product, 2, name.constData(), -1, SQLITE_TRANSIENT);
        BindMoney(product, 3, p.NetPrice);
        BindMoney(product, 4, p.GrossPrice);
        BindMoney(product, 5, Money::FromInt(2));
        sqlite3_bind_text(product, 6, group.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(product);
        // A statement that has been stepped takes new bindings only after a reset. The reset keeps
        // the old bindings, so a column that is not bound again would repeat the previous row's
        // value.
        sqlite3_reset(product);
        db.ProductIds << i;
        db.Catalogue.push_back(p);
    }
    sqlite3_finalize(product);
    sqlite3_stmt* document = Prepare(h, "INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data) "
                                        "VALUES (1, ?, 2025, ?, ?)");
    sqlite3_stmt* line = Prepare(h, "INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc, cena) "
                                    "VALUES (?, ?, ?, ?, ?)");
    for (int d = 1; d <= kDocuments; ++d) {
        const bool receipt = d % 5 < 2; // two receipts to three issues, issues smaller
        // Spreads the documents over the year in order, five or six a day: document 1 falls on day
        // 0, and document 2000 on 1999 * 365 / 2000 = 364, which is 31 December.
        const QByteArray date = QDate(2025, 1, 1).addDays((d - 1) * 365 / kDocuments)
                                    .toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
        sqlite3_bind_int(document, 1, receipt ? 1 : 2);
        sqlite3_bind_int(document, 2, d);
        sqlite3_bind_text(document, 3, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(document);
        sqlite3_reset(document);
        // Must be read before the lines go in, because each line's insert replaces the last row
        // id.
        const sqlite3_int64 documentId = sqlite3_last_insert_rowid(h);
        for (int l = 1; l <= kLinesPerDocument; ++l) {
            sqlite3_bind_int64(line, 1, documentId);
            sqlite3_bind_int(line, 2, l);
            sqlite3_bind_int(line, 3, 1 + int(random() % kProducts));
            // Receipts bring 10 to 99 units a line and issues take 5 to 54. Over five documents
            // that averages 109 units in against 88.5 out per line position, so stock tends to
            // grow, though a single product can still run short.
            const Money quantity = Money::FromInt(receipt ? 10 + random() % 90 : 5 + random() % 50);
            // Issues are stored as negative quantities with price zero; the rebuild finds their
            // cost. ResetIssuePrices recognizes them by the sign.
            BindMoney(line, 4, receipt ? quantity : -quantity);
            BindMoney(line, 5, receipt ? Money::FromRaw(qint64(10000 + random() % 50000)) : Money());
            sqlite3_step(line);
            sqlite3_reset(line);
        }
    }
    sqlite3_finalize(document);
    sqlite3_finalize(line);

    // Price lists: 20 lists of 900 product rules and 100 group rules each;
    // contractors 1 to 200 spread over them.
    sqlite3_stmt* list = Prepare(h, "INSERT INTO cennik (id_firma, nazwa) VALUES (1, ?)");
    sqlite3_stmt* rule = Prepare(h, "INSERT INTO cennik_pozycja (id_cennik, id_towar, grupa, cena_netto, rabat) VALUES (?, ?, ?, ?, ?)");
    for (int l = 1; l <= kPriceLists; ++l) {
        const QByteArray name = QStringLiteral("Cennik %1").arg(l).toUtf8();
        sqlite3_bind_text(list, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(list);
        sqlite3_reset(list);
        for (int r = 0; r < 1000; ++r) {
            sqlite3_bind_int(rule, 1, l);
            if (r < 900) {
                // 7 and 1000 share no factor, so the 900 values of r hit 900 different products
                // within a list. In list 6, r = 0 gives product 7 and r = 142 gives (994 + 6) %
                // 1000 + 1 = 1.
                sqlite3_bind_int(rule, 2, 1 + (r * 7 + l) % kProducts);
                // The unused columns are set to NULL explicitly, as the statement would otherwise
                // keep the values of an earlier rule. A rule has either a product and a price or a
                // group and a discount.
                sqlite3_bind_null(rule, 3);
                BindMoney(rule, 4, Money::FromRaw(qint64(10000 + random() % 100000)));
                sqlite3_bind_null(rule, 5);
            } else {
                const QByteArray group = QStringLiteral("grupa %1").arg(r - 900).toUtf8();
                sqlite3_bind_null(rule, 2);
                sqlite3_bind_text(rule, 3, group.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_null(rule, 4);
                // Discounts run from 5 to 24: r = 900 gives 5 and r = 919 gives 24.
                sqlite3_bind_int(rule, 5, 5 + r % 20);
            }
            sqlite3_step(rule);
            sqlite3_reset(rule);
        }
    }
    sqlite3_finalize(list);
    sqlite3_finalize(rule);
    // Ten contractors to a list: 19 gets list 20, and 20 wraps round to list 1.
    for (int c = 1; c <= 200; ++c)
        BenchExec(h, QStringLiteral("INSERT INTO cennik_kontrahent (id_firma, id_kontrahent, id_cennik) VALUES (1, %1, %2)")
                    .arg(c)
                    .arg(1 + c % kPriceLists)
                    .toUtf8()
                    .constData());
    BenchExec(h, "COMMIT");
}

TBenchDb& Database()
{
    return BenchFixture<TBenchDb>(Build);
}

// Puts the issue lines back to the state Build left them in. The raw rebuild writes only prices
// that differ from the stored ones, so without this a second pass would find its own results and
// skip those updates.
void ResetIssuePrices(TBenchDb& db) { BenchExec(db.Connection.SQLiteHandle(), "UPDATE magazyn_pozycja SET cena = 0 WHERE ilosc < 0"); }

void BM_FifoRebuildYear(benchmark::State& state)
{
    TBenchDb& db = Database();
    for (auto _ : state) {
        // The reset is preparation, so its time is kept out of the figure.
        state.PauseTiming();
        ResetIssuePrices(db);
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.Products->RebuildFifo(db.ProductIds));
    }
}

// The same reads, the same valuation and the same writes through the C API.
void BM_RawSqliteFifoRebuildYear(benchmark::State& state)
{
    TBenchDb& db = Database();
    sqlite3* h = db.Connection.SQLiteHandle();
    for (auto _ : state) {
        state.PauseTiming();
        ResetIssuePrices(db);
        state.ResumeTiming();
        // Takes the write lock at the start instead of at the first write. All the products are
        // rebuilt in this one transaction.
        BenchExec(h, "BEGIN IMMEDIATE");
        // An aggregate without GROUP BY returns one row even from an empty table. The value is
        // then NULL and reads as 0, so no line with a positive id counts as an opening one.
        sqlite3_stmt* boundary = Prepare(h, "SELECT MIN(granica_pozycji) AS granica FROM magazyn_fifo");
        // The left join keeps a product that has no opening price; its third column is then NULL.
        sqlite3_stmt* head = Prepare(h, "SELECT t.cena_zakupu, t.partie, o.cena AS cena_otwarcia FROM towar t "
                                        "LEFT JOIN magazyn_fifo_otwarcie o ON o.id_towar = t.id WHERE t.id = ?");
        sqlite3_stmt* moves = Prepare(h, "SELECT p.id, p.id_magazyn_dokument, d.rodzaj, d.data, p.kolejnosc, p.rola, "
                                         "p.id_magazyn, p.ilosc, p.cena, p.partia, p.data_waznosci, p.id_partia FROM "
                                         "magazyn_pozycja p JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument "
                                         "WHERE p.id_towar = ?");
        sqlite3_stmt* price = Prepare(h, "UPDATE magazyn_pozycja SET cena = ? WHERE id = ?");
        sqlite3_stmt* delSlices = Prepare(h, "DELETE FROM magazyn_partia WHERE id_towar = ?");
        sqlite3_stmt* delUses = Prepare(h, "DELETE FROM magazyn_rozchod_partii WHERE id_towar = ?");
        sqlite3_stmt* slice = Prepare(h, "INSERT INTO magazyn_partia (id_towar, id_magazyn, id_pozycja_przychodu, "
                                         "id_dokument, data, partia, data_waznosci, cena, ilosc, kolejnosc) VALUES "
                                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* use = Prepare(h, "INSERT INTO magazyn_rozchod_partii (id_towar, id_pozycja, id_pozycja_przychodu, "
                                       "id_magazyn, partia, data_waznosci, ilosc, cena, brak) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int productId : db.ProductIds) {
            // Run again for each product although the answer stays the same within the pass, as
            // one of the reads being measured.
            sqlite3_step(boundary);
            const int limit = sqlite3_column_int(boundary, 0);
            sqlite3_reset(boundary);
            sqlite3_bind_int(head, 1, productId);
            sqlite3_step(head);
            const Money shortage = ColumnMoney(head, 0);
            const bool batchOrder = sqlite3_column_int(head, 1) != 0;
            // Without an opening price of its own, the product's purchase price serves for the
            // opening stock as well as for shortages.
            const Money opening = sqlite3_column_type(head, 2) == SQLITE_NULL ? shortage : ColumnMoney(head, 2);
            sqlite3_reset(head);
            std::vector<TFifoMove> list;
            std::map<int, Money> stored;
            // The query has no ORDER BY, so the moves reach TStockFifo::Run in whatever order
            // SQLite returns them, with their date, position and ids to sort by.
            sqlite3_bind_int(moves, 1, productId);
            while (sqlite3_step(moves) == SQLITE_ROW) {
                TFifoMove m;
                m.LineId = sqlite3_column_int(moves, 0);
                m.DocumentId = sqlite3_column_int(moves, 1);
                m.Kind = StockDocumentKindFromCode(sqlite3_column_int(moves, 2));
                m.Date = ColumnDate(moves, 3);
                m.Position = sqlite3_column_int(moves, 4);
                m.Role = StockLineRoleFromCode(sqlite3_column_int(moves, 5));
                m.WarehouseId = sqlite3_column_int(moves, 6);
                m.Quantity = ColumnMoney(moves, 7);
                m.Price = ColumnMoney(moves, 8);
                m.Batch = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(moves, 9)));
                m.Expiry = ColumnDate(moves, 10);
                m.RequestedLineId = sqlite3_column_int(moves, 11);
                m.Opening = m.LineId <= limit;
                // Remembers the price as read, so that after the valuation only changed lines are
                // written.
                stored[m.LineId] = m.Price;
                list.push_back(std::move(m));
            }
            sqlite3_reset(moves);
            const TFifoResult result = TStockFifo::Run(list, batchOrder, opening, shortage, QDate());
            for (const TFifoLineCost& cost : result.Costs) {
                if (stored[cost.LineId] == cost.Price)
                    continue;
                BindMoney(price, 1, cost.Price);
                sqlite3_bind_int(price, 2, cost.LineId);
                sqlite3_step(price);
                sqlite3_reset(price);
            }
            // The old slices and allocations of the product go before the new ones are inserted;
            // otherwise each pass would add another set to the tables.
            for (sqlite3_stmt* del : {delSlices, delUses}) {
                sqlite3_bind_int(del, 1, productId);
                sqlite3_step(del);
                sqlite3_reset(del);
            }
            for (const TFifoSlice& s : result.Slices) {
                const QByteArray date = s.SourceDate.toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
                sqlite3_bind_int(slice, 1, productId);
                sqlite3_bind_int(slice, 2, s.WarehouseId);
                sqlite3_bind_int(slice, 3, s.SourceLineId);
                sqlite3_bind_int(slice, 4, s.SourceDocumentId);
                if (s.SourceDate.isValid())
                    sqlite3_bind_text(slice, 5, date.constData(), -1, SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(slice, 5);
                // Build creates no batches or expiry dates, so both columns are written as NULL
                // here and in the allocations below.
                sqlite3_bind_null(slice, 6);
                sqlite3_bind_null(slice, 7);
                BindMoney(slice, 8, s.Price);
                BindMoney(slice, 9, s.Quantity);
                sqlite3_bind_int(slice, 10, s.Sequence);
                sqlite3_step(slice);
                sqlite3_reset(slice);
            }
            for (const TFifoAllocation& a : result.Allocations) {
                sqlite3_bind_int(use, 1, productId);
                sqlite3_bind_int(use, 2, a.LineId);
                sqlite3_bind_int(use, 3, a.SourceLineId);
                sqlite3_bind_int(use, 4, a.WarehouseId);
                sqlite3_bind_null(use, 5);
                sqlite3_bind_null(use, 6);
                BindMoney(use, 7, a.Quantity);
                BindMoney(use, 8, a.Price);
                sqlite3_bind_int(use, 9, a.Shortage ? 1 : 0);
                sqlite3_step(use);
                sqlite3_reset(use);
            }
        }
        // The eight statements are prepared and finalized once a pass and reused for all 1 000
        // products. Both steps are inside the measured time.
        for (sqlite3_stmt* s : {boundary, head, moves, price, delSlices, delUses, slice, use})
            sqlite3_finalize(s);
        BenchExec(h, "COMMIT");
    }
}

void BM_GetPriceLists(benchmark::State& state)
{
    TBenchDb& db = Database();
    TPriceListRepository lists(db.Products.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(lists.GetPriceLists(1, true));
}

// One list's (or the company's) rows as the repository reads them: lists, rules
// with their products, contractors.
void RawReadLists(sqlite3* h, const char* condition, int value, TPriceListArray& lists)
{
    const QByteArray head = QByteArray("SELECT c.id, c.id_firma, c.nazwa, c.opis, c.aktywny, c.utworzyl, c.data_utworzenia, "
                                       "c.zmienil, c.data_modyfikacji, c.wersja FROM cennik c WHERE ") + condition + " = ?";
    // The left join to towar keeps the group rules, which have no product; their code, name and
    // unit come back NULL.
    const QByteArray rules = QByteArray("SELECT p.id, p.id_cennik, p.id_towar, p.grupa, p.cena_netto, p.rabat, t.kod, t.nazwa, "
                                        "t.jednostka, t.cena_netto AS cena_katalogowa FROM cennik_pozycja p JOIN cennik c ON "
                                        "c.id = p.id_cennik LEFT JOIN towar t ON t.id = p.id_towar WHERE ")
        + condition + " = ? ORDER BY p.id";
    const QByteArray contractors = QByteArray("SELECT k.id_cennik, k.id_kontrahent FROM cennik_kontrahent k JOIN cennik c "
                                              "ON c.id = k.id_cennik WHERE ") + condition + " = ? ORDER BY k.id";
    const auto text = [](sqlite3_stmt* s, int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
    };
    // Maps a list's id to its position in lists. Positions stay valid when the array grows, where
    // pointers to its elements might not.
    std::map<int, size_t> index;
    sqlite3_stmt* s = Prepare(h, head.constData());
    sqlite3_bind_int(s, 1, value);
    while (sqlite3_step(s) == SQLITE_ROW) {
        TPriceList list;
        list.Id = sqlite3_column_int(s, 0);
        list.CompanyId = sqlite3_column_int(s, 1);
        list.Name = text(s, 2);
        list.Description = text(s, 3);
        list.Active = sqlite3_column_int(s, 4) == 1;
        list.CreatedBy = text(s, 5);
        list.ModifiedBy = text(s, 7);
        list.Version = sqlite3_column_int(s, 9);
        // Taken before the push, when the size is still the position the new list will get, and
        // before the list is moved from.
        index[list.Id] = lists.size();
        lists.push_back(std::move(list));
    }
    sqlite3_finalize(s);
    s = Prepare(h, rules.constData());
    sqlite3_bind_int(s, 1, value);
    while (sqlite3_step(s) == SQLITE_ROW) {
        TPriceListItem item;
        item.Id = sqlite3_column_int(s, 0);
        item.PriceListId = sqlite3_column_int(s, 1);
        item.ProductId = sqlite3_column_int(s, 2);
        item.Group = text(s, 3);
        // Keeps a missing price apart from a price of zero, since ColumnMoney returns zero for
        // both.
        item.HasPrice = sqlite3_column_type(s, 4) != SQLITE_NULL;
        item.NetPrice = ColumnMoney(s, 4);
        item.Discount = ColumnMoney(s, 5);
        item.Code = text(s, 6);
        item.Name = text(s, 7);
        item.UnitName = text(s, 8);
        item.CatalogPrice = ColumnMoney(s, 9);
        // An id missing from the map would be added with position 0 and land in the first list.
        // That does not arise, as the three queries share the same condition and every rule's list
        // was read above.
        lists[index[item.PriceListId]].Items.push_back(std::move(item));
    }
    sqlite3_finalize(s);
    s = Prepare(h, contractors.constData());
    sqlite3_bind_int(s, 1, value);
    while (sqlite3_step(s) == SQLITE_ROW)
        lists[index[sqlite3_column_int(s, 0)]].ContractorIds.push_back(sqlite3_column_int(s, 1));
    sqlite3_finalize(s);
}

void BM_RawSqliteGetPriceLists(benchmark::State& state)
{
    TBenchDb& db = Database();
    for (auto _ : state) {
        TPriceListArray lists;
        RawReadLists(db.Connection.SQLiteHandle(), "c.id_firma", 1, lists);
        benchmark::DoNotOptimize(lists);
    }
}

// One pass prices 1 000 products, so a pass of 50 ms means 50 microseconds a product.
void BM_PriceForThousandProducts(benchmark::State& state)
{
    TBenchDb& db = Database();
    TPriceListRepository lists(db.Products.get());
    for (auto _ : state)
        for (const TProduct& product : db.Catalogue)
            benchmark::DoNotOptimize(lists.PriceFor(1, kContractor, product));
}

void BM_RawSqlitePriceForThousandProducts(benchmark::State& state)
{
    TBenchDb& db = Database();
    sqlite3* h = db.Connection.SQLiteHandle();
    for (auto _ : state)
        for (const TProduct& product : db.Catalogue) {
            // The contractor's list is looked up and read in full for each product: 1 list row, 1
            // 000 rules and 10 contractors, or about a million rows a pass.
            sqlite3_stmt* s = Prepare(h, "SELECT id_cennik FROM cennik_kontrahent WHERE id_firma = ? AND id_kontrahent = ?");
            sqlite3_bind_int(s, 1, 1);
            sqlite3_bind_int(s, 2, kContractor);
            const int listId = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
            sqlite3_finalize(s);
            TPriceListArray lists;
            RawReadLists(h, "c.id", listId, lists);
            // The rule lookup of the price itself is the model's, as in the repository.
            const TPriceList& list = lists.front();
            // A rule for the product itself wins over one for its group. List 6 has no rule for
            // product 307, as only r = 900 would give it, so that product falls back to grupa 7,
            // whose rule r = 907 holds a discount of 12.
            int i = IndexOfPriceListItem(list.Items, product.Id);
            if (i < 0)
                i = IndexOfPriceListGroup(list.Items, product.Group);
            benchmark::DoNotOptimize(i);
        }
}

// The rebuilds run a fixed five passes; for the price benchmarks below, the library chooses the
// number itself.
BENCHMARK(BM_RawSqliteFifoRebuildYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FifoRebuildYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawSqliteGetPriceLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPriceLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqlitePriceForThousandProducts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceForThousandProducts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
