#pragma once
// What the main() of every test program does before GoogleTest runs.
#include <QTemporaryDir>

namespace vendaro::test {

// A private home for the test program: settings, data, runtime files, the
// log and the installation secret all live in one temporary folder, so that
// nothing a test writes reaches the real home. Made before the application
// object (it sets the environment that the application reads).
class TTestHome {
public:
    TTestHome();

private:
    QTemporaryDir FHome;
};

// After the application object: program names, the unset-parameter guard
// and the SQLite hooks of every connection.
void StartTestProgram();

} // namespace vendaro::test
