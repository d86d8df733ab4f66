/*
 * Keeps income-tax advances as rows of zaliczka_pit and finds the owner and tax settings that a
 * computation cannot do without. One column map serves selecting, reading, inserting and updating,
 * so a field and its column are paired in a single place. The ledger repository, created on the
 * same connection, gives access to owners and tax settings, and its schema has to exist before the
 * advances' own. Full writes go by the record's id, while writes of chosen columns can carry a
 * condition and fail when no row meets it.
 */
#include "tax/pit/PitAdvanceRepository.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/RowMap.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "tax/pit/PitAdvanceSchema.h"

namespace vendaro {

namespace {

// Used for the table check, inserts and full updates; the SELECT and the UPDATE of chosen columns
// spell the same name out in their SQL.
const QString kTable = QStringLiteral("zaliczka_pit");

void BindTaxForm(TDbParam& param, const TPitAdvance& a) { BindIntegerValue(param, TaxFormCode(a.TaxForm)); }
// An unknown code raises the tax settings' own "Nieznana forma opodatkowania: %d.".
void ReadTaxForm(const TDbField& field, TPitAdvance& a) { a.TaxForm = TaxFormFromCode(field.AsInteger()); }
// The state is stored as its integer code; both directions go through the paired conversion
// functions, as with the tax form.
void BindState(TDbParam& param, const TPitAdvance& a) { BindIntegerValue(param, PitAdvanceStateCode(a.State)); }
void ReadState(const TDbField& field, TPitAdvance& a) { a.State = PitAdvanceStateFromCode(field.AsInteger()); }

// The 27 columns after the id, in the table's order: money as decimals to the
// grosz (0 written as 0), zero dates and empty texts as NULL; the deadline and
// the payment day are whole days.
const TRowMap<TPitAdvance>& AdvanceMap()
{
    using A = TPitAdvance;
    return DeclaredRowMap<A>([](TRowMap<A>& m) {
        // ColumnList and the reader both come from this map, so the selected columns and the
        // fields read from them stay in step. The last argument of the text columns limits their
        // length.
        m.Key<&A::Id>(QStringLiteral("id"))
            .Integer<&A::CompanyId>(QStringLiteral("id_firma"))
            .Integer<&A::OwnerId>(QStringLiteral("id_wlasciciel"))
            .Integer<&A::Year>(QStringLiteral("rok"))
            .Integer<&A::PeriodMonth>(QStringLiteral("miesiac"))
            .Boolean<&A::Quarterly>(QStringLiteral("kwartalnie"))
            .Custom(QStringLiteral("forma_opodatkowania"), BindTaxForm, ReadTaxForm)
            .Amount<&A::Revenue>(QStringLiteral("przychod"), 2)
            .Amount<&A::Costs>(QStringLiteral("koszty"), 2)
            .Amount<&A::Income>(QStringLiteral("dochod"), 2)
            .Amount<&A::SocialDeduction>(QStringLiteral("skladki_spoleczne"), 2)
            .Amount<&A::HealthDeduction>(QStringLiteral("skladka_zdrowotna"), 2)
            .Amount<&A::LossDeduction>(QStringLiteral("strata"), 2)
            .Amount<&A::Base>(QStringLiteral("podstawa"), 2)
            .Amount<&A::Tax>(QStringLiteral("podatek"), 2)
            .Amount<&A::PreviousAdvances>(QStringLiteral("zaliczki_poprzednie"), 2)
            .Amount<&A::Advance>(QStringLiteral("zaliczka"), 2)
            .Day<&A::Deadline>(QStringLiteral("termin"))
            .Custom(QStringLiteral("stan"), BindState, ReadState)
            .Memo<&A::Details>(QStringLiteral("opis"), cfNullable)
            .Text<&A::ApprovedBy>(QStringLiteral("zatwierdzil"), cfNullable, 50)
            .DateTime<&A::ApprovedAt>(QStringLiteral("data_zatwierdzenia"))
            .Amount<&A::PaidAmount>(QStringLiteral("zaplacono"), 2)
            .Day<&A::PaidDate>(QStringLiteral("data_zaplaty"))
            .Text<&A::UnlockedBy>(QStringLiteral("odblokowal"), cfNullable, 50)
            .Text<&A::UnlockReason>(QStringLiteral("powod_odblokowania"), cfNullable, 500)
            .DateTime<&A::UnlockedAt>(QStringLiteral("data_odblokowania"))
            .DateTime<&A::CalculatedAt>(QStringLiteral("data_obliczenia"));
    });
}

// The condition becomes part of the SQL text, and may carry an ORDER BY as in GetAdvances. Values
// belong in parameters.
QString SelectSql(const QString& where)
{
    return QStringLiteral("SELECT ") + AdvanceMap().ColumnList() + QStringLiteral(" FROM zaliczka_pit WHERE ") + where;
}

} // namespace

TPitAdvanceRepository::TPitAdvanceRepository(TDbConnection* connection) : FConnection(connection)
{
    // The check comes before anything else because the connection is dereferenced just below.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Zaliczki PIT wymagają połączenia z bazą danych."));
    FIsSqlServer = IsSqlServerConnection(*connection);
    FLedger = std::make_unique<TLedgerRepository>(connection);
}

// Defined here, where TLedgerRepository is a complete type, which a unique_ptr needs in order to
// delete it.
TPitAdvanceRepository::~TPitAdvanceRepository() = default;

std::unique_ptr<TPitAdvanceRepository> TPitAdvanceRepository::Create(TDbConnection* connection)
{
    return std::make_unique<TPitAdvanceRepository>(connection);
}

// The ledger is asked first; if its schema is missing, the advances table is not looked for.
bool TPitAdvanceRepository::SchemaExists() { return FLedger->SchemaExists() && TableExists(*FConnection, kTable); }

// The ledger's schema comes first, then the module's migrations are registered, and only then can
// they be run. A failed migration raises EPitAdvanceError with the migrator's own message.
void TPitAdvanceRepository::CreateSchema()
{
    FLedger->CreateSchema();
    RegisterPitAdvanceMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kPitAdvanceMigrationModule, error))
        throw EPitAdvanceError(error);
}

// The owner's advances of the year by month; a year without them gives an empty list, not an
// error.
TPitAdvanceArray TPitAdvanceRepository::GetAdvances(int ownerId, int year)
{
    TDbQuery q(*FConnection, SelectSql(QStringLiteral("id_wlasciciel = :wlasciciel AND rok = :rok ORDER BY miesiac")));
    q.ParamByName(u"wlasciciel").SetAsInteger(ownerId);
    q.ParamByName(u"rok").SetAsInteger(year);
    q.Open();
    TPitAdvanceArray advances;
    const auto reader = AdvanceMap().Reader(q);
    for (; !q.Eof(); q.Next())
        advances << reader.Read();
    return advances;
}

bool TPitAdvanceRepository::FindAdvance(int id, TPitAdvance& advance)
{
    TDbQuery q(*FConnection, SelectSql(QStringLiteral("id = :id")));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof()) {
        // A miss clears the caller's record, so data from an earlier search cannot be taken for
        // this one.
        advance = TPitAdvance();
        return false;
    }
    advance = AdvanceMap().Reader(q).Read();
    return true;
}

// An Id of 0 marks a new record: it is inserted and receives the id the database gave it, so
// writing the same object again updates that row.
void TPitAdvanceRepository::WriteAdvance(TPitAdvance& advance)
{
    if (advance.Id != 0) {
        AdvanceMap().UpdateRecord(*FConnection, kTable, &advance);
        return;
    }
    advance.Id = int(AdvanceMap().InsertRecord(*FConnection, kTable, &advance, true));
}

// Changes only the listed columns, and only if the row still meets the condition. This protects a
// change of state against one made meanwhile elsewhere, which WriteAdvance does not check.
void TPitAdvanceRepository::WriteColumns(const TPitAdvance& advance, const QStringList& columns,
                                         const QString& condition)
{
    // The condition is joined to the id with AND, so it can only narrow the update, never reach
    // another advance, provided a condition with OR comes in brackets.
    QString sql = QStringLiteral("UPDATE zaliczka_pit SET ") + SetListOf(columns) + QStringLiteral(" WHERE id = :id");
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    TDbQuery q(*FConnection, sql);
    AdvanceMap().Bind(q, advance);
    // No row changed means that the advance is gone or no longer meets the condition. The
    // exception tells the user to refresh the list and repeat.
    if (q.ExecSQL() == 0)
        throw EPitAdvanceLocked(Format(QString::fromUtf8("Zaliczkę za %s zmieniono na innym stanowisku - odśwież "
                                                         "listę i powtórz."),
                                       advance.PeriodText()));
}

TOwner TPitAdvanceRepository::RequireOwner(int ownerId)
{
    TOwner owner;
    // An id of 0 is refused without a query. Callers get an existing owner or an exception, so
    // they need no check of their own.
    if (ownerId == 0 || !FLedger->Owners().FindById(ownerId, owner))
        throw EPitAdvanceError(Format(QStringLiteral("Właściciel o identyfikatorze %d nie istnieje."), ownerId));
    return owner;
}

TPitSettings TPitAdvanceRepository::RequirePitSettings(const TOwner& owner, int year)
{
    TPitSettings settings;
    // There is no fallback to another year: the settings must be found for exactly this owner and
    // year, and the message names both.
    if (!FLedger->TaxSettings().FindPit(owner.Id, year, settings))
        throw EPitAdvanceError(Format(QStringLiteral("%s nie ma ustawień podatku dochodowego na %d r. - ustaw formę "
                                                     "opodatkowania w kartotece właścicieli."),
                                      owner.DisplayName(), year));
    return settings;
}

} // namespace vendaro
