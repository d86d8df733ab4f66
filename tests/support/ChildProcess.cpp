/*
 * Lets a test start its own program again as a second process that runs one named routine. Static
 * registrations fill a table, StartChild passes the switch and the name, and RunChildRoutine looks
 * the name up in the new process. WaitForGo and LetGo form the barrier over the child's standard
 * input.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QMap>

#include <iostream>
#include <string>

namespace vendaro::test {

namespace {

constexpr const char* ChildSwitch = "--vendaro-child";

// Built on first use: registrations are static objects in other source files, and a plain global
// here might not be constructed yet when they run.
QMap<QString, TChildRoutine>& Routines()
{
    static QMap<QString, TChildRoutine> routines;
    return routines;
}

} // namespace

TChildRoutineRegistration::TChildRoutineRegistration(const char* name, TChildRoutine routine)
{
    Routines().insert(QString::fromUtf8(name), std::move(routine));
}

int RunChildRoutine(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != ChildSwitch)
        return -1;
    const auto routine = Routines().constFind(QString::fromUtf8(argv[2]));
    // Code 2, unlike -1, keeps main() from running the tests inside the child.
    if (routine == Routines().cend()) {
        std::cerr << "unknown child routine " << argv[2] << '\n';
        return 2;
    }
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    return (*routine)(args);
}

std::unique_ptr<QProcess> StartChild(const QString& name, const QStringList& args)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(QStringList{QString::fromLatin1(ChildSwitch), name} + args);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    process->waitForStarted(-1);
    return process;
}

void WaitForGo()
{
    std::string line;
    std::getline(std::cin, line);
}

void LetGo(const std::vector<std::unique_ptr<QProcess>>& children)
{
    for (const auto& child : children) {
        child->write("go\n");
        child->waitForBytesWritten(-1);
    }
}

} // namespace vendaro::test
