#include "stock/pricelists/PriceListRepository.h"

#include "stock/products/Product.h"
#include "stock/products/ProductRepository.h"

#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/users/User.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

const QString kMissingList = QStringLiteral("Nie znaleziono cennika - mógł zostać usunięty.");

TDbConnection& ConnectionOf(TProductRepository* products)
{
    if (!products)
        throw EArgumentNilError(QStringLiteral("Repozytorium cenników wymaga repozytorium kartoteki towarów."));
    return products->Connection();
}

Money ReadMoney(const TDbField& field) { return field.IsNull() ? Money() : field.AsMoney(); }

} // namespace

TPriceListRepository::TPriceListRepository(TProductRepository* products)
    : FProducts(products), FConnection(ConnectionOf(products))
{
}

// `condition` is one of two fixed texts of this unit: "c.id_firma" or "c.id".
TPriceListArray TPriceListRepository::ReadLists(const QString& condition, int value)
{
    TPriceListArray lists;
    QHash<int, size_t> index;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT c.id, c.id_firma, c.nazwa, c.opis, c.aktywny, c.utworzyl, "
                                               "c.data_utworzenia, c.zmienil, c.data_modyfikacji, c.wersja FROM cennik c "
                                               "WHERE ") + condition + QStringLiteral(" = :v"));
        q.ParamByName(u"v").SetAsInteger(value);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TPriceList list;
            list.Id = q.Field(0).AsInteger();
            list.CompanyId = q.Field(1).AsInteger();
            list.Name = q.Field(2).AsString();
            list.Description = q.Field(3).AsString();
            list.Active = q.Field(4).AsInteger() == 1;
            list.CreatedBy = q.Field(5).AsString();
            list.CreatedAt = q.Field(6).AsDateTime();
            list.ModifiedBy = q.Field(7).AsString();
            list.ModifiedAt = q.Field(8).AsDateTime();
            list.Version = q.Field(9).AsInteger();
            index.insert(list.Id, lists.size());
            lists.push_back(std::move(list));
        }
    }
    if (lists.empty())
        return lists;
    {
        TDbQuery q(FConnection,
                   QStringLiteral("SELECT p.id, p.id_cennik, p.id_towar, p.grupa, p.cena_netto, p.rabat, t.kod, t.nazwa, "
                                  "t.jednostka, t.cena_netto AS cena_katalogowa FROM cennik_pozycja p "
                                  "JOIN cennik c ON c.id = p.id_cennik LEFT JOIN towar t ON t.id = p.id_towar WHERE ")
                       + condition + QStringLiteral(" = :v ORDER BY p.id"));
        q.ParamByName(u"v").SetAsInteger(value);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TPriceListItem item;
            item.Id = q.Field(0).AsInteger();
            item.PriceListId = q.Field(1).AsInteger();
            item.ProductId = q.Field(2).AsInteger();
            item.Group = q.Field(3).AsString();
            item.HasPrice = !q.Field(4).IsNull();
            item.NetPrice = ReadMoney(q.Field(4));
            item.Discount = ReadMoney(q.Field(5));
            item.Code = q.Field(6).AsString();
            item.Name = q.Field(7).AsString();
            item.UnitName = q.Field(8).AsString();
            item.CatalogPrice = ReadMoney(q.Field(9));
            const auto at = index.constFind(item.PriceListId);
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
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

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
    TProductPrice price;
    price.NetPrice = product.NetPrice;
    price.GrossPrice = product.GrossPrice;
    TPriceList list;
    if (contractorId == 0 || !PriceListOf(companyId, contractorId, list) || !list.Active)
        return price;
    int i = IndexOfPriceListItem(list.Items, product.Id);
    const bool byProduct = i >= 0;
    if (!byProduct)
        i = IndexOfPriceListGroup(list.Items, product.Group.trimmed());
    if (i < 0)
        return price;
    const TPriceListItem& rule = list.Items[size_t(i)];
    if (rule.HasPrice) {
        price.NetPrice = rule.NetPrice;
        price.GrossPrice = GrossFromNet(rule.NetPrice, product.VatRate);
    } else {
        const Money factor = (Money::FromInt(100) - rule.Discount) / 100;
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
    TPriceList copy = list;
    copy.Name = CollapseWhitespace(copy.Name);
    copy.Description = copy.Description.trimmed();
    FProducts->RequireCompany(copy.CompanyId);
    const QString message = ValidatePriceList(copy);
    if (!message.isEmpty())
        throw EProductError(message);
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
        TDbQuery q(FConnection, QStringLiteral("SELECT id, nazwa FROM cennik WHERE id_firma = :firma AND id <> :id"));
        q.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
        q.ParamByName(u"id").SetAsInteger(copy.Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            if (SameTextPl(q.Field(1).AsString(), copy.Name))
                throw EProductError(Format(QStringLiteral("Cennik „%s” już jest w firmie - wybierz inną nazwę."), copy.Name));
    }
    TPriceList stored;
    if (copy.Id > 0) {
        if (!FindPriceList(copy.Id, stored))
            throw EProductError(kMissingList);
        if (stored.CompanyId != copy.CompanyId)
            throw EProductError(QStringLiteral("Cennik należy do innej firmy."));
        if (stored.Version != copy.Version)
            throw EProductConflictError(Format(
                QStringLiteral("Cennik %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie."),
                stored.Name, stored.ModifiedBy));
    }
    const QDateTime stamp = FProducts->CurrentTime();
    RunInTransaction(FConnection, [&] {
        if (copy.Id > 0) {
            TDbQuery q(FConnection, QStringLiteral("UPDATE cennik SET nazwa = :nazwa, opis = :opis, aktywny = :aktywny, "
                                                   "zmienil = :zmienil, data_modyfikacji = :data, wersja = wersja + 1 "
                                                   "WHERE id = :id AND wersja = :wersja"));
            SetParamText(q, u"nazwa", copy.Name);
            SetParamText(q, u"opis", copy.Description);
            q.ParamByName(u"aktywny").SetAsInteger(copy.Active ? 1 : 0);
            SetParamText(q, u"zmienil", user);
            SetParamDate(q, u"data", stamp);
            q.ParamByName(u"id").SetAsInteger(copy.Id);
            q.ParamByName(u"wersja").SetAsInteger(copy.Version);
            if (q.ExecSQL() == 0)
                throw EProductConflictError(Format(
                    QStringLiteral("Cennik %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie."),
                    stored.Name));
            for (const TPriceListItem& old : stored.Items) {
                const bool kept = std::any_of(copy.Items.begin(), copy.Items.end(),
                                              [&](const TPriceListItem& i) { return i.Id == old.Id; });
                if (kept)
                    continue;
                TDbQuery del(FConnection, QStringLiteral("DELETE FROM cennik_pozycja WHERE id = :id"));
                del.ParamByName(u"id").SetAsInteger(old.Id);
                del.ExecSQL();
            }
        } else {
            TDbQuery q(FConnection, QStringLiteral("INSERT INTO cennik (id_firma, nazwa, opis, aktywny, utworzyl, "
                                                   "data_utworzenia, zmienil, data_modyfikacji, wersja) VALUES (:firma, "
                                                   ":nazwa, :opis, :aktywny, :utworzyl, :data, :zmienil, :data, 0)"));
            q.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
            SetParamText(q, u"nazwa", copy.Name);
            SetParamText(q, u"opis", copy.Description);
            q.ParamByName(u"aktywny").SetAsInteger(copy.Active ? 1 : 0);
            SetParamText(q, u"utworzyl", user);
            SetParamText(q, u"zmienil", user);
            SetParamDate(q, u"data", stamp);
            q.ExecSQL();
            copy.Id = int(q.LastInsertId());
        }
        for (const TPriceListItem& item : copy.Items) {
            const bool isStored = item.Id != 0
                && std::any_of(stored.Items.begin(), stored.Items.end(),
                               [&](const TPriceListItem& s) { return s.Id == item.Id; });
            TDbQuery q(FConnection,
                       isStored ? QStringLiteral("UPDATE cennik_pozycja SET id_towar = :towar, grupa = :grupa, "
                                                 "cena_netto = :cena, rabat = :rabat WHERE id = :id AND id_cennik = :cennik")
                                : QStringLiteral("INSERT INTO cennik_pozycja (id_cennik, id_towar, grupa, cena_netto, rabat) "
                                                 "VALUES (:cennik, :towar, :grupa, :cena, :rabat)"));
            q.ParamByName(u"cennik").SetAsInteger(copy.Id);
            if (isStored)
                q.ParamByName(u"id").SetAsInteger(item.Id);
            SetParamInteger(q, u"towar", item.ProductId, true);
            SetParamText(q, u"grupa", item.ProductId != 0 ? QString() : item.Group.trimmed());
            if (item.HasPrice) {
                SetParamCurrency(q, u"cena", item.NetPrice);
                SetParamNull(q, u"rabat", ftBCD);
            } else {
                SetParamNull(q, u"cena", ftBCD);
                SetParamCurrency(q, u"rabat", item.Discount);
            }
            q.ExecSQL();
        }
        {
            TDbQuery del(FConnection, QStringLiteral("DELETE FROM cennik_kontrahent WHERE id_cennik = :cennik"));
            del.ParamByName(u"cennik").SetAsInteger(copy.Id);
            del.ExecSQL();
        }
        for (int contractorId : copy.ContractorIds) {
            if (contractorId == 0)
                continue;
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
    if (!FindPriceList(copy.Id, list))
        throw EProductError(QStringLiteral("Nie znaleziono zapisanego cennika."));
}

void TPriceListRepository::AssignContractor(int companyId, int contractorId, int priceListId)
{
    if (contractorId == 0)
        throw EProductError(QStringLiteral("Zapisz kontrahenta przed przypisaniem cennika."));
    const int former = AssignedListId(companyId, contractorId);
    if (former == priceListId)
        return;
    FProducts->RequireCompany(companyId);
    if (priceListId != 0) {
        TPriceList list;
        if (!FindPriceList(priceListId, list) || list.CompanyId != companyId)
            throw EProductError(kMissingList);
    }
    RunInTransaction(FConnection, [&] {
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
        bump.ParamByName(u"dawny").SetAsInteger(former);
        bump.ParamByName(u"nowy").SetAsInteger(priceListId);
        bump.ExecSQL();
    });
}

void TPriceListRepository::DeletePriceList(int id)
{
    TPriceList list;
    if (!FindPriceList(id, list))
        throw EProductError(kMissingList);
    FProducts->RequireCompany(list.CompanyId);
    RunInTransaction(FConnection, [&] {
        for (const char16_t* sql : {u"DELETE FROM cennik_kontrahent WHERE id_cennik = :id",
                                    u"DELETE FROM cennik_pozycja WHERE id_cennik = :id", u"DELETE FROM cennik WHERE id = :id"}) {
            TDbQuery q(FConnection, QString::fromUtf16(sql));
            q.ParamByName(u"id").SetAsInteger(id);
            q.ExecSQL();
        }
    });
}

} // namespace vendaro
