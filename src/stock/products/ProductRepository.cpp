/*
 * Values stock by FIFO from the lines of stock documents. The read side sums quantities up to a
 * day, runs TStockFifo over the moves loaded for the products and returns copies of them with
 * stock, value and average price, writing nothing. The write side, RebuildFifo, works through a
 * queue of products in one transaction: RebuildOne stores the new line prices, remaining slices
 * and allocations of a product, then reprices the assembly and disassembly documents it touches.
 * Products whose receipt prices changed that way go back into the queue, so a change of cost
 * spreads until prices settle or the limit is reached.
 */
#include "stock/products/ProductRepository.h"

#include "stock/products/ProductMath.h"
#include "stock/products/ProductSchema.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <QSet>
#include <deque>
#include <map>

namespace vendaro {

namespace {

int FifoBoundary(TDbConnection& connection);
TFifoMove ReadFifoMove(const TDbQuery& q, int boundary);

// The columns ReadFifoMove reads, of lines `p` joined to their documents `d`.
const QString kFifoMoveColumns = QStringLiteral(
    "p.id, p.id_magazyn_dokument, d.rodzaj, d.data, p.kolejnosc, p.rola, p.id_magazyn, p.ilosc, p.cena, p.partia, "
    "p.data_waznosci, p.id_partia");

// What one valuation run needs for a single product: its moves, whether batches are tracked, and
// the prices for opening stock and for shortages.
struct TFifoInput {
    std::vector<TFifoMove> Moves;
    bool BatchOrder = false;
    Money OpeningPrice;
    Money ShortagePrice;
};

TFifoInput LoadFifoInput(TDbConnection& connection, int productId)
{
    TFifoInput input;
    const int boundary = FifoBoundary(connection);
    {
        TDbQuery q(connection, QStringLiteral("SELECT t.cena_zakupu, t.partie, o.cena AS cena_otwarcia FROM towar t "
                                              "LEFT JOIN magazyn_fifo_otwarcie o ON o.id_towar = t.id WHERE t.id = :id"));
        q.ParamByName(u"id").SetAsInteger(productId);
        q.Open();
        // An unknown product leaves the input as it was built, without moves.
        if (q.Eof())
            return input;
        input.ShortagePrice = q.FieldByName(u"cena_zakupu").AsMoney();
        input.BatchOrder = q.FieldByName(u"partie").AsInteger() != 0;
        const TDbField opening = q.FieldByName(u"cena_otwarcia");
        // Without an opening price of its own, the product's opening stock is valued at the
        // purchase price on its card, the same price that serves for shortages.
        input.OpeningPrice = opening.IsNull() ? input.ShortagePrice : opening.AsMoney();
    }
    TDbQuery q(connection,
               QStringLiteral("SELECT ") + kFifoMoveColumns
                   + QStringLiteral(" FROM magazyn_pozycja p JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument "
                                    "WHERE p.id_towar = :id"));
    q.ParamByName(u"id").SetAsInteger(productId);
    q.Open();
    // The query sets no order, so the moves arrive as the database yields them; each carries its
    // date, document and position.
    for (; !q.Eof(); q.Next())
        input.Moves.push_back(ReadFifoMove(q, boundary));
    return input;
}

int FifoBoundary(TDbConnection& connection)
{
    TDbQuery q(connection, QStringLiteral("SELECT MIN(granica_pozycji) AS granica FROM magazyn_fifo"));
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

TFifoMove ReadFifoMove(const TDbQuery& q, int boundary)
{
    // Fields are read by index, so the order here must match kFifoMoveColumns exactly. A query may
    // add columns only after them, as FifoResultsAt does with the product id at index 12.
    TFifoMove m;
    m.LineId = q.Field(0).AsInteger();
    m.DocumentId = q.Field(1).AsInteger();
    m.Kind = StockDocumentKindFromCode(q.Field(2).AsInteger());
    m.Date = q.Field(3).AsDate();
    m.Position = q.Field(4).AsInteger();
    m.Role = StockLineRoleFromCode(q.Field(5).AsInteger());
    m.WarehouseId = q.Field(6).AsInteger();
    m.Quantity = q.Field(7).AsMoney();
    m.Price = q.Field(8).AsMoney();
    m.Batch = q.Field(9).AsString();
    m.Expiry = q.Field(10).AsDate();
    m.RequestedLineId = q.Field(11).AsInteger();
    m.Opening = m.LineId <= boundary;
    return m;
}

void SetDateOrNull(TDbParam& param, const QDate& date)
{
    // An invalid date stands for "no date" and is stored as NULL.
    if (date.isValid())
        param.SetAsDate(date);
    else
        param.SetNull(ftDateTime);
}


} // namespace

TProductRepository::TProductRepository(TDbConnection& connection) : FConnection(connection)
{
    const QString provider = ConnectionProviderName(connection);
    // The provider is checked before anything else is set up, so an unsupported database stops
    // construction with a readable message.
    if (!IsSupportedProvider(provider))
        throw EProductError(
            Format(QStringLiteral("Towary i magazyn są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    FIsSqlServer = provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0;
    FCompanies = std::make_unique<TCompanyRepository>(connection);
}

TProductRepository::~TProductRepository() = default;

bool TProductRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
        || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

// A clock set in FClock takes precedence over the system one.
QDateTime TProductRepository::CurrentTime() const { return FClock ? FClock() : Clock::Now(); }

bool TProductRepository::SchemaExists() { return TableExists(FConnection, QStringLiteral("magazyn_pozycja")); }

TCompany TProductRepository::RequireCompany(int companyId)
{
    TCompany company;
    if (!FCompanies->FindById(companyId, company))
        throw EProductError(Format(QStringLiteral("Nie znaleziono firmy (id %d)."), companyId));
    return company;
}

void TProductRepository::CreateSchema()
{
    FCompanies->CreateSchema();
    RegisterProductMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kProductMigrationModule, error))
        throw EProductError(error);
}

TFifoResult TProductRepository::FifoOf(int productId, const QDate& dateLimit)
{
    // Reads the stored moves and values them in memory; the stored prices and slices stay as they
    // are.
    const TFifoInput input = LoadFifoInput(FConnection, productId);
    return TStockFifo::Run(input.Moves, input.BatchOrder, input.OpeningPrice, input.ShortagePrice, dateLimit);
}

QHash<int, TFifoResult> TProductRepository::FifoResultsAt(int companyId, const QDate& date,
                                                          const TProductArray& products)
{
    QHash<int, TFifoResult> results;
    if (products.empty())
        return results;
    // Openings and moves are each fetched for the whole company in one query and grouped by
    // product, so the number of queries does not grow with the number of products.
    const int boundary = FifoBoundary(FConnection);
    QHash<int, Money> openings;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT o.id_towar, o.cena FROM magazyn_fifo_otwarcie o JOIN towar t "
                                               "ON t.id = o.id_towar WHERE t.id_firma = :firma"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        q.Open();
        for (; !q.Eof(); q.Next())
            openings.insert(q.Field(0).AsInteger(), q.Field(1).AsMoney());
    }
    QHash<int, std::vector<TFifoMove>> moves;
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + kFifoMoveColumns
                                + QStringLiteral(", p.id_towar FROM magazyn_pozycja p JOIN magazyn_dokument d "
                                                 "ON d.id = p.id_magazyn_dokument WHERE d.id_firma = :firma "
                                                 "AND d.data < :do"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    // The bound is the start of the next day, exclusive, so documents bearing a time of day still
    // count: for 31 March everything before 1 April is taken. StockSumsAt uses the same bound,
    // which keeps quantities and values on the same set of documents.
    q.ParamByName(u"do").SetAsDate(date.addDays(1));
    q.Open();
    for (; !q.Eof(); q.Next())
        moves[q.Field(12).AsInteger()].push_back(ReadFifoMove(q, boundary));
    for (const TProduct& p : products) {
        const auto found = moves.constFind(p.Id);
        // A product without moves gets no entry; ApplyFifoValues reads a missing entry as a value
        // of zero.
        if (found == moves.cend())
            continue;
        // The same fallback as in LoadFifoInput: no opening row means the purchase price of the
        // product passed in. That price must still be the one on the card, not an average set by
        // ApplyFifoValues.
        const Money opening = openings.value(p.Id, p.PurchasePrice);
        results.insert(p.Id, TStockFifo::Run(*found, p.TrackBatches, opening, p.PurchasePrice, date));
    }
    return results;
}

QHash<QPair<int, int>, Money> TProductRepository::StockSumsAt(int companyId, const QDate& date)
{
    // Quantities are signed, receipts positive and issues negative, so the plain sum is the
    // balance. Lines without a warehouse are gathered under warehouse 0.
    TDbQuery q(FConnection, QStringLiteral("SELECT p.id_towar, COALESCE(p.id_magazyn, 0), SUM(p.ilosc) FROM magazyn_pozycja p "
                                           "JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument "
                                           "WHERE d.id_firma = :firma AND d.data < :do "
                                           "GROUP BY p.id_towar, COALESCE(p.id_magazyn, 0)"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"do").SetAsDate(date.addDays(1));
    q.Open();
    QHash<QPair<int, int>, Money> sums;
    for (; !q.Eof(); q.Next())
        sums.insert({q.Field(0).AsInteger(), q.Field(1).AsInteger()}, q.Field(2).IsNull() ? Money() : q.Field(2).AsMoney());
    return sums;
}

TProductArray TProductRepository::StockedGoods(const TProductArray& goods, const QHash<QPair<int, int>, Money>& sums,
                                               int warehouseId)
{
    QHash<int, Money> quantities;
    QSet<int> present;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        if (warehouseId < 0 || it.key().second == warehouseId) {
            quantities[it.key().first] += it.value();
            present.insert(it.key().first);
        }
    TProductArray kept;
    for (const TProduct& p : goods) {
        // Products whose balance is exactly zero are left out; a negative balance is kept, so that
        // shortages stay visible.
        if (!present.contains(p.Id) || quantities.value(p.Id) == Money())
            continue;
        TProduct k = p;
        // Both figures are replaced by the balance at the chosen day, so Available takes no
        // account of anything but the documents.
        k.Stock = quantities.value(p.Id);
        k.Available = k.Stock;
        kept.push_back(std::move(k));
    }
    return kept;
}

namespace {

// Values the kept products from their FIFO results in one warehouse.
void ApplyFifoValues(TProductArray& products, const QHash<int, TFifoResult>& results, int warehouseId)
{
    for (TProduct& p : products) {
        const auto found = results.constFind(p.Id);
        p.FifoValue = found == results.cend() ? Money() : found->Value(warehouseId);
        p.HasFifoValue = true;
        // The purchase price becomes the average FIFO cost: a value of 100.00 for a stock of 3
        // gives 33.3333. With a zero or negative stock there is no meaningful average, and the
        // price already on the product stays.
        if (p.Stock > Money())
            p.PurchasePrice = DivideRounded(p.FifoValue, p.Stock);
    }
}

} // namespace

TProductArray TProductRepository::GetStockAt(int companyId, const QDate& date, int warehouseId)
{
    const TProductArray goods = GetProducts(companyId, TProductFilter::Make({pkGoods}, true));
    TProductArray kept = StockedGoods(goods, StockSumsAt(companyId, date), warehouseId);
    // The order matters: StockedGoods has to set Stock before it is used as the divisor, and
    // FifoResultsAt has finished with the original purchase prices before ApplyFifoValues
    // overwrites them.
    ApplyFifoValues(kept, FifoResultsAt(companyId, date, kept), warehouseId);
    return kept;
}

TWarehouseStockArray TProductRepository::GetWarehouseStockAt(int companyId, const QDate& date)
{
    const TWarehouseArray warehouses = GetWarehouses(companyId, true);
    // Id 0 comes first and collects the stock of lines that name no warehouse.
    std::vector<int> ids{0};
    for (const TWarehouse& w : warehouses)
        ids.push_back(w.Id);
    const TProductArray goods = GetProducts(companyId, TProductFilter::Make({pkGoods}, true));
    const QHash<QPair<int, int>, Money> sums = StockSumsAt(companyId, date);
    // One valuation per product serves every warehouse.
    const QHash<int, TFifoResult> results = FifoResultsAt(companyId, date, StockedGoods(goods, sums, -1));
    TWarehouseStockArray stock;
    for (int id : ids) {
        // Each warehouse starts again from the untouched goods, because ApplyFifoValues replaces
        // the purchase price in its copies with an average that holds for one warehouse only.
        TProductArray kept = StockedGoods(goods, sums, id);
        ApplyFifoValues(kept, results, id);
        const QString name = WarehouseNameOf(warehouses, id);
        for (TProduct& p : kept)
            stock.push_back({std::move(p), id, name});
    }
    return stock;
}

TStockMovementArray TProductRepository::GetMovements(int productId)
{
    // The warehouses depend on the product's company, so the product is looked up first; if it is
    // not found, the list stays empty.
    const TWarehouseArray warehouses = [&] {
        TProduct product;
        return FindProduct(productId, product) ? GetWarehouses(product.CompanyId, true) : TWarehouseArray();
    }();
    TDbQuery q(FConnection, QStringLiteral("SELECT d.id, d.rodzaj, d.rok, d.numer_kolejny, d.data, p.ilosc, p.cena, "
                                           "d.numer_zrodla, d.opis, COALESCE(p.id_magazyn, 0) FROM magazyn_pozycja p "
                                           "JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument "
                                           "WHERE p.id_towar = :id ORDER BY d.data, d.id, p.kolejnosc, p.id"));
    q.ParamByName(u"id").SetAsInteger(productId);
    q.Open();
    TStockMovementArray result;
    Money balance;
    for (; !q.Eof(); q.Next()) {
        TStockMovement m;
        // This header is never stored; it is filled just far enough for Number() to build the
        // document number from kind, year and sequence.
        TStockDocument header;
        header.Kind = StockDocumentKindFromCode(q.Field(1).AsInteger());
        header.Year = q.Field(2).AsInteger();
        header.Sequence = q.Field(3).AsInteger();
        m.DocumentId = q.Field(0).AsInteger();
        m.Kind = header.Kind;
        m.Number = header.Number();
        m.Date = q.Field(4).AsDate();
        m.Quantity = q.Field(5).AsMoney();
        m.Price = q.Field(6).IsNull() ? Money() : q.Field(6).AsMoney();
        // The running balance relies on the query's order by date, document and position, and
        // spans all warehouses: moves of +10, -4 and +2 show 10, 6 and 8.
        balance += m.Quantity;
        m.Balance = balance;
        m.SourceNumber = q.Field(7).AsString();
        m.Description = q.Field(8).AsString();
        m.WarehouseId = q.Field(9).AsInteger();
        m.WarehouseName = WarehouseNameOf(warehouses, m.WarehouseId);
        result.push_back(std::move(m));
    }
    return result;
}

void TProductRepository::RebuildFifo(int productId) { RebuildFifo(QList<int>{productId}); }

int TProductRepository::RebuildFifo(const QList<int>& productIds)
{
    int rebuilt = 0;
    // The whole cascade runs in one transaction, so the prices and slices of products that feed
    // each other change together.
    RunInTransaction(FConnection, [&] {
        std::deque<int> queue;
        const auto enqueue = [&queue](int id) {
            // Id 0 means no product. A product already waiting is not added twice, since its one
            // run will read the newest prices anyway.
            if (id != 0 && std::find(queue.begin(), queue.end(), id) == queue.end())
                queue.push_back(id);
        };
        for (int id : productIds)
            enqueue(id);
        // The limit counts runs, not distinct products: a product that comes back because its
        // receipts were repriced is counted again.
        while (!queue.empty() && rebuilt < kFifoCascadeLimit) {
            const int id = queue.front();
            // The product leaves the queue before it is rebuilt, so that its own rebuild can put
            // it back.
            queue.pop_front();
            ++rebuilt;
            for (int next : RebuildOne(id))
                enqueue(next);
        }
        if (!queue.empty()) {
            // Sets that feed each other through assembly documents could go on
            // for ever; the ones left keep their former valuation.
            QStringList ids;
            for (int id : queue)
                ids << QString::number(id);
            LogWarningFmt(QStringLiteral("Wycena FIFO: przerwano przeliczanie po %d towarach; bez przeliczenia zostały "
                                         "towary o id: %s."),
                          rebuilt, ids.join(QStringLiteral(", ")));
        }
    });
    return rebuilt;
}

std::vector<int> TProductRepository::RebuildOne(int productId)
{
    TFifoInput input = LoadFifoInput(FConnection, productId);
    // A requested receipt line that no longer brings stock is forgotten.
    QSet<int> receipts;
    // Only lines with a positive quantity bring stock, so only these may be named as the requested
    // source of an issue.
    for (const TFifoMove& m : input.Moves)
        if (m.Quantity > Money())
            receipts.insert(m.LineId);
    for (TFifoMove& m : input.Moves)
        if (m.RequestedLineId != 0 && !receipts.contains(m.RequestedLineId)) {
            TDbQuery clear(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET id_partia = NULL WHERE id = :id"));
            clear.ParamByName(u"id").SetAsInteger(m.LineId);
            clear.ExecSQL();
            // The move in memory is cleared together with the row, so the run below works from
            // what the table now holds.
            m.RequestedLineId = 0;
        }
    const TFifoResult result =
        TStockFifo::Run(input.Moves, input.BatchOrder, input.OpeningPrice, input.ShortagePrice, QDate());

    std::vector<int> assemblies;
    std::vector<int> disassemblies;
    const auto remember = [](std::vector<int>& list, int id) {
        if (std::find(list.begin(), list.end(), id) == list.end())
            list.push_back(id);
    };
    // The first cost of each line, as CostOf gives it, without a search per line.
    QHash<int, Money> costs;
    costs.reserve(qsizetype(result.Costs.size()));
    // A line can have several costs, and QHash::insert replaces an earlier value, so walking
    // backwards leaves the first one: for costs 5.00 then 6.00 of one line, 6.00 goes in and 5.00
    // replaces it.
    for (auto it = result.Costs.rbegin(); it != result.Costs.rend(); ++it)
        costs.insert(it->LineId, it->Price);
    TDbQuery price(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET cena = :cena WHERE id = :id"));
    for (const TFifoMove& m : input.Moves) {
        // A disassembly that consumed this product is noted before the price check, so its parts
        // are revalued even if the cost of the set did not change. An assembly is noted further
        // down, only once a component's price has been written.
        if (m.Kind == sdkDisassembly && m.Role == slrItem)
            remember(disassemblies, m.DocumentId);
        const auto found = costs.constFind(m.LineId);
        // A line for which the run gave no cost keeps its price.
        if (found == costs.cend() || *found == m.Price)
            continue; // only changed prices are written
        const Money cost = *found;
        price.ParamByName(u"cena").SetAsBCD(cost);
        price.ParamByName(u"id").SetAsInteger(m.LineId);
        price.ExecSQL();
        if (m.Kind == sdkAssembly && m.Role == slrComponent)
            remember(assemblies, m.DocumentId);
    }

    // Slices and allocations are derived data, so the product's old rows are removed in full and
    // written afresh from this run. Inserting without the deletion would count the same stock
    // twice.
    for (const char16_t* table : {u"DELETE FROM magazyn_partia WHERE id_towar = :id",
                                  u"DELETE FROM magazyn_rozchod_partii WHERE id_towar = :id"}) {
        TDbQuery del(FConnection, QString::fromUtf16(table));
        del.ParamByName(u"id").SetAsInteger(productId);
        del.ExecSQL();
    }

    TDbQuery slice(FConnection,
                   QStringLiteral("INSERT INTO magazyn_partia (id_towar, id_magazyn, id_pozycja_przychodu, id_dokument, "
                                  "data, partia, data_waznosci, cena, ilosc, kolejnosc) VALUES (:id_towar, :id_magazyn, "
                                  ":id_pozycja_przychodu, :id_dokument, :data, :partia, :data_waznosci, :cena, :ilosc, "
                                  ":kolejnosc)"));
    for (const TFifoSlice& s : result.Slices) {
        slice.ParamByName(u"id_towar").SetAsInteger(productId);
        slice.ParamByName(u"id_magazyn").SetAsInteger(s.WarehouseId);
        slice.ParamByName(u"id_pozycja_przychodu").SetAsInteger(s.SourceLineId);
        slice.ParamByName(u"id_dokument").SetAsInteger(s.SourceDocumentId);
        SetDateOrNull(slice.ParamByName(u"data"), s.SourceDate);
        // A missing batch is stored as NULL rather than as an empty text, here and in the
        // allocations below.
        if (s.Batch.isEmpty())
            slice.ParamByName(u"partia").SetNull(ftWideString);
        else
            slice.ParamByName(u"partia").SetAsString(s.Batch);
        SetDateOrNull(slice.ParamByName(u"data_waznosci"), s.Expiry);
        slice.ParamByName(u"cena").SetAsBCD(s.Price);
        slice.ParamByName(u"ilosc").SetAsBCD(s.Quantity);
        slice.ParamByName(u"kolejnosc").SetAsInteger(s.Sequence);
        slice.ExecSQL();
    }

    TDbQuery use(FConnection,
                 QStringLiteral("INSERT INTO magazyn_rozchod_partii (id_towar, id_pozycja, id_pozycja_przychodu, "
                                "id_magazyn, partia, data_waznosci, ilosc, cena, brak) VALUES (:id_towar, :id_pozycja, "
                                ":id_pozycja_przychodu, :id_magazyn, :partia, :data_waznosci, :ilosc, :cena, :brak)"));
    // Each row ties an issue line to the receipt line it drew from, with the quantity and price
    // taken; brak is 1 where the run marked a shortage.
    for (const TFifoAllocation& a : result.Allocations) {
        use.ParamByName(u"id_towar").SetAsInteger(productId);
        use.ParamByName(u"id_pozycja").SetAsInteger(a.LineId);
        use.ParamByName(u"id_pozycja_przychodu").SetAsInteger(a.SourceLineId);
        use.ParamByName(u"id_magazyn").SetAsInteger(a.WarehouseId);
        if (a.Batch.isEmpty())
            use.ParamByName(u"partia").SetNull(ftWideString);
        else
            use.ParamByName(u"partia").SetAsString(a.Batch);
        SetDateOrNull(use.ParamByName(u"data_waznosci"), a.Expiry);
        use.ParamByName(u"ilosc").SetAsBCD(a.Quantity);
        use.ParamByName(u"cena").SetAsBCD(a.Price);
        use.ParamByName(u"brak").SetAsSmallInt(a.Shortage ? 1 : 0);
        use.ExecSQL();
    }

    // The documents are revalued only now because both methods read component and set prices back
    // from magazyn_pozycja, where the loop above has just written them. The ids they return are
    // the products whose receipts got a new price and need a run of their own.
    std::vector<int> next;
    for (int documentId : assemblies)
        if (const int setId = RevalueAssembly(documentId))
            remember(next, setId);
    for (int documentId : disassemblies)
        for (int id : RevalueDisassembly(documentId))
            remember(next, id);
    return next;
}

int TProductRepository::RevalueAssembly(int documentId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id, id_towar, ilosc, cena, rola FROM magazyn_pozycja "
                                           "WHERE id_magazyn_dokument = :id ORDER BY kolejnosc, id"));
    q.ParamByName(u"id").SetAsInteger(documentId);
    q.Open();
    // The set costs what its components cost. Components leave stock, so their quantities are
    // negative and are turned round here: -2 at 3.00 and -1 at 4.50 make 10.50, and a receipt of 2
    // sets is then priced at 5.25.
    Money components;
    int setLine = 0, setProduct = 0;
    Money setQuantity, setPrice;
    for (; !q.Eof(); q.Next()) {
        const Money quantity = q.Field(2).AsMoney();
        const Money linePrice = q.Field(3).AsMoney();
        const TStockLineRole role = StockLineRoleFromCode(q.Field(4).AsInteger());
        if (role == slrComponent && quantity < Money())
            components += MultiplyRounded(-quantity, linePrice, 4);
        // Only the first receipt line of the set is priced; its positive quantity also makes it a
        // valid divisor below.
        if (role == slrItem && quantity > Money() && setLine == 0) {
            setLine = q.Field(0).AsInteger();
            setProduct = q.Field(1).AsInteger();
            setQuantity = quantity;
            setPrice = linePrice;
        }
    }
    if (setLine == 0)
        return 0;
    const Money newPrice = DivideRounded(components, setQuantity);
    // Returning 0 for an unchanged price is what lets the cascade end: the caller queues nothing
    // for this document.
    if (newPrice == setPrice)
        return 0;
    TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET cena = :cena WHERE id = :id"));
    u.ParamByName(u"cena").SetAsBCD(newPrice);
    u.ParamByName(u"id").SetAsInteger(setLine);
    u.ExecSQL();
    // Called after the line is updated, so the new price is already in the table.
    UpdateLastPurchasePrice(setProduct);
    return setProduct;
}

std::vector<int> TProductRepository::RevalueDisassembly(int documentId)
{
    // A part received from the disassembly, with its current line price and the purchase price on
    // its card, the two being candidates for weighing it.
    struct TPart {
        int LineId, ProductId;
        Money Quantity, Price, PurchasePrice;
    };
    TDbQuery q(FConnection, QStringLiteral("SELECT p.id, p.id_towar, p.ilosc, p.cena, p.rola, t.cena_zakupu FROM "
                                           "magazyn_pozycja p JOIN towar t ON t.id = p.id_towar "
                                           "WHERE p.id_magazyn_dokument = :id ORDER BY p.kolejnosc, p.id"));
    q.ParamByName(u"id").SetAsInteger(documentId);
    q.Open();
    Money setValue;
    bool hasItem = false;
    std::vector<TPart> parts;
    for (; !q.Eof(); q.Next()) {
        const Money quantity = q.Field(2).AsMoney();
        const Money linePrice = q.Field(3).AsMoney();
        const TStockLineRole role = StockLineRoleFromCode(q.Field(4).AsInteger());
        // The direction is the reverse of an assembly: the set leaves with a negative quantity and
        // the components come in with positive ones. Lines with any other sign take no part.
        if (role == slrItem && quantity < Money()) {
            hasItem = true;
            setValue += MultiplyRounded(-quantity, linePrice, 4);
        } else if (role == slrComponent && quantity > Money()) {
            parts.push_back({q.Field(0).AsInteger(), q.Field(1).AsInteger(), quantity, linePrice,
                             q.Field(5).IsNull() ? Money() : q.Field(5).AsMoney()});
        }
    }
    std::vector<int> result;
    // Without a set to take value from, or parts to give it to, the prices stay as they are.
    if (!hasItem || parts.empty())
        return result;
    std::vector<Money> weights;
    Money total;
    // Weights are tried in turn until their total is positive: value at the line's price, value at
    // the card's purchase price, then bare quantity. Two parts with no prices and quantities 3 and
    // 1 thus share a set value of 100.00 as 75.00 and 25.00.
    for (int rule = 0; rule < 3 && total <= Money(); ++rule) {
        weights.clear();
        total = Money();
        for (const TPart& p : parts) {
            const Money w = rule == 0 ? MultiplyRounded(p.Quantity, p.Price, 4)
                          : rule == 1 ? MultiplyRounded(p.Quantity, p.PurchasePrice, 4)
                                      : p.Quantity;
            weights.push_back(w);
            total += w;
        }
    }
    if (total <= Money())
        return result;
    TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET cena = :cena WHERE id = :id"));
    for (size_t i = 0; i < parts.size(); ++i) {
        // set value x weight / total, to four places with ties to even; all of them not negative.
        const __int128 product = __int128(setValue.Raw()) * weights[i].Raw();
        // The product of two raw amounts can exceed 64 bits, hence the wider type. For a set value
        // of 10.0000 and weight 1 of 3 this is 100000 x 10000 / 30000 = 33333 with rest 10000;
        // twice the rest is below the total, so the part gets 3.3333.
        __int128 value = product / total.Raw();
        const __int128 rest = product % total.Raw();
        if (rest * 2 > total.Raw() || (rest * 2 == total.Raw() && value % 2 != 0))
            ++value;
        const Money partValue = Money::FromRaw(std::int64_t(value));
        // The share belongs to the whole line, so it is divided by the quantity to give a unit
        // price: 75.00 over 3 pieces is 25.00.
        const Money newPrice = DivideRounded(partValue, parts[i].Quantity);
        // An unchanged part is neither written nor returned, so the cascade does not go on through
        // it.
        if (newPrice == parts[i].Price)
            continue;
        u.ParamByName(u"cena").SetAsBCD(newPrice);
        u.ParamByName(u"id").SetAsInteger(parts[i].LineId);
        u.ExecSQL();
        // One product may stand on several part lines but is returned once.
        if (std::find(result.begin(), result.end(), parts[i].ProductId) == result.end())
            result.push_back(parts[i].ProductId);
    }
    return result;
}

} // namespace vendaro
