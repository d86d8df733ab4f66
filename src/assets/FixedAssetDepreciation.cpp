// The depreciation side of the register store: the monthly records that
// follow the plans, their posting marks, the previous program's records, the
// disposals of a month and the reading of value changes.
#include "assets/FixedAssetRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QHash>
#include <QSet>

namespace vendaro {

namespace {

// The month columns both record tables share, in their order.
void AddMonthColumns(TRowMap<TDepreciationRecord>& map)
{
    // Both record mappings start from these columns. One added here must exist in both tables and
    // be added by hand to the SELECT in QueryPreviousDepreciation and, if the plan can change it,
    // to the UPDATE in TSyncRun.
    map.Key<&TDepreciationRecord::Id>(QStringLiteral("id"))
        .Integer<&TDepreciationRecord::CompanyId>(QStringLiteral("id_firma"))
        .Integer<&TDepreciationRecord::AssetId>(QStringLiteral("id_srodek_trwaly"))
        .Integer<&TDepreciationRecord::Year>(QStringLiteral("rok"))
        .Integer<&TDepreciationRecord::Month>(QStringLiteral("miesiac"))
        .Amount<&TDepreciationRecord::Amount>(QStringLiteral("kwota"), 2)
        .Amount<&TDepreciationRecord::NonDeductible>(QStringLiteral("kwota_niekosztowa"), 2)
        .Amount<&TDepreciationRecord::Accumulated>(QStringLiteral("umorzenie"), 2)
        .Amount<&TDepreciationRecord::NetValue>(QStringLiteral("wartosc_netto"), 2);
}

class TRecordMapping final : public TRowMap<TDepreciationRecord> {
public:
    TRecordMapping()
    {
        AddMonthColumns(*this);
        Boolean<&TDepreciationRecord::OneOff>(QStringLiteral("jednorazowy"));
        // MarkPosted, UnmarkPosted and CheckPostedDepreciation write these codes into their SQL as
        // the literals 1 and 2, so a change of DepreciationStateCode has to be repeated there.
        Custom(
            QStringLiteral("stan"),
            [](TDbParam& p, const TDepreciationRecord& r) { BindIntegerValue(p, DepreciationStateCode(r.State)); },
            [](const TDbField& f, TDepreciationRecord& r) { r.State = DepreciationStateOf(f.AsInteger()); });
        DateTime<&TDepreciationRecord::PostedAt>(QStringLiteral("data_zaksiegowania"));
        Text<&TDepreciationRecord::PostedBy>(QStringLiteral("zaksiegowal"), cfNullable);
        // The two times have no field in the record, so Bind cannot fill them from it. Insert sets
        // both by parameter name, Update only the modification time.
        Outer(QStringLiteral("data_utworzenia"));
        Outer(QStringLiteral("data_modyfikacji"));
    }
};

// This table keeps no state, posting data or one-off flag. QueryPreviousDepreciation therefore
// sets the state itself after each row is read.
class TPreviousMapping final : public TRowMap<TDepreciationRecord> {
public:
    TPreviousMapping()
    {
        AddMonthColumns(*this);
        // SavePreviousDepreciation supplies the origin and the creation time, which are the same
        // for all rows of one save.
        Outer(QStringLiteral("zrodlo"));
        Outer(QStringLiteral("data_utworzenia"));
    }
};

class TChangeMapping final : public TRowMap<TFixedAssetChange> {
public:
    TChangeMapping()
    {
        Key<&TFixedAssetChange::Id>(QStringLiteral("id"));
        Integer<&TFixedAssetChange::AssetId>(QStringLiteral("id_srodek_trwaly"));
        Day<&TFixedAssetChange::Date>(QStringLiteral("data"));
        // Stored as ordinal + 1, so an improvement is 1. An unknown code raises an exception in
        // the middle of a read, so one bad row fails the whole list instead of passing for another
        // kind.
        Custom(
            QStringLiteral("rodzaj"),
            [](TDbParam& p, const TFixedAssetChange& c) { BindIntegerValue(p, FixedAssetChangeKindCode(c.Kind)); },
            [](const TDbField& f, TFixedAssetChange& c) { c.Kind = FixedAssetChangeKindFromCode(f.AsInteger()); });
        Amount<&TFixedAssetChange::Amount>(QStringLiteral("kwota"), 2);
        Amount<&TFixedAssetChange::Rate>(QStringLiteral("stawka"), 2);
        Text<&TFixedAssetChange::Description>(QStringLiteral("opis"), cfNullable);
        Text<&TFixedAssetChange::Document>(QStringLiteral("dokument"), cfNullable);
        DateTime<&TFixedAssetChange::CreatedAt>(QStringLiteral("data_utworzenia"));
    }
};

const TRecordMapping& Records()
{
    // Built on the first call and then shared as a constant, so every query and statement here
    // uses one column list.
    static const TRecordMapping mapping;
    return mapping;
}

const TPreviousMapping& PreviousRecords()
{
    static const TPreviousMapping mapping;
    return mapping;
}

const TChangeMapping& Changes()
{
    static const TChangeMapping mapping;
    return mapping;
}

// Both arguments go into the SQL as they are. Callers pass fixed text with named parameters and
// bind the values afterwards.
QString ChangeSelectSql(const QString& condition, const QString& order)
{
    return QStringLiteral("SELECT ") + Changes().ColumnList() + QStringLiteral(" FROM srodek_trwaly_zmiana WHERE ")
           + condition + QStringLiteral(" ORDER BY ") + order;
}

TFixedAssetChanges ReadChanges(TDbQuery& query)
{
    TFixedAssetChanges result;
    // The query runs here, so the caller must have set every parameter before passing it in.
    query.Open();
    const auto reader = Changes().Reader(query);
    for (; !query.Eof(); query.Next())
        result << reader.Read();
    return result;
}

// The parameters of the company-year-months condition of both record reads.
std::function<void(TDbQuery&)> MonthRangeParams(int companyId, int year, int fromMonth, int toMonth)
{
    // Captured by value because the returned function is called after this one has ended;
    // references to the arguments would dangle. Both month bounds are inclusive, and a reversed
    // range gives no rows.
    return [=](TDbQuery& q) {
        q.ParamByName(u"firma").SetAsInteger(companyId);
        q.ParamByName(u"rok").SetAsInteger(year);
        q.ParamByName(u"od").SetAsInteger(fromMonth);
        q.ParamByName(u"do").SetAsInteger(toMonth);
    };
}

// Numbers the months without a gap at the year's end: 12.2023 is 24287 and 01.2024 is 24288. The
// SQL in LastDepreciationPeriod repeats the formula, and the results are compared with the
// records' Period(), so all three must agree.
int PeriodOf(int year, int month) { return year * 12 + month - 1; }

// The trim removes the separating space when either the number or the name is empty.
QString AssetNameOf(const QString& number, const QString& name) { return (number + u' ' + name).trimmed(); }

// The plan's values as the DECIMAL(15,2) columns keep them.
TDepreciationRecord RecordOf(const TDepreciationEntry& entry)
{
    // Id, company, asset and state stay at their defaults. TSyncRun::Sync fills in the ones its
    // statement needs.
    TDepreciationRecord r;
    r.Year = entry.Year;
    r.Month = entry.Month;
    // Rounding comes before any comparison with a stored record. Without it a plan value with a
    // fraction of a grosz would differ from its own saved row and be written again on each run.
    r.Amount = RoundToGrosz(entry.Amount);
    r.NonDeductible = RoundToGrosz(entry.NonDeductible);
    r.Accumulated = RoundToGrosz(entry.Accumulated);
    r.NetValue = RoundToGrosz(entry.NetValue);
    r.OneOff = entry.OneOff;
    return r;
}

bool SameValues(const TDepreciationRecord& a, const TDepreciationRecord& b)
{
    // Only what the plan determines is compared. The state and the posting data are left out, so a
    // posted record with equal values still counts as unchanged.
    return a.Amount == b.Amount && a.NonDeductible == b.NonDeductible && a.Accumulated == b.Accumulated
           && a.NetValue == b.NetValue && a.OneOff == b.OneOff;
}

QString DifferenceText(const TFixedAsset& asset, int year, int month)
{
    return Format("%s %.2d.%d", asset.InventoryNumber, month, year);
}

// value × numerator ÷ denominator at the grosz, halves to even, with no
// intermediate rounding.
Money MulDivToGroszHalfEven(Money value, Money numerator, Money denominator)
{
    // The product of two raw amounts can exceed 64 bits, so it is computed in 128. The raw
    // numerator carries the scale twice and the divisor once, times Scale / 100, so the quotient
    // comes out in whole grosze. The denominator must not be zero.
    const __int128 num = __int128(value.Raw()) * numerator.Raw();
    const __int128 den = __int128(denominator.Raw()) * (Money::Scale / 100);
    // Integer division cuts toward zero and the remainder takes the sign of the dividend, which is
    // why the remainder is made positive before it is compared with half of the divisor.
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) {
        r = -r;
    }
    const __int128 absDen = den < 0 ? -den : den;
    // The sign is taken from the operands because the quotient may already be 0: a result of -0.6
    // grosz has q = 0 and still has to become -1.
    const bool negative = (num < 0) != (den < 0);
    // An exact half moves only an odd quotient. 0.05 × 1 ÷ 2 is 2.5 grosza and stays at 0.02,
    // while 0.07 × 1 ÷ 2 is 3.5 and becomes 0.04.
    if (2 * r > absDen || (2 * r == absDen && (q % 2) != 0))
        q += negative ? -1 : 1;
    return Money::FromRaw(std::int64_t(q * (Money::Scale / 100)));
}

} // namespace

// What one run reads once and the statements it reuses for every card.
class TFixedAssetRepository::TSyncRun {
public:
    // The time is read once, so all rows written by a run carry the same stamp. The connection is
    // kept by reference, so a run must not outlive it.
    TSyncRun(TFixedAssetRepository& repo, int companyId)
        : Now(Clock::Now())
        , Transition(repo.TransitionDate(companyId))
        , Suspensions(repo.GetSuspensions(companyId))
        , Connection(repo.Connection())
    {
    }

    // Brings one card's stored records in line with its plan in two passes: the first creates or
    // updates the planned months up to lastPeriod, the second removes months that are no longer
    // planned. Posted records are never written, only listed in Differences. It opens no
    // transaction; SyncCompany and RefreshAsset put it in one.
    void Sync(const TFixedAsset& asset, const TFixedAssetChanges& changes, const TDepreciationRecords& existing,
              int lastPeriod, TDepreciationGeneration& generation)
    {
        const TDepreciationPlan plan = CalculateDepreciationPlan(asset, changes, Transition, Suspensions);
        // Both callers supply the records of a month in ascending id order, so with duplicates the
        // overwriting insert leaves the one with the highest id.
        QHash<int, int> byPeriod; // the last record of a month counts
        for (int i = 0; i < existing.size(); ++i)
            byPeriod.insert(existing[i].Period(), i);
        QSet<int> planned;
        for (const TDepreciationEntry& entry : plan.Entries) {
            const int period = PeriodOf(entry.Year, entry.Month);
            // Marked before the limit is tested, so that a planned month after lastPeriod is not
            // taken for an obsolete one below. With a limit of 03.2024 (24290) an existing record
            // of 05.2024 (24292) is neither changed nor deleted.
            planned.insert(period);
            if (period > lastPeriod)
                continue;
            TDepreciationRecord wanted = RecordOf(entry);
            const auto found = byPeriod.constFind(period);
            if (found == byPeriod.constEnd()) {
                // The plan knows only months and amounts, so a new record takes its owner from the
                // card.
                wanted.CompanyId = asset.CompanyId;
                wanted.AssetId = asset.Id;
                Insert(wanted);
                ++generation.Created;
                continue;
            }
            const TDepreciationRecord& record = existing[*found];
            // Equality is tested before the state, so a posted record is reported only when the
            // plan really gives other values.
            if (SameValues(record, wanted))
                ++generation.Unchanged;
            else if (record.State == dsPosted)
                generation.Differences << DifferenceText(asset, record.Year, record.Month);
            else {
                // The statement finds the row by id, so the new values have to take over the id of
                // the stored record.
                wanted.Id = record.Id;
                Update(wanted);
                ++generation.Updated;
            }
        }
        // These are records of months the plan no longer has, for example after a card gets an
        // earlier disposal date. The limit is not applied here: an unposted one goes even if it
        // lies after lastPeriod.
        for (const TDepreciationRecord& record : existing) {
            if (planned.contains(record.Period()))
                continue;
            if (record.State == dsPosted)
                generation.Differences << DifferenceText(asset, record.Year, record.Month);
            else {
                Delete(record.Id);
                ++generation.Removed;
            }
        }
    }

    const QDateTime Now;
    const QDate Transition;
    const TBusinessSuspensions Suspensions;

private:
    void Insert(const TDepreciationRecord& record)
    {
        // Each statement is created at its first use and kept for the following cards, so a run
        // that changes nothing prepares none.
        if (!FInsert) {
            // The final false asks for no returned id, which fits the plain ExecSQL below.
            // SavePreviousDepreciation passes true and runs its insert through
            // ExecInsertReturningId.
            FInsert = std::make_unique<TDbQuery>(
                Connection, Records().InsertSql(QStringLiteral("amortyzacja_odpis"), Connection.Dialect(), false));
        }
        Records().Bind(*FInsert, record);
        BindDateTimeValue(FInsert->ParamByName(u"data_utworzenia"), Now);
        BindDateTimeValue(FInsert->ParamByName(u"data_modyfikacji"), Now);
        FInsert->ExecSQL();
    }

    void Update(const TDepreciationRecord& record)
    {
        // The parameters are named after the columns so that the mapping's Bind can fill them. The
        // state and the posting data are not in the SET list, because the record bound here comes
        // from the plan and holds only their defaults.
        if (!FUpdate)
            FUpdate = std::make_unique<TDbQuery>(
                Connection, QStringLiteral("UPDATE amortyzacja_odpis SET kwota = :kwota, kwota_niekosztowa = "
                                           ":kwota_niekosztowa, umorzenie = :umorzenie, wartosc_netto = :wartosc_netto, "
                                           "jednorazowy = :jednorazowy, data_modyfikacji = :teraz WHERE id = :id"));
        Records().Bind(*FUpdate, record);
        BindDateTimeValue(FUpdate->ParamByName(u"teraz"), Now);
        FUpdate->ExecSQL();
    }

    void Delete(int id)
    {
        if (!FDelete)
            FDelete = std::make_unique<TDbQuery>(Connection,
                                                 QStringLiteral("DELETE FROM amortyzacja_odpis WHERE id = :id"));
        FDelete->ParamByName(u"id").SetAsInteger(id);
        FDelete->ExecSQL();
    }

    TDbConnection& Connection;
    std::unique_ptr<TDbQuery> FInsert;
    std::unique_ptr<TDbQuery> FUpdate;
    std::unique_ptr<TDbQuery> FDelete;
};

// ---- plans and one-off totals -------------------------------------------------------------------

TDepreciationPlan TFixedAssetRepository::Plan(const TFixedAsset& asset)
{
    // An unsaved card has id 0 and no changes of value to read, so its plan can be computed before
    // the first save.
    const TFixedAssetChanges changes = asset.Id == 0 ? TFixedAssetChanges() : GetChanges(asset.Id);
    return CalculateDepreciationPlan(asset, changes, TransitionDate(asset.CompanyId), GetSuspensions(asset.CompanyId));
}

Money TFixedAssetRepository::OneOffTotal(int companyId, int year, TDepreciationMethod method, int exceptId)
{
    // Adds up what the company's cards of one method take from the year's limit, by the entry
    // date. The card being edited is left out through exceptId, so its old amount does not count
    // against its new one; as saved cards do not have id 0, passing 0 excludes none of them.
    Money total;
    for (const TFixedAsset& a : GetAssets(companyId)) {
        // A card returned to the seller has its write-off withdrawn from
        // costs: it no longer uses the year's limit.
        if (a.Method != method || a.Id == exceptId || !a.EntryDate.isValid() || a.EntryDate.year() != year
            || (a.IsDisposed() && a.DisposalKind == dkReturn))
            continue;
        total += a.OneOffPart();
    }
    return total;
}

// ---- generation ---------------------------------------------------------------------------------

TDepreciationGeneration TFixedAssetRepository::GenerateDepreciation(int companyId, int year, int month)
{
    RequireCompany(companyId);
    // The month is checked before it becomes a period number, since month 13 would otherwise
    // quietly turn into January of the next year.
    if (month < 1 || month > 12 || year < 1990)
        throw EFixedAssetError(QStringLiteral("Podaj poprawny okres odpisów."));
    return SyncCompany(companyId, PeriodOf(year, month));
}

TDepreciationGeneration TFixedAssetRepository::RefreshCompany(int companyId)
{
    RequireCompany(companyId);
    // Recomputes only as far as records already reach, so a refresh does not start depreciation
    // for later months. A company with no records gets an empty result, and the first ones have to
    // come from GenerateDepreciation.
    const int last = LastDepreciationPeriod(companyId);
    if (last < 0)
        return {};
    return SyncCompany(companyId, last);
}

TDepreciationGeneration TFixedAssetRepository::SyncCompany(int companyId, int lastPeriod)
{
    // Declared outside the transaction body, which fills it by reference, so the counts can be
    // returned once the work is done.
    TDepreciationGeneration generation;
    InTransaction([&] {
        // Everything the run compares is read once, not card by card.
        const TFixedAssets assets = GetAssets(companyId);
        QHash<int, TFixedAssetChanges> changes;
        for (const TFixedAssetChange& c : GetCompanyChanges(companyId))
            changes[c.AssetId] << c;
        // Grouped by card in the order of ids; Sync relies on that order when a month has more
        // than one record. The card's number and name are not needed here, so there is no join.
        QHash<int, TDepreciationRecords> existing;
        {
            // The inner block destroys the query before the run starts writing through the same
            // connection.
            TDbQuery query(Connection(), QStringLiteral("SELECT ") + Records().ColumnList()
                                             + QStringLiteral(" FROM amortyzacja_odpis WHERE id_firma = :firma ORDER BY id"));
            query.ParamByName(u"firma").SetAsInteger(companyId);
            query.Open();
            const auto reader = Records().Reader(query);
            for (; !query.Eof(); query.Next()) {
                TDepreciationRecord r = reader.Read();
                existing[r.AssetId] << r;
            }
        }
        TSyncRun run(*this, companyId);
        // For a card without changes or records, value() gives an empty list and adds no key to
        // the hash.
        for (const TFixedAsset& asset : assets)
            run.Sync(asset, changes.value(asset.Id), existing.value(asset.Id), lastPeriod, generation);
    });
    return generation;
}

// Does for one card what SyncCompany does for all, reading only that card's rows. The caller
// chooses the last period and provides the transaction.
void TFixedAssetRepository::SyncAsset(const TFixedAsset& asset, int lastPeriod, TDepreciationGeneration& generation)
{
    const TDepreciationRecords existing = QueryDepreciation(
        QStringLiteral("o.id_srodek_trwaly = :id"), [&](TDbQuery& q) { q.ParamByName(u"id").SetAsInteger(asset.Id); });
    TSyncRun run(*this, asset.CompanyId);
    run.Sync(asset, GetChanges(asset.Id), existing, lastPeriod, generation);
}

// A card that no longer exists, or a company without any records, is passed over silently.
void TFixedAssetRepository::RefreshAsset(int assetId)
{
    TFixedAsset asset;
    if (!FindById(assetId, asset))
        return;
    const int last = LastDepreciationPeriod(asset.CompanyId);
    if (last < 0)
        return;
    InTransaction([&] {
        // The counts and the differences of posted months are discarded here; a caller that has to
        // refuse such a change uses CheckPostedDepreciation.
        TDepreciationGeneration dropped;
        SyncAsset(asset, last, dropped);
    });
}

// Computes the plan from the card and changes passed in, not from the stored ones, and throws at
// the first posted month whose amounts it would alter. An edit can thus be tested before it is
// saved.
void TFixedAssetRepository::CheckPostedDepreciation(const TFixedAsset& asset, const TFixedAssetChanges& changes)
{
    // A card that was never saved cannot have posted records.
    if (asset.Id == 0)
        return;
    const TDepreciationRecords posted =
        QueryDepreciation(QStringLiteral("o.id_srodek_trwaly = :id AND o.stan = 2"),
                          [&](TDbQuery& q) { q.ParamByName(u"id").SetAsInteger(asset.Id); });
    if (posted.isEmpty())
        return;
    const TDepreciationPlan plan =
        CalculateDepreciationPlan(asset, changes, TransitionDate(asset.CompanyId), GetSuspensions(asset.CompanyId));
    for (const TDepreciationRecord& record : posted) {
        const int i = plan.IndexOf(record.Year, record.Month);
        if (i >= 0) {
            const TDepreciationRecord wanted = RecordOf(plan.Entries[i]);
            // Only the month's amount and its non-deductible part block a change. A shift in the
            // accumulated or net value alone passes here, although Sync would list that month as a
            // difference.
            if (wanted.Amount == record.Amount && wanted.NonDeductible == record.NonDeductible)
                continue;
        }
        // Reached in two cases: the plan gives other amounts for the month, or it no longer has
        // the month at all.
        throw EFixedAssetLocked(Format("Zmiana zmienia odpis za %.2d.%d, który jest już zaksięgowany (%s) - najpierw "
                                       "cofnij zaksięgowanie odpisów tego miesiąca (administrator).",
                                       record.Month, record.Year, MoneyText(record.Amount)));
    }
}

int TFixedAssetRepository::LastDepreciationPeriod(int companyId)
{
    // The latest month through the company's index, not a scan of all its
    // records: every saved card asks this.
    const bool sqlServer = Connection().Dialect() == TDbDialect::SqlServer;
    TDbQuery query(Connection(), QStringLiteral("SELECT ") + (sqlServer ? QStringLiteral("TOP 1 ") : QString())
                                     + QStringLiteral("rok * 12 + miesiac - 1 FROM amortyzacja_odpis WHERE id_firma = "
                                                      ":id ORDER BY rok DESC, miesiac DESC")
                                     + (sqlServer ? QString() : QStringLiteral(" LIMIT 1")));
    query.ParamByName(u"id").SetAsInteger(companyId);
    query.Open();
    // -1 stands for no records. It cannot be mistaken for a month, because real periods are large
    // positive numbers, such as 24290 for 03.2024.
    if (query.Eof() || query.Field(0).IsNull())
        return -1;
    return query.Field(0).AsInteger();
}

// ---- reads --------------------------------------------------------------------------------------

TDepreciationRecords TFixedAssetRepository::QueryDepreciation(const QString& condition,
                                                              const std::function<void(TDbQuery&)>& params)
{
    // Conditions must use the alias o, since both joined tables have an id and a company column.
    // ReadDepreciation looks up the two extra columns by the aliases given here, so they have to
    // be renamed together.
    TDbQuery query(Connection(),
                   QStringLiteral("SELECT ") + Records().ColumnList(QStringLiteral("o"))
                       + QStringLiteral(", s.numer_inwentarzowy AS numer_srodka, s.nazwa AS nazwa_srodka FROM "
                                        "amortyzacja_odpis o JOIN srodek_trwaly s ON s.id = o.id_srodek_trwaly WHERE ")
                       + condition + QStringLiteral(" ORDER BY o.rok, o.miesiac, s.numer_inwentarzowy, o.id"));
    // An empty function may be passed for a condition without parameters; calling it would throw.
    if (params)
        params(query);
    query.Open();
    return ReadDepreciation(query);
}

TDepreciationRecords TFixedAssetRepository::ReadDepreciation(TDbQuery& query)
{
    TDepreciationRecords result;
    const auto reader = Records().Reader(query);
    // The lookup gives a negative index for an absent column. A query without the join can
    // therefore be read too, and its records just have no asset name.
    const int number = query.FieldIndex(u"numer_srodka");
    const int name = query.FieldIndex(u"nazwa_srodka");
    for (; !query.Eof(); query.Next()) {
        TDepreciationRecord r = reader.Read();
        if (name >= 0)
            r.AssetName =
                AssetNameOf(number >= 0 ? query.Field(number).AsString() : QString(), query.Field(name).AsString());
        result << r;
    }
    return result;
}

TDepreciationRecords TFixedAssetRepository::GetDepreciation(int companyId, int year, int fromMonth, int toMonth)
{
    return QueryDepreciation(QStringLiteral("o.id_firma = :firma AND o.rok = :rok AND o.miesiac BETWEEN :od AND :do"),
                             MonthRangeParams(companyId, year, fromMonth, toMonth));
}

TDepreciationRecords TFixedAssetRepository::QueryPreviousDepreciation(const QString& condition,
                                                                      const std::function<void(TDbQuery&)>& params)
{
    TDepreciationRecords result;
    // A database may lack this table, which simply means there are no records from the previous
    // program.
    if (!TableExists(Connection(), QStringLiteral("amortyzacja_odpis_poprzedni")))
        return result;
    // The columns are listed by hand and must cover all that AddMonthColumns maps, because the
    // reader expects them. The origin and creation time are not read.
    TDbQuery query(Connection(),
                   QStringLiteral("SELECT o.id, o.id_firma, o.id_srodek_trwaly, o.rok, o.miesiac, o.kwota, "
                                  "o.kwota_niekosztowa, o.umorzenie, o.wartosc_netto, s.numer_inwentarzowy, s.nazwa "
                                  "FROM amortyzacja_odpis_poprzedni o JOIN srodek_trwaly s ON s.id = "
                                  "o.id_srodek_trwaly WHERE ")
                       + condition + QStringLiteral(" ORDER BY o.rok, o.miesiac, s.numer_inwentarzowy, o.id"));
    if (params)
        params(query);
    query.Open();
    const auto reader = PreviousRecords().Reader(query);
    for (; !query.Eof(); query.Next()) {
        TDepreciationRecord r = reader.Read();
        // The table stores no state, so its records are presented as posted; PreviousProgram tells
        // them apart from those posted here.
        r.State = dsPosted;
        r.PreviousProgram = true;
        r.AssetName =
            AssetNameOf(query.FieldByName(u"numer_inwentarzowy").AsString(), query.FieldByName(u"nazwa").AsString());
        result << r;
    }
    return result;
}

TDepreciationRecords TFixedAssetRepository::GetPreviousDepreciation(int companyId, int year, int fromMonth,
                                                                    int toMonth)
{
    return QueryPreviousDepreciation(
        QStringLiteral("o.id_firma = :firma AND o.rok = :rok AND o.miesiac BETWEEN :od AND :do"),
        MonthRangeParams(companyId, year, fromMonth, toMonth));
}

TDepreciationRecords TFixedAssetRepository::GetAssetPreviousDepreciation(int assetId)
{
    return QueryPreviousDepreciation(QStringLiteral("o.id_srodek_trwaly = :karta"),
                                     [&](TDbQuery& q) { q.ParamByName(u"karta").SetAsInteger(assetId); });
}

// ---- previous program ---------------------------------------------------------------------------

int TFixedAssetRepository::SavePreviousDepreciation(int assetId, const TDepreciationRecords& records,
                                                    const QString& source)
{
    // Replaces the whole set of a card's earlier records, so the caller has to pass all of them
    // each time. An empty list just deletes the old set and returns 0.
    TFixedAsset asset;
    if (!FindById(assetId, asset))
        throw EFixedAssetError(Format("Karta o identyfikatorze %d nie istnieje.", assetId));
    RequireCompany(asset.CompanyId);
    const QDate transition = TransitionDate(asset.CompanyId);
    if (!transition.isValid())
        throw EFixedAssetError(QStringLiteral("Brak dnia przejścia do programu w danych początkowych firmy - odpisów z "
                                              "poprzedniego programu nie można zapisać."));
    // Only the month of the transition counts, not its day. For any day of July 2024 the period is
    // 24294, so a record for 06.2024 (24293) is accepted and one for 07.2024 is refused.
    const int transitionPeriod = PeriodOf(transition.year(), transition.month());
    // All records are checked before the transaction starts, so one wrong month leaves the stored
    // set as it was.
    for (const TDepreciationRecord& r : records)
        if (r.Month < 1 || r.Month > 12 || r.Period() >= transitionPeriod)
            throw EFixedAssetError(Format("Odpis z poprzedniego programu za %.2d.%d - od miesiąca przejścia (%s) "
                                          "odpisy liczy program.",
                                          r.Month, r.Year, Format("%.2d.%d", transition.month(), transition.year())));
    // Trimmed before the cut, so leading spaces do not use up the 50 characters.
    const QString origin = source.trimmed().left(50);
    const QDateTime now = Clock::Now();
    int written = 0;
    InTransaction([&] {
        // The delete and the inserts share one transaction, so a failed insert does not leave the
        // card without its earlier records.
        TDbQuery remove(Connection(),
                        QStringLiteral("DELETE FROM amortyzacja_odpis_poprzedni WHERE id_srodek_trwaly = :id"));
        remove.ParamByName(u"id").SetAsInteger(assetId);
        remove.ExecSQL();
        TDbQuery insert(Connection(), PreviousRecords().InsertSql(QStringLiteral("amortyzacja_odpis_poprzedni"),
                                                                  Connection().Dialect(), true));
        // Taken as a copy because the owner is overwritten: whatever company and asset the caller
        // left in the records, they are saved under this card.
        for (TDepreciationRecord r : records) {
            r.CompanyId = asset.CompanyId;
            r.AssetId = assetId;
            PreviousRecords().Bind(insert, r);
            BindTextValue(insert.ParamByName(u"zrodlo"), origin, cfNullable);
            BindDateTimeValue(insert.ParamByName(u"data_utworzenia"), now);
            ExecInsertReturningId(insert);
            ++written;
        }
    });
    return written;
}

// ---- disposals ----------------------------------------------------------------------------------

TFixedAssetDisposals TFixedAssetRepository::GetDisposals(int companyId, int year, int month)
{
    TFixedAssetDisposals result;
    for (const TFixedAsset& a : GetAssets(companyId)) {
        if (!a.IsDisposed() || !a.DisposalDate.isValid() || a.DisposalDate.year() != year
            || a.DisposalDate.month() != month)
            continue;
        // Computing a plan reads the card's changes, the transition date and the suspensions
        // again, so it is done only for cards that pass the filter above.
        const TDepreciationPlan plan = Plan(a);
        TFixedAssetDisposal d;
        d.AssetId = a.Id;
        d.InventoryNumber = a.InventoryNumber;
        d.Name = a.Name;
        d.Date = a.DisposalDate;
        d.Kind = a.DisposalKind;
        d.Reason = a.DisposalReason;
        d.NetValue = plan.DisposalNetValue;
        d.DeductibleNetValue = d.NetValue;
        // The limit reduces the deductible part in proportion: 40 000 left of a base of 200 000
        // with a limit of 150 000 gives 30 000. The condition also keeps the division valid, as a
        // base above a positive limit cannot be zero.
        if (a.CostLimit.Sign() > 0 && a.CostLimit < plan.Base && d.NetValue.Sign() > 0)
            d.DeductibleNetValue = MulDivToGroszHalfEven(d.NetValue, a.CostLimit, plan.Base);
        // Only a return to the seller takes back depreciation already charged; for the other kinds
        // the field stays at zero.
        d.ReturnedCosts = a.DisposalKind == dkReturn ? plan.DeductibleTotal() : Money();
        d.Value = a.DisposalValue;
        d.VatRate = a.DisposalVatRate;
        d.Vat = a.DisposalVat;
        d.InvoiceId = a.DisposalInvoiceId;
        d.VatEntryId = a.DisposalVatEntryId;
        result << d;
    }
    return result;
}

// ---- posting marks ------------------------------------------------------------------------------

int TFixedAssetRepository::MarkPosted(int companyId, int year, int month, const QString& login)
{
    RequireCompany(companyId);
    // Only records in state 1 are touched, so a repeated call keeps the first posting time and
    // login and returns 0. The result is the number of records newly marked.
    TDbQuery query(Connection(), QStringLiteral("UPDATE amortyzacja_odpis SET stan = 2, data_zaksiegowania = :teraz, "
                                                "zaksiegowal = :login WHERE id_firma = :firma AND rok = :rok AND "
                                                "miesiac = :miesiac AND stan = 1"));
    BindDateTimeValue(query.ParamByName(u"teraz"), Clock::Now());
    BindTextValue(query.ParamByName(u"login"), login, cfNullable);
    query.ParamByName(u"firma").SetAsInteger(companyId);
    query.ParamByName(u"rok").SetAsInteger(year);
    query.ParamByName(u"miesiac").SetAsInteger(month);
    return query.ExecSQL();
}

int TFixedAssetRepository::UnmarkPosted(int companyId, int year, int month, const TFixedAssetUnlock& unlock)
{
    RequireCompany(companyId);
    // Both refusals come before the UPDATE, so without administrator rights and a reason no record
    // changes.
    if (!unlock.IsAdmin)
        throw EFixedAssetLocked(QStringLiteral("Zaksięgowanie odpisów może cofnąć tylko administrator, podając powód."));
    if (!unlock.HasReason())
        throw EFixedAssetLocked(QStringLiteral("Podaj powód cofnięcia zaksięgowania odpisów."));
    // Clearing the time and the login along with the state lets the next Sync update or delete
    // these records, and MarkPosted mark them again.
    TDbQuery query(Connection(), QStringLiteral("UPDATE amortyzacja_odpis SET stan = 1, data_zaksiegowania = NULL, "
                                                "zaksiegowal = NULL WHERE id_firma = :firma AND rok = :rok AND "
                                                "miesiac = :miesiac AND stan = 2"));
    query.ParamByName(u"firma").SetAsInteger(companyId);
    query.ParamByName(u"rok").SetAsInteger(year);
    query.ParamByName(u"miesiac").SetAsInteger(month);
    const int rows = query.ExecSQL();
    // Written after the UPDATE so that it can state the number of rows; a call that found nothing
    // to unmark is logged too, with 0.
    LogWarningFmt(QStringLiteral("Cofnięto zaksięgowanie odpisów amortyzacyjnych firmy %d za %.2d.%d (%d odpisów): "
                                 "%s - %s"),
                  companyId, month, year, rows, unlock.UserLogin, unlock.Reason.trimmed());
    return rows;
}

// ---- value changes ------------------------------------------------------------------------------

TFixedAssetChanges TFixedAssetRepository::GetChanges(int assetId)
{
    // Changes of the same day are ordered by id, which keeps their sequence the same on each read.
    TDbQuery query(Connection(), ChangeSelectSql(QStringLiteral("id_srodek_trwaly = :id"), QStringLiteral("data, id")));
    query.ParamByName(u"id").SetAsInteger(assetId);
    return ReadChanges(query);
}

TFixedAssetChanges TFixedAssetRepository::GetCompanyChanges(int companyId)
{
    // A change holds no company of its own, so the company is reached through its card. Within a
    // card the order matches GetChanges, so a company run and a single-card run give the plan the
    // same list.
    TDbQuery query(Connection(),
                   ChangeSelectSql(QStringLiteral("id_srodek_trwaly IN (SELECT id FROM srodek_trwaly WHERE id_firma = "
                                                  ":id_firma)"),
                                   QStringLiteral("id_srodek_trwaly, data, id")));
    query.ParamByName(u"id_firma").SetAsInteger(companyId);
    return ReadChanges(query);
}

bool TFixedAssetRepository::FindChange(int id, TFixedAssetChange& change)
{
    TDbQuery query(Connection(), ChangeSelectSql(QStringLiteral("id = :id"), QStringLiteral("id")));
    query.ParamByName(u"id").SetAsInteger(id);
    const TFixedAssetChanges found = ReadChanges(query);
    // When nothing is found the caller's variable is reset to an empty change, so it never keeps
    // data from an earlier call.
    change = found.isEmpty() ? TFixedAssetChange() : found.first();
    return !found.isEmpty();
}

void TFixedAssetRepository::BindChange(TDbQuery& query, const TFixedAssetChange& change)
{
    // The mapping is local to this source file; this member lets the rest of the class bind a
    // change with the same columns and codes that the reads use.
    Changes().Bind(query, change);
}

} // namespace vendaro
