// The main() of the test programs of windows: an offscreen QApplication
// with the settings, font, title and theme that window tests share.
#include "support/TestProgram.h"
#include "support/windows/WindowTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vendaro::test::TTestHome home;
    QApplication app(argc, argv);
    vendaro::test::StartTestProgram();
    vendaro::test::PrepareWindowTests();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
