/*
 * Reads and writes a company's price lists with their rules and contractor assignments, and works
 * out the price a contractor pays. ReadLists does the loading for both the company's lists and a
 * single one; PriceFor goes from the contractor to the assigned list, then to a rule, then to the
 * price. Writes check the company through the product repository first and then run in one
 * transaction. The version column ties them together: a save succeeds just when the list still has
 * the version it was read at, and a changed assignment raises it. An id of 0 stands for no list,
 * no contractor or a group rule.
 */
#include "stock/pricelists/PriceListRepository.h"

#include "stock/products/Product.h"
#include "stock/products/ProductRepository.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "core/users/User.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

const QString kMissingList = QStringLiteral("Nie znaleziono cennika - mógł zostać usunięty.");

// The constructor calls this in its initialiser list, so a null repository raises an error before
// it is dereferenced.
TDbConnection& ConnectionOf(TProductRepository* products)
{
    if (!products)
        throw EArgumentNilError(QStringLiteral("Repozytorium cenników wymaga repozytorium kartoteki towarów."));
    return products->Connection();
}

// A rule holds either a fixed net price or a discount: the other column is NULL.
void BindGroup(TDbParam& p, const TPriceListItem& i)
{
    // A product rule is written with an empty group even if the item still carries one, so a row
    // is never keyed both ways.
    BindTextValue(p, i.ProductId != 0 ? QString() : i.Group.trimmed(), cfNullable);
}
void ReadGroup(const TDbField& f, TPriceListItem& i) { i.Group = f.AsString(); }
void BindPrice(TDbParam& p, const TPriceListItem& i)
{
    if (i.HasPrice)
        BindAmountValue(p, i.NetPrice, 4);
    else
        p.SetNull(ftBCD);
}
void ReadPrice(const TDbField& f, TPriceListItem& i)
{
    // NULL, not zero, marks a discount rule: a fixed price of 0.00 is valid and must come back as
    // a price.
    i.HasPrice = !f.IsNull();
    i.NetPrice = ReadAmountValue(f);
}
void BindDiscount(TDbParam& p, const TPriceListItem& i)
{
    if (i.HasPrice)
        p.SetNull(ftBCD);
    else
        BindAmountValue(p, i.Discount, 4);
}
void ReadDiscount(const TDbField& f, TPriceListItem& i) { i.Discount = ReadAmountValue(f); }

const TRowMap<TPriceList>& ListMap()
{
    using P = TPriceList;
    // SavePriceList updates the list with its own SQL text, so a column added here that may change
    // must be added there too.
    return DeclaredRowMap<P>([](TRowMap<P>& m) {
        m.Key<&P::Id>(QStringLiteral("id"))
            .Integer<&P::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&P::Name>(QStringLiteral("nazwa"), cfNullable)
            .Text<&P::Description>(QStringLiteral("opis"), cfNullable)
            .Boolean<&P::Active>(QStringLiteral("aktywny"))
            .Text<&P::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&P::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&P::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&P::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&P::Version>(QStringLiteral("wersja"));
    });
}

// The rule's row, with the product's code, name, unit and catalogue price read alongside.
const TRowMap<TPriceListItem>& ItemMap()
{
    using I = TPriceListItem;
    // ReadLists spells out its SELECT for these columns, including the alias cena_katalogowa,
    // which keeps the product's net price apart from the rule's cena_netto. Keep the two in step.
    return DeclaredRowMap<I>([](TRowMap<I>& m) {
        m.Key<&I::Id>(QStringLiteral("id"))
            .Integer<&I::PriceListId>(QStringLiteral("id_cennik"), cfNoUpdate)
            .Integer<&I::ProductId>(QStringLiteral("id_towar"), cfNullable)
            .Custom(QStringLiteral("grupa"), BindGroup, ReadGroup)
            .Custom(QStringLiteral("cena_netto"), BindPrice, ReadPrice)
            .Custom(QStringLiteral("rabat"), BindDiscount, ReadDiscount)
            .Text<&I::Code>(QStringLiteral("kod"), cfReadOnly)
            .Text<&I::Name>(QStringLiteral("nazwa"), cfReadOnly)
            .Text<&I::UnitName>(QStringLiteral("jednostka"), cfReadOnly)
            .Amount<&I::CatalogPrice>(QStringLiteral("cena_katalogowa"), 4, cfReadOnly);
    });
}

} // namespace

TPriceListRepository::TPriceListRepository(TProductRepository* products)
    : FProducts(products), FConnection(ConnectionOf(products))
{
}

// `condition` is one of two fixed texts of this unit: "c.id_firma" or "c.id".
TPriceListArray TPriceListRepository::ReadLists(const QString& condition, int value)
{
    // Three queries fill the result: the lists, their rules, their contractors. The index maps a
    // list's id to its position in the vector, so each later row finds its list without a scan.
    TPriceListArray lists;
    QHash<int, size_t> index;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT ") + ListMap().ColumnList(QStringLiteral("c"))
                                    + QStringLiteral(" FROM cennik c WHERE ") + condition + QStringLiteral(" = :v"));
        q.ParamByName(u"v").SetAsInteger(value);
        q.Open();
        const auto reader = ListMap().Reader(q);
        for (; !q.Eof(); q.Next()) {
            TPriceList list = reader.Read();
            index.insert(list.Id, lists.size());
            lists.push_back(std::move(list));
        }
    }
    // With no list there is nothing to attach, so the other two queries are skipped.
    if (lists.empty())
        return lists;
    {
        // The LEFT JOIN keeps group rules, which have no product row to join. Ordering by id gives
        // the rules a steady order, which also decides the match when a search could find two.
        TDbQuery q(FConnection,
                   QStringLiteral("SELECT p.id, p.id_cennik, p.id_towar, p.grupa, p.cena_netto, p.rabat, t.kod, t.nazwa, "
                                  "t.jednostka, t.cena_netto AS cena_katalogowa FROM cennik_pozycja p "
                                  "JOIN cennik c ON c.id = p.id_cennik LEFT JOIN towar t ON t.id = p.id_towar WHERE ")
                       + condition + QStringLiteral(" = :v ORDER BY p.id"));
        q.ParamByName(u"v").SetAsInteger(value);
        q.Open();
        const auto reader = ItemMap().Reader(q);
        for (; !q.Eof(); q.Next()) {
            TPriceListItem item = reader.Read();
            const auto at = index.constFind(item.PriceListId);
            // The queries run one after another, so a row may belong to a list that the first one
            // did not see; such a row is passed over.
            if (at != index.cend())
                lists[*at].Items.push_back(std::move(item));
        }
    }
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT k.id_cennik, k.id_kontrahent FROM cennik_kontrahent k "
                                               "JOIN cennik c ON c.id = k.id_cennik WHERE ")
                                    + condition + QStringLiteral(" = :v ORDER BY k.id"));
        q.ParamByName(u"v").SetAsInteger(value);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const auto at = index.constFind(q.Field(0).AsInteger());
            if (at != index.cend())
                lists[*at].ContractorIds.push_back(q.Field(1).AsInteger());
        }
    }
    // Sorting has to come last: the index holds positions, and moving the lists earlier would hang
    // rules and contractors on the wrong ones.
    std::stable_sort(lists.begin(), lists.end(),
                     [](const TPriceList& a, const TPriceList& b) { return CompareTextPl(a.Name, b.Name) < 0; });
    return lists;
}

TPriceListArray TPriceListRepository::GetPriceLists(int companyId, bool includeInactive)
{
    TPriceListArray lists = ReadLists(QStringLiteral("c.id_firma"), companyId);
    if (!includeInactive)
        lists.erase(std::remove_if(lists.begin(), lists.end(), [](const TPriceList& l) { return !l.Active; }),
                    lists.end());
    return lists;
}

bool TPriceListRepository::FindPriceList(int id, TPriceList& list)
{
    TPriceListArray lists = ReadLists(QStringLiteral("c.id"), id);
    if (lists.empty()) {
        // A failed search clears the caller's list, so no values of an earlier one remain in it.
        list = TPriceList();
        return false;
    }
    list = std::move(lists.front());
    return true;
}

int TPriceListRepository::AssignedListId(int companyId, int contractorId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT id_cennik FROM cennik_kontrahent WHERE id_firma = :firma "
                                           "AND id_kontrahent = :kontrahent"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"kontrahent").SetAsInteger(contractorId);
    q.Open();
    // 0 when the contractor has no list in this company.
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Gives the assigned list even when it is inactive; PriceFor tests that itself, and the contractor
// window needs the list to show it.
bool TPriceListRepository::PriceListOf(int companyId, int contractorId, TPriceList& list)
{
    list = TPriceList();
    if (contractorId == 0)
        return false;
    const int id = AssignedListId(companyId, contractorId);
    return id != 0 && FindPriceList(id, list);
}

TProductPrice TPriceListRepository::PriceFor(int companyId, int contractorId, const TProduct& product)
{
    // The catalogue prices are the starting point and the answer of each early return: no
    // contractor, no list, an inactive list or no matching rule. FromPriceList stays false and the
    // description empty in those cases.
    TProductPrice price;
    price.NetPrice = product.NetPrice;
    price.GrossPrice = product.GrossPrice;
    TPriceList list;
    if (contractorId == 0 || !PriceListOf(companyId, contractorId, list) || !list.Active)
        return price;
    int i = IndexOfPriceListItem(list.Items, product.Id);
    // Must be noted before the index is reused for the group search, as the description below
    // depends on which search matched.
    const bool byProduct = i >= 0;
    // A product's own rule wins over its group's, even when the group discount is higher. A
    // product without a group finds nothing here, since the search gives -1 for an empty name.
    if (!byProduct)
        i = IndexOfPriceListGroup(list.Items, product.Group.trimmed());
    if (i < 0)
        return price;
    const TPriceListItem& rule = list.Items[size_t(i)];
    // A fixed price is net, so gross is worked out from it even for a product priced from gross.
    if (rule.HasPrice) {
        price.NetPrice = rule.NetPrice;
        price.GrossPrice = GrossFromNet(rule.NetPrice, product.VatRate);
    } else {
        // A discount of 15 gives (100 - 15) / 100 = 0.85, so a net price of 200.00 becomes 170.00;
        // a discount of 100 gives a price of zero.
        const Money factor = (Money::FromInt(100) - rule.Discount) / 100;
        // The discount falls on the side the product is priced from, and the other side follows
        // from the rounded result. A gross price of 99.99 less 10% is 89.991, kept as 89.99, and
        // net is then taken from 89.99. Discounting both sides separately could leave a pair that
        // does not agree with the VAT rate.
        if (product.FromGross) {
            price.GrossPrice = MultiplyRounded(product.GrossPrice, factor, 2);
            price.NetPrice = NetFromGrossPrice(price.GrossPrice, product.VatRate);
        } else {
            price.NetPrice = MultiplyRounded(product.NetPrice, factor, 2);
            price.GrossPrice = GrossFromNet(price.NetPrice, product.VatRate);
        }
    }
    price.FromPriceList = true;
    price.Description = Format(QStringLiteral("cennik %s: %s%s"), list.Name, rule.RuleText(),
                               byProduct ? QString() : QStringLiteral(" (grupa ") + rule.Group + u')');
    return price;
}

void TPriceListRepository::SavePriceList(TPriceList& list, const QString& user)
{
    // Works on a copy, so the caller's list keeps its id and values if a check or the transaction
    // throws, and a new list can be saved again as new. The name and description are tidied before
    // the checks, so what is checked is what is stored.
    TPriceList copy = list;
    copy.Name = CollapseWhitespace(copy.Name);
    copy.Description = copy.Description.trimmed();
    FProducts->RequireCompany(copy.CompanyId);
    const QString message = ValidatePriceList(copy);
    if (!message.isEmpty())
        throw EProductError(message);
    // Each product must belong to the list's own company; group rules have no product row to
    // check.
    for (const TPriceListItem& item : copy.Items) {
        if (item.ProductId == 0)
            continue;
        TDbQuery q(FConnection, QStringLiteral("SELECT id_firma FROM towar WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(item.ProductId);
        q.Open();
        if (q.Eof() || q.Field(0).AsInteger() != copy.CompanyId)
            throw EProductError(QStringLiteral("Pozycja cennika: nie znaleziono towaru w kartotece firmy."));
    }
    {
        // Names are compared in code with SameTextPl, not by the database. Leaving out the list's
        // own id lets it keep its name; a new list has id 0 and is compared with all the company's
        // lists.
        TDbQuery q(FConnection, QStringLiteral("SELECT id, nazwa FROM cennik WHERE id_firma = :firma AND id <> :id"));
        q.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
        q.ParamByName(u"id").SetAsInteger(copy.Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            if (SameTextPl(q.Field(1).AsString(), copy.Name))
                throw EProductError(Format(QStringLiteral("Cennik „%s” już jest w firmie - wybierz inną nazwę."), copy.Name));
    }
    // Stays empty for a new list, which makes every rule below an insert.
    TPriceList stored;
    if (copy.Id > 0) {
        if (!FindPriceList(copy.Id, stored))
            throw EProductError(kMissingList);
        if (stored.CompanyId != copy.CompanyId)
            throw EProductError(QStringLiteral("Cennik należy do innej firmy."));
        // This early check can name the user who made the other change. It does not replace the
        // condition in the UPDATE, as the list may still change between this read and the write.
        if (stored.Version != copy.Version)
            throw EProductConflictError(Format(
                QStringLiteral("Cennik %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie."),
                stored.Name, stored.ModifiedBy));
    }
    // Taken once, so a new list gets the same creation and modification time.
    const QDateTime stamp = FProducts->CurrentTime();
    RunInTransaction(FConnection, [&] {
        // The row as written: who and when, and a new list's first version.
        TPriceList row = copy;
        row.ModifiedBy = user;
        row.ModifiedAt = stamp;
        if (copy.Id > 0) {
            // The version it was read at guards the row; writing bumps it.
            TDbQuery q(FConnection, QStringLiteral("UPDATE cennik SET nazwa = :nazwa, opis = :opis, aktywny = :aktywny, "
                                                   "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                                                   "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"));
            ListMap().Bind(q, row);
            // No row matches when the version has moved on. If two users read version 3, the first
            // save makes it 4 and the second finds no row with 3. This comes before the rules are
            // touched, so a conflict leaves them alone.
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(
                    QStringLiteral("Cennik %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie."),
                    stored.Name));
            for (const TPriceListItem& old : stored.Items) {
                // A stored rule whose id is missing from the saved list was removed by the user.
                // Rules are matched by id, so changing a rule's product or group updates its row.
                const bool kept = std::any_of(copy.Items.begin(), copy.Items.end(),
                                              [&](const TPriceListItem& i) { return i.Id == old.Id; });
                if (kept)
                    continue;
                TDbQuery del(FConnection, QStringLiteral("DELETE FROM cennik_pozycja WHERE id = :id"));
                del.ParamByName(u"id").SetAsInteger(old.Id);
                del.ExecSQL();
            }
        } else {
            row.CreatedBy = user;
            row.CreatedAt = stamp;
            row.Version = 0;
            // The rules and assignments below refer to the list by copy.Id, so the new key has to
            // be set before them.
            copy.Id = int(ListMap().Insert(FConnection, QStringLiteral("cennik"), row));
        }
        for (const TPriceListItem& item : copy.Items) {
            // A non-zero id is not enough for an update: a rule carrying the id of another list's
            // row is inserted here as a new one.
            const bool isStored = item.Id != 0
                && std::any_of(stored.Items.begin(), stored.Items.end(),
                               [&](const TPriceListItem& s) { return s.Id == item.Id; });
            TPriceListItem itemRow = item;
            // The rule is tied to the list being saved, whatever list id the caller's item holds.
            itemRow.PriceListId = copy.Id;
            if (isStored) {
                // Only a rule of this list is changed.
                TDbQuery q(FConnection, QStringLiteral("UPDATE cennik_pozycja SET ") + ItemMap().SetList()
                                            + QStringLiteral(" WHERE id = :id AND id_cennik = :id_cennik"));
                ItemMap().Bind(q, itemRow);
                q.ExecSQL();
            } else {
                ItemMap().Insert(FConnection, QStringLiteral("cennik_pozycja"), itemRow, false);
            }
        }
        {
            // Clearing the assignments first frees contractors who were taken off the list; those
            // still on it are put back below.
            TDbQuery del(FConnection, QStringLiteral("DELETE FROM cennik_kontrahent WHERE id_cennik = :cennik"));
            del.ParamByName(u"cennik").SetAsInteger(copy.Id);
            del.ExecSQL();
        }
        for (int contractorId : copy.ContractorIds) {
            if (contractorId == 0)
                continue;
            // A contractor has one list per company, so an assignment to another list is removed
            // before this one is added. The same step makes a repeated id harmless: its second
            // pass deletes the row of the first and inserts it again.
            TDbQuery del(FConnection, QStringLiteral("DELETE FROM cennik_kontrahent WHERE id_firma = :firma "
                                                     "AND id_kontrahent = :kontrahent"));
            del.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
            del.ParamByName(u"kontrahent").SetAsInteger(contractorId);
            del.ExecSQL();
            TDbQuery ins(FConnection, QStringLiteral("INSERT INTO cennik_kontrahent (id_firma, id_kontrahent, id_cennik) "
                                                     "VALUES (:firma, :kontrahent, :cennik)"));
            ins.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
            ins.ParamByName(u"kontrahent").SetAsInteger(contractorId);
            ins.ParamByName(u"cennik").SetAsInteger(copy.Id);
            ins.ExecSQL();
        }
    });
    // Reading back gives the caller the new ids, the raised version and the products' display
    // columns, so the same object can be edited and saved again.
    if (!FindPriceList(copy.Id, list))
        throw EProductError(QStringLiteral("Nie znaleziono zapisanego cennika."));
}

void TPriceListRepository::AssignContractor(int companyId, int contractorId, int priceListId)
{
    if (contractorId == 0)
        throw EProductError(QStringLiteral("Zapisz kontrahenta przed przypisaniem cennika."));
    const int former = AssignedListId(companyId, contractorId);
    // Choosing the present list again writes nothing and leaves the version alone, so open editors
    // are not disturbed. This also covers 0 for a contractor without a list.
    if (former == priceListId)
        return;
    FProducts->RequireCompany(companyId);
    // The target must exist and belong to the same company; 0 needs no check, as it just removes
    // the assignment.
    if (priceListId != 0) {
        TPriceList list;
        if (!FindPriceList(priceListId, list) || list.CompanyId != companyId)
            throw EProductError(kMissingList);
    }
    RunInTransaction(FConnection, [&] {
        // The old row goes first, whichever list it names, so the contractor ends with one
        // assignment or none.
        TDbQuery del(FConnection, QStringLiteral("DELETE FROM cennik_kontrahent WHERE id_firma = :firma "
                                                 "AND id_kontrahent = :kontrahent"));
        del.ParamByName(u"firma").SetAsInteger(companyId);
        del.ParamByName(u"kontrahent").SetAsInteger(contractorId);
        del.ExecSQL();
        if (priceListId != 0) {
            TDbQuery ins(FConnection, QStringLiteral("INSERT INTO cennik_kontrahent (id_firma, id_kontrahent, id_cennik) "
                                                     "VALUES (:firma, :kontrahent, :cennik)"));
            ins.ParamByName(u"firma").SetAsInteger(companyId);
            ins.ParamByName(u"kontrahent").SetAsInteger(contractorId);
            ins.ParamByName(u"cennik").SetAsInteger(priceListId);
            ins.ExecSQL();
        }
        // An open editor of either list meets the version check.
        TDbQuery bump(FConnection, QStringLiteral("UPDATE cennik SET wersja = wersja + 1 WHERE id IN (:dawny, :nowy)"));
        // Moving a contractor from list 4 to list 7 raises both versions. When one side is 0,
        // meaning no list, just the other list's version moves.
        bump.ParamByName(u"dawny").SetAsInteger(former);
        bump.ParamByName(u"nowy").SetAsInteger(priceListId);
        bump.ExecSQL();
    });
}

void TPriceListRepository::DeletePriceList(int id)
{
    TPriceList list;
    // The list is read first because the company to check is known from its stored row alone.
    if (!FindPriceList(id, list))
        throw EProductError(kMissingList);
    FProducts->RequireCompany(list.CompanyId);
    RunInTransaction(FConnection, [&] {
        // The rows that refer to the list go before the list itself. Its contractors are left
        // without a list, so PriceFor gives them catalogue prices.
        for (const char16_t* sql : {u"DELETE FROM cennik_kontrahent WHERE id_cennik = :id",
                                    u"DELETE FROM cennik_pozycja WHERE id_cennik = :id", u"DELETE FROM cennik WHERE id = :id"}) {
            TDbQuery q(FConnection, QString::fromUtf16(sql));
            q.ParamByName(u"id").SetAsInteger(id);
            q.ExecSQL();
        }
    });
}

} // namespace vendaro
