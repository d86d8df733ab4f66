// The main() of every test program: an offscreen QApplication and the
// unset-parameter guard switched on, then GoogleTest.
#include "core/db/Database.h"
#include "core/db/DbParamCheck.h"

#include "platform/InstallationSecret.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test writes reaches the real home: settings, data, runtime
    // files and the installation secret all live in one private folder.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("HALVO_LOG_DIRECTORY"))
        qputenv("HALVO_LOG_DIRECTORY", home.filePath(QStringLiteral("log")).toUtf8());
    qputenv(vendaro::InstallationSecretVariable, home.filePath(QStringLiteral("instalacja.key")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvo Software"));
    QApplication::setApplicationName(QStringLiteral("VendaroTest"));
    vendaro::SetParamCheck(true);
    vendaro::TdmDatabase::InstallSQLiteHooks();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
