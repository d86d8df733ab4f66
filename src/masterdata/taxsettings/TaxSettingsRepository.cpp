#include "masterdata/taxsettings/TaxSettingsRepository.h"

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

const QString kPitColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, forma_opodatkowania, okres_zaliczek, stawka_ryczaltu, ip_box, "
    "data_pierwszego_przychodu, skladki_spoleczne, odliczenia_inne, odliczenia_opis, dochod_uproszczone, "
    "rok_dochodu_uproszczone, bez_kwoty_zmniejszajacej, metoda_kasowa, metoda_kosztow, sposob_oswiadczenia, "
    "data_oswiadczenia, data_zawiadomienia_mk, odblokowal, powod_odblokowania, data_odblokowania, data_utworzenia, "
    "data_modyfikacji");
const QString kVatColumns = QStringLiteral(
    "id_firma, data_od, status_vat, okres_vat, metoda_kasowa, data_zawiadomienia_mk, data_rejestracji_vat, "
    "kod_urzedu, odblokowal, powod_odblokowania, data_odblokowania, data_utworzenia, data_modyfikacji");

const QString kRowMissing = QStringLiteral("Ustawienia o identyfikatorze %d nie istnieją - mogły zostać usunięte.");
const QString kOtherCompany = QStringLiteral("Nie można przenieść ustawień podatkowych do innej firmy.");
const QString kPitConflict = QStringLiteral(
    "Ustawienia podatku dochodowego zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
const QString kVatConflict = QStringLiteral(
    "Ustawienia VAT zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Ustawienia podatkowe są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

QString Params(const QString& columns)
{
    QStringList names;
    for (const QString& part : columns.split(u','))
        names << QStringLiteral(":") + part.trimmed();
    return names.join(QStringLiteral(", "));
}

QDate FieldDay(const TDbField& field) { return field.IsNull() ? QDate() : field.AsDate(); }
QDateTime FieldTime(const TDbField& field) { return field.IsNull() ? QDateTime() : field.AsDateTime(); }

TPitSettings ReadPitSettings(const TDbQuery& q)
{
    TPitSettings s;
    s.Id = q.FieldByName(u"id").AsInteger();
    s.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    s.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    s.Year = q.FieldByName(u"rok").AsInteger();
    s.TaxForm = TaxFormFromCode(q.FieldByName(u"forma_opodatkowania").AsInteger());
    s.AdvancePeriod = AdvancePeriodFromCode(q.FieldByName(u"okres_zaliczek").AsInteger());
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

void BindPitSettings(TDbQuery& q, const TPitSettings& s)
{
    SetParamInteger(q, u"id_firma", s.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", s.OwnerId);
    SetParamInteger(q, u"rok", s.Year);
    SetParamInteger(q, u"forma_opodatkowania", TaxFormCode(s.TaxForm));
    SetParamInteger(q, u"okres_zaliczek", AdvancePeriodCode(s.AdvancePeriod));
    if (s.TaxForm == tfLumpSum)
        SetParamCurrency(q, u"stawka_ryczaltu", RoundToGrosz(s.LumpSumRate));
    else
        SetParamNull(q, u"stawka_ryczaltu", ftCurrency);
    SetParamBoolean(q, u"ip_box", s.IpBox);
    SetParamDate(q, u"data_pierwszego_przychodu", s.FirstRevenueDate);
    SetParamInteger(q, u"skladki_spoleczne", SocialContributionsCode(s.SocialContributions));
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
    SetParamDate(q, u"data_utworzenia", s.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", s.ModifiedAt);
}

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

QString IsoDay(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// ---- construction ------------------------------------------------------------------------------

TTaxSettingsRepository::TTaxSettingsRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium ustawień podatkowych wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw ETaxSettingsError(UnsupportedProviderMessage(provider));
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? tdSqlServer : tdSQLite;
    RegisterTaxSettingsMigrations();
    FIndicators = std::make_unique<TIndicatorRepository>(connection);
    FOwners = std::make_unique<TOwnerRepository>(connection);
}

TTaxSettingsRepository::~TTaxSettingsRepository() = default;

bool TTaxSettingsRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

TCompanyRepository& TTaxSettingsRepository::Companies() const { return FOwners->Companies(); }

bool TTaxSettingsRepository::SchemaExists()
{
    return Companies().SchemaExists() && TableExists(*FConnection, QStringLiteral("ustawienie_pit"))
        && TableExists(*FConnection, QStringLiteral("ustawienie_vat"))
        && TableExists(*FConnection, QStringLiteral("pit_ulga")) && FIndicators->SchemaExists()
        && FOwners->SchemaExists();
}

void TTaxSettingsRepository::CreateSchema()
{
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
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kTaxSettingsMigrationModule, error))
        throw ETaxSettingsError(error);
}

// ---- helpers -------------------------------------------------------------------------------------

int TTaxSettingsRepository::InsertRow(const QString& table, const QString& columns, const TBinder& bind)
{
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
    q.SetSQL(QStringLiteral("SELECT last_insert_rowid()"));
    q.Open();
    return q.Field(0).AsInteger();
}

void TTaxSettingsRepository::UpdateRow(const QString& table, const QString& columns, int id,
                                       const QDateTime& readModifiedAt, const QString& conflictMessage,
                                       const TBinder& bind)
{
    QStringList sets;
    for (const QString& part : columns.split(u',')) {
        const QString name = part.trimmed();
        if (name != u"data_utworzenia")
            sets << name + QStringLiteral(" = :") + name;
    }
    const QString guard = readModifiedAt.isValid() ? QStringLiteral(" AND data_modyfikacji = :odczytano")
                                                   : QStringLiteral(" AND data_modyfikacji IS NULL");
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                 + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id") + guard);
    bind(q);
    SetParamInteger(q, u"id", id);
    if (readModifiedAt.isValid())
        SetParamDate(q, u"odczytano", readModifiedAt);
    if (q.ExecSQL() > 0)
        return;
    TDbQuery exists(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(exists, u"id", id);
    exists.Open();
    if (exists.Field(0).AsInteger() == 0)
        throw ETaxSettingsError(Format(kRowMissing, id));
    throw ETaxSettingsError(conflictMessage);
}

void TTaxSettingsRepository::DeleteRow(const QString& table, int id)
{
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
    if (r.Limits.isEmpty())
        r.Limits = GetLimits(0);
    return r;
}

TTaxContext TTaxSettingsRepository::CompleteTaxContext(const TTaxContext& context, int companyId, int year)
{
    TTaxContext r = FillLimits(context);
    if (const TPreviousYearSource& source = Provider<TaxPreviousYearSourceProvider>())
        source(*FConnection, r, companyId, year);
    int counted = 0;
    for (const TOwner& owner : FOwners->GetOwners(companyId))
        if (owner.ExitDate.isNull() || owner.ExitDate.year() >= year)
            ++counted;
    r.HasPartners = counted > 1;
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
    if (companyId == 0 || !Companies().FindById(companyId, company))
        throw ETaxSettingsError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (!IsBusinessKind(company.Kind))
        throw ETaxSettingsError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - "
                                       "ustawienia PIT i VAT jej nie dotyczą.",
                                       company.ShortName));
    return company.ShortName;
}

TOwner TTaxSettingsRepository::RequireOwner(int ownerId, QString& displayName)
{
    TOwner owner;
    if (ownerId == 0 || !FOwners->FindById(ownerId, owner))
        throw ETaxSettingsError(Format("Właściciel o identyfikatorze %d nie istnieje - ustawienia podatku "
                                       "dochodowego należą do właściciela firmy.",
                                       ownerId));
    displayName = owner.DisplayName();
    return owner;
}

bool TTaxSettingsRepository::RequireUnlock(const TTaxValidationResult& result, const TTaxSettingsUnlock& unlock)
{
    if (!result.IsError())
        return false;
    if (!result.Locked)
        throw ETaxSettingsError(result.Message);
    if (!unlock.HasReason())
        throw ETaxSettingsLocked(result.Message, result.Deadline);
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
    settings = q.Eof() ? TPitSettings() : ReadPitSettings(q);
    return !q.Eof();
}

void TTaxSettingsRepository::SavePit(TPitSettings& settings, const TTaxContext& context,
                                     const TTaxSettingsUnlock& unlock)
{
    TPitSettings n = settings.Normalized();
    QString ownerName;
    const TOwner owner = RequireOwner(n.OwnerId, ownerName);
    if (n.CompanyId == 0)
        n.CompanyId = owner.CompanyId;
    else if (n.CompanyId != owner.CompanyId)
        throw ETaxSettingsError(kOtherCompany);
    const QString companyName = RequireCompany(n.CompanyId);

    TPitSettings stored;
    if (n.Id != 0) {
        if (!FindPitById(n.Id, stored))
            throw ETaxSettingsError(Format(kRowMissing, n.Id));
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
        if (FindPit(n.OwnerId, n.Year, existing))
            throw ETaxSettingsError(Format("Ustawienia podatku dochodowego właściciela %s na rok %d już istnieją - "
                                           "zmień je.",
                                           ownerName, n.Year));
    }
    TPitSettings previous;
    FindPit(n.OwnerId, n.Year - 1, previous);
    const TTaxContext completed = CompleteTaxContext(context, n.CompanyId, n.Year);
    const bool unlocked = RequireUnlock(ValidatePitSettings(n, stored, previous, completed), unlock);

    const QDateTime now = Clock::Now();
    StampUnlock(n, stored, unlocked, unlock, now);
    n.CreatedAt = stored.Exists() ? stored.CreatedAt : now;
    const QDateTime readModifiedAt = settings.ModifiedAt.isValid() ? settings.ModifiedAt : stored.ModifiedAt;
    n.ModifiedAt = now;

    InTransaction([&] {
        if (n.Id != 0)
            UpdateRow(QStringLiteral("ustawienie_pit"), kPitColumns, n.Id, readModifiedAt, kPitConflict,
                      [&](TDbQuery& q) { BindPitSettings(q, n); });
        else
            n.Id = InsertRow(QStringLiteral("ustawienie_pit"), kPitColumns,
                             [&](TDbQuery& q) { BindPitSettings(q, n); });
    });
    if (unlocked)
        LogWarningFmt("Ustawienia PIT właściciela %s (firma %s) za %d zmienione po terminie: odblokował %s, powód: %s",
                      ownerName, companyName, n.Year, n.UnlockedBy, n.UnlockReason);
    if (!FindPitById(n.Id, settings))
        settings = n;
}

bool TTaxSettingsRepository::OwnerYearHasDetails(int ownerId, int year)
{
    for (const QString& table : {QStringLiteral("pit_ulga"), QStringLiteral("pit_malzonek"),
                                 QStringLiteral("pit_inne_zrodla")}) {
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
    TPitSettings previous;
    FindPit(ownerId, year - 1, previous);
    const bool unlocked = RequireUnlock(CanDeletePitSettings(stored, previous, context.TodayDate()), unlock);
    DeleteRow(QStringLiteral("ustawienie_pit"), stored.Id);
    if (unlocked)
        LogWarningFmt("Ustawienia PIT właściciela %s (firma %s) za %d usunięte po terminie: odblokował %s, powód: %s",
                      ownerName, companyName, year, unlock.UserLogin, unlock.Reason.trimmed());
}

// ---- VAT versions ----------------------------------------------------------------------------------

TVatSettingsArray TTaxSettingsRepository::GetVatSettings(int companyId)
{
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
    const TVatSettingsArray versions = GetVatSettings(companyId);
    const int i = TVatSettingsArrayHelper::IndexAt(versions, date, 0);
    settings = i >= 0 ? versions[i] : TVatSettings();
    return i >= 0;
}

void TTaxSettingsRepository::SaveVat(TVatSettings& settings, const TTaxContext& context,
                                     const TTaxSettingsUnlock& unlock)
{
    const QString companyName = RequireCompany(settings.CompanyId);
    TVatSettings stored;
    if (settings.Id != 0) {
        if (!FindVatById(settings.Id, stored))
            throw ETaxSettingsError(
                Format("Ustawienia VAT o identyfikatorze %d nie istnieją - mogły zostać usunięte.", settings.Id));
        if (stored.CompanyId != settings.CompanyId)
            throw ETaxSettingsError(kOtherCompany);
    }
    const TVatSettingsArray versions = GetVatSettings(settings.CompanyId);
    const int year = settings.ValidFrom.isValid() ? settings.ValidFrom.year() : 0;
    const TTaxContext completed = CompleteTaxContext(context, settings.CompanyId, year);
    const bool unlocked = RequireUnlock(ValidateVatSettings(settings, stored, versions, completed), unlock);

    TVatSettings n = settings.Normalized();
    const QDateTime now = Clock::Now();
    StampUnlock(n, stored, unlocked, unlock, now);
    n.CreatedAt = stored.IsSet() ? stored.CreatedAt : now;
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
    const bool unlocked = RequireUnlock(CanDeleteVatSettings(stored, versions, context.TodayDate()), unlock);
    DeleteRow(QStringLiteral("ustawienie_vat"), id);
    if (unlocked)
        LogWarningFmt("Ustawienia VAT firmy %s od %s usunięte po terminie: odblokował %s, powód: %s", companyName,
                      IsoDay(stored.ValidFrom), unlock.UserLogin, unlock.Reason.trimmed());
}

// ---- limits --------------------------------------------------------------------------------------

TTaxLimitArray TTaxSettingsRepository::GetLimits(int year)
{
    TIndicatorValues pool;
    for (TTaxLimitKind kind : AllTaxLimitKinds())
        for (const TIndicatorValue& v : FIndicators->GetValues(TaxLimitKindIndicatorCode(kind)))
            pool.push_back(v);
    TTaxLimitArray result;
    int first = year;
    int last = year;
    if (year == 0) {
        if (pool.empty())
            return result;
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
            if (TryFindIndicatorValue(pool, TaxLimitKindIndicatorCode(kind), QDate(y, 1, 1), found))
                result.append(MakeTaxLimit(y, kind, found.Value, found.LegalAct));
        }
    return result;
}

void TTaxSettingsRepository::SaveLimit(const TTaxLimit& limit)
{
    if (limit.Year < 2000 || limit.Year > 2100)
        throw ETaxSettingsError(Format("Rok limitu musi mieścić się w zakresie %d-%d.", 2000, 2100));
    if (limit.Amount <= Money())
        throw ETaxSettingsError(QStringLiteral("Kwota limitu musi być większa od zera."));
    const QString code = TaxLimitKindIndicatorCode(limit.Kind);
    const QDate day(limit.Year, 1, 1);
    TIndicatorValue value;
    if (FIndicators->FindValue(code, day, value)) {
        if (value.Source != isManual)
            throw ETaxSettingsError(Format("Limit \"%s\" na %d r. pochodzi z danych Halvo (moduł Wskaźniki) - nie "
                                           "można go zmienić.",
                                           TaxLimitKindCaption(limit.Kind), limit.Year));
    } else {
        value = TIndicatorValue();
        value.Code = code;
        value.ValidFrom = day;
    }
    value.Value = limit.Amount;
    value.LegalAct = limit.Description.trimmed().left(200);
    value.Source = isManual;
    try {
        FIndicators->SaveManual(value);
    } catch (const EIndicatorError& e) {
        throw ETaxSettingsError(e.Message());
    }
}

} // namespace vendaro

namespace vendaro {

// ---- tax losses ------------------------------------------------------------------------------------

namespace {

const QString kLossColumns =
    QStringLiteral("id_firma, id_wlasciciel, rok_straty, kwota, uwagi, zmienil, data_modyfikacji");
const QString kLossConflict = QStringLiteral(
    "Stratę podatkową zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
const QString kReliefColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, osoba, rodzaj, kwota, opis, miesiace, udzial, dziecko_imie, dziecko_nazwisko, "
    "dziecko_pesel, dziecko_data_urodzenia, dziecko_niepelnosprawne, obdarowany_nazwa, obdarowany_nip, "
    "obdarowany_kraj, zmienil, data_modyfikacji, internet_pierwszy_raz_2026");
const QString kReliefConflict = QStringLiteral(
    "Ulgę PIT zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");

TTaxLoss ReadLoss(const TDbQuery& q)
{
    TTaxLoss l;
    l.Id = q.FieldByName(u"id").AsInteger();
    l.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    l.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    l.LossYear = q.FieldByName(u"rok_straty").AsInteger();
    l.Amount = q.FieldByName(u"kwota").AsMoney();
    l.Notes = q.FieldByName(u"uwagi").AsString();
    l.CreatedAt = FieldTime(q.FieldByName(u"data_utworzenia"));
    l.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    l.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    return l;
}

void BindLoss(TDbQuery& q, const TTaxLoss& l)
{
    SetParamInteger(q, u"id_firma", l.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", l.OwnerId);
    SetParamInteger(q, u"rok_straty", l.LossYear);
    SetParamCurrency(q, u"kwota", RoundToGrosz(l.Amount));
    SetParamTextNullIfBlank(q, u"uwagi", l.Notes);
    SetParamText(q, u"zmienil", l.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", l.ModifiedAt);
}

TPitRelief ReadRelief(const TDbQuery& q)
{
    TPitRelief r;
    r.Id = q.FieldByName(u"id").AsInteger();
    r.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    r.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    r.Year = q.FieldByName(u"rok").AsInteger();
    r.Person = PitReliefPersonOfCode(q.FieldByName(u"osoba").AsInteger());
    r.Kind = PitReliefKindOfCode(q.FieldByName(u"rodzaj").AsInteger());
    r.Amount = q.FieldByName(u"kwota").AsMoney();
    r.Description = q.FieldByName(u"opis").AsString();
    r.Months = q.FieldByName(u"miesiace").AsInteger();
    r.SharePercent = q.FieldByName(u"udzial").AsMoney();
    r.ChildFirstName = q.FieldByName(u"dziecko_imie").AsString();
    r.ChildLastName = q.FieldByName(u"dziecko_nazwisko").AsString();
    r.ChildPesel = q.FieldByName(u"dziecko_pesel").AsString();
    r.ChildBirthDate = FieldDay(q.FieldByName(u"dziecko_data_urodzenia"));
    r.ChildDisabled = q.FieldByName(u"dziecko_niepelnosprawne").AsInteger() != 0;
    r.RecipientName = q.FieldByName(u"obdarowany_nazwa").AsString();
    r.RecipientNip = q.FieldByName(u"obdarowany_nip").AsString();
    r.RecipientCountry = q.FieldByName(u"obdarowany_kraj").AsString();
    r.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    r.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    r.InternetFirstIn2026 = q.FieldByName(u"internet_pierwszy_raz_2026").AsInteger() != 0;
    return r;
}

void BindRelief(TDbQuery& q, const TPitRelief& r)
{
    SetParamInteger(q, u"id_firma", r.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", r.OwnerId);
    SetParamInteger(q, u"rok", r.Year);
    SetParamInteger(q, u"osoba", PitReliefPersonCode(r.Person));
    SetParamInteger(q, u"rodzaj", PitReliefKindCode(r.Kind));
    SetParamCurrency(q, u"kwota", RoundToGrosz(r.Amount));
    SetParamTextNullIfBlank(q, u"opis", r.Description);
    SetParamInteger(q, u"miesiace", r.Months);
    SetParamCurrency(q, u"udzial", RoundToGrosz(r.SharePercent));
    SetParamTextNullIfBlank(q, u"dziecko_imie", r.ChildFirstName);
    SetParamTextNullIfBlank(q, u"dziecko_nazwisko", r.ChildLastName);
    SetParamTextNullIfBlank(q, u"dziecko_pesel", r.ChildPesel);
    SetParamDate(q, u"dziecko_data_urodzenia", r.ChildBirthDate);
    SetParamBoolean(q, u"dziecko_niepelnosprawne", r.ChildDisabled);
    SetParamTextNullIfBlank(q, u"obdarowany_nazwa", r.RecipientName);
    SetParamTextNullIfBlank(q, u"obdarowany_nip", r.RecipientNip);
    SetParamTextNullIfBlank(q, u"obdarowany_kraj", r.RecipientCountry);
    SetParamText(q, u"zmienil", r.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", r.ModifiedAt);
    SetParamBoolean(q, u"internet_pierwszy_raz_2026", r.InternetFirstIn2026);
}

} // namespace

TTaxLossArray TTaxSettingsRepository::GetLosses(int ownerId)
{
    TTaxLossArray result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, data_utworzenia, ") + kLossColumns
                                 + QStringLiteral(" FROM strata_podatkowa WHERE id_wlasciciel = :id_wlasciciel "
                                                  "ORDER BY rok_straty"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadLoss(q));
    for (TTaxLoss& loss : result) {
        TDbQuery d(*FConnection, QStringLiteral("SELECT id, rok, kwota, jednorazowe, uwagi FROM strata_odliczenie "
                                                "WHERE id_strata_podatkowa = :id ORDER BY rok"));
        SetParamInteger(d, u"id", loss.Id);
        for (d.Open(); !d.Eof(); d.Next()) {
            TTaxLossDeduction deduction;
            deduction.Id = d.FieldByName(u"id").AsInteger();
            deduction.Year = d.FieldByName(u"rok").AsInteger();
            deduction.Amount = d.FieldByName(u"kwota").AsMoney();
            deduction.OneOff = d.FieldByName(u"jednorazowe").AsInteger() != 0;
            deduction.Notes = d.FieldByName(u"uwagi").AsString();
            loss.Deductions.append(deduction);
        }
    }
    return result;
}

bool TTaxSettingsRepository::FindLoss(int id, TTaxLoss& loss)
{
    loss = TTaxLoss();
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_wlasciciel FROM strata_podatkowa WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    for (const TTaxLoss& l : GetLosses(q.Field(0).AsInteger()))
        if (l.Id == id) {
            loss = l;
            return true;
        }
    return false;
}

void TTaxSettingsRepository::SaveLoss(TTaxLoss& loss, const QString& login)
{
    TTaxLoss l = loss;
    l.Notes = l.Notes.trimmed();
    for (TTaxLossDeduction& d : l.Deductions)
        d.Notes = d.Notes.trimmed();
    TTaxLossDeductionArrayHelper::SortByYear(l.Deductions);
    QString ownerName;
    l.CompanyId = RequireOwner(l.OwnerId, ownerName).CompanyId;
    RequireCompany(l.CompanyId);
    const QString problem = ValidateTaxLoss(l);
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    for (const TTaxLoss& other : GetLosses(l.OwnerId))
        if (other.Id != l.Id && other.LossYear == l.LossYear)
            throw ETaxSettingsError(Format("Strata z %d r. jest już wpisana - zmień ją.", l.LossYear));
    const QDateTime now = Clock::Now();
    const QDateTime readModifiedAt = l.ModifiedAt;
    if (l.Id != 0) {
        TTaxLoss stored;
        if (!FindLoss(l.Id, stored))
            throw ETaxSettingsError(
                QStringLiteral("Strata nie istnieje - mogła zostać usunięta na innym stanowisku."));
        l.CreatedAt = stored.CreatedAt;
    } else {
        l.CreatedAt = now;
    }
    l.ModifiedBy = login.trimmed();
    l.ModifiedAt = now;
    InTransaction([&] {
        if (l.Id != 0) {
            UpdateRow(QStringLiteral("strata_podatkowa"), kLossColumns, l.Id, readModifiedAt, kLossConflict,
                      [&](TDbQuery& q) { BindLoss(q, l); });
            TDbQuery del(*FConnection,
                         QStringLiteral("DELETE FROM strata_odliczenie WHERE id_strata_podatkowa = :id"));
            SetParamInteger(del, u"id", l.Id);
            del.ExecSQL();
        } else {
            l.Id = InsertRow(QStringLiteral("strata_podatkowa"), kLossColumns + QStringLiteral(", data_utworzenia"),
                             [&](TDbQuery& q) {
                                 BindLoss(q, l);
                                 SetParamDate(q, u"data_utworzenia", l.CreatedAt);
                             });
        }
        for (const TTaxLossDeduction& d : l.Deductions)
            InsertRow(QStringLiteral("strata_odliczenie"),
                      QStringLiteral("id_strata_podatkowa, rok, kwota, jednorazowe, uwagi"), [&](TDbQuery& q) {
                          SetParamInteger(q, u"id_strata_podatkowa", l.Id);
                          SetParamInteger(q, u"rok", d.Year);
                          SetParamCurrency(q, u"kwota", RoundToGrosz(d.Amount));
                          SetParamBoolean(q, u"jednorazowe", d.OneOff);
                          SetParamTextNullIfBlank(q, u"uwagi", d.Notes);
                      });
    });
    LogInfoFmt("Strata podatkowa właściciela %d z %d r. (%s zł) zapisana przez %s, odliczenia: %d.", l.OwnerId,
               l.LossYear, FormatAmountPl(l.Amount, 2).remove(u' '), l.ModifiedBy, int(l.Deductions.size()));
    if (!FindLoss(l.Id, loss))
        loss = l;
}

void TTaxSettingsRepository::DeleteLoss(int id)
{
    TTaxLoss loss;
    if (!FindLoss(id, loss))
        return;
    RequireCompany(loss.CompanyId);
    InTransaction([&] {
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM strata_odliczenie WHERE id_strata_podatkowa = :id"));
        SetParamInteger(del, u"id", id);
        del.ExecSQL();
        DeleteRow(QStringLiteral("strata_podatkowa"), id);
    });
    LogWarningFmt("Usunięto stratę podatkową właściciela %d z %d r.", loss.OwnerId, loss.LossYear);
}

Money TTaxSettingsRepository::LossDeductionFor(int ownerId, int year)
{
    return TaxLossDeductionsFor(GetLosses(ownerId), year);
}

// ---- reliefs ---------------------------------------------------------------------------------------

TPitReliefArray TTaxSettingsRepository::GetReliefs(int ownerId, int year)
{
    TPitReliefArray result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + kReliefColumns
                                 + QStringLiteral(" FROM pit_ulga WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok "
                                                  "ORDER BY id"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    for (q.Open(); !q.Eof(); q.Next())
        result.append(ReadRelief(q));
    return result;
}

bool TTaxSettingsRepository::FindRelief(int id, TPitRelief& relief)
{
    relief = TPitRelief();
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_wlasciciel, rok FROM pit_ulga WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    for (const TPitRelief& r : GetReliefs(q.Field(0).AsInteger(), q.Field(1).AsInteger()))
        if (r.Id == id) {
            relief = r;
            return true;
        }
    return false;
}

void TTaxSettingsRepository::SaveRelief(TPitRelief& relief, const QString& login)
{
    TPitRelief r = NormalizePitRelief(relief);
    QString ownerName;
    r.CompanyId = RequireOwner(r.OwnerId, ownerName).CompanyId;
    RequireCompany(r.CompanyId);
    TPitSettings pit;
    if (!FindPit(r.OwnerId, r.Year, pit))
        throw ETaxSettingsError(Format("Brak ustawień podatku dochodowego na %d r. - forma opodatkowania decyduje o "
                                       "ulgach. Uzupełnij je w kartotece właścicieli.",
                                       r.Year));
    const QString problem = ValidatePitRelief(r, pit.TaxForm);
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    TPitRelief stored;
    if (r.Id != 0 && !FindRelief(r.Id, stored))
        throw ETaxSettingsError(QStringLiteral("Ulga nie istnieje - mogła zostać usunięta na innym stanowisku."));
    const QDateTime readModifiedAt = r.ModifiedAt;
    r.ModifiedBy = login.trimmed();
    r.ModifiedAt = Clock::Now();
    if (r.Id != 0)
        UpdateRow(QStringLiteral("pit_ulga"), kReliefColumns, r.Id, readModifiedAt, kReliefConflict,
                  [&](TDbQuery& q) { BindRelief(q, r); });
    else
        r.Id = InsertRow(QStringLiteral("pit_ulga"), kReliefColumns, [&](TDbQuery& q) { BindRelief(q, r); });
    LogInfoFmt("Ulga PIT właściciela %d za %d r. zapisana przez %s: %s", r.OwnerId, r.Year, r.ModifiedBy,
               r.Describe());
    if (!FindRelief(r.Id, relief))
        relief = r;
}

void TTaxSettingsRepository::DeleteRelief(int id)
{
    TPitRelief relief;
    if (!FindRelief(id, relief))
        return;
    RequireCompany(relief.CompanyId);
    DeleteRow(QStringLiteral("pit_ulga"), id);
    LogInfoFmt("Usunięto ulgę PIT właściciela %d za %d r.: %s", relief.OwnerId, relief.Year, relief.Describe());
}

// ---- family status and other incomes -----------------------------------------------------------------

namespace {

const QString kSpouseColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, rodzaj, wspolne, imie, nazwisko, pesel, nip, data_urodzenia, adres, dochod, "
    "skladki_spoleczne, skladki_zaplacone, zaliczki_nalezne, zaliczki, uwagi, zmienil, data_modyfikacji, "
    "adres_jak_podatnika, wojewodztwo, powiat, gmina, ulica, nr_domu, nr_lokalu, miejscowosc, kod_pocztowy");
const QString kOtherIncomeColumns = QStringLiteral(
    "id_firma, id_wlasciciel, rok, skladki_spoleczne, skladki_zaplacone, uwagi, zmienil, data_modyfikacji");
const QString kSpouseConflict = QStringLiteral(
    "Stan rodzinny zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
const QString kOtherIncomeConflict = QStringLiteral(
    "Inne przychody zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");

void BindSpouse(TDbQuery& q, const TPitSpouse& s)
{
    SetParamInteger(q, u"id_firma", s.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", s.OwnerId);
    SetParamInteger(q, u"rok", s.Year);
    SetParamInteger(q, u"rodzaj", PitSpouseKindCode(s.Kind));
    SetParamBoolean(q, u"wspolne", s.Joint);
    SetParamText(q, u"imie", s.FirstName);
    SetParamText(q, u"nazwisko", s.LastName);
    SetParamText(q, u"pesel", s.Pesel);
    SetParamText(q, u"nip", s.Nip);
    SetParamDate(q, u"data_urodzenia", s.BirthDate);
    SetParamText(q, u"adres", s.Address);
    SetParamCurrency(q, u"dochod", RoundToGrosz(s.Income));
    SetParamCurrency(q, u"skladki_spoleczne", RoundToGrosz(s.SocialDeduction));
    SetParamCurrency(q, u"skladki_zaplacone", RoundToGrosz(s.Contributions));
    SetParamCurrency(q, u"zaliczki_nalezne", RoundToGrosz(s.AdvancesDue));
    SetParamCurrency(q, u"zaliczki", RoundToGrosz(s.AdvancesPaid));
    SetParamText(q, u"uwagi", s.Notes);
    SetParamText(q, u"zmienil", s.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", s.ModifiedAt);
    SetParamBoolean(q, u"adres_jak_podatnika", s.SameAddress);
    SetParamText(q, u"wojewodztwo", s.Voivodeship);
    SetParamText(q, u"powiat", s.County);
    SetParamText(q, u"gmina", s.Commune);
    SetParamText(q, u"ulica", s.Street);
    SetParamText(q, u"nr_domu", s.HouseNumber);
    SetParamText(q, u"nr_lokalu", s.FlatNumber);
    SetParamText(q, u"miejscowosc", s.City);
    SetParamText(q, u"kod_pocztowy", s.PostalCode);
}

TPitSpouse ReadSpouse(const TDbQuery& q)
{
    TPitSpouse s;
    s.Id = q.FieldByName(u"id").AsInteger();
    s.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    s.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    s.Year = q.FieldByName(u"rok").AsInteger();
    s.Kind = PitSpouseKindOfCode(q.FieldByName(u"rodzaj").AsInteger());
    s.Joint = q.FieldByName(u"wspolne").AsInteger() != 0;
    s.FirstName = q.FieldByName(u"imie").AsString();
    s.LastName = q.FieldByName(u"nazwisko").AsString();
    s.Pesel = q.FieldByName(u"pesel").AsString();
    s.Nip = q.FieldByName(u"nip").AsString();
    s.BirthDate = FieldDay(q.FieldByName(u"data_urodzenia"));
    s.Address = q.FieldByName(u"adres").AsString();
    s.Income = q.FieldByName(u"dochod").AsMoney();
    s.SocialDeduction = q.FieldByName(u"skladki_spoleczne").AsMoney();
    s.Contributions = q.FieldByName(u"skladki_zaplacone").AsMoney();
    s.AdvancesDue = q.FieldByName(u"zaliczki_nalezne").AsMoney();
    s.AdvancesPaid = q.FieldByName(u"zaliczki").AsMoney();
    s.Notes = q.FieldByName(u"uwagi").AsString();
    s.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    s.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    s.SameAddress = q.FieldByName(u"adres_jak_podatnika").AsInteger() != 0;
    s.Voivodeship = q.FieldByName(u"wojewodztwo").AsString();
    s.County = q.FieldByName(u"powiat").AsString();
    s.Commune = q.FieldByName(u"gmina").AsString();
    s.Street = q.FieldByName(u"ulica").AsString();
    s.HouseNumber = q.FieldByName(u"nr_domu").AsString();
    s.FlatNumber = q.FieldByName(u"nr_lokalu").AsString();
    s.City = q.FieldByName(u"miejscowosc").AsString();
    s.PostalCode = q.FieldByName(u"kod_pocztowy").AsString();
    return s;
}

void BindOtherIncome(TDbQuery& q, const TPitOtherIncome& o)
{
    SetParamInteger(q, u"id_firma", o.CompanyId);
    SetParamInteger(q, u"id_wlasciciel", o.OwnerId);
    SetParamInteger(q, u"rok", o.Year);
    SetParamCurrency(q, u"skladki_spoleczne", RoundToGrosz(o.SocialDeduction));
    SetParamCurrency(q, u"skladki_zaplacone", RoundToGrosz(o.Contributions));
    SetParamText(q, u"uwagi", o.Notes);
    SetParamText(q, u"zmienil", o.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", o.ModifiedAt);
}

} // namespace

TPitIncomeLineArray TTaxSettingsRepository::ReadIncomeLines(const QString& table, const QString& parentColumn,
                                                            int parentId)
{
    TPitIncomeLineArray lines;
    TDbQuery q(*FConnection, QStringLiteral("SELECT zrodlo, platnik, przychod, koszty, zaliczka FROM ") + table
                                 + QStringLiteral(" WHERE ") + parentColumn
                                 + QStringLiteral(" = :id ORDER BY kolejnosc, id"));
    SetParamInteger(q, u"id", parentId);
    for (q.Open(); !q.Eof(); q.Next()) {
        TPitIncomeLine line;
        line.Source = PitIncomeSourceOfCode(q.FieldByName(u"zrodlo").AsInteger());
        line.Payer = q.FieldByName(u"platnik").AsString();
        line.Revenue = q.FieldByName(u"przychod").AsMoney();
        line.Costs = q.FieldByName(u"koszty").AsMoney();
        line.Advance = q.FieldByName(u"zaliczka").AsMoney();
        lines.append(line);
    }
    return lines;
}

void TTaxSettingsRepository::ReplaceIncomeLines(const QString& table, const QString& parentColumn, int parentId,
                                                const TPitIncomeLineArray& lines)
{
    TDbQuery del(*FConnection,
                 QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + parentColumn + QStringLiteral(" = :id"));
    SetParamInteger(del, u"id", parentId);
    del.ExecSQL();
    for (int i = 0; i < lines.size(); ++i)
        InsertRow(table, parentColumn + QStringLiteral(", kolejnosc, zrodlo, platnik, przychod, koszty, zaliczka"),
                  [&](TDbQuery& q) {
                      SetParamInteger(q, parentColumn, parentId);
                      SetParamInteger(q, u"kolejnosc", i + 1);
                      SetParamInteger(q, u"zrodlo", PitIncomeSourceCode(lines[i].Source));
                      SetParamText(q, u"platnik", lines[i].Payer);
                      SetParamCurrency(q, u"przychod", RoundToGrosz(lines[i].Revenue));
                      SetParamCurrency(q, u"koszty", RoundToGrosz(lines[i].Costs));
                      SetParamCurrency(q, u"zaliczka", RoundToGrosz(lines[i].Advance));
                  });
}

TTaxForm TTaxSettingsRepository::RequirePitForm(int ownerId, int year)
{
    TPitSettings pit;
    if (!FindPit(ownerId, year, pit))
        throw ETaxSettingsError(
            Format("Brak ustawień podatku dochodowego na %d r. - uzupełnij je w kartotece właścicieli.", year));
    return pit.TaxForm;
}

bool TTaxSettingsRepository::FindSpouse(int ownerId, int year, TPitSpouse& spouse)
{
    spouse = TPitSpouse();
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + kSpouseColumns
                                 + QStringLiteral(" FROM pit_malzonek WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    TPitSpouse s = ReadSpouse(q);
    s.Incomes = ReadIncomeLines(QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"), s.Id);
    spouse = s;
    return true;
}

void TTaxSettingsRepository::SaveSpouse(TPitSpouse& spouse, const QString& login)
{
    TPitSpouse s = NormalizePitSpouse(spouse);
    QString ownerName;
    s.CompanyId = RequireOwner(s.OwnerId, ownerName).CompanyId;
    RequireCompany(s.CompanyId);
    const QString problem = ValidatePitSpouse(s, RequirePitForm(s.OwnerId, s.Year));
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    // One record per owner and year: the stored one is updated whatever key the caller holds.
    TPitSpouse stored;
    s.Id = FindSpouse(s.OwnerId, s.Year, stored) ? stored.Id : 0;
    s.ModifiedBy = login.trimmed();
    s.ModifiedAt = Clock::Now();
    InTransaction([&] {
        if (s.Id != 0)
            UpdateRow(QStringLiteral("pit_malzonek"), kSpouseColumns, s.Id, stored.ModifiedAt, kSpouseConflict,
                      [&](TDbQuery& q) { BindSpouse(q, s); });
        else
            s.Id = InsertRow(QStringLiteral("pit_malzonek"), kSpouseColumns, [&](TDbQuery& q) { BindSpouse(q, s); });
        ReplaceIncomeLines(QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"), s.Id, s.Incomes);
    });
    LogInfoFmt("Stan rodzinny właściciela %d za %d r. zapisany przez %s: %s%s", s.OwnerId, s.Year, s.ModifiedBy,
               PitSpouseKindText(s.Kind), s.Joint ? QStringLiteral(", wspólne rozliczenie") : QString());
    if (!FindSpouse(s.OwnerId, s.Year, spouse))
        spouse = s;
}

void TTaxSettingsRepository::DeleteSpouse(int ownerId, int year)
{
    TPitSpouse stored;
    if (!FindSpouse(ownerId, year, stored))
        return;
    RequireCompany(stored.CompanyId);
    InTransaction([&] {
        ReplaceIncomeLines(QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"), stored.Id, {});
        DeleteRow(QStringLiteral("pit_malzonek"), stored.Id);
    });
    LogInfoFmt("Usunięto stan rodzinny właściciela %d za %d r.", ownerId, year);
}

bool TTaxSettingsRepository::FindOtherIncome(int ownerId, int year, TPitOtherIncome& other)
{
    other = TPitOtherIncome();
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id, ") + kOtherIncomeColumns
                   + QStringLiteral(" FROM pit_inne_zrodla WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    TPitOtherIncome o;
    o.Id = q.FieldByName(u"id").AsInteger();
    o.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    o.OwnerId = q.FieldByName(u"id_wlasciciel").AsInteger();
    o.Year = q.FieldByName(u"rok").AsInteger();
    o.SocialDeduction = q.FieldByName(u"skladki_spoleczne").AsMoney();
    o.Contributions = q.FieldByName(u"skladki_zaplacone").AsMoney();
    o.Notes = q.FieldByName(u"uwagi").AsString();
    o.ModifiedBy = q.FieldByName(u"zmienil").AsString();
    o.ModifiedAt = FieldTime(q.FieldByName(u"data_modyfikacji"));
    o.Incomes = ReadIncomeLines(QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"), o.Id);
    other = o;
    return true;
}

void TTaxSettingsRepository::SaveOtherIncome(TPitOtherIncome& other, const QString& login)
{
    TPitOtherIncome o = NormalizePitOtherIncome(other);
    QString ownerName;
    o.CompanyId = RequireOwner(o.OwnerId, ownerName).CompanyId;
    RequireCompany(o.CompanyId);
    if (!o.HasData()) {
        DeleteOtherIncome(o.OwnerId, o.Year);
        o.Id = 0;
        other = o;
        return;
    }
    const QString problem = ValidatePitOtherIncome(o, RequirePitForm(o.OwnerId, o.Year));
    if (!problem.isEmpty())
        throw ETaxSettingsError(problem);
    TPitOtherIncome stored;
    o.Id = FindOtherIncome(o.OwnerId, o.Year, stored) ? stored.Id : 0;
    o.ModifiedBy = login.trimmed();
    o.ModifiedAt = Clock::Now();
    InTransaction([&] {
        if (o.Id != 0)
            UpdateRow(QStringLiteral("pit_inne_zrodla"), kOtherIncomeColumns, o.Id, stored.ModifiedAt,
                      kOtherIncomeConflict, [&](TDbQuery& q) { BindOtherIncome(q, o); });
        else
            o.Id = InsertRow(QStringLiteral("pit_inne_zrodla"), kOtherIncomeColumns,
                             [&](TDbQuery& q) { BindOtherIncome(q, o); });
        ReplaceIncomeLines(QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"), o.Id,
                           o.Incomes);
    });
    LogInfoFmt("Inne przychody właściciela %d za %d r. zapisane przez %s: źródeł %d, dochód %s", o.OwnerId, o.Year,
               o.ModifiedBy, int(o.Incomes.size()), FormatAmountPl(o.TotalIncome(), 2).remove(u' '));
    if (!FindOtherIncome(o.OwnerId, o.Year, other))
        other = o;
}

void TTaxSettingsRepository::DeleteOtherIncome(int ownerId, int year)
{
    TPitOtherIncome stored;
    if (!FindOtherIncome(ownerId, year, stored))
        return;
    RequireCompany(stored.CompanyId);
    InTransaction([&] {
        ReplaceIncomeLines(QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"), stored.Id,
                           {});
        DeleteRow(QStringLiteral("pit_inne_zrodla"), stored.Id);
    });
    LogInfoFmt("Usunięto inne przychody właściciela %d za %d r.", ownerId, year);
}

TPitInternetHistory TTaxSettingsRepository::InternetHistory(int ownerId, int year, TPitReliefPerson person)
{
    TPitInternetHistory history;
    const auto collect = [&](const QString& sql, bool deducted, bool withPerson) {
        TDbQuery q(*FConnection, sql);
        SetParamInteger(q, u"id_wlasciciel", ownerId);
        SetParamInteger(q, u"rok", year);
        if (withPerson)
            SetParamInteger(q, u"osoba", PitReliefPersonCode(person));
        for (q.Open(); !q.Eof(); q.Next())
            AddPitYear(deducted ? history.DeductedYears : history.KnownYears, q.Field(0).AsInteger());
    };
    const QString owned = QStringLiteral(" WHERE id_wlasciciel = :id_wlasciciel AND rok < :rok");
    collect(QStringLiteral("SELECT DISTINCT rok FROM pit_ulga") + owned
                + QStringLiteral(" AND osoba = :osoba AND rodzaj = 2 AND kwota > 0"),
            true, true);
    if (person == prpSpouse) {
        collect(QStringLiteral("SELECT DISTINCT rok FROM pit_ulga") + owned + QStringLiteral(" AND osoba = :osoba"),
                false, true);
        collect(QStringLiteral("SELECT DISTINCT rok FROM pit_malzonek") + owned
                    + QStringLiteral(" AND wspolne <> 0 AND rodzaj IN (1, 3)"),
                false, false);
        return history;
    }
    for (const QString& table : {QStringLiteral("pit_ulga"), QStringLiteral("pit_malzonek"),
                                 QStringLiteral("pit_inne_zrodla"), QStringLiteral("zeznanie_pit")})
        if (TableExists(*FConnection, table))
            collect(QStringLiteral("SELECT DISTINCT rok FROM ") + table + owned, false, false);
    return history;
}

} // namespace vendaro
