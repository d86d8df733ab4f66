// Stock documents made from other documents: the mirror of a sales or
// purchase invoice (one WZ or PZ whose lines follow the invoice's items), and
// the booking of a stock count, whose differences at the count's day become
// one internal receipt of the surpluses and one internal issue of the
// shortages. Both are replaced when their source is saved again, keeping the
// batch data of their lines.
#include "stock/products/ProductRepository.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "stock/products/StockRowMaps.h"

#include <map>

namespace vendaro {

// Ids come back in ascending order, and callers lean on that: the invoice mirror is the first id,
// and the stock count takes the last document of each kind. An empty result means nothing has been
// booked for the source yet.
std::vector<int> TProductRepository::SourceDocumentIds(int companyId, TStockSource source, int sourceId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND zrodlo = :zrodlo "
                                           "AND id_zrodlo = :id_zrodlo ORDER BY id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"zrodlo").SetAsInteger(StockSourceCode(source));
    q.ParamByName(u"id_zrodlo").SetAsInteger(sourceId);
    q.Open();
    std::vector<int> ids;
    for (; !q.Eof(); q.Next())
        ids.push_back(q.Field(0).AsInteger());
    return ids;
}

// The header row must exist before this runs, because each line is stored with its id. The lines
// are only added, so a caller replacing a document's contents deletes the old rows first.
void TProductRepository::InsertLines(int documentId, const TStockLineArray& lines)
{
    for (const TStockLine& l : lines) {
        // Works on a copy, so the caller's lines keep their own document id and unit.
        TStockLine row = l;
        row.DocumentId = documentId;
        // A unit of its own only with a factor other than 1; else the product's unit (NULL, NULL).
        if (row.Factor == Money::FromInt(1))
            row.LineUnit.clear();
        stockmaps::Line().Insert(FConnection, QStringLiteral("magazyn_pozycja"), row, false);
    }
}

// Compares book stock at the end of the count's day with the counted quantities, per product and
// warehouse, and returns one difference for each pair that does not agree. It only reads, so it
// can serve as a preview as well as the first step of SyncStockCount.
TStockCountPlan TProductRepository::StockCountPlan(int companyId, int sourceId, const QDate& date,
                                                   const TStockCountItemArray& items, TStockSource source, bool onlyCounted)
{
    TStockCountPlan plan;
    plan.Date = date;
    using TKey = std::pair<int, int>; // product, warehouse
    std::map<TKey, Money> book;
    {
        // Quantities are summed with their sign, giving a balance per pair. The limit is the day
        // after, exclusive: a count on 31 March takes in what is dated before 1 April, even if the
        // stored date has a time part. A NULL warehouse is read as 0, the same key that a line or
        // item without a warehouse uses.
        TDbQuery q(FConnection, QStringLiteral("SELECT p.id_towar, COALESCE(p.id_magazyn, 0), SUM(p.ilosc) FROM magazyn_pozycja p "
                                               "JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument WHERE d.id_firma = "
                                               ":firma AND d.data < :nastepny GROUP BY p.id_towar, COALESCE(p.id_magazyn, 0)"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        SetParamDate(q, u"nastepny", date.addDays(1));
        q.Open();
        for (; !q.Eof(); q.Next())
            book[{q.Field(0).AsInteger(), q.Field(1).AsInteger()}] = q.Field(2).IsNull() ? Money() : q.Field(2).AsMoney();
    }
    // This count's own booking is left out, so that booking it again sees the same differences.
    for (int id : SourceDocumentIds(companyId, source, sourceId)) {
        // With a book of 13 that includes a surplus of 3 booked by this count earlier, subtracting
        // the old line brings back 10, the stock the count was first compared with.
        const TStockDocument d = RequireDocument(id);
        // A booking dated after the count's day was not in the sum above, so taking it off would
        // distort the balance. This happens when a count is moved to an earlier date.
        if (d.Date > date)
            continue;
        for (const TStockLine& l : d.Lines)
            book[{l.ProductId, l.WarehouseId}] -= l.Quantity;
    }
    // The map sorts by key, so the order in which the pairs first appear in the count is kept
    // separately; the differences, and the lines made from them, follow it.
    std::vector<TKey> order;
    std::map<TKey, TStockCountItem> counted;
    for (const TStockCountItem& item : items) {
        if (item.ProductId == 0)
            continue;
        const TKey key{item.ProductId, item.WarehouseId};
        const auto at = counted.find(key);
        // The same product may be counted in several places of one warehouse. Quantities add up
        // and the first non-zero price stays: 4 pieces at 0 and then 6 at 2.50 give 10 at 2.50.
        if (at == counted.end()) {
            counted[key] = item;
            order.push_back(key);
        } else {
            at->second.Quantity += item.Quantity;
            if (at->second.Price.IsZero())
                at->second.Price = item.Price;
        }
    }
    // In a full count, a pair with book stock that nobody counted is taken as counted 0, so its
    // whole balance becomes a difference. With onlyCounted such pairs are left alone, which suits
    // a count of part of the stock.
    if (!onlyCounted) {
        std::vector<TKey> others;
        for (const auto& [key, quantity] : book)
            if (!quantity.IsZero() && !counted.count(key))
                others.push_back(key);
        // Uncounted pairs follow the counted ones, by warehouse and then by product id; the key
        // itself holds the product first, hence the swapped pairs in the comparison.
        std::sort(others.begin(), others.end(),
                  [](const TKey& a, const TKey& b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
        order.insert(order.end(), others.begin(), others.end());
    }
    const bool usesWarehouses = UsesWarehouses(companyId);
    const TWarehouseArray warehouses = usesWarehouses ? GetWarehouses(companyId, true) : TWarehouseArray();
    for (const TKey& key : order) {
        TProduct product;
        // Pairs whose product is gone, belongs to another company or is not goods drop out here,
        // even when the book holds a quantity for them.
        if (!FindProduct(key.first, product) || product.CompanyId != companyId || product.Kind != pkGoods)
            continue;
        TStockCountDifference d;
        d.ProductId = product.Id;
        d.Code = product.Code;
        d.Name = product.Name;
        d.UnitName = product.UnitName;
        d.WarehouseId = key.second;
        if (usesWarehouses)
            d.WarehouseName = WarehouseNameOf(warehouses, key.second);
        // A counted pair without any earlier movement is missing from the book and has stock 0, so
        // its whole counted quantity is a difference.
        const auto stock = book.find(key);
        d.Stock = stock == book.end() ? Money() : stock->second;
        const auto item = counted.find(key);
        d.InCount = item != counted.end();
        d.Counted = d.InCount ? item->second.Quantity : Money();
        // Only real differences enter the plan; a plan without any leads SyncStockCount to remove
        // the documents booked before.
        if (d.Counted == d.Stock)
            continue;
        // The price from the count is used only when the difference is positive, the pair was
        // counted and that price is above zero. With stock 10, a count of 12 at 4.00 is valued at
        // 4.00, while a count of 8 at 4.00 takes the product's purchase price.
        d.Price = d.Difference() > Money() && d.InCount && item->second.Price > Money() ? item->second.Price
                                                                                        : product.PurchasePrice;
        plan.Differences.push_back(std::move(d));
    }
    return plan;
}

// Books the plan as at most one receipt and one issue. Saving the count again reuses the documents
// found by source, so their ids and numbers stay; a side that no longer has differences loses its
// document.
TStockCountResult TProductRepository::SyncStockCount(int companyId, int sourceId, const QString& sourceNumber,
                                                     const QDate& date, const TStockCountItemArray& items,
                                                     const QString& user, TStockSource source, bool onlyCounted)
{
    // The documents are found again through the source id, so a count that has no id yet could not
    // be told apart from another unsaved one.
    if (sourceId == 0)
        throw EProductError(QStringLiteral("Zapisz spis z natury przed rozliczeniem z magazynem."));
    RequireCompany(companyId);
    TStockCountResult result;
    result.Plan = StockCountPlan(companyId, sourceId, date, items, source, onlyCounted);
    std::vector<TStockDocument> existing;
    // The old documents are loaded with their lines before anything is deleted. This copy later
    // supplies the batch data and the products whose stock is affected.
    for (int id : SourceDocumentIds(companyId, source, sourceId))
        existing.push_back(RequireDocument(id));
    const QString number = CollapseWhitespace(sourceNumber);
    const bool inventory = source == ssInventory;
    const QDateTime stamp = CurrentTime();
    // Filled inside the transaction and read after it; 0 means that side has no document.
    int receiptId = 0, issueId = 0;
    RunInTransaction(FConnection, [&] {
        QList<int> products;
        for (const bool surplus : {true, false}) {
            const TStockDocumentKind kind = surplus ? sdkReceipt : sdkIssue;
            const TStockLineArray lines = result.Plan.Lines(surplus);
            const QString description = surplus ? (inventory ? QStringLiteral("Nadwyżki z inwentaryzacji")
                                                             : QStringLiteral("Nadwyżki ze spisu z natury"))
                                                : (inventory ? QStringLiteral("Niedobory z inwentaryzacji")
                                                             : QStringLiteral("Niedobory ze spisu z natury"));
            int documentId = 0;
            for (const TStockDocument& d : existing)
                if (d.Kind == kind)
                    documentId = d.Id; // the last one
            // Lines are replaced as a whole rather than compared one by one. Their new rows get
            // new ids, which is why RestoreLineBatches has to run afterwards.
            if (documentId != 0) {
                TDbQuery del(FConnection, QStringLiteral("DELETE FROM magazyn_pozycja WHERE id_magazyn_dokument = :id"));
                del.ParamByName(u"id").SetAsInteger(documentId);
                del.ExecSQL();
            }
            // No differences on this side: the header goes too, after its lines, and its id stays
            // 0 so that no batches are restored and no number is reported.
            if (lines.empty()) {
                if (documentId != 0) {
                    TDbQuery del(FConnection, QStringLiteral("DELETE FROM magazyn_dokument WHERE id = :id"));
                    del.ParamByName(u"id").SetAsInteger(documentId);
                    del.ExecSQL();
                }
                continue;
            }
            if (documentId != 0) {
                // Only the date, texts and change stamp are rewritten, so the document keeps its
                // number. The version counter goes up with each save.
                TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_dokument SET data = :data, opis = :opis, numer_zrodla = "
                                                       ":numer, zmienil = :uzytkownik, data_modyfikacji = :stempel, wersja = "
                                                       "wersja + 1 WHERE id = :id"));
                SetParamDate(u, u"data", date);
                SetParamText(u, u"opis", description);
                SetParamText(u, u"numer", number);
                SetParamText(u, u"uzytkownik", user);
                SetParamDate(u, u"stempel", stamp);
                u.ParamByName(u"id").SetAsInteger(documentId);
                u.ExecSQL();
            } else {
                TStockDocument d;
                d.InitNew(companyId, kind, date);
                d.Description = description;
                d.Source = source;
                d.SourceId = sourceId;
                d.SourceNumber = number;
                // The header takes the warehouse of the first line and keeps it only if the other
                // lines agree. Lines in warehouses 2, 2 and 2 give 2; lines in 2 and 5 give 0.
                d.WarehouseId = lines.front().WarehouseId;
                for (const TStockLine& l : lines)
                    if (l.WarehouseId != d.WarehouseId)
                        d.WarehouseId = 0; // lines in several warehouses: none for the document
                documentId = InsertDocument(d, user, stamp);
            }
            // Comes after the header is written, since a new document has its id only from
            // InsertDocument.
            InsertLines(documentId, lines);
            (surplus ? receiptId : issueId) = documentId;
            for (int id : LineProductIds(lines))
                products << id;
        }
        // Products of the old lines count as touched as well: one that was a shortage before and
        // now agrees has no new line, yet its stock has changed. Batches are restored only in
        // documents that still exist.
        for (const TStockDocument& d : existing) {
            for (int id : LineProductIds(d.Lines))
                products << id;
            if (d.Id == receiptId || d.Id == issueId)
                RestoreLineBatches(d.Lines, d.Id);
        }
        // Runs last, once the lines of both documents and their batch links are in their final
        // state, and within the same transaction as those changes.
        RebuildFifo(products);
    });
    // InsertDocument hands back only an id, so the number shown to the user is read from the
    // stored document after the transaction.
    if (receiptId)
        result.ReceiptNumber = RequireDocument(receiptId).Number();
    if (issueId)
        result.IssueNumber = RequireDocument(issueId).Number();
    return result;
}

// Undoes SyncStockCount by deleting each document booked for the count. A count that was never
// booked is left quietly, before the company is even checked.
void TProductRepository::RemoveStockCount(int companyId, int sourceId, TStockSource source)
{
    const std::vector<int> ids = SourceDocumentIds(companyId, source, sourceId);
    if (ids.empty())
        return;
    RequireCompany(companyId);
    RunInTransaction(FConnection, [&] {
        QList<int> products;
        for (int id : ids) {
            // The products must be gathered before the deletes below, because the lines that name
            // them are gone afterwards.
            for (int productId : LineProductIds(RequireDocument(id).Lines))
                products << productId;
            // Lines first, then the header they refer to; both statements take the same id
            // parameter, so one loop serves them.
            for (const char16_t* sql : {u"DELETE FROM magazyn_pozycja WHERE id_magazyn_dokument = :id",
                                        u"DELETE FROM magazyn_dokument WHERE id = :id"}) {
                TDbQuery del(FConnection, QString::fromUtf16(sql));
                del.ParamByName(u"id").SetAsInteger(id);
                del.ExecSQL();
            }
        }
        RebuildFifo(products);
    });
}

// Carries batch number, expiry date and batch link over to the lines that replaced the old ones,
// and points other rows at the new line ids. Call it after InsertLines and in the same
// transaction, with the old lines read before their deletion.
void TProductRepository::RestoreLineBatches(const TStockLineArray& oldLines, int documentId)
{
    TStockLineArray selected;
    // Incoming lines are selected even without batch data of their own, because rows elsewhere may
    // refer to them by id through id_partia, and that id has changed.
    for (const TStockLine& l : oldLines)
        if (!l.Batch.isEmpty() || l.Expiry.isValid() || l.BatchLineId != 0 || l.Quantity > Money())
            selected.push_back(l);
    if (selected.empty())
        return;
    // Loaded again from the database, since the ids of the freshly inserted lines are needed.
    const TStockDocument d = RequireDocument(documentId);
    // Each new line is used at most once, so two lines of one product pair up in their order. If
    // two old lines face one new line, the first gives its batch data and the second finds no
    // partner and is dropped.
    std::vector<bool> matched(d.Lines.size(), false);
    for (const TStockLine& old : selected) {
        for (size_t i = 0; i < d.Lines.size(); ++i) {
            const TStockLine& now = d.Lines[i];
            // Besides the product, the direction must agree: data of an incoming line is not put
            // on an outgoing one. Quantity and warehouse are not compared, so a line keeps its
            // batch when its amount was edited.
            if (matched[i] || now.ProductId != old.ProductId || (now.Quantity > Money()) != (old.Quantity > Money()))
                continue;
            matched[i] = true;
            TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET partia = :partia, data_waznosci = :waznosc, "
                                                   "id_partia = :id_partia WHERE id = :id"));
            SetParamText(u, u"partia", old.Batch);
            SetParamDate(u, u"waznosc", old.Expiry);
            SetParamInteger(u, u"id_partia", old.BatchLineId, true);
            u.ParamByName(u"id").SetAsInteger(now.Id);
            u.ExecSQL();
            // Rows that drew on the old incoming line would otherwise keep an id that is no longer
            // there. Nothing needs redirecting when the id is unchanged.
            if (old.Quantity > Money() && old.Id != now.Id) {
                // Negated while the redirections run, so that a later one does not catch it again.
                TDbQuery r(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET id_partia = :nowy WHERE id_partia = :stary"));
                r.ParamByName(u"nowy").SetAsInteger(-now.Id);
                r.ParamByName(u"stary").SetAsInteger(old.Id);
                r.ExecSQL();
            }
            break;
        }
    }
    // Turns the marked links positive once the redirections are done. There is no document filter
    // because the redirected rows can sit in other documents; this relies on a negative id_partia
    // being used for nothing else.
    TDbQuery back(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET id_partia = -id_partia WHERE id_partia < 0"));
    back.ExecSQL();
}

// Sorted by stored kind code and then id, so a count's receipt and issue come in a stable order
// whichever was created first. An id whose document cannot be found is skipped.
std::vector<TStockDocument> TProductRepository::GetSourceDocuments(int companyId, TStockSource source, int sourceId)
{
    std::vector<std::pair<int, int>> keys; // kind code, id
    for (int id : SourceDocumentIds(companyId, source, sourceId)) {
        TStockDocument d;
        if (FindDocument(id, d))
            keys.emplace_back(StockDocumentKindStoredCode(d.Kind), id);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<TStockDocument> result;
    for (const auto& key : keys) {
        TStockDocument d;
        if (FindDocument(key.second, d))
            result.push_back(std::move(d));
    }
    return result;
}

// Keeps one stock document in step with an invoice: creates it, replaces its lines, or deletes it
// when no item gives a line. The returned id is 0 when there is no document. Shortages are
// reported in the result and do not stop the booking.
TProductRepository::TStockSyncResult TProductRepository::SyncSourceDocument(
    int companyId, TStockDocumentKind kind, TStockSource source, int sourceId, const QString& sourceNumber,
    const QDate& date, const TStockSourceItemArray& items, const QString& user)
{
    TStockSyncResult result;
    if ((kind != sdkPurchase && kind != sdkSale) || source == ssNone || sourceId == 0)
        throw EProductError(QStringLiteral("Z faktury powstaje tylko wydanie ze sprzedaży (WZ) albo przyjęcie z zakupu (PZ)."));
    RequireCompany(companyId);
    TProductArray products;
    // Loads each product once however many items name it. Products that are missing or belong to
    // another company are not passed on to the building of lines.
    for (const TStockSourceItem& item : items) {
        if (item.ProductId == 0 || IndexOfProduct(products, item.ProductId) >= 0)
            continue;
        TProduct product;
        if (FindProduct(item.ProductId, product) && product.CompanyId == companyId)
            products.push_back(std::move(product));
    }
    const TStockLineArray lines = LinesFromSourceItems(kind, items, products);
    const std::vector<int> ids = SourceDocumentIds(companyId, source, sourceId);
    TStockDocument mirror;
    // The lowest id is taken as the mirror. Without one, mirror stays empty, so its list of lines
    // can be walked further down without another check.
    const bool exists = !ids.empty() && FindDocument(ids.front(), mirror);
    // The update below does not change a document's kind, so an existing mirror of the other kind
    // is refused before anything is written.
    if (exists && mirror.Kind != kind)
        throw EProductError(Format(QStringLiteral("Faktura %s ma już dokument magazynowy innego rodzaju (%s)."), sourceNumber,
                                   mirror.Number()));
    // Worked out while the old lines are still stored, hence the mirror's id is handed over; 0
    // stands for a new document.
    result.Shortages = Shortages(lines, exists ? mirror.Id : 0);
    TStockDocument header;
    if (exists) {
        header = mirror;
    } else {
        header.InitNew(companyId, kind, date);
        header.Source = source;
        header.SourceId = sourceId;
    }
    // Date and source number follow the invoice on each save; the rest of an existing header stays
    // as it was.
    header.Date = date;
    header.SourceNumber = CollapseWhitespace(sourceNumber);
    const QDateTime stamp = CurrentTime();
    int documentId = exists ? mirror.Id : 0;
    RunInTransaction(FConnection, [&] {
        if (exists) {
            // Rows of zamowienie_realizacja with zrodlo 3 that belong to this purchase document go
            // before its lines do; those with other zrodlo values are kept here.
            if (kind == sdkPurchase) {
                TDbQuery del(FConnection, QStringLiteral("DELETE FROM zamowienie_realizacja WHERE zrodlo = 3 AND id_dokument = :id"));
                del.ParamByName(u"id").SetAsInteger(mirror.Id);
                del.ExecSQL();
            }
            TDbQuery del(FConnection, QStringLiteral("DELETE FROM magazyn_pozycja WHERE id_magazyn_dokument = :id"));
            del.ParamByName(u"id").SetAsInteger(mirror.Id);
            del.ExecSQL();
        }
        if (!lines.empty()) {
            if (exists) {
                // The header is updated in place, so the document keeps its id and number however
                // often the invoice is saved.
                TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_dokument SET data = :data, numer_zrodla = :numer, "
                                                       "zmienil = :uzytkownik, data_modyfikacji = :stempel, wersja = wersja + 1 "
                                                       "WHERE id = :id"));
                SetParamDate(u, u"data", header.Date);
                SetParamText(u, u"numer", header.SourceNumber);
                SetParamText(u, u"uzytkownik", user);
                SetParamDate(u, u"stempel", stamp);
                u.ParamByName(u"id").SetAsInteger(mirror.Id);
                u.ExecSQL();
            } else {
                documentId = InsertDocument(header, user, stamp);
            }
            InsertLines(documentId, lines);
            // Possible only now that the new rows exist; mirror.Lines still holds the old ones,
            // read before the delete.
            if (exists)
                RestoreLineBatches(mirror.Lines, documentId);
        } else if (exists) {
            // The invoice no longer has an item for the stock. The lines are already deleted, so
            // the header follows, and the zero id tells the caller that no document remains.
            TDbQuery del(FConnection, QStringLiteral("DELETE FROM magazyn_dokument WHERE id = :id"));
            del.ParamByName(u"id").SetAsInteger(mirror.Id);
            del.ExecSQL();
            documentId = 0;
        }
        // Takes products from both the new and the old lines: if an item was changed from product
        // 7 to product 9, both need recalculating.
        QList<int> touched;
        for (int id : LineProductIds(lines))
            touched << id;
        for (int id : LineProductIds(mirror.Lines))
            touched << id;
        // Must follow the change of lines, as the last purchase price may come from a line just
        // added or removed. Sales leave it alone.
        if (kind == sdkPurchase)
            for (int id : touched)
                UpdateLastPurchasePrice(id);
        RebuildFifo(touched);
    });
    result.DocumentId = documentId;
    if (documentId != 0)
        result.Number = RequireDocument(documentId).Number();
    return result;
}

// Deletes the mirror of an invoice and recalculates its products. Like SyncSourceDocument it works
// on the lowest id, and does nothing if there is no document.
void TProductRepository::RemoveSourceDocument(int companyId, TStockSource source, int sourceId)
{
    const std::vector<int> ids = SourceDocumentIds(companyId, source, sourceId);
    TStockDocument mirror;
    if (ids.empty() || !FindDocument(ids.front(), mirror))
        return;
    RequireCompany(companyId);
    RunInTransaction(FConnection, [&] {
        // Dependent rows go before the header. Unlike a repeated save, removal also clears the
        // rows of zamowienie_realizacja with zrodlo 1.
        for (const char16_t* sql :
             {u"DELETE FROM zamowienie_realizacja WHERE zrodlo IN (1, 3) AND id_dokument = :id",
              u"DELETE FROM magazyn_pozycja WHERE id_magazyn_dokument = :id", u"DELETE FROM magazyn_dokument WHERE id = :id"}) {
            TDbQuery del(FConnection, QString::fromUtf16(sql));
            del.ParamByName(u"id").SetAsInteger(mirror.Id);
            del.ExecSQL();
        }
        // The lines are taken from the copy in memory, as their rows are deleted by now.
        const std::vector<int> products = LineProductIds(mirror.Lines);
        if (mirror.Kind == sdkPurchase)
            for (int id : products)
                UpdateLastPurchasePrice(id);
        RebuildFifo(QList<int>(products.begin(), products.end()));
    });
}

} // namespace vendaro

namespace vendaro {

// ---- delivery receipts ------------------------------------------------------------------------

std::vector<TStockDocument> TProductRepository::GetDeliveryReceipts(int companyId, bool withoutInvoiceOnly,
                                                                    int invoiceId)
{
    // A given invoice takes precedence over withoutInvoiceOnly. The :faktura parameter is in the
    // text only in that case, so its name is passed to LoadDocuments under the same condition.
    QString sql = QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND rodzaj = 3 AND zrodlo = 7");
    if (invoiceId != 0)
        sql += QStringLiteral(" AND id_faktura_zakupu = :faktura");
    else if (withoutInvoiceOnly)
        sql += QStringLiteral(" AND id_faktura_zakupu IS NULL");
    return LoadDocuments(sql + QStringLiteral(" ORDER BY data, id"), companyId, invoiceId != 0 ? u"faktura" : nullptr,
                         invoiceId);
}

// Attaches a purchase invoice to a delivery receipt and replaces the receipt's prices with the
// invoice's. Quantities stay as received. Linking the same invoice again is allowed and refreshes
// the prices; a different one is refused.
void TProductRepository::LinkPurchaseInvoice(int documentId, int invoiceId, const QString& invoiceNumber,
                                             const TStockSourceItemArray& items, const QString& user)
{
    const TStockDocument receipt = RequireDocument(documentId);
    if (!receipt.IsDeliveryReceipt())
        throw EProductError(
            Format(QStringLiteral("Dokument %s nie jest przyjęciem z dostawy (PZ bez faktury)."), receipt.Number()));
    if (invoiceId == 0)
        throw EProductError(QStringLiteral("Wybierz fakturę zakupu."));
    if (receipt.PurchaseInvoiceId != 0 && receipt.PurchaseInvoiceId != invoiceId)
        throw EProductError(Format(QStringLiteral("Do dokumentu %s dołączono już fakturę %s."), receipt.Number(),
                                   receipt.PurchaseInvoiceNumber));
    RequireCompany(receipt.CompanyId);
    const TStockSourceItemArray base = BaseItems(items);
    const std::vector<int> products = LineProductIds(receipt.Lines);
    RunInTransaction(FConnection, [&] {
        TDbQuery h(FConnection, QStringLiteral("UPDATE magazyn_dokument SET id_faktura_zakupu = :faktura, "
                                               "numer_faktury_zakupu = :numer, zmienil = :uzytkownik, "
                                               "data_modyfikacji = :data, wersja = wersja + 1 WHERE id = :id"));
        h.ParamByName(u"faktura").SetAsInteger(invoiceId);
        SetParamText(h, u"numer", CollapseWhitespace(invoiceNumber).left(256));
        SetParamText(h, u"uzytkownik", user);
        SetParamDate(h, u"data", CurrentTime());
        h.ParamByName(u"id").SetAsInteger(documentId);
        h.ExecSQL();
        // One statement is run again for each product. It sets the same price on each of the
        // product's lines in the receipt, which is why an average is needed when the invoice lists
        // the product more than once.
        TDbQuery price(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET cena = :cena "
                                                   "WHERE id_magazyn_dokument = :dok AND id_towar = :towar"));
        for (int productId : products) {
            // The price is an average weighted by quantity: 10 pieces at 2.00 and 5 at 3.50 give
            // 37.50 / 15 = 2.50. Items with a zero or negative quantity are left out.
            Money quantity, value;
            for (const TStockSourceItem& item : base)
                if (item.ProductId == productId && item.Quantity > Money()) {
                    quantity += item.Quantity;
                    value += MultiplyRounded(item.Quantity, item.Price, 4);
                }
            if (quantity <= Money())
                continue; // not on the invoice: the receipt price stays
            // The quantity is above zero here, so the division is defined.
            price.ParamByName(u"cena").SetAsBCD(DivideRounded(value, quantity, true));
            price.ParamByName(u"dok").SetAsInteger(documentId);
            price.ParamByName(u"towar").SetAsInteger(productId);
            price.ExecSQL();
            UpdateLastPurchasePrice(productId);
        }
        // Comes after the new prices are stored, and covers products that kept their receipt price
        // too.
        RebuildFifo(QList<int>(products.begin(), products.end()));
    });
}

// Clears the link from the receipts of an invoice and returns how many there were. Line prices
// taken from the invoice stay, so the stock is not recalculated.
int TProductRepository::UnlinkPurchaseInvoice(int companyId, int invoiceId)
{
    if (invoiceId == 0)
        return 0;
    TDbQuery c(FConnection, QStringLiteral("SELECT COUNT(*) FROM magazyn_dokument WHERE id_firma = :firma "
                                           "AND id_faktura_zakupu = :faktura"));
    c.ParamByName(u"firma").SetAsInteger(companyId);
    c.ParamByName(u"faktura").SetAsInteger(invoiceId);
    c.Open();
    const int count = c.Eof() ? 0 : c.Field(0).AsInteger();
    if (count == 0)
        return 0;
    RunInTransaction(FConnection, [&] {
        TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_dokument SET id_faktura_zakupu = NULL, "
                                               "numer_faktury_zakupu = NULL, wersja = wersja + 1 "
                                               "WHERE id_firma = :firma AND id_faktura_zakupu = :faktura"));
        u.ParamByName(u"firma").SetAsInteger(companyId);
        u.ParamByName(u"faktura").SetAsInteger(invoiceId);
        u.ExecSQL();
    });
    return count;
}

} // namespace vendaro

namespace vendaro {

// ---- external issues --------------------------------------------------------------------------

std::vector<TStockDocument> TProductRepository::LoadDocuments(const QString& sql, int companyId,
                                                              const char16_t* extraName, int extra)
{
    // The query must contain :firma and give the document id in its first column; extra is ignored
    // when extraName is null. Ids are read to the end before the documents are loaded, and the
    // result keeps the query's order.
    TDbQuery q(FConnection, sql);
    q.ParamByName(u"firma").SetAsInteger(companyId);
    if (extraName)
        q.ParamByName(QStringView(extraName)).SetAsInteger(extra);
    q.Open();
    std::vector<int> ids;
    for (; !q.Eof(); q.Next())
        ids.push_back(q.Field(0).AsInteger());
    std::vector<TStockDocument> documents;
    for (int id : ids) {
        TStockDocument d;
        if (FindDocument(id, d))
            documents.push_back(std::move(d));
    }
    return documents;
}

// Selects by the same rodzaj and zrodlo as FindExternalIssue. A partyId of 0 means no filter by
// party, so the parameter is then neither in the text nor set.
std::vector<TStockDocument> TProductRepository::GetExternalIssues(int companyId, bool uninvoicedOnly, int partyId)
{
    QString sql = QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND rodzaj = 4 AND zrodlo = 0");
    if (uninvoicedOnly)
        sql += QStringLiteral(" AND id_faktura_wz IS NULL");
    if (partyId != 0)
        sql += QStringLiteral(" AND id_kontrahent = :kontrahent");
    return LoadDocuments(sql + QStringLiteral(" ORDER BY data, numer_kolejny, id"), companyId,
                         partyId != 0 ? u"kontrahent" : nullptr, partyId);
}

// Finds an issue by the number a user typed, ignoring case and spaces: " wz 12 / 2024" becomes
// WZ12/2024, that is sequence 12 in year 2024. The document is emptied first, so a failed search
// leaves nothing of an earlier one.
bool TProductRepository::FindExternalIssue(int companyId, const QString& number, TStockDocument& document)
{
    document = TStockDocument();
    const QString n = number.trimmed().toUpper().remove(u' ');
    if (!n.startsWith(QStringLiteral("WZ")))
        return false;
    const QString rest = n.mid(2);
    const int slash = rest.indexOf(u'/');
    // Covers both a missing slash (-1) and one with nothing before it (0), as in WZ/2024.
    if (slash < 1)
        return false;
    bool okSequence = false, okYear = false;
    const int sequence = rest.left(slash).toInt(&okSequence);
    const int year = rest.mid(slash + 1).toInt(&okYear);
    // What follows the first slash must be a number as a whole, so WZ 12/3/2024 is not accepted.
    if (!okSequence || !okYear)
        return false;
    TDbQuery q(FConnection, QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND rodzaj = 4 "
                                           "AND zrodlo = 0 AND rok = :rok AND numer_kolejny = :numer"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rok").SetAsInteger(year);
    q.ParamByName(u"numer").SetAsInteger(sequence);
    q.Open();
    return !q.Eof() && FindDocument(q.Field(0).AsInteger(), document);
}

// Goes by the invoice link alone. The check for 0 keeps an unsaved invoice from running a query.
std::vector<TStockDocument> TProductRepository::GetInvoiceIssues(int companyId, int invoiceId)
{
    if (invoiceId == 0)
        return {};
    return LoadDocuments(QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND id_faktura_wz = "
                                        ":faktura ORDER BY data, numer_kolejny, id"),
                         companyId, u"faktura", invoiceId);
}

// Makes the given numbers the complete set of issues for the invoice: issues linked earlier but
// not listed now are released. An empty list therefore unlinks them all. Numbers that cannot be
// used end up in warnings and do not stop the others.
std::vector<TStockDocument> TProductRepository::LinkInvoice(int companyId, const QStringList& numbers, int invoiceId,
                                                            const QString& invoiceNumber, QStringList& warnings)
{
    warnings.clear();
    if (invoiceId == 0)
        throw EProductError(QStringLiteral("Wydanie łączy się tylko z zapisaną fakturą."));
    std::vector<int> chosen;
    for (const QString& number : numbers) {
        if (number.trimmed().isEmpty())
            continue;
        TStockDocument issue;
        // An issue already linked to this same invoice passes. Repeats are recognised by id, so
        // "WZ 5/2024" and "wz5/2024" count once and raise no warning.
        if (!FindExternalIssue(companyId, number, issue))
            warnings << Format(QStringLiteral("nie znaleziono wydania zewnętrznego %s"), number.trimmed());
        else if (issue.InvoiceId != 0 && issue.InvoiceId != invoiceId)
            warnings << Format(QStringLiteral("do wydania %s wystawiono już fakturę %s"), issue.Number(),
                               issue.InvoiceNumber);
        else if (std::find(chosen.begin(), chosen.end(), issue.Id) == chosen.end())
            chosen.push_back(issue.Id);
    }
    const std::vector<TStockDocument> current = GetInvoiceIssues(companyId, invoiceId);
    // With nothing to link and nothing to release, neither the company check nor a transaction is
    // needed.
    if (!chosen.empty() || !current.empty()) {
        RequireCompany(companyId);
        RunInTransaction(FConnection, [&] {
            TDbQuery unlink(FConnection, QStringLiteral("UPDATE magazyn_dokument SET id_faktura_wz = NULL, "
                                                        "numer_faktury_wz = NULL, wersja = wersja + 1 WHERE id = :id"));
            for (const TStockDocument& d : current)
                if (std::find(chosen.begin(), chosen.end(), d.Id) == chosen.end()) {
                    unlink.ParamByName(u"id").SetAsInteger(d.Id);
                    unlink.ExecSQL();
                }
            TDbQuery link(FConnection, QStringLiteral("UPDATE magazyn_dokument SET id_faktura_wz = :faktura, "
                                                      "numer_faktury_wz = :numer, wersja = wersja + 1 WHERE id = :id"));
            // Issues that stay linked are written again too, so a changed invoice number reaches
            // them; their version goes up as well.
            for (int id : chosen) {
                link.ParamByName(u"faktura").SetAsInteger(invoiceId);
                SetParamText(link, u"numer", CollapseWhitespace(invoiceNumber));
                link.ParamByName(u"id").SetAsInteger(id);
                link.ExecSQL();
            }
        });
    }
    // Read again after the update so that the returned documents carry the new link and version,
    // in the order the numbers were given.
    std::vector<TStockDocument> linked;
    for (int id : chosen)
        linked.push_back(RequireDocument(id));
    return linked;
}

// The count is taken before the update, since afterwards the issues can no longer be found by the
// invoice. An invoice id of 0 yields an empty list and ends here.
int TProductRepository::UnlinkInvoice(int companyId, int invoiceId)
{
    const int count = int(GetInvoiceIssues(companyId, invoiceId).size());
    if (count == 0)
        return 0;
    RequireCompany(companyId);
    RunInTransaction(FConnection, [&] {
        TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_dokument SET id_faktura_wz = NULL, numer_faktury_wz = NULL, "
                                               "wersja = wersja + 1 WHERE id_firma = :firma AND id_faktura_wz = :faktura"));
        u.ParamByName(u"firma").SetAsInteger(companyId);
        u.ParamByName(u"faktura").SetAsInteger(invoiceId);
        u.ExecSQL();
    });
    return count;
}

} // namespace vendaro
