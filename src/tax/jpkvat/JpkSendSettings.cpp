/*
 * Keeps each company's JPK sending settings in one table row and finds the revenue amount that
 * authorises a sending. Get starts from the defaults and lays the stored row over them; Save
 * checks the settings, updates or inserts the row and reads it back through Get. Both use the same
 * column map, so a new setting needs its column there. Get works without the table, but Save needs
 * it, so CreateSchema has to come before the first Save.
 */
#include "tax/jpkvat/JpkSendSettings.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceSchema.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"

namespace vendaro {

namespace {

const QString kTable = QStringLiteral("rejestr_vat_jpk_wysylka");

// The text lives inside the function so that it is constructed at first use, whatever order the
// program's other static objects are set up in.
QString& Location()
{
    static QString location;
    return location;
}

using R = TJpkSendSettings;

// A revenue is stored with its year or not at all.
void BindRevenueYear(TDbParam& p, const R& r) { BindIntegerValue(p, r.RevenueYear, cfNullable); }
void BindRevenue(TDbParam& p, const R& r)
{
    // The year tells a revenue of zero from no revenue: year 2022 with amount 0 stores 0, while
    // year 0 with amount 500 stores NULL.
    if (r.RevenueYear != 0)
        BindAmountValue(p, r.Revenue, 2);
    else
        p.SetNull(ftBCD);
}

// The company id is in the map as an ordinary column, so the same bound record fills both the
// insert and the WHERE of the update in Save. Stored has no column; Get sets it.
const TRowMap<R>& Map()
{
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        m.Integer<&R::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Custom(
                QStringLiteral("sposob_uwierzytelnienia"),
                [](TDbParam& p, const R& r) { BindIntegerValue(p, JpkVatAuthMethodCode(r.AuthMethod)); },
                [](const TDbField& f, R& r) { r.AuthMethod = JpkVatAuthMethodFromCode(f.AsInteger()); })
            .Text<&R::CertificateThumbprint>(QStringLiteral("certyfikat"), cfNullable)
            .Custom(QStringLiteral("rok_przychodu"), &BindRevenueYear,
                    [](const TDbField& f, R& r) { r.RevenueYear = f.AsInteger(); })
            .Custom(QStringLiteral("przychod"), &BindRevenue,
                    [](const TDbField& f, R& r) { r.Revenue = ReadAmountValue(f); })
            .Custom(
                QStringLiteral("srodowisko"),
                [](TDbParam& p, const R& r) { BindTextValue(p, JpkEnvironmentCode(r.Environment)); },
                [](const TDbField& f, R& r) { r.Environment = JpkEnvironmentFromCode(f.AsString()); })
            .Text<&R::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&R::ModifiedAt>(QStringLiteral("data_zmiany"));
        return m;
    }();
    return map;
}

} // namespace

TJpkSendSettings TJpkSendSettings::Defaults(int companyId)
{
    // A plain TJpkSendSettings starts with jamNone, which Save refuses; the defaults choose a
    // method that passes that check.
    TJpkSendSettings s;
    s.CompanyId = companyId;
    s.AuthMethod = jamAuthData;
    s.Environment = jgeProduction;
    return s;
}

// Only the calendar year counts: 1 January and 31 December 2026 both give 2024.
int TJpkSendSettings::RevenueYearFor(const QDate& day) { return (day.isValid() ? day : Clock::Today()).year() - 2; }

bool TJpkSendSettings::TryParseAmount(const QString& text, Money& amount)
{
    QString plain = text;
    // Blanks go first, the no-break space included, so "1 234,50" becomes "1234.50" before
    // parsing.
    plain.remove(QChar(u' ')).remove(QChar(0x00A0)).replace(u',', u'.');
    // Set before any check, so a refused text leaves 0 and not the caller's earlier amount.
    amount = Money();
    if (plain.isEmpty())
        return true;
    // Only one full stop may remain: "1.234,56" is not an amount.
    const std::optional<Money> parsed = ParseTypedAmount(plain);
    if (!parsed || plain.count(u'.') > 1 || parsed->Sign() < 0)
        return false;
    amount = *parsed;
    return true;
}

QString TJpkSendSettings::FormatAmount(Money amount) { return FormatAmountPl(amount); }

QString JpkSendSettingsLocation() { return Location(); }

void SetJpkSendSettingsLocation(const QString& location) { Location() = location; }

QString JpkEServicesPortal()
{
    const QString value = RegistryAddressSetting(kJpkEServicesPortalSetting);
    return value.isEmpty() ? kJpkEServicesPortal : value;
}

TJpkSendSettingsRepository::TJpkSendSettingsRepository(TDbConnection* connection) : FConnection(connection)
{
    // The null check must precede ProviderName, which is called through the pointer. The
    // connection is not owned and has to outlive the repository.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Dane wysyłki JPK_VAT wymagają połączenia z bazą danych."));
    if (!TVatRegisterRepository::IsSupportedProvider(connection->ProviderName()))
        throw EJpkSendSettingsError(Format("Dane wysyłki JPK_VAT są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).",
                                           connection->ProviderName()));
    RegisterVatRegisterMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined here because the header only declares TCompanyRepository, and unique_ptr needs the
// complete type to delete it.
TJpkSendSettingsRepository::~TJpkSendSettingsRepository() = default;

void TJpkSendSettingsRepository::CreateSchema()
{
    // The invoice tables are ensured before the VAT register module migrates. Failures of either
    // step reach the caller as EJpkSendSettingsError, the second from a false result with its
    // text.
    try {
        EnsureInvoiceTables(*FConnection);
    } catch (const Exception& e) {
        throw EJpkSendSettingsError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kVatRegisterMigrationModule, error))
        throw EJpkSendSettingsError(error);
}

bool TJpkSendSettingsRepository::SchemaExists() { return TableExists(*FConnection, kTable); }

TJpkSendSettings TJpkSendSettingsRepository::Get(int companyId)
{
    TJpkSendSettings settings = TJpkSendSettings::Defaults(companyId);
    // A database not yet migrated gives the defaults with Stored false instead of a failing
    // select.
    if (!SchemaExists())
        return settings;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM ") + kTable
                                 + QStringLiteral(" WHERE id_firma = :id_firma"));
    SetParamId(q, u"id_firma", companyId);
    q.Open();
    if (q.Eof())
        return settings;
    Map().Read(q, settings);
    // Half a pair counts as none: year 2022 with a NULL amount is reset to year 0, so RevenueFor
    // does not take it for a stored zero.
    if (q.FieldByName(u"rok_przychodu").IsNull() || q.FieldByName(u"przychod").IsNull()) {
        settings.RevenueYear = 0;
        settings.Revenue = Money();
    }
    settings.CompanyId = companyId;
    settings.Stored = true;
    return settings;
}

void TJpkSendSettingsRepository::Save(TJpkSendSettings& settings, const QString& login)
{
    // The upper bound relies on jamExternalSignature being the last valid method in the
    // enumeration.
    if (settings.AuthMethod == jamNone || settings.AuthMethod > jamExternalSignature)
        throw EJpkSendSettingsError(QStringLiteral("Wybierz sposób uwierzytelnienia wysyłki JPK_VAT."));
    if (settings.RevenueYear != 0 && settings.Revenue.Sign() < 0)
        throw EJpkSendSettingsError(QStringLiteral("Przychód z zeznania nie może być ujemny."));
    // The stamps go into a copy, so the caller's settings stay as they were if a statement throws.
    TJpkSendSettings row = settings;
    row.ModifiedBy = login;
    row.ModifiedAt = Clock::Now();
    TDbQuery update(*FConnection, Map().UpdateSql(kTable, QStringLiteral("id_firma = :id_firma")));
    Map().Bind(update, row);
    // No row updated means the company has none yet, so the same record is inserted.
    if (update.ExecSQL() == 0)
        Map().Insert(*FConnection, kTable, row, false);
    settings = Get(settings.CompanyId);
}

bool TJpkSendSettingsRepository::RevenueFor(const TJpkSendSettings& settings, int year, Money& amount, QString& source)
{
    amount = Money();
    source.clear();
    // The year is compared with RevenueYear itself, so callers pass the year of the return, as
    // RevenueYearFor gives it. A stored 2023 does not serve a request for 2024, which goes on to
    // the opening data.
    if (settings.HasRevenueFor(year)) {
        amount = settings.Revenue;
        source = QStringLiteral("ustawienia wysyłki");
        return true;
    }
    bool found = false;
    Money opening;
    // A database error while reading the opening data counts as no amount: the result is false,
    // with amount 0 and an empty source. Other exceptions pass through.
    try {
        found = CompanyVatData(*FConnection)->TaxReturnRevenue(settings.CompanyId, year, opening);
    } catch (const EDatabaseError&) {
        found = false;
    }
    if (!found)
        return false;
    amount = opening;
    source = QStringLiteral("dane początkowe");
    return true;
}

} // namespace vendaro
