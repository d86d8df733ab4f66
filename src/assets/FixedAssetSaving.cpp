// The writing side of the register store: saving a card with every rule it
// must pass, deleting a card with what hangs on it, and adding or deleting a
// card's value changes. Every check runs before the first write; the write
// and the refresh of the card's records are one transaction.
#include "assets/FixedAssetRepository.h"

#include "assets/FixedAssetValidation.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/vehicles/VehicleRepository.h"

namespace vendaro {

namespace {

// Used twice in Save, for the version comparison after the read and for an UPDATE that matched no
// row, so both ways of losing a race give the user the same text.
const QString kVersionMessage = QStringLiteral("Kartę zmienił w międzyczasie inny użytkownik - otwórz ją ponownie.");

// Inventory numbers are codes: letter case counts for ASCII letters only.
bool SameCodeNoCase(const QString& a, const QString& b)
{
    // Equal length comes first: it lets the loop below index both strings with one counter.
    if (a.size() != b.size())
        return false;
    // Only A-Z is shifted, so "st-1" matches "ST-1", while "Ł1" and "ł1" stay two different
    // numbers.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a[i].unicode()) != lower(b[i].unicode()))
            return false;
    return true;
}

// Turns a non-empty answer of ProjectReinvoiceBlockMessage into an exception; an empty one lets
// the caller go on. It names the stored card, not the edited one, so the caption is the one
// already on record.
void RaiseProjectBlock(int id, const TFixedAsset& stored, const QString& consequence)
{
    const QString message =
        ProjectReinvoiceBlockMessage(pcsDepreciation, id, QStringLiteral("karta ") + stored.Caption(), consequence);
    if (!message.isEmpty())
        throw EFixedAssetError(message);
}

// The limits of CheckOneOffLimits, in złoty: the yearly total of one-off write-offs of new assets,
// the initial value from which a card qualifies alone, and the value another card must exceed to
// be counted with a smaller one.
const Money kNewAssetsLimit = Money::FromInt(100000);
const Money kNewAssetSmall = Money::FromInt(10000);
const Money kNewAssetCounted = Money::FromInt(3500);

} // namespace

// ---- cards --------------------------------------------------------------------------------------

TFixedAssetValidationResult TFixedAssetRepository::Save(TFixedAsset& asset)
{
    // All work is done on a normalized copy. The caller's object is assigned only after the
    // transaction, so a refused save leaves it as it was.
    TFixedAsset copy = asset.Normalized();
    RequireCompany(copy.CompanyId);

    TFixedAsset stored;
    // Id 0 marks a new card; any other id must be found in the database.
    const bool existing = copy.Id != 0;
    if (existing) {
        if (!FindById(copy.Id, stored))
            throw EFixedAssetError(
                Format("Karta o identyfikatorze %d nie istnieje - mogła zostać usunięta.", copy.Id));
        if (stored.CompanyId != copy.CompanyId)
            throw EFixedAssetError(QStringLiteral("Nie można przenieść środka trwałego do innej firmy."));
        // Optimistic locking, first half: the caller must hold the version now stored. The UPDATE
        // repeats the test, because another user can still write between this read and that
        // statement.
        if (stored.Version != copy.Version)
            throw EFixedAssetError(kVersionMessage);
        // The project block is consulted only when the project differs from the stored one, so
        // other edits of the card are not held up by it.
        if (stored.ProjectId != copy.ProjectId)
            RaiseProjectBlock(copy.Id, stored, QStringLiteral("nie można zmienić projektu"));
    }

    if (copy.VehicleId != 0) {
        TVehicle vehicle;
        // The order of the conditions matters: the table is tested before it is queried, and
        // vehicle is filled before its company is compared.
        if (!TableExists(Connection(), QStringLiteral("pojazd"))
            || !TVehicleRepository(Connection()).FindById(copy.VehicleId, vehicle)
            || vehicle.CompanyId != copy.CompanyId)
            throw EFixedAssetError(QStringLiteral("Wybrany pojazd nie istnieje w kartotece pojazdów firmy."));
        // The limit always comes from the vehicle and replaces whatever the caller sent. It is set
        // before validation so that the checks see the final value.
        copy.CostLimit = VehicleCostLimitAt(vehicle, QDate()).LimitAmount;
    }

    // Read once and used twice, for the improvements and for the check against posted
    // depreciation. A new card has no changes yet.
    const TFixedAssetChanges changes = existing ? GetChanges(copy.Id) : TFixedAssetChanges();
    Money improvements;
    if (existing) {
        const QDate transition = TransitionDate(copy.CompanyId);
        // Without a valid transition date, or for a new card, improvements stays at its initial
        // value.
        if (transition.isValid())
            improvements = ImprovementsUntil(changes, transition);
    }
    // Without the classification's data files the checks that need it are
    // skipped rather than every card refused.
    const TKstCatalog* catalog = nullptr;
    try {
        // Only EKstError leaves the pointer null; any other exception still ends the save.
        catalog = &Catalog();
    } catch (const EKstError&) {
    }
    const TFixedAssetValidationResult result = ValidateFixedAsset(copy, catalog, improvements);
    if (result.IsError())
        throw EFixedAssetError(result.Message);

    {
        // SQLite's UPPER folds ASCII letters only; the check below settles any other database.
        TDbQuery query(Connection(), QStringLiteral("SELECT numer_inwentarzowy, nazwa FROM srodek_trwaly WHERE id_firma "
                                                    "= :firma AND id <> :id AND UPPER(numer_inwentarzowy) = "
                                                    "UPPER(:numer) ORDER BY id"));
        // The query excludes the card itself by id, so saving a card under its unchanged number is
        // no conflict. The search stays within one company.
        query.ParamByName(u"firma").SetAsInteger(copy.CompanyId);
        query.ParamByName(u"id").SetAsInteger(copy.Id);
        query.ParamByName(u"numer").SetAsString(copy.InventoryNumber);
        // Each row is examined, not just the first: a database whose UPPER folds Polish letters
        // may return "ł1" for "Ł1", which is no duplicate, ahead of a real one.
        for (query.Open(); !query.Eof(); query.Next())
            if (SameCodeNoCase(query.Field(0).AsString(), copy.InventoryNumber))
                throw EFixedAssetError(
                    Format("Numer inwentarzowy %s ma już %s.", copy.InventoryNumber, query.Field(1).AsString()));
    }

    CheckOneOffLimits(copy);
    CheckPostedDepreciation(copy, changes);

    const QDateTime now = Clock::Now();
    copy.CreatedAt = existing ? stored.CreatedAt : now;
    copy.ModifiedAt = now;
    // Here stored.Version equals the version the caller read, so an edit of version 4 writes 5.
    copy.Version = existing ? stored.Version + 1 : 1;

    InTransaction([&] {
        if (existing) {
            // The creation date is taken out of the SET list, so an update leaves that column
            // alone.
            QStringList columns = CardMapping().InsertColumns();
            columns.removeAll(QStringLiteral("data_utworzenia"));
            TDbQuery update(Connection(), QStringLiteral("UPDATE srodek_trwaly SET ") + SetListOf(columns)
                                              + QStringLiteral(" WHERE id = :id AND wersja = :wersja_odczytana"));
            SetAssetParams(update, copy);
            // The version that was read has its own parameter name, apart from the card's new
            // version. With 4 stored, the row is written only while it still holds 4.
            update.ParamByName(u"wersja_odczytana").SetAsInteger(stored.Version);
            // No row matched, so the card was changed or deleted after FindById. Throwing here
            // also keeps RefreshAsset from running.
            if (update.ExecSQL() == 0)
                throw EFixedAssetError(kVersionMessage);
        } else {
            const QString columns = CardColumnsWithoutId();
            // The new id goes into copy at once, because RefreshAsset and the read after the
            // transaction need it.
            copy.Id = InsertReturningId(QStringLiteral("srodek_trwaly"), columns, ParamList(columns),
                                        [&](TDbQuery& q) { SetAssetParams(q, copy); });
        }
        RefreshAsset(copy.Id);
    });

    // The card is read back so that the caller gets its stored state after the refresh; if it
    // can't be found any more, the written copy is handed over instead.
    if (!FindById(copy.Id, asset))
        asset = copy;
    return result;
}

// Picks the rule by the card's method and returns at once for methods other than the two one-off
// ones. The year is that of the entry date. Reaching a limit exactly is allowed: 90,000 used plus
// 10,000 passes, one grosz more throws.
void TFixedAssetRepository::CheckOneOffLimits(const TFixedAsset& asset)
{
    const int year = asset.EntryDate.year();
    if (asset.Method == dmOneOffDeMinimis) {
        // With no limit function, or a limit that isn't positive, the de minimis check is skipped
        // rather than the card refused.
        if (!FDeMinimisLimitFunc)
            return;
        const Money limit = FDeMinimisLimitFunc(year);
        if (limit.Sign() <= 0)
            return;
        const Money used = OneOffTotal(asset.CompanyId, year, dmOneOffDeMinimis, asset.Id);
        if (used + asset.OneOffPart() > limit)
            throw EFixedAssetError(Format("Jednorazowe odpisy de minimis w %d r. przekroczyłyby limit %s (50 000 euro; "
                                          "wykorzystano %s) - zmniejsz kwotę odpisu jednorazowego (art. 22k ust. 7).",
                                          year, MoneyText(limit), MoneyText(used)));
        return;
    }
    if (asset.Method != dmOneOffNew)
        return;
    const Money used = OneOffTotal(asset.CompanyId, year, dmOneOffNew, asset.Id);
    if (used + asset.OneOffPart() > kNewAssetsLimit)
        throw EFixedAssetError(Format("Jednorazowe odpisy fabrycznie nowych środków trwałych w %d r. przekroczyłyby "
                                      "100 000 zł (wykorzystano %s) - zmniejsz kwotę odpisu jednorazowego; resztę "
                                      "amortyzuje się od następnego roku (art. 22k ust. 14).",
                                      year, MoneyText(used)));
    // From 10,000 up the card qualifies alone; the rest of the method is for cheaper ones.
    if (asset.InitialValue >= kNewAssetSmall)
        return;
    // The card being saved opens the count and the sum with its new values, so the loop must skip
    // its stored row or it would count twice.
    int count = 1;
    Money sum = asset.InitialValue;
    for (const TFixedAsset& other : GetAssets(asset.CompanyId)) {
        // Other cards count only with the same method, an entry date in the same year and a value
        // above 3,500; exactly 3,500 is left out.
        if (other.Id == asset.Id || other.Method != dmOneOffNew || !other.EntryDate.isValid()
            || other.EntryDate.year() != year || other.InitialValue <= kNewAssetCounted)
            continue;
        ++count;
        sum += other.InitialValue;
    }
    // Both conditions must hold: 6,000 with 4,000 gives two cards and 10,000 and passes, while
    // 6,000 with 3,600 gives 9,600 and is refused.
    if (count < 2 || sum < kNewAssetSmall)
        throw EFixedAssetError(QStringLiteral("Jednorazowy odpis fabrycznie nowego środka poniżej 10 000 zł - wymagane "
                                              "co najmniej dwa nowe środki nabyte w roku o łącznej wartości 10 000 zł "
                                              "(art. 22k ust. 15 pkt 2)."));
}

// An unknown id returns quietly, so deleting twice does no harm. For a known card all refusals
// come before the transaction opens.
void TFixedAssetRepository::Delete(int id)
{
    TFixedAsset asset;
    if (!FindById(id, asset))
        return;
    RequireCompany(asset.CompanyId);
    // One record in state 2, posted, is enough to keep the card; records in state 1 are deleted
    // with it.
    const TDepreciationRecords posted = QueryDepreciation(
        QStringLiteral("o.id_srodek_trwaly = :id AND o.stan = 2"), [&](TDbQuery& q) { q.ParamByName(u"id").SetAsInteger(id); });
    if (!posted.isEmpty())
        throw EFixedAssetLocked(Format("Nie można usunąć karty %s - ma odpisy zaksięgowane. Środek wyksięgowuje się "
                                       "datą zbycia lub likwidacji.",
                                       asset.Caption()));
    RaiseProjectBlock(id, asset, QStringLiteral("nie można jej usunąć"));

    InTransaction([&] {
        const auto run = [&](const QString& sql) {
            TDbQuery query(Connection(), sql);
            query.ParamByName(u"id").SetAsInteger(id);
            query.ExecSQL();
        };
        // Tables added by later schema steps or owned by other modules may be absent from a
        // database, and a statement naming a missing table would fail the whole deletion.
        const auto exists = [&](const char* table) { return TableExists(Connection(), QString::fromLatin1(table)); };
        // Rows that refer to the card go before the card itself, since their foreign keys would
        // otherwise block its deletion.
        run(QStringLiteral("DELETE FROM amortyzacja_odpis WHERE id_srodek_trwaly = :id"));
        if (exists("amortyzacja_odpis_poprzedni"))
            run(QStringLiteral("DELETE FROM amortyzacja_odpis_poprzedni WHERE id_srodek_trwaly = :id"));
        for (const char* table :
             {"srodek_trwaly_bilansowy", "srodek_trwaly_odpis_aktualizujacy", "srodek_trwaly_bilans_jednostki"})
            if (exists(table))
                run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table)
                    + QStringLiteral(" WHERE id_srodek_trwaly = :id"));
        // This table has no foreign key to the card, so the database would not object to
        // leftovers. Only lines of kind 2 are removed.
        if (exists("srodek_trwaly_budowa_pozycja"))
            run(QStringLiteral("DELETE FROM srodek_trwaly_budowa_pozycja WHERE rodzaj = 2 AND id_srodek_trwaly = :id"));
        run(QStringLiteral("DELETE FROM srodek_trwaly_zmiana WHERE id_srodek_trwaly = :id"));
        run(QStringLiteral("DELETE FROM srodek_trwaly WHERE id = :id"));
        // Purchase lines that made the card lose the link, not their data.
        if (exists("faktura_zakupu_pozycja"))
            run(QStringLiteral("UPDATE faktura_zakupu_pozycja SET id_srodek_trwaly = NULL WHERE id_srodek_trwaly = :id"));
    });
}

// ---- value changes ------------------------------------------------------------------------------

void TFixedAssetRepository::SaveChange(TFixedAssetChange& change)
{
    const TFixedAsset asset = RequireAsset(change.AssetId);
    if (change.Id != 0)
        throw EFixedAssetError(QStringLiteral("Zapisanej zmiany nie poprawia się - usuń ją i dodaj ponownie."));
    const QString message = ValidateFixedAssetChange(change, asset);
    if (!message.isEmpty())
        throw EFixedAssetError(message);

    TFixedAssetChange row = change;
    row.Description = row.Description.trimmed();
    row.Document = row.Document.trimmed();
    row.CreatedAt = Clock::Now();
    TFixedAssetChanges changes = GetChanges(asset.Id);
    changes << row;
    CheckPostedDepreciation(asset, changes);

    InTransaction([&] {
        const QString columns =
            QStringLiteral("id_srodek_trwaly, data, rodzaj, kwota, stawka, opis, dokument, data_utworzenia");
        // The id is set on the local row; the caller's change gets it only once the transaction is
        // through.
        row.Id = InsertReturningId(QStringLiteral("srodek_trwaly_zmiana"), columns, ParamList(columns),
                                   [&](TDbQuery& q) { BindChange(q, row); });
        RefreshAsset(asset.Id);
    });
    change = row;
}

// The mirror of SaveChange: the change is taken out of an in-memory list first, and the posted
// depreciation is checked against what remains. An unknown id returns quietly.
void TFixedAssetRepository::DeleteChange(int id)
{
    TFixedAssetChange change;
    if (!FindChange(id, change))
        return;
    const TFixedAsset asset = RequireAsset(change.AssetId);
    TFixedAssetChanges changes = GetChanges(asset.Id);
    changes.removeIf([id](const TFixedAssetChange& c) { return c.Id == id; });
    CheckPostedDepreciation(asset, changes);
    InTransaction([&] {
        TDbQuery query(Connection(), QStringLiteral("DELETE FROM srodek_trwaly_zmiana WHERE id = :id"));
        query.ParamByName(u"id").SetAsInteger(id);
        query.ExecSQL();
        RefreshAsset(asset.Id);
    });
}

} // namespace vendaro
