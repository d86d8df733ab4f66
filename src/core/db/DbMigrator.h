#pragma once
#include "base/Exceptions.h"

#include <QDateTime>
#include <QString>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

namespace vendaro {

class TDbConnection;

using TSqlStatements = QStringList;
using TDbMigrationProc = std::function<void(TDbConnection&)>;

// One numbered schema step of a module.
struct TDbMigration {
    QString Module;
    int Version = 0;
    QString Description;
    TSqlStatements SqlServer;
    TSqlStatements SQLite;
    TSqlStatements SqlServerCompact;
    TSqlStatements Common;
    TDbMigrationProc Proc;
};

VENDARO_EXCEPTION(EDbMigration, Exception);

// The registry of every module's schema steps and the runner that brings a
// database up to date; applied steps are recorded in wersja_bazy.
class TDbMigrator {
public:
    // The one migrator of the program; its first step is the table of the log.
    static TDbMigrator& Global();

    TDbMigrator();
    ~TDbMigrator();
    TDbMigrator(const TDbMigrator&) = delete;
    TDbMigrator& operator=(const TDbMigrator&) = delete;

    void Add(const QString& module, int version, const QString& description, const TSqlStatements& sqlServer,
             const TSqlStatements& sqlite);
    void Add(const QString& module, int version, const QString& description, const TSqlStatements& sqlServer,
             const TSqlStatements& sqlite, const TSqlStatements& sqlServerCompact);
    void AddCommon(const QString& module, int version, const QString& description, const TSqlStatements& statements);
    void AddProc(const QString& module, int version, const QString& description, TDbMigrationProc proc);

    int Count() const { return int(FMigrations.size()); }
    bool HasModule(const QString& module) const;
    void DeferModule(const QString& module);
    bool IsDeferred(const QString& module) const;

    // The highest applied version of the module; 0 when none.
    int CurrentVersion(TDbConnection& connection, const QString& module);
    // When the step of the module ran on this database; invalid when it did not.
    QDateTime AppliedAt(TDbConnection& connection, const QString& module, int version);
    // The steps still to run ("Modul v1 - opis"), deferred modules left out.
    QStringList GetPending(TDbConnection& connection);
    // Runs the missing steps of every module that is not deferred.
    bool Migrate(TDbConnection& connection, QString& error);
    // Runs the missing steps of one module; cheap when it is confirmed already.
    bool MigrateModule(TDbConnection& connection, const QString& module, QString& error);

private:
    void Register(TDbMigration step);
    bool Run(TDbConnection& connection, const QString& module, QString& error);
    std::vector<const TDbMigration*> SortedSteps() const;
    QString ConfirmationKey(const QString& upperModule) const;
    void EnsureVersionTable(TDbConnection& connection);
    QStringList AppliedKeys(TDbConnection& connection);
    bool IsApplied(TDbConnection& connection, const TDbMigration& step);
    // Runs the step unless it is recorded already; false when it was.
    bool Apply(TDbConnection& connection, const TDbMigration& step);

    std::vector<TDbMigration> FMigrations;
    QSet<QString> FKeys; // step keys of FMigrations, for the duplicate check
    QStringList FModuleOrder;
    QStringList FDeferred;
};

// "MODUL|wersja": how a step is told apart from the others.
QString MigrationStepKey(const QString& module, int version);

} // namespace vendaro
