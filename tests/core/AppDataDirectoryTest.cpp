/*
 * Checks where the program keeps its data: beside itself for a portable copy, or in a common
 * folder under XDG_DATA_HOME for an installed copy or one run from its build folder. The tests lay
 * out such folders in a temporary directory, point environment variables at them and pass the
 * program's path or set it as an override. DataFilePath gives the path to use and may first copy
 * an old file into the common folder; FindDataFile only reports a file that exists. The override
 * and the answer kept for the running program are shared by the whole process, so the fixture
 * resets the override after each test.
 */
#include "core/AppDataDirectory.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDir;

namespace {

// Creates the parent folders first, since QFile does not. A failed ASSERT_TRUE leaves only this
// helper, so the test itself goes on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A file that cannot be opened reads as empty, so this cannot tell a missing file from an empty
// one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program in a temporary folder; the user's data folder in another.
class AppDataDirectoryTest : public ::testing::Test {
protected:
    // Without this the next test would start with a program path inside a temporary folder of the
    // previous one.
    void TearDown() override { SetProgramFileNameOverride(QString()); }

    // Must stay declared before FXdg, whose initialiser calls FRoot.File: members are initialised
    // in order of declaration.
    TTempDir FRoot;
    TScopedEnv FXdg{"XDG_DATA_HOME", FRoot.File(QStringLiteral("xdg")).toUtf8()};
};

TEST_F(AppDataDirectoryTest, NamesOfTheProgramFile)
{
    // The path holds a ".." step and a suffix: the file name must come out without the step, and
    // the base name without ".Test".
    const QString exe = FRoot.File(QStringLiteral("app/sub/../Vendaro.Test"));
    EXPECT_EQ(ProgramFileName(exe), FRoot.File(QStringLiteral("app/Vendaro.Test")));
    EXPECT_EQ(ProgramFolder(exe), FRoot.File(QStringLiteral("app")));
    EXPECT_EQ(ProgramBaseName(exe), QStringLiteral("Vendaro"));
    EXPECT_EQ(ProgramBaseName(FRoot.File(QStringLiteral("app/vendaro"))), QStringLiteral("vendaro"));
    EXPECT_EQ(ProgramDataFolder(), FRoot.File(QStringLiteral("xdg/Halvo Software")));
    // The last folder is the base name of the program file, so copies with different file names
    // get separate common folders.
    EXPECT_EQ(CommonDataFolder(exe), FRoot.File(QStringLiteral("xdg/Halvo Software/Vendaro")));
}

TEST_F(AppDataDirectoryTest, PortableCopyKeepsItsDataBesideTheProgram)
{
    // The folder must exist for the next check to mean something: a missing folder would also
    // answer false, as WritableFolders shows.
    QDir().mkpath(FRoot.File(QStringLiteral("app")));
    SetProgramFileNameOverride(FRoot.File(QStringLiteral("app/vendaro")));
    EXPECT_FALSE(UsesCommonDataFolder(ProgramFolder()));
    EXPECT_EQ(DataFolder(), FRoot.File(QStringLiteral("app")));
    EXPECT_EQ(DataFilePath(QStringLiteral("a.dat")), FRoot.File(QStringLiteral("app/a.dat")));
    // DataFilePath has just named this file although it does not exist yet; FindDataFile gives an
    // empty string until it does.
    EXPECT_EQ(FindDataFile(QStringLiteral("a.dat")), QString());
    WriteFile(FRoot.File(QStringLiteral("app/a.dat")), "x");
    EXPECT_EQ(FindDataFile(QStringLiteral("a.dat")), FRoot.File(QStringLiteral("app/a.dat")));
    // Asking a portable copy for its paths must not leave an empty common folder behind.
    EXPECT_FALSE(QFileInfo::exists(FRoot.File(QStringLiteral("xdg/Halvo Software"))));
}

TEST_F(AppDataDirectoryTest, AProgramRunFromItsBuildFolderKeepsItsDataOutsideIt)
{
    // scripts/run starts build/release/vendaro: deleting the build folder must
    // not delete the database, its backups or the log.
    WriteFile(FRoot.File(QStringLiteral("build/release/CMakeCache.txt")), "# CMake");
    // CMakeCache.txt directly in the program's folder is what marks it as a build folder; no
    // program file is needed, only its path.
    const QString exe = FRoot.File(QStringLiteral("build/release/vendaro"));
    EXPECT_TRUE(UsesCommonDataFolder(ProgramFolder(exe)));
    EXPECT_EQ(DataFolder(exe), FRoot.File(QStringLiteral("xdg/Halvo Software/vendaro")));
    EXPECT_EQ(DataFilePath(QStringLiteral("Vendaro.db"), exe), FRoot.File(QStringLiteral("xdg/Halvo Software/vendaro/Vendaro.db")));
    SetProgramFileNameOverride(exe);
    EXPECT_EQ(DataFolder(), FRoot.File(QStringLiteral("xdg/Halvo Software/vendaro")));
    EXPECT_FALSE(DataFolder().startsWith(FRoot.File(QStringLiteral("build"))));
    // A program elsewhere inside the build folder (a test program) is not its top.
    QDir().mkpath(FRoot.File(QStringLiteral("build/release/tests")));
    // The folder was made first, so the answer is false because the marker lies one level up, not
    // because the folder is missing.
    EXPECT_FALSE(UsesCommonDataFolder(FRoot.File(QStringLiteral("build/release/tests"))));
}

TEST_F(AppDataDirectoryTest, InstalledCopyCarriesAnOldFileOverOnce)
{
    // Makes a temporary folder count as the system's program folder, so the copy below is taken as
    // installed although its folder can be written to.
    TScopedEnv programFiles("ProgramFiles", FRoot.File(QStringLiteral("programs")).toUtf8());
    const QString exe = FRoot.File(QStringLiteral("programs/Vendaro/vendaro"));
    const QString beside = FRoot.File(QStringLiteral("programs/Vendaro/a.dat"));
    const QString common = FRoot.File(QStringLiteral("xdg/Halvo Software/vendaro/a.dat"));
    WriteFile(beside, "stary");

    EXPECT_TRUE(UsesCommonDataFolder(ProgramFolder(exe)));
    EXPECT_EQ(DataFolder(exe), FRoot.File(QStringLiteral("xdg/Halvo Software/vendaro")));
    // This call has a side effect: the common folder has no a.dat yet, so the file beside the
    // program is copied there before the path is returned.
    EXPECT_EQ(DataFilePath(QStringLiteral("a.dat"), exe), common);
    EXPECT_EQ(ReadFile(common), QByteArray("stary"));
    // The old file is copied, not moved.
    EXPECT_TRUE(QFileInfo::exists(beside));

    // Once the copy exists the file beside the program is never read again.
    WriteFile(beside, "zmieniony");
    EXPECT_EQ(DataFilePath(QStringLiteral("a.dat"), exe), common);
    EXPECT_EQ(ReadFile(common), QByteArray("stary"));
    EXPECT_EQ(FindDataFile(QStringLiteral("a.dat"), exe), common);
    // FindDataFile looks in the common folder first and then beside the program. For b.dat it
    // returns the old place and, unlike DataFilePath, does not switch to the common one.
    EXPECT_EQ(FindDataFile(QStringLiteral("b.dat"), exe), QString());
    WriteFile(FRoot.File(QStringLiteral("programs/Vendaro/b.dat")), "b");
    EXPECT_EQ(FindDataFile(QStringLiteral("b.dat"), exe), FRoot.File(QStringLiteral("programs/Vendaro/b.dat")));
    // A file that exists nowhere is looked for in the common folder.
    EXPECT_EQ(DataFilePath(QStringLiteral("c.dat"), exe), FRoot.File(QStringLiteral("xdg/Halvo Software/vendaro/c.dat")));
}

TEST_F(AppDataDirectoryTest, InstalledCopyKeepsUsingTheOldFileWhenTheCopyFails)
{
    TScopedEnv programFiles("ProgramFiles", FRoot.File(QStringLiteral("programs")).toUtf8());
    const QString exe = FRoot.File(QStringLiteral("programs/Vendaro/vendaro"));
    WriteFile(FRoot.File(QStringLiteral("programs/Vendaro/a.dat")), "stary");
    // A file where the common data root should be: no folder can be made there.
    WriteFile(FRoot.File(QStringLiteral("xdg/Halvo Software")), "");
    // The common folder cannot be created, so the path of the old file comes back instead of an
    // error or a path with no data behind it.
    EXPECT_EQ(DataFilePath(QStringLiteral("a.dat"), exe), FRoot.File(QStringLiteral("programs/Vendaro/a.dat")));
}

TEST_F(AppDataDirectoryTest, RunningProgramKeepsItsFirstAnswer)
{
    QDir().mkpath(FRoot.File(QStringLiteral("app")));
    SetProgramFileNameOverride(FRoot.File(QStringLiteral("app/vendaro")));
    // The first question about the running program's folder fixes the answer; the environment is
    // changed only afterwards.
    EXPECT_FALSE(UsesCommonDataFolder(ProgramFolder()));
    // From here on every folder under the temporary root counts as a program folder.
    TScopedEnv programFiles("ProgramFiles", FRoot.Path().toUtf8());
    EXPECT_FALSE(UsesCommonDataFolder(ProgramFolder()));  // kept for the life of the process
    EXPECT_TRUE(UsesCommonDataFolder(FRoot.File(QStringLiteral("other"))));  // others afresh
    // Setting the override drops the kept answer even when the path is the same, so the next
    // question sees the new environment.
    SetProgramFileNameOverride(FRoot.File(QStringLiteral("app/vendaro")));
    EXPECT_TRUE(UsesCommonDataFolder(ProgramFolder()));
}

TEST_F(AppDataDirectoryTest, ProgramFolders)
{
    TScopedEnv programFiles("ProgramFiles", FRoot.File(QStringLiteral("programs")).toUtf8());
    // Emptied so that a value from the machine running the test cannot add another program folder.
    TScopedEnv programFiles64("ProgramW6432", "");
    // Folders match by whole path components: /opt itself and /opt/vendaro count, /optical/vendaro
    // does not, and neither does programs2 beside programs. A blank name is never a match.
    const struct {
        QString Folder;
        bool Expected;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("/usr/bin"), true},
        {QStringLiteral("/usr/local/lib/vendaro"), true},
        {QStringLiteral("/opt/vendaro"), true},
        {QStringLiteral("/opt"), true},
        {QStringLiteral("/optical/vendaro"), false},
        {QStringLiteral("/usr2/vendaro"), false},
        {FRoot.File(QStringLiteral("programs")), true},
        {FRoot.File(QStringLiteral("programs/Vendaro")), true},
        {FRoot.File(QStringLiteral("programs2/Vendaro")), false},
        {FRoot.File(QStringLiteral("app")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUnderProgramFiles(c.Folder), c.Expected) << c.Folder.toStdString();
}

TEST_F(AppDataDirectoryTest, WritableFolders)
{
    // Serves twice: as a path that exists but is no folder, and as the single entry the listing
    // below may show. That listing includes hidden files, so a leftover probe with a dot name
    // would be seen too.
    WriteFile(FRoot.File(QStringLiteral("plik")), "x");
    EXPECT_FALSE(CanWriteToFolder(QString()));
    EXPECT_FALSE(CanWriteToFolder(FRoot.File(QStringLiteral("brak"))));
    EXPECT_FALSE(CanWriteToFolder(FRoot.File(QStringLiteral("plik"))));
    EXPECT_TRUE(CanWriteToFolder(FRoot.Path()));
    // The probe file does not stay behind.
    EXPECT_EQ(QDir(FRoot.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plik")});
    // A folder that does not exist is not an installed copy.
    EXPECT_FALSE(UsesCommonDataFolder(FRoot.File(QStringLiteral("brak"))));
}

} // namespace
