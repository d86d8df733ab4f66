// The ledger repository's construction, its shared helpers, the schema and
// the kind of records of a company's year.
#include "ledger/repository/LedgerRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "ledger/model/LedgerSchema.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

// The names serve twice: as columns and, through SqlParamList and SqlSetList, as the parameters of
// the same name, so a change here also changes which parameters a statement expects. The id is
// left out because the database assigns it. The pieces of the literal are joined as they stand, so
// each line but the last must end with its comma, or two names would run together.
const QString kLedgerEntryColumns = QStringLiteral(
    "id_firma, rodzaj, rok, miesiac, lp, data_zdarzenia, data_wpisu, numer_ksef, numer_dowodu, "
    "kontrahent_identyfikator, kontrahent_nazwa, kontrahent_adres, opis, sprzedaz, pozostale_przychody, "
    "zakup_towarow, koszty_uboczne, wynagrodzenia, pozostale_wydatki, kolumna17_opis, kolumna17_kwota, br_opis, "
    "br_kwota, uwagi, zrodlo, id_zrodla, skrot_zrodla, poprawiony, utworzyl, data_utworzenia, zmienil, "
    "data_modyfikacji, id_wlasciciel, zbycie_majatku, id_projekt, narzut_projekt");

namespace {

// Splits at every comma, so an item must be a plain name and not an expression with commas of its
// own. An empty text gives one empty name, not an empty list.
QStringList ColumnNames(const QString& columns)
{
    QStringList names = columns.split(u',');
    for (QString& name : names)
        name = name.trimmed();
    return names;
}

} // namespace

// Keeps the order of the columns, which an INSERT needs to pair each value with its column.
QString SqlParamList(const QString& columns)
{
    QStringList params;
    for (const QString& name : ColumnNames(columns))
        params << u':' + name;
    return params.join(QStringLiteral(", "));
}

QString SqlSetList(const QString& columns)
{
    QStringList sets;
    for (const QString& name : ColumnNames(columns))
        sets << name + QStringLiteral(" = :") + name;
    return sets.join(QStringLiteral(", "));
}

QDateTime FieldDateOrZero(const TDbField& field) { return field.IsNull() ? QDateTime() : field.AsDateTime(); }

// The precision .2 pads the month with a zero; the month is passed first, the reverse of the
// parameters.
QString LedgerMonthText(int year, int month) { return Format("%.2d/%d", month, year); }

// Any whitespace goes at the ends, but inside the text only the plain space does: a tab or a
// no-break space there stays. Letters outside a..z keep their case, so "fż 1" becomes "Fż1" and
// differs from "FŻ1".
QString NormalizeDocumentNo(const QString& text)
{
    QString result;
    const QString trimmed = text.trimmed();
    result.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if (c == u' ')
            continue;
        result += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - (u'a' - u'A')) : c;
    }
    return result;
}

// Keeps the order of the given entries; one that matches both ways is still added once.
TLedgerEntryArray LedgerEntriesOfDocument(const TLedgerEntryArray& entries, const QString& documentNo,
                                          const QString& ksefNumber)
{
    const QString key = NormalizeDocumentNo(documentNo);
    const QString ksef = ksefNumber.trimmed();
    TLedgerEntryArray result;
    for (const TLedgerEntry& e : entries) {
        // Without the test for an empty key, a document with no number would match every entry
        // that has none; the KSeF number is guarded likewise.
        const bool byNumber = !key.isEmpty() && NormalizeDocumentNo(e.DocumentNo) == key;
        const bool byKsef = !ksef.isEmpty() && e.KsefNumber.trimmed().compare(ksef, Qt::CaseInsensitive) == 0;
        if (byNumber || byKsef)
            result.append(e);
    }
    return result;
}

// SQL Server wants the OUTPUT clause between the column list and VALUES: table t with "a, b" gives
// "INSERT INTO t (a, b) OUTPUT INSERTED.id VALUES (:a, :b)".
QString LedgerInsertSql(const QString& table, const QString& columns, const QString& params, bool sqlServer)
{
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(")")
           + (sqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString()) + QStringLiteral(" VALUES (") + params
           + QStringLiteral(")");
}

// ---- construction ------------------------------------------------------------

TLedgerRepository::TLedgerRepository(TDbConnection* connection) : FConnection(connection)
{
    // Comes before the provider test, which already calls the connection. The repository keeps the
    // bare pointer and does not own it, so the connection must outlive it.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Księga przychodów i rozchodów wymaga połączenia z bazą danych."));
    if (!IsSupportedProvider(connection->ProviderName()))
        throw ELedgerError(Format("Księga przychodów i rozchodów jest obsługiwana w bazach SQL Server i SQLite "
                                  "(wybrano: %s).",
                                  connection->ProviderName()));
    // Only two providers get this far, so false means SQLite from here on.
    FIsSqlServer = connection->ProviderName().compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
    FTaxSettings = std::make_unique<TTaxSettingsRepository>(connection);
}

// Defined here because the header only forward-declares both repository types, and unique_ptr
// needs the complete type to delete its object.
TLedgerRepository::~TLedgerRepository()
{
    FTaxSettings.reset();
    FCompanies.reset();
}

std::unique_ptr<TLedgerRepository> TLedgerRepository::Create(TDbConnection* connection)
{
    return std::make_unique<TLedgerRepository>(connection);
}

bool TLedgerRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
        || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

// Looks for the tables by name only; true says nothing about their columns.
bool TLedgerRepository::SchemaExists()
{
    if (!FCompanies->SchemaExists())
        return false;
    for (const char* table : {"ksiega_zapis", "ksiega_zapis_stawka", "ksiega_okres", "spis_z_natury",
                              "spis_z_natury_pozycja", "ksiega_ustawienia", "koszt_rozliczenie"})
        if (!TableExists(*FConnection, QString::fromLatin1(table)))
            return false;
    return true;
}

void TLedgerRepository::CreateSchema()
{
    // Refusals of the two repositories are turned into ELedgerError, so a caller can handle them
    // like the ledger's own; other exceptions pass through unchanged.
    try {
        FCompanies->CreateSchema();
        FTaxSettings->CreateSchema();
    } catch (const ECompanyError& e) {
        throw ELedgerError(e.Message());
    } catch (const EOwnerError& e) {
        throw ELedgerError(e.Message());
    }
    // The migrations must be registered before MigrateModule is asked to run the module.
    RegisterLedgerMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kLedgerMigrationModule, error))
        throw ELedgerError(error);
}

// ---- shared helpers ------------------------------------------------------------

QDate TLedgerRepository::Today() const { return FToday.isValid() ? FToday : Clock::Today(); }

TOwnerRepository& TLedgerRepository::Owners() const { return FTaxSettings->Owners(); }

std::unique_ptr<TDbQuery> TLedgerRepository::NewQuery(const QString& sql) const
{
    return std::make_unique<TDbQuery>(*FConnection, sql);
}

int TLedgerRepository::InsertReturningId(const QString& table, const QString& columns, const QString& params,
                                         const std::function<void(TDbQuery&)>& setParams)
{
    TDbQuery q(*FConnection, LedgerInsertSql(table, columns, params, FIsSqlServer));
    setParams(q);
    // With OUTPUT the INSERT yields a row, so it is opened like a SELECT and the id read from its
    // first field, 0 if no row came. SQLite has no such row here: the statement is executed and
    // the connection's last id taken.
    if (FIsSqlServer) {
        q.Open();
        return q.Eof() ? 0 : q.Field(0).AsInteger();
    }
    q.ExecSQL();
    return int(q.LastInsertId());
}

void TLedgerRepository::InTransaction(const std::function<void()>& work) { RunInTransaction(*FConnection, work); }

TCompany TLedgerRepository::LoadCompany(int companyId)
{
    TCompany company;
    // Id 0 is refused without asking the database.
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw ELedgerError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (company.Kind == ckRevenueRecords)
        throw ELedgerError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - KPiR jej "
                                  "nie dotyczy.",
                                  company.ShortName));
    return company;
}

// ---- the kind of records of a year -------------------------------------------------

bool TLedgerRepository::LedgerKindFor(int companyId, int year, TLedgerKind& kind, QString& message)
{
    // Full books take precedence: the owners' tax forms are not even read. The kind is set to
    // lkBook here although the answer is false, so callers must test the result before using it.
    if (TJdgBooksYearRepository::IsBooksYearOn(FConnection, companyId, year)) {
        kind = lkBook;
        message = Format("W roku %d firma prowadzi księgi rachunkowe - KPiR i ewidencja przychodów tego roku nie są "
                         "prowadzone (dokumenty księguje się w zakładce „Księgi”).",
                         year);
        return false;
    }
    QList<TTaxForm> forms;
    for (const TOwner& owner : Owners().GetOwners(companyId)) {
        // One active month is enough: for an owner active only from November the loop stops at
        // month 11 and the owner counts for the whole year.
        bool active = false;
        for (int month = 1; month <= 12 && !active; ++month)
            active = owner.IsActiveInMonth(year, month);
        if (!active)
            continue;
        TPitSettings pit;
        // Settings found under another year do not count, so an active owner without settings of
        // this very year adds no form.
        if (FTaxSettings->FindPit(owner.Id, year, pit) && pit.Year == year)
            forms.append(pit.TaxForm);
    }
    return LedgerKindFromTaxForms(forms, kind, message);
}

// Goes through the owners in the order GetOwners gives and skips a lump-sum owner whose rate is
// not above zero: rates of 0 and then 12 give 12.
Money TLedgerRepository::DefaultLumpSumRate(int companyId, int year)
{
    for (const TOwner& owner : Owners().GetOwners(companyId)) {
        TPitSettings pit;
        if (FTaxSettings->FindPit(owner.Id, year, pit) && pit.Year == year && pit.TaxForm == tfLumpSum
            && pit.LumpSumRate > Money())
            return pit.LumpSumRate;
    }
    return Money();
}

} // namespace vendaro
