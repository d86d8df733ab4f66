#pragma once
#include "platform/db/DbConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vendaro {
class TProgramParameters;
}

namespace vendaro::test {

// A private temporary folder, removed with its contents at the end of the test.
class TTempDir {
public:
    TTempDir();
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};

// A real SQLite database file in a temporary folder, opened through TDbConnection.
class TTempDatabase {
public:
    TTempDatabase();
    ~TTempDatabase();
    TDbConnection& Connection() { return *FConnection; }
    const QString& FilePath() const { return FPath; }
    // A second connection to the same file (a second user or program).
    std::unique_ptr<TDbConnection> OpenAnother() const;

private:
    TTempDir FDir;
    QString FPath;
    std::unique_ptr<TDbConnection> FConnection;
};

// The program parameters of the database, their table migrated first.
std::unique_ptr<TProgramParameters> MigratedProgramParameters(TDbConnection& connection);

} // namespace vendaro::test
