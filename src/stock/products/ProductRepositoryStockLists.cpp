// The stock document lists, the turnover movements and the batches of the
// product repository: what the lists and the batch windows read, and the
// batch choices written to the lines.
#include "stock/products/ProductRepository.h"
#include "stock/products/ProductRepositoryInternal.h"
#include "stock/products/StockOrder.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "stock/products/StockRowMaps.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

// ---- lists ------------------------------------------------------------------------------------

std::vector<TStockDocument> TProductRepository::GetDocuments(int companyId, int year, TStockDocumentKinds kinds)
{
    // Works in two passes: the headers are read first, then the lines of the same company and year
    // are added up onto them in memory. Year 0 leaves out the year condition, so documents of
    // every year are read.
    const QString condition = year != 0 ? QStringLiteral(" WHERE id_firma = :firma AND rok = :rok")
                                        : QStringLiteral(" WHERE id_firma = :firma");
    // Loaded once before the loop, so that the warehouse names of a row are looked up in memory
    // instead of by another query per document.
    const TWarehouseArray warehouses = GetWarehouses(companyId, true);
    std::vector<TStockDocument> documents;
    // Maps a document id to its position in the vector. Positions stay valid while the vector
    // grows, whereas pointers to its elements would not survive a reallocation.
    QHash<int, size_t> index;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT ") + stockmaps::Document().ColumnList()
                                    + QStringLiteral(" FROM magazyn_dokument") + condition
                                    + QStringLiteral(" ORDER BY data DESC, id DESC"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        if (year != 0)
            q.ParamByName(u"rok").SetAsInteger(year);
        q.Open();
        const auto reader = stockmaps::Document().Reader(q);
        for (; !q.Eof(); q.Next()) {
            TStockDocument d = reader.Read();
            // The kind filter works here and not in the SQL; an empty set lets every kind through.
            // A skipped document gets no entry in the index, which is what later drops its lines.
            if (!kinds.IsEmpty() && !kinds.Contains(d.Kind))
                continue;
            d.WarehouseName = WarehouseNameOf(warehouses, d.WarehouseId);
            d.TargetWarehouseName = d.TargetWarehouseId ? WarehouseNameOf(warehouses, d.TargetWarehouseId) : QString();
            // Has to come before push_back: the current size is the position the document is about
            // to take, and the id must be read before the document is moved from.
            index.insert(d.Id, documents.size());
            documents.push_back(std::move(d));
        }
    }
    if (documents.empty())
        return documents;
    // Selects by company and year only, so it also returns lines of documents that the kind filter
    // left out. Its condition must stay in step with the header query, or totals would miss lines.
    TDbQuery q(FConnection, QStringLiteral("SELECT p.id_magazyn_dokument, p.ilosc, p.cena, p.rola FROM magazyn_pozycja p "
                                           "JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument")
                                + (year != 0 ? QStringLiteral(" WHERE d.id_firma = :firma AND d.rok = :rok")
                                             : QStringLiteral(" WHERE d.id_firma = :firma")));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    if (year != 0)
        q.ParamByName(u"rok").SetAsInteger(year);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        // No entry means that the line's document was filtered out by kind above.
        const auto found = index.constFind(q.Field(0).AsInteger());
        if (found == index.cend())
            continue;
        // The reference is good for the whole pass because nothing is added to the vector any
        // more.
        TStockDocument& d = documents[*found];
        TStockLine line;
        line.Quantity = ReadAmountValue(q.Field(1));
        line.Price = ReadAmountValue(q.Field(2));
        // The two halves of a transfer are one item to the user.
        if (StockLineRoleFromCode(q.Field(3).AsInteger()) != slrTransferOut)
            ++d.LineCount;
        // The sign of the quantity picks the total. Outgoing value is subtracted so that it is
        // kept as a positive number: a line whose Value() is -30 raises OutcomeValue by 30. Both
        // halves of a transfer take part here, although only one of them was counted as an item.
        if (line.Quantity > Money())
            d.IncomeValue += line.Value();
        else
            d.OutcomeValue -= line.Value();
    }
    return documents;
}

QList<int> TProductRepository::GetDocumentYears(int companyId)
{
    // Newest year first; a company without documents gets an empty list.
    TDbQuery q(FConnection, QStringLiteral("SELECT DISTINCT rok FROM magazyn_dokument WHERE id_firma = :firma "
                                           "ORDER BY rok DESC"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.Open();
    QList<int> years;
    for (; !q.Eof(); q.Next())
        years << q.Field(0).AsInteger();
    return years;
}

bool TProductRepository::FindSourceDocument(int companyId, TStockSource source, int sourceId, TStockDocument& document)
{
    // Cleared before the search, so when no row matches the caller is left with an empty document
    // and not with what it passed in.
    document = TStockDocument();
    TDbQuery q(FConnection, QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND zrodlo = :zrodlo "
                                           "AND id_zrodlo = :id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"zrodlo").SetAsInteger(StockSourceCode(source));
    q.ParamByName(u"id").SetAsInteger(sourceId);
    q.Open();
    return !q.Eof() && FindDocument(q.Field(0).AsInteger(), document);
}

TStockTurnoverMovementArray TProductRepository::GetTurnoverMovements(int companyId, const QDate& dateTo, int warehouseId)
{
    // The two optional filters are appended to the text first and their parameters bound
    // afterwards under the same conditions. A new filter needs both halves, since a placeholder
    // and its value must appear together.
    QString sql = QStringLiteral("SELECT p.id_towar, d.id, d.rodzaj, d.data, p.ilosc, p.cena, COALESCE(p.id_magazyn, 0) "
                                 "FROM magazyn_pozycja p JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument "
                                 "WHERE d.id_firma = :firma");
    // The day given is included in full: for 31 March the bound value is 1 April and the
    // comparison is strict, so a document stored with a time of day on 31 March still counts. An
    // invalid date means no upper limit.
    if (dateTo.isValid())
        sql += QStringLiteral(" AND d.data < :do");
    // A negative id means no warehouse filter, while 0 is a real choice: it selects the lines
    // without a warehouse. COALESCE is needed for that, as NULL never equals 0 in SQL.
    if (warehouseId >= 0)
        sql += QStringLiteral(" AND COALESCE(p.id_magazyn, 0) = :magazyn");
    // Movements come out in the order of date, then document id, then line position, so a running
    // total over the result follows a fixed order within one day too.
    TDbQuery q(FConnection, sql + QStringLiteral(" ORDER BY d.data, d.id, p.kolejnosc"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    if (dateTo.isValid())
        q.ParamByName(u"do").SetAsDate(dateTo.addDays(1));
    if (warehouseId >= 0)
        q.ParamByName(u"magazyn").SetAsInteger(warehouseId);
    q.Open();
    TStockTurnoverMovementArray result;
    for (; !q.Eof(); q.Next())
        result.push_back(TStockTurnoverMovement::Make(q.Field(0).AsInteger(), q.Field(1).AsInteger(),
                                                      StockDocumentKindFromCode(q.Field(2).AsInteger()),
                                                      q.Field(3).AsDate(), ReadAmountValue(q.Field(4)),
                                                      ReadAmountValue(q.Field(5)), q.Field(6).AsInteger()));
    return result;
}


// ---- batches ----------------------------------------------------------------------------------

TStockBatchArray TProductRepository::GetBatches(int companyId, int productId, int warehouseId)
{
    // The fields are read below by their place in this column list, so a column inserted in the
    // middle shifts all later indexes. When the receipt line is found, the document and the date
    // come from it; otherwise the batch's own id_dokument and data are used.
    QString sql = QStringLiteral(
        "SELECT b.id_towar, t.kod, t.nazwa, t.jednostka, t.grupa, t.partie, b.id_magazyn, b.id_pozycja_przychodu, "
        "COALESCE(d.id, b.id_dokument), d.rodzaj, d.rok, d.numer_kolejny, CASE WHEN r.id IS NULL THEN b.data ELSE "
        "d.data END, b.partia, b.data_waznosci, b.ilosc, "
        "b.cena "
        "FROM magazyn_partia b JOIN towar t ON t.id = b.id_towar "
        // A slice moved by a transfer still comes from its receipt line: the
        // receipt's own document names it, not the transfer.
        "LEFT JOIN magazyn_pozycja r ON r.id = b.id_pozycja_przychodu "
        "LEFT JOIN magazyn_dokument d ON d.id = COALESCE(r.id_magazyn_dokument, b.id_dokument) "
        "WHERE t.id_firma = :firma");
    // Product 0 reads the batches of all products of the company. The warehouse filter that
    // follows treats negative numbers and 0 as GetTurnoverMovements does.
    if (productId != 0)
        sql += QStringLiteral(" AND b.id_towar = :towar");
    if (warehouseId >= 0)
        sql += QStringLiteral(" AND COALESCE(b.id_magazyn, 0) = :magazyn");
    // Within one product and warehouse the batches keep the sequence stored in kolejnosc.
    TDbQuery q(FConnection, sql + QStringLiteral(" ORDER BY t.nazwa, b.id_towar, b.id_magazyn, b.kolejnosc"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    if (productId != 0)
        q.ParamByName(u"towar").SetAsInteger(productId);
    if (warehouseId >= 0)
        q.ParamByName(u"magazyn").SetAsInteger(warehouseId);
    q.Open();
    const TWarehouseArray warehouses = GetWarehouses(companyId, true);
    TStockBatchArray batches;
    for (; !q.Eof(); q.Next()) {
        TStockBatch b;
        b.ProductId = q.Field(0).AsInteger();
        b.Code = q.Field(1).AsString();
        b.Name = q.Field(2).AsString();
        b.UnitName = q.Field(3).AsString();
        b.Group = q.Field(4).AsString();
        b.TrackBatches = q.Field(5).AsInteger() == 1;
        b.WarehouseId = q.Field(6).AsInteger();
        b.WarehouseName = WarehouseNameOf(warehouses, b.WarehouseId);
        b.SourceLineId = q.Field(7).AsInteger();
        b.DocumentId = q.Field(8).AsInteger();
        // A null kind shows that the outer join found no document. The number then stays empty,
        // though DocumentId may still carry the id stored with the batch.
        if (!q.Field(9).IsNull()) {
            // A temporary header with just the kind, year and sequence is enough here to let
            // Number() build the text, so the numbering format is not repeated in this query.
            TStockDocument header;
            header.Kind = StockDocumentKindFromCode(q.Field(9).AsInteger());
            header.Year = q.Field(10).AsInteger();
            header.Sequence = q.Field(11).AsInteger();
            b.DocumentNumber = header.Number();
        }
        // A missing date becomes an invalid QDate, which callers can test with isValid(); the
        // expiry below is treated the same way.
        b.Date = q.Field(12).IsNull() ? QDate() : q.Field(12).AsDate();
        b.Batch = q.Field(13).AsString();
        b.Expiry = q.Field(14).IsNull() ? QDate() : q.Field(14).AsDate();
        b.Quantity = ReadAmountValue(q.Field(15));
        b.Price = ReadAmountValue(q.Field(16));
        batches.push_back(std::move(b));
    }
    return batches;
}

TStockBatchUseArray TProductRepository::GetLineBatches(int documentId)
{
    // Returns the batch uses stored for the document's lines, in the order of their ids. One line
    // can have several rows. The values are placed into the struct by position, so the column
    // order and the order of its fields must change together.
    TDbQuery q(FConnection, QStringLiteral("SELECT r.id_pozycja, r.id_pozycja_przychodu, r.partia, r.data_waznosci, "
                                           "r.ilosc, r.cena, r.brak FROM magazyn_rozchod_partii r JOIN magazyn_pozycja p "
                                           "ON p.id = r.id_pozycja WHERE p.id_magazyn_dokument = :id ORDER BY r.id"));
    q.ParamByName(u"id").SetAsInteger(documentId);
    q.Open();
    TStockBatchUseArray uses;
    for (; !q.Eof(); q.Next())
        uses.push_back({q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsString(),
                        q.Field(3).IsNull() ? QDate() : q.Field(3).AsDate(), ReadAmountValue(q.Field(4)),
                        ReadAmountValue(q.Field(5)), q.Field(6).AsInteger() != 0});
    return uses;
}

TStockDocument TProductRepository::RequireLineDocument(int lineId)
{
    // Finds the document through the line, loads it whole and hands its company to RequireCompany
    // before the callers write anything. Zero stands for a line that does not exist.
    int documentId = 0;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT id_magazyn_dokument FROM magazyn_pozycja WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(lineId);
        q.Open();
        if (!q.Eof())
            documentId = q.Field(0).AsInteger();
    }
    if (documentId == 0)
        throw EProductError(productrepo::MissingLineText());
    TStockDocument document = RequireDocument(documentId);
    RequireCompany(document.CompanyId);
    // SetLineBatch and SplitLineBatches search document.Lines for this id and dereference the
    // result without comparing it with end(). This check is what makes that valid.
    if (IndexOfStockLine(document.Lines, lineId) < 0)
        throw EProductError(productrepo::MissingLineText());
    return document;
}

void TProductRepository::SetLineBatch(int lineId, const QString& batch, const QDate& expiry, int batchLineId,
                                      const QString& user)
{
    // Two different choices share this method. An incoming line stores its own batch text and
    // expiry; an outgoing line stores in id_partia the receipt line it should draw from. The
    // arguments that belong to the other case are ignored.
    const TStockDocument document = RequireLineDocument(lineId);
    const int documentId = document.Id;
    const auto chosen = std::find_if(document.Lines.begin(), document.Lines.end(),
                                     [&](const TStockLine& l) { return l.Id == lineId; });
    // A copy, because for a transfer it may be replaced by another line of the document.
    TStockLine target = *chosen;
    // The two halves share a Position, so whichever one the caller names, the outgoing one is
    // found and updated.
    if (document.Kind == sdkTransfer) {
        // The batches of a transfer are held on its outgoing half.
        for (const TStockLine& l : document.Lines)
            if (l.Role == slrTransferOut && l.Position == chosen->Position)
                target = l;
    }
    // Taken from the target and not from the chosen line, so a transfer is handled as an issue
    // even if its incoming half was named. A quantity of zero also counts as not a receipt.
    const bool receipt = target.Quantity > Money();
    if (receipt) {
        const QString message = ValidateBatch(batch, expiry);
        if (!message.isEmpty())
            throw EProductError(message);
    } else if (batchLineId != 0) {
        // The chosen line must exist, belong to the same product and have a positive quantity, as
        // only an incoming line can supply a batch. With batchLineId 0 there is nothing to check,
        // and the earlier choice is cleared below.
        TDbQuery q(FConnection, QStringLiteral("SELECT id_towar, ilosc FROM magazyn_pozycja WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(batchLineId);
        q.Open();
        if (q.Eof() || q.Field(0).AsInteger() != target.ProductId || ReadAmountValue(q.Field(1)) <= Money())
            throw EProductError(QStringLiteral("Wskazana partia nie jest przychodem tego towaru - wybierz partię z listy."));
    }
    // The line, the document's touch and the FIFO rebuild belong to one transaction, so the batch
    // choice is not committed apart from the rebuild that depends on it.
    RunInTransaction(FConnection, [&] {
        // All three columns are written each time, with NULL for those that do not apply. A
        // receipt therefore never keeps an id_partia, and an issue never keeps a batch text or
        // expiry.
        TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET partia = :partia, data_waznosci = :waznosc, "
                                               "id_partia = :partia_id WHERE id = :id"));
        // Blank text ends up as NULL and not as an empty string, so a missing batch has one form
        // in the table. SplitLineBatches stores its batches by the same rule.
        const QString collapsed = CollapseWhitespace(batch);
        if (receipt && !collapsed.isEmpty())
            u.ParamByName(u"partia").SetAsString(collapsed);
        else
            u.ParamByName(u"partia").SetNull(ftWideString);
        if (receipt && expiry.isValid())
            u.ParamByName(u"waznosc").SetAsDate(expiry);
        else
            u.ParamByName(u"waznosc").SetNull(ftDateTime);
        if (!receipt && batchLineId != 0)
            u.ParamByName(u"partia_id").SetAsInteger(batchLineId);
        else
            u.ParamByName(u"partia_id").SetNull(ftInteger);
        u.ParamByName(u"id").SetAsInteger(target.Id);
        u.ExecSQL();
        TouchDocument(documentId, user);
        // Comes after the UPDATE, so that the rebuild works on the new choice.
        RebuildFifo(target.ProductId);
    });
}

void TProductRepository::SplitLineBatches(int lineId, const TStockLineBatchSplitArray& splits, const QString& user)
{
    // The first part takes over the existing row, the others are inserted beside it, and then the
    // whole document is renumbered. Prices and the total quantity stay as they were.
    const TStockDocument document = RequireLineDocument(lineId);
    const int documentId = document.Id;
    const auto chosen = std::find_if(document.Lines.begin(), document.Lines.end(),
                                     [&](const TStockLine& l) { return l.Id == lineId; });
    const TStockLine line = *chosen;
    // Refuses issues, zero quantities, transfers and lines in a role other than a plain item.
    if (line.Quantity <= Money() || line.Role != slrItem || document.Kind == sdkTransfer)
        throw EProductError(QStringLiteral("Na partie dzieli się tylko pozycję przychodu (PW, PZ)."));
    if (splits.empty())
        throw EProductError(QStringLiteral("Podaj partie pozycji."));
    // All parts are checked before the transaction starts, so one bad part stops the split with
    // nothing written.
    for (const TStockLineBatchSplit& split : splits) {
        if (split.Quantity <= Money())
            throw EProductError(QStringLiteral("Ilość partii musi być większa od zera."));
        const QString message = ValidateBatch(split.Batch, split.Expiry);
        if (!message.isEmpty())
            throw EProductError(message);
    }
    // The sum must match exactly, with no tolerance: a line of 10 may be split into 6 and 4, but 6
    // and 3 is refused. This keeps the split from changing the stock quantity.
    const Money sum = BatchSplitQuantity(splits);
    if (sum != line.Quantity)
        throw EProductError(Format(QStringLiteral("Suma ilości partii (%s) musi być równa ilości pozycji (%s)."),
                                   FormatQuantity(sum), FormatQuantity(line.Quantity)));

    // Shared by the UPDATE and the INSERT below, so both statements must contain the placeholders
    // ilosc, partia and waznosc.
    const auto bindBatch = [](TDbQuery& q, const TStockLineBatchSplit& split) {
        SetParamCurrency(q, u"ilosc", split.Quantity);
        const QString collapsed = CollapseWhitespace(split.Batch);
        if (collapsed.isEmpty())
            q.ParamByName(u"partia").SetNull(ftWideString);
        else
            q.ParamByName(u"partia").SetAsString(collapsed);
        if (split.Expiry.isValid())
            q.ParamByName(u"waznosc").SetAsDate(split.Expiry);
        else
            q.ParamByName(u"waznosc").SetNull(ftDateTime);
    };
    RunInTransaction(FConnection, [&] {
        {
            // Keeping the row keeps its id, so anything that refers to the line by id now refers
            // to the first part.
            TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET ilosc = :ilosc, partia = :partia, "
                                                   "data_waznosci = :waznosc, id_partia = NULL WHERE id = :id"));
            bindBatch(u, splits.front());
            u.ParamByName(u"id").SetAsInteger(line.Id);
            u.ExecSQL();
        }
        for (std::size_t i = 1; i < splits.size(); ++i) {
            // The further parts copy the product, price, role, set, warehouse and unit of the
            // split line; only the quantity, batch and expiry differ. They go in with the same
            // position for now.
            TDbQuery q(FConnection, QStringLiteral("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, "
                                                   "ilosc, cena, rola, id_towar_zestaw, id_magazyn, jednostka, przelicznik, "
                                                   "partia, data_waznosci) VALUES (:dokument, :kolejnosc, :towar, :ilosc, "
                                                   ":cena, :rola, :zestaw, :magazyn, :jednostka, :przelicznik, :partia, "
                                                   ":waznosc)"));
            q.ParamByName(u"dokument").SetAsInteger(documentId);
            q.ParamByName(u"kolejnosc").SetAsInteger(line.Position);
            q.ParamByName(u"towar").SetAsInteger(line.ProductId);
            SetParamCurrency(q, u"cena", line.Price);
            q.ParamByName(u"rola").SetAsInteger(StockLineRoleCode(line.Role));
            SetParamInteger(q, u"zestaw", line.SetId, true);
            SetParamInteger(q, u"magazyn", line.WarehouseId, true);
            SetParamText(q, u"jednostka", line.LineUnit);
            // The factor belongs to the line's own unit, so without a unit it is stored as NULL.
            if (line.LineUnit.isEmpty())
                SetParamNull(q, u"przelicznik", ftBCD);
            else
                SetParamCurrency(q, u"przelicznik", line.Factor);
            bindBatch(q, splits[i]);
            q.ExecSQL();
        }
        // The new parts share the split line's position and come after it by id; number them on.
        std::vector<std::pair<int, int>> order;
        {
            // The order is read into memory and the query closed before any position is changed,
            // so the updates cannot disturb the rows being read.
            TDbQuery q(FConnection, QStringLiteral("SELECT id, kolejnosc FROM magazyn_pozycja WHERE id_magazyn_dokument = "
                                                   ":dokument ORDER BY kolejnosc, id"));
            q.ParamByName(u"dokument").SetAsInteger(documentId);
            q.Open();
            while (!q.Eof()) {
                order.emplace_back(q.Field(0).AsInteger(), q.Field(1).AsInteger());
                q.Next();
            }
        }
        TDbQuery renumber(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET kolejnosc = :k WHERE id = :id"));
        // Numbers the lines from 1 without gaps. If the second of three lines is split into three
        // parts, the positions read are 1, 2, 2, 2, 3 and become 1, 2, 3, 4, 5; the first two
        // already fit and are not written.
        int position = 0;
        for (const auto& [id, current] : order) {
            ++position;
            if (current == position)
                continue;
            renumber.ParamByName(u"k").SetAsInteger(position);
            renumber.ParamByName(u"id").SetAsInteger(id);
            renumber.ExecSQL();
        }
        TouchDocument(documentId, user);
        RebuildFifo(line.ProductId);
    });
}

void TProductRepository::SyncIssueRealizations(int documentId)
{
    {
        // Rebuilds the document's realization rows from scratch, so it can be run again after any
        // change. The delete comes first for two reasons: the document's old rows must not count
        // as already realized below, and a document no longer tied to an order must still lose
        // them.
        TDbQuery del(FConnection, QStringLiteral("DELETE FROM zamowienie_realizacja WHERE zrodlo = 1 AND id_dokument = :id"));
        del.ParamByName(u"id").SetAsInteger(documentId);
        del.ExecSQL();
    }
    const TStockDocument document = RequireDocument(documentId);
    if (document.OrderId == 0)
        return;
    // Sums what is already realized per order line, from other documents and from rows with a
    // different zrodlo alike. A line's first row starts from the zero Money that operator[]
    // creates.
    QHash<int, Money> realized;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT r.id_zamowienie_pozycja, r.ilosc FROM zamowienie_realizacja r "
                                               "JOIN zamowienie_pozycja p ON p.id = r.id_zamowienie_pozycja "
                                               "WHERE p.id_zamowienie = :z"));
        q.ParamByName(u"z").SetAsInteger(document.OrderId);
        q.Open();
        while (!q.Eof()) {
            realized[q.Field(0).AsInteger()] += ReadAmountValue(q.Field(1));
            q.Next();
        }
    }
    TStockOrderLineArray lines;
    {
        // The lines are handed to the allocation in the order's own sequence, with the id breaking
        // ties.
        TDbQuery q(FConnection, QStringLiteral("SELECT id, id_towar, ilosc, jednostka, przelicznik FROM zamowienie_pozycja "
                                               "WHERE id_zamowienie = :z ORDER BY kolejnosc, id"));
        q.ParamByName(u"z").SetAsInteger(document.OrderId);
        q.Open();
        while (!q.Eof()) {
            TStockOrderLine l = TStockOrderLine::Make(q.Field(1).AsInteger(), ReadAmountValue(q.Field(2)), Money(),
                                                      q.Field(3).AsString(), ReadAmountValue(q.Field(4)));
            l.Id = q.Field(0).AsInteger();
            // An order line without realizations is absent from the hash, and value() then gives
            // zero.
            l.Realized = realized.value(l.Id);
            AddStockOrderLine(lines, l);
            q.Next();
        }
    }
    // Each product has to be listed once: the loop below adds up all of its lines in one go, so a
    // repeated id would allocate the same quantity twice.
    std::vector<int> products;
    for (const TStockLine& l : document.Lines)
        productrepo::AppendId(products, l.ProductId);
    TDbQuery insert(FConnection, QStringLiteral("INSERT INTO zamowienie_realizacja (id_zamowienie_pozycja, zrodlo, "
                                                "id_dokument, numer_dokumentu, data, ilosc) VALUES (:pozycja, 1, "
                                                ":dokument, :numer, :data, :ilosc)"));
    for (int productId : products) {
        // Outgoing lines hold negative quantities, so subtracting them gives a positive amount:
        // lines of -3 and -2 give 5, and a further line of +1 would lower it to 4.
        Money issued;
        for (const TStockLine& l : document.Lines)
            if (l.ProductId == productId)
                issued -= l.Quantity;
        // Nothing is allocated to the order when the product's lines cancel out or bring in more
        // than they take out.
        if (issued <= Money())
            continue;
        // One issued quantity may be spread over several order lines, and each share becomes its
        // own row. The statement is reused, so all of its parameters are set again every time.
        for (const TStockOrderAllocationItem& a : AllocateOrderQuantity(lines, productId, issued)) {
            insert.ParamByName(u"pozycja").SetAsInteger(a.LineId);
            insert.ParamByName(u"dokument").SetAsInteger(documentId);
            // The number and date are copied into the row, so a later change to either in the
            // document reaches it only when this method runs again.
            insert.ParamByName(u"numer").SetAsString(document.Number());
            insert.ParamByName(u"data").SetAsDate(document.Date);
            SetParamCurrency(insert, u"ilosc", a.Quantity);
            insert.ExecSQL();
        }
    }
}

} // namespace vendaro
