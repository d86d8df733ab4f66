/*
 * Reads and writes a company's opening data through row maps, one per table, that tie record
 * fields to columns. A save checks the company, lets the record validate itself, compares it with
 * what is stored, stamps user and time on a copy, writes that and reads it back into the caller's
 * record. The transition day links the three kinds of data: turnovers and the KPiR state are
 * validated against it, and moving it validates both again. Reads treat missing tables as no data,
 * while saving a KPiR state refuses to go on without them.
 */
#include "tax/opening/OpeningBalanceRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/opening/OpeningBalanceSchema.h"

namespace vendaro {

namespace {

// Some queries below spell these table names out in their SQL text, and the schema statements do
// too, so a renamed table has to change in all those places.
const QString kBalanceTable = QStringLiteral("stan_poczatkowy");
const QString kTurnoverTable = QStringLiteral("obrot_roczny");
const QString kLedgerTable = QStringLiteral("stan_poczatkowy_ksiega");
const QString kRateTable = QStringLiteral("stan_poczatkowy_ksiega_stawka");
const QString kCreatedAt = QStringLiteral("data_utworzenia");

// The creation time is written once and never read into the records.
template <class R>
void AddAudit(TRowMap<R>& map)
{
    // The limit of 50 matches the width of the column in the schema; a blank login is stored as
    // NULL.
    map.template Text<&R::ModifiedBy>(QStringLiteral("zmienil"), cfNullable | cfBlankAsNull | cfTrimmed, 50);
    // No record field stands behind this column: InsertRow binds it by hand, and cfNoUpdate keeps
    // later updates from touching it.
    map.Outer(kCreatedAt, cfNoUpdate);
    map.template DateTime<&R::ModifiedAt>(QStringLiteral("data_modyfikacji"));
}

const TRowMap<TOpeningBalance>& Balances()
{
    // Built on the first call and shared afterwards; the language makes the initialization of a
    // local static run once even with several threads.
    static const TRowMap<TOpeningBalance> map = [] {
        TRowMap<TOpeningBalance> m;
        m.Key<&TOpeningBalance::Id>(QStringLiteral("id"))
            .Integer<&TOpeningBalance::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Day<&TOpeningBalance::TransitionDate>(QStringLiteral("data_przejscia"))
            .Amount<&TOpeningBalance::VatCarryForward>(QStringLiteral("nadwyzka_vat"), 2);
        AddAudit(m);
        return m;
    }();
    return map;
}

// An absent figure is written as NULL, not as 0.00, because a tax return that showed no revenue is
// a different fact from a return nobody entered.
void BindTaxReturnRevenue(TDbParam& param, const TAnnualTurnover& t)
{
    if (t.HasTaxReturnRevenue)
        BindAmountValue(param, t.TaxReturnRevenue, 2);
    else
        param.SetNull(ftBCD);
}

void ReadTaxReturnRevenue(const TDbField& field, TAnnualTurnover& t)
{
    // The flag comes from the column alone: a stored 0.00 gives true with amount 0, NULL gives
    // false, and readers must then ignore the amount.
    t.HasTaxReturnRevenue = !field.IsNull();
    t.TaxReturnRevenue = ReadAmountValue(field);
}

const TRowMap<TAnnualTurnover>& Turnovers()
{
    static const TRowMap<TAnnualTurnover> map = [] {
        TRowMap<TAnnualTurnover> m;
        // The company column is excluded from updates, so changing a record's CompanyId cannot
        // move an existing row to another company.
        m.Key<&TAnnualTurnover::Id>(QStringLiteral("id"))
            .Integer<&TAnnualTurnover::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&TAnnualTurnover::Year>(QStringLiteral("rok"))
            .Amount<&TAnnualTurnover::SalesGross>(QStringLiteral("sprzedaz_brutto"), 2)
            .Amount<&TAnnualTurnover::Revenue>(QStringLiteral("przychod"), 2)
            .Custom(QStringLiteral("przychod_zeznanie"), &BindTaxReturnRevenue, &ReadTaxReturnRevenue);
        AddAudit(m);
        return m;
    }();
    return map;
}

const TRowMap<TLedgerOpening>& LedgerOpenings()
{
    static const TRowMap<TLedgerOpening> map = [] {
        TRowMap<TLedgerOpening> m;
        m.Key<&TLedgerOpening::Id>(QStringLiteral("id"))
            .Integer<&TLedgerOpening::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&TLedgerOpening::Year>(QStringLiteral("rok"))
            .Amount<&TLedgerOpening::SalesRevenue>(QStringLiteral("sprzedaz"), 2)
            .Amount<&TLedgerOpening::OtherRevenue>(QStringLiteral("pozostale_przychody"), 2)
            .Amount<&TLedgerOpening::GoodsPurchase>(QStringLiteral("zakup_towarow"), 2)
            .Amount<&TLedgerOpening::IncidentalCosts>(QStringLiteral("koszty_uboczne"), 2)
            .Amount<&TLedgerOpening::Salaries>(QStringLiteral("wynagrodzenia"), 2)
            .Amount<&TLedgerOpening::OtherCosts>(QStringLiteral("pozostale_wydatki"), 2)
            .Amount<&TLedgerOpening::ResearchAmount>(QStringLiteral("br_kwota"), 2);
        AddAudit(m);
        return m;
    }();
    return map;
}

const TRowMap<TLedgerOpeningRate>& Rates()
{
    static const TRowMap<TLedgerOpeningRate> map = [] {
        TRowMap<TLedgerOpeningRate> m;
        // The parent id has no field in the rate record; SaveLedgerOpening binds it for each
        // inserted row.
        m.Outer(QStringLiteral("id_stan_poczatkowy_ksiega"))
            .Amount<&TLedgerOpeningRate::Rate>(QStringLiteral("stawka"), 2)
            .Amount<&TLedgerOpeningRate::Amount>(QStringLiteral("kwota"), 2);
        return m;
    }();
    return map;
}

QString MoneyText(Money value) { return FormatAmountPl(value) + QStringLiteral(" zł"); }
QString DayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

template <class R>
bool ReadOne(TDbConnection& connection, const TRowMap<R>& map, const QString& table, const QString& where,
             const QString& param, int value, R& record)
{
    // Clearing the record first means a false result leaves an empty record, not the caller's old
    // values.
    record = R();
    // Table and condition go into the SQL text as they are, so callers pass fixed strings and hand
    // the variable part over as the bound parameter. One row is read, which is enough because the
    // callers filter on a primary key or on a column with a unique constraint.
    TDbQuery query(connection, QStringLiteral("SELECT ") + map.ColumnList() + QStringLiteral(" FROM ") + table
                                   + QStringLiteral(" WHERE ") + where);
    query.ParamByName(param).SetAsInteger(value);
    query.Open();
    if (query.Eof())
        return false;
    map.Read(query, record);
    return true;
}

// Inserts the record with the given moment as its creation time; the new id.
template <class R>
int InsertRow(TDbConnection& connection, const TRowMap<R>& map, const QString& table, const R& record)
{
    TDbQuery query(connection, map.InsertSql(table, connection.Dialect(), true));
    map.Bind(query, record);
    // A new row starts with equal creation and modification times, both taken from the stamp the
    // save has just set.
    BindDateTimeValue(query.ParamByName(kCreatedAt), record.ModifiedAt);
    return int(ExecInsertReturningId(query));
}

template <class R>
void UpdateRow(TDbConnection& connection, const TRowMap<R>& map, const QString& table, const R& record)
{
    // No row touched means the record was deleted after it was read; without the exception the
    // save would look successful and store nothing.
    if (map.Update(connection, table, record) == 0)
        throw EOpeningBalanceError(
            Format("Dane o identyfikatorze %d nie istnieją - mogły zostać usunięte.", record.Id));
}

// The stored row must be the one the caller read, as the caller read it.
template <class R>
void CheckNotChangedElsewhere(const R& mine, bool found, const R& stored, const QString& message)
{
    // Id 0 marks a record that was not read from the store, so it has no earlier moment to
    // compare.
    if (mine.Id == 0)
        return;
    // The modification time serves as the row's version. A window that read the row stamped 10:00
    // is refused once another save has stamped it 10:05. The id comparison catches a row that was
    // deleted and entered again under a new id.
    if (!found || stored.Id != mine.Id || stored.ModifiedAt != mine.ModifiedAt)
        throw EOpeningBalanceError(message);
}

} // namespace

TOpeningBalanceRepository::TOpeningBalanceRepository(TDbConnection* connection) : FConnection(connection)
{
    // This test has to come first, since the next step dereferences the pointer.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Dane początkowe wymagają połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EOpeningBalanceError(
            Format("Dane początkowe są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider));
    // Two kinds of database pass the check above, so whatever is not SQL Server here is SQLite.
    FDialect = provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0 ? obdSqlServer : obdSQLite;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

TOpeningBalanceRepository::~TOpeningBalanceRepository() = default;

bool TOpeningBalanceRepository::IsSupportedProvider(const QString& provider)
{
    return IsOpeningBalanceProvider(provider);
}

// Covers the company tables and those of the first schema step; the KPiR tables have their own
// test.
bool TOpeningBalanceRepository::SchemaExists() { return FCompanies->SchemaExists() && TablesExist(); }

void TOpeningBalanceRepository::CreateSchema()
{
    try {
        // The company tables come first because the opening tables have foreign keys to them. A
        // company error is rethrown as this module's own type, so callers of the opening data have
        // one exception type to handle for both parts.
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EOpeningBalanceError(e.Message());
    }
    EnsureOpeningBalanceTables(*FConnection);
}

bool TOpeningBalanceRepository::TablesExist()
{
    // A positive answer alone is remembered. While the tables are missing each call asks the
    // database again, so a repository created before CreateSchema sees the new tables without
    // being rebuilt.
    if (!FTablesExist)
        FTablesExist = TableExists(*FConnection, kBalanceTable) && TableExists(*FConnection, kTurnoverTable);
    return FTablesExist;
}

bool TOpeningBalanceRepository::LedgerTablesExist()
{
    // Kept apart from TablesExist because these tables arrive with the second schema step: a
    // database still at the first step can go on reading opening data and turnovers.
    if (!FLedgerTablesExist)
        FLedgerTablesExist = TableExists(*FConnection, kLedgerTable) && TableExists(*FConnection, kRateTable);
    return FLedgerTablesExist;
}

TCompany TOpeningBalanceRepository::CheckCompany(int companyId)
{
    TCompany company;
    // Id 0 means no company was chosen and is refused without a query. The returned company also
    // gives the callers the short name for their log lines.
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw EOpeningBalanceError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (company.Kind == ckRevenueRecords)
        throw EOpeningBalanceError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - dane "
                                          "początkowe rozliczeń jej nie dotyczą.",
                                          company.ShortName));
    return company;
}

// ---- opening data -------------------------------------------------------------------------------

bool TOpeningBalanceRepository::Find(int companyId, TOpeningBalance& balance)
{
    balance = TOpeningBalance();
    if (!TablesExist())
        return false;
    return ReadOne(*FConnection, Balances(), kBalanceTable, QStringLiteral("id_firma = :id_firma"),
                   QStringLiteral("id_firma"), companyId, balance);
}

void TOpeningBalanceRepository::Save(TOpeningBalance& balance, const QString& login)
{
    const TCompany company = CheckCompany(balance.CompanyId);
    if (const QString error = balance.Validate(); !error.isEmpty())
        throw EOpeningBalanceError(error);

    TOpeningBalance stored;
    // The lookup goes by company, not by the record's id, because a company has at most one row;
    // the result also decides between update and insert below.
    const bool found = Find(balance.CompanyId, stored);
    CheckNotChangedElsewhere(balance, found, stored,
                             QStringLiteral("Dane początkowe firmy zmieniono na innym stanowisku - otwórz okno ponownie."));

    // Changes go into a copy, so the caller's record stays as it was when a later check or the
    // write throws.
    TOpeningBalance next = balance;
    // A new transition day can make turnovers entered earlier invalid, so each stored one is
    // validated against the record about to be saved. The first error stops the save before
    // anything is written, with advice on how to resolve it added to the message.
    for (const TAnnualTurnover& turnover : GetTurnovers(balance.CompanyId))
        if (const QString error = turnover.Validate(next); !error.isEmpty())
            throw EOpeningBalanceError(error + QStringLiteral(" Usuń obroty tego roku albo zmień dzień przejścia."));
    TLedgerOpening ledger;
    // The same holds for the KPiR state, of which a company has at most one.
    if (FindLedgerOpening(balance.CompanyId, ledger))
        if (const QString error = ledger.Validate(next); !error.isEmpty())
            throw EOpeningBalanceError(error + QStringLiteral(" Usuń stan KPiR albo zmień dzień przejścia."));

    const QString who = login.trimmed();
    next.ModifiedBy = who;
    next.ModifiedAt = Clock::Now();
    if (found) {
        // The id comes from the stored row, since the caller's record may still carry 0.
        next.Id = stored.Id;
        UpdateRow(*FConnection, Balances(), kBalanceTable, next);
        // The log entry is written when the day or the surplus differs. A save that changes
        // neither still gives the row a new modification time, so copies read earlier elsewhere
        // become outdated.
        if (stored.TransitionDate != next.TransitionDate || stored.VatCarryForward != next.VatCarryForward)
            LogWarningFmt(QStringLiteral("Dane początkowe firmy %s zmienione przez %s: dzień przejścia %s -> %s, "
                                         "nadwyżka VAT %s -> %s"),
                          company.ShortName, who, DayText(stored.TransitionDate), DayText(next.TransitionDate),
                          MoneyText(stored.VatCarryForward), MoneyText(next.VatCarryForward));
    } else {
        next.Id = InsertRow(*FConnection, Balances(), kBalanceTable, next);
        LogInfoFmt(QStringLiteral("Dane początkowe firmy %s: przejście %s, nadwyżka VAT %s (%s)."), company.ShortName,
                   DayText(next.TransitionDate), MoneyText(next.VatCarryForward), who);
    }
    // Reading back gives the caller the modification time as the database returns it. The next
    // save compares exactly that value, so a time taken straight from the clock could differ if
    // the column keeps less precision.
    if (!Find(next.CompanyId, balance))
        balance = next;
}

// ---- turnovers ----------------------------------------------------------------------------------

TAnnualTurnoverArray TOpeningBalanceRepository::GetTurnovers(int companyId)
{
    TAnnualTurnoverArray result;
    // With no tables the list is empty, and Save then has no turnovers to validate.
    if (!TablesExist())
        return result;
    TDbQuery query(*FConnection, QStringLiteral("SELECT ") + Turnovers().ColumnList()
                                     + QStringLiteral(" FROM obrot_roczny WHERE id_firma = :id_firma ORDER BY rok DESC"));
    query.ParamByName(QStringLiteral("id_firma")).SetAsInteger(companyId);
    query.Open();
    const auto reader = Turnovers().Reader(query);
    for (; !query.Eof(); query.Next())
        result << reader.Read();
    return result;
}

bool TOpeningBalanceRepository::FindTurnover(int companyId, int year, TAnnualTurnover& turnover)
{
    turnover = TAnnualTurnover();
    if (!TablesExist())
        return false;
    // At most one row can match, because company and year are unique together. ReadOne binds a
    // single parameter, so this query with two is written out here.
    TDbQuery query(*FConnection, QStringLiteral("SELECT ") + Turnovers().ColumnList()
                                     + QStringLiteral(" FROM obrot_roczny WHERE id_firma = :id_firma AND rok = :rok"));
    query.ParamByName(QStringLiteral("id_firma")).SetAsInteger(companyId);
    query.ParamByName(QStringLiteral("rok")).SetAsInteger(year);
    query.Open();
    if (query.Eof())
        return false;
    Turnovers().Read(query, turnover);
    return true;
}

bool TOpeningBalanceRepository::FindTurnoverById(int id, TAnnualTurnover& turnover)
{
    turnover = TAnnualTurnover();
    if (!TablesExist())
        return false;
    return ReadOne(*FConnection, Turnovers(), kTurnoverTable, QStringLiteral("id = :id"), QStringLiteral("id"), id,
                   turnover);
}

void TOpeningBalanceRepository::SaveTurnover(TAnnualTurnover& turnover, const QString& login)
{
    CheckCompany(turnover.CompanyId);
    TOpeningBalance balance;
    // The result is not needed: without opening data the record is left empty, and the turnover is
    // validated against a balance with no transition day.
    Find(turnover.CompanyId, balance);
    if (const QString error = turnover.Validate(balance); !error.isEmpty())
        throw EOpeningBalanceError(error);
    // An id that belongs to another company is answered like a missing one, which keeps a save for
    // one company from changing another's row.
    if (turnover.Id != 0) {
        TAnnualTurnover stored;
        if (!FindTurnoverById(turnover.Id, stored) || stored.CompanyId != turnover.CompanyId)
            throw EOpeningBalanceError(
                Format("Obroty o identyfikatorze %d nie istnieją - mogły zostać usunięte.", turnover.Id));
    }
    TAnnualTurnover same;
    // Covers new entries and changed years alike. If record 7 is moved to 2023 while record 9
    // holds that year, 9 differs from 7 and the save is refused; saving record 7 under its own
    // year finds 7 and passes. Checking here gives a readable message before the table's unique
    // constraint would fail.
    if (FindTurnover(turnover.CompanyId, turnover.Year, same) && same.Id != turnover.Id)
        throw EOpeningBalanceError(Format("Obroty roku %d są już wpisane - zmień je.", turnover.Year));

    TAnnualTurnover next = turnover;
    next.ModifiedBy = login.trimmed();
    next.ModifiedAt = Clock::Now();
    if (next.Id != 0)
        UpdateRow(*FConnection, Turnovers(), kTurnoverTable, next);
    else
        next.Id = InsertRow(*FConnection, Turnovers(), kTurnoverTable, next);
    if (!FindTurnoverById(next.Id, turnover))
        turnover = next;
}

void TOpeningBalanceRepository::DeleteTurnover(int id)
{
    TAnnualTurnover stored;
    // The row is read first because the caller gives just its id, and the company check needs the
    // company it belongs to.
    if (!FindTurnoverById(id, stored))
        throw EOpeningBalanceError(Format("Obroty o identyfikatorze %d nie istnieją.", id));
    CheckCompany(stored.CompanyId);
    TDbQuery query(*FConnection, QStringLiteral("DELETE FROM obrot_roczny WHERE id = :id"));
    query.ParamByName(QStringLiteral("id")).SetAsInteger(id);
    query.ExecSQL();
}

// ---- readers of other modules -------------------------------------------------------------------

bool TOpeningBalanceRepository::CarryForwardFor(int companyId, int year, int month, bool quarterly, Money& amount)
{
    amount = Money();
    TOpeningBalance balance;
    // False means the period does not hold the transition day or there is no opening data. True
    // can still come with an amount of 0, when the company carried no surplus in.
    if (!Find(companyId, balance) || !balance.ContainsTransition(year, month, quarterly))
        return false;
    amount = balance.VatCarryForward;
    return true;
}

bool TOpeningBalanceRepository::TaxReturnRevenue(int companyId, int year, Money& amount)
{
    amount = Money();
    TAnnualTurnover turnover;
    // A turnover without a tax return figure gives false, so the caller can tell a missing figure
    // from a return of 0.00.
    if (!FindTurnover(companyId, year, turnover) || !turnover.HasTaxReturnRevenue)
        return false;
    amount = turnover.TaxReturnRevenue;
    return true;
}

bool TOpeningBalanceRepository::ApplyPreviousYear(int companyId, int year, TTaxContext& context)
{
    // Facts already in the context win; nothing is read or replaced.
    if (context.HasPreviousYearData)
        return false;
    TAnnualTurnover turnover;
    // The context describes the given year, so the facts come from the one before: for 2025 the
    // turnover of 2024 is looked up.
    if (!FindTurnover(companyId, year - 1, turnover))
        return false;
    TOpeningBalance balance;
    Find(companyId, balance); // none: every year counts as before the transition
    // The transition year itself is not accepted, since its turnover covers just the part before
    // the transition day. With a transition on 1 May 2024, a call for 2025 looks at 2024 and
    // returns false, while a call for 2024 can use the turnover of 2023.
    if (!balance.IsBeforeTransition(year - 1))
        return false;
    context.HasPreviousYearData = true;
    context.PreviousYearSales = turnover.SalesGross;
    context.PreviousYearRevenue = turnover.Revenue;
    return true;
}

// ---- KPiR opening state -------------------------------------------------------------------------

bool TOpeningBalanceRepository::FindLedgerOpening(int companyId, TLedgerOpening& opening)
{
    opening = TLedgerOpening();
    if (!LedgerTablesExist())
        return false;
    // This read also clears the record's rates and sets the id that the rate query below depends
    // on.
    if (!ReadOne(*FConnection, LedgerOpenings(), kLedgerTable, QStringLiteral("id_firma = :id_firma"),
                 QStringLiteral("id_firma"), companyId, opening))
        return false;
    TDbQuery query(*FConnection, QStringLiteral("SELECT stawka, kwota FROM stan_poczatkowy_ksiega_stawka WHERE "
                                                "id_stan_poczatkowy_ksiega = :id ORDER BY stawka DESC"));
    query.ParamByName(QStringLiteral("id")).SetAsInteger(opening.Id);
    query.Open();
    const auto reader = Rates().Reader(query);
    for (; !query.Eof(); query.Next()) {
        const TLedgerOpeningRate rate = reader.Read();
        // SetRateAmount appends at the end, so the rates keep the query's order, highest first,
        // and a stored amount of 0 leaves no entry.
        opening.SetRateAmount(rate.Rate, rate.Amount);
    }
    return true;
}

void TOpeningBalanceRepository::SaveLedgerOpening(TLedgerOpening& opening, const QString& login)
{
    const TCompany company = CheckCompany(opening.CompanyId);
    // Reading answers a missing table with false, but a save must not lose the user's data
    // silently, so it stops with a message.
    if (!LedgerTablesExist())
        throw EOpeningBalanceError(QStringLiteral("Brak tabel stanu KPiR - zaktualizuj bazę danych (CreateSchema)."));
    TOpeningBalance balance;
    Find(opening.CompanyId, balance);
    if (const QString error = opening.Validate(balance); !error.isEmpty())
        throw EOpeningBalanceError(error);
    TLedgerOpening stored;
    // All checks and this read come before the transaction, which then holds nothing but the
    // writes.
    const bool found = FindLedgerOpening(opening.CompanyId, stored);
    CheckNotChangedElsewhere(opening, found, stored,
                             QStringLiteral("Stan KPiR zmieniono na innym stanowisku - otwórz okno ponownie."));

    TLedgerOpening next = opening;
    next.ModifiedBy = login.trimmed();
    next.ModifiedAt = Clock::Now();
    RunInTransaction(*FConnection, [&] {
        if (found) {
            next.Id = stored.Id;
            UpdateRow(*FConnection, LedgerOpenings(), kLedgerTable, next);
            // The rates are replaced as a whole: removing them first drops those the user took
            // out, and inserting a rate that is still stored would break the unique constraint on
            // state and rate.
            TDbQuery remove(*FConnection,
                            QStringLiteral("DELETE FROM stan_poczatkowy_ksiega_stawka WHERE id_stan_poczatkowy_ksiega = :id"));
            remove.ParamByName(QStringLiteral("id")).SetAsInteger(next.Id);
            remove.ExecSQL();
        } else {
            // The new id is needed at once, because the rate rows below refer to it.
            next.Id = InsertRow(*FConnection, LedgerOpenings(), kLedgerTable, next);
        }
        for (const TLedgerOpeningRate& rate : next.Rates) {
            // A rate with amount 0 means the same as no entry. With 1000.00 at 8.50 and 0 at 3.00,
            // one row is written.
            if (rate.Amount.IsZero())
                continue;
            TDbQuery insert(*FConnection, Rates().InsertSql(kRateTable, FConnection->Dialect(), false));
            Rates().Bind(insert, rate);
            insert.ParamByName(QStringLiteral("id_stan_poczatkowy_ksiega")).SetAsInteger(next.Id);
            insert.ExecSQL();
        }
    });
    LogInfoFmt(QStringLiteral("Stan KPiR firmy %s za %d (do dnia przejścia) zapisany przez %s: przychód %s, zakupy %s, "
                              "wydatki %s, ewidencja przychodów %s."),
               company.ShortName, next.Year, next.ModifiedBy, MoneyText(next.TotalRevenue()),
               MoneyText(next.GoodsPurchase + next.IncidentalCosts), MoneyText(next.TotalExpenses()),
               MoneyText(next.RatesTotal()));
    if (!FindLedgerOpening(next.CompanyId, opening))
        opening = next;
}

void TOpeningBalanceRepository::DeleteLedgerOpening(int companyId)
{
    TLedgerOpening stored;
    // Deleting a state that does not exist is not an error, unlike in DeleteTurnover; this exit
    // also comes before the company check.
    if (!FindLedgerOpening(companyId, stored))
        return;
    const TCompany company = CheckCompany(companyId);
    RunInTransaction(*FConnection, [&] {
        // The order matters: the rate rows hold a foreign key to the state, so they have to go
        // first. Both statements name their parameter id and take the state's id.
        for (const QString& sql :
             {QStringLiteral("DELETE FROM stan_poczatkowy_ksiega_stawka WHERE id_stan_poczatkowy_ksiega = :id"),
              QStringLiteral("DELETE FROM stan_poczatkowy_ksiega WHERE id = :id")}) {
            TDbQuery query(*FConnection, sql);
            query.ParamByName(QStringLiteral("id")).SetAsInteger(stored.Id);
            query.ExecSQL();
        }
    });
    LogWarningFmt(QStringLiteral("Usunięto stan KPiR firmy %s za %d."), company.ShortName, stored.Year);
}

} // namespace vendaro
