/*
 * Gives tests a throwaway folder, a SQLite file in it and migrated parameters, raising an
 * exception when any of these cannot be set up.
 */
#include "support/TestSupport.h"

#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"

#include <stdexcept>

namespace vendaro::test {

TTempDir::TTempDir()
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// Relies on the members' order: folder, then path, then connection.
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
    // The migrator is shared by the whole process, so a second test finds the module already
    // registered.
    if (!TDbMigrator::Global().HasModule(module))
        RegisterProgramParametersMigration();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(connection, module, error))
        throw std::runtime_error(error.toStdString());
    return std::make_unique<TProgramParameters>(&connection);
}

} // namespace vendaro::test
