// The main() of every test program: an offscreen QApplication and the
// unset-parameter guard switched on, then GoogleTest.
#include "core/db/Database.h"
#include "core/db/DbParamCheck.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvo Software"));
    QApplication::setApplicationName(QStringLiteral("VendaroTest"));
    vendaro::SetParamCheck(true);
    vendaro::TdmDatabase::InstallSQLiteHooks();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
