/*
 * Stores suspension periods and supplies the migration that creates their table. The constructor
 * registers that migration, so CreateSchema can run it later through the global migrator. Save
 * validates a copy, then checks the company and the overlaps and writes inside one transaction,
 * and only afterwards updates the caller's record. Errors of the company repository are rethrown
 * as this module's own type, so callers need not know about ECompanyError.
 */
#include "masterdata/company/BusinessSuspensionRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <mutex>

namespace vendaro {

namespace {

// SQL Server's default nullability can depend on session settings, so optional columns say NULL
// explicitly there; elsewhere the bare type already allows it.
QString Nullable(const TDbConnection& c, const QString& type)
{
    return IsSqlServerConnection(c) ? type + QStringLiteral(" NULL") : type;
}

TBusinessSuspension ReadRow(const TDbQuery& q)
{
    TBusinessSuspension item;
    item.Id = q.FieldByName(u"id").AsInteger();
    item.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    item.SuspendedFrom = q.FieldByName(u"data_zawieszenia").AsDate();
    // NULL in this column stands for a suspension that still lasts; IsOpen recognises it by an
    // invalid date.
    item.ResumedOn = q.FieldByName(u"data_wznowienia").AsDate();
    item.Notes = q.FieldByName(u"uwagi").AsString();
    item.CreatedBy = q.FieldByName(u"utworzyl").AsString();
    item.CreatedAt = q.FieldByName(u"data_utworzenia").AsDateTime();
    return item;
}

}  // namespace

void RegisterBusinessSuspensionMigration()
{
    static std::once_flag once;
    // Every repository constructed calls this function, possibly from several threads; the flag
    // lets the registration run once. HasModule additionally covers a module that is already on
    // the migrator.
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kBusinessSuspensionModule))
            return;
        migrator.AddProc(kBusinessSuspensionModule, 1, QStringLiteral("Okresy zawieszenia działalności firmy"),
                         [](TDbConnection& c) { c.ExecDirect(TBusinessSuspensionRepository::CreateTableSql(c)); });
    });
}

QString TBusinessSuspensionRepository::CreateTableSql(const TDbConnection& c)
{
    // The width of uwagi has to match kBusinessSuspensionNotesMax, the limit Validate enforces;
    // change them together. The unique key backs up the overlap check: one company cannot have two
    // periods starting on the same day.
    return QStringLiteral("CREATE TABLE firma_zawieszenie (id ") + SqlIdentityPrimaryKey(c)
        + QStringLiteral(", id_firma INTEGER NOT NULL")
        + QStringLiteral(", data_zawieszenia ") + SqlDateTimeType(c) + QStringLiteral(" NOT NULL")
        + QStringLiteral(", data_wznowienia ") + Nullable(c, SqlDateTimeType(c))
        + QStringLiteral(", uwagi ") + Nullable(c, SqlVarcharType(c, 500))
        + QStringLiteral(", utworzyl ") + Nullable(c, SqlVarcharType(c, 100))
        + QStringLiteral(", data_utworzenia ") + Nullable(c, SqlDateTimeType(c))
        + QStringLiteral(", CONSTRAINT fk_firma_zawieszenie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)")
        + QStringLiteral(", CONSTRAINT uq_firma_zawieszenie_dzien UNIQUE (id_firma, data_zawieszenia))");
}

namespace {

// The connection member is a reference, so null has to be caught while the initializer list runs,
// before anything is dereferenced.
TDbConnection& RequireConnection(TDbConnection* connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Okresy zawieszenia działalności wymagają połączenia z bazą danych."));
    return *connection;
}

}  // namespace

TBusinessSuspensionRepository::TBusinessSuspensionRepository(TDbConnection* connection)
    : FConnection(RequireConnection(connection))
{
    RegisterBusinessSuspensionMigration();
    try {
        FCompanies = std::make_unique<TCompanyRepository>(FConnection);
    } catch (const ECompanyError& e) {
        throw EBusinessSuspensionError(e.Message());
    }
}

// Defined here, where TCompanyRepository is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TBusinessSuspensionRepository::~TBusinessSuspensionRepository() = default;

bool TBusinessSuspensionRepository::SchemaExists()
{
    return TableExists(FConnection, QStringLiteral("firma_zawieszenie"));
}

void TBusinessSuspensionRepository::CreateSchema()
{
    try {
        // The company table comes first because the foreign key of firma_zawieszenie refers to it.
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EBusinessSuspensionError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kBusinessSuspensionModule, error))
        throw EBusinessSuspensionError(error);
}

TBusinessSuspensions TBusinessSuspensionRepository::GetSuspensions(int companyId)
{
    TBusinessSuspensions items;
    // A missing table reads as no periods instead of failing in the query.
    if (!SchemaExists())
        return items;
    TDbQuery q(FConnection,
               QStringLiteral("SELECT id, id_firma, data_zawieszenia, data_wznowienia, uwagi, utworzyl, "
                              "data_utworzenia FROM firma_zawieszenie WHERE id_firma = :id_firma "
                              "ORDER BY data_zawieszenia, id"));
    SetParamInteger(q, u"id_firma", companyId);
    for (q.Open(); !q.Eof(); q.Next())
        items.append(ReadRow(q));
    return items;
}

void TBusinessSuspensionRepository::RequireCompany(int companyId)
{
    try {
        // Loaded only for the error it may raise; the record itself is not used.
        FCompanies->Load(companyId);
    } catch (const ECompanyError& e) {
        throw EBusinessSuspensionError(e.Message());
    }
}

void TBusinessSuspensionRepository::Save(TBusinessSuspension& item, const QString& user)
{
    // All changes go to a copy, so a failed check or write leaves the caller's record as it was.
    // Trimming comes before validation, so surrounding spaces do not count towards the length
    // limit and are not stored.
    TBusinessSuspension copy = item;
    copy.Notes = copy.Notes.trimmed();
    const QString message = copy.Validate();
    if (!message.isEmpty())
        throw EBusinessSuspensionError(message);

    // The overlap check and the write in one transaction: on SQLite the write lock is
    // taken before the read, so a second user's period cannot slip in between.
    RunInTransaction(FConnection, [&] {
        // Checked before the overlap search, so an unknown company is reported as such and not
        // through a foreign key error from the insert.
        RequireCompany(copy.CompanyId);
        TBusinessSuspension other;
        if (FindOverlap(GetSuspensions(copy.CompanyId), copy, other))
            throw EBusinessSuspensionError(Format("Okres nakłada się na zawieszenie %s.", other.Text()));

        const bool isNew = copy.Id == 0;
        const bool sqlServer = IsSqlServerConnection(FConnection);
        // SQL Server returns the new id through the OUTPUT clause, so there the insert is opened
        // like a select and its first field read. Other databases execute it and ask the same
        // query object for the last id. The update leaves the creator and creation time alone,
        // which is why those two parameters are bound only for an insert.
        TDbQuery q(FConnection,
                   isNew ? (sqlServer ? QStringLiteral("INSERT INTO firma_zawieszenie (id_firma, data_zawieszenia, "
                                                       "data_wznowienia, uwagi, utworzyl, data_utworzenia) OUTPUT "
                                                       "INSERTED.id VALUES (:id_firma, :od, :do, :uwagi, :utworzyl, "
                                                       ":teraz)")
                                      : QStringLiteral("INSERT INTO firma_zawieszenie (id_firma, data_zawieszenia, "
                                                       "data_wznowienia, uwagi, utworzyl, data_utworzenia) VALUES "
                                                       "(:id_firma, :od, :do, :uwagi, :utworzyl, :teraz)"))
                         : QStringLiteral("UPDATE firma_zawieszenie SET data_zawieszenia = :od, data_wznowienia = "
                                          ":do, uwagi = :uwagi WHERE id = :id AND id_firma = :id_firma"));
        SetParamInteger(q, u"id_firma", copy.CompanyId);
        SetParamDate(q, u"od", copy.SuspendedFrom);
        SetParamDate(q, u"do", copy.ResumedOn);
        SetParamTextNullIfBlank(q, u"uwagi", copy.Notes);
        if (isNew) {
            SetParamText(q, u"utworzyl", user);
            SetParamDate(q, u"teraz", Clock::Now());
            if (sqlServer) {
                q.Open();
                copy.Id = q.Field(0).AsInteger();
            } else {
                q.ExecSQL();
                copy.Id = int(q.LastInsertId());
            }
        } else {
            SetParamInteger(q, u"id", copy.Id);
            // No row changed means the id is gone or belongs to another company. Throwing inside
            // the transaction keeps the save from counting as done.
            if (q.ExecSQL() == 0)
                throw EBusinessSuspensionError(
                    QStringLiteral("Okres zawieszenia nie istnieje - mógł zostać usunięty."));
        }
    });
    // Reached only when the transaction has ended without an exception, so a new id never shows up
    // on a record whose insert failed.
    item = copy;
}

void TBusinessSuspensionRepository::Delete(int companyId, int id)
{
    RequireCompany(companyId);
    // The company is part of the condition, so an id belonging to another company deletes nothing.
    // The row count is deliberately not checked.
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM firma_zawieszenie WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", companyId);
    q.ExecSQL();
}

}  // namespace vendaro
