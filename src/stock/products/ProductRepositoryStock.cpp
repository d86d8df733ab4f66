// The warehouses and the hand-made stock documents of the product repository:
// every write checks the stock it takes away, runs in one transaction,
// refreshes the purchase prices and revalues the products it touches.
#include "stock/products/ProductRepository.h"
#include "stock/products/StockOrder.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

const QString kWarehouseColumns = QStringLiteral(
    "id, id_firma, kod, nazwa, opis, aktywny, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja");

TWarehouse ReadWarehouse(const TDbQuery& q)
{
    TWarehouse w;
    w.Id = q.Field(0).AsInteger();
    w.CompanyId = q.Field(1).AsInteger();
    w.Code = q.Field(2).AsString();
    w.Name = q.Field(3).AsString();
    w.Description = q.Field(4).AsString();
    w.Active = q.Field(5).AsInteger() != 0;
    w.CreatedBy = q.Field(6).AsString();
    w.CreatedAt = q.Field(7).AsDateTime();
    w.ModifiedBy = q.Field(8).AsString();
    w.ModifiedAt = q.Field(9).AsDateTime();
    w.Version = q.Field(10).AsInteger();
    return w;
}

Money FieldMoney(const TDbField& f) { return f.IsNull() ? Money() : f.AsMoney(); }

QString MissingDocument(int id)
{
    return Format(QStringLiteral("Nie znaleziono dokumentu magazynowego (id %d) - mógł zostać usunięty."), id);
}

const QString kMissingLine = QStringLiteral("Nie znaleziono pozycji dokumentu - mogła zostać usunięta.");

void Append(std::vector<int>& ids, int id)
{
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

TStockLine Negated(TStockLine line)
{
    line.Quantity = -line.Quantity;
    return line;
}

struct TUsageEntry {
    QString Name;
    TProductRepository::TProductUsageCheck Check;
};

QList<TUsageEntry>& UsageChecks()
{
    static QList<TUsageEntry> checks;
    return checks;
}

TProductRepository::TDeliveryReceiptCheck& DeliveryCheck()
{
    static TProductRepository::TDeliveryReceiptCheck check;
    return check;
}

const QString kDocumentColumns = QStringLiteral(
    "id, id_firma, rodzaj, rok, numer_kolejny, data, opis, zrodlo, id_zrodlo, numer_zrodla, utworzyl, data_utworzenia, "
    "zmienil, data_modyfikacji, wersja, id_magazyn, id_magazyn_docelowy, id_kontrahent, kontrahent_nazwa, "
    "kontrahent_identyfikator, id_faktura_wz, numer_faktury_wz, id_zamowienie, id_faktura_zakupu, numer_faktury_zakupu");

TStockDocument ReadDocumentHeader(const TDbQuery& q)
{
    TStockDocument d;
    d.Id = q.Field(0).AsInteger();
    d.CompanyId = q.Field(1).AsInteger();
    d.Kind = StockDocumentKindFromCode(q.Field(2).AsInteger());
    d.Year = q.Field(3).AsInteger();
    d.Sequence = q.Field(4).AsInteger();
    d.Date = q.Field(5).AsDate();
    d.Description = q.Field(6).AsString();
    d.Source = StockSourceFromCode(q.Field(7).AsInteger());
    d.SourceId = q.Field(8).AsInteger();
    d.SourceNumber = q.Field(9).AsString();
    d.CreatedBy = q.Field(10).AsString();
    d.CreatedAt = q.Field(11).AsDateTime();
    d.ModifiedBy = q.Field(12).AsString();
    d.ModifiedAt = q.Field(13).AsDateTime();
    d.Version = q.Field(14).AsInteger();
    d.WarehouseId = q.Field(15).AsInteger();
    d.TargetWarehouseId = q.Field(16).AsInteger();
    d.Party = {q.Field(17).AsInteger(), q.Field(18).AsString(), q.Field(19).AsString()};
    d.InvoiceId = q.Field(20).AsInteger();
    d.InvoiceNumber = q.Field(21).AsString();
    d.OrderId = q.Field(22).AsInteger();
    d.PurchaseInvoiceId = q.Field(23).AsInteger();
    d.PurchaseInvoiceNumber = q.Field(24).AsString();
    return d;
}

} // namespace

void TProductRepository::RegisterUsageCheck(const QString& name, TProductUsageCheck check)
{
    // Names are identifiers: "WMS" and "wms" are one check.
    UsageChecks().removeIf([&](const TUsageEntry& e) { return SameTextAscii(e.Name, name); });
    UsageChecks().append({name, std::move(check)});
}

void TProductRepository::UnregisterUsageCheck(const QString& name)
{
    UsageChecks().removeIf([&](const TUsageEntry& e) { return SameTextAscii(e.Name, name); });
}

void TProductRepository::RegisterDeliveryCheck(TDeliveryReceiptCheck check) { DeliveryCheck() = std::move(check); }

QStringList TProductRepository::ProductUsageOfModules(int productId)
{
    QStringList phrases;
    for (const TUsageEntry& entry : UsageChecks())
        if (entry.Check) {
            const QString phrase = entry.Check(FConnection, productId);
            if (!phrase.isEmpty())
                phrases << phrase;
        }
    return phrases;
}

// ---- warehouses -------------------------------------------------------------------------------

bool TProductRepository::UsesWarehouses(int companyId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM magazyn WHERE id_firma = :firma"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

TWarehouseArray TProductRepository::GetWarehouses(int companyId, bool includeInactive)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + kWarehouseColumns
                                + QStringLiteral(" FROM magazyn WHERE id_firma = :firma AND (aktywny <> 0 OR :wszystkie = 1) "
                                                 "ORDER BY kod, id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"wszystkie").SetAsInteger(includeInactive ? 1 : 0);
    q.Open();
    TWarehouseArray result;
    for (; !q.Eof(); q.Next())
        result.push_back(ReadWarehouse(q));
    return result;
}

bool TProductRepository::FindWarehouse(int id, TWarehouse& warehouse)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + kWarehouseColumns + QStringLiteral(" FROM magazyn WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    warehouse = q.Eof() ? TWarehouse() : ReadWarehouse(q);
    return !q.Eof();
}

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
        q.ParamByName(u"id").SetAsInteger(copy.Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            if (q.Field(0).AsString().toUpper() == copy.Code.toUpper())
                throw EProductError(Format(QStringLiteral("Skrót magazynu „%s” jest już używany w tej firmie."), copy.Code));
    }
    const QDateTime stamp = CurrentTime();
    RunInTransaction(FConnection, [&] {
        if (copy.Id == 0) {
            TDbQuery q(FConnection, QStringLiteral("INSERT INTO magazyn (id_firma, kod, nazwa, opis, aktywny, utworzyl, "
                                                   "data_utworzenia, zmienil, data_modyfikacji, wersja) VALUES (:firma, "
                                                   ":kod, :nazwa, :opis, :aktywny, :uzytkownik, :data, :uzytkownik, :data, 0)"));
            q.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
            SetParamText(q, u"kod", copy.Code);
            SetParamText(q, u"nazwa", copy.Name);
            SetParamText(q, u"opis", copy.Description);
            q.ParamByName(u"aktywny").SetAsInteger(copy.Active ? 1 : 0);
            SetParamText(q, u"uzytkownik", user);
            SetParamDate(q, u"data", stamp);
            q.ExecSQL();
            copy.Id = int(q.LastInsertId());
        } else {
            TDbQuery q(FConnection, QStringLiteral("UPDATE magazyn SET kod = :kod, nazwa = :nazwa, opis = :opis, "
                                                   "aktywny = :aktywny, zmienil = :uzytkownik, data_modyfikacji = :data, "
                                                   "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"));
            SetParamText(q, u"kod", copy.Code);
            SetParamText(q, u"nazwa", copy.Name);
            SetParamText(q, u"opis", copy.Description);
            q.ParamByName(u"aktywny").SetAsInteger(copy.Active ? 1 : 0);
            SetParamText(q, u"uzytkownik", user);
            SetParamDate(q, u"data", stamp);
            q.ParamByName(u"id").SetAsInteger(copy.Id);
            q.ParamByName(u"wersja").SetAsInteger(copy.Version);
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(
                    QStringLiteral("Magazyn %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie."),
                    copy.Code));
        }
    });
    if (!FindWarehouse(copy.Id, warehouse))
        throw EProductError(QStringLiteral("Nie znaleziono zapisanego magazynu."));
}

void TProductRepository::DeleteWarehouse(int id)
{
    TWarehouse warehouse;
    if (!FindWarehouse(id, warehouse))
        return;
    RequireCompany(warehouse.CompanyId);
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

QString TProductRepository::WarehouseName(int warehouseId)
{
    TWarehouse warehouse;
    return warehouseId != 0 && FindWarehouse(warehouseId, warehouse) ? warehouse.Name : QString();
}

void TProductRepository::CheckWarehouse(int companyId, int warehouseId, bool requireActive)
{
    if (warehouseId == 0)
        return;
    RequireCompany(companyId);
    TWarehouse warehouse;
    if (!FindWarehouse(warehouseId, warehouse) || warehouse.CompanyId != companyId)
        throw EProductError(QStringLiteral("Nie znaleziono magazynu - mógł zostać usunięty."));
    if (requireActive && !warehouse.Active)
        throw EProductError(Format(QStringLiteral("Magazyn %s jest nieaktywny - wybierz inny magazyn."), warehouse.Caption()));
}

// ---- products ---------------------------------------------------------------------------------

// ---- stock ------------------------------------------------------------------------------------

Money TProductRepository::StockOf(int productId, int exceptDocumentId, int warehouseId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT SUM(ilosc) FROM magazyn_pozycja WHERE id_towar = :towar "
                                           "AND id_magazyn_dokument <> :dokument "
                                           "AND (:magazyn < 0 OR COALESCE(id_magazyn, 0) = :magazyn)"));
    q.ParamByName(u"towar").SetAsInteger(productId);
    q.ParamByName(u"dokument").SetAsInteger(exceptDocumentId);
    q.ParamByName(u"magazyn").SetAsInteger(warehouseId);
    q.Open();
    return FieldMoney(q.Field(0));
}

TStockShortageArray TProductRepository::Shortages(const TStockLineArray& changes, int exceptDocumentId)
{
    TStockLineArray lines = changes;
    for (TStockLine& line : lines)
        if (line.Code.isEmpty() && line.Name.isEmpty()) {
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

void TProductRepository::RequireNoShortages(const TStockShortageArray& shortages)
{
    if (!shortages.empty())
        throw EProductError(QStringLiteral("Za mało towaru na stanie (stan nie może spaść poniżej zera): ")
                            + ShortagesText(shortages) + u'.');
}

void TProductRepository::UpdateLastPurchasePrice(int productId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT p.cena FROM magazyn_pozycja p JOIN magazyn_dokument d ON d.id = "
                                           "p.id_magazyn_dokument WHERE p.id_towar = :towar AND p.rola = 1 AND p.cena > 0 "
                                           "AND d.rodzaj IN (1, 3, 5) AND d.zrodlo <> 3 "
                                           "ORDER BY d.data DESC, d.id DESC, p.kolejnosc DESC LIMIT 1"));
    q.ParamByName(u"towar").SetAsInteger(productId);
    q.Open();
    if (q.Eof())
        return;
    const Money price = q.Field(0).AsMoney();
    TDbQuery u(FConnection, QStringLiteral("UPDATE towar SET cena_zakupu = :cena WHERE id = :id"));
    SetParamCurrency(u, u"cena", price);
    u.ParamByName(u"id").SetAsInteger(productId);
    u.ExecSQL();
}

bool TProductRepository::FindDocument(int id, TStockDocument& d)
{
    d = TStockDocument();
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + kDocumentColumns
                                + QStringLiteral(" FROM magazyn_dokument WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        return false;
    d = ReadDocumentHeader(q);
    d.WarehouseName = d.WarehouseId ? WarehouseName(d.WarehouseId) : kMainWarehouseName;
    d.TargetWarehouseName = d.TargetWarehouseId ? WarehouseName(d.TargetWarehouseId) : QString();

    TDbQuery l(FConnection, QStringLiteral("SELECT p.id, p.kolejnosc, p.id_towar, p.ilosc, p.cena, p.rola, p.id_towar_zestaw, "
                                           "p.id_magazyn, p.jednostka, p.przelicznik, p.partia, p.data_waznosci, p.id_partia, "
                                           "t.kod, t.nazwa, t.jednostka AS jednostka_towaru FROM magazyn_pozycja p "
                                           "JOIN towar t ON t.id = p.id_towar WHERE p.id_magazyn_dokument = :id "
                                           "ORDER BY p.kolejnosc, p.id"));
    l.ParamByName(u"id").SetAsInteger(id);
    l.Open();
    for (; !l.Eof(); l.Next()) {
        TStockLine line;
        line.Id = l.Field(0).AsInteger();
        line.DocumentId = id;
        line.Position = l.Field(1).AsInteger();
        line.ProductId = l.Field(2).AsInteger();
        line.Quantity = FieldMoney(l.Field(3));
        line.Price = FieldMoney(l.Field(4));
        line.Role = StockLineRoleFromCode(l.Field(5).AsInteger());
        line.SetId = l.Field(6).AsInteger();
        line.WarehouseId = l.Field(7).AsInteger();
        line.LineUnit = l.Field(8).AsString();
        line.Factor = l.Field(9).IsNull() ? Money::FromInt(1) : l.Field(9).AsMoney();
        line.Batch = l.Field(10).AsString();
        line.Expiry = l.Field(11).AsDate();
        line.BatchLineId = l.Field(12).AsInteger();
        line.Code = l.Field(13).AsString();
        line.Name = l.Field(14).AsString();
        line.UnitName = l.Field(15).AsString();
        d.Lines.push_back(std::move(line));
    }
    return true;
}

TStockDocument TProductRepository::RequireDocument(int id)
{
    TStockDocument d;
    if (!FindDocument(id, d))
        throw EProductError(MissingDocument(id));
    return d;
}

int TProductRepository::InsertDocument(const TStockDocument& d, const QString& user, const QDateTime& stamp)
{
    const int year = d.Date.year();
    TDbQuery next(FConnection, QStringLiteral("SELECT COALESCE(MAX(numer_kolejny), 0) + 1 FROM magazyn_dokument "
                                              "WHERE id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok"));
    next.ParamByName(u"firma").SetAsInteger(d.CompanyId);
    next.ParamByName(u"rodzaj").SetAsInteger(StockDocumentKindStoredCode(d.Kind));
    next.ParamByName(u"rok").SetAsInteger(year);
    next.Open();
    const int sequence = next.Field(0).AsInteger();
    TDbQuery q(FConnection,
               QStringLiteral("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data, opis, zrodlo, "
                              "id_zrodlo, numer_zrodla, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja, "
                              "id_magazyn, id_magazyn_docelowy, id_kontrahent, kontrahent_nazwa, kontrahent_identyfikator, "
                              "id_zamowienie) VALUES (:firma, :rodzaj, :rok, :numer, :data, :opis, :zrodlo, :id_zrodlo, "
                              ":numer_zrodla, :uzytkownik, :stempel, :uzytkownik, :stempel, 0, :magazyn, :docelowy, "
                              ":kontrahent, :kontrahent_nazwa, :kontrahent_identyfikator, :zamowienie)"));
    q.ParamByName(u"firma").SetAsInteger(d.CompanyId);
    q.ParamByName(u"rodzaj").SetAsInteger(StockDocumentKindStoredCode(d.Kind));
    q.ParamByName(u"rok").SetAsInteger(year);
    q.ParamByName(u"numer").SetAsInteger(sequence);
    SetParamDate(q, u"data", d.Date);
    SetParamText(q, u"opis", d.Description);
    q.ParamByName(u"zrodlo").SetAsInteger(StockSourceCode(d.Source));
    SetParamInteger(q, u"id_zrodlo", d.SourceId, true);
    SetParamText(q, u"numer_zrodla", d.SourceNumber);
    SetParamText(q, u"uzytkownik", user);
    SetParamDate(q, u"stempel", stamp);
    SetParamInteger(q, u"magazyn", d.WarehouseId, true);
    SetParamInteger(q, u"docelowy", d.TargetWarehouseId, true);
    SetParamInteger(q, u"kontrahent", d.Party.Id, true);
    SetParamText(q, u"kontrahent_nazwa", d.Party.Name);
    SetParamText(q, u"kontrahent_identyfikator", d.Party.TaxId);
    SetParamInteger(q, u"zamowienie", d.OrderId, true);
    q.ExecSQL();
    return int(q.LastInsertId());
}

void TProductRepository::TouchDocument(int id, const QString& user)
{
    TDbQuery q(FConnection, QStringLiteral("UPDATE magazyn_dokument SET zmienil = :uzytkownik, data_modyfikacji = :data "
                                           "WHERE id = :id"));
    SetParamText(q, u"uzytkownik", user);
    SetParamDate(q, u"data", CurrentTime());
    q.ParamByName(u"id").SetAsInteger(id);
    q.ExecSQL();
}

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
        if (IsAssemblyKind(copy.Kind))
            throw EProductError(Format(QStringLiteral("Dokument „%s” tworzy się z receptury towaru (kompletacja)."),
                                       StockDocumentKindName(copy.Kind)));
        if (copy.IsRetailIssue()) {
            if (copy.SourceId == 0)
                throw EProductError(
                    QStringLiteral("Wydanie do sprzedaży detalicznej wymaga zapisanego paragonu albo raportu dobowego."));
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
        CheckWarehouse(copy.CompanyId, copy.WarehouseId, true);
        CheckWarehouse(copy.CompanyId, copy.TargetWarehouseId, true);
        if (copy.IsDeliveryReceipt() && !(DeliveryCheck() && DeliveryCheck()(FConnection, copy.CompanyId, copy.WarehouseId)))
            throw EProductError(QStringLiteral("Przyjęcie z dostawy bez faktury (PZ z dostawy) jest tylko w magazynie z "
                                               "włączonym WMS - poza WMS towar bez faktury przyjmuje się przyjęciem "
                                               "wewnętrznym (PW)."));
        RunInTransaction(FConnection, [&] { copy.Id = InsertDocument(copy, user, stamp); });
    } else {
        const TStockDocument stored = RequireDocument(copy.Id);
        if (stored.IsSourceManaged())
            throw EProductError(StockDocumentOriginText(stored));
        if (stored.IsInvoicedExternalIssue())
            throw EProductError(StockIssueLinkText(stored));
        if (stored.Kind != copy.Kind || stored.Source != copy.Source)
            throw EProductError(Format(QStringLiteral("Rodzaju dokumentu %s nie zmienia się po zapisaniu."), stored.Number()));
        if (stored.IsInvoiceReceipt() && (stored.Date != copy.Date || stored.SourceNumber != copy.SourceNumber))
            throw EProductError(PurchaseReceiptText(stored));
        if (stored.Version != copy.Version)
            throw EProductConflictError(Format(QStringLiteral("Dokument %s zmienił w międzyczasie inny użytkownik (%s) - "
                                                              "zamknij okno i otwórz go ponownie."),
                                               stored.Number(), stored.ModifiedBy));
        if (stored.WarehouseId != copy.WarehouseId || stored.TargetWarehouseId != copy.TargetWarehouseId) {
            if (!stored.Lines.empty())
                throw EProductError(Format(QStringLiteral("Dokument %s ma pozycje - aby zmienić magazyn, usuń pozycje albo "
                                                          "wystaw nowy dokument."),
                                           stored.Number()));
            CheckWarehouse(copy.CompanyId, copy.WarehouseId, true);
            CheckWarehouse(copy.CompanyId, copy.TargetWarehouseId, true);
        }
        RunInTransaction(FConnection, [&] {
            TDbQuery q(FConnection,
                       QStringLiteral("UPDATE magazyn_dokument SET data = :data, opis = :opis, numer_zrodla = :numer_zrodla, "
                                      "zmienil = :uzytkownik, data_modyfikacji = :stempel, wersja = wersja + 1, id_magazyn = "
                                      ":magazyn, id_magazyn_docelowy = :docelowy, id_kontrahent = :kontrahent, "
                                      "kontrahent_nazwa = :kontrahent_nazwa, kontrahent_identyfikator = "
                                      ":kontrahent_identyfikator WHERE id = :id AND wersja = :wersja"));
            SetParamDate(q, u"data", copy.Date);
            SetParamText(q, u"opis", copy.Description);
            SetParamText(q, u"numer_zrodla", copy.SourceNumber);
            SetParamText(q, u"uzytkownik", user);
            SetParamDate(q, u"stempel", stamp);
            SetParamInteger(q, u"magazyn", copy.WarehouseId, true);
            SetParamInteger(q, u"docelowy", copy.TargetWarehouseId, true);
            SetParamInteger(q, u"kontrahent", copy.Party.Id, true);
            SetParamText(q, u"kontrahent_nazwa", copy.Party.Name);
            SetParamText(q, u"kontrahent_identyfikator", copy.Party.TaxId);
            q.ParamByName(u"id").SetAsInteger(copy.Id);
            q.ParamByName(u"wersja").SetAsInteger(copy.Version);
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(QStringLiteral("Dokument %s zmienił w międzyczasie inny użytkownik - "
                                                                  "zamknij okno i otwórz go ponownie."),
                                                   stored.Number()));
            const std::vector<int> products = LineProductIds(stored.Lines);
            if (stored.Kind == sdkReceipt || stored.Kind == sdkPurchase || stored.Kind == sdkAssembly)
                for (int id : products)
                    UpdateLastPurchasePrice(id);
            if (stored.Date != copy.Date)
                RebuildFifo(QList<int>(products.begin(), products.end()));
        });
    }
    document = RequireDocument(copy.Id);
}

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
    if (line.ProductId != 0 && !FindProduct(line.ProductId, product))
        throw EProductError(QStringLiteral("Nie znaleziono towaru - mógł zostać usunięty z kartoteki."));
    const TStockValidationResult check = ValidateStockLine(d, product, line.Quantity, line.Price);
    if (!check.IsValid())
        throw EProductError(check.Message);
    QString unit;
    Money factor = Money::FromInt(1);
    const QString typed = line.LineUnit.trimmed();
    if (!typed.isEmpty()) {
        const Money f = product.UnitFactor(typed);
        if (f.IsZero())
            throw EProductError(Format(QStringLiteral("Towar %s nie ma jednostki „%s”."), product.Caption(), typed));
        if (f != Money::FromInt(1)) {
            unit = product.CanonicalUnitName(typed);
            factor = f;
        }
    }
    const TStockLine* former = nullptr;
    if (line.Id != 0) {
        const auto at = std::find_if(d.Lines.begin(), d.Lines.end(), [&](const TStockLine& l) { return l.Id == line.Id; });
        if (at == d.Lines.end())
            throw EProductError(kMissingLine);
        if (at->Role == slrTransferOut)
            throw EProductError(
                QStringLiteral("Pozycję przesunięcia zmienia się w wierszu przychodu do magazynu docelowego."));
        former = &*at;
    }
    TStockLine stored = TStockLine::Make(product.Id, MultiplyRounded(line.Quantity, Money::FromInt(StockDocumentKindSign(d.Kind)), 4),
                                         line.Price, slrItem);
    if ((d.Kind == sdkIssue || d.Kind == sdkSale || d.Kind == sdkTransfer) && line.Price.IsZero())
        stored.Price = product.PurchasePrice;
    stored.Id = line.Id;
    stored.DocumentId = documentId;
    stored.Code = product.Code;
    stored.Name = product.Name;
    stored.UnitName = product.UnitName;
    stored.WarehouseId = d.Kind == sdkTransfer ? d.TargetWarehouseId : d.WarehouseId;
    stored.LineUnit = unit;
    stored.Factor = factor;
    stored.Position = former ? former->Position : int(ItemLines(d.Lines).size()) + 1;
    std::optional<TStockLine> out;
    if (d.Kind == sdkTransfer) {
        TStockLine half = stored;
        half.Id = 0;
        half.Quantity = -stored.Quantity;
        half.Role = slrTransferOut;
        half.WarehouseId = d.WarehouseId;
        out = half;
    }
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

    const auto write = [&](TStockLine& l) {
        TDbQuery q(FConnection,
                   l.Id != 0 ? QStringLiteral("UPDATE magazyn_pozycja SET id_towar = :towar, ilosc = :ilosc, cena = :cena, "
                                              "id_magazyn = :magazyn, jednostka = :jednostka, przelicznik = :przelicznik "
                                              "WHERE id = :id")
                             : QStringLiteral("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc, "
                                              "cena, rola, id_magazyn, jednostka, przelicznik) VALUES (:dokument, :kolejnosc, "
                                              ":towar, :ilosc, :cena, :rola, :magazyn, :jednostka, :przelicznik)"));
        if (l.Id != 0) {
            q.ParamByName(u"id").SetAsInteger(l.Id);
        } else {
            q.ParamByName(u"dokument").SetAsInteger(documentId);
            q.ParamByName(u"kolejnosc").SetAsInteger(l.Position);
            q.ParamByName(u"rola").SetAsInteger(StockLineRoleCode(l.Role));
        }
        q.ParamByName(u"towar").SetAsInteger(l.ProductId);
        SetParamCurrency(q, u"ilosc", l.Quantity);
        SetParamCurrency(q, u"cena", l.Price);
        SetParamInteger(q, u"magazyn", l.WarehouseId, true);
        SetParamText(q, u"jednostka", l.LineUnit);
        if (l.LineUnit.isEmpty())
            SetParamNull(q, u"przelicznik", ftBCD);
        else
            SetParamCurrency(q, u"przelicznik", l.Factor);
        q.ExecSQL();
        if (l.Id == 0)
            l.Id = int(q.LastInsertId());
    };
    RunInTransaction(FConnection, [&] {
        write(stored);
        if (out) {
            for (const TStockLine& l : d.Lines)
                if (former && l.Role == slrTransferOut && l.Position == former->Position)
                    out->Id = l.Id;
            write(*out);
        }
        TouchDocument(documentId, user);
        std::vector<int> products;
        Append(products, stored.ProductId);
        if (former)
            Append(products, former->ProductId);
        if (d.Kind == sdkReceipt || d.Kind == sdkPurchase)
            for (int id : products)
                UpdateLastPurchasePrice(id);
        RebuildFifo(QList<int>(products.begin(), products.end()));
        if (d.OrderId != 0)
            SyncIssueRealizations(documentId);
    });
    const TStockDocument reloaded = RequireDocument(documentId);
    for (const TStockLine& l : reloaded.Lines)
        if (l.Id == stored.Id)
            line = l;
}

void TProductRepository::DeleteLine(int id, const QString& user)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id_magazyn_dokument FROM magazyn_pozycja WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        throw EProductError(kMissingLine);
    const TStockDocument d = RequireDocument(q.Field(0).AsInteger());
    if (d.IsSourceManaged())
        throw EProductError(StockDocumentOriginText(d));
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
        throw EProductError(kMissingLine);
    if (at->Role == slrTransferOut)
        throw EProductError(QStringLiteral("Pozycję przesunięcia usuwa się w wierszu przychodu do magazynu docelowego."));
    TStockLineArray removed{*at};
    if (d.Kind == sdkTransfer)
        for (const TStockLine& l : d.Lines)
            if (l.Role == slrTransferOut && l.Position == at->Position)
                removed.push_back(l);
    TStockLineArray changes;
    for (const TStockLine& l : removed)
        changes.push_back(Negated(l));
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
            TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET kolejnosc = :nowa WHERE id_magazyn_dokument = "
                                                   ":dokument AND kolejnosc = :dawna"));
            u.ParamByName(u"nowa").SetAsInteger(position);
            u.ParamByName(u"dokument").SetAsInteger(d.Id);
            u.ParamByName(u"dawna").SetAsInteger(l.Position);
            u.ExecSQL();
        }
        TouchDocument(d.Id, user);
        if (d.Kind == sdkReceipt || d.Kind == sdkPurchase)
            UpdateLastPurchasePrice(at->ProductId);
        RebuildFifo(at->ProductId);
        if (d.OrderId != 0)
            SyncIssueRealizations(d.Id);
    });
}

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
    for (TStockLine& l : lines)
        l.WarehouseId = warehouseId;
    RequireNoShortages(Shortages(lines, 0));
    const QDateTime stamp = CurrentTime();
    RunInTransaction(FConnection, [&] {
        d.Id = InsertDocument(d, user, stamp);
        for (const TStockLine& l : lines) {
            TDbQuery q(FConnection, QStringLiteral("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, "
                                                   "ilosc, cena, rola, id_towar_zestaw, id_magazyn) VALUES (:dokument, "
                                                   ":kolejnosc, :towar, :ilosc, :cena, :rola, :zestaw, :magazyn)"));
            q.ParamByName(u"dokument").SetAsInteger(d.Id);
            q.ParamByName(u"kolejnosc").SetAsInteger(l.Position);
            q.ParamByName(u"towar").SetAsInteger(l.ProductId);
            SetParamCurrency(q, u"ilosc", l.Quantity);
            SetParamCurrency(q, u"cena", l.Price);
            q.ParamByName(u"rola").SetAsInteger(StockLineRoleCode(l.Role));
            SetParamInteger(q, u"zestaw", l.Role == slrComponent ? productId : 0, true);
            SetParamInteger(q, u"magazyn", warehouseId, true);
            q.ExecSQL();
        }
        if (!disassembly)
            UpdateLastPurchasePrice(productId);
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
    TStockLineArray changes;
    for (const TStockLine& l : d.Lines)
        changes.push_back(Negated(l));
    RequireNoShortages(Shortages(changes, 0));
    RunInTransaction(FConnection, [&] {
        for (const char16_t* sql :
             {u"DELETE FROM zamowienie_realizacja WHERE zrodlo IN (1, 3) AND id_dokument = :id",
              u"DELETE FROM magazyn_pozycja WHERE id_magazyn_dokument = :id", u"DELETE FROM magazyn_dokument WHERE id = :id"}) {
            TDbQuery del(FConnection, QString::fromUtf16(sql));
            del.ParamByName(u"id").SetAsInteger(id);
            del.ExecSQL();
        }
        for (int productId : LineProductIds(d.Lines))
            UpdateLastPurchasePrice(productId);
        const std::vector<int> products = LineProductIds(d.Lines);
        RebuildFifo(QList<int>(products.begin(), products.end()));
    });
}

} // namespace vendaro

namespace vendaro {

// ---- lists ------------------------------------------------------------------------------------

std::vector<TStockDocument> TProductRepository::GetDocuments(int companyId, int year, TStockDocumentKinds kinds)
{
    const QString condition = year != 0 ? QStringLiteral(" WHERE id_firma = :firma AND rok = :rok")
                                        : QStringLiteral(" WHERE id_firma = :firma");
    const TWarehouseArray warehouses = GetWarehouses(companyId, true);
    std::vector<TStockDocument> documents;
    QHash<int, size_t> index;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT ") + kDocumentColumns + QStringLiteral(" FROM magazyn_dokument")
                                    + condition + QStringLiteral(" ORDER BY data DESC, id DESC"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        if (year != 0)
            q.ParamByName(u"rok").SetAsInteger(year);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TStockDocument d = ReadDocumentHeader(q);
            if (!kinds.IsEmpty() && !kinds.Contains(d.Kind))
                continue;
            d.WarehouseName = WarehouseNameOf(warehouses, d.WarehouseId);
            d.TargetWarehouseName = d.TargetWarehouseId ? WarehouseNameOf(warehouses, d.TargetWarehouseId) : QString();
            index.insert(d.Id, documents.size());
            documents.push_back(std::move(d));
        }
    }
    if (documents.empty())
        return documents;
    TDbQuery q(FConnection, QStringLiteral("SELECT p.id_magazyn_dokument, p.ilosc, p.cena, p.rola FROM magazyn_pozycja p "
                                           "JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument")
                                + (year != 0 ? QStringLiteral(" WHERE d.id_firma = :firma AND d.rok = :rok")
                                             : QStringLiteral(" WHERE d.id_firma = :firma")));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    if (year != 0)
        q.ParamByName(u"rok").SetAsInteger(year);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const auto found = index.constFind(q.Field(0).AsInteger());
        if (found == index.cend())
            continue;
        TStockDocument& d = documents[*found];
        TStockLine line;
        line.Quantity = FieldMoney(q.Field(1));
        line.Price = FieldMoney(q.Field(2));
        // The two halves of a transfer are one item to the user.
        if (StockLineRoleFromCode(q.Field(3).AsInteger()) != slrTransferOut)
            ++d.LineCount;
        if (line.Quantity > Money())
            d.IncomeValue += line.Value();
        else
            d.OutcomeValue -= line.Value();
    }
    return documents;
}

QList<int> TProductRepository::GetDocumentYears(int companyId)
{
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
    QString sql = QStringLiteral("SELECT p.id_towar, d.id, d.rodzaj, d.data, p.ilosc, p.cena, COALESCE(p.id_magazyn, 0) "
                                 "FROM magazyn_pozycja p JOIN magazyn_dokument d ON d.id = p.id_magazyn_dokument "
                                 "WHERE d.id_firma = :firma");
    if (dateTo.isValid())
        sql += QStringLiteral(" AND d.data < :do");
    if (warehouseId >= 0)
        sql += QStringLiteral(" AND COALESCE(p.id_magazyn, 0) = :magazyn");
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
                                                      q.Field(3).AsDate(), FieldMoney(q.Field(4)),
                                                      FieldMoney(q.Field(5)), q.Field(6).AsInteger()));
    return result;
}

} // namespace vendaro

namespace vendaro {

// ---- batches ----------------------------------------------------------------------------------

TStockBatchArray TProductRepository::GetBatches(int companyId, int productId, int warehouseId)
{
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
    if (productId != 0)
        sql += QStringLiteral(" AND b.id_towar = :towar");
    if (warehouseId >= 0)
        sql += QStringLiteral(" AND COALESCE(b.id_magazyn, 0) = :magazyn");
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
        if (!q.Field(9).IsNull()) {
            TStockDocument header;
            header.Kind = StockDocumentKindFromCode(q.Field(9).AsInteger());
            header.Year = q.Field(10).AsInteger();
            header.Sequence = q.Field(11).AsInteger();
            b.DocumentNumber = header.Number();
        }
        b.Date = q.Field(12).IsNull() ? QDate() : q.Field(12).AsDate();
        b.Batch = q.Field(13).AsString();
        b.Expiry = q.Field(14).IsNull() ? QDate() : q.Field(14).AsDate();
        b.Quantity = FieldMoney(q.Field(15));
        b.Price = FieldMoney(q.Field(16));
        batches.push_back(std::move(b));
    }
    return batches;
}

TStockBatchUseArray TProductRepository::GetLineBatches(int documentId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT r.id_pozycja, r.id_pozycja_przychodu, r.partia, r.data_waznosci, "
                                           "r.ilosc, r.cena, r.brak FROM magazyn_rozchod_partii r JOIN magazyn_pozycja p "
                                           "ON p.id = r.id_pozycja WHERE p.id_magazyn_dokument = :id ORDER BY r.id"));
    q.ParamByName(u"id").SetAsInteger(documentId);
    q.Open();
    TStockBatchUseArray uses;
    for (; !q.Eof(); q.Next())
        uses.push_back({q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsString(),
                        q.Field(3).IsNull() ? QDate() : q.Field(3).AsDate(), FieldMoney(q.Field(4)),
                        FieldMoney(q.Field(5)), q.Field(6).AsInteger() != 0});
    return uses;
}

TStockDocument TProductRepository::RequireLineDocument(int lineId)
{
    int documentId = 0;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT id_magazyn_dokument FROM magazyn_pozycja WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(lineId);
        q.Open();
        if (!q.Eof())
            documentId = q.Field(0).AsInteger();
    }
    if (documentId == 0)
        throw EProductError(kMissingLine);
    TStockDocument document = RequireDocument(documentId);
    RequireCompany(document.CompanyId);
    if (IndexOfStockLine(document.Lines, lineId) < 0)
        throw EProductError(kMissingLine);
    return document;
}

void TProductRepository::SetLineBatch(int lineId, const QString& batch, const QDate& expiry, int batchLineId,
                                      const QString& user)
{
    const TStockDocument document = RequireLineDocument(lineId);
    const int documentId = document.Id;
    const auto chosen = std::find_if(document.Lines.begin(), document.Lines.end(),
                                     [&](const TStockLine& l) { return l.Id == lineId; });
    TStockLine target = *chosen;
    if (document.Kind == sdkTransfer) {
        // The batches of a transfer are held on its outgoing half.
        for (const TStockLine& l : document.Lines)
            if (l.Role == slrTransferOut && l.Position == chosen->Position)
                target = l;
    }
    const bool receipt = target.Quantity > Money();
    if (receipt) {
        const QString message = ValidateBatch(batch, expiry);
        if (!message.isEmpty())
            throw EProductError(message);
    } else if (batchLineId != 0) {
        TDbQuery q(FConnection, QStringLiteral("SELECT id_towar, ilosc FROM magazyn_pozycja WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(batchLineId);
        q.Open();
        if (q.Eof() || q.Field(0).AsInteger() != target.ProductId || FieldMoney(q.Field(1)) <= Money())
            throw EProductError(QStringLiteral("Wskazana partia nie jest przychodem tego towaru - wybierz partię z listy."));
    }
    RunInTransaction(FConnection, [&] {
        TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET partia = :partia, data_waznosci = :waznosc, "
                                               "id_partia = :partia_id WHERE id = :id"));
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
        RebuildFifo(target.ProductId);
    });
}

void TProductRepository::SplitLineBatches(int lineId, const TStockLineBatchSplitArray& splits, const QString& user)
{
    const TStockDocument document = RequireLineDocument(lineId);
    const int documentId = document.Id;
    const auto chosen = std::find_if(document.Lines.begin(), document.Lines.end(),
                                     [&](const TStockLine& l) { return l.Id == lineId; });
    const TStockLine line = *chosen;
    if (line.Quantity <= Money() || line.Role != slrItem || document.Kind == sdkTransfer)
        throw EProductError(QStringLiteral("Na partie dzieli się tylko pozycję przychodu (PW, PZ)."));
    if (splits.empty())
        throw EProductError(QStringLiteral("Podaj partie pozycji."));
    for (const TStockLineBatchSplit& split : splits) {
        if (split.Quantity <= Money())
            throw EProductError(QStringLiteral("Ilość partii musi być większa od zera."));
        const QString message = ValidateBatch(split.Batch, split.Expiry);
        if (!message.isEmpty())
            throw EProductError(message);
    }
    const Money sum = BatchSplitQuantity(splits);
    if (sum != line.Quantity)
        throw EProductError(Format(QStringLiteral("Suma ilości partii (%s) musi być równa ilości pozycji (%s)."),
                                   FormatQuantity(sum), FormatQuantity(line.Quantity)));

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
            TDbQuery u(FConnection, QStringLiteral("UPDATE magazyn_pozycja SET ilosc = :ilosc, partia = :partia, "
                                                   "data_waznosci = :waznosc, id_partia = NULL WHERE id = :id"));
            bindBatch(u, splits.front());
            u.ParamByName(u"id").SetAsInteger(line.Id);
            u.ExecSQL();
        }
        for (std::size_t i = 1; i < splits.size(); ++i) {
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
        TDbQuery del(FConnection, QStringLiteral("DELETE FROM zamowienie_realizacja WHERE zrodlo = 1 AND id_dokument = :id"));
        del.ParamByName(u"id").SetAsInteger(documentId);
        del.ExecSQL();
    }
    const TStockDocument document = RequireDocument(documentId);
    if (document.OrderId == 0)
        return;
    QHash<int, Money> realized;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT r.id_zamowienie_pozycja, r.ilosc FROM zamowienie_realizacja r "
                                               "JOIN zamowienie_pozycja p ON p.id = r.id_zamowienie_pozycja "
                                               "WHERE p.id_zamowienie = :z"));
        q.ParamByName(u"z").SetAsInteger(document.OrderId);
        q.Open();
        while (!q.Eof()) {
            realized[q.Field(0).AsInteger()] += FieldMoney(q.Field(1));
            q.Next();
        }
    }
    TStockOrderLineArray lines;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT id, id_towar, ilosc, jednostka, przelicznik FROM zamowienie_pozycja "
                                               "WHERE id_zamowienie = :z ORDER BY kolejnosc, id"));
        q.ParamByName(u"z").SetAsInteger(document.OrderId);
        q.Open();
        while (!q.Eof()) {
            TStockOrderLine l = TStockOrderLine::Make(q.Field(1).AsInteger(), FieldMoney(q.Field(2)), Money(),
                                                      q.Field(3).AsString(), FieldMoney(q.Field(4)));
            l.Id = q.Field(0).AsInteger();
            l.Realized = realized.value(l.Id);
            AddStockOrderLine(lines, l);
            q.Next();
        }
    }
    std::vector<int> products;
    for (const TStockLine& l : document.Lines)
        Append(products, l.ProductId);
    TDbQuery insert(FConnection, QStringLiteral("INSERT INTO zamowienie_realizacja (id_zamowienie_pozycja, zrodlo, "
                                                "id_dokument, numer_dokumentu, data, ilosc) VALUES (:pozycja, 1, "
                                                ":dokument, :numer, :data, :ilosc)"));
    for (int productId : products) {
        Money issued;
        for (const TStockLine& l : document.Lines)
            if (l.ProductId == productId)
                issued -= l.Quantity;
        if (issued <= Money())
            continue;
        for (const TStockOrderAllocationItem& a : AllocateOrderQuantity(lines, productId, issued)) {
            insert.ParamByName(u"pozycja").SetAsInteger(a.LineId);
            insert.ParamByName(u"dokument").SetAsInteger(documentId);
            insert.ParamByName(u"numer").SetAsString(document.Number());
            insert.ParamByName(u"data").SetAsDate(document.Date);
            SetParamCurrency(insert, u"ilosc", a.Quantity);
            insert.ExecSQL();
        }
    }
}

} // namespace vendaro
