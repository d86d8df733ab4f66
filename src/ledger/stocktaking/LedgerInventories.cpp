// The ledger repository: stocktaking sheets with their lines, guarded by the
// sheet's version and the closed months, and the KPiR entry each sheet gets.
#include "base/Clock.h"
#include "core/db/RowMap.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/InventoryPosting.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QHash>

namespace vendaro {

namespace {

const QString kSheetTable = QStringLiteral("spis_z_natury");
const QString kLineTable = QStringLiteral("spis_z_natury_pozycja");

// Used when the row cannot be found; ChangedMessage is used when the row is there but its version
// is not the one the caller read.
QString GoneMessage() { return QStringLiteral("Spis z natury nie istnieje - mógł zostać usunięty na innym stanowisku."); }
QString ChangedMessage() { return QStringLiteral("Spis z natury zmieniono na innym stanowisku - otwórz go ponownie."); }

using S = TInventory;
using I = TInventoryItem;

void BindReason(TDbParam& p, const S& s) { BindIntegerValue(p, InventoryReasonCode(s.Reason)); }
// An unlisted code raises EInventoryError here, so one such row stops the reading of the company's
// whole list.
void ReadReason(const TDbField& f, S& s) { s.Reason = InventoryReasonOfCode(f.AsInteger()); }
void BindValuation(TDbParam& p, const S& s) { BindIntegerValue(p, InventoryValuationCode(s.Valuation)); }
void ReadValuation(const TDbField& f, S& s) { s.Valuation = InventoryValuationOfCode(f.AsInteger()); }
// The value as of the save, for other readers of the table; never read back.
void BindNetValue(TDbParam& p, const S& s) { BindAmountValue(p, s.NetValue(), 2); }
void BindKind(TDbParam& p, const I& i) { BindIntegerValue(p, InventoryItemKindCode(i.Kind)); }
void ReadKind(const TDbField& f, I& i) { i.Kind = InventoryItemKindOfCode(f.AsInteger()); }
// Ids below 1 are all written as 0, the value that stands for no product; the warehouse below
// follows the same rule.
void BindProduct(TDbParam& p, const I& i) { BindIntegerValue(p, i.ProductId < 1 ? 0 : i.ProductId, cfNullable); }
void BindWarehouse(TDbParam& p, const I& i) { BindIntegerValue(p, i.WarehouseId < 1 ? 0 : i.WarehouseId, cfNullable); }
void ReadProduct(const TDbField& f, I& i) { i.ProductId = f.AsInteger(); }
void ReadWarehouse(const TDbField& f, I& i) { i.WarehouseId = f.AsInteger(); }

// The one description of the sheet's columns, used to build the SELECT, INSERT and UPDATE texts,
// to bind their parameters and to read rows back. A field added to the sheet is stored only once
// it is listed here.
const TRowMap<TInventory>& SheetMap()
{
    return DeclaredRowMap<S>([](TRowMap<S>& m) {
        m.Key<&S::Id>(QStringLiteral("id"))
            .Integer<&S::CompanyId>(QStringLiteral("id_firma"))
            .Day<&S::Date>(QStringLiteral("data"))
            .Custom(QStringLiteral("przyczyna"), BindReason, ReadReason)
            .Custom(QStringLiteral("wycena"), BindValuation, ReadValuation)
            .Amount<&S::IncidentalIndex>(QStringLiteral("wskaznik"), 4)
            .Day<&S::ValuationDate>(QStringLiteral("data_wyceny"))
            .Amount<&S::Reduction22p>(QStringLiteral("zmniejszenie_22p"), 2)
            .Amount<&S::ReductionUnpaid>(QStringLiteral("zmniejszenie_niezaplacone"), 2)
            .Text<&S::CompiledBy>(QStringLiteral("sporzadzil"), cfNullable)
            .Memo<&S::Notes>(QStringLiteral("uwagi"), cfNullable)
            .DateTime<&S::CountStart>(QStringLiteral("spis_od"))
            .DateTime<&S::CountEnd>(QStringLiteral("spis_do"))
            .Custom(QStringLiteral("wartosc"), BindNetValue, nullptr)
            .Integer<&S::Version>(QStringLiteral("wersja"))
            .Text<&S::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
            .DateTime<&S::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Text<&S::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&S::ModifiedAt>(QStringLiteral("data_modyfikacji"));
    });
}

const TRowMap<TInventoryItem>& LineMap()
{
    // The sheet's id is declared as an outer column because TInventoryItem has no field for it.
    // SaveInventory therefore sets that parameter by hand for each line.
    return DeclaredRowMap<I>([](TRowMap<I>& m) {
        m.Key<&I::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_spis_z_natury"))
            .Integer<&I::No>(QStringLiteral("lp"))
            .Custom(QStringLiteral("rodzaj"), BindKind, ReadKind)
            .Text<&I::Name>(QStringLiteral("nazwa"))
            .Text<&I::UnitName>(QStringLiteral("jm"))
            .Amount<&I::Quantity>(QStringLiteral("ilosc"), 4)
            .Amount<&I::UnitPrice>(QStringLiteral("cena"), 2)
            .Amount<&I::PurchasePrice>(QStringLiteral("cena_zakupu"), 2)
            .Boolean<&I::Foreign>(QStringLiteral("obcy"))
            .Text<&I::ForeignOwner>(QStringLiteral("wlasciciel_obcy"), cfNullable)
            .Memo<&I::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Custom(QStringLiteral("id_towar"), BindProduct, ReadProduct)
            .Custom(QStringLiteral("id_magazyn"), BindWarehouse, ReadWarehouse);
    });
}

// The copy that is stored: whole days, trimmed texts, lines numbered.
TInventory CleanedInventory(const TInventory& inventory)
{
    // SaveInventory cleans before it validates, so length limits are measured on the trimmed texts
    // and the stored line numbers run 1, 2, 3 without gaps.
    TInventory s = inventory;
    s.CompiledBy = s.CompiledBy.trimmed();
    s.Notes = s.Notes.trimmed();
    for (TInventoryItem& item : s.Items) {
        item.Name = item.Name.trimmed();
        item.UnitName = item.UnitName.trimmed();
        item.ForeignOwner = item.ForeignOwner.trimmed();
        item.Notes = item.Notes.trimmed();
    }
    s.Renumber();
    return s;
}

} // namespace

// Reads the sheet's own columns only; the lines are added by GetInventories.
TInventory TLedgerRepository::ReadInventory(const TDbQuery& query) { return SheetMap().Read(query); }

TInventoryArray TLedgerRepository::GetInventories(int companyId)
{
    TInventoryArray sheets;
    // Maps a sheet's id to its index in the result. The sheets come newest first while the lines
    // come ordered by sheet id, so the two reads cannot be matched by simply walking them
    // together.
    QHash<int, int> positions;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT ") + SheetMap().ColumnList() + QStringLiteral(" FROM ")
                                     + kSheetTable + QStringLiteral(" WHERE id_firma = :firma ORDER BY data DESC, id DESC"));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        for (q.Open(); !q.Eof(); q.Next()) {
            sheets.append(ReadInventory(q));
            positions.insert(sheets.last().Id, int(sheets.size()) - 1);
        }
    }
    if (sheets.isEmpty())
        return sheets;
    // The lines of every sheet in one read, each sheet's in their order.
    TDbQuery q(*FConnection, QStringLiteral("SELECT l.id_spis_z_natury, ") + LineMap().ColumnList(QStringLiteral("l"))
                                 + QStringLiteral(" FROM ") + kLineTable + QStringLiteral(" l JOIN ") + kSheetTable
                                 + QStringLiteral(" s ON s.id = l.id_spis_z_natury WHERE s.id_firma = :firma "
                                                  "ORDER BY l.id_spis_z_natury, l.lp, l.id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.Open();
    const auto reader = LineMap().Reader(q);
    for (; !q.Eof(); q.Next()) {
        const auto position = positions.constFind(q.Field(0).AsInteger());
        // A line whose sheet is not in the first read, for instance one saved by another station
        // between the two reads, is skipped.
        if (position != positions.constEnd())
            sheets[*position].Items.append(reader.Read());
    }
    return sheets;
}

bool TLedgerRepository::FindInventory(int id, TInventory& inventory)
{
    // Cleared first, so every return of false leaves an empty record rather than the caller's old
    // data.
    inventory = TInventory();
    int companyId = 0;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT id_firma FROM ") + kSheetTable + QStringLiteral(" WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(id);
        q.Open();
        if (q.Eof())
            return false;
        companyId = q.Field(0).AsInteger();
    }
    if (companyId == 0)
        return false;
    // The sheet is picked from the company's full list, which brings its lines along. Each call
    // therefore reads all sheets and lines of that company, which matters if it is ever called in
    // a loop.
    const TInventoryArray sheets = GetInventories(companyId);
    const int index = IndexOfInventory(sheets, id);
    if (index < 0)
        return false;
    inventory = sheets[index];
    return true;
}

void TLedgerRepository::SaveInventory(TInventory& inventory, const QString& login)
{
    // From here on only the cleaned copy is changed. The caller's sheet is replaced after the
    // transaction, so a refused save leaves its id, version and texts untouched.
    TInventory s = CleanedInventory(inventory);
    LoadCompany(s.CompanyId);
    if (const QString invalid = ValidateInventory(s); !invalid.isEmpty())
        throw ELedgerError(invalid);

    // The months the save touches: the sheet's, and on a change the one it leaves.
    struct TGuardedMonth {
        int CompanyId;
        TLedgerKind Kind;
        QDate Day;
    };
    QList<TGuardedMonth> months;
    TLedgerKind kind = lkBook;
    QString message;
    // A year without a ledger kind adds no month to guard, and the save goes on without that
    // check.
    if (LedgerKindFor(s.CompanyId, s.Date.year(), kind, message))
        months.append({s.CompanyId, kind, s.Date});
    // Captures the list by reference, so the month added further down for a changed sheet is
    // included when this runs again inside the transaction.
    const auto requireOpen = [&] {
        for (const TGuardedMonth& m : months)
            RequireOpenMonth(m.CompanyId, m.Kind, m.Day.year(), m.Day.month());
    };
    requireOpen();

    TInventory stored;
    if (s.Id != 0) {
        if (!FindInventory(s.Id, stored))
            throw ELedgerError(GoneMessage());
        // Refuses early when the caller holds an older version than the stored one. The UPDATE
        // below repeats the test, since the row can still change between this read and the write.
        if (stored.Version != s.Version)
            throw ELedgerError(ChangedMessage());
        if (LedgerKindFor(stored.CompanyId, stored.Date.year(), kind, message)) {
            // The stored day matters as well as the new one: a sheet cannot be moved out of a
            // closed month, because its ledger entry would disappear from there.
            months.append({stored.CompanyId, kind, stored.Date});
            RequireOpenMonth(stored.CompanyId, kind, stored.Date.year(), stored.Date.month());
        }
    }

    InTransaction([&] {
        // Another station may have closed a month since the checks above.
        requireOpen();
        if (s.Id != 0) {
            // If version 3 was read, the row is written with 4 on condition that it still holds 3.
            // When another station has saved in the meantime the row already holds 4, no row
            // matches and the save is refused.
            s.Version = stored.Version + 1;
            // The creation data are taken from the stored sheet, so the caller cannot alter them.
            s.CreatedBy = stored.CreatedBy;
            s.CreatedAt = stored.CreatedAt;
            s.ModifiedBy = login;
            s.ModifiedAt = Clock::Now();
            TDbQuery update(*FConnection, SheetMap().UpdateSql(kSheetTable, QStringLiteral("id = :id AND wersja = :stara")));
            SheetMap().Bind(update, s);
            update.ParamByName(u"stara").SetAsInteger(stored.Version);
            if (update.ExecSQL() == 0)
                throw ELedgerError(ChangedMessage());
            // Lines are not compared with the stored ones: all are deleted and inserted again
            // below. A line therefore gets a new id on every save, and nothing should hold on to a
            // line id across saves.
            TDbQuery lines(*FConnection, QStringLiteral("DELETE FROM ") + kLineTable
                                             + QStringLiteral(" WHERE id_spis_z_natury = :id"));
            lines.ParamByName(u"id").SetAsInteger(s.Id);
            lines.ExecSQL();
        } else {
            s.Version = 1;
            s.CreatedBy = login;
            s.CreatedAt = Clock::Now();
            s.ModifiedBy.clear();
            s.ModifiedAt = QDateTime();
            // The sheet goes in before its lines, because they need the id given to it here.
            s.Id = int(SheetMap().Insert(*FConnection, kSheetTable, s));
        }
        const QString insertLine = LineMap().InsertSql(kLineTable, FConnection->Dialect(), true);
        for (TInventoryItem& item : s.Items) {
            TDbQuery q(*FConnection, insertLine);
            LineMap().Bind(q, item);
            q.ParamByName(u"id_spis_z_natury").SetAsInteger(s.Id);
            item.Id = int(ExecInsertReturningId(q));
        }
        // Runs last and in the same transaction: the entry refers to the sheet by its id, which a
        // new sheet has only after the insert, and the sheet and its entry are saved together.
        PostInventoryEntry(s, login);
    });
    inventory = s;
}

void TLedgerRepository::SaveInventoryCountTimes(TInventory& inventory, const QString& login)
{
    // Stores the start and end of the count without going through SaveInventory. The ledger entry
    // is built from the sheet's day, reason and net value, so the times do not affect it: nothing
    // is posted again and a closed month does not stop the change.
    TInventory stored;
    if (!FindInventory(inventory.Id, stored))
        throw ELedgerError(GoneMessage());
    LoadCompany(stored.CompanyId);
    if (stored.Version != inventory.Version)
        throw ELedgerError(ChangedMessage());
    if (const QString invalid = ValidateCountTimes(inventory.CountStart, inventory.CountEnd); !invalid.isEmpty())
        throw ELedgerError(invalid);

    // Starts from the stored sheet and takes only the two times from the caller, so other unsaved
    // edits in the caller's copy are not written.
    TInventory changed = stored;
    changed.CountStart = inventory.CountStart;
    changed.CountEnd = inventory.CountEnd;
    changed.ModifiedBy = login;
    changed.ModifiedAt = Clock::Now();
    const QStringList columns{QStringLiteral("spis_od"), QStringLiteral("spis_do"), QStringLiteral("zmienil"),
                              QStringLiteral("data_modyfikacji")};
    // The version goes up in the statement itself, under the same condition as in SaveInventory,
    // so a sheet opened elsewhere before this change can no longer be saved over it.
    TDbQuery update(*FConnection, QStringLiteral("UPDATE ") + kSheetTable + QStringLiteral(" SET ") + SetListOf(columns)
                                      + QStringLiteral(", wersja = wersja + 1 WHERE id = :id AND wersja = :stara"));
    SheetMap().Bind(update, changed);
    update.ParamByName(u"stara").SetAsInteger(stored.Version);
    if (update.ExecSQL() == 0)
        throw ELedgerError(ChangedMessage());
    // Reads the sheet again, so the caller holds the new version and can save once more without
    // being told that the sheet has changed. Its other unsaved edits are replaced by the stored
    // values.
    if (!FindInventory(stored.Id, inventory))
        throw ELedgerError(GoneMessage());
}

void TLedgerRepository::DeleteInventory(int id)
{
    TInventory stored;
    // A sheet that is already gone is not an error.
    if (!FindInventory(id, stored))
        return;
    LoadCompany(stored.CompanyId);
    TLedgerKind kind = lkBook;
    QString message;
    const bool hasKind = LedgerKindFor(stored.CompanyId, stored.Date.year(), kind, message);
    // Without a ledger kind for the year there is no month to check and no entry is looked up;
    // only the sheet and its lines are deleted.
    if (hasKind)
        RequireOpenMonth(stored.CompanyId, kind, stored.Date.year(), stored.Date.month());
    InTransaction([&] {
        if (hasKind) {
            RequireOpenMonth(stored.CompanyId, kind, stored.Date.year(), stored.Date.month());
            TLedgerEntry entry;
            // The sheet's entry goes with it, and the year is renumbered to close the gap. A sheet
            // that never got an entry, such as one from before the transition day, simply has none
            // to find.
            if (FindSourceEntry(stored.CompanyId, kind, lsInventory, stored.Id, entry)) {
                DeleteEntryRows(entry.Id);
                RenumberEntries(entry.CompanyId, entry.Kind, entry.Year);
            }
        }
        // The lines refer to the sheet, so they are deleted before it.
        TDbQuery lines(*FConnection, QStringLiteral("DELETE FROM ") + kLineTable
                                         + QStringLiteral(" WHERE id_spis_z_natury = :id"));
        lines.ParamByName(u"id").SetAsInteger(stored.Id);
        lines.ExecSQL();
        TDbQuery sheet(*FConnection, QStringLiteral("DELETE FROM ") + kSheetTable + QStringLiteral(" WHERE id = :id"));
        sheet.ParamByName(u"id").SetAsInteger(stored.Id);
        sheet.ExecSQL();
    });
}

void TLedgerRepository::PostInventoryEntry(const TInventory& inventory, const QString& login)
{
    // Brings the sheet's ledger entry in line with the sheet: inserts it, updates it or removes
    // it. It opens no transaction and checks no month itself; SaveInventory calls it after doing
    // both.
    const int year = inventory.Date.year();
    TLedgerPostingContext context;
    context.CompanyId = inventory.CompanyId;
    QString message;
    // Fills in context.Kind as well, which InventoryPosting reads to decide whether the sheet gets
    // an entry.
    const bool hasKind = LedgerKindFor(inventory.CompanyId, year, context.Kind, message);
    // The opening data belong to a later module; without it there is no transition day.
    if (const auto& opening = Provider<LedgerOpeningFeedProvider>(); opening && opening->TransitionDate)
        context.TransitionDate = opening->TransitionDate(*FConnection, inventory.CompanyId);
    const TLedgerPosting posting = hasKind ? InventoryPosting(context, inventory) : TLedgerPosting::Skip({});

    TLedgerEntry old;
    // Searches the book whatever kind the year has now. If the year has since become a revenue
    // record, the posting is skipped but the entry made earlier is still found and removed.
    const bool hadEntry = FindSourceEntry(inventory.CompanyId, lkBook, lsInventory, inventory.Id, old);
    if (!posting.Built) {
        // A sheet moved to a day that makes no entry takes its old one away:
        // the book must not name it on a day it no longer has.
        if (hadEntry) {
            DeleteEntryRows(old.Id);
            RenumberEntries(old.CompanyId, old.Kind, old.Year);
        }
        return;
    }
    TLedgerEntry entry = posting.Entry;
    if (hadEntry) {
        // The existing row is reused, so the entry keeps its id and creation data when the sheet
        // is saved again; its other fields come from the new posting.
        entry.Id = old.Id;
        entry.OrdinalNo = old.OrdinalNo;
        entry.CreatedBy = old.CreatedBy;
        entry.CreatedAt = old.CreatedAt;
        UpdateEntry(entry, login);
        // A sheet moved from 31 December 2024 to 1 January 2025 takes its entry along: 2024 is
        // renumbered here and 2025 by the last statement.
        if (old.Year != entry.Year)
            RenumberEntries(old.CompanyId, old.Kind, old.Year);
    } else {
        InsertEntry(entry, login);
    }
    // Needed after an update too, since a new day can change the entry's place within the same
    // year.
    RenumberEntries(entry.CompanyId, entry.Kind, year);
}

} // namespace vendaro
