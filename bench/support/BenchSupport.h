// What every benchmark program does the same way: its main(), the fixture
// database it builds once and keeps for all its benchmarks, and the one
// company that database's rows belong to.
#pragma once

#include "masterdata/company/Company.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vendaro {

// How a benchmark program starts and ends.
struct TBenchMain {
    // A QApplication (on the offscreen platform unless another is set) instead of a QCoreApplication.
    bool Widgets = false;
    // TdmDatabase::InstallSQLiteHooks before anything opens a database.
    bool SQLiteHooks = true;
    // Exit with 1 when the command line holds an argument Google Benchmark does not know.
    bool RejectUnknownArguments = false;
    // Runs once the application exists, before the benchmarks: module migrations and the like.
    std::function<void()> Setup;
    // Runs after the benchmarks, before the kept fixtures are released.
    std::function<void()> Finish;
};

// Runs the benchmarks the command line selects; the kept fixtures are released
// afterwards, while the application still lives.
int RunBenchMain(int argc, char** argv, const TBenchMain& options = {});

// Called at the end of RunBenchMain, in reverse order of registration.
void ReleaseAtBenchEnd(std::function<void()> release);

template <class T>
struct TBenchFixtureSlots {
    static inline std::map<int, std::unique_ptr<T>> Fixtures;
};

// The fixture of type T for key, built by build(T&) on first use and kept for
// every later benchmark of the program.
template <class T, class Build>
T& BenchFixture(int key, Build&& build)
{
    std::map<int, std::unique_ptr<T>>& fixtures = TBenchFixtureSlots<T>::Fixtures;
    if (fixtures.empty())
        ReleaseAtBenchEnd([] { TBenchFixtureSlots<T>::Fixtures.clear(); });
    std::unique_ptr<T>& slot = fixtures[key];
    if (!slot) {
        slot = std::make_unique<T>();
        build(*slot);
    }
    return *slot;
}

template <class T, class Build>
T& BenchFixture(Build&& build)
{
    return BenchFixture<T>(0, std::forward<Build>(build));
}

// A business company with the short name "Firma".
TCompany BenchCompany(const QString& nip = QStringLiteral("9999999999"), const QString& name = QStringLiteral("Firma"));

// A fresh database file in a temporary folder, with one company in it.
struct TBenchCompanyDb {
    QTemporaryDir Dir;
    TDbConnection Connection;
    TCompany Company;
    int CompanyId = 0;

    // Opens fileName in the folder and saves company in it.
    void Open(const QString& fileName, const TCompany& company = BenchCompany());
};

// The company's one owner, "Jan Kowalski" with all the shares, taxed on the
// scale in the year (a KPiR year); the ledger's tables are made first.
int BenchLedgerOwner(TBenchCompanyDb& db, int year);

// Runs sql straight through SQLite; a failure ends the program, since every
// figure after it would be wrong.
void BenchExec(sqlite3* db, const char* sql);

// Steps through a prepared statement reading every column of every row, as a
// list would; rows is set to the number of rows, the result only keeps the
// reads from being optimised away.
qint64 BenchReadAllColumns(sqlite3_stmt* stmt, qint64& rows);
// The same for one statement of a company's rows: prepared here with its
// :id_firma bound; -1 when it does not prepare.
qint64 BenchReadCompanyRows(TDbConnection& connection, int companyId, const QString& sql, qint64& rows);

// Runs the main thread's events until `done` says so: the steps that workers
// queue to the main thread (the rows of a list read in the background).
void BenchProcessEventsUntil(const std::function<bool()>& done);
// A list window reading in the background: waits until its first rows are
// in (`whole` false) or until the reading ended.
void BenchWaitForList(bool whole, const std::function<bool()>& loading, const std::function<bool()>& hasRows);

// The process's resident memory in megabytes (0 where the system does not tell).
double BenchResidentMegabytes();

} // namespace vendaro
