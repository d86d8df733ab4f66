// What a user waits for between starting the program and seeing the login
// window, on a database that is up to date: the rights catalogue, the
// program-wide set-up, reading the encrypted connection settings, connecting,
// the migrator's check, the session's repositories and the user lock. The
// connection settings file alone is measured too: its key derivation (PBKDF2
// with 600000 iterations, fixed by the file's format) is a large, constant
// part of the start.
#include "app/AppModules.h"
#include "ui/main/AppSession.h"
#include "app/VendaroApp.h"
#include "core/AppDataDirectory.h"
#include "core/db/Database.h"
#include "core/db/DbConnectionConfig.h"
#include "core/users/PasswordHash.h"
#include "platform/InstallationSecret.h"
#include "platform/db/DbConnection.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/login/LoginForm.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

using namespace vendaro;

namespace {

QTemporaryDir* gProgramDir = nullptr;

// A program folder with its settings file and a database brought up to date
// by one start that ends at the login.
void PrepareProgramFolder()
{
    if (gProgramDir)
        return;
    gProgramDir = new QTemporaryDir;
    SetProgramFileNameOverride(gProgramDir->filePath(QStringLiteral("vendaro")));
    TDbConnectionConfig config;
    TDbConnectionParams params;
    params.Name = QStringLiteral("Vendaro");
    params.Provider = kProviderSQLite;
    params.Database = gProgramDir->filePath(QStringLiteral("Vendaro.db"));
    config.AddOrUpdate(params);
    config.SaveToFile(TDbConnectionConfig::DefaultFileName());
    // Up to date without running any of the start's window set-up, so that
    // the first measured start is a cold one in this process. A failure here
    // would make every figure after it the time of a failed start.
    // The database file, as it is made for a new SQLite database; the start
    // opens only a file that exists.
    {
        TDbConnection create;
        create.OpenSQLite(params.Database, true);
    }
    TAppSession session;
    session.Database = std::make_unique<TdmDatabase>();
    if (!session.Database->Connect(params)) {
        std::fprintf(stderr, "The benchmark's database did not open: %s\n", qPrintable(params.Database));
        std::exit(1);
    }
    TVendaroApp::SetConnection(session, params);
    bool adminCreated = false;
    QString error;
    if (!TVendaroApp::PrepareDatabase(session, adminCreated, error)) {
        std::fprintf(stderr, "The benchmark's database was not prepared: %s\n", qPrintable(error));
        std::exit(1);
    }
    TVendaroApp::FreeSession(session);
}

void BM_StartToLoginWindow(benchmark::State& state)
{
    PrepareProgramFolder();
    QElapsedTimer clock;
    qint64 shownAt = 0;
    QString other; // a window the start showed instead of the login
    SetModalRunner([&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        if (qobject_cast<TfrmLogin*>(&dialog)) {
            if (!shownAt)
                shownAt = clock.nsecsElapsed();
        } else if (other.isEmpty()) {
            other = dialog.windowTitle() + QStringLiteral(" (") + QString::fromLatin1(dialog.metaObject()->className())
                  + u')';
        }
        return int(mrCancel);
    });
    bool first = true;
    for (auto _ : state) {
        TAppSession session;
        shownAt = 0;
        other.clear();
        clock.start();
        TVendaroApp::StartSession(session);
        if (!other.isEmpty()) {
            state.SkipWithError(("the start showed another window: " + other.toStdString()).c_str());
            break;
        }
        if (!shownAt || !session.IsConnected()) {
            state.SkipWithError("the login window was not shown on the connected database");
            break;
        }
        state.SetIterationTime(double(shownAt) / 1e9);
        // The first start of the process also sets up the look of the windows.
        if (first)
            state.counters["first_start_ms"] = double(shownAt) / 1e6;
        first = false;
        TVendaroApp::FreeSession(session);
    }
    SetModalRunner(nullptr);
}
BENCHMARK(BM_StartToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadConnectionSettings(benchmark::State& state)
{
    PrepareProgramFolder();
    const QString file = TDbConnectionConfig::DefaultFileName();
    for (auto _ : state) {
        TDbConnectionConfig config;
        config.LoadFromFile(file);
        benchmark::DoNotOptimize(config.Count());
    }
}
BENCHMARK(BM_ReadConnectionSettings)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing the benchmark writes reaches the real home.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("HALVO_LOG_DIRECTORY"))
        qputenv("HALVO_LOG_DIRECTORY", home.filePath(QStringLiteral("log")).toUtf8());
    qputenv(InstallationSecretVariable, home.filePath(QStringLiteral("instalacja.key")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvo Software"));
    QApplication::setApplicationName(QStringLiteral("VendaroBench"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vendaro"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath(QStringLiteral("settings")));
    TdmDatabase::InstallSQLiteHooks();
    RegisterAppModules();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetProgramFileNameOverride(QString());
    delete gProgramDir;
    return 0;
}
