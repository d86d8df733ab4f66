/*
 * Stores investments and their movements, and moves collected outlays onto new fixed-asset cards.
 * Reads go through two select helpers that add computed or joined columns to the stored ones, and
 * row maps turn the rows into records. Adding, deleting or transferring a movement rereads the
 * movements inside a transaction, tests the resulting set with CheckBalance and only then writes.
 * The register supplies the connection, the schema, the company lookup and the card storage, so it
 * must outlive this object.
 */
#include "assets/construction/FixedAssetConstructionRepository.h"

#include "assets/DepreciationRecords.h"
#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

namespace {

const QString kConstructionTable = QStringLiteral("srodek_trwaly_budowa");
const QString kItemTable = QStringLiteral("srodek_trwaly_budowa_pozycja");

const TRowMap<TFixedAssetConstruction>& ConstructionMap()
{
    using C = TFixedAssetConstruction;
    // The three read-only amounts are not columns of the table: SelectConstructions computes them
    // with Sum under these same names, so a name changed here must change there too.
    return DeclaredRowMap<C>([](TRowMap<C>& m) {
        m.Key<&C::Id>(QStringLiteral("id"))
            .Integer<&C::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&C::Number>(QStringLiteral("numer"))
            .Text<&C::Name>(QStringLiteral("nazwa"))
            .Day<&C::StartDate>(QStringLiteral("data_rozpoczecia"))
            .Text<&C::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Text<&C::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&C::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&C::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&C::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&C::Version>(QStringLiteral("wersja"))
            .Amount<&C::Outlays>(QStringLiteral("naklady"), 4, cfReadOnly)
            .Amount<&C::Transferred>(QStringLiteral("przeniesione"), 4, cfReadOnly)
            .Amount<&C::WrittenOff>(QStringLiteral("rozchod"), 4, cfReadOnly);
    });
}

const TRowMap<TFixedAssetConstructionItem>& ItemMap()
{
    using I = TFixedAssetConstructionItem;
    // The kind passes through the code functions in both directions, so a stored value outside
    // 1..3 raises while the row is read. The read-only names at the end must match the columns and
    // aliases that SelectItems joins in from the investment and the card.
    return DeclaredRowMap<I>([](TRowMap<I>& m) {
        m.Key<&I::Id>(QStringLiteral("id"))
            .Integer<&I::ConstructionId>(QStringLiteral("id_srodek_trwaly_budowa"))
            .Day<&I::Date>(QStringLiteral("data"))
            .Custom(
                QStringLiteral("rodzaj"), [](TDbParam& p, const I& r) { BindIntegerValue(p, ConstructionItemKindCode(r.Kind)); },
                [](const TDbField& f, I& r) { r.Kind = ConstructionItemKindOfCode(f.AsInteger()); })
            .Amount<&I::Amount>(QStringLiteral("kwota"), 2)
            .Integer<&I::AssetId>(QStringLiteral("id_srodek_trwaly"), cfNullable)
            .Integer<&I::PurchaseInvoiceId>(QStringLiteral("id_faktura_zakupu"))
            .Text<&I::Document>(QStringLiteral("dokument"), cfNullable)
            .Text<&I::Description>(QStringLiteral("opis"), cfNullable)
            .Text<&I::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
            .DateTime<&I::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Integer<&I::CompanyId>(QStringLiteral("id_firma"), cfReadOnly)
            .Text<&I::ConstructionNumber>(QStringLiteral("numer_budowy"), cfReadOnly)
            .Text<&I::ConstructionName>(QStringLiteral("nazwa_budowy"), cfReadOnly)
            .Text<&I::AssetNumber>(QStringLiteral("numer_srodka"), cfReadOnly);
    });
}

// The table's own columns (not those the SELECT computes) for a select list.
QString StoredColumns(const TRowMapping& map, const QString& alias)
{
    // Prefixing each name with the alias, as in b.id and b.numer, ties it to the outer table, and
    // read-only columns are left for the caller to add because the table does not have them.
    QStringList names;
    for (const TColumn& c : map.Columns())
        if ((c.Flags & cfReadOnly) == 0)
            names << alias + u'.' + c.Name;
    return names.join(QStringLiteral(", "));
}

QString Sum(int kind, const char* alias)
{
    // The subquery refers to the outer alias b, so it works only in a query that names the
    // investment table b. SUM over no rows is NULL, which COALESCE turns into 0 for an investment
    // without movements of that kind.
    return Format("COALESCE((SELECT SUM(p.kwota) FROM srodek_trwaly_budowa_pozycja p WHERE "
                  "p.id_srodek_trwaly_budowa = b.id AND p.rodzaj = %d), 0) AS %s",
                  kind, alias);
}

// A whole day as its midnight; the following day bounds a half-open range.
QDateTime Midnight(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

} // namespace

TFixedAssetConstructionRepository::TFixedAssetConstructionRepository(TFixedAssetRepository* assets)
    : FAssets(assets), FConnection(assets ? &assets->Connection() : nullptr)
{
    // The initializer list tests the pointer before taking its connection, so a null register
    // reaches this throw instead of being dereferenced. The dialect is read afterwards because it
    // needs the connection.
    if (!assets)
        throw EArgumentNilError(QStringLiteral("Środki trwałe w budowie wymagają ewidencji środków trwałych."));
    FIsSqlServer = IsSqlServerConnection(*FConnection);
}

bool TFixedAssetConstructionRepository::SchemaExists()
{
    // The register's own schema is part of the answer because SelectItems also joins its
    // srodek_trwaly table; the two tables named here would not be enough.
    return FAssets->SchemaExists() && TableExists(*FConnection, kConstructionTable) &&
           TableExists(*FConnection, kItemTable);
}

void TFixedAssetConstructionRepository::CreateSchema() { FAssets->CreateSchema(); }

void TFixedAssetConstructionRepository::RequireCompany(int companyId)
{
    TCompany company;
    if (companyId == 0 || !FAssets->Companies().FindById(companyId, company))
        throw EFixedAssetError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
}

TFixedAssetConstruction TFixedAssetConstructionRepository::RequireConstruction(int id)
{
    // A zero id and an id that is not found give the same message. The record is a snapshot taken
    // before the caller's transaction, so AddItem and TransferToAsset use only its id, company,
    // number and name, and reread the movements for any balance.
    TFixedAssetConstruction construction;
    if (id == 0 || !FindConstruction(id, construction))
        throw EFixedAssetError(QStringLiteral("Najpierw zapisz środek trwały w budowie."));
    RequireCompany(construction.CompanyId);
    return construction;
}

TFixedAssetConstructions TFixedAssetConstructionRepository::SelectConstructions(const QString& condition, int id)
{
    // The condition is pasted into the SQL, so it must be fixed text written against alias b with
    // an :id parameter; only the value is bound. Without the tables the list is empty, which
    // callers see as nothing found.
    TFixedAssetConstructions list;
    if (!SchemaExists())
        return list;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + StoredColumns(ConstructionMap(), QStringLiteral("b")) +
                                 QStringLiteral(", ") + Sum(1, "naklady") + QStringLiteral(", ") +
                                 Sum(2, "przeniesione") + QStringLiteral(", ") + Sum(3, "rozchod") +
                                 QStringLiteral(" FROM srodek_trwaly_budowa b WHERE ") + condition +
                                 QStringLiteral(" ORDER BY b.numer, b.id"));
    SetParamId(q, u"id", id);
    q.Open(); // the reader finds its columns in the open result
    const auto reader = ConstructionMap().Reader(q);
    for (; !q.Eof(); q.Next())
        list.append(reader.Read());
    return list;
}

TFixedAssetConstructions TFixedAssetConstructionRepository::GetConstructions(int companyId)
{
    return SelectConstructions(QStringLiteral("b.id_firma = :id"), companyId);
}

bool TFixedAssetConstructionRepository::FindConstruction(int id, TFixedAssetConstruction& construction)
{
    // When nothing is found the output is reset to a default record, so no fields of an earlier
    // value remain in it.
    const TFixedAssetConstructions list = SelectConstructions(QStringLiteral("b.id = :id"), id);
    construction = list.isEmpty() ? TFixedAssetConstruction() : list.first();
    return !list.isEmpty();
}

QString TFixedAssetConstructionRepository::NextNumber(int companyId, int year)
{
    // Numbers whose tail is not a whole number are skipped, and gaps are not filled. With
    // BUD/2025/007, bud/2025/012 and BUD/2025/3a stored, the largest is 12 and the result is
    // BUD/2025/013. The number is only a proposal: nothing reserves it until SaveConstruction
    // stores it.
    const QString prefix = Format("BUD/%d/", year);
    int largest = 0;
    for (const TFixedAssetConstruction& c : GetConstructions(companyId)) {
        if (c.Number.size() <= prefix.size() || !c.Number.startsWith(prefix, Qt::CaseInsensitive))
            continue; // the prefix holds ASCII letters only: a case-insensitive compare is an ASCII one
        bool ok = false;
        const int n = c.Number.mid(prefix.size()).toInt(&ok);
        if (ok)
            largest = std::max(largest, n);
    }
    return prefix + Format("%.3d", largest + 1);
}

void TFixedAssetConstructionRepository::SaveConstruction(TFixedAssetConstruction& construction, const QString& user)
{
    RequireCompany(construction.CompanyId);
    if (!SchemaExists())
        throw EFixedAssetError(
            QStringLiteral("Baza nie ma tabel środków trwałych w budowie - uruchom aktualizację bazy."));
    // Checks and trimming work on a copy, so a refused save leaves the caller's record as it was,
    // and the values checked are the ones stored.
    TFixedAssetConstruction c = construction;
    c.Number = c.Number.trimmed();
    c.Name = c.Name.trimmed();
    c.Notes = c.Notes.trimmed();
    if (const QString message = ValidateConstruction(c); !message.isEmpty())
        throw EFixedAssetError(message);
    // Numbers are unique within one company, ignoring case. Skipping the record's own id lets an
    // existing investment keep its number; a new one has id 0 and is compared with every stored
    // one.
    for (const TFixedAssetConstruction& other : GetConstructions(c.CompanyId))
        if (other.Id != c.Id && other.Number.compare(c.Number, Qt::CaseInsensitive) == 0)
            throw EFixedAssetError(Format("Numer %s ma już środek trwały w budowie %s.", c.Number, other.Name));
    const QString conflict =
        QStringLiteral("Środek trwały w budowie zmienił w międzyczasie inny użytkownik - otwórz go ponownie.");
    const QDateTime now = Clock::Now();
    if (c.Id != 0) {
        TFixedAssetConstruction stored;
        if (!FindConstruction(c.Id, stored))
            throw EFixedAssetError(QStringLiteral("Środek trwały w budowie został w międzyczasie usunięty."));
        if (stored.CompanyId != c.CompanyId)
            throw EFixedAssetError(QStringLiteral("Nie można przenieść środka trwałego w budowie do innej firmy."));
        // Guards against overwriting another user's change. If two users open version 3, the first
        // save makes it 4 and the second, still holding 3, is refused.
        if (stored.Version != c.Version)
            throw EFixedAssetError(conflict);
        c.ModifiedBy = user;
        c.ModifiedAt = now;
        // The WHERE clause repeats the version test, so a change made between the read above and
        // this statement updates 0 rows and raises the same conflict. Company and creator are not
        // in the SET list and stay as first stored.
        TDbQuery q(*FConnection, QStringLiteral("UPDATE srodek_trwaly_budowa SET numer = :numer, nazwa = :nazwa, "
                                                "data_rozpoczecia = :data_rozpoczecia, uwagi = :uwagi, zmienil = "
                                                ":zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 "
                                                "WHERE id = :id AND wersja = :wersja"));
        ConstructionMap().Bind(q, c);
        if (q.ExecSQL() == 0)
            throw EFixedAssetError(conflict);
        // Follows the wersja + 1 of the statement. It has to come after Bind, which needs the old
        // version for the WHERE clause.
        ++c.Version;
    } else {
        // The creation and modification fields are set here whatever the caller passed in; a new
        // investment has no modifier and starts at version 1.
        c.CreatedBy = user;
        c.CreatedAt = now;
        c.ModifiedBy.clear();
        c.ModifiedAt = QDateTime();
        c.Version = 1;
        c.Id = int(ConstructionMap().Insert(*FConnection, kConstructionTable, c));

    }
    // Rereading gives the caller the stored row together with its computed totals. If the row
    // cannot be found by then, the caller gets the copy just written.
    if (!FindConstruction(c.Id, construction))
        construction = c;
}

void TFixedAssetConstructionRepository::DeleteConstruction(int id)
{
    TFixedAssetConstruction c;
    if (!FindConstruction(id, c))
        return;
    RequireCompany(c.CompanyId);
    // A transfer has created a card, and removing the investment would also remove the movement
    // that explains the card's value. Outlays and write-offs do not block the deletion; they go
    // with the investment.
    if (c.Transferred.Sign() > 0)
        throw EFixedAssetError(Format("Nie można usunąć %s - część nakładów przeniesiono na środki trwałe. Najpierw "
                                      "usuń przeniesienie.",
                                      c.Caption()));
    // The movements go before the investment they point to, and one transaction covers both
    // statements so that neither is deleted alone.
    RunInTransaction(*FConnection, [&] {
        for (const QString& sql : {QStringLiteral("DELETE FROM srodek_trwaly_budowa_pozycja WHERE "
                                                  "id_srodek_trwaly_budowa = :id"),
                                   QStringLiteral("DELETE FROM srodek_trwaly_budowa WHERE id = :id")}) {
            TDbQuery q(*FConnection, sql);
            SetParamId(q, u"id", id);
            q.ExecSQL();
        }
    });
}

TFixedAssetConstructionItems TFixedAssetConstructionRepository::SelectItems(const QString& condition,
                                                                           const QDate& from, const QDate& to, int id)
{
    TFixedAssetConstructionItems list;
    if (!SchemaExists())
        return list;
    // The card is joined with LEFT JOIN because outlays and write-offs have none; an inner join
    // would drop them from every list and so from every balance.
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT p.id, p.id_srodek_trwaly_budowa, p.data, p.rodzaj, p.kwota, p.id_srodek_trwaly, "
                              "p.id_faktura_zakupu, p.dokument, p.opis, p.utworzyl, p.data_utworzenia, b.id_firma, "
                              "b.numer AS numer_budowy, b.nazwa AS nazwa_budowy, s.numer_inwentarzowy AS numer_srodka "
                              "FROM srodek_trwaly_budowa_pozycja p JOIN srodek_trwaly_budowa b ON b.id = "
                              "p.id_srodek_trwaly_budowa LEFT JOIN srodek_trwaly s ON s.id = p.id_srodek_trwaly "
                              "WHERE ") +
                   condition + QStringLiteral(" ORDER BY p.data, p.id"));
    SetParamId(q, u"id", id);
    // Only the condition used by Movements contains the date parameters. The other callers pass
    // default dates, which must not be bound.
    if (q.HasParam(u"od")) {
        // The last day is included whole by stopping before the next midnight: 1 to 31 March
        // becomes from 1 March 00:00 up to, but not including, 1 April 00:00.
        SetParamDate(q, u"od", Midnight(from));
        SetParamDate(q, u"do", Midnight(to.addDays(1)));
    }
    q.Open();
    const auto reader = ItemMap().Reader(q);
    for (; !q.Eof(); q.Next())
        list.append(reader.Read());
    return list;
}

TFixedAssetConstructionItems TFixedAssetConstructionRepository::GetItems(int constructionId)
{
    return SelectItems(QStringLiteral("p.id_srodek_trwaly_budowa = :id"), {}, {}, constructionId);
}

TFixedAssetConstructionItems TFixedAssetConstructionRepository::Movements(int companyId, const QDate& firstDay,
                                                                         const QDate& lastDay)
{
    // An invalid bound gives an empty list, not an error. A last day before the first also matches
    // nothing, as the two conditions then exclude each other.
    if (!firstDay.isValid() || !lastDay.isValid())
        return {};
    return SelectItems(QStringLiteral("b.id_firma = :id AND p.data >= :od AND p.data < :do"), firstDay, lastDay,
                       companyId);
}

Money TFixedAssetConstructionRepository::BalanceAt(int constructionId, const QDate& day)
{
    // Summed from the movements on each call; an unknown investment has none and gives zero.
    return ConstructionBalanceAt(GetItems(constructionId), day);
}

void TFixedAssetConstructionRepository::CheckBalance(const TFixedAssetConstructionItems& items)
{
    // The balance must hold on each movement's day, not just at the end. It changes only on those
    // days, so no others need testing. An outlay of 1000 on 10 March with a write-off of 300 on 5
    // March ends at 700 but stands at -300 on 5 March, and is refused with 300 missing. Movements
    // of one day count together, whatever their order.
    for (const TFixedAssetConstructionItem& item : items) {
        const Money balance = ConstructionBalanceAt(items, item.Date);
        if (balance.Sign() < 0)
            throw EFixedAssetError(Format("Przeniesienie i rozchód przekraczają nakłady na dzień %s (brakuje %s).",
                                          FormatDatePl(item.Date), MoneyText(-balance)));
    }
}

void TFixedAssetConstructionRepository::InsertItem(TFixedAssetConstructionItem& item)
{
    // Makes no checks of its own: the caller must have validated the item and tested the balance
    // in the same transaction. The new id is written back to the item.
    item.Id = int(ItemMap().Insert(*FConnection, kItemTable, item));
}

void TFixedAssetConstructionRepository::AddItem(TFixedAssetConstructionItem& item, const QString& user)
{
    const TFixedAssetConstruction construction = RequireConstruction(item.ConstructionId);
    if (item.Id != 0)
        throw EFixedAssetError(QStringLiteral("Zapisanego ruchu nie poprawia się - usuń go i dodaj ponownie."));
    // A transfer needs a card created with it, which only TransferToAsset does.
    if (item.Kind == cikTransfer)
        throw EFixedAssetError(
            QStringLiteral("Przeniesienie na środek trwały - utwórz kartę środka trwałego (przenieś)."));
    // The caller's item is replaced only after the transaction has succeeded, so a refused
    // movement leaves it unchanged. The card id is cleared because outlays and write-offs have no
    // card.
    TFixedAssetConstructionItem row = item;
    row.Document = row.Document.trimmed();
    row.Description = row.Description.trimmed();
    row.AssetId = 0;
    if (const QString message = ValidateConstructionItem(row); !message.isEmpty())
        throw EFixedAssetError(message);
    row.CreatedBy = user;
    row.CreatedAt = Clock::Now();
    // The check reads what the write then relies on: both in one write transaction.
    RunInTransaction(*FConnection, [&] {
        // The new row joins the stored ones before the check, so the test covers the state after
        // the write, including later movements that a backdated write-off could push below zero.
        TFixedAssetConstructionItems items = GetItems(construction.Id);
        items.append(row);
        CheckBalance(items);
        InsertItem(row);
    });
    // The insert does not store these read-only fields; filling them from the investment gives the
    // caller most of what a reread would show.
    row.CompanyId = construction.CompanyId;
    row.ConstructionNumber = construction.Number;
    row.ConstructionName = construction.Name;
    item = row;
}

void TFixedAssetConstructionRepository::DeleteItem(int id)
{
    const TFixedAssetConstructionItems found = SelectItems(QStringLiteral("p.id = :id"), {}, {}, id);
    if (found.isEmpty())
        return;
    const TFixedAssetConstructionItem item = found.first();
    // Called for its checks only: the investment and its company must still exist.
    RequireConstruction(item.ConstructionId);
    RunInTransaction(*FConnection, [&] {
        // The balance is tested on what would remain. With an outlay of 1000 and a transfer of
        // 800, deleting the outlay would leave -800, so it is refused until the transfer is gone.
        TFixedAssetConstructionItems rest;
        for (const TFixedAssetConstructionItem& other : GetItems(item.ConstructionId))
            if (other.Id != item.Id)
                rest.append(other);
        CheckBalance(rest);
        TFixedAsset card;
        // Deleting a transfer undoes the whole operation, card included. The return leaves only
        // the lambda, skipping the statement below; that statement serves the other kinds and a
        // transfer whose card no longer exists.
        if (item.Kind == cikTransfer && item.AssetId != 0 && FAssets->FindById(item.AssetId, card)) {
            FAssets->Delete(card.Id); // the card and its transfer movements
            return;
        }
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM srodek_trwaly_budowa_pozycja WHERE id = :id"));
        SetParamId(q, u"id", item.Id);
        q.ExecSQL();
    });
}

TFixedAssetConstructionItem TFixedAssetConstructionRepository::TransferToAsset(int constructionId, const QDate& day,
                                                                              Money amount, TFixedAsset& asset,
                                                                              const QString& user)
{
    const TFixedAssetConstruction construction = RequireConstruction(constructionId);
    if (asset.Id != 0)
        throw EFixedAssetError(QStringLiteral("Przeniesienie tworzy nową kartę środka trwałego."));
    if (asset.CompanyId != construction.CompanyId)
        throw EFixedAssetError(QStringLiteral("Karta środka trwałego musi należeć do firmy inwestycji."));
    TFixedAssetConstructionItem item;
    // The card is built on a copy, so the caller's asset keeps its values and its zero id if
    // anything in the transaction throws.
    TFixedAsset card = asset;
    RunInTransaction(*FConnection, [&] {
        TFixedAssetConstructionItems items = GetItems(construction.Id);
        item.ConstructionId = construction.Id;
        item.Date = day;
        item.Kind = cikTransfer;
        // An amount of 0 takes the balance of that day, not of today: outlays of 1000 and a
        // write-off of 200 up to the day give 800. CheckBalance still looks at later days, so a
        // write-off already recorded after the transfer day can make a full transfer fail.
        item.Amount = amount.IsZero() ? ConstructionBalanceAt(items, day) : amount;
        item.Document = asset.Document.trimmed();
        item.Description = asset.Name.trimmed();
        item.CreatedBy = user;
        item.CreatedAt = Clock::Now();
        // With an amount of 0 and nothing left to transfer, the validator would ask for an amount
        // the user chose not to give, so the message about missing outlays replaces it.
        if (const QString message = ValidateConstructionItem(item); !message.isEmpty())
            throw EFixedAssetError(amount.Sign() > 0
                                       ? message
                                       : QStringLiteral("Brak nakładów do przeniesienia na dzień przeniesienia."));
        items.append(item);
        CheckBalance(items);
        // The card's initial value is overwritten with the amount moved, so the card and its
        // movement agree.
        card.InitialValue = item.Amount;
        card.Source = asProduction;
        if (card.Document.trimmed().isEmpty())
            card.Document = construction.Number;
        // The card is saved first because the movement stores its id. Both writes share the
        // transaction, so a card never remains without its movement, or the reverse.
        FAssets->Save(card);
        item.AssetId = card.Id;
        InsertItem(item);
    });
    item.CompanyId = construction.CompanyId;
    item.ConstructionNumber = construction.Number;
    item.ConstructionName = construction.Name;
    item.AssetNumber = card.InventoryNumber;
    asset = card;
    return item;
}

} // namespace vendaro
