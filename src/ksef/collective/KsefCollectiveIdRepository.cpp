/*
 * Keeps, for one company, the list of invoices that belong to each KSeF collective identifier,
 * together with the payment each invoice was given. Save brings entries to one normal form,
 * validates the whole batch and inserts the rows that are not stored yet in one transaction. The
 * reading methods rely on that normal form when they look up identifiers and invoice numbers.
 * FindUnused builds on UnusedGenerated and Entries to find an identifier generated in the program
 * that no transfer uses and that covers exactly the given invoices and payments. The tables must
 * exist before Save or the queries run: the constructor only registers the migration, and
 * CreateSchema runs it.
 */
#include "ksef/collective/KsefCollectiveIdRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <mutex>

namespace vendaro {

namespace {

// Must equal the VARCHAR(512) width of opis in the migration; Make cuts the text to this length so
// that it fits the column.
const int kDescriptionLength = 512;

using TEntry = TKsefCollectiveIdEntry;

// An entry without a payment stores no amount and no currency.
void BindEntryAmount(TDbParam& p, const TEntry& e)
{
    if (e.HasPayment)
        BindAmountValue(p, e.Amount, 2);
    else
        p.SetNull(ftBCD);
}
void ReadEntryAmount(const TDbField& f, TEntry& e)
{
    // There is no separate column for the flag: a null kwota is what marks an entry without a
    // payment, so a payment of 0.00 stays different from no payment.
    e.HasPayment = !f.IsNull();
    e.Amount = ReadAmountValue(f);
}
void BindEntryCurrency(TDbParam& p, const TEntry& e)
{
    // A currency left on an entry without a payment is ignored here, so amount and currency are
    // null together.
    BindTextValue(p, e.HasPayment ? e.CurrencyCode : QString(), cfBlankAsNull);
}
void ReadEntryCurrency(const TDbField& f, TEntry& e) { e.CurrencyCode = f.AsString(); }
void BindGenerated(TDbParam& p, const TEntry& e) { p.SetAsSmallInt(e.GeneratedInProgram ? 1 : 0); }
void ReadGenerated(const TDbField& f, TEntry& e) { e.GeneratedInProgram = f.AsInteger() == 1; }
// A moment always: an entry without one is saved now.
void BindSavedAt(TDbParam& p, const TEntry& e) { p.SetAsDateTime(e.SavedAt.isValid() ? e.SavedAt : Clock::Now()); }
void ReadSavedAt(const TDbField& f, TEntry& e) { e.SavedAt = f.AsDateTime(); }

// ksef_identyfikator_zbiorczy; the caller binds id_firma.
const TRowMap<TEntry>& EntryRow()
{
    // The single description of the table's columns: the insert, its binding, the select list and
    // the reader all come from it, so a new column is added here and in a migration. id_firma is
    // declared as an outer column and has no field in the entry.
    return DeclaredRowMap<TEntry>([](TRowMap<TEntry>& m) {
        m.Key<&TEntry::Id>(QStringLiteral("id"))
            .Outer(QStringLiteral("id_firma"))
            .Text<&TEntry::Identifier>(QStringLiteral("identyfikator"), cfNullable)
            .Text<&TEntry::KsefNumber>(QStringLiteral("numer_ksef"), cfNullable)
            .Custom(QStringLiteral("kwota"), BindEntryAmount, ReadEntryAmount)
            .Custom(QStringLiteral("waluta"), BindEntryCurrency, ReadEntryCurrency)
            .Text<&TEntry::Description>(QStringLiteral("opis"), cfBlankAsNull, kDescriptionLength)
            .Custom(QStringLiteral("wygenerowany_w_programie"), BindGenerated, ReadGenerated)
            .Custom(QStringLiteral("data_zapisu"), BindSavedAt, ReadSavedAt);
    });
}

} // namespace

namespace {

// One message for the two places that refuse a database: the constructor and the migration.
QString ProviderCheck(const QString& provider)
{
    return Format(QStringLiteral("Identyfikatory zbiorcze KSeF są obsługiwane w bazach SQL Server i SQLite (wybrano: "
                                 "%s)."),
                  provider);
}

// Checks the provider itself, because the migrator can run this step without any repository having
// been constructed.
void CreateCollectiveIdTableV1(TDbConnection& c)
{
    const QString provider = ConnectionProviderName(c);
    if (!TKsefCollectiveIdRepository::IsSupportedProvider(provider))
        throw EKsefCollectiveIdError(ProviderCheck(provider));
    // The unique constraint lets an invoice belong to several identifiers of a company but appear
    // only once under each. kwota and waluta are nullable for entries without a payment, and opis
    // for a blank description.
    const QString sql = QStringLiteral("CREATE TABLE ksef_identyfikator_zbiorczy (id ") + SqlIdentityPrimaryKey(c) +
                        QStringLiteral(", id_firma INTEGER NOT NULL, identyfikator ") + SqlVarcharType(c, 35) +
                        QStringLiteral(" NOT NULL, numer_ksef ") + SqlVarcharType(c, 36) +
                        QStringLiteral(" NOT NULL, kwota DECIMAL(18,2), waluta ") + SqlVarcharType(c, 3) +
                        QStringLiteral(", opis ") + SqlVarcharType(c, 512) +
                        QStringLiteral(", wygenerowany_w_programie SMALLINT DEFAULT 0 NOT NULL, data_zapisu ") +
                        SqlDateTimeType(c) +
                        QStringLiteral(
                            " NOT NULL, "
                            "CONSTRAINT fk_ksef_identyfikator_zbiorczy_firma FOREIGN KEY (id_firma) REFERENCES firma "
                            "(id), "
                            "CONSTRAINT uq_ksef_identyfikator_zbiorczy_faktura UNIQUE (id_firma, identyfikator, "
                            "numer_ksef), "
                            "CONSTRAINT ck_ksef_identyfikator_zbiorczy_wygenerowany CHECK (wygenerowany_w_programie IN "
                            "(0, 1)))");
    TDbQuery(c, sql).ExecSQL();
    // Serves searches by invoice number, as in UnusedGenerated. The unique constraint cannot do
    // this well, since identyfikator stands before numer_ksef in it.
    TDbQuery(c, QStringLiteral("CREATE INDEX ix_ksef_identyfikator_zbiorczy_numer ON ksef_identyfikator_zbiorczy "
                                "(id_firma, numer_ksef)"))
        .ExecSQL();
}

QString Upper(const QString& text) { return text.trimmed().toUpper(); }

// A blank currency counts as PLN both when an entry is made and when payments are compared, so ""
// and "PLN" match, as do " eur " and "EUR".
QString CurrencyOrPln(const QString& currency)
{
    const QString c = Upper(currency);
    return c.isEmpty() ? QStringLiteral("PLN") : c;
}

// Two entries without a payment are equal whatever their amount and currency fields hold; an entry
// with a payment never equals one without. Otherwise both the amount rounded to grosz and the
// currency must agree: 12.30 with a blank currency matches 12.30 PLN but not 12.30 EUR.
bool SamePayment(const TKsefCollectiveIdEntry& a, const TKsefCollectiveIdEntry& b)
{
    if (a.HasPayment != b.HasPayment)
        return false;
    if (!a.HasPayment)
        return true;
    return RoundToGrosz(a.Amount) == RoundToGrosz(b.Amount) && CurrencyOrPln(a.CurrencyCode) == CurrencyOrPln(b.CurrencyCode);
}

} // namespace

// Called from the constructor and from CreateSchema, so it must tolerate repetition: call_once
// lets one thread register, and the HasModule check leaves a module that is already in the
// migrator alone.
void RegisterKsefCollectiveIdMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& m = TDbMigrator::Global();
        if (m.HasModule(kKsefCollectiveIdMigrationModule))
            return;
        m.AddProc(kKsefCollectiveIdMigrationModule, 1,
                  QStringLiteral("Identyfikatory zbiorcze KSeF - faktury identyfikatorów firmy"),
                  &CreateCollectiveIdTableV1);
    });
}

// Normalises but does not validate; Save rejects a bad identifier or a missing number. Without a
// payment, the amount and currency arguments are ignored and the fields keep their defaults.
// SavedAt is not set here.
TKsefCollectiveIdEntry TKsefCollectiveIdEntry::Make(const QString& identifier, const QString& ksefNumber,
                                                    bool generated, bool hasPayment, Money amount,
                                                    const QString& currency, const QString& description)
{
    TKsefCollectiveIdEntry e;
    e.Identifier = NormalizeCollectiveId(identifier);
    e.KsefNumber = Upper(ksefNumber);
    e.GeneratedInProgram = generated;
    e.HasPayment = hasPayment;
    if (hasPayment) {
        // The column keeps grosz: an amount with fractions of a grosz would never match its stored copy.
        e.Amount = RoundToGrosz(amount);
        e.CurrencyCode = CurrencyOrPln(currency);
    }
    e.Description = description.trimmed().left(kDescriptionLength);
    return e;
}

bool TKsefCollectiveIdRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ||
           provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// Keeps the pointer it is given, so the connection must stay alive as long as the repository is
// used. A null connection, an unsupported provider or a company id below 1 raises an exception,
// which lets the other methods use both fields unchecked.
TKsefCollectiveIdRepository::TKsefCollectiveIdRepository(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Identyfikatory zbiorcze KSeF wymagają połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EKsefCollectiveIdError(ProviderCheck(provider));
    if (companyId < 1)
        throw EKsefCollectiveIdError(QStringLiteral("Wybierz firmę - identyfikatory zbiorcze KSeF dotyczą wybranej firmy."));
    RegisterKsefCollectiveIdMigrations();
}

// Both tables are needed, because the foreign key of ksef_identyfikator_zbiorczy points to firma.
bool TKsefCollectiveIdRepository::SchemaExists()
{
    return TableExists(*FConnection, QStringLiteral("firma")) &&
           TableExists(*FConnection, QStringLiteral("ksef_identyfikator_zbiorczy"));
}

void TKsefCollectiveIdRepository::CreateSchema()
{
    RegisterCompanyMigrations();
    RegisterKsefCollectiveIdMigrations();
    QString error;
    // The company module goes first: it provides the firma table that the foreign key refers to.
    // If it fails, the second migration is not attempted and its error text is the one raised.
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kCompanyMigrationModule, error) ||
        !TDbMigrator::Global().MigrateModule(*FConnection, kKsefCollectiveIdMigrationModule, error))
        throw EKsefCollectiveIdError(error);
}

// Returns the number of rows inserted, which is lower than the number of entries when some were
// already stored. An existing row is left unchanged, even if the new entry has another amount or
// description.
int TKsefCollectiveIdRepository::Save(const std::vector<TKsefCollectiveIdEntry>& entries)
{
    std::vector<TKsefCollectiveIdEntry> list;
    for (const TKsefCollectiveIdEntry& entry : entries) {
        // Passing entries through Make again makes the stored form independent of how the caller
        // filled them in. Lookups compare against this form.
        TKsefCollectiveIdEntry e = TKsefCollectiveIdEntry::Make(entry.Identifier, entry.KsefNumber,
                                                                entry.GeneratedInProgram, entry.HasPayment,
                                                                entry.Amount, entry.CurrencyCode, entry.Description);
        // Make does not carry the time over. An invalid one stays invalid here and is replaced by
        // the current time on binding.
        e.SavedAt = entry.SavedAt;
        list.push_back(e);
    }
    // The whole batch is checked before the transaction starts, so one bad entry means that
    // nothing is written.
    for (const TKsefCollectiveIdEntry& e : list) {
        if (!IsValidCollectiveId(e.Identifier))
            throw EKsefCollectiveIdError(Format(QStringLiteral("Nieprawidłowy identyfikator zbiorczy KSeF \"%s\" - nie "
                                                               "zapisano faktur identyfikatora."),
                                                e.Identifier));
        if (e.KsefNumber.isEmpty())
            throw EKsefCollectiveIdError(
                Format(QStringLiteral("Brak numeru KSeF faktury identyfikatora zbiorczego %s."), e.Identifier));
    }
    if (list.empty())
        return 0;
    TDbTransaction transaction(*FConnection);
    int inserted = 0;
    for (const TKsefCollectiveIdEntry& e : list) {
        // Looks for the row first, so that a repeated entry is skipped and does not violate the
        // unique constraint. This also covers repeats within the batch, as the earlier insert is
        // visible on the same connection: entries for invoices A, B and A on an empty table give
        // two rows and a result of 2.
        TDbQuery count(*FConnection, QStringLiteral("SELECT COUNT(*) AS ile FROM ksef_identyfikator_zbiorczy WHERE "
                                                    "id_firma = :id_firma AND identyfikator = :identyfikator AND "
                                                    "numer_ksef = :numer_ksef"));
        SetParamId(count, u"id_firma", FCompanyId);
        SetParamText(count, u"identyfikator", e.Identifier);
        SetParamText(count, u"numer_ksef", e.KsefNumber);
        count.Open();
        if (count.FieldByName(u"ile").AsInteger() > 0)
            continue;
        count.Close();
        TDbQuery q(*FConnection, EntryRow().InsertSql(QStringLiteral("ksef_identyfikator_zbiorczy"),
                                                      FConnection->Dialect(), false));
        EntryRow().Bind(q, e);
        SetParamId(q, u"id_firma", FCompanyId);
        q.ExecSQL();
        ++inserted;
    }
    transaction.Commit();
    return inserted;
}

// An invalid identifier gives an empty list without a query, the same result as an unknown one.
// Rows come in the order in which they were inserted.
std::vector<TKsefCollectiveIdEntry> TKsefCollectiveIdRepository::Entries(const QString& identifier)
{
    std::vector<TKsefCollectiveIdEntry> list;
    if (!IsValidCollectiveId(identifier))
        return list;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + EntryRow().ColumnList()
                                 + QStringLiteral(" FROM ksef_identyfikator_zbiorczy WHERE id_firma = :id_firma AND "
                                                  "identyfikator = :identyfikator ORDER BY id"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamText(q, u"identyfikator", NormalizeCollectiveId(identifier));
    q.Open();
    const auto reader = EntryRow().Reader(q);
    for (; !q.Eof(); q.Next())
        list.push_back(reader.Read());
    return list;
}

QStringList TKsefCollectiveIdRepository::InvoicesOf(const QString& identifier)
{
    QStringList numbers;
    for (const TKsefCollectiveIdEntry& e : Entries(identifier))
        numbers << e.KsefNumber.toUpper();
    return numbers;
}

bool TKsefCollectiveIdRepository::TransfersColumnExists()
{
    if (ConnectionProviderName(*FConnection).compare(u"SQLite", Qt::CaseInsensitive) == 0) {
        TDbQuery q(*FConnection, QStringLiteral("PRAGMA table_info(\"przelew\")"));
        for (q.Open(); !q.Eof(); q.Next())
            if (q.FieldByName(u"name").AsString().compare(u"identyfikator_zbiorczy", Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    TDbQuery q(*FConnection, QStringLiteral("SELECT COLUMN_NAME AS name FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                            "TABLE_NAME = :tabela"));
    SetParamText(q, u"tabela", QStringLiteral("przelew"));
    for (q.Open(); !q.Eof(); q.Next())
        if (q.FieldByName(u"name").AsString().compare(u"identyfikator_zbiorczy", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// False also covers an invalid identifier and a database without the transfer column. The count is
// not limited to FCompanyId, so a transfer counts whichever company it belongs to.
bool TKsefCollectiveIdRepository::IsUsed(const QString& identifier)
{
    if (!IsValidCollectiveId(identifier) || !TransfersColumnExists())
        return false;
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT COUNT(*) AS ile FROM przelew WHERE identyfikator_zbiorczy = :identyfikator"));
    SetParamText(q, u"identyfikator", NormalizeCollectiveId(identifier));
    q.Open();
    return q.FieldByName(u"ile").AsInteger() > 0;
}

// Lists identifiers generated in the program that no transfer carries, newest first; a non-empty
// number limits them to those containing that invoice. The number is compared as given, so it
// should already be trimmed and in upper case, as Save stores it.
QStringList TKsefCollectiveIdRepository::UnusedGenerated(const QString& ksefNumber)
{
    // Grouping returns an identifier once although it has a row per invoice, and the highest row
    // id dates it: if X has rows 1 and 4 and Y has rows 2 and 3, X comes first.
    QString sql = QStringLiteral("SELECT k.identyfikator, MAX(k.id) AS ostatni FROM ksef_identyfikator_zbiorczy k "
                                 "WHERE k.id_firma = :id_firma AND k.wygenerowany_w_programie = 1");
    if (!ksefNumber.isEmpty())
        sql += QStringLiteral(" AND k.numer_ksef = :numer_ksef");
    // Added only when the column exists, since the query would otherwise fail. Without it no
    // transfer can refer to an identifier, and every generated one counts as unused.
    if (TransfersColumnExists())
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + QStringLiteral("przelew") + QStringLiteral(" p WHERE p.") +
               QStringLiteral("identyfikator_zbiorczy") + QStringLiteral(" = k.identyfikator)");
    sql += QStringLiteral(" GROUP BY k.identyfikator ORDER BY ostatni DESC");
    TDbQuery q(*FConnection, sql);
    SetParamId(q, u"id_firma", FCompanyId);
    // Must follow the same condition as the clause above, because the parameter exists in the SQL
    // only then.
    if (!ksefNumber.isEmpty())
        SetParamText(q, u"numer_ksef", ksefNumber);
    QStringList ids;
    for (q.Open(); !q.Eof(); q.Next())
        ids << q.FieldByName(u"identyfikator").AsString();
    return ids;
}

QStringList TKsefCollectiveIdRepository::Unused() { return UnusedGenerated(QString()); }

// Finds an identifier that can be used again for the same invoices with the same payments; an
// empty string means there is none. Fewer than two invoices, a blank number or a repeated number
// also give an empty string.
QString TKsefCollectiveIdRepository::FindUnused(const std::vector<TKsefCollectiveIdEntry>& invoices)
{
    if (invoices.size() < 2)
        return QString();
    QStringList wanted;
    for (const TKsefCollectiveIdEntry& e : invoices) {
        const QString number = Upper(e.KsefNumber);
        if (number.isEmpty() || wanted.contains(number))
            return QString();
        wanted << number;
    }
    // A matching identifier must contain every wanted invoice, so searching by the first one is
    // enough to find all candidates. They come newest first, so the newest match wins.
    for (const QString& candidate : UnusedGenerated(wanted.first())) {
        const std::vector<TKsefCollectiveIdEntry> stored = Entries(candidate);
        // With equal sizes and no repeated numbers on either side, finding each wanted number
        // below proves that the sets are equal. For wanted A and B, a stored A, B, C is dropped
        // here, and a stored A, C fails when B is looked up.
        if (stored.size() != invoices.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < invoices.size() && match; ++i) {
            // wanted was filled in the order of invoices, so the same index gives the number to
            // look for and the payment to compare.
            const auto it = std::find_if(stored.begin(), stored.end(), [&](const TKsefCollectiveIdEntry& s) {
                return s.KsefNumber.toUpper() == wanted[qsizetype(i)];
            });
            match = it != stored.end() && SamePayment(*it, invoices[i]);
        }
        if (match)
            return NormalizeCollectiveId(candidate);
    }
    return QString();
}

} // namespace vendaro
