/*
 * Stores company accounts, transfers with their documents, file formats and export runs in SQL
 * Server or SQLite. The constructor needs an open connection and registers the schema steps; on a
 * new database CreateSchema has to run before the other calls. Saving normalises a copy, writes it
 * and hands it back with its id, where id 0 stands for a record not yet stored. Transfers and
 * their documents are written in one transaction and read by separate queries joined in memory. An
 * export is added first, then SetTransfersStatus links transfers to its id.
 */
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferRowMaps.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// One entry per schema version, in order: the array's size is the version count, and entry version
// - 1 describes the step. A new step needs an entry here and a case in SchemaStatements.
const std::array<const char16_t*, 2> kStepDescriptions{
    u"Przelewy - rachunki firmy, formaty, przelewy",
    u"Przelewy - identyfikator zbiorczy KSeF, faktury przelewu",
};

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Przelewy są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// SQL Server needs the nullability written out: whether a column accepts NULL
// otherwise depends on the session's ANSI settings.
QString Null(const TDbConnection& c, const QString& type)
{
    // SQLite accepts NULL in a column without NOT NULL, so the type stands alone there.
    return IsSqlServerConnection(c) ? type + QStringLiteral(" NULL") : type;
}

QString NotNull(const QString& type) { return type + QStringLiteral(" NOT NULL"); }

void RunSchemaStep(TDbConnection& connection, int version)
{
    // Asked again here, because a migrator can run the step on a connection for which no
    // repository was built. The statements run in list order, which the foreign keys between the
    // tables depend on.
    const QString provider = ConnectionProviderName(connection);
    if (!TTransferRepository::IsSupportedProvider(provider))
        throw ETransferError(UnsupportedProviderMessage(provider));
    for (const QString& sql : TTransferRepository::SchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

// The columns are DECIMAL(18,2): SQL Server rounds to the scale half away from
// zero, so the amount is rounded the same way before it goes to any database.
void SetParamAmount(TDbQuery& q, QStringView name, Money value)
{
    // 2.345 becomes 2.35 and -2.345 becomes -2.35, so both databases hold the same amount.
    SetParamCurrency(q, name, RoundTo(value, 2, TRoundingMode::HalfAwayFromZero));
}

void SetParamCode(TDbQuery& q, QStringView name, int value) { SetParamVariant(q, name, QVariant(value)); }

// GetFormats selects active rows with aktywny = 1, so true has to be stored as exactly 1.
void SetParamFlag(TDbQuery& q, QStringView name, bool value) { SetParamCode(q, name, value ? 1 : 0); }

// A document as the transfer keeps it: the number trimmed, the KSeF number in capitals.
TTransferDocument ReadDocument(const TRowMap<TTransferDocument>::TReader& reader)
{
    const TTransferDocument d = reader.Read();
    return MakeTransferDocument(d.PurchaseId, d.Number, d.KsefNumber, d.Amount, d.VatAmount);
}

// Hands each document row of the query to its transfer (by the transfers' positions of their ids).
void AppendDocuments(TDbQuery& documents, const QHash<int, qsizetype>& positions, TTransfers& transfers)
{
    // The query must deliver id_przelew as its first column and be sorted by lp within a transfer:
    // rows are appended as they come. Positions are list indexes, not pointers, so they stayed
    // right while the list was being filled.
    documents.Open();
    const auto reader = transfermaps::Document().Reader(documents);
    for (; !documents.Eof(); documents.Next()) {
        const auto position = positions.constFind(documents.Field(0).AsInteger());
        // A row without a position belongs to a transfer that is not in the list, such as one
        // GetTransfers dropped for its status.
        if (position != positions.constEnd())
            transfers[*position].Documents.append(ReadDocument(reader));
    }
}

QString DateConditions(const TTransferFilter& filter)
{
    QString sql;
    // Each condition begins with AND and so needs a WHERE before it. The end date is inclusive:
    // DateTo 31 October becomes "before 1 November", which keeps a transfer stored with 31 October
    // 15:30. A missing date adds no condition.
    if (filter.DateFrom.isValid())
        sql += QStringLiteral(" AND data_realizacji >= :data_od");
    if (filter.DateTo.isValid())
        sql += QStringLiteral(" AND data_realizacji < :data_do_nastepnego_dnia");
    return sql;
}

void BindFilter(TDbQuery& q, const TTransferFilter& filter)
{
    // The parameter names are those that DateConditions and the list statements use. The upper
    // bound is bound under the same test as its condition, as the next day exists only for a valid
    // date.
    SetParamCode(q, u"id_firma", filter.CompanyId);
    SetParamDate(q, u"data_od", filter.DateFrom);
    if (filter.DateTo.isValid())
        SetParamDate(q, u"data_do_nastepnego_dnia", filter.DateTo.addDays(1));
}

} // namespace

void RegisterTransferMigrations()
{
    static std::once_flag once;
    // Each repository constructor comes through here; call_once lets one thread register while
    // others wait, and HasModule covers a module already registered with the global migrator.
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kTransfersMigrationModule))
            return;
        // version is captured by value, since the step runs later, after the loop has ended.
        for (int version = 1; version <= TTransferRepository::SchemaVersionCount(); ++version)
            migrator.AddProc(kTransfersMigrationModule, version,
                             QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) { RunSchemaStep(c, version); });
    });
}

// ---- schema ---------------------------------------------------------------------------------

int TTransferRepository::SchemaVersionCount() { return int(kStepDescriptions.size()); }

QStringList TTransferRepository::SchemaStatements(const TDbConnection& c, int version)
{
    const QString key = SqlIdentityPrimaryKey(c);
    const QString integer = SqlIntegerType(c);
    const QString small = SqlSmallIntType(c);
    const QString amount = QStringLiteral("DECIMAL(18,2)");
    const QString dateTime = SqlDateTimeType(c);
    const QString longText = SqlLongTextType(c);
    const auto text = [&c](int length) { return SqlVarcharType(c, length); };
    const auto col = [](const QString& name, const QString& type) { return name + u' ' + type; };

    switch (version) {
    // The order follows the foreign keys: przelew refers to firma_rachunek and przelew_eksport,
    // and the latter to przelew_format. The table firma has to exist already. The CHECK limits
    // mean that a fourth kind or a fifth status needs a schema change, not just a new enum value.
    // id_kontrahent has no foreign key, so this table does not stop a contractor from being
    // deleted while transfers still carry its id.
    case 1:
        return {
            QStringLiteral("CREATE TABLE firma_rachunek (") + col(QStringLiteral("id"), key) + QStringLiteral(", ")
                + col(QStringLiteral("id_firma"), NotNull(integer)) + QStringLiteral(", ")
                + col(QStringLiteral("nazwa"), Null(c, text(100))) + QStringLiteral(", ")
                + col(QStringLiteral("numer"), NotNull(text(26))) + QStringLiteral(", ")
                + col(QStringLiteral("waluta"), NotNull(text(3))) + QStringLiteral(", ")
                + col(QStringLiteral("domyslny"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("aktywny"), NotNull(small))
                + QStringLiteral(", CONSTRAINT fk_firma_rachunek_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                                 ", CONSTRAINT uq_firma_rachunek_numer UNIQUE (id_firma, numer))"),
            QStringLiteral("CREATE TABLE przelew_format (") + col(QStringLiteral("id"), key) + QStringLiteral(", ")
                + col(QStringLiteral("nazwa"), NotNull(text(100))) + QStringLiteral(", ")
                + col(QStringLiteral("opis"), Null(c, text(500))) + QStringLiteral(", ")
                + col(QStringLiteral("kodowanie"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("koniec_linii"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("rozszerzenie"), NotNull(text(10))) + QStringLiteral(", ")
                + col(QStringLiteral("naglowek"), Null(c, longText)) + QStringLiteral(", ")
                + col(QStringLiteral("pozycja"), NotNull(longText)) + QStringLiteral(", ")
                + col(QStringLiteral("stopka"), Null(c, longText)) + QStringLiteral(", ")
                + col(QStringLiteral("wbudowany"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("aktywny"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("data_modyfikacji"), Null(c, dateTime))
                + QStringLiteral(", CONSTRAINT uq_przelew_format_nazwa UNIQUE (nazwa))"),
            QStringLiteral("CREATE TABLE przelew_eksport (") + col(QStringLiteral("id"), key) + QStringLiteral(", ")
                + col(QStringLiteral("id_firma"), NotNull(integer)) + QStringLiteral(", ")
                + col(QStringLiteral("id_przelew_format"), Null(c, integer)) + QStringLiteral(", ")
                + col(QStringLiteral("nazwa_formatu"), Null(c, text(100))) + QStringLiteral(", ")
                + col(QStringLiteral("nazwa_pliku"), Null(c, text(260))) + QStringLiteral(", ")
                + col(QStringLiteral("liczba"), NotNull(integer)) + QStringLiteral(", ")
                + col(QStringLiteral("suma"), NotNull(amount)) + QStringLiteral(", ")
                + col(QStringLiteral("data_eksportu"), NotNull(dateTime)) + QStringLiteral(", ")
                + col(QStringLiteral("uzytkownik"), Null(c, text(100)))
                + QStringLiteral(", CONSTRAINT fk_przelew_eksport_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                                 ", CONSTRAINT fk_przelew_eksport_format FOREIGN KEY (id_przelew_format) "
                                 "REFERENCES przelew_format (id))"),
            QStringLiteral("CREATE TABLE przelew (") + col(QStringLiteral("id"), key) + QStringLiteral(", ")
                + col(QStringLiteral("id_firma"), NotNull(integer)) + QStringLiteral(", ")
                + col(QStringLiteral("rodzaj"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("stan"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("id_firma_rachunek"), Null(c, integer)) + QStringLiteral(", ")
                + col(QStringLiteral("rachunek_zleceniodawcy"), Null(c, text(26))) + QStringLiteral(", ")
                + col(QStringLiteral("odbiorca_nazwa"), NotNull(text(70))) + QStringLiteral(", ")
                + col(QStringLiteral("odbiorca_adres1"), Null(c, text(35))) + QStringLiteral(", ")
                + col(QStringLiteral("odbiorca_adres2"), Null(c, text(35))) + QStringLiteral(", ")
                + col(QStringLiteral("odbiorca_rachunek"), NotNull(text(26))) + QStringLiteral(", ")
                + col(QStringLiteral("odbiorca_nip"), Null(c, text(10))) + QStringLiteral(", ")
                + col(QStringLiteral("id_kontrahent"), Null(c, integer)) + QStringLiteral(", ")
                + col(QStringLiteral("kwota"), NotNull(amount)) + QStringLiteral(", ")
                + col(QStringLiteral("waluta"), NotNull(text(3))) + QStringLiteral(", ")
                + col(QStringLiteral("tytul"), Null(c, text(140))) + QStringLiteral(", ")
                + col(QStringLiteral("data_realizacji"), NotNull(dateTime)) + QStringLiteral(", ")
                + col(QStringLiteral("numer_faktury"), Null(c, text(35))) + QStringLiteral(", ")
                + col(QStringLiteral("kwota_vat"), Null(c, amount)) + QStringLiteral(", ")
                + col(QStringLiteral("typ_identyfikatora"), Null(c, text(1))) + QStringLiteral(", ")
                + col(QStringLiteral("identyfikator"), Null(c, text(14))) + QStringLiteral(", ")
                + col(QStringLiteral("okres"), Null(c, text(7))) + QStringLiteral(", ")
                + col(QStringLiteral("symbol_formularza"), Null(c, text(7))) + QStringLiteral(", ")
                + col(QStringLiteral("identyfikacja_zobowiazania"), Null(c, text(21))) + QStringLiteral(", ")
                + col(QStringLiteral("status_bialej_listy"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("data_bialej_listy"), Null(c, dateTime)) + QStringLiteral(", ")
                + col(QStringLiteral("dowod_bialej_listy"), Null(c, text(50))) + QStringLiteral(", ")
                + col(QStringLiteral("id_przelew_eksport"), Null(c, integer)) + QStringLiteral(", ")
                + col(QStringLiteral("utworzyl"), Null(c, text(100))) + QStringLiteral(", ")
                + col(QStringLiteral("data_utworzenia"), NotNull(dateTime)) + QStringLiteral(", ")
                + col(QStringLiteral("data_modyfikacji"), Null(c, dateTime)) + QStringLiteral(", ")
                + col(QStringLiteral("uwagi"), Null(c, text(500)))
                + QStringLiteral(", CONSTRAINT fk_przelew_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                                 ", CONSTRAINT fk_przelew_firma_rachunek FOREIGN KEY (id_firma_rachunek) "
                                 "REFERENCES firma_rachunek (id)"
                                 ", CONSTRAINT fk_przelew_eksport FOREIGN KEY (id_przelew_eksport) "
                                 "REFERENCES przelew_eksport (id)"
                                 ", CONSTRAINT ck_przelew_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)"
                                 ", CONSTRAINT ck_przelew_stan CHECK (stan BETWEEN 1 AND 4))"),
            QStringLiteral("CREATE INDEX ix_przelew_firma_data ON przelew (id_firma, data_realizacji)"),
        };
    // The new column accepts NULL because rows from step 1 have no value for it. Documents hang on
    // their transfer with ON DELETE CASCADE, and lp is unique within a transfer, which
    // WriteDocuments meets by numbering from 1. Like id_kontrahent, id_faktura_zakupu is a plain
    // number without a foreign key.
    case 2:
        return {
            QStringLiteral("ALTER TABLE przelew ADD identyfikator_zbiorczy ") + Null(c, text(35)),
            QStringLiteral("CREATE INDEX ix_przelew_identyfikator_zbiorczy ON przelew (identyfikator_zbiorczy)"),
            QStringLiteral("CREATE TABLE przelew_dokument (") + col(QStringLiteral("id"), key) + QStringLiteral(", ")
                + col(QStringLiteral("id_przelew"), NotNull(integer)) + QStringLiteral(", ")
                + col(QStringLiteral("lp"), NotNull(small)) + QStringLiteral(", ")
                + col(QStringLiteral("id_faktura_zakupu"), Null(c, integer)) + QStringLiteral(", ")
                + col(QStringLiteral("numer"), NotNull(text(256))) + QStringLiteral(", ")
                + col(QStringLiteral("numer_ksef"), Null(c, text(35))) + QStringLiteral(", ")
                + col(QStringLiteral("kwota"), NotNull(amount)) + QStringLiteral(", ")
                + col(QStringLiteral("kwota_vat"), NotNull(amount))
                + QStringLiteral(", CONSTRAINT fk_przelew_dokument_przelew FOREIGN KEY (id_przelew) "
                                 "REFERENCES przelew (id) ON DELETE CASCADE"
                                 ", CONSTRAINT uq_przelew_dokument_lp UNIQUE (id_przelew, lp))"),
            QStringLiteral("CREATE INDEX ix_przelew_dokument_faktura ON przelew_dokument (id_faktura_zakupu)"),
        };
    default: return {};
    }
}

// ---- statements -------------------------------------------------------------------------------

QString TTransferRepository::TransferSelectSql()
{
    return QStringLiteral("SELECT ") + transfermaps::Transfer().ColumnList() + QStringLiteral(" FROM przelew");
}

QString TTransferRepository::TransferInsertSql(bool sqlServer)
{
    // true goes with a statement whose new id is read by InsertReturningId; WriteDocuments passes
    // false, as it needs no ids.
    return transfermaps::Transfer().InsertSql(QStringLiteral("przelew"),
                                              sqlServer ? TDbDialect::SqlServer : TDbDialect::SQLite, true);
}

QString TTransferRepository::TransferUpdateSql() { return transfermaps::Transfer().UpdateSql(QStringLiteral("przelew")); }

QString TTransferRepository::AccountInsertSql(bool sqlServer)
{
    return transfermaps::Account().InsertSql(QStringLiteral("firma_rachunek"),
                                             sqlServer ? TDbDialect::SqlServer : TDbDialect::SQLite, true);
}

QString TTransferRepository::TransferListSql(const TTransferFilter& filter)
{
    // id settles the order of transfers with the same date. The statuses of the filter are not
    // part of the statement; GetTransfers tests them while reading.
    return TransferSelectSql() + QStringLiteral(" WHERE id_firma = :id_firma") + DateConditions(filter)
        + QStringLiteral(" ORDER BY data_realizacji DESC, id DESC");
}

QString TTransferRepository::TransferListDocumentsSql(const TTransferFilter& filter)
{
    // Selects by the same conditions instead of a list of ids, so BindFilter serves both
    // statements and the length does not grow with the result. Documents of transfers with an
    // unwanted status come along and are skipped in AppendDocuments.
    return QStringLiteral("SELECT ") + transfermaps::Document().ColumnList()
        + QStringLiteral(" FROM przelew_dokument WHERE id_przelew IN (SELECT id FROM przelew WHERE id_firma = :id_firma")
        + DateConditions(filter) + QStringLiteral(") ORDER BY id_przelew, lp");
}

// ---- repository -------------------------------------------------------------------------------

TTransferRepository::TTransferRepository(TDbConnection& connection) : FConnection(connection)
{
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium przelewów wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw ETransferError(UnsupportedProviderMessage(provider));
    FIsSqlServer = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0;
    // The steps have to be registered before CreateSchema can ask the migrator for this module.
    RegisterTransferMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(connection);
}

TTransferRepository::~TTransferRepository() = default;

bool TTransferRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// przelew is the last table of step 1 and says nothing about step 2, so true does not mean that
// the schema is at the newest version.
bool TTransferRepository::SchemaExists() { return TableExists(FConnection, QStringLiteral("przelew")); }

void TTransferRepository::CreateSchema()
{
    // The company tables come first, because step 1 has foreign keys to firma. The migrator
    // reports a failure by its result and a text, which become an exception here.
    FCompanies->CreateSchema();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kTransfersMigrationModule, error))
        throw ETransferError(error);
}

// The statement has to be built for the right database: the SQL Server form carries OUTPUT
// INSERTED.id, the SQLite form does not. The result is narrowed to int, the type of the ids in the
// records.
int TTransferRepository::InsertReturningId(TDbQuery& q) { return int(ExecInsertReturningId(q)); }

TTransferPayer TTransferRepository::Payer(int companyId)
{
    TCompany company;
    // A missing company throws instead of giving an empty payer, so a caller cannot go on with
    // blank payer data.
    if (!FCompanies->FindById(companyId, company))
        throw ETransferError(Format("Nie znaleziono firmy (id %d).", companyId));
    return {company.Name, company.AddressLine1, company.AddressLine2, company.Nip};
}

// ---- accounts -----------------------------------------------------------------------------------

TCompanyBankAccounts TTransferRepository::GetAccounts(int companyId, bool onlyActive)
{
    // Default accounts come first in the order below, and DefaultAccount relies on that. id at the
    // end fixes the order of accounts with equal currency and name.
    QString sql = QStringLiteral("SELECT ") + transfermaps::Account().ColumnList()
                  + QStringLiteral(" FROM firma_rachunek WHERE id_firma = :id_firma");
    if (onlyActive)
        sql += QStringLiteral(" AND aktywny = 1");
    // Descriptions in the Polish alphabet; numbers and codes by their characters.
    sql += FIsSqlServer ? QStringLiteral(" ORDER BY domyslny DESC, waluta, nazwa, id")
                        : QStringLiteral(" ORDER BY domyslny DESC, waluta, nazwa COLLATE POLISH_CI, id");
    TDbQuery q(FConnection, sql);
    SetParamCode(q, u"id_firma", companyId);
    TCompanyBankAccounts accounts;
    q.Open();
    const auto reader = transfermaps::Account().Reader(q);
    for (; !q.Eof(); q.Next())
        accounts.append(reader.Read());
    return accounts;
}

bool TTransferRepository::FindAccount(int id, TCompanyBankAccount& account)
{
    // Reset first, so a miss leaves an empty record, not data from an earlier search.
    account = {};
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + transfermaps::Account().ColumnList()
                                + QStringLiteral(" FROM firma_rachunek WHERE id = :id"));
    SetParamCode(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    account = transfermaps::Account().Read(q);
    return true;
}

bool TTransferRepository::DefaultAccount(int companyId, const QString& currency, TCompanyBankAccount& account)
{
    account = {};
    if (currency.isEmpty())
        return false;
    // The first active account in the currency wins. As GetAccounts puts defaults first, that is
    // the default when it is active; otherwise the first other account serves. With a default PLN
    // account and two plain EUR accounts, asking for "eur" gives the EUR account whose name sorts
    // first, so true does not promise that IsDefault is set.
    for (const TCompanyBankAccount& candidate : GetAccounts(companyId, true)) {
        if (candidate.CurrencyCode.compare(currency, Qt::CaseInsensitive) == 0) {
            account = candidate;
            return true;
        }
    }
    return false;
}

void TTransferRepository::SaveAccount(TCompanyBankAccount& account)
{
    // All work is on a copy; the caller's record is replaced only at the end, so after an
    // exception it still has its old id and values.
    TCompanyBankAccount a = NormalizeCompanyBankAccount(account);
    const QString message = a.Validate();
    if (!message.isEmpty())
        throw ETransferError(message);

    // The account's own row is left out by id, so saving without a new number passes; for a new
    // account id 0 excludes nothing. The constraint uq_firma_rachunek_numer stays as the last
    // barrier if another session saves the same number in between.
    TDbQuery check(FConnection, QStringLiteral("SELECT COUNT(*) FROM firma_rachunek WHERE id_firma = :id_firma AND numer = :numer AND id <> :id"));
    SetParamCode(check, u"id_firma", a.CompanyId);
    SetParamText(check, u"numer", a.AccountNumber);
    SetParamCode(check, u"id", a.Id);
    check.Open();
    if (check.Field(0).AsInteger() > 0)
        throw ETransferError(QStringLiteral("Ten rachunek jest już zapisany w firmie."));
    check.Close();

    // The write and the clearing of the other defaults commit together, with
    // the caller's transaction when one is open.
    RunInTransaction(FConnection, [&] {
        // id_firma in the condition means that an account can be changed only under its own
        // company. When no row changes, the exception comes before the default flag of another
        // account is touched.
        if (a.Id != 0) {
            TDbQuery q(FConnection, transfermaps::Account().UpdateSql(QStringLiteral("firma_rachunek"),
                                                                      QStringLiteral("id = :id AND id_firma = :id_firma")));
            transfermaps::Account().Bind(q, a);
            if (q.ExecSQL() == 0)
                throw ETransferError(QStringLiteral("Nie znaleziono rachunku firmy do zmiany."));
        } else {
            TDbQuery q(FConnection, AccountInsertSql(FIsSqlServer));
            transfermaps::Account().Bind(q, a);
            a.Id = InsertReturningId(q);
        }
        // Comes after the write, because the new row's id is needed to spare it. At most one
        // default remains per company and currency: saving PLN account 7 as default clears the
        // flag on PLN account 3 and leaves the EUR default alone.
        if (a.IsDefault) {
            TDbQuery q(FConnection, QStringLiteral("UPDATE firma_rachunek SET domyslny = 0 WHERE id_firma = :id_firma AND waluta = :waluta AND id <> :id"));
            SetParamCode(q, u"id_firma", a.CompanyId);
            SetParamText(q, u"waluta", a.CurrencyCode);
            SetParamCode(q, u"id", a.Id);
            q.ExecSQL();
        }
    });
    account = a;
}

void TTransferRepository::DeleteAccount(int id)
{
    TCompanyBankAccount account;
    if (!FindAccount(id, account))
        return;
    // Counted here so that the user gets the number of uses and the advice to deactivate, instead
    // of a bare foreign key error from the database.
    TDbQuery count(FConnection, QStringLiteral("SELECT COUNT(*) FROM przelew WHERE id_firma_rachunek = :id"));
    SetParamCode(count, u"id", id);
    count.Open();
    const int used = count.Field(0).AsInteger();
    count.Close();
    if (used > 0)
        throw ETransferError(
            Format("Rachunku %s nie można usunąć - jest użyty w przelewach (%d). Oznacz go jako nieaktywny.",
                   account.Describe(), used));
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM firma_rachunek WHERE id = :id"));
    SetParamCode(q, u"id", id);
    q.ExecSQL();
}

// ---- transfers ------------------------------------------------------------------------------------

TTransfers TTransferRepository::GetTransfers(const TTransferFilter& filter)
{
    TTransfers transfers;
    QHash<int, qsizetype> positions;
    TDbQuery q(FConnection, TransferListSql(filter));
    BindFilter(q, filter);
    q.Open();
    const auto reader = transfermaps::Transfer().Reader(q);
    for (; !q.Eof(); q.Next()) {
        TTransfer t = reader.Read();
        // An empty set of statuses means no restriction. Skipped rows get no position, which is
        // how AppendDocuments recognises their documents.
        if (!filter.Statuses.IsEmpty() && !filter.Statuses.Contains(t.Status))
            continue;
        // Stored before the append, when size() is still the index this transfer is about to take.
        positions.insert(t.Id, transfers.size());
        transfers.append(std::move(t));
    }
    if (transfers.isEmpty())
        return transfers;

    // The documents of all listed transfers in one query.
    TDbQuery documents(FConnection, TransferListDocumentsSql(filter));
    BindFilter(documents, filter);
    AppendDocuments(documents, positions, transfers);
    return transfers;
}

void TTransferRepository::ReadDocuments(int transferId, TTransferDocuments& documents)
{
    documents.clear();
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + transfermaps::Document().ColumnList()
                                + QStringLiteral(" FROM przelew_dokument WHERE id_przelew = :id_przelew ORDER BY lp"));
    SetParamCode(q, u"id_przelew", transferId);
    q.Open();
    const auto reader = transfermaps::Document().Reader(q);
    for (; !q.Eof(); q.Next())
        documents.append(ReadDocument(reader));
}

bool TTransferRepository::FindTransfer(int id, TTransfer& transfer)
{
    transfer = {};
    TDbQuery q(FConnection, TransferSelectSql() + QStringLiteral(" WHERE id = :id"));
    SetParamCode(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    TTransfer found = transfermaps::Transfer().Read(q);
    // Closed before ReadDocuments opens a query on the same connection. The caller's record
    // receives the result only when both reads are done.
    q.Close();
    ReadDocuments(found.Id, found.Documents);
    transfer = std::move(found);
    return true;
}

TTransfers TTransferRepository::FindTransfers(const QList<int>& ids)
{
    // Ids are numbers: written into the statement they change nothing but the list.
    constexpr qsizetype kChunk = 500;
    // Duplicates would be harmless in one IN list but could fall into two chunks and give the
    // transfer twice; sorting first makes unique remove all of them. The result does not follow
    // the caller's order, the order within a chunk is left to the database, and ids that are not
    // stored are just absent, so match the result by Id, not by position.
    QList<int> unique = ids;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    TTransfers transfers;
    transfers.reserve(unique.size());
    // 1200 distinct ids make three rounds of 500, 500 and 200, which bounds the length of each
    // statement.
    for (qsizetype from = 0; from < unique.size(); from += kChunk) {
        QString list;
        for (qsizetype i = from; i < std::min(from + kChunk, unique.size()); ++i) {
            if (i > from)
                list += u',';
            list += QString::number(unique[i]);
        }
        const qsizetype first = transfers.size();
        // New for each round, yet the indexes count from the start of the whole result, so
        // AppendDocuments can write straight into it.
        QHash<int, qsizetype> positions;
        TDbQuery q(FConnection, TransferSelectSql() + QStringLiteral(" WHERE id IN (") + list + u')');
        q.Open();
        const auto reader = transfermaps::Transfer().Reader(q);
        for (; !q.Eof(); q.Next()) {
            TTransfer t = reader.Read();
            positions.insert(t.Id, transfers.size());
            transfers.append(std::move(t));
        }
        q.Close();
        if (transfers.size() == first)
            continue;
        TDbQuery documents(FConnection, QStringLiteral("SELECT ") + transfermaps::Document().ColumnList()
                                            + QStringLiteral(" FROM przelew_dokument WHERE id_przelew IN (") + list
                                            + QStringLiteral(") ORDER BY id_przelew, lp"));
        AppendDocuments(documents, positions, transfers);
    }
    return transfers;
}

void TTransferRepository::WriteDocuments(int transferId, const TTransferDocuments& documents)
{
    // The stored documents are replaced as a whole, not compared. SaveTransfer and DeleteTransfer
    // call this inside a transaction; without one, a failed insert would leave the transfer with
    // only part of its documents. An empty list just clears them.
    TDbQuery clear(FConnection, QStringLiteral("DELETE FROM przelew_dokument WHERE id_przelew = :id_przelew"));
    SetParamCode(clear, u"id_przelew", transferId);
    clear.ExecSQL();
    if (documents.isEmpty())
        return;
    TDbQuery q(FConnection, transfermaps::Document().InsertSql(QStringLiteral("przelew_dokument"),
                                                               FConnection.Dialect(), false));
    for (int i = 0; i < documents.size(); ++i) {
        const TTransferDocument& d = documents[i];
        // Numbered from 1 without gaps, whatever the stored numbers were; the old rows are gone,
        // so the unique pair of transfer and lp is free.
        const int lp = i + 1;
        transfermaps::Document().Bind(q, d);
        transfermaps::BindDocumentNumber(q, d, lp);
        SetParamCode(q, u"id_przelew", transferId);
        SetParamCode(q, u"lp", lp);
        q.ExecSQL();
    }
}

void TTransferRepository::SaveTransfer(TTransfer& transfer)
{
    // Normalised but not validated here. As in SaveAccount, the caller's record changes only after
    // the transaction has gone through.
    TTransfer t = NormalizeTransfer(transfer);
    t.ModifiedAt = Clock::Now();
    RunInTransaction(FConnection, [&] {
        if (t.Id != 0) {
            TDbQuery q(FConnection, TransferUpdateSql());
            transfermaps::Transfer().Bind(q, t);
            // No changed row means that the id is not stored; the exception leaves the lambda
            // before the documents are touched.
            if (q.ExecSQL() == 0)
                throw ETransferError(QStringLiteral("Nie znaleziono przelewu do zmiany."));
        } else {
            // A creation time given by the caller is kept. Otherwise it equals ModifiedAt, so a
            // new transfer carries one instant in both, and the NOT NULL column data_utworzenia is
            // filled.
            if (!t.CreatedAt.isValid())
                t.CreatedAt = t.ModifiedAt;
            TDbQuery q(FConnection, TransferInsertSql(FIsSqlServer));
            transfermaps::Transfer().Bind(q, t);
            t.Id = InsertReturningId(q);
        }
        // After the insert, since the document rows need the new id.
        WriteDocuments(t.Id, t.Documents);
    });
    transfer = t;
}

void TTransferRepository::DeleteTransfer(int id)
{
    TTransfer transfer;
    if (!FindTransfer(id, transfer))
        return;
    RunInTransaction(FConnection, [&] {
        // The document rows go first and explicitly. SQLite applies ON DELETE CASCADE only when
        // foreign keys are switched on for the connection, so the cascade alone is not relied on.
        WriteDocuments(id, {});
        TDbQuery q(FConnection, QStringLiteral("DELETE FROM przelew WHERE id = :id"));
        SetParamCode(q, u"id", id);
        q.ExecSQL();
    });
}

void TTransferRepository::SetTransferStatus(int id, TTransferStatus status, int exportId)
{
    SetTransfersStatus({id}, status, exportId);
}

void TTransferRepository::SetTransfersStatus(const QList<int>& ids, TTransferStatus status, int exportId)
{
    if (ids.isEmpty())
        return;
    // One statement: an export id of 0 leaves the stored link as it is.
    TDbQuery q(FConnection, exportId != 0
                                ? QStringLiteral("UPDATE przelew SET stan = :stan, id_przelew_eksport = :id_przelew_eksport, data_modyfikacji = :data_modyfikacji WHERE id = :id")
                                : QStringLiteral("UPDATE przelew SET stan = :stan, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
    SetParamCode(q, u"stan", TransferStatusToCode(status));
    SetParamId(q, u"id_przelew_eksport", exportId);
    SetParamDate(q, u"data_modyfikacji", Clock::Now());
    // The same query runs for each id with only that parameter changed. A missing id stops the
    // loop with an exception; the updates before it are undone only when the caller holds a
    // transaction, so a change that must be all or nothing is called inside one.
    for (int id : ids) {
        SetParamCode(q, u"id", id);
        if (q.ExecSQL() == 0)
            throw ETransferError(Format("Nie znaleziono przelewu (id %d).", id));
    }
}

void TTransferRepository::SetWhiteList(int id, TTransferWhiteListStatus status, const QDateTime& date,
                                       const QString& evidence)
{
    // Unlike a status change, the result of a check leaves data_modyfikacji alone and passes over
    // a missing id without an exception.
    TDbQuery q(FConnection, QStringLiteral("UPDATE przelew SET status_bialej_listy = :status_bialej_listy, data_bialej_listy = :data_bialej_listy, dowod_bialej_listy = :dowod_bialej_listy WHERE id = :id"));
    SetParamCode(q, u"status_bialej_listy", TransferWhiteListStatusToCode(status));
    SetParamDate(q, u"data_bialej_listy", date);
    // The column holds 50 characters. SQL Server would refuse a longer text and SQLite would store
    // it whole, so it is cut to the same length for both.
    SetParamText(q, u"dowod_bialej_listy", evidence.left(50));
    SetParamCode(q, u"id", id);
    q.ExecSQL();
}

// --- export formats and export runs --------------------------------------------

namespace {

// ReadFormat takes these columns by position, 0 for id to 10 for aktywny; a new column goes at the
// end here and gets the next index there.
const QString kFormatColumns = QStringLiteral(
    "id, nazwa, opis, kodowanie, koniec_linii, rozszerzenie, naglowek, pozycja, stopka, wbudowany, aktywny");
// Kept apart from the values so that SQL Server's OUTPUT INSERTED.id can be put between the two
// parts.
const QString kFormatInsert = QStringLiteral(
    "INSERT INTO przelew_format (nazwa, opis, kodowanie, koniec_linii, rozszerzenie, naglowek, pozycja, stopka, "
    "wbudowany, aktywny, data_modyfikacji)");
const QString kFormatValues = QStringLiteral(
    " VALUES (:nazwa, :opis, :kodowanie, :koniec_linii, :rozszerzenie, :naglowek, :pozycja, :stopka, :wbudowany, "
    ":aktywny, :data_modyfikacji)");
const QString kBuiltInChanged = QString::fromUtf8(
    "Formatu wbudowanego nie można zmieniać - utwórz kopię i zmień kopię.");

TTransferFileFormat ReadFormat(const TDbQuery& q)
{
    TTransferFileFormat f;
    f.Id = q.Field(0).AsInteger();
    f.Name = q.Field(1).AsString();
    f.Description = q.Field(2).AsString();
    // A code outside the enum throws, so one such row makes GetFormats fail as a whole instead of
    // showing a format with a wrong encoding.
    f.Encoding = TransferEncodingFromCode(q.Field(3).AsInteger());
    f.LineBreak = TransferLineBreakFromCode(q.Field(4).AsInteger());
    f.FileExtension = q.Field(5).AsString();
    f.HeaderTemplate = q.Field(6).AsString();
    f.LineTemplate = q.Field(7).AsString();
    f.FooterTemplate = q.Field(8).AsString();
    f.BuiltIn = q.Field(9).AsInteger() != 0;
    f.Active = q.Field(10).AsInteger() != 0;
    return f;
}

void BindFormat(TDbQuery& q, const TTransferFileFormat& f)
{
    SetParamText(q, u"nazwa", f.Name);
    SetParamText(q, u"opis", f.Description);
    SetParamCode(q, u"kodowanie", TransferEncodingToCode(f.Encoding));
    SetParamCode(q, u"koniec_linii", TransferLineBreakToCode(f.LineBreak));
    SetParamText(q, u"rozszerzenie", f.FileExtension);
    SetParamMemo(q, u"naglowek", f.HeaderTemplate);
    SetParamMemo(q, u"pozycja", f.LineTemplate);
    SetParamMemo(q, u"stopka", f.FooterTemplate);
    SetParamFlag(q, u"wbudowany", f.BuiltIn);
    SetParamFlag(q, u"aktywny", f.Active);
    SetParamDate(q, u"data_modyfikacji", Clock::Now());
}

// The parts of a built-in definition that a program version may change.
bool SameDefinition(const TTransferFileFormat& a, const TTransferFileFormat& b)
{
    // Name is left out because it is what pairs the two, and Active because a stored format keeps
    // its own value. A field added to the format has to be compared here too, or a change to it
    // alone would not reach the stored row.
    return a.Description == b.Description && a.Encoding == b.Encoding && a.LineBreak == b.LineBreak
        && a.FileExtension == b.FileExtension && a.HeaderTemplate == b.HeaderTemplate
        && a.LineTemplate == b.LineTemplate && a.FooterTemplate == b.FooterTemplate;
}

} // namespace

TTransferFileFormats TTransferRepository::GetFormats(bool onlyActive)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + kFormatColumns + QStringLiteral(" FROM przelew_format")
                                + (onlyActive ? QStringLiteral(" WHERE aktywny = 1") : QString())
                                + QStringLiteral(" ORDER BY wbudowany DESC, nazwa"));
    q.Open();
    TTransferFileFormats formats;
    for (; !q.Eof(); q.Next())
        formats << ReadFormat(q);
    return formats;
}

bool TTransferRepository::FindFormat(int id, TTransferFileFormat& format)
{
    TDbQuery q(FConnection,
               QStringLiteral("SELECT ") + kFormatColumns + QStringLiteral(" FROM przelew_format WHERE id = :id"));
    SetParamCode(q, u"id", id);
    q.Open();
    format = TTransferFileFormat();
    if (q.Eof())
        return false;
    format = ReadFormat(q);
    return true;
}

bool TTransferRepository::FindFormatByName(const QString& name, TTransferFileFormat& format)
{
    // Compared in memory over all formats: the search then treats the case of Polish letters alike
    // in both databases, which SQLite's built-in case folding, limited to ASCII, would not.
    // Inactive formats count too, as their names are also taken.
    const TTransferFileFormats formats = GetFormats(false);
    const int i = IndexOfTransferFormatName(formats, name);
    format = i >= 0 ? formats[i] : TTransferFileFormat();
    return i >= 0;
}

void TTransferRepository::SaveFormat(TTransferFileFormat& format)
{
    TTransferFileFormat f = NormalizeTransferFileFormat(format);
    // This catches a record marked built-in; the stored row is tested as well further down, for a
    // caller that cleared the flag but kept the id.
    if (f.BuiltIn)
        throw ETransferError(kBuiltInChanged);
    QString message;
    if (!f.Validate(message))
        throw ETransferError(message);
    TTransferFileFormat same;
    // Finding the format itself is fine, which also lets a user change just the case of its name.
    // With "Mój CSV" stored, a new format "mój csv" is refused.
    if (FindFormatByName(f.Name, same) && same.Id != f.Id)
        throw ETransferError(Format(QString::fromUtf8("Format o nazwie \"%s\" już istnieje."), f.Name));
    if (f.Id != 0) {
        TTransferFileFormat stored;
        if (!FindFormat(f.Id, stored))
            throw ETransferError(QString::fromUtf8("Nie znaleziono formatu do zmiany."));
        if (stored.BuiltIn)
            throw ETransferError(kBuiltInChanged);
        TDbQuery q(FConnection, QStringLiteral(
            "UPDATE przelew_format SET nazwa = :nazwa, opis = :opis, kodowanie = :kodowanie, koniec_linii = "
            ":koniec_linii, rozszerzenie = :rozszerzenie, naglowek = :naglowek, pozycja = :pozycja, stopka = :stopka, "
            "wbudowany = :wbudowany, aktywny = :aktywny, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
        BindFormat(q, f);
        SetParamCode(q, u"id", f.Id);
        q.ExecSQL();
    } else {
        TDbQuery q(FConnection, kFormatInsert + (FIsSqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString())
                                    + kFormatValues);
        BindFormat(q, f);
        f.Id = InsertReturningId(q);
    }
    format = f;
}

void TTransferRepository::DeleteFormat(int id)
{
    TTransferFileFormat f;
    if (!FindFormat(id, f))
        return;
    // A deleted built-in format would be inserted again by the next EnsureBuiltInFormats, so
    // deletion is refused.
    if (f.BuiltIn)
        throw ETransferError(QString::fromUtf8("Formatu wbudowanego nie można usunąć."));
    // przelew_eksport refers to the format, so a used one has to stay for the export runs to keep
    // their link.
    TDbQuery count(FConnection, QStringLiteral("SELECT COUNT(*) FROM przelew_eksport WHERE id_przelew_format = :id"));
    SetParamCode(count, u"id", id);
    count.Open();
    if (count.Field(0).AsInteger() > 0)
        throw ETransferError(Format(QString::fromUtf8("Formatu \"%s\" nie można usunąć - użyto go w eksportach "
                                                      "przelewów. Oznacz go jako nieaktywny."),
                                    f.Name));
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM przelew_format WHERE id = :id"));
    SetParamCode(q, u"id", id);
    q.ExecSQL();
}

int TTransferRepository::EnsureBuiltInFormats()
{
    // Read once, inactive rows included; without them a deactivated format would be taken as
    // missing, and its insert would break the unique name.
    const TTransferFileFormats stored = GetFormats(false);
    int written = 0;
    for (const TTransferFileFormat& definition : BuiltInTransferFormats()) {
        const int i = IndexOfTransferFormatName(stored, definition.Name);
        if (i < 0) {
            TDbQuery q(FConnection, kFormatInsert + kFormatValues);
            BindFormat(q, definition);
            q.ExecSQL();
            ++written;
            continue;
        }
        const TTransferFileFormat& current = stored[i];
        if (!current.BuiltIn || SameDefinition(current, definition))
            continue; // a user's format of that name is left alone
        // The other values come from the program's definition. The name is not in the update, as
        // it is what found the row.
        TTransferFileFormat refreshed = definition;
        refreshed.Active = current.Active; // a user's deactivation survives
        TDbQuery q(FConnection, QStringLiteral(
            "UPDATE przelew_format SET opis = :opis, kodowanie = :kodowanie, koniec_linii = :koniec_linii, "
            "rozszerzenie = :rozszerzenie, naglowek = :naglowek, pozycja = :pozycja, stopka = :stopka, wbudowany = "
            ":wbudowany, aktywny = :aktywny, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
        BindFormat(q, refreshed);
        SetParamCode(q, u"id", current.Id);
        q.ExecSQL();
        ++written;
    }
    return written;
}

void TTransferRepository::AddExport(TTransferExport& exportInfo)
{
    // The id set here is what SetTransfersStatus takes as exportId, so the run is stored before
    // its transfers are linked.
    TTransferExport e = exportInfo;
    if (!e.ExportedAt.isValid())
        e.ExportedAt = Clock::Now();
    TDbQuery q(FConnection,
               QStringLiteral("INSERT INTO przelew_eksport (id_firma, id_przelew_format, nazwa_formatu, nazwa_pliku, "
                              "liczba, suma, data_eksportu, uzytkownik)")
                   + (FIsSqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString())
                   + QStringLiteral(" VALUES (:id_firma, :id_przelew_format, :nazwa_formatu, :nazwa_pliku, :liczba, "
                                    ":suma, :data_eksportu, :uzytkownik)"));
    SetParamCode(q, u"id_firma", e.CompanyId);
    SetParamId(q, u"id_przelew_format", e.FormatId);
    // The name is stored next to the id, so the run still shows the name used at the time after
    // the format is renamed.
    SetParamText(q, u"nazwa_formatu", e.FormatName);
    // Cut to the width of the nazwa_pliku column; the record handed back keeps the full name.
    SetParamText(q, u"nazwa_pliku", e.FileName.left(260));
    SetParamCode(q, u"liczba", e.Count);
    SetParamAmount(q, u"suma", e.Total);
    SetParamDate(q, u"data_eksportu", e.ExportedAt);
    SetParamText(q, u"uzytkownik", e.ExportedBy);
    e.Id = InsertReturningId(q);
    exportInfo = e;
}

TTransferExports TTransferRepository::GetExports(int companyId)
{
    // The order of the columns is the order of the field numbers below, so both change together.
    // Of runs stored with the same time, the one with the higher id comes first.
    TDbQuery q(FConnection, QStringLiteral("SELECT id, id_firma, id_przelew_format, nazwa_formatu, nazwa_pliku, "
                                           "liczba, suma, data_eksportu, uzytkownik FROM przelew_eksport WHERE "
                                           "id_firma = :id_firma ORDER BY data_eksportu DESC, id DESC"));
    SetParamCode(q, u"id_firma", companyId);
    q.Open();
    TTransferExports exports;
    for (; !q.Eof(); q.Next()) {
        TTransferExport e;
        e.Id = q.Field(0).AsInteger();
        e.CompanyId = q.Field(1).AsInteger();
        e.FormatId = q.Field(2).AsInteger();
        e.FormatName = q.Field(3).AsString();
        e.FileName = q.Field(4).AsString();
        e.Count = q.Field(5).AsInteger();
        e.Total = q.Field(6).AsMoney();
        e.ExportedAt = q.Field(7).AsDateTime();
        e.ExportedBy = q.Field(8).AsString();
        exports << e;
    }
    return exports;
}

} // namespace vendaro
