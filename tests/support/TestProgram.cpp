/*
 * Redirects the process to a temporary home through environment variables, then sets the names and
 * the database checks that need the application object.
 */
#include "support/TestProgram.h"

#include "core/db/Database.h"
#include "core/db/DbParamCheck.h"
#include "platform/InstallationSecret.h"

#include <QCoreApplication>

namespace vendaro::test {

TTestHome::TTestHome()
{
    // A platform or log folder chosen outside wins; the other variables are overwritten.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", FHome.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", FHome.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", FHome.filePath(QStringLiteral("cache")).toUtf8());
    // The folder itself, since it already exists, while config, data and cache are only named
    // here.
    qputenv("XDG_RUNTIME_DIR", FHome.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("HALVO_LOG_DIRECTORY"))
        qputenv("HALVO_LOG_DIRECTORY", FHome.filePath(QStringLiteral("log")).toUtf8());
    qputenv(vendaro::InstallationSecretVariable, FHome.filePath(QStringLiteral("instalacja.key")).toUtf8());
}

void StartTestProgram()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvo Software"));
    QCoreApplication::setApplicationName(QStringLiteral("VendaroTest"));
    SetParamCheck(true);
    TdmDatabase::InstallSQLiteHooks();
}

} // namespace vendaro::test
