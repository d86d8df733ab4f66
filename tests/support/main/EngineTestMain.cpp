// The main() of the engine's test programs: no widgets, a GUI application
// only for what the engine draws (print documents, pictures) offscreen.
#include "support/TestProgram.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vendaro::test::TTestHome home;
    QGuiApplication app(argc, argv);
    vendaro::test::StartTestProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
