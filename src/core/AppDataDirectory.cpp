#include "core/AppDataDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <atomic>
#include <mutex>

namespace vendaro {

namespace {

struct TProgramState {
    std::mutex Lock;
    QString Override;
    // The installed-copy answer of the running program: -1 not yet known.
    std::atomic<int> UsesCommon{-1};
};

TProgramState& State()
{
    // Never freed: the log may ask for the data folder while the process ends.
    static TProgramState* state = new TProgramState;
    return *state;
}

QString RunningProgramFile()
{
    {
        TProgramState& s = State();
        std::lock_guard guard(s.Lock);
        if (!s.Override.isEmpty())
            return s.Override;
    }
    if (QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty())
            return path;
    }
    // Before the application object exists (or after it is gone).
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString Join(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QString WithTrailingSeparator(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool FileExists(const QString& path) { return QFileInfo(path).isFile(); }

// The top folder of a CMake build holds its cache: the program built there
// is no portable copy, and a build folder is deleted and made again at will.
bool IsBuildFolder(const QString& folder) { return FileExists(Join(folder, QStringLiteral("CMakeCache.txt"))); }

bool ComputeUsesCommonDataFolder(const QString& programFolder)
{
    // A Windows uninstaller beside the program has no counterpart here: a
    // packaged copy lives in a system program folder or in a folder that its
    // user cannot write to.
    if (IsUnderProgramFiles(programFolder) || IsBuildFolder(programFolder))
        return true;
    return QFileInfo(programFolder).isDir() && !CanWriteToFolder(programFolder);
}

} // namespace

QString ProgramFileName(const QString& exeFileName)
{
    const QString file = exeFileName.isEmpty() ? RunningProgramFile() : exeFileName;
    if (file.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

QString ProgramFolder(const QString& exeFileName)
{
    const QString file = ProgramFileName(exeFileName);
    if (file.isEmpty())
        return QString();
    return QFileInfo(file).absolutePath();
}

QString ProgramBaseName(const QString& exeFileName)
{
    return QFileInfo(ProgramFileName(exeFileName)).completeBaseName();
}

QString ProgramDataFolder()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty())
        root = qEnvironmentVariable("ProgramData");
    if (root.isEmpty())
        root = QDir::tempPath();
    return Join(root, QStringLiteral("Halvo Software"));
}

QString CommonDataFolder(const QString& exeFileName)
{
    return Join(ProgramDataFolder(), ProgramBaseName(exeFileName));
}

bool UsesCommonDataFolder(const QString& programFolder)
{
    const QString running = ProgramFolder();
    const bool isRunning = !running.isEmpty() && WithTrailingSeparator(programFolder) == WithTrailingSeparator(running);
    if (!isRunning)
        return ComputeUsesCommonDataFolder(programFolder);
    // Threads racing at the start may each work it out; the answer is the same.
    TProgramState& s = State();
    int known = s.UsesCommon.load();
    if (known < 0) {
        known = ComputeUsesCommonDataFolder(programFolder) ? 1 : 0;
        s.UsesCommon.store(known);
    }
    return known == 1;
}

QString DataFolder(const QString& exeFileName)
{
    if (UsesCommonDataFolder(ProgramFolder(exeFileName)))
        return CommonDataFolder(exeFileName);
    return ProgramFolder(exeFileName);
}

QString DataFilePath(const QString& fileName, const QString& exeFileName)
{
    const QString beside = Join(ProgramFolder(exeFileName), fileName);
    if (!UsesCommonDataFolder(ProgramFolder(exeFileName)))
        return beside;
    const QString commonFolder = CommonDataFolder(exeFileName);
    const QString target = Join(commonFolder, fileName);
    if (!FileExists(target) && FileExists(beside)) {
        // An older copy kept its file beside the program: carry it over once.
        // QFile::copy never overwrites an existing target.
        const bool copied = QDir().mkpath(commonFolder) && QFile::copy(beside, target);
        if (!copied && !FileExists(target))
            return beside;
    }
    return target;
}

QString FindDataFile(const QString& fileName, const QString& exeFileName)
{
    if (UsesCommonDataFolder(ProgramFolder(exeFileName))) {
        const QString common = Join(CommonDataFolder(exeFileName), fileName);
        if (FileExists(common))
            return common;
    }
    const QString beside = Join(ProgramFolder(exeFileName), fileName);
    if (FileExists(beside))
        return beside;
    return QString();
}

bool IsUnderProgramFiles(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString path = WithTrailingSeparator(folder);
    QStringList roots;
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.trimmed().isEmpty())
            roots << value;
    }
    // Where the system's package manager and vendors' installers put programs.
    roots << QStringLiteral("/usr") << QStringLiteral("/opt");
    for (const QString& root : roots) {
        if (path.startsWith(WithTrailingSeparator(root)))
            return true;
    }
    return false;
}

bool CanWriteToFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QFile probe(Join(folder, QStringLiteral("~halvo-zapis-") + QUuid::createUuid().toString() + QStringLiteral(".tmp")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

void SetProgramFileNameOverride(const QString& exeFileName)
{
    TProgramState& s = State();
    std::lock_guard guard(s.Lock);
    s.Override = exeFileName;
    s.UsesCommon.store(-1);
}

} // namespace vendaro
