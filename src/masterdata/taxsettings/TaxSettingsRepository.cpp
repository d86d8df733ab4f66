// The tax settings repository's schema, its shared row helpers, the PIT
// settings, the VAT versions and the limits.
// The tax losses and PIT reliefs are in TaxSettingsRepositoryReliefs.cpp, the
// family status and other incomes in TaxSettingsRepositoryFamily.cpp.
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepositoryInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/indicators/IndicatorRepository.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsSchema.h"
#include "masterdata/taxsettings/TaxSettingsValidation.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <algorithm>
#include <mutex>

namespace vendaro {

namespace {

// A change after the deadline records who unlocked it and why; otherwise the row keeps
// the unlock it had.
template <typename TRecord>
void StampUnlock(TRecord& n, const TRecord& stored, bool unlocked, const TTaxSettingsUnlock& unlock,
                 const QDateTime& now)
{
    // The flag is the result of RequireUnlock, so true means the change broke a passed deadline
    // and an administrator gave a reason. In the other branch the stored values overwrite whatever
    // the caller put in these fields, so a save cannot invent an unlock; for a new row the stored
    // record is empty and so are they.
    if (unlocked) {
        n.UnlockedBy = unlock.UserLogin;
        n.UnlockReason = unlock.Reason.trimmed();
        n.UnlockedAt = now;
    } else {
        n.UnlockedBy = stored.UnlockedBy;
        n.UnlockReason = stored.UnlockReason;
        n.UnlockedAt = stored.UnlockedAt;
    }
}

// One list serves SELECT, INSERT and UPDATE, and each name doubles as its parameter name. A new
// column therefore has to be added here, in ReadPitSettings and in BindPitSettings together. The
// key is left out because the queries select id separately and the database assigns it. The lists
// are split at commas, so an entry must be a bare column name.
const QString kPitColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, forma_opodatkowania, okres_zaliczek, stawka_ryczaltu, ip_box, "
    "data_pierwszego_przychodu, skladki_spoleczne, odliczenia_inne, odliczenia_opis, dochod_uproszczone, "
    "rok_dochodu_uproszczone, bez_kwoty_zmniejszajacej, metoda_kasowa, metoda_kosztow, sposob_oswiadczenia, "
    "data_oswiadczenia, data_zawiadomienia_mk, odblokowal, powod_odblokowania, data_odblokowania, data_utworzenia, "
    "data_modyfikacji");
// Tied to ReadVatSettings and BindVatSettings in the same way as the PIT list.
const QString kVatColumns = QStringLiteral(
    "id_firma, data_od, status_vat, okres_vat, metoda_kasowa, data_zawiadomienia_mk, data_rejestracji_vat, "
    "kod_urzedu, odblokowal, powod_odblokowania, data_odblokowania, data_utworzenia, data_modyfikacji");

const QString kRowMissing = QStringLiteral("Ustawienia o identyfikatorze %d nie istnieją - mogły zostać usunięte.");
const QString kOtherCompany = QStringLiteral("Nie można przenieść ustawień podatkowych do innej firmy.");
// UpdateRow throws this text when the row still exists but its modification time is no longer the
// one the user read.
const QString kPitConflict = QStringLiteral(
    "Ustawienia podatku dochodowego zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
const QString kVatConflict = QStringLiteral(
    "Ustawienia VAT zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Ustawienia podatkowe są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// Turns a column list into named parameters: "id_firma, data_od" becomes ":id_firma, :data_od".
// The trim matters because the lists have a space after each comma, which would otherwise end up
// between the colon and the name.
QString Params(const QString& columns)
{
    QStringList names;
    for (const QString& part : columns.split(u','))
        names << QStringLiteral(":") + part.trimmed();
    return names.join(QStringLiteral(", "));
}

using taxsettingsrows::FieldDay;
using taxsettingsrows::FieldTime;

// Reads the row the query stands on without moving it, so the caller has to rule out Eof first and
// may still test Eof afterwards.
TPitSettings ReadPitSettings(const TDbQuery& q)
{
    TPitSettings s;
    s.Id = q.FieldByName(u"id").AsInteger();
    s.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    s.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    s.Year = q.FieldByName(u"rok").AsInteger();
    // The tax form and advance period raise on an unknown code, so one such row stops the reading
    // of a whole list. The social contribution, cost method and statement codes below fall back to
    // their first member instead.
    s.TaxForm = TaxFormFromCode(q.FieldByName(u"forma_opodatkowania").AsInteger());
    s.AdvancePeriod = AdvancePeriodFromCode(q.FieldByName(u"okres_zaliczek").AsInteger());
    // NULL stands for "not on lump sum" and reads as zero, the counterpart of the null written by
    // BindPitSettings.
    s.LumpSumRate = q.FieldByName(u"stawka_ryczaltu").IsNull() ? Money() : q.FieldByName(u"stawka_ryczaltu").AsMoney();
    s.IpBox = q.FieldByName(u"ip_box").AsInteger() != 0;
    s.FirstRevenueDate = FieldDay(q.FieldByName(u"data_pierwszego_przychodu"));
    s.SocialContributions = SocialContributionsFromCode(q.FieldByName(u"skladki_spoleczne").AsInteger());
    s.OtherDeductions = q.FieldByName(u"odliczenia_inne").AsMoney();
    s.OtherDeductionsDescription = q.FieldByName(u"odliczenia_opis").AsString();
    s.SimplifiedIncome = q.FieldByName(u"dochod_uproszczone").AsMoney();
    s.SimplifiedIncomeYear = q.FieldByName(u"rok_dochodu_uproszczone").AsInteger();
    s.AdvancesWithoutTaxReduction = q.FieldByName(u"bez_kwoty_zmniejszajacej").AsInteger() != 0;
    s.CashMethod = q.FieldByName(u"metoda_kasowa").AsInteger() != 0;
    s.CostMethod = CostMethodFromCode(q.FieldByName(u"metoda_kosztow").AsInteger());
    s.StatementChannel = StatementChannelFromCode(q.FieldByName(u"sposob_oswiadczenia").AsInteger());
    s.StatementDate = FieldDay(q.FieldByName(u"data_oswiadczenia"));
    s.CashMethodNoticeDate = FieldDay(q.FieldByName(u"data_zawiadomienia_mk"));
    s.UnlockedBy = q.FieldByName(u"odblokowal").AsString();
    s.UnlockReason = q.FieldByName(u"powod_odblokowania").AsString();
    s.UnlockedAt = FieldTime(q.FieldByName(u"data_odblokowania"));
    s.CreatedAt = FieldTime(q.FieldByName(u"data_utworzenia"));
    s.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    return s;
}

// Serves both the insert and the update, so it has to give a value to every name in kPitColumns.
void BindPitSettings(TDbQuery& q, const TPitSettings& s)
{
    SetParamInteger(q, u"id_firma", s.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", s.OwnerId);
    SetParamInteger(q, u"rok", s.Year);
    SetParamInteger(q, u"forma_opodatkowania", TaxFormCode(s.TaxForm));
    SetParamInteger(q, u"okres_zaliczek", AdvancePeriodCode(s.AdvancePeriod));
    // The form decides, not the amount: a rate left over from an earlier lump-sum choice is stored
    // as NULL once the form is another one.
    if (s.TaxForm == tfLumpSum)
        SetParamCurrency(q, u"stawka_ryczaltu", RoundToGrosz(s.LumpSumRate));
    else
        SetParamNull(q, u"stawka_ryczaltu", ftCurrency);
    SetParamBoolean(q, u"ip_box", s.IpBox);
    SetParamDate(q, u"data_pierwszego_przychodu", s.FirstRevenueDate);
    SetParamInteger(q, u"skladki_spoleczne", SocialContributionsCode(s.SocialContributions));
    // Amounts are brought to whole grosze before they are stored, so after a save the record read
    // back can differ from the one typed in.
    SetParamCurrency(q, u"odliczenia_inne", RoundToGrosz(s.OtherDeductions));
    SetParamText(q, u"odliczenia_opis", s.OtherDeductionsDescription);
    SetParamCurrency(q, u"dochod_uproszczone", RoundToGrosz(s.SimplifiedIncome));
    SetParamInteger(q, u"rok_dochodu_uproszczone", s.SimplifiedIncomeYear, true);
    SetParamBoolean(q, u"bez_kwoty_zmniejszajacej", s.AdvancesWithoutTaxReduction);
    SetParamBoolean(q, u"metoda_kasowa", s.CashMethod);
    SetParamInteger(q, u"metoda_kosztow", CostMethodCode(s.CostMethod));
    SetParamInteger(q, u"sposob_oswiadczenia", StatementChannelCode(s.StatementChannel));
    SetParamDate(q, u"data_oswiadczenia", s.StatementDate);
    SetParamDate(q, u"data_zawiadomienia_mk", s.CashMethodNoticeDate);
    SetParamText(q, u"odblokowal", s.UnlockedBy);
    SetParamText(q, u"powod_odblokowania", s.UnlockReason);
    SetParamDate(q, u"data_odblokowania", s.UnlockedAt);
    // Reaches the table on insert only, since UpdateRow leaves this column out of its SET list.
    SetParamDate(q, u"data_utworzenia", s.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", s.ModifiedAt);
}

// Needs a query standing on a row, like its PIT counterpart; the fields are found by name, so the
// order of the columns does not matter.
TVatSettings ReadVatSettings(const TDbQuery& q)
{
    TVatSettings v;
    v.Id = q.FieldByName(u"id").AsInteger();
    v.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    v.ValidFrom = FieldDay(q.FieldByName(u"data_od"));
    v.Status = VatStatusFromCode(q.FieldByName(u"status_vat").AsInteger());
    v.Period = VatPeriodFromCode(q.FieldByName(u"okres_vat").AsInteger());
    v.CashMethod = q.FieldByName(u"metoda_kasowa").AsInteger() != 0;
    v.CashMethodNoticeDate = FieldDay(q.FieldByName(u"data_zawiadomienia_mk"));
    v.VatRegistrationDate = FieldDay(q.FieldByName(u"data_rejestracji_vat"));
    v.TaxOfficeCode = q.FieldByName(u"kod_urzedu").AsString();
    v.UnlockedBy = q.FieldByName(u"odblokowal").AsString();
    v.UnlockReason = q.FieldByName(u"powod_odblokowania").AsString();
    v.UnlockedAt = FieldTime(q.FieldByName(u"data_odblokowania"));
    v.CreatedAt = FieldTime(q.FieldByName(u"data_utworzenia"));
    v.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    return v;
}

// The parameter names have to match kVatColumns one for one; the creation date again takes effect
// on insert only.
void BindVatSettings(TDbQuery& q, const TVatSettings& v)
{
    SetParamInteger(q, u"id_firma", v.CompanyId);
    SetParamDate(q, u"data_od", v.ValidFrom);
    SetParamInteger(q, u"status_vat", VatStatusCode(v.Status));
    SetParamInteger(q, u"okres_vat", VatPeriodCode(v.Period));
    SetParamBoolean(q, u"metoda_kasowa", v.CashMethod);
    SetParamDate(q, u"data_zawiadomienia_mk", v.CashMethodNoticeDate);
    SetParamDate(q, u"data_rejestracji_vat", v.VatRegistrationDate);
    SetParamText(q, u"kod_urzedu", v.TaxOfficeCode);
    SetParamText(q, u"odblokowal", v.UnlockedBy);
    SetParamText(q, u"powod_odblokowania", v.UnlockReason);
    SetParamDate(q, u"data_odblokowania", v.UnlockedAt);
    SetParamDate(q, u"data_utworzenia", v.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", v.ModifiedAt);
}

// Year-first form for the log entries, such as 2024-03-01, independent of the locale; an invalid
// date gives an empty text.
QString IsoDay(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// ---- construction ------------------------------------------------------------------------------

TTaxSettingsRepository::TTaxSettingsRepository(TDbConnection* connection) : FConnection(connection)
{
    // The null test has to stand first, because it keeps IsOpen from being called on a null
    // pointer. A closed connection is refused with the same error. The pointer is kept and also
    // handed to both inner repositories, so the connection has to outlive this object.
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium ustawień podatkowych wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    // Has to come before the dialect is chosen, because that choice takes everything other than
    // SQL Server for SQLite.
    if (!IsSupportedProvider(provider))
        throw ETaxSettingsError(UnsupportedProviderMessage(provider));
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? tdSqlServer : tdSQLite;
    // CreateSchema later asks the global migrator for this module by name, so the registration is
    // done for each repository before anyone can call it.
    RegisterTaxSettingsMigrations();
    FIndicators = std::make_unique<TIndicatorRepository>(connection);
    FOwners = std::make_unique<TOwnerRepository>(connection);
}

// Defined here, where the indicator and owner repositories are complete types, because unique_ptr
// needs the full type to delete its object.
TTaxSettingsRepository::~TTaxSettingsRepository() = default;

bool TTaxSettingsRepository::IsSupportedProvider(const QString& provider)
{
    // Case is ignored, so "sqlite" and "SQLITE" are accepted alike; the constructor compares the
    // same way when it picks the dialect.
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// Borrows the company repository that belongs to the owner repository, so the reference is valid
// as long as FOwners is.
TCompanyRepository& TTaxSettingsRepository::Companies() const { return FOwners->Companies(); }

bool TTaxSettingsRepository::SchemaExists()
{
    // True needs the company, indicator and owner schemas as well as the three tables named here.
    // The tables pit_malzonek and pit_inne_zrodla are not part of the test, so a true result does
    // not promise that they exist.
    return Companies().SchemaExists() && TableExists(*FConnection, QStringLiteral("ustawienie_pit"))
        && TableExists(*FConnection, QStringLiteral("ustawienie_vat"))
        && TableExists(*FConnection, QStringLiteral("pit_ulga")) && FIndicators->SchemaExists()
        && FOwners->SchemaExists();
}

void TTaxSettingsRepository::CreateSchema()
{
    // The schemas this module builds on are created first and its own migrations run last; a
    // failure at any step stops the rest. The three error types are turned into ETaxSettingsError
    // with the text kept, so that a caller can handle one type.
    try {
        Companies().CreateSchema();
        FIndicators->CreateSchema();
        FOwners->CreateSchema();
    } catch (const ECompanyError& e) {
        throw ETaxSettingsError(e.Message());
    } catch (const EIndicatorError& e) {
        throw ETaxSettingsError(e.Message());
    } catch (const EOwnerError& e) {
        throw ETaxSettingsError(e.Message());
    }
    // The migrator reports failure by its return value and a text, not by the exceptions caught
    // above, so the result has to be tested here.
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kTaxSettingsMigrationModule, error))
        throw ETaxSettingsError(error);
}

// ---- helpers -------------------------------------------------------------------------------------

int TTaxSettingsRepository::InsertRow(const QString& table, const QString& columns, const TBinder& bind)
{
    // On SQL Server the INSERT itself returns the new key through OUTPUT, so it is opened like a
    // SELECT and the key is read from its single row.
    if (FDialect == tdSqlServer) {
        TDbQuery q(*FConnection, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
                                     + QStringLiteral(") OUTPUT INSERTED.id VALUES (") + Params(columns) + u')');
        bind(q);
        q.Open();
        return q.Field(0).AsInteger();
    }
    TDbQuery q(*FConnection, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
                                 + QStringLiteral(") VALUES (") + Params(columns) + u')');
    bind(q);
    q.ExecSQL();
    // SQLite keeps the last key per connection, so this has to run on the same connection directly
    // after the insert; another insert in between would give the wrong id.
    q.SetSQL(QStringLiteral("SELECT last_insert_rowid()"));
    q.Open();
    return q.Field(0).AsInteger();
}

// Optimistic locking: the row is written only while its modification time is still the one the
// caller read. If two users read a row stamped 10:00 and the first saves at 10:05, the second
// one's UPDATE looks for 10:00, matches no row and ends in the conflict message.
void TTaxSettingsRepository::UpdateRow(const QString& table, const QString& columns, int id,
                                       const QDateTime& readModifiedAt, const QString& conflictMessage,
                                       const TBinder& bind)
{
    QStringList sets;
    for (const QString& part : columns.split(u',')) {
        const QString name = part.trimmed();
        // The creation date is left out, so an update cannot change it whatever the binder
        // supplies.
        if (name != u"data_utworzenia")
            sets << name + QStringLiteral(" = :") + name;
    }
    // A row without a modification time needs IS NULL, because in SQL a comparison with NULL by
    // "=" is not true and the update would match nothing.
    const QString guard = readModifiedAt.isValid() ? QStringLiteral(" AND data_modyfikacji = :odczytano")
                                                   : QStringLiteral(" AND data_modyfikacji IS NULL");
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                 + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id") + guard);
    // The binder fills the column parameters, among them :data_modyfikacji with the new time. The
    // time read earlier therefore needs a name of its own, :odczytano, or the guard would compare
    // the row with the new stamp.
    bind(q);
    SetParamInteger(q, u"id", id);
    if (readModifiedAt.isValid())
        SetParamDate(q, u"odczytano", readModifiedAt);
    if (q.ExecSQL() > 0)
        return;
    // No updated row can mean two things, so the key is looked up without the guard: no row means
    // it was deleted meanwhile, a row means someone else changed it.
    TDbQuery exists(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(exists, u"id", id);
    exists.Open();
    if (exists.Field(0).AsInteger() == 0)
        throw ETaxSettingsError(Format(kRowMissing, id));
    throw ETaxSettingsError(conflictMessage);
}

void TTaxSettingsRepository::DeleteRow(const QString& table, int id)
{
    // The number of deleted rows is not examined, so an id that is already gone raises nothing
    // here; DeletePit and DeleteVat look the row up first and report a missing one themselves. The
    // table name becomes part of the SQL text and has to be a fixed name from the code.
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

void TTaxSettingsRepository::InTransaction(const std::function<void()>& work)
{
    RunInTransaction(*FConnection, work);
}

TTaxContext TTaxSettingsRepository::FillLimits(const TTaxContext& context)
{
    TTaxContext r = context;
    // Limits passed in by the caller win as a whole: a single entry is enough to keep the stored
    // ones from being loaded. Otherwise year 0 loads every year covered, so a check can also look
    // at the year before.
    if (r.Limits.isEmpty())
        r.Limits = GetLimits(0);
    return r;
}

TTaxContext TTaxSettingsRepository::CompleteTaxContext(const TTaxContext& context, int companyId, int year)
{
    TTaxContext r = FillLimits(context);
    // The source is optional. With none registered, the previous-year figures stay as the caller
    // passed them.
    if (const TPreviousYearSource& source = Provider<TaxPreviousYearSourceProvider>())
        source(*FConnection, r, companyId, year);
    // Counts the owners who have not left, or who left in the given year or later. For 2024 an
    // exit on 2024-03-10 still counts and one on 2023-12-31 does not.
    int counted = 0;
    for (const TOwner& owner : FOwners->GetOwners(companyId))
        if (owner.ExitDate.isNull() || owner.ExitDate.year() >= year)
            ++counted;
    // Replaces whatever the caller set; a single counted owner is not a partnership.
    r.HasPartners = counted > 1;
    // A start date given by the caller is kept. If the company is not found, the date stays empty
    // and no error is raised.
    if (r.BusinessStartDate.isNull() && companyId != 0) {
        TCompany company;
        if (Companies().FindById(companyId, company))
            r.BusinessStartDate = company.StartDate;
    }
    return r;
}

TTaxContext TTaxSettingsRepository::CompanyContext(int companyId, int year, const QDateTime& today)
{
    return CompleteTaxContext(NewTaxContext(today), companyId, year);
}

QString TTaxSettingsRepository::RequireCompany(int companyId)
{
    TCompany company;
    // An id of 0 means that no company was chosen, and it is refused without a query.
    if (companyId == 0 || !Companies().FindById(companyId, company))
        throw ETaxSettingsError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    // Keeps PIT and VAT settings away from companies whose kind is not a business one. Both saves
    // and both deletes pass through here before they write.
    if (!IsBusinessKind(company.Kind))
        throw ETaxSettingsError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - "
                                       "ustawienia PIT i VAT jej nie dotyczą.",
                                       company.ShortName));
    return company.ShortName;
}

TOwner TTaxSettingsRepository::RequireOwner(int ownerId, QString& displayName)
{
    TOwner owner;
    // Gives back the owner and, through the second parameter, the name used in messages and in the
    // log. SavePit and DeletePit take the company from this owner.
    if (ownerId == 0 || !FOwners->FindById(ownerId, owner))
        throw ETaxSettingsError(Format("Właściciel o identyfikatorze %d nie istnieje - ustawienia podatku "
                                       "dochodowego należą do właściciela firmy.",
                                       ownerId));
    displayName = owner.DisplayName();
    return owner;
}

bool TTaxSettingsRepository::RequireUnlock(const TTaxValidationResult& result, const TTaxSettingsUnlock& unlock)
{
    // Turns a validation result into a decision. Anything below an error passes and gives false.
    // An ordinary error cannot be unlocked by anyone. A locked one needs both a reason and an
    // administrator, and only then is the result true, which tells the caller to record and log
    // the unlock.
    if (!result.IsError())
        return false;
    if (!result.Locked)
        throw ETaxSettingsError(result.Message);
    // The missing reason is tested before the administrator flag, so a user without either gets
    // the plain deadline message. The exception carries the deadline along with the text.
    if (!unlock.HasReason())
        throw ETaxSettingsLocked(result.Message, result.Deadline);
    // A reason alone is not enough; the original message is kept after the explanation so that the
    // user still sees which deadline has passed.
    if (!unlock.IsAdmin)
        throw ETaxSettingsLocked(QStringLiteral("Zmianę po terminie może odblokować tylko administrator. ")
                                     + result.Message,
                                 result.Deadline);
    return true;
}

// ---- PIT settings ----------------------------------------------------------------------------------

TPitSettingsArray TTaxSettingsRepository::GetPitSettings(int ownerId)
{
    TPitSettingsArray result;
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id, ") + kPitColumns
                   + QStringLiteral(" FROM ustawienie_pit WHERE id_wlasciciel = :id_wlasciciel ORDER BY rok"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadPitSettings(q));
    return result;
}

bool TTaxSettingsRepository::FindPit(int ownerId, int year, TPitSettings& settings)
{
    // The record is overwritten even when nothing is found: it then has Year 0 and Exists() is
    // false. SavePit and DeletePit rely on this when they look up the year before and ignore the
    // returned flag.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + kPitColumns
                                 + QStringLiteral(" FROM ustawienie_pit WHERE id_wlasciciel = :id_wlasciciel "
                                                  "AND rok = :rok"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    settings = q.Eof() ? TPitSettings() : ReadPitSettings(q);
    return !q.Eof();
}

bool TTaxSettingsRepository::FindPitById(int id, TPitSettings& settings)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id, ") + kPitColumns + QStringLiteral(" FROM ustawienie_pit WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    // As in FindPit, a missing row resets the caller's record instead of leaving it alone.
    settings = q.Eof() ? TPitSettings() : ReadPitSettings(q);
    return !q.Eof();
}

void TTaxSettingsRepository::SavePit(TPitSettings& settings, const TTaxContext& context,
                                     const TTaxSettingsUnlock& unlock)
{
    // Works on a normalised copy, so the checks and the write see the same values and the caller's
    // record stays untouched if anything throws before the final reload.
    TPitSettings n = settings.Normalized();
    QString ownerName;
    const TOwner owner = RequireOwner(n.OwnerId, ownerName);
    // A record without a company takes the owner's; one that names another company is refused.
    if (n.CompanyId == 0)
        n.CompanyId = owner.CompanyId;
    else if (n.CompanyId != owner.CompanyId)
        throw ETaxSettingsError(kOtherCompany);
    const QString companyName = RequireCompany(n.CompanyId);

    // Stays empty for a new record, and the validation, the unlock stamp and the creation date all
    // read it as "nothing stored yet".
    TPitSettings stored;
    if (n.Id != 0) {
        if (!FindPitById(n.Id, stored))
            throw ETaxSettingsError(Format(kRowMissing, n.Id));
        // The UPDATE writes the company, owner and year columns too, so these comparisons are what
        // keeps a saved row with its company, owner and year.
        if (stored.CompanyId != n.CompanyId)
            throw ETaxSettingsError(kOtherCompany);
        if (stored.OwnerId != n.OwnerId)
            throw ETaxSettingsError(
                QStringLiteral("Nie można przenieść ustawień podatku dochodowego do innego właściciela."));
        if (stored.Year != n.Year)
            throw ETaxSettingsError(Format("Nie można zmienić roku zapisanych ustawień (%d) - dodaj ustawienia na rok "
                                           "%d.",
                                           stored.Year, n.Year));
    } else {
        TPitSettings existing;
        // One record per owner and year: a second one is refused, and the user is told to change
        // the existing one.
        if (FindPit(n.OwnerId, n.Year, existing))
            throw ETaxSettingsError(Format("Ustawienia podatku dochodowego właściciela %s na rok %d już istnieją - "
                                           "zmień je.",
                                           ownerName, n.Year));
    }
    TPitSettings previous;
    // The result is ignored on purpose, since a first year has no predecessor. Settings for 2025
    // are checked against those of 2024, or against an empty record.
    FindPit(n.OwnerId, n.Year - 1, previous);
    const TTaxContext completed = CompleteTaxContext(context, n.CompanyId, n.Year);
    // Throws on an error that is not unlocked, before anything has been written.
    const bool unlocked = RequireUnlock(ValidatePitSettings(n, stored, previous, completed), unlock);

    // A single reading of the clock is used for the unlock, creation and modification times, so on
    // a new row they agree exactly.
    const QDateTime now = Clock::Now();
    StampUnlock(n, stored, unlocked, unlock, now);
    n.CreatedAt = stored.Exists() ? stored.CreatedAt : now;
    // The time from the caller's copy comes first, because it shows when the user read the data.
    // The stored time was read a moment ago and would hide a change made by someone else while the
    // form was open; it is used only when the caller has none.
    const QDateTime readModifiedAt = settings.ModifiedAt.isValid() ? settings.ModifiedAt : stored.ModifiedAt;
    n.ModifiedAt = now;

    InTransaction([&] {
        // The new key is written to n inside the lambda, which captures by reference, and the
        // reload below depends on it.
        if (n.Id != 0)
            UpdateRow(QStringLiteral("ustawienie_pit"), kPitColumns, n.Id, readModifiedAt, kPitConflict,
                      [&](TDbQuery& q) { BindPitSettings(q, n); });
        else
            n.Id = InsertRow(QStringLiteral("ustawienie_pit"), kPitColumns,
                             [&](TDbQuery& q) { BindPitSettings(q, n); });
    });
    // Reached only after the transaction has returned, so a save that throws leaves no entry about
    // an unlock.
    if (unlocked)
        LogWarningFmt("Ustawienia PIT właściciela %s (firma %s) za %d zmienione po terminie: odblokował %s, powód: %s",
                      ownerName, companyName, n.Year, n.UnlockedBy, n.UnlockReason);
    // Reloads the row so that the caller holds the stored values and the new modification time,
    // which its next save needs for the guard. If the row cannot be found, the lookup has emptied
    // the record, so it is filled from the copy just written.
    if (!FindPitById(n.Id, settings))
        settings = n;
}

bool TTaxSettingsRepository::OwnerYearHasDetails(int ownerId, int year)
{
    for (const QString& table : {QStringLiteral("pit_ulga"), QStringLiteral("pit_malzonek"),
                                 QStringLiteral("pit_inne_zrodla")}) {
        // A database may lack one of these tables; a missing table counts as having no details,
        // where a query on it would fail.
        if (!TableExists(*FConnection, table))
            continue;
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + table
                                     + QStringLiteral(" WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok"));
        SetParamInteger(q, u"id_wlasciciel", ownerId);
        SetParamInteger(q, u"rok", year);
        q.Open();
        if (q.Field(0).AsInteger() > 0)
            return true;
    }
    return false;
}

void TTaxSettingsRepository::DeletePit(int ownerId, int year, const TTaxContext& context,
                                       const TTaxSettingsUnlock& unlock)
{
    QString ownerName;
    const TOwner owner = RequireOwner(ownerId, ownerName);
    const QString companyName = RequireCompany(owner.CompanyId);
    TPitSettings stored;
    if (!FindPit(ownerId, year, stored))
        throw ETaxSettingsError(
            Format("Brak ustawień podatku dochodowego właściciela %s na rok %d.", ownerName, year));
    // The reliefs, family status and other incomes of the year hang on these
    // settings; deleting the settings alone would leave them orphaned.
    if (OwnerYearHasDetails(ownerId, year))
        throw ETaxSettingsError(Format("Ustawień podatku dochodowego właściciela %s na rok %d nie można usunąć - "
                                       "rok ma zapisane ulgi, stan rodzinny albo inne przychody. Usuń je najpierw.",
                                       ownerName, year));
    // The deadline check compares with the year before, as it does on saving, so an absent
    // predecessor is passed as an empty record.
    TPitSettings previous;
    FindPit(ownerId, year - 1, previous);
    // The check needs just today's date, so the context is used as it came, without loading limits
    // or counting partners.
    const bool unlocked = RequireUnlock(CanDeletePitSettings(stored, previous, context.TodayDate()), unlock);
    DeleteRow(QStringLiteral("ustawienie_pit"), stored.Id);
    if (unlocked)
        LogWarningFmt("Ustawienia PIT właściciela %s (firma %s) za %d usunięte po terminie: odblokował %s, powód: %s",
                      ownerName, companyName, year, unlock.UserLogin, unlock.Reason.trimmed());
}

// ---- VAT versions ----------------------------------------------------------------------------------

TVatSettingsArray TTaxSettingsRepository::GetVatSettings(int companyId)
{
    // Versions come back in order of their start date, the order in which FindVatAt and the
    // validations receive them.
    TVatSettingsArray result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + kVatColumns
                                 + QStringLiteral(" FROM ustawienie_vat WHERE id_firma = :id_firma ORDER BY data_od"));
    SetParamInteger(q, u"id_firma", companyId);
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadVatSettings(q));
    return result;
}

bool TTaxSettingsRepository::FindVatById(int id, TVatSettings& settings)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id, ") + kVatColumns + QStringLiteral(" FROM ustawienie_vat WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    settings = q.Eof() ? TVatSettings() : ReadVatSettings(q);
    return !q.Eof();
}

bool TTaxSettingsRepository::FindVatAt(int companyId, const QDate& date, TVatSettings& settings)
{
    // Loads the company's versions and lets IndexAt choose the one for the date. A negative index
    // means there is none, and the caller's record is then reset to an empty one.
    const TVatSettingsArray versions = GetVatSettings(companyId);
    const int i = TVatSettingsArrayHelper::IndexAt(versions, date, 0);
    settings = i >= 0 ? versions[i] : TVatSettings();
    return i >= 0;
}

void TTaxSettingsRepository::SaveVat(TVatSettings& settings, const TTaxContext& context,
                                     const TTaxSettingsUnlock& unlock)
{
    // VAT settings belong to the company and not to an owner, so there is nothing to take a
    // missing company from: an id of 0 is an error here, unlike in SavePit.
    const QString companyName = RequireCompany(settings.CompanyId);
    TVatSettings stored;
    if (settings.Id != 0) {
        if (!FindVatById(settings.Id, stored))
            throw ETaxSettingsError(
                Format("Ustawienia VAT o identyfikatorze %d nie istnieją - mogły zostać usunięte.", settings.Id));
        if (stored.CompanyId != settings.CompanyId)
            throw ETaxSettingsError(kOtherCompany);
    }
    // Read before the write, so when an existing version is edited the list still contains its old
    // state; the validation gets that row separately as well.
    const TVatSettingsArray versions = GetVatSettings(settings.CompanyId);
    // Without a start date the year is 0, and the partner count then includes every owner,
    // whatever the exit date.
    const int year = settings.ValidFrom.isValid() ? settings.ValidFrom.year() : 0;
    const TTaxContext completed = CompleteTaxContext(context, settings.CompanyId, year);
    // The values are checked as entered and normalised afterwards, the reverse of SavePit, so
    // moving the call to Normalized would change what the validation sees.
    const bool unlocked = RequireUnlock(ValidateVatSettings(settings, stored, versions, completed), unlock);

    TVatSettings n = settings.Normalized();
    const QDateTime now = Clock::Now();
    StampUnlock(n, stored, unlocked, unlock, now);
    n.CreatedAt = stored.IsSet() ? stored.CreatedAt : now;
    // The caller's reading time is preferred for the same reason as in SavePit: the fallback
    // cannot reveal a change made while the form was open.
    const QDateTime readModifiedAt = settings.ModifiedAt.isValid() ? settings.ModifiedAt : stored.ModifiedAt;
    n.ModifiedAt = now;
    InTransaction([&] {
        if (n.Id != 0)
            UpdateRow(QStringLiteral("ustawienie_vat"), kVatColumns, n.Id, readModifiedAt, kVatConflict,
                      [&](TDbQuery& q) { BindVatSettings(q, n); });
        else
            n.Id = InsertRow(QStringLiteral("ustawienie_vat"), kVatColumns,
                             [&](TDbQuery& q) { BindVatSettings(q, n); });
    });
    if (unlocked)
        LogWarningFmt("Ustawienia VAT firmy %s od %s zmienione po terminie: odblokował %s, powód: %s", companyName,
                      IsoDay(n.ValidFrom), n.UnlockedBy, n.UnlockReason);
    // Refreshes the caller's record and its modification time, so that a second save from the same
    // window does not run into its own change.
    if (!FindVatById(n.Id, settings))
        settings = n;
}

void TTaxSettingsRepository::DeleteVat(int id, const TTaxContext& context, const TTaxSettingsUnlock& unlock)
{
    TVatSettings stored;
    if (!FindVatById(id, stored))
        throw ETaxSettingsError(Format("Ustawienia VAT o identyfikatorze %d nie istnieją.", id));
    const QString companyName = RequireCompany(stored.CompanyId);
    const TVatSettingsArray versions = GetVatSettings(stored.CompanyId);
    // The version is judged together with the others of its company, and a refusal throws before
    // the row is deleted.
    const bool unlocked = RequireUnlock(CanDeleteVatSettings(stored, versions, context.TodayDate()), unlock);
    DeleteRow(QStringLiteral("ustawienie_vat"), id);
    if (unlocked)
        LogWarningFmt("Ustawienia VAT firmy %s od %s usunięte po terminie: odblokował %s, powód: %s", companyName,
                      IsoDay(stored.ValidFrom), unlock.UserLogin, unlock.Reason.trimmed());
}

// ---- limits --------------------------------------------------------------------------------------

TTaxLimitArray TTaxSettingsRepository::GetLimits(int year)
{
    // The values of every kind are fetched once into a single pool, so the loops over years and
    // kinds below run in memory without further queries.
    TIndicatorValues pool;
    for (TTaxLimitKind kind : AllTaxLimitKinds())
        for (const TIndicatorValue& v : FIndicators->GetValues(TaxLimitKindIndicatorCode(kind)))
            pool.push_back(v);
    TTaxLimitArray result;
    int first = year;
    int last = year;
    // Year 0 asks for every year covered, from the earliest start date to the latest. Values
    // starting in 2022 and 2025 give the years 2022 to 2025, the two in between included. Years
    // after the last start date are not listed and have to be asked for by number.
    if (year == 0) {
        if (pool.empty())
            return result;
        // Starting values beyond both ends, so the first value of the pool replaces each of them.
        first = 9999;
        last = 0;
        for (const TIndicatorValue& v : pool) {
            first = std::min(first, v.ValidFrom.year());
            last = std::max(last, v.ValidFrom.year());
        }
    }
    for (int y = first; y <= last; ++y)
        for (TTaxLimitKind kind : AllTaxLimitKinds()) {
            TIndicatorValue found;
            // Each year is looked up as of 1 January, the day under which SaveLimit stores a
            // limit. A kind without a value for that day is skipped, so a year can have fewer
            // entries than there are kinds.
            if (TryFindIndicatorValue(pool, TaxLimitKindIndicatorCode(kind), QDate(y, 1, 1), found))
                result.append(MakeTaxLimit(y, kind, found.Value, found.LegalAct));
        }
    return result;
}

void TTaxSettingsRepository::SaveLimit(const TTaxLimit& limit)
{
    // Both ends are allowed: 2000 and 2100 pass, 1999 and 2101 do not.
    if (limit.Year < 2000 || limit.Year > 2100)
        throw ETaxSettingsError(Format("Rok limitu musi mieścić się w zakresie %d-%d.", 2000, 2100));
    if (limit.Amount <= Money())
        throw ETaxSettingsError(QStringLiteral("Kwota limitu musi być większa od zera."));
    const QString code = TaxLimitKindIndicatorCode(limit.Kind);
    const QDate day(limit.Year, 1, 1);
    TIndicatorValue value;
    if (FIndicators->FindValue(code, day, value)) {
        // Only a manually entered value may be overwritten; one from any other source stays as it
        // is and the user is told why.
        if (value.Source != isManual)
            throw ETaxSettingsError(Format("Limit \"%s\" na %d r. pochodzi z danych Halvo (moduł Wskaźniki) - nie "
                                           "można go zmienić.",
                                           TaxLimitKindCaption(limit.Kind), limit.Year));
    } else {
        // Cleared so that nothing the failed lookup may have left behind gets into the new value.
        value = TIndicatorValue();
        value.Code = code;
        value.ValidFrom = day;
    }
    value.Value = limit.Amount;
    // Trimmed before it is cut, so leading spaces do not use up any of the 200 characters.
    value.LegalAct = limit.Description.trimmed().left(200);
    value.Source = isManual;
    try {
        // The same translation as in CreateSchema, so that callers of this repository see its own
        // error type with the original text.
        FIndicators->SaveManual(value);
    } catch (const EIndicatorError& e) {
        throw ETaxSettingsError(e.Message());
    }
}

} // namespace vendaro
