#include "AdminTestSupport.h"
#include "base/Clock.h"
#include "core/FileEncryption.h"
#include "core/admin/DbConnectionFileGuard.h"
#include "core/db/DbConnectionConfig.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TTempDir;

namespace {

using vendaro::test::ReadFile;
using vendaro::test::WriteFile;

TDbConnectionParams NewDatabase()
{
    TDbConnectionParams p;
    p.Name = QStringLiteral("Vendaro");
    p.Provider = QStringLiteral("SQLite");
    p.Database = QStringLiteral("/dane/Vendaro.db");
    return p;
}

// What a first start does when the user chooses "Utwórz bazę": a connection
// file that is no file of the program is moved aside, byte for byte, and the
// new connection goes into a new file; a good file only gains the connection.
TEST(DbConnectionFileGuardTest, AddingTheFirstConnectionNeverOverwritesAnUnreadableFile)
{
    const QDateTime at(QDate(2026, 1, 15), QTime(14, 30, 0));
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    const struct {
        const char* What;
        QByteArray Bytes;
    } unreadable[] = {
        {"losowe bajty", random},
        {"ucięty tekst UTF-8", QByteArray("[Connection:A]\r\nPassword=ta") + char(0xC5)},
        {"bajty zerowe", QByteArray(64, '\0')},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
        WriteFile(file, c.Bytes);
        QString reason;
        const QString aside = TDbConnectionFileGuard::AddDefaultConnection(file, NewDatabase(), at, &reason);
        EXPECT_EQ(aside, dir.File(QStringLiteral("Vendaro_Polaczenia_nieczytelny_20260115_143000.dat")));
        EXPECT_EQ(ReadFile(aside), c.Bytes);
        EXPECT_EQ(reason, QStringLiteral("plik nie jest zaszyfrowanym plikiem połączeń ani tekstem ustawień"));
        TDbConnectionConfig saved;
        saved.LoadFromFile(file);
        ASSERT_EQ(saved.Count(), 1);
        EXPECT_EQ(saved.GetItem(0), NewDatabase());
    }

    // A good file keeps its connections and is not moved.
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
    TDbConnectionConfig old;
    TDbConnectionParams other = NewDatabase();
    other.Name = QStringLiteral("Stara");
    old.AddOrUpdate(other);
    old.SaveToFile(file);
    EXPECT_EQ(TDbConnectionFileGuard::AddDefaultConnection(file, NewDatabase(), at), QString());
    TDbConnectionConfig saved;
    saved.LoadFromFile(file);
    EXPECT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.DefaultName(), QStringLiteral("Vendaro"));
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Vendaro_Polaczenia.dat")});

    // A container of another secret is set aside by a save, but a first start
    // does not drop it: it says why it cannot read it.
    WriteFile(file, TFileEncryption::Encrypt(old.ToIniText().toUtf8(), QByteArray("inny sekret")));
    const QByteArray foreign = ReadFile(file);
    EXPECT_THROW(TDbConnectionFileGuard::AddDefaultConnection(file, NewDatabase(), at), Exception);
    EXPECT_EQ(ReadFile(file), foreign);
    const QString aside = TDbConnectionFileGuard::SaveKeepingUnreadable(old, file, at);
    EXPECT_EQ(ReadFile(aside), foreign);
    TDbConnectionConfig rewritten;
    rewritten.LoadFromFile(file);
    EXPECT_EQ(rewritten.Count(), 1);
}

} // namespace
