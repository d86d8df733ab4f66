/*
 * Stores companies in the firma table on SQL Server or SQLite. The constructor checks the
 * connection, picks the SQL dialect, registers the schema steps and migrates, so the other methods
 * can rely on a current table. Save is the guarded way to write: it normalises, validates, checks
 * for conflicts and duplicates in a transaction, then calls Insert or Update and reads the row
 * back. The wersja column carries the optimistic lock: a write succeeds only if the row still has
 * the version the caller read. Reads go through one select list and ReadRow, so a new column must
 * be added to the schema steps, the column list, the select, the binding and the reading.
 */
#include "masterdata/company/CompanyRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <array>
#include <mutex>

namespace vendaro {

namespace {

// Every column the repository writes, in the order of the insert. The update
// writes the same ones except the creation time; the version is raised by the
// update itself.
const QStringList& WrittenColumns()
{
    // The names serve as column names and, with a colon, as parameter names, so BindValues must
    // use exactly these spellings. The version is absent because insert and update treat it
    // differently.
    static const QStringList columns{
        QStringLiteral("rodzaj"),           QStringLiteral("nazwa_skrocona"),   QStringLiteral("nazwa"),
        QStringLiteral("nip"),              QStringLiteral("email"),            QStringLiteral("imie"),
        QStringLiteral("nazwisko"),         QStringLiteral("data_urodzenia"),   QStringLiteral("telefon"),
        QStringLiteral("adres_linia1"),     QStringLiteral("adres_linia2"),     QStringLiteral("data_utworzenia"),
        QStringLiteral("data_modyfikacji"), QStringLiteral("regon"),            QStringLiteral("data_rozpoczecia"),
        QStringLiteral("bdo"),              QStringLiteral("koresp_adres_linia1"), QStringLiteral("koresp_adres_linia2"),
        QStringLiteral("wojewodztwo"),      QStringLiteral("powiat"),           QStringLiteral("gmina"),
        QStringLiteral("nazwa_skrocona_zus")};
    return columns;
}

// The prefix goes before each part: "nip" and "email" with ":" give ":nip, :email".
QString Join(const QStringList& parts, const QString& prefix = {})
{
    QStringList out;
    out.reserve(parts.size());
    for (const QString& p : parts)
        out << prefix + p;
    return out.join(QStringLiteral(", "));
}

// Entry 0 describes version 1, entry 1 version 2 and so on, and the array's size is the schema
// version. A new step needs a larger size, its description at the end and a matching case in
// SchemaStatements.
const std::array<const char16_t*, 8> kStepDescriptions{
    u"Tabela firm",
    u"REGON firmy",
    u"Data rozpoczęcia działalności firmy",
    u"Numer rejestrowy BDO firmy",
    u"Adres do korespondencji firmy",
    u"Województwo, powiat i gmina firmy",
    u"Nazwa skrócona płatnika w ZUS",
    u"Wersja wiersza firmy",
};

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// SQL Server needs the nullability written out: whether a new column accepts
// NULL otherwise depends on the session's ANSI settings.
QString Nullable(const TDbConnection& c, const QString& type)
{
    return IsSqlServerConnection(c) ? type + QStringLiteral(" NULL") : type;
}

// SQL Server's ALTER TABLE takes ADD without the word COLUMN. The type text may carry nullability
// and a default, as the version column's does.
QString AddColumn(const TDbConnection& c, const QString& column, const QString& type)
{
    return (IsSqlServerConnection(c) ? QStringLiteral("ALTER TABLE firma ADD ")
                                     : QStringLiteral("ALTER TABLE firma ADD COLUMN "))
        + column + u' ' + type;
}

// Columns added later accept NULL, because rows already in the table have no value for them.
QString AddNullableColumn(const TDbConnection& c, const QString& column, const QString& type)
{
    return AddColumn(c, column, Nullable(c, type));
}

// Checks the provider itself, because the step is run by the global migrator with whatever
// connection that passes, not through a repository object.
void RunSchemaStep(TDbConnection& connection, int version)
{
    const QString provider = ConnectionProviderName(connection);
    if (!TCompanyRepository::IsSupportedProvider(provider))
        throw ECompanyError(UnsupportedProviderMessage(provider));
    for (const QString& sql : TCompanyRepository::SchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

} // namespace

// Shared by Save and Update, so a conflict reads the same whether it is found by the early check
// or by the write.
QString CompanyConflictMessage(const QString& shortName)
{
    return Format("%s zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.",
                  QStringLiteral("Dane firmy ") + shortName);
}

void RegisterCompanyMigrations()
{
    // Each repository constructor calls this, possibly from several threads; the flag lets the
    // registration run once.
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        // Leaves a module that is already registered as it is, so its steps are not added twice.
        if (migrator.HasModule(kCompanyMigrationModule))
            return;
        // Versions start at 1 while the descriptions start at 0, hence the minus one. The lambda
        // copies the version, since the loop variable is gone by the time the step runs.
        for (int version = 1; version <= TCompanyRepository::SchemaVersionCount(); ++version)
            migrator.AddProc(kCompanyMigrationModule, version,
                             QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) { RunSchemaStep(c, version); });
    });
}

// ---- schema ------------------------------------------------------------------------------

int TCompanyRepository::SchemaVersionCount() { return int(kStepDescriptions.size()); }

// Gives the statements of one step in the order they must run; an unknown version gives an empty
// list, so RunSchemaStep then executes nothing.
QStringList TCompanyRepository::SchemaStatements(const TDbConnection& c, int version)
{
    const auto text = [&c](int length) { return Nullable(c, SqlVarcharType(c, length)); };
    const QString dateTime = Nullable(c, SqlDateTimeType(c));
    switch (version) {
    case 1:
        // The checks repeat the identity rule in the database: kind 1 needs a NIP, kind 2 an
        // e-mail. The codes are those of CompanyKindCode. The indexes come after the table they
        // refer to.
        return {QStringLiteral("CREATE TABLE firma (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", rodzaj ") + SqlSmallIntType(c) + QStringLiteral(" DEFAULT 1 NOT NULL")
                    + QStringLiteral(", nazwa_skrocona ") + SqlVarcharType(c, 100) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", nazwa ") + SqlVarcharType(c, 512) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", nip ") + text(10)
                    + QStringLiteral(", email ") + text(255)
                    + QStringLiteral(", imie ") + text(100)
                    + QStringLiteral(", nazwisko ") + text(100)
                    + QStringLiteral(", data_urodzenia ") + dateTime
                    + QStringLiteral(", telefon ") + text(16)
                    + QStringLiteral(", adres_linia1 ") + text(512)
                    + QStringLiteral(", adres_linia2 ") + text(512)
                    + QStringLiteral(", data_utworzenia ") + dateTime
                    + QStringLiteral(", data_modyfikacji ") + dateTime
                    + QStringLiteral(", CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2)")
                    + QStringLiteral(", CONSTRAINT ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR ")
                    + QStringLiteral("(rodzaj = 2 AND email IS NOT NULL)))"),
                QStringLiteral("CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL"),
                QStringLiteral("CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2")};
    // The widths in this and the later steps match the field limits, for example 14 for the longer
    // REGON and 9 for BDO.
    case 2: return {AddNullableColumn(c, QStringLiteral("regon"), SqlVarcharType(c, 14))};
    case 3: return {AddNullableColumn(c, QStringLiteral("data_rozpoczecia"), SqlDateTimeType(c))};
    case 4: return {AddNullableColumn(c, QStringLiteral("bdo"), SqlVarcharType(c, 9))};
    case 5:
        return {AddNullableColumn(c, QStringLiteral("koresp_adres_linia1"), SqlVarcharType(c, 512)),
                AddNullableColumn(c, QStringLiteral("koresp_adres_linia2"), SqlVarcharType(c, 512))};
    case 6:
        return {AddNullableColumn(c, QStringLiteral("wojewodztwo"), SqlVarcharType(c, 36)),
                AddNullableColumn(c, QStringLiteral("powiat"), SqlVarcharType(c, 36)),
                AddNullableColumn(c, QStringLiteral("gmina"), SqlVarcharType(c, 36))};
    case 7: return {AddNullableColumn(c, QStringLiteral("nazwa_skrocona_zus"), SqlVarcharType(c, 31))};
    // A NOT NULL column can join a filled table only with a default, which also gives existing
    // rows their value. On SQL Server the default gets a fixed name, as it would otherwise receive
    // a generated one that differs between databases.
    case 8:
        // Existing rows start at version 1, as new ones do.
        return {AddColumn(c, QStringLiteral("wersja"),
                          SqlIntegerType(c)
                              + (IsSqlServerConnection(c) ? QStringLiteral(" NOT NULL CONSTRAINT df_firma_wersja DEFAULT 1")
                                                          : QStringLiteral(" NOT NULL DEFAULT 1")))};
    default: return {};
    }
}

// ---- statements ----------------------------------------------------------------------------

QString TCompanyRepository::SelectSql()
{
    // Ends right after the table name so that callers can append WHERE or ORDER BY. ReadRow looks
    // fields up by name, so their order is free but none may be missing.
    return QStringLiteral("SELECT id, rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, telefon, adres_linia1, adres_linia2, data_utworzenia, data_modyfikacji, regon, data_rozpoczecia, bdo, koresp_adres_linia1, koresp_adres_linia2, wojewodztwo, powiat, gmina, nazwa_skrocona_zus, wersja FROM firma");
}

// The id breaks ties, so companies with the same short name keep a steady order.
QString TCompanyRepository::SelectAllSql(TCompanySqlDialect dialect)
{
    // The Polish alphabet with letter case ignored; the SQLite collation is
    // registered on every connection the program opens.
    return SelectSql()
        + (dialect == cpdSqlServer ? QStringLiteral(" ORDER BY nazwa_skrocona COLLATE Polish_CI_AS, id")
                                   : QStringLiteral(" ORDER BY nazwa_skrocona COLLATE POLISH_CI, id"));
}

QString TCompanyRepository::InsertSql(TCompanySqlDialect dialect)
{
    // The version is added only here, since the update computes it instead of taking a new value.
    const QStringList columns = WrittenColumns() + QStringList{QStringLiteral("wersja")};
    // On SQL Server, OUTPUT makes the insert return the new id as a row, which Insert reads.
    // SQLite gets the plain statement and a separate query for the id.
    return QStringLiteral("INSERT INTO firma (") + Join(columns) + u')'
        + (dialect == cpdSqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString())
        + QStringLiteral(" VALUES (") + Join(columns, QStringLiteral(":")) + u')';
}

QString TCompanyRepository::UpdateSql()
{
    // The creation time is left out, so an update cannot alter it.
    QStringList sets;
    for (const QString& column : WrittenColumns())
        if (column != u"data_utworzenia")
            sets << column + QStringLiteral(" = :") + column;
    // Two users read version 3. The first save matches and raises it to 4; the second still asks
    // for 3, matches no row and changes nothing. Update recognises this by the row count of zero.
    sets << QStringLiteral("wersja = wersja + 1");
    return QStringLiteral("UPDATE firma SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE id = :id AND wersja = :wersja");
}

// ---- repository ----------------------------------------------------------------------------

TCompanyRepository::TCompanyRepository(TDbConnection& connection) : FConnection(connection)
{
    // An open connection is a precondition, because the schema is migrated before the constructor
    // ends.
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium firm wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw ECompanyError(UnsupportedProviderMessage(provider));
    // Only two providers pass the check above, so anything other than SQL Server is SQLite here.
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? cpdSqlServer : cpdSQLite;
    // Must come before CreateSchema, which asks the global migrator for this module by name.
    RegisterCompanyMigrations();
    CreateSchema();
}

bool TCompanyRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

bool TCompanyRepository::SchemaExists() { return TableExists(FConnection, QStringLiteral("firma")); }

void TCompanyRepository::CreateSchema()
{
    QString error;
    // The migrator reports failure by its result and a text; raising here stops a repository from
    // existing over an outdated table.
    if (!TDbMigrator::Global().MigrateModule(FConnection, kCompanyMigrationModule, error))
        throw ECompanyError(error);
}

// The query must be open and stand on a row. A kind code other than 1 or 2 raises an exception, so
// one such row also stops the reading of a whole list.
TCompany TCompanyRepository::ReadRow(const TDbQuery& q)
{
    TCompany c;
    c.Id = q.FieldByName(u"id").AsInteger();
    c.Kind = CompanyKindOfCode(q.FieldByName(u"rodzaj").AsInteger());
    c.ShortName = q.FieldByName(u"nazwa_skrocona").AsString();
    c.Name = q.FieldByName(u"nazwa").AsString();
    c.Nip = q.FieldByName(u"nip").AsString();
    c.Email = q.FieldByName(u"email").AsString();
    c.FirstName = q.FieldByName(u"imie").AsString();
    c.LastName = q.FieldByName(u"nazwisko").AsString();
    c.BirthDate = q.FieldByName(u"data_urodzenia").AsDate();
    c.Phone = q.FieldByName(u"telefon").AsString();
    c.AddressLine1 = q.FieldByName(u"adres_linia1").AsString();
    c.AddressLine2 = q.FieldByName(u"adres_linia2").AsString();
    c.CreatedAt = q.FieldByName(u"data_utworzenia").AsDateTime();
    c.ModifiedAt = q.FieldByName(u"data_modyfikacji").AsDateTime();
    c.Regon = q.FieldByName(u"regon").AsString();
    c.StartDate = q.FieldByName(u"data_rozpoczecia").AsDate();
    c.Bdo = q.FieldByName(u"bdo").AsString();
    c.CorrAddressLine1 = q.FieldByName(u"koresp_adres_linia1").AsString();
    c.CorrAddressLine2 = q.FieldByName(u"koresp_adres_linia2").AsString();
    c.Voivodeship = q.FieldByName(u"wojewodztwo").AsString();
    c.County = q.FieldByName(u"powiat").AsString();
    c.Commune = q.FieldByName(u"gmina").AsString();
    c.ZusShortName = q.FieldByName(u"nazwa_skrocona_zus").AsString();
    c.Version = q.FieldByName(u"wersja").AsInteger();
    return c;
}

// Binds what insert and update share. The id and the version are left to the callers: Insert binds
// 1 as the first version, while Update binds the version it expects to find.
void TCompanyRepository::BindValues(TDbQuery& q, const TCompany& c)
{
    SetParamInteger(q, u"rodzaj", CompanyKindCode(c.Kind));
    SetParamText(q, u"nazwa_skrocona", c.ShortName);
    SetParamText(q, u"nazwa", c.Name);
    SetParamText(q, u"nip", c.Nip);
    SetParamText(q, u"email", c.Email);
    SetParamText(q, u"imie", c.FirstName);
    SetParamText(q, u"nazwisko", c.LastName);
    SetParamDate(q, u"data_urodzenia", c.BirthDate);
    SetParamText(q, u"telefon", c.Phone);
    SetParamText(q, u"adres_linia1", c.AddressLine1);
    SetParamText(q, u"adres_linia2", c.AddressLine2);
    SetParamDate(q, u"data_utworzenia", c.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", c.ModifiedAt);
    SetParamText(q, u"regon", c.Regon);
    SetParamDate(q, u"data_rozpoczecia", c.StartDate);
    SetParamText(q, u"bdo", c.Bdo);
    SetParamText(q, u"koresp_adres_linia1", c.CorrAddressLine1);
    SetParamText(q, u"koresp_adres_linia2", c.CorrAddressLine2);
    SetParamText(q, u"wojewodztwo", c.Voivodeship);
    SetParamText(q, u"powiat", c.County);
    SetParamText(q, u"gmina", c.Commune);
    SetParamText(q, u"nazwa_skrocona_zus", c.ZusShortName);
}

// Parameters must be bound before the call, because it opens the query. When no row is found the
// record is reset, so the caller cannot mistake old contents for a result.
bool TCompanyRepository::ReadFirst(TDbQuery& q, TCompany& company)
{
    q.Open();
    if (q.Eof()) {
        company = TCompany();
        return false;
    }
    company = ReadRow(q);
    return true;
}

// Also the source for the duplicate check in Save, so that check reads the whole table.
TCompanies TCompanyRepository::GetCompanies()
{
    TCompanies companies;
    TDbQuery q(FConnection, SelectAllSql(FDialect));
    for (q.Open(); !q.Eof(); q.Next())
        companies.append(ReadRow(q));
    return companies;
}

bool TCompanyRepository::FindById(int id, TCompany& company)
{
    TDbQuery q(FConnection, SelectSql() + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    return ReadFirst(q, company);
}

bool TCompanyRepository::FindByNip(const QString& nip, TCompany& company)
{
    // Save stores the NIP as bare digits, so the argument is brought to the same form:
    // "123-456-78-90" is searched as "1234567890".
    const QString digits = DigitsOnly(nip);
    // Text without digits cannot match a company, so no query is run and the record is reset as
    // for a miss.
    if (digits.isEmpty()) {
        company = TCompany();
        return false;
    }
    TDbQuery q(FConnection, SelectSql() + QStringLiteral(" WHERE nip = :nip"));
    SetParamText(q, u"nip", digits);
    return ReadFirst(q, company);
}

int TCompanyRepository::CompanyCount()
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM firma"));
    q.Open();
    // COUNT(*) gives a row even for an empty table, so no end-of-data check is needed.
    return q.Field(0).AsInteger();
}

// The raising counterpart of FindById, for callers that cannot go on without the company.
TCompany TCompanyRepository::Load(int id)
{
    TCompany company;
    if (!FindById(id, company))
        throw ECompanyError(Format("Firma o identyfikatorze %d nie istnieje.", id));
    return company;
}

int TCompanyRepository::Insert(const TCompany& company)
{
    TDbQuery q(FConnection, InsertSql(FDialect));
    BindValues(q, company);
    SetParamInteger(q, u"wersja", 1);
    // The statement returns a row here, so it is opened like a query instead of executed.
    if (FDialect == cpdSqlServer) {
        q.Open();
        return q.Field(0).AsInteger();
    }
    q.ExecSQL();
    // SQLite keeps the last row id per connection, so this must use the same connection and come
    // before any other insert on it.
    TDbQuery last(FConnection, QStringLiteral("SELECT last_insert_rowid()"));
    last.Open();
    return last.Field(0).AsInteger();
}

void TCompanyRepository::Update(const TCompany& company)
{
    TDbQuery q(FConnection, UpdateSql());
    BindValues(q, company);
    SetParamInteger(q, u"id", company.Id);
    SetParamInteger(q, u"wersja", company.Version);
    // Zero rows means that either the id or the version did not match; the lookup below tells
    // which.
    if (q.ExecSQL() > 0)
        return;
    // A missing row is a plain error, while a row that still exists must have another version, so
    // it is reported as a conflict that reloading can solve.
    TCompany stored;
    if (!FindById(company.Id, stored))
        throw ECompanyError(Format("Firma o identyfikatorze %d nie istnieje - mogła zostać usunięta.", company.Id));
    throw ECompanyConflictError(CompanyConflictMessage(company.ShortName));
}

void TCompanyRepository::Save(TCompany& company)
{
    // Works on a normalised copy. The caller's record is assigned only from the transaction's
    // result, so an exception leaves it as it was.
    TCompany n = company.Normalized();
    const TCompanyValidationResult validation = ValidateCompany(n);
    if (validation.IsInvalid())
        throw ECompanyError(validation.Message);

    // One transaction (or the caller's): the checks and the write see the same
    // rows, and on SQLite the write lock is taken before the first read.
    company = RunInTransaction(FConnection, [&] {
        TCompany stored;
        // Id 0 marks a new company, which has no stored row to compare with.
        const bool hasStored = n.Id != 0;
        if (hasStored) {
            if (!FindById(n.Id, stored))
                throw ECompanyError(Format("Firma o identyfikatorze %d nie istnieje - mogła zostać usunięta.", n.Id));
            // The kind decides whether NIP or e-mail identifies the company, so it is fixed once
            // saved.
            if (stored.Kind != n.Kind)
                throw ECompanyError(
                    Format("Nie można zmienić rodzaju firmy %s (%s).", stored.ShortName, CompanyKindCaption(stored.Kind)));
            // Finds a stale record before the duplicate check, so the user hears about the
            // conflict first. The WHERE clause in Update still guards the write itself.
            if (stored.Version != n.Version)
                throw ECompanyConflictError(CompanyConflictMessage(n.ShortName));
        }

        // The unique indexes would also refuse duplicates, but this check can name the other
        // company in the message.
        for (const TCompany& other : GetCompanies()) {
            // Skips the company's own row; otherwise saving it again with the same NIP would count
            // as a duplicate.
            if (other.Id == n.Id)
                continue;
            if (!n.Nip.isEmpty() && other.Nip == n.Nip)
                throw ECompanyError(Format("Firma z NIP %s już istnieje (%s).", n.FormattedNip(), other.ShortName));
            // The e-mail must be unique only between two revenue-records entries, the same scope
            // as the index uq_firma_email. Businesses may share an address.
            if (n.Kind == ckRevenueRecords && other.Kind == ckRevenueRecords
                && n.Email.compare(other.Email, Qt::CaseInsensitive) == 0)
                throw ECompanyError(
                    Format("Ewidencja przychodów dla adresu %s już istnieje (%s).", n.Email, other.ShortName));
        }

        // Read once, so a new company gets identical creation and modification times.
        const QDateTime now = Clock::Now();
        // The stored creation time replaces whatever the caller's record holds.
        n.CreatedAt = hasStored ? stored.CreatedAt : now;
        n.ModifiedAt = now;
        if (hasStored)
            Update(n);
        else
            n.Id = Insert(n);

        // Reading back brings the version set by the database: a record saved at version 3 returns
        // with 4. The caller can then save it again without reloading.
        TCompany saved;
        return FindById(n.Id, saved) ? saved : n;
    });
}

void TCompanyRepository::Delete(int id)
{
    RunInTransaction(FConnection, [&] {
        // Called for its exception: deleting an unknown id would affect no rows and pass without
        // notice.
        Load(id);
        TDbQuery q(FConnection, QStringLiteral("DELETE FROM firma WHERE id = :id"));
        SetParamInteger(q, u"id", id);
        // Rows in other tables refer to the company through id_firma, and the database may refuse
        // the delete because of them. The database's own text is appended, so a different cause
        // remains visible.
        try {
            q.ExecSQL();
        } catch (const EDatabaseError& e) {
            throw ECompanyError(
                QStringLiteral("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ")
                + e.Message());
        }
    });
}

} // namespace vendaro
