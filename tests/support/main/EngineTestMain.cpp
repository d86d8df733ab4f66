// The main() of the engine's test programs: no widgets, a GUI application
// only for what the engine draws (print documents, pictures) offscreen.
#include "support/ChildProcess.h"
#include "support/TestProgram.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vendaro::test::TTestHome home;
    QGuiApplication app(argc, argv);
    vendaro::test::StartTestProgram();
    // A second copy of the program started by a test of two workstations.
    if (const int code = vendaro::test::RunChildRoutine(argc, argv); code >= 0)
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
