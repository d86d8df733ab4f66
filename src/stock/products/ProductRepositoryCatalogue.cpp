// The product catalogue of the product repository: reading, finding by code,
// GTIN and barcode, proposing codes, saving and deleting products, and the
// components of sets and assembly recipes.
#include "stock/products/ProductRepository.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace vendaro {

namespace {


// Every query built on this text ends at WHERE, so the caller must append a condition on `t`.
// Stock and FIFO value are correlated sums: a product with no lines or batches gives NULL, which
// COALESCE turns into 0, and adding 0.0 keeps that 0 a decimal rather than an integer. Batches of
// 10 at 2.50 and 4 at 3.00 give a `wartosc` of 37.
const QString kProductSelect = QStringLiteral(
    "SELECT t.id, t.id_firma, t.rodzaj, t.kod, t.nazwa, t.jednostka, t.stawka_vat, t.cena_netto, t.cena_brutto, "
    "t.od_brutto, t.cena_zakupu, t.pkwiu, t.cn, t.gtin, t.gtu, t.grupa, t.opis, t.stan_minimalny, t.aktywny, "
    "t.utworzyl, t.data_utworzenia, t.zmienil, t.data_modyfikacji, t.wersja, t.partie, "
    "(SELECT COUNT(*) FROM towar_skladnik s WHERE s.id_towar = t.id) AS liczba_skladnikow, "
    "COALESCE((SELECT SUM(p.ilosc) FROM magazyn_pozycja p WHERE p.id_towar = t.id), 0) + 0.0 AS stan, "
    "COALESCE((SELECT ROUND(SUM(b.ilosc * b.cena), 4) FROM magazyn_partia b WHERE b.id_towar = t.id), 0) + 0.0 "
    "AS wartosc FROM towar t WHERE ");

// The kind is stored as its numeric code. Queries in this file that compare `rodzaj` with literal
// numbers depend on those codes staying as they are.
void BindKind(TDbParam& p, const TProduct& r) { BindIntegerValue(p, ProductKindCode(r.Kind)); }
void ReadKind(const TDbField& f, TProduct& r) { r.Kind = ProductKindFromCode(f.AsInteger()); }

// The catalogue's row: what it stores, then what the SELECT above counts and
// sums (read only). The version is written by INSERT; an UPDATE bumps it.
const TRowMap<TProduct>& ProductMap()
{
    using P = TProduct;
    // The names of the read-only columns must match the aliases in kProductSelect. Company and
    // kind carry cfNoUpdate in line with SaveProduct, which refuses to change either on a stored
    // product. The version carries it because SaveProduct adds its own `wersja = wersja + 1` to
    // the UPDATE.
    return DeclaredRowMap<P>([](TRowMap<P>& m) {
        m.Key<&P::Id>(QStringLiteral("id"))
            .Integer<&P::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Custom(QStringLiteral("rodzaj"), BindKind, ReadKind, cfNoUpdate)
            .Text<&P::Code>(QStringLiteral("kod"), cfNullable)
            .Text<&P::Name>(QStringLiteral("nazwa"), cfNullable)
            .Text<&P::UnitName>(QStringLiteral("jednostka"), cfNullable)
            .Text<&P::VatRate>(QStringLiteral("stawka_vat"), cfNullable)
            .Amount<&P::NetPrice>(QStringLiteral("cena_netto"), 4)
            .Amount<&P::GrossPrice>(QStringLiteral("cena_brutto"), 4)
            .Boolean<&P::FromGross>(QStringLiteral("od_brutto"))
            .Amount<&P::PurchasePrice>(QStringLiteral("cena_zakupu"), 4)
            .Text<&P::Pkwiu>(QStringLiteral("pkwiu"), cfNullable)
            .Text<&P::Cn>(QStringLiteral("cn"), cfNullable)
            .Text<&P::Gtin>(QStringLiteral("gtin"), cfNullable)
            .Text<&P::Gtu>(QStringLiteral("gtu"), cfNullable)
            .Text<&P::Group>(QStringLiteral("grupa"), cfNullable)
            .Memo<&P::Description>(QStringLiteral("opis"), cfNullable)
            .Amount<&P::MinStock>(QStringLiteral("stan_minimalny"), 4)
            .Boolean<&P::Active>(QStringLiteral("aktywny"))
            .Text<&P::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&P::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&P::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&P::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&P::Version>(QStringLiteral("wersja"), cfNoUpdate)
            .Boolean<&P::TrackBatches>(QStringLiteral("partie"))
            .Integer<&P::ComponentCount>(QStringLiteral("liczba_skladnikow"), cfReadOnly)
            .Amount<&P::Stock>(QStringLiteral("stan"), 4, cfReadOnly)
            .Amount<&P::FifoValue>(QStringLiteral("wartosc"), 4, cfReadOnly);
    });
}

// Only goods have batches, a stock and its FIFO value.
void CompleteProduct(TProduct& p)
{
    // Runs on each row QueryProducts reads. For a set it leaves Available alone, because that
    // figure needs the stock of the components and comes later from FillSetAvailability.
    const bool goods = p.Kind == pkGoods;
    p.TrackBatches = goods && p.TrackBatches;
    if (goods) {
        p.Available = p.Stock;
        // The SELECT rounds the value to 4 places; here it goes down to 2, once over the whole sum
        // and not per batch.
        p.FifoValue = RoundTo2(p.FifoValue);
    } else {
        // Zeroed even when stock lines exist for the product, so callers can rely on a product
        // that is not goods showing no stock of its own.
        p.Stock = Money();
        p.FifoValue = Money();
    }
    // Lets a reader tell goods worth 0 from a product to which a value does not apply.
    p.HasFifoValue = goods;
}

QString KindNameLower(TProductKind kind) { return ProductKindName(kind).toLower(); }

// Only builds the text; LoadProduct throws it.
QString MissingProduct(int id)
{
    return Format(QStringLiteral("Nie znaleziono pozycji kartoteki (id %d) - mogła zostać usunięta."), id);
}

const QString kMissingComponent = QStringLiteral("Nie znaleziono składnika - mógł zostać usunięty.");

// The statement must select a single number and name its parameter `:id`. The parameter is bound
// by name, so one that uses `:id` twice, as the stock line count in ProductUsage does, still needs
// a single binding.
int CountOf(TDbConnection& connection, const QString& sql, int id)
{
    TDbQuery q(connection, sql);
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

} // namespace

// The shared reader behind FindProduct, CompanyProducts and GetParents. The condition becomes part
// of the SQL as it stands, so it must be constant text, with the one variable value passed through
// the named integer parameter. There is no ORDER BY: a caller that needs an order has to sort, as
// GetProducts does.
TProductArray TProductRepository::QueryProducts(const QString& condition, const QString& paramName, int paramValue)
{
    TDbQuery q(FConnection, kProductSelect + condition);
    q.ParamByName(paramName).SetAsInteger(paramValue);
    q.Open();
    TProductArray result;
    const auto reader = ProductMap().Reader(q);
    for (; !q.Eof(); q.Next()) {
        TProduct p = reader.Read();
        CompleteProduct(p);
        result.push_back(std::move(p));
    }
    return result;
}

// Returns active and inactive products alike, without components and units and with Available not
// yet worked out for sets. The lookups below search this list in memory.
TProductArray TProductRepository::CompanyProducts(int companyId)
{
    return QueryProducts(QStringLiteral("t.id_firma = :id_firma"), QStringLiteral("id_firma"), companyId);
}

// Fills Available for the sets in the list and leaves other products untouched. It sums the stock
// of the whole company first, then goes through the components of every set and keeps the smallest
// number any component allows. With 10 of a part needing 3 per set and 8 of a part needing 4, the
// candidates are 3 and 2, so 2 sets can be made.
void TProductRepository::FillSetAvailability(TProductArray& products, int companyId)
{
    // Both queries below cover the whole company, so a list without sets skips them.
    if (std::none_of(products.begin(), products.end(), [](const TProduct& p) { return p.Kind == pkSet; }))
        return;
    QHash<int, Money> stock;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT p.id_towar, SUM(p.ilosc) FROM magazyn_pozycja p JOIN towar t "
                                               "ON t.id = p.id_towar WHERE t.id_firma = :firma GROUP BY p.id_towar"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        q.Open();
        for (; !q.Eof(); q.Next())
            stock.insert(q.Field(0).AsInteger(), ReadAmountValue(q.Field(1)));
    }
    QHash<int, Money> available;
    // Only goods components (`rodzaj` 1) of sets (`rodzaj` 3) are read, so a service in a set does
    // not limit how many can be made.
    TDbQuery q(FConnection, QStringLiteral("SELECT s.id_towar, s.id_towar_skladnik, s.ilosc FROM towar_skladnik s "
                                           "JOIN towar o ON o.id = s.id_towar JOIN towar c ON c.id = s.id_towar_skladnik "
                                           "WHERE o.id_firma = :firma AND o.rodzaj = 3 AND c.rodzaj = 1"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int setId = q.Field(0).AsInteger();
        const Money perSet = ReadAmountValue(q.Field(2));
        // A component without stock lines is missing from the hash and counts as 0, which brings
        // its set down to 0.
        const Money have = stock.value(q.Field(1).AsInteger());
        // Stays 0 when the stock is zero or negative, so a shortage never gives a negative number
        // of sets. The test on perSet also keeps a zero quantity out of the division.
        Money candidate;
        // The small addition absorbs binary rounding before the floor. 0.3 in stock at 0.1 per set
        // divides to 2.9999999999999996, which would floor to 2; with 1e-9 added it gives the
        // right 3.
        if (perSet > Money() && have > Money())
            candidate = Money::FromInt(qint64(std::floor(have.ToDouble() / perSet.ToDouble() + 1e-9)));
        const auto it = available.find(setId);
        if (it == available.end())
            available.insert(setId, candidate);
        else if (candidate < *it)
            *it = candidate;
    }
    // A set with no goods among its components has no entry in the hash and gets 0.
    for (TProduct& p : products)
        if (p.Kind == pkSet)
            p.Available = available.value(p.Id);
}

// Reads the row through QueryProducts, then adds what that leaves out: components, units and, for
// a set, its availability. The record is cleared before the result is checked, so a caller never
// keeps the data of an earlier product after a false.
bool TProductRepository::FindProduct(int id, TProduct& product)
{
    TProductArray found = QueryProducts(QStringLiteral("t.id = :id"), QStringLiteral("id"), id);
    product = TProduct();
    if (found.empty())
        return false;
    product = std::move(found.front());
    product.Components = GetComponents(id);
    product.Units = GetUnits(id);
    if (product.Kind == pkSet) {
        // FillSetAvailability works on an array, so the set goes through a copy in a list of one
        // and only the computed figure is taken back.
        TProductArray one{product};
        FillSetAvailability(one, product.CompanyId);
        product.Available = one.front().Available;
    }
    return true;
}

// The throwing form of FindProduct, for callers that cannot go on without the product. The methods
// that save and delete start with it, so a product removed in the meantime ends in a message
// instead of a write to nothing.
TProduct TProductRepository::LoadProduct(int id)
{
    TProduct product;
    if (!FindProduct(id, product))
        throw EProductError(MissingProduct(id));
    return product;
}

// The order is the stored position, with the id deciding between equal positions. Renumber sorts
// the same way, so what it writes agrees with what is read here.
TProductUnitArray TProductRepository::GetUnits(int productId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id, kolejnosc, jednostka, przelicznik, gtin FROM towar_jednostka "
                                           "WHERE id_towar = :id ORDER BY kolejnosc, id"));
    q.ParamByName(u"id").SetAsInteger(productId);
    q.Open();
    TProductUnitArray units;
    for (; !q.Eof(); q.Next())
        units.push_back({q.Field(0).AsInteger(), productId, q.Field(1).AsInteger(), q.Field(2).AsString(),
                         ReadAmountValue(q.Field(3)), q.Field(4).AsString()});
    return units;
}

// Joins each component row with the current data of its product, so code, name, prices and stock
// are those of now and are not stored in the recipe. An unknown product gives an empty list.
TProductComponentArray TProductRepository::GetComponents(int productId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT s.id, s.id_towar_skladnik, s.kolejnosc, s.ilosc, t.kod, t.nazwa, "
                                           "t.jednostka, t.rodzaj, t.stawka_vat, t.cena_netto, t.cena_zakupu, "
                                           "COALESCE((SELECT SUM(p.ilosc) FROM magazyn_pozycja p "
                                           "WHERE p.id_towar = t.id), 0) + 0.0 AS stan "
                                           "FROM towar_skladnik s JOIN towar t ON t.id = s.id_towar_skladnik "
                                           "WHERE s.id_towar = :id ORDER BY s.kolejnosc, s.id"));
    q.ParamByName(u"id").SetAsInteger(productId);
    q.Open();
    TProductComponentArray components;
    for (; !q.Eof(); q.Next()) {
        TProductComponent c;
        c.Id = q.Field(0).AsInteger();
        c.ProductId = productId;
        c.ComponentId = q.Field(1).AsInteger();
        c.Position = q.Field(2).AsInteger();
        c.Quantity = ReadAmountValue(q.Field(3));
        c.Code = q.Field(4).AsString();
        c.Name = q.Field(5).AsString();
        c.UnitName = q.Field(6).AsString();
        c.Kind = ProductKindFromCode(q.Field(7).AsInteger());
        c.VatRate = q.Field(8).AsString();
        c.NetPrice = ReadAmountValue(q.Field(9));
        c.PurchasePrice = ReadAmountValue(q.Field(10));
        // As in CompleteProduct, stock applies to goods only; for other kinds the field keeps its
        // default.
        if (c.Kind == pkGoods)
            c.Stock = ReadAmountValue(q.Field(11));
        components.push_back(std::move(c));
    }
    return components;
}

// Filters in memory, then fills set availability, attaches units and sorts. The filter runs first,
// so at that point a product has neither its units nor, for a set, its Available.
TProductArray TProductRepository::GetProducts(int companyId, const TProductFilter& filter)
{
    TProductArray products;
    for (TProduct& p : CompanyProducts(companyId))
        if (filter.Matches(p))
            products.push_back(std::move(p));
    FillSetAvailability(products, companyId);
    if (!products.empty()) {
        // One query reads the units of the whole company and groups them by product, in place of a
        // query per product. A product without units gets an empty list from the hash.
        QHash<int, TProductUnitArray> units;
        TDbQuery q(FConnection, QStringLiteral("SELECT j.id, j.id_towar, j.kolejnosc, j.jednostka, j.przelicznik, j.gtin "
                                               "FROM towar_jednostka j JOIN towar t ON t.id = j.id_towar "
                                               "WHERE t.id_firma = :firma ORDER BY j.id_towar, j.kolejnosc, j.id"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        q.Open();
        for (; !q.Eof(); q.Next())
            units[q.Field(1).AsInteger()].push_back({q.Field(0).AsInteger(), q.Field(1).AsInteger(),
                                                     q.Field(2).AsInteger(), q.Field(3).AsString(),
                                                     ReadAmountValue(q.Field(4)), q.Field(5).AsString()});
        for (TProduct& p : products)
            p.Units = units.value(p.Id);
    }
    // Names compare by the rules of the locale, so Polish letters sort in their alphabetical
    // place. Both sides are lowered first to keep case out of the order.
    const auto compare = [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toLower(), b.toLower());
    };
    std::sort(products.begin(), products.end(), [&](const TProduct& a, const TProduct& b) {
        const int byName = compare(a.Name, b.Name);
        return byName != 0 ? byName < 0 : compare(a.Code, b.Code) < 0;
    });
    return products;
}

// ---- lookups ----------------------------------------------------------------------------------

bool TProductRepository::FindByCode(int companyId, const QString& code, TProduct& product)
{
    const TProductArray all = CompanyProducts(companyId);
    const int i = IndexOfProductCode(all, code);
    if (i < 0) {
        product = TProduct();
        return false;
    }
    return FindProduct(all[size_t(i)].Id, product);
}

// Spaces are removed from the searched value only; a stored GTIN has to match exactly. Inactive
// products are found too, which is why FindByBarcode tests Active itself.
bool TProductRepository::FindByGtin(int companyId, const QString& gtin, TProduct& product)
{
    const QString g = gtin.trimmed().remove(u' ');
    product = TProduct();
    // Needed because products without a GTIN hold an empty text: an empty search would otherwise
    // match the first of them.
    if (g.isEmpty())
        return false;
    for (const TProduct& p : CompanyProducts(companyId))
        if (p.Gtin == g)
            return FindProduct(p.Id, product);
    return false;
}

// Tries the three meanings in turn and stops at the first active hit. An inactive product that
// owns the GTIN does not end the search: the code may still belong to a unit or be the code of an
// active product. On failure both outputs are empty.
bool TProductRepository::FindByBarcode(int companyId, const QString& code, TProduct& product, QString& unitName)
{
    product = TProduct();
    unitName.clear();
    const QString g = code.trimmed().remove(u' ');
    if (g.isEmpty())
        return false;
    if (FindByGtin(companyId, g, product) && product.Active) {
        unitName = product.UnitName;
        return true;
    }
    {
        // The query filters on active products itself, so no later test of Active is needed.
        // Should several units share the GTIN, the lowest id wins.
        TDbQuery q(FConnection, QStringLiteral("SELECT j.id_towar, j.jednostka FROM towar_jednostka j JOIN towar t "
                                               "ON t.id = j.id_towar WHERE t.id_firma = :firma AND t.aktywny = 1 "
                                               "AND j.gtin = :gtin ORDER BY j.id"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        q.ParamByName(u"gtin").SetAsString(g);
        q.Open();
        if (!q.Eof() && FindProduct(q.Field(0).AsInteger(), product)) {
            unitName = q.Field(1).AsString();
            return true;
        }
    }
    unitName.clear();
    if (FindByCode(companyId, g, product) && product.Active) {
        unitName = product.UnitName;
        return true;
    }
    // A lookup above may have left an inactive product in the record; it must not reach a caller
    // that is told false.
    product = TProduct();
    return false;
}

// Takes the highest number among the codes with the kind's prefix and proposes the next; gaps are
// not filled. With TOW-0003 and TOW-0012 stored it gives TOW-0013, and with none it starts at
// 0001. The code is not reserved: two users may be offered the same one, and the check in
// SaveProduct refuses the second.
QString TProductRepository::NextCode(int companyId, TProductKind kind)
{
    const QString prefix = ProductKindCodePrefix(kind) + u'-';
    const TProductArray all = CompanyProducts(companyId);
    qint64 m = 0;
    for (const TProduct& p : all) {
        if (!p.Code.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // A suffix that is not a plain number, such as the one in TOW-12A, fails to convert and is
        // left out of the maximum.
        bool ok = false;
        const qint64 n = p.Code.mid(prefix.size()).toLongLong(&ok);
        if (ok && n > m)
            m = n;
    }
    QString candidate;
    do {
        ++m;
        // Four is the least width, not a limit: after TOW-9999 comes TOW-10000.
        candidate = prefix + QStringLiteral("%1").arg(m, 4, 10, QLatin1Char('0'));
    } while (IndexOfProductCode(all, candidate) >= 0);
    return candidate;
}

// ---- saving and deleting ----------------------------------------------------------------------

void TProductRepository::SaveProduct(TProduct& product, const QString& user)
{
    // All checks and the write use this normalized copy. The caller's record changes only at the
    // very end, so after an exception the user's input is still there to correct.
    const TProduct p = product.Normalized();
    const TProductValidationResult valid = ValidateProduct(p);
    if (!valid.IsValid())
        throw EProductError(valid.Message);
    // Called for its exception only: a product cannot be saved into a company that does not exist.
    RequireCompany(p.CompanyId);
    bool rebuildFifo = false;
    if (p.Id != 0) {
        const TProduct stored = LoadProduct(p.Id);
        if (stored.CompanyId != p.CompanyId)
            throw EProductError(QStringLiteral("Pozycja należy do kartoteki innej firmy."));
        if (stored.Kind != p.Kind)
            throw EProductError(Format(QStringLiteral("Rodzaju pozycji nie można zmienić po zapisaniu (%s) - dodaj nową "
                                                      "pozycję."),
                                       KindNameLower(stored.Kind)));
        // This early check can name the user who made the other change. It does not replace the
        // version test in the UPDATE, which covers a change made between this read and the write.
        if (stored.Version != p.Version)
            throw EProductConflictError(Format(QStringLiteral("Pozycję %s zmienił w międzyczasie inny użytkownik (%s) - "
                                                              "zamknij okno i otwórz ją ponownie."),
                                               stored.Caption(), stored.ModifiedBy));
        // Units are saved apart from the product, so a new base unit name or GTIN has to be
        // compared with those already stored. Two units of one name would leave it open which
        // factor applies.
        for (const TProductUnit& u : stored.Units) {
            if (SameTextAscii(u.Name.trimmed(), p.UnitName.trimmed()))
                throw EProductError(Format(QStringLiteral("Jednostka „%s” jest już jednostką alternatywną pozycji - zmień "
                                                          "jednostkę podstawową albo usuń jednostkę alternatywną."),
                                           u.Name));
            if (!p.Gtin.isEmpty() && p.Gtin == u.Gtin.trimmed())
                throw EProductError(
                    Format(QStringLiteral("GTIN %s ma jednostka alternatywna „%s” tej pozycji."), p.Gtin, u.Name));
        }
        // These are the two product fields whose change calls for a new valuation; other edits
        // skip that work. A new product has no history to value, so the flag stays false.
        rebuildFifo = stored.TrackBatches != p.TrackBatches || stored.PurchasePrice != p.PurchasePrice;
    }
    {
        // Codes are compared in the program, so the result does not hang on the case rules of the
        // database's collation. A new product has id 0, which excludes no stored row; an existing
        // one leaves itself out.
        TDbQuery q(FConnection, QStringLiteral("SELECT id, kod, nazwa, rodzaj FROM towar WHERE id_firma = :firma "
                                               "AND id <> :id AND kod IS NOT NULL"));
        q.ParamByName(u"firma").SetAsInteger(p.CompanyId);
        q.ParamByName(u"id").SetAsInteger(p.Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            if (q.Field(1).AsString().compare(p.Code, Qt::CaseInsensitive) == 0)
                throw EProductError(Format(QStringLiteral("Kod %s ma już pozycja „%s” (%s) - kod musi być unikalny w "
                                                          "kartotece firmy."),
                                           p.Code, q.Field(2).AsString(),
                                           KindNameLower(ProductKindFromCode(q.Field(3).AsInteger()))));
    }
    const QDateTime stamp = CurrentTime();
    // Set inside the transaction for a new product and used after it to read the row back.
    int id = p.Id;
    RunInTransaction(FConnection, [&] {
        // The row as written: who and when, and a new product's first version.
        TProduct row = p;
        row.ModifiedBy = user;
        row.ModifiedAt = stamp;
        if (id == 0) {
            row.CreatedBy = user;
            row.CreatedAt = stamp;
            row.Version = 0;
            id = int(ProductMap().Insert(FConnection, QStringLiteral("towar"), row));
        } else {
            // The version it was read at guards the row; writing bumps it.
            TDbQuery q(FConnection, QStringLiteral("UPDATE towar SET ") + ProductMap().SetList()
                                        + QStringLiteral(", wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"));
            ProductMap().Bind(q, row);
            // No row updated means that the version has moved on or the row is gone. If two users
            // read version 4, the first save makes it 5 and the second finds no row with version
            // 4. The exception leaves the transaction before anything is valued.
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(QStringLiteral("Pozycję %s zmienił w międzyczasie inny użytkownik - "
                                                                  "zamknij okno i otwórz ją ponownie."),
                                                   p.Caption()));
        }
        // Runs after the row is written, so the valuation sees the new price and batch setting,
        // and inside the same transaction, so a failed rebuild also takes back the product change.
        if (rebuildFifo)
            RebuildFifo(id);
    });
    // Gives the caller the raised version along with the stored stamps. Without it a second save
    // from the same window would be refused as a conflict.
    product = LoadProduct(id);
}

// Covers direct parents only, one level up. DISTINCT is not needed, as IN returns a parent once
// even if several of its rows match.
TProductArray TProductRepository::GetParents(int productId)
{
    return QueryProducts(
        QStringLiteral("t.id IN (SELECT s.id_towar FROM towar_skladnik s WHERE s.id_towar_skladnik = :id)"),
        QStringLiteral("id"), productId);
}

// Gathers one phrase for each place with at least one hit: stock lines, orders, price lists, stock
// counts, parent products and the registered modules. DeleteProduct takes an empty result as leave
// to delete, so a new table that refers to products needs its own entry here or a registered
// check.
QString TProductRepository::ProductUsage(int id)
{
    QStringList phrases;
    const auto add = [&](const char16_t* sql, const char16_t* phrase) {
        const int n = CountOf(FConnection, QString::fromUtf16(sql), id);
        if (n > 0)
            phrases << Format(QString::fromUtf16(phrase), n);
    };
    // The second column is tested as well, so a set that is named on a stock line only through
    // `id_towar_zestaw` still counts as used.
    add(u"SELECT COUNT(*) FROM magazyn_pozycja WHERE id_towar = :id OR id_towar_zestaw = :id",
        u"ma pozycje dokumentów magazynowych (%d)");
    add(u"SELECT COUNT(*) FROM zamowienie_pozycja WHERE id_towar = :id", u"jest w zamówieniach (pozycji: %d)");
    add(u"SELECT COUNT(*) FROM cennik_pozycja WHERE id_towar = :id", u"jest w cennikach (pozycji: %d)");
    add(u"SELECT COUNT(*) FROM inwentaryzacja_pozycja WHERE id_towar = :id", u"jest w inwentaryzacjach (pozycji: %d)");
    const TProductArray parents = GetParents(id);
    if (!parents.empty()) {
        QStringList captions;
        for (const TProduct& p : parents)
            captions << p.Caption();
        phrases << QStringLiteral("jest składnikiem: ") + captions.join(QStringLiteral(", "));
    }
    phrases << ProductUsageOfModules(id);
    return phrases.join(QStringLiteral("; "));
}

// Refuses while ProductUsage reports anything. The product's own recipe does not count as use and
// goes with it, while being part of another product's recipe does and blocks the deletion.
void TProductRepository::DeleteProduct(int id)
{
    const TProduct product = LoadProduct(id);
    RequireCompany(product.CompanyId);
    const QString usage = ProductUsage(id);
    if (!usage.isEmpty())
        throw EProductError(Format(QStringLiteral("Nie można usunąć pozycji %s: %s. Zamiast usuwać, oznacz ją jako "
                                                  "nieaktywną."),
                                   product.Caption(), usage));
    RunInTransaction(FConnection, [&] {
        // The order matters: rows that point to the product go first and the product itself last,
        // in one transaction, so no component or unit is left without its owner.
        for (const char16_t* sql : {u"DELETE FROM towar_skladnik WHERE id_towar = :id",
                                    u"DELETE FROM towar_jednostka WHERE id_towar = :id",
                                    u"DELETE FROM magazyn_fifo_otwarcie WHERE id_towar = :id",
                                    u"DELETE FROM towar WHERE id = :id"}) {
            TDbQuery q(FConnection, QString::fromUtf16(sql));
            q.ParamByName(u"id").SetAsInteger(id);
            q.ExecSQL();
        }
    });
}

// ---- components -------------------------------------------------------------------------------

bool TProductRepository::ContainsProduct(int startId, int targetId)
{
    std::vector<int> work{startId};
    QSet<int> visited;
    TDbQuery q(FConnection, QStringLiteral("SELECT id_towar_skladnik FROM towar_skladnik WHERE id_towar = :id"));
    while (!work.empty()) {
        const int id = work.back();
        work.pop_back();
        if (id == targetId)
            return true;
        // A part reached by two paths is read only once, and a cycle already in the data cannot
        // keep the loop running.
        if (visited.contains(id))
            continue;
        visited.insert(id);
        // One query object serves the whole walk, so the previous result is closed before the next
        // id is bound.
        q.Close();
        q.ParamByName(u"id").SetAsInteger(id);
        q.Open();
        for (; !q.Eof(); q.Next())
            work.push_back(q.Field(0).AsInteger());
    }
    return false;
}

// Checks the rules against the stored owner, then inserts when the id is 0 or updates otherwise.
// Refusals happen before the transaction, so they leave nothing to undo.
void TProductRepository::SaveComponent(TProductComponent& component)
{
    const TProduct owner = LoadProduct(component.ProductId);
    RequireCompany(owner.CompanyId);
    TProduct part;
    if (!FindProduct(component.ComponentId, part))
        throw EProductError(QStringLiteral("Wybierz składnik z kartoteki."));
    const QString rule = ComponentRuleViolation(owner, part, component.Quantity);
    if (!rule.isEmpty())
        throw EProductError(rule);
    // The same product may appear once in a recipe. A hit with the id of the edited row is that
    // row itself and passes, so its quantity can be changed.
    const int same = IndexOfComponentProduct(owner.Components, part.Id);
    if (same >= 0 && owner.Components[size_t(same)].Id != component.Id)
        throw EProductError(
            Format(QStringLiteral("Składnik %s jest już w składzie - zmień jego ilość."), part.Caption()));
    if (component.Id != 0 && IndexOfComponent(owner.Components, component.Id) < 0)
        throw EProductError(kMissingComponent);
    // The search starts at the new part and looks for the owner. If A already contains B, adding A
    // to B starts at A, reaches B and is refused.
    if (part.Kind == pkGoods && ContainsProduct(part.Id, owner.Id))
        throw EProductError(Format(QStringLiteral("Towar %s zawiera już (także pośrednio) %s - receptura nie może "
                                                  "tworzyć cyklu."),
                                   part.Caption(), owner.Caption()));
    int id = component.Id;
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection,
                   id == 0 ? QStringLiteral("INSERT INTO towar_skladnik (id_towar, id_towar_skladnik, kolejnosc, ilosc) "
                                            "VALUES (:towar, :skladnik, :kolejnosc, :ilosc)")
                           : QStringLiteral("UPDATE towar_skladnik SET id_towar_skladnik = :skladnik, ilosc = :ilosc "
                                            "WHERE id = :id"));
        if (id == 0) {
            q.ParamByName(u"towar").SetAsInteger(owner.Id);
            // New rows go to the end: with 3 components stored the fourth gets position 4. The
            // UPDATE does not touch the position, so an edited component stays in its place.
            q.ParamByName(u"kolejnosc").SetAsInteger(int(owner.Components.size()) + 1);
        } else {
            q.ParamByName(u"id").SetAsInteger(id);
        }
        q.ParamByName(u"skladnik").SetAsInteger(part.Id);
        q.ParamByName(u"ilosc").SetAsBCD(component.Quantity);
        q.ExecSQL();
        if (id == 0)
            id = int(q.LastInsertId());
    });
    // Read back for the joined fields as well, such as code, name and stock, which the caller may
    // not have filled in.
    for (const TProductComponent& c : GetComponents(owner.Id))
        if (c.Id == id)
            component = c;
}

// Serves both components and units, whose tables each keep the product in `id_towar`. Callers
// treat 0 as a row already deleted.
int TProductRepository::OwnerOf(const QString& table, int id)
{
    // `table` is one of this file's own names, never outside input.
    TDbQuery q(FConnection, QStringLiteral("SELECT id_towar FROM %1 WHERE id = :id").arg(table));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Closes the gaps a deletion leaves. Positions 1, 3, 4 become 1, 2, 3 with two updates, as the
// first row already fits. MoveComponent and the position given to new rows rely on this unbroken
// numbering.
void TProductRepository::Renumber(const QString& table, int ownerId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id, kolejnosc FROM %1 WHERE id_towar = :id ORDER BY kolejnosc, id")
                                .arg(table));
    q.ParamByName(u"id").SetAsInteger(ownerId);
    q.Open();
    // The rows are collected before the first UPDATE, so changing positions cannot disturb the
    // ordered read.
    std::vector<std::pair<int, int>> rows;
    for (; !q.Eof(); q.Next())
        rows.emplace_back(q.Field(0).AsInteger(), q.Field(1).AsInteger());
    TDbQuery u(FConnection, QStringLiteral("UPDATE %1 SET kolejnosc = :k WHERE id = :id").arg(table));
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].second != int(i) + 1) {
            u.ParamByName(u"k").SetAsInteger(int(i) + 1);
            u.ParamByName(u"id").SetAsInteger(rows[i].first);
            u.ExecSQL();
        }
}

void TProductRepository::DeleteComponent(int id)
{
    // The owner is looked up before the deletion, since afterwards no row is left to tell whose
    // list must be renumbered.
    const int ownerId = OwnerOf(QStringLiteral("towar_skladnik"), id);
    if (ownerId == 0)
        throw EProductError(kMissingComponent);
    RequireCompany(LoadProduct(ownerId).CompanyId);
    RunInTransaction(FConnection, [&] {
        TDbQuery d(FConnection, QStringLiteral("DELETE FROM towar_skladnik WHERE id = :id"));
        d.ParamByName(u"id").SetAsInteger(id);
        d.ExecSQL();
        Renumber(QStringLiteral("towar_skladnik"), ownerId);
    });
}

// Exchanges the positions of two rows; those between them keep theirs. With the third component
// and a delta of -1, i is 2 and t is 1, so the moved row gets position 2 and its neighbour 3. This
// counts on stored positions being the list index plus one.
void TProductRepository::MoveComponent(int id, int delta)
{
    const int ownerId = OwnerOf(QStringLiteral("towar_skladnik"), id);
    if (ownerId == 0)
        throw EProductError(kMissingComponent);
    const TProduct owner = LoadProduct(ownerId);
    RequireCompany(owner.CompanyId);
    const int i = IndexOfComponent(owner.Components, id);
    const int t = i + delta;
    // Moving the first one up or the last one down is not an error, it just does nothing.
    if (i < 0 || t < 0 || t >= int(owner.Components.size()))
        return;
    // Both updates belong together: with only the first one stored, two components would share a
    // position.
    RunInTransaction(FConnection, [&] {
        TDbQuery u(FConnection, QStringLiteral("UPDATE towar_skladnik SET kolejnosc = :k WHERE id = :id"));
        u.ParamByName(u"k").SetAsInteger(t + 1);
        u.ParamByName(u"id").SetAsInteger(owner.Components[size_t(i)].Id);
        u.ExecSQL();
        u.ParamByName(u"k").SetAsInteger(i + 1);
        u.ParamByName(u"id").SetAsInteger(owner.Components[size_t(t)].Id);
        u.ExecSQL();
    });
}

// Works on a cleaned copy, so a refused unit leaves the caller's record as it was. An id of 0 adds
// the unit at the end of the product's list; any other id must be among the product's stored
// units.
void TProductRepository::SaveUnit(TProductUnit& unit)
{
    static const QString missing = QStringLiteral("Nie znaleziono jednostki - mogła zostać usunięta.");
    const TProduct product = LoadProduct(unit.ProductId);
    RequireCompany(product.CompanyId);
    TProductUnit u = unit;
    u.Name = CollapseWhitespace(u.Name);
    u.Gtin = u.Gtin.trimmed().remove(u' ');
    if (u.Id != 0 && IndexOfProductUnit(product.Units, u.Id) < 0)
        throw EProductError(missing);
    const QString message = ValidateProductUnit(product, u);
    if (!message.isEmpty())
        throw EProductError(message);
    // A GTIN has to lead a scan to one product. The first test covers other products' own GTINs,
    // inactive ones included; the second goes through the scan lookup, which also reaches units
    // and codes of active products. A hit on the same product passes both tests.
    if (!u.Gtin.isEmpty()) {
        TProduct other;
        if (FindByGtin(product.CompanyId, u.Gtin, other) && other.Id != product.Id)
            throw EProductError(Format(QStringLiteral("GTIN %s ma już pozycja %s."), u.Gtin, other.Caption()));
        QString otherUnit;
        if (FindByBarcode(product.CompanyId, u.Gtin, other, otherUnit) && other.Id != product.Id)
            throw EProductError(
                Format(QStringLiteral("GTIN %s ma już jednostka „%s” pozycji %s."), u.Gtin, otherUnit, other.Caption()));
    }
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection,
                   u.Id == 0 ? QStringLiteral("INSERT INTO towar_jednostka (id_towar, kolejnosc, jednostka, przelicznik, "
                                              "gtin) VALUES (:towar, :kolejnosc, :jednostka, :przelicznik, :gtin)")
                             : QStringLiteral("UPDATE towar_jednostka SET jednostka = :jednostka, przelicznik = "
                                              ":przelicznik, gtin = :gtin WHERE id = :id"));
        if (u.Id == 0) {
            q.ParamByName(u"towar").SetAsInteger(product.Id);
            q.ParamByName(u"kolejnosc").SetAsInteger(int(product.Units.size()) + 1);
        } else {
            q.ParamByName(u"id").SetAsInteger(u.Id);
        }
        SetParamText(q, u"jednostka", u.Name);
        q.ParamByName(u"przelicznik").SetAsBCD(u.Factor);
        SetParamText(q, u"gtin", u.Gtin);
        q.ExecSQL();
        if (u.Id == 0)
            u.Id = int(q.LastInsertId());
    });
    // The caller gets the stored row, including the id and position a new unit was given.
    for (const TProductUnit& stored : GetUnits(product.Id))
        if (stored.Id == u.Id)
            unit = stored;
}

// Follows the same steps as DeleteComponent: find the product first, then delete and renumber in
// one transaction, so a gap in the positions is never stored.
void TProductRepository::DeleteUnit(int id)
{
    const int productId = OwnerOf(QStringLiteral("towar_jednostka"), id);
    if (productId == 0)
        throw EProductError(QStringLiteral("Nie znaleziono jednostki - mogła zostać usunięta."));
    RequireCompany(LoadProduct(productId).CompanyId);
    RunInTransaction(FConnection, [&] {
        TDbQuery d(FConnection, QStringLiteral("DELETE FROM towar_jednostka WHERE id = :id"));
        d.ParamByName(u"id").SetAsInteger(id);
        d.ExecSQL();
        Renumber(QStringLiteral("towar_jednostka"), productId);
    });
}

// Of several spellings of a group the one on the product with the lowest id is kept, thanks to the
// ORDER BY. If product 5 has "Farby" and product 9 "farby", the list shows "Farby" once.
QStringList TProductRepository::GetGroups(int companyId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT grupa FROM towar WHERE id_firma = :firma AND grupa IS NOT NULL "
                                           "ORDER BY id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.Open();
    QStringList groups;
    QSet<QString> seen;
    for (; !q.Eof(); q.Next()) {
        const QString group = q.Field(0).AsString();
        if (group.isEmpty() || seen.contains(group.toLower()))
            continue;
        seen.insert(group.toLower());
        groups << group;
    }
    std::sort(groups.begin(), groups.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    return groups;
}

// Converts quantity and price in opposite directions, so the value of a line stays the same apart
// from rounding. For a unit of 12 pieces, 2 units at 24.00 become 24 pieces at 2.00. The items
// given are copied, not changed.
TStockSourceItemArray TProductRepository::BaseItems(const TStockSourceItemArray& items)
{
    // Keeps each product read, so many lines of the same product cost one lookup. A missing
    // product is kept too, as the cleared record FindProduct leaves.
    QHash<int, TProduct> products;
    TStockSourceItemArray result;
    for (TStockSourceItem item : items) {
        if (!item.UnitName.trimmed().isEmpty()) {
            auto found = products.find(item.ProductId);
            if (found == products.end()) {
                TProduct p;
                FindProduct(item.ProductId, p);
                found = products.insert(item.ProductId, p);
            }
            const Money f = found->UnitFactor(item.UnitName);
            // A factor of 1 changes nothing, and one of 0 or less is not applied, which also keeps
            // the price from being divided by zero. The unit name is cleared in either case.
            if (f > Money() && f != Money::FromInt(1)) {
                item.Quantity = MultiplyByFactor(item.Quantity, f);
                item.Price = DividePriceByFactor(item.Price, f);
            }
            item.UnitName.clear();
        }
        result.push_back(item);
    }
    return result;
}

} // namespace vendaro
