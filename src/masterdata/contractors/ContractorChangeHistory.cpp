/*
 * Keeps a field-by-field history of contractor changes in the database and blanks out the values
 * once their retention period has passed. Diff, DiffAccounts, DiffLinks and Deleted turn
 * contractor data into entries without touching the database; Add stores such entries and
 * ForContractor reads them back. A second table holds one switch per company, written by
 * SetSuspension, and AnonymizeExpired does nothing while it is on. The constructor registers the
 * migration, and EnsureSchema runs it when a table is missing. AnonymizeOnce wraps the expiry run
 * so that it is tried once per connection and company in a process.
 */
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "masterdata/contractors/ContractorSql.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QSet>
#include <mutex>

namespace vendaro {

namespace {

// These two names serve the existence tests; the SQL texts below spell the tables out, so a rename
// has to be made in both places.
const QString kChangeTable = QStringLiteral("kontrahent_zmiana");
const QString kSwitchTable = QStringLiteral("kontrahent_historia_firma");

QString YesNo(bool value) { return value ? QStringLiteral("tak") : QStringLiteral("nie"); }

// Empty when no provider is registered. The cut at 50 matches the width of the uzytkownik columns
// in SchemaStatements.
QString CurrentUser()
{
    return Provider<ContractorChangeUserProvider>() ? Provider<ContractorChangeUserProvider>()().trimmed().left(50)
                                                    : QString();
}

// Fills just what a comparison knows. Add supplies the contractor, time, user and source when it
// writes the row, and the database supplies the id.
TContractorChange Entry(TContractorChangeOperation operation, const QString& field, const QString& oldValue,
                        const QString& newValue)
{
    TContractorChange c;
    c.Operation = operation;
    c.Field = field;
    c.OldValue = oldValue;
    c.NewValue = newValue;
    return c;
}

QString TaxIdFieldText(const TContractor& c)
{
    return c.TaxIdType == tiNip ? FormatTaxIdWithDashes(c.TaxId) : c.TaxId;
}

// The process-wide keys of AnonymizeOnce: the connection's unique name and the company.
std::mutex gOnceMutex;
// Read and changed under gOnceMutex. Keys are not removed again, so a mark lasts until the process
// ends.
QSet<QString> gOnceKeys;

} // namespace

void RegisterContractorChangeMigrations()
{
    static std::once_flag once;
    // Each constructor call comes through here, possibly from several threads, and call_once lets
    // one of them register. The HasModule test covers a module that the global migrator already
    // has from elsewhere.
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kContractorChangeMigrationModule))
            return;
        migrator.AddProc(kContractorChangeMigrationModule, 1,
                         QStringLiteral("Historia zmian kontrahentów i wstrzymanie anonimizacji"),
                         [](TDbConnection& c) {
                             for (const QString& sql : TContractorChangeHistory::SchemaStatements(c))
                                 c.ExecDirect(sql);
                         });
    });
}

QStringList TContractorChangeHistory::SchemaStatements(const TDbConnection& c)
{
    // The type helpers take the connection so that the column types suit its database. The widths
    // 50, 100, 150 and 256 pair with the left() cuts in CurrentUser, Add and SetSuspension; change
    // them together. In the change table id_firma may be NULL, meaning no company, whereas the
    // switch table has it as primary key and so holds at most one row per company. Both indexes
    // begin with id_firma because CompanyFilter is part of the searches.
    const QString dateTime = SqlDateTimeType(c);
    return {QStringLiteral("CREATE TABLE kontrahent_zmiana (id ") + SqlIdentityPrimaryKey(c)
                + QStringLiteral(", id_firma ") + NullableSqlType(c, QStringLiteral("INTEGER"))
                + QStringLiteral(", kontrahent INTEGER NOT NULL")
                + QStringLiteral(", data_zmiany ") + dateTime + QStringLiteral(" NOT NULL")
                + QStringLiteral(", uzytkownik ") + NullableSqlType(c, SqlVarcharType(c, 50))
                + QStringLiteral(", zrodlo ") + NullableSqlType(c, SqlVarcharType(c, 100))
                + QStringLiteral(", operacja SMALLINT NOT NULL")
                + QStringLiteral(", pole ") + SqlVarcharType(c, 150) + QStringLiteral(" NOT NULL")
                + QStringLiteral(", bylo ") + NullableSqlType(c, SqlLongTextType(c))
                + QStringLiteral(", jest ") + NullableSqlType(c, SqlLongTextType(c))
                + QStringLiteral(", anonimizowano ") + NullableSqlType(c, dateTime)
                + QStringLiteral(", CONSTRAINT ck_kontrahent_zmiana_operacja CHECK (operacja BETWEEN 1 AND 3))"),
            QStringLiteral("CREATE INDEX ix_kontrahent_zmiana_kontrahent ON kontrahent_zmiana (id_firma, kontrahent)"),
            QStringLiteral("CREATE INDEX ix_kontrahent_zmiana_data ON kontrahent_zmiana (id_firma, data_zmiany)"),
            QStringLiteral("CREATE TABLE kontrahent_historia_firma (id_firma INTEGER NOT NULL PRIMARY KEY")
                + QStringLiteral(", wstrzymana SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", powod ") + NullableSqlType(c, SqlVarcharType(c, 256))
                + QStringLiteral(", uzytkownik ") + NullableSqlType(c, SqlVarcharType(c, 50))
                + QStringLiteral(", data_zmiany ") + NullableSqlType(c, dateTime) + u')'};
}

// The codes 1 to 3 are stored and enforced by the table's CHECK. The way back through
// ChangeOperationOfCode works while coAdded, coChanged and coDeleted have the values 0, 1 and 2,
// so reordering them would change the meaning of stored rows.
int ChangeOperationCode(TContractorChangeOperation value) { return int(value) + 1; }

// A code outside 1 to 3 reads as a change instead of failing.
TContractorChangeOperation ChangeOperationOfCode(int code)
{
    switch (code) {
    case 1: return coAdded;
    case 3: return coDeleted;
    default: return coChanged;
    }
}

QString ChangeOperationCaption(TContractorChangeOperation value)
{
    switch (value) {
    case coAdded: return QStringLiteral("dodanie");
    case coChanged: return QStringLiteral("zmiana");
    case coDeleted: return QStringLiteral("usunięcie");
    }
    return {};
}

// ---- repository ------------------------------------------------------------------------------

TContractorChangeHistory::TContractorChangeHistory(TDbConnection& connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Historia zmian kontrahentów wymaga połączenia z bazą danych."));
    RegisterContractorChangeMigrations();
}

// In SQL a comparison with NULL is not true even for NULL, so rows without a company need IS NULL.
// That variant has no parameter, which is why BindCompany binds under the same condition; the two
// must stay in step.
QString TContractorChangeHistory::CompanyFilter() const
{
    return FCompanyId >= 1 ? QStringLiteral("id_firma = :id_firma") : QStringLiteral("id_firma IS NULL");
}

void TContractorChangeHistory::BindCompany(TDbQuery& q) const
{
    if (FCompanyId > 0)
        SetParamInteger(q, u"id_firma", FCompanyId);
}

void TContractorChangeHistory::EnsureSchema()
{
    // The tables are looked up first, so the migrator is called just when one of them is missing.
    // Its error text becomes the exception's message.
    if (TableExists(FConnection, kChangeTable) && TableExists(FConnection, kSwitchTable))
        return;
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kContractorChangeMigrationModule, error))
        throw EContractorChangeHistoryError(error);
}

void TContractorChangeHistory::Add(int contractorId, const TContractorChanges& changes, const QString& source,
                                   const QDateTime& changedAt)
{
    // Leaving before EnsureSchema means that a save without changes does not create the tables.
    if (changes.isEmpty() || contractorId < 1)
        return;
    EnsureSchema();
    // Time, user and source are taken once, so the rows of one call share them and can be
    // recognised as one save. No transaction is opened here; the rows belong to whichever one the
    // caller has running.
    const QDateTime time = changedAt.isValid() ? changedAt : Clock::Now();
    const QString user = CurrentUser();
    const QString sourceText =
        (source.trimmed().isEmpty() ? QStringLiteral("Kartoteka kontrahentów") : source).trimmed().left(100);
    TDbQuery q(FConnection,
               QStringLiteral("INSERT INTO kontrahent_zmiana (id_firma, kontrahent, data_zmiany, uzytkownik, zrodlo, "
                              "operacja, pole, bylo, jest) VALUES (:id_firma, :kontrahent, :data_zmiany, :uzytkownik, "
                              ":zrodlo, :operacja, :pole, :bylo, :jest)"));
    for (const TContractorChange& c : changes) {
        // No company is written as NULL, not as 0, because CompanyFilter looks for IS NULL and
        // would miss a 0.
        if (FCompanyId > 0)
            SetParamInteger(q, u"id_firma", FCompanyId);
        else
            SetParamNull(q, u"id_firma", ftInteger);
        SetParamInteger(q, u"kontrahent", contractorId);
        SetParamDate(q, u"data_zmiany", time);
        SetParamText(q, u"uzytkownik", user);
        SetParamText(q, u"zrodlo", sourceText);
        SetParamInteger(q, u"operacja", ChangeOperationCode(c.Operation));
        SetParamTextNotNull(q, u"pole", c.Field.left(150));
        SetParamText(q, u"bylo", c.OldValue, true);
        SetParamText(q, u"jest", c.NewValue, true);
        q.ExecSQL();
    }
}

TContractorChanges TContractorChangeHistory::ForContractor(int contractorId)
{
    EnsureSchema();
    // Rows of one save have the same time, so the id settles their order. With rising ids the
    // field written last comes first.
    TDbQuery q(FConnection, QStringLiteral("SELECT * FROM kontrahent_zmiana WHERE kontrahent = :kontrahent AND ")
                                + CompanyFilter() + QStringLiteral(" ORDER BY data_zmiany DESC, id DESC"));
    SetParamInteger(q, u"kontrahent", contractorId);
    BindCompany(q);
    TContractorChanges result;
    for (q.Open(); !q.Eof(); q.Next()) {
        TContractorChange c;
        c.Id = q.FieldByName(u"id").AsInteger();
        c.ContractorId = q.FieldByName(u"kontrahent").AsInteger();
        c.ChangedAt = q.FieldByName(u"data_zmiany").AsDateTime();
        c.User = q.FieldByName(u"uzytkownik").AsString();
        c.Source = q.FieldByName(u"zrodlo").AsString();
        c.Operation = ChangeOperationOfCode(q.FieldByName(u"operacja").AsInteger());
        c.Field = q.FieldByName(u"pole").AsString();
        c.OldValue = q.FieldByName(u"bylo").AsString();
        c.NewValue = q.FieldByName(u"jest").AsString();
        if (!q.FieldByName(u"anonimizowano").IsNull())
            c.AnonymizedAt = q.FieldByName(u"anonimizowano").AsDateTime();
        result.append(c);
    }
    return result;
}

bool TContractorChangeHistory::IsSuspended(QString& reason, QString& user, QDateTime& date)
{
    // The outputs are reset before the first return, so an old reason cannot survive in them. They
    // are also filled when the result is false but a row exists: after a resumption they tell who
    // resumed and when. A missing row means that the switch was never set.
    reason.clear();
    user.clear();
    date = QDateTime();
    if (FCompanyId < 1)
        return false;
    EnsureSchema();
    TDbQuery q(FConnection, QStringLiteral("SELECT wstrzymana, powod, uzytkownik, data_zmiany FROM "
                                           "kontrahent_historia_firma WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        return false;
    reason = q.FieldByName(u"powod").AsString();
    user = q.FieldByName(u"uzytkownik").AsString();
    if (!q.FieldByName(u"data_zmiany").IsNull())
        date = q.FieldByName(u"data_zmiany").AsDateTime();
    return q.FieldByName(u"wstrzymana").AsInteger() == 1;
}

bool TContractorChangeHistory::IsSuspended()
{
    QString reason;
    QString user;
    QDateTime date;
    return IsSuspended(reason, user, date);
}

void TContractorChangeHistory::SetSuspension(bool suspended, const QString& reason)
{
    if (FCompanyId < 1)
        throw EContractorChangeHistoryError(QStringLiteral("Wstrzymanie anonimizacji dotyczy wybranej firmy."));
    // A reason is required for suspending but optional for resuming. Both checks run before any
    // table is touched.
    const QString why = reason.trimmed();
    if (suspended && why.isEmpty())
        throw EContractorChangeHistoryError(
            QStringLiteral("Podaj powód wstrzymania anonimizacji (np. kontrola podatkowa)."));
    EnsureSchema();
    // The old row goes and the new one comes in one transaction (or the caller's).
    RunInTransaction(FConnection, [&] {
        // Deleting first makes the insert work whether or not the company has a row; a second row
        // would break the primary key. Resuming also inserts a row, with 0, which keeps its user
        // and time.
        TDbQuery del(FConnection, QStringLiteral("DELETE FROM kontrahent_historia_firma WHERE id_firma = :id_firma"));
        SetParamInteger(del, u"id_firma", FCompanyId);
        del.ExecSQL();
        TDbQuery ins(FConnection, QStringLiteral("INSERT INTO kontrahent_historia_firma (id_firma, wstrzymana, powod, "
                                                 "uzytkownik, data_zmiany) VALUES (:id_firma, :wstrzymana, :powod, "
                                                 ":uzytkownik, :data_zmiany)"));
        SetParamInteger(ins, u"id_firma", FCompanyId);
        SetParamInteger(ins, u"wstrzymana", suspended ? 1 : 0);
        SetParamText(ins, u"powod", why.left(256));
        SetParamText(ins, u"uzytkownik", CurrentUser());
        SetParamDate(ins, u"data_zmiany", Clock::Now());
        ins.ExecSQL();
    });
    LogInfo(Format("Historia kontrahentów firmy %d: anonimizacja %s%s.", FCompanyId,
                   suspended ? QStringLiteral("wstrzymana") : QStringLiteral("wznowiona"),
                   why.isEmpty() ? QString() : QStringLiteral(" - ") + why));
}

// For any day in 2025 the limit is 2019-01-01, so changes up to the end of 2018 have expired. The
// limit moves by a whole year each 1 January.
QDate TContractorChangeHistory::RetentionLimit(const QDate& today) { return QDate(today.year() - 6, 1, 1); }

int TContractorChangeHistory::AnonymizeExpired(const QDate& today)
{
    EnsureSchema();
    // The suspension holds back the check history as well, since its call comes after this return.
    if (IsSuspended())
        return 0;
    const QDate limit = RetentionLimit(today);
    // Rows are overwritten, not deleted: field, operation, user and time remain. The CASE leaves
    // NULL as NULL, so it stays visible that a value was absent. The test on anonimizowano skips
    // rows already done, which preserves their first date and keeps them out of the count. The
    // comparison is strict, so a change made exactly at the start of the limit day is kept.
    TDbQuery q(FConnection,
               QStringLiteral("UPDATE kontrahent_zmiana SET bylo = CASE WHEN bylo IS NULL THEN NULL ELSE :tekst_bylo "
                              "END, jest = CASE WHEN jest IS NULL THEN NULL ELSE :tekst_jest END, anonimizowano = "
                              ":anonimizowano WHERE ")
                   + CompanyFilter() + QStringLiteral(" AND data_zmiany < :granica AND anonimizowano IS NULL"));
    SetParamText(q, u"tekst_bylo", kAnonymizedText, true);
    SetParamText(q, u"tekst_jest", kAnonymizedText, true);
    SetParamDate(q, u"anonimizowano", Clock::Now());
    BindCompany(q);
    SetParamDate(q, u"granica", limit);
    const int changed = q.ExecSQL();
    return changed + TContractorCheckHistory::AnonymizeBefore(FConnection, FCompanyId, limit, kAnonymizedText);
}

void TContractorChangeHistory::AnonymizeOnce(TDbConnection* connection, int companyId)
{
    // Failures derived from std::exception end in the log, so a failed expiry run does not
    // interrupt the caller.
    try {
        if (!connection || !connection->IsOpen())
            return;
        // The separator keeps name and number apart: without it, "a1" with company 2 and "a" with
        // company 12 would share a key.
        const QString key = connection->Name() + u'|' + QString::number(companyId);
        {
            std::lock_guard lock(gOnceMutex);
            if (gOnceKeys.contains(key))
                return;
            // Marked before the work: a failed or skipped run is not retried.
            gOnceKeys.insert(key);
        }
        // AnonymizeExpired would create missing tables through EnsureSchema. This test comes first
        // so that a database without the history is left as it is.
        if (!TableExists(*connection, kChangeTable) || !TableExists(*connection, kSwitchTable))
            return;
        TContractorChangeHistory history(*connection, companyId);
        // The date is read once, so the limit in the log is the one the update used, even around
        // midnight.
        const QDate today = Clock::Today();
        const int count = history.AnonymizeExpired(today);
        if (count > 0)
            LogInfo(Format("Historia kontrahentów firmy %d: zanonimizowano %d wierszy sprzed %s (upływ okresu "
                           "przechowywania).",
                           companyId, count, RetentionLimit(today).toString(QStringLiteral("yyyy-MM-dd"))));
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Anonimizacja historii kontrahentów: ") + ExceptionText(e));
    }
}

// ---- comparisons --------------------------------------------------------------------------

TContractorChanges TContractorChangeHistory::Diff(const TContractor& before, const TContractor& after)
{
    // Both sides are compared in normalised form, so a difference that Normalized removes gives no
    // entry. An old side with Id 0 means a new contractor, and its other values are then ignored.
    const TContractor b = before.Normalized();
    const TContractor a = after.Normalized();
    const bool added = b.Id == 0;
    TContractorChanges result;

    // For a new contractor each filled field gives a coAdded entry and empty ones are left out.
    // Otherwise any difference counts, including emptying a field: a phone number that is removed
    // gives an entry with an empty new value. The entries keep the order of the calls below.
    const auto compare = [&](const QString& field, const QString& oldText, const QString& newText) {
        if (added) {
            if (!newText.isEmpty())
                result.append(Entry(coAdded, field, QString(), newText));
        } else if (oldText != newText) {
            result.append(Entry(coChanged, field, oldText, newText));
        }
    };
    // A yes/no field of a new contractor gives an entry only when set.
    const auto flag = [&](const QString& field, bool oldValue, bool newValue) {
        if (added)
            compare(field, QString(), newValue ? QStringLiteral("tak") : QString());
        else
            compare(field, YesNo(oldValue), YesNo(newValue));
    };
    // Without the flag the address counts as empty, whatever text its fields still hold. Switching
    // it off therefore gives one entry for the flag and one for each part that was filled.
    const auto correspondence = [](const TContractor& c, QString TContractorAddress::*member) {
        return c.HasCorrespondenceAddress ? c.CorrespondenceAddress.*member : QString();
    };
    // Without a parent both this text and the relation are empty, so a relation value left behind
    // gives no entry.
    const auto parentText = [](const TContractor& c) { return c.HasParent() ? c.Parent.ShortCaption() : QString(); };
    const auto relationText = [](const TContractor& c) {
        return c.HasParent() ? ContractorRelationCaption(c.Relation) : QString();
    };
    const auto paymentText = [](const TContractor& c) {
        return c.PaymentMethod != pmNone ? PaymentMethodCaption(c.PaymentMethod) : QString();
    };
    // Zero and negative terms count as not set, so going from 0 to 14 days is recorded as empty to
    // "14".
    const auto daysText = [](const TContractor& c) {
        return c.PaymentDays >= 1 ? QString::number(c.PaymentDays) : QString();
    };

    compare(QStringLiteral("Skrót"), b.ShortName, a.ShortName);
    compare(QStringLiteral("Nazwa"), b.Name, a.Name);
    compare(QStringLiteral("Rodzaj identyfikatora"), TaxIdTypeCaption(b.TaxIdType), TaxIdTypeCaption(a.TaxIdType));
    compare(QStringLiteral("Kraj identyfikatora"), b.TaxIdCountry, a.TaxIdCountry);
    // The comparison uses the displayed text, so changing the type away from NIP can give an entry
    // here even with the same digits, because the dashes disappear.
    compare(QStringLiteral("Identyfikator podatkowy"), TaxIdFieldText(b), TaxIdFieldText(a));
    compare(QStringLiteral("EORI"), b.Eori, a.Eori);
    compare(QStringLiteral("REGON"), b.Regon, a.Regon);
    compare(QStringLiteral("Adres - kraj"), b.Address.CountryCode, a.Address.CountryCode);
    compare(QStringLiteral("Adres - linia 1"), b.Address.Line1, a.Address.Line1);
    compare(QStringLiteral("Adres - linia 2"), b.Address.Line2, a.Address.Line2);
    compare(QStringLiteral("Adres - GLN"), b.Address.Gln, a.Address.Gln);
    flag(QStringLiteral("Adres korespondencyjny"), b.HasCorrespondenceAddress, a.HasCorrespondenceAddress);
    compare(QStringLiteral("Adres korespondencyjny - kraj"), correspondence(b, &TContractorAddress::CountryCode),
            correspondence(a, &TContractorAddress::CountryCode));
    compare(QStringLiteral("Adres korespondencyjny - linia 1"), correspondence(b, &TContractorAddress::Line1),
            correspondence(a, &TContractorAddress::Line1));
    compare(QStringLiteral("Adres korespondencyjny - linia 2"), correspondence(b, &TContractorAddress::Line2),
            correspondence(a, &TContractorAddress::Line2));
    compare(QStringLiteral("Adres korespondencyjny - GLN"), correspondence(b, &TContractorAddress::Gln),
            correspondence(a, &TContractorAddress::Gln));
    compare(QStringLiteral("E-mail"), b.Email, a.Email);
    compare(QStringLiteral("E-mail do wysyłki dokumentów"), b.DocumentEmail, a.DocumentEmail);
    compare(QStringLiteral("Telefon"), b.Phone, a.Phone);
    compare(QStringLiteral("Numer klienta"), b.CustomerNo, a.CustomerNo);
    // A parent renamed under the same id is no change of this contractor.
    if (added || b.HasParent() != a.HasParent() || (a.HasParent() && b.Parent.Id != a.Parent.Id))
        compare(QStringLiteral("Kontrahent nadrzędny"), parentText(b), parentText(a));
    // Compared apart from the parent: a new parent with the same relation gives an entry for the
    // parent alone.
    compare(QStringLiteral("Relacja z kontrahentem nadrzędnym"), relationText(b), relationText(a));
    compare(QStringLiteral("Forma płatności"), paymentText(b), paymentText(a));
    compare(QStringLiteral("Termin płatności (dni)"), daysText(b), daysText(a));
    compare(QStringLiteral("Źródło danych"), ContractorSourceCaption(b.Source), ContractorSourceCaption(a.Source));
    flag(QStringLiteral("Aktywny"), b.IsActive, a.IsActive);
    flag(QStringLiteral("Podmiot powiązany"), b.RelatedParty, a.RelatedParty);
    compare(QStringLiteral("Uwagi"), b.Notes, a.Notes);
    // Bank accounts and links are not part of this comparison; DiffAccounts and DiffLinks produce
    // their entries.
    return result;
}

TContractorChanges TContractorChangeHistory::Deleted(const TContractor& contractor)
{
    const TContractor c = contractor.Normalized();
    // A deletion gives one entry whose old value sums up the contractor, with accounts and links
    // given as counts, such as "rachunki: 2". As the summary is stored in bylo, AnonymizeExpired
    // overwrites it like any other old value.
    QStringList parts{c.Name};
    if (!c.TaxId.trimmed().isEmpty())
        parts << TaxIdTypeCaption(c.TaxIdType) + u' ' + TaxIdFieldText(c);
    const QString address = c.Address.Text();
    if (!address.isEmpty())
        parts << address;
    if (!c.BankAccounts.isEmpty())
        parts << Format("rachunki: %d", int(c.BankAccounts.size()));
    if (!c.Links.isEmpty())
        parts << Format("powiązania: %d", int(c.Links.size()));
    return {Entry(coDeleted, QStringLiteral("Kontrahent"), parts.join(QStringLiteral(", ")), QString())};
}

QString TContractorChangeHistory::AccountText(const TContractorBankAccount& a)
{
    // Number and currency are listed even when empty; the other parts appear when they have
    // content. Added and removed accounts are recorded with this text, changed ones field by
    // field.
    QStringList parts{a.FormattedNumber(), a.Currency};
    if (!a.Swift.trimmed().isEmpty())
        parts << QStringLiteral("SWIFT ") + a.Swift.trimmed();
    if (!a.BankName.trimmed().isEmpty())
        parts << a.BankName.trimmed();
    if (!a.Description.trimmed().isEmpty())
        parts << a.Description.trimmed();
    if (a.IsDefault)
        parts << QStringLiteral("domyślny");
    return parts.join(QStringLiteral(", "));
}

TContractorChanges TContractorChangeHistory::DiffAccounts(const TContractorBankAccounts& before,
                                                          const TContractorBankAccounts& after)
{
    TContractorChanges result;
    QSet<int> paired;
    for (const TContractorBankAccount& b : before) {
        const TContractorBankAccount* a = nullptr;
        // Accounts are paired by Id, so a corrected number on the same row is a change, not a
        // removal and an addition. Id 0 marks an account without an identity yet and must not
        // match another 0.
        for (const TContractorBankAccount& candidate : after)
            if (candidate.Id != 0 && candidate.Id == b.Id) {
                a = &candidate;
                break;
            }
        if (!a) {
            result.append(Entry(coDeleted, QStringLiteral("Rachunek"), AccountText(b), QString()));
            continue;
        }
        paired.insert(b.Id);
        // The label uses the old number even if the number itself changes, so the entries of one
        // account in a save carry the same label.
        const QString prefix = QStringLiteral("Rachunek ") + b.FormattedNumber();
        // The raw number decides whether there is a change; formatting is applied just for the
        // text shown.
        if (b.AccountNumber != a->AccountNumber)
            result.append(Entry(coChanged, prefix + QStringLiteral(" - numer"), b.FormattedNumber(), a->FormattedNumber()));
        const auto field = [&](const char16_t* suffix, const QString& oldText, const QString& newText) {
            if (oldText != newText)
                result.append(Entry(coChanged, prefix + QString::fromUtf16(suffix), oldText, newText));
        };
        field(u" - waluta", b.Currency, a->Currency);
        field(u" - SWIFT", b.Swift, a->Swift);
        field(u" - bank", b.BankName, a->BankName);
        field(u" - opis", b.Description, a->Description);
        // Moving the default from one account to another gives two entries, one for each account.
        field(u" - domyślny w walucie", YesNo(b.IsDefault), YesNo(a->IsDefault));
    }
    // What is left over has no counterpart in before: accounts with Id 0 and those whose Id was
    // not paired above.
    for (const TContractorBankAccount& a : after)
        if (a.Id == 0 || !paired.contains(a.Id))
            result.append(Entry(coAdded, QStringLiteral("Rachunek"), QString(), AccountText(a)));
    return result;
}

QString TContractorChangeHistory::LinkText(const TContractorLink& link)
{
    return link.Related.ShortCaption() + QStringLiteral(" - ") + link.Caption();
}

TContractorChanges TContractorChangeHistory::DiffLinks(const TContractorLinks& before, const TContractorLinks& after)
{
    TContractorChanges result;
    QSet<int> paired;
    for (const TContractorLink& b : before) {
        const TContractorLink* a = nullptr;
        // Pairing follows the same rule as in DiffAccounts, including the exclusion of Id 0.
        for (const TContractorLink& candidate : after)
            if (candidate.Id != 0 && candidate.Id == b.Id) {
                a = &candidate;
                break;
            }
        if (!a) {
            result.append(Entry(coDeleted, QStringLiteral("Powiązanie"), LinkText(b), QString()));
            continue;
        }
        paired.insert(b.Id);
        // The related contractor is compared by Id, so its renaming alone is no change of the
        // link. A real change gives one entry with both texts whole, not one per field.
        if (b.Related.Id != a->Related.Id || b.Caption() != a->Caption())
            result.append(Entry(coChanged, QStringLiteral("Powiązanie"), LinkText(b), LinkText(*a)));
    }
    for (const TContractorLink& a : after)
        if (a.Id == 0 || !paired.contains(a.Id))
            result.append(Entry(coAdded, QStringLiteral("Powiązanie"), QString(), LinkText(a)));
    return result;
}

} // namespace vendaro
