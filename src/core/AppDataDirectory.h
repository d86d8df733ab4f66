#pragma once
#include <QString>

namespace vendaro {

// Where the program keeps its files.
//
// A copy that runs from a writable folder of its own (a portable copy) keeps
// its data beside the program file. An installed copy, one in a system program
// folder or in a folder it cannot write to, keeps it in the folder named after
// the program under "Halvo Software" in the user's data folder. So does a
// program run from the top of its build folder (one holding CMakeCache.txt):
// a build folder is no installation, and deleting it must not delete the books.
//
// Every routine that takes `exeFileName` works for that program file; an empty
// text means the running program.

// The program file expanded to a full path.
QString ProgramFileName(const QString& exeFileName = {});
// The folder of ProgramFileName, without a trailing separator.
QString ProgramFolder(const QString& exeFileName = {});
// The program file's name without folder and extension.
QString ProgramBaseName(const QString& exeFileName = {});
// The common data root: the data folder of the desktop joined with "Halvo Software".
QString ProgramDataFolder();
// ProgramDataFolder joined with ProgramBaseName.
QString CommonDataFolder(const QString& exeFileName = {});
// True for an installed copy whose program file lies in `programFolder`.
// For the running program's own folder the answer is worked out once and kept.
bool UsesCommonDataFolder(const QString& programFolder);
// CommonDataFolder for an installed copy, else ProgramFolder.
QString DataFolder(const QString& exeFileName = {});
// The path under which the program reads and writes the data file `fileName`
// (a bare name). For an installed copy, a file left beside the program is
// copied once into the common data folder.
QString DataFilePath(const QString& fileName, const QString& exeFileName = {});
// The path of an existing copy of the data file, or an empty text.
QString FindDataFile(const QString& fileName, const QString& exeFileName = {});
// Whether `folder` lies under a folder where installed programs live.
bool IsUnderProgramFiles(const QString& folder);
// Whether a new file can be created in `folder`; raises nothing.
bool CanWriteToFolder(const QString& folder);

// Tests: make the routines take `exeFileName` as the running program (empty:
// the real one again). Also forgets the kept installed-copy answer.
void SetProgramFileNameOverride(const QString& exeFileName);

} // namespace vendaro
