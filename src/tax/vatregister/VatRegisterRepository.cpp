/*
 * Loads, saves and deletes VAT register entries together with their amounts, and refuses changes
 * to a month locked by a sent or accepted JPK_VAT file. Save normalises and validates a copy,
 * makes sure the tables exist, then tests the locks and writes through TVatRegisterWriter in one
 * transaction. Delete follows the same test-then-write order. Reads go through ReadEntries, which
 * runs one query for the rows and a second for their amounts, and joins them in memory. The column
 * mapping comes from VatRegisterRowMap, so reading and writing share one declaration.
 */
#include "tax/vatregister/VatRegisterRepository.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/vatregister/VatRegisterRows.h"

#include <QHash>

namespace vendaro {

namespace {

// The condition is spliced into the SQL as text, so it must be fixed text with named parameters,
// and values are bound afterwards. The column list comes from the row map because the same map's
// Read later picks the columns up.
QString SelectEntries(const QString& where)
{
    return QStringLiteral("SELECT ") + VatRegisterRowMap().ColumnList() + QStringLiteral(" FROM rejestr_vat WHERE ")
        + where;
}

} // namespace

// Keeps the raw pointer without owning it, so the connection must outlive the repository.
TVatRegisterRepository::TVatRegisterRepository(TDbConnection* connection) : FConnection(connection)
{
    // Comes first because the provider check below dereferences the pointer.
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Ewidencja VAT wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EVatRegisterError(
            Format("Ewidencja VAT jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider));
    // Runs for each repository built, so registering the same steps again must be harmless.
    // CreateSchema relies on the module being known to the global migrator.
    RegisterVatRegisterMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined here, where TCompanyRepository is a complete type. The header only forward-declares it,
// and unique_ptr could not delete it there.
TVatRegisterRepository::~TVatRegisterRepository() = default;

// Compares the whole name and ignores case: "sqlite" passes, a name with anything appended does
// not.
bool TVatRegisterRepository::IsSupportedProvider(const QString& providerName)
{
    return providerName.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || providerName.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// Both tables are needed because ReadEntries queries the amounts as well. The JPK file table is
// not part of this test; PeriodLock checks it on its own.
bool TVatRegisterRepository::SchemaExists()
{
    return TableExists(*FConnection, QStringLiteral("rejestr_vat"))
        && TableExists(*FConnection, QStringLiteral("rejestr_vat_kwota"));
}

void TVatRegisterRepository::CreateSchema()
{
    QString error;
    try {
        // The company tables come first, since this module's steps are registered after those of
        // "Firmy".
        FCompanies->CreateSchema();
        if (TDbMigrator::Global().MigrateModule(*FConnection, kVatRegisterMigrationModule, error))
            return;
    } catch (const Exception& e) {
        throw EVatRegisterError(e.Message());
    }
    // Reached only when MigrateModule answers false; its error text then becomes the exception, so
    // both ways of failing reach the caller as EVatRegisterError.
    throw EVatRegisterError(error);
}

// ---- locks --------------------------------------------------------------------------------------

TVatPeriodLock TVatRegisterRepository::PeriodLock(int companyId, int year, int month)
{
    // Without the file table no file can have been recorded, so the month counts as open.
    if (!TableExists(*FConnection, QStringLiteral("rejestr_vat_jpk")))
        return vplOpen;
    // Only rows marked PROD can lock a month. The newest file comes first, because the first row
    // that decides ends the search.
    TDbQuery q(*FConnection, QStringLiteral("SELECT kod_statusu, korekta_otwarta, numer_referencyjny FROM "
                                            "rejestr_vat_jpk WHERE id_firma = :id_firma AND rok = :rok AND miesiac = "
                                            ":miesiac AND srodowisko = 'PROD' ORDER BY id DESC"));
    SetParamId(q, u"id_firma", companyId);
    SetParamInteger(q, u"rok", year);
    SetParamInteger(q, u"miesiac", month);
    q.Open();
    // Rows that do not count are passed over in favour of older ones. With a newest status of 401
    // above an older 200 whose correction flag is 0, the 401 is skipped and the month is
    // vplAccepted. With a newest status of 120 that has a reference number, the answer is
    // vplAwaitingUpo and the older 200 is not looked at.
    for (; !q.Eof(); q.Next()) {
        const int status = q.Field(0).AsInteger();
        if (status == 200)
            return q.Field(1).AsInteger() != 0 ? vplOpen : vplAccepted;
        // A file without a reference number, or with status 300 or 400 and above, does not hold
        // the month. Status 399 with a reference number still does.
        if (q.Field(2).AsString().trimmed().isEmpty() || status == 300 || status > 399)
            continue;
        return vplAwaitingUpo;
    }
    return vplOpen;
}

// The month is padded to two digits, so March 2025 reads "03.2025". An open period gives an empty
// string.
QString TVatRegisterRepository::LockedMessage(TVatPeriodLock lock, int year, int month)
{
    switch (lock) {
    case vplAccepted:
        return Format("Okres %.2d.%d jest zamknięty - JPK_VAT za ten miesiąc został przyjęty przez Ministerstwo "
                      "Finansów (UPO). Zmiana ewidencji wymaga otwarcia okresu do korekty.",
                      month, year);
    case vplAwaitingUpo:
        return Format("Okres %.2d.%d jest zamknięty - JPK_VAT za ten miesiąc wysłano do Ministerstwa Finansów i czeka "
                      "na UPO. Sprawdź stan pliku w oknie JPK_VAT: po odrzuceniu pliku okres znów jest otwarty, a po "
                      "przyjęciu (UPO) zmiana ewidencji wymaga otwarcia okresu do korekty.",
                      month, year);
    case vplOpen: break;
    }
    return {};
}

QString TVatRegisterRepository::LockReason(TVatPeriodLock lock)
{
    switch (lock) {
    case vplAccepted: return QStringLiteral("JPK_VAT przyjęty (UPO)");
    case vplAwaitingUpo: return QStringLiteral("JPK_VAT wysłany, czeka na UPO");
    case vplOpen: break;
    }
    return {};
}

// Called inside the write transaction: on SQLite it began with BEGIN IMMEDIATE,
// so no other station can record a sent file between this test and the write.
void TVatRegisterRepository::CheckOpen(int companyId, int year, int month)
{
    const TVatPeriodLock lock = PeriodLock(companyId, year, month);
    if (lock != vplOpen)
        throw EVatRegisterLocked(LockedMessage(lock, year, month));
}

// ---- entries ------------------------------------------------------------------------------------

void TVatRegisterRepository::Save(TVatRegisterEntry& entry)
{
    // Work goes on in a copy, so a failed check or write leaves the caller's entry as it was.
    TVatRegisterEntry e = NormalizeVatRegisterEntry(entry);
    const TVatRegisterValidationResult check = ValidateVatRegisterEntry(e);
    if (check.HasError())
        throw EVatRegisterError(check.Message);
    CreateSchema();
    RunInTransaction(*FConnection, [&] {
        if (e.Id != 0) {
            TVatRegisterEntry stored;
            if (!FindById(e.Id, stored))
                throw EVatRegisterError(Format("Wpis ewidencji VAT o identyfikatorze %d nie istnieje.", e.Id));
            if (stored.CompanyId != e.CompanyId)
                throw EVatRegisterError(QStringLiteral("Nie można przenieść wpisu ewidencji VAT do innej firmy."));
            // Moving an entry out of a closed month changes that month too.
            CheckOpen(stored.CompanyId, stored.Year, stored.Month);
        }
        // The target month is tested as well, and before the first write: moving an entry from
        // March to April needs both months open. A new entry has only this one test.
        CheckOpen(e.CompanyId, e.Year, e.Month);
        TVatRegisterWriter writer(*FConnection);
        if (e.Id == 0)
            writer.Insert(e, Clock::Now());
        else
            writer.Update(e, Clock::Now());
    });
    // Hands back the normalised values and, after an insert, the new Id.
    entry = e;
}

void TVatRegisterRepository::Delete(int id)
{
    if (!SchemaExists())
        return;
    RunInTransaction(*FConnection, [&] {
        TVatRegisterEntry stored;
        // Looked up inside the transaction because the lock test needs the month the entry is
        // stored under, which the caller does not pass.
        if (!FindById(id, stored))
            return;
        CheckOpen(stored.CompanyId, stored.Year, stored.Month);
        TVatRegisterWriter(*FConnection).Remove(id);
    });
}

bool TVatRegisterRepository::FindById(int id, TVatRegisterEntry& entry)
{
    if (id <= 0 || !SchemaExists())
        return false;
    const TVatRegisterEntries found =
        ReadEntries(QStringLiteral("id = :id"), [id](TDbQuery& q) { SetParamId(q, u"id", id); });
    if (found.isEmpty())
        return false;
    entry = found.front();
    return true;
}

// The condition is used twice, in the main query and in the subselect for the amounts, so it may
// name only columns of rejestr_vat. For the same reason bind is called once per query and must set
// the same parameters each time.
TVatRegisterEntries TVatRegisterRepository::ReadEntries(const QString& where,
                                                        const std::function<void(TDbQuery&)>& bind,
                                                        const QString& orderBy)
{
    TVatRegisterEntries entries;
    TDbQuery q(*FConnection, SelectEntries(where) + (orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy));
    bind(q);
    q.Open();
    // Maps an entry's id to its position in the list, so amounts can arrive in any order while the
    // entries keep the order of the query.
    QHash<int, qsizetype> indexById;
    for (; !q.Eof(); q.Next()) {
        entries.append(VatRegisterEntryOf(VatRegisterRowMap().Read(q)));
        indexById.insert(entries.back().Id, entries.size() - 1);
    }
    q.Close();
    if (entries.isEmpty())
        return entries;
    // The amounts of the same rows in one pass.
    TDbQuery a(*FConnection, QStringLiteral("SELECT id_rejestr_vat, pole, kwota FROM rejestr_vat_kwota WHERE "
                                            "id_rejestr_vat IN (SELECT id FROM rejestr_vat WHERE ")
                                 + where + u')');
    bind(a);
    a.Open();
    for (; !a.Eof(); a.Next()) {
        const auto index = indexById.constFind(a.Field(0).AsInteger());
        TJpkField field = jf10;
        // An amount whose entry was not in the first result, or whose field name is unknown, is
        // skipped and does not fail the read.
        if (index != indexById.constEnd() && VatRegisterFieldOfName(a.Field(1).AsString(), field))
            entries[*index].Amounts.SetValue(field, a.Field(2).AsMoney());
    }
    return entries;
}

// Does not test for the schema itself, so the tables must exist before it is called.
TVatRegisterEntries TVatRegisterRepository::MonthEntriesOf(int companyId, int year, int month,
                                                           TVatRegisterSource source)
{
    return ReadEntries(
        QStringLiteral("id_firma = :id_firma AND rok = :rok AND miesiac = :miesiac AND zrodlo = :zrodlo"),
        [&](TDbQuery& q) {
            SetParamId(q, u"id_firma", companyId);
            SetParamInteger(q, u"rok", year);
            SetParamInteger(q, u"miesiac", month);
            // Stored source codes start at 1, one above the enum value, as in VatRegisterRowOf.
            SetParamInteger(q, u"zrodlo", int(source) + 1);
        });
}

// Both month limits are included: 1 and 3 give the first quarter, and equal limits give a single
// month. A range cannot cross into another year.
TVatRegisterEntries TVatRegisterRepository::GetEntries(int companyId, int year, int firstMonth, int lastMonth)
{
    if (!SchemaExists())
        return {};
    return ReadEntries(
        QStringLiteral("id_firma = :id_firma AND rok = :rok AND miesiac BETWEEN :od AND :do"),
        [&](TDbQuery& q) {
            SetParamId(q, u"id_firma", companyId);
            SetParamInteger(q, u"rok", year);
            SetParamInteger(q, u"od", firstMonth);
            SetParamInteger(q, u"do", lastMonth);
        },
        QStringLiteral("rodzaj, rok, miesiac, data_wystawienia, id"));
}

} // namespace vendaro
