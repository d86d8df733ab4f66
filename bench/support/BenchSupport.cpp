/*
 * Runs a benchmark program from start to end and supplies the database helpers its fixtures are
 * built with. RunBenchMain creates the Qt application and hands over to RunBenchmarks, which
 * installs the SQLite hooks, calls the setup, runs the benchmarks and then empties a shared list
 * of release functions. Fixtures join that list through ReleaseAtBenchEnd when first built, so
 * they are destroyed before the application object. The remaining helpers fill a company database,
 * read it raw, or wait on the event loop.
 */
#include "BenchSupport.h"

#include "core/db/Database.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace vendaro {

namespace {

// A local static is constructed on first use, so a release can be registered at any moment of the
// program.
std::vector<std::function<void()>>& Releases()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

int RunBenchmarks(int& argc, char** argv, const TBenchMain& options)
{
    if (options.SQLiteHooks)
        TdmDatabase::InstallSQLiteHooks();
    if (options.Setup)
        options.Setup();
    // Takes the arguments it knows out of argc and argv, so what is left for the check below is
    // unknown to it.
    benchmark::Initialize(&argc, argv);
    // This exit comes after Setup but ahead of the benchmarks, Finish and the releases.
    if (options.RejectUnknownArguments && benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (options.Finish)
        options.Finish();
    std::vector<std::function<void()>>& releases = Releases();
    while (!releases.empty()) {
        // Moved out and removed before it is called, so a release that registers another one does
        // not disturb the list; the loop then picks up the new one too.
        std::function<void()> release = std::move(releases.back());
        releases.pop_back();
        release();
    }
    return 0;
}

} // namespace

int RunBenchMain(int argc, char** argv, const TBenchMain& options)
{
    if (options.Widgets) {
        // The platform is chosen while QApplication is constructed, so the variable has to be set
        // before that.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RunBenchmarks(argc, argv, options);
    }
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv, options);
}

void ReleaseAtBenchEnd(std::function<void()> release)
{
    Releases().push_back(std::move(release));
}

TCompany BenchCompany(const QString& nip, const QString& name)
{
    TCompany company;
    // Clear goes first, so that the fields set below it stand.
    company.Clear(ckBusiness);
    company.ShortName = QStringLiteral("Firma");
    company.Name = name;
    company.Nip = nip;
    return company;
}

void TBenchCompanyDb::Open(const QString& fileName, const TCompany& company)
{
    Connection.OpenSQLite(Dir.filePath(fileName));
    // The parameter is const, so the member copy is what gets saved, and its Id is read after
    // that.
    Company = company;
    TCompanyRepository(Connection).Save(Company);
    CompanyId = Company.Id;
}

void BenchExec(sqlite3* db, const char* sql)
{
    // Stays null when SQLite gives no message of its own; the connection's last error is printed
    // then.
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        std::abort();
    }
}

// Text adds its byte length and first byte, so 'PLN' adds 3 + 80 = 83, and empty text adds 0
// through its terminator. Fractions are cut off, while nulls and blobs add nothing. Any result
// other than a row ends the loop, an error included, so a caller who needs the full set compares
// rows. The statement remains the caller's to finalize.
qint64 BenchReadAllColumns(sqlite3_stmt* stmt, qint64& rows)
{
    const int columns = sqlite3_column_count(stmt);
    qint64 sum = 0;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(stmt, i); break;
            case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT: sum += sqlite3_column_bytes(stmt, i) + *sqlite3_column_text(stmt, i); break;
            default: break;
            }
        }
    }
    return sum;
}

qint64 BenchReadCompanyRows(TDbConnection& connection, int companyId, const QString& sql, qint64& rows)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    rows = 0;
    if (sqlite3_prepare_v2(connection.SQLiteHandle(), utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        return -1;
    // For a statement without :id_firma the index is 0, the bind is refused and the statement
    // still runs.
    sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id_firma"), companyId);
    const qint64 sum = BenchReadAllColumns(stmt, rows);
    sqlite3_finalize(stmt);
    return sum;
}

// The condition is tested first, so nothing is processed if it already holds. Between tests the
// thread sleeps until an event arrives, so the change waited for has to come with one.
void BenchProcessEventsUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BenchWaitForList(bool whole, const std::function<bool()>& loading, const std::function<bool()>& hasRows)
{
    // The end of loading is enough in both modes, so an empty list does not wait for rows forever.
    BenchProcessEventsUntil([&] { return !loading() || (!whole && hasRows()); });
}

double BenchResidentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    // The second field counts resident pages: 25,600 pages of 4,096 bytes make 100 MB.
    return fields.size() < 2 ? 0 : fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int BenchLedgerOwner(TBenchCompanyDb& db, int year)
{
    TLedgerRepository ledger(&db.Connection);
    ledger.CreateSchema();
    TOwner owner = TOwner::Make(db.CompanyId, Money::FromInt(100));
    owner.FirstName = QStringLiteral("Jan");
    owner.LastName = QStringLiteral("Kowalski");
    // Saved before the PIT settings are made, because they refer to the owner by Id.
    ledger.Owners().Save(owner);
    TPitSettings pit = NewPitSettings(db.CompanyId, owner.Id, year);
    pit.TaxForm = tfScale;
    pit.FirstRevenueDate = QDate(year, 1, 2);
    ledger.TaxSettings().SavePit(pit, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    return owner.Id;
}

} // namespace vendaro
