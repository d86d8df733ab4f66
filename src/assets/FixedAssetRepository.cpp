/*
 * Reads fixed-asset cards and gives the saving and depreciation code its common ground: schema
 * set-up, transactions, inserts and parameter binding. A single column mapping supplies the SELECT
 * list, the insert columns and the row reader, so they cannot drift apart. Card lookups go through
 * QueryAssets, which puts a condition behind that list and reads the rows to the end. Suspensions
 * and vehicles come from their own stores over the same connection. The constructor registers the
 * migrations that CreateSchema runs, and the tables have to exist before cards are read.
 */
#include "assets/FixedAssetRepository.h"

#include "assets/FixedAssetSchema.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/RowMap.h"
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/vehicles/VehicleRepository.h"

namespace vendaro {

namespace {

// A card column of a stored code: the code functions of the card do the
// conversion, and an unknown code read back raises their range error.
template <class E>
struct TCodeColumn {
    int (*ToCode)(E);
    E (*FromCode)(int);
};

// The card's columns in the order of the table; the one mapping of its SELECT,
// INSERT and UPDATE.
class TCardMapping final : public TRowMap<TFixedAsset> {
public:
    // A column added here enters the SELECT at once, so the table needs it too, or card reads
    // fail.
    TCardMapping()
    {
        // As the key, id is in the SELECT list but not in InsertColumns; an insert leaves it to
        // the database.
        Key<&TFixedAsset::Id>(QStringLiteral("id"));
        Integer<&TFixedAsset::CompanyId>(QStringLiteral("id_firma"));
        Code<&TFixedAsset::Kind, &FixedAssetKindCode, &FixedAssetKindFromCode>(QStringLiteral("rodzaj"));
        Text<&TFixedAsset::InventoryNumber>(QStringLiteral("numer_inwentarzowy"), cfNullable);
        Text<&TFixedAsset::Name>(QStringLiteral("nazwa"), cfNullable);
        Text<&TFixedAsset::KstSymbol>(QStringLiteral("symbol_kst"), cfNullable);
        Code<&TFixedAsset::IntangibleKind, &IntangibleKindCode, &IntangibleKindFromCode>(QStringLiteral("rodzaj_wnip"));
        Day<&TFixedAsset::AcquisitionDate>(QStringLiteral("data_nabycia"));
        Day<&TFixedAsset::UseDate>(QStringLiteral("data_przyjecia"));
        Day<&TFixedAsset::EntryDate>(QStringLiteral("data_wprowadzenia"));
        Text<&TFixedAsset::Document>(QStringLiteral("dokument"), cfNullable);
        Code<&TFixedAsset::Source, &AssetSourceCode, &AssetSourceFromCode>(QStringLiteral("zrodlo"));
        Amount<&TFixedAsset::InitialValue>(QStringLiteral("wartosc_poczatkowa"), 2);
        Amount<&TFixedAsset::BusinessUsePercent>(QStringLiteral("procent_wykorzystania"), 2);
        Code<&TFixedAsset::Method, &DepreciationMethodCode, &DepreciationMethodFromCode>(QStringLiteral("metoda"));
        Amount<&TFixedAsset::Rate>(QStringLiteral("stawka"), 2);
        Amount<&TFixedAsset::Coefficient>(QStringLiteral("wspolczynnik"), 2);
        Integer<&TFixedAsset::IndividualMonths>(QStringLiteral("okres_indywidualny"));
        Code<&TFixedAsset::IndividualBasis, &IndividualBasisCode, &IndividualBasisFromCode>(
            QStringLiteral("podstawa_indywidualna"));
        Boolean<&TFixedAsset::ShortBuilding>(QStringLiteral("budynek_krotki"));
        Integer<&TFixedAsset::YearsUsedBefore>(QStringLiteral("lata_uzywania"));
        Code<&TFixedAsset::Frequency, &DepreciationFrequencyCode, &DepreciationFrequencyFromCode>(
            QStringLiteral("czestotliwosc"));
        Amount<&TFixedAsset::OneOffAmount>(QStringLiteral("kwota_jednorazowa"), 2);
        Integer<&TFixedAsset::VehicleId>(QStringLiteral("id_pojazd"));
        Amount<&TFixedAsset::CostLimit>(QStringLiteral("limit_wartosci"), 2);
        Amount<&TFixedAsset::OpeningAccumulated>(QStringLiteral("umorzenie_poczatkowe"), 2);
        Amount<&TFixedAsset::OpeningYearDepreciation>(QStringLiteral("odpisy_roku_przejscia"), 2);
        Day<&TFixedAsset::DisposalDate>(QStringLiteral("data_zbycia"));
        Code<&TFixedAsset::DisposalKind, &DisposalKindCode, &DisposalKindFromCode>(QStringLiteral("sposob_zbycia"));
        Text<&TFixedAsset::DisposalReason>(QStringLiteral("przyczyna_zbycia"), cfNullable);
        Text<&TFixedAsset::Notes>(QStringLiteral("uwagi"), cfNullable);
        Integer<&TFixedAsset::Version>(QStringLiteral("wersja"));
        DateTime<&TFixedAsset::CreatedAt>(QStringLiteral("data_utworzenia"));
        DateTime<&TFixedAsset::ModifiedAt>(QStringLiteral("data_modyfikacji"));
        Integer<&TFixedAsset::PurchaseInvoiceId>(QStringLiteral("id_faktura_zakupu"));
        Integer<&TFixedAsset::SeasonMonths>(QStringLiteral("sezon_miesiace"));
        Amount<&TFixedAsset::InputVat>(QStringLiteral("vat_naliczony"), 2);
        Amount<&TFixedAsset::VatDeductionPercent>(QStringLiteral("vat_odliczenie"), 2);
        Boolean<&TFixedAsset::DisposalVatExempt>(QStringLiteral("zbycie_zwolnione"));
        Boolean<&TFixedAsset::VatProportion>(QStringLiteral("vat_proporcja"));
        Integer<&TFixedAsset::ProjectId>(QStringLiteral("id_projekt"), cfNullable);
        Amount<&TFixedAsset::DisposalValue>(QStringLiteral("zbycie_wartosc"), 2);
        Text<&TFixedAsset::DisposalVatRate>(QStringLiteral("zbycie_stawka_vat"), cfNullable);
        Amount<&TFixedAsset::DisposalVat>(QStringLiteral("zbycie_vat"), 2);
        Integer<&TFixedAsset::DisposalInvoiceId>(QStringLiteral("id_faktura_sprzedazy"));
        Integer<&TFixedAsset::DisposalVatEntryId>(QStringLiteral("id_rejestr_vat_zbycie"));
    }

private:
    // The member and both conversions are template arguments, so the lambdas below need no
    // captures.
    template <auto M, auto ToCode, auto FromCode>
    void Code(const QString& name)
    {
        TColumn c;
        c.Name = name;
        c.Kind = TColumnKind::Enum;
        // The row comes as an untyped pointer; the cast holds only for TFixedAsset rows, so such a
        // column must not go into another type's mapping.
        c.GetEnum = [](const void* r) { return ToCode(static_cast<const TFixedAsset*>(r)->*M); };
        c.SetEnum = [](void* r, int v) { static_cast<TFixedAsset*>(r)->*M = FromCode(v); };
        Add(std::move(c));
    }
};

// Letter case ignored for ASCII letters only (the stems are ASCII).
bool StartsWithAsciiNoCase(const QString& text, const QString& stem)
{
    // Keeps text[i] in range below. A text equal to the stem passes, which leaves the caller an
    // empty rest to deal with.
    if (text.size() < stem.size())
        return false;
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const char16_t a = text[i].unicode();
        const char16_t b = stem[i].unicode();
        // Shifts A to Z only, so "st/2025/" matches "ST/2025/" while any non-ASCII letter has to
        // match exactly.
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
        if (lower(a) != lower(b))
            return false;
    }
    return true;
}

const TCardMapping& Cards()
{
    // Built on the first call and then shared by all repositories; C++ makes this initialisation
    // thread-safe, and the object is const afterwards.
    static const TCardMapping mapping;
    return mapping;
}

} // namespace

// ---- construction and schema --------------------------------------------------------------------

TFixedAssetRepository::TFixedAssetRepository(TDbConnection* connection,
                                             std::shared_ptr<IFixedAssetCompanyData> companyData)
    : FConnection(connection)
{
    // Has to come before the lines below, which dereference the pointer.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Ewidencja środków trwałych wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EFixedAssetError(
            Format("Ewidencja środków trwałych jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider));
    // Decides whether InsertReturningId adds the OUTPUT clause.
    FIsSqlServer = provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
    // FCompanyData is non-null from here on, because CreateFixedAssetCompanyData falls back to the
    // null object. A factory installed later does not reach this instance.
    FCompanyData = companyData ? std::move(companyData) : CreateFixedAssetCompanyData(*connection);
    // Runs for every repository constructed, so the registration has to bear repetition.
    RegisterFixedAssetMigrations();
}

// Defined here because destroying the unique_ptr to TCompanyRepository needs the complete type,
// which the header only forward-declares.
TFixedAssetRepository::~TFixedAssetRepository() = default;

bool TFixedAssetRepository::IsSupportedProvider(const QString& provider)
{
    // The whole name must match apart from letter case: "sqlite" passes, a name with a version
    // behind it does not.
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
           || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

bool TFixedAssetRepository::SchemaExists()
{
    // Looks for tables, not their columns, and does not ask about the suspensions or the company
    // data's own tables.
    return FCompanies->SchemaExists() && TableExists(*FConnection, QStringLiteral("srodek_trwaly"))
           && TableExists(*FConnection, QStringLiteral("srodek_trwaly_zmiana"))
           && TableExists(*FConnection, QStringLiteral("amortyzacja_odpis"));
}

void TFixedAssetRepository::CreateSchema()
{
    // These stores raise exception types of their own; rethrowing them with the same message lets
    // callers catch EFixedAssetError alone.
    try {
        FCompanies->CreateSchema();
        FCompanyData->CreateSchema();
        TBusinessSuspensionRepository(FConnection).CreateSchema();
    } catch (const ECompanyError& e) {
        throw EFixedAssetError(e.Message());
    } catch (const EBusinessSuspensionError& e) {
        throw EFixedAssetError(e.Message());
    }
    QString error;
    // The migrator reports failure through its result and the error text, which become the
    // exception here.
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kFixedAssetMigrationModule, error))
        throw EFixedAssetError(error);
}

TKstCatalog& TFixedAssetRepository::Catalog()
{
    if (!FCatalog) {
        // FToday starts out invalid, which stands for the clock's date. Only the first call reads
        // it and FSchemas, so both have to be set before then.
        const QDate today = FToday.isValid() ? FToday.date() : Clock::Today();
        FCatalog = TKstCatalog::CreateFrom(FSchemas, today);
    }
    return *FCatalog;
}

// ---- card reads ---------------------------------------------------------------------------------

QString TFixedAssetRepository::CardColumns() { return Cards().ColumnList(); }

QString TFixedAssetRepository::CardColumnsWithoutId() { return Cards().InsertColumns().join(QStringLiteral(", ")); }

QString TFixedAssetRepository::CardSelectSql(const QString& condition)
{
    // The condition goes into the SQL as it is, so it must be fixed text with values as
    // parameters. Inventory numbers sort as text, so "ST/2025/1000" comes before "ST/2025/999"; id
    // settles ties.
    return QStringLiteral("SELECT ") + CardColumns() + QStringLiteral(" FROM srodek_trwaly WHERE ") + condition
           + QStringLiteral(" ORDER BY numer_inwentarzowy, id");
}

TFixedAssets TFixedAssetRepository::GetAssets(int companyId)
{
    return QueryAssets(QStringLiteral("id_firma = :id"), QStringLiteral("id"), companyId);
}

bool TFixedAssetRepository::FindById(int id, TFixedAsset& asset)
{
    const TFixedAssets found = QueryAssets(QStringLiteral("id = :id"), QStringLiteral("id"), id);
    // A miss overwrites the caller's card with a default one, so no earlier data stays in it.
    asset = found.isEmpty() ? TFixedAsset() : found.first();
    return !found.isEmpty();
}

bool TFixedAssetRepository::FindBySaleInvoice(int invoiceId, TFixedAsset& asset)
{
    asset = TFixedAsset();
    // Zero on a card means no sale invoice, as in SaleInvoiceIds; searching for it could return a
    // card that was never sold.
    if (invoiceId < 1)
        return false;
    const TFixedAssets found = QueryAssets(QStringLiteral("id_faktura_sprzedazy = :id"), QStringLiteral("id"), invoiceId);
    if (found.isEmpty())
        return false;
    // If several cards share the invoice, the first in inventory-number order is returned.
    asset = found.first();
    return true;
}

QList<int> TFixedAssetRepository::SaleInvoiceIds(int companyId, int year)
{
    QList<int> ids;
    // Filters the loaded cards in memory. An invoice that sold two cards appears twice, and
    // disposals of other kinds are left out even when they carry an invoice.
    for (const TFixedAsset& a : GetAssets(companyId))
        if (a.DisposalKind == dkSale && a.DisposalInvoiceId != 0 && a.DisposalDate.isValid()
            && a.DisposalDate.year() == year)
            ids << a.DisposalInvoiceId;
    return ids;
}

QString TFixedAssetRepository::NextInventoryNumber(int companyId, TFixedAssetKind kind, int year)
{
    // For 2025 the stem is "ST/2025/" for a tangible asset and "WNiP/2025/" for any other kind.
    // With "ST/2025/007" and "st/2025/012" stored, largest ends at 12 and the result is
    // "ST/2025/013".
    const QString stem =
        Format("%s/%d/", kind == fakTangible ? QStringLiteral("ST") : QStringLiteral("WNiP"), year);
    qint64 largest = 0;
    for (const TFixedAsset& a : GetAssets(companyId)) {
        if (!StartsWithAsciiNoCase(a.InventoryNumber, stem))
            continue;
        // Only a rest of digits alone counts: "ABC", "-3" and " 12" do not.
        const QStringView rest = QStringView(a.InventoryNumber).mid(stem.size());
        // Eighteen digits always fit a qint64, with room for the added one; a longer rest could
        // overflow the conversion, so it is ignored.
        bool digits = !rest.isEmpty() && rest.size() <= 18;
        for (const QChar ch : rest)
            digits = digits && ch >= u'0' && ch <= u'9';
        if (digits)
            largest = std::max(largest, rest.toLongLong());
    }
    // Pads to at least three digits: no match gives 001, and 999 is followed by 1000. Gaps below
    // the largest number are not filled.
    return stem + Format("%.3d", largest + 1);
}

QDate TFixedAssetRepository::TransitionDate(int companyId) { return FCompanyData->TransitionDate(companyId); }

TBusinessSuspensions TFixedAssetRepository::GetSuspensions(int companyId)
{
    return TBusinessSuspensionRepository(FConnection).GetSuspensions(companyId);
}

TVehicles TFixedAssetRepository::GetVehicles(int companyId)
{
    if (!TableExists(*FConnection, QStringLiteral("pojazd")))
        return {};
    return TVehicleRepository(*FConnection).GetVehicles(companyId);
}

// ---- shared with the other parts of the store -------------------------------------------------

std::unique_ptr<TDbQuery> TFixedAssetRepository::NewQuery(const QString& sql)
{
    // The caller owns the query, and the borrowed connection has to outlive it.
    return std::make_unique<TDbQuery>(*FConnection, sql);
}

int TFixedAssetRepository::InsertReturningId(const QString& table, const QString& columns, const QString& values,
                                             const std::function<void(TDbQuery&)>& fill)
{
    // Table, columns and values are pasted in unchanged, so they must come from code; data goes in
    // through fill. For columns "a, b" SQL Server gets "(a, b) OUTPUT INSERTED.id VALUES (:a,
    // :b)", since its syntax wants OUTPUT before VALUES. The table's key has to be named id.
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + u')';
    if (FIsSqlServer)
        sql += QStringLiteral(" OUTPUT INSERTED.id");
    sql += QStringLiteral(" VALUES (") + values + u')';
    TDbQuery query(*FConnection, sql);
    if (fill)
        fill(query);
    return int(ExecInsertReturningId(query));
}

void TFixedAssetRepository::InTransaction(const std::function<void()>& work)
{
    RunInTransaction(*FConnection, work);
}

TCompany TFixedAssetRepository::RequireCompany(int companyId)
{
    TCompany company;
    // Zero is refused without a query; the kind check below needs the company loaded here.
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw EFixedAssetError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (!IsBusinessKind(company.Kind))
        throw EFixedAssetError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - ewidencja "
                                      "środków trwałych jej nie dotyczy.",
                                      company.ShortName));
    return company;
}

TFixedAsset TFixedAssetRepository::RequireAsset(int assetId)
{
    TFixedAsset asset;
    // An unsaved card has id 0 and skips the query; an id no longer in the table gets the same
    // message.
    if (assetId == 0 || !FindById(assetId, asset))
        throw EFixedAssetError(QStringLiteral("Najpierw zapisz kartę środka trwałego."));
    // Called for its exceptions alone: a card is refused too when its company is missing or not of
    // a business kind.
    RequireCompany(asset.CompanyId);
    return asset;
}

QString TFixedAssetRepository::ParamList(const QString& columns)
{
    // Turns "id_firma, rodzaj" into ":id_firma, :rodzaj". Trimming drops the blank that
    // CardColumnsWithoutId puts after each comma. The list must not be empty, or a lone colon
    // results.
    QStringList params;
    for (const QString& name : columns.split(u','))
        params << u':' + name.trimmed();
    return params.join(QStringLiteral(", "));
}

TFixedAssets TFixedAssetRepository::QueryAssets(const QString& condition, const QString& paramName, int value)
{
    TFixedAssets result;
    TDbQuery query(*FConnection, CardSelectSql(condition));
    // The name is given without its colon and has to match the placeholder in the condition: "id"
    // for ":id".
    query.ParamByName(paramName).SetAsInteger(value);
    query.Open();
    // The columns are looked up once for all the rows.
    const auto reader = Cards().Reader(query);
    // Every row is copied into the result before the local query is destroyed; no rows give an
    // empty list.
    for (; !query.Eof(); query.Next())
        result << reader.Read();
    return result;
}

// Reads the row the query stands on, without moving it. For many rows a Reader, as in QueryAssets,
// saves repeated column lookups.
TFixedAsset TFixedAssetRepository::ReadAsset(const TDbQuery& query) { return Cards().Read(query); }

void TFixedAssetRepository::SetAssetParams(TDbQuery& query, const TFixedAsset& asset) { Cards().Bind(query, asset); }

// Gives out the shared mapping by reference; it lives until the program ends, so callers may keep
// the reference.
const TRowMapping& TFixedAssetRepository::CardMapping() { return Cards(); }

} // namespace vendaro
