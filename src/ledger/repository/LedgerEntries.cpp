// The ledger repository: reading entries with their rates, and the low-level
// writers of an entry's rows that the saving, posting and import use.
#include "ledger/repository/LedgerRepository.h"

#include "base/Clock.h"
#include "core/db/RowMap.h"
#include "ledger/model/LedgerSchema.h"
#include "platform/db/DbQuery.h"

#include <QHash>
#include <vector>

namespace vendaro {

namespace {

// The entry's columns but the four bound by hand: `rodzaj` and `zrodlo` are
// stored as codes that must be checked when read, `id_projekt` is NULL when
// not above 0 and `narzut_projekt` is NULL without a markup.
const TRowMap<TLedgerEntry>& EntryMap()
{
    // Built once, on first use, and used both to read rows and to bind parameters. The statements
    // take their columns from kLedgerEntryColumns, so a column added or removed there has to be
    // added or removed here as well, unless it is bound by hand.
    static const TRowMap<TLedgerEntry> map = [] {
        using E = TLedgerEntry;
        TRowMap<E> m;
        m.Key<&E::Id>(QStringLiteral("id"))
            .Integer<&E::CompanyId>(QStringLiteral("id_firma"))
            .Integer<&E::Year>(QStringLiteral("rok"))
            .Integer<&E::Month>(QStringLiteral("miesiac"))
            .Integer<&E::OrdinalNo>(QStringLiteral("lp"))
            .Day<&E::EventDate>(QStringLiteral("data_zdarzenia"))
            .Day<&E::EntryDate>(QStringLiteral("data_wpisu"))
            .Text<&E::KsefNumber>(QStringLiteral("numer_ksef"), cfNullable)
            .Text<&E::DocumentNo>(QStringLiteral("numer_dowodu"), cfNullable)
            .Text<&E::ContractorTaxId>(QStringLiteral("kontrahent_identyfikator"), cfNullable)
            .Text<&E::ContractorName>(QStringLiteral("kontrahent_nazwa"), cfNullable)
            .Text<&E::ContractorAddress>(QStringLiteral("kontrahent_adres"), cfNullable)
            .Text<&E::Description>(QStringLiteral("opis"), cfNullable)
            .Amount<&E::SalesRevenue>(QStringLiteral("sprzedaz"), 2)
            .Amount<&E::OtherRevenue>(QStringLiteral("pozostale_przychody"), 2)
            .Amount<&E::GoodsPurchase>(QStringLiteral("zakup_towarow"), 2)
            .Amount<&E::IncidentalCosts>(QStringLiteral("koszty_uboczne"), 2)
            .Amount<&E::Salaries>(QStringLiteral("wynagrodzenia"), 2)
            .Amount<&E::OtherCosts>(QStringLiteral("pozostale_wydatki"), 2)
            .Text<&E::FreeText>(QStringLiteral("kolumna17_opis"), cfNullable)
            .Amount<&E::FreeAmount>(QStringLiteral("kolumna17_kwota"), 2)
            .Text<&E::ResearchDescription>(QStringLiteral("br_opis"), cfNullable)
            .Amount<&E::ResearchAmount>(QStringLiteral("br_kwota"), 2)
            .Text<&E::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Integer<&E::SourceId>(QStringLiteral("id_zrodla"))
            .Text<&E::SourceHash>(QStringLiteral("skrot_zrodla"), cfNullable)
            .Boolean<&E::Edited>(QStringLiteral("poprawiony"))
            .Text<&E::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
            .DateTime<&E::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Text<&E::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&E::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&E::OwnerId>(QStringLiteral("id_wlasciciel"), cfNullable)
            .Boolean<&E::AssetSale>(QStringLiteral("zbycie_majatku"));
        return m;
    }();
    return map;
}

// The id is put in front because kLedgerEntryColumns, which the inserts use too, does not hold it.
// The condition goes into the text as it stands, so values belong in its placeholders.
QString SelectEntriesSql(const QString& where)
{
    return QStringLiteral("SELECT id, ") + kLedgerEntryColumns + QStringLiteral(" FROM ksiega_zapis WHERE ") + where;
}

// The names carry no colon, and each has to occur as a placeholder in the query's text.
void BindParams(TDbQuery& q, const TLedgerSqlParams& params)
{
    for (const auto& [name, value] : params)
        q.ParamByName(name).SetValue(value);
}

} // namespace

// ---- reading ------------------------------------------------------------------

namespace {

// Where the fields of an entry stand in a query's rows, found once per read.
struct TEntryFields {
    // The positions belong to this one query's result: make a new object for each query, after it
    // is opened.
    explicit TEntryFields(const TDbQuery& q)
        : Mapped(EntryMap().FieldIndexes(q)), Kind(q.FieldIndex(u"rodzaj")), Source(q.FieldIndex(u"zrodlo")),
          Project(q.FieldIndex(u"id_projekt")), Markup(q.FieldIndex(u"narzut_projekt"))
    {
    }
    std::vector<int> Mapped;
    int Kind;
    int Source;
    int Project;
    int Markup;
};

// Reads the row the query stands on and does not move it. The rates are in another table and stay
// empty here; LoadRates fills them.
TLedgerEntry ReadEntryAt(const TDbQuery& query, const TEntryFields& at)
{
    TLedgerEntry entry;
    EntryMap().ReadRecord(query, at.Mapped, &entry);
    entry.Kind = LedgerKindFromCode(query.Field(at.Kind).AsInteger());
    entry.Source = LedgerSourceFromCode(query.Field(at.Source).AsInteger());
    const TDbField project = query.Field(at.Project);
    entry.ProjectId = project.IsNull() ? 0 : project.AsInteger();
    const TDbField markup = query.Field(at.Markup);
    // A markup of zero and no markup are different things, so NULL is kept as the flag and not
    // only as a zero amount. SetEntryParams writes the two back the same way.
    entry.HasProjectMarkup = !markup.IsNull();
    entry.ProjectMarkup = entry.HasProjectMarkup ? markup.AsMoney() : Money();
    return entry;
}

} // namespace

// Looks the columns up on every call, which suits a single row. A loop should make one
// TEntryFields and call ReadEntryAt, as QueryEntries does.
TLedgerEntry TLedgerRepository::ReadEntry(const TDbQuery& query) { return ReadEntryAt(query, TEntryFields(query)); }

// Reads full entries in three steps: the rows, then the rates by the same condition, then the
// book's order. The order is made in memory, so the condition needs no ORDER BY, and adding one
// would break the subquery it becomes part of in LoadRates on SQL Server.
TLedgerEntryArray TLedgerRepository::QueryEntries(const QString& where, const TLedgerSqlParams& params)
{
    TLedgerEntryArray entries;
    {
        // The block ends this query before LoadRates opens another one on the same connection.
        TDbQuery q(*FConnection, SelectEntriesSql(where));
        BindParams(q, params);
        q.Open();
        const TEntryFields at(q);
        for (; !q.Eof(); q.Next())
            entries.append(ReadEntryAt(q, at));
    }
    LoadRates(entries, where, params);
    TLedgerEntryArrayHelper::SortForBook(entries);
    return entries;
}

// Fills the rates of the revenue record entries in place; book entries are left alone. A condition
// that is not empty has to be the one the entries were read by, with the same parameters. An empty
// one means the entries came from elsewhere and are looked up by id.
void TLedgerRepository::LoadRates(TLedgerEntryArray& entries, const QString& where, const TLedgerSqlParams& params)
{
    // Maps an entry's id to its position in the list, so the list must not be reordered or resized
    // before the rates are stored.
    QHash<int, qsizetype> revenueRecords;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].Kind == lkRevenueRecord)
            revenueRecords.insert(entries[i].Id, i);
    if (revenueRecords.isEmpty())
        return;
    // The rows come by entry (the index on the entry and the rate gives that
    // order without sorting): an entry's rates are gathered, then stored in
    // their normalized form, which merges equal rates as adding them one by
    // one would and puts them in rate order.
    const auto readRates = [&](TDbQuery& q) {
        // For rows (7, 8.5, 100), (7, 8.5, 50), (9, 3, 20) the first two are gathered for entry 7.
        // The row of entry 9 makes store() write them to entry 7 as 8.5 with 150, and the
        // gathering starts again for entry 9.
        TLedgerRateAmountArray items;
        qsizetype at = -1;
        int current = 0;
        const auto store = [&] {
            if (at >= 0)
                entries[at].Rates = TLedgerRateAmountArrayHelper::Normalized(items);
            items.clear();
        };
        for (q.Open(); !q.Eof(); q.Next()) {
            const int id = q.Field(0).AsInteger();
            // The second test makes the first row open a group whatever its id, as nothing is
            // current yet. Rows of an entry that is not in the list leave the position at -1 and
            // are passed over.
            if (id != current || at < 0) {
                store();
                current = id;
                const auto found = revenueRecords.constFind(id);
                at = found != revenueRecords.constEnd() ? *found : -1;
            }
            if (at >= 0)
                items.append(TLedgerRateAmount::Make(q.Field(1).AsMoney(), q.Field(2).AsMoney()));
        }
        // The last entry has no following row to trigger its storing; without this call it would
        // lose its rates. With no rows at all it does nothing.
        store();
    };
    if (!where.isEmpty()) {
        // The rates of the whole read in one query, by the read's own condition.
        TDbQuery q(*FConnection, QStringLiteral("SELECT id_ksiega_zapis, stawka, kwota FROM ksiega_zapis_stawka "
                                                "WHERE id_ksiega_zapis IN (SELECT id FROM ksiega_zapis WHERE ")
                                     + where + QStringLiteral(") ORDER BY id_ksiega_zapis"));
        // The condition stands once in this text too, so the parameters of the entry query fit
        // unchanged.
        BindParams(q, params);
        readRates(q);
        return;
    }
    // Entries gathered from elsewhere: by their ids, 500 to a query.
    const QList<int> ids = revenueRecords.keys();
    constexpr qsizetype kChunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        // The last chunk takes what is left: 1200 ids make queries of 500, 500 and 200, which
        // keeps each below the databases' limits on parameters. An id is in one chunk only, so the
        // rows of an entry are never split between two calls of readRates.
        const qsizetype count = std::min(kChunk, ids.size() - from);
        QStringList names;
        for (qsizetype i = 0; i < count; ++i)
            names << QStringLiteral(":id%1").arg(i);
        TDbQuery q(*FConnection, QStringLiteral("SELECT id_ksiega_zapis, stawka, kwota FROM ksiega_zapis_stawka "
                                                "WHERE id_ksiega_zapis IN (")
                                     + names.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY id_ksiega_zapis"));
        // The names are kept with the colon the SQL text needs; a parameter is looked up without
        // it, so ":id0" becomes "id0".
        for (qsizetype i = 0; i < count; ++i)
            q.ParamByName(QStringView(names[i]).mid(1)).SetAsInteger(ids[from + i]);
        readRates(q);
    }
}

// Both months are included, so 1 and 12 give the whole year and equal values give one month. A
// first month after the last gives an empty list.
TLedgerEntryArray TLedgerRepository::GetEntries(int companyId, TLedgerKind kind, int year, int firstMonth,
                                                int lastMonth)
{
    return QueryEntries(QStringLiteral("id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok AND miesiac BETWEEN :od "
                                       "AND :do"),
                        {{QStringLiteral("firma"), companyId},
                         {QStringLiteral("rodzaj"), LedgerKindCode(kind)},
                         {QStringLiteral("rok"), year},
                         {QStringLiteral("od"), firstMonth},
                         {QStringLiteral("do"), lastMonth}});
}

// Takes entries of every source but lsOtherRevenue, not just those with the source lsManual, and
// leaves out entries whose other revenue is zero. Only the book is read, and the result keeps the
// book's order.
TLedgerEntryArray TLedgerRepository::ManualOtherRevenues(int companyId, int year)
{
    TLedgerEntryArray result;
    for (const TLedgerEntry& e : GetEntries(companyId, lkBook, year, 1, 12))
        if (!e.OtherRevenue.IsZero() && e.Source != lsOtherRevenue)
            result.append(e);
    return result;
}

bool TLedgerRepository::FindEntry(int id, TLedgerEntry& entry)
{
    const TLedgerEntryArray found = QueryEntries(QStringLiteral("id = :id"), {{QStringLiteral("id"), id}});
    // The caller's entry is overwritten on a miss too, so nothing of its earlier content remains
    // when the result is false.
    entry = found.isEmpty() ? TLedgerEntry() : found.first();
    return !found.isEmpty();
}

bool TLedgerRepository::FindSourceEntry(int companyId, TLedgerKind kind, TLedgerSource source, int sourceId,
                                        TLedgerEntry& entry)
{
    // Nothing here requires a single match: if several entries share the source, the first in the
    // book's order is returned.
    const TLedgerEntryArray found =
        QueryEntries(QStringLiteral("id_firma = :firma AND rodzaj = :rodzaj AND zrodlo = :zrodlo AND id_zrodla = :id"),
                     {{QStringLiteral("firma"), companyId},
                      {QStringLiteral("rodzaj"), LedgerKindCode(kind)},
                      {QStringLiteral("zrodlo"), LedgerSourceCode(source)},
                      {QStringLiteral("id"), sourceId}});
    entry = found.isEmpty() ? TLedgerEntry() : found.first();
    return !found.isEmpty();
}

// Only what the month posting compares and keeps of a stored entry is read
// (its place, fingerprint, hand correction, creation, rates): a month's
// documents can be many.
TLedgerEntryArray TLedgerRepository::QueryPostingEntries(const QString& where, const TLedgerSqlParams& params)
{
    // The fields that are not selected, among them the amounts and texts, keep their defaults.
    // Such an entry must not be given to UpdateEntry, which writes every column and would wipe
    // them. The list is not sorted, unlike that of QueryEntries.
    TLedgerEntryArray entries;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_firma, rodzaj, rok, miesiac, lp, data_zdarzenia, "
                                                "data_wpisu, zrodlo, id_zrodla, skrot_zrodla, poprawiony, utworzyl, "
                                                "data_utworzenia, zbycie_majatku FROM ksiega_zapis WHERE ")
                                     + where);
        BindParams(q, params);
        for (q.Open(); !q.Eof(); q.Next()) {
            // Read where it stays: an entry is too big to copy into the list.
            TLedgerEntry& e = entries.emplaceBack();
            // Fields are read by position here, so the numbers have to follow the order of the
            // SELECT list above; a column put in the middle shifts all those after it. The
            // reference is used only until the next row is added, which may move the entries.
            e.Id = q.Field(0).AsInteger();
            e.CompanyId = q.Field(1).AsInteger();
            e.Kind = LedgerKindFromCode(q.Field(2).AsInteger());
            e.Year = q.Field(3).AsInteger();
            e.Month = q.Field(4).AsInteger();
            e.OrdinalNo = q.Field(5).AsInteger();
            e.EventDate = ReadDay(q.Field(6));
            e.EntryDate = ReadDay(q.Field(7));
            e.Source = LedgerSourceFromCode(q.Field(8).AsInteger());
            e.SourceId = q.Field(9).AsInteger();
            e.SourceHash = q.Field(10).IsNull() ? QString() : q.Field(10).AsString();
            e.Edited = q.Field(11).AsBoolean();
            e.CreatedBy = q.Field(12).IsNull() ? QString() : q.Field(12).AsString();
            e.CreatedAt = FieldDateOrZero(q.Field(13));
            e.AssetSale = q.Field(14).AsBoolean();
        }
    }
    LoadRates(entries, where, params);
    return entries;
}

TLedgerPostingKeyArray TLedgerRepository::PostingKeysOfMonth(int companyId, TLedgerKind kind, int year, int month)
{
    // An unchanged document needs no more of its entry than these, and a
    // month's documents can be many.
    TLedgerPostingKeyArray keys;
    // The query sets no order, so the keys must not be taken to come in the order of their ordinal
    // numbers.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, zrodlo, id_zrodla, skrot_zrodla, data_zdarzenia, lp FROM "
                                            "ksiega_zapis WHERE "
                                            "id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok AND "
                                            "miesiac = :miesiac"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(kind)));
    q.ParamByName(u"rok").SetAsInteger(year);
    q.ParamByName(u"miesiac").SetAsInteger(month);
    for (q.Open(); !q.Eof(); q.Next()) {
        TLedgerPostingKey& k = keys.emplaceBack();
        // These positions, too, follow the SELECT list. A NULL fingerprint is read as an empty
        // string.
        k.Id = q.Field(0).AsInteger();
        k.Source = LedgerSourceFromCode(q.Field(1).AsInteger());
        k.SourceId = q.Field(2).AsInteger();
        k.SourceHash = q.Field(3).IsNull() ? QString() : q.Field(3).AsString();
        k.EventDate = ReadDay(q.Field(4));
        k.OrdinalNo = q.Field(5).AsInteger();
    }
    return keys;
}

TLedgerEntryArray TLedgerRepository::PostingEntriesByIds(const QList<int>& ids)
{
    // The ids are numbers the program made, written into the text in chunks.
    constexpr qsizetype kChunk = 500;
    TLedgerEntryArray entries;
    // With no ids the loop does not run, so the invalid "IN ()" is never sent. Ids that are not
    // found are simply absent, so the result can be shorter than the list and need not follow its
    // order.
    for (qsizetype at = 0; at < ids.size(); at += kChunk) {
        QStringList list;
        for (int id : ids.mid(at, kChunk))
            list << QString::number(id);
        // The condition has no placeholders, hence the empty parameters. As it is not empty,
        // LoadRates reads the rates by it as well.
        entries << QueryPostingEntries(QStringLiteral("id IN (") + list.join(u',') + u')', {});
    }
    return entries;
}

QHash<std::pair<int, int>, TLedgerEntry> TLedgerRepository::FindSourceEntries(
    int companyId, TLedgerKind kind, const QList<std::pair<TLedgerSource, int>>& keys)
{
    // The ids are numbers the program made, written into the text in chunks.
    constexpr qsizetype kChunk = 500;
    // A query below asks for one source at a time, so the ids are first grouped by the source's
    // code. With 700 ids of one source and 3 of another there are three queries: 500, 200 and 3.
    QHash<int, QList<int>> idsBySource;
    for (const auto& [source, id] : keys)
        idsBySource[LedgerSourceCode(source)] << id;
    QHash<std::pair<int, int>, TLedgerEntry> found;
    for (auto it = idsBySource.cbegin(); it != idsBySource.cend(); ++it)
        for (qsizetype at = 0; at < it.value().size(); at += kChunk) {
            QStringList ids;
            for (int id : it.value().mid(at, kChunk))
                ids << QString::number(id);
            const TLedgerEntryArray entries = QueryPostingEntries(
                QStringLiteral("id_firma = :firma AND rodzaj = :rodzaj AND zrodlo = :zrodlo AND id_zrodla IN (")
                    + ids.join(u',') + u')',
                {{QStringLiteral("firma"), companyId},
                 {QStringLiteral("rodzaj"), LedgerKindCode(kind)},
                 {QStringLiteral("zrodlo"), it.key()}});
            // The result is keyed by the source's code and the document's id, so a lookup has to
            // convert the source with LedgerSourceCode first. Keys without an entry are missing
            // from it, and of several entries with the same key the last one read stays.
            for (const TLedgerEntry& e : entries)
                found.insert({LedgerSourceCode(e.Source), e.SourceId}, e);
        }
    return found;
}

// Changes the caller's entries in place: each comes back normalized, stamped as new and with its
// id, on both routes.
void TLedgerRepository::InsertEntries(TLedgerEntryArray& entries, const QString& login)
{
    // SQL Server takes the route of single inserts, where InsertReturningId supplies the new id;
    // the shared statement below relies on LastInsertId instead.
    if (FIsSqlServer) {
        for (TLedgerEntry& entry : entries)
            InsertEntry(entry, login);
        return;
    }
    // One statement for every row: its text and placeholders are made once.
    const QDateTime now = Clock::Now();
    TDbQuery q(*FConnection, LedgerInsertSql(QStringLiteral("ksiega_zapis"), kLedgerEntryColumns,
                                             SqlParamList(kLedgerEntryColumns), false));
    for (TLedgerEntry& entry : entries) {
        entry = NormalizedLedgerEntry(entry);
        entry.CreatedBy = login;
        entry.CreatedAt = now;
        entry.ModifiedBy.clear();
        entry.ModifiedAt = QDateTime();
        SetEntryParams(q, entry);
        q.ExecSQL();
        // The id has to be known before the rates are written, because the rate rows refer to it.
        entry.Id = int(q.LastInsertId());
        InsertRates(entry);
    }
}

TLedgerEntryArray TLedgerRepository::ManualEntriesOfYears(int companyId, TLedgerKind kind, int firstYear,
                                                          int lastYear)
{
    // Both years are included. The entries come complete, with their rates and in the book's
    // order.
    return QueryEntries(
        QStringLiteral("id_firma = :firma AND rodzaj = :rodzaj AND zrodlo = :zrodlo AND rok BETWEEN :od AND :do"),
        {{QStringLiteral("firma"), companyId},
         {QStringLiteral("rodzaj"), LedgerKindCode(kind)},
         {QStringLiteral("zrodlo"), LedgerSourceCode(lsManual)},
         {QStringLiteral("od"), firstYear},
         {QStringLiteral("do"), lastYear}});
}

// ---- writing --------------------------------------------------------------------

void TLedgerRepository::SetEntryParams(TDbQuery& query, const TLedgerEntry& entry)
{
    // Used for inserts and updates, and by InsertEntries repeatedly on one statement. Every
    // parameter has to be set on each call, NULLs included, or a value of the previous row would
    // be written again.
    EntryMap().Bind(query, entry);
    query.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(entry.Kind)));
    query.ParamByName(u"zrodlo").SetAsSmallInt(qint16(LedgerSourceCode(entry.Source)));
    // Any id not above 0 is stored as NULL, which ReadEntryAt turns back into 0.
    if (entry.ProjectId > 0)
        query.ParamByName(u"id_projekt").SetAsInteger(entry.ProjectId);
    else
        query.ParamByName(u"id_projekt").SetNull(ftInteger);
    if (entry.HasProjectMarkup)
        query.ParamByName(u"narzut_projekt").SetAsBCD(LedgerColumnAmount(entry.ProjectMarkup));
    else
        query.ParamByName(u"narzut_projekt").SetNull(ftBCD);
}

// Like InsertEntries, it changes the caller's entry: any modification stamp is cleared, and an id
// it had is replaced by that of the new row.
void TLedgerRepository::InsertEntry(TLedgerEntry& entry, const QString& login)
{
    entry = NormalizedLedgerEntry(entry);
    entry.CreatedBy = login;
    entry.CreatedAt = Clock::Now();
    entry.ModifiedBy.clear();
    entry.ModifiedAt = QDateTime();
    // Refers to the caller's entry and copies nothing, so the values bound are those normalized
    // and stamped just above.
    const TLedgerEntry& stored = entry;
    entry.Id = InsertReturningId(QStringLiteral("ksiega_zapis"), kLedgerEntryColumns, SqlParamList(kLedgerEntryColumns),
                                 [&stored](TDbQuery& q) { SetEntryParams(q, stored); });
    // A new row has no rate rows to clear.
    InsertRates(entry);
}

// Works on a copy: the caller's entry gets neither the normalized values nor the new stamp and has
// to be read again to show them. All columns are written, the creation stamp too, so the entry
// passed in must have been read in full.
void TLedgerRepository::UpdateEntry(const TLedgerEntry& entry, const QString& login)
{
    TLedgerEntry stored = NormalizedLedgerEntry(entry);
    stored.ModifiedBy = login;
    stored.ModifiedAt = Clock::Now();
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksiega_zapis SET ") + SqlSetList(kLedgerEntryColumns)
                                 + QStringLiteral(" WHERE id = :id"));
    // The statement's :id is not set by hand here; it is left to the map, whose key is the id
    // column.
    SetEntryParams(q, stored);
    q.ExecSQL();
    WriteRates(stored);
}

// Replaces the whole set of rates and does not compare old with new. For an entry that is not a
// revenue record it only deletes, as InsertRates then adds nothing. No transaction is opened here,
// so the caller needs one if the entry and its rates are to change together.
void TLedgerRepository::WriteRates(const TLedgerEntry& entry)
{
    TDbQuery del(*FConnection, QStringLiteral("DELETE FROM ksiega_zapis_stawka WHERE id_ksiega_zapis = :id"));
    del.ParamByName(u"id").SetAsInteger(entry.Id);
    del.ExecSQL();
    InsertRates(entry);
}

// Expects the entry's id to be set and no rate rows to be stored for it yet.
void TLedgerRepository::InsertRates(const TLedgerEntry& entry)
{
    if (entry.Kind != lkRevenueRecord)
        return;
    // Normalizing merges equal rates, so 8.5 with 100 and 8.5 with 50 become one row of 150. The
    // ids returned for the rate rows are not needed and are dropped.
    for (const TLedgerRateAmount& item : TLedgerRateAmountArrayHelper::Normalized(entry.Rates))
        InsertReturningId(QStringLiteral("ksiega_zapis_stawka"), QStringLiteral("id_ksiega_zapis, stawka, kwota"),
                          QStringLiteral(":id_ksiega_zapis, :stawka, :kwota"), [&](TDbQuery& q) {
                              q.ParamByName(u"id_ksiega_zapis").SetAsInteger(entry.Id);
                              q.ParamByName(u"stawka").SetAsBCD(LedgerColumnAmount(item.Rate));
                              q.ParamByName(u"kwota").SetAsBCD(LedgerColumnAmount(item.Amount));
                          });
}

// The rates go first, so that no rate row is left referring to a deleted entry, not even between
// the two statements. An id without an entry deletes nothing and is not reported.
void TLedgerRepository::DeleteEntryRows(int id)
{
    TDbQuery rates(*FConnection, QStringLiteral("DELETE FROM ksiega_zapis_stawka WHERE id_ksiega_zapis = :id"));
    rates.ParamByName(u"id").SetAsInteger(id);
    rates.ExecSQL();
    TDbQuery row(*FConnection, QStringLiteral("DELETE FROM ksiega_zapis WHERE id = :id"));
    row.ParamByName(u"id").SetAsInteger(id);
    row.ExecSQL();
}

} // namespace vendaro
