/*
 * Keeps the balance-sheet depreciation of fixed assets beside the tax one: the company's date
 * ranges, a plan for each asset card, impairment events and units produced per month. Row maps tie
 * the records to their tables, and the Query methods feed both the screens of a single card and
 * the company-wide reports. SavePlan and AddEvent recalculate the whole plan inside their
 * transaction and refuse the write when the net value would fall below zero. CalculateWith runs
 * the tax calculation first, because the balance calculation takes its result as input. CardValues
 * then sums both plans month by month, choosing for the books the balance figures within the
 * ranges and the tax figures outside them, and TemporaryDifferences compares the two net values on
 * one day.
 */
#include "assets/balance/FixedAssetBalanceRepository.h"

#include "assets/DepreciationRecords.h"
#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

const QString kRangeTable = QStringLiteral("srodek_trwaly_bilans_okres");
const QString kPlanTable = QStringLiteral("srodek_trwaly_bilansowy");
const QString kEventTable = QStringLiteral("srodek_trwaly_odpis_aktualizujacy");
const QString kUnitsTable = QStringLiteral("srodek_trwaly_bilans_jednostki");
// Largest number of units SetUnits accepts for one month; the limit itself is still allowed.
const Money kMaxUnits = Money::Parse(u"999999999.99");

// Meant for ASCII column names only: Latin-1 decoding would garble Polish letters, so messages use
// QStringLiteral instead.
QString L(const char* text) { return QString::fromLatin1(text); }

// The two outer columns have no field in the record, so WriteRanges must bind them by hand after
// Bind, and GetRanges does not select them.
const TRowMap<TFixedAssetBalanceRange>& RangeMap()
{
    using R = TFixedAssetBalanceRange;
    return DeclaredRowMap<R>([](TRowMap<R>& m) {
        m.Key<&R::Id>(L("id"))
            .Integer<&R::CompanyId>(L("id_firma"))
            .Day<&R::DateFrom>(L("data_od"))
            .Day<&R::DateTo>(L("data_do"))
            .Outer(L("utworzyl"))
            .Outer(L("data_utworzenia"));
    });
}

// The version column stays out of the update list because SavePlan raises it in the SQL itself;
// with it in SetList the statement would assign the column twice. The asset and creation columns
// are kept from updates too, so a plan never moves to another card.
const TRowMap<TFixedAssetBalancePlan>& PlanMap()
{
    using P = TFixedAssetBalancePlan;
    return DeclaredRowMap<P>([](TRowMap<P>& m) {
        m.Key<&P::Id>(L("id"))
            .Integer<&P::AssetId>(L("id_srodek_trwaly"), cfNoUpdate)
            .Custom(
                L("metoda"), [](TDbParam& p, const P& r) { BindIntegerValue(p, BalanceMethodCode(r.Method)); },
                [](const TDbField& f, P& r) { r.Method = BalanceMethodOfCode(f.AsInteger()); })
            .Amount<&P::Rate>(L("stawka"), 2)
            .Amount<&P::Coefficient>(L("wspolczynnik"), 2)
            .Integer<&P::UsefulLifeMonths>(L("okres_uzytkowania"))
            .Amount<&P::ResidualValue>(L("wartosc_rezydualna"), 2)
            .Amount<&P::InitialValue>(L("wartosc_poczatkowa"), 2)
            .Day<&P::StartMonth>(L("miesiac_od"))
            .Amount<&P::TotalUnits>(L("jednostki_razem"), 4)
            .Amount<&P::OpeningAccumulated>(L("umorzenie_poczatkowe"), 2)
            .Day<&P::OpeningMonth>(L("miesiac_przejscia"))
            .Text<&P::Notes>(L("uwagi"), cfNullable)
            .Text<&P::CreatedBy>(L("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&P::CreatedAt>(L("data_utworzenia"), cfNoUpdate)
            .Text<&P::ModifiedBy>(L("zmienil"), cfNullable)
            .DateTime<&P::ModifiedAt>(L("data_modyfikacji"))
            .Integer<&P::Version>(L("wersja"), cfNoUpdate);
    });
}

// There is no update flag here because events are only inserted and deleted; AddEvent refuses one
// that already has an id.
const TRowMap<TFixedAssetBalanceEvent>& EventMap()
{
    using E = TFixedAssetBalanceEvent;
    return DeclaredRowMap<E>([](TRowMap<E>& m) {
        m.Key<&E::Id>(L("id"))
            .Integer<&E::AssetId>(L("id_srodek_trwaly"))
            .Day<&E::Date>(L("data"))
            .Custom(
                L("rodzaj"), [](TDbParam& p, const E& r) { BindIntegerValue(p, BalanceEventKindCode(r.Kind)); },
                [](const TDbField& f, E& r) { r.Kind = BalanceEventKindOfCode(f.AsInteger()); })
            .Amount<&E::Amount>(L("kwota"), 2)
            .Text<&E::Description>(L("opis"), cfNullable)
            .Text<&E::Document>(L("dokument"), cfNullable)
            .Text<&E::CreatedBy>(L("utworzyl"), cfNullable)
            .DateTime<&E::CreatedAt>(L("data_utworzenia"));
    });
}

const TRowMap<TFixedAssetUnits>& UnitsMap()
{
    using U = TFixedAssetUnits;
    return DeclaredRowMap<U>([](TRowMap<U>& m) {
        m.Key<&U::Id>(L("id"))
            .Integer<&U::AssetId>(L("id_srodek_trwaly"))
            .Integer<&U::Year>(L("rok"))
            .Integer<&U::Month>(L("miesiac"))
            .Amount<&U::Units>(L("jednostki"), 4);
    });
}

// Opens the query and reads it to its end, so parameters must be bound before the call. A result
// without rows gives an empty list.
template <class R>
QList<R> ReadAll(TDbQuery& q, const TRowMap<R>& map)
{
    QList<R> list;
    q.Open(); // the reader finds its columns in the open result
    const auto reader = map.Reader(q);
    for (; !q.Eof(); q.Next())
        list.append(reader.Read());
    return list;
}

QString RangeMessage() { return QStringLiteral("Podaj okres planu bilansowego (data od nie późniejsza niż data do)."); }

// Numbers months consecutively across year ends, so a loop can step by one: December 2024 is 24299
// and January 2025 is 24300. Dividing by 12 gives back the year, and the remainder plus one gives
// the month.
int MonthNo(const QDate& day) { return day.year() * 12 + day.month() - 1; }

} // namespace

// ---- a range --------------------------------------------------------------------------------

bool TFixedAssetBalanceRange::Contains(const QDate& day) const
{
    // An invalid QDate sorts before every real date, so an invalid DateFrom would pass the
    // comparison unless it is tested first. An invalid DateTo fails the last comparison by itself.
    // Both ends of the range are inclusive.
    return day.isValid() && DateFrom.isValid() && DateFrom <= day && day <= DateTo;
}

bool TFixedAssetBalanceRange::OverlapsMonth(const QDate& day) const
{
    if (!day.isValid() || !DateFrom.isValid())
        return false;
    // One shared day is enough. For a range from 15 March to 10 April, March matches because its
    // last day is not before 15 March, April matches because its first day is not after 10 April,
    // and May does not.
    const QDate first = MonthStart(day);
    const QDate last = first.addMonths(1).addDays(-1);
    return last >= DateFrom && first <= DateTo;
}

// ---- the store ------------------------------------------------------------------------------

TFixedAssetBalanceRepository::TFixedAssetBalanceRepository(TFixedAssetRepository* assets)
    : FAssets(assets), FConnection(assets ? &assets->Connection() : nullptr)
{
    // The initializer list already guards against null when it takes the connection, so
    // construction gets as far as this error instead of dereferencing the pointer. The asset
    // repository is used by later calls and has to outlive this object.
    if (!assets)
        throw EArgumentNilError(QStringLiteral("Plan amortyzacji bilansowej wymaga ewidencji środków trwałych."));
    FIsSqlServer = IsSqlServerConnection(*FConnection);
}

// One missing table is enough for false, so a partly migrated database counts as having no balance
// schema.
bool TFixedAssetBalanceRepository::SchemaExists()
{
    return FAssets->SchemaExists() && TableExists(*FConnection, kRangeTable) && TableExists(*FConnection, kPlanTable) &&
           TableExists(*FConnection, kEventTable) && TableExists(*FConnection, kUnitsTable);
}

// The asset repository does the creating. The cached answer is dropped so that the next call looks
// at the database again.
void TFixedAssetBalanceRepository::CreateSchema()
{
    FAssets->CreateSchema();
    FSchemaReady = false;
}

// Only a positive answer is remembered. While the tables are missing each call checks again, so a
// migration run in the meantime is noticed without a new repository object.
bool TFixedAssetBalanceRepository::SchemaReady()
{
    if (!FSchemaReady)
        FSchemaReady = SchemaExists();
    return FSchemaReady;
}

// Guard for writing methods: it throws where the read methods would quietly return empty lists. Id
// 0 is refused without a query.
void TFixedAssetBalanceRepository::RequireCompany(int companyId)
{
    TCompany company;
    if (companyId == 0 || !FAssets->Companies().FindById(companyId, company))
        throw EFixedAssetBalanceError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (!SchemaReady())
        throw EFixedAssetBalanceError(QStringLiteral("Baza nie ma tabel planu amortyzacji bilansowej - uruchom "
                                                     "aktualizację bazy (migracja środków trwałych v7)."));
}

// Loads the stored card rather than relying on the caller's copy, then checks its company and the
// schema through RequireCompany. Id 0 stands for a card not saved yet, which cannot own a plan,
// events or units.
TFixedAsset TFixedAssetBalanceRepository::RequireAsset(int assetId)
{
    TFixedAsset asset;
    if (assetId == 0 || !FAssets->FindById(assetId, asset))
        throw EFixedAssetBalanceError(QStringLiteral("Najpierw zapisz kartę środka trwałego."));
    RequireCompany(asset.CompanyId);
    return asset;
}

// ---- periods --------------------------------------------------------------------------------

TFixedAssetBalanceRanges TFixedAssetBalanceRepository::GetRanges(int companyId)
{
    // Without the tables the list is empty, so HasBalance and IsEnabledAt answer false instead of
    // failing.
    if (!SchemaReady())
        return {};
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_firma, data_od, data_do FROM srodek_trwaly_bilans_okres "
                                            "WHERE id_firma = :id ORDER BY data_od"));
    SetParamId(q, u"id", companyId);
    return ReadAll(q, RangeMap());
}

bool TFixedAssetBalanceRepository::HasBalance(int companyId) { return !GetRanges(companyId).isEmpty(); }

bool TFixedAssetBalanceRepository::IsEnabledAt(int companyId, const QDate& day)
{
    const TFixedAssetBalanceRanges ranges = GetRanges(companyId);
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return r.Contains(day); });
}

// Adds a range and joins it with those it overlaps or touches. Together with Disable this keeps a
// company's ranges disjoint, with at least one free day between neighbours.
void TFixedAssetBalanceRepository::Enable(int companyId, const QDate& dateFrom, const QDate& dateTo,
                                          const QString& user)
{
    RequireCompany(companyId);
    if (!dateFrom.isValid() || !dateTo.isValid() || dateFrom > dateTo)
        throw EFixedAssetBalanceError(RangeMessage());
    TFixedAssetBalanceRange merged{0, companyId, dateFrom, dateTo};
    TFixedAssetBalanceRanges kept;
    for (const TFixedAssetBalanceRange& r : GetRanges(companyId)) {
        // The one-day margin joins adjacent ranges too: a stored January to June and a new July to
        // December become one full year. Comparing with the requested dates rather than the
        // growing merged range is enough, because stored ranges do not touch each other.
        if (r.DateFrom <= dateTo.addDays(1) && r.DateTo >= dateFrom.addDays(-1)) {
            merged.DateFrom = std::min(merged.DateFrom, r.DateFrom);
            merged.DateTo = std::max(merged.DateTo, r.DateTo);
        } else {
            kept.append(r);
        }
    }
    kept.append(merged);
    WriteRanges(companyId, kept, user);
}

// Cuts the given days out of the stored ranges, leaving the parts outside them. Dates that no
// range covers are simply ignored.
void TFixedAssetBalanceRepository::Disable(int companyId, const QDate& dateFrom, const QDate& dateTo)
{
    RequireCompany(companyId);
    if (!dateFrom.isValid() || !dateTo.isValid() || dateFrom > dateTo)
        throw EFixedAssetBalanceError(RangeMessage());
    TFixedAssetBalanceRanges kept;
    for (const TFixedAssetBalanceRange& r : GetRanges(companyId)) {
        if (r.DateTo < dateFrom || r.DateFrom > dateTo) {
            kept.append(r);
            continue;
        }
        // Both remainders can apply to one range. Disabling April to June in a range covering all
        // of 2024 leaves 1 January to 31 March and 1 July to 31 December. If the cut covers the
        // range entirely, neither applies and it disappears.
        if (r.DateFrom < dateFrom)
            kept.append({0, companyId, r.DateFrom, dateFrom.addDays(-1)});
        if (dateTo < r.DateTo)
            kept.append({0, companyId, dateTo.addDays(1), r.DateTo});
    }
    WriteRanges(companyId, kept, QString());
}

// Replaces the company's whole set, so the caller must pass the ranges to keep as well as the
// changed ones; an empty list switches the balance plan off completely. Ids of earlier rows are
// not preserved.
void TFixedAssetBalanceRepository::WriteRanges(int companyId, const TFixedAssetBalanceRanges& ranges,
                                               const QString& user)
{
    const QDateTime now = Clock::Now();
    // Deleting and inserting belong in one transaction, or a failed insert would leave the company
    // without its ranges.
    RunInTransaction(*FConnection, [&] {
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM srodek_trwaly_bilans_okres WHERE id_firma = :id"));
        SetParamId(del, u"id", companyId);
        del.ExecSQL();
        TDbQuery insert(*FConnection, RangeMap().InsertSql(kRangeTable, FConnection->Dialect(), false));
        for (const TFixedAssetBalanceRange& r : ranges) {
            RangeMap().Bind(insert, r);
            SetParamText(insert, u"utworzyl", user);
            SetParamDate(insert, u"data_utworzenia", now);
            insert.ExecSQL();
        }
    });
}

// ---- plans, events, units -------------------------------------------------------------------

QList<TFixedAssetBalancePlan> TFixedAssetBalanceRepository::QueryPlans(const QString& condition, int id)
{
    if (!SchemaReady())
        return {};
    // The condition is pasted into the SQL as text, so it must be a fixed fragment using alias b
    // or s and the parameter :id. The join to the card lets the same query filter by one asset or
    // by a whole company.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + PlanMap().ColumnList(QStringLiteral("b")) +
                                 QStringLiteral(" FROM srodek_trwaly_bilansowy b JOIN srodek_trwaly s ON s.id = "
                                                "b.id_srodek_trwaly WHERE ") +
                                 condition);
    SetParamId(q, u"id", id);
    return ReadAll(q, PlanMap());
}

// Rows come in date order, with the id settling the order of events on the same day. The condition
// follows the same rules as in QueryPlans, with alias o.
TFixedAssetBalanceEvents TFixedAssetBalanceRepository::QueryEvents(const QString& condition, int id)
{
    if (!SchemaReady())
        return {};
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + EventMap().ColumnList(QStringLiteral("o")) +
                                 QStringLiteral(" FROM srodek_trwaly_odpis_aktualizujacy o JOIN srodek_trwaly s ON "
                                                "s.id = o.id_srodek_trwaly WHERE ") +
                                 condition + QStringLiteral(" ORDER BY o.data, o.id"));
    SetParamId(q, u"id", id);
    return ReadAll(q, EventMap());
}

// Rows come in calendar order; the condition uses alias j or s and the parameter :id.
TFixedAssetUnitsList TFixedAssetBalanceRepository::QueryUnits(const QString& condition, int id)
{
    if (!SchemaReady())
        return {};
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + UnitsMap().ColumnList(QStringLiteral("j")) +
                                 QStringLiteral(" FROM srodek_trwaly_bilans_jednostki j JOIN srodek_trwaly s ON "
                                                "s.id = j.id_srodek_trwaly WHERE ") +
                                 condition + QStringLiteral(" ORDER BY j.rok, j.miesiac"));
    SetParamId(q, u"id", id);
    return ReadAll(q, UnitsMap());
}

// A card without a stored row gets a default plan, which SavePlan recognises by its id of 0.
TFixedAssetBalancePlan TFixedAssetBalanceRepository::GetPlan(int assetId)
{
    const QList<TFixedAssetBalancePlan> plans = QueryPlans(QStringLiteral("b.id_srodek_trwaly = :id"), assetId);
    return plans.isEmpty() ? NewBalancePlan(assetId) : plans.first();
}

TFixedAssetBalanceEvents TFixedAssetBalanceRepository::GetEvents(int assetId)
{
    return QueryEvents(QStringLiteral("o.id_srodek_trwaly = :id"), assetId);
}

TFixedAssetUnitsList TFixedAssetBalanceRepository::GetUnits(int assetId)
{
    return QueryUnits(QStringLiteral("j.id_srodek_trwaly = :id"), assetId);
}

// Throws at the first month whose net value is negative and reports the shortfall as a positive
// amount: a net value of -150.00 is shown as 150.00 missing.
void TFixedAssetBalanceRepository::CheckImpairmentsFit(const TBalancePlanResult& result)
{
    for (const TBalanceEntry& e : result.Entries)
        if (e.NetValue.Sign() < 0)
            throw EFixedAssetBalanceError(
                Format("Odpisy aktualizujące przekraczają wartość bilansową netto środka w %s (brakuje %s).",
                       FormatMonthYearPl(e.MonthDate()), MoneyText(-e.NetValue)));
    // Checks the opening position separately, since a result without entries would pass the loop.
    // A base of 10000 with 9000 accumulated and 1500 of opening impairment gives -500 and is
    // refused.
    if ((result.InitialBase - result.OpeningAccumulated - result.OpeningImpairment).Sign() < 0)
        throw EFixedAssetBalanceError(QStringLiteral("Odpisy aktualizujące przekraczają wartość bilansową netto środka."));
}

// Works on a normalized copy and assigns it back only after the transaction, so a failed save
// leaves the caller's plan as it was. On success the caller receives the new id and version needed
// for the next save.
void TFixedAssetBalanceRepository::SavePlan(TFixedAssetBalancePlan& plan, const QString& user)
{
    const TFixedAsset card = RequireAsset(plan.AssetId);
    TFixedAssetBalancePlan p = NormalizedBalancePlan(plan);
    if (const QString message = ValidateBalancePlan(p, card); !message.isEmpty())
        throw EFixedAssetBalanceError(message);
    const QString moved = QStringLiteral("Plan bilansowy karty zmienił w międzyczasie inny użytkownik - otwórz kartę "
                                         "ponownie.");
    const QDateTime now = Clock::Now();
    RunInTransaction(*FConnection, [&] {
        // The plan is read again inside the transaction to detect three conflicts: the caller's
        // plan was deleted or replaced, a plan appeared where the caller knew of none, or the
        // version has moved on.
        const TFixedAssetBalancePlan stored = GetPlan(p.AssetId);
        if (p.Id != 0 && p.Id != stored.Id)
            throw EFixedAssetBalanceError(
                QStringLiteral("Plan bilansowy karty został w międzyczasie usunięty - otwórz kartę ponownie."));
        if (stored.Id != 0 && p.Id == 0)
            throw EFixedAssetBalanceError(QStringLiteral("Kartę zmienił w międzyczasie inny użytkownik (plan "
                                                         "bilansowy) - otwórz ją ponownie."));
        if (stored.Id != 0 && stored.Version != p.Version)
            throw EFixedAssetBalanceError(moved);
        // Calculates with the new plan but the stored changes, events and units, so lowering the
        // initial value below existing impairments is refused before anything is written.
        CheckImpairmentsFit(CalculateWith(card, p, FAssets->GetChanges(card.Id), GetEvents(card.Id), GetUnits(card.Id)));
        p.ModifiedBy = user;
        p.ModifiedAt = now;
        if (stored.Id != 0) {
            p.Id = stored.Id;
            // These columns are excluded from the update; they are copied so that the record
            // handed back to the caller matches the row.
            p.CreatedBy = stored.CreatedBy;
            p.CreatedAt = stored.CreatedAt;
            TDbQuery q(*FConnection, QStringLiteral("UPDATE srodek_trwaly_bilansowy SET ") + PlanMap().SetList() +
                                         QStringLiteral(", wersja = wersja + 1 WHERE id = :id AND wersja = "
                                                        ":wersja_odczytana"));
            PlanMap().Bind(q, p);
            // The version is tested again in the WHERE clause. If another user saves between the
            // read above and this update, no row matches, and the zero count raises the conflict
            // error instead of overwriting their work.
            SetParamInteger(q, u"wersja_odczytana", stored.Version);
            if (q.ExecSQL() == 0)
                throw EFixedAssetBalanceError(moved);
            // Repeats in memory the increment done by the SQL: a plan read at version 4 is now 5.
            p.Version = stored.Version + 1;
        } else {
            p.CreatedBy = user;
            p.CreatedAt = now;
            p.ModifiedBy.clear();
            p.ModifiedAt = QDateTime();
            p.Version = 1;
            p.Id = int(PlanMap().Insert(*FConnection, kPlanTable, p));
        }
    });
    plan = p;
}

// Inserts only; a correction means deleting the event and adding it again. The caller's event gets
// its id and creation data only when the transaction succeeds.
void TFixedAssetBalanceRepository::AddEvent(TFixedAssetBalanceEvent& event, const QString& user)
{
    const TFixedAsset card = RequireAsset(event.AssetId);
    if (event.Id != 0)
        throw EFixedAssetBalanceError(
            QStringLiteral("Zapisanego odpisu aktualizującego nie poprawia się - usuń go i dodaj ponownie."));
    TFixedAssetBalanceEvent row = event;
    RunInTransaction(*FConnection, [&] {
        TFixedAssetBalanceEvents events = GetEvents(card.Id);
        if (const QString message = ValidateBalanceEvent(row, card, events); !message.isEmpty())
            throw EFixedAssetBalanceError(message);
        row.Description = row.Description.trimmed();
        row.Document = row.Document.trimmed();
        row.CreatedBy = user;
        row.CreatedAt = Clock::Now();
        // The new event joins the list before the calculation, so an impairment larger than the
        // remaining net value is refused before the insert.
        events.append(row);
        CheckImpairmentsFit(CalculateWith(card, GetPlan(card.Id), FAssets->GetChanges(card.Id), events, GetUnits(card.Id)));
        row.Id = int(EventMap().Insert(*FConnection, kEventTable, row));
    });
    event = row;
}

// An unknown id is ignored without an error, so deleting the same event twice does no harm.
void TFixedAssetBalanceRepository::DeleteEvent(int id)
{
    const TFixedAssetBalanceEvents found = QueryEvents(QStringLiteral("o.id = :id"), id);
    if (found.isEmpty())
        return;
    const TFixedAsset card = RequireAsset(found.first().AssetId);
    RunInTransaction(*FConnection, [&] {
        TFixedAssetBalanceEvents remaining;
        for (const TFixedAssetBalanceEvent& e : GetEvents(card.Id))
            if (e.Id != id)
                remaining.append(e);
        // Tests the remaining events at the date of each reversal. With an impairment of 500 in
        // March and a reversal of 300 in June, deleting the first would leave -300 in June, so the
        // reversal has to be deleted before it.
        for (const TFixedAssetBalanceEvent& e : remaining)
            if (e.Kind == bekReversal && ImpairmentBalanceAt(remaining, e.Date).Sign() < 0)
                throw EFixedAssetBalanceError(QStringLiteral("Nie można usunąć odpisu aktualizującego - jest "
                                                             "rozwiązany. Najpierw usuń rozwiązanie."));
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM srodek_trwaly_odpis_aktualizujacy WHERE id = :id"));
        SetParamId(q, u"id", id);
        q.ExecSQL();
    });
}

// Sets the units of one month, replacing any earlier figure; zero removes the row, so a month
// without units has none stored. RequireAsset is called only for its checks.
void TFixedAssetBalanceRepository::SetUnits(int assetId, int year, int month, Money units)
{
    RequireAsset(assetId);
    if (month < 1 || month > 12 || year < 1950 || year > 2099)
        throw EFixedAssetBalanceError(QStringLiteral("Podaj poprawny miesiąc jednostek."));
    if (units.Sign() < 0 || units > kMaxUnits)
        throw EFixedAssetBalanceError(QStringLiteral("Liczba jednostek nie może być ujemna."));
    // One transaction keeps the earlier figure if the insert fails after the delete.
    RunInTransaction(*FConnection, [&] {
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM srodek_trwaly_bilans_jednostki WHERE id_srodek_trwaly "
                                                  "= :id AND rok = :rok AND miesiac = :miesiac"));
        SetParamId(del, u"id", assetId);
        SetParamInteger(del, u"rok", year);
        SetParamInteger(del, u"miesiac", month);
        del.ExecSQL();
        if (units.Sign() > 0)
            UnitsMap().Insert(*FConnection, kUnitsTable, TFixedAssetUnits{0, assetId, year, month, units}, false);
    });
}

// ---- calculations ---------------------------------------------------------------------------

TBalancePlanResult TFixedAssetBalanceRepository::Calculate(const TFixedAsset& asset)
{
    // An unsaved card has no rows to look up, so it is calculated with the default plan and empty
    // lists, which allows a preview before the first save.
    if (asset.Id == 0)
        return CalculateWith(asset, NewBalancePlan(0), {}, {}, {});
    return CalculateWith(asset, GetPlan(asset.Id), FAssets->GetChanges(asset.Id), GetEvents(asset.Id),
                         GetUnits(asset.Id));
}

// Takes the plan, events and units as arguments so that SavePlan and AddEvent can try out data not
// stored yet. The transition date and suspensions still come from the database, by the card's
// company.
TBalancePlanResult TFixedAssetBalanceRepository::CalculateWith(const TFixedAsset& asset,
                                                               const TFixedAssetBalancePlan& plan,
                                                               const TFixedAssetChanges& changes,
                                                               const TFixedAssetBalanceEvents& events,
                                                               const TFixedAssetUnitsList& units)
{
    const TDepreciationPlan tax = CalculateDepreciationPlan(asset, changes, FAssets->TransitionDate(asset.CompanyId),
                                                            FAssets->GetSuspensions(asset.CompanyId));
    return CalculateBalancePlan(asset, changes, plan, events, units, tax);
}

// Runs no queries of its own; everything comes in as arguments, so PeriodValues can call it for
// each card after loading the company's data once.
TFixedAssetPeriodValues TFixedAssetBalanceRepository::CardValues(
    const TFixedAsset& card, const TFixedAssetChanges& changes, const TFixedAssetBalancePlan& plan,
    const TFixedAssetBalanceEvents& events, const TFixedAssetUnitsList& units, const TDepreciationPlan& taxPlan,
    const TFixedAssetBalanceRanges& ranges, const QDate& from, const QDate& to)
{
    TFixedAssetPeriodValues v;
    v.Asset = card;
    v.BalancePlan = plan;
    const TBalancePlanResult result = CalculateBalancePlan(card, changes, plan, events, units, taxPlan);
    // Counts whole months, whatever the days: 15 January to 10 February takes the full amounts of
    // January and February.
    for (int m = MonthNo(from); m <= MonthNo(to); ++m) {
        const int year = m / 12;
        const int month = m % 12 + 1;
        ++v.Months;
        // A month outside the plan has index -1 and adds zero, yet it still counts in Months. The
        // balance lookup below works the same way.
        const int t = taxPlan.IndexOf(year, month);
        const Money taxAmount = t < 0 ? Money() : taxPlan.Entries[t].Amount;
        const Money taxNonDeductible = t < 0 ? Money() : taxPlan.Entries[t].NonDeductible;
        const int b = BalanceIndexOf(result, year, month);
        const TBalanceEntry entry = b < 0 ? TBalanceEntry() : result.Entries[b];
        v.TaxAmount += taxAmount;
        v.TaxNonDeductible += taxNonDeductible;
        v.BalanceAmount += entry.Amount;
        v.Impairment += entry.Impairment;
        v.Reversal += entry.Reversal;
        const QDate day(year, month, 1);
        // Chooses what goes to the books for this month. With tax depreciation of 100, 20 of it
        // non-deductible, and balance depreciation of 70, a covered month adds 70 to BookAmount
        // and 70 - (100 - 20) = -10 to the difference. An uncovered month adds 100 and 20 from the
        // tax side and no difference.
        if (std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return r.OverlapsMonth(day); })) {
            ++v.BalanceMonths;
            v.BookAmount += entry.Amount;
            v.BookImpairment += entry.Impairment;
            v.BookReversal += entry.Reversal;
            v.BookTaxDifference += entry.Amount - (taxAmount - taxNonDeductible);
        } else {
            v.BookAmount += taxAmount;
            v.BookNonDeductible += taxNonDeductible;
        }
    }
    // Here exact dates decide, unlike the whole months above: a change dated before from is left
    // out even when it falls in the same month.
    for (const TFixedAssetChange& c : changes)
        if ((c.Kind == fckImprovement || c.Kind == fckValueCorrection) && c.Date >= from && c.Date <= to)
            v.TaxValueChange += c.Amount;
    v.BalanceValueChange = v.TaxValueChange;
    // Improvements are taken up to the end date, not just those within the period, because the
    // bases and accumulated values below describe the state at the end.
    const Money improvements = ImprovementsUntil(changes, to);
    v.TaxBase = card.BusinessValue() + improvements;
    v.TaxAccumulated = taxPlan.AccumulatedAt(to.year(), to.month());
    v.TaxOpeningAccumulated = card.OpeningAccumulated;
    v.BalanceBase = BalanceInitialBase(plan, card) + improvements;
    v.BalanceAccumulated = BalanceAccumulatedAt(result, to);
    v.ImpairmentTotal = BalanceImpairmentAt(result, to);
    // A base of 10000 with 4000 accumulated and 500 of impairment leaves 5500.
    v.BalanceNetValue = v.BalanceBase - v.BalanceAccumulated - v.ImpairmentTotal;
    // Disposal counts on both boundary days. The tax side takes the value the tax plan worked out
    // for the disposal, while the balance side uses the net value calculated above for the end
    // date.
    if (card.DisposalDate.isValid() && card.DisposalDate >= from && card.DisposalDate <= to) {
        v.Disposed = true;
        v.TaxNetAtDisposal = taxPlan.DisposalNetValue;
        v.BalanceNetAtDisposal = v.BalanceNetValue;
    }
    return v;
}

// Loads plans, events, units and changes by company and groups them in memory, which avoids
// several queries for each card. Without the balance tables the ranges are empty, so the book
// figures equal the tax ones.
TFixedAssetPeriodValuesList TFixedAssetBalanceRepository::PeriodValues(int companyId, const QDate& from,
                                                                       const QDate& to)
{
    if (!from.isValid() || !to.isValid() || from > to)
        throw EFixedAssetBalanceError(QStringLiteral("Podaj okres (data od nie późniejsza niż data do)."));
    const TFixedAssetBalanceRanges ranges = GetRanges(companyId);
    const QDate transition = FAssets->TransitionDate(companyId);
    const TBusinessSuspensions suspensions = FAssets->GetSuspensions(companyId);
    // Everything of the company once, grouped by card.
    QHash<int, TFixedAssetBalancePlan> plans;
    for (const TFixedAssetBalancePlan& p : QueryPlans(QStringLiteral("s.id_firma = :id"), companyId))
        plans.insert(p.AssetId, p);
    QHash<int, TFixedAssetBalanceEvents> events;
    // Appending keeps the query's order, so each card's events stay sorted by date.
    for (const TFixedAssetBalanceEvent& e : QueryEvents(QStringLiteral("s.id_firma = :id"), companyId))
        events[e.AssetId].append(e);
    QHash<int, TFixedAssetUnitsList> units;
    for (const TFixedAssetUnits& u : QueryUnits(QStringLiteral("s.id_firma = :id"), companyId))
        units[u.AssetId].append(u);
    QHash<int, TFixedAssetChanges> changes;
    for (const TFixedAssetChange& c : FAssets->GetCompanyChanges(companyId))
        changes[c.AssetId].append(c);
    TFixedAssetPeriodValuesList list;
    for (const TFixedAsset& card : FAssets->GetAssets(companyId)) {
        // Drops cards entered after the period or disposed of before it. A missing date excludes
        // nothing, and a card disposed of on the first day stays.
        if ((card.EntryDate.isValid() && card.EntryDate > to) || (card.DisposalDate.isValid() && card.DisposalDate < from))
            continue;
        const TFixedAssetChanges own = changes.value(card.Id);
        const TDepreciationPlan tax = CalculateDepreciationPlan(card, own, transition, suspensions);
        // Cards without a stored plan get the default one, just as in GetPlan, and those without
        // events or units get empty lists.
        list.append(CardValues(card, own, plans.value(card.Id, NewBalancePlan(card.Id)), events.value(card.Id),
                               units.value(card.Id), tax, ranges, from, to));
    }
    return list;
}

// Compares the balance and tax net values of each card on one day, using a one-day period; the
// accumulated tax depreciation is that of the day's month.
TFixedAssetTemporaryDifferences TFixedAssetBalanceRepository::TemporaryDifferences(int companyId, const QDate& day)
{
    TFixedAssetTemporaryDifferences list;
    for (const TFixedAssetPeriodValues& v : PeriodValues(companyId, day, day)) {
        const TFixedAsset& card = v.Asset;
        // PeriodValues still returns a card disposed of on this very day, so IsDisposedAt has the
        // final say on whether it counts.
        if ((card.EntryDate.isValid() && card.EntryDate > day) || card.IsDisposedAt(day))
            continue;
        TFixedAssetTemporaryDifference d;
        d.AssetId = card.Id;
        d.Kind = card.Kind;
        d.InventoryNumber = card.InventoryNumber;
        d.Name = card.Name;
        d.BalanceNetValue = v.BalanceNetValue;
        d.TaxNetValue = v.TaxBase - v.TaxAccumulated;
        // The share of the tax base above the cost limit is non-deductible, and the same share
        // applies to the net value. With a base of 200000, a limit of 150000 and a net value of
        // 120000, it is 120000 * 50000 / 200000 = 30000. A limit of zero means none, and these
        // conditions also keep the divisor positive.
        if (card.CostLimit.Sign() > 0 && card.CostLimit < v.TaxBase && d.TaxNetValue.Sign() > 0)
            d.TaxNonDeductibleNet = MulDivToGrosz(d.TaxNetValue, v.TaxBase - card.CostLimit, v.TaxBase,
                                                  TRoundingMode::HalfEven);
        // Adding the non-deductible part compares the balance value with only the deductible tax
        // value. Continuing the example, a balance value of 100000 gives 100000 + 30000 - 120000 =
        // 10000; a negative result means the balance value is the lower one.
        d.Difference = d.BalanceNetValue + d.TaxNonDeductibleNet - d.TaxNetValue;
        list.append(d);
    }
    return list;
}

} // namespace vendaro
