// The warehouses and the hand-made stock documents of the product repository:
// every write checks the stock it takes away, runs in one transaction,
// refreshes the purchase prices and revalues the products it touches.
#include "stock/products/ProductRepository.h"
#include "stock/products/ProductRepositoryInternal.h"
#include "stock/products/StockOrder.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "stock/products/StockRowMaps.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

QString MissingDocument(int id)
{
    return Format(QStringLiteral("Nie znaleziono dokumentu magazynowego (id %d) - mógł zostać usunięty."), id);
}

// Turns a stored line into the stock change its removal would cause. The parameter is a copy, so
// the caller's line keeps its quantity. A receipt line of +5 gives -5, and an issue line of -3
// gives +3.
TStockLine Negated(TStockLine line)
{
    line.Quantity = -line.Quantity;
    return line;
}

// One usage check registered by a module. Name serves only as the key for replacing or removing
// the entry, while Check does the asking and may be empty.
struct TUsageEntry {
    QString Name;
    TProductRepository::TProductUsageCheck Check;
};

// The list is a static inside the function, so it is built on first use and a check may be
// registered before other globals exist. It is shared by all repository objects, whatever
// connection they hold.
QList<TUsageEntry>& UsageChecks()
{
    static QList<TUsageEntry> checks;
    return checks;
}

// Holds the single delivery check in the same way as the usage list. It starts empty, and
// SaveDocument treats an empty check as a refusal.
TProductRepository::TDeliveryReceiptCheck& DeliveryCheck()
{
    static TProductRepository::TDeliveryReceiptCheck check;
    return check;
}

// The product's columns of a line as the document shows it.
const QString kLineSelect = QStringLiteral(
    "SELECT p.id, p.kolejnosc, p.id_towar, p.ilosc, p.cena, p.rola, p.id_towar_zestaw, p.id_magazyn, p.jednostka, "
    "p.przelicznik, p.partia, p.data_waznosci, p.id_partia, t.kod, t.nazwa, t.jednostka AS jednostka_towaru FROM "
    "magazyn_pozycja p JOIN towar t ON t.id = p.id_towar WHERE p.id_magazyn_dokument = :id ORDER BY p.kolejnosc, p.id");

// What a user's save changes of a document, and of a line.
const QStringList kDocumentEdited{QStringLiteral("data"), QStringLiteral("opis"), QStringLiteral("numer_zrodla"),
                                  QStringLiteral("zmienil"), QStringLiteral("data_modyfikacji")};
// These columns are written by the same UPDATE as kDocumentEdited. Kind, source, year and sequence
// number are in neither list, so saving a header again cannot change them.
const QStringList kDocumentParties{QStringLiteral("id_magazyn"), QStringLiteral("id_magazyn_docelowy"),
                                   QStringLiteral("id_kontrahent"), QStringLiteral("kontrahent_nazwa"),
                                   QStringLiteral("kontrahent_identyfikator")};
// Position, role and document id are left out, so updating a line keeps its place and its part in
// the document. SaveLine puts those three in front of this list when it inserts.
const QStringList kLineEdited{QStringLiteral("id_towar"), QStringLiteral("ilosc"),     QStringLiteral("cena"),
                              QStringLiteral("id_magazyn"), QStringLiteral("jednostka"), QStringLiteral("przelicznik")};

} // namespace

void TProductRepository::RegisterUsageCheck(const QString& name, TProductUsageCheck check)
{
    // Names are identifiers: "WMS" and "wms" are one check.
    UsageChecks().removeIf([&](const TUsageEntry& e) { return SameTextAscii(e.Name, name); });
    // An earlier entry of the same name is already gone here, so a repeated registration replaces
    // the check and moves it to the end, which is also the order in which the phrases are
    // collected.
    UsageChecks().append({name, std::move(check)});
}

// Removes the entry by the same case-insensitive comparison as registration. An unknown name
// changes nothing.
void TProductRepository::UnregisterUsageCheck(const QString& name)
{
    UsageChecks().removeIf([&](const TUsageEntry& e) { return SameTextAscii(e.Name, name); });
}

// Replaces whatever check was there before. Passing an empty one brings back the initial state, in
// which new delivery receipts are refused.
void TProductRepository::RegisterDeliveryCheck(TDeliveryReceiptCheck check) { DeliveryCheck() = std::move(check); }

// Asks the registered checks in turn whether they use the product and gathers their answers. An
// empty result means that no check reported a use.
QStringList TProductRepository::ProductUsageOfModules(int productId)
{
    QStringList phrases;
    for (const TUsageEntry& entry : UsageChecks())
        if (entry.Check) {
            // The check runs on this repository's own connection, so it sees the same transaction
            // as the caller. An empty phrase means the module does not use the product.
            const QString phrase = entry.Check(FConnection, productId);
            if (!phrase.isEmpty())
                phrases << phrase;
        }
    return phrases;
}

// ---- warehouses -------------------------------------------------------------------------------

bool TProductRepository::UsesWarehouses(int companyId)
{
    // Inactive warehouses count too, so a company that has deactivated all its warehouses still
    // gets true.
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM magazyn WHERE id_firma = :firma"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

TWarehouseArray TProductRepository::GetWarehouses(int companyId, bool includeInactive)
{
    // The flag is part of the SQL: with :wszystkie = 1 the bracket is true for each row, with 0
    // only active warehouses pass. The id settles the order of equal codes.
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + stockmaps::Warehouse().ColumnList()
                                + QStringLiteral(" FROM magazyn WHERE id_firma = :firma AND (aktywny <> 0 OR :wszystkie = 1) "
                                                 "ORDER BY kod, id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"wszystkie").SetAsInteger(includeInactive ? 1 : 0);
    q.Open();
    TWarehouseArray result;
    const auto reader = stockmaps::Warehouse().Reader(q);
    for (; !q.Eof(); q.Next())
        result.push_back(reader.Read());
    return result;
}

// Overwrites the output in either case: with the row when it is found, with a default TWarehouse
// when it is not. Callers therefore cannot rely on earlier contents after a false result.
bool TProductRepository::FindWarehouse(int id, TWarehouse& warehouse)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + stockmaps::Warehouse().ColumnList()
                                + QStringLiteral(" FROM magazyn WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    warehouse = q.Eof() ? TWarehouse() : stockmaps::Warehouse().Read(q);
    return !q.Eof();
}

// Inserts a warehouse with Id 0 and updates any other. All the work is done on a copy, so when a
// check or the write throws, the caller's object still holds what the user typed.
void TProductRepository::SaveWarehouse(TWarehouse& warehouse, const QString& user)
{
    TWarehouse copy = warehouse;
    copy.Code = CollapseWhitespace(copy.Code);
    copy.Name = CollapseWhitespace(copy.Name);
    copy.Description = CollapseWhitespace(copy.Description);
    const QString message = ValidateWarehouse(copy);
    if (!message.isEmpty())
        throw EProductError(message);
    RequireCompany(copy.CompanyId);
    {
        // The code check compares in the program, so that Polish letters fold too.
        TDbQuery q(FConnection, QStringLiteral("SELECT kod FROM magazyn WHERE id_firma = :firma AND id <> :id"));
        q.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
        // Leaves the warehouse's own row out of the comparison, otherwise saving it without
        // changing the code would be reported as a duplicate.
        q.ParamByName(u"id").SetAsInteger(copy.Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            if (q.Field(0).AsString().toUpper() == copy.Code.toUpper())
                throw EProductError(Format(QStringLiteral("Skrót magazynu „%s” jest już używany w tej firmie."), copy.Code));
    }
    copy.ModifiedBy = user;
    copy.ModifiedAt = CurrentTime();
    RunInTransaction(FConnection, [&] {
        if (copy.Id == 0) {
            copy.CreatedBy = copy.ModifiedBy;
            copy.CreatedAt = copy.ModifiedAt;
            copy.Version = 0;
            copy.Id = int(stockmaps::Warehouse().Insert(FConnection, QStringLiteral("magazyn"), copy));
        } else {
            // The version in the WHERE clause guards against lost changes. If two users load
            // version 4, the first save makes it 5 and the second matches no row, which is
            // reported as a conflict. The company is not in the list, so an update cannot move a
            // warehouse to another one.
            TDbQuery q(FConnection, QStringLiteral("UPDATE magazyn SET ")
                                        + SetListOf({QStringLiteral("kod"), QStringLiteral("nazwa"), QStringLiteral("opis"),
                                                     QStringLiteral("aktywny"), QStringLiteral("zmienil"),
                                                     QStringLiteral("data_modyfikacji")})
                                        + QStringLiteral(", wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"));
            stockmaps::Warehouse().Bind(q, copy);
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(
                    QStringLiteral("Magazyn %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie."),
                    copy.Code));
        }
    });
    // The row is read back because the database raised the version itself. Without the new number,
    // a second save of the same object would be taken for a conflict.
    if (!FindWarehouse(copy.Id, warehouse))
        throw EProductError(QStringLiteral("Nie znaleziono zapisanego magazynu."));
}

// Deletes only a warehouse that nothing refers to. An id that no longer exists returns quietly,
// since there is nothing left to do.
void TProductRepository::DeleteWarehouse(int id)
{
    TWarehouse warehouse;
    if (!FindWarehouse(id, warehouse))
        return;
    RequireCompany(warehouse.CompanyId);
    // Adds up three kinds of use: stock lines, document headers, where the warehouse may be the
    // source or the target of a transfer, and stock counts. A header without lines is enough to
    // block the deletion.
    TDbQuery q(FConnection, QStringLiteral(
                                "SELECT (SELECT COUNT(*) FROM magazyn_pozycja WHERE id_magazyn = :id) + (SELECT COUNT(*) "
                                "FROM magazyn_dokument WHERE id_magazyn = :id OR id_magazyn_docelowy = :id) + (SELECT "
                                "COUNT(*) FROM inwentaryzacja WHERE id_magazyn = :id)"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Field(0).AsInteger() > 0)
        throw EProductError(Format(QStringLiteral("Magazyn %s ma dokumenty magazynowe albo inwentaryzacje - zamiast usuwać, "
                                                  "oznacz go jako nieaktywny."),
                                   warehouse.Caption()));
    RunInTransaction(FConnection, [&] {
        TDbQuery del(FConnection, QStringLiteral("DELETE FROM magazyn WHERE id = :id"));
        del.ParamByName(u"id").SetAsInteger(id);
        del.ExecSQL();
    });
}

// Returns an empty text both for 0, the main warehouse, and for an id that is not found. A caller
// that wants to show the main warehouse by name must supply that name, as FindDocument does.
QString TProductRepository::WarehouseName(int warehouseId)
{
    TWarehouse warehouse;
    return warehouseId != 0 && FindWarehouse(warehouseId, warehouse) ? warehouse.Name : QString();
}

// Throws unless the warehouse can be used by the company. The id 0 stands for the main warehouse,
// which has no row of its own, so it passes at once.
void TProductRepository::CheckWarehouse(int companyId, int warehouseId, bool requireActive)
{
    if (warehouseId == 0)
        return;
    RequireCompany(companyId);
    TWarehouse warehouse;
    // A warehouse of another company gets the same message as a missing one.
    if (!FindWarehouse(warehouseId, warehouse) || warehouse.CompanyId != companyId)
        throw EProductError(QStringLiteral("Nie znaleziono magazynu - mógł zostać usunięty."));
    if (requireActive && !warehouse.Active)
        throw EProductError(Format(QStringLiteral("Magazyn %s jest nieaktywny - wybierz inny magazyn."), warehouse.Caption()));
}

// ---- products ---------------------------------------------------------------------------------

// ---- stock ------------------------------------------------------------------------------------

Money TProductRepository::StockOf(int productId, int exceptDocumentId, int warehouseId)
{
    // Quantities are stored with their sign, so the stock is a plain sum: +10 received and -3
    // issued give 7. A negative warehouse id sums all warehouses, and 0 takes the main one, whose
    // lines may hold NULL or 0. Passing 0 as the document leaves none out.
    TDbQuery q(FConnection, QStringLiteral("SELECT SUM(ilosc) FROM magazyn_pozycja WHERE id_towar = :towar "
                                           "AND id_magazyn_dokument <> :dokument "
                                           "AND (:magazyn < 0 OR COALESCE(id_magazyn, 0) = :magazyn)"));
    q.ParamByName(u"towar").SetAsInteger(productId);
    q.ParamByName(u"dokument").SetAsInteger(exceptDocumentId);
    q.ParamByName(u"magazyn").SetAsInteger(warehouseId);
    q.Open();
    return ReadAmountValue(q.Field(0));
}

// Works out which products would fall short if the signed changes were applied. FindShortages does
// the comparison, and this method supplies it with the current stock and the warehouse names
// through callbacks.
TStockShortageArray TProductRepository::Shortages(const TStockLineArray& changes, int exceptDocumentId)
{
    TStockLineArray lines = changes;
    for (TStockLine& line : lines)
        if (line.Code.isEmpty() && line.Name.isEmpty()) {
            // Code, name and unit are filled in for the message only. A line that already has a
            // code or a name is spared the lookup, and one whose product is not found goes on
            // without them.
            TProduct product;
            if (FindProduct(line.ProductId, product)) {
                line.Code = product.Code;
                line.Name = product.Name;
                line.UnitName = product.UnitName;
            }
        }
    return FindShortages(
        lines, [&](int productId, int warehouseId) { return StockOf(productId, exceptDocumentId, warehouseId); },
        [&](int warehouseId) { return WarehouseName(warehouseId); });
}

// Turns a list of shortages into one exception, so that the methods which write stock can stop
// before they open their transaction. An empty list passes.
void TProductRepository::RequireNoShortages(const TStockShortageArray& shortages)
{
    if (!shortages.empty())
        throw EProductError(QStringLiteral("Za mało towaru na stanie (stan nie może spaść poniżej zera): ")
                            + ShortagesText(shortages) + u'.');
}

// Derives the product's purchase price again from the stored lines, so it must run after the lines
// have been written or deleted. The newest priced line wins by date, then by document id, then by
// position: of documents 10 and 12 with the same date, 12 gives the price.
void TProductRepository::UpdateLastPurchasePrice(int productId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT p.cena FROM magazyn_pozycja p JOIN magazyn_dokument d ON d.id = "
                                           "p.id_magazyn_dokument WHERE p.id_towar = :towar AND p.rola = 1 AND p.cena > 0 "
                                           "AND d.rodzaj IN (1, 3, 5) AND d.zrodlo <> 3 "
                                           "ORDER BY d.data DESC, d.id DESC, p.kolejnosc DESC LIMIT 1"));
    q.ParamByName(u"towar").SetAsInteger(productId);
    q.Open();
    // When no line qualifies any more, the product keeps the price it has instead of dropping to
    // zero.
    if (q.Eof())
        return;
    const Money price = q.Field(0).AsMoney();
    TDbQuery u(FConnection, QStringLiteral("UPDATE towar SET cena_zakupu = :cena WHERE id = :id"));
    SetParamCurrency(u, u"cena", price);
    u.ParamByName(u"id").SetAsInteger(productId);
    u.ExecSQL();
}

// Loads the header, the warehouse names and all the lines, the outgoing halves of transfers
// included. The output is reset first, so a false result leaves an empty document.
bool TProductRepository::FindDocument(int id, TStockDocument& d)
{
    d = TStockDocument();
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + stockmaps::Document().ColumnList()
                                + QStringLiteral(" FROM magazyn_dokument WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        return false;
    d = stockmaps::Document().Read(q);
    // Id 0 has no row to read a name from, so the main warehouse gets its fixed name. For the
    // target, 0 means there is none and the name stays empty.
    d.WarehouseName = d.WarehouseId ? WarehouseName(d.WarehouseId) : kMainWarehouseName;
    d.TargetWarehouseName = d.TargetWarehouseId ? WarehouseName(d.TargetWarehouseId) : QString();

    TDbQuery l(FConnection, kLineSelect);
    l.ParamByName(u"id").SetAsInteger(id);
    l.Open();
    const auto reader = stockmaps::Line().Reader(l);
    for (; !l.Eof(); l.Next()) {
        TStockLine line = reader.Read();
        // kLineSelect does not fetch the document's id, so it is set here from the argument.
        line.DocumentId = id;
        d.Lines.push_back(std::move(line));
    }
    return true;
}

// The throwing form of FindDocument, for callers that cannot go on without the document.
TStockDocument TProductRepository::RequireDocument(int id)
{
    TStockDocument d;
    if (!FindDocument(id, d))
        throw EProductError(MissingDocument(id));
    return d;
}

// Stores a new header under the next number and returns its id. Lines are not written here. The
// argument stays unchanged, so a caller that needs the number has to read the document again.
int TProductRepository::InsertDocument(const TStockDocument& d, const QString& user, const QDateTime& stamp)
{
    const int year = d.Date.year();
    // Numbers run separately for each company, kind and year of the document's date. With 7 as the
    // highest the next is 8, and the first document of a year gets 0 + 1 = 1. Deleting the highest
    // document frees its number for the next one.
    TDbQuery next(FConnection, QStringLiteral("SELECT COALESCE(MAX(numer_kolejny), 0) + 1 FROM magazyn_dokument "
                                              "WHERE id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok"));
    next.ParamByName(u"firma").SetAsInteger(d.CompanyId);
    next.ParamByName(u"rodzaj").SetAsInteger(StockDocumentKindStoredCode(d.Kind));
    next.ParamByName(u"rok").SetAsInteger(year);
    next.Open();
    TStockDocument stored = d;
    stored.Year = year;
    stored.Sequence = next.Field(0).AsInteger();
    stored.CreatedBy = stored.ModifiedBy = user;
    stored.CreatedAt = stored.ModifiedAt = stamp;
    stored.Version = 0;
    return int(stockmaps::Document().Insert(FConnection, QStringLiteral("magazyn_dokument"), stored));
}

// Records who changed the document's lines and when. The version is left alone, so a header opened
// before a line was edited can still be saved without a conflict.
void TProductRepository::TouchDocument(int id, const QString& user)
{
    TDbQuery q(FConnection, QStringLiteral("UPDATE magazyn_dokument SET zmienil = :uzytkownik, data_modyfikacji = :data "
                                           "WHERE id = :id"));
    SetParamText(q, u"uzytkownik", user);
    SetParamDate(q, u"data", CurrentTime());
    q.ParamByName(u"id").SetAsInteger(id);
    q.ExecSQL();
}

// Saves the header only, since lines go through SaveLine. A new document is inserted, while a
// stored one is first compared with its row, because some of its fields are fixed once saved. The
// caller's document is replaced only at the end, after success.
void TProductRepository::SaveDocument(TStockDocument& document, const QString& user)
{
    TStockDocument copy = document.Normalized();
    const TStockValidationResult check = ValidateStockDocument(copy);
    if (!check.IsValid())
        throw EProductError(check.Message);
    if (copy.IsSourceManaged())
        throw EProductError(StockDocumentOriginText(copy));
    RequireCompany(copy.CompanyId);
    const QDateTime stamp = CurrentTime();
    if (copy.Id == 0) {
        // Assembly documents need their product and component lines from the start, and
        // SaveAssembly writes those together with the header.
        if (IsAssemblyKind(copy.Kind))
            throw EProductError(Format(QStringLiteral("Dokument „%s” tworzy się z receptury towaru (kompletacja)."),
                                       StockDocumentKindName(copy.Kind)));
        if (copy.IsRetailIssue()) {
            if (copy.SourceId == 0)
                throw EProductError(
                    QStringLiteral("Wydanie do sprzedaży detalicznej wymaga zapisanego paragonu albo raportu dobowego."));
            // A retail source may have one issue per company. If there is one already, the message
            // gives its number so that the user can open it.
            TDbQuery q(FConnection, QStringLiteral("SELECT id FROM magazyn_dokument WHERE id_firma = :firma AND zrodlo = "
                                                   ":zrodlo AND id_zrodlo = :id_zrodlo"));
            q.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
            q.ParamByName(u"zrodlo").SetAsInteger(StockSourceCode(copy.Source));
            q.ParamByName(u"id_zrodlo").SetAsInteger(copy.SourceId);
            q.Open();
            if (!q.Eof())
                throw EProductError(Format(QStringLiteral("Do dokumentu %s jest już wydanie %s - otwórz je i popraw pozycje."),
                                           copy.SourceNumber, RequireDocument(q.Field(0).AsInteger()).Number()));
        }
        // A new document needs active warehouses. The update branch repeats this check only when a
        // warehouse changes, so documents of a warehouse deactivated later can still be edited.
        CheckWarehouse(copy.CompanyId, copy.WarehouseId, true);
        CheckWarehouse(copy.CompanyId, copy.TargetWarehouseId, true);
        // The first test keeps an empty check from being called. With no check registered the
        // condition fails, so delivery receipts are refused by default.
        if (copy.IsDeliveryReceipt() && !(DeliveryCheck() && DeliveryCheck()(FConnection, copy.CompanyId, copy.WarehouseId)))
            throw EProductError(QStringLiteral("Przyjęcie z dostawy bez faktury (PZ z dostawy) jest tylko w magazynie z "
                                               "włączonym WMS - poza WMS towar bez faktury przyjmuje się przyjęciem "
                                               "wewnętrznym (PW)."));
        RunInTransaction(FConnection, [&] { copy.Id = InsertDocument(copy, user, stamp); });
    } else {
        const TStockDocument stored = RequireDocument(copy.Id);
        // The source was tested on the caller's copy above, but the stored row decides what the
        // document really is, so it is tested again here.
        if (stored.IsSourceManaged())
            throw EProductError(StockDocumentOriginText(stored));
        if (stored.IsInvoicedExternalIssue())
            throw EProductError(StockIssueLinkText(stored));
        if (stored.Kind != copy.Kind || stored.Source != copy.Source)
            throw EProductError(Format(QStringLiteral("Rodzaju dokumentu %s nie zmienia się po zapisaniu."), stored.Number()));
        // Date and source number of an invoice receipt must stay as stored. Its other header
        // fields, such as the description, can still be changed.
        if (stored.IsInvoiceReceipt() && (stored.Date != copy.Date || stored.SourceNumber != copy.SourceNumber))
            throw EProductError(PurchaseReceiptText(stored));
        // Comparing versions before the write allows a message that names the other user. A change
        // made between this read and the UPDATE is caught by the row count below.
        if (stored.Version != copy.Version)
            throw EProductConflictError(Format(QStringLiteral("Dokument %s zmienił w międzyczasie inny użytkownik (%s) - "
                                                              "zamknij okno i otwórz go ponownie."),
                                               stored.Number(), stored.ModifiedBy));
        // Each line carries its own warehouse id, copied from the header when it was saved.
        // Changing the header of a document with lines would leave the stock in the old warehouse,
        // so it is allowed only while the document is empty.
        if (stored.WarehouseId != copy.WarehouseId || stored.TargetWarehouseId != copy.TargetWarehouseId) {
            if (!stored.Lines.empty())
                throw EProductError(Format(QStringLiteral("Dokument %s ma pozycje - aby zmienić magazyn, usuń pozycje albo "
                                                          "wystaw nowy dokument."),
                                           stored.Number()));
            CheckWarehouse(copy.CompanyId, copy.WarehouseId, true);
            CheckWarehouse(copy.CompanyId, copy.TargetWarehouseId, true);
        }
        RunInTransaction(FConnection, [&] {
            copy.ModifiedBy = user;
            copy.ModifiedAt = stamp;
            TDbQuery q(FConnection, QStringLiteral("UPDATE magazyn_dokument SET ") + SetListOf(kDocumentEdited)
                                        + QStringLiteral(", wersja = wersja + 1, ") + SetListOf(kDocumentParties)
                                        + QStringLiteral(" WHERE id = :id AND wersja = :wersja"));
            stockmaps::Document().Bind(q, copy);
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(QStringLiteral("Dokument %s zmienił w międzyczasie inny użytkownik - "
                                                                  "zamknij okno i otwórz go ponownie."),
                                                   stored.Number()));
            // Moving the date can change which line is the newest, so the purchase prices are
            // derived again after the UPDATE. The stored lines are enough for this, as a header
            // save does not touch them.
            const std::vector<int> products = LineProductIds(stored.Lines);
            if (stored.Kind == sdkReceipt || stored.Kind == sdkPurchase || stored.Kind == sdkAssembly)
                for (int id : products)
                    UpdateLastPurchasePrice(id);
            // Of the header fields, only the date leads to revaluation here, so a new description
            // or contractor does not cost a rebuild.
            if (stored.Date != copy.Date)
                RebuildFifo(QList<int>(products.begin(), products.end()));
        });
    }
    // Reads the document again to give the caller its number, its new version and the warehouse
    // names.
    document = RequireDocument(copy.Id);
}

// Adds a line when its Id is 0 and changes the stored one otherwise. It validates, builds the
// signed line and, for a transfer, its outgoing half, checks the stock, and then writes, refreshes
// prices and revalues in one transaction. The caller's line is replaced only after that.
void TProductRepository::SaveLine(int documentId, TStockLine& line, const QString& user)
{
    const TStockDocument d = RequireDocument(documentId);
    if (d.IsSourceManaged())
        throw EProductError(StockDocumentOriginText(d));
    if (d.IsInvoicedExternalIssue())
        throw EProductError(StockIssueLinkText(d));
    if (d.IsInvoiceReceipt())
        throw EProductError(PurchaseReceiptText(d));
    RequireCompany(d.CompanyId);
    TProduct product;
    // A line without a product skips the lookup and goes to ValidateStockLine with an empty
    // product.
    if (line.ProductId != 0 && !FindProduct(line.ProductId, product))
        throw EProductError(QStringLiteral("Nie znaleziono towaru - mógł zostać usunięty z kartoteki."));
    const TStockValidationResult check = ValidateStockLine(d, product, line.Quantity, line.Price);
    if (!check.IsValid())
        throw EProductError(check.Message);
    // An empty unit with factor 1 stands for the product's base unit. A typed unit with factor 12
    // is kept under its canonical name with 12, while one with factor 1 is stored as empty. The
    // quantity is not multiplied by the factor here.
    QString unit;
    Money factor = Money::FromInt(1);
    const QString typed = line.LineUnit.trimmed();
    if (!typed.isEmpty()) {
        const Money f = product.UnitFactor(typed);
        // A zero factor means that the product does not have the typed unit.
        if (f.IsZero())
            throw EProductError(Format(QStringLiteral("Towar %s nie ma jednostki „%s”."), product.Caption(), typed));
        if (f != Money::FromInt(1)) {
            unit = product.CanonicalUnitName(typed);
            factor = f;
        }
    }
    // Points into d.Lines, which stays constant until the method returns, so the pointer is still
    // valid inside the transaction. Null means that the line is new.
    const TStockLine* former = nullptr;
    if (line.Id != 0) {
        const auto at = std::find_if(d.Lines.begin(), d.Lines.end(), [&](const TStockLine& l) { return l.Id == line.Id; });
        if (at == d.Lines.end())
            throw EProductError(productrepo::MissingLineText());
        // The outgoing half is always built from the incoming line, so it may not be edited on its
        // own, or the two could differ.
        if (at->Role == slrTransferOut)
            throw EProductError(
                QStringLiteral("Pozycję przesunięcia zmienia się w wierszu przychodu do magazynu docelowego."));
        former = &*at;
    }
    // The user types a plain quantity and the document's kind gives it the sign: 5 in a kind with
    // sign -1 is stored as -5. The result is rounded to four decimals.
    TStockLine stored = TStockLine::Make(product.Id, MultiplyRounded(line.Quantity, Money::FromInt(StockDocumentKindSign(d.Kind)), 4),
                                         line.Price, slrItem);
    // For these three kinds a price left at zero is replaced by the product's current purchase
    // price.
    if ((d.Kind == sdkIssue || d.Kind == sdkSale || d.Kind == sdkTransfer) && line.Price.IsZero())
        stored.Price = product.PurchasePrice;
    stored.Id = line.Id;
    stored.DocumentId = documentId;
    stored.Code = product.Code;
    stored.Name = product.Name;
    stored.UnitName = product.UnitName;
    // In a transfer the item itself is the arrival in the target warehouse. The half made below
    // takes the goods out of the source.
    stored.WarehouseId = d.Kind == sdkTransfer ? d.TargetWarehouseId : d.WarehouseId;
    stored.LineUnit = unit;
    stored.Factor = factor;
    // An edited line keeps its number. A new one comes after the last item: with three items it
    // gets 4. Only items are counted, because an outgoing half shares the number of its item.
    stored.Position = former ? former->Position : int(ItemLines(d.Lines).size()) + 1;
    std::optional<TStockLine> out;
    if (d.Kind == sdkTransfer) {
        // The half starts as a copy, so product, price, unit and position match the item. Its Id
        // is cleared because the copied one belongs to the item. A move of 5 becomes +5 in the
        // target and -5 in the source.
        TStockLine half = stored;
        half.Id = 0;
        half.Quantity = -stored.Quantity;
        half.Role = slrTransferOut;
        half.WarehouseId = d.WarehouseId;
        out = half;
    }
    // The stock still contains the former line, because Shortages is called with 0 and leaves no
    // document out. The former quantities are therefore taken back before the new ones are added:
    // changing an issue from -10 to -12 gives +10 and -12, so only 2 more are needed.
    TStockLineArray changes;
    if (former) {
        changes.push_back(Negated(*former));
        for (const TStockLine& l : d.Lines)
            if (l.Role == slrTransferOut && l.Position == former->Position)
                changes.push_back(Negated(l));
    }
    changes.push_back(stored);
    if (out)
        changes.push_back(*out);
    RequireNoShortages(Shortages(changes, 0));

    // Updates a line that has an Id and inserts one that does not. It takes a reference so that
    // the new id reaches stored and out, and the reload below needs it to find the line.
    const auto write = [&](TStockLine& l) {
        static const QStringList inserted = QStringList{QStringLiteral("id_magazyn_dokument"), QStringLiteral("kolejnosc"),
                                                        QStringLiteral("rola")}
                                            + kLineEdited;
        TDbQuery q(FConnection, l.Id != 0 ? QStringLiteral("UPDATE magazyn_pozycja SET ") + SetListOf(kLineEdited)
                                                + QStringLiteral(" WHERE id = :id")
                                          : InsertSql(QStringLiteral("magazyn_pozycja"), inserted,
                                                      FConnection.Dialect(), true));
        TStockLine row = l;
        row.DocumentId = documentId;
        stockmaps::Line().Bind(q, row);
        if (l.Id == 0)
            l.Id = int(ExecInsertReturningId(q));
        else
            q.ExecSQL();
    };
    RunInTransaction(FConnection, [&] {
        write(stored);
        if (out) {
            // The stored half is found by its role and the shared position, and its id turns the
            // write into an update. Without it each edit of a transfer would add another outgoing
            // half.
            for (const TStockLine& l : d.Lines)
                if (former && l.Role == slrTransferOut && l.Position == former->Position)
                    out->Id = l.Id;
            write(*out);
        }
        TouchDocument(documentId, user);
        // When the edit swaps the product, the former one is affected as well: its newest purchase
        // line may be gone and its stock has changed. Both are therefore refreshed.
        std::vector<int> products;
        productrepo::AppendId(products, stored.ProductId);
        if (former)
            productrepo::AppendId(products, former->ProductId);
        if (d.Kind == sdkReceipt || d.Kind == sdkPurchase)
            for (int id : products)
                UpdateLastPurchasePrice(id);
        RebuildFifo(QList<int>(products.begin(), products.end()));
        // Runs after the line is written and inside the same transaction, so the order's
        // realizations change together with the issue.
        if (d.OrderId != 0)
            SyncIssueRealizations(documentId);
    });
    const TStockDocument reloaded = RequireDocument(documentId);
    // Gives the caller the line as stored, with its id, signed quantity and product names.
    for (const TStockLine& l : reloaded.Lines)
        if (l.Id == stored.Id)
            line = l;
}

// Deletes one item, together with its outgoing half in a transfer. The caller knows only the
// line's id, so the document is looked up first, and its kind and source decide whether the line
// may go.
void TProductRepository::DeleteLine(int id, const QString& user)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id_magazyn_dokument FROM magazyn_pozycja WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        throw EProductError(productrepo::MissingLineText());
    const TStockDocument d = RequireDocument(q.Field(0).AsInteger());
    if (d.IsSourceManaged())
        throw EProductError(StockDocumentOriginText(d));
    // The lines of an assembly belong together: without one component the document would no longer
    // match what was built.
    if (IsAssemblyKind(d.Kind))
        throw EProductError(Format(QStringLiteral("Pozycji dokumentu „%s” nie usuwa się pojedynczo - usuń cały dokument."),
                                   StockDocumentKindName(d.Kind)));
    if (d.IsInvoicedExternalIssue())
        throw EProductError(StockIssueLinkText(d));
    if (d.IsInvoiceReceipt())
        throw EProductError(PurchaseReceiptText(d));
    RequireCompany(d.CompanyId);
    const auto at = std::find_if(d.Lines.begin(), d.Lines.end(), [&](const TStockLine& l) { return l.Id == id; });
    if (at == d.Lines.end())
        throw EProductError(productrepo::MissingLineText());
    if (at->Role == slrTransferOut)
        throw EProductError(QStringLiteral("Pozycję przesunięcia usuwa się w wierszu przychodu do magazynu docelowego."));
    // Holds copies of the lines to delete. For a transfer the other half is found by its shared
    // position, since removing one side alone would create or lose stock.
    TStockLineArray removed{*at};
    if (d.Kind == sdkTransfer)
        for (const TStockLine& l : d.Lines)
            if (l.Role == slrTransferOut && l.Position == at->Position)
                removed.push_back(l);
    TStockLineArray changes;
    for (const TStockLine& l : removed)
        changes.push_back(Negated(l));
    // Removing a receipt line takes goods away and may fail here, for example when 5 were received
    // and 3 of them have since been issued.
    RequireNoShortages(Shortages(changes, 0));
    RunInTransaction(FConnection, [&] {
        for (const TStockLine& l : removed) {
            TDbQuery del(FConnection, QStringLiteral("DELETE FROM magazyn_pozycja WHERE id = :id"));
            del.ParamByName(u"id").SetAsInteger(l.Id);
            del.ExecSQL();
        }
        // Close the gap: the items 1, 2, 3 ... and each outgoing half beside its item.
        int position = 0;
        for (const TStockLine& l : ItemLines(d.Lines)) {
            if (l.Id == id)
                continue;
            ++position;
            if (l.Position == position)
                continue;
            // One UPDATE by the old number moves an item and its outgoing half together. After
            // deleting item 2 of 4, item 3 becomes 2 and then 4 becomes 3. Going upwards matters,
            // because each new number has been vacated before it is used.
            TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET kolejnosc = :nowa WHERE id_magazyn_dokument = "
                                                   ":dokument AND kolejnosc = :dawna"));
            u.ParamByName(u"nowa").SetAsInteger(position);
            u.ParamByName(u"dokument").SetAsInteger(d.Id);
            u.ParamByName(u"dawna").SetAsInteger(l.Position);
            u.ExecSQL();
        }
        TouchDocument(d.Id, user);
        // Runs after the DELETE, so the removed line can no longer supply the price.
        if (d.Kind == sdkReceipt || d.Kind == sdkPurchase)
            UpdateLastPurchasePrice(at->ProductId);
        RebuildFifo(at->ProductId);
        if (d.OrderId != 0)
            SyncIssueRealizations(d.Id);
    });
}

// Writes a complete assembly or disassembly: the lines come from the product's recipe, and header
// and lines are stored in one transaction. The stock is checked before anything is written.
TStockDocument TProductRepository::SaveAssembly(int companyId, int productId, Money quantity, const QDate& date,
                                                const QString& description, bool disassembly, const QString& user,
                                                int warehouseId)
{
    TStockDocument d;
    d.InitNew(companyId, disassembly ? sdkDisassembly : sdkAssembly, date);
    d.Description = description;
    d.WarehouseId = warehouseId;
    d = d.Normalized();
    const TStockValidationResult check = ValidateStockDocument(d);
    if (!check.IsValid())
        throw EProductError(check.Message);
    RequireCompany(companyId);
    CheckWarehouse(companyId, warehouseId, true);
    TProduct product;
    if (!FindProduct(productId, product))
        throw EProductError(Format(QStringLiteral("Nie znaleziono pozycji kartoteki (id %d) - mogła zostać usunięta."), productId));
    if (product.CompanyId != companyId)
        throw EProductError(QStringLiteral("Towar należy do kartoteki innej firmy."));
    const QString message = ValidateAssembly(product, quantity);
    if (!message.isEmpty())
        throw EProductError(message);
    TStockLineArray lines = AssemblyLines(product, quantity, disassembly);
    // The warehouse has to be set before the shortage check, which looks at the stock of the
    // warehouse named in each line.
    for (TStockLine& l : lines)
        l.WarehouseId = warehouseId;
    RequireNoShortages(Shortages(lines, 0));
    const QDateTime stamp = CurrentTime();
    RunInTransaction(FConnection, [&] {
        d.Id = InsertDocument(d, user, stamp);
        for (const TStockLine& l : lines) {
            TStockLine row = l;
            row.DocumentId = d.Id;
            // Component lines record the product they were used for or taken from. The product's
            // own line gets 0.
            row.SetId = l.Role == slrComponent ? productId : 0;
            row.WarehouseId = warehouseId;
            TDbQuery q(FConnection, InsertSql(QStringLiteral("magazyn_pozycja"),
                                              {QStringLiteral("id_magazyn_dokument"), QStringLiteral("kolejnosc"),
                                               QStringLiteral("id_towar"), QStringLiteral("ilosc"), QStringLiteral("cena"),
                                               QStringLiteral("rola"), QStringLiteral("id_towar_zestaw"),
                                               QStringLiteral("id_magazyn")},
                                              FConnection.Dialect(), false));
            stockmaps::Line().Bind(q, row);
            q.ExecSQL();
        }
        // Only an assembly refreshes the price, and only for the product built. It must follow the
        // inserts, because the price is read from the stored lines.
        if (!disassembly)
            UpdateLastPurchasePrice(productId);
        // The order of revaluation follows the flow of value, with lines[0] taken as the product
        // itself and the rest as its components. Building A from B and C gives B, C, A, as the
        // cost of A rests on its parts. Taking A apart gives A, B, C.
        QList<int> order;
        if (!disassembly)
            for (size_t i = 1; i < lines.size(); ++i)
                order << lines[i].ProductId;
        order << productId;
        if (disassembly)
            for (size_t i = 1; i < lines.size(); ++i)
                order << lines[i].ProductId;
        RebuildFifo(order);
    });
    return RequireDocument(d.Id);
}

// Deletes a whole document with its lines and order realizations. This is also the way to remove
// an assembly, whose lines cannot be deleted singly. Documents tied to stock counts or sales
// invoices are refused.
void TProductRepository::DeleteDocument(int id)
{
    const TStockDocument d = RequireDocument(id);
    if (d.Source == ssStockCount || d.Source == ssInventory)
        throw EProductError(StockDocumentOriginText(d));
    if (d.Kind == sdkSale && d.Source == ssSalesInvoice)
        throw EProductError(Format(QStringLiteral("Dokument %s powstał z faktury %s - usuwa się go razem z fakturą (albo jej "
                                                  "pozycjami z kartoteki)."),
                                   d.Number(), d.SourceNumber));
    if (d.IsInvoicedExternalIssue())
        throw EProductError(StockIssueLinkText(d));
    RequireCompany(d.CompanyId);
    // Undoing a document reverses each of its lines, both halves of a transfer included. Goods
    // that were received and have since left the warehouse show up as a shortage and stop the
    // deletion.
    TStockLineArray changes;
    for (const TStockLine& l : d.Lines)
        changes.push_back(Negated(l));
    RequireNoShortages(Shortages(changes, 0));
    RunInTransaction(FConnection, [&] {
        // The rows that refer to the document go first and the header last, so at no point does a
        // line or a realization point to a missing document.
        for (const char16_t* sql :
             {u"DELETE FROM zamowienie_realizacja WHERE zrodlo IN (1, 3) AND id_dokument = :id",
              u"DELETE FROM magazyn_pozycja WHERE id_magazyn_dokument = :id", u"DELETE FROM magazyn_dokument WHERE id = :id"}) {
            TDbQuery del(FConnection, QString::fromUtf16(sql));
            del.ParamByName(u"id").SetAsInteger(id);
            del.ExecSQL();
        }
        // Prices are refreshed for all the document's products, whatever its kind. The lines are
        // already deleted, so an older purchase can take over. The product ids come from d, which
        // was loaded before the deletion.
        for (int productId : LineProductIds(d.Lines))
            UpdateLastPurchasePrice(productId);
        const std::vector<int> products = LineProductIds(d.Lines);
        RebuildFifo(QList<int>(products.begin(), products.end()));
    });
}

} // namespace vendaro
