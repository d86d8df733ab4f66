/*
 * Holds the numbered schema steps that modules register and runs the ones a database lacks.
 * Register checks each step and stores it; Run sorts them, drops those whose keys are already in
 * wersja_bazy and passes the rest to Apply. Apply runs a step and inserts its row in one
 * transaction, so the two are committed or rolled back together. After a complete run the modules
 * are confirmed under a key, which lets a later call for one module return early. Module names are
 * compared in upper case throughout, both in memory and in SQL.
 */
#include "core/db/DbMigrator.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/Logger.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QSysInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace vendaro {

namespace {

// Dropping blank entries lets the rest of the code read an empty list as "no statements for this
// database". The kept statements are not trimmed.
TSqlStatements KeepNonBlank(const TSqlStatements& statements)
{
    TSqlStatements kept;
    for (const QString& s : statements)
        if (!s.trimmed().isEmpty())
            kept << s;
    return kept;
}

// Gives for example "Log v1 - Tabela logu programu", the form used in the log, in errors and in
// GetPending.
QString StepText(const TDbMigration& m) { return Format("%s v%d - %s", m.Module, m.Version, m.Description); }

// The account that applied a step: domain (or computer) and user, as "domena\uzytkownik".
QString AppliedBy()
{
    // USERDOMAIN is normally set only on Windows; elsewhere the host name takes its place.
    QString domain = qEnvironmentVariable("USERDOMAIN");
    if (domain.isEmpty())
        domain = QSysInfo::machineHostName();
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    // With neither variable set, as in some services, the account is looked up by user id. That
    // lookup may find nothing, and the result then ends with the backslash.
    if (user.isEmpty()) {
        if (const passwd* pw = getpwuid(getuid()))
            user = QString::fromLocal8Bit(pw->pw_name);
    }
    return domain + u'\\' + user;
}

// Kind names are compared as the connection layer compares them, ignoring
// case: a connection saved as "sqlite" is a SQLite connection.
bool IsKind(const QString& kind, QStringView name) { return kind.trimmed().compare(name, Qt::CaseInsensitive) == 0; }

// Picks the list written for the database and falls back to Common when that list is empty.
// Compact tries its own list, then SqlServer, then Common: a step with only SqlServer and Common
// filled runs SqlServer there. An unknown kind gets Common alone. The result refers into `m`, so
// it must not outlive the step.
const TSqlStatements& StatementsFor(const TDbMigration& m, const QString& kind)
{
    if (IsKind(kind, u"SQL Server Compact")) {
        if (!m.SqlServerCompact.isEmpty())
            return m.SqlServerCompact;
        if (!m.SqlServer.isEmpty())
            return m.SqlServer;
        return m.Common;
    }
    if (IsKind(kind, u"SQL Server"))
        return m.SqlServer.isEmpty() ? m.Common : m.SqlServer;
    if (IsKind(kind, u"SQLite"))
        return m.SQLite.isEmpty() ? m.Common : m.SQLite;
    return m.Common;
}

// An existing dziennik is left as it is, without touching its columns or index; the step that
// calls this is then still recorded as applied.
void CreateLogTable(TDbConnection& c)
{
    if (TableExists(c, QStringLiteral("dziennik")))
        return;
    c.ExecDirect(QStringLiteral("CREATE TABLE dziennik (id ") + SqlIdentityPrimaryKey(c, true) + QStringLiteral(", czas ")
                 + SqlDateTimeType(c) + QStringLiteral(" NOT NULL, poziom ") + SqlVarcharType(c, 20)
                 + QStringLiteral(" NOT NULL, program ") + SqlVarcharType(c, 100) + QStringLiteral(", komputer ")
                 + SqlVarcharType(c, 100) + QStringLiteral(", uzytkownik_windows ") + SqlVarcharType(c, 100)
                 + QStringLiteral(", tresc ") + SqlLongTextType(c) + QStringLiteral(")"));
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_dziennik_czas ON dziennik (czas)"));
}

// Runs `body` in a transaction of its own that changes the schema (the
// table-existence cache asks the database meanwhile). `body` returns false
// when it found nothing to do: its transaction is then rolled back.
bool InSchemaTransaction(TDbConnection& c, const std::function<bool()>& body)
{
    bool done = false;
    // Each way out below must reach EndSchemaChange exactly once: after a normal end, or in the
    // outer catch, which also covers a failing StartTransaction.
    BeginSchemaChange(c);
    try {
        c.StartTransaction();
        try {
            done = body();
            if (done)
                c.Commit();
            else
                c.Rollback();
        } catch (...) {
            // A failed Commit, or the database itself, may have ended the transaction already, so
            // Rollback is called only while one is open. The first exception then travels on to
            // the caller.
            if (c.InTransaction())
                c.Rollback();
            throw;
        }
    } catch (...) {
        EndSchemaChange(c);
        throw;
    }
    EndSchemaChange(c);
    return done;
}

} // namespace

// For " Log " and 1 the key is "LOG|1". Registered steps and rows read from wersja_bazy both go
// through here, so they match whatever the case. Register refuses "|" in names, which keeps the
// two parts of a key apart.
QString MigrationStepKey(const QString& module, int version)
{
    return module.trimmed().toUpper() + u'|' + QString::number(version);
}

// The object is created on first use and never deleted, so it stays usable while other static
// objects are being destroyed at exit.
TDbMigrator& TDbMigrator::Global()
{
    static TDbMigrator* global = [] {
        auto* m = new TDbMigrator();
        m->AddProc(QStringLiteral("Log"), 1, QStringLiteral("Tabela logu programu"), &CreateLogTable);
        return m;
    }();
    return *global;
}

TDbMigrator::TDbMigrator() = default;

// Confirmation keys contain the address of the migrator, and a later one may be created at the
// same address; its modules must not pass for confirmed because of this one.
TDbMigrator::~TDbMigrator() { ForgetMigratorModules(this); }

// All checks come before the first change to the members, so a refused step leaves the registry as
// it was. Steps may arrive in any order of versions, since SortedSteps orders them.
void TDbMigrator::Register(TDbMigration step)
{
    // Blank statements go first, so that a step made only of blanks fails the check for
    // instructions below.
    step.SqlServer = KeepNonBlank(step.SqlServer);
    step.SQLite = KeepNonBlank(step.SQLite);
    step.SqlServerCompact = KeepNonBlank(step.SqlServerCompact);
    step.Common = KeepNonBlank(step.Common);
    const QString name = step.Module.trimmed();
    if (name.isEmpty())
        throw EDbMigration(QStringLiteral("Podaj nazwę modułu kroku migracji."));
    if (name.contains(u'|'))
        throw EDbMigration(Format("Nazwa modułu \"%s\" nie może zawierać znaku \"%s\".", name, "|"));
    if (step.Version < 1)
        throw EDbMigration(
            Format("Moduł %s: numer wersji kroku musi być większy od zera (podano %d).", name, step.Version));
    const QString key = MigrationStepKey(name, step.Version);
    // The key ignores case: after "Log" version 1, "LOG" version 1 is a duplicate.
    if (FKeys.contains(key))
        throw EDbMigration(Format("Moduł %s: krok w wersji %d jest już zarejestrowany.", name, step.Version));
    // One filled list is enough here. Whether it suits the connected database is known only in
    // Apply, which raises when StatementsFor finds nothing.
    if (!step.Proc && step.SqlServer.isEmpty() && step.SQLite.isEmpty() && step.SqlServerCompact.isEmpty()
        && step.Common.isEmpty())
        throw EDbMigration(Format("Moduł %s v%d: krok nie zawiera instrukcji.", name, step.Version));
    step.Module = name;
    FKeys.insert(key);
    FMigrations.push_back(std::move(step));
    // The first step of a module fixes its place among the modules; later steps do not move it.
    if (!FModuleOrder.contains(name.toUpper()))
        FModuleOrder << name.toUpper();
}

void TDbMigrator::Add(const QString& module, int version, const QString& description, const TSqlStatements& sqlServer,
                      const TSqlStatements& sqlite)
{
    // The values follow the order of the fields in TDbMigration. A field added or moved there has
    // to be matched in each of these Register calls, or a list may land under the wrong database
    // without a compiler error.
    Register({module, version, description, sqlServer, sqlite, {}, {}, {}});
}

void TDbMigrator::Add(const QString& module, int version, const QString& description, const TSqlStatements& sqlServer,
                      const TSqlStatements& sqlite, const TSqlStatements& sqlServerCompact)
{
    Register({module, version, description, sqlServer, sqlite, sqlServerCompact, {}, {}});
}

void TDbMigrator::AddCommon(const QString& module, int version, const QString& description,
                            const TSqlStatements& statements)
{
    Register({module, version, description, {}, {}, {}, statements, {}});
}

// `proc` runs inside the transaction that Apply opened, so it must not commit or roll back itself.
void TDbMigrator::AddProc(const QString& module, int version, const QString& description, TDbMigrationProc proc)
{
    Register({module, version, description, {}, {}, {}, {}, std::move(proc)});
}

bool TDbMigrator::HasModule(const QString& module) const { return FModuleOrder.contains(module.trimmed().toUpper()); }

// The module need not be registered yet. Deferring takes it out of Migrate and GetPending, while
// MigrateModule still runs its steps.
void TDbMigrator::DeferModule(const QString& module)
{
    const QString name = module.trimmed().toUpper();
    if (!name.isEmpty() && !FDeferred.contains(name))
        FDeferred << name;
}

bool TDbMigrator::IsDeferred(const QString& module) const { return FDeferred.contains(module.trimmed().toUpper()); }

// Orders modules by first registration and steps by version within a module: Log 1, Sales 2, Log
// 2, Sales 1 become Log 1, Log 2, Sales 1, Sales 2. The pointers lead into FMigrations, so no step
// may be registered while they are in use, as the vector could move its elements.
std::vector<const TDbMigration*> TDbMigrator::SortedSteps() const
{
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < FModuleOrder.size(); ++i)
        position.insert(FModuleOrder[i], i);
    std::vector<std::pair<qsizetype, const TDbMigration*>> keyed;
    keyed.reserve(FMigrations.size());
    for (const TDbMigration& m : FMigrations)
        keyed.emplace_back(position.value(m.Module.toUpper()), &m);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->Version < b.second->Version;
    });
    std::vector<const TDbMigration*> steps;
    steps.reserve(keyed.size());
    for (const auto& k : keyed)
        steps.push_back(k.second);
    return steps;
}

// The count of steps is part of the key, so registering one more step, of whatever module, makes
// earlier confirmations miss and the database is checked again.
QString TDbMigrator::ConfirmationKey(const QString& upperModule) const
{
    return Format("%p|%d|%s", static_cast<const void*>(this), Count(), upperModule);
}

// Does nothing when the table exists. Inside a caller's transaction the table is created as part
// of it and shares its fate; otherwise it gets a schema transaction of its own. Failures are
// raised.
void TDbMigrator::EnsureVersionTable(TDbConnection& c)
{
    if (TableExists(c, QStringLiteral("wersja_bazy")))
        return;
    // The unique pair of module and version is the database's own guard against recording a step
    // twice.
    auto create = [&] {
        c.ExecDirect(QStringLiteral("CREATE TABLE wersja_bazy (id ") + SqlIdentityPrimaryKey(c) + QStringLiteral(", modul ")
                     + SqlVarcharType(c, 50) + QStringLiteral(" NOT NULL, wersja ") + SqlIntegerType(c)
                     + QStringLiteral(" NOT NULL, opis ") + SqlVarcharType(c, 200) + QStringLiteral(", data_wykonania ")
                     + SqlDateTimeType(c) + QStringLiteral(" NOT NULL, wykonal ") + SqlVarcharType(c, 100)
                     + QStringLiteral(", CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))"));
    };
    if (c.InTransaction()) {
        create();
        return;
    }
    // Another program starting on the same database may create the table at
    // the same moment: the check is made again once this program writes alone.
    InSchemaTransaction(c, [&] {
        if (!TableExists(c, QStringLiteral("wersja_bazy")))
            create();
        // Returns true even when the other program made the table first; committing a transaction
        // without changes does no harm.
        return true;
    });
}

// Asks the database afresh, unlike the key set in Run, which is read once before the loop. Apply
// relies on this inside its transaction.
bool TDbMigrator::IsApplied(TDbConnection& c, const TDbMigration& step)
{
    // Module names ignore case everywhere; SQLite compares text with case.
    TDbQuery q(c, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy WHERE UPPER(modul) = :modul AND wersja = :wersja"));
    SetParamTextNotNull(q, u"modul", step.Module.trimmed().toUpper());
    SetParamInteger(q, u"wersja", step.Version);
    q.Open();
    return !q.Eof() && q.Field(0).AsInteger() > 0;
}

// Needs wersja_bazy to exist, so callers create it or check for it first.
QStringList TDbMigrator::AppliedKeys(TDbConnection& c)
{
    QStringList keys;
    TDbQuery q(c, QStringLiteral("SELECT modul, wersja FROM wersja_bazy"));
    for (q.Open(); !q.Eof(); q.Next())
        keys << MigrationStepKey(q.Field(0).AsString(), q.Field(1).AsInteger());
    return keys;
}

// Statements are chosen before the transaction starts, so a step with none for this database
// raises without changing anything. Other failures are raised too, and Run turns them into its
// error text.
bool TDbMigrator::Apply(TDbConnection& c, const TDbMigration& step)
{
    const QString kind = ConnectionProviderName(c);
    const TSqlStatements& statements = StatementsFor(step, kind);
    if (!step.Proc && statements.isEmpty())
        throw EDbMigration(Format("Brak instrukcji dla typu bazy \"%s\".", kind));
    const bool applied = InSchemaTransaction(c, [&] {
        // The steps to run were read before this program wrote alone: another
        // program migrating the same database may have run this one meanwhile.
        if (IsApplied(c, step))
            return false;
        // A procedure takes precedence: statement lists in the same step are not run.
        if (step.Proc) {
            step.Proc(c);
        } else {
            for (const QString& sql : statements)
                c.ExecDirect(sql);
        }
        // The row is written last and in the same transaction, so a step that fails midway is not
        // recorded and stays pending.
        TDbQuery ins(c, QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) "
                                       "VALUES (:modul, :wersja, :opis, :data_wykonania, :wykonal)"));
        SetParamTextNotNull(ins, u"modul", step.Module);
        SetParamInteger(ins, u"wersja", step.Version);
        SetParamText(ins, u"opis", step.Description);
        SetParamDateNotNull(ins, u"data_wykonania", Clock::Now());
        SetParamText(ins, u"wykonal", AppliedBy());
        ins.ExecSQL();
        return true;
    });
    // False means another program has already done the step; Run goes on to the next one as after
    // a success.
    if (!applied)
        return false;
    // Logged after the commit, so the message never names a step that was rolled back.
    LogInfo(QStringLiteral("Zaktualizowano strukturę bazy danych: ") + StepText(step));
    return true;
}

// An empty `module` stands for all modules that are not deferred; a given name must come trimmed,
// as MigrateModule passes it.
bool TDbMigrator::Run(TDbConnection& c, const QString& module, QString& error)
{
    error.clear();
    if (!c.IsOpen()) {
        error = QStringLiteral("Aktualizacja struktury bazy danych: brak połączenia z bazą.");
        return false;
    }
    const QString upper = module.toUpper();
    if (!module.isEmpty()) {
        if (!HasModule(module)) {
            error = Format("Aktualizacja struktury bazy danych: moduł %s nie ma zarejestrowanych kroków.", module);
            return false;
        }
        // A confirmed module returns here before wersja_bazy is read, which keeps repeated calls
        // on first use cheap.
        if (IsModuleConfirmed(c, ConfirmationKey(upper)))
            return true;
    }
    // Deferral counts only when all modules are run; a module asked for by name is taken even if
    // deferred.
    auto wanted = [&](const TDbMigration* m) {
        const QString stepModule = m->Module.toUpper();
        return module.isEmpty() ? !FDeferred.contains(stepModule) : stepModule == upper;
    };
    // Reached only when no wanted step is left. A run of all modules confirms each one separately,
    // so a later MigrateModule for one of them finds its own key.
    auto confirm = [&] {
        QStringList keys;
        if (!module.isEmpty()) {
            keys << ConfirmationKey(upper);
        } else {
            for (const QString& m : std::as_const(FModuleOrder))
                if (!FDeferred.contains(m))
                    keys << ConfirmationKey(m);
        }
        ConfirmModules(c, keys);
    };
    const QString inTransaction =
        QStringLiteral("Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji.");

    // Inside a caller's transaction: answer when nothing is pending, refuse only
    // when a step would have to run (modules migrate on first use, often inside
    // another module's save).
    if (c.InTransaction()) {
        // Without the version table nothing is known to be applied, and creating it here would
        // change the schema inside the caller's transaction.
        if (!TableExists(c, QStringLiteral("wersja_bazy"))) {
            error = inTransaction;
            return false;
        }
        const QStringList appliedList = AppliedKeys(c);
        const QSet<QString> applied(appliedList.cbegin(), appliedList.cend());
        for (const TDbMigration* m : SortedSteps()) {
            if (wanted(m) && !applied.contains(MigrationStepKey(m->Module, m->Version))) {
                error = inTransaction;
                return false;
            }
        }
        confirm();
        return true;
    }

    try {
        EnsureVersionTable(c);
    } catch (const std::exception& e) {
        error = QStringLiteral("Nie można utworzyć tabeli wersji bazy danych: ") + QString::fromUtf8(e.what());
        LogError(error);
        return false;
    }
    const QStringList appliedList = AppliedKeys(c);
    const QSet<QString> applied(appliedList.cbegin(), appliedList.cend());
    for (const TDbMigration* m : SortedSteps()) {
        if (!wanted(m) || applied.contains(MigrationStepKey(m->Module, m->Version)))
            continue;
        // The first failure ends the run, because later steps may build on the failed one. With
        // steps 1, 2 and 3 and a failure in 2, step 1 stays committed, 3 is not tried, nothing is
        // confirmed, and the next run starts again at 2.
        try {
            Apply(c, *m);
        } catch (const std::exception& e) {
            error = Format("Aktualizacja struktury bazy danych przerwana na kroku %s: %s", StepText(*m),
                           QString::fromUtf8(e.what()));
            LogError(error);
            return false;
        }
    }
    confirm();
    return true;
}

bool TDbMigrator::Migrate(TDbConnection& connection, QString& error) { return Run(connection, QString(), error); }

bool TDbMigrator::MigrateModule(TDbConnection& connection, const QString& module, QString& error)
{
    const QString name = module.trimmed();
    // A blank name has to be refused here, since Run would take it as a request for all modules.
    if (name.isEmpty()) {
        error = QStringLiteral("Aktualizacja struktury bazy danych: podaj nazwę modułu.");
        return false;
    }
    return Run(connection, name, error);
}

// Creates wersja_bazy when it is missing, so even this query may write to the database, and it
// raises on failure. MAX over no rows still returns one row holding NULL; the 0 for a module
// without steps comes from reading that NULL as an integer.
int TDbMigrator::CurrentVersion(TDbConnection& c, const QString& module)
{
    EnsureVersionTable(c);
    // Module names ignore case everywhere; SQLite compares text with case.
    TDbQuery q(c, QStringLiteral("SELECT MAX(wersja) FROM wersja_bazy WHERE UPPER(modul) = :modul"));
    SetParamTextNotNull(q, u"modul", module.trimmed().toUpper());
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Like CurrentVersion, may create the version table first. No row and a NULL date both give an
// invalid QDateTime.
QDateTime TDbMigrator::AppliedAt(TDbConnection& c, const QString& module, int version)
{
    EnsureVersionTable(c);
    TDbQuery q(c, QStringLiteral("SELECT data_wykonania FROM wersja_bazy WHERE UPPER(modul) = :modul AND wersja = :wersja"));
    SetParamTextNotNull(q, u"modul", module.trimmed().toUpper());
    q.ParamByName(u"wersja").SetAsInteger(version);
    q.Open();
    return q.Eof() || q.Field(0).IsNull() ? QDateTime() : q.Field(0).AsDateTime();
}

// Lists steps in the order Migrate would run them and runs none, though it creates the version
// table when that is missing.
QStringList TDbMigrator::GetPending(TDbConnection& c)
{
    EnsureVersionTable(c);
    const QStringList appliedList = AppliedKeys(c);
    const QSet<QString> applied(appliedList.cbegin(), appliedList.cend());
    QStringList pending;
    for (const TDbMigration* m : SortedSteps())
        if (!FDeferred.contains(m->Module.toUpper()) && !applied.contains(MigrationStepKey(m->Module, m->Version)))
            pending << StepText(*m);
    return pending;
}

} // namespace vendaro
