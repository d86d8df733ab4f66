/*
 * Keeps a per-company log of the checks made on contractors in the VAT registers, in the table
 * kontrahent_sprawdzenie. FromContractor compares two states of a contractor and builds entries in
 * memory, Add writes them, and the queries hand them back newest first through Read.
 * DocumentSummary condenses a list of entries into one line of text and a warning flag. An entry
 * reports either a bank account or a VAT status; HasAccount decides which, and Add, ResultText and
 * DocumentSummary all branch on it. Methods that touch the table go through Migrate first, which
 * registers the schema steps and brings the table up to date.
 */
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "masterdata/contractors/ContractorSql.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QSet>
#include <mutex>

namespace vendaro {

namespace {

const QString kTable = QStringLiteral("kontrahent_sprawdzenie");
// A request id that starts with this text marks a result taken from the flat file;
// ContractorCheckSource tests it as a case-sensitive prefix.
const QString kFlatFileMarker = QStringLiteral("Plik płaski");

// The trimmed text cut to `length` characters.
QString Cut(const QString& text, int length) { return text.trimmed().left(length); }

// Runs the statements in list order, which matters in step 1: the table has to exist before its
// indexes. A version without statements does nothing.
void RunStep(TDbConnection& connection, int version)
{
    for (const QString& sql : TContractorCheckHistory::SchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

// Registers the module itself, so static callers that never built a history object can use it too.
// A failed migration becomes an exception carrying the migrator's text.
void Migrate(TDbConnection& connection)
{
    RegisterContractorCheckMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(connection, kContractorCheckMigrationModule, error))
        throw EContractorCheckHistoryError(error);
}

// The company condition is part of the base text, so the queries built on it stay within one
// company; further conditions are appended with AND.
const QString kSelect = QStringLiteral("SELECT * FROM kontrahent_sprawdzenie WHERE id_firma = :id_firma");
// The id breaks ties between checks with the same time, so the later inserted row comes first.
// DocumentSummary takes the first entry it meets, so this order decides which result it reports.
const QString kOrder = QStringLiteral(" ORDER BY data_sprawdzenia DESC, id DESC");

} // namespace

// Runs its body once per process, even when several threads call it; later calls return at once.
void RegisterContractorCheckMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        // Adding the steps again to a module the migrator already holds would duplicate them.
        if (migrator.HasModule(kContractorCheckMigrationModule))
            return;
        migrator.AddProc(kContractorCheckMigrationModule, 1,
                         QStringLiteral("Historia sprawdzeń kontrahentów w rejestrach VAT"),
                         [](TDbConnection& c) { RunStep(c, 1); });
        migrator.AddProc(kContractorCheckMigrationModule, 2,
                         QStringLiteral("Historia sprawdzeń - anonimizacja po okresie przechowywania"),
                         [](TDbConnection& c) { RunStep(c, 2); });
        // The module is deferred because the log is created on first use, through Migrate, rather
        // than with the other modules.
        migrator.DeferModule(kContractorCheckMigrationModule);
    });
}

// Version 1 builds the full table and its indexes, version 2 adds the anonymisation time, and
// other versions give an empty list. A further schema change needs a new case here and a matching
// AddProc in RegisterContractorCheckMigrations.
QStringList TContractorCheckHistory::SchemaStatements(const TDbConnection& c, int version)
{
    const auto text = [&c](int length) { return NullableSqlType(c, SqlVarcharType(c, length)); };
    switch (version) {
    case 1:
        return {QStringLiteral("CREATE TABLE kontrahent_sprawdzenie (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", id_firma INTEGER NOT NULL")
                    + QStringLiteral(", kontrahent ") + NullableSqlType(c, QStringLiteral("INTEGER"))
                    + QStringLiteral(", kraj ") + text(2)
                    + QStringLiteral(", numer ") + SqlVarcharType(c, 30) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", nazwa ") + text(512)
                    + QStringLiteral(", data_sprawdzenia ") + SqlDateTimeType(c) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", zrodlo SMALLINT NOT NULL")
                    + QStringLiteral(", rachunek ") + text(34)
                    + QStringLiteral(", status_vat ") + NullableSqlType(c, QStringLiteral("SMALLINT"))
                    + QStringLiteral(", status_rachunku ") + NullableSqlType(c, QStringLiteral("SMALLINT"))
                    + QStringLiteral(", numer_zapytania ") + text(100)
                    + QStringLiteral(", uzytkownik ") + text(50)
                    + QStringLiteral(", rodzaj_dokumentu ") + text(20)
                    + QStringLiteral(", id_dokumentu ") + NullableSqlType(c, QStringLiteral("INTEGER"))
                    + QStringLiteral(", dokument ") + text(256)
                    + QStringLiteral(", utworzono ") + SqlDateTimeType(c) + QStringLiteral(" NOT NULL, ")
                    + QStringLiteral("CONSTRAINT fk_kontrahent_sprawdzenie_firma FOREIGN KEY (id_firma) REFERENCES firma (id), ")
                    + QStringLiteral("CONSTRAINT ck_kontrahent_sprawdzenie_zrodlo CHECK (zrodlo BETWEEN 1 AND 3))"),
                QStringLiteral("CREATE INDEX ix_kontrahent_sprawdzenie_numer ON kontrahent_sprawdzenie (id_firma, numer)"),
                QStringLiteral("CREATE INDEX ix_kontrahent_sprawdzenie_dokument ON kontrahent_sprawdzenie "
                               "(id_firma, rodzaj_dokumentu, id_dokumentu)")};
    // The column is added without NOT NULL because rows from step 1 have no value for it; NULL
    // means not anonymised, which AnonymizeBefore relies on.
    case 2: return {QStringLiteral("ALTER TABLE kontrahent_sprawdzenie ADD anonimizowano ") + SqlDateTimeType(c)};
    default: return {};
    }
}

// ---- source and entries -------------------------------------------------------------------

int ContractorCheckSourceCode(TContractorCheckSource value) { return int(value) + 1; }

// Inverse of ContractorCheckSourceCode, which stores the enum value plus one: ccsVatApi is 1,
// ccsWhiteListFile 2 and ccsVies 3. Reordering the enum would change the meaning of stored rows,
// and a fourth source would also break the table's CHECK of 1 to 3. Unknown codes read as
// ccsVatApi.
TContractorCheckSource ContractorCheckSourceOfCode(int code)
{
    switch (code) {
    case 2: return ccsWhiteListFile;
    case 3: return ccsVies;
    default: return ccsVatApi;
    }
}

QString ContractorCheckSourceCaption(TContractorCheckSource value)
{
    switch (value) {
    case ccsVatApi: return QStringLiteral("Wykaz podatników VAT");
    case ccsWhiteListFile: return QStringLiteral("biała lista (plik MF)");
    case ccsVies: return QStringLiteral("VIES");
    }
    return {};
}

// The EU VAT test comes first, so for such a contractor the request id is not looked at. Otherwise
// the id's prefix separates the flat file from the API, and an empty id counts as the API.
TContractorCheckSource ContractorCheckSource(const TContractor& contractor, const QString& requestId)
{
    if (contractor.IsEuVat())
        return ccsVies;
    if (requestId.startsWith(kFlatFileMarker))
        return ccsWhiteListFile;
    return ccsVatApi;
}

QString TContractorCheck::ResultText() const
{
    // A temporary bank account record is filled only to borrow its number formatting. Any account
    // status other than wlListed reads as "spoza wykazu".
    if (HasAccount()) {
        TContractorBankAccount account;
        account.AccountNumber = Account;
        return QStringLiteral("rachunek ") + account.FormattedNumber()
            + (AccountStatus == wlListed ? QStringLiteral(" na wykazie") : QStringLiteral(" spoza wykazu"));
    }
    return ContractorVatStatusCaption(VatStatus, Source == ccsVies);
}

int ContractorCheckCount(const TContractorChecks& checks) { return int(checks.size()); }

int AddContractorCheck(TContractorChecks& checks, const TContractorCheck& check)
{
    checks.append(check);
    return int(checks.size()) - 1;
}

// Picks the entries of one document and keeps their order. The kind is compared without regard to
// case because Add stores it in upper case while entries still in memory keep the caller's
// spelling.
TContractorChecks FilterContractorChecks(const TContractorChecks& checks, const QString& documentKind, int documentId)
{
    TContractorChecks result;
    for (const TContractorCheck& c : checks)
        if (c.DocumentKind.compare(documentKind, Qt::CaseInsensitive) == 0 && c.DocumentId == documentId)
            result.append(c);
    return result;
}

// ---- history -------------------------------------------------------------------------------

TContractorCheckHistory::TContractorCheckHistory(TDbConnection& connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Historia sprawdzeń wymaga połączenia z bazą danych."));
    // The table's id_firma is NOT NULL and refers to firma, so a history without a company could
    // not store anything; it is refused here rather than at the first insert.
    if (companyId < 1)
        throw EContractorCheckHistoryError(QStringLiteral("Wybierz firmę - historia sprawdzeń dotyczy wybranej firmy."));
    RegisterContractorCheckMigrations();
}

void TContractorCheckHistory::CreateSchema() { Migrate(FConnection); }

void TContractorCheckHistory::EnsureSchema()
{
    // The log is created on first use; once confirmed the migrator answers at once.
    Migrate(FConnection);
}

// Writes the entries in list order with one query object. It opens no transaction, so if an insert
// fails, undoing the rows before it is up to the caller's transaction.
void TContractorCheckHistory::Add(const TContractorChecks& checks)
{
    if (checks.isEmpty())
        return;
    EnsureSchema();
    TDbQuery q(FConnection,
               QStringLiteral("INSERT INTO kontrahent_sprawdzenie (id_firma, kontrahent, kraj, numer, nazwa, "
                              "data_sprawdzenia, zrodlo, rachunek, status_vat, status_rachunku, numer_zapytania, "
                              "uzytkownik, rodzaj_dokumentu, id_dokumentu, dokument, utworzono) VALUES (:id_firma, "
                              ":kontrahent, :kraj, :numer, :nazwa, :data_sprawdzenia, :zrodlo, :rachunek, :status_vat, "
                              ":status_rachunku, :numer_zapytania, :uzytkownik, :rodzaj_dokumentu, :id_dokumentu, "
                              ":dokument, :utworzono)"));
    // The same query is reused for each row, so each parameter must be set on each pass; one left
    // out would keep the value of the previous entry.
    for (const TContractorCheck& c : checks) {
        const bool account = c.HasAccount();
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamInteger(q, u"kontrahent", c.ContractorId, true);
        // Upper case here matches the upper-cased country that ForTaxId and ForContractor search
        // for.
        SetParamText(q, u"kraj", c.TaxIdCountry.trimmed().toUpper().left(2));
        SetParamText(q, u"numer", Cut(c.TaxId, 30));
        SetParamText(q, u"nazwa", Cut(c.Name, 512));
        // An entry without a valid check time is stored as checked now, since the column is NOT
        // NULL and the ordering and the anonymisation limit depend on it.
        SetParamDate(q, u"data_sprawdzenia", c.CheckedAt.isValid() ? c.CheckedAt : Clock::Now());
        SetParamInteger(q, u"zrodlo", ContractorCheckSourceCode(c.Source));
        SetParamText(q, u"rachunek", Cut(c.Account, 34));
        // Only the status that belongs to the entry is written and the other is explicitly NULL.
        // Read uses that NULL to tell which status was recorded.
        if (account) {
            SetParamNull(q, u"status_vat", ftInteger);
            SetParamInteger(q, u"status_rachunku", WhiteListStatusCode(c.AccountStatus));
        } else {
            SetParamInteger(q, u"status_vat", VatStatusCode(c.VatStatus));
            SetParamNull(q, u"status_rachunku", ftInteger);
        }
        SetParamText(q, u"numer_zapytania", Cut(c.RequestId, 100));
        SetParamText(q, u"uzytkownik", Cut(c.User, 50));
        // ForDocuments upper-cases its argument as well, so a kind stored in another case would
        // not be found on a case-sensitive database.
        SetParamText(q, u"rodzaj_dokumentu", c.DocumentKind.trimmed().toUpper().left(20));
        SetParamInteger(q, u"id_dokumentu", c.DocumentId, true);
        SetParamText(q, u"dokument", Cut(c.Document, 256));
        SetParamDate(q, u"utworzono", Clock::Now());
        q.ExecSQL();
    }
}

// Opens and drains the query, so the caller must have bound all parameters first. Columns are
// taken by name, which lets SELECT * survive added columns.
TContractorChecks TContractorCheckHistory::Read(TDbQuery& q)
{
    TContractorChecks result;
    for (q.Open(); !q.Eof(); q.Next()) {
        TContractorCheck c;
        c.Id = q.FieldByName(u"id").AsInteger();
        c.ContractorId = q.FieldByName(u"kontrahent").AsInteger();
        c.TaxIdCountry = q.FieldByName(u"kraj").AsString();
        c.TaxId = q.FieldByName(u"numer").AsString();
        c.Name = q.FieldByName(u"nazwa").AsString();
        c.CheckedAt = q.FieldByName(u"data_sprawdzenia").AsDateTime();
        c.Source = ContractorCheckSourceOfCode(q.FieldByName(u"zrodlo").AsInteger());
        c.Account = q.FieldByName(u"rachunek").AsString();
        // A NULL status leaves the field at its default instead of decoding a missing value as
        // code 0.
        if (!q.FieldByName(u"status_vat").IsNull())
            c.VatStatus = VatStatusOfCode(q.FieldByName(u"status_vat").AsInteger());
        if (!q.FieldByName(u"status_rachunku").IsNull())
            c.AccountStatus = WhiteListStatusOfCode(q.FieldByName(u"status_rachunku").AsInteger());
        c.RequestId = q.FieldByName(u"numer_zapytania").AsString();
        c.User = q.FieldByName(u"uzytkownik").AsString();
        c.DocumentKind = q.FieldByName(u"rodzaj_dokumentu").AsString();
        c.DocumentId = q.FieldByName(u"id_dokumentu").AsInteger();
        c.Document = q.FieldByName(u"dokument").AsString();
        result.append(c);
    }
    return result;
}

TContractorChecks TContractorCheckHistory::ForTaxId(const QString& taxId, const QString& country)
{
    EnsureSchema();
    // COALESCE makes rows without a country match an empty country argument; a plain comparison
    // with NULL would never be true.
    TDbQuery q(FConnection, kSelect + QStringLiteral(" AND numer = :numer AND COALESCE(kraj, '') = :kraj") + kOrder);
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamTextNotNull(q, u"numer", taxId.trimmed());
    SetParamTextNotNull(q, u"kraj", country.trimmed().toUpper());
    return Read(q);
}

// Matches by contractor id or by tax number, so it also finds checks logged under the same number
// without this id, and rows whose number was anonymised but whose id remains.
TContractorChecks TContractorCheckHistory::ForContractor(int contractorId, const QString& taxId, const QString& country)
{
    EnsureSchema();
    TDbQuery q(FConnection,
               kSelect
                   + QStringLiteral(" AND (kontrahent = :kontrahent OR (numer = :numer AND COALESCE(kraj, '') = :kraj))")
                   + kOrder);
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"kontrahent", contractorId);
    SetParamTextNotNull(q, u"numer", taxId.trimmed());
    SetParamTextNotNull(q, u"kraj", country.trimmed().toUpper());
    return Read(q);
}

TContractorChecks TContractorCheckHistory::ForDocuments(const QString& documentKind)
{
    EnsureSchema();
    TDbQuery q(FConnection, kSelect + QStringLiteral(" AND rodzaj_dokumentu = :rodzaj") + kOrder);
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamTextNotNull(q, u"rodzaj", documentKind.trimmed().toUpper());
    return Read(q);
}

// Overwrites name, number and account of older entries and returns the result of the UPDATE. The
// contractor id, statuses, user and document data stay. The limit is exclusive: with 1 January, a
// check from 31 December is anonymised and one at midnight on 1 January is kept.
int TContractorCheckHistory::AnonymizeBefore(TDbConnection& connection, int companyId, const QDate& limit,
                                             const QString& text)
{
    // Without the table there is nothing to anonymise, so it is not created just for this.
    if (companyId < 1 || !TableExists(connection, kTable))
        return 0;
    // The table may still be at step 1, and the UPDATE needs the column that step 2 adds.
    Migrate(connection);
    // An absent name or account stays NULL, while numer always gets a dash because it is NOT NULL.
    // The test on anonimizowano skips rows done earlier, so repeated runs keep the first time.
    TDbQuery q(connection,
               QStringLiteral("UPDATE kontrahent_sprawdzenie SET nazwa = CASE WHEN nazwa IS NULL THEN NULL ELSE :tekst "
                              "END, numer = '-', rachunek = CASE WHEN rachunek IS NULL THEN NULL ELSE '-' END, "
                              "anonimizowano = :anonimizowano WHERE id_firma = :id_firma AND data_sprawdzenia < "
                              ":granica AND anonimizowano IS NULL"));
    SetParamText(q, u"tekst", text.left(512));
    SetParamDate(q, u"anonimizowano", Clock::Now());
    SetParamInteger(q, u"id_firma", companyId);
    SetParamDate(q, u"granica", limit);
    return q.ExecSQL();
}

// Builds entries for the checks whose results differ between the two states and stores nothing
// itself. One call can yield a VAT status entry, a VIES entry and one entry per changed account.
TContractorChecks TContractorCheckHistory::FromContractor(const TContractor& before, const TContractor& after,
                                                          const QString& user, const QDateTime& checkedAt,
                                                          const QString& documentKind, int documentId,
                                                          const QString& document)
{
    TContractorCheck base;
    base.ContractorId = after.Id;
    // The country is kept only for EU VAT numbers; for other types the entry has none, so a search
    // by number must pass an empty country.
    base.TaxIdCountry = after.TaxIdType == tiEuVat ? after.TaxIdCountry : QString();
    base.TaxId = after.TaxId;
    base.Name = after.Name;
    base.User = user;
    base.DocumentKind = documentKind;
    base.DocumentId = documentId;
    base.Document = document;

    TContractorChecks result;
    // A change of date, request id or status counts as a new check, so repeating a check with the
    // same result is still logged. Resetting the status to vsNotChecked is not.
    if (after.VatStatus != vsNotChecked
        && (after.VatStatusDate != before.VatStatusDate || after.VatRequestId != before.VatRequestId
            || after.VatStatus != before.VatStatus)) {
        TContractorCheck e = base;
        e.CheckedAt = after.VatStatusDate.isValid() ? after.VatStatusDate : checkedAt;
        e.Source = ContractorCheckSource(after, after.VatRequestId);
        e.VatStatus = after.VatStatus;
        e.RequestId = after.VatRequestId;
        result.append(e);
    }
    // A contractor with a NIP holds its VIES result in separate fields beside the VAT status, so
    // both can give an entry. For an EU VAT contractor the VIES result is the VAT status handled
    // above.
    if (after.TaxIdType == tiNip && after.ViesDate.isValid()
        && (after.ViesDate != before.ViesDate || after.ViesActive != before.ViesActive)) {
        TContractorCheck e = base;
        e.CheckedAt = after.ViesDate;
        e.Source = ccsVies;
        e.VatStatus = after.ViesActive ? vsActive : vsNotRegistered;
        result.append(e);
    }
    for (const TContractorBankAccount& a : after.BankAccounts) {
        // Only domestic accounts with a definite answer, listed or not listed, are logged.
        if (!a.IsDomestic() || (a.WhiteListStatus != wlListed && a.WhiteListStatus != wlNotListed))
            continue;
        // Starts as true so that an account missing from the earlier state counts as newly
        // checked. Accounts are matched by exact number, not by position.
        bool changed = true;
        for (const TContractorBankAccount& b : before.BankAccounts)
            if (b.AccountNumber == a.AccountNumber)
                changed = !(b.WhiteListStatus == a.WhiteListStatus && b.WhiteListDate == a.WhiteListDate
                            && b.WhiteListRequestId == a.WhiteListRequestId);
        if (!changed)
            continue;
        TContractorCheck e = base;
        e.CheckedAt = a.WhiteListDate.isValid() ? a.WhiteListDate : checkedAt;
        e.Source = ContractorCheckSource(after, a.WhiteListRequestId);
        e.Account = a.AccountNumber;
        e.AccountStatus = a.WhiteListStatus;
        e.RequestId = a.WhiteListRequestId;
        result.append(e);
    }
    return result;
}

// Returns one line for a document and sets the warning. The entries should come newest first,
// since the first status and the first entry per account are the ones used. An empty list gives an
// empty text and no warning.
QString TContractorCheckHistory::DocumentSummary(const TContractorChecks& checks, Money gross, const QString& currency,
                                                 bool& warning, Money grossPln)
{
    warning = false;
    if (checks.isEmpty())
        return {};

    QDateTime latest;
    QSet<QString> accountsMet;
    int accounts = 0;
    int listed = 0;
    const TContractorCheck* status = nullptr;
    for (const TContractorCheck& c : checks) {
        // The date is taken before repeated accounts are skipped, so it covers all entries with a
        // valid time.
        if (c.CheckedAt.isValid() && (!latest.isValid() || c.CheckedAt > latest))
            latest = c.CheckedAt;
        if (c.HasAccount()) {
            // Counts each account once, by its first entry. For A listed, an older A not listed,
            // and B not listed, accounts is 2 and listed is 1, which gives "rachunki na wykazie: 1
            // z 2".
            if (accountsMet.contains(c.Account))
                continue;
            accountsMet.insert(c.Account);
            ++accounts;
            if (c.AccountStatus == wlListed)
                ++listed;
        } else if (!status) {
            status = &c;
        }
    }

    QStringList parts;
    if (status)
        parts << status->ResultText();
    if (accounts == 0)
        parts << QStringLiteral("bez rachunku na fakturze");
    else if (listed == accounts)
        parts << (accounts == 1 ? QStringLiteral("rachunek na wykazie") : Format("rachunki na wykazie: %d", accounts));
    else if (listed > 0)
        parts << Format("rachunki na wykazie: %d z %d", listed, accounts);
    else
        parts << (accounts == 1 ? QStringLiteral("rachunek spoza wykazu") : Format("rachunki spoza wykazu: %d", accounts));
    const QString text = parts.join(QStringLiteral(", ")) + Format(" (%s)", FormatDatePl(latest.date()));

    const QString code = currency.trimmed();
    // An empty currency counts as PLN.
    const bool isPln = code.isEmpty() || code.compare(u"PLN", Qt::CaseInsensitive) == 0;
    const Money amount = isPln ? gross : grossPln;
    // For a foreign currency, a grossPln below Money() signals that no exchange rate was
    // available, so the amount cannot be compared with the limit.
    const bool noRate = !isPln && grossPln < Money();
    // The limit is exclusive: exactly 15 000 does not exceed it. A foreign invoice is judged by
    // its PLN value, so 4 000 EUR worth 17 000 PLN is over the limit.
    const bool overLimit = !noRate && amount > Money::FromInt(15000);
    const bool someUnlisted = listed < accounts;
    const bool statusBad = status && status->VatStatus != vsActive;

    // An unlisted account alone raises no warning; it needs an amount over the limit or an unknown
    // rate. A VAT status other than active warns at any amount.
    warning = statusBad || (someUnlisted && (overLimit || noRate));
    // The payment warning takes precedence over a bad VAT status, which is not lost because the
    // status caption opens the appended text.
    if (overLimit && someUnlisted)
        return QStringLiteral("UWAGA: płatność powyżej 15 000 zł")
            + (isPln ? QString() : Format(" (%s zł po kursie NBP)", FormatAmountPl(grossPln)))
            + QStringLiteral(" na rachunek spoza wykazu - ") + text;
    if (noRate && someUnlisted)
        return QStringLiteral("UWAGA: rachunek spoza wykazu, faktura w ") + code.toUpper()
            + QStringLiteral(" bez kursu NBP - sprawdź ") + QStringLiteral("próg 15 000 zł - ") + text;
    if (statusBad)
        return QStringLiteral("UWAGA: ") + text;
    return text;
}

} // namespace vendaro
