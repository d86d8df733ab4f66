#include "support/TestSupport.h"

#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QFont>
#include <QSettings>
#include <mutex>
#include <stdexcept>

namespace vendaro::test {

namespace {
QTemporaryDir* gSettingsDir = nullptr; // lives until the program ends
}

void PrepareWindowTests()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gSettingsDir = new QTemporaryDir;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, gSettingsDir->path());
        QApplication::setApplicationDisplayName(QStringLiteral("Vendaro"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9);
        QApplication::setFont(font);
        InitializeAppTheme();
    });
}

QString TestSettingsFolder() { return gSettingsDir ? gSettingsDir->path() : QString(); }

TTempDir::TTempDir()
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TTempDatabase::TTempDatabase() : FPath(FDir.File(QStringLiteral("test.db"))), FConnection(std::make_unique<TDbConnection>())
{
    FConnection->OpenSQLite(FPath);
}

TTempDatabase::~TTempDatabase() { FConnection.reset(); }

std::unique_ptr<TDbConnection> TTempDatabase::OpenAnother() const
{
    auto c = std::make_unique<TDbConnection>();
    c->OpenSQLite(FPath, false);
    return c;
}

std::unique_ptr<TProgramParameters> MigratedProgramParameters(TDbConnection& connection)
{
    const QString module = QStringLiteral("ParametryProgramu");
    if (!TDbMigrator::Global().HasModule(module))
        RegisterProgramParametersMigration();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(connection, module, error))
        throw std::runtime_error(error.toStdString());
    return std::make_unique<TProgramParameters>(&connection);
}

} // namespace vendaro::test
