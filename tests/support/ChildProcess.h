#pragma once
// Tests of two programs on one database (two workstations) start their own
// test program a second time: given "--vendaro-child NAME ARGS...", main()
// runs the routine registered under NAME instead of the tests. A routine reads
// one line from its standard input before the work, so that a test can start
// several and let them go at the same moment.
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace vendaro::test {

using TChildRoutine = std::function<int(const QStringList& args)>;

// Registers a routine, as GoogleTest registers tests: a static object of a test file.
struct TChildRoutineRegistration {
    TChildRoutineRegistration(const char* name, TChildRoutine routine);
};

// For main(): the exit code of the routine the arguments name; -1 when they name none.
int RunChildRoutine(int argc, char** argv);

// Starts this program running the routine `name` with `args`; waits until it runs.
std::unique_ptr<QProcess> StartChild(const QString& name, const QStringList& args);
// Waits for the start line (the barrier of StartChild's callers).
void WaitForGo();
// Lets every started child go: writes their start line.
void LetGo(const std::vector<std::unique_ptr<QProcess>>& children);

} // namespace vendaro::test
